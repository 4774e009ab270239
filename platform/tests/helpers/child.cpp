// A small program the process tests start. The first argument picks what it does:
//   args A B ...        prints each further argument on a line of its own
//   exit CODE OUT ERR   writes OUT to standard output, ERR to standard error, exits with CODE
//   cwd                 prints its current folder
//   env NAME            prints the variable's value, or "<unset>"
//   cat                 copies standard input to standard output
//   block               prints "ready", then reads standard input until end of file
//   stubborn            like block, but ignores SIGTERM
//   family              starts a child that also blocks on standard input, prints its pid, blocks
//   crash               ends by SIGABRT
//   sleep               prints "ready", then sleeps until a signal ends it
//   tied                starts itself in "sleep" to end with it (endWithCaller), prints that
//                       child's pid, then sleeps
#include <qvplatform/process.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void put(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0)
            std::_Exit(90);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void readToEnd()
{
    char buffer[4096];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "args") {
        for (int i = 2; i < argc; ++i)
            put(STDOUT_FILENO, std::string(argv[i]) + "\n");
        return 0;
    }
    if (mode == "exit" && argc == 5) {
        put(STDOUT_FILENO, argv[3]);
        put(STDERR_FILENO, argv[4]);
        return std::atoi(argv[2]);
    }
    if (mode == "cwd") {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) == nullptr)
            return 91;
        put(STDOUT_FILENO, cwd);
        return 0;
    }
    if (mode == "env" && argc == 3) {
        const char* value = std::getenv(argv[2]);
        put(STDOUT_FILENO, value ? value : "<unset>");
        return 0;
    }
    if (mode == "cat") {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0)
            put(STDOUT_FILENO, std::string(buffer, static_cast<std::size_t>(n)));
        return 0;
    }
    if (mode == "block" || mode == "stubborn") {
        if (mode == "stubborn")
            ::signal(SIGTERM, SIG_IGN);
        put(STDOUT_FILENO, "ready\n");
        readToEnd();
        return 0;
    }
    if (mode == "family") {
        const pid_t pid = ::fork();
        if (pid < 0)
            return 92;
        if (pid == 0) {
            readToEnd();
            std::_Exit(0);
        }
        put(STDOUT_FILENO, std::to_string(pid) + "\n");
        readToEnd();
        return 0;
    }
    if (mode == "sleep") {
        put(STDOUT_FILENO, "ready\n");
        for (;;)
            ::pause();
    }
    if (mode == "tied") {
        static qvp::Process child; // never waited for: it must end with this process
        qvp::ProcessOptions options;
        options.inputPipe = false;
        options.endWithCaller = true;
        if (!child.start("/proc/self/exe", {"sleep"}, options))
            return 93;
        put(STDOUT_FILENO, std::to_string(child.pid()) + "\n");
        for (;;)
            ::pause();
    }
    if (mode == "crash") {
        const struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
    }
    put(STDERR_FILENO, "unknown mode\n");
    return 99;
}
