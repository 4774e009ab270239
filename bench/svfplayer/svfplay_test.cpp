// The bench player (svfplay) run as a whole process: a good file passes; an SVF path that is a
// folder or a FIFO is a failed run with the player's message; a run stopped by a signal leaves no
// error file and no temporary.
#include <qvplatform/process.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>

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

    Result play(const std::string &svf, const std::function<void(pid_t)> &whileRunning = {}, std::string err = {})
    {
        qvp::Process p;
        qvp::ProcessOptions options;
        options.mergeErrorIntoOutput = true;
        EXPECT_TRUE(p.start(QV_SVFPLAY, {svf, err.empty() ? dir_ + "/error.err" : err}, options)) << p.errorText();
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

// --help says which board the player plays on: the board file, its devices, where its faults and
// syntax are described, and the exit codes.
TEST_F(SvfPlay, HelpNamesTheBoard)
{
    qvp::Process p;
    ASSERT_TRUE(p.start(QV_SVFPLAY, {"--help"})) << p.errorText();
    EXPECT_EQ(p.wait(), 0);
    for (const std::string& said : {std::string("usage: svfplay FILE [ERROR-FILE]"), std::string(QV_SVF_BOARD),
                                   std::string("three devices in one chain on TAP 1"), std::string("U1 STM32L431"),
                                   std::string("outside/boardsim/README.md"), std::string("Exit code: 0 passed")})
        EXPECT_NE(p.output().find(said), std::string::npos) << said << "\n" << p.output();
    EXPECT_TRUE(std::filesystem::is_regular_file(QV_SVF_BOARD));
}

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
    EXPECT_EQ(r.output, "Error: Unable to open file '" + folder + "': a folder\nsvfplay: " + folder + ": ended early\n");
    // A refused run leaves no error file: the earlier one (a pass) went when the run started.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/error.err"));
    std::ofstream(dir_ + "/error.err", std::ios::binary) << earlier;

    // A missing SVF file, and an error file in a folder that is not there, are said with the reason.
    const std::string missing = dir_ + "/missing.svf";
    r = play(missing);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(r.output, "Error: Unable to open file '" + missing + "': No such file or directory\nsvfplay: " + missing +
                            ": ended early\n");
    r = play(good, {}, dir_ + "/no/error.err");
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(r.output, "Error: Unable to open file '" + dir_ + "/no/error.err': No such file or directory\nsvfplay: " +
                            good + ": ended early\n");

    // A FIFO is no SVF file: refused before the open that would wait for a writer (nothing writes
    // it here), no error file left. (A read that fails part-way is the player's own test.)
    const std::string fifo = dir_ + "/fifo.svf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    r = play(fifo);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(r.output, "Error: Unable to open file '" + fifo + "': not a regular file\nsvfplay: " + fifo +
                            ": ended early\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/error.err"));
    // An error file in place of which stands no error file (the names swapped) is refused and kept.
    r = play(folder, {}, good);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    std::ifstream kept(good, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
              "SIR 14 TDI (3FFF);\nSDR 3 TDI (0) TDO (0);\n");
}

// Stopped by Ctrl-C (a launcher's cancel), SIGTERM or SIGKILL at moments from its first call into
// the scan library on (open_sfl, the first scan of the statements, well into them): no error file is
// left, least of all the earlier run's pass; a run stopped by SIGINT or SIGTERM also leaves no
// temporary and ends by the signal (never 0). The scan library's call log is a FIFO that this side
// reads: once the moment's call has been logged it reads no more, so the run is held there (its next
// log line waits) when the signal comes.
TEST_F(SvfPlay, AStoppedRunLeavesNoPassAndNoTemporary)
{
    const std::string good = dir_ + "/good.svf";
    std::ofstream(good) << "SIR 14 TDI (3FFF);\nSDR 3 TDI (0) TDO (0);\n";
    ASSERT_EQ(play(good).exitCode, 0);
    std::ifstream passed(dir_ + "/error.err");
    ASSERT_NE(std::string((std::istreambuf_iterator<char>(passed)), std::istreambuf_iterator<char>()).find("PASS"),
              std::string::npos);
    const std::string slow = dir_ + "/slow.svf";
    {
        std::ofstream out(slow);
        out << "SIR 14 TDI (3FFF);\n";
        for (int i = 0; i < 5000; ++i)
            out << "SDR 3 TDI (0) TDO (0);\n";
    }
    const std::string log = dir_ + "/calls.fifo";
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    const auto count = [](const std::string &calls, const char *call) {
        size_t n = 0;
        for (size_t at = calls.find(call); at != std::string::npos; at = calls.find(call, at + 1))
            ++n;
        return n;
    };
    const struct {
        const char *name;
        const char *call;
        size_t times;
    } moments[] = {{"open", "open_sfl", 1}, {"first scan", "scanLdr(", 1}, {"under way", "scanLdr(", 100}};
    for (const auto &moment : moments) {
        for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
            SCOPED_TRACE(std::string(moment.name) + " " + strsignal(signal));
            std::ofstream(dir_ + "/error.err") << "SYNTAX_VERSION   1.3\nSTATUS    PASS\nERRORS    0\nEND_ERRORS\n";
            qvp::Process p;
            qvp::ProcessOptions options;
            options.mergeErrorIntoOutput = true;
            options.environment = {{"PIRREL_CALL_LOG", log}};
            ASSERT_TRUE(p.start(QV_SVFPLAY, {slow, dir_ + "/error.err"}, options)) << p.errorText();
            p.closeInput();
            // Read and write: the player opens the log for each line, and a reader alone would see
            // an end of file between two of them.
            const int reader = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            std::string calls;
            char buffer[4096];
            ssize_t n = 0;
            while (count(calls, moment.call) < moment.times && (n = ::read(reader, buffer, sizeof buffer)) > 0)
                calls.append(buffer, static_cast<size_t>(n));
            ASSERT_EQ(::kill(p.pid(), signal), 0);
            p.wait();
            ::close(reader);
            EXPECT_EQ(p.terminatingSignal(), signal) << p.output();
            EXPECT_FALSE(std::filesystem::exists(dir_ + "/error.err")) << "a stopped run left an error file";
            for (const auto &entry : std::filesystem::directory_iterator(dir_)) {
                const bool temporary = entry.path().filename().string().rfind(".error.err.", 0) == 0;
                if (signal != SIGKILL)
                    EXPECT_FALSE(temporary) << "left: " << entry.path();
                else if (temporary) // what a kill leaves the next run removes (a process that is gone)
                    std::filesystem::remove(entry.path());
            }
        }
    }
}

} // namespace
