// Compiles a generated application test with quorvel58x2 and quorvel5820 and prints, per program,
// the wall-clock seconds and the peak resident memory of the compile.
//
// The board has two TAPs of one device each (BSREG of 256 cells); the test has one configuration
// with access ids a and b over 100 nets (driven on TAP1, sensed on TAP2) and 100,000 vectors in
// groups of 1,000 that alternate between the two ids. The files are written to a temporary folder
// when the benchmark runs and removed afterwards.
//
// Usage: quorvelcompile_bench [vectors]   (default 100000)
#include "benchapptest.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "benchargs.h"

namespace {

constexpr int kNets = 100;

} // namespace

int main(int argc, char** argv)
{
    std::vector<long> numbers;
    if (const int code = benchargs::readNumbers(argc, argv, "quorvelcompile_bench [vectors]", 1, numbers); code >= 0)
        return code;
    const int vectors = static_cast<int>(benchargs::numberOr(numbers, 0, 100000));
    char pattern[] = "/tmp/quorvelbench_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    benchapp::writeGen(folder);
    benchapp::writeSenthik(folder, kNets, vectors);
    std::printf("application test: %d vectors, %d nets, 2 board TAPs (%.1f MB SENTHIK file)\n", vectors, kNets,
                static_cast<double>(std::filesystem::file_size(folder + "/bench.senthik")) / 1e6);
    int rc = 0;
    for (const char* family : {"58x2", "5820"}) {
        const std::string program = std::string(QV_COMPILER_BIN_DIR) + "/quorvel" + family;
        double seconds = 0;
        long peakKb = 0;
        if (!benchapp::compile(program, folder, seconds, peakKb)) {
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
