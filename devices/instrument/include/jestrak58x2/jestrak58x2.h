/* jestrak58x2: the instrument control library of the QV58x2 controllers, as the block flash and
 * PMBus engines and the parallel-pin module call it. It is an outside library (64-bit file
 * libjestrak58x2_64.so, 32-bit name libjestrak58x2.so); this header declares its interface.
 *
 * Every operation takes the caller's EngineContext last and leaves a result code in it (its
 * result field): 0 done, 1 a run failed on some TAPs, 2 error, 7 stopped by the user, 14 file
 * missing or unreadable, 19 out of memory, 20 a check failed, 23 invalid argument, 37 no test
 * program in the BSX file (load), 38 no TAP enabled (run). Progress of a
 * run is reported as messages of kind 3 with progress value 2 and the byte offset (-1 none) as
 * running number; the context's poll callback stops a run when it answers 2. */
#ifndef QV_JESTRAK58X2_H
#define QV_JESTRAK58X2_H

#include <stddef.h>
#include <stdint.h>

#define JESTRAK58X2_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

struct EngineContext;

/* A session on one controller; callers hold only its address. */
typedef struct ICLHandle ICLHandle;

/* The QV58x2 BSX magic word. */
enum { Jestrak58x2_Magic = 0x58021000 };

/* BsxInfo58x2 flags. */
enum {
    Jestrak58x2_FullTarget = 0x200, /* image memory mirrors the device (full-target addressing) */
    Jestrak58x2_HasImageType = 0x400
};

typedef struct BsxInfo58x2 {
    uint32_t magic;     /* 0x58021000 */
    uint32_t reserved4;
    uint32_t flash;     /* non-zero: a flash programming BSX */
    uint32_t tapMask;   /* TAPs the program uses (bit 0 = TAP 1) */
    uint32_t frequency; /* kHz */
    uint32_t flags;     /* 0x200 full-target addressing, 0x400 has an image type */
    uint32_t reserved24;
    uint32_t reserved28;
    uint32_t busWidth;  /* image data width in bits */
} BsxInfo58x2;

typedef struct BsxInfoV2 {
    uint32_t reserved0;
    uint32_t flags;     /* the header's flag word: 0x400 parallel-pin test, 0x1000000 flying-probe tester */
    uint32_t kind;      /* 1 flash programming, 0 test */
    uint32_t tapWord;   /* low 4 bits: TAPs used */
    uint32_t frequency; /* kHz */
    uint32_t imageWord; /* first word of the image record (bit 5: learn flag) */
    uint32_t reserved[5];
} BsxInfoV2;

/* Controller information: the caller sets the request mask, the library answers the requested
 * fields it could read in the valid mask. Fields not present read -1. */
enum {
    CtrlInfo58x2_Type = 0x1,        /* controllerType */
    CtrlInfo58x2_Pod = 0x2,         /* podType */
    CtrlInfo58x2_Tap1 = 0x4,        /* tapInterface[0] .. [3]: bits 2 to 5 */
    CtrlInfo58x2_ImageMemory = 0x4000 /* imageMemoryMB */
};

typedef struct CtrlInfo58x2 {
    uint32_t request;
    uint32_t valid;
    int32_t controllerType; /* 0 QV5820 generation, 1 QV5802, 2 QV5812, 3 QV5822 */
    int32_t podType;        /* -1 none */
    int32_t tapInterface[4]; /* -1 not connected */
    int32_t reserved32[14];
    int32_t imageMemoryMB;
} CtrlInfo58x2;

typedef struct RunRequest {
    uint32_t mode;          /* 2 block flash, 0 PMBus */
    uint32_t tapMask;
    uint32_t zero8;
    uint32_t frequency;     /* kHz */
    uint32_t zero16;
    uint32_t failingTaps;   /* out */
    uint32_t readBack;
    uint32_t imageAddress;
    uint32_t length;
    uint32_t targetAddress;
} RunRequest;

#ifdef __cplusplus
#define QV_J58_ASSERT(c, m) static_assert(c, m)
#else
#define QV_J58_ASSERT(c, m) _Static_assert(c, m)
#endif
QV_J58_ASSERT(offsetof(BsxInfo58x2, flash) == 8, "flash at 8");
QV_J58_ASSERT(offsetof(BsxInfo58x2, tapMask) == 12, "tapMask at 12");
QV_J58_ASSERT(offsetof(BsxInfo58x2, frequency) == 16, "frequency at 16");
QV_J58_ASSERT(offsetof(BsxInfo58x2, flags) == 20, "flags at 20");
QV_J58_ASSERT(offsetof(BsxInfo58x2, busWidth) == 32, "busWidth at 32");
QV_J58_ASSERT(offsetof(BsxInfoV2, flags) == 4, "flags at 4");
QV_J58_ASSERT(offsetof(BsxInfoV2, kind) == 8, "kind at 8");
QV_J58_ASSERT(offsetof(BsxInfoV2, tapWord) == 12, "tapWord at 12");
QV_J58_ASSERT(offsetof(BsxInfoV2, frequency) == 16, "frequency at 16");
QV_J58_ASSERT(offsetof(BsxInfoV2, imageWord) == 20, "imageWord at 20");
QV_J58_ASSERT(sizeof(BsxInfoV2) >= 44, "BsxInfoV2 is at least 44 bytes");
QV_J58_ASSERT(offsetof(CtrlInfo58x2, valid) == 4, "valid at 4");
QV_J58_ASSERT(offsetof(CtrlInfo58x2, controllerType) == 8, "controllerType at 8");
QV_J58_ASSERT(offsetof(CtrlInfo58x2, podType) == 12, "podType at 12");
QV_J58_ASSERT(offsetof(CtrlInfo58x2, tapInterface) == 16, "tapInterface at 16");
QV_J58_ASSERT(offsetof(CtrlInfo58x2, imageMemoryMB) == 88, "imageMemoryMB at 88");
QV_J58_ASSERT(offsetof(RunRequest, tapMask) == 4, "tapMask at 4");
QV_J58_ASSERT(offsetof(RunRequest, frequency) == 12, "frequency at 12");
QV_J58_ASSERT(offsetof(RunRequest, failingTaps) == 20, "failingTaps at 20");
QV_J58_ASSERT(offsetof(RunRequest, readBack) == 24, "readBack at 24");
QV_J58_ASSERT(offsetof(RunRequest, imageAddress) == 28, "imageAddress at 28");
QV_J58_ASSERT(offsetof(RunRequest, length) == 32, "length at 32");
QV_J58_ASSERT(offsetof(RunRequest, targetAddress) == 36, "targetAddress at 36");
#undef QV_J58_ASSERT

JESTRAK58X2_API int32_t Jestrak58x2_GetBsxInfo(const char *path, BsxInfo58x2 *info, struct EngineContext *context);
JESTRAK58X2_API int32_t Jestrak58x2_GetBsxInfoV2(const char *path, BsxInfoV2 *info, struct EngineContext *context);
JESTRAK58X2_API int32_t Jestrak58x2_GetBsxImageType(const char *path, int32_t *type, struct EngineContext *context);
JESTRAK58X2_API int32_t Jestrak58x2_BsxValidForCtrlPod(ICLHandle *session, const char *path, int32_t *valid,
                                                       struct EngineContext *context);
JESTRAK58X2_API int32_t Jestrak58x2_GetCtrlInfo(ICLHandle *session, CtrlInfo58x2 *info, struct EngineContext *context);
JESTRAK58X2_API int32_t Jestrak58x2_LoadBsx(ICLHandle *session, const char *path, struct EngineContext *context);
/* Runs the loaded program; returns the result code (0 pass, 1 failed on request->failingTaps, 7
 * stopped, other: error). */
JESTRAK58X2_API int32_t Jestrak58x2_Program(ICLHandle *session, RunRequest *request, struct EngineContext *context);
/* The image transfers return 2 on failure. */
JESTRAK58X2_API int32_t Jestrak58x2_LoadImage(ICLHandle *session, const char *file, uint32_t imageAddress,
                                              uint32_t length, uint32_t fileOffset, void *imageType,
                                              struct EngineContext *context);
JESTRAK58X2_API int32_t Jestrak58x2_LoadImageFromBuffer(ICLHandle *session, const void *buffer, uint32_t imageAddress,
                                                        uint32_t length, void *imageType, int32_t zero,
                                                        struct EngineContext *context);
JESTRAK58X2_API int32_t Jestrak58x2_SaveImageToBuf(ICLHandle *session, void *buffer, uint32_t imageAddress,
                                                   uint32_t length, void *imageType, int32_t zero,
                                                   struct EngineContext *context);

/* Function types for callers that load the library by name. */
typedef int32_t (*Jestrak58x2_GetBsxInfoV2_fn)(const char *, BsxInfoV2 *, struct EngineContext *);

#ifdef __cplusplus
}
#endif

#endif
