// The bench player (svfplay) run as a whole process: a good file passes; an SVF path that is a
// folder or a FIFO is a failed run with the player's message; a run stopped by a signal leaves no
// error file and no temporary.
#include <qvplatform/process.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

class SvfPlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/svfplay_test_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    struct Result {
        int exitCode = -1;
        std::string output;
    };

    Result play(const std::string &svf, const std::function<void(pid_t)> &whileRunning = {})
    {
        qvp::Process p;
        qvp::ProcessOptions options;
        options.mergeErrorIntoOutput = true;
        EXPECT_TRUE(p.start(QV_SVFPLAY, {svf, dir_ + "/error.err"}, options)) << p.errorText();
        p.closeInput();
        if (whileRunning)
            whileRunning(p.pid());
        Result r;
        r.exitCode = p.wait();
        r.output = p.output();
        return r;
    }

    std::string dir_;
};

TEST_F(SvfPlay, FolderAndReadErrorFailTheRun)
{
    const std::string good = dir_ + "/good.svf";
    std::ofstream(good) << "SIR 14 TDI (3FFF);\nSDR 3 TDI (0) TDO (0);\n";
    Result r = play(good);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(std::filesystem::file_size(dir_ + "/error.err"), 0u);
    std::ifstream in(dir_ + "/error.err", std::ios::binary);
    const std::string earlier((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    const std::string folder = dir_ + "/folder.svf";
    std::filesystem::create_directory(folder);
    r = play(folder);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(r.output, "Error: Unable to open file '" + folder + "'\nsvfplay: " + folder + ": ended early\n");
    {
        std::ifstream kept(dir_ + "/error.err", std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), earlier);
    }

    // A FIFO is no SVF file: refused before the open that would wait for a writer (nothing writes
    // it here), the earlier error file kept. (A read that fails part-way is the player's own test.)
    const std::string fifo = dir_ + "/fifo.svf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    r = play(fifo);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(r.output, "Error: Unable to open file '" + fifo + "': not a regular file\nsvfplay: " + fifo +
                            ": ended early\n");
    std::ifstream kept(dir_ + "/error.err", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), earlier);
}

// Stopped part-way by Ctrl-C (a launcher's cancel) or SIGTERM: the run ends by the signal (never 0),
// its temporary is gone, and no error file is left, least of all the earlier run's pass.
TEST_F(SvfPlay, AStoppedRunLeavesNoPassAndNoTemporary)
{
    const std::string good = dir_ + "/good.svf";
    std::ofstream(good) << "SIR 14 TDI (3FFF);\nSDR 3 TDI (0) TDO (0);\n";
    ASSERT_EQ(play(good).exitCode, 0);
    std::ifstream passed(dir_ + "/error.err");
    ASSERT_NE(std::string((std::istreambuf_iterator<char>(passed)), std::istreambuf_iterator<char>()).find("PASS"),
              std::string::npos);
    // Long enough to be stopped in the middle: 200 waits of 50 ms.
    const std::string slow = dir_ + "/slow.svf";
    {
        std::ofstream out(slow);
        out << "SIR 14 TDI (3FFF);\n";
        for (int i = 0; i < 200; ++i)
            out << "RUNTEST 0.05 SEC;\nSDR 3 TDI (0) TDO (0);\n";
    }
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);
        const auto temporary = [&] {
            for (const auto &entry : std::filesystem::directory_iterator(dir_))
                if (entry.path().filename().string().rfind(".error.err.", 0) == 0)
                    return true;
            return false;
        };
        bool sent = false;
        qvp::Process p;
        qvp::ProcessOptions options;
        options.mergeErrorIntoOutput = true;
        ASSERT_TRUE(p.start(QV_SVFPLAY, {slow, dir_ + "/error.err"}, options)) << p.errorText();
        p.closeInput();
        // Once its temporary error file is there, the run is under way.
        for (int i = 0; i < 100 && !temporary(); ++i) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 100) > 0) {
                char events[4096];
                [[maybe_unused]] const ssize_t n = ::read(watch, events, sizeof events);
            }
        }
        ::close(watch);
        sent = temporary() && ::kill(p.pid(), signal) == 0;
        p.wait();
        ASSERT_TRUE(sent) << p.output();
        EXPECT_EQ(p.terminatingSignal(), signal) << p.output();
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/error.err")) << "a stopped run left an error file";
        EXPECT_FALSE(temporary()) << "a stopped run left its temporary";
        // The next run writes its own again.
        std::ofstream(dir_ + "/error.err") << "SYNTAX_VERSION   1.3\nSTATUS    PASS\nERRORS    0\nEND_ERRORS\n";
    }
}

} // namespace
