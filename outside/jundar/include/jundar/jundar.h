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
 *     BODY
 *     TAP 1                          tester TAP of the statements that follow (default 1)
 *     ACTION ur                      statements that follow run only for these actions
 *     RESET | TRST                   TMS reset, TRST pulse
 *     IR <bits> TDI <hex> [TDO <hex>] [MASK <hex>] [SHOW <name>]
 *     DR <bits> TDI <hex> [TDO <hex>] [MASK <hex>] [SHOW <name>]
 *     REPEAT <count>                 the scan before runs count more times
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
