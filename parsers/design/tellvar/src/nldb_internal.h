// Records of the netlist database and the operations the exported functions are built from.
// Used inside tellvar only (the KXL reader and writer, the KXL parser object, the tests).
//
// Every record keeps its documented fields first, in their documented order, followed by the
// bookkeeping of this implementation (a 4-byte field of it may fill the gap that alignment leaves
// between two documented fields, where that makes the record smaller):
//  - the list that holds a record (`owner`) is kept apart from the link fields that callers can
//    set freely (a part port's `part`, a terminal's `net`, a component port's `component`), so a
//    removal always unlinks a record from the list it is really in. A part port and a terminal
//    carry no owner field: theirs is the record their link names (a part port's `part`, a
//    terminal's `net`), which nearly always is their owner, and only while the link names
//    something else (a board port, a port whose part link is not set yet, a link set to another
//    record) is the owner kept beside the records, with the record's `ownerApart` set (see
//    ownerOf);
//  - every link that is not an ownership (part->component, port->cport, port->part,
//    port->terminal, terminal->port, terminal->net, cport->component, alias->net) is also
//    registered with its target, so that removing the target clears every link to it; a port's
//    link to the part that owns it and a terminal's link to its own net are the exception (the
//    owner's removal takes the record with it), and so are a port and a terminal that name each
//    other (the removal of either clears the other's link) and a port's link to a component port
//    of its own part's component (cleared through the component's parts). Those exceptions are
//    the rule in a netlist, so the registrations of these links are kept beside the records
//    rather than in them (see Link in nldb_lists.h);
//  - keyed lists (components, parts, nets of a board; ports of a part or of the board; component
//    ports) are indexed by their case-folded keys in a hash table of the list's owner, which holds
//    the records' addresses (the records carry nothing for it); within one key the records are
//    kept in list order (`seq`), so every search returns the same record as a scan from the list's
//    first record would.
#ifndef QV_NLDB_INTERNAL_H
#define QV_NLDB_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "nldb.h"
#include "nldb_messages.h"

enum NldbKind : uint8_t { NldbKindComponent = 1, NldbKindPart, NldbKindNet, NldbKindPort, NldbKindCPort };

// Open-addressed key table of one list owner (see nldb_index.cpp).
struct NldbIndexTable;

template <class S> struct NldbRefNode {
    S *prev;
    S *next;
};
template <class S> struct NldbRefHead {
    S *first;
};

struct NldbCPort {
    char *ID;
    char *NR;
    uint32_t direction;
    uint32_t type;
    uint32_t selfSensing;
    NldbComponent *component;
    NldbCPort *prev;
    NldbCPort *next;
    // bookkeeping
    uint32_t tailBytes; // key texts stored right behind the record (see nldb_core.cpp)
    NldbComponent *owner;
    int64_t seq;
    NldbRefNode<NldbCPort> componentRef;
    NldbRefHead<NldbPPort> pportRefs;
};

// Part ports and board ports share this record; a board port sits in its board's port holder and
// its `part` link is null.
struct NldbPPort {
    char *ID;
    char *NR;
    uint32_t direction;
    uint32_t type;
    uint32_t selfSensing;
    // bookkeeping, in the gap before `terminal`: the position in the list (`seq`, in a narrower
    // range than other records', see nldb_core.cpp), whether the owner (a part, or the port
    // holder of a board) is kept beside the records (see ownerOf), and which key texts were
    // stored right behind the record when it was made (they stay there, see nldb_core.cpp)
    int32_t seq : 29;
    uint32_t ownerApart : 1;
    uint32_t idInTail : 1;
    uint32_t nrInTail : 1;
    NldbTerminal *terminal;
    NldbCPort *cport;
    NldbPart *part;
    NldbPPort *prev;
    NldbPPort *next;
};

struct NldbTerminal {
    uint32_t type;
    uint32_t ownerApart; // bookkeeping: the owning net is kept beside the records (see ownerOf)
    NldbPPort *port;
    NldbNet *net;
    NldbTerminal *prev;
    NldbTerminal *next;
};

struct NldbNetAlias {
    NldbNet *net;
    NldbNetAlias *prev;
    NldbNetAlias *next;
    // bookkeeping
    NldbNet *owner;
    NldbRefNode<NldbNetAlias> netRef;
};

struct NldbNet {
    char *ID;
    char *ID2;
    uint32_t type;
    uint32_t merged;
    uint32_t terminalCount;
    uint32_t aliasCount; // bookkeeping
    NldbTerminal *firstTerminal;
    NldbTerminal *lastTerminal;
    NldbNetAlias *firstAlias;
    NldbNetAlias *lastAlias;
    NldbNet *prev;
    NldbNet *next;
    uint32_t handled;
    // bookkeeping
    uint32_t tailBytes; // key texts stored right behind the record (see nldb_core.cpp)
    NldbBoard *owner;
    int64_t seq;
    NldbRefHead<NldbNetAlias> aliasRefs;
};

struct NldbPart {
    char *ID;
    char *ID2;
    uint32_t type;
    uint32_t tailBytes; // bookkeeping: key texts stored right behind the record (see nldb_core.cpp)
    NldbComponent *component;
    uint32_t pportCount;
    bool isHolder; // bookkeeping: the board-port holder embedded in a board
    NldbPPort *firstPPort;
    NldbPPort *lastPPort;
    NldbPart *prev;
    NldbPart *next;
    // bookkeeping
    NldbBoard *owner;
    int64_t seq;
    NldbRefNode<NldbPart> componentRef;
    NldbIndexTable *index; // keys of the port list
};

struct NldbComponent {
    char *ID;
    char *ID2;
    uint32_t type;
    uint32_t cportCount;
    uint32_t libInfoType;
    char *reserved1;
    char *reserved2;
    NldbCPort *firstCPort;
    NldbCPort *lastCPort;
    NldbComponent *prev;
    NldbComponent *next;
    // bookkeeping
    uint32_t tailBytes; // key texts stored right behind the record (see nldb_core.cpp)
    NldbBoard *owner;
    int64_t seq;
    NldbRefHead<NldbPart> partRefs;
    NldbRefHead<NldbCPort> cportRefs;
    NldbIndexTable *index; // keys of the component port list
};

struct NldbBoard {
    char *ID;
    char *designRevision;
    char *sourceFile;
    uint32_t netlistType;
    uint32_t componentCount;
    NldbComponent *firstComponent;
    NldbComponent *lastComponent;
    uint32_t netCount;
    NldbNet *firstNet;
    NldbNet *lastNet;
    uint32_t partCount;
    NldbPart *firstPart;
    NldbPart *lastPart;
    NldbPart ports; // holder of the board ports: pportCount is the board-port count
    NldbBoard *prev;
    NldbBoard *next;
    // bookkeeping
    NldbDatabase *owner;
    NldbIndexTable *index;          // keys of the part list
    NldbIndexTable *netIndex;       // keys of the net list
    NldbIndexTable *componentIndex; // keys of the component list
};

struct NldbTerminalDupCache;
struct NldbPool;

struct NldbDatabase {
    uint32_t boardCount;
    NldbBoard *firstBoard;
    NldbBoard *lastBoard;
    NldbBoard *curBoard;
    NldbComponent *curComponent;
    NldbPart *curPart;
    NldbNet *curNet;
    NldbNetAlias *curAlias;
    NldbCPort *curCPort;
    NldbPPort *curPPort;
    NldbPPort *curBPort;
    NldbTerminal *curTerminal;
    // bookkeeping
    int64_t seqLo;           // list positions: front insertions count down, back insertions up
    int64_t seqHi;
    int32_t portSeqLo;       // the same for part and board ports, within kPortSeq{First,Last}
    int32_t portSeqHi;
    uint64_t version;        // raised by every change; keys the terminal duplicate cache
    void *watch;             // successor of a record being removed, kept valid through the cascade
    NldbTerminalDupCache *dupCache;
    NldbPool *pool; // records of the database's boards (see nldb_pool.h)
};

namespace nldb {

// The range of a port's position (29 bits; see renumberPorts in nldb_core.cpp).
constexpr int32_t kPortSeqFirst = -(int32_t(1) << 28), kPortSeqLast = (int32_t(1) << 28) - 1;

enum : uint32_t {
    kIgnoreCase = 0x1000,
    kInsertFront = 0x2000,
    kBottomPartsFront = 0x8000,
    kTerminalHidden = 0x1000,
    kPowerGround = NLDB_NET_POWER | NLDB_NET_GROUND | NLDB_NET_POWER_NEG | NLDB_NET_POWER_REF,
};

inline bool ignoreCase(const NldbDatabase *db)
{
    return db && db->curBoard && (db->curBoard->netlistType & kIgnoreCase);
}
inline bool insertFront(const NldbBoard *board)
{
    return board && (board->netlistType & kInsertFront);
}
// The list that holds a part port or a terminal (see the record layout above).
NldbPart *ownerKeptApart(const NldbPPort *port);
NldbNet *ownerKeptApart(const NldbTerminal *terminal);
inline NldbPart *ownerOf(const NldbPPort *port)
{
    return port->ownerApart ? ownerKeptApart(port) : port->part;
}
inline NldbNet *ownerOf(const NldbTerminal *terminal)
{
    return terminal->ownerApart ? ownerKeptApart(terminal) : terminal->net;
}

inline NldbBoard *ownerOf(const NldbComponent *component)
{
    return component->owner;
}
inline NldbBoard *ownerOf(const NldbPart *part)
{
    return part->owner;
}
inline NldbBoard *ownerOf(const NldbNet *net)
{
    return net->owner;
}
inline NldbComponent *ownerOf(const NldbCPort *cport)
{
    return cport->owner;
}

inline bool isBoardPort(const NldbPPort *port)
{
    if (!port || !port->ownerApart)
        return false; // owned by the part it names
    const NldbPart *owner = ownerKeptApart(port);
    return owner && owner->isHolder;
}
inline NldbDatabase *databaseOf(const NldbBoard *board)
{
    return board ? board->owner : nullptr;
}
inline void touch(NldbDatabase *db)
{
    if (db)
        ++db->version;
}

// Text comparison under the case rule; a null text never matches.
bool keyEqual(const char *a, const char *b, bool fold);

// Database and boards.
NldbDatabase *newDatabase(NldbContext *context);
void freeDatabase(NldbDatabase *db);
// A board with netlist type re-derivation; inserted at the front when `type` has 0x2000.
NldbBoard *createBoard(NldbContext *context, NldbDatabase *db, const char *id, const char *sourceFile,
                       uint32_t type);

// Record creation; `front` chooses the end of the list. Texts are copied; a failure reports
// "Memory allocation error" through the context, frees what was built and returns null.
NldbComponent *createComponent(NldbContext *context, NldbBoard *board, const char *id, bool front);
NldbPart *createPart(NldbContext *context, NldbBoard *board, const char *id, bool front);
NldbNet *createNet(NldbContext *context, NldbBoard *board, const char *id, bool front);
// A part port is made with its `part` link set to its owner when `linkPart` (else with none).
NldbPPort *createPort(NldbContext *context, NldbPart *owner, const char *id, const char *nr, bool front,
                      bool linkPart = false);
NldbCPort *createCPort(NldbContext *context, NldbComponent *owner, const char *id, const char *nr, bool front);
NldbTerminal *createTerminal(NldbContext *context, NldbNet *owner, bool front);

// Removal with the cascades; `caller` is the database whose cursors are also cleared (besides
// the record's own database). Every cursor that pointed at a removed record becomes null.
void removeBoard(NldbDatabase *caller, NldbBoard *board);
void removeComponent(NldbDatabase *caller, NldbComponent *component);
void removePart(NldbDatabase *caller, NldbPart *part);
void removeNet(NldbDatabase *caller, NldbNet *net);
void removeTerminal(NldbDatabase *caller, NldbTerminal *terminal);
void removePort(NldbDatabase *caller, NldbPPort *port);
void removeCPort(NldbDatabase *caller, NldbCPort *cport);

// Links (the target learns of the link, so that its removal clears it).
void linkPartComponent(NldbPart *part, NldbComponent *component);
void linkPortCPort(NldbPPort *port, NldbCPort *cport);
void linkPortPart(NldbPPort *port, NldbPart *part);
void linkPortTerminal(NldbPPort *port, NldbTerminal *terminal);
void linkTerminalPort(NldbTerminal *terminal, NldbPPort *port);
void linkTerminalNet(NldbTerminal *terminal, NldbNet *net);
void linkCPortComponent(NldbCPort *cport, NldbComponent *component);
// Both of linkTerminalPort(terminal, port) and linkPortTerminal(port, terminal), in that order.
void linkPortAndTerminal(NldbPPort *port, NldbTerminal *terminal);

// Text fields. The old text is replaced only when the copy succeeds (false otherwise).
bool setText(NldbContext *context, char **field, const char *text);
bool setComponentID(NldbContext *context, NldbComponent *component, const char *text);
bool setPartID(NldbContext *context, NldbPart *part, const char *text);
bool setNetID(NldbContext *context, NldbNet *net, const char *text);
bool setPortText(NldbContext *context, NldbPPort *port, bool nr, const char *text);
bool setCPortText(NldbContext *context, NldbCPort *cport, bool nr, const char *text);

// Searches: the first record of the list that matches, exactly as a scan from the first record.
NldbComponent *findComponent(const NldbBoard *board, const char *id, bool fold);
NldbPart *findPart(const NldbBoard *board, const char *id, bool fold);
NldbNet *findNet(const NldbBoard *board, const char *id, bool fold);
NldbPPort *findPortByID(const NldbPart *owner, const char *id, bool fold);
NldbPPort *findPortByNR(const NldbPart *owner, const char *nr, bool fold);
// Both given: a record matches when its ID is null or equal and its NR null or equal. One given:
// the search by that one. None: null.
NldbPPort *findPortByIDandNR(const NldbPart *owner, const char *id, const char *nr, bool fold);
NldbCPort *findCPortByID(const NldbComponent *owner, const char *id, bool fold);
NldbCPort *findCPortByNR(const NldbComponent *owner, const char *nr, bool fold);
NldbCPort *findCPortByIDandNR(const NldbComponent *owner, const char *id, const char *nr, bool fold);
// The first record after `after` in list order with the same key (duplicate checks).
void *findLater(const void *rec, NldbKind kind, bool byNR, bool fold);

// Merging and merge groups.
int mergeNets(NldbDatabase *db, NldbNet *a, NldbNet *b, NldbNet **result);
NldbNet *survivorOf(NldbNet *net);

// Copy of a whole database (null after a failure, with nothing left behind).
NldbDatabase *copyDatabase(NldbContext *context, const NldbDatabase *source);

// Makes room in the key table of `part` for the ports from `first` on (quietly when `context` is
// null); false when the table cannot grow.
bool reservePortChain(NldbContext *context, NldbPart *part, const NldbPPort *first);
// Moves the chain that starts at `first` out of its list and behind the last port of `part`.
// Nothing moves when the part's key table cannot grow (reported through `context` when set).
void appendPortChain(NldbContext *context, NldbDatabase *caller, NldbPart *part, NldbPPort *first);

// Invariant check used by the tests: list counts and ends, owners, port/terminal back links
// (both ways when `strictPortLinks`), link registrations, index contents and merge groups.
// Returns true when everything holds; otherwise describes the first fault in `problem`.
bool checkInvariants(const NldbDatabase *db, bool strictPortLinks, char *problem, size_t problemSize);

} // namespace nldb

// Clears the KXL reader's once-per-process flag of the summary warning for nets without
// terminals: a test seam, so that tests sharing one process each start as a fresh process does.
void KxlReader_ResetEmptyNetSummary();

#endif
