// Copying a database, and the duplicate checks.
#include <string>

#include "nldb_test_support.h"

namespace {

class NldbCopy : public ::testing::Test {
protected:
    TestContext tc;
    NldbContext *ctx = &tc.ctx;
    NldbDatabase *db = nullptr;
    NldbDatabase *copy = nullptr;
    void SetUp() override { db = NLDB_InitDatabase(ctx); }
    void TearDown() override
    {
        EXPECT_TRUE(invariantsHold(db));
        if (copy) {
            EXPECT_TRUE(invariantsHold(copy));
        }
        NLDB_FreeDatabase(ctx, &db);
        NLDB_FreeDatabase(ctx, &copy);
    }
};

} // namespace

TEST_F(NldbCopy, CopiesBoardsWithNewCaseRuleAndNoSecondaryState)
{
    buildSmallBoard(ctx, db);
    NLDB_SetCurrentBoardDesignRevision(ctx, db, "rev B");
    NLDB_SelectPartByID(db, "U1");
    NLDB_SetCurrentPartID2(ctx, db, "alias-U1");
    NLDB_SetCurrentPartType(db, 0x1);
    NLDB_SelectFirstPPort(db);
    NLDB_SetCurrentPPortSelfSensing(db, 1);
    NLDB_SetCurrentPPortType(db, 7);
    NLDB_SelectComponentByID(db, "IC");
    NLDB_SetCurrentComponentLibInfoType(db, 42);
    NLDB_SetCurrentComponentID2(ctx, db, "lib-IC");
    NLDB_SelectNetByID(db, "N1");
    NLDB_SetCurrentNetID2(ctx, db, "net-alias");
    NLDB_SetCurrentNetAlreadyHandled(db, 1);
    NldbNet *n1 = db->curNet;
    NldbNet *out;
    NLDB_MergeNetsByPTR(db, n1, n1->next, &out);
    NLDB_SelectFirstBPort(db);
    NLDB_SetCurrentBPortType(db, 5);
    NLDB_CreateBoard(ctx, db, "SECOND", "second.kxl", 0x40);
    NLDB_SetCurrentBoardNetlistType(db, 0x40); // exactly EDIF: its copy inserts at the front
    NLDB_CreateNet(ctx, db, "S1");
    NLDB_CreateNet(ctx, db, "S2");

    copy = NLDB_CopyDatabase(ctx, db);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(nullptr, copy->curBoard) << "the copy has no current board";
    EXPECT_EQ(2u, copy->boardCount);
    EXPECT_NE(0u, NLDB_SelectBoardByID(copy, "BRD"));
    EXPECT_STREQ("rev B", NLDB_GetCurrentBoardDesignRevision(copy));
    EXPECT_STREQ("brd.kxl", copy->curBoard->sourceFile);
    EXPECT_EQ(0x1021u, NLDB_GetCurrentBoardNetlistType(copy)) << "re-derived: the copy ignores case";
    EXPECT_NE(0u, NLDB_SelectPartByID(copy, "u1"));
    EXPECT_EQ(nullptr, NLDB_GetCurrentPartID2(copy));
    EXPECT_EQ(0x1u, NLDB_GetCurrentPartType(copy));
    NLDB_SelectFirstPPort(copy);
    EXPECT_EQ(1u, copy->curPPort->selfSensing);
    EXPECT_EQ(7u, NLDB_GetCurrentPPortType(copy));
    EXPECT_EQ(NLDB_DIR_INPUT, NLDB_GetCurrentPPortDirection(copy));
    EXPECT_STREQ("A", NLDB_GetCurrentPPortCPortID(copy));
    EXPECT_EQ(copy->curPart, NLDB_GetCurrentPPortPartPTR(copy));
    EXPECT_STREQ("N1", NLDB_GetCurrentPPortNetID(copy));
    NLDB_SelectComponentFromCurrentPart(copy);
    EXPECT_STREQ("IC", NLDB_GetCurrentComponentID(copy));
    EXPECT_EQ(nullptr, NLDB_GetCurrentComponentID2(copy));
    EXPECT_EQ(42u, NLDB_GetCurrentComponentLibInfoType(copy));
    NLDB_SelectNetByID(copy, "N1");
    EXPECT_EQ(nullptr, NLDB_GetCurrentNetID2(copy));
    EXPECT_EQ(0u, NLDB_IsCurrentNetAlreadyHandled(copy));
    EXPECT_EQ(0u, NLDB_GetCurrentNetNumberOfAliasNets(copy)) << "no merge state";
    EXPECT_EQ(0u, copy->curNet->next->merged);
    NLDB_SelectFirstBPort(copy);
    EXPECT_STREQ("J", NLDB_GetCurrentBPortID(copy));
    EXPECT_EQ(NLDB_DIR_INOUT, NLDB_GetCurrentBPortDirection(copy));
    EXPECT_EQ(5u, NLDB_GetCurrentBPortType(copy));
    EXPECT_STREQ("N2", NLDB_GetCurrentBPortNetID(copy));
    // The second board: exactly EDIF re-derives to a front-inserting board, so it comes first in
    // the copy, with its lists in reverse order.
    NLDB_SelectLastBoard(copy);
    EXPECT_STREQ("BRD", NLDB_GetCurrentBoardID(copy));
    EXPECT_STREQ("SECOND", copy->firstBoard->ID);
    EXPECT_EQ(0x2040u, copy->firstBoard->netlistType);
    EXPECT_STREQ("S2", copy->firstBoard->firstNet->ID);
}

TEST_F(NldbCopy, BoardPortKeepsIDAndNR)
{
    NLDB_CreateBoard(ctx, db, "B", nullptr, 0x21);
    NLDB_CreateNet(ctx, db, "N");
    NLDB_CreateFullBTerminal(ctx, db, "J", 0);
    NLDB_SetCurrentBoardNetlistType(db, 0x21);
    NLDB_SelectPPortByPTR(db, db->curBPort); // the part-port writer reaches the board port's NR
    NLDB_SetCurrentPPortNR(ctx, db, "7");
    copy = NLDB_CopyDatabase(ctx, db);
    ASSERT_NE(nullptr, copy);
    NLDB_SelectFirstBoard(copy);
    NLDB_SelectFirstBPort(copy);
    EXPECT_STREQ("J", copy->curBPort->ID);
    EXPECT_STREQ("7", copy->curBPort->NR);
    EXPECT_NE(nullptr, copy->curBPort->terminal);
    EXPECT_EQ(nullptr, copy->curBPort->part);
}

TEST_F(NldbCopy, EmptyAndNullCopies)
{
    copy = NLDB_CopyDatabase(ctx, db);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0u, copy->boardCount);
    EXPECT_EQ(nullptr, NLDB_CopyDatabase(nullptr, db));
    EXPECT_EQ(nullptr, NLDB_CopyDatabase(ctx, nullptr));
}

TEST_F(NldbCopy, DuplicateChecksOfKeyedLists)
{
    NLDB_CreateBoard(ctx, db, "B", nullptr, 0x21);
    NLDB_SetCurrentBoardNetlistType(db, 0x21);
    EXPECT_EQ(0u, NLDB_CheckForNetDuplicity(db, 1)) << "a board without nets";
    for (const char *id : {"X", "Y", "X", "x"})
        NLDB_CreateNet(ctx, db, id);
    NldbNet *x1 = db->curBoard->firstNet, *y = x1->next, *x2 = y->next, *lx = x2->next;
    struct Case {
        NldbNet *current;
        bool checkBefore;
        uint32_t netlistType;
        uintptr_t expected;
    };
    const Case cases[] = {
        {x1, false, 0x21, reinterpret_cast<uintptr_t>(x2)}, // the later duplicate's handle
        {x1, true, 0x21, reinterpret_cast<uintptr_t>(x2)},  // the first of its name: no earlier one
        {x2, false, 0x21, 0},
        {x2, true, 0x21, 1},                                 // an earlier one exists
        {y, true, 0x21, 0},
        {lx, true, 0x21, 0},
        {lx, true, 0x1021, 1},                               // ignoring case X comes first
        {x2, false, 0x1021, reinterpret_cast<uintptr_t>(lx)},
        {nullptr, false, 0x21, reinterpret_cast<uintptr_t>(x2)}, // no current net: the first becomes current
    };
    for (const Case &c : cases) {
        NLDB_SetCurrentBoardNetlistType(db, c.netlistType);
        NLDB_SelectNetByPTR(db, c.current);
        EXPECT_EQ(c.expected, NLDB_CheckForNetDuplicity(db, c.checkBefore))
            << (c.current ? c.current->ID : "none") << " " << c.checkBefore << " " << c.netlistType;
    }
    EXPECT_EQ(x1, db->curNet);

    // Ports by ID and by NR, within the current part only.
    NLDB_SetCurrentBoardNetlistType(db, 0x21);
    NLDB_CreatePart(ctx, db, "U1");
    NLDB_CreatePPort(ctx, db, "A", "1");
    NLDB_CreatePPort(ctx, db, "B", "1");
    NLDB_CreatePPort(ctx, db, "A", "2");
    NldbPart *u1 = db->curPart;
    NLDB_CreatePart(ctx, db, "U2");
    NLDB_CreatePPort(ctx, db, "A", "3");
    NLDB_SelectPartByPTR(db, u1);
    NLDB_SelectPPortByPTR(db, u1->firstPPort);
    EXPECT_EQ(1, NLDB_CheckForPPortDuplicity(db, 1, 0));   // A again later
    EXPECT_EQ(1, NLDB_CheckForPPortDuplicity(db, 0, 0));   // NR 1 again later
    NLDB_SelectNextPPort(db);
    EXPECT_EQ(0, NLDB_CheckForPPortDuplicity(db, 1, 1));   // B: alone
    EXPECT_EQ(1, NLDB_CheckForPPortDuplicity(db, 0, 1));   // NR 1 before it
    EXPECT_EQ(0, NLDB_CheckForPPortDuplicity(db, 0, 0));   // none after it
    NLDB_SelectPPortByPTR(db, db->curBoard->lastPart->firstPPort);
    EXPECT_EQ(0, NLDB_CheckForPPortDuplicity(db, 1, 1)) << "a current port of another part";
}

TEST_F(NldbCopy, DuplicateChecksOfTerminals)
{
    buildSmallBoard(ctx, db);
    // N3 gets U1.A again (a second terminal of the same port) and a board port J again.
    NLDB_SelectNetByID(db, "N3");
    NLDB_SelectPartByID(db, "U1");
    NLDB_CreateTerminal(ctx, db);
    NldbPPort *u1a = NLDB_GetPPortPTRFromPartPTRByID(db, db->curPart, "A");
    NLDB_SelectPPortByPTR(db, u1a);
    NLDB_SetCurrentTerminalPPort(db);
    NLDB_SelectNetByID(db, "N1");
    struct Case {
        const char *net;
        int terminal; // index in the net
        int byId;
        int allNets;
        int expected;
    };
    const Case cases[] = {
        {"N1", 0, 1, 0, 1}, // U1.A again in N3, later
        {"N1", 0, 0, 0, 1}, // by NR "1": U1 pin 1 again
        {"N3", 0, 1, 0, 0}, // nothing after N3
        {"N3", 0, 1, 1, 1}, // in all nets
        {"N1", 1, 0, 1, 0}, // R1 pin 1: R1 has it once
        {"N1", 1, 1, 1, 0}, // R1's ports have no ID: null never matches
        {"N2", 2, 1, 1, 0}, // J: one board port
    };
    for (const Case &c : cases) {
        NLDB_SelectNetByID(db, c.net);
        NLDB_SelectFirstTerminal(db);
        for (int i = 0; i < c.terminal; ++i)
            NLDB_SelectNextTerminal(db);
        EXPECT_EQ(c.expected, NLDB_CheckForTerminalDuplicity(db, c.byId, c.allNets))
            << c.net << " #" << c.terminal << " byId " << c.byId << " all " << c.allNets;
    }
    // The answer follows renames made between checks.
    NLDB_SelectNetByID(db, "N1");
    NLDB_SelectFirstTerminal(db);
    EXPECT_EQ(1, NLDB_CheckForTerminalDuplicity(db, 1, 1));
    NLDB_SelectPPortByPTR(db, u1a);
    NLDB_SetCurrentPPortID(ctx, db, "Q");
    EXPECT_EQ(1, NLDB_CheckForTerminalDuplicity(db, 1, 1)) << "both terminals name the renamed port";
    NLDB_SelectPartByID(db, "U1");
    NLDB_SetCurrentPartID(ctx, db, nullptr);
    EXPECT_EQ(0, NLDB_CheckForTerminalDuplicity(db, 1, 1)) << "a part without ID matches nothing";
    // A board port again, in another net.
    NLDB_SetCurrentPartID(ctx, db, "U1");
    NLDB_SelectNetByID(db, "N3");
    NLDB_CreateFullBTerminal(ctx, db, "J", 0);
    EXPECT_EQ(1, NLDB_CheckForTerminalDuplicity(db, 1, 1));
    // A current terminal outside the current net gives 0.
    NLDB_SelectNetByID(db, "N1");
    EXPECT_EQ(0, NLDB_CheckForTerminalDuplicity(db, 1, 1));
    // Leave the ports and terminals linked both ways for the strict check.
    NLDB_SelectNetByID(db, "N3");
    NLDB_RemoveCurrentNet(ctx, db);
}
