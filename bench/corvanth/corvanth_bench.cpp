// Timed conversion through corvanth's entries as a host drives them: a DxDesigner EDIF file of 20
// pages with 10,000 part instances (40,000 pins) and 15,000 nets is generated once; each iteration
// runs InitDll (read and interpretation) and WriteNetList (netlist generation and the hand-over)
// with the recording stand-in writer copied beside a copy of the library as libermadon.so. The first
// 50 nets of every page also meet off-page connectors, so 50 netlist nets span all pages.
// BM_OneSheet puts everything on one page instead: 10,000 instances and 15,000 nets times the scale
// (1, 4, 16), so that a name search over the page's nets or the sheet list shows as falling MB/s;
// BM_LongToken reads one string token of 1, 4 and 16 MB. Each prints bytes_per_second over the
// file and the peak resident memory of that size (peak_MiB). With CORVANTH_BENCH_RECORD set, the
// stand-in writer's record of each run is copied to that path, so that two builds' records can be
// compared byte for byte. With CORVANTH_BENCH_KEEP set, the scratch folders (the input and the
// copied libraries) are left in /tmp, so that a profiler can read the libraries' symbols after the run.
//
// BM_ManyParts places 500, 2,000 and 8,000 different parts on one sheet of 20,000 instances.
// BM_OneSheetToKxl converts one sheet of 20,000 and 80,000 instances with the real KXL writer
// beside the library (CPU time, three runs, their least as "min"), and prints the peak memory above
// the process's size before the run (peak_above_start_MiB) and per byte of the file (peak_per_file).
//
//   [CORVANTH_BENCH_RECORD=path] [CORVANTH_BENCH_KEEP=1] corvanth_bench [--benchmark_...]
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <qvplatform/library.h>

#include "enginecontext.h"
#include "readerbench.h"
#include "netconv/converter_library.h"

namespace {

constexpr int kPages = 20;
constexpr int kInstancesPerPage = 500; // 4 pins each
constexpr int kNetsPerPage = 750;
constexpr int kConnectedNets = 50;

std::string Scratch()
{
    char pattern[] = "/tmp/corvanthbench.XXXXXX";
    const char *made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

// The file's header up to the library's first cell, the same in every generated file.
constexpr const char kHead[] = "(edif bench (edifVersion 2 0 0) (edifLevel 0) (keywordMap (keywordLevel 0))\n"
                               " (status (written (timeStamp 2026 12 17 7 0 0)"
                               " (program \"DxDesigner Edif Exporter\" (version \"EE7.9.5 x\"))))\n"
                               " (library lib (edifLevel 0) (technology (numberDefinition)"
                               " (figureGroup WIRE (pathWidth 1) (textHeight 30)))\n";

bool Generate(const std::string &path, int pages = kPages, int instancesPerPage = kInstancesPerPage,
              int netsPerPage = kNetsPerPage, const std::string &description = "Quad part")
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fputs(kHead, f);
    std::fprintf(f, "  (cell Q4 (cellType GENERIC) (view Q4 (viewType SCHEMATIC) (interface"
                    " (port P1 (designator \"1\")) (port P2 (designator \"2\")) (port P3 (designator \"3\"))"
                    " (port P4 (designator \"4\")) (property Part_Description (string \"%s\")))))\n"
                    "  (cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface) (contents\n",
                 description.c_str());
    for (int k = 0; k < kConnectedNets && pages > 1; ++k)
        std::fprintf(f, "   (offPageConnector OP%d)\n", k);
    for (int page = 0; page < pages; ++page) {
        std::fprintf(f, "   (page P%d\n", page);
        for (int i = 0; i < instancesPerPage; ++i) {
            const int n = page * instancesPerPage + i;
            std::fprintf(f,
                         "    (instance I%d (viewRef Q4 (cellRef Q4)) (designator \"U%d\")"
                         " (transform (orientation R90) (origin (pt %d %d)))"
                         " (portInstance P1) (portInstance P2) (portInstance P3) (portInstance P4))\n",
                         n, n, i % 1000 * 10, page * 10 + i / 1000 * 10);
        }
        for (int net = 0; net < netsPerPage; ++net) {
            std::fprintf(f, "    (net N%d_%d (joined", page, net);
            for (int pin = net; pin < instancesPerPage * 4; pin += netsPerPage)
                std::fprintf(f, " (portRef P%d (instanceRef I%d))", pin % 4 + 1,
                             page * instancesPerPage + pin / 4);
            if (net < kConnectedNets && pages > 1)
                std::fprintf(f, " (portRef OP%d)", net);
            std::fprintf(f, ") (figure WIRE (path (pointList (pt 0 %d) (pt 100 %d)))))\n", net, net);
        }
        std::fprintf(f, "   )\n");
    }
    std::fprintf(f, "  ))))\n (design bench (cellRef TOP (libraryRef lib))))\n");
    return std::fclose(f) == 0;
}

// Large parts: one sheet of 20 instances of a part of 500 pins times the scale (8,000 at 16x), pin k
// of every instance on net k, so that a part's pins searched one by one for each of its pins shows
// as falling MB/s.
bool GenerateLargeParts(const std::string &path, int pins)
{
    constexpr int kParts = 20;
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fputs(kHead, f);
    std::fprintf(f, "  (cell BGA (cellType GENERIC) (view BGA (viewType SCHEMATIC) (interface\n");
    for (int p = 1; p <= pins; ++p)
        std::fprintf(f, "   (port P%d (designator \"%d\"))\n", p, p);
    std::fprintf(f, "   (property Part_Description (string \"Large part\")))))\n"
                    "  (cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface) (contents\n"
                    "   (page P0\n");
    for (int i = 0; i < kParts; ++i) {
        std::fprintf(f, "    (instance I%d (viewRef BGA (cellRef BGA)) (designator \"U%d\")"
                        " (transform (orientation R0) (origin (pt %d 0)))", i, i, i * 100);
        for (int p = 1; p <= pins; ++p)
            std::fprintf(f, " (portInstance P%d)", p);
        std::fprintf(f, ")\n");
    }
    for (int p = 1; p <= pins; ++p) {
        std::fprintf(f, "    (net N%d (joined", p);
        for (int i = 0; i < kParts; ++i)
            std::fprintf(f, " (portRef P%d (instanceRef I%d))", p, i);
        std::fprintf(f, ") (figure WIRE (path (pointList (pt 0 %d) (pt 100 %d)))))\n", p, p);
    }
    std::fprintf(f, "   )\n  ))))\n (design bench (cellRef TOP (libraryRef lib))))\n");
    return std::fclose(f) == 0;
}

// Many part types: one sheet of 20,000 four-pin instances, instance n placing cell Qk with k = n
// modulo the number of cells (500 / 2,000 / 8,000 at 1x / 4x / 16x), so that a search of the
// definitions or of the library's cells for every instance shows as falling MB/s.
bool GenerateManyParts(const std::string &path, int cells)
{
    constexpr int kInstances = 20000;
    constexpr int kNets = kInstances * 3 / 2;
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fputs(kHead, f);
    for (int k = 0; k < cells; ++k)
        std::fprintf(f, "  (cell Q%d (cellType GENERIC) (view Q%d (viewType SCHEMATIC) (interface"
                        " (port P1 (designator \"1\")) (port P2 (designator \"2\")) (port P3 (designator \"3\"))"
                        " (port P4 (designator \"4\")) (property Part_Description (string \"Part %d\")))))\n",
                     k, k, k);
    std::fprintf(f, "  (cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface) (contents\n"
                    "   (page P0\n");
    for (int n = 0; n < kInstances; ++n)
        std::fprintf(f,
                     "    (instance I%d (viewRef Q%d (cellRef Q%d)) (designator \"U%d\")"
                     " (transform (orientation R90) (origin (pt %d %d)))"
                     " (portInstance P1) (portInstance P2) (portInstance P3) (portInstance P4))\n",
                     n, n % cells, n % cells, n, n % 1000 * 10, n / 1000 * 10);
    for (int net = 0; net < kNets; ++net) {
        std::fprintf(f, "    (net N%d (joined", net);
        for (int pin = net; pin < kInstances * 4; pin += kNets)
            std::fprintf(f, " (portRef P%d (instanceRef I%d))", pin % 4 + 1, pin / 4);
        std::fprintf(f, ") (figure WIRE (path (pointList (pt 0 %d) (pt 100 %d)))))\n", net, net);
    }
    std::fprintf(f, "   )\n  ))))\n (design bench (cellRef TOP (libraryRef lib))))\n");
    return std::fclose(f) == 0;
}

void Convert(benchmark::State &state, int pages, int instancesPerPage, int netsPerPage,
             const std::string &description = "Quad part", int largePins = 0,
             const char *writer = NETCONV_RECORDING_WRITER, int manyCells = 0)
{
    namespace fs = std::filesystem;
    const std::string dir = Scratch();
    const std::string input = dir + "/bench.edf";
    const std::string library = dir + "/libcorvanth.so";
    if (!(manyCells   ? GenerateManyParts(input, manyCells)
          : largePins ? GenerateLargeParts(input, largePins)
                      : Generate(input, pages, instancesPerPage, netsPerPage, description))) {
        state.SkipWithError("cannot write the EDIF file");
        return;
    }
    fs::copy_file(CORVANTH_LIBRARY, library);
    fs::copy_file(writer, dir + "/libermadon.so");
    unsetenv("BST64");
    unsetenv("VOV32");
    qvp::Library corvanth;
    if (!corvanth.load(library)) {
        state.SkipWithError(corvanth.errorText().c_str());
        return;
    }
    auto init = corvanth.resolveFunction<ConverterListEntry>("InitDll");
    auto write = corvanth.resolveFunction<ConverterListEntry>("WriteNetList");
    auto exit = corvanth.resolveFunction<ConverterPointerEntry>("ExitDll");
    EngineContext engine{};
    readerbench::resetPeak();
    const double startMiB = readerbench::residentMiB();
    const std::string record = dir + "/record.txt";
    int32_t devices = 0, nets = 0;
    for (auto _ : state) {
        ConverterContext context{};
        context.inputPath = input.c_str();
        context.outputPath = record.c_str();
        if (init(&context, &engine) != 0 || write(&context, &engine) != 0) {
            state.SkipWithError("conversion failed");
            break;
        }
        devices = context.deviceCount;
        nets = context.netCount;
        state.PauseTiming();
        if (const char *keep = std::getenv("CORVANTH_BENCH_RECORD"))
            fs::copy_file(record, keep, fs::copy_options::overwrite_existing);
        fs::remove(record);
        state.ResumeTiming();
    }
    exit(nullptr);
    corvanth.release();
    state.counters["devices"] = devices;
    state.counters["nets"] = nets;
    readerbench::report(state, static_cast<std::int64_t>(fs::file_size(input)));
    state.counters["peak_above_start_MiB"] = readerbench::peakMiB() - startMiB;
    state.counters["peak_per_file"] =
        (readerbench::peakMiB() - startMiB) * 1048576.0 / static_cast<double>(fs::file_size(input));
    if (std::getenv("CORVANTH_BENCH_KEEP"))
        std::fprintf(stderr, "kept %s\n", dir.c_str());
    else
        fs::remove_all(dir);
}

void BM_InitAndWrite(benchmark::State &state)
{
    Convert(state, kPages, kInstancesPerPage, kNetsPerPage);
}

void BM_OneSheet(benchmark::State &state)
{
    const int scale = static_cast<int>(state.range(0));
    Convert(state, 1, 10000 * scale, 15000 * scale);
}

// One string token of 1 MB times the scale (a part description) in a small design.
void BM_LongToken(benchmark::State &state)
{
    Convert(state, 1, 10, 15, std::string(static_cast<size_t>(1000000 * state.range(0)), 'd'));
}

// One sheet of 20,000 times the argument's thousands of four-pin instances and 1.5 times as many
// nets, converted to a KXL file by the real writer (ermadon): reading, interpretation, netlist
// generation and writing, in CPU time.
void BM_OneSheetToKxl(benchmark::State &state)
{
    const int instances = static_cast<int>(state.range(0));
    Convert(state, 1, instances, instances * 3 / 2, "Quad part", 0, ERMADON_LIBRARY);
}

void BM_LargeParts(benchmark::State &state)
{
    Convert(state, 1, 0, 0, "", static_cast<int>(500 * state.range(0)));
}

void BM_ManyParts(benchmark::State &state)
{
    Convert(state, 1, 0, 0, "", 0, NETCONV_RECORDING_WRITER, static_cast<int>(500 * state.range(0)));
}

} // namespace

BENCHMARK(BM_InitAndWrite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OneSheet)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LongToken)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OneSheetToKxl)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->MeasureProcessCPUTime()->ReportAggregatesOnly(false)->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });
BENCHMARK(BM_LargeParts)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ManyParts)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
