// The database's message senders over the caller's NldbContext.
#include <string>

#include "nldb_test_support.h"

namespace {

enum Sender { OutOfMemory, Error, Warning, Note, Remark };

// Gives the five senders one signature so that the tests can loop over them. The severity reaches
// only Nldb_Remark, the default branch; the other four ignore it.
int send(Sender s, NldbContext *ctx, int severity = 0)
{
    switch (s) {
    case OutOfMemory:
        return Nldb_OutOfMemory(ctx);
    case Error:
        return Nldb_Error(ctx, "error %d", 1);
    case Warning:
        return Nldb_Warning(ctx, "warning %s", "w");
    case Note:
        return Nldb_Note(ctx, "note");
    default:
        return Nldb_Remark(ctx, severity, "remark %d", severity);
    }
}

} // namespace

TEST(NldbMessages, KindsLevelsAndCountsOverVerbosityAndWarningMode)
{
    // What a sender should do once its message passes the filter: the kind and level recorded, and
    // the amounts added to the context's two counters. When the message is filtered out, the test
    // expects zeros instead.
    struct Expect {
        Sender sender;
        int severity;
        int32_t kind;
        int32_t level;
        bool needsWarningMode;
        int errors;   // counted when sent
        int warnings;
    };
    // Remark severities do not follow the order of the levels: severities 0 to 5 give levels 1, 3,
    // 2, 4, 4 and 2. Remarks are not counted, even at level 1, which Error shares.
    const Expect senders[] = {
        {OutOfMemory, 0, 0, 0, false, 1, 0}, {Error, 0, 0, 1, false, 1, 0}, {Warning, 0, 1, 3, true, 0, 1},
        {Note, 0, 3, 4, false, 0, 0},        {Remark, 0, 5, 1, false, 0, 0}, {Remark, 1, 5, 3, false, 0, 0},
        {Remark, 2, 5, 2, false, 0, 0},      {Remark, 3, 5, 4, false, 0, 0}, {Remark, 4, 5, 4, false, 0, 0},
        {Remark, 5, 5, 2, false, 0, 0},
    };
    for (int verbosity = 0; verbosity <= 4; ++verbosity) {
        for (int mode = 0; mode <= 2; ++mode) {
            for (const Expect &e : senders) {
                TestContext tc(verbosity, mode);
                // A message passes when the verbosity reaches its level; a warning also needs a
                // nonzero mode. At verbosity 3 a Warning (level 3) is sent in modes 1 and 2 but
                // not in mode 0, and a Note (level 4) in none of them.
                const bool passes = verbosity >= e.level && (!e.needsWarningMode || mode != 0);
                const std::string where = "sender " + std::to_string(e.sender) + "/" + std::to_string(e.severity) +
                                          " verbosity " + std::to_string(verbosity) + " mode " + std::to_string(mode);
                EXPECT_EQ(passes ? 1 : 0, send(e.sender, &tc.ctx, e.severity)) << where;
                // Stops the test on a mismatch, because messages[0] is read below.
                ASSERT_EQ(passes ? 1u : 0u, tc.log.messages.size()) << where;
                EXPECT_EQ(passes ? e.errors : 0, tc.ctx.errorCount) << where;
                EXPECT_EQ(passes ? e.warnings : 0, tc.ctx.warningCount) << where;
                if (passes) {
                    const RecordedMessage &m = tc.log.messages[0];
                    EXPECT_EQ(e.kind, m.kind) << where;
                    EXPECT_EQ(e.level, m.level) << where;
                    EXPECT_EQ(0, m.number) << where;
                    EXPECT_EQ(0, m.value) << where;
                }
            }
        }
    }
}

TEST(NldbMessages, TextsAreFormattedAndCut)
{
    TestContext tc;
    Nldb_Error(&tc.ctx, "Part '%s' already has been specified", "U1");
    Nldb_OutOfMemory(&tc.ctx);
    std::string longText(3000, 'x');
    Nldb_Note(&tc.ctx, "%s", longText.c_str());
    Nldb_Warning(&tc.ctx, "%s", "100%s of it"); // a caller's text is an argument, never a format
    ASSERT_EQ(4u, tc.log.messages.size());
    EXPECT_EQ("Part 'U1' already has been specified", tc.log.messages[0].text);
    EXPECT_EQ("Memory allocation error", tc.log.messages[1].text);
    // The note of 3000 characters still arrives, cut to its first 1023.
    EXPECT_EQ(std::string(1023, 'x'), tc.log.messages[2].text);
    EXPECT_EQ("100%s of it", tc.log.messages[3].text);
    // The severities in use run from 0 to 5. On either side of them the remark returns 0, although
    // verbosity 4 lets through the highest level in the table above.
    EXPECT_EQ(0, Nldb_Remark(&tc.ctx, 6, "out of range"));
    EXPECT_EQ(0, Nldb_Remark(&tc.ctx, -1, "out of range"));
}

TEST(NldbMessages, NothingIsSentWithoutContextEngineOrCallback)
{
    for (Sender s : {OutOfMemory, Error, Warning, Note, Remark})
        EXPECT_EQ(0, send(s, nullptr)) << s;

    // No engine: nothing is sent; the verbosity cannot be read, so only the out-of-memory report
    // is counted.
    NldbContext bare{};
    // With a nonzero mode, the mode alone cannot explain a warning count that stays at 0.
    bare.warningMode = 1;
    for (Sender s : {OutOfMemory, Error, Warning, Note, Remark})
        send(s, &bare);
    EXPECT_EQ(1, bare.errorCount);
    EXPECT_EQ(0, bare.warningCount);

    // No callback: nothing is delivered, but what passes the filter is counted.
    TestContext tc(4, 2);
    tc.engine.messageCallback = nullptr;
    for (Sender s : {OutOfMemory, Error, Warning, Note, Remark})
        EXPECT_EQ(1, send(s, &tc.ctx)) << s;
    EXPECT_TRUE(tc.log.messages.empty());
    // OutOfMemory and Error make two and Warning makes one; Note and the remark of severity 0 add
    // nothing.
    EXPECT_EQ(2, tc.ctx.errorCount);
    EXPECT_EQ(1, tc.ctx.warningCount);

    // The engine's own counters are not the database's: they stay untouched.
    EngineCounters counters{};
    TestContext withCounters;
    withCounters.engine.counters = &counters;
    Nldb_Error(&withCounters.ctx, "e");
    EXPECT_EQ(0, counters.errorCount);
    EXPECT_EQ(1, withCounters.ctx.errorCount);
}
