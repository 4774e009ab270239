// Key index of the netlist database (see nldb_index.cpp).
#ifndef QV_NLDB_INDEX_H
#define QV_NLDB_INDEX_H

#include "nldb_internal.h"

namespace nldb {

enum : uint8_t { TagID = 0, TagNR, TagIDNR, TagIDNoNR, TagNRNoID, TagNoKey };

void indexInit(NldbDatabase *db);
void indexFree(NldbDatabase *db);
// Enters a record under its current keys, in list order (its `seq` and owner must be set).
void indexInsert(uint8_t kind, void *rec);
// Takes a record out of the index (before its keys, owner or position change).
void indexRemove(uint8_t kind, void *rec);
// True when the record is entered under exactly its current keys (invariant check).
bool indexHolds(uint8_t kind, const void *rec);

} // namespace nldb

#endif
