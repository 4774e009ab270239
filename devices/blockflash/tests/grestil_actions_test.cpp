// The actions end to end: compiled flash BSX programs run by the instrument library stand-in on
// the simulated QV5822, judged by the contents of the board's NAND flash models.
#include "grestil_support.h"

#include <boardsim/board.h>
#include <controllersim/controllersim.h>
#include <qvplatform/filesizelimit.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <type_traits>

namespace grestiltest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;
constexpr std::size_t kBlock = 288;

Bytes slice(const Bytes& image, std::size_t block)
{
    Bytes out(kBlock, 0xFF);
    for (std::size_t i = 0; i < kBlock && block * kBlock + i < image.size(); ++i)
        out[i] = image[block * kBlock + i];
    return out;
}

class GrestilActions : public Grestil {
protected:
    // Image data for the flash: page after page, data and spare; the bad-mark byte of every block
    // (the first spare byte of its first page) stays 0xFF, as in a real image.
    Bytes image(std::size_t size, unsigned seed)
    {
        Bytes out = pattern(size, seed);
        for (std::size_t at = 64; at < out.size(); at += kBlock)
            out[at] = 0xFF;
        return out;
    }
    // Initializes the device (uninitialized before) and marks it initialized for the next calls.
    void initialize()
    {
        info = BlockFlashInfo{};
        info.tapMask = tapMask;
        ASSERT_EQ(execute(BlockFlash_Initialize), 0) << context.result;
        info.flags = BlockFlash_Initialized;
    }
    int32_t program(const Bytes& image, int action = BlockFlash_Program, std::uint32_t start = 0, std::uint32_t length = 0)
    {
        writeFile("image.bin", image);
        imagePath = path("image.bin");
        info.imageFile = imagePath.c_str();
        info.rangeStart = start;
        info.rangeLength = length;
        return execute(action);
    }
    int count(const std::string& text) const
    {
        const Texts all = texts();
        return static_cast<int>(std::count(all.begin(), all.end(), text));
    }
    std::string imagePath;
    unsigned tapMask = 0;
};

TEST_F(GrestilActions, InitializeOverFactoryBadBlocksThenStatusAndReadId)
{
    device();
    // Results need verbosity 3, warnings and progress 4; ReadId ignores a range with a warning.
    info.rangeStart = 3;
    context.verbosity = 3;
    EXPECT_EQ(execute(BlockFlash_ReadId), 0);
    EXPECT_EQ(texts(), (Texts{"ReadId action for TAP1: ", "Pass"}));
    context.verbosity = 2;
    EXPECT_EQ(execute(BlockFlash_ReadId), 0);
    EXPECT_TRUE(messages.empty());
    context.verbosity = 4;
    EXPECT_EQ(execute(BlockFlash_ReadId), 0);
    EXPECT_EQ(texts(1), Texts{"Specified range is ignored for the selected action"});
    EXPECT_EQ(results(), Texts{"ReadId action for TAP1: Pass"});
    context.verbosity = 5;
    info.rangeStart = 0;

    initialize();
    EXPECT_TRUE(has("Physical block       5 is a bad block on target TAP1"));
    EXPECT_EQ(results(), Texts{"Initialize action for TAP1: Pass"});
    // Good blocks are blank by default: only the handler's table block was erased and written.
    EXPECT_EQ(nand(1).erases(), 1u);
    const Bytes table = nand(1).readBlock(15);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 4), (Bytes{'B', 'F', 'M', 'T'}));

    // Block status from the handler's table: no result lines, the bad blocks and the statistics.
    EXPECT_EQ(execute(BlockFlash_BlockStatus), 0);
    EXPECT_EQ(results(), Texts{});
    EXPECT_EQ(texts(2), (Texts{"Bad blocks for TAP1:", "      5 ", "Block statistics for TAP1:",
                               "Total blocks: 16, Good blocks: 15, Bad blocks: 1, Data blocks: 12"}));
    // The same read from the device itself.
    info.flags = 0;
    EXPECT_EQ(execute(BlockFlash_BlockStatus), 0);
    EXPECT_EQ(texts(2), (Texts{"Physical block       5 is a bad block on target TAP1", "Bad blocks for TAP1:", "      5 ",
                               "Block statistics for TAP1:", "Total blocks: 16, Good blocks: 15, Bad blocks: 1"}));
    // Initialize on an initialized device is skipped.
    info.flags = BlockFlash_Initialized;
    EXPECT_EQ(execute(BlockFlash_Initialize), 0);
    EXPECT_EQ(texts(1), Texts{"The device is already initialized, Initialize skipped"});
}

TEST_F(GrestilActions, ProgramVerifyAndReadBack)
{
    device();
    initialize();
    // Three and a half blocks: the last block is padded with 0xFF.
    const Bytes data = image(3 * kBlock + kBlock / 2, 7);
    EXPECT_EQ(program(data), 0);
    EXPECT_EQ(results(), Texts{"Program action for TAP1: Pass"});
    EXPECT_EQ(count("load image"), 1) << "one image window for the whole range";
    for (std::size_t b = 0; b < 4; ++b)
        EXPECT_EQ(nand(1).readBlock(static_cast<std::uint32_t>(b)), slice(data, b)) << b;
    EXPECT_TRUE(nand(1).isBlank(4));

    EXPECT_EQ(program(data, BlockFlash_Verify), 0);
    EXPECT_EQ(results(), Texts{"Verify action for TAP1: Pass"});
    Bytes changed = data;
    changed[2 * kBlock + 5] ^= 0x10;
    EXPECT_EQ(program(changed, BlockFlash_Verify), 1);
    EXPECT_EQ(info.failedTaps, 1u);
    EXPECT_EQ(results(), Texts{"Verify action for TAP1: Fail at logical block 2 (physical block 2)"});

    // Read back five logical blocks: the fifth is blank; this handler marks it blank itself.
    const std::string out = path("back.bin");
    info.imageFile = out.c_str();
    info.rangeStart = 0;
    info.rangeLength = 5;
    EXPECT_EQ(execute(BlockFlash_ReadBack), 0);
    EXPECT_EQ(results(), Texts{"ReadBack action for TAP1: Done"});
    EXPECT_FALSE(has("Note: Logical block 4 is blank"));
    Bytes expected;
    for (std::size_t b = 0; b < 5; ++b) {
        const Bytes s = slice(data, b);
        expected.insert(expected.end(), s.begin(), s.end());
    }
    EXPECT_EQ(readFile("back.bin"), expected);

    // A read-back that fails part-way (a full disk, a user stop) leaves no cut image: the earlier
    // one stays whole, and the write error names the file.
    {
        qvp::FileSizeLimit full(600);
        ASSERT_TRUE(full.set());
        EXPECT_EQ(execute(BlockFlash_ReadBack), 2);
    }
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const Message& m) {
        return m.kind == 0 && m.text.rfind("Unable to write to image file " + out + ": ", 0) == 0;
    }));
    EXPECT_EQ(readFile("back.bin"), expected);
    stopOnText = "readback block 2";
    EXPECT_EQ(execute(BlockFlash_ReadBack), 2);
    EXPECT_EQ(context.result, 7);
    EXPECT_EQ(readFile("back.bin"), expected);
    stopOnText.clear();
    stopNow = false;
    const std::string fresh = path("fresh.bin");
    info.imageFile = fresh.c_str();
    stopOnText = "readback block 3";
    EXPECT_EQ(execute(BlockFlash_ReadBack), 2);
    EXPECT_FALSE(std::ifstream(fresh).good()) << "a stopped read-back made an image";
    stopOnText.clear();
    stopNow = false;
}

TEST_F(GrestilActions, MinimalHandlerNotesBlankBlocksAndFailsRuntimeBadBlocks)
{
    handler = "minimal";
    device(std::string(kNand) + "\nfault writefail 2 1");
    info.tapMask = 3;
    const Bytes data = image(2 * kBlock, 3);
    // Program on an uninitialized device: a failed write cannot be remapped.
    EXPECT_EQ(program(data), 1);
    EXPECT_EQ(info.failedTaps, 2u);
    EXPECT_TRUE(has("Runtime bad block on TAP2"));
    EXPECT_EQ(results(), (Texts{"Program action for TAP1: Pass", "Program action for TAP2: Fail, runtime bad block"}));
    EXPECT_EQ(nand(1).readBlock(1), slice(data, 1));

    info.flags = BlockFlash_Initialized;
    info.tapMask = 1;
    const std::string out = path("back.bin");
    info.imageFile = out.c_str();
    info.rangeStart = 0;
    info.rangeLength = 3;
    EXPECT_EQ(execute(BlockFlash_ReadBack), 0);
    EXPECT_EQ(count("Note: Logical block 2 is blank"), 1);
    Bytes expected = data;
    expected.resize(3 * kBlock, 0xFF);
    EXPECT_EQ(readFile("back.bin"), expected);
}

// Two TAPs at once: a TAP that fails leaves the range to the other, which is written, erased and
// compared to its end, with a verdict of its own. TAP 2 cannot write nor erase its block 1 and the
// handler cannot place it elsewhere; the checks find a difference early on TAP 2 and late on TAP 1.
TEST_F(GrestilActions, AFailingTapLeavesTheOtherTapsBlocksAndVerdictItsOwn)
{
    handler = "minimal";
    device(std::string(kNand) + "\nfault writefail 2 1\nfault erasefail 2 1");
    info.tapMask = 3;
    const Bytes data = image(4 * kBlock, 11);
    EXPECT_EQ(program(data), 1);
    EXPECT_EQ(info.failedTaps, 2u);
    EXPECT_EQ(results(), (Texts{"Program action for TAP1: Pass", "Program action for TAP2: Fail, runtime bad block"}));
    for (std::uint32_t b = 0; b < 4; ++b)
        EXPECT_EQ(nand(1).readBlock(b), slice(data, b)) << "TAP1 block " << b;
    EXPECT_TRUE(nand(2).isBlank(2) && nand(2).isBlank(3)) << "TAP2 stopped at its failing block";

    info.flags = BlockFlash_Initialized;
    EXPECT_EQ(program(data, BlockFlash_Verify), 1);
    EXPECT_EQ(info.failedTaps, 2u);
    EXPECT_EQ(results(), (Texts{"Verify action for TAP1: Pass",
                                "Verify action for TAP2: Fail at logical block 1 (physical block 1)"}));
    Bytes changed = data;
    changed[3 * kBlock + 7] ^= 0x01;
    EXPECT_EQ(program(changed, BlockFlash_Verify), 1);
    EXPECT_EQ(info.failedTaps, 3u);
    EXPECT_EQ(results(), (Texts{"Verify action for TAP1: Fail at logical block 3 (physical block 3)",
                                "Verify action for TAP2: Fail at logical block 1 (physical block 1)"}));

    info.imageFile = nullptr;
    info.rangeStart = 0;
    info.rangeLength = 4;
    EXPECT_EQ(execute(BlockFlash_Erase), 1);
    EXPECT_EQ(info.failedTaps, 2u);
    EXPECT_EQ(results(), (Texts{"Erase action for TAP1: Pass", "Erase action for TAP2: Fail, runtime bad block"}));
    for (std::uint32_t b = 0; b < 4; ++b)
        EXPECT_TRUE(nand(1).isBlank(b)) << "TAP1 block " << b;

    const std::uint8_t zero = 0;
    ASSERT_TRUE(nand(2).program(0, 3, &zero, 1));     // TAP 2, block 0
    ASSERT_TRUE(nand(1).program(3 * 4, 3, &zero, 1)); // TAP 1, block 3
    EXPECT_EQ(execute(BlockFlash_BlankCheck), 1);
    EXPECT_EQ(info.failedTaps, 3u);
    EXPECT_EQ(results(), (Texts{"BlankCheck action for TAP1: Fail at logical block 3 (physical block 3)",
                                "BlankCheck action for TAP2: Fail at logical block 0 (physical block 0)"}));
    nand(1).erase(3);
    EXPECT_EQ(execute(BlockFlash_BlankCheck), 1);
    EXPECT_EQ(results(), (Texts{"BlankCheck action for TAP1: Pass",
                                "BlankCheck action for TAP2: Fail at logical block 0 (physical block 0)"}));
}

// With the table handler: TAP 1 places a block that cannot be written on a spare, TAP 2 runs over
// its bad-block limit. TAP 1's blocks are all written and its table keeps the new place, so that a
// verify of its blocks passes; TAP 2 fails on its own.
TEST_F(GrestilActions, ATapOverItsBadBlockLimitLeavesTheOtherTapsTableUpdated)
{
    device(std::string(kNand) + "\nfault writefail 1 1\nfault writefail 2 1\nfault writefail 2 2\nfault writefail 2 3");
    tapMask = 3;
    initialize();
    const std::string limit = "[BadBlockHandler]\nMaxBadBlocks=2\n";
    writeFile("limit.xsl", Bytes(limit.begin(), limit.end()));
    const std::string xsl = path("limit.xsl");
    info.xsl = xsl.c_str();
    info.tapMask = 3;
    const Bytes data = image(5 * kBlock, 13);
    EXPECT_EQ(program(data), 1);
    EXPECT_EQ(info.failedTaps, 2u);
    EXPECT_EQ(results(), (Texts{"Program action for TAP1: Pass", "Program action for TAP2: Fail, too many bad blocks"}));
    EXPECT_EQ(program(data, BlockFlash_Verify), 1);
    EXPECT_EQ(info.failedTaps, 2u);
    const Texts verify = results();
    ASSERT_EQ(verify.size(), 2u);
    EXPECT_EQ(verify[0], "Verify action for TAP1: Pass");
    EXPECT_EQ(verify[1].rfind("Verify action for TAP2: Fail", 0), 0u) << verify[1];
}

TEST_F(GrestilActions, EraseBlankCheckAndUninitialize)
{
    device();
    initialize();
    const Bytes data = image(3 * kBlock, 9);
    ASSERT_EQ(program(data), 0);

    info.imageFile = nullptr;
    info.rangeStart = 0;
    info.rangeLength = 2;
    EXPECT_EQ(execute(BlockFlash_BlankCheck), 1);
    EXPECT_EQ(results(), Texts{"BlankCheck action for TAP1: Fail at logical block 0 (physical block 0)"});
    EXPECT_EQ(execute(BlockFlash_Erase), 0);
    EXPECT_EQ(results(), Texts{"Erase action for TAP1: Pass"});
    EXPECT_TRUE(nand(1).isBlank(0));
    EXPECT_TRUE(nand(1).isBlank(1));
    EXPECT_FALSE(nand(1).isBlank(2));
    EXPECT_EQ(execute(BlockFlash_BlankCheck), 0);
    EXPECT_EQ(results(), Texts{"BlankCheck action for TAP1: Pass"});

    // Back to the factory state: good blocks erased (the table with them), the bad mark kept.
    info.rangeLength = 0;
    EXPECT_EQ(execute(BlockFlash_Uninitialize), 0);
    EXPECT_EQ(results(), Texts{"Uninitialize action for TAP1: Done"});
    for (std::uint32_t b = 0; b < 16; ++b) {
        EXPECT_EQ(nand(1).badMarked(b), b == 5) << b;
        if (b != 5) {
            EXPECT_TRUE(nand(1).isBlank(b)) << b;
        }
    }
    // A physical blank check over the whole device passes around the bad block.
    info.flags = 0;
    info.rangeLength = 16;
    EXPECT_EQ(execute(BlockFlash_BlankCheck), 0);
    EXPECT_EQ(results(), Texts{"BlankCheck action for TAP1: Pass"});
}

// An erase that fails on one TAP marks that TAP's block bad, and only that TAP's: the Erase action
// through the handler (the logical block moves to a spare there), Uninitialize on the device itself.
TEST_F(GrestilActions, EraseFailureMarksTheBlockBadOnItsTapOnly)
{
    device(std::string(kNand) + "\nfault erasefail 2 1\nfault erasefail 1 3");
    tapMask = 3;
    initialize();
    info.tapMask = 3;
    const Bytes data = image(3 * kBlock, 17);
    ASSERT_EQ(program(data), 0);

    // Erase logical blocks 0 and 1: physical block 1 cannot be erased on TAP 2.
    info.imageFile = nullptr;
    info.rangeStart = 0;
    info.rangeLength = 2;
    EXPECT_EQ(execute(BlockFlash_Erase), 0);
    EXPECT_EQ(results(), (Texts{"Erase action for TAP1: Pass", "Erase action for TAP2: Pass"}));
    EXPECT_TRUE(nand(1).isBlank(0) && nand(1).isBlank(1));
    EXPECT_TRUE(nand(2).isBlank(0));
    EXPECT_EQ(nand(2).readBlock(1), slice(data, 1)) << "the failed erase left the data";
    EXPECT_EQ(execute(BlockFlash_BlockStatus), 0);
    EXPECT_EQ(texts(2), (Texts{"Bad blocks for TAP1:", "      5 ", "Bad blocks for TAP2:", "      1 ",
                               "Block statistics for TAP1:",
                               "Total blocks: 16, Good blocks: 15, Bad blocks: 1, Data blocks: 12",
                               "Block statistics for TAP2:",
                               "Total blocks: 16, Good blocks: 15, Bad blocks: 1, Data blocks: 13"}));
    // Logical block 1 of TAP 2 now lies on a spare, erased: the blank check passes on both.
    EXPECT_EQ(execute(BlockFlash_BlankCheck), 0);
    EXPECT_EQ(results(), (Texts{"BlankCheck action for TAP1: Pass", "BlankCheck action for TAP2: Pass"}));

    // Back to the factory state: physical block 3 cannot be erased on TAP 1; it gets the device's
    // bad mark there, and nowhere else; TAP 2's block 1 gets its mark too.
    info.rangeLength = 0;
    EXPECT_EQ(execute(BlockFlash_Uninitialize), 0);
    for (std::uint32_t b = 0; b < 16; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(nand(1).badMarked(b), b == 3 || b == 5);
        EXPECT_EQ(nand(2).badMarked(b), b == 1);
    }
}

// Initialize with good blocks that are not blank erases them all: a block that cannot be erased on
// one TAP is bad in that TAP's table only.
TEST_F(GrestilActions, InitializeErasingGoodBlocksLeavesOutOneThatFails)
{
    device(std::string(kNand) + "\nfault erasefail 2 4", "type=QV5822 pod=0", std::string(kParameters) + "GoodBlocksAreBlank=0\n");
    tapMask = 3;
    initialize();
    EXPECT_EQ(results(), (Texts{"Initialize action for TAP1: Pass", "Initialize action for TAP2: Pass"}));
    EXPECT_EQ(nand(1).erases(), 16u) << "every good block and the table";
    EXPECT_EQ(execute(BlockFlash_BlockStatus), 0);
    EXPECT_EQ(texts(2), (Texts{"Bad blocks for TAP1:", "      5 ", "Bad blocks for TAP2:", "      4 ",
                               "Block statistics for TAP1:",
                               "Total blocks: 16, Good blocks: 15, Bad blocks: 1, Data blocks: 12",
                               "Block statistics for TAP2:",
                               "Total blocks: 16, Good blocks: 15, Bad blocks: 1, Data blocks: 12"}));
}

// A device whose bad blocks cannot be read fails Initialize on a TAP whose good block cannot be
// erased; the other TAP is still initialized (its handler table written) before it is reported Pass,
// and a program on it alone then runs over that table.
TEST_F(GrestilActions, InitializeFailingOnOneTapInitializesTheOther)
{
    device("nand 1 64 8 4 16 id 0xEC,0xF1\nnand 2 64 8 4 16 id 0xEC,0xF1\nfault erasefail 2 4", "type=QV5822 pod=0",
           std::string(kParameters) + "GoodBlocksAreBlank=0\n", "BlockIsBad BlockIsGood");
    info = BlockFlashInfo{};
    info.tapMask = 3;
    EXPECT_EQ(execute(BlockFlash_Initialize), 1);
    EXPECT_EQ(info.failedTaps, 2u);
    EXPECT_EQ(results(), (Texts{"Initialize action for TAP1: Pass", "Initialize action for TAP2: Fail at physical block 4"}));
    const Bytes table = nand(1).readBlock(15);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 4), (Bytes{'B', 'F', 'M', 'T'})) << "TAP1's table";
    EXPECT_TRUE(nand(2).isBlank(15)) << "no table for the TAP that failed";

    info.flags = BlockFlash_Initialized;
    info.tapMask = 1;
    const Bytes data = image(2 * kBlock, 23);
    EXPECT_EQ(program(data), 0) << context.result;
    EXPECT_EQ(program(data, BlockFlash_Verify), 0) << context.result;
    EXPECT_EQ(results(), Texts{"Verify action for TAP1: Pass"});
}

// A TAP whose handler table cannot be read fails at the block status; the other TAP's blocks are
// still checked, erased or reset before that TAP gets a verdict (it used to be Pass unchecked).
TEST_F(GrestilActions, ATapWhoseTableCannotBeReadLeavesTheOtherTapChecked)
{
    device();
    tapMask = 3;
    initialize();
    info.tapMask = 3;
    const Bytes data = image(4 * kBlock, 29);
    ASSERT_EQ(program(data), 0);
    nand(2).erase(15); // TAP 2's table
    Bytes changed = data;
    changed[3 * kBlock + 5] ^= 0x10;
    EXPECT_EQ(program(changed, BlockFlash_Verify), 1);
    const Texts verify = results();
    ASSERT_EQ(verify.size(), 2u);
    EXPECT_EQ(verify[0], "Verify action for TAP1: Fail at logical block 3 (physical block 3)");
    EXPECT_EQ(verify[1].rfind("Verify action for TAP2: Fail", 0), 0u) << verify[1];
    EXPECT_EQ(program(data, BlockFlash_Verify), 1);
    EXPECT_EQ(results()[0], "Verify action for TAP1: Pass");

    const std::uint8_t zero = 0;
    ASSERT_TRUE(nand(1).program(2 * 4, 3, &zero, 1)); // TAP 1, block 2
    info.imageFile = nullptr;
    info.rangeStart = 0;
    info.rangeLength = 0;
    EXPECT_EQ(execute(BlockFlash_BlankCheck), 1);
    EXPECT_EQ(results()[0], "BlankCheck action for TAP1: Fail at logical block 0 (physical block 0)");
    info.rangeLength = 4;
    EXPECT_EQ(execute(BlockFlash_Erase), 1);
    EXPECT_EQ(results()[0], "Erase action for TAP1: Pass");
    for (std::uint32_t b = 0; b < 4; ++b)
        EXPECT_TRUE(nand(1).isBlank(b)) << "TAP1 block " << b;
    ASSERT_TRUE(nand(1).program(2 * 4, 3, &zero, 1));
    info.rangeLength = 0;
    EXPECT_EQ(execute(BlockFlash_Uninitialize), 1);
    EXPECT_EQ(results()[0], "Uninitialize action for TAP1: Done");
    EXPECT_TRUE(nand(1).isBlank(2)) << "TAP1 back to its factory state";
}

TEST_F(GrestilActions, BrokenChainOnTap2FailsSetupThere)
{
    device();
    std::string why;
    ASSERT_TRUE(controllersim::Simulator::instance().find("PCI58X2EX_0")->addBoardFault("broken V1", &why)) << why;
    info.tapMask = 3;
    const int runs = runsStarted();
    EXPECT_EQ(execute(BlockFlash_ReadId), 1);
    EXPECT_EQ(info.failedTaps, 2u);
    EXPECT_EQ(results(), (Texts{"Setup for TAP1: Pass", "Setup for TAP2: Fail"}));
    // Setup (both passes at target 0 in one run) and Terminate ran; Reset and ReadId did not.
    EXPECT_EQ(runsStarted() - runs, 2);
}

TEST_F(GrestilActions, WriteFailureIsRemappedToASpareBlock)
{
    device(std::string(kNand) + "\nfault writefail 2 1");
    tapMask = 3;
    initialize();
    info.tapMask = 3;
    const Bytes data = image(3 * kBlock, 5);
    EXPECT_EQ(program(data), 0);
    EXPECT_EQ(results(), (Texts{"Program action for TAP1: Pass", "Program action for TAP2: Pass"}));
    EXPECT_EQ(nand(1).readBlock(1), slice(data, 1));
    // TAP 2 has no factory bad block: data blocks 0-12, spares from 13, the table in 15.
    EXPECT_TRUE(nand(2).isBlank(1));
    EXPECT_EQ(nand(2).readBlock(13), slice(data, 1));
    EXPECT_EQ(program(data, BlockFlash_Verify), 0);
    EXPECT_EQ(results(), (Texts{"Verify action for TAP1: Pass", "Verify action for TAP2: Pass"}));
}

TEST_F(GrestilActions, HandlerCodes)
{
    device();
    handler = "codes";
    info.flags = BlockFlash_Initialized;
    struct Case {
        const char* code;
        const char* xsl; // with BFM_ASK_SETTING
        Texts messages;  // error and info texts before the result lines
        Texts lines;
        int result, engine;
    } cases[] = {
        {"0", nullptr, {"Block statistics for TAP1:", "Total blocks: 16, Good blocks: 16, Bad blocks: 0, Data blocks: 16"}, {}, 0, 0},
        {"1", nullptr, {"A bad block has occurred while accessing target on TAP1"}, {"Get block status for TAP1: Fail, too many bad blocks"}, 1, 1},
        {"2", nullptr, {"System error while reading/programming the Flash device"}, {}, 2, 2},
        {"3", nullptr, {"Reading data from the Flash device returned a failure"}, {"Get block status for TAP1: Fail, readback failure"}, 1, 1},
        {"4", nullptr, {"Unable to allocate memory"}, {}, 2, 2},
        {"5", nullptr, {"The used Flash device is not supported by the bad block handler"}, {}, 2, 2},
        {"6", nullptr, {"Too many bad blocks on TAP1"}, {"Get block status for TAP1: Fail, too many bad blocks"}, 1, 1},
        {"7", nullptr, {"The used Flash device on TAP1 is not initialized in the expected format"}, {"Get block status for TAP1: Fail, invalid format"}, 1, 1},
        {"8", nullptr, {"Stop on user request"}, {"Get block status for TAP1: Stop, user break"}, 2, 7},
        {"9", "", {"An eXecution Settings List file is required"}, {}, 2, 2},
        {"9", "missing.xsl", {"eXecution Settings List 'missing.xsl' not found", "There is a problem with the eXecution Settings List"}, {}, 2, 2},
        {"10", nullptr, {"A later version of " + widthFile("grestil") + " is required for this bad block handler"}, {}, 2, 2},
        {"11", nullptr, {"Runtime bad block on TAP1"}, {"Get block status for TAP1: Fail, runtime bad block"}, 1, 1},
        {"42", nullptr, {"The bad block handler returned an incorrect code while accessing target on TAP1"}, {}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.xsl ? std::string(" xsl '") + c.xsl + "'" : ""));
        ::setenv("BFM_CODE_GETBADBLOCKS", c.code, 1);
        if (c.xsl)
            ::setenv("BFM_ASK_SETTING", "1", 1);
        else
            ::unsetenv("BFM_ASK_SETTING");
        info.xsl = c.xsl && *c.xsl ? c.xsl : nullptr;
        EXPECT_EQ(execute(BlockFlash_BlockStatus), c.result);
        EXPECT_EQ(context.result, c.engine);
        Texts said; // errors and infos other than the result lines
        for (std::size_t i = 0; i < messages.size(); ++i) {
            if (messages[i].text.rfind("Get block status for ", 0) == 0) {
                ++i;
                continue;
            }
            if (messages[i].kind == 0 || messages[i].kind == 2)
                said.push_back(messages[i].text);
        }
        EXPECT_EQ(said, c.messages);
        EXPECT_EQ(results(), c.lines);
    }
}

TEST_F(GrestilActions, UserStopDuringProgram)
{
    device();
    initialize();
    const Bytes data = image(4 * kBlock, 11);
    stopOnText = "program block 2";
    EXPECT_EQ(program(data), 2);
    EXPECT_EQ(context.result, 7);
    EXPECT_TRUE(has("Stop on user request"));
    EXPECT_EQ(results(), Texts{"Program action for TAP1: Stop, user break"});
    EXPECT_EQ(nand(1).readBlock(1), slice(data, 1));
    EXPECT_TRUE(nand(1).isBlank(2));
}

// A controller whose runs never end cannot hold the call. The caller's stop ends a quiet run (the
// Setup of ReadId); after a stop inside Verify, the Terminate that follows is given a few seconds
// and then stopped as well, so the call ends with the user stop.
TEST_F(GrestilActions, AStopEndsRunsThatNeverEnd)
{
    device();
    initialize();
    const Bytes data = image(4 * kBlock, 5);
    ASSERT_EQ(program(data), 0);
    controllersim::Controller* controller = controllersim::Simulator::instance().find("PCI58X2EX_0");
    ASSERT_NE(controller, nullptr);
    const std::vector<controllersim::RunPhase> never{{controllersim::RunPhase::Kind::Never, 0}};

    controller->setRunScript(never);
    stopAtPoll = 50;
    EXPECT_EQ(execute(BlockFlash_ReadId), 2);
    EXPECT_EQ(context.result, 7);
    EXPECT_GT(polls, 50);

    // The stop comes once, while block 2 is verified; from then on no run ends.
    controller->setRunScript({});
    using Self = std::remove_pointer_t<decltype(this)>;
    stopAtPoll = -1;
    stopOnText = "verify block 2";
    context.messageCallback = [](void* user, const EngineMessage* m) -> int {
        auto* t = static_cast<Self*>(user);
        t->messages.push_back({m->kind, m->level, m->number, m->text ? m->text : ""});
        if (!t->stopOnText.empty() && t->messages.back().text == t->stopOnText) {
            t->stopOnText.clear();
            t->stopAtPoll = t->polls;
            controllersim::Simulator::instance().find("PCI58X2EX_0")->setRunScript(
                {{controllersim::RunPhase::Kind::Never, 0}});
        }
        return 0;
    };
    const int started = runsStarted();
    EXPECT_EQ(program(data, BlockFlash_Verify), 2);
    EXPECT_EQ(context.result, 7);
    EXPECT_TRUE(stopOnText.empty()) << "the stop was never given";
    EXPECT_TRUE(has("Stop on user request"));
    EXPECT_GT(runsStarted(), started);
    controller->setRunScript({});
}

// A handler that keeps answering that a block went bad cannot hold the engine: the update loop
// and the retries of a block end after as many rounds as the device has blocks.
TEST_F(GrestilActions, HandlerRetryLoopsAreBounded)
{
    device(std::string(kNand) + "\nfault writefail 1 0");
    handler = "codes";
    ::setenv("BFM_CODE_UPDATE", "1000", 1);
    ::setenv("BFM_CODE_MARK", "0", 1);
    EXPECT_EQ(execute(BlockFlash_Initialize), 1);
    EXPECT_TRUE(has("A bad block has occurred while accessing target on TAP1"));
    EXPECT_EQ(results(), Texts{"Initialize action for TAP1: Fail, too many bad blocks"});

    // The handler says it remapped the block but leaves it where it was: the write fails each time.
    info.flags = BlockFlash_Initialized;
    EXPECT_EQ(program(image(kBlock, 1)), 1);
    EXPECT_EQ(results(), Texts{"Program action for TAP1: Fail, too many bad blocks"});
}

// With full-target addressing image memory mirrors the device: each block's data goes to image
// memory at its own target address, for the image file and for the handler's transfers alike.
TEST_F(GrestilActions, FullTargetAddressing)
{
    jestrak58x2sim::FlashBsxSpec full;
    full.fullTarget = true;
    device(kNand, "type=QV5822 pod=0", kParameters, "", full);
    initialize();
    const Bytes data = image(3 * kBlock, 13);
    EXPECT_EQ(program(data), 0);
    EXPECT_EQ(results(), Texts{"Program action for TAP1: Pass"});
    for (std::size_t b = 0; b < 3; ++b)
        EXPECT_EQ(nand(1).readBlock(static_cast<std::uint32_t>(b)), slice(data, b)) << b;
    EXPECT_EQ(program(data, BlockFlash_Verify), 0);
    Bytes changed = data;
    changed[kBlock + 1] ^= 4;
    EXPECT_EQ(program(changed, BlockFlash_Verify), 1);
    EXPECT_EQ(results(), Texts{"Verify action for TAP1: Fail at logical block 1 (physical block 1)"});
    const std::string out = path("back.bin");
    info.imageFile = out.c_str();
    info.rangeStart = 1;
    info.rangeLength = 2;
    EXPECT_EQ(execute(BlockFlash_ReadBack), 0);
    Bytes expected(data.begin() + kBlock, data.end());
    EXPECT_EQ(readFile("back.bin"), expected);
}

} // namespace
} // namespace grestiltest
