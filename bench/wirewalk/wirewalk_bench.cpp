// The connection finder over a generated board of four devices with 250 bidirectional pins each
// (1,000 driver pins and 1,000 sensor pins on one TAP); pin i of device 0 is wired to pin i of
// device 1, and likewise devices 2 and 3. The GEN and VDF files are written by the GEN/VDF writer
// into a temporary folder at start.
//
//   wirewalk_bench        (reports the run time, the scans of the walk and the connections found)
#include "kavren/wirewalk.h"

#include <mordik/mordik.h>
#include <pirrel/pirrelsim.h>

#include <benchmark/benchmark.h>

#include "benchbsdl.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kDevices = 4;
constexpr int kPins = 250;

std::string folder()
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/wirewalk_bench_XXXXXX";
        const char *d = mkdtemp(tmpl);
        return std::string(d ? d : "");
    }();
    return dir;
}

bool writeProject()
{
    const std::string dir = folder();
    if (dir.empty())
        return false;
    std::ofstream(dir + "/walk.bsd") << benchBidirBsdl("WALK", kPins);

    std::string board = "tap 1\n", csv = "#!VERSION,2\n#!PINCONNECTIONS\n";
    for (int d = 0; d < kDevices; ++d)
        board += "  device U" + std::to_string(d) + " walk.bsd\n";
    for (int pair = 0; pair < kDevices; pair += 2)
        for (int p = 0; p < kPins; ++p) {
            const std::string a = "U" + std::to_string(pair) + ".P(" + std::to_string(p) + ")";
            const std::string b = "U" + std::to_string(pair + 1) + ".P(" + std::to_string(p) + ")";
            board += "net N" + std::to_string(pair) + "_" + std::to_string(p) + " " + a + " " + b + "\n";
            csv += a + "," + b + "\n" + b + "," + a + "\n";
        }
    std::ofstream(dir + "/walk.board") << board;
    std::ofstream(dir + "/walk.csv") << csv;

    std::string names[kDevices];
    PartData parts[kDevices];
    PartData *chainParts[kDevices];
    std::string bsdlFile = dir + "/walk.bsd";
    for (int d = 0; d < kDevices; ++d) {
        names[d] = "U" + std::to_string(d);
        parts[d] = PartData{0, names[d].data(), nullptr, nullptr, bsdlFile.data(), nullptr};
        chainParts[kDevices - 1 - d] = &parts[d]; // the board lists TDI first, the writer TDO first
    }
    ChainData chain{kDevices, chainParts, 1};
    ChainData *chains[] = {&chain};
    std::string design = "walk", gen = dir + "/walk.gen", vdf = dir + "/walk.vdf";
    ProjectData project{design.data(), gen.data(), vdf.data(), 1, chains, 1};
    EngineContext context{};
    return WriteAllFile(&context, &project) == 0;
}

void BM_WirewalkThousandDrivers(benchmark::State &state)
{
    if (!writeProject()) {
        state.SkipWithError("the project could not be written");
        return;
    }
    const std::string dir = folder();
    setenv("PIRREL_BOARD", (dir + "/walk.board").c_str(), 1);
    SflHandle table = SflInit("boardsim", 0);
    if (!table || SFL_OP(table, open_sfl)("") != 0) {
        state.SkipWithError("the simulated board did not open");
        return;
    }
    const std::string csv = dir + "/walk.csv";
    WirewalkInfo info{1, csv.c_str(), dir.c_str(), "walk", 0, 0, 0};
    // The scan count comes from the call log (off unless asked for); it holds the last run's calls.
    PirrelSim_SetCallLog(1);
    int scans = 0, result = 0;
    for (auto _ : state) {
        PirrelSim_ClearCallLog();
        result = Wirewalk_Init(table, &info);
    }
    for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i) {
        const std::string line = PirrelSim_CallLogLine(i);
        scans += line.rfind("scan_to_pause_dr(", 0) == 0 || line.rfind("scan_dr(", 0) == 0;
    }
    const std::string matching = Wirewalk_GetMatchingConnections();
    state.counters["result"] = result;
    state.counters["scans"] = scans;
    state.counters["connections"] = matching.empty() ? 0 : 1 + static_cast<double>(std::count(matching.begin(), matching.end(), ','));
    SFL_OP(table, close_sfl)();
    SflExit(table);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WirewalkThousandDrivers)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
