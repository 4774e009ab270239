// The debug port of a MIPS32 microcontroller: a chip TAP (5-bit IR) whose switch instruction hands
// the port to the EJTAG TAP, and an EJTAG unit that resets the core into debug mode and lets the
// debugger answer the core's accesses to the debug segment (0xFF200000..0xFF3FFFFF).
//
// EJTAG instructions: IDCODE 00001, IMPCODE 00011, ADDRESS 01000, DATA 01001, CONTROL 01010,
// ALL 01011 (control [31..0], data [63..32], address [95..64]), EJTAGBOOT 01100, NORMALBOOT 01101,
// FASTDATA 01110, PCSAMPLE 10100; the chip TAP's switch is 00101 (taken at Update-DR). A TAP reset
// gives the port back to the chip TAP.
//
// Control register: PrAcc (18) reads 1 while an access is pending, writing 0 completes it; PrRst
// (16) or PerRst (20) reset the core, which enters debug mode when EJTAGBOOT was selected; EjtagBrk
// (12) requests a break and reads 1 until the core is in debug mode; DM (3) reads 1 in debug mode.
//
// In debug mode the core fetches from the debug segment; each completed fetch hands a word that a
// small executor runs (LUI, ORI, JR with its delay slot, MFC0 of the Debug register, SW/SH/SB,
// LW/LH/LB, DERET) on the processor's registers $0..$31. A store to the debug segment becomes a
// pending access after the next fetch (as in the core's pipeline); addresses in kseg0/kseg1 reach
// physical memory through the bus. A load or store that faults there (a fault region of the
// processor) is a data bus error in debug mode: the load's register keeps its value, the Debug
// register's DExcCode (bits 14:10) becomes 7, and the core's next fetch is at the debug exception
// vector 0xFF200200 (ProbTrap) instead of the word after it.
#pragma once

#include "shiftregister.h"

#include <boardsim/board.h>

#include <optional>
#include <vector>

namespace boardsim::debug {

class Ejtag : public DebugLogic {
public:
    // Knobs: the Debug register reports no debug segment (bit 29); no access ever shows PrAcc; the
    // core never reaches debug mode; stores to the debug segment show another address.
    struct Knobs {
        bool noDebugSegment = false;
        bool noProcessorAccess = false;
        bool noDebugMode = false;
        bool storeElsewhere = false;
    };

    explicit Ejtag(Processor &core) : core_(core) {}

    Knobs &knobs() { return knobs_; }
    // Every word handed to the core by a completed fetch, in order.
    const std::vector<uint32_t> &wordLog() const { return words_; }
    void clearWordLog() { words_.clear(); }
    bool etapSelected() const { return etap_; }
    bool debugMode() const { return dm_; }
    // DExcCode of the Debug register: 7 after a data bus error, 0 after a reset.
    uint32_t exceptionCode() const { return excCode_; }

    bool updateIr(const BitVector &opcode) override;
    size_t drLength() const override;
    void captureDr() override;
    bool shiftDr(bool tdi) override;
    void updateDr() override;
    void reset() override;

private:
    struct Access {
        bool fetch = true;
        bool write = false;
        uint32_t address = 0;
        uint32_t data = 0;
        unsigned bytes = 4;
    };

    uint32_t control() const;
    void writeControl(uint32_t value);
    void enterDebugMode();
    void complete(uint32_t data);
    void execute(uint32_t word);
    void nextFetch();
    bool load(uint32_t address, unsigned bytes, uint32_t *value);
    bool store(uint32_t address, unsigned bytes, uint32_t value);
    void busError();
    uint32_t reg(unsigned n) const;
    void setReg(unsigned n, uint32_t value);

    Processor &core_;
    Knobs knobs_;
    bool etap_ = false;
    unsigned instruction_ = 0;
    size_t length_ = 1;
    ShiftRegister shift_;
    bool ejtagBoot_ = false;
    bool dm_ = false;
    bool breakRequest_ = false;
    uint32_t probe_ = 0; // ProbEn/ProbTrap/Rocc as last written
    std::optional<Access> pending_;
    std::optional<Access> delayedStore_;
    uint32_t pc_ = 0;
    std::optional<uint32_t> branch_; // the target after the delay slot
    bool inDelaySlot_ = false;
    bool excepted_ = false; // the word just run took a debug-mode exception
    uint32_t excCode_ = 0;
    uint32_t ejtagData_ = 0;
    uint32_t ejtagAddress_ = 0;
    std::vector<uint32_t> words_;
};

} // namespace boardsim::debug
