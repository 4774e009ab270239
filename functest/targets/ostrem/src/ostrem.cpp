// The Cortex-M library: halts the core through DHCSR, reaches its registers through DCRSR and
// DCRDR and its memory through the memory access port, all over the JTAG-DP access layer; with
// the SWD keys through the JTAG-to-SWD interface module, and with its own entry and protected
// writes for the netX 90.
#include <targets/adiv5.h>

#include <iterator>
#include <vector>

// Turns the exported target functions into memory accesses through a JTAG-DP memory access port,
// including those to the debug registers that halt the core and move its registers. Init fixes the
// variant from the processor key: plain, SWD through the interface module, or netX 90. EnterDebug
// then halts the core and sets the entered flag, which register and memory functions check before
// they touch the port. 32-bit writes pass through one function that picks the protected sequence
// where the netX 90 needs it. RunProgram does its own halt and clears the flag once the core runs,
// so another EnterDebug must follow it.
#define OSTREM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvtarget;
using adiv5::kCsw;
using adiv5::kCtrlStat;
using adiv5::kDrw;
using adiv5::kSelect;
using adiv5::kTar;

// Each code has its text in kErrors; a new one needs a row there too, or GetErrorMessage has
// nothing of its own to show for it.
enum : int32_t {
    kEnterFailed = 1003,
    kNotImplemented = 1004,
    kHaltFailed = 1005,
    kStartFailed = 1006,
    kStopAddress = 1007,
    kNotHalted = 1008,
    kRegisterTimeout = 1009,
    kNoEnter = 1012,
    kModule = 1020,
};

// The access layer's rows are taken over by index, so this list must follow if the layer's table
// changes in length or order.
const ErrorTableEntry kErrors[] = {
    adiv5::kLayerErrors[0],
    adiv5::kLayerErrors[1],
    adiv5::kLayerErrors[2],
    adiv5::kLayerErrors[3],
    adiv5::kLayerErrors[4],
    {kEnterFailed, "Failed to initialize target into debug mode"},
    {kNotImplemented, "Error: Function not implemented"},
    {kHaltFailed, "Failed to halt the processor"},
    {kStartFailed, "Failed to start the processor"},
    {kStopAddress, "Error: StopAddress not supported. Set to 0x0"},
    {kNotHalted, "Error initializing target, failed to halt the processor"},
    {kRegisterTimeout, "Error: timeout in accessing register"},
    {kNoEnter, "Error: Run function EnterDebug() first."},
    {kModule, "Error: Invalid or missing QV1249/rzc-407 module"},
    {adiv5::kStickyError, adiv5::kStickyErrorText},
};

// The two 32s are the address and data widths shared by all records here. The semicolon is part of
// the macro, which is why the uses have none.
#define OSTREM_RECORD(name, key, shortName, description, vendor) \
    const ProcessorRecord name{nullptr, key, shortName, description, vendor, 32, 32};
// A record is reported only if kTable lists its address. The table ends in a null pointer, since
// GetInfo returns no count.
OSTREM_RECORD(kM3, "CORTEXM3", "Cortex-M3", "ARM Cortex-M3", "ARM")
OSTREM_RECORD(kM0, "CORTEXM0", "Cortex-M0", "ARM Cortex-M0", "ARM")
OSTREM_RECORD(kM1, "CORTEXM1", "Cortex-M1", "ARM Cortex-M1", "ARM")
OSTREM_RECORD(kM4, "CORTEXM4", "Cortex-M4", "ARM Cortex-M4", "ARM")
OSTREM_RECORD(kM7, "CORTEXM7", "Cortex-M7", "ARM Cortex-M7", "ARM")
OSTREM_RECORD(kM0Swd, "CORTEXM0_SWD", "Cortex-M0 SWD", "ARM Cortex-M0 via Serial Wire Debug", "ARM")
OSTREM_RECORD(kM1Swd, "CORTEXM1_SWD", "Cortex-M1 SWD", "ARM Cortex-M1 via Serial Wire Debug", "ARM")
OSTREM_RECORD(kM3Swd, "CORTEXM3_SWD", "Cortex-M3 SWD", "ARM Cortex-M3 via Serial Wire Debug", "ARM")
OSTREM_RECORD(kM4Swd, "CORTEXM4_SWD", "Cortex-M4 SWD", "ARM Cortex-M4 via Serial Wire Debug", "ARM")
OSTREM_RECORD(kM7Swd, "CORTEXM7_SWD", "Cortex-M7 SWD", "ARM Cortex-M7 via Serial Wire Debug", "ARM")
OSTREM_RECORD(kMt2523, "MT2523", "MT2523", "MT2523", "Mediatek")
OSTREM_RECORD(kNetx90, "NETX90", "NETX90", "NETX90", "Hilscher")
const ProcessorRecord *const kTable[] = {&kM3,    &kM0,    &kM1,    &kM4,    &kM7,     &kM0Swd,  &kM1Swd,
                                         &kM3Swd, &kM4Swd, &kM7Swd, &kMt2523, &kNetx90, nullptr};

// This list, not kTable, decides whether a key goes through the interface module.
const char *const kSwdKeys[] = {"CORTEXM0_SWD", "CORTEXM1_SWD", "CORTEXM3_SWD",
                                "CORTEXM4_SWD", "CORTEXM7_SWD", "STM32F7_SWD"};

// One handle per device. Init fills in the variant fields once; entered and netxWriteMode change
// during a session and steer later calls.
struct CortexM : adiv5::Port {
    bool swdThroughModule = false;
    bool netx = false;
    // Set by writing register number 70. The value 17 sends the next 32-bit write through the
    // protected sequence whatever its address, and that sequence sets it back to 16.
    int32_t netxWriteMode = 0;
    bool entered = false; // the last EnterDebug halted the core
    uint32_t scsBase = 0xE000E000;
    // Compared as text with the scanned identification, so it must have the same form: "0b" and 32
    // digits.
    std::string expectedModuleId;
    std::string ahbApId, idcode, connectSwd;

    // With the default base this is 0xE000EDF0.
    uint32_t dhcsr() const { return scsBase + 0xDF0; }
    uint32_t dcrsr() const { return scsBase + 0xDF4; }
    uint32_t dcrdr() const { return scsBase + 0xDF8; }

    // Polls DHCSR until S_REGRDY, at most 999 reads (1009).
    int32_t awaitRegister()
    {
        for (int reads = 0; reads < 999; ++reads) {
            uint32_t v = 0;
            // A read that fails ends the polling with its own code, not with the timeout.
            if (const int32_t r = readMemory(dhcsr(), &v, 32))
                return r;
            if (v & 0x10000u)
                return kDone;
        }
        return fail(kRegisterTimeout);
    }
};

// Unchecked, but a null handle stays null, so checkHandle can still detect it.
CortexM *of(void *h) { return static_cast<CortexM *>(h); }

// The operations on the core: the handle, and a core that the last EnterDebug halted. Without
// that, whatever the port answers is not the halted core's.
int32_t checkEntered(void *handle)
{
    // Must come first: the line below dereferences the handle.
    if (const int32_t r = checkHandle(of(handle)))
        return r;
    return of(handle)->entered ? kDone : of(handle)->fail(kNoEnter);
}

bool isProtectedAddress(uint32_t a)
{
    // Single registers first, then whole ranges with both ends included. The ranges do not test
    // alignment; writeProtected rejects an unaligned address itself.
    if (a == 0xFF0016B0 || a == 0xFF0016B4 || a == 0xFF0016B8 || a == 0xFF4012C0 || a == 0xFF401480)
        return true;
    if ((a >= 0xFF401000 && a <= 0xFF4010FC) || (a >= 0xFF401100 && a <= 0xFF4011B8) ||
        (a >= 0xFF401300 && a <= 0xFF401344))
        return true;
    // Here only every second word counts: 0xFF401208 is protected, 0xFF40120C is not.
    return a >= 0xFF401200 && a <= 0xFF401270 && a % 8 == 0;
}

int32_t initEx(void **out, const RunTimeServices *services, const char *key, const char *scope, const char *device)
{
    return createHandle<CortexM>(out, services, scope, device, false, [key](CortexM &h) -> int32_t {
        h.lostCode = kNoEnter;
        // A std::string must not be built from a null pointer, hence the empty string for a
        // missing key.
        h.processorKey = key ? key : "";
        for (const char *swd : kSwdKeys)
            h.swdThroughModule = h.swdThroughModule || sameKey(key, swd);
        if (h.swdThroughModule)
            h.expectedModuleId = "0b00011001110111001000000100001111";
        // This chip's accesses go to access port 3; the other keys keep the layer's default.
        if (sameKey(key, "MT2523"))
            h.apNumber = 3;
        h.netx = sameKey(key, "NETX90");
        h.netxReads = h.netx;
        // The instruction names are the same for all keys and have to be in place before
        // defineInstructions uses them.
        h.dpacc = "QV_CORTEXM3_DPACC";
        h.apacc = "QV_CORTEXM3_APACC";
        h.abort = "QV_CORTEXM3_ABORT";
        h.ahbApId = h.name("AHB_AP_ID");
        if (const int32_t r = h.defineVariables())
            return r;
        if (const int32_t r = defineVariables(h, {{"AHB_AP_ID", "[31..0]", true}}))
            return r;
        // The module's variables exist only for the SWD keys, and so do the two instructions
        // further down.
        if (h.swdThroughModule) {
            h.idcode = h.name("IDCODE");
            h.connectSwd = h.name("CONNECT_SWD");
            if (const int32_t r = defineVariables(h, {{"IDCODE", "[31..0]", true}, {"CONNECT_SWD", "[15..0]", true}}))
                return r;
        }
        if (const int32_t r = h.defineInstructions())
            return r;
        if (h.swdThroughModule)
            return defineInstructions(h, {{adiv5::kModuleIdInstruction, "0010", 32, ""},
                                          {adiv5::kModuleConnectInstruction, "1100", 16, ""}});
        return kDone;
    });
}

// The interface module: its identification, then the switch to SWD.
int32_t connectModule(CortexM &h)
{
    const char *id = nullptr;
    if (!h.readModuleId(h.idcode, &id))
        return kFailed;
    // No identification at all and a different one are treated alike: without the expected module
    // no switch to SWD is attempted.
    if (!id || h.expectedModuleId != id)
        return h.fail(kModule);
    return h.switchToSwd(h.connectSwd);
}

// Declared ahead because enterNetx calls both before their definitions.
int32_t readAny(CortexM &h, uint32_t address, uint32_t *value, int width);
int32_t writeWord(CortexM &h, uint32_t address, uint32_t value);

// netX 90 entry: the fixed sequence. Its CTRL/STAT reads are only scans: their results and values
// are dropped; a failing memory access of the sequence gives 1003, a failing layer access its own
// code.
int32_t enterNetx(CortexM &h)
{
    uint32_t ignored = 0;
    auto ctrl = [&] { h.readDp(kCtrlStat, &ignored); };
    // Replaces whatever code the failing access left by 1003; the callers then return kFailed.
    auto memory = [&](int32_t r) { return r == kDone ? kDone : h.fail(kEnterFailed); };
    ctrl();
    // 0x20 clears the sticky error flag, 0x50000000 requests debug and system power, and
    // 0x50000001 adds overrun detection to it.
    for (uint32_t v : {0x20u, 0x50000000u, 0x50000001u}) {
        h.writeDp(kCtrlStat, v);
        ctrl();
    }
    // Has to be set before the first memory access, which is the byte read right below.
    h.cswBase = 0xA2000020;
    if (memory(readAny(h, 0, &ignored, 8)))
        return kFailed;
    ctrl();
    for (uint32_t offset : {0xD00u, 0xF40u, 0xF44u}) {
        if (memory(readAny(h, h.scsBase + offset, &ignored, 32)))
            return kFailed;
        ctrl();
    }
    // Sets TRCENA in DEMCR. The watchpoint unit cleared further down is only enabled with this bit
    // set, so the order matters.
    if (memory(writeWord(h, h.scsBase + 0xDFC, 0x01000000)))
        return kFailed;
    ctrl();
    // Eight comparators of the breakpoint unit and four function registers of the watchpoint unit.
    // Zero switches each of them off, so nothing left from earlier can stop the core.
    const struct {
        uint32_t unit;
        std::vector<uint32_t> comparators;
    } units[] = {{0xE0002000, {0xE0002008, 0xE000200C, 0xE0002010, 0xE0002014, 0xE0002018, 0xE000201C, 0xE0002020, 0xE0002024}},
                 {0xE0001000, {0xE0001028, 0xE0001038, 0xE0001048, 0xE0001058}}};
    for (const auto &unit : units) {
        // Not wrapped in memory(), so a failure here returns the layer's own code instead of 1003.
        if (const int32_t r = h.readMemory(unit.unit, &ignored, 32))
            return r;
        ctrl();
        for (uint32_t a : unit.comparators) {
            if (memory(writeWord(h, a, 0)))
                return kFailed;
            ctrl();
        }
    }
    // The halt status through the banked data register of AP 2, after the preamble.
    auto preambleAndReads = [&](int reads, bool rdbuff) -> int32_t {
        // TAR is pointed at DHCSR while bank 0 is in use. SELECT 0x02000010 then switches to port
        // 2, bank 1, where the banked data register BD0 accesses the address in TAR directly.
        // Selecting the bank earlier would put CSW and TAR out of reach.
        if (const int32_t r = h.writeApSelected(kCsw, 0xA2000002))
            return r;
        if (const int32_t r = h.writeApSelected(kTar, 0xE000EDF0, true))
            return r;
        if (const int32_t r = h.writeDp(kSelect, 0x02000010))
            return r;
        for (int i = 0; i < reads; ++i) {
            if (const int32_t r = h.readApSelected(adiv5::kBd0, &ignored))
                return r;
            if (!h.setText(h.dpData, "0b0"))
                return kFailed;
            // Port reads are posted, so the data of the last one is fetched from RDBUFF. Only the
            // first run does this.
            if (rdbuff)
                if (const int32_t r = h.readDp(adiv5::kRdBuff, &ignored))
                    return r;
            ctrl();
        }
        return kDone;
    };
    if (const int32_t r = preambleAndReads(12, true))
        return r;
    if (const int32_t r = h.readMemory(0xFF401298, &ignored, 32))
        return r;
    ctrl();
    if (const int32_t r = preambleAndReads(2, false))
        return r;
    // Loads the first breakpoint comparator, which the loop above had set to zero, so it has to
    // come after that loop.
    if (memory(writeWord(h, 0xE0002008, 0x800170A1)))
        return kFailed;
    ctrl();
    return preambleAndReads(1, false);
}

// A protected netX 90 write: the access key read and written back before each attempt.
int32_t writeProtected(CortexM &h, uint32_t address, uint32_t value)
{
    ModeBracket b(h);
    // Checked before the mode is changed or the port is used, so a misaligned address has no
    // effect.
    if (address % 4 != 0)
        return h.fail(adiv5::kAlignment);
    // Ends mode 17 after one write: the next write to an unlisted address is an ordinary one
    // unless register 70 is set again.
    h.netxWriteMode = 16;
    uint32_t old = 0, ignored = 0;
    // Port 2, bank 0, which holds CSW, TAR and DRW. The calls below rely on this selection.
    if (int32_t r = h.writeDp(kSelect, 0x02000000))
        return r;
    if (int32_t r = h.writeApSelected(kTar, address))
        return r;
    if (int32_t r = h.writeApSelected(kCsw, 0xA2000022, true))
        return r;
    if (int32_t r = h.readApSelected(kDrw, &old))
        return r;
    // Needed for the loop as well: success there means that the register changed, which a write of
    // the same value could never show.
    if (old == value) {
        b.finish(kDone);
        h.services->Delay(2);
        return kDone;
    }
    h.readDp(kCtrlStat, &ignored);
    bool written = false;
    for (int attempt = 0; attempt < 20 && !written; ++attempt) {
        uint32_t key = 0, now = 0;
        // The chain keeps the first error and skips the remaining steps after it. TAR is written
        // before each data access, so no step depends on where the previous one left the address.
        int32_t r = h.writeApSelected(kTar, 0xFF4012C0);
        r = r ? r : h.readApSelected(kDrw, &key);
        r = r ? r : h.writeApSelected(kTar, 0xFF4012C0);
        r = r ? r : h.writeApSelected(kDrw, key);
        r = r ? r : h.writeApSelected(kTar, address);
        r = r ? r : h.writeApSelected(kDrw, value);
        r = r ? r : h.writeApSelected(kTar, address);
        r = r ? r : h.readApSelected(kDrw, &now);
        if (r)
            return r;
        // Any change counts, not only an exact match. With old 0 and value 0xFF, a register that
        // keeps just the low four bits reads back 0x0F and is accepted.
        written = now != old;
    }
    h.readDp(kCtrlStat, &ignored);
    if (!written)
        return h.fail(kRegisterTimeout);
    return b.finish(kDone);
}

// A memory access of the given width under the mode bracket, on a core halted or not.
int32_t readAny(CortexM &h, uint32_t address, uint32_t *value, int width)
{
    ModeBracket b(h);
    uint32_t v = 0;
    const int32_t r = h.readMemory(address, &v, width);
    // The caller's variable is written only on success, and a null pointer is allowed for callers
    // who need just the access.
    if (r == kDone && value)
        *value = v;
    return b.finish(r);
}

int32_t writeAny(CortexM &h, uint32_t address, uint32_t value, int width)
{
    ModeBracket b(h);
    return b.finish(h.writeMemory(address, value, width));
}

int32_t readExport(void *handle, uint32_t address, uint32_t *value, int width)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    return readAny(*of(handle), address, value, width);
}

int32_t writeExport(void *handle, uint32_t address, uint32_t value, int width)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    return writeAny(*of(handle), address, value, width);
}

// A 32-bit write: on the netX 90 a protected register, or any address in write mode 17, takes
// the protected sequence.
int32_t writeWord(CortexM &h, uint32_t address, uint32_t value)
{
    // Byte and halfword writes do not come through here and so never take the protected sequence.
    if (h.netx && (isProtectedAddress(address) || h.netxWriteMode == 17))
        return writeProtected(h, address, value);
    return writeAny(h, address, value, 32);
}

int32_t readRegister(void *handle, uint32_t n, uint32_t *value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    CortexM &h = *of(handle);
    ModeBracket b(h);
    uint32_t v = 0;
    // Writing the number with bit 16 clear asks the core to copy that register into DCRDR. Reading
    // DCRDR before S_REGRDY is set could return the previous content. Numbers wrap at 16, so 17
    // reads R1.
    int32_t r = h.writeMemory(h.dcrsr(), n % 16, 32);
    r = r ? r : h.awaitRegister();
    r = r ? r : h.readMemory(h.dcrdr(), &v, 32);
    if (r == kDone && value)
        *value = v;
    return b.finish(r);
}

} // namespace

QV_TARGET_OPEN_CLOSE_EXPORTS(OSTREM_EXPORT, initEx, "cortexm3")

OSTREM_EXPORT int32_t EnterDebug(void *handle)
{
    if (const int32_t r = checkHandle(of(handle)))
        return r;
    CortexM &h = *of(handle);
    // Cleared first, so that each early return below leaves register and memory access locked.
    h.entered = false;
    beginSession(h);
    ModeBracket b(h);
    // The switch to SWD must precede the first debug port access.
    if (h.swdThroughModule)
        if (const int32_t r = connectModule(h))
            return r;
    if (h.netx) {
        // The netX 90 has its own halt sequence, and its result alone decides whether the core
        // counts as entered.
        const int32_t r = enterNetx(h);
        h.entered = r == kDone;
        return b.finish(r);
    }
    uint32_t dhcsr = 0;
    // Stops at the first failing step, and all of them give 1003. 0x54000032 requests power and
    // debug reset and clears the sticky flags; 0xA05F0003 is the DHCSR key with halt and debug
    // enable. Without the key the core ignores the write.
    if (h.writeDp(kCtrlStat, 0x54000032) || h.writeAp(kCsw, 0x23000002) ||
        writeWord(h, h.dhcsr(), 0xA05F0003) || readAny(h, h.dhcsr(), &dhcsr, 32))
        return h.fail(kEnterFailed);
    // Both control bits just written must read back as set.
    if ((dhcsr & 3u) != 3u)
        return h.fail(kNotHalted);
    h.entered = true;
    return b.finish(kDone);
}

OSTREM_EXPORT int32_t ExitDebug(void *handle)
{
    if (const int32_t r = checkHandle(of(handle)))
        return r;
    // Sends nothing that would resume the core: it stays halted, and entered keeps its value.
    ModeBracket b(*of(handle));
    return b.finish(kDone);
}

OSTREM_EXPORT int32_t GetDebugID(void *handle, uint32_t *value)
{
    if (const int32_t r = checkHandle(of(handle)))
        return r;
    CortexM &h = *of(handle);
    ModeBracket b(h);
    uint32_t v = 0;
    // Works without EnterDebug, so it raises the power requests itself before reading the
    // identification.
    int32_t r = h.writeDp(kCtrlStat, 0x54000032);
    r = r ? r : h.readAp(adiv5::kIdr, &v);
    if (r == kDone && value)
        *value = v;
    return b.finish(r);
}

OSTREM_EXPORT int32_t ReadRegister(void *handle, uint32_t n, uint32_t *value) { return readRegister(handle, n, value); }

OSTREM_EXPORT int32_t WriteRegister(void *handle, uint32_t n, uint32_t value)
{
    if (const int32_t r = checkHandle(of(handle)))
        return r;
    CortexM &h = *of(handle);
    // Not a core register but the write mode of the netX 90. It is handled before the entered
    // check and so can be set before EnterDebug; by the modulo rule 70 would otherwise be R6.
    if (n == 70) {
        h.netxWriteMode = static_cast<int32_t>(value);
        return kDone;
    }
    if (!h.entered)
        return h.fail(kNoEnter);
    ModeBracket b(h);
    // The value has to be in DCRDR before the write to DCRSR, because that write starts the
    // transfer. Bit 16 marks it as a register write: for the PC, number 15, the word is 0x1000F.
    int32_t r = h.writeMemory(h.dcrdr(), value, 32);
    r = r ? r : h.writeMemory(h.dcrsr(), n % 16 + 0x10000u, 32);
    r = r ? r : h.awaitRegister();
    return b.finish(r);
}

OSTREM_EXPORT int32_t ReadPC(void *handle, uint32_t *value) { return readRegister(handle, 15, value); }

OSTREM_EXPORT int32_t WritePC(void *handle, uint32_t value) { return WriteRegister(handle, 15, value); }

// WriteMemory32 is written out below instead, since it goes through writeWord.
QV_TARGET_WIDTH_EXPORTS(OSTREM_EXPORT, readExport, writeExport)

OSTREM_EXPORT int32_t WriteMemory32(void *handle, uint32_t address, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    return writeWord(*of(handle), address, value);
}

OSTREM_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value)
{
    return WriteMemory32(handle, address, value);
}

OSTREM_EXPORT int32_t LoadMemory(void *handle, uint32_t address, const uint8_t *bytes, uint32_t length)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    CortexM &h = *of(handle);
    ModeBracket b(h);
    // splitBlock hands unaligned ends over as single bytes and the aligned middle as words. The
    // words go out by writeBlock, not writeWord, so a block does not use the protected sequence.
    return b.finish(splitBlock(
        address, length, [&](uint32_t a, uint32_t i) { return WriteMemory8(handle, a, bytes[i]); },
        [&](uint32_t a, uint32_t i, uint32_t count) {
            const std::vector<uint32_t> words = wordsAt(bytes + i, count);
            return h.writeBlock(a, words.data(), count);
        }));
}

OSTREM_EXPORT int32_t SaveMemory(void *handle, uint32_t address, uint8_t *bytes, uint32_t length)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    CortexM &h = *of(handle);
    ModeBracket b(h);
    return b.finish(splitBlock(
        address, length,
        [&](uint32_t a, uint32_t i) {
            // A local value, so a failing byte read leaves that byte of the caller's buffer
            // untouched.
            uint32_t v = 0;
            const int32_t r = ReadMemory8(handle, a, &v);
            if (r == kDone)
                bytes[i] = static_cast<uint8_t>(v);
            return r;
        },
        [&](uint32_t a, uint32_t i, uint32_t count) {
            std::vector<uint32_t> words(count);
            const int32_t r = h.readBlock(a, words.data(), count);
            // Words are copied out only if the whole run was read. With 3 leading bytes, word 2
            // goes to offset 3 + 8 = 11.
            if (r == kDone)
                for (uint32_t w = 0; w < count; ++w)
                    putWord(words[w], bytes + i + 4 * w);
            return r;
        }));
}

OSTREM_EXPORT int32_t RunProgram(void *handle, uint32_t address, const uint8_t *bytes, uint32_t length, uint32_t start,
                                 uint32_t stop)
{
    if (const int32_t r = checkHandle(of(handle)))
        return r;
    CortexM &h = *of(handle);
    // Refused before the target is touched.
    if (stop != 0)
        return h.fail(kStopAddress);
    ModeBracket b(h);
    uint32_t dhcsr = 0;
    // Uses the ungated helpers, because the function may be called without EnterDebug, when
    // entered is still false.
    if (const int32_t r = writeWord(h, h.dhcsr(), 0xA05F0003))
        return r;
    if (const int32_t r = readAny(h, h.dhcsr(), &dhcsr, 32))
        return r;
    if ((dhcsr & 3u) != 3u)
        return h.fail(kHaltFailed);
    // Its own halt is a debug entry; once the core runs again, a new EnterDebug is needed.
    h.entered = true;
    // This and the calls after it check entered, hence the assignment just before.
    if (const int32_t r = LoadMemory(handle, address, bytes, length))
        return r;
    if (const int32_t r = WriteRegister(handle, 15, start))
        return r;
    // Same key, halt bit cleared and debug enable kept: the core starts at the PC written above.
    if (const int32_t r = WriteMemory32(handle, h.dhcsr(), 0xA05F0001))
        return r;
    if (const int32_t r = ReadMemory32(handle, h.dhcsr(), &dhcsr))
        return r;
    if (!(dhcsr & 1u))
        return h.fail(kStartFailed);
    // Cleared last, since the read of DHCSR above still needs it set.
    h.entered = false;
    return b.finish(kDone);
}

OSTREM_EXPORT int32_t SetBreakpoint(void *handle, uint32_t)
{
    // A valid handle always ends in "not implemented"; the address is not even named.
    if (const int32_t r = checkHandle(of(handle), kFailed))
        return r;
    return of(handle)->fail(kNotImplemented);
}

OSTREM_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    const ErrorMessageStyle style{kErrors, std::size(kErrors)};
    return errorMessage(of(handle), buffer, length, style);
}

OSTREM_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
