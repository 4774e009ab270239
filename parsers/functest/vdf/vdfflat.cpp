/*
 * Wraps the VDF model's classes in C functions that turn untyped pointers back into objects, test
 * them for null and forward to the model's methods and fields. Null strings mostly reach the model
 * as empty ones, while the rename and remove calls refuse them. Storing works in two ways:
 * variables and configs enter a VdfData as the caller's own pointers, while devices, taps and pars
 * are copied into their parent. So building goes from the inside out: devices into a tap or par,
 * that into a config, the config into the data.
 */
#include "vdfflat.h"

#include <QtCore/QFile>

#include <new>

namespace {

const QString kEmpty;

// A null pointer becomes a null QString, for which isEmpty() is true, so the model gets a usable
// string in either case.
QString text(const QString *s)
{
    return s ? *s : QString();
}

// Callers take constData() of the returned temporary, which lives until the end of the full
// expression and so through the constructor call. For a null string that is a pointer to an empty
// text, not a null pointer. Characters outside Latin-1 do not survive the conversion.
QByteArray latin1(const QString *s)
{
    return s ? s->toLatin1() : QByteArray();
}

template <typename T> T *as(void *p)
{
    // The cast checks nothing: p must have been made from a pointer to this same T, since a void
    // pointer carries no type to compare.
    return static_cast<T *>(p);
}

// Creation never throws across the interface: out of memory gives null.
template <typename T, typename... Args> void *create(Args &&...args)
{
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

// Gives the address of the element inside the list, not of a copy, so a caller can change the
// stored object through it. The address holds until the list changes or its owner goes. With two
// elements, indexes 0 and 1 give addresses, -1 and 2 give null.
template <typename List> void *at(List &list, int index)
{
    return index >= 0 && index < list.size() ? &list[index] : nullptr;
}

// The list forms apply the single form pairwise, as far as the shortest list goes.
template <typename F> bool forEachPair(const QStringList *a, const QStringList *b, F single)
{
    if (!a || !b)
        return false;
    // In the loop single() stands left of the || so that it runs for each pair; with any first,
    // one success would skip the remaining calls. Lists of 3 and 2 entries give two calls, and the
    // results true, false still return true.
    bool any = false;
    for (qsizetype i = 0; i < a->size() && i < b->size(); ++i)
        any = single(a->at(i), b->at(i)) || any;
    return any;
}

} // namespace

extern "C" {

// ---- VdfData ----

void *VdfData_Create()
{
    return create<VdfData>();
}

void VdfData_Destroy(void *data)
{
    delete as<VdfData>(data);
}

bool VdfData_Parse(void *data, const QString *fileName)
{
    if (!data)
        return false;
    // An exception ends here and gives the same false as a nonzero result of Parse, since a C
    // caller could not handle it. The encoded name is a temporary that lasts until Parse returns.
    try {
        // A file name goes on as the file system's bytes, not as Latin-1 text.
        return as<VdfData>(data)->Parse(fileName ? QFile::encodeName(*fileName).constData() : "") == 0;
    } catch (...) {
        return false;
    }
}

bool VdfData_Write(void *data, const QString *fileName)
{
    if (!data)
        return false;
    try {
        return as<VdfData>(data)->write(text(fileName));
    } catch (...) {
        return false;
    }
}

// The list in out is replaced, not appended to; null data empties it, so nothing of an earlier
// call stays behind.
void VdfData_GetParseErrors(void *data, QStringList *out)
{
    if (out)
        *out = data ? as<VdfData>(data)->getParseErrors() : QStringList();
}

// Only data is tested here; the cells go on to the model as they came, null included.
bool VdfData_IsEqualCells(void *data, void *cell1, void *cell2)
{
    return data && as<VdfData>(data)->isEqualCells(cell1, cell2);
}

void VdfData_GetBscanBoards(void *data, QStringList *out)
{
    if (out)
        *out = data ? as<VdfData>(data)->getBscanBoards() : QStringList();
}

void VdfData_GetBscanDevices(void *data, const QString *board, QStringList *out)
{
    if (out)
        *out = data ? as<VdfData>(data)->getBscanDevices(text(board)) : QStringList();
}

void VdfData_GetBscanPinNames(void *data, const QString *board, const QString *device, QStringList *out)
{
    if (out)
        *out = data ? as<VdfData>(data)->getPinNames(text(board), text(device)) : QStringList();
}

int VdfData_GetNmbrOfPinsThatShareControlCell(void *data, const QString *pin)
{
    return data ? as<VdfData>(data)->getNmbrOfPinsThatShareControlCell(text(pin)) : 0;
}

void *VdfData_GetCtrlCell(void *data, const QString *pin)
{
    return data ? as<VdfData>(data)->getCtrlCell(text(pin)) : nullptr;
}

// The list takes the pointer, so it and the caller then share one object. Destroying the variable
// while it is listed would leave a dangling entry that VdfData_GetVariable still returns.
void VdfData_AppendVariable(void *data, void *variable)
{
    if (data && variable)
        as<VdfData>(data)->variableList.append(as<VDFVariable>(variable));
}

void *VdfData_GetVariable(void *data, int index)
{
    if (!data)
        return nullptr;
    // The entries are pointers, so the entry itself is returned; at() would give the address of
    // the list's slot instead. The const reference keeps operator[] from detaching the list.
    const auto &list = as<VdfData>(data)->variableList;
    return index >= 0 && index < list.size() ? list[index] : nullptr;
}

uint64_t VdfData_GetVariableCount(void *data)
{
    return data ? static_cast<uint64_t>(as<VdfData>(data)->variableList.size()) : 0;
}

// As with variables the pointer is stored, so taps and pars added to the config afterwards show in
// the data too.
void VdfData_AppendConfig(void *data, void *config)
{
    if (data && config)
        as<VdfData>(data)->configList.append(as<VDFConfig>(config));
}

void *VdfData_GetConfig(void *data, int index)
{
    if (!data)
        return nullptr;
    const auto &list = as<VdfData>(data)->configList;
    return index >= 0 && index < list.size() ? list[index] : nullptr;
}

uint64_t VdfData_GetConfigCount(void *data)
{
    return data ? static_cast<uint64_t>(as<VdfData>(data)->configList.size()) : 0;
}

// A null name refuses the call, where the query functions above read it as an empty string.
bool VdfData_RenameBoard(void *data, const QString *oldBoard, const QString *newBoard)
{
    return data && oldBoard && newBoard && as<VdfData>(data)->renameBoard(*oldBoard, *newBoard);
}

bool VdfData_RenameBoards(void *data, const QStringList *oldBoards, const QStringList *newBoards)
{
    if (!data)
        return false;
    auto *model = as<VdfData>(data);
    return forEachPair(oldBoards, newBoards,
                       [model](const QString &o, const QString &n) { return model->renameBoard(o, n); });
}

bool VdfData_RenameDevice(void *data, const QString *board, const QString *oldDevice, const QString *newDevice)
{
    return data && board && oldDevice && newDevice && as<VdfData>(data)->renameDevice(*board, *oldDevice, *newDevice);
}

bool VdfData_RenameDevices(void *data, const QStringList *boards, const QStringList *oldDevices,
                           const QStringList *newDevices)
{
    if (!data || !boards || !oldDevices || !newDevices)
        return false;
    auto *model = as<VdfData>(data);
    bool any = false;
    // Three lists are walked together, which forEachPair cannot do, but its rules hold: the
    // shortest list ends the loop and a failed rename does not stop the next. With 2 boards and 3
    // old and 3 new names, two renames are tried.
    for (qsizetype i = 0; i < oldDevices->size() && i < boards->size() && i < newDevices->size(); ++i)
        any = model->renameDevice(boards->at(i), oldDevices->at(i), newDevices->at(i)) || any;
    return any;
}

bool VdfData_RemoveBoard(void *data, const QString *board)
{
    return data && board && as<VdfData>(data)->removeBoard(*board);
}

bool VdfData_RemoveBoards(void *data, const QStringList *boards)
{
    if (!data || !boards)
        return false;
    bool any = false;
    // The removals run in list order, and a later false, as for a board already gone, does not
    // undo an earlier true.
    for (const QString &board : *boards)
        any = as<VdfData>(data)->removeBoard(board) || any;
    return any;
}

bool VdfData_RemoveDevice(void *data, const QString *board, const QString *device)
{
    return data && board && device && as<VdfData>(data)->removeDevice(*board, *device);
}

bool VdfData_RemoveDevices(void *data, const QStringList *boards, const QStringList *devices)
{
    if (!data)
        return false;
    auto *model = as<VdfData>(data);
    // The devices go in as the first list and the boards as the second; the lambda turns them
    // round for removeDevice(board, device). Change both orders or neither.
    return forEachPair(devices, boards,
                       [model](const QString &device, const QString &board) { return model->removeDevice(board, device); });
}

// ---- VDFVariable ----

void *VdfVariable_Create()
{
    return create<VDFVariable>();
}

void *VdfVariable_CreateByName(const QString *name)
{
    return create<VDFVariable>(latin1(name).constData());
}

void *VdfVariable_CreateByPort(const QString *name, int kind)
{
    return create<VDFVariable>(latin1(name).constData(), static_cast<VdfPortType>(kind));
}

void *VdfVariable_CreateByCellList(const QString *name, const QStringList *configs, const QString *cellText)
{
    return create<VDFVariable>(latin1(name).constData(), configs ? *configs : QStringList(), latin1(cellText).constData());
}

// The constructor gets the cell pointer itself, null included, while null configs become an empty
// list.
void *VdfVariable_CreateByCell(const QString *name, const QStringList *configs, void *cell)
{
    return create<VDFVariable>(latin1(name).constData(), configs ? *configs : QStringList(), as<VDFCell>(cell));
}

void *VdfVariable_CreateByCellPort(const QString *name, const QStringList *configs, void *cell, int kind)
{
    return create<VDFVariable>(latin1(name).constData(), configs ? *configs : QStringList(), as<VDFCell>(cell),
                               static_cast<VdfPortType>(kind));
}

void VdfVariable_Destroy(void *variable)
{
    delete as<VDFVariable>(variable);
}

// ---- VDFCell ----

void *VdfCell_Create()
{
    return create<VDFCell>();
}

void *VdfCell_CreateByCell(const QString *deviceName, int cellIndex)
{
    return create<VDFCell>(latin1(deviceName).constData(), cellIndex);
}

void VdfCell_Destroy(void *cell)
{
    delete as<VDFCell>(cell);
}

int VdfCell_GetCellIndex(void *cell)
{
    return cell ? as<VDFCell>(cell)->cellIndex : -1;
}

// Gives the address of the cell's own field, so it dangles once the cell is destroyed.
const QString *VdfCell_GetDeviceName(void *cell)
{
    return cell ? &as<VDFCell>(cell)->deviceName : nullptr;
}

// ---- VDFDevice ----

void *VdfDevice_Create()
{
    return create<VDFDevice>();
}

void *VdfDevice_CreateByName(const QString *name)
{
    return create<VDFDevice>(latin1(name).constData());
}

void VdfDevice_Destroy(void *device)
{
    delete as<VDFDevice>(device);
}

const QString *VdfDevice_GetDeviceName(void *device)
{
    return device ? &as<VDFDevice>(device)->deviceName : nullptr;
}

// text() makes its own QString before the assignment, so name may even be the pointer that
// VdfDevice_GetDeviceName gave for this device. A null name empties the field.
void VdfDevice_SetDeviceName(void *device, const QString *name)
{
    if (device)
        as<VDFDevice>(device)->deviceName = text(name);
}

const QString *VdfDevice_GetInstruction(void *device)
{
    return device ? &as<VDFDevice>(device)->instruction : nullptr;
}

void VdfDevice_SetInstruction(void *device, const QString *instruction)
{
    if (device)
        as<VDFDevice>(device)->instruction = text(instruction);
}

const QString *VdfDevice_GetBackGroundValue(void *device)
{
    return device ? &as<VDFDevice>(device)->backGroundValue : nullptr;
}

void VdfDevice_SetBackGroundValue(void *device, const QString *value)
{
    if (device)
        as<VDFDevice>(device)->backGroundValue = text(value);
}

int VdfDevice_GetRegisterLength(void *device)
{
    return device ? as<VDFDevice>(device)->registerLength : 0;
}

void VdfDevice_SetRegisterLength(void *device, int length)
{
    if (device)
        as<VDFDevice>(device)->registerLength = length;
}

// ---- VDFTap and VDFPar: one implementation ----

void *VdfTap_Create()
{
    return create<VDFTap>();
}

void *VdfTap_CreateByIndex(int channelIndex)
{
    return create<VDFTap>(channelIndex);
}

void VdfTap_Destroy(void *channel)
{
    delete as<VDFTap>(channel);
}

// Dereferencing makes the list store a copy; the caller's device stays a separate object that
// still needs VdfDevice_Destroy.
void VdfTap_AppendDevice(void *channel, void *device)
{
    if (channel && device)
        as<VDFTap>(channel)->devices.append(*as<VDFDevice>(device));
}

void *VdfTap_GetDevice(void *channel, int index)
{
    return channel ? at(as<VDFTap>(channel)->devices, index) : nullptr;
}

int VdfTap_GetDeviceCount(void *channel)
{
    return channel ? static_cast<int>(as<VDFTap>(channel)->devices.size()) : 0;
}

void *VdfPar_Create()
{
    return create<VDFPar>();
}

void *VdfPar_CreateByIndex(int channelIndex)
{
    return create<VDFPar>(channelIndex);
}

void VdfPar_Destroy(void *channel)
{
    delete as<VDFPar>(channel);
}

// The par functions for devices hand their pointer on to code that reads it as a VDFTap, so they
// work only while a VDFPar can be read that way. Creation and destruction use VDFPar itself.
void VdfPar_AppendDevice(void *channel, void *device)
{
    VdfTap_AppendDevice(channel, device);
}

void *VdfPar_GetDevice(void *channel, int index)
{
    return VdfTap_GetDevice(channel, index);
}

int VdfPar_GetDeviceCount(void *channel)
{
    return VdfTap_GetDeviceCount(channel);
}

// ---- VDFConfig ----

void *VdfConfig_Create()
{
    return create<VDFConfig>();
}

void *VdfConfig_CreateByName(const QString *name)
{
    return create<VDFConfig>(latin1(name).constData());
}

void VdfConfig_Destroy(void *config)
{
    delete as<VDFConfig>(config);
}

const QString *VdfConfig_GetName(void *config)
{
    return config ? &as<VDFConfig>(config)->name : nullptr;
}

// The copy holds the devices that the channel has at this moment; devices appended to the original
// later do not reach the config.
void VdfConfig_AppendTap(void *config, void *channel)
{
    if (config && channel)
        as<VDFConfig>(config)->taps.append(*as<VDFTap>(channel));
}

void VdfConfig_AppendPar(void *config, void *channel)
{
    if (config && channel)
        as<VDFConfig>(config)->pars.append(*as<VDFPar>(channel));
}

// The tap found here is the config's own, so VdfTap_AppendDevice on it does extend the config.
void *VdfConfig_GetTap(void *config, int index)
{
    return config ? at(as<VDFConfig>(config)->taps, index) : nullptr;
}

void *VdfConfig_GetPar(void *config, int index)
{
    return config ? at(as<VDFConfig>(config)->pars, index) : nullptr;
}

uint64_t VdfConfig_GetTapCount(void *config)
{
    return config ? static_cast<uint64_t>(as<VDFConfig>(config)->taps.size()) : 0;
}

uint64_t VdfConfig_GetParCount(void *config)
{
    return config ? static_cast<uint64_t>(as<VDFConfig>(config)->pars.size()) : 0;
}
}
