/* The VDF data library sulvane (libsulvane_64.so, also libsulvane.so): a VDF file read into plain
 * records for the scan-access core.
 *
 * ParseVDF reads the configuration list and the boundary-scan variables (VARIABLE entries) of a VDF
 * file; on failure it returns null, leaves a result code (README) in the context's result word and
 * sends the reason as an error message. RemoveVDF frees everything reachable from the root, also
 * records that a caller added, provided they come from the VDF*MALLOC allocators.
 *
 * Background values are bit texts in shift order: character i is the value of register bit i (the
 * VDF drive string read from its end; H gives 1, L, N, 0 and X give 0, 1 gives 1). The keyword ALL_N
 * is kept as it is. */
#ifndef QV_SULVANE_H
#define QV_SULVANE_H

#include "enginecontext.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A device entry of a configuration's TAP. */
typedef struct VDFdevice {
    int32_t chainPosition; /* 1 = first device of the channel (the GEN TAP's first component) */
    struct VDFdevice *next;
    char *name;
    char *instruction;
    char *background;       /* bit text, "ALL_N", or null */
    int32_t sequenceNumber; /* the device's place in its channel, from 1 */
} VDFdevice;

/* A TAP entry (SERIAL_CHANNEL TAPn) of a configuration. */
typedef struct VDFtap {
    int32_t tap;
    struct VDFtap *next;
    int32_t deviceCount;
    VDFdevice *devices;
} VDFtap;

typedef struct VDFconfig {
    struct VDFconfig *next;
    char *name;
    VDFtap *taps;
    int32_t count; /* TAP entries */
} VDFconfig;

/* One name of a variable's configuration-name list. */
typedef struct VDFconfiglist {
    struct VDFconfiglist *next;
    char *name;
} VDFconfiglist;

/* One cell of a variable. */
typedef struct VDFcellist {
    struct VDFcellist *next;
    int32_t index;    /* 1 = first bit of the variable */
    char *device;     /* GEN component name */
    int32_t position; /* bit of the device's data register */
} VDFcellist;

typedef struct VDFvariable {
    char *name;
    struct VDFvariable *next;
    VDFconfiglist *configs;
    int32_t configCount;
    VDFcellist *cells;
    int32_t cellCount;
} VDFvariable;

typedef struct VDFdata {
    VDFconfig *configs;     /* file order */
    VDFvariable *variables; /* file order */
} VDFdata;

VDFdata *ParseVDF(const char *fileName, EngineContext *context);
void RemoveVDF(VDFdata *data);
/* Frees one variable record with its names and cells (not its successors). */
void RemoveVDFvariable(VDFvariable *variable);

/* Zero-filled records that RemoveVDF frees; null when memory runs out. */
VDFconfig *VDFconfigMALLOC(void);
VDFtap *VDFtapMALLOC(void);
VDFdevice *VDFdeviceMALLOC(void);
VDFvariable *VDFvariableMALLOC(void);
VDFcellist *VDFcellistMALLOC(void);
VDFconfiglist *VDFconfiglistMALLOC(void);
char *VDFcharMALLOC(size_t length); /* length + 1 zeroed characters */

/* Result codes of ParseVDF (README). */
enum {
    VdfResult_NotReadable = 1,
    VdfResult_NoConfigurationList = 2,
    VdfResult_ConfigurationSyntax = 3,
    VdfResult_BadTap = 4,
    VdfResult_DeviceSyntax = 5,
    VdfResult_BadBackground = 6,
    VdfResult_VariableSyntax = 7,
    VdfResult_Memory = 8,
    VdfResult_BadCellRange = 15,
    VdfResult_NoVariableList = 22,
    VdfResult_VariableWithoutCells = 2201,
    VdfResult_NoFileName = 2202,
    VdfResult_UnknownConfiguration = 2203,
    VdfResult_BadCell = 2204,
    VdfResult_NoConfiguration = 2205
};

#ifdef __cplusplus
}
#endif

#endif
