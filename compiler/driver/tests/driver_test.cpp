// The compiler driver over a scripted seam: command line, names, phases, messages and log, exit
// mapping, and the converter start with the real zembrel stand-in.
#include "quorvel/driver.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "seam_double.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace quorvel;
using quorvel::scripted::seam;

namespace {

std::string readFile(const std::string& name)
{
    // Binary mode keeps line ends as they are, since callers compare the log byte for byte. A file
    // that cannot be opened yields an empty string, so a missing log shows up as a text mismatch.
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RunResult {
    int exit = -1;
    std::string console;
};

// Gives each test a temporary folder of its own and a fresh scripted seam. A test scripts the seam
// by phase name: results holds the status a phase returns, actions holds code run inside it, and
// calls records the phases reached. run() then drives compiler_main like one program start and
// returns its exit code and console text.
class QuorvelDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/quorvel_driver_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The converter is found through BST64 (bin/ of this build); no settings file takes part.
        ::setenv("QV_SETTINGS", (fs::path(dir) / "no-settings.ini").c_str(), 1);
        ::setenv("BST64", (std::string(QV_BINARY_DIR) + "/bin").c_str(), 1);
        ::unsetenv("VOV32");
        // The seam outlives a test, so results, actions and calls scripted by an earlier one are
        // dropped here.
        seam() = {};
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (fs::path(dir) / name).string(); }
    void write(const std::string& name, const std::string& text) const
    {
        fs::create_directories(fs::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << text;
    }

    // One run of the compiler with its console captured.
    RunResult run(const std::vector<std::string>& args)
    {
        // Only the call record is cleared. Scripted results and actions stay for the next run() in
        // the same test, which lets a test compare two runs or add a failure on top of an action.
        seam().calls.clear();
        std::FILE* console = std::tmpfile();
        set_console_stream(console);
        RunResult r;
        r.exit = compiler_main(args);
        // The console is handed back before the temporary file is read and closed, so later output
        // cannot reach a closed stream. With no stream set, messages go to stdout, which is why
        // the tests that call the reporters directly capture stdout.
        set_console_stream(nullptr);
        std::fflush(console);
        // C requires a flush or a repositioning between writing and reading one stream. The rewind
        // also moves to the start, so the loop collects the whole output in pieces of up to 4096
        // bytes.
        std::rewind(console);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, console)) > 0)
            r.console.append(buffer, n);
        std::fclose(console);
        return r;
    }

    std::string dir;
};

const std::string kAborted = " Compilation aborted!\n\n";
const std::string kCompleted = " Compilation completed!\n\n";

// ---- Command line --------------------------------------------------------------------------------

TEST_F(QuorvelDriver, OptionLettersAndWordsSetTheirSettings)
{
    // Each case pairs an argument list with a check on g_options. The rows fix how letters and
    // words mix: -cFLAT is the letter c followed by the word flat, -X takes one following letter,
    // so -Xcl sets log but not the connection file, and -M and -i swallow the rest of their
    // argument.
    struct Case {
        std::vector<std::string> options;
        std::function<bool(const CompilerOptions&)> check;
        const char* what;
    } cases[] = {
        {{"-chklu"},
         [](const CompilerOptions& o) {
             return o.use_connection_file && o.no_banner && o.keep_passive_chains && o.log && o.create_upl;
         },
         "-chklu is its five letters"},
        {{"-c", "-h", "-k"}, [](const CompilerOptions& o) { return o.use_connection_file && o.no_banner && o.keep_passive_chains; }, "separate letters"},
        {{"-oO"}, [](const CompilerOptions& o) { return o.read_opt && o.memory_optimisation; }, "-oO"},
        {{"-v"}, [](const CompilerOptions& o) { return !o.show_information && o.show_errors && o.converter_verbosity == 1; }, "-v is -v1"},
        {{"-v1"}, [](const CompilerOptions& o) { return !o.show_information && o.show_errors; }, "-v1"},
        {{"-v0"}, [](const CompilerOptions& o) { return o.show_information && o.show_errors; }, "-v0 keeps information"},
        {{"-v2"}, [](const CompilerOptions& o) { return !o.show_information && !o.show_errors && o.converter_verbosity == 2; }, "-v2"},
        {{"-ve"}, [](const CompilerOptions& o) { return !o.show_information && !o.show_errors && o.converter_verbosity == 2; }, "-ve"},
        {{"-vh"}, [](const CompilerOptions& o) { return !o.show_information && o.no_banner; }, "-v then a letter"},
        {{"-np"}, [](const CompilerOptions& o) { return o.preload_mode == 1; }, "-np"},
        {{"-nP"}, [](const CompilerOptions& o) { return o.preload_mode == 2; }, "-nP"},
        {{"-nd"}, [](const CompilerOptions& o) { return !o.substitute_sense_cells && o.converter_flag; }, "-nd"},
        {{"-nm"}, [](const CompilerOptions& o) { return o.converter_flag == false && o.substitute_sense_cells; }, "-nm"},
        {{"-n"}, [](const CompilerOptions& o) { return o.preload_mode == 0 && o.substitute_sense_cells && o.converter_flag; }, "-n alone"},
        {{"-Xf"}, [](const CompilerOptions& o) { return o.extra_switch; }, "-Xf"},
        {{"-Xcl"}, [](const CompilerOptions& o) { return !o.extra_switch && !o.use_connection_file && o.log; }, "-X consumes one letter"},
        {{"-Mzzz", "-izz"}, [](const CompilerOptions&) { return true; }, "M and i end the argument"},
        {{"-flat"}, [](const CompilerOptions& o) { return o.flat_memory == 1; }, "-flat"},
        {{"-cFLAT"}, [](const CompilerOptions& o) { return o.flat_memory == 1 && o.use_connection_file; }, "word after a letter, any case"},
        {{"-QV1247", "-ParPins", "-DriveOnlyCnn"}, [](const CompilerOptions& o) { return o.qv1247 && o.parallel_pins && o.drive_only_cnn; }, "words"},
        {{"-avoidstate=pdr"}, [](const CompilerOptions& o) { return o.avoid_pause && !o.avoid_rti; }, "avoid PDR"},
        {{"-avoidstate=PIR", "-avoidstate=PAUSE"}, [](const CompilerOptions& o) { return o.avoid_pause; }, "avoid Pause twice"},
        {{"-avoidstate=RTI"}, [](const CompilerOptions& o) { return o.avoid_rti && !o.avoid_pause; }, "avoid RTI"},
        {{"-fpt=condor"}, [](const CompilerOptions& o) { return o.flying_probe_tester == FlyingProbeTester::Condor && o.parallel_pins; }, "CONDOR"},
        {{"-fpt=SEICAVIVA"}, [](const CompilerOptions& o) { return o.flying_probe_tester == FlyingProbeTester::Seica; }, "SEICAVIVA is SEICA"},
        {{"-fpt=FPGENERIC", "-fprobes=8"}, [](const CompilerOptions& o) { return o.flying_probe_tester == FlyingProbeTester::Generic && o.probe_count == 8; }, "generic"},
        {{"-start=TLR_TRST"}, [](const CompilerOptions& o) { return o.start_state == StartState::TLR_TRST && o.preload_mode == 0; }, "start TLR_TRST"},
        {{"-start=rti_np"}, [](const CompilerOptions& o) { return o.start_state == StartState::RTI_NP && o.preload_mode == 2; }, "RTI_NP suppresses Sample/Preload"},
        {{"-end=TLR"}, [](const CompilerOptions& o) { return o.end_state == EndState::TLR; }, "end TLR"},
        {{"-defX=1"}, [](const CompilerOptions& o) { return o.dont_care_drive == 1; }, "defX"},
        {{"-trst_msb=x"}, [](const CompilerOptions& o) { return o.trst_msb == 'X'; }, "trst_msb"},
        {{"-trstpulse=150"}, [](const CompilerOptions& o) { return o.trst_pulse == 100; }, "pulse capped"},
        {{"-trstpulse=1"}, [](const CompilerOptions& o) { return o.trst_pulse == 1; }, "pulse 1"},
        {{"-trstsettle=0"}, [](const CompilerOptions& o) { return o.trst_settle == 0; }, "settle 0"},
        {{"-trstsettle=101"}, [](const CompilerOptions& o) { return o.trst_settle == 100; }, "settle capped"},
        {{}, [](const CompilerOptions& o) {
             return o.show_information && o.show_errors && o.converter_verbosity == 1 && o.start_state == StartState::TLR &&
                    o.end_state == EndState::RTI && o.trst_pulse == 1 && o.trst_msb == '1' && o.flat_memory == 0;
         }, "defaults"},
    };
    // The numeric rows show that values above the range are capped rather than refused:
    // -trstpulse=150 and -trstsettle=101 both give 100. The lower ends differ: settle accepts 0,
    // while pulse accepts 1 and refuses 0 in the next test.
    for (const Case& c : cases) {
        // parse_command_line changes g_options in place and the cases share it, so without the
        // reset a setting from one row could satisfy or break the next.
        reset_compiler_options();
        std::vector<std::string> files;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(parse_command_line(c.options, files), 0) << c.what;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.what;
        EXPECT_TRUE(c.check(g_options)) << c.what;
    }
}

TEST_F(QuorvelDriver, IllegalOptionsEndWithExitSevenAndTheirText)
{
    // An unknown letter is reported bare with what follows it, so -kzy accepts k and reports zy. A
    // malformed word is reported in quotes with a dash put back, so in -hfoo the letter h is
    // consumed and the text names -foo.
    const std::string usage = usage_text();
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"-kzy", "b"}, "zy"},
        {{"-c", "-Z", "b"}, "Z"},
        {{"-flatx", "b"}, "\"-flatx\""},
        {{"-hfoo", "b"}, "\"-foo\""},
        {{"-fprobes=0", "b"}, "\"-fprobes=0\""},
        {{"-fprobes=four", "b"}, "\"-fprobes=four\""},
        {{"-fpt=SPEA", "b"}, "\"-fpt=SPEA\""},
        {{"-trstpulse=0", "b"}, "\"-trstpulse=0\""},
        {{"-trstsettle=-1", "b"}, "\"-trstsettle=-1\""},
        {{"-trst_msb=0", "b"}, "\"-trst_msb=0\""},
        {{"-defX=X", "b"}, "\"-defX=X\""},
        {{"-start=PDR", "b"}, "\"-start=PDR\""},
        {{"-end=RTI_NP", "b"}, "\"-end=RTI_NP\""},
        {{"-avoidstate=PAUSE", "-avoidstate=RTI", "b"}, "\"-avoidstate\" cannot avoid both Pause and RTI"},
        {{"-avoidstate=RTI", "-avoidstate=PDR", "b"}, "\"-avoidstate\" cannot avoid both Pause and RTI"},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exit, 7) << c.error;
        EXPECT_EQ(r.console, " Error : Illegal option " + c.error + "\n" + usage + kAborted);
        // Parsing fails before any phase starts, so not even the closing call for temporary files
        // is recorded.
        EXPECT_TRUE(seam().calls.empty()) << c.error;
    }
}

TEST_F(QuorvelDriver, VerbosityHidesInformationThenErrors)
{
    // -v stands before the bad option and so is in force when the error is reported: the error
    // line stays while the usage text and the final line disappear. -v2 removes the error line as
    // well.
    EXPECT_EQ(run({"-v", "-z", "b"}).console, " Error : Illegal option z\n");
    EXPECT_EQ(run({"-v1", "-z", "b"}).console, " Error : Illegal option z\n");
    EXPECT_EQ(run({"-v2", "-z", "b"}).console, "");
    const RunResult noFiles = run({"-v"});
    EXPECT_EQ(noFiles.exit, 5);
    EXPECT_EQ(noFiles.console, " Error: Incorrect number of parameters\n");
    // -v2 prints nothing at all, banner included, whatever the run ends with.
    seam().results["gen_read_file"] = 100;
    // The phase reports an error and a warning and returns 100, which maps to exit code 13. The
    // run also lacks -h, so a banner would be due. The empty console therefore shows that -v2
    // hides output without turning the failure into success.
    seam().actions["gen_read_file"] = [] { report_error(7, 132); report_warning(3, 58); };
    const RunResult quiet = run({"-v2", path("board")});
    EXPECT_EQ(quiet.exit, 13);
    EXPECT_EQ(quiet.console, "");
}

TEST_F(QuorvelDriver, FileCountAndUsageChecks)
{
    const std::string usage = usage_text();
    const std::string banner = banner_text();
    // Only the first row lacks -h and so expects the banner. Wrong file counts and options that do
    // not fit the number of files also print the usage text, while tester and probe count
    // conflicts print only their own line. The parallel pins conflict ends with 7, the others with
    // 5.
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string console;
    } cases[] = {
        {{}, 5, banner + " Error: Incorrect number of parameters\n" + usage + kAborted},
        {{"-h", "a", "b", "c", "d"}, 5, " Error: Incorrect number of parameters\n" + usage + kAborted},
        {{"-h", "-u", "board"}, 5, " Error: SENTHIK file required for UPL creation\n" + usage + kAborted},
        {{"-h", "-o", "board"}, 5, " Error: OPT not appropriate for INFRA test generation\n" + usage + kAborted},
        {{"-h", "-o", "board", "test"}, 5, " \"-fpt option must be specified with -o option\n" + kAborted},
        {{"-h", "-fpt=SPEA4040", "-fprobes=5", "board", "test"}, 5, " SPEA 4040 supported with 4 or 6 probes only\n" + kAborted},
        {{"-h", "-fpt=CONDOR", "-fprobes=6", "board", "test"}, 5, " CONDOR supported with 4 probes only\n" + kAborted},
        {{"-h", "-fpt=ACCESS", "-fprobes=3", "board", "test"}, 5, " ACCESS supported with 1 or 2 probes only\n" + kAborted},
        {{"-h", "-fpt=FPGENERIC", "-fprobes=3", "board", "test"}, 5,
         " Generic Flying Probe Format supported for 1,2,4,6 or 8 probes only\n" + kAborted},
        {{"-h", "-fpt=SEICA", "board", "test"}, 5, " \"-fprobes=<probe_count>\" must be specified\n" + kAborted},
        {{"-h", "-fpt=SPEA4040", "board", "test"}, 5, " \"-fprobes=<probe_count>\" must be specified\n" + kAborted},
        {{"-h", "-parpins", "-avoidstate=PAUSE", "board", "test"}, 7,
         " \"-avoidstate\" option not supported with Parallel Pins\n" + kAborted},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exit, c.exit) << c.console;
        EXPECT_EQ(r.console, c.console);
        // A refused run may get as far as the closing call, but no reader or generator may have
        // been started.
        EXPECT_TRUE(seam().calls.empty() || seam().calls == std::vector<std::string>{"Quorvel_bsx_close_temp_files"})
            << c.console;
    }
}

TEST_F(QuorvelDriver, AcceptedFlyingProbeSettings)
{
    // Probe count and OPT reading follow from the tester choice: CONDOR without -fprobes gets 4
    // probes, and read_opt comes on without -o. Adding -u leaves it off, as the ACCESS row shows.
    struct Case {
        std::vector<std::string> args;
        int probes;
        bool readOpt;
    } cases[] = {
        {{"-h", "-fpt=CONDOR", "b", "t"}, 4, true},
        {{"-h", "-fpt=SEICA", "-fprobes=3", "b", "t"}, 3, true},
        {{"-h", "-fpt=SPEA4040", "-fprobes=6", "b", "t"}, 6, true},
        {{"-h", "-fpt=ACCESS", "-fprobes=2", "-u", "b", "t"}, 2, false},
        {{"-h", "-fpt=FPGENERIC", "-fprobes=8", "b", "t"}, 8, true},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exit, 0) << r.console;
        EXPECT_EQ(g_options.probe_count, c.probes);
        EXPECT_EQ(g_options.read_opt, c.readOpt);
    }
}

TEST_F(QuorvelDriver, InfrastructureModeIgnoresTestSettingsWithInformationLines)
{
    // One file name means infrastructure mode, where settings meant for a test are dropped and
    // each dropped group is announced by one line. The fields checked below are the state left
    // after the run, so clearing is tested apart from the messages.
    const RunResult r = run({"-h", "-start=RTI", "-avoidstate=PAUSE", "-fpt=SEICA", "-fprobes=3", path("board")});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.console, " \"-start\" and \"-end\" options ignored for infra tests\n"
                         " \"-avoidstate\" option ignored for infra tests\n"
                         " \"-fpt\" and \"-fprobes\" options ignored for infra tests\n"
                         " Generating infrastructure tests\n" + kCompleted);
    EXPECT_FALSE(g_options.avoid_pause);
    EXPECT_EQ(g_options.flying_probe_tester, FlyingProbeTester::None);
    EXPECT_EQ(g_options.probe_count, 0);
    EXPECT_EQ(run({"-h", "-end=TLR_TRST", path("board")}).console,
              " \"-start\" and \"-end\" options ignored for infra tests\n Generating infrastructure tests\n" + kCompleted);
    EXPECT_EQ(run({"-h", "-start=TLR_TRST", "-end=RTI", path("board")}).console,
              " Generating infrastructure tests\n" + kCompleted);
    // Hidden with -v, but the settings are still cleared.
    EXPECT_EQ(run({"-h", "-v", "-avoidstate=RTI", path("board")}).console, "");
    EXPECT_FALSE(g_options.avoid_rti);
    // In a test run -avoidstate=RTI would switch flat memory on. It stays 0 here, where that
    // setting is dropped.
    EXPECT_EQ(g_options.flat_memory, 0);
}

TEST_F(QuorvelDriver, AvoidRtiSwitchesFlatMemoryOn)
{
    // flat_memory tells who asked for it: 2 after the driver had to enable it for -avoidstate=RTI,
    // 1 after an explicit -flat. Only the first case prints the note, so an explicit request must
    // not be overwritten with 2.
    RunResult r = run({"-h", "-avoidstate=RTI", path("board"), path("test")});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.console, " \"-avoidstate=RTI\" requires \"-flat\" memory option (now enabled)\n" + kCompleted);
    EXPECT_EQ(g_options.flat_memory, 2);
    r = run({"-h", "-flat", "-avoidstate=RTI", path("board"), path("test")});
    EXPECT_EQ(r.console, kCompleted);
    EXPECT_EQ(g_options.flat_memory, 1);
}

// ---- File names ----------------------------------------------------------------------------------

TEST_F(QuorvelDriver, InputNamesAndTheNamesBuiltFromThem)
{
    struct Case {
        std::string argument;
        std::string directory, base, genName, logName;
        bool quoted;
    } cases[] = {
        {"board", "", "board", "board.gen", "board.log", false},
        {"board.GEN", "", "board", "board.gen", "board.log", false},
        {"board.gen.gen", "", "board.gen", "board.gen.gen", "board.gen.log", false},
        {"boardgen", "", "boardgen", "boardgen.gen", "boardgen.log", false},
        {"w\\sub\\board.Gen", "w\\sub\\", "board", "w\\sub\\board.gen", "w\\sub\\board.log", false},
        {"w/sub/board", "w/sub/", "board", "w/sub/board.gen", "w/sub/board.log", false},
        {"w/s\\board", "w/s\\", "board", "w/s\\board.gen", "w/s\\board.log", false},
        {"my dir/my board.gen", "my dir/", "my board", "my dir/my board.gen", "my dir/my board.log", true},
    };
    for (const Case& c : cases) {
        CommandLineFile file;
        ASSERT_EQ(split_command_line_file(c.argument, ".gen", file), 0) << c.argument;
        EXPECT_EQ(file.directory, c.directory) << c.argument;
        EXPECT_EQ(file.base, c.base) << c.argument;
        EXPECT_EQ(file.quoted, c.quoted) << c.argument;
        std::string name;
        ASSERT_EQ(build_file_name(file, name, ".gen"), 0);
        EXPECT_EQ(name, c.genName);
        ASSERT_EQ(build_file_name(file, name, ".log"), 0);
        EXPECT_EQ(name, c.logName);
        // The last argument asks for quotes but does not force them: they appear only for a name
        // that held a blank, so the other rows give the same text as the unquoted call.
        ASSERT_EQ(build_file_name(file, name, ".gen", nullptr, true), 0);
        EXPECT_EQ(name, c.quoted ? "\"" + c.genName + "\"" : c.genName);
        ASSERT_EQ(build_file_name(file, name, ".cnn", "infra"), 0);
        EXPECT_EQ(name, c.directory + "infra.cnn");
    }
}

TEST_F(QuorvelDriver, TheRunUsesTheBuiltNames)
{
    // Writing this file creates the folder w, which has to exist for board.log to be opened there.
    // The folder t is not created: the readers are scripted, so only the names stored in g_options
    // matter for the other two arguments.
    write("w/board.gen", "");
    const RunResult r = run({"-h", "-l", path("w/board.GEN"), path("t/Test.SENTHIK"), path("t/x.XREF")});
    EXPECT_EQ(r.exit, 0) << r.console;
    EXPECT_EQ(g_options.gen_name, path("w/board.gen"));
    EXPECT_EQ(g_options.senthik_name, path("t/Test.senthik"));
    EXPECT_EQ(g_options.xref_name, path("t/x.xref"));
    EXPECT_EQ(g_options.log_name, path("w/board.log"));
    EXPECT_TRUE(fs::exists(path("w/board.log")));
    EXPECT_EQ(g_options.mode, RunMode::Test);
}

TEST_F(QuorvelDriver, AnOptionAfterTheFirstFileIsAFile)
{
    // Option parsing stops at the first argument that is a file. The later -u is taken as the
    // second file name, which makes this a test run, gives it the senthik extension and leaves
    // create_upl off.
    const RunResult r = run({"-h", path("board"), "-u"});
    EXPECT_EQ(r.exit, 0) << r.console;
    EXPECT_FALSE(g_options.create_upl);
    EXPECT_EQ(g_options.mode, RunMode::Test);
    EXPECT_EQ(g_options.senthik_name, "-u.senthik");
}

TEST_F(QuorvelDriver, NameLengthLimits)
{
    const std::string tooLong = " Error : maximum filename length is 255 characters\n";
    struct Case {
        std::string argument;
        int exit;
        std::string console;
    } cases[] = {
        {std::string(256, 'a'), 6, tooLong},
        {std::string(255, 'a'), 6, tooLong},                         // cannot take ".gen"
        {std::string(251, 'a'), 0, ""},                              // 251 + ".gen" = 255
        {std::string(252, 'a') + ".gen", 0, ""},                     // 256 with its extension: too long
        {std::string(251, 'a') + ".gen", 0, ""},
        {"a b" + std::string(248, 'a'), 0, ""},                      // 251 + ".gen" + two quotes = 257
    };
    // These assignments replace the results listed for rows 3 and 5, counted from 0. Row 3 has 252
    // + 4 = 256 characters as typed and fails the first length check of split_command_line_file.
    cases[3].exit = 6;
    cases[3].console = tooLong;
    // This name has 3 + 248 = 251 characters and passes the split, since 251 + 4 = 255. It fails
    // in build_file_name, where the two quotes make 257, so the text comes from
    // report_general_error(1), which prints no leading blank.
    cases[5].exit = 6;
    cases[5].console = "Error : maximum filename length is 255 characters\n";
    for (const Case& c : cases) {
        const RunResult r = run({"-h", c.argument});
        EXPECT_EQ(r.exit, c.exit) << c.argument.size();
        EXPECT_EQ(r.console, c.console + (c.exit ? kAborted : " Generating infrastructure tests\n" + kCompleted))
            << c.argument.size();
    }
    // The quotes of a blank-holding name count whether or not they are written.
    CommandLineFile file;
    ASSERT_EQ(split_command_line_file("a b" + std::string(246, 'a'), ".gen", file), 0);
    std::string name;
    EXPECT_EQ(build_file_name(file, name, ".gen"), 0); // 249 + 4 + 2 = 255
    EXPECT_EQ(name.size(), 253u);
    ASSERT_EQ(split_command_line_file("a b" + std::string(247, 'a'), ".gen", file), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(build_file_name(file, name, ".gen"), 1); // 256
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error : maximum filename length is 255 characters\n");
}

TEST_F(QuorvelDriver, LogFileThatCannotBeOpened)
{
    const RunResult r = run({"-h", "-l", path("missing/board")});
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.console, " Error opening file \"" + path("missing/board.log") + "\"\n" + kAborted);
}

// ---- Phases --------------------------------------------------------------------------------------

TEST_F(QuorvelDriver, PhasesRunInOrder)
{
    using Calls = std::vector<std::string>;
    // The rows fix which phases an option adds or removes. A single file skips the senthik reader
    // and the net, tap and channel checks. -u ends in write_upl_file instead of the compile phase
    // and suppresses -c, so no CNN file is read. CONDOR makes the run read the OPT file first and
    // check its probe nets after the net check.
    struct Case {
        std::vector<std::string> options;
        bool test;
        Calls calls;
    } cases[] = {
        {{}, false, {"gen_read_file", "apply_default_channel_map", "generate_infrastructure_tests", "Quorvel_bsx_close_temp_files"}},
        {{}, true, {"gen_read_file", "senthik_read_file", "check_nets_and_access_ids", "drop_unused_board_taps",
                    "apply_default_channel_map", "check_channels", "compile_application_file", "Quorvel_bsx_close_temp_files"}},
        {{"-u", "-c"}, true, {"gen_read_file", "senthik_read_file", "check_nets_and_access_ids", "drop_unused_board_taps",
                              "apply_default_channel_map", "check_channels", "write_upl_file", "Quorvel_bsx_close_temp_files"}},
        {{"-fpt=CONDOR"}, true, {"opt_read_file", "gen_read_file", "senthik_read_file", "check_nets_and_access_ids",
                                 "check_opt_probe_nets", "drop_unused_board_taps", "apply_default_channel_map", "check_channels",
                                 "compile_application_file", "Quorvel_bsx_close_temp_files"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), "-h");
        args.push_back(path("board"));
        if (c.test)
            args.push_back(path("test"));
        const RunResult r = run(args);
        EXPECT_EQ(r.exit, 0) << r.console;
        EXPECT_EQ(seam().calls, c.calls);
    }
}

TEST_F(QuorvelDriver, AFailingPhaseEndsTheRun)
{
    // Status 9 maps to exit code 4. The net checks and the compile phase no longer run, but the
    // temporary files are still closed, so that cleanup must not depend on success.
    seam().results["senthik_read_file"] = 9;
    const RunResult r = run({"-h", path("board"), path("test")});
    EXPECT_EQ(r.exit, 4);
    EXPECT_EQ(seam().calls, (std::vector<std::string>{"gen_read_file", "senthik_read_file", "Quorvel_bsx_close_temp_files"}));
}

TEST_F(QuorvelDriver, MemoryOptimisationWithoutEffect)
{
    RunResult r = run({"-h", "-O", path("board"), path("test")});
    EXPECT_EQ(r.console, " TPM optimisation had no effect\n" + kCompleted);
    // In the first run no scripted phase raised this flag, so the driver reported a request
    // without effect. Raised from inside a phase, it makes the note disappear.
    seam().actions["check_nets_and_access_ids"] = [] { g_options.memory_optimisation_active = true; };
    r = run({"-h", "-O", path("board"), path("test")});
    EXPECT_EQ(r.console, kCompleted);
}

// ---- Messages and log ----------------------------------------------------------------------------

TEST_F(QuorvelDriver, ReportersPrintTheirTextsToConsoleAndLog)
{
    // The return value is a status and is checked along with the text: 100 for a compile error,
    // the code itself for a general error, 13 for exhausted memory. A line number of 0 drops the
    // line part of the message.
    struct Case {
        std::function<int()> report;
        int result;
        std::string text;
    } cases[] = {
        {[] { return report_error(12, 230); }, 100, " Error line 12 : expected keyword END_TESTER_CHANNEL\n"},
        {[] { return report_error(0, 100); }, 100, " Error :  syntax error\n"},
        {[] { return report_error(3, 196); }, 100, " Error line 3 : unexpected keyword END_CONFIG\n"},
        {[] { return report_error(3, 245); }, 100, " Error line 3 : expected keyword SYNC_AFTER_UPDATE. Delete CNN file and recompile.\n"},
        {[] { return report_error(4, 260); }, 100, " Error line 4 :  illegal value, \"TOP\" or \"BOTTOM\" expected\n"},
        {[] { return report_error(5, 99); }, 100, " Error line 5 : error code 99\n"},
        {[] { return report_error(0, 271); }, 100, " Error : error code 271\n"},
        {[] { set_prepared_text(" no tester tap for board tap %d", 5); return report_error(0, 234); }, 100,
         " Error :  no tester tap for board tap 5\n"},
        {[] { set_prepared_text(" nets %s and %s share", "A", "B"); return report_error(8, 168); }, 100,
         " Error line 8 :  nets A and B share\n"},
        {[] { return report_general_error(1); }, 1, "Error : maximum filename length is 255 characters\n"},
        {[] { return report_general_error(2); }, 2, " Error : disk full\n"},
        {[] { return report_general_error(3, "a b.gen"); }, 3, " Error : file not found \"a b.gen\"\n"},
        {[] { return report_general_error(4, "x%sy"); }, 4, " Error opening file \"x%sy\"\n"},
        {[] { return report_general_error(5, "f"); }, 5, " Error reading file \"f\"\n"},
        {[] { return report_general_error(6, "-q"); }, 6, "\n Illegal option \"-q\"\n"},
        {[] { return report_general_error(7); }, 7, "Error #  7\n"},
        {[] { return report_general_error(8); }, 8, " No actions defined for compiler!\n"},
        {[] { return report_general_error(9, "f"); }, 9, " Error : unexpected end of file \"f\"\n"},
        {[] { return report_general_error(10); }, 10, "\n Incorrect number of parameters\n"},
        {[] { return report_general_error(11, "f"); }, 11, " Error : file not found \"f\"\n"},
        {[] { return report_general_error(12); }, 12, " internal error\n"},
        {[] { return report_general_error(13); }, 13, " memory allocation failed\n"},
        {[] { return report_general_error(14); }, 14, "Error # 14\n"},
        {[] { return report_out_of_memory(); }, 13, " memory allocation failed\n"},
        {[] { print_error_line(" Error: channel %d not configured in config %s\n", 2, "C1"); return 0; }, 0,
         " Error: channel 2 not configured in config C1\n"},
        {[] { print_info(" Actual test frequency for %s is %s\n", "senthik", "100 kHz"); return 0; }, 0,
         " Actual test frequency for senthik is 100 kHz\n"},
    };
    // Codes 99 and 271 lie just outside the table range of 100 to 270 and fall back to the bare
    // number. Codes 168 and 234 have an empty table text, so the words come from
    // set_prepared_text, which must be called before the report. The name x%sy checks that an
    // argument is printed as data and not read as a format.
    for (const Case& c : cases) {
        reset_compiler_options();
        // Message state persists between calls, so it is reset together with the options for each
        // row. The log is opened anew under the same name and has to start empty, since it is
        // compared as a whole.
        reset_messages();
        ASSERT_TRUE(open_log_file(path("run.log")));
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(c.report(), c.result) << c.text;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.text);
        close_log_file();
        EXPECT_EQ(readFile(path("run.log")), c.text);
    }
    // Errors hidden by -v2 still reach the log; information hidden by -v too.
    reset_messages();
    g_options.show_errors = g_options.show_information = false;
    ASSERT_TRUE(open_log_file(path("run.log")));
    ::testing::internal::CaptureStdout();
    report_error(12, 230);
    print_info(" info\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    close_log_file();
    EXPECT_EQ(readFile(path("run.log")), " Error line 12 : expected keyword END_TESTER_CHANNEL\n info\n");
}

TEST_F(QuorvelDriver, WarningsShowOncePerCodeAndAllGoToTheLog)
{
    const std::string note = "\n Note: Warnings are displayed once per type\n"
                             " (complete warnings are written to the log file if the -l option is defined)\n";
    // Code 58 is reported three times, 80 twice, 55 once and 99 twice, eight reports in all. The
    // console shows the first of each code, four lines, while the log holds all eight. For 80 the
    // console line is the general table text and the log gets each detail. Code 99 lies beyond the
    // last table code 91, so its number is shown instead of a text.
    seam().actions["gen_read_file"] = [] {
        report_warning(4, 58);
        report_warning(9, 58);
        report_warning(0, 58);
        report_warning_detail(0, 80, " net N1 has no active drive for access-id a");
        set_prepared_text(" net %s has no active drive for access-id %c", "N2", 'b');
        report_warning(0, 80);
        report_warning(2, 55);
        report_warning(6, 99);
        report_warning(6, 99);
    };
    write("board.gen", "");
    const RunResult r = run({"-l", path("board")});
    EXPECT_EQ(r.exit, 12);
    EXPECT_EQ(r.console, banner_text() + note + " Warning line 4 :  design name truncated\n"
                             " Warning :  found net(s) with no active drive for one or more access-id(s)\n"
                             " Warning line 2 :  channel freq is zero (default will be used)\n"
                             " Warning line 6 : warning code 99\n"
                             " Generating infrastructure tests\n" + kCompleted);
    // Banner, usage and the final line never reach the log.
    EXPECT_EQ(readFile(path("board.log")), note + " Warning line 4 :  design name truncated\n"
                                                  " Warning line 9 :  design name truncated\n"
                                                  " Warning :  design name truncated\n"
                                                  " Warning :  net N1 has no active drive for access-id a\n"
                                                  " Warning :  net N2 has no active drive for access-id b\n"
                                                  " Warning line 2 :  channel freq is zero (default will be used)\n"
                                                  " Warning line 6 : warning code 99\n"
                                                  " Warning line 6 : warning code 99\n"
                                                  " Generating infrastructure tests\n");
    EXPECT_EQ(last_warning_code(), 99);
}

TEST_F(QuorvelDriver, NoWarningNoteWhenInformationIsHidden)
{
    // -v hides both the note and the warning on the console, yet the exit code still tells of the
    // warning, and the log gets the note before the first warning line.
    seam().actions["gen_read_file"] = [] { report_warning(1, 51); };
    write("board.gen", "");
    const RunResult r = run({"-v", "-l", path("board")});
    EXPECT_EQ(r.exit, 12);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(readFile(path("board.log")),
              "\n Note: Warnings are displayed once per type\n"
              " (complete warnings are written to the log file if the -l option is defined)\n"
              " Warning line 1 :  already defined\n Generating infrastructure tests\n");
}

TEST_F(QuorvelDriver, MessageTables)
{
    // The table has one slot per code from 100 to 270, and these are spot checks along it: a
    // missing or extra entry would shift the later texts and show up at one of these codes. Some
    // texts begin with a blank, which is part of the printed line.
    EXPECT_EQ(compile_error_text(100), " syntax error");
    EXPECT_EQ(compile_error_text(125), "expected keyword ACCESS_DESCRIPTION");
    EXPECT_EQ(compile_error_text(252), "unexpected keyword </PROBE_NET_GROUP>, no preceeding <PROBE_NET_GROUP>.");
    EXPECT_EQ(compile_error_text(259), "unexpected keyword </PROBE_GROUP_LIST>, terminating <//SIDE> expected.");
    EXPECT_EQ(compile_error_text(268), " unexpected <R>pin-ref</R> order in PROBE_NET_GROUP (WIRING LIST)");
    EXPECT_EQ(compile_error_text(168), "");
    EXPECT_EQ(compile_error_text(234), "");
    EXPECT_STREQ(warning_text(50), " syntax warning");
    EXPECT_STREQ(warning_text(89), " 1149.6 testing no longer automatically enabled by \"*VD6_\" netname prefix");
    // Summary codes are 78 to 82 and 88. For these the console shows the table text and the log
    // the detail, so a wrong flag would put the detail of a single net on the console in place of
    // the general line.
    for (int code = 50; code <= 89; ++code)
        EXPECT_EQ(is_summary_warning(code), code == 78 || code == 79 || code == 80 || code == 81 || code == 82 || code == 88)
            << code;
}

// ---- Exit mapping --------------------------------------------------------------------------------

TEST_F(QuorvelDriver, EveryInternalCodeMapsToItsExitCodeAndFinalLine)
{
    // The rows sit at the edges of the ranges: 50 and 89 give 12, 100 and 268 give 13, while their
    // neighbours 49, 90, 99 and 269 come back unchanged. Low codes are mapped singly, and 3
    // becomes 1 while 1 becomes 6, so a status must not be mapped twice.
    struct Case {
        int status, exit;
        bool completed;
    } cases[] = {
        {0, 0, true},    {1, 6, false},   {2, 2, false},    {3, 1, false},    {4, 2, false},   {5, 3, false},
        {6, 7, false},   {7, 7, false},   {8, 8, false},    {9, 4, false},    {10, 5, false},  {11, 14, false},
        {12, 11, false}, {13, 10, false}, {14, 14, false},  {49, 49, false},  {50, 12, true},  {89, 12, true},
        {90, 90, false}, {99, 99, false}, {100, 13, false}, {268, 13, false}, {269, 269, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map_exit_code(c.status), c.exit) << c.status;
        // The status is returned by the generating phase and goes through the whole driver, so the
        // mapped exit code and the final line are checked together. Among these rows only 0, 50
        // and 89 count as completed.
        seam().results["generate_infrastructure_tests"] = c.status;
        const RunResult r = run({"-h", path("board")});
        EXPECT_EQ(r.exit, c.exit) << c.status;
        EXPECT_EQ(r.console, " Generating infrastructure tests\n" + (c.completed ? kCompleted : kAborted)) << c.status;
    }
    EXPECT_EQ(map_exit_code(-1), -1);
}

TEST_F(QuorvelDriver, AWarningMakesACompletedRunEndWithTwelve)
{
    // The phase itself returns 0 and only reports a warning, which the driver turns into exit code
    // 12. -v hides the text without changing that code.
    seam().actions["compile_application_file"] = [] { report_warning(0, 59); };
    RunResult r = run({"-h", "-v", path("board"), path("test")});
    EXPECT_EQ(r.exit, 12);
    EXPECT_EQ(r.console, "");
    r = run({"-h", path("board"), path("test")});
    EXPECT_EQ(r.exit, 12);
    EXPECT_EQ(r.console, "\n Note: Warnings are displayed once per type\n"
                         " (complete warnings are written to the log file if the -l option is defined)\n"
                         " Warning :  no vectors found in config\n" + kCompleted);
    // An error after a warning keeps its own code.
    seam().results["compile_application_file"] = 100;
    // The action still reports its warning and the phase now returns 100 as well. 100 maps to 13,
    // so the warning must not replace a failing status with 12.
    EXPECT_EQ(run({"-h", "-v", path("board"), path("test")}).exit, 13);
}

// ---- Banner and usage ----------------------------------------------------------------------------

TEST_F(QuorvelDriver, FamilyNamesOfThisBuild)
{
    const std::string family = "58x2";
    EXPECT_EQ(program_file_name(), "quorvel" + family);
    EXPECT_EQ(program_version_text(), (family == "5820" ? "QUORVEL5820" : "QUORVEL58x2") + std::string(" 2.1.3.10 - 20210709 Win32/QX"));
    // The 22 characters cover the usage heading: 9 up to the blank after the colon, 11 for
    // quorvel58x2 and two line ends.
    EXPECT_EQ(usage_text().substr(0, 22), "\n usage: quorvel" + family + "\n\n");
    EXPECT_EQ(compiler_family() == Family::QV5820, family == "5820");
}

// ---- Converter -----------------------------------------------------------------------------------

// The arguments zembrel received, as it records them on the comment line of the CNN file.
std::string recordedArguments(const std::string& cnn)
{
    // The mark is 9 characters long and a blank follows it, so the arguments start 10 further on
    // and run to the end of the line. A text without the mark gives an empty string, which fails
    // the comparison in the caller.
    const std::size_t at = cnn.find("! zembrel");
    if (at == std::string::npos)
        return {};
    return cnn.substr(at + 10, cnn.find('\n', at) - at - 10);
}

TEST_F(QuorvelDriver, ConverterArgumentVectors)
{
    // Both folders and the test name hold a blank. Each recorded argument stands in angle
    // brackets, so a path broken at its blank would show as two arguments.
    write("b d/board.gen", "DESIGN pcb\n");
    write("b d/board.con", "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\n TAP1\nEND_TESTER_CHANNEL\n");
    const std::string gen = path("b d/board.gen");
    const std::string senthik = path("t e/my test.senthik");
    fs::create_directories(path("t e"));
    // -h, -Xu, -t4 and a verbosity are passed in each row; the rest depends on the settings. The
    // default start state is passed as -start=TLR, whereas RTI passes nothing. TLR_TRST is passed
    // as TLR for both start and end, and RTI_NP and -nP both become -np. The row with five options
    // gives -v2 last and finds it fourth, so the driver fixes the order.
    struct Case {
        std::vector<std::string> options;
        bool test;
        std::string recorded;
    } cases[] = {
        {{}, true, "<-h> <-Xu> <-t4> <-v1> <-start=TLR>"},
        {{"-v2"}, true, "<-h> <-Xu> <-t4> <-v2> <-start=TLR>"},
        {{"-ve"}, true, "<-h> <-Xu> <-t4> <-v2> <-start=TLR>"},
        {{"-v"}, true, "<-h> <-Xu> <-t4> <-v1> <-start=TLR>"},
        {{"-nm"}, true, "<-h> <-Xu> <-t4> <-v1> <-nm> <-start=TLR>"},
        {{"-np"}, true, "<-h> <-Xu> <-t4> <-v1> <-np> <-start=TLR>"},
        {{"-nP"}, true, "<-h> <-Xu> <-t4> <-v1> <-np> <-start=TLR>"},
        {{"-start=RTI"}, true, "<-h> <-Xu> <-t4> <-v1>"},
        {{"-start=RTI_NP"}, true, "<-h> <-Xu> <-t4> <-v1> <-np>"},
        {{"-start=TLR_TRST", "-end=TLR_TRST"}, true, "<-h> <-Xu> <-t4> <-v1> <-start=TLR> <-end=TLR>"},
        {{"-end=TLR"}, true, "<-h> <-Xu> <-t4> <-v1> <-start=TLR> <-end=TLR>"},
        {{"-driveonlycnn"}, true, "<-h> <-Xu> <-t4> <-v1> <-start=TLR> <-driveonly>"},
        {{"-nm", "-nP", "-end=TLR", "-driveonlycnn", "-v2"}, true,
         "<-h> <-Xu> <-t4> <-v2> <-nm> <-np> <-start=TLR> <-end=TLR> <-driveonly>"},
        {{}, false, "<-h> <-Xu> <-t4> <-v1> <-start=TLR>"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), {"-h", "-c"});
        args.push_back(path("b d/board"));
        if (c.test)
            args.push_back(path("t e/my test"));
        // CNN files of earlier rows are removed, otherwise a leftover file could pass the
        // existence check even if the converter wrote nothing.
        fs::remove(path("t e/my test.cnn"));
        fs::remove(path("b d/infra.cnn"));
        const RunResult r = run(args);
        EXPECT_EQ(r.exit, 0) << r.console;
        // The CNN file lands where the driver reads it.
        const std::string cnn = c.test ? path("t e/my test.cnn") : path("b d/infra.cnn");
        // In a test run the CNN file takes the folder and base of the senthik file; in an
        // infrastructure run it is infra.cnn beside the GEN file. The name the converter writes
        // and the name the driver reads must agree.
        EXPECT_EQ(seam().cnnName, cnn);
        ASSERT_TRUE(seam().cnnExisted) << c.recorded;
        EXPECT_EQ(recordedArguments(seam().cnnText), c.recorded + " <" + gen + ">" + (c.test ? " <" + senthik + ">" : ""));
        // The CNN file starts with content from both inputs: the design name pcb from the GEN file
        // and TRST_FREE from the CON file. The record of the arguments follows.
        EXPECT_TRUE(seam().cnnText.starts_with("SYNTAX_VERSION 1.2\nDESIGN pcb\nREVISION 1.0\nTRST_FREE\n! zembrel "));
        EXPECT_TRUE(g_options.cnn_read);
        const auto& calls = seam().calls;
        // A CNN file that was read takes the place of the default channel map, so only one of the
        // two phases may appear.
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "apply_default_channel_map"), calls.end());
        EXPECT_NE(std::find(calls.begin(), calls.end(), "cnn_read_file"), calls.end());
    }
}

TEST_F(QuorvelDriver, IdentityConnectionFileIsTreatedAsAbsent)
{
    write("board.gen", "DESIGN pcb\n");
    write("board.con", "CON_SYNTAX_VERSION 1.0\n");
    // The CNN file is produced and read, but the seam then calls it an identity. The driver must
    // go on as if there were none: cnn_read ends up false and the default channel map is applied
    // after all.
    seam().identity = true;
    const RunResult r = run({"-h", "-c", path("board")});
    EXPECT_EQ(r.exit, 0) << r.console;
    EXPECT_FALSE(g_options.cnn_read);
    EXPECT_EQ(seam().calls, (std::vector<std::string>{"gen_read_file", "cnn_read_file", "cnn_is_identity",
                                                      "apply_default_channel_map", "generate_infrastructure_tests",
                                                      "Quorvel_bsx_close_temp_files"}));
}

TEST_F(QuorvelDriver, UplRunDoesNotStartTheConverter)
{
    // -u wins over -c: the setting is cleared and no name reaches the CNN reader. The UPL name is
    // built from the second file, not from the board.
    const RunResult r = run({"-h", "-c", "-u", path("board"), path("test")});
    EXPECT_EQ(r.exit, 0) << r.console;
    EXPECT_FALSE(g_options.use_connection_file);
    EXPECT_EQ(g_options.upl_name, path("test.upl"));
    EXPECT_TRUE(seam().cnnName.empty());
}

TEST_F(QuorvelDriver, ConverterFailureEndsWithExitOne)
{
    write("board.gen", "DESIGN pcb\n"); // no board.con
    seam().results["cnn_read_file"] = 0;
    RunResult r = run({"-h", "-c", path("board"), path("test")});
    EXPECT_EQ(r.exit, 1);
    // Two lines are expected: the reason, naming the CON file, and then the exit code 3 of the
    // converter. That number is not passed on; the run itself ends with 1.
    EXPECT_EQ(r.console, " ZEMBREL: CON file \"" + path("board.con") + "\" not found\n"
                         " ZEMBREL exited with error code 3\n" + kAborted);
    EXPECT_TRUE(seam().cnnName.empty());
    // -v2 silences both, the exit code stays.
    r = run({"-h", "-c", "-v2", path("board"), path("test")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.console, "");
    // -v keeps the error lines, hides the final line.
    r = run({"-h", "-c", "-v", path("board"), path("test")});
    EXPECT_EQ(r.console, " ZEMBREL: CON file \"" + path("board.con") + "\" not found\n"
                         " ZEMBREL exited with error code 3\n");
}

TEST_F(QuorvelDriver, MissingConverterEndsWithExitOne)
{
    fs::create_directories(path("empty"));
    ::setenv("BST64", path("empty").c_str(), 1);
    ::setenv("VOV32", path("empty").c_str(), 1);
    // The current folder is never searched, even when it holds a zembrel.
    const fs::path cwd = fs::current_path();
    // A working converter is placed in the folder that becomes current. If that folder were
    // searched, the run would find it and the spawn failure would not appear.
    fs::copy_file(std::string(QV_BINARY_DIR) + "/bin/zembrel", path("zembrel"));
    fs::current_path(dir);
    const RunResult r = run({"-h", "-c", path("board")});
    // TearDown deletes this folder, so it must no longer be the current one of the process by
    // then.
    fs::current_path(cwd);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.console, " Spawn of \"" + (fs::path(QV_BINARY_DIR) / "tests" / "zembrel").string() + "\" failed\n" + kAborted);
}

TEST_F(QuorvelDriver, ConverterFoundThroughVov32)
{
    write("board.gen", "DESIGN pcb\n");
    write("board.con", "CON_SYNTAX_VERSION 1.0\n");
    // BST64 is set but leads to a folder without a converter, so the search has to go on to VOV32
    // instead of stopping at the first variable that is set. SetUp puts both variables back for
    // the next test.
    fs::create_directories(path("empty"));
    ::setenv("BST64", path("empty").c_str(), 1);
    ::setenv("VOV32", (std::string(QV_BINARY_DIR) + "/bin").c_str(), 1);
    const RunResult r = run({"-h", "-c", path("board")});
    EXPECT_EQ(r.exit, 0) << r.console;
    EXPECT_TRUE(seam().cnnExisted);
}

} // namespace
