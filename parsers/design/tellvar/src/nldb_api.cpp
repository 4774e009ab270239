// The exported NLDB_ functions: the cursor discipline over the records of nldb_core.cpp.
#include <cstring>

#include "nldb_duplicates.h"
#include "nldb_index.h"
#include "nldb_internal.h"
#include "nldb_lists.h"

using namespace nldb;

namespace {

// Folds two cases into one null result: no database and no current board. Callers that go through
// here test a single pointer and may then use db without testing it again.
inline NldbBoard *board(NldbDatabase *db)
{
    return db ? db->curBoard : nullptr;
}

// Turns a record pointer into the integer that the key lookups return. A null pointer becomes 0,
// so "not found" reads as false. The value 1 is left free for a second meaning, "the cursor
// already matched" or "an earlier duplicate exists", because an aligned record does not sit at
// address 1.
template <class T> inline uintptr_t handle(T *p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// A snapshot of the nine cursors of a database, so that a call made of several steps can put them
// back when a later step fails. It holds bare pointers and owns nothing. A cursor added to
// NldbDatabase has to be added here and in both functions below, or a failed call would leave it
// moved.
struct Cursors {
    NldbBoard *board;
    NldbComponent *component;
    NldbPart *part;
    NldbNet *net;
    NldbNetAlias *alias;
    NldbCPort *cport;
    NldbPPort *pport;
    NldbPPort *bport;
    NldbTerminal *terminal;
};

// The values are matched to the members by position, so the order here has to follow the struct.
// The part port and the board port are both held as NldbPPort pointers, so swapping those two
// would still compile.
Cursors saveCursors(const NldbDatabase *db)
{
    return {db->curBoard, db->curComponent, db->curPart,  db->curNet,     db->curAlias,
            db->curCPort, db->curPPort,     db->curBPort, db->curTerminal};
}

// Puts back pointers and undoes no other change. Callers first remove the records they made and
// then call this, so the saved values also win over whatever the removal did to the cursors.
// Records made after the snapshot cannot be among the saved pointers.
void restoreCursors(NldbDatabase *db, const Cursors &c)
{
    db->curBoard = c.board;
    db->curComponent = c.component;
    db->curPart = c.part;
    db->curNet = c.net;
    db->curAlias = c.alias;
    db->curCPort = c.cport;
    db->curPPort = c.pport;
    db->curBPort = c.bport;
    db->curTerminal = c.terminal;
}

// Tests one record against a key of ID, NR or both. With neither given nothing matches; with one
// given, that text alone decides. With both given, a text the record lacks is not held against it:
// a record with ID "A" and no NR matches ("A", "1"), while one with ID "A" and NR "2" does not.
bool matchesIDandNR(const char *recID, const char *recNR, const char *id, const char *nr, bool fold)
{
    if (!id && !nr)
        return false;
    if (!nr)
        return keyEqual(recID, id, fold);
    if (!id)
        return keyEqual(recNR, nr, fold);
    return (!recID || keyEqual(recID, id, fold)) && (!recNR || keyEqual(recNR, nr, fold));
}

// The alias cursor points into the alias list of the net that was current before. Left in place,
// it would make walkMerged go on from an entry that has nothing to do with the new net, so the two
// are changed together here.
void selectNet(NldbDatabase *db, NldbNet *net)
{
    db->curNet = net;
    db->curAlias = nullptr;
}

// Any nonzero `on` sets the bits of the mask, zero clears them, and bits outside the mask stay.
// With value 0x5 and mask 0x4, on gives 0x5 and off gives 0x1.
uint32_t bits(uint32_t value, uint32_t mask, int on)
{
    return on ? (value | mask) : (value & ~mask);
}

// Asks for all bits of the mask, not just one. Value 0x6 passes mask 0x2 but fails mask 0x3, since
// 0x6 & 0x3 is 0x2. A mask of 0 passes for any value.
int hasAll(uint32_t value, uint32_t mask)
{
    return (value & mask) == mask ? 1 : 0;
}

// Moves the net cursor of `db` to the survivor when the current net is a merged member.
NldbNet *toSurvivor(NldbDatabase *db)
{
    if (!db || !db->curNet)
        return nullptr;
    // The move outlasts the call, so even a plain query such as NLDB_GetCurrentNetTypeUseMerging
    // leaves the net cursor on the survivor. Callers can then reach the rest of the group through
    // the alias list of this one net. The alias cursor is not touched here.
    db->curNet = survivorOf(db->curNet);
    return db->curNet;
}

// Walks the terminals of the current net's merge group (forward or backward, from the start or
// from the current terminal), skipping hidden terminals.
int walkMerged(NldbDatabase *db, bool forward, bool start)
{
    // The state of a walk lives in the database between calls: curNet, curAlias and curTerminal
    // together say where it stands. For a survivor S with members A and B, a forward walk gives
    // the terminals of S, then those of A and B by way of the alias entries of S, and then returns
    // 0.
    if (!db || !db->curNet)
        return 0;
    NldbNet *net = db->curNet;
    NldbTerminal *t;
    if (start) {
        t = forward ? net->firstTerminal : net->lastTerminal;
    } else {
        // Without a current terminal there is no place to go on from. The end of a walk clears the
        // terminal cursor, so a further step returns 0 here instead of starting over.
        if (!db->curTerminal)
            return 0;
        t = forward ? db->curTerminal->next : db->curTerminal->prev;
    }
    // Under the merge-group invariants at most two walks start over from a net's own alias
    // list (a member's entry to its survivor, then the survivor's list); the bound keeps a walk
    // finite whatever the links are.
    int restarts = 0;
    for (;;) {
        // Hidden terminals are passed over within one net. If a net has nothing else left, t ends
        // as null and the code below moves to the next net of the group.
        while (t && (t->type & kTerminalHidden))
            t = forward ? t->next : t->prev;
        if (t) {
            db->curTerminal = t;
            return 1;
        }
        NldbNetAlias *e;
        // A member that was reached through an alias entry goes on with the neighbouring entry of
        // the same list. A survivor, or a member entered directly with no alias cursor, has to
        // open its own list instead, and that is what the restart counter counts.
        if (net->merged && db->curAlias) {
            e = forward ? db->curAlias->next : db->curAlias->prev;
        } else {
            // The counter starts at zero in each call, and the first two openings are let through.
            // A third one yields null, which ends the walk below.
            e = ++restarts > 2 ? nullptr : (forward ? net->firstAlias : net->lastAlias);
        }
        // The group is used up. If the walk stopped on a member, the net cursor returns to the net
        // its first alias entry names, so that a caller who began on the survivor finds it current
        // again. Clearing the terminal cursor marks the end for the next call.
        if (!e || !e->net) {
            if (net->merged && net->firstAlias && net->firstAlias->net) {
                db->curNet = net->firstAlias->net;
                db->curAlias = nullptr;
            }
            db->curTerminal = nullptr;
            return 0;
        }
        // The alias and net cursors move along with the walk. The next call needs them to find its
        // place, and the caller can ask for the current net to learn which member the terminal
        // belongs to.
        db->curAlias = e;
        net = e->net;
        db->curNet = net;
        t = forward ? net->firstTerminal : net->lastTerminal;
    }
}

// Nets of the current board with merged flag 0, stepping from `from` (inclusive).
NldbNet *unmergedFrom(NldbNet *from, bool forward)
{
    // Accepts the starting net itself if it is not merged. A null start gives null, and so does a
    // list with nothing but merged nets left in the chosen direction.
    while (from && from->merged)
        from = forward ? from->next : from->prev;
    return from;
}

// Duplicate check of a keyed list record (nets, parts, components, board ports).
template <class T>
uintptr_t listDuplicity(T *cur, T *(*find)(const T *, bool, const NldbDatabase *), NldbKind kind, bool byNR,
                        bool checkBefore, const NldbDatabase *db)
{
    // The result has three meanings: 0 for no duplicate, 1 for a record with the same key found by
    // the lookup before cur, and otherwise the handle of a later duplicate. Callers that want to
    // use the handle have to tell the 1 apart first.
    const bool fold = ignoreCase(db);
    if (checkBefore) {
        // If the lookup lands on cur itself, cur is the first of its key and the search goes on
        // behind it. In a list A1, B, A2 where both A records share a key, A2 gives 1 when
        // checkBefore is set; A1 gives the handle of A2.
        T *first = find(cur, fold, db);
        if (first && first != cur)
            return 1;
    }
    // The cast relies on `kind` naming the same record type as T, and the compiler cannot check
    // this. A new caller has to pass a matching pair.
    return handle(static_cast<T *>(findLater(cur, kind, byNR, fold)));
}

// These small lookups share one signature so that they can be handed to listDuplicity as function
// pointers; the unnamed database parameter is there just to fit it. The search runs over the
// record's own owner, not over what the cursors currently select.
NldbNet *firstNetLike(const NldbNet *n, bool fold, const NldbDatabase *)
{
    return findNet(n->owner, n->ID, fold);
}
NldbPart *firstPartLike(const NldbPart *p, bool fold, const NldbDatabase *)
{
    return findPart(p->owner, p->ID, fold);
}
NldbComponent *firstComponentLike(const NldbComponent *c, bool fold, const NldbDatabase *)
{
    return findComponent(c->owner, c->ID, fold);
}
// The search goes through ownerOf and not through the part link of the port. A board port has no
// part, and its owner is the port holder inside the board, so the same function serves both kinds
// of port.
NldbPPort *firstPortByID(const NldbPPort *p, bool fold, const NldbDatabase *)
{
    return findPortByID(ownerOf(p), p->ID, fold);
}
NldbPPort *firstPortByNR(const NldbPPort *p, bool fold, const NldbDatabase *)
{
    return findPortByNR(ownerOf(p), p->NR, fold);
}
NldbCPort *firstCPortByID(const NldbCPort *c, bool fold, const NldbDatabase *)
{
    return findCPortByID(c->owner, c->ID, fold);
}
// NR is compared within one component, since the owner of the component port is what gets
// searched. Two components may use the same NR without counting as duplicates.
NldbCPort *firstCPortByNR(const NldbCPort *c, bool fold, const NldbDatabase *)
{
    return findCPortByNR(c->owner, c->NR, fold);
}

// Select or create a part port with its component port (NLDB_CreateFullPPort); `oom` tells an
// allocation failure from a missing component.
int createFullPPort(NldbContext *ctx, NldbDatabase *db, const char *id, const char *nr, uint32_t direction,
                    bool *oom);
// Selects the board port with this ID or makes it, and sets its direction. It needs no flag for
// the kind of failure as its part port counterpart does: once the context and the board are there,
// only the allocation is left to fail.
int createFullBPort(NldbContext *ctx, NldbDatabase *db, const char *id, uint32_t direction);

} // namespace

extern "C" {

// ---- lifecycle ---------------------------------------------------------------------------------

NldbDatabase *NLDB_InitDatabase(NldbContext *context)
{
    return context ? newDatabase(context) : nullptr;
}

// Takes the address of the caller's pointer so that it can be set to null after the release. A
// second call with the same variable then does nothing.
void NLDB_FreeDatabase(NldbContext *context, NldbDatabase **database)
{
    if (!context || !database || !*database)
        return;
    freeDatabase(*database);
    *database = nullptr;
}

NldbDatabase *NLDB_CopyDatabase(NldbContext *context, NldbDatabase *database)
{
    if (!context || !database)
        return nullptr;
    return copyDatabase(context, database);
}

// ---- walking lists -----------------------------------------------------------------------------

NldbBoard *NLDB_SelectFirstBoard(NldbDatabase *db)
{
    // An empty database leaves the board cursor null. The cursors for parts, nets, components and
    // ports are not reset when the board changes, so select or create those again before relying
    // on them for the new board.
    return db ? (db->curBoard = db->firstBoard) : nullptr;
}
NldbBoard *NLDB_SelectLastBoard(NldbDatabase *db)
{
    return db ? (db->curBoard = db->lastBoard) : nullptr;
}
NldbBoard *NLDB_SelectNextBoard(NldbDatabase *db)
{
    // With no current board this starts at the first one, unlike the record walks below, which
    // give null. A loop can therefore begin with this call. The step past the last board returns
    // null and clears the cursor, so one more call begins again at the front.
    if (!db)
        return nullptr;
    return db->curBoard = db->curBoard ? db->curBoard->next : db->firstBoard;
}
NldbBoard *NLDB_SelectPrevBoard(NldbDatabase *db)
{
    // Mirror of the forward step: with no current board it starts at the last one.
    if (!db)
        return nullptr;
    return db->curBoard = db->curBoard ? db->curBoard->prev : db->lastBoard;
}

// Builds the four walking functions for one record type. `needs` is the parent cursor that the
// first and last expressions dereference, so it is tested before they are evaluated. A missing
// parent leaves the cursor as it was, while running off the end sets it to null. Next and Prev
// follow the links of the record itself, so they stay in its list even if the parent cursor has
// moved. The expressions use the name `db`, which the generated functions therefore have to keep.
#define NLDB_WALK(Kind, Type, cursor, firstExpr, lastExpr, needs)                                         \
    Type *NLDB_SelectFirst##Kind(NldbDatabase *db)                                                        \
    {                                                                                                     \
        if (!db || !(needs))                                                                              \
            return nullptr;                                                                               \
        return db->cursor = (firstExpr);                                                                  \
    }                                                                                                     \
    Type *NLDB_SelectLast##Kind(NldbDatabase *db)                                                         \
    {                                                                                                     \
        if (!db || !(needs))                                                                              \
            return nullptr;                                                                               \
        return db->cursor = (lastExpr);                                                                   \
    }                                                                                                     \
    Type *NLDB_SelectNext##Kind(NldbDatabase *db)                                                         \
    {                                                                                                     \
        if (!db || !db->cursor)                                                                           \
            return nullptr;                                                                               \
        return db->cursor = db->cursor->next;                                                             \
    }                                                                                                     \
    Type *NLDB_SelectPrev##Kind(NldbDatabase *db)                                                         \
    {                                                                                                     \
        if (!db || !db->cursor)                                                                           \
            return nullptr;                                                                               \
        return db->cursor = db->cursor->prev;                                                             \
    }

// Nets are missing from this group because selecting one must also clear the alias cursor. Board
// ports hang on the `ports` holder of the board, which has the same list fields as a part. Moving
// one of these cursors does not move the others: a new current part does not change the current
// component.
NLDB_WALK(Component, NldbComponent, curComponent, db->curBoard->firstComponent, db->curBoard->lastComponent,
          db->curBoard)
NLDB_WALK(Part, NldbPart, curPart, db->curBoard->firstPart, db->curBoard->lastPart, db->curBoard)
NLDB_WALK(NetAlias, NldbNetAlias, curAlias, db->curNet->firstAlias, db->curNet->lastAlias, db->curNet)
NLDB_WALK(Terminal, NldbTerminal, curTerminal, db->curNet->firstTerminal, db->curNet->lastTerminal, db->curNet)
NLDB_WALK(PPort, NldbPPort, curPPort, db->curPart->firstPPort, db->curPart->lastPPort, db->curPart)
NLDB_WALK(CPort, NldbCPort, curCPort, db->curComponent->firstCPort, db->curComponent->lastCPort, db->curComponent)
NLDB_WALK(BPort, NldbBPort, curBPort, db->curBoard->ports.firstPPort, db->curBoard->ports.lastPPort, db->curBoard)

// Selecting a net clears the alias cursor.
NldbNet *NLDB_SelectFirstNet(NldbDatabase *db)
{
    if (!db)
        return nullptr;
    // The alias cursor is cleared before the board is tested, so it is gone even when the call
    // returns null. The net cursor stays as it was in that case.
    db->curAlias = nullptr;
    if (!db->curBoard)
        return nullptr;
    return db->curNet = db->curBoard->firstNet;
}
NldbNet *NLDB_SelectLastNet(NldbDatabase *db)
{
    if (!db)
        return nullptr;
    db->curAlias = nullptr;
    if (!db->curBoard)
        return nullptr;
    return db->curNet = db->curBoard->lastNet;
}
NldbNet *NLDB_SelectNextNet(NldbDatabase *db)
{
    // Steps over the nets in board order, merged members included. NLDB_SelectNextNetUseMerging is
    // the variant that skips them.
    if (!db)
        return nullptr;
    db->curAlias = nullptr;
    if (!db->curNet)
        return nullptr;
    return db->curNet = db->curNet->next;
}
NldbNet *NLDB_SelectPrevNet(NldbDatabase *db)
{
    if (!db)
        return nullptr;
    // As in the forward step, the alias cursor goes first, whether or not there is a net to step
    // from.
    db->curAlias = nullptr;
    if (!db->curNet)
        return nullptr;
    return db->curNet = db->curNet->prev;
}

NldbTerminal *NLDB_SelectFirstTerminalFromCurrentNetAlias(NldbDatabase *db)
{
    // Moves the terminal cursor into the net behind the alias entry and leaves the net cursor
    // alone, so the current terminal may belong to a net other than the current one.
    // NLDB_SelectNextTerminal still works from there because it follows the links of the terminal.
    if (!db || !db->curAlias || !db->curAlias->net)
        return nullptr;
    return db->curTerminal = db->curAlias->net->firstTerminal;
}
NldbTerminal *NLDB_SelectLastTerminalFromCurrentNetAlias(NldbDatabase *db)
{
    if (!db || !db->curAlias || !db->curAlias->net)
        return nullptr;
    return db->curTerminal = db->curAlias->net->lastTerminal;
}

// ---- walking with merging ----------------------------------------------------------------------

int NLDB_SelectFirstNetUseMerging(NldbDatabase *db)
{
    // The merging walks over nets stop at nets that are not merged, so a merged group shows up
    // once, through its survivor. They return 1 or 0 instead of a pointer; the net itself is read
    // through the cursor.
    if (!db || !db->curBoard)
        return 0;
    selectNet(db, unmergedFrom(db->curBoard->firstNet, true));
    return db->curNet ? 1 : 0;
}
int NLDB_SelectLastNetUseMerging(NldbDatabase *db)
{
    if (!db || !db->curBoard)
        return 0;
    selectNet(db, unmergedFrom(db->curBoard->lastNet, false));
    return db->curNet ? 1 : 0;
}
int NLDB_SelectNextNetUseMerging(NldbDatabase *db)
{
    // Steps from the place of the current net in the board list. If that net is a merged member,
    // the walk goes on behind the member, not behind its survivor. Running off the end leaves the
    // net cursor null, and a further call returns 0.
    if (!db || !db->curNet)
        return 0;
    selectNet(db, unmergedFrom(db->curNet->next, true));
    return db->curNet ? 1 : 0;
}
int NLDB_SelectPrevNetUseMerging(NldbDatabase *db)
{
    if (!db || !db->curNet)
        return 0;
    selectNet(db, unmergedFrom(db->curNet->prev, false));
    return db->curNet ? 1 : 0;
}

// Start with this call and then repeat the Next function until it returns 0. The net and alias
// cursors are part of the walk, so selecting another net in between would break the step that
// follows. Save the net pointer first if the caller needs its own net back.
int NLDB_SelectFirstTerminalUseMerging(NldbDatabase *db)
{
    return walkMerged(db, true, true);
}
int NLDB_SelectLastTerminalUseMerging(NldbDatabase *db)
{
    return walkMerged(db, false, true);
}
int NLDB_SelectNextTerminalUseMerging(NldbDatabase *db)
{
    return walkMerged(db, true, false);
}
// Needs a current terminal. After a forward walk has run out there is none, so a backward walk has
// to begin with NLDB_SelectLastTerminalUseMerging.
int NLDB_SelectPrevTerminalUseMerging(NldbDatabase *db)
{
    return walkMerged(db, false, false);
}

int NLDB_SelectNetFromCurrentTerminalUseMerging(NldbDatabase *db)
{
    if (!db || !db->curTerminal)
        return 0;
    // The net selected is the survivor of the terminal's net, so for a terminal of a merged member
    // the current net afterwards is not the one that lists the terminal.
    selectNet(db, survivorOf(db->curTerminal->net));
    return db->curNet ? 1 : 0;
}

int NLDB_SelectNetByIDUseMerging(NldbDatabase *db, const char *id)
{
    // The lookup returns 1 or a handle on success, and both count as true here. It also clears the
    // alias cursor, which is why the plain assignment below is enough and selectNet is not needed.
    if (!NLDB_SelectNetByID(db, id))
        return 0;
    db->curNet = survivorOf(db->curNet);
    return db->curNet ? 1 : 0;
}

uint32_t NLDB_GetCurrentNetTypeUseMerging(NldbDatabase *db)
{
    // The type of a group is the union of the bits of its nets. A survivor with 0x1 and members
    // with 0x4 and 0x1 give 0x5. The result does not tell which net a bit came from.
    NldbNet *s = toSurvivor(db);
    if (!s)
        return 0;
    uint32_t type = s->type;
    for (NldbNetAlias *e = s->firstAlias; e; e = e->next)
        if (e->net)
            type |= e->net->type;
    return type;
}

void NLDB_SetCurrentNetTypeUseMerging(NldbDatabase *db, uint32_t type)
{
    // Writes the same value to the survivor and to the nets in its alias list, so differences
    // between them are lost. Use NLDB_ModifyCurrentNetTypeUseMerging to change some bits and keep
    // the rest.
    NldbNet *s = toSurvivor(db);
    if (!s)
        return;
    s->type = type;
    for (NldbNetAlias *e = s->firstAlias; e; e = e->next)
        if (e->net)
            e->net->type = type;
}

void NLDB_ModifyCurrentNetTypeUseMerging(NldbDatabase *db, uint32_t mask, int on)
{
    // Applies the mask to each net's own value, so bits outside the mask may still differ from net
    // to net. Clearing has to reach the members too, because a bit left in one of them would still
    // show in the combined type.
    NldbNet *s = toSurvivor(db);
    if (!s)
        return;
    s->type = bits(s->type, mask, on);
    for (NldbNetAlias *e = s->firstAlias; e; e = e->next)
        if (e->net)
            e->net->type = bits(e->net->type, mask, on);
}

int NLDB_CheckCurrentNetTypeUseMerging(NldbDatabase *db, uint32_t mask)
{
    // One net has to hold all bits of the mask by itself. With mask 0x5, a survivor with 0x1 and a
    // member with 0x4 give 0, although the combined type from NLDB_GetCurrentNetTypeUseMerging is
    // 0x5.
    NldbNet *s = toSurvivor(db);
    if (!s)
        return 0;
    if (hasAll(s->type, mask))
        return 1;
    for (NldbNetAlias *e = s->firstAlias; e; e = e->next)
        if (e->net && hasAll(e->net->type, mask))
            return 1;
    return 0;
}

int NLDB_CheckCurrentNetAnyPowerGroundUseMerging(NldbDatabase *db)
{
    // Here any single bit of kPowerGround in any net of the group is enough, so the test is a
    // plain AND and not hasAll.
    NldbNet *s = toSurvivor(db);
    if (!s)
        return 0;
    if (s->type & kPowerGround)
        return 1;
    for (NldbNetAlias *e = s->firstAlias; e; e = e->next)
        if (e->net && (e->net->type & kPowerGround))
            return 1;
    return 0;
}

int NLDB_MergeNetsByPTR(NldbDatabase *db, NldbNet *netA, NldbNet *netB, NldbNet **result)
{
    return mergeNets(db, netA, netB, result);
}

// ---- selecting by key --------------------------------------------------------------------------

uintptr_t NLDB_SelectBoardByID(NldbDatabase *db, const char *id)
{
    // The key lookups return 1 when the cursor already stands on a match, a handle when the search
    // found another record, and 0 when nothing matched. The 1 is not a pointer, so read the record
    // through the cursor. Board IDs are compared with case whatever ignoreCase says.
    if (!db)
        return 0;
    // The current record is tried first, so among boards with the same ID the cursor stays where
    // it is instead of jumping to the first of them.
    if (db->curBoard && keyEqual(db->curBoard->ID, id, false))
        return 1;
    NldbBoard *b = db->firstBoard;
    while (b && !keyEqual(b->ID, id, false))
        b = b->next;
    // A failed search stores null, so the former board is no longer current. The other key lookups
    // do the same with their cursors.
    return handle(db->curBoard = b);
}

uintptr_t NLDB_SelectComponentByID(NldbDatabase *db, const char *id)
{
    NldbBoard *b = board(db);
    if (!b)
        return 0;
    const bool fold = ignoreCase(db);
    // Returning early keeps the cursor on the present record when several share the ID, and it
    // saves a search when the same key is asked for again and again.
    if (db->curComponent && keyEqual(db->curComponent->ID, id, fold))
        return 1;
    return handle(db->curComponent = findComponent(b, id, fold));
}

uintptr_t NLDB_SelectPartByID(NldbDatabase *db, const char *id)
{
    NldbBoard *b = board(db);
    if (!b)
        return 0;
    const bool fold = ignoreCase(db);
    // Same order as for components: first the current part, then the search on the current board,
    // whose result replaces the cursor even when it is null.
    if (db->curPart && keyEqual(db->curPart->ID, id, fold))
        return 1;
    return handle(db->curPart = findPart(b, id, fold));
}

uintptr_t NLDB_SelectNetByID(NldbDatabase *db, const char *id)
{
    if (!db)
        return 0;
    // Cleared before anything is looked up, so the alias cursor is lost on each outcome: already
    // current, found, not found, or no board.
    db->curAlias = nullptr;
    NldbBoard *b = db->curBoard;
    if (!b)
        return 0;
    const bool fold = ignoreCase(db);
    if (db->curNet && keyEqual(db->curNet->ID, id, fold))
        return 1;
    return handle(db->curNet = findNet(b, id, fold));
}

uintptr_t NLDB_SelectBPortByID(NldbDatabase *db, const char *id)
{
    NldbBoard *b = board(db);
    if (!b)
        return 0;
    const bool fold = ignoreCase(db);
    if (db->curBPort && keyEqual(db->curBPort->ID, id, fold))
        return 1;
    // The `ports` holder of the board is searched with the same function as a part, since both
    // keep their ports in the same kind of list.
    return handle(db->curBPort = findPortByID(&b->ports, id, fold));
}

uintptr_t NLDB_SelectPPortFromCurrentPartByID(NldbDatabase *db, const char *id)
{
    if (!board(db) || !db->curPart)
        return 0;
    const bool fold = ignoreCase(db);
    // The owner test is needed because port names repeat from part to part. If the port cursor
    // stands on port "1" of one part and the part cursor moves to another, a test of the ID alone
    // would report a match on the wrong part.
    if (db->curPPort && ownerOf(db->curPPort) == db->curPart && keyEqual(db->curPPort->ID, id, fold))
        return 1;
    return handle(db->curPPort = findPortByID(db->curPart, id, fold));
}

uintptr_t NLDB_SelectPPortFromCurrentPartByNR(NldbDatabase *db, const char *nr)
{
    if (!board(db) || !db->curPart)
        return 0;
    const bool fold = ignoreCase(db);
    // The same owner test as in the lookup by ID, with NR as the key: a current port of another
    // part does not count as a match.
    if (db->curPPort && ownerOf(db->curPPort) == db->curPart && keyEqual(db->curPPort->NR, nr, fold))
        return 1;
    return handle(db->curPPort = findPortByNR(db->curPart, nr, fold));
}

uintptr_t NLDB_SelectPPortFromCurrentPartByIDandNR(NldbDatabase *db, const char *id, const char *nr)
{
    if (!board(db) || !db->curPart)
        return 0;
    const bool fold = ignoreCase(db);
    NldbPPort *cur = db->curPPort;
    // The shortcut and the search have to judge a port by the same rule, or the result would
    // depend on where the cursor happened to stand. Change matchesIDandNR and findPortByIDandNR
    // together.
    if (cur && ownerOf(cur) == db->curPart && matchesIDandNR(cur->ID, cur->NR, id, nr, fold))
        return 1;
    return handle(db->curPPort = findPortByIDandNR(db->curPart, id, nr, fold));
}

uintptr_t NLDB_SelectPPortFromCurrentPartByCPort(NldbDatabase *db, NldbCPort *cport)
{
    if (!board(db) || !db->curPart)
        return 0;
    NldbPart *part = db->curPart;
    // Testing cport for null matters: a current port without a component port would otherwise
    // compare equal to a null argument and report a match. A null argument instead falls through,
    // clears the cursor and returns 0.
    if (db->curPPort && ownerOf(db->curPPort) == part && cport && db->curPPort->cport == cport)
        return 1;
    NldbPPort *found = nullptr;
    // There are two ways to search, depending on whose component port it is. For one of another
    // component, the list kept with the component port is walked, and as it holds ports of other
    // parts too, it is filtered by owner and the lowest seq is kept: of seq 7 and then 3, the port
    // with 3 wins.
    if (cport && cport->owner != part->component) {
        // the ports that name a component port of another component are listed with it: the
        // earliest of the current part
        for (const NldbPPort *p = PortCPortLink::firstOf(cport); p; p = PortCPortLink::nodeOf(p).next)
            if (ownerOf(p) == part && (!found || p->seq < found->seq))
                found = const_cast<NldbPPort *>(p);
    } else if (cport) {
        // For the part's own component the port list of the part is walked in order, and the first
        // port that names the component port ends the loop.
        for (NldbPPort *p = part->firstPPort; p && !found; p = p->next)
            if (p->cport == cport)
                found = p;
    }
    return handle(db->curPPort = found);
}

uintptr_t NLDB_SelectCPortFromCurrentComponentByID(NldbDatabase *db, const char *id)
{
    if (!board(db) || !db->curComponent)
        return 0;
    const bool fold = ignoreCase(db);
    // As with part ports, the owner is compared before the key, since the same ID can occur in
    // many components. The test uses `owner`, the component whose list holds the port, and not the
    // separate `component` link.
    if (db->curCPort && db->curCPort->owner == db->curComponent && keyEqual(db->curCPort->ID, id, fold))
        return 1;
    return handle(db->curCPort = findCPortByID(db->curComponent, id, fold));
}

uintptr_t NLDB_SelectCPortFromCurrentComponentByNR(NldbDatabase *db, const char *nr)
{
    if (!board(db) || !db->curComponent)
        return 0;
    const bool fold = ignoreCase(db);
    if (db->curCPort && db->curCPort->owner == db->curComponent && keyEqual(db->curCPort->NR, nr, fold))
        return 1;
    return handle(db->curCPort = findCPortByNR(db->curComponent, nr, fold));
}

uintptr_t NLDB_SelectCPortFromCurrentComponentByIDandNR(NldbDatabase *db, const char *id, const char *nr)
{
    if (!board(db) || !db->curComponent)
        return 0;
    const bool fold = ignoreCase(db);
    NldbCPort *cur = db->curCPort;
    // Needs both the right owner and a match under the combined rule, where a missing text in the
    // record does not stop a match if both keys are given.
    if (cur && cur->owner == db->curComponent && matchesIDandNR(cur->ID, cur->NR, id, nr, fold))
        return 1;
    return handle(db->curCPort = findCPortByIDandNR(db->curComponent, id, nr, fold));
}

// ---- selecting by handle -----------------------------------------------------------------------

NldbComponent *NLDB_SelectComponentByPTR(NldbDatabase *db, NldbComponent *h)
{
    // The selections by handle store the pointer as given, and null clears the cursor. Nothing is
    // looked up, so the caller has to pass a live record of this database. Other cursors stay,
    // even if the new record belongs to another board or part.
    return db ? (db->curComponent = h) : nullptr;
}
NldbPart *NLDB_SelectPartByPTR(NldbDatabase *db, NldbPart *h)
{
    return db ? (db->curPart = h) : nullptr;
}
NldbNet *NLDB_SelectNetByPTR(NldbDatabase *db, NldbNet *h)
{
    if (!db)
        return nullptr;
    // Goes through selectNet so that the alias cursor does not keep pointing into the list of the
    // former net.
    selectNet(db, h);
    return h;
}
NldbPPort *NLDB_SelectPPortByPTR(NldbDatabase *db, NldbPPort *h)
{
    return db ? (db->curPPort = h) : nullptr;
}
NldbBPort *NLDB_SelectBPortByPTR(NldbDatabase *db, NldbBPort *h)
{
    return db ? (db->curBPort = h) : nullptr;
}
NldbCPort *NLDB_SelectCPortByPTR(NldbDatabase *db, NldbCPort *h)
{
    return db ? (db->curCPort = h) : nullptr;
}
NldbTerminal *NLDB_SelectTerminalByPTR(NldbDatabase *db, NldbTerminal *h)
{
    return db ? (db->curTerminal = h) : nullptr;
}

// ---- selecting along links ---------------------------------------------------------------------

NldbComponent *NLDB_SelectComponentFromCurrentPart(NldbDatabase *db)
{
    // Null can mean two things here. With no current part the component cursor is left as it was;
    // with a part that has no component the cursor is set to null. The other selections along
    // links that return a pointer behave the same way.
    return db && db->curPart ? (db->curComponent = db->curPart->component) : nullptr;
}
NldbPart *NLDB_SelectPartFromCurrentPPort(NldbDatabase *db)
{
    return db && db->curPPort ? (db->curPart = db->curPPort->part) : nullptr;
}
NldbCPort *NLDB_SelectCPortFromCurrentPPort(NldbDatabase *db)
{
    return db && db->curPPort ? (db->curCPort = db->curPPort->cport) : nullptr;
}
NldbTerminal *NLDB_SelectTerminalFromCurrentPPort(NldbDatabase *db)
{
    return db && db->curPPort ? (db->curTerminal = db->curPPort->terminal) : nullptr;
}
NldbTerminal *NLDB_SelectTerminalFromCurrentBPort(NldbDatabase *db)
{
    return db && db->curBPort ? (db->curTerminal = db->curBPort->terminal) : nullptr;
}
NldbComponent *NLDB_SelectComponentFromCurrentCPort(NldbDatabase *db)
{
    return db && db->curCPort ? (db->curComponent = db->curCPort->component) : nullptr;
}
int NLDB_SelectNetFromCurrentTerminal(NldbDatabase *db)
{
    if (!db || !db->curTerminal)
        return 0;
    // If the terminal has no net, the net cursor becomes null and the result is 0. The alias
    // cursor is cleared in both cases. Merging is ignored: the net selected is the terminal's own.
    selectNet(db, db->curTerminal->net);
    return db->curNet ? 1 : 0;
}
int NLDB_SelectPPortFromCurrentTerminal(NldbDatabase *db)
{
    if (!db || !db->curTerminal)
        return 0;
    NldbPPort *p = db->curTerminal->port;
    // A terminal has one port field for both kinds of port, and the part link tells them apart. A
    // board port here sets the part port cursor to null and returns 0, so a caller can try this
    // function and its board port counterpart in turn.
    db->curPPort = p && p->part ? p : nullptr;
    return db->curPPort ? 1 : 0;
}
int NLDB_SelectBPortFromCurrentTerminal(NldbDatabase *db)
{
    if (!db || !db->curTerminal)
        return 0;
    NldbPPort *p = db->curTerminal->port;
    // The opposite test: a port with a part is not a board port, so it clears the cursor.
    db->curBPort = p && !p->part ? p : nullptr;
    return db->curBPort ? 1 : 0;
}

// ---- creating ----------------------------------------------------------------------------------

int NLDB_CreateBoard(NldbContext *ctx, NldbDatabase *db, const char *id, const char *sourceFile, uint32_t type)
{
    if (!ctx || !db)
        return 0;
    // The cursor moves only after success. The new board does not reset the cursors for nets,
    // parts and components, which may still point into another board.
    NldbBoard *b = createBoard(ctx, db, id, sourceFile, type);
    if (!b)
        return 0;
    db->curBoard = b;
    return 1;
}

int NLDB_CreateComponent(NldbContext *ctx, NldbDatabase *db, const char *id)
{
    NldbBoard *b = board(db);
    if (!ctx || !b)
        return 0;
    // The board decides through insertFront whether new records go to the front or the back of
    // their list. The other creating functions ask the same question, apart from the bottom
    // variant for parts.
    NldbComponent *c = createComponent(ctx, b, id, insertFront(b));
    if (!c)
        return 0;
    db->curComponent = c;
    return 1;
}

static NldbPart *newPart(NldbContext *ctx, NldbDatabase *db, const char *id, bool bottomRule)
{
    NldbBoard *b = board(db);
    if (!ctx || !b)
        return nullptr;
    // Two separate rules choose the end of the list. The ordinary one is insertFront; the bottom
    // variant looks at the kBottomPartsFront bit of the netlist type instead. So despite the name,
    // a part made through a bottom function goes to the front when that bit is set.
    bool front = bottomRule ? (b->netlistType & kBottomPartsFront) != 0 : insertFront(b);
    return createPart(ctx, b, id, front);
}

int NLDB_CreatePart(NldbContext *ctx, NldbDatabase *db, const char *id)
{
    NldbPart *p = newPart(ctx, db, id, false);
    if (!p)
        return 0;
    // This is the difference from the PTR variants: here the new part becomes current, and the
    // caller gets just 1 or 0.
    db->curPart = p;
    return 1;
}

int NLDB_CreatePartAndAddToBottom(NldbContext *ctx, NldbDatabase *db, const char *id)
{
    NldbPart *p = newPart(ctx, db, id, true);
    if (!p)
        return 0;
    db->curPart = p;
    return 1;
}

NldbPart *NLDB_CreatePartPTR(NldbContext *ctx, NldbDatabase *db, const char *id)
{
    // Hands the new part to the caller and leaves the part cursor where it was, so parts can be
    // added without disturbing a walk. Ports created afterwards still go to the current part, not
    // to this one.
    return newPart(ctx, db, id, false);
}

NldbPart *NLDB_CreatePartPTRAndAddToBottom(NldbContext *ctx, NldbDatabase *db, const char *id)
{
    return newPart(ctx, db, id, true);
}

int NLDB_CreateNet(NldbContext *ctx, NldbDatabase *db, const char *id)
{
    NldbBoard *b = board(db);
    if (!ctx || !b)
        return 0;
    NldbNet *n = createNet(ctx, b, id, insertFront(b));
    if (!n)
        return 0;
    // A new net becomes current through selectNet, which also drops the alias cursor of the net
    // before it.
    selectNet(db, n);
    return 1;
}

int NLDB_CreatePPort(NldbContext *ctx, NldbDatabase *db, const char *id, const char *nr)
{
    NldbBoard *b = board(db);
    if (!ctx || !b || !db->curPart)
        return 0;
    // The port is added to the current part, but the front or back rule comes from the current
    // board. No component port is looked up here; NLDB_CreateFullPPort does that as well.
    NldbPPort *p = createPort(ctx, db->curPart, id, nr, insertFront(b));
    if (!p)
        return 0;
    db->curPPort = p;
    return 1;
}

int NLDB_CreateBPort(NldbContext *ctx, NldbDatabase *db, const char *id)
{
    NldbBoard *b = board(db);
    if (!ctx || !b)
        return 0;
    // A board port is made with the `ports` holder of the board as its owner and without an NR,
    // which is why board ports are looked up and checked for duplicates by ID alone.
    NldbPPort *p = createPort(ctx, &b->ports, id, nullptr, insertFront(b));
    if (!p)
        return 0;
    db->curBPort = p;
    return 1;
}

int NLDB_CreateCPort(NldbContext *ctx, NldbDatabase *db, const char *id, const char *nr)
{
    NldbBoard *b = board(db);
    if (!ctx || !b || !db->curComponent)
        return 0;
    NldbCPort *c = createCPort(ctx, db->curComponent, id, nr, insertFront(b));
    if (!c)
        return 0;
    db->curCPort = c;
    return 1;
}

int NLDB_CreateTerminal(NldbContext *ctx, NldbDatabase *db)
{
    NldbBoard *b = board(db);
    if (!ctx || !b || !db->curNet)
        return 0;
    // The terminal is made in the current net with no port named. Connect it afterwards with the
    // link functions, or use one of the Full functions to do both in one call.
    NldbTerminal *t = createTerminal(ctx, db->curNet, insertFront(b));
    if (!t)
        return 0;
    db->curTerminal = t;
    return 1;
}

// ---- creating with links -----------------------------------------------------------------------

int NLDB_CreateFullCPort(NldbContext *ctx, NldbDatabase *db, const char *id, const char *nr, uint32_t direction)
{
    NldbBoard *b = board(db);
    if (!ctx || !b || !db->curComponent)
        return 0;
    // Has to be taken before the lookup, because a lookup that finds nothing sets the cursor to
    // null.
    NldbCPort *const before = db->curCPort;
    // An existing component port is recognised by its NR alone and keeps its ID, even if the `id`
    // passed in differs. Without an NR there is nothing to recognise it by, so a new one is made
    // each time.
    if (!nr || !NLDB_SelectCPortFromCurrentComponentByNR(db, nr)) {
        NldbCPort *c = createCPort(ctx, db->curComponent, id, nr, insertFront(b));
        if (!c) {
            db->curCPort = before; // a failed call leaves the cursors as they were
            return 0;
        }
        db->curCPort = c;
    }
    // Applies to a port that was found as well as to a new one, so a repeated call replaces the
    // direction set earlier.
    db->curCPort->direction = direction;
    linkCPortComponent(db->curCPort, db->curComponent);
    touch(db);
    return 1;
}

int NLDB_CreateFullPPort(NldbContext *ctx, NldbDatabase *db, const char *id, const char *nr, uint32_t direction)
{
    // The reason for a failure is dropped here, so the caller sees 0 for both. The state differs,
    // though: after a failed allocation the cursors are as before, while for a part without a
    // component the new port remains and is current.
    bool oom = false;
    return createFullPPort(ctx, db, id, nr, direction, &oom);
}

int NLDB_CreateFullBPort(NldbContext *ctx, NldbDatabase *db, const char *id, uint32_t direction)
{
    return createFullBPort(ctx, db, id, direction);
}

int NLDB_CreateFullBTerminal(NldbContext *ctx, NldbDatabase *db, const char *id, uint32_t direction)
{
    NldbBoard *b = board(db);
    if (!ctx || !b || !db->curNet)
        return 0;
    const Cursors saved = saveCursors(db);
    // The terminal is made before the port on purpose. If this step fails nothing has changed yet,
    // whereas an existing port would already have had its direction overwritten if it had come
    // first.
    NldbTerminal *t = createTerminal(ctx, db->curNet, insertFront(b));
    if (!t)
        return 0;
    if (!createFullBPort(ctx, db, id, direction)) {
        removeTerminal(db, t); // only an allocation fails here: nothing of the call stays
        restoreCursors(db, saved);
        return 0;
    }
    // Reached once both records exist, so a failed call leaves no link behind. The terminal cursor
    // is set last, after the board port cursor has been set by the call above.
    linkPortAndTerminal(db->curBPort, t);
    db->curTerminal = t;
    return 1;
}

int NLDB_CreateFullPTerminal(NldbContext *ctx, NldbDatabase *db, const char *id, const char *nr, uint32_t direction)
{
    NldbBoard *b = board(db);
    if (!ctx || !b || !db->curNet || !db->curPart)
        return 0;
    // Taken before the first change, so the saved cursors cannot refer to the new terminal that a
    // failure removes again.
    const Cursors saved = saveCursors(db);
    NldbTerminal *t = createTerminal(ctx, db->curNet, insertFront(b));
    if (!t)
        return 0;
    // Set early because one kind of failure below keeps the terminal: if the part has no
    // component, the call returns 0 and the new terminal stays as the current one.
    db->curTerminal = t;
    bool oom = false;
    if (!createFullPPort(ctx, db, id, nr, direction, &oom)) {
        // Only a failed allocation is undone. For a part without a component, the terminal and the
        // part port both stay, but they are not linked to each other, and the cursors stay on
        // them.
        if (oom) {
            removeTerminal(db, t);
            restoreCursors(db, saved);
        }
        return 0;
    }
    linkPortAndTerminal(db->curPPort, t);
    db->curTerminal = t;
    return 1;
}

// ---- removing ----------------------------------------------------------------------------------

#define NLDB_REMOVE(Kind, Type, cursor, remover, needsBoard)                                              \
    Type *NLDB_RemoveCurrent##Kind(NldbContext *ctx, NldbDatabase *db)                                    \
    {                                                                                                     \
        if (!ctx || !db || !db->cursor || ((needsBoard) && !db->curBoard))                                \
            return nullptr;                                                                               \
        Type *victim = db->cursor;                                                                        \
        db->watch = victim->next;                                                                         \
        remover(db, victim);                                                                              \
        Type *next = static_cast<Type *>(db->watch);                                                      \
        db->watch = nullptr;                                                                              \
        return db->cursor = next;                                                                         \
    }

// Removing returns the record that followed, or null after the last one, and makes it current, so
// a list is emptied by selecting the first record and removing until null. The successor is parked
// in db->watch and read back after the remover has run, so a change the remover makes to it
// counts. A local copy would miss that. Terminals and board ports also need a current board.
NLDB_REMOVE(Board, NldbBoard, curBoard, removeBoard, false)
NLDB_REMOVE(Component, NldbComponent, curComponent, removeComponent, false)
NLDB_REMOVE(Part, NldbPart, curPart, removePart, false)
NLDB_REMOVE(Net, NldbNet, curNet, removeNet, false)
NLDB_REMOVE(Terminal, NldbTerminal, curTerminal, removeTerminal, true)
NLDB_REMOVE(PPort, NldbPPort, curPPort, removePort, false)
NLDB_REMOVE(CPort, NldbCPort, curCPort, removeCPort, false)
NLDB_REMOVE(BPort, NldbBPort, curBPort, removePort, true)

// ---- reading fields ----------------------------------------------------------------------------

#define NLDB_GET(Name, Type, cursor, expr)                                                                \
    Type NLDB_GetCurrent##Name(NldbDatabase *db)                                                          \
    {                                                                                                     \
        if (!db || !db->cursor)                                                                           \
            return 0;                                                                                     \
        auto *r = db->cursor;                                                                             \
        (void)r;                                                                                          \
        return (expr);                                                                                    \
    }

NLDB_GET(BoardID, const char *, curBoard, r->ID)
NLDB_GET(BoardDesignRevision, const char *, curBoard, r->designRevision)
NLDB_GET(BoardNetlistType, uint32_t, curBoard, r->netlistType)
NLDB_GET(BoardNumberOfComponents, uint32_t, curBoard, r->componentCount)
NLDB_GET(BoardNumberOfParts, uint32_t, curBoard, r->partCount)
NLDB_GET(BoardNumberOfNets, uint32_t, curBoard, r->netCount)
NLDB_GET(BoardNumberOfBPorts, uint32_t, curBoard, r->ports.pportCount)

NLDB_GET(ComponentID, const char *, curComponent, r->ID)
NLDB_GET(ComponentID2, const char *, curComponent, r->ID2)
NLDB_GET(ComponentLibInfoType, uint32_t, curComponent, r->libInfoType)
NLDB_GET(ComponentPTR, NldbComponent *, curComponent, r)
NLDB_GET(ComponentNumberOfCPorts, uint32_t, curComponent, r->cportCount)
NLDB_GET(ComponentType, uint32_t, curComponent, r->type)

NLDB_GET(PartID, const char *, curPart, r->ID)
NLDB_GET(PartID2, const char *, curPart, r->ID2)
NLDB_GET(PartPTR, NldbPart *, curPart, r)
NLDB_GET(PartNumberOfPPorts, uint32_t, curPart, r->pportCount)
NLDB_GET(PartNumberOfCPorts, uint32_t, curPart, r->component ? r->component->cportCount : 0u)
NLDB_GET(PartType, uint32_t, curPart, r->type)
NLDB_GET(PartComponentID, const char *, curPart, r->component ? r->component->ID : nullptr)
NLDB_GET(PartComponentType, uint32_t, curPart, r->component ? r->component->type : 0u)
NLDB_GET(PartComponentPTR, NldbComponent *, curPart, r->component)
NLDB_GET(PartFirstPPortPTR, NldbPPort *, curPart, r->firstPPort)

NLDB_GET(NetID, const char *, curNet, r->ID)
NLDB_GET(NetID2, const char *, curNet, r->ID2)
NLDB_GET(NetPTR, NldbNet *, curNet, r)
NLDB_GET(NetNumberOfTerminals, uint32_t, curNet, r->terminalCount)
NLDB_GET(NetType, uint32_t, curNet, r->type)
NLDB_GET(NetAliasNetID, const char *, curAlias, r->net ? r->net->ID : nullptr)

uint32_t NLDB_GetCurrentNetNumberOfAliasNets(NldbDatabase *db)
{
    // The aliases are counted by walking the list each time, so the cost grows with its length.
    // For a merged member this counts the member's own entries, not those of its survivor.
    if (!db || !db->curNet)
        return 0;
    uint32_t count = 0;
    for (const NldbNetAlias *e = db->curNet->firstAlias; e; e = e->next)
        ++count;
    return count;
}

// The generated getters give 0 or null both when there is no current record and when a link on the
// way is missing. For example, NLDB_GetCurrentTerminalPortPartID is null without a terminal,
// without a port, and for a board port, which has no part. Texts are returned as the record's own
// pointer, so they hold no longer than the text does.
NLDB_GET(TerminalType, uint32_t, curTerminal, r->type)
NLDB_GET(TerminalPTR, NldbTerminal *, curTerminal, r)
NLDB_GET(TerminalNetID, const char *, curTerminal, r->net ? r->net->ID : nullptr)
NLDB_GET(TerminalNetPTR, NldbNet *, curTerminal, r->net)
NLDB_GET(TerminalPPortPTR, NldbPPort *, curTerminal, r->port)
NLDB_GET(TerminalPortID, const char *, curTerminal, r->port ? r->port->ID : nullptr)
NLDB_GET(TerminalPortNR, const char *, curTerminal, r->port ? r->port->NR : nullptr)
NLDB_GET(TerminalPortPartID, const char *, curTerminal, r->port && r->port->part ? r->port->part->ID : nullptr)
NLDB_GET(TerminalPortDirection, uint32_t, curTerminal, r->port ? r->port->direction : 0u)
NLDB_GET(TerminalPortType, uint32_t, curTerminal, r->port ? r->port->type : 0u)

NLDB_GET(PPortID, const char *, curPPort, r->ID)
NLDB_GET(PPortNR, const char *, curPPort, r->NR)
NLDB_GET(PPortPTR, NldbPPort *, curPPort, r)
NLDB_GET(PPortDirection, uint32_t, curPPort, r->direction)
NLDB_GET(PPortType, uint32_t, curPPort, r->type)
NLDB_GET(PPortTerminalPTR, NldbTerminal *, curPPort, r->terminal)
NLDB_GET(PPortNetID, const char *, curPPort, r->terminal && r->terminal->net ? r->terminal->net->ID : nullptr)
NLDB_GET(PPortNetPTR, NldbNet *, curPPort, r->terminal ? r->terminal->net : nullptr)
NLDB_GET(PPortPartID, const char *, curPPort, r->part ? r->part->ID : nullptr)
NLDB_GET(PPortPartPTR, NldbPart *, curPPort, r->part)
NLDB_GET(PPortCPortID, const char *, curPPort, r->cport ? r->cport->ID : nullptr)
NLDB_GET(PPortCPortNR, const char *, curPPort, r->cport ? r->cport->NR : nullptr)
NLDB_GET(PPortCPortPTR, NldbCPort *, curPPort, r->cport)

NLDB_GET(CPortID, const char *, curCPort, r->ID)
NLDB_GET(CPortNR, const char *, curCPort, r->NR)
NLDB_GET(CPortPTR, NldbCPort *, curCPort, r)
NLDB_GET(CPortDirection, uint32_t, curCPort, r->direction)
NLDB_GET(CPortType, uint32_t, curCPort, r->type)
NLDB_GET(CPortComponentID, const char *, curCPort, r->component ? r->component->ID : nullptr)
NLDB_GET(CPortComponentPTR, NldbComponent *, curCPort, r->component)

NLDB_GET(BPortID, const char *, curBPort, r->ID)
NLDB_GET(BPortPTR, NldbBPort *, curBPort, r)
NLDB_GET(BPortDirection, uint32_t, curBPort, r->direction)
NLDB_GET(BPortType, uint32_t, curBPort, r->type)
NLDB_GET(BPortTerminalPTR, NldbTerminal *, curBPort, r->terminal)
NLDB_GET(BPortNetID, const char *, curBPort, r->terminal && r->terminal->net ? r->terminal->net->ID : nullptr)
NLDB_GET(BPortNetPTR, NldbNet *, curBPort, r->terminal ? r->terminal->net : nullptr)

// ---- flags -------------------------------------------------------------------------------------

uint32_t NLDB_IsCurrentNetAlreadyHandled(NldbDatabase *db)
{
    // The value is kept as the caller set it, and 0 stands for "not handled" as well as for "no
    // current net". NLDB_ResetAllNetsTempFlag puts it back to 0.
    return db && db->curNet ? db->curNet->handled : 0;
}
void NLDB_SetCurrentNetAlreadyHandled(NldbDatabase *db, uint32_t value)
{
    if (db && db->curNet)
        db->curNet->handled = value;
}
uint32_t NLDB_IsCurrentNetAliasAlreadyHandled(NldbDatabase *db)
{
    // Reads the flag of the net behind the alias entry, not a flag of the entry. It is the same
    // field the functions for the current net use, so marking a net one way shows the other way
    // too.
    return db && db->curAlias && db->curAlias->net ? db->curAlias->net->handled : 0;
}
void NLDB_SetCurrentNetAliasAlreadyHandled(NldbDatabase *db, uint32_t value)
{
    if (db && db->curAlias && db->curAlias->net)
        db->curAlias->net->handled = value;
}
void NLDB_ResetAllNetsTempFlag(NldbDatabase *db)
{
    // Covers the nets of the current board only, merged members included. Call it before a pass
    // that uses the flags, or marks from an earlier pass will still be there.
    if (NldbBoard *b = board(db))
        for (NldbNet *n = b->firstNet; n; n = n->next)
            n->handled = 0;
}
uint32_t NLDB_IsCurrentTerminalPortSelfSensing(NldbDatabase *db)
{
    // The value belongs to the port. A terminal without a port reports 0, just like a port whose
    // value is 0.
    return db && db->curTerminal && db->curTerminal->port ? db->curTerminal->port->selfSensing : 0;
}

// ---- writing texts -----------------------------------------------------------------------------
// The board and component writers need a context; those of parts, nets and ports work without.

void NLDB_SetCurrentBoardID(NldbContext *ctx, NldbDatabase *db, const char *text)
{
    // Boards are found by comparing IDs along their list, so the text can be replaced directly
    // with setText.
    if (ctx && db && db->curBoard)
        setText(ctx, &db->curBoard->ID, text);
}
void NLDB_SetCurrentBoardDesignRevision(NldbContext *ctx, NldbDatabase *db, const char *text)
{
    if (ctx && db && db->curBoard)
        setText(ctx, &db->curBoard->designRevision, text);
}
void NLDB_SetCurrentComponentID(NldbContext *ctx, NldbDatabase *db, const char *text)
{
    // The ID is the key that findComponent searches by, so it has its own setter, while ID2 is not
    // used as a key in these functions and is stored as plain text. Parts and nets are handled the
    // same way. Keep to the setters when changing an ID.
    if (ctx && db && db->curComponent)
        setComponentID(ctx, db->curComponent, text);
}
void NLDB_SetCurrentComponentID2(NldbContext *ctx, NldbDatabase *db, const char *text)
{
    if (ctx && db && db->curComponent)
        setText(ctx, &db->curComponent->ID2, text);
}
void NLDB_SetCurrentPartID(NldbContext *ctx, NldbDatabase *db, const char *text)
{
    if (db && db->curPart)
        setPartID(ctx, db->curPart, text);
}
void NLDB_SetCurrentPartID2(NldbContext *ctx, NldbDatabase *db, const char *text)
{
    if (db && db->curPart)
        setText(ctx, &db->curPart->ID2, text);
}
void NLDB_SetCurrentNetID(NldbContext *ctx, NldbDatabase *db, const char *text)
{
    if (db && db->curNet)
        setNetID(ctx, db->curNet, text);
}
void NLDB_SetCurrentNetID2(NldbContext *ctx, NldbDatabase *db, const char *text)
{
    if (db && db->curNet)
        setText(ctx, &db->curNet->ID2, text);
}
void NLDB_SetCurrentPPortID(NldbContext *ctx, NldbDatabase *db, const char *text)
{
    // The flag passed to setPortText picks the field: false for the ID, true for the NR. The
    // component port setter uses the same convention.
    if (db && db->curPPort)
        setPortText(ctx, db->curPPort, false, text);
}
void NLDB_SetCurrentPPortNR(NldbContext *ctx, NldbDatabase *db, const char *text)
{
    if (db && db->curPPort)
        setPortText(ctx, db->curPPort, true, text);
}
void NLDB_SetCurrentCPortID(NldbContext *ctx, NldbDatabase *db, const char *text)
{
    if (db && db->curCPort)
        setCPortText(ctx, db->curCPort, false, text);
}
void NLDB_SetCurrentCPortNR(NldbContext *ctx, NldbDatabase *db, const char *text)
{
    if (db && db->curCPort)
        setCPortText(ctx, db->curCPort, true, text);
}
void NLDB_SetCurrentBPortID(NldbContext *ctx, NldbDatabase *db, const char *text)
{
    // Board ports share the port setter with part ports. There is no matching function for NR, as
    // board ports are created without one.
    if (db && db->curBPort)
        setPortText(ctx, db->curBPort, false, text);
}

// ---- writing values ----------------------------------------------------------------------------

#define NLDB_SETV(Name, cursor, field)                                                                    \
    void NLDB_SetCurrent##Name(NldbDatabase *db, uint32_t value)                                          \
    {                                                                                                     \
        if (db && db->cursor)                                                                             \
            db->cursor->field = value;                                                                    \
    }

// These setters replace the whole value. For the netlist type that includes the kBottomPartsFront
// bit, which decides where later parts are inserted; NLDB_AddCurrentBoardNetlistType keeps the
// bits that are already set. Without a current record the call does nothing and reports nothing.
NLDB_SETV(BoardNetlistType, curBoard, netlistType)
NLDB_SETV(ComponentLibInfoType, curComponent, libInfoType)
NLDB_SETV(ComponentType, curComponent, type)
NLDB_SETV(PartType, curPart, type)
NLDB_SETV(NetType, curNet, type)
NLDB_SETV(TerminalType, curTerminal, type)
NLDB_SETV(PPortDirection, curPPort, direction)
NLDB_SETV(PPortType, curPPort, type)
NLDB_SETV(PPortSelfSensing, curPPort, selfSensing)
NLDB_SETV(CPortDirection, curCPort, direction)
NLDB_SETV(CPortType, curCPort, type)
NLDB_SETV(BPortDirection, curBPort, direction)
NLDB_SETV(BPortType, curBPort, type)

void NLDB_AddCurrentBoardNetlistType(NldbDatabase *db, uint32_t value)
{
    // Can only add bits. To clear one, read the value, change it and write it back with
    // NLDB_SetCurrentBoardNetlistType.
    if (db && db->curBoard)
        db->curBoard->netlistType |= value;
}
void NLDB_SetCurrentPartComponentType(NldbDatabase *db, uint32_t value)
{
    // The type is written to the component, so other parts linked to the same component see the
    // new value too. The part's own type does not change.
    if (db && db->curPart && db->curPart->component)
        db->curPart->component->type = value;
}
void NLDB_SetCurrentPPortCPortDirection(NldbDatabase *db, uint32_t value)
{
    // Changes the component port behind the current part port. The direction of the part port is a
    // separate field and stays as it is, so set both if they have to agree.
    if (db && db->curPPort && db->curPPort->cport)
        db->curPPort->cport->direction = value;
}
void NLDB_SetCurrentPPortCPortType(NldbDatabase *db, uint32_t value)
{
    if (db && db->curPPort && db->curPPort->cport)
        db->curPPort->cport->type = value;
}
void NLDB_SetCurrentPPortCPortSelfSensing(NldbDatabase *db, uint32_t value)
{
    if (db && db->curPPort && db->curPPort->cport)
        db->curPPort->cport->selfSensing = value;
}
void NLDB_SetCurrentPPortPartPTR(NldbDatabase *db, NldbPart *part)
{
    // Takes the part as an argument, so the part cursor is neither needed nor moved.
    // NLDB_SetCurrentPPortPart sets the same link from the cursor.
    if (db && db->curPPort) {
        linkPortPart(db->curPPort, part);
        touch(db);
    }
}

// ---- writing links from cursors ----------------------------------------------------------------

#define NLDB_LINK(Name, from, to, linker)                                                                 \
    void NLDB_SetCurrent##Name(NldbDatabase *db)                                                          \
    {                                                                                                     \
        if (db && db->from && db->to) {                                                                   \
            linker(db->from, db->to);                                                                     \
            touch(db);                                                                                    \
        }                                                                                                 \
    }

// Each of these needs both cursors to be set, so they can make or replace a link but not clear
// one. Terminal to port and port to terminal are set by separate functions; the Full functions
// that make a terminal use linkPortAndTerminal instead. Select both records before the call, as a
// missing one makes it do nothing.
NLDB_LINK(PartComponent, curPart, curComponent, linkPartComponent)
NLDB_LINK(TerminalNet, curTerminal, curNet, linkTerminalNet)
NLDB_LINK(TerminalPPort, curTerminal, curPPort, linkTerminalPort)
NLDB_LINK(TerminalBPort, curTerminal, curBPort, linkTerminalPort)
NLDB_LINK(PPortPart, curPPort, curPart, linkPortPart)
NLDB_LINK(PPortCPort, curPPort, curCPort, linkPortCPort)
NLDB_LINK(PPortTerminal, curPPort, curTerminal, linkPortTerminal)
NLDB_LINK(CPortComponent, curCPort, curComponent, linkCPortComponent)
NLDB_LINK(BPortTerminal, curBPort, curTerminal, linkPortTerminal)

// ---- testing bits ------------------------------------------------------------------------------

#define NLDB_CHECK(Name, cursor, expr)                                                                    \
    int NLDB_CheckCurrent##Name(NldbDatabase *db, uint32_t mask)                                          \
    {                                                                                                     \
        if (!db || !db->cursor)                                                                           \
            return 0;                                                                                     \
        auto *r = db->cursor;                                                                             \
        return hasAll((expr), mask);                                                                      \
    }

NLDB_CHECK(BoardNetlistType, curBoard, r->netlistType)
NLDB_CHECK(ComponentType, curComponent, r->type)
NLDB_CHECK(PartType, curPart, r->type)
NLDB_CHECK(NetType, curNet, r->type)
NLDB_CHECK(TerminalType, curTerminal, r->type)
NLDB_CHECK(PPortDirection, curPPort, r->direction)
NLDB_CHECK(PPortType, curPPort, r->type)
NLDB_CHECK(CPortDirection, curCPort, r->direction)
NLDB_CHECK(CPortType, curCPort, r->type)
NLDB_CHECK(BPortDirection, curBPort, r->direction)
NLDB_CHECK(BPortType, curBPort, r->type)

int NLDB_CheckCurrentPartComponentType(NldbDatabase *db, uint32_t mask)
{
    // A part without a component gives 0 for any mask, even for mask 0, which passes when a
    // component is there.
    if (!db || !db->curPart || !db->curPart->component)
        return 0;
    return hasAll(db->curPart->component->type, mask);
}

int NLDB_CheckCurrentNetAnyPowerGround(NldbDatabase *db)
{
    // One bit of kPowerGround is enough. Only the type of the current net counts;
    // NLDB_CheckCurrentNetAnyPowerGroundUseMerging looks at the whole merged group.
    return db && db->curNet && (db->curNet->type & kPowerGround) ? 1 : 0;
}

// ---- testing the cursor ------------------------------------------------------------------------

int NLDB_CheckCurrentComponent(NldbDatabase *db)
{
    // These tests tell whether a cursor is set, for example whether a walk has run off its end or
    // a lookup has failed. They say nothing about whether the record belongs to the current board.
    return db && db->curComponent ? 1 : 0;
}
int NLDB_CheckCurrentPart(NldbDatabase *db)
{
    return db && db->curPart ? 1 : 0;
}
int NLDB_CheckCurrentNet(NldbDatabase *db)
{
    return db && db->curNet ? 1 : 0;
}
int NLDB_CheckCurrentCPort(NldbDatabase *db)
{
    return db && db->curCPort ? 1 : 0;
}
int NLDB_CheckCurrentPPort(NldbDatabase *db)
{
    return db && db->curPPort ? 1 : 0;
}
int NLDB_CheckCurrentBPort(NldbDatabase *db)
{
    return db && db->curBPort ? 1 : 0;
}
int NLDB_CheckCurrentTerminal(NldbDatabase *db)
{
    return db && db->curTerminal ? 1 : 0;
}

// ---- changing bits -----------------------------------------------------------------------------

#define NLDB_MODIFY(Name, cursor, field)                                                                  \
    void NLDB_ModifyCurrent##Name(NldbDatabase *db, uint32_t mask, int on)                                \
    {                                                                                                     \
        if (db && db->cursor)                                                                             \
            db->cursor->field = bits(db->cursor->field, mask, on);                                        \
    }

// Changes just the bits of the mask and keeps the others, unlike the setters above, which replace
// the whole value. A nonzero `on` sets the bits, zero clears them.
NLDB_MODIFY(ComponentType, curComponent, type)
NLDB_MODIFY(NetType, curNet, type)
NLDB_MODIFY(TerminalType, curTerminal, type)
NLDB_MODIFY(PPortDirection, curPPort, direction)
NLDB_MODIFY(CPortDirection, curCPort, direction)
NLDB_MODIFY(BPortDirection, curBPort, direction)

// ---- board-wide values -------------------------------------------------------------------------

uint32_t NLDB_GetCumulativeComponentType(NldbDatabase *db)
{
    // Combines the type bits of all components of the board, so a set bit means that at least one
    // component has it. No board and an empty board both give 0. Two bits in the result may come
    // from two different components.
    uint32_t type = 0;
    if (NldbBoard *b = board(db))
        for (NldbComponent *c = b->firstComponent; c; c = c->next)
            type |= c->type;
    return type;
}
uint32_t NLDB_GetCumulativePartType(NldbDatabase *db)
{
    uint32_t type = 0;
    if (NldbBoard *b = board(db))
        for (NldbPart *p = b->firstPart; p; p = p->next)
            type |= p->type;
    return type;
}
uint32_t NLDB_GetCumulativeNetType(NldbDatabase *db)
{
    // Merged members are in the board list as well, so their bits are included without going
    // through the alias lists.
    uint32_t type = 0;
    if (NldbBoard *b = board(db))
        for (NldbNet *n = b->firstNet; n; n = n->next)
            type |= n->type;
    return type;
}
uint32_t NLDB_GetNumberOfIctParts(NldbDatabase *db)
{
    // Counts parts by the type bit alone. The predicates for parts further down also rule out
    // certain bits, so counting with them can give a lower number.
    uint32_t count = 0;
    if (NldbBoard *b = board(db))
        for (NldbPart *p = b->firstPart; p; p = p->next)
            count += (p->type & NLDB_DEVICE_ICT) ? 1 : 0;
    return count;
}
uint32_t NLDB_GetNumberOfBScanParts(NldbDatabase *db)
{
    uint32_t count = 0;
    if (NldbBoard *b = board(db))
        for (NldbPart *p = b->firstPart; p; p = p->next)
            count += (p->type & NLDB_DEVICE_BSCAN) ? 1 : 0;
    return count;
}

// ---- predicates --------------------------------------------------------------------------------

#define NLDB_PREDICATE(Name, cursor, need, exclude)                                                       \
    int NLDB_Current##Name(NldbDatabase *db)                                                              \
    {                                                                                                     \
        if (!db || !db->cursor)                                                                           \
            return 0;                                                                                     \
        uint32_t t = db->cursor->type;                                                                    \
        return (t & (need)) == (need) && !(t & (exclude)) ? 1 : 0;                                        \
    }

// `need` lists bits that must all be set and `exclude` bits of which none may be. A part of type
// 0x1001 passes PartIsBST, as 0x1 is set and 0x4 is not, but fails PartIsActiveBST because 0x1000
// is excluded there; NLDB_ConvertDeviceTypeToString calls that combination bypass. The component
// predicates exclude nothing, so they can say yes where the one for parts says no.
NLDB_PREDICATE(ComponentIsBST, curComponent, 0x1u, 0u)
NLDB_PREDICATE(ComponentIsFlash, curComponent, 0x100u, 0u)
NLDB_PREDICATE(ComponentIsICT, curComponent, 0x80u, 0u)
NLDB_PREDICATE(ComponentIsConnector, curComponent, 0x2u, 0u)
NLDB_PREDICATE(PartIsBST, curPart, 0x1u, 0x4u)
NLDB_PREDICATE(PartIsActiveBST, curPart, 0x1u, 0x4u | 0x1000u | 0x10000u)
NLDB_PREDICATE(PartIsFlash, curPart, 0x100u, 0x4u)
NLDB_PREDICATE(PartIsICT, curPart, 0x80u, 0x4u)
NLDB_PREDICATE(PartIsConnector, curPart, 0x2u, 0x4u)

// ---- duplicate checks --------------------------------------------------------------------------

uintptr_t NLDB_CheckForNetDuplicity(NldbDatabase *db, int checkBefore)
{
    NldbBoard *b = board(db);
    if (!b)
        return 0;
    // Without a current net the check starts at the first one and makes it current, so the call
    // can move the cursor. A duplicate that is found is returned but not selected.
    if (!db->curNet)
        selectNet(db, b->firstNet);
    if (!db->curNet)
        return 0;
    return listDuplicity<NldbNet>(db->curNet, firstNetLike, NldbKindNet, false, checkBefore != 0, db);
}

uintptr_t NLDB_CheckForPartDuplicity(NldbDatabase *db, int checkBefore)
{
    NldbBoard *b = board(db);
    if (!b)
        return 0;
    // The cursor is set to the first part if there was none, and it stays there after the call. To
    // check a whole board, step the part cursor and call this for each part.
    if (!db->curPart)
        db->curPart = b->firstPart;
    if (!db->curPart)
        return 0;
    return listDuplicity<NldbPart>(db->curPart, firstPartLike, NldbKindPart, false, checkBefore != 0, db);
}

uintptr_t NLDB_CheckForComponentDuplicity(NldbDatabase *db, int checkBefore)
{
    NldbBoard *b = board(db);
    if (!b)
        return 0;
    if (!db->curComponent)
        db->curComponent = b->firstComponent;
    if (!db->curComponent)
        return 0;
    // Returns 0, 1 or the handle of a later component, as listDuplicity gives it. With checkBefore
    // at 0 the result is never 1, so anything nonzero can be used as a pointer.
    return listDuplicity<NldbComponent>(db->curComponent, firstComponentLike, NldbKindComponent, false,
                                        checkBefore != 0, db);
}

uintptr_t NLDB_CheckForBPortDuplicity(NldbDatabase *db, int checkBefore)
{
    NldbBoard *b = board(db);
    if (!b)
        return 0;
    if (!db->curBPort)
        db->curBPort = b->ports.firstPPort;
    if (!db->curBPort)
        return 0;
    // Always compares by ID. The lookup searches the owner of the port, which is the same holder
    // the first board port is taken from above.
    return listDuplicity<NldbPPort>(db->curBPort, firstPortByID, NldbKindPort, false, checkBefore != 0, db);
}

int NLDB_CheckForPPortDuplicity(NldbDatabase *db, int byId, int checkBefore)
{
    if (!board(db) || !db->curPart)
        return 0;
    if (!db->curPPort)
        db->curPPort = db->curPart->firstPPort;
    // A port cursor left over from another part is not replaced by the first port of the current
    // part: the call returns 0. Select a port of the current part first, or clear the cursor.
    if (!db->curPPort || ownerOf(db->curPPort) != db->curPart)
        return 0;
    bool byNR = !byId;
    // Unlike the checks for nets, parts and components, this gives plain 1 or 0, so an earlier and
    // a later duplicate look the same and no handle is passed out.
    return listDuplicity<NldbPPort>(db->curPPort, byNR ? firstPortByNR : firstPortByID, NldbKindPort, byNR,
                                    checkBefore != 0, db)
               ? 1
               : 0;
}

int NLDB_CheckForCPortDuplicity(NldbDatabase *db, int byId, int checkBefore)
{
    if (!board(db) || !db->curComponent)
        return 0;
    if (!db->curCPort)
        db->curCPort = db->curComponent->firstCPort;
    // The same rule as for part ports: a current component port that belongs to another component
    // gives 0 and the cursor stays.
    if (!db->curCPort || db->curCPort->owner != db->curComponent)
        return 0;
    bool byNR = !byId;
    return listDuplicity<NldbCPort>(db->curCPort, byNR ? firstCPortByNR : firstCPortByID, NldbKindCPort, byNR,
                                    checkBefore != 0, db)
               ? 1
               : 0;
}

int NLDB_CheckForTerminalDuplicity(NldbDatabase *db, int byId, int allNets)
{
    // The flag is turned round on the way: the caller says "by ID", the function underneath takes
    // "by NR". Zero for byId therefore means a comparison by NR.
    return terminalDuplicity(db, !byId, allNets != 0);
}

// ---- texts of codes ----------------------------------------------------------------------------

const char *NLDB_ConvertDirectionToString(uint32_t direction)
{
    // Compares the whole value and not single bits, so a value with further bits set falls to the
    // default text. The texts returned here and by the two functions below are string constants
    // and must not be freed or changed.
    switch (direction) {
    case NLDB_DIR_INPUT:
        return "INPUT";
    case NLDB_DIR_OUTPUT:
        return "OUTPUT";
    case NLDB_DIR_INOUT:
        return "INOUT";
    default:
        return "<unknown>";
    }
}

const char *NLDB_ConvertDeviceTypeToString(uint32_t t)
{
    // The first match wins, so the order of the tests sets the priority when several bits are set.
    // Type 0x5001 has both 0x1000 and 0x4000 and is reported as bypass, because that is tested
    // first.
    if (t & 0x1) {
        if (t & 0x1000)
            return "BScan in Bypass";
        if (t & 0x4000)
            return "BScan PLD";
        if (t & 0x2000)
            return "BScan with special Bidir IO";
        return "BScan";
    }
    if (t & 0x80)
        return "In-circuit-tester";
    // The pull-up and pull-down bits count only together with 0x40: 0x48 gives the pull-up text,
    // while 0x8 alone runs through to the unknown text. With both set, pull-up wins.
    if (t & 0x40) {
        if (t & 0x8)
            return "Pull-up resistor";
        if (t & 0x10)
            return "Pull-down resistor";
        return "Resistor";
    }
    if (t & 0x2)
        return "Connector";
    if (t & 0x800)
        return "Capacitor";
    if (t & 0x100)
        return "Flash Memory";
    // Reached only when none of the bits above is set, so a connector that also has 0x4, type 0x6,
    // is still reported as a connector.
    if (t & 0x4)
        return "Parallel";
    if (t & 0x20)
        return "Transparent";
    return "<unknown>";
}

const char *NLDB_ConvertNetlistTypeToString(uint32_t t)
{
    if (t & 0x10)
        return "BNET";
    if (t & 0x40)
        return "EDIF";
    // The three KXL versions need 0x20 and a version bit together; 0x20 or 0x1 alone gives the
    // unknown text. The lowest version is tested first, so 0x23 gives "KXL 1.0". The two tests
    // above come first: 0x31 gives "BNET".
    if ((t & 0x21) == 0x21)
        return "KXL 1.0";
    if ((t & 0x22) == 0x22)
        return "KXL 1.1";
    if ((t & 0x24) == 0x24)
        return "KXL 2.0";
    return "<unknown>";
}

// ---- handle functions --------------------------------------------------------------------------

NldbPart *NLDB_GetPartPTRByID(NldbDatabase *db, const char *id)
{
    // Finds a part on the current board without moving the part cursor. The result is the pointer
    // or null, with no special value 1 as in NLDB_SelectPartByID.
    NldbBoard *b = board(db);
    return b ? findPart(b, id, ignoreCase(db)) : nullptr;
}

NldbPPort *NLDB_GetPPortPTRFromPartPTRByID(NldbDatabase *db, NldbPart *part, const char *id)
{
    // Searches the part passed in, so neither a current part nor a current board is asked for
    // here. The database is needed to learn whether case is ignored.
    return db && part ? findPortByID(part, id, ignoreCase(db)) : nullptr;
}

NldbPPort *NLDB_GetPPortPTRFromPartPTRByNR(NldbDatabase *db, NldbPart *part, const char *nr)
{
    return db && part ? findPortByNR(part, nr, ignoreCase(db)) : nullptr;
}

NldbPPort *NLDB_GetPPortPTRFromPartPTRByIDandNR(NldbDatabase *db, NldbPart *part, const char *id, const char *nr)
{
    return db && part ? findPortByIDandNR(part, id, nr, ignoreCase(db)) : nullptr;
}

void NLDB_SetPartPTRComponentPTR(NldbContext *ctx, NldbPart *part, NldbComponent *component)
{
    if (!ctx || !part)
        return;
    // There is no database parameter, so the database is reached through the owner of the part.
    // The part cursor plays no role, and the component is passed on even if it is null.
    linkPartComponent(part, component);
    touch(databaseOf(part->owner));
}

NldbComponent *NLDB_GetPartPTRComponentPTR(NldbContext *ctx, NldbPart *part)
{
    // The context is only tested, not used otherwise; without it the answer is null even for a
    // part that has a component.
    return ctx && part ? part->component : nullptr;
}

void NLDB_SetCurrentPartPPortListPTR(NldbDatabase *db, NldbPPort *first)
{
    if (!db || !db->curPart)
        return;
    NldbPart *part = db->curPart;
    // If `first` is already in this part, the list is cut instead of replaced: the ports before it
    // are removed and it becomes the head. With P1, P2, P3 and first = P2, P1 goes and P2, P3
    // stay. Going on to the code below would remove the very ports that were asked for.
    if (first && ownerOf(first) == part) {
        while (part->firstPPort && part->firstPPort != first)
            removePort(db, part->firstPPort);
        return;
    }
    // Has to come before the removals. If it fails, the call returns while the part still has its
    // old ports; after the loop below they could not be brought back.
    if (!reservePortChain(nullptr, part, first))
        return;
    while (part->firstPPort)
        removePort(db, part->firstPPort);
    appendPortChain(nullptr, db, part, first);
}

void NLDB_AppendPartPTRPPortListPTR(NldbContext *ctx, NldbPart *part, NldbPPort *first)
{
    if (!ctx || !part)
        return;
    // Adds to the ports the part already has, whereas NLDB_SetCurrentPartPPortListPTR clears them
    // first. The part is given directly, so the part cursor is neither used nor moved.
    appendPortChain(ctx, nullptr, part, first);
}

} // extern "C"

namespace {

int createFullBPort(NldbContext *ctx, NldbDatabase *db, const char *id, uint32_t direction)
{
    NldbBoard *b = board(db);
    if (!ctx || !b)
        return 0;
    // Kept because the lookup below sets the cursor to null when it finds nothing, and that would
    // otherwise remain after a failed creation.
    NldbPPort *const before = db->curBPort;
    // A null ID skips the lookup, so such a call makes a new port each time. With an ID, an
    // existing port is used again.
    if (!id || !NLDB_SelectBPortByID(db, id)) {
        NldbPPort *p = createPort(ctx, &b->ports, id, nullptr, insertFront(b));
        if (!p) {
            db->curBPort = before; // a failed call leaves the cursors as they were
            return 0;
        }
        db->curBPort = p;
    }
    // Overwrites the direction of an existing port too, so the last call for an ID decides.
    db->curBPort->direction = direction;
    return 1;
}

// Works in three steps: find or make the port in the current part, find or make the component port
// of the same NR in the part's component, then link the two. On success the port, component and
// component port cursors stand on the records used, and both ports carry the direction given.
int createFullPPort(NldbContext *ctx, NldbDatabase *db, const char *id, const char *nr, uint32_t direction, bool *oom)
{
    *oom = false;
    NldbBoard *b = board(db);
    if (!ctx || !b || !db->curPart)
        return 0;
    NldbPart *part = db->curPart;
    // Taken before the lookup, since that can already change the port cursor, and the component
    // cursors change further down.
    const Cursors saved = saveCursors(db);
    // Stays null when an existing port is used. The undo code below depends on it to tell a port
    // made by this call from one that was there before.
    NldbPPort *created = nullptr;
    if (!NLDB_SelectPPortFromCurrentPartByIDandNR(db, id, nr)) {
        created = createPort(ctx, part, id, nr, insertFront(b), true);
        if (!created) {
            *oom = true;
            restoreCursors(db, saved);
            return 0;
        }
        db->curPPort = created;
    }
    NldbPPort *port = db->curPPort;
    // An existing port is changed before the step that can still fail, so its direction and part
    // link are kept here to be put back.
    const uint32_t oldDirection = port->direction;
    NldbPart *oldPart = port->part;
    port->direction = direction;
    linkPortPart(port, part);
    // NLDB_CreateFullCPort works on the current component, so the cursor has to stand on the
    // component of this part before the call. Otherwise the component port could end up in an
    // unrelated component.
    db->curComponent = part->component;
    if (!db->curComponent)
        return 0; // no component to take the component port: the part port stays, as made
    if (!NLDB_CreateFullCPort(ctx, db, id, nr, direction)) {
        // only an allocation fails here: the call leaves nothing behind
        *oom = true;
        // A port made by this call is removed again, while one that existed gets back its old
        // direction and part link. Either way this comes before the cursors are restored, so that
        // the saved values are the last ones written.
        if (created) {
            removePort(db, created);
        } else {
            port->direction = oldDirection;
            linkPortPart(port, oldPart);
        }
        restoreCursors(db, saved);
        return 0;
    }
    // The link is made last, when both ports exist. NLDB_CreateFullCPort has left the component
    // port cursor on the right record, whether it was found or newly made.
    linkPortCPort(port, db->curCPort);
    touch(db);
    return 1;
}

} // namespace
