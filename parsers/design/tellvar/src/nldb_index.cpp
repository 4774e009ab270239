// Key index of the netlist database.
//
// Each keyed record is entered in the key table of its list's owner once for every key it has:
//   components, parts, nets (three tables of the board): ID;
//   ports (table of the part, or of the board's port holder), component ports (table of the
//   component): ID (when set), NR (when set), and, when one of them is missing, once more for the
//   combined search by ID and NR under its own tag: ID with null NR, NR with null ID, or neither.
//   A search by ID and NR then takes the earliest of the first record of the NR group whose ID is
//   equal too, and the first of each of those three groups. Records share a pin number rarely, so
//   the walk of the NR group is short.
// Entries are grouped by (kind, tag, case-folded key), and a table holds one slot per group. A
// group of one record, by far the most common, is the record's address itself, with the key it
// stands for in the address's low bits (records are 8-byte aligned): the record carries nothing
// for the index. A group of several records is a block of record addresses kept in list order by
// the records' `seq`, with room at both ends, since new records join at one end of their list.
// Exact searches walk the group to the first record whose key is equal byte for byte.
//
// A table of up to kFlatMost groups is a plain array of its slots, searched from end to end; a
// larger one is open-addressed with linear probing, at most three quarters full. A slot holds its
// address in its low 48 bits and 16 bits of the key's hash above them, so that a probe rarely has
// to look at a record that does not match; small tables place a key by those same 16 bits and can
// grow without reading the records (larger ones hash the key again). Keeping one table per owner
// keeps the keys of a part's ports together in memory, which matters more for large netlists than
// the number of probes.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>

#include "nldb_index.h"
#include "nldb_pool.h"

struct NldbIndexTable {
    uint64_t mask;   // slot count - 1 (a power of two)
    uint32_t groups; // occupied slots
    uint8_t wide;    // 1 when an address did not fit in 48 bits: slots then hold bare addresses
    uint8_t pooled;  // 1 when the table came from its database's record pool
    uint8_t kind;    // of the records entered
    uint8_t flat;    // 1: a plain array of `groups` slots (see kFlatMost)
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
// Tables of up to this many groups (a part of 16 pins) are plain arrays, searched from end to end,
// sized in steps of kFlatStep: most tables are a part's ports, and an array of its keys takes a
// third less than the hash table it would need, in as many cache lines as that table's probes.
constexpr uint64_t kFlatMost = 32;
constexpr uint64_t kFlatStep = 4;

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
        const NldbPart *owner = ownerOf(r);
        return {owner, r->ID, r->NR, r->seq, databaseOf(owner ? owner->owner : nullptr)};
    }
    default: {
        auto *r = static_cast<const NldbCPort *>(rec);
        return {r->owner, r->ID, r->NR, r->seq,
                databaseOf(r->owner ? r->owner->owner : nullptr)};
    }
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

// A group of two or more records with one key, in list order: recs[begin, end).
struct Group {
    uint64_t hash;
    uint8_t kind;
    uint8_t tag;
    uint32_t begin;
    uint32_t end;
    uint32_t capacity;
    void **recs;
    uint32_t size() const { return end - begin; }
};

// The key a record slot stands for, in bits 1-2 of the slot: 0 ID, 1 NR, 2 the combined key (bit 0
// marks a group).
inline uint64_t keyBitsOf(uint8_t tag)
{
    return tag == TagID ? 0 : tag == TagNR ? 2 : 4;
}

// The tag of the combined entry of a port with these keys (TagID: none, both are set).
inline uint8_t combinedTag(const char *id, const char *nr)
{
    return uint8_t(id ? (nr ? TagID : TagIDNoNR) : (nr ? TagNRNoID : TagNoKey));
}

inline uint8_t tagOfKeyBits(uint64_t bits, const RecordView &v)
{
    return bits == 0 ? uint8_t(TagID) : bits == 2 ? uint8_t(TagNR) : combinedTag(v.id, v.nr);
}

constexpr uint64_t kGroupBit = 1;
constexpr uint64_t kKeyBits = 6;
constexpr uint64_t kLowBits = 7;

inline void *addressOf(const NldbIndexTable *t, uint64_t slot)
{
    return reinterpret_cast<void *>((t->wide ? slot : slot & kAddressMask) & ~kLowBits);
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

inline int64_t seqOf(uint8_t kind, const void *rec)
{
    return view(kind, rec).seq;
}

// ---- the open-addressed table ------------------------------------------------------------------

// Tables place keys by the upper half of the hash only.
inline uint64_t homeOf(uint64_t hash, uint64_t mask)
{
    return (mask <= kSmallMask ? hash >> 48 : hash >> 32) & mask;
}

// The hash of the key an occupied slot stands for; a single record's key is hashed again.
uint64_t slotHash(const NldbIndexTable *t, uint64_t slot)
{
    void *a = addressOf(t, slot);
    if (slot & kGroupBit)
        return static_cast<const Group *>(a)->hash;
    const RecordView v = view(t->kind, a);
    const uint8_t tag = tagOfKeyBits(slot & kKeyBits, v);
    const char *k1, *k2;
    entryKeys(tag, v, &k1, &k2);
    return hashKey(t->kind, tag, k1, k2);
}

// Loads the lines a key comparison with a record reads, all at once rather than one after the
// other: the record's key pointers and, behind the record, the key texts usually kept there.
inline void prefetchRecord(const void *rec, uint8_t kind)
{
    size_t size;
    switch (kind) {
    case NldbKindComponent:
        size = sizeof(NldbComponent);
        break;
    case NldbKindPart:
        size = sizeof(NldbPart);
        break;
    case NldbKindNet:
        size = sizeof(NldbNet);
        break;
    case NldbKindPort:
        size = sizeof(NldbPPort);
        break;
    default:
        size = sizeof(NldbCPort);
        break;
    }
    __builtin_prefetch(rec);
    __builtin_prefetch(static_cast<const char *>(rec) + size);
}

// The home of an occupied slot; small tables read it from the slot's hash bits.
inline uint64_t slotHome(const NldbIndexTable *t, uint64_t slot, uint64_t mask)
{
    if (!t->wide && mask <= kSmallMask)
        return (slot >> 48) & mask;
    return homeOf(slotHash(t, slot), mask);
}

// Removes the hash bits from every slot, for an address that needs them.
void widen(NldbIndexTable *t)
{
    uint64_t *s = t->slots();
    for (uint64_t i = 0; i <= t->mask; ++i)
        s[i] &= kAddressMask;
    t->wide = 1;
}

// The slot value for `address` (with its low bits) and a key of this hash.
uint64_t makeSlot(NldbIndexTable *t, const void *address, uint64_t low, uint64_t hash)
{
    const auto a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
    if (!t->wide && (a >> 48) != 0)
        widen(t);
    return t->wide ? a | low : a | low | (hash & kTagMask);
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
NldbIndexTable *newTable(NldbContext *context, NldbPool **pool, uint64_t slots, uint8_t kind)
{
    const size_t bytes = tableBytes(slots);
    void *block = pool ? poolAlloc(context, pool, bytes)
                       : context ? Nldb_Alloc(context, bytes) : Nldb_AllocQuiet(bytes);
    auto *t = static_cast<NldbIndexTable *>(block);
    if (t) {
        t->mask = slots - 1;
        t->pooled = pool != nullptr;
        t->kind = kind;
    }
    return t;
}

void freeGroup(Group *g)
{
    std::free(g->recs);
    std::free(g);
}

void freeTable(NldbIndexTable *t)
{
    if (!t)
        return;
    const uint64_t *s = t->slots();
    for (uint64_t i = 0; i <= t->mask; ++i)
        if (s[i] & kGroupBit)
            freeGroup(static_cast<Group *>(addressOf(t, s[i])));
    if (t->pooled)
        poolFree(t, tableBytes(t->mask + 1));
    else
        Nldb_Free(t);
}

// Whether `slot` holds the group of (kind, tag, key). The group's first record is compared byte
// for byte first: when its keys are equal so, it is left in `*exact` (when given), since that is
// the answer of a search for the key under either case rule.
bool slotMatches(const NldbIndexTable *t, uint64_t slot, uint64_t hash, uint8_t kind, uint8_t tag, const void *owner,
                 const char *k1, const char *k2, const void **exact)
{
    if (!t->wide && ((slot ^ hash) & kTagMask) != 0)
        return false;
    const void *rec = addressOf(t, slot);
    if (slot & kGroupBit) {
        const auto *g = static_cast<const Group *>(rec);
        if (g->hash != hash || g->kind != kind || g->tag != tag)
            return false;
        rec = g->recs[g->begin];
    }
    prefetchRecord(rec, kind); // the key text behind it is read next
    const RecordView v = view(kind, rec);
    if (!(slot & kGroupBit) && tagOfKeyBits(slot & kKeyBits, v) != tag)
        return false;
    if (v.owner != owner)
        return false;
    const char *a1, *a2;
    entryKeys(tag, v, &a1, &a2);
    if (exactEqual(a1, k1) && exactEqual(a2, k2)) {
        if (exact)
            *exact = rec;
        return true;
    }
    return foldEqual(a1, k1) && foldEqual(a2, k2);
}

// The slot of the group of (kind, tag, key) in `t`, or null; `*exact` as slotMatches leaves it.
uint64_t *findGroup(const NldbIndexTable *t, uint64_t hash, uint8_t kind, uint8_t tag, const void *owner,
                    const char *k1, const char *k2, const void **exact = nullptr)
{
    if (!t)
        return nullptr;
    uint64_t *s = const_cast<NldbIndexTable *>(t)->slots();
    if (t->flat) {
        for (uint64_t i = 0; i < t->groups; ++i)
            if (slotMatches(t, s[i], hash, kind, tag, owner, k1, k2, exact))
                return &s[i];
        return nullptr;
    }
    const uint64_t mask = t->mask;
    for (uint64_t i = homeOf(hash, mask);; i = (i + 1) & mask) {
        if (!s[i])
            return nullptr;
        if (slotMatches(t, s[i], hash, kind, tag, owner, k1, k2, exact))
            return &s[i];
    }
}

// Empties slot `i` of `t`: later slots of the run move up unless that would put them before
// their home.
void eraseSlot(NldbIndexTable *t, uint64_t i)
{
    uint64_t *s = t->slots();
    if (t->flat) { // the last slot fills the gap
        s[i] = s[t->groups - 1];
        s[t->groups - 1] = 0;
        --t->groups;
        return;
    }
    const uint64_t mask = t->mask;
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

bool reserve(NldbContext *context, NldbPool **pool, NldbIndexTable **table, uint8_t kind, uint64_t groups)
{
    NldbIndexTable *t = *table;
    const uint64_t needed = (t ? t->groups : 0) + groups;
    const bool flat = needed <= kFlatMost && (!t || t->flat);
    uint64_t slots;
    if (flat) {
        if (t && needed <= t->mask + 1)
            return true;
        slots = (needed + kFlatStep - 1) / kFlatStep * kFlatStep;
    } else {
        slots = t && !t->flat ? t->mask + 1 : kFirstSlots;
        while (needed * 4 > slots * 3)
            slots *= 2;
        if (t && !t->flat && slots == t->mask + 1)
            return true;
    }
    NldbIndexTable *fresh = newTable(context, pool, slots, kind);
    if (!fresh)
        return false;
    fresh->flat = flat;
    if (t) {
        fresh->groups = t->groups;
        fresh->wide = t->wide;
        uint64_t *s = t->slots();
        uint64_t n = 0;
        for (uint64_t i = 0; i <= t->mask; ++i)
            if (s[i]) {
                if (flat)
                    fresh->slots()[n++] = s[i];
                else
                    placeSlot(fresh, s[i], slotHome(t, s[i], fresh->mask));
                s[i] &= ~kGroupBit; // the groups now belong to the new table
            }
        freeTable(t);
    }
    *table = fresh;
    return true;
}

// A record that cannot be entered would leave searches answering without it: the process stops
// rather than go on with a model that gives wrong answers.
[[noreturn]] void indexMemoryExhausted()
{
    std::fputs("Memory allocation error: the netlist key index cannot grow\n", stderr);
    std::abort();
}

// ---- groups of several records -------------------------------------------------------------------

// A block of a group (null when the memory is not there, or a test asks for a failure).
void *groupAlloc(size_t bytes)
{
    return Nldb_KeyGroupAllocationFails() ? nullptr : std::malloc(bytes);
}

// Makes room for one more record at the front (`front`) or the back of a group; false when the
// memory is not there.
bool groupRoom(Group *g, bool front)
{
    if (front ? g->begin > 0 : g->end < g->capacity)
        return true;
    const uint32_t n = g->size();
    const uint32_t capacity = n < 4 ? 8 : n * 2;
    auto **recs = static_cast<void **>(groupAlloc(capacity * sizeof(void *)));
    if (!recs)
        return false;
    const uint32_t begin = (capacity - n) / 2;
    std::memcpy(recs + begin, g->recs + g->begin, n * sizeof(void *));
    std::free(g->recs);
    g->recs = recs;
    g->begin = begin;
    g->end = begin + n;
    g->capacity = capacity;
    return true;
}

// The position of the first member whose seq is not below `seq`.
uint32_t groupPosition(const Group *g, int64_t seq)
{
    uint32_t lo = g->begin, hi = g->end;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (seqOf(g->kind, g->recs[mid]) < seq)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool groupInsert(Group *g, void *rec, int64_t seq)
{
    if (seq < seqOf(g->kind, g->recs[g->begin])) {
        if (!groupRoom(g, true))
            return false;
        g->recs[--g->begin] = rec;
        return true;
    }
    if (!groupRoom(g, false))
        return false;
    const uint32_t at = seq > seqOf(g->kind, g->recs[g->end - 1]) ? g->end : groupPosition(g, seq);
    std::memmove(g->recs + at + 1, g->recs + at, (g->end - at) * sizeof(void *));
    g->recs[at] = rec;
    ++g->end;
    return true;
}

// Takes `rec` out of its group; false when it is not a member.
bool groupErase(Group *g, const void *rec, int64_t seq)
{
    uint32_t at = g->recs[g->begin] == rec ? g->begin : g->recs[g->end - 1] == rec ? g->end - 1 : groupPosition(g, seq);
    if (at >= g->end || g->recs[at] != rec) {
        // not found where its seq places it: a record entered under another seq is not a member
        return false;
    }
    if (at == g->begin) {
        ++g->begin;
    } else {
        std::memmove(g->recs + at, g->recs + at + 1, (g->end - at - 1) * sizeof(void *));
        --g->end;
    }
    return true;
}

// ---- entering and leaving ------------------------------------------------------------------------

void insertEntry(NldbIndexTable *t, void *rec, uint8_t kind, uint8_t tag, const RecordView &v)
{
    const char *k1, *k2;
    entryKeys(tag, v, &k1, &k2);
    const uint64_t hash = hashKey(kind, tag, k1, k2);
    uint64_t *slot = findGroup(t, hash, kind, tag, v.owner, k1, k2);
    if (!slot) {
        const uint64_t value = makeSlot(t, rec, keyBitsOf(tag), hash);
        if (t->flat)
            t->slots()[t->groups] = value;
        else
            placeSlot(t, value, homeOf(hash, t->mask));
        ++t->groups;
        return;
    }
    if (*slot & kGroupBit) {
        auto *g = static_cast<Group *>(addressOf(t, *slot));
        if (!groupInsert(g, rec, v.seq))
            indexMemoryExhausted();
        return;
    }
    // A second record with this key: the slot becomes a group of the two.
    void *other = addressOf(t, *slot);
    auto *g = static_cast<Group *>(groupAlloc(sizeof(Group)));
    auto **recs = g ? static_cast<void **>(groupAlloc(8 * sizeof(void *))) : nullptr;
    if (!g || !recs)
        indexMemoryExhausted();
    g->hash = hash;
    g->kind = kind;
    g->tag = tag;
    g->recs = recs;
    g->capacity = 8;
    g->begin = 3;
    g->end = 5;
    const bool first = v.seq < seqOf(kind, other);
    recs[3] = first ? rec : other;
    recs[4] = first ? other : rec;
    const uint64_t value = makeSlot(t, g, kGroupBit, hash);
    *slot = value;
}

void removeEntry(NldbIndexTable *t, const void *rec, uint8_t kind, uint8_t tag, const RecordView &v)
{
    const char *k1, *k2;
    entryKeys(tag, v, &k1, &k2);
    uint64_t *slot = findGroup(t, hashKey(kind, tag, k1, k2), kind, tag, v.owner, k1, k2);
    if (!slot)
        return;
    if (!(*slot & kGroupBit)) {
        if (addressOf(t, *slot) == rec)
            eraseSlot(t, uint64_t(slot - t->slots()));
        return;
    }
    auto *g = static_cast<Group *>(addressOf(t, *slot));
    if (!groupErase(g, rec, v.seq) || g->size() > 1)
        return;
    // One record is left: the slot holds it again.
    void *last = g->recs[g->begin];
    *slot = makeSlot(t, last, keyBitsOf(tag), g->hash);
    freeGroup(g);
}

// The tags a record is entered under with its current keys (at most two).
int tagsOf(uint8_t kind, const RecordView &v, uint8_t tags[2])
{
    if (indexKeysOf(kind) == 1) {
        tags[0] = TagID;
        return v.id ? 1 : 0;
    }
    int n = 0;
    if (v.id)
        tags[n++] = TagID;
    if (v.nr)
        tags[n++] = TagNR;
    const uint8_t combined = combinedTag(v.id, v.nr);
    if (combined != TagID)
        tags[n++] = combined;
    return n;
}

// First record of a group after `after` (by seq) whose key passes the case rule.
void *firstOfGroup(const NldbIndexTable *t, const uint64_t *slot, uint8_t kind, bool fold, const char *k1,
                   const char *k2, int64_t after, uint8_t tag)
{
    if (!slot)
        return nullptr;
    auto passes = [&](void *rec) {
        const RecordView v = view(kind, rec);
        if (v.seq <= after)
            return false;
        if (fold)
            return true;
        const char *a1, *a2;
        entryKeys(tag, v, &a1, &a2);
        return exactEqual(a1, k1) && exactEqual(a2, k2);
    };
    void *a = addressOf(t, *slot);
    if (!(*slot & kGroupBit))
        return passes(a) ? a : nullptr;
    const auto *g = static_cast<const Group *>(a);
    for (uint32_t i = after == INT64_MIN ? g->begin : groupPosition(g, after); i < g->end; ++i)
        if (passes(g->recs[i]))
            return g->recs[i];
    return nullptr;
}

void *lookup(const void *owner, uint8_t kind, uint8_t tag, const char *k1, const char *k2, bool fold,
             int64_t after)
{
    NldbIndexTable **table = tableOf(kind, owner);
    if (!table || !*table)
        return nullptr;
    const uint64_t hash = hashKey(kind, tag, k1, k2);
    const void *exact = nullptr;
    const uint64_t *slot = findGroup(*table, hash, kind, tag, owner, k1, k2, &exact);
    if (exact && after == INT64_MIN)
        return const_cast<void *>(exact); // the group's first record, with the very key
    return firstOfGroup(*table, slot, kind, fold, k1, k2, after, tag);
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
    const uint64_t *slot = findGroup(*table, hashKey(kind, TagNR, nr, nullptr), kind, TagNR, owner, nr, nullptr);
    if (!slot)
        return nullptr;
    auto matches = [&](void *rec) {
        const RecordView v = view(kind, rec);
        return fold ? foldEqual(v.id, id) : exactEqual(v.id, id) && exactEqual(v.nr, nr);
    };
    void *a = addressOf(*table, *slot);
    if (!(*slot & kGroupBit))
        return matches(a) ? a : nullptr;
    const auto *g = static_cast<const Group *>(a);
    for (uint32_t i = g->begin; i < g->end; ++i)
        if (matches(g->recs[i]))
            return g->recs[i];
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
    return !table || reserve(context, poolOf(kind, owner), table, kind, uint64_t(records) * indexKeysOf(kind));
}

void indexInsert(uint8_t kind, void *rec)
{
    const RecordView v = view(kind, rec);
    NldbIndexTable **table = tableOf(kind, v.owner);
    if (!v.db || !table)
        return;
    // Callers reserve room first; this only guards against a caller that did not.
    if (!reserve(nullptr, poolOf(kind, v.owner), table, kind, indexKeysOf(kind)))
        return;
    uint8_t tags[2];
    const int n = tagsOf(kind, v, tags);
    for (int i = 0; i < n; ++i)
        insertEntry(*table, rec, kind, tags[i], v);
}

void indexRemove(uint8_t kind, void *rec)
{
    const RecordView v = view(kind, rec);
    NldbIndexTable **table = tableOf(kind, v.owner);
    if (!table || !*table)
        return;
    uint8_t tags[2];
    const int n = tagsOf(kind, v, tags);
    for (int i = 0; i < n; ++i)
        removeEntry(*table, rec, kind, tags[i], v);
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
    const RecordView v = view(kind, rec);
    NldbIndexTable **table = tableOf(kind, v.owner);
    uint8_t tags[2];
    const int n = tagsOf(kind, v, tags);
    for (int i = 0; i < n; ++i) {
        if (!table || !*table)
            return false;
        const NldbIndexTable *t = *table;
        const char *k1, *k2;
        entryKeys(tags[i], v, &k1, &k2);
        const uint64_t *slot = findGroup(t, hashKey(kind, tags[i], k1, k2), kind, tags[i], v.owner, k1, k2);
        if (!slot)
            return false;
        if (!(*slot & kGroupBit)) {
            if (addressOf(t, *slot) != rec || (*slot & kKeyBits) != keyBitsOf(tags[i]))
                return false;
            continue;
        }
        // the record is a member, and the group is in list order
        const auto *g = static_cast<const Group *>(addressOf(t, *slot));
        bool found = false;
        for (uint32_t j = g->begin; j < g->end; ++j) {
            found = found || g->recs[j] == rec;
            if (j + 1 < g->end && seqOf(kind, g->recs[j]) >= seqOf(kind, g->recs[j + 1]))
                return false;
        }
        if (!found || g->size() < 2)
            return false;
    }
    return true;
}

uint64_t indexEntryCount(const NldbIndexTable *t)
{
    uint64_t n = 0;
    if (!t)
        return 0;
    const uint64_t *s = const_cast<NldbIndexTable *>(t)->slots();
    for (uint64_t i = 0; i <= t->mask; ++i)
        if (s[i])
            n += (s[i] & kGroupBit) ? static_cast<const Group *>(addressOf(t, s[i]))->size() : 1;
    return n;
}

uint32_t indexKeysEntered(uint8_t kind, const void *rec)
{
    uint8_t tags[2];
    return uint32_t(tagsOf(kind, view(kind, rec), tags));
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
    const NldbIndexTable *t = board ? (kind == NldbKindNet ? board->netIndex : board->index) : nullptr;
    if (t && !t->flat)
        __builtin_prefetch(const_cast<NldbIndexTable *>(t)->slots() + homeOf(hash, t->mask));
}

void indexPrefetchPartPorts(const NldbBoard *board, uint64_t hash, bool front)
{
    const NldbIndexTable *t = board ? board->index : nullptr;
    if (!t || t->flat)
        return;
    const uint64_t slot = const_cast<NldbIndexTable *>(t)->slots()[homeOf(hash, t->mask)];
    if (!slot || (slot & kGroupBit) || !(t->wide || ((slot ^ hash) & kTagMask) == 0))
        return;
    const auto *part = static_cast<const NldbPart *>(addressOf(t, slot));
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
    if (!t || t->flat)
        return;
    const uint64_t slot = const_cast<NldbIndexTable *>(t)->slots()[homeOf(hash, t->mask)];
    if (slot && !(slot & kGroupBit) && (t->wide || ((slot ^ hash) & kTagMask) == 0))
        prefetchRecord(addressOf(t, slot), NldbKindPart);
}

} // namespace nldb
