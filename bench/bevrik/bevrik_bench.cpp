// Read and check speed and peak memory of bevrik's BSDL reader (parseFile: the file read, tokenised,
// parsed and checked into a device), on generated files at 1x, 4x and 16x:
// - BM_Entity: an entity with one port vector of 10,000 pins times the scale, each pin with an
//   input, an output and a control cell (30,000 cells at 1x);
// - BM_WidePort: a port vector wider than the reader's limit of 1,000,000 pins, which is refused,
//   and 40,000 boundary cells times the scale that all name it (an error each, capped).
// Each prints bytes_per_second over the file, peak_MiB (the process's peak while that size ran) and
// messages (what the read reported).
//
//   bevrik_bench [--benchmark_...]
#include "benchbsdl.h"
#include "readerbench.h"

#include <bevrik/bsdl.h>

#include <benchmark/benchmark.h>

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

std::string entityText(int pins)
{
    std::string bsdl = benchBsdlHead("BENCH", pins) + tail("BENCH", 3 * pins);
    for (int p = 0; p < pins; ++p) {
        const int c = 3 * p;
        bsdl += "  \"" + std::to_string(c) + " (BC_4, P(" + std::to_string(p) + "), input, X), " +
                std::to_string(c + 1) + " (BC_1, P(" + std::to_string(p) + "), output3, X, " + std::to_string(c + 2) +
                ", 1, Z), " + std::to_string(c + 2) + " (BC_1, *, control, 1)" + (p + 1 < pins ? ",\" &\n" : "\";\n");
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
    size_t messages = 0;
    for (auto _ : state) {
        auto device = bevrik::parseFile(path);
        if (!device) {
            state.SkipWithError("the file was not read");
            break;
        }
        messages = device->messages.size();
    }
    readerbench::report(state, static_cast<std::int64_t>(text.size()));
    state.counters["messages"] = static_cast<double>(messages);
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ignored);
}

void BM_Entity(benchmark::State &state)
{
    timeRead(state, entityText(10000 * static_cast<int>(state.range(0))));
}

void BM_WidePort(benchmark::State &state)
{
    timeRead(state, widePortText(40000 * static_cast<int>(state.range(0))));
}

} // namespace

BENCHMARK(BM_Entity)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WidePort)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
