/*
 * Drives alarms, events and the busy-wait on the virtual clock, where expected times can be exact.
 * Each test begins with useVirtualClock, and the absolute times expected later count from zero at
 * that call. The library's state lives as long as the process, so alarms, call log and limits
 * carry over from test to test. The tests therefore compare relative numbers, clear the log or
 * restore a limit where it matters.
 */
#include "tovrel.h"

#include <qvplatform/clock.h>

#include <gtest/gtest.h>

namespace clk = qvp::clock;
using namespace std::chrono_literals;

TEST(Tovrel, AlarmsExpireOnTheVirtualClock)
{
    clk::useVirtualClock();
    const int avail = hrt_alarm_avail();
    EXPECT_GT(avail, 0);
    const uint16_t ms = hrt_alarm_alloc(HRT_UNIT_MILLISECONDS);
    const uint16_t us = hrt_alarm_alloc(HRT_UNIT_MICROSECONDS);
    ASSERT_NE(ms, 0);
    ASSERT_NE(us, 0);
    EXPECT_NE(ms, us);
    // Compared with the earlier number, because the total can be set from the environment.
    EXPECT_EQ(hrt_alarm_avail(), avail - 2);

    EXPECT_EQ(hrt_alarm_set(ms, 300, 0), 0);
    EXPECT_EQ(hrt_alarm_set(us, 6, 0), 0);
    EXPECT_EQ(hrt_alarm_wait(us), 0);
    EXPECT_EQ(clk::now(), 6us);
    // The clock now stands at 100.006 ms. The other alarm was set at 0, so its wait ends at 300 ms
    // and not at 400.
    clk::sleepMs(100);
    EXPECT_EQ(hrt_alarm_wait(ms), 0); // counts from its set, not from the wait
    EXPECT_EQ(clk::now(), 300ms);
    EXPECT_EQ(hrt_alarm_wait(ms), 0); // expired alarms do not wait again
    EXPECT_EQ(clk::now(), 300ms);

    EXPECT_EQ(hrt_alarm_reset(ms), 0); // again 300 ms, from now
    // The reset at 300 ms puts the deadline at 600. After this sleep the clock is at 350, and the
    // wait covers the remaining 250.
    clk::sleepMs(50);
    EXPECT_EQ(hrt_alarm_wait(ms), 0);
    EXPECT_EQ(clk::now(), 600ms);

    EXPECT_EQ(hrt_alarm_free(ms), 0);
    EXPECT_EQ(hrt_alarm_free(ms), -1);
    EXPECT_EQ(hrt_alarm_wait(ms), -1);
    EXPECT_EQ(hrt_alarm_set(ms, 1, 0), -1);
    EXPECT_EQ(hrt_alarm_alloc(7), 0);
}

TEST(Tovrel, FreeAlarmsCanBeLimitedAndBusyWaitAdvancesTheClock)
{
    clk::useVirtualClock();
    // Alarms left over from another test do not disturb this, since the number counts only those
    // still free.
    tovrel_set_free_alarms(1);
    EXPECT_EQ(hrt_alarm_avail(), 1);
    const uint16_t a = hrt_alarm_alloc(HRT_UNIT_MILLISECONDS);
    EXPECT_NE(a, 0);
    EXPECT_EQ(hrt_alarm_avail(), 0);
    EXPECT_EQ(hrt_alarm_alloc(HRT_UNIT_MILLISECONDS), 0);
    hrt_alarm_free(a);
    EXPECT_EQ(hrt_alarm_avail(), 1);

    // The alarm calls above were logged too, so the log is emptied to leave the delay as its only
    // entry.
    tovrel::clearCalls();
    hrt_delay_do_direct(150000, 1);
    EXPECT_EQ(clk::now(), 150ms);
    const auto calls = tovrel::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, "delay_do_direct");
    EXPECT_EQ(calls[0].value, 150000);
    // The entry is stamped after the delay, so its time equals the length of the delay.
    EXPECT_EQ(calls[0].timeUs, 150000);
}

namespace {
int g_ticks = 0;
void tick(void *user)
{
    // The counter arrives through the user pointer given to hrt_event_setcallback.
    ++*static_cast<int *>(user);
}
} // namespace

TEST(Tovrel, EventsTickWithTheClockAndAlarmsAreChecked)
{
    clk::useVirtualClock();
    const uint16_t e = hrt_event_alloc(HRT_UNIT_MILLISECONDS, 2);
    ASSERT_NE(e, 0);
    EXPECT_EQ(hrt_event_setcallback(e, 700, &tick, &g_ticks), 0);
    clk::sleepMs(699);
    EXPECT_EQ(g_ticks, 0);
    // The clock reaches exactly 700 ms, which already counts as due.
    clk::sleepMs(1);
    EXPECT_EQ(g_ticks, 1);
    // The clock goes from 700 to 2100 ms, past the ticks due at 1400 and 2100.
    clk::advance(1400ms); // two periods at once: two ticks
    EXPECT_EQ(g_ticks, 3);
    EXPECT_EQ(hrt_event_cancel(e), 0);
    // Seven more periods would fit into this time if the event were still running.
    clk::sleepMs(5000);
    EXPECT_EQ(g_ticks, 3);
    EXPECT_EQ(hrt_event_free(e), 0);
    EXPECT_EQ(hrt_event_setcallback(e, 1, &tick, &g_ticks), -1);
    EXPECT_EQ(hrt_event_alloc(9, 2), 0);

    const uint16_t a = hrt_alarm_alloc(HRT_UNIT_MICROSECONDS);
    EXPECT_EQ(hrt_alarm_check(a), 1); // not armed
    hrt_alarm_set(a, 30, 0);
    EXPECT_EQ(hrt_alarm_check(a), 0);
    clk::sleepUs(30);
    EXPECT_EQ(hrt_alarm_check(a), 1);
    hrt_alarm_set(a, 30, 0);
    EXPECT_EQ(hrt_alarm_cancel(a), 0);
    // No time has passed since the set; the answer is 1 only because the alarm is no longer armed.
    EXPECT_EQ(hrt_alarm_check(a), 1);
    hrt_alarm_free(a);
    EXPECT_EQ(hrt_alarm_check(a), -1);
    EXPECT_EQ(hrt_alarm_cancel(a), -1);
}

// Run after run in one process: the call log keeps the latest calls only, within its bound.
TEST(Tovrel, TheCallLogKeepsTheLatestCallsWithinItsBound)
{
    clk::useVirtualClock();
    tovrel::clearCalls();
    const uint16_t a = hrt_alarm_alloc(HRT_UNIT_MICROSECONDS);
    ASSERT_NE(a, 0);
    // The runs log 16000 calls, well over the limit of 10000.
    for (uint32_t run = 1; run <= 8000; ++run) { // a run sets and waits for its alarm
        hrt_alarm_set(a, run, 0);
        hrt_alarm_wait(a);
    }
    std::vector<tovrel::Call> calls = tovrel::calls();
    ASSERT_EQ(calls.size(), tovrel::kCallLimit);
    EXPECT_EQ(calls.back().function, "alarm_wait");
    EXPECT_EQ(calls[calls.size() - 2].function, "alarm_set");
    EXPECT_EQ(calls[calls.size() - 2].value, 8000);
    // The 10000 calls kept are 5000 pairs of set and wait, from run 3001 to run 8000. The oldest
    // is therefore the set with value 3001.
    EXPECT_EQ(calls.front().value, 8000 - int(tovrel::kCallLimit / 2) + 1);

    // This leaves the pairs of runs 7999 and 8000. The next call pushes out the set of run 7999,
    // so the log then begins with its wait.
    tovrel::setCallLimit(4);
    hrt_alarm_avail();
    calls = tovrel::calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls.back().function, "alarm_avail");
    EXPECT_EQ(calls.front().function, "alarm_wait");
    // The limit belongs to the whole process and would otherwise stay at 4 for later tests.
    tovrel::setCallLimit(tovrel::kCallLimit);
    hrt_alarm_free(a);
}
