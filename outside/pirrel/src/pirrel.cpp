// pirrel stand-in: the scan-function table over the simulated board.
//
// One session per process (the table's operations take no handle): SflInit hands out the table
// for a controller kind, open_sfl loads the board named by the interface text or by PIRREL_BOARD,
// and every operation drives the board's TAPs with the TMS and TDI sequences a controller would
// clock. The library tracks each TAP's state as a controller does (0 until a reset or an
// assumption), and computes its TMS paths from that tracked state; the board answers as the
// hardware would, so a wrong assumption shows as it would on a real board.
#include <pirrel/pirrelsim.h>

#include <boardsim/board.h>
#include <bus/i2c.h>
#include <bus/spi.h>

#include <qvplatform/library.h>
#include <standinkit/definitionwords.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

// Answers scan operations on a simulated board through a table of function pointers. SflInit picks
// a controller kind, fills the table and returns its address as the handle; open_sfl then loads a
// board, a reset or an assumed state makes the TAP states known, and scans can follow. Nearly all
// operations pass through run, which holds the lock, applies armed errors and faults, and logs the
// call. The scans share one path that loads the words, shifts them, stores the answer and compares
// it. The hooks at the end work on the same session under the same lock.
#define PIRREL_EXPORT extern "C" __attribute__((visibility("default")))

// Defined by the build of each file version (version.cpp.in).
uint32_t pirrelFileVersion();

namespace {

using boardsim::TapState;

constexpr int32_t kDone = SFL_DONE;
constexpr int32_t kFailed = SFL_FAILED;
constexpr int32_t kNotSupported = SFL_NOT_SUPPORTED;
constexpr uint32_t kMaxTck = 100000; // kHz
constexpr uint32_t kMinTck = 1;
// Lines kept in memory; appendLog drops the oldest one when the limit is reached.
constexpr size_t kLogLimit = 100000;
constexpr size_t kLogDataBits = 1024; // scan data longer than this is not written out

// An error armed for a later call of one operation. skip counts the calls that still run normally
// before it: 0 strikes at the next call, 2 at the third.
struct Injection {
    int32_t result;
    int32_t error;
    int32_t skip;
};

// The state that operations and hooks share, guarded by lock. The vectors that hold one entry per
// TAP are sized by openSession and indexed with the TAP number less one, so validTap has to come
// before they are used.
struct Session {
    // Recursive, so a thread that already holds it can enter another operation or hook without
    // blocking itself.
    std::recursive_mutex lock;
    // Successful SflInit calls not yet matched by SflExit. The session is torn down when it
    // returns to 0.
    int refs = 0;
    std::string kind;
    uint32_t controllerType = 3;
    // Its address is the handle that SflInit returns, so the array must stay in place for the life
    // of the session object.
    std::array<SflFunction, SFL_TABLE_SIZE> table{};
    std::string initError;
    int32_t initErrorNumber = 0; // SflLastError's answer: why the last SflInit failed
    int32_t failNextInit = 0;    // PirrelSim_FailNextInit: the next SflInit fails with this number
    std::string failNextInitText;

    // Separate from board: close_sfl and suspend_sfl clear this flag but keep the board object,
    // which the hooks can still read and resume_sfl can take up again.
    bool open = false;
    std::unique_ptr<boardsim::Board> board;
    std::string boardPath;
    std::string boardError;
    std::string interfaceText;
    // What the controller believes, which may differ from the board's own TAP state. TMS paths are
    // computed from this value, so it must be updated together with the clocks that move a TAP.
    std::vector<uint32_t> tracked; // per TAP, SFL_STATE_*
    // Nonzero while set_trst_level holds the TAP's TRST low; keepTrst then repeats the reset after
    // the TAP has been clocked.
    std::vector<uint8_t> trstHeld;
    uint32_t stopState = SFL_STATE_RTI;
    int32_t errorNumber = 0;
    std::string errorDetail;
    std::string errorText;
    // Two meanings: scan counts failed compares here while ganging is off, and sets bit t - 1 for
    // a failing TAP t while it is on.
    uint32_t cmpErrors = 0;
    // Bit t - 1 stands for TAP t, so TAPs 2 and 3 together are 0x6.
    uint32_t gangMask = 0; // 0 off
    uint32_t buffering = 0;
    uint32_t tckKhz = 10000;
    uint32_t tckIdle = SFL_TCK_FREE_RUNNING;
    int32_t voltage = 0;
    std::vector<int32_t> tapMillivolt, tapThreshold;
    std::vector<uint32_t> flagLength;
    bool correction = false;
    uint64_t elapsedNs = 0;
    // Handed out by address, so a caller that keeps the pointer sees later changes such as a new
    // TCK.
    SflControllerInfo info{};
    // info.tapTypes points into this vector. Resizing it can move the storage, so the pointer has
    // to be set again, as fillInfo does.
    std::vector<uint32_t> tapTypes;

    std::deque<std::string> log;
    std::string logFile;
    // A queue per operation name, of which run looks at the front alone. An entry's skip therefore
    // starts to count when the one before it has struck: two entries with skip 1 strike at the
    // second and the fourth call.
    std::map<std::string, std::deque<Injection>> injections;
    struct FaultAfter {
        int skip;
        std::string fault;
    };
    std::map<std::string, std::deque<FaultAfter>> faultsAfter;
    std::map<std::string, std::deque<FaultAfter>> faultsDuring; // set for one call of the operation
    std::set<std::string> notOffered;       // operations that answer 2 while listed
    std::vector<uint32_t> pioInUse, pioInUseLevels; // per pod: pins the controller holds

    // Scan buffers, kept between calls.
    std::vector<uint64_t> tdi, tdo, exp, mask;
    // The TAPs of the scan in progress, the addressed one first.
    std::vector<uint32_t> scanTaps;

    // A kind that names a scan-function back-end: its library, whose exports fill the table.
    std::unique_ptr<qvp::Library> backend;
};

Session &S()
{
    // Made at the first use, which the language guards against several threads entering at once.
    static Session s; // released when the library is unloaded
    return s;
}

const char *errorTextOf(int32_t n)
{
    // The texts are literals, so the returned pointer needs no owner.
    switch (n) {
    case 0: return "OK";
    case 4: return "SFL locked (in use)";
    case 5: return "wrong parameter";
    case 10: return "error allocating memory";
    case 11: return "internal_error";
    case 12: return "value out of range";
    case 22: return "illegal TAP id";
    case 27: return "option not supported";
    case 45: return "stable state expected";
    case 61: return "execution handle error";
    case 64: return "ganging not enabled";
    case 308: return "controller access error";
    case 317: return "illegal pod voltage";
    case 318: return "function not implemented";
    case 321: return "illegal unit or mode";
    case 327: return "controller timeout error";
    default: return "Unknown error";
    }
}

std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Cuts the text at 511 characters. That leaves room for one scan argument: the longest data hexOf
// writes out is 1024 bits, or 256 digits.
std::string vformat(const char *fmt, va_list ap)
{
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = vformat(fmt, ap);
    va_end(ap);
    return text;
}

// Scan data as SVF writes it: hexadecimal, most significant digit first.
std::string hexOf(const uint16_t *w, size_t bits)
{
    if (!w)
        return "null";
    if (bits > kLogDataBits)
        return "(" + std::to_string(bits) + " bits)";
    // Rounds up to whole digits: 10 bits need (10 + 3) / 4 = 3. The word 0x02A5 then gives "2A5",
    // its lowest four bits landing in the last character.
    const size_t digits = (bits + 3) / 4;
    std::string s(digits, '0');
    for (size_t d = 0; d < digits; ++d) {
        unsigned v = 0;
        for (size_t b = 0; b < 4; ++b) {
            const size_t bit = d * 4 + b;
            // The test against bits comes first: it keeps the read inside the buffer and drops
            // what the last word holds beyond the scan.
            if (bit < bits && ((w[bit / 16] >> (bit % 16)) & 1u))
                v |= 1u << b;
        }
        s[digits - 1 - d] = "0123456789ABCDEF"[v];
    }
    return s;
}

// The call log is kept only when it was switched on (PirrelSim_SetCallLog, or PIRREL_CALL_LOG
// naming a file): building its lines costs more than a short scan on the board.
std::atomic<bool> g_logOn{false};

bool logOn()
{
    // Relaxed order is enough because the flag publishes no other data; the log itself is guarded
    // by the session lock.
    return g_logOn.load(std::memory_order_relaxed);
}

// Arguments of a log line: nothing while the log is off.
std::string logFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string logFormat(const char *fmt, ...)
{
    if (!logOn())
        return std::string();
    va_list ap;
    va_start(ap, fmt);
    std::string text = vformat(fmt, ap);
    va_end(ap);
    return text;
}

void appendLog(Session &s, std::string line)
{
    // The file is opened for appending and closed again for this one line, so it holds the calls
    // made so far even if the process ends abruptly.
    if (!s.logFile.empty()) {
        std::ofstream f(s.logFile, std::ios::app);
        f << line << '\n';
    }
    if (s.log.size() >= kLogLimit)
        s.log.pop_front();
    s.log.push_back(std::move(line));
}

// Runs one operation: clears the error number, logs the call with its result, answers an
// injected error in place of the operation, and keeps exceptions inside the library.
template <class F>
int32_t run(const char *name, const std::string &args, F body)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // The error belongs to the latest operation. That is why sfl_error_nbr and sfl_error_msg do
    // not come through here: they would wipe what they are asked for.
    s.errorNumber = 0;
    s.errorDetail.clear();
    int32_t r = 0;
    // A fault for this one call: set before it runs, taken away after it (the others stay).
    std::vector<std::string> faultsBefore;
    bool during = false;
    if (!s.faultsDuring.empty() && s.board) {
        auto armed = s.faultsDuring.find(name);
        // The old value of skip is compared and then lowered. With skip 2 the calls see 2, 1 and
        // 0, so the third one matches and takes the entry off the queue.
        if (armed != s.faultsDuring.end() && !armed->second.empty() && armed->second.front().skip-- <= 0) {
            // clearFaults cannot take away a single fault, so the texts of those already set are
            // noted to put them back later.
            for (const boardsim::Fault &f : s.board->faults())
                faultsBefore.push_back(f.text);
            std::string error;
            // Stays false when the board refuses the fault; nothing is then undone after the call.
            during = s.board->addFault(armed->second.front().fault, &error);
            armed->second.pop_front();
        }
    }
    // (the look-ups by name only when some injection or refusal is armed)
    auto inj = s.injections.empty() ? s.injections.end() : s.injections.find(name);
    // An injected error comes before a refusal, and in both cases the body does not run: the board
    // sees no clock from this call.
    if (inj != s.injections.end() && !inj->second.empty() && inj->second.front().skip-- <= 0) {
        // A copy, since pop_front destroys the entry that a reference would point to.
        const Injection i = inj->second.front();
        inj->second.pop_front();
        s.errorNumber = i.error;
        r = i.result;
    } else if (!s.notOffered.empty() && s.notOffered.count(name)) {
        r = kNotSupported;
    } else {
        try {
            r = body(s);
        } catch (const std::bad_alloc &) {
            // Callers reach this through a C function pointer, so an exception ends here as an
            // error number and a failed result.
            s.errorNumber = SFL_ERR_NO_MEMORY;
            r = kFailed;
        } catch (...) {
            s.errorNumber = SFL_ERR_INTERNAL;
            r = kFailed;
        }
    }
    // Takes every fault away and sets the noted ones again, which leaves the board with what it
    // had before the call.
    if (during && s.board) {
        std::string error;
        s.board->clearFaults();
        for (const std::string &f : faultsBefore)
            s.board->addFault(f, &error);
    }
    if (logOn())
        appendLog(s, std::string(name) + "(" + args + ") = " + std::to_string(r));
    // Looked at after the call, whether it ran, was refused or got an injected error: all of these
    // use up one skip. The fault first shows in the following operation.
    if (!s.faultsAfter.empty()) {
        auto armed = s.faultsAfter.find(name);
        if (armed != s.faultsAfter.end() && !armed->second.empty() && armed->second.front().skip-- <= 0) {
            // Copied before the entry is removed, because the text is needed below.
            const std::string fault = armed->second.front().fault;
            armed->second.pop_front();
            std::string error;
            if (s.board && fault == "clear")
                s.board->clearFaults();
            else if (s.board)
                s.board->addFault(fault, &error);
        }
    }
    return r;
}

// Always answers kFailed, so that a caller can note the error and leave in one statement.
int32_t fail(Session &s, int32_t error, std::string detail = std::string())
{
    s.errorNumber = error;
    s.errorDetail = std::move(detail);
    return kFailed;
}

// On false the error number is already set; the caller just returns kFailed. The board is tested
// as well as the flag because the operations go straight on to use it.
bool needOpen(Session &s)
{
    if (s.open && s.board)
        return true;
    fail(s, SFL_ERR_EXECUTION_HANDLE);
    return false;
}

// TAP numbers start at 1. The session is checked first, since the number of TAPs is known only
// from an open board. After true, tap - 1 is a good index into the per-TAP vectors.
bool validTap(Session &s, uint32_t tap)
{
    if (!needOpen(s))
        return false;
    if (tap < 1 || tap > static_cast<uint32_t>(s.board->tapCount())) {
        fail(s, SFL_ERR_ILLEGAL_TAP);
        return false;
    }
    return true;
}

// The version is major << 16 | minor, so a plain comparison orders it rightly: 1.10 is 0x1000A and
// lies above 1.7, 0x10007.
bool versionAtLeast(uint32_t v)
{
    return pirrelFileVersion() >= v;
}

// Knows the four stable states. Whatever else comes in ends as Pause-IR, so the callers deal with
// SFL_STATE_UNKNOWN before they ask.
TapState boardState(uint32_t st)
{
    switch (st) {
    case SFL_STATE_TLR: return TapState::TestLogicReset;
    case SFL_STATE_RTI: return TapState::RunTestIdle;
    case SFL_STATE_PAUSE_DR: return TapState::PauseDr;
    default: return TapState::PauseIr;
    }
}

// The TAPs an operation on tap drives: the tap itself, or its ganged group.
std::vector<uint32_t> tapsOf(Session &s, uint32_t tap)
{
    // The addressed TAP comes first. With a gang mask of 0x6, TAP 2 gives {2, 3}, while TAP 1,
    // which is not in the group, gives just {1}.
    std::vector<uint32_t> taps{tap};
    if (s.gangMask & (1u << (tap - 1)))
        for (uint32_t t = 1; t <= static_cast<uint32_t>(s.board->tapCount()); ++t)
            if (t != tap && (s.gangMask & (1u << (t - 1))))
                taps.push_back(t);
    return taps;
}

// With TRST held low the hardware stays in reset however TMS is clocked. The tracked state is left
// alone: the controller does not notice, and the board shows the difference.
void keepTrst(Session &s, uint32_t tap)
{
    if (s.trstHeld[tap - 1])
        s.board->tap(static_cast<int>(tap)).trst();
}

// Moves a TAP from its tracked state to a stable state; from an unknown state through a reset.
void moveTap(Session &s, uint32_t tap, uint32_t target)
{
    boardsim::Tap &t = s.board->tap(static_cast<int>(tap));
    uint32_t from = s.tracked[tap - 1];
    if (from == SFL_STATE_UNKNOWN || target == SFL_STATE_TLR) {
        // Five clocks with TMS high reach Test-Logic-Reset from whatever state a TAP is in, which
        // is what makes an unknown state usable.
        t.clockTms(0x1F, 5);
        from = SFL_STATE_TLR;
    }
    const boardsim::TmsPath p = boardsim::tmsPath(boardState(from), boardState(target));
    t.clockTms(p.bits, p.count);
    // Set after the clocks and before keepTrst, so the tracked value is where the TMS path led
    // even if the board is held in reset.
    s.tracked[tap - 1] = target;
    keepTrst(s, tap);
}

void loadWords(std::vector<uint64_t> &dst, const uint16_t *src, size_t bits)
{
    // Rounds up to 64-bit words and adds one: 20 bits give 2 words, all zero at first. A null
    // source leaves the zeros, so a scan without TDI data shifts zeros in.
    dst.assign((bits + 63) / 64 + 1, 0);
    if (src)
        std::memcpy(dst.data(), src, ((bits + 15) / 16) * sizeof(uint16_t));
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "16-bit words are packed by memory order");
}

void storeWords(uint16_t *dst, const std::vector<uint64_t> &src, size_t bits)
{
    // Callers that do not want the TDO data pass null.
    if (!dst)
        return;
    const size_t words = (bits + 15) / 16;
    std::memcpy(dst, src.data(), words * sizeof(uint16_t));
    // For 20 bits the last of the 2 words keeps its low 4 bits: 20 % 16 = 4 gives the mask 0xF.
    if (bits % 16) // bits beyond the scan in the last word are left as zeros
        dst[words - 1] &= static_cast<uint16_t>((1u << (bits % 16)) - 1);
}

bool mismatch(const std::vector<uint64_t> &tdo, const std::vector<uint64_t> &exp, const std::vector<uint64_t> &mask,
              size_t bits)
{
    // Whole 64-bit words first, then the rest: 70 bits are one full word and 6 bits under the mask
    // 0x3F. A mask bit of 0 means that the position is not compared.
    const size_t full = bits / 64;
    for (size_t i = 0; i < full; ++i)
        if ((tdo[i] ^ exp[i]) & mask[i])
            return true;
    if (bits % 64) {
        const uint64_t last = (uint64_t(1) << (bits % 64)) - 1;
        if ((tdo[full] ^ exp[full]) & mask[full] & last)
            return true;
    }
    return false;
}

// Selects the instruction or the data column of the TAP states in scan.
enum class Reg { Ir, Dr };

// One scan on a TAP (and the TAPs ganged with it): into Shift-xR from the tracked state (from the
// matching Pause-xR this continues the shift without a capture), bits shifted, then Pause-xR or
// the stop state.
int32_t scan(Session &s, uint32_t tap, Reg reg, const uint16_t *tdi, size_t bits, uint16_t *tdo,
             const uint16_t *expected, const uint16_t *maskWords, bool toPause)
{
    // Nothing has been clocked until the checks below have passed, so a refused scan leaves the
    // board and the tracked states as they were.
    if (!validTap(s, tap))
        return kFailed;
    if (bits == 0)
        return fail(s, SFL_ERR_WRONG_PARAMETER);
    std::vector<uint32_t> &taps = s.scanTaps; // kept between calls: no allocation per scan
    taps.assign(1, tap);
    if (s.gangMask)
        taps = tapsOf(s, tap);
    // Every TAP of the group is checked before the first one moves. Otherwise a group could stop
    // half way, with some TAPs scanned and others not.
    for (uint32_t t : taps)
        if (s.tracked[t - 1] == SFL_STATE_UNKNOWN)
            return fail(s, SFL_ERR_STABLE_STATE_EXPECTED);
    // A compare needs both the expected data and the mask; with one of them missing the scan runs
    // without it.
    const bool compare = expected && maskWords;
    loadWords(s.tdi, tdi, bits);
    if (compare) {
        loadWords(s.exp, expected, bits);
        loadWords(s.mask, maskWords, bits);
    }
    const TapState shiftState = reg == Reg::Ir ? TapState::ShiftIr : TapState::ShiftDr;
    const TapState exitState = reg == Reg::Ir ? TapState::Exit1Ir : TapState::Exit1Dr;
    const uint32_t pause = reg == Reg::Ir ? SFL_STATE_PAUSE_IR : SFL_STATE_PAUSE_DR;
    // The state in which the scan leaves the TAPs, the same for the whole group.
    const uint32_t end = toPause ? pause : s.stopState;
    for (uint32_t t : taps) {
        boardsim::Tap &bt = s.board->tap(static_cast<int>(t));
        // The path starts from the tracked state. If that is wrong, the same TMS bits lead the
        // board somewhere else and the data goes astray, as on hardware.
        const boardsim::TmsPath in = boardsim::tmsPath(boardState(s.tracked[t - 1]), shiftState);
        bt.clockTms(in.bits, in.count);
        // Cleared again for this TAP, so no bits of the one before it remain. The size follows
        // s.tdi.
        s.tdo.assign(s.tdi.size(), 0);
        bt.shift(s.tdi.data(), s.tdo.data(), bits, true);
        // Begins at Exit1-xR because the shift ends there: its last bit is clocked together with
        // the step out of Shift-xR.
        const boardsim::TmsPath out = boardsim::tmsPath(exitState, boardState(end));
        bt.clockTms(out.bits, out.count);
        s.tracked[t - 1] = end;
        keepTrst(s, t);
        // The group shares one TDI pattern, but the caller's buffer gets the answer of the
        // addressed TAP alone.
        if (t == tap)
            storeWords(tdo, s.tdo, bits);
        // A mismatch does not fail the scan. With ganging on, TAP 3 sets bit 2, so the value reads
        // 4; with it off the count rises by 1, however many bits differ.
        if (compare && mismatch(s.tdo, s.exp, s.mask, bits)) {
            if (s.gangMask)
                s.cmpErrors |= 1u << (t - 1);
            else
                ++s.cmpErrors;
        }
    }
    return kDone;
}

// TCKs that keep the TAP in its stable state while TDI is clocked and TDO read.
int32_t tdio(Session &s, uint32_t tap, const uint16_t *tdi, size_t bits, uint16_t *tdo, const uint16_t *expected,
             const uint16_t *maskWords)
{
    if (!validTap(s, tap))
        return kFailed;
    if (bits == 0)
        return fail(s, SFL_ERR_WRONG_PARAMETER);
    if (s.tracked[tap - 1] == SFL_STATE_UNKNOWN)
        return fail(s, SFL_ERR_STABLE_STATE_EXPECTED);
    // TMS has to stay high to remain in Test-Logic-Reset and low to remain in Run-Test/Idle or a
    // Pause state.
    const bool tms = s.tracked[tap - 1] == SFL_STATE_TLR;
    loadWords(s.tdi, tdi, bits);
    s.tdo.assign(s.tdi.size(), 0);
    // Just the addressed TAP is clocked here; unlike scan, this does not look at the gang mask.
    boardsim::Tap &bt = s.board->tap(static_cast<int>(tap));
    for (size_t i = 0; i < bits; ++i) {
        // One TCK per bit, lowest bit first. Bit 70 of the answer goes to word 1, bit 6.
        const bool out = bt.clock(tms, ((s.tdi[i / 64] >> (i % 64)) & 1u) != 0);
        if (out)
            s.tdo[i / 64] |= uint64_t(1) << (i % 64);
    }
    storeWords(tdo, s.tdo, bits);
    if (expected && maskWords) {
        loadWords(s.exp, expected, bits);
        loadWords(s.mask, maskWords, bits);
        if (mismatch(s.tdo, s.exp, s.mask, bits))
            ++s.cmpErrors;
    }
    return kDone;
}

// A wait of the controller on every TAP in a known state: count TCKs, and the time the wait took,
// which the simulation does not spend (the devices' timed operations count it all the same).
void waitAll(Session &s, uint64_t count, uint64_t ns)
{
    if (!s.board)
        return;
    // A TAP in an unknown state is passed over, since there is no known stable state for it to
    // idle in.
    for (int t = 1; t <= s.board->tapCount(); ++t)
        if (s.tracked[static_cast<size_t>(t - 1)] != SFL_STATE_UNKNOWN) {
            s.board->tap(t).idle(count);
            s.board->tap(t).waited(ns);
        }
}

// The board file: "board=FILE" in the interface text (its words parted by blanks, commas and
// semicolons; a value in double quotes keeps them: board="../my tests/x5.board"), or the text itself
// when it names a file: a path (it holds "/"), a board file's name (it ends in ".board"), or a file
// that is there. Only a text that names no board takes the environment variable PIRREL_BOARD, so
// that a mistyped name is refused by name and never runs on another board. `named` says whether the
// interface text named the file.
std::string boardFileOf(const char *interfaceText, bool &named)
{
    const std::string text = interfaceText ? interfaceText : "";
    named = true;
    std::vector<std::string> words;
    // A word counts when something follows the "=", and upper or lower case makes no difference:
    // "Board=a.board" names a.board.
    if (standinkit::definitionWords(text, words, nullptr, ",;", false))
        for (const std::string &word : words)
            if (word.size() > 6 && upper(word.substr(0, 6)) == "BOARD=")
                return word.substr(6);
    if (!text.empty()) {
        // "demo.board" is taken as a name even if the file is missing, and openSession then
        // refuses it. A text such as "USB0", with no file of that name, falls through to the
        // environment variable.
        const bool boardName = text.size() > 6 && upper(text.substr(text.size() - 6)) == ".BOARD";
        if (text.find('/') != std::string::npos || boardName || std::ifstream(text).good())
            return text;
    }
    named = false;
    const char *env = std::getenv("PIRREL_BOARD");
    return env ? env : "";
}

// Builds the record from scratch, so what a test changed through PirrelSim_ControllerInfo is gone
// after the next open.
void fillInfo(Session &s)
{
    SflControllerInfo &i = s.info;
    i = SflControllerInfo{};
    i.flags = SFL_INFO_CONTROLLER_TYPE_VALID | SFL_INFO_MAX_TCK_VALID | SFL_INFO_CURRENT_TCK_VALID |
              SFL_INFO_CAPABILITIES_VALID;
    i.secondType = s.controllerType;
    i.controllerType = s.controllerType;
    i.maxTck = kMaxTck;
    i.minTck = kMinTck;
    i.podType = 0;
    i.tapCount = s.board ? static_cast<uint32_t>(s.board->tapCount()) : 0;
    // The vector is sized for the board before its address goes into the record.
    s.tapTypes.assign(i.tapCount, 0); // programmable levels
    i.tapTypes = s.tapTypes.data();
    i.currentTck = s.tckKhz;
    i.capabilities1 = 3; // bit 1 in both words: long DR scans
    i.capabilities2 = 2;
}

int32_t openSession(Session &s, const char *interfaceText, bool resume)
{
    // A second open is refused until close_sfl or suspend_sfl has been called.
    if (s.open)
        return fail(s, SFL_ERR_LOCKED);
    bool named = false;
    const std::string path = boardFileOf(interfaceText, named);
    if (path.empty()) {
        // A caller without interface text (a controller build that takes none) has only the
        // variable to name the board.
        s.boardError = interfaceText && *interfaceText
                           ? "no board file: give board=FILE in the interface text or set PIRREL_BOARD"
                           : "no board file: set PIRREL_BOARD to the board file (the interface text is empty)";
        return fail(s, SFL_ERR_CONTROLLER_ACCESS, s.boardError);
    }
    // Checked here for a file that the interface text names, so that the error can say where the
    // name came from. errno is read before other calls can change it.
    if (struct stat st{}; named && ::stat(path.c_str(), &st) != 0) {
        s.boardError = "board file " + path + " named by the interface text: " + std::strerror(errno);
        return fail(s, SFL_ERR_CONTROLLER_ACCESS, s.boardError);
    }
    // resume_sfl keeps a board left by suspend_sfl (its TAPs as they were); open_sfl powers the
    // board up afresh.
    if (!(resume && s.board && s.boardPath == path)) {
        std::string error;
        // Loaded into a local first: if it fails, the session keeps the board it had and stays
        // closed.
        auto board = boardsim::Board::fromFile(path, &error);
        if (!board) {
            s.boardError = error;
            return fail(s, SFL_ERR_CONTROLLER_ACCESS, error);
        }
        s.board = std::move(board);
        s.boardPath = path;
        s.faultsAfter.clear(); // armed for the board that was
        s.faultsDuring.clear();
    }
    const size_t taps = static_cast<size_t>(s.board->tapCount());
    s.interfaceText = interfaceText ? interfaceText : "";
    // Unknown even when resume_sfl finds the board's TAPs as they were. The caller has to reset
    // the TAP, move it or use scan_assume_state before a scan is accepted.
    s.tracked.assign(taps, SFL_STATE_UNKNOWN);
    s.trstHeld.assign(taps, 0);
    s.flagLength.assign(taps, 0);
    s.tapMillivolt.assign(taps, 0);
    s.tapThreshold.assign(taps, SFL_NO_THRESHOLD);
    s.gangMask = 0;
    s.cmpErrors = 0;
    // Goes back to Run-Test/Idle, so a stop state chosen before the open does not last. The TCK
    // frequency is not touched here and carries over.
    s.stopState = SFL_STATE_RTI;
    s.pioInUse.assign(taps, 0);
    s.pioInUseLevels.assign(taps, 0);
    // Set once the per-TAP vectors have their size, since needOpen lets the operations through
    // from here on.
    s.open = true;
    fillInfo(s);
    return kDone;
}

// ---------------------------------------------------------------------------------------------
// The operations.

const char *sfl_get_version()
{
    // Static, so the pointer outlives the call; the next call writes over the text.
    static std::string text;
    const uint32_t v = pirrelFileVersion();
    text = format("pirrel boardsim %u.%u", v >> 16, v & 0xFFFF);
    // Puts the call through the log and the armed faults. Its result is dropped, because this
    // operation answers a text and not a number.
    run("sfl_get_version", "", [](Session &) { return kDone; });
    return text.c_str();
}

int32_t sfl_handle()
{
    // Answers whether a session is open, 1 or 0. A closed session is no error here.
    return run("sfl_handle", "", [](Session &s) { return s.open ? 1 : 0; });
}

int32_t sfl_reset_controller()
{
    return run("sfl_reset_controller", "", [](Session &s) {
        if (!needOpen(s))
            return kFailed;
        // Resets the controller's own settings. The TAPs get no clock and their tracked states
        // stay.
        s.gangMask = 0;
        s.cmpErrors = 0;
        s.buffering = 0;
        return kDone;
    });
}

int32_t scan_protocol(uint32_t code, uint32_t type)
{
    return run("scan_protocol", logFormat("%u, %u", code, type), [&](Session &s) {
        if (!needOpen(s))
            return kFailed;
        // Code 0 is the one protocol taken; type is logged but has no effect.
        return code == 0 ? kDone : fail(s, SFL_ERR_OPTION_NOT_SUPPORTED);
    });
}

int32_t open_sfl(const char *interfaceText)
{
    return run("open_sfl", interfaceText ? std::string("\"") + interfaceText + "\"" : "null",
               [&](Session &s) { return openSession(s, interfaceText, false); });
}

int32_t resume_sfl(const char *interfaceText)
{
    return run("resume_sfl", interfaceText ? std::string("\"") + interfaceText + "\"" : "null",
               [&](Session &s) { return openSession(s, interfaceText, true); });
}

int32_t close_sfl()
{
    return run("close_sfl", "", [](Session &s) {
        if (!needOpen(s))
            return kFailed;
        // The TAPs are disabled: TMS floats high, so the devices fall back to Test-Logic-Reset.
        for (int t = 1; t <= s.board->tapCount(); ++t)
            s.board->tap(t).clockTms(0x1F, 5);
        // The board stays in memory. open_sfl loads it afresh, while resume_sfl with the same path
        // takes it up with its TAPs in reset.
        s.open = false;
        return kDone;
    });
}

int32_t suspend_sfl()
{
    return run("suspend_sfl", "", [](Session &s) {
        if (!needOpen(s))
            return kFailed;
        s.open = false; // TAPs stay enabled in their states; resume_sfl takes the board up again
        return kDone;
    });
}

const char *sfl_error_msg()
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Built in the session so that the pointer stays good after the return; the next call replaces
    // it. The detail, such as the reason a board did not load, follows in parentheses.
    s.errorText = errorTextOf(s.errorNumber);
    if (!s.errorDetail.empty())
        s.errorText += " (" + s.errorDetail + ")";
    return s.errorText.c_str();
}

int32_t sfl_error_nbr()
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Reads without clearing, so it can be asked repeatedly and gives the same number until the
    // next operation runs.
    return s.errorNumber;
}

int32_t tms_reset(uint32_t tap)
{
    return run("tms_reset", logFormat("%u", tap), [&](Session &s) {
        if (!validTap(s, tap))
            return kFailed;
        // Works from an unknown state too: moveTap clocks the reset first and the state is known
        // afterwards.
        for (uint32_t t : tapsOf(s, tap))
            moveTap(s, t, SFL_STATE_TLR);
        return kDone;
    });
}

int32_t trst_reset(uint32_t tap)
{
    return run("trst_reset", logFormat("%u", tap), [&](Session &s) {
        if (!validTap(s, tap))
            return kFailed;
        for (uint32_t t : tapsOf(s, tap)) {
            // The first TAP without a TRST line ends the loop; those before it in the group have
            // been reset by then.
            if (!s.board->tap(static_cast<int>(t)).trst())
                return kNotSupported; // the board wires no TRST to this TAP
            s.tracked[t - 1] = SFL_STATE_TLR;
        }
        return kDone;
    });
}

int32_t move_to_state(uint32_t tap, uint32_t state)
{
    return run("move_to_state", logFormat("%u, %u", tap, state), [&](Session &s) {
        if (!validTap(s, tap))
            return kFailed;
        // The four stable states are one run of numbers, and SFL_STATE_UNKNOWN lies outside it, so
        // it cannot be asked for as a target.
        if (state < SFL_STATE_TLR || state > SFL_STATE_PAUSE_IR)
            return fail(s, SFL_ERR_STABLE_STATE_EXPECTED);
        for (uint32_t t : tapsOf(s, tap))
            moveTap(s, t, state);
        return kDone;
    });
}

std::string scanArgs(uint32_t tap, const uint16_t *tdi, size_t len, const uint16_t *exp = nullptr,
                     const uint16_t *mask = nullptr)
{
    // Called before run, so it has to look at the flag itself; without the log a long scan would
    // otherwise be written as hexadecimal for nothing.
    if (!logOn())
        return std::string();
    std::string a = format("%u, %zu, TDI(%s)", tap, len, hexOf(tdi, len).c_str());
    if (exp)
        a += ", EXP(" + hexOf(exp, len) + ")";
    if (mask)
        a += ", MASK(" + hexOf(mask, len) + ")";
    return a;
}

// Leaves the TAP in the state set by scan_set_stop_state. The 16-bit length allows up to 65535
// bits; scanLdr takes longer ones.
int32_t scan_dr(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo)
{
    return run("scan_dr", scanArgs(tap, tdi, length),
               [&](Session &s) { return scan(s, tap, Reg::Dr, tdi, length, tdo, nullptr, nullptr, false); });
}

int32_t scan_ir(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo)
{
    return run("scan_ir", scanArgs(tap, tdi, length),
               [&](Session &s) { return scan(s, tap, Reg::Ir, tdi, length, tdo, nullptr, nullptr, false); });
}

// Ends in Pause-DR whatever the stop state is, so one long shift can be given in pieces: 32 bits
// and then 8 make one 40-bit scan, with no capture between them.
int32_t scan_to_pause_dr(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo)
{
    return run("scan_to_pause_dr", scanArgs(tap, tdi, length),
               [&](Session &s) { return scan(s, tap, Reg::Dr, tdi, length, tdo, nullptr, nullptr, true); });
}

int32_t scan_to_pause_ir(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo)
{
    return run("scan_to_pause_ir", scanArgs(tap, tdi, length),
               [&](Session &s) { return scan(s, tap, Reg::Ir, tdi, length, tdo, nullptr, nullptr, true); });
}

// Clocks data past a TAP that stays in its stable state; no register is shifted by way of the
// Shift states.
int32_t scan_tdio(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo)
{
    return run("scan_tdio", scanArgs(tap, tdi, length),
               [&](Session &s) { return tdio(s, tap, tdi, length, tdo, nullptr, nullptr); });
}

int32_t scan_tdio_cmp(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo, const uint16_t *expected,
                      const uint16_t *mask)
{
    return run("scan_tdio_cmp", scanArgs(tap, tdi, length, expected, mask),
               [&](Session &s) { return tdio(s, tap, tdi, length, tdo, expected, mask); });
}

// Answers kDone even when the data differs, so a caller has to ask get_cmp_errors for the outcome.
int32_t scan_dr_cmp(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo, const uint16_t *expected,
                    const uint16_t *mask)
{
    return run("scan_dr_cmp", scanArgs(tap, tdi, length, expected, mask),
               [&](Session &s) { return scan(s, tap, Reg::Dr, tdi, length, tdo, expected, mask, false); });
}

int32_t scan_ir_cmp(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo, const uint16_t *expected,
                    const uint16_t *mask)
{
    return run("scan_ir_cmp", scanArgs(tap, tdi, length, expected, mask),
               [&](Session &s) { return scan(s, tap, Reg::Ir, tdi, length, tdo, expected, mask, false); });
}

int32_t scan_to_pause_dr_cmp(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo,
                             const uint16_t *expected, const uint16_t *mask)
{
    return run("scan_to_pause_dr_cmp", scanArgs(tap, tdi, length, expected, mask),
               [&](Session &s) { return scan(s, tap, Reg::Dr, tdi, length, tdo, expected, mask, true); });
}

int32_t scan_to_pause_ir_cmp(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo,
                             const uint16_t *expected, const uint16_t *mask)
{
    return run("scan_to_pause_ir_cmp", scanArgs(tap, tdi, length, expected, mask),
               [&](Session &s) { return scan(s, tap, Reg::Ir, tdi, length, tdo, expected, mask, true); });
}

// Shared by the three scans with a 32-bit length. The version is checked inside run, so a refused
// call is logged like others.
int32_t longScan(const char *name, uint32_t tap, Reg reg, const uint16_t *tdi, int32_t length, uint16_t *tdo,
                 const uint16_t *expected, const uint16_t *mask, bool toPause)
{
    // A negative length would become a huge size_t in the log text. It is shown as 0 here and
    // refused as a wrong parameter below.
    return run(name, scanArgs(tap, tdi, length < 0 ? 0 : static_cast<size_t>(length), expected, mask),
               [&](Session &s) {
                   if (!versionAtLeast(SFL_VERSION_LONG_SCANS))
                       return kNotSupported;
                   // Checked before the cast to size_t, which would hide the sign.
                   if (length <= 0)
                       return fail(s, SFL_ERR_WRONG_PARAMETER);
                   return scan(s, tap, reg, tdi, static_cast<size_t>(length), tdo, expected, mask, toPause);
               });
}

int32_t scanLdr(uint32_t tap, const uint16_t *tdi, int32_t length, uint16_t *tdo, const uint16_t *expected,
                const uint16_t *mask)
{
    return longScan("scanLdr", tap, Reg::Dr, tdi, length, tdo, expected, mask, false);
}

int32_t scanLir(uint32_t tap, const uint16_t *tdi, int32_t length, uint16_t *tdo, const uint16_t *expected,
                const uint16_t *mask)
{
    return longScan("scanLir", tap, Reg::Ir, tdi, length, tdo, expected, mask, false);
}

int32_t scanLto_pause_dr(uint32_t tap, const uint16_t *tdi, int32_t length, uint16_t *tdo, const uint16_t *expected,
                         const uint16_t *mask)
{
    return longScan("scanLto_pause_dr", tap, Reg::Dr, tdi, length, tdo, expected, mask, true);
}

int32_t multi_scan_dr(uint32_t tap, const uint16_t *tdi, uint16_t length, uint32_t count, uint16_t *tdo)
{
    return run("multi_scan_dr", logFormat("%u, %u, %u", tap, length, count), [&](Session &s) {
        // scan alone accepts null TDI, but here the address of the second pattern is computed from
        // it.
        if (!tdi && count > 0)
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        // Each pattern begins at a new word. A length of 20 gives a step of 2, so the third
        // pattern starts at word 4, and the answers are laid out in the same way.
        const size_t step = (static_cast<size_t>(length) + 15) / 16;
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t r = scan(s, tap, Reg::Dr, tdi + i * step, length, tdo ? tdo + i * step : nullptr, nullptr,
                                   nullptr, false);
            // Stops at the first failure; the patterns before it have been shifted and their
            // answers stored. A count of 0 is done at once, without a look at the TAP.
            if (r != kDone)
                return r;
        }
        return kDone;
    });
}

int32_t multi_scan_ir(uint32_t tap, const uint16_t *tdi, uint16_t length, uint32_t count)
{
    return run("multi_scan_ir", logFormat("%u, %u, %u", tap, length, count), [&](Session &s) {
        if (!tdi && count > 0)
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        const size_t step = (static_cast<size_t>(length) + 15) / 16;
        for (uint32_t i = 0; i < count; ++i) {
            // Same layout of the patterns as in multi_scan_dr, but the answers are dropped: there
            // is no buffer for them.
            const int32_t r = scan(s, tap, Reg::Ir, tdi + i * step, length, nullptr, nullptr, nullptr, false);
            if (r != kDone)
                return r;
        }
        return kDone;
    });
}

int32_t wait_tck(uint32_t count)
{
    return run("wait_tck", logFormat("%u", count), [&](Session &s) {
        if (!needOpen(s))
            return kFailed;
        // The frequency is in kHz, so one TCK lasts 1000000 / kHz nanoseconds: 100 TCKs at 10000
        // kHz are 10000 ns. The product is formed in 64 bits, where the largest count still fits.
        const uint64_t ns = static_cast<uint64_t>(count) * 1000000ull / s.tckKhz;
        waitAll(s, count, ns);
        s.elapsedNs += ns;
        return kDone;
    });
}

int32_t scan_set_stop_state(uint32_t state, uint32_t selector)
{
    return run("scan_set_stop_state", logFormat("%u, %u", state, selector), [&](Session &s) {
        // Needs no open session, but openSession sets the state back, so the call has an effect
        // when it comes after the open.
        if (state < SFL_STATE_TLR || state > SFL_STATE_PAUSE_IR)
            return fail(s, SFL_ERR_STABLE_STATE_EXPECTED);
        s.stopState = state; // one stop state for IR and DR scans
        return kDone;
    });
}

int32_t set_scan_frequency(uint32_t kHz)
{
    return run("set_scan_frequency", logFormat("%u", kHz), [&](Session &s) {
        if (!needOpen(s))
            return kFailed;
        if (kHz < kMinTck || kHz > kMaxTck)
            return fail(s, SFL_ERR_OUT_OF_RANGE);
        // Kept in two places: tckKhz for turning time into clocks, the record for what the
        // controller reports. Both have to change together.
        s.tckKhz = kHz;
        s.info.currentTck = kHz;
        return kDone;
    });
}

// Takes either unit; the caller supplies the limit that goes with it, 50 in tenths of a volt or
// 5000 in millivolts.
bool validLevel(int32_t tenthsOrMv, int32_t max)
{
    return tenthsOrMv >= 0 && tenthsOrMv <= max;
}

int32_t set_voltage(int32_t tenths)
{
    return run("set_voltage", logFormat("%d", tenths), [&](Session &s) {
        if (!needOpen(s))
            return kFailed;
        if (!validLevel(tenths, 50))
            return fail(s, SFL_ERR_ILLEGAL_POD_VOLTAGE);
        s.voltage = tenths;
        // Sets every TAP to the same level, in millivolts: 33 tenths become 3300. The thresholds
        // stay as they were.
        std::fill(s.tapMillivolt.begin(), s.tapMillivolt.end(), tenths * 100);
        return kDone;
    });
}

int32_t scan_set_tck_idle_state(uint32_t mode)
{
    return run("scan_set_tck_idle_state", logFormat("%u", mode), [&](Session &s) {
        if (mode > SFL_TCK_RESTORE)
            return fail(s, SFL_ERR_BAD_UNIT);
        // Restoring means going back to the free-running clock, so the restore mode itself is not
        // stored.
        s.tckIdle = mode == SFL_TCK_RESTORE ? static_cast<uint32_t>(SFL_TCK_FREE_RUNNING) : mode;
        return kDone;
    });
}

int32_t wait_time(uint32_t value, uint32_t unit)
{
    return run("wait_time", logFormat("%u, %u", value, unit), [&](Session &s) {
        // Indexed by the unit, from seconds down to nanoseconds; the check below must come before
        // the table is read.
        static const uint64_t ns[] = {1000000000ull, 1000000ull, 1000ull, 1ull};
        if (unit > SFL_UNIT_NS)
            return fail(s, SFL_ERR_BAD_UNIT);
        const uint64_t t = static_cast<uint64_t>(value) * ns[unit];
        s.elapsedNs += t; // simulated time: the board has no clock of its own to wait for
        // A free-running TCK goes on during the wait: 5 ms at 10000 kHz are 50000 clocks. In the
        // other idle modes the TAPs get none, but the time still counts for the devices.
        if (s.open)
            waitAll(s, s.tckIdle == SFL_TCK_FREE_RUNNING ? t * s.tckKhz / 1000000ull : 0, t);
        return kDone;
    });
}

int32_t scan_set_buffering(uint32_t mode)
{
    return run("scan_set_buffering", logFormat("%u", mode), [&](Session &s) {
        // The mode is remembered but does not change how scans run, so the flush and probe modes
        // have nothing to do.
        switch (mode) {
        case SFL_BUFFERING_OFF:
        case SFL_BUFFERING_ON:
            s.buffering = mode;
            return kDone;
        case SFL_BUFFERING_FLUSH_WAIT:
        case SFL_BUFFERING_FLUSH_WAIT2:
        case SFL_BUFFERING_FLUSH:
        case SFL_BUFFERING_PROBE:
            return kDone; // scans run at once: there is never anything to flush
        case SFL_BUFFERING_ASK:
            return static_cast<int32_t>(0xFFFFFFFFu); // buffering is offered: switch it on with 1
        default:
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        }
    });
}

int32_t set_tap_voltage(uint32_t tap, int32_t level, int32_t threshold)
{
    return run("set_tap_voltage", logFormat("%u, %d, %d", tap, level, threshold), [&](Session &s) {
        // The version has to be above the constant here, whereas versionAtLeast accepts an equal
        // one.
        if (pirrelFileVersion() <= SFL_VERSION_TAP_VOLTAGE)
            return kNotSupported;
        if (!validTap(s, tap))
            return kFailed;
        if (!validLevel(level, 50) || (threshold != SFL_NO_THRESHOLD && !validLevel(threshold, 50)))
            return fail(s, SFL_ERR_ILLEGAL_POD_VOLTAGE);
        s.tapMillivolt[tap - 1] = level * 100;
        // The value for "no threshold" is a marker and must not be scaled; a real one goes from
        // tenths to millivolts.
        s.tapThreshold[tap - 1] = threshold == SFL_NO_THRESHOLD ? threshold : threshold * 100;
        return kDone;
    });
}

int32_t set_tap_millivoltage(uint32_t tap, int32_t mv, int32_t threshold)
{
    return run("set_tap_millivoltage", logFormat("%d, %d, %d", static_cast<int32_t>(tap), mv, threshold), [&](Session &s) {
        if (pirrelFileVersion() <= SFL_VERSION_MILLIVOLT)
            return kNotSupported;
        if (!needOpen(s))
            return kFailed;
        // SFL_ALL_TAPS is let through before validTap, which would refuse it as a TAP number.
        if (tap != SFL_ALL_TAPS && !validTap(s, tap))
            return kFailed;
        if (!validLevel(mv, 5000) || (threshold != SFL_NO_THRESHOLD && !validLevel(threshold, 5000)))
            return fail(s, SFL_ERR_ILLEGAL_POD_VOLTAGE);
        // The values are in millivolts already and are stored as they come, for the one TAP or for
        // all.
        for (size_t t = 0; t < s.tapMillivolt.size(); ++t)
            if (tap == SFL_ALL_TAPS || t + 1 == tap) {
                s.tapMillivolt[t] = mv;
                s.tapThreshold[t] = threshold;
            }
        return kDone;
    });
}

int32_t set_multi_tap_millivoltage(const int32_t *taps, const int32_t *mvs, const int32_t *thresholds, int32_t count)
{
    return run("set_multi_tap_millivoltage", logFormat("%d", count), [&](Session &s) {
        if (pirrelFileVersion() <= SFL_VERSION_MILLIVOLT)
            return kNotSupported;
        if (!needOpen(s))
            return kFailed;
        if (count < 0 || (count > 0 && (!taps || !mvs || !thresholds)))
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        // All entries are checked before one is stored, so a refused call changes nothing. If a
        // TAP is listed twice, the later entry holds.
        for (int32_t i = 0; i < count; ++i) {
            if (taps[i] < 1 || taps[i] > s.board->tapCount())
                return fail(s, SFL_ERR_ILLEGAL_TAP);
            if (!validLevel(mvs[i], 5000) || (thresholds[i] != SFL_NO_THRESHOLD && !validLevel(thresholds[i], 5000)))
                return fail(s, SFL_ERR_ILLEGAL_POD_VOLTAGE);
        }
        for (int32_t i = 0; i < count; ++i) {
            s.tapMillivolt[static_cast<size_t>(taps[i] - 1)] = mvs[i];
            s.tapThreshold[static_cast<size_t>(taps[i] - 1)] = thresholds[i];
        }
        return kDone;
    });
}

int32_t scan_flag_length(uint32_t tap, uint32_t length)
{
    return run("scan_flag_length", logFormat("%d, %u", static_cast<int32_t>(tap), length), [&](Session &s) {
        if (!needOpen(s))
            return kFailed;
        // With all TAPs addressed, length is no length but a switch: 1 turns the correction on and
        // 2 turns it off.
        if (tap == SFL_ALL_TAPS) {
            if (length == 3)
                return kNotSupported; // the simulated pod is no QV1247
            if (length == 1 || length == 2) {
                s.correction = length == 1;
                return kDone;
            }
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        }
        if (!validTap(s, tap))
            return kFailed;
        s.flagLength[tap - 1] = length;
        return kDone;
    });
}

int32_t sfl_get_tap_type(uint32_t tap, uint32_t *type)
{
    // The types were filled by fillInfo for the open board, one for each TAP.
    return run("sfl_get_tap_type", logFormat("%u", tap), [&](Session &s) {
        if (!validTap(s, tap))
            return kFailed;
        if (!type)
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        *type = s.tapTypes[tap - 1];
        return kDone;
    });
}

int32_t get_pio_pins(uint32_t tap, uint32_t *inUseMask, uint32_t *levels)
{
    return run("get_pio_pins", logFormat("%u", tap), [&](Session &s) {
        if (!versionAtLeast(SFL_VERSION_POD_SIGNAL_TAP))
            return kNotSupported;
        if (!validTap(s, tap))
            return kFailed;
        if (!inUseMask || !levels)
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        // The pins the controller already holds for other work, with the levels they show.
        *inUseMask = s.pioInUse[tap - 1];
        *levels = 0;
        // Bit pin - 1 stands for the pin, so pins 1 and 3 in use read as 0x5.
        for (int pin = 1; pin <= 4; ++pin) {
            const uint32_t bit = 1u << (pin - 1);
            if (!(*inUseMask & bit))
                continue;
            const int net = s.board->pioNet(static_cast<int>(tap), pin);
            // A wired pin shows what its net carries on the board, which may differ from the level
            // the controller gave it. An unwired one shows the stored level.
            const int level = net >= 0 ? s.board->netLevel(net) : ((s.pioInUseLevels[tap - 1] & bit) ? 1 : 0);
            if (level == 1)
                *levels |= bit;
        }
        return kDone;
    });
}

int32_t set_pio_pins(uint32_t pod, uint32_t used, uint32_t driven, uint32_t levelMask, uint32_t *sensed)
{
    return run("set_pio_pins", logFormat("%u, 0x%X, 0x%X, 0x%X", pod, used, driven, levelMask), [&](Session &s) {
        if (!versionAtLeast(SFL_VERSION_POD_SIGNAL_TAP))
            return kNotSupported;
        if (!validTap(s, pod))
            return kFailed;
        // A pod has four pins here, so bits above the low four are refused before a net is driven.
        if ((used | driven) & ~0xFu)
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        uint32_t in = 0;
        for (int pin = 1; pin <= 4; ++pin) {
            const uint32_t bit = 1u << (pin - 1);
            const int net = s.board->pioNet(static_cast<int>(pod), pin);
            // A pin that is not in use is left alone: its net keeps the drive it had, and its
            // sensed bit reads 0.
            if (!(used & bit))
                continue;
            // Done before the level is read, so that the answer shows the drive just set. A pin in
            // use but not driven gets -1, which releases the net so that others can set its level.
            if (net >= 0)
                s.board->setNetDrive(net, (driven & bit) ? ((levelMask & bit) ? 1 : 0) : -1);
            const int level = net >= 0 ? s.board->netLevel(net) : ((driven & bit) ? ((levelMask & bit) ? 1 : 0)
                                                                                    : s.board->floatLevel());
            // A level other than 0 and 1 counts as low in the answer.
            if (level == 1)
                in |= bit;
        }
        if (sensed)
            *sensed = in;
        return kDone;
    });
}

int32_t sfl_runtest(uint32_t tap, uint32_t runState, uint32_t count, uint32_t mode, uint32_t endState)
{
    return run("sfl_runtest", logFormat("%u, %u, %u, %u, %u", tap, runState, count, mode, endState), [&](Session &s) {
        if (!validTap(s, tap))
            return kFailed;
        // Both states are checked before the TAP moves. An unknown current state is no obstacle,
        // since moveTap starts with a reset then.
        if (runState < SFL_STATE_TLR || runState > SFL_STATE_PAUSE_IR || endState < SFL_STATE_TLR ||
            endState > SFL_STATE_PAUSE_IR)
            return fail(s, SFL_ERR_STABLE_STATE_EXPECTED);
        if (mode > 1)
            return fail(s, SFL_ERR_BAD_UNIT);
        // mode 0: count TCKs; mode 1: count microseconds at the current TCK.
        const uint64_t tcks = mode == 0 ? count : static_cast<uint64_t>(count) * s.tckKhz / 1000u;
        for (uint32_t t : tapsOf(s, tap)) {
            // For each TAP in turn: enter the run state, idle there, report the time, then go to
            // the end state. The clocks have to fall in the run state, as the devices count them
            // there.
            moveTap(s, t, runState);
            s.board->tap(static_cast<int>(t)).idle(tcks);
            s.board->tap(static_cast<int>(t)).waited(tcks * 1000000ull / s.tckKhz);
            moveTap(s, t, endState);
        }
        // Added once and not per TAP, because ganged TAPs run at the same time. Mode 1 with 500
        // microseconds at 10000 kHz gives 5000 TCKs, which are 500000 ns.
        s.elapsedNs += tcks * 1000000ull / s.tckKhz;
        return kDone;
    });
}

int32_t scan_get_state(uint32_t tap, uint32_t *state)
{
    return run("scan_get_state", logFormat("%u", tap), [&](Session &s) {
        if (!validTap(s, tap))
            return kFailed;
        // Answers the tracked state, which can be SFL_STATE_UNKNOWN; the board's own state comes
        // from PirrelSim_TapState.
        if (!state)
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        *state = s.tracked[tap - 1];
        return kDone;
    });
}

// Shared by the two assume operations. A wrong state is accepted and shows up in the next scan,
// whose path starts from it.
int32_t assumeState(Session &s, uint32_t tap, uint32_t state)
{
    if (!validTap(s, tap))
        return kFailed;
    if (state < SFL_STATE_TLR || state > SFL_STATE_PAUSE_IR)
        return fail(s, SFL_ERR_STABLE_STATE_EXPECTED);
    for (uint32_t t : tapsOf(s, tap))
        s.tracked[t - 1] = state; // no clock: the caller vouches for the state
    return kDone;
}

int32_t scan_assume_state(uint32_t tap, uint32_t state)
{
    return run("scan_assume_state", logFormat("%u, %u", tap, state), [&](Session &s) { return assumeState(s, tap, state); });
}

int32_t assume_state_5820(uint32_t tap, uint32_t state)
{
    return run("assume_state_5820", logFormat("%u, %u", tap, state), [&](Session &s) { return assumeState(s, tap, state); });
}

int32_t sfl_get_controller_type(uint32_t *type)
{
    return run("sfl_get_controller_type", "", [&](Session &s) {
        if (!needOpen(s))
            return kFailed;
        if (!type)
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        *type = s.controllerType;
        return kDone;
    });
}

int32_t sfl_get_interface_type(uint32_t *type, uint32_t *number, uint32_t *third)
{
    return run("sfl_get_interface_type", "", [&](Session &s) {
        if (!needOpen(s))
            return kFailed;
        if (!type || !number || !third)
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        // The interface text's leading name and number: PCI 1, ISA 2, USB 3, FIREWIRE 4, VXI 5,
        // TCP/IP 6; anything else (a board file) is the simulation, 7.
        const std::string text = upper(s.interfaceText);
        // Compared with the start of the text in capitals: "usb2" gives type 3 and number 2, and
        // "TCP/IP" gives 6 and 0, as no digit follows "TCP".
        static const std::pair<const char *, uint32_t> kinds[] = {{"PCI", 1}, {"ISA", 2},  {"USB", 3},
                                                                  {"FIREWIRE", 4}, {"VXI", 5}, {"TCP", 6}};
        *type = 7;
        *number = 0;
        for (auto &[name, code] : kinds)
            if (text.rfind(name, 0) == 0) {
                *type = code;
                *number = static_cast<uint32_t>(std::strtoul(text.c_str() + std::strlen(name), nullptr, 10));
            }
        *third = 0;
        return kDone;
    });
}

int32_t sfl_get_pod_type(uint32_t *type)
{
    return run("sfl_get_pod_type", "", [&](Session &s) {
        if (!needOpen(s))
            return kFailed;
        // The value comes from the record, so a test can change it through
        // PirrelSim_ControllerInfo.
        if (!type)
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        *type = s.info.podType;
        return kDone;
    });
}

int32_t set_ganging(uint32_t tap, uint32_t mask)
{
    return run("set_ganging", logFormat("%u, 0x%X", tap, mask), [&](Session &s) {
        if (!versionAtLeast(SFL_VERSION_GANGING))
            return kNotSupported;
        if (!validTap(s, tap))
            return kFailed;
        // A mask of 0 ends the ganging, and is an error when there is none to end.
        if (mask == 0) {
            if (s.gangMask == 0)
                return fail(s, SFL_ERR_GANGING_OFF);
            s.gangMask = 0;
            return kDone;
        }
        // One bit per TAP of the board: 3 TAPs give 0x7. 32 are handled apart because shifting a
        // 32-bit value by 32 is undefined.
        const uint32_t all = (s.board->tapCount() >= 32) ? 0xFFFFFFFFu : ((1u << s.board->tapCount()) - 1);
        if (mask & ~all)
            return fail(s, SFL_ERR_ILLEGAL_TAP);
        // The addressed TAP joins even if the mask leaves it out: TAP 1 with mask 0x6 makes 0x7.
        s.gangMask = mask | (1u << (tap - 1));
        // From here the value is a mask of failing TAPs, so a count from earlier scans must not
        // remain in it.
        s.cmpErrors = 0;
        return kDone;
    });
}

int32_t get_cmp_errors(uint32_t *count)
{
    return run("get_cmp_errors", "", [&](Session &s) {
        // Reading does not clear the value. It goes back to 0 through clear_cmp_errors, a new
        // gang, a controller reset, an open or the last SflExit.
        if (!count)
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        *count = s.cmpErrors;
        return kDone;
    });
}

int32_t clear_cmp_errors()
{
    return run("clear_cmp_errors", "", [](Session &s) {
        s.cmpErrors = 0;
        return kDone;
    });
}

int32_t sfl_get_controller_info(const SflControllerInfo **info)
{
    return run("sfl_get_controller_info", "", [&](Session &s) {
        if (!needOpen(s))
            return kFailed;
        // The caller gets the session's own record and not a copy.
        if (!info)
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        *info = &s.info;
        return kDone;
    });
}

int32_t set_pod_signal(uint32_t a, uint32_t b, uint32_t c)
{
    return run("set_pod_signal", logFormat("%u, %u, %u", a, b, c), [&](Session &s) {
        if (!needOpen(s))
            return kFailed;
        // From 1.7: (TAP, signal, level). Before: (signal, level, 0) for every TAP.
        const bool perTap = versionAtLeast(SFL_VERSION_POD_SIGNAL_TAP);
        // The same three arguments shift by one place between the two forms: (2, 1, 0) means TAP
        // 2, signal 1, level 0 in the newer one, and signal 2, level 1 in the older one.
        const uint32_t signal = perTap ? b : a;
        const uint32_t level = perTap ? c : b;
        if (perTap && !validTap(s, a))
            return kFailed;
        if (signal > SFL_POD_VPP_E || level > 1)
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        for (int t = 1; t <= s.board->tapCount(); ++t) {
            if (perTap && static_cast<uint32_t>(t) != a)
                continue;
            const int net = s.board->podSignalNet(t, static_cast<int>(signal));
            // A signal that the board does not wire at a TAP is passed over, and the call still
            // answers done.
            if (net >= 0)
                s.board->setNetDrive(net, static_cast<int>(level));
        }
        return kDone;
    });
}

int32_t set_trst_level(uint32_t tap, uint32_t level)
{
    return run("set_trst_level", logFormat("%u, %u", tap, level), [&](Session &s) {
        if (!versionAtLeast(SFL_VERSION_TRST_LEVEL))
            return kNotSupported;
        if (!validTap(s, tap))
            return kFailed;
        if (level > 1)
            return fail(s, SFL_ERR_WRONG_PARAMETER);
        // Without a TRST line there is nothing to hold, so the level is not remembered either.
        if (!s.board->tap(static_cast<int>(tap)).hasTrst())
            return kNotSupported;
        // TRST is active low, so level 0 holds the reset. Level 1 just ends the hold: no clock is
        // given and the tracked state is not changed.
        s.trstHeld[tap - 1] = level == 0 ? 1 : 0;
        if (level == 0) {
            s.board->tap(static_cast<int>(tap)).trst();
            s.tracked[tap - 1] = SFL_STATE_TLR;
        }
        return kDone;
    });
}

// Stands at the table positions that have no operation, so that a call there gets the answer "not
// supported" instead of going through a null pointer.
int32_t unused_position()
{
    return run("unused_position", "", [](Session &) { return kNotSupported; });
}

void buildTable(Session &s)
{
    // The functions have different signatures but share one slot type; a caller must cast a slot
    // back to the operation's own type before calling it.
    auto put = [&](int pos, auto fn) { s.table[static_cast<size_t>(pos)] = reinterpret_cast<SflFunction>(fn); };
    // Fills the whole table first, so a position that is not named below keeps a callable entry.
    for (int i = 0; i < SFL_TABLE_SIZE; ++i)
        put(i, &unused_position);
    put(SFL_POS_sfl_get_version, &sfl_get_version);
    put(SFL_POS_sfl_handle, &sfl_handle);
    put(SFL_POS_sfl_reset_controller, &sfl_reset_controller);
    put(SFL_POS_scan_protocol, &scan_protocol);
    put(SFL_POS_open_sfl, &open_sfl);
    put(SFL_POS_close_sfl, &close_sfl);
    put(SFL_POS_sfl_error_msg, &sfl_error_msg);
    put(SFL_POS_sfl_error_nbr, &sfl_error_nbr);
    put(SFL_POS_tms_reset, &tms_reset);
    put(SFL_POS_trst_reset, &trst_reset);
    put(SFL_POS_move_to_state, &move_to_state);
    put(SFL_POS_scan_dr, &scan_dr);
    put(SFL_POS_scan_ir, &scan_ir);
    put(SFL_POS_scan_to_pause_dr, &scan_to_pause_dr);
    put(SFL_POS_scan_to_pause_ir, &scan_to_pause_ir);
    put(SFL_POS_scan_tdio, &scan_tdio);
    put(SFL_POS_scan_tdio_cmp, &scan_tdio_cmp);
    put(SFL_POS_multi_scan_dr, &multi_scan_dr);
    put(SFL_POS_wait_tck, &wait_tck);
    put(SFL_POS_scan_set_stop_state, &scan_set_stop_state);
    put(SFL_POS_set_scan_frequency, &set_scan_frequency);
    put(SFL_POS_set_voltage, &set_voltage);
    put(SFL_POS_multi_scan_ir, &multi_scan_ir);
    put(SFL_POS_scan_set_tck_idle_state, &scan_set_tck_idle_state);
    put(SFL_POS_wait_time, &wait_time);
    put(SFL_POS_scan_set_buffering, &scan_set_buffering);
    put(SFL_POS_set_tap_voltage, &set_tap_voltage);
    put(SFL_POS_scan_flag_length, &scan_flag_length);
    put(SFL_POS_resume_sfl, &resume_sfl);
    put(SFL_POS_suspend_sfl, &suspend_sfl);
    put(SFL_POS_sfl_get_tap_type, &sfl_get_tap_type);
    put(SFL_POS_get_pio_pins, &get_pio_pins);
    put(SFL_POS_sfl_runtest, &sfl_runtest);
    put(SFL_POS_scan_get_state, &scan_get_state);
    put(SFL_POS_scan_assume_state, &scan_assume_state);
    put(SFL_POS_sfl_get_controller_type, &sfl_get_controller_type);
    put(SFL_POS_sfl_get_interface_type, &sfl_get_interface_type);
    put(SFL_POS_sfl_get_pod_type, &sfl_get_pod_type);
    put(SFL_POS_assume_state_5820, &assume_state_5820);
    put(SFL_POS_set_ganging, &set_ganging);
    put(SFL_POS_scan_dr_cmp, &scan_dr_cmp);
    put(SFL_POS_scan_ir_cmp, &scan_ir_cmp);
    put(SFL_POS_scan_to_pause_dr_cmp, &scan_to_pause_dr_cmp);
    put(SFL_POS_scan_to_pause_ir_cmp, &scan_to_pause_ir_cmp);
    put(SFL_POS_get_cmp_errors, &get_cmp_errors);
    put(SFL_POS_clear_cmp_errors, &clear_cmp_errors);
    put(SFL_POS_set_pio_pins, &set_pio_pins);
    put(SFL_POS_sfl_get_controller_info, &sfl_get_controller_info);
    put(SFL_POS_set_pod_signal, &set_pod_signal);
    put(SFL_POS_scanLdr, &scanLdr);
    put(SFL_POS_scanLir, &scanLir);
    put(SFL_POS_scanLto_pause_dr, &scanLto_pause_dr);
    put(SFL_POS_set_tap_millivoltage, &set_tap_millivoltage);
    put(SFL_POS_set_trst_level, &set_trst_level);
    put(SFL_POS_set_multi_tap_millivoltage, &set_multi_tap_millivoltage);
}

// Kinds that name a scan-function back-end library ("quimbel", "restik"): the table is filled
// from that library's exports by name, at the table's positions.
const char *backendOf(const std::string &kind)
{
    // Null means that the kind is none of these and is looked up in controllerTypeOf instead.
    const std::string k = upper(kind);
    return k == "QUIMBEL" ? "quimbel" : k == "RESTIK" ? "restik" : nullptr;
}

bool buildBackendTable(Session &s, const char *library)
{
#define QV_POSITION(name) {SFL_POS_##name, #name}
    // The macro pairs a table position with the same name as a text, so the two cannot drift
    // apart.
    static const std::pair<int, const char *> positions[] = {
        QV_POSITION(sfl_get_version), QV_POSITION(sfl_handle), QV_POSITION(sfl_reset_controller),
        QV_POSITION(scan_protocol), QV_POSITION(open_sfl), QV_POSITION(close_sfl), QV_POSITION(sfl_error_msg),
        QV_POSITION(sfl_error_nbr), QV_POSITION(tms_reset), QV_POSITION(trst_reset), QV_POSITION(move_to_state),
        QV_POSITION(scan_dr), QV_POSITION(scan_ir), QV_POSITION(scan_to_pause_dr), QV_POSITION(scan_to_pause_ir),
        QV_POSITION(scan_tdio), QV_POSITION(scan_tdio_cmp), QV_POSITION(multi_scan_dr), QV_POSITION(wait_tck),
        QV_POSITION(scan_set_stop_state), QV_POSITION(set_scan_frequency), QV_POSITION(set_voltage),
        QV_POSITION(multi_scan_ir), QV_POSITION(scan_set_tck_idle_state), QV_POSITION(wait_time),
        QV_POSITION(scan_set_buffering), QV_POSITION(set_tap_voltage), QV_POSITION(scan_flag_length),
        QV_POSITION(resume_sfl), QV_POSITION(suspend_sfl), QV_POSITION(sfl_get_tap_type), QV_POSITION(get_pio_pins),
        QV_POSITION(sfl_runtest), QV_POSITION(scan_get_state), QV_POSITION(scan_assume_state),
        QV_POSITION(sfl_get_controller_type), QV_POSITION(sfl_get_interface_type), QV_POSITION(sfl_get_pod_type),
        QV_POSITION(assume_state_5820), QV_POSITION(set_ganging), QV_POSITION(scan_dr_cmp), QV_POSITION(scan_ir_cmp),
        QV_POSITION(scan_to_pause_dr_cmp), QV_POSITION(scan_to_pause_ir_cmp), QV_POSITION(get_cmp_errors),
        QV_POSITION(clear_cmp_errors), QV_POSITION(set_pio_pins), QV_POSITION(sfl_get_controller_info),
        QV_POSITION(set_pod_signal), QV_POSITION(scanLdr), QV_POSITION(scanLir), QV_POSITION(scanLto_pause_dr),
        QV_POSITION(set_tap_millivoltage), QV_POSITION(set_trst_level), QV_POSITION(set_multi_tap_millivoltage)};
#undef QV_POSITION
    // Held locally until the table is complete. On a failed load it goes away here and the table
    // is untouched.
    auto lib = std::make_unique<qvp::Library>();
    if (!lib->load(library)) {
        s.initError = lib->errorText();
        return false;
    }
    // Clears the table of what an earlier kind left in it; names that the library does not export
    // then answer "not supported".
    for (int i = 0; i < SFL_TABLE_SIZE; ++i)
        s.table[static_cast<size_t>(i)] = reinterpret_cast<SflFunction>(&unused_position);
    // The library's functions go straight into the table and do not pass through run, so neither
    // the call log nor the injections of this session apply to them.
    for (const auto &[position, name] : positions)
        if (void *f = lib->resolve(name))
            s.table[static_cast<size_t>(position)] = reinterpret_cast<SflFunction>(f);
    // The session owns the library from here on. It has to stay loaded as long as the table points
    // into it.
    s.backend = std::move(lib);
    return true;
}

// Controller kinds the simulation serves, with the controller type it reports for each.
bool controllerTypeOf(const std::string &kind, uint32_t &type)
{
    // The entries are in capitals because the kind is converted before the comparison. The whole
    // name must match, and type is written just for a match.
    static const std::pair<const char *, uint32_t> kinds[] = {
        {"BOARDSIM", 3}, {"SIM", 3},      {"QV58X2", 3}, {"QV5822", 3}, {"QV5812", 2},
        {"QV5802", 1},   {"QV5820", 0},   {"5806", 3},   {"FT2232", 3},
        // The kinds the command-line programmer's controller builds name.
        {"5820", 0},     {"58X2", 3},     {"MULTI", 3},  {"6806", 3},   {"LUMORA", 3},
        {"DI050", 3},    {"HSSUB", 3}};
    const std::string k = upper(kind);
    for (auto &[name, t] : kinds)
        if (k == name) {
            type = t;
            return true;
        }
    return false;
}

// SflLastError's numbers: why SflInit gave no table.
constexpr int32_t kInitNoLibrary = 1;  // no controller kind named
constexpr int32_t kInitLoadFailed = 2; // no back-end serves the kind
constexpr int32_t kInitInUse = 5;      // the table serves another kind
// Also the answer for any other exception that ends SflInit.
constexpr int32_t kInitNoMemory = 10;

// PIRREL_INJECT="operation:error[:result],..." arms injected errors for a whole process run.
void readInjectionsFromEnvironment(Session &s)
{
    const char *env = std::getenv("PIRREL_INJECT");
    if (!env)
        return;
    std::string text = env;
    size_t pos = 0;
    // Example: "scan_dr:22,tms_reset:0:2" makes the next scan_dr fail with error 22, and the next
    // tms_reset answer 2 with error 0.
    while (pos < text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(pos, end - pos);
        // Steps over the comma. After the last item this lies beyond the text, which ends the
        // loop.
        pos = end + 1;
        const size_t c1 = item.find(':');
        // An item without a colon is passed over and the rest is still read.
        if (c1 == std::string::npos)
            continue;
        const size_t c2 = item.find(':', c1 + 1);
        const std::string op = item.substr(0, c1);
        const int32_t error = std::atoi(item.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1).c_str());
        // Without a third part the result is the usual failure.
        const int32_t result = c2 == std::string::npos ? kFailed : std::atoi(item.substr(c2 + 1).c_str());
        // Names are not compared with operationNames here; one that matches no operation simply
        // does not strike. Items for the same operation queue up in the order of the text.
        s.injections[op].push_back({result, error, 0});
    }
}

// The names the hooks accept. They must be the same texts that the operations pass to run, or an
// armed entry would not be found. sfl_error_msg and sfl_error_nbr are absent because they do not
// go through run.
const std::vector<std::string> &operationNames()
{
    static const std::vector<std::string> names = {
        "sfl_get_version", "sfl_handle", "sfl_reset_controller", "scan_protocol", "open_sfl", "close_sfl",
        "tms_reset", "trst_reset", "move_to_state", "scan_dr", "scan_ir", "scan_to_pause_dr", "scan_to_pause_ir",
        "scan_tdio", "scan_tdio_cmp", "multi_scan_dr", "wait_tck", "scan_set_stop_state", "set_scan_frequency",
        "set_voltage", "multi_scan_ir", "scan_set_tck_idle_state", "wait_time", "scan_set_buffering",
        "set_tap_voltage", "scan_flag_length", "resume_sfl", "suspend_sfl", "sfl_get_tap_type", "get_pio_pins",
        "sfl_runtest", "scan_get_state", "scan_assume_state", "sfl_get_controller_type", "sfl_get_interface_type",
        "sfl_get_pod_type", "assume_state_5820", "set_ganging", "scan_dr_cmp", "scan_ir_cmp",
        "scan_to_pause_dr_cmp", "scan_to_pause_ir_cmp", "get_cmp_errors", "clear_cmp_errors", "set_pio_pins",
        "sfl_get_controller_info", "set_pod_signal", "scanLdr", "scanLir", "scanLto_pause_dr",
        "set_tap_millivoltage", "set_trst_level", "set_multi_tap_millivoltage"};
    return names;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Binding

PIRREL_EXPORT SflHandle SflInit(const char *controllerKind, int32_t)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    try {
        const std::string kind = controllerKind ? controllerKind : "";
        uint32_t type = 0;
        // Comes before the other checks, so it strikes whatever kind is given, and is used up by
        // this one call.
        if (s.failNextInit) {
            s.initErrorNumber = s.failNextInit;
            s.initError = s.failNextInitText;
            s.failNextInit = 0;
            return nullptr;
        }
        if (kind.empty()) {
            s.initErrorNumber = kInitNoLibrary;
            s.initError = "no controller kind given";
            return nullptr;
        }
        const char *backend = backendOf(kind);
        // A back-end kind skips the table of simulated kinds, and its controller type stays 0.
        if (!backend && !controllerTypeOf(kind, type)) {
            s.initErrorNumber = kInitLoadFailed;
            s.initError = "controller kind '" + kind +
                          "' is not served (boardsim, sim, QV58x2, QV5822, QV5812, QV5802, QV5820, 5806, FT2232, quimbel, restik)";
            return nullptr;
        }
        // There is one table for the process, so a second kind is refused while the first is in
        // use. The same kind in other capitals is accepted and shares the session.
        if (s.refs > 0 && upper(s.kind) != upper(kind)) {
            s.initErrorNumber = kInitInUse;
            s.initError = "the library already serves controller kind '" + s.kind + "'";
            return nullptr;
        }
        // The table is built and the environment read for the first user alone; later calls just
        // raise the count, so armed errors are not armed twice.
        if (s.refs == 0) {
            // The text of the error was set by buildBackendTable; the number is added here. The
            // count is still 0, so the session remains unused.
            if (backend && !buildBackendTable(s, backend)) {
                s.initErrorNumber = kInitLoadFailed;
                return nullptr;
            }
            s.kind = kind;
            s.controllerType = type;
            if (!backend)
                buildTable(s);
            const char *logFile = std::getenv("PIRREL_CALL_LOG");
            s.logFile = logFile ? logFile : "";
            // The variable switches the log on but its absence does not switch it off, so a
            // setting made through PirrelSim_SetCallLog stays.
            if (!s.logFile.empty())
                g_logOn.store(true);
            readInjectionsFromEnvironment(s);
        }
        // Raised after everything that can fail. Each handle given out needs its own SflExit.
        ++s.refs;
        s.initError.clear();
        s.initErrorNumber = 0;
        return s.table.data();
    } catch (...) {
        s.initError = "error allocating memory";
        s.initErrorNumber = kInitNoMemory;
        return nullptr;
    }
}

PIRREL_EXPORT int32_t SflLastError(char *buffer, int32_t length)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (buffer && length > 0) {
        // Leaves room for the end mark: with a length of 5, "no controller kind given" is cut to
        // "no c".
        const size_t n = std::min(s.initError.size(), static_cast<size_t>(length - 1));
        std::memcpy(buffer, s.initError.data(), n);
        buffer[n] = '\0';
    }
    // The number is answered even without a buffer, so a caller can ask for it alone.
    return s.initErrorNumber;
}

PIRREL_EXPORT int32_t IsSfl(SflHandle table)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // The address stays the same over the life of the process, so a handle from before the last
    // SflExit is recognised again once SflInit has been called anew.
    return table && s.refs > 0 && table == s.table.data() ? 1 : 0;
}

PIRREL_EXPORT void SflExit(SflHandle table)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Null, a foreign table or one exit too many is ignored, so the count cannot fall below 0.
    if (!table || s.refs == 0 || table != s.table.data())
        return;
    if (--s.refs > 0)
        return;
    s.open = false;
    // Drops the board, and with it the pointers that PirrelSim_SessionBoard handed out.
    s.board.reset();
    s.boardPath.clear();
    s.kind.clear();
    s.gangMask = 0;
    s.cmpErrors = 0;
    s.notOffered.clear();
    s.injections.clear(); // the table stays filled: a late call fails with 61 instead of crashing
    s.faultsAfter.clear();
    s.faultsDuring.clear();
    // The slots are reset before the library is released; in the other order a late call through
    // the table would run into code that is no longer loaded.
    if (s.backend) {
        // A back-end's table points into its library: it answers 2 once the library is gone.
        for (auto &slot : s.table)
            slot = reinterpret_cast<SflFunction>(&unused_position);
        s.backend.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// Hooks for tests

PIRREL_EXPORT void PirrelSim_FailNextInit(int32_t number, const char *text)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // A number of 0 disarms it, as SflInit tests for a value other than 0.
    s.failNextInit = number;
    s.failNextInitText = text ? text : "";
}

PIRREL_EXPORT uint32_t PirrelSim_FileVersion(void)
{
    return pirrelFileVersion();
}

PIRREL_EXPORT int32_t PirrelSim_CallLogCount(void)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return static_cast<int32_t>(s.log.size());
}

PIRREL_EXPORT const char *PirrelSim_CallLogLine(int32_t index)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Null past the end, so a caller can walk the lines without asking for the count.
    if (index < 0 || static_cast<size_t>(index) >= s.log.size())
        return nullptr;
    return s.log[static_cast<size_t>(index)].c_str();
}

PIRREL_EXPORT void PirrelSim_SetCallLog(int32_t on)
{
    // Needs no lock because the flag is atomic. Lines already logged stay until they are cleared.
    g_logOn.store(on != 0);
}

PIRREL_EXPORT int32_t PirrelSim_CallLogIsOn(void)
{
    return logOn() ? 1 : 0;
}

PIRREL_EXPORT void PirrelSim_ClearCallLog(void)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.log.clear();
}

PIRREL_EXPORT int32_t PirrelSim_InjectError(const char *operation, int32_t result, int32_t errorNumber, int32_t skip)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!operation)
        return 1;
    const auto &names = operationNames();
    // An unknown name is refused, since its entry would wait for a call that does not come.
    if (std::find(names.begin(), names.end(), operation) == names.end())
        return 1;
    // Joins the queue behind errors already armed for this operation, and a negative skip counts
    // as 0.
    s.injections[operation].push_back({result, errorNumber, skip < 0 ? 0 : skip});
    return 0;
}

PIRREL_EXPORT void PirrelSim_ClearInjections(void)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Clears the armed errors and faults. Operations marked as not offered stay so, and faults
    // already on the board stay too.
    s.injections.clear();
    s.faultsAfter.clear();
    s.faultsDuring.clear();
}

namespace {

// Arms a fault for a later call of operation in the list given (after a call, or for one call);
// "clear" is taken only where allowed. The fault is checked now: one the board does not take
// would otherwise leave it as it is, unseen.
int32_t armFault(std::map<std::string, std::deque<Session::FaultAfter>> Session::*list, const char *operation, int32_t skip,
                 const char *fault, bool clearAllowed)
{
    // The member pointer chooses the queue, so both kinds of armed fault share the checks. A board
    // must be there, because it decides whether the fault text is valid.
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const auto &names = operationNames();
    if (!operation || !fault || std::find(names.begin(), names.end(), operation) == names.end() || !s.board)
        return 1;
    std::string error;
    if (!(clearAllowed && std::string(fault) == "clear") && !s.board->checkFault(fault, &error)) {
        s.boardError = error;
        return 1;
    }
    (s.*list)[operation].push_back({skip, fault});
    return 0;
}

} // namespace

PIRREL_EXPORT int32_t PirrelSim_FaultAfter(const char *operation, int32_t skip, const char *fault)
{
    return armFault(&Session::faultsAfter, operation, skip, fault, true);
}

PIRREL_EXPORT int32_t PirrelSim_FaultDuring(const char *operation, int32_t skip, const char *fault)
{
    // "clear" is refused here: run gives the text to addFault as a fault, and has no branch for it
    // as it does for the faults set after a call.
    return armFault(&Session::faultsDuring, operation, skip, fault, false);
}

PIRREL_EXPORT int32_t PirrelSim_SetNotOffered(const char *operation, int32_t notOffered)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!operation)
        return 1;
    const auto &names = operationNames();
    if (std::find(names.begin(), names.end(), operation) == names.end())
        return 1;
    // Unlike an injection this is not used up by a call; it lasts until it is taken back or the
    // last SflExit.
    if (notOffered)
        s.notOffered.insert(operation);
    else
        s.notOffered.erase(operation);
    return 0;
}

PIRREL_EXPORT int32_t PirrelSim_SetControllerType(uint32_t type)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Set in the session and in the record, so both operations report the same type. fillInfo
    // copies the session's value into the record at the next open.
    s.controllerType = type;
    s.info.secondType = type;
    s.info.controllerType = type;
    return 0;
}

PIRREL_EXPORT SflControllerInfo *PirrelSim_ControllerInfo(void)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Null while the session is closed, although the record itself still exists.
    return s.open ? &s.info : nullptr;
}

PIRREL_EXPORT int32_t PirrelSim_SetPioPinsInUse(uint32_t pod, uint32_t mask, uint32_t levels)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // The vector has one entry per TAP of the board, so its size is the highest pod number.
    if (!s.board || pod < 1 || pod > s.pioInUse.size() || (mask & ~0xFu))
        return 1;
    s.pioInUse[pod - 1] = mask;
    // Levels of pins outside the mask are dropped, so a pin that is not held leaves no stray bit.
    s.pioInUseLevels[pod - 1] = levels & mask;
    // The controller drives the pins it holds; a wired net takes that level.
    for (int pin = 1; pin <= 4; ++pin) {
        const uint32_t bit = 1u << (pin - 1);
        const int net = s.board->pioNet(static_cast<int>(pod), pin);
        // Nets of pins outside the mask keep the drive they had; leaving a pin out does not
        // release it.
        if (net >= 0 && (mask & bit))
            s.board->setNetDrive(net, (levels & bit) ? 1 : 0);
    }
    return 0;
}

PIRREL_EXPORT int32_t PirrelSim_AddFault(const char *fault)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Works on a board that is loaded, even if the session was closed or suspended.
    if (!s.board || !fault)
        return 1;
    std::string error;
    if (!s.board->addFault(fault, &error)) {
        // Kept for PirrelSim_BoardError, which also reports the load failures.
        s.boardError = error;
        return 1;
    }
    return 0;
}

PIRREL_EXPORT int32_t PirrelSim_ClearFaults(void)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.board)
        return 1;
    s.board->clearFaults();
    return 0;
}

PIRREL_EXPORT int32_t PirrelSim_NetLevel(const char *net)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.board || !net)
        return -1;
    return s.board->netLevel(s.board->findNet(net));
}

PIRREL_EXPORT int32_t PirrelSim_PinLevel(const char *pin)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.board || !pin)
        return -1;
    return s.board->pinLevel(pin);
}

PIRREL_EXPORT int32_t PirrelSim_SetNetDrive(const char *net, int32_t value)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.board || !net)
        return 1;
    // The name has to be resolved first: a negative number means that the board has no such net,
    // and nothing is driven.
    const int n = s.board->findNet(net);
    if (n < 0)
        return 1;
    s.board->setNetDrive(n, value);
    return 0;
}

PIRREL_EXPORT int32_t PirrelSim_TapState(uint32_t tap)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.board || tap < 1 || tap > static_cast<uint32_t>(s.board->tapCount()))
        return -1;
    // The state the simulated hardware is in. Comparing it with scan_get_state shows whether the
    // controller's belief still holds.
    return static_cast<int32_t>(s.board->tap(static_cast<int>(tap)).state());
}

PIRREL_EXPORT void *PirrelSim_SessionBoard(SflHandle *table)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Written even without a board, so the caller's variable does not keep an old handle.
    if (table)
        *table = s.board ? s.table.data() : nullptr;
    // The session still owns the board; the caller must not delete it.
    return s.board.get();
}

PIRREL_EXPORT int64_t PirrelSim_IscWord(const char *device, uint32_t address)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    boardsim::Device *d = s.board && device ? s.board->findDevice(device) : nullptr;
    // The device, its ISC part and the address are checked in this order, since each test uses the
    // result of the one before.
    if (!d || !d->isc() || address >= d->isc()->words())
        return -1;
    return d->isc()->word(address);
}

PIRREL_EXPORT const char *PirrelSim_IscRow(const char *device, uint32_t address)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    boardsim::Device *d = s.board && device ? s.board->findDevice(device) : nullptr;
    if (!d || !d->isc() || address >= d->isc()->words())
        return nullptr;
    // hexadecimal, most significant digit first (the top digit holds the remaining 1 to 4 bits)
    const std::vector<bool> row = d->isc()->row(address);
    // One text per thread, so a call in another thread does not change what this one is still
    // reading.
    static thread_local std::string text;
    text.clear();
    // Starts with the top digit: 10 bits make 3 digits, and the first holds bits 8 and 9. The size
    // check in the loop below keeps the missing bits 10 and 11 from being read.
    for (size_t digit = (row.size() + 3) / 4; digit-- > 0;) {
        unsigned v = 0;
        for (size_t b = 0; b < 4; ++b)
            if (digit * 4 + b < row.size() && row[digit * 4 + b])
                v |= 1u << b;
        text += "0123456789ABCDEF"[v];
    }
    return text.c_str();
}

PIRREL_EXPORT int32_t PirrelSim_IscMode(const char *device)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    boardsim::Device *d = s.board && device ? s.board->findDevice(device) : nullptr;
    // Three answers: -1 tells a device without ISC from one that has it but is not in the mode.
    return d && d->isc() ? (d->isc()->iscMode() ? 1 : 0) : -1;
}

PIRREL_EXPORT const char *PirrelSim_BoardError(void)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.boardError.c_str();
}

// Bus devices of the board (board file "i2c"): the monitors' transfer log, the VCD trace, the
// memory of the EEPROMs.

PIRREL_EXPORT int32_t PirrelSim_TransferLogCount(void)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // No board reads as an empty log and not as an error.
    return s.board ? static_cast<int32_t>(s.board->transferLog().size()) : 0;
}

PIRREL_EXPORT const char *PirrelSim_TransferLogLine(int32_t index)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // An empty text for a bad index, where PirrelSim_CallLogLine gives null; a loop over these
    // lines needs the count.
    if (!s.board || index < 0 || static_cast<size_t>(index) >= s.board->transferLog().size())
        return "";
    return s.board->transferLog()[static_cast<size_t>(index)].c_str();
}

PIRREL_EXPORT void PirrelSim_ClearTransferLog(void)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.board)
        s.board->clearTransferLog();
}

PIRREL_EXPORT int32_t PirrelSim_TraceVcd(const char *file, const char *nets)
{
    Session &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.board)
        return 1;
    std::vector<std::string> names;
    // "SDA,SCL" gives two names. A comma at the end adds none, while two commas in a row give an
    // empty name between them.
    for (std::string rest = nets ? nets : ""; !rest.empty();) {
        const size_t comma = rest.find(',');
        names.push_back(rest.substr(0, comma));
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    }
    std::string error;
    return s.board->traceVcd(file ? file : "", names, &error) ? 0 : 1;
}

namespace {
// The cast gives null for a device of another type, so callers need a single test. The lock is not
// taken here: the caller holds it while it uses the pointer.
boardsim::I2cEeprom *eeprom(const char *device)
{
    Session &s = S();
    return s.board && device ? dynamic_cast<boardsim::I2cEeprom *>(s.board->busDevice(device)) : nullptr;
}

// The memory of a bus EEPROM or SPI flash.
std::vector<uint8_t> *busMemory(const char *device)
{
    Session &s = S();
    boardsim::BusDevice *d = s.board && device ? s.board->busDevice(device) : nullptr;
    // Two types of device have a memory; each cast is null for the other one, and a missing device
    // passes through both to the null at the end.
    if (auto *e = dynamic_cast<boardsim::I2cEeprom *>(d))
        return &e->memory();
    if (auto *f = dynamic_cast<boardsim::SpiFlash *>(d))
        return &f->memory();
    return nullptr;
}
} // namespace

PIRREL_EXPORT int32_t PirrelSim_BusByte(const char *device, uint32_t address)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    std::vector<uint8_t> *m = busMemory(device);
    // A byte is 0 to 255, so -1 cannot be mistaken for content.
    return m && address < m->size() ? (*m)[address] : -1;
}

PIRREL_EXPORT int32_t PirrelSim_SetBusByte(const char *device, uint32_t address, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    std::vector<uint8_t> *m = busMemory(device);
    // A value above 0xFF is refused and not cut to a byte, and the memory stays as it was.
    if (!m || address >= m->size() || value > 0xFF)
        return 1;
    (*m)[address] = static_cast<uint8_t>(value);
    return 0;
}

PIRREL_EXPORT int32_t PirrelSim_BusResets(const char *device)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    boardsim::I2cEeprom *e = eeprom(device);
    // Asks for the EEPROM type itself, so an SPI flash answers -1 here although its bytes can be
    // read.
    return e ? e->resets() : -1;
}
