// The simulated board: TAP state machine, register chains of real BSDL devices, pins and nets,
// injected faults, and the agreement of clock-by-clock and block shifting.
#include <boardsim/board.h>
#include <qvplatform/clock.h>

#include "../bus/i2c.h"
#include "../bus/spi.h"
#include "../debug/armexecutor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <string>

namespace {

using boardsim::BitVector;
using boardsim::Board;
using boardsim::TapState;

const std::string kBoard = std::string(QV_SOURCE_DIR) + "/data/three.board";

std::unique_ptr<Board> load(const std::string &extra = std::string())
{
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    std::string error;
    std::unique_ptr<Board> b = Board::fromFile(kBoard, &error);
    EXPECT_NE(b, nullptr) << error;
    if (b && !extra.empty()) {
        EXPECT_TRUE(b->addFault(extra, &error)) << error;
    }
    return b;
}

// Offsets of the devices in the DR chain (bit 0 nearest TDO): U3 first, then U2, then U1.
struct Chain {
    size_t u3 = 0, u2 = 0, u1 = 0, length = 0;
};

// Loads per-device instructions (U1, U2, U3 opcodes, MSB first) and returns the IR capture.
BitVector loadIr(boardsim::Tap &tap, const std::string &u1, const std::string &u2, const std::string &u3)
{
    return tap.scanIr(BitVector::fromString(u1 + u2 + u3));
}

TEST(BoardSimTap, StateMachineAndPaths)
{
    using S = TapState;
    // Every state returns to Test-Logic-Reset with five TMS high.
    for (int s = 0; s < 16; ++s) {
        S st = static_cast<S>(s);
        for (int i = 0; i < 5; ++i)
            st = boardsim::nextState(st, true);
        EXPECT_EQ(st, S::TestLogicReset) << boardsim::stateName(static_cast<S>(s));
    }
    struct Case {
        S from, to;
        uint32_t bits;
        int count;
    };
    const Case cases[] = {
        {S::RunTestIdle, S::PauseDr, 0b0101, 4},       // Select-DR, Capture-DR, Exit1-DR, Pause-DR
        {S::RunTestIdle, S::PauseIr, 0b01011, 5},
        {S::PauseDr, S::RunTestIdle, 0b011, 3},        // Exit2-DR, Update-DR, Run-Test/Idle
        {S::PauseDr, S::ShiftDr, 0b01, 2},             // continue the same shift
        {S::PauseIr, S::PauseDr, 0b010111, 6},
        {S::TestLogicReset, S::RunTestIdle, 0, 1},
        {S::RunTestIdle, S::TestLogicReset, 0x1F, 5},
        {S::Exit1Dr, S::PauseDr, 0, 1},
    };
    for (const Case &c : cases) {
        const boardsim::TmsPath p = boardsim::tmsPath(c.from, c.to);
        EXPECT_EQ(p.bits, c.bits) << boardsim::stateName(c.from) << " -> " << boardsim::stateName(c.to);
        EXPECT_EQ(p.count, c.count);
        S st = c.from;
        for (int i = 0; i < p.count; ++i)
            st = boardsim::nextState(st, (p.bits >> i) & 1);
        EXPECT_EQ(st, c.to);
    }
}

TEST(BoardSimBits, CopyBitsAgreesWithBitByBit)
{
    std::mt19937_64 rng(7);
    for (int round = 0; round < 400; ++round) {
        BitVector src(300), dst(300), expect(300);
        for (size_t i = 0; i < 300; ++i) {
            src.set(i, rng() & 1);
            const bool d = rng() & 1;
            dst.set(i, d);
            expect.set(i, d);
        }
        const size_t n = rng() % 200, s = rng() % (300 - n + 1), d = rng() % (300 - n + 1);
        boardsim::copyBits(dst.words(), d, src.words(), s, n);
        for (size_t i = 0; i < n; ++i)
            expect.set(d + i, src.get(s + i));
        ASSERT_EQ(dst, expect) << "n=" << n << " s=" << s << " d=" << d;
    }
    EXPECT_EQ(BitVector::fromString("1011").toString(), "1011");
    uint16_t w[2] = {};
    BitVector::fromString("10000000000000011").toWords16(w);
    EXPECT_EQ(w[0], 0x0003);
    EXPECT_EQ(w[1], 0x0001);
    EXPECT_EQ(BitVector::fromWords16(w, 17).toString(), "10000000000000011");
}

// IR capture, IDCODE and BYPASS on three real devices of two vendors.
TEST(BoardSimChain, InstructionCaptureIdcodeAndBypass)
{
    auto b = load();
    ASSERT_TRUE(b);
    boardsim::Tap &tap = b->tap(1);
    EXPECT_EQ(tap.state(), TapState::TestLogicReset);
    tap.goTo(TapState::RunTestIdle);

    // Each device's capture pattern: U1 "XXX01", U2 "XXX01", U3 "0001" (X read as 0).
    const BitVector irOut = loadIr(tap, "11111", "11111", "1111");
    EXPECT_EQ(irOut.toString(), "00001" "00001" "0001");

    // After reset each device holds IDCODE: the DR scan returns the three IDCODEs, nearest
    // TDO first. U1's comes from the board file, the others from their BSDL files (X as 0).
    tap.goTo(boardsim::TapState::TestLogicReset);
    tap.goTo(TapState::RunTestIdle);
    const BitVector ids = tap.scanDr(BitVector(96, true));
    EXPECT_EQ(ids.toU64(0, 32), 0x0BA00477u);
    EXPECT_EQ(ids.toU64(32, 32), 0x06482041u);
    EXPECT_EQ(ids.toU64(64, 32), 0x16435041u);
    EXPECT_EQ(b->findDevice("U2")->instruction(), "IDCODE");

    // In BYPASS the DR is three bits: a 1 shifted into zeros comes out after three TCKs.
    loadIr(tap, "11111", "11111", "1111");
    BitVector marker(10);
    marker.set(0, true);
    const BitVector out = tap.scanDr(marker);
    EXPECT_EQ(out.toString(), "0000001000");
    EXPECT_EQ(b->findDevice("U3")->dataRegisterLength(), 1);

    // An opcode a device does not know selects BYPASS.
    loadIr(tap, "10101", "11111", "1111");
    EXPECT_EQ(b->findDevice("U1")->instruction(), "BYPASS");
}

// EXTEST on U1 drives N0; SAMPLE on U2 captures it; faults change the capture exactly at the
// pins of the faulty nets.
class BoardSimPins : public ::testing::Test {
protected:
    // U1 in EXTEST drives PA0 (N0) with value and leaves every other output disabled; U2 samples.
    BitVector runExtest(Board &b, int value)
    {
        boardsim::Tap &tap = b.tap(1);
        tap.goTo(TapState::RunTestIdle);
        loadIr(tap, "00000", "00010", "1111");
        const size_t len = 1 + 393 + 234;
        BitVector dr(len, true); // control cells 1: outputs disabled
        const size_t u1 = 1 + 393;
        dr.set(u1 + 191, false); // PA0 control: enabled
        dr.set(u1 + 190, value != 0);
        tap.scanDr(dr);            // load U1's latches; U1 now drives N0
        return tap.scanDr(dr);     // capture what the pins see
    }
    static std::set<size_t> diff(const BitVector &a, const BitVector &b)
    {
        std::set<size_t> d;
        for (size_t i = 0; i < a.size(); ++i)
            if (a.get(i) != b.get(i))
                d.insert(i);
        return d;
    }
    static constexpr size_t kU2 = 1, kU1 = 1 + 393;
};

TEST_F(BoardSimPins, ExtestDrivesSampleCaptures)
{
    auto b = load();
    ASSERT_TRUE(b);
    for (int v : {0, 1, 0}) {
        const BitVector cap = runExtest(*b, v);
        EXPECT_EQ(cap.get(kU2 + 315), v != 0) << "U2 PA0 input cell";
        EXPECT_EQ(cap.get(kU1 + 189), v != 0) << "U1 reads its own driven pin";
        EXPECT_EQ(b->netLevel(b->findNet("N0")), v);
        EXPECT_EQ(b->pinLevel("U2.PA0"), v);
    }
    // Undriven nets: N1 has a pull-up, N2 a pull-down.
    const BitVector cap = runExtest(*b, 0);
    EXPECT_TRUE(cap.get(kU2 + 312));
    EXPECT_FALSE(cap.get(kU2 + 309));
    // An outside driver on N2 wins over its pull-down.
    b->setNetDrive(b->findNet("N2"), 1);
    EXPECT_TRUE(runExtest(*b, 0).get(kU2 + 309));
}

TEST_F(BoardSimPins, FaultsShowExactlyAtTheirPins)
{
    auto good = load();
    ASSERT_TRUE(good);
    const BitVector ref = runExtest(*good, 0);
    struct Case {
        const char *fault;
        std::set<size_t> bits;
    };
    const Case cases[] = {
        // N0 driven 0 shorted to N1 (pull-up): N1 reads 0 at both of its input cells.
        {"short N0 N1", {kU2 + 312, kU1 + 186}},
        // U2's PA0 is open: it floats (reads 1) while the net is driven 0.
        {"open U2.PA0", {kU2 + 315}},
        // N0 stuck at 1 although U1 drives 0: both pins read 1.
        {"stuck N0 1", {kU2 + 315, kU1 + 189}},
        // U1's own PA0 is open: U1 still reads its own drive, U2 sees a floating net.
        {"open U1.PA0", {kU2 + 315}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        auto b = load(c.fault);
        ASSERT_TRUE(b);
        EXPECT_EQ(diff(ref, runExtest(*b, 0)), c.bits);
        b->clearFaults();
        EXPECT_EQ(diff(ref, runExtest(*b, 0)), std::set<size_t>{});
    }
}

TEST(BoardSimFaults, WrongIdcodeAndBrokenChain)
{
    auto b = load("idcode U2 0x12345679");
    ASSERT_TRUE(b);
    boardsim::Tap &tap = b->tap(1);
    tap.goTo(TapState::RunTestIdle);
    BitVector ids = tap.scanDr(BitVector(96, false));
    EXPECT_EQ(ids.toU64(32, 32), 0x12345679u);

    // U2's TDO is broken: U3's IDCODE still arrives, then only ones.
    std::string error;
    ASSERT_TRUE(b->addFault("broken U2", &error)) << error;
    ids = tap.scanDr(BitVector(96, false));
    EXPECT_EQ(ids.toU64(0, 32), 0x0BA00477u);
    EXPECT_EQ(ids.toU64(32, 64), ~uint64_t(0));
    // Broken nearest TDO: nothing but ones.
    ASSERT_TRUE(b->addFault("broken U3", &error));
    EXPECT_EQ(tap.scanDr(BitVector(40, false)).toU64(0, 40), (uint64_t(1) << 40) - 1);
    // A TDO held low feeds zeros: behind U2 the chain reads 0, and so does every IR capture bit.
    b->clearFaults();
    ASSERT_TRUE(b->addFault("broken U2 0", &error)) << error;
    ids = tap.scanDr(BitVector(96, true));
    EXPECT_EQ(ids.toU64(0, 32), 0x0BA00477u);
    EXPECT_EQ(ids.toU64(32, 64), 0u);
    ASSERT_TRUE(b->addFault("broken U3 0", &error));
    EXPECT_EQ(tap.scanIr(BitVector(20, true)).toU64(0, 20), 0u);
    EXPECT_FALSE(b->addFault("broken U3 2", &error));
}

// A scan that does not fit the chain (14 instruction bits, 96 IDCODE bits after a reset) is kept:
// the first one since the last clear, with its kind and both lengths; a scan that fits keeps
// nothing, and a later scan neither replaces the first misfit nor clears it. A data-register cycle
// that goes from Capture-DR to Update-DR without Shift-DR (a bus's broadcast cycle) shifts no bits
// and fits every chain; an instruction-register cycle without a shift loads the capture and does not.
TEST(BoardSimFaults, TheFirstScanThatDoesNotFitTheChainIsKept)
{
    const struct {
        const char *name;
        bool instruction;
        size_t bits;
        bool misfit;
    } cases[] = {
        {"instruction scan that fits", true, 14, false},  {"instruction scan one bit short", true, 13, true},
        {"instruction scan one bit long", true, 15, true}, {"data scan that fits", false, 96, false},
        {"data scan one bit short", false, 95, true},     {"data scan of another device more", false, 128, true},
        {"data-register cycle without a shift", false, 0, false},
        {"instruction-register cycle without a shift", true, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto b = load();
        ASSERT_TRUE(b);
        boardsim::Tap &tap = b->tap(1);
        tap.goTo(TapState::RunTestIdle);
        EXPECT_FALSE(tap.scanMisfit());
        if (c.bits == 0) {
            // Select, Capture, Exit1, Update, Run-Test/Idle (TMS bit 0 first).
            tap.clockTms(c.instruction ? 0x1B : 0x0D, c.instruction ? 6 : 5);
            ASSERT_EQ(tap.state(), TapState::RunTestIdle);
        } else if (c.instruction)
            tap.scanIr(BitVector(c.bits, true));
        else
            tap.scanDr(BitVector(c.bits, false));
        ASSERT_EQ(tap.scanMisfit().has_value(), c.misfit);
        if (!c.misfit)
            continue;
        EXPECT_EQ(tap.scanMisfit()->instruction, c.instruction);
        EXPECT_EQ(tap.scanMisfit()->shifted, c.bits);
        EXPECT_EQ(tap.scanMisfit()->chain, c.instruction ? 14u : 96u);
        // a scan that fits (the IR of every device) and another misfit leave the first
        tap.scanIr(BitVector(14, true));
        tap.scanIr(BitVector(7, true));
        ASSERT_TRUE(tap.scanMisfit());
        EXPECT_EQ(tap.scanMisfit()->shifted, c.bits);
        tap.clearScanMisfit();
        EXPECT_FALSE(tap.scanMisfit());
        tap.scanIr(BitVector(14, true));
        EXPECT_FALSE(tap.scanMisfit());
    }
}

// A TDO that breaks or comes back while a scan is in flight does so at the next bit: between two
// pieces of one scan, between two TCKs and in Pause-DR. U3 lies nearest TDO, so while it is broken
// TDO reads its level; once it is back TDO reads the chain again.
TEST(BoardSimFaults, ABrokenTdoTakesEffectAtTheNextBit)
{
    constexpr size_t kBits = 160, kAt = 50;
    auto b = load();
    ASSERT_TRUE(b);
    boardsim::Tap &tap = b->tap(1);
    BitVector tdi(kBits);
    for (size_t i = 0; i < kBits; ++i)
        tdi.set(i, (i * 7) % 3 == 0);
    tap.goTo(TapState::RunTestIdle);
    const BitVector good = tap.scanDr(tdi);
    enum class Way { Pieces, Clocks, Pause };
    struct Case {
        Way way;
        const char *fault; // set before the scan when clearing, else at bit kAt
        bool clearing;
    } cases[] = {
        {Way::Pieces, "broken U3 0", false}, {Way::Pieces, "broken U3", false}, {Way::Clocks, "broken U3 0", false},
        {Way::Pause, "broken U3", false},    {Way::Pause, "broken U3 0", false}, {Way::Pieces, "broken U3", true},
        {Way::Clocks, "broken U3 0", true},  {Way::Pause, "broken U3 0", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.clearing ? " cleared" : " set") + " at bit 50, way " +
                     std::to_string(static_cast<int>(c.way)));
        std::string error;
        b->clearFaults();
        if (c.clearing) {
            ASSERT_TRUE(b->addFault(c.fault, &error)) << error;
        }
        tap.goTo(TapState::RunTestIdle);
        tap.goTo(TapState::ShiftDr);
        BitVector tdo(kBits);
        auto change = [&] {
            if (c.clearing) {
                b->clearFaults();
            } else {
                ASSERT_TRUE(b->addFault(c.fault, &error)) << error;
            }
        };
        BitVector head(kAt), tail(kBits - kAt);
        for (size_t i = 0; i < kBits; ++i)
            (i < kAt ? head : tail).set(i < kAt ? i : i - kAt, tdi.get(i));
        BitVector headOut(kAt), tailOut(kBits - kAt);
        if (c.way == Way::Clocks) {
            for (size_t i = 0; i < kBits; ++i) {
                if (i == kAt)
                    change();
                tdo.set(i, tap.clock(i + 1 == kBits, tdi.get(i)));
            }
        } else {
            tap.shift(head.words(), headOut.words(), kAt, c.way == Way::Pause);
            if (c.way == Way::Pause) {
                tap.clockTms(0, 1); // Exit1-DR to Pause-DR
                ASSERT_EQ(tap.state(), TapState::PauseDr);
            }
            change();
            if (c.way == Way::Pause)
                tap.clockTms(0b01, 2); // Exit2-DR, Shift-DR
            ASSERT_EQ(tap.state(), TapState::ShiftDr);
            tap.shift(tail.words(), tailOut.words(), kBits - kAt, true);
            for (size_t i = 0; i < kBits; ++i)
                tdo.set(i, i < kAt ? headOut.get(i) : tailOut.get(i - kAt));
        }
        tap.goTo(TapState::RunTestIdle);
        const bool level = std::string(c.fault).back() != '0';
        for (size_t i = 0; i < kBits; ++i) {
            const bool broken = c.clearing ? i < kAt : i >= kAt;
            ASSERT_EQ(tdo.get(i), broken ? level : good.get(i)) << "bit " << i;
        }
    }
}

// The same TMS and TDI sequence gives the same TDO, state and registers whether it is clocked
// bit by bit or shifted in blocks.
class BoardSimShift : public ::testing::TestWithParam<const char *> {};

TEST_P(BoardSimShift, ClockByClockEqualsBlockShifts)
{
    auto a = load(GetParam());
    auto b = load(GetParam());
    ASSERT_TRUE(a && b);
    std::mt19937 rng(11);
    boardsim::Tap &ta = a->tap(1);
    boardsim::Tap &tb = b->tap(1);
    for (int round = 0; round < 60; ++round) {
        const int move = static_cast<int>(rng() % 5);
        if (round % 20 == 7) { // a long shift follows: in Shift-DR, so the shifted bits fold
            const boardsim::TmsPath p = boardsim::tmsPath(ta.state(), TapState::ShiftDr);
            ta.clockTms(p.bits, p.count);
            tb.clockTms(p.bits, p.count);
        }
        if (move == 0 && round % 20 != 7) {
            const TapState targets[] = {TapState::RunTestIdle, TapState::PauseDr, TapState::PauseIr,
                                        TapState::ShiftDr, TapState::ShiftIr, TapState::TestLogicReset};
            const TapState t = targets[rng() % 6];
            const boardsim::TmsPath p = boardsim::tmsPath(ta.state(), t);
            ta.clockTms(p.bits, p.count);
            tb.clockTms(p.bits, p.count);
        } else {
            // Mostly short shifts, now and then one long enough to fold the shifted bits.
            const size_t n = round % 20 == 7 ? (size_t(1) << 20) + 5000 : 1 + rng() % 900;
            const bool last = rng() % 2;
            // Now and then no TDI (ones are shifted) or no TDO wanted.
            const bool ones = rng() % 6 == 0, noTdo = rng() % 6 == 0;
            BitVector tdi(n, ones);
            for (size_t i = 0; i < n && !ones; ++i)
                tdi.set(i, rng() & 1);
            BitVector outA(n), outB(n);
            for (size_t i = 0; i < n; ++i)
                outA.set(i, ta.clock(last && i + 1 == n, tdi.get(i)));
            tb.shift(ones ? nullptr : tdi.words(), noTdo ? nullptr : outB.words(), n, last);
            if (!noTdo) {
                ASSERT_EQ(outA, outB) << "round " << round;
            }
        }
        ASSERT_EQ(ta.state(), tb.state());
        for (int d = 0; d < 3; ++d) {
            ASSERT_EQ(a->device(d).instruction(), b->device(d).instruction());
            ASSERT_EQ(a->device(d).boundaryLatches(), b->device(d).boundaryLatches());
        }
    }
    EXPECT_EQ(ta.tckCount(), tb.tckCount());
}

INSTANTIATE_TEST_SUITE_P(IntactAndBroken, BoardSimShift, ::testing::Values("", "broken U2", "broken U1", "broken U2 0"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return info.index == 0 ? std::string("intact") : "broken" + std::to_string(info.index);
                         });

TEST(BoardSimFile, ErrorsNameTheirLine)
{
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    const std::string dev = "device U1 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\n";
    struct Case {
        std::string text;
        const char *error;
    };
    const Case cases[] = {
        {dev, "b.board(1): 'device' before the first 'tap'"},
        {"tap 1\n" + dev + dev, "b.board(3): device 'U1' is given twice"},
        {"tap 2\n", "b.board(1): TAPs must be given in order"},
        {"tap 5\n", "b.board(1): 'tap N [notrst]'"},
        {"tap 1\ndevice U1 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd trst notrst\n",
         "b.board(2): 'trst' or 'notrst' is given twice for device 'U1'"},
        {"tap 1\n", "TAP 1 has no device"},
        {"tap 1\n" + dev + "net N U1.NOPE\n", "b.board(3): device 'U1' has no pin 'NOPE'"},
        {"tap 1\n" + dev + "net N U1.JTDI\nnet M U1@1\n", "b.board(4): pin U1@1 is already on net 'N'"},
        // A pin named twice in one net line, by one spelling or by its name and its number (a net
        // before it, so a read past the net table would not land on a name by chance).
        {"tap 1\n" + dev + "net A U1.JTMS\nnet N U1@1 U1@1\n", "b.board(4): pin U1@1 is named twice on net 'N'"},
        {"tap 1\n" + dev + "net A U1.JTMS\nnet N U1.JTDI U1@1\n", "b.board(4): pin U1@1 is named twice on net 'N'"},
        {"tap 1\n" + dev + "fault short N M\n", "b.board(3): unknown net 'N'"},
        {"tap 1\ndevice U1 /nonexistent/x.bsd\n", "b.board(2): BSDL file '/nonexistent/x.bsd': cannot open"},
        {"tap 1\ndevice U1 ${QV_NO_SUCH_VARIABLE}/x.bsd\n", "QV_NO_SUCH_VARIABLE is not set"},
        {"tap 1\n" + dev + "wire A B\n", "b.board(3): unknown keyword 'wire'"},
        {"tap 1\n" + dev + "nand 2 64 8 4 16\n", "b.board(3): the board has no TAP 2"},
        {"tap 1\n" + dev + "nand 1 64 8 0 16\n", "b.board(3): 'nand TAP DATA SPARE PAGES BLOCKS"},
        {"tap 1\n" + dev + "nand 1 64 8 4 16 bad 16\n", "b.board(3): bad NAND bad list '16'"},
        {"tap 1\n" + dev + "fault erasefail 1 0\n", "b.board(3): TAP 1 has no NAND flash"},
        {"tap 1\n" + dev + "nand 1 64 8 4 16\nfault writefail 1 16\n", "the NAND flash on TAP 1 has no block 16"},
        {"tap 1\n" + dev + "pmbus 1 0x80\n", "b.board(3): 'pmbus TAP ADDRESS [CODE=HEXBYTES ...]' expected"},
        {"tap 1\n" + dev + "pmbus 2 0x40\n", "b.board(3): the board has no TAP 2"},
        {"tap 1\n" + dev + "pmbus 1 0x40 0x21=123\n", "b.board(3): bad PMBus register '0x21=123'"},
        {"tap 1\n" + dev + "pmbus 1 0x40 0x21=12G4\n", "b.board(3): bad PMBus register '0x21=12G4'"},
        {"tap 1\n" + dev + "pmbus 1 0x40\npmbus 1 0x41\n", "b.board(4): TAP 1 has a PMBus device already"},
        {"tap 1\n" + dev + "processor U2\n", "b.board(3): unknown device 'U2'"},
        {"tap 1\n" + dev + "debug U1 translator opcode 1110\n", "b.board(3): device 'U1' has no processor"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 translator opcode 111\n", "b.board(4): bad translator option"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 translator\n", "b.board(4): the translator needs 'opcode BITS'"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 oracle\n", "b.board(4): unknown debug model 'oracle'"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 ejtag fast\n", "b.board(4): bad ejtag option 'fast'"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 emulation unit fast\n", "b.board(4): bad emulation option 'fast'"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 ejtag\n", "b.board(4): the ejtag model needs a device with a 5-bit"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 c28x badstatus sometimes\n", "b.board(4): bad c28x option 'badstatus'"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 c28x\n", "b.board(4): the c28x model needs a device with a 38-bit"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 rh850 id 0123\n", "b.board(4): bad rh850 option 'id'"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 rh850\n", "b.board(4): the rh850 model needs a device with an 8-bit"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 once\n", "b.board(4): the once model needs a device with a 5-bit"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 devport immr\n", "b.board(4): bad devport option 'immr'"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 devport\n", "b.board(4): the devport model needs a device with an 8-bit"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 bdm badanswers -1\n", "b.board(4): bad bdm option 'badanswers'"},
        {"tap 1\n" + dev + "processor U1\ndebug U1 bdm\n", "b.board(4): the bdm model needs a device with an 8-bit"},
        {"tap 1\n" + dev + "processor U1 fault 0x20..0x10\n", "b.board(3): bad fault region '0x20..0x10'"},
        {"tap 1\n" + dev + "processor U1 debugid\n", "b.board(3): 'processor DEVICE [debugid V] [registers N]'"},
        {"tap 1\n" + dev + "processor U1 registers 0\n", "b.board(3): bad register count '0'"},
        {"tap 1\n" + dev + "processor U1 speed 3\n", "b.board(3): unknown processor option 'speed'"},
        {"tap 1\n" + dev + "processor U1\nprocessor u1\n", "b.board(4): device 'u1' has a processor already"},
        {"tap 1\ndevice U1 ${QV_SHARED_DATA_DIR}/bsdl/negative/pin_count_test1__STM32U575_U585_LQFP64.bsd\n",
         "has errors; line 42"},
        {"tap 1\n" + dev + "net C U1.JTDI\ni2c E C D\n", "b.board(4): unknown net 'D'"},
        {"tap 1\n" + dev + "net C U1.JTDI\ni2c E C C\n", "b.board(4): SCL and SDA must be two nets"},
        {"tap 1\n" + dev + "net C U1.JTDI\nnet D U1.JTMS\ni2c E C D address 0x80\n", "b.board(5): I2C address 0x80 out of range"},
        {"tap 1\n" + dev + "net C U1.JTDI\nnet D U1.JTMS\ni2c E C D wordbytes 3\n", "b.board(5): bad i2c option 'wordbytes'"},
        {"tap 1\n" + dev + "net C U1.JTDI\nnet D U1.JTMS\ni2c E C D\ni2c E C D\n", "b.board(6): a bus device 'E' exists already"},
        {"tap 1\n" + dev + "fault i2chold E\n", "b.board(3): 'E' is no I2C device"},
        {"tap 1\n" + dev + "net C U1.JTDI\nnet D U1.JTMS\nspi F C D\n", "b.board(5): 'spi NAME SCKNET MOSINET"},
        {"tap 1\n" + dev + "net C U1.JTDI\nnet D U1.JTMS\nnet E U1.JTCK\nspi F C D E C\n", "b.board(6): the lines of an SPI device must be different nets"},
        {"tap 1\n" + dev + "net C U1.JTDI\nnet D U1.JTMS\nnet E U1.JTCK\nspi F C D E threewire mode 4\n", "b.board(6): bad spi option 'mode'"},
        {"tap 1\n" + dev + "multidrop\n", "b.board(3): 'multidrop TAP=ADDRESS ...' expected"},
        {"tap 1\n" + dev + "multidrop 1\n", "b.board(3): '1': TAP=ADDRESS expected"},
        {"tap 1\n" + dev + "multidrop 2=01\n", "b.board(3): the board has no TAP 2"},
        {"tap 1\n" + dev + "multidrop 1=0x1\n", "b.board(3): the address of TAP 1 must be a string of 0 and 1"},
        {"tap 1\n" + dev + "multidrop 1=\n", "b.board(3): the address of TAP 1 must be a string of 0 and 1"},
        {"tap 1\n" + dev + "tap 2\ndevice U2 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\nmultidrop 1=01 2=1\n",
         "b.board(5): the addresses of a bus must have one length"},
        {"tap 1\n" + dev + "tap 2\ndevice U2 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\nmultidrop 1=01\nmultidrop 2=0 1=1\n",
         "b.board(6): TAP 1 is a drop of a bus already"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(Board::fromText(c.text, "/tmp", "b.board", &error), nullptr) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    EXPECT_EQ(Board::fromFile("/nonexistent/none.board", &error), nullptr);
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    // A board file or a BSDL file that is a FIFO (no writer will come) or a folder is refused at
    // once, before any open that would wait.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("boardsim_fifo." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "sub");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const std::string fifo = (folder / "fifo").string();
    EXPECT_EQ(Board::fromFile(fifo, &error), nullptr);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    for (const char *bsdl : {"fifo", "sub"}) {
        error.clear();
        EXPECT_EQ(Board::fromText(std::string("tap 1\ndevice U1 ") + bsdl + "\n", folder.string(), "b.board", &error), nullptr);
        EXPECT_NE(error.find(bsdl == std::string("fifo") ? "not a regular file" : "a folder"), std::string::npos) << error;
    }
    std::filesystem::remove_all(folder);
}

// The processor behind a device's debug logic: its defaults from the device, sparse little-endian
// memory, registers and program runs that halt at the breakpoint.
TEST(BoardSimProcessor, DefaultsMemoryAndRuns)
{
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    std::string error;
    auto b = Board::fromText("tap 1\ndevice U1 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd idcode 0x4BA00477\n"
                             "processor u1\n",
                             "/tmp", "b.board", &error);
    ASSERT_NE(b, nullptr) << error;
    EXPECT_EQ(b->processor("U2"), nullptr);
    boardsim::Processor *p = b->processor("U1");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->device(), "U1");
    EXPECT_EQ(p->debugId(), 0x4BA00477u);
    EXPECT_EQ(p->registerCount(), 16u);
    uint64_t v = 1;
    EXPECT_FALSE(p->readRegister(16, &v));
    EXPECT_TRUE(p->writeRegister(15, 7) && p->readRegister(15, &v));
    EXPECT_EQ(v, 7u);

    p->write(0xFFE, 0x1122334455667788, 8); // across a page
    EXPECT_EQ(p->read(0xFFE, 8), 0x1122334455667788u);
    EXPECT_EQ(p->read(0x1000, 2), 0x5566u);
    EXPECT_EQ(p->read(0x7FFFFFF0, 4), 0u) << "unwritten memory reads 0";

    const uint8_t image[] = {1, 2, 3};
    p->run(0x100, image, 3, 0x100, 0x200);
    EXPECT_EQ(p->pc(), 0x200u);
    p->setBreakpoint(0x180);
    p->run(0x100, image, 3, 0x100, 0x200);
    EXPECT_EQ(p->pc(), 0x180u);
    p->setBreakpoint(0x80);
    p->run(0x100, image, 3, 0x100, 0x200);
    EXPECT_EQ(p->pc(), 0x200u) << "a breakpoint outside the run is not met";
    EXPECT_EQ(p->read(0x100, 3), 0x030201u);
    EXPECT_EQ(p->runCount(), 3u);
    EXPECT_TRUE(p->halted());
}

// A debug model sees the scan bit by bit in order and the TAP's events; the devices around it keep
// their registers.
namespace {
struct Recorder : boardsim::DebugLogic {
    std::string events;
    bool last = false;
    size_t irLength(size_t) const override { return 5; } // the model owns a longer IR
    bool updateIr(const BitVector &opcode) override
    {
        events += "U" + opcode.toString();
        return opcode.toString() == "10101";
    }
    size_t drLength() const override { return 3; }
    void captureDr() override { events += "C"; }
    // Answers the XOR of the bit before: an answer that depends on bits shifted earlier.
    bool shiftDr(bool tdi) override
    {
        const bool out = last ^ tdi;
        last = tdi;
        events += tdi ? "1" : "0";
        return out;
    }
    void updateDr() override { events += "D"; }
    void runTestIdle(uint64_t tcks) override { events += "R" + std::to_string(tcks); }
    void reset() override { events += "X"; }
    void setLine(int line, int level) override { events += "L" + std::to_string(line) + std::to_string(level); }
};
} // namespace

TEST(BoardSimDebugLogic, ModelsSeeEveryBitAndEvent)
{
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    std::string error;
    auto b = Board::fromText("tap 1\ndevice U1 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\n"
                             "device U2 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\n",
                             "/tmp", "b.board", &error);
    ASSERT_NE(b, nullptr) << error;
    auto owned = std::make_unique<Recorder>();
    Recorder &model = *owned;
    b->findDevice("U1")->attachDebugLogic(std::move(owned));
    boardsim::Tap &tap = b->tap(1);
    tap.goTo(boardsim::TapState::TestLogicReset);
    model.events.clear();
    // U2 (nearest TDO) gets BYPASS (4 ones), U1 the model's 5-bit opcode 10101.
    tap.scanIr(BitVector::fromString("10101" "1111"));
    EXPECT_EQ(model.events, "U10101");
    EXPECT_EQ(b->findDevice("U1")->dataRegisterLength(), 3);
    model.events.clear();
    // Four bits through U1 (the model) and U2's bypass bit: the model sees 0, 1, 1, 0 in order and
    // answers 0, 1, 0 for the first three; U2's captured 0 leaves first.
    const BitVector out = tap.scanDr(BitVector::fromString("0110"));
    EXPECT_EQ(model.events, "C0110D");
    EXPECT_EQ(out.toString(), "0100") << "the model's answers depend on the bits before";
    model.events.clear();
    tap.idle(7);
    EXPECT_TRUE(b->setDeviceLine("U1", 1, 1));
    EXPECT_FALSE(b->setDeviceLine("U2", 1, 1)) << "no debug logic";
    tap.goTo(boardsim::TapState::TestLogicReset);
    EXPECT_EQ(model.events, "R7L11X");
    EXPECT_EQ(b->findDevice("U1")->instruction(), "IDCODE");
}

// The ARM executor on the processor model: a short program of stuffed words, state switches,
// coprocessor 14, runs from memory with a step bound.
TEST(BoardSimArmExecutor, RunsTheWordsOfTheDebugLibraries)
{
    using boardsim::debug::ArmExecutor;
    boardsim::Processor core("U1", 0, 16);
    ArmExecutor arm(core);
    core.write(0x1008, 0x12345678, 4);
    struct Step {
        uint32_t word, address;
        unsigned reg;
        uint32_t expected;
    } steps[] = {
        {0xE59F3000, 0x1000, 3, 0x12345678}, // LDR r3, [pc]: the word 8 bytes on
        {0xE3A00012, 0x0, 0, 0x12},          // MOV r0, #0x12
        {0xE0801100, 0x0, 1, 0x5A},          // ADD r1, r0, r0, LSL #2
        {0xE251205A, 0x0, 2, 0},             // SUBS r2, r1, #0x5A (sets Z)
        {0x13A03001, 0x0, 3, 0x12345678},    // MOVNE r3, #1: not run
        {0x03A03002, 0x0, 3, 2},             // MOVEQ r3, #2
        {0xE3A04C20, 0x0, 4, 0x2000},        // MOV r4, #0x2000
        {0xE4841004, 0x0, 4, 0x2004},        // STR r1, [r4], #4
        {0xE5745004, 0x0, 5, 0x5A},          // LDRB r5, [r4, #-4]!
        {0xE1C410B0, 0x0, 4, 0x2000},        // STRH r1, [r4]
        {0xE3E06000, 0x0, 6, 0xFFFFFFFF},    // MVN r6, #0
        {0xE1C460B2, 0x0, 6, 0xFFFFFFFF},    // STRH r6, [r4, #2]
        {0xE1D460F2, 0x0, 6, 0xFFFFFFFF},    // LDRSH r6, [r4, #2]
        {0xE8A40003, 0x0, 4, 0x2008},        // STMIA r4!, {r0, r1}
        {0xE9140180, 0x0, 8, 0x5A},          // LDMDB r4, {r7, r8}
        {0xE10F9000, 0x0, 9, 0x600000D3},    // MRS r9, CPSR (Z and C from the SUBS)
        {0xEB000000, 0x100, 14, 0x104},      // BL to 0x108
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.word);
        ASSERT_EQ(arm.execute(s.word, s.address), ArmExecutor::Outcome::Done);
        EXPECT_EQ(arm.reg(s.reg), s.expected);
    }
    EXPECT_EQ(core.read(0x2000, 4), 0x12u) << "the STM wrote over the STR and STRH";
    EXPECT_EQ(core.read(0x2004, 4), 0x5Au);
    EXPECT_EQ(arm.reg(7), 0x12u);
    EXPECT_EQ(core.pc(), 0x108u) << "the BL branched";

    // BX to an odd address enters Thumb state; Thumb BX PC comes back to ARM state, unless stuck.
    arm.setReg(0, 0x201);
    ASSERT_EQ(arm.execute(0xE12FFF10, 0x0), ArmExecutor::Outcome::Done);
    EXPECT_EQ(arm.state(), ArmExecutor::State::Thumb);
    EXPECT_EQ(core.pc(), 0x200u);
    arm.setStuck(true);
    arm.execute(0x4778, 0x200);
    EXPECT_EQ(arm.state(), ArmExecutor::State::Thumb);
    arm.setStuck(false);
    arm.execute(0x46C0, 0x204); // MOV r8, r8
    arm.execute(0x4778, 0x206);
    EXPECT_EQ(arm.state(), ArmExecutor::State::Arm);
    EXPECT_EQ(core.pc(), 0x208u) << "BX PC: the word's address + 4, on a word boundary";

    // Coprocessor 14 reaches the model's debug registers.
    uint32_t written = 0;
    arm.readCp14 = [](unsigned crn, unsigned, unsigned, uint32_t *v) { return *v = 0xA5 + crn, true; };
    arm.writeCp14 = [&](unsigned, unsigned, unsigned, uint32_t v) { return written = v, true; };
    ASSERT_EQ(arm.execute(0xEE101E10, 0), ArmExecutor::Outcome::Done); // MRC p14, 0, r1, c0, c0
    EXPECT_EQ(arm.reg(1), 0xA5u);
    ASSERT_EQ(arm.execute(0xEE001E10, 0), ArmExecutor::Outcome::Done); // MCR p14, 0, r1, c0, c0
    EXPECT_EQ(written, 0xA5u);
    EXPECT_EQ(arm.execute(0xE0000291, 0), ArmExecutor::Outcome::Undefined); // MUL

    // From memory: three words and a stop; a branch to itself runs away; a faulting fetch stops.
    core.write(0x400, 0xE3A00001, 4); // MOV r0, #1
    core.write(0x404, 0xE2800001, 4); // ADD r0, r0, #1
    core.write(0x408, 0xEAFFFFFE, 4); // B .
    core.setPc(0x400);
    EXPECT_EQ(arm.run([](uint32_t pc) { return pc == 0x408; }, 100), ArmExecutor::Outcome::Done);
    EXPECT_EQ(arm.reg(0), 2u);
    EXPECT_EQ(arm.run([](uint32_t) { return false; }, 50), ArmExecutor::Outcome::Runaway);
    core.addFaultRegion(0x800, 0x8FF);
    core.setPc(0x800);
    EXPECT_EQ(arm.run([](uint32_t) { return false; }, 50), ArmExecutor::Outcome::BusFault);
}

// The NAND model behind a TAP: geometry and pitches, factory bad marks, programming that only
// clears bits, erase, and the failures injected through fault lines.
TEST(BoardSimNand, ContentsMarksAndFailures)
{
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    std::string error;
    auto b = Board::fromText("tap 1\ndevice U1 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\n"
                             "nand 1 2048 64 4 8 id 0x2C,0xDA bad 2,6\nfault erasefail 1 3\n",
                             "/tmp", "n.board", &error);
    ASSERT_NE(b, nullptr) << error;
    EXPECT_EQ(b->nand(2), nullptr);
    boardsim::NandFlash &f = *b->nand(1);
    EXPECT_EQ(f.pageSize(), 2112u);
    EXPECT_EQ(f.pagePitch(), 4096u);
    EXPECT_EQ(f.blockPitch(), 16384u);
    EXPECT_EQ(f.id(), (std::vector<uint8_t>{0x2C, 0xDA}));
    for (uint32_t block = 0; block < 8; ++block)
        EXPECT_EQ(f.badMarked(block), block == 2 || block == 6) << block;

    const uint8_t first[2] = {0xF0, 0x0F}, second[2] = {0x3C, 0xFF};
    ASSERT_TRUE(f.program(5, 10, first, 2));
    ASSERT_TRUE(f.program(5, 10, second, 2));
    std::vector<uint8_t> page(f.pageSize());
    f.readPage(5, page.data());
    EXPECT_EQ(page[10], 0x30);
    EXPECT_EQ(page[11], 0x0F);
    EXPECT_FALSE(f.isBlank(1));
    EXPECT_FALSE(f.program(5, 2111, first, 2)); // beyond the page
    EXPECT_FALSE(f.program(32, 0, first, 2));   // beyond the device

    EXPECT_TRUE(f.erase(1));
    EXPECT_TRUE(f.isBlank(1));
    EXPECT_TRUE(f.erase(2)); // erasing a bad block clears its mark
    EXPECT_FALSE(f.badMarked(2));
    EXPECT_FALSE(f.erase(3));
    ASSERT_TRUE(b->addFault("writefail 1 4", &error)) << error;
    EXPECT_FALSE(f.program(16, 0, first, 2));
    b->clearFaults();
    EXPECT_TRUE(f.erase(3));
    EXPECT_TRUE(f.program(16, 0, first, 2));
}

// The PMBus model behind a TAP: registers from the board file, reads padded with 0xFF, writes
// checked by their packet error code (address byte, command, data), refusals of unknown commands,
// and the download area.
TEST(BoardSimPmbus, RegistersCodesAndDownload)
{
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    std::string error;
    auto b = Board::fromText("tap 1\ndevice U1 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\npmbus 1 0x5A 0x21=0aFF 0x01=\n",
                             "/tmp", "p.board", &error);
    ASSERT_NE(b, nullptr) << error;
    EXPECT_EQ(b->pmbus(2), nullptr);
    boardsim::PmbusDevice &d = *b->pmbus(1);
    EXPECT_EQ(*d.reg(0x21), (std::vector<uint8_t>{0x0A, 0xFF}));
    uint8_t out[3] = {};
    ASSERT_TRUE(d.read(0x21, 3, out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0x0A, 0xFF, 0xFF}));
    EXPECT_FALSE(d.read(0x22, 1, out));

    // The packet error code of address byte 0xB4, command 0x21 and data 0x12 0x34.
    const uint8_t message[4] = {0xB4, 0x21, 0x12, 0x34};
    const uint8_t code = boardsim::PmbusDevice::crc8(message, 4);
    uint8_t good[3] = {0x12, 0x34, code}, bad[3] = {0x12, 0x34, static_cast<uint8_t>(code ^ 1)};
    EXPECT_FALSE(d.write(0x21, bad, 3, true));
    EXPECT_EQ(*d.reg(0x21), (std::vector<uint8_t>{0x0A, 0xFF}));
    EXPECT_TRUE(d.write(0x21, good, 3, true));
    EXPECT_EQ(*d.reg(0x21), (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_TRUE(d.write(0x01, good, 1, false));
    EXPECT_EQ(*d.reg(0x01), std::vector<uint8_t>{0x12});
    EXPECT_FALSE(d.write(0x22, good, 1, false));
    EXPECT_FALSE(d.write(0x21, good, 1, true)); // a code and no data

    const uint8_t chunk[2] = {1, 2};
    d.download(3, chunk, 2);
    EXPECT_EQ(d.downloadArea(), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 1, 2}));
    d.download(0, chunk, 2);
    EXPECT_EQ(d.downloadArea(), (std::vector<uint8_t>{1, 2, 0xFF, 1, 2}));
}

} // namespace

// ---- IEEE 1532 devices ----------------------------------------------------------------------

namespace {

struct IscBoard {
    std::unique_ptr<Board> board;
    boardsim::Tap *tap = nullptr;
    explicit IscBoard(std::nullptr_t) {}
    explicit IscBoard(const std::string &faults = "")
    {
        qvp::clock::useVirtualClock();
        std::string error;
        board = Board::fromText("tap 1\ndevice U1 isccpld.bsd\n"
                                "isc U1 words=4 addressbits=4 databits=8 programtime=5/0 erasetime=0/1000\n" + faults,
                                std::string(QV_SOURCE_DIR) + "/../../../tests/data/isc1532", "isc.board", &error);
        EXPECT_NE(board, nullptr) << error;
        tap = &board->tap(1);
        tap->goTo(TapState::RunTestIdle);
    }
    void ir(const char *opcode) { tap->scanIr(BitVector::fromString(opcode)); }
    uint64_t dr(const std::string &bits) { return tap->scanDr(BitVector::fromString(bits)).toU64(0, bits.size()); }
    boardsim::IscModel &isc() { return *board->findDevice("U1")->isc(); }
};

const char *const kEnable = "00010000", *const kDisable = "00010001", *const kErase = "00010011",
                  *const kProgram = "00010100", *const kRead = "00010101", *const kAddress = "00010110";

} // namespace

TEST(BoardSimIsc, ModeProgramTimeReadAndErase)
{
    IscBoard b;
    boardsim::IscModel &isc = b.isc();
    EXPECT_EQ(isc.word(2), 0xFFu); // erased at power-up
    b.ir(kProgram);
    b.dr("0010" "00111100");
    b.tap->idle(10);
    EXPECT_EQ(isc.word(2), 0xFFu); // outside ISC mode nothing is programmed

    b.ir(kEnable);
    EXPECT_TRUE(isc.iscMode());
    b.ir(kProgram);
    b.dr("0010" "00111100");
    b.tap->idle(4);
    b.dr("0011" "00000000"); // a new operation before the time: the first is lost
    b.tap->idle(5);
    EXPECT_EQ(isc.word(2), 0xFFu);
    EXPECT_EQ(isc.word(3), 0x00u);
    b.dr("0010" "00111100");
    b.tap->idle(5);
    b.ir(kAddress);
    b.dr("0010");
    b.ir(kRead);
    EXPECT_EQ(b.dr("000000000000"), 0x23Cu); // address 2 above its word
    EXPECT_EQ(isc.completed(), 2u);

    b.ir(kErase);
    b.dr("1111");
    b.tap->idle(100000); // TCKs do not make up the erase time
    b.ir(kRead);
    EXPECT_EQ(isc.word(2), 0x3Cu);
    b.ir(kErase);
    b.dr("1111");
    qvp::clock::sleepUs(1000);
    b.ir(kRead);
    EXPECT_EQ(isc.word(2), 0xFFu);
    b.ir(kDisable);
    EXPECT_FALSE(isc.iscMode());
}

TEST(BoardSimIsc, StuckBitAndStuckInIscMode)
{
    IscBoard b("fault stuckbit U1 1 7 0\nfault stuckisc U1\n");
    b.ir(kEnable);
    b.ir(kAddress);
    b.dr("0001");
    b.ir(kRead);
    EXPECT_EQ(b.dr("000000000000"), 0x17Fu);
    b.ir(kDisable);
    EXPECT_TRUE(b.isc().iscMode());
    b.board->clearFaults();
    b.ir(kDisable);
    EXPECT_FALSE(b.isc().iscMode());
    EXPECT_EQ(b.isc().word(1), 0xFFu);

    std::string error;
    EXPECT_EQ(Board::fromText("tap 1\ndevice U1 isccpld.bsd\nisc U1 databits=8\n",
                              std::string(QV_SOURCE_DIR) + "/../../../tests/data/isc1532", "b.board", &error),
              nullptr);
    EXPECT_EQ(error, "b.board(3): 'isc' needs words=N and databits=N");
}

namespace {

// ROWCPLD16 (rowcpld.bsd): 16 rows of 16 bits, the row selected by a one-hot address register.
struct RowBoard : IscBoard {
    explicit RowBoard(const std::string &extra = "isc U1 words=16 onehot databits=16 programtime=3/50000 "
                                                  "erasetime=3/100000\n")
        : IscBoard(nullptr)
    {
        qvp::clock::useVirtualClock();
        std::string error;
        board = Board::fromText("tap 1\ndevice U1 rowcpld.bsd\n" + extra,
                                std::string(QV_SOURCE_DIR) + "/../../../tests/data/isc1532", "row.board", &error);
        EXPECT_NE(board, nullptr) << error;
        tap = &board->tap(1);
        tap->goTo(TapState::RunTestIdle);
    }
    // Address register with row r selected (its top bit is row 0).
    void select(int row)
    {
        std::string bits(16, '0');
        if (row >= 0)
            bits[static_cast<size_t>(row)] = '1';
        ir(kRowAddress);
        dr(bits);
    }
    static constexpr const char *kRowEnable = "00010101", *kRowDisable = "00011110", *kRowErase = "00000011",
                                *kRowProgram = "01100111", *kRowRead = "00001010", *kRowAddress = "00000001",
                                *kRowData = "00000010", *kRowStatus = "01010100";
};

std::string hex16(uint32_t v)
{
    std::string bits;
    for (int i = 15; i >= 0; --i)
        bits += ((v >> i) & 1u) ? '1' : '0';
    return bits;
}

} // namespace

// One-hot addressing: the data shifted under the data instruction goes into the selected row once
// the program instruction has had its time in Run-Test/Idle; the read loads that row; the status
// tells ISC mode and a lost operation; no row or two rows selected program nothing.
TEST(BoardSimIsc, OneHotRowsProgramReadEraseAndStatus)
{
    RowBoard b;
    boardsim::IscModel &isc = b.isc();
    b.ir(RowBoard::kRowEnable);
    ASSERT_TRUE(isc.iscMode());
    b.ir(RowBoard::kRowStatus);
    EXPECT_EQ(b.dr("00000000"), 0x01u); // ISC mode, nothing lost

    b.select(2);
    b.ir(RowBoard::kRowData);
    b.dr(hex16(0xA5C3));
    b.ir(RowBoard::kRowProgram); // starts at Update-IR
    b.tap->idle(3);
    qvp::clock::sleepUs(50000);
    b.ir(RowBoard::kRowStatus);
    EXPECT_EQ(b.dr("00000000"), 0x01u);
    EXPECT_EQ(isc.word(2), 0xA5C3u);
    EXPECT_EQ(isc.word(1), 0xFFFFu);
    EXPECT_EQ(isc.word(3), 0xFFFFu);
    b.select(2);
    b.ir(RowBoard::kRowRead);
    EXPECT_EQ(b.dr(hex16(0)), 0xA5C3u);

    // too short a wait: the operation is lost, and the status says so
    b.select(3);
    b.ir(RowBoard::kRowData);
    b.dr(hex16(0x0000));
    b.ir(RowBoard::kRowProgram);
    b.tap->idle(3);
    b.ir(RowBoard::kRowStatus);
    EXPECT_EQ(b.dr("00000000"), 0x03u);
    EXPECT_EQ(isc.word(3), 0xFFFFu);

    // no row, or two rows: nothing is written, and the read gives 0
    for (const char *address : {"0000000000000000", "0001000000000100"}) {
        b.ir(RowBoard::kRowAddress);
        b.dr(address);
        b.ir(RowBoard::kRowProgram);
        b.tap->idle(3);
        qvp::clock::sleepUs(50000);
        b.ir(RowBoard::kRowRead);
        EXPECT_EQ(b.dr(hex16(0xFFFF)), 0u) << address;
    }
    for (uint32_t row = 0; row < 16; ++row)
        EXPECT_EQ(isc.word(row), row == 2 ? 0xA5C3u : 0xFFFFu) << row;

    b.ir(RowBoard::kRowErase);
    b.tap->idle(3);
    qvp::clock::sleepUs(100000);
    b.ir(RowBoard::kRowDisable);
    EXPECT_EQ(isc.word(2), 0xFFFFu);
    EXPECT_FALSE(isc.iscMode());
    EXPECT_EQ(isc.completed(), 4u); // row 2, the two programs without a row, the erase
}

// A stuck bit reads at its row only; outside ISC mode the read leaves the register as shifted.
TEST(BoardSimIsc, OneHotStuckBitReadsAtItsRow)
{
    RowBoard b("isc U1 words=16 onehot databits=16\nfault stuckbit U1 5 3 0\n");
    b.ir(RowBoard::kRowEnable);
    for (int row : {4, 5, 6}) {
        b.select(row);
        b.ir(RowBoard::kRowRead);
        EXPECT_EQ(b.dr(hex16(0)), row == 5 ? 0xFFF7u : 0xFFFFu) << row;
    }
    std::string error;
    EXPECT_EQ(Board::fromText("tap 1\ndevice U1 rowcpld.bsd\nisc U1 words=16 onehot addressbits=4 databits=16\n",
                              std::string(QV_SOURCE_DIR) + "/../../../tests/data/isc1532", "b.board", &error),
              nullptr);
    EXPECT_EQ(error, "b.board(3): 'isc' takes addressbits=N or onehot, not both");
}

// WIDECPLD12 (widecpld.bsd): rows of 100 bits, programmed and read whole; ISC_DISABLE shares the
// opcode of BYPASS (listed first) and ISC_NOOP, and that opcode leaves ISC mode.
TEST(BoardSimIsc, WideRowsAndAnOpcodeSharedWithBypass)
{
    qvp::clock::useVirtualClock();
    const std::string dir = std::string(QV_SOURCE_DIR) + "/../../../tests/data/isc1532";
    std::string error;
    IscBoard b(nullptr);
    b.board = Board::fromText("tap 1\ndevice U1 widecpld.bsd\nisc U1 words=12 onehot databits=100 programtime=5/0 "
                              "erasetime=5/0\nfault stuckbit U1 3 99 0\n",
                              dir, "wide.board", &error);
    ASSERT_NE(b.board, nullptr) << error;
    b.tap = &b.board->tap(1);
    b.tap->goTo(TapState::RunTestIdle);
    boardsim::IscModel &isc = b.isc();
    const char *kEnable = "11101000", *kBypass = "11111111", *kProgram = "11101010", *kRead = "11101110",
               *kAddress = "11101011";
    auto dr = [&](const std::string &bits) { return b.tap->scanDr(BitVector::fromString(bits)).toString(); };
    // two rows whose bits differ from each other above bit 64 and in bit 0
    const std::string row2 = "1011" + std::string(32, '0') + "1100" + std::string(59, '1') + "0";
    const std::string row3 = "1" + std::string(98, '0') + "1";
    for (const auto &[row, bits] : {std::pair{2, row2}, std::pair{3, row3}}) {
        b.ir(kEnable);
        ASSERT_TRUE(isc.iscMode());
        std::string address(12, '0');
        address[static_cast<size_t>(row)] = '1';
        b.ir(kAddress);
        dr(address);
        b.ir(kProgram);
        dr(bits);
        b.tap->idle(5);
        b.ir(kRead);
        std::string expected = bits;
        expected[0] = '0'; // row 3's top bit is stuck at 0
        EXPECT_EQ(dr(std::string(100, '0')), row == 2 ? bits : expected) << row;
        b.ir(kBypass);
        EXPECT_FALSE(isc.iscMode()) << row;
    }
    std::vector<bool> top = isc.row(2);
    ASSERT_EQ(top.size(), 100u);
    EXPECT_TRUE(top[99] && !top[98] && top[97] && !top[0]);
    EXPECT_EQ(isc.word(1), 0xFFFFFFFFu);

    // a width and faults beyond what the array holds are refused
    const struct {
        const char *line, *error;
    } refused[] = {
        {"isc U1 words=4096 onehot databits=65537",
         "w.board(3): 'isc' array of 4096 words of 65537 bits is larger than 268435456 bits"},
        {"isc U1 words=12 onehot databits=100\nfault stuckbit U1 3 100 0",
         "w.board(4): 'stuckbit': U1 has 12 words of 100 bits"},
        {"isc U1 words=12 onehot databits=100\nfault stuckbit U1 12 0 0",
         "w.board(4): 'stuckbit': U1 has 12 words of 100 bits"},
        // a second line would silently replace the first one's array, times and read-out
        {"isc U1 words=12 onehot databits=100 readout=reversed\nisc U1 words=12 onehot databits=100",
         "w.board(4): 'isc' for device 'U1' is given twice"},
    };
    for (const auto &r : refused) {
        EXPECT_EQ(Board::fromText(std::string("tap 1\ndevice U1 widecpld.bsd\n") + r.line + "\n", dir, "w.board", &error),
                  nullptr)
            << r.line;
        EXPECT_EQ(error, r.error);
    }
}

// SVFCPLD10 (svfcpld.bsd): a wait the scan layer skipped counts as time in Run-Test/Idle; a row reads back bit-reversed; the extra row is programmed and read while ISC_ENABLE's
// register holds 9, is all ones at power-up and erased with the array.
TEST(BoardSimIsc, SkippedWaitsReversedReadOutAndTheExtraRow)
{
    qvp::clock::useVirtualClock();
    const std::string dir = std::string(QV_SOURCE_DIR) + "/../../../tests/data/isc1532";
    std::string error;
    IscBoard b(nullptr);
    b.board = Board::fromText("tap 1\ndevice U1 svfcpld.bsd\nisc U1 words=10 onehot databits=40 programtime=100/1500 "
                              "erasetime=1000/80000 readout=reversed extrarow=9\n",
                              dir, "svf.board", &error);
    ASSERT_NE(b.board, nullptr) << error;
    b.tap = &b.board->tap(1);
    b.tap->goTo(TapState::RunTestIdle);
    boardsim::IscModel &isc = b.isc();
    const char *kEnable = "11101000", *kErase = "11101101", *kProgram = "11101010", *kRead = "11101110",
               *kAddress = "11101011";
    auto dr = [&](const std::string &bits) { return b.tap->scanDr(BitVector::fromString(bits)).toString(); };
    auto enable = [&](const char *value) {
        b.ir(kEnable);
        dr(value);
    };
    auto rowText = [](const std::vector<bool> &bits) { // top bit first, as the scans show it
        std::string text;
        for (size_t i = bits.size(); i-- > 0;)
            text += bits[i] ? '1' : '0';
        return text;
    };
    const std::string data = "1100" + std::string(30, '0') + "101101"; // bit 0 first from the right
    std::string reversed(data.rbegin(), data.rend());
    const std::string row2 = "0010000000", none = "0000000000";

    enable("01000");
    ASSERT_TRUE(isc.iscMode());
    b.ir(kAddress);
    dr(row2);
    b.ir(kProgram);
    dr(data);
    b.tap->idle(100);
    b.tap->waited(1'400'000);
    EXPECT_EQ(rowText(isc.row(2)), std::string(40, '1')); // 1.4 ms of 1.5 ms
    b.tap->waited(100'000);
    EXPECT_EQ(rowText(isc.row(2)), data);
    EXPECT_EQ(qvp::clock::nowUs(), 0); // nothing real passed
    b.ir(kRead);
    EXPECT_EQ(dr(std::string(40, '0')), reversed);

    // the extra row: reached under enable value 9 with no row selected, and only then
    const std::string extra = std::string(20, '0') + std::string(20, '1');
    enable("01001");
    b.ir(kAddress);
    dr(none);
    b.ir(kProgram);
    dr(extra);
    b.tap->idle(100);
    b.tap->waited(1'500'000);
    EXPECT_EQ(rowText(isc.extraRow()), extra);
    b.ir(kRead);
    EXPECT_EQ(dr(std::string(40, '0')), std::string(extra.rbegin(), extra.rend()));
    enable("01000");
    b.ir(kRead);
    EXPECT_EQ(dr(std::string(40, '1')), std::string(40, '0')); // no row selected: 0
    EXPECT_EQ(rowText(isc.row(2)), data);

    // an erase given too little time is lost; given its time, it erases the extra row too
    b.ir(kErase);
    b.tap->idle(1000);
    b.tap->waited(79'000'000);
    b.ir(kRead);
    EXPECT_EQ(rowText(isc.row(2)), data);
    b.ir(kErase);
    b.tap->idle(1000);
    b.tap->waited(80'000'000);
    EXPECT_EQ(rowText(isc.row(2)), std::string(40, '1'));
    EXPECT_EQ(rowText(isc.extraRow()), std::string(40, '1'));

    EXPECT_EQ(Board::fromText("tap 1\ndevice U1 svfcpld.bsd\nisc U1 words=10 onehot databits=40 readout=sideways\n",
                              dir, "svf.board", &error),
              nullptr);
    EXPECT_EQ(error, "svf.board(3): bad value of 'readout'");
    EXPECT_EQ(Board::fromText("tap 1\ndevice U1 svfcpld.bsd\nisc U1 words=10 onehot databits=40 extrarow=x\n", dir,
                              "svf.board", &error),
              nullptr);
    EXPECT_EQ(error, "svf.board(3): bad value of 'extrarow'");
}

// A register that REGISTER_ACCESS names for two instructions (ISC_DATA[16] (ISC_DATA_SHIFT,
// ISC_READ)) is one register: what one instruction shifts in, the other reads back. A register of
// its own (ISC_ADDRESS) is not touched.
TEST(BoardSimRegisters, RegisterNamedForTwoInstructionsIsShared)
{
    RowBoard b(""); // no ISC model: the registers alone
    b.ir(RowBoard::kRowData);
    EXPECT_EQ(b.dr(hex16(0xBEEF)), 0u);
    b.ir(RowBoard::kRowRead);
    EXPECT_EQ(b.dr(hex16(0x1234)), 0xBEEFu);
    b.ir(RowBoard::kRowData);
    EXPECT_EQ(b.dr(hex16(0)), 0x1234u);
    b.ir(RowBoard::kRowAddress);
    EXPECT_EQ(b.dr(hex16(0)), 0u);
}

// I2C devices on board nets, played by outside drivers on the nets as the master: every change
// reaches the slave at once, its acknowledge pulls the pulled-up net low, the monitor's transfer
// log and the VCD trace follow the updates, and the stuck-slave fault holds SDA until nine clocks.
TEST(BoardSimBus, I2cSlaveOnNetsTransferLogAndTrace)
{
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    std::string error;
    auto b = Board::fromText("tap 1\ndevice U1 ${QV_SHARED_DATA_DIR}/bsdl/STM32L431_433_443_LQFP64.bsdl\n"
                             "net SCL U1.PA0 pullup\nnet SDA U1.PA1 pullup\n"
                             "i2c E1 SCL SDA address 0x50\ni2c E2 SCL SDA address 0x2A5 tenbit\n",
                             "/tmp", "b.board", &error);
    ASSERT_NE(b, nullptr) << error;
    const int scl = b->findNet("SCL"), sda = b->findNet("SDA");
    // A folder of this run's own: a fixed name in the shared temporary folder would meet another run
    // (the plain and the sanitizer build at once) or a link planted there.
    std::string folder = ::testing::TempDir() + "boardsim_bus_XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } remove{folder};
    const std::string vcd = folder + "/bus.vcd";
    ASSERT_TRUE(b->traceVcd(vcd, {"SCL", "SDA"}, &error)) << error;
    EXPECT_FALSE(b->traceVcd(vcd, {"SCL", "NOPE"}, &error));
    EXPECT_EQ(error, "unknown net 'NOPE'");
    ASSERT_TRUE(b->traceVcd(vcd, {"SCL", "SDA"}, &error)) << error;

    auto line = [&](int net, int level) { b->setNetDrive(net, level ? -1 : 0); };
    std::vector<int> acks;
    auto byte = [&](unsigned value) {
        for (int i = 7; i >= 0; --i) {
            line(sda, (value >> i) & 1);
            line(scl, 1);
            line(scl, 0);
        }
        line(sda, 1);
        line(scl, 1);
        acks.push_back(b->netLevel(sda));
        line(scl, 0);
    };
    auto start = [&] {
        line(sda, 1);
        line(scl, 1);
        line(sda, 0);
        line(scl, 0);
    };
    auto stop = [&] {
        line(sda, 0);
        line(scl, 1);
        line(sda, 1);
    };
    // 0x50 gets 0x12 at 0x07; the 10-bit slave 0x2A5 answers its two address bytes; 0x51 is absent.
    start();
    for (unsigned v : {0xA0u, 0x07u, 0x12u})
        byte(v);
    stop();
    start();
    byte(0xF4);
    byte(0xA5);
    stop();
    start();
    byte(0xA2);
    stop();
    EXPECT_EQ(acks, (std::vector<int>{0, 0, 0, 0, 0, 1}));
    auto *e1 = dynamic_cast<boardsim::I2cEeprom *>(b->busDevice("E1"));
    ASSERT_NE(e1, nullptr);
    EXPECT_EQ(e1->memory()[7], 0x12);
    EXPECT_EQ(b->transferLog(), (std::vector<std::string>{"S", "0xA0", "ACK", "0x07", "ACK", "0x12", "ACK", "P", "S", "0xF4",
                                                          "ACK", "0xA5", "ACK", "P", "S", "0xA2", "NACK", "P"}));
    b->clearTransferLog();

    // The slave's acknowledge is an update of its own: SCL falls in one time step, SDA in the next.
    ASSERT_TRUE(b->traceVcd("", {}, &error));
    std::ifstream in(vcd);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("$var wire 1 ! SCL $end\n$var wire 1 \" SDA $end\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#0\n$dumpvars\n1!\n1\"\n$end\n#1\n0\"\n#2\n0!\n"), std::string::npos) << text;
    // After bit 0 of 0x07 (a 1) SCL falls, and the acknowledge pulls SDA low in the next step.
    EXPECT_TRUE(std::regex_search(text, std::regex("\n#([0-9]+)\n0!\n#([0-9]+)\n0\"\n"))) << text;

    // A slave stuck holding SDA low (SCL low, as in the middle of a byte) lets go after nine
    // clocks; clearing the faults frees it too.
    line(scl, 0);
    ASSERT_TRUE(b->addFault("i2chold E1", &error)) << error;
    EXPECT_EQ(b->netLevel(sda), 0);
    for (int i = 0; i < 8; ++i) {
        line(scl, 1);
        line(scl, 0);
    }
    EXPECT_EQ(b->netLevel(sda), 0);
    line(scl, 1);
    EXPECT_EQ(b->netLevel(sda), 1);
    line(scl, 0);
    ASSERT_TRUE(b->addFault("i2chold E1", &error)) << error;
    b->clearFaults();
    EXPECT_EQ(b->netLevel(sda), 1);
}

// The SPI flash on nets driven from outside as the master: every SPI mode, chip-select polarity and
// bit order reads its ID and programs and reads back bytes; the three-wire variant answers on its
// data line; MISO is driven only while the flash is selected.
TEST(BoardSimBus, SpiFlashModesAndThreeWire)
{
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    struct Case {
        std::string options;
        int mode;
        bool csHigh, lsb, threeWire;
    } cases[] = {
        {"", 0, false, false, false},
        {"mode 1 lsb", 1, false, true, false},
        {"mode 2 cshigh", 2, true, false, false},
        {"mode 3 cshigh lsb", 3, true, true, false},
        {"threewire mode 0", 0, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        const std::string lines = c.threeWire ? "SCK DATA SS" : "SCK MOSI MISO SS";
        std::string error;
        auto b = Board::fromText("tap 1\ndevice U1 ${QV_SHARED_DATA_DIR}/bsdl/STM32L431_433_443_LQFP64.bsdl\n"
                                 "net SCK U1.PA0\nnet MOSI U1.PA1\nnet MISO U1.PA2 pulldown\nnet SS U1.PA3\nnet DATA U1.PA4 pulldown\n"
                                 "spi F1 " + lines + " id 0x123456 " + c.options + "\n",
                                 "/tmp", "b.board", &error);
        ASSERT_NE(b, nullptr) << error;
        const int sck = b->findNet("SCK"), ss = b->findNet("SS");
        const int out = b->findNet(c.threeWire ? "DATA" : "MOSI"), in = b->findNet(c.threeWire ? "DATA" : "MISO");
        const int cpol = c.mode >> 1, cpha = c.mode & 1, active = c.csHigh ? 1 : 0;
        b->setNetDrive(sck, cpol);
        b->setNetDrive(ss, !active);
        // One byte each way: MOSI set before the sampling edge, MISO read after the device's shift.
        auto exchange = [&](int value, bool drive) {
            int got = 0;
            for (int k = 0; k < 8; ++k) {
                const int bit = c.lsb ? k : 7 - k;
                if (cpha == 0) {
                    b->setNetDrive(out, drive ? (value >> bit) & 1 : -1);
                    b->setNetDrive(sck, !cpol);
                    got |= b->netLevel(in) << bit;
                    b->setNetDrive(sck, cpol);
                } else {
                    b->setNetDrive(sck, !cpol);
                    b->setNetDrive(out, drive ? (value >> bit) & 1 : -1);
                    b->setNetDrive(sck, cpol);
                    got |= b->netLevel(in) << bit;
                }
            }
            return got;
        };
        auto command = [&](std::initializer_list<int> bytes, int reads) {
            std::vector<int> got;
            b->setNetDrive(ss, active);
            for (int v : bytes)
                exchange(v, true);
            for (int i = 0; i < reads; ++i)
                got.push_back(exchange(0, !c.threeWire));
            b->setNetDrive(ss, !active);
            return got;
        };
        EXPECT_EQ(command({0x9F}, 3), (std::vector<int>{0x12, 0x34, 0x56}));
        command({0x02, 0x00, 0x01, 0x00, 0xAB}, 0); // without the write enable: nothing
        command({0x06}, 0);
        EXPECT_EQ(command({0x05}, 1), (std::vector<int>{0x02}));
        command({0x02, 0x00, 0x01, 0xFF, 0xA5, 0x3C}, 0); // the second byte wraps to 0x100
        EXPECT_EQ(command({0x03, 0x00, 0x01, 0xFF}, 1), (std::vector<int>{0xA5}));
        EXPECT_EQ(command({0x03, 0x00, 0x01, 0x00}, 2), (std::vector<int>{0x3C, 0xFF}));
        EXPECT_EQ(command({0x05}, 1), (std::vector<int>{0x00}));
        // A write disable takes the enable back; a sector erase needs it and clears 4 KiB.
        command({0x06}, 0);
        command({0x04}, 0);
        command({0x20, 0x00, 0x01, 0x80}, 0);
        EXPECT_EQ(command({0x03, 0x00, 0x01, 0x00}, 1), (std::vector<int>{0x3C}));
        command({0x06}, 0);
        command({0x20, 0x00, 0x01, 0x80}, 0);
        EXPECT_EQ(command({0x03, 0x00, 0x01, 0x00}, 2), (std::vector<int>{0xFF, 0xFF}));
        EXPECT_EQ(command({0x05}, 1), (std::vector<int>{0x00}));
        // Its last bit sent was a 1; deselected, the flash leaves its output line to the pull-down.
        EXPECT_EQ(command({0x03, 0x00, 0x01, 0x02}, 1), (std::vector<int>{0xFF}));
        EXPECT_EQ(b->netLevel(in), 0);
    }
}

namespace {

// TAP1 on its own; TAPs 2 and 3 the drops of one bus (addresses 01 and 10) on TAP2's connector.
std::unique_ptr<Board> busBoard()
{
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    std::string error;
    auto b = Board::fromText("tap 1\ndevice A ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd idcode 0x4BA00477\n"
                             "tap 2\ndevice B ${QV_SHARED_DATA_DIR}/bsdl/STM32L431_433_443_LQFP64.bsdl idcode 0x16435041\n"
                             "tap 3\ndevice C ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd idcode 0x3BA00477\n"
                             "multidrop 2=01 3=10\n",
                             "/tmp", "bus.board", &error);
    EXPECT_NE(b, nullptr) << error;
    return b;
}

} // namespace

// A multidrop bus: every drop sees the IR scans through an address port ahead of its chain; the
// drops whose address (or all ones) stands in the port at Update-IR take the instructions, the
// others keep theirs and stay out of DR scans and TDO; a reset selects every drop, and TDO is the
// wired-AND of the selected drops.
TEST(BoardSimMultidrop, AddressedDropsAloneScanTheirData)
{
    auto b = busBoard();
    ASSERT_NE(b, nullptr);
    boardsim::Tap &bus = b->tap(2);
    boardsim::Device &devB = *b->findDevice("B");
    boardsim::Device &devC = *b->findDevice("C");
    EXPECT_EQ(b->tap(3).busHead(), &bus);
    EXPECT_EQ(b->tap(1).busHead(), nullptr);
    bus.goTo(TapState::RunTestIdle);
    // After reset both drops are selected on IDCODE: the DR scan reads the AND of both.
    EXPECT_EQ(bus.scanDr(BitVector(32)).toU64(0, 32), 0x16435041u & 0x3BA00477u);

    // Drop 2 (01) on IDCODE: C keeps its instruction and leaves the DR scan to B. Each drop's IR
    // scan captures its port (its address) ahead of its chain: drop 2 "01" "00001", drop 3 "10"
    // "0001" and then the first bit shifted in; both drive TDO.
    EXPECT_EQ(bus.scanIr(BitVector::fromString("01" "00001")).toString(), "0100001");
    EXPECT_TRUE(b->tap(2).selected());
    EXPECT_FALSE(b->tap(3).selected());
    EXPECT_EQ(bus.scanDr(BitVector(32)).toU64(0, 32), 0x16435041u);
    EXPECT_EQ(devB.instruction(), "IDCODE");
    EXPECT_EQ(devC.instruction(), "IDCODE");

    // Drop 3 (10) on BYPASS: B keeps IDCODE and drives no TDO in the IR scan that follows.
    bus.scanIr(BitVector::fromString("10" "1111"));
    EXPECT_FALSE(b->tap(2).selected());
    EXPECT_TRUE(b->tap(3).selected());
    EXPECT_EQ(devC.instruction(), "BYPASS");
    EXPECT_EQ(devB.instruction(), "IDCODE");
    EXPECT_EQ(bus.scanDr(BitVector::fromString("1111")).toString(), "1110");
    EXPECT_EQ(bus.scanIr(BitVector::fromString("10" "11111")).toString(), "1100001");

    // All ones reach every drop; TMS reset and TRST select every drop again.
    bus.scanIr(BitVector::fromString("10" "1110"));
    bus.scanIr(BitVector::fromString("11" "00001"));
    EXPECT_TRUE(b->tap(2).selected() && b->tap(3).selected());
    EXPECT_EQ(devB.instruction(), "IDCODE");
    bus.scanIr(BitVector::fromString("10" "1111"));
    bus.goTo(TapState::TestLogicReset);
    EXPECT_TRUE(b->tap(2).selected() && b->tap(3).selected());
    bus.goTo(TapState::RunTestIdle);
    bus.scanIr(BitVector::fromString("01" "00001"));
    EXPECT_TRUE(bus.trst());
    EXPECT_TRUE(b->tap(3).selected());
    bus.goTo(TapState::RunTestIdle);
    EXPECT_EQ(bus.scanDr(BitVector(32)).toU64(0, 32), 0x16435041u & 0x3BA00477u);

    // The second drop has no connector of its own; TAP1 is not on the bus.
    const TapState before = b->tap(3).state();
    EXPECT_TRUE(b->tap(3).clock(false, false));
    EXPECT_EQ(b->tap(3).state(), before);
    b->tap(1).goTo(TapState::RunTestIdle);
    EXPECT_EQ(b->tap(1).scanDr(BitVector(32)).toU64(0, 32), 0x4BA00477u);
}

// Clock by clock and through the block calls (idle, shift) the bus gives the same answers.
TEST(BoardSimMultidrop, ClockByClockEqualsBlockCalls)
{
    auto a = busBoard(), b = busBoard();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->tap(2).goTo(TapState::RunTestIdle);
    a->tap(2).idle(100);
    const BitVector ir = a->tap(2).scanIr(BitVector::fromString("10" "1110"));
    const BitVector dr = a->tap(2).scanDr(BitVector(40));
    // The same by single clocks: Run-Test/Idle, then Shift-IR (TMS 1 1 0 0), 6 bits, update, idle.
    boardsim::Tap &t = b->tap(2);
    auto clocks = [&](const char *tms) {
        for (; *tms; ++tms)
            t.clock(*tms == '1', true);
    };
    clocks("111110");
    for (int i = 0; i < 100; ++i)
        t.clock(false, true);
    clocks("1100");
    const std::string in = "101110";
    std::string out;
    for (int i = 0; i < 6; ++i)
        out.insert(out.begin(), t.clock(i == 5, in[static_cast<size_t>(5 - i)] == '1') ? '1' : '0');
    clocks("10100");
    std::string dout;
    for (int i = 0; i < 40; ++i)
        dout.insert(dout.begin(), t.clock(i == 39, false) ? '1' : '0');
    EXPECT_EQ(out, ir.toString());
    EXPECT_EQ(dout, dr.toString());
    EXPECT_EQ(dr.toU64(0, 32), 0x3BA00477u);
}

// ---- TRST and parts without a TRST pin ----------------------------------------------------------

namespace {

// A processor with a TRST port (STM32L431, IR 5) nearest TDO, an FPGA without one (10CL025, IR
// 10, capture 0101010101) towards TDI, on one TAP; `options` go onto their device lines.
std::unique_ptr<Board> trstBoard(const std::string &tapLine, const std::string &fpga, const std::string &cpu)
{
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
    const std::string text = tapLine + "\n  device FPGA ${QV_SHARED_DATA_DIR}/bsdl/10CL025U256.bsd " + fpga +
                             "\n  device CPU ${QV_SHARED_DATA_DIR}/bsdl/STM32L431_433_443_LQFP64.bsdl " + cpu + "\n";
    std::string error;
    auto b = Board::fromText(text, ".", "t.board", &error);
    EXPECT_NE(b, nullptr) << error;
    return b;
}

// What a device reads in the DR scan after BYPASS and TRST: its IDCODE when TRST reset it, else its
// bypass bit; the text nearest TDO last.
std::string readsAfterTrst(boardsim::Device &d, bool reset)
{
    return reset ? BitVector::fromU64(d.idcode(), 32).toString() : "0";
}

} // namespace

// TRST resets the devices on the TAP's TRST line and no other: every device on BYPASS, TRST, and
// the DR scan reads IDCODE from a device that took the reset and the bypass bit from one that
// kept its instruction. Which devices follow it: those whose BSDL file has a TRST port, unless the
// board file says otherwise; a TAP without TRST line resets none.
TEST(BoardSimTrst, ResetsTheDevicesOnTheTrstLineAlone)
{
    const struct {
        const char *what, *tap, *fpga, *cpu;
        bool line, fpgaFollows, cpuFollows;
    } cases[] = {
        {"the BSDL files: the processor has the pin, the FPGA not", "tap 1", "", "", true, false, true},
        {"the board gives the FPGA's pin to the line", "tap 1", "trst", "", true, true, true},
        {"the board ties the processor's pin off", "tap 1", "", "notrst", true, false, false},
        {"the board ties it off and gives the FPGA's", "tap 1", "trst", "notrst", true, true, false},
        {"a TAP without TRST line", "tap 1 notrst", "trst", "", false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto b = trstBoard(c.tap, c.fpga, c.cpu);
        ASSERT_NE(b, nullptr);
        boardsim::Device &fpga = *b->findDevice("FPGA"), &cpu = *b->findDevice("CPU");
        EXPECT_EQ(fpga.followsTrst(), c.fpgaFollows);
        EXPECT_EQ(cpu.followsTrst(), c.cpuFollows);
        const bool fpgaReset = c.line && c.fpgaFollows, cpuReset = c.line && c.cpuFollows;
        boardsim::Tap &tap = b->tap(1);
        tap.goTo(TapState::RunTestIdle);
        tap.scanIr(BitVector(15, true));
        ASSERT_EQ(fpga.instruction(), "BYPASS");
        ASSERT_EQ(cpu.instruction(), "BYPASS");
        EXPECT_EQ(tap.trst(), c.line);
        // Some devices reset, others not: they stand apart until they meet again.
        EXPECT_EQ(tap.devicesApart(), fpgaReset != cpuReset);
        EXPECT_EQ(tap.state(), fpgaReset || cpuReset ? TapState::TestLogicReset : TapState::RunTestIdle);
        const std::string expected = readsAfterTrst(fpga, fpgaReset) + readsAfterTrst(cpu, cpuReset);
        tap.goTo(TapState::RunTestIdle);
        const BitVector out = tap.scanDr(BitVector(expected.size() + 8));
        EXPECT_EQ(out.toString(), std::string(8, '0') + expected);
        EXPECT_FALSE(tap.devicesApart());
        EXPECT_EQ(fpga.instruction(), fpgaReset ? "IDCODE" : "BYPASS");
        EXPECT_EQ(cpu.instruction(), cpuReset ? "IDCODE" : "BYPASS");
    }
}

// The compilers' TRST scan: from Run-Test/Idle the TAP goes to Pause-IR (capturing every
// instruction register), TRST is pulsed, and TMS 0 0 1 0 takes the processor to Capture-DR while
// the FPGA, which kept its state, walks Pause-IR, Exit2-IR, Shift-IR. The first data TCK captures
// the processor's IDCODE and shifts the FPGA's first capture bit out; what follows is the FPGA's
// capture moved by one, the 1 its TDI read while the processor's TDO floated, and the IDCODE. The
// same through a block shift, and on a broken chain only what the broken TDO feeds.
TEST(BoardSimTrst, ADevicePartedFromTheOthersShiftsFromItsOwnState)
{
    // The FPGA nearest TDO here: its bits come out first.
    auto board = [](const std::string &fault) {
        setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
        std::string error;
        auto b = Board::fromText("tap 1\n  device CPU ${QV_SHARED_DATA_DIR}/bsdl/STM32L431_433_443_LQFP64.bsdl\n"
                                 "  device FPGA ${QV_SHARED_DATA_DIR}/bsdl/10CL025U256.bsd\n" +
                                     (fault.empty() ? "" : "fault " + fault + "\n"),
                                 ".", "t.board", &error);
        EXPECT_NE(b, nullptr) << error;
        return b;
    };
    auto toPulse = [](boardsim::Tap &tap) {
        tap.goTo(TapState::RunTestIdle);
        tap.clockTms(0x16, 6); // TMS 0 1 1 0 1 0 (bit 0 first): Pause-IR
        EXPECT_EQ(tap.state(), TapState::PauseIr);
        EXPECT_TRUE(tap.trst());
        tap.clockTms(0x04, 4); // TMS 0 0 1 0
        EXPECT_EQ(tap.deviceState(0), TapState::CaptureDr);
        EXPECT_EQ(tap.deviceState(1), TapState::ShiftIr);
    };
    const std::string idcode = BitVector::fromU64(board("")->findDevice("CPU")->idcode(), 32).toString();
    const struct {
        const char *fault;
        std::string tdo; // the TDO of the 1 + 10 + 32 data TCKs, the first bit shifted last
    } cases[] = {
        {"", idcode + "1" + "010101010" + "1"},
        {"broken CPU", std::string(32, '1') + "1" + "010101010" + "1"},
        {"broken FPGA 0", std::string(43, '0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(*c.fault ? c.fault : "a good chain");
        auto a = board(c.fault), b = board(c.fault);
        ASSERT_TRUE(a && b);
        toPulse(a->tap(1));
        toPulse(b->tap(1));
        std::string byClock;
        for (int i = 0; i < 43; ++i)
            byClock.insert(byClock.begin(), a->tap(1).clock(i == 42, false) ? '1' : '0');
        EXPECT_EQ(byClock, c.tdo);
        // The block shift drives ones where the clocks drove zeros: none of them reaches TDO yet.
        BitVector byBlock(43);
        b->tap(1).shift(nullptr, byBlock.words(), 43, true);
        EXPECT_EQ(byBlock.toString(), c.tdo);
        // The scan's updates bring the devices together again; the FPGA took the ones as BYPASS.
        for (boardsim::Tap *t : {&a->tap(1), &b->tap(1)}) {
            t->clockTms(0x01, 2); // Update-DR / Update-IR, Run-Test/Idle
            EXPECT_FALSE(t->devicesApart());
            EXPECT_EQ(t->state(), TapState::RunTestIdle);
        }
        EXPECT_EQ(b->findDevice("FPGA")->instruction(), "BYPASS");
        EXPECT_EQ(b->findDevice("CPU")->instruction(), "IDCODE");
    }
}
