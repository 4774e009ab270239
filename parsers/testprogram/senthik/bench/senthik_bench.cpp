// Parses a SENTHIK file with an access table and a DATA section of many vector lines, made at
// run time in the temporary folder, and writes that model back, as parsed and after a
// parallel-I/O conversion that hides some nets (every vector is then aligned net by net).
// Reports the times, the parse's MB/s and the peak memory of each size.
#include "readerbench.h"
#include "senthikdata.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kNets = 64;

// With twoParts the odd nets are on U2: those with net % 4 == 1 have a pin, the others none.
std::string makeFile(int vectorLines, bool twoParts)
{
    std::string path = "/tmp/senthik_bench_" + std::to_string(getpid()) + "_" + std::to_string(vectorLines) +
                       (twoParts ? "_2" : "") + ".senthik";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("SYNTAX_VERSION 1.0\nDESIGN board\nREVISION A\nTEST FLASH_PROGRAM\n\n"
               "CONFIG cfg\n    FREQ = 10000\n    SERIAL_CHANNEL TAP1\n"
               "        U1  EXTEST  (0000 0000)\n",
               f);
    if (twoParts)
        std::fputs("        U2  EXTEST  (0000 0000)\n", f);
    std::fputs("    END_CHANNEL\nEND_CONFIG\n\n"
               "ACCESS_DESCRIPTION\n    CONFIG cfg\n        USE a\n    END_CONFIG\nEND_DESCRIPTION\n\n"
               "ACCESS_TABLE\n",
               f);
    for (int net = 0; net < kNets; ++net) {
        if (!twoParts || net % 2 == 0)
            std::fprintf(f, "N%d  DATA  a  TAP1  U1  %d  B  P%d;\n", net, net, net);
        else if (net % 4 == 1)
            std::fprintf(f, "N%d  DATA  a  TAP1  U2  %d  B  P%d;\n", net, net, net);
        else
            std::fprintf(f, "N%d  DATA  a  TAP1  U2  %d  B;\n", net, net);
    }
    std::fputs("END_TABLE\n\nDATA\nOPERATION Program\n    RANGE 0x0000 + 0x0FFF\nEND_OPERATION\n\nUSE_CONFIG cfg\n\n", f);
    for (int line = 0; line < vectorLines; ++line)
        std::fprintf(f, "%-7d USE a  (01010101010101010101010101010101 01010101010101010101010101010101)\n", line);
    std::fputs("\nEND_CONFIG\nEND_DATA\n", f);
    std::fclose(f);
    return path;
}

void peakMemory(benchmark::State& state)
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["lines"] = static_cast<double>(state.range(0));
}

// The parse alone; peak_MiB is the peak of the process during the parses of this size (the
// token window keeps it near the model's own size plus the file).
void BM_ParseVectorFile(benchmark::State& state)
{
    const std::string path = makeFile(static_cast<int>(state.range(0)), false);
    struct stat info {};
    stat(path.c_str(), &info);
    readerbench::resetPeak();
    for (auto _ : state) {
        SenthikData data;
        const int result = data.parse(path.c_str(), SenthikParseFile, false, true);
        if (result != 0 || data.useConfigs->count() != 1)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(data.useConfigs);
    }
    readerbench::report(state, static_cast<int64_t>(info.st_size));
    state.counters["lines"] = static_cast<double>(state.range(0));
    std::remove(path.c_str());
}

// The parsed model written back as it is (vectors as long as the used nets: written unchanged).
void BM_WriteVectorFile(benchmark::State& state)
{
    const std::string path = makeFile(static_cast<int>(state.range(0)), false);
    const std::string out = path + ".out";
    SenthikData data;
    if (data.parse(path.c_str(), SenthikParseFile, false, true) != 0)
        state.SkipWithError("parse failed");
    for (auto _ : state) {
        if (!data.write(QString::fromStdString(out), "Bench", "1.0"))
            state.SkipWithError("write failed");
    }
    peakMemory(state);
    std::remove(out.c_str());
    std::remove(path.c_str());
}

// U2 converted: a quarter of the nets become parallel I/O, a quarter are hidden, so each
// vector is aligned column by column. Each round converts, writes and undoes.
void BM_ConvertAndWriteVectorFile(benchmark::State& state)
{
    const std::string path = makeFile(static_cast<int>(state.range(0)), true);
    const std::string out = path + ".out";
    SenthikData data;
    if (data.parse(path.c_str(), SenthikParseFile, false, true) != 0)
        state.SkipWithError("parse failed");
    Convert2PIODevice u2("U2", Convert2PIODevice::Convert);
    for (int net = 1; net < kNets; net += 4) {
        Convert2PIOPin pin(QString("P%1").arg(net));
        pin.pioPinNumber = QString::number(net);
        u2.pins.append(pin);
    }
    const Convert2PIOList list{u2};
    for (auto _ : state) {
        data.convertToParallelIO(list);
        if (!data.write(QString::fromStdString(out), "Bench", "1.0"))
            state.SkipWithError("write failed");
        data.undoConvertToParallelIO();
    }
    peakMemory(state);
    std::remove(out.c_str());
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(BM_ParseVectorFile)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteVectorFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertAndWriteVectorFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
