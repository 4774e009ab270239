// Whole SVF files on the simulated board of three devices: passing runs, injected faults found
// where they were injected, both compare modes, ganged TAPs and an indirect TAP connection.
#include "svftest.h"

using namespace svftest;

namespace {

class SvfFiles : public SvfTest {
protected:
    SvfInfo pioInfo(const std::string &svf, const std::string &err)
    {
        SvfInfo i = info(svf, err);
        i.flags = SVF_FLAG_PIO;
        mapName = kData + "pio.map";
        i.pioMappingFile = mapName.c_str();
        return i;
    }
    std::string mapName;
};

// A row of failing bit offsets as the error file writes it.
std::string rows(const std::vector<unsigned> &bits)
{
    std::string s;
    char buf[16];
    size_t i = 0;
    for (; i + 10 <= bits.size(); i += 10) {
        for (size_t k = 0; k < 10; ++k) {
            std::snprintf(buf, sizeof buf, k < 9 ? "%9u " : "%9u\n", bits[i + k]);
            s += buf;
        }
    }
    if (i < bits.size()) {
        for (; i < bits.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%9u ", bits[i]);
            s += buf;
        }
        s += "\n";
    }
    return s;
}

std::string entry(long line, const std::vector<unsigned> &bits)
{
    return "TAP1\nSVF_LINE " + std::to_string(line) + "\n\n" + rows(bits);
}

TEST_F(SvfFiles, PassingFilesInBothCompareModes)
{
    open("svf3.board");
    for (const char *name : {"idcode.svf", "extest.svf", "pio.svf"}) {
        for (bool withFile : {true, false}) {
            SCOPED_TRACE(std::string(name) + (withFile ? " with error file" : " controller compare"));
            const std::string svf = kData + name;
            std::filesystem::remove(path("run.err"));
            SvfInfo i = std::string(name) == "pio.svf" ? pioInfo(svf, withFile ? path("run.err") : "")
                                                       : info(svf, withFile ? path("run.err") : "");
            sim.ClearCallLog();
            EXPECT_EQ(play(i), 0);
            EXPECT_EQ(ctx.result, 0);
            EXPECT_EQ(ctx.busy, 0);
            if (withFile) {
                EXPECT_EQ(read(path("run.err")), errorFile(svf, "PASS", 0, ""));
                EXPECT_TRUE(callsOf("clear_cmp_errors").empty());
            } else {
                EXPECT_FALSE(exists(path("run.err")));
                EXPECT_EQ(callsOf("get_cmp_errors").size(), 1u);
            }
            for (const std::string &e : texts(EngineMessage_Error))
                ADD_FAILURE() << e;
            messages.clear();
        }
    }
}

// The statements of idcode.svf reach the controller as these operations.
TEST_F(SvfFiles, IdcodeFileCalls)
{
    open("svf3.board");
    SvfInfo i = info(kData + "idcode.svf", path("run.err"));
    ASSERT_EQ(play(i), 0);
    const std::vector<std::string> expected = {
        "sfl_get_controller_info() = 0",
        "scan_set_buffering(128) = -1",
        "scan_set_buffering(1) = 0",
        "tms_reset(1) = 0",
        "set_trst_level(1, 1) = 0",            // TRST OFF
        "set_scan_frequency(1000) = 0",        // FREQUENCY 1E6 HZ
        "move_to_state(1, 1) = 0",             // STATE RESET IDLE
        "move_to_state(1, 2) = 0",
        "scan_flag_length(-1, 1) = 0",         // correction OFF in comment mode
        "scan_flag_length(1, 3) = 0",          // FLAG 3
        "scan_set_stop_state(2, 0) = 0",
        "scan_ir(1, 14, TDI(03FF)) = 0",       // U1: HIR 9 ones, SIR IDCODE
        "scanLdr(1, 34, TDI(000000000)) = 0",  // HDR 2, SDR 32
        "scan_ir(1, 14, TDI(3E1F)) = 0",       // U2: HIR 4, SIR, TIR 5
        "scanLdr(1, 34, TDI(000000000)) = 0",
        "scan_ir(1, 14, TDI(3FFE)) = 0",       // U3: SIR, TIR 10
        "scan_set_stop_state(3, 0) = 0",       // ENDDR DRPAUSE
        "scanLto_pause_dr(1, 34, TDI(000000000)) = 0",
        "move_to_state(1, 2) = 0",             // RUNTEST IDLE 100 TCK: the move takes one TCK
        "wait_tck(99) = 0",
        "sfl_get_controller_info() = 0",
        "wait_time(1000, 2) = 0",              // RUNTEST 1.0E-3 SEC
        "move_to_state(1, 3) = 0",             // RUNTEST DRPAUSE 10 TCK 2E-3 SEC ENDSTATE IDLE
        "wait_tck(9) = 0",
        "wait_time(1991, 2) = 0",
        "move_to_state(1, 2) = 0",
        "set_trst_level(1, 0) = 0",            // TRST ON
        "set_trst_level(1, 1) = 0",            // TRST OFF
        "scan_flag_length(-1, 2) = 0",         // correction ON
        "move_to_state(1, 2) = 0",             // STATE IDLE
        "scan_set_stop_state(2, 0) = 0",       // end of run: stop state back to IDLE
        "scan_set_buffering(0) = 0",
    };
    EXPECT_EQ(calls(), expected);
}

struct FaultCase {
    const char *file;
    const char *fault;
    // Entries as (n-th line beginning with the prefix, failing bits); a prefix "PIO" is a PAR entry.
    std::vector<std::tuple<const char *, int, std::vector<unsigned>>> entries;
    long errors;
};

std::vector<unsigned> range(unsigned from, unsigned to)
{
    std::vector<unsigned> v;
    for (unsigned b = from; b <= to; ++b)
        v.push_back(b);
    return v;
}

// Offsets count the HDR bit (U3's BYPASS) first: U2 cell c is bit 1 + c, U1 cell c is bit 394 + c.
const FaultCase kFaults[] = {
    {"idcode.svf", "idcode U2 0x01B7DFB1", {{"SDR 32", 2, range(5, 27)}}, 23},
    {"extest.svf", "stuck N0 0", {{"SDR 627", 1, {316, 583}}, {"SDR 627", 3, {316, 583}}}, 4},
    {"extest.svf", "short N0 N1", {{"SDR 627", 3, {316, 583}}, {"SDR 627", 4, {313, 580}}}, 4},
    {"extest.svf", "open U2.PA0", {{"SDR 627", 4, {316}}}, 1},
    {"pio.svf", "stuck NPIO2 0", {{"PIO (HUH)", 1, {1}}, {"SDR 627", 2, {577}}}, 2},
};

TEST_F(SvfFiles, InjectedFaultsAreFoundWhereTheyWereInjected)
{
    open("svf3.board");
    for (const FaultCase &c : kFaults) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.fault);
        const std::string svf = kData + c.file;
        ASSERT_EQ(sim.AddFault(c.fault), 0);
        const bool pio = std::string(c.file) == "pio.svf";
        SvfInfo i = pio ? pioInfo(svf, path("run.err")) : info(svf, path("run.err"));
        EXPECT_EQ(play(i), 1);
        EXPECT_EQ(ctx.result, 100);
        std::string entries;
        for (const auto &[prefix, n, bits] : c.entries) {
            if (std::string(prefix).rfind("PIO", 0) == 0) {
                entries += "PAR\nSVF_LINE " + std::to_string(lineOf(svf, prefix, n)) + "\n";
                for (unsigned b : bits) {
                    char f[16];
                    std::snprintf(f, sizeof f, "%9u", b);
                    entries += f;
                }
                entries += "\n";
            } else {
                entries += entry(lineOf(svf, prefix, n), bits);
            }
        }
        EXPECT_EQ(read(path("run.err")), errorFile(svf, "FAIL", c.errors, entries));
        EXPECT_TRUE(texts(EngineMessage_Error).empty());

        // Without an error file the controller compares: failures found, result word 1.
        std::filesystem::remove(path("run.err"));
        SvfInfo j = pio ? pioInfo(svf, "") : info(svf, "");
        EXPECT_EQ(play(j), 1);
        EXPECT_EQ(ctx.result, 1);
        EXPECT_FALSE(exists(path("run.err")));
        ASSERT_EQ(SFL_OP(table, open_sfl)(nullptr), 1); // still open: the faults stay until cleared
        void *clear = dlsym(sim.handle, "PirrelSim_ClearFaults");
        ASSERT_NE(clear, nullptr);
        reinterpret_cast<int32_t (*)()>(clear)();
        messages.clear();
    }
}

TEST_F(SvfFiles, SyntaxS12ListsOneLinePerFailingBit)
{
    open("svf3.board");
    ASSERT_EQ(sim.AddFault("idcode U2 0x06482047"), 0); // bits 1 and 2 differ
    const std::string svf = kData + "idcode.svf";
    SvfInfo i = info(svf, path("run.err"));
    i.flags = SVF_FLAG_ERROR_FILE_S12;
    EXPECT_EQ(play(i), 1);
    EXPECT_EQ(ctx.result, 100);
    // FREQUENCY, STATE, SIR, SDR, SIR, SDR: the failing SDR is statement 6, CMD_ID 5.
    EXPECT_EQ(read(path("run.err")), errorFile(svf, "FAIL", 2,
                                               "TAP1 CMD_ID 5 PIN TDO BIT_OFFSET 2 LOOP_CNT 0\n"
                                               "TAP1 CMD_ID 5 PIN TDO BIT_OFFSET 3 LOOP_CNT 0\n",
                                               true));
}

TEST_F(SvfFiles, PioFailureInSyntaxS12)
{
    open("svf3.board");
    ASSERT_EQ(sim.AddFault("stuck NPIO2 0"), 0);
    const std::string svf = kData + "pio.svf";
    SvfInfo i = pioInfo(svf, path("run.err"));
    i.flags |= SVF_FLAG_ERROR_FILE_S12;
    EXPECT_EQ(play(i), 1);
    // STATE, SIR, PIO, SDR, PIO (HUH) is statement 5; the SDR after it statement 6.
    EXPECT_EQ(read(path("run.err")), errorFile(svf, "FAIL", 2,
                                               "PAR CMD_ID 4 PIN SNS BIT_OFFSET 0 LOOP_CNT 0\n"
                                               "TAP1 CMD_ID 5 PIN TDO BIT_OFFSET 577 LOOP_CNT 0\n",
                                               true));
}

TEST_F(SvfFiles, GangedRunReportsTheFailingTap)
{
    open("gang3.board");
    const std::string svf = kData + "idcode.svf";
    SvfInfo i = info(svf, path("run.err"));
    i.ganging = "13";
    EXPECT_EQ(play(i), 0);
    EXPECT_EQ(ctx.result, 0);
    EXPECT_EQ(callsOf("set_ganging"), (std::vector<std::string>{"set_ganging(1, 0x5) = 0", "set_ganging(1, 0x0) = 0"}));
    EXPECT_EQ(callsOf("tms_reset"), (std::vector<std::string>{"tms_reset(1) = 0", "tms_reset(3) = 0"}));

    ASSERT_EQ(sim.AddFault("idcode C2 0x01B7DFB1"), 0);
    messages.clear();
    EXPECT_EQ(play(i), 1);
    EXPECT_EQ(ctx.result, 1);
    EXPECT_EQ(i.failingTapMask, 0x4u);
    EXPECT_FALSE(exists(path("run.err")));
    const auto warnings = texts(EngineMessage_Warning);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Warning: No ERROR file generated"), 1);
    for (const std::string &n : texts(EngineMessage_Log))
        EXPECT_EQ(n.rfind("STATUS", 0), std::string::npos) << "a ganged run has no STATUS note";
}

class SvfIndirect : public SvfTest {
protected:
    SvfInfo indirect(const std::string &svf, const std::string &err)
    {
        SvfInfo i = info(svf, err);
        cnnName = kCnnData + "svf_indirect.cnn";
        i.connection = cnnName.c_str();
        i.irLength = 14;
        i.bypassLength = 3;
        return i;
    }
    std::string cnnName;
};

TEST_F(SvfIndirect, BoardTapBehindOtherDevicesPlaysTheSameFile)
{
    open("indirect.board");
    for (const char *name : {"idcode.svf", "extest.svf"}) {
        SCOPED_TRACE(name);
        const std::string svf = kData + name;
        SvfInfo i = indirect(svf, path("run.err"));
        sim.ClearCallLog();
        EXPECT_EQ(play(i), 0);
        EXPECT_EQ(ctx.result, 0);
        EXPECT_EQ(read(path("run.err")), errorFile(svf, "PASS", 0, ""));
        EXPECT_TRUE(texts(EngineMessage_Error).empty());
        EXPECT_EQ(texts(EngineMessage_Warning).front(), "Note: Board TAP1 connected to tester TAP1");
        messages.clear();
    }
    // The call log of the last run: init steps, patterns around every scan, termination step.
    const std::vector<std::string> log = calls();
    const std::vector<std::string> init = {
        "scan_to_pause_ir(1, 4, TDI(F)) = 0",  "scan_to_pause_ir(1, 14, TDI(3FFF)) = 0",
        "scan_to_pause_ir(1, 4, TDI(F)) = 0",  "move_to_state(1, 2) = 0",
        "scanLto_pause_dr(1, 1, TDI(0)) = 0",  "scanLto_pause_dr(1, 3, TDI(0)) = 0",
        "scanLto_pause_dr(1, 1, TDI(0)) = 0",  "move_to_state(1, 2) = 0",
    };
    const auto reset = std::find(log.begin(), log.end(), "tms_reset(1) = 0");
    ASSERT_LT(reset + static_cast<long>(init.size()), log.end());
    EXPECT_EQ(std::vector<std::string>(reset + 1, reset + 1 + static_cast<long>(init.size())), init);
    const std::vector<std::string> term = {"scan_to_pause_ir(1, 4, TDI(F)) = 0",
                                           "scan_to_pause_ir(1, 14, TDI(3FFF)) = 0",
                                           "scan_to_pause_ir(1, 4, TDI(F)) = 0", "move_to_state(1, 2) = 0"};
    const auto end = std::find(log.begin(), log.end(), "scan_set_buffering(0) = 0");
    ASSERT_NE(end, log.end());
    EXPECT_EQ(std::vector<std::string>(end - 4, end), term);
    // Between them every IR and DR scan of the file has the patterns of H and G around it.
    size_t irScans = 0, drScans = 0;
    for (auto k = reset + 1 + static_cast<long>(init.size()); k < end - 4; ++k) {
        if (k->rfind("scan_to_pause_ir(1, 14", 0) == 0) {
            ++irScans;
            EXPECT_EQ(*(k - 1), "scan_to_pause_ir(1, 4, TDI(F)) = 0");
            EXPECT_EQ(*(k + 1), "scan_ir(1, 4, TDI(F)) = 0");
        }
        if (k->rfind("scanLto_pause_dr(1, 628", 0) == 0) {
            ++drScans;
            EXPECT_EQ(*(k - 1), "scanLto_pause_dr(1, 1, TDI(0)) = 0");
            EXPECT_EQ(*(k + 1), "scanLdr(1, 1, TDI(0)) = 0");
        }
    }
    EXPECT_EQ(irScans, 2u);
    EXPECT_EQ(drScans, 4u);
}

TEST_F(SvfIndirect, IrLengthMustNotVary)
{
    open("indirect.board");
    const char *lines[] = {"SIR 14 TDI (3FFF);", "HIR 4 TDI (F);", "SIR 6 TDI (3F);", nullptr};
    SvfInfo i = indirect("", "");
    i.svfSource = lines;
    i.flags = SVF_FLAG_LINE_ARRAY;
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 11);
    const std::vector<std::string> errors = {
        "SVF line      3 : IR length varies, not allowed with indirect TAP connections",
        "\t\tCurrent IR Header length:  4",
        "\t\tCurrent IR Trailer length: 0",
        "\t\tCurrent IR Shift length:   6",
        "\t\tCurrent total IR length:   10",
        "\t\tSpecified total IR length: 14",
    };
    EXPECT_EQ(texts(EngineMessage_Error), errors);
    // The run stopped: termination sequence, then a TMS reset.
    EXPECT_EQ(calls().back(), "tms_reset(1) = 0");
}

// A real SVF file of a public project reads through; its device is not on this board, so the
// player's own compare finds failing bits.
TEST_F(SvfFiles, RealFileReadsThrough)
{
    open("svf3.board");
    const std::string svf = std::string(QV_SHARED_DATA_DIR) + "/svf/hackrf_jellybean_xc2c64a_sgpio_if_passthrough.svf";
    SvfInfo i = info(svf, path("run.err"));
    EXPECT_EQ(play(i), 1);
    EXPECT_EQ(ctx.result, 100);
    EXPECT_TRUE(texts(EngineMessage_Error).empty());
    EXPECT_EQ(callsOf("wait_tck").size() + callsOf("wait_time").size() > 700, true);
}

} // namespace
