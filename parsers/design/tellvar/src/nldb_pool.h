// Blocks for the records of one database (components, parts, nets, ports, terminals).
//
// A database takes its records from its own pool: large chunks mapped from the system, handed
// out in order and made present a run of pages at a time, so that building a large model costs
// a page fault per run instead of one per page, and carries no allocation overhead per record.
// Freed records go to a free list of their size and are used again by the same pool. A record
// may outlive its database's ownership of it (port chains move between databases): the pool is
// given back when its database has gone and the last of its records has been freed; a few chunks
// (8 MiB at most) are then kept in the process for the next pools.
//
// Each block is counted as Nldb_Alloc counts its blocks (attempts, injected failures, blocks not
// yet freed), in the pool's own counts (see NldbBlockCounts), and a failure is reported the same
// way. Blocks larger than the pool serves come from the heap instead, those of 2 MiB and more
// mapped on their own with huge pages; every block in builds with the address sanitizer comes
// from the heap, so that the sanitizer sees every record.
#ifndef QV_NLDB_POOL_H
#define QV_NLDB_POOL_H

#include <cstddef>

#include "nldb.h"

struct NldbPool;

namespace nldb {

// A zero-filled block of `size` bytes from `*pool` (made on first use), or null after a reported
// failure. The same size must be given back to poolFree.
void *poolAlloc(NldbContext *context, NldbPool **pool, size_t size);
void poolFree(void *block, size_t size);
// The database of `pool` has gone; the pool goes with its last block.
void poolRelease(NldbPool *pool);
// A hint that about `bytes` of blocks are coming (a reader that knows its file's size): from a
// chunk's worth on, the pool stops growing its page runs one step at a time and takes whole chunks
// with huge pages right away. Nothing is allocated; a pool that cannot be made stays as it is.
void poolExpect(NldbPool **pool, size_t bytes);

} // namespace nldb

#endif
