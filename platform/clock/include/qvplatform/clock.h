// The suite's clock: every wait of the device libraries and the controller stand-ins goes through it.
//
// Two clocks exist. The real clock reads a steady system clock and really sleeps. The virtual clock
// holds a time of its own that moves only when code waits on it (a sleep, a wait until a time, a
// yield, a wait for a socket that stays quiet) or when it is advanced: tests run on it and never
// sleep, and a loop with a time limit ends after the limit in virtual time.
//
// Stand-ins that must answer while the caller waits (a simulated network controller) register a
// pump: the virtual clock runs the pumps before it lets time pass and before it tells whether a
// socket became readable, so the whole exchange runs in the waiting thread, deterministically.
//
// The process uses the real clock unless QV_CLOCK=virtual is set in the environment (read at the
// first use) or a program calls useVirtualClock(). The clock is one per process: this library is
// shared so that every library linking it sees the same time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#define QVCLOCK_API __attribute__((visibility("default")))

namespace qvp::clock {

using Duration = std::chrono::nanoseconds;

// Time since the clock started (the process start for the real clock, 0 for a fresh virtual clock).
QVCLOCK_API Duration now();

// Waits for the given time (nothing for a duration of 0 or less).
QVCLOCK_API void sleepFor(Duration duration);

// Waits until now() has reached the given time.
QVCLOCK_API void sleepUntil(Duration time);

// Gives way in a busy loop. The virtual clock moves by yieldQuantum() so that the loop ends.
QVCLOCK_API void yield();

// The virtual time one yield() takes (100 microseconds).
QVCLOCK_API Duration yieldQuantum();

// Waits until the socket or file descriptor has data to read, an error or a hang-up, at most
// timeout. True when it is ready, false when the time ran out. On the virtual clock the pumps run
// first; when they have nothing more to do and the descriptor is still not ready, the whole time-out
// passes at once.
QVCLOCK_API bool waitReadable(int fd, Duration timeout);

// True while the virtual clock is in use.
QVCLOCK_API bool isVirtual();

// Switches the process to a fresh virtual clock at time 0 (pumps stay registered).
QVCLOCK_API void useVirtualClock();

// Switches the process back to the real clock.
QVCLOCK_API void useRealClock();

// Virtual clock: moves the time forward by the duration and runs the pumps. Real clock: nothing.
QVCLOCK_API void advance(Duration duration);

// Calendar time in seconds since 1970 (UTC). The real clock reads the system time; the virtual
// clock counts from a start time of its own (setVirtualWallStart(), by default 1,800,000,000:
// 2027-01-15 08:00:00 UTC) plus its now(), so dates that a file records are reproducible.
QVCLOCK_API std::int64_t wallSeconds();

// Sets the calendar time at virtual time 0.
QVCLOCK_API void setVirtualWallStart(std::int64_t secondsSince1970);

// A pump does the pending work of a simulated peer and returns true when it did any.
using Pump = std::function<bool()>;

// Registers a pump; the number identifies it for removePump().
QVCLOCK_API int addPump(Pump pump);
QVCLOCK_API void removePump(int id);

// Runs the pumps until none has work left (at most a bounded number of rounds). True when any did
// work. The virtual clock calls this itself; pumps never run inside a pump.
QVCLOCK_API bool runPumps();

// Shorthands in the units the device libraries use.
inline void sleepMs(std::int64_t ms) { sleepFor(std::chrono::milliseconds(ms)); }
inline void sleepUs(std::int64_t us) { sleepFor(std::chrono::microseconds(us)); }
inline std::int64_t nowMs() { return std::chrono::duration_cast<std::chrono::milliseconds>(now()).count(); }
inline std::int64_t nowUs() { return std::chrono::duration_cast<std::chrono::microseconds>(now()).count(); }

} // namespace qvp::clock
