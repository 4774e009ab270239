// The program interpreter of the simulated controllers: executes the program memory on the pod
// TAPs, wired to the TAPs of a simulated board (outside/boardsim). README.md, "Program execution",
// gives every choice made here.
#include <controllersim/controllersim.h>

#include <boardsim/board.h>
#include <qvplatform/clock.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace controllersim {

namespace {

constexpr std::uint32_t kBankSize = 262144;
constexpr std::size_t kStackDepth = 64;
constexpr int kRing = 8; // pipeline slots (deepest pipeline + 1, rounded up)

} // namespace

struct Controller::Machine {
    // A scan bit on its way through the pod pipeline.
    struct Slot {
        bool valid = false;
        bool tdi = true;
        bool compare = false;     // compare TDO with `expected` and write the result bit
        bool expected = false;
        bool masked = false;      // the XVM bit: compared positions that do not count
        std::uint64_t resultBit = 0; // position in the result memory (the EVM position)
    };

    explicit Machine(Controller& c) : c(c) {}

    Controller& c;
    std::uint32_t pc = 0;
    std::vector<std::uint32_t> stack;
    std::uint32_t vectorCounter = 0;
    std::uint32_t loop[4] = {};
    std::uint32_t waitCount = 0;
    std::uint32_t waitCount2 = 0; // second wait count (0xF2), waited for by 0xB4 and 0xB6
    std::uint64_t dvmBit = 0, evmBit = 0;
    // A compiled test marks the ends of its vectors (drive points, 0xE0) and runs its blocks as
    // subroutines; from its first call or drive point on, an update no longer ends a vector.
    bool vectorMarks = false;
    unsigned select = 0; // pod TAP mask of 0xDC/0xDD
    int bank = 0;        // bank of the next address operand (one-shot)
    bool trstLow = false;
    bool errorStatus = false; // tested by 0xEA/0xEC
    std::uint8_t errorBits = 0;
    int delay = 1;
    bool fillsPipeline = false; // pod type 1
    int fillLeft = 0;           // data bytes the pod still takes to fill its pipeline
    std::array<Slot, kRing> ring{};
    std::uint64_t clock = 0;
    std::array<boardsim::TapState, 4> shadow{};
    std::array<boardsim::Tap*, 4> taps{};
    bool banks = false;
    unsigned runMode = 0;
    std::int64_t waitNs = 0;
    std::uint64_t budget = 0;
    std::string fault;

    std::vector<std::uint8_t>* program = nullptr;
    std::vector<std::uint8_t>* dvm = nullptr;
    std::vector<std::uint8_t>* evm = nullptr;
    std::vector<std::uint8_t>* xvm = nullptr;
    std::vector<std::uint8_t>* rvm = nullptr;

    enum class Outcome { Ended, Halted, Fault };

    static bool bitOf(const std::vector<std::uint8_t>& m, std::uint64_t bit)
    {
        const std::uint64_t byte = bit >> 3;
        return byte < m.size() && ((m[byte] >> (bit & 7)) & 1u) != 0;
    }

    unsigned enabled() const { return (c.written_[2] >> 4) & 15u; }

    void align()
    {
        dvmBit = (dvmBit + 7) & ~std::uint64_t(7);
        evmBit = (evmBit + 7) & ~std::uint64_t(7);
    }

    // One TCK on the selected and enabled pod TAPs. `issued` is the scan bit of the data byte taking
    // this clock; it enters the pipeline and reaches the TAPs `delay` clocks later.
    void tick(bool tms, const Slot* issued = nullptr)
    {
        Slot& now = ring[clock % kRing];
        const bool tdi = now.valid ? now.tdi : true;
        const unsigned active = trstLow ? 0u : (select & enabled());
        unsigned failing = 0;
        bool updated = false;
        for (int k = 0; k < 4; ++k) {
            if (!((active >> k) & 1u))
                continue;
            const bool tdo = taps[k] ? taps[k]->clock(tms, tdi) : true;
            shadow[k] = boardsim::nextState(shadow[k], tms);
            if (shadow[k] == boardsim::TapState::UpdateDr || shadow[k] == boardsim::TapState::UpdateIr)
                updated = true;
            if (fillsPipeline &&
                (shadow[k] == boardsim::TapState::CaptureDr || shadow[k] == boardsim::TapState::CaptureIr ||
                 shadow[k] == boardsim::TapState::Exit2Dr || shadow[k] == boardsim::TapState::Exit2Ir))
                fillLeft = 3;
            if (now.valid && now.compare && !now.masked && tdo != now.expected)
                failing |= 1u << k;

        }
        if (now.valid && now.compare) {
            // The result memory keeps result byte j at address j + 1 (the device interface reads
            // it from address + 1).
            const std::uint64_t byte = (now.resultBit >> 3) + 1;
            if (byte < rvm->size()) {
                const std::uint8_t m = static_cast<std::uint8_t>(1u << (now.resultBit & 7));
                (*rvm)[byte] = failing ? static_cast<std::uint8_t>((*rvm)[byte] | m)
                                       : static_cast<std::uint8_t>((*rvm)[byte] & ~m);
            }
            if (!now.masked)
                ++c.stats_.compares;
            if (failing) {
                ++c.stats_.failures;
                errorStatus = true;
                errorBits = static_cast<std::uint8_t>(errorBits | (failing << 4));
            }
        }
        now = Slot{};
        if (issued)
            ring[(clock + static_cast<std::uint64_t>(delay)) % kRing] = *issued;
        ++clock;
        ++c.stats_.tcks;
        if (updated && !vectorMarks)
            align(); // a scan's memory blocks end with its update (a program without vector marks)
    }

    bool pipelineEmpty() const
    {
        for (const Slot& s : ring)
            if (s.valid)
                return false;
        return true;
    }

    Outcome failWith(std::string why)
    {
        fault = std::move(why);
        errorBits = static_cast<std::uint8_t>(errorBits | 4);
        return Outcome::Fault;
    }

    // Reads the next program byte, which takes one TCK with its TMS (bit 0). False at the end of
    // the program memory.
    bool fetch(std::uint8_t* b)
    {
        if (pc >= program->size())
            return false;
        *b = (*program)[pc++];
        ++c.stats_.bytes;
        return true;
    }

    // An operand of n six-bit groups, least significant first; each group byte takes a TCK.
    bool operand(int groups, std::uint32_t* value)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < groups; ++i) {
            std::uint8_t b = 0;
            if (!fetch(&b) || !(b & 0x80))
                return false;
            tick(b & 1);
            v |= std::uint32_t((b >> 1) & 0x3F) << (6 * i);
        }
        *value = v;
        return true;
    }

    bool address(std::uint32_t* target)
    {
        std::uint32_t a = 0;
        if (!operand(3, &a))
            return false;
        *target = banks ? std::uint32_t(bank) * kBankSize + a : a;
        bank = 0;
        return true;
    }

    void wait(bool microseconds, std::uint32_t count)
    {
        const double khz = c.stats_.frequencyKHz > 0 ? c.stats_.frequencyKHz : 1.0;
        const unsigned active = trstLow ? 0u : (select & enabled());
        if (microseconds) {
            waitNs += std::int64_t(count) * 1000;
            // the board's timed operations see the time spent in Run-Test/Idle
            for (int k = 0; k < 4; ++k)
                if (((active >> k) & 1u) && taps[k])
                    taps[k]->waited(std::uint64_t(count) * 1000u);
            return;
        }
        waitNs += static_cast<std::int64_t>(double(count) * 1e6 / khz);
        // TCK cycles in a stable state: clock the pipeline empty, then in one block.
        std::uint64_t left = count;
        while (left > 0 && !pipelineEmpty()) {
            tick(false);
            --left;
        }
        bool stable = true;
        for (int k = 0; k < 4; ++k)
            if ((active >> k) & 1u)
                stable = stable && (shadow[k] == boardsim::TapState::RunTestIdle ||
                                    shadow[k] == boardsim::TapState::PauseDr ||
                                    shadow[k] == boardsim::TapState::PauseIr ||
                                    shadow[k] == boardsim::TapState::TestLogicReset);
        if (!stable) {
            for (; left > 0; --left)
                tick(false);
            return;
        }
        for (int k = 0; k < 4; ++k)
            if (((active >> k) & 1u) && taps[k]) {
                taps[k]->idle(left);
                taps[k]->waited(static_cast<std::uint64_t>(double(left) * 1e6 / khz));
            }
        clock += left;
        c.stats_.tcks += left;
    }

    Outcome run()
    {
        const std::uint32_t programSize = c.memorySize(0);
        for (;;) {
            if (++budget > c.config_.watchdogBytes)
                return failWith("the program neither ended nor halted");
            if (pc >= programSize)
                return failWith("the program ran past the end of the program memory");
            const std::uint32_t at = pc;
            std::uint8_t b = 0;
            fetch(&b);
            if (!(b & 0x80)) {
                // A scan data byte: one bit, TDI from bit 0 or the next DVM bit (bit 1) or the EVM
                // bit it consumes (bit 2); bit 6 compares TDO with the next EVM bit.
                if (fillLeft > 0) {
                    // Pod type 1 fills its pipeline: the byte reaches no TAP.
                    --fillLeft;
                    continue;
                }
                ++c.stats_.scanBits;
                Slot s;
                s.valid = true;
                s.tdi = (b & 1) != 0;
                const bool pattern = (b & 0x04) != 0;
                if ((b & 0x02) && !pattern)
                    s.tdi = bitOf(*dvm, dvmBit++);
                if (pattern || (b & 0x40)) {
                    s.expected = bitOf(*evm, evmBit);
                    s.masked = bitOf(*xvm, evmBit);
                    s.resultBit = evmBit++;
                    s.compare = (b & 0x40) != 0;
                    if (pattern)
                        s.tdi = s.expected;
                }
                tick(false, &s);
                continue;
            }
            const bool tms = (b & 1) != 0;
            fillLeft = 0;
            tick(tms);
            std::uint32_t v = 0, target = 0;
            auto bad = [&](const char* what) {
                char where[64];
                std::snprintf(where, sizeof where, " at 0x%X (byte 0x%02X)", at, b);
                return failWith(std::string(what) + where);
            };
            switch (b & 0xFE) {
            case 0x80: // one clock
            case 0x8E: case 0x90: case 0x92: case 0xAE: case 0xC2:
                break;
            case 0x84: // TRST edge
                trstLow = !trstLow;
                if (trstLow) {
                    for (int k = 0; k < 4; ++k)
                        if (((select & enabled()) >> k) & 1u) {
                            if (taps[k])
                                taps[k]->trst();
                            shadow[k] = boardsim::TapState::TestLogicReset;
                        }
                }
                break;
            case 0xA0:
                errorStatus = false;
                break;
            case 0x9C: // drive point: the stop point of the run modes, and the end of a vector's scans
                vectorMarks = true;
                align();
                if (runMode)
                    return Outcome::Halted;
                break;
            case 0xCE: // compare point: no stop (a vector stops once, at its drive point)
                break;
            case 0xB0:
                wait(false, waitCount);
                break;
            case 0xB2:
                wait(true, waitCount);
                break;
            case 0xB4:
                wait(false, waitCount2);
                break;
            case 0xB6:
                wait(true, waitCount2);
                break;
            case 0xC6:
                return Outcome::Ended;
            case 0xC8:
                if (stack.empty())
                    return bad("return without a call");
                pc = stack.back();
                stack.pop_back();
                break;
            case 0xD0:
                if (!operand(2, &vectorCounter))
                    return bad("bad operand");
                break;
            case 0xD2:
                if (!operand(2, &loop[1]))
                    return bad("bad operand");
                break;
            case 0xD4:
                if (!operand(2, &loop[2]))
                    return bad("bad operand");
                break;
            case 0xF8:
                if (!operand(4, &loop[3]))
                    return bad("bad operand");
                break;
            case 0xD6:
            case 0xF6:
                if (!banks)
                    return bad("QV58x2 instruction on a QV5820 controller");
                if (!operand((b & 0xFE) == 0xD6 ? 2 : 4, &v))
                    return bad("bad operand");
                break;
            case 0xFC:
                if (!operand(4, &v))
                    return bad("bad operand");
                break;
            case 0xDC: {
                std::uint32_t m1 = 0, m2 = 0;
                if (!operand(1, &m1) || !operand(1, &m2) || m1 > 15 || m1 != m2)
                    return bad("bad TAP mask");
                select = m1;
                break;
            }
            case 0xDE: {
                std::uint32_t b1 = 0, b2 = 0;
                if (!banks)
                    return bad("bank instruction on a single-bank controller");
                if (!operand(1, &b1) || !operand(1, &b2) || b1 != b2 || b1 > 15)
                    return bad("bad bank");
                bank = int(b1);
                break;
            }
            case 0xE0:
            case 0xE2:
            case 0xE4:
            case 0xE6: {
                if (!address(&target))
                    return bad("bad address");
                std::uint32_t& counter = (b & 0xFE) == 0xE0 ? vectorCounter : loop[((b & 0xFE) - 0xE0) / 2];
                if ((b & 0xFE) == 0xE0)
                    align(); // the end of a vector
                if (counter > 0) {
                    --counter;
                    pc = target;
                }
                break;
            }
            case 0xE8:
                if (!address(&target))
                    return bad("bad address");
                pc = target;
                break;
            case 0xEA:
            case 0xEC:
                if (!address(&target))
                    return bad("bad address");
                if (errorStatus == ((b & 0xFE) == 0xEA))
                    pc = target;
                break;
            case 0xEE:
                vectorMarks = true;
                if (!address(&target))
                    return bad("bad address");
                if (stack.size() >= kStackDepth)
                    return bad("calls nested too deep");
                stack.push_back(pc);
                pc = target;
                break;
            case 0xF0:
                if (!operand(4, &waitCount))
                    return bad("bad operand");
                break;
            case 0xF2:
                if (!operand(4, &waitCount2))
                    return bad("bad operand");
                break;
            case 0xFA:
                if (!operand(4, &v))
                    return bad("bad operand");
                dvmBit = std::uint64_t(v) * 8;
                break;
            case 0xFE:
                if (!operand(4, &v))
                    return bad("bad operand");
                evmBit = std::uint64_t(v) * 8;
                errorStatus = false;
                break;
            default:
                return bad("unknown instruction");
            }
        }
    }
};

// Defined here, where the interpreter and the board are complete types.
Controller::Controller(ControllerConfig config) : config_(std::move(config))
{
    initPodStatus(config_.podStatus);
    keepTrack(this, true);
}

Controller::~Controller()
{
    keepTrack(this, false);
    for (auto& u : updates_)
        dropUpdateImage(u);
}

boardsim::Board* Controller::board(std::string* error)
{
    if (!boardTried_ && !config_.board.empty()) {
        boardTried_ = true;
        board_ = boardsim::Board::fromFile(config_.board, &boardError_);
    }
    if (!board_ && error)
        *error = config_.board.empty() ? "no board file" : boardError_;
    return board_.get();
}

bool Controller::addBoardFault(std::string_view fault, std::string* error)
{
    boardsim::Board* b = board(error);
    return b && b->addFault(fault, error);
}

void Controller::clearBoardFaults()
{
    if (boardsim::Board* b = board())
        b->clearFaults();
}

void Controller::runProgram(bool fresh, unsigned runMode)
{
    using Ns = std::chrono::nanoseconds;
    const std::int64_t startNs = std::chrono::duration_cast<Ns>(qvp::clock::now()).count();
    if (fresh || !machine_) {
        machine_ = std::make_unique<Machine>(*this);
        stats_ = ProgramStats{};
        stats_.frequencyKHz = clockKHz();
        Machine& m = *machine_;
        m.pc = counters_[0];
        m.banks = config_.type != ControllerType::QV5820;
        // A data byte's TDI is applied, and its TDO compared, one clock after the byte. Pod type 1
        // takes three more data bytes to fill its pipeline after a scan entry.
        m.delay = 1;
        m.fillsPipeline = (config_.podCode & 3) == 1;
        m.program = &memoryStore(0);
        m.dvm = &memoryStore(1);
        m.evm = &memoryStore(3);
        m.xvm = &memoryStore(4);
        m.rvm = &memoryStore(5);
        std::fill(m.rvm->begin(), m.rvm->end(), std::uint8_t(0));
        std::string why;
        boardsim::Board* b = board(&why);
        if (!b)
            m.fault = "board not loaded: " + why;
        for (int k = 0; k < 4; ++k) {
            const int wired = config_.wiring[static_cast<std::size_t>(k)];
            m.taps[k] = b && wired >= 1 && wired <= b->tapCount() ? &b->tap(wired) : nullptr;
            m.shadow[k] = m.taps[k] ? m.taps[k]->state() : boardsim::TapState::TestLogicReset;
        }
    }
    Machine& m = *machine_;
    m.runMode = runMode;
    Machine::Outcome outcome = Machine::Outcome::Fault;
    if (m.fault.empty()) {
        const std::int64_t waitedBefore = m.waitNs;
        outcome = m.run();
        busyUntilNs_ = startNs + (m.waitNs - waitedBefore);
    } else {
        m.errorBits = static_cast<std::uint8_t>(m.errorBits | 4);
        busyUntilNs_ = startNs;
    }
    stats_.waitNs = m.waitNs;
    stats_.fault = m.fault;
    errorValue_ |= m.errorBits;
    m.errorBits = 0;
    if (outcome == Machine::Outcome::Halted) {
        ++stats_.stops;
        runState_ = RunState::Halted;
        haltStatus_ = (runMode & 8) ? 2 : 1;
    } else {
        runState_ = RunState::Running; // reads 3 until the waits have passed, then 0
        machine_.reset();
    }
}

} // namespace controllersim
