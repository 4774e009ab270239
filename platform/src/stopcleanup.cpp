#include <qvplatform/stopcleanup.h>

#include "stopcleanupshared.h"

#include <dlfcn.h>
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

// A slot is free (0), being filled or emptied (1), or holds a name to remove (2). `program` is the
// slot the name also took in the program's stop clean-up, when this copy is not the program's.
struct Slot {
    std::atomic<int> state{0};
    int program = 0;
    char path[PATH_MAX] = {};
};

// Constant-initialised (zero, in the image's bss): no start-up code touches the 32 slots' pages in
// every process that links this, only a slot that is used.
constinit Slot g_slots[kSlots];
constinit std::atomic<bool> g_installedHere{false};

// The program's registrar, when the program exports one (it installed its handlers) and this copy
// is not the program's own.
stopcleanup::Registrar programRegistrar()
{
    if (g_installedHere.load())
        return nullptr;
    static const stopcleanup::Registrar found = [] {
        void* symbol = ::dlsym(RTLD_DEFAULT, stopcleanup::kRegistrar);
        stopcleanup::Registrar registrar = nullptr;
        static_assert(sizeof symbol == sizeof registrar);
        std::memcpy(&registrar, &symbol, sizeof registrar);
        return registrar;
    }();
    return found;
}

} // namespace

namespace stopcleanup {

void stopped(int signal)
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

void markInstalled() { g_installedHere.store(true); }
bool installedHere() { return g_installedHere.load(); }

int takeSlot(const char* path)
{
    const std::size_t size = path ? std::strlen(path) : 0;
    if (size == 0 || size >= PATH_MAX)
        return 0;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!g_slots[i].state.compare_exchange_strong(expected, 1))
            continue;
        std::memcpy(g_slots[i].path, path, size + 1);
        g_slots[i].program = 0;
        g_slots[i].state.store(2);
        return i + 1;
    }
    return 0;
}

void freeSlot(int slot)
{
    if (slot <= 0 || slot > kSlots)
        return;
    int expected = 2;
    if (g_slots[slot - 1].state.compare_exchange_strong(expected, 1))
        g_slots[slot - 1].state.store(0);
}

} // namespace stopcleanup

// The name goes into this copy's slots, and, in a library loaded by a program with the stop
// clean-up (the handlers are the program's copy's), into the program's too: a library's temporary
// (the instrument library's result memory) goes with the program's own when the run is stopped.
int removeWhenStopped(const std::string& path)
{
    const int slot = stopcleanup::takeSlot(path.c_str());
    if (slot > 0)
        if (const stopcleanup::Registrar registrar = programRegistrar())
            g_slots[slot - 1].program = registrar(path.c_str(), 0);
    return slot;
}

void keepWhenStopped(int slot)
{
    if (slot <= 0 || slot > kSlots)
        return;
    if (const int program = g_slots[slot - 1].program; program > 0)
        if (const stopcleanup::Registrar registrar = programRegistrar())
            registrar(nullptr, program);
    stopcleanup::freeSlot(slot);
}

StopsHeld::StopsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

StopsHeld::~StopsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace qvp
