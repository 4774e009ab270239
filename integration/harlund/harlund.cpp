// harlund: starts one program, waits for it and exits with its exit code. A controller cancels the
// run by setting the named event "_CancelEventForVeltraneConsoleApplication_<pid>_<uid>_" of this
// launcher (qvp::launcherCancelEventName): each set sends a console interrupt (SIGINT) to the
// launcher's process group, which the child shares; a child that does not end in time is killed.
//
//   harlund "<program and arguments>" [<working folder>]
//
// A further argument is refused (exit 8): it would be lost. A process that cannot be made is
// reported with the reason (the program not found, the working folder not there).
// The command line is split by the suite's splitter; the program is looked up in the suite's folders.
// Exit statuses are 8 bits: -1 is 255, -2 (a child ended by force) 254; a child ended by another
// signal gives 128 + its number. HARLUND_INTERRUPT_MS and HARLUND_TERMINATE_MS shorten the waits
// after an interrupt (5000) and after a forced end (2000) for tests.
#include "waitloop.h"

#include <qvplatform/console.h>
#include <qvplatform/process.h>
#include <qvplatform/sync.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

int timeSetting(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end || value < 0 || value > 600000) ? fallback : static_cast<int>(value);
}

class RealWaits : public LauncherWaits {
public:
    RealWaits(qvp::Process& child, qvp::NamedEvent& event) : m_child(child), m_event(event) {}

    LauncherWait waitEither(int timeoutMs) override
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            if (m_event.wait(0))
                return LauncherWait::Event;
            if (m_child.waitForFinished(20))
                return LauncherWait::ChildEnded;
            if (m_child.state() != qvp::ProcessState::Running)
                return LauncherWait::Failed;
            if (timeoutMs >= 0 && Clock::now() >= deadline)
                return LauncherWait::TimedOut;
        }
    }
    void interruptGroup() override { ::kill(0, SIGINT); }
    void terminateChild() override
    {
        m_terminated = true;
        ::kill(m_child.pid(), SIGKILL);
    }
    bool childExitCode(int& code) override
    {
        switch (m_child.state()) {
        case qvp::ProcessState::Exited:
            code = m_child.exitCode();
            return true;
        case qvp::ProcessState::Crashed:
        case qvp::ProcessState::Cancelled:
            code = m_terminated && m_child.terminatingSignal() == SIGKILL ? -2 : 128 + m_child.terminatingSignal();
            return true;
        default:
            return false;
        }
    }
    void message(const char* text) override { std::fprintf(stderr, "%s\n", text); }

private:
    qvp::Process& m_child;
    qvp::NamedEvent& m_event;
    bool m_terminated = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(" Error : no application name specified\n", stderr);
        return 8;
    }
    if (std::string(argv[1]) == "--help") {
        std::fputs("usage: harlund \"<program and arguments>\" [<working folder>]\n", stdout);
        return 0;
    }
    const std::string commandLine = argv[1];
    const std::string folder = argc > 2 ? argv[2] : std::string();
    // A third argument is most often a program's argument given apart from its command line: it
    // would be lost, so it is refused.
    if (argc > 3) {
        std::fprintf(stderr, " Error : unexpected argument \"%s\" (the program and its arguments are one text)\n",
                     argv[3]);
        return 8;
    }

    const std::string eventName = qvp::launcherCancelEventName(::getpid());
    qvp::NamedEvent event;
    // An event of that name that already exists was not made by this launcher: the reason says
    // whether another account holds the name.
    if (!event.create(eventName, false, false) || event.alreadyExisted()) {
        const long owner = qvp::namedObjectOwner(eventName);
        std::string reason;
        if (owner >= 0 && owner != static_cast<long>(::geteuid()))
            reason = "the name \"" + eventName + "\" is held by another account (user id " + std::to_string(owner) + ")";
        else if (event.alreadyExisted() || owner >= 0)
            reason = "the name \"" + eventName + "\" exists already";
        else
            reason = event.errorText();
        std::fprintf(stderr, " Error : creating event failed: %s\n", reason.c_str());
        return -1 & 0xFF;
    }

    std::vector<std::string> words = qvp::splitCommandLine(commandLine);
    qvp::Process child;
    qvp::ProcessOptions options;
    options.workingDirectory = folder;
    options.inheritStreams = true;
    options.sameProcessGroup = true;
    // Why the process could not be made: a working folder that is not there, or the start's reason.
    std::string reason;
    struct stat folderInfo {};
    if (!folder.empty() && (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)))
        reason = "no such folder: " + folder;
    else if (words.empty())
        reason = "no program named";
    else if (!child.start(words.front(), std::vector<std::string>(words.begin() + 1, words.end()), options))
        reason = child.errorText();
    if (!reason.empty()) {
        std::fprintf(stderr, " Error : creating process \"%s\" failed: %s\n", commandLine.c_str(), reason.c_str());
        return -1 & 0xFF;
    }
    // Only now: the child was started with the default disposition and reacts to the interrupt.
    std::signal(SIGINT, SIG_IGN);

    RealWaits waits(child, event);
    LauncherTimes times;
    times.afterInterruptMs = timeSetting("HARLUND_INTERRUPT_MS", 5000);
    times.afterTerminateMs = timeSetting("HARLUND_TERMINATE_MS", 2000);
    const int result = runWaitLoop(waits, times);
    event.close();
    return result & 0xFF;
}
