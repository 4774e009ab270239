/* OPT creator: divides the parallel access pins of a SENTHIK file into probe groups (OPT file)
 * and optionally lists them as test points (TPL file).
 *
 * The library is loaded by name ("jorvel") and its single entry point resolved by name. */
#ifndef QV_JORVEL_H
#define QV_JORVEL_H

#include <stdint.h>

#include "enginecontext.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OptInfo {
    const char *senthikFile; /* SENTHIK file to read (8-bit text) */
    int32_t probeCount;      /* the largest number of pins in one probe group */
    const char *optFile;     /* OPT file to write */
    const char *tplFile;     /* TPL file to write, or null for none */
} OptInfo;

/* Returns 0 when the OPT file (and the TPL file, when asked) was written, 2 on any failure.
 * Reports through the context only; keeps nothing between calls. */
int32_t Jorvel(const OptInfo *info, EngineContext *context);

typedef int32_t (*JorvelFunction)(const OptInfo *info, EngineContext *context);

#ifdef __cplusplus
}
#endif

#endif
