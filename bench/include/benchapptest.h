// The generated application test of the compiler benchmarks: a board of two TAPs with one device of
// kBenchCells cells each, nets driven on TAP1 and sensed on TAP2, vectors in groups of kBenchGroup that
// alternate between access ids a and b; and a compile of it by one of the compiler programs.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace benchapp {

constexpr int kBenchCells = 256;
constexpr int kBenchGroup = 1000;

// bench.gen in `folder`.
inline void writeGen(const std::string& folder)
{
    std::ofstream gen(folder + "/bench.gen");
    gen << "SYNTAX_VERSION 1.2\nDESIGN benchboard\nREVISION 1\n"
           "CHANNEL_DEF SERIAL TAP1 FREQ 10000 END_DEF\nCHANNEL_DEF SERIAL TAP2 FREQ 10000 END_DEF\n";
    const std::string zeros(kBenchCells, '0');
    for (int t = 1; t <= 2; ++t)
        gen << "SERIAL_CHANNEL TAP" << t << "\nU" << t << " NOTRST\n IR_LENGTH 4 IR_CAPTURE (0001)\n"
            << " EXTEST 0000 BSREG " << kBenchCells << " (" << zeros << ")\n"
            << " SAMPLE/PRELOAD 0001 BSREG " << kBenchCells << " (" << zeros << ")\n"
            << " BYPASS 1111 BPREG 1 (0)\n ;\nEND_CHANNEL\n";
}

// bench.senthik in `folder`: `nets` nets (net n on cell n of U1 and U2) and `vectors` pseudo-random
// vectors (the same sequence on every run).
inline void writeSenthik(const std::string& folder, int nets, int vectors)
{
    std::ofstream s(folder + "/bench.senthik");
    s << "SYNTAX_VERSION 1.2\nDESIGN benchboard\nTEST benchtest\nCONFIG c1 FREQ 10000\n"
         " SERIAL_CHANNEL TAP1\n  U1 EXTEST ()\n END_CHANNEL\n"
         " SERIAL_CHANNEL TAP2\n  U2 EXTEST ()\n END_CHANNEL\nEND_CONFIG\n"
         "ACCESS_DESCRIPTION\n CONFIG c1\n  USE a\n  USE b\n END_CONFIG\nEND_DESCRIPTION\nACCESS_TABLE\n";
    for (int n = 0; n < nets; ++n)
        s << "N" << n << " ab TAP1 U1 " << n << " W\n   ab TAP2 U2 " << n << " R ;\n";
    s << "END_TABLE\nDATA\nUSE_CONFIG c1\n";
    std::string vector(static_cast<std::size_t>(nets), '0');
    unsigned seed = 12345;
    for (int v = 0; v < vectors; ++v) {
        for (char& c : vector) {
            seed = seed * 1103515245u + 12345u;
            c = (seed >> 16) & 1 ? '1' : '0';
        }
        s << "v" << v << " USE " << ((v / kBenchGroup) % 2 ? 'b' : 'a') << " (" << vector << ")\n";
    }
    s << "END_CONFIG\nEND_DATA\n";
}

// Runs `program -h bench.gen bench.senthik` in `folder` (its output discarded); the wall-clock seconds
// and the peak resident memory in KiB of the compile. False when it could not run or failed.
inline bool compile(const std::string& program, const std::string& folder, double& seconds, long& peakKb)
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

} // namespace benchapp
