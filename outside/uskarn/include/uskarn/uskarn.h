/* The parallel-pin plug-in interface library (uskarn) as the pattern module calls it. */
#ifndef QV_USKARN_H
#define QV_USKARN_H

#include <jundar/jundar.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct EngineContext;

typedef struct UskarnInitRecord {
    uint32_t version;   /* 0x10000 */
    uint32_t kind;      /* 3 */
    SflHandle table;    /* the scan-function table of the run */
    const void *value;  /* what the caller's BECpData field 5 points to */
} UskarnInitRecord;

typedef int32_t (*UskarnPinErrorRecorder)(void *run, const char *pin, int32_t expected, int32_t actual);

/* A plug-in handle, or null. All others: 0 success. ExecDpcVector: 0 passed, 1 failed, else error. */
void *Uskarn_LoadPlugin(uint32_t tester, struct EngineContext *context);
int32_t Uskarn_InitPlugin(void *plugin, const UskarnInitRecord *record, struct EngineContext *context);
int32_t Uskarn_OpenDpcFile(void *plugin, struct EngineContext *context);
int32_t Uskarn_ExecDpcVector(void *plugin, void *run, const PatVectorInfo *vector, UskarnPinErrorRecorder recorder,
                             void *recorderRun);
int32_t Uskarn_CloseDpcFile(void *plugin, struct EngineContext *context);
int32_t Uskarn_ExitPlugin(void *plugin, struct EngineContext *context);
int32_t Uskarn_FreePlugin(void *plugin, struct EngineContext *context);

/* Test hooks: the call log ("LoadPlugin 7", "InitPlugin", "OpenDpcFile pins.txt", "ExecDpcVector 3
 * = 1", "CloseDpcFile context|null", "ExitPlugin", "FreePlugin") and clearing it. */
const char *UskarnSim_Log(void);
void UskarnSim_ClearLog(void);

#ifdef __cplusplus
}
#endif

#endif
