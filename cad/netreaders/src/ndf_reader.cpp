// NDF csv netlist reader. A record is read by position: ten fields, each value followed by one
// separator token. Field 1 names the net, 3 the part type, 5 the part reference and 6 the pin; a
// field that is not a value keeps what the previous record left in its buffer.
#include "ndf_reader.h"

#include <string>

#include "netconv/record_index.h"

const KeywordEntry kNdfKeywords[] = {{"\"", 1001}, {":", 1002}, {";", 1003}, {"@", 1004}};
const int kNdfKeywordCount = static_cast<int>(sizeof kNdfKeywords / sizeof kNdfKeywords[0]);
const char kNdfDelimiters[] = "\":;";

namespace {

enum { Quote = 1001, Colon = 1002, Semicolon = 1003, At = 1004 };
enum { NetName = 0, PartType = 2, PartFunction = 3, PartRef = 4, PinNr = 5, FieldCount = 10 };

const char *const kLabels[FieldCount] = {
    "(1)netName:%s",         "(2)\t\tNetType:%s", "(3)\t\tPartType:%s", "(4)\t\tPartFunction:%s",
    "(5)\t\tPartRef:%s",     "(6)\t\tPinNr:%s",   "(7)\t\tLockAt:%s",   "(8)\t\tSymbolId:%s",
    "(9)\t\tPinFunction:%s", "(10)\tPackageAt:%s",
};

// The next token. A token at the very end of the file comes with its own code (the tokenizer gives
// -2 for it) and sets atEnd. A refused token is reported and sets refused.
int nextToken(FILE *file, char *buffer, bool &atEnd, bool &refused)
{
    int code = NextToken(file, buffer, NdfTokenCapacity, kNdfKeywords, kNdfKeywordCount);
    if (ReportTokenFault(NdfTokenCapacity)) {
        refused = true;
        return Keyword_EndOfFile;
    }
    atEnd = code == Keyword_EndOfFile;
    if (atEnd && buffer[0])
        code = LookupKeyword(kNdfKeywords, kNdfKeywordCount, buffer);
    return code;
}

void finish(FILE *file)
{
    std::rewind(file);
    ResetTokenizer();
    ResetLineCounter();
    std::rewind(file);
}

enum class Record { Read, EndOfFile, Failed };

// Reads one record into the buffers. A record is complete with its ten fields and the separator
// after the last one: a file that ends anywhere before is cut short, and nothing of the record is
// kept.
Record readRecord(FILE *file, std::string (&buffers)[FieldCount])
{
    for (int i = 0; i < FieldCount; ++i) {
        NdfField field = ReadNdfField(file);
        if (i == NetName && field.kind == NdfField::EndOfFile && !field.broken)
            return Record::EndOfFile;
        if (field.broken || field.kind == NdfField::EndOfFile) {
            if (LastTokenFault() == TokenFault_None)
                FormatConverterMessage(ConverterMessage_Error, "Unexpected end of file in a record.");
            return Record::Failed;
        }
        if (i == PartType && field.kind == NdfField::Empty) {
            FormatConverterMessage(ConverterMessage_Error, "Empty PartType field.");
            return Record::Failed;
        }
        if (field.kind == NdfField::Value || (i == PartFunction && field.kind != NdfField::Empty)) {
            buffers[i] = std::move(field.text);
            if (ConverterDebugEnabled())
                FormatConverterMessage(ConverterMessage_Debug, kLabels[i], buffers[i].c_str());
        }
    }
    return Record::Read;
}

} // namespace

NdfField ReadNdfField(FILE *file)
{
    NdfField field;
    char token[NdfTokenCapacity];
    bool atEnd = false, refused = false;
    // the separator after a value: the file must go on to it
    const auto separator = [&] {
        bool last = false;
        const int code = nextToken(file, token, last, refused);
        if (refused || (code == Keyword_EndOfFile && last))
            field.broken = true;
    };
    const int code = nextToken(file, token, atEnd, refused);
    if (refused) {
        field.broken = true;
        return field;
    }
    switch (code) {
    case Keyword_EndOfFile:
        field.kind = NdfField::EndOfFile;
        return field;
    case Quote: {
        // the text up to the closing quote on the same line, blanks kept
        bool closed = false;
        NextQuotedText(file, field.text, false, &closed);
        if (ReportTokenFault(NdfTokenCapacity)) {
            field.broken = true;
            return field;
        }
        if (closed) {
            field.kind = NdfField::Value;
            separator();
        } else {
            field.kind = NdfField::Unclosed;
            field.broken = std::feof(file) != 0;
        }
        return field;
    }
    case Colon:
        field.text = ":";
        field.kind = NdfField::Empty;
        return field;
    case Semicolon:
        field.kind = NdfField::EndOfRecord;
        return field;
    case At:
        if (atEnd || nextToken(file, token, atEnd, refused) == Keyword_EndOfFile) {
            field.kind = NdfField::EndOfFile;
            field.broken = true;
            return field;
        }
        field.text = token;
        field.kind = NdfField::Value;
        if (atEnd)
            field.broken = true;
        else
            separator();
        return field;
    default:
        field.text = token;
        field.kind = NdfField::Value;
        if (atEnd)
            field.broken = true;
        else
            separator();
        return field;
    }
}

namespace {

// What the device pass makes of a record: a device for each new part reference.
class NdfDeviceBuilder {
public:
    explicit NdfDeviceBuilder(NetlistListHeader *devices) : devices_(devices)
    {
        for (auto *d = static_cast<NetlistDevice *>(devices->head); d; d = d->next)
            known_.add(d);
    }
    // false when the device could not be made
    bool record(const std::string (&buffers)[FieldCount])
    {
        const std::string &reference = buffers[PartRef];
        if (known_.find(reference))
            return true;
        NetlistDevice *device = CreateDevice(reference.c_str(), buffers[PartType].c_str(), "", "", "", "");
        if (!device)
            return false;
        AddDeviceToDeviceList(devices_, device);
        known_.add(device);
        return true;
    }

private:
    NetlistListHeader *devices_;
    netconv::NamedRecords<NetlistDevice, &NetlistDevice::reference> known_;
};

// What the net pass makes of a record that names its net: the net (made at its first record) gets
// a node.
class NdfNetBuilder {
public:
    explicit NdfNetBuilder(NetlistListHeader *nets) : nets_(nets)
    {
        for (auto *n = static_cast<NetlistNet *>(nets->head); n; n = n->next)
            byName_.add(n);
    }
    // false when a record could not be made
    bool record(const std::string (&buffers)[FieldCount])
    {
        if (buffers[NetName].empty())
            return true;
        NetlistNet *net = byName_.find(buffers[NetName]);
        if (!net) {
            net = CreateNet(buffers[NetName].c_str(), nullptr, "");
            if (!net)
                return false;
            AddNetToNetList(nets_, net);
            byName_.add(net);
        }
        NetlistNode *node = CreateNode(buffers[PartRef].c_str(), buffers[PinNr].c_str(), "", 0);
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

// Both lists of one reading in the run's arena, the records sharing their texts: a part's nodes hold
// its device's reference, the pin numbers and part types one copy each, empty fields the arena's
// empty text. The lists hold what NdfDeviceBuilder and NdfNetBuilder make of the same records, in
// the same order; the devices are made as their records are read, apart from the nodes in the arena.
// The records are taken in groups, so that the parts and nets of a group are looked up side by side:
// their index slots are asked for while the next group is read, their entries together.
class NdfSharedBuilder {
public:
    NdfSharedBuilder(NetlistArena &arena, NetlistListHeader *devices, NetlistListHeader *nets)
        : arena_(arena), devices_(devices), nets_(nets), pins_(arena), types_(arena)
    {
        for (auto *d = static_cast<NetlistDevice *>(devices->head); d; d = d->next)
            known_.add(d);
    }
    // Takes the record read into the buffers.
    void record(const std::string (&buffers)[FieldCount])
    {
        const int at = counts_[filling_]++;
        Pending &p = groups_[filling_][at];
        p.reference = buffers[PartRef];
        p.type = buffers[PartType];
        p.net = buffers[NetName];
        p.pin = buffers[PinNr];
        // The record's slots are asked for now, the entries in the slots of the record as far into
        // the group before (asked for a group's reading ago); a full group makes the group before
        // that. The requests go out one record after another, not a group's at once.
        ask(p);
        if (at < counts_[older(1)])
            askEntries(groups_[older(1)][at]);
        if (counts_[filling_] < kGroup)
            return;
        make(older(2));
        filling_ = (filling_ + 1) % kGroups;
        counts_[filling_] = 0;
    }
    // Makes the devices and nodes of the records taken so far.
    void flush()
    {
        make(older(2));
        for (int i = 0; i < counts_[filling_]; ++i)
            askEntries(groups_[filling_][i]);
        make(older(1));
        make(filling_);
    }
    bool devicesFailed() const { return devicesFailed_; }
    bool netsFailed() const { return netsFailed_; }

private:
    struct Pending {
        std::string reference, type, net, pin;
        uint32_t referenceHash = 0, netHash = 0;
    };
    static constexpr int kGroup = 16, kGroups = 3;
    // The group filled `back` groups before the one being filled.
    int older(int back) const { return (filling_ + kGroups - back) % kGroups; }

    // Asks for the index slots of the record's part and net.
    void ask(Pending &p)
    {
        p.referenceHash = netconv::hashText(p.reference);
        known_.prefetch(p.referenceHash);
        p.netHash = netconv::hashText(p.net);
        if (!p.net.empty())
            byName_.prefetch(p.netHash);
    }
    // Asks for the entries of the record's part and net, in the slots asked for before.
    void askEntries(const Pending &p)
    {
        known_.prefetchEntry(p.referenceHash);
        if (!p.net.empty())
            byName_.prefetchEntry(p.netHash);
    }
    // Makes the group's devices and nodes, in their order, and empties it.
    void make(int group)
    {
        Pending *pending = groups_[group];
        const int count = counts_[group];
        counts_[group] = 0;
        // the devices first, in their order: look-ups one after another, without the nodes' work
        // between them
        NetlistDevice *devices[kGroup];
        uint32_t words[kGroup];
        for (int i = 0; i < count; ++i)
            if ((devices[i] = device(pending[i], words[i])))
                netconv::prefetch(devices[i]); // its reference, which the node holds
        for (int i = 0; i < count && !netsFailed_; ++i)
            if (!node(pending[i], devices[i], words[i]))
                netsFailed_ = true;
    }

    // The device of the record's part, made at its first record (null when it could not be made: the
    // devices stop there, as the device pass stops).
    // `word`: the device word of its nodes (NetlistNodeDevice).
    NetlistDevice *device(const Pending &p, uint32_t &word)
    {
        const uint32_t number = known_.numberOf(p.reference, p.referenceHash);
        if (number != netconv::RecordIndex::kNone) {
            word = number + 1;
            return known_.at(number);
        }
        word = static_cast<uint32_t>(devices_->count) + 1; // the next of the list
        if (devicesFailed_)
            return nullptr;
        char *kept = arena_.KeepText(p.reference.data(), p.reference.size());
        char *type = types_.Intern(p.type.data(), p.type.size());
        char *const empty = NetlistArena::EmptyText();
        NetlistDevice *made = kept && type ? arena_.DeviceSharing(kept, type, empty, empty, empty, empty) : nullptr;
        if (!made) {
            devicesFailed_ = true;
            return nullptr;
        }
        AddDeviceToDeviceList(devices_, made);
        known_.add(made);
        return made;
    }
    // The record's node in its net (`device` null: a reference of its own); false when a record
    // could not be made.
    bool node(const Pending &p, NetlistDevice *device, uint32_t word)
    {
        if (p.net.empty())
            return true;
        NetlistNet *net = byName_.find(p.net, p.netHash);
        if (!net) {
            net = arena_.NamedNet(p.net.data(), p.net.size());
            if (!net)
                return false;
            AddNetToNetList(nets_, net);
            byName_.add(net);
        }
        char *reference = device ? device->reference : arena_.KeepText(p.reference.data(), p.reference.size());
        char *pin = pins_.Intern(p.pin.data(), p.pin.size());
        NetlistNode *made =
            reference && pin ? arena_.NodeSharing(reference, pin, NetlistArena::EmptyText(), 0, device ? word : 0)
                             : nullptr;
        if (!made)
            return false;
        // texts are kept once each until a device could not be made (a reference of its own then)
        arena_.LinkNode(net, made, !devicesFailed_);
        return true;
    }

    NetlistArena &arena_;
    NetlistListHeader *devices_;
    NetlistListHeader *nets_;
    TextPool pins_, types_;
    netconv::NamedRecords<NetlistDevice, &NetlistDevice::reference> known_;
    netconv::NamedRecords<NetlistNet, &NetlistNet::name> byName_;
    Pending groups_[kGroups][kGroup]; // the group being filled, and the two before it, not yet made
    int counts_[kGroups] = {0, 0, 0};
    int filling_ = 0;
    bool devicesFailed_ = false;
    bool netsFailed_ = false;
};

} // namespace

int ReadNdfDevices(FILE *file, NetlistListHeader *devices)
{
    if (!file || !devices)
        return -1;
    std::string buffers[FieldCount];
    NdfDeviceBuilder builder(devices);
    int result = 0;
    for (;;) {
        const Record r = readRecord(file, buffers);
        if (r == Record::EndOfFile)
            break;
        if (r == Record::Failed || !builder.record(buffers)) {
            result = -1;
            break;
        }
    }
    finish(file);
    return result < 0 ? -1 : devices->count;
}

int ReadNdfNets(FILE *file, NetlistListHeader *nets)
{
    if (!file || !nets)
        return -1;
    std::string buffers[FieldCount];
    NdfNetBuilder builder(nets);
    int result = 0;
    for (;;) {
        buffers[NetName].clear();
        const Record r = readRecord(file, buffers);
        if (r == Record::EndOfFile)
            break;
        if (r == Record::Failed || !builder.record(buffers)) {
            result = -1;
            break;
        }
    }
    finish(file);
    return result < 0 ? -1 : nets->count;
}

int ReadNdfNetsPass(FILE *file, NetlistListHeader *nets, NetlistListHeader *)
{
    return ReadNdfNets(file, nets);
}

int ReadNdfBoth(FILE *file, NetlistListHeader *devices, NetlistListHeader *nets, bool *netsBuilt)
{
    *netsBuilt = false;
    if (!file || !devices || !nets || nets->head)
        return ReadNdfDevices(file, devices);
    // The records are read as the device pass reads them, messages included. The net pass reads
    // the same records with the net name cleared before each, which the device pass never looks
    // at; so both are built from one reading. A net record that cannot be made leaves the net list
    // to a pass of its own. The devices are made from the records read whole (those the device pass
    // would have made them of) once the reading ends, so that the nodes lie together in memory as
    // the net pass lays them: the writer walks the nets' nodes.
    std::string buffers[FieldCount];
    // Reads the records to the end of the file, each handed to `take`: 0, or -1 when a record
    // could not be read.
    const auto readAll = [&](auto take) {
        for (;;) {
            buffers[NetName].clear();
            const Record r = readRecord(file, buffers);
            if (r == Record::EndOfFile)
                return 0;
            if (r == Record::Failed)
                return -1;
            take();
        }
    };
    bool netsFailed = false;
    if (NetlistArena *arena = NetlistModelArena::Current()) {
        NdfSharedBuilder lists(*arena, devices, nets);
        int result = readAll([&] { lists.record(buffers); });
        lists.flush();
        finish(file);
        if (lists.devicesFailed())
            result = -1;
        if (result < 0 || lists.netsFailed())
            DestroyNetListStruct(nets);
        else
            *netsBuilt = true;
        return result < 0 ? -1 : devices->count;
    }
    NdfDeviceBuilder devicesOf(devices);
    NdfNetBuilder netsOf(nets);
    std::string parts; // of each record its part reference and type, each ended by a NUL
    int result = readAll([&] {
        parts.append(buffers[PartRef].c_str(), buffers[PartRef].size() + 1);
        parts.append(buffers[PartType].c_str(), buffers[PartType].size() + 1);
        if (!netsFailed && !netsOf.record(buffers))
            netsFailed = true;
    });
    finish(file);
    for (size_t at = 0; at < parts.size();) {
        buffers[PartRef].assign(parts.c_str() + at);
        at += buffers[PartRef].size() + 1;
        buffers[PartType].assign(parts.c_str() + at);
        at += buffers[PartType].size() + 1;
        if (!devicesOf.record(buffers)) {
            result = -1;
            break;
        }
    }
    if (result < 0 || netsFailed)
        DestroyNetListStruct(nets);
    else
        *netsBuilt = true;
    return result < 0 ? -1 : devices->count;
}
