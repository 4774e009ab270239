// Large boards: a GEN file of 200 TAPs with 40 devices each (BSREG of 2000 cells with default data)
// and a SENTHIK file of 8 configurations and 200,000 nets. Both are written once to a temporary
// folder; each iteration reads them into the models.
#include "quorvel/designmodel.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace quorvel;

// Generates a matching pair of GEN and SENTHIK files and times gen_read_file and senthik_read_file
// on them. Both files are derived from these sizes, so TAP names, device names and cell numbers
// agree between them. Each benchmark rewrites the pair before its timed loop and so can run alone;
// the SENTHIK one also loads the GEN file first, outside the timing.
constexpr int kTaps = 200;
constexpr int kDevices = 40;
constexpr int kCells = 2000;
constexpr int kConfigs = 8;
constexpr int kNets = 200000;

std::string folder()
{
    return (std::filesystem::temp_directory_path() / "qvreadersbench").string();
}

void writeFiles()
{
    std::filesystem::create_directories(folder());
    std::ofstream gen(folder() + "/big.gen");
    gen << "SYNTAX_VERSION 1.4\nDESIGN Big\n";
    for (int t = 1; t <= kTaps; ++t)
        gen << "CHANNEL_DEF SERIAL TAP" << t << " FREQ 10000 END_DEF\n";
    // The length must match the BSREG length written beside it. Two such strings for each of the
    // 200 x 40 devices give 32 million characters, the bulk of the GEN file.
    const std::string data(kCells, '0');
    for (int t = 1; t <= kTaps; ++t) {
        gen << "SERIAL_CHANNEL TAP" << t << "\n";
        for (int d = 0; d < kDevices; ++d) {
            gen << "U" << t << "_" << d << " NOTRST IR_LENGTH 8 IR_CAPTURE (XXXXXX01)\n"
                << " EXTEST 00000000 BSREG " << kCells << " (" << data << ")\n"
                << " SAMPLE/PRELOAD 00000001 BSREG " << kCells << " (" << data << ")\n"
                << " IDCODE 00000010 IDREG 32 (00010100000000000001000001110111)\n"
                << " BYPASS 11111111 BPREG 1 (0)\n;\n";
        }
        gen << "END_CHANNEL\n";
    }
    std::ofstream senthik(folder() + "/big.senthik");
    senthik << "SYNTAX_VERSION 1.4\nDESIGN Big\nTEST Cluster\n";
    for (int c = 0; c < kConfigs; ++c) {
        senthik << "CONFIG cfg" << c << " FREQ 5000\n";
        for (int t = 1; t <= kTaps; ++t) {
            senthik << " SERIAL_CHANNEL TAP" << t << "\n";
            for (int d = 0; d < kDevices; ++d)
                senthik << "  U" << t << "_" << d << (c == 0 ? " SAMPLE/PRELOAD ()\n" : " EXTEST ()\n");
            senthik << " END_CHANNEL\n";
        }
        senthik << "END_CONFIG\n";
    }
    senthik << "ACCESS_DESCRIPTION\n";
    // Configuration 0 gets the letter A and configuration 7 gets H. The net lines below spell out
    // ABCDEFGH, so a change of kConfigs must change that text too.
    for (int c = 0; c < kConfigs; ++c)
        senthik << " CONFIG cfg" << c << "\n  USE " << static_cast<char>('A' + c) << "\n END_CONFIG\n";
    senthik << "END_DESCRIPTION\nACCESS_TABLE\n";
    for (int n = 0; n < kNets; ++n) {
        // Net 201, for example, goes to TAP2 U2_1 cell 201 as B and to TAP9 U9_0 cell 204 as I.
        // The modulo keeps each number within its range, and the offset of 7 puts the two pins on
        // different TAPs.
        const int t = 1 + n % kTaps;
        senthik << "NET" << n << " ABCDEFGH TAP" << t << " U" << t << "_" << (n / kTaps) % kDevices << " "
                << n % kCells << " B\n   ABCDEFGH TAP" << 1 + (n + 7) % kTaps << " U" << 1 + (n + 7) % kTaps << "_0 "
                << (n + 3) % kCells << " I ;\n";
    }
    senthik << "END_TABLE\nDATA\nEND_DATA\n";
}

void BM_ReadGen(benchmark::State& st)
{
    writeFiles();
    g_options.show_information = false;
    g_options.gen_name = folder() + "/big.gen";
    for (auto _ : st)
        if (gen_read_file() != 0)
            st.SkipWithError("GEN file not read");
    st.counters["bytes"] = static_cast<double>(std::filesystem::file_size(g_options.gen_name));
}
// The fixed count keeps the library from calling the function again with growing counts, which
// would rewrite the files each time.
BENCHMARK(BM_ReadGen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadSenthik(benchmark::State& st)
{
    writeFiles();
    g_options.show_information = false;
    g_options.gen_name = folder() + "/big.gen";
    g_options.senthik_name = folder() + "/big.senthik";
    if (gen_read_file() != 0) {
        st.SkipWithError("GEN file not read");
        // Leaving before the loop is allowed once SkipWithError has been called.
        return;
    }
    for (auto _ : st)
        if (senthik_read_file() != 0)
            st.SkipWithError("SENTHIK file not read");
    // Called once after the last read, so it is not part of the measured time.
    senthik_close_file();
    st.counters["bytes"] = static_cast<double>(std::filesystem::file_size(g_options.senthik_name));
}
BENCHMARK(BM_ReadSenthik)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
