// quorvel58x2 and quorvel5820 run with -c: the converter stand-in writes the CNN file from the CON
// file, the compiler reads it; its errors end the run with exit 13.
#include <gtest/gtest.h>
#include <qvplatform/process.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kAborted = " Compilation aborted!\n\n";

class ConnectionPrograms : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        char pattern[] = "cnnprog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = std::filesystem::absolute(pattern).string();
        std::filesystem::copy_file(std::string(QV_CNN_DIR) + "/cnn_board.gen", dir_ + "/board.gen");
        std::filesystem::copy_file(std::string(QV_CNN_DIR) + "/cnn_board.senthik", dir_ + "/board.senthik");
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void con(const std::string& body)
    {
        std::ofstream(dir_ + "/board.con", std::ios::binary) << "CON_SYNTAX_VERSION 1.0\n" << body;
    }
    // The compiler keeps its temporary section files in its working folder: each run works in the
    // test's own folder, so that tests running at the same time do not share them.
    qvp::ProcessResult run(const std::vector<std::string>& args) const
    {
        qvp::ProcessOptions options;
        options.workingDirectory = dir_;
        return qvp::runProcess(std::string(QV_BINARY_DIR) + "/bin/quorvel" + GetParam(), args, options);
    }
    std::string gen() const { return dir_ + "/board.gen"; }
    std::string senthik() const { return dir_ + "/board.senthik"; }
    std::string genLine() const { return "\n Reading GEN file : \"" + gen() + "\"\n"; }

    std::string dir_;
};

TEST_P(ConnectionPrograms, ReaderErrorsEndTheRun)
{
    // The converter writes four header lines (SYNTAX_VERSION, DESIGN, REVISION, its own comment)
    // before the body; a TRST line of the CON file adds one.
    struct Case {
        const char* what;
        std::string body;
        int exit;
        std::string tail;
    } cases[] = {
        {"tester TAP 5", "TESTER_CHANNEL TAP5 TAP1 END_TESTER_CHANNEL\n", 13, " Error line 5 :  illegal tester tap number\n"},
        {"board TAP 9", "TRST_FREE\nTESTER_CHANNEL TAP1 TAP9 END_TESTER_CHANNEL\n", 13,
         " Error line 6 :  illegal board channel number\n"},
        {"wrong END", "TESTER_CHANNEL TAP1\nINIT_SEQ IR 1\nEND_TERM_SEQ\nEND_TESTER_CHANNEL\n", 13,
         " Error line 7 : expected keyword END_TERM_SEQ\n"},
        {"end in a block head", "TESTER_CHANNEL TAP1\n", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        con(c.body);
        const qvp::ProcessResult r = run({"-h", "-c", gen()});
        ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
        EXPECT_EQ(r.exitCode, c.exit);
        EXPECT_EQ(r.output, genLine() + c.tail + kAborted);
    }
}

TEST_P(ConnectionPrograms, TestCompileReadsTheCnnFileAfterTheChecks)
{
    // Test mode: the CNN file is SENTHIK folder + base + ".cnn"; the error names its line.
    con("TESTER_CHANNEL TAP1\nINIT_SEQ\nCP TAP3\nEND_INIT_SEQ\nEND_TESTER_CHANNEL\n");
    qvp::ProcessResult r = run({"-h", "-c", gen(), senthik()});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_EQ(r.output, genLine() + "\n Reading SENTHIK file : \"" + senthik() + "\"\n" +
                            " Error line 7 :  unexpected CNN format\n" + kAborted);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/board.cnn"));

    // A file that the compiler reads: the run goes on to the next part of the compiler.
    con("TESTER_CHANNEL TAP2 TAP1 END_TESTER_CHANNEL\nTESTER_CHANNEL TAP1 TAP2 END_TESTER_CHANNEL\n");
    r = run({"-h", "-c", "-flat", gen(), senthik()});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    // Two tester TAPs in use: -flat goes off in the channel checks.
    EXPECT_NE(r.output.find(" \"-flat\" option not possible in multi-tap or multi-drop applications\n"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find(" Error"), std::string::npos) << r.output;

    // Two channels on board TAP 1 and none on board TAP 2, which the test uses: its scans would
    // never be made. Refused, naming the TAP, and no program is written.
    con("TESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\nTESTER_CHANNEL TAP2 TAP1 END_TESTER_CHANNEL\n");
    std::filesystem::remove(dir_ + "/board.bsx");
    r = run({"-h", "-c", gen(), senthik()});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_NE(r.output.find(" Error :  no tester tap for board tap 2\n"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/board.bsx"));
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, ConnectionPrograms, ::testing::Values("58x2", "5820"));

} // namespace
