// The fatal exits, run in a child process: exit status, the printed text, and no temporary file,
// .evm companion or registered BRC file left behind; an earlier BSX file keeps its bytes.
#include "testsupport.h"

#include <qvplatform/process.h>
#include <qvplatform/writefile.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

using namespace quorvel;
using namespace qvtest;

namespace {

// The driver program built with this test program's family libraries.
std::string fatalDriver()
{
    return std::string(QV_FATAL_DRIVER_DIR) + (kQV5820 ? "/bsx_fatal_driver5820" : "/bsx_fatal_driver58x2");
}

struct Scenario {
    const char* name;
    int exitCode;
    std::string output;
};

std::string capacityName()
{
    return kQV5820 ? "5820" : "58x2";
}

std::vector<Scenario> scenarios()
{
    const bsx::FamilyConstants& family = kQV5820 ? bsx::kQV5820 : bsx::kQV58x2;
    return {
        {"disk-full-write", 2, "Disk Full\n"},
        {"disk-full-close", 2, "Disk Full\n"},
        {"disk-full-merge", 2, "Disk Full\n"},
        {"capacity", 1,
         "stored " + std::to_string(family.control_capacity) + "\n Current TPM exceeds maximum " + capacityName() +
             " memory capacity of 256k\n"},
        {"alloc-store", 10, " Memory allocation failure : out of memory (store_tscp 1)\n"},
        {"alloc-loop", 10, " Memory allocation failure : out of memory (push_loop)\n"},
        {"alloc-transpose", 10, " Memory allocation failure : out of memory (transpose 2)\n"},
        {"end-loop", 11, " internal error\n"},
        {"loop-exit", 11, " internal error\n"},
    };
}

void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.name;
}

class FatalExit : public SerializerTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(FatalExit, EndsTheProcessAndLeavesNoFileBehind)
{
    const Scenario& sc = GetParam();
    writeFile("app.bsx", {'o', 'l', 'd'});
    qvp::ProcessOptions options;
    options.workingDirectory = folder_;
    options.inputPipe = false;
    const qvp::ProcessResult r = qvp::runProcess(fatalDriver(), {sc.name}, options, 120000);
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText << r.errorOutput;
    EXPECT_EQ(r.exitCode, sc.exitCode) << r.output;
    EXPECT_EQ(r.output, sc.output);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"app.bsx"}) << "left behind: " << ::testing::PrintToString(left);
    EXPECT_EQ(readFile(folder_ + "/app.bsx"), (Bytes{'o', 'l', 'd'}));
}

// A run stopped by SIGINT or SIGTERM midway ends by the signal and leaves nothing of its own: no
// section file, no temporary of an output, no registered file; the earlier BSX file keeps its bytes.
// The temporaries that runs which are gone left in the folder are removed by this run; those of a
// running process stay.
TEST_F(SerializerTest, AStoppedRunLeavesNoTemporaryAndRemovesThoseOfRunsThatAreGone)
{
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string me = "." + qvp::temporaryMachine() + ".0123456789abcdef";
    const std::string dead = std::to_string(gone) + me, alive = std::to_string(::getpid()) + me;
    for (const std::string& name : {"__temp." + dead + ".tpm", "__temp3." + dead + ".tpm", "__temp." + dead + ".xvm",
                                    "__temp." + dead, "__temp." + alive + ".tpm"})
        writeFile(name, {'x'});
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        writeFile("app.bsx", {'o', 'l', 'd'});
        qvp::ProcessOptions options;
        options.workingDirectory = folder_;
        options.inputPipe = false;
        qvp::Process process;
        ASSERT_TRUE(process.start(fatalDriver(), {signal == SIGINT ? "interrupt" : "terminate"}, options));
        process.wait();
        EXPECT_EQ(process.terminatingSignal(), signal) << process.output();
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"__temp." + alive + ".tpm", "app.bsx"}))
            << "left behind: " << ::testing::PrintToString(left);
        EXPECT_EQ(readFile(folder_ + "/app.bsx"), (Bytes{'o', 'l', 'd'}));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FatalExit, ::testing::ValuesIn(scenarios()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
});

} // namespace
