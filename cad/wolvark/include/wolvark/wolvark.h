/* wolvark: the DIF generator.
 *
 * CreateDif reads the board files named from the PCF path (base name: the path with its file name
 * cut before the first dot that is not leading): base.pcf lists passive part types, power nets and
 * boundary-scan part types; base.sel (optional) names VURU files whose COMPONENT adds a
 * boundary-scan part type; base.kxl is the netlist (KXL syntax 1.0). It writes base.dif, keeping
 * the previous one as base.!if. Result: 0 when the DIF was written, -1 otherwise (nothing written,
 * the previous DIF unchanged). Messages go to the context's callback: kind 0 "Error - ...\n",
 * kind 1 "Warning - ...\n", kind 4 for progress lines. One call at a time per process. */
#ifndef QV_WOLVARK_H
#define QV_WOLVARK_H

#include <stdint.h>

#include "enginecontext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bit of DifInfo.flags: the "-b" option (a resistor between a boundary-scan net and an ordinary
 * net is a pull device, P, instead of a termination, T). */
enum { DifFlag_PullOption = 8 };

typedef struct DifInfo {
    uint32_t flags;
    const char *pcfPath;
    const char *toolName; /* written into the DIF header */
} DifInfo;

int CreateDif(DifInfo *info, EngineContext *context);

#ifdef __cplusplus
}
#endif

#endif
