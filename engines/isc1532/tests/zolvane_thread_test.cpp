// Instances created and run at the same time in threads of one process, and creations that share
// one work folder: each gets its own channels, files and verdict.
#include <zolvane/zolvane.h>

#include "zolvane_test_support.h"

#include <pirrel/pirrelsim.h>
#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace zolvane {
namespace {

namespace fs = std::filesystem;

// What one creation (and its test run) in a thread reported; looked at in the test's thread.
struct Outcome {
    int32_t handle = 0;
    uint32_t usedTaps = 0;
    int32_t run = -1;
    std::string errors, all;
    bool finished = false; // "Test run finished: OK"
};

// Creates an instance of the fixture board from `folder` (its GEN and ZOLVANE files) with `work`
// as its work folder, and with a scan-function table runs it as a test run (no table calls).
// keep: the instance is left for the caller to run (with a context of its own) and destroy.
// device: the one device to take (all when empty).
Outcome createAndRun(const std::string &folder, const std::string &work, const std::string &con, uint32_t flags,
                     uint32_t startMode, SflHandle table, bool keep = false, const char *device = nullptr)
{
    test::Collector messages(1);
    Outcome out;
    const std::string gen = folder + "/z2board.gen", zolvane = folder + "/z2board.zolvane";
    const char *none[] = {nullptr};
    const char *filter[] = {device, nullptr};
    ZolvaneCreateInfo info{};
    info.infoVersion = "20040512";
    info.genFile = gen.c_str();
    info.zolvaneFile = zolvane.c_str();
    info.conFile = con.empty() ? nullptr : con.c_str();
    info.workFolder = work.c_str();
    info.flags = flags | (con.empty() ? 0u : uint32_t(ZolvaneFlag_ConFile));
    info.action = "program";
    info.iscOptions = none;
    info.deviceFilter = device ? filter : nullptr;
    info.startMode = startMode;
    out.handle = Zolvane_Create(&info, &messages.ctx);
    if (out.handle > 0) {
        out.usedTaps = Zolvane_UsedTaps(out.handle);
        if (table) {
            out.run = Zolvane_Execute(out.handle, table, nullptr, nullptr);
            const auto info = messages.texts(EngineMessage_Info);
            out.finished = std::find(info.begin(), info.end(), "Test run finished: OK") != info.end();
        }
        if (!keep)
            Zolvane_Destroy(out.handle);
    }
    for (const std::string &e : messages.texts(EngineMessage_Error))
        out.errors += e + "\n";
    out.all = messages.all();
    return out;
}

// Runs f(i) in n threads that start together, and waits for them.
template <class F>
void together(size_t n, F f)
{
    std::atomic<size_t> ready{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < n)
                std::this_thread::yield();
            f(i);
        });
    for (std::thread &t : threads)
        t.join();
}

// The fixture board's files in a folder of their own.
std::string copyOfTheBoard(const std::string &folder)
{
    fs::create_directories(folder);
    for (const char *name : {"z2board.gen", "z2board.zolvane", "z2board.jrf", "z2board.board", "u1.isc", "u2.isc",
                             "isccpld.bsd", "plain.bsd"})
        fs::copy_file(test::iscFixture(name), folder + "/" + name, fs::copy_options::overwrite_existing);
    return folder;
}

// The scan-function table of the board stand-in; a test run calls none of its operations.
struct Table {
    SflHandle table = SflInit("boardsim", 0);
    explicit Table(const std::string &board = test::iscFixture("z2board.board"))
    {
        EXPECT_NE(table, nullptr);
        const std::string text = "board=" + board;
        EXPECT_EQ(SFL_OP(table, open_sfl)(text.c_str()), 0) << PirrelSim_BoardError();
    }
    ~Table()
    {
        SFL_OP(table, close_sfl)();
        SflExit(table);
    }
};

// Two and four creations at once, each on its own copy of the board as its work folder and
// without a CON file, then each one's test run at once: every creation succeeds without a text
// of the reader semaphore (or any other error), with its own channels (U1 alone uses tester TAP
// 1, U2 alone TAP 2, both TAPs 1 and 2), and every run finishes.
TEST(ZolvaneThreads, InstancesCreatedAndRunAtOnce)
{
    test::preloadBevrik();
    test::useMessageFile();
    const std::string root = test::privateFolder();
    Table sfl;
    for (const auto &[threads, rounds] : {std::pair<size_t, int>{2, 50}, {4, 20}}) {
        std::vector<std::string> folders;
        for (size_t i = 0; i < threads; ++i)
            folders.push_back(copyOfTheBoard(root + "/board" + std::to_string(i)));
        for (int round = 0; round < rounds; ++round) {
            std::vector<Outcome> outcomes(threads);
            const char *devices[] = {"U1", "U2", nullptr};
            const uint32_t taps[] = {0x1, 0x2, 0x3};
            together(threads, [&](size_t i) {
                outcomes[i] = createAndRun(folders[i], folders[i], "", ZolvaneFlag_TestRun, 0, sfl.table, false,
                                           devices[(i + round) % 3]);
            });
            for (size_t i = 0; i < threads; ++i) {
                const Outcome &o = outcomes[i];
                ASSERT_GT(o.handle, 0) << threads << " threads, round " << round << ": " << o.all;
                EXPECT_EQ(o.errors, "") << threads << " threads, round " << round;
                EXPECT_EQ(o.all.find("semaphore"), std::string::npos) << o.all;
                EXPECT_EQ(o.usedTaps, taps[(i + round) % 3]) << o.all;
                EXPECT_EQ(o.run, 0) << o.all;
                EXPECT_TRUE(o.finished) << o.all;
            }
            if (testing::Test::HasFailure())
                return;
        }
    }
}

// Creations that share one work folder with a CON file convert it each into a file of their own:
// with the same CON file and with two that wire the board to other tester TAPs, every creation
// gets the channels of its own CON file, and no converted file is left (kept ones stand under
// the phases' names). Run one after the other on the board (which has tester TAPs 1 and 2 only),
// each gives its own verdict: the board's wiring passes, tester TAPs 3 and 4 reach nothing.
TEST(ZolvaneThreads, CreationsSharingAWorkFolderReadTheirOwnConnections)
{
    test::preloadBevrik();
    test::useMessageFile();
    // the runs' waits (programming and erasing) pass on the suite's clock, for this test only
    qvp::clock::useVirtualClock();
    struct RealClockAfter {
        ~RealClockAfter() { qvp::clock::useRealClock(); }
    } realClockAfter;
    const std::string root = test::privateFolder();
    const std::string board = copyOfTheBoard(root + "/board"), work = root + "/work";
    fs::create_directories(work);
    const std::string direct = test::iscFixture("z2board.con"), moved = root + "/moved.con";
    // tester TAPs 3 and 4 drive board TAPs 1 and 2
    test::writeFile(moved, "CON_SYNTAX_VERSION 1.0\nTESTER_CHANNEL TAP3\n  TAP1\nEND_TESTER_CHANNEL\n"
                           "TESTER_CHANNEL TAP4\n  TAP2\nEND_TESTER_CHANNEL\n");
    auto leftInWork = [&] { // the converted connection files and every temporary (the runs' output files aside)
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(work))
            if (const std::string name = e.path().filename().string(); name.find(".cnn") != std::string::npos || name[0] == '.')
                names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    };
    struct Case {
        const char *what;
        std::string con[2];
        uint32_t taps[2];
    };
    Table sfl(board + "/z2board.board");
    for (const Case &c : {Case{"same CON", {direct, direct}, {0x3, 0x3}}, Case{"two CONs", {direct, moved}, {0x3, 0xC}}})
        for (const bool keep : {false, true}) {
            for (int round = 0; round < 20; ++round) {
                Outcome outcomes[2];
                together(2, [&](size_t i) {
                    // the second also converts an end-phase file (_e)
                    outcomes[i] = createAndRun(board, work, c.con[i], keep ? uint32_t(ZolvaneFlag_KeepCnn) : 0u,
                                               i == 1 ? 1u : 0u, nullptr, true);
                });
                for (size_t i = 0; i < 2; ++i) {
                    ASSERT_GT(outcomes[i].handle, 0) << c.what << " round " << round << ": " << outcomes[i].all;
                    EXPECT_EQ(outcomes[i].errors, "") << c.what << " round " << round;
                    EXPECT_EQ(outcomes[i].usedTaps, c.taps[i]) << c.what << " round " << round << " run " << i;
                    test::Collector run(1); // (the creation's context has gone with its thread)
                    const int32_t verdict = Zolvane_Execute(outcomes[i].handle, sfl.table, &run.ctx, nullptr);
                    Zolvane_Destroy(outcomes[i].handle);
                    EXPECT_EQ(verdict == 0, c.taps[i] == 0x3) << c.what << " round " << round << " run " << i << ": "
                                                               << verdict << "\n" << run.all();
                }
                if (testing::Test::HasFailure())
                    return;
            }
            if (keep) {
                EXPECT_EQ(leftInWork(), (std::vector<std::string>{"z2board_e.cnn", "z2board_p.cnn", "z2board_s.cnn"}))
                    << c.what;
                for (const std::string &name : leftInWork())
                    fs::remove(work + "/" + name);
            } else {
                EXPECT_EQ(leftInWork(), std::vector<std::string>{}) << c.what;
            }
        }
}

} // namespace
} // namespace zolvane
