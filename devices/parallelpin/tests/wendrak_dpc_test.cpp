// The DPC interpreter and the plug-in loading of the parallel-pin module, on its objects, with the
// simulation's plug-ins driving the board of a simulated controller.
#include "wendrakinternal.h"

#include <controllersim/controllersim.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace wendrak;

namespace {

// Gives an empty string when the file does not exist, so a log that was never written compares
// like an empty one.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own folder and a simulator holding one controller. start() then loads the
// plug-in through a generated script and leaves the run at its first step, ready for
// executeDpcStep().
class WendrakDpc : public ::testing::Test
{
protected:
    fs::path folder;
    std::vector<std::string> messages;
    CmdExec cmd{};

    void SetUp() override
    {
        // Test name and process id together keep tests that run in parallel processes out of each
        // other's folders.
        folder = fs::temp_directory_path() /
                 ("wendrak_dpc_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::string error;
        auto &sim = controllersim::Simulator::instance();
        // The simulator is one instance for the whole process, so controllers of an earlier test
        // have to go first.
        sim.clear();
        ASSERT_TRUE(sim.loadText("PCI5820_0 pci type=QV5820 board=" QV_BOARD "\n", folder.string(), &error)) << error;
        // The lambda captures nothing; it reaches the fixture through the user pointer set below.
        cmd.message = [](void *user, const EngineMessage *m) {
            static_cast<WendrakDpc *>(user)->messages.push_back(m->text);
            return 0;
        };
        cmd.messageUserData = this;
        cmd.level = 5;
        resetLastError();
    }
    void TearDown() override
    {
        // The environment outlives the test, and the script it names is about to be deleted with
        // the folder.
        unsetenv("QVPRPN_SCRIPT");
        fs::remove_all(folder);
    }

    std::string file(const std::string &name, const std::string &content)
    {
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the path is handed out.
        std::ofstream(folder / name) << content;
        return (folder / name).string();
    }

    std::string log() { return readFile(folder / "calls.log"); }

    // A run whose plug-in (tester 1) names the DPC file with this content.
    void start(wendrak::Run &run, const std::string &dpc, const std::string &extraScript = "")
    {
        file("run.dpc", dpc);
        // Tester pins 1 and 2 are wired to nets N0 and N1; extraScript comes after these lines.
        file("script", "log " + (folder / "calls.log").string() + "\ndpc " + (folder / "run.dpc").string() +
                           "\npin 1 N0\npin 2 N1\n" + extraScript);
        setenv("QVPRPN_SCRIPT", (folder / "script").c_str(), 1);
        // The trailing slash belongs to the value: the plug-in's file name follows it directly.
        run.folder = std::string(QV_LIB_DIR) + "/";
        run.cmd = &cmd;
        ASSERT_EQ(loadPlugin(run, 1), 0) << lastError();
        // The path comes from the block filled while the plug-in loaded, which makes loading a
        // precondition of opening.
        run.dpc = std::fopen(run.block.dpcFile, "r");
        ASSERT_NE(run.dpc, nullptr);
        run.result = std::fopen((folder / "result.dpe").c_str(), "w");
        ASSERT_EQ(executeDpcStep(run), 0) << lastError(); // the lines before the first step
    }
};

} // namespace

TEST_F(WendrakDpc, StepsDriveAndSenseTheBoard)
{
    wendrak::Run run;
    start(run, "SYNTAX_VERSION 1.2\nPARALLEL_PIN_TESTER_TYPE IN-CIRCUIT\n"
               "1:\nIH\"(1 N0),\"\nOH\"(1 N0, 2 N1).\"\nEND_VECTOR 1\n"
               "2:\nSET_PROBE_POSITION \"A 7\"\nIL\"(1 N0)\"\nOL\"(1 N0).\"\n"
               "3:\nIL\"(1 N0),\"\nOH\"(1 N0).\"\nOX\"(2 N1)\"\nEND_VECTOR 2\n");
    // The version is held in hundredths: 1.2 becomes 120.
    EXPECT_EQ(run.header.versionNumber, 120u);
    EXPECT_EQ(run.block.dpcStep, 1u);
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(executeDpcStep(run), 0) << lastError();
        // The caller keeps this count, without the header call in start(). After three steps it is
        // 3, and the mismatch error below names step 4, one more than the count.
        ++run.executedSteps;
    }
    // Step 2's IL was not strobed: the level stays high and OL fails; step 3 drives it low.
    EXPECT_EQ(log(), "InitPlugin tester 1 value 0 options 0\nCheckDpcHeader 120 IN-CIRCUIT\nCheckBsxHeader\n"
                     "IH 1 step 1\nIStrobe step 1\nOH 1 N0 step 1\nOH 2 N1 step 1\nOStrobe step 1\n"
                     "SetProbePosition A 7\nIL 1 step 2\nOL 1 N0 step 2\nOStrobe step 2\n"
                     "IL 1 step 3\nIStrobe step 3\nOH 1 N0 step 3\nOStrobe step 3\nOX 2 N1 step 3\n");
    // Closing flushes the lines to disk before they are read back; the null pointer keeps the
    // closed stream from being used again.
    std::fclose(run.result);
    run.result = nullptr;
    // Step 1 adds no line because both pins read high, and OX adds none because it compares
    // nothing. The last line says vector 3 although that step's END_VECTOR says 2.
    EXPECT_EQ(readFile(folder / "result.dpe"), "VECTOR    2  PAR N0 1\nVECTOR    3  PAR N0 1\n");
    // A failed compare is no error of the step: steps 2 and 3 returned 0, and the failure shows
    // here and in the result file.
    EXPECT_TRUE(run.failRun);
    // The file is at its end: one more step is one too many.
    EXPECT_EQ(executeDpcStep(run), 2);
    EXPECT_EQ(lastError(), " Error #PC01 : unexpected end of DPC file, BSX / DPC file step count mismatch in step 4 "
                           "and vector 3");
    EXPECT_EQ(releasePlugin(run), 0);
}

TEST_F(WendrakDpc, StepLinesAndTheirErrors)
{
    // An empty error means the step must return 0. The refused lines expect no calls, since a line
    // is checked to its end before the plug-in drives or senses a pin.
    const struct {
        const char *name;
        std::string dpc; // lines of step 1 (version 1.2 unless the text starts with a label)
        std::string error;
        std::string calls; // the log lines after the header checks
    } cases[] = {
        {"strobe", "IH\"(1 N0),\"\n", "", "IH 1 step 1\nIStrobe step 1\n"},
        {"no strobe", "IH\"(1 N0)\"\n", "", "IH 1 step 1\n"},
        {"lower case", "ih\"(1 N0, 2 N1),\"\n", "", "IH 1 step 1\nIH 2 step 1\nIStrobe step 1\n"},
        {"full stop after input", "IH\"(1 N0).\"\n",
         " Error #PC23 : unexpected character '.', expected ',' on line 4 of DPC file", ""},
        {"full stop, no quote", "IH\"(1 N0).\n",
         " Error #PC21 : unexpected character '.', expected '\"' on line 4 of DPC file", ""},
        {"comma after output", "OH\"(1 N0),\"\n",
         " Error #PC25 : unexpected character ',', expected '.' on line 4 of DPC file", ""},
        {"no closing quote", "OH\"(1 N0).x\n",
         " Error #PC27 : unexpected character 'x', expected '\"' on line 4 of DPC file", ""},
        {"syntax", "HELLO\n", " Error #PC17 : syntax error on line 4 of DPC file", ""},
        {"command", "XY\"(1 N0)\"\n", " Error #PC18 : invalid command \"XY\" on line 4 of DPC file", ""},
        {"input item", "IZ\"(1)\"\n",
         " Error #PC29 : invalid pin name / pin id combination on line 4 of DPC file", ""},
        {"output item", "OX\"(1 N0 x)\"\n",
         " Error #PC30 : invalid pin name / pin id combination on line 4 of DPC file", ""},
        // A position longer than 255 characters: the character after it is no double quote.
        {"probe quote", "SET_PROBE_POSITION \"" + std::string(256, 'A') + "\n",
         " Error #PC15 : unexpected character 'A', expected '\"' on line 4 of DPC file", ""},
        {"rewind", "IZ\"(1 N0)\"\nREWIND\nIH\"(1 N0)\"\n", "", "IZ 1 step 1\n"},
        {"label", "2;\n", " Error #PC12 : unexpected character ';', expected ':' on line 4 of DPC file", ""},
        {"label code", "2\x02\n", " Error #PC13 : unexpected ASCII code 0x02, expected ':' on line 4 of DPC file", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, calls of the previous case could satisfy the checks of this one.
        fs::remove(folder / "calls.log");
        resetLastError();
        wendrak::Run run;
        start(run, "SYNTAX_VERSION 1.2\nPARALLEL_PIN_TESTER_TYPE IN-CIRCUIT\n1:\n" + c.dpc);
        const int32_t result = executeDpcStep(run);
        EXPECT_EQ(result, c.error.empty() ? 0 : 2);
        EXPECT_EQ(lastError(), c.error.empty() ? "No error" : c.error);
        const std::string calls = log();
        const std::string header = "CheckBsxHeader\n";
        // CheckBsxHeader is the last call logged by start(), so what follows it belongs to the
        // step under test.
        EXPECT_EQ(calls.substr(calls.find(header) + header.size()), c.calls);
        // REWIND ends the step and sets the step number back to 0; the IH line after it is not
        // executed, as the log shows.
        if (std::string(c.name) == "rewind") {
            EXPECT_EQ(run.block.dpcStep, 0u);
        }
        releasePlugin(run);
    }
    // Without a syntax line the file has version 100: END_VECTOR is no command of it.
    resetLastError();
    wendrak::Run run;
    start(run, "1:\nEND_VECTOR 1\n");
    EXPECT_EQ(run.header.versionNumber, 100u);
    // The tester type also has a default when its header line is absent.
    EXPECT_STREQ(run.header.testerType, "IN-CIRCUIT");
    EXPECT_EQ(executeDpcStep(run), 2);
    EXPECT_EQ(lastError(), " Error #PC17 : syntax error on line 2 of DPC file");
    releasePlugin(run);
}

TEST_F(WendrakDpc, PluginLoading)
{
    // The order matters: the position in this list gives the error number expected for a missing
    // function.
    const char *functions[] = {"IH", "IL", "IZ", "IStrobe", "OH", "OL", "OX", "OStrobe",
                               "SetProbePosition", "CheckDpcHeader", "CheckBsxHeader", "ExitPlugin"};
    const std::string plugin = std::string(QV_LIB_DIR) + "/libQvPrPn01.so";
    // The exited field tells whether the log must show a call of ExitPlugin after the failed load.
    struct Case {
        std::string script;
        std::string error;
        bool exited;
    };
    // A failed InitPlugin is not followed by ExitPlugin, while a wrong tester type is found after
    // a successful one and is. Result 3 still makes the load return 2 but leaves the last error
    // untouched.
    std::vector<Case> cases = {
        {"init 1\n", " Error #LP04 : initializing parallel pin plugin '" + plugin + "' failed", false},
        {"init 3\n", "No error", false},
        {"type 2\n", " Error #LP05 : invalid tester type2 in parallel pin plugin '" + plugin + "', expected type1", true},
    };
    // Index 0 (IH) expects #LP06 and index 11 (ExitPlugin) #LP17; the extra "0" pads the numbers
    // below 10. ExitPlugin is called for each missing function but itself.
    for (int i = 0; i < 12; ++i)
        cases.push_back({std::string("null ") + functions[i] + "\n",
                         " Error #LP" + std::string(i < 4 ? "0" : "") + std::to_string(6 + i) + " : no address found for function '" + functions[i] +
                             "' in parallel pin plugin '" + plugin + "'",
                         i != 11});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        fs::remove(folder / "calls.log");
        file("script", "log " + (folder / "calls.log").string() + "\n" + c.script);
        setenv("QVPRPN_SCRIPT", (folder / "script").c_str(), 1);
        resetLastError();
        wendrak::Run run;
        run.folder = std::string(QV_LIB_DIR) + "/";
        EXPECT_EQ(loadPlugin(run, 1), 2);
        EXPECT_EQ(lastError(), c.error);
        // A failed load must leave no library handle in the run.
        EXPECT_EQ(run.library, nullptr);
        EXPECT_EQ(log().find("ExitPlugin") != std::string::npos, c.exited);
    }
    // A missing plug-in file, and a library that is no plug-in.
    wendrak::Run missing;
    missing.folder = folder.string() + "/";
    resetLastError();
    EXPECT_EQ(loadPlugin(missing, 4), 2);
    EXPECT_EQ(lastError(), " Error #LP01 : Loading parallel pin plugin '" + folder.string() + "/libQvPrPn04.so' failed");
    // A real shared library under a plug-in's name loads, so the failure moves on from #LP01 to
    // the lookup of the init function, #LP02.
    fs::copy_file(std::string(QV_LIB_DIR) + "/libwendrak5820.so", folder / "libQvPrPn05.so");
    resetLastError();
    EXPECT_EQ(loadPlugin(missing, 5), 2);
    EXPECT_EQ(lastError(), " Error #LP02 : retrieving function 'QvPrPn_InitPlugin' of parallel pin plugin '" +
                               folder.string() + "/libQvPrPn05.so' failed");

    // A plug-in whose ExitPlugin fails: the release fails with #UP01.
    file("script", "exit 1\n");
    setenv("QVPRPN_SCRIPT", (folder / "script").c_str(), 1);
    resetLastError();
    wendrak::Run run;
    run.folder = std::string(QV_LIB_DIR) + "/";
    // These run flags must arrive in the block as the plug-in's own option bits, checked after the
    // load.
    run.becFlags = BecFlag_PluginOption1 | BecFlag_LeaveOn;
    ASSERT_EQ(loadPlugin(run, 1), 0);
    EXPECT_EQ(run.block.options, unsigned(QvPrPnOption_Option1 | QvPrPnOption_LeaveOn));
    EXPECT_EQ(run.block.pluginValue, 0x5820u);
    EXPECT_EQ(releasePlugin(run), 2);
    EXPECT_EQ(lastError(), " Error #UP01 : 'ExitPlugin' function of parallel pin plugin '" + plugin + "' failed");
}
