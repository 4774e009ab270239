// Sessions: open and close, the last error with its texts, the busy gate and the button poller.
#include "internal.h"

#include <qvplatform/clock.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

namespace clk = qvp::clock;

namespace jestrak {

namespace {

// The last error is process-wide and shared by every session and the default-session API; callers
// read it right after the failing call. Relaxed atomics: no ordering is promised, only no tearing.
std::atomic<std::uint32_t> g_lastClass{0};
// The class is what Jestrakx_GetLastError returns; this code only selects the text that goes with
// it.
std::atomic<std::uint32_t> g_lastCode{0};

struct ErrorText {
    std::uint32_t code;
    const char* text;
};

// Searched by code, so gaps do no harm: 6 has no entry and gets the fallback text of errorText.
constexpr ErrorText kErrorTexts[] = {
    {0, "no error"},
    {1, "failed"},
    {2, "system error"},
    {3, "warning"},
    {4, "DLL locked"},
    {5, "invalid handle"},
    {7, "stop on user request"},
    {8, "stop on user request timeout"},
    {9, "loading DLL failed"},
    {10, "QV5820 main error"},
    {11, "QV5820 loop error"},
    {12, "QV5820 watchdog error"},
    {13, "QV5820 external error"},
    {14, "opening file failed"},
    {15, "reading from file failed"},
    {16, "writing to file failed"},
    {17, "reading QV 5820 register failed"},
    {18, "writing QV 5820 register failed"},
    {19, "memory allocation failed"},
    {20, "invalid parameter"},
    {21, "invalid pod type"},
    {22, "frequency out of range"},
    {23, "voltage out of range"},
    {24, "invalid TAP number"},
    {25, "TAPs already enabled"},
    {26, "pod not detected"},
    {27, "unknown pod type"},
    {28, "unknown system error"},
    {29, "controller not detected"},
    {30, "required TAP not detected"},
    {31, "memory section size in BSX file out of range"},
    {32, "invalid image memory data width in BSX file"},
    {33, "no BSX file loaded"},
    {34, "not supported on a QV 5802 controller"},
    {35, "reading BSX file failed"},
    {36, "invalid BSX file, update BSX compiler if applicable and recompile BSX file"},
    {37, "no test program in BSX file"},
    {38, "no TAP enabled"},
};

// The result is a string literal and never null, so callers may measure or copy it without a check
// and must not free it.
const char* errorText(std::uint32_t code)
{
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code)
            return e.text;
    return "unknown system error"; // the text of code 28 stands for every code the table lacks
}

constexpr std::size_t kInterfaceBuffer = 128; // the composed interface string, terminator included
constexpr const char kFamilySuffix[] = ",5820";
// The suffix has 5 characters and sizeof counts its terminator, so 128 - 6 = 122; a name of 122
// characters plus 5 plus the terminator fills the buffer exactly.
constexpr std::size_t kMaxInterfaceName = kInterfaceBuffer - sizeof kFamilySuffix; // 122

// Reads the button until it is pressed, it cannot be read, the run ends or 500 ms have passed.
void buttonPoller(ICLHandle* s)
{
    const std::int64_t start = clk::nowMs();
    // Stays 2 when the loop runs out of time; each break below sets another value first.
    std::int32_t outcome = 2;
    while (clk::nowMs() - start < 500) {
        // stopRun and Jestrakx_Close raise this flag to end a poll early. The 0 it leaves counts
        // as no result, so the next Jestrakx_CheckButton reads the button afresh.
        if (s->runEnded.load() != 0) {
            outcome = 0;
            break;
        }
        std::uint32_t pressed = 0;
        if (dev(*s, JDI_GetButton, &pressed) != 0) {
            outcome = -1;
            break;
        }
        if (pressed & 1) {
            outcome = 1;
            break;
        }
    }
    // The result first: Jestrakx_CheckButton and Jestrakx_Close read it only after seeing no poller.
    s->buttonResult.store(outcome);
    // Must stay the last access to the session: once the count is 0, Jestrakx_Close may delete it
    // while this detached thread is still returning.
    s->buttonThreads.fetch_sub(1);
}

} // namespace

void setLastError(std::uint32_t errorClass, std::uint32_t code)
{
    g_lastClass.store(errorClass, std::memory_order_relaxed);
    g_lastCode.store(code, std::memory_order_relaxed);
}

void clearLastError()
{
    setLastError(0, 0);
}

std::uint32_t lastErrorClass()
{
    return g_lastClass.load(std::memory_order_relaxed);
}

// busyCount is 1 while the session is free. fetch_sub returns the old value, so only the caller
// that takes it from 1 to 0 gets the gate; others add their decrement back. With acceptsPermit, a
// call made from a run's callback can take the permit that callWithPermit raised instead.
Gate::Gate(ICLHandle& s, bool acceptsPermit) : s_(s)
{
    if (s.busyCount.fetch_sub(1) - 1 == 0) {
        taken_ = true;
        return;
    }
    if (acceptsPermit) {
        if (s.callbackPermit.fetch_sub(1) - 1 == 0) {
            // The run in progress still holds busyCount, so the nested call undoes its own
            // decrement and keeps only the permit.
            s.busyCount.fetch_add(1);
            taken_ = true;
            nested_ = true;
            return;
        }
        s.callbackPermit.fetch_add(1);
    }
    s.busyCount.fetch_add(1);
}

// Puts back the one counter that was taken; a returned permit lets the same callback make another
// call. Clearing taken_ first makes a second release do nothing.
void Gate::release()
{
    if (!taken_)
        return;
    taken_ = false;
    if (nested_)
        s_.callbackPermit.fetch_add(1);
    else
        s_.busyCount.fetch_add(1);
}

bool allocate(std::vector<std::uint8_t>& buffer, std::size_t size)
{
    try {
        buffer.assign(size, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Does not ask a poller to stop: callers set runEnded first. Even without that, a poll's own 500
// ms limit lies below the 1000 ms allowed here.
bool waitForPollers(ICLHandle& s)
{
    const std::int64_t start = clk::nowMs();
    while (s.buttonThreads.load() != 0) {
        if (clk::nowMs() - start >= 1000)
            return false;
        clk::yield();
    }
    return true;
}

bool apiMemory(std::uint32_t memory, std::uint32_t* controllerMemory)
{
    // Swaps 1 and 2 and keeps the other numbers: API memory 1 becomes controller memory 2, the one
    // the image functions use.
    static const std::uint32_t kControllerMemory[6] = {0, 2, 1, 3, 4, 5};
    if (memory > 5)
        return false;
    *controllerMemory = kControllerMemory[memory];
    return true;
}

// The modes are 0 to 3 in bits 6-7, for example 16 gives 2 << 6 = 0x80. Another width leaves *mode
// untouched.
bool immModeOfWidth(std::uint32_t width, std::uint32_t* mode)
{
    switch (width) {
    case 0: *mode = 0x00; return true;
    case 8: *mode = 0x40; return true;
    case 16: *mode = 0x80; return true;
    case 32: *mode = 0xC0; return true;
    default: return false;
    }
}

} // namespace jestrak

using namespace jestrak;

JESTRAK_EXPORT ICLHandle* Jestrakx_Open(const char* interfaceName)
{
    // The last error is left as it is unless the open fails.
    if (!interfaceName || std::strlen(interfaceName) > kMaxInterfaceName) {
        fail(kInvalidParameter);
        return nullptr;
    }
    ICLHandle* s = new (std::nothrow) ICLHandle;
    if (!s) {
        fail(kAllocation);
        return nullptr;
    }
    char name[kInterfaceBuffer];
    std::snprintf(name, sizeof name, "%s%s", interfaceName, kFamilySuffix);

    std::uint32_t error = 0;
    JDI_HANDLE controller = JDI_OpenController(name, &error);
    std::uint32_t activated = 0;
    // The null test comes first so that the later calls get a real handle. A handle can also
    // arrive together with an error, which is why the cleanup closes it if present.
    if (!controller || error != 0 || JDI_LibraryVersion(controller) < 2000 || JDI_SetPodPowerOn(controller) != 0
        || JDI_PodActivated(controller, &activated) != 0) {
        if (controller)
            JDI_CloseController(controller);
        delete s;
        fail(kSystemError);
        return nullptr;
    }
    s->podActivated = activated;
    // Runs and Jestrakx_SaveRvm are refused while this value stands.
    s->rvmSize = kNoBsx;
    s->compareChunk = 0x20000;
    s->controller = controller;
    // Opens the gate, so it comes after the other fields are set.
    s->busyCount.store(1);
    return s;
}

JESTRAK_EXPORT int32_t Jestrakx_Close(ICLHandle* session)
{
    clearLastError();
    if (!session) {
        setLastError(kClassInvalid, kClassInvalid);
        return 1;
    }
    ICLHandle& s = *session;
    // The permit is not accepted here: a callback that closed its own session would delete it
    // under the run that is still using it.
    Gate gate(s, false);
    if (!gate.taken()) {
        setLastError(kClassBusy, kClassBusy);
        return 1;
    }
    // Raised before the wait so that a running poll ends early; its thread holds a pointer to the
    // session, which therefore must outlive it.
    s.runEnded.store(1);
    if (!waitForPollers(s)) {
        setLastError(kClassBusy, kClassBusy);
        return 1;
    }
    // Power is switched off only if the pod was reported as not activated at open. A failure here
    // or in the next step returns with the session still allocated.
    if (s.podActivated == 0 && JDI_SetPodPowerOff(s.controller) != 0)
        return fail(kWriteRegister);
    if (JDI_CloseController(s.controller) != 0)
        return fail(kSystemError);
    // The gate refers to a counter inside the session, so it must not give it back after the
    // delete.
    gate.forget();
    delete session;
    return 0;
}

JESTRAK_EXPORT int32_t Jestrakx_GetLastError(char* buffer, int32_t size)
{
    const std::uint32_t errorClass = g_lastClass.load(std::memory_order_relaxed);
    if (buffer && size >= 2) {
        const char* text = errorText(g_lastCode.load(std::memory_order_relaxed));
        // Cuts the text to fit: with size 5, "no error" becomes "no e" and the terminator.
        const std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
        // Written even when the text is shorter, so the buffer must really hold size bytes.
        buffer[size - 1] = '\0';
    }
    return static_cast<int32_t>(errorClass);
}

JESTRAK_EXPORT int32_t Jestrakx_GetLastErrorBufSize(uint32_t* size)
{
    // Leaves the last error alone, since that is what the caller is asking about.
    if (!size)
        return 1;
    *size = static_cast<std::uint32_t>(std::strlen(errorText(g_lastCode.load(std::memory_order_relaxed))) + 1);
    return 0;
}

// Works over several calls: one starts a poll and returns state 0, later ones return 0 while it
// runs, then one reports 1 (pressed) or 2 (timed out) and resets the result, so each outcome is
// delivered once.
JESTRAK_EXPORT int32_t Jestrakx_CheckButton(ICLHandle* session, uint32_t* state)
{
    return operation(session, true, [&](ICLHandle& s) -> std::int32_t {
        if (!state)
            return fail(kInvalidParameter);
        *state = 0;
        if (s.buttonThreads.load() != 0)
            return 0;
        switch (s.buttonResult.load()) {
        case -1:
            s.buttonResult.store(0);
            return fail(kSystemError);
        case 1:
        case 2:
            *state = static_cast<std::uint32_t>(s.buttonResult.load());
            s.buttonResult.store(0);
            return 0;
        case -2:
            return 0;
        default:
            break;
        }
        std::uint32_t pressed = 0;
        if (dev(s, JDI_GetButton, &pressed) != 0)
            return fail(kReadRegister);
        if (pressed & 1)
            return 0; // held down now: no poll
        // Both stores precede the thread: set later, -2 could overwrite the poller's outcome, and
        // the count could be lowered before it was raised.
        s.buttonResult.store(-2);
        s.buttonThreads.fetch_add(1);
        try {
            std::thread(buttonPoller, &s).detach();
        } catch (const std::system_error&) {
            // No thread will lower the count, so it is undone here; otherwise waitForPollers would
            // time out and the session could not be closed.
            s.buttonResult.store(0);
            s.buttonThreads.fetch_sub(1);
            return fail(kSystemError);
        }
        clk::yield();
        return 0;
    });
}
