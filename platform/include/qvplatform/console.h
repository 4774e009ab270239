// Console interrupt handling. SIGINT (Ctrl+C) stands for the console control event.
//
// Handlers run on a delivery thread of their own, never inside the signal handler (which only counts
// the interrupt and writes a byte to a pipe). The handler installed last runs first; one that
// returns true ends the round. When no handler returns true, the default action follows: the
// process ends by SIGINT. While no handler is installed SIGINT has its previous disposition.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace qvp {

enum class ConsoleEvent {
    Interrupt, // Ctrl+C
};

using ConsoleHandler = std::function<bool(ConsoleEvent)>;

// The name of the cancel event of the console launcher whose process id is given, as the launcher
// makes it and a controller of its job opens it:
//   "_CancelEventForVeltraneConsoleApplication_<pid>_<uid>_"
// with the user id of the account running, so that the name is the account's own and another
// account cannot take it before the launcher (named objects are seen by every account).
std::string launcherCancelEventName(long processId);

// Installs a handler; returns its id (> 0), or 0 when the interrupt cannot be caught.
int addConsoleHandler(ConsoleHandler handler);
// Removes a handler; false when the id is unknown. May be called from inside a handler.
bool removeConsoleHandler(int id);

// Raises the console interrupt in this process (as Ctrl+C would).
bool raiseConsoleInterrupt();

// The number of interrupts caught so far, for code that polls instead of installing a callback
// (a handler must be installed for interrupts to be caught).
std::uint64_t consoleInterruptCount();

// Installs a handler for the lifetime of the object.
class ScopedConsoleHandler {
public:
    explicit ScopedConsoleHandler(ConsoleHandler handler) : id_(addConsoleHandler(std::move(handler))) {}
    ~ScopedConsoleHandler()
    {
        if (id_ != 0)
            removeConsoleHandler(id_);
    }
    ScopedConsoleHandler(const ScopedConsoleHandler&) = delete;
    ScopedConsoleHandler& operator=(const ScopedConsoleHandler&) = delete;
    bool isInstalled() const { return id_ != 0; }

private:
    int id_;
};

} // namespace qvp
