// A Cortex-M core behind its debug access port: the memory access ports reach the processor's bus,
// on which the system control space answers the debug registers.
//
// System control space (word accesses): DHCSR 0xE000EDF0 (writes need the key 0xA05F in bits
// 31:16; C_DEBUGEN bit 0, C_HALT bit 1 halts the core, clearing it lets the core run; reads add
// S_REGRDY bit 16 and S_HALT bit 17), DCRSR 0xE000EDF4 (REGSEL bits 6:0, REGWnR bit 16: moves a
// register to or from DCRDR while the core is halted, then S_REGRDY is set), DCRDR 0xE000EDF8,
// DEMCR 0xE000EDFC (kept), CPUID 0xE000ED00. REGSEL 0-14 are the processor's registers, 15 its
// program counter, the others (xPSR 16 starting at 0x01000000) are kept by the model. Every other
// address is the processor's memory (bus log, faulting regions).
//
// netX 90 protection: writes to the chip's protected addresses take only right after the access
// key at 0xFF4012C0 was read and written back unchanged (the two bus accesses just before);
// otherwise they change nothing. The key changes with every read.
//
// Knobs: the core never halts, never starts again (releasing the halt drops C_DEBUGEN), a register
// transfer never gets ready, the protection never opens.
#pragma once

#include "dap.h"

#include <string>
#include <vector>

namespace boardsim::debug {

struct CortexMKnobs {
    bool noHalt = false;
    bool noRun = false;
    bool neverReady = false;
    bool netx = false;
    bool locked = false; // netX 90: protected addresses never take a write
};

class CortexMBus : public MemoryBus {
public:
    CortexMBus(Processor &core, uint32_t cpuid) : core_(core), cpuid_(cpuid) {}
    bool read(uint32_t address, unsigned bytes, uint32_t *value) override;
    bool write(uint32_t address, unsigned bytes, uint32_t value) override;
    CortexMKnobs &knobs() { return knobs_; }
    uint32_t dhcsr() const;
    uint32_t demcr() const { return demcr_; }

    static bool protectedAddress(uint32_t address);

private:
    bool scsRead(uint32_t address, uint32_t *value);
    bool scsWrite(uint32_t address, uint32_t value);
    void transfer(uint32_t dcrsr);

    Processor &core_;
    uint32_t cpuid_;
    CortexMKnobs knobs_;
    uint32_t control_ = 0; // DHCSR bits 3:0
    bool ready_ = false;
    uint32_t dcrdr_ = 0, demcr_ = 0;
    std::map<unsigned, uint32_t> special_{{16, 0x01000000u}};
    // netX 90 access key: the value last read, and whether the last accesses armed a write.
    uint32_t key_ = 0x3C5A0001u;
    enum class Key { None, Read, Armed } keyState_ = Key::None;
};

// The DAP with the bus it reaches, so that both live as long as the device's logic.
class CortexMDap : public Dap {
public:
    CortexMDap(Processor &core, uint32_t cpuid, uint32_t dpidr) : Dap(dpidr), bus_(core, cpuid) {}
    CortexMBus &bus() { return bus_; }

private:
    CortexMBus bus_;
};

// The model of the board-file line "debug DEVICE cortexm OPTIONS" (see the README); null with
// *error set for a bad option.
std::unique_ptr<DebugLogic> makeCortexM(Processor &core, int irLength, const std::vector<std::string> &options,
                                        std::string *error);

// The DAP and bus of a device's cortexm model, null for other logic.
Dap *cortexMDap(DebugLogic *logic);
CortexMBus *cortexMBus(DebugLogic *logic);

} // namespace boardsim::debug
