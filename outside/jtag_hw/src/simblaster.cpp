// libjtag_hw_simblaster.so: a blaster cable library on the simulated board. Clocks are queued and
// applied to TAP 1 of the board at flush; the TDO of every clock goes back through the callbacks,
// in the caller's thread or, with option "thread", from a thread of the library. Every call is
// logged. Settings through the environment:
//   JTAG_HW_SIMBLASTER_BOARD  the board file (required for an open)
//   JTAG_HW_SIMBLASTER        options, separated by commas: nodelay (no delay function), notable
//                             (get_supported_hardware gives null), failopen, failflush (every
//                             flush fails), failflushat=N (the N-th flush after the open fails),
//                             stall (flushes reach the board but no TDO comes back), thread,
//                             extrabits=N (N bits more than were clocked are delivered)
// A failed flush loses what was queued: none of it reaches the board.
#include <jtag_hw/jtag_hw.h>

#include <boardsim/board.h>
#include <standinkit/standinkit.h>

#include <qvplatform/clock.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define SIMBLASTER_API extern "C" __attribute__((visibility("default")))

namespace {

standinkit::CallLog calls;

void log(const std::string& line)
{
    calls.add(line);
}

bool option(const char* name)
{
    const char* value = std::getenv("JTAG_HW_SIMBLASTER");
    if (!value)
        return false;
    const std::string list = std::string(",") + value + ",";
    return list.find(std::string(",") + name + ",") != std::string::npos;
}

// The number of an option "name=N", 0 without it.
unsigned optionNumber(const char* name)
{
    const char* value = std::getenv("JTAG_HW_SIMBLASTER");
    if (!value)
        return 0;
    const std::string list = std::string(",") + value;
    const std::string key = std::string(",") + name + "=";
    const std::size_t at = list.find(key);
    return at == std::string::npos ? 0 : static_cast<unsigned>(std::atoi(list.c_str() + at + key.size()));
}

struct Cable;
// The open cables by session number, for the tests' look at the board.
std::mutex openMutex;
std::map<std::int32_t, Cable*> openCables;

// True on a thread of this library that delivers TDO.
thread_local bool onDeliverer = false;

struct Cable {
    std::unique_ptr<boardsim::Board> board;
    CableCallbacks callbacks{};
    std::int32_t session = 0;
    std::vector<std::uint8_t> tms, tdi; // queued clocks
    // Queued delays: the number of clocks queued before each, and its microseconds.
    std::vector<std::pair<std::size_t, std::uint32_t>> delays;
    unsigned flushes = 0;
    std::mutex deliveryMutex; // guards deliverer
    std::thread deliverer;
    int pump = -1;

    void join()
    {
        std::lock_guard<std::mutex> lock(deliveryMutex);
        if (deliverer.joinable())
            deliverer.join();
    }
    // On the suite's virtual clock a waiting caller lets the delivery finish before time moves on
    // (a clock pump), so a wait limit in virtual time never runs out while TDO is on its way. The
    // deliverer itself and a caller that is already joining skip it.
    bool pumpDelivery()
    {
        if (onDeliverer)
            return false;
        std::unique_lock<std::mutex> lock(deliveryMutex, std::try_to_lock);
        if (!lock || !deliverer.joinable())
            return false;
        deliverer.join();
        return true;
    }
};

void deliver(const CableCallbacks& cb, std::int32_t session, std::vector<std::uint8_t> tdo)
{
    // Delivered in the caller's thread (no "thread" option) the mark is the caller's only for the
    // delivery: left set, that thread's clock pump would never again join a delivery thread of a
    // later cable, and its waits would depend on when the system schedules that thread.
    const bool wasDeliverer = onDeliverer;
    onDeliverer = true;
    struct Restore {
        bool was;
        ~Restore() { onDeliverer = was; }
    } restore{wasDeliverer};
    std::size_t pos = 0;
    while (pos < tdo.size()) {
        const std::uint32_t answer = cb.bitCount(session, static_cast<std::uint32_t>(tdo.size() - pos));
        const std::uint32_t k = std::min<std::uint32_t>(answer & 0x7FFFFFFFu, static_cast<std::uint32_t>(tdo.size() - pos));
        if (k == 0)
            break;
        if (!(answer & 0x80000000u)) {
            std::vector<std::uint32_t> words((k + 31) / 32);
            for (std::uint32_t i = 0; i < k; ++i)
                if (tdo[pos + i])
                    words[i / 32] |= 1u << (i % 32);
            cb.tdoData(session, words.data(), k);
        }
        pos += k;
    }
}

std::int32_t cableOpen(void** handle, const char* port, const CableCallbacks* callbacks, std::int32_t session)
{
    log(std::string("open ") + (port ? port : "") + " session " + std::to_string(session));
    if (!handle || !callbacks || option("failopen"))
        return 0;
    const char* file = std::getenv("JTAG_HW_SIMBLASTER_BOARD");
    if (!file)
        return 0;
    auto cable = std::make_unique<Cable>();
    std::string error;
    cable->board = boardsim::Board::fromFile(file, &error);
    if (!cable->board)
        return 0;
    cable->callbacks = *callbacks;
    cable->session = session;
    {
        std::lock_guard<std::mutex> lock(openMutex);
        openCables[session] = cable.get();
    }
    Cable* made = cable.get();
    cable->pump = qvp::clock::addPump([made] { return made->pumpDelivery(); });
    *handle = cable.release();
    return 1;
}

void cableClose(void* handle)
{
    log("close");
    auto* cable = static_cast<Cable*>(handle);
    if (cable) {
        qvp::clock::removePump(cable->pump);
        cable->join();
        std::lock_guard<std::mutex> lock(openMutex);
        openCables.erase(cable->session);
    }
    delete cable;
}

void cableClock(void* handle, std::int32_t tms, std::int32_t tdi, std::uint32_t count, std::uint32_t)
{
    log("clock tms=" + std::to_string(tms) + " tdi=" + std::to_string(tdi) + " n=" + std::to_string(count));
    auto* cable = static_cast<Cable*>(handle);
    cable->tms.insert(cable->tms.end(), count, static_cast<std::uint8_t>(tms != 0));
    cable->tdi.insert(cable->tdi.end(), count, static_cast<std::uint8_t>(tdi != 0));
}

void cableShift(void* handle, std::int32_t tms, const std::uint32_t* words, std::uint32_t count, std::uint32_t)
{
    log("shift tms=" + std::to_string(tms) + " n=" + std::to_string(count));
    auto* cable = static_cast<Cable*>(handle);
    for (std::uint32_t i = 0; i < count; ++i) {
        cable->tms.push_back(static_cast<std::uint8_t>(tms != 0));
        cable->tdi.push_back(static_cast<std::uint8_t>(words ? (words[i / 32] >> (i % 32)) & 1u : 0u));
    }
}

void cableDelay(void* handle, std::uint32_t microseconds)
{
    log("delay " + std::to_string(microseconds));
    auto* cable = static_cast<Cable*>(handle);
    cable->delays.emplace_back(cable->tms.size(), microseconds);
}

std::int32_t cableFlush(void* handle, std::int32_t, std::int32_t session)
{
    auto* cable = static_cast<Cable*>(handle);
    log("flush " + std::to_string(cable->tms.size()));
    cable->join();
    ++cable->flushes;
    if (option("failflush") || cable->flushes == optionNumber("failflushat")) {
        log("flush failed");
        cable->tms.clear();
        cable->tdi.clear();
        cable->delays.clear();
        return -1;
    }
    boardsim::Tap& tap = cable->board->tap(1);
    std::vector<std::uint8_t> tdo(cable->tms.size());
    // A delay is not waited for, but the board counts it as time spent in the TAP's state at
    // that point (a programmable device's timed operation in Run-Test/Idle).
    auto delay = cable->delays.begin();
    for (std::size_t i = 0; i <= tdo.size(); ++i) {
        for (; delay != cable->delays.end() && delay->first == i; ++delay)
            tap.waited(std::uint64_t(delay->second) * 1000u);
        if (i < tdo.size())
            tdo[i] = tap.clock(cable->tms[i] != 0, cable->tdi[i] != 0) ? 1 : 0;
    }
    cable->tms.clear();
    cable->tdi.clear();
    cable->delays.clear();
    tdo.resize(tdo.size() + optionNumber("extrabits"), 1);
    if (option("stall"))
        return 0;
    if (option("thread")) {
        std::lock_guard<std::mutex> lock(cable->deliveryMutex);
        cable->deliverer = std::thread(deliver, cable->callbacks, session, std::move(tdo));
    } else
        deliver(cable->callbacks, session, std::move(tdo));
    return 0;
}

CableDriverTable table{};

} // namespace

SIMBLASTER_API CableDriverTable* get_supported_hardware(std::int32_t index)
{
    log("get_supported_hardware " + std::to_string(index));
    if (index != 0 || option("notable"))
        return nullptr;
    table.open = cableOpen;
    table.close = cableClose;
    table.clock = cableClock;
    table.shift = cableShift;
    table.delay = option("nodelay") ? nullptr : cableDelay;
    table.flush = cableFlush;
    return &table;
}

// The call log, one line per call ("open [USB-1] session 1", "clock tms=1 tdi=0 n=5", "shift tms=0
// n=31", "delay 500", "flush 42", "close"), and clearing it.
SIMBLASTER_API const char* jtag_hw_simblaster_log()
{
    return calls.text();
}

SIMBLASTER_API void jtag_hw_simblaster_clear_log()
{
    calls.clear();
}

// The state of the board's TAP behind the cable opened for a session ("RESET", "IDLE", "DRPAUSE",
// ...: after the clocks flushed so far), null when that session has no open cable.
SIMBLASTER_API const char* jtag_hw_simblaster_tap_state(std::int32_t session)
{
    std::lock_guard<std::mutex> lock(openMutex);
    const auto it = openCables.find(session);
    if (it == openCables.end())
        return nullptr;
    it->second->join();
    return boardsim::stateName(it->second->board->tap(1).state());
}
