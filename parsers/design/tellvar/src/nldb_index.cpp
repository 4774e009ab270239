// Key index of the netlist database.
//
// Each keyed record enters the key table of its list's owner with one entry per key it has:
//   components, parts, nets (three tables of the board): ID;
//   ports (table of the part, or of the board's port holder), component ports (table of the
//   component): ID (when set), NR (when set), and, when one of them is missing, one entry for the
//   combined search by ID and NR under its own tag: ID with null NR, NR with null ID, or neither
//   (it takes the record's unused ID or NR entry). A search by ID and NR then takes the earliest of
//   the first record of the NR group whose ID is equal too, and the first of each of those three
//   groups. Records share a pin number rarely, so the walk of the NR group is short.
// Entries are grouped by (kind, tag, case-folded key); a group is a circular list kept in list
// order by the records' `seq`, and only its first entry sits in the table. Exact searches walk
// the group to the first record whose key is equal byte for byte.
//
// A table is open-addressed with linear probing, at most three quarters full. A slot holds the
// group head's address in its low 48 bits and 16 bits of the key's hash above them, so that a
// probe rarely has to look at an entry that does not match; small tables place a key by those
// same 16 bits and can grow without reading the entries. Keeping one table per owner keeps the
// keys of a part's ports together in memory, which matters more for large netlists than the
// number of probes.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstddef>

#include "nldb_index.h"
#include "nldb_pool.h"

struct NldbIndexTable {
    uint64_t mask;   // slot count - 1 (a power of two)
    uint64_t groups; // occupied slots
    uint32_t wide;   // 1 when an entry address did not fit in 48 bits: slots then hold bare addresses
    uint32_t pooled; // 1 when the table came from its database's record pool
    uint64_t *slots() { return reinterpret_cast<uint64_t *>(this + 1); }
};

namespace nldb {

namespace {

constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr uint64_t kTagMask = 0xFFFFull << 48;
constexpr uint64_t kAddressMask = ~kTagMask;
constexpr uint64_t kSmallMask = 1023; // tables up to this mask place keys by the slot's 16 hash bits
constexpr uint64_t kFirstSlots = 8;

inline unsigned char upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

uint64_t hashText(uint64_t h, const char *text)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        h ^= upper(*p);
        h *= kFnvPrime;
    }
    return h;
}

uint64_t hashKey(uint8_t kind, uint8_t tag, const char *k1, const char *k2)
{
    uint64_t h = kFnvOffset;
    h ^= static_cast<uint64_t>(kind) << 8 | tag;
    h *= kFnvPrime;
    if (k1)
        h = hashText(h, k1);
    h ^= 0xff;
    h *= kFnvPrime;
    if (k2)
        h = hashText(h, k2);
    // final mix so that every bit used for placing and tagging depends on every byte
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

bool foldEqual(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return StrEqualNoCase(a, b) != 0;
}

bool exactEqual(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

struct RecordView {
    const void *owner;
    const char *id;
    const char *nr;
    int64_t seq;
    NldbDatabase *db;
};

RecordView view(uint8_t kind, const void *rec)
{
    switch (kind) {
    case NldbKindComponent: {
        auto *r = static_cast<const NldbComponent *>(rec);
        return {r->owner, r->ID, nullptr, r->seq, databaseOf(r->owner)};
    }
    case NldbKindPart: {
        auto *r = static_cast<const NldbPart *>(rec);
        return {r->owner, r->ID, nullptr, r->seq, databaseOf(r->owner)};
    }
    case NldbKindNet: {
        auto *r = static_cast<const NldbNet *>(rec);
        return {r->owner, r->ID, nullptr, r->seq, databaseOf(r->owner)};
    }
    case NldbKindPort: {
        auto *r = static_cast<const NldbPPort *>(rec);
        return {r->owner, r->ID, r->NR, r->seq, databaseOf(r->owner ? r->owner->owner : nullptr)};
    }
    default: {
        auto *r = static_cast<const NldbCPort *>(rec);
        return {r->owner, r->ID, r->NR, r->seq,
                databaseOf(r->owner ? r->owner->owner : nullptr)};
    }
    }
}

// Position of an entry in its record's entry array: ID, NR; the combined key of a record without
// one of them takes that one's place.
inline int entrySlotOf(uint8_t tag)
{
    return tag == TagNR || tag == TagIDNoNR ? 1 : 0;
}

// The tag of the combined entry of a port with these keys (TagID: none, both are set).
inline uint8_t combinedTag(const char *id, const char *nr)
{
    return uint8_t(id ? (nr ? TagID : TagIDNoNR) : (nr ? TagNRNoID : TagNoKey));
}

// The record an entry belongs to.
void *recordOf(const NldbIndexEntry *e)
{
    auto *base = reinterpret_cast<const char *>(e - entrySlotOf(e->tag));
    switch (e->kind) {
    case NldbKindComponent:
        return const_cast<char *>(base - offsetof(NldbComponent, entries));
    case NldbKindPart:
        return const_cast<char *>(base - offsetof(NldbPart, entries));
    case NldbKindNet:
        return const_cast<char *>(base - offsetof(NldbNet, entries));
    case NldbKindPort:
        return const_cast<char *>(base - offsetof(NldbPPort, entries));
    default:
        return const_cast<char *>(base - offsetof(NldbCPort, entries));
    }
}

// The table a record of `kind` owned by `owner` is entered in.
NldbIndexTable **tableOf(uint8_t kind, const void *owner)
{
    if (!owner)
        return nullptr;
    switch (kind) {
    case NldbKindComponent:
        return &const_cast<NldbBoard *>(static_cast<const NldbBoard *>(owner))->componentIndex;
    case NldbKindPart:
        return &const_cast<NldbBoard *>(static_cast<const NldbBoard *>(owner))->index;
    case NldbKindNet:
        return &const_cast<NldbBoard *>(static_cast<const NldbBoard *>(owner))->netIndex;
    case NldbKindPort:
        return &const_cast<NldbPart *>(static_cast<const NldbPart *>(owner))->index;
    default:
        return &const_cast<NldbComponent *>(static_cast<const NldbComponent *>(owner))->index;
    }
}

// The record pool of the database that a list owner of `kind` records belongs to, if any.
NldbPool **poolOf(uint8_t kind, const void *owner)
{
    const NldbBoard *board = nullptr;
    switch (kind) {
    case NldbKindComponent:
    case NldbKindPart:
    case NldbKindNet:
        board = static_cast<const NldbBoard *>(owner);
        break;
    case NldbKindPort:
        board = owner ? static_cast<const NldbPart *>(owner)->owner : nullptr;
        break;
    default:
        board = owner ? static_cast<const NldbComponent *>(owner)->owner : nullptr;
        break;
    }
    NldbDatabase *db = databaseOf(board);
    return db ? &db->pool : nullptr;
}

// The two key texts an entry stands for.
void entryKeys(uint8_t tag, const RecordView &v, const char **k1, const char **k2)
{
    *k1 = *k2 = nullptr;
    switch (tag) {
    case TagID:
    case TagIDNoNR:
        *k1 = v.id;
        break;
    case TagNR:
    case TagNRNoID:
        *k1 = v.nr;
        break;
    default:
        break;
    }
}

int64_t seqOf(const NldbIndexEntry *e)
{
    return view(e->kind, recordOf(e)).seq;
}

// ---- the open-addressed table ------------------------------------------------------------------

// Tables place keys by the upper half of the hash only: an entry keeps no more of it.
inline uint64_t homeOf(uint64_t hash, uint64_t mask)
{
    return (mask <= kSmallMask ? hash >> 48 : hash >> 32) & mask;
}

inline uint64_t hashOf(const NldbIndexEntry *e)
{
    return uint64_t(e->hash) << 32;
}

inline NldbIndexEntry *entryAt(const NldbIndexTable *t, uint64_t slot)
{
    return reinterpret_cast<NldbIndexEntry *>(t->wide ? slot : slot & kAddressMask);
}

// Loads the lines a key comparison with `e` reads, all at once rather than one after the other:
// the entry, the record's key pointers and, behind the record, the key texts usually kept there.
inline void prefetchKeys(const NldbIndexEntry *e, uint8_t kind, uint8_t tag)
{
    const char *base = reinterpret_cast<const char *>(e - entrySlotOf(tag));
    size_t offset, size;
    switch (kind) {
    case NldbKindComponent:
        offset = offsetof(NldbComponent, entries), size = sizeof(NldbComponent);
        break;
    case NldbKindPart:
        offset = offsetof(NldbPart, entries), size = sizeof(NldbPart);
        break;
    case NldbKindNet:
        offset = offsetof(NldbNet, entries), size = sizeof(NldbNet);
        break;
    case NldbKindPort:
        offset = offsetof(NldbPPort, entries), size = sizeof(NldbPPort);
        break;
    default:
        offset = offsetof(NldbCPort, entries), size = sizeof(NldbCPort);
        break;
    }
    const char *record = base - offset;
    __builtin_prefetch(e);
    __builtin_prefetch(record);
    __builtin_prefetch(record + size);
}

// The home of an occupied slot; small tables read it from the slot's hash bits.
inline uint64_t slotHome(const NldbIndexTable *t, uint64_t slot, uint64_t mask)
{
    if (!t->wide && mask <= kSmallMask)
        return (slot >> 48) & mask;
    return homeOf(hashOf(entryAt(t, slot)), mask);
}

inline uint64_t slotFor(const NldbIndexTable *t, const NldbIndexEntry *e)
{
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(e));
    return t->wide ? address : address | (hashOf(e) & kTagMask);
}

// Removes the hash bits from every slot, for an entry address that needs them.
void widen(NldbIndexTable *t)
{
    uint64_t *s = t->slots();
    for (uint64_t i = 0; i <= t->mask; ++i)
        s[i] &= kAddressMask;
    t->wide = 1;
}

void placeSlot(NldbIndexTable *t, uint64_t slot, uint64_t home)
{
    uint64_t *s = t->slots();
    uint64_t i = home;
    while (s[i])
        i = (i + 1) & t->mask;
    s[i] = slot;
}

inline size_t tableBytes(uint64_t slots)
{
    return sizeof(NldbIndexTable) + slots * sizeof(uint64_t);
}

// Tables come from the record pool of their owner's database when there is one: most are small
// (a part's ports), and a large netlist has one per part, so they are made and outgrown often.
NldbIndexTable *newTable(NldbContext *context, NldbPool **pool, uint64_t slots)
{
    const size_t bytes = tableBytes(slots);
    void *block = pool ? poolAlloc(context, pool, bytes)
                       : context ? Nldb_Alloc(context, bytes) : Nldb_AllocQuiet(bytes);
    auto *t = static_cast<NldbIndexTable *>(block);
    if (t) {
        t->mask = slots - 1;
        t->pooled = pool != nullptr;
    }
    return t;
}

void freeTable(NldbIndexTable *t)
{
    if (t && t->pooled)
        poolFree(t, tableBytes(t->mask + 1));
    else
        Nldb_Free(t);
}

bool groupMatches(const NldbIndexEntry *head, uint64_t hash, uint8_t kind, uint8_t tag, const void *owner,
                  const char *k1, const char *k2)
{
    if (head->hash != uint32_t(hash >> 32) || head->kind != kind || head->tag != tag)
        return false;
    RecordView v = view(head->kind, recordOf(head));
    if (v.owner != owner)
        return false;
    const char *a1, *a2;
    entryKeys(tag, v, &a1, &a2);
    return foldEqual(a1, k1) && foldEqual(a2, k2);
}

NldbIndexEntry *findGroup(const NldbIndexTable *t, uint64_t hash, uint8_t kind, uint8_t tag, const void *owner,
                          const char *k1, const char *k2)
{
    if (!t)
        return nullptr;
    const uint64_t *s = const_cast<NldbIndexTable *>(t)->slots();
    const uint64_t mask = t->mask;
    for (uint64_t i = homeOf(hash, mask);; i = (i + 1) & mask) {
        const uint64_t slot = s[i];
        if (!slot)
            return nullptr;
        if (t->wide || ((slot ^ hash) & kTagMask) == 0) {
            NldbIndexEntry *e = entryAt(t, slot);
            prefetchKeys(e, kind, tag);
            if (groupMatches(e, hash, kind, tag, owner, k1, k2))
                return e;
        }
    }
}

// The slot that holds the group head `head`.
uint64_t slotOfHead(const NldbIndexTable *t, const NldbIndexEntry *head)
{
    const uint64_t *s = const_cast<NldbIndexTable *>(t)->slots();
    uint64_t i = homeOf(hashOf(head), t->mask);
    while (s[i] && entryAt(t, s[i]) != head)
        i = (i + 1) & t->mask;
    return i;
}

// Replaces `oldHead` by `newHead` in its table (or removes it when newHead is null).
void replaceHead(NldbIndexTable *t, NldbIndexEntry *oldHead, NldbIndexEntry *newHead)
{
    uint64_t *s = t->slots();
    const uint64_t mask = t->mask;
    uint64_t i = slotOfHead(t, oldHead);
    if (!s[i])
        return; // not reachable: every head is in its table
    oldHead->isHead = 0;
    if (newHead) {
        newHead->isHead = 1;
        s[i] = slotFor(t, newHead); // same key, same hash
        return;
    }
    // Backward shift: later slots of the run move up unless that would put them before their home.
    for (uint64_t j = (i + 1) & mask; s[j]; j = (j + 1) & mask) {
        const uint64_t home = slotHome(t, s[j], mask);
        if (((j - home) & mask) >= ((j - i) & mask)) {
            s[i] = s[j];
            i = j;
        }
    }
    s[i] = 0;
    --t->groups;
}

bool reserve(NldbContext *context, NldbPool **pool, NldbIndexTable **table, uint64_t groups)
{
    NldbIndexTable *t = *table;
    const uint64_t needed = (t ? t->groups : 0) + groups;
    uint64_t slots = t ? t->mask + 1 : kFirstSlots;
    while (needed * 4 > slots * 3)
        slots *= 2;
    if (t && slots == t->mask + 1)
        return true;
    NldbIndexTable *fresh = newTable(context, pool, slots);
    if (!fresh)
        return false;
    if (t) {
        fresh->groups = t->groups;
        fresh->wide = t->wide;
        const uint64_t *s = t->slots();
        for (uint64_t i = 0; i <= t->mask; ++i)
            if (s[i])
                placeSlot(fresh, s[i], slotHome(t, s[i], fresh->mask));
        freeTable(t);
    }
    *table = fresh;
    return true;
}

void insertEntry(NldbIndexTable *t, NldbIndexEntry *e, uint8_t kind, uint8_t tag, const RecordView &v)
{
    const char *k1, *k2;
    entryKeys(tag, v, &k1, &k2);
    e->kind = kind;
    e->tag = tag;
    const uint64_t hash = hashKey(kind, tag, k1, k2);
    e->hash = uint32_t(hash >> 32);
    e->linked = 1;
    NldbIndexEntry *head = findGroup(t, hash, kind, tag, v.owner, k1, k2);
    if (!head) {
        e->isHead = 1;
        e->gnext = e->gprev = e;
        if (!t->wide && (reinterpret_cast<uintptr_t>(e) >> 48) != 0)
            widen(t);
        placeSlot(t, slotFor(t, e), homeOf(hash, t->mask));
        ++t->groups;
        return;
    }
    e->isHead = 0;
    NldbIndexEntry *before; // e goes in front of this entry
    if (v.seq < seqOf(head)) {
        before = head;
    } else if (v.seq > seqOf(head->gprev)) {
        // behind the tail: in front of the head in the circle, not the new head
        e->gnext = head;
        e->gprev = head->gprev;
        head->gprev->gnext = e;
        head->gprev = e;
        return;
    } else {
        before = head->gnext;
        while (before != head && seqOf(before) < v.seq)
            before = before->gnext;
    }
    e->gnext = before;
    e->gprev = before->gprev;
    before->gprev->gnext = e;
    before->gprev = e;
    if (before == head && v.seq < seqOf(head))
        replaceHead(t, head, e);
}

void removeEntry(NldbIndexTable *t, NldbIndexEntry *e)
{
    if (!e->linked)
        return;
    if (t) {
        if (e->isHead) {
            if (e->gnext == e) {
                replaceHead(t, e, nullptr);
            } else {
                NldbIndexEntry *next = e->gnext;
                e->gprev->gnext = next;
                next->gprev = e->gprev;
                replaceHead(t, e, next);
            }
        } else {
            e->gprev->gnext = e->gnext;
            e->gnext->gprev = e->gprev;
        }
    }
    e->gnext = e->gprev = nullptr;
    e->isHead = 0;
    e->linked = 0;
}

NldbIndexEntry *entriesOf(uint8_t kind, void *rec, int *count)
{
    switch (kind) {
    case NldbKindComponent:
        *count = 1;
        return static_cast<NldbComponent *>(rec)->entries;
    case NldbKindPart:
        *count = 1;
        return static_cast<NldbPart *>(rec)->entries;
    case NldbKindNet:
        *count = 1;
        return static_cast<NldbNet *>(rec)->entries;
    case NldbKindPort:
        *count = 2;
        return static_cast<NldbPPort *>(rec)->entries;
    default:
        *count = 2;
        return static_cast<NldbCPort *>(rec)->entries;
    }
}

// First record of a group at or after `after` (exclusive) whose key passes the case rule.
void *firstOfGroup(NldbIndexEntry *head, bool fold, const char *k1, const char *k2, int64_t after)
{
    if (!head)
        return nullptr;
    NldbIndexEntry *e = head;
    do {
        void *rec = recordOf(e);
        RecordView v = view(e->kind, rec);
        if (v.seq > after) {
            if (fold)
                return rec;
            const char *a1, *a2;
            entryKeys(e->tag, v, &a1, &a2);
            if (exactEqual(a1, k1) && exactEqual(a2, k2))
                return rec;
        }
        e = e->gnext;
    } while (e != head);
    return nullptr;
}

void *lookup(const void *owner, uint8_t kind, uint8_t tag, const char *k1, const char *k2, bool fold,
             int64_t after)
{
    NldbIndexTable **table = tableOf(kind, owner);
    if (!table || !*table)
        return nullptr;
    uint64_t hash = hashKey(kind, tag, k1, k2);
    return firstOfGroup(findGroup(*table, hash, kind, tag, owner, k1, k2), fold, k1, k2, after);
}

void *earliest(uint8_t kind, void *a, void *b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return view(kind, a).seq <= view(kind, b).seq ? a : b;
}

// The first record, in list order, whose NR and ID both equal the given ones.
void *pairInNRGroup(const void *owner, uint8_t kind, const char *id, const char *nr, bool fold)
{
    NldbIndexTable **table = tableOf(kind, owner);
    if (!table || !*table)
        return nullptr;
    NldbIndexEntry *head = findGroup(*table, hashKey(kind, TagNR, nr, nullptr), kind, TagNR, owner, nr, nullptr);
    if (!head)
        return nullptr;
    NldbIndexEntry *e = head;
    do {
        void *rec = recordOf(e);
        RecordView v = view(kind, rec);
        if (fold ? foldEqual(v.id, id) : exactEqual(v.id, id) && exactEqual(v.nr, nr))
            return rec;
        e = e->gnext;
    } while (e != head);
    return nullptr;
}

void *findByIDandNR(const void *owner, uint8_t kind, const char *id, const char *nr, bool fold)
{
    if (!id && !nr)
        return nullptr;
    if (!nr)
        return lookup(owner, kind, TagID, id, nullptr, fold, INT64_MIN);
    if (!id)
        return lookup(owner, kind, TagNR, nr, nullptr, fold, INT64_MIN);
    void *best = pairInNRGroup(owner, kind, id, nr, fold);
    best = earliest(kind, best, lookup(owner, kind, TagIDNoNR, id, nullptr, fold, INT64_MIN));
    best = earliest(kind, best, lookup(owner, kind, TagNRNoID, nr, nullptr, fold, INT64_MIN));
    best = earliest(kind, best, lookup(owner, kind, TagNoKey, nullptr, nullptr, fold, INT64_MIN));
    return best;
}

} // namespace

bool indexReserve(NldbContext *context, uint8_t kind, const void *owner, uint32_t records)
{
    NldbIndexTable **table = tableOf(kind, owner);
    return !table || reserve(context, poolOf(kind, owner), table, uint64_t(records) * indexKeysOf(kind));
}

void indexInsert(uint8_t kind, void *rec)
{
    RecordView v = view(kind, rec);
    NldbIndexTable **table = tableOf(kind, v.owner);
    if (!v.db || !table)
        return;
    // Callers reserve room first; this only guards against a caller that did not.
    if (!reserve(nullptr, poolOf(kind, v.owner), table, indexKeysOf(kind)))
        return;
    NldbIndexTable *t = *table;
    int count;
    NldbIndexEntry *entries = entriesOf(kind, rec, &count);
    if (count == 1) {
        if (v.id)
            insertEntry(t, &entries[0], kind, TagID, v);
        return;
    }
    if (v.id)
        insertEntry(t, &entries[0], kind, TagID, v);
    if (v.nr)
        insertEntry(t, &entries[1], kind, TagNR, v);
    const uint8_t combined = combinedTag(v.id, v.nr);
    if (combined != TagID)
        insertEntry(t, &entries[entrySlotOf(combined)], kind, combined, v);
}

void indexRemove(uint8_t kind, void *rec)
{
    RecordView v = view(kind, rec);
    NldbIndexTable **table = tableOf(kind, v.owner);
    int count;
    NldbIndexEntry *entries = entriesOf(kind, rec, &count);
    for (int i = 0; i < count; ++i)
        if (entries[i].linked)
            removeEntry(table ? *table : nullptr, &entries[i]);
}

void indexDropTable(NldbIndexTable **table)
{
    if (!table)
        return;
    freeTable(*table);
    *table = nullptr;
}

bool keyEqual(const char *a, const char *b, bool fold)
{
    if (!a || !b)
        return false;
    return fold ? StrEqualNoCase(a, b) != 0 : std::strcmp(a, b) == 0;
}

NldbComponent *findComponent(const NldbBoard *board, const char *id, bool fold)
{
    if (!board || !id)
        return nullptr;
    return static_cast<NldbComponent *>(
        lookup(board, NldbKindComponent, TagID, id, nullptr, fold, INT64_MIN));
}

NldbPart *findPart(const NldbBoard *board, const char *id, bool fold)
{
    if (!board || !id)
        return nullptr;
    return static_cast<NldbPart *>(lookup(board, NldbKindPart, TagID, id, nullptr, fold, INT64_MIN));
}

NldbNet *findNet(const NldbBoard *board, const char *id, bool fold)
{
    if (!board || !id)
        return nullptr;
    return static_cast<NldbNet *>(lookup(board, NldbKindNet, TagID, id, nullptr, fold, INT64_MIN));
}

NldbPPort *findPortByID(const NldbPart *owner, const char *id, bool fold)
{
    if (!owner || !id)
        return nullptr;
    return static_cast<NldbPPort *>(lookup(owner, NldbKindPort, TagID, id, nullptr, fold, INT64_MIN));
}

NldbPPort *findPortByNR(const NldbPart *owner, const char *nr, bool fold)
{
    if (!owner || !nr)
        return nullptr;
    return static_cast<NldbPPort *>(lookup(owner, NldbKindPort, TagNR, nr, nullptr, fold, INT64_MIN));
}

NldbPPort *findPortByIDandNR(const NldbPart *owner, const char *id, const char *nr, bool fold)
{
    if (!owner)
        return nullptr;
    return static_cast<NldbPPort *>(findByIDandNR(owner, NldbKindPort, id, nr, fold));
}

NldbCPort *findCPortByID(const NldbComponent *owner, const char *id, bool fold)
{
    if (!owner || !id)
        return nullptr;
    return static_cast<NldbCPort *>(
        lookup(owner, NldbKindCPort, TagID, id, nullptr, fold, INT64_MIN));
}

NldbCPort *findCPortByNR(const NldbComponent *owner, const char *nr, bool fold)
{
    if (!owner || !nr)
        return nullptr;
    return static_cast<NldbCPort *>(
        lookup(owner, NldbKindCPort, TagNR, nr, nullptr, fold, INT64_MIN));
}

NldbCPort *findCPortByIDandNR(const NldbComponent *owner, const char *id, const char *nr, bool fold)
{
    if (!owner)
        return nullptr;
    return static_cast<NldbCPort *>(findByIDandNR(owner, NldbKindCPort, id, nr, fold));
}

void *findLater(const void *rec, NldbKind kind, bool byNR, bool fold)
{
    if (!rec)
        return nullptr;
    RecordView v = view(kind, rec);
    const char *key = byNR ? v.nr : v.id;
    if (!key)
        return nullptr;
    return lookup(v.owner, kind, byNR ? TagNR : TagID, key, nullptr, fold, v.seq);
}

bool indexHolds(uint8_t kind, const void *rec)
{
    RecordView v = view(kind, rec);
    int count;
    NldbIndexEntry *entries = entriesOf(kind, const_cast<void *>(rec), &count);
    auto present = [&](NldbIndexEntry *e, uint8_t tag) {
        if (!e->linked || e->tag != tag || e->kind != kind || recordOf(e) != rec)
            return false;
        const char *k1, *k2;
        entryKeys(tag, v, &k1, &k2);
        NldbIndexTable **table = tableOf(kind, v.owner);
        if (!table || !*table)
            return false;
        NldbIndexEntry *head = findGroup(*table, hashKey(kind, tag, k1, k2), kind, tag, v.owner, k1, k2);
        if (!head)
            return false;
        // the entry is in the group, and the group is in list order
        bool found = false;
        NldbIndexEntry *x = head;
        do {
            if (x == e)
                found = true;
            if (x->gnext != head && seqOf(x) >= seqOf(x->gnext))
                return false;
            x = x->gnext;
        } while (x != head);
        return found;
    };
    if (count == 1)
        return v.id ? present(&entries[0], TagID) : !entries[0].linked;
    const uint8_t combined = combinedTag(v.id, v.nr);
    if (combined == TagNoKey)
        return present(&entries[0], TagNoKey) && !entries[1].linked;
    const uint8_t first = v.id ? uint8_t(TagID) : combined, second = v.nr ? uint8_t(TagNR) : combined;
    return present(&entries[0], first) && present(&entries[1], second);
}

uint64_t indexIdHash(uint8_t kind, const char *id, size_t length)
{
    // hashKey(kind, TagID, id, nullptr) over `length` bytes
    uint64_t h = kFnvOffset;
    h ^= static_cast<uint64_t>(kind) << 8 | TagID;
    h *= kFnvPrime;
    for (size_t i = 0; i < length; ++i) {
        h ^= upper(static_cast<unsigned char>(id[i]));
        h *= kFnvPrime;
    }
    h ^= 0xff;
    h *= kFnvPrime;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

void indexPrefetchSlot(const NldbBoard *board, uint8_t kind, uint64_t hash)
{
    if (const NldbIndexTable *t = board ? (kind == NldbKindNet ? board->netIndex : board->index) : nullptr)
        __builtin_prefetch(const_cast<NldbIndexTable *>(t)->slots() + homeOf(hash, t->mask));
}

void indexPrefetchPartPorts(const NldbBoard *board, uint64_t hash, bool front)
{
    const NldbIndexTable *t = board ? board->index : nullptr;
    if (!t)
        return;
    const uint64_t slot = const_cast<NldbIndexTable *>(t)->slots()[homeOf(hash, t->mask)];
    if (!slot || !(t->wide || ((slot ^ hash) & kTagMask) == 0))
        return;
    const auto *part = static_cast<const NldbPart *>(recordOf(entryAt(t, slot)));
    if (const NldbIndexTable *ports = part->index) {
        // The lines of a table of up to 32 slots (a part with up to 24 ports), whatever its size:
        // reading the size first would wait for the line that holds it.
        const char *begin = reinterpret_cast<const char *>(ports);
        for (size_t offset = 0; offset < tableBytes(32); offset += 64)
            __builtin_prefetch(begin + offset);
        __builtin_prefetch(begin + tableBytes(32) - 1);
    }
    __builtin_prefetch(front ? part->firstPPort : part->lastPPort);
    if (const NldbComponent *component = part->component)
        if (const NldbIndexTable *cports = component->index) {
            const char *begin = reinterpret_cast<const char *>(cports);
            for (size_t offset = 0; offset < tableBytes(32); offset += 64)
                __builtin_prefetch(begin + offset);
        }
}

void indexPrefetchPartRecord(const NldbBoard *board, uint64_t hash)
{
    const NldbIndexTable *t = board ? board->index : nullptr;
    if (!t)
        return;
    const uint64_t slot = const_cast<NldbIndexTable *>(t)->slots()[homeOf(hash, t->mask)];
    if (slot && (t->wide || ((slot ^ hash) & kTagMask) == 0))
        prefetchKeys(entryAt(t, slot), NldbKindPart, TagID);
}

} // namespace nldb
