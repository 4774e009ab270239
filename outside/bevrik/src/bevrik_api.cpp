// The exported entry points of the BSDL access library over the reader of bsdl.cpp.
#include <bevrik/bevrik.h>
#include <bevrik/bsdl.h>

#include "enginecontext.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#define BEVRIK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kHandleMagic = 0x42534431;  // "BSD1"
constexpr uint32_t kPinMagic = 0x42534450;     // "BSDP"
constexpr uint32_t kInstrMagic = 0x42534449;   // "BSDI"
constexpr uint32_t kCellMagic = 0x42534443;    // "BSDC"

struct PinEntry {
    uint32_t magic = kPinMagic;
    const bevrik::Pin *pin = nullptr;
    BsdlPortId id{};
};

struct InstrEntry {
    uint32_t magic = kInstrMagic;
    const bevrik::Instruction *instruction = nullptr;
    const bevrik::Device *device = nullptr;
    size_t patternPos = 0;
};

struct CellEntry {
    uint32_t magic = kCellMagic;
    const bevrik::Cell *cell = nullptr;
    BsdlPortId id{};
};

struct AioPort {
    BsdlAioACPort record{};
    std::vector<BsdlAioInputCell> cells;
};

struct AioBehavior {
    BsdlAioPinBehavior record{};
    std::vector<AioPort> ports;
};

constexpr size_t kNone = static_cast<size_t>(-1);

struct Handle {
    uint32_t magic = kHandleMagic;
    std::unique_ptr<bevrik::Device> device;
    std::vector<PinEntry> pins;
    std::vector<InstrEntry> instructions;
    std::vector<CellEntry> cells;
    std::vector<std::string> messageTexts;
    BsdlPortId trst{};
    bool hasTrst = false;
    size_t pinPos = 0, instrPos = 0, cellPos = 0, capturePos = 0, idcodePos = 0, usercodePos = 0;
    std::string patternText;
    std::vector<AioBehavior> aio;
    // Current pin behaviour (kNone before the first), and the next AC port and input cell to give.
    size_t aioBehavior = kNone, aioNextPort = 0, aioNextCell = 0;
};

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

const char *textOrNull(const std::string &s)
{
    return s.empty() ? nullptr : s.c_str();
}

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

int32_t valueCode(char c)
{
    return c == '0' ? BSDL_VALUE_0 : c == '1' ? BSDL_VALUE_1 : BSDL_VALUE_X;
}

} // namespace

BEVRIK_EXPORT BsdlHandle readBsdl(const char *file, const char *option, int32_t, int32_t iscMode, void *context)
{
    auto *ctx = static_cast<EngineContext *>(context);
    if (!file || !*file) {
        EngineContext_Error(ctx, "No BSDL file given");
        return nullptr;
    }
    try {
        std::string readError;
        auto device = bevrik::parseFile(file, option ? option : "", &readError);
        if (!device) {
            EngineContext_Error(ctx, "%s: %s", file, readError.c_str());
            return nullptr;
        }
        auto h = std::make_unique<Handle>();
        h->device = std::move(device);
        const bevrik::Device &d = *h->device;
        if (iscMode)
            h->device->messages.push_back(
                {0, false, "the IEEE 1532 extensions of this description are not supported; only its IEEE 1149.1 data is read"});
        for (const bevrik::Message &m : h->device->messages) {
            std::string text = m.line > 0 ? d.fileName + "(" + std::to_string(m.line) + "): " + m.text
                                          : d.fileName + ": " + m.text;
            if (m.error)
                EngineContext_Error(ctx, "%s", text.c_str());
            else
                EngineContext_Warning(ctx, "%s", text.c_str());
            h->messageTexts.push_back(std::move(text));
        }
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
            h->trst = h->pins[trst].id;
        }
        return h.release();
    } catch (const std::bad_alloc &) {
        EngineContext_OutOfMemory(ctx);
        return nullptr;
    } catch (const std::exception &e) {
        EngineContext_Error(ctx, "%s: %s", file, e.what());
        return nullptr;
    }
}

BEVRIK_EXPORT int32_t freeBsdl(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h)
        return 1;
    h->magic = 0;
    delete h;
    return 0;
}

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

BEVRIK_EXPORT const char *bsdlGetNextInstrPattern(BsdlInstruction instruction)
{
    InstrEntry *i = asInstr(instruction);
    if (!i || i->patternPos + 1 >= i->instruction->opcodes.size())
        return nullptr;
    return i->instruction->opcodes[++i->patternPos].c_str();
}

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
    return &ports[h->aioNextPort++].record;
}

BEVRIK_EXPORT void *bsdlAioNextInputCell(BsdlHandle handle)
{
    Handle *h = asHandle(handle);
    if (!h || h->aioBehavior == kNone || h->aioBehavior >= h->aio.size() || h->aioNextPort == 0)
        return nullptr;
    std::vector<BsdlAioInputCell> &cells = h->aio[h->aioBehavior].ports[h->aioNextPort - 1].cells;
    return h->aioNextCell < cells.size() ? &cells[h->aioNextCell++] : nullptr;
}
