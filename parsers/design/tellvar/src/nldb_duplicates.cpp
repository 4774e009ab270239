// Duplicate check of terminals.
//
// A terminal duplicates another when their ports have the same key (ID or NR) and either both
// ports are on no part or their parts have the same ID. Callers check every terminal of a board in
// a row, so the keys of a board's terminals are gathered once into a table sorted by key hash and
// walk position; the table is rebuilt whenever the database has changed since. Every hit is
// confirmed against the records themselves, so the table only narrows the search.
#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "nldb_duplicates.h"

struct NldbTerminalDupCache {
    struct Item {
        uint64_t hash;
        uint32_t pos;
        const NldbTerminal *terminal;
        bool operator<(const Item &o) const { return hash != o.hash ? hash < o.hash : pos < o.pos; }
    };
    uint64_t version = 0;
    const NldbBoard *board = nullptr;
    bool byNR = false;
    bool fold = false;
    std::vector<Item> items;
    std::unordered_map<const NldbTerminal *, uint32_t> positions;
};

namespace nldb {

namespace {

const char *portKey(const NldbPPort *port, bool byNR)
{
    return port ? (byNR ? port->NR : port->ID) : nullptr;
}

bool terminalsMatch(const NldbTerminal *a, const NldbTerminal *b, bool byNR, bool fold)
{
    const NldbPPort *pa = a->port, *pb = b->port;
    if (!keyEqual(portKey(pa, byNR), portKey(pb, byNR), fold))
        return false;
    const NldbPart *qa = pa->part, *qb = pb->part;
    if (!qa && !qb)
        return true;
    if (!qa || !qb)
        return false;
    return keyEqual(qa->ID, qb->ID, fold);
}

uint64_t foldHash(uint64_t h, const char *text)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        unsigned char c = (*p >= 'a' && *p <= 'z') ? static_cast<unsigned char>(*p - 'a' + 'A') : *p;
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

// Hash of a terminal's duplicate key; false when the terminal can match nothing.
bool terminalHash(const NldbTerminal *t, bool byNR, uint64_t *hash)
{
    const char *key = portKey(t->port, byNR);
    if (!key)
        return false;
    uint64_t h = foldHash(1469598103934665603ull, key);
    h = (h ^ 0xff) * 1099511628211ull;
    if (const NldbPart *part = t->port->part) {
        if (!part->ID)
            return false;
        h = foldHash((h ^ 1) * 1099511628211ull, part->ID);
    }
    *hash = h;
    return true;
}

bool buildCache(NldbDatabase *db, const NldbBoard *board, bool byNR, bool fold)
{
    NldbTerminalDupCache *cache = db->dupCache;
    if (cache && cache->version == db->version && cache->board == board && cache->byNR == byNR &&
        cache->fold == fold)
        return true;
    try {
        if (!cache) {
            cache = new NldbTerminalDupCache;
            db->dupCache = cache;
        }
        cache->items.clear();
        cache->positions.clear();
        uint32_t pos = 0;
        for (const NldbNet *n = board->firstNet; n; n = n->next) {
            for (const NldbTerminal *t = n->firstTerminal; t; t = t->next, ++pos) {
                cache->positions.emplace(t, pos);
                uint64_t h;
                if (terminalHash(t, byNR, &h))
                    cache->items.push_back({h, pos, t});
            }
        }
        std::sort(cache->items.begin(), cache->items.end());
        cache->version = db->version;
        cache->board = board;
        cache->byNR = byNR;
        cache->fold = fold;
        return true;
    } catch (...) {
        freeTerminalDupCache(db);
        return false;
    }
}

int scanLinear(const NldbTerminal *cur, const NldbBoard *board, bool byNR, bool fold, bool allNets)
{
    if (allNets) {
        for (const NldbNet *n = board->firstNet; n; n = n->next)
            for (const NldbTerminal *t = n->firstTerminal; t; t = t->next)
                if (t != cur && terminalsMatch(cur, t, byNR, fold))
                    return 1;
        return 0;
    }
    for (const NldbTerminal *t = cur->next; t; t = t->next)
        if (terminalsMatch(cur, t, byNR, fold))
            return 1;
    for (const NldbNet *n = ownerOf(cur)->next; n; n = n->next)
        for (const NldbTerminal *t = n->firstTerminal; t; t = t->next)
            if (terminalsMatch(cur, t, byNR, fold))
                return 1;
    return 0;
}

} // namespace

void freeTerminalDupCache(NldbDatabase *db)
{
    delete db->dupCache;
    db->dupCache = nullptr;
}

int terminalDuplicity(NldbDatabase *db, bool byNR, bool allNets)
{
    if (!db || !db->curBoard || !db->curNet)
        return 0;
    NldbNet *net = db->curNet;
    if (!net->firstTerminal)
        return 0;
    if (!db->curTerminal)
        db->curTerminal = net->firstTerminal;
    const NldbTerminal *cur = db->curTerminal;
    if (ownerOf(cur) != net)
        return 0;
    uint64_t hash;
    if (!terminalHash(cur, byNR, &hash))
        return 0;
    const bool fold = ignoreCase(db);
    // All nets: those of the current board. Otherwise the nets that follow the current one.
    const NldbBoard *board = allNets ? db->curBoard : net->owner;
    bool inBoard = net->owner == board;
    if (!inBoard && !allNets)
        return scanLinear(cur, board, byNR, fold, false);
    if (!buildCache(db, board, byNR, fold))
        return scanLinear(cur, board, byNR, fold, allNets);
    const NldbTerminalDupCache *cache = db->dupCache;
    uint32_t curPos = UINT32_MAX;
    if (inBoard) {
        auto it = cache->positions.find(cur);
        if (it != cache->positions.end())
            curPos = it->second;
    }
    NldbTerminalDupCache::Item probe{hash, 0, nullptr};
    for (auto it = std::lower_bound(cache->items.begin(), cache->items.end(), probe);
         it != cache->items.end() && it->hash == hash; ++it) {
        if (it->terminal == cur)
            continue;
        if (!allNets && it->pos <= curPos)
            continue;
        if (terminalsMatch(cur, it->terminal, byNR, fold))
            return 1;
    }
    return 0;
}

} // namespace nldb
