// Merging nets, the walks over a merge group and the group-wide type functions.
#include <string>
#include <vector>

#include "nldb_test_support.h"

namespace {

// The four nets have one type bit each, 0x1 to 0x8, so the type of a net after a merge shows which
// nets went into it. TearDown checks the structure of the database after every test and that
// nothing was reported.
class NldbMerge : public ::testing::Test {
protected:
    TestContext tc;
    NldbContext *ctx = &tc.ctx;
    NldbDatabase *db = nullptr;
    // Also makes the net current, which the calls that work on the current net then use.
    NldbNet *net(const char *id) { return NLDB_SelectNetByID(db, id) ? db->curNet : nullptr; }
    void SetUp() override
    {
        db = NLDB_InitDatabase(ctx);
        ASSERT_EQ(1, NLDB_CreateBoard(ctx, db, "B", nullptr, 0x21));
        NLDB_SetCurrentBoardNetlistType(db, 0x21);
        const std::pair<const char *, uint32_t> nets[] = {{"A", 0x1}, {"B", 0x2}, {"C", 0x4}, {"D", 0x8}};
        for (auto [id, type] : nets) {
            ASSERT_EQ(1, NLDB_CreateNet(ctx, db, id));
            NLDB_SetCurrentNetType(db, type);
        }
    }
    void TearDown() override
    {
        EXPECT_TRUE(invariantsHold(db));
        EXPECT_TRUE(tc.log.messages.empty());
        NLDB_FreeDatabase(ctx, &db);
    }
    // Adds board-port terminals named by `names` to a net; a name starting with '.' is hidden.
    void terminals(const char *netId, std::vector<std::string> names)
    {
        // New terminals are added to the current net, so the net has to be selected first.
        ASSERT_NE(nullptr, net(netId));
        for (const std::string &n : names) {
            ASSERT_EQ(1, NLDB_CreateFullBTerminal(ctx, db, n.c_str(), 0));
            if (n[0] == '.')
                NLDB_SetCurrentTerminalType(db, NLDB_TERMINAL_HIDDEN);
        }
    }
    std::vector<std::string> walk(NldbNet *start, bool forward)
    {
        NLDB_SelectNetByPTR(db, start);
        std::vector<std::string> seen;
        int more = forward ? NLDB_SelectFirstTerminalUseMerging(db) : NLDB_SelectLastTerminalUseMerging(db);
        // The guard ends a walk that would run in circles after 100 steps, so the test fails on
        // the comparison instead of hanging.
        for (int guard = 0; more && guard < 100; ++guard) {
            seen.push_back(NLDB_GetCurrentTerminalPortID(db));
            more = forward ? NLDB_SelectNextTerminalUseMerging(db) : NLDB_SelectPrevTerminalUseMerging(db);
        }
        return seen;
    }
};

} // namespace

TEST_F(NldbMerge, ChainOfMergesKeepsTheFirstSurvivor)
{
    NldbNet *a = net("A"), *b = net("B"), *c = net("C");
    NldbNet *out = nullptr;
    ASSERT_EQ(1, NLDB_MergeNetsByPTR(db, a, b, &out));
    EXPECT_EQ(a, out);
    // B is already a member of A's group, so C is merged into A and not into B.
    ASSERT_EQ(1, NLDB_MergeNetsByPTR(db, b, c, &out));
    EXPECT_EQ(a, out) << "B's survivor survives";
    EXPECT_EQ(0u, a->merged);
    EXPECT_EQ(1u, b->merged);
    EXPECT_EQ(1u, c->merged);
    NLDB_SelectNetByPTR(db, a);
    // The aliases are the members without the survivor, in the order in which they were merged.
    EXPECT_EQ(2u, NLDB_GetCurrentNetNumberOfAliasNets(db));
    NLDB_SelectFirstNetAlias(db);
    EXPECT_STREQ("B", NLDB_GetCurrentNetAliasNetID(db));
    NLDB_SelectNextNetAlias(db);
    EXPECT_STREQ("C", NLDB_GetCurrentNetAliasNetID(db));
    // Every net of the group carries the combined type, 0x1 | 0x2 | 0x4 = 0x7, and not just the
    // survivor.
    for (NldbNet *n : {a, b, c})
        EXPECT_EQ(0x7u, n->type);
    EXPECT_EQ(0x8u, net("D")->type);

    // Merging a group into another: the second group's members move along.
    NldbNet *d = net("D");
    ASSERT_EQ(1, NLDB_CreateNet(ctx, db, "E"));
    NldbNet *e = db->curNet;
    ASSERT_EQ(1, NLDB_MergeNetsByPTR(db, d, e, &out));
    // Both arguments are members, not survivors: C stands for A's group and E for D's.
    ASSERT_EQ(1, NLDB_MergeNetsByPTR(db, c, e, &out));
    EXPECT_EQ(a, out);
    NLDB_SelectNetByPTR(db, a);
    std::vector<std::string> aliases;
    for (NldbNetAlias *x = NLDB_SelectFirstNetAlias(db); x; x = NLDB_SelectNextNetAlias(db))
        aliases.push_back(NLDB_GetCurrentNetAliasNetID(db));
    // D, until now a survivor, becomes an alias itself and comes before its own former member E.
    EXPECT_EQ((std::vector<std::string>{"B", "C", "D", "E"}), aliases);
    // 0x7 of the first group and 0x8 of D give 0xF, which must reach E as well.
    EXPECT_EQ(0xFu, e->type);
}

TEST_F(NldbMerge, NoOpMergesReturnOneAndChangeNothing)
{
    NldbNet *a = net("A"), *b = net("B");
    NldbNet *out = nullptr;
    ASSERT_EQ(1, NLDB_MergeNetsByPTR(db, a, b, &out));
    // The nets are merged before the snapshot, so that the "same group" cases below really have a
    // group to meet.
    const std::string before = describe(db);
    struct Case {
        const char *what;
        NldbNet *x, *y;
    };
    const Case cases[] = {{"itself", a, a}, {"null first", nullptr, a}, {"null second", a, nullptr},
                          {"same group", b, a}, {"same group, member first", a, b}};
    for (const Case &c : cases) {
        // A value that is never dereferenced and that no case expects, so an output left unwritten
        // would be noticed.
        out = reinterpret_cast<NldbNet *>(0x1);
        EXPECT_EQ(1, NLDB_MergeNetsByPTR(db, c.x, c.y, &out)) << c.what;
        // With nothing to merge the output is the first argument as passed, even when it is null
        // or a member: for b and a it is b, not the survivor a.
        EXPECT_EQ(c.x, out) << c.what;
        EXPECT_EQ(before, describe(db)) << c.what;
    }
    // Without a current board nothing is merged.
    NldbNet *cc = net("C");
    db->curBoard = nullptr;
    EXPECT_EQ(0, NLDB_MergeNetsByPTR(db, a, cc, &out));
    // On this failure, too, the output is the first argument, and C stays unmerged.
    EXPECT_EQ(a, out);
    EXPECT_EQ(0u, cc->merged);
    // Puts a current board back before TearDown checks and frees the database.
    NLDB_SelectFirstBoard(db);
}

TEST_F(NldbMerge, WalksVisitTheGroupInOrder)
{
    terminals("A", {"a1", ".a2", "a3"});
    terminals("B", {"b1"});
    terminals("D", {"d1", "d2"});
    NldbNet *a = net("A"), *b = net("B"), *c = net("C"), *d = net("D");
    NldbNet *out;
    NLDB_MergeNetsByPTR(db, a, b, &out);
    // A net without terminals in the middle of the group must be passed over and must not end the
    // walk.
    NLDB_MergeNetsByPTR(db, a, c, &out); // C has no terminals
    NLDB_MergeNetsByPTR(db, a, d, &out);

    // The survivor's terminals come first, then those of the aliases in merge order; the hidden
    // .a2 is left out.
    EXPECT_EQ((std::vector<std::string>{"a1", "a3", "b1", "d1", "d2"}), walk(a, true));
    EXPECT_EQ(a, db->curNet) << "the walk ends on the survivor";
    EXPECT_EQ(nullptr, db->curAlias);
    // Not the mirror image of the forward walk: the survivor still comes first, with its terminals
    // reversed, and then the aliases from last to first.
    EXPECT_EQ((std::vector<std::string>{"a3", "a1", "d2", "d1", "b1"}), walk(a, false));
    EXPECT_EQ(a, db->curNet);
    // Started on a member, the walk goes to the survivor and through the whole group.
    EXPECT_EQ((std::vector<std::string>{"b1", "a1", "a3", "b1", "d1", "d2"}), walk(b, true));
    // b1 was seen twice, once as the start and once when the group was walked from the survivor.
    // To see each terminal once, start on the survivor.
    EXPECT_EQ(a, db->curNet);
    // A net that is in no group: its own terminals only.
    terminals("C", {});
    NLDB_CreateNet(ctx, db, "F");
    NLDB_CreateFullBTerminal(ctx, db, "f1", 0);
    EXPECT_EQ((std::vector<std::string>{"f1"}), walk(db->curNet, true));
    // Next without a current terminal reports nothing.
    NLDB_SelectNetByPTR(db, a);
    // The net stays selected, but without a current terminal there is no position to go on from.
    NLDB_SelectTerminalByPTR(db, nullptr);
    EXPECT_EQ(0, NLDB_SelectNextTerminalUseMerging(db));
}

TEST_F(NldbMerge, GroupWideSelectionAndTypes)
{
    NldbNet *a = net("A"), *b = net("B"), *c = net("C"), *d = net("D");
    NldbNet *out;
    NLDB_MergeNetsByPTR(db, a, c, &out);
    // Net walks with merging skip merged nets.
    std::vector<std::string> seen;
    for (int more = NLDB_SelectFirstNetUseMerging(db); more; more = NLDB_SelectNextNetUseMerging(db))
        seen.push_back(NLDB_GetCurrentNetID(db));
    EXPECT_EQ((std::vector<std::string>{"A", "B", "D"}), seen);
    seen.clear();
    for (int more = NLDB_SelectLastNetUseMerging(db); more; more = NLDB_SelectPrevNetUseMerging(db))
        seen.push_back(NLDB_GetCurrentNetID(db));
    EXPECT_EQ((std::vector<std::string>{"D", "B", "A"}), seen);

    EXPECT_EQ(1, NLDB_SelectNetByIDUseMerging(db, "C"));
    // Asking for the member C by name selects the survivor A.
    EXPECT_EQ(a, db->curNet);
    EXPECT_EQ(0, NLDB_SelectNetByIDUseMerging(db, "Z"));

    // The type functions move to the survivor first and act on the whole group.
    c->type = 0x100; // as another writer could leave it
    NLDB_SelectNetByPTR(db, c);
    // The types are combined over the group: 0x5 of A with 0x100 of C gives 0x105.
    EXPECT_EQ(0x105u, NLDB_GetCurrentNetTypeUseMerging(db));
    EXPECT_EQ(a, db->curNet);
    NLDB_SelectNetByPTR(db, c);
    EXPECT_EQ(1, NLDB_CheckCurrentNetTypeUseMerging(db, 0x100));
    // Bit 0x1 is set only in A and 0x100 only in C. The combined type has both, but the check
    // wants one net that has them all.
    EXPECT_EQ(0, NLDB_CheckCurrentNetTypeUseMerging(db, 0x101)) << "all bits in one net";
    NLDB_SelectNetByPTR(db, c);
    NLDB_ModifyCurrentNetTypeUseMerging(db, NLDB_NET_GROUND, 1);
    EXPECT_EQ(NLDB_NET_GROUND, a->type & NLDB_NET_GROUND);
    EXPECT_EQ(NLDB_NET_GROUND, c->type & NLDB_NET_GROUND);
    // B is in no group with C and must not be touched.
    EXPECT_EQ(0u, b->type & NLDB_NET_GROUND);
    EXPECT_EQ(1, NLDB_CheckCurrentNetAnyPowerGroundUseMerging(db));
    NLDB_SelectNetByPTR(db, c);
    // Setting replaces the type in every member, so the ground bit set above is gone as well.
    NLDB_SetCurrentNetTypeUseMerging(db, 0x40);
    EXPECT_EQ(0x40u, a->type);
    EXPECT_EQ(0x40u, c->type);
    EXPECT_EQ(0, NLDB_CheckCurrentNetAnyPowerGroundUseMerging(db));
    EXPECT_EQ(0x8u, d->type);

    // From a terminal of a member, the survivor is selected.
    NLDB_SelectNetByPTR(db, c);
    NLDB_CreateFullBTerminal(ctx, db, "c1", 0);
    // c1 hangs on C itself, so the same terminal leads to A with merging and to C without. The net
    // selection changes in between while the terminal stays current.
    EXPECT_EQ(1, NLDB_SelectNetFromCurrentTerminalUseMerging(db));
    EXPECT_EQ(a, db->curNet);
    EXPECT_EQ(1, NLDB_SelectNetFromCurrentTerminal(db));
    EXPECT_EQ(c, db->curNet);

    // Handled flags through the alias cursor.
    NLDB_SelectNetByPTR(db, a);
    NLDB_SelectFirstNetAlias(db);
    // The alias cursor stands on C, so the flag is written on the member net and not on the
    // survivor.
    NLDB_SetCurrentNetAliasAlreadyHandled(db, 1);
    EXPECT_EQ(1u, c->handled);
    EXPECT_EQ(1u, NLDB_IsCurrentNetAliasAlreadyHandled(db));
    EXPECT_EQ(c->firstTerminal, NLDB_SelectFirstTerminalFromCurrentNetAlias(db));
    // The reset must reach merged nets too, not only the survivors.
    NLDB_ResetAllNetsTempFlag(db);
    EXPECT_EQ(0u, c->handled);
}
