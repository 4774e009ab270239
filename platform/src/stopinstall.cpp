// The stop clean-up's handlers, and the registrar the program exports with them (linked into a
// module only when it installs them: a program; cmake gives programs the export, see CMakeLists).
#include <qvplatform/stopcleanup.h>

#include "stopcleanupshared.h"

#include <signal.h>

namespace {

extern "C" void stoppedBySignal(int signal) { qvp::stopcleanup::stopped(signal); }

} // namespace

// The program's registrar for the libraries it loads (stopcleanupshared.h): only once the handlers
// are installed does a name registered here go when the run is stopped.
extern "C" __attribute__((visibility("default"), used)) int qvp_stop_cleanup_register_v1(const char* path, int slot)
{
    if (!path) {
        qvp::stopcleanup::freeSlot(slot);
        return 0;
    }
    return qvp::stopcleanup::installedHere() ? qvp::stopcleanup::takeSlot(path) : 0;
}

namespace qvp {

bool installStopCleanup()
{
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    bool all = true;
    bool any = false;
    for (const int signal : signals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) {
            all = false;
            continue;
        }
        struct sigaction action {};
        action.sa_handler = stoppedBySignal;
        sigemptyset(&action.sa_mask);
        for (const int other : signals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        if (::sigaction(signal, &action, nullptr) != 0)
            all = false;
        else
            any = true;
    }
    if (any)
        stopcleanup::markInstalled();
    return all;
}

} // namespace qvp
