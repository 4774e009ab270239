/*
 * Turns a series of wait outcomes into one exit code. The first wait has no limit; each event
 * interrupts the group and starts a limited wait. A wait that runs out or fails forces the child's
 * end once, and a second one gives -1.
 */
#include "waitloop.h"

int runWaitLoop(LauncherWaits& waits, const LauncherTimes& times)
{
    // Marks the loop as unfinished. The child's own code is fetched only after the loop, so a
    // child that exits with -99 cannot prolong it.
    constexpr int kRunning = -99;
    int result = kRunning;
    int waitMs = -1;
    bool terminated = false;
    while (result == kRunning) {
        switch (waits.waitEither(waitMs)) {
        case LauncherWait::Event:
            waits.interruptGroup();
            waitMs = times.afterInterruptMs;
            break;
        case LauncherWait::ChildEnded:
            result = 0;
            break;
        case LauncherWait::TimedOut:
        case LauncherWait::Failed:
        case LauncherWait::Abandoned:
            // An event does not clear this flag, so the child is terminated at most once.
            if (terminated) {
                result = -1;
            } else {
                waits.terminateChild();
                terminated = true;
                waitMs = times.afterTerminateMs;
            }
            break;
        default:
            waits.message(" Error : wait on process failed");
            result = -1;
            break;
        }
    }
    if (result == 0) {
        int code = 0;
        if (!waits.childExitCode(code)) {
            waits.message(" Error : retrieving exit code of process failed");
            result = -1;
        } else {
            result = code;
        }
    }
    return result;
}
