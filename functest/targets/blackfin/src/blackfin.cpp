// The DSP emulation library, built twice: for the parts behind a system debug unit only
// (QV_EMULATION_UNIT_ONLY), and for the plain parts with the unit layout chosen by the key. The
// core runs single instructions stuffed into EMUIR, exchanges data through EMUDAT and is watched
// through DBGCTL and DBGSTAT.
#include "targets/frame.h"

#include <cstring>
#include <iterator>
#include <new>

#define EMU_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvtarget;

// The numbers given to fail(). Each has a row with the same number in kErrors, so a new code needs
// a new row there too.
enum : int32_t {
    kNotImplemented = 1000,
    kNoEmulation = 1001,
    kAlignment = 1002,
    kCoreInReset = 1003,
    kBadRegister = 1004,
    kNotEntered = 1005,
    kCoreFault = 1006,
    kBadWidth = 2001,
};

// Texts looked up by GetErrorMessage. The bracketed number in the last two texts is part of the
// wording, not the code: 2001, raised for a bad width, reads "Internal error (1001)".
const ErrorTableEntry kErrors[] = {
    {1000, "Error: Function not implemented"},
    {1001, "Failed to initialize target into debug mode"},
    {1002, "Error: Incorrect address allignment"},
    {1003, "Error: Core is in reset state"},
    {1004, "Error: Invalid register number"},
    {1005, "Error: Run function EnterDebug() first."},
    {1006, "Error: Core fault on memory access"},
    {1010, "Error: StopAddress not supported. Set to 0x0"},
    {2000, "Internal error (1000)"},
    {2001, "Internal error (1001)"},
};

// Compared in two places: initEx picks the register layout by it, and enterDebug decides by it
// whether to scan SDU_CTL first.
constexpr const char *kUnitKey = "BF60x - Blackfin";

#ifdef QV_EMULATION_UNIT_ONLY
// Makes initEx take the unit layout whatever key it is given.
constexpr bool kUnitOnly = true;
const ProcessorRecord kRecord{nullptr,          "BF60x - BLACKFIN", "BF60x - Blackfin", "Analog Devices Blackfin 60x",
                              "Analog Devices", 32,                 32};
#else
constexpr bool kUnitOnly = false;
const ProcessorRecord kRecord{nullptr,          "BLACKFIN", "BF5xx - Blackfin", "Analog Devices Blackfin 5xx",
                              "Analog Devices", 32,         32};
#endif
// Ends with a null pointer, so a reader can walk it without a count.
const ProcessorRecord *const kTable[] = {&kRecord, nullptr};

// A register is addressed by group and index, and its public number is group * 8 + index: R0 is
// number 0 and P0 is number 8.
constexpr unsigned kR0Group = 0, kP0Group = 1;

// Two conventions meet here. The small helpers return bool, true for success; the operations
// return a code, where the callers' tests rely on kDone being zero. Mixing them up inverts a test
// without a compiler error.
struct Emulation : DebugHandle {
    // Variable names as built by name(), kept so that each scan need not build them again. initEx
    // fills them once.
    std::string sduCtl, dbgstat, dbgctl, emuirA, emuirB, emudat, emudof, emudif, emupc, idReg;
    // Set by an EnterDebug that found emulation on; without it the data register holds no answer
    // (a read would return the instruction word last stuffed).
    bool entered = false;

    // The choice lasts until the next select, and the streaming loops in loadWords and saveWords
    // rely on that.
    bool select(const char *instruction)
    {
        return status(services->SelectInstruction(scopeName.c_str(), deviceName.c_str(), instruction));
    }
    // Only stores the digits to be shifted; nothing reaches the core until a following scan.
    bool set(const std::string &variable, uint32_t value, int digits)
    {
        return status(services->SetVariableText(variable.c_str(), bitText(value, digits).c_str()));
    }
    bool scan() { return status(services->Scan()); }
    bool scanWith(int32_t option) { return status(services->ScanWithOption(option)); }
    // The variable's capture: the digits after the two leading characters, a '1' at position i of
    // L characters setting bit L-1-i.
    bool get(const std::string &variable, uint32_t *value)
    {
        // A failed lookup leaves *value as it was. A null or very short text counts as zero and
        // still succeeds.
        int32_t s = 0;
        const char *text = services->GetVariableText(variable.c_str(), &s);
        if (!status(s))
            return false;
        uint32_t v = 0;
        const size_t length = text ? std::strlen(text) : 0;
        // With two prefix characters and then 101, the length is 5: position 2 sets bit 2 and
        // position 4 sets bit 0, giving 5. Digits that would land above bit 31 are dropped, which
        // also keeps the shift in range.
        for (size_t i = 2; i < length; ++i)
            if (text[i] == '1' && length - 1 - i < 32)
                v |= 1u << (length - 1 - i);
        *value = v;
        return true;
    }

    // Runs up to two instruction words. The second word is scanned into EMUIR_B before the first
    // goes into EMUIR_A, and only the last scan carries the caller's option. A 16-bit instruction
    // sits in the upper half of its word, and zero fills an unused slot.
    int32_t stuff(uint32_t first, uint32_t second, int32_t option = 1)
    {
        if (!select("QV_BLACKFIN_EMUIR") || !set(emuirB, second, 32) || !scanWith(0) || !set(emuirA, first, 32) ||
            !scanWith(option ? 1 : 0))
            return kFailed;
        return kDone;
    }
    // Loads a 32-bit value as two immediate halves in one stuffed pair, the high half first. It
    // captures nothing back, so success means only that the scans worked; callers check the core
    // separately.
    int32_t writeCore(unsigned group, unsigned index, uint32_t value)
    {
        // The mask leaves two bits for the group, so only groups 0 to 3 can be expressed.
        const uint32_t d = ((group << 3) & 0x1F) | index;
        // Writing 0x12345678 to P0 (group 1, index 0) gives d = 8 and the words 0xE1481234 and
        // 0xE1085678.
        return stuff(0xE1400000 | d << 16 | value >> 16, 0xE1000000 | d << 16 | (value & 0xFFFF));
    }
    // Has the core copy the register into EMUDAT, then scans it out. The result is whatever was
    // captured, so callers confirm afterwards with answered() that the core was still there.
    int32_t readCore(unsigned group, unsigned index, uint32_t *value)
    {
        // Group and index select the source register. R0 gives 0x3E380000, the same word saveWords
        // stuffs as its second instruction; P0 gives 0x3E780000.
        if (const int32_t r = stuff((0x3E38 | ((group << 6) & 0x1FF) | index) << 16, 0))
            return r;
        if (!select("QV_BLACKFIN_EMUDAT") || !status(services->SetVariableInt(emudif.c_str(), 0)) || !scanWith(0) ||
            !get(emudat, value))
            return kFailed;
        return kDone;
    }
    // The same variable holds the zeros shifted in and, after the scan, the captured status.
    int32_t debugStatus(uint32_t *value)
    {
        if (!select("QV_BLACKFIN_DBGSTAT") || !set(dbgstat, 0, 32) || !scan() || !get(dbgstat, value))
            return kFailed;
        return kDone;
    }

    // A load or store the bus refused shows as the core fault (DBGSTAT bit 14): the access failed.
    int32_t checkCoreFault()
    {
        // The answer is checked before the fault bit, because a dead line reading all zeros would
        // otherwise pass as no fault. Both cases report kCoreFault: 0x0010 is good, while 0x4010,
        // 0x0000 and 0xFFFF fail.
        uint32_t value = 0;
        if (const int32_t r = answered(kCoreFault, &value))
            return r;
        return value & 0x4000 ? fail(kCoreFault) : kDone;
    }
    // The end of an operation on the core: DBGSTAT still shows the core in emulation (bit 4) and
    // is not all ones, else nothing answered (a lost TDO) and the operation fails with code.
    int32_t answered(int32_t code, uint32_t *status = nullptr)
    {
        // A failed scan returns the scan's own failure; code is used only when a status arrived
        // and was wrong. The parameter named status hides the inherited status() inside this
        // method.
        uint32_t value = 0;
        if (const int32_t r = debugStatus(&value))
            return r;
        if (status)
            *status = value;
        // All ones must be excluded by name, since 0xFFFF has bit 4 set and would pass the first
        // test.
        return (value & 0x10) && value != 0xFFFF ? kDone : fail(code);
    }

    // Address 0x1002 is fine for widths 8 and 16 but not for 32.
    static bool aligned(uint32_t a, int width) { return width == 8 || (width == 16 && a % 2 == 0) || (width == 32 && a % 4 == 0); }

    // checked: the status is read after the store (EnterDebug reads it in its own last step).
    int32_t writeMemory(uint32_t a, uint32_t v, int width, bool checked = true)
    {
        // Refused before any scan, so a bad width leaves the core untouched.
        if (width != 8 && width != 16 && width != 32)
            return fail(kBadWidth);
        // R0 carries the data and P0 the address. Their earlier contents are not put back, so a
        // register value set through WriteRegister must not be expected to survive a memory access
        // in these two.
        if (const int32_t r = writeCore(kR0Group, 0, v))
            return r;
        if (const int32_t r = writeCore(kP0Group, 0, a))
            return r;
        // Tested after the register writes: a misaligned store is refused, but R0 and P0 have
        // already changed.
        if (!aligned(a, width))
            return fail(kAlignment);
        // Stores R0 through P0, with one instruction for each width; the last choice can only mean
        // 8 because of the check at the top.
        if (const int32_t r = stuff(width == 32 ? 0x93000000 : width == 16 ? 0x97000000 : 0x9B000000, 0))
            return r;
        return checked ? checkCoreFault() : kDone;
    }
    // Loads through P0 into R0, then brings R0 out, so both registers are overwritten. The fault
    // check must sit between the two steps: after a refused load, R0 does not hold the memory's
    // content.
    int32_t readMemory(uint32_t a, uint32_t *v, int width)
    {
        if (width != 8 && width != 16 && width != 32)
            return fail(kBadWidth);
        if (const int32_t r = writeCore(kP0Group, 0, a))
            return r;
        if (!aligned(a, width))
            return fail(kAlignment);
        if (const int32_t r = stuff(width == 32 ? 0x91000000 : width == 16 ? 0x95000000 : 0x99000000, 0))
            return r;
        if (const int32_t r = checkCoreFault())
            return r;
        // R0 comes out through EMUDAT after the status was read: the value is good only when the
        // core still answers after that scan.
        if (const int32_t r = readCore(kR0Group, 0, v))
            return r;
        // *v is already filled here even if this check fails, so callers may use it only when the
        // result is kDone.
        return answered(kNoEmulation);
    }

    // Streams whole words: the address goes into P0 once, the instruction pair is stuffed once,
    // and after that only data is scanned. This saves the several scans per item that writeMemory
    // needs. count is in words, not bytes.
    int32_t loadWords(uint32_t a, const uint8_t *bytes, uint32_t count)
    {
        if (a % 4 != 0)
            return fail(kAlignment);
        uint32_t saved = 0;
        // The first scan captures DBGCTL so it can be restored after the loop. The mask 0xFE7F
        // clears bits 7 and 8 for the transfer: 0x00E7 becomes 0x0067.
        if (!select("QV_BLACKFIN_DBGCTL") || !scan() || !get(dbgctl, &saved) || !set(dbgctl, saved & 0xFE7F, 16) ||
            !scan())
            return kFailed;
        if (const int32_t r = writeCore(kP0Group, 0, a))
            return r;
        // Option 0 here because no data has been supplied yet; the scans in the loop carry option
        // 1 together with each word.
        if (const int32_t r = stuff(0x31C70000, 0x92000000, 0))
            return r;
        // Selected after the stuffing, which leaves EMUIR selected. This is the short form of
        // EMUDAT, without the two flag bits.
        if (!select("QV_BLACKFIN_EMUDAT32"))
            return kFailed;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t w = wordAt(bytes + 4 * k);
            if (!set(emudat, w, 32) || !scanWith(1))
                return kFailed;
        }
        // Puts back the captured control value before the status is read.
        if (!select("QV_BLACKFIN_DBGCTL") || !set(dbgctl, saved, 16) || !scan())
            return kFailed;
        // One check covers the whole run, so a fault does not tell which word was refused.
        return checkCoreFault();
    }
    // The reverse stream: a pair that loads R0 through P0 and moves it to EMUDAT is stuffed once,
    // then each scan takes one word out. The address is written once, for the first word only.
    int32_t saveWords(uint32_t a, uint8_t *bytes, uint32_t count)
    {
        if (a % 4 != 0)
            return fail(kAlignment);
        if (const int32_t r = writeCore(kP0Group, 0, a))
            return r;
        if (const int32_t r = stuff(0x90000000, 0x3E380000))
            return r;
        if (!select("QV_BLACKFIN_EMUDAT") || !set(emudat, 0, 32) || !status(services->SetVariableInt(emudif.c_str(), 0)))
            return kFailed;
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t w = 0;
            // Each scan but the last also asks for the next word. For count 3 the options are 1,
            // 1, 0, so the core does not load past the end of the block, where a read could fault
            // or have side effects.
            if (!scanWith(k + 1 == count ? 0 : 1) || !get(emudat, &w))
                return kFailed;
            // Lowest byte first: 0x11223344 is stored as 44 33 22 11, whatever the host's byte
            // order.
            for (int b = 0; b < 4; ++b)
                bytes[4 * k + b] = static_cast<uint8_t>(w >> (8 * b));
        }
        // The buffer is already filled when a fault is found here, so its content counts only on
        // kDone.
        return checkCoreFault();
    }
};

// A plain cast with no check; a null handle stays null and must be caught before it is used.
Emulation *handleOf(void *h) { return static_cast<Emulation *>(h); }
int32_t check(void *h) { return checkHandle(handleOf(h), kFailed); }

// Builds a handle: names first, then variables, then the instructions. The unique_ptr frees the
// half-built handle on every early return, until handOver takes it.
int32_t initEx(void **out, const RunTimeServices *services, const char *key, const char *scope, const char *device)
{
    // The nothrow form turns a failed allocation into a return code, since this is reached through
    // a C interface.
    std::unique_ptr<Emulation> h(new (std::nothrow) Emulation);
    if (!h)
        return kInitNoMemory;
    h->services = services;
    // A std::string must not be built from a null pointer, so a missing key becomes an empty one.
    h->processorKey = key ? key : "";
    if (const int32_t r = takeNames(*h, scope, device))
        return r;
    const bool unit = kUnitOnly || sameKey(h->processorKey.c_str(), kUnitKey);
    // Built in both layouts although only the unit layout defines SDU_CTL. Its one user,
    // enterDebug, runs that step only for the key that selects the unit layout.
    h->sduCtl = h->name("SDU_CTL");
    h->dbgstat = h->name("DBGSTAT");
    h->dbgctl = h->name("DBGCTL");
    h->emuirA = h->name("EMUIR_A");
    h->emuirB = h->name("EMUIR_B");
    h->emudat = h->name("EMUDAT");
    h->emudof = h->name("EMUDOF");
    h->emudif = h->name("EMUDIF");
    h->emupc = h->name("EMUPC");
    h->idReg = h->name("ID_REG");
    int32_t r = 0;
    if (unit) {
        // In this layout the core's fields start at position 1 instead of 0 and its registers are
        // two bits longer than in the plain one, for example 18 against 16 for DBGSTAT. That
        // leaves one bit on each side of the core's data.
        r = defineVariables(*h, {{"SDU_CTL", "[0..15]", true},
                                 {"DBGSTAT", "[1..16]", true},
                                 {"DBGCTL", "[1..16]", true},
                                 {"EMUIR_A", "[1..32]", true},
                                 {"EMUIR_B", "[1..32]", true},
                                 {"EMUDAT", "[1..32]", true},
                                 {"EMUDOF", "[33]", false},
                                 {"EMUDIF", "[34]", false},
                                 {"EMUPC", "[1..32]", true},
                                 {"ID_REG", "[32..1]", true}});
        // The core's codes are the plain five-digit codes with five ones on either side; in JTAG
        // all ones selects the one-bit bypass register, which matches the two extra bits. SDU_CTL
        // alone keeps a short code. EMUDAT and EMUDAT32 share a code and differ only in length.
        if (!r)
            r = defineInstructions(*h, {{"QV_BLACKFIN_IDCODE", "111110001011111", 34, ""},
                                        {"QV_BLACKFIN_SDU_CTL", "00101", 16, ""},
                                        {"QV_BLACKFIN_DBGSTAT", "111110110011111", 18, ""},
                                        {"QV_BLACKFIN_DBGCTL", "111110010011111", 18, ""},
                                        {"QV_BLACKFIN_EMUIR", "111110100011111", 34, ""},
                                        {"QV_BLACKFIN_EMUDAT", "111111010011111", 42, ""},
                                        {"QV_BLACKFIN_EMUDAT32", "111111010011111", 34, ""},
                                        {"QV_BLACKFIN_EMUPC", "111111111011111", 34, ""}});
    } else {
        // The core alone: fields start at position 0. A change to a field here usually needs its
        // counterpart in the unit layout, shifted by one.
        r = defineVariables(*h, {{"DBGSTAT", "[0..15]", true},
                                 {"DBGCTL", "[0..15]", true},
                                 {"EMUIR_A", "[0..31]", true},
                                 {"EMUIR_B", "[0..31]", true},
                                 {"EMUDAT", "[0..31]", true},
                                 {"EMUDOF", "[32]", false},
                                 {"EMUDIF", "[33]", false},
                                 {"EMUPC", "[0..31]", true},
                                 {"ID_REG", "[31..0]", true}});
        if (!r)
            r = defineInstructions(*h, {{"QV_BLACKFIN_IDCODE", "00010", 32, ""},
                                        {"QV_BLACKFIN_DBGSTAT", "01100", 16, ""},
                                        {"QV_BLACKFIN_DBGCTL", "00100", 16, ""},
                                        {"QV_BLACKFIN_EMUIR", "01000", 32, ""},
                                        {"QV_BLACKFIN_EMUDAT", "10100", 40, ""},
                                        {"QV_BLACKFIN_EMUDAT32", "10100", 32, ""},
                                        {"QV_BLACKFIN_EMUPC", "11110", 32, ""}});
    }
    if (r)
        return r;
    return handOver(std::move(h), out);
}

} // namespace

QV_TARGET_OPEN_CLOSE_EXPORTS(EMU_EXPORT, initEx, "blackfin")

namespace {

// The operations on the core: a handle that a successful EnterDebug prepared.
int32_t checkEntered(void *handle)
{
    // Must come first, because the next line reads through the handle.
    if (const int32_t r = check(handle))
        return r;
    return handleOf(handle)->entered ? kDone : handleOf(handle)->fail(kNotEntered);
}

// Order matters: debug unit, debug control, reset test, then the first stuffed instructions. The
// verdict comes from DBGSTAT at the end.
int32_t enterDebug(Emulation &e)
{
    e.services->SetMode(0);
    // SDU_CTL is scanned before any of the core's own registers.
    if (sameKey(e.processorKey.c_str(), kUnitKey) &&
        (!e.select("QV_BLACKFIN_SDU_CTL") || !e.set(e.sduCtl, 0xFF12, 16) || !e.scan() || !e.scan()))
        return kFailed;
    uint32_t value = 0;
    // Control is written in two steps, 0x0001 alone and then 0x00E7, which keeps that bit set.
    if (!e.select("QV_BLACKFIN_DBGCTL") || !e.scan() || !e.get(e.dbgctl, &value) || !e.set(e.dbgctl, 0x0001, 16) ||
        !e.scan() || !e.set(e.dbgctl, 0x00E7, 16) || !e.scan() || !e.scan() || !e.get(e.dbgctl, &value))
        return kFailed;
    if (!e.select("QV_BLACKFIN_DBGSTAT") || !e.set(e.dbgstat, 6, 32) || !e.scan() || !e.get(e.dbgstat, &value))
        return kFailed;
    // Bit 12 reports a core held in reset. It is tested before anything is stuffed, so the caller
    // gets this specific error instead of a general one.
    if (value & 0x1000)
        return e.fail(kCoreInReset);
    if (const int32_t r = e.stuff(0, 0))
        return r;
    if (const int32_t r = e.stuff(0, 0))
        return r;
    // Unchecked because the status is read right after. A refused store therefore ends as
    // kNoEmulation, not kCoreFault.
    if (const int32_t r = e.writeMemory(0xFFC00200, 0x0AD0, 16, false))
        return r;
    if (const int32_t r = e.debugStatus(&value))
        return r;
    // One comparison asks for bit 4 set and bit 14 clear: 0x0010 passes, while 0x4010, 0x0000 and
    // the all-ones 0xFFFF fail.
    return (value & 0x4010) == 0x0010 ? kDone : e.fail(kNoEmulation);
}

} // namespace

EMU_EXPORT int32_t EnterDebug(void *handle)
{
    if (const int32_t r = check(handle))
        return r;
    Emulation &e = *handleOf(handle);
    // Cleared before the attempt, so a failed second EnterDebug also locks the operations that an
    // earlier success had opened.
    e.entered = false;
    beginSession(e);
    const int32_t r = operationEnd(e, enterDebug(e), kNoEmulation);
    // Follows the result after operationEnd, so the flag and the returned code cannot disagree.
    e.entered = r == kDone;
    return r;
}

EMU_EXPORT int32_t ExitDebug(void *handle) { return check(handle); }

// Needs only a valid handle, not EnterDebug: it reads the identification register and stuffs no
// instruction.
EMU_EXPORT int32_t GetDebugID(void *handle, uint32_t *value)
{
    if (const int32_t r = check(handle))
        return r;
    Emulation &e = *handleOf(handle);
    uint32_t v = 0;
    if (!e.select("QV_BLACKFIN_IDCODE") || !e.scan() || !e.get(e.idReg, &v))
        return kFailed;
    if (!namesDevice(v))
        return e.fail(kNoEmulation); // no device answered
    // A null value pointer is allowed; the call then only tests that a device answers.
    if (value)
        *value = v;
    return kDone;
}

EMU_EXPORT int32_t ReadPC(void *handle, uint32_t *value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Emulation &e = *handleOf(handle);
    uint32_t v = 0;
    // The core is asked for its status after the capture, so a value read from a line that went
    // dead is rejected. answered() returns zero for success, hence the negation.
    const bool read = e.select("QV_BLACKFIN_EMUPC") && e.scanWith(0) && e.get(e.emupc, &v) && !e.answered(kNoEmulation);
    if (operationEnd(e, read ? kDone : kFailed, kNoEmulation) != kDone)
        return kFailed;
    if (value)
        *value = v;
    return kDone;
}

EMU_EXPORT int32_t WritePC(void *handle, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Emulation &e = *handleOf(handle);
    return operationEnd(e, e.writeCore(1, 7, value) ? kFailed : e.answered(kNoEmulation), kNoEmulation);
}

// Numbers 0 to 63: the group in bits 3 to 5, the index in bits 0 to 2 (a negative number, taken
// unsigned, is out of range). Reads reach every group; the immediate loads that write a register
// carry only groups 0 to 3, so a write to 32-63 is refused rather than landing in another group.
EMU_EXPORT int32_t ReadRegister(void *handle, uint32_t number, uint32_t *value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Emulation &e = *handleOf(handle);
    if (number >= 64)
        return e.fail(kBadRegister);
    uint32_t v = 0;
    // Number 13 splits into group 1 and index 5. The status check after the read guards the value
    // as in ReadPC.
    const bool read = !e.readCore(number >> 3, number & 7, &v) && !e.answered(kNoEmulation);
    if (operationEnd(e, read ? kDone : kFailed, kNoEmulation) != kDone)
        return kFailed;
    if (value)
        *value = v;
    return kDone;
}

EMU_EXPORT int32_t WriteRegister(void *handle, uint32_t number, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Emulation &e = *handleOf(handle);
    if (number >= 32)
        return e.fail(kBadRegister);
    // The write captures nothing, so the status check that follows is what shows the core was
    // still listening.
    return operationEnd(e, e.writeCore(number >> 3, number & 7, value) ? kFailed : e.answered(kNoEmulation),
                        kNoEmulation);
}

// The reads check for a null handle, then for a successful EnterDebug.
#define EMU_READ(name, width)                                                   \
    EMU_EXPORT int32_t name(void *handle, uint32_t address, uint32_t *value)    \
    {                                                                           \
        if (!handle)                                                            \
            return kFailed;                                                     \
        if (!handleOf(handle)->entered)                                         \
            return handleOf(handle)->fail(kNotEntered);                         \
        uint32_t v = 0;                                                         \
        Emulation &e = *handleOf(handle);                                       \
        const int32_t r = operationEnd(e, e.readMemory(address, &v, width), kNoEmulation); \
        if (r == kDone && value)                                                \
            *value = v;                                                         \
        return r;                                                               \
    }
// The width is fixed by the name, and ReadMemory is a second name for the 32-bit read. The
// caller's value is written only on success.
EMU_READ(ReadMemory8, 8)
EMU_READ(ReadMemory16, 16)
EMU_READ(ReadMemory32, 32)
EMU_READ(ReadMemory, 32)

#define EMU_WRITE(name, width)                                                  \
    EMU_EXPORT int32_t name(void *handle, uint32_t address, uint32_t value)     \
    {                                                                           \
        if (const int32_t r = checkEntered(handle))                             \
            return r;                                                           \
        Emulation &e = *handleOf(handle);                                       \
        return operationEnd(e, e.writeMemory(address, value, width), kNoEmulation); \
    }
EMU_WRITE(WriteMemory8, 8)
EMU_WRITE(WriteMemory16, 16)
EMU_WRITE(WriteMemory32, 32)

#ifdef QV_EMULATION_UNIT_ONLY
EMU_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value) __attribute__((alias("WriteMemory32")));
#else
// This build forwards with a call, while the other gives the same function two names; the result
// is the same.
EMU_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value)
{
    return WriteMemory32(handle, address, value);
}
#endif

EMU_EXPORT int32_t LoadMemory(void *handle, uint32_t address, const uint8_t *bytes, uint32_t length)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Emulation &e = *handleOf(handle);
    // i is the offset into bytes that belongs to address a. Single bytes go through writeMemory,
    // each with its own status check; word runs go through loadWords, which refuses an address
    // that is not a multiple of four.
    return operationEnd(e,
                        splitBlock(
                            address, length, [&](uint32_t a, uint32_t i) { return e.writeMemory(a, bytes[i], 8); },
                            [&](uint32_t a, uint32_t i, uint32_t count) { return e.loadWords(a, bytes + i, count); }),
                        kNoEmulation);
}

EMU_EXPORT int32_t SaveMemory(void *handle, uint32_t address, uint8_t *bytes, uint32_t length)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Emulation &e = *handleOf(handle);
    // On failure, the bytes fetched before the error stay in the caller's buffer, so it may be
    // partly filled.
    const int32_t r = splitBlock(
        address, length,
        [&](uint32_t a, uint32_t i) {
            uint32_t v = 0;
            // Read into a local first, so a failed read leaves this byte of the buffer alone.
            const int32_t r = e.readMemory(a, &v, 8);
            if (r == kDone)
                bytes[i] = static_cast<uint8_t>(v);
            return r;
        },
        [&](uint32_t a, uint32_t i, uint32_t count) { return e.saveWords(a, bytes + i, count); });
    return operationEnd(e, r, kNoEmulation);
}

EMU_EXPORT int32_t RunProgram(void *handle, uint32_t, const uint8_t *, uint32_t, uint32_t, uint32_t)
{
    if (const int32_t r = check(handle))
        return r;
    // The handle is checked first because the error is recorded on it; the other arguments are
    // ignored.
    return handleOf(handle)->fail(kNotImplemented);
}

#ifdef QV_EMULATION_UNIT_ONLY
EMU_EXPORT int32_t SetBreakpoint(void *handle, uint32_t)
{
    if (const int32_t r = check(handle))
        return r;
    return handleOf(handle)->fail(kNotImplemented);
}
#endif

EMU_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    // The row count comes from the array itself, so new rows in kErrors are picked up without a
    // change here.
    ErrorMessageStyle style{kErrors, std::size(kErrors)};
    style.runTimeReplaces = true;
    return errorMessage(handleOf(handle), buffer, length, style);
}

// Needs no handle. The table is static, so the caller must not free it.
EMU_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
