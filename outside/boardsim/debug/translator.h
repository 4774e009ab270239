// The JTAG translator core of an FPGA: behind a user instruction, a 36-bit data register (bits 0-31
// a data word, bits 32-35 a command) turns shifts into accesses of the processor bus.
//
// Commands (taken at Update-DR): 0b1000 start, 0b0001 set the address, 0b0100 set the width (1 a
// byte, 2 a half-word, 3 a word), 0b0011 write the data word, 0b1011 start a read, 0b0000 idle.
// A read answers at the n-th Capture-DR after its start (n = rounds; 0: never) with 0b1000 and the
// data word, or 0b1110 when the bus faulted; other captures hold 0b0000.
#pragma once

#include <boardsim/board.h>

namespace boardsim::debug {

class Translator : public DebugLogic {
public:
    Translator(Processor &bus, BitVector opcode, unsigned rounds) : bus_(bus), opcode_(std::move(opcode)), rounds_(rounds) {}

    bool updateIr(const BitVector &opcode) override { return opcode == opcode_; }
    size_t drLength() const override { return 36; }
    void captureDr() override;
    bool shiftDr(bool tdi) override;
    void updateDr() override;
    void reset() override;
    void setLine(int line, int level) override;

private:
    Processor &bus_;
    BitVector opcode_;
    unsigned rounds_;
    uint64_t reg_ = 0;
    uint64_t address_ = 0;
    unsigned bytes_ = 4;
    bool reading_ = false;
    unsigned captures_ = 0;
    bool readFailed_ = false;
    uint64_t readValue_ = 0;
    uint64_t data_ = 0; // the data word the register captures
};

} // namespace boardsim::debug
