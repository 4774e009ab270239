// The operations sit in the table positions that the player calls: checked through the
// pointer-to-member form of the platform's C++ ABI (table offset + 1 for a virtual function).
#include "folvane/qvifolvaneparser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Pins the order of the virtual functions in two interfaces, so that a caller reaching them by
// table position gets the one it expects. slotOf turns a pointer to member into its position, SLOT
// compares that with the promised number, and the two tests list the positions from 0 upwards
// without a gap. With 8-byte pointers, a function in position 2 has table offset 16, so its member
// pointer holds 17, and (17 - 1) / 8 gives 2 back. No object is made and no operation is called:
// the members' addresses are enough.
template <class Member>
std::ptrdiff_t slotOf(Member member)
{
    // The two words of the ABI's pointer to member function; for a virtual function the first
    // holds a number derived from the table, not an address.
    struct
    {
        std::uintptr_t ptr;
        // Takes no part in the result, but raw needs it to be as large as the member pointer.
        std::ptrdiff_t adjust;
    } raw;
    // Stops the build where a member pointer is not two words, since the copy below would then
    // have the wrong length.
    static_assert(sizeof(member) == sizeof(raw));
    // The bytes are copied because C++ has no cast from a member pointer to an integer.
    std::memcpy(&raw, &member, sizeof raw);
    // Table offsets are multiples of the pointer size, so the added 1 is the remainder for a
    // virtual function. A failure here does not return, so SLOT still compares the number computed
    // below and may report a second failure.
    EXPECT_EQ(raw.ptr % sizeof(void *), 1u) << "not a virtual function";
    return std::ptrdiff_t(raw.ptr - 1) / std::ptrdiff_t(sizeof(void *));
}

// Member is deduced from &Class::name, so an overloaded name would not compile here. The signature
// plays no part: only the position is compared.
#define SLOT(Class, name, position) EXPECT_EQ(slotOf(&Class::name), position) << #name

// A method inserted before setErrorShowsFile would move it from 10 to 11 and fail each line from
// there down to fileName. EXPECT_EQ carries on after a failure, so the first failing line marks
// where the order changed.
TEST(FolvaneInterfaces, ParserOperationsInTheirPositions)
{
    SLOT(QViFolvaneParser, queryInterface, 0);
    SLOT(QViFolvaneParser, destroy, 1);
    SLOT(QViFolvaneParser, parseLine, 2);
    SLOT(QViFolvaneParser, deleteCommand, 3);
    SLOT(QViFolvaneParser, parseFile, 4);
    SLOT(QViFolvaneParser, isTextFile, 5);
    SLOT(QViFolvaneParser, readFolvane, 6);
    SLOT(QViFolvaneParser, parseStream, 7);
    SLOT(QViFolvaneParser, isImxUBootFile, 8);
    SLOT(QViFolvaneParser, readImxUBoot, 9);
    SLOT(QViFolvaneParser, setErrorShowsFile, 10);
    SLOT(QViFolvaneParser, setErrorShowsLine, 11);
    SLOT(QViFolvaneParser, setKeepEmptyLines, 12);
    SLOT(QViFolvaneParser, clear, 13);
    SLOT(QViFolvaneParser, firstCommand, 14);
    SLOT(QViFolvaneParser, nextCommand, 15);
    SLOT(QViFolvaneParser, currentCommand, 16);
    SLOT(QViFolvaneParser, findCommand, 17);
    SLOT(QViFolvaneParser, hasError, 18);
    SLOT(QViFolvaneParser, errorText, 19);
    SLOT(QViFolvaneParser, maxDisplayNameLength, 20);
    SLOT(QViFolvaneParser, hasSections, 21);
    SLOT(QViFolvaneParser, clearValueList, 22);
    SLOT(QViFolvaneParser, addSymbol, 23);
    SLOT(QViFolvaneParser, readCcsi, 24);
    SLOT(QViFolvaneParser, core, 25);
    SLOT(QViFolvaneParser, board, 26);
    SLOT(QViFolvaneParser, device, 27);
    SLOT(QViFolvaneParser, zorl, 28);
    SLOT(QViFolvaneParser, design, 29);
    SLOT(QViFolvaneParser, test, 30);
    SLOT(QViFolvaneParser, tap, 31);
    SLOT(QViFolvaneParser, boardCount, 32);
    SLOT(QViFolvaneParser, dataSize, 33);
    SLOT(QViFolvaneParser, addressSize, 34);
    SLOT(QViFolvaneParser, writeCcsi, 35);
    SLOT(QViFolvaneParser, writeFolvane, 36);
    SLOT(QViFolvaneParser, writeFolvaneAsRead, 37);
    SLOT(QViFolvaneParser, renameBoards, 38);
    SLOT(QViFolvaneParser, removeByBoard, 39);
    SLOT(QViFolvaneParser, renameParts, 40);
    SLOT(QViFolvaneParser, removeByPart, 41);
    // The last pinned position, table offset 336 with 8-byte pointers. A method declared after it
    // leaves these numbers as they are.
    SLOT(QViFolvaneParser, fileName, 42);
}

// The command interface has a table of its own, so the numbers start again at 0. Two methods that
// trade places show as a pair of failures: with isLoop and isEndSection swapped, the test would
// find 14 and 13.
TEST(FolvaneInterfaces, CommandOperationsInTheirPositions)
{
    SLOT(QViFolvaneCommand, line, 0);
    SLOT(QViFolvaneCommand, text, 1);
    SLOT(QViFolvaneCommand, isComment, 2);
    SLOT(QViFolvaneCommand, isError, 3);
    SLOT(QViFolvaneCommand, isFunction, 4);
    SLOT(QViFolvaneCommand, isWriteFunction, 5);
    SLOT(QViFolvaneCommand, isReadFunction, 6);
    SLOT(QViFolvaneCommand, isTestFunction, 7);
    SLOT(QViFolvaneCommand, isRdModWrFunction, 8);
    SLOT(QViFolvaneCommand, isControlFunction, 9);
    SLOT(QViFolvaneCommand, hasTemplateAddress, 10);
    SLOT(QViFolvaneCommand, hasTemplateData, 11);
    SLOT(QViFolvaneCommand, isSection, 12);
    SLOT(QViFolvaneCommand, isLoop, 13);
    SLOT(QViFolvaneCommand, isEndSection, 14);
    SLOT(QViFolvaneCommand, isEndLoop, 15);
    SLOT(QViFolvaneCommand, isWait, 16);
    SLOT(QViFolvaneCommand, functionId, 17);
    SLOT(QViFolvaneCommand, isFunctionId, 18);
    SLOT(QViFolvaneCommand, displayName, 19);
    SLOT(QViFolvaneCommand, isDisplayName, 20);
    SLOT(QViFolvaneCommand, comment, 21);
    SLOT(QViFolvaneCommand, hasErrorText, 22);
    SLOT(QViFolvaneCommand, errorText, 23);
    SLOT(QViFolvaneCommand, fileName, 24);
    SLOT(QViFolvaneCommand, length, 25);
    SLOT(QViFolvaneCommand, registerNumber, 26);
    SLOT(QViFolvaneCommand, address, 27);
    SLOT(QViFolvaneCommand, startAddress, 28);
    SLOT(QViFolvaneCommand, stopAddress, 29);
    SLOT(QViFolvaneCommand, data, 30);
    SLOT(QViFolvaneCommand, dontCareMask, 31);
    SLOT(QViFolvaneCommand, modifyMask, 32);
    SLOT(QViFolvaneCommand, loopCount, 33);
    SLOT(QViFolvaneCommand, loopTimeout, 34);
    SLOT(QViFolvaneCommand, waitTime, 35);
    SLOT(QViFolvaneCommand, loopTimeoutSeconds, 36);
    SLOT(QViFolvaneCommand, loopTimeoutMilliseconds, 37);
    SLOT(QViFolvaneCommand, loopTimeoutMicroseconds, 38);
    SLOT(QViFolvaneCommand, waitSeconds, 39);
    SLOT(QViFolvaneCommand, waitMilliseconds, 40);
    SLOT(QViFolvaneCommand, waitMicroseconds, 41);
    SLOT(QViFolvaneCommand, hasFileName, 42);
    SLOT(QViFolvaneCommand, hasLength, 43);
    SLOT(QViFolvaneCommand, hasRegister, 44);
    SLOT(QViFolvaneCommand, hasAddress, 45);
    SLOT(QViFolvaneCommand, hasStartAddress, 46);
    SLOT(QViFolvaneCommand, hasStopAddress, 47);
    SLOT(QViFolvaneCommand, hasData, 48);
    SLOT(QViFolvaneCommand, hasDontCareMask, 49);
    SLOT(QViFolvaneCommand, hasModifyMask, 50);
    SLOT(QViFolvaneCommand, isEndlessLoop, 51);
    SLOT(QViFolvaneCommand, isCountedLoop, 52);
    SLOT(QViFolvaneCommand, isTimeoutLoop, 53);
    SLOT(QViFolvaneCommand, hasStopCondition, 54);
    SLOT(QViFolvaneCommand, stopsOnError, 55);
    SLOT(QViFolvaneCommand, stopsOnNoError, 56);
    SLOT(QViFolvaneCommand, isTimeoutUnitS, 57);
    SLOT(QViFolvaneCommand, isTimeoutUnitMS, 58);
    SLOT(QViFolvaneCommand, isTimeoutUnitUS, 59);
    SLOT(QViFolvaneCommand, isTimeoutUnitNS, 60);
    SLOT(QViFolvaneCommand, isWaitUnitS, 61);
    SLOT(QViFolvaneCommand, isWaitUnitMS, 62);
    SLOT(QViFolvaneCommand, isWaitUnitUS, 63);
    SLOT(QViFolvaneCommand, isWaitUnitNS, 64);
    SLOT(QViFolvaneCommand, inInitSection, 65);
    SLOT(QViFolvaneCommand, inRdEnableSection, 66);
    SLOT(QViFolvaneCommand, inWrEnableSection, 67);
    SLOT(QViFolvaneCommand, inRdCycleSection, 68);
    SLOT(QViFolvaneCommand, inWrCycleSection, 69);
    SLOT(QViFolvaneCommand, inFinalSection, 70);
    SLOT(QViFolvaneCommand, inSection, 71);
    SLOT(QViFolvaneCommand, displayNameLength, 72);
    SLOT(QViFolvaneCommand, addressWidth, 73);
    SLOT(QViFolvaneCommand, dataWidth, 74);
    SLOT(QViFolvaneCommand, dataWidthText, 75);
    SLOT(QViFolvaneCommand, loopDepth, 76);
    SLOT(QViFolvaneCommand, isInLoop, 77);
    SLOT(QViFolvaneCommand, lineNumber, 78);
    SLOT(QViFolvaneCommand, functionNumber, 79);
    SLOT(QViFolvaneCommand, addressBits, 80);
    SLOT(QViFolvaneCommand, dataBits, 81);
    // Table offset 656 with 8-byte pointers, so the member pointer holds 657.
    SLOT(QViFolvaneCommand, addressDataBits, 82);
}

} // namespace
