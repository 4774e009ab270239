/*
 * Turns the requested ISC action into one record per device. buildIscActions walks the library's
 * program parts, resolves their files and lets a Builder copy procedures, flows, blocks,
 * activities and streams into the record. The library calls take only the handle, so a count or
 * first/next call refers to the item reached last, and inner loops must finish before an outer one
 * advances. Activities refer to instructions by index into the device's table, which grows while
 * the Builder runs; fillIscInstructions needs that finished table to add opcodes and registers. A
 * failure is sent as text through the context and returned as 2.
 */
#include "actions.h"

#include "gendata.h"
#include "instance.h"
#include "messages.h"
#include "streams.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <strings.h>

namespace zolvane {

namespace {

// errorExit also returns 4, which its caller accepts, so results must be compared with this value
// where a warning may come back.
constexpr int kFailed = 2;

// The code tells which consistency check failed. Returning kFailed lets a caller report and leave
// in one statement.
int internalError(EngineContext *ctx, int code)
{
    sendError(ctx, "IscExStreams, %s %d", messageText(11), code);
    return kFailed;
}

// A null b compares unequal, so optional names from the library can be passed without a check.
bool equalNoCase(const std::string &a, const char *b)
{
    return b && strcasecmp(a.c_str(), b) == 0;
}

bool fileOpens(const std::string &path)
{
    if (FILE *f = std::fopen(path.c_str(), "r")) {
        std::fclose(f);
        return true;
    }
    return false;
}

// Builds the engine's records from the BSDL data of the current program part.
class Builder {
public:
    // Keeps references to the instance and the device, so both must outlive the builder and the
    // device must not be moved while it is in use.
    Builder(ZolvaneInstance &inst, DeviceRecord &device) : inst_(inst), dev_(device), fn_(inst.fn()), h_(inst.bsdlHandle()) {}

    int procedures(IscActionEntry &action, int32_t count);
    int errorExit(const std::string &actionName);

private:
    int flows(const std::string &procedure, std::vector<IscFlow> &out);
    int activity(const BsdlIscActivity &record, IscActivity &out);
    int stream(const BsdlIscUpdateStream &record, IscStream &out);
    uint32_t instructionIndex(const char *name);
    bool optionMatches(const std::string &option, const IscProcedure &p) const;

    ZolvaneInstance &inst_;
    DeviceRecord &dev_;
    const BsdlFunctions &fn_;
    BsdlHandle h_;
};

// Returns the index of a name, compared without case, and appends the name if it is new. The
// search starts at 1 because entry 0 is the empty name that loop heads use. With the five initial
// entries, the first new name gets index 5. Entries are not removed here, so indices already
// stored in activities stay valid. The name must not be null; flows checks that before it calls
// activity.
uint32_t Builder::instructionIndex(const char *name)
{
    std::vector<IscInstruction> &table = dev_.setup.instructions;
    for (size_t i = 1; i < table.size(); ++i)
        if (equalNoCase(table[i].name, name))
            return static_cast<uint32_t>(i);
    // Grows by five entries at a time: a full table of 11 gets room for 16.
    if (table.size() == table.capacity())
        table.reserve(table.size() + 5);
    IscInstruction entry;
    entry.name = name;
    table.push_back(std::move(entry));
    return static_cast<uint32_t>(table.size() - 1);
}

int Builder::stream(const BsdlIscUpdateStream &record, IscStream &out)
{
    out.length = static_cast<int32_t>(record.length);
    out.flags = static_cast<uint32_t>(record.flags);
    out.variable = static_cast<uint32_t>(record.variable);
    out.operand = static_cast<uint32_t>(record.operand);
    // out.length keeps the sign of the record, while a negative length gives a bit string of zero
    // bits.
    const uint32_t length = out.length > 0 ? static_cast<uint32_t>(out.length) : 0;
    // A literal is read as hex digits. Without one the stream still gets a bit string of its full
    // length.
    if (record.literal) {
        if (appendBits(inst_.context, Append_Hex, record.literal, length, out.value))
            return kFailed;
    } else {
        out.value = BitString(length);
    }
    return 0;
}

int Builder::activity(const BsdlIscActivity &record, IscActivity &out)
{
    EngineContext *ctx = inst_.context;
    out.instruction = instructionIndex(record.instruction);
    // A wait of 0 clocks becomes 1; other values are kept.
    out.waitTck = record.waitTck ? static_cast<uint32_t>(record.waitTck) : 1;
    out.waitUs = static_cast<uint32_t>(record.waitUs);
    // The library's first stream lands in the last entry.
    const int32_t updates = fn_.bsdlIscNbrOfUpdateStreams(h_);
    out.updates.resize(static_cast<size_t>(updates > 0 ? updates : 0));
    const BsdlIscUpdateStream *u = fn_.bsdlIscFirstUpdateStream(h_);
    // With three streams the entries are filled in the order 2, 1, 0. The count fixes the size
    // beforehand, so a list that ends early is an internal error instead of leaving entries
    // unfilled.
    for (size_t i = out.updates.size(); i > 0; --i, u = fn_.bsdlIscNextUpdateStream(h_)) {
        if (!u)
            return internalError(ctx, 1033);
        IscStream &s = out.updates[i - 1];
        if (stream(*u, s))
            return kFailed;
        // Only update streams are counted here, not captures. flows adds the sum to the block's
        // dataVectors.
        if (s.flags & IscStream_Data)
            ++out.dataStreams;
    }
    const int32_t captures = fn_.bsdlIscNbrOfCaptureStreams(h_);
    out.captures.resize(static_cast<size_t>(captures > 0 ? captures : 0));
    const BsdlIscCaptureStream *c = fn_.bsdlIscFirstCaptureStream(h_);
    for (size_t i = out.captures.size(); i > 0; --i, c = fn_.bsdlIscNextCaptureStream(h_)) {
        if (!c)
            return internalError(ctx, 1034);
        IscCaptureStream &s = out.captures[i - 1];
        s.length = static_cast<int32_t>(c->length);
        // Gathers separate library fields into one flag word; a count of zero or less leaves the
        // count flag off.
        s.flags = (c->save ? IscCapture_Save : 0) | (c->count > 0 ? IscCapture_Count : 0) |
                  ((c->options & 0x1) ? IscCapture_Crc : 0) | ((c->options & 0x2) ? IscCapture_Again : 0);
        // Expected value and mask have the same form as an update stream. Their flags tell an
        // absent one from one of length zero.
        if (c->expected) {
            s.hasExpected = true;
            if (stream(*c->expected, s.expected))
                return kFailed;
        }
        if (c->mask) {
            s.hasMask = true;
            if (stream(*c->mask, s.mask))
                return kFailed;
        }
    }
    return 0;
}

// Copies the flows of the procedure the library reached last and appends them to out. The caller
// must have selected the procedure and must free it afterwards. Having no flow at all is an error
// here.
int Builder::flows(const std::string &procedure, std::vector<IscFlow> &out)
{
    EngineContext *ctx = inst_.context;
    const int32_t count = fn_.bsdlIscNbrOfFlows(h_);
    int32_t seen = 0;
    for (const BsdlIscFlow *f = fn_.bsdlIscFirstFlow(h_); f; f = fn_.bsdlIscNextFlow(h_)) {
        // More flows than announced mean that the count and the list disagree, so the copy stops.
        if (++seen > count)
            return internalError(ctx, 20);
        IscFlow flow;
        flow.name = f->name ? f->name : "";
        flow.hasDataName = f->dataName != nullptr;
        flow.dataName = f->dataName ? f->dataName : "";
        flow.flags = ((f->flags & 0x40) ? IscFlow_ExitOnFailure : 0) | ((f->flags & 0x20) ? IscFlow_Unprocessed : 0);
        flow.fifth = f->line;
        const int32_t blocks = fn_.bsdlIscNbrOfFlowBlocks(h_);
        if (blocks < 0)
            return internalError(ctx, 24);
        int32_t repeatNumber = 0;
        int32_t code = fn_.bsdlIscFirstFlowBlock(h_);
        for (int32_t b = 0; b < blocks; ++b, code = fn_.bsdlIscNextFlowBlock(h_)) {
            const int32_t activities = fn_.bsdlIscNbrOfActivities(h_);
            if (activities == 0)
                return internalError(ctx, 26);
            // A positive code is a repeat count, and -1 and -2 are block kinds of their own; 0 and
            // anything lower than -2 are rejected.
            if (code < -2 || code == 0)
                return internalError(ctx, 1025);
            IscFlowBlock block;
            if (code < 0) {
                block.kind = code;
                block.repeatCount = 1;
            } else {
                // Repeat blocks are numbered from 1 within the flow. The codes -1, 3, 5, -2 give
                // the kinds -1, 1, 2, -2 and the repeat counts 1, 3, 5, 1.
                block.kind = ++repeatNumber;
                block.repeatCount = static_cast<uint32_t>(code);
            }
            int32_t taken = 0;
            // SIZE_MAX means that no loop is open. An index is kept instead of a pointer because
            // push_back can move the activities.
            size_t loopHead = SIZE_MAX;
            for (const BsdlIscActivity *a = fn_.bsdlIscFirstActivity(h_); a; a = fn_.bsdlIscNextActivity(h_)) {
                if (++taken > activities) {
                    fn_.bsdlIscFreeActivity(a);
                    return internalError(ctx, 1022);
                }
                if (a->instruction) {
                    IscActivity act;
                    const int r = activity(*a, act);
                    // Freed before the result is tested, so the record is released on failure too.
                    // The activity has already been copied.
                    fn_.bsdlIscFreeActivity(a);
                    if (r)
                        return r;
                    block.dataVectors += act.dataStreams;
                    // The count above must be read first, since the move hands the activity over
                    // to the block.
                    block.activities.push_back(std::move(act));
                } else if (a->mark == 1) {
                    // A loop head takes a place in the activity list as an entry with instruction
                    // 0, which carries the pass limits instead of streams.
                    IscActivity head;
                    head.instruction = 0;
                    head.waitTck = 1;
                    head.maxPasses = static_cast<uint32_t>(a->maxPasses);
                    head.unconditionalPasses = static_cast<uint32_t>(a->unconditionalPasses);
                    loopHead = block.activities.size();
                    block.activities.push_back(std::move(head));
                    fn_.bsdlIscFreeActivity(a);
                } else {
                    // Counts the activities after the head. A head at index 2 followed by three
                    // activities gives a size of 6, so covered is 6 - 2 - 1 = 3. An end mark
                    // without an open head changes nothing.
                    if (loopHead != SIZE_MAX)
                        block.activities[loopHead].covered =
                            static_cast<uint32_t>(block.activities.size() - loopHead - 1);
                    loopHead = SIZE_MAX;
                    fn_.bsdlIscFreeActivity(a);
                }
            }
            flow.blocks.push_back(std::move(block));
        }
        fn_.bsdlIscFreeFlow(f);
        out.push_back(std::move(flow));
    }
    if (out.empty()) {
        sendError(ctx, "%s ISC Flow %s \"%s\"", dev_.name.c_str(), messageText(506), procedure.c_str());
        return kFailed;
    }
    return 0;
}

// An option is "I" (include) or "E" (exclude), the procedure name and, optionally, "()" or
// "(" data name ")".
bool Builder::optionMatches(const std::string &option, const IscProcedure &p) const
{
    const std::string rest = option.substr(1);
    // Compares only the start of the option. The caller has made sure of at least two characters,
    // so a letter and some name are present.
    if (rest.size() < p.name.size() || strncasecmp(rest.c_str(), p.name.c_str(), p.name.size()) != 0)
        return false;
    // The rest must match as a whole, which keeps a longer name from matching: for proc_erase,
    // "Iproc_erase_all" leaves "_all" and is refused.
    const std::string tail = rest.substr(p.name.size());
    // An option without a data name selects only the procedure that has none, not every variant of
    // that name.
    if (tail.empty() || tail == "()")
        return !p.hasDataName;
    return p.hasDataName && strcasecmp(tail.c_str(), ("(" + p.dataName + ")").c_str()) == 0;
}

// Copies the procedures of the selected action, with their flows, into the entry. On failure the
// entry may be partly filled, and the caller drops the whole device.
int Builder::procedures(IscActionEntry &action, int32_t count)
{
    EngineContext *ctx = inst_.context;
    int32_t seen = 0;
    for (const BsdlIscProcedure *p = fn_.bsdlIscFirstProc(h_); p; p = fn_.bsdlIscNextProc(h_)) {
        if (++seen > count) {
            fn_.bsdlIscFreeProc(p);
            return internalError(ctx, 1010);
        }
        IscProcedure proc;
        proc.name = p->name ? p->name : "";
        proc.hasDataName = p->dataName != nullptr;
        proc.dataName = p->dataName ? p->dataName : "";
        // Only these three bits come from the library; the role and selection flags are added
        // below.
        proc.flags = static_cast<uint32_t>(p->flags) & 0x31;
        if (equalNoCase(proc.name, "proc_enable"))
            proc.flags |= IscProc_Enable;
        else if (equalNoCase(proc.name, "proc_disable"))
            proc.flags |= IscProc_Disable;
        else if (equalNoCase(proc.name, "proc_preload"))
            proc.flags |= IscProc_Preload;
        // "I" acts only on optional procedures and "E" only on recommended ones, so a procedure
        // that is neither cannot be switched off. The flag is added beside the original bits. An
        // option that fits no procedure is passed over without a message.
        for (const std::string &option : inst_.pcd.iscOptions) {
            if (option.size() < 2 || !optionMatches(option, proc))
                continue;
            const char letter = static_cast<char>(toupper(static_cast<unsigned char>(option[0])));
            if (letter == 'I' && (proc.flags & IscProc_Optional))
                proc.flags |= IscProc_Included;
            else if (letter == 'E' && (proc.flags & IscProc_Recommended))
                proc.flags |= IscProc_Excluded;
        }
        if (fn_.bsdlIscNbrOfFlows(h_) < 0) {
            sendError(ctx, "%s: zolvane %s, %s %s, procedure: %s.", inst_.pcd.operation.c_str(), messageText(3),
                      action.name.c_str(), action.option.c_str(), proc.name.c_str());
            fn_.bsdlIscFreeProc(p);
            return kFailed;
        }
        const int r = flows(proc.name, proc.flows);
        // The flows are copied by now, so the procedure is freed before the result is looked at.
        fn_.bsdlIscFreeProc(p);
        if (r)
            return r;
        action.procedures.push_back(std::move(proc));
    }
    if (action.procedures.empty()) {
        sendError(ctx, "%s ISC Procedure %s \"%s\"", dev_.name.c_str(), messageText(506), action.name.c_str());
        return kFailed;
    }
    return 0;
}

// Returns 0 when the flows are stored, 4 after a warning when the procedure is missing or its flow
// count is negative, and kFailed when copying fails. A flow count of zero goes through flows and
// therefore fails.
int Builder::errorExit(const std::string &actionName)
{
    EngineContext *ctx = inst_.context;
    IscPartSetup &setup = dev_.setup;
    const BsdlIscProcedure *p = fn_.bsdlIscGetProc(h_, "proc_error_exit", nullptr);
    if (!p) {
        sendWarning(ctx, "ISC Procedure %s %s %s", "proc_error_exit", messageText(506), actionName.c_str());
        setup.errorExitData.clear();
        return 4;
    }
    setup.errorExitData = p->dataName ? p->dataName : "";
    if (fn_.bsdlIscNbrOfFlows(h_) < 0) {
        fn_.bsdlIscFreeProc(p);
        sendWarning(ctx, "ISC Flow %s %s", messageText(506), "proc_error_exit");
        return 4;
    }
    const int r = flows("proc_error_exit", setup.errorExitFlows);
    fn_.bsdlIscFreeProc(p);
    if (r)
        return kFailed;
    // Set last, so a partly filled flow list is not marked as usable.
    setup.hasErrorExit = true;
    return 0;
}

// The order is fixed, because IscInstr_Noop and IscInstr_Bypass are used as positions in this
// table. It must run before a Builder adds names.
void initialInstructions(IscPartSetup &setup)
{
    setup.instructions.reserve(11);
    for (const char *name : {"", "ISC_NOOP", "ISC_ENABLE", "ISC_DISABLE", "BYPASS"}) {
        IscInstruction entry;
        entry.name = name;
        setup.instructions.push_back(std::move(entry));
    }
}

} // namespace

// Looks a file name up in the .jrf file beside the gen file: board.gen leads to board.jrf, while
// board.dat leads to board.dat.jrf. The first line whose key matches without case and has a value
// wins. Without the file or a match the name comes back unchanged.
std::string lookupJrfName(const std::string &name, const ProgramControlData &pcd, EngineContext *ctx)
{
    std::string jrf = pcd.genFile;
    const size_t slash = jrf.find_last_of("/\\");
    const size_t dot = jrf.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        strcasecmp(jrf.c_str() + dot, ".gen") == 0)
        jrf.erase(dot);
    jrf += ".jrf";
    std::ifstream in(jrf, std::ios::binary);
    if (!in)
        return name;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The file is read in binary mode, so the carriage return of a CR LF line end is still
        // there.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] == '!')
            continue;
        std::string key;
        // Quotes allow blanks and '=' inside a key. If the closing quote is missing, nothing is
        // left for the '=' and the line is reported below.
        if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            key = line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
            at = close == std::string::npos ? line.size() : close + 1;
        } else {
            const size_t end = line.find_first_of(" \t=", at);
            key = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? line.size() : end;
        }
        at = line.find_first_not_of(" \t", at);
        // A malformed line is reported whatever its key, and the search goes on.
        if (at == std::string::npos || line[at] != '=') {
            sendError(ctx, "'%s's %s %d", jrf.c_str(), messageText(100), number);
            continue;
        }
        if (strcasecmp(key.c_str(), name.c_str()) != 0)
            continue;
        at = line.find_first_not_of(" \t", at + 1);
        std::string value;
        if (at != std::string::npos && line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            value = line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
        } else if (at != std::string::npos) {
            // An unquoted value ends at a blank, a tab or '!', so "ARRAY = data.isc ! note" gives
            // data.isc.
            const size_t end = line.find_first_of(" \t!", at);
            value = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        }
        if (value.empty()) {
            sendError(ctx, "'%s' %s %d", jrf.c_str(), messageText(100), number);
            continue;
        }
        return value;
    }
    return name;
}

// Gives the table entries their opcodes and registers in two passes: first by name from the
// component's instructions, then by a fallback for what is still open. A name that stays without
// an opcode fails the device.
int fillIscInstructions(ZolvaneInstance &inst, DeviceRecord &dev, const GenComponentData &comp)
{
    EngineContext *ctx = inst.context;
    const BsdlFunctions &fn = inst.fn();
    std::vector<IscInstruction> &table = dev.setup.instructions;
    // The entry is renamed before the matching below, so it gets the opcode of the hold
    // instruction. Its index stays the same.
    if (const BsdlYostrelComponent *rec = fn.bsdlYostrelSelectComponent(inst.bsdlHandle(), comp.name.c_str()))
        if (rec->holdInstruction && table.size() > IscInstr_Bypass)
            table[IscInstr_Bypass].name = rec->holdInstruction;
    const uint32_t irLength = comp.irLength > 0 ? static_cast<uint32_t>(comp.irLength) : 0;
    for (const GenInstructionData &g : comp.instructions) {
        for (size_t i = 1; i < table.size(); ++i) {
            IscInstruction &entry = table[i];
            // An entry that has an opcode is not overwritten, and the break below lets one gen
            // instruction fill at most one entry.
            if (entry.hasOpcode || !equalNoCase(entry.name, g.name.c_str()))
                continue;
            if (!g.hasRegister)
                return internalError(ctx, 1031);
            if (g.registerLength <= 0)
                return internalError(ctx, 1032);
            entry.flags = (g.id & 0x20) ? IscInstr_Private : 0;
            entry.opcode = BitString();
            appendBits(ctx, Append_Characters, g.opcode.c_str(),
                       std::min<uint32_t>(irLength, static_cast<uint32_t>(g.opcode.size())), entry.opcode);
            // A longer opcode was cut to the instruction register length above; a shorter one is
            // filled up. With irLength 8 and 6 opcode bits, 2 more are appended.
            if (entry.opcode.bits < irLength)
                appendBits(ctx, 0, nullptr, irLength - entry.opcode.bits, entry.opcode);
            entry.hasOpcode = true;
            entry.dataRegister = g.dataRegister;
            entry.dataRegisterLength = static_cast<uint32_t>(g.registerLength);
            // ISC_NOOP becomes the idle instruction only if the device has none yet.
            if (i == IscInstr_Noop && !dev.hasIdle) {
                dev.hasIdle = true;
                dev.idleInstruction = entry.opcode;
                dev.idleData = g.registerDefault;
            }
            break;
        }
    }
    // BSDL may declare SAMPLE and PRELOAD as one combined instruction, which then serves either
    // single name.
    const GenInstructionData *samplePreload = comp.findNoCase({"SAMPLE/PRELOAD"});
    for (size_t i = 1; i < table.size(); ++i) {
        IscInstruction &entry = table[i];
        // ISC_NOOP may stay without an opcode. The other initial entries may not, even if no
        // activity uses them.
        if (entry.hasOpcode || i == IscInstr_Noop)
            continue;
        if (samplePreload && (equalNoCase(entry.name, "preload") || equalNoCase(entry.name, "sample"))) {
            appendBits(ctx, Append_Characters, samplePreload->opcode.c_str(),
                       static_cast<uint32_t>(samplePreload->opcode.size()), entry.opcode);
            entry.hasOpcode = true;
            entry.dataRegister = samplePreload->dataRegister;
            entry.dataRegisterLength = static_cast<uint32_t>(samplePreload->registerLength);
            continue;
        }
        sendError(ctx, " '%s' %s: \"%s\" %s", inst.pcd.genFile.c_str(), comp.name.c_str(), entry.name.c_str(),
                  messageText(502));
        return kFailed;
    }
    return 0;
}

// Replaces the instance's device list with the parts that can run the action. Trouble with one
// part's setup drops only that part; a bad action text, an unresolved output path, an unmatched
// filter name or an empty result fails the call.
int buildIscActions(ZolvaneInstance &inst)
{
    EngineContext *ctx = inst.context;
    const ProgramControlData &pcd = inst.pcd;
    const BsdlFunctions &fn = inst.fn();
    const BsdlHandle h = inst.bsdlHandle();

    if (pcd.action.empty()) {
        sendError(ctx, "%s", messageText(8));
        return kFailed;
    }
    std::string actionName = pcd.action, option;
    const size_t open = pcd.action.find('(');
    if (open != std::string::npos) {
        const size_t close = pcd.action.rfind(')');
        if (close == std::string::npos || close < open) {
            sendError(ctx, "ISC Action %s \"%s\"", messageText(13), pcd.action.c_str());
            return kFailed;
        }
        // "program(all)" becomes the action "program" with the option "all". Text after the last
        // parenthesis is ignored.
        actionName = pcd.action.substr(0, open);
        option = pcd.action.substr(open + 1, close - open - 1);
    }

    const int32_t parts = fn.bsdlYostrelNbrOfProgParts(h);
    if (parts < 0)
        return internalError(ctx, 1012);
    std::vector<DeviceRecord> &devices = inst.run.devices;
    devices.clear();
    devices.reserve(static_cast<size_t>(parts));
    const BsdlYostrelProgPart *part = fn.bsdlYostrelFirstProgPart(h);
    if (!part) {
        sendError(ctx, "'%s': %s", pcd.zolvaneFile.c_str(), messageText(505));
        return kFailed;
    }
    // Each filter entry takes one part. If two parts share a name, the name must be listed twice
    // to take both.
    std::vector<bool> filterUsed(pcd.deviceFilter.size(), false);
    bool restrictionSent = false;
    for (; part; part = fn.bsdlYostrelNextProgPart(h)) {
        if (part->kind != 1)
            continue;
        const char *partName = part->name ? part->name : "";
        // A filter that is set but empty takes no part, so the call ends with the error for an
        // empty device list.
        if (pcd.hasFilter) {
            bool taken = false;
            for (size_t f = 0; f < pcd.deviceFilter.size() && !taken; ++f)
                if (!filterUsed[f] && strcasecmp(pcd.deviceFilter[f].c_str(), partName) == 0)
                    filterUsed[f] = taken = true;
            if (!taken)
                continue;
        }
        DeviceRecord dev;
        dev.name = partName;
        dev.entity = part->entity ? part->entity : "";
        // The folder of the zolvane file is tried before that of the gen file. If neither file
        // opens, dataFile stays empty and no message is sent here.
        if (part->dataFile) {
            const std::string name = lookupJrfName(part->dataFile, pcd, ctx);
            std::string path;
            if (resolvePath(pcd.zolvaneFile.c_str(), name.c_str(), path) == 0 && fileOpens(path))
                dev.dataFile = path;
            else if (resolvePath(pcd.genFile.c_str(), name.c_str(), path) == 0 && fileOpens(path))
                dev.dataFile = path;
        }
        if (part->outputFile) {
            const std::string name = lookupJrfName(part->outputFile, pcd, ctx);
            // The output file need not exist yet, so its path is only resolved and not opened.
            const std::string &reference = pcd.workFolder.empty() ? pcd.zolvaneFile : pcd.workFolder;
            if (resolvePath(reference.c_str(), name.c_str(), dev.outputFile) != 0) {
                sendError(ctx, "'%s' %s", name.c_str(), messageText(2));
                return kFailed;
            }
            dev.hasOutputFile = true;
        }
        IscPartSetup &setup = dev.setup;
        setup.bsdl = h;
        setup.kind = static_cast<uint32_t>(part->kind);
        setup.pinBehavior = fn.bsdlIscPinBehavior(h);
        setup.blankUserStream = fn.bsdlIscBlankUserStream(h);
        if (const uint32_t *s = fn.bsdlIscSecurity(h)) {
            // The last two values change places: a, b, c, d, e is stored as a, b, c, e, d.
            const int order[5] = {0, 1, 2, 4, 3};
            for (int i = 0; i < 5; ++i)
                setup.security[i] = s[order[i]];
        }
        initialInstructions(setup);
        if (!part->iscDefinitions) {
            sendWarning(ctx, "ISC definitions %s \"%s\"", messageText(506), dev.entity.c_str());
            // The filter entry is already marked as used, so a part skipped here does not count as
            // unmatched at the end.
            continue;
        }
        const BsdlIscAction *action = fn.bsdlIscSelectAction(h, actionName.c_str(), option.empty() ? nullptr : option.c_str());
        if (!action) {
            inst.leftOut.push_back(partName);
            // The heading is sent once, before the first part that lacks the action.
            if (!restrictionSent) {
                sendStatus(ctx, " - restriction  action '%s(%s)' %s:", actionName.c_str(), option.c_str(),
                           messageText(506));
                restrictionSent = true;
            }
            sendStatus(ctx, "    - %s", partName);
            continue;
        }
        IscActionEntry entry;
        entry.name = actionName;
        entry.option = option;
        entry.fifth = action->number;
        Builder builder(inst, dev);
        const int32_t count = fn.bsdlIscNbrOfProcedures(h);
        int r = builder.procedures(entry, count);
        // The 4 for a missing error exit becomes 0 here, so such a device is still accepted.
        if (r == 0)
            r = builder.errorExit(actionName) == kFailed ? kFailed : 0;
        if (r) {
            sendError(ctx, "setup for component %s failed, component excluded", partName);
            continue;
        }
        setup.actions.push_back(std::move(entry));
        dev.action = static_cast<int32_t>(setup.actions.size() - 1);
        // The builder refers to dev, so the move comes after its last use.
        devices.push_back(std::move(dev));
    }
    // Checked after the walk, because only then is it known that no part has the name.
    for (size_t f = 0; f < pcd.deviceFilter.size(); ++f)
        if (!filterUsed[f]) {
            sendError(ctx, "'%s': %s %s", pcd.zolvaneFile.c_str(), pcd.deviceFilter[f].c_str(), messageText(20));
            return kFailed;
        }
    if (devices.empty()) {
        sendError(ctx, "%s", messageText(509));
        return kFailed;
    }
    devices.shrink_to_fit();
    return 0;
}

} // namespace zolvane
