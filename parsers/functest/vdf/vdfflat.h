// The flat interface of the VDF library: plain functions over the model's classes, for callers
// without the class definitions. Objects cross as untyped pointers, strings as QString pointers,
// string lists as QStringList pointers; a null object makes a function return its empty result.
#ifndef QV_VDFFLAT_H
#define QV_VDFFLAT_H

#include <cstdint>

// Qt's "emit" keyword macro would break the run time's headers.
#pragma push_macro("emit")
#undef emit
#include <antlr3.h>
#pragma pop_macro("emit")

#include "vdfdata.h"

extern "C" {

// Run-time constructors and the generated recognizers' constructors.
VDF_EXPORT pANTLR3_INPUT_STREAM antlr3AsciiFileStreamNew(pANTLR3_UINT8 fileName);
// Null tokens give null. The parser does not take over the stream: vdfRunParser frees the parser
// first, then the tokens, the lexer and the input, each of which the one before it reads from.
VDF_EXPORT struct VdfParser_Ctx_struct *HalvornNew(pANTLR3_COMMON_TOKEN_STREAM tokens);

// VdfData
VDF_EXPORT void *VdfData_Create();
// Accepts null. Each object made by a Create function goes to the Destroy function of its own
// type, as the pointer itself does not tell which type it has.
VDF_EXPORT void VdfData_Destroy(void *data);
// False stands alike for a null object, a failed parse and an exception. A null fileName is passed
// on as an empty name.
VDF_EXPORT bool VdfData_Parse(void *data, const QString *fileName);
VDF_EXPORT bool VdfData_Write(void *data, const QString *fileName);
// Needs a list that the caller owns; a null out makes the call do nothing.
VDF_EXPORT void VdfData_GetParseErrors(void *data, QStringList *out);
VDF_EXPORT bool VdfData_IsEqualCells(void *data, void *cell1, void *cell2);
VDF_EXPORT void VdfData_GetBscanBoards(void *data, QStringList *out);
VDF_EXPORT void VdfData_GetBscanDevices(void *data, const QString *board, QStringList *out);
VDF_EXPORT void VdfData_GetBscanPinNames(void *data, const QString *board, const QString *device, QStringList *out);
VDF_EXPORT int VdfData_GetNmbrOfPinsThatShareControlCell(void *data, const QString *pin);
VDF_EXPORT void *VdfData_GetCtrlCell(void *data, const QString *pin);
// The caller's object itself is listed, so it must stay alive as long as the data uses it. Null is
// ignored and leaves the count as it was.
VDF_EXPORT void VdfData_AppendVariable(void *data, void *variable);
// Valid indexes run from 0 to the count less one; others give null. The result is the pointer that
// was appended.
VDF_EXPORT void *VdfData_GetVariable(void *data, int index);
VDF_EXPORT uint64_t VdfData_GetVariableCount(void *data);
VDF_EXPORT void VdfData_AppendConfig(void *data, void *config);
VDF_EXPORT void *VdfData_GetConfig(void *data, int index);
VDF_EXPORT uint64_t VdfData_GetConfigCount(void *data);
VDF_EXPORT bool VdfData_RenameBoard(void *data, const QString *oldBoard, const QString *newBoard);
// True when at least one rename succeeded, so true does not mean that all did. Entries beyond the
// shorter list are ignored.
VDF_EXPORT bool VdfData_RenameBoards(void *data, const QStringList *oldBoards, const QStringList *newBoards);
VDF_EXPORT bool VdfData_RenameDevice(void *data, const QString *board, const QString *oldDevice, const QString *newDevice);
// Entry i of the three lists together describes one rename, so a board with two renamed devices
// must be listed twice.
VDF_EXPORT bool VdfData_RenameDevices(void *data, const QStringList *boards, const QStringList *oldDevices,
                                      const QStringList *newDevices);
VDF_EXPORT bool VdfData_RemoveBoard(void *data, const QString *board);
VDF_EXPORT bool VdfData_RemoveBoards(void *data, const QStringList *boards);
VDF_EXPORT bool VdfData_RemoveDevice(void *data, const QString *board, const QString *device);
// Boards come first, and entry i of each list forms one pair; a null list gives false.
VDF_EXPORT bool VdfData_RemoveDevices(void *data, const QStringList *boards, const QStringList *devices);

// VDFVariable
VDF_EXPORT void *VdfVariable_Create();
VDF_EXPORT void *VdfVariable_CreateByName(const QString *name);
// The number is cast to VdfPortType without a range check, so pass a value of that enumeration.
VDF_EXPORT void *VdfVariable_CreateByPort(const QString *name, int kind);
VDF_EXPORT void *VdfVariable_CreateByCellList(const QString *name, const QStringList *configs, const QString *cellText);
VDF_EXPORT void *VdfVariable_CreateByCell(const QString *name, const QStringList *configs, void *cell);
VDF_EXPORT void *VdfVariable_CreateByCellPort(const QString *name, const QStringList *configs, void *cell, int kind);
VDF_EXPORT void VdfVariable_Destroy(void *variable);

// VDFCell
VDF_EXPORT void *VdfCell_Create();
VDF_EXPORT void *VdfCell_CreateByCell(const QString *deviceName, int cellIndex);
VDF_EXPORT void VdfCell_Destroy(void *cell);
// Gives -1 for a null cell, unlike the counts, which give 0.
VDF_EXPORT int VdfCell_GetCellIndex(void *cell);
VDF_EXPORT const QString *VdfCell_GetDeviceName(void *cell);

// VDFDevice
VDF_EXPORT void *VdfDevice_Create();
VDF_EXPORT void *VdfDevice_CreateByName(const QString *name);
VDF_EXPORT void VdfDevice_Destroy(void *device);
// The string belongs to the device: do not delete it, and copy it if it must outlast the device or
// a later VdfDevice_SetDeviceName.
VDF_EXPORT const QString *VdfDevice_GetDeviceName(void *device);
VDF_EXPORT void VdfDevice_SetDeviceName(void *device, const QString *name);
VDF_EXPORT const QString *VdfDevice_GetInstruction(void *device);
VDF_EXPORT void VdfDevice_SetInstruction(void *device, const QString *instruction);
VDF_EXPORT const QString *VdfDevice_GetBackGroundValue(void *device);
VDF_EXPORT void VdfDevice_SetBackGroundValue(void *device, const QString *value);
VDF_EXPORT int VdfDevice_GetRegisterLength(void *device);
// The length is stored as given, zero and negative values included.
VDF_EXPORT void VdfDevice_SetRegisterLength(void *device, int length);

// VDFTap and VDFPar
VDF_EXPORT void *VdfTap_Create();
VDF_EXPORT void *VdfTap_CreateByIndex(int channelIndex);
VDF_EXPORT void VdfTap_Destroy(void *channel);
// Stores a copy, so set the device's fields before this call or change the stored one through
// VdfTap_GetDevice.
VDF_EXPORT void VdfTap_AppendDevice(void *channel, void *device);
// Points into the channel: never pass it to VdfDevice_Destroy, and fetch it again after an append,
// which may move the devices.
VDF_EXPORT void *VdfTap_GetDevice(void *channel, int index);
VDF_EXPORT int VdfTap_GetDeviceCount(void *channel);
VDF_EXPORT void *VdfPar_Create();
VDF_EXPORT void *VdfPar_CreateByIndex(int channelIndex);
VDF_EXPORT void VdfPar_Destroy(void *channel);
VDF_EXPORT void VdfPar_AppendDevice(void *channel, void *device);
VDF_EXPORT void *VdfPar_GetDevice(void *channel, int index);
VDF_EXPORT int VdfPar_GetDeviceCount(void *channel);

// VDFConfig
VDF_EXPORT void *VdfConfig_Create();
VDF_EXPORT void *VdfConfig_CreateByName(const QString *name);
VDF_EXPORT void VdfConfig_Destroy(void *config);
VDF_EXPORT const QString *VdfConfig_GetName(void *config);
// Copies the channel, so the caller still destroys the original.
VDF_EXPORT void VdfConfig_AppendTap(void *config, void *channel);
VDF_EXPORT void VdfConfig_AppendPar(void *config, void *channel);
// Points into the config, under the same rules as a device from VdfTap_GetDevice. Taps and pars
// are indexed separately, each from 0.
VDF_EXPORT void *VdfConfig_GetTap(void *config, int index);
VDF_EXPORT void *VdfConfig_GetPar(void *config, int index);
VDF_EXPORT uint64_t VdfConfig_GetTapCount(void *config);
VDF_EXPORT uint64_t VdfConfig_GetParCount(void *config);
}

#endif
