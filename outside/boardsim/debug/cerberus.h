// The IO client of an 8-bit JTAG port that reaches a processor's on-chip debug system: the path
// instruction 11000000 selects an IO path with a 3-bit register, the IO instruction 11000001 shifts
// IO commands through a register of whatever length is shifted.
//
// The register holds the last bits shifted in (3 for the path, 64 or 56 for IO): other devices'
// bits that pass through it before its own are not part of a command. An IO command carries its
// 4-bit code in the first four of its own bits. A write command is decoded at
// Update-DR from the bits above the code, in the layout of the processor family:
// - C166 (IO path 2): codes 0 and 1 carry a 24-bit value in bits 7-30 with bit 31 set (code 1: the
//   address); code 1 without bit 31 names a program-counter target with its two low bytes exchanged,
//   which code 13 with 0x9F9D jumps to; codes 2 (a 16-bit word), 8 (a byte) and 13 carry their value
//   in bits 15-30.
// - TriCore (IO path 1): the last bit shifted is 0, the value lies right below it: 32 bits for codes
//   1 (the address) and 2 (a 32-bit word), 16 for codes 6 (a halfword) and 14, 12 for code 0 (0xC1
//   connects and halts the core).
// A read command answers within the same scan: after the first five bits, a set number of wait bits
// (1), a 0 and the data, least significant bit first (C166: codes 3 a 16-bit word at the address,
// 11 the status, 12 the low half of the program counter; TriCore: 5 a 32-bit word, 7 the halfword
// at the address in the high half, 11 the status). A read whose bus access faults, a read while
// another IO path is selected and every read with "never" shows wait bits that never end.
//
// The status (code 11): bit 0 the core is halted, bit 1 a write's bus access faulted since the last
// status read (the write changed nothing; reading the status clears the bit). A write has no answer
// of its own: the status read after it is its completion.
//
// C166: DBGSR at 0xF0FC (a write with bit 0 halts the core, 0 lets it run, and the core stops at
// once at an armed breakpoint; a read shows in bit 0 whether the core is halted), reads of 0xFE08
// give the high half of the program counter, the breakpoint registers 0xF0EE (low 16 bits), 0xF0EC
// (bits 16-23, bit 15 enables) and 0xF0F0 (control, bit 0 arms). Device line 1 (level 0 asserts)
// resets the debug system: IO path 0 and DBGSR 0; the core keeps its program counter.
// TriCore: the device's IDCODE picks the group that decides the program-counter address (reads and
// writes reach the program counter) and the address whose write resumes the core.
// Every other address is memory on the processor's bus; registers are reached as memory at their
// number, as the libraries address them.
#pragma once

#include <boardsim/board.h>

#include <string>
#include <vector>

namespace boardsim::debug {

struct CerberusOptions {
    bool tricore = false;
    unsigned waitBits = 1;
    bool neverEnds = false;  // reads show wait bits that never end
    bool neverHalts = false; // the core ignores every halt request
};

class Cerberus : public DebugLogic {
public:
    Cerberus(Processor &core, const Device &device, CerberusOptions options);

    // Every decoded command: "1 0xf0fc", "2 0x9", "3" (a read), "13 0x9f9d", "0 0xc1".
    const std::vector<std::string> &commandLog() const { return log_; }
    void clearCommandLog() { log_.clear(); }
    unsigned ioPath() const { return path_; }
    // Pulses of device line 1 (assert and release).
    unsigned resetPulses() const { return pulses_; }
    // The TriCore group's addresses of the program counter and of the resuming write.
    uint32_t pcAddress() const;
    uint32_t exitAddress() const;

    bool updateIr(const BitVector &opcode) override;
    size_t drLength() const override;
    void leadIn(size_t bits) override { leadIn_ = bits; }
    void captureDr() override;
    bool shiftDr(bool tdi) override;
    void updateDr() override;
    void reset() override;
    void setLine(int line, int level) override;

private:
    enum class Selected { None, Path, Io };
    uint64_t field(size_t lo, size_t count) const;
    void answer(unsigned code);
    void decodeC166(unsigned code);
    void decodeTriCore(unsigned code);
    void write(unsigned bytes, uint64_t value);
    bool readAt(unsigned bytes, uint64_t &value);
    void halt();
    uint64_t status();

    Processor &core_;
    const Device &device_;
    CerberusOptions options_;
    Selected selected_ = Selected::None;
    unsigned path_ = 0;
    std::vector<bool> in_; // the bits shifted in since Capture-DR, the first at 0
    size_t leadIn_ = 0;    // bits of the scan before the register's own (other devices')
    size_t base_ = 0;      // where field() counts from: the register's own first bit
    bool answering_ = false;
    bool silent_ = false; // no answer: ones
    uint64_t data_ = 0;
    unsigned dataBits_ = 0;
    uint64_t address_ = 0;
    uint64_t pcTarget_ = 0;
    bool writeFaulted_ = false;
    bool lineLow_ = false;
    unsigned pulses_ = 0;
    std::vector<std::string> log_;
};

} // namespace boardsim::debug
