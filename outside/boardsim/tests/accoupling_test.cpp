// Differential pairs and AC-coupled nets on tests/data/dot6/acboard.board: U1's pair TX0 reaches
// U2's RX0 through the capacitors C1 (P) and C2 (N), TX1 reaches RX1 through C3 and C4.
#include <boardsim/board.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace boardsim;

namespace {

const std::string kDot6 = std::string(QV_SOURCE_DIR) + "/../../../tests/data/dot6/";

// Chain of two 9-cell boundary registers: bit i of a DR scan is U2's cell i, bit 9 + i U1's.
constexpr size_t kU2 = 0, kU1 = 9;

class AcCoupling : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        board = Board::fromFile(kDot6 + "acboard.board", &error);
        ASSERT_TRUE(board) << error;
    }

    // Both devices under the instruction (EXTEST 0000, EXTEST_PULSE 0100), U1 driving TX0P and
    // TX1P with the values given (its drivers enabled unless `enabled` is false); returns what the
    // registers captured in the scan after.
    BitVector drive(const char *opcode, int tx0, int tx1, bool enabled = true)
    {
        Tap &tap = board->tap(1);
        tap.goTo(TapState::RunTestIdle);
        tap.scanIr(BitVector::fromString(std::string(opcode) + opcode));
        BitVector dr(18);
        dr.set(kU1 + 0, !enabled); // control cells: 1 disables
        dr.set(kU1 + 2, !enabled);
        dr.set(kU2 + 0, true);
        dr.set(kU2 + 2, true);
        dr.set(kU1 + 1, tx0 != 0);
        dr.set(kU1 + 3, tx1 != 0);
        tap.scanDr(dr);
        return tap.scanDr(dr);
    }
    int level(const char *net) { return board->netLevel(board->findNet(net)); }
    // The levels of RX0P, RX0N, RX1P, RX1N as U2's cells 4 to 7 captured them.
    static std::string received(const BitVector &captured)
    {
        std::string s;
        for (size_t c = 4; c < 8; ++c)
            s += captured.get(kU2 + c) ? '1' : '0';
        return s;
    }

    std::unique_ptr<Board> board;
};

// One boundary cell drives a pair: P with its latch, N with the complement; disabled, both float.
TEST_F(AcCoupling, OneCellDrivesBothLegsOfAPair)
{
    for (int v : {0, 1}) {
        SCOPED_TRACE(v);
        drive("0000", v, 1 - v);
        EXPECT_EQ(level("TX0P"), v);
        EXPECT_EQ(level("TX0N"), 1 - v);
        EXPECT_EQ(level("TX1P"), 1 - v);
        EXPECT_EQ(level("TX1N"), v);
    }
    drive("0000", 0, 0, false);
    EXPECT_EQ(board->pinLevel("U1.TX0N"), board->floatLevel());
    EXPECT_EQ(board->pinLevel("U1.TX1N"), board->floatLevel());
}

// Under EXTEST the capacitors block the DC levels: the receivers read their bias (P high, N low)
// whatever is driven. Under EXTEST_PULSE and EXTEST_TRAIN the edges pass: each leg reads what
// its driver sends. The faults: an open capacitor passes nothing, a bridged one passes DC too.
TEST_F(AcCoupling, CapacitorsBlockLevelsAndPassEdges)
{
    const struct {
        const char *name;
        const char *fault; // nullptr: the good board
        const char *opcode;
        int tx0, tx1;
        const char *rx; // RX0P RX0N RX1P RX1N
    } cases[] = {
        {"EXTEST, good", nullptr, "0000", 0, 1, "1010"},
        {"EXTEST, good, other values", nullptr, "0000", 1, 0, "1010"},
        {"EXTEST_PULSE, good", nullptr, "0100", 0, 1, "0110"},
        {"EXTEST_PULSE, good, other values", nullptr, "0100", 1, 0, "1001"},
        {"EXTEST_TRAIN, good", nullptr, "0101", 0, 1, "0110"},
        {"EXTEST_PULSE, C1 open", "capopen C1", "0100", 0, 1, "1110"},
        {"EXTEST_PULSE, C4 open", "capopen C4", "0100", 1, 0, "1000"},
        {"EXTEST, C1 bridged", "capbridge C1", "0000", 0, 1, "0010"},
        {"EXTEST, C2 bridged", "capbridge C2", "0000", 0, 1, "1110"},
        {"EXTEST_PULSE, C2 bridged", "capbridge C2", "0100", 0, 1, "0110"},
        {"EXTEST_PULSE, driver pin open", "open U1.TX0P", "0100", 0, 1, "1110"},
        // A driver leg held at 0 sends no edges: its receiver keeps its bias (high).
        {"EXTEST_PULSE, driver leg stuck", "stuck TX0P 0", "0100", 1, 0, "1001"},
        {"EXTEST_PULSE, receiver leg stuck", "stuck RX1N 0", "0100", 0, 1, "0110"},
        {"EXTEST_PULSE, receiver leg stuck, other values", "stuck RX1N 0", "0100", 1, 0, "1000"},
        {"EXTEST_PULSE, legs shorted", "short RX0P RX0N", "0100", 0, 1, "0010"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        board->clearFaults();
        if (c.fault) {
            std::string error;
            ASSERT_TRUE(board->addFault(c.fault, &error)) << error;
        }
        EXPECT_EQ(received(drive(c.opcode, c.tx0, c.tx1)), c.rx);
    }
    // Cleared faults leave the capacitors as they were.
    board->clearFaults();
    EXPECT_EQ(received(drive("0000", 0, 1)), "1010");
    EXPECT_EQ(received(drive("0100", 0, 1)), "0110");
}

TEST(AcCouplingFile, CapacitorLinesAndFaultsAreChecked)
{
    const std::string head = "tap 1\ndevice U1 acpair.bsd\nnet A U1.TX0P\nnet B U1.RX0P\n";
    const struct {
        std::string text;
        const char *error;
    } cases[] = {
        {head + "capacitor C1 A\n", "c.board(5): 'capacitor NAME NET NET' expected"},
        {head + "capacitor C1 A X\n", "c.board(5): unknown net 'X'"},
        {head + "capacitor C1 A A\n", "c.board(5): capacitor 'C1' joins net 'A' to itself"},
        {head + "capacitor C1 A B\ncapacitor C1 B A\n", "c.board(6): capacitor 'C1' is given twice"},
        {head + "capacitor C1 A B\nfault capopen C2\n", "c.board(6): unknown capacitor 'C2'"},
        {head + "capacitor C1 A B\nfault capbridge\n", "c.board(6): 'capbridge CAPACITOR' expected"},
        {head + "resistor R1 A\n", "c.board(5): 'resistor NAME NET NET' expected"},
        {head + "resistor R1 A A\n", "c.board(5): resistor 'R1' joins net 'A' to itself"},
        {head + "capacitor C1 A B\nresistor C1 B A\n", "c.board(6): resistor 'C1' is given twice"},
        // A series resistor is no capacitor: no capacitor fault applies to it.
        {head + "resistor R1 A B\nfault capopen R1\n", "c.board(6): unknown capacitor 'R1'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_EQ(Board::fromText(c.text, kDot6, "c.board", &error), nullptr);
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    auto b = Board::fromText(head + "capacitor C1 A B\nfault capbridge C1\n", kDot6, "c.board", &error);
    ASSERT_TRUE(b) << error;
    EXPECT_EQ(b->findCapacitor("C1"), 0);
    ASSERT_EQ(b->faults().size(), 1u);
    EXPECT_EQ(b->faults()[0].kind, FaultKind::CapacitorBridged);
    // A series resistor passes DC both ways: its nets read one level (a capacitor's do not).
    for (const char *link : {"resistor R1 A B\n", "capacitor C1 A B\n"})
        for (const char *drive : {"drive A 0\n", "drive B 0\n"}) {
            SCOPED_TRACE(std::string(link) + drive);
            b = Board::fromText(head + link + "pull A up\npull B up\n" + drive, kDot6, "c.board", &error);
            ASSERT_TRUE(b) << error;
            const bool series = link[0] == 'r';
            EXPECT_EQ(b->netLevel(b->findNet("A")) + b->netLevel(b->findNet("B")), series ? 0 : 1);
        }
}

// Only the cells of AC pins send edges: a cell of an AC_ type, or one on a pin that
// AIO_PIN_BEHAVIOR names (acvendor.bsd: the one-cell pair TXA is AC_1, the two-cell pair TXB is
// BC_2 named there, the AC_SelX cell stays at 0 and no AC_Select cell is named). A plain output
// (PL, BC_2, not named) under EXTEST_PULSE and EXTEST_TRAIN drives its level as under EXTEST:
// behind a capacitor, its receiver keeps its bias.
TEST(AcCouplingCells, OnlyAcPinsSendEdges)
{
    std::ifstream in(kDot6 + "acvendor.bsd");
    std::stringstream text;
    text << in.rdbuf();
    const std::string bsdl = text.str();
    auto replaced = [](std::string s, const std::string &from, const std::string &to) {
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    const std::string notNamed = replaced(bsdl, "\"TXAP, TXBP, TXBN : ", "\"TXAP : ");
    const struct {
        const char *name;
        std::string bsdl;
        const char *tb; // what RB1P RB1N read under the pulsed instructions, TB1 driven 0
    } variants[] = {
        {"TXB named in AIO_PIN_BEHAVIOR", bsdl, "01"},
        {"TXB of type AC_2, not named",
         replaced(replaced(notNamed, "3 (BC_2, TXBP", "3 (AC_2, TXBP"), "4 (BC_2, TXBN", "4 (AC_2, TXBN"), "01"},
        {"TXB plain", notNamed, "10"},
    };
    char folder[] = "/tmp/accellsXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    for (const auto &v : variants) {
        SCOPED_TRACE(v.name);
        std::ofstream(std::string(folder) + "/acvendor.bsd") << v.bsdl;
        std::ifstream boardFile(kDot6 + "acvendor.board");
        std::stringstream boardText;
        boardText << boardFile.rdbuf();
        std::string error;
        auto board = Board::fromText(boardText.str(), folder, "acvendor.board", &error);
        ASSERT_TRUE(board) << error;
        // U2's cells are bits 0-12 of a DR scan, U1's 13-25; U1 drives (controls 0, 2, 9 enabled)
        // TXA, TXB and PL with 0, U2 drives nothing.
        for (const char *opcode : {"0000", "0100", "0101"}) {
            SCOPED_TRACE(opcode);
            Tap &tap = board->tap(1);
            tap.goTo(TapState::RunTestIdle);
            tap.scanIr(BitVector::fromString(std::string(opcode) + opcode));
            BitVector dr(26);
            for (size_t c : {0, 2, 9})
                dr.set(c, true);
            dr.set(13 + 4, true); // TXBN: the complement of TXBP
            tap.scanDr(dr);
            const BitVector got = tap.scanDr(dr);
            std::string rx;
            for (size_t c : {5, 6, 7, 8, 11})
                rx += got.get(c) ? '1' : '0';
            const bool pulsed = std::string(opcode) != "0000";
            // RA1 follows the AC_1 pair under the pulsed instructions, RPL keeps its pull-up.
            EXPECT_EQ(rx, pulsed ? std::string("01") + v.tb + "1" : std::string("10101"));
        }
    }
    std::filesystem::remove_all(folder);
}

} // namespace
