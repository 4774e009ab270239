// Parallel-I/O conversion of a SenthikData model and the extraction of its parts and pins.
#include "senthikdata.h"
#include "senthikhidden.h"

#include <QByteArray>
#include <QHash>

#include <cstdlib>
#include <cstring>

namespace {

// A channel of all ones marks a line of a parallel device. Such a line is matched to its pin by
// cellNumber, any other line by its pin text, so this test decides which of the two fields counts.
bool isParallel(const SenthikAccessLine* line)
{
    return line->channel == 0xFFFFFFFFu;
}

// Gives a malloc block, because replaceText and the line's destructor release these fields with
// std::free. An empty text gives null, and so does a failed allocation.
char* copyText(const QByteArray& text)
{
    if (text.isEmpty())
        return nullptr;
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(text.size()) + 1));
    if (!copy)
        return nullptr;
    // The extra byte is the NUL that QByteArray keeps behind its data.
    std::memcpy(copy, text.constData(), static_cast<size_t>(text.size()) + 1);
    return copy;
}

// Takes ownership of text, which must be null or a malloc block other than the one already in the
// field, since the old value is freed first.
void replaceText(char*& field, char* text)
{
    std::free(field);
    field = text;
}

// Calls visit(line, inGroup) for every access-table line and every control-map line, in order.
template <typename Visit>
void walkLines(SenthikData& model, Visit visit)
{
    for (auto* net = model.accessTable->first(); net; net = model.accessTable->next()) {
        if (!net->items)
            continue;
        // Taken once per net from its name: "*CN1" gives true, "*C1" false. Lines of the control
        // map are passed on with false.
        const bool group = senthikControlCellGroup(net->name);
        for (SenthikAccessLine* line = net->items->first(); line; line = net->items->next())
            visit(line, group);
    }
    // next() takes no position, so the position is kept in the list itself. A visitor must
    // therefore not walk the access table, the control map or the line list being visited.
    for (auto* entry = model.controlMap->first(); entry; entry = model.controlMap->next()) {
        if (!entry->accessLines)
            continue;
        for (SenthikAccessLine* line = entry->accessLines->first(); line; line = entry->accessLines->next())
            visit(line, false);
    }
}

// The pin of the device that matches the line: by cell number for a parallel line, by pin text
// for any other.
const Convert2PIOPin* findPin(const Convert2PIODevice& device, const SenthikAccessLine* line)
{
    // The pin identifier must be a decimal number as a whole to match: "007" matches cell 7, while
    // "A7" is passed over.
    if (isParallel(line)) {
        for (const Convert2PIOPin& pin : device.pins) {
            bool ok = false;
            const qlonglong number = pin.pinId.toLongLong(&ok, 10);
            if (ok && number == static_cast<qlonglong>(line->cellNumber))
                return &pin;
        }
        return nullptr;
    }
    // A line without pin text is compared as an empty text.
    const QString text = QString::fromUtf8(line->pin ? line->pin : "");
    for (const Convert2PIOPin& pin : device.pins)
        if (pin.pinId == text)
            return &pin;
    return nullptr;
}

// The parallel pin number starts out equal to the pin identifier: cell 12 gives "12" in both,
// until the caller of the conversion chooses another number.
Convert2PIOPin parallelPin(uint32_t cellNumber)
{
    Convert2PIOPin pin(QString::number(cellNumber));
    pin.pioPinNumber = pin.pinId;
    return pin;
}

} // namespace

// Looks at the access table alone, not at the control map. Lines that were read as parallel count
// as well as lines that convertToParallelIO has given a device.
bool SenthikData::HasParallelIO()
{
    for (auto* net = accessTable->first(); net; net = accessTable->next()) {
        if (!net->items)
            continue;
        for (SenthikAccessLine* line = net->items->first(); line; line = net->items->next())
            if (isParallel(line) || senthikLineConverted(line))
                return true;
    }
    return false;
}

// Lists each part name once, in the order in which walkLines first meets it. Hidden lines,
// control-cell groups and control lines count here too.
bool SenthikData::extractAdapterDeviceList(Convert2PIOList& list)
{
    list.clear();
    QHash<QByteArray, bool> known;
    walkLines(*this, [&](SenthikAccessLine* line, bool) {
        if (!line->partName)
            return;
        const QByteArray part(line->partName);
        // The first line of a part decides its flag; later lines change nothing. If U1 appears
        // first with channel 1 and later as parallel, it is listed without IsParallelIO.
        if (known.contains(part))
            return;
        known.insert(part, true);
        list.append(Convert2PIODevice(QString::fromUtf8(part), isParallel(line) ? Convert2PIODevice::IsParallelIO : 0));
    });
    return true;
}

bool SenthikData::extractPIODeviceList(Convert2PIOList& list)
{
    // The flags are set by the full extraction, so the filter has to run after it.
    extractAdapterDeviceList(list);
    list.removeIf([](const Convert2PIODevice& device) { return (device.deviceFlags & Convert2PIODevice::IsParallelIO) == 0; });
    return true;
}

// Adds pins to the devices already in the list, so the list must be filled first, for instance by
// extractAdapterDeviceList. Pins already there are kept and not repeated, and parts missing from
// the list are passed over.
bool SenthikData::extractAdapterPinList(Convert2PIOList& list)
{
    if (list.isEmpty())
        return true;
    // The first device of each part name, whatever its flags.
    QHash<QByteArray, qsizetype> devices;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QByteArray part = list.at(i).partName.toUtf8();
        if (!devices.contains(part))
            devices.insert(part, i);
    }
    walkLines(*this, [&](SenthikAccessLine* line, bool group) {
        // Control-cell groups and CTRL lines give no pins: the conversion hides them instead of
        // moving them to a parallel pin.
        if (group || line->kind == SenthikAccessCtrl || !line->partName)
            return;
        if (!isParallel(line) && !line->pin)
            return;
        const auto found = devices.constFind(QByteArray(line->partName));
        if (found == devices.constEnd())
            return;
        Convert2PIODevice& device = list[found.value()];
        // A pin may serve several lines; the first one adds it.
        if (findPin(device, line))
            return;
        device.pins.append(isParallel(line) ? parallelPin(line->cellNumber) : Convert2PIOPin(QString::fromUtf8(line->pin)));
    });
    return true;
}

bool SenthikData::extractAdapterDeviceAndPinList(Convert2PIOList& list)
{
    list.clear();
    extractAdapterDeviceList(list);
    extractAdapterPinList(list);
    return true;
}

// Marks the model and leaves the texts that were read as they are, so undoConvertToParallelIO can
// go back. Marks of an earlier conversion are not cleared here. The table below points into the
// list, which must stay unchanged during the call.
bool SenthikData::convertToParallelIO(const Convert2PIOList& list)
{
    // The first device of each part name among those to be converted.
    QHash<QByteArray, const Convert2PIODevice*> devices;
    for (const Convert2PIODevice& device : list) {
        if ((device.deviceFlags & Convert2PIODevice::Convert) == 0)
            continue;
        const QByteArray part = device.partName.toUtf8();
        if (!devices.contains(part))
            devices.insert(part, &device);
    }
    auto lookup = [&](const char* partName) -> const Convert2PIODevice* {
        if (!partName)
            return nullptr;
        return devices.value(QByteArray(partName), nullptr);
    };

    // 1. Channel devices of converted parts are hidden.
    for (SenthikConfig* config = configs->first(); config; config = configs->next()) {
        if (!config->serialChannels)
            continue;
        for (auto* channel = config->serialChannels->first(); channel; channel = config->serialChannels->next()) {
            if (!channel->devices)
                continue;
            for (auto* device = channel->devices->first(); device; device = channel->devices->next())
                if (lookup(device->partName))
                    device->hidden = 1;
        }
    }

    // The access identifiers still served: those used by an access-description block whose
    // config is not wholly hidden now.
    bool served[256] = {};
    // Has to follow step 1, because senthikConfigNamedHidden reads the hidden flags set there. A
    // block whose name matches no config still counts as serving its identifiers.
    for (auto* block = accessDescriptions->first(); block; block = accessDescriptions->next()) {
        if (!block->items || senthikConfigNamedHidden(configs, block->name))
            continue;
        for (SenthikUse* use = block->items->first(); use; use = block->items->next())
            served[static_cast<unsigned char>(use->accessId)] = true;
    }

    // 2., 3. The lines of the access table (control-cell groups marked) and of the control map.
    walkLines(*this, [&](SenthikAccessLine* line, bool group) {
        const Convert2PIODevice* device = lookup(line->partName);
        if (!device)
            return;
        if (group || line->kind == SenthikAccessCtrl) {
            line->hidden = 1;
            return;
        }
        if (!isParallel(line) && !line->pin) {
            line->hidden = 1;
            return;
        }
        const Convert2PIOPin* pin = findPin(*device, line);
        // A line whose pin is not in the device's list keeps its state and stays unconverted.
        if (!pin)
            return;
        // A parallel device keeps its own name; any other converted part is written under the
        // common name "ICT".
        replaceText(line->pioDevice, copyText((device->deviceFlags & Convert2PIODevice::IsParallelIO)
                                                  ? device->partName.toUtf8()
                                                  : QByteArray("ICT")));
        // A pin number that is not a plain integer, such as "A7", is stored as -1.
        bool ok = false;
        const int number = pin->pioPinNumber.toInt(&ok, 10);
        line->pioPin = ok ? number : -1;
        replaceText(line->remark, copyText(pin->pinRemark.toUtf8()));
        // Keeps the order of the identifiers as read: with A and C served, "ABC" becomes "AC".
        QByteArray ids;
        for (const char* id = line->accessIds; id && *id; ++id)
            if (served[static_cast<unsigned char>(*id)])
                ids.append(*id);
        // An empty result is stored as null, for which senthikLineIds falls back to the
        // identifiers as read. Hiding the line keeps it out of the written tables.
        replaceText(line->convertedAccessIds, copyText(ids));
        if (ids.isEmpty())
            line->hidden = 1;
    });
    return true;
}

// Needs no device list: it resets the marks on every device and line, whichever part they belong
// to. accessIds, partName and pin were not changed by the conversion and need no restoring.
bool SenthikData::undoConvertToParallelIO()
{
    for (SenthikConfig* config = configs->first(); config; config = configs->next()) {
        if (!config->serialChannels)
            continue;
        for (auto* channel = config->serialChannels->first(); channel; channel = config->serialChannels->next()) {
            if (!channel->devices)
                continue;
            for (auto* device = channel->devices->first(); device; device = channel->devices->next())
                device->hidden = 0;
        }
    }
    walkLines(*this, [](SenthikAccessLine* line, bool) {
        replaceText(line->pioDevice, nullptr);
        replaceText(line->remark, nullptr);
        replaceText(line->convertedAccessIds, nullptr);
        line->pioPin = -1;
        line->hidden = 0;
    });
    return true;
}
