/* The ground of the EDIF reader: the tree pool (talloc), the error codes and their report
 * (terrrep) and the text routines (tstring). Every operation takes the conversion's
 * EngineContext first; all messages go through it. */
#ifndef EDIF_POOL_H
#define EDIF_POOL_H

#include "edifword.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of the reader. */
enum {
    EDIF_EISROOT_ALREADY_ALLOCATED = 1,
    EDIF_NULL_POINTER_SPECIFIED = 2,
    EDIF_EISROOT_NOT_ALLOCATED = 3,
    EDIF_CELL_NOT_FOUND = 4,
    EDIF_LIBRARY_NOT_FOUND = 5,
    EDIF_VIEW_NOT_FOUND = 6,
    EDIF_INSTANCE_NOT_FOUND = 7,
    EDIF_EDIF_NOT_FOUND = 8,
    EDIF_STRING_OVERFLOW = 9,
    EDIF_SUBSTRING_NOT_FOUND = 10,
    EDIF_EXTERNAL_NOT_FOUND = 11,
    EDIF_NO_ERROR = 1000,
    EDIF_STORE_FAILED = 1001,
    EDIF_CANNOT_ALLOCATE = 1002,
    EDIF_PROPERTY_NOT_FOUND = 1003,
    EDIF_DESIGN_NOT_FOUND = 1004,
    EDIF_NET_NOT_FOUND = 1005,
    EDIF_ILLEGAL_ERROR_CODE = 1006,
    EDIF_ILLEGAL_SEVERITY_CODE = 1007,
    EDIF_PORT_NOT_FOUND = 1008,
    EDIF_CONSTRUCT_SKIPPED = 1009
};

/* Severities: 1 and 2 errors, 3 warnings, 4 debug notes, 5 status notes. */
enum {
    EDIF_SEVERITY_FATAL = 1,
    EDIF_SEVERITY_ERROR = 2,
    EDIF_SEVERITY_WARNING = 3,
    EDIF_SEVERITY_DEBUG = 4,
    EDIF_SEVERITY_INFO = 5
};

/* --- Tree pool ---------------------------------------------------------------------------- */

/* A block is EDIF_POOL_BLOCK_SIZE bytes: its header and EDIF_POOL_PAYLOAD bytes of pieces. */
#define EDIF_POOL_BLOCK_SIZE 25600
#define EDIF_POOL_ALIGNMENT 8

/* A zero-filled piece of at least size bytes (rounded up to EDIF_POOL_ALIGNMENT), or NULL after
 * reporting EDIF_CANNOT_ALLOCATE. Only the newest block is tried; a request that does not fit it
 * opens a new block (an oversized one for a request above the payload). */
void *edif_malloc(EngineContext *context, size_t size);
/* Frees every block (and the slabs not given back yet); every piece handed out before becomes
 * invalid. Also empties the root. */
void edif_free_all(EngineContext *context);
/* The mapped slabs of a large read: EDIF_POOL_MAPPED_SLAB_SIZE bytes each, on a boundary of their
 * size. With a keeper set, edif_free_all hands each such slab to it instead of unmapping it (so
 * that the pages the tree touched can serve what is made after it); NULL unmaps them again. */
#define EDIF_POOL_MAPPED_SLAB_SIZE ((size_t)2 << 20)
void edif_pool_keep_slabs(void (*keeper)(void *slab));
/* For a reader that walks a large part of the tree once, in file order. edif_pool_slab_number gives
 * the number of the slab that holds a piece (slabs are numbered from 1 in the order they are made;
 * 0 for a piece of an oversized block or none of the pool). edif_pool_give_back(after, reached)
 * tells the pool that nothing made after the slab numbered after and up to the record reached will
 * be read again: every slab made after that one and before the slab preceding reached's goes back
 * (a mapped slab to the keeper, or unmapped, a slab of the engine context's heap to that heap; under
 * AddressSanitizer every slab, poisoned until the pool is freed). Cheap when reached's slab is the one
 * of the last call. */
uint32_t edif_pool_slab_number(const void *piece);
void edif_pool_give_back(EngineContext *context, uint32_t after, const void *reached);
/* A record for a builder: edif_malloc, and on failure the builder's own EDIF_CANNOT_ALLOCATE. */
static inline void *edif_carve(EngineContext *context, size_t size);

/* The free room of the newest block (private to the pool; read by the inline pieces below). */
extern unsigned char *edif_pool_cursor;
extern unsigned char *edif_pool_limit;
void *edif_carve_slow(EngineContext *context, size_t size);

/* A piece cut from the front of the newest block's free room when it has room, else NULL. Texts are
 * cut from the back of that room without rounding, so its end need not be aligned: the rounded size
 * is what must fit. */
static inline void *edif_pool_fast_piece(size_t size)
{
    const size_t room = (size_t)(edif_pool_limit - edif_pool_cursor);
    const size_t rounded = (size + EDIF_POOL_ALIGNMENT - 1) & ~(size_t)(EDIF_POOL_ALIGNMENT - 1);
    if (size > room || rounded > room)
        return NULL;
    unsigned char *piece = edif_pool_cursor;
    edif_pool_cursor += rounded;
    return piece;
}

static inline void *edif_carve(EngineContext *context, size_t size)
{
    void *record = edif_pool_fast_piece(size);
    return record ? record : edif_carve_slow(context, size);
}

typedef struct EdifPoolInfo {
    int blocks;            /* blocks in the chain */
    uint32_t headCapacity; /* payload size of the newest block */
    uint32_t headUsed;     /* payload bytes handed out of it */
    int slabsGivenBack;    /* slabs given back by edif_pool_give_back since the pool was freed */
} EdifPoolInfo;
EdifPoolInfo edif_pool_info(void);
extern const uint32_t edif_pool_payload; /* payload of a standard block */

/* Test seam: the pool's next block request fails as if the heap had nothing left. */
void edif_pool_fail_next_block(void);

/* --- Error report ------------------------------------------------------------------------- */

/* Delivers "Internal error <code name>" with the severity. */
void edif_report_error(EngineContext *context, int severity, int code);
/* The name of an error code; for an unknown code reports EDIF_ILLEGAL_ERROR_CODE first and gives "". */
const char *convert_error_code(EngineContext *context, int code);
/* Delivers a finished text with the operation the severity selects (cut to 1,023 characters);
 * a severity outside 1..5 reports EDIF_ILLEGAL_SEVERITY_CODE instead. 1 when handed on. */
int convert_severity_code(EngineContext *context, int severity, const char *message);

/* --- Texts -------------------------------------------------------------------------------- */

/* A copy of text in the tree pool, or NULL after reporting (also for a NULL text). */
char *strsave(EngineContext *context, const char *text);
/* The text a builder stores: a copy in the tree pool, except while the parser builds the tree,
 * whose token texts are the scanner's copies in the pool already and are kept as they are (each
 * text of the file is stored once). */
extern int edif_texts_in_pool;
static inline char *edif_keep_text(EngineContext *context, const char *text)
{
    return edif_texts_in_pool ? (char *)text : strsave(context, text);
}
/* A copy of the first length bytes of text, ended by a NUL, in the tree pool; NULL after reporting.
 * A text that fits the newest block takes its exact size from the back of the block's free room
 * (texts need no alignment); one that does not is a piece like any other. */
char *edif_save_text(EngineContext *context, const char *text, size_t length);
/* 1 when both texts are present and equal without regard to letter case, else 0. */
int edif_same_text(EngineContext *context, const char *first, const char *second);
/* The name text of a nameDef or nameRef choice record (or a rename's first part): an identifier's
 * text, a name's identifier, or the identifier part of a rename; NULL otherwise. A missing name
 * record is reported as EDIF_NULL_POINTER_SPECIFIED. */
const char *edif_nameDef_text(EngineContext *context, const void *record);
/* The same walk, testing every link and reporting nothing. */
const char *edif_nameDef_text_quiet(const void *record);
/* The name text of an edif_SEQ item of the library type (a library_SEQ item of the cell type). */
const char *edif_library_item_name(int type, const void *item);
const char *edif_cell_item_name(int type, const void *item);

#ifdef __cplusplus
}
#endif

#endif
