/* The tree pool: every record and text of a read is carved out of a chain of blocks, newest first,
 * and the whole chain is freed at once.
 *
 * A large read makes tens of thousands of standard blocks. Asking the heap for each one costs a
 * zero fill of memory that is fresh anyway and a page fault for every 4 KiB of it, which on a large
 * file costs more than the parse. Standard blocks are therefore carved out of slabs: the first
 * slabs are small and come from the engine context's zero-filling allocation, so that a small read
 * stays small; once a read has used more than kHeapSlabBlocks blocks, further slabs are 2 MiB
 * mappings of fresh, zero-filled memory that the system may back with a huge page, and nothing in
 * them is written until a piece is handed out. The chain of blocks, their sizes and what is handed
 * out are the same either way. Oversized blocks still come one by one from the engine context.
 * Builds with AddressSanitizer take every block from the engine context, so that the sanitizer
 * watches each one.
 *
 * A reader that walks a large part of the tree once, in file order, may give back the slabs that lie
 * wholly behind its walk (edif_pool_give_back): a mapped slab goes to the keeper (or is unmapped), a
 * heap slab back to the heap (the first slabs of a large read hold the start of its walk too),
 * and with AddressSanitizer a slab (one block there) is poisoned until the pool is freed, so that a
 * later read of it is reported. Records point back into older slabs only within what the reader
 * walks: the shared references do not outlive a slab (their cache is emptied whenever a slab
 * begins) and a token's text may lie one slab before its record, which is why a
 * slab goes back only once the walk has passed the slab after it. */
#include "edifmessage.h"
#include "edifparse.h"
#include "edifpool.h"

#include <stdint.h>

#if !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>
#define EDIF_POOL_MAPS 1
#else
#include <sanitizer/asan_interface.h>
#define EDIF_POOL_MAPS 0
#endif

typedef struct EdifBlock {
    uint32_t capacity;
    uint32_t used;
    struct EdifBlock *next;
} EdifBlock;

_Static_assert(sizeof(EdifBlock) % EDIF_POOL_ALIGNMENT == 0, "pieces after the header stay aligned");

#define PAYLOAD ((uint32_t)(EDIF_POOL_BLOCK_SIZE - sizeof(EdifBlock)))

const uint32_t edif_pool_payload = PAYLOAD;

/* A run of standard blocks obtained at once; its header comes first, the blocks follow. */
typedef struct EdifSlab {
    struct EdifSlab *next;
    uint32_t blocks; /* blocks it holds */
    uint32_t given;  /* blocks handed out of it */
    uint32_t number; /* 1 for the first slab of a read, then counting up */
    uint16_t mapped; /* 1: a mapping of its own; 0: from the engine context */
    uint16_t poisoned; /* given back while the pool keeps it (AddressSanitizer builds) */
} EdifSlab;

_Static_assert(sizeof(EdifSlab) % EDIF_POOL_ALIGNMENT == 0, "blocks after the slab header stay aligned");

enum {
    kFirstSlabBlocks = 1,
    kHeapSlabBlocks = 64, /* blocks from the heap before mapped slabs take over */
};
#define MAPPED_SLAB_SIZE EDIF_POOL_MAPPED_SLAB_SIZE
#define MAPPED_SLAB_BLOCKS ((uint32_t)((MAPPED_SLAB_SIZE - sizeof(EdifSlab)) / EDIF_POOL_BLOCK_SIZE))

static EdifBlock *g_head;
static EdifBlock *g_oversized; /* the oversized blocks, newest first (linked through next) */
static int g_blocks;           /* blocks made since the pool was last freed */
/* The free room of the newest block: pieces are cut from edif_pool_cursor upwards, texts from
 * edif_pool_limit downwards (the header's used count of the newest block is brought up to date only
 * when it is read or left). */
unsigned char *edif_pool_cursor;
unsigned char *edif_pool_limit;
static EdifSlab *g_slabs;
static uint32_t g_slabBlocksSoFar; /* standard blocks made by the slabs of this read */
static uint32_t g_slabNumbers; /* slabs made by this read */
static int g_failNextBlock;
static void (*g_slabKeeper)(void *slab);
/* The slab edif_pool_slab_number found last (its blocks' range), and the number up to which the
 * last give-back went. */
static const unsigned char *g_foundStart, *g_foundEnd;
static uint32_t g_foundNumber;
static uint32_t g_givenFrom, g_givenTo;
static int g_givenBack; /* slabs given back since the pool was last freed */

/* A fresh mapped slab aligned to its size, or NULL. */
static EdifSlab *map_slab(void)
{
#if EDIF_POOL_MAPS
    const size_t size = MAPPED_SLAB_SIZE;
    void *mapped = mmap(NULL, size * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return NULL;
    const uintptr_t start = (uintptr_t)mapped;
    const uintptr_t base = (start + size - 1) & ~(uintptr_t)(size - 1);
    if (base > start)
        munmap(mapped, base - start);
    if (start + size * 2 > base + size)
        munmap((void *)(base + size), start + size * 2 - base - size);
    madvise((void *)base, size, MADV_HUGEPAGE);
    EdifSlab *slab = (EdifSlab *)base;
    slab->blocks = MAPPED_SLAB_BLOCKS;
    slab->mapped = 1;
    return slab;
#else
    return NULL;
#endif
}

static size_t slab_bytes(const EdifSlab *slab)
{
    return sizeof(EdifSlab) + (size_t)slab->blocks * EDIF_POOL_BLOCK_SIZE;
}

static void release_slab(EngineContext *context, EdifSlab *slab)
{
#if !EDIF_POOL_MAPS
    if (slab->poisoned)
        ASAN_UNPOISON_MEMORY_REGION(slab + 1, slab_bytes(slab) - sizeof(EdifSlab));
#endif
#if EDIF_POOL_MAPS
    if (slab->mapped) {
        if (g_slabKeeper)
            g_slabKeeper(slab);
        else
            munmap(slab, MAPPED_SLAB_SIZE);
        return;
    }
#endif
    EngineContext_Free(context, slab);
}

void edif_pool_keep_slabs(void (*keeper)(void *slab))
{
    g_slabKeeper = keeper;
}

/* A new slab for the next standard blocks (failure reported as a heap failure). The heap slabs
 * double from one block up to kHeapSlabBlocks blocks in all. */
static EdifSlab *new_slab(EngineContext *context)
{
    EdifSlab *slab = NULL;
    if (EDIF_POOL_MAPS && g_slabBlocksSoFar >= kHeapSlabBlocks) {
        slab = map_slab();
        if (!slab)
            EngineContext_OutOfMemory(context);
    } else {
        uint32_t blocks = g_slabBlocksSoFar ? g_slabBlocksSoFar : kFirstSlabBlocks;
        if (!EDIF_POOL_MAPS)
            blocks = 1;
        else if (g_slabBlocksSoFar + blocks > kHeapSlabBlocks)
            blocks = kHeapSlabBlocks - g_slabBlocksSoFar;
        slab = (EdifSlab *)EngineContext_Alloc(context, (int32_t)(sizeof(EdifSlab) + (size_t)blocks * EDIF_POOL_BLOCK_SIZE));
        if (slab) {
            slab->blocks = blocks;
            slab->mapped = 0;
        }
    }
    if (!slab)
        return NULL;
    slab->given = 0;
    slab->number = ++g_slabNumbers;
    slab->poisoned = 0;
    slab->next = g_slabs;
    g_slabs = slab;
    g_slabBlocksSoFar += slab->blocks;
    /* A reference shared from an older slab would tie this slab to it. */
    edif_share_reset(context);
    return slab;
}

/* A zero-filled standard block, or NULL after the heap's report. */
static EdifBlock *obtain_standard_block(EngineContext *context)
{
    if (g_failNextBlock) {
        g_failNextBlock = 0;
        EngineContext_OutOfMemory(context);
        return NULL;
    }
    EdifSlab *slab = g_slabs;
    if (!slab || slab->given == slab->blocks) {
        slab = new_slab(context);
        if (!slab)
            return NULL;
    }
    unsigned char *blocks = (unsigned char *)(slab + 1);
    return (EdifBlock *)(blocks + (size_t)slab->given++ * EDIF_POOL_BLOCK_SIZE);
}

/* A zero-filled oversized block of bytes from the general heap (failure reported there). */
static EdifBlock *obtain_oversized_block(EngineContext *context, size_t bytes)
{
    if (g_failNextBlock || bytes > INT32_MAX) {
        g_failNextBlock = 0;
        EngineContext_OutOfMemory(context);
        return NULL;
    }
    return (EdifBlock *)EngineContext_Alloc(context, (int32_t)bytes);
}

/* Bytes handed out of the newest block: records from the front of its room, texts from the back. */
static uint32_t head_used(void)
{
    const unsigned char *start = (const unsigned char *)(g_head + 1);
    return (uint32_t)((edif_pool_cursor - start) + (start + g_head->capacity - edif_pool_limit));
}

void *edif_malloc(EngineContext *context, size_t size)
{
    if (size > INT32_MAX)
        size = INT32_MAX; /* cannot be had: obtain_oversized_block reports it */
    size = (size + EDIF_POOL_ALIGNMENT - 1) & ~(size_t)(EDIF_POOL_ALIGNMENT - 1);
    if (size > (size_t)(edif_pool_limit - edif_pool_cursor)) {
        const int oversized = size > PAYLOAD;
        EdifBlock *block = oversized ? obtain_oversized_block(context, size + sizeof(EdifBlock))
                                     : obtain_standard_block(context);
        if (!block) {
            edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_CANNOT_ALLOCATE);
            return NULL;
        }
        if (g_head)
            g_head->used = head_used();
        block->capacity = oversized ? (uint32_t)size : PAYLOAD;
        block->used = 0;
        block->next = NULL;
        if (oversized) {
            block->next = g_oversized;
            g_oversized = block;
        }
        g_head = block;
        ++g_blocks;
        edif_pool_cursor = (unsigned char *)(block + 1);
        edif_pool_limit = edif_pool_cursor + block->capacity;
    }
    unsigned char *piece = edif_pool_cursor;
    edif_pool_cursor += size;
    return piece;
}

void *edif_carve_slow(EngineContext *context, size_t size)
{
    void *record = edif_malloc(context, size);
    if (!record)
        edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_CANNOT_ALLOCATE);
    return record;
}

void edif_free_all(EngineContext *context)
{
    /* Standard blocks live in slabs (some given back already); oversized ones are freed one by one. */
    while (g_oversized) {
        EdifBlock *next = g_oversized->next;
        EngineContext_Free(context, g_oversized);
        g_oversized = next;
    }
    g_head = NULL;
    g_blocks = 0;
    while (g_slabs) {
        EdifSlab *next = g_slabs->next;
        release_slab(context, g_slabs);
        g_slabs = next;
    }
    g_slabBlocksSoFar = 0;
    g_slabNumbers = 0;
    g_foundStart = g_foundEnd = NULL;
    g_foundNumber = g_givenFrom = g_givenTo = 0;
    g_givenBack = 0;
    edif_pool_cursor = edif_pool_limit = NULL;
    edif_share_reset(context);
    edif_root_forget();
}

uint32_t edif_pool_slab_number(const void *piece)
{
    const unsigned char *p = (const unsigned char *)piece;
    if (p && p >= g_foundStart && p < g_foundEnd)
        return g_foundNumber;
    for (const EdifSlab *slab = g_slabs; p && slab; slab = slab->next) {
        const unsigned char *start = (const unsigned char *)(slab + 1);
        const unsigned char *end = (const unsigned char *)slab + slab_bytes(slab);
        if (p >= start && p < end) {
            g_foundStart = start;
            g_foundEnd = end;
            g_foundNumber = slab->number;
            return slab->number;
        }
    }
    return 0;
}

void edif_pool_give_back(EngineContext *context, uint32_t after, const void *reached)
{
    const uint32_t to = edif_pool_slab_number(reached);
    if (!after || to < after + 3 || (after == g_givenFrom && to == g_givenTo))
        return;
    g_givenFrom = after;
    g_givenTo = to;
    /* Newest first: the slabs after reached's, those to give back, then after's and older ones. */
    for (EdifSlab **link = &g_slabs; *link && (*link)->number > after;) {
        EdifSlab *slab = *link;
        if (slab->number + 1 >= to || slab->poisoned) {
            link = &slab->next;
            continue;
        }
        ++g_givenBack;
        if (slab->number == g_foundNumber)
            g_foundStart = g_foundEnd = NULL;
#if EDIF_POOL_MAPS
        *link = slab->next;
        release_slab(context, slab);
#else
        (void)context;
        slab->poisoned = 1;
        ASAN_POISON_MEMORY_REGION(slab + 1, slab_bytes(slab) - sizeof(EdifSlab));
        link = &slab->next;
#endif
    }
}

EdifPoolInfo edif_pool_info(void)
{
    EdifPoolInfo info = {0, 0, 0, 0};
    info.blocks = g_blocks;
    info.slabsGivenBack = g_givenBack;
    if (g_head) {
        info.headCapacity = g_head->capacity;
        info.headUsed = head_used();
    }
    return info;
}

void edif_pool_fail_next_block(void)
{
    g_failNextBlock = 1;
}
