/*
 * Every call goes through one shared state whose flag selects the real or the virtual clock. On
 * the virtual clock a wait runs the registered pumps, moves a time counter instead of sleeping,
 * and runs the pumps again, so simulated peers do their work in the waiting thread. Time and flag
 * are atomics, while the pump list has a mutex that is released before a pump is called.
 */
#include <qvplatform/clock.h>

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qvp::clock {
namespace {

using Steady = std::chrono::steady_clock;

// realStart is taken when the state is built, at the first use of the clock, and is the zero point
// of real time.
struct ClockState {
    std::once_flag envOnce;
    std::atomic<bool> isVirtual{false};
    std::atomic<std::int64_t> virtualNs{0};
    std::atomic<std::int64_t> virtualWallStart{1800000000};
    Steady::time_point realStart = Steady::now();

    std::mutex pumpMutex;
    std::vector<std::pair<int, Pump>> pumps;
    int nextPumpId = 1;
};

// The environment is read once, before any caller gets the state, so it cannot override a later
// useVirtualClock() or useRealClock().
ClockState& state()
{
    static ClockState* s = new ClockState; // never destroyed: used until the process ends
    std::call_once(s->envOnce, [] {
        const char* mode = std::getenv("QV_CLOCK");
        if (mode && std::strcmp(mode, "virtual") == 0)
            s->isVirtual.store(true);
    });
    return *s;
}

// Set while this thread runs pumps, so a pump that itself sleeps or waits does not start them
// again.
thread_local bool t_inPump = false;

// Moves virtual time forward to at least t.
void raiseVirtualTo(std::int64_t t)
{
    auto& s = state();
    std::int64_t current = s.virtualNs.load();
    while (current < t && !s.virtualNs.compare_exchange_weak(current, t)) {
    }
}

bool pollReady(int fd, int timeoutMs)
{
    pollfd p{};
    p.fd = fd;
    p.events = POLLIN;
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r > 0)
            return true;
        if (r == 0)
            return false;
        if (errno != EINTR)
            return true; // an error makes the descriptor "ready": the read that follows reports it
        // After a signal, polls once more without waiting; waitReadable() then works out the time
        // left and waits again.
        timeoutMs = 0;
    }
}

} // namespace

Duration now()
{
    auto& s = state();
    if (s.isVirtual.load())
        return Duration(s.virtualNs.load());
    return std::chrono::duration_cast<Duration>(Steady::now() - s.realStart);
}

std::int64_t wallSeconds()
{
    auto& s = state();
    // Whole seconds only: 1.9 s of virtual time adds 1.
    if (s.isVirtual.load())
        return s.virtualWallStart.load() + s.virtualNs.load() / 1000000000;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void setVirtualWallStart(std::int64_t secondsSince1970)
{
    state().virtualWallStart.store(secondsSince1970);
}

bool runPumps()
{
    if (t_inPump)
        return false;
    auto& s = state();
    bool any = false;
    t_inPump = true;
    // The limit ends the loop even when a pump reports work every time.
    for (int round = 0; round < 1000; ++round) {
        std::vector<std::pair<int, Pump>> pumps;
        {
            std::lock_guard<std::mutex> lock(s.pumpMutex);
            // Pumps run from a copy without the lock, so they may add or remove pumps; such
            // changes count from the next round.
            pumps = s.pumps;
        }
        bool worked = false;
        for (auto& entry : pumps)
            worked = entry.second() || worked;
        any = any || worked;
        if (!worked)
            break;
    }
    t_inPump = false;
    return any;
}

void sleepUntil(Duration time)
{
    auto& s = state();
    if (s.isVirtual.load()) {
        runPumps();
        // Raises the time to the target and never sets it back, should the pumps or another thread
        // have moved it further.
        raiseVirtualTo(time.count());
        runPumps();
        return;
    }
    const Duration remaining = time - now();
    if (remaining > Duration::zero())
        std::this_thread::sleep_for(remaining);
}

void sleepFor(Duration duration)
{
    if (duration <= Duration::zero()) {
        if (isVirtual())
            runPumps();
        return;
    }
    auto& s = state();
    if (s.isVirtual.load()) {
        runPumps();
        // Adds to the time, so sleeps in two threads sum up: 10 ms each moves the clock by 20 ms.
        s.virtualNs.fetch_add(duration.count());
        runPumps();
        return;
    }
    std::this_thread::sleep_for(duration);
}

Duration yieldQuantum()
{
    return std::chrono::microseconds(100);
}

void yield()
{
    if (isVirtual()) {
        sleepFor(yieldQuantum());
        return;
    }
    std::this_thread::yield();
}

bool waitReadable(int fd, Duration timeout)
{
    if (timeout < Duration::zero())
        timeout = Duration::zero();
    auto& s = state();
    if (!s.isVirtual.load()) {
        // Rounds up to poll's milliseconds: 500 us becomes 1 ms, not a poll that returns at once.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout + std::chrono::microseconds(999));
        const Steady::time_point end = Steady::now() + timeout;
        int left = static_cast<int>(ms.count());
        for (;;) {
            if (pollReady(fd, left))
                return true;
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now());
            if (rest.count() <= 0)
                return false;
            left = static_cast<int>(rest.count());
        }
    }
    for (int round = 0; round < 1000; ++round) {
        if (pollReady(fd, 0))
            return true;
        if (!runPumps())
            break;
    }
    // The last pump run may have made data ready without reporting work, so look again before
    // spending the time-out.
    if (pollReady(fd, 0))
        return true;
    if (timeout > Duration::zero()) {
        s.virtualNs.fetch_add(timeout.count());
        runPumps();
    }
    return pollReady(fd, 0);
}

bool isVirtual()
{
    return state().isVirtual.load();
}

void useVirtualClock()
{
    auto& s = state();
    // Reset before the flag is set, so a thread that sees the virtual clock does not read an old
    // time.
    s.virtualNs.store(0);
    s.isVirtual.store(true);
}

void useRealClock()
{
    state().isVirtual.store(false);
}

void advance(Duration duration)
{
    if (!isVirtual())
        return;
    // A duration of 0 or less leaves the time alone but still runs the pumps.
    if (duration > Duration::zero())
        state().virtualNs.fetch_add(duration.count());
    runPumps();
}

int addPump(Pump pump)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.pumpMutex);
    // Numbers are not reused, so a stale one cannot remove a newer pump.
    const int id = s.nextPumpId++;
    s.pumps.emplace_back(id, std::move(pump));
    return id;
}

void removePump(int id)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.pumpMutex);
    for (auto it = s.pumps.begin(); it != s.pumps.end(); ++it) {
        if (it->first == id) {
            s.pumps.erase(it);
            return;
        }
    }
}

} // namespace qvp::clock
