/* The result decoder: turns the result memory saved after a controller run (RVM) into an error
 * file, guided by the test's BRC/SEQ description and its expected memory (EVM).
 *
 * Built twice from one source:
 *   korvid58x2_64 (also loadable as korvid58x2): Korvid58x2_Execute, Korvid58x2_Ext_Execute and
 *     the incremental entries Korvid58x2_StepInit / _StepExec / _StepExit;
 *   korvid5820_64 (also loadable as korvid5820): Korvid5820_Execute and korvid5820.
 *
 * Every entry takes the caller's EngineContext first. The decoder takes the message callback and
 * its user data on entry and sends every message as kind 0, level 0, number 0 with the message
 * code (101 to 200) as the value, whatever the verbosity; it sets busy to 1 during the call and
 * leaves its result (0 done, 1 failed) in the context's result code.
 *
 * One decode at a time per process: the message callback is module-wide state, so callers
 * serialise their calls (a step handle may move between threads, never be used by two at once). */
#ifndef KORVID_KORVID_H
#define KORVID_KORVID_H

#include <stddef.h>
#include <stdint.h>

#include "enginecontext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bits of DecodeInfo.flags, read by Korvid58x2_Ext_Execute only. */
enum {
    DecodeFlag_Rpp = 0x1,         /* a parallel-pin result file (rppFile) is given */
    DecodeFlag_FlyingProbe = 0x2, /* flying-probe mode: an RPP file is given, errors are sorted */
};

/* DecodeInfo.status: 2 passed; any other value failed. 3: failed, the run was stopped by the
 * controller's watchdog before its end: the results are partial (FLAGS +PARTIAL, " ! partial
 * results" on the TEST line) and the stop is an error line of its own, "WATCHDOG" followed by a
 * comment, counted in ERRORS and errorCount. */
enum { DecodeStatus_Passed = 2, DecodeStatus_Watchdog = 3 };

/* Filled and owned by the caller. The BRC, EVM, RPP and source RVM names are of at most 256
 * characters (characters, not bytes: korvid/namelimit.h; the source RVM name 252), a longer one is
 * refused as "filename too long" naming it; the error file and RVM names, which are only opened,
 * may be of any length. */
typedef struct DecodeInfo {
    uint32_t flags;
    const char *sourceRvmFile; /* korvid5820 only: every other name is formed from it */
    const char *errFile;
    int32_t status;
    int32_t reserved0;
    int32_t errorCount; /* out: 0 on entry, the number of errors written on success */
    const char *brcFile;
    const char *evmFile;
    const char *rvmFile;
    void *reserved1;
    const char *rppFile; /* Korvid58x2_Ext_Execute only */
} DecodeInfo;

/* One failing cell of the last decoded vector (incremental decoding). */
typedef struct StepError {
    int32_t tap;
    char *name; /* owned by the decoder, valid until the next StepExec/StepExit with the list */
    int32_t number;
} StepError;

/* Owned by the caller; the entries array is allocated, grown and released by the decoder. */
typedef struct StepErrorList {
    int32_t capacity;
    uint32_t vector;
    int32_t count;
    StepError *entries;
} StepErrorList;

typedef struct DecodeHandle DecodeHandle;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
static_assert(sizeof(DecodeInfo) == 80, "DecodeInfo is 80 bytes");
static_assert(offsetof(DecodeInfo, errFile) == 16, "errFile at 16");
static_assert(offsetof(DecodeInfo, errorCount) == 32, "errorCount at 32");
static_assert(offsetof(DecodeInfo, brcFile) == 40, "brcFile at 40");
static_assert(offsetof(DecodeInfo, rppFile) == 72, "rppFile at 72");
static_assert(sizeof(StepErrorList) == 24, "StepErrorList is 24 bytes");
static_assert(sizeof(StepError) == 24, "StepError is 24 bytes");
#endif
#endif

#define KORVID_EXPORT __attribute__((visibility("default")))

KORVID_EXPORT int32_t Korvid58x2_Execute(EngineContext *context, DecodeInfo *info);
KORVID_EXPORT int32_t Korvid58x2_Ext_Execute(EngineContext *context, DecodeInfo *info);
KORVID_EXPORT DecodeHandle *Korvid58x2_StepInit(EngineContext *context, DecodeInfo *info);
KORVID_EXPORT int32_t Korvid58x2_StepExec(EngineContext *context, DecodeHandle *handle, StepErrorList *list);
KORVID_EXPORT int32_t Korvid58x2_StepExit(EngineContext *context, DecodeHandle *handle, StepErrorList *list);

KORVID_EXPORT int32_t Korvid5820_Execute(EngineContext *context, DecodeInfo *info);
KORVID_EXPORT int32_t korvid5820(EngineContext *context, DecodeInfo *info);

#ifdef __cplusplus
}
#endif

#endif
