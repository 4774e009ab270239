/*
 * Simulates a controller at register level: register writes start, resume or stop runs and switch
 * pod power and TAP supply, and register reads report the resulting state. The run status comes
 * either from a program executed by runProgram and timed on the virtual clock, or from a script of
 * run phases that advances as the status register is polled. Memories are reached through
 * auto-advancing counters or directly by address, and both paths work on the same lazily sized
 * stores. Reads can therefore change state, so the order and number of accesses matter to what a
 * caller sees.
 */
#include <controllersim/controllersim.h>

#include <qvplatform/clock.h>

#include <algorithm>
#include <cstring>

namespace controllersim {

namespace {
constexpr std::uint32_t KiB = 1024;
constexpr std::uint32_t MiB = 1024 * 1024;

// Counter used by each memory kind: kinds 3, 4 and 5 share counter 3.
int counterOfKind(int kind)
{
    return kind < 3 ? kind : 3;
}
} // namespace

const char* transportName(Transport transport)
{
    switch (transport) {
    case Transport::Isa: return "isa";
    case Transport::Pci: return "pci";
    case Transport::Usb: return "usb";
    case Transport::FireWire: return "fw";
    case Transport::Vxi: return "vxi";
    case Transport::Ethernet: return "eth";
    }
    return "?";
}

// Sizes are in bytes, and 0 stands for a kind that is out of range or not fitted. Apart from
// QV5820, the upper half of the flash version sets them: 0xC5 gives 2 MiB of vectors and 4 MiB of
// program, 0xD3 gives 2 MiB and 8 MiB.
std::uint32_t memorySizeFor(ControllerType type, std::uint8_t flashVersion, int kind)
{
    if (kind < 0 || kind > 5)
        return 0;
    if (type == ControllerType::QV5820) {
        static const std::uint32_t row0[6] = {256 * KiB, 512 * KiB, 4 * MiB, 512 * KiB, 512 * KiB, 512 * KiB};
        return row0[kind];
    }
    const unsigned upper = flashVersion & 0xF0;
    const std::uint32_t vectors = upper >= 0xC0 ? 2 * MiB : 1 * MiB;
    const std::uint32_t program = upper >= 0xD0 ? 8 * MiB : 4 * MiB;
    switch (kind) {
    case 0: return program;
    case 2:
        return type == ControllerType::QV5802 ? 0 : type == ControllerType::QV5812 ? 8 * MiB : 16 * MiB;
    default: return vectors;
    }
}

// Turns a comma-separated script into run phases; "3, stop:1, end:0x10" becomes Running 3, Stop 1,
// End 16. The phases are built in a local list, so *phases keeps its old content when a step is
// rejected. The error pointer may be null, phases may not.
bool parseRunScript(std::string_view text, std::vector<RunPhase>* phases, std::string* error)
{
    std::vector<RunPhase> result;
    auto number = [](std::string_view t, std::uint32_t* v) {
        if (t.empty())
            return false;
        int base = 10;
        // A bare "0x" is too short for this test, stays decimal and is rejected at the 'x'.
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            base = 16;
            t.remove_prefix(2);
        }
        std::uint64_t value = 0;
        for (char ch : t) {
            int d;
            if (ch >= '0' && ch <= '9')
                d = ch - '0';
            else if (base == 16 && ch >= 'a' && ch <= 'f')
                d = ch - 'a' + 10;
            else if (base == 16 && ch >= 'A' && ch <= 'F')
                d = ch - 'A' + 10;
            else
                return false;
            value = value * base + d;
            // Checked after each digit, so value is below 2^32 before the next multiplication and
            // the 64-bit arithmetic cannot overflow.
            if (value > 0xFFFFFFFFu)
                return false;
        }
        *v = static_cast<std::uint32_t>(value);
        return true;
    };
    std::size_t pos = 0;
    // The <= lets an empty last item through the loop, so an empty text or a trailing comma as in
    // "5," is reported as a bad step instead of being ignored.
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos)
            comma = text.size();
        std::string_view item = text.substr(pos, comma - pos);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        RunPhase phase;
        std::uint32_t v = 0;
        if (item == "never") {
            phase.kind = RunPhase::Kind::Never;
        } else if (item.starts_with("stop:") && number(item.substr(5), &v) && (v == 1 || v == 2)) {
            phase.kind = RunPhase::Kind::Stop;
            phase.value = v;
        } else if (item.starts_with("end:") && number(item.substr(4), &v) && v <= 0xFF) {
            phase.kind = RunPhase::Kind::End;
            phase.value = v;
        } else if (item.starts_with("err:") && number(item.substr(4), &v) && v <= 0xFF) {
            phase.kind = RunPhase::Kind::Error;
            // A prefixed step whose value is out of range, such as "stop:3", falls through to the
            // plain number test, fails there on its letters and ends as an error.
            phase.value = v;
        } else if (number(item, &v)) {
            phase.kind = RunPhase::Kind::Running;
            phase.value = v;
        } else {
            if (error)
                *error = "bad run step '" + std::string(item) + "'";
            return false;
        }
        result.push_back(phase);
        pos = comma + 1;
    }
    *phases = std::move(result);
    return true;
}


std::uint32_t Controller::memorySize(int kind) const
{
    return memorySizeFor(config_.type, config_.flashVersion, kind);
}

// Brings the store to its configured size on access; added bytes are zero and existing ones are
// kept up to the new size. The kind is not checked here, so callers must reject anything outside 0
// to 5 first.
std::vector<std::uint8_t>& Controller::memoryStore(int kind)
{
    auto& store = memories_[kind];
    if (store.size() != memorySize(kind))
        store.resize(memorySize(kind));
    return store;
}

// Being const, this cannot size the store, so a memory not used yet, like any address past the
// end, reads as zero. The result has count bytes even for an invalid kind.
std::vector<std::uint8_t> Controller::memory(int kind, std::uint32_t address, std::uint32_t count) const
{
    std::vector<std::uint8_t> out(count);
    if (kind < 0 || kind > 5)
        return out;
    const auto& store = memories_[kind];
    for (std::uint32_t i = 0; i < count; ++i) {
        // The 64-bit sum keeps an address near 0xFFFFFFFF from wrapping round to the start of the
        // memory.
        const std::uint64_t a = std::uint64_t(address) + i;
        out[i] = a < store.size() ? store[a] : 0;
    }
    return out;
}

// Bytes that would land past the end are dropped without notice, and the counters do not move.
void Controller::setMemory(int kind, std::uint32_t address, const std::vector<std::uint8_t>& data)
{
    if (kind < 0 || kind > 5)
        return;
    auto& store = memoryStore(kind);
    for (std::size_t i = 0; i < data.size() && address + i < store.size(); ++i)
        store[address + i] = data[i];
}

std::uint32_t Controller::counter(int index) const
{
    return index >= 0 && index < 6 ? counters_[index] : 0;
}

// Gives the last value stored by a write, without the side effects and live bits of readRegister.
std::uint8_t Controller::writtenRegister(int index) const
{
    return index >= 0 && index < 16 ? written_[index] : 0;
}

std::uint32_t Controller::identification() const
{
    if (config_.identification)
        return *config_.identification;
    return config_.type == ControllerType::QV5820 ? 0x90500001u : 0x90300001u;
}

void Controller::setCounter(int index, std::uint32_t value)
{
    if (index < 0 || index > 5)
        return;
    // Counters 0 to 4 are loaded with 24 bits, counter 5 with the full 32.
    counters_[index] = index == 5 ? value : (value & 0xFFFFFF);
}

// All or nothing: a block that does not fit leaves both memory and counter unchanged. On success
// the counter moves past the block, so successive calls continue where the last one ended. Kinds
// 3, 4 and 5 share a counter, so writing one of them also moves the position for the other two.
bool Controller::writeAtCounter(int kind, const std::uint8_t* data, std::uint32_t count)
{
    if (kind < 0 || kind > 5)
        return false;
    const int c = counterOfKind(kind);
    if (std::uint64_t(counters_[c]) + count > memorySize(kind))
        return false;
    if (count) {
        auto& store = memoryStore(kind);
        std::memcpy(store.data() + counters_[c], data, count);
    }
    counters_[c] += count;
    return true;
}

// Mirrors writeAtCounter on the same counters, so reading back what was just written needs
// setCounter first.
bool Controller::readAtCounter(int kind, std::uint8_t* data, std::uint32_t count)
{
    if (kind < 0 || kind > 5)
        return false;
    const int c = counterOfKind(kind);
    if (std::uint64_t(counters_[c]) + count > memorySize(kind))
        return false;
    if (count) {
        auto& store = memoryStore(kind);
        std::memcpy(data, store.data() + counters_[c], count);
    }
    counters_[c] += count;
    return true;
}

// Yields the two run bits of register 0: 3 while running, 1 or 2 when halted, 0 otherwise. With
// the script "2,stop:1" the polls give 3, 3, 1 and then 1 until the run is resumed or stopped;
// after a resume the script is used up and the next poll gives 0.
std::uint8_t Controller::runStatusForPoll()
{
    if (interprets()) {
        // The program has been executed when it was started; the run lasts as long as its waits
        // took on the virtual clock.
        if ((runState_ == RunState::Running || runState_ == RunState::Halted) &&
            std::chrono::duration_cast<std::chrono::nanoseconds>(qvp::clock::now()).count() < busyUntilNs_)
            return 3;
        // A halt reached by the program shows up only once the busy time has passed; until then
        // the poll above reports running.
        if (runState_ == RunState::Halted)
            return haltStatus_;
        if (runState_ == RunState::Running)
            runState_ = RunState::Ended;
        return 0;
    }
    if (runState_ == RunState::Halted)
        return haltStatus_;
    if (runState_ != RunState::Running)
        return 0;
    for (;;) {
        if (phase_ >= config_.run.size()) {
            runState_ = RunState::Ended;
            return 0;
        }
        const RunPhase& p = config_.run[phase_];
        switch (p.kind) {
        // The phase does not advance, so the run stays here until a stop is written to register 0.
        case RunPhase::Kind::Never:
            return 3;
        case RunPhase::Kind::Running:
            if (pollsInPhase_ < p.value) {
                ++pollsInPhase_;
                return 3;
            }
            ++phase_;
            pollsInPhase_ = 0;
            continue;
        case RunPhase::Kind::Stop:
            // Stepping on before halting makes a resume continue with the next step instead of
            // halting on this one again.
            ++phase_;
            pollsInPhase_ = 0;
            runState_ = RunState::Halted;
            haltStatus_ = static_cast<std::uint8_t>(p.value & 3);
            return haltStatus_;
        case RunPhase::Kind::End:
            runState_ = RunState::Ended;
            errorValue_ = p.value;
            return 0;
        case RunPhase::Kind::Error:
            // Takes no poll of its own: the loop goes straight on, so the same poll returns the
            // status of the following step.
            errorValue_ = p.value;
            ++phase_;
            pollsInPhase_ = 0;
            continue;
        }
    }
}

// Not a passive read: register 0 consumes a scripted poll and register 3 can step through
// identification bytes.
std::uint8_t Controller::readRegister(int reg)
{
    switch (reg) {
    case 0:
        return static_cast<std::uint8_t>((written_[0] & 0xFC) | runStatusForPoll());
    case 1:
        return static_cast<std::uint8_t>(errorValue_);
    case 2: {
        // Bit 0: the pod's serial data during a transfer, the parallel-mode input while a TAP is in
        // parallel mode, else the push button.
        bool bit0 = config_.button;
        if (transferActive_)
            bit0 = podOutput();
        else if (parallel_[0] || parallel_[1] || parallel_[2] || parallel_[3])
            bit0 = config_.parallelInput;
        return static_cast<std::uint8_t>((written_[2] & 0xFE) | (bit0 ? 1 : 0));
    }
    case 3: {
        switch (written_[3]) {
        case 0: {
            int member = config_.member;
            if (member < 0)
                member = config_.type == ControllerType::QV5802 ? 1 : config_.type == ControllerType::QV5812 ? 2 : 0;
            const std::uint8_t pod = extender_ && config_.podExtCode ? *config_.podExtCode : config_.podCode;
            // Pod code 2, member 1 and EPLD version 5 give 2 | 4 | 0x50 = 0x56.
            return static_cast<std::uint8_t>((pod & 3) | ((member & 3) << 2) | ((config_.epldVersion & 15) << 4));
        }
        case 1:
            return config_.flashVersion;
        case 6: // the controller's ROM code, a byte per read
        case 7: // the ROM code of the device selected on the pod serial line
            return readIdByte();
        default:
            return 0;
        }
    }
    case 4:
        return static_cast<std::uint8_t>(contCounter_ & 0xFF);
    case 5:
        return static_cast<std::uint8_t>(contCounter_ >> 8);
    case 7: {
        // The upper four bits go through the board loop.
        const std::uint8_t w = written_[7];
        std::uint8_t upper = w & 0xF0;
        // Rotates the four bits left by one, the top bit coming back at the bottom: 0x90 gives
        // 0x120 | 0x12 = 0x132, masked to 0x30.
        if (config_.boardLoop == BoardLoop::Rotate)
            upper = static_cast<std::uint8_t>(((upper << 1) | (upper >> 3)) & 0xF0);
        else if (config_.boardLoop == BoardLoop::Invert)
            upper = static_cast<std::uint8_t>(~upper & 0xF0);
        return static_cast<std::uint8_t>(upper | (w & 0x0F));
    }
    case 11:
        return static_cast<std::uint8_t>((power_ & 3) | (podActive_ ? 0x40 : 0) | (tapSupply_ ? 0x80 : 0));
    default:
        return written_[reg & 15];
    }
}

void Controller::writeRegister(int reg, std::uint8_t value)
{
    switch (reg) {
    case 0: {
        written_[0] = value;
        const unsigned run = value & 3;
        if (run == 3 && interprets()) {
            // A halted run is resumed and not counted as a new one. Writing 3 while already
            // running does nothing, so rewriting the register does not restart the run.
            if (runState_ == RunState::Halted) {
                runProgram(false, value & 0x0C);
            } else if (runState_ != RunState::Running) {
                ++runsStarted_;
                runProgram(true, value & 0x0C);
            }
        } else if (run == 3) {
            if (runState_ == RunState::Halted) {
                // The phase position and error value are kept here, whereas a fresh start below
                // resets them.
                runState_ = RunState::Running;
            } else if (runState_ != RunState::Running) {
                runState_ = RunState::Running;
                phase_ = 0;
                pollsInPhase_ = 0;
                errorValue_ = 0;
                ++runsStarted_;
            }
        } else if (run == 0 && !config_.ignoreStop) {
            if (runState_ == RunState::Running || runState_ == RunState::Halted)
                runState_ = RunState::Idle;
        }
        break;
    }
    case 1:
        written_[1] = value;
        tapSupply_ = (value & 0x20) != 0; // register 11 bit 7 copies the TAP supply select
        if (interprets())
            errorValue_ = 0; // a write of the error register clears the error latches
        break;
    case 2:
        written_[2] = value;
        if (podPowered())
            podActive_ = (value & 1) != 0; // an unpowered pod cannot be activated
        podLine(value);
        break;
    case 3:
        written_[3] = value;
        // Selecting 6 or 7 again restarts the identification at its first byte; only 6 also
        // reloads the controller's count of late reads.
        if (value == 6 || value == 7)
            idPointer_ = 0;
        if (value == 6)
            idLateLeft_ = config_.idFaults[int(IdDevice::Controller)].lateReads;
        break;
    case 11:
        written_[11] = value;
        power_ = value & 3;
        // Removing power deactivates the pod, and restoring it does not reactivate it: that takes
        // a write to register 2 with bit 0 set.
        if (power_ == 0) {
            podActive_ = false;
            podReset();
        }
        break;
    case 4:
        // Registers 4 and 5 each replace one half of the 16-bit counter and leave the other half
        // as it was.
        contCounter_ = static_cast<std::uint16_t>((contCounter_ & 0xFF00) | value);
        break;
    case 5:
        contCounter_ = static_cast<std::uint16_t>((contCounter_ & 0x00FF) | (value << 8));
        break;
    default:
        written_[reg & 15] = value;
        break;
    }
}

} // namespace controllersim
