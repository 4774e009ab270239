// The command-sequence engine stand-in: splits a command line, starts its program in a folder,
// passes its output lines on as messages and answers its exit value.
#include <xorvel/xorvel.h>

#include <enginecontext.h>
#include <qvplatform/process.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The program: a path as given; a bare name in the suite's folders, then in the absolute folders
// of PATH. Empty when not found.
std::string locate(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    std::string found = qvp::findProgram(name, reinterpret_cast<const void*>(&locate));
    if (!found.empty())
        return found;
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Cuts the text received so far into lines and sends each complete one with its line end (a last
// line without one is sent as it is), so that a receiver can tell where the program ended a line.
struct LineSender {
    EngineContext* context;
    int kind;
    std::string pending;

    void add(std::string_view chunk)
    {
        pending.append(chunk);
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            send(pending.substr(0, nl + 1));
            pending.erase(0, nl + 1);
        }
    }
    void finish()
    {
        if (!pending.empty())
            send(pending);
        pending.clear();
    }
    // A message holds at most EngineMessage_TextSize - 1 bytes of text: a longer line goes as
    // several messages, only the last of which holds its line end, so that a receiver appending
    // them gets the line whole and once. A NUL byte, which would end a message's text, is sent as
    // the two characters "\0".
    void send(std::string line)
    {
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
            line.erase(line.size() - 2, 1);
        if (!context)
            return;
        if (line.find('\0') != std::string::npos) {
            std::string shown;
            shown.reserve(line.size() + 8);
            for (const char c : line) {
                if (c == '\0')
                    shown += "\\0";
                else
                    shown += c;
            }
            line = std::move(shown);
        }
        constexpr std::size_t piece = EngineMessage_TextSize - 1;
        for (std::size_t at = 0; at < line.size(); at += piece)
            EngineContext_Send(context, kind, 0, 0, 0, "%s", line.substr(at, piece).c_str());
    }
};

// Ends the program's process group when the caller goes away while the program runs. A watcher
// process reads a pipe whose only writer is the caller (close-on-exec, so the program never holds
// it): end of file without the word "done" means the caller ended, however it ended, and the
// watcher kills the group. The caller says "done" once it has reaped the program.
class GroupGuard {
public:
    explicit GroupGuard(pid_t group)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        watcher_ = ::fork();
        if (watcher_ == 0) {
            // Only async-signal-safe calls from here on. The watcher keeps nothing of the caller's
            // but its end of the pipe, and a session of its own keeps it out of signals sent to
            // the caller's group.
            const int keep = ::dup2(fds[0], 0) == 0 ? 0 : fds[0];
            ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
            if (keep != 0)
                ::close_range(0, static_cast<unsigned>(keep) - 1, 0);
            ::setsid();
            char byte = 0;
            ssize_t n;
            do
                n = ::read(keep, &byte, 1);
            while (n < 0 && errno == EINTR);
            if (n <= 0)
                ::kill(-group, SIGKILL);
            ::_exit(0);
        }
        ::close(fds[0]);
        if (watcher_ < 0) {
            ::close(fds[1]);
            return;
        }
        pipe_ = fds[1];
    }
    ~GroupGuard()
    {
        if (pipe_ >= 0) {
            const char done = 'd';
            while (::write(pipe_, &done, 1) < 0 && errno == EINTR) {
            }
            ::close(pipe_);
        }
        if (watcher_ > 0)
            while (::waitpid(watcher_, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
    GroupGuard(const GroupGuard&) = delete;
    GroupGuard& operator=(const GroupGuard&) = delete;

private:
    pid_t watcher_ = -1;
    int pipe_ = -1;
};

// The answer for a program that did not start: -1, with errno holding the system's reason (the
// caller reads it at once, as the last error a library leaves).
int notStarted(int reason)
{
    errno = reason;
    return -1;
}

int run(const char* commandLine, const char* workingDirectory, EngineContext* messages)
{
    // A test asks the engine to fail the way a broken tool does.
    if (const char* hook = std::getenv("XORVEL_THROW"); hook && *hook && std::string(hook) != "0")
        throw std::runtime_error("xorvel: failure hook");
    if (!commandLine)
        return notStarted(EINVAL);
    std::vector<std::string> words = qvp::splitCommandLine(commandLine);
    if (words.empty())
        return notStarted(EINVAL);
    const std::string program = locate(words.front());
    if (program.empty()) {
        LineSender{messages, EngineMessage_Error, {}}.send("'" + words.front() + "' was not found");
        return notStarted(ENOENT);
    }
    qvp::Process process;
    LineSender out{messages, EngineMessage_Info, {}};
    LineSender err{messages, EngineMessage_Error, {}};
    process.setOutputHandler([&](std::string_view chunk) { out.add(chunk); });
    process.setErrorHandler([&](std::string_view chunk) { err.add(chunk); });
    qvp::ProcessOptions options;
    options.workingDirectory = workingDirectory ? workingDirectory : "";
    options.inputPipe = false;
    if (!process.start(program, std::vector<std::string>(words.begin() + 1, words.end()), options)) {
        err.send(process.errorText());
        return notStarted(process.errorNumber());
    }
    const pid_t group = process.pid(); // the program leads a group of its own
    {
        GroupGuard guard(group);
        process.waitForFinished();
    }
    out.finish();
    err.finish();
    if (process.state() == qvp::ProcessState::Exited)
        return process.exitCode();
    // Helpers the program started do not outlive it.
    ::kill(-group, SIGKILL);
    return process.state() == qvp::ProcessState::Crashed ? XORVEL_DIED_OF_SIGNAL(process.terminatingSignal()) : -1;
}

} // namespace

#ifndef XORVEL_INCOMPLETE
extern "C" __attribute__((visibility("default"))) int Rxm_Execute(const char* commandLine, const char* workingDirectory)
{
    return run(commandLine, workingDirectory, nullptr);
}

extern "C" __attribute__((visibility("default"))) int Rxm_ExecuteEx(const char* commandLine,
                                                                      const char* workingDirectory,
                                                                      EngineContext* messages)
{
    return run(commandLine, workingDirectory, messages);
}
#else
// The incomplete build exports neither entry: a caller that binds them by name fails.
extern "C" int xorvelIncompleteRun(const char* commandLine)
{
    return run(commandLine, nullptr, nullptr);
}
#endif
