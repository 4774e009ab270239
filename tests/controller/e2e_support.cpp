/*
 * Builds a throwaway folder for each test, compiles test programs in it through the shell, runs
 * them on simulated controllers and parses the decoder's error file into a comparable form. Data
 * passes between the steps as files that share a base name: the compile leaves a .bsx, run() turns
 * it into a .rvm, and decode() reads that with the .brc and .evm to write the .err. The
 * controllers live in a process-wide simulator, so controllers() must come before fault() and
 * run(), and TearDown clears them. Failures are recorded as test expectations, and the
 * value-returning steps still hand back whatever they gathered.
 */
#include "e2e_support.h"

#include <jestrak58x2sim/runner58x2.h>

#include <jestrak/jestrak.h>
#include <korvid/korvid.h>
#include <quorvel/bsxformat.h>

#include <qvplatform/clock.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace x5 {

namespace fs = std::filesystem;

const char* familyName(Family family)
{
    return family == Family::QV5820 ? "QV5820" : "QV58x2";
}

// A file that cannot be opened gives "", the same as an empty one, so callers that care must check
// for existence themselves.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string hexFile(const std::string& path)
{
    std::string out;
    // Two hex digits, a blank and the terminating zero fill the four bytes exactly.
    char b[4];
    for (unsigned char c : readText(path)) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

// Must match the decoder's layout to the blank, since tests compare whole lines: (2, 2, "N1", 312)
// gives "VECTOR   2    TAP2  N1        312". The 64 extra bytes hold the fixed text, the padding
// and the widest 32-bit numbers, and the cell name adds its own length, so a long name is not cut.
std::string formatErrorLine(unsigned vector, int tap, const std::string& cell, int number)
{
    std::vector<char> line(cell.size() + 64);
    std::snprintf(line.data(), line.size(), "VECTOR %3u    TAP%1d  %-8s  %3d", vector, tap, cell.c_str(), number);
    return line.data();
}

void EndToEnd::SetUp()
{
    qvp::clock::useVirtualClock();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array. The
    // environment variables set from it below are inherited by the programs that the test starts.
    char folder[] = "/tmp/x5_e2e_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    ::setenv("XDG_STATE_HOME", folder, 1);
    ::setenv("QV_SETTINGS", (folder_ + "/settings.ini").c_str(), 1);
    const std::string data = std::string(QV_SOURCE_DIR) + "/../data/boards/";
    for (const char* name : {"x5.gen", "x5.senthik", "x5_loops.senthik", "x5_parpins.senthik", "x5.board", "x4tap.gen",
                             "x4tap.senthik", "x4tap.board"})
        fs::copy_file(data + name, path(name));
}

void EndToEnd::TearDown()
{
    controllersim::Simulator::instance().clear();
    std::error_code ec;
    // A failed test keeps its folder so that its files can be inspected. The error code keeps a
    // failed removal from throwing.
    if (!HasFailure())
        fs::remove_all(folder_, ec);
}

int EndToEnd::compile(Family family, const std::string& arguments)
{
    const std::string program = std::string(QV_BINARY_DIR) + "/bin/" + (family == Family::QV5820 ? "quorvel5820" : "quorvel58x2");
    // The redirection takes effect after the cd, so compile.log lands in the test folder, and each
    // compile replaces the previous log.
    const std::string command = "cd '" + folder_ + "' && '" + program + "' -h " + arguments + " > compile.log 2>&1";
    const int status = std::system(command.c_str());
    // -1 stands for a shell that did not exit normally, which keeps it apart from every real exit
    // status (0 to 255).
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void EndToEnd::controllers(const std::string& options5820, const std::string& options58x2)
{
    const std::string board = path(board_);
    const std::string text = "PCI5820_0 pci type=QV5820 board=" + board + " " + options5820 + "\n" +
                             "PCI58X2EX_0 pci type=QV5822 board=" + board + " " + options58x2 + "\n";
    std::string error;
    ASSERT_TRUE(controllersim::Simulator::instance().loadText(text, "", &error)) << error;
}

// Needs controllers() to have succeeded first, because the looked-up pointer is dereferenced
// directly.
controllersim::Controller& EndToEnd::controller(Family family)
{
    return *controllersim::Simulator::instance().find(family == Family::QV5820 ? "PCI5820_0" : "PCI58X2EX_0");
}

void EndToEnd::fault(const std::string& text)
{
    for (Family family : {Family::QV5820, Family::QV58x2}) {
        std::string error;
        // A failed ASSERT here leaves only this helper; the calling test goes on unless it checks
        // for the failure.
        ASSERT_TRUE(controller(family).addBoardFault(text, &error)) << error;
    }
}

namespace {

// Both pointers refer to locals of run(), so a StopLog is valid only during that call.
struct StopLog {
    std::vector<std::uint32_t>* taps;
    TestRun* run;
};

int32_t onPoll(ICLHandle*, void* user, uint32_t, uint32_t phase, int32_t*)
{
    auto* log = static_cast<StopLog*>(user);
    // Reads the running test's failTaps live. Tests count the entries exactly, so recording other
    // phases too would break them: N1 stuck at 0 must give four entries of 2 and four of 1.
    if (phase == 1)
        log->taps->push_back(log->run->failTaps);
    return 0;
}

std::string lastJestrakError()
{
    char text[128] = {};
    Jestrakx_GetLastError(text, sizeof text);
    return text;
}

} // namespace

// Uses EXPECT instead of ASSERT because a fatal assertion cannot be used in a function that
// returns a value; callers must check ok.
RunResult EndToEnd::run(Family family, const std::string& base, std::uint32_t mode, std::uint32_t tapMask)
{
    if (tapMask == 0)
        tapMask = tapMask_;
    RunResult result;
    result.rvm = path(base + ".rvm");
    const std::string bsx = path(base + ".bsx");
    if (family == Family::QV5820) {
        ICLHandle* s = Jestrakx_Open("PCI0");
        EXPECT_NE(s, nullptr) << lastJestrakError();
        if (!s)
            return result;
        // Once ok is false the later calls are skipped, yet their expectations fail as well, so
        // the first message shows the cause. The close below still runs.
        bool ok = Jestrakx_ResetBoard(s, 0, 0, 1) == 0;
        EXPECT_TRUE(ok) << lastJestrakError();
        ok = ok && Jestrakx_LoadBsx(s, bsx.c_str()) == 0;
        EXPECT_TRUE(ok) << "load: " << lastJestrakError();
        TestRun testRun{};
        // The log and the TestRun point at each other: the library hands the log to onPoll through
        // userData, and onPoll reads failTaps back through the log.
        StopLog log{&result.stopFailTaps, &testRun};
        testRun.userData = &log;
        testRun.tapMask = tapMask;
        testRun.frequencyKHz = 10000;
        testRun.testMode = mode;
        testRun.callback = onPoll;
        ok = ok && Jestrakx_Test(s, &testRun) == 0;
        EXPECT_TRUE(ok) << "test: " << lastJestrakError();
        result.failTaps = testRun.failTaps;
        ok = ok && Jestrakx_SaveRvm(s, result.rvm.c_str()) == 0;
        EXPECT_TRUE(ok) << "save: " << lastJestrakError();
        EXPECT_EQ(Jestrakx_Close(s), 0);
        result.ok = ok;
    } else {
        jestrak58x2sim::Runner58x2 runner;
        bool ok = runner.open("PCI0") && runner.load(bsx) &&
                  runner.test(tapMask, 10000, mode, &result.failTaps, &result.stopFailTaps) &&
                  runner.saveRvm(result.rvm);
        EXPECT_TRUE(ok) << runner.error();
        result.ok = ok;
    }
    // Checked apart from result.ok, which stays as it was: a watchdog stop fails the test through
    // this expectation alone.
    const std::string fault = controller(family).programStats().fault;
    EXPECT_EQ(fault, "") << "the simulated controller tripped its watchdog";
    return result;
}

ErrorFile EndToEnd::decode(Family family, const std::string& base)
{
    ErrorFile out;
    EngineContext context{};
    std::string messages;
    // The callback is a plain function pointer and its lambda can capture nothing, so the message
    // buffer travels through the user pointer.
    context.messageUserData = &messages;
    context.messageCallback = [](void* user, const EngineMessage* m) -> int {
        *static_cast<std::string*>(user) += std::string(m->text ? m->text : "") + "\n";
        return 0;
    };
    DecodeInfo info{};
    // Named strings, because info keeps only their c_str() pointers, which must stay valid until
    // the decoder returns.
    const std::string rvm = path(base + ".rvm"), err = path(base + ".err"), brc = path(base + ".brc"),
                      evm = path(base + ".evm");
    info.errFile = err.c_str();
    info.status = 1; // decode whatever the run reported
    info.brcFile = brc.c_str();
    info.evmFile = evm.c_str();
    info.rvmFile = rvm.c_str();
    const int32_t result =
        family == Family::QV5820 ? Korvid5820_Execute(&context, &info) : Korvid58x2_Execute(&context, &info);
    EXPECT_EQ(result, 0) << messages << readText(err);
    out.ok = result == 0;
    // Parsed even after a failed decode. Without a file the text is empty and errors stays -1, so
    // it cannot be mistaken for a count of 0.
    out.text = readText(err);
    std::istringstream in(out.text);
    std::string line;
    // The state only moves forward, so each block is read once and lines outside the two blocks
    // are dropped.
    enum { Before, Errors, Between, Measure, After } at = Before;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (at == Before && line.rfind("ERRORS ", 0) == 0) {
            // 7 is the length of "ERRORS ", and atoi ignores blanks around the number: "ERRORS 8"
            // gives 8.
            out.errors = std::atoi(line.c_str() + 7);
            at = Errors;
        } else if (at == Errors && line == "END_ERRORS") {
            at = Between;
        } else if (at == Errors) {
            // The count written over the placeholder leaves the rest of it as a line of blanks.
            if (line.find_first_not_of(' ') != std::string::npos)
                out.lines.push_back(line);
        } else if (at == Between && line == "MEASURE") {
            at = Measure;
        } else if (at == Measure && line == "END_MEASURE") {
            at = After;
        } else if (at == Measure) {
            // Long bit strings continue on further lines.
            if (!out.measure.empty() && line.rfind("BSREG ", 0) != 0 && line.rfind("IDREG ", 0) != 0)
                out.measure.back() += line;
            else
                out.measure.push_back(line);
        }
    }
    // Expected lists are sorted the same way, so the decoder's order does not matter. The measure
    // lines keep file order.
    std::sort(out.lines.begin(), out.lines.end());
    return out;
}

// The programs must already be compiled for this family. A run that is not ok ends the whole
// helper, so the remaining programs and pods are skipped.
void EndToEnd::expectProgramsPassOnBothPods(Family family, const std::vector<std::string>& programs,
                                            const std::function<void(const std::string&, const ErrorFile&)>& check)
{
    for (const char* pod : {"pod=0", "pod=1"}) {
        for (const std::string& program : programs) {
            SCOPED_TRACE(std::string(familyName(family)) + " " + program + " " + pod);
            controllers(pod, pod);
            const RunResult r = run(family, program);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.failTaps, 0u);
            const ErrorFile e = decode(family, program);
            EXPECT_EQ(e.errors, 0) << e.text;
            EXPECT_TRUE(e.lines.empty()) << e.text;
            // The default argument is an empty std::function, which tests false here; calling it
            // would throw.
            if (check)
                check(program, e);
        }
    }
}

} // namespace x5
