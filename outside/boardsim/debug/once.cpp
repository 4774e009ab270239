/*
 * Serves two instruction registers in turn: the chip's own until the OnCE switch is taken, then
 * the 10-bit OnCE one until all ones or a reset calls leave(). Nexus traffic needs pairs of scans,
 * a select and then its data, with selectPhase_ telling them apart. Writes to the Nexus registers
 * start bus accesses at once, so RWA must be set before the RWCS or RWD write that triggers one.
 */
#include "once.h"

#include <algorithm>

namespace boardsim::debug {

namespace {

constexpr unsigned kAccessOnce = 0x11;
constexpr unsigned kSelectOcr = 0x12;
constexpr unsigned kSelectNexus = 0x7C;
constexpr unsigned kAllOnes = 0x3FF;
enum : unsigned { kRwcs = 7, kRwa = 9, kRwd = 10 };
constexpr uint32_t kDataValid = 1, kAccessError = 2; // RWCS DV and ERR

// The n bytes of a value swapped (memory order to big-endian value and back).
uint64_t swapBytes(uint64_t v, unsigned n)
{
    // With n = 4, 0x11223344 becomes 0x44332211; bytes above the first n are dropped.
    uint64_t out = 0;
    for (unsigned i = 0; i < n; ++i)
        out |= ((v >> (8 * i)) & 0xFFu) << (8 * (n - 1 - i));
    return out;
}

unsigned sizeBytes(uint32_t rwcs)
{
    switch ((rwcs >> 27) & 7u) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        // Zero marks a size that starts no access.
        return 0;
    }
}

} // namespace

void Once::captureIr(BitVector &bits)
{
    if (once_)
        bits = BitVector::fromU64(core_.halted() ? 0x009 : 0x001, 10);
}

bool Once::updateIr(const BitVector &opcode)
{
    const unsigned code = static_cast<unsigned>(opcode.toU64(0, opcode.size()));
    selected_ = Register::None;
    if (!once_) {
        // Taking the switch still returns false, since it selects no OnCE register; irLength()
        // gives 10 from then on.
        once_ = opcode.size() == 5 && code == kAccessOnce;
        return false;
    }
    // Compared over all ten bits: 0x07F, without GO and EX, selects nothing and stays in OnCE.
    if (code == kAllOnes) {
        leave();
        return false;
    }
    if ((code & 0x7F) == kSelectOcr)
        selected_ = Register::Ocr;
    else if ((code & 0x7F) == kSelectNexus)
        selected_ = Register::Nexus;
    return selected_ != Register::None;
}

size_t Once::drLength() const
{
    if (selected_ == Register::Ocr)
        return 32;
    return selectPhase_ ? 8 : 32;
}

void Once::captureDr()
{
    // Restarted at each capture so that updateDr can judge the length of this scan alone.
    shifted_ = 0;
    shift_.assign(drLength());
    if (selected_ == Register::Ocr)
        shift_.put(0, ocr_, 32);
    else if (selected_ == Register::Nexus && !selectPhase_ && !write_)
        shift_.put(0, nexusRead(index_), 32);
}

bool Once::shiftDr(bool tdi)
{
    ++shifted_;
    return shift_.shift(tdi);
}

void Once::updateDr()
{
    // The length check below must come before selectPhase_ changes, because drLength() depends on
    // it.
    const uint32_t v = static_cast<uint32_t>(shift_.field(0, 32));
    // The register holds the last bits shifted in, whatever the scan's length (other devices'
    // bits and the driver's lead bits pass through it first); a scan that brings it another
    // number of bits of its own is counted.
    if (shifted_ - std::min(shifted_, lead_) != drLength())
        ++oddLength_;
    if (selected_ == Register::Ocr) {
        ocr_ = v;
        if ((v & 1u) && !knobs_.noDebugMode)
            core_.setHalted(true);
        return;
    }
    if (selected_ != Register::Nexus)
        return;
    if (selectPhase_) {
        // A select of 0x15 gives index 10 with the write bit set, so the next scan's data goes to
        // RWD.
        index_ = (v >> 1) & 0x7Fu;
        write_ = v & 1u;
        selectPhase_ = false;
        return;
    }
    selectPhase_ = true;
    if (write_)
        nexusWrite(index_, v);
    else
        log_.push_back({index_, false, nexusRead(index_)});
}

uint32_t Once::nexusRead(unsigned index) const
{
    switch (index) {
    case kRwcs:
        return rwcs_;
    case kRwa:
        return rwa_;
    case kRwd:
        return rwd_;
    default:
        return 0;
    }
}

void Once::nexusWrite(unsigned index, uint32_t value)
{
    // Logged before decoding, so writes to an index with no register appear as well.
    log_.push_back({index, true, value});
    if (index == kRwa) {
        rwa_ = value;
    } else if (index == kRwcs) {
        rwcs_ = value;
        // A new RWCS value cancels a write still waiting for its data.
        writeArmed_ = false;
        const unsigned bytes = sizeBytes(value);
        // Without the start bit or a known size the value is only stored. 0x90000000 starts a
        // 32-bit read, while 0xD0000000 arms a 32-bit write.
        if (!(value >> 31) || bytes == 0)
            return;
        if ((value >> 30) & 1u) {
            writeArmed_ = true;
            return;
        }
        uint64_t raw = 0;
        const bool read = core_.busRead(rwa_, bytes, &raw);
        // A 16-bit raw value of 0x3412 gives RWD 0x1234; a faulted read leaves 0.
        rwd_ = read ? static_cast<uint32_t>(swapBytes(raw, bytes)) : 0;
        rwcs_ = (rwcs_ & ~uint32_t(3)) | (read ? kDataValid : kAccessError);
    } else if (index == kRwd) {
        rwd_ = value;
        if (writeArmed_) {
            const unsigned bytes = sizeBytes(rwcs_);
            rwcs_ &= ~uint32_t(3);
            if (!core_.busWrite(rwa_, bytes, swapBytes(value, bytes)))
                rwcs_ |= kAccessError;
            // One RWCS write allows one bus write; a further RWD write only changes the register.
            writeArmed_ = false;
        }
    }
}

void Once::leave()
{
    once_ = false;
    selected_ = Register::None;
    // The next session must begin with a register select, even if this one ended between select
    // and data.
    selectPhase_ = true;
    core_.setHalted(false);
}

void Once::reset() { leave(); }

} // namespace boardsim::debug
