#include "nldb_pool.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "nldb_messages.h"

#if defined(__SANITIZE_ADDRESS__)
#define NLDB_POOL_USES_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NLDB_POOL_USES_HEAP 1
#endif
#endif

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Chunks are aligned to their size, so a block finds its chunk's header, and so its pool, from
// its own address.
constexpr size_t kChunkBytes = size_t(2) << 20;
constexpr size_t kHeaderBytes = 64;
constexpr size_t kGrain = 8; // records hold nothing wider than a pointer; finer sizes waste less
constexpr size_t kLargest = 1024; // larger blocks come from the heap, or are mapped (kMappedFrom)
// Blocks of 2 MiB and more (the key tables of a large netlist's parts and nets, read at random)
// are mapped on their own, ending on a 2 MiB boundary, so that every whole 2 MiB of them gets a
// huge page: fewer faults, and far fewer misses of the address translation than with small pages.
constexpr size_t kMappedFrom = kChunkBytes;
constexpr uintptr_t kPageBytes = 4096;
constexpr size_t kClasses = kLargest / kGrain;
// Pages are made present in runs that start small (a small database costs little) and double
// up to a whole chunk; from then on new chunks are also offered huge pages.
constexpr size_t kFirstRun = size_t(64) << 10;

struct FreeBlock {
    FreeBlock *next;
};

struct Chunk {
    NldbPool *pool;
    Chunk *older;
};

} // namespace

struct NldbPool {
    FreeBlock *freeLists[kClasses + 1];
    Chunk *chunks; // newest first
    char *next;    // first unused byte of the newest chunk
    char *present; // end of its pages made present so far
    char *limit;   // its end
    size_t run;
    NldbBlockCounts counts; // of the test hooks; `live`: blocks handed out and not yet freed
    bool released;
    bool reused; // the newest chunk served an earlier pool: its blocks are zeroed when handed out
};

namespace nldb {

#ifndef NLDB_POOL_USES_HEAP

// A few chunks of pools that have gone are kept for the next pools, so that a program that reads
// file after file does not have the system map and clear the same memory again for each one.
constexpr int kKeptChunks = 4;
std::mutex g_keptLock;
Chunk *g_kept[kKeptChunks];
int g_keptCount;

static Chunk *keptChunk()
{
    std::lock_guard<std::mutex> lock(g_keptLock);
    return g_keptCount ? g_kept[--g_keptCount] : nullptr;
}

static bool keepChunk(Chunk *chunk)
{
    std::lock_guard<std::mutex> lock(g_keptLock);
    if (g_keptCount == kKeptChunks)
        return false;
    g_kept[g_keptCount++] = chunk;
    return true;
}

static Chunk *mapChunk()
{
    void *raw = mmap(nullptr, 2 * kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t at = (start + kChunkBytes - 1) & ~(kChunkBytes - 1);
    if (at > start)
        munmap(raw, at - start);
    if (const size_t after = start + 2 * kChunkBytes - (at + kChunkBytes))
        munmap(reinterpret_cast<void *>(at + kChunkBytes), after);
    return reinterpret_cast<Chunk *>(at);
}

static bool addChunk(NldbPool *pool)
{
    Chunk *chunk = keptChunk();
    const bool reused = chunk != nullptr;
    if (!chunk && !(chunk = mapChunk()))
        return false;
    char *base = reinterpret_cast<char *>(chunk);
    if (!reused && pool->run >= kChunkBytes)
        madvise(base, kChunkBytes, MADV_HUGEPAGE); // before the first touch; a hint only
    chunk->pool = pool;
    chunk->older = pool->chunks;
    pool->chunks = chunk;
    pool->next = base + kHeaderBytes;
    pool->limit = base + kChunkBytes;
    // A kept chunk is present as a whole: its pages were touched by the pool that had it.
    pool->present = reused ? pool->limit : base;
    pool->reused = reused;
    return true;
}

// Makes the next run of pages present in one call. Kernels without the call leave the pages to
// be faulted in one by one, as the heap's would be.
static void makePresent(NldbPool *pool)
{
    const size_t bytes = pool->run < size_t(pool->limit - pool->present) ? pool->run : pool->limit - pool->present;
    madvise(pool->present, bytes, MADV_POPULATE_WRITE);
    pool->present += bytes;
    if (pool->run < kChunkBytes)
        pool->run *= 2;
}

static void *carve(NldbPool *pool, size_t bytes)
{
    if (!pool->chunks || size_t(pool->limit - pool->next) < bytes) {
        if (!addChunk(pool))
            return nullptr;
    }
    while (pool->present < pool->next + bytes)
        makePresent(pool);
    void *block = pool->next;
    pool->next += bytes;
    if (pool->reused)
        std::memset(block, 0, bytes);
    return block;
}

static void *mapLarge(size_t bytes)
{
    const size_t span = bytes + kChunkBytes; // room to move the end onto a boundary
    void *raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t end = (start + bytes + kChunkBytes - 1) & ~(kChunkBytes - 1);
    const uintptr_t block = end - bytes, first = block & ~(kPageBytes - 1);
    if (first > start)
        munmap(raw, first - start);
    if (start + span > end)
        munmap(reinterpret_cast<void *>(end), start + span - end);
    const uintptr_t huge = (block + kChunkBytes - 1) & ~(kChunkBytes - 1);
    if (end > huge)
        madvise(reinterpret_cast<void *>(huge), end - huge, MADV_HUGEPAGE); // a hint only
    return reinterpret_cast<void *>(block);
}

static void unmapLarge(void *block, size_t bytes)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(block), first = at & ~(kPageBytes - 1);
    munmap(reinterpret_cast<void *>(first), at + bytes - first);
}

static void destroyPool(NldbPool *pool)
{
    for (Chunk *chunk = pool->chunks; chunk;) {
        Chunk *older = chunk->older;
        if (!keepChunk(chunk))
            munmap(chunk, kChunkBytes);
        chunk = older;
    }
    Nldb_UnregisterCounts(&pool->counts);
    std::free(pool);
}

static NldbPool *newPool()
{
    auto *pool = static_cast<NldbPool *>(std::calloc(1, sizeof(NldbPool)));
    if (pool) {
        pool->run = kFirstRun;
        Nldb_RegisterCounts(&pool->counts);
    }
    return pool;
}

void *poolAlloc(NldbContext *context, NldbPool **pool, size_t size)
{
    if (size >= kMappedFrom) {
        void *block = Nldb_CountAllocationIn(nullptr) ? mapLarge(size) : nullptr;
        if (!block) {
            Nldb_OutOfMemory(context);
            return nullptr;
        }
        Nldb_CountLiveBlock(1);
        return block;
    }
    if (size > kLargest)
        return Nldb_Alloc(context, size);
    NldbPool *p = *pool;
    if (!p && !(p = *pool = newPool())) {
        Nldb_CountAllocationIn(nullptr); // the attempt is counted all the same
        Nldb_OutOfMemory(context);
        return nullptr;
    }
    if (!Nldb_CountAllocationIn(&p->counts)) {
        Nldb_OutOfMemory(context);
        return nullptr;
    }
    const size_t cls = (size + kGrain - 1) / kGrain;
    void *block;
    if (FreeBlock *f = p->freeLists[cls]) {
        p->freeLists[cls] = f->next;
        std::memset(f, 0, cls * kGrain);
        block = f;
    } else if (!(block = carve(p, cls * kGrain))) {
        Nldb_OutOfMemory(context);
        return nullptr;
    }
    Nldb_CountLiveBlockIn(&p->counts, 1);
    return block;
}

void poolFree(void *block, size_t size)
{
    if (!block)
        return;
    if (size >= kMappedFrom) {
        Nldb_CountLiveBlock(-1);
        unmapLarge(block, size);
        return;
    }
    if (size > kLargest) {
        Nldb_Free(block);
        return;
    }
    auto *chunk = reinterpret_cast<Chunk *>(reinterpret_cast<uintptr_t>(block) & ~(kChunkBytes - 1));
    NldbPool *p = chunk->pool;
    const size_t cls = (size + kGrain - 1) / kGrain;
    auto *f = static_cast<FreeBlock *>(block);
    f->next = p->freeLists[cls];
    p->freeLists[cls] = f;
    Nldb_CountLiveBlockIn(&p->counts, -1);
    if (p->counts.live == 0 && p->released)
        destroyPool(p);
}

void poolRelease(NldbPool *pool)
{
    if (!pool)
        return;
    pool->released = true;
    if (pool->counts.live == 0)
        destroyPool(pool);
}

void poolExpect(NldbPool **pool, size_t bytes)
{
    if (bytes < kChunkBytes / 2)
        return;
    if (!*pool && !(*pool = newPool()))
        return;
    (*pool)->run = kChunkBytes;
}

#else

void *poolAlloc(NldbContext *context, NldbPool **, size_t size)
{
    return Nldb_Alloc(context, size);
}

void poolFree(void *block, size_t)
{
    Nldb_Free(block);
}

void poolRelease(NldbPool *) {}

void poolExpect(NldbPool **, size_t) {}

#endif

} // namespace nldb
