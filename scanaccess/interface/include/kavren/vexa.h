/* The functional-test scan interface of libkavren_64.so: one board project per process, opened
 * from its VDF and GEN files and a controller, driven pin by pin by variable name. Every function
 * that returns a result code also keeps it as the last result; vexa_GetLastError gives its text. */
#ifndef QV_KAVREN_VEXA_H
#define QV_KAVREN_VEXA_H

#include <scanfunction/sfl.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma GCC visibility push(default)

int vexa_Initialize(const char *projectPath, const char *projectName, const char *controller, uint32_t initMode);
int vexa_CloseVexa(void);
void vexa_SetSflHandle(SflHandle table, uint32_t startMode, uint32_t endMode);
int vexa_ReadCNNData(void);
int vexa_SetScanFrequency(uint32_t kHz);
void vexa_SetIAMode(int mode);
int vexa_GetIAMode(void);
void vexa_SetFastMode(int on);
int vexa_GetFastMode(void);
const char *vexa_GetLastError(int *code);

const char *vexa_GetBoardList(int *count, int *code);
const char *vexa_GetDeviceList(const char *board, int *count, int *code);
const char *vexa_GetDriveVarList(int *count, int *code);
const char *vexa_GetSenseVarList(int *count, int *code);
int vexa_GetVarInfo(const char *name, int *code);
int vexa_GetDeviceTap(const char *board, const char *device, int *code);
const char *vexa_GetInstruction(const char *board, const char *device, const char *configuration, int *code);

int vexa_DriveLow(const char *name);
int vexa_DriveHigh(const char *name);
int vexa_HighZ(const char *name);
int vexa_GetVar(const char *name, int *code);
int vexa_AccessBoard(void);
int vexa_FastModeSync(void);
int vexa_SetSingleTapMode(uint32_t tap, int on);

/* One scan applying the drives requested since the last one, with capture. */
int vexa_Scan(void);
/* TAP voltages: level and threshold in tenths of a volt (Ex: millivolts); queued while no project
 * is open and applied when one opens. */
int vexa_SetTapVoltage(int32_t tap, int32_t level, int32_t threshold);
int vexa_SetTapVoltageEx(int32_t tap, int32_t level, int32_t threshold);
/* Selects the configuration that later scans use. */
int vexa_SetConfig(const char *name);
/* Checks the scan chain of a tester TAP with one instruction scan: the capture must show the
 * IR_CAPTURE pattern of every device of the TAP (GEN file) and then the bits shifted in. 0 when
 * it does; 5030 when it does not, with a text that names the TAP and, where the capture shows it,
 * the first device from TDO that does not answer; 5031 for a TAP reached through an instrument.
 * Meant before the first scan of the project: the devices of the TAP are left in BYPASS, and that
 * scan resets every TAP (after scans, the TAP's instructions are shifted in again). */
int vexa_CheckChain(uint32_t tap);
/* Checks the scan chain of a tester TAP in the middle of a run, without disturbing it: the
 * instruction the TAP holds is shifted in again, after bits of the check's own (so the pins keep
 * what the boundary registers drive); its capture must show the IR_CAPTURE pattern of every device
 * of the TAP and then the check's bits, which a TDO stuck at 1 or 0 or a broken device anywhere on
 * the chain, one of a connection path included, cannot give. 0 when it does, or before the first
 * scan of the project (nothing is known to hold yet); 5030 when it does not, with the text of
 * vexa_CheckChain; 5031 when the TAP cannot be checked so (no connection path, a multidrop
 * configuration, an instruction still to be given, a pause count, a GEN file that does not
 * describe the TAP's instruction register). */
int vexa_CheckChainInPlace(uint32_t tap);

#pragma GCC visibility pop

#ifdef __cplusplus
}

/* For the connection finder that libkavren_64.so carries beside this interface (not exported): a TAP
 * left out of the caller's work (its chain does not answer), so that a data scan that loses its bits
 * fails its reads only, not the scans of the other TAPs. */
void vexaLeaveOutTap(uint32_t tap);
#endif

#endif
