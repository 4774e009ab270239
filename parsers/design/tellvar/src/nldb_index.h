// Key index of the netlist database (see nldb_index.cpp).
#ifndef QV_NLDB_INDEX_H
#define QV_NLDB_INDEX_H

#include "nldb_internal.h"

namespace nldb {

enum : uint8_t { TagID = 0, TagNR, TagIDNoNR, TagNRNoID, TagNoKey };

// Keys a record of `kind` enters the index with, at most.
inline uint32_t indexKeysOf(uint8_t kind)
{
    return kind == NldbKindPort || kind == NldbKindCPort ? 2 : 1;
}

// Makes room in the key table that records of `kind` owned by `owner` (a board for components,
// parts and nets, one table each, a part or a board's port holder for ports, a component for component ports)
// go into, for `records` more records. False, after the out-of-memory report, when the table
// cannot grow; an insertion must be preceded by a successful reservation.
bool indexReserve(NldbContext *context, uint8_t kind, const void *owner, uint32_t records);
// Loading ahead of a search by ID for a part or a net of a board (`kind`; the text need not end
// with a null): the home slot of its key in the board's table. For a part, once that is loaded,
// the record the slot leads to; once that is loaded too, what a new port of the part touches: the
// key table of its ports, the port it is linked beside (the first when `front`, else the last)
// and the key table of its component's ports. The slot may lead to another record: only the cache
// is affected.
uint64_t indexIdHash(uint8_t kind, const char *id, size_t length);
void indexPrefetchSlot(const NldbBoard *board, uint8_t kind, uint64_t hash);
void indexPrefetchPartRecord(const NldbBoard *board, uint64_t hash);
void indexPrefetchPartPorts(const NldbBoard *board, uint64_t hash, bool front);
// Enters a record under its current keys, in list order (its `seq` and owner must be set).
void indexInsert(uint8_t kind, void *rec);
// Takes a record out of the index (before its keys, owner or position change).
void indexRemove(uint8_t kind, void *rec);
// Frees a key table. Records still entered in it are forgotten by the index: this is for owners
// whose whole lists are going away.
void indexDropTable(NldbIndexTable **table);
// True when the record is entered under exactly its current keys (invariant check).
bool indexHolds(uint8_t kind, const void *rec);
// The number of entries in a key table, and the number a record makes with its current keys
// (invariant check: a table holds nothing beyond its list's records).
uint64_t indexEntryCount(const NldbIndexTable *table);
uint32_t indexKeysEntered(uint8_t kind, const void *rec);

} // namespace nldb

#endif
