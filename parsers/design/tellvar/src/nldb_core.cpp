// Records, lists, links, removal cascades, merging and copying of the netlist database.
#include <climits>
#include <cstring>

#include "nldb_index.h"
#include "nldb_lists.h"
#include "nldb_pool.h"

namespace nldb {

// ---- owners of part ports and terminals ------------------------------------------------------

NldbPart *ownerKeptApart(const NldbPPort *port)
{
    NldbPart **owner = PortOwnerApart::find(port);
    return owner ? *owner : nullptr;
}

NldbNet *ownerKeptApart(const NldbTerminal *terminal)
{
    NldbNet **owner = TerminalOwnerApart::find(terminal);
    return owner ? *owner : nullptr;
}

// Keeps the owner of `r` beside the records, while its link names another record.
template <class Apart, class R, class O> static void keepOwnerApart(R *r, O *owner)
{
    Apart::get(r) = owner;
    r->ownerApart = 1;
}

// The owner is read from the link again once the link names it.
template <class Apart, class R, class O> static void settleOwner(R *r, const O *link)
{
    if (r->ownerApart && link && *Apart::find(r) == link) {
        Apart::drop(r);
        r->ownerApart = 0;
    }
}

// For a record that is freed.
template <class Apart, class R> static void forgetOwner(R *r)
{
    if (r->ownerApart)
        Apart::drop(r);
}

// A change of the link that the owner is read from keeps the owner: it is kept apart while the
// link changes (the link's own upkeep asks for the owner), and read from the link again when the
// link names it.
template <class Link, class Apart, class R, class T> static void setOwnersLink(R *r, T *target)
{
    T *const current = Link::targetOf(r);
    if (current == target)
        return;
    if (!r->ownerApart)
        keepOwnerApart<Apart>(r, current);
    Link::set(r, target);
    settleOwner<Apart>(r, target);
}

static void setPortPart(NldbPPort *port, NldbPart *part)
{
    setOwnersLink<PortPartLink, PortOwnerApart>(port, part);
}

// ---- links -------------------------------------------------------------------------------------

// The part's ports leave their component ports' lists while the part's component changes, since
// whether a port is listed there depends on it (see OwnComponent).
static void setPartComponent(NldbPart *part, NldbComponent *component)
{
    if (part->component == component)
        return;
    for (NldbPPort *p = part->firstPPort; p; p = p->next)
        PortCPortLink::hide(p);
    PartComponentLink::set(part, component);
    for (NldbPPort *p = part->firstPPort; p; p = p->next)
        PortCPortLink::show(p);
}

void linkPartComponent(NldbPart *part, NldbComponent *component)
{
    setPartComponent(part, component);
}
void linkPortCPort(NldbPPort *port, NldbCPort *cport)
{
    PortCPortLink::set(port, cport);
}
void linkPortPart(NldbPPort *port, NldbPart *part)
{
    setPortPart(port, part);
}
void linkPortTerminal(NldbPPort *port, NldbTerminal *terminal)
{
    PortTerminalLink::set(port, terminal);
}
void linkTerminalPort(NldbTerminal *terminal, NldbPPort *port)
{
    TerminalPortLink::set(terminal, port);
}
void linkTerminalNet(NldbTerminal *terminal, NldbNet *net)
{
    setOwnersLink<TerminalNetLink, TerminalOwnerApart>(terminal, net);
}
void linkCPortComponent(NldbCPort *cport, NldbComponent *component)
{
    CPortComponentLink::set(cport, component);
}
void linkPortAndTerminal(NldbPPort *port, NldbTerminal *terminal)
{
    if (!port->terminal && !terminal->port) {
        port->terminal = terminal; // each link is returned by the other: neither is entered
        terminal->port = port;
        return;
    }
    TerminalPortLink::set(terminal, port);
    PortTerminalLink::set(port, terminal);
}

// ---- positions ---------------------------------------------------------------------------------

static int64_t nextSeq(NldbDatabase *db, bool front)
{
    if (!db)
        return 0;
    return front ? --db->seqLo : ++db->seqHi;
}

// Ports keep their position in 29 bits (see NldbPPort). Positions are only ever compared within
// one list, so when a database's port counters reach the end of that range, every port list of
// the database is numbered again from 0 in its order, which keeps every comparison as it was.
static_assert(sizeof(NldbPPort) == 72, "a port's bookkeeping fits the gap of its documented fields");

static void renumberPorts(NldbDatabase *db)
{
    int32_t longest = 0;
    const auto number = [&longest](NldbPart *owner) {
        int32_t n = 0;
        for (NldbPPort *p = owner->firstPPort; p; p = p->next)
            p->seq = n++;
        longest = n > longest ? n : longest;
    };
    for (NldbBoard *b = db->firstBoard; b; b = b->next) {
        number(&b->ports);
        for (NldbPart *part = b->firstPart; part; part = part->next)
            number(part);
    }
    db->portSeqLo = 0;
    db->portSeqHi = longest - 1;
}

static int32_t nextPortSeq(NldbDatabase *db, bool front)
{
    if (!db)
        return 0;
    if (front ? db->portSeqLo == kPortSeqFirst : db->portSeqHi == kPortSeqLast)
        renumberPorts(db);
    return front ? --db->portSeqLo : ++db->portSeqHi;
}

// ---- database and boards -----------------------------------------------------------------------

NldbDatabase *newDatabase(NldbContext *context)
{
    auto *db = static_cast<NldbDatabase *>(Nldb_Alloc(context, sizeof(NldbDatabase)));
    return db;
}

void freeTerminalDupCache(NldbDatabase *db); // nldb_duplicates.cpp

void freeDatabase(NldbDatabase *db)
{
    if (!db)
        return;
    while (db->firstBoard)
        removeBoard(db, db->firstBoard);
    freeTerminalDupCache(db);
    poolRelease(db->pool);
    Nldb_Free(db);
}

static NldbBoard *createBoardAt(NldbContext *context, NldbDatabase *db, const char *id, const char *sourceFile,
                                uint32_t type, int frontRule)
{
    if (!db)
        return nullptr;
    auto *board = static_cast<NldbBoard *>(Nldb_Alloc(context, sizeof(NldbBoard)));
    if (!board)
        return nullptr;
    bool failed = false;
    board->ID = Nldb_StrDup(context, id, &failed);
    if (!failed)
        board->sourceFile = Nldb_StrDup(context, sourceFile, &failed);
    if (failed) {
        Nldb_Free(board->ID);
        Nldb_Free(board);
        return nullptr;
    }
    bool front = (type & kInsertFront) != 0;
    if (type == NLDB_NETLIST_EDIF)
        type = (type & ~kIgnoreCase) | kInsertFront;
    else
        type = (type | kIgnoreCase) & ~kInsertFront;
    if (frontRule == 1)
        front = (type & kInsertFront) != 0; // a copy follows the re-derived type
    board->netlistType = type;
    board->owner = db;
    board->ports.owner = board;
    board->ports.isHolder = true;
    if (front)
        BoardList::pushFront(db, board);
    else
        BoardList::pushBack(db, board);
    touch(db);
    return board;
}

NldbBoard *createBoard(NldbContext *context, NldbDatabase *db, const char *id, const char *sourceFile, uint32_t type)
{
    return createBoardAt(context, db, id, sourceFile, type, 0);
}

// ---- creation ----------------------------------------------------------------------------------

template <class T> static void setNR(T *r, char *nr)
{
    r->NR = nr;
}
static void setNR(NldbComponent *, char *) {}
static void setNR(NldbPart *, char *) {}
static void setNR(NldbNet *, char *) {}

// The bytes of key texts stored behind a record when it was made (see allocKeyedRecord).
template <class T> static void noteTail(T *r, size_t idBytes, size_t nrBytes)
{
    r->tailBytes = static_cast<uint32_t>(idBytes + nrBytes);
}
template <class T> static size_t tailBytesOf(const T *r)
{
    return r->tailBytes;
}
// A port notes only which texts are there: they are never written after, even when the port
// takes another key (stored elsewhere), so their lengths give the tail's.
static void noteTail(NldbPPort *p, size_t idBytes, size_t nrBytes)
{
    p->idInTail = idBytes != 0;
    p->nrInTail = nrBytes != 0;
}
static size_t tailBytesOf(const NldbPPort *p)
{
    const char *tail = reinterpret_cast<const char *>(p + 1);
    size_t bytes = p->idInTail ? std::strlen(tail) + 1 : 0;
    if (p->nrInTail)
        bytes += std::strlen(tail + bytes) + 1;
    return bytes;
}

// Frees a key text unless it sits in the record's own block (see allocKeyedRecord).
template <class T> static void freeKeyText(const T *r, char *text)
{
    if (!text)
        return;
    const auto at = reinterpret_cast<uintptr_t>(text), tail = reinterpret_cast<uintptr_t>(r + 1);
    if (at < tail || at >= tail + tailBytesOf(r))
        Nldb_Free(text);
}

template <class T> static T *allocRecord(NldbContext *context, NldbDatabase *db)
{
    return static_cast<T *>(poolAlloc(context, &db->pool, sizeof(T)));
}
static void freeRecord(NldbTerminal *t)
{
    poolFree(t, sizeof(NldbTerminal));
}

// A record with its key texts copied into the same block, right behind it: one allocation
// instead of three, and no allocation overhead per text. `nr` may be null, and so may `id`.
template <class T>
static T *allocKeyedRecord(NldbContext *context, NldbDatabase *db, const char *id, const char *nr)
{
    const size_t idBytes = id ? std::strlen(id) + 1 : 0, nrBytes = nr ? std::strlen(nr) + 1 : 0;
    auto *r = static_cast<T *>(poolAlloc(context, &db->pool, sizeof(T) + idBytes + nrBytes));
    if (!r)
        return nullptr;
    char *tail = reinterpret_cast<char *>(r + 1);
    noteTail(r, idBytes, nrBytes);
    if (id) {
        std::memcpy(tail, id, idBytes);
        r->ID = tail;
    }
    if (nr) {
        std::memcpy(tail + idBytes, nr, nrBytes);
        setNR(r, tail + idBytes);
    }
    return r;
}

template <class T> static void freeRecord(T *r)
{
    poolFree(r, sizeof(T) + tailBytesOf(r));
}

NldbComponent *createComponent(NldbContext *context, NldbBoard *board, const char *id, bool front)
{
    if (!board)
        return nullptr;
    auto *c = allocKeyedRecord<NldbComponent>(context, board->owner, id, nullptr);
    if (!c)
        return nullptr;
    if (!indexReserve(context, NldbKindComponent, board, 1)) {
        freeRecord(c);
        return nullptr;
    }
    c->owner = board;
    c->seq = nextSeq(board->owner, front);
    if (front)
        ComponentList::pushFront(board, c);
    else
        ComponentList::pushBack(board, c);
    indexInsert(NldbKindComponent, c);
    touch(board->owner);
    return c;
}

NldbPart *createPart(NldbContext *context, NldbBoard *board, const char *id, bool front)
{
    if (!board)
        return nullptr;
    auto *p = allocKeyedRecord<NldbPart>(context, board->owner, id, nullptr);
    if (!p)
        return nullptr;
    if (!indexReserve(context, NldbKindPart, board, 1)) {
        freeRecord(p);
        return nullptr;
    }
    p->owner = board;
    p->seq = nextSeq(board->owner, front);
    if (front)
        PartList::pushFront(board, p);
    else
        PartList::pushBack(board, p);
    indexInsert(NldbKindPart, p);
    touch(board->owner);
    return p;
}

NldbNet *createNet(NldbContext *context, NldbBoard *board, const char *id, bool front)
{
    if (!board)
        return nullptr;
    auto *n = allocKeyedRecord<NldbNet>(context, board->owner, id, nullptr);
    if (!n)
        return nullptr;
    if (!indexReserve(context, NldbKindNet, board, 1)) {
        freeRecord(n);
        return nullptr;
    }
    n->owner = board;
    n->seq = nextSeq(board->owner, front);
    if (front)
        NetList::pushFront(board, n);
    else
        NetList::pushBack(board, n);
    indexInsert(NldbKindNet, n);
    touch(board->owner);
    return n;
}

NldbPPort *createPort(NldbContext *context, NldbPart *owner, const char *id, const char *nr, bool front,
                      bool linkPart)
{
    if (!owner)
        return nullptr;
    auto *p = allocKeyedRecord<NldbPPort>(context, owner->owner->owner, id, nr);
    if (!p)
        return nullptr;
    if (!indexReserve(context, NldbKindPort, owner, 1)) {
        freeRecord(p);
        return nullptr;
    }
    if (linkPart && !owner->isHolder)
        p->part = owner; // the link to the owner is entered nowhere
    else
        keepOwnerApart<PortOwnerApart>(p, owner);
    NldbDatabase *db = databaseOf(owner->owner);
    p->seq = nextPortSeq(db, front);
    if (front)
        PortList::pushFront(owner, p);
    else
        PortList::pushBack(owner, p);
    indexInsert(NldbKindPort, p);
    touch(db);
    return p;
}

NldbCPort *createCPort(NldbContext *context, NldbComponent *owner, const char *id, const char *nr, bool front)
{
    if (!owner)
        return nullptr;
    auto *c = allocKeyedRecord<NldbCPort>(context, owner->owner->owner, id, nr);
    if (!c)
        return nullptr;
    if (!indexReserve(context, NldbKindCPort, owner, 1)) {
        freeRecord(c);
        return nullptr;
    }
    c->owner = owner;
    NldbDatabase *db = databaseOf(owner->owner);
    c->seq = nextSeq(db, front);
    if (front)
        CPortList::pushFront(owner, c);
    else
        CPortList::pushBack(owner, c);
    indexInsert(NldbKindCPort, c);
    touch(db);
    return c;
}

NldbTerminal *createTerminal(NldbContext *context, NldbNet *owner, bool front)
{
    if (!owner)
        return nullptr;
    auto *t = allocRecord<NldbTerminal>(context, owner->owner->owner);
    if (!t)
        return nullptr;
    t->net = owner; // the link to the owner is entered nowhere
    if (front)
        TerminalList::pushFront(owner, t);
    else
        TerminalList::pushBack(owner, t);
    touch(databaseOf(owner->owner));
    return t;
}

// ---- texts -------------------------------------------------------------------------------------

bool setText(NldbContext *context, char **field, const char *text)
{
    bool failed = false;
    char *copy = Nldb_StrDup(context, text, &failed);
    if (failed)
        return false;
    Nldb_Free(*field);
    *field = copy;
    return true;
}

template <class T> static bool setKeyed(NldbContext *context, T *rec, uint8_t kind, char **field, const char *text,
                                       NldbDatabase *db)
{
    bool failed = false;
    char *copy = Nldb_StrDup(context, text, &failed);
    if (failed)
        return false;
    // The new keys may open new groups while the old ones stay taken by other records.
    if (!indexReserve(context, kind, ownerOf(rec), 1)) {
        Nldb_Free(copy);
        return false;
    }
    indexRemove(kind, rec);
    freeKeyText(rec, *field);
    *field = copy;
    indexInsert(kind, rec);
    touch(db);
    return true;
}

bool setComponentID(NldbContext *context, NldbComponent *c, const char *text)
{
    return setKeyed(context, c, NldbKindComponent, &c->ID, text, databaseOf(c->owner));
}
bool setPartID(NldbContext *context, NldbPart *p, const char *text)
{
    return setKeyed(context, p, NldbKindPart, &p->ID, text, databaseOf(p->owner));
}
bool setNetID(NldbContext *context, NldbNet *n, const char *text)
{
    return setKeyed(context, n, NldbKindNet, &n->ID, text, databaseOf(n->owner));
}
bool setPortText(NldbContext *context, NldbPPort *p, bool nr, const char *text)
{
    return setKeyed(context, p, NldbKindPort, nr ? &p->NR : &p->ID, text,
                    databaseOf(ownerOf(p) ? ownerOf(p)->owner : nullptr));
}
bool setCPortText(NldbContext *context, NldbCPort *c, bool nr, const char *text)
{
    return setKeyed(context, c, NldbKindCPort, nr ? &c->NR : &c->ID, text,
                    databaseOf(c->owner ? c->owner->owner : nullptr));
}

// ---- removal -----------------------------------------------------------------------------------

// Clears every cursor of `db` that points at `rec`, and moves the successor watch past it.
static void forgetIn(NldbDatabase *db, const void *rec, void *next)
{
    if (!db)
        return;
    if (db->curBoard == rec)
        db->curBoard = nullptr;
    if (db->curComponent == rec)
        db->curComponent = nullptr;
    if (db->curPart == rec)
        db->curPart = nullptr;
    if (db->curNet == rec)
        db->curNet = nullptr;
    if (db->curAlias == rec)
        db->curAlias = nullptr;
    if (db->curCPort == rec)
        db->curCPort = nullptr;
    if (db->curPPort == rec)
        db->curPPort = nullptr;
    if (db->curBPort == rec)
        db->curBPort = nullptr;
    if (db->curTerminal == rec)
        db->curTerminal = nullptr;
    if (db->watch == rec)
        db->watch = next;
    touch(db);
}

static void forget(NldbDatabase *caller, NldbDatabase *own, const void *rec, void *next)
{
    forgetIn(own, rec, next);
    if (caller != own)
        forgetIn(caller, rec, next);
}

static void removeAlias(NldbDatabase *caller, NldbNetAlias *e)
{
    NldbNet *owner = e->owner;
    AliasNetLink::clear(e);
    forget(caller, databaseOf(owner->owner), e, e->next);
    AliasList::unlink(owner, e);
    Nldb_Free(e);
}

static void removeTerminalWith(NldbDatabase *caller, NldbTerminal *t, bool cascadeBoardPort)
{
    NldbPPort *port = t->port;
    NldbNet *owner = ownerOf(t);
    if (port && port->terminal == t) {
        // links that name each other are entered nowhere
        port->terminal = nullptr;
        t->port = nullptr;
    } else {
        TerminalPortLink::clear(t);
    }
    PortTerminalLink::clearAll(t); // any other port's terminal link
    if (t->ownerApart) {
        TerminalNetLink::clear(t);
        forgetOwner<TerminalOwnerApart>(t);
    } // else the link names the owner and is entered nowhere
    forget(caller, databaseOf(owner->owner), t, t->next);
    TerminalList::unlink(owner, t);
    freeRecord(t);
    // A terminal of a board port takes the board port with it. Only ports that really are in a
    // board's port list are removed this way: a part port whose part link is not set yet stays.
    if (cascadeBoardPort && port && !port->part && isBoardPort(port))
        removePort(caller, port);
}

void removeTerminal(NldbDatabase *caller, NldbTerminal *terminal)
{
    if (terminal)
        removeTerminalWith(caller, terminal, true);
}

void removePort(NldbDatabase *caller, NldbPPort *p)
{
    if (!p)
        return;
    NldbPart *owner = ownerOf(p);
    NldbTerminal *t = p->terminal;
    if (t && t->port == p) {
        // links that name each other are entered nowhere
        p->terminal = nullptr;
        t->port = nullptr;
    } else {
        PortTerminalLink::clear(p);
        if (t)
            TerminalPortLink::clear(t);
    }
    if (t)
        removeTerminalWith(caller, t, false);
    TerminalPortLink::clearAll(p); // further terminals that named this port lose the link
    PortCPortLink::clear(p);
    if (p->ownerApart)
        PortPartLink::clear(p);
    // else the link names the owner and is entered nowhere; it stays for the owner's look-ups below
    indexRemove(NldbKindPort, p);
    forget(caller, databaseOf(owner->owner), p, p->next);
    PortList::unlink(owner, p);
    forgetOwner<PortOwnerApart>(p);
    freeKeyText(p, p->ID);
    freeKeyText(p, p->NR);
    freeRecord(p);
}

void removeCPort(NldbDatabase *caller, NldbCPort *c)
{
    if (!c)
        return;
    NldbComponent *owner = c->owner;
    PortCPortLink::clearAll(c);
    // the ports of the component's own parts, which are not listed with it
    for (NldbPart *part = owner->partRefs.first; part; part = part->componentRef.next)
        for (NldbPPort *p = part->firstPPort; p; p = p->next)
            if (p->cport == c)
                PortCPortLink::clear(p);
    CPortComponentLink::clear(c);
    indexRemove(NldbKindCPort, c);
    forget(caller, databaseOf(owner->owner), c, c->next);
    CPortList::unlink(owner, c);
    freeKeyText(c, c->ID);
    freeKeyText(c, c->NR);
    freeRecord(c);
}

void removePart(NldbDatabase *caller, NldbPart *p)
{
    if (!p || p->isHolder)
        return;
    while (p->firstPPort)
        removePort(caller, p->firstPPort);
    indexDropTable(&p->index);
    PortPartLink::clearAll(p);
    setPartComponent(p, nullptr);
    indexRemove(NldbKindPart, p);
    NldbBoard *board = p->owner;
    forget(caller, databaseOf(board), p, p->next);
    PartList::unlink(board, p);
    freeKeyText(p, p->ID);
    Nldb_Free(p->ID2);
    freeRecord(p);
}

void removeComponent(NldbDatabase *caller, NldbComponent *c)
{
    if (!c)
        return;
    NldbBoard *board = c->owner;
    Nldb_Free(c->reserved1);
    Nldb_Free(c->reserved2);
    c->reserved1 = c->reserved2 = nullptr;
    // Parts of the board that instantiate this component go with it; parts elsewhere that were
    // pointed at it only lose the link.
    for (NldbPart *p = c->partRefs.first; p;) {
        NldbPart *next = p->componentRef.next;
        if (p->owner == board)
            removePart(caller, p);
        p = next;
    }
    while (NldbPart *p = c->partRefs.first)
        setPartComponent(p, nullptr);
    while (c->firstCPort)
        removeCPort(caller, c->firstCPort);
    indexDropTable(&c->index);
    CPortComponentLink::clearAll(c);
    indexRemove(NldbKindComponent, c);
    forget(caller, databaseOf(board), c, c->next);
    ComponentList::unlink(board, c);
    freeKeyText(c, c->ID);
    Nldb_Free(c->ID2);
    freeRecord(c);
}

// Keeps the merge group of `n` whole when `n` leaves it: a member is dropped from its survivor's
// alias list; a survivor hands the group to its first member.
static void leaveMergeGroup(NldbDatabase *caller, NldbNet *n)
{
    if (!n->merged && n->firstAlias && n->firstAlias->net && n->firstAlias->net != n) {
        NldbNet *heir = n->firstAlias->net;
        for (NldbNetAlias *e = heir->firstAlias; e;) {
            NldbNetAlias *next = e->next;
            if (e->net == n)
                removeAlias(caller, e);
            e = next;
        }
        heir->merged = 0;
        for (NldbNetAlias *e = n->firstAlias->next; e;) {
            NldbNetAlias *next = e->next;
            NldbNet *member = e->net;
            if (member && member != heir && member != n) {
                AliasList::unlink(n, e);
                e->owner = heir;
                AliasList::pushBack(heir, e);
                for (NldbNetAlias *m = member->firstAlias; m; m = m->next)
                    if (m->net == n)
                        AliasNetLink::set(m, heir);
            }
            e = next;
        }
    }
    // Whatever still names this net (a survivor's entry for a member) is dropped.
    while (NldbNetAlias *e = n->aliasRefs.first) {
        if (e->owner == n)
            AliasNetLink::clear(e);
        else
            removeAlias(caller, e);
    }
}

void removeNet(NldbDatabase *caller, NldbNet *n)
{
    if (!n)
        return;
    leaveMergeGroup(caller, n);
    while (n->firstTerminal)
        removeTerminalWith(caller, n->firstTerminal, true);
    while (n->firstAlias)
        removeAlias(caller, n->firstAlias);
    TerminalNetLink::clearAll(n);
    indexRemove(NldbKindNet, n);
    NldbBoard *board = n->owner;
    forget(caller, databaseOf(board), n, n->next);
    NetList::unlink(board, n);
    freeKeyText(n, n->ID);
    Nldb_Free(n->ID2);
    freeRecord(n);
}

void removeBoard(NldbDatabase *caller, NldbBoard *b)
{
    if (!b)
        return;
    // Everything of the board goes: its records leave no key tables to keep up to date.
    indexDropTable(&b->index);
    indexDropTable(&b->netIndex);
    indexDropTable(&b->componentIndex);
    indexDropTable(&b->ports.index);
    for (NldbPart *p = b->firstPart; p; p = p->next)
        indexDropTable(&p->index);
    for (NldbComponent *c = b->firstComponent; c; c = c->next)
        indexDropTable(&c->index);
    while (b->firstComponent)
        removeComponent(caller, b->firstComponent);
    while (b->firstPart)
        removePart(caller, b->firstPart);
    while (b->ports.firstPPort)
        removePort(caller, b->ports.firstPPort);
    while (b->firstNet)
        removeNet(caller, b->firstNet);
    PortPartLink::clearAll(&b->ports);
    NldbDatabase *db = b->owner;
    forget(caller, db, b, b->next);
    BoardList::unlink(db, b);
    Nldb_Free(b->ID);
    Nldb_Free(b->designRevision);
    Nldb_Free(b->sourceFile);
    Nldb_Free(b);
}

// ---- port chains -------------------------------------------------------------------------------

bool reservePortChain(NldbContext *context, NldbPart *part, const NldbPPort *first)
{
    uint32_t n = 0;
    for (const NldbPPort *p = first; p; p = p->next)
        ++n;
    return !part || indexReserve(context, NldbKindPort, part, n);
}

void appendPortChain(NldbContext *context, NldbDatabase *caller, NldbPart *part, NldbPPort *first)
{
    (void)caller;
    if (!part || !first || !ownerOf(first))
        return;
    NldbPart *from = ownerOf(first);
    if (from == part)
        return; // the chain already ends the part's list
    if (!reservePortChain(context, part, first))
        return;
    NldbDatabase *db = databaseOf(part->owner);
    for (NldbPPort *p = first; p;) {
        NldbPPort *next = p->next;
        indexRemove(NldbKindPort, p);
        PortList::unlink(from, p);
        // the link to the port's part is entered with that part unless it is the owner
        NldbPart *linked = p->part;
        setPortPart(p, nullptr);
        PortCPortLink::hide(p);
        keepOwnerApart<PortOwnerApart>(p, part);
        setPortPart(p, linked);
        PortCPortLink::show(p);
        p->seq = nextPortSeq(db, false);
        PortList::pushBack(part, p);
        indexInsert(NldbKindPort, p);
        p = next;
    }
    touch(databaseOf(from->owner));
    touch(db);
}

// ---- merging -----------------------------------------------------------------------------------

NldbNet *survivorOf(NldbNet *net)
{
    if (net && net->merged && net->firstAlias && net->firstAlias->net)
        return net->firstAlias->net;
    return net;
}

static NldbNetAlias *newAlias(NldbNet *target)
{
    auto *e = static_cast<NldbNetAlias *>(Nldb_AllocQuiet(sizeof(NldbNetAlias)));
    if (e)
        AliasNetLink::set(e, target);
    return e;
}

static void freeLooseAlias(NldbNetAlias *e)
{
    if (!e)
        return;
    AliasNetLink::clear(e);
    Nldb_Free(e);
}

int mergeNets(NldbDatabase *db, NldbNet *a, NldbNet *b, NldbNet **result)
{
    if (!db)
        return 0;
    if (result)
        *result = a;
    if (!db->curBoard)
        return 0;
    if (!a || !b || a == b)
        return 1;
    NldbNet *s = survivorOf(a);
    NldbNet *m = survivorOf(b);
    if (s == m)
        return 1;
    // Both entries are made first, so that a failure leaves both nets as they were.
    NldbNetAlias *forS = newAlias(m);
    NldbNetAlias *forM = newAlias(s);
    if (!forS || !forM) {
        freeLooseAlias(forS);
        freeLooseAlias(forM);
        return 0;
    }
    s->merged = 0;
    m->merged = 1;
    if (result)
        *result = s;
    forS->owner = s;
    if (insertFront(db->curBoard))
        AliasList::pushFront(s, forS);
    else
        AliasList::pushBack(s, forS);
    while (NldbNetAlias *e = m->firstAlias) {
        AliasList::unlink(m, e);
        e->owner = s;
        AliasList::pushBack(s, e);
    }
    forM->owner = m;
    AliasList::pushBack(m, forM);
    uint32_t joined = s->type;
    for (NldbNetAlias *e = s->firstAlias; e; e = e->next)
        if (e->net)
            joined |= e->net->type;
    s->type = joined;
    for (NldbNetAlias *e = s->firstAlias; e; e = e->next) {
        NldbNet *member = e->net;
        if (!member)
            continue;
        member->type = joined;
        if (member->firstAlias)
            AliasNetLink::set(member->firstAlias, s);
    }
    touch(db);
    touch(databaseOf(s->owner));
    return 1;
}

// ---- copying -----------------------------------------------------------------------------------

static bool copyBoard(NldbContext *context, NldbDatabase *target, const NldbBoard *src)
{
    NldbBoard *b = createBoardAt(context, target, src->ID, src->sourceFile, src->netlistType, 1);
    if (!b)
        return false;
    if (!setText(context, &b->designRevision, src->designRevision))
        return false;
    const bool fold = (b->netlistType & kIgnoreCase) != 0;
    const bool front = insertFront(b);
    for (const NldbComponent *c = src->firstComponent; c; c = c->next) {
        NldbComponent *nc = createComponent(context, b, c->ID, front);
        if (!nc)
            return false;
        nc->type = c->type;
        nc->libInfoType = c->libInfoType;
        if (!setText(context, &nc->reserved1, c->reserved1) || !setText(context, &nc->reserved2, c->reserved2))
            return false;
        for (const NldbCPort *cp = c->firstCPort; cp; cp = cp->next) {
            NldbCPort *ncp = createCPort(context, nc, cp->ID, cp->NR, front);
            if (!ncp)
                return false;
            ncp->direction = cp->direction;
            ncp->type = cp->type;
            ncp->selfSensing = cp->selfSensing;
            if (cp->component)
                CPortComponentLink::set(ncp, nc);
        }
    }
    for (const NldbPart *p = src->firstPart; p; p = p->next) {
        NldbPart *np = createPart(context, b, p->ID, front);
        if (!np)
            return false;
        np->type = p->type;
        NldbComponent *nc = p->component ? findComponent(b, p->component->ID, fold) : nullptr;
        setPartComponent(np, nc);
        for (const NldbPPort *pp = p->firstPPort; pp; pp = pp->next) {
            NldbPPort *npp = createPort(context, np, pp->ID, pp->NR, front, pp->part != nullptr);
            if (!npp)
                return false;
            npp->direction = pp->direction;
            npp->type = pp->type;
            npp->selfSensing = pp->selfSensing;
            if (pp->cport && nc)
                PortCPortLink::set(npp, findCPortByIDandNR(nc, pp->cport->ID, pp->cport->NR, fold));
        }
    }
    for (const NldbPPort *bp = src->ports.firstPPort; bp; bp = bp->next) {
        NldbPPort *nbp = createPort(context, &b->ports, bp->ID, bp->NR, front);
        if (!nbp)
            return false;
        nbp->direction = bp->direction;
        nbp->type = bp->type;
    }
    for (const NldbNet *n = src->firstNet; n; n = n->next) {
        NldbNet *nn = createNet(context, b, n->ID, front);
        if (!nn)
            return false;
        nn->type = n->type;
        for (const NldbTerminal *t = n->firstTerminal; t; t = t->next) {
            NldbTerminal *nt = createTerminal(context, nn, front);
            if (!nt)
                return false;
            nt->type = t->type;
            const NldbPPort *sp = t->port;
            NldbPPort *port = nullptr;
            if (sp && sp->part)
                port = findPortByIDandNR(findPart(b, sp->part->ID, fold), sp->ID, sp->NR, fold);
            else if (sp)
                port = findPortByIDandNR(&b->ports, sp->ID, sp->NR, fold);
            if (port)
                linkPortAndTerminal(port, nt);
        }
    }
    return true;
}

NldbDatabase *copyDatabase(NldbContext *context, const NldbDatabase *source)
{
    NldbDatabase *copy = newDatabase(context);
    if (!copy)
        return nullptr;
    for (const NldbBoard *b = source->firstBoard; b; b = b->next) {
        if (!copyBoard(context, copy, b)) {
            freeDatabase(copy);
            return nullptr;
        }
    }
    return copy; // creation moved no cursor: the copy has no current board
}

} // namespace nldb
