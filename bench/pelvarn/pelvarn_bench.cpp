// Reads through libpelvarn_64 over the run-time stand-in on the simulated board
// functest/targets/pelvarn/tests/data/serial.board: 256 bytes of the I2C EEPROM at 0x50, and 1 KiB
// of the SPI flash F0, each in optimize mode 1 (immediate, one run-time call per line change) and 3
// (recorded, one multi-scan). The project is written by the GEN/VDF writer into a temporary folder.
//
//   pelvarn_bench   (reports the time, the board's data-register scans and the run-time calls;
//                    the calls are those the run time logs, which include the calls the
//                    stand-in's multi-scan makes for its steps)
#include "serialproject.h"

#include <kavren/vexa.h>
#include <pelvarn/i2c.h>
#include <pelvarn/spi.h>
#include <pirrel/pirrelsim.h>
#include <vexa/vexasim.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Opens the project in a new folder; empty when it failed.
std::string open()
{
    char tmpl[] = "/tmp/pelvarn_bench_XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir || !pelvarntest::writeSerialProject(dir, QV_SHARED_DATA_DIR))
        return {};
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    setenv("PIRREL_BOARD", QV_PELVARN_BOARD, 1);
    if (vexa_Initialize(dir, "serialboard", "boardsim", 1) != 0 || vexa_AccessBoard() != 0)
        return {};
    return dir;
}

// The board's data-register scans, taken from the scan library's call log and cleared from it as
// it goes (the log keeps only the last 100,000 lines).
int scanned = 0;
void tally()
{
    for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i) {
        const std::string line = PirrelSim_CallLogLine(i);
        scanned += line.rfind("scan_dr(", 0) == 0 || line.rfind("scan_to_pause_dr(", 0) == 0;
    }
    PirrelSim_ClearCallLog();
}

// Counts the run time's calls (its call log is as short), and tallies the scans now and then.
int calls = 0;
void countCall(const char *, void *)
{
    ++calls;
    if (PirrelSim_CallLogCount() > 50000)
        tally();
}

// Counts around one run of f.
template <class F>
void measure(F f)
{
    PirrelSim_ClearCallLog();
    calls = scanned = 0;
    VexaSim_SetCallHook(countCall, nullptr);
    f();
    VexaSim_SetCallHook(nullptr, nullptr);
    tally();
}

void BM_EepromRead256(benchmark::State &state)
{
    const std::string dir = open();
    if (dir.empty() || VexaI2c_CreateInterface("bus", "B1.U1.PA0", "B1.U1.PA1") != 0) {
        state.SkipWithError("the project did not open");
        return;
    }
    VexaI2c_SetDevice("bus", 0x50);
    VexaI2c_SetOptimizeMode("bus", static_cast<int32_t>(state.range(0)));
    for (uint32_t i = 0; i < 256; ++i)
        PirrelSim_SetBusByte("E1", i, i ^ 0x5A);
    PirrelSim_SetCallLog(1);
    uint8_t bytes[256] = {};
    int result = 0;
    for (auto _ : state)
        measure([&] { result = VexaI2c_ReadRegisters("bus", bytes, 256, nullptr); });
    bool right = true;
    for (uint32_t i = 0; i < 256; ++i)
        right = right && bytes[i] == (i ^ 0x5A);
    state.counters["result"] = result;
    state.counters["readback_ok"] = right;
    state.counters["scans"] = scanned;
    state.counters["runtime_calls"] = calls;
    PirrelSim_SetCallLog(0);
    VexaI2c_RemoveInterface("bus");
    vexa_CloseVexa();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EepromRead256)->Arg(1)->Arg(3)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_FlashRead1K(benchmark::State &state)
{
    const std::string dir = open();
    if (dir.empty() || VexaSpi_CreateInterface("spi", "B1.U1.PB0", "B1.U1.PB2", "B1.U1.PB1") != 0 ||
        VexaSpi_SetDevice("spi", "B1.U1.PB5") != 0 || VexaSpi_InitInterface("spi") != 0) {
        state.SkipWithError("the project did not open");
        return;
    }
    VexaSpi_SetOptimizeMode("spi", static_cast<int32_t>(state.range(0)));
    for (uint32_t i = 0; i < 1024; ++i)
        PirrelSim_SetBusByte("F0", i, i * 3 & 0xFF);
    PirrelSim_SetCallLog(1);
    std::vector<uint8_t> out(4 + 1024, 0), in(4 + 1024, 0);
    out[0] = 0x03;
    int result = 0;
    for (auto _ : state)
        measure([&] { result = VexaSpi_WriteRead("spi", out.data(), in.data(), 8 * 1028); });
    bool right = true;
    for (uint32_t i = 0; i < 1024; ++i)
        right = right && in[4 + i] == (i * 3 & 0xFF);
    state.counters["result"] = result;
    state.counters["readback_ok"] = right;
    state.counters["scans"] = scanned;
    state.counters["runtime_calls"] = calls;
    PirrelSim_SetCallLog(0);
    VexaSpi_RemoveInterface("spi");
    vexa_CloseVexa();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FlashRead1K)->Arg(1)->Arg(3)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
