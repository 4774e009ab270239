// controllersim_serve <config file> [port]: serves the TCP/IP controllers of the file on loopback
// until it is interrupted (SIGINT or SIGTERM; it ends within a second, whatever its clients do).
// Prints one line "<port> is the TCP port of the served controllers": the number first, so that a
// script reading the first word gets the port. Exit code: 0 after an interrupt, 1 a file or port
// that cannot be served, 2 a usage error.
#include <controllersim/controllersim.h>

#include <csignal>
#include <signal.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
const char kUsage[] = "usage: controllersim_serve <config file> [port]\n";
// The request log keeps this many of the latest requests, so that a long run keeps its memory.
constexpr std::size_t kRequestLimit = 1000;
// ... and at most this many request bytes, however large the requests.
constexpr std::size_t kRequestByteLimit = 16u << 20;
// Each controller keeps this many of its latest decoded pod transfers.
constexpr std::size_t kPodCommandLimit = 1000;
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int)
{
    g_stop = 1;
}
// Without SA_RESTART, so that a signal ends the server's wait at once.
void catchSignal(int number)
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(number, &action, nullptr);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The port: a number from 0 to 65535.
    char* end = nullptr;
    const long port = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
    const bool badPort = argc == 3 && (!*argv[2] || *end || port < 0 || port > 65535);
    if (argc < 2 || argc > 3 || argv[1][0] == '-' || badPort) {
        if (argc >= 2 && argv[1][0] == '-')
            std::fprintf(stderr, "controllersim_serve: unknown option '%s'\n", argv[1]);
        else if (badPort)
            std::fprintf(stderr, "controllersim_serve: '%s' is not a port number\n", argv[2]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    auto& sim = controllersim::Simulator::instance();
    sim.setRequestLimit(kRequestLimit);
    sim.setRequestByteLimit(kRequestByteLimit);
    sim.setPodCommandLimit(kPodCommandLimit);
    std::string error;
    if (!sim.loadFile(argv[1], &error)) {
        std::fprintf(stderr, "controllersim_serve: %s\n", error.c_str());
        return 1;
    }
    const int chosen = sim.startNetwork(static_cast<int>(port), &error);
    if (!chosen) {
        std::fprintf(stderr, "controllersim_serve: %s\n", error.c_str());
        return 1;
    }
    catchSignal(SIGINT);
    catchSignal(SIGTERM);
    std::printf("%d is the TCP port of the served controllers\n", chosen);
    std::fflush(stdout);
    sim.serveNetwork([] { return g_stop != 0; });
    return 0;
}
