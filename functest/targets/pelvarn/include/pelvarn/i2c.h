// The I2C master on two boundary-scan pins: the exports a test script calls.
#pragma once

#include <cstdint>

#ifndef PELVARN_EXPORT
// extern "C" keeps the names unmangled, so a script host can look an export up by its plain name.
// It also rules out overloading, so a new export needs a name of its own. Default visibility keeps
// the symbols exported even when the library is built with hidden symbols.
#define PELVARN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

PELVARN_EXPORT int32_t VexaI2c_CreateInterface(const char *InterfaceName, const char *SclPin, const char *SdaPin);
PELVARN_EXPORT int32_t VexaI2c_RemoveInterface(const char *InterfaceName);
// A bare pointer carries no length, so the caller vouches that the array holds ByteCount bytes,
// here and in the read below.
PELVARN_EXPORT int32_t VexaI2c_WriteRegisters(const char *InterfaceName, const uint8_t *ByteArray, int32_t ByteCount,
                                              uint8_t *Acknowledged);
PELVARN_EXPORT int32_t VexaI2c_ReadRegisters(const char *InterfaceName, uint8_t *ByteArray, int32_t ByteCount,
                                             uint8_t *Acknowledged);
PELVARN_EXPORT int32_t VexaI2c_SoftwareReset(const char *InterfaceName);
PELVARN_EXPORT int32_t VexaI2c_ClearBus(const char *InterfaceName);
// The return value is a pointer here, so it cannot double as the int32_t result the other exports
// give; RetVal is there for that.
PELVARN_EXPORT uint16_t *VexaI2c_SlaveDiscovery(const char *InterfaceName, uint32_t *DiscoveredSlaves, uint32_t *RetVal);
// Sixteen bits leave room for 7-bit and 10-bit I2C addresses alike; a byte would hold only the
// former.
PELVARN_EXPORT int32_t VexaI2c_SetDevice(const char *InterfaceName, uint16_t DeviceAddress);
PELVARN_EXPORT int32_t VexaI2c_GetDevice(const char *InterfaceName, uint16_t *DeviceAddress);
PELVARN_EXPORT int32_t VexaI2c_SetDeviceAddressMode(const char *InterfaceName, uint32_t Mode);
PELVARN_EXPORT int32_t VexaI2c_GetDeviceAddressMode(const char *InterfaceName, uint32_t *Mode);
PELVARN_EXPORT int32_t VexaI2c_SetRegisterAddressMode(const char *InterfaceName, uint32_t Mode);
PELVARN_EXPORT int32_t VexaI2c_GetRegisterAddressMode(const char *InterfaceName, uint32_t *Mode);
PELVARN_EXPORT int32_t VexaI2c_SetFirstRegisterAddress(const char *InterfaceName, uint32_t RegisterAddress);
PELVARN_EXPORT int32_t VexaI2c_GetFirstRegisterAddress(const char *InterfaceName, uint32_t *RegisterAddress);
// From here to the repeated start pair, a setter takes a signed mode but its getter writes an
// unsigned one, so reading a mode back needs a uint32_t variable. The two address mode pairs above
// are unsigned both ways.
PELVARN_EXPORT int32_t VexaI2c_SetStartProcedureMode(const char *InterfaceName, int32_t Mode);
PELVARN_EXPORT int32_t VexaI2c_GetStartProcedureMode(const char *InterfaceName, uint32_t *Mode);
PELVARN_EXPORT int32_t VexaI2c_SetSclMode(const char *InterfaceName, int32_t Mode);
PELVARN_EXPORT int32_t VexaI2c_GetSclMode(const char *InterfaceName, uint32_t *Mode);
PELVARN_EXPORT int32_t VexaI2c_SetSdaMode(const char *InterfaceName, int32_t Mode);
PELVARN_EXPORT int32_t VexaI2c_GetSdaMode(const char *InterfaceName, uint32_t *Mode);
PELVARN_EXPORT int32_t VexaI2c_SetBitMode(const char *InterfaceName, int32_t Mode);
PELVARN_EXPORT int32_t VexaI2c_GetBitMode(const char *InterfaceName, uint32_t *Mode);
PELVARN_EXPORT int32_t VexaI2c_SetOptimizeMode(const char *InterfaceName, int32_t Mode);
PELVARN_EXPORT int32_t VexaI2c_GetOptimizeMode(const char *InterfaceName, uint32_t *Mode);
PELVARN_EXPORT int32_t VexaI2c_SetRepeatedStartMode(const char *InterfaceName, int32_t Mode);
PELVARN_EXPORT int32_t VexaI2c_GetRepeatedStartMode(const char *InterfaceName, uint32_t *Mode);
PELVARN_EXPORT int32_t VexaI2c_SetParam(const char *InterfaceName, const char *ParamName, uint32_t ParamValue);
PELVARN_EXPORT int32_t VexaI2c_GetParam(const char *InterfaceName, const char *ParamName, uint32_t *ParamValue);
