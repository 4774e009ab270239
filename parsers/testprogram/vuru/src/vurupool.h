/* VURU block pool: the memory of token values, parser temporaries and the parse tree.
 *
 * A parse makes millions of small blocks (names, number texts, list arrays, nodes) and frees many
 * of them again soon (number records, statement records, collecting lists). The pool cuts them
 * by size class (8-byte steps up to 1 KiB) from chunks mapped from the system, and keeps freed
 * blocks on one list per class for reuse; larger blocks come from the C heap. Every block has an 8-byte header with
 * its class, so a block is freed without knowing its type and may be resized.
 *
 * The calls mirror EngineContext_Alloc/Realloc/Free/StrDup (zero-filled allocation, failures
 * reported as "Memory allocation error" through the context, null accepted by Free). Blocks of
 * this pool must be freed here, never with free() or EngineContext_Free. One pool per process,
 * like the tree; no locking (one parse at a time). Sanitizer builds take every block from the heap
 * so that the sanitizer sees each one. */
#ifndef QV_VURUPOOL_H
#define QV_VURUPOOL_H

#include <stddef.h>
#include <stdint.h>

#include "enginecontext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A zero-filled block of size bytes, or null after the report. */
void *VuruPool_Alloc(EngineContext *context, int32_t size);
/* The block resized (contents kept up to the smaller size; the grown part is not zeroed). On
 * failure reports, returns null and leaves the old block valid; a null block allocates afresh. */
void *VuruPool_Realloc(EngineContext *context, void *block, int32_t size);
void VuruPool_Free(EngineContext *context, void *block);
/* A copy of text (null when text is null or memory runs out). */
char *VuruPool_StrDup(EngineContext *context, const char *text);
/* A copy of the first length bytes of text, NUL-terminated. */
char *VuruPool_StrNDup(EngineContext *context, const char *text, size_t length);
/* Gives the chunks back to the heap when no block of the pool is in use. */
void VuruPool_Trim(void);
/* Blocks handed out and not freed. */
int64_t VuruPool_LiveBlocks(void);

#ifdef __cplusplus
}
#endif

#endif
