// The frame's own pieces: names, keys, the block split, bit texts, the mode bracket.
#include <targets/frame.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using namespace qvtarget;

// A scope or device name may have up to 255 characters, and name() joins the parts with dots
// without cutting them: here 255 + 1 + 255 + 1 + 22 = 534 characters. A null scope drops out
// together with its dot, giving "U1.[31..0]".
TEST(Frame, NamesAreBuiltWholeAndLimitsHold)
{
    DebugHandle h;
    const std::string s255(255, 's'), d255(255, 'd'), s256(256, 's');
    EXPECT_EQ(takeNames(h, s255.c_str(), d255.c_str()), 0);
    EXPECT_EQ(h.name("TRANSLATOR_INSTRUCTION"), s255 + "." + d255 + ".TRANSLATOR_INSTRUCTION");
    DebugHandle noScope;
    EXPECT_EQ(takeNames(noScope, nullptr, "U1"), 0);
    EXPECT_EQ(noScope.name("[31..0]"), "U1.[31..0]");
    DebugHandle bad;
    // In each of these calls one argument alone can be at fault, so each limit is tied to its own
    // code. A null device has a different code from one that is too long.
    EXPECT_EQ(takeNames(bad, s256.c_str(), "U1"), kInitScope);
    EXPECT_EQ(takeNames(bad, nullptr, nullptr), kInitNoDevice);
    EXPECT_EQ(takeNames(bad, nullptr, s256.c_str()), kInitDevice);

    EXPECT_TRUE(sameKey("virtex5", "Virtex5"));
    EXPECT_FALSE(sameKey("Virtex", "Virtex5"));
    EXPECT_FALSE(sameKey(nullptr, "Virtex5"));
    std::string longKey(256, 'a');
    EXPECT_FALSE(sameKey(longKey.c_str(), longKey.c_str())) << "a key of 256 characters names no processor";
}

TEST(Frame, BlocksSplitIntoHeadWordsAndTail)
{
    struct Case {
        uint32_t address, length;
        // What the callbacks record: "b2" is a byte moved at address 2, "w4x1" one word moved at
        // address 4. For address 2 and length 7, bytes 2 and 3 reach the word boundary, one word
        // covers 4 to 7, and byte 8 is left: 2 + 4 + 1 = 7. A block ending before the boundary has
        // no word move, and an empty one calls neither callback.
        std::vector<std::string> moves;
    } cases[] = {
        {2, 7, {"b2", "b3", "w4x1", "b8"}},
        {4, 8, {"w4x2"}},
        {1, 2, {"b1", "b2"}},
        {0, 0, {}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> moves;
        const int32_t r = splitBlock(
            c.address, c.length,
            [&](uint32_t a, uint32_t) {
                moves.push_back("b" + std::to_string(a));
                return 0;
            },
            [&](uint32_t a, uint32_t, uint32_t n) {
                moves.push_back("w" + std::to_string(a) + "x" + std::to_string(n));
                return 0;
            });
        EXPECT_EQ(r, 0);
        EXPECT_EQ(moves, c.moves);
    }
    int calls = 0;
    // Address 1 with length 9 starts with bytes 1, 2 and 3, so the second call fails in the middle
    // of the head. Both callbacks count into the same variable, so a word transfer issued after
    // the failure would show as well.
    EXPECT_EQ(splitBlock(1, 9, [&](uint32_t, uint32_t) { return ++calls == 2 ? 2 : 0; },
                         [&](uint32_t, uint32_t, uint32_t) { return ++calls, 0; }),
              2);
    EXPECT_EQ(calls, 2) << "the first failing transfer ends the split";
}

TEST(Frame, LittleEndianWords)
{
    const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE};
    EXPECT_EQ(wordAt(bytes), 0x12345678u);
    EXPECT_EQ(wordsAt(bytes, 2), (std::vector<uint32_t>{0x12345678, 0xDEADBEEF}));
    EXPECT_TRUE(wordsAt(bytes, 0).empty());
    uint8_t back[4] = {};
    // The word must come back as EF BE AD DE, the second half of the array above, so writing and
    // reading agree on the byte order.
    putWord(0xDEADBEEF, back);
    EXPECT_TRUE(std::equal(back, back + 4, bytes + 4));
}

TEST(Frame, BitTexts)
{
    // The text is padded to the width asked for: 5 is 101 in binary and gets a leading zero at
    // width 4.
    EXPECT_EQ(bitText(5, 4), "0b0101");
    EXPECT_EQ(bitText(0xFFFFFFFF, 32), "0b" + std::string(32, '1'));
    uint64_t v = 0;
    EXPECT_TRUE(parseBitText("0b1001", &v));
    EXPECT_EQ(v, 9u);
    // In turn: another prefix, a prefix without digits, a digit that is not binary, an empty text,
    // and digits without the prefix.
    for (const char *bad : {"0x9", "0b", "0b102", "", "1001"})
        EXPECT_FALSE(parseBitText(bad, &v)) << bad;
    EXPECT_FALSE(parseBitText(nullptr, &v));
}

// Starts at a value other than 0, so that both the change to 0 and the return to 7 can be seen.
// The mode bracket test expects to find 7 here, so nothing that runs before it may change the
// mode.
int32_t gMode = 7;
int32_t setMode(int32_t m)
{
    gMode = m;
    return 0;
}
int32_t getMode() { return gMode; }

TEST(Frame, ModeBracketRestoresOnlyAfterSuccess)
{
    // The services not assigned below stay null, Service62 among them, so the bracket has to work
    // without a verdict. The table is declared before the handle that points to it and therefore
    // outlives it.
    RunTimeServices table{};
    table.SetMode = setMode;
    table.GetMode = getMode;
    DebugHandle h;
    h.services = &table;
    {
        ModeBracket bracket(h);
        EXPECT_EQ(gMode, 0);
        EXPECT_EQ(bracket.finish(0), 0);
    }
    EXPECT_EQ(gMode, 7);
    {
        // This bracket also starts from mode 7, restored by the one before, so a 0 afterwards can
        // only mean that the failing result kept it from being restored.
        ModeBracket bracket(h);
        EXPECT_EQ(bracket.finish(2), 2);
    }
    EXPECT_EQ(gMode, 0) << "a failing export leaves the mode at 0";

    // The second argument is the result for a null handle. A handle that exists but is not
    // initialised gives kNoHandle instead, whatever that argument would be.
    EXPECT_EQ(checkHandle(nullptr, kFailed), kFailed);
    EXPECT_EQ(checkHandle(&h), kNoHandle);
    h.initialised = 1;
    EXPECT_EQ(checkHandle(&h), kDone);
}

// The run time's verdict: the status Service62 gives next (a loss it saw at any scan since the last
// verdict), taken once.
int32_t gVerdict = 0;
int gVerdicts = 0;
const char *service62(const char *, const char *, int32_t *status)
{
    ++gVerdicts;
    *status = gVerdict;
    // Cleared once reported, so a second failure without a new verdict must come from what the
    // handle remembers.
    gVerdict = 0;
    return *status ? nullptr : "0001";
}

// A loss the run time saw inside an operation fails it with the run time's status, even when the
// operation's own checks passed; every later operation fails with the library's code, also with
// the chain good again, until a new session begins; a failing operation keeps its own result.
TEST(Frame, ALossInsideAnOperationFailsItAndTheSessionUntilItIsEnteredAgain)
{
    RunTimeServices table{};
    table.SetMode = setMode;
    table.GetMode = getMode;
    table.Service62 = service62;
    DebugHandle h;
    h.services = &table;
    // Differs from the 1001 passed to operationEnd, so the error code shows which path failed the
    // operation: a direct call uses its argument, the bracket uses this field.
    h.lostCode = 1012;
    EXPECT_EQ(operationEnd(h, kDone, 1001), kDone);
    gVerdict = 5030;
    EXPECT_EQ(operationEnd(h, kDone, 1001), kFailed);
    EXPECT_EQ(h.runTimeError, 5030);
    EXPECT_TRUE(h.chainLost);
    EXPECT_EQ(operationEnd(h, kDone, 1001), kFailed) << "the chain is good again, the session is not";
    EXPECT_EQ(h.errorCode, 1001);
    {
        ModeBracket bracket(h);
        EXPECT_EQ(bracket.finish(kDone), kFailed);
        EXPECT_EQ(h.errorCode, 1012);
    }
    EXPECT_EQ(operationEnd(h, 7, 1001), 7);
    gVerdict = 5030;
    // Beginning a session takes the pending 5030 and drops it. If it stayed pending, the next
    // operationEnd would fail for a loss that came before its session.
    beginSession(h);
    EXPECT_FALSE(h.chainLost);
    EXPECT_EQ(operationEnd(h, kDone, 1001), kDone) << "a loss before the session is none of its operations'";
    gVerdict = 5030;
    EXPECT_EQ(operationEnd(h, 2, 1001), 2);
    EXPECT_TRUE(h.chainLost) << "a failed operation that saw a loss leaves the session lost";
    // A run time without a verdict: nothing is lost.
    table.Service62 = nullptr;
    // The session is still marked lost from the step above, so this also shows that the mark is
    // cleared when there is no service to ask.
    beginSession(h);
    EXPECT_EQ(operationEnd(h, kDone, 1001), kDone);
}

} // namespace
