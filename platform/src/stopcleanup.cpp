#include <qvplatform/stopcleanup.h>

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace qvp {

namespace {

constexpr int kSlots = 32;

// A slot is free (0), being filled or emptied (1), or holds a name to remove (2).
struct Slot {
    std::atomic<int> state{0};
    char path[PATH_MAX] = {};
};

// Constant-initialised (zero, in the image's bss): no start-up code touches the 32 slots' pages in
// every process that links this, only a slot that is used.
constinit Slot g_slots[kSlots];
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void stopped(int signal)
{
    const int saved = errno;
    for (Slot& slot : g_slots)
        if (slot.state.load() == 2)
            ::unlink(slot.path);
    errno = saved;
    // SA_RESETHAND put the default action back: the signal, blocked while this runs, ends the
    // process as soon as the handler returns.
    ::raise(signal);
}

} // namespace

bool installStopCleanup()
{
    bool all = true;
    for (const int signal : kSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) {
            all = false;
            continue;
        }
        struct sigaction action {};
        action.sa_handler = stopped;
        sigemptyset(&action.sa_mask);
        for (const int other : kSignals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        if (::sigaction(signal, &action, nullptr) != 0)
            all = false;
    }
    return all;
}

int removeWhenStopped(const std::string& path)
{
    if (path.empty() || path.size() >= PATH_MAX)
        return 0;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!g_slots[i].state.compare_exchange_strong(expected, 1))
            continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].state.store(2);
        return i + 1;
    }
    return 0;
}

void keepWhenStopped(int slot)
{
    if (slot <= 0 || slot > kSlots)
        return;
    int expected = 2;
    if (g_slots[slot - 1].state.compare_exchange_strong(expected, 1))
        g_slots[slot - 1].state.store(0);
}

StopsHeld::StopsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kSignals)
        sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

StopsHeld::~StopsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace qvp
