// The run time's service table over the simulated board, watched on the scan library's call log.
#include <vexa/vexaservices.h>

#include <boardsim/board.h>
#include <pirrel/pirrelsim.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const bool kCallLogOn = (PirrelSim_SetCallLog(1), true);

class Services : public ::testing::Test {
protected:
    void SetUp() override
    {
        table = SflInit("boardsim", 0);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(SFL_OP(table, open_sfl)("board=" QV_SOURCE_DIR "/data/two.board"), 0) << PirrelSim_BoardError();
        s = vexasim::attachServices();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->DefineGroup("duo.U2.IDCODE_WORD", "duo.U2.[31..0]"), 0);
        ASSERT_EQ(s->DefineVariable("duo.U2.LOW", "duo.U2.[3..0]"), 0);
        PirrelSim_ClearCallLog();
    }
    void TearDown() override
    {
        SFL_OP(table, close_sfl)();
        SflExit(table);
    }
    // The scans and waits of the scan library since the last call.
    std::vector<std::string> shifts()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i) {
            const std::string l = PirrelSim_CallLogLine(i);
            if (l.rfind("scan_", 0) == 0 || l.rfind("wait_tck", 0) == 0)
                out.push_back(l.substr(0, l.find('(')) + (l.rfind("wait_tck", 0) == 0 ? l.substr(l.find('(')) : ""));
        }
        PirrelSim_ClearCallLog();
        return out;
    }
    std::string text(const char *variable)
    {
        int32_t status = -1;
        const char *t = s->GetVariableText(variable, &status);
        EXPECT_EQ(status, 0);
        return t ? t : "";
    }

    SflHandle table = nullptr;
    const RunTimeServices *s = nullptr;
};

TEST_F(Services, ScansShiftTheIrOnlyWhenItChanges)
{
    // IDCODE of U2; U1 in BYPASS. The IR goes once, the DR every time; options add TCKs.
    ASSERT_EQ(s->SelectInstruction("duo", "U2", "IDCODE"), 0);
    EXPECT_EQ(s->Scan(), 0);
    EXPECT_EQ(text("duo.U2.IDCODE_WORD"), "0b01001011101000000000010001110111");
    EXPECT_EQ(text("duo.U2.LOW"), "0b0111");
    EXPECT_EQ(shifts(), (std::vector<std::string>{"scan_ir", "scan_dr"}));
    // Ten BYPASS bits of U1 and four IDCODE bits of U2 went into the IR.
    int32_t status = -1;
    EXPECT_STREQ(s->Service62("duo", "U2", &status), "0001") << "the IR capture of U2";
    EXPECT_EQ(s->ScanWithOption(20), 0);
    EXPECT_EQ(s->Service18(), 0);
    EXPECT_EQ(s->ScanWithOption(-1), 0);
    EXPECT_EQ(shifts(), (std::vector<std::string>{"scan_dr", "wait_tck(20) = 0", "scan_dr"}));
    void *u2 = s->GetDeviceHandle("", "U2", &status);
    ASSERT_NE(u2, nullptr);
    EXPECT_EQ(s->Service76(u2), 0);
    EXPECT_EQ(s->Service78(u2, 2), 0);
    EXPECT_EQ(shifts(), (std::vector<std::string>{"scan_ir", "wait_tck(1) = 0", "scan_dr", "wait_tck(2) = 0"}));

    // Mode 1: a select shifts the IR at once, also unchanged; each set and get scans.
    s->SetMode(1);
    EXPECT_EQ(s->SelectInstruction("duo", "U2", "IDCODE"), 0);
    EXPECT_EQ(s->SetVariableText("duo.U2.LOW", "0b1010"), 0);
    EXPECT_EQ(text("duo.U2.LOW"), "0b0111");
    EXPECT_EQ(shifts(), (std::vector<std::string>{"scan_ir", "scan_dr", "scan_dr"}));
    s->SetModeB(3);
    EXPECT_EQ(s->GetModeB(), 3);
    EXPECT_EQ(shifts(), std::vector<std::string>{}) << "modes B to D are only kept";
}

TEST_F(Services, ValueTextsAndNames)
{
    // A boundary register view: its digits go to the cells, the last digit to the last listed cell
    // (cell 0, shifted right after the lead bit and U2's bypass bit).
    ASSERT_EQ(s->DefineGroup("duo.U1.WORD", "duo.U1.[31..0]"), 0);
    ASSERT_EQ(s->SelectInstruction("", "U1", "SAMPLE"), 0);
    ASSERT_EQ(s->Scan(), 0); // the IR
    struct Case {
        const char *value;
        uint32_t shifted;
    } cases[] = {
        {"0x123456789", 0x23456789}, // 36 digits into 32 cells: the last ones
        {"0b101", 0x5},              // short: high cells 0
        {"4294967295", 0xFFFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(s->SetVariableText("duo.U1.WORD", c.value), 0);
        PirrelSim_ClearCallLog();
        ASSERT_EQ(s->Scan(), 0);
        ASSERT_EQ(PirrelSim_CallLogCount(), 1);
        const std::string line = PirrelSim_CallLogLine(0); // scan_dr(1, N, TDI(hex...))
        const size_t open = line.find("TDI(") + 4, close = line.find(')', open);
        const std::string hex = line.substr(open, close - open);
        const uint64_t low = std::stoull(hex.substr(hex.size() - 12), nullptr, 16);
        EXPECT_EQ(low & 1u, 1u) << "the lead bit: " << line;
        EXPECT_EQ(static_cast<uint32_t>(low >> 2), c.shifted) << line;
    }
    EXPECT_EQ(s->SetVariableText("duo.U1.WORD", "0x12G"), 13);
    EXPECT_EQ(s->SetVariableText("duo.U1.NOPE", "1"), 10);
    EXPECT_EQ(s->SetVariableText(nullptr, "1"), 10);
    EXPECT_EQ(s->SelectInstruction("duo", "U9", "SAMPLE"), 2217);
    EXPECT_EQ(s->SelectInstruction("other", "U1", "SAMPLE"), 2227);
    EXPECT_EQ(s->SelectInstruction("duo", "U1", "NOPE"), 2219);
    EXPECT_EQ(s->SelectInstruction("duo", nullptr, "SAMPLE"), 2217);
    char text[RTS_ERROR_TEXT_SIZE];
    EXPECT_EQ(s->GetErrorText(text, 2219), 0);
    EXPECT_STREQ(text, "unknown instruction \"NOPE\"");
    EXPECT_NE(s->GetErrorText(text, 4711), 0);

    int32_t count = -1, status = -1;
    s->Service51(&count, &status);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(s->GetInstructionLength("duo", "U1", &status), 10);
    s->Service81(5, 6);
    int32_t a = 0, b = 0;
    s->Service82(&a, &b);
    EXPECT_EQ(a * 10 + b, 56);
    // ScanInstructionData shifts the given bits into the device's IR (Service62 answers their
    // capture); the named instruction stays selected, so the next scan shifts its opcode again.
    ASSERT_EQ(s->SelectInstruction("duo", "U2", "IDCODE"), 0);
    PirrelSim_ClearCallLog();
    EXPECT_EQ(s->ScanInstructionData("duo", "U2", "IDCODE", "1010"), 0);
    EXPECT_STREQ(s->Service62("duo", "U2", &status), "0001");
    EXPECT_EQ(s->Scan(), 0);
    EXPECT_EQ(shifts(), (std::vector<std::string>{"scan_ir", "scan_ir", "scan_dr"}));
    EXPECT_EQ(s->ScanInstructionData("duo", "U2", "IDCODE", "0b111"), 13);
    EXPECT_EQ(s->ScanInstructionData("duo", "U2", "NOPE", "1110"), 2219);
    // Service61 gives the length of the device's next data scan, that one only.
    EXPECT_EQ(s->Service61("duo", "U2", 7), 0);
    EXPECT_EQ(s->Service61("duo", "U2", 0), 13);
    std::vector<int> lengths;
    for (int i = 0; i < 2; ++i) {
        PirrelSim_ClearCallLog();
        ASSERT_EQ(s->Scan(), 0);
        const std::string line = PirrelSim_CallLogLine(0); // scan_dr(1, N, TDI(...))
        lengths.push_back(std::stoi(line.substr(line.find(", ") + 2)));
    }
    EXPECT_EQ(lengths[1] - lengths[0], 32 - 7) << "U1's boundary register, then 7 bits of U2, then its 32";
}

// A TDO lost for one scan and back again is kept for the chain's next verdict: Service62 of the
// device asked fails with the place of the first loss, once; the verdict after it is good again.
// U1 (IR 10) lies ahead of U2 (nearer TDI); U2 is the device asked.
TEST_F(Services, ALossThatHealedFailsTheNextVerdictOnce)
{
    auto *board = static_cast<boardsim::Board *>(PirrelSim_SessionBoard(nullptr));
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(s->SelectInstruction("duo", "U2", "IDCODE"), 0);
    ASSERT_EQ(s->Scan(), 0);
    int32_t status = -1;
    ASSERT_NE(s->Service62("duo", "U2", &status), nullptr);
    ASSERT_EQ(status, 0);
    struct Case {
        const char *fault;
        bool irScan; // the loss lasts for a scan of the instruction register, else of the data register
        const char *text;
    } cases[] = {
        {"broken U1 0", false, "TAP1: the chain does not pass data (DR scan: 1 shifted through came out as 0)"},
        {"broken U1", false, "TAP1: device U1 does not answer (its bypass bit came out as 1)"},
        {"broken U2 0", false, "TAP1: the chain does not pass data (DR scan: 1 shifted through came out as 0)"},
        {"broken U1 0", true, "TAP1: device U1 does not answer (IR capture 0000000000, expected XXXXXXXX01)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.irScan ? " in an IR scan" : " in a DR scan"));
        std::string error;
        ASSERT_TRUE(board->addFault(c.fault, &error)) << error;
        if (c.irScan) {
            ASSERT_EQ(s->SelectInstruction("duo", "U2", "BYPASS"), 0);
        }
        ASSERT_EQ(s->Scan(), 0) << "a scan answers; the run time keeps what it saw";
        board->clearFaults();
        if (c.irScan) {
            ASSERT_EQ(s->SelectInstruction("duo", "U2", "IDCODE"), 0);
        }
        ASSERT_EQ(s->Scan(), 0);
        EXPECT_EQ(text("duo.U2.IDCODE_WORD"), "0b01001011101000000000010001110111") << "the chain is good again";
        EXPECT_EQ(s->Service62("duo", "U2", &status), nullptr);
        EXPECT_EQ(status, 5030);
        char reason[RTS_ERROR_TEXT_SIZE];
        ASSERT_EQ(s->GetErrorText(reason, 5030), 0);
        EXPECT_STREQ(reason, c.text);
        EXPECT_NE(s->Service62("duo", "U2", &status), nullptr);
        EXPECT_EQ(status, 0) << "a verdict is given once";
    }
}

} // namespace
