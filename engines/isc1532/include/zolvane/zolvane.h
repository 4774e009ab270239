/* The IEEE 1532 execution engine zolvane_64 (file libzolvane_64.so, also libzolvane.so): runs the
 * programming actions of a ZOLVANE program-control file and its ISC data files over the
 * scan-function table. Every text goes to the caller through its EngineContext.
 *
 * Results of Execute: 0 pass, 1 failures found, 2 error, 4 busy, 5 bad handle, 6 stopped by the
 * caller. Tester TAP masks: tester TAP n (1 to 32) is bit n-1. */
#ifndef QV_ZOLVANE_H
#define QV_ZOLVANE_H

#include <stdint.h>

#include "enginecontext.h"
#include <scanfunction/sfl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Create-information versions (infoVersion). */
#define ZOLVANE_INFO_VERSION_1 "20031008"
#define ZOLVANE_INFO_VERSION_2 "20040512"

/* Flags of ZolvaneCreateInfo. */
enum {
    ZolvaneFlag_BufferingOn = 0x1,
    ZolvaneFlag_BufferingOff = 0x2,
    ZolvaneFlag_ConFile = 0x10,
    ZolvaneFlag_Ganging = 0x20,
    ZolvaneFlag_ControllerCompare = 0x40,
    ZolvaneFlag_TckStoppedLow = 0x80,
    ZolvaneFlag_NoDataAtCreate = 0x100,
    ZolvaneFlag_TestRun = 0x200,
    ZolvaneFlag_BsdlVerbose = 0x400,
    ZolvaneFlag_StrictDataCrc = 0x800,
    ZolvaneFlag_StopMark = 0x1000,
    ZolvaneFlag_NoInitTerm = 0x10000,
    ZolvaneFlag_PodMode = 0x20000,
    ZolvaneFlag_KeepCnn = 0x100000,
    ZolvaneFlag_Highlight = 0x400000,
    ZolvaneFlag_EntityMismatchWarning = 0x800000
};

/* Owned by the caller, read only during Zolvane_Create. */
typedef struct ZolvaneCreateInfo {
    const char *infoVersion;
    const char *genFile;
    const char *zolvaneFile;
    const char *conFile;
    const char *workFolder;
    uint32_t flags;
    uint32_t frequency;               /* kHz, 0 = the highest the board data allows */
    const char *const *deviceFilter;  /* null-terminated, null = all program parts */
    const char *action;               /* "name" or "name(option)" */
    const char *const *iscOptions;    /* null-terminated, at most 99 */
    uint32_t startMode;
    uint32_t endState;
    const char *gangingText;          /* version 2 only, with flag 0x20 */
} ZolvaneCreateInfo;

/* Fourth argument of Zolvane_Execute (may be null). */
typedef struct ZolvaneSerialInfo {
    const char *serialId;
    uint32_t usedFrequency; /* written: kHz of the run */
    uint32_t failingTaps;   /* written: mask of the failing tester TAPs */
} ZolvaneSerialInfo;

int32_t Zolvane_Init(void);
void Zolvane_Exit(void);
int32_t Zolvane_Create(const ZolvaneCreateInfo *info, EngineContext *context);
int32_t Zolvane_Execute(int32_t handle, SflHandle table, EngineContext *context, ZolvaneSerialInfo *serial);
int32_t Zolvane_Destroy(int32_t handle);
int32_t ZolvaneDestroy(int32_t handle);
uint32_t Zolvane_UsedTaps(int32_t handle);
int32_t Zolvane_GetFailingTesterTaps(int32_t handle, uint32_t *mask);
const char *Zolvane_DllPath(void);
const char *ZolvaneDll_Path(void);
int32_t Zolvane_CreateInfoFile(const char *zolvaneFile, const char *outputFile, EngineContext *context);
int32_t Zolvane_CheckCrc(const char *dataFile, EngineContext *context);
int32_t ZolvaneCRC(const char *dataFile, EngineContext *context);
int32_t Zolvane_CheckData(const char *dataFile, EngineContext *context);

#ifdef __cplusplus
}
#endif

#endif
