// Program and test runs: preparation, start, status polling with the caller's callback, stopping,
// the failing TAPs; saving the result memory.
#include "internal.h"

#include <qvplatform/clock.h>
#include <qvplatform/writefile.h>

#include <algorithm>

namespace clk = qvp::clock;

namespace jestrak {

namespace {

enum class RunKind { Program, Test };

// Ends a run early: 0 stopped, 1 the poller did not end or the controller could not be stopped or
// read, 2 the controller still runs 1000 ms after the stop command.
int stopRun(ICLHandle& s)
{
    s.runEnded.store(1);
    if (!waitForPollers(s))
        return 1;
    if (dev(s, JDI_StopController) != 0)
        return 1;
    const std::int64_t deadline = clk::nowMs() + 1000;
    for (;;) {
        std::uint32_t status = 0;
        if (dev(s, JDI_GetControllerStatus, &status) != 0)
            return 1;
        if (clk::nowMs() > deadline)
            return 2;
        if (status != 3)
            return 0;
        clk::yield();
    }
}

// The code of an abort by the callback, after stopping the controller.
std::uint32_t abortCode(ICLHandle& s)
{
    switch (stopRun(s)) {
    case 0: return kStopOnUserRequest;
    case 2: return kStopTimeout;
    default: return kWriteRegister;
    }
}

// Calls the callback with the permit raised, so that the callback may call the operations that
// accept it. True when the callback asks to abort.
template <class Call>
bool callWithPermit(ICLHandle& s, Call&& call, const std::int32_t& stop)
{
    s.callbackPermit.fetch_add(1);
    std::int32_t rc = 0;
    try {
        rc = call();
    } catch (...) {
        s.callbackPermit.fetch_sub(1);
        throw;
    }
    s.callbackPermit.fetch_sub(1);
    return rc != 0 || stop != 0;
}

// Failing TAPs of an error value: bits 4-7, or every TAP of the mask when those are clear.
std::uint32_t failingTaps(std::uint32_t error, std::uint32_t tapMask)
{
    const std::uint32_t taps = (error >> 4) & 15;
    return taps ? taps : tapMask;
}

// Writes a deferred program section into memory 0 with addressed writes.
std::uint32_t writeDeferredProgram(ICLHandle& s, const std::vector<std::uint8_t>& program)
{
    for (std::size_t done = 0; done < program.size();) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, program.size() - done));
        if (dev(s, JDI_WriteCtrlMemory, 0u, static_cast<std::uint32_t>(done), n,
                static_cast<const void*>(program.data() + done)) != 0)
            return kWriteRegister;
        done += n;
    }
    return 0;
}

// The checks and settings before a run (0, or the error code). The controller type is returned.
std::uint32_t prepareRun(ICLHandle& s, RunKind kind, std::uint32_t tapMask, std::uint32_t clockMode,
                         std::uint32_t frequencyKHz, std::int32_t* controllerType)
{
    if (s.rvmSize == kNoBsx)
        return kNoBsxLoaded;
    if ((tapMask & 15u) == 0)
        return kNoTapEnabled;
    std::int32_t type = -1;
    if (dev(s, JDI_GetControllerType, &type) != 0)
        return kReadRegister;
    if (kind == RunKind::Program && type == 1)
        return kNotOnQv5802;
    if (type == -1)
        return kNoController;
    *controllerType = type;
    std::int32_t pod = -1;
    if (dev(s, JDI_GetPodType, &pod) != 0)
        return kReadRegister;
    if (pod == -1)
        return kPodNotDetected;
    if (s.programsDeferred == 1) {
        const std::vector<std::uint8_t>* program = nullptr;
        if (pod == 0)
            program = &s.pod0Program;
        else if (pod == 1)
            program = &s.pod1Program;
        else if (pod == 2 || pod == 3)
            return kInvalidPodType;
        else
            return kUnknownPodType;
        if (program->empty())
            return kNoTestProgram; // the controller would run the program it still holds
        if (const std::uint32_t code = writeDeferredProgram(s, *program))
            return code; // the sections stay for another try
        std::vector<std::uint8_t>().swap(s.pod0Program);
        std::vector<std::uint8_t>().swap(s.pod1Program);
        s.programsDeferred = 0;
    }
    // A TAP beyond the pod's TAP count leaves the type as it was (0 before the first TAP).
    std::int32_t tapType = 0;
    for (std::int32_t tap = 1; tap <= 4; ++tap) {
        if (!(tapMask & (1u << (tap - 1))))
            continue;
        if (dev(s, JDI_GetTapType, tap, &tapType) != 0)
            return kReadRegister;
        if (tapType == -1)
            return kTapNotDetected;
    }
    const std::uint32_t rc =
        dev(s, JDI_CheckCtrlFrequency, clockMode, static_cast<std::int32_t>(frequencyKHz));
    if (rc == 11)
        return kFrequencyRange;
    if (rc != 0)
        return kind == RunKind::Program ? kReadRegister : kSystemError;
    return 0;
}

std::int32_t programRun(ICLHandle& s, ProgramRun& run)
{
    std::int32_t type = -1;
    if (const std::uint32_t code = prepareRun(s, RunKind::Program, run.tapMask, run.clockMode, run.frequencyKHz, &type))
        return fail(code);
    const std::uint32_t imageCounter = run.imageAddress - (run.learn == 0 ? 1u : 0u);
    const std::uint32_t immediate = run.immediateAddress - (type == 0 ? 1u : 0u);
    if (dev(s, JDI_WriteCtrlCounter, 2u, imageCounter) != 0 || dev(s, JDI_WriteCtrlCounter, 4u, immediate) != 0)
        return fail(kWriteRegister);

    s.runEnded.store(0);
    struct EndRun {
        ICLHandle& s;
        ~EndRun() { s.runEnded.store(1); }
    } endRun{s};

    if (dev(s, JDI_WriteCtrlCounter, 0u, run.startAddress) != 0 || dev(s, JDI_SetRunMode, 0u) != 0
        || dev(s, JDI_SetLearnMode, run.learn ? 4u : 0u) != 0 || dev(s, JDI_SetTapEnable, run.tapMask << 4) != 0
        || dev(s, JDI_ClearError, 31u) != 0 || dev(s, JDI_StartController) != 0)
        return fail(kWriteRegister);

    std::int32_t stop = 0;
    bool watchdogStop = false;
    for (;;) {
        std::uint32_t status = 0;
        if (dev(s, JDI_GetControllerStatus, &status) != 0) {
            stopRun(s);
            return fail(kReadRegister);
        }
        if (status == 0)
            break;
        if (status == 3) {
            std::uint32_t error = 0;
            if (dev(s, JDI_GetError, &error) != 0) {
                stopRun(s);
                return fail(kReadRegister);
            }
            if (error & 4) { // the watchdog
                const int stopped = stopRun(s);
                if (stopped == 1)
                    return fail(kWriteRegister);
                if (stopped == 2)
                    return fail(kSystemError);
                watchdogStop = true;
                break;
            }
            if (run.callback) {
                const bool abort = callWithPermit(
                    s, [&] { return run.callback(&s, run.userData, run.imageAddress, &stop); }, stop);
                if (abort)
                    return fail(abortCode(s));
            }
        }
        clk::yield();
    }

    s.runEnded.store(1);
    std::uint32_t error = 0;
    if (dev(s, JDI_GetError, &error) != 0)
        return fail(kReadRegister);
    error &= 0xFF;
    if (error != 0) {
        run.failTaps = failingTaps(error, run.tapMask);
        setLastError(kClassFailed, (error & 4) ? kWatchdog : kClassFailed);
    } else if (watchdogStop) {
        run.failTaps = run.tapMask;
        setLastError(kClassFailed, kWatchdog);
    } else {
        run.failTaps = 0;
    }
    return 0;
}

// The outcome of a test mode's run: ok, or failed with a code (0 when it set none).
struct ModeResult {
    bool ok = true;
    std::uint32_t code = 0;
};

ModeResult failedRun(std::uint32_t code = 0)
{
    return ModeResult{false, code};
}

ModeResult straightRun(ICLHandle& s, TestRun& run)
{
    if (dev(s, JDI_WriteCtrlCounter, 0u, run.startAddress) != 0 || dev(s, JDI_SetRunMode, 0u) != 0
        || dev(s, JDI_SetLearnMode, 0u) != 0 || dev(s, JDI_SetTapEnable, run.tapMask << 4) != 0
        || dev(s, JDI_ClearError, 31u) != 0 || dev(s, JDI_StartController) != 0)
        return failedRun();
    if (run.frequencyKHz < 10)
        clk::sleepMs(50);
    std::int32_t stop = 0;
    for (;;) {
        if (run.callback
            && callWithPermit(s, [&] { return run.callback(&s, run.userData, run.testMode, 0, &stop); }, stop))
            return failedRun(abortCode(s));
        std::uint32_t status = 0;
        if (dev(s, JDI_GetControllerStatus, &status) != 0) {
            stopRun(s);
            return failedRun();
        }
        if (status != 3)
            return ModeResult{};
        clk::yield();
    }
}

// Runs that halt at stop points (run mode 8 halts with status 2, run mode 4 with status 1); the
// error values found at the stops are collected.
ModeResult runWithStops(ICLHandle& s, TestRun& run, std::uint32_t runMode, std::uint32_t stopStatus,
                        std::uint32_t* collected)
{
    if (dev(s, JDI_WriteCtrlCounter, 0u, run.startAddress) != 0 || dev(s, JDI_SetRunMode, runMode) != 0
        || dev(s, JDI_SetLearnMode, 0u) != 0 || dev(s, JDI_ClearError, 31u) != 0
        || dev(s, JDI_SetTapEnable, run.tapMask << 4) != 0 || dev(s, JDI_StartController) != 0)
        return failedRun();
    std::int32_t stop = 0;
    for (;;) {
        if (run.callback
            && callWithPermit(s, [&] { return run.callback(&s, run.userData, run.testMode, 0, &stop); }, stop))
            return failedRun(abortCode(s));
        std::uint32_t status = 0;
        if (dev(s, JDI_GetControllerStatus, &status) != 0) {
            stopRun(s);
            return failedRun();
        }
        if (status == 0)
            return ModeResult{};
        if (status != stopStatus)
            continue;
        if (run.frequencyKHz < 50)
            clk::sleepMs(50);
        std::uint32_t error = 0;
        if (dev(s, JDI_GetError, &error) != 0) {
            stopRun(s);
            return failedRun();
        }
        if (error != 0) {
            *collected |= error;
            run.failTaps = failingTaps(error, run.tapMask);
        } else {
            run.failTaps = 0;
        }
        if (run.callback
            && callWithPermit(s, [&] { return run.callback(&s, run.userData, run.testMode, 1, &stop); }, stop))
            return failedRun(abortCode(s));
        if (dev(s, JDI_ClearError, 31u) != 0 || dev(s, JDI_StartController) != 0) {
            stopRun(s);
            return failedRun();
        }
    }
}

std::int32_t testRun(ICLHandle& s, TestRun& run)
{
    std::int32_t type = -1;
    if (const std::uint32_t code = prepareRun(s, RunKind::Test, run.tapMask, run.clockMode, run.frequencyKHz, &type))
        return fail(code);
    run.failTaps = 0;
    s.runEnded.store(0);
    struct EndRun {
        ICLHandle& s;
        ~EndRun() { s.runEnded.store(1); }
    } endRun{s};

    std::uint32_t collected = 0;
    ModeResult result;
    switch (run.testMode) {
    case 1: result = straightRun(s, run); break;
    case 2: result = runWithStops(s, run, 8, 2, &collected); break;
    case 3: result = runWithStops(s, run, 4, 1, &collected); break;
    default: return fail(kInvalidParameter);
    }
    s.runEnded.store(1);
    clk::yield();
    if (!result.ok)
        return fail(result.code ? result.code : kSystemError);
    std::uint32_t error = 0;
    if (dev(s, JDI_GetError, &error) != 0)
        return fail(kReadRegister);
    error |= collected;
    if (error != 0)
        run.failTaps = failingTaps(error, run.tapMask);
    // A run that the watchdog ended went only part of the way: its results are incomplete, which
    // the last error tells as the program run's does.
    if (error & 4)
        setLastError(kClassFailed, kWatchdog);
    return 0;
}

} // namespace

} // namespace jestrak

using namespace jestrak;

JESTRAK_EXPORT int32_t Jestrakx_Program(ICLHandle* session, ProgramRun* run)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (!run)
            return fail(kInvalidParameter);
        return programRun(s, *run);
    });
}

JESTRAK_EXPORT int32_t Jestrakx_Test(ICLHandle* session, TestRun* run)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (!run)
            return fail(kInvalidParameter);
        return testRun(s, *run);
    });
}

JESTRAK_EXPORT int32_t Jestrakx_SaveRvm(ICLHandle* session, const char* path)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (s.rvmSize == kNoBsx)
            return fail(kNoBsxLoaded);
        if (!path)
            return fail(kInvalidParameter);
        qvp::StreamBeside file(path);
        if (!file.get())
            return fail(kOpenFile);
        std::vector<std::uint8_t> buffer;
        if (!allocate(buffer, std::min(kBlock, s.rvmSize)))
            return fail(kReadRegister);
        // A short write or a failed close (a full disk) is a failed write, not a failed read of the
        // controller: the caller is told which of the two it was.
        for (std::uint32_t done = 0; done < s.rvmSize;) {
            const std::uint32_t n = std::min(kBlock, s.rvmSize - done);
            if (dev(s, JDI_ReadCtrlMemory, 5u, done, n, static_cast<void*>(buffer.data())) != 0)
                return fail(kReadRegister);
            if (std::fwrite(buffer.data(), 1, n, file.get()) != n)
                return fail(kWriteFile);
            done += n;
        }
        if (!file.commit())
            return fail(kWriteFile);
        return 0;
    });
}
