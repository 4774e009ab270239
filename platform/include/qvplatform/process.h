// Starting programs with an argument vector (never through a shell), with pipes to their standard
// input, output and error, exit codes and cancellation.
//
// The child runs in a process group of its own; cancelling sends SIGTERM to that group and, after
// a short grace, SIGKILL, so helpers the child started end with it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvp {

// Looks a program up for starting. A name with '/' is a path and is returned as given when it is an
// executable file. A bare name ("bsxrun", or "bsxrun.exe", see programFileName()) is looked up in
// the folder of the running program (the module that contains callerAddress when given), then in
// BST64, then in VOV32 -- never in the current folder. "" when not found.
std::string findProgram(std::string_view name);
std::string findProgram(std::string_view name, const void* callerAddress);

// False when a file name cannot be passed safely in a command line that is later split into
// arguments: a double quote in it could end the argument and add others.
bool fileNameIsSafeArgument(std::string_view fileName);

// The words of a command line: tab, line feed, carriage return and blank separate words; a
// double-quoted run (to the next double quote, or to the end) is added to the current word without
// its quotes; empty words are dropped. Every command line that the suite builds as one text is split
// here (the framework's splitCommandLine, the console launcher, the host stand-in).
std::vector<std::string> splitCommandLine(std::string_view text);

struct ProcessOptions {
    // The child's current folder; empty keeps the caller's.
    std::string workingDirectory;
    // Variables added to (or replacing) the caller's environment for the child.
    std::vector<std::pair<std::string, std::string>> environment;
    // The child's standard input is a pipe written with writeInput(); when false it is /dev/null.
    bool inputPipe = true;
    // Standard error goes into the output channel.
    bool mergeErrorIntoOutput = false;
    // The child uses the caller's standard input, output and error (no pipes: output() stays empty
    // and writeInput() fails).
    bool inheritStreams = false;
    // The child stays in the caller's process group (a console interrupt of that group reaches
    // both); otherwise it gets a group of its own.
    bool sameProcessGroup = false;
    // The child is killed (SIGKILL) when the caller ends, however it ends (a SIGKILL too), so that
    // no child of a stopped run goes on writing. Linux ties this to the starting thread: it must
    // live until the child has been waited for.
    bool endWithCaller = false;
};

enum class ProcessState {
    NotStarted,
    FailedToStart,
    Running,
    Exited,    // ended by itself, exitCode() is valid
    Crashed,   // ended by a signal that cancel() did not send, see terminatingSignal()
    Cancelled, // ended after cancel()
};

class Process {
public:
    // Receives output as it arrives, on the thread that waits for the process. A handler may write
    // input, close the input or cancel.
    using OutputHandler = std::function<void(std::string_view chunk)>;

    Process() = default;
    // A child still running is cancelled and waited for.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Without a handler, output is collected into output() / errorOutput().
    void setOutputHandler(OutputHandler handler) { outputHandler_ = std::move(handler); }
    void setErrorHandler(OutputHandler handler) { errorHandler_ = std::move(handler); }

    // Starts program (looked up with findProgram()) with arguments as argv[1..]. False with
    // errorText() when the program is not found or cannot be started.
    bool start(std::string_view program, const std::vector<std::string>& arguments,
               const ProcessOptions& options = {});

    // Writes to the child's standard input, reading its output meanwhile so neither side blocks.
    // False when the child no longer reads its input or has ended.
    bool writeInput(std::string_view data);
    // Closes the child's standard input (it then reads end of file).
    void closeInput();

    // Waits for the child to end, reading its output; timeoutMs < 0 waits without limit.
    // True when the child has ended.
    bool waitForFinished(int timeoutMs = -1);
    // Waits without limit; the exit code, or -1 when the child did not exit by itself.
    int wait();

    // Ends the child and its process group: SIGTERM now, SIGKILL after graceMs. Safe to call from
    // another thread while one waits; called on the waiting thread it waits for the end itself.
    void cancel(int graceMs = 2000);
    // Sends SIGINT (the console interrupt) to the child's process group.
    bool interrupt();

    ProcessState state() const { return state_.load(); }
    bool isRunning() const { return state() == ProcessState::Running; }
    bool wasCancelled() const { return state() == ProcessState::Cancelled; }
    bool crashed() const { return state() == ProcessState::Crashed; }
    // The exit code when the child exited by itself, else -1.
    int exitCode() const { return exitCode_; }
    // The signal that ended the child, else 0.
    int terminatingSignal() const { return signal_; }
    pid_t pid() const { return pid_; }
    // The program file that was started.
    std::string programPath() const { return programPath_; }

    // Output collected when no handler is set. Read them once the child has ended.
    const std::string& output() const { return output_; }
    const std::string& errorOutput() const { return errorOutput_; }

    std::string errorText() const { return error_; }
    // The system's error number of the last failure to start (ENOENT for a program that was not
    // found); 0 after a start that succeeded.
    int errorNumber() const { return errorNumber_; }

private:
    using Clock = std::chrono::steady_clock;
    bool pump(Clock::time_point deadline, bool untilEnded, std::string_view* input);
    void readChannel(int& fd, bool errorChannel, bool drain);
    bool reapIfEnded();
    void signalGroup(int signal);
    bool signalGroupLocked(int signal);
    void closeFd(int& fd);
    void wake();

    OutputHandler outputHandler_;
    OutputHandler errorHandler_;
    std::string output_;
    std::string errorOutput_;
    std::string error_;
    int errorNumber_ = 0;
    std::string programPath_;

    pid_t pid_ = -1;
    int inFd_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    int pidFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int exitCode_ = -1;
    int signal_ = 0;
    std::atomic<ProcessState> state_{ProcessState::NotStarted};
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> killSent_{false};
    std::atomic<long long> killDeadlineTicks_{0};
    // One thread reads and reaps at a time; a handler may call back into the process (recursive).
    std::recursive_mutex pumpMutex_;
    std::mutex reapMutex_; // signals are sent only while the child is not yet reaped
    bool reaped_ = false;
    bool sameGroup_ = false;
};

// Runs a program to its end and collects its output; timeoutMs >= 0 cancels it after that long.
struct ProcessResult {
    ProcessState state = ProcessState::NotStarted;
    int exitCode = -1;
    std::string output;
    std::string errorOutput;
    std::string errorText;
};
ProcessResult runProcess(std::string_view program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {}, int timeoutMs = -1);

} // namespace qvp
