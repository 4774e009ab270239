/*
 * Checks the engine context library through its public functions, with a recording callback in
 * place of a real caller. Fixture wires a context to its own Sink and counters, a test sends
 * messages or makes allocations fail, and the recorded messages and counts are then compared.
 * Tests build their own context, so the one state they share is the library's running message
 * number.
 */
#include "enginecontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the text as a std::string because the message's pointer is good for the duration of the
// callback only.
struct Received {
    int32_t kind, level, number, value;
    std::string text;
};

// The callback is static so that it fits the C function pointer; the object comes back through the
// user data pointer.
struct Sink {
    std::vector<Received> messages;
    static int callback(void *user, const EngineMessage *m)
    {
        static_cast<Sink *>(user)->messages.push_back({m->kind, m->level, m->number, m->value, m->text});
        return 0;
    }
};

// The context points at the sink and counters of the same object, so a Fixture must stay where it
// was built: a copy would still report into the first one.
struct Fixture {
    Sink sink;
    EngineCounters counters{};
    EngineContext context{};
    explicit Fixture(int verbosity, bool withCallback = true)
    {
        context.messageCallback = withCallback ? &Sink::callback : nullptr;
        context.messageUserData = &sink;
        context.counters = &counters;
        context.verbosity = verbosity;
    }
};

using Sender = int (*)(EngineContext *, const char *, ...);

// Kind and level are written as plain numbers in the table, which pins the values that callers see
// and not just the enum names.
struct SenderCase {
    const char *name;
    Sender send;
    int32_t kind, level;
    bool countsError, countsWarning;
};

// Debug and Log share level 4 and differ in kind alone, 3 against 4.
const SenderCase kSenders[] = {
    {"Error", EngineContext_Error, 0, 1, true, false},
    {"Warning", EngineContext_Warning, 1, 2, false, true},
    {"Info", EngineContext_Info, 2, 3, false, false},
    {"Debug", EngineContext_Debug, 3, 4, false, false},
    {"Log", EngineContext_Log, 4, 4, false, false},
};

TEST(EngineContextSenders, VerbosityDecidesWhatIsSentAndCounted)
{
    // Starts at 0, where none of the five senders passes, and ends at 4, where all do. At
    // verbosity 2, for example, Error and Warning are sent and Info, Debug and Log return 0.
    for (int verbosity = 0; verbosity <= 4; ++verbosity) {
        for (const SenderCase &c : kSenders) {
            SCOPED_TRACE(std::string(c.name) + " at verbosity " + std::to_string(verbosity));
            Fixture f(verbosity);
            const bool passes = verbosity >= c.level;
            EXPECT_EQ(c.send(&f.context, "%s #%d", "text", 7), passes ? 1 : 0);
            // An ASSERT, since the lines below index the first message.
            ASSERT_EQ(f.sink.messages.size(), passes ? 1u : 0u);
            EXPECT_EQ(f.counters.errorCount, passes && c.countsError ? 1 : 0);
            EXPECT_EQ(f.counters.warningCount, passes && c.countsWarning ? 1 : 0);
            if (passes) {
                const Received &m = f.sink.messages[0];
                EXPECT_EQ(m.kind, c.kind);
                EXPECT_EQ(m.level, c.level);
                EXPECT_EQ(m.number, 0);
                EXPECT_EQ(m.value, 1);
                EXPECT_EQ(m.text, "text #7");
            }
        }
    }
}

TEST(EngineContextSenders, OutOfMemoryIsAlwaysSentAndCounted)
{
    // Begins at -1, below the message's own level 0, to show that no verbosity comparison takes
    // place.
    for (int verbosity = -1; verbosity <= 4; ++verbosity) {
        Fixture f(verbosity);
        EXPECT_EQ(EngineContext_OutOfMemory(&f.context), 1);
        ASSERT_EQ(f.sink.messages.size(), 1u);
        const Received &m = f.sink.messages[0];
        EXPECT_EQ(m.kind, 0);
        EXPECT_EQ(m.level, 0);
        EXPECT_EQ(m.number, 1);
        EXPECT_EQ(m.value, 1);
        EXPECT_EQ(m.text, "Memory allocation error");
        EXPECT_EQ(f.counters.errorCount, 1);
    }
}

TEST(EngineContextSenders, WithoutCallbackMessagesAreDroppedButCounted)
{
    Fixture f(4, false);
    EXPECT_EQ(EngineContext_Error(&f.context, "e"), 1);
    EXPECT_EQ(EngineContext_Warning(&f.context, "w"), 1);
    EXPECT_EQ(f.counters.errorCount, 1);
    EXPECT_EQ(f.counters.warningCount, 1);

    f.context.counters = nullptr; // no counters: still sent, nothing counted, no crash
    EXPECT_EQ(EngineContext_Error(&f.context, "e"), 1);
    EXPECT_EQ(EngineContext_GetErrorCount(&f.context), 0);
}

TEST(EngineContextSenders, LongTextIsCutToTheBuffer)
{
    Fixture f(4);
    // 5000 characters against a 1024-byte buffer leave 1023 and the NUL.
    std::string longText(5000, 'x');
    EXPECT_EQ(EngineContext_Info(&f.context, "%s", longText.c_str()), 1);
    ASSERT_EQ(f.sink.messages.size(), 1u);
    EXPECT_EQ(f.sink.messages[0].text.size(), 1023u);
}

TEST(EngineContextSenders, GeneralSenderCarriesNumberAndValue)
{
    Fixture f(3);
    EXPECT_EQ(EngineContext_Send(&f.context, EngineMessage_Progress, 3, 42, 75, "step %d", 2), 1);
    // Level 4 against verbosity 3 is filtered, so the sink still holds the first message alone.
    EXPECT_EQ(EngineContext_Send(&f.context, EngineMessage_Progress, 4, 43, 80, "hidden"), 0);
    ASSERT_EQ(f.sink.messages.size(), 1u);
    EXPECT_EQ(f.sink.messages[0].number, 42);
    EXPECT_EQ(f.sink.messages[0].value, 75);
    EXPECT_EQ(f.sink.messages[0].text, "step 2");
}

TEST(EngineContextSenders, RunningNumberStartsAtZeroAndRises)
{
    // The counter belongs to the whole process, so no test that runs earlier may draw a number.
    EXPECT_EQ(EngineContext_NextNumber(), 0);
    EXPECT_EQ(EngineContext_NextNumber(), 1);
    EXPECT_EQ(EngineContext_NextNumber(), 2);
}

TEST(EngineContextCounters, StepTallyBySaveResetRestore)
{
    Fixture f(4);
    EngineContext *c = &f.context;
    EngineContext_Error(c, "before");
    EngineContext_Warning(c, "before");
    // The way a caller counts one step: save the totals, set them to zero, run the step, then add
    // the saved values back. Here errors go 1, 0, 2 and end at 1 + 2 = 3; warnings go 1, 0, 0 and
    // end at 1.
    int32_t savedErrors = EngineContext_GetErrorCount(c), savedWarnings = EngineContext_GetWarningCount(c);
    EngineContext_SetErrorCount(c, 0);
    EngineContext_SetWarningCount(c, 0);
    EngineContext_Error(c, "in step");
    EngineContext_Error(c, "in step");
    EXPECT_EQ(EngineContext_GetErrorCount(c), 2);
    EXPECT_EQ(EngineContext_GetWarningCount(c), 0);
    EngineContext_SetErrorCount(c, savedErrors + EngineContext_GetErrorCount(c));
    EngineContext_SetWarningCount(c, savedWarnings + EngineContext_GetWarningCount(c));
    EXPECT_EQ(f.counters.errorCount, 3);
    EXPECT_EQ(f.counters.warningCount, 1);

    EXPECT_EQ(EngineContext_GetErrorCount(nullptr), 0);
    EngineContext_SetErrorCount(nullptr, 5); // ignored
}

TEST(EngineContextMemory, AllocZeroFillsAndReportsFailure)
{
    // Verbosity 0 silences the ordinary senders, so the messages found below show that allocation
    // failures still get through.
    Fixture f(0);
    auto *block = static_cast<unsigned char *>(EngineContext_Alloc(&f.context, 64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(block[i], 0);
    block = static_cast<unsigned char *>(EngineContext_Realloc(&f.context, block, 128));
    ASSERT_NE(block, nullptr);
    // Looks at a byte of the first 64 only, because the part added by the resize has no defined
    // contents.
    EXPECT_EQ(block[63], 0);

    // A negative size is a sure way to make the call fail without using up memory.
    void *failed = EngineContext_Realloc(&f.context, block, -1);
    EXPECT_EQ(failed, nullptr);
    block[0] = 9; // the old block is still valid and ours
    EngineContext_Free(&f.context, block);
    EXPECT_EQ(EngineContext_Alloc(&f.context, -5), nullptr);
    // One message from the failed resize and one from the allocation of -5 bytes.
    ASSERT_EQ(f.sink.messages.size(), 2u);
    EXPECT_EQ(f.sink.messages[1].text, "Memory allocation error");
    EXPECT_EQ(f.counters.errorCount, 2);

    EngineContext_Free(nullptr, nullptr);
    void *fresh = EngineContext_Realloc(&f.context, nullptr, 8);
    EXPECT_NE(fresh, nullptr);
    EngineContext_Free(nullptr, fresh);
}

TEST(EngineContextStrings, DupCompareUpper)
{
    Fixture f(4);
    EXPECT_EQ(EngineContext_StrDup(&f.context, nullptr), nullptr);
    // A null text gives null without counting as a failure, so nothing is reported.
    EXPECT_TRUE(f.sink.messages.empty());
    char *copy = EngineContext_StrDup(&f.context, "abc");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    EXPECT_STREQ(StrToUpper(copy), "ABC");
    EngineContext_Free(&f.context, copy);

    // The last row holds '[' and '{', which lie 32 apart just like a letter's two cases, and so
    // catches a comparison that folds more than letters.
    struct {
        const char *a, *b;
        int equal, equalNoCase;
    } cases[] = {
        {nullptr, nullptr, 1, 1}, {nullptr, "", 0, 0}, {"", nullptr, 0, 0},   {"", "", 1, 1},
        {"word", "WORD", 0, 1},   {"word", "word", 1, 1}, {"word", "words", 0, 0}, {"a[", "A{", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " vs " + (c.b ? c.b : "(null)"));
        EXPECT_EQ(StrEqual(c.a, c.b), c.equal);
        EXPECT_EQ(StrEqualNoCase(c.a, c.b), c.equalNoCase);
    }
    EXPECT_EQ(StrToUpper(nullptr), nullptr);
    // An array, since the text is changed in place; the byte above 127 must come through
    // untouched.
    char mixed[] = "aZ9-\xe4q";
    EXPECT_STREQ(StrToUpper(mixed), "AZ9-\xe4Q");
}

TEST(EngineContextPoll, StopOnlyWhenPollSaysTwo)
{
    EngineContext context{};
    // A context without a poll callback never asks to stop.
    EXPECT_EQ(EngineContext_StopRequested(&context), 0);
    int answer = 1;
    context.pollUserData = &answer;
    context.pollCallback = [](void *user) -> int32_t { return *static_cast<int *>(user); };
    EXPECT_EQ(EngineContext_StopRequested(&context), 0);
    answer = 2;
    EXPECT_EQ(EngineContext_StopRequested(&context), 1);
}

} // namespace
