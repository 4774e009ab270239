// Parses a SENTHIK file with an access table and a DATA section of many vector lines, made at
// run time in the temporary folder. Reports the parse time and the process's peak memory.
#include "senthikdata.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string makeFile(int vectorLines)
{
    std::string path = "/tmp/senthik_bench_" + std::to_string(getpid()) + "_" + std::to_string(vectorLines) + ".senthik";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("SYNTAX_VERSION 1.0\nDESIGN board\nREVISION A\nTEST FLASH_PROGRAM\n\n"
               "CONFIG cfg\n    FREQ = 10000\n    SERIAL_CHANNEL TAP1\n"
               "        U1  EXTEST  (0000 0000)\n    END_CHANNEL\nEND_CONFIG\n\n"
               "ACCESS_DESCRIPTION\n    CONFIG cfg\n        USE a\n    END_CONFIG\nEND_DESCRIPTION\n\n"
               "ACCESS_TABLE\n",
               f);
    for (int net = 0; net < 64; ++net)
        std::fprintf(f, "N%d  DATA  a  TAP1  U1  %d  B  P%d;\n", net, net, net);
    std::fputs("END_TABLE\n\nDATA\nOPERATION Program\n    RANGE 0x0000 + 0x0FFF\nEND_OPERATION\n\nUSE_CONFIG cfg\n\n", f);
    for (int line = 0; line < vectorLines; ++line)
        std::fprintf(f, "%-7d USE a  (01010101010101010101010101010101 01010101010101010101010101010101)\n", line);
    std::fputs("\nEND_CONFIG\nEND_DATA\n", f);
    std::fclose(f);
    return path;
}

void BM_ParseVectorFile(benchmark::State& state)
{
    const std::string path = makeFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SenthikData data;
        const int result = data.parse(path.c_str(), SenthikParseFile, false, true);
        if (result != 0 || data.useConfigs->count() != 1)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(data.useConfigs);
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["lines"] = static_cast<double>(state.range(0));
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(BM_ParseVectorFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
