// The MIPS32 microcontroller library: the chip's EJTAG port, reached by switching from the chip
// TAP; the core is reset into debug mode and runs the words the library hands to its fetches from
// the debug segment; values come back through the core's stores to that segment.
#include "targets/frame.h"

#include <iterator>
#include <new>

// Gives the entry points unmangled names and keeps them visible even in a build that hides symbols
// by default.
#define MARVIL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvtarget;

// Detail codes handed to fail(). Their texts stand in kErrors, so a new code needs an entry there
// too.
enum : int32_t {
    kNoDebugMode = 1001,
    kNoDebugSegment = 1002,
    kAccessFailure = 1010,
    kUnableToRead = 1016,
    kAlignment = 1020,
    kBusError = 1040,
    kBadRegister = 1030,
    kReservedRegister = 1031,
};

const ErrorTableEntry kErrors[] = {
    {1001, "Failed to initialize target into debug mode"},
    {1002, "Failed to initialize target into debug mode. Not possible for this processor"},
    {1005, "Error: StopAddress not supported. Use value 0x0"},
    {1010, "Error, processor access failure occurred (1010)"},
    {1016, "Error, unable to read (1016)"},
    {1020, "Error, incorrect address alignment"},
    {1030, "Error, invalid register number"},
    {1031, "Error, not allowed to use this register"},
    {1040, "Error, data bus error on memory access (1040)"},
    {2000, "Internal error (2000)"},
    {2001, "Internal error (2001)"},
};

const ProcessorRecord kRecord{nullptr, "PIC32", "PIC32", "PIC32 family", "Microchip", 32, 32};
// Ended by a null pointer, so a caller can walk it without a count.
const ProcessorRecord *const kTable[] = {&kRecord, nullptr};

// Control words of the EJTAG control register.
constexpr uint32_t kResetAll = 0x00150000;
// kKeepAccess with bit 12 added, which requests a debug break.
constexpr uint32_t kBreak = 0x8004D000;
// Writes bit 18 as one, which leaves the core's pending access waiting while the register is read.
constexpr uint32_t kKeepAccess = 0x8004C000;
// The same word with bit 18 as zero, which completes the pending access and lets the core go on.
constexpr uint32_t kCompleteAccess = 0x8000C000;
constexpr uint32_t kPrAcc = 1u << 18;

// Words handed to the core.
constexpr uint32_t kJumpBack = 0x03E00008; // JR $31
// Relies on $4 holding the start of the debug segment, which enterSteps loads.
constexpr uint32_t kStoreScratch = 0xAC820000; // SW $2, 0($4)
constexpr uint32_t kDebugSegment = 0xFF200000;
// Where the core fetches after a debug-mode exception (a data bus error of a load or store).
constexpr uint32_t kDebugExceptionVector = 0xFF200200;

constexpr int kAccessPolls = 5;
constexpr int kBreakPolls = 200;

// Drives the core by answering its instruction fetches. $1 carries the address of an access, $2
// the data, $4 the base of the debug segment and $31 the address that kJumpBack returns to. A
// sequence ends with kJumpBack, so the next word handed over runs in that jump's delay slot. Keep
// this pattern when adding one.
struct Mips : DebugHandle {
    // Full names of the run-time variables, built once in initEx and passed on with each set or
    // get.
    std::string idcode, impcode, address, data, control, allControl, allData, allAddress, pcSample;
    bool entered = false; // the last EnterDebug put the core into debug mode, no ExitDebug since

    // Like the wrappers below, returns false when the run time refuses, so callers can join steps
    // with || and stop at the first that fails.
    bool select(const char *instruction)
    {
        return status(services->SelectInstruction(scopeName.c_str(), deviceName.c_str(), instruction));
    }
    bool set(const std::string &variable, uint32_t value)
    {
        return status(services->SetVariableText(variable.c_str(), bitText(value, 32).c_str()));
    }
    bool scan() { return status(services->Scan()); }
    // The variable's last capture; false when the run time refuses it.
    bool get(const std::string &variable, uint32_t *value)
    {
        int32_t s = 0;
        // The status is checked before the text is parsed. Text that does not parse as bits ends
        // as internal error 2000.
        const char *text = services->GetVariableText(variable.c_str(), &s);
        if (!status(s))
            return false;
        uint64_t v = 0;
        if (!parseBitText(text, &v)) {
            errorCode = 2000;
            return false;
        }
        *value = static_cast<uint32_t>(v);
        return true;
    }

    // Waits for the core's pending access and answers it with the word; with trapped, first reads
    // the address of that fetch and sets *trapped when it is the debug exception vector.
    int32_t execute(uint32_t word, bool *trapped = nullptr)
    {
        if (!select("QV_MIPS32_CONTROL") || !set(control, kKeepAccess))
            return kFailed;
        uint32_t value = 0;
        // Scans 0 to 4 may show the pending access. When `read` reaches 5 the loop gives up,
        // whatever that scan captured.
        for (int read = 0;; ++read) {
            if (!scan() || !get(control, &value))
                return kFailed;
            // All ones is what a chain whose TDO is open shifts out: no pending access, no answer.
            if (read == kAccessPolls || value == 0xFFFFFFFFu)
                return fail(kAccessFailure);
            if (value & kPrAcc)
                break;
        }
        // The address must be read while the fetch is still pending, because answering it lets the
        // core move on.
        if (trapped) {
            uint32_t at = 0;
            if (!select("QV_MIPS32_ADDRESS") || !set(address, 0) || !scan() || !get(address, &at))
                return kFailed;
            *trapped = at == kDebugExceptionVector;
        }
        // One 96-bit scan carries the word together with the control bits that complete the
        // access, so the core cannot be released without its word.
        if (!select("QV_MIPS32_ALL") || !set(allAddress, 0) || !set(allData, word) || !set(allControl, kCompleteAccess) ||
            !scan())
            return kFailed;
        return kDone;
    }
    int32_t execute(std::initializer_list<uint32_t> words)
    {
        // Stops at the first word that fails and hands over none of the rest.
        for (uint32_t w : words)
            if (const int32_t r = execute(w))
                return r;
        return kDone;
    }
    // Answers the fetch with the word, then reads the store the core makes to the debug segment.
    int32_t executeAndFetch(uint32_t word, uint32_t *value)
    {
        if (const int32_t r = execute(word))
            return r;
        uint32_t at = 0;
        if (!select("QV_MIPS32_ADDRESS") || !set(address, 0) || !scan() || !get(address, &at))
            return kFailed;
        // Any other address means that the pending access is not the expected store, so its data
        // would not be the wanted value.
        if (at != kDebugSegment)
            return fail(kUnableToRead);
        // The store is read but not completed here. The caller must hand over one more word to
        // release the core.
        if (!select("QV_MIPS32_DATA") || !set(data, 0) || !scan() || !get(data, value))
            return kFailed;
        return kDone;
    }

    // LUI $1 with the upper half of the address's alias in the uncached segment (the low half is a
    // signed offset).
    static uint32_t upperOfAddress(uint32_t a)
    {
        // Bits 31 to 29 are dropped and replaced by those of the uncached segment. Bit 15 is added
        // because the offset is sign-extended: 0x9D00F004 gives 0x3C01BD01, and 0xBD010000 plus
        // the offset 0xF004, which is -0xFFC, is 0xBD00F004.
        return 0x3C01A000 + ((a >> 16) & 0x1FFF) + ((a >> 15) & 1);
    }
    // 0x1002 passes for 8 and 16 bits but not for 32, and 0x1001 passes for 8 bits only.
    static bool aligned(uint32_t a, int width) { return width == 8 || (width == 16 && a % 2 == 0) || a % 4 == 0; }

    // Loads the address into $1 and the value into $2, lets the core do the store, then looks at
    // where it fetches next to learn whether the store faulted.
    int32_t write(uint32_t a, uint32_t v, int width)
    {
        if (width != 8 && width != 16 && width != 32)
            return fail(2001);
        if (const int32_t r = execute(upperOfAddress(a)))
            return r;
        // Checked after the first word has gone out, so a refused access has already changed $1,
        // but no memory.
        if (!aligned(a, width))
            return fail(kAlignment);
        const uint32_t low = a & 0xFFFF;
        int32_t r = 0;
        // A 32-bit value needs two words to fill $2: 0x11223344 becomes 0x3C021122 and 0x34423344.
        // The narrower widths fit into one. The low half of the address goes into the store itself
        // as its offset from $1.
        if (width == 32)
            r = execute({0x3C020000 + (v >> 16), 0x34420000 + (v & 0xFFFF), 0xAC220000 + low});
        else if (width == 16)
            r = execute({0x34020000 + (v & 0xFFFF), 0xA4220000 + low});
        else
            r = execute({0x34020000 + (v & 0xFF), 0xA0220000 + low});
        // A store that faulted on the bus sends the core to the exception vector: the access failed.
        bool trapped = false;
        // The jump is handed over only if the store sequence went through. After a good store this
        // fetch lies past the vector, since the sequence itself has moved the core on, so finding
        // it at the vector means a fault.
        if (r || (r = execute(kJumpBack, &trapped)))
            return r;
        return trapped ? fail(kBusError) : kDone;
    }

    // Has the core load into $2, then store $2 to the debug segment, where executeAndFetch picks
    // it up.
    int32_t read(uint32_t a, int32_t *out, int width)
    {
        // Cleared first, so a read that fails leaves zero and not an old value.
        if (out)
            *out = 0;
        if (width != 8 && width != 16 && width != 32)
            return fail(2001);
        if (const int32_t r = execute(upperOfAddress(a)))
            return r;
        if (!aligned(a, width))
            return fail(kAlignment);
        // The byte and halfword loads are the sign-extending ones: a byte 0x80 comes back as
        // 0xFFFFFF80, which is -128.
        const uint32_t load = width == 32 ? 0x8C220000 : width == 16 ? 0x84220000 : 0x80220000;
        uint32_t v = 0;
        bool trapped = false;
        if (const int32_t r = execute(load + (a & 0xFFFF)))
            return r;
        // The fetch address shows a fault only here, directly after the load. `trapped` is kept
        // and judged at the end, so that a faulting read runs the same words as a good one and
        // leaves the core ready for the next operation.
        if (const int32_t r = execute(kJumpBack, &trapped))
            return r;
        if (const int32_t r = execute(kStoreScratch))
            return r;
        if (const int32_t r = executeAndFetch(kJumpBack, &v))
            return r;
        // Completes the store that executeAndFetch left pending.
        if (const int32_t r = execute(kJumpBack))
            return r;
        // A load that faulted on the bus leaves its register as it was: no value to give.
        if (trapped)
            return fail(kBusError);
        if (out)
            *out = static_cast<int32_t>(v);
        return kDone;
    }
};

Mips *handleOf(void *h) { return static_cast<Mips *>(h); }

int32_t initEx(void **out, const RunTimeServices *services, const char *scope, const char *device)
{
    // The nothrow form turns a lack of memory into a result, so that no exception crosses the C
    // interface. The unique_ptr frees the handle on each early return until handOver takes it.
    std::unique_ptr<Mips> h(new (std::nothrow) Mips);
    if (!h)
        return kInitNoMemory;
    h->services = services;
    if (const int32_t r = takeNames(*h, scope, device))
        return r;
    h->idcode = h->name("MIPS32_IDCODE");
    h->impcode = h->name("MIPS32_IMPCODE");
    h->address = h->name("MIPS32_ADDR");
    h->data = h->name("MIPS32_DATA");
    h->control = h->name("MIPS32_CTRL");
    h->allControl = h->name("MIPS32_ALL_CTRL");
    h->allData = h->name("MIPS32_ALL_DATA");
    h->allAddress = h->name("MIPS32_ALL_ADDR");
    h->pcSample = h->name("MIPS32_PCSAMPLE");
    // The three parts of the 96-bit register lie side by side: control in bits 31 to 0, data in 63
    // to 32, address in 95 to 64. The other variables start at bit 0 of their own registers, so
    // their ranges overlap and the selected instruction decides which one counts.
    if (const int32_t r = defineVariables(*h, {{"MIPS32_IDCODE", "[31..0]", true},
                                               {"MIPS32_IMPCODE", "[31..0]", true},
                                               {"MIPS32_ADDR", "[31..0]", true},
                                               {"MIPS32_DATA", "[31..0]", true},
                                               {"MIPS32_CTRL", "[31..0]", true},
                                               {"MIPS32_ALL_CTRL", "[31..0]", true},
                                               {"MIPS32_ALL_DATA", "[63..32]", true},
                                               {"MIPS32_ALL_ADDR", "[95..64]", true},
                                               {"MIPS32_PCSAMPLE", "[48..0]", true}}))
        return r;
    // The lengths must match the variable ranges above: 96 covers the three combined parts, 49
    // covers bits 48 to 0.
    if (const int32_t r = defineInstructions(*h, {{"QV_MIPS32_IDCODE", "00001", 32, ""},
                                                  {"QV_MIPS32_IMPCODE", "00011", 32, ""},
                                                  {"QV_MIPS32_ADDRESS", "01000", 32, ""},
                                                  {"QV_MIPS32_DATA", "01001", 32, ""},
                                                  {"QV_MIPS32_CONTROL", "01010", 32, ""},
                                                  {"QV_MIPS32_ALL", "01011", 96, ""},
                                                  {"QV_MIPS32_EJTAGBOOT", "01100", 1, ""},
                                                  {"QV_MIPS32_NORMALBOOT", "01101", 1, ""},
                                                  {"QV_MIPS32_FASTDATA", "01110", 1, ""},
                                                  {"QV_MIPS32_PCSAMPLE", "10100", 49, ""},
                                                  {"QV_MTAP_SW_ETAP", "00101", 1, ""}}))
        return r;
    return handOver(std::move(h), out);
}

int32_t check(void *h) { return checkHandle(handleOf(h), kFailed); }

// The operations on the core: words handed to a core that is not in debug mode are not its
// debug words, so whatever comes back is not an answer.
int32_t checkEntered(void *h)
{
    if (const int32_t r = check(h))
        return r;
    // The handle is checked first because the flag is read through it.
    return handleOf(h)->entered ? kDone : handleOf(h)->fail(kNoDebugMode);
}

} // namespace

// The unnamed parameters, the processor key and the last number, have no influence, so this does
// the same as Init.
MARVIL_EXPORT int32_t InitEx(void **handle, const RunTimeServices *services, const char *, const char *scope,
                             const char *device, int32_t)
{
    return initEx(handle, services, scope, device);
}

MARVIL_EXPORT int32_t Init(void **handle, const RunTimeServices *services, const char *scope, const char *device)
{
    return initEx(handle, services, scope, device);
}

MARVIL_EXPORT int32_t Close(void **handle) { return closeHandle(handle); }

namespace {
int32_t enter(Mips &m);
} // namespace

// The flag is cleared before the attempt and set only by a result of kDone, so a failed second
// entry also bars the memory and register calls.
MARVIL_EXPORT int32_t EnterDebug(void *handle)
{
    if (const int32_t r = check(handle))
        return r;
    Mips &m = *handleOf(handle);
    m.entered = false;
    beginSession(m);
    const int32_t r = enter(m);
    m.entered = r == kDone;
    return r;
}

namespace {

// Switches to the EJTAG port, resets the core with a break requested, waits for debug mode, then
// sets up the registers that later sequences rely on.
int32_t enterSteps(Mips &m)
{
    m.services->SetMode(0);
    // The order matters: the port must be switched before any EJTAG instruction, and the boot
    // choice must be in place before the reset, since it decides how the core comes out of it.
    if (!m.select("QV_MTAP_SW_ETAP") || !m.scan() || !m.select("QV_MIPS32_EJTAGBOOT") || !m.scan() ||
        !m.select("QV_MIPS32_CONTROL") || !m.set(m.control, kResetAll) || !m.scan() || !m.set(m.control, kBreak) ||
        !m.scan())
        return kFailed;
    uint32_t value = 0;
    for (int read = 0;; ++read) {
        if (!m.scan() || !m.get(m.control, &value))
            return kFailed;
        if (read == kBreakPolls)
            return m.fail(kNoDebugMode);
        // Bit 3 must be set, for debug mode, and bit 12 clear, for a break request that has been
        // taken. All ones gives 0x1008 and all zeros gives 0, so a dead chain runs into the poll
        // limit.
        if ((value & 0x1008) == 8)
            break;
    }
    // Sets $4 to 0xFF200000 and $31 to 0xFF200200, jumps there, clears $3 in the delay slot,
    // copies the coprocessor 0 Debug register into $2 and stores it to the debug segment.
    if (const int32_t r = m.execute({0x3C04FF20, 0x349F0200, kJumpBack, 0x3C030000, 0x4002B800, kStoreScratch}))
        return r;
    uint32_t debugRegister = 0;
    if (const int32_t r = m.executeAndFetch(kJumpBack, &debugRegister))
        return r;
    // The first word releases the pending store. The second leaves the core at a jump again.
    if (const int32_t r = m.execute({kJumpBack, kJumpBack}))
        return r;
    // Bit 29 of the Debug register reports that the processor has no debug segment, without which
    // values cannot be brought back.
    if (debugRegister & (1u << 29))
        return m.fail(kNoDebugSegment);
    return kDone;
}

int32_t enter(Mips &m) { return operationEnd(m, enterSteps(m), kNoDebugMode); }

} // namespace

// Asks for a valid handle only, so it can also be called when EnterDebug has failed or was not
// called.
MARVIL_EXPORT int32_t ExitDebug(void *handle)
{
    if (const int32_t r = check(handle))
        return r;
    Mips &m = *handleOf(handle);
    // Selects normal boot, answers the pending fetch with 0x4200001F, the DERET instruction that
    // leaves debug mode, and completes it with the probe-enable bits cleared.
    if (!m.select("QV_MIPS32_NORMALBOOT") || !m.scan() || !m.select("QV_MIPS32_DATA") || !m.set(m.data, 0x4200001F) ||
        !m.scan() || !m.select("QV_MIPS32_CONTROL") || !m.set(m.control, 0x80000000) || !m.scan() ||
        !m.select("QV_MIPS32_CONTROL") || !m.set(m.control, 0x80040000) || !m.scan())
        return kFailed;
    // Cleared before the resume is checked: once DERET has been handed over, the core can no
    // longer be relied on to take debug words, whatever resumeSeen reports.
    m.entered = false;
    return resumeSeen(m, kNoDebugMode);
}

// Reads the implementation code straight from the chain, without handing words to the core, so it
// does not require EnterDebug.
MARVIL_EXPORT int32_t GetDebugID(void *handle, int32_t *value)
{
    if (const int32_t r = check(handle))
        return r;
    Mips &m = *handleOf(handle);
    uint32_t v = 0;
    if (!m.select("QV_MIPS32_IMPCODE") || !m.scan() || !m.scan() || !m.get(m.impcode, &v))
        return kFailed;
    // No device answered: a word of all ones or zeros, or a chain that does not answer (the
    // register may be shorter than the word while the chip TAP holds the port).
    if (v == 0 || v == 0xFFFFFFFFu || chainCheck(m, "QV_MIPS32_IMPCODE", kUnableToRead))
        return m.fail(kUnableToRead);
    if (value)
        *value = static_cast<int32_t>(v);
    return kDone;
}

MARVIL_EXPORT int32_t WriteRegister(void *handle, int32_t number, int32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Mips &m = *handleOf(handle);
    // A negative number would reach the library's own registers through its low five bits.
    if (number < 0 || number >= 32)
        return m.fail(kBadRegister);
    // $1, $2, $4 and $31 are in use by the sequences. A changed $31 would send kJumpBack
    // elsewhere, and a changed $4 would misplace the stores that return values.
    if (number <= 4 || number == 31)
        return m.fail(kReservedRegister);
    const uint32_t n = static_cast<uint32_t>(number), v = static_cast<uint32_t>(value);
    // Register 8 with value 0x12345678 gives 0x3C081234 for the upper half and 0x35085678 for the
    // lower.
    return operationEnd(m,
                        m.execute({0x3C000000 + (n << 16) + (v >> 16), 0x34000000 + (n << 21) + (n << 16) + (v & 0xFFFF),
                                   kJumpBack, kJumpBack}),
                        kNoDebugMode);
}

// Has the core store the register to the debug segment directly. $2, $3, $4 and $31 show the
// library's values and not the program's, because enterSteps has overwritten them.
MARVIL_EXPORT int32_t ReadRegister(void *handle, int32_t number, int32_t *value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Mips &m = *handleOf(handle);
    if (number >= 32)
        return m.fail(kBadRegister);
    const uint32_t n = static_cast<uint32_t>(number) & 31;
    uint32_t v = 0;
    // Register 8 gives 0xAC880000, a store of $8 to the address in $4.
    int32_t r = m.execute(0xAC800000 + (n << 16));
    // This form keeps the first failure in `r` and skips the steps after it.
    r = r ? r : m.executeAndFetch(kJumpBack, &v);
    r = r ? r : m.execute({kJumpBack, kJumpBack});
    // operationEnd can still turn a good result into a failure, so the value is handed out only
    // after it.
    if ((r = operationEnd(m, r, kNoDebugMode)) != kDone)
        return r;
    if (value)
        *value = static_cast<int32_t>(v);
    return kDone;
}

// Defines the read and write entry points for one width. The argument serves both as the suffix of
// the names and as the bit count passed to read and write, so it must be a plain 8, 16 or 32.
#define MARVIL_MEMORY(width)                                                                   \
    MARVIL_EXPORT int32_t ReadMemory##width(void *handle, uint32_t address, int32_t *value)    \
    {                                                                                          \
        if (const int32_t r = checkEntered(handle))                                            \
            return r;                                                                          \
        Mips &m = *handleOf(handle);                                                           \
        const int32_t r = operationEnd(m, m.read(address, value, width), kNoDebugMode);        \
        if (r != kDone && value)                                                               \
            *value = 0; /* a value read on a chain that was lost on the way is none */         \
        return r;                                                                              \
    }                                                                                          \
    MARVIL_EXPORT int32_t WriteMemory##width(void *handle, uint32_t address, uint32_t value)   \
    {                                                                                          \
        if (const int32_t r = checkEntered(handle))                                            \
            return r;                                                                          \
        Mips &m = *handleOf(handle);                                                           \
        return operationEnd(m, m.write(address, value, width), kNoDebugMode);                  \
    }
MARVIL_MEMORY(8)
MARVIL_MEMORY(16)
MARVIL_MEMORY(32)

MARVIL_EXPORT int32_t ReadMemory(void *handle, uint32_t address, int32_t *value) __attribute__((alias("ReadMemory32")));
// An alias refers to its target by symbol name, so it depends on the unmangled name that
// MARVIL_EXPORT gives.
MARVIL_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value)
    __attribute__((alias("WriteMemory32")));

// splitBlock divides the range into single bytes and runs of words. In both callbacks `i` is the
// offset into `bytes` that belongs to address `a`, and `count` is in words, not bytes.
MARVIL_EXPORT int32_t LoadMemory(void *handle, uint32_t address, const uint8_t *bytes, uint32_t length)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Mips &m = *handleOf(handle);
    return operationEnd(m, splitBlock(
        address, length, [&](uint32_t a, uint32_t i) { return m.write(a, bytes[i], 8); },
        [&](uint32_t a, uint32_t i, uint32_t count) {
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t w = wordAt(bytes + i + 4 * k);
                // A failure ends the run at once. Words before it stay written.
                if (const int32_t r = m.write(a + 4 * k, w, 32))
                    return r;
            }
            // The cast gives both return statements the same type, which the deduced return type
            // of the lambda requires.
            return int32_t(kDone);
        }), kNoDebugMode);
}

MARVIL_EXPORT int32_t SaveMemory(void *handle, uint32_t address, uint8_t *bytes, uint32_t length)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Mips &m = *handleOf(handle);
    return operationEnd(m, splitBlock(
        address, length,
        [&](uint32_t a, uint32_t i) {
            int32_t v = 0;
            const int32_t r = m.read(a, &v, 8);
            // A byte that could not be read leaves its place in the caller's buffer unchanged.
            // Bytes read before it remain there.
            if (r == kDone)
                bytes[i] = static_cast<uint8_t>(v);
            return r;
        },
        [&](uint32_t a, uint32_t i, uint32_t count) {
            for (uint32_t k = 0; k < count; ++k) {
                int32_t v = 0;
                if (const int32_t r = m.read(a + 4 * k, &v, 32))
                    return r;
                // The low byte goes to the lowest address: 0x44332211 is stored as 11 22 33 44.
                for (int b = 0; b < 4; ++b)
                    bytes[i + 4 * k + b] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b));
            }
            return int32_t(kDone);
        }), kNoDebugMode);
}

MARVIL_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    ErrorMessageStyle style{kErrors, std::size(kErrors)};
    // Nothing is put between the parts that errorMessage joins.
    style.separator = "";
    return errorMessage(handleOf(handle), buffer, length, style);
}

MARVIL_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
