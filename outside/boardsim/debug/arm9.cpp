/*
 * Models the scan chains of an ARM9 debug port and the small pipeline that runs words stuffed
 * through them. A scan goes through captureDr(), shiftDr() and updateDr(), which leaves its result
 * in chain_, data_, instruction_ and sysSpeed_. clock() then moves instruction_ through fetch_ and
 * decode_ and hands it to arm_, two clocks after its fetch in ARM state. restart() empties that
 * pipeline and either frees the core or runs a marked word on the bus.
 */
#include "arm9.h"

namespace boardsim::debug {

Arm9Ice::Arm9Ice(Processor &core, Arm7Options options, bool jazelle) : EmbeddedIce(core, options, 5, 67)
{
    if (jazelle)
        arm_.setState(ArmExecutor::State::Jazelle);
}

// The bits add up: an acknowledged halt in Thumb state after a finished system-speed access reads
// 0x91.
uint32_t Arm9Ice::status() const
{
    uint32_t s = 0;
    if (core_.halted() && acked_)
        s |= 1;
    if (arm_.state() == ArmExecutor::State::Thumb)
        s |= 0x10;
    if (arm_.state() == ArmExecutor::State::Jazelle)
        s |= 0x20;
    if (systemSpeedDone_)
        s |= 0x80;
    return s;
}

void Arm9Ice::captureDr()
{
    reg_ = BitVector(drLength());
    if (selected_ == Selected::ScanN) {
        reg_.set(4, true);
    } else if (selected_ == Selected::Intest && chain_ == 1) {
        // A store that has just executed replaces the data field here, and clock() ends that at
        // its next call.
        const uint32_t d = storing_ ? storeWord_ : data_;
        for (unsigned i = 0; i < 32; ++i) {
            reg_.set(i, (d >> i) & 1u);
            // The instruction field runs backwards: cell 35 holds bit 31 and cell 66 holds bit 0.
            // updateDr() undoes the same order.
            reg_.set(35 + i, (instruction_ >> (31 - i)) & 1u);
        }
    } else if (selected_ == Selected::Intest && chain_ == 2 && readPending_) {
        const uint32_t value = chain2Capture();
        for (unsigned i = 0; i < 32; ++i)
            reg_.set(i, (value >> i) & 1u);
        for (unsigned i = 0; i < 5; ++i)
            reg_.set(32 + i, (readAddress_ >> i) & 1u);
    }
}

bool Arm9Ice::shiftDr(bool tdi)
{
    const size_t n = reg_.size();
    // Before the first capture the register is empty, and n - 1 below would wrap around.
    if (n == 0)
        return tdi;
    const bool out = reg_.get(0);
    for (size_t i = 0; i + 1 < n; ++i)
        reg_.set(i, reg_.get(i + 1));
    reg_.set(n - 1, tdi);
    return out;
}

void Arm9Ice::updateDr()
{
    if (selected_ == Selected::ScanN) {
        chain_ = static_cast<unsigned>(reg_.toU64(0, 5));
    } else if (selected_ == Selected::Intest && chain_ == 1) {
        data_ = static_cast<uint32_t>(reg_.toU64(0, 32));
        // Cell 33 is not kept; only SYSSPEED is taken from the cells between data and instruction.
        sysSpeed_ = reg_.get(34);
        uint32_t w = 0;
        for (unsigned i = 0; i < 32; ++i)
            if (reg_.get(35 + i))
                w |= 1u << (31 - i);
        instruction_ = w;
    } else if (selected_ == Selected::Intest && chain_ == 2) {
        chain2Update(reg_.get(37), static_cast<unsigned>(reg_.toU64(32, 5)), static_cast<uint32_t>(reg_.toU64(0, 32)));
    }
}

void Arm9Ice::clock()
{
    storing_ = false;
    if (pendingLoad_ >= 0) {
        // The load takes data_ as it is now, one clock after it executed. The early return leaves
        // fetch_ and decode_ where they were.
        arm_.setReg(static_cast<unsigned>(pendingLoad_), data_);
        pendingLoad_ = -1;
        return;
    }
    // A word shifted with SYSSPEED marks the one fetched before it.
    if (sysSpeed_ && fetch_.valid)
        fetch_.systemSpeed = true;
    Stage execute = decode_;
    decode_ = fetch_;
    fetch_ = Stage{true, instruction_, false};
    if (arm_.state() == ArmExecutor::State::Jazelle) {
        // Jazelle state: a stuffed word executes in the clock that fetches it.
        execute = fetch_;
        // Both stages are emptied, or the word would run a second time two clocks later.
        fetch_ = decode_ = Stage{};
    }
    // A marked word does not run here, so RESTART must come while it is still in fetch_ or
    // decode_.
    if (!execute.valid || execute.systemSpeed)
        return;
    const uint32_t w = execute.word;
    if (arm_.state() != ArmExecutor::State::Thumb && arm_.passes(w)) {
        const unsigned rd = (w >> 12) & 0xF;
        if (((w >> 26) & 3) == 1) { // single transfers move the data field
            if (w & (1u << 20)) {
                pendingLoad_ = static_cast<int>(rd);
            } else {
                storing_ = true;
                storeWord_ = arm_.reg(rd);
            }
            // The word bypasses arm_.execute(), so the PC has to be advanced by hand.
            core_.setPc(core_.pc() + 4);
            return;
        }
        if (((w >> 25) & 7) == 4) { // LDM and STM move no memory in debug state
            if (w & (1u << 20))
                for (unsigned i = 0; i < 15; ++i)
                    if ((w >> i) & 1u)
                        arm_.setReg(i, data_);
            core_.setPc(core_.pc() + 4);
            return;
        }
    }
    arm_.execute(w, static_cast<uint32_t>(core_.pc()));
}

void Arm9Ice::restart()
{
    // decode_ holds the older word, so it is looked at first.
    const Stage *marked = decode_.valid && decode_.systemSpeed ? &decode_ : fetch_.valid && fetch_.systemSpeed ? &fetch_ : nullptr;
    systemSpeedDone_ = false;
    if (!marked || options_.neverComplete) {
        core_.setHalted(false);
        acked_ = false;
    } else {
        const ArmExecutor::State state = arm_.state();
        // The marked word runs as an ARM word whatever the core's state, and the saved state is
        // put back afterwards.
        arm_.setState(ArmExecutor::State::Arm);
        const ArmExecutor::Outcome outcome = arm_.execute(marked->word, static_cast<uint32_t>(core_.pc()));
        arm_.setState(state);
        // With the debug request still set the core is back in debug state; without it, it runs.
        // An access that faults on the bus is aborted: it never completes (status bit 7 stays
        // clear) and nothing it would load or store changes.
        const bool back = (control_ & 2u) != 0;
        systemSpeedDone_ = back && outcome != ArmExecutor::Outcome::BusFault;
        acked_ = back;
        core_.setHalted(back);
    }
    fetch_ = decode_ = Stage{};
    pendingLoad_ = -1;
    storing_ = false;
}

} // namespace boardsim::debug
