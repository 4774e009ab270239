// The launcher's wait loop: waits for the cancel event or the child's end, turns a cancel into an
// interrupt of the process group, and ends a child that does not stop in time. The waits are an
// interface, so the loop runs over a real child and event as over a test's fake ones.
#pragma once

enum class LauncherWait { Event, ChildEnded, TimedOut, Failed, Abandoned, Other };

class LauncherWaits {
public:
    virtual ~LauncherWaits() = default;
    // Waits for the event or the child's end, at most timeoutMs (-1: without limit).
    virtual LauncherWait waitEither(int timeoutMs) = 0;
    // Sends the console interrupt to every process of the launcher's process group.
    virtual void interruptGroup() = 0;
    // Ends the child by force (its result then counts as -2).
    virtual void terminateChild() = 0;
    // The child's exit code; false when it cannot be read.
    virtual bool childExitCode(int& code) = 0;
    // One message line on standard error.
    virtual void message(const char* text) = 0;
};

struct LauncherTimes {
    int afterInterruptMs = 5000;
    int afterTerminateMs = 2000;
};

// The launcher's result: the child's exit code, or -1. The loop starts with an unlimited wait; a
// cancel interrupts the group and waits afterInterruptMs (again after a further cancel); a wait that
// times out or fails ends the child by force and waits afterTerminateMs, a second one gives -1.
int runWaitLoop(LauncherWaits& waits, const LauncherTimes& times);
