// Cursor discipline, insertion order and the case rule of the netlist database.
#include <string>
#include <vector>

#include "nldb_test_support.h"

namespace {

// Drives the netlist database through its C-style calls and pins how the current-item cursors
// move, where new items land in their lists, and how letter case affects a search. Creators,
// selectors and getters work on cursors kept in the database, so a test builds a board, makes an
// item current and then reads back through the same state. The order of calls therefore matters: a
// test that reorders them acts on another item. GoogleTest builds a new fixture for each test, so
// one test's boards are not seen by the next.
class Nldb : public ::testing::Test {
protected:
    TestContext tc;
    NldbContext *ctx = &tc.ctx;
    NldbDatabase *db = nullptr;
    void SetUp() override { db = NLDB_InitDatabase(ctx); }
    void TearDown() override
    {
        // Must come before the free, since it walks the lists. An EXPECT and not an ASSERT,
        // because a fatal failure would return here and skip the free.
        EXPECT_TRUE(invariantsHold(db));
        NLDB_FreeDatabase(ctx, &db);
    }
    // Walks with the part cursor itself, so the caller's current part is lost. Parts need an ID
    // here: a std::string cannot be built from a null pointer.
    std::vector<std::string> partIDs()
    {
        std::vector<std::string> ids;
        for (NldbPart *p = NLDB_SelectFirstPart(db); p; p = NLDB_SelectNextPart(db))
            ids.push_back(NLDB_GetCurrentPartID(db));
        return ids;
    }
};

} // namespace

TEST_F(Nldb, CursorDiscipline)
{
    ASSERT_EQ(1, NLDB_CreateBoard(ctx, db, "B1", nullptr, 0x21));
    ASSERT_EQ(1, NLDB_CreateBoard(ctx, db, "B2", nullptr, 0x21));
    NldbBoard *b1 = db->firstBoard;

    // Next board without a current board selects the first; Next part without a current part is 0.
    db->curBoard = nullptr;
    // The cursor is nulled directly in the struct to reach this state. Boards differ from parts
    // here: Next falls back to the first board and Prev to the last, while the part calls below
    // stay at null.
    EXPECT_EQ(b1, NLDB_SelectNextBoard(db));
    db->curBoard = nullptr;
    EXPECT_EQ(db->lastBoard, NLDB_SelectPrevBoard(db));
    // Prev has just made B2 current; without this selection the parts would go there instead of
    // into B1.
    NLDB_SelectBoardByID(db, "B1");
    ASSERT_EQ(1, NLDB_CreatePart(ctx, db, "U1"));
    ASSERT_EQ(1, NLDB_CreatePart(ctx, db, "U2"));
    NLDB_SelectPartByPTR(db, nullptr);
    EXPECT_EQ(nullptr, NLDB_SelectNextPart(db));
    EXPECT_EQ(nullptr, NLDB_SelectPrevPart(db));
    EXPECT_EQ(0, NLDB_CheckCurrentPart(db));

    // By ID: the current part's own name keeps it (1); an unknown name nulls the cursor (0).
    NldbPart *u1 = NLDB_GetPartPTRByID(db, "U1");
    NLDB_SelectPartByPTR(db, u1);
    EXPECT_EQ(1u, NLDB_SelectPartByID(db, "U1"));
    EXPECT_EQ(u1, NLDB_GetCurrentPartPTR(db));
    // The result has three forms: 1 for an already current part, the part's address for a newly
    // selected one, 0 for no match. Callers should test for nonzero and cast only when the part
    // was not already current.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(NLDB_GetPartPTRByID(db, "U2")), NLDB_SelectPartByID(db, "U2"));
    EXPECT_EQ(0u, NLDB_SelectPartByID(db, "U7"));
    EXPECT_EQ(nullptr, NLDB_GetCurrentPartPTR(db));
    EXPECT_EQ(0u, NLDB_SelectPartByID(db, nullptr));

    // Selecting a net, in any way, clears the alias cursor.
    ASSERT_EQ(1, NLDB_CreateNet(ctx, db, "A"));
    NldbNet *a = db->curNet;
    ASSERT_EQ(1, NLDB_CreateNet(ctx, db, "B"));
    NldbNet *b = db->curNet;
    NldbNet *out = nullptr;
    // Merging B into A gives A an alias entry, without which the loop below would have no alias
    // cursor to clear.
    ASSERT_EQ(1, NLDB_MergeNetsByPTR(db, a, b, &out));
    using Select = void (*)(NldbDatabase *);
    // Lambdas without captures convert to one plain function pointer type, which hides the
    // selectors' different parameters and results. ByID and ByPTR pick the net that is already
    // current, so the alias cursor must be cleared even when the net does not change.
    const std::vector<std::pair<const char *, Select>> netSelectors = {
        {"First", [](NldbDatabase *d) { NLDB_SelectFirstNet(d); }},
        {"Last", [](NldbDatabase *d) { NLDB_SelectLastNet(d); }},
        {"Next", [](NldbDatabase *d) { NLDB_SelectNextNet(d); }},
        {"Prev", [](NldbDatabase *d) { NLDB_SelectPrevNet(d); }},
        {"ByID", [](NldbDatabase *d) { NLDB_SelectNetByID(d, "A"); }},
        {"ByPTR", [](NldbDatabase *d) { NLDB_SelectNetByPTR(d, d->curNet); }},
    };
    for (const auto &[name, select] : netSelectors) {
        // The previous selector may have moved to B or off the list, so A is made current again.
        // The ASSERT that follows proves the alias cursor is set; otherwise the null check after
        // the selector would show nothing.
        NLDB_SelectNetByPTR(db, a);
        ASSERT_NE(nullptr, NLDB_SelectFirstNetAlias(db)) << name;
        select(db);
        EXPECT_EQ(nullptr, db->curAlias) << name;
    }

    // A PPort made by NLDB_CreatePPort has no part link until NLDB_SetCurrentPPortPart.
    NLDB_SelectPartByPTR(db, u1);
    ASSERT_EQ(1, NLDB_CreatePPort(ctx, db, "P", "1"));
    NLDB_SelectNetByPTR(db, a);
    ASSERT_EQ(1, NLDB_CreateTerminal(ctx, db));
    // The link is made in both directions, terminal to port and port to terminal, with one call
    // for each.
    NLDB_SetCurrentTerminalPPort(db);
    NLDB_SetCurrentPPortTerminal(db);
    EXPECT_EQ(0, NLDB_SelectPPortFromCurrentTerminal(db));
    // The failed selection has also cleared the port cursor, which is why the port is fetched
    // again from the part's list below. That list holds the port even while the port's own part
    // link is null.
    EXPECT_EQ(0, NLDB_CheckCurrentPPort(db));
    EXPECT_EQ(1, NLDB_SelectBPortFromCurrentTerminal(db)) << "without a part the port reads as a board port";
    NLDB_SelectPPortByPTR(db, u1->firstPPort);
    NLDB_SetCurrentPPortPart(db);
    EXPECT_EQ(1, NLDB_SelectPPortFromCurrentTerminal(db));
    // With the part link set the two answers swap, and the failed board-port selection leaves no
    // current board port.
    EXPECT_EQ(0, NLDB_SelectBPortFromCurrentTerminal(db));
    EXPECT_EQ(0, NLDB_CheckCurrentBPort(db));

    // CreateFullCPort with a null NR makes a new CPort on every call; with an NR it reuses it.
    ASSERT_EQ(1, NLDB_CreateComponent(ctx, db, "IC"));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(1, NLDB_CreateFullCPort(ctx, db, "X", nullptr, 1));
    EXPECT_EQ(3u, NLDB_GetCurrentComponentNumberOfCPorts(db));
    ASSERT_EQ(1, NLDB_CreateFullCPort(ctx, db, "Y", "7", 1));
    // NR "7" finds the port made by the line above, so the count stays at 3 + 1 = 4. The reused
    // port keeps its ID "Y" but takes the new direction 2.
    ASSERT_EQ(1, NLDB_CreateFullCPort(ctx, db, "Z", "7", 2));
    EXPECT_EQ(4u, NLDB_GetCurrentComponentNumberOfCPorts(db));
    EXPECT_STREQ("Y", NLDB_GetCurrentCPortID(db));
    EXPECT_EQ(2u, NLDB_GetCurrentCPortDirection(db));
    EXPECT_EQ(NLDB_GetCurrentComponentPTR(db), NLDB_GetCurrentCPortComponentPTR(db));

    // With no current terminal the terminal readers give 0.
    NLDB_SelectTerminalByPTR(db, nullptr);
    EXPECT_EQ(0u, NLDB_GetCurrentTerminalType(db));
    EXPECT_EQ(nullptr, NLDB_GetCurrentTerminalPortID(db));
}

TEST_F(Nldb, SelectByKeyKeepsAMatchingCurrentPortOnlyInTheCurrentPart)
{
    buildSmallBoard(ctx, db);
    NLDB_SelectPartByID(db, "U1");
    // The cast holds only because this port is not yet current; for a current port the result
    // would be 1, which is no address.
    NldbPPort *u1a = reinterpret_cast<NldbPPort *>(NLDB_SelectPPortFromCurrentPartByID(db, "A"));
    ASSERT_NE(nullptr, u1a);
    // Port A of U1 also has NR "1" and is current, so the cursor stays and the answer is 1.
    EXPECT_EQ(1u, NLDB_SelectPPortFromCurrentPartByNR(db, "1"));
    // R1 has a port "1" as well; the U1 port stays current only while U1 is the current part.
    NLDB_SelectPartByID(db, "R1");
    uintptr_t r = NLDB_SelectPPortFromCurrentPartByNR(db, "1");
    EXPECT_NE(1u, r);
    EXPECT_EQ(db->curPart, nldb::ownerOf(reinterpret_cast<NldbPPort *>(r)));
    // Both keys: a port with a null ID matches any ID.
    EXPECT_EQ(1u, NLDB_SelectPPortFromCurrentPartByIDandNR(db, "whatever", "1"));
    // The null ID lets any ID pass, but the NR "9" still has to match and does not.
    EXPECT_EQ(0u, NLDB_SelectPPortFromCurrentPartByIDandNR(db, "whatever", "9"));
    EXPECT_EQ(0u, NLDB_SelectPPortFromCurrentPartByIDandNR(db, nullptr, nullptr));
    // By CPort: the current part's port that instantiates it.
    NLDB_SelectPartByID(db, "U1");
    NldbCPort *cpB = u1a->next->cport;
    ASSERT_NE(nullptr, cpB);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(u1a->next), NLDB_SelectPPortFromCurrentPartByCPort(db, cpB));
    NLDB_SelectPartByID(db, "R1");
    EXPECT_EQ(0u, NLDB_SelectPPortFromCurrentPartByCPort(db, cpB));
}

TEST_F(Nldb, InsertionOrderFollowsTheBoardType)
{
    struct Case {
        uint32_t type;                      // netlist type set after creation
        std::vector<std::string> created;   // parts by NLDB_CreatePart, then by the AddToBottom creator
        std::vector<std::string> expected;
    };
    // 0x2000 makes the plain creator insert at the front, 0x8000 does the same for the AddToBottom
    // creators, and neither affects the other. With both set the list grows as P1, then P2 P1,
    // then B1 P2 P1, then B2 B1 P2 P1.
    const Case cases[] = {
        {0x21, {"P1", "P2", "B1", "B2"}, {"P1", "P2", "B1", "B2"}},
        {0x2000, {"P1", "P2", "B1", "B2"}, {"P2", "P1", "B1", "B2"}},
        {0x2000 | 0x8000, {"P1", "P2", "B1", "B2"}, {"B2", "B1", "P2", "P1"}},
        {0x8000, {"P1", "P2", "B1", "B2"}, {"B2", "B1", "P1", "P2"}},
    };
    for (const Case &c : cases) {
        NLDB_CreateBoard(ctx, db, "B", nullptr, 0x21);
        // The type is set after creation because creating a board rewrites these bits, while this
        // setter stores the value as given.
        NLDB_SetCurrentBoardNetlistType(db, c.type);
        NLDB_CreatePart(ctx, db, "P1");
        NLDB_CreatePart(ctx, db, "P2");
        NLDB_CreatePartAndAddToBottom(ctx, db, "B1");
        NLDB_CreatePartPTRAndAddToBottom(ctx, db, "B2");
        EXPECT_EQ(c.expected, partIDs()) << std::hex << c.type;
        // The next round needs an empty part list, so the whole board goes.
        NLDB_RemoveCurrentBoard(ctx, db);
    }
    // With 0x2000 every other list is reversed too, terminals and alias entries included.
    NLDB_CreateBoard(ctx, db, "E", nullptr, 0x40);
    EXPECT_EQ(0x2040u, NLDB_GetCurrentBoardNetlistType(db));
    NLDB_CreateComponent(ctx, db, "C1");
    NLDB_CreateComponent(ctx, db, "C2");
    EXPECT_STREQ("C2", db->curBoard->firstComponent->ID);
    NLDB_CreateNet(ctx, db, "N1");
    NldbNet *n1 = db->curNet;
    NLDB_CreateFullBTerminal(ctx, db, "J1", 0);
    NLDB_CreateFullBTerminal(ctx, db, "J2", 0);
    EXPECT_STREQ("J2", n1->firstTerminal->port->ID);
    EXPECT_STREQ("J2", db->curBoard->ports.firstPPort->ID);
    NLDB_CreateNet(ctx, db, "N2");
    NLDB_CreateNet(ctx, db, "N3");
    NldbNet *out;
    // New nets went to the front, so the list reads N3, N2, N1 and the second entry is N2.
    NLDB_MergeNetsByPTR(db, n1, db->curBoard->firstNet->next, &out); // N2
    NLDB_MergeNetsByPTR(db, n1, db->curBoard->firstNet, &out);       // N3
    // N3 was created last, so N1 has to be made current before its alias list can be read.
    NLDB_SelectNetByPTR(db, n1);
    NLDB_SelectFirstNetAlias(db);
    EXPECT_STREQ("N3", NLDB_GetCurrentNetAliasNetID(db));
}

TEST_F(Nldb, BoardCreationDerivesCaseAndOrderBits)
{
    struct Case {
        uint32_t given;
        uint32_t stored;
        bool front;
    };
    // A given 0x2000 puts the board itself at the front and is then dropped. A given value of
    // exactly 0x40 gets 0x2000 stored, which orders the lists inside the board; other values get
    // 0x1000. So 0x2040 is not exactly 0x40: the board goes to the front and 0x2040 becomes
    // 0x1040.
    const Case cases[] = {
        {0x40, 0x2040, false},   {0x41, 0x1041, false}, {0x21, 0x1021, false},
        {0x2021, 0x1021, true},  {0x3000, 0x1000, true}, {0x1040, 0x1040, false},
        {0x2040, 0x1040, true},  {0, 0x1000, false},
    };
    for (const Case &c : cases) {
        // A board has to be there already, or the new one would be first whichever end it was
        // added to.
        NLDB_CreateBoard(ctx, db, "first", nullptr, 0x21);
        NLDB_CreateBoard(ctx, db, "new", nullptr, c.given);
        EXPECT_EQ(c.stored, NLDB_GetCurrentBoardNetlistType(db)) << std::hex << c.given;
        EXPECT_STREQ(c.front ? "new" : "first", db->firstBoard->ID) << std::hex << c.given;
        while (NLDB_SelectFirstBoard(db))
            NLDB_RemoveCurrentBoard(ctx, db);
    }
}

TEST_F(Nldb, CaseRuleOfTheCurrentBoard)
{
    buildSmallBoard(ctx, db, 0x21); // exact comparison
    EXPECT_EQ(0u, NLDB_SelectPartByID(db, "u1"));
    // The bit is added after the items exist, which shows that the rule is applied at search time
    // and not when names are stored.
    NLDB_AddCurrentBoardNetlistType(db, 0x1000);
    EXPECT_NE(0u, NLDB_SelectPartByID(db, "u1"));
    EXPECT_STREQ("U1", NLDB_GetCurrentPartID(db));
    EXPECT_NE(0u, NLDB_SelectPPortFromCurrentPartByID(db, "a"));
    EXPECT_NE(0u, NLDB_SelectNetByID(db, "n2"));
    EXPECT_NE(0u, NLDB_SelectBPortByID(db, "j"));
    EXPECT_NE(0u, NLDB_SelectComponentByID(db, "ic"));
    // The board itself is always compared exactly.
    EXPECT_EQ(0u, NLDB_SelectBoardByID(db, "brd"));
    // A failed search also clears the board cursor, so the next line must find the board again
    // before anything on it can be searched.
    EXPECT_EQ(nullptr, db->curBoard);
    EXPECT_NE(0u, NLDB_SelectBoardByID(db, "BRD"));
    // Taking the bit away again makes the same search fail.
    NLDB_SetCurrentBoardNetlistType(db, 0x21);
    EXPECT_EQ(0u, NLDB_SelectPartByID(db, "u1"));
    // Between two parts that differ only in case the exact rule finds each, the folded one the
    // first in list order.
    NLDB_CreatePart(ctx, db, "u1");
    NldbPart *lower = db->curPart;
    NldbPart *upper = NLDB_GetPartPTRByID(db, "U1");
    EXPECT_EQ(lower, NLDB_GetPartPTRByID(db, "u1"));
    NLDB_SetCurrentBoardNetlistType(db, 0x1021);
    // Even the exact spelling "u1" now yields U1, because folding makes both names equal and U1
    // stands earlier in the list.
    EXPECT_EQ(upper, NLDB_GetPartPTRByID(db, "u1"));
}

TEST_F(Nldb, SearchByIDAndNRMatchesNullKeys)
{
    NLDB_CreateBoard(ctx, db, "B", nullptr, 0x21);
    NLDB_SetCurrentBoardNetlistType(db, 0x21);
    NLDB_CreatePart(ctx, db, "U1");
    NldbPart *u1 = db->curPart;
    NLDB_CreatePPort(ctx, db, "X", "9");
    NLDB_CreatePPort(ctx, db, nullptr, "5");
    NldbPPort *noId = db->curPPort;
    NLDB_CreatePPort(ctx, db, "A", nullptr);
    NldbPPort *noNr = db->curPPort;
    NLDB_CreatePPort(ctx, db, "A", "5");
    NldbPPort *both = db->curPPort;
    // The list is X/9, null/5, A/null, A/5. A null key in a port matches anything, so null/5 is
    // taken before the exact pair at the end.
    EXPECT_EQ(noId, NLDB_GetPPortPTRFromPartPTRByIDandNR(db, u1, "A", "5")) << "the earliest candidate";
    EXPECT_EQ(noNr, NLDB_GetPPortPTRFromPartPTRByIDandNR(db, u1, "A", "6"));
    EXPECT_EQ(noId, NLDB_GetPPortPTRFromPartPTRByIDandNR(db, u1, "Q", "5"));
    EXPECT_EQ(nullptr, NLDB_GetPPortPTRFromPartPTRByIDandNR(db, u1, "Q", "6"));
    EXPECT_EQ(noNr, NLDB_GetPPortPTRFromPartPTRByIDandNR(db, u1, "A", nullptr)) << "one key: search by that one";
    EXPECT_EQ(noId, NLDB_GetPPortPTRFromPartPTRByIDandNR(db, u1, nullptr, "5"));
    EXPECT_EQ(nullptr, NLDB_GetPPortPTRFromPartPTRByIDandNR(db, u1, nullptr, nullptr));
    EXPECT_EQ(noNr, NLDB_GetPPortPTRFromPartPTRByID(db, u1, "A"));
    EXPECT_EQ(noId, NLDB_GetPPortPTRFromPartPTRByNR(db, u1, "5"));
    // After renaming the early candidates away, the pair is found.
    NLDB_SelectPPortByPTR(db, noId);
    NLDB_SetCurrentPPortNR(ctx, db, "8");
    NLDB_SelectPPortByPTR(db, noNr);
    NLDB_SetCurrentPPortID(ctx, db, "Z");
    // The list now reads X/9, null/8, Z/null, A/5, and only the last one fits A and 5.
    EXPECT_EQ(both, NLDB_GetPPortPTRFromPartPTRByIDandNR(db, u1, "A", "5"));
    // A port with neither key matches any pair.
    NLDB_SelectPartByPTR(db, u1);
    NLDB_CreatePPort(ctx, db, nullptr, nullptr);
    NldbPPort *none = db->curPPort;
    EXPECT_EQ(none, NLDB_GetPPortPTRFromPartPTRByIDandNR(db, u1, "Q", "6"));
    // A null key acts as a wildcard only when both keys are given; a search by ID alone passes
    // over ports without one.
    EXPECT_EQ(nullptr, NLDB_GetPPortPTRFromPartPTRByID(db, u1, "Q"));
}

TEST_F(Nldb, TextFormsOfCodes)
{
    const std::pair<uint32_t, const char *> directions[] = {{1, "INPUT"}, {2, "OUTPUT"}, {3, "INOUT"},
                                                            {0, "<unknown>"}, {4, "<unknown>"}};
    for (auto [v, text] : directions)
        EXPECT_STREQ(text, NLDB_ConvertDirectionToString(v)) << v;
    // Several bits may be set, and the rows fix which one wins: 0x81 is BScan and not tester, 0xC0
    // tester and not resistor, 0x42 resistor and not connector, 0x802 connector and not capacitor.
    // Within BScan 0x1000 beats 0x4000, which beats 0x2000.
    const std::pair<uint32_t, const char *> devices[] = {
        {0x1, "BScan"}, {0x1001, "BScan in Bypass"}, {0x5001, "BScan in Bypass"}, {0x4001, "BScan PLD"},
        {0x6001, "BScan PLD"}, {0x2001, "BScan with special Bidir IO"}, {0x81, "BScan"},
        {0x80, "In-circuit-tester"}, {0xC0, "In-circuit-tester"}, {0x48, "Pull-up resistor"},
        {0x58, "Pull-up resistor"}, {0x50, "Pull-down resistor"}, {0x40, "Resistor"}, {0x42, "Resistor"},
        {0x2, "Connector"}, {0x802, "Connector"}, {0x800, "Capacitor"}, {0x900, "Capacitor"},
        {0x100, "Flash Memory"}, {0x104, "Flash Memory"}, {0x4, "Parallel"}, {0x24, "Parallel"},
        {0x20, "Transparent"}, {0x8, "<unknown>"}, {0, "<unknown>"}};
    for (auto [v, text] : devices)
        EXPECT_STREQ(text, NLDB_ConvertDeviceTypeToString(v)) << std::hex << v;
    // 0x10 wins over 0x40, so 0x50 is BNET. The KXL forms need 0x20 plus a version bit, and the
    // lowest version bit wins: 0x27 reads as 1.0. Ordering and case bits such as 0x2000 and 0x1000
    // do not change the text.
    const std::pair<uint32_t, const char *> netlists[] = {
        {0x10, "BNET"}, {0x50, "BNET"}, {0x40, "EDIF"}, {0x2040, "EDIF"}, {0x21, "KXL 1.0"},
        {0x27, "KXL 1.0"}, {0x22, "KXL 1.1"}, {0x1024, "KXL 2.0"}, {0x20, "<unknown>"}, {0x1, "<unknown>"},
        {0x424, "KXL 2.0"}, {0, "<unknown>"}};
    for (auto [v, text] : netlists)
        EXPECT_STREQ(text, NLDB_ConvertNetlistTypeToString(v)) << std::hex << v;
}

TEST_F(Nldb, PredicatesAndBoardWideValues)
{
    buildSmallBoard(ctx, db);
    NLDB_SelectPartByID(db, "U1");
    NLDB_SetCurrentPartType(db, 0x1 | 0x1000);
    EXPECT_EQ(1, NLDB_CurrentPartIsBST(db));
    EXPECT_EQ(0, NLDB_CurrentPartIsActiveBST(db));
    NLDB_SetCurrentPartType(db, 0x1);
    EXPECT_EQ(1, NLDB_CurrentPartIsActiveBST(db));
    NLDB_SetCurrentPartType(db, 0x1 | 0x4);
    // An added 0x4 cancels the boundary-scan answer although 0x1 is still set.
    EXPECT_EQ(0, NLDB_CurrentPartIsBST(db));
    NLDB_SetCurrentPartComponentType(db, 0x102);
    EXPECT_EQ(1, NLDB_CheckCurrentPartComponentType(db, 0x100));
    NLDB_SelectComponentFromCurrentPart(db);
    // The type written through the part is read here from its component. 0x102 holds both 0x100
    // and 0x2, so one component can be flash and connector at once.
    EXPECT_EQ(1, NLDB_CurrentComponentIsFlash(db));
    EXPECT_EQ(1, NLDB_CurrentComponentIsConnector(db));
    EXPECT_EQ(0, NLDB_CurrentComponentIsICT(db));
    NLDB_SelectPartByID(db, "R1");
    NLDB_SetCurrentPartType(db, 0x80);
    EXPECT_EQ(1u, NLDB_GetNumberOfIctParts(db));
    // U1 has type 0x5 and is still counted, although the predicate above refused it. The
    // cumulative type below is the OR over the parts: 0x5 | 0x80 = 0x85.
    EXPECT_EQ(1u, NLDB_GetNumberOfBScanParts(db));
    EXPECT_EQ(0x85u, NLDB_GetCumulativePartType(db));
    NLDB_SelectNetByID(db, "N1");
    NLDB_ModifyCurrentNetType(db, NLDB_NET_POWER_REF, 1);
    EXPECT_EQ(1, NLDB_CheckCurrentNetAnyPowerGround(db));
    NLDB_ModifyCurrentNetType(db, NLDB_NET_POWER_REF, 0);
    EXPECT_EQ(0, NLDB_CheckCurrentNetAnyPowerGround(db));
    EXPECT_EQ(1, NLDB_CheckCurrentNetType(db, 0));
}
