// Scan data moved through the scan-function table on a chain of 10 devices, each with a
// 2,000-cell boundary register (20,000 bits a scan). The devices and the board are generated
// into a temporary folder at start; every pin of one device is wired to the same pin of the
// other nine.
//
//   boardsim_bench                       (reports Mbit/s per benchmark)
#include <pirrel/pirrelsim.h>

#include <benchmark/benchmark.h>

#include "benchbsdl.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kDevices = 10;
constexpr int kCells = 2000;
constexpr int kPins = 666; // three cells a pin (input, output3, control) and two internal cells
// 20,000 bits fill exactly 1,250 words of 16 bits. runScans divides by 16 and by 8 without
// rounding up, so a chain length that is not a multiple of 16 would leave its buffers too short.
constexpr size_t kChain = static_cast<size_t>(kDevices) * kCells;

// Writes the device description and the board that refers to it into one new folder and returns
// the board's path, or an empty string if the folder cannot be made.
std::string writeBoard()
{
    // mkdtemp replaces the X characters in place, so this must be a writable array, and dir points
    // into it.
    char tmpl[] = "/tmp/boardsim_bench_XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir)
        return std::string();
    std::string bsdl = benchBsdlHead("BENCH", kPins);
    bsdl += " attribute TAP_SCAN_IN of TDI : signal is true;\n attribute TAP_SCAN_MODE of TMS : signal is true;\n"
            " attribute TAP_SCAN_OUT of TDO : signal is true;\n"
            " attribute TAP_SCAN_CLOCK of TCK : signal is (50.0e6, BOTH);\n"
            " attribute INSTRUCTION_LENGTH of BENCH : entity is 4;\n"
            " attribute INSTRUCTION_OPCODE of BENCH : entity is \"BYPASS (1111), EXTEST (0000), SAMPLE (0001), "
            "PRELOAD (0001), IDCODE (0010)\";\n"
            " attribute INSTRUCTION_CAPTURE of BENCH : entity is \"0001\";\n"
            " attribute IDCODE_REGISTER of BENCH : entity is \"00010000000000000001000001101111\";\n"
            " attribute BOUNDARY_LENGTH of BENCH : entity is " +
            std::to_string(kCells) + ";\n attribute BOUNDARY_REGISTER of BENCH : entity is\n";
    for (int p = 0; p < kPins; ++p) {
        // Pin p owns cells 3p to 3p + 2. Pin 5 has input cell 15, output cell 16 and control cell
        // 17; the output entry names cell 17 and its value 1 as what turns the driver off (Z).
        const int c = 3 * p;
        bsdl += "  \"" + std::to_string(c) + " (BC_4, P(" + std::to_string(p) + "), input, X), " +
                std::to_string(c + 1) + " (BC_1, P(" + std::to_string(p) + "), output3, X, " + std::to_string(c + 2) +
                ", 1, Z), " + std::to_string(c + 2) + " (BC_1, *, control, 1),\" &\n";
    }
    // The two numbers are written out and must follow the constants: 3 * 666 = 1998 is the first
    // cell after the pins, and 1999 is the last of kCells. This entry also ends the string that
    // the loop left open with "&".
    bsdl += "  \"1998 (BC_1, *, internal, 0), 1999 (BC_1, *, internal, 0)\";\nend BENCH;\n";
    std::ofstream(std::string(dir) + "/bench.bsd") << bsdl;

    std::string board = "tap 1\n";
    for (int d = 0; d < kDevices; ++d)
        board += "  device D" + std::to_string(d) + " bench.bsd\n";
    for (int p = 0; p < kPins; ++p) {
        board += "net N" + std::to_string(p);
        for (int d = 0; d < kDevices; ++d)
            board += " D" + std::to_string(d) + ".P(" + std::to_string(p) + ")";
        // Odd-numbered nets get a pull-up and even ones none.
        board += (p % 2 ? " pullup\n" : "\n");
    }
    const std::string path = std::string(dir) + "/bench.board";
    std::ofstream(path) << board;
    return path;
}

// Holds one open connection with the same instruction loaded into all ten devices. ok turns true
// only after the last setup step, so a caller must check it before scanning.
struct Session {
    SflHandle t = nullptr;
    bool ok = false;
    explicit Session(const char *instruction)
    {
        // The static makes the files be written once per process, though the library may call a
        // benchmark function several times and both benchmarks open sessions.
        static const std::string board = writeBoard();
        t = SflInit("boardsim", 0);
        if (!t || board.empty())
            return;
        const std::string iface = "board=" + board;
        // The steps run in this order and stop at the first that fails, which leaves ok false.
        if (SFL_OP(t, open_sfl)(iface.c_str()) != 0 || SFL_OP(t, tms_reset)(1) != 0 || SFL_OP(t, move_to_state)(1, 2) != 0)
            return;
        // Ten instructions of 4 bits make 40 bits, rounded up to 3 words.
        std::vector<uint16_t> ir((kDevices * 4 + 15) / 16, 0);
        for (int d = 0; d < kDevices; ++d)
            for (int b = 0; b < 4; ++b)
                if ((instruction[3 - b] == '1'))
                    ir[(d * 4 + b) / 16] |= static_cast<uint16_t>(1u << ((d * 4 + b) % 16));
        ok = SFL_OP(t, scan_ir)(1, ir.data(), kDevices * 4, nullptr) == 0;
    }
    ~Session()
    {
        // Also runs when the constructor returned early, so the handle is tested first. The close
        // call goes through the handle and must come before SflExit.
        if (t) {
            SFL_OP(t, close_sfl)();
            SflExit(t);
        }
    }
};

void runScans(benchmark::State &state, const char *instruction)
{
    Session s(instruction);
    if (!s.ok) {
        state.SkipWithError("the simulated board could not be set up");
        return;
    }
    std::vector<uint16_t> tdi(kChain / 16), tdo(kChain / 16);
    // The fixed seed shifts the same pattern in every run, so that results can be compared.
    std::mt19937 rng(1);
    for (uint16_t &w : tdi)
        w = static_cast<uint16_t>(rng());
    PirrelSim_ClearCallLog();
    for (auto _ : state) {
        if (SFL_OP(s.t, scanLdr)(1, tdi.data(), static_cast<int32_t>(kChain), tdo.data(), nullptr, nullptr) != 0) {
            state.SkipWithError("scan failed");
            break;
        }
        // Keeps the compiler from treating the captured data as unused.
        benchmark::DoNotOptimize(tdo.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kChain / 8));
    // One scan counts as 0.02 Mbit; kIsRate divides the total by the measured time, so the column
    // shows Mbit per second.
    state.counters["Mbit"] = benchmark::Counter(static_cast<double>(state.iterations()) * kChain / 1e6,
                                                  benchmark::Counter::kIsRate);
}

// SAMPLE: every scan captures the pins of all 20,000 cells.
void BM_SampleScan20k(benchmark::State &state)
{
    runScans(state, "0001");
}

// EXTEST: every scan also updates the drivers, so the nets are resolved again before the next
// capture.
void BM_ExtestScan20k(benchmark::State &state)
{
    runScans(state, "0000");
}

BENCHMARK(BM_SampleScan20k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtestScan20k)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
