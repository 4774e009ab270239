// jestrak: the instrument control library of the QV5820 controllers.
//
// A session (ICLHandle) is opened on a controller interface ("PCI0", "USB1", ...; the library adds
// ",5820"), a BSX controller program is loaded into it and run as a program (flash programming from
// the image memory) or as a test; the result memory is saved for the result decoder. Images and
// memories can be loaded, saved, compared and preset; the board, pod and TAP settings are passed to
// the device interface (rostrel).
//
// Every operation returns 0 for success and 1 for failure; the reason is the process-wide last
// error (Jestrakx_GetLastError): class 0 no error, 1 failed, 2 error (the code tells why), 4 busy
// ("DLL locked"), 5 invalid handle. A session admits one operation at a time; a second one is
// refused at once with class 4, except Jestrakx_ReadImAddr, Jestrakx_ReadDestAddr and
// Jestrakx_CheckButton called from inside a run's callback.
//
// The Jestrak_* calls act on one process-wide default session opened by Jestrak_Open.
#pragma once

#include <stdint.h>
#include <stdio.h>

#define JESTRAK_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// The session record; callers hold only its address.
typedef struct ICLHandle ICLHandle;

// What a BSX file holds (Jestrakx_GetBsxInfo).
typedef struct BsxInfo {
    uint32_t magic;            // 0x58201020
    uint32_t flags;
    uint32_t imagePresent;     // 1 with an image record (flag 0x2)
    uint32_t tapWord;
    uint32_t frequencyKHz;
    uint32_t imageWord4;       // the image record's words at +4, +8 and +12
    uint32_t imageWord8;
    uint32_t imageWord12;
    uint32_t imageWidth;       // image memory data width in bits: 0, 8, 16 or 32
    uint32_t reserved[2];
} BsxInfo;

// The seven values of Jestrak_GetBsxInfo.
typedef struct BsxInfoShort {
    uint32_t imagePresent;
    uint32_t imageWord4;
    uint32_t tapWord;
    uint32_t frequencyKHz;
    uint32_t imageWord8;
    uint32_t imageWord12;
    uint32_t imageWidth;
} BsxInfoShort;

// Run callbacks: a non-zero result, or a non-zero value stored through stop, aborts the run.
typedef int32_t (*ProgramCallback)(ICLHandle* session, void* userData, uint32_t imageAddress, int32_t* stop);
// phase 0: a polling cycle while the controller runs; 1: a stop point (failTaps set for it).
typedef int32_t (*TestCallback)(ICLHandle* session, void* userData, uint32_t testMode, uint32_t phase,
                                int32_t* stop);

typedef struct ProgramRun {
    void* userData;
    uint32_t tapMask;          // bits 0-3: TAPs 1-4
    uint32_t reserved;
    uint32_t startAddress;     // program memory address of the start
    uint32_t frequencyKHz;
    uint32_t clockMode;
    uint32_t failTaps;         // out: failing TAPs, bit 0 = TAP 1
    uint32_t learn;            // non-zero: the controller's learn mode
    uint32_t imageAddress;     // image memory address of the first datum
    uint32_t immediateAddress; // start of the immediate-address counter
    ProgramCallback callback;  // may be null
} ProgramRun;

typedef struct TestRun {
    void* userData;
    uint32_t tapMask;
    uint32_t reserved;
    uint32_t startAddress;
    uint32_t frequencyKHz;
    uint32_t clockMode;
    uint32_t failTaps;         // out
    uint32_t testMode;         // 1 straight, 2 stops at status 2, 3 stops at status 1
    TestCallback callback;     // may be null
} TestRun;

// Pod type and TAP 1-4 types: 0, 1 or 4 as found, 3 for a pod or TAP that is not connected.
typedef struct CtrlInfo {
    uint32_t value[5];
} CtrlInfo;

// ---- sessions ----
JESTRAK_API ICLHandle* Jestrakx_Open(const char* interfaceName);
JESTRAK_API int32_t Jestrakx_Close(ICLHandle* session);
JESTRAK_API int32_t Jestrakx_GetLastError(char* buffer, int32_t size);
JESTRAK_API int32_t Jestrakx_GetLastErrorBufSize(uint32_t* size);
JESTRAK_API int32_t Jestrakx_CheckButton(ICLHandle* session, uint32_t* state);

// ---- BSX files ----
JESTRAK_API int32_t Jestrakx_GetBsxInfo(const char* path, BsxInfo* info);
JESTRAK_API int32_t Jestrakx_BsxValidForCtrlPod(ICLHandle* session, const char* path, uint32_t* valid);
JESTRAK_API int32_t Jestrakx_LoadBsx(ICLHandle* session, const char* path);

// ---- runs ----
JESTRAK_API int32_t Jestrakx_Program(ICLHandle* session, ProgramRun* run);
JESTRAK_API int32_t Jestrakx_Test(ICLHandle* session, TestRun* run);
JESTRAK_API int32_t Jestrakx_SaveRvm(ICLHandle* session, const char* path);

// ---- image memory ----
JESTRAK_API int32_t Jestrakx_LoadImage(ICLHandle* session, const char* path, uint32_t address, uint32_t size);
JESTRAK_API int32_t Jestrakx_SaveImage(ICLHandle* session, const char* path, uint32_t address, uint32_t size);
JESTRAK_API int32_t Jestrakx_LoadImageEx(ICLHandle* session, FILE* stream, uint32_t skipBefore, uint32_t skipBetween,
                                         uint32_t address, uint32_t gap, uint32_t blockSize, int32_t blockCount);
// mode 0 appends, 1 overwrites.
JESTRAK_API int32_t Jestrakx_SaveImageEx(ICLHandle* session, const char* path, uint32_t mode, uint32_t address,
                                         uint32_t gap, uint32_t blockSize, int32_t blockCount);
JESTRAK_API int32_t Jestrakx_SaveImageToBuf(ICLHandle* session, void* buffer, uint32_t address, uint32_t size);
JESTRAK_API int32_t Jestrakx_LoadImageFromBuf(ICLHandle* session, const void* buffer, uint32_t address, uint32_t size);
JESTRAK_API int32_t Jestrakx_CompareImage(ICLHandle* session, const char* path, uint32_t address, int32_t size,
                                          uint32_t* mismatch);
JESTRAK_API int32_t Jestrakx_CompareImageEx(ICLHandle* session, const char* path, uint32_t address, int32_t size,
                                            uint32_t* mismatch, uint32_t fileOffset);
JESTRAK_API int32_t Jestrakx_PresetImage(ICLHandle* session, uint32_t address, int32_t size, uint32_t fill);
JESTRAK_API int32_t Jestrakx_ReadImAddr(ICLHandle* session, uint32_t* address);
JESTRAK_API int32_t Jestrakx_ReadDestAddr(ICLHandle* session, uint32_t* address);
JESTRAK_API int32_t Jestrakx_SetImmMode(ICLHandle* session, uint32_t width);

// ---- controller memories: 0 program, 1 image, 2 drive vectors, 3 expected, 4 mask, 5 result ----
JESTRAK_API int32_t Jestrakx_LoadMem(ICLHandle* session, const char* path, uint32_t memory, uint32_t address,
                                     uint32_t size);
JESTRAK_API int32_t Jestrakx_SaveMem(ICLHandle* session, const char* path, uint32_t memory, uint32_t address,
                                     int32_t size);
JESTRAK_API int32_t Jestrakx_CompareMem(ICLHandle* session, const char* path, uint32_t memory, uint32_t address,
                                        int32_t size, uint32_t* mismatch);
JESTRAK_API int32_t Jestrakx_PresetMem(ICLHandle* session, uint32_t fill, uint32_t memory, uint32_t address,
                                       int32_t size);

// ---- board, pod and TAPs (voltages in tenths of a volt) ----
JESTRAK_API int32_t Jestrakx_BoardValid(ICLHandle* session, uint32_t* state);
JESTRAK_API int32_t Jestrakx_ResetBoard(ICLHandle* session, uint32_t podMode, uint32_t reserved, uint32_t activate);
JESTRAK_API int32_t Jestrakx_SwitchOffBoard(ICLHandle* session);
JESTRAK_API int32_t Jestrakx_IsPodActivated(ICLHandle* session, uint32_t* active);
JESTRAK_API int32_t Jestrakx_GetCtrlInfo(ICLHandle* session, CtrlInfo* info);
JESTRAK_API int32_t Jestrakx_SetTapVoltage(ICLHandle* session, uint32_t tapMask, uint32_t voltage, uint32_t threshold);
JESTRAK_API int32_t Jestrakx_GetTapVoltage(ICLHandle* session, uint32_t tap, uint32_t* voltage, uint32_t* threshold);
JESTRAK_API int32_t Jestrakx_SetIOPins(ICLHandle* session, uint32_t tapMask, uint32_t first, uint32_t second);
JESTRAK_API int32_t Jestrakx_GetIOPins(ICLHandle* session, uint32_t tapMask, uint32_t* first, uint32_t* second);

// ---- default session ----
typedef int32_t (*DefaultTestCallback)(void* userValue, uint32_t testMode, uint32_t phase, int32_t* stop);
typedef int32_t (*DefaultProgramCallback)(void* userValue, uint32_t imageAddress, int32_t* stop);

typedef struct DefaultProgramRun {
    void* userValue;
    uint32_t tapMask;
    uint32_t reserved;
    uint32_t startAddress;
    uint32_t frequencyKHz;
    uint32_t clockMode;
    uint32_t failTaps;
    uint32_t learn;
    uint32_t imageAddress;
    uint32_t immediateAddress;
    DefaultProgramCallback callback;
} DefaultProgramRun;

typedef struct DefaultTestRun {
    void* userValue;
    uint32_t tapMask;
    uint32_t reserved;
    uint32_t startAddress;
    uint32_t frequencyKHz;
    uint32_t clockMode;
    uint32_t failTaps;
    uint32_t testMode;
    DefaultTestCallback callback;
} DefaultTestRun;

JESTRAK_API int32_t Jestrak_Open(const char* interfaceName);
JESTRAK_API int32_t Jestrak_Close(void);
JESTRAK_API int32_t Jestrak_BoardValid(uint32_t* state);
JESTRAK_API int32_t Jestrak_ResetBoard(uint32_t podMode, uint32_t reserved, uint32_t activate);
JESTRAK_API int32_t Jestrak_SwitchOffBoard(void);
JESTRAK_API int32_t Jestrak_BsxValidForCtrlPod(const char* path, uint32_t* valid);
JESTRAK_API int32_t Jestrak_GetBsxInfo(const char* path, BsxInfoShort* info);
JESTRAK_API int32_t Jestrak_GetBsxInfoEx(const char* path, BsxInfo* info);
JESTRAK_API int32_t Jestrak_LoadBsx(const char* path);
JESTRAK_API int32_t Jestrak_Test(DefaultTestRun* run);
JESTRAK_API int32_t Jestrak_Program(DefaultProgramRun* run);
JESTRAK_API int32_t Jestrak_SaveRvm(const char* path);
JESTRAK_API int32_t Jestrak_LoadImage(const char* path, uint32_t address, uint32_t size);
JESTRAK_API int32_t Jestrak_LoadImageEx(FILE* stream, uint32_t skipBefore, uint32_t skipBetween, uint32_t address,
                                        uint32_t gap, uint32_t blockSize, int32_t blockCount);
JESTRAK_API int32_t Jestrak_SaveImage(const char* path, uint32_t address, uint32_t size);
JESTRAK_API int32_t Jestrak_SaveImageEx(const char* path, uint32_t mode, uint32_t address, uint32_t gap,
                                        uint32_t blockSize, int32_t blockCount);
JESTRAK_API int32_t Jestrak_SaveImageToBuf(void* buffer, uint32_t address, uint32_t size);
JESTRAK_API int32_t Jestrak_PresetImage(uint32_t address, int32_t size, uint32_t fill);
JESTRAK_API int32_t Jestrak_CompareImage(const char* path, uint32_t address, int32_t size, uint32_t* mismatch);
JESTRAK_API int32_t Jestrak_ReadImAddr(uint32_t* address);
JESTRAK_API int32_t Jestrak_LoadMem(const char* path, uint32_t memory, uint32_t address, uint32_t size);
JESTRAK_API int32_t Jestrak_SaveMem(const char* path, uint32_t memory, uint32_t address, int32_t size);
JESTRAK_API int32_t Jestrak_CompareMem(const char* path, uint32_t memory, uint32_t address, int32_t size,
                                       uint32_t* mismatch);
JESTRAK_API int32_t Jestrak_PresetMem(uint32_t fill, uint32_t memory, uint32_t address, int32_t size);
JESTRAK_API int32_t Jestrak_CheckButton(uint32_t* state);
JESTRAK_API int32_t Jestrak_SetImmMode(uint32_t width);
JESTRAK_API int32_t Jestrak_SetTapVoltage(uint32_t tapMask, uint32_t voltage, uint32_t threshold);
JESTRAK_API int32_t Jestrak_GetTapVoltage(uint32_t tap, uint32_t* voltage, uint32_t* threshold);
JESTRAK_API int32_t Jestrak_SetIOPins(uint32_t tapMask, uint32_t first, uint32_t second);
JESTRAK_API int32_t Jestrak_GetIOPins(uint32_t tapMask, uint32_t* first, uint32_t* second);
JESTRAK_API int32_t Jestrak_GetCtrlInfo(CtrlInfo* info);

#ifdef __cplusplus
}
#endif
