/*
 * Turns 74-bit scans into frames for a PowerPC development port and runs the instructions they
 * carry on the core. updateDr follows the reset cell, filters out repeated or refused frames and
 * passes the rest to receive, which handles block loads and hands instructions to execute. Answers
 * move from pending_ to received_ as frames pass, and captureDr shows received_. Instructions and
 * the start of a block load need a halted core, which releasing reset arranges and rfi ends.
 */
#include "devport.h"

namespace boardsim::debug {

namespace {

enum : unsigned {
    kDataValid = 73,
    kReset = 72,
    kFifoEmpty = 71,
    kStart = 69,
    kMode = 68,
    kControl = 67,
    kWord = 35,
    kReady = 34,
    kStatus = 32,
};

enum : unsigned { kSrr0 = 26, kEcr = 148, kDer = 149, kDpdr = 630, kImmr = 638 };

constexpr uint32_t kStartBlock = 0xC6000000u, kEndBlock = 0x86000000u;

// Converts between register order and the order used on the bus, in both directions: 0x11223344
// becomes 0x44332211.
uint32_t swap32(uint32_t v) { return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24; }

int32_t signedImmediate(uint32_t word) { return static_cast<int16_t>(word & 0xFFFFu); }

} // namespace

DevPort::DevPort(Processor &core, const Options &options) : core_(core), options_(options)
{
    latched_.assign(74);
    // The watchdog register sits in memory where the debugger looks for it, big-endian.
    core_.write(sypcrAddress(), swap32(options_.sypcr), 4);
}

uint32_t DevPort::sypcrAddress() const
{
    if (options_.mpc8xx)
        return (options_.immr & 0xFFFF0000u) + 4;
    // IMMR bits 3:1 choose one of eight 4 MB blocks: an IMMR of 2 gives 0x400000 + 0x2FC004 =
    // 0x6FC004.
    return ((options_.immr & 0xEu) << 21) + 0x2FC004u;
}

bool DevPort::updateIr(const BitVector &opcode)
{
    const unsigned code = static_cast<unsigned>(opcode.toU64(0, 8));
    selected_ = opcode.size() == 8 && (code == kFreqReg || code == kSpiProg) ? code : 0;
    return selected_ != 0;
}

void DevPort::captureDr()
{
    if (selected_ == kFreqReg) {
        shift_.assign(27);
        shift_.put(0, frequency_, 27);
        return;
    }
    shift_.assign(74);
    // These cells are copied first because FIFOEMPTY lies among them and is overwritten below with
    // the module's own state.
    for (size_t i = kWord; i < 74; ++i)
        shift_.set(i, latched_.get(i));
    shift_.put(0, received_.data, 32);
    shift_.put(kStatus, received_.status, 2);
    shift_.set(kReady, knobs_.notReady);
    shift_.set(kFifoEmpty, knobs_.noCpu);
}

void DevPort::updateDr()
{
    if (selected_ == kFreqReg) {
        frequency_ = static_cast<uint32_t>(shift_.field(0, 27));
        return;
    }
    for (size_t i = kWord; i < 74; ++i)
        latched_.set(i, shift_.get(i));
    if (knobs_.noCpu)
        return;
    // Reset follows its cell ahead of the DATAVALID check, so a repeated frame can still change
    // it. Either edge drops an open block load and both stored answers.
    const bool reset = shift_.get(kReset);
    if (reset != inReset_) {
        inReset_ = reset;
        core_.setReset(reset);
        pending_ = received_ = Answer{3, 0};
        download_ = closing_ = false;
        if (!reset)
            core_.setHalted(true); // out of reset into debug mode
    }
    const bool valid = shift_.get(kDataValid);
    if (valid == lastValid_)
        return; // the same frame again
    // The toggle is used up even when the frame is refused below or lost, so the sender must flip
    // DATAVALID again before a resend is taken.
    lastValid_ = valid;
    if (inReset_ || !shift_.get(kStart) || knobs_.notReady)
        return;
    // Counted last, so only frames that would have passed use it up: 3 lets two through, loses the
    // third and then stays at 0.
    if (knobs_.loseFrame > 0 && --knobs_.loseFrame == 0)
        return;
    const bool mode = shift_.get(kMode), control = shift_.get(kControl);
    const Frame frame{!mode ? (control ? Kind::Data : Kind::Instruction) : (control ? Kind::Command : Kind::Other),
                      static_cast<uint32_t>(shift_.field(kWord, 32))};
    frames_.push_back(frame);
    // The older answer must move on before the result of receive overwrites pending_.
    received_ = pending_;
    pending_ = receive(frame);
}

DevPort::Answer DevPort::receive(const Frame &frame)
{
    constexpr Answer kNull{3, 0}, kSequence{1, 0}, kException{2, 0};
    switch (frame.kind) {
    case Kind::Instruction:
        // An instruction inside a block load is refused but leaves the load open; one sent in
        // place of the closing data word uses up that slot.
        if (download_ || closing_ || !core_.halted()) {
            closing_ = false;
            return kSequence;
        }
        return execute(frame.word);
    case Kind::Data:
        // The word after the end command is acknowledged but not stored.
        if (closing_) {
            closing_ = false;
            return kNull;
        }
        if (!download_)
            return kSequence;
        {
            // r30 points at the last word stored: with r30 at 0x1FFC the first word goes to
            // 0x2000. It advances even when the store faults.
            uint32_t r30 = 0;
            gpr(30, &r30);
            r30 += 4;
            setGpr(30, r30);
            return core_.busWrite(r30, 4, swap32(frame.word)) ? kNull : kException;
        }
    case Kind::Command:
        if (frame.word == kStartBlock) {
            if (!core_.halted())
                return kSequence;
            download_ = true;
            closing_ = false;
        } else if (frame.word == kEndBlock) {
            if (!download_)
                return kSequence;
            download_ = false;
            closing_ = true;
        }
        return kNull;
    case Kind::Other:
        break;
    }
    return kSequence;
}

bool DevPort::gpr(unsigned n, uint32_t *value) const
{
    uint64_t v = 0;
    if (!core_.readRegister(n, &v))
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

void DevPort::setGpr(unsigned n, uint32_t value) { core_.writeRegister(n, value); }

bool DevPort::readSpr(unsigned spr, uint32_t *value) const
{
    switch (spr) {
    case kSrr0:
        *value = srr0_;
        return true;
    case kEcr:
        *value = ecr_;
        return true;
    case kDer:
        *value = der_;
        return true;
    case kDpdr:
        *value = dpdr_;
        return true;
    case kImmr:
        *value = options_.immr;
        return true;
    default:
        return false;
    }
}

bool DevPort::writeSpr(unsigned spr, uint32_t value)
{
    switch (spr) {
    case kSrr0:
        srr0_ = value;
        return true;
    case kEcr:
        ecr_ = value;
        return true;
    case kDer:
        der_ = value;
        return true;
    case kDpdr:
        dpdr_ = value;
        return true;
    default:
        return false; // IMMR is read only here
    }
}

DevPort::Answer DevPort::execute(uint32_t w)
{
    constexpr Answer kNull{3, 0}, kException{2, 0};
    const unsigned opcode = w >> 26, d = (w >> 21) & 31, a = (w >> 16) & 31, b = (w >> 11) & 31;
    uint32_t ra = 0, rs = 0, rb = 0;
    // The register fields are read before the opcode is decoded, so a refused register read ends
    // in an exception before anything changes.
    if (a != 0 && !gpr(a, &ra))
        return kException;
    if (!gpr(d, &rs) || !gpr(b, &rb))
        return kException;
    const uint32_t base = a == 0 ? 0 : ra; // rA = 0 reads as 0 in addressing and addi/addis
    const uint32_t ea = base + static_cast<uint32_t>(signedImmediate(w));
    uint64_t v = 0;
    switch (opcode) {
    case 15: // addis (lis)
        setGpr(d, base + (w << 16));
        return kNull;
    case 14: // addi
        setGpr(d, ea);
        return kNull;
    case 24: // ori rA, rS, UIMM
        setGpr(a, rs | (w & 0xFFFFu));
        return kNull;
    case 34: // lbz
        if (!core_.busRead(ea, 1, &v))
            return kException;
        setGpr(d, static_cast<uint32_t>(v));
        return kNull;
    case 40: // lhz
        if (!core_.busRead(ea, 2, &v))
            return kException;
        setGpr(d, static_cast<uint32_t>((v >> 8 & 0xFFu) | (v & 0xFFu) << 8));
        return kNull;
    case 32: // lwz
    case 33: // lwzu
        if (!core_.busRead(ea, 4, &v))
            return kException;
        setGpr(d, swap32(static_cast<uint32_t>(v)));
        // The base register is updated only after the load worked, so a fault leaves it as it was.
        if (opcode == 33 && a != 0)
            setGpr(a, ea);
        return kNull;
    case 38: // stb
        return core_.busWrite(ea, 1, rs & 0xFFu) ? kNull : kException;
    case 44: // sth
        return core_.busWrite(ea, 2, (rs >> 8 & 0xFFu) | (rs & 0xFFu) << 8) ? kNull : kException;
    case 36: // stw
        return core_.busWrite(ea, 4, swap32(rs)) ? kNull : kException;
    case 19:
        if (((w >> 1) & 0x3FF) == 50) { // rfi
            // The PC is set while the core is still halted; from then on instructions get a
            // sequencing error until the core halts again.
            core_.setPc(srr0_);
            core_.setHalted(false);
            starts_.push_back(srr0_);
            return kNull;
        }
        return kException;
    case 31: {
        // The SPR number is coded with its halves swapped: 630 arrives as a = 22 and b = 19, and
        // 22 + 19 * 32 = 630.
        const unsigned xo = (w >> 1) & 0x3FF, spr = a | b << 5;
        if (xo == 28) { // and rA, rS, rB
            setGpr(a, rs & rb);
            return kNull;
        }
        if (xo == 467) { // mtspr
            if (!writeSpr(spr, rs))
                return kException;
            // The port shifts DPDR out in the next exchange.
            return spr == kDpdr ? Answer{0, dpdr_} : kNull;
        }
        if (xo == 339) { // mfspr
            uint32_t value = 0;
            if (!readSpr(spr, &value))
                return kException;
            setGpr(d, value);
            return kNull;
        }
        return kException;
    }
    default:
        return kException;
    }
}

} // namespace boardsim::debug
