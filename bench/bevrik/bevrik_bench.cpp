// Read and check speed and peak memory of bevrik's BSDL reader (parseFile: the file read, tokenised,
// parsed and checked into a device), on generated files at 1x, 4x and 16x:
// - BM_Entity: an entity with port vectors of 10,000 pins, one per scale step (the reader takes
//   at most 100,000 pins in one vector), each pin with an input, an output and a control cell
//   (30,000 cells at 1x);
// - BM_WidePort: a port vector wider than the reader's limit of 1,000,000 pins, which is refused,
//   and 40,000 boundary cells times the scale that all name it (an error each, capped).
// Each prints bytes_per_second over the file, peak_MiB (the process's peak while that size ran),
// model_MiB (what the device read holds), sys_ms (the system's share of the read's CPU time),
// work_x_file (the peak above the model and the memory in use before the read, as a multiple of
// the file's size) and messages (what the read reported).
//
//   bevrik_bench [--benchmark_...]
#include "readerbench.h"

#include <bevrik/bsdl.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string tail(const std::string &entity, int cells)
{
    return " attribute TAP_SCAN_IN of TDI : signal is true;\n attribute TAP_SCAN_MODE of TMS : signal is true;\n"
           " attribute TAP_SCAN_OUT of TDO : signal is true;\n"
           " attribute TAP_SCAN_CLOCK of TCK : signal is (50.0e6, BOTH);\n"
           " attribute INSTRUCTION_LENGTH of " + entity + " : entity is 4;\n"
           " attribute INSTRUCTION_OPCODE of " + entity + " : entity is \"BYPASS (1111), EXTEST (0000), "
           "SAMPLE (0001), PRELOAD (0001), IDCODE (0010)\";\n"
           " attribute INSTRUCTION_CAPTURE of " + entity + " : entity is \"0001\";\n"
           " attribute IDCODE_REGISTER of " + entity + " : entity is \"00010000000000000001000001101111\";\n"
           " attribute BOUNDARY_LENGTH of " + entity + " : entity is " + std::to_string(cells) +
           ";\n attribute BOUNDARY_REGISTER of " + entity + " : entity is\n";
}

// Port vectors P0 .. P<vectors - 1> of `width` pins each, pins numbered from 1 in the package PKG.
std::string entityText(int vectors, int width)
{
    std::string bsdl = "entity BENCH is\n generic (PHYSICAL_PIN_MAP : string := \"PKG\");\n"
                       " port (TDI, TMS, TCK : in bit; TDO : out bit";
    for (int v = 0; v < vectors; ++v)
        bsdl += "; P" + std::to_string(v) + " : inout bit_vector(0 to " + std::to_string(width - 1) + ")";
    bsdl += ");\n use STD_1149_1_2001.all;\n attribute PIN_MAP of BENCH : entity is PHYSICAL_PIN_MAP;\n"
            " constant PKG : PIN_MAP_STRING := \"TDI:T1, TMS:T2, TCK:T3, TDO:T4\" &\n";
    int number = 0;
    for (int v = 0; v < vectors; ++v) {
        bsdl += "  \", P" + std::to_string(v) + ":(\" &\n";
        for (int p = 0; p < width; ++p)
            bsdl += "  \"" + std::to_string(++number) + (p + 1 < width ? ",\" &\n" : ")\"");
        bsdl += v + 1 < vectors ? " &\n" : ";\n";
    }
    const int pins = vectors * width;
    bsdl += tail("BENCH", 3 * pins);
    for (int p = 0; p < pins; ++p) {
        // Appended piece by piece: g++ 12 at -O3 warns falsely about a chain of + that starts
        // with a literal.
        const int c = 3 * p;
        std::string port = "P";
        port.append(std::to_string(p / width)).append("(").append(std::to_string(p % width)).append(")");
        bsdl.append("  \"").append(std::to_string(c)).append(" (BC_4, ").append(port).append(", input, X), ");
        bsdl.append(std::to_string(c + 1)).append(" (BC_1, ").append(port).append(", output3, X, ");
        bsdl.append(std::to_string(c + 2)).append(", 1, Z), ").append(std::to_string(c + 2));
        bsdl.append(" (BC_1, *, control, 1)").append(p + 1 < pins ? ",\" &\n" : "\";\n");
    }
    return bsdl + "end BENCH;\n";
}

std::string widePortText(int cells)
{
    std::string bsdl = "entity WIDE is\n generic (PHYSICAL_PIN_MAP : string := \"PKG\");\n"
                       " port (TDI, TMS, TCK : in bit; TDO : out bit; P : inout bit_vector(0 to 1000000));\n"
                       " use STD_1149_1_2001.all;\n" +
                       tail("WIDE", cells);
    for (int c = 0; c < cells; ++c)
        bsdl += "  \"" + std::to_string(c) + " (BC_4, P(" + std::to_string(c) + "), input, X)" +
                (c + 1 < cells ? ",\" &\n" : "\";\n");
    return bsdl + "end WIDE;\n";
}

// System CPU time of the process in milliseconds: the clearing and backing of fresh memory is
// counted here, and it is the part of a large read's time that varies most from run to run.
double systemMs()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
}

void timeRead(benchmark::State &state, const std::string &text)
{
    char pattern[] = "/tmp/bevrik_bench.XXXXXX";
    const char *dir = mkdtemp(pattern);
    const std::string path = std::string(dir ? dir : "/tmp") + "/bench.bsd";
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    readerbench::resetPeak();
    const double before = readerbench::residentMiB();
    size_t messages = 0;
    double model = 0;
    const double sysBefore = systemMs();
    double sys = 0;
    for (auto _ : state) {
        auto device = bevrik::parseFile(path);
        sys = systemMs() - sysBefore;
        if (!device) {
            state.SkipWithError("the file was not read");
            break;
        }
        messages = device->messages.size();
        malloc_trim(0);
        model = readerbench::residentMiB() - before;
    }
    readerbench::report(state, static_cast<std::int64_t>(text.size()));
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["sys_ms"] = sys;
    state.counters["model_MiB"] = model;
    state.counters["work_x_file"] =
        (readerbench::peakMiB() - before - model) / (static_cast<double>(text.size()) / (1024.0 * 1024.0));
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ignored);
}

void BM_Entity(benchmark::State &state)
{
    timeRead(state, entityText(static_cast<int>(state.range(0)), 10000));
}

void BM_WidePort(benchmark::State &state)
{
    timeRead(state, widePortText(40000 * static_cast<int>(state.range(0))));
}

} // namespace

BENCHMARK(BM_Entity)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WidePort)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
