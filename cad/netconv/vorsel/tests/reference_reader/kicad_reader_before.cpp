// The KiCad reader as it was before the one reading (each pass walked the file from its top and
// tokenized the sections before its own again), kept as the reference that the reader's tests
// hold its lists, results and messages against. Only its names changed (namespace kicad_before);
// the keyword table and the pin directions are the reader's own.
#include "kicad_reader_before.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netconv/record_index.h"

namespace kicad_before {

namespace {

const char *orEmpty(const char *text)
{
    return text ? text : "";
}

using DevicesByReference = netconv::NamedRecords<NetlistDevice, &NetlistDevice::reference>;

// What follows the "(" of an entry.
enum Head { Head_Open = -10, Head_Close = -11, Head_Quoted = -12, Head_EndOfFile = -13 };

// What a value read found.
enum class Value { Text, Open, Close, EndOfFile };

class Reader {
public:
    explicit Reader(FILE *file) : file_(file) {}

    // Starts a pass at the top of the file.
    void restart()
    {
        failed_ = false;
        ResetTokenizer();
        ResetLineCounter();
        std::rewind(file_);
    }

    // The next token's code. A token that cannot be taken as it stands (a NUL byte in it, a word
    // longer than the capacity) is reported and ends the pass as the end of the file would.
    int next()
    {
        if (failed_)
            return code_ = Keyword_EndOfFile;
        code_ = NextToken(file_, token_, KiCadTokenCapacity, kKiCadKeywords, kKiCadKeywordCount);
        // The last token of a file without a final line end comes with the end-of-file code; it
        // counts as itself (the end of the file is the next token).
        if (code_ == Keyword_EndOfFile && token_[0])
            code_ = LookupKeyword(kKiCadKeywords, kKiCadKeywordCount, token_);
        // quoted text is consumed whole; its text stays in quoted_
        if (code_ == KiCad_Quote && !NextQuotedText(file_, quoted_))
            code_ = Keyword_EndOfFile;
        if (ReportTokenFault(KiCadTokenCapacity)) {
            failed_ = true;
            code_ = Keyword_EndOfFile;
        }
        return code_;
    }

    // A token was refused; the pass has ended.
    bool failed() const { return failed_; }

    // Ends a pass whose walk met the end of the file before `what` was closed: an error, unless a
    // refused token ended it (reported already).
    int cutShort(const char *what)
    {
        if (!failed_)
            FormatConverterMessage(ConverterMessage_Error, "Unexpected end of file in section \"%s\".", what);
        restart();
        return -1;
    }

    const char *token() const { return token_; }

    // Reads the word after an entry's "(": its keyword code (-1 for other words) or a Head value.
    int head()
    {
        switch (next()) {
        case Keyword_EndOfFile:
            return Head_EndOfFile;
        case KiCad_Open:
            return Head_Open;
        case KiCad_Close:
            return Head_Close;
        case KiCad_Quote:
            return Head_Quoted;
        default:
            return code_;
        }
    }

    // Reads to the parenthesis that closes the entry `depth` levels up. False at end of file.
    bool skip(int depth)
    {
        while (depth > 0) {
            switch (next()) {
            case Keyword_EndOfFile:
                return false;
            case KiCad_Open:
                ++depth;
                break;
            case KiCad_Close:
                --depth;
                break;
            default:
                break;
            }
        }
        return true;
    }

    // Passes over an entry whose head() was `h`. False at end of file.
    bool skipEntry(int h)
    {
        if (h == Head_EndOfFile)
            return false;
        if (h == Head_Close)
            return true;
        return skip(h == Head_Open ? 2 : 1);
    }

    // Reads the value after an entry's keyword: a word, or a quoted text.
    Value value(std::string &text)
    {
        switch (next()) {
        case Keyword_EndOfFile:
            return Value::EndOfFile;
        case KiCad_Open:
            return Value::Open;
        case KiCad_Close:
            return Value::Close;
        case KiCad_Quote:
            text = quoted_;
            return Value::Text;
        default:
            text = token_;
            return Value::Text;
        }
    }

    // Reads the value of a one-value entry such as (ref R1) and passes over the rest of the entry.
    // False at end of file; `found` tells whether a value was there.
    bool valueEntry(std::string &text, bool &found)
    {
        found = false;
        switch (value(text)) {
        case Value::EndOfFile:
            return false;
        case Value::Close:
            return true;
        case Value::Open:
            return skip(2);
        case Value::Text:
            found = true;
            return skip(1);
        }
        return false;
    }

    // Walks the entries of the current entry: for each child entry calls child(head) (which reads
    // the child to its close and returns false at end of file), passing over words and quoted text.
    // True when the entry closed, false at end of file.
    template <class Child>
    bool children(Child &&child)
    {
        for (;;) {
            switch (next()) {
            case Keyword_EndOfFile:
                return false;
            case KiCad_Close:
                return true;
            case KiCad_Open:
                if (!child(head()))
                    return false;
                break;
            default:
                break;
            }
        }
    }

    // Positions the reader inside the section `keyword` of the export entry. False when the file
    // has none.
    bool findSection(int keyword)
    {
        restart();
        for (;;) {
            const int code = next();
            if (code == Keyword_EndOfFile)
                return false;
            if (code != KiCad_Open)
                continue;
            const int h = head();
            if (h != KiCad_Export) {
                if (!skipEntry(h))
                    return false;
                continue;
            }
            bool found = false;
            const bool closed = children([&](int child) {
                if (child == keyword) {
                    found = true;
                    return false; // stop here, inside the section
                }
                return skipEntry(child);
            });
            if (found)
                return true;
            if (!closed)
                return false;
        }
    }

private:
    FILE *file_;
    char token_[KiCadTokenCapacity];
    std::string quoted_;
    int code_ = Keyword_None;
    bool failed_ = false;
};

// A pass that found no section `keyword`: an error, unless a refused token ended the search
// (reported already).
int sectionNotFound(Reader &reader, const char *keyword)
{
    if (!reader.failed())
        FormatConverterMessage(ConverterMessage_Error, "Section \"%s\" not found.", keyword);
    reader.restart();
    return -1;
}

// Devices of the list in list order (at most count of them).
std::vector<NetlistDevice *> devicesOf(NetlistListHeader *devices)
{
    std::vector<NetlistDevice *> result;
    if (!devices)
        return result;
    NetlistDevice *device = static_cast<NetlistDevice *>(devices->head);
    for (int32_t i = 0; device && i < devices->count; ++i, device = device->next)
        result.push_back(device);
    return result;
}

struct PinSpec {
    std::string name;
    std::string number;
    int direction = 0;
};

// Reads a pin entry of the form (pin (num N) (name X) (type T)) after its head; an entry of another
// form is passed over. False at end of file.
bool readPin(Reader &reader, std::vector<PinSpec> &pins)
{
    int depth = 1;
    auto fail = [&]() { return reader.skip(depth); };
    auto open = [&](const char *word) {
        const int code = reader.next();
        if (code == Keyword_EndOfFile)
            return false;
        if (code == KiCad_Close) {
            --depth;
            return false;
        }
        if (code != KiCad_Open)
            return false;
        ++depth;
        const int h = reader.head();
        if (h == Head_Open)
            ++depth;
        else if (h == Head_Close)
            --depth;
        return h != Head_EndOfFile && h != Head_Open && h != Head_Close && std::strcmp(reader.token(), word) == 0;
    };
    auto field = [&](const char *word, std::string &text) {
        if (!open(word))
            return false;
        switch (reader.value(text)) {
        case Value::Text:
            break;
        case Value::Open:
            ++depth;
            return false;
        case Value::Close:
            --depth;
            return false;
        case Value::EndOfFile:
            return false;
        }
        const int code = reader.next();
        if (code == KiCad_Open)
            ++depth;
        if (code != KiCad_Close)
            return false;
        --depth;
        return true;
    };
    PinSpec pin;
    std::string type;
    if (!field("num", pin.number) || !field("name", pin.name) || !field("type", type))
        return fail();
    const int code = reader.next();
    if (code == Keyword_EndOfFile)
        return false;
    if (code == KiCad_Open)
        ++depth;
    if (code != KiCad_Close)
        return fail();
    pin.direction = KiCadPinDirection(type.c_str());
    pins.push_back(std::move(pin));
    return true;
}

bool readComp(Reader &reader, NetlistListHeader *devices)
{
    std::string reference, value, part;
    bool haveReference = false, haveValue = false;
    const bool closed = reader.children([&](int h) {
        std::string text;
        bool found = false;
        switch (h) {
        case KiCad_Ref:
            if (!reader.valueEntry(text, found))
                return false;
            if (found) {
                reference = text;
                haveReference = true;
            }
            return true;
        case KiCad_Value:
            if (!reader.valueEntry(text, found))
                return false;
            if (found) {
                value = text;
                haveValue = true;
            }
            return true;
        case KiCad_Libsource:
            return reader.children([&](int inner) {
                if (inner != KiCad_Part)
                    return reader.skipEntry(inner);
                std::string name;
                bool have = false;
                if (!reader.valueEntry(name, have))
                    return false;
                if (have)
                    part = name; // the last one wins
                return true;
            });
        default:
            return reader.skipEntry(h);
        }
    });
    if (!closed)
        return false;
    if (haveReference && haveValue)
        AddDeviceToDeviceList(devices, CreateDevice(reference.c_str(), value.c_str(), "", "", part.c_str(), ""));
    return true;
}

// Devices by part name, each with its position in the list.
using PartIndex = std::unordered_map<std::string, std::vector<std::pair<size_t, NetlistDevice *>>>;

bool readLibpart(Reader &reader, const PartIndex &byPart)
{
    std::string partName;
    bool havePart = false;
    std::vector<std::string> aliases;
    std::vector<PinSpec> pins;
    const bool closed = reader.children([&](int h) {
        switch (h) {
        case KiCad_Part: {
            std::string text;
            bool found = false;
            if (!reader.valueEntry(text, found))
                return false;
            if (found) {
                partName = text;
                havePart = true;
            }
            return true;
        }
        case KiCad_Aliases:
            return reader.children([&](int inner) {
                if (inner != KiCad_Alias)
                    return reader.skipEntry(inner);
                std::string text;
                bool found = false;
                if (!reader.valueEntry(text, found))
                    return false;
                if (found)
                    aliases.push_back(text);
                return true;
            });
        case KiCad_Pins:
            return reader.children([&](int inner) {
                if (inner != KiCad_Pin)
                    return reader.skipEntry(inner);
                return readPin(reader, pins);
            });
        default:
            return reader.skipEntry(h);
        }
    });
    if (!closed)
        return false;

    // Every device whose part is the libpart's part or one of its aliases gets its own pin list.
    std::vector<std::pair<size_t, NetlistDevice *>> targets;
    auto collect = [&](const std::string &name) {
        FormatConverterMessage(ConverterMessage_Debug, "Search %s in Device list.", name.c_str());
        auto found = byPart.find(name);
        if (found == byPart.end()) {
            FormatConverterMessage(ConverterMessage_Debug, " %s Not found in Device List.", name.c_str());
            return;
        }
        FormatConverterMessage(ConverterMessage_Debug, "Found %s in Device %s", name.c_str(),
                               found->second.front().second->reference);
        targets.insert(targets.end(), found->second.begin(), found->second.end());
    };
    if (havePart)
        collect(partName);
    for (const std::string &alias : aliases)
        collect(alias);
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    if (targets.empty()) {
        FormatConverterMessage(ConverterMessage_Debug, "MatchBraceLibPart(2) Device(%s)", partName.c_str());
        return true;
    }
    for (const auto &[position, device] : targets) {
        (void)position;
        FormatConverterMessage(ConverterMessage_Debug, "MatchBraceLibPart(2) Device(%s) %s %s %s", partName.c_str(),
                               device->reference, device->spare1, device->part);
        NetlistListHeader *list = CreatePinList();
        if (!list)
            continue; // reported; the device keeps what it had
        if (device->pins) {
            DestroyPinList(device->pins);
            std::free(device->pins);
        }
        device->pins = list;
        for (const PinSpec &pin : pins)
            AddPinToPinList(list, CreatePin(pin.name.c_str(), pin.number.c_str(), pin.direction));
    }
    return true;
}

// The pins of the devices of many pins, found by number: a node's pin is looked up in its device's
// index, made when the device is first met, rather than in its pin list (FindPinByNumber), so that
// the nodes of a large part are read in time linear in their number. The index holds the first pin
// of each number, as the list search finds it, and says what that search says.
class PinsByNumber {
public:
    NetlistPin *find(NetlistDevice *device, const char *number)
    {
        if (!device || !device->pins || device->pins->count <= kSmall)
            return kicad_before::FindPinByNumber(device, number);
        auto [at, made] = indexes_.try_emplace(device);
        if (made) {
            NetlistPin *pin = static_cast<NetlistPin *>(device->pins->head);
            for (int32_t i = 0; pin && i < device->pins->count; ++i, pin = pin->next)
                at->second.add(pin);
        }
        FormatConverterMessage(ConverterMessage_Debug, "Search %s in Device.", number);
        NetlistPin *pin = at->second.find(number);
        if (pin)
            FormatConverterMessage(ConverterMessage_Debug, "Found %s in PinId %s", number, pin->name);
        else
            FormatConverterMessage(ConverterMessage_Debug, " %s Not found in Device PinList.", number);
        return pin;
    }

private:
    static constexpr int32_t kSmall = 16;
    std::unordered_map<const NetlistDevice *, netconv::NamedRecords<NetlistPin, &NetlistPin::number>> indexes_;
};

bool readNode(Reader &reader, NetlistNet *net, const DevicesByReference &byReference, PinsByNumber &pins)
{
    std::string reference, number;
    bool haveReference = false, haveNumber = false;
    const bool closed = reader.children([&](int h) {
        std::string text;
        bool found = false;
        if (h == KiCad_Ref || h == KiCad_Pin) {
            if (!reader.valueEntry(text, found))
                return false;
            if (found) {
                if (h == KiCad_Ref) {
                    reference = text;
                    haveReference = true;
                } else {
                    number = text;
                    haveNumber = true;
                }
            }
            return true;
        }
        return reader.skipEntry(h);
    });
    if (!closed)
        return false;
    if (!net || !haveReference || !haveNumber)
        return true;
    FormatConverterMessage(ConverterMessage_Debug, "Search %s in Device list.", reference.c_str());
    NetlistDevice *device = byReference.find(reference);
    if (device) {
        FormatConverterMessage(ConverterMessage_Debug, "Found %s in Device %s", reference.c_str(), device->reference);
    } else {
        FormatConverterMessage(ConverterMessage_Debug, " %s Not found in Device List.", reference.c_str());
    }
    NetlistPin *pin = device ? pins.find(device, number.c_str()) : nullptr;
    NetlistNode *node = pin ? CreateNode(reference.c_str(), pin->name, number.c_str(), pin->direction)
                            : CreateNode(reference.c_str(), "", number.c_str(), 0);
    if (node && !NetAddNodeLinked(net, node))
        DestroyNode(node); // an equal node is in the net already
    return true;
}

bool readNet(Reader &reader, NetlistListHeader *nets, const DevicesByReference &byReference, PinsByNumber &pins)
{
    NetlistNet *current = nullptr;
    return reader.children([&](int h) {
        switch (h) {
        case KiCad_Name: {
            std::string name;
            bool found = false;
            if (!reader.valueEntry(name, found))
                return false;
            if (found) {
                current = CreateNet(name.c_str(), nullptr, "");
                AddNetToNetList(nets, current);
            }
            return true;
        }
        case KiCad_Node:
            return readNode(reader, current, byReference, pins);
        default:
            return reader.skipEntry(h);
        }
    });
}

} // namespace

int ReadKiCadDevices(FILE *file, NetlistListHeader *devices)
{
    if (!file || !devices)
        return -1;
    Reader reader(file);
    if (!reader.findSection(KiCad_Components))
        return sectionNotFound(reader, "components");
    FormatConverterMessage(ConverterMessage_Debug, "(1)  %s", reader.token());
    // A section that the file ends in is never converted in part.
    if (!reader.children([&](int h) { return h == KiCad_Comp ? readComp(reader, devices) : reader.skipEntry(h); }))
        return reader.cutShort("components");

    if (!reader.findSection(KiCad_Libparts))
        return sectionNotFound(reader, "libparts");
    FormatConverterMessage(ConverterMessage_Debug, "(2)  %s", reader.token());
    PartIndex byPart;
    const std::vector<NetlistDevice *> list = devicesOf(devices);
    for (size_t i = 0; i < list.size(); ++i)
        byPart[orEmpty(list[i]->part)].emplace_back(i, list[i]);
    if (!reader.children([&](int h) { return h == KiCad_Libpart ? readLibpart(reader, byPart) : reader.skipEntry(h); }))
        return reader.cutShort("libparts");
    reader.restart();
    return devices->count;
}

int ReadKiCadNets(FILE *file, NetlistListHeader *nets, NetlistListHeader *devices)
{
    if (!file || !nets)
        return -1;
    Reader reader(file);
    if (!reader.findSection(KiCad_Nets))
        return sectionNotFound(reader, "nets");
    FormatConverterMessage(ConverterMessage_Debug, "(1)  %s", reader.token());
    DevicesByReference byReference;
    for (NetlistDevice *device : devicesOf(devices))
        byReference.add(device); // the first of a reference wins
    PinsByNumber pins;
    if (!reader.children(
            [&](int h) { return h == KiCad_Net ? readNet(reader, nets, byReference, pins) : reader.skipEntry(h); }))
        return reader.cutShort("nets");
    // the export entry, too, must close: a file cut after the nets section is cut all the same
    if (!reader.children([&](int h) { return reader.skipEntry(h); }))
        return reader.cutShort("export");
    // Nothing may follow the netlist: a second netlist or any other text after it would otherwise be
    // dropped unseen (a DOS end-of-file byte is passed over).
    for (int code = reader.next(); code != Keyword_EndOfFile; code = reader.next()) {
        if (std::strcmp(reader.token(), "\x1a") != 0) {
            FormatConverterMessage(ConverterMessage_Error, "End of file expected, found \"%s\"", reader.token());
            reader.restart();
            return -1;
        }
    }
    if (reader.failed()) {
        reader.restart();
        return -1;
    }
    reader.restart();
    return nets->count;
}

NetlistDevice *FindDeviceByPart(NetlistListHeader *devices, const char *part)
{
    FormatConverterMessage(ConverterMessage_Debug, "Search %s in Device list.", orEmpty(part));
    for (NetlistDevice *device : devicesOf(devices))
        if (std::strcmp(orEmpty(device->part), orEmpty(part)) == 0) {
            FormatConverterMessage(ConverterMessage_Debug, "Found %s in Device %s", orEmpty(part), device->reference);
            return device;
        }
    FormatConverterMessage(ConverterMessage_Debug, " %s Not found in Device List.", orEmpty(part));
    return nullptr;
}

NetlistDevice *FindDeviceByReference(NetlistListHeader *devices, const char *reference)
{
    FormatConverterMessage(ConverterMessage_Debug, "Search %s in Device list.", orEmpty(reference));
    for (NetlistDevice *device : devicesOf(devices))
        if (std::strcmp(orEmpty(device->reference), orEmpty(reference)) == 0) {
            FormatConverterMessage(ConverterMessage_Debug, "Found %s in Device %s", orEmpty(reference),
                                   device->reference);
            return device;
        }
    FormatConverterMessage(ConverterMessage_Debug, " %s Not found in Device List.", orEmpty(reference));
    return nullptr;
}

NetlistPin *FindPinByNumber(NetlistDevice *device, const char *number)
{
    if (!device || !device->pins)
        return nullptr;
    FormatConverterMessage(ConverterMessage_Debug, "Search %s in Device.", orEmpty(number));
    NetlistPin *pin = static_cast<NetlistPin *>(device->pins->head);
    for (int32_t i = 0; pin && i < device->pins->count; ++i, pin = pin->next)
        if (std::strcmp(orEmpty(pin->number), orEmpty(number)) == 0) {
            FormatConverterMessage(ConverterMessage_Debug, "Found %s in PinId %s", orEmpty(number), pin->name);
            return pin;
        }
    FormatConverterMessage(ConverterMessage_Debug, " %s Not found in Device PinList.", orEmpty(number));
    return nullptr;
}

} // namespace kicad_before
