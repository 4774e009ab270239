// rostrel: the device interface of the Rapidor boundary-scan controllers (QV5820 and QV58x2
// families) over PCI, USB, ISA, FireWire, VXI and TCP/IP.
//
// Every export that takes a handle returns 0 on success, 2 for a null handle and 3 when the handle is
// busy (another call on it is in progress); other codes are given per export (10 a failed transfer
// or a bad argument, including a null output pointer).
#pragma once

#include <stdint.h>

#define JDI_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ControllerRecord* JDI_HANDLE;

enum { JDI_LIBRARY_VERSION = 2066 };

// Open and close (error codes of the open: 0 opened, 1 unknown transport or network failure or VXI
// library missing, 10 bad argument, 11 out of memory, 12 device not opened or not identified,
// 16 device busy).
JDI_API JDI_HANDLE JDI_OpenController(const char* interfaceString, uint32_t* error);
JDI_API uint32_t JDI_CloseController(JDI_HANDLE handle);
JDI_API uint32_t JDI_LibraryVersion(JDI_HANDLE handle);
JDI_API uint32_t JDI_LibraryVersionEx(JDI_HANDLE handle, uint32_t* version);

// Controller memories: kinds 0 program, 1 drive vectors, 2 image, 3 expected vectors, 4 mask
// vectors, 5 result vectors. Counts are bytes.
JDI_API uint32_t JDI_WriteCtrlMemory(JDI_HANDLE handle, uint32_t kind, uint32_t address, uint32_t count,
                                     const void* data);
JDI_API uint32_t JDI_WriteCtrlMemoryNa(JDI_HANDLE handle, uint32_t kind, uint32_t count, const void* data);
JDI_API uint32_t JDI_ReadCtrlMemory(JDI_HANDLE handle, uint32_t kind, uint32_t address, uint32_t count, void* data);
JDI_API uint32_t JDI_ReadCtrlMemoryNa(JDI_HANDLE handle, uint32_t kind, uint32_t count, void* data);
JDI_API uint32_t JDI_WriteMemory(JDI_HANDLE handle, uint32_t reserved, uint32_t kind, uint32_t address,
                                 uint32_t count, const void* data);
JDI_API uint32_t JDI_ReadMemory(JDI_HANDLE handle, uint32_t reserved, uint32_t kind, uint32_t address,
                                uint32_t count, void* data);
JDI_API uint32_t JDI_WriteMemoryEx(JDI_HANDLE handle, uint32_t reserved, uint32_t kind, uint32_t count,
                                   const void* data);
JDI_API uint32_t JDI_ReadMemoryEx(JDI_HANDLE handle, uint32_t reserved, uint32_t kind, uint32_t count, void* data);

// Run control, modes and errors.
JDI_API uint32_t JDI_StartController(JDI_HANDLE handle);
JDI_API uint32_t JDI_StopController(JDI_HANDLE handle);
JDI_API uint32_t JDI_BootController(JDI_HANDLE handle, uint32_t select);
JDI_API uint32_t JDI_GetControllerStatus(JDI_HANDLE handle, uint32_t* status);
JDI_API uint32_t JDI_SetRunMode(JDI_HANDLE handle, uint32_t mode);
JDI_API uint32_t JDI_SetRepeaterMode(JDI_HANDLE handle, uint32_t mode);
JDI_API uint32_t JDI_SetImmMode(JDI_HANDLE handle, uint32_t mode);
JDI_API uint32_t JDI_GetError(JDI_HANDLE handle, uint32_t* error);
JDI_API uint32_t JDI_ClearError(JDI_HANDLE handle, uint32_t mask);
JDI_API uint32_t JDI_SetVPPMode(JDI_HANDLE handle, uint32_t mode);
JDI_API uint32_t JDI_SetTapEnable(JDI_HANDLE handle, uint32_t mask);
JDI_API uint32_t JDI_GetTapEnable(JDI_HANDLE handle, uint32_t* mask);
JDI_API uint32_t JDI_SetLearnMode(JDI_HANDLE handle, uint32_t mode);
JDI_API uint32_t JDI_GetLearnMode(JDI_HANDLE handle, uint32_t* mode);
JDI_API uint32_t JDI_GetButton(JDI_HANDLE handle, uint32_t* pressed);
JDI_API uint32_t JDI_SetCntCounter(JDI_HANDLE handle);
JDI_API uint32_t JDI_SetContModeCounter(JDI_HANDLE handle, uint32_t count);
JDI_API uint32_t JDI_GetContModeCounter(JDI_HANDLE handle, uint32_t* count);

// Memory address counters. Write kinds: 0-3 the memory counters, 4 the immediate address, 5 the
// 32-bit counter. Read kinds: 0 the immediate address, 1 and 2 as the controller defines them.
JDI_API uint32_t JDI_WriteCtrlCounter(JDI_HANDLE handle, uint32_t kind, uint32_t value);
JDI_API uint32_t JDI_WriteCounter(JDI_HANDLE handle, uint32_t reserved, uint32_t kind, uint32_t value);
JDI_API uint32_t JDI_ReadCtrlCounter(JDI_HANDLE handle, uint32_t kind, uint32_t* value);
JDI_API uint32_t JDI_ReadCounter(JDI_HANDLE handle, uint32_t reserved, uint32_t kind, uint32_t* value);
JDI_API uint32_t JDI_GetCntrWaitTime(JDI_HANDLE handle, uint32_t* waitTime);

#ifdef __cplusplus
}
#endif
