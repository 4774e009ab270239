// The default-session API: every session operation without the session argument, on one
// process-wide session. Two gates: A serialises the calls of the process, B lets the two calls that a
// run's callback may make (Jestrak_ReadImAddr, Jestrak_CheckButton) pass while a run holds A.
#include "internal.h"

namespace jestrak {
namespace {

// Runs the session operations on a single session shared by the whole process, for callers that
// hold no handle. A wrapper takes a gate, checks that a session is open, passes it with the
// arguments to the session operation and reduces the result to 0 or 1. Gates refuse rather than
// wait, so a caller must be ready to get 1 and try again. Opening and closing hold both gates,
// which keeps the session pointer from changing under a running call. The two BSX information
// calls need neither gate nor session.
std::atomic<std::int32_t> g_gateA{1};
// Like gate A it holds 1 when free and 0 when taken; calls refused meanwhile push it below 0 for a
// moment.
std::atomic<std::int32_t> g_gateB{1};
// Either 0 or 1, since opening is refused unless it is 0. It changes only while both gates are
// held.
std::atomic<std::int32_t> g_open{0};
// Valid only while g_open is not 0, so g_open has to be tested first.
std::atomic<ICLHandle*> g_defaultSession{nullptr};

// Takes a gate: the atomic decrement must give 0, else it is given back at once.
bool take(std::atomic<std::int32_t>& gate)
{
    // fetch_sub returns the old value, hence the extra 1. From 1 the gate is taken; a second
    // caller goes from 0 to -1 and is refused. Exactly one caller can see the step from 1 to 0.
    if (gate.fetch_sub(1) - 1 == 0)
        return true;
    // Without this the count would stay too low, and the holder's give could not bring it back to
    // 1.
    gate.fetch_add(1);
    return false;
}

// Only for a caller whose take succeeded; an extra give would raise the count to 2, and the next
// take would then fail.
void give(std::atomic<std::int32_t>& gate)
{
    gate.fetch_add(1);
}

// A gated call: refused (1, the last error untouched) while the gate is held or no default session
// is open; else the session operation's result reduced to 0 or 1.
template <class Call>
std::int32_t gated(std::atomic<std::int32_t>& gate, Call&& call)
{
    if (!take(gate))
        return 1;
    std::int32_t rc = 1;
    // Looked at only after the gate is taken, so a close cannot free the session between this test
    // and the call.
    if (g_open.load() != 0)
        rc = call(g_defaultSession.load()) == 0 ? 0 : 1;
    give(gate);
    return rc;
}

// The gate is not reentrant: a call through it from inside a run's callback is refused, because
// the run still holds it.
template <class Call>
std::int32_t gatedA(Call&& call)
{
    return gated(g_gateA, std::forward<Call>(call));
}

// Independent of gate A, but calls through it still exclude one another and also opening and
// closing.
template <class Call>
std::int32_t gatedB(Call&& call)
{
    return gated(g_gateB, std::forward<Call>(call));
}

// The caller's user value and callback, held for the length of a run.
struct TestPair {
    void* userValue;
    DefaultTestCallback callback;
};
struct ProgramPair {
    void* userValue;
    DefaultProgramCallback callback;
};

// Puts the caller's own user value back in place of the pair and drops the session handle, which
// default-session callers do not know. The return value and the stop flag pass through unchanged.
int32_t testCallbackAdapter(ICLHandle*, void* pair, uint32_t testMode, uint32_t phase, int32_t* stop)
{
    const auto* p = static_cast<const TestPair*>(pair);
    return p->callback(p->userValue, testMode, phase, stop);
}

// The pair must have the type that defaultRun was instantiated with, as the cast from void* checks
// nothing.
int32_t programCallbackAdapter(ICLHandle*, void* pair, uint32_t imageAddress, int32_t* stop)
{
    const auto* p = static_cast<const ProgramPair*>(pair);
    return p->callback(p->userValue, imageAddress, stop);
}

// The fields that only one kind of run has.
void copyRunDetails(const DefaultTestRun& run, TestRun& sessionRun)
{
    sessionRun.testMode = run.testMode;
}

// Chosen by overload from the type of the run, which lets defaultRun serve both kinds with one
// body.
void copyRunDetails(const DefaultProgramRun& run, ProgramRun& sessionRun)
{
    sessionRun.learn = run.learn;
    sessionRun.imageAddress = run.imageAddress;
    sessionRun.immediateAddress = run.immediateAddress;
}

// Both gates held for the call (opening and closing the default session); refused (1) while either
// is held.
template <class Call>
std::int32_t withBothGates(Call&& call)
{
    if (!take(g_gateA))
        return 1;
    // Gate A has to go back when B is refused, or every later call through A would be refused as
    // well. As neither take waits, holding one gate while trying the other cannot deadlock.
    if (!take(g_gateB)) {
        give(g_gateA);
        return 1;
    }
    const std::int32_t rc = call();
    give(g_gateB);
    give(g_gateA);
    return rc;
}

// A run of the default session: the caller's run copied into the session's run with the pair as
// its user data and the adapter as its callback; the failing TAPs come back on success.
template <class SessionRun, class Pair, class DefaultRun, class Adapter, class Operation>
std::int32_t defaultRun(DefaultRun* run, Adapter adapter, Operation operation)
{
    return gatedA([&](ICLHandle* s) -> std::int32_t {
        // A null run is handed on as null, so the session operation decides the outcome and the
        // last error.
        if (!run)
            return operation(s, static_cast<SessionRun*>(nullptr));
        // Lives on this stack frame, so the session must not use its user data after the operation
        // has returned.
        Pair pair{run->userValue, run->callback};
        SessionRun sessionRun{};
        sessionRun.userData = &pair;
        sessionRun.tapMask = run->tapMask;
        sessionRun.reserved = run->reserved;
        sessionRun.startAddress = run->startAddress;
        sessionRun.frequencyKHz = run->frequencyKHz;
        sessionRun.clockMode = run->clockMode;
        sessionRun.failTaps = run->failTaps;
        copyRunDetails(*run, sessionRun);
        // The adapter is passed only when the caller gave a callback. Otherwise the session would
        // call the adapter, which would jump through a null pointer.
        sessionRun.callback = run->callback ? adapter : nullptr;
        const std::int32_t rc = operation(s, &sessionRun);
        // After a failed run the caller's failTaps keeps the value it had on entry.
        if (rc == 0)
            run->failTaps = sessionRun.failTaps;
        return rc;
    });
}

} // namespace
} // namespace jestrak

using namespace jestrak;

JESTRAK_EXPORT int32_t Jestrak_Open(const char* interfaceName)
{
    return withBothGates([&]() -> std::int32_t {
        // Tested before the new session is created, so a second open leaves the first session in
        // place and creates nothing that would have to be closed again.
        if (g_open.load() != 0)
            return 1;
        ICLHandle* s = Jestrakx_Open(interfaceName);
        if (!s)
            return 1;
        g_defaultSession.store(s);
        g_open.fetch_add(1);
        return 0;
    });
}

JESTRAK_EXPORT int32_t Jestrak_Close(void)
{
    return withBothGates([]() -> std::int32_t {
        // If the session refuses to close, pointer and count stay as they are: the default session
        // remains open and the close can be repeated.
        if (g_open.load() == 0 || Jestrakx_Close(g_defaultSession.load()) != 0)
            return 1;
        g_defaultSession.store(nullptr);
        g_open.fetch_sub(1);
        return 0;
    });
}

JESTRAK_EXPORT int32_t Jestrak_BoardValid(uint32_t* state)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_BoardValid(s, state); });
}

// The second argument is accepted but ignored; the session operation gets 0 in its place.
JESTRAK_EXPORT int32_t Jestrak_ResetBoard(uint32_t podMode, uint32_t, uint32_t activate)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_ResetBoard(s, podMode, 0, activate); });
}

JESTRAK_EXPORT int32_t Jestrak_SwitchOffBoard(void)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_SwitchOffBoard(s); });
}

JESTRAK_EXPORT int32_t Jestrak_BsxValidForCtrlPod(const char* path, uint32_t* valid)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_BsxValidForCtrlPod(s, path, valid); });
}

// Copies field by field because the short structure has no magic and no flags. The file is read
// before info is checked, so with both a bad path and a null info the last error is the one from
// the path.
JESTRAK_EXPORT int32_t Jestrak_GetBsxInfo(const char* path, BsxInfoShort* info)
{
    BsxInfo full{};
    if (Jestrakx_GetBsxInfo(path, &full) != 0)
        return 1;
    if (!info) {
        fail(kInvalidParameter);
        return 1;
    }
    info->imagePresent = full.imagePresent;
    info->imageWord4 = full.imageWord4;
    info->tapWord = full.tapWord;
    info->frequencyKHz = full.frequencyKHz;
    info->imageWord8 = full.imageWord8;
    info->imageWord12 = full.imageWord12;
    info->imageWidth = full.imageWidth;
    return 0;
}

// Needs no open default session and also works while a run is in progress.
JESTRAK_EXPORT int32_t Jestrak_GetBsxInfoEx(const char* path, BsxInfo* info)
{
    return Jestrakx_GetBsxInfo(path, info) == 0 ? 0 : 1;
}

// The caller sees only 0 or 1; the cause of a failure is in the last error, which this layer
// leaves alone.
JESTRAK_EXPORT int32_t Jestrak_LoadBsx(const char* path)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_LoadBsx(s, path); });
}

JESTRAK_EXPORT int32_t Jestrak_Test(DefaultTestRun* run)
{
    // The template arguments pair the session's run type with the matching pair type; the adapter
    // must belong to that same pair.
    return defaultRun<TestRun, TestPair>(run, testCallbackAdapter, Jestrakx_Test);
}

JESTRAK_EXPORT int32_t Jestrak_Program(DefaultProgramRun* run)
{
    return defaultRun<ProgramRun, ProgramPair>(run, programCallbackAdapter, Jestrakx_Program);
}

JESTRAK_EXPORT int32_t Jestrak_SaveRvm(const char* path)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_SaveRvm(s, path); });
}

JESTRAK_EXPORT int32_t Jestrak_LoadImage(const char* path, uint32_t address, uint32_t size)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_LoadImage(s, path, address, size); });
}

JESTRAK_EXPORT int32_t Jestrak_LoadImageEx(FILE* stream, uint32_t skipBefore, uint32_t skipBetween, uint32_t address,
                                           uint32_t gap, uint32_t blockSize, int32_t blockCount)
{
    return gatedA([&](ICLHandle* s) {
        return Jestrakx_LoadImageEx(s, stream, skipBefore, skipBetween, address, gap, blockSize, blockCount);
    });
}

JESTRAK_EXPORT int32_t Jestrak_SaveImage(const char* path, uint32_t address, uint32_t size)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_SaveImage(s, path, address, size); });
}

JESTRAK_EXPORT int32_t Jestrak_SaveImageEx(const char* path, uint32_t mode, uint32_t address, uint32_t gap,
                                           uint32_t blockSize, int32_t blockCount)
{
    return gatedA([&](ICLHandle* s) {
        return Jestrakx_SaveImageEx(s, path, mode, address, gap, blockSize, blockCount);
    });
}

JESTRAK_EXPORT int32_t Jestrak_SaveImageToBuf(void* buffer, uint32_t address, uint32_t size)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_SaveImageToBuf(s, buffer, address, size); });
}

JESTRAK_EXPORT int32_t Jestrak_PresetImage(uint32_t address, int32_t size, uint32_t fill)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_PresetImage(s, address, size, fill); });
}

JESTRAK_EXPORT int32_t Jestrak_CompareImage(const char* path, uint32_t address, int32_t size, uint32_t* mismatch)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_CompareImage(s, path, address, size, mismatch); });
}

// Goes through gate B so that a run's callback can ask for the address while the run holds gate A.
JESTRAK_EXPORT int32_t Jestrak_ReadImAddr(uint32_t* address)
{
    return gatedB([&](ICLHandle* s) { return Jestrakx_ReadImAddr(s, address); });
}

JESTRAK_EXPORT int32_t Jestrak_LoadMem(const char* path, uint32_t memory, uint32_t address, uint32_t size)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_LoadMem(s, path, memory, address, size); });
}

JESTRAK_EXPORT int32_t Jestrak_SaveMem(const char* path, uint32_t memory, uint32_t address, int32_t size)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_SaveMem(s, path, memory, address, size); });
}

JESTRAK_EXPORT int32_t Jestrak_CompareMem(const char* path, uint32_t memory, uint32_t address, int32_t size,
                                          uint32_t* mismatch)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_CompareMem(s, path, memory, address, size, mismatch); });
}

JESTRAK_EXPORT int32_t Jestrak_PresetMem(uint32_t fill, uint32_t memory, uint32_t address, int32_t size)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_PresetMem(s, fill, memory, address, size); });
}

// On gate B for the same reason, and therefore refused while another thread is inside
// Jestrak_ReadImAddr.
JESTRAK_EXPORT int32_t Jestrak_CheckButton(uint32_t* state)
{
    return gatedB([&](ICLHandle* s) { return Jestrakx_CheckButton(s, state); });
}

JESTRAK_EXPORT int32_t Jestrak_SetImmMode(uint32_t width)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_SetImmMode(s, width); });
}

// Cannot be used from a run's callback, as the run holds gate A until it ends.
JESTRAK_EXPORT int32_t Jestrak_SetTapVoltage(uint32_t tapMask, uint32_t voltage, uint32_t threshold)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_SetTapVoltage(s, tapMask, voltage, threshold); });
}

JESTRAK_EXPORT int32_t Jestrak_GetTapVoltage(uint32_t tap, uint32_t* voltage, uint32_t* threshold)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_GetTapVoltage(s, tap, voltage, threshold); });
}

JESTRAK_EXPORT int32_t Jestrak_SetIOPins(uint32_t tapMask, uint32_t first, uint32_t second)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_SetIOPins(s, tapMask, first, second); });
}

JESTRAK_EXPORT int32_t Jestrak_GetIOPins(uint32_t tapMask, uint32_t* first, uint32_t* second)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_GetIOPins(s, tapMask, first, second); });
}

// The pointer is passed on unchecked, since this layer tests only the gate and the open session.
JESTRAK_EXPORT int32_t Jestrak_GetCtrlInfo(CtrlInfo* info)
{
    return gatedA([&](ICLHandle* s) { return Jestrakx_GetCtrlInfo(s, info); });
}
