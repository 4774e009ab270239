/*
 * Collects the bits of a data scan and interprets them as commands to a processor's debug system.
 * Reads and writes take different ways: shiftDr recognizes a read once its code is in and answers
 * within the same scan, while updateDr decodes a write after the last bit. Both use the address
 * that an earlier command left in address_, so the address has to be sent first. Commands take
 * effect only while the IO path matches the processor family, and a failed write is remembered
 * until the status is read.
 */
#include "cerberus.h"

#include <algorithm>
#include <cstdio>

namespace boardsim::debug {

namespace {

constexpr uint64_t kDbgsr = 0xF0FC;
constexpr uint64_t kPcHigh = 0xFE08;
constexpr uint64_t kBreakLow = 0xF0EE;
constexpr uint64_t kBreakHigh = 0xF0EC;
constexpr uint64_t kBreakControl = 0xF0F0;

const uint32_t kGroupA[] = {0x101E9083, 0x201E9083, 0x201DA083, 0x301DA083, 0x401DA083, 0x501DA083,
                            0x101E8083, 0x201E8083, 0x101EA083, 0x10200083, 0x10201083, 0x10202083};
constexpr uint32_t kGroupB = 0x20088083;

std::string hex(uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

} // namespace

Cerberus::Cerberus(Processor &core, const Device &device, CerberusOptions options)
    : core_(core), device_(device), options_(options)
{
}

uint32_t Cerberus::pcAddress() const
{
    const uint32_t id = device_.idcode();
    // The group decides the top half of the address; an identification outside both groups gets
    // the last default.
    if (std::find(std::begin(kGroupA), std::end(kGroupA), id) != std::end(kGroupA))
        return 0xF881FE08;
    return id == kGroupB ? 0xFFFFFE08 : 0xF7E1FE08;
}

// The resuming address lies 0x108 below: 0xF881FE08 gives 0xF881FD00.
uint32_t Cerberus::exitAddress() const { return pcAddress() - 0x108; }

bool Cerberus::updateIr(const BitVector &opcode)
{
    static const BitVector path = BitVector::fromString("11000000"), io = BitVector::fromString("11000001");
    selected_ = opcode == path ? Selected::Path : opcode == io ? Selected::Io : Selected::None;
    return selected_ != Selected::None;
}

size_t Cerberus::drLength() const
{
    if (selected_ == Selected::Path)
        return 3;
    return options_.tricore ? 56 : 64;
}

void Cerberus::captureDr()
{
    in_.clear();
    // While bits come in, the register's own ones are taken to start after the lead-in; updateDr
    // works the start out again from the number of bits really shifted.
    base_ = leadIn_;
    answering_ = false;
    silent_ = false;
}

uint64_t Cerberus::field(size_t lo, size_t count) const
{
    uint64_t v = 0;
    // Bits that were not shifted in read as 0, so a short scan gives a smaller value and no access
    // past the end.
    for (size_t i = 0; i < count && base_ + lo + i < in_.size(); ++i)
        v |= uint64_t(in_[base_ + lo + i]) << i;
    return v;
}

bool Cerberus::readAt(unsigned bytes, uint64_t &value)
{
    if (options_.tricore && address_ == pcAddress() && bytes == 4) {
        value = core_.pc() & 0xFFFFFFFFu;
        return true;
    }
    if (!options_.tricore && address_ == kPcHigh) {
        value = (core_.pc() >> 16) & 0xFF;
        return true;
    }
    if (!core_.busRead(address_, bytes, &value))
        return false;
    // Bit 0 is replaced by the core's real state, because memory holds only what was last written
    // there.
    if (!options_.tricore && address_ == kDbgsr && bytes == 2)
        value = (value & ~uint64_t(1)) | (core_.halted() ? 1 : 0);
    return true;
}

void Cerberus::halt()
{
    // All halt requests go through here, so that neverHalts blocks the breakpoint stop as well as
    // the direct request.
    if (!options_.neverHalts)
        core_.setHalted(true);
}

uint64_t Cerberus::status()
{
    const uint64_t v = (core_.halted() ? 1u : 0u) | (writeFaulted_ ? 2u : 0u);
    // Reading clears the fault, so the next status tells only of writes made after this one.
    writeFaulted_ = false;
    return v;
}

// The answer of a read command, chosen once its code is in.
void Cerberus::answer(unsigned code)
{
    const unsigned ownPath = options_.tricore ? 1 : 2;
    uint64_t v = 0;
    bool read = true, ok = true;
    if (options_.tricore) {
        switch (code) {
        case 5:
            ok = readAt(4, v);
            dataBits_ = 32;
            break;
        case 7:
            // The halfword moves to the upper half of the 32-bit answer: 0x1234 is sent as
            // 0x12340000.
            ok = readAt(2, v);
            v <<= 16;
            dataBits_ = 32;
            break;
        case 11:
            v = status();
            dataBits_ = 16;
            break;
        default:
            read = false;
        }
    } else {
        switch (code) {
        case 3:
            ok = readAt(2, v);
            dataBits_ = 16;
            break;
        case 11:
            v = status();
            dataBits_ = 16;
            break;
        case 12:
            v = core_.pc() & 0xFFFF;
            dataBits_ = 16;
            break;
        default:
            read = false;
        }
    }
    // A code that is no read leaves answering_ false, and by that updateDr knows that it has to
    // decode the scan.
    if (!read)
        return;
    log_.push_back(std::to_string(code));
    answering_ = true;
    // A read that cannot be answered is still marked as answering, so updateDr does not take it
    // for a write.
    silent_ = path_ != ownPath || !ok || options_.neverEnds;
    data_ = v;
}

bool Cerberus::shiftDr(bool tdi)
{
    // n bits are in; the register's own bits begin after the lead-in (other devices' bits).
    const size_t n = in_.size();
    bool out = false;
    if (selected_ == Selected::Path) {
        // A 3-bit register: its captured path comes out first, then what was shifted in.
        out = n < 3 ? ((path_ >> n) & 1u) != 0 : in_[n - 3];
    } else {
        // Runs before the current bit is stored, so exactly four bits of the command are in and
        // the code is complete.
        if (n == leadIn_ + 4)
            answer(static_cast<unsigned>(field(0, 4)));
        // What leaves TDO: after the first five bits, wait bits until the answer is ready (a
        // command that comes after other devices' bits is ready that much later), then a 0 and
        // the data.
        // Past the answer the register passes on what came in, as any register does: the bits
        // shifted in first come out once it is full.
        const size_t j = n >= leadIn_ + 5 ? n - leadIn_ - 5 : 0;
        // With no lead-in, one wait bit and 16 data bits, n 5 gives the wait bit (j 0), n 6 the
        // start 0 (j 1) and n 7 to 22 the data bits 0 to 15 (j 2 to 17).
        const bool inAnswer = answering_ && n >= leadIn_ + 5 &&
                              (silent_ ? n < drLength() : j <= options_.waitBits + dataBits_);
        if (inAnswer) {
            if (silent_ || j < options_.waitBits)
                out = true;
            else if (j > options_.waitBits)
                out = (data_ >> (j - options_.waitBits - 1)) & 1u;
        } else if (n >= drLength()) {
            // The oldest bit leaves a full register: in a 64-bit one the bit shifted in first
            // comes out at n 64.
            out = in_[n - drLength()];
        } else if (n >= 5) {
            out = true;
        }
    }
    in_.push_back(tdi);
    return out;
}

void Cerberus::write(unsigned bytes, uint64_t value)
{
    // The program counter is no memory word, so this write has to be caught before the bus access.
    if (options_.tricore && address_ == pcAddress() && bytes == 4) {
        core_.setPc(value);
        return;
    }
    if (!core_.busWrite(address_, bytes, value)) {
        writeFaulted_ = true;
        return;
    }
    if (options_.tricore) {
        // The word is stored first and the core resumes after it; a write that faulted returned
        // above and does not resume the core.
        if (address_ == exitAddress() && bytes == 4)
            core_.setHalted(false);
        return;
    }
    if (address_ == kDbgsr && bytes == 2) {
        // Bit 0 halts and a plain 0 resumes; another value with bit 0 clear, such as 2, is stored
        // without changing the run state.
        if (value & 1u) {
            halt();
        } else if (value == 0) {
            core_.setHalted(false);
            // No instructions are run here: a resumed core with an armed breakpoint is put on its
            // address and halted at once.
            if (core_.breakpoint()) {
                core_.setPc(*core_.breakpoint());
                halt();
            }
        }
    } else if (address_ == kBreakControl && bytes == 2 && (value & 1u)) {
        // The address registers are read only at this moment, so they must be written before the
        // control register. A high word of 0x80C0 and a low word of 0x1234 give 0xC01234.
        const uint64_t high = core_.read(kBreakHigh, 2);
        if (high & 0x8000u)
            core_.setBreakpoint(((high & 0xFF) << 16) | core_.read(kBreakLow, 2));
    }
}

void Cerberus::decodeC166(unsigned code)
{
    switch (code) {
    case 0:
        log_.push_back("0 " + hex(field(7, 24)));
        break;
    case 1:
        if (field(31, 1)) {
            address_ = field(7, 24);
            log_.push_back("1 " + hex(address_));
        } else {
            // the program-counter form: the two low bytes come exchanged
            const uint64_t v = field(7, 24);
            // For example, 0xC03412 becomes 0xC01234: the top byte stays and the two lower ones
            // change places.
            pcTarget_ = (v & 0xFF0000) | ((v & 0xFF) << 8) | ((v >> 8) & 0xFF);
            log_.push_back("1 pc " + hex(pcTarget_));
        }
        break;
    case 2:
        log_.push_back("2 " + hex(field(15, 16)));
        write(2, field(15, 16));
        break;
    case 8:
        log_.push_back("8 " + hex(field(15, 8)));
        write(1, field(15, 8));
        break;
    case 13:
        log_.push_back("13 " + hex(field(15, 16)));
        // The jump uses the target that an earlier code 1 without bit 31 left in pcTarget_.
        if (field(15, 16) == 0x9F9D)
            core_.setPc(pcTarget_);
        break;
    default:
        break;
    }
}

void Cerberus::decodeTriCore(unsigned code)
{
    // The value is found from the end of the scan: of 56 bits the last is left out, so a 32-bit
    // value sits in bits 23 to 54. A scan too short for the width gives 0.
    const size_t n = in_.size() - base_;
    auto value = [&](size_t width) { return n > width ? field(n - 1 - width, width) : 0; };
    switch (code) {
    case 0:
        log_.push_back("0 " + hex(value(12)));
        if (value(12) == 0xC1)
            halt();
        break;
    case 1:
        address_ = value(32);
        log_.push_back("1 " + hex(address_));
        break;
    case 2:
        log_.push_back("2 " + hex(value(32)));
        write(4, value(32));
        break;
    case 6:
        log_.push_back("6 " + hex(value(16)));
        write(2, value(16));
        break;
    case 14:
        log_.push_back("14 " + hex(value(16)));
        break;
    default:
        break;
    }
}

void Cerberus::updateDr()
{
    // The register holds the last bits shifted in: the path's 3, an IO register's drLength()
    // (a shorter scan's bits count from the first).
    const size_t own = drLength();
    // After 70 bits in a 64-bit register the first 6 have passed through, so fields count from bit
    // 6.
    base_ = in_.size() > own ? in_.size() - own : 0;
    if (selected_ == Selected::Path) {
        path_ = static_cast<unsigned>(field(0, 3));
        return;
    }
    // A scan with under four own bits has no code, and one that was answered as a read must not be
    // decoded again.
    if (selected_ != Selected::Io || in_.size() - base_ < 4 || answering_)
        return;
    if (path_ != (options_.tricore ? 1u : 2u))
        return;
    const unsigned code = static_cast<unsigned>(field(0, 4));
    if (options_.tricore)
        decodeTriCore(code);
    else
        decodeC166(code);
}

void Cerberus::reset()
{
    // The address, the program-counter target, the fault flag and the core's run state survive
    // this reset; the path has to be selected again.
    selected_ = Selected::None;
    path_ = 0;
    in_.clear();
    answering_ = false;
}

void Cerberus::setLine(int line, int level)
{
    if (line != 1)
        return;
    // Only a change of level acts: going low resets the debug system once however often low is
    // repeated, and the return to high counts the pulse.
    if (level == 0 && !lineLow_) {
        path_ = 0;
        if (!options_.tricore)
            core_.write(kDbgsr, 0, 2);
        core_.setHalted(false);
    } else if (level != 0 && lineLow_) {
        ++pulses_;
    }
    lineLow_ = level == 0;
}

} // namespace boardsim::debug
