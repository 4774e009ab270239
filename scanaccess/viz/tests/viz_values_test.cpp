// Variable values, dynamic configurations, connection data and the tester TAPs of devices.
#include "viztestsupport.h"

#include "cnn/cnndata.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace viztest;

// Reads a driven value back through handle 1. The buffer starts zeroed and holds up to 15 digits
// plus the terminator; a failed read is reported under the variable's name, but the test goes on.
std::string driven(const char *configuration, const char *variable)
{
    char value[16] = {};
    EXPECT_EQ(Viz_GetDrivenValue(1, configuration, variable, value, sizeof value), 0) << variable;
    return value;
}

TEST_F(VizTest, ValueTextsOfANineCellVariable)
{
    // Without U3, CHAIN has U1's eight cells plus U2's one, nine in all. That takes three hex
    // digits, of which the first stands for a single cell.
    const std::string vdf = variant(kVdf, {{"U1 0..7; U2 0; U3 0..7;", "U1 0..7; U2 0;"}}, "nine.vdf");
    ASSERT_EQ(open(vdf), 1);
    VizDatabase *db = vizModule().slot;
    // Two digits, four digits, and three with one that is not hexadecimal: the text must have
    // exactly the length the cell count asks for, and leading zeros are no excuse for a fourth
    // digit.
    for (const char *bad : {"ff", "01ff", "1fg"}) {
        EXPECT_EQ(Viz_SetVariableValue(1, "ER", "CHAIN", bad), 2) << bad;
        EXPECT_EQ(db->statusCode, 13u) << bad;
    }
    EXPECT_EQ(db->text, "Error: Invalid variable value: CHAIN 1fg");
    // 00A is binary 0 0000 1010, so bits 1 and 3 are set. The lowest bit belongs to cell 1 of
    // CHAIN, which makes cells 2 and 4 drive 1. Upper-case digits are accepted and come back in
    // lower case.
    ASSERT_EQ(Viz_SetVariableValue(1, "ER", "CHAIN", "00A"), 0);
    EXPECT_EQ(driven("ER", "CHAIN"), "00a");
    EXPECT_EQ(driven("ER", "U1.7_W"), "1") << "cell 2 of CHAIN is U1's cell 1";
    EXPECT_EQ(driven("ER", "U1.6_W"), "0") << "cell 3 is U1's cell 2";
    // The words of the configuration: bits 1 and 3 of TAP1's DR data.
    EXPECT_EQ(Viz_ConfigTap(Viz_FindConfiguration(db, "ER"), 1)->drData[0] & 0xF, 0xA);
    ASSERT_EQ(Viz_SetVariableValue(1, "ER", "CHAIN", "1ff"), 0);
    EXPECT_EQ(driven("ER", "CHAIN"), "1ff");
    EXPECT_EQ(driven("ER", "U2.[0]_W"), "1") << "cell 9 is U2's bypass bit";

    // Three digits and the terminator fill these four bytes exactly; a size of 3 is refused
    // instead of cutting the value short.
    char buffer[4];
    EXPECT_EQ(Viz_GetDrivenValue(1, "ER", "CHAIN", buffer, 4), 0) << "digit count + 1";
    EXPECT_EQ(Viz_GetDrivenValue(1, "ER", "CHAIN", buffer, 3), 2);
    EXPECT_EQ(db->statusCode, 14u);
    EXPECT_EQ(db->text, "VIZ Error: ValueSize is to small");
    EXPECT_EQ(Viz_GetCapturedValue(1, "ER", "CHAIN", nullptr, 4), 2);
}

TEST_F(VizTest, LookupsAndTheirFailures)
{
    // U1.6_R is listed a second time for BYPASS only, on U1's bypass bit.
    const std::string vdf =
        variant(kVdf, {{"    VARIABLE \"U1.6_W\"", "    VARIABLE \"U1.6_R\" CONFIGS BYPASS; U1 0; END_VARIABLE\n    VARIABLE \"U1.6_W\""}},
                "twice.vdf");
    ASSERT_EQ(open(vdf), 1) << vizModule().errorText;
    VizDatabase *db = vizModule().slot;
    // Positions count from 0 along the TAP's data register. In ER, U1 takes up bits 0 to 7, so
    // U2's bypass bit is at 8. In BYPASS, U1 shrinks to one bit, and the second U1.6_R entry
    // answers with 0.
    EXPECT_EQ(Viz_GetVariablePosition(1, "U1.6_R", "ER"), 2);
    EXPECT_EQ(Viz_GetVariablePosition(1, "U1.6_R", "BYPASS"), 0) << "the namesake listed for BYPASS";
    EXPECT_EQ(Viz_GetVariablePosition(1, "U2.[0]_R", "ER"), 8);

    // The rows go from null arguments to unknown names to a known variable that the configuration
    // cannot use. The last row succeeds, and since the loop clears nothing, it also shows that a
    // successful call resets the status and text left by the row before.
    struct Case
    {
        const char *configuration, *variable, *value;
        int result;
        uint32_t status;
        const char *text;
    } cases[] = {
        {"ER", nullptr, "1", 2, 10, "VIZ Error: Variable is not defined in the VDF file"},
        {nullptr, "U1.6_R", "1", 2, 11, "VIZ Error: Configuration is not defined in the gen file"},
        {"ER", "U1.6_R", nullptr, 2, 13, "VIZ Error: Invalid variable value"},
        {"ER", "NOPE", "1", 2, 10, "Variable is not defined in the VDF file: NOPE"},
        {"NOPE", "U1.6_R", "1", 2, 11, "Error: Configuration is not defined in the gen file NOPE"},
        {"BYPASS", "U1.7_R", "1", 2, 12, "Error: Variable can not be used in the selected configuration: U1.7_R BYPASS"},
        {"BYPASS", "U1.6_R", "f", 0, 0, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Viz_SetVariableValue(1, c.configuration, c.variable, c.value), c.result) << c.text;
        EXPECT_EQ(db->statusCode, c.status) << c.text;
        EXPECT_EQ(db->text, c.text);
    }
    EXPECT_EQ(driven("BYPASS", "U1.6_R"), "0") << "only '1' drives a one-cell variable to 1";
    // -1 means that variable and configuration both exist but do not go together. -2 means that
    // the lookup had nothing to work with: a null name, an unknown configuration or a handle that
    // is not open.
    EXPECT_EQ(Viz_GetVariablePosition(1, "U1.7_R", "BYPASS"), -1);
    EXPECT_EQ(Viz_GetVariablePosition(1, nullptr, "ER"), -2);
    EXPECT_EQ(Viz_GetVariablePosition(1, "U1.7_R", "NOPE"), -2);
    EXPECT_EQ(Viz_GetVariablePosition(2, "U1.7_R", "ER"), -2);

    const char *instruction = nullptr;
    // The answer is the instruction this device has within the configuration, not the
    // configuration's name: in SAMPLE, U2 sits in BYPASS.
    EXPECT_EQ(Viz_GetDeviceInstruction(1, "U2", "SAMPLE", &instruction), 0);
    EXPECT_STREQ(instruction, "BYPASS");
    EXPECT_EQ(Viz_GetDeviceInstruction(1, "U3", "SAMPLE", &instruction), 0) << "a device on the second TAP";
    EXPECT_STREQ(instruction, "SAMPLE");
    EXPECT_EQ(Viz_GetDeviceInstruction(1, "U9", "SAMPLE", &instruction), 2);
    EXPECT_EQ(db->statusCode, 2217u);
    EXPECT_EQ(Viz_GetDeviceInstruction(1, "U1", "NOPE", &instruction), 2);
    EXPECT_EQ(db->statusCode, 2215u);

    const char **names = nullptr;
    int count = 0;
    ASSERT_EQ(Viz_GetVariableNames(1, &names, &count), 0);
    ASSERT_EQ(count, 28);
    EXPECT_STREQ(names[0], "CHAIN");
    EXPECT_STREQ(names[count - 1], "U1.6_R");
    EXPECT_EQ(Viz_GetVariableNames(1, nullptr, &count), 2105);
}

// The steps build on each other: the counter goes from -1 to _UC0 and _UC1, and each instruction
// change starts from the configuration left by the one before. Moving or removing a step changes
// the names expected further down.
TEST_F(VizTest, DynamicConfigurations)
{
    ASSERT_EQ(open(), 1);
    VizDatabase *db = vizModule().slot;
    // This 1 is the marker followed through the test. It must be carried into _UC0 and still be in
    // EXTEST after the detour through IDCODE.
    ASSERT_EQ(Viz_SetVariableValue(1, "EXTEST", "U1.8_W", "1"), 0);
    ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0);

    // The instruction the device already runs: nothing generated, and never "ER" (its data are the
    // control cells' disabling values).
    ASSERT_EQ(Viz_SetInstruction(1, "U1", "U1", "EXTEST", "EXTEST"), 0);
    // The counter holds the last number used, so -1 says that no configuration has been generated
    // yet.
    EXPECT_EQ(vizModule().dynamicConfigurationCounter, -1);
    EXPECT_EQ(vizModule().currentConfigurationName, "EXTEST") << "the first equal configuration";

    // SAMPLE is another boundary-register instruction: the driven bits come along. The VDF's SAMPLE
    // also has U3 in SAMPLE, so it does not match: U3 on the other TAP stays in EXTEST.
    ASSERT_EQ(Viz_SetInstruction(1, "U1", "U1", "SAMPLE", "EXTEST"), 0);
    EXPECT_EQ(vizModule().currentConfigurationName, "_UC0");
    EXPECT_EQ(driven("_UC0", "U1.8_W"), "1");
    PirrelSim_ClearCallLog();
    // "_UC" without a number stands for the current generated configuration: _UC0 here, and _UC1
    // after the next change.
    ASSERT_EQ(Viz_ScanConfiguration(1, "_UC"), 0) << db->text;
    EXPECT_TRUE(logged("scan_to_pause_ir(1, 7, TDI(71))")) << "U1 in SAMPLE";
    EXPECT_TRUE(logged("scan_to_pause_ir(2, 4, TDI(0))")) << "U3 still in EXTEST";

    // IDCODE: a generated configuration with 64 variables on U1's 32-bit register.
    ASSERT_EQ(Viz_SetInstruction(1, "U1", "U1", "IDCODE", "EXTEST"), 0) << db->text;
    EXPECT_EQ(vizModule().currentConfigurationName, "_UC1");
    int generated = 0;
    // Only the head of each variable's configuration list is compared. For the count to reach 32
    // bits times two (_R and _W), the new name must therefore stand in front of BYPASS for the two
    // variables that existed before.
    for (const VizVariable *v = db->variables; v; v = v->next)
        if (std::string(v->name).rfind("U1.[", 0) == 0 && std::string(v->configurations->name) == "_UC1")
            ++generated;
    EXPECT_EQ(generated, 64) << "U1.[0]_R and U1.[0]_W existed (BYPASS) and only got the new name";
    EXPECT_EQ(Viz_SetVariableValue(1, "_UC1", "U1.[31]_W", "1"), 0);
    EXPECT_EQ(Viz_SetVariableValue(1, "EXTEST", "U1.[31]_W", "1"), 2) << "usable only in the new configuration";
    ASSERT_EQ(Viz_ScanConfiguration(1, "_UC"), 0) << db->text;
    ASSERT_EQ(Viz_ScanConfiguration(1, "_UC"), 0) << db->text;
    std::string id;
    // Reads from bit 31 down, so the string has its highest bit first, as std::stoul with base 2
    // expects. Each value is one digit plus the terminator.
    for (int bit = 31; bit >= 0; --bit) {
        char value[2] = {};
        ASSERT_EQ(Viz_GetCapturedValue(1, "_UC1", ("U1.[" + std::to_string(bit) + "]_R").c_str(), value, 2), 0);
        id += value;
    }
    EXPECT_EQ(std::stoul(id, nullptr, 2), 0x1000506Fu) << "DEV_A's IDCODE, read by boundary scan";
    EXPECT_EQ(driven("_UC1", "U3.8_W"), "0") << "other devices keep their configuration";

    // Back to a boundary-register instruction: the bits of the configuration the device left.
    ASSERT_EQ(Viz_SetInstruction(1, "U1", "U1", "EXTEST", "_UC"), 0);
    EXPECT_EQ(vizModule().currentConfigurationName, "EXTEST");
    EXPECT_EQ(driven("EXTEST", "U1.8_W"), "1");

    // Here the result equals the status code, not the general 2. The first device argument stays
    // "U1" in each call, so the failure comes from the second one or from the instruction.
    struct Failure
    {
        const char *device, *instruction;
        int result;
        uint32_t status;
        const char *text;
    } failures[] = {{nullptr, "EXTEST", 2105, 2105, "Viz_SetInstruction cannot handle NULL parameter."},
                    {"U7", "EXTEST", 2217, 2217, "Viz could not find device: U7"},
                    {"U1", "RUNBIST", 2219, 2219, "Viz could not find instruction: RUNBIST"}};
    for (const Failure &f : failures) {
        EXPECT_EQ(Viz_SetInstruction(1, "U1", f.device, f.instruction, "EXTEST"), f.result) << f.text;
        EXPECT_EQ(db->statusCode, f.status);
        EXPECT_EQ(db->text, f.text);
    }
    // Jumps close to the limit instead of generating hundreds of configurations. From 998 the next
    // one is _UC999, the last number allowed; the request after that must fail with 2220.
    vizModule().dynamicConfigurationCounter = 998;
    ASSERT_EQ(Viz_SetInstruction(1, "U3", "U3", "USERCODE", "EXTEST"), 0) << db->text;
    EXPECT_EQ(vizModule().currentConfigurationName, "_UC999");
    EXPECT_EQ(Viz_SetInstruction(1, "U3", "U3", "SCRATCH", "EXTEST"), 2);
    EXPECT_EQ(db->statusCode, 2220u);
    EXPECT_EQ(db->text, "Viz could not generate 1000th new config.");
}

// A configuration that has the device in the instruction but leaves another TAP out (SAMPLE1: TAP1
// alone) is no match for a reference that has that TAP: taking it would leave the other TAP's
// devices out of the scans. A configuration is generated instead, U3 still in EXTEST on TAP2.
TEST_F(VizTest, AConfigurationWithoutAnotherTapOfTheReferenceIsNoMatch)
{
    // Puts SAMPLE1 in front of SAMPLE. On TAP1 it has just what is asked for, U1 in SAMPLE and U2
    // in BYPASS, so a comparison that looked at TAP1 alone would accept it.
    const std::string vdf = variant(kVdf,
                                    {{"CONFIG SAMPLE\n", "CONFIG SAMPLE1\n    SERIAL_CHANNEL TAP1\n        U1\n            SAMPLE\n"
                                                          "            (NHNLLNNH);\n        U2\n            BYPASS;\n"
                                                          "    END_CHANNEL\nEND_CONFIG\nCONFIG SAMPLE\n"}},
                                    "onetap.vdf");
    ASSERT_EQ(open(vdf), 1);
    VizDatabase *db = vizModule().slot;
    // Makes sure that the added configuration was really read. Without it, _UC0 would be generated
    // anyway and the test would pass without trying the case.
    ASSERT_NE(db->configurationsByName.count("SAMPLE1"), 0u);
    ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0) << db->text;
    ASSERT_EQ(Viz_SetInstruction(1, "U1", "U1", "SAMPLE", "EXTEST"), 0) << db->text;
    EXPECT_EQ(vizModule().currentConfigurationName, "_UC0");
    // Needed for the TAP2 check: the EXTEST scan above also brought U3 into EXTEST, and its log
    // entry could otherwise be taken for one of the _UC scan.
    PirrelSim_ClearCallLog();
    ASSERT_EQ(Viz_ScanConfiguration(1, "_UC"), 0) << db->text;
    EXPECT_TRUE(logged("scan_to_pause_ir(1, 7, TDI(71))")) << "U1 in SAMPLE";
    EXPECT_TRUE(logged("scan_to_pause_ir(2, 4, TDI(0))")) << "U3 still in EXTEST";
}

TEST_F(VizTest, BoardAndTesterTaps)
{
    // A board TAP is the text TAP followed by one to three digits and nothing else. Four digits,
    // no digit or a trailing letter give 0.
    struct Case
    {
        const char *text;
        int tap;
    } cases[] = {{"TAP7", 7}, {"TAP12", 12}, {"TAP123", 123}, {"TAP1234", 0}, {"TAP", 0}, {"TAP1X", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(Viz_GetBoardTap(c.text), c.tap) << c.text;

    ASSERT_EQ(open(), 1);
    VizDatabase *db = vizModule().slot;
    // -5 is no possible answer, so the 2 expected below must have been written by the call.
    int tap = -5;
    EXPECT_EQ(Viz_GetTesterTap(1, "U3", &tap), 0);
    EXPECT_EQ(tap, 2) << "without CNN data: the GEN TAP";
    EXPECT_EQ(Viz_GetTesterTap(1, "U8", &tap), 2);
    EXPECT_EQ(db->statusCode, 2103u);
    EXPECT_EQ(db->text, "Device not found: U8");

    // Tester TAP1 reaches board TAP2 through a static configuration, tester TAP2 board TAP1 directly.
    std::ofstream(dir / "swap.cnn") << "SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1\nIR_SHIFT\nTAP2\nEND_IR_SHIFT\n"
                                       "DR_SHIFT\n0 TAP2 1\nEND_DR_SHIFT\nEND_TESTER_CHANNEL\n"
                                       "TESTER_CHANNEL TAP2\nTAP1\nEND_TESTER_CHANNEL\n";
    // Viz_ReadCNNData also wants an RTI file beside the main one and fails with 47 without it; a
    // copy is enough here.
    std::filesystem::copy_file(dir / "swap.cnn", dir / "swapRTI.cnn");
    ASSERT_EQ(Viz_ReadCNNData(1, dir.c_str(), "swap"), 0) << db->text;
    EXPECT_EQ(Viz_GetTesterTap(1, "U3", &tap), 0);
    EXPECT_EQ(tap, 1);
    EXPECT_EQ(Viz_GetTesterTap(1, "U2", &tap), 0);
    EXPECT_EQ(tap, 2);
    EXPECT_EQ(vizModule().tapUsed[1] + vizModule().tapUsed[2], 2);

    // Paths the lookup cannot read fail with 48 and say which tester TAP and why; one it reaches
    // first still answers.
    const std::string multidrop = "MULTIDROP 3x\nINIT_DROP D1\nIR 01\nEND_INIT_DROP\nINFRA_SHIFT_PER_DROP D1\n"
                                  "END_INFRA_SHIFT\nTERM_DROP D1\nEND_TERM_DROP\nBROADCAST_VECTOR\nDR 11\n"
                                  "END_BROADCAST_VECTOR\n";
    // The lookup goes through the tester channels in order and stops at the first one that leads
    // to the device or cannot be read. In "later", U2 is found on tester TAP1 before the
    // multi-drop channel matters, while U3 has to go on to TAP2 and fails there.
    const struct
    {
        const char *name;
        // An empty string keeps the connection data that the row before has loaded, so such a row
        // must stay directly behind its partner.
        std::string channels;
        const char *device;
        int result, tap;
        const char *text;
    } paths[] = {
        {"empty", "TESTER_CHANNEL TAP1\nIR_SHIFT\nTAP1\nEND_IR_SHIFT\nDR_SHIFT\nEND_DR_SHIFT\nEND_TESTER_CHANNEL\n",
         "U1", 2, 0,
         "Tester TAP1: Found empty DR shift operations in CON file. The tester TAP of device U1 cannot be found."},
        {"drops",
         "TESTER_CHANNEL TAP1\n" + multidrop + "END_TESTER_CHANNEL\nTESTER_CHANNEL TAP2\nTAP2\nEND_TESTER_CHANNEL\n",
         "U3", 2, 0,
         "Tester TAP1: Multi-drop configuration in CON file not supported. The tester TAP of device U3 cannot be "
         "found."},
        {"later", "TESTER_CHANNEL TAP1\nTAP1\nEND_TESTER_CHANNEL\nTESTER_CHANNEL TAP2\n" + multidrop +
                      "END_TESTER_CHANNEL\n",
         "U2", 0, 1, ""},
        {"later", "", "U3", 2, 0,
         "Tester TAP2: Multi-drop configuration in CON file not supported. The tester TAP of device U3 cannot be "
         "found."},
    };
    for (const auto &p : paths) {
        SCOPED_TRACE(p.name + std::string(" ") + p.device);
        if (!p.channels.empty()) {
            for (const char *suffix : {".cnn", "RTI.cnn"})
                std::ofstream(dir / (p.name + std::string(suffix))) << "SYNTAX_VERSION 1.2\n" << p.channels;
            ASSERT_EQ(Viz_ReadCNNData(1, dir.c_str(), p.name), 0) << db->text;
        }
        Viz_ClearDatabaseText(db);
        // Reset by hand along with the text, because the row that succeeds expects status 0 after
        // rows that left 48.
        db->statusCode = 0;
        tap = 0;
        EXPECT_EQ(Viz_GetTesterTap(1, p.device, &tap), p.result);
        EXPECT_EQ(tap, p.tap);
        EXPECT_EQ(db->statusCode, p.result ? 48u : 0u);
        EXPECT_EQ(db->text, p.text);
    }

    // A CON file whose channels lead to board TAP1 only: U3 is in the GEN file, on board TAP2.
    std::ofstream(dir / "part.con") << "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\nTAP1\nEND_TESTER_CHANNEL\n";
    // There is no part.cnn, so the CON file is converted first. The error text below still names
    // the CON file as the source.
    ASSERT_EQ(Viz_ReadCNNData(1, dir.c_str(), "part"), 0) << db->text;
    Viz_ClearDatabaseText(db);
    tap = 0;
    EXPECT_EQ(Viz_GetTesterTap(1, "U1", &tap), 0);
    EXPECT_EQ(tap, 1);
    // Each channel could be read but none leads to board TAP2, so this is 2103, device not
    // reachable, and not the 48 of an unreadable path. It also does not fall back to the GEN TAP,
    // as the lookup does without CNN data.
    EXPECT_EQ(Viz_GetTesterTap(1, "U3", &tap), 2);
    EXPECT_EQ(db->statusCode, 2103u);
    EXPECT_EQ(db->text, "No tester channel of " + (dir / "part.con").string() + " leads to board TAP2 (device U3)");
}

// The connection data of a project folder against the converter's call log.
class VizConnection : public VizTest
{
protected:
    // Sends the converter's call log into the test's own folder and removes TEMP and TMP, so that
    // a fallback folder exists only where a test sets one, whatever the environment of the test
    // run holds.
    void SetUp() override
    {
        VizTest::SetUp();
        project = dir / "project";
        std::filesystem::create_directories(project);
        log = (dir / "zembrel.log").string();
        ::setenv("ZEMBREL_CALL_LOG", log.c_str(), 1);
        ::unsetenv("TEMP");
        ::unsetenv("TMP");
        ASSERT_EQ(open(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("TEMP");
        // Two tests take write permission away from this folder. It has to come back before the
        // base class takes its turn, or files in the folder could not be deleted.
        std::filesystem::permissions(project, std::filesystem::perms::owner_all);
        VizTest::TearDown();
    }
    // Copies a data file into the project under a chosen name and age. The times are seconds since
    // the epoch, and only their order matters, as it decides whether a CNN file counts as
    // outdated.
    void put(const char *name, const char *from, std::time_t time)
    {
        const auto path = project / name;
        std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
        struct timespec times[2] = {{time, 0}, {time, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // Shortens each log line to its first 14 characters, which is exactly "zembrel(0x793,", and
    // the result after the last " = ". The paths between them differ from run to run. A line
    // without " = " would make substr throw.
    std::vector<std::string> calls()
    {
        std::vector<std::string> lines;
        std::istringstream in(readFile(log));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(0, 14) + line.substr(line.rfind(" = ")));
        return lines;
    }
    std::filesystem::path project;
    std::string log;
};

// The supplied CNN files carry the design name vizboard, whereas files converted from b.con are
// named b. The tests tell from this which of the two was loaded.
const char *const kCon = QV_SOURCE_DIR "/data/vizpath.con";
const char *const kCnn = QV_SOURCE_DIR "/data/vizboard.cnn";
const char *const kRti = QV_SOURCE_DIR "/data/vizboardRTI.cnn";

TEST_F(VizConnection, CurrentFilesAreReadWithoutConversion)
{
    put("b.con", kCon, 1000);
    put("b.cnn", kCnn, 1000);
    // The RTI file is older than the CON file, yet nothing is converted: the age of the main CNN
    // file decides, and an equal time counts as current.
    put("bRTI.cnn", kRti, 900);
    EXPECT_EQ(Viz_ReadCNNData(1, project.c_str(), "b"), 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(vizModule().tapCount, 2);
    ASSERT_NE(vizModule().cnnRti, nullptr);
    EXPECT_EQ(vizModule().cnn->header->design.toStdString(), "vizboard");
}

TEST_F(VizConnection, ANewerConFileIsConvertedAgain)
{
    put("b.con", kCon, 2000);
    put("b.cnn", kCnn, 1000);
    put("bRTI.cnn", kRti, 1000);
    EXPECT_EQ(Viz_ReadCNNData(1, project.c_str(), "b"), 0) << vizModule().slot->text;
    // One conversion takes two converter runs, first with flags 0x793 and then with 0x493 for the
    // RTI file, as the flags noted in bRTI.cnn confirm.
    const std::vector<std::string> expected = {"zembrel(0x793, = 0", "zembrel(0x493, = 0"};
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(vizModule().cnn->header->design.toStdString(), "b") << "the files just made";
    EXPECT_NE(readFile((project / "bRTI.cnn").string()).find("! zembrel flags 0x493 taps 1,2 count 32"), std::string::npos);
}

TEST_F(VizConnection, MissingFiles)
{
    put("b.cnn", kCnn, 1000);
    // Without b.con there is nothing to convert from, so the missing RTI file cannot be made and
    // the call ends in 47.
    EXPECT_EQ(Viz_ReadCNNData(1, project.c_str(), "b"), 47) << "no RTI file";
    EXPECT_NE(vizModule().cnn, nullptr) << "the main CNN data stay";
    EXPECT_EQ(vizModule().slot->text, "Viz_ReadCNNData() failed, errors while parsing CNN file.\n");
    Viz_ClearDatabaseText(vizModule().slot);
    EXPECT_EQ(Viz_ReadCNNData(1, project.c_str(), "none"), 45);
    EXPECT_EQ(vizModule().slot->text, "Viz_ReadCNNData() failed, could not find CON file or CNN file.\n");
    Viz_ClearDatabaseText(vizModule().slot);
    // An empty base name shares result 45 with files that are not found; only the text tells the
    // two apart.
    EXPECT_EQ(Viz_ReadCNNData(1, project.c_str(), ""), 45);
    EXPECT_EQ(vizModule().slot->text, "Viz_ReadCNNData() failed, base name is missing.\n");
    EXPECT_EQ(Viz_ReadCNNData(2, project.c_str(), "b"), 7);
    EXPECT_TRUE(calls().empty());
}

TEST_F(VizConnection, ConverterFailures)
{
    // The converter refuses this version, which gives 43 at once. Its answer 1, for a file it
    // cannot write, is the one that leads to the temporary folder and, without such a folder, to
    // 44.
    std::ofstream(project / "bad.con") << "CON_SYNTAX_VERSION 2.0\n";
    EXPECT_EQ(Viz_ReadCNNData(1, project.c_str(), "bad"), 43) << "an answer other than 1";
    EXPECT_EQ(vizModule().slot->text, "Viz_ReadCNNData() failed, could not create CNN file from CON file.\n");

    // A project folder without write permission bits and neither TEMP nor TMP: the failure stands.
    put("b.con", kCon, 2000);
    // Read and execute permission remain, so b.con can still be found and read, but no CNN file
    // can be created beside it.
    std::filesystem::permissions(project, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Viz_ClearDatabaseText(vizModule().slot);
    EXPECT_EQ(Viz_ReadCNNData(1, project.c_str(), "b"), 44);
    EXPECT_NE(vizModule().errorText.find(" ZEMBREL: cannot write CNN file"), std::string::npos) << vizModule().errorText;
}

TEST_F(VizConnection, TempFolderFallback)
{
    put("b.con", kCon, 2000);
    std::filesystem::permissions(project, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // TEMP is tried with and without a trailing slash, each time with a folder of its own, so
    // files from the first round cannot help the second.
    for (const char *suffix : {"/", ""}) {
        const auto temp = dir / (std::string("temp") + (*suffix ? "slash" : "plain"));
        std::filesystem::create_directories(temp);
        ::setenv("TEMP", (temp.string() + suffix).c_str(), 1);
        // The log is removed so that calls() returns this round's runs alone.
        std::filesystem::remove(log);
        ASSERT_EQ(Viz_ReadCNNData(1, project.c_str(), "b"), 0) << vizModule().slot->text;
        // The first run fails with 1 in the project folder, the same flags then succeed in the
        // TEMP folder, and the RTI run follows without trying the project folder again.
        const std::vector<std::string> expected = {"zembrel(0x793, = 1", "zembrel(0x793, = 0", "zembrel(0x493, = 0"};
        EXPECT_EQ(calls(), expected);
        const std::string lines = readFile(log);
        EXPECT_NE(lines.find(temp.string() + "/vizcnn"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("//"), std::string::npos) << "no doubled separator";
        EXPECT_EQ(vizModule().cnn->header->design.toStdString(), "b");
    }
}

} // namespace
