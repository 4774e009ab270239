/* VURU block pool (see vurupool.h). */
#include "vurupool.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define POOL_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_HEAP_ONLY 1
#endif
#endif
#ifndef POOL_HEAP_ONLY
#define POOL_HEAP_ONLY 0
#endif

enum {
    Granule = 8,
    ClassCount = 128,                  /* classes 1 to 128: blocks of 8 to 1,024 bytes */
    LargestSmall = ClassCount * Granule,
    ChunkBytes = 512 * 1024
};

/* In front of every block. A pool block has its class (1 to ClassCount); a heap block class 0
 * and its size. */
typedef struct Header {
    uint32_t sizeClass;
    uint32_t size;
} Header;

_Static_assert(sizeof(Header) == Granule, "blocks stay 8-byte aligned");

typedef struct Chunk {
    struct Chunk *next;
    uint64_t pad; /* the blocks start 16 bytes in */
} Chunk;

static struct {
    Chunk *chunks;
    char *cursor; /* the unused rest of the newest chunk */
    char *end;
    void *freeBlocks[ClassCount + 1]; /* freed blocks of each class, linked through their first word */
    int64_t live;
} pool;

static Header *headerOf(void *block)
{
    return (Header *)block - 1;
}

static void *fromHeap(EngineContext *context, size_t size, int zero)
{
    Header *header = (Header *)malloc(sizeof(Header) + (size ? size : 1));
    if (!header) {
        EngineContext_OutOfMemory(context);
        return NULL;
    }
    header->sizeClass = 0;
    header->size = (uint32_t)size;
    if (zero)
        memset(header + 1, 0, size);
    pool.live++;
    return header + 1;
}

/* Makes a new chunk the current one; 0 after the report when memory runs out. The chunk comes
 * from the system zero-filled, its pages mapped in one call (one page fault per page would cost
 * about as much as building the tree's nodes in them). */
static int newChunk(EngineContext *context)
{
#ifdef MAP_POPULATE
    const int populate = MAP_POPULATE;
#else
    const int populate = 0;
#endif
    void *memory = mmap(NULL, ChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
    if (memory == MAP_FAILED) {
        EngineContext_OutOfMemory(context);
        return 0;
    }
    Chunk *chunk = (Chunk *)memory;
    chunk->next = pool.chunks;
    pool.chunks = chunk;
    pool.cursor = (char *)(chunk + 1);
    pool.end = (char *)chunk + ChunkBytes;
    return 1;
}

/* A block of at least size bytes (size fits in 31 bits). */
static void *take(EngineContext *context, size_t size, int zero)
{
    if (POOL_HEAP_ONLY || size > LargestSmall)
        return fromHeap(context, size, zero);
    const uint32_t sizeClass = size ? (uint32_t)((size + Granule - 1) / Granule) : 1;
    void *block = pool.freeBlocks[sizeClass];
    if (block) {
        pool.freeBlocks[sizeClass] = *(void **)block;
    } else {
        const size_t bytes = sizeof(Header) + (size_t)sizeClass * Granule;
        if ((size_t)(pool.end - pool.cursor) < bytes && !newChunk(context))
            return NULL;
        /* A block never handed out before is still zero, as the system gave it. */
        zero = 0;
        Header *header = (Header *)pool.cursor;
        pool.cursor += bytes;
        header->sizeClass = sizeClass;
        header->size = sizeClass * Granule;
        block = header + 1;
    }
    if (zero)
        memset(block, 0, (size_t)sizeClass * Granule);
    pool.live++;
    return block;
}

void *VuruPool_Alloc(EngineContext *context, int32_t size)
{
    if (size < 0) {
        EngineContext_OutOfMemory(context);
        return NULL;
    }
    return take(context, (size_t)size, 1);
}

void VuruPool_Free(EngineContext *context, void *block)
{
    (void)context;
    if (!block)
        return;
    Header *header = headerOf(block);
    pool.live--;
    if (header->sizeClass == 0) {
        free(header);
        return;
    }
    *(void **)block = pool.freeBlocks[header->sizeClass];
    pool.freeBlocks[header->sizeClass] = block;
}

void *VuruPool_Realloc(EngineContext *context, void *block, int32_t size)
{
    if (size < 0) {
        EngineContext_OutOfMemory(context);
        return NULL;
    }
    if (!block)
        return take(context, (size_t)size, 0);
    Header *header = headerOf(block);
    if (header->sizeClass == 0) {
        Header *grown = (Header *)realloc(header, sizeof(Header) + (size ? (size_t)size : 1));
        if (!grown) {
            EngineContext_OutOfMemory(context);
            return NULL;
        }
        grown->size = (uint32_t)size;
        return grown + 1;
    }
    if ((uint32_t)size <= header->size)
        return block;
    void *moved = take(context, (size_t)size, 0);
    if (!moved)
        return NULL;
    memcpy(moved, block, header->size);
    VuruPool_Free(context, block);
    return moved;
}

char *VuruPool_StrNDup(EngineContext *context, const char *text, size_t length)
{
    if (!text)
        return NULL;
    if (length >= (size_t)INT32_MAX) {
        EngineContext_OutOfMemory(context);
        return NULL;
    }
    char *copy = (char *)take(context, length + 1, 0);
    if (copy) {
        memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

char *VuruPool_StrDup(EngineContext *context, const char *text)
{
    return text ? VuruPool_StrNDup(context, text, strlen(text)) : NULL;
}

void VuruPool_Trim(void)
{
    if (pool.live != 0)
        return;
    while (pool.chunks) {
        Chunk *chunk = pool.chunks;
        pool.chunks = chunk->next;
        munmap(chunk, ChunkBytes);
    }
    pool.cursor = pool.end = NULL;
    memset(pool.freeBlocks, 0, sizeof pool.freeBlocks);
}

int64_t VuruPool_LiveBlocks(void)
{
    return pool.live;
}
