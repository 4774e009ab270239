#include <qvplatform/paths.h>
#include <qvplatform/process.h>

#include "testsupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

using qvptest::ScopedCwd;
using qvptest::ScopedEnv;
using qvptest::TempDir;

const char* const kChild = "qvp_test_child";

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t from = 0;
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        result.push_back(text.substr(from, nl - from));
    return result;
}

// Waits (without limit other than the test's own) until the child has printed its first line.
std::string waitForFirstLine(qvp::Process& process, const std::string& collected)
{
    for (int round = 0; round < 600 && collected.find('\n') == std::string::npos; ++round)
        if (process.waitForFinished(50))
            break;
    return collected.substr(0, collected.find('\n'));
}

TEST(ProcessTest, ArgumentsArriveUnchanged)
{
    const std::vector<std::string> arguments = {
        "plain", "with blank", "with \"double\" quotes", "", "back\\slash\\", "$HOME", "*", "'single'", ";&|<>",
        "  leading and trailing  ", "\"",
    };
    std::vector<std::string> all = {"args"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const qvp::ProcessResult result = qvp::runProcess(kChild, all);
    ASSERT_EQ(result.state, qvp::ProcessState::Exited) << result.errorText;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(lines(result.output), arguments);
}

TEST(ProcessTest, ExitCodesAndOutputChannels)
{
    struct Case {
        int code;
        bool merge;
        const char* output;
        const char* errorOutput;
    } const cases[] = {
        {0, false, "to out", "to err"},
        {3, false, "to out", "to err"},
        {255, false, "", "only err"},
        {7, true, "to outto err", ""},
    };
    for (const Case& c : cases) {
        qvp::ProcessOptions options;
        options.mergeErrorIntoOutput = c.merge;
        const std::string err = c.merge ? "to err" : c.errorOutput;
        const std::string out = c.merge ? "to out" : c.output;
        const qvp::ProcessResult result =
            qvp::runProcess(kChild, {"exit", std::to_string(c.code), out, err}, options);
        EXPECT_EQ(result.state, qvp::ProcessState::Exited) << result.errorText;
        EXPECT_EQ(result.exitCode, c.code);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.errorOutput, c.errorOutput);
    }
}

TEST(ProcessTest, WorkingDirectoryAndEnvironment)
{
    TempDir temp;
    ScopedEnv inherited("QVP_INHERITED", std::string("from parent"));
    qvp::ProcessOptions options;
    options.workingDirectory = temp.path();
    options.environment = {{"QVP_ADDED", "added value"}, {"QVP_INHERITED", "replaced"}};

    EXPECT_EQ(qvp::runProcess(kChild, {"cwd"}, options).output, temp.path());
    EXPECT_EQ(qvp::runProcess(kChild, {"env", "QVP_ADDED"}, options).output, "added value");
    EXPECT_EQ(qvp::runProcess(kChild, {"env", "QVP_INHERITED"}, options).output, "replaced");
    EXPECT_EQ(qvp::runProcess(kChild, {"env", "QVP_INHERITED"}).output, "from parent");
    EXPECT_EQ(qvp::runProcess(kChild, {"env", "QVP_ADDED"}).output, "<unset>");
    // A relative program path stays relative to the caller's folder, not the child's.
    ScopedCwd here(qvp::programFolder());
    EXPECT_EQ(qvp::runProcess("./qvp_test_child", {"cwd"}, options).output, temp.path());
}

TEST(ProcessTest, FindsProgramsInTheSuiteFoldersOnly)
{
    TempDir temp;
    const std::string bst = temp.folder("bst64");
    const std::string cwd = temp.folder("cwd");
    qvptest::copyFile(QVP_CHILD_PROGRAM, bst + "/qvp_in_bst64");
    qvptest::copyFile(QVP_CHILD_PROGRAM, cwd + "/qvp_in_cwd");
    qvptest::writeFile(bst + "/qvp_not_executable", "data");
    ::chmod((bst + "/qvp_not_executable").c_str(), 0644);
    ScopedEnv bstEnv("BST64", bst);
    ScopedEnv vovEnv("VOV32", std::nullopt);
    ScopedCwd inCwd(cwd);

    struct Case {
        std::string name;
        std::string expected;
    } const cases[] = {
        {kChild, QVP_CHILD_PROGRAM},
        {"qvp_test_child.exe", QVP_CHILD_PROGRAM},
        {"qvp_in_bst64", bst + "/qvp_in_bst64"},
        {"qvp_in_cwd", ""},
        {"./qvp_in_cwd", "./qvp_in_cwd"},
        {"qvp_not_executable", ""},
        {QVP_CHILD_PROGRAM, QVP_CHILD_PROGRAM},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvp::findProgram(c.name), c.expected) << c.name;

    const qvp::ProcessResult result = qvp::runProcess("qvp_in_cwd", {"args", "x"});
    EXPECT_EQ(result.state, qvp::ProcessState::FailedToStart);
    EXPECT_NE(result.errorText.find("'qvp_in_cwd'"), std::string::npos) << result.errorText;
}

TEST(ProcessTest, InputIsWrittenWhileOutputIsRead)
{
    // More than the pipes hold both ways: writing must read the echoed output meanwhile.
    std::string input;
    for (int i = 0; input.size() < 3 * 1024 * 1024; ++i)
        input += "line " + std::to_string(i) + "\n";
    qvp::Process process;
    ASSERT_TRUE(process.start(kChild, {"cat"})) << process.errorText();
    ASSERT_TRUE(process.writeInput(input));
    process.closeInput();
    EXPECT_EQ(process.wait(), 0);
    EXPECT_TRUE(process.output() == input) << "output size " << process.output().size();
}

TEST(ProcessTest, CancelEndsTheChild)
{
    struct Case {
        const char* mode;
        int endingSignal;
    } const cases[] = {
        {"block", SIGTERM},
        {"stubborn", SIGKILL}, // ignores SIGTERM: ended after the grace
    };
    for (const Case& c : cases) {
        qvp::Process process;
        std::string seen;
        process.setOutputHandler([&seen](std::string_view chunk) { seen.append(chunk); });
        ASSERT_TRUE(process.start(kChild, {c.mode})) << process.errorText();
        ASSERT_EQ(waitForFirstLine(process, seen), "ready") << c.mode;
        process.cancel(100);
        EXPECT_EQ(process.state(), qvp::ProcessState::Cancelled) << c.mode;
        EXPECT_TRUE(process.wasCancelled());
        EXPECT_FALSE(process.crashed());
        EXPECT_EQ(process.terminatingSignal(), c.endingSignal) << c.mode;
        EXPECT_EQ(process.exitCode(), -1);
    }
}

// A handler that reacts to output by calling back into the process must not lock up the wait.
TEST(ProcessTest, OutputHandlerMayCloseInputOrCancel)
{
    for (const bool cancel : {false, true}) {
        qvp::Process process;
        process.setOutputHandler([&process, cancel](std::string_view chunk) {
            if (chunk.find("ready") == std::string_view::npos)
                return;
            if (cancel)
                process.cancel(100);
            else
                process.closeInput();
        });
        ASSERT_TRUE(process.start(kChild, {"stubborn"}));
        process.wait();
        EXPECT_EQ(process.state(), cancel ? qvp::ProcessState::Cancelled : qvp::ProcessState::Exited);
        EXPECT_EQ(process.exitCode(), cancel ? -1 : 0);
    }
}

TEST(ProcessTest, CancelFromAnotherThreadEndsTheWait)
{
    qvp::Process process;
    ASSERT_TRUE(process.start(kChild, {"block"}, {}));
    std::atomic<int> code{-2};
    std::thread waiter([&] { code = process.wait(); });
    process.cancel();
    waiter.join();
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(process.wasCancelled());
}

TEST(ProcessTest, CancelEndsTheWholeProcessGroup)
{
    // Orphaned grandchildren come to this process, so it can see how they ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    qvp::Process process;
    std::string seen;
    process.setOutputHandler([&seen](std::string_view chunk) { seen.append(chunk); });
    ASSERT_TRUE(process.start(kChild, {"family"}));
    const std::string line = waitForFirstLine(process, seen);
    ASSERT_FALSE(line.empty());
    const pid_t grandchild = static_cast<pid_t>(std::stol(line));
    process.cancel();
    ASSERT_TRUE(process.wasCancelled());
    int status = 0;
    ASSERT_EQ(::waitpid(grandchild, &status, 0), grandchild);
    // Had the signal reached only the child, the grandchild would have read end of file and exited.
    EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
}

// A child started with endWithCaller ends when its caller does, also when the caller is killed
// alone (SIGKILL, no cancel, its own process group left alone); otherwise it starts as any child.
TEST(ProcessTest, AChildTiedToItsCallerEndsWithIt)
{
    // Orphaned grandchildren come to this process, so it can see how they ended (for this test
    // only: the mark goes when it ends).
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Unmark {
        ~Unmark() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } unmark;
    qvp::Process caller;
    std::string seen;
    caller.setOutputHandler([&seen](std::string_view chunk) { seen.append(chunk); });
    ASSERT_TRUE(caller.start(kChild, {"tied"})) << caller.errorText();
    const std::string line = waitForFirstLine(caller, seen);
    ASSERT_FALSE(line.empty());
    const pid_t tied = static_cast<pid_t>(std::stol(line));
    ASSERT_EQ(::kill(caller.pid(), SIGKILL), 0);
    caller.wait();
    // The caller's end sent the tied child its SIGKILL before the caller could be waited for; a
    // SIGTERM now ends a child that was not tied (and changes nothing for one that was).
    ::kill(tied, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(tied, &status, 0), tied);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the tied child outlived its caller: status " << status;

    // The same start as any other: arguments, channels, folder, environment, exit code.
    TempDir temp;
    qvp::ProcessOptions options;
    options.endWithCaller = true;
    options.workingDirectory = temp.path();
    options.environment = {{"QVP_ADDED", "added value"}};
    EXPECT_EQ(qvp::runProcess(kChild, {"cwd"}, options).output, temp.path());
    EXPECT_EQ(qvp::runProcess(kChild, {"env", "QVP_ADDED"}, options).output, "added value");
    const qvp::ProcessResult result = qvp::runProcess(kChild, {"exit", "3", "to out", "to err"}, options);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "to out");
    EXPECT_EQ(result.errorOutput, "to err");
    options.mergeErrorIntoOutput = true;
    EXPECT_EQ(qvp::runProcess(kChild, {"exit", "0", "a", "b"}, options).output, "ab");
    qvp::Process missing;
    EXPECT_FALSE(missing.start("/nonexistent/qvp_no_such_program", {}, options));
    EXPECT_EQ(missing.state(), qvp::ProcessState::FailedToStart);
    // A cancel still ends the child's whole group.
    qvp::Process blocked;
    std::string ready;
    blocked.setOutputHandler([&ready](std::string_view chunk) { ready.append(chunk); });
    ASSERT_TRUE(blocked.start(kChild, {"stubborn"}, options));
    ASSERT_EQ(waitForFirstLine(blocked, ready), "ready");
    blocked.cancel(100);
    EXPECT_EQ(blocked.state(), qvp::ProcessState::Cancelled);
    EXPECT_EQ(blocked.terminatingSignal(), SIGKILL);
}

TEST(ProcessTest, CrashIsToldApartFromExitAndCancel)
{
    const qvp::ProcessResult result = qvp::runProcess(kChild, {"crash"});
    EXPECT_EQ(result.state, qvp::ProcessState::Crashed);
    EXPECT_EQ(result.exitCode, -1);

    qvp::Process process;
    ASSERT_TRUE(process.start(kChild, {"crash"}));
    EXPECT_EQ(process.wait(), -1);
    EXPECT_TRUE(process.crashed());
    EXPECT_EQ(process.terminatingSignal(), SIGABRT);
}

TEST(ProcessTest, MissingProgramFailsToStart)
{
    ScopedEnv bst("BST64", std::nullopt);
    ScopedEnv vov("VOV32", std::nullopt);
    for (const char* program : {"qvp_no_such_program", "/nonexistent/qvp_no_such_program"}) {
        qvp::Process process;
        EXPECT_FALSE(process.start(program, {}));
        EXPECT_EQ(process.state(), qvp::ProcessState::FailedToStart);
        EXPECT_NE(process.errorText().find("qvp_no_such_program"), std::string::npos) << process.errorText();
        EXPECT_EQ(process.errorNumber(), ENOENT);
        EXPECT_FALSE(process.waitForFinished(0));
    }
}

// A start that fails keeps the system's reason as a number, so that a caller can say why; a start
// that succeeds clears it. A working folder that cannot be entered is named in the text, never
// blamed on the program that is there (both ways of starting).
TEST(ProcessTest, AFailedStartKeepsTheSystemsReason)
{
    qvptest::TempDir temp;
    { std::ofstream(temp.file("plain")) << "x"; }
    const struct {
        const char* what;
        std::string program;
        std::string folder;
        int number;
    } cases[] = {
        {"a missing working folder", kChild, temp.file("none"), ENOENT},
        {"a working folder that is a file", kChild, temp.file("plain"), ENOTDIR},
        {"a program that is not executable", temp.file("plain"), "", EACCES},
        {"a program that is a folder", temp.path(), "", EISDIR},
        {"a program that starts", kChild, temp.path(), 0},
    };
    for (const bool tied : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (tied ? ", ended with the caller" : ""));
            qvp::Process process;
            EXPECT_FALSE(process.start("/nonexistent/qvp_no_such_program", {}));
            qvp::ProcessOptions options;
            options.workingDirectory = c.folder;
            options.endWithCaller = tied;
            EXPECT_EQ(process.start(c.program, {"exit", "0", "", ""}, options), c.number == 0) << process.errorText();
            EXPECT_EQ(process.errorNumber(), c.number) << process.errorText();
            const bool folderFault = c.number != 0 && !c.folder.empty();
            EXPECT_EQ(process.errorText().find("working folder '" + c.folder + "': " + std::strerror(c.number)) !=
                          std::string::npos,
                      folderFault)
                << process.errorText();
            // A folder is named as what it is, not as a program without permission.
            EXPECT_EQ(process.errorText().find("'" + c.program + "': it is a folder, not a program") != std::string::npos,
                      c.number == EISDIR)
                << process.errorText();
            if (c.number == 0)
                process.waitForFinished();
        }
    }
}

TEST(ProcessTest, FileNamesWithDoubleQuotesAreRefused)
{
    struct Case {
        std::string name;
        bool safe;
    } const cases[] = {
        {"board.bsd", true},
        {"with blank/and 'single'.bsd", true},
        {"", true},
        {"evil\" -o \"x.bsd", false},
        {"\"", false},
        {std::string("nul\0inside", 10), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvp::fileNameIsSafeArgument(c.name), c.safe) << c.name;
}

} // namespace
