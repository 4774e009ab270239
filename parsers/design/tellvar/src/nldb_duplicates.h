// Duplicate check of terminals (see nldb_duplicates.cpp).
#ifndef QV_NLDB_DUPLICATES_H
#define QV_NLDB_DUPLICATES_H

#include "nldb_internal.h"

namespace nldb {

// 1 when another terminal has the same port key and part as the current terminal: among all nets
// of the current board, or after the current terminal in its net and in the nets that follow.
int terminalDuplicity(NldbDatabase *db, bool byNR, bool allNets);
void freeTerminalDupCache(NldbDatabase *db);

} // namespace nldb

#endif
