/*
 * Models the debug side of a Cortex-M processor and builds it from board-file options. Accesses
 * from the debug port's memory ports enter through read and write. Word accesses try the system
 * control space first, and what it does not claim goes on to the processor's bus, past the netX
 * write gate when that is fitted. Halting, register transfers and the access key share state in
 * one bus object, so order matters: halt the core, load DCRDR before a register write, then write
 * DCRSR. The factory parses all options before it creates anything.
 */
#include "cortexm.h"

#include "boardline.h"

#include <cstdlib>

namespace boardsim::debug {

namespace {

constexpr uint32_t kCpuid = 0xE000ED00, kDhcsr = 0xE000EDF0, kDcrsr = 0xE000EDF4, kDcrdr = 0xE000EDF8,
                   kDemcr = 0xE000EDFC;
constexpr uint32_t kNetxKey = 0xFF4012C0;

} // namespace

bool CortexMBus::protectedAddress(uint32_t a)
{
    if (a == 0xFF0016B0 || a == 0xFF0016B4 || a == 0xFF0016B8 || a == kNetxKey || a == 0xFF401480)
        return true;
    if ((a >= 0xFF401000 && a <= 0xFF4010FC) || (a >= 0xFF401100 && a <= 0xFF4011B8) ||
        (a >= 0xFF401300 && a <= 0xFF401344))
        return true;
    // Only every second word of this block counts: 0xFF401200 and 0xFF401208 match, 0xFF401204
    // does not. The tests expect a word-aligned address, which write provides by masking.
    return a >= 0xFF401200 && a <= 0xFF401270 && a % 8 == 0;
}

uint32_t CortexMBus::dhcsr() const
{
    // After 0xA05F0003 has halted the core and one transfer has completed, this reads 0x00030003.
    return control_ | (ready_ ? 1u << 16 : 0u) | (core_.halted() ? 1u << 17 : 0u);
}

void CortexMBus::transfer(uint32_t dcrsr)
{
    // Cleared first, so a transfer refused on a running core leaves S_REGRDY at 0 and DCRDR as it
    // was.
    ready_ = false;
    if (!core_.halted() || knobs_.neverReady)
        return;
    const unsigned sel = dcrsr & 0x7Fu;
    const bool write = dcrsr & (1u << 16);
    if (sel == 15) {
        if (write)
            core_.setPc(dcrdr_);
        else
            dcrdr_ = static_cast<uint32_t>(core_.pc());
    } else if (sel < 15) {
        // A register the processor cannot read gives 0 in DCRDR, and the transfer still ends
        // ready.
        uint64_t v = 0;
        if (write)
            core_.writeRegister(sel, dcrdr_);
        else
            dcrdr_ = core_.readRegister(sel, &v) ? static_cast<uint32_t>(v) : 0;
    } else if (write) {
        special_[sel] = dcrdr_;
    } else {
        // Looked up with find so that reading a selector never written gives 0 without adding an
        // entry.
        auto it = special_.find(sel);
        dcrdr_ = it == special_.end() ? 0 : it->second;
    }
    ready_ = true;
}

bool CortexMBus::scsRead(uint32_t address, uint32_t *value)
{
    switch (address) {
    case kCpuid: *value = cpuid_; return true;
    case kDhcsr: *value = dhcsr(); return true;
    case kDcrsr: *value = 0; return true;
    case kDcrdr: *value = dcrdr_; return true;
    case kDemcr: *value = demcr_; return true;
    default: return false;
    }
}

bool CortexMBus::scsWrite(uint32_t address, uint32_t value)
{
    switch (address) {
    case kDhcsr:
        // A write without the key changes nothing but still succeeds on the bus, so the debugger
        // sees no fault.
        if ((value >> 16) != 0xA05F)
            return true;
        // Tested before C_HALT: 0xA05F0002 asks for a halt without C_DEBUGEN and therefore lets
        // the core run.
        if (!(value & 1u)) {
            control_ = 0;
            core_.setHalted(false);
        } else if (value & 2u) {
            if (knobs_.noHalt) {
                // The mask 0xD drops C_HALT, so 0xA05F0003 leaves control_ at 1 and the core keeps
                // its state.
                control_ = value & 0xDu;
            } else {
                control_ = value & 0xFu;
                core_.setHalted(true);
            }
        } else if (core_.halted() && knobs_.noRun) {
            control_ = 0;
        } else {
            control_ = value & 0xFu;
            core_.setHalted(false);
        }
        return true;
    case kDcrsr: transfer(value); return true;
    case kDcrdr: dcrdr_ = value; return true;
    case kDemcr: demcr_ = value; return true;
    case kCpuid: return true;
    default: return false;
    }
}

bool CortexMBus::read(uint32_t address, unsigned bytes, uint32_t *value)
{
    // Byte and halfword accesses to these addresses skip the debug registers and reach the
    // processor's bus.
    if (bytes == 4 && scsRead(address, value))
        return true;
    if (knobs_.netx && address == kNetxKey) {
        // Wraps modulo 2^32. The multiplier less one is even and the increment odd, so a key
        // always differs from the one before it.
        key_ = key_ * 0x343FDu + 0x269EC3u;
        *value = key_;
        keyState_ = Key::Read;
        return true;
    }
    keyState_ = Key::None;
    uint64_t v = 0;
    const bool ok = core_.busRead(address, bytes, &v);
    *value = static_cast<uint32_t>(v);
    return ok;
}

bool CortexMBus::write(uint32_t address, unsigned bytes, uint32_t value)
{
    if (bytes == 4 && scsWrite(address, value))
        return true;
    // Masking to the word also covers narrow writes: one to 0xFF4012C2 is treated as one to
    // 0xFF4012C0.
    if (knobs_.netx && protectedAddress(address & ~3u)) {
        const Key was = keyState_;
        // Any write in the protected set uses up the key state, so each protected write needs its
        // own key read and write-back.
        keyState_ = Key::None;
        if ((address & ~3u) == kNetxKey) {
            if (was == Key::Read && value == key_)
                keyState_ = Key::Armed;
            return true;
        }
        // A refused write returns true, so it can be noticed only by reading the address back.
        if (was != Key::Armed || knobs_.locked)
            return true;
    }
    keyState_ = Key::None;
    return core_.busWrite(address, bytes, value);
}

std::unique_ptr<DebugLogic> makeCortexM(Processor &core, int irLength, const std::vector<std::string> &options,
                                        std::string *error)
{
    auto fail = [&](const std::string &text) {
        *error = text;
        return std::unique_ptr<DebugLogic>();
    };
    if (irLength != 4)
        return fail("the cortexm model needs a device with a 4-bit instruction register");
    uint64_t idr = 0x24770011, base = 0xE00FF003, cpuid = 0x412FC231, dpidr = 0x4BA00477, moduleId = 0x19DC810F;
    uint64_t waits = 0, ack = 0;
    bool forced = false, module = false, noPowerAck = false;
    std::vector<unsigned> aps;
    CortexMKnobs knobs;
    for (size_t i = 0; i < options.size(); ++i) {
        const std::string &o = options[i];
        const bool valued = o == "ap" || o == "idr" || o == "base" || o == "cpuid" || o == "dpidr" || o == "waits" ||
                            o == "ack" || o == "moduleid";
        // Checked before any branch below reads options[i + 1].
        if (valued && i + 1 >= options.size())
            return fail("value of '" + o + "' missing");
        uint64_t n = 0;
        // The conditions do the parsing, which is why most branches are empty; a value that fails
        // to parse falls through to the error for valued options.
        if (o == "ap" && parseNumber(options[i + 1], 255, n))
            aps.push_back(static_cast<unsigned>(n));
        else if (o == "idr" && parseNumber(options[i + 1], 0xFFFFFFFF, idr)) {
        } else if (o == "base" && parseNumber(options[i + 1], 0xFFFFFFFF, base)) {
        } else if (o == "cpuid" && parseNumber(options[i + 1], 0xFFFFFFFF, cpuid)) {
        } else if (o == "dpidr" && parseNumber(options[i + 1], 0xFFFFFFFF, dpidr)) {
        } else if (o == "waits" && parseNumber(options[i + 1], 1000000, waits)) {
        } else if (o == "moduleid" && parseNumber(options[i + 1], 0xFFFFFFFF, moduleId)) {
            module = true;
        } else if (o == "ack" && options[i + 1].size() == 3 && options[i + 1].find_first_not_of("01") == std::string::npos) {
            // Read as binary with the leftmost digit highest: "100" gives 4.
            ack = std::strtoull(options[i + 1].c_str(), nullptr, 2);
            forced = true;
        } else if (valued) {
            return fail("bad cortexm value '" + o + " " + options[i + 1] + "'");
        } else if (o == "module") {
            module = true;
        } else if (o == "nopowerack") {
            noPowerAck = true;
        } else if (o == "nohalt") {
            knobs.noHalt = true;
        } else if (o == "norun") {
            knobs.noRun = true;
        } else if (o == "notready") {
            knobs.neverReady = true;
        } else if (o == "netx90") {
            knobs.netx = true;
        } else if (o == "locked") {
            knobs.locked = true;
        } else {
            return fail("bad cortexm option '" + o +
                        "' (ap N, idr V, base V, cpuid V, dpidr V, waits N, ack BITS, nopowerack, module, moduleid V, "
                        "nohalt, norun, notready, netx90, locked)");
        }
        if (valued)
            ++i;
    }
    if (aps.empty())
        aps.push_back(0);
    auto dap = std::make_unique<CortexMDap>(core, static_cast<uint32_t>(cpuid), static_cast<uint32_t>(dpidr));
    dap->bus().knobs() = knobs;
    // All ports are given the same bus, so a halt or key sequence begun through one port carries
    // over to the others.
    for (unsigned n : aps)
        dap->addAp(n, std::make_unique<MemAp>(dap->bus(), static_cast<uint32_t>(idr), static_cast<uint32_t>(base)));
    dap->knobs().waits = static_cast<unsigned>(waits);
    // -1 means no forced acknowledge, since 0 is a possible forced value ("000").
    dap->knobs().forcedAck = forced ? static_cast<int>(ack) : -1;
    dap->knobs().noPowerAck = noPowerAck;
    if (module)
        dap->fitModule(static_cast<uint32_t>(moduleId));
    return dap;
}

Dap *cortexMDap(DebugLogic *logic) { return dynamic_cast<Dap *>(logic); }

CortexMBus *cortexMBus(DebugLogic *logic)
{
    // The bus exists only in CortexMDap, so the cast must be to that type; a null logic gives
    // null.
    auto *d = dynamic_cast<CortexMDap *>(logic);
    return d ? &d->bus() : nullptr;
}

} // namespace boardsim::debug
