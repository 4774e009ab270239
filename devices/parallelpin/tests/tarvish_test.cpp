// The pattern module through its exports: a pattern of x5.board's TAP 1 with two parallel-pin
// vectors whose pin actions drive and sense the board's nets N0 and N1 (N1 has a pull-up).
#include <parallelpin/becp.h>

#include <enginecontext.h>
#include <pirrel/pirrelsim.h>
#include <uskarn/uskarn.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the pattern module through BECp_ExecuteEx and judges it by its return code, the messages it
// sends and the call logs of the simulated libraries beneath it. The fixture writes a board, a
// pattern and a pin file into a fresh folder, points the call data at them and clears the logs; a
// test then changes data, files or environment variables and runs. Faults and version changes
// travel through the environment, which the whole process shares, so they have to be removed
// before the next test.
std::string read(const std::string& file)
{
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// RTLD_NOLOAD yields a handle only if the library is already in the process. This therefore reads
// the log of the very instance the run used, and gives "" when no run loaded it.
std::string stepLog()
{
    void* lib = ::dlopen((std::string(QV_LIB_DIR) + "/libmirvost.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        return "";
    auto get = reinterpret_cast<const char* (*)()>(::dlsym(lib, "MirvostSim_Log"));
    // Copied into a string before dlclose gives back the reference, as the text belongs to the
    // library.
    const std::string text = get ? get() : "";
    ::dlclose(lib);
    return text;
}

class Tarvish : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, which takes a writable array rather
        // than a literal.
        char folder[] = "/tmp/tarvish_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir = folder;
        // Values may be left by the calling shell or an earlier test; StepsAndVectorAnswers, for
        // one, leaves USKARN_INJECT set when it ends.
        for (const char* name : {"USKARN_INJECT", "MIRVOST_ANSWER", "JUNDAR_LIB_VERSION"})
            ::unsetenv(name);
        writeBoard("");
        // The two PARVECTOR numbers select the VECTOR lines of the pin file below, so the two
        // files must be changed together.
        std::ofstream(path("x5.pat")) << "PATTERN 1.0\nGEN_FILE x5\nSENTHIK_FILE x5.senthik\nBODY\nRESET\n"
                                         "IR 9 TDI 1FF\nDR 2 TDI 0 TDO 0\nPARVECTOR 1\nPARVECTOR 2\nEND\n";
        std::ofstream(path("pins.txt")) << "# vector 1 drives N0 low and senses it; vector 2 senses the pull-up on N1\n"
                                           "VECTOR 1 DRIVE N0 0\nVECTOR 1 SENSE N0 0\nVECTOR 2 SENSE N1 1\n";
        pins = path("pins.txt");
        pattern = path("x5.pat");
        data.controllerKind = "boardsim";
        data.interfaceName = "x";
        data.patternFile = pattern.c_str();
        data.tester = 7;
        data.initValue = pins.c_str();
        context.verbosity = 5;
        // The callback is a plain function pointer and its lambda can capture nothing; the fixture
        // reaches it through this pointer.
        context.messageUserData = this;
        context.messageCallback = [](void* user, const EngineMessage* m) -> int {
            auto* t = static_cast<Tarvish*>(user);
            t->messages.push_back({m->kind, m->value, m->text ? m->text : ""});
            return 0;
        };
        // Logging is switched on before the clearing, so that calls() finds entries of this test
        // alone.
        PirrelSim_SetCallLog(1);
        PirrelSim_ClearCallLog();
        UskarnSim_ClearLog();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Writes the stock board with the fault as its last line. The file is truncated each time, so
    // a new fault replaces the former one, and the temporary stream closes it before the variable
    // is set.
    void writeBoard(const std::string& fault)
    {
        std::ofstream(path("x5.board")) << read(QV_BOARD) << fault << "\n";
        ::setenv("PIRREL_BOARD", path("x5.board").c_str(), 1);
    }
    std::vector<std::string> calls(const std::string& op) const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i) {
            const std::string line = PirrelSim_CallLogLine(i);
            // Tests for a line that begins with the operation. The bracket makes the whole name
            // match, not just the start of a longer one.
            if (line.rfind(op + "(", 0) == 0)
                out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const auto& m : messages)
            if (m.kind == 0)
                out.push_back(m.text);
        return out;
    }

    // Keeps its own copy of the text, so the tests do not depend on the engine's pointer after the
    // callback has returned.
    struct Message {
        int kind, value;
        std::string text;
    };
    // The call data holds c_str() pointers into pins and pattern; changing either string during a
    // test would leave those pointers dangling.
    std::string dir, pins, pattern;
    BECpData data{};
    EngineContext context{};
    std::vector<Message> messages;
};

TEST_F(Tarvish, VectorsPassAndFail)
{
    EXPECT_EQ(BECp_ExecuteEx(&data, &context), 0) << ::testing::PrintToString(errors());
    EXPECT_STREQ(data.genFile, "x5");
    EXPECT_STREQ(data.senthikFile, "x5.senthik");
    // The log is compared as a whole, so an extra, missing or reordered plug-in call fails the
    // test, not only a wrong vector result.
    EXPECT_EQ(std::string(UskarnSim_Log()),
              "LoadPlugin 7\nInitPlugin\nOpenDpcFile " + pins + "\nExecDpcVector 1 = 0\nExecDpcVector 2 = 0\n"
              "CloseDpcFile context\nExitPlugin\nFreePlugin\n");
    EXPECT_EQ(context.messageUserData, this);

    // A net stuck under a sensed pin fails its vector.
    writeBoard("fault stuck N1 0");
    // Cleared so that the search below sees the second run alone. The answer 1 stands for a failed
    // vector, as against 2 for the errors in the tests further down.
    messages.clear();
    EXPECT_EQ(BECp_ExecuteEx(&data, &context), 1);
    bool reported = false;
    for (const auto& m : messages)
        reported = reported || m.text == "Parallel pin N1: expected 1, read 0";
    EXPECT_TRUE(reported);

    // Without inputs the fields read "--".
    std::ofstream(path("bare.pat")) << "PATTERN 1.0\nBODY\nRESET\nEND\n";
    // Needs a name of its own: c_str() of a temporary would dangle by the time of the call. The
    // data still holds "x5" from the runs before, so "--" also shows that the fields are written
    // anew.
    const std::string bare = path("bare.pat");
    data.patternFile = bare.c_str();
    EXPECT_EQ(BECp_ExecuteEx(&data, &context), 0);
    EXPECT_STREQ(data.genFile, "--");
    EXPECT_STREQ(data.senthikFile, "--");
}

TEST_F(Tarvish, ControllerCalls)
{
    struct Case {
        const char* kind;
        const char* opened;
    } cases[] = {{"FT2232", "open_sfl(\"USB0\") = 0"}, {"ft2232", "open_sfl(\"USB0\") = 0"},
                 {"5806", "open_sfl(\"USB0\") = 0"},   {"5820", "open_sfl(\"PCI0\") = 0"}};
    // With no interface name given, the name in the open call has to follow from the controller
    // kind: "USB0" for three of the cases, "PCI0" for 5820. The lower-case entry checks that
    // letter case does not matter.
    data.interfaceName = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PirrelSim_ClearCallLog();
        data.controllerKind = c.kind;
        EXPECT_EQ(BECp_ExecuteEx(&data, &context), 0) << ::testing::PrintToString(errors());
        // ASSERT rather than EXPECT, because the next line reads element 0.
        ASSERT_EQ(calls("open_sfl").size(), 1u);
        EXPECT_EQ(calls("open_sfl")[0], c.opened);
        // The fixture sets no frequency, so 1000 is what a zero in the data turns into; 5000 is
        // given further down and passed on as it is.
        EXPECT_EQ(calls("set_scan_frequency"), std::vector<std::string>{"set_scan_frequency(1000) = 0"});
        EXPECT_EQ(calls("close_sfl").size(), 1u);
    }
    // Voltages, TAP voltages per TAP of the mask, the frequency as given, TAPs left enabled.
    PirrelSim_ClearCallLog();
    // The runs of the loop may have logged CloseDpcFile, which the last check of this test
    // requires to be absent.
    UskarnSim_ClearLog();
    data.controllerKind = "boardsim";
    data.supplyVoltage = 33;
    // Bits 0 and 1 select the first two entries, reported as TAPs 1 and 2: entry 0 with 25 becomes
    // set_tap_voltage(1, 25, 12), the 12 being the threshold. Entry 2 would need bit 0x4.
    data.tapVoltageMask = 0x3;
    data.tapVoltage[0] = 25;
    data.tapVoltage[1] = 18;
    data.tapVoltage[2] = 30; // not in the mask
    data.threshold = 12;
    data.frequency = 5000;
    data.flags = BECp_KeepTapsEnabled;
    EXPECT_EQ(BECp_ExecuteEx(&data, &context), 0) << ::testing::PrintToString(errors());
    EXPECT_EQ(calls("set_voltage"), std::vector<std::string>{"set_voltage(33) = 0"});
    // The outer parentheses keep the preprocessor from taking the comma between the two strings as
    // the end of a macro argument.
    EXPECT_EQ(calls("set_tap_voltage"),
              (std::vector<std::string>{"set_tap_voltage(1, 25, 12) = 0", "set_tap_voltage(2, 18, 12) = 0"}));
    EXPECT_EQ(calls("set_scan_frequency"), std::vector<std::string>{"set_scan_frequency(5000) = 0"});
    // With the TAPs kept enabled the session is suspended instead of closed, and the DPC file is
    // not closed either.
    EXPECT_EQ(calls("suspend_sfl").size(), 1u);
    EXPECT_TRUE(calls("close_sfl").empty());
    EXPECT_EQ(std::string(UskarnSim_Log()).find("CloseDpcFile"), std::string::npos);
}

TEST_F(Tarvish, StepsAndVectorAnswers)
{
    data.flags = BECp_SingleStep;
    EXPECT_EQ(BECp_ExecuteEx(&data, &context), 0) << ::testing::PrintToString(errors());
    const std::string log = stepLog();
    EXPECT_NE(log.find("StepInit mode=134217728 gen=x5.gen senthik=x5.senthik userdata=2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("StepExec vector=1 count=1 userdata=2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("StepExec vector=2 count=2 userdata=2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("StepExit userdata=2\n"), std::string::npos) << log;
    EXPECT_EQ(context.messageUserData, this) << "the caller's user data is given back";
    int steps = 0;
    // Adds 1 for each message of kind 4 with a positive value, which has to come out as one for
    // each of the two vectors.
    for (const auto& m : messages)
        steps += m.kind == 4 && m.value > 0;
    EXPECT_EQ(steps, 2);

    // Any other answer of the plug-in for a vector is an error.
    data.flags = 0;
    messages.clear();
    ::setenv("USKARN_INJECT", "exec:5", 1);
    // The injected answer 5 is neither 0 nor 1, so the run has to end in 2, both as return code
    // and in the context.
    EXPECT_EQ(BECp_ExecuteEx(&data, &context), 2);
    EXPECT_EQ(errors().front(), "Dpc file execution error");
    EXPECT_EQ(context.result, 2);
}

TEST_F(Tarvish, Refusals)
{
    std::ofstream(path("rti.pat")) << "PATTERN 1.0\nSTART_STATE RTI\nBODY\nEND\n";
    const std::string rti = path("rti.pat");
    // Each case changes the data or the environment through its setup function and names the one
    // error expected. The start-state case must stay last, because the short-buffer check after
    // the loop reads its message.
    struct Case {
        const char* name;
        std::function<void(BECpData&)> setup;
        const char* error;
    } cases[] = {
        {"pattern library 2.0", [](BECpData&) { ::setenv("JUNDAR_LIB_VERSION", "2.0.3.1", 1); },
         "at least JUNDAR dll version 2.1.0.0 required"},
        {"no kind", [](BECpData& d) { d.controllerKind = nullptr; }, "no Controller defined"},
        {"unknown kind", [](BECpData& d) { d.controllerKind = "QV9999"; }, "Pirrel:  Qv" "QV9999" ".dll access error"},
        {"start state RTI", [&](BECpData& d) { d.patternFile = rti.c_str(); },
         "TAP Start State defined without ASSUME_TAPS_ENABLED option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so a missing or unknown kind does not carry over into the
        // next.
        BECpData d = data;
        c.setup(d);
        messages.clear();
        PirrelSim_ClearCallLog();
        UskarnSim_ClearLog();
        // The context is shared by the cases; without the reset, the 2 of the case before would
        // satisfy the check below.
        context.result = 0;
        EXPECT_EQ(BECp_ExecuteEx(&d, &context), 2);
        // Comparing the whole list also requires that no second error follows the first.
        EXPECT_EQ(errors(), std::vector<std::string>{c.error});
        EXPECT_EQ(context.result, 2);
        // Together with the empty plug-in log this shows that the refusal comes before the scan
        // session is opened or a plug-in is loaded.
        EXPECT_TRUE(calls("open_sfl").empty());
        EXPECT_EQ(std::string(UskarnSim_Log()), "");
        char text[1000];
        EXPECT_EQ(BECp_GetLastErrorMsg(text, sizeof text), 0);
        EXPECT_STREQ(text, c.error);
        ::unsetenv("JUNDAR_LIB_VERSION");
    }
    // Ten bytes hold nine characters and the terminator, so the last message is cut to "TAP
    // Start".
    char shortText[10];
    EXPECT_EQ(BECp_GetLastErrorMsg(shortText, 10), 0);
    EXPECT_STREQ(shortText, "TAP Start");
    EXPECT_EQ(BECp_GetLastErrorMsg(nullptr, 10), 2);
    EXPECT_EQ(BECp_GetLastErrorMsg(shortText, 0), 2);
}

// Older scan-function libraries, each in a process of its own (the library is linked): the test
// runs this program again with the older build first on the library path.
TEST_F(Tarvish, OlderScanLibraries)
{
    // Set only in the child process, where its value also chooses the mask: "1" gives 0x1, "0"
    // gives 0. Without this branch each child would start children of its own.
    if (const char* child = std::getenv("TARVISH_CHILD")) {
        data.tapVoltageMask = std::atoi(child) ? 0x1 : 0;
        data.tapVoltage[0] = 25;
        const int rc = BECp_ExecuteEx(&data, &context);
        std::printf("RESULT %d %s\n", rc, errors().empty() ? "" : errors().front().c_str());
        // _exit does not flush stdio, and output to a pipe is buffered, so without this the RESULT
        // line would be lost.
        std::fflush(stdout);
        ::_exit(0);
    }
    // The lines are searched as substrings: the first ends in a newline and pins the whole
    // message, the others only its beginning. "RESULT 0 " ends in the blank printed before an
    // empty error text.
    struct Case {
        const char* version;
        const char* mask;
        const char* line;
    } cases[] = {{"1.1", "0", "RESULT 2 Pirrel version 1.1.0.0 not supported\n"},
                 {"1.3", "1", "RESULT 2 Tap voltage setting not supported"},
                 {"1.3", "0", "RESULT 0 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " mask " + c.mask);
        // The link is resolved in this process, since in the shell /proc/self would mean the
        // shell. The filter limits the child to this test, and 2>&1 brings its error output into
        // the text shown on failure.
        const std::string command = "TARVISH_CHILD=" + std::string(c.mask) + " LD_LIBRARY_PATH='" + QV_LIB_DIR +
                                    "/pirrel-" + c.version + "' '" + std::filesystem::read_symlink("/proc/self/exe").string() +
                                    "' --gtest_filter=Tarvish.OlderScanLibraries 2>&1";
        std::FILE* p = ::popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
        // Searched rather than compared, as the test framework prints lines of its own before the
        // result.
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
}

} // namespace
