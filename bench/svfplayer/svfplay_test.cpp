// The bench player (svfplay) run as a whole process: a good file passes; an SVF path that is a
// folder or a FIFO is a failed run with the player's message; a run stopped by a signal leaves no
// error file and no temporary.
#include <qvplatform/process.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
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
    // The scan library's call log is a FIFO that this side reads: once a scan of the statements has
    // been logged, it reads no more, so the run is held part-way (its next log line waits) when the
    // signal comes.
    const std::string slow = dir_ + "/slow.svf";
    {
        std::ofstream out(slow);
        out << "SIR 14 TDI (3FFF);\n";
        for (int i = 0; i < 5000; ++i)
            out << "SDR 3 TDI (0) TDO (0);\n";
    }
    const std::string log = dir_ + "/calls.fifo";
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        qvp::Process p;
        qvp::ProcessOptions options;
        options.mergeErrorIntoOutput = true;
        options.environment = {{"PIRREL_CALL_LOG", log}};
        ASSERT_TRUE(p.start(QV_SVFPLAY, {slow, dir_ + "/error.err"}, options)) << p.errorText();
        p.closeInput();
        // Read and write: the player opens the log for each line, and a reader alone would see an
        // end of file between two of them.
        const int reader = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        std::string calls;
        char buffer[4096];
        ssize_t n = 0;
        const auto scans = [&calls] {
            size_t count = 0;
            for (size_t at = calls.find("scanLdr("); at != std::string::npos; at = calls.find("scanLdr(", at + 1))
                ++count;
            return count;
        };
        // Well into the statements (the connection's set-up scans come before them).
        while (scans() < 100 && (n = ::read(reader, buffer, sizeof buffer)) > 0)
            calls.append(buffer, static_cast<size_t>(n));
        bool temporary = false;
        for (const auto &entry : std::filesystem::directory_iterator(dir_))
            temporary = temporary || entry.path().filename().string().rfind(".error.err.", 0) == 0;
        EXPECT_TRUE(temporary) << "the run is under way with its temporary error file";
        ASSERT_EQ(::kill(p.pid(), signal), 0);
        p.wait();
        ::close(reader);
        EXPECT_EQ(p.terminatingSignal(), signal) << p.output();
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/error.err")) << "a stopped run left an error file";
        for (const auto &entry : std::filesystem::directory_iterator(dir_))
            EXPECT_NE(entry.path().filename().string().rfind(".error.err.", 0), 0u) << "left: " << entry.path();
        // The next round starts again from an earlier pass.
        std::ofstream(dir_ + "/error.err") << "SYNTAX_VERSION   1.3\nSTATUS    PASS\nERRORS    0\nEND_ERRORS\n";
    }
}

} // namespace
