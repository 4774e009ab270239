// Information records of the device interface: the library-owned controller information block,
// the caller-filled information request, the caller-held device information and the TAP voltage
// request. Codes: controller type -1 unknown, 0 QV5820 generation, 1 QV5802, 2 QV5812, 3 QV5822;
// pod type -2 not identified, -1 none, 0 fixed levels, 1 programmable levels, 2 and 3 further pod
// codes; TAP kind 0 or 1 programmable levels, 4 fixed levels, -1 none; voltages in tenths of a volt;
// frequencies in kHz; memory kinds 0 program, 1 drive, 2 image, 3 expected, 4 mask, 5 result.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Built by JDI_GetControllerInfo and owned by the handle: valid until the next JDI_GetControllerInfo
// or JDI_CloseController on it. validMask tells which fields hold values (bits noted per field).
typedef struct ControllerInfoBlock {
    uint32_t validMask;
    uint32_t reserved0;
    uint32_t interfaceKind;        // 0x1
    int32_t controllerType;        // 0x2
    int32_t maxFrequencyKHz;       // 0x4
    int32_t minFrequencyKHz;       // 0x8
    uint32_t memorySize[6];        // 0x10 ... 0x200, one bit per memory kind
    int32_t podType;               // 0x400
    uint32_t tapCount;             // 0x800
    uint32_t* tapKinds;            // 0x1000: TAPs 1-4 by pod type, then 0
    uint32_t* outputMinimum;       // 0x2000: TAPs 1-4 by detected TAP kind, then 0
    uint32_t* outputMaximum;       // 0x4000
    uint64_t reserved1;
    uint32_t currentFrequencyKHz;  // 0x10000: 0 when it could not be read
    uint32_t reserved2[7];
} ControllerInfoBlock;

// Filled by JDI_ControllerInfo / JDI_ControllerInfoNew: the caller sets requestMask, the library
// fills the fields asked for and sets their bits in answerMask (23 words).
typedef struct ControllerInfoRequest {
    uint32_t requestMask;
    uint32_t answerMask;
    int32_t controllerType;        // 0x1
    int32_t podType;               // 0x2
    int32_t tapKind[4];            // 0x4, 0x8, 0x10, 0x20
    uint32_t controllerSerial[2];  // 0x40: first, second (0, 0: no number)
    uint32_t epldVersion;          // 0x80
    uint32_t flashVersion;         // 0x100
    uint32_t transceiverSerial[2]; // 0x200
    uint32_t podSerial[4][2];      // 0x400, 0x800, 0x1000, 0x2000
    uint32_t imageMemoryMiB;       // 0x4000
} ControllerInfoRequest;

// Made by JDI_CreateDeviceInfo, completed by JDI_ExtractDeviceInfo, freed by JDI_DestroyDeviceInfo
// (18 words).
typedef struct DeviceInfo {
    int32_t controllerType;
    int32_t podType;               // by extract (create sets -1)
    int32_t tapKind[4];            // by extract (create sets -1)
    uint32_t memorySize[6];
    int32_t maxFrequencyKHz;
    int32_t minFrequencyKHz;
    int32_t outputMaximum;         // by extract
    int32_t outputMinimum;
    int32_t thresholdMaximum;
    int32_t thresholdMinimum;
} DeviceInfo;

// Second argument of JDI_SetTapVoltage.
typedef struct TapVoltageRequest {
    uint32_t tapMask;              // bit 0 TAP 1 ... bit 3 TAP 4
    int32_t voltage[4];
    int32_t threshold[4];
} TapVoltageRequest;

#ifdef __cplusplus
}
#endif
