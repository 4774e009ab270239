/* The tree pool: every record and text of a read is carved out of a chain of blocks, newest first,
 * and the whole chain is freed at once. */
#include "edifmessage.h"
#include "edifpool.h"

#include <stdint.h>

typedef struct EdifBlock {
    uint32_t capacity;
    uint32_t used;
    struct EdifBlock *next;
} EdifBlock;

_Static_assert(sizeof(EdifBlock) % EDIF_POOL_ALIGNMENT == 0, "pieces after the header stay aligned");

#define PAYLOAD ((uint32_t)(EDIF_POOL_BLOCK_SIZE - sizeof(EdifBlock)))

const uint32_t edif_pool_payload = PAYLOAD;

static EdifBlock *g_head;
static int g_failNextBlock;

/* A zero-filled block of bytes from the general heap (failure reported there). */
static EdifBlock *obtain_block(EngineContext *context, size_t bytes)
{
    if (g_failNextBlock || bytes > INT32_MAX) {
        g_failNextBlock = 0;
        EngineContext_OutOfMemory(context);
        return NULL;
    }
    return (EdifBlock *)EngineContext_Alloc(context, (int32_t)bytes);
}

void *edif_malloc(EngineContext *context, size_t size)
{
    if (size > INT32_MAX)
        size = INT32_MAX; /* cannot be had: obtain_block reports it */
    size = (size + EDIF_POOL_ALIGNMENT - 1) & ~(size_t)(EDIF_POOL_ALIGNMENT - 1);
    if (!g_head || (size_t)g_head->used + size > PAYLOAD) {
        const int oversized = size > PAYLOAD;
        EdifBlock *block = obtain_block(context, oversized ? size + sizeof(EdifBlock) : EDIF_POOL_BLOCK_SIZE);
        if (!block) {
            edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_CANNOT_ALLOCATE);
            return NULL;
        }
        block->capacity = oversized ? (uint32_t)size : PAYLOAD;
        block->used = 0;
        block->next = g_head;
        g_head = block;
    }
    unsigned char *piece = (unsigned char *)(g_head + 1) + g_head->used;
    g_head->used += (uint32_t)size;
    return piece;
}

void *edif_carve(EngineContext *context, size_t size)
{
    void *record = edif_malloc(context, size);
    if (!record)
        edif_report_error(context, EDIF_SEVERITY_FATAL, EDIF_CANNOT_ALLOCATE);
    return record;
}

void edif_free_all(EngineContext *context)
{
    while (g_head) {
        EdifBlock *next = g_head->next;
        EngineContext_Free(context, g_head);
        g_head = next;
    }
    edif_root_forget();
}

EdifPoolInfo edif_pool_info(void)
{
    EdifPoolInfo info = {0, 0, 0};
    for (const EdifBlock *b = g_head; b; b = b->next)
        ++info.blocks;
    if (g_head) {
        info.headCapacity = g_head->capacity;
        info.headUsed = g_head->used;
    }
    return info;
}

void edif_pool_fail_next_block(void)
{
    g_failNextBlock = 1;
}
