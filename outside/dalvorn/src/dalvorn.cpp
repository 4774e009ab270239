// Stand-in for the processor-access dispatcher: a fixed list of processor cores, and the access to
// the core that the simulated board attaches to a device (boardsim::Processor), reached through
// the scan-function library stand-in's open session.
#include "dalvorn/dalvorn.h"
#include "dalvorn/dalvornsim.h"

#include <boardsim/board.h>
#include <pirrel/pirrelsim.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

struct Core {
    const char* key;
    const char* shortName;
    const char* description;
    const char* vendor;
    std::int32_t dataWidth;
    std::int32_t addressWidth;
    std::uint32_t capabilities;
};

// All bits except the two 64-bit memory accesses: 0x1FFFFF without 0x180000 is 0x7FFFF. The bits
// reach callers through the processor list; the access functions here do not consult them.
constexpr std::uint32_t kNo64 = DALVORN_CAP_ALL & ~(DALVORN_CAP_WRITE_MEMORY64 | DALVORN_CAP_READ_MEMORY64);

// The list the README documents; keep the two in step.
constexpr Core kCores[] = {
    {"ARM7", "ARM7", "ARM7TDMI core", "ARM", 32, 32, kNo64},
    {"ARM9", "ARM9", "ARM926EJ-S core", "ARM", 32, 32, kNo64},
    {"CORTEXM", "Cortex-M", "Cortex-M3/M4 core", "ARM", 32, 32, kNo64},
    {"C166", "C166", "C166 family core", "Infineon", 16, 24,
     DALVORN_CAP_ALL & ~(DALVORN_CAP_WRITE_MEMORY64 | DALVORN_CAP_RUN_PROGRAM)},
    {"CORTEXA53", "Cortex-A53", "Cortex-A53 core, AArch64 state", "ARM", 64, 64, DALVORN_CAP_ALL},
};

// The key is compared exactly, so CORTEXM matches and Cortex-M, the short name, does not. A null
// key finds nothing.
const Core* findCore(const char* key)
{
    for (const Core& c : kCores)
        if (key && std::strcmp(c.key, key) == 0)
            return &c;
    return nullptr;
}

// What a handle points to. The board name is stored, while locate() finds the board through the
// open scan session.
struct Access {
    std::string core, board, device;
    // Access size in bytes of the functions that name no width: 2 for C166, 4 for ARM7, 8 for
    // CORTEXA53. Init sets it from the core's data width.
    unsigned widthBytes = 4;
    std::string error;
};

struct State {
    std::recursive_mutex lock;
    // The open handles. valid() looks a handle up here before it is used, so a closed or foreign
    // pointer is refused without being read.
    std::set<Access*> handles;
    std::string initError; // the last failed Init, for a null handle
    std::deque<std::string> log;
    std::map<std::string, std::deque<std::pair<std::int32_t, std::int32_t>>> injections; // result, skip
    std::int32_t stuckBit = -1, stuckLevel = 0;
    bool textLost = false;
};

State& S()
{
    static State s;
    return s;
}

constexpr size_t kLogLimit = 100000;

// The buffer holds the longest text: 0x, 16 digits and the closing zero make 19 characters.
std::string hex(std::uint64_t v)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%" PRIx64, v);
    return buffer;
}

std::string quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

void logLine(const std::string& line)
{
    State& s = S();
    s.log.push_back(line);
    if (s.log.size() > kLogLimit)
        s.log.pop_front();
}

// One call of an access function: logs it, answers an injected result, or runs the body.
class Call {
public:
    // The lock is taken here and held until the object is gone, so one access runs at a time and
    // no other call can log in between. guard_ is the last member, and it is released after the
    // destructor body has logged.
    Call(const char* name, std::string arguments) : name_(name), args_(std::move(arguments)), guard_(S().lock) {}
    // Logs on every way out of the function, with the result last given to done():
    // DALVORN_ReadMemory32LL(0x1000) -> 0xff = 0. A call that set no out-value has no arrow part.
    ~Call() { logLine(std::string(name_) + "(" + args_ + ")" + out_ + " = " + std::to_string(result_)); }

    // The injected result when one is due (the call then does nothing), else -1.
    std::int32_t injected()
    {
        auto it = S().injections.find(name_);
        if (it == S().injections.end() || it->second.empty())
            return -1;
        auto& front = it->second.front();
        // With a skip of 2, two calls count it down to 0 and run normally, and the third takes the
        // result and removes the entry. An entry queued behind it starts to count after that.
        if (front.second > 0) {
            --front.second;
            return -1;
        }
        const std::int32_t r = front.first;
        it->second.pop_front();
        return r;
    }
    void out(const std::string& text) { out_ = " -> " + text; }
    std::int32_t done(std::int32_t result) { return result_ = result; }

private:
    const char* name_;
    std::string args_;
    std::string out_;
    std::int32_t result_ = 0;
    std::lock_guard<std::recursive_mutex> guard_;
};

Access* valid(DalvornHandle handle)
{
    auto* a = static_cast<Access*>(handle);
    return a && S().handles.count(a) ? a : nullptr;
}

// Keeps the text where GetErrorMessage looks for it: in the handle's record, or in initError when
// there is no valid handle. The result passes through, so a caller can record and return in one
// statement.
std::int32_t fail(Access* a, std::int32_t result, const std::string& text)
{
    if (a)
        a->error = text;
    else
        S().initError = text;
    return result;
}

// The simulated board of the open scan session and the processor on the handle's device.
struct Target {
    boardsim::Board* board = nullptr;
    SflHandle table = nullptr;
    boardsim::Device* device = nullptr;
    boardsim::Processor* processor = nullptr;
};

// Looks the board, device and processor up anew for each access, so a handle stays usable when the
// scan session is opened after Init. A missing piece answers 2.
std::int32_t locate(Access* a, Target& t)
{
    t.board = static_cast<boardsim::Board*>(PirrelSim_SessionBoard(&t.table));
    if (!t.board)
        return fail(a, 2, "no simulated board is open");
    t.device = t.board->findDevice(a->device);
    if (!t.device)
        return fail(a, 2, "device '" + a->device + "' is not on the board");
    t.processor = t.board->processor(a->device);
    if (!t.processor)
        return fail(a, 2, "device '" + a->device + "' has no debug access");
    return 0;
}

// Every device of the chain must answer through the scan chain: after a TAP reset each holds
// IDCODE (32 bits) or BYPASS (one bit, captured 0), and the bits come out from the device nearest
// TDO on. A TDO lost anywhere (open or held low, ahead of the handle's device or behind it) shows
// in the bits of that device, which the failure names. Run at debug entry and before every access
// to the halted core, as the real dispatcher's scans would meet the loss.
std::int32_t checkChain(Access* a, const Target& t)
{
    boardsim::Tap& tap = t.board->tap(t.device->tapNumber());
    std::vector<const boardsim::Device*> order(tap.devices().begin(), tap.devices().end());
    // The device with the highest position is nearest TDO, so its bits come out first; the sort
    // puts the list in the order of the scanned bits.
    std::sort(order.begin(), order.end(),
              [](const boardsim::Device* x, const boardsim::Device* y) { return x->position() > y->position(); });
    size_t total = 0;
    // A device with an IDCODE nearest TDO and one in BYPASS behind it give 33 bits, which take 3
    // words of 16. Bits 0 to 31 are then compared with the IDCODE and bit 32 with 0.
    for (const boardsim::Device* d : order)
        total += d->hasIdcode() ? 32 : 1;
    const auto tapNumber = static_cast<std::uint32_t>(t.device->tapNumber());
    std::vector<std::uint16_t> tdi((total + 15) / 16, 0xFFFF), tdo(tdi.size(), 0);
    // The reset must come first, since it is what selects IDCODE or BYPASS in each device; the
    // scan then reads those registers. A nonzero result from either ends the check with the scan
    // library's own text.
    if (SFL_OP(t.table, tms_reset)(tapNumber) != 0 ||
        SFL_OP(t.table, scan_dr)(tapNumber, tdi.data(), static_cast<std::uint16_t>(total), tdo.data()) != 0)
        return fail(a, 2, std::string("scan of the debug TAP failed: ") + SFL_OP(t.table, sfl_error_msg)());
    const boardsim::BitVector bits = boardsim::BitVector::fromWords16(tdo.data(), total);
    size_t offset = 0;
    for (const boardsim::Device* d : order) {
        const size_t length = d->hasIdcode() ? 32 : 1;
        const std::uint64_t read = bits.toU64(offset, length);
        const std::uint64_t expected = d->hasIdcode() ? d->idcode() : 0;
        if (read != expected)
            return fail(a, 2, "device '" + d->name() + "' does not answer " + (d->hasIdcode() ? "its IDCODE" : "in BYPASS") +
                                  " (read " + hex(read) + ", expected " + hex(expected) + ")");
        offset += length;
    }
    return 0;
}

// Common start of the accesses to a halted core: 0 with the target, else the failure.
std::int32_t halted(Access* a, Target& t)
{
    // The order decides the answer: no target gives 2, a running core gives 1, and the chain is
    // scanned just for a halted core, so an access refused before that causes no scan.
    if (const std::int32_t r = locate(a, t))
        return r;
    if (!t.processor->halted())
        return fail(a, 1, "the core is not in debug mode");
    return checkChain(a, t);
}

// Applies the injected data fault within the width of the read. With bit 9 held at 1, a 2-byte
// read of 0x0000 gives 0x200, while a 1-byte read is unchanged because 9 lies outside its 8 bits.
std::uint64_t stuck(std::uint64_t value, unsigned bytes)
{
    const State& s = S();
    if (s.stuckBit < 0 || static_cast<unsigned>(s.stuckBit) >= bytes * 8)
        return value;
    const std::uint64_t bit = std::uint64_t(1) << s.stuckBit;
    return s.stuckLevel ? value | bit : value & ~bit;
}

// Shifting a 64-bit value by 64 is undefined in C++, so 8 bytes get the full mask directly; 2
// bytes give 0xFFFF.
std::uint64_t widthMask(unsigned bytes) { return bytes >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * bytes)) - 1; }

// Memory goes over the processor's bus (kept in its bus log), so the board's faulting regions fail
// the access as they do under every other debug model: a failed access answers 1 and names it.
std::int32_t busFault(Access* a, bool write, std::uint64_t address, std::uint64_t bytes)
{
    return fail(a, 1, std::string("bus fault ") + (write ? "writing " : "reading ") + std::to_string(bytes) +
                          (bytes == 1 ? " byte at " : " bytes at ") + hex(address));
}

// Byte blocks in bus accesses of up to 8 bytes; the first faulting access ends the block (the
// bytes before it are moved).
std::int32_t readBlock(Access* a, boardsim::Processor& p, std::uint64_t address, std::uint8_t* out, std::uint64_t size)
{
    // 20 bytes at 0x1000 become accesses of 8 at 0x1000, 8 at 0x1008 and 4 at 0x1010. A size of 0
    // makes none and succeeds.
    for (std::uint64_t done = 0; done < size;) {
        const unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(8, size - done));
        std::uint64_t v = 0;
        if (!p.busRead(address + done, n, &v))
            return busFault(a, false, address + done, n);
        // The lowest byte of the bus value goes to the lowest address: 0x04030201 is stored as 01,
        // 02, 03, 04.
        for (unsigned i = 0; i < n; ++i)
            out[done + i] = static_cast<std::uint8_t>(v >> (8 * i));
        done += n;
    }
    return 0;
}

// The reverse of readBlock(), with the same splitting and byte order; the two must change together
// or a block would read back with its bytes moved.
std::int32_t writeBlock(Access* a, boardsim::Processor& p, std::uint64_t address, const std::uint8_t* data,
                        std::uint64_t size)
{
    for (std::uint64_t done = 0; done < size;) {
        const unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(8, size - done));
        std::uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i)
            v |= std::uint64_t(data[done + i]) << (8 * i);
        if (!p.busWrite(address + done, n, v))
            return busFault(a, true, address + done, n);
        done += n;
    }
    return 0;
}

// Shared body of the read functions of a fixed width and of the plain one, which passes 0 bytes to
// ask for the core's own width. The value is written just on success.
std::int32_t readMemory(const char* name, DalvornHandle handle, std::uint64_t address, std::uint64_t* value, unsigned bytes)
{
    Call call(name, hex(address));
    // An injected result comes before every check, so it also answers for a bad handle or a
    // running core. A result of 0 is possible too: the call then reports success without touching
    // the value.
    if (const std::int32_t r = call.injected(); r >= 0)
        return call.done(fail(valid(handle), r, std::string(name) + " failed (injected)"));
    Access* a = valid(handle);
    // Without a valid handle the text goes to initError, where GetErrorMessage finds it for that
    // same handle.
    if (!a || !value)
        return call.done(fail(a, 2, "invalid handle or argument"));
    if (!bytes)
        bytes = a->widthBytes;
    Target t;
    if (const std::int32_t r = halted(a, t))
        return call.done(r);
    std::uint64_t got = 0;
    if (!t.processor->busRead(address, bytes, &got))
        return call.done(busFault(a, false, address, bytes));
    *value = stuck(got, bytes);
    call.out(hex(*value));
    return call.done(0);
}

std::int32_t writeMemory(const char* name, DalvornHandle handle, std::uint64_t address, std::uint64_t value, unsigned bytes)
{
    Call call(name, hex(address) + ", " + hex(value));
    if (const std::int32_t r = call.injected(); r >= 0)
        return call.done(fail(valid(handle), r, std::string(name) + " failed (injected)"));
    Access* a = valid(handle);
    if (!a)
        return call.done(fail(a, 2, "invalid handle"));
    if (!bytes)
        bytes = a->widthBytes;
    Target t;
    if (const std::int32_t r = halted(a, t))
        return call.done(r);
    // Refuses a value with bits above the access width instead of cutting it: 0x100 in an 8-bit
    // write leaves 0x100 after the mask and answers 1.
    if (value & ~widthMask(bytes))
        return call.done(fail(a, 1, "value " + hex(value) + " does not fit " + std::to_string(8 * bytes) + " bits"));
    if (!t.processor->busWrite(address, bytes, value))
        return call.done(busFault(a, true, address, bytes));
    return call.done(0);
}

// Runs body(a, t) on a halted core after the common checks; the name is logged with arguments.
template <class Body>
std::int32_t access(const char* name, DalvornHandle handle, std::string arguments, Body body)
{
    // The Call is made first so that refused calls are logged too, and it holds the lock while
    // body runs. body gets it to add the out-value to the log line.
    Call call(name, std::move(arguments));
    if (const std::int32_t r = call.injected(); r >= 0)
        return call.done(fail(valid(handle), r, std::string(name) + " failed (injected)"));
    Access* a = valid(handle);
    if (!a)
        return call.done(fail(a, 2, "invalid handle"));
    Target t;
    if (const std::int32_t r = halted(a, t))
        return call.done(r);
    return call.done(body(a, t, call));
}

} // namespace

extern "C" DalvornUProc** DALVORN_GetUProcList(void)
{
    constexpr std::size_t count = std::size(kCores);
    // One block per call: the pointer array, then the records.
    auto** list = new (std::nothrow) DalvornUProc*[count + 1];
    if (!list)
        return nullptr;
    auto* records = new (std::nothrow) DalvornUProc[count];
    // Either allocation can fail; the first is then given back and the caller gets null instead of
    // an exception crossing the C interface.
    if (!records) {
        delete[] list;
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Core& c = kCores[i];
        // The texts are literals of the core table, so just their pointers are copied and freeing
        // the list leaves them alone.
        records[i] = DalvornUProc{nullptr, c.key, c.shortName, c.description, c.vendor, c.dataWidth, c.addressWidth,
                                  c.capabilities};
        list[i] = &records[i];
    }
    list[count] = nullptr;
    return list;
}

extern "C" void DALVORN_FreeUProcList(DalvornUProc** list)
{
    if (!list)
        return;
    // The first pointer is the start of the record array, so it frees all records at once. The
    // list must therefore come back with list[0] as it was handed out.
    delete[] list[0];
    delete[] list;
}

extern "C" std::int32_t DALVORN_Init(DalvornHandle* handle, const char* core, const char* board, const char* device)
{
    Call call("DALVORN_Init", quoted(core) + ", " + quoted(board) + ", " + quoted(device));
    // Cleared before anything can fail, so the caller holds null after every refused Init and can
    // pass that null to GetErrorMessage to get the reason.
    if (handle)
        *handle = nullptr;
    if (const std::int32_t r = call.injected(); r >= 0)
        return call.done(fail(nullptr, r, "DALVORN_Init failed (injected)"));
    if (!handle)
        return call.done(fail(nullptr, 2, "no place for the handle"));
    const Core* c = findCore(core);
    if (!c)
        return call.done(fail(nullptr, 2, "unknown core '" + std::string(core ? core : "") + "'"));
    // Just the presence of a device name is checked here; whether the board has it shows at the
    // first access, through locate().
    if (!device || !*device)
        return call.done(fail(nullptr, 2, "no device given"));
    auto* a = new Access{c->key, board ? board : "", device, static_cast<unsigned>(c->dataWidth / 8), {}};
    S().handles.insert(a);
    *handle = a;
    return call.done(0);
}

extern "C" std::int32_t DALVORN_Close(DalvornHandle handle)
{
    Call call("DALVORN_Close", "");
    // Unknown and already closed handles are ignored and answer 0 as well. The handle leaves the
    // set before the delete, so valid() no longer finds it.
    if (Access* a = valid(handle)) {
        S().handles.erase(a);
        delete a;
    }
    return call.done(0);
}

// Does not use access() because that needs a halted core, and halting it is the task here. The
// core stays as it was unless the target is found and the chain answers.
extern "C" std::int32_t DALVORN_EnterDebug(DalvornHandle handle)
{
    Call call("DALVORN_EnterDebug", "");
    if (const std::int32_t r = call.injected(); r >= 0)
        return call.done(fail(valid(handle), r, "DALVORN_EnterDebug failed (injected)"));
    Access* a = valid(handle);
    if (!a)
        return call.done(fail(a, 2, "invalid handle"));
    Target t;
    if (const std::int32_t r = locate(a, t))
        return call.done(r);
    if (const std::int32_t r = checkChain(a, t))
        return call.done(r);
    t.processor->setHalted(true);
    return call.done(0);
}

extern "C" std::int32_t DALVORN_ExitDebug(DalvornHandle handle)
{
    // Needs a halted core like the other accesses, so leaving debug mode twice answers 1 the
    // second time.
    return access("DALVORN_ExitDebug", handle, "", [](Access*, Target& t, Call&) {
        t.processor->setHalted(false);
        return 0;
    });
}

extern "C" std::int32_t DALVORN_GetDebugIDLL(DalvornHandle handle, std::uint64_t* id)
{
    return access("DALVORN_GetDebugIDLL", handle, "", [id](Access* a, Target& t, Call& call) {
        // The place for the value is checked in the body, after the common checks, so a running
        // core is reported before a null pointer.
        if (!id)
            return fail(a, 2, "no place for the value");
        *id = t.processor->debugId();
        call.out(hex(*id));
        return 0;
    });
}

extern "C" std::int32_t DALVORN_ReadPCLL(DalvornHandle handle, std::uint64_t* pc)
{
    return access("DALVORN_ReadPCLL", handle, "", [pc](Access* a, Target& t, Call& call) {
        if (!pc)
            return fail(a, 2, "no place for the value");
        *pc = t.processor->pc();
        call.out(hex(*pc));
        return 0;
    });
}

extern "C" std::int32_t DALVORN_WritePCLL(DalvornHandle handle, std::uint64_t pc)
{
    return access("DALVORN_WritePCLL", handle, hex(pc), [pc](Access*, Target& t, Call&) {
        t.processor->setPc(pc);
        return 0;
    });
}

extern "C" std::int32_t DALVORN_SetBreakpointLL(DalvornHandle handle, std::uint64_t address)
{
    return access("DALVORN_SetBreakpointLL", handle, hex(address), [address](Access*, Target& t, Call&) {
        t.processor->setBreakpoint(address);
        return 0;
    });
}

extern "C" std::int32_t DALVORN_ReadRegisterLL(DalvornHandle handle, std::uint32_t reg, std::uint64_t* value)
{
    return access("DALVORN_ReadRegisterLL", handle, std::to_string(reg), [reg, value](Access* a, Target& t, Call& call) {
        if (!value)
            return fail(a, 2, "no place for the value");
        // A refused register number answers 1, a plain failure, while a null pointer answers 2.
        if (!t.processor->readRegister(reg, value))
            return fail(a, 1, "the core has no register " + std::to_string(reg));
        call.out(hex(*value));
        return 0;
    });
}

extern "C" std::int32_t DALVORN_WriteRegisterLL(DalvornHandle handle, std::uint32_t reg, std::uint64_t value)
{
    return access("DALVORN_WriteRegisterLL", handle, std::to_string(reg) + ", " + hex(value),
                  [reg, value](Access* a, Target& t, Call&) {
                      if (!t.processor->writeRegister(reg, value))
                          return fail(a, 1, "the core has no register " + std::to_string(reg));
                      return 0;
                  });
}

extern "C" std::int32_t DALVORN_ReadMemory8LL(DalvornHandle h, std::uint64_t address, std::uint64_t* value)
{
    return readMemory("DALVORN_ReadMemory8LL", h, address, value, 1);
}
extern "C" std::int32_t DALVORN_ReadMemory16LL(DalvornHandle h, std::uint64_t address, std::uint64_t* value)
{
    return readMemory("DALVORN_ReadMemory16LL", h, address, value, 2);
}
extern "C" std::int32_t DALVORN_ReadMemory32LL(DalvornHandle h, std::uint64_t address, std::uint64_t* value)
{
    return readMemory("DALVORN_ReadMemory32LL", h, address, value, 4);
}
extern "C" std::int32_t DALVORN_ReadMemory64LL(DalvornHandle h, std::uint64_t address, std::uint64_t* value)
{
    return readMemory("DALVORN_ReadMemory64LL", h, address, value, 8);
}
extern "C" std::int32_t DALVORN_ReadMemoryLL(DalvornHandle h, std::uint64_t address, std::uint64_t* value)
{
    return readMemory("DALVORN_ReadMemoryLL", h, address, value, 0);
}
extern "C" std::int32_t DALVORN_WriteMemory8LL(DalvornHandle h, std::uint64_t address, std::uint64_t value)
{
    return writeMemory("DALVORN_WriteMemory8LL", h, address, value, 1);
}
extern "C" std::int32_t DALVORN_WriteMemory16LL(DalvornHandle h, std::uint64_t address, std::uint64_t value)
{
    return writeMemory("DALVORN_WriteMemory16LL", h, address, value, 2);
}
extern "C" std::int32_t DALVORN_WriteMemory32LL(DalvornHandle h, std::uint64_t address, std::uint64_t value)
{
    return writeMemory("DALVORN_WriteMemory32LL", h, address, value, 4);
}
extern "C" std::int32_t DALVORN_WriteMemory64LL(DalvornHandle h, std::uint64_t address, std::uint64_t value)
{
    return writeMemory("DALVORN_WriteMemory64LL", h, address, value, 8);
}
extern "C" std::int32_t DALVORN_WriteMemoryLL(DalvornHandle h, std::uint64_t address, std::uint64_t value)
{
    return writeMemory("DALVORN_WriteMemoryLL", h, address, value, 0);
}

extern "C" std::int32_t DALVORN_LoadMemoryLL(DalvornHandle handle, std::uint64_t address, const std::uint8_t* data,
                                             std::uint64_t length)
{
    return access("DALVORN_LoadMemoryLL", handle, hex(address) + ", " + hex(length),
                  [=](Access* a, Target& t, Call&) {
                      // A null pointer is accepted with a length of 0, when nothing is read from
                      // it.
                      if (!data && length)
                          return fail(a, 2, "no data");
                      return writeBlock(a, *t.processor, address, data, length);
                  });
}

extern "C" std::int32_t DALVORN_SaveMemoryLL(DalvornHandle handle, std::uint64_t address, std::uint8_t* buffer,
                                             std::uint64_t size)
{
    return access("DALVORN_SaveMemoryLL", handle, hex(address) + ", " + hex(size), [=](Access* a, Target& t, Call&) {
        if (!buffer && size)
            return fail(a, 2, "no buffer");
        return readBlock(a, *t.processor, address, buffer, size);
    });
}

extern "C" std::int32_t DALVORN_RunProgramLL(DalvornHandle handle, std::uint64_t address, const std::uint8_t* data,
                                             std::uint64_t length, std::uint64_t start, std::uint64_t stop)
{
    return access("DALVORN_RunProgramLL", handle,
                  hex(address) + ", " + hex(length) + ", " + hex(start) + ", " + hex(stop),
                  [=](Access* a, Target& t, Call& call) {
                      if (!data && length)
                          return fail(a, 2, "no program");
                      // The image is loaded over the bus first: a faulting region fails the run.
                      if (const std::int32_t r = writeBlock(a, *t.processor, address, data, length))
                          return r;
                      // run() gets the image as well as the addresses. The program counter it
                      // leaves is logged, so a test can see where the program stopped.
                      t.processor->run(address, data, length, start, stop);
                      call.out("pc " + hex(t.processor->pc()));
                      return 0;
                  });
}

extern "C" const char* DALVORN_GetErrorMessage(DalvornHandle handle, std::int32_t* code)
{
    State& s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Returns before code is set, so a caller sees the loss by the unchanged code.
    if (s.textLost)
        return "";
    Access* a = valid(handle);
    if (code)
        *code = 0;
    // Points into the stored text: it holds until the next failure recorded in the same place, or
    // until the handle is closed. A caller that needs it longer must copy it.
    return a ? a->error.c_str() : s.initError.c_str();
}

extern "C" std::int32_t DalvornSim_CallLogCount(void)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    return static_cast<std::int32_t>(S().log.size());
}

extern "C" const char* DalvornSim_CallLogLine(std::int32_t index)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    if (index < 0 || static_cast<size_t>(index) >= S().log.size())
        return "";
    return S().log[static_cast<size_t>(index)].c_str();
}

extern "C" void DalvornSim_ClearCallLog(void)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    S().log.clear();
}

extern "C" std::int32_t DalvornSim_InjectResult(const char* function, std::int32_t result, std::int32_t skip)
{
    static const std::set<std::string> kNames = {
        "DALVORN_Init", "DALVORN_EnterDebug", "DALVORN_ExitDebug", "DALVORN_GetDebugIDLL", "DALVORN_ReadPCLL",
        "DALVORN_WritePCLL", "DALVORN_SetBreakpointLL", "DALVORN_ReadRegisterLL", "DALVORN_WriteRegisterLL",
        "DALVORN_ReadMemory8LL", "DALVORN_ReadMemory16LL", "DALVORN_ReadMemory32LL", "DALVORN_ReadMemory64LL",
        "DALVORN_ReadMemoryLL", "DALVORN_WriteMemory8LL", "DALVORN_WriteMemory16LL", "DALVORN_WriteMemory32LL",
        "DALVORN_WriteMemory64LL", "DALVORN_WriteMemoryLL", "DALVORN_LoadMemoryLL", "DALVORN_SaveMemoryLL",
        "DALVORN_RunProgramLL"};
    // Names outside the set are refused because no code looks for an injection under them;
    // DALVORN_Close is one.
    if (!function || !kNames.count(function) || skip < 0)
        return 1;
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    S().injections[function].emplace_back(result, skip);
    return 0;
}

extern "C" void DalvornSim_SetStuckDataBit(std::int32_t bit, std::int32_t level)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    // A bit outside 0 to 63 also removes the fault, which keeps the shift in stuck() within 64
    // bits.
    S().stuckBit = bit >= 0 && bit < 64 ? bit : -1;
    S().stuckLevel = level ? 1 : 0;
}

extern "C" void DalvornSim_SetErrorTextLost(std::int32_t lost)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    S().textLost = lost != 0;
}

extern "C" void DalvornSim_Reset(void)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    State& s = S();
    // Open handles and their error texts survive a reset, so a test need not open its access
    // again. stuckLevel has no effect while stuckBit is -1.
    s.log.clear();
    s.injections.clear();
    s.stuckBit = -1;
    s.textLost = false;
}
