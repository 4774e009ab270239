// The scan-function table of the pirrel stand-in, called by position as its callers call it,
// over simulated boards of real BSDL devices.
#include <pirrel/pirrelsim.h>

#include <boardsim/board.h>
#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using boardsim::BitVector;

const std::string kThree = std::string(QV_BOARDSIM_DATA) + "/three.board";
const std::string kTwo = std::string(QV_SOURCE_DIR) + "/data/two.board";

class Pirrel : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
        PirrelSim_SetCallLog(1);
        t = SflInit("QV58x2", 0);
        ASSERT_NE(t, nullptr);
    }
    void TearDown() override
    {
        if (t && SFL_OP(t, sfl_handle)())
            SFL_OP(t, close_sfl)();
        SflExit(t);
        // The log is one per process: the next test starts with it off and empty.
        PirrelSim_SetCallLog(0);
        PirrelSim_ClearCallLog();
    }
    void open(const std::string &board)
    {
        const std::string iface = "board=" + board;
        ASSERT_EQ(SFL_OP(t, open_sfl)(iface.c_str()), 0) << SFL_OP(t, sfl_error_msg)();
    }
    uint32_t state(uint32_t tap = 1)
    {
        uint32_t st = 99;
        EXPECT_EQ(SFL_OP(t, scan_get_state)(tap, &st), 0);
        return st;
    }
    // A scan through the table with the data as a BitVector.
    BitVector dr(const BitVector &tdi, bool toPause = false)
    {
        std::vector<uint16_t> in((tdi.size() + 15) / 16 + 1), out(in.size(), 0xFFFF);
        tdi.toWords16(in.data());
        const auto op = toPause ? SFL_OP(t, scan_to_pause_dr) : SFL_OP(t, scan_dr);
        EXPECT_EQ(op(1, in.data(), static_cast<uint16_t>(tdi.size()), out.data()), 0) << SFL_OP(t, sfl_error_msg)();
        EXPECT_EQ(out.back(), 0xFFFF) << "words past the scan were written";
        return BitVector::fromWords16(out.data(), tdi.size());
    }
    BitVector ir(const std::string &msbFirst)
    {
        const BitVector tdi = BitVector::fromString(msbFirst);
        std::vector<uint16_t> in((tdi.size() + 15) / 16), out(in.size());
        tdi.toWords16(in.data());
        EXPECT_EQ(SFL_OP(t, scan_ir)(1, in.data(), static_cast<uint16_t>(tdi.size()), out.data()), 0);
        return BitVector::fromWords16(out.data(), tdi.size());
    }
    SflHandle t = nullptr;
};

TEST_F(Pirrel, BindingRefusesUnknownKindsAndForeignTables)
{
    EXPECT_EQ(SflInit("QV9999", 0), nullptr);
    char buf[100];
    SflLastError(buf, sizeof buf);
    EXPECT_NE(std::string(buf).find("controller kind 'QV9999' is not served"), std::string::npos) << buf;
    char small[29];
    EXPECT_EQ(SflLastError(small, sizeof small), 2) << "no back-end serves the kind";
    EXPECT_EQ(std::string(small).size(), 28u);
    EXPECT_EQ(SflInit("", 0), nullptr);
    EXPECT_EQ(SflLastError(small, sizeof small), 1);
    PirrelSim_FailNextInit(3, "no version");
    EXPECT_EQ(SflInit("QV58x2", 0), nullptr);
    EXPECT_EQ(SflLastError(small, sizeof small), 3);
    EXPECT_STREQ(small, "no version");
    // Another kind while the table is in use is refused; the same kind shares the table.
    EXPECT_EQ(SflInit("QV5820", 0), nullptr);
    SflHandle again = SflInit("qv58x2", 0);
    EXPECT_EQ(again, t);
    SflExit(again);
    EXPECT_NE(IsSfl(t), 0);
    const SflFunction fake[SFL_TABLE_SIZE] = {};
    EXPECT_EQ(IsSfl(fake), 0);
    EXPECT_EQ(IsSfl(nullptr), 0);
}

// Every controller kind the programmer's builds name runs on the simulated board.
TEST(PirrelKinds, ProgrammerBuildKindsAreServed)
{
    for (const char *kind : {"5820", "58x2", "multi", "6806", "Lumora", "di050", "hssub", "5806", "ft2232"}) {
        SflHandle table = SflInit(kind, 0);
        EXPECT_NE(table, nullptr) << kind;
        if (table)
            SflExit(table);
    }
}

TEST_F(Pirrel, TapStatesAndTheirErrors)
{
    // Before the open every operation on the controller fails with 61.
    EXPECT_EQ(SFL_OP(t, tms_reset)(1), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 61);
    EXPECT_STREQ(SFL_OP(t, sfl_error_msg)(), "execution handle error");

    open(kThree);
    EXPECT_EQ(state(), 0u);
    // Scans need a known state.
    uint16_t w[1] = {0};
    EXPECT_EQ(SFL_OP(t, scan_dr)(1, w, 4, w), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 45);

    EXPECT_EQ(SFL_OP(t, tms_reset)(1), 0);
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(PirrelSim_TapState(1), static_cast<int>(boardsim::TapState::TestLogicReset));
    const std::pair<uint32_t, boardsim::TapState> moves[] = {{2, boardsim::TapState::RunTestIdle},
                                                             {3, boardsim::TapState::PauseDr},
                                                             {4, boardsim::TapState::PauseIr},
                                                             {2, boardsim::TapState::RunTestIdle}};
    for (auto [target, boardState] : moves) {
        EXPECT_EQ(SFL_OP(t, move_to_state)(1, target), 0);
        EXPECT_EQ(state(), target);
        EXPECT_EQ(PirrelSim_TapState(1), static_cast<int>(boardState)); // the board went there too
        EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 0);
    }
    EXPECT_EQ(SFL_OP(t, move_to_state)(1, 5), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 45);
    EXPECT_STREQ(SFL_OP(t, sfl_error_msg)(), "stable state expected");
    EXPECT_EQ(SFL_OP(t, move_to_state)(1, 0), 1);
    EXPECT_EQ(SFL_OP(t, scan_set_stop_state)(5, 0), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 45);
    EXPECT_EQ(SFL_OP(t, tms_reset)(2), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 22);
    EXPECT_STREQ(SFL_OP(t, sfl_error_msg)(), "illegal TAP id");
    // The next operation clears the error number.
    EXPECT_EQ(SFL_OP(t, scan_get_state)(1, nullptr), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 5);
    uint32_t st = 0;
    EXPECT_EQ(SFL_OP(t, scan_get_state)(1, &st), 0);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 0);
    // scan_to_pause_ir ends in Pause-IR; an assumed state is taken without a clock.
    uint16_t ones[1] = {0xFFFF};
    EXPECT_EQ(SFL_OP(t, scan_to_pause_ir)(1, ones, 14, nullptr), 0);
    EXPECT_EQ(state(), 4u);
    EXPECT_EQ(SFL_OP(t, scan_assume_state)(1, 2), 0);
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(PirrelSim_TapState(1), static_cast<int>(boardsim::TapState::PauseIr));
    // A second open fails with 4 and leaves the session as it was.
    const std::string iface = "board=" + kThree;
    EXPECT_EQ(SFL_OP(t, open_sfl)(iface.c_str()), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 4);
    EXPECT_EQ(state(), 2u);
}

// The board look-up: board=FILE, the text itself when it names a file, PIRREL_BOARD only when the
// text names no board. A text that names a file that is not there (a mistyped board name) is refused
// naming it, also with PIRREL_BOARD set: it never runs on the variable's board.
TEST_F(Pirrel, BoardLookUp)
{
    const std::string missing = std::string(QV_SOURCE_DIR) + "/data/no-such.board";
    const struct {
        const char* what;
        std::string text;
        const char* variable; // PIRREL_BOARD, or null for none
        std::string board;    // the board opened (its path), or empty for a refusal
        std::string said;     // part of the refusal
    } cases[] = {
        {"board=FILE", "board=" + kTwo, nullptr, kTwo, ""},
        {"board=FILE over the variable", "board=" + kTwo, kThree.c_str(), kTwo, ""},
        {"the text an existing file", kTwo, kThree.c_str(), kTwo, ""},
        {"a missing path", missing, nullptr, "", "board file " + missing + " named by the interface text: No such file"},
        {"a missing path, the variable set", missing, kThree.c_str(), "",
         "board file " + missing + " named by the interface text"},
        {"a missing board file's name", "one-faul.board", kThree.c_str(), "",
         "board file one-faul.board named by the interface text"},
        // A path that is not there and does not end in ".board" is still a board file named.
        {"a missing path of another ending", missing.substr(0, missing.size() - 6), kThree.c_str(), "",
         "board file " + missing.substr(0, missing.size() - 6) + " named by the interface text"},
        {"board= a missing file", "board=" + missing, kThree.c_str(), "", missing},
        {"no board named, the variable set", "USB0", kThree.c_str(), kThree, ""},
        {"no text, the variable set", "", kThree.c_str(), kThree, ""},
        {"no board named, no variable", "USB0", nullptr, "", "give board=FILE in the interface text or set PIRREL_BOARD"},
        // A caller without interface text (yostrel_di050, yostrel_hssub) is pointed to the variable alone.
        {"no text, no variable", "", nullptr, "", "no board file: set PIRREL_BOARD to the board file (the interface text is empty)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.variable)
            setenv("PIRREL_BOARD", c.variable, 1);
        else
            unsetenv("PIRREL_BOARD");
        const int32_t rc = SFL_OP(t, open_sfl)(c.text.c_str());
        if (c.board.empty()) {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 308);
            EXPECT_NE(std::string(SFL_OP(t, sfl_error_msg)()).find(c.said), std::string::npos) << SFL_OP(t, sfl_error_msg)();
            continue;
        }
        ASSERT_EQ(rc, 0) << SFL_OP(t, sfl_error_msg)();
        // two.board has two TAPs, three.board one.
        const SflControllerInfo* info = nullptr;
        ASSERT_EQ(SFL_OP(t, sfl_get_controller_info)(&info), 0);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->tapCount, c.board == kTwo ? 2u : 1u);
        EXPECT_EQ(SFL_OP(t, close_sfl)(), 0);
    }
    unsetenv("PIRREL_BOARD");
    setenv("PIRREL_BOARD", kThree.c_str(), 1);
    EXPECT_EQ(SFL_OP(t, open_sfl)("USB0"), 0);
    uint32_t type = 0, number = 9, third = 9;
    EXPECT_EQ(SFL_OP(t, sfl_get_interface_type)(&type, &number, &third), 0);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(number, 0u);
    unsetenv("PIRREL_BOARD");
}

// Three devices from real BSDL files: IR capture, IDCODEs, BYPASS length.
TEST_F(Pirrel, ThreeDeviceChain)
{
    open(kThree);
    ASSERT_EQ(SFL_OP(t, tms_reset)(1), 0);
    ASSERT_EQ(SFL_OP(t, move_to_state)(1, 2), 0);
    EXPECT_EQ(dr(BitVector(96, true)).toString(),
              BitVector::fromU64(0x16435041u, 32).toString() + BitVector::fromU64(0x06482041u, 32).toString() +
                  BitVector::fromU64(0x0BA00477u, 32).toString());
    EXPECT_EQ(ir("11111" "11111" "1111").toString(), "00001" "00001" "0001");
    BitVector marker(8);
    marker.set(0, true);
    EXPECT_EQ(dr(marker).toString(), "00001000"); // BYPASS: three bits
}

// EXTEST on U1 drives net N0, SAMPLE on U2 captures it; faults show exactly at their pins.
TEST_F(Pirrel, ExtestSampleAndFaults)
{
    open(kThree);
    ASSERT_EQ(SFL_OP(t, tms_reset)(1), 0);
    ASSERT_EQ(SFL_OP(t, move_to_state)(1, 2), 0);
    ir("00000" "00010" "1111"); // U1 EXTEST, U2 SAMPLE, U3 BYPASS
    const size_t u2 = 1, u1 = 1 + 393, len = 1 + 393 + 234;
    BitVector drive(len, true);
    drive.set(u1 + 191, false); // enable PA0
    drive.set(u1 + 190, false); // drive 0
    dr(drive);
    EXPECT_EQ(PirrelSim_NetLevel("N0"), 0);
    const BitVector ref = dr(drive);
    EXPECT_FALSE(ref.get(u2 + 315));
    EXPECT_TRUE(ref.get(u2 + 312)); // N1: pull-up
    auto diff = [&](const BitVector &a) {
        std::set<size_t> d;
        for (size_t i = 0; i < len; ++i)
            if (a.get(i) != ref.get(i))
                d.insert(i);
        return d;
    };
    ASSERT_EQ(PirrelSim_AddFault("short N0 N1"), 0);
    EXPECT_EQ(diff(dr(drive)), (std::set<size_t>{u2 + 312, u1 + 186}));
    ASSERT_EQ(PirrelSim_ClearFaults(), 0);
    ASSERT_EQ(PirrelSim_AddFault("open U2.PA0"), 0);
    EXPECT_EQ(diff(dr(drive)), (std::set<size_t>{u2 + 315}));
    EXPECT_EQ(PirrelSim_AddFault("open U9.PA0"), 1);
    EXPECT_NE(std::string(PirrelSim_BoardError()).find("unknown device 'U9'"), std::string::npos);
}

// A fault armed after calls of an operation is set once the (skip + 1)-th call has run, in the
// order armed; arming is refused without a board or for a fault the board does not take, and what
// is armed ends with the board it was armed for.
TEST_F(Pirrel, FaultAfterCallsIsCheckedWhenArmedAndEndsWithTheBoard)
{
    EXPECT_EQ(PirrelSim_FaultAfter("tms_reset", 0, "stuck N1 0"), 1) << "no board";
    open(kThree);
    ASSERT_EQ(PirrelSim_NetLevel("N1"), 1); // its pull-up
    EXPECT_EQ(PirrelSim_FaultAfter("no_such_operation", 0, "stuck N1 0"), 1);
    EXPECT_EQ(PirrelSim_FaultAfter("tms_reset", 0, "stuck N9 0"), 1);
    EXPECT_NE(std::string(PirrelSim_BoardError()).find("unknown net 'N9'"), std::string::npos);
    ASSERT_EQ(PirrelSim_FaultAfter("tms_reset", 1, "stuck N1 0"), 0);
    ASSERT_EQ(PirrelSim_FaultAfter("tms_reset", 0, "clear"), 0);
    for (const int level : {1, 0, 1}) {
        ASSERT_EQ(SFL_OP(t, tms_reset)(1), 0);
        EXPECT_EQ(PirrelSim_NetLevel("N1"), level);
    }
    ASSERT_EQ(PirrelSim_FaultAfter("tms_reset", 0, "stuck N1 0"), 0);
    SFL_OP(t, close_sfl)();
    SflExit(t);
    t = SflInit("QV58x2", 0);
    ASSERT_NE(t, nullptr);
    open(kThree);
    ASSERT_EQ(SFL_OP(t, tms_reset)(1), 0);
    EXPECT_EQ(PirrelSim_NetLevel("N1"), 1) << "armed for the board that was";
}

// A fault for one call holds while the (skip + 1)-th next call of the operation runs and is gone
// after it; the board's other faults stay. Here U3's TDO (nearest TDO) is lost, open and held low,
// for the second of three data scans of the three identification registers (96 bits).
TEST_F(Pirrel, FaultDuringOneCallHoldsForThatCallOnly)
{
    EXPECT_EQ(PirrelSim_FaultDuring("scan_dr", 0, "broken U3"), 1) << "no board";
    open(kThree);
    EXPECT_EQ(PirrelSim_FaultDuring("no_such_operation", 0, "broken U3"), 1);
    EXPECT_EQ(PirrelSim_FaultDuring("scan_dr", 0, "broken U9"), 1);
    ASSERT_EQ(PirrelSim_AddFault("stuck N1 0"), 0);
    ASSERT_EQ(SFL_OP(t, tms_reset)(1), 0);
    ASSERT_EQ(SFL_OP(t, move_to_state)(1, SFL_STATE_RTI), 0);
    const BitVector zeros(96);
    const BitVector good = dr(zeros);
    ASSERT_NE(good, BitVector::fromString(std::string(96, '1')));
    for (const char *held : {"", " 0"}) {
        SCOPED_TRACE(held);
        ASSERT_EQ(PirrelSim_FaultDuring("scan_dr", 1, (std::string("broken U3") + held).c_str()), 0);
        EXPECT_EQ(dr(zeros), good);
        EXPECT_EQ(dr(zeros), BitVector::fromString(std::string(96, *held ? '0' : '1')));
        EXPECT_EQ(dr(zeros), good) << "the loss is gone after its scan";
        EXPECT_EQ(PirrelSim_NetLevel("N1"), 0) << "the board's other fault stays";
    }
    ASSERT_EQ(PirrelSim_FaultDuring("scan_dr", 0, "broken U3"), 0);
    PirrelSim_ClearInjections();
    EXPECT_EQ(dr(zeros), good) << "disarmed";
}

// Mask bit 1 selects a bit for compare; a mismatch sets the flag, not the scan's result.
TEST_F(Pirrel, CompareScans)
{
    open(kThree);
    ASSERT_EQ(SFL_OP(t, tms_reset)(1), 0);
    ASSERT_EQ(SFL_OP(t, move_to_state)(1, 2), 0);
    ASSERT_EQ(SFL_OP(t, clear_cmp_errors)(), 0);
    // IDCODE of U3 (nearest TDO) in the first 32 bits: 0x0BA00477.
    uint16_t tdi[2] = {0, 0}, tdo[2] = {0, 0};
    uint16_t expected[2] = {0x0477, 0x0BA0}, mask[2] = {0xFFFF, 0xFFFF};
    uint32_t errors = 99;
    EXPECT_EQ(SFL_OP(t, scan_dr_cmp)(1, tdi, 32, tdo, expected, mask), 0);
    EXPECT_EQ(SFL_OP(t, get_cmp_errors)(&errors), 0);
    EXPECT_EQ(errors, 0u);
    expected[0] = 0x0476; // bit 0 wrong
    mask[0] = 0xFFFE;     // ... but not selected
    EXPECT_EQ(SFL_OP(t, scan_dr_cmp)(1, tdi, 32, tdo, expected, mask), 0);
    EXPECT_EQ(SFL_OP(t, get_cmp_errors)(&errors), 0);
    EXPECT_EQ(errors, 0u);
    mask[0] = 0x0001; // only the wrong bit selected
    EXPECT_EQ(SFL_OP(t, scan_dr_cmp)(1, tdi, 32, tdo, expected, mask), 0);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 0);
    EXPECT_EQ(SFL_OP(t, get_cmp_errors)(&errors), 0);
    EXPECT_NE(errors, 0u);
    EXPECT_EQ(SFL_OP(t, clear_cmp_errors)(), 0);
    EXPECT_EQ(SFL_OP(t, get_cmp_errors)(&errors), 0);
    EXPECT_EQ(errors, 0u);
    // A null mask means no compare.
    EXPECT_EQ(SFL_OP(t, scan_dr_cmp)(1, tdi, 32, tdo, expected, nullptr), 0);
    EXPECT_EQ(SFL_OP(t, get_cmp_errors)(&errors), 0);
    EXPECT_EQ(errors, 0u);
}

// A 70,000-bit DR scan sent as 65,280 bits to Pause-DR plus 4,720 bits gives the TDO of one scan.
TEST_F(Pirrel, LongScanInPiecesEqualsOneScan)
{
    open(kThree);
    ASSERT_EQ(SFL_OP(t, tms_reset)(1), 0);
    ASSERT_EQ(SFL_OP(t, move_to_state)(1, 2), 0);
    ir("00010" "00010" "0010"); // SAMPLE everywhere: 234 + 393 + 1 bits
    const size_t bits = 70000, piece = SFL_SCAN_PIECE_BITS;
    std::vector<uint16_t> tdi((bits + 15) / 16), one(tdi.size()), split(tdi.size());
    std::mt19937 rng(3);
    for (uint16_t &w : tdi)
        w = static_cast<uint16_t>(rng());
    // Both runs start from the same register contents: a scan of zeros before each.
    std::vector<uint16_t> zeros(64, 0);
    ASSERT_EQ(SFL_OP(t, scan_dr)(1, zeros.data(), 1000, nullptr), 0);
    ASSERT_EQ(SFL_OP(t, scanLdr)(1, tdi.data(), static_cast<int32_t>(bits), one.data(), nullptr, nullptr), 0);
    ASSERT_EQ(SFL_OP(t, scan_dr)(1, zeros.data(), 1000, nullptr), 0);
    ASSERT_EQ(SFL_OP(t, scan_to_pause_dr)(1, tdi.data(), static_cast<uint16_t>(piece), split.data()), 0);
    EXPECT_EQ(state(), 3u);
    ASSERT_EQ(SFL_OP(t, scan_dr)(1, tdi.data() + piece / 16, static_cast<uint16_t>(bits - piece),
                                 split.data() + piece / 16),
              0);
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(one, split);
    // Past the chain, TDO is TDI delayed by the chain length: the second piece did not capture.
    const BitVector in = BitVector::fromWords16(tdi.data(), bits), out = BitVector::fromWords16(split.data(), bits);
    const size_t m = 628;
    for (size_t i = piece - 40; i < piece + 40; ++i)
        ASSERT_EQ(out.get(i), in.get(i - m)) << i;
}

// The call log is off until a caller switches it on; off, operations leave no line.
TEST(PirrelCallLog, OffUntilSwitchedOn)
{
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    EXPECT_EQ(PirrelSim_CallLogIsOn(), 0);
    SflHandle t = SflInit("QV58x2", 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(SFL_OP(t, open_sfl)(("board=" + kThree).c_str()), 0);
    EXPECT_EQ(SFL_OP(t, tms_reset)(1), 0);
    EXPECT_EQ(PirrelSim_CallLogCount(), 0);
    PirrelSim_SetCallLog(1);
    EXPECT_EQ(SFL_OP(t, tms_reset)(1), 0);
    ASSERT_EQ(PirrelSim_CallLogCount(), 1);
    EXPECT_STREQ(PirrelSim_CallLogLine(0), "tms_reset(1) = 0");
    PirrelSim_SetCallLog(0);
    EXPECT_EQ(SFL_OP(t, tms_reset)(1), 0);
    EXPECT_EQ(PirrelSim_CallLogCount(), 1);
    SFL_OP(t, close_sfl)();
    SflExit(t);
}

TEST_F(Pirrel, InjectedErrorsAndCallLog)
{
    open(kThree);
    PirrelSim_ClearCallLog();
    EXPECT_EQ(PirrelSim_InjectError("set_tap_voltage", 1, 318, 0), 0);
    EXPECT_EQ(PirrelSim_InjectError("scan_dr", 1, 64, 1), 0); // the second scan_dr fails
    EXPECT_EQ(PirrelSim_InjectError("no_such_operation", 1, 5, 0), 1);
    EXPECT_EQ(SFL_OP(t, set_tap_voltage)(1, 33, SFL_NO_THRESHOLD), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 318);
    EXPECT_STREQ(SFL_OP(t, sfl_error_msg)(), "function not implemented");
    EXPECT_EQ(SFL_OP(t, set_tap_voltage)(1, 33, SFL_NO_THRESHOLD), 0);
    EXPECT_EQ(SFL_OP(t, set_tap_voltage)(1, 99, SFL_NO_THRESHOLD), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 317);
    ASSERT_EQ(SFL_OP(t, tms_reset)(1), 0);
    ASSERT_EQ(SFL_OP(t, move_to_state)(1, 2), 0);
    uint16_t w[2] = {0x00A5, 0};
    EXPECT_EQ(SFL_OP(t, scan_dr)(1, w, 8, nullptr), 0);
    EXPECT_EQ(SFL_OP(t, scan_dr)(1, w, 8, nullptr), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 64);
    EXPECT_STREQ(SFL_OP(t, sfl_error_msg)(), "ganging not enabled");
    EXPECT_EQ(SFL_OP(t, scan_dr)(1, w, 8, nullptr), 0);
    EXPECT_EQ(PirrelSim_InjectError("wait_tck", 1, 999, 0), 0);
    EXPECT_EQ(SFL_OP(t, wait_tck)(10), 1);
    EXPECT_STREQ(SFL_OP(t, sfl_error_msg)(), "Unknown error");
    // Switching ganging off while it is off is refused with 64 by itself.
    EXPECT_EQ(SFL_OP(t, set_ganging)(1, 0), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 64);
    std::vector<std::string> log;
    for (int i = 0; i < PirrelSim_CallLogCount(); ++i)
        log.push_back(PirrelSim_CallLogLine(i));
    ASSERT_GE(log.size(), 9u);
    EXPECT_EQ(log[0], "set_tap_voltage(1, 33, 2147483647) = 1");
    EXPECT_EQ(log[5], "scan_dr(1, 8, TDI(A5)) = 0");
    EXPECT_EQ(log[6], "scan_dr(1, 8, TDI(A5)) = 1");
    EXPECT_EQ(log.back(), "set_ganging(1, 0x0) = 1");
}

TEST_F(Pirrel, ControllerInformationAndSettings)
{
    open(kTwo);
    const SflControllerInfo *info = nullptr;
    ASSERT_EQ(SFL_OP(t, sfl_get_controller_info)(&info), 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->flags & (SFL_INFO_MAX_TCK_VALID | SFL_INFO_CURRENT_TCK_VALID),
              SFL_INFO_MAX_TCK_VALID | SFL_INFO_CURRENT_TCK_VALID);
    EXPECT_EQ(info->tapCount, 2u);
    EXPECT_EQ(info->controllerType, 3u);
    EXPECT_EQ(info->capabilities1 & info->capabilities2 & 2u, 2u);
    EXPECT_EQ(SFL_OP(t, set_scan_frequency)(25000), 0);
    EXPECT_EQ(info->currentTck, 25000u);
    EXPECT_EQ(SFL_OP(t, set_scan_frequency)(info->maxTck + 1), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 12);
    EXPECT_EQ(SFL_OP(t, scan_set_buffering)(SFL_BUFFERING_ASK), static_cast<int32_t>(0xFFFFFFFFu));
    EXPECT_EQ(SFL_OP(t, wait_time)(10, 7), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 321);
    EXPECT_EQ(SFL_OP(t, wait_time)(10, SFL_UNIT_US), 0);
    // TRST: wired on TAP 1, not on TAP 2.
    EXPECT_EQ(SFL_OP(t, trst_reset)(1), 0);
    EXPECT_EQ(state(1), 1u);
    EXPECT_EQ(SFL_OP(t, trst_reset)(2), 2);
    // Pod signal VPP_E of TAP 1 drives net VPP; PIO pins 1 and 3 of TAP 1 are wired.
    EXPECT_EQ(SFL_OP(t, set_pod_signal)(1, SFL_POD_VPP_E, 1), 0);
    EXPECT_EQ(PirrelSim_NetLevel("VPP"), 1);
    EXPECT_EQ(SFL_OP(t, set_pod_signal)(1, SFL_POD_VPP_E, 0), 0);
    EXPECT_EQ(PirrelSim_NetLevel("VPP"), 0);
    uint32_t sensed = 0, valid = 0, levels = 0;
    EXPECT_EQ(SFL_OP(t, set_pio_pins)(1, 0x5, 0x1, 0x0, &sensed), 0); // drive pin 1 low, sense pin 3
    EXPECT_EQ(PirrelSim_NetLevel("PIO1"), 0);
    EXPECT_EQ(sensed, 0x4u); // pin 3 floats high
    // get_pio_pins reports the pins the controller already holds: none until some are held.
    EXPECT_EQ(SFL_OP(t, get_pio_pins)(1, &valid, &levels), 0);
    EXPECT_EQ(valid, 0x0u);
    EXPECT_EQ(levels, 0x0u);
    // Held pins 2 (unwired, high) and 3 (wired to PIO3, driven low by the controller).
    ASSERT_EQ(PirrelSim_SetPioPinsInUse(1, 0x6, 0x2), 0);
    EXPECT_EQ(SFL_OP(t, get_pio_pins)(1, &valid, &levels), 0);
    EXPECT_EQ(valid, 0x6u);
    EXPECT_EQ(levels, 0x2u);
    EXPECT_EQ(PirrelSim_NetLevel("PIO3"), 0);
    EXPECT_EQ(PirrelSim_SetPioPinsInUse(3, 0x1, 0), 1); // no pod 3 on a two-TAP board
}

// What the controller reports can be changed by tests; listed operations answer 2.
TEST_F(Pirrel, SettableInformationAndOperationsNotOffered)
{
    EXPECT_EQ(PirrelSim_ControllerInfo(), nullptr);
    open(kTwo);
    SflControllerInfo *record = PirrelSim_ControllerInfo();
    ASSERT_NE(record, nullptr);
    record->flags = SFL_INFO_CONTROLLER_TYPE_VALID;
    record->secondType = 6;
    const SflControllerInfo *info = nullptr;
    ASSERT_EQ(SFL_OP(t, sfl_get_controller_info)(&info), 0);
    EXPECT_EQ(info->flags, static_cast<uint32_t>(SFL_INFO_CONTROLLER_TYPE_VALID));
    EXPECT_EQ(info->secondType, 6u);
    ASSERT_EQ(PirrelSim_SetNotOffered("clear_cmp_errors", 1), 0);
    EXPECT_EQ(PirrelSim_SetNotOffered("no_such_operation", 1), 1);
    EXPECT_EQ(SFL_OP(t, clear_cmp_errors)(), 2);
    EXPECT_EQ(SFL_OP(t, clear_cmp_errors)(), 2);
    ASSERT_EQ(PirrelSim_SetNotOffered("clear_cmp_errors", 0), 0);
    EXPECT_EQ(SFL_OP(t, clear_cmp_errors)(), 0);
    EXPECT_STREQ(PirrelSim_CallLogLine(PirrelSim_CallLogCount() - 2), "clear_cmp_errors() = 2");
}

// Ganged TAPs take the same scans; a compare failure reports the failing TAPs as a mask.
TEST_F(Pirrel, GangedTaps)
{
    open(kTwo);
    ASSERT_EQ(SFL_OP(t, set_ganging)(1, 0x2), 0);
    ASSERT_EQ(SFL_OP(t, tms_reset)(1), 0);
    EXPECT_EQ(state(2), 1u);
    ASSERT_EQ(SFL_OP(t, move_to_state)(1, 2), 0);
    EXPECT_EQ(state(2), 2u);
    // Both devices capture their IDCODE; the expected value is U1's, so TAP 2 fails.
    uint16_t tdi[2] = {}, tdo[2] = {};
    uint16_t expected[2] = {0x5041, 0x0643}, mask[2] = {0xFFFF, 0x0FFF};
    ASSERT_EQ(SFL_OP(t, clear_cmp_errors)(), 0);
    EXPECT_EQ(SFL_OP(t, scan_dr_cmp)(1, tdi, 32, tdo, expected, mask), 0);
    uint32_t failing = 0;
    EXPECT_EQ(SFL_OP(t, get_cmp_errors)(&failing), 0);
    EXPECT_EQ(failing, 0x2u);
    EXPECT_EQ(SFL_OP(t, set_ganging)(1, 0x4), 1); // there is no TAP 3
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 22);
    EXPECT_EQ(SFL_OP(t, set_ganging)(1, 0), 0);
}

// suspend_sfl leaves the TAPs as they are; resume_sfl takes them up again without a reset.
TEST_F(Pirrel, SuspendAndResumeKeepTheBoard)
{
    open(kThree);
    ASSERT_EQ(SFL_OP(t, tms_reset)(1), 0);
    ASSERT_EQ(SFL_OP(t, move_to_state)(1, 2), 0);
    ir("11111" "11111" "1111");
    ASSERT_EQ(SFL_OP(t, suspend_sfl)(), 0);
    EXPECT_EQ(SFL_OP(t, move_to_state)(1, 2), 1);
    const std::string iface = "board=" + kThree;
    ASSERT_EQ(SFL_OP(t, resume_sfl)(iface.c_str()), 0);
    EXPECT_EQ(state(), 0u);
    ASSERT_EQ(SFL_OP(t, scan_assume_state)(1, 2), 0);
    BitVector marker(8);
    marker.set(0, true);
    EXPECT_EQ(dr(marker).toString(), "00001000"); // still in BYPASS
    // close_sfl disables the TAPs; the next open starts from a fresh board, in Test-Logic-Reset.
    // A wrong assumption shows as it would on hardware: the "scan" clocks Run-Test/Idle.
    ASSERT_EQ(SFL_OP(t, close_sfl)(), 0);
    open(kThree);
    ASSERT_EQ(SFL_OP(t, scan_assume_state)(1, 2), 0);
    EXPECT_EQ(dr(BitVector(32, false)).toU64(0, 32), 0xFFFFFFFFu);
    ASSERT_EQ(SFL_OP(t, tms_reset)(1), 0);
    ASSERT_EQ(SFL_OP(t, move_to_state)(1, 2), 0);
    EXPECT_EQ(dr(BitVector(32, false)).toU64(0, 32), 0x0BA00477u); // IDCODE again
}

// A device built on a BSDL file that ends with the DOS end-of-file byte (as older vendor tools
// write it) answers its IDCODE; the byte in the middle of the text refuses the board at its line.
TEST_F(Pirrel, BoardOnABsdlFileWithTheDosEndOfFileByte)
{
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/../../bevrik/tests/data/small.bsd", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string small = ss.str();
    ASSERT_FALSE(small.empty());
    std::string dir = "/tmp/pirrel_eof_XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    std::ofstream(dir + "/one.board") << "tap 1\n  device U1 dev.bsd\n";
    const std::string iface = "board=" + dir + "/one.board";

    std::ofstream(dir + "/dev.bsd", std::ios::binary) << small << "\x1a\r\n";
    ASSERT_EQ(SFL_OP(t, open_sfl)(iface.c_str()), 0) << SFL_OP(t, sfl_error_msg)();
    ASSERT_EQ(SFL_OP(t, tms_reset)(1), 0);
    ASSERT_EQ(SFL_OP(t, move_to_state)(1, 2), 0);
    EXPECT_EQ(dr(BitVector(32, false)).toU64(0, 32), 0x1000506Fu);
    ASSERT_EQ(SFL_OP(t, close_sfl)(), 0);

    std::string broken = small;
    broken.insert(broken.find("  attribute INSTRUCTION_CAPTURE"), "\x1a");
    std::ofstream(dir + "/dev.bsd", std::ios::binary) << broken;
    EXPECT_EQ(SFL_OP(t, open_sfl)(iface.c_str()), 1);
    EXPECT_EQ(SFL_OP(t, sfl_error_nbr)(), 308);
    EXPECT_NE(std::string(SFL_OP(t, sfl_error_msg)()).find("line 27: unexpected character 0x1A"), std::string::npos)
        << SFL_OP(t, sfl_error_msg)();
    std::filesystem::remove_all(dir);
}

// Every wait the table offers counts as time in Run-Test/Idle for a programmable device, though no
// time passes on the suite's clock: programming a row of svfcpld.board needs 100 TCKs and 1.5 ms.
// Too short a wait, in TCKs or in time, loses the programming.
TEST_F(Pirrel, WaitsCountAsTimeForProgrammableDevices)
{
    qvp::clock::useVirtualClock();
    const std::string board = std::string(QV_SOURCE_DIR) + "/../../../tests/data/isc1532/svfcpld.board";
    const std::string data = "1010" + std::string(32, '0') + "0110"; // top bit first
    const std::string programmed = "A000000006", erased(10, 'F');
    struct Case {
        const char *what;
        std::function<void(SflHandle)> wait;
        bool done;
    } cases[] = {
        {"100 TCKs at 1 MHz", [](SflHandle t) { EXPECT_EQ(SFL_OP(t, wait_tck)(100), 0); }, false},
        {"1500 TCKs at 1 MHz", [](SflHandle t) { EXPECT_EQ(SFL_OP(t, wait_tck)(1500), 0); }, true},
        {"100 TCKs and 1400 us",
         [](SflHandle t) {
             EXPECT_EQ(SFL_OP(t, wait_tck)(100), 0);
             EXPECT_EQ(SFL_OP(t, wait_time)(1400, SFL_UNIT_US), 0);
         },
         true},
        {"100 TCKs and 1300 us",
         [](SflHandle t) {
             EXPECT_EQ(SFL_OP(t, wait_tck)(100), 0);
             EXPECT_EQ(SFL_OP(t, wait_time)(1300, SFL_UNIT_US), 0);
         },
         false},
        {"2 ms, TCK running", [](SflHandle t) { EXPECT_EQ(SFL_OP(t, wait_time)(2, SFL_UNIT_MS), 0); }, true},
        {"2 ms, TCK stopped",
         [](SflHandle t) {
             EXPECT_EQ(SFL_OP(t, scan_set_tck_idle_state)(SFL_TCK_STOPPED_LOW), 0);
             EXPECT_EQ(SFL_OP(t, wait_time)(2, SFL_UNIT_MS), 0);
         },
         false},
        {"run test of 1500 us",
         [](SflHandle t) { EXPECT_EQ(SFL_OP(t, sfl_runtest)(1, SFL_STATE_RTI, 1500, 1, SFL_STATE_RTI), 0); }, true},
    };
    for (const Case &c : cases) {
        open(board);
        ASSERT_EQ(SFL_OP(t, set_scan_frequency)(1000), 0);
        ASSERT_EQ(SFL_OP(t, move_to_state)(1, SFL_STATE_RTI), 0);
        ir("11101000"); // ISC_ENABLE
        dr(BitVector::fromString("01000"));
        ir("11101011"); // ISC_ADDRESS_SHIFT: row 0
        dr(BitVector::fromString("1000000000"));
        ir("11101010"); // ISC_PROGRAM
        dr(BitVector::fromString(data));
        c.wait(t);
        ir("11111111");
        EXPECT_EQ(PirrelSim_IscRow("U1", 0), c.done ? programmed : erased) << c.what;
        SFL_OP(t, close_sfl)();
    }
    EXPECT_EQ(qvp::clock::nowUs(), 0);
}

} // namespace
