// Helpers of the netlist database tests: a context that records messages, database set-up and the
// invariant check.
#ifndef QV_NLDB_TEST_SUPPORT_H
#define QV_NLDB_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "nldb.h"
#include "nldb_internal.h"

// Holds the text as its own std::string, so a test can compare it long after the callback has
// returned, whatever becomes of the EngineMessage.
struct RecordedMessage {
    int32_t kind;
    int32_t level;
    int32_t number;
    int32_t value;
    std::string text;
};

struct MessageLog {
    std::vector<RecordedMessage> messages;
    // Static, so that it fits a plain function pointer. The log to write to comes back through the
    // user pointer, which must be the MessageLog given as messageUserData.
    static int callback(void *user, const EngineMessage *m)
    {
        static_cast<MessageLog *>(user)->messages.push_back({m->kind, m->level, m->number, m->value, m->text});
        return 0;
    }
};

// A context with an engine at full verbosity whose messages are recorded.
struct TestContext {
    EngineContext engine{};
    NldbContext ctx{};
    MessageLog log;
    explicit TestContext(int32_t verbosity = 4, int32_t warningMode = 1)
    {
        // The engine points to log and ctx points to engine, all members of this one object, so it
        // must not be copied: the copy's pointers would still lead to the source's engine and log.
        engine.messageCallback = &MessageLog::callback;
        engine.messageUserData = &log;
        engine.verbosity = verbosity;
        ctx.engine = &engine;
        ctx.warningMode = warningMode;
    }
    // Makes &tc give the database context, as &tc.ctx does. The address of the TestContext itself
    // needs std::addressof.
    NldbContext *operator&() { return &ctx; }
};

// Returns a gtest result and not a bool, so that a failing EXPECT_TRUE prints the problem text
// written by checkInvariants.
inline ::testing::AssertionResult invariantsHold(const NldbDatabase *db, bool strict = true)
{
    char problem[256] = "";
    if (nldb::checkInvariants(db, strict, problem, sizeof problem))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problem;
}

// The database as a short text: each board's lists in order, for comparing whole states.
inline std::string describe(NldbDatabase *db)
{
    // Walks the lists directly and moves no cursor, so taking a description does not disturb the
    // state being compared. Cursors, ID2 texts, handled flags and the design revision are not part
    // of the text.
    std::string out;
    // A null text prints as ~, which keeps it apart from an empty one.
    auto s = [](const char *t) { return std::string(t ? t : "~"); };
    // Appends piece by piece ("text" + std::string&& draws a false -Wstringop-overflow from g++ 12).
    auto add = [&out](std::initializer_list<std::string_view> pieces) {
        // The pieces may view temporary strings. These live until the full expression with the add
        // call ends, and out has copied them by then.
        for (std::string_view piece : pieces)
            out += piece;
    };
    for (const NldbBoard *b = db->firstBoard; b; b = b->next) {
        add({"B ", s(b->ID), " ", std::to_string(b->netlistType), "\n"});
        for (const NldbComponent *c = b->firstComponent; c; c = c->next) {
            add({" C ", s(c->ID), " t", std::to_string(c->type), ":"});
            for (const NldbCPort *p = c->firstCPort; p; p = p->next)
                add({" ", s(p->ID), "/", s(p->NR), "d", std::to_string(p->direction)});
            out += "\n";
        }
        for (const NldbPart *p = b->firstPart; p; p = p->next) {
            add({" P ", s(p->ID), " (", s(p->component ? p->component->ID : nullptr), "):"});
            for (const NldbPPort *q = p->firstPPort; q; q = q->next)
                add({" ", s(q->ID), "/", s(q->NR), "d", std::to_string(q->direction), q->cport ? "c" : ""});
            out += "\n";
        }
        out += " BP:";
        for (const NldbPPort *q = b->ports.firstPPort; q; q = q->next)
            add({" ", s(q->ID), "d", std::to_string(q->direction)});
        out += "\n";
        for (const NldbNet *n = b->firstNet; n; n = n->next) {
            add({" N ", s(n->ID), " t", std::to_string(n->type), " m", std::to_string(n->merged), ":"});
            for (const NldbTerminal *t = n->firstTerminal; t; t = t->next) {
                // Port B with number 2 on part U1 prints as U1.B/2. A port without a part gets -
                // in place of the part, and a terminal without a port prints as ?.
                if (t->port)
                    add({" ", s(t->port->part ? t->port->part->ID : "-"), ".", s(t->port->ID), "/", s(t->port->NR)});
                else
                    out += " ?";
            }
            out += " |";
            for (const NldbNetAlias *e = n->firstAlias; e; e = e->next)
                add({" ", s(e->net ? e->net->ID : nullptr)});
            out += "\n";
        }
    }
    return out;
}

// A small board: parts U1 (IC: A/1, B/2) and R1 (RES: 1, 2), nets N1 (U1.A, R1.1), N2 (U1.B, R1.2,
// board port J) and N3 (empty).
inline void buildSmallBoard(NldbContext *ctx, NldbDatabase *db, uint32_t netlistType = 0x21)
{
    // The ASSERT macros return from this helper only, so after a failure the caller goes on with a
    // partly built board unless it checks.
    ASSERT_EQ(1, NLDB_CreateBoard(ctx, db, "BRD", "brd.kxl", netlistType));
    NLDB_SetCurrentBoardNetlistType(db, netlistType);
    ASSERT_EQ(1, NLDB_CreateComponent(ctx, db, "IC"));
    ASSERT_EQ(1, NLDB_CreatePart(ctx, db, "U1"));
    // Takes no names: it links the current part to the current component, so U1 must be linked
    // before RES is created and becomes current.
    NLDB_SetCurrentPartComponent(db);
    ASSERT_EQ(1, NLDB_CreateComponent(ctx, db, "RES"));
    ASSERT_EQ(1, NLDB_CreatePart(ctx, db, "R1"));
    NLDB_SetCurrentPartComponent(db);
    ASSERT_EQ(1, NLDB_CreateNet(ctx, db, "N1"));
    // Selecting a part leaves N1 as the current net, so the terminal created next joins a port of
    // the selected part to N1.
    ASSERT_TRUE(NLDB_SelectPartByID(db, "U1"));
    ASSERT_EQ(1, NLDB_CreateFullPTerminal(ctx, db, "A", "1", NLDB_DIR_INPUT));
    ASSERT_TRUE(NLDB_SelectPartByID(db, "R1"));
    // The pins of R1 are given by number alone, with a null ID.
    ASSERT_EQ(1, NLDB_CreateFullPTerminal(ctx, db, nullptr, "1", 0));
    ASSERT_EQ(1, NLDB_CreateNet(ctx, db, "N2"));
    ASSERT_TRUE(NLDB_SelectPartByID(db, "U1"));
    ASSERT_EQ(1, NLDB_CreateFullPTerminal(ctx, db, "B", "2", NLDB_DIR_OUTPUT));
    ASSERT_TRUE(NLDB_SelectPartByID(db, "R1"));
    ASSERT_EQ(1, NLDB_CreateFullPTerminal(ctx, db, nullptr, "2", 0));
    ASSERT_EQ(1, NLDB_CreateFullBTerminal(ctx, db, "J", NLDB_DIR_INOUT));
    ASSERT_EQ(1, NLDB_CreateNet(ctx, db, "N3"));
}

#endif
