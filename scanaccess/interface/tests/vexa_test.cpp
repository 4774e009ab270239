// The functional-test scan interface of libkavren_64.so on the simulated board vexaboard (TAP1:
// B1.U2 nearest TDI, B1.U1; TAP2: B1.U3), driven through its exports and watched on pirrel's call
// log.
#include "kavren/vexa.h"
#include "vexastate.h"
#include "viz/vizdatabase.h"

#include <pirrel/pirrelsim.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// The scan library's call log is off unless a program asks for it; these tests read it.
const bool kCallLogOn = (PirrelSim_SetCallLog(1), true);
} // namespace

namespace {

const std::string kData = QV_SOURCE_DIR "/data";

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> callLog()
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i)
        lines.push_back(PirrelSim_CallLogLine(i));
    return lines;
}

// Scans in the call log (IR and DR shifts, plain or to a pause state).
int scans(const char *kind = "scan_")
{
    int n = 0;
    for (const std::string &l : callLog())
        n += l.rfind(kind, 0) == 0;
    return n;
}

std::string lastError()
{
    int code = -1;
    return vexa_GetLastError(&code);
}

class VexaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("vexa_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        PirrelSim_ClearCallLog();
    }
    void TearDown() override
    {
        vexa_CloseVexa();
        std::filesystem::remove_all(dir);
    }

    // The fixture's files under another name in the private folder, the VDF text edited.
    void project(const std::string &name, const std::string &from = "", const std::string &to = "")
    {
        std::string vdf = readFile(kData + "/vexaboard.vdf");
        if (!from.empty()) {
            const size_t at = vdf.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            vdf.replace(at, from.size(), to);
        }
        std::ofstream((dir / (name + ".vdf")).string(), std::ios::binary) << vdf;
        std::filesystem::copy_file(kData + "/vexaboard.gen", dir / (name + ".gen"),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    int open(uint32_t mode = 1) { return vexa_Initialize(kData.c_str(), "vexaboard", "boardsim", mode); }

    // Opens a project (the private folder's vizboard unless told) on the simulated board of that
    // file; the board the other tests use is in force again afterwards.
    int openOn(const std::string &board, const std::string &folder = "", const char *name = "vizboard")
    {
        const char *before = std::getenv("PIRREL_BOARD");
        const std::string restore = before ? before : "";
        ::setenv("PIRREL_BOARD", board.c_str(), 1);
        const int opened = vexa_Initialize(folder.empty() ? dir.c_str() : folder.c_str(), name, "boardsim", 1);
        ::setenv("PIRREL_BOARD", restore.c_str(), 1);
        return opened;
    }

    // A chain check on a board with each case's fault alone (none for nullptr): its code and text.
    struct ChainCase
    {
        const char *fault;
        uint32_t tap;
        int code;
        const char *text;
    };
    static void checkChainCases(int (*check)(uint32_t), const std::vector<ChainCase> &cases)
    {
        for (const ChainCase &c : cases) {
            SCOPED_TRACE(std::string(c.fault ? c.fault : "good board") + " TAP" + std::to_string(c.tap));
            PirrelSim_ClearFaults();
            if (c.fault) {
                ASSERT_EQ(PirrelSim_AddFault(c.fault), 0);
            }
            EXPECT_EQ(check(c.tap), c.code);
            EXPECT_EQ(lastError(), c.text);
        }
        PirrelSim_ClearFaults();
    }

    std::filesystem::path dir;
};

TEST_F(VexaTest, OpeningChecksItsArgumentsAndLeavesTheSlotFreeOnFailure)
{
    const std::string folder = dir.string();
    // A name that makes folder/name.vdf exactly 259 characters long, and one character more.
    const std::string fits(259 - folder.size() - 5, 'p');
    project(fits);
    const std::string long259(259, 'd'), long260(260, 'd'), spec250(250, 'k'), tooLong = fits + "p";
    struct Case
    {
        const char *path, *name, *spec;
        int code;
    } cases[] = {
        {nullptr, "vexaboard", "boardsim", 5014},
        {kData.c_str(), nullptr, "boardsim", 5015},
        {kData.c_str(), "vexaboard", nullptr, 5016},
        {long260.c_str(), "vexaboard", "boardsim", 5004},
        {long259.c_str(), "x", "boardsim", 5002}, // passes the path limit; the VDF spec is too long
        {folder.c_str(), tooLong.c_str(), "boardsim", 5002},
        {kData.c_str(), "vexaboard", spec250.c_str(), 5006},
        {folder.c_str(), "missing", "boardsim", 22},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vexa_Initialize(c.path, c.name, c.spec, 1), c.code) << c.code;
        EXPECT_EQ(vexa_GetFastMode(), -1) << "a failed opening leaves the interface closed";
    }
    EXPECT_EQ(vexa_Initialize(folder.c_str(), fits.c_str(), "boardsim", 1), 0) << lastError();
    EXPECT_EQ(vexa_CloseVexa(), 0);
    EXPECT_EQ(vexa_CloseVexa(), 0) << "closing when closed does nothing";
}

// A simulated controller's text that names its board file takes a path of up to 60 characters
// (the interface parameters' limit); a longer one is refused saying so, before the board is opened.
TEST_F(VexaTest, AControllerTextTooLongSaysWhichPartAndHowLong)
{
    const std::string board = readFile(std::getenv("PIRREL_BOARD"));
    // The board names its BSDL file beside it.
    std::filesystem::copy_file(kData + "/dev_w.bsd", dir / "dev_w.bsd");
    for (const size_t length : {54u, 55u, 110u}) {
        SCOPED_TRACE(length);
        // board=FILE: 6 characters and the path.
        const std::filesystem::path file = dir / (std::string(length - dir.string().size() - 7, 'b') + ".board");
        ASSERT_EQ(file.string().size(), length);
        std::ofstream(file) << board;
        const std::string spec = "boardsim board=" + file.string();
        PirrelSim_ClearCallLog();
        const int r = vexa_Initialize(kData.c_str(), "vexaboard", spec.c_str(), 1);
        if (length + 6 <= 60) {
            EXPECT_EQ(r, 0) << lastError();
            EXPECT_EQ(vexa_CloseVexa(), 0);
            continue;
        }
        EXPECT_EQ(r, 23);
        const std::string cause = length + 15 > 120 ? "Controller text too long (" + std::to_string(length + 15) + " characters, at most 120)"
                                                    : "Interface parameters too long (" + std::to_string(length + 6) +
                                                          " characters, at most 60)";
        EXPECT_NE(lastError().find(cause + "; Could not open SFL for controller: " + spec), std::string::npos) << lastError();
        for (const std::string &line : callLog())
            EXPECT_EQ(line.rfind("open_sfl", 0), std::string::npos) << "the controller is not opened: " << line;
    }
}

TEST_F(VexaTest, VdfSyntaxErrorsAreListedAfterTheFileName)
{
    project("broken", "VARIABLE_LIST", "VARIABLE_LIST junk");
    EXPECT_EQ(vexa_Initialize(dir.string().c_str(), "broken", "boardsim", 1), 22);
    const std::string text = lastError();
    const std::string head = "Error: Unable to parse VDF file\n" + (dir / "broken.vdf").string() + "\nVDF Parser error: ";
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_EQ(open(), 0) << "the slot is free again: " << lastError();
}

TEST_F(VexaTest, SecondOpeningIsRefusedAndTheFirstProjectStaysUsable)
{
    ASSERT_EQ(open(), 0) << lastError();
    EXPECT_EQ(open(), 7);
    EXPECT_NE(lastError().find("Error: Controller is not available"), std::string::npos);
    EXPECT_EQ(vexa_DriveHigh("B1.U1.Q"), 0) << lastError();
    int code = -1;
    EXPECT_EQ(vexa_GetVar("B1.U2.A0", &code), 1);
    EXPECT_EQ(code, 0);
}

TEST_F(VexaTest, LastErrorTextsByKindOfCode)
{
    struct Case
    {
        int code;
        const char *expected;
    } cases[] = {
        {0, "Function passed\nearlier"},                              // own: the VIZ text is left out
        {13, "Error: Invalid Variable value\nearlier"},               //
        {8, "Error, run vexa_Initialize() first\nearlier\nVIZ text"}, // plus
        {2227, "Error: Invalid board name\nearlier\nVIZ text"},       //
        {2201, "earlier\nVIZ text"},                                  // VIZ text only
        {24308, "earlier\nVIZ text"},                                 //
        {1, "Unknown ErrorCode\nearlier\nVIZ text"},                  //
        {-5, "Unknown ErrorCode\nearlier\nVIZ text"},                 //
    };
    for (const Case &c : cases) {
        vexa().errorText = "earlier";
        vexa().lastResult = c.code;
        vizModule().errorText = "VIZ text";
        int code = -1;
        EXPECT_EQ(std::string(vexa_GetLastError(&code)), c.expected) << c.code;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(vexa().lastResult, 0);
    }
    // An accumulated text of 1500 characters or more is left out; a shorter one that already holds
    // the code's text stands alone.
    vexa().errorText = std::string(1500, 'e');
    vexa().lastResult = 2;
    EXPECT_STREQ(vexa_GetLastError(nullptr), "Error: Function failed");
    vexa().errorText = "see: Error: Function failed";
    vexa().lastResult = 2;
    EXPECT_STREQ(vexa_GetLastError(nullptr), "see: Error: Function failed");
    // Reading twice: the second text is "Function passed" before the first.
    vexa().errorText.clear();
    vexa().lastResult = 5014;
    EXPECT_STREQ(vexa_GetLastError(nullptr), "Error: missing PROJ path");
    EXPECT_STREQ(vexa_GetLastError(nullptr), "Function passed\nError: missing PROJ path");
    // The text never grows past its buffer.
    vexa().errorText = std::string(1400, 'e');
    vexa().lastResult = 22;
    vizModule().errorText = std::string(900, 'v');
    EXPECT_EQ(std::string(vexa_GetLastError(nullptr)).size(), 1999u);
}

TEST_F(VexaTest, ListsAndLookups)
{
    ASSERT_EQ(open(), 0) << lastError();
    int count = -1, code = -1;
    EXPECT_STREQ(vexa_GetBoardList(&count, &code), "B1");
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(vexa_GetDeviceList("B1", &count, &code), "U1,U2,U3");
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(vexa_GetBoardList(nullptr, &code), "");
    EXPECT_EQ(code, 2105);

    const std::string drive = vexa_GetDriveVarList(&count, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(drive.find("DATA[1]"), std::string::npos) << "bus elements are left out";
    EXPECT_EQ(drive.find("[0]"), std::string::npos);
    EXPECT_EQ(drive.find("B1.U1.A0"), std::string::npos) << "an input cannot drive";
    EXPECT_EQ(drive.find("B1.U1.OE"), drive.rfind("B1.U1.OE")) << drive;
    EXPECT_NE(drive.find("B1.U1.Y"), std::string::npos);
    EXPECT_EQ(count, 15) << drive; // OE, DATA(0), DATA(1), Q, Y of three devices
    const std::string sense = vexa_GetSenseVarList(&count, &code);
    EXPECT_EQ(sense.find("B1.U1.Q"), std::string::npos) << "an output without read cell cannot sense";
    EXPECT_EQ(sense.find("B1.U1.OE"), sense.rfind("B1.U1.OE")) << sense;
    EXPECT_EQ(count, 12) << sense; // OE, DATA(0), DATA(1), A0

    struct Info
    {
        const char *name;
        int flags;
    } infos[] = {
        {"B1.U1.A0", 2 + 256},     // input: a read cell of its own
        {"B1.U1.Q", 1 + 4},        // output with its control cell
        {"B1.U1.Y", 1},            // output without control cell
        {"B1.U1.OE", 1 + 2 + 32 + 4}, // bidirectional: the read cell is the drive cell
    };
    for (const Info &i : infos) {
        EXPECT_EQ(vexa_GetVarInfo(i.name, &code), i.flags) << i.name;
        EXPECT_EQ(code, 0);
    }

    EXPECT_EQ(vexa_GetDeviceTap("B1", "U3", &code), 2);
    EXPECT_EQ(vexa_GetDeviceTap("B1", "U2", &code), 1);
    EXPECT_EQ(vexa_GetDeviceTap("", "U1", &code), 0);
    EXPECT_EQ(code, 2227);
    EXPECT_EQ(lastError(), "Error: Invalid board name\nThis multi board system requires the board name");
    EXPECT_EQ(vexa_GetDeviceTap("B1", "U7", &code), 0);
    EXPECT_EQ(code, 2217);
    EXPECT_EQ(lastError(), "Error: Component does not exist\nDevice name: B1.U7");
    EXPECT_EQ(vexa_GetDeviceTap("B9", "U1", &code), 0);
    EXPECT_EQ(code, 2227);
    EXPECT_EQ(lastError(), "Error: Invalid board name\nBoard name: B9");

    EXPECT_STREQ(vexa_GetInstruction("B1", "U1", "SAMPLE", &code), "SAMPLE");
    ASSERT_EQ(vexa_SetConfig("SAMPLE"), 0) << lastError();
    EXPECT_STREQ(vexa_GetInstruction("B1", "U3", "_UC", &code), "SAMPLE") << "the configuration set last";
    EXPECT_STREQ(vexa_GetInstruction("B1", "U1", "NOPE", &code), "");
    EXPECT_EQ(code, 2215);
}

TEST_F(VexaTest, BadVariableNamesAreExplained)
{
    // A variable with a letter-case twin, and one without a drive cell.
    project("hints", "VARIABLE \"B1.U1.A0_R\"",
            "VARIABLE \"B1.U1.a0_W\" CONFIGS ER EXTEST SAMPLE PRELOAD; U1_B1 5; END_VARIABLE\n    VARIABLE \"B1.U1.A0_R\"");
    ASSERT_EQ(vexa_Initialize(dir.string().c_str(), "hints", "boardsim", 1), 0) << lastError();
    // The instruction line follows when board and device of the name are known.
    struct Case
    {
        const char *name, *hint;
        bool instruction;
    } cases[] = {
        {"B1.U1.A0", ". Did you mean: B1.U1.a0", true},
        {"U1.Q", ". Board missing. Did you mean: B1.U1.Q", false},
        {"ZZ", ". Board missing. Variable must have the following format: BoardId.DeviceId.VariableId", false},
        {"B9.U1.Q9", ". Board B9 not found in board list.", false},
        {"B1.U8.Q", ". Device not found: U8", false},
        {"B1.U2.A0", ": Variable cannot Drive.", true},
        {"B1.U2.NOPE", "", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vexa_DriveHigh(c.name), 10) << c.name;
        const std::string text = lastError();
        const std::string head = std::string("Bad Variable Name error:\nVariable name: ") + c.name + "_W" + c.hint + "\n";
        EXPECT_EQ(text.substr(0, head.size()), head) << text;
        EXPECT_EQ(text.compare(head.size(), 27, "Current Instruction: EXTEST") == 0, c.instruction) << text;
    }
}

TEST_F(VexaTest, PinsOnTheSimulatedBoard)
{
    ASSERT_EQ(open(), 0) << lastError();
    // The first scan brings the board safely into EXTEST: PRELOAD with the data EXTEST drives, then EXTEST.
    PirrelSim_ClearCallLog();
    ASSERT_EQ(vexa_AccessBoard(), 0) << lastError();
    std::vector<std::string> irs, drs;
    for (const std::string &l : callLog()) {
        if (l.rfind("scan_to_pause_ir(1", 0) == 0)
            irs.push_back(l);
        if (l.rfind("scan_to_pause_dr(1", 0) == 0)
            drs.push_back(l.substr(l.find("TDI")));
    }
    ASSERT_EQ(irs.size(), 2u) << ::testing::PrintToString(callLog());
    EXPECT_NE(irs[0].find("TDI(09)"), std::string::npos) << irs[0]; // 001 001: PRELOAD
    EXPECT_NE(irs[1].find("TDI(00)"), std::string::npos) << irs[1]; // then EXTEST
    ASSERT_EQ(drs.size(), 2u);
    EXPECT_EQ(drs[0], drs[1]) << "PRELOAD shifts the data EXTEST drives";

    // IA on: enabling a disabled output, writing 1 and one drive-only scan.
    PirrelSim_ClearCallLog();
    ASSERT_EQ(vexa_DriveHigh("B1.U1.Q"), 0) << lastError();
    EXPECT_EQ(scans("scan_to_pause_dr"), 2) << "one DR scan per TAP";
    EXPECT_EQ(PirrelSim_NetLevel("NQ"), 1);
    int code = -1;
    EXPECT_EQ(vexa_GetVar("B1.U2.A0", &code), 1);
    ASSERT_EQ(vexa_DriveLow("B1.U1.Q"), 0);
    EXPECT_EQ(vexa_GetVar("B1.U2.A0", &code), 0);

    // High-Z of an enabled pin scans; of a disabled pin, or of one without control cell, it does not.
    PirrelSim_ClearCallLog();
    EXPECT_EQ(vexa_HighZ("B1.U1.Q"), 0);
    EXPECT_GT(scans(), 0);
    PirrelSim_ClearCallLog();
    EXPECT_EQ(vexa_HighZ("B1.U1.Q"), 0);
    EXPECT_EQ(vexa_HighZ("B1.U1.Y"), 0);
    EXPECT_EQ(scans(), 0);

    // IA off: a read returns the last capture and scans nothing.
    vexa_SetIAMode(0);
    EXPECT_EQ(vexa_GetIAMode(), 0);
    ASSERT_EQ(vexa_DriveHigh("B1.U1.Q"), 0);
    PirrelSim_ClearCallLog();
    EXPECT_EQ(vexa_GetVar("B1.U2.A0", &code), 0) << "not scanned yet";
    EXPECT_EQ(scans(), 0);
    ASSERT_EQ(vexa_Scan(), 0);
    EXPECT_EQ(vexa_GetVar("B1.U2.A0", &code), 1) << "one scan applied the queued drive";
    vexa_SetIAMode(1);

    // Special names, single-TAP mode, parallel variables.
    PirrelSim_ClearCallLog();
    EXPECT_EQ(vexa_GetVar("VEXA_PU", &code), 1);
    EXPECT_EQ(vexa_GetVar("VEXA_PD", &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(vexa_DriveLow("VEXA_PD"), 0);
    EXPECT_EQ(vexa_DriveHigh("VEXA_PD"), 13);
    EXPECT_EQ(scans(), 0);
    EXPECT_EQ(vexa_SetSingleTapMode(9, 1), 5303);
    EXPECT_EQ(vexa_SetSingleTapMode(2, 1), 0);
    EXPECT_EQ(vexa_SetConfig("BYPASS"), 5300);
    EXPECT_EQ(vexa_SetSingleTapMode(2, 0), 0);
}

// The chain check: one IR scan per TAP whose capture must show every device's IR_CAPTURE pattern
// (001 here), then the bits shifted in. It names the TAP and the first device from TDO whose
// pattern is missing; a chain longer than its devices fails after them.
TEST_F(VexaTest, ChainCheckNamesTheTapAndTheDeviceThatDoesNotAnswer)
{
    EXPECT_EQ(vexa_CheckChain(1), 8);
    ASSERT_EQ(open(), 0) << lastError();
    checkChainCases(vexa_CheckChain, {
        {nullptr, 1, 0, "Function passed"},
        {nullptr, 2, 0, "Function passed"},
        {"idcode U2 0x12345678", 1, 0, "Function passed"},
        {"short NQ NY", 1, 0, "Function passed"},
        // U2's TDO open: U1 still answers, U2's bits come out as ones.
        {"broken U2", 1, 5030,
         "Error: Scan chain broken\nTAP1: device B1.U2 does not answer (IR capture 111001, expected 001001)"},
        {"broken U2", 2, 0, "Function passed"},
        {"broken U1", 1, 5030,
         "Error: Scan chain broken\nTAP1: device B1.U1 does not answer (IR capture 111111, expected 001001)"},
        {"broken U3", 2, 5030, "Error: Scan chain broken\nTAP2: device B1.U3 does not answer (IR capture 111, expected 001)"},
        {"broken U3", 1, 0, "Function passed"},
        {nullptr, 3, 2, "Error: Function failed\nTAP3: the GEN file has no devices on this TAP"},
    });

    // After scans the devices are given their instructions again: the board still drives and reads.
    ASSERT_EQ(vexa_DriveHigh("B1.U1.Q"), 0) << lastError();
    int code = -1;
    EXPECT_EQ(vexa_GetVar("B1.U2.A0", &code), 1);
    EXPECT_EQ(vexa_CheckChain(1), 0) << lastError();
    ASSERT_EQ(vexa_DriveLow("B1.U1.Q"), 0) << lastError();
    EXPECT_EQ(vexa_GetVar("B1.U2.A0", &code), 0);
    EXPECT_EQ(PirrelSim_NetLevel("NQ"), 0);
    vexa_CloseVexa();

    // A board with one device more on TAP2 than the project knows: every pattern is there, but the
    // bits shifted in come out one device late.
    std::string board = readFile(kData + "/vexaboard.board");
    const std::string u3 = "  device U3 dev_w.bsd\n";
    ASSERT_NE(board.find(u3), std::string::npos);
    board.replace(board.find(u3), u3.size(), u3 + "  device U4 dev_w.bsd\n");
    std::ofstream((dir / "longer.board").string(), std::ios::binary) << board;
    std::filesystem::copy_file(kData + "/dev_w.bsd", dir / "dev_w.bsd");
    const int opened = openOn(dir / "longer.board", kData, "vexaboard");
    ASSERT_EQ(opened, 0) << lastError();
    EXPECT_EQ(vexa_CheckChain(1), 0) << lastError();
    EXPECT_EQ(vexa_CheckChain(2), 5030);
    EXPECT_EQ(lastError(), "Error: Scan chain broken\nTAP2: the bits shifted in do not come out after 3 instruction "
                           "bits (IR capture 001, expected 001)");
    vexa_CloseVexa();

    // Over connection data: a tester TAP that drives its board TAP directly is checked; one that
    // reaches it through a static configuration (an instrument's own sequences) cannot be.
    const std::string viz = QV_SOURCE_DIR "/../../viz/tests/data/";
    for (const char *file : {"vizboard.vdf", "vizboard.gen", "vizboard.cnn", "vizboardRTI.cnn"})
        std::filesystem::copy_file(viz + file, dir / file);
    const int vizOpened = openOn(viz + "vizboard.board");
    ASSERT_EQ(vizOpened, 0) << lastError();
    ASSERT_EQ(vexa_ReadCNNData(), 0) << lastError();
    EXPECT_EQ(vexa_CheckChain(2), 0) << lastError();
    EXPECT_EQ(vexa_CheckChain(1), 5031);
    EXPECT_EQ(lastError(), "Warning: Scan chain cannot be checked\nTAP1: the chain is reached through an instrument "
                           "and cannot be checked");
}

// The check in the middle of a run over connection data: a direct channel is its board TAP's
// chain; a static configuration's instruction path (here the board TAP itself between the
// instrument's sequences) is shifted again with capture. A lost TDO anywhere is found on both.
TEST_F(VexaTest, ChainCheckInPlaceOverConnectionData)
{
    const std::string viz = QV_SOURCE_DIR "/../../viz/tests/data/";
    for (const char *file : {"vizboard.vdf", "vizboard.gen", "vizboard.cnn", "vizboardRTI.cnn"})
        std::filesystem::copy_file(viz + file, dir / file);
    const int opened = openOn(viz + "vizboard.board");
    ASSERT_EQ(opened, 0) << lastError();
    ASSERT_EQ(vexa_ReadCNNData(), 0) << lastError();
    PirrelSim_ClearCallLog();
    const int accessed = vexa_AccessBoard();
    ASSERT_EQ(accessed, 0) << lastError();
    checkChainCases(vexa_CheckChainInPlace, {
        {nullptr, 1, 0, "Function passed"},
        {nullptr, 2, 0, "Function passed"},
        {"broken U1", 1, 5030,
         "Error: Scan chain broken\nTAP1: device U1 does not answer (IR capture 1111111, expected X010101)"},
        {"broken U1 0", 1, 5030,
         "Error: Scan chain broken\nTAP1: device U1 does not answer (IR capture 0000000, expected X010101)"},
        {"broken U2 0", 1, 5030,
         "Error: Scan chain broken\nTAP1: device U2 does not answer (IR capture 0000101, expected X010101)"},
        {"broken U3", 2, 5030, "Error: Scan chain broken\nTAP2: device U3 does not answer (IR capture 1111, expected 0101)"},
        {"broken U3 0", 2, 5030, "Error: Scan chain broken\nTAP2: device U3 does not answer (IR capture 0000, expected 0101)"},
        {"broken U3", 1, 0, "Function passed"},
        {nullptr, 3, 5031, "Warning: Scan chain cannot be checked\nTAP3: no connection path leads to this TAP"},
    });
    // The run goes on over both paths.
    EXPECT_EQ(vexa_AccessBoard(), 0) << lastError();
    EXPECT_EQ(vexa_CheckChainInPlace(1), 0) << lastError();
    EXPECT_EQ(vexa_CheckChainInPlace(2), 0) << lastError();
}

// Over connection data whose channels are swapped (tester TAP1 drives board TAP2, tester TAP2
// board TAP1, on a board wired so): each tester TAP is checked against its own board TAP's devices,
// and a lost TDO is named on the tester TAP it is on.
TEST_F(VexaTest, ChainCheckInPlaceOverSwappedChannels)
{
    const std::string viz = QV_SOURCE_DIR "/../../viz/tests/data/";
    for (const char *file : {"vizboard.vdf", "vizboard.gen"})
        std::filesystem::copy_file(viz + file, dir / file);
    for (const char *cnn : {"vizboard.cnn", "vizboardRTI.cnn"})
        std::ofstream((dir / cnn).string()) << "SYNTAX_VERSION 1.2\n"
                                               "TESTER_CHANNEL TAP1\nTAP2\nEND_TESTER_CHANNEL\n"
                                               "TESTER_CHANNEL TAP2\nTAP1\nEND_TESTER_CHANNEL\n";
    const std::string bsdl = QV_SOURCE_DIR "/../../../parsers/functest/genvdf/tests/data/bsdl/";
    std::ofstream((dir / "swapped.board").string()) << "board vizboard\ntap 1\n  device U3 " << bsdl
                                                     << "dev_a.bsd\ntap 2\n  device U2 " << bsdl << "dev_b.bsd\n  device U1 "
                                                     << bsdl << "dev_a.bsd\nnet NQ U1.Q U3.A\n";
    const int opened = openOn(dir / "swapped.board");
    ASSERT_EQ(opened, 0) << lastError();
    ASSERT_EQ(vexa_ReadCNNData(), 0) << lastError();
    ASSERT_EQ(vexa_AccessBoard(), 0) << lastError();
    checkChainCases(vexa_CheckChainInPlace, {
        {nullptr, 1, 0, "Function passed"},
        {nullptr, 2, 0, "Function passed"},
        {"broken U3", 1, 5030, "Error: Scan chain broken\nTAP1: device U3 does not answer (IR capture 1111, expected 0101)"},
        {"broken U3", 2, 0, "Function passed"},
        {"broken U1 0", 2, 5030,
         "Error: Scan chain broken\nTAP2: device U1 does not answer (IR capture 0000000, expected X010101)"},
        {"broken U1 0", 1, 0, "Function passed"},
    });
    EXPECT_EQ(vexa_AccessBoard(), 0) << lastError();
}

// An instrument whose literal bits are not the same both ways: U9 (IR 4, nearest TDI, not in the
// GEN file) is held in IDCODE (HHHL, 1110; shifted the other way round it would be 0111, an opcode the
// device does not have, which selects BYPASS) with its 32-bit register in the data path. The check
// shifts the literal as the scans shift it, and the run goes on over the same path.
TEST_F(VexaTest, ChainCheckInPlaceShiftsAnInstrumentsLiteralAsTheScansDo)
{
    const std::string viz = QV_SOURCE_DIR "/../../viz/tests/data/";
    for (const char *file : {"vizboard.vdf", "vizboard.gen"})
        std::filesystem::copy_file(viz + file, dir / file);
    std::ofstream((dir / "vizboard.con").string()) << "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\n"
                                                      "INIT_SEQ\nIR HHHHHHHHHHH\nEND_INIT_SEQ\n"
                                                      "IR_SHIFT\nHHHL TAP1\nEND_IR_SHIFT\n"
                                                      "DR_SHIFT\n" << std::string(32, '0') << " TAP1\nEND_DR_SHIFT\n"
                                                      "TERM_SEQ\nMV TLR\nEND_TERM_SEQ\nEND_TESTER_CHANNEL\n"
                                                      "TESTER_CHANNEL TAP2\nTAP2\nEND_TESTER_CHANNEL\n";
    std::string board = readFile(viz + "vizpath.board");
    const std::string u9 = "  device U9 ../../../../parsers/functest/genvdf/tests/data/bsdl/dev_b.bsd\n";
    ASSERT_NE(board.find(u9), std::string::npos);
    board.replace(board.find(u9), u9.size(), "  device U9 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\n");
    const std::string relative = "../../../../parsers/";
    for (size_t at; (at = board.find(relative)) != std::string::npos;)
        board.replace(at, relative.size(), QV_SOURCE_DIR "/../../../parsers/");
    std::ofstream((dir / "literal.board").string()) << board;
    const int opened = openOn(dir / "literal.board");
    ASSERT_EQ(opened, 0) << lastError();
    ASSERT_EQ(vexa_ReadCNNData(), 0) << lastError();
    // The instrument's instruction as the scan shifts it and as the check shifts it again: the
    // CON file's last character first, so HHHL goes out as bit 0 = 0, bits 1 to 3 = 1 (E).
    auto literalShifts = [] {
        std::vector<std::string> out;
        for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i) {
            const std::string l = PirrelSim_CallLogLine(i);
            if (l.rfind("scan_to_pause_ir(1, 4,", 0) == 0)
                out.push_back(l);
        }
        PirrelSim_ClearCallLog();
        return out;
    };
    PirrelSim_SetCallLog(1);
    PirrelSim_ClearCallLog();
    ASSERT_EQ(vexa_AccessBoard(), 0) << lastError();
    const std::vector<std::string> scanned = literalShifts(); // the first scan: PRELOAD, then EXTEST
    ASSERT_FALSE(scanned.empty());
    EXPECT_EQ(scanned, std::vector<std::string>(scanned.size(), "scan_to_pause_ir(1, 4, TDI(E)) = 0"));
    EXPECT_EQ(vexa_CheckChainInPlace(1), 0) << lastError();
    EXPECT_EQ(literalShifts(), std::vector<std::string>{"scan_to_pause_ir(1, 4, TDI(E)) = 0"});
    ASSERT_EQ(vexa_AccessBoard(), 0) << lastError();
    EXPECT_EQ(vexa_CheckChainInPlace(1), 0) << lastError();
    ASSERT_EQ(PirrelSim_AddFault("broken U9 0"), 0);
    EXPECT_EQ(vexa_CheckChainInPlace(1), 5030) << "U9's own capture is not checked, the bits through it are";
    PirrelSim_ClearFaults();
}

// A device of the connection path that the GEN file does not describe (vizpath's U9, nearest TDI,
// kept in BYPASS by the static configuration's literal bits): its capture is taken as it comes, but
// a TDO it loses (open or held low) feeds the board TAP's devices ones or zeros that their own
// capture does not show. The bits shifted in ahead of the instructions must come out after them.
TEST_F(VexaTest, ChainCheckInPlaceSeesTheDevicesOfAConnectionPath)
{
    const std::string viz = QV_SOURCE_DIR "/../../viz/tests/data/";
    for (const char *file : {"vizboard.vdf", "vizboard.gen"})
        std::filesystem::copy_file(viz + file, dir / file);
    std::filesystem::copy_file(viz + "vizpath.con", dir / "vizboard.con");
    const int opened = openOn(viz + "vizpath.board");
    ASSERT_EQ(opened, 0) << lastError();
    ASSERT_EQ(vexa_ReadCNNData(), 0) << lastError();
    ASSERT_EQ(vexa_AccessBoard(), 0) << lastError();
    checkChainCases(vexa_CheckChainInPlace, {
        {nullptr, 1, 0, "Function passed"},
        {"broken U9", 1, 5030,
         "Error: Scan chain broken\nTAP1: the bits shifted in do not come out after 10 instruction bits (IR capture "
         "1110010101, expected XXXX010101)"},
        {"broken U9 0", 1, 5030,
         "Error: Scan chain broken\nTAP1: the bits shifted in do not come out after 10 instruction bits (IR capture "
         "0000010101, expected XXXX010101)"},
        {"broken U1", 1, 5030,
         "Error: Scan chain broken\nTAP1: device U1 does not answer (IR capture 1111111111, expected XXXX010101)"},
    });
    EXPECT_EQ(vexa_AccessBoard(), 0) << lastError();
    EXPECT_EQ(vexa_CheckChainInPlace(1), 0) << lastError();
}

// An instrument of the connection path nearer TDO than the board TAP's devices (U9 behind U1, held
// in BYPASS by the literal bits, its bypass bit first in the data path): a TDO it loses shows first
// in U1's part of the capture, which runs through it, so the check names the device where the loss
// was seen, on the path's board TAP, and the instrument's bits between it and TDO.
TEST_F(VexaTest, ChainCheckInPlaceNamesTheInstrumentNearerTdo)
{
    const std::string viz = QV_SOURCE_DIR "/../../viz/tests/data/";
    for (const char *file : {"vizboard.vdf", "vizboard.gen"})
        std::filesystem::copy_file(viz + file, dir / file);
    std::string con = readFile(viz + "vizpath.con");
    // The path's items from TDI to TDO: the board TAP, then U9's bits.
    ASSERT_NE(con.find("HHH TAP1\n"), std::string::npos);
    con.replace(con.find("HHH TAP1\n"), 9, "TAP1 HHH\n");
    // The data path the same way round: the board TAP's data, then U9's bypass bit nearest TDO.
    ASSERT_NE(con.find("0 TAP1\n"), std::string::npos);
    con.replace(con.find("0 TAP1\n"), 7, "TAP1 0\n");
    std::ofstream((dir / "vizboard.con").string()) << con;
    std::string board = readFile(viz + "vizpath.board");
    const std::string u9 = "  device U9 ../../../../parsers/functest/genvdf/tests/data/bsdl/dev_b.bsd\n";
    ASSERT_NE(board.find(u9), std::string::npos);
    board.erase(board.find(u9), u9.size());
    board.insert(board.find("tap 2"), u9);
    const std::string relative = "../../../../parsers/";
    for (size_t at; (at = board.find(relative)) != std::string::npos;)
        board.replace(at, relative.size(), QV_SOURCE_DIR "/../../../parsers/");
    std::ofstream((dir / "behind.board").string()) << board;
    ASSERT_EQ(openOn(dir / "behind.board"), 0) << lastError();
    ASSERT_EQ(vexa_ReadCNNData(), 0) << lastError();
    ASSERT_EQ(vexa_AccessBoard(), 0) << lastError();
    checkChainCases(vexa_CheckChainInPlace, {
        {nullptr, 1, 0, "Function passed"},
        {"broken U9", 1, 5030,
         "Error: Scan chain broken\nTAP1: device U1 on the connection path's TAP1 does not answer, or the path's "
         "instrument of bits HHH between it and TDO lost its TDO (IR capture 1111111111, expected X010101XXX)"},
        {"broken U9 0", 1, 5030,
         "Error: Scan chain broken\nTAP1: device U1 on the connection path's TAP1 does not answer, or the path's "
         "instrument of bits HHH between it and TDO lost its TDO (IR capture 0000000000, expected X010101XXX)"},
        {"broken U1", 1, 5030,
         "Error: Scan chain broken\nTAP1: device U1 on the connection path's TAP1 does not answer, or the path's "
         "instrument of bits HHH between it and TDO lost its TDO (IR capture 1111111001, expected X010101XXX)"},
    });
}

// The check in the middle of a run: the TAP's own instruction again, whose capture must show every
// device's pattern. Nothing to check before the first scan; the drives stay on the board; a TAP
// that is not in the configuration cannot be checked so.
TEST_F(VexaTest, ChainCheckInPlaceKeepsTheRunAndFindsALostTdo)
{
    EXPECT_EQ(vexa_CheckChainInPlace(1), 8);
    ASSERT_EQ(open(), 0) << lastError();
    EXPECT_EQ(vexa_CheckChainInPlace(1), 0) << "before the first scan";
    ASSERT_EQ(vexa_DriveHigh("B1.U1.Q"), 0) << lastError();
    int code = -1;
    EXPECT_EQ(vexa_GetVar("B1.U2.A0", &code), 1);
    checkChainCases(vexa_CheckChainInPlace, {
        {nullptr, 1, 0, "Function passed"},
        {nullptr, 2, 0, "Function passed"},
        {"broken U2", 1, 5030,
         "Error: Scan chain broken\nTAP1: device B1.U2 does not answer (IR capture 111001, expected 001001)"},
        {"broken U1", 1, 5030,
         "Error: Scan chain broken\nTAP1: device B1.U1 does not answer (IR capture 111111, expected 001001)"},
        {"broken U3", 2, 5030, "Error: Scan chain broken\nTAP2: device B1.U3 does not answer (IR capture 111, expected 001)"},
        {"broken U3", 1, 0, "Function passed"},
        {nullptr, 3, 5031, "Warning: Scan chain cannot be checked\nTAP3: the chain cannot be checked in the middle of this run"},
    });
    // The drive of the run is still on the board, and the run goes on.
    EXPECT_EQ(PirrelSim_NetLevel("NQ"), 1);
    EXPECT_EQ(vexa_GetVar("B1.U2.A0", &code), 1);
    ASSERT_EQ(vexa_DriveLow("B1.U1.Q"), 0) << lastError();
    EXPECT_EQ(vexa_GetVar("B1.U2.A0", &code), 0);
}

// A TDO lost for the one data scan of a read and back before the next scan, so that every
// instruction scan and chain check around it sees a good chain: the read fails naming the TAP and
// the scan, or gives the true value; never the lost bits. B1.U1.Q drives B1.U2.A0 the other way
// than the lost TDO reads (0 under an open TDO, 1 under one held low). Two chains: vexaboard's
// TAP1 (U2 nearest TDI, U1 nearest TDO) and tester TAP2 of a connection path that reaches the same
// devices behind U9, an instrument the GEN file does not describe, held in BYPASS by the path
// (U9 ahead of U2, U1 behind it). Both reads: one that scans (IA mode) and one after a scan.
TEST_F(VexaTest, AReadAfterATdoLostForItsDataScanFailsOrIsTrue)
{
    std::filesystem::copy_file(kData + "/vexaboard.vdf", dir / "vexaboard.vdf");
    std::filesystem::copy_file(kData + "/vexaboard.gen", dir / "vexaboard.gen");
    std::ofstream((dir / "vexaboard.con").string()) << "CON_SYNTAX_VERSION 1.0\nTRST_FREE\n"
                                                       "TESTER_CHANNEL TAP1\nTAP2\nEND_TESTER_CHANNEL\n"
                                                       "TESTER_CHANNEL TAP2\nIR_SHIFT\nHHH TAP1\nEND_IR_SHIFT\n"
                                                       "DR_SHIFT\n0 TAP1\nEND_DR_SHIFT\nEND_TESTER_CHANNEL\n";
    std::ofstream((dir / "wired.board").string())
        << "board vexaboard\ntap 1\n  device U3 " << kData << "/dev_w.bsd\ntap 2\n  device U9 " << kData
        << "/dev_w.bsd\n  device U2 " << kData << "/dev_w.bsd\n  device U1 " << kData
        << "/dev_w.bsd\nnet NQ U1.Q U2.A0\nnet NY U1.Y U3.A0\nnet NOE U2.OE U3.OE pullup\n"
           "net ND0 U1.DATA(0) U2.DATA(0) U3.DATA(0) pulldown\n";
    const struct
    {
        bool path;        // behind U9 over the connection path (tester TAP2), else vexaboard's TAP1
        const char *lost; // the device whose TDO is lost
        bool low;         // held low, else open
        const char *text; // what the failed read tells
    } cases[] = {
        {false, "U1", false, "TAP1: the bits shifted in do not come out after 18 data bits (data scan of EXTEST: the lead bits read 11, not 01)"},
        {false, "U1", true, "TAP1: the bits shifted in do not come out after 18 data bits (data scan of EXTEST: the lead bits read 00, not 01)"},
        {false, "U2", false, "TAP1: the bits shifted in do not come out after 18 data bits (data scan of EXTEST: the lead bits read 11, not 01)"},
        {false, "U2", true, "TAP1: the bits shifted in do not come out after 18 data bits (data scan of EXTEST: the lead bits read 00, not 01)"},
        {true, "U9", false, "TAP2: the chain loses data between the connection path's device at DR_SHIFT vector 1 and "
                            "TDO (data scan of EXTEST: the connection path's device at DR_SHIFT vector 1 read 1, not 0; "
                            "the lead bits read 111, not 101)"},
        {true, "U9", true, "TAP2: the bits shifted in do not come out after 19 data bits (data scan of EXTEST: the lead bits read 000, not 101)"},
        {true, "U2", false, "TAP2: the chain loses data between the connection path's device at DR_SHIFT vector 1 and "
                            "TDO (data scan of EXTEST: the connection path's device at DR_SHIFT vector 1 read 1, not 0; "
                            "the lead bits read 111, not 101)"},
        {true, "U2", true, "TAP2: the bits shifted in do not come out after 19 data bits (data scan of EXTEST: the lead bits read 000, not 101)"},
        {true, "U1", false, "TAP2: the chain loses data between the connection path's device at DR_SHIFT vector 1 and "
                            "TDO (data scan of EXTEST: the connection path's device at DR_SHIFT vector 1 read 1, not 0; "
                            "the lead bits read 111, not 101)"},
        {true, "U1", true, "TAP2: the bits shifted in do not come out after 19 data bits (data scan of EXTEST: the lead bits read 100, not 101)"},
    };
    for (const auto &c : cases)
        for (const bool afterScan : {false, true}) {
            const std::string fault = std::string("broken ") + c.lost + (c.low ? " 0" : "");
            SCOPED_TRACE(std::string(c.path ? "behind U9, " : "TAP1, ") + fault + (afterScan ? ", read after a scan" : ""));
            const int opened = c.path ? openOn(dir / "wired.board", dir.string(), "vexaboard") : open();
            ASSERT_EQ(opened, 0) << lastError();
            if (c.path) {
                ASSERT_EQ(vexa_ReadCNNData(), 0) << lastError();
            }
            const int truth = c.low ? 1 : 0;
            ASSERT_EQ(truth ? vexa_DriveHigh("B1.U1.Q") : vexa_DriveLow("B1.U1.Q"), 0) << lastError();
            vexa_SetIAMode(afterScan ? 0 : 1);
            auto read = [afterScan](int &code) {
                code = 0;
                if (afterScan && (code = vexa_Scan()) != 0)
                    return -1;
                return vexa_GetVar("B1.U2.A0", &code);
            };
            int code = -1;
            ASSERT_EQ(read(code), truth) << lastError();
            ASSERT_EQ(code, 0);
            // The data scan only. Both TAPs go to Pause-DR, TAP1 first; the path shifts its data
            // in two pieces (the board TAP's bits, then U9's), the first of which loses the TDO.
            ASSERT_EQ(PirrelSim_FaultDuring("scan_to_pause_dr", c.path ? 1 : 0, fault.c_str()), 0);
            const int value = read(code);
            EXPECT_TRUE(code != 0 || value == truth) << "the lost bits were read as " << value;
            EXPECT_EQ(code, 5030);
            EXPECT_EQ(lastError(), std::string("Error: Scan chain broken\n") + c.text);
            if (afterScan) {
                // The value captured by the failed scan is not read either.
                EXPECT_EQ(vexa_GetVar("B1.U2.A0", &code), 0);
                EXPECT_EQ(code, 5030);
                EXPECT_EQ(lastError(), std::string("Error: Scan chain broken\n") + c.text);
            }
            // The run goes on once the chain answers again. The failed scan's update may have
            // set the drives behind the loss from the bits it fed them: the next scan sets them
            // again, and the one after it reads what they drive.
            read(code);
            EXPECT_EQ(read(code), truth) << lastError();
            EXPECT_EQ(code, 0);
            PirrelSim_ClearInjections();
            vexa_CloseVexa();
        }
}

// A connection path whose own devices (U7, U8, U9, instruments the GEN file does not describe) the
// IR_SHIFT holds in BYPASS with all ones, two or three of them, ahead of vexaboard's TAP1 (nearer
// TDI), behind it (nearer TDO) or on both sides, their literals given whole ("HHHHHH" / "00") or
// split one device each ("HHH HHH" / "0 0"): each of their bits captures a known 0. A TDO lost, open
// or held low, for any one shift of the read's data scan (the path shifts it vector by vector to
// Pause-DR, the vector nearest TDO first, and then its data once more whole) at any device fails the
// read with 5030 or leaves it true, never the lost bits; and a scan that passed has put the drives
// where they belong: the next read is true. U2.A0 reads U1's drive, the other way than the lost TDO
// reads.
TEST_F(VexaTest, APathsDevicesInBypassCaptureKnownZerosHoweverTheirLiteralsAreSplit)
{
    std::filesystem::copy_file(kData + "/vexaboard.vdf", dir / "vexaboard.vdf");
    std::filesystem::copy_file(kData + "/vexaboard.gen", dir / "vexaboard.gen");
    const std::vector<std::string> instruments{"U9", "U8", "U7"};
    enum Side { Ahead, Behind, Both };
    for (const size_t count : {2u, 3u})
        for (const Side side : {Ahead, Behind, Both})
            for (const bool split : {false, true}) {
                SCOPED_TRACE(std::to_string(count) + (side == Ahead ? " ahead" : side == Behind ? " behind" : " on both sides") +
                             (split ? ", split" : ", whole"));
                // The instruments ahead of the board TAP (the first of them, one on both sides) and
                // behind it; each stretch's literals whole or one a device.
                const size_t ahead = side == Ahead ? count : side == Behind ? 0 : count - 1;
                auto literals = [split](size_t n, const std::string &one) {
                    std::string text;
                    for (size_t k = 0; k < n; ++k)
                        text += (split && k > 0 ? " " : "") + one;
                    return text;
                };
                auto items = [&](const std::string &one) {
                    const std::string before = literals(ahead, one), after = literals(count - ahead, one);
                    return (before.empty() ? "" : before + " ") + "TAP1" + (after.empty() ? "" : " " + after);
                };
                std::ofstream((dir / "vexaboard.con").string())
                    << "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\nTAP2\nEND_TESTER_CHANNEL\n"
                       "TESTER_CHANNEL TAP2\nIR_SHIFT\n"
                    << items("HHH") << "\nEND_IR_SHIFT\nDR_SHIFT\n" << items("0") << "\nEND_DR_SHIFT\nEND_TESTER_CHANNEL\n";
                // The board from TDI on, as the CON file's lists are written.
                std::vector<std::string> chain(instruments.begin(), instruments.begin() + static_cast<long>(ahead));
                chain.push_back("U2");
                chain.push_back("U1");
                chain.insert(chain.end(), instruments.begin() + static_cast<long>(ahead), instruments.begin() + static_cast<long>(count));
                std::string devices;
                for (const std::string &d : chain)
                    devices += "  device " + d + " " + kData + "/dev_w.bsd\n";
                std::ofstream((dir / "wired.board").string())
                    << "board vexaboard\ntap 1\n  device U3 " << kData << "/dev_w.bsd\ntap 2\n" << devices
                    << "net NQ U1.Q U2.A0\nnet NY U1.Y U3.A0\nnet NOE U2.OE U3.OE pullup\n"
                       "net ND0 U1.DATA(0) U2.DATA(0) U3.DATA(0) pulldown\n";
                for (const char *cnn : {"vexaboard.cnn", "vexaboardRTI.cnn"})
                    std::filesystem::remove(dir / cnn);
                ASSERT_EQ(openOn(dir / "wired.board", dir.string(), "vexaboard"), 0) << lastError();
                ASSERT_EQ(vexa_ReadCNNData(), 0) << lastError();
                vexa_SetIAMode(0);
                const size_t stretches = (ahead > 0 ? 1 : 0) + (ahead < count ? 1 : 0);
                // The path's pieces and the shift of its data once more whole.
                const size_t shifts = 1 + (split ? count : stretches) + 1;
                for (const std::string &lost : chain)
                    for (const bool low : {false, true})
                        for (size_t shift = 0; shift < shifts; ++shift) {
                            const std::string fault = "broken " + lost + (low ? " 0" : "");
                            SCOPED_TRACE(fault + " for shift " + std::to_string(shift + 1));
                            const int truth = low ? 1 : 0;
                            ASSERT_EQ(truth ? vexa_DriveHigh("B1.U1.Q") : vexa_DriveLow("B1.U1.Q"), 0) << lastError();
                            ASSERT_EQ(vexa_Scan(), 0) << lastError();
                            ASSERT_EQ(vexa_Scan(), 0) << lastError();
                            int code = 0;
                            ASSERT_EQ(vexa_GetVar("B1.U2.A0", &code), truth) << lastError();
                            // Tester TAP1's data scan is the first to Pause-DR, then the path's.
                            ASSERT_EQ(PirrelSim_FaultDuring("scan_to_pause_dr", static_cast<int>(1 + shift), fault.c_str()), 0);
                            const int scanned = vexa_Scan();
                            const int value = vexa_GetVar("B1.U2.A0", &code);
                            EXPECT_TRUE(scanned == 5030 || (scanned == 0 && code == 0 && value == truth))
                                << "scan " << scanned << ", read " << value << " (code " << code << ")";
                            PirrelSim_ClearInjections();
                            if (scanned == 0) {
                                ASSERT_EQ(vexa_Scan(), 0) << lastError();
                                EXPECT_EQ(vexa_GetVar("B1.U2.A0", &code), truth) << "the scan that passed drove the lost bits";
                            }
                        }
                vexa_CloseVexa();
            }
}

// A path device held in another instruction than BYPASS captures bits nobody knows: U8 (CortexMx,
// IR 4) in IDCODE (its register's capture holds ones) beside U9 (IR 3) in BYPASS, ahead of
// vexaboard's TAP1 (U8 nearest TDI), their literals split ("HHHL HHH" / 32 bits and "0": U9's bit
// is known 0, U8's are not) or whole ("HHHLHHH" / 33 bits: nothing of the path is known). The
// instruction registers are of unlike lengths, so only a walk of the path's items in their own
// order (from TDI to TDO) gives each device its instruction and the board TAP its own. The good
// board passes with the true value, and a TDO lost for the first piece, open or held low, fails the read
// or leaves it true.
TEST_F(VexaTest, APathDeviceInAnotherInstructionStaysUnknown)
{
    std::filesystem::copy_file(kData + "/vexaboard.vdf", dir / "vexaboard.vdf");
    std::filesystem::copy_file(kData + "/vexaboard.gen", dir / "vexaboard.gen");
    std::ofstream((dir / "wired.board").string())
        << "board vexaboard\ntap 1\n  device U3 " << kData << "/dev_w.bsd\ntap 2\n  device U8 "
        << "${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\n  device U9 " << kData << "/dev_w.bsd\n  device U2 " << kData << "/dev_w.bsd\n  device U1 "
        << kData << "/dev_w.bsd\nnet NQ U1.Q U2.A0\nnet NY U1.Y U3.A0\nnet NOE U2.OE U3.OE pullup\n"
           "net ND0 U1.DATA(0) U2.DATA(0) U3.DATA(0) pulldown\n";
    const std::string idcodeData(32, '0');
    for (const bool split : {true, false}) {
        SCOPED_TRACE(split ? "split" : "whole");
        std::ofstream((dir / "vexaboard.con").string())
            << "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\nTAP2\nEND_TESTER_CHANNEL\n"
               "TESTER_CHANNEL TAP2\nIR_SHIFT\n"
            << (split ? "HHHL HHH TAP1" : "HHHLHHH TAP1") << "\nEND_IR_SHIFT\nDR_SHIFT\n"
            << (split ? idcodeData + " 0 TAP1" : idcodeData + "0 TAP1") << "\nEND_DR_SHIFT\nEND_TESTER_CHANNEL\n";
        for (const char *cnn : {"vexaboard.cnn", "vexaboardRTI.cnn"})
            std::filesystem::remove(dir / cnn);
        ASSERT_EQ(openOn(dir / "wired.board", dir.string(), "vexaboard"), 0) << lastError();
        ASSERT_EQ(vexa_ReadCNNData(), 0) << lastError();
        vexa_SetIAMode(0);
        for (const int truth : {0, 1, 0, 1}) {
            ASSERT_EQ(truth ? vexa_DriveHigh("B1.U1.Q") : vexa_DriveLow("B1.U1.Q"), 0) << lastError();
            ASSERT_EQ(vexa_Scan(), 0) << lastError();
            ASSERT_EQ(vexa_Scan(), 0) << lastError();
            int code = -1;
            EXPECT_EQ(vexa_GetVar("B1.U2.A0", &code), truth) << lastError();
            EXPECT_EQ(code, 0);
        }
        for (const bool low : {false, true}) {
            const int truth = low ? 1 : 0;
            ASSERT_EQ(truth ? vexa_DriveHigh("B1.U1.Q") : vexa_DriveLow("B1.U1.Q"), 0) << lastError();
            ASSERT_EQ(vexa_Scan(), 0) << lastError();
            ASSERT_EQ(vexa_Scan(), 0) << lastError();
            ASSERT_EQ(PirrelSim_FaultDuring("scan_to_pause_dr", 1, low ? "broken U1 0" : "broken U1"), 0);
            const int scanned = vexa_Scan();
            int code = 0;
            const int value = vexa_GetVar("B1.U2.A0", &code);
            EXPECT_TRUE(scanned == 5030 || (scanned == 0 && code == 0 && value == truth))
                << (low ? "held low: " : "open: ") << "scan " << scanned << ", read " << value;
            PirrelSim_ClearInjections();
        }
        vexa_CloseVexa();
    }
}

TEST_F(VexaTest, ParallelVariablesNeedATester)
{
    project("par", "END_VARIABLE_LIST", "    PARVARIABLE \"B1.ICT.P1_W\" CONFIGS ER; ICT 1; END_VARIABLE\nEND_VARIABLE_LIST");
    ASSERT_EQ(vexa_Initialize(dir.string().c_str(), "par", "boardsim", 1), 0) << lastError();
    PirrelSim_ClearCallLog();
    EXPECT_EQ(vexa_DriveHigh("B1.ICT.P1"), 5226);
    EXPECT_EQ(lastError(), "Error: Parallel tester not initialized\nICT Variable name: B1.ICT.P1");
    int code = 0;
    EXPECT_EQ(vexa_GetVar("B1.ICT.P1", &code), 0);
    EXPECT_EQ(code, 5226);
    EXPECT_EQ(scans(), 0);
}

TEST_F(VexaTest, VoltagesConfigurationsAndScans)
{
    // Queued before opening, applied by the opening in one call.
    EXPECT_EQ(vexa_SetTapVoltage(1, 33, 0), 0);
    EXPECT_EQ(vexa_SetTapVoltageEx(2, 1800, 900), 0);
    ASSERT_EQ(open(), 0) << lastError();
    const std::vector<std::string> log = callLog();
    int multi = 0;
    for (const std::string &l : log)
        multi += l.rfind("set_multi_tap_millivoltage", 0) == 0;
    EXPECT_EQ(multi, 1) << ::testing::PrintToString(log);
    ASSERT_EQ(vexa_CloseVexa(), 0);

    // The fallbacks: the multi-TAP call not implemented, then per TAP.
    PirrelSim_ClearCallLog();
    PirrelSim_SetNotOffered("set_multi_tap_millivoltage", 1);
    EXPECT_EQ(vexa_SetTapVoltage(1, 33, 0), 0);
    ASSERT_EQ(open(), 0) << lastError();
    bool perTap = false;
    for (const std::string &l : callLog())
        perTap = perTap || l.rfind("set_tap_millivoltage(1, 3300", 0) == 0;
    EXPECT_TRUE(perTap) << ::testing::PrintToString(callLog());
    PirrelSim_SetNotOffered("set_multi_tap_millivoltage", 0);

    // Once open: straight to the controller, with the fallbacks.
    PirrelSim_ClearCallLog();
    PirrelSim_SetNotOffered("set_tap_millivoltage", 1);
    EXPECT_EQ(vexa_SetTapVoltageEx(2, 2500, 0x7fffffff), 0) << lastError();
    bool coarse = false;
    for (const std::string &l : callLog())
        coarse = coarse || l.rfind("set_tap_voltage(2, 25", 0) == 0;
    EXPECT_TRUE(coarse) << ::testing::PrintToString(callLog());
    PirrelSim_SetNotOffered("set_tap_millivoltage", 0);
    PirrelSim_ClearCallLog();
    PirrelSim_SetNotOffered("set_tap_voltage", 1);
    EXPECT_EQ(vexa_SetTapVoltage(-1, 18, 0x7fffffff), 0) << lastError();
    bool single = false;
    for (const std::string &l : callLog())
        single = single || l.rfind("set_voltage(18)", 0) == 0;
    EXPECT_TRUE(single) << ::testing::PrintToString(callLog());
    PirrelSim_SetNotOffered("set_tap_voltage", 0);
    ASSERT_EQ(vexa_CloseVexa(), 0);

    // 51 queued settings are too many; nothing stays queued after the failure.
    for (int i = 0; i < 51; ++i)
        vexa_SetTapVoltage(1, 33, 0);
    EXPECT_EQ(open(), 5023);
    EXPECT_EQ(open(), 0) << lastError();

    EXPECT_EQ(vexa_SetConfig("BYPASS"), 0);
    PirrelSim_ClearCallLog();
    EXPECT_EQ(vexa_Scan(), 0);
    bool bypass = false;
    for (const std::string &l : callLog())
        bypass = bypass || l.find("_ir(2, 3, TDI(7))") != std::string::npos;
    EXPECT_TRUE(bypass) << ::testing::PrintToString(callLog());
    EXPECT_EQ(vexa_SetConfig("NOPE"), 11);
    EXPECT_EQ(vexa_SetConfig(nullptr), 2105);
}

} // namespace
