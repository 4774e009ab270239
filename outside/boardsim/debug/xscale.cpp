/*
 * Simulates debugging through a handler program: LDIC scans fill a word cache, SELDCSR and the
 * reset line decide when the core leaves reset, and the handler then runs from that cache. DBGRX
 * and DBGTX pass words between debugger and handler through a one-word slot each way, with a full
 * flag. The handler runs inside the scan calls: it goes on until it finds no word to read, and a
 * later DBGRX update or DBGTX capture resumes it.
 */
#include "xscale.h"

namespace boardsim::debug {

namespace {

struct Opcodes {
    uint64_t rx, tx, dcsr, ldic;
};
// The opcodes as "0b" texts read them, most significant bit first.
constexpr Opcodes kLong{0b00000100000, 0b00100000000, 0b00010010000, 0b00001110000};
constexpr Opcodes kShort{0b00010, 0b10000, 0b01001, 0b00111};

// SELDCSR holds the control register from bit 3 up, so these masks sit three bits higher than the
// register's own: trap reset 16 + 3 = 19, halt mode 30 + 3 = 33, sticky abort 5 + 3 = 8.
constexpr uint64_t kHoldReset = uint64_t(1) << 1;
constexpr uint64_t kTrapReset = uint64_t(1) << 19;
constexpr uint64_t kHaltMode = uint64_t(1) << 33;
constexpr uint64_t kStickyAbort = uint64_t(1) << 8;

bool evenParity(uint64_t v33)
{
    return __builtin_popcountll(v33 & 0x1FFFFFFFFull) % 2 == 0;
}

} // namespace

XScaleDebug::XScaleDebug(Processor &core, size_t irLength, XScaleOptions options)
    : core_(core), arm_(core), options_(options), irLength_(irLength)
{
    arm_.fetch = [this](uint32_t address, uint32_t *word) {
        auto it = cache_.find(address);
        if (it == cache_.end()) {
            // Lets runHandler tell a fetch outside the cache, which ends the handler, from a
            // faulting load or store, after which it goes on.
            fetchMissed_ = true;
            return false;
        }
        *word = it->second;
        return true;
    };
    arm_.readCp14 = [this](unsigned crn, unsigned, unsigned, uint32_t *v) {
        if (crn == 14) {
            *v = (rxFull_ ? 1u << 31 : 0) | (txFull_ ? 1u << 28 : 0);
            // Reading the flags with no word in DBGRX is what stops a run: the predicate in
            // runHandler sees waiting_ and returns control to the debugger.
            waiting_ = !rxFull_;
            return true;
        }
        if (crn == 9) {
            *v = rx_;
            rxFull_ = false;
            return true;
        }
        return false;
    };
    arm_.writeCp14 = [this](unsigned crn, unsigned, unsigned, uint32_t v) {
        if (crn != 8)
            return false;
        tx_ = v;
        txFull_ = !options_.txNeverReady;
        return true;
    };
}

bool XScaleDebug::updateIr(const BitVector &opcode)
{
    const Opcodes &o = irLength_ == 5 ? kShort : kLong;
    const uint64_t v = opcode.toU64(0, irLength_);
    selected_ = v == o.rx ? Selected::DbgRx : v == o.tx ? Selected::DbgTx : v == o.dcsr ? Selected::SelDcsr
              : v == o.ldic ? Selected::Ldic : Selected::None;
    return selected_ != Selected::None;
}

size_t XScaleDebug::drLength() const { return selected_ == Selected::Ldic ? 33 : 36; }

void XScaleDebug::captureDr()
{
    reg_ = BitVector(drLength());
    uint64_t v = 0;
    switch (selected_) {
    case Selected::SelDcsr: v = dcsrImage_ | (stickyAbort_ ? kStickyAbort : 0); break;
    case Selected::Ldic: v = ldic_; break;
    case Selected::DbgTx:
        if (txFull_) {
            // The word is copied out and the flag cleared before the handler runs, as it may write
            // its next word to DBGTX at once; that one shows at the next capture.
            v = (uint64_t(tx_) << 3) | 1u;
            txFull_ = false;
            if (running_)
                runHandler();
        }
        break;
    case Selected::DbgRx: v = rxFull_ ? 1 : 0; break;
    default: break;
    }
    for (size_t i = 0; i < reg_.size(); ++i)
        reg_.set(i, (v >> i) & 1u);
}

bool XScaleDebug::shiftDr(bool tdi)
{
    const size_t n = reg_.size();
    const bool out = n ? reg_.get(0) : tdi;
    for (size_t i = 0; i + 1 < n; ++i)
        reg_.set(i, reg_.get(i + 1));
    if (n)
        reg_.set(n - 1, tdi);
    return out;
}

void XScaleDebug::updateDr()
{
    const uint64_t v = reg_.toU64(0, reg_.size());
    switch (selected_) {
    case Selected::SelDcsr:
        // The sticky abort lives only in stickyAbort_, never in the image, so a debugger can clear
        // it but not set it. The image must be stored before resetChanged, which reads the hold,
        // trap and halt bits from it.
        dcsrImage_ = v & ~kStickyAbort;
        stickyAbort_ = stickyAbort_ && (v & kStickyAbort);
        resetChanged();
        break;
    case Selected::Ldic:
        ldic_ = v;
        // While packets are due, 33 bits are always data, even if the low six look like a line
        // command.
        if (packets_ > 0) {
            if (evenParity(v)) {
                uint32_t word = static_cast<uint32_t>(v);
                if (wordIndex_ == options_.flipWord)
                    word ^= 1u;
                // packets_ counts down from 8, so the first packet lands at offset 0 and the last
                // at 28. A packet with bad parity still uses up its slot, and the cache keeps what
                // it had there.
                cache_[line_ + 4u * static_cast<uint32_t>(8 - packets_)] = word;
            }
            ++wordIndex_;
            --packets_;
        } else if ((v & 0x3F) == 0x3) {
            // For example 0x43 has 000011 in its low six bits; 0x43 >> 6 is 1, and 1 << 5 names
            // the line at 0x20.
            line_ = static_cast<uint32_t>((v >> 6) << 5);
            packets_ = 8;
            ++lineCommands_;
        }
        break;
    case Selected::DbgRx:
        if ((v >> 35) & 1u) {
            rx_ = static_cast<uint32_t>(v >> 3);
            rxFull_ = true;
            if (running_)
                runHandler();
        }
        break;
    default: break;
    }
}

void XScaleDebug::setLine(int line, int level)
{
    if (line != 1)
        return;
    lineReset_ = level == 0;
    resetChanged();
}

void XScaleDebug::resetChanged()
{
    const bool inReset = lineReset_ || (dcsrImage_ & kHoldReset);
    if (inReset) {
        // Only entering reset stops the handler and drops a half-filled line; further updates
        // during reset leave a load in progress alone. The cache is kept, so a handler loaded in
        // reset is there at release.
        if (!core_.inReset()) {
            core_.setReset(true);
            running_ = false;
            packets_ = 0;
        }
        return;
    }
    if (!core_.inReset())
        return;
    core_.setReset(false);
    // Out of reset with trap reset and halt mode: the core enters the debug handler at address 0.
    if ((dcsrImage_ & kTrapReset) && (dcsrImage_ & kHaltMode)) {
        core_.setHalted(true);
        core_.setPc(0);
        arm_.setState(ArmExecutor::State::Arm);
        running_ = true;
        runHandler();
    }
}

void XScaleDebug::runHandler()
{
    // Left set from the last stop, this would end the new run at once.
    waiting_ = false;
    const uint64_t end = arm_.steps() + 100000; // words in all, faults or not
    for (;;) {
        fetchMissed_ = false;
        const uint64_t left = end > arm_.steps() ? end - arm_.steps() : 0;
        const ArmExecutor::Outcome o = arm_.run([this](uint32_t) { return waiting_; }, left);
        if (o == ArmExecutor::Outcome::BusFault && !fetchMissed_) {
            // A data abort: the word is done (the PC past it), the abort sticky.
            stickyAbort_ = true;
            continue;
        }
        if (o != ArmExecutor::Outcome::Done)
            running_ = false; // an undefined word, a word outside the cache or a runaway: the handler is gone
        return;
    }
}

} // namespace boardsim::debug
