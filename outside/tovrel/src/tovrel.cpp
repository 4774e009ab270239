/*
 * Keeps alarms and periodic events under 16-bit handles and measures them on the shared clock, so
 * time passes only as that clock says. One process-wide State, guarded by its mutex, holds both
 * tables, the handle counters and the call log. An alarm goes from alloc through set or reset to
 * wait or check, which compare its stored deadline with the clock. Events are fired by fireEvents,
 * which is registered as a clock pump and is also run by hrt_alarm_check. Sleeps and event
 * callbacks happen with the mutex released, because both can lead back into code that locks it.
 */
#include "tovrel.h"

#include <qvplatform/clock.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

namespace {

namespace clk = qvp::clock;

// The deadline is an absolute clock time and counts only while armed is true. The count outlives
// expiry and cancelling, so that a reset can use it again.
struct Alarm {
    int unit = 0;
    uint32_t count = 0;
    bool armed = false;
    clk::Duration deadline{0};
};

// An event without a callback or with period 0 is stopped. The field next is the absolute time of
// its coming tick.
struct Event {
    int unit = 0;
    uint32_t period = 0;
    hrt_event_callback callback = nullptr;
    void *user = nullptr;
    clk::Duration next{0};
};

struct State {
    std::mutex mutex;
    std::map<uint16_t, Alarm> alarms;
    std::map<uint16_t, Event> events;
    uint16_t nextEvent = 1;
    // Stays at -1 until the first event is allocated and the pump is registered.
    int pump = -1;
    // The limit covers allocated and free alarms together, not just the free ones.
    int limit = 32;
    uint16_t nextHandle = 1;
    // The latest calls only: a process that keeps the library loaded calls it run after run.
    std::deque<tovrel::Call> calls;
    std::size_t callLimit = tovrel::kCallLimit;

    State()
    {
        // The variable is read once, when the state is created. Negative numbers count as 0, and
        // so does text that is no number, which leaves no alarm to allocate.
        if (const char* n = std::getenv("QV_TOVREL_ALARMS"))
            limit = std::atoi(n) < 0 ? 0 : std::atoi(n);
    }
};

State& state()
{
    // The state is created on first use and not deleted, so calls made during static destruction
    // still find a valid mutex and tables.
    static State* s = new State;
    return *s;
}

// The caller must hold the mutex. The time stamp is taken here, so a function that waits has to
// record after its wait.
void record(State& s, const char* function, uint16_t alarm, int64_t value)
{
    s.calls.push_back({function, alarm, value, clk::nowUs()});
    // A limit of 0 ends the loop at once and lets the log grow without bound.
    while (s.callLimit && s.calls.size() > s.callLimit)
        s.calls.pop_front();
}

// A unit other than milliseconds counts as microseconds; the alloc functions have already refused
// unknown units.
clk::Duration unitDuration(int unit, uint32_t count)
{
    if (unit == HRT_UNIT_MILLISECONDS)
        return std::chrono::milliseconds(count);
    return std::chrono::microseconds(count);
}

// Fires every started event whose time has come, once per period that has passed. The
// callbacks run outside the lock.
bool fireEvents()
{
    State &s = state();
    // Ticks are collected under the lock and delivered after it. The mutex is not recursive, so a
    // callback that calls this library would otherwise block itself.
    std::vector<std::pair<hrt_event_callback, void *>> due;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const clk::Duration now = clk::now();
        for (auto &[id, e] : s.events) {
            // A period of 0 must be skipped, because next would not move and the loop below would
            // not end.
            if (!e.callback || e.period == 0)
                continue;
            // Stepping from the planned time instead of from now keeps the rhythm when the clock
            // jumps. With period 700 and next at 1400, a jump to 2100 gives two ticks and moves
            // next to 2800.
            while (now >= e.next) {
                due.emplace_back(e.callback, e.user);
                e.next += unitDuration(e.unit, e.period);
            }
        }
    }
    for (auto &[callback, user] : due)
        callback(user);
    return false; // a tick is no work that would keep the pumps running
}

void delayDirect(uint32_t microseconds, int)
{
    // The sleep comes before the lock, since it may run the event pump, which takes the same
    // mutex.
    clk::sleepUs(microseconds);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    record(s, "delay_do_direct", 0, microseconds);
}

} // namespace

hrt_delay_function hrt_delay_do_direct = &delayDirect;

int hrt_alarm_avail(void)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int free = s.limit - static_cast<int>(s.alarms.size());
    record(s, "alarm_avail", 0, free);
    return free < 0 ? 0 : free;
}

uint16_t hrt_alarm_alloc(int unit)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    uint16_t handle = 0;
    // At most 65535 alarms can exist, one for each handle but 0, so the search below finds a free
    // handle.
    if ((unit == HRT_UNIT_MICROSECONDS || unit == HRT_UNIT_MILLISECONDS)
        && static_cast<int>(s.alarms.size()) < s.limit && s.alarms.size() < 0xFFFF) {
        // Handles run upward, and a freed one comes back only after the counter has wrapped. 0 is
        // skipped because it reports failure.
        while (s.nextHandle == 0 || s.alarms.count(s.nextHandle))
            ++s.nextHandle;
        handle = s.nextHandle++;
        s.alarms[handle].unit = unit;
    }
    record(s, "alarm_alloc", handle, unit);
    return handle;
}

int hrt_alarm_set(uint16_t alarm, uint32_t count, int)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.alarms.find(alarm);
    // Recorded before the check, so calls with an unknown alarm appear in the log too.
    record(s, "alarm_set", alarm, count);
    if (it == s.alarms.end())
        return -1;
    it->second.count = count;
    it->second.armed = true;
    it->second.deadline = clk::now() + unitDuration(it->second.unit, count);
    return 0;
}

int hrt_alarm_reset(uint16_t alarm)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.alarms.find(alarm);
    record(s, "alarm_reset", alarm, it == s.alarms.end() ? 0 : it->second.count);
    if (it == s.alarms.end())
        return -1;
    it->second.armed = true;
    // The new deadline counts from now, not from the old one. An alarm that was never set has
    // count 0 and is due at once.
    it->second.deadline = clk::now() + unitDuration(it->second.unit, it->second.count);
    return 0;
}

int hrt_alarm_wait(uint16_t alarm)
{
    State& s = state();
    clk::Duration deadline{0};
    bool armed = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.alarms.find(alarm);
        if (it == s.alarms.end()) {
            record(s, "alarm_wait", alarm, -1);
            return -1;
        }
        armed = it->second.armed;
        deadline = it->second.deadline;
    }
    // The deadline was copied so that the lock is free during the sleep. Other threads and the
    // event pump can go on meanwhile.
    if (armed)
        clk::sleepUntil(deadline);
    std::lock_guard<std::mutex> lock(s.mutex);
    // The alarm may have been freed during the sleep, so the earlier iterator cannot be used and
    // the handle is looked up again.
    auto it = s.alarms.find(alarm);
    if (it != s.alarms.end())
        it->second.armed = false;
    record(s, "alarm_wait", alarm, 0);
    return 0;
}

int hrt_alarm_free(uint16_t alarm)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    record(s, "alarm_free", alarm, 0);
    return s.alarms.erase(alarm) ? 0 : -1;
}

int hrt_alarm_check(uint16_t alarm)
{
    // Must run before the lock is taken, as it locks the mutex itself. It lets a loop that only
    // polls an alarm fire due events as well.
    fireEvents();
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.alarms.find(alarm);
    if (it == s.alarms.end())
        return -1;
    // The deadline itself already counts as expired.
    if (it->second.armed && clk::now() < it->second.deadline)
        return 0;
    it->second.armed = false;
    return 1;
}

int hrt_alarm_cancel(uint16_t alarm)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.alarms.find(alarm);
    record(s, "alarm_cancel", alarm, 0);
    if (it == s.alarms.end())
        return -1;
    // The count stays, so a reset can arm the alarm again. Until then a check answers 1, as for an
    // expired alarm.
    it->second.armed = false;
    return 0;
}

uint16_t hrt_event_alloc(int unit, int)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    uint16_t handle = 0;
    if (unit == HRT_UNIT_MICROSECONDS || unit == HRT_UNIT_MILLISECONDS) {
        while (s.nextEvent == 0 || s.events.count(s.nextEvent))
            ++s.nextEvent;
        handle = s.nextEvent++;
        s.events[handle].unit = unit;
        // Registered with the first event and shared by all later ones; a second registration
        // would be redundant.
        if (s.pump < 0)
            s.pump = clk::addPump(&fireEvents);
    }
    record(s, "event_alloc", handle, unit);
    return handle;
}

int hrt_event_setcallback(uint16_t event, uint32_t period, hrt_event_callback callback, void *user)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.events.find(event);
    record(s, "event_setcallback", event, period);
    if (it == s.events.end())
        return -1;
    it->second.period = period;
    it->second.callback = callback;
    it->second.user = user;
    // The first tick comes one full period from now, not at once.
    it->second.next = clk::now() + unitDuration(it->second.unit, period);
    return 0;
}

int hrt_event_cancel(uint16_t event)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.events.find(event);
    record(s, "event_cancel", event, 0);
    if (it == s.events.end())
        return -1;
    // The missing callback marks the event as stopped. The handle stays valid for another start.
    it->second.callback = nullptr;
    return 0;
}

int hrt_event_free(uint16_t event)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    record(s, "event_free", event, 0);
    return s.events.erase(event) ? 0 : -1;
}

void tovrel_set_free_alarms(int count)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // With 2 alarms allocated and count 1 the limit becomes 3. Freeing one of those 2 later makes
    // a second alarm available.
    s.limit = static_cast<int>(s.alarms.size()) + (count < 0 ? 0 : count);
}

namespace tovrel {

std::vector<Call> calls()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Returns a copy, so the caller can read it while other threads add to the log.
    return std::vector<Call>(s.calls.begin(), s.calls.end());
}

void setCallLimit(std::size_t limit)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.callLimit = limit;
    // A smaller limit takes effect at once and drops the oldest calls first.
    while (limit && s.calls.size() > limit)
        s.calls.pop_front();
}

void clearCalls()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.clear();
}

} // namespace tovrel
