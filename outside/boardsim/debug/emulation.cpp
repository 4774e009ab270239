/*
 * A scan goes through updateIr, which picks a register, captureDr, which lays its value into the
 * shift register, shiftDr, which moves it, and updateDr, which takes the written bits back out.
 * Capture and update share one bit mapping, position(), so what is placed and what is taken always
 * agree. Stuffed words are only stored on update; they run in runTestIdle, and only after a DBGCTL
 * write has put the core into emulation. With a debug unit in front, the unit must link the core
 * before any core opcode is accepted.
 */
#include "emulation.h"

namespace boardsim::debug {

namespace {

enum : unsigned {
    kIdcode = 0x02,
    kDbgctl = 0x04,
    kDbgstat = 0x0C,
    kEmuir = 0x08,
    kEmudat = 0x14,
    kEmupc = 0x1E,
    kSduCtl = 0x05,
};

constexpr size_t kUnitIr = 5;
constexpr size_t kLinkedIr = 15;

} // namespace

size_t Emulation::irLength(size_t bsdlLength) const
{
    if (unit_)
        return linked_ ? kLinkedIr : kUnitIr;
    return bsdlLength;
}

bool Emulation::opcodeLengthAllowed(size_t bits, size_t bsdlLength) const
{
    // Behind the unit both lengths pass whatever the link state; updateIr then refuses a 15-bit
    // opcode before linking and a 5-bit one after it.
    return unit_ ? bits == kUnitIr || bits == kLinkedIr : bits == bsdlLength;
}

bool Emulation::updateIr(const BitVector &opcode)
{
    // Cleared before decoding, because drLength() and position() use the unit's 16-bit layout for
    // as long as it is set.
    unitControl_ = false;
    const uint64_t value = opcode.toU64(0, opcode.size());
    if (unit_ && !linked_) {
        unitControl_ = opcode.size() == kUnitIr && value == kSduCtl;
        return unitControl_;
    }
    unsigned code = static_cast<unsigned>(value);
    if (unit_) { // the core's opcode between the unit's and the far side's all-ones
        // For example 0x7D1F is 11111 01000 11111: both outer fields are all ones and the middle
        // one is 0x08, EMUIR.
        if (opcode.size() != kLinkedIr || (value & 0x1F) != 0x1F || ((value >> 10) & 0x1F) != 0x1F)
            return false;
        code = static_cast<unsigned>(value >> 5) & 0x1F;
    } else if (opcode.size() != 5) {
        return false;
    }
    switch (code) {
    case kIdcode:
    case kDbgctl:
    case kDbgstat:
    case kEmuir:
    case kEmudat:
    case kEmupc:
        instruction_ = code;
        return true;
    default:
        return false;
    }
}

size_t Emulation::coreLength() const
{
    switch (instruction_) {
    case kDbgctl:
    case kDbgstat:
        return 16;
    case kEmudat:
        // The length follows the last DBGCTL update, so either bit must be written in an earlier
        // scan than the 40-bit one.
        return (dbgctl_ & 0x180) ? 40 : 32;
    default:
        return 32;
    }
}

size_t Emulation::drLength() const
{
    if (unitControl_)
        return 16;
    // One of the two extra bits lies before the register, which position() skips, and the other
    // after it.
    return coreLength() + (unit_ ? 2 : 0);
}

void Emulation::captureDr()
{
    uint64_t value = 0;
    if (!unitControl_) {
        switch (instruction_) {
        case kIdcode:
            value = core_.debugId() & 0xFFFFFFFFu;
            break;
        case kDbgctl:
            value = dbgctl_;
            break;
        case kDbgstat:
            value = (emulation_ ? 0x10u : 0u) | (knobs_.coreInReset ? 0x1000u : 0u) | (coreFault_ ? 0x4000u : 0u);
            // Capturing the status consumes the fault, so a second capture reads 0 unless another
            // access has faulted in between.
            coreFault_ = false;
            break;
        case kEmuir:
            value = emuir_[0];
            break;
        case kEmudat:
            value = emudat_ | uint64_t(emudof_) << 32 | uint64_t(emudif_) << 33;
            // Cleared once shown, so the flag marks a word that execute() has moved to EMUDAT
            // since the last capture.
            emudof_ = false;
            break;
        case kEmupc:
            value = core_.pc() & 0xFFFFFFFFu;
            break;
        default:
            break;
        }
    }
    shift_.assign(drLength());
    place(value);
}

// Where the register's bits lie in the scan: behind one unit bit when linked; the identification
// word least significant bit first, the other registers (and SDU_CTL) most significant bit first,
// with EMUDOF and EMUDIF after the EMUDAT word.
size_t Emulation::position(size_t bit) const
{
    const size_t offset = unit_ && !unitControl_ ? 1 : 0;
    if (!unitControl_ && instruction_ == kIdcode)
        return offset + bit;
    // EMUDAT reverses only its 32 data bits even when the scan has 40. Linked, its bit 31 lies at
    // position 1, bit 0 at 32, and EMUDOF, bit 32, at 33.
    const size_t width = unitControl_ ? 16 : instruction_ == kEmudat ? 32 : coreLength();
    return offset + (bit < width ? width - 1 - bit : bit);
}

void Emulation::place(uint64_t value)
{
    const size_t width = unitControl_ ? 16 : coreLength();
    for (size_t i = 0; i < width; ++i)
        shift_.set(position(i), (value >> i) & 1u);
}

uint64_t Emulation::taken() const
{
    // The inverse of place(); it relies on the instruction and DBGCTL being the same as at
    // capture.
    const size_t width = unitControl_ ? 16 : coreLength();
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= uint64_t(shift_.get(position(i))) << i;
    return value;
}

bool Emulation::shiftDr(bool tdi) { return shift_.shift(tdi); }

void Emulation::updateDr()
{
    const uint64_t value = taken();
    if (unitControl_) {
        // A written value without this bit does not undo an existing link.
        if (value & 0x2)
            linked_ = true;
        return;
    }
    switch (instruction_) {
    case kDbgctl:
        dbgctl_ = static_cast<uint32_t>(value & 0xFFFF);
        // Only a set bit acts: writing it as 0 leaves an emulation already entered as it is.
        if ((dbgctl_ & 0x4) && !knobs_.coreInReset && !knobs_.noEmulation) {
            emulation_ = true;
            core_.setHalted(true);
        }
        break;
    case kEmuir:
        // The older word must move first, or it would be lost. After updates A and then B, [0]
        // holds B and [1] holds A.
        emuir_[1] = emuir_[0];
        emuir_[0] = static_cast<uint32_t>(value);
        break;
    case kEmudat:
        emudat_ = static_cast<uint32_t>(value);
        emudif_ = coreLength() == 40 && ((value >> 33) & 1u);
        break;
    default:
        break;
    }
}

void Emulation::runTestIdle(uint64_t tcks)
{
    // The pair repeats on every clock, so a store with post-increment paired with the no-op moves
    // P0 by 12 in three clocks.
    for (uint64_t t = 0; t < tcks && emulation_; ++t) {
        execute(emuir_[0]);
        execute(emuir_[1]);
    }
}

void Emulation::reset()
{
    // Only the scan state is dropped. The link, emulation, DBGCTL and the EMUIR pair survive a TAP
    // reset, and instruction 0 reads as a 32-bit zero.
    instruction_ = 0;
    unitControl_ = false;
    shift_.clear();
}

uint32_t Emulation::reg(unsigned n) const
{
    uint64_t v = 0;
    core_.readRegister(n, &v);
    return static_cast<uint32_t>(v);
}

void Emulation::setReg(unsigned n, uint32_t value) { core_.writeRegister(n, value); }

void Emulation::execute(uint32_t word)
{
    run_.push_back(word);
    const uint32_t high = word >> 16;
    constexpr unsigned r0 = 0, p0 = 8;
    auto load = [this](unsigned bytes) {
        uint64_t v = 0;
        if (core_.busRead(reg(p0), bytes, &v))
            setReg(r0, static_cast<uint32_t>(v));
        else
            coreFault_ = true;
    };
    auto store = [this](unsigned bytes) {
        // Keeps only the bytes being stored, for example 0xFFFF for two bytes.
        const uint64_t mask = bytes == 4 ? 0xFFFFFFFFu : (uint64_t(1) << (8 * bytes)) - 1;
        if (!core_.busWrite(reg(p0), bytes, reg(r0) & mask))
            coreFault_ = true;
    };
    if ((word & 0xFFE00000) == 0xE1400000) { // register high half = immediate
        // Five bits name the register, so only 0..31 can be loaded this way: 0xE1480020 gives d =
        // 8 and sets the high half of P0 to 0x0020, keeping its low half.
        const unsigned d = (word >> 16) & 0x1F;
        setReg(d, (reg(d) & 0xFFFF) | (word & 0xFFFF) << 16);
    } else if ((word & 0xFFE00000) == 0xE1000000) { // register low half = immediate
        const unsigned d = (word >> 16) & 0x1F;
        setReg(d, (reg(d) & 0xFFFF0000) | (word & 0xFFFF));
    } else if ((high & 0xFE38) == 0x3E38 && (word & 0xFFFF) == 0) { // EMUDAT = register
        // Group and index are three bits each: a high half of 0x3E79 gives group 1, index 1, so
        // register 9.
        emudat_ = reg(((high >> 6) & 7) * 8 + (high & 7));
        emudof_ = true;
    } else if (word == 0x31C70000) { // R0 = EMUDAT
        setReg(r0, emudat_);
    } else if (word == 0x91000000) {
        load(4);
    } else if (word == 0x95000000) {
        load(2);
    } else if (word == 0x99000000) {
        load(1);
    } else if (word == 0x93000000) {
        store(4);
    } else if (word == 0x97000000) {
        store(2);
    } else if (word == 0x9B000000) {
        store(1);
    } else if (word == 0x92000000) { // store with post-increment
        store(4);
        setReg(p0, reg(p0) + 4);
    } else if (word == 0x90000000) { // load with post-increment
        load(4);
        setReg(p0, reg(p0) + 4);
    }
    // anything else, the no-op among them, changes nothing
}

} // namespace boardsim::debug
