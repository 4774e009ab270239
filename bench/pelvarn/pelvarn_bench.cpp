// A 256-byte read of the I2C EEPROM at 0x50 of the simulated board functest/targets/pelvarn/tests/
// data/serial.board, through libpelvarn_64 over the run-time stand-in, in optimize mode 1 (immediate,
// one run-time call per line change) and 3 (recorded, one multi-scan). The project is written by
// the GEN/VDF writer into a temporary folder at start.
//
//   pelvarn_bench   (reports the time, the board's data-register scans and the run-time calls;
//                    the calls are the run time's call log, which also lists the calls the
//                    stand-in's multi-scan makes for its steps)
#include "serialproject.h"

#include <kavren/vexa.h>
#include <pelvarn/i2c.h>
#include <pirrel/pirrelsim.h>
#include <vexa/vexasim.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void BM_EepromRead256(benchmark::State &state)
{
    char tmpl[] = "/tmp/pelvarn_bench_XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir || !pelvarntest::writeSerialProject(dir, QV_SHARED_DATA_DIR)) {
        state.SkipWithError("the project could not be written");
        return;
    }
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    setenv("PIRREL_BOARD", QV_PELVARN_BOARD, 1);
    if (vexa_Initialize(dir, "serialboard", "boardsim", 1) != 0 || vexa_AccessBoard() != 0 ||
        VexaI2c_CreateInterface("bus", "B1.U1.PA0", "B1.U1.PA1") != 0) {
        state.SkipWithError("the project did not open");
        return;
    }
    VexaI2c_SetDevice("bus", 0x50);
    VexaI2c_SetOptimizeMode("bus", static_cast<int32_t>(state.range(0)));
    for (uint32_t i = 0; i < 256; ++i)
        PirrelSim_SetBusByte("E1", i, i ^ 0x5A);
    PirrelSim_SetCallLog(1);
    uint8_t bytes[256] = {};
    int result = 0, scans = 0, calls = 0;
    for (auto _ : state) {
        PirrelSim_ClearCallLog();
        VexaSim_ClearCallLog();
        result = VexaI2c_ReadRegisters("bus", bytes, 256, nullptr);
        calls = VexaSim_CallLogCount();
    }
    for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i) {
        const std::string line = PirrelSim_CallLogLine(i);
        scans += line.rfind("scan_dr(", 0) == 0 || line.rfind("scan_to_pause_dr(", 0) == 0;
    }
    bool right = true;
    for (uint32_t i = 0; i < 256; ++i)
        right = right && bytes[i] == (i ^ 0x5A);
    state.counters["result"] = result;
    state.counters["readback_ok"] = right;
    state.counters["scans"] = scans;
    state.counters["runtime_calls"] = calls;
    PirrelSim_SetCallLog(0);
    VexaI2c_RemoveInterface("bus");
    vexa_CloseVexa();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EepromRead256)->Arg(1)->Arg(3)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
