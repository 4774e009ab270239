// Every search of the database gives what a plain scan from the list's first record gives, through a
// random sequence of creates, renames, removals, type changes and searches.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "nldb_test_support.h"

namespace {

// Linear list walks serve as the reference answers, and the tests compare the database's own
// lookups with them after random edits. The scan and later helpers all rest on one string
// comparison, whose case rule is taken from the board's netlist type. RandomModel owns a database
// and a seeded generator; its steps either edit the records or call search, and both leave cursors
// moved for the steps that follow. The second test drives the same scans by hand over one very
// long port list and a long part list.
bool eq(const char *a, const char *b, bool fold)
{
    // A null matches nothing, not even another null, so a search for a null name finds no record
    // and records without a name are passed over.
    if (!a || !b)
        return false;
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (fold) {
            // Only ASCII letters are folded, whatever the locale: 'b' (98) becomes 'B' (66), while
            // digits and other bytes compare as they are.
            x = (x >= 'a' && x <= 'z') ? char(x - 32) : x;
            y = (y >= 'a' && y <= 'z') ? char(y - 32) : y;
        }
        if (x != y)
            return false;
        // Both characters are equal here, so one test for the terminator covers both strings; "a"
        // against "ab" has already failed on 0 against 'b'.
        if (!x)
            return true;
    }
}

template <class T> T *scanID(T *first, const char *id, bool fold)
{
    for (T *x = first; x; x = x->next)
        if (eq(x->ID, id, fold))
            return x;
    return nullptr;
}

template <class T> T *scanNR(T *first, const char *nr, bool fold)
{
    for (T *x = first; x; x = x->next)
        if (eq(x->NR, nr, fold))
            return x;
    return nullptr;
}

// A null argument drops out of the search. With both given, a null field in a record acts as a
// wildcard: a record with no ID and NR "1" matches "a"/"1", and one with neither field matches
// every pair. The first such record wins, even when an exact match stands further down the list.
template <class T> T *scanIDandNR(T *first, const char *id, const char *nr, bool fold)
{
    if (!id && !nr)
        return nullptr;
    if (!nr)
        return scanID(first, id, fold);
    if (!id)
        return scanNR(first, nr, fold);
    for (T *x = first; x; x = x->next)
        if ((!x->ID || eq(x->ID, id, fold)) && (!x->NR || eq(x->NR, nr, fold)))
            return x;
    return nullptr;
}

// Looks only behind cur, so a duplicate earlier in the list is not reported; a null ID gives null.
template <class T> T *laterID(T *cur, bool fold)
{
    for (T *x = cur->next; x; x = x->next)
        if (eq(x->ID, cur->ID, fold))
            return x;
    return nullptr;
}

template <class T> T *laterNR(T *cur, bool fold)
{
    for (T *x = cur->next; x; x = x->next)
        if (eq(x->NR, cur->NR, fold))
            return x;
    return nullptr;
}

// The few names, several differing only in case, make duplicates frequent and make the case rule
// change the answers; the null entry produces records and searches without a name.
const char *const kNames[] = {"a", "A", "b", "B", "ab", "aB", "U1", "u1", "1", "2", nullptr};

class RandomModel {
public:
    explicit RandomModel(unsigned seed) : rng(seed) { db = NLDB_InitDatabase(&tc.ctx); }
    ~RandomModel() { NLDB_FreeDatabase(&tc.ctx, &db); }

    TestContext tc;
    NldbDatabase *db;
    std::mt19937 rng;
    int checks = 0;

    // Gives 0 to n - 1; n must be at least 1, or the distribution's range is invalid.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    const char *name() { return kNames[pick(sizeof kNames / sizeof kNames[0])]; }
    // Bit 0x1000 of the netlist type turns case folding on: 0x1021 and 0x3021 fold, 0x21, 0x2021
    // and 0x40 do not.
    bool fold() { return db->curBoard && (db->curBoard->netlistType & 0x1000); }

    template <class T> T *nth(T *first)
    {
        int n = 0;
        for (T *x = first; x; x = x->next)
            ++n;
        // An empty list must return before pick(0); callers hand the null on to the select calls,
        // so edits are also tried after a null selection.
        if (!n)
            return nullptr;
        int k = pick(n);
        T *x = first;
        while (k--)
            x = x->next;
        return x;
    }

    void step()
    {
        NldbContext *ctx = &tc.ctx;
        NldbBoard *b = db->curBoard;
        switch (pick(24)) {
        case 0:
            // Without a current board this case creates one every time; afterwards only one draw
            // in twenty adds another.
            if (!b || pick(20) == 0)
                NLDB_CreateBoard(ctx, db, "BRD", nullptr, pick(2) ? 0x21 : 0x40);
            break;
        // The create calls have no guard, so they also run before there is a board or a parent
        // record.
        case 1: NLDB_CreatePart(ctx, db, name()); break;
        case 2: NLDB_CreatePartAndAddToBottom(ctx, db, name()); break;
        case 3: NLDB_CreateNet(ctx, db, name()); break;
        case 4: NLDB_CreateComponent(ctx, db, name()); break;
        case 5: NLDB_CreatePPort(ctx, db, name(), name()); break;
        case 6: NLDB_CreateCPort(ctx, db, name(), name()); break;
        case 7: NLDB_CreateBPort(ctx, db, name()); break;
        case 8:
            if (b) {
                NLDB_SelectPartByPTR(db, nth(b->firstPart));
                NLDB_SetCurrentPartID(ctx, db, name());
            }
            break;
        case 9:
            if (db->curPart) {
                NLDB_SelectPPortByPTR(db, nth(db->curPart->firstPPort));
                if (pick(2))
                    NLDB_SetCurrentPPortID(ctx, db, name());
                else
                    NLDB_SetCurrentPPortNR(ctx, db, name());
            }
            break;
        case 10:
            if (db->curComponent) {
                NLDB_SelectCPortByPTR(db, nth(db->curComponent->firstCPort));
                NLDB_SetCurrentCPortNR(ctx, db, name());
            }
            break;
        case 11:
            if (b) {
                NLDB_SelectNetByPTR(db, nth(b->firstNet));
                NLDB_SetCurrentNetID(ctx, db, name());
            }
            break;
        case 12:
            if (b) {
                // The records stay while the type changes, so names stored under one case rule
                // have to be found under the other.
                const uint32_t types[] = {0x21, 0x1021, 0x2021, 0x3021, 0x40};
                NLDB_SetCurrentBoardNetlistType(db, types[pick(5)]);
            }
            break;
        case 13:
            if (b) {
                NLDB_SelectPartByPTR(db, nth(b->firstPart));
                NLDB_RemoveCurrentPart(ctx, db);
            }
            break;
        case 14:
            if (db->curPart) {
                NLDB_SelectPPortByPTR(db, nth(db->curPart->firstPPort));
                NLDB_RemoveCurrentPPort(ctx, db);
            }
            break;
        case 15:
            // A component takes its parts and their ports with it, so only one draw in three
            // removes one; otherwise the lists would be emptied more often.
            if (b && pick(3) == 0) {
                NLDB_SelectComponentByPTR(db, nth(b->firstComponent));
                NLDB_RemoveCurrentComponent(ctx, db);
            }
            break;
        case 16:
            if (b) {
                NLDB_SelectNetByPTR(db, nth(b->firstNet));
                NLDB_RemoveCurrentNet(ctx, db);
            }
            break;
        case 17:
            if (b) {
                // The board's own ports hang in the list of b->ports, which has the same shape as
                // a part's port list.
                NLDB_SelectBPortByPTR(db, nth(b->ports.firstPPort));
                NLDB_SetCurrentBPortID(ctx, db, name());
            }
            break;
        case 18:
            if (b) {
                NLDB_SelectComponentByPTR(db, nth(b->firstComponent));
                NLDB_SelectPartByPTR(db, nth(b->firstPart));
                NLDB_SetCurrentPartComponent(db);
            }
            break;
        default:
            search();
            break;
        }
    }

    void search()
    {
        NldbBoard *b = db->curBoard;
        if (!b)
            return;
        const bool f = fold();
        const char *id = name(), *nr = name();
        ++checks;
        // Keyed selection: 1 when the current record matches already, else the scan's result.
        NldbPart *cur = db->curPart;
        uintptr_t r = NLDB_SelectPartByID(db, id);
        // cur was saved before the call because the call can move the cursor. With two parts named
        // "a" and the second current, selecting "a" must return 1 and stay there, although the
        // scan finds the first.
        if (cur && eq(cur->ID, id, f)) {
            ASSERT_EQ(1u, r);
            ASSERT_EQ(cur, db->curPart);
        } else {
            ASSERT_EQ(scanID(b->firstPart, id, f), db->curPart) << id;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(db->curPart), r);
        }
        ASSERT_EQ(scanID(b->firstPart, id, f), NLDB_GetPartPTRByID(db, id)) << id;
        // Clearing the cursor first rules out an answer from a record that is already current, so
        // the result must be the first match in the list.
        NLDB_SelectNetByPTR(db, nullptr);
        NLDB_SelectNetByID(db, id);
        ASSERT_EQ(scanID(b->firstNet, id, f), db->curNet) << id;
        NLDB_SelectComponentByPTR(db, nullptr);
        NLDB_SelectComponentByID(db, id);
        ASSERT_EQ(scanID(b->firstComponent, id, f), db->curComponent) << id;
        NLDB_SelectBPortByPTR(db, nullptr);
        NLDB_SelectBPortByID(db, id);
        ASSERT_EQ(scanID(b->ports.firstPPort, id, f), db->curBPort) << id;
        if (NldbPart *p = nth(b->firstPart)) {
            ASSERT_EQ(scanID(p->firstPPort, id, f), NLDB_GetPPortPTRFromPartPTRByID(db, p, id));
            ASSERT_EQ(scanNR(p->firstPPort, nr, f), NLDB_GetPPortPTRFromPartPTRByNR(db, p, nr));
            ASSERT_EQ(scanIDandNR(p->firstPPort, id, nr, f), NLDB_GetPPortPTRFromPartPTRByIDandNR(db, p, id, nr))
                << (id ? id : "~") << "/" << (nr ? nr : "~");
            if (NldbPPort *q = nth(p->firstPPort)) {
                NLDB_SelectPartByPTR(db, p);
                NLDB_SelectPPortByPTR(db, q);
                ASSERT_EQ(laterID(q, f) ? 1 : 0, NLDB_CheckForPPortDuplicity(db, 1, 0));
                // q is selected again so that the NR check starts from it, whatever the ID check
                // left current.
                NLDB_SelectPPortByPTR(db, q);
                ASSERT_EQ(laterNR(q, f) ? 1 : 0, NLDB_CheckForPPortDuplicity(db, 0, 0));
            }
        }
        if (NldbComponent *c = nth(b->firstComponent)) {
            NLDB_SelectComponentByPTR(db, c);
            NLDB_SelectCPortByPTR(db, nullptr);
            NLDB_SelectCPortFromCurrentComponentByIDandNR(db, id, nr);
            ASSERT_EQ(scanIDandNR(c->firstCPort, id, nr, f), db->curCPort);
            NLDB_SelectCPortByPTR(db, nullptr);
            NLDB_SelectCPortFromCurrentComponentByNR(db, nr);
            ASSERT_EQ(scanNR(c->firstCPort, nr, f), db->curCPort);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(laterID(c, f)), NLDB_CheckForComponentDuplicity(db, 0));
        }
        if (NldbNet *n = nth(b->firstNet)) {
            NLDB_SelectNetByPTR(db, n);
            NldbNet *first = scanID(b->firstNet, n->ID, f);
            // For nets "a", "b", "a" the third expects 1, since an earlier net has its ID; the
            // first expects the address of the third, and "b" expects 0.
            uintptr_t expected = first && first != n ? 1 : reinterpret_cast<uintptr_t>(laterID(n, f));
            ASSERT_EQ(expected, NLDB_CheckForNetDuplicity(db, 1));
        }
    }
};

} // namespace

TEST(NldbRandomModel, SearchesEqualAPlainScan)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        RandomModel m(seed);
        for (int i = 0; i < 6000; ++i) {
            m.step();
            // A failed ASSERT inside step() only returns from that function, so the loop has to
            // look for it and stop itself.
            if (::testing::Test::HasFatalFailure())
                FAIL() << "seed " << seed << " step " << i;
            if (i % 500 == 0) {
                ASSERT_TRUE(invariantsHold(m.db, false)) << "seed " << seed << " step " << i;
            }
        }
        EXPECT_TRUE(invariantsHold(m.db, false));
        // Draws 19 to 23 of 24 reach search, about 1250 of 6000 steps; those made without a board
        // are not counted.
        EXPECT_GT(m.checks, 1000);
    }
}

// Lists of thousands of records (the ports of one part, the parts of a board): their key tables
// grow, lose keys from the middle of probe runs and take renamed keys, under both case rules and
// both insertion ends, while the ports' positions run out of their range and are numbered again,
// and every search still gives what the scan gives.
TEST(NldbRandomModel, LongListsSearchLikeAPlainScan)
{
    TestContext tc;
    NldbContext *ctx = &tc.ctx;
    NldbDatabase *db = NLDB_InitDatabase(ctx);
    std::mt19937 rng(5);
    auto pick = [&](size_t n) { return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    std::vector<std::string> pool;
    // Gives 2400 names, which fold to 1200 different keys when case is ignored.
    for (int i = 0; i < 1200; ++i) {
        pool.push_back(std::string("k").append(std::to_string(i)));
        pool.push_back(std::string("K").append(std::to_string(i)));
    }
    auto name = [&]() -> const char * {
        // The one index past the pool stands for a null name. The returned pointers stay valid
        // because the pool no longer changes.
        const size_t k = pick(pool.size() + 1);
        return k == pool.size() ? nullptr : pool[k].c_str();
    };
    auto nth = [&](auto *first) {
        size_t n = 0;
        for (auto *x = first; x; x = x->next)
            ++n;
        auto *x = first;
        for (size_t k = n ? pick(n) : 0; x && k; --k)
            x = x->next;
        return x;
    };
    NLDB_CreateBoard(ctx, db, "B", nullptr, 0x21);
    NldbBoard *b = db->curBoard;
    NLDB_CreatePart(ctx, db, "BIG");
    NldbPart *big = db->curPart;
    const uint32_t types[] = {0x21, 0x1021, 0x3021, 0x2021};
    for (uint32_t type : types) {
        NLDB_SetCurrentBoardNetlistType(db, type);
        const bool fold = (type & 0x1000) != 0;
        // Port positions near both ends of their range: the port lists are numbered again on the way.
        db->portSeqLo = std::min(db->portSeqLo, nldb::kPortSeqFirst + 20);
        db->portSeqHi = std::max(db->portSeqHi, nldb::kPortSeqLast - 20);
        for (int i = 0; i < 3000; ++i) {
            // Other cases move the current part, and ports are created in the current one, so big
            // is selected anew each time.
            NLDB_SelectPartByPTR(db, big);
            switch (pick(8)) {
            case 5:
                NLDB_SelectPPortByPTR(db, nth(big->firstPPort));
                NLDB_RemoveCurrentPPort(ctx, db);
                break;
            case 6:
                NLDB_SelectPPortByPTR(db, nth(big->firstPPort));
                if (pick(2))
                    NLDB_SetCurrentPPortID(ctx, db, name());
                else
                    NLDB_SetCurrentPPortNR(ctx, db, name());
                break;
            case 7:
                // Drawing big creates a part instead, so big is never renamed or removed and the
                // pointer stays valid.
                if (NldbPart *p = nth(b->firstPart); p && p != big) {
                    NLDB_SelectPartByPTR(db, p);
                    if (pick(3) == 0)
                        NLDB_RemoveCurrentPart(ctx, db);
                    else
                        NLDB_SetCurrentPartID(ctx, db, name());
                } else {
                    NLDB_CreatePart(ctx, db, name());
                }
                break;
            case 4:
                NLDB_CreatePart(ctx, db, name());
                break;
            default:
                NLDB_CreatePPort(ctx, db, name(), name());
                break;
            }
        }
        // Four draws in eight add a port and one removes one, a gain of about 1125 in the first
        // 3000 steps.
        ASSERT_GT(big->pportCount, 1000u);
        for (int i = 0; i < 400; ++i) {
            const char *id = name(), *nr = name();
            ASSERT_EQ(scanID(big->firstPPort, id, fold), NLDB_GetPPortPTRFromPartPTRByID(db, big, id));
            ASSERT_EQ(scanNR(big->firstPPort, nr, fold), NLDB_GetPPortPTRFromPartPTRByNR(db, big, nr));
            ASSERT_EQ(scanIDandNR(big->firstPPort, id, nr, fold), NLDB_GetPPortPTRFromPartPTRByIDandNR(db, big, id, nr))
                << (id ? id : "~") << "/" << (nr ? nr : "~");
            ASSERT_EQ(scanID(b->firstPart, id, fold), NLDB_GetPartPTRByID(db, id));
            NldbPPort *q = nth(big->firstPPort);
            NLDB_SelectPartByPTR(db, big);
            NLDB_SelectPPortByPTR(db, q);
            ASSERT_EQ(laterID(q, fold) ? 1 : 0, NLDB_CheckForPPortDuplicity(db, 1, 0));
            NLDB_SelectPPortByPTR(db, q);
            ASSERT_EQ(laterNR(q, fold) ? 1 : 0, NLDB_CheckForPPortDuplicity(db, 0, 0));
        }
        ASSERT_TRUE(invariantsHold(db, false)) << type;
    }
    // Parts gain about one in twelve steps (1/8 created, 1/24 removed), so roughly 1000 over the
    // four types.
    EXPECT_GT(b->partCount, 800u);
    NLDB_FreeDatabase(ctx, &db);
}
