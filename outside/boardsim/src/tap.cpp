// Devices and TAP controllers of the simulated board: capture, shift and update of the
// instruction and data registers, with the chain between TDI and TDO kept as one packed vector
// while a shift is in flight.
#include <boardsim/board.h>

#include <algorithm>
#include <cstdio>

namespace boardsim {

namespace {

// Shifted bits are folded into the chain once this many have piled up beyond its length, so a
// long stay in Shift-DR keeps its memory bounded.
constexpr size_t kFoldSlack = size_t(1) << 20;

inline void setBit(uint64_t *w, size_t i, bool v)
{
    const uint64_t m = uint64_t(1) << (i & 63);
    w[i >> 6] = v ? (w[i >> 6] | m) : (w[i >> 6] & ~m);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Device

const Device::InstructionRt Device::kBypassRt = [] {
    InstructionRt rt;
    rt.name = "BYPASS";
    return rt;
}();

const Device::InstructionRt &Device::current() const
{
    if (current_ < 0)
        return kBypassRt;
    return instructions_[static_cast<size_t>(current_)];
}

std::string Device::instruction() const
{
    return debugSelected_ ? "DEBUG" : current().name;
}

int Device::dataRegisterLength() const
{
    return debugSelected_ ? static_cast<int>(debug_->drLength()) : current().length;
}

PinMode Device::pinMode() const
{
    return current().mode;
}

void Device::reset()
{
    current_ = idcodeIndex_ >= 0 ? idcodeIndex_ : bypassIndex_;
    debugSelected_ = false;
    if (debug_)
        debug_->reset();
    if (isc_) {
        loadedNames_.assign(1, current().name);
        isc_->reset();
    }
}

void Device::captureIr(uint64_t *dst, size_t off) const
{
    if (!debug_) {
        copyBits(dst, off, irCapture_.words(), 0, irCapture_.size());
        return;
    }
    BitVector bits = irCapture_;
    bits.resize(static_cast<size_t>(irLength()));
    debug_->captureIr(bits);
    bits.resize(static_cast<size_t>(irLength()));
    copyBits(dst, off, bits.words(), 0, bits.size());
}

bool Device::updateIr(const uint64_t *src, size_t off)
{
    const PinMode before = pinMode();
    if (debug_) {
        BitVector opcode(static_cast<size_t>(irLength()));
        copyBits(opcode.words(), 0, src, off, opcode.size());
        debugSelected_ = debug_->updateIr(opcode);
        if (debugSelected_) {
            // The debug logic's instruction drives no pins.
            current_ = bypassIndex_;
            if (isc_)
                loadedNames_.assign(1, current().name);
            return pinMode() != before;
        }
        if (opcode.size() != irCapture_.size()) {
            current_ = bypassIndex_;
            if (isc_)
                loadedNames_.assign(1, current().name);
            return pinMode() != before;
        }
    }
    const size_t len = irCapture_.size();
    // The shifted-in opcode, taken out of the chain once, word by word.
    const size_t words = (len + 63) / 64;
    uint64_t small[2] = {0, 0};
    std::vector<uint64_t> large;
    uint64_t *got = small;
    if (words > 2) {
        large.assign(words, 0);
        got = large.data();
    }
    for (size_t w = 0; w < words; ++w)
        copyBits(&got[w], 0, src, off + w * 64, std::min<size_t>(64, len - w * 64));
    // The same opcode as last time (the common case of a file that loads one instruction again
    // and again) selects the same instruction.
    if (words == 1 && lastOpcodeValid_ && got[0] == lastOpcode_) {
        current_ = lastSelected_;
        if (isc_) {
            loadedNames_ = lastNames_;
            isc_->instructionLoaded(loadedNames_);
        }
        return pinMode() != before;
    }
    // The first instruction with the opcode is in force; an ISC device also learns the names of
    // the others that share it (a file may give ISC_DISABLE the opcode of BYPASS).
    int found = -1;
    if (isc_)
        loadedNames_.clear();
    auto matches = [&](const InstructionRt &ins) {
        for (const auto &[value, care] : ins.opcodes) {
            bool match = true;
            for (size_t w = 0; w < value.wordCount() && match; ++w)
                match = w < words && (got[w] & care.words()[w]) == value.words()[w];
            if (match)
                return true;
        }
        return false;
    };
    for (size_t i = 0; i < instructions_.size() && (found < 0 || isc_); ++i) {
        if (!matches(instructions_[i]))
            continue;
        if (found < 0)
            found = static_cast<int>(i);
        if (isc_)
            loadedNames_.push_back(instructions_[i].name);
    }
    // An opcode the device does not know selects BYPASS.
    current_ = found >= 0 ? found : bypassIndex_;
    // A programming file for a device that the board gives no ISC logic fails at every verify; the
    // first ISC instruction says why, once, before those failures, and how the board file gives it.
    if (!isc_ && !iscNoted_ && found >= 0 && instructions_[static_cast<size_t>(found)].name.rfind("ISC_", 0) == 0) {
        iscNoted_ = true;
        std::fprintf(stderr,
                     "boardsim: device %s takes %s, but the simulated device has no ISC logic: erasing, programming\n"
                     "boardsim: and verifying it fail. The board file gives it with an isc line after the device's\n"
                     "boardsim: line (isc %s words=N databits=N ...; see outside/boardsim/README.md).\n",
                     name_.c_str(), instructions_[static_cast<size_t>(found)].name.c_str(), name_.c_str());
        std::fflush(stderr);
    }
    if (isc_ && found < 0)
        loadedNames_.assign(1, current().name);
    if (words == 1) {
        lastOpcode_ = got[0];
        lastSelected_ = current_;
        lastOpcodeValid_ = true;
        if (isc_)
            lastNames_ = loadedNames_;
    }
    if (isc_)
        isc_->instructionLoaded(loadedNames_);
    return pinMode() != before;
}

void Device::captureDr(uint64_t *dst, size_t off, const std::vector<uint8_t> &levels) const
{
    const InstructionRt &ins = current();
    switch (ins.reg) {
    case RegisterKind::Bypass:
        fillBits(dst, off, 1, false);
        break;
    case RegisterKind::DeviceId: {
        const uint64_t v = ins.usercode ? usercode() : idcode();
        copyBits(dst, off, &v, 0, 32);
        break;
    }
    case RegisterKind::Boundary:
        // Cells that observe a pin take its level; every other cell captures what it holds.
        copyBits(dst, off, latches_.words(), 0, latches_.size());
        for (const Input &in : inputs_)
            setBit(dst, off + in.cell, levels[in.terminal] != 0);
        break;
    case RegisterKind::Other:
        if (!ins.captures.empty())
            copyBits(dst, off, ins.captures.words(), 0, ins.captures.size());
        else
            copyBits(dst, off, others_[static_cast<size_t>(ins.otherIndex)].words(), 0,
                     others_[static_cast<size_t>(ins.otherIndex)].size());
        break;
    }
}

void Device::loadIscRegister()
{
    const InstructionRt &ins = current();
    if (!isc_ || ins.reg != RegisterKind::Other || !ins.captures.empty())
        return;
    BitVector &r = others_[static_cast<size_t>(ins.otherIndex)];
    std::vector<bool> bits(r.size());
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = (r.words()[i / 64] >> (i % 64)) & 1u;
    isc_->capture(loadedNames_, bits);
    for (size_t i = 0; i < bits.size(); ++i) {
        const uint64_t bit = uint64_t{1} << (i % 64);
        r.words()[i / 64] = bits[i] ? (r.words()[i / 64] | bit) : (r.words()[i / 64] & ~bit);
    }
}

void Device::updateDr(const uint64_t *src, size_t off)
{
    const InstructionRt &ins = current();
    if (ins.reg == RegisterKind::Boundary) {
        copyBits(latches_.words(), 0, src, off, latches_.size());
        if (ins.mode == PinMode::Drive)
            board_->driveChanged();
    } else if (ins.reg == RegisterKind::Other) {
        BitVector &r = others_[static_cast<size_t>(ins.otherIndex)];
        copyBits(r.words(), 0, src, off, r.size());
        if (isc_) {
            std::vector<bool> bits(r.size());
            for (size_t i = 0; i < bits.size(); ++i)
                bits[i] = (r.words()[i / 64] >> (i % 64)) & 1u;
            isc_->dataUpdated(loadedNames_, bits);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Tap

namespace {

// States whose TCK does nothing but move the state: no capture, shift or Run-Test/Idle work.
bool quietClock(TapState s)
{
    switch (s) {
    case TapState::SelectDrScan:
    case TapState::SelectIrScan:
    case TapState::Exit1Dr:
    case TapState::Exit1Ir:
    case TapState::PauseDr:
    case TapState::PauseIr:
    case TapState::Exit2Dr:
    case TapState::Exit2Ir:
    case TapState::UpdateDr:
    case TapState::UpdateIr:
        return true;
    default:
        return false;
    }
}

// States whose entry does nothing (from a state that is not a shift state): no update, no reset.
bool quietEntry(TapState s)
{
    return s != TapState::UpdateDr && s != TapState::UpdateIr && s != TapState::TestLogicReset;
}

} // namespace

void Tap::layout(bool ir)
{
    const size_t n = devices_.size();
    if (lengths_.size() != n) {
        lengths_.resize(n);
        offsets_.resize(n);
    }
    size_t total = 0;
    bool broken = false;
    for (size_t k = n; k-- > 0;) {
        const Device &d = *devices_[k];
        lengths_[k] = ir ? static_cast<size_t>(d.irLength()) : static_cast<size_t>(d.dataRegisterLength());
        offsets_[k] = total;
        total += lengths_[k];
        broken = broken || d.broken_;
    }
    cuts_.clear();
    cutLevels_.clear();
    if (broken)
        cutChain();
    if (ir)
        chain_.resize(total); // every device captures all its instruction bits
    else
        chain_.assignZeros(total);
}

void Tap::cutChain()
{
    cuts_.clear();
    cutLevels_.clear();
    // Offsets grow from the device nearest TDO; of devices at one offset (an empty register) the
    // one nearest TDO feeds the chain below it.
    for (size_t k = devices_.size(); k-- > 0;)
        if (devices_[k]->broken_ && (cuts_.empty() || cuts_.back() != offsets_[k])) {
            cuts_.push_back(offsets_[k]);
            cutLevels_.push_back(devices_[k]->brokenLevel_);
        }
}

void Tap::faultsChanged()
{
    // Between a capture and its update the chain's layout stands; a bit-by-bit shift through
    // debug logic asks each device's fault at every bit anyway.
    if (shifting_ == Shifting::None || slowDr_ || offsets_.size() != devices_.size())
        return;
    materialize();
    cutChain();
}

void Tap::capture(bool ir)
{
    scanBits_ = 0;
    slowDr_ = false;
    const size_t lead = ir ? 0 : expectedLead_;
    if (!ir)
        expectedLead_ = 0;
    if (!ir) {
        for (Device *d : devices_)
            slowDr_ = slowDr_ || d->debugSelected_;
    }
    if (slowDr_) {
        static const std::vector<uint8_t> none;
        regs_.assign(devices_.size(), BitVector());
        size_t total = 0;
        for (const Device *d : devices_)
            total += static_cast<size_t>(d->dataRegisterLength());
        total += lead;
        for (size_t k = 0; k < devices_.size(); ++k) {
            Device &d = *devices_[k];
            if (d.debugSelected_) {
                d.debug_->leadIn(total - static_cast<size_t>(d.dataRegisterLength()));
                d.debug_->captureDr();
                continue;
            }
            regs_[k].resize(static_cast<size_t>(d.dataRegisterLength()));
            const bool pins = d.current().reg == RegisterKind::Boundary;
            d.captureDr(regs_[k].words(), 0, pins ? board_->terminalLevels() : none);
        }
        shifting_ = Shifting::Dr;
        shifted_ = 0;
        tdiBuf_.resize(0);
        return;
    }
    layout(ir);
    if (ir) {
        for (size_t k = 0; k < devices_.size(); ++k)
            devices_[k]->captureIr(chain_.words(), offsets_[k]);
    } else {
        bool needLevels = false;
        for (Device *d : devices_)
            needLevels = needLevels || d->current().reg == RegisterKind::Boundary;
        static const std::vector<uint8_t> none;
        const std::vector<uint8_t> &levels = needLevels ? board_->terminalLevels() : none;
        for (size_t k = 0; k < devices_.size(); ++k) {
            Device &d = *devices_[k];
            d.loadIscRegister();
            d.captureDr(chain_.words(), offsets_[k], levels);
        }
    }
    shifting_ = ir ? Shifting::Ir : Shifting::Dr;
    shifted_ = 0;
    tdiBuf_.resize(0);
}

bool Tap::stepDr(bool tdi)
{
    bool bit = tdi;
    for (size_t k = 0; k < devices_.size(); ++k) {
        Device &d = *devices_[k];
        bool out;
        if (d.debugSelected_) {
            out = d.debug_->shiftDr(bit);
        } else {
            BitVector &r = regs_[k];
            const size_t n = r.size();
            out = n ? r.get(0) : bit;
            for (size_t i = 0; i + 1 < n; ++i)
                r.set(i, r.get(i + 1));
            if (n)
                r.set(n - 1, bit);
        }
        bit = d.broken_ ? d.brokenLevel_ : out;
    }
    return bit;
}

void Tap::runTestIdle(uint64_t tcks)
{
    for (Device *d : devices_) {
        if (d->debug_)
            d->debug_->runTestIdle(tcks);
        if (d->isc_)
            d->isc_->idle(tcks);
    }
}

void Tap::foldShifted()
{
    const size_t s = shifted_;
    const size_t m = chain_.size();
    scratch_.resize(m); // every bit of it is written below
    size_t lo = 0;
    for (size_t seg = 0; seg <= cuts_.size(); ++seg) {
        const size_t hi = seg < cuts_.size() ? cuts_[seg] : m;
        const size_t len = hi - lo;
        const bool fromTdi = seg == cuts_.size(); // the segment nearest TDI is fed by TDI
        if (len > 0) {
            if (s < len)
                copyBits(scratch_.words(), lo, chain_.words(), lo + s, len - s);
            const size_t count = std::min(s, len);
            const size_t dst = lo + (len - count);
            if (fromTdi)
                copyBits(scratch_.words(), dst, tdiBuf_.words(), s - count, count);
            else
                fillBits(scratch_.words(), dst, count, cutLevels_[seg]);
        }
        lo = hi;
    }
    std::swap(chain_, scratch_);
    shifted_ = 0;
    tdiBuf_.resize(0);
}

void Tap::tdoBits(uint64_t *tdo, size_t tdoOff, size_t n) const
{
    // The segment nearest TDO is [0, len0); beyond it come the bits fed into it.
    const size_t len0 = cuts_.empty() ? chain_.size() : cuts_.front();
    const size_t from = shifted_ - n; // tdiBuf_ already holds this batch
    size_t a = 0;
    if (from < len0) {
        a = std::min(n, len0 - from);
        copyBits(tdo, tdoOff, chain_.words(), from, a);
    }
    if (a < n) {
        const size_t t = from + a - len0;
        if (cuts_.empty())
            copyBits(tdo, tdoOff + a, tdiBuf_.words(), t, n - a);
        else
            fillBits(tdo, tdoOff + a, n - a, cutLevels_.front());
    }
}

void Tap::enter(TapState next)
{
    const bool wasShift = state_ == TapState::ShiftDr || state_ == TapState::ShiftIr;
    const bool isShift = next == TapState::ShiftDr || next == TapState::ShiftIr;
    if (wasShift && !isShift)
        materialize();
    const TapState before = state_;
    state_ = next;
    switch (next) {
    case TapState::UpdateDr:
        update(false);
        break;
    case TapState::UpdateIr:
        update(true);
        break;
    case TapState::TestLogicReset:
        if (before != TapState::TestLogicReset) {
            bool changed = false;
            for (Device *d : devices_) {
                const PinMode m = d->pinMode();
                d->reset();
                changed = changed || m != d->pinMode();
            }
            if (changed) {
                board_->driveChanged();
                board_->settleBus();
            }
            shifting_ = Shifting::None;
        }
        break;
    default:
        break;
    }
}

void Tap::update(bool ir)
{
    if (shifting_ != (ir ? Shifting::Ir : Shifting::Dr))
        return; // no capture of this register since the last reset
    // A data-register cycle through Capture-DR and Update-DR without Shift-DR (a multidrop bus's
    // broadcast cycle) shifts no bits: a scan of no bits fits every chain.
    const bool noShift = !ir && scanBits_ == 0;
    if (!misfit_ && !busHead_ && !(!ir && slowDr_) && !noShift && scanBits_ != chain_.size())
        misfit_ = ScanMisfit{ir, scanBits_, chain_.size()};
    if (ir && irUpdateBlocked_) {
        materialize(); // a drop not addressed keeps its instructions
        return;
    }
    if (!ir && slowDr_) {
        for (size_t k = 0; k < devices_.size(); ++k) {
            Device &d = *devices_[k];
            if (d.debugSelected_)
                d.debug_->updateDr();
            else
                d.updateDr(regs_[k].words(), 0);
        }
        if (board_) {
            board_->driveChanged();
            board_->settleBus();
        }
        return;
    }
    materialize();
    bool changed = false;
    for (size_t k = 0; k < devices_.size(); ++k) {
        if (ir)
            changed = devices_[k]->updateIr(chain_.words(), offsets_[k]) || changed;
        else
            devices_[k]->updateDr(chain_.words(), offsets_[k]);
    }
    if (changed)
        board_->driveChanged();
    board_->settleBus();
}

bool Tap::clockOwn(bool tms, bool tdi)
{
    if (!apart_.empty())
        return apartClock(tms, tdi);
    ++tck_;
    bool tdo = true;
    switch (state_) {
    case TapState::RunTestIdle:
        if (!tms) // a TCK that stays in Run-Test/Idle
            runTestIdle(1);
        break;
    case TapState::CaptureDr:
        capture(false);
        break;
    case TapState::CaptureIr:
        capture(true);
        break;
    case TapState::ShiftDr:
    case TapState::ShiftIr: {
        ++scanBits_;
        if (state_ == TapState::ShiftDr && slowDr_) {
            tdo = stepDr(tdi);
            break;
        }
        const uint64_t in = tdi ? 1 : 0;
        uint64_t out = 0;
        tdiBuf_.append(&in, 1);
        ++shifted_;
        tdoBits(&out, 0, 1);
        tdo = (out & 1) != 0;
        if (shifted_ > chain_.size() + kFoldSlack)
            materialize();
        break;
    }
    default:
        break;
    }
    enter(nextState(state_, tms));
    return tdo;
}

void Tap::clockTmsOwn(uint32_t bits, int count)
{
    for (int i = 0; i < count; ++i) {
        const bool tms = ((bits >> i) & 1u) != 0;
        if (!apart_.empty()) {
            apartClock(tms, true);
            continue;
        }
        const TapState next = nextState(state_, tms);
        // A TCK in a state that does nothing on its clock, into one that does nothing on entry
        // (the Select, Exit and Pause states on the way to a capture or an update), only moves
        // the state: the same as its full clock below. So does TMS high in Run-Test/Idle (no
        // idle clock; on to Select-DR-Scan) and in Test-Logic-Reset (it stays there).
        if ((quietClock(state_) && quietEntry(next)) || (tms && state_ == TapState::RunTestIdle) ||
            (tms && state_ == TapState::TestLogicReset)) {
            ++tck_;
            state_ = next;
            continue;
        }
        clockOwn(tms, true);
    }
}

void Tap::idleOwn(uint64_t count)
{
    if (!apart_.empty()) {
        // TCK by TCK until every device stands in a state that TMS low keeps (and no shift moves
        // bits); then the rest in one block.
        auto still = [](TapState s) {
            return s == TapState::TestLogicReset || s == TapState::RunTestIdle || s == TapState::PauseDr ||
                   s == TapState::PauseIr;
        };
        auto allStill = [&] {
            return std::all_of(apart_.begin(), apart_.end(), [&](const ApartDevice &a) { return still(a.state); });
        };
        while (count > 0 && !apart_.empty() && !allStill()) {
            apartClock(false, true);
            --count;
        }
        if (count == 0)
            return;
        if (apart_.empty()) {
            idleOwn(count);
            return;
        }
        tck_ += count;
        for (size_t k = 0; k < apart_.size(); ++k) {
            Device &d = *devices_[k];
            if (apart_[k].state != TapState::RunTestIdle)
                continue;
            if (d.debug_)
                d.debug_->runTestIdle(count);
            if (d.isc_)
                d.isc_->idle(count);
        }
        return;
    }
    auto stays = [this] {
        return state_ == TapState::TestLogicReset || state_ == TapState::RunTestIdle || state_ == TapState::PauseDr ||
               state_ == TapState::PauseIr || state_ == TapState::ShiftDr || state_ == TapState::ShiftIr;
    };
    while (count > 0 && !stays()) {
        clockOwn(false, true);
        --count;
    }
    if (count == 0)
        return;
    if (state_ == TapState::ShiftDr || state_ == TapState::ShiftIr) {
        shiftOwn(nullptr, nullptr, count, false);
        return;
    }
    tck_ += count; // nothing else changes in a stable state
    if (state_ == TapState::RunTestIdle)
        runTestIdle(count);
}

void Tap::waitedOwn(uint64_t nanoseconds)
{
    if (nanoseconds == 0)
        return;
    for (size_t k = 0; k < devices_.size(); ++k)
        if (devices_[k]->isc_ && deviceState(k) == TapState::RunTestIdle)
            devices_[k]->isc_->waited(nanoseconds);
}

bool Tap::trstOwn()
{
    if (!hasTrst_)
        return false;
    bool any = false, all = true;
    for (const Device *d : devices_) {
        any = any || d->followsTrst_;
        all = all && d->followsTrst_;
    }
    if (!any)
        return true; // the line reaches no device of the TAP
    if (apart_.empty() && (all || state_ == TapState::TestLogicReset)) {
        // Every device takes the reset (or stands in Test-Logic-Reset already): they stay together.
        if (state_ == TapState::ShiftDr || state_ == TapState::ShiftIr)
            materialize();
        enter(TapState::TestLogicReset);
        return true;
    }
    // Only some devices take it: from here on each follows TMS from its own state.
    if (apart_.empty())
        setApart();
    bool pinsChanged = false, updated = false;
    for (size_t k = 0; k < devices_.size(); ++k)
        if (devices_[k]->followsTrst_)
            apartEnter(k, TapState::TestLogicReset, pinsChanged, updated);
    state_ = TapState::TestLogicReset;
    if (pinsChanged) {
        board_->driveChanged();
        board_->settleBus();
    }
    joinIfTogether();
    return true;
}

// ---- Devices apart ---------------------------------------------------------------------------------
//
// A TRST that reaches some devices of a TAP and not the others (parts without a TRST pin) leaves
// them in different states, and the same TMS then walks each from its own. Each device then keeps
// its own state and the register it captured; at every TCK each device's TDO (its register's bit 0
// in Shift-DR or Shift-IR, else floating, read as 1 by the next TDI) feeds the next device. This is
// the slow path, one TCK at a time; it ends as soon as every device stands in one state outside a
// scan (after the scan that follows, or a TMS reset at the latest).

namespace {

// States in which devices that stand together share everything but their registers' contents,
// which the next capture loads anew: the shared controller takes over there.
bool joinable(TapState s)
{
    switch (s) {
    case TapState::TestLogicReset:
    case TapState::RunTestIdle:
    case TapState::SelectDrScan:
    case TapState::SelectIrScan:
    case TapState::CaptureDr:
    case TapState::CaptureIr:
    case TapState::UpdateDr:
    case TapState::UpdateIr:
        return true;
    default:
        return false;
    }
}

bool inScan(TapState s)
{
    return s == TapState::ShiftDr || s == TapState::ShiftIr || s == TapState::Exit1Dr || s == TapState::Exit1Ir ||
           s == TapState::PauseDr || s == TapState::PauseIr || s == TapState::Exit2Dr || s == TapState::Exit2Ir;
}

// The register one bit on towards TDO: bit 0 leaves, `in` enters at the top.
void shiftTowardsTdo(BitVector &r, bool in)
{
    const size_t n = r.size();
    if (n == 0)
        return;
    uint64_t *w = r.words();
    const size_t words = r.wordCount();
    for (size_t i = 0; i + 1 < words; ++i)
        w[i] = (w[i] >> 1) | (w[i + 1] << 63);
    w[words - 1] >>= 1;
    r.set(n - 1, in);
}

} // namespace

void Tap::setApart()
{
    materialize();
    const size_t n = devices_.size();
    apart_.assign(n, ApartDevice{});
    // A scan in flight goes on in each device's own register.
    const bool scanning = inScan(state_) && shifting_ != Shifting::None;
    for (size_t k = 0; k < n; ++k) {
        ApartDevice &a = apart_[k];
        a.state = state_;
        if (!scanning)
            continue;
        a.captured = shifting_;
        if (shifting_ == Shifting::Dr && slowDr_) {
            a.reg = regs_[k]; // a device of debug logic keeps its bits in the logic itself
        } else if (offsets_.size() == n) {
            a.reg.assignZeros(lengths_[k]);
            copyBits(a.reg.words(), 0, chain_.words(), offsets_[k], lengths_[k]);
        }
    }
    shifting_ = Shifting::None;
    slowDr_ = false;
    regs_.clear();
    tdiBuf_.resize(0);
    shifted_ = 0;
}

void Tap::apartCapture(size_t k, bool ir)
{
    Device &d = *devices_[k];
    ApartDevice &a = apart_[k];
    a.captured = ir ? Shifting::Ir : Shifting::Dr;
    if (ir) {
        a.reg.assignZeros(static_cast<size_t>(d.irLength()));
        d.captureIr(a.reg.words(), 0);
        return;
    }
    if (d.debugSelected_) {
        size_t others = 0;
        for (const Device *o : devices_)
            if (o != &d)
                others += static_cast<size_t>(o->dataRegisterLength());
        d.debug_->leadIn(others);
        d.debug_->captureDr();
        a.reg.clear();
        return;
    }
    static const std::vector<uint8_t> none;
    a.reg.assignZeros(static_cast<size_t>(d.dataRegisterLength()));
    d.loadIscRegister();
    d.captureDr(a.reg.words(), 0, d.current().reg == RegisterKind::Boundary ? board_->terminalLevels() : none);
}

void Tap::apartEnter(size_t k, TapState next, bool &pinsChanged, bool &updated)
{
    Device &d = *devices_[k];
    ApartDevice &a = apart_[k];
    const TapState before = a.state;
    a.state = next;
    if (next == TapState::UpdateDr && a.captured == Shifting::Dr) {
        if (d.debugSelected_) {
            d.debug_->updateDr();
            pinsChanged = true; // debug logic may drive pins (the shared path says so too)
        } else {
            d.updateDr(a.reg.words(), 0); // tells the board itself when it drives pins
        }
        updated = true;
    } else if (next == TapState::UpdateIr && a.captured == Shifting::Ir) {
        if (!irUpdateBlocked_)
            pinsChanged = d.updateIr(a.reg.words(), 0) || pinsChanged;
        updated = true;
    } else if (next == TapState::TestLogicReset && before != TapState::TestLogicReset) {
        const PinMode m = d.pinMode();
        d.reset();
        pinsChanged = pinsChanged || m != d.pinMode();
        a.captured = Shifting::None;
        a.reg.clear();
    }
}

bool Tap::apartClock(bool tms, bool tdi)
{
    ++tck_;
    bool in = tdi; // what the device's TDI sees
    bool tdo = true;
    bool pinsChanged = false, updated = false;
    const size_t n = devices_.size();
    for (size_t k = 0; k < n; ++k) {
        Device &d = *devices_[k];
        ApartDevice &a = apart_[k];
        bool out = true;
        const bool shifting = a.state == TapState::ShiftDr || a.state == TapState::ShiftIr;
        switch (a.state) {
        case TapState::RunTestIdle:
            if (!tms) {
                if (d.debug_)
                    d.debug_->runTestIdle(1);
                if (d.isc_)
                    d.isc_->idle(1);
            }
            break;
        case TapState::CaptureDr:
            apartCapture(k, false);
            break;
        case TapState::CaptureIr:
            apartCapture(k, true);
            break;
        case TapState::ShiftDr:
        case TapState::ShiftIr:
            if (a.state == TapState::ShiftDr && a.captured == Shifting::Dr && d.debugSelected_) {
                out = d.debug_->shiftDr(in);
            } else if (a.reg.empty()) {
                out = in;
            } else {
                out = a.reg.get(0);
                shiftTowardsTdo(a.reg, in);
            }
            break;
        default:
            break;
        }
        // A TDO drives only in Shift-DR and Shift-IR; the next device's TDI reads a floating one
        // as 1. A broken TDO feeds its level.
        bool fed = shifting ? out : true;
        if (d.broken_)
            fed = d.brokenLevel_;
        if (k + 1 == n)
            tdo = shifting ? fed : true;
        in = fed;
        apartEnter(k, nextState(a.state, tms), pinsChanged, updated);
    }
    state_ = nextState(state_, tms);
    if (pinsChanged)
        board_->driveChanged();
    if (pinsChanged || updated)
        board_->settleBus();
    joinIfTogether();
    return tdo;
}

void Tap::apartFollow(bool tms)
{
    ++tck_;
    bool pinsChanged = false, updated = false;
    for (size_t k = 0; k < apart_.size(); ++k) {
        const TapState next = nextState(apart_[k].state, tms);
        if (next == TapState::TestLogicReset)
            apartEnter(k, next, pinsChanged, updated);
        else
            apart_[k].state = next;
    }
    state_ = nextState(state_, tms);
    if (pinsChanged) {
        board_->driveChanged();
        board_->settleBus();
    }
    joinIfTogether();
}

void Tap::joinIfTogether()
{
    const TapState s = apart_.front().state;
    for (const ApartDevice &a : apart_)
        if (a.state != s)
            return;
    if (!joinable(s))
        return;
    apart_.clear();
    state_ = s;
    shifting_ = Shifting::None;
    slowDr_ = false;
}

void Tap::shiftOwn(const uint64_t *tdi, uint64_t *tdo, size_t count, bool lastTms)
{
    size_t done = 0;
    auto bitAt = [&](size_t i) { return tdi ? ((tdi[i >> 6] >> (i & 63)) & 1u) != 0 : true; };
    // Devices apart: bit by bit (the shared path takes over where they come together).
    for (; done < count && !apart_.empty(); ++done) {
        const bool out = apartClock(lastTms && done + 1 == count, bitAt(done));
        if (tdo)
            setBit(tdo, done, out);
    }
    if (done == count)
        return;
    if (done > 0) {
        for (; done < count; ++done) {
            const bool out = clockOwn(lastTms && done + 1 == count, bitAt(done));
            if (tdo)
                setBit(tdo, done, out);
        }
        return;
    }
    // Outside Shift-DR and Shift-IR the TCKs walk the state machine one by one.
    while (done < count && state_ != TapState::ShiftDr && state_ != TapState::ShiftIr) {
        const bool tms = lastTms && done + 1 == count;
        const bool out = clockOwn(tms, bitAt(done));
        if (tdo)
            setBit(tdo, done, out);
        ++done;
    }
    if (done == count)
        return;
    if (state_ == TapState::ShiftDr && slowDr_) {
        for (; done < count; ++done) {
            const bool out = clockOwn(lastTms && done + 1 == count, bitAt(done));
            if (tdo)
                setBit(tdo, done, out);
        }
        return;
    }
    // In a shift state all bits move in one block; a last one with TMS high then takes the TAP
    // out of the shift state, as its clock would.
    const size_t n = count - done;
    if (lastTms && shifted_ == 0 && cuts_.empty()) {
        // A whole scan of an unbroken chain that leaves the shift state at once (the common
        // case): TDO and the new chain straight from the chain and TDI, without collecting the
        // bits first. TDO is the chain followed by TDI; the chain keeps the last bits of both.
        const size_t m = chain_.size();
        const size_t a = std::min(n, m);
        if (tdo)
            copyBits(tdo, done, chain_.words(), 0, a);
        if (n >= m) {
            if (tdo) {
                if (tdi)
                    copyBits(tdo, done + m, tdi, done, n - m);
                else
                    fillBits(tdo, done + m, n - m, true);
            }
            if (tdi)
                copyBits(chain_.words(), 0, tdi, done + n - m, m);
            else
                fillBits(chain_.words(), 0, m, true);
        } else if (n > 0) {
            scratch_.resize(m); // every bit of it is written below
            copyBits(scratch_.words(), 0, chain_.words(), n, m - n);
            if (tdi)
                copyBits(scratch_.words(), m - n, tdi, done, n);
            else
                fillBits(scratch_.words(), m - n, n, true);
            std::swap(chain_, scratch_);
        }
        tck_ += n;
        scanBits_ += n;
        enter(nextState(state_, true));
        return;
    }
    const size_t before = tdiBuf_.size();
    tdiBuf_.resize(before + n);
    if (tdi)
        copyBits(tdiBuf_.words(), before, tdi, done, n);
    else
        fillBits(tdiBuf_.words(), before, n, true);
    shifted_ += n;
    scanBits_ += n;
    if (tdo)
        tdoBits(tdo, done, n);
    tck_ += n;
    if (shifted_ > chain_.size() + kFoldSlack)
        materialize();
    if (lastTms)
        enter(nextState(state_, true));
}

// ---- Multidrop bus --------------------------------------------------------------------------------

namespace {

// The states of the data-register column, in which a drop that is not selected takes no part.
bool drColumn(TapState s)
{
    switch (s) {
    case TapState::CaptureDr:
    case TapState::ShiftDr:
    case TapState::Exit1Dr:
    case TapState::PauseDr:
    case TapState::Exit2Dr:
    case TapState::UpdateDr:
        return true;
    default:
        return false;
    }
}

} // namespace

bool Tap::busClock(bool tms, bool tdi)
{
    const TapState before = state_;
    const TapState next = nextState(before, tms);
    bool tdo = true;
    for (Tap *d : drops_) {
        bool out = true;
        if (!d->selected_ && (drColumn(before) || drColumn(next))) {
            // Not selected: the controller follows TMS, the chain is not touched.
            if (!d->apart_.empty()) {
                d->apartFollow(tms);
            } else {
                ++d->tck_;
                d->state_ = next;
            }
        } else {
            bool chainTdi = tdi;
            if (before == TapState::CaptureIr) {
                d->port_ = d->address_; // the port captures the address it answers to
            } else if (before == TapState::ShiftIr) {
                // TDI -> address port -> chain: the port's bit nearest the chain feeds it.
                chainTdi = d->port_.back() == '1';
                d->port_.pop_back();
                d->port_.insert(d->port_.begin(), tdi ? '1' : '0');
            }
            if (next == TapState::UpdateIr)
                d->irUpdateBlocked_ = d->port_.find('0') != std::string::npos && d->port_ != d->address_;
            const bool wasSelected = d->selected_;
            out = d->clockOwn(tms, chainTdi);
            if (next == TapState::UpdateIr) {
                d->selected_ = !d->irUpdateBlocked_;
                d->irUpdateBlocked_ = false;
            }
            if (!wasSelected)
                out = true; // drives no TDO
        }
        tdo = tdo && out; // wired-AND of the selected drops
    }
    if (next == TapState::TestLogicReset)
        for (Tap *d : drops_)
            d->selected_ = true;
    return tdo;
}

bool Tap::clock(bool tms, bool tdi)
{
    if (busHead_ == this)
        return busClock(tms, tdi);
    if (onBusBehindHead())
        return true;
    return clockOwn(tms, tdi);
}

void Tap::clockTms(uint32_t bits, int count)
{
    if (busHead_ == this) {
        for (int i = 0; i < count; ++i)
            busClock(((bits >> i) & 1u) != 0, true);
        return;
    }
    if (!onBusBehindHead())
        clockTmsOwn(bits, count);
}

void Tap::idle(uint64_t count)
{
    if (busHead_ != this) {
        if (!onBusBehindHead())
            idleOwn(count);
        return;
    }
    // Bit by bit up to a stable state and through the shift states; a stable state's TCKs change
    // nothing of the addressing, so each drop takes them in one block.
    auto stable = [this] {
        return state_ == TapState::TestLogicReset || state_ == TapState::RunTestIdle || state_ == TapState::PauseDr ||
               state_ == TapState::PauseIr;
    };
    while (count > 0 && !stable()) {
        busClock(false, true);
        --count;
    }
    if (count > 0)
        for (Tap *d : drops_)
            d->idleOwn(count);
}

void Tap::waited(uint64_t nanoseconds)
{
    if (busHead_ == this) {
        for (Tap *d : drops_)
            d->waitedOwn(nanoseconds);
    } else if (!onBusBehindHead()) {
        waitedOwn(nanoseconds);
    }
}

bool Tap::trst()
{
    if (busHead_ == this) {
        bool any = false;
        for (Tap *d : drops_) {
            if (d->trstOwn())
                any = true;
            d->selected_ = true;
        }
        return any;
    }
    return !onBusBehindHead() && trstOwn();
}

void Tap::shift(const uint64_t *tdi, uint64_t *tdo, size_t count, bool lastTms)
{
    if (busHead_ != this && !onBusBehindHead()) {
        shiftOwn(tdi, tdo, count, lastTms);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const bool in = tdi ? ((tdi[i >> 6] >> (i & 63)) & 1u) != 0 : true;
        const bool out = busHead_ == this ? busClock(lastTms && i + 1 == count, in) : true;
        if (tdo)
            setBit(tdo, i, out);
    }
}

void Tap::goTo(TapState state)
{
    const TmsPath p = tmsPath(state_, state);
    clockTms(p.bits, p.count);
}

BitVector Tap::scanIr(const BitVector &tdi, TapState end)
{
    goTo(TapState::ShiftIr);
    BitVector tdo(tdi.size());
    if (!tdi.empty())
        shift(tdi.words(), tdo.words(), tdi.size(), true);
    goTo(end);
    return tdo;
}

BitVector Tap::scanDr(const BitVector &tdi, TapState end)
{
    goTo(TapState::ShiftDr);
    BitVector tdo(tdi.size());
    if (!tdi.empty())
        shift(tdi.words(), tdo.words(), tdi.size(), true);
    goTo(end);
    return tdo;
}

} // namespace boardsim
