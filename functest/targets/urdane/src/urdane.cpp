// The MPC5xx/8xx library: the processor's development port is reached through an interface module
// in the chain whose 74-bit serial-port register carries one development-port frame per scan. The
// processor is fed PowerPC instructions and data words; values come back through the development
// port data register (SPR 630), so registers and memory are reached by loads, stores and register
// moves the processor executes.
#include "targets/frame.h"

#include <iterator>

#define URDANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvtarget;

enum : int32_t {
    kNotImplemented = 1004,
    kStopAddress = 1007,
    kAlignment = 1009,
    kRegisterNumber = 1010,
    kNotEntered = 1011,
    kNoCpu = 1020,
    kNotReady = 1021,
    kStatus0 = 1022, // 1022 + status: the status that was not expected
    kBadModule = 1001,
    kNoBlock = 2002,
};

const ErrorTableEntry kErrors[] = {
    {1001, "Error: Invalid or missing QV1249/rzc-406 module"},
    {1003, "Failed to initialize target into debug mode"},
    {1004, "Error: Function not implemented"},
    {1005, "Failed to halt the processor"},
    {1006, "Failed to start the processor"},
    {1007, "Error: StopAddress not supported. Set to 0x0"},
    {1008, "Error initializing target, failed to halt the processor"},
    {1009, "Error: Incorrect address allignment"},
    {1010, "Error: invalid register number"},
    {1011, "Error: Run function EnterDebug() first."},
    {1020, "Error: No target CPU found (check connection)"},
    {1021, "Error: CPU debug status not Ready"},
    {1022, "Error: CPU invalid debug status (0x0)"},
    {1023, "Error: CPU invalid debug status (0x1)"},
    {1024, "Error: CPU invalid debug status (0x2)"},
    {1025, "Error: CPU invalid debug status (0x3)"},
    {2000, "Internal error (1000)"},
    {2001, "Internal error (1001)"},
    {2002, "Internal error (1002)"},
};

const ProcessorRecord kMpc500{nullptr, "MPC500", "MPC5xx", "MPC5xx family", "NXP", 32, 32};
const ProcessorRecord kMpc800{nullptr, "MPC800", "MPC8xx", "MPC8xx family", "NXP", 32, 32};
const ProcessorRecord *const kTable[] = {&kMpc500, &kMpc800, nullptr};

constexpr const char *kIdcode = "QV_MPC5XX_IDCODE";
constexpr const char *kFreqReg = "QV_MPC5XX_FREQREG";
constexpr const char *kSpiProg = "QV_MPC5XX_SPIPROG";
constexpr const char *kModuleId = "0b00010110100011111110000100001111";
constexpr uint32_t kModuleClock = 10000000;

// Instructions.
constexpr uint32_t kLis = 0x3C000000, kOri = 0x60000000, kMtDpdr = 0x7C169BA6, kMfImmr = 0x7C1E9AA6,
                   kMtDpdrR12 = 0x7D969BA6, kNop = 0x7C000038, kLisR11 = 0x3D600000, kOriR11 = 0x616B0000,
                   kLwzu = 0x858B0004, kAddiR0R30 = 0x381E0004, kMtSrr0 = 0x7C1A03A6, kMfEcr = 0x7C1422A6,
                   kLisR0Four = 0x3C000004, kMtDer = 0x7C1523A6, kRfi = 0x4C000064;
constexpr uint32_t kStore[] = {0x998B0000, 0xB18B0000, 0x918B0000}; // stb, sth, stw r12, 0(r11)
constexpr uint32_t kLoad[] = {0x898B0000, 0xA18B0000, 0x818B0000};  // lbz, lhz, lwz r12, 0(r11)
// Development-port commands.
constexpr uint32_t kStartBlock = 0xC6000000, kEndBlock = 0x86000000, kFetch = 0;

unsigned widthIndex(int bits) { return bits == 8 ? 0 : bits == 16 ? 1 : 2; }

enum class Kind { Instruction, Data, Command };

// How a frame's captured status is judged: against one expected status, or (a data frame of a block
// load) only for a sequencing error or an exception, because inside a block the capture holds the
// port's null answer to an earlier frame.
enum Expect : int { kExpect0 = 0, kExpect3 = 3, kRejectsOnly = -1 };

struct Mpc : DebugHandle {
    int32_t frameToggle = 1;
    uint32_t internalBase = 0;
    // Set by an EnterDebug that brought the processor into debug mode: before it no frame reaches
    // a processor that would answer it.
    bool entered = false;
    std::string idData, freqValue, spAll, dataValid, reset, fifoEmpty, control1, start, mode, control, txData,
        ready, status0, status1, rxData;

    bool setInt(const std::string &variable, int32_t value)
    {
        return status(services->SetVariableInt(variable.c_str(), value));
    }
    bool setText(const std::string &variable, const std::string &value)
    {
        return status(services->SetVariableText(variable.c_str(), value.c_str()));
    }
    bool getInt(const std::string &variable, int32_t *value)
    {
        int32_t s = 0;
        *value = services->GetVariableInt(variable.c_str(), &s);
        return status(s);
    }
    bool select(const char *instruction)
    {
        return status(services->SelectInstruction(scopeName.c_str(), deviceName.c_str(), instruction));
    }
    bool scan() { return status(services->Scan()); }

    int32_t checkFrameStatus(int expected)
    {
        int32_t fifo = 0, notReady = 0, s0 = 0, s1 = 0;
        if (!getInt(fifoEmpty, &fifo))
            return kFailed;
        if (fifo)
            return fail(kNoCpu);
        if (!getInt(ready, &notReady))
            return kFailed;
        if (notReady)
            return fail(kNotReady);
        if (!getInt(status0, &s0) || !getInt(status1, &s1))
            return kFailed;
        const int st = s0 * 2 + s1;
        if (expected == kRejectsOnly)
            return st == 1 || st == 2 ? fail(kStatus0 + st) : kDone;
        return st == expected ? kDone : fail(kStatus0 + st);
    }

    bool shiftFrame(Kind kind, uint32_t word)
    {
        const int32_t valid = frameToggle;
        frameToggle ^= 1;
        return setInt(dataValid, valid) && setInt(start, 1) && setInt(mode, kind == Kind::Command) &&
               setInt(control, kind != Kind::Instruction) && setText(txData, bitText(word, 32)) && scan();
    }
    int32_t sendFrame(Kind kind, uint32_t word, int expected)
    {
        if (!shiftFrame(kind, word))
            return kFailed;
        const int32_t r = checkFrameStatus(expected);
        // A status that was not expected leaves the answers to the two frames after the failing one
        // in the port and the module; outside a block load two no-ops take them out, so that the
        // next export does not read them as its own.
        const bool unexpected = r != kDone && runTimeError == 0 && errorCode >= kStatus0 && errorCode <= kStatus0 + 3;
        if (unexpected && (kind == Kind::Instruction || (kind == Kind::Command && word == kFetch))) {
            if (shiftFrame(Kind::Instruction, kNop))
                shiftFrame(Kind::Instruction, kNop);
            runTimeError = 0; // the failure is the status, not a run-time call of the clean-up
        }
        return r;
    }
    int32_t instruction(uint32_t word) { return sendFrame(Kind::Instruction, word, kExpect3); }

    int32_t readDataWord(uint32_t *word)
    {
        if (const int32_t r = instruction(kNop))
            return r;
        if (const int32_t r = sendFrame(Kind::Command, kFetch, kExpect0))
            return r;
        int32_t s = 0;
        const char *text = services->GetVariableText(rxData.c_str(), &s);
        if (!status(s))
            return kFailed;
        uint32_t v = 0;
        for (const char *p = text && text[0] == '0' && text[1] == 'b' ? text + 2 : ""; *p; ++p)
            v = v << 1 | uint32_t(*p == '1');
        // The fetch frame's expected status is 00, which a TDO held low gives too: the data word
        // is an answer only when the chain still answers after the scan that brought it.
        if (const int32_t r = chainCheck(*this, kSpiProg, kNoCpu))
            return r;
        *word = v;
        return kDone;
    }

    // The answers to the last two frames: the port answers a frame two frames later, so an export
    // that ends with a write sends two no-ops, whose captures show whether the write was taken (an
    // exception for a store on a faulting region, a sequencing error for a processor that runs).
    int32_t completed()
    {
        if (const int32_t r = instruction(kNop))
            return r;
        if (const int32_t r = instruction(kNop))
            return r;
        // The answers are the write's only when the whole chain still answers (a device ahead
        // that lost its TDO feeds the port statuses a frame's check takes for good ones).
        return chainCheck(*this, kSpiProg, kNoCpu);
    }

    int32_t writeGpr(unsigned n, uint32_t value)
    {
        if (const int32_t r = instruction(kLis | n << 21 | value >> 16))
            return r;
        return instruction(kOri | n << 21 | n << 16 | (value & 0xFFFF));
    }
    // An instruction that moves a value into DPDR, then the value.
    int32_t readThrough(uint32_t move, uint32_t *word)
    {
        if (const int32_t r = instruction(move))
            return r;
        return readDataWord(word);
    }

    int32_t writeMemory(uint32_t address, uint32_t value, int bits)
    {
        if (address % (bits / 8) != 0)
            return fail(kAlignment);
        if (const int32_t r = writeGpr(11, address))
            return r;
        if (const int32_t r = writeGpr(12, value))
            return r;
        if (const int32_t r = instruction(kStore[widthIndex(bits)]))
            return r;
        return completed();
    }
    int32_t readMemory(uint32_t address, uint32_t *value, int bits)
    {
        if (address % (bits / 8) != 0)
            return fail(kAlignment);
        if (const int32_t r = writeGpr(11, address))
            return r;
        if (const int32_t r = instruction(kLoad[widthIndex(bits)]))
            return r;
        *value = 0;
        return readThrough(kMtDpdrR12, value);
    }

    // The block load of the whole words from index on (index steps past them). A failure inside
    // it still ends the block (the end command and its closing data word, unchecked), since a port
    // left in block-load mode takes every later instruction for a sequencing error; the failure's
    // own code and status are kept.
    int32_t blockWords(const uint8_t *bytes, uint32_t length, uint32_t &index)
    {
        int32_t r = sendFrame(Kind::Command, kStartBlock, kExpect3);
        for (; r == kDone && length - index >= 4; index += 4) {
            const uint8_t *p = bytes + index;
            const uint32_t word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            r = sendFrame(Kind::Data, word, kRejectsOnly);
        }
        bool endSent = false;
        if (r == kDone) {
            if (!shiftFrame(Kind::Command, kEndBlock))
                return kFailed;
            endSent = true;
            r = checkFrameStatus(kExpect3);
            if (r == kDone)
                return sendFrame(Kind::Data, 0, kRejectsOnly);
        }
        const int32_t code = errorCode, runTime = runTimeError;
        if (endSent || shiftFrame(Kind::Command, kEndBlock))
            shiftFrame(Kind::Data, 0);
        errorCode = code;
        runTimeError = runTime;
        return r;
    }

    int32_t loadMemory(uint32_t address, const uint8_t *bytes, uint32_t length)
    {
        if (!bytes && length)
            return fail(kNoBlock);
        uint32_t index = 0;
        for (; index < length && (address + index) % 4 != 0; ++index)
            if (const int32_t r = writeMemory(address + index, bytes[index], 8))
                return r;
        if (const int32_t r = writeGpr(30, address + index - 4))
            return r;
        if (const int32_t r = instruction(kAddiR0R30))
            return r;
        if (const int32_t r = instruction(kMtSrr0))
            return r;
        // The block's frames are checked like every other frame: a rejected one ends the load.
        if (const int32_t r = blockWords(bytes, length, index))
            return r;
        for (; index < length; ++index)
            if (const int32_t r = writeMemory(address + index, bytes[index], 8))
                return r;
        return chainCheck(*this, kSpiProg, kNoCpu);
    }
};

Mpc *handleOf(void *h) { return static_cast<Mpc *>(h); }

int32_t defineAll(Mpc &h)
{
    const VariableDefinition variables[] = {
        {"ID_DATA", "[31..0]", true},   {"FREQ_VALUE", "[26..0]", true}, {"SP_ALL", "[73..0]", true},
        {"SP_DATAVALID", "[73]", false}, {"SP_RESET", "[72]", false},    {"SP_FIFOEMPTY", "[71]", false},
        {"SP_CONTROL1", "[70]", false},  {"SP_START", "[69]", false},    {"SP_MODE", "[68]", false},
        {"SP_CONTROL", "[67]", false},   {"SP_TXDATA", "[66..35]", true}, {"SP_READY", "[34]", false},
        {"SP_STATUS0", "[33]", false},   {"SP_STATUS1", "[32]", false},  {"SP_RXDATA", "[31..0]", true},
    };
    std::string *const names[] = {&h.idData,  &h.freqValue, &h.spAll,   &h.dataValid, &h.reset,
                                  &h.fifoEmpty, &h.control1, &h.start,  &h.mode,      &h.control,
                                  &h.txData,  &h.ready,     &h.status0, &h.status1,   &h.rxData};
    for (size_t i = 0; i < std::size(variables); ++i) {
        *names[i] = h.name(variables[i].name);
        if (const int32_t r = defineVariables(h, {variables[i]}))
            return r;
    }
    return defineInstructions(h, {{kIdcode, "00000010", 32, ""}, {kFreqReg, "00010011", 27, ""}, {kSpiProg, "00100001", 74, ""}});
}

int32_t enterDebug(Mpc &h)
{
    h.services->SetMode(0);
    if (!h.select(kIdcode) || !h.scan())
        return kFailed;
    int32_t s = 0;
    const char *id = h.services->GetVariableText(h.idData.c_str(), &s);
    if (!h.status(s))
        return kFailed;
    if (!id || std::string(id) != kModuleId)
        return h.fail(kBadModule);
    if (!h.select(kFreqReg) || !h.setText(h.freqValue, bitText(kModuleClock, 32)) || !h.scan())
        return kFailed;
    // Reset into debug mode: two frames whose status is not checked.
    if (!h.select(kSpiProg))
        return kFailed;
    const int32_t first = h.frameToggle;
    h.frameToggle ^= 1;
    if (!h.setInt(h.dataValid, first) || !h.setInt(h.reset, 1) || !h.setInt(h.control1, 0) || !h.setInt(h.start, 1) ||
        !h.setInt(h.mode, 0) || !h.setInt(h.control, 0) || !h.setText(h.txData, bitText(0, 32)) || !h.scan())
        return kFailed;
    const int32_t second = h.frameToggle;
    h.frameToggle ^= 1;
    if (!h.setInt(h.dataValid, second) || !h.setInt(h.reset, 0) || !h.setInt(h.start, 1) || !h.setInt(h.mode, 1) ||
        !h.setInt(h.control, 1) || !h.scan())
        return kFailed;
    // The internal memory base from IMMR.
    uint32_t immr = 0;
    if (const int32_t r = h.instruction(kMfImmr))
        return r;
    if (const int32_t r = h.readThrough(kMtDpdr, &immr))
        return r;
    const bool mpc800 = sameKey(h.processorKey.c_str(), "MPC800");
    h.internalBase = mpc800 ? immr & 0xFFFF0000u : (immr & 0xEu) << 21;
    // The watchdog off: bit 2 of the system protection control register cleared.
    const uint32_t sypcr = h.internalBase + (mpc800 ? 4u : 0x2FC004u);
    uint32_t value = 0;
    if (const int32_t r = h.writeGpr(11, sypcr))
        return r;
    if (const int32_t r = h.instruction(kLoad[2]))
        return r;
    if (const int32_t r = h.readThrough(kMtDpdrR12, &value))
        return r;
    return h.writeMemory(sypcr, value & ~4u, 32);
}

} // namespace

URDANE_EXPORT int32_t InitEx(void **handle, const RunTimeServices *services, const char *key, const char *scope,
                             const char *device, int32_t)
{
    if (!sameKey(key, "MPC500") && !sameKey(key, "MPC800"))
        return kInitKey;
    try {
        return createHandle<Mpc>(handle, services, scope, device, false, [key](Mpc &h) {
            h.processorKey = key;
            h.frameToggle = 1;
            return defineAll(h);
        });
    } catch (const std::bad_alloc &) {
        return kInitNoMemory;
    }
}

URDANE_EXPORT int32_t Init(void **handle, const RunTimeServices *services, const char *scope, const char *device)
{
    return InitEx(handle, services, "MPC500", scope, device, 0);
}

URDANE_EXPORT int32_t Close(void **handle) { return closeHandle(handle); }

// Every export below: a null handle gives 2, an uninitialised one 1; exceptions never leave.
#define URDANE_BODY(expression)                                                                                   \
    if (const int32_t r = checkHandle(handleOf(handle), kFailed))                                                 \
        return r;                                                                                                  \
    Mpc &h = *handleOf(handle);                                                                                    \
    try {                                                                                                          \
        return expression;                                                                                         \
    } catch (const std::bad_alloc &) {                                                                             \
        return kFailed;                                                                                            \
    }

URDANE_EXPORT int32_t EnterDebug(void *handle)
{
    URDANE_BODY(([&]() -> int32_t {
        h.entered = false;
        beginSession(h);
        const int32_t r = enterDebug(h);
        h.entered = r == kDone;
        return r;
    }()))
}

// The operations on the processor: refused (1011) before a successful EnterDebug.
#define URDANE_ENTERED(expression) URDANE_BODY((h.entered ? (expression) : h.fail(kNotEntered)))

URDANE_EXPORT int32_t ExitDebug(void *handle) { URDANE_BODY((void(h), kDone)) }

URDANE_EXPORT int32_t GetDebugID(void *handle, int32_t *value)
{
    URDANE_ENTERED(([&]() -> int32_t {
        uint32_t v = 0;
        if (const int32_t r = h.instruction(kMfImmr))
            return r;
        if (const int32_t r = h.readThrough(kMtDpdr, &v))
            return r;
        if (value)
            *value = static_cast<int32_t>(v);
        return kDone;
    }()))
}

URDANE_EXPORT int32_t WriteRegister(void *handle, int32_t number, int32_t value)
{
    URDANE_ENTERED(([&]() -> int32_t {
        if (number < 0 || number >= 32)
            return h.fail(kRegisterNumber);
        if (const int32_t r = h.writeGpr(static_cast<unsigned>(number), static_cast<uint32_t>(value)))
            return r;
        return h.completed();
    }()))
}

URDANE_EXPORT int32_t ReadRegister(void *handle, int32_t number, int32_t *value)
{
    URDANE_BODY(([&]() -> int32_t {
        if (value)
            *value = 0;
        if (number < 0 || number >= 32)
            return h.fail(kRegisterNumber);
        if (!h.entered)
            return h.fail(kNotEntered);
        uint32_t v = 0;
        if (const int32_t r = h.readThrough(kMtDpdr | static_cast<uint32_t>(number) << 21, &v))
            return r;
        if (value)
            *value = static_cast<int32_t>(v);
        return kDone;
    }()))
}

#define URDANE_MEMORY(width)                                                                                       \
    URDANE_EXPORT int32_t ReadMemory##width(void *handle, uint32_t address, int32_t *value)                        \
    {                                                                                                              \
        URDANE_ENTERED(([&]() -> int32_t {                                                                         \
            uint32_t v = 0;                                                                                        \
            const int32_t r = h.readMemory(address, &v, width);                                                    \
            if (value && r == kDone)                                                                               \
                *value = static_cast<int32_t>(v);                                                                  \
            return r;                                                                                              \
        }()))                                                                                                      \
    }                                                                                                              \
    URDANE_EXPORT int32_t WriteMemory##width(void *handle, uint32_t address, uint32_t value)                       \
    {                                                                                                              \
        URDANE_ENTERED(h.writeMemory(address, value, width))                                                       \
    }
URDANE_MEMORY(8)
URDANE_MEMORY(16)
URDANE_MEMORY(32)

URDANE_EXPORT int32_t ReadMemory(void *handle, uint32_t address, int32_t *value) __attribute__((alias("ReadMemory32")));
URDANE_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value) __attribute__((alias("WriteMemory32")));

URDANE_EXPORT int32_t LoadMemory(void *handle, uint32_t address, const uint8_t *bytes, uint32_t length)
{
    URDANE_ENTERED(h.loadMemory(address, bytes, length))
}

URDANE_EXPORT int32_t SaveMemory(void *handle, uint32_t address, uint8_t *bytes, uint32_t length)
{
    URDANE_ENTERED(([&]() -> int32_t {
        if (!bytes && length)
            return h.fail(kNoBlock);
        uint32_t index = 0, v = 0;
        for (; index < length && (address + index) % 4 != 0; ++index) {
            if (const int32_t r = h.readMemory(address + index, &v, 8))
                return r;
            bytes[index] = static_cast<uint8_t>(v);
        }
        if (const int32_t r = h.writeGpr(11, address + index - 4))
            return r;
        for (; length - index >= 4; index += 4) {
            if (const int32_t r = h.instruction(kLwzu))
                return r;
            if (const int32_t r = h.readThrough(kMtDpdrR12, &v))
                return r;
            for (int b = 0; b < 4; ++b)
                bytes[index + b] = static_cast<uint8_t>(v >> (24 - 8 * b));
        }
        for (; index < length; ++index) {
            const uint32_t a = address + index;
            for (uint32_t word : {kLisR11 | a >> 16, kOriR11 | (a & 0xFFFF), kLoad[0]})
                if (const int32_t r = h.instruction(word))
                    return r;
            if (const int32_t r = h.readThrough(kMtDpdrR12, &v))
                return r;
            bytes[index] = static_cast<uint8_t>(v);
        }
        return kDone;
    }()))
}

URDANE_EXPORT int32_t RunProgram(void *handle, uint32_t address, const uint8_t *bytes, uint32_t length, uint32_t start,
                                 uint32_t stop)
{
    URDANE_BODY(([&]() -> int32_t {
        if (stop != 0)
            return h.fail(kStopAddress);
        if (!h.entered)
            return h.fail(kNotEntered);
        if (const int32_t r = h.loadMemory(address, bytes, length))
            return r;
        for (uint32_t word : {kMfEcr, kLisR0Four, kMtDer})
            if (const int32_t r = h.instruction(word))
                return r;
        if (const int32_t r = h.writeGpr(0, start))
            return r;
        if (const int32_t r = h.instruction(kMtSrr0))
            return r;
        return h.instruction(kRfi);
    }()))
}

URDANE_EXPORT int32_t SetBreakpoint(void *handle, uint32_t) { URDANE_BODY(h.fail(kNotImplemented)) }

URDANE_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    ErrorMessageStyle style{kErrors, std::size(kErrors)};
    style.separator = "";
    return errorMessage(handleOf(handle), buffer, length, style);
}

URDANE_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
