// OrCAD PCB II netlist reader. Both passes walk the same grammar: the header, then device entries
// "(" number type reference description [more words] pin-entries ")". Further words after the
// description are merged into the reference ("U", "1" -> "U_1") so that the reference is unique.
#include "orcad_reader.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "netconv/record_index.h"

const KeywordEntry kOrcadKeywords[] = {
    {"{", 1001}, {"}", 1002}, {"(", 1003}, {")", 1004}, {"OrCAD", 1005},
    {"PCB", 1006}, {"II", 1007}, {"Netlist", 1008}, {"Format", 1009},
};
const int kOrcadKeywordCount = static_cast<int>(sizeof kOrcadKeywords / sizeof kOrcadKeywords[0]);
const char kOrcadDelimiters[] = "{}";

namespace {

enum { Open = 1003, Close = 1004 };

class OrcadWalk {
public:
    OrcadWalk(FILE *file, bool devicePass) : file_(file), devicePass_(devicePass) {}

    // The next token's code. A token that cannot be taken as it stands (a NUL byte in it, a word
    // longer than the capacity) is reported and ends the pass as the end of the file would.
    int next()
    {
        if (faulted_)
            return code_ = Keyword_EndOfFile;
        code_ = NextToken(file_, token_, OrcadTokenCapacity, kOrcadKeywords, kOrcadKeywordCount);
        if (ReportTokenFault(OrcadTokenCapacity)) {
            faulted_ = true;
            token_[0] = '\0';
            code_ = Keyword_EndOfFile;
        }
        return code_;
    }
    const char *token() const { return token_; }
    const char *prefix() const { return devicePass_ ? "CreateDeviceList : " : "CreateNetList : "; }

    bool header()
    {
        static const int expected[8] = {1003, 1001, 1005, 1006, 1007, 1008, 1009, 1002};
        static const char *const names[8] = {"(", "{", "OrCAD", "PCB", "II", "Netlist", "FORMAT", "}"};
        for (int i = 0; i < 8; ++i) {
            if (next() != expected[i]) {
                if (faulted_)
                    return false;
                FormatConverterMessage(ConverterMessage_Error, "\"%s\" expected, found \"%s\"", names[i], token_);
                return false;
            }
        }
        return true;
    }

    void finish()
    {
        ResetTokenizer();
        ResetLineCounter();
        std::rewind(file_);
    }

    FILE *file_;
    bool devicePass_;
    bool faulted_ = false; // a refused token ended the pass (reported already)
    int code_ = Keyword_None;
    char token_[OrcadTokenCapacity];
};

// The walk of both passes. onPin is called for each pin entry with (reference, pin number, net name)
// and returns false on allocation failure; onEntry is called at the end of an entry with its pin count.
// The walk reads to the ")" that closes the netlist and the end of the file after it: a pass that
// stops anywhere before is an error with the line where it stopped, so that a netlist is never
// converted in part.
template <typename OnPin, typename OnEntry>
int walk(OrcadWalk &w, OnPin onPin, OnEntry onEntry)
{
    const auto failed = [&w] {
        w.finish();
        return -1;
    };
    const auto unexpectedEnd = [&] {
        if (!w.faulted_)
            FormatConverterMessage(ConverterMessage_Error, "Unexpected end of file");
        return failed();
    };
    const auto closeExpected = [&] {
        if (!w.faulted_)
            FormatConverterMessage(ConverterMessage_Error, "\")\" expected, found \"%s\"", w.token());
        return failed();
    };
    if (!w.header())
        return failed();
    static const char *const labels[4] = {"(0) Entry number = %s", "(1) Device Type = %s",
                                          "(2) Device Reference = %s", "(3) Device Description = %s"};
    std::string fields[4];
    std::string reference, description, pinNumber, netName;
    int code = w.next();
    while (code == Open) {
        // Entry number, type, reference and description. Exports leave the description out for
        // parts without a value: a "(" or ")" in its place starts the pins or ends the entry.
        bool ownCode = false;
        for (int i = 0; i < 4; ++i) {
            code = w.next();
            if (code == Keyword_EndOfFile)
                return unexpectedEnd();
            ownCode = i == 3 && (code == Open || code == Close);
            fields[i] = ownCode ? "" : w.token();
            if (ConverterDebugEnabled()) {
                std::string format = std::string(w.prefix()) + labels[i];
                FormatConverterMessage(ConverterMessage_Debug, format.c_str(), fields[i].c_str());
            }
        }
        const std::string &type = fields[1];
        reference = fields[2];
        description = fields[3];
        // further words merge into the reference
        const int entryLine = GetLineCounter();
        bool merged = false;
        if (!ownCode)
            code = w.next();
        while (code != Open && code != Close) {
            if (code == Keyword_EndOfFile)
                return unexpectedEnd();
            if (1 + reference.size() + description.size() >= OrcadTokenCapacity) {
                FormatConverterMessage(ConverterMessage_Error, "Merged device name longer than %d characters.",
                                       OrcadTokenCapacity - 1);
                return failed();
            }
            reference += '_';
            reference += description;
            description = w.token();
            merged = true;
            code = w.next();
        }
        if (merged && w.devicePass_) {
            const int current = GetLineCounter();
            SetLineCounter(entryLine);
            FormatConverterMessage(ConverterMessage_Warning, "\tMerge tokens to form a unique device name : %s",
                                   reference.c_str());
            SetLineCounter(current);
        }
        int pins = 0;
        while (code == Open) {
            if (w.next() == Keyword_EndOfFile)
                return unexpectedEnd();
            pinNumber = w.token();
            if (w.next() == Keyword_EndOfFile)
                return unexpectedEnd();
            netName = w.token();
            if (ConverterDebugEnabled()) {
                FormatConverterMessage(ConverterMessage_Debug, "%s(5) Pin Number = %s", w.prefix(), pinNumber.c_str());
                FormatConverterMessage(ConverterMessage_Debug, "%s(6) Net Name = %s", w.prefix(), netName.c_str());
            }
            code = w.next();
            if (code != Close && code != Keyword_EndOfFile)
                code = w.next();
            if (code == Keyword_EndOfFile)
                return unexpectedEnd();
            if (code != Close)
                return closeExpected();
            ++pins;
            if (!onPin(reference, pinNumber, netName))
                return failed();
            code = w.next();
        }
        // the entry's closing ")"
        if (code == Keyword_EndOfFile)
            return unexpectedEnd();
        if (code != Close)
            return closeExpected();
        onEntry(reference, description, type, pins);
        code = w.next(); // "(" of the next entry, or the ")" that closes the netlist
    }
    FormatConverterMessage(ConverterMessage_Debug, "%s(X) Token = %s", w.prefix(), w.token());
    // The ")" that closes the netlist, then nothing but the DOS end-of-file byte older tools append.
    const bool closedAtEnd = code == Keyword_EndOfFile && std::string_view(w.token()) == ")";
    if (code == Keyword_EndOfFile && !closedAtEnd)
        return unexpectedEnd();
    if (code != Close && !closedAtEnd)
        return closeExpected();
    while (code != Keyword_EndOfFile) {
        code = w.next();
        if (*w.token() && std::string_view(w.token()) != "\x1a") {
            FormatConverterMessage(ConverterMessage_Error, "End of file expected, found \"%s\"", w.token());
            return failed();
        }
    }
    if (w.faulted_)
        return failed();
    w.finish();
    return 0;
}

// What the device pass makes of an entry: a device for each new reference with pins.
class DeviceBuilder {
public:
    explicit DeviceBuilder(NetlistListHeader *devices) : devices_(devices)
    {
        for (auto *d = static_cast<NetlistDevice *>(devices->head); d; d = d->next)
            known_.add(d);
    }
    void entry(const std::string &reference, const std::string &description, const std::string &type, int pins)
    {
        if (pins == 0 || failed_ || known_.find(reference))
            return;
        NetlistDevice *device = CreateDevice(reference.c_str(), description.c_str(), type.c_str(), "", "", "");
        if (!device || !AddDeviceToDeviceList(devices_, device)) {
            if (device)
                DestroyDevice(device);
            failed_ = true;
            return;
        }
        known_.add(device);
    }
    bool failed() const { return failed_; }

private:
    NetlistListHeader *devices_;
    netconv::NamedRecords<NetlistDevice, &NetlistDevice::reference> known_;
    bool failed_ = false;
};

// What the net pass makes of a pin entry: the net of its name (made at its first pin) gets a node.
class NetBuilder {
public:
    explicit NetBuilder(NetlistListHeader *nets) : nets_(nets)
    {
        for (auto *n = static_cast<NetlistNet *>(nets->head); n; n = n->next)
            byName_.add(n);
    }
    // false when a record could not be made
    bool pin(const std::string &reference, const std::string &pinNumber, const std::string &netName)
    {
        NetlistNet *net = byName_.find(netName);
        if (!net) {
            net = CreateNet(netName.c_str(), nullptr, "");
            if (!net)
                return false;
            AddNetToNetList(nets_, net);
            byName_.add(net);
        }
        NetlistNode *node = CreateNode(reference.c_str(), "", pinNumber.c_str(), 0);
        if (!node)
            return false;
        if (!NetAddNodeLinked(net, node))
            DestroyNode(node);
        return true;
    }

private:
    NetlistListHeader *nets_;
    netconv::NamedRecords<NetlistNet, &NetlistNet::name> byName_;
};

// Both lists of one reading in the run's arena, the records sharing their texts: the nodes of an
// entry hold one copy of its reference (the device's, once there is one), the pin numbers one copy
// each, the empty pin name the arena's empty text. The lists hold what DeviceBuilder and NetBuilder
// make of the same entries, in the same order; the devices are made after their entries' nodes, as
// the passes make them, apart from the nodes in the arena, so that the nodes still lie together.
// A device is held in a small record of its texts until the reading ends, and its record made
// then, once the look-up tables are gone, so that those tables and the device records never take
// room at the same time. The entries are taken in groups (some sixteen pins), so that the devices
// and nets of a group are looked up side by side: their index slots, entries, records and first
// nodes, which lie anywhere, are asked for together.
class OrcadSharedBuilder {
public:
    OrcadSharedBuilder(NetlistArena &arena, NetlistListHeader *devices, NetlistListHeader *nets)
        : arena_(arena), devices_(devices), nets_(nets), numbers_(arena), values_(arena)
    {
        for (auto *d = static_cast<NetlistDevice *>(devices->head); d; d = d->next)
            if (!known_.find(d->reference ? d->reference : ""))
                if (PendingDevice *p = hold({d->reference, d->value, d->type, d}))
                    known_.add(p);
    }
    void pin(const std::string &reference, const std::string &pinNumber, const std::string &netName)
    {
        if (entryCount_ == 0 || entries_[entryCount_ - 1].complete)
            open(reference);
        Pin &p = pins_[pinCount_++];
        p.number = pinNumber;
        p.net = netName;
        // the net's slot is asked for now, its entry a few pins on, its record when the group is
        // made: the look-ups of a group find what they read at hand
        p.hash = netconv::hashText(p.net);
        byName_.prefetch(p.hash);
        if (pinCount_ > kLag)
            byName_.prefetchEntry(pins_[pinCount_ - 1 - kLag].hash);
        ++entries_[entryCount_ - 1].pinsTaken;
        if (pinCount_ == kPins) // an entry of many pins: its pins so far
            flush();
    }
    void entry(const std::string &reference, const std::string &description, const std::string &type, int pins)
    {
        if (entryCount_ == 0 || entries_[entryCount_ - 1].complete)
            open(reference);
        Entry &e = entries_[entryCount_ - 1];
        e.complete = true;
        e.description = description;
        e.type = type;
        e.pins = pins;
        if (entryCount_ == kEntries || pinCount_ + 8 > kPins)
            flush();
    }
    // Makes what the entries taken so far make; the pins of an entry not read whole are dropped
    // with it (the reading failed there).
    void finish()
    {
        while (entryCount_ > 0 && !entries_[entryCount_ - 1].complete) {
            pinCount_ -= entries_[entryCount_ - 1].pinsTaken;
            --entryCount_;
        }
        flush();
        known_.clear();
        byName_.clear();
        // the devices' records, in their order, each piece of held devices let go once made
        char *const empty = NetlistArena::EmptyText();
        for (size_t n = 0; n < heldCount_; ++n) {
            PendingDevice &p = held_[n / kHeldPiece][n % kHeldPiece];
            if (!p.made && !madeFailed_) {
                NetlistDevice *device = arena_.DeviceSharing(p.reference, p.value, p.type, empty, empty, empty);
                if (device)
                    AddDeviceToDeviceList(devices_, device);
                else
                    madeFailed_ = failed_ = true; // the devices stop there, as the device pass stops
            }
            if (n % kHeldPiece == kHeldPiece - 1)
                held_[n / kHeldPiece].reset();
        }
        held_.clear();
        heldCount_ = 0;
    }
    bool failed() const { return failed_; }
    // true once a record could not be made (the net list is then left to a pass of its own)
    bool netsFailed() const { return netsFailed_; }

private:
    struct Entry {
        std::string reference, description, type;
        int pins = 0, pinsTaken = 0;
        bool complete = false;
        bool begun = false; // its nodes have been made in an earlier group
        uint32_t hash = 0;
    };
    struct Pin {
        std::string number, net;
        uint32_t hash = 0;
        NetlistNet *found = nullptr; // the net of the name, when there is one
    };
    static constexpr int kEntries = 8, kPins = 16, kLag = 6;

    // A device of the reading before its record is made (`made`: a record listed before it).
    struct PendingDevice {
        char *reference;
        char *value;
        char *type;
        NetlistDevice *made;
    };
    static constexpr size_t kHeldPiece = 1024;
    // Keeps the device among the held ones (pieces that never move, so the look-up table may point
    // into them); null after "Out of memory." when there is no room.
    PendingDevice *hold(const PendingDevice &device)
    {
        const size_t at = heldCount_ % kHeldPiece;
        if (at == 0) {
            try {
                held_.emplace_back(new PendingDevice[kHeldPiece]);
            } catch (const std::bad_alloc &) {
                FormatConverterMessage(ConverterMessage_Error, "Out of memory.");
                return nullptr;
            }
        }
        PendingDevice *p = &held_.back()[at];
        *p = device;
        ++heldCount_;
        return p;
    }

    void open(const std::string &reference)
    {
        Entry &e = entries_[entryCount_++];
        e.reference = reference;
        e.pins = e.pinsTaken = 0;
        e.complete = e.begun = false;
        e.hash = netconv::hashText(e.reference);
        known_.prefetch(e.hash);
    }

    void flush()
    {
        if (entryCount_ == 0)
            return;
        for (int k = 0; k < entryCount_; ++k)
            known_.prefetchEntry(entries_[k].hash);
        for (int i = pinCount_ > kLag ? pinCount_ - kLag : 0; i < pinCount_; ++i)
            byName_.prefetchEntry(pins_[i].hash);
        for (int i = 0; i < pinCount_; ++i)
            if ((pins_[i].found = byName_.find(pins_[i].net, pins_[i].hash)))
                netconv::prefetch(pins_[i].found);
        for (int i = 0; i < pinCount_; ++i)
            if (pins_[i].found)
                netconv::prefetch(pins_[i].found->nodes);
        int pin = 0;
        for (int k = 0; k < entryCount_; ++k) {
            Entry &e = entries_[k];
            for (int n = 0; n < e.pinsTaken; ++n, ++pin) {
                if (netsFailed_)
                    continue;
                if (!e.begun) {
                    // the entry's reference: the device's, or a copy that its device, made at the
                    // entry's end as the next of the list, will hold
                    const uint32_t number = known_.numberOf(e.reference, e.hash);
                    PendingDevice *device = number == netconv::RecordIndex::kNone ? nullptr : known_.at(number);
                    entryReference_ = device ? device->reference : arena_.KeepText(e.reference.data(), e.reference.size());
                    entryDevice_ = (device ? number : static_cast<uint32_t>(heldCount_)) + 1;
                    e.begun = true;
                    if (!entryReference_) {
                        netsFailed_ = true;
                        continue;
                    }
                }
                if (!link(pins_[pin]))
                    netsFailed_ = true;
            }
            if (e.complete)
                made(e);
        }
        // an entry still open goes on in the next group with its reference
        const bool open = !entries_[entryCount_ - 1].complete;
        if (open) {
            std::swap(entries_[0], entries_[entryCount_ - 1]);
            entries_[0].pinsTaken = 0;
        } else {
            entryReference_ = nullptr;
        }
        entryCount_ = open ? 1 : 0;
        pinCount_ = 0;
    }

    // What the device pass makes at the end of an entry.
    void made(const Entry &e)
    {
        char *kept = e.begun ? entryReference_ : nullptr;
        entryReference_ = nullptr;
        if (e.pins == 0 || failed_ || known_.find(e.reference, e.hash))
            return;
        if (!kept)
            kept = arena_.KeepText(e.reference.data(), e.reference.size());
        char *value = values_.Intern(e.description.data(), e.description.size());
        char *kind = values_.Intern(e.type.data(), e.type.size());
        PendingDevice *device = kept && value && kind ? hold({kept, value, kind, nullptr}) : nullptr;
        if (!device) {
            failed_ = true;
            return;
        }
        known_.add(device);
    }

    // The pin's node in its net (made at its first pin); false when a record could not be made.
    bool link(const Pin &p)
    {
        NetlistNet *net = p.found ? p.found : byName_.find(p.net, p.hash); // an earlier pin may have made it
        if (!net) {
            net = arena_.NamedNet(p.net.data(), p.net.size());
            if (!net)
                return false;
            AddNetToNetList(nets_, net);
            byName_.add(net);
        }
        char *number = numbers_.Intern(p.number.data(), p.number.size());
        NetlistNode *node =
            number ? arena_.NodeSharing(entryReference_, NetlistArena::EmptyText(), number, 0, entryDevice_) : nullptr;
        if (!node)
            return false;
        // texts are kept once each until a device could not be made (its entries' references are
        // copies of their own from then on)
        arena_.LinkNode(net, node, !failed_);
        return true;
    }

    NetlistArena &arena_;
    NetlistListHeader *devices_;
    NetlistListHeader *nets_;
    TextPool numbers_, values_;
    netconv::NamedRecords<PendingDevice, &PendingDevice::reference> known_;
    netconv::NamedRecords<NetlistNet, &NetlistNet::name> byName_;
    std::vector<std::unique_ptr<PendingDevice[]>> held_;
    size_t heldCount_ = 0;
    bool madeFailed_ = false;
    Entry entries_[kEntries];
    Pin pins_[kPins];
    int entryCount_ = 0, pinCount_ = 0;
    char *entryReference_ = nullptr; // the reference of the entry whose nodes are being made
    uint32_t entryDevice_ = 0;       // the device word of its nodes (NetlistNodeDevice)
    bool failed_ = false;
    bool netsFailed_ = false;
};

} // namespace

int ReadOrcadDevices(FILE *file, NetlistListHeader *devices)
{
    if (!file || !devices)
        return -1;
    OrcadWalk w(file, true);
    DeviceBuilder builder(devices);
    const int result = walk(
        w, [](const std::string &, const std::string &, const std::string &) { return true; },
        [&](const std::string &reference, const std::string &description, const std::string &type, int pins) {
            builder.entry(reference, description, type, pins);
        });
    if (result < 0 || builder.failed())
        return -1;
    return devices->count;
}

int ReadOrcadNets(FILE *file, NetlistListHeader *nets)
{
    if (!file || !nets)
        return -1;
    OrcadWalk w(file, false);
    NetBuilder builder(nets);
    const int result = walk(
        w,
        [&](const std::string &reference, const std::string &pinNumber, const std::string &netName) {
            return builder.pin(reference, pinNumber, netName);
        },
        [](const std::string &, const std::string &, const std::string &, int) {});
    if (result < 0)
        return -1;
    return nets->count;
}

int ReadOrcadNetsPass(FILE *file, NetlistListHeader *nets, NetlistListHeader *)
{
    return ReadOrcadNets(file, nets);
}

int ReadOrcadBoth(FILE *file, NetlistListHeader *devices, NetlistListHeader *nets, bool *netsBuilt)
{
    *netsBuilt = false;
    if (!file || !devices || !nets || nets->head)
        return ReadOrcadDevices(file, devices);
    // The walk is the device pass's, messages included; the net pass would walk the same tokens
    // after it, so its nets are built on the way. A net record that cannot be made leaves the net
    // list to a pass of its own. The devices are made from the entries read whole, in their order,
    // once the walk ends, so that the nodes lie together in memory as the net pass lays them: the
    // writer walks the nets' nodes.
    OrcadWalk w(file, true);
    bool netsFailed = false;
    if (NetlistArena *arena = NetlistModelArena::Current()) {
        OrcadSharedBuilder lists(*arena, devices, nets);
        const int result = walk(
            w,
            [&](const std::string &reference, const std::string &pinNumber, const std::string &netName) {
                lists.pin(reference, pinNumber, netName);
                return true;
            },
            [&](const std::string &reference, const std::string &description, const std::string &type, int pins) {
                lists.entry(reference, description, type, pins);
            });
        lists.finish();
        netsFailed = lists.netsFailed();
        const bool failed = result < 0 || lists.failed();
        if (failed || netsFailed)
            DestroyNetListStruct(nets);
        else
            *netsBuilt = true;
        return failed ? -1 : devices->count;
    }
    DeviceBuilder devicesOf(devices);
    NetBuilder netsOf(nets);
    std::string entries; // of each entry with pins its reference, description and type, each ended by a NUL
    const int result = walk(
        w,
        [&](const std::string &reference, const std::string &pinNumber, const std::string &netName) {
            if (!netsFailed && !netsOf.pin(reference, pinNumber, netName))
                netsFailed = true;
            return true;
        },
        [&](const std::string &reference, const std::string &description, const std::string &type, int pins) {
            if (pins == 0)
                return;
            entries.append(reference.c_str(), reference.size() + 1);
            entries.append(description.c_str(), description.size() + 1);
            entries.append(type.c_str(), type.size() + 1);
        });
    for (size_t at = 0; at < entries.size();) {
        const std::string reference(entries.c_str() + at);
        at += reference.size() + 1;
        const std::string description(entries.c_str() + at);
        at += description.size() + 1;
        const std::string type(entries.c_str() + at);
        at += type.size() + 1;
        devicesOf.entry(reference, description, type, 1);
    }
    const bool failed = result < 0 || devicesOf.failed();
    if (failed || netsFailed)
        DestroyNetListStruct(nets);
    else
        *netsBuilt = true;
    return failed ? -1 : devices->count;
}
