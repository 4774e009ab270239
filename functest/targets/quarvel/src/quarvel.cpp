// The ARM7 library: halts the core through the EmbeddedICE debug control register (scan chain 2)
// and reaches registers and memory by stuffing ARM words into scan chain 1.
#include "targets/frame.h"

#include <cstdio>
#include <iterator>
#include <new>

// Works an ARM7 core by setting run-time variables and then scanning them through a selected
// instruction. Init creates the handle and defines the variables and instructions that the later
// calls use. EnterDebug has to succeed before registers or memory can be reached, since it sets
// the flag checkEntered tests; ExitDebug clears it, and GetDebugID needs only the handle. A memory
// access puts its address in r11 and its data in r12, runs one load or store word at system speed,
// and polls the debug status until it is over. Failures leave a code in the handle for
// GetErrorMessage.
#define QUARVEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvtarget;

// The exports return 2 for these failures and keep the code itself for GetErrorMessage, so a new
// code also needs its row in kErrors.
enum : int32_t {
    kNoAck = 1000,
    kNoArmState = 1001,
    kReadMemory = 1002,
    kWrite32 = 1003,
    kWrite16 = 1004,
    kWrite8 = 1005,
};

// Code 2000 has no enumerator; readRegister and GetDebugID pass it as a literal when a scanned
// text is not a usable bit string.
const ErrorTableEntry kErrors[] = {
    {1000, "Error accessing debug mode"},
    {1001, "Error accessing ARM state"},
    {1002, "Error accessing memory for read"},
    {1003, "Error accessing memory for write32"},
    {1004, "Error accessing memory for write16"},
    {1005, "Error accessing memory for write8"},
    {1006, "Error: Function not implemented"},
    {2000, "Internal error (1000)"},
};

const ProcessorRecord kRecord{nullptr, "ARM7", "ARM7", "ARM7", "ARM", 32, 32};
// The null entry ends the list, since GetInfo hands out no count.
const ProcessorRecord *const kTable[] = {&kRecord, nullptr};

// MOV r0, r0: moves earlier words down the pipeline without changing a register or a flag.
constexpr uint32_t kNop = 0xE1A00000;
constexpr const char *kScanN = "QV_ARM7_SCAN_N";
// kEicert and kDebug load the same opcode, 1100, and differ only in register length. The preceding
// chain call decides which scan chain is behind it, so chain(2) belongs with kEicert and chain(1)
// with kDebug.
constexpr const char *kEicert = "QV_ARM7_INTEST_EICERT";
constexpr const char *kDebug = "QV_ARM7_INTEST_DEBUG";
constexpr const char *kRestart = "QV_ARM7_RESTART";
// The debug status register's five bits all set: what a chain whose TDO is open shifts out, no
// answer of the core (a halted core in ARM state never shows the Thumb bit with all others).
constexpr uint32_t kNoStatus = 0x1F;

// State of one device. The strings hold full variable names, filled in by Init. The helpers return
// false when a service fails and are joined with && or ||, so the first failure skips the
// remaining scans.
struct Arm7 : DebugHandle {
    void *deviceHandle = nullptr;
    bool entered = false; // the last EnterDebug halted the core, no ExitDebug since
    std::string screg, idreg, data, breakpt, rw, address, eiData, dsr;

    int32_t dh() const { return static_cast<int32_t>(reinterpret_cast<intptr_t>(deviceHandle)); }
    bool select(const char *instruction)
    {
        return status(services->SelectInstruction(scopeName.c_str(), deviceName.c_str(), instruction));
    }
    bool scan(int32_t option) { return status(services->ScanWithOption(option)); }
    bool setText(const std::string &variable, const std::string &text)
    {
        return status(services->SetVariableText(variable.c_str(), text.c_str()));
    }
    // Leaves the scan-select instruction loaded, so the caller has to select kEicert or kDebug
    // before scanning data.
    bool chain(int c) { return select(kScanN) && setText(screg, std::to_string(c)) && scan(1); }
    // Sets the BREAKPT bit and the 32 data bits only; the core sees them at the next scan.
    bool stuff(int32_t b, uint32_t word)
    {
        return status(services->SetVariableInt(breakpt.c_str(), b)) && setText(data, bitText(word, 32));
    }
    // Address 0 is the debug control register and address 1 the debug status register; write is 1
    // to write and 0 to read. A read's answer is shifted out by the scan after the one that asked
    // for it, so a read needs two scans.
    bool access(int32_t write, uint32_t address5, uint32_t value)
    {
        return status(services->SetVariableInt(rw.c_str(), write)) && setText(address, bitText(address5, 5)) &&
               setText(eiData, bitText(value, 32));
    }
    // The debug status; a failed text read counts as a status without the awaited bits.
    bool readStatus(uint32_t &value)
    {
        if (!chain(2) || !select(kEicert) || !scan(0) || !access(0, 1, 0) || !scan(1) || !scan(0))
            return false;
        value = dsrValue();
        return true;
    }
    uint32_t dsrValue()
    {
        int32_t s = 0;
        const char *text = services->GetVariableText(dsr.c_str(), &s);
        uint64_t v = 0;
        return s == 0 && parseBitText(text, &v) ? static_cast<uint32_t>(v) : 0;
    }
    // Stuffs LDR Rn, [PC] with n in bits 12 to 15, so r3 gives 0xE59F3000. The core takes the
    // loaded word from the data bus, which is why v is scanned in after the NOPs that bring the
    // load to its data cycle. With other scan counts the register would take a different word. n
    // has to be 0 to 15.
    bool writeRegister(unsigned n, uint32_t v)
    {
        return chain(1) && select(kDebug) && stuff(0, 0xE59F0000 | (n << 12)) && scan(1) && stuff(0, kNop) && scan(2) &&
               stuff(0, v) && scan(1) && stuff(0, kNop) && scan(2);
    }
    // Stuffs STR Rn, [PC], which for r3 is 0xE58F3000. After the NOPs the core drives the register
    // onto the data bus, and the next scan captures it in DBGREG_DATA.
    bool readRegister(unsigned n, uint32_t &v)
    {
        if (!chain(1) || !select(kDebug) || !stuff(0, 0xE58F0000 | (n << 12)) || !scan(1) || !stuff(0, kNop) ||
            !scan(2) || !scan(1))
            return false;
        int32_t s = 0;
        // Has to come before the closing NOP, because stuff writes to this same variable.
        const char *text = services->GetVariableText(data.c_str(), &s);
        uint64_t value = 0;
        if (!status(s))
            return false;
        if (!parseBitText(text, &value))
            return fail(2000), false;
        v = static_cast<uint32_t>(value);
        return stuff(0, kNop) && scan(2);
    }
    // A memory access at system speed; 0, 2 or the code of a completion that never came.
    int32_t memory(uint32_t word, uint32_t addr, uint32_t *value, bool write, int32_t timeoutCode)
    {
        // r11 and r12 are overwritten and not restored. The NOP with BREAKPT set marks the word
        // after it for system speed, so the access word must follow it directly. RESTART then lets
        // the core run that word at its own clock and come back to debug state.
        if (!chain(1) || !select(kDebug) || !scan(0) || !writeRegister(11, addr) ||
            (write && !writeRegister(12, *value)) || !stuff(0, kNop) || !scan(2) || !stuff(1, kNop) || !scan(1) ||
            !stuff(0, word) || !scan(1) || !select(kRestart) || !scan(1))
            return kFailed;
        bool done = false;
        for (int i = 0; i < 100 && !done; ++i) {
            uint32_t st = 0;
            if (!readStatus(st))
                return kFailed;
            // 0x1F has bits 0 and 3 set as well and would pass the completion test below, so it is
            // sorted out first.
            if (st == kNoStatus)
                return fail(timeoutCode);
            // Both bits 0 and 3 must be set: 0x09 ends the poll, while 0x01 keeps it going until
            // the 100 reads are used up.
            done = (st & 9u) == 9u;
        }
        if (!done)
            return fail(timeoutCode);
        // The load has left its word in r12, which is now read out like any register.
        if (!write && !readRegister(12, *value))
            return kFailed;
        return answered(timeoutCode);
    }
    // The end of an operation on the core: the chain still answers (a capture read from a lost
    // TDO is no data), else the operation fails with code.
    int32_t answered(int32_t code) { return chainCheck(*this, kDebug, code); }
};

Arm7 *of(void *h) { return static_cast<Arm7 *>(h); }

// The bracket of the exports: the mode, and Service81 for the device.
class Bracket {
public:
    // The mode is read in the initializer list, before the body sets it to 0, so that close can
    // put the caller's mode back.
    explicit Bracket(Arm7 &h) : h_(h), mode_(h.services->GetMode())
    {
        h_.services->SetMode(0);
        h_.services->Service81(h_.dh(), 1);
    }
    void close()
    {
        h_.services->Service81(h_.dh(), 0);
        h_.services->Service83(-1);
        h_.services->SetMode(mode_);
    }
    // Closes on success only. There is no destructor, so a caller that wants the mode back after a
    // failure calls close itself, as writePc and ReadPC do.
    int32_t finish(int32_t result)
    {
        if (result == kDone)
            close();
        return result;
    }

private:
    Arm7 &h_;
    int32_t mode_;
};

int32_t check(void *h) { return checkHandle(of(h), kFailed); }

// The operations on the core: words stuffed into a core that is not in debug state do not run as
// debug words, so whatever comes back is not an answer.
int32_t checkEntered(void *h)
{
    // The handle is tested first because the flag below is read through it.
    if (const int32_t r = check(h))
        return r;
    return of(h)->entered ? kDone : of(h)->fail(kNoAck);
}

// Closes its bracket on both outcomes. EnterDebug calls it inside a bracket of its own, so the
// mode saved here is then the 0 set by the outer one.
int32_t writePc(Arm7 &h, uint32_t value)
{
    Bracket b(h);
    const int32_t r = h.writeRegister(15, value) ? h.answered(kNoAck) : kFailed;
    b.close();
    return r;
}

// value is the input of a write and the output of a read, and must not be null; the exports pass
// the address of a local or of their own parameter.
int32_t memoryExport(void *handle, uint32_t word, uint32_t address, uint32_t *value, bool write, int32_t code)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Arm7 &h = *of(handle);
    Bracket b(h);
    return b.finish(h.memory(word, address, value, write, code));
}

} // namespace

QUARVEL_EXPORT int32_t Init(void **handle, const RunTimeServices *services, const char *scope, const char *device)
{
    return createHandle<Arm7>(handle, services, scope, device, true, [](Arm7 &h) -> int32_t {
        int32_t status = 0;
        h.deviceHandle = h.services->GetDeviceHandle(h.scopeName.c_str(), h.deviceName.c_str(), &status);
        if (status != 0) {
            std::fputs("DeclareAllGroups: get device TAP error\n", stdout);
            std::fflush(stdout);
            return kInitVariable;
        }
        // name puts scope and device in front, so SCREG of U1 on the board arm becomes
        // arm.U1.SCREG. The short names have to match those in the defineVariables list below.
        h.screg = h.name("SCREG");
        h.idreg = h.name("IDREG");
        h.data = h.name("DBGREG_DATA");
        h.breakpt = h.name("BREAKPT");
        h.rw = h.name("EICERT_RW");
        h.address = h.name("EICERT_ADDR");
        h.eiData = h.name("EICERT_DATA");
        h.dsr = h.name("DSR");
        // DBGREG_DATA counts from 1 to 32, against the direction of the other vectors, because
        // scan chain 1 holds the data bus in reverse bit order; bit 0 is BREAKPT.
        if (const int32_t r = defineVariables(h, {{"SCREG", "[3..0]", true},
                                                  {"IDREG", "[31..0]", true},
                                                  {"DBGREG_DATA", "[1..32]", true},
                                                  {"BREAKPT", "[0]", false},
                                                  {"EICERT_RW", "[37]", false},
                                                  {"EICERT_ADDR", "[36..32]", true},
                                                  {"EICERT_DATA", "[31..0]", true},
                                                  {"DSR", "[4..0]", true},
                                                  {"WP0ADRVAL", "[31..0]", true},
                                                  {"WP0ADRMASK", "[31..0]", true},
                                                  {"WP0DATAVAL", "[31..0]", true},
                                                  {"WP0DATAMASK", "[31..0]", true},
                                                  {"WP0CNTRVAL", "[8..0]", true},
                                                  {"WP0CNTRMASK", "[7..0]", true}}))
            return r;
        // The number is the data register length and must match the variables above: 38 is 32
        // value bits, 5 address bits and the direction bit; 33 is 32 data bits and BREAKPT.
        return defineInstructions(h, {{"QV_ARM7_BYPASS", "1111", 1, ""},
                                      {"QV_ARM7_IDCODE", "1110", 32, ""},
                                      {kScanN, "0010", 4, ""},
                                      {kEicert, "1100", 38, ""},
                                      {kDebug, "1100", 33, ""},
                                      {kRestart, "0100", 1, ""}});
    });
}

QUARVEL_EXPORT int32_t Close(void **handle) { return closeHandle(handle); }

QUARVEL_EXPORT int32_t EnterDebug(void *handle)
{
    if (const int32_t r = check(handle))
        return r;
    Arm7 &h = *of(handle);
    // Cleared before the first scan, so a failed entry leaves the core operations refused even if
    // an earlier entry had succeeded.
    h.entered = false;
    beginSession(h);
    Bracket b(h);
    // Writes 2, the debug request, to the control register and then 1, which drops the request and
    // holds the acknowledge bit. The last access asks for the status, which the first scan of the
    // loop brings back.
    if (!h.select("QV_ARM7_BYPASS") || !h.scan(1) || !h.chain(2) || !h.select(kEicert) || !h.scan(1) ||
        !h.access(1, 0, 2) || !h.scan(1) || !h.access(1, 0, 1) || !h.scan(1) || !h.access(0, 1, 0) || !h.scan(1))
        return kFailed;
    uint32_t st = 0;
    for (int read = 1;; ++read) {
        if (!h.scan(0))
            return kFailed;
        st = h.dsrValue();
        // Answers 1 to 200 are judged; the 201st read fails whatever it shows. 0x1F has bit 0 set
        // and would otherwise pass for a halted core.
        if (read > 200 || st == kNoStatus)
            return h.fail(kNoAck);
        if (st & 1u)
            break;
    }
    // The words stuffed elsewhere are ARM code, so a core halted in Thumb state has to be switched
    // first.
    if (st & 0x10u) {
        for (int pass = 1;; ++pass) {
            // 0x4778 is the Thumb BX PC and 0x46C0 the Thumb MOV r8, r8, a NOP. Each is doubled to
            // fill the 32-bit bus, so both halfwords carry the same instruction. BX PC jumps to an
            // address with bit 0 clear, which selects ARM state.
            if (!h.chain(1) || !h.select(kDebug) || !h.scan(0) || !h.stuff(0, 0x47784778) || !h.scan(1) ||
                !h.stuff(0, 0x46C046C0) || !h.scan(1) || !h.stuff(0, 0x46C046C0) || !h.scan(1) || !h.chain(2) ||
                !h.select(kEicert) || !h.access(0, 0, 0) || !h.scan(0) || !h.scan(0) || !h.readStatus(st))
                return kFailed;
            if (st == kNoStatus)
                return h.fail(kNoAck);
            // Tested before the Thumb bit, so only passes 1 to 5 can succeed.
            if (pass >= 6)
                return h.fail(kNoArmState);
            if (!(st & 0x10u))
                break;
        }
        // The switch moved the program counter and its earlier value was not saved, so it is set
        // to a known 0.
        if (writePc(h, 0) != kDone)
            return kFailed;
    }
    if (h.answered(kNoAck) != kDone)
        return kFailed;
    // Set last, once the chain check has passed, because this flag opens the register and memory
    // exports.
    h.entered = true;
    return b.finish(kDone);
}

QUARVEL_EXPORT int32_t ExitDebug(void *handle)
{
    if (const int32_t r = check(handle))
        return r;
    Arm7 &h = *of(handle);
    Bracket b(h);
    // Writing 0 to the control register drops request and acknowledge. 0xE24FF030 is SUB PC, PC,
    // #0x30, which moves the program counter back; the NOP with BREAKPT set and RESTART then let
    // the core go.
    if (!h.chain(2) || !h.select(kEicert) || !h.scan(0) || !h.access(1, 0, 0) || !h.scan(1) || !h.access(0, 0, 0) ||
        !h.scan(1) || !h.chain(1) || !h.select(kDebug) || !h.scan(0) || !h.stuff(0, 0xE24FF030) || !h.scan(1) ||
        !h.stuff(1, kNop) || !h.scan(1) || !h.select(kRestart) || !h.scan(1))
        return kFailed;
    // Cleared before the resume is confirmed: after RESTART the core may be running, so the core
    // operations stay refused even if resumeSeen fails.
    h.entered = false;
    if (resumeSeen(h, kNoAck) != kDone)
        return kFailed;
    return b.finish(kDone);
}

QUARVEL_EXPORT int32_t GetDebugID(void *handle, uint32_t *value)
{
    if (const int32_t r = check(handle))
        return r;
    Arm7 &h = *of(handle);
    Bracket b(h);
    if (!h.select("QV_ARM7_IDCODE") || !h.scan(1))
        return kFailed;
    int32_t s = 0;
    const char *text = h.services->GetVariableText(h.idreg.c_str(), &s);
    if (!h.status(s))
        return kFailed;
    uint64_t v = 0;
    // 34 characters are the 0b prefix and 32 digits; a longer text cannot be a 32-bit
    // identification.
    if (!text || std::string(text).size() > 34 || !parseBitText(text, &v))
        return h.fail(2000);
    if (!namesDevice(static_cast<uint32_t>(v)))
        return h.fail(kNoAck); // no device answered
    // A device ahead that lost its TDO loads the target with another instruction than IDCODE,
    // whose register then makes up the word: only a chain that answers gives an identification.
    if (chainCheck(h, "QV_ARM7_IDCODE", kNoAck) != kDone)
        return kFailed;
    if (value)
        *value = static_cast<uint32_t>(v);
    return b.finish(kDone);
}

QUARVEL_EXPORT int32_t ReadRegister(void *handle, uint32_t n, uint32_t *value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Arm7 &h = *of(handle);
    Bracket b(h);
    uint32_t v = 0;
    // The mask keeps n inside the instruction's 4-bit register field, so 19 reads r3.
    if (!h.readRegister(n & 0xF, v) || h.answered(kNoAck) != kDone)
        return kFailed;
    if (value)
        *value = v;
    return b.finish(kDone);
}

QUARVEL_EXPORT int32_t WriteRegister(void *handle, uint32_t n, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Arm7 &h = *of(handle);
    return h.writeRegister(n & 0xF, value) ? h.answered(kNoAck) : kFailed;
}

QUARVEL_EXPORT int32_t ReadPC(void *handle, uint32_t *value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Arm7 &h = *of(handle);
    Bracket b(h);
    uint32_t v = 0;
    const bool ok = h.readRegister(15, v) && h.answered(kNoAck) == kDone;
    b.close();
    // Passed on as captured, without taking off the pipeline offset that a stored program counter
    // includes.
    if (ok && value)
        *value = v;
    return ok ? kDone : kFailed;
}

QUARVEL_EXPORT int32_t WritePC(void *handle, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    return writePc(*of(handle), value);
}

QUARVEL_EXPORT int32_t ReadMemory(void *handle, uint32_t address, uint32_t *value)
{
    uint32_t v = 0;
    // The word is LDR r12, [r11]. The result goes to a local first, so the caller's value is
    // untouched on failure and may be null.
    const int32_t r = memoryExport(handle, 0xE59BC000, address, &v, false, kReadMemory);
    if (r == kDone && value)
        *value = v;
    return r;
}

QUARVEL_EXPORT int32_t WriteMemory8(void *handle, uint32_t address, uint32_t value)
{
    // STRB r12, [r11]: the core stores only the low byte of value.
    return memoryExport(handle, 0xE5CBC000, address, &value, true, kWrite8);
}

QUARVEL_EXPORT int32_t WriteMemory16(void *handle, uint32_t address, uint32_t value)
{
    // STRH r12, [r11]: the core stores only the low halfword.
    return memoryExport(handle, 0xE1CBC0B0, address, &value, true, kWrite16);
}

QUARVEL_EXPORT int32_t WriteMemory32(void *handle, uint32_t address, uint32_t value)
{
    return memoryExport(handle, 0xE58BC000, address, &value, true, kWrite32);
}

// A second name for the same function, so its failures carry the write32 code too.
QUARVEL_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value) __attribute__((alias("WriteMemory32")));

QUARVEL_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    // The entry count comes from the array itself, so rows can be added to kErrors without a
    // change here.
    ErrorMessageStyle style{kErrors, std::size(kErrors)};
    style.invalid = "Error, unknown error code";
    style.separator = "";
    return errorMessage(of(handle), buffer, length, style);
}

QUARVEL_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
