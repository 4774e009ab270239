// ermadon: the KXL writer library of the netlist converters.
//
// WriteNetList writes the converter context's lists, parts and nets, as a KXL 2.0 file: once, whole,
// into a folder of its own beside the output, from where one rename puts it over the output when
// complete, so a failed or killed call leaves the output as it was. The file is written straight
// from the context's records in one pass over small tables of record numbers, so that a netlist of
// a million pins costs neither a second copy of itself nor a hash map per part. WriteDeviceList writes nothing; it checks what would fail
// the file. What the KXL reader would refuse is left out with a warning that names it, so that every
// file written reads back; a device or net name too long for a KXL word fails the call instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "enginecontext.h"
#include "netconv/converter_library.h"
#include "netconv/record_index.h"

#include <qvplatform/writefile.h>

#define ERMADON_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t kMaxWord = 1024; // the KXL reader cuts longer words

// ---- messages ------------------------------------------------------------------------------------

// Delivers the library's messages to the caller's callback whatever its verbosity, one line each.
class Messenger {
public:
    explicit Messenger(EngineContext *engine) : engine_(engine) {}

    void send(int32_t kind, const char *text)
    {
        if (!engine_ || !engine_->messageCallback)
            return;
        std::string line = kind == EngineMessage_Error ? "Error: " : "Warning: ";
        line += text;
        line += '\n';
        EngineMessage message{};
        message.kind = kind;
        message.level = kind == EngineMessage_Error ? 1 : 2;
        message.text = line.c_str();
        engine_->messageCallback(engine_->messageUserData, &message);
    }

    void error(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        sendV(EngineMessage_Error, format, args);
        va_end(args);
    }
    void warning(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        sendV(EngineMessage_Warning, format, args);
        va_end(args);
    }

private:
    void sendV(int32_t kind, const char *format, va_list args)
    {
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (n < 0)
            return;
        std::string text(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(n));
        send(kind, text.c_str());
    }

    EngineContext *engine_;
};

// ---- what the KXL reader reads back ----------------------------------------------------------------

// One of the words; letter case ignored (ASCII) when asked. Words of another length are passed over
// before they are compared.
bool oneOf(std::string_view text, std::initializer_list<std::string_view> words, bool ignoreCase)
{
    for (const std::string_view word : words) {
        if (word.size() != text.size())
            continue;
        if (ignoreCase ? std::equal(text.begin(), text.end(), word.begin(),
                                    [](char a, char b) {
                                        const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
                                        return up(a) == up(b);
                                    })
                       : text == word)
            return true;
    }
    return false;
}

// A quoted KXL word ends at a double quote or a line end and is cut after 1,024 characters.
bool quotable(std::string_view text)
{
    return text.size() <= kMaxWord && text.find_first_of("\"\n\r") == std::string_view::npos;
}

#define KXL_DESIGN_KEYWORDS                                                                                  \
    "DESIGN", "END_DESIGN", "DESIGN_ADAPTER", "END_DESIGN_ADAPTER", "DESIGN_COMPONENT", "END_DESIGN_COMPONENT", \
        "DESIGN_PARALLEL_IO", "END_DESIGN_PARALLEL_IO", "PART_LIST", "END_PART_LIST", "NETLIST", "END_NETLIST",    \
        "NET_LIST", "END_NET_LIST"

// A part name: the first word of a part entry and of a part terminal.
bool readableReference(std::string_view text)
{
    return !text.empty() && quotable(text) &&
           !oneOf(text,
                  {KXL_DESIGN_KEYWORDS, "INPUT", "OUTPUT", "INOUT", "-", ";", ":", ",", "DESIGN_REVISION",
                   "KXL_SYNTAX_VERSION"},
                  true);
}

// A component name: the second word of a part entry.
bool readableComponent(std::string_view text)
{
    return quotable(text) && !oneOf(text, {";", ":", ","}, true) && text != "END_PART_LIST";
}

// A net name: the first word of a net.
bool readableNet(std::string_view text)
{
    return !text.empty() && quotable(text) &&
           !oneOf(text, {KXL_DESIGN_KEYWORDS, ";", ":", ",", "DESIGN_REVISION", "KXL_SYNTAX_VERSION"}, true);
}

// A port name or pin number inside a terminal; "-" stands for a missing one.
bool readablePortText(std::string_view text)
{
    return !text.empty() && text != "-" && quotable(text) && !oneOf(text, {";", ":", ","}, true) &&
           text != "END_NETLIST" && text != "END_NET_LIST";
}

std::string_view view(const char *text)
{
    return text ? std::string_view(text) : std::string_view();
}

// The file-name part of a path without its last extension.
std::string designName(const char *path)
{
    std::string_view name = view(path);
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);
    return std::string(name);
}

// ---- the netlist as the file holds it ------------------------------------------------------------

using netconv::hashText;
using netconv::RecordIndex;

// Builds what the KXL file and the csv file hold from the converter context alone: the parts, the
// nets and each net's terminals, in the order in which the lists name them. The texts stay in the
// context's records (the caller keeps them until the writer returns); the tables hold only record
// numbers. What is left out, and why, is said as it is met.
class KxlBuilder {
public:
    KxlBuilder(ConverterContext *context, Messenger &messenger) : context_(context), messenger_(messenger) {}

    bool build()
    {
        design_ = designName(view(context_->inputPath).empty() ? context_->outputPath : context_->inputPath);
        if (!quotable(design_)) {
            messenger_.warning("Design name \"%s\" cannot be written to KXL; \"UNKNOWN\" used.", design_.c_str());
            design_ = "UNKNOWN";
        }
        if (!namesFit())
            return false;
        addDevices();
        addNets();
        return true;
    }

    // A device or net name longer than a KXL word would be cut, and leaving its record out would lose
    // it: the netlist is not written at all. Both Write calls check both lists, so that the device
    // part is not written for a netlist whose net part cannot be.
    bool namesFit()
    {
        const auto fits = [&](const char *what, int32_t index, std::string_view name) {
            if (name.size() <= kMaxWord)
                return true;
            messenger_.error("%s %d (\"%s...\"): the name is longer than %zu characters; no KXL file written.", what,
                             index, std::string(name.substr(0, 40)).c_str(), kMaxWord);
            return false;
        };
        if (NetlistListHeader *list = context_->devices) {
            NetlistDevice *device = static_cast<NetlistDevice *>(list->head);
            for (int32_t index = 1; device && index <= list->count; ++index, device = device->next) {
                if (!fits("Device", index, view(device->reference)))
                    return false;
                ++devicesListed_;
            }
        }
        if (NetlistListHeader *list = context_->nets) {
            int32_t index = 1;
            for (NetlistNet *net = static_cast<NetlistNet *>(list->head); net; ++index, net = net->next) {
                if (!fits("Net", index, view(net->name)))
                    return false;
                ++netsListed_;
            }
        }
        return true;
    }

    // Writes the KXL 2.0 file (pin numbers as port keys, directions): the part list with its column,
    // then the net list with its part, pin name and pin number columns. 0, or 4 after the error.
    int writeKxl(const std::string &path)
    {
        Output out;
        if (!out.open(path)) {
            databaseError("Unable to open output file");
            return 4;
        }
        out.put("KXL_SYNTAX_VERSION  \"2.0\";\n\nDESIGN              ");
        out.quoted(design_);
        out.put("\nDESIGN_REVISION     \"UNKNOWN\";\n\nPART_LIST\n");
        size_t partLongest = 0;
        for (const Part &p : parts_)
            partLongest = std::max(partLongest, p.idLength);
        const long partWidth = static_cast<long>(partLongest) + 2;
        for (const Part &p : parts_) {
            out.put("    ");
            out.quoted(std::string_view(p.id, p.idLength));
            out.spaces(partWidth - static_cast<long>(p.idLength));
            out.quoted(view(p.component));
            out.put(";\n");
        }
        out.put("END_PART_LIST\n\n");

        size_t nameLongest = 0, numberLongest = 0;
        bool numberMissing = false;
        for (const Terminal &t : terminals_) {
            if (t.flags & kHasName)
                nameLongest = std::max(nameLongest, std::strlen(t.node->pinName));
            if (t.flags & kHasNumber)
                numberLongest = std::max(numberLongest, std::strlen(t.node->pinNumber));
            else
                numberMissing = true;
        }
        if (numberMissing)
            messenger_.warning("Not all ports have port numbers specified");
        const long nameWidth = static_cast<long>(nameLongest) + 2;
        const long numberWidth = static_cast<long>(numberLongest) + 2;

        out.put("NET_LIST\n");
        for (const Net &net : nets_) {
            out.put("    ");
            out.quoted(view(net.name));
            out.put(":");
            bool first = true;
            for (uint32_t r = net.firstRun; r != kNone; r = runs_[r].next) {
                for (uint32_t i = runs_[r].begin; i < runs_[r].end; ++i) {
                    prefetchTerminal(i);
                    const Terminal &t = terminals_[i];
                    const Part &part = parts_[t.part];
                    const char *dir = directionWord(direction(*t.node));
                    if (!first)
                        out.put(",");
                    first = false;
                    out.put("\n        ");
                    out.quoted(std::string_view(part.id, part.idLength));
                    out.spaces(partWidth - static_cast<long>(part.idLength));
                    if (t.flags & kHasName) {
                        const std::string_view name = t.node->pinName;
                        out.quoted(name);
                        out.spaces(nameWidth - static_cast<long>(name.size()));
                    } else {
                        out.put("-");
                        out.spaces(nameWidth + 1);
                    }
                    if (t.flags & kHasNumber) {
                        const std::string_view number = t.node->pinNumber;
                        out.quoted(number);
                        if (*dir)
                            out.spaces(numberWidth - static_cast<long>(number.size()));
                    } else {
                        out.put("-");
                        if (*dir)
                            out.spaces(numberWidth + 1);
                    }
                    out.put(dir);
                }
            }
            out.put(";\n");
        }
        out.put("END_NET_LIST\n\nEND_DESIGN\n");
        if (!out.close()) {
            databaseError("Unable to write output file '%s'", path.c_str());
            return 4;
        }
        return 0;
    }

    // Asks the memory for what the terminals a few places on will be written with: their nodes and
    // parts first, then the texts those name (terminals are mostly written in their order).
    void prefetchTerminal(uint32_t i) const
    {
        constexpr uint32_t kFar = 16, kNear = 8;
        if (i + kFar < terminals_.size()) {
            const Terminal &t = terminals_[i + kFar];
            __builtin_prefetch(t.node);
            __builtin_prefetch(&parts_[t.part]);
        }
        if (i + kNear < terminals_.size()) {
            const Terminal &t = terminals_[i + kNear];
            __builtin_prefetch(parts_[t.part].id);
        }
    }

    // One row per terminal in KXL order.
    bool writeCsv(const std::string &path)
    {
        Output out;
        if (!out.open(path))
            return false;
        out.put("Net,Part,PinName,PinNumber,Direction\n");
        for (const Net &net : nets_) {
            for (uint32_t r = net.firstRun; r != kNone; r = runs_[r].next) {
                for (uint32_t i = runs_[r].begin; i < runs_[r].end; ++i) {
                    const Terminal &t = terminals_[i];
                    const Part &part = parts_[t.part];
                    csvField(out, view(net.name));
                    out.put(",");
                    csvField(out, std::string_view(part.id, part.idLength));
                    out.put(",");
                    csvField(out, (t.flags & kHasName) ? view(t.node->pinName) : std::string_view());
                    out.put(",");
                    csvField(out, (t.flags & kHasNumber) ? view(t.node->pinNumber) : std::string_view());
                    out.put(",");
                    out.put(directionWord(direction(*t.node)));
                    out.put("\n");
                }
            }
        }
        return out.close();
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    enum : uint8_t { kHasName = 1, kHasNumber = 2 };

    struct Part {
        const char *id;
        const char *component;
        size_t idLength;
        uint64_t small[2]; // the pin numbers and names "1" to "64" its ports have (see addPort)
        uint64_t head;     // headOf(id)
    };
    struct Net {
        const char *name;
        uint32_t firstRun;
        uint32_t lastRun;
    };
    // The terminals that one net of the context adds to a net of the file: a name met again adds a
    // run to the net that first had it.
    struct Run {
        uint32_t begin, end, next;
    };
    // A part's port connected to a net: the node it comes from, its part and net, and which of the
    // node's pin name and number it is written with.
    struct Terminal {
        const NetlistNode *node;
        uint32_t part;
        uint32_t net : 30;
        uint32_t flags : 2;
    };

    // The output file, written in large pieces.
    class Output {
    public:
        ~Output()
        {
            if (fd_ >= 0)
                ::close(fd_);
        }
        bool open(const std::string &path)
        {
            fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            buffer_.reset(new char[kSize]);
            return fd_ >= 0;
        }
        void put(std::string_view text)
        {
            while (!text.empty()) {
                if (used_ == kSize)
                    flush();
                const size_t n = std::min(text.size(), kSize - used_);
                std::memcpy(buffer_.get() + used_, text.data(), n);
                used_ += n;
                text.remove_prefix(n);
            }
        }
        void put(char c)
        {
            if (used_ == kSize)
                flush();
            buffer_[used_++] = c;
        }
        void quoted(std::string_view text)
        {
            put('"');
            put(text);
            put('"');
        }
        void spaces(long count)
        {
            static const char kSpaces[] = "                                                                ";
            while (count > 0) {
                const size_t chunk = count > 64 ? 64 : static_cast<size_t>(count);
                put(std::string_view(kSpaces, chunk));
                count -= static_cast<long>(chunk);
            }
        }
        // Writes what is left; false when any write failed.
        bool close()
        {
            flush();
            const bool closed = ::close(fd_) == 0;
            fd_ = -1;
            return closed && !failed_;
        }

    private:
        static constexpr size_t kSize = 256 * 1024;
        void flush()
        {
            const char *at = buffer_.get();
            size_t left = used_;
            used_ = 0;
            while (left && !failed_) {
                const ssize_t n = ::write(fd_, at, left);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    failed_ = true;
                    break;
                }
                at += n;
                left -= static_cast<size_t>(n);
            }
        }
        int fd_ = -1;
        std::unique_ptr<char[]> buffer_;
        size_t used_ = 0;
        bool failed_ = false;
    };

    static void csvField(Output &out, std::string_view value)
    {
        if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
            out.put(value);
            return;
        }
        out.put('"');
        for (char c : value) {
            if (c == '"')
                out.put('"');
            out.put(c);
        }
        out.put('"');
    }

    static int32_t direction(const NetlistNode &node)
    {
        return node.direction >= 1 && node.direction <= 3 ? node.direction : 0;
    }
    static const char *directionWord(int32_t direction)
    {
        switch (direction) {
        case 1:
            return "INPUT";
        case 2:
            return "OUTPUT";
        case 3:
            return "INOUT";
        default:
            return "";
        }
    }

    // An error as the file writer reports it: its text cut to a message's room.
    void databaseError(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[EngineMessage_TextSize];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        messenger_.send(EngineMessage_Error, text);
    }

    // The first eight bytes of a name, the rest zero: most references are told apart by it alone.
    static uint64_t headOf(std::string_view name)
    {
        uint64_t head = 0;
        std::memcpy(&head, name.data(), std::min<size_t>(name.size(), 8));
        return head;
    }
    bool samePart(uint32_t p, std::string_view reference, uint64_t head) const
    {
        const Part &part = parts_[p];
        return part.idLength == reference.size() && part.head == head &&
               (reference.size() <= 8 || std::memcmp(part.id + 8, reference.data() + 8, reference.size() - 8) == 0);
    }

    void addDevices()
    {
        NetlistListHeader *list = context_->devices;
        if (!list)
            return;
        // the records the lists hold, as namesFit() walked them (a header's count is not trusted)
        parts_.reserve(devicesListed_);
        partIndex_.reserve(devicesListed_);
        NetlistDevice *device = static_cast<NetlistDevice *>(list->head);
        for (int32_t index = 1; device && index <= list->count; ++index, device = device->next) {
            const std::string_view reference = view(device->reference);
            if (reference.empty()) {
                messenger_.warning("Device %d has an empty reference; left out.", index);
                continue;
            }
            if (!readableReference(reference)) {
                messenger_.warning("Device \"%s\": the reference cannot be written to KXL; left out.",
                                   device->reference);
                continue;
            }
            const uint32_t number = static_cast<uint32_t>(parts_.size());
            const uint64_t head = headOf(reference);
            if (partIndex_.findOrAdd(hashText(reference), number,
                                     [&](uint32_t p) { return samePart(p, reference, head); }) != RecordIndex::kNone) {
                messenger_.warning("Device \"%s\" is listed more than once; the repetition is left out.",
                                   device->reference);
                continue;
            }
            // The component: the value, else the part, else the type, else the reference; a name the
            // KXL reader would refuse passes to the next one (the reference always reads back).
            const char *component = device->reference;
            for (const char *candidate : {device->value, device->part, device->type}) {
                if (!candidate || !*candidate)
                    continue;
                if (readableComponent(candidate)) {
                    component = candidate;
                    break;
                }
                messenger_.warning("Device \"%s\": the component \"%s\" cannot be written to KXL; the next "
                                   "name is used.",
                                   device->reference, candidate);
            }
            parts_.push_back({device->reference, component, reference.size(), {0, 0}, head});
        }
    }

    void addNets()
    {
        NetlistListHeader *list = context_->nets;
        if (!list)
            return;
        nets_.reserve(netsListed_);
        runs_.reserve(netsListed_);
        netIndex_.reserve(netsListed_);
        // The walk over nets and nodes runs kAhead steps ahead of the work and asks the memory for
        // what the work will need there: the slot of a node's part, then the part itself, so that
        // the records, which lie anywhere, come in side by side rather than one after another.
        constexpr size_t kAhead = 32, kPartAhead = 12;
        struct Step {
            NetlistNet *net;
            const NetlistNode *node; // null: the step that starts the net
            int32_t index;
            uint32_t hash;
        };
        Step ring[kAhead];
        size_t produced = 0, done = 0;
        NetlistNet *walkNet = static_cast<NetlistNet *>(list->head);
        const NetlistNode *walkNode = nullptr;
        bool inNet = false;
        int32_t walkIndex = 1;
        const auto produce = [&]() {
            while (walkNet) {
                Step step{walkNet, nullptr, walkIndex, 0};
                if (!inNet) {
                    inNet = true;
                    walkNode = walkNet->nodes;
                    step.hash = hashText(view(walkNet->name));
                    netIndex_.prefetch(step.hash);
                } else if (walkNode) {
                    step.node = walkNode;
                    step.hash = hashText(view(walkNode->reference));
                    partIndex_.prefetch(step.hash);
                    walkNode = walkNode->next;
                } else {
                    walkNet = walkNet->next;
                    ++walkIndex;
                    inNet = false;
                    continue;
                }
                ring[produced++ % kAhead] = step;
                return true;
            }
            return false;
        };
        bool skipping = true; // the net of the steps is left out
        uint32_t unique = 0, begin = 0;
        const auto endRun = [&]() {
            if (skipping)
                return;
            const uint32_t run = static_cast<uint32_t>(runs_.size());
            runs_.push_back({begin, static_cast<uint32_t>(terminals_.size()), kNone});
            Net &target = nets_[unique];
            if (target.lastRun == kNone)
                target.firstRun = run;
            else
                runs_[target.lastRun].next = run;
            target.lastRun = run;
        };
        while (produced < kAhead && produce()) {
        }
        while (done < produced) {
            if (produced - done > kPartAhead) {
                const Step &ahead = ring[(done + kPartAhead) % kAhead];
                if (ahead.node)
                    if (const uint32_t p = partIndex_.peek(ahead.hash); p < parts_.size())
                        __builtin_prefetch(&parts_[p]);
            }
            const Step step = ring[done++ % kAhead];
            produce();
            if (step.node) {
                if (!skipping)
                    addNode(unique, step.node, step.hash);
                continue;
            }
            endRun();
            skipping = true;
            NetlistNet *net = step.net;
            const std::string_view name = view(net->name);
            if (name.empty()) {
                messenger_.warning("Net %d has an empty name; left out.", step.index);
                continue;
            }
            if (!readableNet(name)) {
                messenger_.warning("Net \"%s\": the name cannot be written to KXL; left out.", net->name);
                continue;
            }
            // a repeated name adds to the first net
            unique = netIndex_.findOrAdd(step.hash, static_cast<uint32_t>(nets_.size()),
                                         [&](uint32_t n) { return view(nets_[n].name) == name; });
            if (unique == RecordIndex::kNone) {
                unique = static_cast<uint32_t>(nets_.size());
                nets_.push_back({net->name, kNone, kNone});
            }
            begin = static_cast<uint32_t>(terminals_.size());
            skipping = false;
        }
        endRun();
    }

    void addNode(uint32_t net, const NetlistNode *node, uint32_t referenceHash)
    {
        const char *netName = nets_[net].name;
        const char *reference = node->reference ? node->reference : "";
        std::string_view number = view(node->pinNumber);
        std::string_view name = view(node->pinName);
        if (!*reference || (number.empty() && name.empty())) {
            messenger_.warning("Net \"%s\": a node without device or pin (\"%s\" \"%s\"); left out.", netName,
                               reference, std::string(number.empty() ? name : number).c_str());
            return;
        }
        const std::string_view referenceText = reference;
        const uint64_t head = headOf(referenceText);
        const uint32_t part = partIndex_.find(referenceHash, [&](uint32_t p) { return samePart(p, referenceText, head); });
        if (part == RecordIndex::kNone) {
            messenger_.warning("Net \"%s\": node %s pin %s names no device; left out.", netName, reference,
                               std::string(number.empty() ? name : number).c_str());
            return;
        }
        const bool numberOk = readablePortText(number);
        const bool nameOk = readablePortText(name);
        if (!numberOk && !nameOk) {
            messenger_.warning("Net \"%s\": pin \"%s\" of device \"%s\" cannot be written to KXL; left out.", netName,
                               std::string(number.empty() ? name : number).c_str(), reference);
            return;
        }
        if (!number.empty() && !numberOk)
            messenger_.warning("Net \"%s\": pin number \"%s\" of device \"%s\" cannot be written to KXL; the pin "
                               "is written by its name.",
                               netName, std::string(number).c_str(), reference);
        if (!name.empty() && !nameOk)
            messenger_.warning("Net \"%s\": pin name \"%s\" of device \"%s\" cannot be written to KXL; the pin "
                               "is written without it.",
                               netName, std::string(name).c_str(), reference);

        // The port as the KXL reader finds it: by number, or by name when there is no number. The
        // name table holds the first port of each name.
        const std::string_view key = numberOk ? number : name;
        const uint32_t number1 = static_cast<uint32_t>(terminals_.size());
        const uint32_t existing = addPort(numberOk ? kByNumber : kByName, part, key, number1);
        if (existing != RecordIndex::kNone) {
            const Terminal &t = terminals_[existing];
            if (t.net != net)
                messenger_.warning("Pin %s of device \"%s\" is already in net \"%s\"; left out of net \"%s\".",
                                   std::string(key).c_str(), reference, nets_[t.net].name, netName);
            return; // already connected to this net
        }
        Terminal terminal{};
        terminal.node = node;
        terminal.part = part;
        terminal.net = net;
        terminal.flags = (nameOk ? kHasName : 0) | (numberOk ? kHasNumber : 0);
        terminals_.push_back(terminal);
        if (numberOk && nameOk)
            addPort(kByName, part, name, number1);
    }

    // The ports of the parts by pin number and by pin name (the first port of each name). Keys "1"
    // to "64", the pins of most parts, are kept as bits of their part's masks, as long as no such
    // key comes twice: the first that does enters all of them in the index, which holds the others.
    enum { kByNumber = 0, kByName = 1 };
    struct PortIndex {
        RecordIndex index;
        bool smallKeysIn = false;
    };

    static int smallKey(std::string_view key)
    {
        if (key.empty() || key.size() > 2 || key[0] < '1' || key[0] > '9')
            return -1;
        int n = key[0] - '0';
        if (key.size() == 2) {
            if (key[1] < '0' || key[1] > '9')
                return -1;
            n = n * 10 + (key[1] - '0');
        }
        return n <= 64 ? n - 1 : -1;
    }

    std::string_view keyOf(const Terminal &t, int kind) const
    {
        return kind == kByNumber ? std::string_view(t.node->pinNumber) : std::string_view(t.node->pinName);
    }
    bool hasKey(const Terminal &t, int kind) const { return t.flags & (kind == kByNumber ? kHasNumber : kHasName); }

    uint32_t enter(int kind, uint32_t part, std::string_view key, uint32_t number)
    {
        return ports_[kind].index.findOrAdd(hashText(key, part + 1), number, [&](uint32_t t) {
            const Terminal &terminal = terminals_[t];
            return terminal.part == part && keyOf(terminal, kind) == key;
        });
    }

    // Enters terminal `number` as its part's port of that pin number or name, unless a port of the
    // key is there: then that port's terminal is returned (else kNone).
    uint32_t addPort(int kind, uint32_t part, std::string_view key, uint32_t number)
    {
        PortIndex &ports = ports_[kind];
        const int bit = smallKey(key);
        if (bit >= 0 && !ports.smallKeysIn) {
            uint64_t &mask = parts_[part].small[kind];
            const uint64_t flag = uint64_t{1} << bit;
            if (!(mask & flag)) {
                mask |= flag;
                return RecordIndex::kNone;
            }
            // a small key met again: the index takes the small keys of the terminals so far, in
            // their order, as it would have taken them
            ports.smallKeysIn = true;
            for (uint32_t t = 0; t < terminals_.size(); ++t) {
                const Terminal &terminal = terminals_[t];
                if (hasKey(terminal, kind) && smallKey(keyOf(terminal, kind)) >= 0)
                    enter(kind, terminal.part, keyOf(terminal, kind), t);
            }
        }
        return enter(kind, part, key, number);
    }

    ConverterContext *context_;
    Messenger &messenger_;
    std::string design_;
    size_t devicesListed_ = 0, netsListed_ = 0; // counted by namesFit()
    std::vector<Part> parts_;
    std::vector<Net> nets_;
    std::vector<Run> runs_;
    std::vector<Terminal> terminals_;
    RecordIndex partIndex_, netIndex_;
    PortIndex ports_[2];
};

// ---- files ---------------------------------------------------------------------------------------

// The cause that keeps a file from being replaced, or null.
const char *replaceRefusal(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return nullptr;
    if (!S_ISREG(st.st_mode)) // a folder, or a FIFO or device that the new file would replace
        return "Unable to open output file";
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return "File already exists and cannot be overwritten";
    return nullptr;
}

// A folder of its own beside the output, removed with what it holds: the KXL and csv files are made
// there by name, under names that nothing holds yet. Named by the platform's temporary rule, so that
// a folder left by a run that was killed is removed by the next run that writes beside it, and only then.
class TemporaryFolder {
public:
    static constexpr const char *kPrefix = ".ermadon.";

    bool create(const std::string &besides)
    {
        const std::string file = qvp::outputFile(besides);
        const size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
        return qvp::createTemporaryFolder(folder, kPrefix, &path_);
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    ~TemporaryFolder()
    {
        if (path_.empty())
            return;
        for (const char *name : {kKxl, kCsv})
            unlink(file(name).c_str());
        rmdir(path_.c_str());
    }

    static constexpr const char *kKxl = "netlist.kxl";
    static constexpr const char *kCsv = "netlist.csv";

private:
    std::string path_;
};

int32_t write(ConverterContext *context, EngineContext *engine, bool withNets)
{
    Messenger messenger(engine);
    if (!context || !context->outputPath || !*context->outputPath) {
        messenger.error("No output file given.");
        return -1;
    }
    const std::string output = context->outputPath;
    const bool withCsv = withNets && (context->flags & CONVERTER_FLAG_CSV_PATH) && context->csvPath &&
                         *context->csvPath;
    const std::string csv = withCsv ? context->csvPath : std::string();
    for (const std::string *path : {&output, &csv}) {
        if (path->empty())
            continue;
        if (const char *cause = replaceRefusal(*path)) {
            messenger.error("%s: %s", cause, path->c_str());
            return -1;
        }
    }

    KxlBuilder builder(context, messenger);
    // The device part writes nothing: the file is written once, whole, with the net part, so that
    // no moment of a run leaves a KXL with parts and no nets under the output name. The device call
    // checks what would fail the file, so that a netlist whose file cannot be written fails there.
    if (!withNets)
        return builder.namesFit() ? 0 : -1;
    if (!builder.build())
        return -1;

    TemporaryFolder folder;
    if (!folder.create(output)) {
        messenger.error("Unable to open output file: %s (%s)", output.c_str(), std::strerror(errno));
        return -1;
    }
    const std::string kxl = folder.file(TemporaryFolder::kKxl);
    if (builder.writeKxl(kxl) != 0)
        return -1; // the writer has said why
    std::string csvTemporary;
    if (withCsv) {
        csvTemporary = folder.file(TemporaryFolder::kCsv);
        if (!builder.writeCsv(csvTemporary)) {
            messenger.error("Unable to write csv file: %s", csv.c_str());
            return -1;
        }
    }
    // One rename puts the whole file under the output's name (a link stays a link: the file it
    // names is replaced).
    std::string reason;
    if (!qvp::moveFileOver(kxl, output, &reason)) {
        messenger.error("Unable to write output file: %s (%s)", output.c_str(), reason.c_str());
        return -1;
    }
    if (withCsv && !qvp::moveFileOver(csvTemporary, csv, &reason)) {
        messenger.error("Unable to write csv file: %s (%s)", csv.c_str(), reason.c_str());
        return -1;
    }
    return 0;
}

template <class Body>
int32_t guarded(EngineContext *engine, Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        Messenger(engine).error("Memory allocation error");
    } catch (...) {
        Messenger(engine).error("Internal error");
    }
    return -1;
}

} // namespace

ERMADON_API int32_t InitDll(ConverterContext *, EngineContext *)
{
    return 0;
}

ERMADON_API int32_t ExitDll(void *)
{
    return 0;
}

ERMADON_API int32_t Logo(void *)
{
    return 0;
}

ERMADON_API int32_t CreateDeviceList(ConverterContext *context, EngineContext *)
{
    if (!context)
        return -1;
    context->deviceCount = context->devices ? context->devices->count : 0;
    return context->deviceCount;
}

ERMADON_API int32_t WriteDeviceList(ConverterContext *context, EngineContext *engine)
{
    return guarded(engine, [&] { return write(context, engine, false); });
}

ERMADON_API int32_t DestroyDeviceList(ConverterContext *, EngineContext *)
{
    return 0;
}

ERMADON_API int32_t CreateNetList(ConverterContext *context, EngineContext *)
{
    if (!context)
        return -1;
    context->netCount = context->nets ? context->nets->count : 0;
    return context->netCount;
}

ERMADON_API int32_t WriteNetList(ConverterContext *context, EngineContext *engine)
{
    return guarded(engine, [&] { return write(context, engine, true); });
}

ERMADON_API int32_t DestroyNetList(ConverterContext *, EngineContext *)
{
    return 0;
}
