// Every debug-access library on its own test board, loaded by name as the run time loads it: once
// EnterDebug has succeeded, a TDO that is lost (held at 1 or at 0) makes every later call that
// reaches the target fail, also the first one after the loss; the same calls pass on the good
// board. GetDebugID on a dead chain fails, before and after the failed EnterDebug. Other devices
// on the chain change nothing; one of them ahead of the target losing its TDO fails every call;
// a loss after any scan inside an export gives a failure or the true value. And every debug board
// of the tree, with each library of its folder and plain devices ahead and behind: two sessions one
// after the other give what the board alone gives, and a TDO lost at any device fails them.
#include <targets/exportfns.h>
#include <targets/runtimeservices.h>
#include <vexa/vexaservices.h>

#include <boardsim/board.h>
#include <boardsim/processor.h>
#include <pirrel/pirrelsim.h>
#include <qvplatform/library.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace targetexports;

// A debug board with other devices on U1's chain, written to file: before are nearer TDI than U1
// (the order given), after nearer TDO. Each is a plain device of its BSDL (no debug logic), as a
// test engineer's board puts a PLD or a second chip on the chain. Relative BSDL paths of the board
// are taken from its folder.
void boardAround(const std::filesystem::path &original, const std::vector<std::pair<std::string, std::string>> &before,
                 const std::vector<std::pair<std::string, std::string>> &after, const std::string &file)
{
    std::ifstream in(original);
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word, name, bsdl, rest;
        words >> word >> name >> bsdl;
        if (word != "device") {
            out << line << "\n";
            continue;
        }
        if (!bsdl.empty() && bsdl[0] != '/' && bsdl[0] != '$')
            bsdl = (original.parent_path() / bsdl).string();
        std::getline(words, rest);
        if (name == "U1")
            for (const auto &[n, f] : before)
                out << "  device " << n << " " << f << "\n";
        out << "  device " << name << " " << bsdl << rest << "\n";
        if (name == "U1")
            for (const auto &[n, f] : after)
                out << "  device " << n << " " << f << "\n";
    }
    std::ofstream(file) << out.str();
}

// A library on its test board: the board (below functest/targets), the key for InitEx (none:
// Init), an address of plain memory, a register and a program-counter value the library accepts;
// where given, the message of EnterDebug on a chain that is dead from the start and that of
// WriteMemory as the first call after the loss.
struct Target {
    const char *library, *board, *key;
    uint32_t address, reg, pc;
    const char *deadEnterText = nullptr, *lostWriteText = nullptr;
};

const Target kTargets[] = {
    {"fornak", "fornak/tests/data/cyclone.board", "Altera", 0x1000, 0, 0},
    {"quarvel", "quarvel/tests/data/arm7.board", nullptr, 0x2000, 3, 0x100, "Error accessing debug mode",
     "Error accessing memory for write32"},
    {"volmik", "volmik/tests/data/arm9.board", nullptr, 0x2000, 5, 0x100, "Error accessing debug mode",
     "Error accessing memory for write32"},
    {"yelvorn", "yelvorn/tests/data/pxa27x.board", nullptr, 0xA0000000, 0, 0},
    {"abrisk", "yelvorn/tests/data/pxa27x.board", nullptr, 0xA0000000, 0, 0},
    {"belvenn", "yelvorn/tests/data/pxa25x.board", nullptr, 0xA0000000, 0, 0},
    {"marvil", "marvil/tests/data/mcu.board", nullptr, 0xA0000100, 8, 0},
    {"orvask", "blackfin/tests/data/bf5xx.board", nullptr, 0x1000, 9, 0x2000},
    {"xanthel", "blackfin/tests/data/bf60xlinked.board", nullptr, 0x1000, 9, 0x2000},
    {"ostrem", "ostrem/tests/data/cortexm.board", nullptr, 0x20000010, 2, 0x20000100},
    {"nessvar", "nessvar/tests/data/r5.board", nullptr, 0x2000, 2, 0x2100},
    {"gilvane", "gilvane/tests/data/dsp.board", nullptr, 0x8000, 3, 0x3F8000},
    {"elstram", "elstram/tests/data/rh850.board", nullptr, 0xFEBC0000, 0, 0},
    {"ilvard_64", "ilvard/tests/data/mpc5.board", nullptr, 0x40000000, 0, 0},
    {"kelstrin", "cerberus/tests/data/c166.board", nullptr, 0x400, 5, 0x012344, "Error accessing debug mode",
     "Error: Memory write failed"},
    {"solvarn", "cerberus/tests/data/tricore.board", nullptr, 0x400, 0x40, 0x80000100, nullptr,
     "Error: Memory write failed"},
    {"urdane", "urdane/tests/data/mpc.board", nullptr, 0x2000, 7, 0},
    {"lovrak", "lovrak/tests/data/duro.board", nullptr, 0x10000, 0, 0x10004},
};

void PrintTo(const Target &t, std::ostream *out) { *out << t.library; }

// The libraries whose ExitDebug sends nothing and leaves the core as it is; every other one lets
// the core run, which only a chain that answers can show.
bool exitResumes(const Target &t)
{
    static const std::set<std::string> sendsNothing = {"fornak", "ostrem",  "nessvar", "orvask",
                                                       "xanthel", "elstram", "urdane", "lovrak"};
    return !sendsNothing.count(t.library);
}

// The two ways a TDO line is lost: open (every bit reads 1) and held low (every bit reads 0).
const char *const kLostTdo[] = {"broken U1", "broken U1 0"};

class DeadTdo : public ::testing::TestWithParam<Target> {
protected:
    struct Call {
        std::string name;
        std::function<int32_t()> run;
    };

    void SetUp() override
    {
        const Target &t = GetParam();
        ASSERT_TRUE(library.load(t.library)) << library.errorText();
    }
    void TearDown() override
    {
        closeSession();
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }
    // A folder of this test's own for the boards it writes: a fixed name in the shared temporary
    // folder would meet another run (the plain and the sanitizer build at once) or a link there.
    const std::string &folder()
    {
        if (folder_.empty()) {
            std::string pattern = ::testing::TempDir() + "deadtdo_XXXXXX";
            if (::mkdtemp(pattern.data()))
                folder_ = pattern;
        }
        return folder_;
    }
    std::string folder_;

    void openSession(const char *fault = nullptr, const std::string &boardFile = {})
    {
        closeSession();
        table = SflInit("boardsim", 0);
        ASSERT_NE(table, nullptr);
        const std::string open =
            "board=" + (boardFile.empty() ? std::string(QV_TARGETS_DIR) + "/" + GetParam().board : boardFile);
        ASSERT_EQ(SFL_OP(table, open_sfl)(open.c_str()), 0) << PirrelSim_BoardError();
        services = vexasim::attachServices();
        ASSERT_NE(services, nullptr);
        if (fault) {
            loseTdo(fault);
        }
        const Target &t = GetParam();
        if (t.key) {
            auto initEx = reinterpret_cast<InitExFn>(library.resolve("InitEx"));
            ASSERT_NE(initEx, nullptr);
            ASSERT_EQ(initEx(&handle, services, t.key, nullptr, "U1", 0), 0);
        } else {
            auto init = reinterpret_cast<InitFn>(library.resolve("Init"));
            ASSERT_NE(init, nullptr);
            ASSERT_EQ(init(&handle, services, nullptr, "U1"), 0);
        }
    }
    void closeSession()
    {
        if (handle) {
            reinterpret_cast<CloseFn>(library.resolve("Close"))(&handle);
        }
        handle = nullptr;
        if (table) {
            SFL_OP(table, close_sfl)();
            SflExit(table);
        }
        table = nullptr;
    }
    void loseTdo(const char *fault)
    {
        std::string error;
        auto *board = static_cast<boardsim::Board *>(PirrelSim_SessionBoard(nullptr));
        ASSERT_TRUE(board->addFault(fault, &error)) << error;
    }
    // The row's board with other devices on U1's chain, written to a temporary folder: before are
    // nearer TDI than U1 (the order given), after nearer TDO. Each is a plain device of its BSDL
    // (no debug logic), as a test engineer's board puts a PLD or a second chip on the chain.
    std::string boardWith(const std::vector<std::pair<std::string, std::string>> &before,
                          const std::vector<std::pair<std::string, std::string>> &after, const std::string &tag)
    {
        const std::string file = folder() + "/" + GetParam().library + "_" + tag + ".board";
        boardAround(std::filesystem::path(QV_TARGETS_DIR) / GetParam().board, before, after, file);
        return file;
    }
    boardsim::Board *board() { return static_cast<boardsim::Board *>(PirrelSim_SessionBoard(nullptr)); }
    // The row's board as a tester with two TAPs sees it: a plain device alone on TAP 1, the
    // target's chain (a device of IR 4, UA, ahead of U1) on TAP 2.
    std::string twoTaps()
    {
        std::ifstream in(boardWith({{"UA", "${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd"}}, {}, "ahead4"));
        std::ostringstream out;
        bool first = true;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("tap ", 0) == 0) {
                if (first)
                    out << "tap 1\n  device UT ${QV_SHARED_DATA_DIR}/bsdl/STM32L431_433_443_LQFP64.bsdl\n";
                first = false;
                out << "tap " << std::stoi(line.substr(4)) + 1 << "\n";
                continue;
            }
            out << line << "\n";
        }
        const std::string file = folder() + "/" + GetParam().library + "_twotaps.board";
        std::ofstream(file) << out.str();
        return file;
    }
    template <class F>
    F fn(const char *name)
    {
        return reinterpret_cast<F>(library.resolve(name));
    }
    int32_t enter() { return reinterpret_cast<HandleFn>(library.resolve("EnterDebug"))(handle); }
    std::string message()
    {
        char text[2048] = {};
        if (auto get = reinterpret_cast<MessageFn>(library.resolve("GetErrorMessage"))) {
            get(handle, text, sizeof text);
        }
        return text;
    }

    // The library's exports that reach the target, each called with the row's address, register
    // or program counter.
    std::vector<Call> targetCalls()
    {
        const Target &t = GetParam();
        std::vector<Call> calls;
        auto add = [&](const char *name, std::function<int32_t(void *)> call) {
            if (void *f = library.resolve(name)) {
                calls.push_back({name, [call, f] { return call(f); }});
            }
        };
        for (const char *name : {"ReadMemory", "ReadMemory8", "ReadMemory16", "ReadMemory32"}) {
            add(name, [this, t](void *f) {
                uint32_t v = 0;
                return reinterpret_cast<ReadFn>(f)(handle, t.address, &v);
            });
        }
        for (const char *name : {"WriteMemory", "WriteMemory8", "WriteMemory16", "WriteMemory32"}) {
            add(name, [this, t](void *f) { return reinterpret_cast<WriteFn>(f)(handle, t.address, 0x5A); });
        }
        add("ReadRegister", [this, t](void *f) {
            uint32_t v = 0;
            return reinterpret_cast<ReadFn>(f)(handle, t.reg, &v);
        });
        add("WriteRegister", [this, t](void *f) { return reinterpret_cast<WriteFn>(f)(handle, t.reg, 0x5A); });
        add("ReadPC", [this](void *f) {
            uint32_t v = 0;
            return reinterpret_cast<OutFn>(f)(handle, &v);
        });
        add("WritePC", [this, t](void *f) { return reinterpret_cast<InFn>(f)(handle, t.pc); });
        add("SaveMemory", [this, t](void *f) {
            uint8_t block[8] = {};
            return reinterpret_cast<BlockFn>(f)(handle, t.address, block, sizeof block);
        });
        add("LoadMemory", [this, t](void *f) {
            uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            return reinterpret_cast<BlockFn>(f)(handle, t.address, block, sizeof block);
        });
        return calls;
    }

    qvp::Library library;
    SflHandle table = nullptr;
    const RunTimeServices *services = nullptr;
    void *handle = nullptr;
};

TEST_P(DeadTdo, EveryCallAfterTheLossFails)
{
    const Target &t = GetParam();
    for (const char *fault : kLostTdo) {
        SCOPED_TRACE(fault);
        // A chain dead from the start: EnterDebug finds nothing and says so.
        openSession(fault);
        EXPECT_EQ(enter(), 2);
        if (t.deadEnterText) {
            EXPECT_EQ(message(), t.deadEnterText);
        }
        if (exitResumes(t)) {
            EXPECT_NE(fn<HandleFn>("ExitDebug")(handle), 0) << "ExitDebug on a chain dead from the start";
        }
        // One session per call: it passes on the good board, fails as the first call after the
        // loss, and every other call fails after it.
        const size_t count = targetCalls().size();
        ASSERT_GT(count, 0u);
        std::set<std::string> firstAnswered, laterAnswered, silent;
        for (size_t first = 0; first < count; ++first) {
            openSession();
            ASSERT_EQ(enter(), 0) << message();
            const std::vector<Call> calls = targetCalls();
            ASSERT_EQ(calls[first].run(), 0) << calls[first].name << " on the good board: " << message();
            loseTdo(fault);
            if (calls[first].run() != 2) {
                firstAnswered.insert(calls[first].name);
            } else if (message().empty()) {
                silent.insert(calls[first].name);
            } else if (t.lostWriteText && calls[first].name == "WriteMemory") {
                EXPECT_EQ(message(), t.lostWriteText);
            }
            for (size_t i = 0; i < count; ++i) {
                if (i != first && calls[i].run() != 2) {
                    laterAnswered.insert(calls[i].name);
                }
            }
            // A resume that no chain shows is not reported as done.
            if (exitResumes(t) && fn<HandleFn>("ExitDebug")(handle) == 0) {
                laterAnswered.insert("ExitDebug");
            }
        }
        auto list = [](const std::set<std::string> &names) {
            std::string text;
            for (const std::string &n : names) {
                text += " " + n;
            }
            return text;
        };
        EXPECT_TRUE(firstAnswered.empty()) << "did not fail as the first call after the loss:" << list(firstAnswered);
        EXPECT_TRUE(laterAnswered.empty()) << "did not fail after the loss:" << list(laterAnswered);
        EXPECT_TRUE(silent.empty()) << "failed without a message:" << list(silent);
    }
}

TEST_P(DeadTdo, DebugIdentificationNeedsAnAnswer)
{
    auto id = reinterpret_cast<OutFn>(library.resolve("GetDebugID"));
    if (!id) {
        GTEST_SKIP() << "no GetDebugID";
    }
    openSession();
    ASSERT_EQ(enter(), 0) << message();
    uint32_t good = 0;
    ASSERT_EQ(id(handle, &good), 0) << message();
    EXPECT_NE(good, 0u);
    EXPECT_NE(good, 0xFFFFFFFFu);
    for (const char *fault : kLostTdo) {
        SCOPED_TRACE(fault);
        openSession(fault);
        uint32_t v = 0;
        EXPECT_EQ(id(handle, &v), 2) << "before EnterDebug, got " << std::hex << v;
        EXPECT_NE(enter(), 0);
        EXPECT_EQ(id(handle, &v), 2) << "after the failed EnterDebug, got " << std::hex << v;
        // The same session on the good board again: the real identification.
        auto *board = static_cast<boardsim::Board *>(PirrelSim_SessionBoard(nullptr));
        board->clearFaults();
        ASSERT_EQ(enter(), 0) << message();
        uint32_t again = 0;
        EXPECT_EQ(id(handle, &again), 0) << message();
        EXPECT_EQ(again, good);
    }
}

// RunProgram loads a block and starts the core: where it does that on the good board, it fails
// once TDO is lost, also as the first call after the loss.
TEST_P(DeadTdo, RunProgramAfterTheLossFails)
{
    using RunFn = int32_t (*)(void *, uint32_t, const uint8_t *, uint32_t, uint32_t, uint32_t);
    auto run = reinterpret_cast<RunFn>(library.resolve("RunProgram"));
    if (!run) {
        GTEST_SKIP() << "no RunProgram";
    }
    const Target &t = GetParam();
    const uint8_t code[8] = {0x00, 0xBF, 0x00, 0xBF, 0xFE, 0xE7, 0x00, 0x00};
    openSession();
    ASSERT_EQ(enter(), 0) << message();
    if (run(handle, t.address, code, sizeof code, t.address, 0) != 0) {
        GTEST_SKIP() << "RunProgram does not run on the good board: " << message();
    }
    for (const char *fault : kLostTdo) {
        SCOPED_TRACE(fault);
        openSession();
        ASSERT_EQ(enter(), 0) << message();
        loseTdo(fault);
        EXPECT_EQ(run(handle, t.address, code, sizeof code, t.address, 0), 2);
        EXPECT_FALSE(message().empty());
    }
}

// Plain devices of other instruction lengths for the chains around the target.
const std::string kIr4 = "${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd";
const std::string kIr5 = "${QV_SHARED_DATA_DIR}/bsdl/STM32L431_433_443_LQFP64.bsdl";
const std::string kIr6 = "${QV_SHARED_DATA_DIR}/bsdl/XC7Z010_CLG400.bsdl";
const std::string kIr8 = std::string(QV_TARGETS_DIR) + "/elstram/tests/data/rh850.bsd";

// A device in front of the target whose TDO is lost after EnterDebug feeds the target ones or
// zeros while the target's own instruction capture still comes out: GetDebugID fails, or gives
// the identification it read before the loss; never one made of the dead chain's bits.
TEST_P(DeadTdo, DebugIdentificationWithTheTargetsInputLost)
{
    auto id = fn<OutFn>("GetDebugID");
    if (!id) {
        GTEST_SKIP() << "no GetDebugID";
    }
    const std::string file = boardWith({{"UA", kIr5}}, {}, "ahead");
    openSession(nullptr, file);
    ASSERT_EQ(enter(), 0) << message();
    uint32_t good = 0;
    ASSERT_EQ(id(handle, &good), 0) << message();
    ASSERT_NE(good, 0u);
    ASSERT_NE(good, 0xFFFFFFFFu);
    for (const char *fault : {"broken UA", "broken UA 0"}) {
        SCOPED_TRACE(fault);
        openSession(nullptr, file);
        ASSERT_EQ(enter(), 0) << message();
        loseTdo(fault);
        uint32_t v = 0;
        const int32_t r = id(handle, &v);
        if (r == 0) {
            EXPECT_EQ(v, good) << "an identification of the dead chain passed";
        } else {
            EXPECT_EQ(r, 2);
            EXPECT_FALSE(message().empty());
        }
    }
}

// Other devices on the chain change nothing: enter, memory written and read back, registers, PC,
// identification and exit give the results and leave the processor as on the board alone, with
// devices before and after the target, one to three of them, instruction lengths 4 to 8.
TEST_P(DeadTdo, OtherDevicesOnTheChainChangeNothing)
{
    const Target &t = GetParam();
    struct Shape {
        const char *tag;
        std::vector<std::pair<std::string, std::string>> before, after;
    };
    const Shape shapes[] = {
        {"alone", {}, {}},
        {"around", {{"UA", kIr5}}, {{"UC", kIr4}}},
        {"ahead", {{"UA", kIr8}, {"UB", kIr4}}, {}},
        {"behind", {}, {{"UC", kIr6}, {"UD", kIr8}, {"UE", kIr5}}},
    };
    std::string alone;
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.tag);
        openSession(nullptr, shape.before.empty() && shape.after.empty() ? std::string()
                                                                          : boardWith(shape.before, shape.after, shape.tag));
        std::string trace;
        auto note = [&](const std::string &what, int32_t r, const uint32_t *v = nullptr) {
            std::ostringstream line;
            line << what << " = " << r;
            if (v && r == 0)
                line << " 0x" << std::hex << *v;
            trace += line.str() + "\n";
            return r;
        };
        auto model = [&] {
            if (boardsim::Processor *p = board()->processor("U1")) {
                std::ostringstream line;
                uint64_t r = 0;
                p->readRegister(t.reg, &r);
                line << "  model halted " << p->halted() << " pc 0x" << std::hex << p->pc() << " r 0x" << r << "\n";
                trace += line.str();
            }
        };
        EXPECT_EQ(note("EnterDebug", enter()), 0) << message();
        model();
        uint32_t v = 0;
        if (auto id = fn<OutFn>("GetDebugID"))
            note("GetDebugID", id(handle, &v), &v);
        EXPECT_EQ(note("WriteMemory", fn<WriteFn>("WriteMemory")(handle, t.address, 0x5AA5)), 0) << message();
        v = 0;
        EXPECT_EQ(note("ReadMemory", fn<ReadFn>("ReadMemory")(handle, t.address, &v), &v), 0) << message();
        EXPECT_EQ(v, 0x5AA5u);
        if (auto w = fn<WriteFn>("WriteRegister")) {
            note("WriteRegister", w(handle, t.reg, 0x1234));
            model();
        }
        if (auto rd = fn<ReadFn>("ReadRegister")) {
            v = 0;
            note("ReadRegister", rd(handle, t.reg, &v), &v);
        }
        if (auto w = fn<InFn>("WritePC")) {
            note("WritePC", w(handle, t.pc));
            model();
        }
        if (auto rd = fn<OutFn>("ReadPC")) {
            v = 0;
            note("ReadPC", rd(handle, &v), &v);
        }
        EXPECT_EQ(note("ExitDebug", fn<HandleFn>("ExitDebug")(handle)), 0) << message();
        model();
        if (alone.empty())
            alone = trace;
        else
            EXPECT_EQ(trace, alone);
    }
}

// A device ahead of the target (nearer TDI) whose TDO is lost, stuck at 1 or at 0, next to the
// target or two ahead, from the start or set in after EnterDebug: every call that reaches the
// target fails, and so do GetDebugID and ExitDebug (a core that cannot be seen to resume has not
// been seen to resume). The same session passes once the chain is good again.
TEST_P(DeadTdo, ADeviceAheadLosingItsTdoFailsEveryCall)
{
    struct Shape {
        const char *tag, *lost;
        std::vector<std::pair<std::string, std::string>> before, after;
    };
    const Shape shapes[] = {
        {"next", "UA", {{"UA", kIr5}}, {}},
        {"twoahead", "UA", {{"UA", kIr4}, {"UB", kIr8}}, {{"UC", kIr5}}},
    };
    auto id = fn<OutFn>("GetDebugID");
    for (const Shape &shape : shapes) {
        const std::string file = boardWith(shape.before, shape.after, shape.tag);
        for (const char *held : {"", " 0"}) {
            const std::string fault = std::string("broken ") + shape.lost + held;
            SCOPED_TRACE(std::string(shape.tag) + ": " + fault);
            // knownId: an identification read before the loss, which GetDebugID may still give.
            auto allFail = [&](const char *when, uint32_t knownId) {
                uint32_t v = 0;
                std::string answered;
                for (const Call &c : targetCalls())
                    if (c.run() == 0)
                        answered += " " + c.name;
                if (id && id(handle, &v) == 0 && !(knownId && v == knownId))
                    answered += " GetDebugID";
                if (exitResumes(GetParam()) && fn<HandleFn>("ExitDebug")(handle) == 0)
                    answered += " ExitDebug";
                EXPECT_TRUE(answered.empty()) << when << ", answered:" << answered;
            };
            openSession(fault.c_str(), file);
            EXPECT_NE(enter(), 0) << "EnterDebug on a chain dead from the start";
            allFail("from the start", 0);
            board()->clearFaults();
            ASSERT_EQ(enter(), 0) << message();
            uint32_t knownId = 0;
            if (id) {
                ASSERT_EQ(id(handle, &knownId), 0) << message();
            }
            for (const Call &c : targetCalls()) {
                EXPECT_EQ(c.run(), 0) << c.name << " on the good chain: " << message();
            }
            loseTdo(fault.c_str());
            allFail("after EnterDebug", knownId);
        }
    }
}

// The target's TDO lost inside one export, after each of its scans in turn (open and held low): a
// single read, a write and a register access answer a failure or the true value, never invented
// data. One session per library; the loss is cleared after each try, and a new session opened
// where the library cannot go on.
TEST_P(DeadTdo, ALossAtEveryCallOfAnExportIsNoAnswer)
{
    const Target &t = GetParam();
    openSession();
    ASSERT_EQ(enter(), 0) << message();
    auto readMemory = fn<ReadFn>("ReadMemory");
    auto writeMemory = fn<WriteFn>("WriteMemory");
    auto readRegister = fn<ReadFn>("ReadRegister");
    auto writeRegister = fn<WriteFn>("WriteRegister");
    // Back to a working session on the good chain.
    auto recover = [&] {
        board()->clearFaults();
        uint32_t v = 0;
        if (readMemory(handle, t.address, &v) == 0)
            return true;
        // A loss can leave the library out of debug mode, or the debug logic waiting for the half
        // of a transfer the core never got (nessvar's DTR): a new session on a fresh board.
        openSession();
        return enter() == 0 && readMemory(handle, t.address, &v) == 0;
    };
    // The value a good write of value reads back as.
    auto goodRead = [&](uint32_t &v) { return readMemory(handle, t.address, &v) == 0; };
    struct Export {
        const char *name;
        bool present;
        std::function<int32_t(uint32_t k)> run;      // the export itself
        std::function<bool(uint32_t k)> right;       // after its success: the outcome is the true one
    };
    uint32_t truth = 0, seen = 0;
    const Export exports[] = {
        {"ReadMemory", true, [&](uint32_t) { return readMemory(handle, t.address, &seen); },
         [&](uint32_t) { return seen == truth; }},
        {"WriteMemory", true, [&](uint32_t k) { return writeMemory(handle, t.address, 0x1100u + k); },
         [&](uint32_t k) {
             uint32_t v = 0;
             return recover() && goodRead(v) && v == 0x1100u + k;
         }},
        {"ReadRegister", readRegister && writeRegister, [&](uint32_t) { return readRegister(handle, t.reg, &seen); },
         [&](uint32_t) { return seen == truth; }},
    };
    for (const Export &e : exports) {
        if (!e.present)
            continue;
        SCOPED_TRACE(e.name);
        // The export's run-time calls on the good chain.
        ASSERT_TRUE(recover()) << message();
        if (std::string(e.name) == "ReadRegister") {
            ASSERT_EQ(writeRegister(handle, t.reg, 0x2A5A), 0) << message();
            ASSERT_EQ(readRegister(handle, t.reg, &truth), 0) << message();
        } else {
            ASSERT_EQ(writeMemory(handle, t.address, 0x3C3C), 0) << message();
            ASSERT_TRUE(goodRead(truth));
        }
        // The export on the good chain, with the TAP's clock count after each of its run-time
        // calls: a loss that sets in after a call that clocked nothing is the same as one after
        // the call before it, so only the calls after which the TAP moved are tried.
        const int tap = board()->findDevice("U1")->tapNumber();
        std::vector<uint64_t> clocks = {board()->tap(tap).tckCount()};
        std::function<void()> record = [&] {
            clocks.push_back(board()->tap(tap).tckCount());
            vexasim::afterCalls(1, record);
        };
        vexasim::afterCalls(1, record);
        ASSERT_EQ(e.run(0), 0) << message();
        vexasim::afterCalls(0, nullptr);
        ASSERT_TRUE(e.right(0));
        ASSERT_TRUE(recover()) << message();
        std::vector<size_t> positions;
        for (size_t k = 0; k + 1 < clocks.size(); ++k)
            if (k == 0 || clocks[k] != clocks[k - 1])
                positions.push_back(k);
        for (size_t k : positions) {
            for (const char *fault : kLostTdo) {
                SCOPED_TRACE(std::string(fault) + " after call " + std::to_string(k));
                seen = ~truth;
                vexasim::afterCalls(k, [this, fault] { loseTdo(fault); });
                const int32_t r = e.run(static_cast<uint32_t>(k));
                vexasim::afterCalls(0, nullptr);
                if (r == 0) {
                    EXPECT_TRUE(e.right(static_cast<uint32_t>(k))) << "success with no true answer";
                }
                ASSERT_TRUE(recover()) << "the session did not come back: " << message();
                if (std::string(e.name) == "ReadRegister") {
                    ASSERT_EQ(writeRegister(handle, t.reg, 0x2A5A), 0) << message();
                } else {
                    ASSERT_EQ(writeMemory(handle, t.address, 0x3C3C), 0) << message();
                }
            }
        }
    }
}

// A contact lost for a few scans and back, inside one operation, on a board of two TAPs with the
// target on the second behind a device of IR 4: the target's TDO or the device ahead's, at 1 or 0,
// for 1, 3 and 20 run-time calls at the first, middle and last part of LoadMemory, SaveMemory, a
// register write and read, and EnterDebug after ExitDebug. Every call fails or gives the truth (the
// processor model's memory and state), and the next read after a failure never answers 0 with a
// value the model does not hold.
TEST_P(DeadTdo, ALossThatHealsInsideAnOperationFailsIt)
{
    const Target &t = GetParam();
    const std::string file = twoTaps();
    auto load = fn<BlockFn>("LoadMemory");
    auto save = fn<BlockFn>("SaveMemory");
    auto readMemory = fn<ReadFn>(library.resolve("ReadMemory32") ? "ReadMemory32" : "ReadMemory");
    auto readRegister = fn<ReadFn>("ReadRegister");
    auto writeRegister = fn<WriteFn>("WriteRegister");
    auto exitDebug = fn<HandleFn>("ExitDebug");
    constexpr uint32_t kBytes = 32;
    auto pattern = [](uint32_t seed) {
        std::vector<uint8_t> b(kBytes);
        for (uint32_t i = 0; i < kBytes; ++i)
            b[i] = static_cast<uint8_t>(seed * 37 + i * 11 + 1);
        return b;
    };
    boardsim::Processor *model = nullptr;
    // Where the row's address lies in the model's memory (a library may address through a
    // segment or in words): found once from a word written on the good chain.
    uint64_t modelAddress = t.address;
    auto fresh = [&] {
        openSession(nullptr, file);
        model = board()->processor("U1");
        return model && enter() == 0;
    };
    ASSERT_TRUE(fresh()) << message();
    ASSERT_EQ(fn<WriteFn>("WriteMemory")(handle, t.address, 0x5AA5C33C), 0) << message();
    uint32_t marker = 0;
    ASSERT_EQ(readMemory(handle, t.address, &marker), 0) << message();
    // A word as the library reads it from the model's bytes (a big-endian core swaps them).
    bool bigEndian = false;
    auto wordAtModel = [&](uint64_t a) {
        const uint32_t w = static_cast<uint32_t>(model->read(a, 4));
        return bigEndian ? __builtin_bswap32(w) : w;
    };
    bool found = false;
    for (bool swap : {false, true})
        for (uint64_t a : {uint64_t(t.address), uint64_t(t.address & 0x1FFFFFFFu), uint64_t(t.address) * 2})
            if (!found) {
                bigEndian = swap;
                found = marker != 0 && wordAtModel(a) == marker;
                modelAddress = a;
            }
    ASSERT_TRUE(found) << "the row's address is not in the model's memory";
    const bool entryHalts = model->halted();
    // The next call after a failure: a read that answers 0 gives the model's word.
    auto nextReadIsTrue = [&](const std::string &where) {
        uint32_t v = 0;
        if (readMemory(handle, t.address, &v) == 0) {
            EXPECT_EQ(v, wordAtModel(modelAddress))
                << where << ": the read after the failure answered 0 with another word";
        }
    };
    struct Operation {
        const char *name;
        bool present;
        std::function<void(uint32_t)> prepare; // on the good chain, before the calls are counted
        std::function<int32_t(uint32_t)> run;
        std::function<bool(uint32_t)> right; // after a success: the model holds the truth
    };
    std::vector<uint8_t> block;
    uint32_t regTruth = 0, regSeen = 0;
    const Operation operations[] = {
        {"LoadMemory", load != nullptr, [&](uint32_t) {},
         [&](uint32_t k) {
             block = pattern(k);
             return load(handle, t.address, block.data(), kBytes);
         },
         [&](uint32_t k) {
             std::vector<uint8_t> held(kBytes);
             model->readBlock(modelAddress, held.data(), kBytes);
             return held == pattern(k);
         }},
        {"SaveMemory", save != nullptr, [&](uint32_t k) { model->writeBlock(modelAddress, pattern(k + 100).data(), kBytes); },
         [&](uint32_t) {
             block.assign(kBytes, 0xEE);
             return save(handle, t.address, block.data(), kBytes);
         },
         [&](uint32_t k) { return block == pattern(k + 100); }},
        {"WriteRegister", writeRegister && readRegister, [&](uint32_t) {},
         [&](uint32_t k) { return writeRegister(handle, t.reg, 0x1200u + k); },
         [&](uint32_t k) {
             uint32_t v = 0;
             return readRegister(handle, t.reg, &v) == 0 && v == 0x1200u + k;
         }},
        {"ReadRegister", writeRegister && readRegister,
         [&](uint32_t k) {
             regTruth = 0x2400u + k;
             ASSERT_EQ(writeRegister(handle, t.reg, regTruth), 0) << message();
         },
         [&](uint32_t) {
             regSeen = ~regTruth;
             return readRegister(handle, t.reg, &regSeen);
         },
         [&](uint32_t) { return regSeen == regTruth; }},
        {"EnterDebug", exitDebug && entryHalts, [&](uint32_t) { ASSERT_EQ(exitDebug(handle), 0) << message(); },
         [&](uint32_t) { return enter(); }, [&](uint32_t) { return model->halted(); }},
    };
    if (std::none_of(std::begin(operations), std::end(operations), [](const Operation &op) { return op.present; })) {
        GTEST_SKIP() << "no block or register exports, no entry that halts a core";
    }
    for (const Operation &op : operations) {
        if (!op.present)
            continue;
        SCOPED_TRACE(op.name);
        // The operation's run-time calls on the good chain.
        ASSERT_TRUE(fresh()) << message();
        op.prepare(0);
        size_t calls = 0;
        std::function<void()> count = [&] {
            ++calls;
            vexasim::afterCalls(1, count);
        };
        vexasim::afterCalls(1, count);
        ASSERT_EQ(op.run(0), 0) << message();
        vexasim::afterCalls(0, nullptr);
        ASSERT_TRUE(op.right(0)) << "wrong on the good chain";
        uint32_t k = 1;
        for (size_t lasting : {size_t(1), size_t(3), size_t(20)}) {
            const size_t last = calls > lasting ? calls - lasting : 1;
            for (size_t at : {size_t(1), std::max<size_t>(1, calls / 2), last}) {
                for (const char *fault : {"broken U1", "broken U1 0", "broken UA", "broken UA 0"}) {
                    const std::string where = std::string(fault) + " for " + std::to_string(lasting) + " calls after call " +
                                              std::to_string(at) + " of " + std::to_string(calls);
                    SCOPED_TRACE(where);
                    ASSERT_TRUE(fresh()) << message();
                    op.prepare(k);
                    vexasim::afterCalls(at, [this, fault, lasting] {
                        loseTdo(fault);
                        vexasim::afterCalls(lasting, [this] { board()->clearFaults(); });
                    });
                    const int32_t r = op.run(k);
                    vexasim::afterCalls(0, nullptr);
                    board()->clearFaults();
                    if (r == 0) {
                        EXPECT_TRUE(op.right(k)) << "answered 0 without the truth";
                    } else {
                        EXPECT_EQ(r, 2);
                        nextReadIsTrue(where);
                    }
                    ++k;
                }
            }
        }
    }
}

// Every library the build lists as a debug-access library has a row.
TEST(DeadTdoTable, CoversEveryLibrary)
{
    std::set<std::string> rows;
    for (const Target &t : kTargets) {
        rows.insert(t.library);
    }
    std::stringstream listed(QV_DEBUG_LIBRARIES);
    for (std::string name; std::getline(listed, name, ',');) {
        EXPECT_TRUE(rows.count(name)) << name << " has no row";
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, DeadTdo, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target> &info) { return std::string(info.param.library); });

// ---- Every debug board of the tree, with plain devices ahead and behind ----

// The folder below functest/targets whose test boards a library's tests open.
std::string folderOf(const std::string &library)
{
    static const std::map<std::string, std::string> folders = {
        {"abrisk", "yelvorn"},  {"belvenn", "yelvorn"},   {"orvask", "blackfin"},
        {"xanthel", "blackfin"}, {"kelstrin", "cerberus"}, {"solvarn", "cerberus"}, {"ilvard_64", "ilvard"}};
    const auto it = folders.find(library);
    return it == folders.end() ? library : it->second;
}

// The libraries the build lists as debug-access libraries.
std::vector<std::string> debugLibraries()
{
    std::vector<std::string> names;
    std::stringstream listed(QV_DEBUG_LIBRARIES);
    for (std::string name; std::getline(listed, name, ',');)
        names.push_back(name);
    return names;
}

// A library on one of the boards of its folder (every board there, whichever of the folder's
// libraries it was made for: a board another library of the folder cannot enter is one more board
// to give the same answers on with devices around it).
struct DebugBoard {
    std::string library, board; // board: its path below functest/targets
};

void PrintTo(const DebugBoard &b, std::ostream *out) { *out << b.library << " on " << b.board; }

std::vector<DebugBoard> debugBoards()
{
    std::vector<DebugBoard> rows;
    for (const std::string &library : debugLibraries()) {
        const std::filesystem::path data = std::filesystem::path(QV_TARGETS_DIR) / folderOf(library) / "tests/data";
        std::vector<std::string> boards;
        if (std::filesystem::is_directory(data))
            for (const auto &entry : std::filesystem::directory_iterator(data))
                if (entry.path().extension() == ".board")
                    boards.push_back(folderOf(library) + "/tests/data/" + entry.path().filename().string());
        std::sort(boards.begin(), boards.end());
        for (const std::string &b : boards)
            rows.push_back({library, b});
    }
    return rows;
}

// The key a board's processor needs for InitEx (none: Init), by the board's file name, and for a
// library of its folder that the board is not the default for.
const char *keyFor(const DebugBoard &b)
{
    const std::string name = std::filesystem::path(b.board).filename().string();
    if (b.library == "fornak")
        return name == "zynq.board" ? "Zynq" : "Altera";
    if (b.library == "orvask" && name == "bf60x.board")
        return "bf60x - blackfin";
    return nullptr;
}

// A plain address of the library's own test board (the loss table's row), else 0.
uint32_t addressFor(const std::string &library)
{
    for (const Target &t : kTargets)
        if (library == t.library)
            return t.address;
    return 0;
}

class DebugBoards : public ::testing::TestWithParam<DebugBoard> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library_.load(GetParam().library)) << library_.errorText();
        std::string pattern = ::testing::TempDir() + "debugboards_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        end();
        std::filesystem::remove_all(folder_);
    }
    void end()
    {
        if (handle_)
            reinterpret_cast<CloseFn>(library_.resolve("Close"))(&handle_);
        handle_ = nullptr;
        if (table_) {
            SFL_OP(table_, close_sfl)();
            SflExit(table_);
        }
        table_ = nullptr;
    }
    bool open(const std::string &boardFile)
    {
        end();
        table_ = SflInit("boardsim", 0);
        const std::string text = "board=" + boardFile;
        if (!table_ || SFL_OP(table_, open_sfl)(text.c_str()) != 0)
            return false;
        services_ = vexasim::attachServices();
        return services_ != nullptr;
    }
    int32_t init()
    {
        if (handle_)
            reinterpret_cast<CloseFn>(library_.resolve("Close"))(&handle_);
        if (const char *key = keyFor(GetParam()))
            return reinterpret_cast<InitExFn>(library_.resolve("InitEx"))(&handle_, services_, key, nullptr, "U1", 0);
        return reinterpret_cast<InitFn>(library_.resolve("Init"))(&handle_, services_, nullptr, "U1");
    }
    int32_t call(const char *name) { return reinterpret_cast<HandleFn>(library_.resolve(name))(handle_); }
    int32_t read(uint32_t *v)
    {
        *v = 0;
        return reinterpret_cast<ReadFn>(library_.resolve("ReadMemory"))(handle_, addressFor(GetParam().library), v);
    }
    int32_t write(uint32_t v)
    {
        return reinterpret_cast<WriteFn>(library_.resolve("WriteMemory"))(handle_, addressFor(GetParam().library), v);
    }
    boardsim::Board *board() { return static_cast<boardsim::Board *>(PirrelSim_SessionBoard(nullptr)); }
    // Two sessions one after the other on the open board: Init, EnterDebug, a read, a write and the
    // read back, ExitDebug, Close; then Init and EnterDebug again and a read. The results and values.
    std::string twoSessions()
    {
        std::ostringstream trace;
        uint32_t v = 0;
        trace << "init " << init() << "\nenter " << call("EnterDebug");
        const int32_t first = read(&v);
        trace << "\nread " << first << " " << (first ? 0 : v);
        trace << "\nwrite " << write(0x5AA5);
        const int32_t back = read(&v);
        trace << "\nread " << back << " " << (back ? 0 : v) << "\nexit " << call("ExitDebug");
        trace << "\nclose " << reinterpret_cast<CloseFn>(library_.resolve("Close"))(&handle_);
        trace << "\ninit " << init() << "\nenter " << call("EnterDebug");
        const int32_t again = read(&v);
        trace << "\nread " << again << " " << (again ? 0 : v) << "\n";
        return trace.str();
    }
    std::string file(const std::string &tag) const { return folder_ + "/" + tag + ".board"; }

    qvp::Library library_;
    SflHandle table_ = nullptr;
    const RunTimeServices *services_ = nullptr;
    void *handle_ = nullptr;
    std::string folder_;
};

// Plain devices of instruction lengths 4 to 10 (a 10-bit one as long as a router with the debug
// port joined behind it) for the chains around the target.
const std::string kIr10 = "${QV_SHARED_DATA_DIR}/bsdl/10CL025U256.bsd";

// Every debug board with none to three plain devices ahead of the target and behind it: two
// sessions give what they give on the board alone (a board a library cannot enter stays one it
// cannot enter). On the chain of three ahead and three behind, once the first EnterDebug has
// passed, a TDO lost at any device of the chain (open or held low) fails the next read, and the
// next session's EnterDebug.
TEST_P(DebugBoards, TwoSessionsGiveWhatTheBoardAloneGives)
{
    using Devices = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char *tag;
        Devices before, after;
    } shapes[] = {
        {"alone", {}, {}},
        {"oneahead", {{"X1", kIr8}}, {}},
        {"twoahead", {{"X1", kIr8}, {"X2", kIr4}}, {}},
        {"threeahead", {{"X1", kIr5}, {"X2", kIr5}, {"X3", kIr6}}, {}},
        {"onebehind", {}, {{"X4", kIr10}}},
        {"threebehind", {}, {{"X4", kIr6}, {"X5", kIr8}, {"X6", kIr5}}},
        {"twoaheadonebehind", {{"X1", kIr8}, {"X2", kIr4}}, {{"X4", kIr4}}},
        {"threearound", {{"X1", kIr10}, {"X2", kIr4}, {"X3", kIr8}}, {{"X4", kIr6}, {"X5", kIr4}, {"X6", kIr10}}},
    };
    const std::filesystem::path original = std::filesystem::path(QV_TARGETS_DIR) / GetParam().board;
    std::string alone;
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.tag);
        const std::string boardFile = file(shape.tag);
        boardAround(original, shape.before, shape.after, boardFile);
        ASSERT_TRUE(open(boardFile)) << PirrelSim_BoardError();
        const std::string trace = twoSessions();
        if (alone.empty())
            alone = trace;
        else
            EXPECT_EQ(trace, alone);
    }
    if (alone.rfind("init 0\nenter 0\n", 0) != 0)
        return; // a board this library does not enter: nothing to lose
    const std::string around = file("threearound");
    std::vector<std::string> chain;
    ASSERT_TRUE(open(around));
    for (int i = 0; i < board()->deviceCount(); ++i)
        chain.push_back(board()->device(i).name());
    for (const std::string &device : chain)
        for (const char *held : {"", " 0"}) {
            const std::string fault = "broken " + device + held;
            SCOPED_TRACE(fault);
            ASSERT_TRUE(open(around));
            ASSERT_EQ(init(), 0);
            ASSERT_EQ(call("EnterDebug"), 0);
            std::string error;
            ASSERT_TRUE(board()->addFault(fault, &error)) << error;
            uint32_t v = 0;
            EXPECT_NE(read(&v), 0) << "a read after the loss answered 0x" << std::hex << v;
            init();
            EXPECT_NE(call("EnterDebug"), 0) << "the next session entered on the lost chain";
        }
}

// Every folder of the tree with test boards is a debug library's, except the serial extensions'
// (their boards have no processor to enter).
TEST(DebugBoardsTable, EveryBoardFolderHasALibrary)
{
    std::set<std::string> folders;
    for (const std::string &library : debugLibraries())
        folders.insert(folderOf(library));
    for (const auto &entry : std::filesystem::directory_iterator(QV_TARGETS_DIR)) {
        const std::filesystem::path data = entry.path() / "tests/data";
        const std::string name = entry.path().filename().string();
        if (name == "pelvarn" || !std::filesystem::is_directory(data))
            continue;
        bool boards = false;
        for (const auto &f : std::filesystem::directory_iterator(data))
            boards = boards || f.path().extension() == ".board";
        EXPECT_TRUE(!boards || folders.count(name)) << name << " has boards and no library";
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, DebugBoards, ::testing::ValuesIn(debugBoards()),
                         [](const ::testing::TestParamInfo<DebugBoard> &info) {
                             std::string name = info.param.library + "_" +
                                                std::filesystem::path(info.param.board).stem().string();
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
