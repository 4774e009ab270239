// The net, cell and access-id checks on a generated test: 5,000 nets of four cells each over four
// board TAPs (one drive, three senses), every net active in one of four access ids, and every 50th
// net sharing a sense cell with the net before it under another id.
//
// Recorded on the development machine (RelWithDebInfo, 2 cores shared):
//   BM_NetPairCheck         ~2.2 ms
//   BM_NetAndAccessIdChecks ~11 ms (about 15,000 warnings written to the log)
#include "quorvel/messages.h"
#include "quorvel/netchecks.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace quorvel;

void buildModel(int nets)
{
    reset_compiler_options();
    reset_messages();
    reset_senthik_model();
    SenthikModel& m = senthik_model();
    auto config = std::make_unique<TestConfig>();
    config->name = "c1";
    config->access_ids = "ABCD";
    config->access_id_count = 4;
    m.configs.push_back(std::move(config));
    m.declared_ids = "ABCD";
    m.nets.reserve(static_cast<std::size_t>(nets));
    for (int i = 0; i < nets; ++i) {
        AccessNet net;
        net.name = "NET" + std::to_string(i);
        const std::string id(1, "ABCD"[i % 4]);
        for (int c = 0; c < 4; ++c) {
            AccessPoint p;
            p.ids = id;
            p.board_tap = c + 1;
            p.component = "U" + std::to_string(c + 1);
            p.device_index = 0;
            p.cell_number = i;
            p.cell_type = c == 0 ? 'W' : 'R';
            // Every 50th net senses on the cell of the net before it.
            if (c == 3 && i % 50 == 49)
                p.cell_number = i - 1;
            net.points.push_back(p);
        }
        m.nets.push_back(std::move(net));
    }
}

std::FILE* quietConsole()
{
    static std::FILE* f = std::fopen("/dev/null", "w");
    return f;
}

void BM_NetPairCheck(benchmark::State& state)
{
    set_console_stream(quietConsole());
    for (auto _ : state) {
        state.PauseTiming();
        buildModel(5000);
        state.ResumeTiming();
        benchmark::DoNotOptimize(check_nets_sharing_cells());
    }
}
BENCHMARK(BM_NetPairCheck)->Unit(benchmark::kMillisecond);

void BM_NetAndAccessIdChecks(benchmark::State& state)
{
    set_console_stream(quietConsole());
    for (auto _ : state) {
        state.PauseTiming();
        buildModel(5000);
        open_log_file("connections_bench.log");
        state.ResumeTiming();
        benchmark::DoNotOptimize(check_nets_and_access_ids());
        state.PauseTiming();
        close_log_file();
        state.ResumeTiming();
    }
    std::remove("connections_bench.log");
}
BENCHMARK(BM_NetAndAccessIdChecks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
