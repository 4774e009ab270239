// An ARM core on the board's processor model: runs ARM words (and the Thumb words of a state
// switch) on the processor's registers, program counter and bus. The debug-logic models of ARM
// cores feed it the words they are given (instruction stuffing) or let it run from memory.
//
// ARM state: data processing (immediate and shifted-register operands, flags), MRS/MSR of the
// CPSR, loads and stores of 8, 16 and 32 bits (immediate or register offsets, pre/post indexing,
// write-back, signed loads), LDM/STM, B/BL with conditions, BX (bit 0 enters Thumb state),
// MRC/MCR of coprocessor 14 to the model's debug registers. Thumb state: BX and the high-register
// MOV/ADD/CMP. r15 reads as the word's address + 8 (+ 4 in Thumb state).
#pragma once

#include <boardsim/processor.h>

#include <cstdint>
#include <functional>

namespace boardsim::debug {

class ArmExecutor {
public:
    enum class State { Arm, Thumb, Jazelle };
    enum class Outcome { Done, Undefined, BusFault, Runaway };

    explicit ArmExecutor(Processor &core) : core_(core) {}

    // Coprocessor 14 (the debug registers): the model's answers; false makes the word undefined.
    std::function<bool(unsigned crn, unsigned crm, unsigned opc2, uint32_t *value)> readCp14;
    std::function<bool(unsigned crn, unsigned crm, unsigned opc2, uint32_t value)> writeCp14;

    // Where run() fetches its words (a cache of the model); the processor's bus when not set.
    std::function<bool(uint32_t address, uint32_t *word)> fetch;

    // Runs one word as if fetched from address (the PC is set to address first, and after the
    // word it holds the next address unless the word branched). In Thumb state the low half-word
    // runs.
    Outcome execute(uint32_t word, uint32_t address);
    // Runs from memory at the PC until stop(pc) is true, at most maxSteps words (else Runaway).
    Outcome run(const std::function<bool(uint32_t pc)> &stop, uint64_t maxSteps);

    // True when the word's condition holds for the current flags.
    bool passes(uint32_t word) const { return condition(word >> 28); }

    uint32_t reg(unsigned n) const;
    void setReg(unsigned n, uint32_t value);
    uint32_t cpsr() const { return cpsr_; }
    void setCpsr(uint32_t value) { cpsr_ = value; }
    State state() const { return state_; }
    void setState(State state) { state_ = state; }
    // A core stuck in its state ignores switches out of Thumb or Jazelle state.
    void setStuck(bool stuck) { stuck_ = stuck; }
    uint64_t steps() const { return steps_; }
    // True when the last word executed wrote the PC.
    bool branched() const { return branched_; }

private:
    bool condition(uint32_t cond) const;
    Outcome arm(uint32_t word, uint32_t address);
    Outcome thumb(uint16_t half, uint32_t address);
    uint32_t shifted(uint32_t word, bool &carry) const;
    void setNZ(uint32_t value);
    void branchExchange(uint32_t target);

    Processor &core_;
    uint32_t cpsr_ = 0xD3; // supervisor mode, interrupts off
    State state_ = State::Arm;
    bool stuck_ = false;
    uint32_t pcRead_ = 0; // what r15 reads during the word
    bool branched_ = false;
    uint64_t steps_ = 0;
};

} // namespace boardsim::debug
