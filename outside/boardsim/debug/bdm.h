// A ColdFire processor behind a BDM interface module in the chain (8-bit instruction register;
// IDCODE and USERCODE come from the module's BSDL or the board file). The model serves the BDM
// register (10000000, 35 bits):
//
//   34 RST  33 control bit  32..17 the 16-bit word sent  16 answer status  15..0 answer data
//
// Every Update-DR drives the processor's reset from RST and, while the reset is released, sends the
// word to the processor's BDM command processor; what the processor shifts out during that word is
// kept for the next Capture-DR (status 0: valid, 1 with 0x0000: not ready, 0x0001: bus error, 0xFFFF:
// illegal command; 0 with 0xFFFF: command complete). The other cells hold what was last shifted in.
//
// Commands (big-endian memory on the processor's bus): WRITE and READ of 8/16/32 bits (0x1800,
// 0x1900 with the size 0x00, 0x40, 0x80), FILL and DUMP at the address of the last access advanced
// by the size (0x1C00, 0x1D00), WCREG/RCREG (0x2880/0x2980: 0x0000 and the register number first;
// register 0x80F is the program counter), WDMREG/RDMREG (0x2C80/0x2D80 or'ed with the register
// number; a write of register 0 with bit 0x10 halts the core, a read shows 0x10 while it is halted),
// GO (0x0C00, the core runs from the program counter) and NOP (0x0000). Results are shifted out by
// the words that follow (a long result in two words, high half first); such words only clock the
// result out. Out of reset the core runs.
#pragma once

#include <boardsim/board.h>
#include <boardsim/debuglogic.h>
#include <boardsim/processor.h>

#include "shiftregister.h"

#include <deque>
#include <map>
#include <vector>

namespace boardsim::debug {

class BdmModule : public DebugLogic {
public:
    // Knobs: the core ignores the halt bit; the next N results are answered with status 1 (bus
    // error) in place of their data.
    struct Knobs {
        bool noHalt = false;
        unsigned badAnswers = 0;
    };
    static constexpr unsigned kBdmRegister = 0x80;
    static constexpr uint16_t kProgramCounter = 0x80F;

    explicit BdmModule(Processor &core) : core_(core) { latched_.assign(35); }

    Knobs &knobs() { return knobs_; }
    // Every word sent to the processor, in order.
    const std::vector<uint16_t> &words() const { return words_; }
    void clearWords() { words_.clear(); }
    uint32_t controlRegister(uint16_t number) const;
    uint32_t debugModuleRegister(unsigned number) const;
    // Where the core was let run from (GO), in order.
    const std::vector<uint32_t> &starts() const { return starts_; }

    bool updateIr(const BitVector &opcode) override;
    size_t drLength() const override { return 35; }
    void captureDr() override;
    bool shiftDr(bool tdi) override { return shift_.shift(tdi); }
    void updateDr() override;
    void reset() override { selected_ = false; }

private:
    struct Answer {
        bool status;
        uint16_t data;
    };
    Answer receive(uint16_t word);
    void execute();
    void result(uint32_t value, unsigned bytes);
    bool access(bool write, uint32_t address, unsigned bytes, uint32_t *value);

    Processor &core_;
    Knobs knobs_;
    bool selected_ = false;
    ShiftRegister shift_;
    ShiftRegister latched_;
    bool inReset_ = false;
    Answer received_{true, 0};
    std::deque<Answer> out_;
    std::vector<uint16_t> command_; // the command word and its operands so far
    uint32_t lastAddress_ = 0;
    std::map<uint16_t, uint32_t> control_;
    std::map<unsigned, uint32_t> debugModule_;
    std::vector<uint16_t> words_;
    std::vector<uint32_t> starts_;
};

} // namespace boardsim::debug
