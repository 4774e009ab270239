// Removal cascades, and what removal does to cursors, merge groups and links into removed records.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "nldb_lists.h"
#include "nldb_test_support.h"

namespace {

// Every record of the database, for telling live cursors from stale ones.
std::set<const void *> liveRecords(const NldbDatabase *db)
{
    std::set<const void *> live;
    for (const NldbBoard *b = db->firstBoard; b; b = b->next) {
        live.insert(b);
        for (const NldbComponent *c = b->firstComponent; c; c = c->next) {
            live.insert(c);
            for (const NldbCPort *p = c->firstCPort; p; p = p->next)
                live.insert(p);
        }
        for (const NldbPart *p = b->firstPart; p; p = p->next) {
            live.insert(p);
            for (const NldbPPort *q = p->firstPPort; q; q = q->next)
                live.insert(q);
        }
        for (const NldbPPort *q = b->ports.firstPPort; q; q = q->next)
            live.insert(q);
        for (const NldbNet *n = b->firstNet; n; n = n->next) {
            live.insert(n);
            for (const NldbTerminal *t = n->firstTerminal; t; t = t->next)
                live.insert(t);
            for (const NldbNetAlias *e = n->firstAlias; e; e = e->next)
                live.insert(e);
        }
    }
    return live;
}

::testing::AssertionResult cursorsLive(const NldbDatabase *db)
{
    std::set<const void *> live = liveRecords(db);
    const void *cursors[] = {db->curBoard, db->curComponent, db->curPart,  db->curNet,     db->curAlias,
                             db->curCPort, db->curPPort,     db->curBPort, db->curTerminal};
    for (int i = 0; i < 9; ++i)
        if (cursors[i] && !live.count(cursors[i]))
            return ::testing::AssertionFailure() << "cursor " << i << " points at a removed record";
    return ::testing::AssertionSuccess();
}

class NldbRemoval : public ::testing::Test {
protected:
    TestContext tc;
    NldbContext *ctx = &tc.ctx;
    NldbDatabase *db = nullptr;
    bool strict = true; // false where a test links ports and terminals one way only
    void SetUp() override
    {
        db = NLDB_InitDatabase(ctx);
        buildSmallBoard(ctx, db);
    }
    void TearDown() override
    {
        EXPECT_TRUE(invariantsHold(db, strict));
        EXPECT_TRUE(cursorsLive(db));
        NLDB_FreeDatabase(ctx, &db);
    }
    // Points every cursor at a record, mostly ones that a cascade takes away.
    void pointAllCursors()
    {
        NLDB_SelectPartByID(db, "U1");
        NLDB_SelectFirstPPort(db);
        NLDB_SelectComponentFromCurrentPart(db);
        NLDB_SelectFirstCPort(db);
        NLDB_SelectFirstBPort(db);
        NLDB_SelectNetByID(db, "N2");
        NLDB_SelectLastTerminal(db); // the board port's terminal
    }
};

} // namespace

TEST_F(NldbRemoval, TheEightCascades)
{
    const std::string initial = describe(db);
    ASSERT_EQ(" C IC t0: A/1d1 B/2d2\n"
              " C RES t0: ~/1d0 ~/2d0\n"
              " P U1 (IC): A/1d1c B/2d2c\n"
              " P R1 (RES): ~/1d0c ~/2d0c\n"
              " BP: Jd3\n"
              " N N1 t0 m0: U1.A/1 R1.~/1 |\n"
              " N N2 t0 m0: U1.B/2 R1.~/2 -.J/~ |\n"
              " N N3 t0 m0: |\n",
              initial.substr(initial.find('\n') + 1));

    struct Case {
        const char *rule;
        std::function<void(NldbDatabase *)> select;
        std::function<const void *(NldbContext *, NldbDatabase *)> remove;
        const char *successor; // ID of the record that becomes current, "" for none, null: not a keyed record
        std::string expected;
    };
    const Case cases[] = {
        {"1 board: components, parts, board ports, nets", [](NldbDatabase *) {},
         [](NldbContext *c, NldbDatabase *d) -> const void * { return NLDB_RemoveCurrentBoard(c, d); }, "", ""},
        {"2 component: its parts (with their terminals) and its CPorts",
         [](NldbDatabase *d) { NLDB_SelectComponentByID(d, "IC"); },
         [](NldbContext *c, NldbDatabase *d) -> const void * { return NLDB_RemoveCurrentComponent(c, d); }, "RES",
         "B BRD 33\n C RES t0: ~/1d0 ~/2d0\n P R1 (RES): ~/1d0c ~/2d0c\n BP: Jd3\n"
         " N N1 t0 m0: R1.~/1 |\n N N2 t0 m0: R1.~/2 -.J/~ |\n N N3 t0 m0: |\n"},
        {"3 part: its PPorts and so their terminals", [](NldbDatabase *d) { NLDB_SelectPartByID(d, "U1"); },
         [](NldbContext *c, NldbDatabase *d) -> const void * { return NLDB_RemoveCurrentPart(c, d); }, "R1",
         "B BRD 33\n C IC t0: A/1d1 B/2d2\n C RES t0: ~/1d0 ~/2d0\n P R1 (RES): ~/1d0c ~/2d0c\n BP: Jd3\n"
         " N N1 t0 m0: R1.~/1 |\n N N2 t0 m0: R1.~/2 -.J/~ |\n N N3 t0 m0: |\n"},
        {"4 PPort: its terminal",
         [](NldbDatabase *d) {
             NLDB_SelectPartByID(d, "U1");
             NLDB_SelectFirstPPort(d);
         },
         [](NldbContext *c, NldbDatabase *d) -> const void * { return NLDB_RemoveCurrentPPort(c, d); }, "B",
         "B BRD 33\n C IC t0: A/1d1 B/2d2\n C RES t0: ~/1d0 ~/2d0\n P U1 (IC): B/2d2c\n P R1 (RES): ~/1d0c ~/2d0c\n"
         " BP: Jd3\n N N1 t0 m0: R1.~/1 |\n N N2 t0 m0: U1.B/2 R1.~/2 -.J/~ |\n N N3 t0 m0: |\n"},
        {"5 terminal of a board port: the board port too",
         [](NldbDatabase *d) {
             NLDB_SelectNetByID(d, "N2");
             NLDB_SelectLastTerminal(d);
         },
         [](NldbContext *c, NldbDatabase *d) -> const void * { return NLDB_RemoveCurrentTerminal(c, d); }, "",
         "B BRD 33\n C IC t0: A/1d1 B/2d2\n C RES t0: ~/1d0 ~/2d0\n P U1 (IC): A/1d1c B/2d2c\n"
         " P R1 (RES): ~/1d0c ~/2d0c\n BP:\n N N1 t0 m0: U1.A/1 R1.~/1 |\n N N2 t0 m0: U1.B/2 R1.~/2 |\n"
         " N N3 t0 m0: |\n"},
        {"5 terminal of a part port: the port stays",
         [](NldbDatabase *d) {
             NLDB_SelectNetByID(d, "N2");
             NLDB_SelectFirstTerminal(d);
         },
         [](NldbContext *c, NldbDatabase *d) -> const void * { return NLDB_RemoveCurrentTerminal(c, d); }, nullptr,
         "B BRD 33\n C IC t0: A/1d1 B/2d2\n C RES t0: ~/1d0 ~/2d0\n P U1 (IC): A/1d1c B/2d2c\n"
         " P R1 (RES): ~/1d0c ~/2d0c\n BP: Jd3\n N N1 t0 m0: U1.A/1 R1.~/1 |\n N N2 t0 m0: R1.~/2 -.J/~ |\n"
         " N N3 t0 m0: |\n"},
        {"6 board port: its terminal", [](NldbDatabase *d) { NLDB_SelectFirstBPort(d); },
         [](NldbContext *c, NldbDatabase *d) -> const void * { return NLDB_RemoveCurrentBPort(c, d); }, "",
         "B BRD 33\n C IC t0: A/1d1 B/2d2\n C RES t0: ~/1d0 ~/2d0\n P U1 (IC): A/1d1c B/2d2c\n"
         " P R1 (RES): ~/1d0c ~/2d0c\n BP:\n N N1 t0 m0: U1.A/1 R1.~/1 |\n N N2 t0 m0: U1.B/2 R1.~/2 |\n"
         " N N3 t0 m0: |\n"},
        {"7 net: its terminals and the board ports on them", [](NldbDatabase *d) { NLDB_SelectNetByID(d, "N2"); },
         [](NldbContext *c, NldbDatabase *d) -> const void * { return NLDB_RemoveCurrentNet(c, d); }, "N3",
         "B BRD 33\n C IC t0: A/1d1 B/2d2\n C RES t0: ~/1d0 ~/2d0\n P U1 (IC): A/1d1c B/2d2c\n"
         " P R1 (RES): ~/1d0c ~/2d0c\n BP:\n N N1 t0 m0: U1.A/1 R1.~/1 |\n N N3 t0 m0: |\n"},
        {"8 CPort: itself only",
         [](NldbDatabase *d) {
             NLDB_SelectComponentByID(d, "IC");
             NLDB_SelectFirstCPort(d);
         },
         [](NldbContext *c, NldbDatabase *d) -> const void * { return NLDB_RemoveCurrentCPort(c, d); }, "B",
         "B BRD 33\n C IC t0: B/2d2\n C RES t0: ~/1d0 ~/2d0\n P U1 (IC): A/1d1 B/2d2c\n P R1 (RES): ~/1d0c ~/2d0c\n"
         " BP: Jd3\n N N1 t0 m0: U1.A/1 R1.~/1 |\n N N2 t0 m0: U1.B/2 R1.~/2 -.J/~ |\n N N3 t0 m0: |\n"},
    };
    for (const Case &c : cases) {
        NLDB_FreeDatabase(ctx, &db);
        db = NLDB_InitDatabase(ctx);
        buildSmallBoard(ctx, db);
        NLDB_SetCurrentBoardNetlistType(db, 0x21);
        pointAllCursors();
        c.select(db);
        const void *next = c.remove(ctx, db);
        EXPECT_EQ(c.expected, describe(db)) << c.rule;
        if (!c.successor) {
            EXPECT_NE(nullptr, next) << c.rule;
        } else if (*c.successor) {
            ASSERT_NE(nullptr, next) << c.rule;
            EXPECT_STREQ(c.successor, *static_cast<char *const *>(next)) << c.rule; // ID is the first field
        } else {
            EXPECT_EQ(nullptr, next) << c.rule;
        }
        EXPECT_TRUE(invariantsHold(db)) << c.rule;
        EXPECT_TRUE(cursorsLive(db)) << c.rule;
        EXPECT_TRUE(tc.log.messages.empty()) << c.rule;
    }
}

TEST_F(NldbRemoval, SuccessorBecomesCurrentAndCascadedCursorsBecomeNull)
{
    pointAllCursors();
    NLDB_SelectPartByID(db, "U1");
    NldbPart *r1 = db->firstBoard->lastPart;
    NldbComponent *ic = db->curComponent;
    NldbNet *n2 = db->curNet;
    EXPECT_EQ(r1, NLDB_RemoveCurrentPart(ctx, db));
    EXPECT_EQ(r1, db->curPart);
    EXPECT_EQ(nullptr, db->curPPort) << "the removed part's port was current";
    EXPECT_EQ(ic, db->curComponent);
    EXPECT_EQ(n2, db->curNet);
    EXPECT_NE(nullptr, db->curTerminal) << "the board port's terminal survived";
    // A removal with nothing current does nothing.
    NLDB_SelectPPortByPTR(db, nullptr);
    EXPECT_EQ(nullptr, NLDB_RemoveCurrentPPort(ctx, db));
    // The last record has no successor.
    NLDB_SelectLastNet(db);
    EXPECT_EQ(nullptr, NLDB_RemoveCurrentNet(ctx, db));
    EXPECT_EQ(nullptr, db->curNet);
}

TEST_F(NldbRemoval, TerminalSuccessorRemovedByTheCascadeIsSkipped)
{
    // Two terminals of one board port in one net: removing the first takes the port, and with it
    // the second terminal, which was the successor.
    NLDB_SelectNetByID(db, "N3");
    ASSERT_EQ(1, NLDB_CreateFullBTerminal(ctx, db, "K", 0));
    ASSERT_EQ(1, NLDB_CreateFullBTerminal(ctx, db, "K", 0));
    ASSERT_EQ(1, NLDB_CreateFullBTerminal(ctx, db, "L", 0));
    NLDB_SelectFirstTerminal(db);
    NldbTerminal *third = db->curNet->lastTerminal;
    EXPECT_EQ(third, NLDB_RemoveCurrentTerminal(ctx, db));
    EXPECT_EQ(1u, NLDB_GetCurrentNetNumberOfTerminals(db));
    EXPECT_EQ(nullptr, NLDB_GetPPortPTRFromPartPTRByID(db, &db->curBoard->ports, "K"));
}

TEST_F(NldbRemoval, MergeGroupsStayWhole)
{
    NldbBoard *b = db->curBoard;
    NLDB_SelectNetByID(db, "N3");
    NLDB_CreateNet(ctx, db, "N4");
    NldbNet *n1 = b->firstNet, *n2 = n1->next, *n3 = n2->next, *n4 = n3->next;
    NldbNet *out;
    ASSERT_EQ(1, NLDB_MergeNetsByPTR(db, n1, n2, &out));
    ASSERT_EQ(1, NLDB_MergeNetsByPTR(db, n1, n3, &out));
    ASSERT_EQ(1, NLDB_MergeNetsByPTR(db, n1, n4, &out));

    // A member leaves: the survivor's entry for it goes.
    NLDB_SelectNetByPTR(db, n3);
    NLDB_RemoveCurrentNet(ctx, db);
    EXPECT_TRUE(invariantsHold(db));
    NLDB_SelectNetByPTR(db, n1);
    EXPECT_EQ(2u, NLDB_GetCurrentNetNumberOfAliasNets(db));

    // The survivor leaves: its first member takes the group over.
    NLDB_SelectFirstNetAlias(db);
    NLDB_RemoveCurrentNet(ctx, db);
    EXPECT_EQ(nullptr, db->curAlias) << "the alias cursor pointed into the removed net";
    EXPECT_TRUE(invariantsHold(db));
    EXPECT_EQ(0u, n2->merged);
    ASSERT_EQ(1u, n2->aliasCount);
    EXPECT_EQ(n4, n2->firstAlias->net);
    EXPECT_EQ(n2, n4->firstAlias->net);

    // The last member leaves: the heir is a plain net again.
    NLDB_SelectNetByPTR(db, n4);
    NLDB_RemoveCurrentNet(ctx, db);
    EXPECT_EQ(0u, n2->aliasCount);
    EXPECT_EQ(0u, n2->merged);
    NLDB_SelectNetByPTR(db, n2);
    EXPECT_EQ(1, NLDB_SelectFirstTerminalUseMerging(db));
}

TEST_F(NldbRemoval, LinksIntoRemovedRecordsAreCleared)
{
    strict = false;
    // A CPort removed directly, or with its component from another board's part.
    NLDB_SelectPartByID(db, "U1");
    NLDB_SelectFirstPPort(db);
    NLDB_SelectCPortFromCurrentPPort(db);
    NldbPPort *u1a = db->curPPort;
    NLDB_RemoveCurrentCPort(ctx, db);
    EXPECT_EQ(nullptr, u1a->cport);
    EXPECT_EQ(nullptr, NLDB_GetCurrentPPortCPortPTR(db));

    NldbPart *r1 = NLDB_GetPartPTRByID(db, "R1");
    NLDB_CreateBoard(ctx, db, "OTHER", nullptr, 0x21);
    NLDB_CreateComponent(ctx, db, "FOREIGN");
    NLDB_CreateCPort(ctx, db, "F", "1");
    NLDB_SetPartPTRComponentPTR(ctx, r1, db->curComponent);
    NLDB_SelectPPortByPTR(db, r1->firstPPort);
    NLDB_SetCurrentPPortCPort(db);
    NLDB_RemoveCurrentComponent(ctx, db);
    EXPECT_EQ(nullptr, r1->component) << "a part of another board loses the link, not its life";
    EXPECT_EQ(nullptr, r1->firstPPort->cport);
    NLDB_SelectBoardByID(db, "BRD");
    EXPECT_EQ(r1, NLDB_GetPartPTRByID(db, "R1"));

    // A PPort given a second terminal: no terminal points at it after its removal.
    NLDB_SelectNetByID(db, "N3");
    NLDB_SelectPartByID(db, "U1");
    ASSERT_EQ(1, NLDB_CreateFullPTerminal(ctx, db, "B", "2", 0));
    NldbTerminal *second = db->curTerminal;
    NldbTerminal *first = NLDB_GetPPortPTRFromPartPTRByID(db, db->curPart, "B")->terminal;
    EXPECT_EQ(second, first) << "the port names its newest terminal";
    NldbTerminal *older = db->firstBoard->firstNet->next->firstTerminal; // N2: U1.B
    ASSERT_EQ(db->curPPort, older->port);
    EXPECT_TRUE(invariantsHold(db, false));
    NLDB_RemoveCurrentPPort(ctx, db);
    EXPECT_EQ(nullptr, older->port);
    EXPECT_EQ(0u, db->firstBoard->lastNet->terminalCount) << "the port's own terminal went with it";

    // A terminal named by a port that is not its own: the port's link is cleared.
    NLDB_SelectPartByID(db, "R1");
    NLDB_SelectFirstPPort(db);
    NLDB_SelectNetByID(db, "N3");
    NLDB_CreateTerminal(ctx, db);
    NLDB_SetCurrentPPortTerminal(db);
    NldbPPort *r1p1 = db->curPPort;
    NLDB_RemoveCurrentTerminal(ctx, db);
    EXPECT_EQ(nullptr, r1p1->terminal);
}

// A part port and a terminal carry no owner field: theirs is read from their part or net link and
// kept beside them only while that link names another record or none. Whatever the link names,
// the record stays in its owner's list and key table, and it leaves with its owner.
TEST_F(NldbRemoval, PortAndTerminalOwnersHoldWhateverTheirLinksName)
{
    strict = false;
    NldbPart *u1 = NLDB_GetPartPTRByID(db, "U1"), *r1 = NLDB_GetPartPTRByID(db, "R1");
    NldbNet *n1 = db->curBoard->firstNet, *n3 = db->curBoard->lastNet;
    NldbPPort *a = NLDB_GetPPortPTRFromPartPTRByID(db, u1, "A");
    NldbTerminal *t = a->terminal;
    ASSERT_EQ(n1, t->net);
    const size_t keptBefore = nldb::besideEntries().load();
    for (NldbPart *link : {r1, static_cast<NldbPart *>(nullptr), u1}) {
        NLDB_SelectPPortByPTR(db, a);
        NLDB_SetCurrentPPortPartPTR(db, link);
        EXPECT_EQ(u1, nldb::ownerOf(a));
        EXPECT_EQ(a, NLDB_GetPPortPTRFromPartPTRByNR(db, u1, "1"));
        EXPECT_TRUE(invariantsHold(db, false));
    }
    for (NldbNet *link : {n3, static_cast<NldbNet *>(nullptr), n1}) {
        nldb::linkTerminalNet(t, link);
        EXPECT_EQ(n1, nldb::ownerOf(t));
        EXPECT_EQ(t, n1->firstTerminal);
        EXPECT_TRUE(invariantsHold(db, false));
    }
    EXPECT_EQ(keptBefore, nldb::besideEntries().load()) << "links naming the owners again keep nothing beside";

    // The records their links name go: the links are cleared, the port and the terminal stay.
    NLDB_SelectPPortByPTR(db, a);
    NLDB_SetCurrentPPortPartPTR(db, r1);
    nldb::linkTerminalNet(t, n3);
    NLDB_SelectPartByPTR(db, r1);
    NLDB_RemoveCurrentPart(ctx, db);
    NLDB_SelectNetByPTR(db, n3);
    NLDB_RemoveCurrentNet(ctx, db);
    EXPECT_EQ(nullptr, a->part);
    EXPECT_EQ(nullptr, t->net);
    EXPECT_EQ(u1, nldb::ownerOf(a));
    EXPECT_EQ(n1, nldb::ownerOf(t));
    EXPECT_EQ(a, NLDB_GetPPortPTRFromPartPTRByID(db, u1, "A"));
    EXPECT_TRUE(invariantsHold(db, false));

    // The owner goes: the port with it, and the port's terminal with the port.
    NLDB_SelectPartByPTR(db, u1);
    NLDB_RemoveCurrentPart(ctx, db);
    EXPECT_EQ(nullptr, n1->firstTerminal);
    EXPECT_EQ(keptBefore, nldb::besideEntries().load()) << "nothing kept beside the removed records";
}

// Whether each link between these ports and terminals is entered with its target exactly when
// the target does not name the source in return, and each target lists only sources naming it.
template <class L, class S, class T>
::testing::AssertionResult enteredWhenOneSided(const std::vector<S *> &sources, const std::vector<T *> &targets)
{
    for (const S *s : sources) {
        const T *t = L::targetOf(s);
        bool listed = false;
        for (const S *x = t ? L::firstOf(t) : nullptr; x; x = L::nodeOf(x).next)
            listed = listed || x == s;
        if (listed != (t && L::entered(s, t)))
            return ::testing::AssertionFailure() << (listed ? "a link named back is entered" : "a one-sided link is not entered");
    }
    for (const T *t : targets)
        for (const S *x = L::firstOf(t); x; x = L::nodeOf(x).next)
            if (L::targetOf(x) != t)
                return ::testing::AssertionFailure() << "a listed source names another target";
    return ::testing::AssertionSuccess();
}

// A port and a terminal that name each other are entered in no list of sources; a link that
// is not returned is. Each case relinks the ports A (a) and B (b) of U1 and their terminals (x of
// A, y of B; "xb": x names b, "a-": a names no terminal), checking the registrations after every
// step, then removes one of the four: no link to it may be left, and nothing is left registered
// once the database is freed.
TEST_F(NldbRemoval, PortTerminalLinksMutualAndOneSidedThroughEveryChange)
{
    strict = false;
    const char *const sequences[] = {"", "xb", "xb by", "ay xb", "ay ya", "x- a-", "ax ax xa", "xb bx ya ay",
                                     "by bx xa xb"};
    for (const char *steps : sequences) {
        for (const char removed : {'a', 'b', 'x', 'y'}) {
            std::string rule = "steps '";
            rule.append(steps).append("', removed ").push_back(removed);
            NldbPart *u1 = NLDB_GetPartPTRByID(db, "U1");
            std::vector<NldbPPort *> ports = {u1->firstPPort, u1->firstPPort->next};
            std::vector<NldbTerminal *> terminals = {ports[0]->terminal, ports[1]->terminal};
            ASSERT_TRUE(terminals[0] && terminals[1]);
            auto registrationsHold = [&] {
                return enteredWhenOneSided<nldb::PortTerminalLink>(ports, terminals) &&
                       enteredWhenOneSided<nldb::TerminalPortLink>(terminals, ports);
            };
            for (const char *s = steps; *s; s += s[2] ? 3 : 2) {
                const char from = s[0], to = s[1];
                if (from == 'a' || from == 'b')
                    nldb::linkPortTerminal(ports[from - 'a'], to == '-' ? nullptr : terminals[to - 'x']);
                else
                    nldb::linkTerminalPort(terminals[from - 'x'], to == '-' ? nullptr : ports[to - 'a']);
                ASSERT_TRUE(registrationsHold()) << rule << " after " << s[0] << s[1];
            }
            const void *gone = removed == 'a' || removed == 'b' ? static_cast<const void *>(ports[removed - 'a'])
                                                                : terminals[removed - 'x'];
            if (removed == 'a' || removed == 'b')
                nldb::removePort(db, ports[removed - 'a']); // and its own terminal
            else
                nldb::removeTerminal(db, terminals[removed - 'x']);
            const std::set<const void *> live = liveRecords(db);
            EXPECT_FALSE(live.count(gone)) << rule;
            std::erase_if(ports, [&](const NldbPPort *q) { return !live.count(q); });
            std::erase_if(terminals, [&](const NldbTerminal *t) { return !live.count(t); });
            EXPECT_TRUE(registrationsHold()) << rule;
            for (const NldbNet *n = db->firstBoard->firstNet; n; n = n->next)
                for (const NldbTerminal *t = n->firstTerminal; t; t = t->next)
                    EXPECT_TRUE(!t->port || live.count(t->port)) << rule;
            for (const NldbPart *p = db->firstBoard->firstPart; p; p = p->next)
                for (const NldbPPort *q = p->firstPPort; q; q = q->next)
                    EXPECT_TRUE(!q->terminal || live.count(q->terminal)) << rule;
            NLDB_FreeDatabase(ctx, &db);
            EXPECT_EQ(0u, nldb::besideEntries().load()) << rule;
            db = NLDB_InitDatabase(ctx); // the next case's board, and the one TearDown checks
            buildSmallBoard(ctx, db);
        }
    }
}

TEST_F(NldbRemoval, TerminalOfAPortWithoutPartLinkDoesNotTakeThePort)
{
    // NLDB_CreatePPort leaves the part link null; the port still belongs to the part's list.
    NLDB_SelectPartByID(db, "U1");
    NLDB_CreatePPort(ctx, db, "C", "3");
    NLDB_SelectNetByID(db, "N3");
    NLDB_CreateTerminal(ctx, db);
    NLDB_SetCurrentTerminalPPort(db);
    NLDB_SetCurrentPPortTerminal(db);
    NLDB_RemoveCurrentTerminal(ctx, db);
    EXPECT_EQ(3u, NLDB_GetPartPTRByID(db, "U1")->pportCount);
    EXPECT_EQ(1u, NLDB_GetCurrentBoardNumberOfBPorts(db));
}

TEST_F(NldbRemoval, PortListReplacementMovesTheChain)
{
    strict = false; // moved ports keep the part link they had
    NldbPart *u1 = NLDB_GetPartPTRByID(db, "U1");
    NldbPart *r1 = NLDB_GetPartPTRByID(db, "R1");
    NLDB_CreatePart(ctx, db, "X1");
    NldbPart *x1 = db->curPart;
    // Append R1's ports (from its second one) behind X1's list.
    NLDB_AppendPartPTRPPortListPTR(ctx, x1, r1->firstPPort->next);
    EXPECT_EQ(1u, r1->pportCount);
    EXPECT_EQ(1u, x1->pportCount);
    EXPECT_EQ(x1->firstPPort, NLDB_GetPPortPTRFromPartPTRByNR(db, x1, "2"));
    EXPECT_EQ(nullptr, NLDB_GetPPortPTRFromPartPTRByNR(db, r1, "2"));
    EXPECT_TRUE(invariantsHold(db, false));
    // Replace U1's list by X1's: U1's own ports go with their cascade.
    NLDB_SelectPartByPTR(db, u1);
    NLDB_SetCurrentPartPPortListPTR(db, x1->firstPPort);
    EXPECT_EQ(1u, u1->pportCount);
    EXPECT_EQ(0u, x1->pportCount);
    EXPECT_STREQ("2", u1->firstPPort->NR);
    EXPECT_EQ(1u, db->firstBoard->firstNet->terminalCount) << "U1.A's terminal went with it";
    EXPECT_TRUE(invariantsHold(db, false));
    // The moved port still names R1, the part it came from: R1's removal clears that link.
    ASSERT_EQ(r1, u1->firstPPort->part);
    NLDB_SelectPartByPTR(db, r1);
    NLDB_RemoveCurrentPart(ctx, db);
    EXPECT_EQ(nullptr, u1->firstPPort->part);
    EXPECT_TRUE(invariantsHold(db, false));
}

TEST_F(NldbRemoval, PortsMovedFromAnotherDatabaseOutliveIt)
{
    strict = false; // moved ports keep the part link they had
    const long liveBefore = NldbTest_LiveBlocks();
    NldbDatabase *other = NLDB_InitDatabase(ctx);
    buildSmallBoard(ctx, other);
    NldbPart *x1 = NLDB_GetPartPTRByID(db, "U1");
    NLDB_AppendPartPTRPPortListPTR(ctx, x1, NLDB_GetPartPTRByID(other, "R1")->firstPPort);
    NLDB_FreeDatabase(ctx, &other);
    ASSERT_EQ(4u, x1->pportCount);
    EXPECT_STREQ("1", NLDB_GetPPortPTRFromPartPTRByNR(db, x1, "1")->NR);
    EXPECT_STREQ("2", x1->lastPPort->NR);
    EXPECT_TRUE(invariantsHold(db, false));
    // The moved ports go one by one, after their database; new ports come out empty, also where
    // they take the place of removed ones.
    NLDB_SelectPartByPTR(db, x1);
    while (x1->pportCount)
        nldb::removePort(db, x1->lastPPort);
    for (const char *nr : {"7", "8", "9"}) {
        NLDB_CreatePPort(ctx, db, "Q", nr);
        const NldbPPort *p = db->curPPort;
        EXPECT_TRUE(!p->terminal && !p->cport && !p->part && p->direction == 0 && p->type == 0) << nr;
    }
    EXPECT_EQ(3u, x1->pportCount);
    EXPECT_EQ(liveBefore - 4 + 3, NldbTest_LiveBlocks()) << "U1's two ports and their terminals went, three ports came";
}
