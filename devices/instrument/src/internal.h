// Internals of the instrument control library: the session record, the process-wide last error and
// the operation frame that every session operation runs.
#pragma once

#include <jestrak/jestrak.h>
#include <rostrel/rostrel.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#define JESTRAK_EXPORT extern "C" JESTRAK_API

// The session record. Fields in the order of the library's description; the atomics are those that
// another thread (the button poller, a nested call from a run's callback) may touch.
struct ICLHandle {
    std::atomic<std::int32_t> busyCount{0};     // 1 free, 0 an operation is running
    std::atomic<std::int32_t> buttonThreads{0}; // button pollers running
    std::atomic<std::int32_t> callbackPermit{0}; // raised by one while a run calls its callback
    std::atomic<std::uint32_t> runEnded{0};     // 1 once a run ended or closing began; ends the poller
    std::uint32_t rvmSize = 0;                  // 0xFFFFFFFF: no BSX program loaded
    std::atomic<std::int32_t> buttonResult{0};  // -2 polling, -1 poller failed, 0 none, 1 pressed, 2 not pressed
    std::uint32_t compareChunk = 0;
    std::uint32_t podActivated = 0;
    std::uint32_t programsDeferred = 0;
    std::vector<std::uint8_t> pod0Program;      // program section for pod type 0 (deferred load)
    std::vector<std::uint8_t> pod1Program;      // program section for pod type 1 (deferred load)
    JDI_HANDLE controller = nullptr;
    // Serialises the device-interface calls of the session's operations with those of the button
    // poller, so that neither is refused "busy" by the device interface when they meet.
    std::mutex deviceLock;
};

namespace jestrak {

constexpr std::uint32_t kNoBsx = 0xFFFFFFFFu;
constexpr std::uint32_t kBlock = 0x20000; // file and memory transfers move at most 128 KiB at a time

// Error classes.
constexpr std::uint32_t kClassNone = 0, kClassFailed = 1, kClassError = 2, kClassBusy = 4, kClassInvalid = 5;

// Error codes (keys of the text table).
constexpr std::uint32_t kSystemError = 2;
constexpr std::uint32_t kStopOnUserRequest = 7;
constexpr std::uint32_t kStopTimeout = 8;
constexpr std::uint32_t kWatchdog = 12;
constexpr std::uint32_t kOpenFile = 14;
constexpr std::uint32_t kReadFile = 15;
constexpr std::uint32_t kWriteFile = 16;
constexpr std::uint32_t kReadRegister = 17;
constexpr std::uint32_t kWriteRegister = 18;
constexpr std::uint32_t kAllocation = 19;
constexpr std::uint32_t kInvalidParameter = 20;
constexpr std::uint32_t kInvalidPodType = 21;
constexpr std::uint32_t kFrequencyRange = 22;
constexpr std::uint32_t kVoltageRange = 23;
constexpr std::uint32_t kTapsEnabled = 25;
constexpr std::uint32_t kPodNotDetected = 26;
constexpr std::uint32_t kUnknownPodType = 27;
constexpr std::uint32_t kNoController = 29;
constexpr std::uint32_t kTapNotDetected = 30;
constexpr std::uint32_t kSectionSize = 31;
constexpr std::uint32_t kImageWidth = 32;
constexpr std::uint32_t kNoBsxLoaded = 33;
constexpr std::uint32_t kNotOnQv5802 = 34;
constexpr std::uint32_t kReadBsx = 35;
constexpr std::uint32_t kInvalidBsx = 36;
// A BSX file whose program section for the pod is empty: a run would execute whatever program the
// controller still holds.
constexpr std::uint32_t kNoTestProgram = 37;
// A run whose TAP mask selects none of TAPs 1 to 4: it would test nothing and pass.
constexpr std::uint32_t kNoTapEnabled = 38;

void setLastError(std::uint32_t errorClass, std::uint32_t code);
void clearLastError();
std::uint32_t lastErrorClass();

// Sets class 2 with the code; the operation's result 1.
inline std::int32_t fail(std::uint32_t code)
{
    setLastError(kClassError, code);
    return 1;
}

// One call of the device interface on the session's controller, under the session's device lock.
template <class F, class... Args>
std::uint32_t dev(ICLHandle& s, F function, Args... args)
{
    std::lock_guard<std::mutex> lock(s.deviceLock);
    return function(s.controller, args...);
}

// Takes and gives back the session's busy gate. A nested operation (one that accepts the callback
// permit, called while a run's callback holds it) takes the permit instead.
class Gate {
public:
    Gate(ICLHandle& s, bool acceptsPermit);
    ~Gate() { release(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    bool taken() const { return taken_; }
    // Gives the gate back now (a successful close, which frees the record, gives up the gate instead).
    void release();
    void forget() { taken_ = false; }

private:
    ICLHandle& s_;
    bool taken_ = false;
    bool nested_ = false;
};

// The operation frame: clears the last error, refuses a null session (class 5) and a busy one
// (class 4), runs the body and gives the gate back. Exceptions end as errors: an allocation failure
// as 19, anything else as 2.
template <class Body>
std::int32_t operation(ICLHandle* session, bool acceptsPermit, Body&& body)
{
    clearLastError();
    if (!session) {
        setLastError(kClassInvalid, kClassInvalid);
        return 1;
    }
    Gate gate(*session, acceptsPermit);
    if (!gate.taken()) {
        setLastError(kClassBusy, kClassBusy);
        return 1;
    }
    try {
        return body(*session);
    } catch (const std::bad_alloc&) {
        return fail(kAllocation);
    } catch (...) {
        return fail(kSystemError);
    }
}

// Closes a stdio file when the scope ends.
class File {
public:
    File() = default;
    explicit File(std::FILE* f) : f_(f) {}
    ~File() { close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    std::FILE* get() const { return f_; }
    explicit operator bool() const { return f_ != nullptr; }
    // Closes the file; false when the close reported an error (unwritten data).
    bool close()
    {
        const bool ok = !f_ || std::fclose(f_) == 0;
        f_ = nullptr;
        return ok;
    }

private:
    std::FILE* f_ = nullptr;
};

// Allocates a zero-filled block buffer; false when the memory is not to be had.
bool allocate(std::vector<std::uint8_t>& buffer, std::size_t size);

// Waits until no button poller runs, yielding between looks, for at most 1000 ms. False on time-out.
bool waitForPollers(ICLHandle& s);

// Controller memory and address counter of the memory numbers of this API (1 and 2 exchanged).
bool apiMemory(std::uint32_t memory, std::uint32_t* controllerMemory);
inline std::uint32_t counterOf(std::uint32_t controllerMemory)
{
    return controllerMemory < 3 ? controllerMemory : 3;
}

// Image memory mode bits for a data width (0, 8, 16, 32); false for another width.
bool immModeOfWidth(std::uint32_t width, std::uint32_t* mode);

} // namespace jestrak
