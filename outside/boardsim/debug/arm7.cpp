/*
 * Models the debug side of an ARM core as seen through scan chains. `updateIr` picks what the data
 * register is, then capture, shift and update move a word through `reg_`, and on chain 1 that word
 * becomes the bus word. Clocks in Run-Test/Idle feed the bus word to a small pipeline whose last
 * stage acts on the core. `restart` ends this by running a marked word at system speed or letting
 * the core go.
 */
#include "arm7.h"

namespace boardsim::debug {

namespace {

// Chain 1 holds the data word from cell 1 (most significant) to cell 32.
uint32_t wordOfChain1(uint64_t reg)
{
    // Bit 0 of the register is BREAKPT, so cell c sits at bit c. Register bit 1 becomes word bit
    // 31 and register bit 32 becomes word bit 0.
    uint32_t w = 0;
    for (unsigned c = 1; c <= 32; ++c)
        if ((reg >> c) & 1u)
            w |= 1u << (32 - c);
    return w;
}

uint64_t chain1OfWord(uint32_t w)
{
    uint64_t reg = 0;
    for (unsigned c = 1; c <= 32; ++c)
        if ((w >> (32 - c)) & 1u)
            reg |= uint64_t(1) << c;
    return reg;
}

// Bits 27 and 26 equal to 01 are the single-register LDR and STR forms. Block transfers such as
// LDM have 10 there and do not match.
bool isLoadStore(uint32_t word) { return ((word >> 26) & 3) == 1; }

} // namespace

EmbeddedIce::EmbeddedIce(Processor &core, Arm7Options options, size_t scanNLength, size_t chain1Length)
    : core_(core), arm_(core), options_(options), scanNLength_(scanNLength), chain1Length_(chain1Length)
{
    if (options_.thumb)
        arm_.setState(ArmExecutor::State::Thumb);
    arm_.setStuck(options_.stuck);
}

bool EmbeddedIce::updateIr(const BitVector &opcode)
{
    switch (opcode.toU64(0, 4)) {
    case 0x2: selected_ = Selected::ScanN; break;
    case 0xC: selected_ = Selected::Intest; break;
    case 0x4:
        selected_ = Selected::Restart;
        restart();
        break;
    default: selected_ = Selected::None; return false;
    }
    return true;
}

// Chain 2 is 32 data bits, 5 address bits and the read/write bit. Chains that are not modelled
// read as a single bit.
size_t EmbeddedIce::drLength() const
{
    switch (selected_) {
    case Selected::ScanN: return scanNLength_;
    case Selected::Intest: return chain_ == 1 ? chain1Length_ : chain_ == 2 ? 38 : 1;
    default: return 1;
    }
}

uint32_t EmbeddedIce::chain2Capture()
{
    if (!readPending_)
        return 0;
    if (readAddress_ == 0)
        return control_;
    if (readAddress_ != 1)
        return 0;
    // The count is raised before the status is built, so with `ackAfter` 3 the third read itself
    // shows the acknowledge. Reads of a running core do not count.
    if (core_.halted() && !acked_ && options_.ackAfter != 0 && ++statusReads_ >= options_.ackAfter)
        acked_ = true;
    return status();
}

void EmbeddedIce::chain2Update(bool write, unsigned address, uint32_t data)
{
    readPending_ = !write;
    readAddress_ = address;
    if (!write || address != 0)
        return;
    // Only a change of bit 1 from 0 to 1 is a request. `restart` leaves `control_` alone, so
    // halting again after a restart needs a write with the bit clear first.
    if ((data & 2u) && !(control_ & 2u)) {
        // A halt request: the core stops; the acknowledge shows after the status reads.
        core_.setHalted(true);
        acked_ = false;
        statusReads_ = 0;
        systemSpeedDone_ = false;
    }
    control_ = data;
}

void EmbeddedIce::runTestIdle(uint64_t tcks)
{
    // Without these conditions, idle TCKs spent on chain 2 or with the core running would push the
    // old bus word into the pipeline.
    if (selected_ != Selected::Intest || chain_ != 1 || !core_.halted())
        return;
    for (uint64_t i = 0; i < tcks; ++i)
        clock();
}

void EmbeddedIce::reset() { selected_ = Selected::None; }

Arm7Ice::Arm7Ice(Processor &core, Arm7Options options) : EmbeddedIce(core, options, 4, 33) {}

uint32_t Arm7Ice::status() const
{
    uint32_t s = 0;
    if (core_.halted() && acked_)
        s |= 1;
    if (systemSpeedDone_)
        s |= 8;
    if (arm_.state() == ArmExecutor::State::Thumb)
        s |= 0x10;
    return s;
}

// The length is stored because `shiftDr` inserts TDI at the top bit of the register chosen here.
void Arm7Ice::captureDr()
{
    length_ = drLength();
    reg_ = 0;
    if (selected_ == Selected::ScanN) {
        reg_ = 0x8;
    } else if (selected_ == Selected::Intest && chain_ == 1) {
        // After a store executes, its word must be scanned out before the next clock, which clears
        // `storing_`.
        reg_ = chain1OfWord(storing_ ? storeWord_ : busWord_);
    } else if (selected_ == Selected::Intest && chain_ == 2 && readPending_) {
        reg_ = chain2Capture() | (uint64_t(readAddress_) << 32);
    }
}

bool Arm7Ice::shiftDr(bool tdi)
{
    const bool out = reg_ & 1u;
    reg_ >>= 1;
    if (tdi)
        reg_ |= uint64_t(1) << (length_ - 1);
    return out;
}

void Arm7Ice::updateDr()
{
    if (selected_ == Selected::ScanN) {
        chain_ = static_cast<unsigned>(reg_ & 0xF);
    } else if (selected_ == Selected::Intest && chain_ == 1) {
        busBreak_ = reg_ & 1u;
        busWord_ = wordOfChain1(reg_);
    } else if (selected_ == Selected::Intest && chain_ == 2) {
        chain2Update((reg_ >> 37) & 1u, static_cast<unsigned>(reg_ >> 32) & 0x1F, static_cast<uint32_t>(reg_));
    }
}

// A word fetched in clock 1 is decoded in clock 2 and executes in clock 3; a load then takes its
// data in clock 4. The bus word is not used up, so three TCKs in a row without a new scan fetch
// the same word three times.
void Arm7Ice::clock()
{
    // A data clock returns before the pipeline moves, so the words already fetched and the pending
    // mark wait one clock.
    if (pendingLoad_ >= 0) {
        arm_.setReg(static_cast<unsigned>(pendingLoad_), busWord_);
        pendingLoad_ = -1;
        return;
    }
    if (storing_) {
        storing_ = false;
        return;
    }
    const Stage execute = decode_;
    decode_ = fetch_;
    // The mark comes from the word before: if A is stuffed with BREAKPT and B follows, A is
    // fetched unmarked and B marked. Swapping this line with the next would mark A instead.
    fetch_ = Stage{true, busWord_, markNext_};
    markNext_ = busBreak_;
    // A marked word that reaches this stage is dropped, so RESTART has to come while it is still
    // in fetch or decode.
    if (!execute.valid || execute.systemSpeed)
        return;
    const uint32_t w = execute.word;
    // The transfer goes through chain 1 and the address operands are not used. In Thumb state, or
    // with condition field 0xF, the word goes to the executor instead.
    if (arm_.state() != ArmExecutor::State::Thumb && isLoadStore(w) && (w >> 28) != 0xF) {
        // A load or store whose condition fails takes no data clock, it only advances the PC.
        if (!arm_.passes(w)) {
            core_.setPc(core_.pc() + 4);
            return;
        }
        const unsigned rd = (w >> 12) & 0xF;
        if (w & (1u << 20)) {
            pendingLoad_ = static_cast<int>(rd);
        } else {
            storing_ = true;
            // A stored PC reads 12 past the instruction: at 0x1000 it is 0x100C.
            storeWord_ = rd == 15 ? static_cast<uint32_t>(core_.pc()) + 12 : arm_.reg(rd);
        }
        core_.setPc(core_.pc() + 4);
        return;
    }
    arm_.execute(w, static_cast<uint32_t>(core_.pc()));
}

void Arm7Ice::restart()
{
    const Stage *marked = fetch_.valid && fetch_.systemSpeed ? &fetch_ : decode_.valid && decode_.systemSpeed ? &decode_ : nullptr;
    systemSpeedDone_ = false;
    if (!marked) {
        core_.setHalted(false);
        acked_ = false;
    } else if (options_.neverComplete) {
        core_.setHalted(false); // the access hangs: no acknowledge comes back
        acked_ = false;
    } else {
        // An access that faults on the bus is aborted: the core is back in debug state, but the
        // access never completes (status bit 3 stays clear) and nothing it would load or store
        // changes.
        const ArmExecutor::Outcome outcome = arm_.execute(marked->word, static_cast<uint32_t>(core_.pc()));
        systemSpeedDone_ = outcome != ArmExecutor::Outcome::BusFault;
        // The acknowledge returns at once here, without counting status reads as after a halt
        // request.
        acked_ = true;
    }
    // Every path empties the pipeline, so words stuffed before the restart cannot execute in a
    // later debug session.
    fetch_ = decode_ = Stage{};
    pendingLoad_ = -1;
    storing_ = false;
    markNext_ = false;
}

} // namespace boardsim::debug
