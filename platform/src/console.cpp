#include <qvplatform/console.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvp {
namespace {

// Touched by the signal handler: plain lock-free atomics and a file descriptor only.
std::atomic<std::uint64_t> gInterrupts{0};
std::atomic<int> gWakeFd{-1};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void onConsoleInterrupt(int)
{
    const int savedErrno = errno;
    gInterrupts.fetch_add(1, std::memory_order_relaxed);
    const int fd = gWakeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = 'i';
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// Lives as long as the process: the delivery thread, once started, runs until the process ends.
// Handlers belong to the process that installed them: a child made by fork() starts with none and
// SIGINT as it was before any handler, and gets a delivery thread of its own when it installs one.
class ConsoleHub {
public:
    ConsoleHub();

    int add(ConsoleHandler handler)
    {
        std::lock_guard lock(mutex_);
        forgetParent();
        if (!startThread())
            return 0;
        if (handlers_.empty()) {
            struct sigaction action {};
            action.sa_handler = onConsoleInterrupt;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            if (::sigaction(SIGINT, &action, &previous_) != 0)
                return 0;
        }
        handlers_.emplace_back(++lastId_, std::move(handler));
        return lastId_;
    }

    bool remove(int id)
    {
        std::lock_guard lock(mutex_);
        forgetParent();
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            if (it->first == id) {
                handlers_.erase(it);
                if (handlers_.empty())
                    ::sigaction(SIGINT, &previous_, nullptr);
                return true;
            }
        }
        return false;
    }

private:
    static void beforeFork();
    static void afterForkParent();
    static void afterForkChild();

    // In a child made by fork(): the parent's pipe, thread and handlers are not ours.
    void forgetParent()
    {
        if (threadPid_ == 0 || threadPid_ == ::getpid())
            return;
        ::close(readFd_);
        ::close(writeFd_);
        readFd_ = writeFd_ = -1;
        threadPid_ = 0;
        handlers_.clear();
    }

    bool startThread()
    {
        if (readFd_ >= 0)
            return true;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        // A full pipe must not block the signal handler: a dropped byte only merges interrupts.
        ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        readFd_ = fds[0];
        writeFd_ = fds[1];
        threadPid_ = ::getpid();
        gWakeFd.store(fds[1]);
        // Return only once the thread runs our code: a thread still starting may hold locks of the
        // run-time (a checking allocator's, for one) that a fork() made now would leave taken for good
        // in the child, whose own delivery thread would then never start.
        std::promise<void> started;
        std::future<void> running = started.get_future();
        std::thread([this, fd = readFd_, started = std::move(started)]() mutable { deliver(fd, started); }).detach();
        running.wait();
        return true;
    }

    void deliver(int readFd, std::promise<void>& started)
    {
        // This thread never takes SIGINT itself, so a handler cannot be interrupted by it.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
        started.set_value();
        for (;;) {
            char byte;
            const ssize_t n = ::read(readFd, &byte, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            std::vector<std::pair<int, ConsoleHandler>> handlers;
            {
                std::lock_guard lock(mutex_);
                handlers = handlers_;
            }
            bool handled = false;
            for (auto it = handlers.rbegin(); it != handlers.rend() && !handled; ++it)
                handled = it->second(ConsoleEvent::Interrupt);
            if (!handled) {
                // The default action: end the process as the interrupt would have.
                ::signal(SIGINT, SIG_DFL);
                ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
                ::raise(SIGINT);
            }
        }
    }

    std::mutex mutex_;
    std::vector<std::pair<int, ConsoleHandler>> handlers_;
    struct sigaction previous_ {};
    int lastId_ = 0;
    int readFd_ = -1;
    int writeFd_ = -1;
    pid_t threadPid_ = 0;
};

ConsoleHub* gHub = nullptr;

ConsoleHub::ConsoleHub()
{
    gHub = this;
    ::pthread_atfork(&ConsoleHub::beforeFork, &ConsoleHub::afterForkParent, &ConsoleHub::afterForkChild);
}

ConsoleHub& hub()
{
    static ConsoleHub* instance = new ConsoleHub; // never destroyed: its thread may still run at exit
    return *instance;
}

void ConsoleHub::beforeFork() { gHub->mutex_.lock(); }

void ConsoleHub::afterForkParent() { gHub->mutex_.unlock(); }

void ConsoleHub::afterForkChild()
{
    // Only async-signal-safe steps here: stop waking the parent's thread, put SIGINT back.
    gWakeFd.store(-1);
    if (!gHub->handlers_.empty())
        ::sigaction(SIGINT, &gHub->previous_, nullptr);
    gHub->mutex_.unlock();
}

} // namespace

int addConsoleHandler(ConsoleHandler handler) { return handler ? hub().add(std::move(handler)) : 0; }

bool removeConsoleHandler(int id) { return hub().remove(id); }

bool raiseConsoleInterrupt() { return ::kill(::getpid(), SIGINT) == 0; }

std::uint64_t consoleInterruptCount() { return gInterrupts.load(std::memory_order_relaxed); }

std::string launcherCancelEventName(long processId)
{
    return "_CancelEventForVeltraneConsoleApplication_" + std::to_string(processId) + "_" +
           std::to_string(static_cast<unsigned long>(::geteuid())) + "_";
}

} // namespace qvp
