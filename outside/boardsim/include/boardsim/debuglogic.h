// The debug logic of a device: a model that sits behind some of the device's instructions. It may
// own the instruction register (its length and capture), claims the opcodes it serves, and then its
// data register is in the chain: it sees Capture-DR, every shifted bit in order (an answer may
// depend on bits shifted earlier in the same scan), Update-DR and Update-IR, the TCKs in
// Run-Test/Idle, the TAP reset and the device's lines. The models live in outside/boardsim/debug/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace boardsim {

class BitVector;

class DebugLogic {
public:
    virtual ~DebugLogic() = default;

    // The instruction register in force (by default the BSDL's length and capture).
    virtual size_t irLength(size_t bsdlLength) const { return bsdlLength; }
    // True when an instruction of that many opcode bits can be used on the device (a model whose
    // instruction register changes length accepts each of its lengths).
    virtual bool opcodeLengthAllowed(size_t bits, size_t bsdlLength) const { return bits == irLength(bsdlLength); }
    // Capture-IR: bits holds the BSDL capture (irLength bits) and may be changed.
    virtual void captureIr(BitVector &bits) { (void)bits; }
    // Update-IR with the opcode shifted in (bit 0 = the first bit shifted); true when the model
    // serves it, so that its data register is in the chain until the next Update-IR or reset.
    virtual bool updateIr(const BitVector &opcode) = 0;
    // The data register of the instruction the model serves.
    virtual size_t drLength() const = 0;
    virtual void captureDr() {}
    // Called at Capture-DR, before captureDr: how many bits of the coming scan reach this data
    // register before its own when other devices share the chain (the captures of the devices
    // nearer TDI come out of them first, then the bits meant for the devices nearer TDO pass
    // through). Its own bits are the last drLength() it receives: at Update-DR the register holds
    // them, whatever came before. A model that answers within the scan counts from here.
    virtual void leadIn(size_t bits) { (void)bits; }
    // One TCK in Shift-DR: the bit at TDO before the shift is returned, tdi enters at the far end.
    virtual bool shiftDr(bool tdi) = 0;
    virtual void updateDr() {}
    // TCKs that stay in Run-Test/Idle (TMS low).
    virtual void runTestIdle(uint64_t tcks) { (void)tcks; }
    // Test-Logic-Reset of the TAP.
    virtual void reset() {}
    // A device line driven from outside (line 1: the device's reset, level 1 asserts it).
    virtual void setLine(int line, int level)
    {
        (void)line;
        (void)level;
    }
};

} // namespace boardsim
