// The exported entry points of the BSDL access library over the reader of bsdl.cpp.
#include <bevrik/bevrik.h>
#include <bevrik/bsdl.h>

#include "enginecontext.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Turns a parsed BSDL description or program-control file into an opaque handle and answers C
// callers from it. readBsdl loads the text, reports the reader's messages to the engine context
// and builds flat records whose text pointers borrow from the Device or ProgramControl the handle
// owns. Those models must therefore stay unchanged until freeBsdl. Walks keep their positions in
// the handle, except opcode walks, which keep theirs in the instruction entry. The IEEE 1532 part
// narrows step by step: part, action, procedure, flow, block, activity, streams. Choosing an outer
// level clears the inner ones.
#define BEVRIK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Each tag sits in the first member of its struct, where the as... functions below read it before
// anything else. A cell passed where a pin is expected then yields null instead of being read with
// the wrong layout. Keep magic first when adding members.
constexpr uint32_t kHandleMagic = 0x42534431;  // "BSD1"
constexpr uint32_t kPinMagic = 0x42534450;     // "BSDP"
constexpr uint32_t kInstrMagic = 0x42534449;   // "BSDI"
constexpr uint32_t kCellMagic = 0x42534443;    // "BSDC"

// One entry per Device::pins element, at the same index. Callers receive the entry's address as
// their BsdlPin, so the vector holding it must not be resized once the handle is given out.
struct PinEntry {
    uint32_t magic = kPinMagic;
    const bevrik::Pin *pin = nullptr;
    // The name pointer inside borrows from pin->port.name, so the record is valid as long as the
    // device is.
    BsdlPortId id{};
};

struct InstrEntry {
    uint32_t magic = kInstrMagic;
    const bevrik::Instruction *instruction = nullptr;
    // Needed because the capture value of an IDCODE or USERCODE instruction comes from the
    // device's pattern lists, not from the instruction itself.
    const bevrik::Device *device = nullptr;
    // Position of the opcode walk. It lives here and not in the handle, so walks over the opcodes
    // of two instructions can be interleaved.
    size_t patternPos = 0;
};

// Wraps one element of Device::cells at the same index. The id is filled for a cell without port
// too, which is why bsdlGetCellPort asks hasPort before giving it out.
struct CellEntry {
    uint32_t magic = kCellMagic;
    const bevrik::Cell *cell = nullptr;
    BsdlPortId id{};
};

// Pairs the flat record handed to the caller with the input cells that bsdlAioNextInputCell walks
// for that port.
struct AioPort {
    BsdlAioACPort record{};
    std::vector<BsdlAioInputCell> cells;
};

struct AioBehavior {
    BsdlAioPinBehavior record{};
    std::vector<AioPort> ports;
};

// The largest size_t, meaning "nothing chosen yet". Adding 1 wraps it to 0, so a "next" function
// has to test for it first, or it would quietly start at the first element. Range tests of the
// form pos >= size() reject it without a separate check.
constexpr size_t kNone = static_cast<size_t>(-1);

// IEEE 1532 records of one component description, built once per handle.
struct ActivityView {
    BsdlIscActivity rec{};
    std::vector<BsdlIscUpdateStream> updates;
    // Held by pointer because the capture records store the raw addresses of these streams. With
    // the streams placed directly in the vector, its growth would move them and leave earlier
    // expected and mask pointers dangling.
    std::vector<std::unique_ptr<BsdlIscUpdateStream>> values; // expected and mask streams
    std::vector<BsdlIscCaptureStream> captures;
};

struct BlockView {
    // Copied from IscBlock: -1 initialize, -2 terminate, n > 0 repeat n times. Since 0 is none of
    // these, chooseBlock can return 0 for "no block".
    int32_t code = 0;
    std::vector<std::unique_ptr<ActivityView>> activities;
};

struct FlowView {
    BsdlIscFlow rec{};
    std::vector<BlockView> blocks;
};

// Refers to flows owned by the same IscView. Two procedures that name the same flow share one
// FlowView.
struct ProcView {
    BsdlIscProcedure rec{};
    std::vector<FlowView *> flows;
};

struct ActionView {
    BsdlIscAction rec{};
    // Parallel to procs: refs[i] carries the name and flags as the action wrote them, procs[i]
    // leads to the flows. chooseRef uses one index for both.
    std::vector<BsdlIscProcedure> refs;
    std::vector<ProcView *> procs; // the procedure each reference names
};

// Owns its views through unique_ptr, so the raw pointers kept in ProcView, ActionView and the
// handle stay valid while the vectors grow during building.
struct IscView {
    const bevrik::Device *device = nullptr;
    std::vector<std::unique_ptr<FlowView>> flows;
    std::vector<std::unique_ptr<ProcView>> procs;
    std::vector<std::unique_ptr<ActionView>> actions;
    uint32_t security[5] = {0, 0, 0, 0, 0};
};

// All state behind one BsdlHandle: the models, the records borrowed from them and the walk
// positions. There is one position per kind of list, so two walks over the same list through the
// same handle disturb each other.
struct Handle {
    uint32_t magic = kHandleMagic;
    std::unique_ptr<bevrik::Device> device;
    std::vector<PinEntry> pins;
    std::vector<InstrEntry> instructions;
    std::vector<CellEntry> cells;
    // Parallel to device->messages: entry i is the formatted text of message i. bsdlGetMessage
    // takes the text from here and the line and error flag from there.
    std::vector<std::string> messageTexts;
    BsdlPortId trst{};
    bool hasTrst = false;
    size_t pinPos = 0, instrPos = 0, cellPos = 0, capturePos = 0, idcodePos = 0, usercodePos = 0;
    // Buffer for the last IDCODE or USERCODE pattern given out. The next pattern request on the
    // handle overwrites it, so a caller that needs two patterns at once must copy the first.
    std::string patternText;
    std::vector<AioBehavior> aio;
    // Current pin behaviour (kNone before the first), and the next AC port and input cell to give.
    size_t aioBehavior = kNone, aioNextPort = 0, aioNextCell = 0;

    // IEEE 1532
    std::unique_ptr<bevrik::ProgramControl> pc; // set for a program-control file
    std::vector<BsdlYostrelProgPart> parts;
    // Indexed like pc->taps and their components, so tapPos and componentPos address both
    // structures.
    std::vector<std::vector<BsdlYostrelComponent>> components; // per TAP
    // Keyed by the device address. The unique_ptr keeps each view in place while further
    // descriptions are added.
    std::map<const bevrik::Device *, std::unique_ptr<IscView>> views;
    size_t tapPos = kNone, partPos = kNone, componentPos = kNone;
    IscView *view = nullptr; // of the current part's component
    ActionView *action = nullptr;
    size_t actionPos = kNone;
    // Points into action->refs, so it has to be cleared together with action.
    std::vector<const BsdlIscProcedure *> procList;
    size_t procPos = kNone;
    ProcView *proc = nullptr;
    size_t flowPos = kNone;
    FlowView *flow = nullptr;
    size_t blockPos = kNone;
    BlockView *block = nullptr;
    size_t activityPos = kNone;
    ActivityView *activity = nullptr;
    // capturePos2 walks the capture streams of an activity; capturePos above belongs to the
    // instruction capture pattern.
    size_t updatePos = kNone, capturePos2 = kNone;
};

// Gate of the exported functions that take a handle: null or a wrong tag gives null, and each
// caller turns that into its own neutral answer (0, -1, 1 or null).
Handle *asHandle(BsdlHandle h)
{
    auto *handle = static_cast<Handle *>(h);
    return handle && handle->magic == kHandleMagic ? handle : nullptr;
}

const PinEntry *asPin(BsdlPin p)
{
    auto *pin = static_cast<const PinEntry *>(p);
    return pin && pin->magic == kPinMagic ? pin : nullptr;
}

InstrEntry *asInstr(BsdlInstruction p)
{
    auto *ins = static_cast<InstrEntry *>(p);
    return ins && ins->magic == kInstrMagic ? ins : nullptr;
}

const CellEntry *asCell(BsdlCell p)
{
    auto *cell = static_cast<const CellEntry *>(p);
    return cell && cell->magic == kCellMagic ? cell : nullptr;
}

// Reports an absent text as null, so that C callers need a single test for "not given".
const char *textOrNull(const std::string &s)
{
    return s.empty() ? nullptr : s.c_str();
}

// Copies the pattern into the handle's buffer and writes the caller's letter in place of each 'X'.
// With letter 63 ('?') the pattern "1X0X" becomes "1?0?". A letter outside 1 to 127 leaves the 'X'
// as it is; a 0 in particular would otherwise cut the C string short. Past the end of the list the
// result is null and the buffer keeps its former text.
const char *pattern(Handle *h, const std::vector<std::string> &list, size_t pos, int32_t letter)
{
    if (pos >= list.size())
        return nullptr;
    h->patternText = list[pos];
    if (letter > 0 && letter < 128)
        for (char &c : h->patternText)
            if (c == 'X')
                c = static_cast<char>(letter);
    return h->patternText.c_str();
}

// Any character other than '0' and '1' counts as X, so the function has an answer for every input.
int32_t valueCode(char c)
{
    return c == '0' ? BSDL_VALUE_0 : c == '1' ? BSDL_VALUE_1 : BSDL_VALUE_X;
}


const char *textOrNullC(const std::string &s)
{
    return s.empty() ? nullptr : s.c_str();
}

// The literal pointer borrows from st, so st must be the stream stored in the device and not a
// temporary copy.
BsdlIscUpdateStream streamRecord(const bevrik::IscStream &st)
{
    return {st.length, static_cast<intptr_t>(st.flags), textOrNullC(st.literal), st.variable, st.operand};
}

// The records of one description's IEEE 1532 data (built on first use, kept with the handle).
IscView *viewOf(Handle &h, const bevrik::Device *d)
{
    // A description without ISC data gets null and no entry in the map, so callers can take a
    // non-null view as proof that the data is there.
    if (!d || !d->isc.present)
        return nullptr;
    auto found = h.views.find(d);
    if (found != h.views.end())
        return found->second.get();
    auto v = std::make_unique<IscView>();
    v->device = d;
    const bevrik::IscData &isc = d->isc;
    const uint32_t *w = isc.security;
    // kept in the order the engine stores them back: 1, 2, 3, 5, 4
    const uint32_t order[5] = {w[0], w[1], w[2], w[4], w[3]};
    std::copy(order, order + 5, v->security);
    // Flows first, then procedures, then actions: each stage stores pointers to the records of the
    // stage before it, so the order of the three loops matters.
    for (const bevrik::IscFlow &f : isc.flows) {
        auto fv = std::make_unique<FlowView>();
        fv->rec = {f.name.c_str(), textOrNullC(f.dataName), static_cast<intptr_t>(f.flags),
                   static_cast<intptr_t>(f.blocks.size()), f.line};
        for (const bevrik::IscBlock &b : f.blocks) {
            BlockView bv;
            bv.code = b.code;
            for (const bevrik::IscActivity &a : b.activities) {
                auto av = std::make_unique<ActivityView>();
                // Loop heads and loop ends carry no instruction. They get a null name, by which a
                // caller can tell them from scan activities (mark 0) as well as by the mark.
                av->rec = {a.mark == 0 ? a.instruction.c_str() : nullptr, a.mark, a.maxPasses, a.unconditionalPasses,
                           a.waitTck, a.waitUs};
                for (const bevrik::IscStream &st : a.updates)
                    av->updates.push_back(streamRecord(st));
                for (const bevrik::IscCapture &c : a.captures) {
                    // Expected and mask start as null and are set only where the description has
                    // them; null therefore means "no such stream", not "all zero".
                    BsdlIscCaptureStream cr{c.length, nullptr, c.save, nullptr, c.count, c.options};
                    if (c.hasExpected) {
                        av->values.push_back(std::make_unique<BsdlIscUpdateStream>(streamRecord(c.expected)));
                        cr.expected = av->values.back().get();
                    }
                    if (c.hasMask) {
                        av->values.push_back(std::make_unique<BsdlIscUpdateStream>(streamRecord(c.mask)));
                        cr.mask = av->values.back().get();
                    }
                    av->captures.push_back(cr);
                }
                bv.activities.push_back(std::move(av));
            }
            fv->blocks.push_back(std::move(bv));
        }
        v->flows.push_back(std::move(fv));
    }
    for (const bevrik::IscProcedure &p : isc.procedures) {
        auto pv = std::make_unique<ProcView>();
        // The third field, the flags, is 0 here because flags belong to an action's reference to a
        // procedure. The records made for refs below carry them.
        pv->rec = {p.name.c_str(), textOrNullC(p.dataName), 0, static_cast<intptr_t>(p.flows.size()), p.line};
        for (int f : p.flows)
            pv->flows.push_back(v->flows[static_cast<size_t>(f)].get());
        v->procs.push_back(std::move(pv));
    }
    // Actions are numbered from 1 in the order of the description: the pre-increment gives the
    // first action 1 and the third 3.
    intptr_t number = 0;
    for (const bevrik::IscAction &a : isc.actions) {
        auto av = std::make_unique<ActionView>();
        av->rec = {a.name.c_str(), textOrNullC(a.option), static_cast<intptr_t>(a.procedures.size()), a.line, ++number};
        for (const bevrik::IscProcRef &r : a.procedures) {
            ProcView *pv = v->procs[static_cast<size_t>(r.procedure)].get();
            // A separate record per reference, since two actions may name the same procedure with
            // different flags. The line is that of the action, while the flow count comes from the
            // procedure.
            av->refs.push_back({r.name.c_str(), textOrNullC(r.dataName), static_cast<intptr_t>(r.flags),
                                static_cast<intptr_t>(pv->flows.size()), a.line});
            av->procs.push_back(pv);
        }
        v->actions.push_back(std::move(av));
    }
    // Taken before the move, which leaves v empty. The address stays good because only the
    // ownership moves into the map, not the object.
    IscView *raw = v.get();
    h.views.emplace(d, std::move(v));
    return raw;
}

// Clears the action and everything chosen below it. The view, the part and the TAP position are
// left alone, so another action of the same description can be chosen afterwards.
void resetAction(Handle &h)
{
    h.action = nullptr;
    h.actionPos = kNone;
    h.procList.clear();
    h.procPos = kNone;
    h.proc = nullptr;
    h.flowPos = kNone;
    h.flow = nullptr;
    h.blockPos = kNone;
    h.block = nullptr;
    h.activityPos = kNone;
    h.activity = nullptr;
    h.updatePos = h.capturePos2 = kNone;
}

// Formats each message as "file(12): text", or "file: text" when the line is 0, sends it to the
// engine and stores it in the handle. The file name comes from the message, since messages of
// component descriptions are in the list too.
void sendMessages(EngineContext *ctx, Handle &h, const std::vector<bevrik::ProgramMessage> &messages)
{
    for (const bevrik::ProgramMessage &m : messages) {
        std::string text = m.line > 0 ? m.file + "(" + std::to_string(m.line) + "): " + m.text : m.file + ": " + m.text;
        if (m.error)
            EngineContext_Error(ctx, "%s", text.c_str());
        else
            EngineContext_Warning(ctx, "%s", text.c_str());
        // Pushed together with the formatted text to keep both lists at equal length. This also
        // makes errorCount() of the otherwise empty device, and so bsdl_check, cover the
        // program-control messages.
        h.device->messages.push_back({m.line, m.error, m.text});
        h.messageTexts.push_back(std::move(text));
    }
}

// Builds the handle for a program-control file. Its device holds just the file name and the
// messages, so the pin, cell and instruction functions find empty lists. Exceptions pass up to
// readBsdl, which catches them; until release() the unique_ptr frees the half-built handle.
BsdlHandle readProgramControl(const std::string &text, const char *file, EngineContext *ctx)
{
    auto h = std::make_unique<Handle>();
    h->device = std::make_unique<bevrik::Device>();
    h->device->fileName = file;
    h->pc = bevrik::parseProgramControl(text, file);
    sendMessages(ctx, *h, h->pc->messages);
    const bevrik::ProgramControl &pc = *h->pc;
    // Sized once for all TAPs, so that components[t] exists even for a TAP without components and
    // the indexes match pc.taps.
    h->components.resize(pc.taps.size());
    for (size_t t = 0; t < pc.taps.size(); ++t)
        for (size_t c = 0; c < pc.taps[t].components.size(); ++c) {
            const bevrik::ProgramComponent &comp = pc.taps[t].components[c];
            // The last field is the component's place in its chain, counted from 0. The entity is
            // null when the component's description could not be read or names none.
            h->components[t].push_back({comp.name.c_str(), comp.holdInstruction.c_str(), comp.bsdlPath.c_str(),
                                        textOrNullC(comp.holdValue),
                                        comp.device ? textOrNullC(comp.device->entity) : nullptr,
                                        static_cast<intptr_t>(c)});
        }
    for (const bevrik::ProgramPart &part : pc.parts) {
        // Stays null for a part without a resolved component (tap -1) and for a component whose
        // file could not be read. viewOf accepts null, so neither case needs a branch below.
        const bevrik::Device *d = nullptr;
        if (part.tap >= 0)
            d = pc.taps[static_cast<size_t>(part.tap)].components[static_cast<size_t>(part.componentIndex)].device.get();
        IscView *v = viewOf(*h, d);
        // The last field is set only if the component's description has at least one action. A
        // caller can read it as "this part can be programmed by actions" without selecting the
        // part first.
        h->parts.push_back({part.kind, part.name.c_str(), d ? textOrNullC(d->entity) : nullptr,
                            textOrNullC(part.dataFile), textOrNullC(part.outputFile),
                            v && !v->actions.empty() ? static_cast<const void *>(v) : nullptr});
    }
    // Ownership passes to the caller, who gives it back through freeBsdl.
    return h.release();
}

// Accepts a null handle, so the exported functions can pass on the result of asHandle unchecked.
// Both "nothing chosen" and the position one past the last part give null.
const bevrik::ProgramPart *currentPart(Handle *h)
{
    if (!h || !h->pc || h->partPos == kNone || h->partPos >= h->pc->parts.size())
        return nullptr;
    return &h->pc->parts[h->partPos];
}

// Makes part pos current and moves the TAP, component and view along with it. A pos equal to the
// number of parts is allowed: the walk is then parked at the end, with no view and no action, and
// the result is null.
const BsdlYostrelProgPart *choosePart(Handle *h, size_t pos)
{
    // The old action belongs to the old part's view, so both go before the new part is looked up.
    resetAction(*h);
    h->view = nullptr;
    h->partPos = pos;
    const bevrik::ProgramPart *part = currentPart(h);
    if (!part)
        return nullptr;
    // For a part without a component the TAP and component positions stay where they were, but the
    // view is null, so no action can be chosen.
    if (part->tap >= 0) {
        h->tapPos = static_cast<size_t>(part->tap);
        h->componentPos = static_cast<size_t>(part->componentIndex);
        h->view = viewOf(*h, h->pc->taps[h->tapPos].components[h->componentPos].device.get());
    }
    return &h->parts[pos];
}

// An index out of range leaves actionPos at kNone, put there by resetAction. With two actions, the
// step past the second clears the position, and further "next" calls return null instead of
// starting over.
void chooseAction(Handle *h, size_t pos)
{
    resetAction(*h);
    if (!h->view || pos >= h->view->actions.size())
        return;
    h->actionPos = pos;
    h->action = h->view->actions[pos].get();
    // Addresses into refs are stable: the vector is not changed after viewOf has built it.
    for (const BsdlIscProcedure &r : h->action->refs)
        h->procList.push_back(&r);
}

// Sets the procedure and drops the flow, block and activity chosen under the former one. p may be
// null to clear the choice. procPos is not touched here; chooseRef sets it.
void chooseProc(Handle *h, ProcView *p)
{
    h->proc = p;
    h->flowPos = kNone;
    h->flow = nullptr;
    h->blockPos = kNone;
    h->block = nullptr;
    h->activityPos = kNone;
    h->activity = nullptr;
}

// A position past the last flow, or no procedure, leaves flow null, and that is what stops
// bsdlIscNextFlow. The block and activity are cleared because they point into the former flow.
void chooseFlow(Handle *h, size_t pos)
{
    h->flowPos = pos;
    h->flow = h->proc && pos < h->proc->flows.size() ? h->proc->flows[pos] : nullptr;
    h->blockPos = kNone;
    h->block = nullptr;
    h->activityPos = kNone;
    h->activity = nullptr;
}

// Returns the block's code, or 0 when there is no such block. For blocks -1, 4, -2 a walk yields
// -1, 4, -2 and then 0.
int32_t chooseBlock(Handle *h, size_t pos)
{
    h->blockPos = pos;
    h->block = h->flow && pos < h->flow->blocks.size() ? &h->flow->blocks[pos] : nullptr;
    h->activityPos = kNone;
    h->activity = nullptr;
    return h->block ? h->block->code : 0;
}

// Also restarts both stream walks, so positions from one activity are never applied to the streams
// of the next.
const BsdlIscActivity *chooseActivity(Handle *h, size_t pos)
{
    h->activityPos = pos;
    h->activity = h->block && pos < h->block->activities.size() ? h->block->activities[pos].get() : nullptr;
    h->updatePos = h->capturePos2 = kNone;
    return h->activity ? &h->activity->rec : nullptr;
}

// Null counts as the empty text. Records hold null for an option or data name that was not given,
// so a caller matches those with either null or "".
bool sameNoCase(const char *a, const char *b)
{
    return StrEqualNoCase(a ? a : "", b ? b : "") != 0;
}

} // namespace

// Reads the file, detects which of the two formats it has and returns a new handle, or null when
// there is no file name, the file cannot be read or an exception occurs. A description with errors
// still yields a handle, so callers ask bsdl_check before using it. A non-zero iscMode has the
// IEEE 1532 attributes read; option names the pin map. Neither has an effect on a program-control
// file.
BEVRIK_EXPORT BsdlHandle readBsdl(const char *file, const char *option, int32_t, int32_t iscMode, void *context)
{
    auto *ctx = static_cast<EngineContext *>(context);
    if (!file || !*file) {
        EngineContext_Error(ctx, "No BSDL file given");
        return nullptr;
    }
    // The callers use a C interface, so no exception may leave this function. Everything that
    // allocates or parses is inside the try.
    try {
        std::string text, readError;
        if (!bevrik::readWholeFile(file, text, &readError)) {
            EngineContext_Error(ctx, "%s: %s", file, readError.c_str());
            return nullptr;
        }
        if (bevrik::isProgramControlText(text))
            return readProgramControl(text, file, ctx);
        auto h = std::make_unique<Handle>();
        h->device = bevrik::parseText(text, file, option ? option : "", iscMode != 0);
        const bevrik::Device &d = *h->device;
        for (const bevrik::Message &m : h->device->messages) {
            std::string text = m.line > 0 ? d.fileName + "(" + std::to_string(m.line) + "): " + m.text
                                          : d.fileName + ": " + m.text;
            if (m.error)
                EngineContext_Error(ctx, "%s", text.c_str());
            else
                EngineContext_Warning(ctx, "%s", text.c_str());
            h->messageTexts.push_back(std::move(text));
        }
        // Resized once before any address is taken. The entries point into d.pins and its strings,
        // which are not changed from here on.
        h->pins.resize(d.pins.size());
        for (size_t i = 0; i < d.pins.size(); ++i) {
            h->pins[i].pin = &d.pins[i];
            h->pins[i].id = {d.pins[i].port.name.c_str(), d.pins[i].port.indexed, d.pins[i].port.index};
        }
        h->instructions.resize(d.instructions.size());
        for (size_t i = 0; i < d.instructions.size(); ++i) {
            h->instructions[i].instruction = &d.instructions[i];
            h->instructions[i].device = &d;
        }
        h->cells.resize(d.cells.size());
        for (size_t i = 0; i < d.cells.size(); ++i) {
            h->cells[i].cell = &d.cells[i];
            h->cells[i].id = {d.cells[i].port.name.c_str(), d.cells[i].port.indexed, d.cells[i].port.index};
        }
        h->aio.resize(d.pinBehaviors.size());
        for (size_t b = 0; b < d.pinBehaviors.size(); ++b) {
            const bevrik::PinBehavior &pb = d.pinBehaviors[b];
            AioBehavior &ab = h->aio[b];
            ab.record = {static_cast<int32_t>(b), static_cast<int32_t>(pb.pins.size()), pb.line, pb.behavior.c_str()};
            ab.ports.resize(pb.pins.size());
            for (size_t k = 0; k < pb.pins.size(); ++k) {
                const bevrik::AcPin &ac = pb.pins[k];
                AioPort &port = ab.ports[k];
                const bevrik::Pin &pin = d.pins[static_cast<size_t>(ac.pin)];
                // The first two fields repeat the indexes of the behaviour and of the port within
                // it, so a record can be placed without knowing how the walk reached it. The port
                // name and physical name come from the device's pin, not from the behaviour entry.
                port.record = {static_cast<int32_t>(b), static_cast<int32_t>(k), static_cast<int32_t>(ac.inputCells.size()),
                               {pin.port.name.c_str(), pin.port.indexed, pin.port.index}, textOrNull(pin.physical)};
                for (int c : ac.inputCells) {
                    const bevrik::Cell &cell = d.cells[static_cast<size_t>(c)];
                    port.cells.push_back({static_cast<int32_t>(b), static_cast<int32_t>(k),
                                          static_cast<int32_t>(cell.function), cell.number});
                }
            }
        }
        const int trst = d.trstPin();
        if (trst >= 0) {
            h->hasTrst = true;
            // Copies the id from the pin entry, so this has to come after the pin entries are
            // filled.
            h->trst = h->pins[trst].id;
        }
        // A plain description has no program parts to choose from, so its own view is selected at
        // once and the action functions work directly after reading.
        if (d.isc.present)
            h->view = viewOf(*h, &d);
        return h.release();
    } catch (const std::bad_alloc &) {
        // bad_alloc has its own handler, placed before std::exception, its base class, which would
        // otherwise catch it and build a message while memory is short.
        EngineContext_OutOfMemory(ctx);
        return nullptr;
    } catch (const std::exception &e) {
        EngineContext_Error(ctx, "%s: %s", file, e.what());
        return nullptr;
    }
}

// Returns 0 when the handle was released and 1 when it was null or not recognised. Every pointer
// obtained through the handle, texts included, ends with it.
BEVRIK_EXPORT int32_t freeBsdl(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h)
        return 1;
    h->magic = 0;
    delete h;
    return 0;
}

// An unusable handle counts as one error, so 0 from this function means that there is a handle and
// that its description was read without errors.
BEVRIK_EXPORT int32_t bsdl_check(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h ? h->device->errorCount() : 1;
}

BEVRIK_EXPORT int32_t bsdlGetNumErrors(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h ? h->device->errorCount() : 1;
}

BEVRIK_EXPORT int32_t bsdlGetNumWarnings(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h ? h->device->warningCount() : 0;
}

BEVRIK_EXPORT int32_t bsdlGetMessageCount(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h ? static_cast<int32_t>(h->messageTexts.size()) : 0;
}

// Valid indexes run from 0 to bsdlGetMessageCount - 1; others give null and leave *line and
// *isError untouched. Both output pointers may be null. The line is 0 for a message about the
// whole file.
BEVRIK_EXPORT const char *bsdlGetMessage(BsdlHandle handle, int32_t i, int32_t *line, int32_t *isError)
{
    Handle *h = asHandle(handle);
    if (!h || i < 0 || static_cast<size_t>(i) >= h->messageTexts.size())
        return nullptr;
    if (line)
        *line = h->device->messages[i].line;
    if (isError)
        *isError = h->device->messages[i].error ? 1 : 0;
    return h->messageTexts[i].c_str();
}

BEVRIK_EXPORT const char *bsdlFileName(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h ? h->device->fileName.c_str() : nullptr;
}

BEVRIK_EXPORT const char *bsdlComponentName(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h ? textOrNull(h->device->entity) : nullptr;
}

BEVRIK_EXPORT int32_t bsdlStandard1149_6(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->device->standard1149_6 ? 1 : 0;
}

BEVRIK_EXPORT int32_t bsdlGetBSRLength(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h ? h->device->boundaryLength : 0;
}

BEVRIK_EXPORT int32_t bsdlGetInstructionLength(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h ? h->device->instructionLength : 0;
}

BEVRIK_EXPORT double bsdlGetTckFrequency(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h ? h->device->tckMax : 0.0;
}

BEVRIK_EXPORT const BsdlPortId *bsdlGetTrstPortId(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->hasTrst ? &h->trst : nullptr;
}

// Starts the pin walk that bsdlGetNextPin continues. The position is shared by all users of the
// handle.
BEVRIK_EXPORT BsdlPin bsdlGetFirstPin(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h)
        return nullptr;
    h->pinPos = 0;
    return h->pins.empty() ? nullptr : &h->pins[0];
}

BEVRIK_EXPORT BsdlPin bsdlGetNextPin(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    // Written as pos + 1 >= size, not pos >= size - 1, because size - 1 would wrap around for an
    // empty list. At the end the position is not advanced, so repeated calls keep returning null.
    if (!h || h->pinPos + 1 >= h->pins.size())
        return nullptr;
    return &h->pins[++h->pinPos];
}

BEVRIK_EXPORT int32_t bsdlGetPinFunction(BsdlPin pin)
{
    const PinEntry *p = asPin(pin);
    return p ? p->pin->function : 0;
}

BEVRIK_EXPORT const char *bsdlGetPinPhysicalName(BsdlPin pin)
{
    const PinEntry *p = asPin(pin);
    return p ? textOrNull(p->pin->physical) : nullptr;
}

BEVRIK_EXPORT int32_t bsdlGetPinType(BsdlPin pin)
{
    const PinEntry *p = asPin(pin);
    return p ? static_cast<int32_t>(p->pin->mode) : 0;
}

BEVRIK_EXPORT const BsdlPortId *bsdlGetPinPortID(BsdlPin pin)
{
    const PinEntry *p = asPin(pin);
    return p ? &p->id : nullptr;
}

BEVRIK_EXPORT BsdlInstruction bsdlGetFirstInstruction(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h)
        return nullptr;
    h->instrPos = 0;
    return h->instructions.empty() ? nullptr : &h->instructions[0];
}

BEVRIK_EXPORT BsdlInstruction bsdlGetNextInstruction(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || h->instrPos + 1 >= h->instructions.size())
        return nullptr;
    return &h->instructions[++h->instrPos];
}

BEVRIK_EXPORT const char *bsdlGetInstructionName(BsdlInstruction instruction)
{
    InstrEntry *i = asInstr(instruction);
    return i ? i->instruction->name.c_str() : nullptr;
}

BEVRIK_EXPORT int32_t bsdlIsInstrPreload(BsdlInstruction instruction)
{
    InstrEntry *i = asInstr(instruction);
    return i && i->instruction->preload ? 1 : 0;
}

// An instruction may have the preload property without a register name. With preload non-zero the
// boundary register is then the answer; otherwise null says that no register is known.
BEVRIK_EXPORT const char *bsdlGetInstrRegisterName(BsdlInstruction instruction, int32_t preload)
{
    InstrEntry *i = asInstr(instruction);
    if (!i)
        return nullptr;
    if (i->instruction->registerName.empty())
        return preload && i->instruction->preload ? "BOUNDARY" : nullptr;
    return i->instruction->registerName.c_str();
}

BEVRIK_EXPORT int32_t bsdlGetInstrRegisterLength(BsdlInstruction instruction)
{
    InstrEntry *i = asInstr(instruction);
    return i ? i->instruction->registerLength : 0;
}

// Looks for the value in order of precision: the CAPTURES pattern of the instruction, then the
// fixed 0 that IEEE 1149.1 prescribes for the bypass register, then the device's first IDCODE or
// USERCODE pattern. The patterns come unchanged, with their 'X' bits.
BEVRIK_EXPORT const char *bsdlGetInstrCaptureValue(BsdlInstruction instruction)
{
    InstrEntry *i = asInstr(instruction);
    if (!i)
        return nullptr;
    const bevrik::Instruction &ins = *i->instruction;
    if (!ins.captures.empty())
        return ins.captures.c_str();
    if (ins.registerName == "BYPASS")
        return "0";
    if (ins.registerName == "DEVICE_ID") {
        // Both instructions select the DEVICE_ID register, so only the name tells which pattern is
        // captured. It is compared in upper case because the name is kept as the model has it.
        const std::string name = bevrik::upper(ins.name);
        if (name == "IDCODE" && !i->device->idcodes.empty())
            return i->device->idcodes.front().c_str();
        if (name == "USERCODE" && !i->device->usercodes.empty())
            return i->device->usercodes.front().c_str();
    }
    return nullptr;
}

BEVRIK_EXPORT const char *bsdlGetFirstInstrPattern(BsdlInstruction instruction)
{
    InstrEntry *i = asInstr(instruction);
    if (!i)
        return nullptr;
    i->patternPos = 0;
    return i->instruction->opcodes.empty() ? nullptr : i->instruction->opcodes[0].c_str();
}

// Continues from bsdlGetFirstInstrPattern. With opcodes "0010" and "1010", the first call gives
// "0010", this one "1010" and the call after it null.
BEVRIK_EXPORT const char *bsdlGetNextInstrPattern(BsdlInstruction instruction)
{
    InstrEntry *i = asInstr(instruction);
    if (!i || i->patternPos + 1 >= i->instruction->opcodes.size())
        return nullptr;
    return i->instruction->opcodes[++i->patternPos].c_str();
}

// Null when the description has no capture pattern. capturePos is set for symmetry with the other
// walks; no result depends on it.
BEVRIK_EXPORT const char *bsdlGetFirstInstructionCapture(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h)
        return nullptr;
    h->capturePos = 0;
    return textOrNull(h->device->instructionCapture);
}

BEVRIK_EXPORT const char *bsdlGetNextInstructionCapture(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (h)
        h->capturePos = 1;
    return nullptr; // a description has one instruction capture pattern
}

// The letter replaces 'X' in the returned text, see pattern(). The text lives in a buffer shared
// with the USERCODE functions and is good until the next pattern call.
BEVRIK_EXPORT const char *bsdlGetFirstIdcodePattern(BsdlHandle handle, int32_t letter)
{
    Handle *h = asHandle(handle);
    if (!h)
        return nullptr;
    h->idcodePos = 0;
    return pattern(h, h->device->idcodes, 0, letter);
}

BEVRIK_EXPORT const char *bsdlGetNextIdcodePattern(BsdlHandle handle, int32_t letter)
{
    Handle *h = asHandle(handle);
    if (!h || h->idcodePos + 1 >= h->device->idcodes.size())
        return nullptr;
    return pattern(h, h->device->idcodes, ++h->idcodePos, letter);
}

BEVRIK_EXPORT const char *bsdlGetFirstUsercodePattern(BsdlHandle handle, int32_t letter)
{
    Handle *h = asHandle(handle);
    if (!h)
        return nullptr;
    h->usercodePos = 0;
    return pattern(h, h->device->usercodes, 0, letter);
}

BEVRIK_EXPORT const char *bsdlGetNextUsercodePattern(BsdlHandle handle, int32_t letter)
{
    Handle *h = asHandle(handle);
    if (!h || h->usercodePos + 1 >= h->device->usercodes.size())
        return nullptr;
    return pattern(h, h->device->usercodes, ++h->usercodePos, letter);
}

BEVRIK_EXPORT int32_t bsdlGetCellCount(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h ? static_cast<int32_t>(h->cells.size()) : 0;
}

// Cells come in the order of the file, which need not be the order of their numbers; use
// bsdlGetCellNumber for the place in the register.
BEVRIK_EXPORT BsdlCell bsdlGetFirstCellEntry(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h)
        return nullptr;
    h->cellPos = 0;
    return h->cells.empty() ? nullptr : &h->cells[0];
}

BEVRIK_EXPORT BsdlCell bsdlGetNextCellEntry(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || h->cellPos + 1 >= h->cells.size())
        return nullptr;
    return &h->cells[++h->cellPos];
}

BEVRIK_EXPORT int32_t bsdlGetCellNumber(BsdlCell cell)
{
    const CellEntry *c = asCell(cell);
    return c ? c->cell->number : -1;
}

BEVRIK_EXPORT int32_t bsdlGetCellFunction(BsdlCell cell)
{
    const CellEntry *c = asCell(cell);
    return c ? static_cast<int32_t>(c->cell->function) : 0;
}

BEVRIK_EXPORT const char *bsdlGetCellType(BsdlCell cell)
{
    const CellEntry *c = asCell(cell);
    return c ? c->cell->cellType.c_str() : nullptr;
}

// Null for a cell written with "*" as its port, although the entry holds an id with an empty name.
BEVRIK_EXPORT const BsdlPortId *bsdlGetCellPort(BsdlCell cell)
{
    const CellEntry *c = asCell(cell);
    return c && c->cell->hasPort ? &c->id : nullptr;
}

BEVRIK_EXPORT int32_t bsdlGetCellSafeBit(BsdlCell cell)
{
    const CellEntry *c = asCell(cell);
    return c ? valueCode(c->cell->safe) : BSDL_VALUE_X;
}

// The disable value has a meaning only together with a control cell, so without one the answer is
// X whatever the field holds.
BEVRIK_EXPORT int32_t bsdlGetCellDisableValue(BsdlCell cell)
{
    const CellEntry *c = asCell(cell);
    return c && c->cell->controlCell >= 0 ? valueCode(c->cell->disableValue) : BSDL_VALUE_X;
}

BEVRIK_EXPORT int32_t bsdlGetCellControlCell(BsdlCell cell)
{
    const CellEntry *c = asCell(cell);
    return c ? c->cell->controlCell : -1;
}

// Selects the first behaviour and restarts the port and cell walks beneath it. There is no
// separate "first port" call: bsdlAioNextACPort begins at port 0 after this.
BEVRIK_EXPORT void *bsdlAioFirstPinBehavior(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h)
        return nullptr;
    h->aioBehavior = 0;
    h->aioNextPort = 0;
    h->aioNextCell = 0;
    return h->aio.empty() ? nullptr : &h->aio[0].record;
}

BEVRIK_EXPORT void *bsdlAioNextPinBehavior(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || h->aioBehavior == kNone || h->aioBehavior >= h->aio.size())
        return nullptr;
    // May step to one past the last behaviour. The guards in this and the two following functions
    // then return null until bsdlAioFirstPinBehavior starts again.
    ++h->aioBehavior;
    h->aioNextPort = 0;
    h->aioNextCell = 0;
    return h->aioBehavior < h->aio.size() ? &h->aio[h->aioBehavior].record : nullptr;
}

BEVRIK_EXPORT void *bsdlAioNextACPort(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || h->aioBehavior == kNone || h->aioBehavior >= h->aio.size())
        return nullptr;
    std::vector<AioPort> &ports = h->aio[h->aioBehavior].ports;
    if (h->aioNextPort >= ports.size())
        return nullptr;
    h->aioNextCell = 0;
    // aioNextPort already names the following port once this returns, so the current one is
    // aioNextPort - 1. The cell position is reset because it counts within the current port.
    return &ports[h->aioNextPort++].record;
}

BEVRIK_EXPORT void *bsdlAioNextInputCell(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    // aioNextPort is 0 until a port has been fetched; without this test the index below would wrap
    // around.
    if (!h || h->aioBehavior == kNone || h->aioBehavior >= h->aio.size() || h->aioNextPort == 0)
        return nullptr;
    std::vector<BsdlAioInputCell> &cells = h->aio[h->aioBehavior].ports[h->aioNextPort - 1].cells;
    return h->aioNextCell < cells.size() ? &cells[h->aioNextCell++] : nullptr;
}

// ---- IEEE 1532 ------------------------------------------------------------------------------

BEVRIK_EXPORT int32_t bsdl_check_yostrel(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || !h->pc)
        return 1;
    return h->pc->errorCount();
}

BEVRIK_EXPORT const char *bsdlYostrelDesignName(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->pc ? textOrNull(h->pc->design) : nullptr;
}

BEVRIK_EXPORT const char *bsdlYostrelRevision(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->pc ? textOrNull(h->pc->revision) : nullptr;
}

BEVRIK_EXPORT int32_t bsdlYostrelFrequency(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->pc ? h->pc->frequency : 0;
}

// -1 says that this is no program-control file, as distinct from 0 for one without TAPs.
BEVRIK_EXPORT int32_t bsdlYostrelNbrOfTaps(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->pc ? static_cast<int32_t>(h->pc->taps.size()) : -1;
}

// Gives the TAP's number from the file, not its position in the list; the two need not agree.
BEVRIK_EXPORT int32_t bsdlYostrelCurrTap(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || !h->pc || h->tapPos == kNone || h->tapPos >= h->pc->taps.size())
        return -1;
    return h->pc->taps[h->tapPos].number;
}

// The component position counts within one TAP, so a change of TAP has to clear it.
BEVRIK_EXPORT int32_t bsdlYostrelFirstTap(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || !h->pc)
        return -1;
    h->tapPos = 0;
    h->componentPos = kNone;
    return bsdlYostrelCurrTap(handle);
}

// Can move one past the last TAP, where bsdlYostrelCurrTap answers -1. From there a further call
// changes nothing.
BEVRIK_EXPORT int32_t bsdlYostrelNextTap(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || !h->pc || h->tapPos == kNone || h->tapPos >= h->pc->taps.size())
        return -1;
    ++h->tapPos;
    h->componentPos = kNone;
    return bsdlYostrelCurrTap(handle);
}

// Takes the TAP's number as the file gives it. Returns 0 when found; on 1 the former TAP and
// component remain selected.
BEVRIK_EXPORT int32_t bsdlYostrelSelectTap(BsdlHandle handle, int32_t tap)
{
    Handle *h = asHandle(handle);
    if (!h || !h->pc)
        return 1;
    for (size_t t = 0; t < h->pc->taps.size(); ++t)
        if (h->pc->taps[t].number == tap) {
            h->tapPos = t;
            h->componentPos = kNone;
            return 0;
        }
    return 1;
}

// Searches within the current TAP only, so a TAP or a program part has to be selected first. If no
// name matches, the former component stays selected.
BEVRIK_EXPORT const BsdlYostrelComponent *bsdlYostrelSelectComponent(BsdlHandle handle, const char *name)
{
    Handle *h = asHandle(handle);
    if (!h || !h->pc || h->tapPos == kNone || h->tapPos >= h->components.size())
        return nullptr;
    std::vector<BsdlYostrelComponent> &list = h->components[h->tapPos];
    for (size_t c = 0; c < list.size(); ++c)
        if (sameNoCase(list[c].name, name)) {
            h->componentPos = c;
            return &list[c];
        }
    return nullptr;
}

BEVRIK_EXPORT const char *bsdlYostrelComponentInstr(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    // componentPos needs no test for kNone: as the largest size_t it fails the range check against
    // the list size.
    if (!h || !h->pc || h->tapPos == kNone || h->tapPos >= h->components.size() ||
        h->componentPos >= h->components[h->tapPos].size())
        return nullptr;
    return h->components[h->tapPos][h->componentPos].holdInstruction;
}

BEVRIK_EXPORT int32_t bsdlYostrelNbrOfProgParts(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->pc ? static_cast<int32_t>(h->parts.size()) : -1;
}

BEVRIK_EXPORT const BsdlYostrelProgPart *bsdlYostrelFirstProgPart(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->pc ? choosePart(h, 0) : nullptr;
}

// Stepping past the last part drops the selected view and action and returns null. The position
// then equals the number of parts, so later calls end at the guard.
BEVRIK_EXPORT const BsdlYostrelProgPart *bsdlYostrelNextProgPart(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || !h->pc || h->partPos == kNone || h->partPos >= h->parts.size())
        return nullptr;
    return choosePart(h, h->partPos + 1);
}

// Selecting by name has the same side effects as walking: the part's TAP, component and view
// become current. An unknown name changes nothing.
BEVRIK_EXPORT const BsdlYostrelProgPart *bsdlYostrelSelectProgPart(BsdlHandle handle, const char *name)
{
    Handle *h = asHandle(handle);
    if (!h || !h->pc)
        return nullptr;
    for (size_t p = 0; p < h->parts.size(); ++p)
        if (sameNoCase(h->parts[p].name, name))
            return choosePart(h, p);
    return nullptr;
}

BEVRIK_EXPORT const char *bsdlYostrelProgPartName(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    const bevrik::ProgramPart *part = currentPart(h);
    return part ? part->name.c_str() : nullptr;
}

BEVRIK_EXPORT const char *bsdlYostrelProgInFile(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    const bevrik::ProgramPart *part = currentPart(h);
    return part ? textOrNull(part->dataFile) : nullptr;
}

// 0 stands both for "no behaviour given" and for "no IEEE 1532 data selected"; 1 is HIGHZ and 2 is
// CLAMP.
BEVRIK_EXPORT int32_t bsdlIscPinBehavior(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->view ? h->view->device->isc.pinBehavior : 0;
}

BEVRIK_EXPORT const char *bsdlIscBlankUserStream(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->view ? textOrNull(h->view->device->isc.blankUsercode) : nullptr;
}

// Points to five words owned by the view, in the view's order, with words 4 and 5 exchanged
// against IscData. Null when the description gives no security data, so that five zero words are
// not mistaken for it.
BEVRIK_EXPORT const uint32_t *bsdlIscSecurity(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->view && h->view->device->isc.hasSecurity ? h->view->security : nullptr;
}

BEVRIK_EXPORT const char *bsdlIscDesignWarning(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->view ? textOrNull(h->view->device->designWarning) : nullptr;
}

BEVRIK_EXPORT int32_t bsdlIscNbrOfActions(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->view ? static_cast<int32_t>(h->view->actions.size()) : 0;
}

BEVRIK_EXPORT const BsdlIscAction *bsdlIscFirstAction(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h)
        return nullptr;
    chooseAction(h, 0);
    return h->action ? &h->action->rec : nullptr;
}

// Needs an action to be current. After the last one chooseAction has cleared the position, and the
// test for kNone keeps the addition from wrapping to the first action.
BEVRIK_EXPORT const BsdlIscAction *bsdlIscNextAction(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || h->actionPos == kNone)
        return nullptr;
    chooseAction(h, h->actionPos + 1);
    return h->action ? &h->action->rec : nullptr;
}

// Both name and option must match, without regard to case; a null option selects the action
// written without one. If nothing matches, the former action is dropped, so a caller cannot go on
// with the wrong procedures by mistake.
BEVRIK_EXPORT const BsdlIscAction *bsdlIscSelectAction(BsdlHandle handle, const char *name, const char *option)
{
    Handle *h = asHandle(handle);
    if (!h || !h->view)
        return nullptr;
    for (size_t a = 0; a < h->view->actions.size(); ++a) {
        const BsdlIscAction &rec = h->view->actions[a]->rec;
        if (sameNoCase(rec.name, name) && sameNoCase(rec.option, option)) {
            chooseAction(h, a);
            return &rec;
        }
    }
    resetAction(*h);
    return nullptr;
}

BEVRIK_EXPORT int32_t bsdlIscNbrOfProcedures(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->action ? static_cast<int32_t>(h->procList.size()) : 0;
}

namespace {
// Chooses entry pos of the current action's procedures. The flows come from the ProcView, while
// the returned record is the action's reference, since that one has the flags. Past the end the
// procedure is cleared but procPos is kept, which stops bsdlIscNextProc.
const BsdlIscProcedure *chooseRef(Handle *h, size_t pos)
{
    h->procPos = pos;
    if (!h->action || pos >= h->procList.size()) {
        chooseProc(h, nullptr);
        return nullptr;
    }
    chooseProc(h, h->action->procs[pos]);
    return h->procList[pos];
}
} // namespace

BEVRIK_EXPORT const BsdlIscProcedure *bsdlIscFirstProc(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h ? chooseRef(h, 0) : nullptr;
}

BEVRIK_EXPORT const BsdlIscProcedure *bsdlIscNextProc(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || h->procPos == kNone || h->procPos >= h->procList.size())
        return nullptr;
    return chooseRef(h, h->procPos + 1);
}

// Searches the procedures of the current action only and makes the match current. Without a match
// the former procedure stays chosen, unlike the behaviour of bsdlIscSelectAction.
BEVRIK_EXPORT const BsdlIscProcedure *bsdlIscSelectProc(BsdlHandle handle, const char *name, const char *dataName)
{
    Handle *h = asHandle(handle);
    if (!h)
        return nullptr;
    for (size_t p = 0; p < h->procList.size(); ++p)
        if (sameNoCase(h->procList[p]->name, name) && sameNoCase(h->procList[p]->dataName, dataName))
            return chooseRef(h, p);
    return nullptr;
}

// Searches all procedures of the description, whether or not the current action names them. The
// record's flags are 0 because no action reference is involved. procPos is left alone, so
// bsdlIscNextProc goes on from the action's former place.
BEVRIK_EXPORT const BsdlIscProcedure *bsdlIscGetProc(BsdlHandle handle, const char *name, const char *dataName)
{
    Handle *h = asHandle(handle);
    if (!h || !h->view)
        return nullptr;
    for (const auto &p : h->view->procs)
        if (sameNoCase(p->rec.name, name) && sameNoCase(p->rec.dataName, dataName)) {
            chooseProc(h, p.get());
            return &p->rec;
        }
    return nullptr;
}

// Nothing to release: the records belong to the handle's view and live until freeBsdl. The same
// holds for the flow and activity counterparts below.
BEVRIK_EXPORT void bsdlIscFreeProc(const BsdlIscProcedure *) {}

// -1 means that no procedure is chosen, 0 that the chosen one has no flows.
BEVRIK_EXPORT int32_t bsdlIscNbrOfFlows(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->proc ? static_cast<int32_t>(h->proc->flows.size()) : -1;
}

BEVRIK_EXPORT const BsdlIscFlow *bsdlIscFirstFlow(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h)
        return nullptr;
    chooseFlow(h, 0);
    return h->flow ? &h->flow->rec : nullptr;
}

BEVRIK_EXPORT const BsdlIscFlow *bsdlIscNextFlow(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    // A null flow marks the end of the walk, or that the procedure was changed since; either way
    // bsdlIscFirstFlow has to be called again.
    if (!h || h->flowPos == kNone || !h->flow)
        return nullptr;
    chooseFlow(h, h->flowPos + 1);
    return h->flow ? &h->flow->rec : nullptr;
}

BEVRIK_EXPORT void bsdlIscFreeFlow(const BsdlIscFlow *) {}

BEVRIK_EXPORT int32_t bsdlIscNbrOfFlowBlocks(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->flow ? static_cast<int32_t>(h->flow->blocks.size()) : -1;
}

// Returns the code of the first block, or 0 if the flow has none or no flow is chosen. The block
// also becomes the source for the activity functions.
BEVRIK_EXPORT int32_t bsdlIscFirstFlowBlock(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h ? chooseBlock(h, 0) : 0;
}

BEVRIK_EXPORT int32_t bsdlIscNextFlowBlock(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || h->blockPos == kNone || !h->block)
        return 0;
    return chooseBlock(h, h->blockPos + 1);
}

BEVRIK_EXPORT int32_t bsdlIscNbrOfActivities(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->block ? static_cast<int32_t>(h->block->activities.size()) : 0;
}

// Activities come in written order, loop heads and loop ends included. The caller runs the loops
// itself, guided by the marks and the pass counts in the records.
BEVRIK_EXPORT const BsdlIscActivity *bsdlIscFirstActivity(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h ? chooseActivity(h, 0) : nullptr;
}

BEVRIK_EXPORT const BsdlIscActivity *bsdlIscNextActivity(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || h->activityPos == kNone || !h->activity)
        return nullptr;
    return chooseActivity(h, h->activityPos + 1);
}

BEVRIK_EXPORT void bsdlIscFreeActivity(const BsdlIscActivity *) {}

BEVRIK_EXPORT int32_t bsdlIscNbrOfUpdateStreams(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->activity ? static_cast<int32_t>(h->activity->updates.size()) : 0;
}

// Works on the current activity, which the caller must have fetched before. Update and capture
// streams have separate positions, so the two walks can run side by side.
BEVRIK_EXPORT const BsdlIscUpdateStream *bsdlIscFirstUpdateStream(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || !h->activity)
        return nullptr;
    h->updatePos = 0;
    return h->activity->updates.empty() ? nullptr : &h->activity->updates[0];
}

BEVRIK_EXPORT const BsdlIscUpdateStream *bsdlIscNextUpdateStream(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    // updatePos is kNone after every change of activity, so the walk has to begin with
    // bsdlIscFirstUpdateStream; the test keeps kNone + 1 from passing as index 0.
    if (!h || !h->activity || h->updatePos == kNone || h->updatePos + 1 >= h->activity->updates.size())
        return nullptr;
    return &h->activity->updates[++h->updatePos];
}

BEVRIK_EXPORT int32_t bsdlIscNbrOfCaptureStreams(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    return h && h->activity ? static_cast<int32_t>(h->activity->captures.size()) : 0;
}

// The expected and mask pointers in the returned record lead to streams owned by the same activity
// and are null where the description gives none.
BEVRIK_EXPORT const BsdlIscCaptureStream *bsdlIscFirstCaptureStream(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || !h->activity)
        return nullptr;
    h->capturePos2 = 0;
    return h->activity->captures.empty() ? nullptr : &h->activity->captures[0];
}

BEVRIK_EXPORT const BsdlIscCaptureStream *bsdlIscNextCaptureStream(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    // On the last stream the position stays put, so calls after the end go on returning null.
    if (!h || !h->activity || h->capturePos2 == kNone || h->capturePos2 + 1 >= h->activity->captures.size())
        return nullptr;
    return &h->activity->captures[++h->capturePos2];
}
