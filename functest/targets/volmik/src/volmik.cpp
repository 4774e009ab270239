// The ARM9 library: halts the core through the EmbeddedICE debug control register, leaves Thumb
// or Jazelle state, saves the core registers, and reaches registers and memory by stuffing ARM
// words into the 67-bit scan chain 1; memory accesses run once at system speed after a restart.
#include "targets/frame.h"

#include <iterator>
#include <new>

#define VOLMIK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvtarget;

// These codes must match the first column of kErrors, where GetErrorMessage finds their text.
// Shared steps take the code as a parameter and so report by context: halt fails with 1000 when
// EnterDebug calls it, but with 1001 when leave calls it for a Thumb core.
enum : int32_t {
    kNoAck = 1000,
    kThumbAck = 1001,
    kThumbState = 1002,
    kJazelleAck = 1003,
    kJazelleState = 1004,
    kRead = 1010,
    kWrite32 = 1011,
    kWrite16 = 1012,
    kWrite8 = 1013,
};

const ErrorTableEntry kErrors[] = {
    {1000, "Error accessing debug mode"},
    {1001, "Error accessing debug mode after switching from thumb to arm"},
    {1002, "Error in switching from thumb to arm mode"},
    {1003, "Error accessing debug mode after switching from jazelle to arm"},
    {1004, "Error in switching from jazelle to arm mode"},
    {1010, "Error accessing memory for read"},
    {1011, "Error accessing memory for write32"},
    {1012, "Error accessing memory for write16"},
    {1013, "Error accessing memory for write8"},
    {1014, "Error: Function not implemented"},
    {2000, "Internal error (1000)"},
};

const ProcessorRecord kRecord{nullptr, "ARM9", "ARM9", "ARM9", "ARM", 32, 32};
const ProcessorRecord *const kTable[] = {&kRecord, nullptr};

// MOV r0,r0 in ARM state. It follows the loads and stores stuffed by writeRegister, readRegister
// and systemSpeed to move the pipeline on without changing a register.
constexpr uint32_t kNop = 0xE1A00000;
constexpr const char *kScanN = "QV_ARM9_SCAN_N";
constexpr const char *kEicert = "QV_ARM9_INTEST_EICERT";
constexpr const char *kDebug = "QV_ARM9_INTEST_DEBUG";
constexpr const char *kRestart = "QV_ARM9_RESTART";
// The debug status register's ten bits all set: what a chain whose TDO is open shifts out, no
// answer of the core (it is never in Thumb and Jazelle state at once).
constexpr uint32_t kNoStatus = 0x3FF;

// One handle's session and the steps the exports are built from. Values travel through the run
// time's named variables: stuff or access fills them, scan shifts the selected chain, and text
// reads a variable back. The bool helpers give false when a step fails, so the && and || sequences
// stop there; the int32_t ones give kDone or a failure.
struct Arm9 : DebugHandle {
    void *deviceHandle = nullptr;
    // WriteRegister does not touch this copy, so a register changed during the session gets its
    // old value back in ExitDebug. The memory methods depend on that too, because they use r2, r3,
    // r11 and r12 as scratch registers.
    uint32_t saved[16] = {};
    bool entered = false; // the last EnterDebug halted the core and saved its registers
    std::string idreg, instr, data, sysspeed, eiData, address, rw, dsr, screg;

    bool select(const char *i) { return status(services->SelectInstruction(scopeName.c_str(), deviceName.c_str(), i)); }
    bool scan(int32_t option) { return status(services->Service78(deviceHandle, option)); }
    bool setText(const std::string &v, const std::string &t) { return status(services->SetVariableText(v.c_str(), t.c_str())); }
    // Must run before kDebug or kEicert is selected: the number loaded into SCREG decides which
    // chain the next INTEST scan meets. An argument other than 1 picks chain 2.
    bool chain(int c) { return select(kScanN) && setText(screg, c == 1 ? "0b00001" : "0b00010") && scan(1); }
    // Only fills the variables; the core sees nothing until the next scan. s is the SYSSPEED bit,
    // set to 1 just for the NOP stuffed ahead of a restart.
    bool stuff(int32_t s, uint32_t instruction, uint32_t value)
    {
        return status(services->SetVariableInt(sysspeed.c_str(), s)) && setText(instr, bitText(instruction, 32)) &&
               setText(data, bitText(value, 32));
    }
    bool access(int32_t write, uint32_t a, uint32_t d)
    {
        return status(services->SetVariableInt(rw.c_str(), write)) && setText(address, bitText(a, 5)) &&
               setText(eiData, bitText(d, 32));
    }
    bool text(const std::string &variable, uint32_t &value)
    {
        int32_t s = 0;
        const char *t = services->GetVariableText(variable.c_str(), &s);
        uint64_t v = 0;
        if (!status(s))
            return false;
        if (!parseBitText(t, &v))
            return fail(2000), false;
        value = static_cast<uint32_t>(v);
        return true;
    }
    bool readStatus(uint32_t &value)
    {
        // An EmbeddedICE read takes two scans: one shifts in address 1, the debug status register,
        // and the next captures its content. DSR overlays the low ten bits of that chain, so text
        // has to come after the second scan.
        return chain(2) && select(kEicert) && scan(0) && access(0, 1, 0) && scan(0) && scan(0) && text(dsr, value);
    }
    // The halt request: 0 with the last status, 2, or the timeout code.
    int32_t halt(int32_t timeoutCode, uint32_t &st)
    {
        // Writes 2, the debug request bit, to register 0, then sets up the read of status register
        // 1, so that a pass of the loop needs one scan to fetch a fresh status.
        if (!chain(2) || !select(kEicert) || !scan(0) || !access(1, 0, 2) || !scan(1) || !access(0, 1, 0) || !scan(1))
            return kFailed;
        for (int poll = 1;; ++poll) {
            if (!scan(0) || !text(dsr, st))
                return kFailed;
            // This has to come before the acknowledge test, because 0x3FF has bit 0 set and would
            // pass for a halted core. The 1001st read fails whatever it shows, which leaves the
            // core 1000 reads to acknowledge.
            if (poll >= 1001 || st == kNoStatus)
                return fail(timeoutCode);
            if (st & 1u)
                return kDone;
            // A core may take long to halt, and a lost TDO makes up a status too: every 64 polls
            // the chain is checked, and one that does not answer ends the wait.
            if (poll % 64 == 0 && !chainAnswers(services, scopeName, deviceName, kEicert, nullptr))
                return fail(timeoutCode);
        }
    }
    // Restarts the core and polls until bit 7 of the status is set. It leaves chain 2 selected, so
    // a caller that goes on stuffing words must return to chain 1 first, as writeRegister and
    // readRegister do at their start.
    int32_t complete(int32_t timeoutCode)
    {
        if (!select(kRestart) || !status(services->Service76(deviceHandle)))
            return kFailed;
        for (int read = 1;; ++read) {
            uint32_t st = 0;
            if (!readStatus(st))
                return kFailed;
            // All ones is ruled out first here as well: 0x3FF & 0x80 is nonzero and would count as
            // a finished access.
            if (read >= 1001 || st == kNoStatus)
                return fail(timeoutCode);
            if (st & 0x80u)
                return kDone;
            // A status of 0 is also what a TDO held low reads, and a device ahead that lost its
            // TDO makes up others: the chain is checked then and every 64 reads, and one that
            // does not answer ends the wait instead of a thousand reads.
            if ((st == 0 || read % 64 == 0) && !chainAnswers(services, scopeName, deviceName, kEicert, nullptr))
                return fail(timeoutCode);
        }
    }
    // Stuffs LDR Rn,[pc] and supplies v in the data bits of the chain for the load to pick up. For
    // n = 2 the word is 0xE59F0000 | 0x2000 = 0xE59F2000. n must lie in 0 to 15 to fit the
    // four-bit register field.
    bool writeRegister(unsigned n, uint32_t v)
    {
        return chain(1) && select(kDebug) && scan(0) && stuff(0, 0xE59F0000 | (n << 12), 0) && scan(1) &&
               stuff(0, kNop, 0) && scan(2) && stuff(0, kNop, v) && scan(2);
    }
    // The reverse of writeRegister: STR Rn,[pc] drives the register onto the data bus, and the
    // last scan captures it in DBGREG_DATA. For n = 12 the word is 0xE58FC000.
    bool readRegister(unsigned n, uint32_t &v)
    {
        return chain(1) && select(kDebug) && scan(0) && stuff(0, 0xE58F0000 | (n << 12), 0) && scan(1) &&
               stuff(0, kNop, 0) && scan(2) && scan(0) && text(data, v);
    }
    int32_t systemSpeed(uint32_t word, int32_t timeoutCode)
    {
        // The load or store goes in with SYSSPEED clear and the NOP behind it with the bit set;
        // the restart then runs the access on the real bus. Chain 1 must already be selected,
        // which holds because callers arrive here straight from writeRegister or readRegister.
        if (!stuff(0, word, 0) || !scan(1) || !stuff(1, kNop, 0) || !scan(1))
            return kFailed;
        return complete(timeoutCode);
    }
    int32_t write(uint32_t word, uint32_t address, uint32_t value, int32_t code)
    {
        // The store words passed in are encoded with r2 as base and r3 as source, so these two
        // numbers cannot change alone. The word itself sets the access width.
        if (!writeRegister(2, address) || !writeRegister(3, value))
            return kFailed;
        return systemSpeed(word, code);
    }
    int32_t read(uint32_t address, uint32_t &value)
    {
        if (!writeRegister(11, address))
            return kFailed;
        // LDR r12,[r11]. The loaded value then waits in r12 until readRegister brings it out
        // through the chain.
        if (const int32_t r = systemSpeed(0xE59BC000, kRead))
            return r;
        return readRegister(12, value) ? kDone : kFailed;
    }
    // The end of an operation on the core: the chain still answers (a capture read from a lost
    // TDO is no data), else the operation fails with code.
    int32_t answered(int32_t code) { return chainCheck(*this, kDebug, code); }
    // Leaves Thumb or Jazelle state with its three words.
    int32_t leave(const uint32_t (&words)[3], int32_t ackCode, int32_t stateCode, uint32_t bit)
    {
        if (!chain(1) || !select(kDebug) || !scan(0))
            return kFailed;
        for (uint32_t w : words)
            if (!stuff(0, w, 0) || !scan(1))
                return kFailed;
        // A second halt request fetches a new status, and the switch counts as done only if the
        // state bit is gone from it. halt leaves chain 2 selected; writeRegister goes back to
        // chain 1.
        uint32_t st = 0;
        if (const int32_t r = halt(ackCode, st))
            return r;
        if (st & bit)
            return fail(stateCode);
        return writeRegister(15, 0) ? kDone : kFailed;
    }
};

Arm9 *of(void *h) { return static_cast<Arm9 *>(h); }
int32_t check(void *h) { return checkHandle(of(h), kFailed); }

// The operations on the core, and ExitDebug (which puts the saved registers back): words stuffed
// into a core that is not in debug state do not run as debug words.
int32_t checkEntered(void *h)
{
    if (const int32_t r = check(h))
        return r;
    return of(h)->entered ? kDone : of(h)->fail(kNoAck);
}

} // namespace

VOLMIK_EXPORT int32_t Init(void **handle, const RunTimeServices *services, const char *scope, const char *device)
{
    return createHandle<Arm9>(handle, services, scope, device, true, [](Arm9 &h) -> int32_t {
        h.idreg = h.name("IDREG");
        h.instr = h.name("DBGREG_INSTR");
        h.data = h.name("DBGREG_DATA");
        h.sysspeed = h.name("DBGREG_SYSSPEED");
        h.eiData = h.name("EICERT_DATA");
        h.address = h.name("EICERT_ADDR");
        h.rw = h.name("EICERT_RW");
        h.dsr = h.name("DSR");
        h.screg = h.name("SCREG");
        // The instruction range runs up from 35 to 66 while the data range runs down from 31 to 0,
        // so the two words lie in the chain in opposite bit order.
        if (const int32_t r = defineVariables(h, {{"IDREG", "[31..0]", true},
                                                  {"DBGREG_INSTR", "[35..66]", true},
                                                  {"DBGREG_DATA", "[31..0]", true},
                                                  {"DBGREG_SYSSPEED", "[34]", false},
                                                  {"DBGREG_WPTANDBKPT", "[33]", false},
                                                  {"EICERT_DATA", "[31..0]", true},
                                                  {"EICERT_ADDR", "[36..32]", true},
                                                  {"EICERT_RW", "[37]", false},
                                                  {"DSR", "[9..0]", true},
                                                  {"SCREG", "[4..0]", true}}))
            return r;
        int32_t status = 0;
        h.deviceHandle = h.services->GetDeviceHandle(h.scopeName.c_str(), h.deviceName.c_str(), &status);
        if (status != 0)
            return kInitVariable;
        // The lengths must fit the variables above: 32 data + 5 address + 1 read/write bit = 38
        // for kEicert, and 67 for kDebug, whose highest bit is 66. Both use opcode 1100, so the
        // opcode alone does not tell the chains apart.
        return defineInstructions(h, {{"QV_ARM9_IDCODE", "1110", 32, ""},
                                      {kScanN, "0010", 5, ""},
                                      {kEicert, "1100", 38, ""},
                                      {kDebug, "1100", 67, ""},
                                      {kRestart, "0100", 1, ""}});
    });
}

VOLMIK_EXPORT int32_t Close(void **handle) { return closeHandle(handle); }

VOLMIK_EXPORT int32_t EnterDebug(void *handle)
{
    if (const int32_t r = check(handle))
        return r;
    Arm9 &h = *of(handle);
    // Cleared first, so that a failure further down leaves the core operations refused even if an
    // earlier entry had succeeded.
    h.entered = false;
    beginSession(h);
    h.services->SetMode(0);
    uint32_t st = 0;
    if (const int32_t r = h.halt(kNoAck, st))
        return r;
    // Bit 4 of the status means Thumb and bit 5 Jazelle; a status of 0x11 is a halted Thumb core.
    // Either state has to be left before the register loop, since readRegister stuffs ARM words.
    if (st & 0x10u) {
        // Each word holds two 16-bit Thumb instructions: BX pc twice, which switches to ARM state,
        // then MOV r8,r8 as filler.
        if (const int32_t r = h.leave({0x47784778, 0x46C046C0, 0x46C046C0}, kThumbAck, kThumbState, 0x10u))
            return r;
    } else if (st & 0x20u) {
        // STMIA r0,{r0,pc}, then LDMIA r0,{r0}, then BX r0, which makes the switch through r0.
        if (const int32_t r = h.leave({0xE8808001, 0xE8900001, 0xE12FFF10}, kJazelleAck, kJazelleState, 0x20u))
            return r;
    }
    for (unsigned n = 0; n < 16; ++n)
        if (!h.readRegister(n, h.saved[n]))
            return kFailed;
    if (h.answered(kNoAck) != kDone)
        return kFailed;
    h.entered = true;
    return kDone;
}

VOLMIK_EXPORT int32_t ExitDebug(void *handle)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Arm9 &h = *of(handle);
    // Withdraws the debug request while the core is still held, since a request left standing
    // would halt it again after the restart.
    if (!h.chain(2) || !h.select(kEicert) || !h.scan(0) || !h.access(1, 0, 0) || !h.scan(1) || !h.access(0, 0, 0) ||
        !h.scan(1) || !h.chain(1) || !h.select(kDebug) || !h.scan(0))
        return kFailed;
    for (unsigned n = 0; n < 16; ++n)
        if (!h.writeRegister(n, h.saved[n]))
            return kFailed;
    // SUB pc,pc,#0x30 takes 48 bytes, or twelve ARM words, off the pc. Stuffed words move the pc
    // on, so r15 is loaded last in the loop, and another word added between that load and this one
    // would shift the resume address.
    if (!h.stuff(0, 0xE24FF030, 0) || !h.scan(1) || !h.stuff(1, kNop, 0) || !h.scan(1) || !h.select(kRestart) ||
        !h.scan(1))
        return kFailed;
    // Cleared before the resume is confirmed, because the core may already be running if
    // resumeSeen fails. The failures above leave it set, so ExitDebug can be called again.
    h.entered = false;
    return resumeSeen(h, kNoAck);
}

VOLMIK_EXPORT int32_t GetDebugID(void *handle, uint32_t *value)
{
    if (const int32_t r = check(handle))
        return r;
    Arm9 &h = *of(handle);
    uint32_t v = 0;
    if (!h.select("QV_ARM9_IDCODE") || !h.scan(1) || !h.text(h.idreg, v))
        return kFailed;
    if (!namesDevice(v))
        return h.fail(kNoAck); // no device answered
    // A device ahead that lost its TDO loads the target with another instruction than IDCODE,
    // whose register then makes up the word: only a chain that answers gives an identification.
    if (chainCheck(h, "QV_ARM9_IDCODE", kNoAck) != kDone)
        return kFailed;
    if (value)
        *value = v;
    return kDone;
}

VOLMIK_EXPORT int32_t ReadRegister(void *handle, uint32_t n, uint32_t *value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    uint32_t v = 0;
    // The mask wraps the number, so 17 reads r1. The caller's value is written only when both the
    // read and the chain check succeed.
    if (!of(handle)->readRegister(n & 0xF, v) || of(handle)->answered(kNoAck) != kDone)
        return kFailed;
    if (value)
        *value = v;
    return kDone;
}

VOLMIK_EXPORT int32_t WriteRegister(void *handle, uint32_t n, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    return of(handle)->writeRegister(n & 0xF, value) ? of(handle)->answered(kNoAck) : kFailed;
}

VOLMIK_EXPORT int32_t ReadPC(void *handle, uint32_t *value) { return ReadRegister(handle, 15, value); }
VOLMIK_EXPORT int32_t WritePC(void *handle, uint32_t value) { return WriteRegister(handle, 15, value); }

VOLMIK_EXPORT int32_t ReadMemory(void *handle, uint32_t address, uint32_t *value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    uint32_t v = 0;
    int32_t r = of(handle)->read(address, v);
    if (r == kDone)
        r = of(handle)->answered(kRead);
    if (r == kDone && value)
        *value = v;
    return r;
}

VOLMIK_EXPORT int32_t WriteMemory8(void *handle, uint32_t address, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Arm9 &h = *of(handle);
    // STRB r3,[r2]: only the low byte of value reaches memory.
    const int32_t r = h.write(0xE5C23000, address, value, kWrite8);
    return r == kDone ? h.answered(kWrite8) : r;
}

VOLMIK_EXPORT int32_t WriteMemory16(void *handle, uint32_t address, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Arm9 &h = *of(handle);
    const int32_t r = h.write(0xE1C230B0, address, value, kWrite16);
    return r == kDone ? h.answered(kWrite16) : r;
}

VOLMIK_EXPORT int32_t WriteMemory32(void *handle, uint32_t address, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Arm9 &h = *of(handle);
    const int32_t r = h.write(0xE5823000, address, value, kWrite32);
    return r == kDone ? h.answered(kWrite32) : r;
}

// A second symbol for the same code. The alias attribute needs its target defined in this
// translation unit, under the unmangled name that C linkage gives it.
VOLMIK_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value) __attribute__((alias("WriteMemory32")));

VOLMIK_EXPORT int32_t LoadMemory(void *handle, uint32_t address, uint8_t *bytes, uint32_t length)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Arm9 &h = *of(handle);
    if (!bytes && length)
        return kFailed;
    // The first lambda stores single bytes and the second runs of whole words, so a failure
    // reports 1013 or 1011 accordingly. Nine bytes at 0x3000 become words at offsets 0 and 4 and a
    // byte at offset 8.
    const int32_t r = splitBlock(
        address, length, [&](uint32_t a, uint32_t i) -> int32_t { return h.write(0xE5C23000, a, bytes[i], kWrite8); },
        [&](uint32_t a, uint32_t i, uint32_t count) -> int32_t {
            // r11 is loaded once per run, because STR r12,[r11],#4 below advances it after each
            // store; r12 has to be loaded again for each word.
            if (!h.writeRegister(11, a))
                return kFailed;
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t word = wordAt(bytes + i + 4 * k);
                if (!h.writeRegister(12, word))
                    return kFailed;
                if (const int32_t r = h.systemSpeed(0xE48BC004, kWrite32))
                    return r;
            }
            return kDone;
        });
    return r == kDone ? h.answered(kWrite32) : r;
}

VOLMIK_EXPORT int32_t SaveMemory(void *handle, uint32_t address, uint8_t *bytes, uint32_t length)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Arm9 &h = *of(handle);
    if (!bytes && length)
        return kFailed;
    uint32_t index = 0, at = address;
    // Reads the aligned word around the start and keeps only the bytes asked for. With address
    // 0x1003 and length 6 this gives one byte from 0x1000; the loop below then reads the word at
    // 0x1004, and the tail takes one byte from 0x1008.
    if (at % 4 != 0 && length > 0) {
        uint32_t word = 0;
        if (const int32_t r = h.read(at & ~3u, word))
            return r;
        for (uint32_t k = at % 4; k < 4 && index < length; ++k)
            bytes[index++] = static_cast<uint8_t>(word >> (8 * k));
        at = (at & ~3u) + 4;
    }
    // index does not pass length at any point, so this unsigned difference cannot wrap.
    if (length - index >= 4) {
        if (!h.writeRegister(11, at))
            return kFailed;
        for (; length - index >= 4; index += 4, at += 4) {
            // LDR r12,[r11],#4 advances r11 in the core, and at is kept in step with it so that
            // the tail read starts at the right word.
            if (const int32_t r = h.systemSpeed(0xE49BC004, kRead))
                return r;
            uint32_t word = 0;
            if (!h.readRegister(12, word))
                return kFailed;
            putWord(word, bytes + index);
        }
    }
    if (index < length) {
        uint32_t word = 0;
        if (const int32_t r = h.read(at, word))
            return r;
        for (uint32_t k = 0; index < length; ++k)
            bytes[index++] = static_cast<uint8_t>(word >> (8 * k));
    }
    // The chain is checked once, after the copying, so the buffer may already have been written
    // when the call returns a failure.
    return h.answered(kRead);
}

VOLMIK_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    ErrorMessageStyle style{kErrors, std::size(kErrors)};
    style.invalid = "Error, invalid error code";
    style.separator = "";
    return errorMessage(of(handle), buffer, length, style);
}

VOLMIK_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
