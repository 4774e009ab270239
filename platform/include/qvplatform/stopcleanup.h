// What a run stopped by a signal removes before it ends. A program that keeps a result file (an
// error file that another program reads for a verdict) calls installStopCleanup() once: SIGINT,
// SIGTERM and SIGHUP, where they are at their default action, then remove every name registered
// below and end the process by the same signal (never exit 0). Registered are the temporaries of
// TemporaryBeside while they are open (always; without the handlers nothing happens), and what a
// writer names with removeWhenStopped(): an earlier result that a stopped run must not leave to
// be read as its own. The handler only unlinks names (async-signal-safe); up to 32 names at once.
// Each module (library or program) has its own copy of the platform: a name registered in a
// library's copy also goes to the program's handlers, through the registrar the program exports
// (stopcleanupshared.h), so a library's temporary (the instrument library's result memory) goes with
// the program's. A library that plays a run has a stop of its own besides (an engine's poll callback).
#pragma once

#include <signal.h>

#include <string>

namespace qvp {

// Installs the handlers (where the signal is at its default action); true when all three are ours.
bool installStopCleanup();

// Registers `path` to be removed when the run is stopped; returns a slot (> 0), 0 when full.
int removeWhenStopped(const std::string& path);
// Forgets a slot (0 is no slot).
void keepWhenStopped(int slot);

// Holds SIGINT, SIGTERM and SIGHUP in the calling thread while it lives, so that a file made and
// then registered inside is never left by a stop that lands between the two steps: a signal that
// came meanwhile is taken when the hold ends.
class StopsHeld {
public:
    StopsHeld();
    ~StopsHeld();
    StopsHeld(const StopsHeld&) = delete;
    StopsHeld& operator=(const StopsHeld&) = delete;

private:
    sigset_t previous_;
};

} // namespace qvp
