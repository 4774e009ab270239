// The bench player (svfplay) run as a whole process: a good file passes; an SVF path that is a
// folder, and a file that fails to read part-way, are failed runs with the player's message.
#include "fiforeaderror.h"

#include <qvplatform/process.h>

#include <gtest/gtest.h>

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

    const std::string broken = dir_ + "/broken.svf";
    svftest::FifoReadError fifo(broken);
    ASSERT_TRUE(fifo.ok()) << fifo.error;
    bool fed = false;
    r = play(broken, [&](pid_t pid) { fed = fifo.feed(pid, "SIR 14 TDI (3FFF);\n", "SDR 3 TDI (0) TDO (0);\n"); });
    fifo.close();
    EXPECT_TRUE(fed) << fifo.error;
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(r.output, "Error: Unable to read file '" + broken + "'; " + std::strerror(EAGAIN) + "\nsvfplay: " +
                            broken + ": ended early\n");
    // The folder could not start a run: the earlier error file stayed until then. A run whose
    // statements began and then stopped leaves none, never the earlier run's pass.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/error.err"));
}

} // namespace
