// Control programs reach millions of records: store 4,000,000 of them (a realistic mix of block
// calls, counter loads, loops and waits), resolve their labels and write them out. Reports the time
// per run and the process's peak resident memory.
#include "quorvel/serializer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace quorvel;

// One REPEAT around a configuration call and vector blocks: 4 + 11 + 3 * (3 + 4) + 7 = 43 records
// on QV58x2 per round, plus the waits.
void storeRound(std::uint32_t block)
{
    Quorvel_bsxc_begin_repeat(7, 1);
    Quorvel_bsxc_call_subr(block, block + 3);
    Quorvel_bsxc_init_vecloop(99, block + 0x100, block + 0x103);
    Quorvel_bsxc_init_vecloop(4095, block + 0x200, block + 0x203);
    Quorvel_bsxc_set_wait(block & 0xFF, kWaitTck);
    Quorvel_bsxc_end_loop();
}

void BM_StoreResolveWrite(benchmark::State& st)
{
    const std::size_t target = 4000000;
    const std::string folder = (std::filesystem::temp_directory_path() / "qvserbench").string();
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    std::size_t records = 0;
    for (auto _ : st) {
        Quorvel_bsx_reset();
        BsxRunState run;
        run.used_taps = 1;
        Quorvel_bsx_set_run_state(run);
        if (Quorvel_bsx_open_temp_files(true) != 0) {
            st.SkipWithError("temporary files");
            break;
        }
        Quorvel_bsx_begin_program();
        std::uint32_t block = 0x10;
        while (Quorvel_bsx_control_record_count() < target) {
            storeRound(block);
            block = (block + 0x400) & 0xFFFFF;
        }
        records = Quorvel_bsx_control_record_count();
        Quorvel_bsx_finish_program();
        Quorvel_bsx_close_temp_files();
        Quorvel_bsx_remove_temp_files(false);
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    st.counters["records"] = static_cast<double>(records);
    st.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    st.counters["records_per_s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_StoreResolveWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
