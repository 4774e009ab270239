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

#define VEXA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Failure {
    int32_t result;
    std::string text;
};

struct State {
    std::recursive_mutex lock;
    qvp::Library kavren;
    bool tried = false;
    std::string loadError;
    std::deque<std::string> log;
    std::map<std::string, Failure> armed;
    bool injectedLast = false; // the last call answered an armed failure
    Failure last{0, {}};
};

State &S()
{
    static State s;
    return s;
}

constexpr size_t kLogLimit = 100000;

template <class T>
std::string arg(T value)
{
    if constexpr (std::is_same_v<T, const char *>)
        return value ? "\"" + std::string(value) + "\"" : "null";
    else if constexpr (std::is_pointer_v<T>)
        return value ? "ptr" : "null";
    else
        return std::to_string(value);
}

std::string join() { return {}; }
template <class T, class... Rest>
std::string join(T first, Rest... rest)
{
    std::string s = arg(first);
    if constexpr (sizeof...(rest) > 0)
        s += ", " + join(rest...);
    return s;
}

void logLine(std::string line)
{
    State &s = S();
    s.log.push_back(std::move(line));
    if (s.log.size() > kLogLimit)
        s.log.pop_front();
}

void *resolve(const char *name)
{
    State &s = S();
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
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const std::string call = std::string(name) + "(" + join(args...) + ")";
    auto armed = s.armed.find(name);
    if (armed != s.armed.end()) {
        s.last = armed->second;
        s.injectedLast = true;
        s.armed.erase(armed);
        logLine(call + " = " + std::to_string(s.last.result));
        return static_cast<R>(s.last.result);
    }
    s.injectedLast = false;
    auto *f = reinterpret_cast<R (*)(A...)>(resolve(name));
    R r = f ? f(args...) : static_cast<R>(-1);
    logLine(call + " = " + std::to_string(r));
    return r;
}

template <class... A>
void forwardVoid(const char *name, void (*)(A...), A... args)
{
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
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.injectedLast = false;
    auto *f = reinterpret_cast<const char *(*)(A..., int *)>(resolve(name));
    const char *r = f ? f(args..., code) : nullptr;
    if (!f && code)
        *code = -1;
    logLine(std::string(name) + "(" + join(args...) + ")" + " = " + arg(r));
    return r;
}

} // namespace

VEXA_EXPORT int vexa_Initialize(const char *projectPath, const char *projectName, const char *controller, uint32_t initMode)
{
    return forward("vexa_Initialize", &::vexa_Initialize, projectPath, projectName, controller, initMode);
}
VEXA_EXPORT int vexa_CloseVexa(void) { return forward("vexa_CloseVexa", &::vexa_CloseVexa); }
VEXA_EXPORT void vexa_SetSflHandle(SflHandle table, uint32_t startMode, uint32_t endMode)
{
    forwardVoid("vexa_SetSflHandle", &::vexa_SetSflHandle, table, startMode, endMode);
}
VEXA_EXPORT int vexa_ReadCNNData(void) { return forward("vexa_ReadCNNData", &::vexa_ReadCNNData); }
VEXA_EXPORT int vexa_SetScanFrequency(uint32_t kHz) { return forward("vexa_SetScanFrequency", &::vexa_SetScanFrequency, kHz); }
VEXA_EXPORT void vexa_SetIAMode(int mode) { forwardVoid("vexa_SetIAMode", &::vexa_SetIAMode, mode); }
VEXA_EXPORT int vexa_GetIAMode(void) { return forward("vexa_GetIAMode", &::vexa_GetIAMode); }
VEXA_EXPORT void vexa_SetFastMode(int on) { forwardVoid("vexa_SetFastMode", &::vexa_SetFastMode, on); }
VEXA_EXPORT int vexa_GetFastMode(void) { return forward("vexa_GetFastMode", &::vexa_GetFastMode); }

VEXA_EXPORT const char *vexa_GetLastError(int *code)
{
    State &s = S();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.injectedLast) {
        if (code)
            *code = s.last.result;
        logLine("vexa_GetLastError() = " + arg(s.last.text.c_str()));
        return s.last.text.c_str();
    }
    if (!resolve("vexa_GetLastError")) {
        if (code)
            *code = -1;
        logLine("vexa_GetLastError() = " + arg(s.loadError.c_str()));
        return s.loadError.c_str();
    }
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
VEXA_EXPORT int vexa_DriveLow(const char *name) { return forward("vexa_DriveLow", &::vexa_DriveLow, name); }
VEXA_EXPORT int vexa_DriveHigh(const char *name) { return forward("vexa_DriveHigh", &::vexa_DriveHigh, name); }
VEXA_EXPORT int vexa_HighZ(const char *name) { return forward("vexa_HighZ", &::vexa_HighZ, name); }
VEXA_EXPORT int vexa_GetVar(const char *name, int *code) { return forward("vexa_GetVar", &::vexa_GetVar, name, code); }
VEXA_EXPORT int vexa_AccessBoard(void) { return forward("vexa_AccessBoard", &::vexa_AccessBoard); }
VEXA_EXPORT int vexa_FastModeSync(void) { return forward("vexa_FastModeSync", &::vexa_FastModeSync); }
VEXA_EXPORT int vexa_SetSingleTapMode(uint32_t tap, int on)
{
    return forward("vexa_SetSingleTapMode", &::vexa_SetSingleTapMode, tap, on);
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

VEXA_EXPORT int32_t VexaSim_CallLogCount(void)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    return static_cast<int32_t>(S().log.size());
}

VEXA_EXPORT const char *VexaSim_CallLogLine(int32_t index)
{
    std::lock_guard<std::recursive_mutex> guard(S().lock);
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
    static const char *const kNames[] = {
        "vexa_Initialize", "vexa_CloseVexa", "vexa_ReadCNNData", "vexa_SetScanFrequency", "vexa_GetIAMode",
        "vexa_GetFastMode", "vexa_GetVarInfo", "vexa_GetDeviceTap", "vexa_DriveLow", "vexa_DriveHigh", "vexa_HighZ",
        "vexa_GetVar", "vexa_AccessBoard", "vexa_FastModeSync", "vexa_SetSingleTapMode", "vexa_Scan",
        "vexa_SetTapVoltage", "vexa_SetTapVoltageEx", "vexa_SetConfig"};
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
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    S().log.clear();
    S().armed.clear();
    S().injectedLast = false;
}
