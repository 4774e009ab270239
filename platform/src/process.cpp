/*
 * Starts child programs, feeds and reads their standard streams, and ends them. start() sets up
 * the pipes and spawns; from then on pump() is the one loop that polls output, input, the wake
 * pipe and the process descriptor, and reapIfEnded() within it collects the exit status and sets
 * the final state. Output is read only while some call is pumping. pumpMutex_ admits one thread at
 * a time to that loop, and reapMutex_ keeps a signal from going to a pid already reaped. cancel()
 * sets a kill deadline and uses the wake pipe to make a poll in another thread notice it.
 */
#include <qvplatform/process.h>

#include <qvplatform/library.h>
#include <qvplatform/paths.h>

#include "searchfolders.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace qvp {
namespace {

// Any one of the three execute bits is enough. Folders carry these bits as well, hence the test
// for a regular file.
bool isExecutableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::string systemError(int error) { return std::strerror(error); }

// Why a process cannot be started in the folder (its errno: missing, not a folder, not to be
// entered); 0 when it can, or when the caller names none.
int unusableFolder(const std::string& folder)
{
    if (folder.empty())
        return 0;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    // For a folder X_OK asks for the right to enter it, which is what the child's chdir needs; the
    // right to list it is not required.
    return ::access(folder.c_str(), X_OK) == 0 ? 0 : errno;
}

std::string folderRefusal(const std::string& program, const std::string& folder, int error)
{
    return "Cannot start '" + program + "': working folder '" + folder + "': " + systemError(error);
}

// A result of -1 is no failure of the start: pump() then looks at the child every 20 ms instead of
// being woken by its end.
int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)pid;
    return -1;
#endif
}

// The flag belongs to this end of the pipe only; the child's end keeps blocking as programs
// expect.
void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Writes without letting a closed pipe raise SIGPIPE in the whole process.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size)
{
    sigset_t pipeSet, pending, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigemptyset(&pending);
    ::sigpending(&pending);
    // A SIGPIPE that was pending before the write is someone else's and must stay pending.
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    ssize_t n;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    const int error = errno;
    // The failed write left a SIGPIPE pending behind the mask. It is taken off with a zero
    // timeout, because restoring the old mask would otherwise deliver it.
    if (n < 0 && error == EPIPE && !alreadyPending) {
        const struct timespec zero {0, 0};
        while (::sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The calls that restore the signal state may change errno, and pump() tells EAGAIN from a
    // closed pipe by it.
    errno = error;
    return n;
}

// Ties the init and destroy calls together, so each return from start() frees both objects. A copy
// would destroy the same contents twice.
class SpawnSetup {
public:
    SpawnSetup()
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attr);
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

// fd[0] is the read end and fd[1] the write end. The destructor closes what take() has not handed
// over, so early returns leak nothing, and close-on-exec keeps the ends out of programs that other
// threads start meanwhile.
struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe()
    {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
    bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    int take(int end) { return std::exchange(fd[end], -1); }
};

// The start of a child that ends with its caller: posix_spawn cannot ask for the parent-death
// signal, so this forks and sets it up itself. Between fork and exec only async-signal-safe calls.
// stdinFd -2 reads /dev/null, -1 keeps the caller's stream. 0 or the errno of the failed start.
int spawnTiedToCaller(pid_t& pid, const std::string& path, const ProcessOptions& options, int stdinFd, int stdoutFd,
                      int stderrFd, char* const* argv, char* const* envp)
{
    // The child reports a failed start through this pipe as one errno value. Its write end is
    // close-on-exec, so a successful execve closes it and the parent reads end of file.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t parent = ::getpid();
    // sysconf answers -1 when there is no fixed limit; the sweep then still covers the descriptors
    // below 1024.
    const long openMax = std::max(::sysconf(_SC_OPEN_MAX), 1024L);
    const char* folder = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
    const bool ownGroup = !options.sameProcessGroup;
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (child == 0) {
        // _exit skips the exit handlers and the stream buffers copied from the caller, which would
        // otherwise run or be written twice.
        auto die = [&](int error) {
            while (::write(report[1], &error, sizeof error) < 0 && errno == EINTR) {
            }
            ::_exit(127);
        };
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            die(errno);
        if (::getppid() != parent) // the caller ended before the signal was asked for
            ::_exit(127);
        if (ownGroup && ::setpgid(0, 0) != 0)
            die(errno);
        // The descriptor opened here needs no close of its own: the sweep below ends it, unless it
        // already is standard input.
        if (stdinFd == -2) {
            const int null = ::open("/dev/null", O_RDONLY);
            if (null < 0)
                die(errno);
            stdinFd = null;
        }
        if ((stdinFd >= 0 && ::dup2(stdinFd, STDIN_FILENO) < 0) || (stdoutFd >= 0 && ::dup2(stdoutFd, STDOUT_FILENO) < 0)
            || (stderrFd >= 0 && ::dup2(stderrFd, STDERR_FILENO) < 0))
            die(errno);
        if (folder && ::chdir(folder) != 0)
            die(errno);
        bool closed = false;
#ifdef SYS_close_range
        // Two ranges leave out the report pipe, which must stay open to tell of a failed execve.
        // With report[1] at 7 they close 3 to 6 and 8 upwards; at 3 the first range would be
        // empty, which the call refuses, so it is skipped.
        closed = (report[1] <= STDERR_FILENO + 1
                  || ::syscall(SYS_close_range, STDERR_FILENO + 1, report[1] - 1, 0) == 0)
                 && ::syscall(SYS_close_range, report[1] + 1, ~0U, 0) == 0;
#endif
        // Runs only when the range calls are not there or one of them failed, and closes the
        // descriptors one by one.
        for (int fd = STDERR_FILENO + 1; !closed && fd < openMax; ++fd)
            if (fd != report[1])
                ::close(fd);
        // Ignored signals stay ignored across execve, so each is put back to its default. This
        // comes before the mask is emptied: a signal let through then meets the default action and
        // not a handler of the caller.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            if (signal != SIGKILL && signal != SIGSTOP)
                ::sigaction(signal, &byDefault, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(path.c_str(), argv, envp);
        die(errno);
    }
    ::close(report[1]);
    if (ownGroup)
        ::setpgid(child, 0); // also here, so the group exists before the caller signals it
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // A whole int means the start failed. The child is reaped here because its pid is never handed
    // to the caller.
    if (n == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A result of 0 would be taken for a successful start, so an error number of 0 is
        // replaced.
        return error != 0 ? error : ECHILD;
    }
    pid = child;
    return 0;
}

} // namespace

std::string findProgram(std::string_view name) { return findProgram(name, nullptr); }

// A name with a slash is only checked, not searched. A bare name is looked up in the caller's or
// program's folder, then BST64 and VOV32, never in PATH; tool.exe is searched as tool.
std::string findProgram(std::string_view name, const void* callerAddress)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string_view::npos)
        return isExecutableFile(std::string(name)) ? std::string(name) : std::string();
    const std::string file = programFileName(name);
    const std::string first = callerAddress ? moduleFolder(callerAddress) : programFolder();
    for (const std::string& folder : detail::searchFolders(first)) {
        const std::string candidate = joinPath(folder, file);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

// splitCommandLine knows no escape for a quote inside quotes, and a zero byte would end the
// argument early. Blanks are accepted, so such a name has to be quoted on a command line.
bool fileNameIsSafeArgument(std::string_view fileName)
{
    return fileName.find('"') == std::string_view::npos && fileName.find('\0') == std::string_view::npos;
}

Process::~Process()
{
    // A running child does not outlive its object: it is cancelled and reaped before the
    // descriptors go.
    if (state() == ProcessState::Running) {
        cancel();
        waitForFinished();
    }
    closeFd(inFd_);
    closeFd(outFd_);
    closeFd(errFd_);
    closeFd(pidFd_);
    // The wake pipe is made once and kept over repeated starts, so only the destructor closes it.
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
}

void Process::closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // -1 marks a closed descriptor everywhere in this class. Without it a second close could hit a
    // number that has since been given to another file.
    fd = -1;
}

bool Process::start(std::string_view program, const std::vector<std::string>& arguments,
                     const ProcessOptions& options)
{
    if (state() == ProcessState::Running) {
        error_ = "The process is already running";
        errorNumber_ = EBUSY;
        return false;
    }
    // An object can be started again after its child has ended, so all traces of the last run go
    // first.
    output_.clear();
    errorOutput_.clear();
    error_.clear();
    errorNumber_ = 0;
    exitCode_ = -1;
    signal_ = 0;
    pid_ = -1;
    reaped_ = false;
    cancelRequested_ = false;
    killSent_ = false;
    killDeadlineTicks_ = 0;
    closeFd(inFd_);
    closeFd(outFd_);
    closeFd(errFd_);
    closeFd(pidFd_);

    auto fail = [this](std::string message, int number) {
        error_ = std::move(message);
        errorNumber_ = number;
        state_ = ProcessState::FailedToStart;
        return false;
    };

    std::string path;
    if (program.find('/') != std::string_view::npos) {
        path = std::string(program);
        // The child changes folder before it starts the program: anchor a relative path here.
        if (!isAbsolutePath(path) && !options.workingDirectory.empty()) {
            char cwd[PATH_MAX];
            if (::getcwd(cwd, sizeof cwd) != nullptr)
                path = joinPath(cwd, path);
        }
    } else {
        path = findProgram(program);
        if (path.empty())
            return fail("Program '" + programFileName(program)
                        + "' was not found beside the running program or in BST64/VOV32", ENOENT);
    }
    programPath_ = path;
    // Checked ahead of the spawn to name the folder as the cause, and once more after a failed
    // spawn, since the folder may change in between.
    if (const int folderError = unusableFolder(options.workingDirectory); folderError != 0)
        return fail(folderRefusal(path, options.workingDirectory, folderError), folderError);

    // Both ends are non-blocking: pump() empties the pipe until a read finds nothing, and wake()
    // must not hang on a full one.
    if (wakeRead_ < 0) {
        int wake[2];
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            const int number = errno;
            return fail("Cannot start '" + path + "': " + systemError(number), number);
        }
        wakeRead_ = wake[0];
        wakeWrite_ = wake[1];
    }

    const bool pipes = !options.inheritStreams;
    const bool inputPipe = pipes && options.inputPipe;
    const bool errorPipe = pipes && !options.mergeErrorIntoOutput;
    Pipe in, out, err;
    if ((inputPipe && !in.open()) || (pipes && !out.open()) || (errorPipe && !err.open())) {
        // errno is saved before building the message, whose allocations could change it.
        const int number = errno;
        return fail("Cannot start '" + path + "': " + systemError(number), number);
    }

    // The actions run in the order they are added, so the streams are duplicated before closefrom
    // drops the original descriptors. spawnTiedToCaller does not use this setup and does the same
    // steps by hand; a change here needs its counterpart there.
    SpawnSetup setup;
    if (pipes) {
        // Without an input pipe the child reads end of file at once instead of taking input meant
        // for the caller.
        if (inputPipe)
            ::posix_spawn_file_actions_adddup2(&setup.actions, in.fd[0], STDIN_FILENO);
        else
            ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&setup.actions, out.fd[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&setup.actions, options.mergeErrorIntoOutput ? out.fd[1] : err.fd[1],
                                           STDERR_FILENO);
    }
    if (!options.workingDirectory.empty())
        ::posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDirectory.c_str());
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

    // A process group of its own (unless it stays in the caller's), no blocked signals, and default
    // dispositions for every signal.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // These two signals cannot have their disposition changed, so they are left out of the set.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    ::posix_spawnattr_setflags(&setup.attr, (options.sameProcessGroup ? 0 : POSIX_SPAWN_SETPGROUP) |
                                                POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ::posix_spawnattr_setpgroup(&setup.attr, 0);
    ::posix_spawnattr_setsigmask(&setup.attr, &none);
    ::posix_spawnattr_setsigdefault(&setup.attr, &all);

    // The array only points into path and args, so both must stay alive and unchanged until the
    // spawn is done. The first argument is the full path of the program.
    std::vector<char*> argv;
    argv.push_back(path.data());
    std::vector<std::string> args = arguments;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Inherited entries whose name is overridden are left out and the caller's are appended.
    // LANG=C and HOME=/h with LANG set to de give HOME=/h and LANG=de, so no name is there twice
    // because of an override.
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                          [&](const auto& v) { return v.first == name; });
        if (!replaced)
            env.emplace_back(entry);
    }
    for (const auto& [name, value] : options.environment)
        env.push_back(name + "=" + value);
    // Built only once env is complete, since a growing vector moves its strings and would leave
    // these pointers dangling.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = options.endWithCaller
                       ? spawnTiedToCaller(pid, path, options, pipes ? (inputPipe ? in.fd[0] : -2) : -1,
                                           pipes ? out.fd[1] : -1,
                                           pipes ? (options.mergeErrorIntoOutput ? out.fd[1] : err.fd[1]) : -1,
                                           argv.data(), envp.data())
                       : ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
    // Both ways to start return the error number itself, so errno is not looked at here.
    if (rc != 0) {
        // The change of folder fails with the same numbers as the start of the program: a folder
        // that cannot be entered is named, not blamed on the program that is there.
        if (const int folderError = unusableFolder(options.workingDirectory); folderError != 0)
            return fail(folderRefusal(path, options.workingDirectory, folderError), folderError);
        // A folder cannot be started either, for a reason that "Permission denied" does not tell.
        if (struct stat st {}; rc == EACCES && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return fail("Cannot start '" + path + "': it is a folder, not a program", EISDIR);
        return fail("Cannot start '" + path + "': " + systemError(rc), rc);
    }

    pid_ = pid;
    sameGroup_ = options.sameProcessGroup;
    // Only the caller's ends are taken. The Pipe destructors close the child's ends in this
    // process; a write end left open here would keep the output from ever reaching end of file.
    if (inputPipe) {
        inFd_ = in.take(1);
        setNonBlocking(inFd_);
    }
    if (pipes) {
        outFd_ = out.take(0);
        setNonBlocking(outFd_);
    }
    if (errorPipe) {
        errFd_ = err.take(0);
        setNonBlocking(errFd_);
    }
    pidFd_ = openPidFd(pid);
    // Set last, when pid and descriptors are in place, because the other methods test the state
    // before they use them.
    state_ = ProcessState::Running;
    return true;
}

// Each chunk goes to the handler if one is set and is collected otherwise, not both. The handler
// runs on the pumping thread and gets raw bytes, so a line or a character can be split between two
// calls.
void Process::readChannel(int& fd, bool errorChannel, bool drain)
{
    if (fd < 0)
        return;
    // A drain takes at most 256 reads of 65536 bytes, 16 MiB for each channel. Outside a drain
    // there is one read per poll, so a busy channel cannot starve the other.
    char buffer[65536];
    // Draining reads what is there when the child has ended, but stops if a helper it left
    // behind keeps writing.
    for (int reads = 0; reads < (drain ? 256 : 1);) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const std::string_view chunk(buffer, static_cast<std::size_t>(n));
            const OutputHandler& handler = errorChannel ? errorHandler_ : outputHandler_;
            if (handler)
                handler(chunk);
            else
                (errorChannel ? errorOutput_ : output_).append(chunk);
            ++reads;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The pipe is empty but still open at the other end, so the descriptor is kept.
        if (n < 0 && errno == EAGAIN)
            return;
        closeFd(fd); // end of file or a broken pipe
        return;
    }
}

bool Process::reapIfEnded()
{
    if (reaped_)
        return true;
    siginfo_t info;
    // With WNOHANG a child that still runs is told by a process id of 0, which is only reliable if
    // the field was 0 before.
    std::memset(&info, 0, sizeof info);
    int rc;
    while ((rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | WNOHANG)) != 0 && errno == EINTR) {
    }
    if (rc == 0 && info.si_pid == 0)
        return false; // still running
    // Otherwise the child has ended. Waited for without WNOWAIT failing, it is a zombie that keeps
    // its process group id reserved: after a cancel, end what is left of the group now, before the
    // id can be reused. (When it cannot be waited for, SIGCHLD is ignored and it is gone already.)
    const bool zombie = rc == 0;
    // The negative pid addresses the child's whole group. This comes before the drain, so helpers
    // left in the group stop filling the pipes.
    if (zombie && cancelRequested_)
        ::kill(-pid_, SIGKILL);
    readChannel(outFd_, false, true);
    readChannel(errFd_, true, true);
    int status = 0;
    {
        // signalGroupLocked tests reaped_ under the same mutex, so no signal can fall between the
        // release of the pid and the note that it is gone.
        std::lock_guard lock(reapMutex_);
        // A status of -1 stands for an unknown outcome: exitCode_ stays -1 and, unless cancelled,
        // the run counts as Crashed.
        if (!zombie || ::waitpid(pid_, &status, 0) < 0)
            status = -1;
        reaped_ = true;
    }
    if (status != -1 && WIFEXITED(status))
        exitCode_ = WEXITSTATUS(status);
    else if (status != -1 && WIFSIGNALED(status))
        signal_ = WTERMSIG(status);
    closeFd(inFd_);
    closeFd(outFd_);
    closeFd(errFd_);
    closeFd(pidFd_);
    // A cancel decides the state even if the child then exited in good order; its exit code is
    // still recorded.
    if (cancelRequested_)
        state_ = ProcessState::Cancelled;
    else
        state_ = signal_ != 0 || status == -1 ? ProcessState::Crashed : ProcessState::Exited;
    return true;
}

// Returns true once the child has ended, and false when the deadline passes, poll fails, or the
// input is used up or can no longer be written. The child is looked at before the deadline, so a
// timeout of 0 still notices one that has ended.
bool Process::pump(Clock::time_point deadline, bool untilEnded, std::string_view* input)
{
    for (;;) {
        if (reapIfEnded())
            return true;
        if (input != nullptr && (input->empty() || inFd_ < 0))
            return false;
        if (!untilEnded && input == nullptr)
            return false;

        const auto now = Clock::now();
        const long long killAt = killDeadlineTicks_.load();
        // cancel() sets its flag before the deadline, so a deadline of 0 means it is not stored
        // yet and must not be read as long past.
        if (cancelRequested_ && !killSent_ && killAt != 0 && now.time_since_epoch() >= Clock::duration(killAt)) {
            signalGroup(SIGKILL);
            killSent_ = true;
        }

        // -1 lets poll wait without end, and each call of limit can only shorten the wait. A
        // deadline in 250 ms, a kill due in 100 ms and no process descriptor give 20 ms. Times are
        // rounded up, because 0.4 ms cut to 0 would make the loop spin.
        long long timeoutMs = -1;
        auto limit = [&timeoutMs](long long ms) {
            ms = std::max(ms, 0LL);
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        };
        if (deadline != Clock::time_point::max()) {
            if (now >= deadline)
                return false;
            limit(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        }
        if (cancelRequested_ && !killSent_ && killAt != 0)
            limit(std::chrono::ceil<std::chrono::milliseconds>(Clock::duration(killAt) - now.time_since_epoch())
                      .count());
        if (pidFd_ < 0)
            limit(20); // no process descriptor: look at the child now and then

        // There is room for output, errors, wake pipe, process descriptor and input. Closed ones
        // are skipped and later entries move up, so add() returns the position: with errors merged
        // into the output, the wake pipe is at 1 and not 2.
        struct pollfd fds[5];
        nfds_t count = 0;
        auto add = [&](int fd, short events) {
            if (fd < 0)
                return -1;
            fds[count] = {fd, events, 0};
            return static_cast<int>(count++);
        };
        const int outAt = add(outFd_, POLLIN);
        const int errAt = add(errFd_, POLLIN);
        const int wakeAt = add(wakeRead_, POLLIN);
        // No position is kept: the end of the child only has to wake poll, as reapIfEnded() runs
        // at the top of the next turn.
        add(pidFd_, POLLIN);
        const int inAt = input != nullptr ? add(inFd_, POLLOUT) : -1;

        const int ready = ::poll(fds, count, static_cast<int>(std::min(timeoutMs, static_cast<long long>(INT_MAX))));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            error_ = "Cannot wait for the process: " + systemError(errno);
            return false;
        }
        // Any event counts, not just POLLIN. A hang-up must lead to the read that finds end of
        // file and closes the descriptor, or poll would return at once again and again.
        if (outAt >= 0 && fds[outAt].revents != 0)
            readChannel(outFd_, false, false);
        if (errAt >= 0 && fds[errAt].revents != 0)
            readChannel(errFd_, true, false);
        // The bytes carry no message. They are read until none is left, since a remaining one
        // would keep poll from waiting.
        if (wakeAt >= 0 && fds[wakeAt].revents != 0) {
            char sink[64];
            while (::read(wakeRead_, sink, sizeof sink) > 0) {
            }
        }
        if (inAt >= 0 && fds[inAt].revents != 0) {
            // The pipe may take only part of the chunk; the view is shortened by what was written
            // and the rest waits for the next turn.
            const std::size_t chunk = std::min<std::size_t>(input->size(), 65536);
            const ssize_t n = writeWithoutSigpipe(inFd_, input->data(), chunk);
            if (n > 0)
                input->remove_prefix(static_cast<std::size_t>(n));
            else if (n < 0 && errno != EAGAIN)
                closeFd(inFd_); // the child closed its input
        }
    }
}

// Returns true only if all the data was written. Output is read in the same loop, so a child that
// blocks on a full output pipe cannot lock up with a caller that waits for it to read.
bool Process::writeInput(std::string_view data)
{
    std::lock_guard lock(pumpMutex_);
    if (state() != ProcessState::Running || inFd_ < 0)
        return false;
    pump(Clock::time_point::max(), false, &data);
    return data.empty();
}

void Process::closeInput()
{
    // The lock keeps the descriptor from being closed under a poll in another thread, so this call
    // waits until that thread has finished pumping.
    std::lock_guard lock(pumpMutex_);
    closeFd(inFd_);
}

// A negative timeout waits without limit. After the child has ended, further calls return true at
// once.
bool Process::waitForFinished(int timeoutMs)
{
    std::lock_guard lock(pumpMutex_);
    const ProcessState s = state();
    if (s == ProcessState::NotStarted || s == ProcessState::FailedToStart)
        return false;
    const auto deadline = timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    return pump(deadline, true, nullptr);
}

int Process::wait()
{
    waitForFinished();
    // -1 covers a failed start, a crash and a cancel; it cannot be mistaken for an exit code,
    // which lies between 0 and 255.
    return state() == ProcessState::Exited ? exitCode_ : -1;
}

// The caller must hold reapMutex_. Only a positive pid passes, as kill() gives 0 and negative
// numbers meanings of their own.
bool Process::signalGroupLocked(int signal)
{
    if (reaped_ || pid_ <= 0)
        return false;
    // A child in the caller's group has no group of its own to signal (and the caller's must not be).
    if (sameGroup_)
        return ::kill(pid_, signal) == 0;
    // Tries the group first and the child alone if no such group can be signalled.
    return ::kill(-pid_, signal) == 0 || ::kill(pid_, signal) == 0;
}

void Process::signalGroup(int signal)
{
    std::lock_guard lock(reapMutex_);
    signalGroupLocked(signal);
}

void Process::wake()
{
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        // The result does not matter: if the pipe is full, it already holds bytes that wake the
        // poll.
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
    }
}

void Process::cancel(int graceMs)
{
    if (state() != ProcessState::Running)
        return;
    // Set before the signal goes out, so a child that SIGTERM ends is recorded as Cancelled and
    // not as Crashed.
    cancelRequested_ = true;
    // A grace of 0 or less makes SIGKILL due on the next turn of pump().
    const auto killAt = Clock::now() + std::chrono::milliseconds(std::max(graceMs, 0));
    killDeadlineTicks_ = killAt.time_since_epoch().count();
    signalGroup(SIGTERM);
    wake();
    // Nobody is waiting: wait here, so the child is surely gone when cancel() returns.
    std::unique_lock lock(pumpMutex_, std::try_to_lock);
    // If another thread is pumping, cancel() returns without waiting, and that thread sends the
    // SIGKILL when it is due and reaps the child.
    if (lock.owns_lock())
        pump(Clock::time_point::max(), true, nullptr);
}

// This is not a cancel: no kill deadline is set, and a child that dies of SIGINT ends as Crashed.
// The result is false when there is no child left to signal.
bool Process::interrupt()
{
    std::lock_guard lock(reapMutex_);
    return signalGroupLocked(SIGINT);
}

// Quotes join blanks into a word but do not end it, and nothing escapes a quote: a "b c"d gives a
// and b cd. Empty words are dropped, even when written as a pair of quotes.
std::vector<std::string> splitCommandLine(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        } else if (c == '"') {
            const std::size_t close = text.find('"', i + 1);
            // Without a closing quote the rest of the text belongs to the word.
            const std::size_t end = close == std::string_view::npos ? n : close;
            word.append(text.substr(i + 1, end - i - 1));
            i = end; // the closing quote (or the end of the text)
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

ProcessResult runProcess(std::string_view program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options, int timeoutMs)
{
    ProcessResult result;
    Process process;
    if (process.start(program, arguments, options)) {
        // Nothing is ever written here, so a child given an input pipe sees end of file at once
        // and does not wait for input.
        process.closeInput();
        // After a timeout cancel() does the waiting itself, as no other thread pumps this local
        // object, so the state and output copied below are final.
        if (!process.waitForFinished(timeoutMs))
            process.cancel();
    }
    result.state = process.state();
    result.exitCode = process.exitCode();
    result.output = process.output();
    result.errorOutput = process.errorOutput();
    result.errorText = process.errorText();
    return result;
}

} // namespace qvp
