// The connection finder on the simulated board vexaboard: the connections it finds against a CSV
// file, with faults injected into the board, and its messages.
#include "kavren/vexa.h"
#include "kavren/wirewalk.h"

#include <pirrel/pirrelsim.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// The scan library's call log is off unless a program asks for it; these tests read it.
const bool kWalkCallLogOn = (PirrelSim_SetCallLog(1), true);
} // namespace

namespace {

const std::string kWalkData = QV_SOURCE_DIR "/data";

// The connections of the fault-free board, in CSV form.
const char *const kConnections = "B1.U1.Q,B1.U2.A0\n"
                                 "B1.U1.Y,B1.U3.A0\n"
                                 "B1.U2.OE,B1.U3.OE\n"
                                 "B1.U3.OE,B1.U2.OE\n"
                                 "B1.U1.DATA(0),B1.U2.DATA(0)\n"
                                 "B1.U1.DATA(0),B1.U3.DATA(0)\n"
                                 "B1.U2.DATA(0),B1.U1.DATA(0)\n"
                                 "B1.U2.DATA(0),B1.U3.DATA(0)\n"
                                 "B1.U3.DATA(0),B1.U1.DATA(0)\n"
                                 "B1.U3.DATA(0),B1.U2.DATA(0)\n"
                                 "Always 1,B1.U1.A0\n";

std::vector<std::string> entries(const char *text)
{
    std::vector<std::string> list;
    std::string t = text;
    size_t from = 0;
    while (!t.empty()) {
        const size_t to = t.find(',', from);
        list.push_back(t.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos)
            break;
        from = to + 1;
    }
    std::sort(list.begin(), list.end());
    return list;
}

std::vector<std::string> sorted(std::vector<std::string> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

class WirewalkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("wirewalk_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        table = SflInit("boardsim", 0);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(SFL_OP(table, open_sfl)(""), 0);
        PirrelSim_ClearFaults();
        PirrelSim_ClearCallLog();
        Wirewalk_Exit();
    }
    void TearDown() override
    {
        PirrelSim_ClearFaults();
        SFL_OP(table, close_sfl)();
        SflExit(table);
        std::filesystem::remove_all(dir);
    }

    std::string csv(const std::string &text, const std::string &name = "pins.csv")
    {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    int run(const std::string &csvFile, const std::string &folder = kWalkData, const std::string &name = "vexaboard",
            uint32_t flags = 1)
    {
        info.flags = flags;
        info.csvFile = csvFile.c_str();
        info.projectPath = folder.c_str();
        info.projectName = name.c_str();
        info.frequency = 5000;
        const int r = Wirewalk_Init(table, &info);
        EXPECT_EQ(vexa_GetFastMode(), -1) << "the project is closed after every run";
        return r;
    }

    // DR scans of TAP1: one per scan of the board.
    static int boardScans()
    {
        int n = 0;
        for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i)
            n += std::string(PirrelSim_CallLogLine(i)).rfind("scan_to_pause_dr(1,", 0) == 0;
        return n;
    }

    std::filesystem::path dir;
    SflHandle table = nullptr;
    WirewalkInfo info{};
};

TEST_F(WirewalkTest, FindsTheBoardsConnections)
{
    ASSERT_EQ(run(csv(std::string("#!VERSION,2\n#!PINCONNECTIONS\n") + kConnections), kWalkData, "vexaboard", 0), 0)
        << Wirewalk_GetLastErrorMessage();
    std::vector<std::string> expected;
    std::istringstream in(kConnections);
    for (std::string line; std::getline(in, line);)
        expected.push_back(line.replace(line.find(','), 1, " -> "));
    EXPECT_EQ(entries(Wirewalk_GetMatchingConnections()), sorted(expected));
    EXPECT_STREQ(Wirewalk_GetMissingConnections(), "");
    EXPECT_STREQ(Wirewalk_GetExtraConnections(), "");
    // 15 free drivers: 16 scans each, the initial drives and the safe entry into EXTEST.
    EXPECT_EQ(boardScans(), 16 * 15 + 2);
    bool frequency = false;
    for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i)
        frequency = frequency || std::string(PirrelSim_CallLogLine(i)) == "set_scan_frequency(5000) = 0";
    EXPECT_TRUE(frequency);
}

TEST_F(WirewalkTest, FaultsAndConstraintsChangeTheLists)
{
    const std::string all = std::string("#!PINCONNECTIONS\n") + kConnections;
    struct Case
    {
        const char *fault;
        std::string extraCsv;
        std::vector<std::string> missing, extra;
        int scans;
    } cases[] = {
        {"open U2.A0", "", {"B1.U1.Q -> B1.U2.A0"}, {"Always 1 -> B1.U2.A0"}, 242},
        {"short NQ NY", "", {}, {"B1.U1.Q -> B1.U3.A0", "B1.U1.Y -> B1.U2.A0"}, 242},
        {"stuck NOE 1", "Always 1,B1.U2.OE\n", {"B1.U2.OE -> B1.U3.OE", "B1.U3.OE -> B1.U2.OE"},
         {"Always 1 -> B1.U3.OE"}, 242},
        // A driver held low is never toggled: its sensor reads 0 throughout; one free driver fewer.
        {nullptr, "#!DRIVEPINCONSTRAINTS\nB1.U1.Q,0\n", {"B1.U1.Q -> B1.U2.A0"}, {"Always 0 -> B1.U2.A0"},
         242 - 8},
        // A sensor marked X hides what it sees unless the file expects it.
        {nullptr, "#!SENSEPINCONSTRAINTS\nB1.U2.OE,X\n", {}, {}, 242},
    };
    for (const Case &c : cases) {
        PirrelSim_ClearFaults();
        PirrelSim_ClearCallLog();
        if (c.fault) {
            ASSERT_EQ(PirrelSim_AddFault(c.fault), 0) << c.fault;
        }
        std::string text = all;
        if (c.extraCsv.rfind("#!", 0) == 0)
            text += c.extraCsv;
        else
            text.replace(text.find("#!PINCONNECTIONS\n") + 17, 0, c.extraCsv);
        ASSERT_EQ(run(csv(text)), 0) << Wirewalk_GetLastErrorMessage();
        EXPECT_EQ(entries(Wirewalk_GetMissingConnections()), sorted(c.missing)) << (c.fault ? c.fault : c.extraCsv);
        EXPECT_EQ(entries(Wirewalk_GetExtraConnections()), sorted(c.extra)) << (c.fault ? c.fault : c.extraCsv);
        EXPECT_EQ(boardScans(), c.scans) << (c.fault ? c.fault : c.extraCsv);
    }
    // The X constraint on a sensor whose connection is not expected: found, but neither listed.
    const std::string withoutOe = std::string("#!PINCONNECTIONS\n") + "B1.U1.Q,B1.U2.A0\n#!SENSEPINCONSTRAINTS\nB1.U3.OE,X\n";
    ASSERT_EQ(run(csv(withoutOe)), 0);
    const std::vector<std::string> extra = entries(Wirewalk_GetExtraConnections());
    EXPECT_EQ(std::count(extra.begin(), extra.end(), "B1.U2.OE -> B1.U3.OE"), 0);
    EXPECT_EQ(std::count(extra.begin(), extra.end(), "B1.U3.OE -> B1.U2.OE"), 1);
}

TEST_F(WirewalkTest, WithoutDriversEveryExpectedConnectionIsMissing)
{
    // The project's VDF without drive cells.
    std::ifstream in(kWalkData + "/vexaboard.vdf");
    std::ofstream out(dir / "nodrive.vdf");
    for (std::string line; std::getline(in, line);)
        if (line.find("_W\"") == std::string::npos)
            out << line << "\n";
    out.close();
    std::filesystem::copy_file(kWalkData + "/vexaboard.gen", dir / "nodrive.gen");
    ASSERT_EQ(run(csv("#!PINCONNECTIONS\nB1.U1.Q,B1.U2.A0\nAlways 1,B1.U1.A0\n"), dir.string(), "nodrive"), 0)
        << Wirewalk_GetLastErrorMessage();
    EXPECT_STREQ(Wirewalk_GetMissingConnections(), "B1.U1.Q -> B1.U2.A0,Always 1 -> B1.U1.A0");
    EXPECT_STREQ(Wirewalk_GetMatchingConnections(), "");
    EXPECT_STREQ(Wirewalk_GetExtraConnections(), "");
}

TEST_F(WirewalkTest, ArgumentsAndCsvMessages)
{
    EXPECT_STREQ(Wirewalk_GetLastErrorMessage(), "") << "no message before any";
    const std::string good = csv("#!PINCONNECTIONS\nB1.U1.Q,B1.U2.A0\n");
    WirewalkInfo empty{};
    struct Bad
    {
        SflHandle table;
        WirewalkInfo *info;
        const char *message;
    } bads[] = {
        {nullptr, &info, "invalid SFL handle"},
        {table, nullptr, "invalid Wirewalk info"},
        {table, &empty, "no CSV file specified"},
    };
    for (const Bad &b : bads) {
        Wirewalk_Exit();
        EXPECT_EQ(Wirewalk_Init(b.table, b.info), 2);
        EXPECT_STREQ(Wirewalk_GetLastErrorMessage(), b.message);
    }
    empty.csvFile = good.c_str();
    Wirewalk_Exit();
    EXPECT_EQ(Wirewalk_Init(table, &empty), 2);
    EXPECT_STREQ(Wirewalk_GetLastErrorMessage(), "no project path specified");
    empty.projectPath = "here";
    Wirewalk_Exit();
    EXPECT_EQ(Wirewalk_Init(table, &empty), 2);
    EXPECT_STREQ(Wirewalk_GetLastErrorMessage(), "no project name specified");

    struct Case
    {
        std::string text;
        int result;
        const char *message;
    } cases[] = {
        {"#!VERSION,1\n", 1, "Error: incorrect CSV connections file version, please update the CSV connections file"},
        {"#!VERSION,3\n", 1, "Error: incorrect CSV connections file version"},
        {"#!VERSION,two\n", 1, "Error: incorrect CSV connections file version"},
        {"#!VERSION,2\n#!PINCONNECTIONS\nB1.U1.Q,B1.U2.A0\n", 0, ""},
        {"#!PINCONNECTIONS\nB1.U1.Q,B1.U2.A0,B1.U3.A0\n", 0,
         "Warning: Skipped pin connection on line 2, illegal pin connection format"},
        {"#!OTHER\na,b,c\n#!DRIVEPINCONSTRAINTS\nB1.U1.Q,H\n", 0,
         "Warning: Skipped drive constraint on line 4 with value H, value must be 0,1 or Z"},
        {"#!DRIVEPINCONSTRAINTS\nB1.U1.Q\n", 0, "Warning: Skipped drive constraint on line 2, no value set"},
        {"#!SENSEPINCONSTRAINTS\nB1.U1.A0,Z\n", 0,
         "Warning: Skipped sense constraint on line 2 with value Z, value must be 0,1 or X"},
    };
    for (const Case &c : cases) {
        Wirewalk_Exit();
        EXPECT_EQ(run(csv(c.text)), c.result) << c.text;
        // A clean run reports nothing, and nothing of the failed run before it is left.
        EXPECT_STREQ(Wirewalk_GetLastErrorMessage(), c.message) << c.text;
    }
    // A file that cannot be read; then the message stays the first one until a result call clears the flag.
    Wirewalk_Exit();
    const std::string missing = (dir / "none.csv").string();
    EXPECT_EQ(run(missing), 1);
    EXPECT_EQ(std::string(Wirewalk_GetLastErrorMessage()), "Cannot read CSV file: " + missing);
    EXPECT_EQ(run(csv("#!VERSION,3\n")), 1);
    EXPECT_EQ(std::string(Wirewalk_GetLastErrorMessage()), "Error: incorrect CSV connections file version")
        << "each run starts with the flag cleared";
    Wirewalk_GetExtraConnections();
    EXPECT_EQ(run(missing), 1);
    EXPECT_EQ(std::string(Wirewalk_GetLastErrorMessage()), "Cannot read CSV file: " + missing);

    // Connection data asked for but absent: the failure is ignored and the walk runs.
    Wirewalk_Exit();
    EXPECT_EQ(run(csv("#!PINCONNECTIONS\nB1.U1.Q,B1.U2.A0\n", "cnn.csv"), kWalkData, "vexaboard", 3), 0);
    EXPECT_STREQ(Wirewalk_GetMatchingConnections(), "B1.U1.Q -> B1.U2.A0");

    // A quoted field keeps its comma and loses its quotes.
    ASSERT_EQ(run(csv("#!PINCONNECTIONS\n\"B1.U9.X,Y\", B1.U1.A0 \n")), 0);
    EXPECT_STREQ(Wirewalk_GetMissingConnections(), "B1.U9.X,Y -> B1.U1.A0");
}

// Every TAP's chain is checked before the walk. A chain broken at any place (TAP1 nearest TDI,
// TAP1 nearest TDO, TAP2) fails the run with a message that names the TAP and the device that does
// not answer, and no connection of that TAP gets a verdict, nor does any stuck sensor (the drivers
// of that TAP were never walked); the connections within the other TAP still do. Faults that leave
// the chains whole change only the connections.
TEST_F(WirewalkTest, BrokenChainFailsTheRunAndItsTapGetsNoVerdict)
{
    const std::string all = std::string("#!PINCONNECTIONS\n") + kConnections;
    std::vector<std::string> good;
    std::istringstream in(kConnections);
    for (std::string line; std::getline(in, line);)
        good.push_back(line.replace(line.find(','), 1, " -> "));
    const std::vector<std::string> tap1Only = {"B1.U1.Q -> B1.U2.A0", "B1.U1.DATA(0) -> B1.U2.DATA(0)",
                                               "B1.U2.DATA(0) -> B1.U1.DATA(0)"};
    const std::string broken = "Error: Scan chain broken\n";
    struct Case
    {
        const char *fault;
        int result;
        std::string message;
        std::vector<std::string> matching, missing, extra;
    } cases[] = {
        {nullptr, 0, "", good, {}, {}},
        {"idcode U1 0x12345678", 0, "", good, {}, {}},
        {"broken U2", 5030,
         broken + "TAP1: device B1.U2 does not answer (IR capture 111001, expected 001001) (Code:5030)", {}, {}, {}},
        {"broken U1", 5030,
         broken + "TAP1: device B1.U1 does not answer (IR capture 111111, expected 001001) (Code:5030)", {}, {}, {}},
        {"broken U3", 5030, broken + "TAP2: device B1.U3 does not answer (IR capture 111, expected 001) (Code:5030)",
         tap1Only, {}, {}},
    };
    for (const Case &c : cases) {
        const char *name = c.fault ? c.fault : "good board";
        PirrelSim_ClearFaults();
        if (c.fault) {
            ASSERT_EQ(PirrelSim_AddFault(c.fault), 0) << c.fault;
        }
        Wirewalk_Exit();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(csv(all)), c.result) << name;
        const std::string errors = testing::internal::GetCapturedStderr();
        if (c.result != 0) {
            EXPECT_EQ(Wirewalk_GetLastErrorMessage(), c.message) << name;
            EXPECT_EQ(errors, c.message + "\n") << name;
        } else {
            EXPECT_EQ(errors, "") << name;
        }
        EXPECT_EQ(entries(Wirewalk_GetMatchingConnections()), sorted(c.matching)) << name;
        EXPECT_EQ(entries(Wirewalk_GetMissingConnections()), sorted(c.missing)) << name;
        EXPECT_EQ(entries(Wirewalk_GetExtraConnections()), sorted(c.extra)) << name;
    }

    // Two broken TAPs of different failures: the result is the code of the failure that the
    // message names, the first TAP's, whichever of the two it is.
    struct Two
    {
        const char *fault;   // a broken chain
        int32_t failedScan;  // the instruction scan (1 TAP1, 2 TAP2) that the controller refuses
        int result;
        const char *named;
    } twos[] = {
        {"broken U1", 2, 5030, "Error: Scan chain broken\nTAP1: device B1.U1 does not answer"},
        {"broken U3", 1, 2, "TAP1: instruction scan failed"},
    };
    for (const Two &t : twos) {
        SCOPED_TRACE(t.fault);
        PirrelSim_ClearFaults();
        ASSERT_EQ(PirrelSim_AddFault(t.fault), 0);
        PirrelSim_InjectError("scan_ir", 1, 64, t.failedScan - 1);
        Wirewalk_Exit();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(csv(all)), t.result);
        testing::internal::GetCapturedStderr();
        const std::string message = Wirewalk_GetLastErrorMessage();
        EXPECT_NE(message.find(t.named), std::string::npos) << message;
        EXPECT_EQ(message.find("TAP2"), std::string::npos) << message;
    }

    // A warning before the failure: the failed run's message is the error that failed it. The
    // clean run after it on the good board leaves no message at all.
    PirrelSim_ClearFaults();
    ASSERT_EQ(PirrelSim_AddFault("broken U3"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(csv(all + "B1.U1.Q\n")), 5030);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Wirewalk_GetLastErrorMessage(),
              broken + "TAP2: device B1.U3 does not answer (IR capture 111, expected 001) (Code:5030)");
    EXPECT_NE(errors.find("Warning: Skipped pin connection on line"), std::string::npos) << errors;
    PirrelSim_ClearFaults();
    EXPECT_EQ(run(csv(all)), 0);
    EXPECT_STREQ(Wirewalk_GetLastErrorMessage(), "");
}

// A TAP reached through a static configuration of the project's connection data cannot be checked
// before the first scan sets its path up: it is checked where it stands after that scan. A chain
// broken there (open or held low) fails the run with the device named, and its TAP gets no
// verdict; on the good board the walk finds every connection.
TEST_F(WirewalkTest, AChainReachedThroughAPathIsCheckedOnceItIsSetUp)
{
    for (const char *file : {"vexaboard.gen", "vexaboard.vdf"})
        std::filesystem::copy_file(kWalkData + "/" + file, dir / file);
    const char *cnn = "SYNTAX_VERSION 1.2\nDESIGN vexaboard\nTESTER_CHANNEL TAP1\nINIT_SEQ\nMV RTI\nEND_INIT_SEQ\n"
                      "IR_SHIFT\nTAP1\nEND_IR_SHIFT\nDR_SHIFT\nTAP1\nEND_DR_SHIFT\nEND_TESTER_CHANNEL\n"
                      "TESTER_CHANNEL TAP2\nTAP2\nEND_TESTER_CHANNEL\n";
    for (const char *name : {"vexaboard.cnn", "vexaboardRTI.cnn"})
        std::ofstream(dir / name) << cnn;
    const std::string all = std::string("#!PINCONNECTIONS\n") + kConnections;
    std::vector<std::string> good;
    std::istringstream in(kConnections);
    for (std::string line; std::getline(in, line);)
        good.push_back(line.replace(line.find(','), 1, " -> "));
    for (const char *fault : {(const char *)nullptr, "broken U1", "broken U2 0"}) {
        const char *name = fault ? fault : "good board";
        PirrelSim_ClearFaults();
        if (fault) {
            ASSERT_EQ(PirrelSim_AddFault(fault), 0) << fault;
        }
        Wirewalk_Exit();
        testing::internal::CaptureStderr();
        const int r = run(csv(all), dir.string(), "vexaboard", 3);
        const std::string errors = testing::internal::GetCapturedStderr();
        if (!fault) {
            EXPECT_EQ(r, 0) << errors;
            EXPECT_EQ(entries(Wirewalk_GetMatchingConnections()), sorted(good));
            continue;
        }
        EXPECT_EQ(r, 5030) << name;
        const std::string device = std::string(fault).substr(7, 2);
        EXPECT_NE(std::string(Wirewalk_GetLastErrorMessage()).find("TAP1: device B1." + device + " does not answer"),
                  std::string::npos)
            << Wirewalk_GetLastErrorMessage();
        EXPECT_EQ(Wirewalk_GetMissingConnections(), std::string()) << name << ": a verdict through the broken chain";
        EXPECT_EQ(Wirewalk_GetExtraConnections(), std::string()) << name << ": a verdict through the broken chain";
    }
}

} // namespace
