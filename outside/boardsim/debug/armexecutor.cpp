/*
 * Interprets ARM words, and a few Thumb ones, on the registers and bus of the processor model.
 * run() fetches a word and passes it to execute(), which sets pcRead_, picks arm() or thumb() by
 * state_ and then advances the PC unless the word branched. reg() and setReg() are where r15 gets
 * its special meaning, so the decoders use them and not the core's registers. cpsr_ and state_
 * live in this class and are independent of each other.
 */
#include "armexecutor.h"

namespace boardsim::debug {

namespace {

constexpr uint32_t kN = 1u << 31, kZ = 1u << 30, kC = 1u << 29, kV = 1u << 28;

uint32_t ror(uint32_t v, unsigned n)
{
    // A count of 0 is handled apart because shifting a 32-bit value by 32 is undefined in C++.
    n &= 31;
    return n ? (v >> n) | (v << (32 - n)) : v;
}

} // namespace

uint32_t ArmExecutor::reg(unsigned n) const
{
    if (n == 15)
        return pcRead_;
    uint64_t v = 0;
    core_.readRegister(n, &v);
    return static_cast<uint32_t>(v);
}

void ArmExecutor::setReg(unsigned n, uint32_t value)
{
    // branched_ tells execute() to leave this PC alone. The value is stored as given;
    // branchExchange() does its own alignment.
    if (n == 15) {
        core_.setPc(value);
        branched_ = true;
        return;
    }
    core_.writeRegister(n, value);
}

// The signed tests compare N with V. After comparing 1 with 2 the result is 0xFFFFFFFF, so N is
// set and V clear and 0xB (less than) holds. 0xE and 0xF both count as true.
bool ArmExecutor::condition(uint32_t cond) const
{
    const bool n = cpsr_ & kN, z = cpsr_ & kZ, c = cpsr_ & kC, v = cpsr_ & kV;
    switch (cond) {
    case 0x0: return z;
    case 0x1: return !z;
    case 0x2: return c;
    case 0x3: return !c;
    case 0x4: return n;
    case 0x5: return !n;
    case 0x6: return v;
    case 0x7: return !v;
    case 0x8: return c && !z;
    case 0x9: return !c || z;
    case 0xA: return n == v;
    case 0xB: return n != v;
    case 0xC: return !z && n == v;
    case 0xD: return z || n != v;
    default: return true;
    }
}

void ArmExecutor::setNZ(uint32_t value)
{
    cpsr_ = (cpsr_ & ~(kN | kZ)) | (value & kN) | (value == 0 ? kZ : 0);
}

void ArmExecutor::branchExchange(uint32_t target)
{
    // A stuck core can still enter Thumb state from ARM state, but not leave Thumb or Jazelle
    // state. The alignment below follows the state that results, not bit 0 of the target.
    if (!(stuck_ && state_ != State::Arm))
        state_ = (target & 1u) ? State::Thumb : State::Arm;
    // ARM words lie on word boundaries.
    setReg(15, state_ == State::Thumb ? target & ~1u : target & ~3u);
}

// The shifter operand of a data-processing word, with its carry.
uint32_t ArmExecutor::shifted(uint32_t word, bool &carry) const
{
    // The exits that shift nothing keep the current C flag.
    carry = cpsr_ & kC;
    if (word & (1u << 25)) {
        // The rotation is twice the 4-bit field: low bits 0x4FF rotate 0xFF right by 8, giving
        // 0xFF000000 with carry set.
        const unsigned rot = ((word >> 8) & 0xF) * 2;
        const uint32_t v = ror(word & 0xFF, rot);
        if (rot)
            carry = v & kN;
        return v;
    }
    const uint32_t rm = reg(word & 0xF);
    const unsigned type = (word >> 5) & 3;
    unsigned amount;
    if (word & (1u << 4)) {
        // Only the low byte of the register counts, so amounts up to 255 reach the cases below.
        amount = reg((word >> 8) & 0xF) & 0xFF;
        if (amount == 0)
            return rm;
    } else {
        amount = (word >> 7) & 0x1F;
        // An immediate amount of 0 means no shift only for LSL; the other types use it for a form
        // of their own.
        if (amount == 0) {
            switch (type) {
            case 0: return rm;
            case 1: carry = rm & kN; return 0;                       // LSR #32
            case 2: carry = rm & kN; return (rm & kN) ? ~0u : 0;     // ASR #32
            default: {                                               // RRX
                const uint32_t v = (rm >> 1) | ((cpsr_ & kC) ? kN : 0);
                carry = rm & 1u;
                return v;
            }
            }
        }
    }
    switch (type) {
    case 0:
        // C++ does not define shifts of 32 or more, so they are worked out apart. LSL by 32 still
        // moves bit 0 into the carry; by 33 the carry is 0 as well.
        if (amount >= 32) {
            carry = amount == 32 && (rm & 1u);
            return 0;
        }
        carry = (rm >> (32 - amount)) & 1u;
        return rm << amount;
    case 1:
        if (amount >= 32) {
            carry = amount == 32 && (rm & kN);
            return 0;
        }
        carry = (rm >> (amount - 1)) & 1u;
        return rm >> amount;
    case 2:
        if (amount >= 32) {
            carry = rm & kN;
            return (rm & kN) ? ~0u : 0;
        }
        carry = (rm >> (amount - 1)) & 1u;
        return static_cast<uint32_t>(static_cast<int32_t>(rm) >> amount);
    default:
        // The masks make multiples of 32 work: for 32 the carry is bit 31 and ror() returns rm
        // unchanged.
        carry = (rm >> ((amount - 1) & 31)) & 1u;
        return ror(rm, amount);
    }
}

// The PC moves past the word even when the outcome is Undefined or BusFault, unless the word wrote
// the PC itself. A caller that needs the address of the failing word has to keep it.
ArmExecutor::Outcome ArmExecutor::execute(uint32_t word, uint32_t address)
{
    ++steps_;
    branched_ = false;
    core_.setPc(address);
    Outcome o;
    if (state_ == State::Thumb) {
        pcRead_ = address + 4;
        o = thumb(static_cast<uint16_t>(word), address);
        if (!branched_)
            core_.setPc(address + 2);
    } else {
        pcRead_ = address + 8;
        o = arm(word, address);
        if (!branched_)
            core_.setPc(address + 4);
    }
    return o;
}

ArmExecutor::Outcome ArmExecutor::run(const std::function<bool(uint32_t)> &stop, uint64_t maxSteps)
{
    for (uint64_t i = 0; i < maxSteps; ++i) {
        const uint32_t pc = static_cast<uint32_t>(core_.pc());
        // The test comes before the fetch, so the word at the stopping address does not run. It is
        // not repeated after the last permitted step: reaching the stop address exactly then still
        // gives Runaway.
        if (stop(pc))
            return Outcome::Done;
        uint64_t word = 0;
        if (fetch) {
            uint32_t w = 0;
            if (!fetch(pc, &w))
                return Outcome::BusFault;
            word = w;
        } else if (!core_.busRead(pc, state_ == State::Thumb ? 2 : 4, &word)) {
            return Outcome::BusFault;
        }
        const Outcome o = execute(static_cast<uint32_t>(word), pc);
        if (o != Outcome::Done)
            return o;
    }
    return Outcome::Runaway;
}

ArmExecutor::Outcome ArmExecutor::thumb(uint16_t half, uint32_t)
{
    // Format 5: high-register operations and BX.
    if ((half & 0xFC00) != 0x4400)
        return Outcome::Undefined;
    const unsigned op = (half >> 8) & 3;
    // Bit 7 is the top bit of rd, while rs is four bits in a row. 0x4687 gives rd 15 and rs 0, a
    // move of r0 to the PC; 0x4770 is BX r14.
    const unsigned rd = (half & 7) | ((half >> 4) & 8), rs = (half >> 3) & 0xF;
    switch (op) {
    case 0: setReg(rd, reg(rd) + reg(rs)); break;
    case 1: {
        const uint32_t a = reg(rd), b = reg(rs), r = a - b;
        setNZ(r);
        // C means no borrow. V is set when the operands differ in sign and the result's sign
        // differs from a: 0x80000000 - 1 gives 0x7FFFFFFF with both C and V set.
        cpsr_ = (cpsr_ & ~(kC | kV)) | (a >= b ? kC : 0) | ((((a ^ b) & (a ^ r)) >> 31) ? kV : 0);
        break;
    }
    case 2: setReg(rd, reg(rs)); break;
    default: branchExchange(reg(rs)); break;
    }
    return Outcome::Done;
}

ArmExecutor::Outcome ArmExecutor::arm(uint32_t word, uint32_t)
{
    // A skipped word counts as Done, and execute() steps over it.
    if (!condition(word >> 28))
        return Outcome::Done;
    // BX
    if ((word & 0x0FFFFFF0) == 0x012FFF10) {
        branchExchange(reg(word & 0xF));
        return Outcome::Done;
    }
    // MRS / MSR (CPSR)
    if ((word & 0x0FBF0FFF) == 0x010F0000) {
        setReg((word >> 12) & 0xF, cpsr_);
        return Outcome::Done;
    }
    if ((word & 0x0DB0F000) == 0x0120F000) {
        bool c = false;
        const uint32_t v = (word & (1u << 25)) ? shifted(word, c) : reg(word & 0xF);
        uint32_t mask = 0;
        // Bits 16 to 19 each select one byte of the CPSR. With bit 19 alone the mask is
        // 0xFF000000, so the flags change and the mode bits stay. No value written here changes
        // state_.
        for (unsigned f = 0; f < 4; ++f)
            if (word & (1u << (16 + f)))
                mask |= 0xFFu << (8 * f);
        cpsr_ = (cpsr_ & ~mask) | (v & mask);
        return Outcome::Done;
    }
    // Halfword and signed transfers
    if ((word & 0x0E000090) == 0x00000090 && (word & 0x60)) {
        const bool pre = word & (1u << 24), up = word & (1u << 23), immediate = word & (1u << 22),
                   writeBack = word & (1u << 21), load = word & (1u << 20);
        const unsigned rn = (word >> 16) & 0xF, rd = (word >> 12) & 0xF, sh = (word >> 5) & 3;
        // The immediate offset is split around those marker bits: low bits 0x1B4 give 0x14.
        const uint32_t offset = immediate ? (((word >> 4) & 0xF0) | (word & 0xF)) : reg(word & 0xF);
        const uint32_t base = reg(rn), target = up ? base + offset : base - offset;
        const uint32_t at = pre ? target : base;
        if (load) {
            uint64_t v = 0;
            const unsigned bytes = sh == 2 ? 1 : 2;
            if (!core_.busRead(at, bytes, &v))
                return Outcome::BusFault;
            uint32_t value = static_cast<uint32_t>(v);
            if (sh == 2)
                value = static_cast<uint32_t>(static_cast<int8_t>(value));
            else if (sh == 3)
                value = static_cast<uint32_t>(static_cast<int16_t>(value));
            // The base is written before rd, so when both are the same register the loaded value
            // wins. A bus fault has returned by now and leaves the base as it was.
            if (!pre || writeBack)
                setReg(rn, target);
            setReg(rd, value);
        } else {
            // Only the plain halfword form stores; the signed forms exist as loads alone.
            if (sh != 1)
                return Outcome::Undefined;
            if (!core_.busWrite(at, 2, reg(rd) & 0xFFFF))
                return Outcome::BusFault;
            if (!pre || writeBack)
                setReg(rn, target);
        }
        return Outcome::Done;
    }
    const uint32_t kind = (word >> 25) & 7;
    if (kind <= 1) { // data processing
        if ((word & 0x0FC000F0) == 0x00000090 || (word & 0x0F8000F0) == 0x00800090)
            return Outcome::Undefined; // multiplies are not modelled
        bool carry = false;
        const uint32_t op2 = shifted(word, carry);
        const unsigned opcode = (word >> 21) & 0xF, rn = (word >> 16) & 0xF, rd = (word >> 12) & 0xF;
        const bool s = word & (1u << 20);
        const uint32_t a = reg(rn);
        uint64_t wide = 0;
        uint32_t r = 0;
        bool arithmetic = false, writes = true;
        const uint32_t cin = (cpsr_ & kC) ? 1 : 0;
        // x and y are the two numbers really added, with a subtraction turned into x + ~y + 1. The
        // overflow test below can then treat every arithmetic opcode as an addition.
        uint32_t x = a, y = op2;
        switch (opcode) {
        case 0x0: r = a & op2; break;
        case 0x1: r = a ^ op2; break;
        // Bit 32 of the sum becomes C, meaning no borrow. 5 - 3 sums to 0x100000002 and sets it; 3
        // - 5 sums to 0xFFFFFFFE and clears it.
        case 0x2: wide = uint64_t(a) + uint32_t(~op2) + 1; y = ~op2; arithmetic = true; break;
        case 0x3: wide = uint64_t(op2) + uint32_t(~a) + 1; x = op2; y = ~a; arithmetic = true; break;
        case 0x4: wide = uint64_t(a) + op2; arithmetic = true; break;
        case 0x5: wide = uint64_t(a) + op2 + cin; arithmetic = true; break;
        case 0x6: wide = uint64_t(a) + uint32_t(~op2) + cin; y = ~op2; arithmetic = true; break;
        case 0x7: wide = uint64_t(op2) + uint32_t(~a) + cin; x = op2; y = ~a; arithmetic = true; break;
        case 0x8: r = a & op2; writes = false; break;
        case 0x9: r = a ^ op2; writes = false; break;
        case 0xA: wide = uint64_t(a) + uint32_t(~op2) + 1; y = ~op2; arithmetic = true; writes = false; break;
        case 0xB: wide = uint64_t(a) + op2; arithmetic = true; writes = false; break;
        case 0xC: r = a | op2; break;
        case 0xD: r = op2; break;
        case 0xE: r = a & ~op2; break;
        default: r = ~op2; break;
        }
        if (arithmetic)
            r = static_cast<uint32_t>(wide);
        // With r15 as destination field the flags keep their values, even if the S bit is set.
        if (s && rd != 15) {
            setNZ(r);
            // V is set when x and y agree in sign and r does not, as in 0x7FFFFFFF + 1. Logical
            // opcodes take C from the shifter and leave V alone.
            if (arithmetic)
                cpsr_ = (cpsr_ & ~(kC | kV)) | ((wide >> 32) ? kC : 0) | ((~(x ^ y) & (x ^ r)) >> 31 ? kV : 0);
            else
                cpsr_ = (cpsr_ & ~kC) | (carry ? kC : 0);
        }
        if (writes)
            setReg(rd, r);
        return Outcome::Done;
    }
    if (kind == 2 || kind == 3) { // single data transfer
        if (kind == 3 && (word & (1u << 4)))
            return Outcome::Undefined;
        const bool pre = word & (1u << 24), up = word & (1u << 23), byte = word & (1u << 22),
                   writeBack = word & (1u << 21), load = word & (1u << 20);
        const unsigned rn = (word >> 16) & 0xF, rd = (word >> 12) & 0xF;
        bool c = false;
        // Bit 25 means a register offset here but an immediate in shifted(), so it is cleared
        // first. The shifter's carry is dropped because transfers set no flags.
        const uint32_t offset = kind == 2 ? (word & 0xFFF) : shifted(word & ~(1u << 25), c);
        const uint32_t base = reg(rn), target = up ? base + offset : base - offset;
        const uint32_t at = pre ? target : base;
        if (load) {
            uint64_t v = 0;
            if (!core_.busRead(byte ? at : at & ~3u, byte ? 1 : 4, &v))
                return Outcome::BusFault;
            uint32_t value = static_cast<uint32_t>(v);
            // An unaligned load reads the aligned word and rotates it. If 0x1000 holds 0x44332211,
            // loading from 0x1001 gives 0x11443322.
            if (!byte)
                value = ror(value, 8 * (at & 3));
            // As with halfwords, the base goes first so that a load into the base register keeps
            // the loaded value.
            if (!pre || writeBack)
                setReg(rn, target);
            setReg(rd, value);
        } else {
            // A stored r15 is the word's address + 12, four more than it reads elsewhere.
            const uint32_t value = rd == 15 ? pcRead_ + 4 : reg(rd);
            if (!core_.busWrite(byte ? at : at & ~3u, byte ? 1 : 4, byte ? value & 0xFF : value))
                return Outcome::BusFault;
            if (!pre || writeBack)
                setReg(rn, target);
        }
        return Outcome::Done;
    }
    if (kind == 4) { // LDM / STM
        const bool pre = word & (1u << 24), up = word & (1u << 23), writeBack = word & (1u << 21),
                   load = word & (1u << 20);
        const unsigned rn = (word >> 16) & 0xF;
        const uint32_t list = word & 0xFFFF;
        unsigned count = 0;
        for (unsigned i = 0; i < 16; ++i)
            count += (list >> i) & 1u;
        const uint32_t base = reg(rn);
        // The lowest register goes to the lowest address in each mode, so only the start differs.
        // For three registers and base 0x1000, increment-after starts at 0x1000, increment-before
        // at 0x1004, decrement-before at 0xFF4 and decrement-after at 0xFF8.
        uint32_t start = up ? base : base - 4 * count;
        if (pre == up)
            start += 4;
        const uint32_t end = up ? base + 4 * count : base - 4 * count;
        uint32_t at = start;
        // Loaded words wait here until every read has succeeded, so a fault part way changes no
        // register. Stores go out one at a time and are not taken back.
        uint32_t loaded[16] = {};
        for (unsigned i = 0; i < 16; ++i) {
            if (!((list >> i) & 1u))
                continue;
            if (load) {
                uint64_t v = 0;
                if (!core_.busRead(at, 4, &v))
                    return Outcome::BusFault;
                loaded[i] = static_cast<uint32_t>(v);
            } else if (!core_.busWrite(at, 4, i == 15 ? pcRead_ + 4 : reg(i))) {
                return Outcome::BusFault;
            }
            at += 4;
        }
        // This follows the transfer, so a stored base is the old one, and precedes the register
        // writes, so a loaded base replaces the written-back one.
        if (writeBack)
            setReg(rn, end);
        if (load)
            for (unsigned i = 0; i < 16; ++i)
                if ((list >> i) & 1u)
                    setReg(i, loaded[i]);
        return Outcome::Done;
    }
    if (kind == 5) { // B / BL
        // The two shifts sign-extend the 24-bit field and multiply it by 4. 0xEAFFFFFE gives -8,
        // which cancels the + 8 in pcRead_: a branch to itself.
        int32_t offset = static_cast<int32_t>(word << 8) >> 6;
        if (word & (1u << 24))
            setReg(14, pcRead_ - 4);
        setReg(15, pcRead_ + static_cast<uint32_t>(offset));
        return Outcome::Done;
    }
    if ((word & 0x0F000F10) == 0x0E000E10) { // MRC / MCR p14
        const unsigned crn = (word >> 16) & 0xF, rd = (word >> 12) & 0xF, opc2 = (word >> 5) & 7, crm = word & 0xF;
        if (word & (1u << 20)) {
            uint32_t v = 0;
            // A callback that is not set counts as a refusal.
            if (!readCp14 || !readCp14(crn, crm, opc2, &v))
                return Outcome::Undefined;
            // With r15 as destination only the four flag bits are taken, which lets a conditional
            // word test a debug register directly.
            if (rd == 15)
                cpsr_ = (cpsr_ & 0x0FFFFFFF) | (v & 0xF0000000);
            else
                setReg(rd, v);
        } else if (!writeCp14 || !writeCp14(crn, crm, opc2, reg(rd))) {
            return Outcome::Undefined;
        }
        return Outcome::Done;
    }
    return Outcome::Undefined;
}

} // namespace boardsim::debug
