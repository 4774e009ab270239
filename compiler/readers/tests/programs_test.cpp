// quorvel58x2 and quorvel5820 reading GEN and SENTHIK files: the readers' messages and exit codes.
#include "readertest.h"

#include <qvplatform/process.h>

#include <cstdlib>
#include <filesystem>

namespace qvtest {
namespace {

const std::string kAborted = " Compilation aborted!\n\n";

// The compiler keeps its temporary section files in its working folder: each run works in a folder
// of the test's own, so that runs going on into the compiler at the same time do not share them.
class ReadersThroughPrograms : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        char pattern[] = "readersprog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = std::filesystem::absolute(pattern).string();
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    qvp::ProcessResult run(const std::vector<std::string>& args) const
    {
        qvp::ProcessOptions options;
        options.workingDirectory = dir_;
        return qvp::runProcess(std::string(QV_BINARY_DIR) + "/bin/quorvel" + GetParam(), args, options);
    }
    std::string dir_;
};

std::string genProgress(const std::string& path)
{
    return "\n Reading GEN file : \"" + path + "\"\n";
}

// board.gen warns once (U2 has no BYPASS) and is otherwise read without error.
std::string boardGenLines()
{
    return genProgress(fixture("board.gen")) + kWarningNote +
           " Warning line 26 :  mandatory BYPASS instruction not defined\n";
}

TEST_P(ReadersThroughPrograms, ReaderErrorsEndTheRun)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit;
        std::string console;
    } cases[] = {
        {"GEN error on line 7", {"-h", fixture("error_line7.gen")}, 13,
         genProgress(fixture("error_line7.gen")) + " Error line 7 :  instruction code is incorrect length\n" + kAborted},
        {"GEN file missing", {"-h", fixture("missing")}, 2,
         " Error opening file \"" + fixture("missing.gen") + "\"\n" + kAborted},
        {"SENTHIK file missing", {"-h", fixture("board"), fixture("missing")}, 2,
         boardGenLines() + " Error opening file \"" + fixture("missing.senthik") + "\"\n" + kAborted},
        {"SENTHIK file ends early", {"-h", fixture("board.gen"), fixture("early_end.senthik")}, 4,
         boardGenLines() + "\n Reading SENTHIK file : \"" + fixture("early_end.senthik") + "\"\n" +
             " Error : unexpected end of file \"" + fixture("early_end.senthik") + "\"\n" + kAborted},
        {"errors only", {"-h", "-v", fixture("error_line7.gen")}, 13,
         " Error line 7 :  instruction code is incorrect length\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qvp::ProcessResult r = run(c.args);
        ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
        EXPECT_EQ(r.exitCode, c.exit);
        EXPECT_EQ(r.output, c.console);
        EXPECT_EQ(r.errorOutput, "");
    }
}

// Both files read: the run goes on to the next part of the compiler.
TEST_P(ReadersThroughPrograms, BothFilesRead)
{
    const qvp::ProcessResult r = run({"-h", fixture("board.gen"), fixture("board.senthik")});
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    const std::string read = boardGenLines() + "\n Reading SENTHIK file : \"" + fixture("board.senthik") + "\"\n" +
                             " Warning line 18 :  test freq is zero (lowest channel-freq will be used)\n";
    EXPECT_EQ(r.output.substr(0, read.size()), read);
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, ReadersThroughPrograms, ::testing::Values("58x2", "5820"));

} // namespace
} // namespace qvtest
