// The functional-test scan interface on a generated simulated board of three TAPs: TAP1 and TAP2
// each hold two parts of `pins` bidirectional pins (two cells a pin) whose pin i are wired
// together, TAP3 two more such parts left in BYPASS. The size argument multiplies the pins
// (1x: 751 pins, 1,502 cells a part). The GEN and VDF files are written by the GEN/VDF writer
// into a temporary folder at start.
//
//   vexa_bench                 (opening, and one drive-and-scan, at 1x and 4x; CPU time)
#include "kavren/vexa.h"

#include <mordik/mordik.h>

#include <benchmark/benchmark.h>

#include "benchbsdl.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kBasePins = 751;
constexpr int kParts = 6;

struct Project
{
    std::string dir;
    int pins = 0;
};

// Writes the BSDL file, the simulated board and the GEN and VDF files; an empty folder on failure.
Project writeProject(int size)
{
    Project project;
    char tmpl[] = "/tmp/vexa_bench_XXXXXX";
    const char *d = mkdtemp(tmpl);
    if (!d)
        return project;
    project.dir = d;
    project.pins = kBasePins * size;
    const std::string &dir = project.dir;
    std::ofstream(dir + "/scan.bsd") << benchBidirBsdl("SCAN", project.pins);

    // Parts 2k and 2k+1 on TAP k+1; the parts of TAP3 run BYPASS.
    std::string board = "board scan\n";
    for (int t = 0; t < 3; ++t)
        board += "tap " + std::to_string(t + 1) + "\n  device U" + std::to_string(2 * t) + " scan.bsd\n  device U" +
                 std::to_string(2 * t + 1) + " scan.bsd\n";
    for (int pair = 0; pair < 4; pair += 2)
        for (int p = 0; p < project.pins; ++p)
            board += "net N" + std::to_string(pair) + "_" + std::to_string(p) + " U" + std::to_string(pair) + ".P(" +
                     std::to_string(p) + ") U" + std::to_string(pair + 1) + ".P(" + std::to_string(p) + ")\n";
    std::ofstream(dir + "/scan.board") << board;

    std::string names[kParts];
    std::string bypass = "BYPASS";
    PartData parts[kParts];
    PartData *chainParts[3][2];
    std::string bsdlFile = dir + "/scan.bsd";
    for (int i = 0; i < kParts; ++i) {
        names[i] = "U" + std::to_string(i);
        parts[i] = PartData{0, names[i].data(), nullptr, i >= 4 ? bypass.data() : nullptr, bsdlFile.data(), nullptr};
        chainParts[i / 2][1 - i % 2] = &parts[i]; // the board lists TDI first, the writer TDO first
    }
    ChainData chains[3];
    ChainData *chainList[3];
    for (int t = 0; t < 3; ++t) {
        chains[t] = ChainData{2, chainParts[t], t + 1};
        chainList[t] = &chains[t];
    }
    std::string design = "scan", gen = dir + "/scan.gen", vdf = dir + "/scan.vdf";
    ProjectData data{design.data(), gen.data(), vdf.data(), 3, chainList, 1};
    EngineContext context{};
    if (WriteAllFile(&context, &data) != 0)
        project.dir.clear();
    return project;
}

// The projects written so far, by size (1 to 4).
Project g_projects[5];

const Project &project(int size)
{
    Project &p = g_projects[size];
    if (p.dir.empty())
        p = writeProject(size);
    return p;
}

int openProject(const Project &p)
{
    setenv("PIRREL_BOARD", (p.dir + "/scan.board").c_str(), 1);
    return vexa_Initialize(p.dir.c_str(), "scan", "boardsim", 1);
}

void BM_Open(benchmark::State &state)
{
    const Project &p = project(static_cast<int>(state.range(0)));
    if (p.dir.empty()) {
        state.SkipWithError("the project could not be written");
        return;
    }
    int result = 0;
    for (auto _ : state) {
        result = openProject(p);
        state.PauseTiming();
        vexa_CloseVexa();
        state.ResumeTiming();
    }
    state.counters["result"] = result;
    state.counters["cells"] = 2.0 * p.pins * kParts;
}
BENCHMARK(BM_Open)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// One pin driven high or low in turn and the board scanned (immediate access off); the pin wired to
// it reads the level back from the next scan's capture ("wrong" counts the reads that do not).
void BM_DriveAndScan(benchmark::State &state)
{
    const Project &p = project(static_cast<int>(state.range(0)));
    if (p.dir.empty() || openProject(p) != 0) {
        state.SkipWithError("the project did not open");
        return;
    }
    const std::string driven = "U1.P(" + std::to_string(p.pins / 2) + ")";
    const std::string sensed = "U0.P(" + std::to_string(p.pins / 2) + ")";
    vexa_SetIAMode(0); // a drive waits for the scan, a read takes the last capture
    int level = 0, wrong = 0, result = 0;
    // The first scan brings the devices into EXTEST through PRELOAD: BM_FirstScan times it.
    result |= vexa_Scan();
    result |= vexa_DriveLow(driven.c_str()) | vexa_Scan();
    for (auto _ : state) {
        level ^= 1;
        result |= level ? vexa_DriveHigh(driven.c_str()) : vexa_DriveLow(driven.c_str());
        result |= vexa_Scan();
        int code = 0;
        // EXTEST captures before it updates: a scan reads what the scan before it drove.
        wrong += vexa_GetVar(sensed.c_str(), &code) != (level ^ 1);
    }
    state.counters["result"] = result;
    state.counters["wrong"] = wrong;
    vexa_CloseVexa();
}
BENCHMARK(BM_DriveAndScan)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(200)->MeasureProcessCPUTime();

// The first scan after opening: the devices brought into EXTEST through PRELOAD.
void BM_FirstScan(benchmark::State &state)
{
    const Project &p = project(static_cast<int>(state.range(0)));
    int result = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (p.dir.empty() || openProject(p) != 0) {
            state.SkipWithError("the project did not open");
            return;
        }
        vexa_SetIAMode(0);
        state.ResumeTiming();
        result |= vexa_Scan();
        state.PauseTiming();
        vexa_CloseVexa();
        state.ResumeTiming();
    }
    state.counters["result"] = result;
}
BENCHMARK(BM_FirstScan)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Project &p : g_projects)
        if (!p.dir.empty())
            std::filesystem::remove_all(p.dir);
    return 0;
}
