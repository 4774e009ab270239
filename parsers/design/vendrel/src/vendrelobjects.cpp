// The ADP and ADX parser objects.
//
// Each object keeps a C model (what is read and written) and Qt value lists (what the host sees).
// Every edit through the object is applied to the model when it is made, so that write writes what
// the object holds; a failed parse leaves the model as it was before (the lists are unchanged too).
#include "vendrelobjects.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QHash>

#include <new>
#include <string>
#include <unordered_map>

namespace {

// Encodes with QFile::encodeName, the byte form Qt uses for file names on the platform. Callers
// hold the result in a local because the char pointer they pass on points into it.
QByteArray fileNameBytes(const QString &fileName)
{
    return QFile::encodeName(fileName);
}

// The 8-bit form of a text, kept alive for the call; null for an empty text when empty is absent.
struct Text
{
    // toLatin1 is the counterpart of fromLatin1 in fromText, so Latin-1 text passes from the model
    // to the lists and back unchanged. With emptyIsAbsent false, an empty text yields "" instead
    // of null.
    Text(const QString &text, bool emptyIsAbsent = true) : bytes(text.toLatin1()), absent(emptyIsAbsent && text.isEmpty()) {}
    const char *get() const { return absent ? nullptr : bytes.constData(); }
    QByteArray bytes;
    bool absent;
};

// A null text gives a null QString. Both that and "" answer isEmpty, which is the test write uses
// to decide whether a board is present.
QString fromText(const char *text)
{
    return text ? QString::fromLatin1(text) : QString();
}

// Builds one map key from name and board, for example "U3", a NUL, then "B1". A null board and an
// empty board give the same key, and a null name counts as an empty one.
std::string objectDeviceKey(const char *name, const char *board)
{
    std::string key(name ? name : "");
    // The NUL keeps the two parts apart: without it, name "U1" with board "B" and name "U" with
    // board "1B" would share the key "U1B".
    key.push_back('\0');
    if (board)
        key.append(board);
    return key;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QVAdpParser

QVAdpParser *QVAdpParser::create(MessageSink *host)
{
    if (!host)
        return nullptr;
    QVAdpParser *parser = new (std::nothrow) QVAdpParser(host);
    if (!parser)
        return nullptr;
    // The object exists before its model does, so a failure here goes through destroy; the
    // destructor copes with m_model still being null.
    if (AdpModel_Create(host, &parser->m_model) != Adp_Done) {
        parser->destroy();
        return nullptr;
    }
    return parser;
}

QVAdpParser::~QVAdpParser()
{
    if (m_model)
        AdpModel_Destroy(m_host, &m_model);
}

void *QVAdpParser::queryInterface(const QString &name)
{
    // The match is exact and case-sensitive, and any other name gives null. No reference is
    // counted, so the pointer ends with the object.
    return name == QLatin1String("QViAdpParser") ? this : nullptr;
}

void QVAdpParser::destroy()
{
    // The destructor is private, so this is how a holder ends the object; nothing may touch it
    // afterwards.
    delete this;
}

// Reads the file into the model, then rebuilds both lists from it. Devices come first, because the
// pin rule for a connection needs the device that the connection names.
bool QVAdpParser::parse(const QString &fileName)
{
    const QByteArray name = fileNameBytes(fileName);
    // Results 0 and 1 count as success and anything higher as failure. Returning before any member
    // is assigned is what keeps the flags and lists of the previous parse. A null name is passed
    // as nullptr, while an empty but non-null one is passed as "".
    if (AdpFile_ReadOrKeep(m_host, m_model, fileName.isNull() ? nullptr : name.constData()) > 1)
        return false;

    m_useBoardTypes = m_model->useBoardTypes ? 1 : 0;
    m_usePinNrs = m_model->usePinNrs ? 1 : 0;
    m_usePinNames = m_model->usePinNames ? 1 : 0;
    m_uutBoardColumn = m_model->uutBoardColumn ? 1 : 0;
    m_adpBoardColumn = m_model->adpBoardColumn ? 1 : 0;

    m_devices.clear();
    // Only the devices of the first list are examined here; a mode of 1 or 2 in a later list gives
    // no warning. The mode is still copied into the device list below, so the host sees it either
    // way.
    if (const AdpIcList *first = m_model->icLists) {
        for (const AdpDevice *device = first->devices; device; device = device->next) {
            if (device->mode != 1 && device->mode != 2)
                continue;
            const QString where = device->board
                                      ? QStringLiteral("'%1' ('%2')").arg(fromText(device->name), fromText(device->board))
                                      : QStringLiteral("'%1'").arg(fromText(device->name));
            ReaderBase_Warning(m_host, QCoreApplication::translate("QVAdpParser", "%1 at Device %2 ignored",
                                                                   "%1: PUT_IN_BYPASS or PUT_IN_EXTEST, %2: the device")
                                           .arg(QLatin1String(device->mode == 1 ? "PUT_IN_BYPASS" : "PUT_IN_EXTEST"), where));
        }
    }

    // Devices, and the first device of each name and of each name and board, for the pin rule.
    struct Found
    {
        // The list kind is stored beside the device because AdpModel_PinRule takes both.
        const AdpDevice *device;
        int32_t kind;
    };
    // emplace does not overwrite, so with duplicate names the device met first in file order stays
    // in the map.
    std::unordered_map<std::string, Found> byName, byBoard;
    int tapNumber = 0;
    for (const AdpIcList *list = m_model->icLists; list; list = list->next) {
        // PAR lists get -1 and do not advance the counter, so lists in the order PAR, TAP, TAP,
        // PAR yield -1, 1, 2, -1. appendDeviceToModel counts TAP lists the same way.
        const int number = list->kind == AdpList_Par ? -1 : ++tapNumber;
        for (const AdpDevice *device = list->devices; device; device = device->next) {
            QVAdpDevice value;
            value.board = fromText(device->board);
            value.name = fromText(device->name);
            value.type = fromText(device->type);
            value.mode = device->mode;
            value.tapNumber = number;
            m_devices.append(value);
            byName.emplace(device->name ? device->name : "", Found{device, list->kind});
            if (device->board)
                byBoard.emplace(objectDeviceKey(device->name, device->board), Found{device, list->kind});
        }
    }

    m_connections.clear();
    for (const AdpPin *pin = m_model->pinEntries; pin; pin = pin->next) {
        QVAdpConnection connection;
        connection.uutBoard = fromText(pin->uutBoard);
        connection.uutDevice = fromText(pin->uutDevice);
        connection.uutPinNr = fromText(pin->uutPinNr);
        connection.adpBoard = fromText(pin->adpBoard);
        connection.adpDevice = fromText(pin->adpDevice);
        connection.adpPinId = fromText(pin->adpPinId);
        // Without an adapter device there is nothing to look up, so the model-wide USE_PIN_NRS
        // setting decides alone.
        if (!pin->adpDevice || !*pin->adpDevice) {
            connection.adpPinIsNumber = m_model->usePinNrs != 0;
        } else {
            // A pin with a board is looked up by name and board only, with no fallback to the
            // name. For B2 U3 this finds the U3 on B2 even if B1 has a U3 earlier in the file.
            const bool withBoard = pin->adpBoard && *pin->adpBoard;
            const auto &index = withBoard ? byBoard : byName;
            const auto it = index.find(withBoard ? objectDeviceKey(pin->adpDevice, pin->adpBoard) : std::string(pin->adpDevice));
            // An undeclared device still goes through the pin rule, with a null device and kind 0.
            connection.adpPinIsNumber = it == index.end() ? AdpModel_PinRule(m_model, nullptr, 0)
                                                          : AdpModel_PinRule(m_model, it->second.device, it->second.kind);
        }
        m_connections.append(connection);
    }
    return true;
}

// Works out what the held data requires, keeps the model's version if that allows it, and
// otherwise picks another version for this write. The choice goes into the options; the model's
// own version is not assigned here.
bool QVAdpParser::write(const QString &fileName)
{
    // The board columns and keywords that what the object holds needs.
    bool needUut = m_uutBoardColumn != 0;
    // The column flags are only a starting point: one device or connection with a board is enough
    // to require the column even when the flag is off.
    bool needAdp = m_adpBoardColumn != 0;
    for (const QVAdpDevice &device : std::as_const(m_devices))
        needAdp = needAdp || !device.board.isEmpty();
    for (const QVAdpConnection &connection : std::as_const(m_connections)) {
        needUut = needUut || !connection.uutBoard.isEmpty();
        needAdp = needAdp || !connection.adpBoard.isEmpty();
    }
    // Only the model-wide keywords are consulted; the per-device ones do not influence the
    // version.
    const bool needKeywords = m_model->usePinNrs || m_model->usePinNames;
    const bool needBoardTypes = m_model->useBoardTypes != 0;

    AdpWriteOptions options{};
    options.version = m_model->version;
    options.flags = AdpVersion_Flags(m_model->version);
    const AdpVersionFlags &kept = options.flags;
    // Board types need at least one board column, whichever it is. A model with board types on and
    // a version without board columns therefore fails this test even if no board is set.
    const bool keptAllows = (!needUut || kept.uutBoardColumn) && (!needAdp || kept.adpBoardColumn)
                            && (!needKeywords || kept.pinNumberingKeywords)
                            && (!needBoardTypes || kept.uutBoardColumn || kept.adpBoardColumn);
    // Keywords are tested first because 2.3 is the choice for them whatever the columns. A plain
    // file given one device on board B1 needs only the adapter column and becomes 2.2; adding a
    // connection with a UUT board makes it 2.0. The last branch is reached when board types alone
    // caused the mismatch.
    if (!keptAllows) {
        // The version that allows exactly what is needed.
        if (needKeywords)
            options.version = "2.3";
        else if (needUut && needAdp)
            options.version = "2.0";
        else if (needUut)
            options.version = "2.1";
        else if (needAdp)
            options.version = "2.2";
        else
            options.version = "2.0";
        options.flags = AdpVersion_Flags(options.version);
    }
    // The columns follow the chosen version, not the need: a version that has a board column gets
    // it written even when no entry has a board.
    options.forceUutBoard = options.flags.uutBoardColumn;
    options.forceAdpBoard = options.flags.adpBoardColumn;
    options.forcePinColumns = true;

    const QByteArray name = fileNameBytes(fileName);
    // As in parse, results 0 and 1 are success.
    return AdpFile_WriteWith(m_host, m_model, fileName.isNull() ? nullptr : name.constData(), options) < 2;
}

bool QVAdpParser::appendDeviceToModel(const QVAdpDevice &device, int32_t usePinNrs, int32_t usePinNames)
{
    // A TAP device joins the TAP list of its number (a new TAP list at the end when there are fewer);
    // a PAR device joins the last list when that is a PAR list, else a new PAR list.
    AdpIcList *target = nullptr;
    if (device.tapNumber >= 1) {
        int number = 0;
        for (AdpIcList *list = m_model->icLists; list; list = list->next) {
            // The kind test comes first so that the short-circuit skips the increment for PAR
            // lists.
            if (list->kind == AdpList_Tap && ++number == device.tapNumber) {
                target = list;
                break;
            }
        }
        if (!target)
            target = AdpModel_AppendList(m_host, m_model, AdpList_Tap);
    } else {
        // Only the tail is considered, so a PAR device following a TAP list opens a new PAR list
        // instead of joining an earlier one. Any tapNumber below 1 lands here, not just -1.
        target = (m_model->icListsTail && m_model->icListsTail->kind == AdpList_Par)
                     ? m_model->icListsTail
                     : AdpModel_AppendList(m_host, m_model, AdpList_Par);
    }
    if (!target)
        return false;
    // An empty board becomes null, meaning absent, while an empty name or type is passed as "".
    const Text board(device.board), name(device.name, false), type(device.type, false);
    return AdpIcList_AppendDevice(m_host, target, board.get(), name.get(), type.get(), usePinNrs, usePinNames,
                                  device.mode) != nullptr;
}

bool QVAdpParser::appendConnectionToModel(const QVAdpConnection &connection)
{
    // The order is fixed by AdpPin_New: UUT board, device and pin, then adapter board, device and
    // pin. The array keeps all six byte buffers alive while values points into them.
    const Text texts[6] = {Text(connection.uutBoard), Text(connection.uutDevice), Text(connection.uutPinNr),
                           Text(connection.adpBoard), Text(connection.adpDevice), Text(connection.adpPinId)};
    const char *values[6];
    for (int i = 0; i < 6; ++i)
        values[i] = texts[i].get();
    AdpPin *pin = AdpPin_New(m_host, values, nullptr);
    if (!pin)
        return false;
    // Links the pin in at the tail of a doubly linked list; when the list was empty, the pin
    // becomes the head as well.
    pin->previous = m_model->pinEntriesTail;
    if (m_model->pinEntriesTail)
        m_model->pinEntriesTail->next = pin;
    else
        m_model->pinEntries = pin;
    m_model->pinEntriesTail = pin;
    return true;
}

// Replaces all IC lists of the model with ones built from m_devices, in list order. The lists are
// regrouped by tapNumber, so the order of the devices decides the order in which lists are
// created.
void QVAdpParser::rebuildModelDevices()
{
    // The per-device pin-numbering keywords live only in the model: carry them over by name and board.
    std::unordered_map<std::string, std::pair<int32_t, int32_t>> pinFlags;
    // This must run before AdpModel_ClearLists, which removes the devices the keywords are read
    // from. With a duplicate name and board, the first device's keywords are kept.
    for (const AdpIcList *list = m_model->icLists; list; list = list->next) {
        for (const AdpDevice *device = list->devices; device; device = device->next)
            pinFlags.emplace(objectDeviceKey(device->name, device->board), std::make_pair(device->usePinNrs, device->usePinNames));
    }
    AdpModel_ClearLists(m_host, m_model);
    for (const QVAdpDevice &device : std::as_const(m_devices)) {
        const Text board(device.board), name(device.name, false);
        // A device with a new name or board finds no entry and starts with both keywords off;
        // renaming a device therefore drops its keywords.
        const auto it = pinFlags.find(objectDeviceKey(name.get(), board.get()));
        const auto flags = it == pinFlags.end() ? std::make_pair(0, 0) : it->second;
        appendDeviceToModel(device, flags.first, flags.second);
    }
}

void QVAdpParser::rebuildModelConnections()
{
    AdpModel_ClearPins(m_host, m_model);
    for (const QVAdpConnection &connection : std::as_const(m_connections))
        appendConnectionToModel(connection);
}

void QVAdpParser::addDevice(const QVAdpDevice &device)
{
    m_devices.append(device);
    appendDeviceToModel(device, 0, 0);
}

bool QVAdpParser::containsDevice(const QVAdpDevice &device)
{
    return m_devices.contains(device);
}

void QVAdpParser::setDevices(const QList<QVAdpDevice> &devices)
{
    m_devices = devices;
    rebuildModelDevices();
}

void QVAdpParser::getDevices(QList<QVAdpDevice> &devices)
{
    devices = m_devices;
}

void QVAdpParser::addConnection(const QVAdpConnection &connection)
{
    m_connections.append(connection);
    appendConnectionToModel(connection);
}

void QVAdpParser::setConnections(const QList<QVAdpConnection> &connections)
{
    m_connections = connections;
    rebuildModelConnections();
}

void QVAdpParser::getConnections(QList<QVAdpConnection> &connections)
{
    connections = m_connections;
}

// Set in the model too, because write reads this setting from there, unlike the two column flags,
// which it reads from the object.
void QVAdpParser::setUseBoardTypes(bool on)
{
    m_useBoardTypes = on ? 1 : 0;
    m_model->useBoardTypes = on ? 1 : 0;
}

bool QVAdpParser::useBoardTypes()
{
    return m_useBoardTypes != 0;
}

// Recorded in the object only; write turns it into a version that has the column. Clearing it does
// not force the column away: a connection with a UUT board, or a kept version with that column,
// still brings it.
void QVAdpParser::setUutBoardColumn(bool on)
{
    m_uutBoardColumn = on ? 1 : 0;
}

bool QVAdpParser::uutBoardColumn()
{
    return m_uutBoardColumn != 0;
}

void QVAdpParser::setAdpBoardColumn(bool on)
{
    m_adpBoardColumn = on ? 1 : 0;
}

bool QVAdpParser::adpBoardColumn()
{
    return m_adpBoardColumn != 0;
}

// ---------------------------------------------------------------------------------------------
// QVAdxParser

QVAdxParser *QVAdxParser::create(MessageSink *host)
{
    if (!host)
        return nullptr;
    QVAdxParser *parser = new (std::nothrow) QVAdxParser(host);
    if (!parser)
        return nullptr;
    if (AdxModel_Create(host, &parser->m_model) != Adp_Done) {
        parser->destroy();
        return nullptr;
    }
    return parser;
}

QVAdxParser::~QVAdxParser()
{
    if (m_model)
        AdxModel_Destroy(m_host, &m_model);
}

void *QVAdxParser::queryInterface(const QString &name)
{
    return name == QLatin1String("QViAdxParser") ? this : nullptr;
}

void QVAdxParser::destroy()
{
    delete this;
}

// On a result above 1 the connection list stays as it was. Boards are left empty, and both pin
// flags are set to true for every entry rather than computed by a rule.
bool QVAdxParser::parse(const QString &fileName)
{
    const QByteArray name = fileNameBytes(fileName);
    if (AdxFile_ReadOrKeep(m_host, m_model, fileName.isNull() ? nullptr : name.constData()) > 1)
        return false;
    m_connections.clear();
    for (const AdpPin *entry = m_model->entries; entry; entry = entry->next) {
        QVAdpConnection connection;
        connection.uutDevice = fromText(entry->uutDevice);
        connection.uutPinNr = fromText(entry->uutPinNr);
        connection.adpDevice = fromText(entry->adpDevice);
        connection.adpPinId = fromText(entry->adpPinId);
        connection.uutPinIsNumber = true;
        connection.adpPinIsNumber = true;
        m_connections.append(connection);
    }
    return true;
}

bool QVAdxParser::write(const QString &fileName)
{
    const QByteArray name = fileNameBytes(fileName);
    return AdxFile_WriteWith(m_host, m_model, fileName.isNull() ? nullptr : name.constData(), true) < 2;
}

bool QVAdxParser::appendConnectionToModel(const QVAdpConnection &connection)
{
    const Text uutDevice(connection.uutDevice), uutPin(connection.uutPinNr), adpDevice(connection.adpDevice),
        adpPin(connection.adpPinId);
    // Slots 0 and 3 are the boards, which are not passed on for ADX. Empty texts in the other
    // slots become null.
    const char *values[6] = {nullptr, uutDevice.get(), uutPin.get(), nullptr, adpDevice.get(), adpPin.get()};
    AdpPin *entry = AdpPin_New(m_host, values, nullptr);
    if (!entry)
        return false;
    AdxModel_Append(m_model, entry);
    return true;
}

void QVAdxParser::addConnection(const QVAdpConnection &connection)
{
    m_connections.append(connection);
    appendConnectionToModel(connection);
}

// The model is emptied and refilled from the list, so entries take the order of the list given.
void QVAdxParser::setConnections(const QList<QVAdpConnection> &connections)
{
    m_connections = connections;
    AdxModel_Clear(m_host, m_model);
    for (const QVAdpConnection &connection : std::as_const(m_connections))
        appendConnectionToModel(connection);
}

void QVAdxParser::getConnections(QList<QVAdpConnection> &connections)
{
    connections = m_connections;
}

bool QVAdxParser::hasEntries()
{
    return m_model && m_model->entries;
}

// Fills the list with each distinct adapter device once, in order of first appearance: entries for
// U2, U1, U2 give U2, U1. Earlier content of the list is dropped, and a model without entries
// gives true with an empty list.
bool QVAdxParser::extractAdapterDeviceList(Convert2PIOList &list)
{
    list.clear();
    if (!m_model)
        return false;
    QHash<QString, bool> seen;
    for (const AdpPin *entry = m_model->entries; entry; entry = entry->next) {
        if (!entry->adpDevice)
            continue;
        const QString name = fromText(entry->adpDevice);
        if (seen.contains(name))
            continue;
        seen.insert(name, true);
        list.append(Convert2PIODevice(name, 0));
    }
    return true;
}

// Adds pins to devices already in the list, so extractAdapterDeviceList has to come first. Pins
// are appended without a duplicate check; a second call on the same list adds them again.
bool QVAdxParser::extractAdapterPinList(Convert2PIOList &list)
{
    if (!m_model)
        return false;
    if (!m_model->entries)
        return true;
    QHash<QString, qsizetype> firstDevice;
    // Going backwards lets the lowest index win, because insert overwrites: for U1, U2, U1 the
    // entry for U1 is first 2 and ends as 0.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        firstDevice.insert(list.at(i).partName, i);
    for (const AdpPin *entry = m_model->entries; entry; entry = entry->next) {
        if (!entry->adpDevice || !entry->adpPinId || !*entry->adpPinId)
            continue;
        const auto it = firstDevice.constFind(fromText(entry->adpDevice));
        if (it != firstDevice.constEnd())
            list[it.value()].pins.append(Convert2PIOPin(fromText(entry->adpPinId)));
    }
    return true;
}

bool QVAdxParser::extractAdapterDeviceAndPinList(Convert2PIOList &list)
{
    bool result = extractAdapterDeviceList(list);
    if (result)
        result = extractAdapterPinList(list);
    return result;
}

// Rewrites device names, pin ids and remarks of the entries in place, using the list as the
// mapping. Entries whose device is not listed or lacks the Convert flag stay untouched. A failed
// copy returns false at once, leaving the entries before it already converted.
bool QVAdxParser::convertToParallelIO(const Convert2PIOList &list)
{
    if (!m_model)
        return false;
    QHash<QString, qsizetype> firstDevice;
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        firstDevice.insert(list.at(i).partName, i);
    for (AdpPin *entry = m_model->entries; entry; entry = entry->next) {
        if (!entry->adpDevice)
            continue;
        const auto it = firstDevice.constFind(fromText(entry->adpDevice));
        if (it == firstDevice.constEnd())
            continue;
        const Convert2PIODevice &device = list.at(it.value());
        if (!(device.deviceFlags & Convert2PIODevice::Convert))
            continue;
        // A device that is marked Convert but is not itself parallel IO has its name replaced by
        // "ICT". The pin step below applies in both cases.
        if (!(device.deviceFlags & Convert2PIODevice::IsParallelIO)) {
            // The copy is made before the old name is freed, so a failed allocation leaves the
            // entry with a valid name.
            char *ict = ReaderBase_StrDup(m_host, "ICT");
            if (!ict)
                return false;
            ReaderBase_Free(m_host, entry->adpDevice);
            entry->adpDevice = ict;
        }
        if (!entry->adpPinId || !*entry->adpPinId)
            continue;
        // A separate copy of the old id, which stays usable after adpPinId is freed and replaced.
        const QString pinId = fromText(entry->adpPinId);
        for (const Convert2PIOPin &pin : device.pins) {
            // A matching pin without a parallel IO number is passed over, so a later pin with the
            // same id can still supply one.
            if (pin.pinId != pinId || pin.pioPinNumber.isEmpty())
                continue;
            char *number = ReaderBase_StrDup(m_host, pin.pioPinNumber.toLatin1().constData());
            char *remark = pin.pinRemark.isEmpty() ? nullptr : ReaderBase_StrDup(m_host, pin.pinRemark.toLatin1().constData());
            // Both copies must exist before the entry changes, so that number and remark are
            // replaced together or not at all. A null remark counts as failure only when there was
            // a text to copy.
            if (!number || (!pin.pinRemark.isEmpty() && !remark)) {
                ReaderBase_Free(m_host, number);
                ReaderBase_Free(m_host, remark);
                return false;
            }
            ReaderBase_Free(m_host, entry->adpPinId);
            entry->adpPinId = number;
            // Without a remark the entry keeps the comment it had.
            if (remark) {
                ReaderBase_Free(m_host, entry->comment);
                entry->comment = remark;
            }
            break;
        }
    }
    return true;
}
