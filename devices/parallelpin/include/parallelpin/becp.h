/* tarvish: the parallel-pin pattern module. BECp_ExecuteEx opens the controller through the
 * scan-function table, the parallel tester through the plug-in API, optionally the step library,
 * and lets the pattern library run a pattern whose vectors also drive and sense tester pins.
 * Results: 0 passed, 1 failed, 2 error (the pattern library's other results as they are). */
#ifndef QV_PARALLELPIN_BECP_H
#define QV_PARALLELPIN_BECP_H

#include <stddef.h>
#include <stdint.h>

#define BECP_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

struct EngineContext;

enum {
    BECp_AssumeTapsEnabled = 0x1,
    BECp_KeepTapsEnabled = 0x2,
    BECp_SingleStep = 0x4000,
    BECp_StepOnError = 0x100000,
    BECp_BufferingOn = 0x1000000,
    BECp_NoBufferingQuestion = 0x2000000,
    BECp_Qv1247Mode = 0x4000000,
    BECp_StepLibraryForm = 0x8000000,
    BECp_PassOn = 0x10000000
};

typedef struct BECpData {
    const char *controllerKind;  /* 1 */
    const char *interfaceName;   /* 2: null: "USB0" for 5806 and FT2232, else "PCI0" */
    const char *patternFile;     /* 3 */
    uint32_t tester;             /* 4: passed to Uskarn_LoadPlugin */
    const void *initValue;       /* 5: passed to the plug-in's initialisation */
    int32_t supplyVoltage;       /* 6: tenths of a volt; non-zero: set_voltage */
    uint32_t tapVoltageMask;     /* 7: bits 0-3 = TAP 1-4 */
    int32_t tapVoltage[4];       /* 8-11 */
    int32_t threshold;           /* 12 */
    uint32_t unused13[3];        /* 13-15 */
    uint32_t frequency;          /* 16: kHz, 0 = 1000 */
    uint32_t unused17;
    uint32_t flags;              /* 18 */
    uint32_t unused19;
    uint32_t value;              /* 20: passed to the pattern execution */
    const char *genFile;         /* 21: out, the pattern's GEN_FILE input or "--" */
    uint32_t unused22;
    const char *senthikFile;     /* 23: out, the pattern's SENTHIK_FILE input or "--" */
} BECpData;

BECP_API int32_t BECp_Execute(BECpData *data);
BECP_API int32_t BECp_ExecuteEx(BECpData *data, struct EngineContext *context);
/* Copies at most length - 1 characters of the last error and terminates them: 0; a null buffer or
 * a length of 0: nothing written, 2. */
BECP_API int32_t BECp_GetLastErrorMsg(char *buffer, int32_t length);

#ifdef __cplusplus
}
#endif

#endif
