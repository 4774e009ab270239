// GEN and VDF output of the writer: BSDL description table, names, GEN device sections, VDF
// configurations and variables.
#include "writer.h"

#include "keywordfile.h"
#include "stagedoutput.h"

#include <bevrik/bevrik.h>

#include <qvplatform/buildwidth.h>
#include <qvplatform/library.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

// The writer relies on the cell number being the fourth integer of an input-cell record.
static_assert(offsetof(BsdlAioInputCell, cellNumber) == 3 * sizeof(int32_t));

namespace mordik {

// ---- The platform loader as BSDL source ----

struct LibrarySource_Impl {
    qvp::Library library;
};
struct LibraryBsdlSource::Impl : LibrarySource_Impl {};

LibraryBsdlSource::LibraryBsdlSource() : impl_(new Impl) {}
LibraryBsdlSource::~LibraryBsdlSource() { delete impl_; }

bool LibraryBsdlSource::load(int *errorNumber)
{
    errno = 0;
    if (impl_->library.load(qvp::widthName("bevrik"), reinterpret_cast<const void *>(&writeFiles)))
        return true;
    *errorNumber = errno;
    return false;
}

void *LibraryBsdlSource::resolve(const char *name) { return impl_->library.isLoaded() ? impl_->library.resolve(name) : nullptr; }
void LibraryBsdlSource::unload() { impl_->library.unload(); }
std::string LibraryBsdlSource::fileName() const { return qvp::libraryFileName(qvp::widthName("bevrik")); }

namespace {

// ---- Operations of the BSDL library, resolved per step ----

// Every operation of the BSDL library the writer calls, by name.
#define MORDIK_OPERATIONS(X) \
    X(readBsdl) X(bsdl_check) X(freeBsdl) X(bsdlComponentName) X(bsdlStandard1149_6) X(bsdlGetBSRLength) \
    X(bsdlGetInstructionLength) X(bsdlGetTckFrequency) X(bsdlGetTrstPortId) X(bsdlGetFirstPin) \
    X(bsdlGetNextPin) X(bsdlGetPinFunction) X(bsdlGetPinPhysicalName) X(bsdlGetPinType) X(bsdlGetPinPortID) \
    X(bsdlGetFirstInstruction) X(bsdlGetNextInstruction) X(bsdlGetInstructionName) X(bsdlIsInstrPreload) \
    X(bsdlGetInstrRegisterName) X(bsdlGetInstrRegisterLength) X(bsdlGetInstrCaptureValue) \
    X(bsdlGetFirstInstrPattern) X(bsdlGetNextInstrPattern) X(bsdlGetFirstInstructionCapture) \
    X(bsdlGetNextInstructionCapture) X(bsdlGetFirstIdcodePattern) X(bsdlGetNextIdcodePattern) \
    X(bsdlGetFirstUsercodePattern) X(bsdlGetNextUsercodePattern) X(bsdlGetFirstCellEntry) \
    X(bsdlGetNextCellEntry) X(bsdlGetCellNumber) X(bsdlGetCellFunction) X(bsdlGetCellPort) \
    X(bsdlGetCellSafeBit) X(bsdlGetCellDisableValue) X(bsdlGetCellControlCell) X(bsdlAioFirstPinBehavior) \
    X(bsdlAioNextPinBehavior) X(bsdlAioNextACPort) X(bsdlAioNextInputCell)

struct Ops {
#define MORDIK_OP(name) decltype(&::name) name = nullptr;
    MORDIK_OPERATIONS(MORDIK_OP)
#undef MORDIK_OP
};

// Fills the named operations of ops from the source; false when any is missing.
bool resolveInto(BsdlSource &source, Ops &ops, std::initializer_list<const char *> names)
{
    bool complete = true;
    for (const char *name : names) {
        void *address = source.resolve(name);
        if (!address)
            complete = false;
#define MORDIK_SET(op) else if (std::strcmp(name, #op) == 0) ops.op = reinterpret_cast<decltype(ops.op)>(address);
        if (false) {
        }
        MORDIK_OPERATIONS(MORDIK_SET)
#undef MORDIK_SET
    }
    return complete;
}

// ---- Names ----

bool hasText(const char *text) { return text && *text; }
std::string str(const char *text) { return text ? text : ""; }

std::string genDeviceId(const PartData *part)
{
    return hasText(part->boardName) ? str(part->partName) + "_" + part->boardName : str(part->partName);
}

std::string vdfNamePrefix(const PartData *part)
{
    return hasText(part->boardName) ? str(part->boardName) + "." + str(part->partName) : str(part->partName);
}

std::string tapChannelName(const ChainData *chain)
{
    const PartData *last = chain->parts[chain->partCount - 1];
    const PartData *first = chain->parts[0];
    std::string name;
    if (last)
        name = hasText(last->boardName) ? str(last->boardName) + "::" + str(last->partName) : str(last->partName);
    if (chain->partCount >= 2 && first)
        name += ":" + str(first->partName);
    return name;
}

std::string portIdName(const BsdlPortId *port)
{
    if (!port)
        return std::string();
    std::string name = str(port->name);
    if (port->indexed)
        name += "(" + std::to_string(port->index) + ")";
    return name;
}

const char *const configNames[5] = {"ER", "EXTEST", "SAMPLE", "PRELOAD", "BYPASS"};

std::string registerAlias(const char *instruction, const char *reg, int preload)
{
    if (StrEqualNoCase(reg, "BYPASS"))
        return "BPREG";
    if (StrEqualNoCase(reg, "BOUNDARY"))
        return "BSREG";
    if (StrEqualNoCase(reg, "DEVICE_ID"))
        return "IDREG";
    if (preload)
        return "BSREG";
    for (const char *name : {"EXTEST", "EXTEST_TRAIN", "EXTEST_PULSE", "SAMPLE", "PRELOAD", "INTEST"})
        if (StrEqualNoCase(instruction, name))
            return "BSREG";
    for (const char *name : {"BYPASS", "HIGHZ", "CLAMP"})
        if (StrEqualNoCase(instruction, name))
            return "BPREG";
    if (StrEqualNoCase(instruction, "IDCODE") || StrEqualNoCase(instruction, "USERCODE"))
        return "IDREG";
    if (StrEqualNoCase(instruction, "RUNBIST"))
        return "BISTREG";
    return str(reg);
}

// ASCII letters only, whatever the locale, as StrEqualNoCase compares them.
std::string upper(const char *text)
{
    std::string out = str(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string padRight(const std::string &text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Keys of the look-ups: a null text differs from every text, also the empty one.
void addKeyText(std::string &key, const char *text, bool noCase)
{
    if (!text) {
        key += '\x01';
        return;
    }
    key += '\x02';
    key += noCase ? upper(text) : std::string(text);
    key += '\0';
}

// Board and part name, compared exactly.
std::string partKey(const PartData *part)
{
    std::string key;
    addKeyText(key, part->boardName, false);
    addKeyText(key, part->partName, false);
    return key;
}

// BSDL file and option, compared without regard to case.
std::string descriptionKey(const PartData *part)
{
    std::string key;
    addKeyText(key, part->bsdlFile, true);
    addKeyText(key, part->bsdlOption, true);
    return key;
}

// The GEN table's entry of an instruction: the name it shows, its register alias (empty: the
// instruction is not in the table) and its register length (below 1: left out, said).
struct GenEntry {
    std::string shown, alias;
    int length;
};

GenEntry genEntry(const Ops &ops, BsdlInstruction i)
{
    const int preload = ops.bsdlIsInstrPreload(i);
    const char *name = ops.bsdlGetInstructionName(i);
    return {preload ? std::string("SAMPLE/PRELOAD") : str(name),
            registerAlias(name, ops.bsdlGetInstrRegisterName(i, preload), preload),
            std::max(0, ops.bsdlGetInstrRegisterLength(i))};
}

// Why the GEN table has no line of an instruction, which a device line of a configuration can then
// not name (its readers refuse it); null when it has one. The rules are the GEN table's: an
// instruction without a register alias or register length is left out, and every opcode pattern
// gives a line, IDCODE and USERCODE one per code of the device.
const char *missingFromGen(const Ops &ops, BsdlHandle h, BsdlInstruction i)
{
    const GenEntry entry = genEntry(ops, i);
    if (entry.alias.empty())
        return "names no register for it";
    if (entry.length < 1)
        return "gives its register no length";
    if (!ops.bsdlGetFirstInstrPattern(i))
        return "gives it no opcode";
    if (StrEqualNoCase(entry.shown.c_str(), "IDCODE") && !ops.bsdlGetFirstIdcodePattern(h, 'X'))
        return "gives no IDCODE_REGISTER";
    if (StrEqualNoCase(entry.shown.c_str(), "USERCODE") && !ops.bsdlGetFirstUsercodePattern(h, 'X'))
        return "gives no USERCODE_REGISTER";
    return nullptr;
}

// What a configuration scans on a part: the instruction its device line names, as the GEN table
// shows it; whether that is the boundary register, driven by the drive string; and the length of the
// register. The configurations' device lines, the variables and the chain variable are all written
// from it, so that no variable names a cell the configuration does not scan.
struct Scan {
    std::string shown;
    bool boundary = false;
    int length = 0;
};

// ---- One export ----

struct Entry {
    const char *file;
    const char *option;
    BsdlHandle handle;
};

class Writer {
public:
    Writer(EngineContext *context, const ProjectData *data, BsdlSource &source)
        : ctx_(context), data_(data), source_(source)
    {
    }
    ~Writer() { release(); } // an output left open is discarded
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool checkUnique();
    bool checkVdfNames();
    bool readDescriptions();
    void release();
    bool writeGen();
    bool writeVdf();

private:
    // Channels and parts, null ones skipped.
    template <class F> void forEachPart(const ChainData *chain, F f) const
    {
        if (!chain || !chain->parts)
            return;
        for (int p = 0; p < chain->partCount; ++p)
            if (chain->parts[p])
                f(chain->parts[p]);
    }
    bool activeChannel(const ChainData *chain) const
    {
        return chain && chain->parts && chain->partCount > 0 && chain->tapNumber != 0;
    }
    bool noChannels() const { return data_->chainCount <= 0 || !data_->chains; }
    BsdlHandle handleOf(const PartData *part) const;
    bool need(Ops &ops, std::initializer_list<const char *> names);
    bool openOutput(const char *fileName, const char *what);
    bool finishOutput(bool ok, const char *failText);
    bool writeText(const std::string &text);
    // Writes out what has gathered once it passes 1 MB, so that large files are not held whole.
    bool flush(std::string &out)
    {
        if (out.size() < (1u << 20))
            return true;
        const bool ok = writeText(out);
        out.clear();
        return ok;
    }

    // Device facts.
    bool safeString(const Ops &ops, BsdlHandle h, const char *bsdlFile, char zero, char one, char none, std::string &out);
    bool hasCells(const Ops &ops, BsdlHandle h);
    BsdlInstruction findInstruction(const Ops &ops, BsdlHandle h, const char *name, bool orPreload);
    bool configInstruction(const Ops &ops, BsdlHandle h, const PartData *part, int k, bool say, BsdlInstruction &found);
    BsdlInstruction bypassInstruction(const Ops &ops, BsdlHandle h, const PartData *part, int k, bool say);
    bool scanOf(const Ops &ops, BsdlHandle h, const PartData *part, int k, bool say, Scan &scan);
    bool scansOf(const Ops &ops, BsdlHandle h, const PartData *part, Scan (&scans)[5]);

    bool genChannelDefs(const Ops &ops, std::string &out);
    bool genDevice(const Ops &ops, const PartData *part, BsdlHandle h, size_t width, size_t column, size_t gap, std::string &out);
    bool vdfConfig(const Ops &ops, int k, std::string &out);
    bool vdfVariables(std::string &out);
    bool pinVariables(const Ops &ops, const PartData *part, BsdlHandle h, const std::string &configs, std::string &out);
    bool chainVariable(const Ops &ops, std::string &out);

    EngineContext *ctx_;
    const ProjectData *data_;
    BsdlSource &source_;
    bool loaded_ = false;
    std::vector<Entry> table_;
    std::unordered_map<std::string, BsdlHandle> index_; // descriptionKey -> handle of table_
    Ops fileOps_;
    StagedOutput output_;
    const char *outputName_ = nullptr;
    const char *outputWhat_ = nullptr;
};

bool Writer::need(Ops &ops, std::initializer_list<const char *> names)
{
    if (!loaded_) {
        EngineContext_Error(ctx_, "Unable to load '%s'", source_.fileName().c_str());
        return false;
    }
    if (!resolveInto(source_, ops, names)) {
        EngineContext_Error(ctx_, "Incorrect DLL version '%s'", source_.fileName().c_str());
        return false;
    }
    return true;
}

bool Writer::checkUnique()
{
    if (noChannels())
        return true;
    // How often each (board, part) pair occurs; then the first part, in channel order, whose
    // pair occurs more than once is reported.
    std::unordered_map<std::string, int> count;
    for (int c = 0; c < data_->chainCount; ++c)
        forEachPart(data_->chains[c], [&](const PartData *part) { ++count[partKey(part)]; });
    const PartData *found = nullptr;
    for (int c = 0; c < data_->chainCount && !found; ++c)
        forEachPart(data_->chains[c], [&](const PartData *part) {
            if (!found && count[partKey(part)] > 1)
                found = part;
        });
    if (!found)
        return true;
    if (hasText(found->boardName))
        EngineContext_Error(ctx_, "Part '%s' ('%s') is not unique", found->boardName, str(found->partName).c_str());
    else
        EngineContext_Error(ctx_, "Part '%s' is not unique", str(found->partName).c_str());
    return false;
}

// A VDF file names each part by its device id (part, or part_board) as one word of a cell entry,
// and within the quoted variable names: a name that would not read back as that one word is
// refused before anything is written, rather than written into a file its reader rejects.
bool Writer::checkVdfNames()
{
    if (noChannels())
        return true;
    static const char *const keywords[] = {"CONFIGURATION_LIST", "VARIABLE_LIST", "END_CONFIGURATION_LIST",
                                           "VARIABLE",           "PARVARIABLE",   "PIOVARIABLE",
                                           "CONFIGS",            "END_VARIABLE",  "END_VARIABLE_LIST"};
    const auto readsBack = [](const std::string &id) {
        if (id.empty() || id[0] == '!' || id.find_first_of(" \t\r\n\";") != std::string::npos)
            return false;
        for (const char *keyword : keywords)
            if (id == keyword)
                return false;
        return true;
    };
    for (int c = 0; c < data_->chainCount; ++c) {
        if (!activeChannel(data_->chains[c]))
            continue; // not written
        const PartData *refused = nullptr;
        forEachPart(data_->chains[c], [&](const PartData *part) {
            if (!refused && !readsBack(genDeviceId(part)))
                refused = part;
        });
        if (refused) {
            EngineContext_Error(ctx_, "Part '%s' has a name that a VDF file cannot carry", genDeviceId(refused).c_str());
            return false;
        }
    }
    return true;
}

bool Writer::readDescriptions()
{
    if (noChannels()) {
        EngineContext_Error(ctx_, "Empty Channel List");
        return false;
    }
    for (int c = 0; c < data_->chainCount; ++c) {
        const ChainData *chain = data_->chains[c];
        if (!chain || !chain->parts)
            continue;
        for (int p = 0; p < chain->partCount; ++p) {
            const PartData *part = chain->parts[p];
            if (!part || handleOf(part))
                continue;
            if (!loaded_) {
                int error = 0;
                if (!source_.load(&error)) {
                    EngineContext_Error(ctx_, "Unable to load '%s'", source_.fileName().c_str());
                    EngineContext_Error(ctx_, "MS Error Code '%d'", error);
                    return false;
                }
                loaded_ = true;
                if (!need(fileOps_, {"readBsdl", "bsdl_check", "freeBsdl"}))
                    return false;
            }
            BsdlHandle h = fileOps_.readBsdl(part->bsdlFile, part->bsdlOption, 0, 0, ctx_);
            if (!h) {
                EngineContext_Error(ctx_, "Unable to open BSDL file %s", str(part->bsdlFile).c_str());
                return false;
            }
            if (fileOps_.bsdl_check(h) != 0) {
                fileOps_.freeBsdl(h);
                EngineContext_Error(ctx_, "Error in BSDL file %s", str(part->bsdlFile).c_str());
                return false;
            }
            table_.push_back({part->bsdlFile, part->bsdlOption, h});
            index_.emplace(descriptionKey(part), h);
        }
    }
    return true;
}

BsdlHandle Writer::handleOf(const PartData *part) const
{
    auto it = index_.find(descriptionKey(part));
    return it == index_.end() ? nullptr : it->second;
}

void Writer::release()
{
    if (loaded_) {
        Ops ops;
        if (resolveInto(source_, ops, {"freeBsdl"}))
            for (Entry &e : table_)
                ops.freeBsdl(e.handle);
        source_.unload();
        loaded_ = false;
    }
    table_.clear();
    index_.clear();
}

// The output is written under a temporary name beside the file and renamed over it when whole: a
// failed output leaves an earlier file of the name as it was.
bool Writer::openOutput(const char *fileName, const char *what)
{
    const StagedOutput::Result code = output_.open(fileName);
    if (code != StagedOutput::Opened) {
        EngineContext_Error(ctx_, "Opening %s File: '%s'", what, fileName);
        EngineContext_Error(ctx_, "%s",
                            code == StagedOutput::NotReplaceable ? "File already exists and cannot be overwritten"
                                                                 : "Unable to open output file");
        return false;
    }
    outputName_ = fileName;
    outputWhat_ = what;
    EngineContext_Debug(ctx_, "Generate '%s' File", fileName);
    return true;
}

bool Writer::finishOutput(bool ok, const char *failText)
{
    const bool written = output_.error().empty() && (!ok || output_.commit());
    if (!written) {
        // The write itself failed (a full disk, a file-size limit): said before the file's text.
        EngineContext_Error(ctx_, "Writing %s File: '%s'", outputWhat_, outputName_);
        EngineContext_Error(ctx_, "%s", output_.error().c_str());
        ok = false;
    }
    output_.discard();
    if (!ok)
        EngineContext_Error(ctx_, "%s", failText);
    return ok;
}

bool Writer::writeText(const std::string &text)
{
    return text.empty() || output_.write(text.data(), text.size());
}

// The boundary register's safe values: letter none where unknown, zero/one for the codes 1 and 2;
// in an IEEE 1149.6 device the input cells of AC pins take the opposite letter; then each control
// cell its disable value. Cell numbers are checked before they index the string.
bool Writer::safeString(const Ops &ops, BsdlHandle h, const char *bsdlFile, char zero, char one, char none,
                        std::string &out)
{
    const int length = std::max(0, ops.bsdlGetBSRLength(h));
    out.assign(static_cast<size_t>(length), none);
    std::set<int> acInputs;
    if (ops.bsdlStandard1149_6(h)) {
        for (void *b = ops.bsdlAioFirstPinBehavior(h); b; b = ops.bsdlAioNextPinBehavior(h))
            while (ops.bsdlAioNextACPort(h))
                while (const void *cell = ops.bsdlAioNextInputCell(h))
                    acInputs.insert(static_cast<const BsdlAioInputCell *>(cell)->cellNumber);
    }
    auto outOfRange = [&](int number) {
        EngineContext_Error(ctx_, "Cell %d out of range in BSDL file %s", number, str(bsdlFile).c_str());
        return false;
    };
    std::vector<std::pair<int, int>> controls;
    for (BsdlCell cell = ops.bsdlGetFirstCellEntry(h); cell; cell = ops.bsdlGetNextCellEntry(h)) {
        const int number = ops.bsdlGetCellNumber(cell);
        if (number >= 0) {
            if (number >= length)
                return outOfRange(number);
            const int safe = ops.bsdlGetCellSafeBit(cell);
            if (safe == BSDL_VALUE_0 || safe == BSDL_VALUE_1) {
                bool isOne = safe == BSDL_VALUE_1;
                if (acInputs.count(number))
                    isOne = !isOne;
                out[static_cast<size_t>(length - number - 1)] = isOne ? one : zero;
            }
        }
        const int control = ops.bsdlGetCellControlCell(cell);
        if (control >= 0)
            controls.emplace_back(control, ops.bsdlGetCellDisableValue(cell));
    }
    for (const auto &[control, disable] : controls) {
        if (control >= length)
            return outOfRange(control);
        if (disable == BSDL_VALUE_0 || disable == BSDL_VALUE_1)
            out[static_cast<size_t>(length - control - 1)] = disable == BSDL_VALUE_1 ? one : zero;
    }
    return true;
}

bool Writer::hasCells(const Ops &ops, BsdlHandle h)
{
    for (BsdlCell cell = ops.bsdlGetFirstCellEntry(h); cell; cell = ops.bsdlGetNextCellEntry(h))
        if (ops.bsdlGetCellFunction(cell) != BSDL_CELL_INTERNAL)
            return true;
    return false;
}

BsdlInstruction Writer::findInstruction(const Ops &ops, BsdlHandle h, const char *name, bool orPreload)
{
    for (BsdlInstruction i = ops.bsdlGetFirstInstruction(h); i; i = ops.bsdlGetNextInstruction(h))
        if (StrEqualNoCase(ops.bsdlGetInstructionName(i), name) || (orPreload && ops.bsdlIsInstrPreload(i)))
            return i;
    return nullptr;
}

// ---- GEN ----

bool Writer::genChannelDefs(const Ops &ops, std::string &out)
{
    for (int c = 0; c < data_->chainCount; ++c) {
        const ChainData *chain = data_->chains[c];
        if (!activeChannel(chain))
            continue;
        bool haveFrequency = false;
        double frequency = 0;
        bool trst = false;
        forEachPart(chain, [&](const PartData *part) {
            BsdlHandle h = handleOf(part);
            if (!h)
                return;
            const double f = ops.bsdlGetTckFrequency(h);
            if (!haveFrequency || f < frequency)
                frequency = f;
            haveFrequency = true;
            if (!part->excludeTrst && ops.bsdlGetTrstPortId(h))
                trst = true;
        });
        const std::string n = std::to_string(chain->tapNumber);
        const PartData *first = chain->parts[0];
        const PartData *last = chain->parts[chain->partCount - 1];
        const bool single = chain->partCount == 1;
        char freq[64];
        std::snprintf(freq, sizeof freq, "%.0f", std::floor(frequency / 1000 + 0.5));
        out += "CHANNEL_DEF SERIAL\n";
        out += "    TAP" + n + "  = " + tapChannelName(chain) + "\n";
        out += "    TCK" + n + "  = TCK;\n";
        out += "    TMS" + n + "  = TMS;\n";
        out += "    TDO" + n + (single || !first ? std::string("  = TDO;\n") : "  = TDO_" + genDeviceId(first) + ";\n");
        out += "    TDI" + n + (single || !last ? std::string("  = TDI;\n") : "  = TDI_" + genDeviceId(last) + ";\n");
        if (trst)
            out += "    TRST" + n + " = TRST;\n";
        out += "    FREQ" + n + " = " + freq + "\n";
        out += "END_DEF\n\n";
    }
    return true;
}

bool Writer::genDevice(const Ops &ops, const PartData *part, BsdlHandle h, size_t width, size_t column, size_t gap,
                       std::string &out)
{
    const std::string id = genDeviceId(part);
    const std::string indent(column, ' ');
    // The TAP pins by function; a pin the pin map leaves without a name is still there.
    bool present[6] = {};
    std::string pins[6];
    for (BsdlPin pin = ops.bsdlGetFirstPin(h); pin; pin = ops.bsdlGetNextPin(h)) {
        const int function = ops.bsdlGetPinFunction(pin);
        if (function >= BSDL_PIN_TDI && function <= BSDL_PIN_TRST && !present[function]) {
            present[function] = true;
            pins[function] = str(ops.bsdlGetPinPhysicalName(pin));
        }
    }
    const bool trst = present[BSDL_PIN_TRST] && !part->excludeTrst;
    const char *component = ops.bsdlComponentName(h);
    if (hasText(component))
        out += "! " + padRight(id, width) + std::string(gap, ' ') + component + "\n";
    out += "  " + padRight(id, width) + std::string(gap, ' ') + (trst ? "TRST" : "NOTRST") + "\n";
    out += indent + "!! TAP_PIN_DEF\n";
    const struct {
        int function;
        const char *key;
    } pinKeys[] = {{BSDL_PIN_TCK, "TCK  "}, {BSDL_PIN_TMS, "TMS  "}, {BSDL_PIN_TDO, "TDO  "}, {BSDL_PIN_TDI, "TDI  "},
                   {BSDL_PIN_TRST, "TRST "}};
    for (const auto &k : pinKeys)
        if (present[k.function])
            out += indent + "!!    " + k.key + pins[k.function] + ";\n";
    out += indent + "!! END_DEF\n";
    const int irLength = std::max(0, ops.bsdlGetInstructionLength(h));
    char irText[32];
    std::snprintf(irText, sizeof irText, "%-2d", irLength);
    out += indent + "IR_LENGTH = " + irText + " IR_CAPTURE (" + upper(ops.bsdlGetFirstInstructionCapture(h)) + ")\n";

    std::string safe;
    if (!safeString(ops, h, part->bsdlFile, '0', '1', 'X', safe))
        return false;

    struct Line {
        std::string name, alias;
        BsdlInstruction instruction;
        int length;
    };
    std::vector<Line> table;
    size_t nameWidth = 0, aliasWidth = 0;
    int longest = 0;
    for (BsdlInstruction i = ops.bsdlGetFirstInstruction(h); i; i = ops.bsdlGetNextInstruction(h)) {
        GenEntry entry = genEntry(ops, i);
        Line line{std::move(entry.shown), std::move(entry.alias), i, entry.length};
        if (line.alias.empty()) // no register alias: the instruction is not in the table
            continue;
        // An instruction whose register the BSDL file gives no length (RUNBIST without its register
        // in REGISTER_ACCESS) would be a table line every GEN reader refuses: it is left out, said.
        if (line.length < 1) {
            EngineContext_Warning(ctx_, "Instruction %s of part %s left out of the GEN file: BSDL file %s gives its register no length",
                                  line.name.c_str(), str(part->partName).c_str(), str(part->bsdlFile).c_str());
            continue;
        }
        nameWidth = std::max(nameWidth, line.name.size());
        aliasWidth = std::max(aliasWidth, line.alias.size());
        longest = std::max(longest, line.length);
        table.push_back(std::move(line));
    }
    const size_t lengthWidth = std::max<size_t>(3, std::to_string(longest).size());
    const size_t opWidth = static_cast<size_t>(irLength);
    const std::string continuation = "\n" + std::string(nameWidth + opWidth + aliasWidth + lengthWidth + column + 5, ' ');

    std::vector<std::string> lines;
    auto addLine = [&](const Line &line, const std::string &opcode, const std::string &value) {
        char lengthText[32];
        std::snprintf(lengthText, sizeof lengthText, "%*d", static_cast<int>(lengthWidth), line.length);
        std::string text = indent + padRight(line.name, nameWidth) + " " + padRight(opcode, opWidth) + " "
                           + padRight(line.alias, aliasWidth) + " " + lengthText + " (";
        for (size_t at = 0; at < value.size(); at += 25) {
            if (at > 0)
                text += continuation;
            text.append(value, at, 25);
        }
        text += ")";
        lines.push_back(std::move(text));
    };
    auto codes = [&](decltype(ops.bsdlGetFirstIdcodePattern) firstOp, decltype(ops.bsdlGetNextIdcodePattern) nextOp) {
        std::vector<std::string> patterns;
        for (const char *p = firstOp(h, 'X'); p; p = nextOp(h, 'X'))
            patterns.push_back(p);
        return patterns;
    };
    bool onesWritten = false, zerosWritten = false;
    for (const Line &line : table) {
        for (const char *pattern = ops.bsdlGetFirstInstrPattern(line.instruction); pattern;
             pattern = ops.bsdlGetNextInstrPattern(line.instruction)) {
            std::string opcode = upper(pattern);
            const bool bypass = StrEqualNoCase(line.name.c_str(), "BYPASS");
            std::replace(opcode.begin(), opcode.end(), 'X', bypass ? '1' : '0');
            if (bypass) {
                const bool ones = opcode.find_first_not_of('1') == std::string::npos;
                if (ones && onesWritten)
                    continue;
                onesWritten = onesWritten || ones;
                addLine(line, opcode, std::string(static_cast<size_t>(line.length), '0'));
            } else if (StrEqualNoCase(line.name.c_str(), "EXTEST")) {
                const bool zeros = opcode.find_first_not_of('0') == std::string::npos;
                if (zeros && zerosWritten)
                    continue;
                zerosWritten = zerosWritten || zeros;
                addLine(line, opcode, safe);
            } else if (StrEqualNoCase(line.name.c_str(), "IDCODE")) {
                for (const std::string &code : codes(ops.bsdlGetFirstIdcodePattern, ops.bsdlGetNextIdcodePattern))
                    addLine(line, opcode, code);
            } else if (StrEqualNoCase(line.name.c_str(), "USERCODE")) {
                for (const std::string &code : codes(ops.bsdlGetFirstUsercodePattern, ops.bsdlGetNextUsercodePattern))
                    addLine(line, opcode, code);
            } else if (line.alias == "BSREG") {
                addLine(line, opcode, safe);
            } else {
                addLine(line, opcode, line.length > 1024 ? std::string() : std::string(static_cast<size_t>(line.length), 'X'));
            }
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += "\n";
        out += lines[i];
    }
    out += ";\n";
    return true;
}

bool Writer::writeGen()
{
    if (!hasText(data_->genFileName)) {
        EngineContext_Error(ctx_, "No GEN File specified");
        return false;
    }
    Ops ops;
    if (!need(ops, {"bsdlComponentName", "bsdlStandard1149_6", "bsdlGetBSRLength", "bsdlGetInstructionLength",
                    "bsdlGetTckFrequency", "bsdlGetTrstPortId", "bsdlGetFirstPin", "bsdlGetNextPin",
                    "bsdlGetPinFunction", "bsdlGetPinPhysicalName", "bsdlGetFirstInstruction",
                    "bsdlGetNextInstruction", "bsdlGetInstructionName", "bsdlIsInstrPreload",
                    "bsdlGetInstrRegisterName", "bsdlGetInstrRegisterLength", "bsdlGetFirstInstrPattern",
                    "bsdlGetNextInstrPattern", "bsdlGetFirstInstructionCapture", "bsdlGetFirstIdcodePattern",
                    "bsdlGetNextIdcodePattern", "bsdlGetFirstUsercodePattern", "bsdlGetNextUsercodePattern",
                    "bsdlGetFirstCellEntry", "bsdlGetNextCellEntry", "bsdlGetCellNumber", "bsdlGetCellSafeBit",
                    "bsdlGetCellDisableValue", "bsdlGetCellControlCell", "bsdlAioFirstPinBehavior",
                    "bsdlAioNextPinBehavior", "bsdlAioNextACPort", "bsdlAioNextInputCell"}))
        return false;
    if (!openOutput(data_->genFileName, "GEN"))
        return false;

    std::string out;
    auto key = [](const char *k, const std::string &value) { return padRight(k, 16) + value + "\n"; };
    out += key("SYNTAX_VERSION", "1.0");
    out += key("DESIGN", hasText(data_->designName) ? data_->designName : "UNKNOWN");
    out += key("REVISION", "UNKNOWN");
    out += key("! TOOL", "GEN Writer");
    out += "\n! Infrastructure Test generated by WriteGen module\n\n";
    out += "! Some comment lines in this file contain information\n";
    out += "! relevant for Veltrane' diagnostic tools.\n";
    out += "! Please do not remove nor modify these comment lines.\n\n";

    bool ok = true;
    if (noChannels()) {
        EngineContext_Error(ctx_, "Empty Channel List");
        ok = false;
    }
    if (ok)
        ok = genChannelDefs(ops, out);
    size_t width = 0;
    if (ok) {
        for (int c = 0; c < data_->chainCount; ++c)
            forEachPart(data_->chains[c], [&](const PartData *part) { width = std::max(width, genDeviceId(part).size()); });
        if (width == 0) {
            EngineContext_Error(ctx_, "No relevant device names");
            ok = false;
        }
    }
    const size_t column = (width + 4) / 4 * 4 + 4;
    const size_t gap = column - width - 2;
    for (int c = 0; ok && c < data_->chainCount; ++c) {
        const ChainData *chain = data_->chains[c];
        if (!activeChannel(chain))
            continue;
        out += "SERIAL_CHANNEL TAP" + std::to_string(chain->tapNumber) + "\n";
        for (int p = 0; ok && p < chain->partCount; ++p) {
            const PartData *part = chain->parts[p];
            BsdlHandle h = part ? handleOf(part) : nullptr;
            if (h)
                ok = genDevice(ops, part, h, width, column, gap, out);
        }
        out += "END_CHANNEL\n\n";
        ok = ok && flush(out);
    }
    if (ok)
        ok = writeText(out);
    return finishOutput(ok, "Unable to create correct GEN file");
}

// ---- VDF ----

bool Writer::vdfConfig(const Ops &ops, int k, std::string &out)
{
    out += std::string("CONFIG ") + configNames[k] + "\n";
    for (int c = 0; c < data_->chainCount; ++c) {
        const ChainData *chain = data_->chains[c];
        if (!activeChannel(chain))
            continue;
        out += "    SERIAL_CHANNEL TAP" + std::to_string(chain->tapNumber) + "\n";
        bool ok = true;
        forEachPart(chain, [&](const PartData *part) {
            BsdlHandle h = handleOf(part);
            if (!h || !ok)
                return;
            out += "        " + genDeviceId(part) + "\n";
            Scan scan;
            if (!scanOf(ops, h, part, k, true, scan)) {
                ok = false;
                return;
            }
            // A part told an instruction of its own that runs BYPASS (its device has no boundary
            // cells): said once, as no variable of the instruction's register is written.
            if (k == 0 && hasText(part->instruction) && scan.shown == "BYPASS" && !StrEqualNoCase(part->instruction, "BYPASS"))
                EngineContext_Warning(ctx_, "Part %s runs BYPASS in every configuration, not its instruction %s: BSDL file %s gives it no boundary cells",
                                      str(part->partName).c_str(), part->instruction, str(part->bsdlFile).c_str());
            out += "            " + scan.shown;
            if (scan.boundary) {
                std::string drive;
                if (!safeString(ops, h, part->bsdlFile, 'L', 'H', 'N', drive)) {
                    ok = false;
                    return;
                }
                out += "\n            (";
                for (size_t at = 0; at < drive.size(); at += 100) {
                    if (at > 0)
                        out += "\n             ";
                    out.append(drive, at, 100);
                }
                out += ");\n";
            } else {
                out += ";\n";
            }
        });
        if (!ok)
            return false;
        out += "    END_CHANNEL\n";
    }
    out += "END_CONFIG\n";
    return true;
}

// The instruction a configuration runs on a part. Every device line of a configuration needs one
// that the GEN table gives the device (its readers refuse any other): a configuration's own
// instruction that the device lacks (SAMPLE, PRELOAD on a device of few instructions), or that is
// not in the table, falls back to the device's BYPASS. A part's own instruction that is not in its
// BSDL file (a typo, a BSDL file of another revision) or not in the GEN table refuses the VDF file
// naming the part, the instruction and the one reason that holds.
bool Writer::configInstruction(const Ops &ops, BsdlHandle h, const PartData *part, int k, bool say, BsdlInstruction &found)
{
    if (hasText(part->instruction)) {
        found = findInstruction(ops, h, part->instruction, false);
        const char *missing = found ? missingFromGen(ops, h, found) : nullptr;
        if (say && !found)
            EngineContext_Error(ctx_, "Instruction %s of part %s is not in BSDL file %s", part->instruction,
                                str(part->partName).c_str(), str(part->bsdlFile).c_str());
        else if (say && missing)
            EngineContext_Error(ctx_, "Instruction %s of part %s: BSDL file %s %s", part->instruction, str(part->partName).c_str(),
                                str(part->bsdlFile).c_str(), missing);
        return found && !missing;
    }
    found = findInstruction(ops, h, k <= 1 ? "EXTEST" : configNames[k], k == 3);
    if (found && !missingFromGen(ops, h, found))
        return true;
    found = bypassInstruction(ops, h, part, k, say);
    return found != nullptr;
}

// The BYPASS instruction of a part that a configuration runs in BYPASS; null, said, when the part has
// none or the GEN table has no line of it.
BsdlInstruction Writer::bypassInstruction(const Ops &ops, BsdlHandle h, const PartData *part, int k, bool say)
{
    BsdlInstruction bypass = findInstruction(ops, h, "BYPASS", false);
    const char *missing = bypass ? missingFromGen(ops, h, bypass) : nullptr;
    if (say && !bypass)
        EngineContext_Error(ctx_, "Part %s has no BYPASS instruction in BSDL file %s: configuration %s cannot bypass it",
                            str(part->partName).c_str(), str(part->bsdlFile).c_str(), configNames[k]);
    else if (say && missing)
        EngineContext_Error(ctx_, "Instruction BYPASS of part %s: BSDL file %s %s: configuration %s cannot bypass it",
                            str(part->partName).c_str(), str(part->bsdlFile).c_str(), missing, configNames[k]);
    return bypass && !missing ? bypass : nullptr;
}

// The scan of configuration k on a part: its instruction where it is not BYPASS and the device has
// boundary cells; BYPASS otherwise (a device without cells has nothing else to scan).
bool Writer::scanOf(const Ops &ops, BsdlHandle h, const PartData *part, int k, bool say, Scan &scan)
{
    BsdlInstruction found = nullptr;
    if (!configInstruction(ops, h, part, k, say, found))
        return false;
    if (!StrEqualNoCase(ops.bsdlGetInstructionName(found), "BYPASS") && hasCells(ops, h)) {
        const int preload = ops.bsdlIsInstrPreload(found);
        scan.shown = genEntry(ops, found).shown;
        scan.boundary = StrEqualNoCase(ops.bsdlGetInstrRegisterName(found, preload), "BOUNDARY");
        scan.length = scan.boundary ? ops.bsdlGetBSRLength(h) : ops.bsdlGetInstrRegisterLength(found);
        return true;
    }
    BsdlInstruction bypass = bypassInstruction(ops, h, part, k, say);
    if (!bypass)
        return false;
    scan.shown = "BYPASS";
    scan.boundary = false;
    scan.length = ops.bsdlGetInstrRegisterLength(bypass);
    return true;
}

// The scans of the five configurations on a part that gets variables: one with an instruction of its
// own, or one whose device has EXTEST; false for any other part (it gets none) and for a part that a
// configuration cannot scan (only on a channel that the configurations leave out).
bool Writer::scansOf(const Ops &ops, BsdlHandle h, const PartData *part, Scan (&scans)[5])
{
    if (hasText(part->instruction) ? !findInstruction(ops, h, part->instruction, false)
                                   : !findInstruction(ops, h, "EXTEST", false))
        return false;
    for (int k = 0; k < 5; ++k)
        if (!scanOf(ops, h, part, k, false, scans[k]))
            return false;
    return true;
}

namespace {
// The names of the configurations k (a bit each), each after a blank, the last followed by ";".
std::string configList(unsigned mask)
{
    std::string text;
    for (int k = 0; k < 5; ++k)
        if (mask & (1u << k))
            text += std::string(" ") + configNames[k];
    return text + ";";
}

// The register-bit variables of a part: bit i in every configuration whose register (not the
// boundary register) holds it.
void registerBits(std::string &out, const PartData *part, const Scan (&scans)[5])
{
    const std::string prefix = vdfNamePrefix(part);
    const std::string id = genDeviceId(part);
    int longest = 0;
    for (const Scan &scan : scans)
        if (!scan.boundary)
            longest = std::max(longest, scan.length);
    for (int i = 0; i < longest; ++i) {
        unsigned mask = 0;
        for (int k = 0; k < 5; ++k)
            if (!scans[k].boundary && scans[k].length > i)
                mask |= 1u << k;
        const std::string bit = std::to_string(i);
        const std::string configs = configList(mask);
        for (const char *suffix : {"_R", "_W"})
            out += "    VARIABLE \"" + prefix + ".[" + bit + "]" + suffix + "\" CONFIGS" + configs + " " + id + " " + bit
                   + "; END_VARIABLE\n";
    }
}
} // namespace

bool Writer::pinVariables(const Ops &ops, const PartData *part, BsdlHandle h, const std::string &configs, std::string &out)
{
    struct Cell {
        const BsdlPortId *port;
        int number, function, control;
    };
    std::vector<Cell> cells;
    for (BsdlCell cell = ops.bsdlGetFirstCellEntry(h); cell; cell = ops.bsdlGetNextCellEntry(h)) {
        const BsdlPortId *port = ops.bsdlGetCellPort(cell);
        if (port)
            cells.push_back({port, ops.bsdlGetCellNumber(cell), ops.bsdlGetCellFunction(cell), ops.bsdlGetCellControlCell(cell)});
    }
    const std::string prefix = vdfNamePrefix(part);
    const std::string id = genDeviceId(part);
    auto variable = [&](const std::string &pin, const char *suffix, int number) {
        out += "    VARIABLE \"" + prefix + "." + pin + suffix + "\" CONFIGS" + configs + " " + id + " "
               + std::to_string(number) + "; END_VARIABLE\n";
    };
    for (BsdlPin pin = ops.bsdlGetFirstPin(h); pin; pin = ops.bsdlGetNextPin(h)) {
        const int type = ops.bsdlGetPinType(pin);
        if (type < 1 || type > 4)
            continue;
        const BsdlPortId *port = ops.bsdlGetPinPortID(pin);
        const std::string name = data_->usePortNames ? portIdName(port) : str(ops.bsdlGetPinPhysicalName(pin));
        if (!port)
            continue;
        for (const Cell &cell : cells) {
            if (!StrEqualNoCase(cell.port->name, port->name) || (cell.port->indexed != 0) != (port->indexed != 0)
                || (port->indexed && cell.port->index != port->index))
                continue;
            const bool read = cell.function == 1 || cell.function == 7 || cell.function == 11 || cell.function == 8;
            const bool write = cell.function == 2 || cell.function == 3 || cell.function == 8;
            if (read)
                variable(name, "_R", cell.number);
            if (write) {
                variable(name, "_W", cell.number);
                if (cell.control >= 0)
                    variable(name, "_C", cell.control);
            }
        }
    }
    return true;
}

bool Writer::chainVariable(const Ops &ops, std::string &out)
{
    std::string entries;
    for (int c = 0; c < data_->chainCount; ++c) {
        const ChainData *chain = data_->chains[c];
        if (!chain || !chain->parts || chain->partCount <= 0)
            continue;
        forEachPart(chain, [&](const PartData *part) {
            BsdlHandle h = handleOf(part);
            Scan scans[5];
            if (!h || !scansOf(ops, h, part, scans))
                return;
            // One range serves the four configurations of the variable: a part that they scan with
            // registers of different lengths (a device without SAMPLE, run in BYPASS there) is left
            // out, as the range would name cells that one of them does not scan.
            const int length = scans[0].length;
            if (scans[1].length != length || scans[2].length != length || scans[3].length != length)
                return;
            if (length <= 0)
                return; // nothing to scan: a range 0..-1 would make the file unreadable
            const std::string id = genDeviceId(part);
            entries += length == 1 ? id + " 0; " : id + " 0.." + std::to_string(length - 1) + "; ";
        });
    }
    if (entries.empty())
        return true;
    out += "    VARIABLE \"CHAIN\" CONFIGS ER EXTEST SAMPLE PRELOAD;\n        " + entries + "\n    END_VARIABLE\n";
    return true;
}

bool Writer::vdfVariables(std::string &out)
{
    // The operations of the configurations' scans (scanOf), with those of the variables.
    Ops ops;
    if (!need(ops, {"bsdlGetFirstCellEntry", "bsdlGetNextCellEntry", "bsdlGetCellFunction", "bsdlGetInstrRegisterName",
                    "bsdlGetInstrRegisterLength", "bsdlGetFirstInstruction", "bsdlGetNextInstruction",
                    "bsdlGetInstructionName", "bsdlIsInstrPreload", "bsdlGetBSRLength", "bsdlGetFirstInstrPattern",
                    "bsdlGetFirstIdcodePattern", "bsdlGetFirstUsercodePattern"}))
        return false;
    Ops pinOps;
    if (!need(pinOps, {"bsdlGetFirstPin", "bsdlGetNextPin", "bsdlGetPinPortID", "bsdlGetPinPhysicalName",
                       "bsdlGetPinType", "bsdlGetFirstCellEntry", "bsdlGetNextCellEntry", "bsdlGetCellNumber",
                       "bsdlGetCellPort", "bsdlGetCellFunction", "bsdlGetCellControlCell"}))
        return false;
    out += "VARIABLE_LIST\n";
    for (int c = 0; c < data_->chainCount; ++c) {
        const ChainData *chain = data_->chains[c];
        if (!activeChannel(chain))
            continue;
        bool ok = true;
        forEachPart(chain, [&](const PartData *part) {
            BsdlHandle h = handleOf(part);
            Scan scans[5];
            if (!h || !ok || !scansOf(ops, h, part, scans))
                return;
            // Pin variables in the configurations (ER to PRELOAD) that scan the boundary register.
            unsigned boundary = 0;
            for (int k = 0; k < 4; ++k)
                if (scans[k].boundary)
                    boundary |= 1u << k;
            if (boundary)
                ok = pinVariables(pinOps, part, h, configList(boundary), out);
            registerBits(out, part, scans);
        });
        if (!ok || !flush(out))
            return false;
    }
    Ops chainOps;
    if (!need(chainOps, {"bsdlGetInstrRegisterName", "bsdlGetInstrRegisterLength", "bsdlGetBSRLength",
                         "bsdlGetFirstInstruction", "bsdlGetNextInstruction", "bsdlGetInstructionName",
                         "bsdlIsInstrPreload", "bsdlGetFirstCellEntry", "bsdlGetNextCellEntry", "bsdlGetCellFunction",
                         "bsdlGetFirstInstrPattern", "bsdlGetFirstIdcodePattern", "bsdlGetFirstUsercodePattern"}))
        return false;
    chainVariable(chainOps, out);
    out += "END_VARIABLE_LIST\n";
    return true;
}

bool Writer::writeVdf()
{
    if (!hasText(data_->vdfFileName)) {
        EngineContext_Error(ctx_, "No VDF File specified");
        return false;
    }
    if (!openOutput(data_->vdfFileName, "VDF"))
        return false;
    std::string out = padRight("! FILE", 16) + "VDF File For VIZ and VEXA\n" + padRight("! TOOL", 16) + "VDF Writer\n\n"
                      + "CONFIGURATION_LIST\n";
    bool ok = true;
    Ops ops;
    if (noChannels()) {
        EngineContext_Error(ctx_, "Empty Channel List");
        ok = false;
    } else {
        ok = need(ops, {"bsdlGetFirstInstruction", "bsdlGetNextInstruction", "bsdlIsInstrPreload",
                        "bsdlGetInstructionName", "bsdlGetInstrRegisterName", "bsdlGetInstrCaptureValue",
                        "bsdlGetInstrRegisterLength", "bsdlGetBSRLength", "bsdlStandard1149_6",
                        "bsdlGetFirstCellEntry", "bsdlGetNextCellEntry", "bsdlGetCellNumber", "bsdlGetCellFunction",
                        "bsdlGetCellSafeBit", "bsdlGetCellDisableValue", "bsdlGetCellControlCell",
                        "bsdlAioFirstPinBehavior", "bsdlAioNextPinBehavior", "bsdlAioNextACPort",
                        "bsdlAioNextInputCell", "bsdlGetFirstInstrPattern", "bsdlGetFirstIdcodePattern",
                        "bsdlGetFirstUsercodePattern"});
    }
    for (int k = 0; ok && k < 5; ++k)
        ok = vdfConfig(ops, k, out) && flush(out);
    if (ok) {
        out += "END_CONFIGURATION_LIST\n\n";
        ok = vdfVariables(out);
    }
    if (ok)
        ok = writeText(out);
    return finishOutput(ok, "Unable to create correct VDF file");
}

} // namespace

int writeFiles(EngineContext *context, const ProjectData *data, Output what, BsdlSource &source)
{
    if (!context || !data) {
        if (context)
            context->result = 2;
        return 1;
    }
    int result = 1;
    try {
        Writer writer(context, data, source);
        bool ok = writer.checkUnique() && (!(what & Output_Vdf) || writer.checkVdfNames()) && writer.readDescriptions();
        if (ok && (what & Output_Gen))
            ok = writer.writeGen();
        if (ok && (what & Output_Vdf))
            ok = writer.writeVdf();
        writer.release();
        result = ok ? 0 : 1;
    } catch (...) {
        EngineContext_OutOfMemory(context);
        result = 1;
    }
    context->result = result > 0 ? 2 : 0;
    return result;
}

} // namespace mordik
