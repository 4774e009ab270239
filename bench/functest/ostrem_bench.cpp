// LoadMemory and SaveMemory of 256 KiB through ostrem on the simulated Cortex-M of
// functest/targets/ostrem/tests/data/cortexm.board, through the run time's service table and the
// scan-function table. Counters: bytes per second, the run time's scans and the board's TCKs per
// transfer.
//
//   ostrem_bench
#include <targets/runtimeservices.h>
#include <vexa/vexaservices.h>

#include <boardsim/board.h>
#include <pirrel/pirrelsim.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
int32_t Init(void **, const RunTimeServices *, const char *, const char *);
int32_t Close(void **);
int32_t EnterDebug(void *);
int32_t LoadMemory(void *, uint32_t, const uint8_t *, uint32_t);
int32_t SaveMemory(void *, uint32_t, uint8_t *, uint32_t);
}

namespace {

constexpr uint32_t kBytes = 256 * 1024;
constexpr uint32_t kAddress = 0x20000000;

// The board opened as pirrel's session, a handle in debug mode.
struct Session {
    // The destructor gives back the table and the handle, while board is only borrowed from the
    // simulator's session and is not deleted here.
    SflHandle table = nullptr;
    void *handle = nullptr;
    boardsim::Board *board = nullptr;

    // Each step relies on the one before: the board must be open before its services and board
    // pointer are fetched, and Init needs those services. The first failure returns false, and the
    // destructor still cleans up.
    bool open()
    {
        // The last argument 0 keeps a value already set in the environment.
        setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 0);
        table = SflInit("boardsim", 0);
        const std::string text = std::string("board=") + QV_CORTEXM_BOARD;
        if (!table || SFL_OP(table, open_sfl)(text.c_str()) != 0)
            return false;
        const RunTimeServices *services = vexasim::attachServices();
        board = static_cast<boardsim::Board *>(PirrelSim_SessionBoard(nullptr));
        return services && board && Init(&handle, services, "cm", "U1") == 0 && EnterDebug(handle) == 0;
    }
    ~Session()
    {
        // Closing runs in reverse order of opening. SflExit comes last because close_sfl is itself
        // reached through the table.
        Close(&handle);
        if (table) {
            SFL_OP(table, close_sfl)();
            SflExit(table);
        }
    }
    // Scans since the last call (the service log is emptied).
    static size_t scans()
    {
        size_t n = 0;
        // Searching backwards from position 0 can match only at the start, so an entry counts when
        // it begins with "Scan()".
        for (const std::string &l : vexasim::serviceLog())
            n += l.rfind("Scan()", 0) == 0;
        vexasim::clearServiceLog();
        return n;
    }
};

void transfer(benchmark::State &state, bool load)
{
    Session s;
    if (!s.open()) {
        state.SkipWithError("the Cortex-M board did not open");
        return;
    }
    std::vector<uint8_t> block(kBytes);
    // The shifted term makes each KiB differ from the next: byte 0 is 0, byte 1024 is 1, byte 2048
    // is 2.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 31 + (i >> 10));
    // Saving needs known contents in the target, so the block is placed there directly through the
    // simulated processor, before any counting starts.
    if (!load)
        s.board->processor("U1")->writeBlock(kAddress, block.data(), block.size());
    // Discards the scans logged while the session was opened, as the TCK baseline below leaves out
    // the clocks of the set-up.
    Session::scans();
    size_t scans = 0;
    const uint64_t tck0 = s.board->tap(1).tckCount();
    for (auto _ : state) {
        const int32_t r = load ? LoadMemory(s.handle, kAddress, block.data(), kBytes)
                               : SaveMemory(s.handle, kAddress, block.data(), kBytes);
        if (r != 0) {
            state.SkipWithError("the transfer failed");
            break;
        }
        // Counting and emptying the logs stays out of the measured time, and doing it after every
        // transfer keeps them from growing over the run.
        state.PauseTiming();
        scans += Session::scans();
        s.board->processor("U1")->clearBusLog();
        state.ResumeTiming();
    }
    // Falls back to 1 so that the averages never divide by zero.
    const double n = static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
    state.counters["scans"] = static_cast<double>(scans) / n;
    state.counters["tcks"] = static_cast<double>(s.board->tap(1).tckCount() - tck0) / n;
}

void LoadMemory256K(benchmark::State &state) { transfer(state, true); }
void SaveMemory256K(benchmark::State &state) { transfer(state, false); }

BENCHMARK(LoadMemory256K)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveMemory256K)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
