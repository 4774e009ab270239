// The blaster back-end on the cable library stand-in (TAP 1 of x5.board, both devices in BYPASS):
// one DR scan of 1,000,000 bits with TDO (Mbit/s), and 100,000 short DR scans of 32 bits (scans/s).
// Run with QV_SHARED_DATA_DIR set to the shared sample files.
#include <scanfunction/sfl.h>

#include <qvplatform/clock.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

extern "C" {
int32_t open_sfl(const char*);
int32_t close_sfl();
int32_t tms_reset(uint32_t);
int32_t scan_ir(uint32_t, const uint16_t*, uint16_t, uint16_t*);
int32_t scan_dr(uint32_t, const uint16_t*, uint16_t, uint16_t*);
int32_t scanLdr(uint32_t, const uint16_t*, int32_t, uint16_t*, const uint16_t*, const uint16_t*);
}

namespace {

bool openBypass(benchmark::State& state)
{
    setenv("QUARTUS_ROOTDIR", QV_QUARTUS_DIR, 1);
    setenv("JTAG_HW_SIMBLASTER_BOARD", QV_BOARD, 1);
    qvp::clock::useVirtualClock();
    const uint16_t ones = 0x01FF;
    if (open_sfl("simblaster[USB-1]") != 0 || tms_reset(1) != 0 || scan_ir(1, &ones, 9, nullptr) != 0) {
        state.SkipWithError("open failed (QV_SHARED_DATA_DIR set?)");
        return false;
    }
    return true;
}

void BM_LongDrScan(benchmark::State& state)
{
    if (!openBypass(state))
        return;
    const int32_t bits = 1000000;
    std::vector<uint16_t> tdi((bits + 15) / 16, 0x5A5A), tdo(tdi.size());
    for (auto _ : state)
        if (scanLdr(1, tdi.data(), bits, tdo.data(), nullptr, nullptr) != 0)
            state.SkipWithError("scan failed");
    state.counters["Mbit_per_s"] = benchmark::Counter(bits / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    close_sfl();
}

void BM_ShortScans(benchmark::State& state)
{
    if (!openBypass(state))
        return;
    uint16_t tdi[2] = {0x1234, 0x5678}, tdo[2];
    for (auto _ : state)
        for (int i = 0; i < 100000; ++i)
            if (scan_dr(1, tdi, 32, tdo) != 0) {
                state.SkipWithError("scan failed");
                break;
            }
    state.counters["scans_per_s"] = benchmark::Counter(100000, benchmark::Counter::kIsIterationInvariantRate);
    close_sfl();
}

BENCHMARK(BM_LongDrScan)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShortScans)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
