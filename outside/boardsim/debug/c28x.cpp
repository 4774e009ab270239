/*
 * Runs debugger requests that arrive as 38-bit instruction values and answers through the next
 * instruction capture. updateIr only stores a request; the all-ones value that follows makes
 * execute carry it out, so a result can be seen in the capture after that. The set-up commands
 * step through the enable table, and reads and writes are refused until it has been completed. The
 * captured data and the fault flag live on from one request to the next.
 */
#include "c28x.h"

#include <iterator>

namespace boardsim::debug {

namespace {

enum : unsigned {
    kSetA = 61,
    kSetB = 62,
    kSetC = 59,
    kLatch = 51,
    kWrite16 = 49,
    kWrite32 = 50,
    kRead16 = 53,
    kRead32 = 54,
    kEnd = 63,
};

struct Step {
    unsigned command;
    uint32_t data;
};
constexpr Step kEnable[] = {{kSetA, 99}, {kSetA, 0x604A}, {kSetB, 0x4AA}, {kSetC, 0x80FF}, {kSetC, 0x80000000}};
constexpr Step kRelease{kSetC, 0x83FF};

} // namespace

C28x::C28x(Processor &core) : core_(core)
{
    // The identification word sits in memory, where the debugger reads it.
    core_.write(2 * uint64_t(kIdentification), core_.debugId() & 0xFFFFFFFFu, 4);
}

void C28x::captureIr(BitVector &bits)
{
    // The capture is good only while debugging is enabled and the last access went through.
    const unsigned status = enabled_ && !faulted_ && !knobs_.alwaysBad ? kGood : kBad;
    bits = BitVector::fromU64(uint64_t(status) << 32 | captured_, 38);
}

bool C28x::updateIr(const BitVector &opcode)
{
    const uint64_t value = opcode.toU64(0, 38);
    const unsigned command = static_cast<unsigned>(value >> 32);
    const uint32_t data = static_cast<uint32_t>(value);
    if (command == kEnd && data == 0xFFFFFFFFu) {
        // BYPASS ends the command shifted before it.
        if (pending_)
            execute(pending_->first, pending_->second);
        pending_.reset();
    } else {
        // A new request replaces one that was not yet ended by the all-ones value; the replaced
        // one is never executed.
        pending_ = std::make_pair(command, data);
    }
    return false; // the BSDL's registers (BYPASS) stay in the chain
}

void C28x::execute(unsigned command, uint32_t data)
{
    switch (command) {
    case kSetA:
    case kSetB:
    case kSetC:
        // Tested before the enable table, so the release works even in the middle of a half-sent
        // sequence.
        if (command == kRelease.command && data == kRelease.data) {
            enabled_ = false;
            core_.setHalted(false);
            setupStep_ = 0;
            return;
        }
        if (command == kEnable[setupStep_].command && data == kEnable[setupStep_].data) {
            if (++setupStep_ < std::size(kEnable))
                return;
            setupStep_ = 0;
            // With badAttempts 2 the counter is 0 and then 1 on the first two complete sequences,
            // which return here; the third finds 2 and enables.
            if (attempts_++ < knobs_.badAttempts)
                return;
            enabled_ = true;
            faulted_ = false;
            core_.setHalted(true);
            uint64_t r11 = 0;
            core_.readRegister(11, &r11);
            captured_ = static_cast<uint32_t>(r11);
            return;
        }
        // A wrong value starts the sequence over, but a repeated first step counts as the new
        // start, so the next expected step is then the second.
        setupStep_ = command == kEnable[0].command && data == kEnable[0].data ? 1 : 0;
        return;
    case kLatch:
        writeValue_ = data;
        return;
    case kWrite16:
    case kWrite32:
    case kRead16:
    case kRead32:
        access(command, data);
        return;
    default:
        return;
    }
}

// An access of the register or memory space; only a halted core answers.
void C28x::access(unsigned command, uint32_t target)
{
    const bool write = command == kWrite16 || command == kWrite32;
    const bool wide = command == kWrite32 || command == kRead32;
    const uint32_t space = target & 0xFF000000u, address = target & 0x00FFFFFFu;
    const uint32_t mask = wide ? 0xFFFFFFFFu : 0xFFFFu;
    // Cleared ahead of the checks, so a refused read shows 0 and not the data of an earlier read.
    if (!write)
        captured_ = 0;
    faulted_ = !enabled_;
    if (faulted_)
        return;
    if (space == kRegisterSpace) {
        uint64_t old = 0;
        if (address == kProgramCounter) {
            // A 16-bit write keeps the upper half: 0x12345678 written with 0xABCD becomes
            // 0x1234ABCD.
            if (write)
                core_.setPc((core_.pc() & ~uint64_t(mask)) | (writeValue_ & mask));
            else
                captured_ = static_cast<uint32_t>(core_.pc()) & mask;
        } else if (!core_.readRegister(address, &old)) {
            faulted_ = true;
        } else if (write) {
            core_.writeRegister(address, (old & ~uint64_t(mask)) | (writeValue_ & mask));
        } else {
            captured_ = static_cast<uint32_t>(old) & mask;
        }
    } else if (space == kMemorySpace) {
        // Memory is addressed in 16-bit words: word 0x882 is byte 0x1104.
        const uint64_t byteAddress = 2 * uint64_t(address);
        const unsigned bytes = wide ? 4 : 2;
        uint64_t v = 0;
        if (write)
            faulted_ = !core_.busWrite(byteAddress, bytes, writeValue_ & mask);
        else if ((faulted_ = !core_.busRead(byteAddress, bytes, &v)) == false)
            captured_ = static_cast<uint32_t>(v);
    } else {
        faulted_ = true;
    }
}

} // namespace boardsim::debug
