// libCseJtagClient.so: the CSE JTAG client library on the simulated board (TAP 1 of the board file
// named by CSEJTAG_BOARD). See README.md for the calls, the pins and the failure settings.
#include <boardsim/board.h>
#include <standinkit/standinkit.h>

#include <qvplatform/clock.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#define CSE_API extern "C" __attribute__((visibility("default")))

typedef int32_t (*CseMessageCallback)(void* session, int32_t kind, const char* text);

namespace {

standinkit::CallLog calls;

struct Session;
// The session whose target was opened last (null once it is closed), for the tests' look at the board.
Session* openTarget = nullptr;

void log(const std::string& line)
{
    calls.add(line);
}

// One client session. It owns its board from target_open to target_close, so every open loads the
// board file afresh.
struct Session {
    CseMessageCallback callback = nullptr;
    std::unique_ptr<boardsim::Board> board;
    bool open = false, locked = false;
    int tdi = 0;     // pin 1
    int lastTdo = 1; // pin 0: the TDO seen before the last clock
};

// CSEJTAG_FAIL="call[=kind],...": the call fails (result -1); with a kind (256, 512, 768, 1024)
// the library first sends a message of that kind. "target_open_params" fails only an open that
// passes parameters.
int failure(const char* call)
{
    const char* env = std::getenv("CSEJTAG_FAIL");
    if (!env)
        return 0;
    // The added commas make every entry of the list start and end the same way, so a call name
    // matches as a whole: target_open is not found in target_open_params. With
    // tap_navigate,target_lock=512 set, target_lock misses the bare form, matches the form with =
    // and atoi stops at the closing comma with 512.
    const std::string list = std::string(",") + env + ",";
    const std::string key = std::string(",") + call;
    std::size_t at = list.find(key + ",");
    if (at != std::string::npos)
        return -1;
    at = list.find(key + "=");
    if (at == std::string::npos)
        return 0;
    return std::atoi(list.c_str() + at + key.size() + 1);
}

// 0 go on; negative: the call fails (after its message, when one is set).
int32_t fail(Session* s, const char* call)
{
    const int f = failure(call);
    if (f == 0)
        return 0;
    // A bare entry gives -1 and sends no message; neither does a call without a session, such as
    // session_create.
    if (f > 0 && s && s->callback)
        s->callback(s, f, (std::string(call) + " failed").c_str());
    log(std::string(call) + " -> failed");
    return -1;
}

// The caller's code is taken directly as a TapState number; the mask keeps it within 0 to 15, one
// value for each of the sixteen TAP states.
boardsim::TapState stateOf(int32_t code)
{
    return static_cast<boardsim::TapState>(code & 15);
}

// count is the least number of clocks to spend: a path of 3 with a count of 10 adds 7 more through
// idle(), while a count of 2 still runs the whole path.
void navigate(boardsim::Tap& tap, boardsim::TapState target, uint32_t count)
{
    const boardsim::TmsPath path = boardsim::tmsPath(tap.state(), target);
    tap.clockTms(path.bits, path.count);
    if (count > static_cast<uint32_t>(path.count))
        tap.idle(count - static_cast<uint32_t>(path.count));
}

// Shared body of the IR and DR scans: go to the shift state, move the bits, then go to the end
// state. Zero bits still makes both moves. Data is packed with the first bit in bit 0 of the first
// byte.
int32_t shift(Session* s, bool ir, int32_t direction, int32_t endCode, uint32_t bits, const uint8_t* tdi, uint8_t* tdo)
{
    if (!s || !s->open || !s->board)
        return -1;
    // The failure is tested before the scan is logged, so a failed scan leaves just its failure
    // line in the log and the TAP does not move.
    if (const int32_t f = fail(s, ir ? "tap_shiftChainIR" : "tap_shiftChainDR"))
        return f;
    boardsim::Tap& tap = s->board->tap(1);
    log(std::string(ir ? "shiftChainIR" : "shiftChainDR") + " dir=" + std::to_string(direction) + " end=" +
        std::to_string(endCode) + " bits=" + std::to_string(bits));
    navigate(tap, ir ? boardsim::TapState::ShiftIr : boardsim::TapState::ShiftDr, 0);
    if (bits) {
        // Rounds up to 64-bit words: 70 bits take 2. Bit 69 comes from byte 8, bit 5, and goes to
        // word 1, bit 5.
        std::vector<uint64_t> in((bits + 63) / 64), out(in.size());
        // Direction 1 ignores the caller's TDI and shifts zeros, as a null tdi does. Direction 2
        // below leaves tdo untouched.
        if (tdi && direction != 1)
            for (uint32_t i = 0; i < bits; ++i)
                if ((tdi[i / 8] >> (i % 8)) & 1u)
                    in[i / 64] |= uint64_t(1) << (i % 64);
        tap.shift(in.data(), out.data(), bits, true);
        if (tdo && direction != 2)
            for (uint32_t i = 0; i < bits; ++i) {
                uint8_t& b = tdo[i / 8];
                const uint8_t bit = static_cast<uint8_t>(1u << (i % 8));
                // Setting and clearing bit by bit keeps the caller's bits past the end: after 10
                // bits, bits 2 to 7 of the second byte are unchanged.
                b = ((out[i / 64] >> (i % 64)) & 1u) ? (b | bit) : (b & ~bit);
            }
    }
    navigate(tap, stateOf(endCode), 0);
    return 0;
}

} // namespace

CSE_API int32_t CseJtag_session_getAPIVersion(uint32_t* version, char* text, uint32_t size)
{
    log("session_getAPIVersion");
    if (fail(nullptr, "session_getAPIVersion"))
        return -1;
    if (version)
        *version = 0x00010000;
    if (text && size)
        std::snprintf(text, size, "CSE JTAG client (simulated) 1.0");
    return 0;
}

CSE_API int32_t CseJtag_session_create(CseMessageCallback callback, void*, void*, void** session)
{
    log("session_create");
    if (!session || fail(nullptr, "session_create"))
        return -1;
    auto* s = new Session();
    s->callback = callback;
    *session = s;
    return 0;
}

CSE_API int32_t CseJtag_session_destroy(void* session)
{
    log("session_destroy");
    auto* s = static_cast<Session*>(session);
    if (!s)
        return -1;
    // The failure check needs the session's callback, so it runs before the delete. The session is
    // freed even when a failure is set.
    const int32_t f = fail(s, "session_destroy");
    // CseJtagSim_TapState() reads through openTarget, so the pointer must not outlive the session.
    if (openTarget == s)
        openTarget = nullptr;
    delete s;
    return f;
}

CSE_API int32_t CseJtag_target_open(void* session, const char* cable, void*, uint32_t count, const char** parameters, void*)
{
    auto* s = static_cast<Session*>(session);
    std::string line = std::string("target_open ") + (cable ? cable : "(null)");
    for (uint32_t i = 0; i < count && parameters; ++i)
        line += std::string(" ") + (parameters[i] ? parameters[i] : "");
    log(line);
    if (!s)
        return -1;
    // failure() is asked directly, so this refusal sends no message and logs no failure line,
    // whatever kind is set.
    if (count && failure("target_open_params"))
        return -1;
    if (const int32_t f = fail(s, "target_open"))
        return f;
    const char* file = std::getenv("CSEJTAG_BOARD");
    std::string error;
    // Without the variable, or with a file that does not load, the board is null and the callback
    // gets the reason in a message of kind 256.
    s->board = file ? boardsim::Board::fromFile(file, &error) : nullptr;
    if (!s->board) {
        if (s->callback)
            s->callback(s, 256, ("no cable: " + (file ? error : std::string("CSEJTAG_BOARD is not set"))).c_str());
        return -1;
    }
    s->open = true;
    openTarget = s;
    return 0;
}

// The lock is granted at once on an open target; the timeout is just logged.
CSE_API int32_t CseJtag_target_lock(void* session, uint32_t timeoutMs, int32_t* status)
{
    auto* s = static_cast<Session*>(session);
    log("target_lock " + std::to_string(timeoutMs));
    if (!s || !s->open)
        return -1;
    if (const int32_t f = fail(s, "target_lock"))
        return f;
    s->locked = true;
    if (status)
        *status = 2;
    return 0;
}

CSE_API int32_t CseJtag_target_unlock(void* session)
{
    auto* s = static_cast<Session*>(session);
    log("target_unlock");
    if (!s || !s->locked)
        return -1;
    // The lock is given up before the failure setting is looked at, so an unlock that reports
    // failure has still unlocked. target_close drops the board in the same order.
    s->locked = false;
    return fail(s, "target_unlock");
}

CSE_API int32_t CseJtag_target_close(void* session)
{
    auto* s = static_cast<Session*>(session);
    log("target_close");
    if (!s || !s->open)
        return -1;
    s->open = false;
    s->board.reset();
    if (openTarget == s)
        openTarget = nullptr;
    return fail(s, "target_close");
}

// info must have room for 16 bytes; they are zeroed before the session is checked, so they are
// cleared on failure too.
CSE_API int32_t CseJtag_target_getInfo(void* session, void* info)
{
    log("target_getInfo");
    if (info)
        std::memset(info, 0, 16);
    return session ? fail(static_cast<Session*>(session), "target_getInfo") : -1;
}

CSE_API int32_t CseJtag_session_getTargetCount(void* session, uint32_t* count)
{
    log("session_getTargetCount");
    if (count)
        *count = 1;
    return session ? 0 : -1;
}

CSE_API int32_t CseJtag_tap_navigate(void* session, int32_t code, uint32_t clocks, int32_t mode)
{
    auto* s = static_cast<Session*>(session);
    log("tap_navigate " + std::to_string(code) + " " + std::to_string(clocks) + " " + std::to_string(mode));
    if (!s || !s->open)
        return -1;
    if (const int32_t f = fail(s, "tap_navigate"))
        return f;
    navigate(s->board->tap(1), stateOf(code), clocks);
    return 0;
}

CSE_API int32_t CseJtag_tap_shiftChainDR(void* session, int32_t direction, int32_t endCode, void*, uint32_t bits,
                                         const uint8_t* tdi, uint8_t* tdo, void*, void*)
{
    return shift(static_cast<Session*>(session), false, direction, endCode, bits, tdi, tdo);
}

CSE_API int32_t CseJtag_tap_shiftChainIR(void* session, int32_t direction, int32_t endCode, void*, uint32_t bits,
                                         const uint8_t* tdi, uint8_t* tdo, void*, void*)
{
    return shift(static_cast<Session*>(session), true, direction, endCode, bits, tdi, tdo);
}

// Pin 1 is TDI: setting it clocks the TAP once in its state (TMS held: high in Test-Logic-Reset,
// else low) and keeps the TDO seen before that edge; pin 0 reads that TDO.
CSE_API int32_t CseJtag_target_setPin(void* session, int32_t pin, int32_t level)
{
    auto* s = static_cast<Session*>(session);
    if (!s || !s->open || pin != 1)
        return -1;
    // Pin calls are not logged when they succeed; a set failure still adds its line.
    if (const int32_t f = fail(s, "target_setPin"))
        return f;
    boardsim::Tap& tap = s->board->tap(1);
    s->tdi = level ? 1 : 0;
    s->lastTdo = tap.clock(tap.state() == boardsim::TapState::TestLogicReset, s->tdi != 0) ? 1 : 0;
    return 0;
}

CSE_API int32_t CseJtag_target_getPin(void* session, int32_t pin, int32_t* level)
{
    auto* s = static_cast<Session*>(session);
    if (!s || !s->open || pin != 0 || !level)
        return -1;
    // Until the first setPin the level read is 1, the start value of lastTdo.
    if (const int32_t f = fail(s, "target_getPin"))
        return f;
    *level = s->lastTdo;
    return 0;
}

CSE_API int32_t CseJtag_target_waitTime(void* session, uint32_t microseconds)
{
    log("target_waitTime " + std::to_string(microseconds));
    if (!session)
        return -1;
    // A set failure returns before the sleep, so a failing wait costs no time.
    if (const int32_t f = fail(static_cast<Session*>(session), "target_waitTime"))
        return f;
    qvp::clock::sleepFor(std::chrono::microseconds(microseconds));
    return 0;
}

// The call log ("target_open xilinx_platformusb Port=USB21 frequency=1500000", ...) and clearing it.
CSE_API const char* CseJtagSim_Log()
{
    return calls.text();
}

CSE_API void CseJtagSim_ClearLog()
{
    calls.clear();
}

// The state of the TAP of the target opened last ("RESET", "IDLE", "DRPAUSE", ...), null when no
// target is open.
CSE_API const char* CseJtagSim_TapState()
{
    // Both are checked because a failed second open on the same session leaves openTarget set
    // without a board.
    return openTarget && openTarget->board ? boardsim::stateName(openTarget->board->tap(1).state()) : nullptr;
}
