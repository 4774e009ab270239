// Key index of the netlist database.
//
// Each keyed record enters the hash table of its database with one entry per key it has:
//   components, parts, nets: ID;
//   ports, component ports: ID (when set), NR (when set), and one entry for the combined search
//   by ID and NR: the pair when both are set, else ID alone, NR alone or "neither", each under
//   its own tag. A search by ID and NR then looks at the four groups that can match (pair,
//   ID with null NR, NR with null ID, both null) and takes the earliest.
// Entries are grouped by (list, tag, case-folded key); a group is a circular list kept in list
// order by the records' `seq`, and only its first entry sits in the bucket chain. Exact searches
// walk the group to the first record whose key is equal byte for byte.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "nldb_index.h"

namespace nldb {

namespace {

constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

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

uint64_t hashKey(const void *owner, uint8_t kind, uint8_t tag, const char *k1, const char *k2)
{
    uint64_t h = kFnvOffset;
    h ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(owner));
    h *= kFnvPrime;
    h ^= static_cast<uint64_t>(kind) << 8 | tag;
    h *= kFnvPrime;
    if (k1)
        h = hashText(h, k1);
    h ^= 0xff;
    h *= kFnvPrime;
    if (k2)
        h = hashText(h, k2);
    // final mix so that the low bits used for the bucket depend on every byte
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
    case TagIDNR:
        *k1 = v.id;
        *k2 = v.nr;
        break;
    default:
        break;
    }
}

int64_t seqOf(const NldbIndexEntry *e)
{
    return view(e->kind, e->rec).seq;
}

NldbIndexEntry **bucketOf(NldbDatabase *db, uint64_t hash)
{
    return &db->buckets[hash & db->bucketMask];
}

bool groupMatches(const NldbIndexEntry *head, uint64_t hash, uint8_t kind, uint8_t tag, const void *owner,
                  const char *k1, const char *k2)
{
    if (head->hash != hash || head->kind != kind || head->tag != tag)
        return false;
    RecordView v = view(head->kind, head->rec);
    if (v.owner != owner)
        return false;
    const char *a1, *a2;
    entryKeys(tag, v, &a1, &a2);
    return foldEqual(a1, k1) && foldEqual(a2, k2);
}

NldbIndexEntry *findGroup(NldbDatabase *db, uint64_t hash, uint8_t kind, uint8_t tag, const void *owner,
                          const char *k1, const char *k2)
{
    for (NldbIndexEntry *e = *bucketOf(db, hash); e; e = e->hnext)
        if (groupMatches(e, hash, kind, tag, owner, k1, k2))
            return e;
    return nullptr;
}

// Replaces `oldHead` by `newHead` in its bucket chain (or removes it when newHead is null).
void replaceHead(NldbDatabase *db, NldbIndexEntry *oldHead, NldbIndexEntry *newHead)
{
    NldbIndexEntry **link = bucketOf(db, oldHead->hash);
    while (*link && *link != oldHead)
        link = &(*link)->hnext;
    if (!*link)
        return; // not reachable: every head is in its bucket
    if (newHead) {
        newHead->hnext = oldHead->hnext;
        newHead->isHead = 1;
        *link = newHead;
    } else {
        *link = oldHead->hnext;
    }
    oldHead->hnext = nullptr;
    oldHead->isHead = 0;
}

void grow(NldbDatabase *db)
{
    uint64_t oldCount = db->bucketMask + 1;
    if (db->groups <= oldCount || oldCount >= (uint64_t(1) << 40))
        return;
    uint64_t newCount = oldCount * 2;
    // The table only speeds searches up: when it cannot grow, the chains get longer.
    auto **fresh = static_cast<NldbIndexEntry **>(std::calloc(newCount, sizeof(NldbIndexEntry *)));
    if (!fresh)
        return;
    for (uint64_t i = 0; i < oldCount; ++i) {
        NldbIndexEntry *e = db->buckets[i];
        while (e) {
            NldbIndexEntry *next = e->hnext;
            NldbIndexEntry **slot = &fresh[e->hash & (newCount - 1)];
            e->hnext = *slot;
            *slot = e;
            e = next;
        }
    }
    if (db->buckets != db->inlineBuckets)
        std::free(db->buckets);
    db->buckets = fresh;
    db->bucketMask = newCount - 1;
}

void insertEntry(NldbDatabase *db, NldbIndexEntry *e, void *rec, uint8_t kind, uint8_t tag, const RecordView &v)
{
    const char *k1, *k2;
    entryKeys(tag, v, &k1, &k2);
    e->rec = rec;
    e->kind = kind;
    e->tag = tag;
    e->hash = hashKey(v.owner, kind, tag, k1, k2);
    e->linked = 1;
    e->hnext = nullptr;
    NldbIndexEntry *head = findGroup(db, e->hash, kind, tag, v.owner, k1, k2);
    if (!head) {
        e->isHead = 1;
        e->gnext = e->gprev = e;
        NldbIndexEntry **slot = bucketOf(db, e->hash);
        e->hnext = *slot;
        *slot = e;
        ++db->groups;
        grow(db);
        return;
    }
    e->isHead = 0;
    NldbIndexEntry *before; // e goes in front of this entry
    if (v.seq < seqOf(head)) {
        before = head;
    } else if (v.seq > seqOf(head->gprev)) {
        before = head; // behind the tail: in front of the head in the circle, not the new head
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
        replaceHead(db, head, e);
}

void removeEntry(NldbDatabase *db, NldbIndexEntry *e)
{
    if (!e->linked)
        return;
    if (e->isHead) {
        if (e->gnext == e) {
            replaceHead(db, e, nullptr);
            --db->groups;
        } else {
            NldbIndexEntry *next = e->gnext;
            e->gprev->gnext = next;
            next->gprev = e->gprev;
            replaceHead(db, e, next);
        }
    } else {
        e->gprev->gnext = e->gnext;
        e->gnext->gprev = e->gprev;
    }
    e->gnext = e->gprev = e->hnext = nullptr;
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
        *count = 3;
        return static_cast<NldbPPort *>(rec)->entries;
    default:
        *count = 3;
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
        RecordView v = view(e->kind, e->rec);
        if (v.seq > after) {
            if (fold)
                return e->rec;
            const char *a1, *a2;
            entryKeys(e->tag, v, &a1, &a2);
            if (exactEqual(a1, k1) && exactEqual(a2, k2))
                return e->rec;
        }
        e = e->gnext;
    } while (e != head);
    return nullptr;
}

void *lookup(NldbDatabase *db, const void *owner, uint8_t kind, uint8_t tag, const char *k1, const char *k2,
             bool fold, int64_t after)
{
    if (!db)
        return nullptr;
    uint64_t hash = hashKey(owner, kind, tag, k1, k2);
    return firstOfGroup(findGroup(db, hash, kind, tag, owner, k1, k2), fold, k1, k2, after);
}

void *earliest(uint8_t kind, void *a, void *b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return view(kind, a).seq <= view(kind, b).seq ? a : b;
}

void *findByIDandNR(NldbDatabase *db, const void *owner, uint8_t kind, const char *id, const char *nr, bool fold)
{
    if (!id && !nr)
        return nullptr;
    if (!nr)
        return lookup(db, owner, kind, TagID, id, nullptr, fold, INT64_MIN);
    if (!id)
        return lookup(db, owner, kind, TagNR, nr, nullptr, fold, INT64_MIN);
    void *best = lookup(db, owner, kind, TagIDNR, id, nr, fold, INT64_MIN);
    best = earliest(kind, best, lookup(db, owner, kind, TagIDNoNR, id, nullptr, fold, INT64_MIN));
    best = earliest(kind, best, lookup(db, owner, kind, TagNRNoID, nr, nullptr, fold, INT64_MIN));
    best = earliest(kind, best, lookup(db, owner, kind, TagNoKey, nullptr, nullptr, fold, INT64_MIN));
    return best;
}

} // namespace

void indexInsert(uint8_t kind, void *rec)
{
    RecordView v = view(kind, rec);
    if (!v.db)
        return;
    int count;
    NldbIndexEntry *entries = entriesOf(kind, rec, &count);
    if (count == 1) {
        if (v.id)
            insertEntry(v.db, &entries[0], rec, kind, TagID, v);
        return;
    }
    if (v.id)
        insertEntry(v.db, &entries[0], rec, kind, TagID, v);
    if (v.nr)
        insertEntry(v.db, &entries[1], rec, kind, TagNR, v);
    uint8_t combined = v.id ? (v.nr ? TagIDNR : TagIDNoNR) : (v.nr ? TagNRNoID : TagNoKey);
    insertEntry(v.db, &entries[2], rec, kind, combined, v);
}

void indexRemove(uint8_t kind, void *rec)
{
    RecordView v = view(kind, rec);
    int count;
    NldbIndexEntry *entries = entriesOf(kind, rec, &count);
    for (int i = 0; i < count; ++i)
        if (entries[i].linked && v.db)
            removeEntry(v.db, &entries[i]);
}

void indexInit(NldbDatabase *db)
{
    db->buckets = db->inlineBuckets;
    db->bucketMask = sizeof db->inlineBuckets / sizeof db->inlineBuckets[0] - 1;
    db->groups = 0;
}

void indexFree(NldbDatabase *db)
{
    if (db->buckets && db->buckets != db->inlineBuckets)
        std::free(db->buckets);
    db->buckets = nullptr;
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
        lookup(board->owner, board, NldbKindComponent, TagID, id, nullptr, fold, INT64_MIN));
}

NldbPart *findPart(const NldbBoard *board, const char *id, bool fold)
{
    if (!board || !id)
        return nullptr;
    return static_cast<NldbPart *>(lookup(board->owner, board, NldbKindPart, TagID, id, nullptr, fold, INT64_MIN));
}

NldbNet *findNet(const NldbBoard *board, const char *id, bool fold)
{
    if (!board || !id)
        return nullptr;
    return static_cast<NldbNet *>(lookup(board->owner, board, NldbKindNet, TagID, id, nullptr, fold, INT64_MIN));
}

static NldbDatabase *portListDb(const NldbPart *owner)
{
    return owner ? databaseOf(owner->owner) : nullptr;
}

static NldbDatabase *cportListDb(const NldbComponent *owner)
{
    return owner ? databaseOf(owner->owner) : nullptr;
}

NldbPPort *findPortByID(const NldbPart *owner, const char *id, bool fold)
{
    if (!owner || !id)
        return nullptr;
    return static_cast<NldbPPort *>(lookup(portListDb(owner), owner, NldbKindPort, TagID, id, nullptr, fold, INT64_MIN));
}

NldbPPort *findPortByNR(const NldbPart *owner, const char *nr, bool fold)
{
    if (!owner || !nr)
        return nullptr;
    return static_cast<NldbPPort *>(lookup(portListDb(owner), owner, NldbKindPort, TagNR, nr, nullptr, fold, INT64_MIN));
}

NldbPPort *findPortByIDandNR(const NldbPart *owner, const char *id, const char *nr, bool fold)
{
    if (!owner)
        return nullptr;
    return static_cast<NldbPPort *>(findByIDandNR(portListDb(owner), owner, NldbKindPort, id, nr, fold));
}

NldbCPort *findCPortByID(const NldbComponent *owner, const char *id, bool fold)
{
    if (!owner || !id)
        return nullptr;
    return static_cast<NldbCPort *>(
        lookup(cportListDb(owner), owner, NldbKindCPort, TagID, id, nullptr, fold, INT64_MIN));
}

NldbCPort *findCPortByNR(const NldbComponent *owner, const char *nr, bool fold)
{
    if (!owner || !nr)
        return nullptr;
    return static_cast<NldbCPort *>(
        lookup(cportListDb(owner), owner, NldbKindCPort, TagNR, nr, nullptr, fold, INT64_MIN));
}

NldbCPort *findCPortByIDandNR(const NldbComponent *owner, const char *id, const char *nr, bool fold)
{
    if (!owner)
        return nullptr;
    return static_cast<NldbCPort *>(findByIDandNR(cportListDb(owner), owner, NldbKindCPort, id, nr, fold));
}

void *findLater(const void *rec, NldbKind kind, bool byNR, bool fold)
{
    if (!rec)
        return nullptr;
    RecordView v = view(kind, rec);
    const char *key = byNR ? v.nr : v.id;
    if (!key)
        return nullptr;
    return lookup(v.db, v.owner, kind, byNR ? TagNR : TagID, key, nullptr, fold, v.seq);
}

bool indexHolds(uint8_t kind, const void *rec)
{
    RecordView v = view(kind, rec);
    int count;
    NldbIndexEntry *entries = entriesOf(kind, const_cast<void *>(rec), &count);
    auto present = [&](NldbIndexEntry *e, uint8_t tag) {
        if (!e->linked || e->tag != tag || e->rec != rec)
            return false;
        const char *k1, *k2;
        entryKeys(tag, v, &k1, &k2);
        NldbIndexEntry *head = findGroup(v.db, hashKey(v.owner, kind, tag, k1, k2), kind, tag, v.owner, k1, k2);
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
    if (v.id ? !present(&entries[0], TagID) : entries[0].linked)
        return false;
    if (v.nr ? !present(&entries[1], TagNR) : entries[1].linked)
        return false;
    uint8_t combined = v.id ? (v.nr ? TagIDNR : TagIDNoNR) : (v.nr ? TagNRNoID : TagNoKey);
    return present(&entries[2], combined);
}

} // namespace nldb
