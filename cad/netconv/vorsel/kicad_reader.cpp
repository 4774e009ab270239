// KiCad netlist reader.
//
// The file is read as nested entries: "(" keyword ... ")". A keyword acts only where it is the first
// word of an entry in its place: sections directly in export, comp in components, ref and value
// directly in comp, part in libsource and libpart, aliases, pins and part in libpart, name and node
// in net, ref and pin in node. Every other entry is passed over to its balancing parenthesis, and
// quoted text is always consumed whole, so a quoted word is never a keyword or a parenthesis.
#include "kicad_reader.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netconv/record_index.h"

const KeywordEntry kKiCadKeywords[] = {
    {"(", 1001},          {")", 1002},          {"export", 1003},    {"version", 1004},  {"design", 1005},
    {"source", 1006},     {"date", 1007},       {"tool", 1008},      {"sheet", 1009},    {"title_block", 1010},
    {"title", 1011},      {"company", 1012},    {"rev", 1013},       {"comment", 1016},  {"libparts", 1017},
    {"libpart", 1018},    {"footprints", 1019}, {"fp", 1020},        {"fields", 1021},   {"field", 1022},
    {"pins", 1023},       {"pin", 1024},        {"num", 1025},       {"name", 1026},     {"aliases", 1027},
    {"alias", 1028},      {"libaries", 1029},   {"library", 1030},   {"uri", 1031},      {"components", 1032},
    {"comp", 1033},       {"ref", 1034},        {"value", 1035},     {"footprint", 1036}, {"libsource", 1037},
    {"sheetpath", 1038},  {"part", 1044},       {"tstamp", 1039},    {"nets", 1040},     {"net", 1041},
    {"node", 1042},       {"\"", 1043},
};
const int kKiCadKeywordCount = static_cast<int>(sizeof kKiCadKeywords / sizeof kKiCadKeywords[0]);
const char kKiCadDelimiters[] = "\"()";

namespace {

static_assert(sizeof kKiCadKeywords / sizeof kKiCadKeywords[0] == 42, "42 keywords");

const char *orEmpty(const char *text)
{
    return text ? text : "";
}

// What follows the "(" of an entry.
enum Head { Head_Open = -10, Head_Close = -11, Head_Quoted = -12, Head_EndOfFile = -13 };

// What a value read found.
enum class Value { Text, Open, Close, EndOfFile };

// The sections of an export entry that a walk over the file notes when it passes them.
unsigned sectionBit(int keyword)
{
    switch (keyword) {
    case KiCad_Components:
        return 1;
    case KiCad_Libparts:
        return 2;
    case KiCad_Nets:
        return 4;
    default:
        return 0;
    }
}

class Reader {
public:
    explicit Reader(FILE *file) : file_(file) {}

    // Starts a pass at the top of the file.
    void restart()
    {
        failed_ = false;
        walking_ = true;
        inExport_ = false;
        passed_ = 0;
        ResetTokenizer();
        ResetLineCounter();
        std::rewind(file_);
    }

    // From now on a refused token ends the reading as the end of the file would, without a report:
    // the reading is then left to a pass that reports it.
    void beQuiet() { quiet_ = true; }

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
        if (quiet_ ? LastTokenFault() != TokenFault_None : ReportTokenFault(KiCadTokenCapacity) != 0) {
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

    // Reads the value after an entry's keyword: a word, or a quoted text, then in text(), which
    // holds it until the next token is read.
    Value value()
    {
        switch (next()) {
        case Keyword_EndOfFile:
            return Value::EndOfFile;
        case KiCad_Open:
            return Value::Open;
        case KiCad_Close:
            return Value::Close;
        case KiCad_Quote:
            text_ = quoted_;
            return Value::Text;
        default:
            text_ = token_;
            return Value::Text;
        }
    }
    std::string_view text() const { return text_; }

    // Reads the value of a one-value entry such as (ref R1), hands it to take(text) when there is
    // one (a copy must be taken: the text goes with the next token), and passes over the rest of
    // the entry. False at end of file, also after take(): what was taken then stands for nothing.
    template <class Take>
    bool valueEntry(Take &&take)
    {
        switch (value()) {
        case Value::EndOfFile:
            return false;
        case Value::Close:
            return true;
        case Value::Open:
            return skip(2);
        case Value::Text:
            take(text_);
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

    // Positions the reader inside the first section `keyword` of an export entry, as a walk from
    // the top of the file finds it: over the entries at the top, into each export entry, over its
    // entries. The walk goes on from where the section read last closed, unless it has passed a
    // section `keyword` already (then it starts again at the top), so that a file whose sections
    // come in the usual order is read once. False when the file has none.
    bool findSection(int keyword)
    {
        if (!walking_ || (passed_ & sectionBit(keyword)))
            restart();
        for (;;) {
            const int code = next();
            if (code == Keyword_EndOfFile)
                return false;
            if (!inExport_) {
                if (code != KiCad_Open)
                    continue;
                const int h = head();
                if (h == KiCad_Export)
                    inExport_ = true;
                else if (!skipEntry(h))
                    return false;
                continue;
            }
            if (code == KiCad_Close) {
                inExport_ = false;
                continue;
            }
            if (code != KiCad_Open)
                continue;
            const int child = head();
            passed_ |= sectionBit(child);
            if (child == keyword)
                return true; // inside the section; its reader reads it to its close
            if (!skipEntry(child))
                return false;
        }
    }

private:
    FILE *file_;
    char token_[KiCadTokenCapacity];
    std::string quoted_;
    std::string_view text_;
    int code_ = Keyword_None;
    bool failed_ = false;
    bool quiet_ = false;
    // the walk of findSection: begun at the top, inside an export entry, the sections passed
    bool walking_ = false;
    bool inExport_ = false;
    unsigned passed_ = 0;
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
    result.reserve(devices->count > 0 ? static_cast<size_t>(devices->count) : 0);
    NetlistDevice *device = static_cast<NetlistDevice *>(devices->head);
    for (int32_t i = 0; device && i < devices->count; ++i, device = device->next)
        result.push_back(device);
    return result;
}

struct PinSpec {
    std::string name;
    std::string number;
    int direction = 0;
    // the name and number as the nodes of the one reading in an arena hold them, kept there once
    // when a node first needs them (the strings go before the writer runs)
    mutable char *keptName = nullptr;
    mutable char *keptNumber = nullptr;
};

// The pins of a libpart as read, which every device of the part got a copy of: a node's pin is
// found here, in a few tables that stay in the cache, rather than in its device's own list, which
// lies anywhere in memory. The first pin of a number is found, as the list search finds it.
class PinTable {
public:
    std::vector<PinSpec> pins;
    size_t number = 0; // 0 for kNoPins, then 1, 2, ... in the order the one reading made them

    const PinSpec *find(std::string_view number) const
    {
        if (pins.size() <= kSmall) {
            for (const PinSpec &pin : pins)
                if (pin.number == number)
                    return &pin;
            return nullptr;
        }
        if (byNumber_.empty())
            for (size_t i = 0; i < pins.size(); ++i)
                byNumber_.try_emplace(pins[i].number, i); // the first of a number stays
        const auto found = byNumber_.find(number);
        return found == byNumber_.end() ? nullptr : &pins[found->second];
    }

private:
    static constexpr size_t kSmall = 16;
    mutable std::unordered_map<std::string_view, size_t> byNumber_;
};

// What the one reading learns of each device's pins while it builds them: the table its pin list
// was copied from (an empty one for a device without pins), or null when its own list must be
// searched (a pin of the copy could not be made).
struct PinTables {
    std::deque<PinTable> tables; // stable addresses
    std::vector<const PinTable *> ofDevice; // in list order
};

const PinTable kNoPins;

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
        switch (reader.value()) {
        case Value::Text:
            text.assign(reader.text());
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

// A text as a record holds it: to its first NUL byte, as a copy of the C text would be.
std::string_view asHeld(const char *text)
{
    return text ? std::string_view(text) : std::string_view();
}

// A text of a shared record could not be kept: reported as a record that could not be made is.
std::nullptr_t outOfMemory()
{
    FormatConverterMessage(ConverterMessage_Error, "Out of memory.");
    return nullptr;
}

// Devices made in the run's arena that share their texts: each reference kept there, one after
// another (the writer reads a node's reference, which is its device's, in the order of the nets:
// references side by side stay in the caches), values and parts kept once, the empty fields the
// arena's empty text.
class SharedDevices {
public:
    explicit SharedDevices(NetlistArena &arena) : arena_(arena), values_(arena), parts_(arena) {}

    // null when a record or text could not be made
    NetlistDevice *make(const std::string &reference, const std::string &value, const std::string &part)
    {
        const std::string_view r = asHeld(reference.c_str()), v = asHeld(value.c_str()), p = asHeld(part.c_str());
        char *keptReference = arena_.KeepText(r.data(), r.size());
        char *keptValue = values_.Intern(v.data(), v.size());
        char *keptPart = parts_.Intern(p.data(), p.size());
        if (!keptReference || !keptValue || !keptPart)
            return outOfMemory();
        char *const empty = NetlistArena::EmptyText();
        return arena_.DeviceSharing(keptReference, keptValue, empty, empty, keptPart, empty);
    }

private:
    NetlistArena &arena_;
    TextPool values_, parts_;
};

// `unmade`: set when the device could not be made (reported).
bool readComp(Reader &reader, NetlistListHeader *devices, SharedDevices *shared, bool &unmade)
{
    std::string reference, value, part;
    bool haveReference = false, haveValue = false;
    const bool closed = reader.children([&](int h) {
        switch (h) {
        case KiCad_Ref:
            return reader.valueEntry([&](std::string_view text) {
                reference.assign(text);
                haveReference = true;
            });
        case KiCad_Value:
            return reader.valueEntry([&](std::string_view text) {
                value.assign(text);
                haveValue = true;
            });
        case KiCad_Libsource:
            return reader.children([&](int inner) {
                if (inner != KiCad_Part)
                    return reader.skipEntry(inner);
                return reader.valueEntry([&](std::string_view text) { part.assign(text); }); // the last one wins
            });
        default:
            return reader.skipEntry(h);
        }
    });
    if (!closed)
        return false;
    if (haveReference && haveValue) {
        NetlistDevice *device = shared ? shared->make(reference, value, part)
                                       : CreateDevice(reference.c_str(), value.c_str(), "", "", part.c_str(), "");
        unmade = unmade || !device;
        AddDeviceToDeviceList(devices, device);
    }
    return true;
}

// Devices by part name, each with its position in the list.
using PartIndex = std::unordered_map<std::string, std::vector<std::pair<size_t, NetlistDevice *>>>;

// In the run's arena (`sharePins`), where no pin is freed or changed before the arena goes, the devices
// of a libpart after the first share the first one's chain of pins, each with a list header of its
// own, instead of a copy each: the copies were most of the devices' memory, and nothing reads them but
// a node of a device whose pin table is not known. A chain that could not be made whole is not shared.
// `unmade`: set when a pin list or pin could not be made (reported).
bool readLibpart(Reader &reader, const PartIndex &byPart, PinTables *tables, bool sharePins, bool &unmade)
{
    std::string partName;
    bool havePart = false;
    std::vector<std::string> aliases;
    std::vector<PinSpec> pins;
    const bool closed = reader.children([&](int h) {
        switch (h) {
        case KiCad_Part:
            return reader.valueEntry([&](std::string_view text) {
                partName.assign(text);
                havePart = true;
            });
        case KiCad_Aliases:
            return reader.children([&](int inner) {
                if (inner != KiCad_Alias)
                    return reader.skipEntry(inner);
                return reader.valueEntry([&](std::string_view text) { aliases.emplace_back(text); });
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
    const PinTable *table = nullptr;
    if (tables) {
        tables->tables.emplace_back();
        tables->tables.back().pins = std::move(pins);
        tables->tables.back().number = tables->tables.size();
        table = &tables->tables.back();
    }
    const std::vector<PinSpec> &specs = table ? table->pins : pins;
    const NetlistListHeader *first = nullptr; // the whole chain the later devices share
    for (const auto &[position, device] : targets) {
        FormatConverterMessage(ConverterMessage_Debug, "MatchBraceLibPart(2) Device(%s) %s %s %s", partName.c_str(),
                               device->reference, device->spare1, device->part);
        NetlistListHeader *list = CreatePinList();
        if (!list) {
            unmade = true; // reported; the device keeps what it had
            continue;
        }
        if (device->pins) {
            DestroyPinList(device->pins);
            std::free(device->pins);
        }
        device->pins = list;
        bool whole = true;
        if (first) {
            list->head = first->head;
            list->tail = first->tail;
            list->count = first->count;
        } else {
            for (const PinSpec &pin : specs) {
                NetlistPin *made = CreatePin(pin.name.c_str(), pin.number.c_str(), pin.direction);
                whole = whole && made;
                AddPinToPinList(list, made);
            }
            if (sharePins && whole)
                first = list;
            unmade = unmade || !whole;
        }
        if (tables && position < tables->ofDevice.size())
            tables->ofDevice[position] = whole ? table : nullptr;
    }
    return true;
}

// The device pass over the components and libparts sections: the reader stays where the libparts
// section closed. The device count, or -1 (reported; the reader restarted), also when a record could
// not be made: a netlist without it would be converted in part. With `tables`, notes
// what each device's pins were copied from; in an arena (`shared`), the devices share their texts.
int readDeviceSections(Reader &reader, NetlistListHeader *devices, PinTables *tables, NetlistArena *shared = nullptr)
{
    std::optional<SharedDevices> sharing;
    if (shared)
        sharing.emplace(*shared);
    if (!reader.findSection(KiCad_Components))
        return sectionNotFound(reader, "components");
    FormatConverterMessage(ConverterMessage_Debug, "(1)  %s", reader.token());
    // A section that the file ends in is never converted in part.
    SharedDevices *const made = sharing ? &*sharing : nullptr;
    bool unmade = false;
    if (!reader.children(
            [&](int h) { return h == KiCad_Comp ? readComp(reader, devices, made, unmade) : reader.skipEntry(h); }))
        return reader.cutShort("components");

    if (!reader.findSection(KiCad_Libparts))
        return sectionNotFound(reader, "libparts");
    FormatConverterMessage(ConverterMessage_Debug, "(2)  %s", reader.token());
    PartIndex byPart;
    const std::vector<NetlistDevice *> list = devicesOf(devices);
    for (size_t i = 0; i < list.size(); ++i)
        byPart[orEmpty(list[i]->part)].emplace_back(i, list[i]);
    if (tables) {
        tables->ofDevice.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            tables->ofDevice[i] = list[i]->pins ? nullptr : &kNoPins;
    }
    const bool sharePins = shared != nullptr;
    if (!reader.children([&](int h) {
            return h == KiCad_Libpart ? readLibpart(reader, byPart, tables, sharePins, unmade) : reader.skipEntry(h);
        }))
        return reader.cutShort("libparts");
    if (unmade) {
        reader.restart();
        return -1;
    }
    return devices->count;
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
            return FindPinByNumber(device, number);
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

// Room for the device table: at the sizes where it spans many pages, mapped on its own with huge
// pages asked for, so that a node's look-up, which lands anywhere in it, seldom needs a walk of the
// page tables; smaller ones from the heap. Zeroed. Throws std::bad_alloc (the reading then says
// "Out of memory.").
class TableRoom {
public:
    explicit TableRoom(size_t bytes) : bytes_(bytes)
    {
        if (bytes_ >= kMapped) {
            void *room = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (room == MAP_FAILED)
                throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
            madvise(room, bytes_, MADV_HUGEPAGE);
#endif
            room_ = room;
        } else {
            room_ = std::calloc(1, bytes_);
            if (!room_)
                throw std::bad_alloc();
        }
    }
    ~TableRoom()
    {
        if (bytes_ >= kMapped)
            munmap(room_, bytes_);
        else
            std::free(room_);
    }
    TableRoom(const TableRoom &) = delete;
    TableRoom &operator=(const TableRoom &) = delete;
    void *get() const { return room_; }

private:
    static constexpr size_t kMapped = size_t{2} << 20; // a huge page
    size_t bytes_;
    void *room_ = nullptr;
};

// The devices found by reference (the first of a reference). Each slot of 32 bytes, half a cache
// line, holds what a node needs: the length and first eight bytes of the reference, which tell
// references apart without reading the device (longer ones are compared with the device's own
// text), where the device's pins are found, the device's reference text and its place in the list.
// A node then costs one look into the table, which the reader asks for before it needs it.
class DevicesByReference {
public:
    static constexpr size_t kNone = ~size_t{0};

    // `tables`: what the one reading noted of the devices' pins (in list order), or null for their
    // own lists.
    DevicesByReference(std::vector<NetlistDevice *> devices, const PinTables *tables)
        : list_(std::move(devices)), room_(roomFor(list_.size())), slots_(static_cast<Slot *>(room_.get()))
    {
        const std::vector<NetlistDevice *> &list = list_;
        mask_ = capacity(list.size()) - 1;
        if (tables) {
            byNumber_.reserve(tables->tables.size() + 1);
            byNumber_.push_back(&kNoPins);
            for (const PinTable &table : tables->tables)
                byNumber_.push_back(&table);
        }
        // The slots are filled in the order of their places in the table, not of the list, so that
        // the table is written from one end to the other rather than anywhere: the devices are
        // sorted by the top bits of their first slot, each group in list order, so that the first
        // of a reference still comes first. Any order of filling finds every device, and the first
        // of each reference, all the same.
        const size_t n = list.size();
        const unsigned bits = bitsOf(mask_ + 1);
        const unsigned shift = bits > kGroupBits ? bits - kGroupBits : 0;
        std::vector<uint32_t> hashes(n);
        std::vector<uint32_t> start(((mask_ + 1) >> shift) + 1, 0);
        for (size_t i = 0; i < n; ++i) {
            hashes[i] = netconv::hashText(orEmpty(list[i]->reference));
            ++start[((hashes[i] & mask_) >> shift) + 1];
        }
        for (size_t g = 1; g < start.size(); ++g)
            start[g] += start[g - 1];
        // what each device's slot will hold, in the order of filling; the devices are read in list
        // order, one after another
        std::vector<Slot> staged(n);
        for (size_t i = 0; i < n; ++i) {
            NetlistDevice *device = list[i];
            const std::string_view reference = orEmpty(device->reference);
            const PinTable *table = tables && i < tables->ofDevice.size() ? tables->ofDevice[i] : nullptr;
            staged[start[(hashes[i] & mask_) >> shift]++] = Slot{
                hashes[i], lengthOf(reference), codeOf(table), headOf(reference), device->reference,
                static_cast<uint32_t>(i), 0};
        }
        for (const Slot &slot : staged) {
            size_t at = slot.hash & mask_;
            while (slots_[at].pins != kFree && !same(at, slot))
                at = (at + 1) & mask_;
            if (slots_[at].pins == kFree)
                slots_[at] = slot; // else the first of a reference is there
        }
    }

    void prefetch(uint32_t hash) const { netconv::prefetch(&slots_[hash & mask_]); }

    // The slot of the device, or kNone.
    size_t find(std::string_view reference, uint32_t hash) const
    {
        for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].pins == kFree)
                return kNone;
            if (same(i, reference, hash))
                return i;
        }
    }
    NetlistDevice *device(size_t slot) const { return list_[slots_[slot].index]; }
    // The node's device word of the device (NetlistNodeDevice): its place in the list + 1.
    uint32_t word(size_t slot) const { return slots_[slot].index + 1; }
    // The device's own reference text, without reading the device.
    char *reference(size_t slot) const { return slots_[slot].reference; }
    // The pin table of the device, or null for its own list.
    const PinTable *pins(size_t slot) const
    {
        const uint16_t n = slots_[slot].pins;
        return n == kOwnList ? nullptr : byNumber_[n - kFirstTable];
    }

private:
    struct Slot {
        uint32_t hash;
        uint16_t length; // at most kLongest
        uint16_t pins;   // kFree, kOwnList, or kFirstTable + the number of the pin table
        uint64_t head;
        char *reference;
        uint32_t index; // of the device in the list
        uint32_t unused;
    };
    static_assert(sizeof(Slot) == 32, "two slots a cache line");
    static constexpr uint16_t kFree = 0, kOwnList = 1, kFirstTable = 2;
    static constexpr size_t kLongest = 0xFFFF;
    static constexpr unsigned kGroupBits = 10;

    static size_t capacity(size_t devices)
    {
        size_t capacity = 16;
        while (capacity * 3 < devices * 4)
            capacity <<= 1;
        return capacity;
    }
    static size_t roomFor(size_t devices) { return capacity(devices) * sizeof(Slot); }
    static unsigned bitsOf(size_t powerOfTwo)
    {
        unsigned bits = 0;
        while ((size_t{1} << bits) < powerOfTwo)
            ++bits;
        return bits;
    }
    static uint16_t lengthOf(std::string_view text)
    {
        return static_cast<uint16_t>(text.size() < kLongest ? text.size() : kLongest);
    }
    static uint64_t headOf(std::string_view text)
    {
        uint64_t head = 0;
        std::memcpy(&head, text.data(), text.size() < 8 ? text.size() : 8);
        return head;
    }
    // The code of a pin table in the slots; the device's own list when the numbers run out.
    uint16_t codeOf(const PinTable *table) const
    {
        if (!table || table->number >= kLongest - kFirstTable || table->number >= byNumber_.size())
            return kOwnList;
        return static_cast<uint16_t>(kFirstTable + table->number);
    }
    // Whether the slot holds the reference of a staged one.
    bool same(size_t at, const Slot &staged) const
    {
        const Slot &slot = slots_[at];
        if (slot.hash != staged.hash || slot.length != staged.length || slot.head != staged.head)
            return false;
        if (staged.length <= 8)
            return true;
        return staged.length < kLongest ? std::memcmp(slot.reference + 8, staged.reference + 8, staged.length - 8) == 0
                                        : std::strcmp(slot.reference, staged.reference) == 0;
    }
    bool same(size_t at, std::string_view reference, uint32_t hash) const
    {
        const Slot &slot = slots_[at];
        if (slot.hash != hash || slot.length != lengthOf(reference) || slot.head != headOf(reference))
            return false;
        if (reference.size() <= 8)
            return true;
        const char *text = slot.reference;
        return reference.size() < kLongest
                   ? std::memcmp(text + 8, reference.data() + 8, reference.size() - 8) == 0
                   : std::string_view(text) == reference;
    }

    std::vector<NetlistDevice *> list_;
    TableRoom room_;
    Slot *slots_;
    size_t mask_ = 0;
    std::vector<const PinTable *> byNumber_; // kNoPins, then the tables in their order
};

// The net pass's reading of the nets section and of what follows it, from where the reader stands.
// With an arena (`shared`), the nets and nodes are made there and share their texts: a node's
// reference is its device's own text, or one kept once for a reference that names no device; pin
// names and numbers and the nets' names are kept there too, each pin name and number once. Texts
// kept once are equal exactly when their addresses are, so that the nodes of a net are compared by
// address, and the writer finds a node's part by the reference's address.
class NetReading {
public:
    NetReading(Reader &reader, NetlistListHeader *nets, NetlistListHeader *devices, const PinTables *tables,
               bool report, NetlistArena *shared = nullptr)
        : reader_(reader), nets_(nets), devices_(devices), tables_(tables), report_(report),
          debug_(ConverterDebugEnabled() != 0), arena_(shared), deferring_(shared && !report && !debug_)
    {
        if (arena_) {
            references_.emplace(*arena_);
            texts_.emplace(*arena_);
        }
    }

    // The net count; -1 when the file cannot be converted (reported; the reader restarted); without
    // reports, kLeftToPass (nothing reported) for every fault and for a record that could not be
    // made, so that the net pass of its own reports it.
    static constexpr int kLeftToPass = -2;
    int read()
    {
        if (!reader_.findSection(KiCad_Nets))
            return report_ ? sectionNotFound(reader_, "nets") : leave();
        FormatConverterMessage(ConverterMessage_Debug, "(1)  %s", reader_.token());
        const DevicesByReference byReference(devicesOf(devices_), tables_);
        byReference_ = &byReference;
        const bool closed =
            reader_.children([&](int h) { return h == KiCad_Net ? readNet() : reader_.skipEntry(h); });
        flush();
        if (!closed)
            return report_ ? reader_.cutShort("nets") : leave();
        // the export entry, too, must close: a file cut after the nets section is cut all the same
        if (!reader_.children([&](int h) { return reader_.skipEntry(h); }))
            return report_ ? reader_.cutShort("export") : leave();
        // Nothing may follow the netlist: a second netlist or any other text after it would otherwise
        // be dropped unseen (a DOS end-of-file byte is passed over).
        for (int code = reader_.next(); code != Keyword_EndOfFile; code = reader_.next()) {
            if (std::strcmp(reader_.token(), "\x1a") != 0) {
                if (!report_)
                    return leave();
                FormatConverterMessage(ConverterMessage_Error, "End of file expected, found \"%s\"", reader_.token());
                reader_.restart();
                return -1;
            }
        }
        // A record that could not be made (reported) fails the pass: the netlist would be converted
        // in part.
        if (reader_.failed() || unmade_) {
            reader_.restart();
            return report_ ? -1 : kLeftToPass;
        }
        reader_.restart();
        return nets_->count;
    }

private:
    int leave()
    {
        reader_.restart();
        return kLeftToPass;
    }

    bool readNet()
    {
        NetlistNet *current = nullptr;
        return reader_.children([&](int h) {
            switch (h) {
            case KiCad_Name: {
                bool named = false;
                if (!reader_.valueEntry([&](std::string_view name) {
                        name_.assign(name);
                        named = true;
                    }))
                    return false; // a name entry the file ends in makes no net
                if (named) {
                    current = arena_ ? sharedNet() : CreateNet(name_.c_str(), nullptr, "");
                    unmade_ = unmade_ || !current;
                    AddNetToNetList(nets_, current);
                }
                return true;
            }
            case KiCad_Node:
                return readNode(current);
            default:
                return reader_.skipEntry(h);
            }
        });
    }

    bool readNode(NetlistNet *net)
    {
        bool haveReference = false, haveNumber = false;
        const bool closed = reader_.children([&](int h) {
            if (h == KiCad_Ref)
                return reader_.valueEntry([&](std::string_view text) {
                    reference_.assign(text);
                    haveReference = true;
                    hash_ = netconv::hashText(text);
                    if (!deferring_)
                        byReference_->prefetch(hash_); // looked up when the node closes
                });
            if (h == KiCad_Pin)
                return reader_.valueEntry([&](std::string_view text) {
                    number_.assign(text);
                    haveNumber = true;
                });
            return reader_.skipEntry(h);
        });
        if (!closed)
            return false;
        if (!net || !haveReference || !haveNumber)
            return true;
        if (!deferring_) {
            resolve(net, reference_, number_, hash_);
            return true;
        }
        Pending &later = ring_[(oldest_ + pending_++) % kDeferred];
        later.net = net;
        later.reference.assign(reference_);
        later.number.assign(number_);
        later.hash = hash_;
        if (pending_ % kBatch == 0) {
            for (size_t i = pending_ - kBatch; i < pending_; ++i)
                byReference_->prefetch(ring_[(oldest_ + i) % kDeferred].hash);
            if (pending_ == kDeferred)
                for (size_t i = 0; i < kBatch; ++i)
                    resolveOldest();
        }
        return true;
    }

    // The look-ups of the nodes read last wait in a ring: the slots of kBatch nodes are asked for
    // together, so that their misses overlap, and those nodes are found and made only after the next
    // kBatch nodes have been read, by when the slots, which lie anywhere in a table larger than the
    // caches, have come in. In the one reading in the arena only, which prints nothing on the way
    // (debug lines come in the passes): the nodes are made in the order they were read, so the lists
    // are those of a look-up at each node.
    static constexpr size_t kBatch = 8, kDeferred = 2 * kBatch;
    struct Pending {
        NetlistNet *net = nullptr;
        std::string reference, number;
        uint32_t hash = 0;
    };
    void resolveOldest()
    {
        const Pending &node = ring_[oldest_];
        resolve(node.net, node.reference, node.number, node.hash);
        oldest_ = (oldest_ + 1) % kDeferred;
        --pending_;
    }
    void flush()
    {
        while (pending_)
            resolveOldest();
    }

    // Finds the node's device and pin and makes the node in its net.
    void resolve(NetlistNet *net, const std::string &reference, const std::string &number, uint32_t hash)
    {
        if (debug_)
            FormatConverterMessage(ConverterMessage_Debug, "Search %s in Device list.", reference.c_str());
        const size_t slot = byReference_->find(reference, hash);
        const bool found = slot != DevicesByReference::kNone;
        if (debug_) {
            if (found)
                FormatConverterMessage(ConverterMessage_Debug, "Found %s in Device %s", reference.c_str(),
                                       byReference_->device(slot)->reference);
            else
                FormatConverterMessage(ConverterMessage_Debug, " %s Not found in Device List.", reference.c_str());
        }
        const PinSpec *spec = nullptr;
        const NetlistPin *own = nullptr;
        const PinTable *table = found ? byReference_->pins(slot) : nullptr;
        if (table)
            spec = table->find(number);
        else if (found)
            own = pins_.find(byReference_->device(slot), number.c_str());
        const int32_t direction = spec ? spec->direction : own ? own->direction : 0;
        if (!arena_) {
            const char *pinName = spec ? spec->name.c_str() : own ? own->name : "";
            NetlistNode *node = CreateNode(reference.c_str(), pinName, number.c_str(), direction);
            unmade_ = unmade_ || !node;
            if (node && !NetAddNodeLinked(net, node))
                DestroyNode(node); // an equal node is in the net already
            return;
        }
        NetlistNode *node =
            sharedNode(found ? slot : DevicesByReference::kNone, reference, number, spec, own, direction);
        // A text that could not be kept ends the reading (left to the net pass); until then every
        // text is kept once.
        if (node)
            arena_->LinkNode(net, node, !unmade_); // an equal node in the net already takes its place
        unmade_ = unmade_ || !node;
    }

    NetlistNet *sharedNet()
    {
        const std::string_view name = asHeld(name_.c_str());
        return arena_->NamedNet(name.data(), name.size());
    }

    char *keep(const char *text)
    {
        const std::string_view held = asHeld(text);
        return texts_->Intern(held.data(), held.size());
    }

    // The node of the reference and pin number read, sharing its texts; null when a text or the
    // node could not be made. `slot`: of the reference's device, or kNone.
    NetlistNode *sharedNode(size_t slot, const std::string &referenceRead, const std::string &numberRead,
                            const PinSpec *spec, const NetlistPin *own, int32_t direction)
    {
        char *reference = slot != DevicesByReference::kNone ? byReference_->reference(slot) : nullptr;
        uint32_t word = slot != DevicesByReference::kNone ? byReference_->word(slot) : 0;
        if (!reference) {
            word = 0;
            // A reference with a NUL byte in it is held to that byte, and then may be a device's.
            const std::string_view held = asHeld(referenceRead.c_str());
            if (held.size() != referenceRead.size()) {
                const size_t device = byReference_->find(held, netconv::hashText(held));
                if (device != DevicesByReference::kNone) {
                    reference = byReference_->reference(device);
                    word = byReference_->word(device);
                }
            }
            if (!reference)
                reference = references_->Intern(held.data(), held.size());
        }
        char *name, *number;
        if (spec) {
            if (!spec->keptName)
                spec->keptName = keep(spec->name.c_str());
            if (!spec->keptNumber)
                spec->keptNumber = keep(spec->number.c_str());
            name = spec->keptName;
            number = spec->keptNumber;
        } else {
            name = own ? keep(own->name) : NetlistArena::EmptyText();
            number = keep(numberRead.c_str());
        }
        if (!reference || !name || !number)
            return outOfMemory();
        return arena_->NodeSharing(reference, name, number, direction, word);
    }

    Reader &reader_;
    NetlistListHeader *nets_;
    NetlistListHeader *devices_;
    const PinTables *tables_;
    const bool report_;
    const bool debug_;
    const DevicesByReference *byReference_ = nullptr;
    PinsByNumber pins_;
    std::string name_, reference_, number_;
    uint32_t hash_ = 0;
    bool unmade_ = false; // a net or node record could not be made
    NetlistArena *const arena_;              // null: records with copies of their own
    const bool deferring_;                   // the look-ups wait in the ring
    Pending ring_[kDeferred];
    size_t oldest_ = 0, pending_ = 0;
    std::optional<TextPool> references_;     // of references that name no device
    std::optional<TextPool> texts_;          // pin names and numbers
};

} // namespace

int KiCadPinDirection(const char *type)
{
    if (!type)
        return NETLIST_DIR_OTHER;
    if (std::strcmp(type, "input") == 0)
        return NETLIST_DIR_INPUT;
    if (std::strcmp(type, "output") == 0)
        return NETLIST_DIR_OUTPUT;
    if (std::strcmp(type, "BiDi") == 0 || std::strcmp(type, "bidirectional") == 0)
        return NETLIST_DIR_BIDIRECTIONAL;
    return NETLIST_DIR_OTHER;
}

int ReadKiCadDevices(FILE *file, NetlistListHeader *devices)
{
    if (!file || !devices)
        return -1;
    return ReadOrOutOfMemory([&] {
        Reader reader(file);
        const int count = readDeviceSections(reader, devices, nullptr);
        if (count >= 0)
            reader.restart();
        return count;
    });
}

int ReadKiCadNets(FILE *file, NetlistListHeader *nets, NetlistListHeader *devices)
{
    if (!file || !nets)
        return -1;
    return ReadOrOutOfMemory([&] {
        Reader reader(file);
        return NetReading(reader, nets, devices, nullptr, true).read();
    });
}

int ReadKiCadBoth(FILE *file, NetlistListHeader *devices, NetlistListHeader *nets, bool *netsBuilt)
{
    if (netsBuilt)
        *netsBuilt = false;
    // Debug lines come pass by pass, and lists that hold records already are the passes' to extend.
    if (!file || !devices || !nets || !netsBuilt || devices->head || nets->head || ConverterDebugEnabled())
        return ReadKiCadDevices(file, devices);
    return ReadOrOutOfMemory([&] {
        Reader reader(file);
        PinTables tables;
        NetlistArena *const arena = NetlistModelArena::Current();
        const int count = readDeviceSections(reader, devices, &tables, arena);
        if (count < 0)
            return count;
        // The net pass would walk the same tokens from the top to where the device pass ended,
        // without a message (the device pass read them whole), and go on from there: the walk goes
        // on instead. What the net pass would report is left to it, with the net list empty, so
        // that its messages come after the device count as they do.
        reader.beQuiet();
        if (NetReading(reader, nets, devices, &tables, false, arena).read() < 0)
            DestroyNetListStruct(nets);
        else
            *netsBuilt = true;
        return count;
    });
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
