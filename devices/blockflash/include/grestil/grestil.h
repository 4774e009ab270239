/* grestil: the block flash engine. One call of Grestil_Execute performs one block-level action
 * (read the identification, block status, initialize, blank check, uninitialize, erase, program,
 * verify, read back) on NAND-type flash devices behind the TAPs of a QV58x2 controller. Every
 * device access is a BSX program named in an execution definition list (an INI file) and run
 * through the QV58x2 instrument library; bad blocks and the logical-to-physical block map belong
 * to a bad-block handler library (libBFM_<name>_64.so) that the caller names.
 *
 * The records below cross library boundaries by layout; the static assertions hold them. */
#ifndef QV_GRESTIL_H
#define QV_GRESTIL_H

#include <stddef.h>
#include <stdint.h>

#define GRESTIL_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

struct EngineContext;
typedef struct ICLHandle ICLHandle;

enum {
    BlockFlash_Initialized = 0x1,  /* the device is in the bad-block handler's format */
    BlockFlash_BsxFrequency = 0x2  /* use each BSX file's own frequency */
};

/* Actions. */
enum {
    BlockFlash_ReadId = 0,
    BlockFlash_BlockStatus = 1,
    BlockFlash_Initialize = 2,
    BlockFlash_BlankCheck = 3,
    BlockFlash_Uninitialize = 4,
    BlockFlash_Erase = 5,
    BlockFlash_Program = 6,
    BlockFlash_Verify = 7,
    BlockFlash_ReadBack = 8
};

typedef struct BlockFlashInfo {
    uint32_t flags;
    uint32_t frequency;   /* kHz for every run; 0 = the BSX file's */
    uint32_t unused8;
    uint32_t tapMask;     /* TAPs to work on; 0 = the TAPs the BSX files use */
    uint32_t failedTaps;  /* out */
    const char *xdl;      /* execution definition list (required) */
    int32_t action;
    uint32_t rangeStart;
    uint32_t rangeLength; /* 0 = default */
    const char *handler;  /* bad-block handler name */
    const char *xsl;      /* execution settings list (optional) */
    const char *imageFile;
    uint32_t fileOffset;
} BlockFlashInfo;

/* Block status table entry (one per physical block). */
enum {
    BlockStatus_Bad = 0x01,
    BlockStatus_Data = 0x04,
    BlockStatus_Blank = 0x10,
    BlockStatus_BadMark = 0x20
};

typedef struct BlockStatusEntry {
    int32_t logical;
    uint32_t flags;
} BlockStatusEntry;

typedef struct FlashParameters {
    int32_t busWidth;
    int32_t pageDataSize;
    int32_t pageSpareSize;
    int32_t pagesPerBlock;
    int32_t blocks;
    int32_t totalPages;
    int32_t blockSize;
    int32_t zero;
} FlashParameters;

/* Transfer flags of the services. */
enum {
    BlockFlash_SpareOnly = 0x01,
    BlockFlash_OnePage = 0x02,
    BlockFlash_TwoPages = 0x04,
    BlockFlash_EraseFirst = 0x10,
    BlockFlash_NoWriteFailure = 0x100
};

typedef int32_t (*BlockFlashReadBlocks)(void *serviceContext, uint32_t block, uint8_t *buffer, uint32_t flags);
typedef int32_t (*BlockFlashWriteBlocks)(void *serviceContext, uint32_t block, const uint8_t *buffer, uint32_t flags);
typedef int32_t (*BlockFlashGetSetting)(void *serviceContext, const char *section, const char *key,
                                        const char *defaultValue, char *buffer, uint32_t size);

typedef struct HandlerTarget {
    void *reserved0;
    void *reserved8;
    uint32_t block;                    /* physical block for BFM_MarkBlockBad and BFM_MarkBlockBlank */
    BlockFlashReadBlocks readBlocks;
    BlockFlashWriteBlocks writeBlocks;
    void *serviceContext;
    uint32_t version;                  /* 2 */
    BlockFlashGetSetting getSetting;
} HandlerTarget;

/* The handler's functions: BFM_Start, BFM_InitFlash, BFM_GetBadBlocks, BFM_MarkBlockBad,
 * BFM_MarkBlockBlank, BFM_UpdateFlash, BFM_Stop. */
typedef int32_t (*BlockFlashHandlerFunction)(HandlerTarget *target, FlashParameters *parameters,
                                             BlockStatusEntry *table);

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
#define QV_GRESTIL_ASSERT(c, m) static_assert(c, m)
#else
#define QV_GRESTIL_ASSERT(c, m) _Static_assert(c, m)
#endif
QV_GRESTIL_ASSERT(offsetof(BlockFlashInfo, tapMask) == 12, "tapMask at 12");
QV_GRESTIL_ASSERT(offsetof(BlockFlashInfo, failedTaps) == 16, "failedTaps at 16");
QV_GRESTIL_ASSERT(offsetof(BlockFlashInfo, xdl) == 24, "xdl at 24");
QV_GRESTIL_ASSERT(offsetof(BlockFlashInfo, action) == 32, "action at 32");
QV_GRESTIL_ASSERT(offsetof(BlockFlashInfo, rangeStart) == 36, "rangeStart at 36");
QV_GRESTIL_ASSERT(offsetof(BlockFlashInfo, rangeLength) == 40, "rangeLength at 40");
QV_GRESTIL_ASSERT(offsetof(BlockFlashInfo, handler) == 48, "handler at 48");
QV_GRESTIL_ASSERT(offsetof(BlockFlashInfo, xsl) == 56, "xsl at 56");
QV_GRESTIL_ASSERT(offsetof(BlockFlashInfo, imageFile) == 64, "imageFile at 64");
QV_GRESTIL_ASSERT(offsetof(BlockFlashInfo, fileOffset) == 72, "fileOffset at 72");
QV_GRESTIL_ASSERT(sizeof(HandlerTarget) == 64, "HandlerTarget is 64 bytes");
QV_GRESTIL_ASSERT(offsetof(HandlerTarget, block) == 16, "block at 16");
QV_GRESTIL_ASSERT(offsetof(HandlerTarget, readBlocks) == 24, "readBlocks at 24");
QV_GRESTIL_ASSERT(offsetof(HandlerTarget, writeBlocks) == 32, "writeBlocks at 32");
QV_GRESTIL_ASSERT(offsetof(HandlerTarget, serviceContext) == 40, "serviceContext at 40");
QV_GRESTIL_ASSERT(offsetof(HandlerTarget, version) == 48, "version at 48");
QV_GRESTIL_ASSERT(offsetof(HandlerTarget, getSetting) == 56, "getSetting at 56");
QV_GRESTIL_ASSERT(sizeof(FlashParameters) == 32, "FlashParameters is eight words");
QV_GRESTIL_ASSERT(sizeof(BlockStatusEntry) == 8, "BlockStatusEntry is 8 bytes");
#undef QV_GRESTIL_ASSERT
#endif

/* Returns 0 (done), 1 (a TAP pass failed; failedTaps set) or 2 (error); the context's result holds
 * the engine code: 0, 1, 2, 7 stopped, 14 file, 19 memory, 20 check, 23 argument. */
GRESTIL_API int32_t Grestil_Execute(ICLHandle *session, BlockFlashInfo *info, struct EngineContext *context);

typedef int32_t (*Grestil_Execute_fn)(ICLHandle *session, BlockFlashInfo *info, struct EngineContext *context);

#ifdef __cplusplus
}
#endif

#endif
