// The KXL writer as it was before it wrote the files straight from the converter context: it builds
// a netlist database from the context and writes it through the database's own KXL writer. Kept
// unchanged as the reference the tests hold ermadon's files and messages against, byte for byte.
//
// ermadon: the KXL writer library of the netlist converters.
//
// WriteNetList builds a netlist database from the converter context alone and writes it, parts and
// nets, as a KXL 2.0 file through the database's own writer: once, whole, into a folder of its own
// beside the output, from where one rename puts it over the output when complete, so a failed or
// killed call leaves the output as it was. WriteDeviceList writes nothing; it checks what would fail
// the file. What the KXL reader would refuse is left out with a warning that names it, so that every
// file written reads back; a device or net name too long for a KXL word fails the call instead.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "enginecontext.h"
#include "netconv/converter_library.h"
#include "nldb.h"

#include <qvplatform/writefile.h>

#define ERMADON_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kWriteOptions = 0x1u | 0x4u | 0x8u; // pin numbers as port keys, directions, KXL 2.0
constexpr uint32_t kExactNames = 0x24u;                 // KXL 2.0 netlist, names compared exactly
constexpr size_t kMaxWord = 1024;                       // the KXL reader cuts longer words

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

// The database reports through an engine context of its own; its errors and warnings go on to the
// caller, its notes and writer hints stay here.
int forwardDatabaseMessage(void *userData, const EngineMessage *message)
{
    if (!message || !message->text)
        return 0;
    if (message->kind == EngineMessage_Error || message->kind == EngineMessage_Warning)
        static_cast<Messenger *>(userData)->send(message->kind, message->text);
    return 0;
}

// ---- what the KXL reader reads back ----------------------------------------------------------------

bool oneOf(std::string_view text, std::initializer_list<const char *> words, bool ignoreCase)
{
    const std::string copy(text);
    for (const char *word : words)
        if (ignoreCase ? StrEqualNoCase(copy.c_str(), word) : std::strcmp(copy.c_str(), word) == 0)
            return true;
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

// ---- building the database -----------------------------------------------------------------------

struct PortEntry {
    NldbNet *net;
    const std::string *netName;
};

struct PartPorts {
    std::unordered_map<std::string, PortEntry> byNumber;
    std::unordered_map<std::string, PortEntry> byName; // the first port of each name
};

class KxlBuilder {
public:
    KxlBuilder(ConverterContext *context, Messenger &messenger) : context_(context), messenger_(messenger)
    {
        engine_.messageCallback = forwardDatabaseMessage;
        engine_.messageUserData = &messenger_;
        engine_.verbosity = 3; // errors and warnings of the database; its notes are left out
        nldb_.engine = &engine_;
        nldb_.warningMode = 1;
    }
    ~KxlBuilder()
    {
        if (db_)
            NLDB_FreeDatabase(&nldb_, &db_);
    }

    bool build()
    {
        db_ = NLDB_InitDatabase(&nldb_);
        if (!db_)
            return false;
        std::string name = designName(view(context_->inputPath).empty() ? context_->outputPath : context_->inputPath);
        if (!quotable(name)) {
            messenger_.warning("Design name \"%s\" cannot be written to KXL; \"UNKNOWN\" used.", name.c_str());
            name = "UNKNOWN";
        }
        if (!NLDB_CreateBoard(&nldb_, db_, name.c_str(), context_->inputPath, kExactNames))
            return false;
        NLDB_SetCurrentBoardNetlistType(db_, kExactNames);
        if (!namesFit())
            return false;
        if (!addDevices())
            return false;
        return addNets();
    }

    NldbDatabase *database() { return db_; }
    NldbContext *nldb() { return &nldb_; }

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
            for (int32_t index = 1; device && index <= list->count; ++index, device = device->next)
                if (!fits("Device", index, view(device->reference)))
                    return false;
        }
        if (NetlistListHeader *list = context_->nets) {
            int32_t index = 1;
            for (NetlistNet *net = static_cast<NetlistNet *>(list->head); net; ++index, net = net->next)
                if (!fits("Net", index, view(net->name)))
                    return false;
        }
        return true;
    }

private:
    bool addDevices()
    {
        NetlistListHeader *list = context_->devices;
        if (!list)
            return true;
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
            if (parts_.count(std::string(reference))) {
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
            auto found = components_.find(component);
            if (found != components_.end()) {
                NLDB_SelectComponentByPTR(db_, found->second);
            } else {
                if (!NLDB_CreateComponent(&nldb_, db_, component))
                    return false;
                components_.emplace(component, NLDB_GetCurrentComponentPTR(db_));
            }
            if (!NLDB_CreatePart(&nldb_, db_, device->reference))
                return false;
            NLDB_SetCurrentPartComponent(db_);
            parts_.emplace(std::string(reference), NLDB_GetCurrentPartPTR(db_));
        }
        return true;
    }

    bool addNets()
    {
        NetlistListHeader *list = context_->nets;
        if (!list)
            return true;
        NetlistNet *net = static_cast<NetlistNet *>(list->head);
        for (int32_t index = 1; net; ++index, net = net->next) {
            const std::string_view name = view(net->name);
            if (name.empty()) {
                messenger_.warning("Net %d has an empty name; left out.", index);
                continue;
            }
            if (!readableNet(name)) {
                messenger_.warning("Net \"%s\": the name cannot be written to KXL; left out.", net->name);
                continue;
            }
            auto found = nets_.find(std::string(name));
            if (found == nets_.end()) { // a repeated name adds to the first net
                if (!NLDB_CreateNet(&nldb_, db_, net->name))
                    return false;
                found = nets_.emplace(std::string(name), NLDB_GetCurrentNetPTR(db_)).first;
            }
            for (NetlistNode *node = net->nodes; node; node = node->next)
                if (!addNode(found->first, found->second, node))
                    return false;
        }
        return true;
    }

    bool addNode(const std::string &netKey, NldbNet *net, NetlistNode *node)
    {
        const char *netName = netKey.c_str();
        const char *reference = node->reference ? node->reference : "";
        std::string_view number = view(node->pinNumber);
        std::string_view name = view(node->pinName);
        if (!*reference || (number.empty() && name.empty())) {
            messenger_.warning("Net \"%s\": a node without device or pin (\"%s\" \"%s\"); left out.", netName,
                               reference, std::string(number.empty() ? name : number).c_str());
            return true;
        }
        auto part = parts_.find(reference);
        if (part == parts_.end()) {
            messenger_.warning("Net \"%s\": node %s pin %s names no device; left out.", netName, reference,
                               std::string(number.empty() ? name : number).c_str());
            return true;
        }
        const bool numberOk = readablePortText(number);
        const bool nameOk = readablePortText(name);
        if (!numberOk && !nameOk) {
            messenger_.warning("Net \"%s\": pin \"%s\" of device \"%s\" cannot be written to KXL; left out.", netName,
                               std::string(number.empty() ? name : number).c_str(), reference);
            return true;
        }
        if (!number.empty() && !numberOk)
            messenger_.warning("Net \"%s\": pin number \"%s\" of device \"%s\" cannot be written to KXL; the pin "
                               "is written by its name.",
                               netName, std::string(number).c_str(), reference);
        if (!name.empty() && !nameOk)
            messenger_.warning("Net \"%s\": pin name \"%s\" of device \"%s\" cannot be written to KXL; the pin "
                               "is written without it.",
                               netName, std::string(name).c_str(), reference);

        // The port as the KXL reader finds it: by number, or by name when there is no number.
        PartPorts &ports = ports_[part->second];
        auto &table = numberOk ? ports.byNumber : ports.byName;
        const std::string key(numberOk ? number : name);
        auto existing = table.find(key);
        if (existing != table.end()) {
            if (existing->second.net != net)
                messenger_.warning("Pin %s of device \"%s\" is already in net \"%s\"; left out of net \"%s\".",
                                   key.c_str(), reference, existing->second.netName->c_str(), netName);
            return true; // already connected to this net
        }
        NLDB_SelectPartByPTR(db_, part->second);
        const std::string portName = nameOk ? std::string(name) : std::string();
        if (!NLDB_CreatePPort(&nldb_, db_, nameOk ? portName.c_str() : nullptr, numberOk ? key.c_str() : nullptr))
            return false;
        NLDB_SetCurrentPPortPart(db_);
        const int32_t direction = node->direction;
        NLDB_SetCurrentPPortDirection(db_, direction >= 1 && direction <= 3 ? static_cast<uint32_t>(direction) : 0u);
        NLDB_SelectNetByPTR(db_, net);
        if (!NLDB_CreateTerminal(&nldb_, db_))
            return false;
        NLDB_SetCurrentTerminalPPort(db_);
        NLDB_SetCurrentPPortTerminal(db_);
        const PortEntry entry{net, &netKey};
        table.emplace(key, entry);
        if (numberOk && nameOk)
            ports.byName.emplace(portName, entry);
        return true;
    }

    ConverterContext *context_;
    Messenger &messenger_;
    EngineContext engine_{};
    NldbContext nldb_{};
    NldbDatabase *db_ = nullptr;
    std::unordered_map<std::string, NldbComponent *> components_;
    std::unordered_map<std::string, NldbPart *> parts_;
    std::unordered_map<std::string, NldbNet *> nets_;
    std::unordered_map<NldbPart *, PartPorts> ports_;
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

// A folder of its own beside the output, removed with what it holds: the database's writer makes
// the KXL by name (backing up a file it finds there), so it writes a name that nothing holds yet.
// The name carries the process id, so that a folder left by a run that was killed is removed by the
// next run that writes beside it.
class TemporaryFolder {
public:
    static constexpr const char *kPrefix = ".ermadon.";

    bool create(const std::string &besides)
    {
        const std::string file = qvp::outputFile(besides);
        const size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
        qvp::removeLeftTemporaries(folder, kPrefix);
        std::string pattern = folder + kPrefix + std::to_string(static_cast<long>(getpid())) + ".XXXXXX";
        if (!mkdtemp(pattern.data()))
            return false;
        path_ = pattern;
        return true;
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

void csvField(std::string &row, const char *text)
{
    const std::string_view value = view(text);
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        row.append(value);
        return;
    }
    row.push_back('"');
    for (char c : value) {
        if (c == '"')
            row.push_back('"');
        row.push_back(c);
    }
    row.push_back('"');
}

const char *directionWord(uint32_t direction)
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

// One row per terminal of the database in KXL order.
bool writeCsv(NldbDatabase *db, const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    std::string text = "Net,Part,PinName,PinNumber,Direction\n";
    for (NldbNet *net = NLDB_SelectFirstNet(db); net; net = NLDB_SelectNextNet(db)) {
        const char *id = NLDB_GetCurrentNetID(db);
        const std::string netName = id ? id : "";
        for (NldbTerminal *t = NLDB_SelectFirstTerminal(db); t; t = NLDB_SelectNextTerminal(db)) {
            csvField(text, netName.c_str());
            text.push_back(',');
            csvField(text, NLDB_GetCurrentTerminalPortPartID(db));
            text.push_back(',');
            csvField(text, NLDB_GetCurrentTerminalPortID(db));
            text.push_back(',');
            csvField(text, NLDB_GetCurrentTerminalPortNR(db));
            text.push_back(',');
            text.append(directionWord(NLDB_GetCurrentTerminalPortDirection(db)));
            text.push_back('\n');
        }
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fclose(file) == 0 && ok;
    return ok;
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

    TemporaryFolder folder;
    if (!folder.create(output)) {
        messenger.error("Unable to open output file: %s (%s)", output.c_str(), std::strerror(errno));
        return -1;
    }
    const std::string kxl = folder.file(TemporaryFolder::kKxl);
    if (NLDB_KxlCreateFile(builder.nldb(), builder.database(), kxl.c_str(), kWriteOptions) != 0)
        return -1; // the database has said why
    std::string csvTemporary;
    if (withCsv) {
        csvTemporary = folder.file(TemporaryFolder::kCsv);
        if (!writeCsv(builder.database(), csvTemporary)) {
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
