// Controller set-up and execution, seen on the scan-function library's call log.
#include "testsupport.h"

#include "pirrel/pirrelsim.h"

#include <algorithm>

using namespace yostrel;
using namespace yostreltest;

namespace {

const std::string kData = QV_SOURCE_DIR "/data";

// These tests read the scan library's call log.
const bool kCallLogOn = (PirrelSim_SetCallLog(1), true);

// Returns a fresh copy of the log on each call. ProgrammerRun::execute clears the log before a
// run, so a test reads here only what was logged since the latest run began.
std::vector<std::string> callLog()
{
    std::vector<std::string> lines;
    for (int i = 0; i < PirrelSim_CallLogCount(); ++i)
        lines.push_back(PirrelSim_CallLogLine(i));
    return lines;
}

// Index of the first line beginning with the text at or after `from`; -1 when none.
int find(const std::vector<std::string> &log, const std::string &text, int from = 0)
{
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // A text such as "close_sfl(" therefore matches whatever the arguments are, and "... = 0" also
    // pins the return value. The index must not be negative.
    for (int i = from; i < static_cast<int>(log.size()); ++i)
        if (log[i].rfind(text, 0) == 0)
            return i;
    return -1;
}

int count(const std::vector<std::string> &log, const std::string &text)
{
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string &l) { return l.rfind(text, 0) == 0; }));
}

BuildConfig setupGeneral()
{
    BuildConfig b;
    b.name = "yostrel_64";
    return b;
}

// A run as runProgrammer would start it after the recompilation check.
struct ProgrammerRun {
    // execute() puts the addresses of build and options into request, so a copied ProgrammerRun
    // would carry pointers to the members of the object it was copied from until its own execute()
    // sets them again.
    BuildConfig build = setupGeneral();
    Options options;
    ExecuteRequest request;
    RunResult result;
    std::string output;

    // Parses a command line into options and returns the object, so that execute() can be chained.
    // A test that needs to change build or options by hand calls the two separately.
    ProgrammerRun &args(std::vector<std::string> a, const std::string &board = "one.board")
    {
        // Each insert goes to the front, so the order is built backwards: {"-ns", "prog"} ends as
        // yostrel_64, -iboardsim, -a<data>/one.board, -ns, prog.
        a.insert(a.begin(), "-a" + kData + "/" + board);
        a.insert(a.begin(), "-iboardsim");
        a.insert(a.begin(), "yostrel_64");
        // argv points into the strings of a, so a must not change from here until parsing is done.
        std::vector<const char *> argv;
        for (const std::string &s : a)
            argv.push_back(s.c_str());
        parseCommandLine(build, static_cast<int>(argv.size()), argv.data(), options);
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a reference. After a usage error the run still goes on with
        // whatever was parsed.
        EXPECT_EQ(options.usageError, 0) << options.usageArgument;
        // Fills in the mode only where the command line left it at 0: 3 with ganging, 2 without.
        if (options.showMode == 0)
            options.showMode = options.ganging ? 3 : 2;
        return *this;
    }
    ProgrammerRun &execute(bool project)
    {
        // Captures from before the run until its text is copied into output, so the messages can
        // still be checked after the capture has ended.
        Captured out;
        console().verbosity = options.verbosity;
        request.build = &build;
        request.options = &options;
        request.projectRun = project;
        request.programName = "prog";
        request.patternFile = "prog.pat";
        request.errorFile = errorFileBeside(request.programName); // as the run names it
        // Cleared directly before the run, so log indices and counts in the tests concern this run
        // alone. Checks on one run must come before the next execute().
        PirrelSim_ClearCallLog();
        result = executeProgram(request);
        output = out.text();
        return *this;
    }
};

// Writes a one-TAP project and the SVF file it names. The extra text goes between the TAP and SVF
// lines as it stands, so it has to bring its own newline.
void projectFiles(const std::string &extra = "")
{
    writeFile("prog.svf", readFile(kData + "/idcode.svf"));
    writeFile("prog.jpf", "JPF 1.0\nTAP 1\n" + extra + "SVF prog.svf\n");
}

// The header text lands before BODY and must end in a newline, as "TESTER_TAPS 12\n" does.
void patternFile(const std::string &header = "")
{
    writeFile("prog.pat", "PATTERN 1.0\n" + header + "BODY\n" + readFile(kData + "/idcode.yostrel") + "END\n");
}

} // namespace

class Setup : public ::testing::Test {
protected:
    // The version override outlives a single run, so it is set back to 0 after each test, even one
    // that a failed ASSERT ended early.
    void TearDown() override { setSflVersionOverride(0); }
    TempFolder dir;
};

TEST_F(Setup, VoltagesByScanLibraryVersion)
{
    // This test opens the controller itself because setTapVoltages takes the handle and the
    // library version as arguments; no whole run is needed.
    SflHandle t = SflInit("boardsim", 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(SFL_OP(t, open_sfl)((kData + "/one.board").c_str()), 0);
    // The call depends on both level and version. 3.3V is a whole number of tenths and goes out as
    // 33, while 3.35V needs the millivolt call with 3350, where 2147483647 stands in the place of
    // the threshold not given. With TAPs 1 and 2 on 0x10005 there is one call per TAP, in tenths
    // (25, 12), and the failure at TAP 2 is the one reported. On 0x10003 a TAP list fails before
    // any call is made.
    struct Case {
        const char *option;
        uint32_t version;
        int rc;
        std::vector<std::string> calls;
        const char *message;
    } cases[] = {
        {"3.3V", 0x20001, 0, {"set_voltage(33) = 0"}, ""},
        {"3.35V", 0x20001, 0, {"set_tap_millivoltage(-1, 3350, 2147483647) = 0"}, ""},
        {"2.5V,1.2V", 0x20001, 0, {"set_tap_millivoltage(-1, 2500, 1200) = 0"}, ""},
        {"2.5V,,1", 0x20001, 0, {"set_multi_tap_millivoltage(1) = 0"}, ""},
        {"2.5V,,12", 0x10005, 1, {"set_tap_voltage(1, 25, 12) = 0", "set_tap_voltage(2, 25, 12) = 1"},
         "Setting voltage TAP2, level 2.5V, threshold 1.2V failed; illegal TAP id\n"},
        {"2.5V,,1", 0x10005, 0, {"set_tap_voltage(1, 25, 12) = 0"}, ""},
        {"2.5V,,12", 0x10003, 1, {}, "Setting TAP voltages failed; function not supported\n"},
        {"3.3V", 0x10003, 0, {"set_voltage(33) = 0"}, ""},
    };
    for (const Case &c : cases) {
        VoltageSpec spec;
        ASSERT_EQ(parseVoltageOption(spec, c.option), 0);
        Captured out;
        PirrelSim_ClearCallLog();
        EXPECT_EQ(setTapVoltages(spec, t, c.version), c.rc) << c.option;
        EXPECT_EQ(callLog().size(), c.calls.size()) << c.option;
        // Bounded by both sizes, so a wrong number of calls is reported above without reading past
        // the end of either list.
        for (size_t i = 0; i < c.calls.size() && i < callLog().size(); ++i)
            EXPECT_EQ(callLog()[i].rfind(c.calls[i], 0), 0u) << c.option << ": " << callLog()[i];
        EXPECT_EQ(out.text(), c.message) << c.option;
    }
    // An operation the controller refuses: its text in the message.
    VoltageSpec spec;
    // The level has to be one that goes through set_tap_millivoltage: 3.3V would use set_voltage
    // and never meet the injected error.
    ASSERT_EQ(parseVoltageOption(spec, "3.35V"), 0);
    PirrelSim_InjectError("set_tap_millivoltage", 1, 317, 0);
    Captured out;
    EXPECT_EQ(setTapVoltages(spec, t, 0x20001), 1);
    EXPECT_EQ(out.text(), "Setting voltage level 3.35V failed; illegal pod voltage\n");
    SFL_OP(t, close_sfl)();
    SflExit(t);
}

TEST_F(Setup, PodSignalPerTapFromLibrary17AndBackAfterTheRun)
{
    projectFiles();
    setSflVersionOverride(0x10007);
    ProgrammerRun r;
    r.args({"-uUser1=0", "prog"}).execute(true);
    EXPECT_EQ(r.result.outcome, 0) << r.output;
    const auto log = callLog();
    const int open = find(log, "open_sfl(");
    const int before = find(log, "set_pod_signal(1, 1, 0) = 0");
    const int after = find(log, "set_pod_signal(1, 1, 1) = 0");
    // Both positions are used as indices into the log below, so a missing call has to end the test
    // here.
    ASSERT_GE(before, 0);
    ASSERT_GT(after, before);
    EXPECT_GT(before, open);
    // 32 TAPs, each set once to 0 before the run and once back to 1 after it. Each pass is
    // contiguous, so TAP 32 is found 31 lines after TAP 1.
    EXPECT_EQ(count(log, "set_pod_signal("), 64);
    EXPECT_EQ(log[before + 31].rfind("set_pod_signal(32, 1, 0)", 0), 0u);
    EXPECT_EQ(log[after + 31].rfind("set_pod_signal(32, 1, 1)", 0), 0u);
    EXPECT_LT(after, find(log, "close_sfl("));
    // TAPs that the board lacks are no failure; the output stays clean.
    EXPECT_EQ(r.output.find("Error setting pod signal"), std::string::npos);
}

TEST_F(Setup, FrequencyOfProjectAndPatternRuns)
{
    projectFiles();
    patternFile();
    // An automatic frequency of 4000 is followed by the project run, while the pattern run sets
    // 10000. A fixed -f2500 gives the same call in both.
    struct Case {
        const char *option;
        bool project;
        const char *call;
    } cases[] = {
        {"-fauto=4000", true, "set_scan_frequency(4000) = 0"},
        {"-fauto=4000", false, "set_scan_frequency(10000) = 0"},
        {"-fauto=200000", true, "set_scan_frequency(100000) = 0"}, // the controller's maximum
        {"-f2500", true, "set_scan_frequency(2500) = 0"},
        {"-f2500", false, "set_scan_frequency(2500) = 0"},
    };
    for (const Case &c : cases) {
        ProgrammerRun r;
        r.args({c.option, "prog"}).execute(c.project);
        EXPECT_EQ(r.result.outcome, 0) << r.output;
        const auto log = callLog();
        // Equal indices tie the expected value to the first frequency call: if another value had
        // been set earlier, the left index would be smaller.
        EXPECT_EQ(find(log, "set_scan_frequency("), find(log, c.call)) << c.option << " " << c.project;
    }
    // A controller that cannot set the frequency: a warning, and the run goes on.
    PirrelSim_SetNotOffered("set_scan_frequency", 1);
    ProgrammerRun r;
    r.args({"-v2", "prog"}).execute(true);
    EXPECT_EQ(r.result.outcome, 0);
    // In a project run the notice appears without the "Warning : " prefix, which the next check
    // confirms.
    EXPECT_NE(r.output.find("Setting frequency not supported on the used controller\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Warning : Setting frequency"), std::string::npos) << r.output;
}

TEST_F(Setup, CloseLeavesTapsEnabledOnlyAfterARunWithoutError)
{
    patternFile();
    ProgrammerRun ok;
    ok.args({"-ns", "prog"}).execute(false);
    EXPECT_EQ(ok.result.outcome, 0);
    EXPECT_GE(find(callLog(), "suspend_sfl("), 0);
    EXPECT_EQ(find(callLog(), "close_sfl("), -1);

    ::setenv("JUNDAR_INJECT", "execute:7", 1);
    ProgrammerRun failed;
    failed.args({"-ns", "prog"}).execute(false);
    ::unsetenv("JUNDAR_INJECT");
    // The injected 7 counts as an error of the run, unlike the 4 used in
    // LibraryInitAndCreateFailuresAreErrors, so -ns no longer holds and the controller is closed.
    EXPECT_EQ(failed.result.outcome, 2);
    EXPECT_GE(find(callLog(), "close_sfl("), 0);
    EXPECT_EQ(find(callLog(), "suspend_sfl("), -1);
}

TEST_F(Setup, GangingQuestions)
{
    projectFiles();
    // No ganging information in the program and no TAP identifiers: the run stops.
    ProgrammerRun noInfo;
    noInfo.args({"-G12", "prog"}).execute(true);
    EXPECT_EQ(noInfo.result.outcome, 2);
    EXPECT_NE(noInfo.output.find("\nJPF file does not contain ganging information.\n force recompilation or\n use the "
                                 "explicit ganging specification: \"-Gttt,ccc\"\n"),
              std::string::npos)
        << noInfo.output;
    // The first close must be the last line of the log: nothing may call the controller after it
    // on this error path.
    EXPECT_EQ(find(callLog(), "close_sfl("), static_cast<int>(callLog().size()) - 1);
    // With TAP identifiers the question is skipped and the project runs.
    ProgrammerRun ids;
    ids.args({"-G13,ab", "prog"}, "gang.board").execute(true);
    EXPECT_EQ(ids.output.find("ganging information"), std::string::npos) << ids.output;
    EXPECT_EQ(ids.result.outcome, 0) << ids.output;
    EXPECT_TRUE(ids.result.perTap);
    // TAP n is bit n-1 of the mask, so TAPs 1 and 3 give 0x1 + 0x4 = 0x5.
    EXPECT_GE(find(callLog(), "set_ganging(1, 0x5) = 0"), 0);

    // A pattern with ganging information on a scan library before 1.6.
    patternFile("TESTER_TAPS 12\n");
    // The pattern does carry ganging information here, so the library version alone is what stops
    // the run.
    setSflVersionOverride(0x10005);
    ProgrammerRun old;
    old.args({"-G12", "prog"}, "gang.board").execute(false);
    EXPECT_EQ(old.result.outcome, 2);
    EXPECT_NE(old.output.find("ganging not supported by this pirrel\n"), std::string::npos) << old.output;
    // A pattern without it.
    patternFile();
    // Without the old version the run gets as far as the pattern's missing ganging information,
    // which is reported as a read failure of the file.
    setSflVersionOverride(0);
    ProgrammerRun none;
    none.args({"-G12", "prog"}, "gang.board").execute(false);
    EXPECT_EQ(none.result.outcome, 2);
    EXPECT_NE(none.output.find("pat file read failure: prog.pat\n"), std::string::npos) << none.output;
}

TEST_F(Setup, LibraryInitAndCreateFailuresAreErrors)
{
    projectFiles();
    patternFile();
    ::setenv("NULBRAND_INJECT", "init:1", 1);
    ProgrammerRun init;
    init.args({"prog"}).execute(true);
    ::unsetenv("NULBRAND_INJECT");
    EXPECT_EQ(init.result.outcome, 2);
    // The failure comes before the controller is opened, so no open call may be logged.
    EXPECT_EQ(find(callLog(), "open_sfl("), -1);

    ::unlink("prog.jpf");
    ProgrammerRun create;
    create.args({"prog"}).execute(true);
    EXPECT_EQ(create.result.outcome, 2);
    EXPECT_NE(create.output.find("Unable to open project file 'prog.jpf'"), std::string::npos) << create.output;

    ::setenv("JUNDAR_INJECT", "init:1", 1);
    ProgrammerRun pattern;
    pattern.args({"prog"}).execute(false);
    ::unsetenv("JUNDAR_INJECT");
    EXPECT_EQ(pattern.result.outcome, 2);

    // 4 from the pattern library is a finished run counted as failed.
    ::setenv("JUNDAR_INJECT", "execute:4", 1);
    ProgrammerRun four;
    four.args({"prog"}).execute(false);
    ::unsetenv("JUNDAR_INJECT");
    EXPECT_EQ(four.result.outcome, 0);
    EXPECT_EQ(four.result.resultWord, 4);

    ProgrammerRun bad;
    // args() passes -iboardsim every time, so the unknown controller is put into options after
    // parsing, and the build's own kind is emptied.
    bad.build.controllerKind.clear();
    bad.args({"prog"});
    bad.options.controllerKind = "nosuch";
    bad.execute(false);
    EXPECT_EQ(bad.result.outcome, 2);
    EXPECT_EQ(bad.output.rfind("Initializing PIRREL for controller nosuch failed; ", 0), 0u) << bad.output;
}

TEST_F(Setup, OpenFailureMessagesAndBuffering)
{
    patternFile();
    projectFiles();
    ProgrammerRun p;
    p.args({"prog"}, "missing.board").execute(false);
    EXPECT_EQ(p.result.outcome, 2);
    // The two kinds of run word this differently: the pattern run quotes controller and board
    // together, the project run only the board. Position 0 also demands that nothing is printed
    // before it.
    EXPECT_EQ(p.output.rfind("\"boardsim " + kData + "/missing.board\" controller open failure: ", 0), 0u) << p.output;
    ProgrammerRun j;
    j.args({"prog"}, "missing.board").execute(true);
    EXPECT_EQ(j.output.rfind("boardsim \"" + kData + "/missing.board\" controller open failure: ", 0), 0u) << j.output;

    ProgrammerRun on;
    on.args({"-XBON", "prog"}).execute(false);
    EXPECT_EQ(on.result.outcome, 0);
    const auto log = callLog();
    // Buffering is switched on first, then off again while the controller is still open.
    EXPECT_LT(find(log, "scan_set_buffering(1)"), find(log, "scan_set_buffering(0)"));
    EXPECT_LT(find(log, "scan_set_buffering(0)"), find(log, "close_sfl("));

    PirrelSim_SetNotOffered("scan_set_buffering", 1);
    ProgrammerRun off;
    off.args({"-XBON", "-v2", "prog"}).execute(false);
    EXPECT_NE(off.output.find("Warning : Buffering Not supported\n"), std::string::npos) << off.output;
    PirrelSim_SetNotOffered("scan_set_buffering", 1);
    ProgrammerRun offProject;
    offProject.args({"-XBON", "-v2", "prog"}).execute(true);
    // As with the frequency, the project run leaves out the "Warning : " prefix that the pattern
    // run prints.
    EXPECT_NE(offProject.output.find("Buffering Not supported\n"), std::string::npos) << offProject.output;
    EXPECT_EQ(offProject.output.find("Warning : Buffering"), std::string::npos) << offProject.output;
    PirrelSim_SetNotOffered("scan_set_buffering", 0);
}
