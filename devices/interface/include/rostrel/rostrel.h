// rostrel: the device interface of the Rapidor boundary-scan controllers (QV5820 and QV58x2
// families) over PCI, USB, ISA, FireWire, VXI and TCP/IP.
//
// Every export that takes a handle returns 0 on success, 2 for a null handle and 3 when the handle is
// busy (another call on it is in progress); other codes are given per export (10 a failed transfer
// or a bad argument, including a null output pointer).
#pragma once

#include <stdint.h>

#include <rostrel/records.h>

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

// Pod serial access and TAP voltages (tenths of a volt; TAP numbers 1-4, TAP indexes 0-3). A
// threshold of 0x7FFFFFFF asks for the default threshold.
JDI_API uint32_t JDI_AddNewTapInfo(JDI_HANDLE handle, uint32_t tap, int32_t voltage, int32_t threshold);
JDI_API uint32_t JDI_AddNewTapInfoMillivolt(JDI_HANDLE handle, uint32_t tap, int32_t voltage, int32_t threshold);
JDI_API uint32_t JDI_GetTapInfo(JDI_HANDLE handle, uint32_t tapIndex, int32_t* voltage, int32_t* threshold);
JDI_API uint32_t JDI_SetTapVoltageEx(JDI_HANDLE handle);
JDI_API uint32_t JDI_GetTapVoltageEx(JDI_HANDLE handle, uint32_t tap, uint32_t* voltage, uint32_t* threshold);
JDI_API uint32_t JDI_SetTapVoltage(JDI_HANDLE handle, DeviceInfo* device, TapVoltageRequest* request);
JDI_API uint32_t JDI_GetTapVoltage(JDI_HANDLE handle, DeviceInfo* device, uint32_t tap, uint32_t* voltage,
                                   uint32_t* threshold);

// TAP I/O pins (bit i is pin i; four TAPs take a nibble each), pod extender and TAP parallel mode.
JDI_API uint32_t JDI_SetTapIoPins(JDI_HANDLE handle, uint32_t tap, uint32_t enable, uint32_t level);
JDI_API uint32_t JDI_GetTapIoPins(JDI_HANDLE handle, uint32_t tap, uint32_t* enable, uint32_t* level);
JDI_API uint32_t JDI_RWTapIoPins(JDI_HANDLE handle, uint32_t tap, uint32_t mask, uint32_t enable, uint32_t level,
                                 uint32_t* result);
JDI_API uint32_t JDI_SetIoPins(JDI_HANDLE handle, DeviceInfo* device, uint32_t tapMask, uint32_t enable,
                               uint32_t level);
JDI_API uint32_t JDI_GetIoPins(JDI_HANDLE handle, DeviceInfo* device, uint32_t tapMask, uint32_t* enable,
                               uint32_t* level);
JDI_API uint32_t JDI_SetPodExtenderMode(JDI_HANDLE handle, uint32_t mode);
JDI_API uint32_t JDI_GetPodExtenderMode(JDI_HANDLE handle, uint32_t* mode);
JDI_API uint32_t JDI_EnableTapParallelMode(JDI_HANDLE handle, uint32_t tap);
JDI_API uint32_t JDI_DisableTapParallelMode(JDI_HANDLE handle, uint32_t tap);
JDI_API uint32_t JDI_WriteTapParallelMode(JDI_HANDLE handle, uint32_t value, uint32_t* result);

// Controller, pod and TAP information.
JDI_API uint32_t JDI_GetControllerType(JDI_HANDLE handle, int32_t* type);
JDI_API uint32_t JDI_GetInterfaceType(JDI_HANDLE handle, uint32_t* kind, uint32_t* number, uint32_t* aux);
JDI_API uint32_t JDI_GetPodType(JDI_HANDLE handle, int32_t* type);
JDI_API uint32_t JDI_GetTapType(JDI_HANDLE handle, int32_t tap, int32_t* kind);
JDI_API uint32_t JDI_GetOutputVoltRange(JDI_HANDLE handle, int32_t tapIndex, int32_t* minimum, int32_t* maximum);
JDI_API uint32_t JDI_GetThresholdVoltRange(JDI_HANDLE handle, int32_t tapIndex, int32_t* minimum, int32_t* maximum);
JDI_API uint32_t JDI_GetMemorySize(JDI_HANDLE handle, uint32_t kind, uint32_t* bytes);
JDI_API uint32_t JDI_GetFrequencyRange(JDI_HANDLE handle, int32_t* minimum, int32_t* maximum);
JDI_API uint32_t JDI_BufferingUseful(JDI_HANDLE handle, uint32_t* useful);
JDI_API uint32_t JDI_GetControllerInfo(JDI_HANDLE handle, ControllerInfoBlock** block);
JDI_API uint32_t JDI_ControllerInfo(JDI_HANDLE handle, const DeviceInfo* device, ControllerInfoRequest* request);
JDI_API uint32_t JDI_ControllerInfoNew(JDI_HANDLE handle, ControllerInfoRequest* request);
JDI_API DeviceInfo* JDI_CreateDeviceInfo(JDI_HANDLE handle, uint32_t* result);
JDI_API uint32_t JDI_ExtractDeviceInfo(JDI_HANDLE handle, DeviceInfo* device);
JDI_API uint32_t JDI_DestroyDeviceInfo(JDI_HANDLE handle, DeviceInfo* device);

// Identification and serial numbers: a ROM code comes as second (bytes 0-3) and first (bytes 4-7,
// the CRC byte in bits 24-31); 0 and 0 when its CRC is wrong.
JDI_API uint32_t JDI_GetControllerSerialNumber(JDI_HANDLE handle, uint32_t* first, uint32_t* second);
JDI_API uint32_t JDI_GetTransceiverSerialNumber(JDI_HANDLE handle, uint32_t* first, uint32_t* second);
JDI_API uint32_t JDI_GetPodSerialNumber(JDI_HANDLE handle, uint32_t tapIndex, uint32_t* first, uint32_t* second);
JDI_API uint32_t JDI_GetControllerEPLD(JDI_HANDLE handle, uint32_t* version);
JDI_API uint32_t JDI_GetControllerFlash(JDI_HANDLE handle, uint32_t* version);

// Pod power, detection, activation and controller reset.
JDI_API uint32_t JDI_SetPodPowerOn(JDI_HANDLE handle);
JDI_API uint32_t JDI_PodPowered(JDI_HANDLE handle, uint32_t* powerOff);
JDI_API uint32_t JDI_ActivatePod(JDI_HANDLE handle, uint32_t podMode);
JDI_API uint32_t JDI_PodActivated(JDI_HANDLE handle, uint32_t* activated);
JDI_API uint32_t JDI_DeActivatePod(JDI_HANDLE handle);
JDI_API uint32_t JDI_SetPodPowerOff(JDI_HANDLE handle);
JDI_API uint32_t JDI_EnablePod(JDI_HANDLE handle, DeviceInfo* device, uint32_t podMode);
JDI_API uint32_t JDI_DisablePod(JDI_HANDLE handle, const DeviceInfo* device);
JDI_API uint32_t JDI_ResetController(JDI_HANDLE handle);
JDI_API uint32_t JDI_ResetSystem(JDI_HANDLE handle);
JDI_API uint32_t JDI_SwitchOffBoard(JDI_HANDLE handle);
JDI_API uint32_t JDI_BoardValid(JDI_HANDLE handle, uint32_t reserved, uint32_t* state);

// Test clock (kHz). clockMode: QV58x2 1 programs range code 15; QV5820 bit 0 goes to register 7 bit 3.
JDI_API uint32_t JDI_SetCtrlFrequency(JDI_HANDLE handle, uint32_t clockMode, int32_t frequencyKHz);
JDI_API uint32_t JDI_CheckCtrlFrequency(JDI_HANDLE handle, uint32_t clockMode, int32_t frequencyKHz);
JDI_API uint32_t JDI_SetFrequency(JDI_HANDLE handle, const DeviceInfo* device, uint32_t clockMode, int32_t frequencyKHz);
JDI_API uint32_t JDI_CheckFrequency(JDI_HANDLE handle, const DeviceInfo* device, uint32_t clockMode,
                                    int32_t frequencyKHz);
JDI_API uint32_t JDI_GetCurrentFrequency(JDI_HANDLE handle, uint32_t* frequencyKHz);

// Network settings, versions and updates of QV58x2 controllers on USB, TCP/IP and FireWire. The
// settings exports answer 3 for busy, not available and failed alike.
JDI_API uint32_t JDI_SetIpAddress(JDI_HANDLE handle, uint32_t address);
JDI_API uint32_t JDI_SetMACAddress(JDI_HANDLE handle, uint32_t first, uint32_t second);
JDI_API uint32_t JDI_SetDHCP(JDI_HANDLE handle, uint32_t enable);
JDI_API uint32_t JDI_GetIpAddress(JDI_HANDLE handle, uint32_t* address);
JDI_API uint32_t JDI_GetMACAddress(JDI_HANDLE handle, uint32_t* first, uint32_t* second);
JDI_API uint32_t JDI_GetDHCP(JDI_HANDLE handle, uint32_t* enable);
JDI_API uint32_t JDI_GetFPGAVersion(JDI_HANDLE handle, uint32_t* version);
JDI_API uint32_t JDI_GetFirmwareVersion(JDI_HANDLE handle, uint32_t* version);
JDI_API uint32_t JDI_UpdateFirmware(JDI_HANDLE handle, uint32_t length, uint32_t reserved, uint8_t option1,
                                    uint8_t option2, const uint8_t* image);
JDI_API uint32_t JDI_UpdateFPGA(JDI_HANDLE handle, uint32_t length, uint32_t reserved, uint8_t option1,
                                uint8_t option2, const uint8_t* image);

#ifdef __cplusplus
}
#endif
