// Scans of configurations on pirrel's call log, and values driven and captured on the simulated board.
#include "viztestsupport.h"

#include "cnn/cnndata.h"

#include <cstdlib>
#include <regex>

namespace {

using namespace viztest;

// A call-log line up to its data: "scan_ir(1, 7", "move_to_state(1, 2", "tms_reset(1".
std::vector<std::string> brief()
{
    std::vector<std::string> out;
    for (std::string line : VizTest_callLog()) {
        line = line.substr(0, line.find(" = "));
        const size_t data = line.find(", TDI");
        if (data != std::string::npos)
            line = line.substr(0, data);
        else if (!line.empty() && line.back() == ')')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

// The board without TAP2: its GEN blocks, its configuration entries and U3's variables removed.
std::string withoutTap2(const std::string &text)
{
    static const std::regex blocks(R"((CHANNEL_DEF SERIAL\n    TAP2[^]*?END_DEF\n)|(SERIAL_CHANNEL TAP2\n[^]*?END_CHANNEL\n))");
    static const std::regex u3(R"( *VARIABLE "U3[^\n]*\n|U3 0\.\.7; )");
    return std::regex_replace(std::regex_replace(text, blocks, ""), u3, "");
}

TEST_F(VizTest, OneTapScanLoadsTheInstructionOnlyWhenNeeded)
{
    const std::string gen = (dir / "onetap.gen").string(), vdf = (dir / "onetap.vdf").string();
    std::ofstream(gen) << withoutTap2(readFile(kGen));
    std::ofstream(vdf) << withoutTap2(readFile(kVdf));
    ASSERT_EQ(open(vdf, gen), 1) << vizModule().errorText;
    PirrelSim_ClearCallLog();
    ASSERT_EQ(Viz_ScanConfiguration(1, "ER"), 0) << vizModule().slot->text;
    // Every data scan that captures is longer than the data registers by its 2 lead bits (here 9
    // register bits, 11 shifted): a change of the numbers, not of the scans.
    std::vector<std::string> expected = {"scan_set_buffering(9", "tms_reset(1",   "move_to_state(1, 2",
                                         "scan_ir(1, 7",         "scan_dr(1, 11", "scan_set_buffering(0"};
    EXPECT_EQ(brief(), expected);
    PirrelSim_ClearCallLog();
    ASSERT_EQ(Viz_ScanConfiguration(1, "ER"), 0);
    expected = {"scan_set_buffering(9", "scan_dr(1, 11", "scan_set_buffering(0"};
    EXPECT_EQ(brief(), expected) << "an unchanged configuration loads no instruction";
}

TEST_F(VizTest, TwoTapsGoThroughThePauseStates)
{
    ASSERT_EQ(open(), 1);
    PirrelSim_ClearCallLog();
    ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0) << vizModule().slot->text;
    // The data scans carry their 2 lead bits: 9 and 8 register bits are 11 and 10 shifted.
    const std::vector<std::string> expected = {
        "scan_set_buffering(9", "tms_reset(1",          "tms_reset(2",          "move_to_state(1, 2",
        "move_to_state(2, 2",   "scan_to_pause_ir(1, 7", "scan_to_pause_ir(2, 4", "move_to_state(1, 2",
        "move_to_state(2, 2",   "scan_to_pause_dr(1, 11", "scan_to_pause_dr(2, 10", "move_to_state(1, 2",
        "move_to_state(2, 2",   "scan_set_buffering(0"};
    EXPECT_EQ(brief(), expected);

    PirrelSim_ClearCallLog();
    ASSERT_EQ(Viz_ScanWithPauseCount(1, "EXTEST", 0), 0) << vizModule().slot->text;
    const std::vector<std::string> paused = {
        "scan_set_buffering(9",     "scan_to_pause_dr(1, 11",
        "scan_to_pause_dr(2, 10",   "scan_set_tck_idle_state(1", "move_to_state(1, 4", "scan_to_pause_ir(1, 7",
        "scan_set_tck_idle_state(1", "move_to_state(2, 4",       "scan_to_pause_ir(2, 4", "scan_set_buffering(0"};
    EXPECT_EQ(brief(), paused) << "pause count 0: the instructions again and no further move";

    PirrelSim_ClearCallLog();
    EXPECT_EQ(Viz_RemoveDatabase(1), 0);
    const std::vector<std::string> closing = {"tms_reset(1", "tms_reset(2", "close_sfl("};
    EXPECT_EQ(brief(), closing) << "the current configuration's TAPs are reset";
}

TEST_F(VizTest, SingleTapModeAndEndBuffering)
{
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(Viz_SetSingleTapMode(1, 5, 1), 0);
    EXPECT_EQ(Viz_ScanConfiguration(1, "ER"), 2);
    EXPECT_EQ(vizModule().slot->statusCode, 2102u);
    EXPECT_EQ(vizModule().slot->text, "Single TAP Mode, Tap 5 not found.");

    ASSERT_EQ(Viz_SetSingleTapMode(1, 2, 1), 0);
    PirrelSim_ClearCallLog();
    ASSERT_EQ(Viz_ScanConfiguration(1, "ER"), 0) << vizModule().slot->text;
    EXPECT_TRUE(logged("scan_ir(2, 4")) << testing::PrintToString(callLog());
    EXPECT_FALSE(logged("scan_ir(1"));

    struct Case
    {
        int fast, driveOnly;
        std::vector<std::string> end;
    } cases[] = {{0, 0, {"scan_set_buffering(0"}},
                 {1, 0, {"scan_set_buffering(2", "scan_set_buffering(1"}},
                 {1, 1, {"scan_set_buffering(1"}}};
    for (const Case &c : cases) {
        vizModule().fastMode = c.fast;
        Viz_SetDriveOnly(1, c.driveOnly);
        PirrelSim_ClearCallLog();
        ASSERT_EQ(Viz_ScanConfiguration(1, "ER"), 0);
        std::vector<std::string> tail = brief();
        tail.erase(tail.begin(), tail.end() - static_cast<long>(c.end.size()));
        EXPECT_EQ(tail, c.end) << c.fast << c.driveOnly;
    }
    EXPECT_EQ(Viz_GetFastMode(1), 1);
    EXPECT_EQ(Viz_ScanConfiguration(1, "NOPE"), 2);
    EXPECT_EQ(vizModule().slot->statusCode, 11u);
}

TEST_F(VizTest, LiteralShiftVectorsAndStaticSequences)
{
    ASSERT_EQ(open(), 1);
    VizDatabase *db = vizModule().slot;
    VizConfiguration *er = Viz_FindConfiguration(db, "ER");
    SFL_OP(db->sfl, tms_reset)(1);
    PirrelSim_ClearCallLog();
    EXPECT_EQ(Viz_ShiftDrVector(db, er, 1, "H000000000000000"), 0);
    EXPECT_EQ(Viz_ShiftDrVector(db, er, 1, "H0000000000000000"), 0);
    EXPECT_EQ(Viz_ShiftDrVector(db, er, 1, "LHXH"), 0);
    const std::vector<std::string> expected = {"scan_to_pause_dr(1, 16, TDI(8000)) = 0",
                                               "scan_to_pause_dr(1, 17, TDI(10000)) = 0",
                                               "scan_to_pause_dr(1, 4, TDI(5)) = 0"};
    EXPECT_EQ(callLog(), expected) << "the last character is shifted first";
    EXPECT_EQ(Viz_ShiftIrVector(db, er, 1, "TAP0"), 2);
    EXPECT_EQ(db->statusCode, 24022u);
    EXPECT_EQ(db->text, "VIZ: could not find board TAP in CNN file: TAP0");
    Viz_ClearDatabaseText(db);
    EXPECT_EQ(Viz_ShiftDrVector(db, er, 1, "TAP7"), 2);
    EXPECT_EQ(db->text, "VIZ: could not find instrument TAP in CNN file: TAP7");

    Cnn_data cnn;
    ASSERT_EQ(Viz_ParseCnnFile(&cnn, (QV_SOURCE_DIR "/../../../tests/data/cnn/viz_static.cnn")), 0);
    PirrelSim_ClearCallLog();
    Viz_ClearDatabaseText(db);
    db->statusCode = 0;
    EXPECT_EQ(Viz_RunStaticSequence(db, cnn.channelOfTesterTap(1), er, 1, 0), 48) << "VEC is refused";
    EXPECT_EQ(db->statusCode, 48u);
    EXPECT_EQ(db->text, "Found an operation in a start or end sequence in CON file that is not supported.");
    const std::vector<std::string> ran = {"scan_to_pause_ir(1, 4, TDI(5)) = 0", "move_to_state(1, 2) = 0",
                                          "move_to_state(1, 2) = 0", "scan_set_stop_state(3, 0) = 0"};
    EXPECT_EQ(callLog(), ran);
    EXPECT_EQ(Viz_RunStaticSequence(db, cnn.channelOfTesterTap(1), er, 1, 1), 0);
}

TEST_F(VizTest, ConnectionPathsRunTheStartSequenceOnceAndForcePauseDr)
{
    ASSERT_EQ(open(), 1);
    std::filesystem::copy_file(QV_SOURCE_DIR "/data/vizboard.cnn", dir / "vizboard.cnn");
    std::filesystem::copy_file(QV_SOURCE_DIR "/data/vizboardRTI.cnn", dir / "vizboardRTI.cnn");
    ASSERT_EQ(Viz_ReadCNNData(1, dir.c_str(), "vizboard"), 0) << vizModule().slot->text;
    EXPECT_EQ(vizModule().tapCount, 2);
    EXPECT_EQ(Viz_ScanWithDrMode(1, "EXTEST", 0), 2) << "the static channel forces Pause-DR";
    EXPECT_EQ(vizModule().slot->statusCode, 49u);
    PirrelSim_ClearCallLog();
    ASSERT_EQ(Viz_ScanWithDrMode(1, "EXTEST", -1), 0) << vizModule().slot->text;
    // The data scans carry their 2 lead bits (over a path the vector shifted first carries them).
    const std::vector<std::string> first = {
        "scan_set_buffering(9",  "tms_reset(1",            "move_to_state(1, 2", "tms_reset(2",
        "move_to_state(1, 2",    "move_to_state(2, 2",     "scan_to_pause_ir(1, 7", "scan_to_pause_ir(2, 4",
        "move_to_state(1, 2",    "move_to_state(2, 2",     "scan_to_pause_dr(1, 11", "scan_to_pause_dr(2, 10",
        "move_to_state(1, 2",    "move_to_state(2, 2",     "scan_set_buffering(0"};
    EXPECT_EQ(brief(), first);
    PirrelSim_ClearCallLog();
    ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0);
    EXPECT_FALSE(logged("tms_reset")) << "the start sequence ran once";

    // Closing resets every tester TAP the CNN data know.
    PirrelSim_ClearCallLog();
    EXPECT_EQ(Viz_RemoveDatabase(1), 0);
    const std::vector<std::string> closing = {"tms_reset(1", "tms_reset(2", "close_sfl("};
    EXPECT_EQ(brief(), closing);
}

// A connection path the core cannot scan fails the scan with a status that tells why, and its text.
TEST_F(VizTest, AConnectionPathTheCoreCannotScanFailsTheScanWithItsReason)
{
    const std::string direct = "TESTER_CHANNEL TAP2\nTAP2\nEND_TESTER_CHANNEL\n";
    const struct
    {
        std::string tap1;
        uint32_t status;
        const char *text;
    } cases[] = {
        {"MULTIDROP 3x\nINIT_DROP D1\nIR 01\nEND_INIT_DROP\nINFRA_SHIFT_PER_DROP D1\nEND_INFRA_SHIFT\nTERM_DROP D1\n"
         "END_TERM_DROP\nBROADCAST_VECTOR\nDR 11\nEND_BROADCAST_VECTOR\n",
         46, "Multi-drop configuration in CON file not supported."},
        {"IR_SHIFT\nEND_IR_SHIFT\nDR_SHIFT\nTAP1\nEND_DR_SHIFT\n", 48, "Found empty IR shift operations in CON file."},
        {"IR_SHIFT\nTAP1\nEND_IR_SHIFT\nDR_SHIFT\nEND_DR_SHIFT\n", 48, "Found empty DR shift operations in CON file."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(open(), 1);
        for (const char *suffix : {".cnn", "RTI.cnn"})
            std::ofstream(dir / (std::string("paths") + suffix))
                << "SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1\n" << c.tap1 << "END_TESTER_CHANNEL\n" << direct;
        ASSERT_EQ(Viz_ReadCNNData(1, dir.c_str(), "paths"), 0) << vizModule().slot->text;
        EXPECT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 2);
        EXPECT_EQ(vizModule().slot->statusCode, c.status);
        EXPECT_EQ(vizModule().slot->text, c.text);
        Viz_RemoveDatabase(1);
    }
}

// True when a call-log line holds the text.
bool mentioned(const std::string &text)
{
    for (const std::string &line : VizTest_callLog())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Single-TAP mode reaches one TAP: the others keep (or get) their instruction-changed marks and
// receive the instruction as soon as both TAPs are scanned again.
TEST_F(VizTest, SingleTapModeLeavesTheOtherTapsMarked)
{
    for (const bool withCnn : {true, false}) {
        SCOPED_TRACE(withCnn ? "connection paths" : "direct");
        ASSERT_EQ(open(), 1);
        if (withCnn) {
            std::filesystem::copy_file(QV_SOURCE_DIR "/data/vizboard.cnn", dir / "vizboard.cnn",
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::copy_file(QV_SOURCE_DIR "/data/vizboardRTI.cnn", dir / "vizboardRTI.cnn",
                                       std::filesystem::copy_options::overwrite_existing);
            ASSERT_EQ(Viz_ReadCNNData(1, dir.c_str(), "vizboard"), 0) << vizModule().slot->text;
        }
        // The caller works with devices on both tester TAPs.
        int tap = 0;
        ASSERT_EQ(Viz_GetTesterTap(1, "U1", &tap), 0);
        EXPECT_EQ(tap, 1);
        ASSERT_EQ(Viz_GetTesterTap(1, "U3", &tap), 0);
        EXPECT_EQ(tap, 2);
        ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0) << vizModule().slot->text;

        // A new instruction for every TAP, then a scan of TAP 2 alone, then both TAPs.
        if (withCnn) {
            ASSERT_EQ(Viz_SetConfiguration(1, "ER"), 0);
            ASSERT_EQ(Viz_SetSingleTapMode(1, 2, 1), 0);
            PirrelSim_ClearCallLog();
            ASSERT_EQ(Viz_ScanConfiguration(1, "ER"), 0) << vizModule().slot->text;
            EXPECT_TRUE(mentioned("_ir(2, 4")) << testing::PrintToString(brief());
            EXPECT_FALSE(mentioned("_ir(1")) << testing::PrintToString(brief());
            ASSERT_EQ(Viz_SetSingleTapMode(1, 0, 0), 0);
            PirrelSim_ClearCallLog();
            ASSERT_EQ(Viz_ScanConfiguration(1, "ER"), 0) << vizModule().slot->text;
            EXPECT_TRUE(logged("scan_to_pause_ir(1, 7")) << "TAP 1 receives the new instruction " << testing::PrintToString(brief());
            EXPECT_FALSE(mentioned("_ir(2")) << "TAP 2 has it already " << testing::PrintToString(brief());
            PirrelSim_ClearCallLog();
            ASSERT_EQ(Viz_ScanConfiguration(1, "ER"), 0);
            EXPECT_FALSE(mentioned("_ir(")) << "then nothing is left to load";
        }

        // A configuration that becomes current by a scan in single-TAP mode reaches TAP 2 only.
        ASSERT_EQ(Viz_SetSingleTapMode(1, 2, 1), 0);
        PirrelSim_ClearCallLog();
        ASSERT_EQ(Viz_ScanConfiguration(1, withCnn ? "EXTEST" : "ER"), 0) << vizModule().slot->text;
        EXPECT_TRUE(mentioned("_ir(2, 4")) << testing::PrintToString(brief());
        EXPECT_FALSE(mentioned("_ir(1")) << testing::PrintToString(brief());
        ASSERT_EQ(Viz_SetSingleTapMode(1, 0, 0), 0);
        PirrelSim_ClearCallLog();
        ASSERT_EQ(Viz_ScanConfiguration(1, withCnn ? "EXTEST" : "ER"), 0) << vizModule().slot->text;
        EXPECT_TRUE(logged("scan_to_pause_ir(1, 7")) << "TAP 1 receives the instruction " << testing::PrintToString(brief());
        if (withCnn) { // the direct path loads every TAP of a configuration with several
            EXPECT_FALSE(mentioned("_ir(2")) << testing::PrintToString(brief());
        }
        EXPECT_EQ(Viz_RemoveDatabase(1), 0);
    }
}

// Tester TAP 32, the last one, keeps its marks at its own number like every other TAP: here it
// drives board TAP 2 (U3), and its use and its instruction-changed mark are what decides whether
// an instruction is due (the simulated board has no 32 TAPs to scan, so the marks are looked at).
TEST_F(VizTest, TesterTap32IsMarkedAtItsNumber)
{
    ASSERT_EQ(open(), 1);
    for (const char *name : {"vizboard.cnn", "vizboardRTI.cnn"}) {
        std::string text = readFile(std::string(QV_SOURCE_DIR "/data/") + name);
        const size_t at = text.find("TESTER_CHANNEL TAP2\n");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 19, "TESTER_CHANNEL TAP32");
        std::ofstream(dir / (std::string("tap32") + (std::string(name).find("RTI") != std::string::npos ? "RTI" : "") +
                             ".cnn"))
            << text;
    }
    ASSERT_EQ(Viz_ReadCNNData(1, dir.c_str(), "tap32"), 0) << vizModule().slot->text;
    VizModule &m = vizModule();
    int tap = 0;
    ASSERT_EQ(Viz_GetTesterTap(1, "U3", &tap), 0) << m.slot->text;
    EXPECT_EQ(tap, 32);
    EXPECT_EQ(m.tapUsed[32], 1);
    EXPECT_EQ(m.tapUsed[0], 0);

    // A new instruction for every TAP: TAP 32 alone is used, and its mark makes the instruction due.
    ASSERT_EQ(Viz_SetConfiguration(1, "ER"), 0);
    EXPECT_TRUE(Viz_InstructionChanged());
    m.instructionChanged[32] = 0;
    EXPECT_FALSE(Viz_InstructionChanged()) << "TAP 1 is not used";

    // In single-TAP mode on TAP 32 the mark is set and read at 32 too.
    ASSERT_EQ(Viz_SetSingleTapMode(1, 32, 1), 0);
    ASSERT_EQ(Viz_SetConfiguration(1, "ER"), 0);
    EXPECT_EQ(m.instructionChanged[32], 1);
    EXPECT_EQ(m.instructionChanged[0], 0);
    EXPECT_TRUE(Viz_InstructionChanged());
}

TEST_F(VizTest, ResumeAndSuspendUseTheRtiConnection)
{
    std::filesystem::copy_file(QV_SOURCE_DIR "/data/vizboard.cnn", dir / "vizboard.cnn");
    std::filesystem::copy_file(QV_SOURCE_DIR "/data/vizboardRTI.cnn", dir / "vizboardRTI.cnn");
    ASSERT_EQ(Viz_ReadDatabaseResume(kVdf.c_str(), kGen.c_str(), "boardsim", &status.ctx, 2), 1);
    ASSERT_EQ(Viz_ReadCNNData(1, dir.c_str(), "vizboard"), 0);
    // The TAPs stand where the suspended session left them, in Run-Test/Idle (a board the
    // simulation loads afresh starts in Test-Logic-Reset, where the data scans would not reach it).
    for (uint32_t tap : {1u, 2u}) {
        SFL_OP(vizModule().slot->sfl, tms_reset)(tap);
        SFL_OP(vizModule().slot->sfl, move_to_state)(tap, 2);
    }
    PirrelSim_ClearCallLog();
    ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0) << vizModule().slot->text;
    EXPECT_TRUE(logged("scan_assume_state(1, 2) = 0"));
    EXPECT_TRUE(logged("scan_assume_state(2, 2) = 0"));
    EXPECT_FALSE(logged("tms_reset"));
    PirrelSim_ClearCallLog();
    EXPECT_EQ(Viz_RemoveDatabaseSuspend(1, 2), 0);
    const std::vector<std::string> expected = {"move_to_state(1, 4", "move_to_state(1, 2", "move_to_state(2, 2",
                                               "move_to_state(1, 2", "move_to_state(2, 2", "suspend_sfl("};
    EXPECT_EQ(brief(), expected) << "TERM_SEQ of the RTI data (MV PIR), the end state, then suspend";
}

// A data scan that captures carries the lead bits 1 and 0 ahead of its data: they must come out
// after the chain's own bits, and the bits whose capture is known (U2's bypass bit; TAP1 holds U2
// nearest TDI, U1 nearest TDO) as known. A TDO lost for that one scan, open or held low, fails it
// with status 5030 and a text that names the TAP, where the data was lost and the scan; that TAP's
// capture is not read until a scan passes again, the other TAP's is taken. A drive-only scan
// captures nothing and carries no lead bits. A TAP the caller left out of its work (its chain is
// broken) fails its reads, not the scan.
TEST_F(VizTest, ADataScanThatLosesItsKnownBitsFailsAndItsCaptureIsNotRead)
{
    ASSERT_EQ(open(), 1);
    VizModule &m = vizModule();
    ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0) << m.slot->text;
    const std::string between = "the chain loses data between device U2 and TDO (data scan of EXTEST: device U2 read 1, "
                                "not 0; the lead bits read 11, not 01)";
    const std::string lead = "the bits shifted in do not come out after ";
    const struct
    {
        const char *fault;
        int tap;
        std::string text;
    } cases[] = {
        {"broken U2", 1, "TAP1: " + between},
        {"broken U2 0", 1, "TAP1: " + lead + "9 data bits (data scan of EXTEST: the lead bits read 00, not 01)"},
        {"broken U1", 1, "TAP1: " + between},
        {"broken U1 0", 1, "TAP1: " + lead + "9 data bits (data scan of EXTEST: the lead bits read 00, not 01)"},
        {"broken U3", 2, "TAP2: " + lead + "8 data bits (data scan of EXTEST: the lead bits read 11, not 01)"},
        {"broken U3 0", 2, "TAP2: " + lead + "8 data bits (data scan of EXTEST: the lead bits read 00, not 01)"},
    };
    char value[4] = {};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        const char *lost = c.tap == 1 ? "U2.[0]_R" : "U3.6_R", *other = c.tap == 1 ? "U3.6_R" : "U2.[0]_R";
        ASSERT_EQ(PirrelSim_FaultDuring("scan_to_pause_dr", c.tap - 1, c.fault), 0);
        EXPECT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 2);
        EXPECT_EQ(m.slot->statusCode, 5030u);
        EXPECT_EQ(m.slot->text, c.text);
        EXPECT_EQ(Viz_GetCapturedValue(1, "EXTEST", lost, value, sizeof value), 2);
        EXPECT_EQ(m.slot->statusCode, 5030u);
        EXPECT_EQ(m.slot->text, c.text);
        EXPECT_EQ(Viz_GetCapturedValue(1, "EXTEST", other, value, sizeof value), 0) << m.slot->text;
        ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0) << m.slot->text;
        EXPECT_EQ(Viz_GetCapturedValue(1, "EXTEST", lost, value, sizeof value), 0) << m.slot->text;
    }
    ASSERT_EQ(Viz_GetCapturedValue(1, "EXTEST", "U2.[0]_R", value, sizeof value), 0);
    EXPECT_STREQ(value, "0") << "U2's bypass bit";

    Viz_SetDriveOnly(1, 1);
    PirrelSim_ClearCallLog();
    ASSERT_EQ(PirrelSim_FaultDuring("scan_to_pause_dr", 0, "broken U1"), 0);
    EXPECT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0) << m.slot->text;
    EXPECT_TRUE(logged("scan_to_pause_dr(1, 9, ")) << testing::PrintToString(callLog());
    Viz_SetDriveOnly(1, 0);

    m.setLeftOut(1, 1);
    ASSERT_EQ(PirrelSim_FaultDuring("scan_to_pause_dr", 0, "broken U1"), 0);
    EXPECT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0) << m.slot->text;
    EXPECT_EQ(Viz_GetCapturedValue(1, "EXTEST", "U2.[0]_R", value, sizeof value), 2);
    EXPECT_EQ(m.slot->text, "TAP1: " + between);
    EXPECT_EQ(Viz_GetCapturedValue(1, "EXTEST", "U3.6_R", value, sizeof value), 0) << m.slot->text;
}

// Values: U1 drives its pin Q (pin 8) onto net NQ, U3 reads it at its pin A (pin 9); U3 drives its
// D(2) (pin 6), which a short joins to NQ.
// U1 drives NQ (which floats to 1) low, then high; U3 reads it back. Then NQ is shorted to ND2,
// which U3 drives low.
void driveAndCapture(bool throughPath)
{
    const char *how = throughPath ? "through the connection path" : "direct";
    for (const auto &[variable, value] :
         std::vector<std::pair<const char *, const char *>>{{"U1.8_W", "0"}, {"U1.8_C", "1"}, {"U3.6_W", "0"}, {"U3.6_C", "0"}})
        ASSERT_EQ(Viz_SetVariableValue(1, "EXTEST", variable, value), 0) << variable << vizModule().slot->text;
    char value[4] = {};
    for (const char *level : {"0", "1"}) {
        ASSERT_EQ(Viz_SetVariableValue(1, "EXTEST", "U1.8_W", level), 0);
        ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0) << vizModule().slot->text;
        ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0) << vizModule().slot->text;
        ASSERT_EQ(Viz_GetCapturedValue(1, "EXTEST", "U3.9_R", value, sizeof value), 0);
        EXPECT_STREQ(value, level) << how;
    }
    ASSERT_EQ(PirrelSim_AddFault("short NQ ND2"), 0);
    ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0);
    ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0);
    ASSERT_EQ(Viz_GetCapturedValue(1, "EXTEST", "U3.9_R", value, sizeof value), 0);
    EXPECT_STREQ(value, "0") << "U3's D(2) drives 0 onto the shorted net";
}

TEST_F(VizTest, EndToEndADrivenPinIsCapturedByAnotherDevice)
{
    ASSERT_EQ(open(), 1);
    driveAndCapture(false);
}

TEST_F(VizTest, EndToEndThroughAStaticConfiguration)
{
    ::setenv("PIRREL_BOARD", QV_SOURCE_DIR "/data/vizpath.board", 1);
    ASSERT_EQ(open(), 1);
    std::filesystem::copy_file(QV_SOURCE_DIR "/data/vizpath.con", dir / "vizpath.con");
    ASSERT_EQ(Viz_ReadCNNData(1, dir.c_str(), "vizpath"), 0) << vizModule().slot->text << vizModule().errorText;
    driveAndCapture(true);
    EXPECT_TRUE(logged("scan_to_pause_ir(1, 3, TDI(7)) = 0")) << "U9 is kept in BYPASS";
    // The data path from TDO on: board TAP1's 9 bits with the 3 lead bits, then U9's bypass bit
    // (written first, nearest TDI), then the path's 10 bits once more whole behind 2 lead bits.
    PirrelSim_ClearCallLog();
    ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0) << vizModule().slot->text;
    std::vector<std::string> pieces;
    for (const std::string &l : callLog())
        if (l.rfind("scan_to_pause_dr(1, ", 0) == 0)
            pieces.push_back(l.substr(0, l.find(',', 20)));
    EXPECT_EQ(pieces, (std::vector<std::string>{"scan_to_pause_dr(1, 12", "scan_to_pause_dr(1, 1", "scan_to_pause_dr(1, 12"}));
    // U9's TDO lost while its own bit shifts: the board TAP's last bit passes it then and comes out
    // in no piece; the data shifted out again show it (the loss lies between TDI and that device).
    // Lost while the data shift out again: the bits that pass the loss then are wrong (here only the
    // lead bits: U9's own bit is the one 0 behind it).
    const struct
    {
        int shift;
        const char *fault, *text;
    } losses[] = {
        {1, "broken U9", "TAP1: the chain loses data between TDI and device U2 (data scan of EXTEST in 2 pieces, its data "
                         "shifted out again: device U2 read 1, not 0)"},
        {2, "broken U9 0", "TAP1: the bits shifted in do not come out after 10 data bits (data scan of EXTEST in 2 "
                           "pieces, its data shifted out again: the lead bits read 00, not 01)"},
    };
    for (const auto &loss : losses) {
        SCOPED_TRACE(loss.fault);
        ASSERT_EQ(PirrelSim_FaultDuring("scan_to_pause_dr", loss.shift, loss.fault), 0);
        EXPECT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 2);
        EXPECT_EQ(vizModule().slot->statusCode, 5030u);
        EXPECT_EQ(vizModule().slot->text, loss.text);
        PirrelSim_ClearInjections();
        ASSERT_EQ(Viz_ScanConfiguration(1, "EXTEST"), 0) << vizModule().slot->text;
    }
}

} // namespace
