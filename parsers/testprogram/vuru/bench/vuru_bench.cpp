// Parse time of a generated VURU file against its size: components with pin lists, cells, an
// instruction register, a long boundary-scan chain and test sequences, and a board with a netlist
// map. Linear reading shows as a flat bytes-per-second rate over the sizes. Only the parse is
// timed (not the freeing of the tree); peak_MiB is the process's peak while a size ran, model_MiB
// the resident memory that the parsed tree holds.
#include "readerbench.h"
#include "vuru.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string generate(int components)
{
    std::string out = "VURU\nVURU_HEADER CREATION_LOG \"d\" \"a\" \"t\" \"bench\" END VURU_HEADER\n";
    for (int c = 0; c < components; ++c) {
        const std::string n = std::to_string(c);
        out += "COMPONENT U" + n + "\nSTANDARD IEEE_1149.1-1990\nPIN_LIST\n";
        for (int p = 0; p < 40; ++p)
            out += "  " + std::to_string(p + 1) + " IO" + std::to_string(p) + " IO LVTTL\n";
        out += "END PIN_LIST\nCELL BC_1 INIT_UPDATE 0 DATA_INPUTS [PI] MODE_LIST\n"
               "  INTERNAL - UPD UPD\n  EXTERNAL 1 SI [UPD Z]\nEND MODE_LIST END CELL\n"
               "INSTRUCTION_REGISTER IR LENGTH 4 CAPTURE 0001 INSTRUCTION_LIST\n"
               "  EXTEST 0000 BSR EXTERNAL -\n  BYPASS 1111 BYPASS - -\nEND INSTRUCTION_LIST END INSTRUCTION_REGISTER\n"
               "BOUNDARY_SCAN_REGISTER BSR LENGTH 80 CHAIN_LIST\n";
        for (int b = 0; b < 80; ++b)
            out += "  " + std::to_string(b) + " BC_1 IO" + std::to_string(b / 2) + " [PI PO] PO FN 1 0\n";
        out += "END CHAIN_LIST END BOUNDARY_SCAN_REGISTER\nTEST_SEQUENCE S\n";
        for (int s = 0; s < 20; ++s)
            out += "  DRS(T1, 8, 01010101 HLHL; T2, 4, 0x1F)\n";
        out += "END TEST_SEQUENCE\nEND COMPONENT\n";
    }
    out += "BOARD B NETLIST_MAP\n";
    for (int c = 0; c < components; ++c)
        for (int p = 0; p < 40; ++p)
            out += "  U" + std::to_string(c) + " IO(" + std::to_string(p) + ") [N" + std::to_string(p) + " M]\n";
    out += "END NETLIST_MAP END BOARD\nEND VURU\n";
    return out;
}

void parseGenerated(benchmark::State &state)
{
    std::string content = generate(static_cast<int>(state.range(0)));
    const std::string path = "vuru_bench_input.vuru";
    std::ofstream(path, std::ios::binary) << content;
    const int64_t bytes = static_cast<int64_t>(content.size());
    std::string().swap(content);
    EngineContext context{};
    context.verbosity = 1;
    readerbench::resetPeak();
    const double before = readerbench::residentMiB();
    double model = 0;
    for (auto _ : state) {
        if (VuruParse(&context, path.c_str()) != 0)
            state.SkipWithError("parse failed");
        state.PauseTiming();
        model = readerbench::residentMiB() - before;
        VuruDestroy(&context);
        state.ResumeTiming();
    }
    readerbench::report(state, bytes);
    state.counters["model_MiB"] = model;
    std::remove(path.c_str());
}

// 0.55 MB to 17.7 MB: a 32-fold range of sizes.
BENCHMARK(parseGenerated)->Arg(100)->Arg(400)->Arg(1600)->Arg(3200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
