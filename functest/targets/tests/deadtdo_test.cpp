// Every debug-access library on its own test board, loaded by name as the run time loads it: once
// EnterDebug has succeeded, a TDO that is lost (held at 1 or at 0) makes every later call that
// reaches the target fail, also the first one after the loss; the same calls pass on the good
// board. GetDebugID on a dead chain fails, before and after the failed EnterDebug.
#include <targets/exportfns.h>
#include <targets/runtimeservices.h>
#include <vexa/vexaservices.h>

#include <boardsim/board.h>
#include <pirrel/pirrelsim.h>
#include <qvplatform/library.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace targetexports;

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
    void TearDown() override { closeSession(); }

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
    // The row's board with a copy of U1 in front of it on the chain (U0, nearer TDI), written to
    // a temporary folder: a fault on U0 takes away what U1 is fed while its own TDO still answers.
    std::string boardWithDeviceBefore()
    {
        const std::filesystem::path original = std::filesystem::path(QV_TARGETS_DIR) / GetParam().board;
        std::ifstream in(original);
        std::ostringstream out;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string word, name, file, rest;
            words >> word >> name >> file;
            if (word == "device") {
                if (!file.empty() && file[0] != '/' && file[0] != '$')
                    file = (original.parent_path() / file).string();
                std::getline(words, rest);
                if (name == "U1")
                    out << "device U0 " << file << "\n";
                line = "device " + name + " " + file + rest;
            }
            out << line << "\n";
        }
        const std::string file = ::testing::TempDir() + "/deadtdo_" + GetParam().library + ".board";
        std::ofstream(file) << out.str();
        return file;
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

// A device in front of the target whose TDO is lost feeds the target ones or zeros: the target's
// own instruction capture still comes out, but what the library reads is no answer. An
// identification of all ones or all zeros then fails.
TEST_P(DeadTdo, DebugIdentificationWithTheTargetsInputLost)
{
    auto id = reinterpret_cast<OutFn>(library.resolve("GetDebugID"));
    if (!id) {
        GTEST_SKIP() << "no GetDebugID";
    }
    const std::string board = boardWithDeviceBefore();
    for (const char *fault : {"broken U0", "broken U0 0"}) {
        SCOPED_TRACE(fault);
        openSession(nullptr, board);
        enter();
        loseTdo(fault);
        uint32_t v = 0;
        if (id(handle, &v) == 0) {
            EXPECT_NE(v, 0u) << "an identification of zeros passed";
            EXPECT_NE(v, 0xFFFFFFFFu) << "an identification of ones passed";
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

} // namespace
