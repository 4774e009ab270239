// The JTAG emulation logic of a DSP core (5-bit core IR), alone or behind a system debug unit.
//
// Register bits are scanned most significant first (the identification word least significant
// first). Core instructions: IDCODE 00010 (32), DBGCTL 00100 (16), DBGSTAT 01100 (16), EMUIR 01000 (32),
// EMUDAT 10100 (40 bits: data word, EMUDOF at 32, EMUDIF at 33; 32 bits while DBGCTL bits 7 and 8
// are clear), EMUPC 11110 (32).
//
// Behind the debug unit the port starts with the unit's 5-bit IR, whose SDU_CTL 00101 (16 bits)
// links the core when bit 1 of the written value is set; linked, the IR is 15 bits (the core's
// opcode between "11111" on either side) and every core register lies in bits 1 and up of a data
// register two bits longer.
//
// A DBGCTL write with bit 2 set puts the core into emulation (DBGSTAT bit 4); DBGSTAT bit 12 shows
// a core held in reset. A stuffed load or store whose bus access faults changes nothing and sets
// the core fault, DBGSTAT bit 14, until DBGSTAT is next captured. EMUIR keeps the words of its
// last two updates as a pair; each TCK in Run-Test/Idle in emulation runs the pair, the later word
// first. The executor knows the register
// half loads, the EMUDAT moves, the R0 loads and stores through P0 (with post-increment), and
// the no-op; registers are the processor's 0..63 (group * 8 + index, R0 = 0, P0 = 8).
#pragma once

#include "shiftregister.h"

#include <boardsim/board.h>

#include <vector>

namespace boardsim::debug {

class Emulation : public DebugLogic {
public:
    struct Knobs {
        bool coreInReset = false;
        bool noEmulation = false;
    };

    // behindUnit: the port starts at the debug unit; linked: the unit links the core from the start.
    Emulation(Processor &core, bool behindUnit, bool linked) : core_(core), unit_(behindUnit), linked_(linked) {}

    Knobs &knobs() { return knobs_; }
    bool linked() const { return linked_; }
    bool inEmulation() const { return emulation_; }
    // Every stuffed word the core ran, in order.
    const std::vector<uint32_t> &runLog() const { return run_; }
    void clearRunLog() { run_.clear(); }

    size_t irLength(size_t bsdlLength) const override;
    bool opcodeLengthAllowed(size_t bits, size_t bsdlLength) const override;
    bool updateIr(const BitVector &opcode) override;
    size_t drLength() const override;
    void captureDr() override;
    bool shiftDr(bool tdi) override;
    void updateDr() override;
    void runTestIdle(uint64_t tcks) override;
    void reset() override;

private:
    size_t coreLength() const;
    size_t position(size_t bit) const;
    void place(uint64_t value);
    uint64_t taken() const;
    void execute(uint32_t word);
    uint32_t reg(unsigned n) const;
    void setReg(unsigned n, uint32_t value);

    Processor &core_;
    bool unit_;
    bool linked_;
    Knobs knobs_;
    unsigned instruction_ = 0;
    bool unitControl_ = false; // the unit's SDU_CTL is selected
    ShiftRegister shift_;
    uint32_t dbgctl_ = 0;
    bool emulation_ = false;
    uint32_t emuir_[2] = {0, 0}; // [0] the later word
    uint32_t emudat_ = 0;
    bool emudof_ = false;
    bool emudif_ = false;
    bool coreFault_ = false;
    std::vector<uint32_t> run_;
};

} // namespace boardsim::debug
