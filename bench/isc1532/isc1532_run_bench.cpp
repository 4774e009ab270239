// The IEEE 1532 engine's run: program and verify a 4 Mbit array (131,072 words of 32 bits) of a
// simulated ISC device through the scan-function library stand-in. The device, its program
// control, GEN data, ISC data file and board are generated into a temporary folder; the
// scan-function table is wrapped to count the scans.
//
//   isc1532_run_bench        (reports the run time, scans per second and words per second)
//
// And one vendor-shaped CPLD programmed and read on the real clock: the CPU time against the wall
// time of the run (the scheduler sleeps while every channel waits for its alarm).
#include <zolvane/zolvane.h>

#include "iscdata.h"
#include "messages.h"

#include <pirrel/pirrelsim.h>
#include <qvplatform/clock.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWords = 131072; // 4 Mbit of 32-bit words

std::string readText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeText(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

void replace(std::string &text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos) {
        std::fprintf(stderr, "bench set-up: '%s' not found\n", from.c_str());
        std::exit(1);
    }
    text.replace(at, from.size(), to);
}

struct Files {
    std::string folder, gen, zolvane, board;
};

const Files &files()
{
    static const Files f = [] {
        Files out;
        char tmpl[] = "/tmp/isc1532_run_bench_XXXXXX";
        const char *dir = mkdtemp(tmpl);
        if (!dir)
            std::exit(1);
        out.folder = dir;
        const std::string fixtures = QV_ISC_DATA_DIR;
        // the device: 17 address bits above 32 data bits, the flows over all words
        std::string bsdl = readText(fixtures + "/isccpld.bsd");
        replace(bsdl, "ISC_DATA[12]", "ISC_DATA[49]");
        replace(bsdl, "ISC_ADDR[4]", "ISC_ADDR[17]");
        replace(bsdl, "ISC_ERASE 4:F", "ISC_ERASE 17:1FFFF");
        replace(bsdl, "initialize (ISC_ADDRESS_SHIFT 4:$row=0) \" &\n      \"repeat 4 (ISC_PROGRAM 4:$row 8:? WAIT TCK 50, 1.0e-3) (ISC_ADDRESS_SHIFT 4:$row+1)",
                "initialize (ISC_ADDRESS_SHIFT 17:$row=0) \" &\n      \"repeat 131072 (ISC_PROGRAM 17:$row 32:? WAIT TCK 50) (ISC_ADDRESS_SHIFT 17:$row+1)");
        replace(bsdl, "\"initialize (ISC_ADDRESS_SHIFT 4:0) \" &\n      \"repeat 4 loop(3, 1) (ISC_READ WAIT TCK 1 12:!?*0FF:CRC:AGAIN) endloop \" &\n        \"(ISC_ADDRESS_SHIFT 4:$row+1),",
                "\"initialize (ISC_ADDRESS_SHIFT 17:0) \" &\n      \"repeat 131072 (ISC_READ WAIT TCK 1 49:?*FFFFFFFF) \" &\n        \"(ISC_ADDRESS_SHIFT 17:$row+1),");
        writeText(out.folder + "/big.bsd", bsdl);
        std::string gen = readText(fixtures + "/z2chain.gen");
        replace(gen, "ISC_ERASE         00010011   ISC_ADDR    4  (0000)",
                "ISC_ERASE         00010011   ISC_ADDR    17 (" + std::string(17, '0') + ")");
        replace(gen, "ISC_PROGRAM       00010100   ISC_DATA    12 (000000000000)",
                "ISC_PROGRAM       00010100   ISC_DATA    49 (" + std::string(49, '0') + ")");
        replace(gen, "ISC_READ          00010101   ISC_DATA    12 (000000000000)",
                "ISC_READ          00010101   ISC_DATA    49 (" + std::string(49, '0') + ")");
        replace(gen, "ISC_ADDRESS_SHIFT 00010110   ISC_ADDR    4  (0000)",
                "ISC_ADDRESS_SHIFT 00010110   ISC_ADDR    17 (" + std::string(17, '0') + ")");
        // U1 alone on the TAP
        gen.erase(gen.find("U5 NOTRST"), gen.find("END_CHANNEL") - gen.find("U5 NOTRST"));
        replace(gen, "TAP1  = U1:U5:U6", "TAP1  = U1");
        out.gen = out.folder + "/big.gen";
        writeText(out.gen, gen);
        out.zolvane = out.folder + "/big.zolvane";
        writeText(out.zolvane, "ZOLVANE_PROGRAM_CONTROL;\nDESIGN \"big\";\nTAP 1 (\n"
                               "  COMPONENT U1 \"big.bsd\" HOLD BYPASS;\n);\n"
                               "PART U1 (KIND 1; COMPONENT U1; DATA \"big.isc\";);\nEND;\n");
        std::string data = "IEEE_1532_Data (\nheader (\n  STD_Version   STD_1532_2002\n  entity        ISC_CPLD8\n  )\n"
                           " data array (\n";
        uint32_t x = 2463534242u;
        char row[40];
        for (uint32_t w = 0; w < kWords; ++w) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            std::snprintf(row, sizeof row, "  repeat (%08X)\n", x);
            data += row;
        }
        data += "  )\n)\n";
        std::snprintf(row, sizeof row, "%04X\n", zolvane::iscCrc(data.c_str(), data.size()));
        writeText(out.folder + "/big.isc", data + row);
        out.board = out.folder + "/big.board";
        writeText(out.board, "tap 1\ndevice U1 big.bsd\n"
                             "isc U1 words=131072 addressbits=17 databits=32 programtime=40/0 erasetime=0/100000\n");
        return out;
    }();
    return f;
}

// Errors of the engine go to standard error.
int printError(void *, const EngineMessage *m)
{
    if (m->kind == 0 && m->text)
        std::fprintf(stderr, "%s\n", m->text);
    return 0;
}

// The table with its scans counted.
SflHandle g_inner = nullptr;
uint64_t g_scans = 0;
SflFunction g_wrapped[SFL_TABLE_SIZE];

template <int Pos, class... A>
int32_t counted(A... args)
{
    ++g_scans;
    using F = int32_t (*)(A...);
    return reinterpret_cast<F>(g_inner[Pos])(args...);
}

SflHandle countingTable(SflHandle inner)
{
    g_inner = inner;
    for (int i = 0; i < SFL_TABLE_SIZE; ++i)
        g_wrapped[i] = inner[i];
    g_wrapped[SFL_POS_scan_ir] = reinterpret_cast<SflFunction>(
        &counted<SFL_POS_scan_ir, uint32_t, const uint16_t *, uint16_t, uint16_t *>);
    g_wrapped[SFL_POS_scan_dr] = reinterpret_cast<SflFunction>(
        &counted<SFL_POS_scan_dr, uint32_t, const uint16_t *, uint16_t, uint16_t *>);
    g_wrapped[SFL_POS_scan_to_pause_ir] = reinterpret_cast<SflFunction>(
        &counted<SFL_POS_scan_to_pause_ir, uint32_t, const uint16_t *, uint16_t, uint16_t *>);
    g_wrapped[SFL_POS_scan_to_pause_dr] = reinterpret_cast<SflFunction>(
        &counted<SFL_POS_scan_to_pause_dr, uint32_t, const uint16_t *, uint16_t, uint16_t *>);
    return g_wrapped;
}

void BM_ProgramAndVerify4Mbit(benchmark::State &state)
{
    qvp::clock::useVirtualClock();
    // the BSDL access library and the message file of the build
    if (!dlopen(QV_BEVRIK_LIBRARY, RTLD_NOW | RTLD_GLOBAL)) {
        state.SkipWithError("the BSDL access library does not load");
        return;
    }
    zolvane::setMessageFilePath(QV_PLDPROG);
    const Files &f = files();
    SflHandle inner = SflInit("boardsim", 0);
    const std::string open = "board=" + f.board;
    if (!inner || SFL_OP(inner, open_sfl)(open.c_str()) != 0) {
        state.SkipWithError("the simulated board does not open");
        return;
    }
    SflHandle table = countingTable(inner);
    ZolvaneCreateInfo info{};
    info.infoVersion = ZOLVANE_INFO_VERSION_2;
    info.genFile = f.gen.c_str();
    info.zolvaneFile = f.zolvane.c_str();
    info.workFolder = f.folder.c_str();
    info.action = "program"; // erase, program, verify
    EngineContext ctx{};
    ctx.messageCallback = printError;
    ctx.verbosity = 1;
    const int32_t both = Zolvane_Create(&info, &ctx);
    if (!both) {
        state.SkipWithError("no instance");
        return;
    }
    g_scans = 0;
    int32_t result = 0;
    for (auto _ : state)
        result |= Zolvane_Execute(both, table, &ctx, nullptr);
    if (result != 0)
        state.SkipWithError("the run failed");
    state.counters["scans/s"] = benchmark::Counter(static_cast<double>(g_scans), benchmark::Counter::kIsRate);
    state.counters["words/s"] =
        benchmark::Counter(static_cast<double>(kWords) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    Zolvane_Destroy(both);
    SFL_OP(inner, close_sfl)();
    SflExit(inner);
}
BENCHMARK(BM_ProgramAndVerify4Mbit)->Unit(benchmark::kSecond)->Iterations(1);

// One vendor-shaped CPLD (WIDECPLD12 of the test fixtures, U1; U2 beside it is left out, in
// BYPASS) programmed and read on the real clock: the erase waits 100 ms and every row 1 ms in
// Run-Test/Idle, on the channel's timer alarm. Reports the run's wall time and the CPU time the
// process spent in it ("cpu/wall": the part of the wall time a core was busy).
void BM_OneCpldProgramAndReadRealClock(benchmark::State &state)
{
    qvp::clock::useRealClock();
    if (!dlopen(QV_BEVRIK_LIBRARY, RTLD_NOW | RTLD_GLOBAL)) {
        state.SkipWithError("the BSDL access library does not load");
        return;
    }
    zolvane::setMessageFilePath(QV_PLDPROG);
    const std::string fixtures = QV_ISC_DATA_DIR;
    SflHandle table = SflInit("boardsim", 0);
    const std::string open = "board=" + fixtures + "/widecpld.board";
    if (!table || SFL_OP(table, open_sfl)(open.c_str()) != 0) {
        state.SkipWithError("the simulated board does not open");
        return;
    }
    char tmpl[] = "/tmp/isc1532_cpld_bench_XXXXXX";
    const char *folder = mkdtemp(tmpl);
    const std::string gen = fixtures + "/widecpld.gen", zolvane = fixtures + "/widecpld.zolvane";
    const char *filter[] = {"U1", nullptr};
    EngineContext ctx{};
    ctx.messageCallback = printError;
    ctx.verbosity = 1;
    int32_t handles[2] = {0, 0};
    const char *actions[2] = {"program", "read"};
    for (int i = 0; i < 2; ++i) {
        ZolvaneCreateInfo info{};
        info.infoVersion = ZOLVANE_INFO_VERSION_2;
        info.genFile = gen.c_str();
        info.zolvaneFile = zolvane.c_str();
        info.workFolder = folder ? folder : "/tmp";
        info.deviceFilter = filter;
        info.action = actions[i];
        handles[i] = Zolvane_Create(&info, &ctx);
        if (!handles[i]) {
            state.SkipWithError("no instance");
            return;
        }
    }
    auto cpuSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    double cpu = 0, wall = 0;
    int32_t result = 0;
    for (auto _ : state) {
        const double c0 = cpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        result |= Zolvane_Execute(handles[0], table, &ctx, nullptr);
        result |= Zolvane_Execute(handles[1], table, &ctx, nullptr);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        cpu += cpuSeconds() - c0;
    }
    if (result != 0)
        state.SkipWithError("the run failed");
    state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["cpu/wall"] = wall > 0 ? cpu / wall : 0;
    for (int32_t h : handles)
        Zolvane_Destroy(h);
    SFL_OP(table, close_sfl)();
    SflExit(table);
}
BENCHMARK(BM_OneCpldProgramAndReadRealClock)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
