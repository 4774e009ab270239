// Allocation failures injected at every allocation of each create, of a text writer and of a copy:
// "Memory allocation error" is sent and counted, the call fails, the database is as it was and
// nothing leaks.
#include <string>

#include "nldb_index.h"
#include "nldb_test_support.h"

namespace {

using Op = uintptr_t (*)(NldbContext *, NldbDatabase *, NldbDatabase **);

// The test reads the result of run as success when it is nonzero. The prefix of name matters too,
// because names that begin with "Set" are exempt from that check.
struct Operation {
    const char *name;
    Op run;
};

// The lambda captures nothing, so it converts to the plain function pointer Op, and expr must use
// the parameter names c and d. An expression with a comma needs its own parentheses, or the
// preprocessor would take it as two macro arguments.
#define OP(expr) [](NldbContext *c, NldbDatabase *d, NldbDatabase **made) -> uintptr_t { (void)made; (void)d; return (uintptr_t)(expr); }

const Operation kOperations[] = {
    {"InitDatabase", [](NldbContext *c, NldbDatabase *, NldbDatabase **made) -> uintptr_t {
         *made = NLDB_InitDatabase(c);
         return reinterpret_cast<uintptr_t>(*made);
     }},
    {"CopyDatabase", [](NldbContext *c, NldbDatabase *d, NldbDatabase **made) -> uintptr_t {
         *made = NLDB_CopyDatabase(c, d);
         return reinterpret_cast<uintptr_t>(*made);
     }},
    {"CreateBoard", OP(NLDB_CreateBoard(c, d, "NB", "nb.kxl", 0x21))},
    {"CreateComponent", OP(NLDB_CreateComponent(c, d, "NC"))},
    {"CreatePart", OP(NLDB_CreatePart(c, d, "NP"))},
    {"CreatePartAndAddToBottom", OP(NLDB_CreatePartAndAddToBottom(c, d, "NP"))},
    {"CreatePartPTR", OP(NLDB_CreatePartPTR(c, d, "NP"))},
    {"CreatePartPTRAndAddToBottom", OP(NLDB_CreatePartPTRAndAddToBottom(c, d, "NP"))},
    {"CreateNet", OP(NLDB_CreateNet(c, d, "NN"))},
    {"CreatePPort", OP(NLDB_CreatePPort(c, d, "P", "9"))},
    {"CreateBPort", OP(NLDB_CreateBPort(c, d, "K"))},
    {"CreateCPort", OP(NLDB_CreateCPort(c, d, "P", "9"))},
    {"CreateTerminal", OP(NLDB_CreateTerminal(c, d))},
    {"CreateFullCPort", OP(NLDB_CreateFullCPort(c, d, "P", "9", 1))},
    {"CreateFullPPort", OP(NLDB_CreateFullPPort(c, d, "P", "9", 1))},
    {"CreateFullPPort on a port without component port", OP(NLDB_CreateFullPPort(c, d, "C", "3", 2))},
    {"CreateFullBPort", OP(NLDB_CreateFullBPort(c, d, "K", 1))},
    {"CreateFullBTerminal", OP(NLDB_CreateFullBTerminal(c, d, "K", 1))},
    {"CreateFullPTerminal", OP(NLDB_CreateFullPTerminal(c, d, "P", "9", 1))},
    {"SetCurrentPartID", OP((NLDB_SetCurrentPartID(c, d, "renamed"), 0))},
    {"SetCurrentNetID", OP((NLDB_SetCurrentNetID(c, d, "renamed"), 0))},
    {"SetCurrentBoardDesignRevision", OP((NLDB_SetCurrentBoardDesignRevision(c, d, "rev"), 0))},
};

#undef OP

// Prints the addresses of the current records, so two results can be compared only for the same
// live database. With 64-bit pointers printed as 0x and 16 digits, nine of them and eight spaces
// take 170 characters, which fits the buffer.
std::string cursorsOf(const NldbDatabase *db)
{
    char text[200];
    std::snprintf(text, sizeof text, "%p %p %p %p %p %p %p %p %p", (void *)db->curBoard, (void *)db->curComponent,
                  (void *)db->curPart, (void *)db->curNet, (void *)db->curAlias, (void *)db->curCPort,
                  (void *)db->curPPort, (void *)db->curBPort, (void *)db->curTerminal);
    return text;
}

// Must run before a failure is armed, since its own allocations would use up the countdown. The
// records it makes and selects are what the table's operations work on; "C", "3" is the port that
// the second CreateFullPPort entry names.
NldbDatabase *prepared(NldbContext *ctx)
{
    NldbDatabase *db = NLDB_InitDatabase(ctx);
    buildSmallBoard(ctx, db);
    NLDB_SelectPartByID(db, "U1");
    NLDB_CreatePPort(ctx, db, "C", "3"); // a part port whose component has no port for it
    NLDB_SelectComponentByID(db, "IC");
    NLDB_SelectNetByID(db, "N3");
    NLDB_SelectFirstBPort(db);
    return db;
}

} // namespace

TEST(NldbAllocationFailure, EveryAllocationOfEveryCreateAndCopy)
{
    for (const Operation &op : kOperations) {
        int injected = 0;
        // Each pass fails one allocation further on, with a new context and database. An operation
        // that makes three allocations fails at k = 1, 2 and 3, then completes at k = 4 and leaves
        // the loop with injected at 3.
        for (long k = 1; k < 1000; ++k) {
            TestContext tc;
            NldbDatabase *db = prepared(&tc.ctx);
            // Messages from the setup are dropped so that the count of one below covers the
            // operation alone.
            tc.log.messages.clear();
            const std::string before = describe(db);
            const std::string cursors = cursorsOf(db);
            const long liveBefore = NldbTest_LiveBlocks();
            const long countBefore = NldbTest_AllocationCount();
            NldbDatabase *made = nullptr;
            NldbTest_FailAllocation(k);
            uintptr_t result = op.run(&tc.ctx, db, &made);
            // Disarmed at once, so that a countdown the operation did not use up cannot hit the
            // checks or the frees that follow.
            NldbTest_FailAllocation(0);
            // A request that is made to fail is counted as well, so a difference of k means that
            // the k-th allocation was asked for and refused.
            const bool reached = NldbTest_AllocationCount() - countBefore >= k;
            if (!reached) {
                // The setter entries yield 0 through their comma expression even on success, so 1
                // is added for names that start with "Set"; the other operations must return
                // nonzero themselves.
                EXPECT_NE(0u, result + (std::string(op.name).rfind("Set", 0) == 0)) << op.name << " succeeds";
                // Only InitDatabase and CopyDatabase fill made; for the other operations it is
                // still null here.
                NLDB_FreeDatabase(&tc.ctx, &made);
                NLDB_FreeDatabase(&tc.ctx, &db);
                break;
            }
            ++injected;
            const std::string where = std::string(op.name) + ", allocation " + std::to_string(k);
            // For the setters this holds by construction, so their failure shows only in the
            // message, the error count and the unchanged database.
            EXPECT_EQ(0u, result) << where;
            EXPECT_EQ(nullptr, made) << where;
            ASSERT_EQ(1u, tc.log.messages.size()) << where;
            EXPECT_EQ("Memory allocation error", tc.log.messages[0].text) << where;
            EXPECT_EQ(0, tc.log.messages[0].kind) << where;
            EXPECT_EQ(0, tc.log.messages[0].level) << where;
            EXPECT_EQ(1, tc.ctx.errorCount) << where;
            EXPECT_EQ(before, describe(db)) << where;
            EXPECT_EQ(cursors, cursorsOf(db)) << where;
            EXPECT_EQ(liveBefore, NldbTest_LiveBlocks()) << where << ": blocks left behind";
            EXPECT_TRUE(invariantsHold(db)) << where;
            NLDB_FreeDatabase(&tc.ctx, &db);
        }
        // Without this, an operation that never allocates would pass with none of the failure
        // checks run.
        EXPECT_GT(injected, 0) << op.name;
    }
    EXPECT_EQ(0, NldbTest_LiveBlocks());
}

TEST(NldbAllocationFailure, MergeLeavesBothNetsAsTheyWere)
{
    // Both rounds expect a failure, so the merge has to ask for at least two allocations.
    for (long k = 1; k <= 2; ++k) {
        TestContext tc;
        NldbDatabase *db = prepared(&tc.ctx);
        NldbNet *n1 = reinterpret_cast<NldbNet *>(NLDB_SelectNetByID(db, "N1"));
        NldbNet *n2 = reinterpret_cast<NldbNet *>(NLDB_SelectNetByID(db, "N2"));
        NLDB_SetCurrentNetType(db, 0x4);
        const std::string before = describe(db);
        const long live = NldbTest_LiveBlocks();
        NldbNet *out = nullptr;
        NldbTest_FailAllocation(k);
        EXPECT_EQ(0, NLDB_MergeNetsByPTR(db, n1, n2, &out)) << k;
        NldbTest_FailAllocation(0);
        EXPECT_EQ(before, describe(db)) << k;
        EXPECT_EQ(live, NldbTest_LiveBlocks()) << k;
        // The merge is given no context, unlike the creates.
        EXPECT_TRUE(tc.log.messages.empty()) << "merging reports nothing";
        EXPECT_EQ(0, tc.ctx.errorCount);
        EXPECT_TRUE(invariantsHold(db));
        // The same n1 and n2 are used again, so the failed attempt must have left both records in
        // place.
        EXPECT_EQ(1, NLDB_MergeNetsByPTR(db, n1, n2, &out)) << "and works once memory is there";
        NLDB_FreeDatabase(&tc.ctx, &db);
    }
}

// A key table of 2 MiB and more (a board of a few hundred thousand parts) is a block of its own:
// counted, failed and reported like any other, searched like any other, and given back.
TEST(NldbAllocationFailure, ALargeKeyTableIsCountedReportedAndGivenBack)
{
    const long liveAtStart = NldbTest_LiveBlocks();
    TestContext tc;
    NldbDatabase *db = NLDB_InitDatabase(&tc.ctx);
    ASSERT_EQ(1, NLDB_CreateBoard(&tc.ctx, db, "B", "b.kxl", 0x21));
    ASSERT_EQ(1, NLDB_CreatePart(&tc.ctx, db, "U0"));
    const long live = NldbTest_LiveBlocks(), count = NldbTest_AllocationCount();
    // 2 MiB is 2097152 bytes, so 300000 slots exceed it once a slot takes 7 bytes or more.
    const uint32_t parts = 300000; // more than 2 MiB of slots
    NldbTest_FailAllocation(1);
    EXPECT_FALSE(nldb::indexReserve(&tc.ctx, NldbKindPart, db->curBoard, parts));
    NldbTest_FailAllocation(0);
    // The refused request raises the allocation count by one but leaves no live block.
    EXPECT_EQ(count + 1, NldbTest_AllocationCount());
    EXPECT_EQ(live, NldbTest_LiveBlocks());
    ASSERT_EQ(1u, tc.log.messages.size());
    EXPECT_EQ("Memory allocation error", tc.log.messages[0].text);

    ASSERT_TRUE(nldb::indexReserve(&tc.ctx, NldbKindPart, db->curBoard, parts));
    EXPECT_EQ(live, NldbTest_LiveBlocks()) << "the new table for the old one";
    const auto name = [](int i) { return std::string("U").append(std::to_string(i)); };
    // With U0 from above this makes 3000 parts, U0 to U2999, which is why U3000 must not be found
    // below.
    for (int i = 1; i < 3000; ++i)
        ASSERT_EQ(1, NLDB_CreatePart(&tc.ctx, db, name(i).c_str()));
    for (int i = 0; i < 3000; i += 7)
        EXPECT_NE(nullptr, NLDB_GetPartPTRByID(db, name(i).c_str())) << i;
    EXPECT_EQ(nullptr, NLDB_GetPartPTRByID(db, "U3000"));
    EXPECT_TRUE(invariantsHold(db));
    NLDB_FreeDatabase(&tc.ctx, &db);
    EXPECT_EQ(liveAtStart, NldbTest_LiveBlocks());
}

// Records that share a key are kept in a block of the key index; when that block cannot be made or
// grown, the record cannot be found by its key any more: the process stops with a message rather
// than go on with searches that miss it.
TEST(NldbAllocationFailureDeathTest, AKeyGroupThatCannotBeMadeOrGrownStopsTheProcess)
{
    struct Case {
        const char *what;
        // With 1, the second "U" needs a group for the first time; with 5, the sixth "U" finds the
        // group full and has to grow it.
        int sharing; // parts named "U" before the one whose group block fails
    };
    const Case cases[] = {{"the group of a second record", 1}, {"a group full at its end", 5}};
    for (const Case &c : cases) {
        // The statement runs in a child process, so the database it leaves unfreed does not touch
        // this process's block counts. The check fails if the child survives or its error output
        // lacks the message.
        EXPECT_DEATH(
            {
                TestContext tc;
                NldbDatabase *db = NLDB_InitDatabase(&tc.ctx);
                NLDB_CreateBoard(&tc.ctx, db, "B", "b.kxl", 0x21);
                for (int i = 0; i < c.sharing; ++i)
                    NLDB_CreatePart(&tc.ctx, db, "U");
                NldbTest_FailKeyGroupAllocation(1);
                NLDB_CreatePart(&tc.ctx, db, "U");
            },
            "Memory allocation error: the netlist key index cannot grow")
            << c.what;
    }
}
