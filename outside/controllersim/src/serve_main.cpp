// controllersim_serve <config file> [port]: serves the TCP/IP controllers of the file on loopback
// until it is interrupted. Prints the port it listens on.
#include <controllersim/controllersim.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int)
{
    g_stop = 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: controllersim_serve <config file> [port]\n");
        return 2;
    }
    auto& sim = controllersim::Simulator::instance();
    std::string error;
    if (!sim.loadFile(argv[1], &error)) {
        std::fprintf(stderr, "controllersim_serve: %s\n", error.c_str());
        return 1;
    }
    const int port = argc == 3 ? std::atoi(argv[2]) : 0;
    const int chosen = sim.startNetwork(port, &error);
    if (!chosen) {
        std::fprintf(stderr, "controllersim_serve: %s\n", error.c_str());
        return 1;
    }
    std::printf("%d\n", chosen);
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    sim.serveNetwork([] { return g_stop != 0; });
    return 0;
}
