/* The pattern library stand-in jundar (libjundar_64.so, also libjundar.so): reads the header of a
 * compiled pattern file for the programmer's recompilation check and plays the pattern's IR and DR
 * scans through the scan-function table, counting failing bits into an error file.
 *
 * Pattern file (text, "!" starts a comment, keywords in capitals):
 *
 *     PATTERN 1.0
 *     DESIGN cpu                     optional
 *     CON_FILE NONE | <path>         the connection file the pattern was compiled for
 *     START_STATE TLR | RTI          default TLR
 *     END_STATE TLR | RTI            default RTI
 *     TRST_MSB 1 | X                 X: the TRST test expects undefined MSBs (default 1)
 *     TESTER_TAPS 13                 optional: ganging information (tester TAPs 1 and 3)
 *     GEN_FILE <name>                optional inputs the pattern was compiled from (PatGetInputFile)
 *     SENTHIK_FILE <name>
 *     BODY
 *     TAP 1                          tester TAP of the statements that follow (default 1)
 *     ACTION ur                      statements that follow run only for these actions
 *     RESET | TRST                   TMS reset, TRST pulse
 *     IR <bits> TDI <hex> [TDO <hex>] [MASK <hex>] [SHOW <name>]
 *     DR <bits> TDI <hex> [TDO <hex>] [MASK <hex>] [SHOW <name>]
 *     REPEAT <count>                 the scan before runs count more times
 *     PARVECTOR <number>             a parallel-pin vector: PatParExecute hands it to the caller's
 *                                    vector callback; Jundar_Execute refuses it
 *     END
 *
 * Hexadecimal values are written most significant digit first (the last bit shifted first), as
 * in SVF. A MASK bit 1 compares that bit; without MASK every bit of TDO is compared. */
#ifndef QV_JUNDAR_JUNDAR_H
#define QV_JUNDAR_JUNDAR_H

#include <scanfunction/sfl.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct EngineContext;

/* PatternRunInfo flag bits. */
enum {
    PATTERN_FLAG_BUFFERING_ON = 0x4,
    PATTERN_FLAG_BUFFERING_OFF = 0x8,
    PATTERN_FLAG_PER_TAP = 0x10 /* per-TAP results: the ganging text names the ganged tester TAPs */
};

typedef struct PatternRunInfo {
    const char *patternFile;
    const char *errorFile;   /* null: no error file */
    uint32_t errors;         /* out: number of failing bits (failing TAPs in a ganged run) */
    uint32_t frequency;      /* kHz; 0: keep the controller's */
    uint32_t reserved;
    uint32_t actions;        /* action mask: u 0x1, r 0x2, e 0x4, b 0x8, w 0x10, v 0x20, s 0x40 */
    uint32_t flags;
    const char *ganging;     /* with PATTERN_FLAG_PER_TAP: "<tester TAPs>[,<TAP ids>]" */
    uint32_t failingTaps;    /* out: failing tester TAPs, bit 0 for TAP 1 */
} PatternRunInfo;

/* Length of the buffer that Jundar_GetTesterTaps fills (terminator included). */
#define JUNDAR_TAPS_BUFFER 64

/* Execute results: 0 passed, 1 failures found, 2 error (stopped, file or controller failure). The
 * context's result word receives the same value. */
int32_t Jundar_Init(SflHandle table);
int32_t Jundar_ReadHeader(const char *patternFile, struct EngineContext *context);
const char *Jundar_GetConPath(void);   /* "NONE", a path, or null when the header names none */
int32_t Jundar_GetStartState(void);    /* 1 TLR, 2 RTI */
int32_t Jundar_GetEndState(void);      /* 1 TLR, 2 RTI */
int32_t Jundar_GetTrstMsbX(void);      /* 1 when the pattern expects undefined MSBs */
int32_t Jundar_GetTesterTaps(char *buffer); /* 0 with the text in buffer; 27 without ganging information */
int32_t Jundar_Execute(SflHandle table, struct EngineContext *context, PatternRunInfo *info);
int32_t Jundar_Exit(SflHandle table);

/* ---- the Pat* calls of the parallel-pin pattern module ----
 * A pattern is read once (PatReadHeader gives a handle, -1 on failure) and run with
 * PatParExecute: each PARVECTOR statement calls the vector callback that the caller's run record
 * begins with; 0 passed, 1 failed (the vector counts as failed), anything else stops the run with
 * 2. After each parallel-pin vector a message of kind 4 whose progress value is the vector count
 * (1, 2, ...) tells a step. Results as Jundar_Execute. */
typedef struct PatVectorInfo {
    uint32_t number; /* the PARVECTOR number */
    uint32_t count;  /* parallel-pin vectors so far in this run, this one included */
    uint32_t failed; /* 1 when the vector failed */
} PatVectorInfo;

typedef int32_t (*PatVectorCallback)(void *runRecord, const PatVectorInfo *vector);

/* The caller's run record begins with its vector callback. */
typedef struct PatParRunHead {
    PatVectorCallback vector;
} PatParRunHead;

typedef struct PatExecRecord {
    const char *patternFile;
    uint32_t value;     /* passed through */
    uint32_t mode;      /* 0x4 buffering on, 0x8 no buffering question, 0x1 single step, 0x2 step on error, ... */
    uint32_t frequency; /* kHz; 0: keep the controller's */
} PatExecRecord;

/* "%d.%d.%d.%d": the library's version (JUNDAR_LIB_VERSION="a.b.c.d" overrides it for tests). */
int32_t Pat_LibVersion(int32_t, int32_t, int32_t, char *buffer, int32_t length);
intptr_t PatReadHeader(const char *patternFile, struct EngineContext *context);
const char *PatGetInputFile(intptr_t handle, const char *key); /* "GEN_FILE", "SENTHIK_FILE"; null when absent */
int32_t PatGetStartState(intptr_t handle);                     /* 1 TLR, 2 RTI */
const PatVectorInfo *PatGetZurVectorInfo(intptr_t handle);      /* the current vector, null before the first */
int32_t PatParExecute(intptr_t handle, SflHandle table, void *runRecord, struct EngineContext *context,
                      PatExecRecord *exec);
int32_t PatExit(intptr_t handle, SflHandle table, struct EngineContext *context);
/* The error recorder that the parallel-pin plug-in reports a wrong pin level to: counts it for the
 * running vector and sends an information message. */
int32_t PatAddParPinError(void *runRecord, const char *pin, int32_t expected, int32_t actual);

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
static_assert(offsetof(PatternRunInfo, errors) == 16, "errors at 16");
static_assert(offsetof(PatternRunInfo, flags) == 32, "flags at 32");
static_assert(offsetof(PatternRunInfo, ganging) == 40, "ganging at 40");
static_assert(offsetof(PatternRunInfo, failingTaps) == 48, "failing TAPs at 48");
#endif
#endif

#ifdef __cplusplus
}
#endif

#endif
