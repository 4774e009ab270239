// The functional-test run time stand-in: every vexa_* function is forwarded to the same function
// of the scan-access library kavren_64, resolved by name on its own handle (both libraries export
// the same names), with a call log and injectable failures.
#include <kavren/vexa.h>
#include <vexa/vexasim.h>

#include <qvplatform/library.h>

#include <cinttypes>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

// Passes calls on to the library of the same function names and leaves a log line for each vexa_*
// call. The exports share one process-wide state under a recursive lock, and most reach the other
// library through forward, forwardVoid or forwardText. An armed failure is consumed instead of a
// call and stays readable through vexa_GetLastError until a forwarded call replaces it. Aliases,
// the single-TAP setting and the multi-scan tables live here alone. The operations built from them
// call the exports themselves, so their inner steps are logged and can be made to fail too. A
// multi-scan runs in the order prepare, plan, access, read.
#define VEXA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The same record serves as a failure waiting for its call and as the last error reported.
struct Failure {
    int32_t result;
    std::string text;
};

struct State {
    // Recursive because exports call other exports with it held, and the call hook may do the same
    // from the same thread. A plain mutex would deadlock there.
    std::recursive_mutex lock;
    qvp::Library kavren;
    // Loading is attempted once per process; a failed attempt is not repeated, and its text stays
    // in loadError.
    bool tried = false;
    std::string loadError;
    std::deque<std::string> log;
    // Keyed by export name, so arming a function twice before it is called keeps the second
    // failure only.
    std::map<std::string, Failure> armed;
    bool injectedLast = false; // the last call answered an armed failure (or a set error)
    // Also owns the text whose pointer vexa_GetLastError hands out, so that pointer lasts only
    // until the next failure is stored.
    Failure last{0, {}};
    // The run time's own state over the forwarded scan interface.
    bool open = false;
    // The setting last accepted by vexa_SetSingleTapMode, 0 and 0 when off. vexa_AccessTap relies
    // on it to put the mode back.
    int singleTap = 0, singleTapMode = 0;
    std::map<std::string, std::string> aliases;
    // Backs the pointer vexa_GetVarByAlias returns; the next call of that function overwrites it.
    std::string aliasAnswer;
    // A pin's position here is its row in multiPlan and multiCapture, so the three must be filled
    // together.
    std::vector<std::string> multiPins;
    std::vector<std::vector<int>> multiPlan;    // per pin and step: -2 no change, -1 release, 0, 1
    std::vector<std::vector<int>> multiCapture; // per pin and step: the level the step's scan captured
    VexaSimCallHook hook = nullptr;
    void *hookContext = nullptr;
    bool inHook = false;
};

State &S()
{
    // Built on first use, so an export works even when it is called during another library's
    // static initialisation.
    static State s;
    return s;
}

// At the limit the oldest line goes for each new one, so the index of every remaining line drops
// by one.
constexpr size_t kLogLimit = 100000;

template <class T>
std::string arg(T value)
{
    // Only const char * counts as text. Other pointers are logged as "ptr" or "null", which keeps
    // changing addresses out of the log and lets tests compare whole lines.
    if constexpr (std::is_same_v<T, const char *>)
        return value ? "\"" + std::string(value) + "\"" : "null";
    else if constexpr (std::is_pointer_v<T>)
        return value ? "ptr" : "null";
    else
        return std::to_string(value);
}

// Needed for functions without arguments, where join(args...) expands to join().
std::string join() { return {}; }
template <class T, class... Rest>
std::string join(T first, Rest... rest)
{
    // Builds the list from the front: join("U1", 3) gives "U1" in its quotes, then a comma, a
    // space and 3.
    std::string s = arg(first);
    if constexpr (sizeof...(rest) > 0)
        s += ", " + join(rest...);
    return s;
}

void logLine(std::string line)
{
    // The caller must hold the lock: the log and the hook fields are used here without taking it.
    State &s = S();
    s.log.push_back(line);
    if (s.log.size() > kLogLimit)
        s.log.pop_front();
    if (s.hook && !s.inHook) {
        // Calls the hook makes are still logged, but they find inHook set and do not start it
        // again, which would recurse without end.
        s.inHook = true;
        // The name is what stands before the first parenthesis. It is cut from this function's own
        // copy of the line, so a hook may clear the log without invalidating it.
        s.hook(line.substr(0, line.find('(')).c_str(), s.hookContext);
        s.inHook = false;
    }
}

void *resolve(const char *name)
{
    State &s = S();
    // The first forwarded call triggers the load. Later calls go straight to the lookup, or to
    // null when that load failed.
    if (!s.tried) {
        s.tried = true;
        if (!s.kavren.load("kavren_64", reinterpret_cast<const void *>(&resolve)))
            s.loadError = s.kavren.errorText();
    }
    return s.kavren.isLoaded() ? s.kavren.resolve(name) : nullptr;
}

// A function with an int result: an armed failure answers at once; a missing library or function
// answers -1.
template <class R, class... A>
R forward(const char *name, R (*)(A...), A... args)
{
    // The unnamed function pointer only supplies the types R and A. It must not be called: it
    // names this library's own export, so the call would come straight back here.
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const std::string call = std::string(name) + "(" + join(args...) + ")";
    auto armed = s.armed.find(name);
    if (armed != s.armed.end()) {
        // Copied out before the erase, which destroys the map entry.
        s.last = armed->second;
        s.injectedLast = true;
        // Erased before logging, so a hook that calls the same function again gets a forwarded
        // call and not the same failure.
        s.armed.erase(armed);
        logLine(call + " = " + std::to_string(s.last.result));
        return static_cast<R>(s.last.result);
    }
    // From here vexa_GetLastError asks the other library again, since an earlier injected error no
    // longer describes the latest call.
    s.injectedLast = false;
    auto *f = reinterpret_cast<R (*)(A...)>(resolve(name));
    R r = f ? f(args...) : static_cast<R>(-1);
    logLine(call + " = " + std::to_string(r));
    return r;
}

template <class... A>
void forwardVoid(const char *name, void (*)(A...), A... args)
{
    // Armed failures are not looked up, as there is no result to answer with. A function that
    // cannot be resolved is skipped, yet the call is still logged.
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.injectedLast = false;
    if (auto *f = reinterpret_cast<void (*)(A...)>(resolve(name)))
        f(args...);
    logLine(std::string(name) + "(" + join(args...) + ")");
}

// A function answering a text and a code through its last argument.
template <class... A>
const char *forwardText(const char *name, const char *(*)(A..., int *), A... args, int *code)
{
    // A parameter pack that is not last cannot be deduced, so callers spell out A, as in
    // forwardText<int *>. The trailing code pointer is left out of the logged arguments.
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.injectedLast = false;
    auto *f = reinterpret_cast<const char *(*)(A..., int *)>(resolve(name));
    const char *r = f ? f(args..., code) : nullptr;
    // With no function to call, nothing else would write the code.
    if (!f && code)
        *code = -1;
    logLine(std::string(name) + "(" + join(args...) + ")" + " = " + arg(r));
    return r;
}

} // namespace

VEXA_EXPORT int vexa_Initialize(const char *projectPath, const char *projectName, const char *controller, uint32_t initMode)
{
    // Held across the call and the updates after it, so another thread cannot see the new session
    // with the old single-TAP setting.
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    const int r = forward("vexa_Initialize", &::vexa_Initialize, projectPath, projectName, controller, initMode);
    // A failed initialisation counts as closed, even if a session was open before. An armed
    // failure with a nonzero result has the same effect.
    S().open = r == 0;
    S().singleTap = S().singleTapMode = 0;
    return r;
}
VEXA_EXPORT int vexa_CloseVexa(void)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    const int r = forward("vexa_CloseVexa", &::vexa_CloseVexa);
    // The session counts as closed whatever the call answered.
    S().open = false;
    S().singleTap = S().singleTapMode = 0;
    return r;
}
VEXA_EXPORT void vexa_SetSflHandle(SflHandle table, uint32_t startMode, uint32_t endMode)
{
    forwardVoid("vexa_SetSflHandle", &::vexa_SetSflHandle, table, startMode, endMode);
}
VEXA_EXPORT int vexa_ReadCNNData(void) { return forward("vexa_ReadCNNData", &::vexa_ReadCNNData); }
VEXA_EXPORT int vexa_SetScanFrequency(uint32_t kHz) { return forward("vexa_SetScanFrequency", &::vexa_SetScanFrequency, kHz); }
// The mode switches and queries leave the scan interface's result alone, so they leave a set or
// injected error in place too.
VEXA_EXPORT void vexa_SetIAMode(int mode)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    // forwardVoid clears the flag, so it is saved here and put back afterwards.
    const bool kept = S().injectedLast;
    forwardVoid("vexa_SetIAMode", &::vexa_SetIAMode, mode);
    S().injectedLast = kept;
}
VEXA_EXPORT int vexa_GetIAMode(void)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    const bool kept = S().injectedLast;
    const int r = forward("vexa_GetIAMode", &::vexa_GetIAMode);
    // The flag stays set if it was set before, or if this very call consumed an armed failure.
    S().injectedLast = kept || S().injectedLast;
    return r;
}
VEXA_EXPORT void vexa_SetFastMode(int on) { forwardVoid("vexa_SetFastMode", &::vexa_SetFastMode, on); }
VEXA_EXPORT int vexa_GetFastMode(void)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    const bool kept = S().injectedLast;
    const int r = forward("vexa_GetFastMode", &::vexa_GetFastMode);
    S().injectedLast = kept || S().injectedLast;
    return r;
}

VEXA_EXPORT const char *vexa_GetLastError(int *code)
{
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Reading does not clear the error, so repeated calls give the same text and code.
    if (s.injectedLast) {
        if (code)
            *code = s.last.result;
        logLine("vexa_GetLastError() = " + arg(s.last.text.c_str()));
        return s.last.text.c_str();
    }
    // Without the other library, the reason its load failed is the answer, with code -1.
    if (!resolve("vexa_GetLastError")) {
        if (code)
            *code = -1;
        logLine("vexa_GetLastError() = " + arg(s.loadError.c_str()));
        return s.loadError.c_str();
    }
    // The empty template list stands for no arguments besides the code.
    return forwardText<>("vexa_GetLastError", &::vexa_GetLastError, code);
}

VEXA_EXPORT const char *vexa_GetBoardList(int *count, int *code)
{
    return forwardText<int *>("vexa_GetBoardList", &::vexa_GetBoardList, count, code);
}
VEXA_EXPORT const char *vexa_GetDeviceList(const char *board, int *count, int *code)
{
    return forwardText<const char *, int *>("vexa_GetDeviceList", &::vexa_GetDeviceList, board, count, code);
}
VEXA_EXPORT const char *vexa_GetDriveVarList(int *count, int *code)
{
    return forwardText<int *>("vexa_GetDriveVarList", &::vexa_GetDriveVarList, count, code);
}
VEXA_EXPORT const char *vexa_GetSenseVarList(int *count, int *code)
{
    return forwardText<int *>("vexa_GetSenseVarList", &::vexa_GetSenseVarList, count, code);
}
VEXA_EXPORT int vexa_GetVarInfo(const char *name, int *code) { return forward("vexa_GetVarInfo", &::vexa_GetVarInfo, name, code); }
VEXA_EXPORT int vexa_GetDeviceTap(const char *board, const char *device, int *code)
{
    return forward("vexa_GetDeviceTap", &::vexa_GetDeviceTap, board, device, code);
}
VEXA_EXPORT const char *vexa_GetInstruction(const char *board, const char *device, const char *configuration, int *code)
{
    return forwardText<const char *, const char *, const char *>("vexa_GetInstruction", &::vexa_GetInstruction, board,
                                                                 device, configuration, code);
}
namespace {
// A pin named by an alias reaches the scan interface as the variable it stands for.
const char *variableOf(const char *name)
{
    // One lookup only: an alias of an alias is not followed. The result may point into the alias
    // map, so callers take the lock first and keep it through the forward. The log then shows the
    // variable, not the alias.
    const State &s = S();
    auto alias = name ? s.aliases.find(name) : s.aliases.end();
    return alias != s.aliases.end() ? alias->second.c_str() : name;
}
} // namespace

VEXA_EXPORT int vexa_DriveLow(const char *name)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    return forward("vexa_DriveLow", &::vexa_DriveLow, variableOf(name));
}
VEXA_EXPORT int vexa_DriveHigh(const char *name)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    return forward("vexa_DriveHigh", &::vexa_DriveHigh, variableOf(name));
}
VEXA_EXPORT int vexa_HighZ(const char *name)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    return forward("vexa_HighZ", &::vexa_HighZ, variableOf(name));
}
VEXA_EXPORT int vexa_GetVar(const char *name, int *code)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    return forward("vexa_GetVar", &::vexa_GetVar, variableOf(name), code);
}
VEXA_EXPORT int vexa_AccessBoard(void) { return forward("vexa_AccessBoard", &::vexa_AccessBoard); }
VEXA_EXPORT int vexa_FastModeSync(void) { return forward("vexa_FastModeSync", &::vexa_FastModeSync); }
VEXA_EXPORT int vexa_SetSingleTapMode(uint32_t tap, int on)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    const int r = forward("vexa_SetSingleTapMode", &::vexa_SetSingleTapMode, tap, on);
    // A refused switch leaves the record as it was. Tap 3 with on 1 records 3 and 1; tap 3 with on
    // 0 records 0 and 0.
    if (r == 0) {
        S().singleTapMode = on == 1 ? 1 : 0;
        S().singleTap = on == 1 ? static_cast<int>(tap) : 0;
    }
    return r;
}
VEXA_EXPORT int vexa_Scan(void) { return forward("vexa_Scan", &::vexa_Scan); }
VEXA_EXPORT int vexa_SetTapVoltage(int32_t tap, int32_t level, int32_t threshold)
{
    return forward("vexa_SetTapVoltage", &::vexa_SetTapVoltage, tap, level, threshold);
}
VEXA_EXPORT int vexa_SetTapVoltageEx(int32_t tap, int32_t level, int32_t threshold)
{
    return forward("vexa_SetTapVoltageEx", &::vexa_SetTapVoltageEx, tap, level, threshold);
}
VEXA_EXPORT int vexa_SetConfig(const char *name) { return forward("vexa_SetConfig", &::vexa_SetConfig, name); }
VEXA_EXPORT int vexa_CheckChain(uint32_t tap) { return forward("vexa_CheckChain", &::vexa_CheckChain, tap); }
VEXA_EXPORT int vexa_CheckChainInPlace(uint32_t tap)
{
    return forward("vexa_CheckChainInPlace", &::vexa_CheckChainInPlace, tap);
}

VEXA_EXPORT int32_t VexaSim_CallLogCount(void)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    return static_cast<int32_t>(S().log.size());
}

VEXA_EXPORT const char *VexaSim_CallLogLine(int32_t index)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    // An index out of range gives an empty text rather than null.
    if (index < 0 || static_cast<size_t>(index) >= S().log.size())
        return "";
    return S().log[static_cast<size_t>(index)].c_str();
}

VEXA_EXPORT void VexaSim_ClearCallLog(void)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    S().log.clear();
}

VEXA_EXPORT int32_t VexaSim_FailNext(const char *function, int32_t result, const char *text)
{
    // These are the functions that look up armed failures: those using forward, and vexa_AccessTap
    // with its own check. A new one must be added here before a test can make it fail.
    static const char *const kNames[] = {
        "vexa_Initialize", "vexa_CloseVexa", "vexa_ReadCNNData", "vexa_SetScanFrequency", "vexa_GetIAMode",
        "vexa_GetFastMode", "vexa_GetVarInfo", "vexa_GetDeviceTap", "vexa_DriveLow", "vexa_DriveHigh", "vexa_HighZ",
        "vexa_GetVar", "vexa_AccessBoard", "vexa_FastModeSync", "vexa_SetSingleTapMode", "vexa_Scan",
        "vexa_SetTapVoltage", "vexa_SetTapVoltageEx", "vexa_SetConfig", "vexa_AccessTap", "vexa_CheckChain", "vexa_CheckChainInPlace"};
    if (!function)
        return 1;
    for (const char *name : kNames)
        if (std::string(name) == function) {
            std::lock_guard<std::recursive_mutex> guard(S().lock);
            S().armed[name] = Failure{result, text ? text : ""};
            return 0;
        }
    return 1;
}

VEXA_EXPORT void VexaSim_Reset(void)
{
    // The loaded library, the open flag, the single-TAP setting and the multi-scan tables survive
    // a reset.
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    S().log.clear();
    S().armed.clear();
    S().injectedLast = false;
    S().aliases.clear();
    S().hook = nullptr;
}

// The run time's own operations, built on the forwarded scan interface.

VEXA_EXPORT void vexa_SetLastError(const char *text, int code)
{
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Uses the same slot as injected failures, so the next forwarded call that does not preserve
    // the flag ends it.
    s.last = Failure{code, text ? text : ""};
    s.injectedLast = true;
    logLine("vexa_SetLastError(" + join(text, code) + ")");
}

VEXA_EXPORT int vexa_GetSingleTapMode(int *tap, int *mode)
{
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Without an open session the answer is 8, and neither output is written.
    const int r = s.open ? 0 : 8;
    if (!r) {
        if (tap)
            *tap = s.singleTap;
        if (mode)
            *mode = s.singleTapMode;
    }
    logLine("vexa_GetSingleTapMode(" + join(tap, mode) + ") = " + std::to_string(r));
    return r;
}

VEXA_EXPORT const char *vexa_GetVarByAlias(const char *name, int *code)
{
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    int r = 0;
    auto alias = name ? s.aliases.find(name) : s.aliases.end();
    if (alias != s.aliases.end()) {
        s.aliasAnswer = alias->second;
    } else if (name) {
        // Not an alias: the name stands for itself when it is a variable of the project (one
        // with a cell; no flags at all means no such variable).
        const int flags = vexa_GetVarInfo(name, &r);
        // Code 8 passes through unchanged; any other error, or no flags, becomes 10. With the
        // library missing, flags is -1 and r is still 0, which also ends as 10.
        if ((r != 0 && r != 8) || (r == 0 && flags <= 0))
            r = 10;
        s.aliasAnswer = r ? "" : name;
    } else {
        r = 10;
        s.aliasAnswer.clear();
    }
    if (r == 10) {
        // Set after the vexa_GetVarInfo query, whose forward would otherwise clear it again.
        s.last = Failure{10, std::string("unknown variable '") + (name ? name : "") + "'"};
        s.injectedLast = true;
    }
    if (code)
        *code = r;
    logLine("vexa_GetVarByAlias(" + join(name) + ") = " + arg(s.aliasAnswer.c_str()));
    return s.aliasAnswer.c_str();
}

VEXA_EXPORT int vexa_DriveVar(const char *name, int level)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    logLine("vexa_DriveVar(" + join(name, level) + ")");
    // Aliases and armed failures take effect in the inner call: arming vexa_DriveLow makes a drive
    // to level 0 fail. Any nonzero level is high.
    return level ? vexa_DriveHigh(name) : vexa_DriveLow(name);
}

VEXA_EXPORT int vexa_AccessTap(int tap)
{
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    logLine("vexa_AccessTap(" + join(tap) + ")");
    // Checked before the mode is touched, so an injected failure needs no restoring.
    auto armed = s.armed.find("vexa_AccessTap");
    if (armed != s.armed.end()) {
        s.last = armed->second;
        s.injectedLast = true;
        s.armed.erase(armed);
        return s.last.result;
    }
    // One scan of that TAP's chain: single-TAP mode for the scan, then the setting found before.
    const int savedTap = s.singleTap, savedMode = s.singleTapMode;
    int r = vexa_SetSingleTapMode(static_cast<uint32_t>(tap), 1);
    if (!r)
        r = vexa_AccessBoard();
    // Runs after a failed scan as well, and r keeps the first error. If TAP 2 was already in
    // single mode and TAP 2 is asked for, there is nothing to restore.
    if (savedMode != 1 || savedTap != tap)
        vexa_SetSingleTapMode(static_cast<uint32_t>(savedTap), savedMode);
    return r;
}

namespace {
int multiPin(const char *pin)
{
    const State &s = S();
    // The comparison is exact and does not resolve aliases: a pin must be named as it was in the
    // list. A null pin finds nothing.
    for (size_t i = 0; pin && i < s.multiPins.size(); ++i)
        if (s.multiPins[i] == pin)
            return static_cast<int>(i);
    return -1;
}

int planRun(const char *pin, uint32_t first, uint32_t count, int level)
{
    State &s = S();
    const int i = multiPin(pin);
    // Subtracting after the first test avoids a wrap that first + count could have. With 10 steps,
    // first 8 and count 3 is refused since only 2 remain; first 10 with count 0 is accepted and
    // changes nothing.
    if (i < 0 || first > s.multiPlan[i].size() || count > s.multiPlan[i].size() - first)
        return 2;
    // A later run overwrites an earlier one where they overlap.
    for (uint32_t k = first; k < first + count; ++k)
        s.multiPlan[i][k] = level;
    return 0;
}
} // namespace

VEXA_EXPORT int vexa_PrepareMultiScan(uint32_t steps, const char *pinList)
{
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    logLine("vexa_PrepareMultiScan(" + join(steps, pinList) + ")");
    s.multiPins.clear();
    // A null list answers 2 even without a session; a given list without one answers 8.
    if (!pinList || !s.open)
        return pinList ? 8 : 2;
    // Comma-separated pin names; the list may end in an empty entry.
    std::string list = pinList;
    size_t start = 0;
    // The bound includes list.size() so that the end after a last comma is visited: "A,B," gives A
    // and B, while "A,,B" meets an empty entry with a comma behind it and answers 2.
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string pin = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (pin.empty() && comma != std::string::npos)
            return 2;
        if (!pin.empty())
            s.multiPins.push_back(pin);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    s.multiPlan.assign(s.multiPins.size(), std::vector<int>(steps, -2));
    // The -1 marks a step not yet scanned, which vexa_GetVarMultiScan reports as code 2.
    s.multiCapture.assign(s.multiPins.size(), std::vector<int>(steps, -1));
    return 0;
}

VEXA_EXPORT int vexa_DriveVarMultiScan(const char *pin, uint32_t first, uint32_t count, int level)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    logLine("vexa_DriveVarMultiScan(" + join(pin, first, count, level) + ")");
    return planRun(pin, first, count, level ? 1 : 0);
}

VEXA_EXPORT int vexa_HighZMultiScan(const char *pin, uint32_t first, uint32_t count)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    logLine("vexa_HighZMultiScan(" + join(pin, first, count) + ")");
    return planRun(pin, first, count, -1);
}

VEXA_EXPORT int vexa_AccessBoardMultiScan(uint32_t steps, uint32_t chains)
{
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    logLine("vexa_AccessBoardMultiScan(" + join(steps, chains) + ")");
    // All rows have the same length, so the first one stands for them. Fewer steps than prepared
    // may be run, but not more.
    if (s.multiPlan.empty() || steps > s.multiPlan[0].size())
        return 2;
    // One real scan per step: the step's drives are noted, the scan applies them and captures
    // every pin as it was before them.
    const int ia = vexa_GetIAMode();
    vexa_SetIAMode(0);
    int r = 0;
    for (uint32_t step = 0; !r && step < steps; ++step) {
        // The first error stops the drives, the scan and the reads of this step, and all later
        // steps.
        for (size_t i = 0; !r && i < s.multiPins.size(); ++i) {
            const char *pin = s.multiPins[i].c_str();
            // Driving high from step 1 for 2 of 4 steps gives the row -2, 1, 1, -2; the -2 steps
            // issue no call for the pin.
            switch (s.multiPlan[i][step]) {
            case -1: r = vexa_HighZ(pin); break;
            case 0: r = vexa_DriveLow(pin); break;
            case 1: r = vexa_DriveHigh(pin); break;
            default: break;
            }
        }
        if (!r)
            r = vexa_AccessBoard();
        // Because the capture precedes the drives, a level set in step 1 can first be seen in step
        // 2.
        for (size_t i = 0; !r && i < s.multiPins.size(); ++i) {
            int code = 0;
            const int level = vexa_GetVar(s.multiPins[i].c_str(), &code);
            r = code;
            s.multiCapture[i][step] = level;
        }
    }
    // Reached on failure too. vexa_SetIAMode keeps an injected error in place, so the caller can
    // still read why a step failed.
    vexa_SetIAMode(ia);
    return r;
}

VEXA_EXPORT int vexa_GetVarMultiScan(const char *pin, uint32_t step, int *code)
{
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const int i = multiPin(pin);
    int r = 0, level = -1;
    // An unknown pin, a step beyond the table and a step without a captured level all give level
    // -1 and code 2.
    if (i < 0 || step >= s.multiCapture[i].size() || s.multiCapture[i][step] < 0)
        r = 2;
    else
        level = s.multiCapture[i][step];
    if (code)
        *code = r;
    logLine("vexa_GetVarMultiScan(" + join(pin, step) + ") = " + std::to_string(level));
    return level;
}

VEXA_EXPORT void VexaSim_SetAlias(const char *alias, const char *variable)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    if (!alias)
        return;
    // Setting an alias again replaces its variable. The target is not checked here; an unknown one
    // shows only when it is used.
    if (variable)
        S().aliases[alias] = variable;
    else
        S().aliases.erase(alias);
}

VEXA_EXPORT void VexaSim_SetCallHook(VexaSimCallHook hook, void *context)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    S().hook = hook;
    S().hookContext = context;
}
