// tovrel: the high-resolution timer library stand-in (64-bit tovrel64, 32-bit name tovrel32).
// Alarms run on the suite's clock (qvplatform/clock.h), so on the virtual clock no alarm and no
// busy-wait really waits.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
#include <string>
#include <vector>
#endif

#define TOVREL_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

enum { HRT_UNIT_MICROSECONDS = 1, HRT_UNIT_MILLISECONDS = 2 };

// Number of alarms that can still be allocated.
TOVREL_API int hrt_alarm_avail(void);
// A new alarm counting in the unit (1 microseconds, 2 milliseconds); 0 when none is free or the
// unit is unknown.
TOVREL_API uint16_t hrt_alarm_alloc(int unit);
// Arms the alarm to expire count units from now. 0, or -1 for an alarm that was not allocated.
TOVREL_API int hrt_alarm_set(uint16_t alarm, uint32_t count, int flags);
// Arms the alarm again with the count of its last set, from now. 0 or -1.
TOVREL_API int hrt_alarm_reset(uint16_t alarm);
// Blocks until the alarm has expired (at once when it is not armed). 0 or -1.
TOVREL_API int hrt_alarm_wait(uint16_t alarm);
// Frees the alarm. 0 or -1.
TOVREL_API int hrt_alarm_free(uint16_t alarm);

// 0 while the armed alarm has not expired; 1 once it has (or when it is not armed); -1 for an
// alarm that was not allocated.
TOVREL_API int hrt_alarm_check(uint16_t alarm);
// Disarms the alarm. 0 or -1.
TOVREL_API int hrt_alarm_cancel(uint16_t alarm);

// Periodic events: a callback called once per period of the clock. The stand-in fires a due
// event whenever its clock is looked at: by a pump of the virtual clock (every wait, yield or
// advance) and by every call of this library. An event counts in the unit (1 microseconds,
// 2 milliseconds); kind is kept only.
typedef void (*hrt_event_callback)(void *user);
// A new event; 0 when the unit is unknown.
TOVREL_API uint16_t hrt_event_alloc(int unit, int kind);
// Starts the event: callback(user) every period units from now. 0 or -1.
TOVREL_API int hrt_event_setcallback(uint16_t event, uint32_t period, hrt_event_callback callback, void *user);
// Stops the event (it can be started again). 0 or -1.
TOVREL_API int hrt_event_cancel(uint16_t event);
// Frees the event. 0 or -1.
TOVREL_API int hrt_event_free(uint16_t event);

// The busy-wait routine: called as hrt_delay_do_direct(microseconds, 1).
typedef void (*hrt_delay_function)(uint32_t microseconds, int mode);
TOVREL_API extern hrt_delay_function hrt_delay_do_direct;

// For tests: the number of alarms that are free from now on (the others stay as they are).
TOVREL_API void tovrel_set_free_alarms(int count);

#ifdef __cplusplus
}

namespace tovrel {

// One call of the library, as recorded for tests: the function name without "hrt_", the alarm,
// the count or unit given, and the clock time in microseconds when the call returned.
struct TOVREL_API Call {
    std::string function;
    uint16_t alarm = 0;
    int64_t value = 0;
    int64_t timeUs = 0;
};

// The call log keeps only the latest calls (kCallLimit unless set otherwise; 0: all of them), so
// that a process that keeps the library loaded run after run keeps its memory flat.
constexpr std::size_t kCallLimit = 10000;
TOVREL_API std::vector<Call> calls();
TOVREL_API void clearCalls();
TOVREL_API void setCallLimit(std::size_t limit);

} // namespace tovrel
#endif
