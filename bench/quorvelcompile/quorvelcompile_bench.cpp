// Compiles a generated application test with quorvel58x2 and quorvel5820 and prints, per program,
// the wall-clock seconds and the peak resident memory of the compile.
//
// The board has two TAPs of one device each (BSREG of 256 cells); the test has one configuration
// with access ids a and b over 100 nets (driven on TAP1, sensed on TAP2) and 100,000 vectors in
// groups of 1,000 that alternate between the two ids. The files are written to a temporary folder
// when the benchmark runs and removed afterwards.
//
// Usage: quorvelcompile_bench [vectors]   (default 100000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kCells = 256;
constexpr int kNets = 100;
constexpr int kGroup = 1000;

void writeBoard(const std::string& folder)
{
    std::ofstream gen(folder + "/bench.gen");
    gen << "SYNTAX_VERSION 1.2\nDESIGN benchboard\nREVISION 1\n"
           "CHANNEL_DEF SERIAL TAP1 FREQ 10000 END_DEF\nCHANNEL_DEF SERIAL TAP2 FREQ 10000 END_DEF\n";
    const std::string zeros(kCells, '0');
    for (int t = 1; t <= 2; ++t)
        gen << "SERIAL_CHANNEL TAP" << t << "\nU" << t << " NOTRST\n IR_LENGTH 4 IR_CAPTURE (0001)\n"
            << " EXTEST 0000 BSREG " << kCells << " (" << zeros << ")\n"
            << " SAMPLE/PRELOAD 0001 BSREG " << kCells << " (" << zeros << ")\n"
            << " BYPASS 1111 BPREG 1 (0)\n ;\nEND_CHANNEL\n";
}

void writeTest(const std::string& folder, int vectors)
{
    std::ofstream s(folder + "/bench.senthik");
    s << "SYNTAX_VERSION 1.2\nDESIGN benchboard\nTEST benchtest\nCONFIG c1 FREQ 10000\n"
         " SERIAL_CHANNEL TAP1\n  U1 EXTEST ()\n END_CHANNEL\n"
         " SERIAL_CHANNEL TAP2\n  U2 EXTEST ()\n END_CHANNEL\nEND_CONFIG\n"
         "ACCESS_DESCRIPTION\n CONFIG c1\n  USE a\n  USE b\n END_CONFIG\nEND_DESCRIPTION\nACCESS_TABLE\n";
    for (int n = 0; n < kNets; ++n)
        s << "N" << n << " ab TAP1 U1 " << n << " W\n   ab TAP2 U2 " << n << " R ;\n";
    s << "END_TABLE\nDATA\nUSE_CONFIG c1\n";
    std::string vector(kNets, '0');
    unsigned seed = 12345;
    for (int v = 0; v < vectors; ++v) {
        for (char& c : vector) {
            seed = seed * 1103515245u + 12345u;
            c = (seed >> 16) & 1 ? '1' : '0';
        }
        s << "v" << v << " USE " << ((v / kGroup) % 2 ? 'b' : 'a') << " (" << vector << ")\n";
    }
    s << "END_CONFIG\nEND_DATA\n";
}

// Runs the program in the folder; seconds of wall clock and peak resident memory in KiB.
bool compile(const std::string& program, const std::string& folder, double& seconds, long& peakKb)
{
    std::fflush(stdout); // the child must not write out what the parent printed
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(127);
        execl(program.c_str(), program.c_str(), "-h", "bench.gen", "bench.senthik", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", program.c_str(), status);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int vectors = argc > 1 ? std::atoi(argv[1]) : 100000;
    char pattern[] = "/tmp/quorvelbench_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    writeBoard(folder);
    writeTest(folder, vectors);
    std::printf("application test: %d vectors, %d nets, 2 board TAPs (%.1f MB SENTHIK file)\n", vectors, kNets,
                static_cast<double>(std::filesystem::file_size(folder + "/bench.senthik")) / 1e6);
    int rc = 0;
    for (const char* family : {"58x2", "5820"}) {
        const std::string program = std::string(QV_COMPILER_BIN_DIR) + "/quorvel" + family;
        double seconds = 0;
        long peakKb = 0;
        if (!compile(program, folder, seconds, peakKb)) {
            rc = 1;
            continue;
        }
        std::printf("quorvel%s: %.3f s, peak memory %.1f MB, BSX %.1f MB\n", family, seconds,
                    static_cast<double>(peakKb) / 1024.0,
                    static_cast<double>(std::filesystem::file_size(folder + "/bench.bsx")) / 1e6);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return rc;
}
