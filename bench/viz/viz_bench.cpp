// The VIZ core's configuration scan over a connection path: the simulated board vizpath.board of
// the VIZ tests (board TAP1 of two devices behind U9, which the path keeps in BYPASS, on tester
// TAP1; board TAP2 direct on tester TAP2) with the GEN and VDF files of vizboard, and its
// connection data as CNN files written into a temporary folder at start. The configuration EXTEST
// is scanned again and again (it stays current: one data scan per tester TAP, of which the path's
// is shifted in two pieces and judged with its bypass bit and lead bits).
//
//   viz_bench        (reports the time per configuration scan)
//   viz_bench --benchmark_filter=OverAPath --scans=N   (a fixed count of N scans, for timing the
//                                                       whole process)
#include "viz/vizdatabase.h"

#include <pirrel/pirrelsim.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

long g_scans = 0; // 0: as many as the benchmark library chooses

const char kCnn[] = "SYNTAX_VERSION 1.2\nDESIGN vizpath\nTESTER_CHANNEL TAP1\nINIT_SEQ\nMV RTI\nEND_INIT_SEQ\n"
                    "IR_SHIFT\nHHH TAP1\nEND_IR_SHIFT\nDR_SHIFT\n0 TAP1\nEND_DR_SHIFT\nTERM_SEQ\nMV TLR\nEND_TERM_SEQ\n"
                    "END_TESTER_CHANNEL\nTESTER_CHANNEL TAP2\nTAP2\nEND_TESTER_CHANNEL\n";

void BM_ConfigurationScanOverAPath(benchmark::State &state)
{
    const std::string data = QV_VIZ_DATA;
    ::setenv("PIRREL_BOARD", (data + "/vizpath.board").c_str(), 1);
    char tmpl[] = "/tmp/viz_bench_XXXXXX";
    const char *folder = mkdtemp(tmpl);
    if (!folder) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (const char *name : {"/vizpath.cnn", "/vizpathRTI.cnn"})
        std::ofstream(std::string(folder) + name) << kCnn;
    EngineContext ctx{};
    if (Viz_ReadDatabase((data + "/vizboard.vdf").c_str(), (data + "/vizboard.gen").c_str(), "boardsim", &ctx) != 1 ||
        Viz_ReadCNNData(1, folder, "vizpath") != 0 || Viz_ScanConfiguration(1, "EXTEST") != 0) {
        state.SkipWithError("the project does not open or scan");
        return;
    }
    int failed = 0;
    for (auto _ : state)
        failed |= Viz_ScanConfiguration(1, "EXTEST");
    if (failed)
        state.SkipWithError("a scan failed");
    Viz_RemoveDatabase(1);
    for (const char *name : {"/vizpath.cnn", "/vizpathRTI.cnn"})
        ::unlink((std::string(folder) + name).c_str());
    ::rmdir(folder);
}

} // namespace

int main(int argc, char **argv)
{
    // --scans=N is this program's own; the rest goes to the benchmark library
    int kept = 1;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--scans=", 8) == 0)
            g_scans = std::atol(argv[i] + 8);
        else
            argv[kept++] = argv[i];
    argc = kept;
    auto *b = benchmark::RegisterBenchmark("BM_ConfigurationScanOverAPath", BM_ConfigurationScanOverAPath);
    b->Unit(benchmark::kMicrosecond);
    if (g_scans > 0)
        b->Iterations(g_scans);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
