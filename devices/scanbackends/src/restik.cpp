// restik: the scan-function operations over the CSE JTAG client library, for a platform USB cable
// or a parallel cable. One connection per process; TAP navigation and shifting are the client
// library's; every call writes a trace line to standard output.
#include <scanfunction/sfl.h>

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// C linkage keeps the names unmangled, so a host can look the operations up by name, and default
// visibility keeps them exported even if the build hides symbols.
#define RESTIK_API extern "C" __attribute__((visibility("default")))

extern "C" {
// These declarations are written by hand, and C linkage carries no types, so a wrong parameter
// list still links and goes wrong at run time. A result below zero is taken as failure throughout;
// zero and positive results pass.
typedef int32_t (*CseMessageCallback)(void* session, int32_t kind, const char* text);
int32_t CseJtag_session_getAPIVersion(uint32_t* version, char* text, uint32_t size);
int32_t CseJtag_session_create(CseMessageCallback callback, void*, void*, void** session);
int32_t CseJtag_session_destroy(void* session);
int32_t CseJtag_target_open(void* session, const char* cable, void*, uint32_t count, const char** parameters, void*);
int32_t CseJtag_target_lock(void* session, uint32_t timeoutMs, int32_t* status);
int32_t CseJtag_target_unlock(void* session);
int32_t CseJtag_target_close(void* session);
int32_t CseJtag_target_getInfo(void* session, void* info);
int32_t CseJtag_session_getTargetCount(void* session, uint32_t* count);
int32_t CseJtag_tap_navigate(void* session, int32_t code, uint32_t clocks, int32_t mode);
int32_t CseJtag_tap_shiftChainDR(void* session, int32_t direction, int32_t endCode, void*, uint32_t bits,
                                 const uint8_t* tdi, uint8_t* tdo, void*, void*);
int32_t CseJtag_tap_shiftChainIR(void* session, int32_t direction, int32_t endCode, void*, uint32_t bits,
                                 const uint8_t* tdi, uint8_t* tdo, void*, void*);
int32_t CseJtag_target_setPin(void* session, int32_t pin, int32_t level);
int32_t CseJtag_target_getPin(void* session, int32_t pin, int32_t* level);
int32_t CseJtag_target_waitTime(void* session, uint32_t microseconds);
}

namespace {

// The three sizes belong together: kMaxBits is 65535 * 8. A scan of that length has 32768 words,
// so TDI needs 65536 bytes, while TDO has 65535 and shiftScan() supplies the missing top byte.
constexpr std::size_t kTdiBytes = 65536;
constexpr std::size_t kTdoBytes = 65535;
constexpr std::int64_t kMaxBits = 524280; // what the transfer buffers hold
constexpr std::size_t kText = 1024;
const char kVersion[] = "restik 1.0";

// port is a printf format with one %d: unit 1 gives Port=USB21 or Port=LPT1. currentTck repeats
// the frequency in kHz (1500 for frequency=1500000) for the info structure, so the two must change
// together.
struct Cable {
    const char* prefix;
    const char* name;
    const char* port; // with the unit number
    const char* frequency;
    uint32_t currentTck;
};
const Cable kUsb{"usb", "xilinx_platformusb", "Port=USB2%d", "frequency=1500000", 1500};
const Cable kLpt{"lpt", "xilinx_parallel", "Port=LPT%d", "frequency=1250000", 1250};

// openCounter is the claim on the connection: -1 is free, 0 is taken, and it is set before any
// client call. openState becomes 0 once an open has fully succeeded, and that is what the
// operations check. Nothing but openCounter is atomic, and scans share the transfer buffers, so
// calls must come one at a time.
struct Global {
    std::atomic<int> openCounter{-1};
    int openState = -1;
    int error = 0;
    const Cable* cable = &kUsb;
    int unit = 1;
    void* session = nullptr;
    uint32_t stopState = SFL_STATE_RTI;
    uint8_t tdi[kTdiBytes] = {};
    uint8_t tdo[kTdoBytes] = {};
    char message[kText] = {};
    // The last client message, kept after the call that brought it so that sfl_error_msg() can
    // return it; open_sfl() empties it.
    char captured[kText] = {};
    char errorText[kText] = {};
    SflControllerInfo info{};
} g;

// g.info points to this array and is handed to callers, so it needs static storage.
const uint32_t kTapTypes[1] = {64};

void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // Flushed at each call, so the lines already written are not lost if the process dies inside
    // the client library.
    std::fflush(stdout);
}

void enter(const char* name)
{
    trace("SFLDLL> %s\n", name);
}

// Stores the number for sfl_error_nbr() and returns SFL_FAILED, so a caller can fail in one
// expression. The captured text is left alone: a message the client sent about this failure stays
// available.
int failed(const char* operation, const char* call, int error = SFL_ERR_CSE)
{
    trace(" --%s(): %s() failure\n", operation, call);
    g.error = error;
    return SFL_FAILED;
}

// The client library calls this once open_sfl() has registered it. The four known kinds are traced
// and kept as the captured text; any other kind is handed back unchanged.
int32_t onMessage(void*, int32_t kind, const char* text)
{
    const char* head = kind == 256 ? "Xilinx CSEJTAG Error: " : kind == 512 ? "Xilinx CSEJTAG Warning: "
                     : kind == 768 ? "Xilinx CSEJTAG Status: " : kind == 1024 ? "Xilinx CSEJTAG Info: " : nullptr;
    if (!head)
        return kind;
    // The buffers hold 1,024 bytes: longer messages are cut.
    std::snprintf(g.message, sizeof g.message, "%s%s", head, text ? text : "");
    trace("%s\n", g.message);
    g.error = SFL_ERR_CSE;
    std::memcpy(g.captured, g.message, sizeof g.captured);
    return 0;
}

// Fills in the USB cable's values whichever cable is open; sfl_get_controller_info() puts the
// parallel cable's over three of them. Starting from an empty structure at each open drops those
// overrides again.
void fillInfo()
{
    g.info = SflControllerInfo{};
    g.info.flags = 0x00031C0F;
    g.info.secondType = 9;
    g.info.controllerType = 7;
    g.info.maxTck = 24000;
    g.info.minTck = 750;
    g.info.podType = 32;
    g.info.tapCount = 1;
    g.info.tapTypes = kTapTypes;
    g.info.currentTck = g.cable->currentTck;
    g.info.capabilities1 = 3;
    g.info.capabilities2 = 2;
}

// Common guard of the TAP operations: open, TAP 1.
bool ready(std::uint32_t tap)
{
    // openState is tested rather than openCounter, because the counter is already taken while
    // open_sfl() is still at work. A closed session is reported before a wrong TAP number.
    if (g.openState != 0) {
        g.error = SFL_ERR_EXECUTION_HANDLE;
        return false;
    }
    if (tap != 1) {
        g.error = SFL_ERR_ILLEGAL_TAP;
        return false;
    }
    return true;
}

// Turns the states 1, 2, 3 and 4 into the client's codes 0, 1, 6 and 13. There is no range check,
// so callers must have refused other values; entry 0 is a filler.
int32_t code(std::uint32_t state)
{
    static const int32_t codes[5] = {-1, 0, 1, 6, 13};
    return codes[state];
}

// Packs the caller's 16-bit words into bytes, low byte first (0x4BA0 becomes A0 4B), shifts the
// whole chain and unpacks TDO the same way. It sets g.error on failure but does not clear it at
// the start; its callers do.
int shiftScan(const char* operation, bool ir, std::uint32_t tap, const std::uint16_t* tdi, std::int64_t length,
              std::uint16_t* tdo, bool toPause)
{
    if (!ready(tap))
        return SFL_FAILED;
    if (length > kMaxBits)
        return g.error = SFL_ERR_OUT_OF_RANGE, SFL_FAILED;
    // Rounds up to whole words: 16 bits give 1, 17 give 2. For length 0, -1 / 16 truncates to 0
    // and the result is 1, so one word is still read from tdi and written to tdo.
    const std::size_t words = static_cast<std::size_t>((length - 1) / 16 + 1);
    if (tdi) {
        for (std::size_t i = 0; i < words; ++i) {
            g.tdi[2 * i] = static_cast<std::uint8_t>(tdi[i]);
            g.tdi[2 * i + 1] = static_cast<std::uint8_t>(tdi[i] >> 8);
        }
    } else {
        g.tdi[0] = 0;
    }
    // 3 transfers both ways, 2 sends only, 1 reads only. Without tdi it is 1, even when tdo is
    // null too.
    const int32_t direction = tdi ? (tdo ? 3 : 2) : 1;
    const int32_t end = toPause ? (ir ? 13 : 6) : 1;
    const int32_t rc = ir ? CseJtag_tap_shiftChainIR(g.session, direction, end, nullptr, static_cast<uint32_t>(length),
                                                     g.tdi, g.tdo, nullptr, nullptr)
                          : CseJtag_tap_shiftChainDR(g.session, direction, end, nullptr, static_cast<uint32_t>(length),
                                                     g.tdi, g.tdo, nullptr, nullptr);
    if (rc < 0)
        return failed(operation, ir ? "CseJtag_tap_shiftChainIR" : "CseJtag_tap_shiftChainDR");
    if (tdo && direction != 2)
        for (std::size_t i = 0; i < words; ++i) {
            // At 524280 bits the high byte of the last word would be index 65535, one past the end
            // of g.tdo, so it is taken as 0.
            const std::uint16_t high = 2 * i + 1 < kTdoBytes ? g.tdo[2 * i + 1] : 0;
            tdo[i] = static_cast<std::uint16_t>(g.tdo[2 * i] | high << 8);
        }
    // The shift has ended in Run-Test/Idle, so another stop state takes one more navigation. Scans
    // to pause skip this, as it would take the TAP out of the pause state. If the navigation
    // fails, tdo has already been filled.
    if (!toPause && g.stopState != SFL_STATE_RTI &&
        CseJtag_tap_navigate(g.session, code(g.stopState), 1, 0) < 0)
        return failed(operation, "CseJtag_tap_navigate");
    return SFL_DONE;
}

int longScan(const char* operation, bool ir, std::uint32_t tap, const std::uint16_t* tdi, std::int32_t length,
             std::uint16_t* tdo, const std::uint16_t* expected, const std::uint16_t* mask, bool toPause)
{
    g.error = 0;
    // Compare arguments are refused rather than ignored; otherwise a caller could take a scan that
    // compared nothing for a match.
    if (expected || mask)
        return g.error = SFL_ERR_WRONG_PARAMETER, SFL_FAILED;
    // shiftScan() tests only the upper limit, so a negative length has to stop here before it
    // becomes a huge word count.
    if (length < 0)
        return g.error = SFL_ERR_OUT_OF_RANGE, SFL_FAILED;
    return shiftScan(operation, ir, tap, tdi, length, tdo, toPause);
}

const char* errorTextOf(int number)
{
    switch (number) {
    case 0: return "OK";
    case 4: return "SFL locked (in use)";
    case 5: return "wrong parameter";
    case 10: return "error allocating memory";
    case 11: return "internal_error";
    case 12: return "internal value out of range";
    case 22: return "illegal TAP id";
    case 27: return "option not supported";
    case 45: return "stable state expected";
    case 61: return "execution handle error";
    case 100: return "Xilinx CSEJTAG Returned Error";
    case 308: return "controller access error";
    case 317: return "illegal pod voltage";
    case 327: return "controller timeout error";
    default: return "Unknown error";
    }
}

} // namespace

// Claims the connection, parses the cable name, creates the session, then opens and locks the
// target. Every failure after the claim sets openCounter back to -1; a path that forgot this would
// leave later opens answering LOCKED.
RESTIK_API int32_t open_sfl(const char* interfaceText)
{
    enter("open_sfl()");
    trace("**********************************************************************\n");
    trace("%s: open_sfl = %s\n", kVersion, interfaceText ? interfaceText : "(null)");
    int expected = -1;
    // The exchange is atomic, so of two callers at once only one gets in. The other leaves the
    // session as it is but does overwrite g.error.
    if (!g.openCounter.compare_exchange_strong(expected, 0)) {
        trace(" --open_sfl(): LOCKED\n");
        g.error = SFL_ERR_LOCKED;
        return SFL_FAILED;
    }
    // For failures before a session exists: there is nothing to destroy, just the claim to give
    // back.
    auto refuse = [](const char* why) {
        trace(" --open_sfl(): %s\n", why);
        g.error = SFL_ERR_WRONG_PARAMETER;
        g.openCounter = -1;
        return SFL_FAILED;
    };
    if (!interfaceText)
        return refuse("DriverName param = null");
    const std::string text = interfaceText;
    const Cable* cable = text.size() >= 3 && strncasecmp(text.c_str(), "usb", 3) == 0   ? &kUsb
                         : text.size() >= 3 && strncasecmp(text.c_str(), "lpt", 3) == 0 ? &kLpt
                                                                                        : nullptr;
    if (!cable)
        return refuse("bad DriverName param, port name incorrect");
    int unit = 1;
    if (text.size() > 3) {
        char* end = nullptr;
        // The digit test keeps out a space or sign, which strtol would accept. usb2 gives 2; usb0,
        // usb100 and usb2x are refused. For a non-digit n is 0 and end stays null, so n <= 0 must
        // be tested before *end.
        const long n = std::isdigit(static_cast<unsigned char>(text[3])) ? std::strtol(text.c_str() + 3, &end, 10) : 0;
        if (n <= 0 || n > 99 || *end)
            return refuse("bad DriverName param, LogicalUnitNbr incorrect");
        unit = static_cast<int>(n);
    }
    // Stored before the open has succeeded, so after a failed open the query functions describe
    // the cable last asked for.
    g.cable = cable;
    g.unit = unit;
    // Emptied here so that the retry below can tell whether the client sent a message during this
    // open.
    g.captured[0] = '\0';
    uint32_t version = 0;
    char versionText[kText] = {};
    if (CseJtag_session_getAPIVersion(&version, versionText, sizeof versionText) >= 0)
        trace(" CSEJTAG API version %u: %s\n", version, versionText);
    if (CseJtag_session_create(onMessage, nullptr, nullptr, &g.session) < 0) {
        failed("open_sfl", "CseJtag_session_create");
        g.session = nullptr;
        g.openCounter = -1;
        return SFL_FAILED;
    }
    char port[32];
    std::snprintf(port, sizeof port, cable->port, unit);
    const char* parameters[2] = {port, cable->frequency};
    bool ok = CseJtag_target_open(g.session, cable->name, nullptr, 2, parameters, nullptr) >= 0;
    // A client message already gives a reason, so the open then fails at once. A silent failure
    // gets a second try without port and frequency.
    if (!ok && !g.captured[0]) {
        trace(" Re-try call with no address param: CseJtag_target_open(null)\n");
        ok = CseJtag_target_open(g.session, cable->name, nullptr, 0, nullptr, nullptr) >= 0;
    }
    // Kept apart from ok, because a failed lock still leaves a target to close.
    bool targetOpen = ok;
    if (!ok)
        failed("open_sfl", "CseJtag_target_open");
    int32_t status = 0;
    // A call that succeeds is not enough: status must be 2 as well.
    if (ok && (CseJtag_target_lock(g.session, 5000, &status) < 0 || status != 2)) {
        failed("open_sfl", "CseJtag_target_lock");
        ok = false;
    }
    // These reads only feed the trace; their failure does not fail the open.
    if (ok) {
        unsigned char targetInfo[256] = {};
        uint32_t count = 0;
        if (CseJtag_target_getInfo(g.session, targetInfo) >= 0)
            trace(" target information read\n");
        if (CseJtag_session_getTargetCount(g.session, &count) >= 0)
            trace(" target count %u\n", count);
    }
    if (!ok) {
        // Undo what was done, in reverse order.
        if (targetOpen)
            CseJtag_target_close(g.session);
        CseJtag_session_destroy(g.session);
        g.session = nullptr;
        g.error = SFL_ERR_CSE;
        g.openCounter = -1;
        return SFL_FAILED;
    }
    // From here ready() lets operations through. Client messages during a successful open may have
    // set g.error and g.captured, so both are cleared, and an earlier session's stop state does
    // not carry over.
    g.openState = 0;
    g.error = 0;
    g.captured[0] = g.message[0] = '\0';
    g.stopState = SFL_STATE_RTI;
    fillInfo();
    return SFL_DONE;
}

// Releases lock, target and session in the reverse order of the open. A failing step does not stop
// the next, and the result is SFL_DONE even then; the failure shows in the trace and in g.error.
RESTIK_API int32_t close_sfl()
{
    enter("close_sfl()");
    bool bad = false;
    if (CseJtag_target_unlock(g.session) < 0)
        bad = failed("close_sfl", "CseJtag_target_unlock");
    if (CseJtag_target_close(g.session) < 0)
        bad = failed("close_sfl", "CseJtag_target_close");
    if (CseJtag_session_destroy(g.session) < 0)
        bad = failed("close_sfl", "CseJtag_session_destroy");
    g.session = nullptr;
    g.openCounter = -1;
    if (bad)
        trace(" --close_sfl(): FAILED\n");
    trace("**********************************************************************\n");
    g.openState = -1;
    return SFL_DONE;
}

RESTIK_API int32_t tms_reset(uint32_t tap)
{
    enter("tms_reset()");
    g.error = 0;
    if (!ready(tap))
        return SFL_FAILED;
    // Five clocks with TMS high reach Test-Logic-Reset from any TAP state, so this works wherever
    // the TAP is.
    return CseJtag_tap_navigate(g.session, 0, 5, 0) < 0 ? failed("tms_reset", "CseJtag_tap_navigate") : SFL_DONE;
}

RESTIK_API int32_t trst_reset(uint32_t tap)
{
    enter("trst_reset()");
    g.error = 0;
    if (!ready(tap))
        return SFL_FAILED;
    g.error = SFL_ERR_OPTION_NOT_SUPPORTED;
    return SFL_FAILED;
}

RESTIK_API int32_t move_to_state(uint32_t tap, uint32_t state)
{
    enter("move_to_state()");
    g.error = 0;
    if (!ready(tap))
        return SFL_FAILED;
    // The check must come before code(), which indexes a table. The move leaves g.stopState alone,
    // so the next scan still ends in the stop state set earlier.
    if (state < 1 || state > 4)
        return g.error = SFL_ERR_STABLE_STATE_EXPECTED, SFL_FAILED;
    return CseJtag_tap_navigate(g.session, code(state), 1, 0) < 0 ? failed("move_to_state", "CseJtag_tap_navigate") : SFL_DONE;
}

// Generates one exported scan, with #name as the operation's name in the trace. A 16-bit length is
// at most 65535 bits, well under kMaxBits. g.error is cleared here because shiftScan() does not do
// it.
#define RESTIK_SHORT(name, ir, toPause)                                                                                \
    RESTIK_API int32_t name(uint32_t tap, const uint16_t* tdi, uint16_t length, uint16_t* tdo)                         \
    {                                                                                                                  \
        enter(#name "()");                                                                                             \
        g.error = 0;                                                                                                   \
        return shiftScan(#name, ir, tap, tdi, length, tdo, toPause);                                                  \
    }
RESTIK_SHORT(scan_dr, false, false)
RESTIK_SHORT(scan_ir, true, false)
RESTIK_SHORT(scan_to_pause_dr, false, true)
RESTIK_SHORT(scan_to_pause_ir, true, true)

#define RESTIK_LONG(name, ir, toPause)                                                                                 \
    RESTIK_API int32_t name(uint32_t tap, const uint16_t* tdi, int32_t length, uint16_t* tdo, const uint16_t* expected, \
                            const uint16_t* mask)                                                                      \
    {                                                                                                                  \
        enter(#name "()");                                                                                             \
        return longScan(#name, ir, tap, tdi, length, tdo, expected, mask, toPause);                                   \
    }
RESTIK_LONG(scanLdr, false, false)
RESTIK_LONG(scanLir, true, false)
RESTIK_LONG(scanLto_pause_dr, false, true)

RESTIK_API int32_t scan_tdio(uint32_t tap, const uint16_t* tdi, uint16_t length, uint16_t* tdo)
{
    enter("scan_tdio()");
    g.error = 0;
    if (!ready(tap))
        return SFL_FAILED;
    // Cleared first because the loop only ORs ones in; 17 bits clear 2 words. If a pin call fails
    // midway, the bits read so far stay in tdo.
    if (tdo)
        std::memset(tdo, 0, ((length + 15u) / 16u) * sizeof *tdo);
    // Works on the pins one bit at a time instead of shifting the chain. Bit 17 is bit 1 of word
    // 1; without tdi each bit is 0.
    for (uint32_t i = 0; i < length; ++i) {
        const int bit = tdi ? (tdi[i / 16] >> (i % 16)) & 1 : 0;
        if (CseJtag_target_setPin(g.session, 1, bit) < 0)
            return failed("scan_tdio", "CseJtag_target_setPin");
        if (tdo) {
            int32_t level = 0;
            if (CseJtag_target_getPin(g.session, 0, &level) < 0)
                return failed("scan_tdio", "CseJtag_target_getPin");
            if (level)
                tdo[i / 16] = static_cast<uint16_t>(tdo[i / 16] | (1u << (i % 16)));
        }
    }
    return SFL_DONE;
}

RESTIK_API int32_t scan_get_state(uint32_t tap, uint32_t* state)
{
    enter("scan_get_state()");
    g.error = 0;
    if (!ready(tap))
        return SFL_FAILED;
    // The client library is not asked where the TAP is, so the answer is unknown even right after
    // a reset.
    if (state)
        *state = SFL_STATE_UNKNOWN;
    return SFL_DONE;
}

RESTIK_API int32_t scan_set_stop_state(uint32_t state, uint32_t)
{
    enter("scan_set_stop_state()");
    g.error = 0;
    if (g.openState != 0)
        return g.error = SFL_ERR_EXECUTION_HANDLE, SFL_FAILED;
    if (state < 1 || state > 4)
        return g.error = SFL_ERR_STABLE_STATE_EXPECTED, SFL_FAILED;
    // Nothing moves now: later scans that do not end in pause finish here, and wait_tck() spends
    // its clocks in this state.
    g.stopState = state;
    return SFL_DONE;
}

RESTIK_API int32_t wait_tck(uint32_t count)
{
    enter("wait_tck()");
    g.error = 0;
    if (!ready(1))
        return SFL_FAILED;
    return CseJtag_tap_navigate(g.session, code(g.stopState), count, 0) < 0 ? failed("wait_tck", "CseJtag_tap_navigate")
                                                                             : SFL_DONE;
}

RESTIK_API int32_t sfl_runtest(uint32_t tap, uint32_t runState, uint32_t count, uint32_t mode, uint32_t endState)
{
    enter("sfl_runtest()");
    g.error = 0;
    if (!ready(tap))
        return SFL_FAILED;
    if (runState < 1 || runState > 4 || endState < 1 || endState > 4)
        return g.error = SFL_ERR_STABLE_STATE_EXPECTED, SFL_FAILED;
    // The count is spent in the run state, then one navigation goes to the end state. mode reaches
    // the first step alone, unchecked; if that step fails, the second is not tried.
    if (CseJtag_tap_navigate(g.session, code(runState), count, static_cast<int32_t>(mode)) < 0 ||
        CseJtag_tap_navigate(g.session, code(endState), 1, 0) < 0)
        return failed("sfl_runtest", "CseJtag_tap_navigate");
    return SFL_DONE;
}

RESTIK_API int32_t wait_time(uint32_t value, uint32_t unit)
{
    enter("wait_time()");
    g.error = 0;
    if (!ready(1))
        return SFL_FAILED;
    // The value is passed on without conversion, so microseconds are the one unit accepted.
    if (unit != SFL_UNIT_US)
        return g.error = SFL_ERR_BAD_UNIT, SFL_FAILED;
    return CseJtag_target_waitTime(g.session, value) < 0 ? failed("wait_time", "CseJtag_target_waitTime") : SFL_DONE;
}

RESTIK_API int32_t set_scan_frequency(uint32_t)
{
    enter("set_scan_frequency()");
    // The requested frequency is ignored, and g.error keeps its earlier value.
    return SFL_DONE;
}

RESTIK_API int32_t sfl_error_nbr()
{
    enter("sfl_error_nbr()");
    return g.error;
}

RESTIK_API const char* sfl_error_msg()
{
    enter("sfl_error_msg()");
    trace("%s\n", g.captured);
    // A client error returns the client's own text if there is one; otherwise the number and its
    // table text are formatted. Either way the pointer leads into g, where later calls overwrite
    // the text, so a caller that keeps it must copy it.
    if (g.error == SFL_ERR_CSE && g.captured[0])
        return g.captured;
    std::snprintf(g.errorText, sizeof g.errorText, "RESTIK: %3d - %s", g.error, errorTextOf(g.error));
    return g.errorText;
}

RESTIK_API int32_t sfl_get_controller_info(const SflControllerInfo** info)
{
    enter("sfl_get_controller_info()");
    // Replaces the USB values from fillInfo(). The caller gets a pointer to g.info itself, not a
    // copy.
    if (g.cable == &kLpt) {
        g.info.secondType = 8;
        g.info.maxTck = 5000;
        g.info.minTck = 200;
    }
    g.info.currentTck = g.cable->currentTck;
    if (info)
        *info = &g.info;
    return SFL_DONE;
}

RESTIK_API int32_t sfl_get_controller_type(uint32_t* type)
{
    enter("sfl_get_controller_type()");
    if (type)
        *type = 7;
    return SFL_DONE;
}

RESTIK_API int32_t sfl_get_interface_type(uint32_t* type, uint32_t* unit, uint32_t* third)
{
    enter("sfl_get_interface_type()");
    // Each output is optional, and no open session is needed: before any open the answer is the
    // USB cable, unit 1.
    if (type)
        *type = g.cable == &kLpt ? 9 : 10;
    if (unit)
        *unit = static_cast<uint32_t>(g.unit);
    if (third)
        *third = 0;
    return SFL_DONE;
}

RESTIK_API int32_t sfl_get_pod_type(uint32_t* type)
{
    enter("sfl_get_pod_type()");
    if (type)
        *type = 32;
    return SFL_DONE;
}

RESTIK_API int32_t sfl_get_tap_type(uint32_t, uint32_t* type)
{
    enter("sfl_get_tap_type()");
    if (type)
        *type = 64;
    return SFL_DONE;
}

RESTIK_API int32_t sfl_handle()
{
    enter("sfl_handle()");
    return g.openState;
}
