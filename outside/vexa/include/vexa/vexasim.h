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
/* Clears the log and every armed failure. */
void VexaSim_Reset(void);

#ifdef __cplusplus
}
#endif

#endif
