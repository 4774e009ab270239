// The SPI master on four boundary-scan pins: the exports a test script calls.
#pragma once

#include <cstdint>

#ifndef PELVARN_EXPORT
// The guard and the definition match those in i2c.h, so a source can include both headers in
// either order, and a build that defines the macro itself changes both sets of exports. Keep the
// two in step.
#define PELVARN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Takes the three lines SPI devices share. The select pin comes separately through
// VexaSpi_SetDevice, so the device can change while the bus pins stay.
PELVARN_EXPORT int32_t VexaSpi_CreateInterface(const char *InterfaceName, const char *SckPin, const char *MisoPin,
                                               const char *MosiPin);
PELVARN_EXPORT int32_t VexaSpi_SetDevice(const char *InterfaceName, const char *SsPin);
PELVARN_EXPORT const char *VexaSpi_GetDevice(const char *InterfaceName, int32_t *RetVal);
// CPOL is the idle level of the clock and CPHA picks the clock edge that samples; both must match
// the device, or bits are taken at the wrong moment.
PELVARN_EXPORT int32_t VexaSpi_SetCpolMode(const char *InterfaceName, int32_t Mode);
PELVARN_EXPORT int32_t VexaSpi_GetCpolMode(const char *InterfaceName, int32_t *Mode);
PELVARN_EXPORT int32_t VexaSpi_SetCphaMode(const char *InterfaceName, int32_t Mode);
PELVARN_EXPORT int32_t VexaSpi_GetCphaMode(const char *InterfaceName, int32_t *Mode);
PELVARN_EXPORT int32_t VexaSpi_SetSsMode(const char *InterfaceName, int32_t Mode);
PELVARN_EXPORT int32_t VexaSpi_GetSsMode(const char *InterfaceName, int32_t *Mode);
PELVARN_EXPORT int32_t VexaSpi_SetBitMode(const char *InterfaceName, int32_t Mode);
PELVARN_EXPORT int32_t VexaSpi_GetBitMode(const char *InterfaceName, int32_t *Mode);
PELVARN_EXPORT int32_t VexaSpi_SetOptimizeMode(const char *InterfaceName, int32_t Mode);
PELVARN_EXPORT int32_t VexaSpi_GetOptimizeMode(const char *InterfaceName, int32_t *Mode);
PELVARN_EXPORT int32_t VexaSpi_RemoveInterface(const char *InterfaceName);
PELVARN_EXPORT int32_t VexaSpi_SetParam(const char *InterfaceName, const char *ParamName, uint32_t ParamValue);
PELVARN_EXPORT int32_t VexaSpi_GetParam(const char *InterfaceName, const char *ParamName, uint32_t *ParamValue);
PELVARN_EXPORT int32_t VexaSpi_InitInterface(const char *InterfaceName);
// The buffers hold at least (BitCount + 7) / 8 bytes; the library cannot check their length.
PELVARN_EXPORT int32_t VexaSpi_Write(const char *InterfaceName, const uint8_t *ByteArray, int32_t BitCount);
// A partial byte still takes a whole one: 8 bits need 1 byte, 9 bits need (9 + 7) / 8 = 2.
PELVARN_EXPORT int32_t VexaSpi_Read(const char *InterfaceName, uint8_t *ByteArray, int32_t BitCount);
// One BitCount covers both directions, so both buffers must meet that size.
PELVARN_EXPORT int32_t VexaSpi_WriteRead(const char *InterfaceName, const uint8_t *ByteArrayOut, uint8_t *ByteArrayIn,
                                         int32_t BitCount);
