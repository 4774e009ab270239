// ermadon: the KXL writer library of the netlist converters.
//
// WriteNetList writes the converter context's lists, parts and nets, as a KXL 2.0 file: once, whole,
// into a temporary file beside the output, which one rename puts over the output when complete, so
// a failed or killed call leaves the output as it was. The file is written straight from the
// context's records over small tables of record numbers (what is found of a node is kept in the
// node's spare word), so that a netlist of a million pins costs neither a second copy of itself nor
// a hash map per part. WriteDeviceList writes
// nothing; it checks what would fail the file. What the KXL reader would refuse is left out with a
// warning that names it, so that every file written reads back; a device or net name too long for a
// KXL word fails the call instead.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    int writeKxl(int fd, const std::string &path)
    {
        Output out(fd);
        out.put("KXL_SYNTAX_VERSION  \"2.0\";\n\nDESIGN              ");
        out.quoted(design_);
        out.put("\nDESIGN_REVISION     \"UNKNOWN\";\n\nPART_LIST\n");
        size_t partLongest = 0;
        for (const uint16_t length : idLengths_)
            partLongest = std::max<size_t>(partLongest, length);
        const long partWidth = static_cast<long>(partLongest) + 2;
        // the parts are the devices whose reference texts are their ids, in the list's order
        size_t p = 0;
        NetlistDevice *device = context_->devices ? static_cast<NetlistDevice *>(context_->devices->head) : nullptr;
        for (int32_t index = 1; device && p < parts_.size() && index <= context_->devices->count;
             ++index, device = device->next) {
            if (device->reference != parts_[p].id)
                continue;
            out.put("    ");
            out.quoted(std::string_view(parts_[p].id, idLengths_[p]));
            out.spaces(partWidth - static_cast<long>(idLengths_[p]));
            out.quoted(view(componentOf(device, false)));
            out.put(";\n");
            ++p;
        }
        out.put("END_PART_LIST\n\n");

        if (numberMissing_)
            messenger_.warning("Not all ports have port numbers specified");
        const long nameWidth = static_cast<long>(nameLongest_) + 2;
        const long numberWidth = static_cast<long>(numberLongest_) + 2;

        out.put("NET_LIST\n");
        Ahead ahead(*this);
        for (uint32_t u = 0; u < nets_.size(); ++u) {
            prefetchNet(u);
            out.put("    ");
            out.quoted(view(nets_[u]->name));
            out.put(":");
            bool first = true;
            forEachTerminal(u, ahead, [&](const NetlistNode *node, uint32_t p, uint32_t flags) {
                // the terminal's line, made in the buffer in one piece: part, pin name and pin
                // number in their columns ("-" for a missing one), then the direction
                const char *dir = directionWord(direction(*node));
                const size_t dirLength = std::strlen(dir);
                const std::string_view id(parts_[p].id, idLengths_[p]);
                const bool hasName = flags & kHasName, hasNumber = flags & kHasNumber;
                const std::string_view name = hasName ? std::string_view(node->pinName) : std::string_view("-");
                const std::string_view number = hasNumber ? std::string_view(node->pinNumber) : std::string_view("-");
                const size_t idPad = padding(partWidth - static_cast<long>(id.size()));
                const size_t namePad = padding(hasName ? nameWidth - static_cast<long>(name.size()) : nameWidth + 1);
                const size_t numberPad =
                    !*dir ? 0 : padding(hasNumber ? numberWidth - static_cast<long>(number.size()) : numberWidth + 1);
                const size_t length = (first ? 0 : 1) + 9 + id.size() + 2 + idPad + name.size() + (hasName ? 2 : 0) +
                                      namePad + number.size() + (hasNumber ? 2 : 0) + numberPad + dirLength;
                char *at = out.room(length);
                if (!first)
                    *at++ = ',';
                first = false;
                std::memcpy(at, "\n        ", 9);
                at += 9;
                at = field(at, id, true, idPad);
                at = field(at, name, hasName, namePad);
                at = field(at, number, hasNumber, numberPad);
                at = copyShort(at, dir, dirLength);
                out.advance(length);
            });
            out.put(";\n");
        }
        out.put("END_NET_LIST\n\nEND_DESIGN\n");
        if (!out.finish()) {
            databaseError("Unable to write output file '%s'", path.c_str());
            return 4;
        }
        return 0;
    }

    // Asks the memory for the context nets of the file's nets a few places on and their first nodes:
    // the nodes of a net are found one after another along its chain, the nets side by side.
    void prefetchNet(uint32_t u) const
    {
        constexpr uint32_t kFar = 8, kNear = 3;
        if (u + kFar < nets_.size())
            netconv::prefetch(nets_[u + kFar]);
        if (u + kNear < nets_.size())
            netconv::prefetch(nets_[u + kNear]->nodes);
    }

    // One row per terminal in KXL order.
    bool writeCsv(int fd)
    {
        Output out(fd);
        out.put("Net,Part,PinName,PinNumber,Direction\n");
        Ahead ahead(*this);
        for (uint32_t u = 0; u < nets_.size(); ++u) {
            const std::string_view netName = view(nets_[u]->name);
            forEachTerminal(u, ahead, [&](const NetlistNode *node, uint32_t p, uint32_t flags) {
                csvField(out, netName);
                out.put(",");
                csvField(out, std::string_view(parts_[p].id, idLengths_[p]));
                out.put(",");
                csvField(out, (flags & kHasName) ? view(node->pinName) : std::string_view());
                out.put(",");
                csvField(out, (flags & kHasNumber) ? view(node->pinNumber) : std::string_view());
                out.put(",");
                out.put(directionWord(direction(*node)));
                out.put("\n");
            });
        }
        return out.finish();
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    enum : uint8_t { kHasName = 1, kHasNumber = 2 };
    // A node's entry: the part it is written with in the low bits, how (kHasName, kHasNumber) in the
    // top two; kLeftOut for a node that is not written.
    static constexpr uint32_t kPartBits = 30, kPartMask = (uint32_t{1} << kPartBits) - 1, kLeftOut = kNone;

    // A part: its id, the reference text of its device (which the part list finds again).
    struct Part {
        const char *id;
    };
    struct Run {
        const NetlistNet *net;
        uint32_t next;
    };
    // A port in one of the port indexes: the node it comes from, its part and its net of the file.
    struct Port {
        const NetlistNode *node;
        uint32_t part;
        uint32_t net;
    };

    // A node's entry is kept in the node itself, in its device word (NetlistNodeDevice), once the
    // word has been read: the spare bytes of the record, which nothing else reads, so that the
    // entries cost no memory of their own and come with the node when the file is written.
    void setEntry(const NetlistNode *node, uint32_t entry)
    {
        SetNetlistNodeDevice(const_cast<NetlistNode *>(node), entry);
        ++entryCount_;
    }
    static uint32_t entryOf(const NetlistNode *node) { return NetlistNodeDevice(node); }

    // A walk of the nodes some terminals ahead of the writing, in the order of the nets (runs
    // passed over), that asks the memory for the parts the terminals there are written with: the
    // part's record and id length first, its id text (read from the record) half way. The nodes,
    // which lie anywhere, are then read by this walk ahead, and the writing finds them at hand.
    class Ahead {
    public:
        explicit Ahead(const KxlBuilder &b) : b_(b)
        {
            for (uint32_t &p : ring_)
                p = kNone;
            for (int i = 0; i < kFar; ++i)
                step();
        }
        void step()
        {
            while (!node_ && u_ < b_.nets_.size())
                node_ = b_.nets_[u_++]->nodes;
            uint32_t p = kNone;
            if (node_) {
                const uint32_t e = entryOf(node_);
                if (e != kLeftOut && (e & kPartMask) < b_.parts_.size()) {
                    p = e & kPartMask;
                    netconv::prefetch(&b_.parts_[p]);
                    netconv::prefetch(&b_.idLengths_[p]);
                }
                node_ = node_->next;
            }
            ring_[at_ % kFar] = p;
            if (const uint32_t q = ring_[(at_ + kFar - kNear) % kFar]; q != kNone)
                netconv::prefetch(b_.parts_[q].id);
            ++at_;
        }

    private:
        static constexpr int kFar = 16, kNear = 8;
        const KxlBuilder &b_;
        uint32_t u_ = 0;
        const NetlistNode *node_ = nullptr;
        uint32_t ring_[kFar];
        size_t at_ = 0;
    };

    // Calls f(node, part, flags) for each terminal of net u of the file, in KXL order: the nodes of
    // its runs along their chains.
    template <class F> void forEachTerminal(uint32_t u, Ahead &ahead, F f) const
    {
        const auto walkRun = [&](const NetlistNet *net) {
            for (const NetlistNode *node = net->nodes; node; node = node->next) {
                ahead.step();
                const uint32_t e = entryOf(node);
                if (e != kLeftOut)
                    f(node, e & kPartMask, e >> kPartBits);
            }
        };
        walkRun(nets_[u]);
        if (!runsOf_.empty())
            if (const auto runs = runsOf_.find(u); runs != runsOf_.end())
                for (uint32_t r = runs->second.first; r != kNone; r = runs_[r].next)
                    walkRun(runs_[r].net);
    }

    // The output file, written in pieces of 64 KiB to a descriptor that the caller opened and closes.
    class Output {
    public:
        explicit Output(int fd) : fd_(fd), buffer_(new char[kSize]) {}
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
        // Room for `n` bytes (at most the buffer's size) to be made in place and then taken with
        // advance(n).
        char *room(size_t n)
        {
            if (kSize - used_ < n)
                flush();
            return buffer_.get() + used_;
        }
        void advance(size_t n) { used_ += n; }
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
        bool finish()
        {
            flush();
            return fd_ >= 0 && !failed_;
        }

    private:
        static constexpr size_t kSize = 64 * 1024;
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

    static size_t padding(long count) { return count > 0 ? static_cast<size_t>(count) : 0; }
    // Copies the text (mostly a few bytes: no call for those) and returns the end.
    static char *copyShort(char *at, const char *text, size_t n)
    {
        if (n > 16) {
            std::memcpy(at, text, n);
            return at + n;
        }
        for (size_t i = 0; i < n; ++i)
            at[i] = text[i];
        return at + n;
    }
    // A column: the text, quoted or not, then `pad` blanks.
    static char *field(char *at, std::string_view text, bool quoted, size_t pad)
    {
        if (quoted)
            *at++ = '"';
        at = copyShort(at, text.data(), text.size());
        if (quoted)
            *at++ = '"';
        if (pad > 16) {
            std::memset(at, ' ', pad);
            return at + pad;
        }
        for (size_t i = 0; i < pad; ++i)
            at[i] = ' ';
        return at + pad;
    }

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

    bool samePart(uint32_t p, const char *referenceText, std::string_view reference) const
    {
        const Part &part = parts_[p];
        return part.id == referenceText ||
               (idLengths_[p] == reference.size() && std::memcmp(part.id, reference.data(), reference.size()) == 0);
    }

    void addDevices()
    {
        NetlistListHeader *list = context_->devices;
        if (!list)
            return;
        // the records the lists hold, as namesFit() walked them (a header's count is not trusted)
        parts_.reserve(devicesListed_);
        idLengths_.reserve(devicesListed_);
        partIndex_.reserve(devicesListed_);
        NetlistDevice *device = static_cast<NetlistDevice *>(list->head);
        // the index slots of the devices some places on are asked for before they are entered
        constexpr int kAhead = 8;
        const NetlistDevice *ahead = device;
        int32_t aheadIndex = 1;
        const auto lookAhead = [&] {
            if (ahead && aheadIndex <= list->count) {
                partIndex_.prefetch(hashText(view(ahead->reference)));
                ahead = ahead->next;
                ++aheadIndex;
            }
        };
        for (int i = 0; i < kAhead; ++i)
            lookAhead();
        for (int32_t index = 1; device && index <= list->count; ++index, device = device->next) {
            lookAhead();
            const std::string_view reference = view(device->reference);
            if (reference.empty()) {
                messenger_.warning("Device %d has an empty reference; left out.", index);
                leftOut(index);
                continue;
            }
            if (!readableReference(reference)) {
                messenger_.warning("Device \"%s\": the reference cannot be written to KXL; left out.",
                                   device->reference);
                leftOut(index);
                continue;
            }
            const uint32_t number = static_cast<uint32_t>(parts_.size());
            if (partIndex_.findOrAdd(hashText(reference), number, [&](uint32_t p) {
                    return samePart(p, device->reference, reference);
                }) != RecordIndex::kNone) {
                messenger_.warning("Device \"%s\" is listed more than once; the repetition is left out.",
                                   device->reference);
                leftOut(index);
                continue;
            }
            componentOf(device, true);
            if (!partsAreDevices_)
                devicePart_.push_back(number);
            parts_.push_back({device->reference});
            idLengths_.push_back(static_cast<uint16_t>(reference.size())); // at most kMaxWord (namesFit)
        }
    }

    // The component of a part: the value, else the part, else the type, else the reference; a name
    // the KXL reader would refuse passes to the next one (the reference always reads back), with a
    // warning when asked.
    const char *componentOf(const NetlistDevice *device, bool warn) const
    {
        for (const char *candidate : {device->value, device->part, device->type}) {
            if (!candidate || !*candidate)
                continue;
            if (readableComponent(candidate))
                return candidate;
            if (warn)
                messenger_.warning("Device \"%s\": the component \"%s\" cannot be written to KXL; the next "
                                   "name is used.",
                                   device->reference, candidate);
        }
        return device->reference;
    }

    // Device `index` (from 1) is not a part: from it on, the parts of the devices are listed.
    void leftOut(int32_t index)
    {
        if (partsAreDevices_) {
            partsAreDevices_ = false;
            devicePart_.reserve(devicesListed_);
            for (uint32_t p = 0; p < static_cast<uint32_t>(index - 1); ++p)
                devicePart_.push_back(p);
        }
        devicePart_.push_back(kNone);
    }

    // The part that the node's device word names, when the part's id is the node's reference text
    // itself (then it is the one part of that text: ids are not repeated), else kNone.
    uint32_t hintedPart(const NetlistNode *node) const
    {
        const uint32_t word = NetlistNodeDevice(node);
        if (word == 0)
            return kNone;
        if (partsAreDevices_) // device n is part n
            return word - 1 < parts_.size() ? word - 1 : kNone;
        return word - 1 < devicePart_.size() ? devicePart_[word - 1] : kNone;
    }

    // The part index is dropped while the nodes find their parts by their device words (the first
    // node does), and made again for the first node that does not.
    void dropPartIndexIfHinted()
    {
        NetlistListHeader *list = context_->nets;
        for (NetlistNet *net = list ? static_cast<NetlistNet *>(list->head) : nullptr; net; net = net->next) {
            if (!net->nodes)
                continue;
            const uint32_t p = hintedPart(net->nodes);
            if (p != kNone && parts_[p].id == net->nodes->reference) {
                partIndex_.clear();
                partIndexDropped_ = true;
            }
            return;
        }
    }
    void restorePartIndex()
    {
        if (!partIndexDropped_)
            return;
        partIndexDropped_ = false;
        partIndex_.reserve(parts_.size());
        for (uint32_t p = 0; p < parts_.size(); ++p)
            partIndex_.findOrAdd(hashText(std::string_view(parts_[p].id, idLengths_[p])), p,
                                 [](uint32_t) { return false; }); // the ids are not repeated
    }

    void addNets()
    {
        NetlistListHeader *list = context_->nets;
        if (!list)
            return;
        dropPartIndexIfHinted();
        nets_.reserve(netsListed_);
        netIndex_.reserve(netsListed_);
        // The walk over nets and nodes runs kAhead steps ahead of the work and asks the memory for
        // what the work will need there: the slot of a node's part, then the part itself, so that
        // the records, which lie anywhere, come in side by side rather than one after another.
        constexpr size_t kAhead = 32, kPartAhead = 12;
        struct Step {
            NetlistNet *net;
            const NetlistNode *node; // null: the step that starts the net
            int32_t index;
            uint32_t hash; // of the net's name, or of the node's reference unless its part is hinted
            uint32_t part; // the node's part by its device word, kNone when there is none
        };
        Step ring[kAhead];
        size_t produced = 0, done = 0;
        NetlistNet *walkNet = static_cast<NetlistNet *>(list->head);
        const NetlistNode *walkNode = nullptr;
        bool inNet = false;
        int32_t walkIndex = 1;
        // a few nets ahead of the walk: their first nodes are asked for as the walk comes to a net
        constexpr int kNetsAhead = 4;
        const NetlistNet *lookNet = walkNet;
        for (int i = 0; i < kNetsAhead && lookNet; ++i)
            lookNet = lookNet->next;
        const auto produce = [&]() {
            while (walkNet) {
                Step step{walkNet, nullptr, walkIndex, 0, kNone};
                if (!inNet) {
                    inNet = true;
                    if (lookNet) {
                        netconv::prefetch(lookNet->nodes);
                        lookNet = lookNet->next;
                    }
                    walkNode = walkNet->nodes;
                    step.hash = hashText(view(walkNet->name));
                    netIndex_.prefetch(step.hash);
                } else if (walkNode) {
                    step.node = walkNode;
                    step.part = hintedPart(walkNode);
                    if (step.part != kNone) {
                        // its part and pin masks, without the reference text or the index
                        netconv::prefetch(&parts_[step.part]);
                        for (const PortIndex &ports : ports_)
                            if (!ports.small.empty())
                                netconv::prefetch(&ports.small[step.part]);
                    } else {
                        restorePartIndex();
                        step.hash = hashText(view(walkNode->reference));
                        partIndex_.prefetch(step.hash);
                    }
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
        uint32_t unique = 0;
        while (produced < kAhead && produce()) {
        }
        while (done < produced) {
            if (produced - done > kPartAhead) {
                const Step &ahead = ring[(done + kPartAhead) % kAhead];
                if (ahead.node && ahead.part == kNone)
                    if (const uint32_t p = partIndex_.peek(ahead.hash); p < parts_.size())
                        netconv::prefetch(&parts_[p]);
            }
            const Step step = ring[done++ % kAhead];
            produce();
            if (step.node) {
                if (!skipping)
                    addNode(unique, step.node, step.hash, step.part);
                continue;
            }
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
            // a repeated name adds a run to the first net
            unique = netIndex_.findOrAdd(step.hash, static_cast<uint32_t>(nets_.size()),
                                         [&](uint32_t n) { return view(nets_[n]->name) == name; });
            if (unique == RecordIndex::kNone) {
                unique = static_cast<uint32_t>(nets_.size());
                nets_.push_back(net);
            } else {
                const uint32_t run = static_cast<uint32_t>(runs_.size());
                runs_.push_back({net, kNone});
                auto runs = runsOf_.find(unique);
                if (runs == runsOf_.end()) {
                    runsOf_.emplace(unique, std::make_pair(run, run));
                } else {
                    runs_[runs->second.second].next = run;
                    runs->second.second = run;
                }
            }
            skipping = false;
        }
    }

    // `hinted`: the part the node's device word names (kNone: none), `referenceHash` the hash of
    // its reference when there is none.
    void addNode(uint32_t net, const NetlistNode *node, uint32_t referenceHash, uint32_t hinted)
    {
        pendingPort_ = kNone;
        const char *netName = nets_[net]->name;
        const char *reference = node->reference ? node->reference : "";
        std::string_view number = view(node->pinNumber);
        std::string_view name = view(node->pinName);
        if (!*reference || (number.empty() && name.empty())) {
            messenger_.warning("Net \"%s\": a node without device or pin (\"%s\" \"%s\"); left out.", netName,
                               reference, std::string(number.empty() ? name : number).c_str());
            setEntry(node, kLeftOut);
            return;
        }
        const std::string_view referenceText = reference;
        uint32_t part = hinted;
        if (part == kNone || parts_[part].id != reference) {
            if (hinted != kNone) {
                restorePartIndex();
                referenceHash = hashText(referenceText);
            }
            part = partIndex_.find(referenceHash, [&](uint32_t p) { return samePart(p, reference, referenceText); });
        }
        if (part == RecordIndex::kNone) {
            messenger_.warning("Net \"%s\": node %s pin %s names no device; left out.", netName, reference,
                               std::string(number.empty() ? name : number).c_str());
            setEntry(node, kLeftOut);
            return;
        }
        const bool numberOk = readablePortText(number);
        const bool nameOk = readablePortText(name);
        if (!numberOk && !nameOk) {
            messenger_.warning("Net \"%s\": pin \"%s\" of device \"%s\" cannot be written to KXL; left out.", netName,
                               std::string(number.empty() ? name : number).c_str(), reference);
            setEntry(node, kLeftOut);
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
        const uint32_t existing = addPort(numberOk ? kByNumber : kByName, part, key, node, net);
        if (existing != RecordIndex::kNone) {
            const Port &p = portRecords_[existing];
            if (p.net != net)
                messenger_.warning("Pin %s of device \"%s\" is already in net \"%s\"; left out of net \"%s\".",
                                   std::string(key).c_str(), reference, nets_[p.net]->name, netName);
            setEntry(node, kLeftOut);
            return; // already connected to this net
        }
        const uint32_t flags = (nameOk ? kHasName : 0) | (numberOk ? kHasNumber : 0);
        setEntry(node, part | flags << kPartBits);
        if (flags & kHasName)
            nameLongest_ = std::max(nameLongest_, name.size());
        if (flags & kHasNumber)
            numberLongest_ = std::max(numberLongest_, number.size());
        else
            numberMissing_ = true;
        if (numberOk && nameOk)
            addPort(kByName, part, name, node, net);
    }

    // The ports of the parts by pin number and by pin name (the first port of each name). Keys "1"
    // to "64", the pins of most parts, are kept as bits of their part's masks, as long as no such
    // key comes twice: the first that does enters all of them in the index, which holds the others.
    enum { kByNumber = 0, kByName = 1 };
    struct PortIndex {
        RecordIndex index;
        bool smallKeysIn = false;
        std::vector<uint64_t> small; // per part: the keys "1" to "64" its ports have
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

    static std::string_view keyOf(const NetlistNode *node, int kind)
    {
        return kind == kByNumber ? std::string_view(node->pinNumber) : std::string_view(node->pinName);
    }

    // Enters the port of the node being added (or one written before, `node`), unless a port of the
    // key is there: then that port's record is returned (else kNone). The node being added has one
    // port record for both indexes, made when the first takes it.
    uint32_t enter(int kind, uint32_t part, std::string_view key, const NetlistNode *node, uint32_t net, bool adding)
    {
        const uint32_t number = adding && pendingPort_ != kNone ? pendingPort_ : static_cast<uint32_t>(portRecords_.size());
        const uint32_t found = ports_[kind].index.findOrAdd(hashText(key, part + 1), number, [&](uint32_t r) {
            const Port &port = portRecords_[r];
            return port.part == part && keyOf(port.node, kind) == key;
        });
        if (found == RecordIndex::kNone && number == portRecords_.size()) {
            portRecords_.push_back({node, part, net});
            if (adding)
                pendingPort_ = number;
        }
        return found;
    }

    // Enters the node's port of that pin number or name in its part, unless a port of the key is
    // there: then that port's record is returned (else kNone).
    uint32_t addPort(int kind, uint32_t part, std::string_view key, const NetlistNode *node, uint32_t net)
    {
        PortIndex &ports = ports_[kind];
        const int bit = smallKey(key);
        if (bit >= 0 && !ports.smallKeysIn) {
            if (ports.small.empty())
                ports.small.assign(parts_.size(), 0);
            uint64_t &mask = ports.small[part];
            const uint64_t flag = uint64_t{1} << bit;
            if (!(mask & flag)) {
                mask |= flag;
                return RecordIndex::kNone;
            }
            // a small key met again: the index takes the small keys of the terminals so far, in
            // their order, as it would have taken them
            ports.smallKeysIn = true;
            enterSmallKeysSoFar(kind);
        }
        return enter(kind, part, key, node, net, true);
    }

    // Enters in the index of `kind` the small keys of the terminals written so far (those with an
    // entry), in the walk's order: the nets are walked again as addNets() walked them.
    void enterSmallKeysSoFar(int kind)
    {
        const size_t count = entryCount_;
        size_t k = 0;
        NetlistListHeader *list = context_->nets;
        for (NetlistNet *net = list ? static_cast<NetlistNet *>(list->head) : nullptr; net && k < count;
             net = net->next) {
            const std::string_view name = view(net->name);
            if (name.empty() || !readableNet(name))
                continue;
            const uint32_t unique = netIndex_.find(hashText(name), [&](uint32_t n) {
                return view(nets_[n]->name) == name;
            });
            for (const NetlistNode *node = net->nodes; node && k < count; node = node->next, ++k) {
                const uint32_t e = entryOf(node);
                if (e == kLeftOut || !((e >> kPartBits) & (kind == kByNumber ? kHasNumber : kHasName)))
                    continue;
                const std::string_view key = keyOf(node, kind);
                if (smallKey(key) >= 0)
                    enter(kind, e & kPartMask, key, node, unique, k + 1 == count && pendingPort_ != kNone);
            }
        }
    }

    ConverterContext *context_;
    Messenger &messenger_;
    std::string design_;
    size_t devicesListed_ = 0, netsListed_ = 0; // counted by namesFit()
    std::vector<Part> parts_;
    std::vector<uint16_t> idLengths_; // of the parts' ids
    // The nets of the file: the first net of the context with each name; a name met again adds a
    // run of that net's nodes.
    std::vector<const NetlistNet *> nets_;
    std::vector<Run> runs_;
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> runsOf_; // of the nets with runs: first, last
    size_t entryCount_ = 0; // of the nodes walked so far
    size_t nameLongest_ = 0, numberLongest_ = 0;
    bool numberMissing_ = false;
    RecordIndex partIndex_, netIndex_;
    bool partsAreDevices_ = true;       // no device is left out: device n is part n
    std::vector<uint32_t> devicePart_;  // else per device of the list, its part (kNone: left out)
    bool partIndexDropped_ = false;
    PortIndex ports_[2];
    // In blocks that stay where they are: a vector doubling to the port count would hold the old
    // and the new array at once, twice the records at the writer's peak.
    std::deque<Port> portRecords_;
    uint32_t pendingPort_ = kNone; // the port record of the node being added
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

    // The files are made beside their names, under names of the platform's temporary rule (one
    // that a killed run left is removed by the next run that writes there), and each is renamed
    // over its name once it is whole, the KXL first.
    qvp::TemporaryBeside kxl(output);
    if (!kxl.ok()) {
        messenger.error("Unable to open output file: %s (%s)", output.c_str(), kxl.error().c_str());
        return -1;
    }
    if (builder.writeKxl(kxl.fd(), kxl.path()) != 0)
        return -1; // the writer has said why
    std::optional<qvp::TemporaryBeside> csvFile;
    if (withCsv) {
        csvFile.emplace(csv);
        if (!csvFile->ok() || !builder.writeCsv(csvFile->fd())) {
            messenger.error("Unable to write csv file: %s", csv.c_str());
            return -1;
        }
    }
    // One rename puts the whole file under the output's name (a link stays a link: the file it
    // names is replaced).
    std::string reason;
    if (!kxl.commit(&reason)) {
        messenger.error("Unable to write output file: %s (%s)", output.c_str(), reason.c_str());
        return -1;
    }
    if (withCsv && !csvFile->commit(&reason)) {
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
