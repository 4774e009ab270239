/* Hooks of the functional-test run time stand-in libvexa_64.so, which forwards every vexa_*
 * function to the scan-access library kavren_64: its call log and injected failures. */
#ifndef QV_VEXA_VEXASIM_H
#define QV_VEXA_VEXASIM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One line per vexa_* call: "vexa_Initialize("/p", "board", "opened-controller", 1) = 0" (texts in
 * double quotes, null as null; functions without a result end at the closing parenthesis). */
int32_t VexaSim_CallLogCount(void);
const char *VexaSim_CallLogLine(int32_t index); /* valid until the log changes */
void VexaSim_ClearCallLog(void);

/* The next call of the function (its export name) answers result without being forwarded; until
 * the next forwarded call, vexa_GetLastError gives result and text. 0 when armed, 1 for a name that
 * is not a vexa_* function with a result. */
int32_t VexaSim_FailNext(const char *function, int32_t result, const char *text);
/* Clears the log, every armed failure, the aliases and the call hook. */
void VexaSim_Reset(void);

/* vexa_GetVarByAlias answers `variable` for `alias` (null variable: the alias is dropped). */
void VexaSim_SetAlias(const char *alias, const char *variable);

/* Called with the function's name after each logged vexa_* call (not again while it runs), so a
 * test can call another export in the middle of one. Null: no hook. */
typedef void (*VexaSimCallHook)(const char *function, void *context);
void VexaSim_SetCallHook(VexaSimCallHook hook, void *context);

/* The run time's own operations beside the forwarded scan interface. */
void vexa_SetLastError(const char *text, int code);
int vexa_GetSingleTapMode(int *tap, int *mode);
const char *vexa_GetVarByAlias(const char *name, int *code);
int vexa_DriveVar(const char *name, int level);
int vexa_AccessTap(int tap);
int vexa_PrepareMultiScan(uint32_t steps, const char *pinList);
int vexa_DriveVarMultiScan(const char *pin, uint32_t first, uint32_t count, int level);
int vexa_HighZMultiScan(const char *pin, uint32_t first, uint32_t count);
int vexa_AccessBoardMultiScan(uint32_t steps, uint32_t chains);
int vexa_GetVarMultiScan(const char *pin, uint32_t step, int *code);

#ifdef __cplusplus
}
#endif

#endif
