// Disabled drivers that pull their pins weakly (disable results PULL0 and WEAK1 of
// tests/data/pulls.bsd): the pull decides the pin's level where nothing drives it, beside the
// board's own pull resistors and float level.
#include <boardsim/board.h>

#include <gtest/gtest.h>

#include <string>

using namespace boardsim;

namespace {

const std::string kPullsData = std::string(QV_SOURCE_DIR) + "/data";

TEST(BoardSimWeakPulls, DisabledDriversPullTheirPins)
{
    const struct {
        const char *name;
        const char *lines; // after "tap 1 / device U1 pulls.bsd"
        const char *fault; // nullptr: none
        bool enabled;      // the control cell enables A and B (both driven 1)
        const char *pins;  // levels of U1.A, U1.B, U1.C
    } cases[] = {
        // Nothing else on the nets: the pulls beat the float level either way.
        {"PULL0 and WEAK1 alone, float 1", "net NA U1.A\nnet NB U1.B\n", nullptr, false, "01"},
        {"PULL0 and WEAK1 alone, float 0", "float 0\nnet NA U1.A\nnet NB U1.B\n", nullptr, false, "01"},
        // A pull-up beside a disabled PULL0 driver: 0 wins, as between pulls.
        {"pull-up and PULL0", "net NA U1.A U1.C pullup\n", nullptr, false, "010"},
        {"pull-down and WEAK1", "net NB U1.B U1.C pulldown\n", nullptr, false, "000"},
        // An open pin reads its own pull; the net it left reads the board's pull.
        {"open PULL0 pin beside a pull-up", "net NA U1.A U1.C pullup\n", "open U1.A", false, "011"},
        {"open WEAK1 pin beside a pull-down", "net NB U1.B U1.C pulldown\n", "open U1.B", false, "010"},
        // An enabled driver drives; its pull is off.
        {"enabled PULL0 driver", "net NA U1.A U1.C\nnet NB U1.B\n", nullptr, true, "111"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto board = Board::fromText(std::string("tap 1\ndevice U1 pulls.bsd\n") + c.lines, kPullsData, "p.board", &error);
        ASSERT_TRUE(board) << error;
        if (c.fault) {
            ASSERT_TRUE(board->addFault(c.fault, &error)) << error;
        }
        // EXTEST; cell 0 is the control (1 disables), cells 1 and 3 drive A and B.
        Tap &tap = board->tap(1);
        tap.goTo(TapState::RunTestIdle);
        tap.scanIr(BitVector::fromString("0000"));
        BitVector dr(6);
        dr.set(0, !c.enabled);
        dr.set(1, true);
        dr.set(3, true);
        tap.scanDr(dr);
        std::string pins;
        for (const char *pin : {"U1.A", "U1.B", "U1.C"})
            if (pins.size() < std::string(c.pins).size())
                pins += board->pinLevel(pin) ? '1' : '0';
        // The disabled pins are read by their own input cells too.
        const BitVector captured = tap.scanDr(dr);
        if (!c.enabled) {
            EXPECT_EQ(captured.get(2), pins[0] == '1');
            EXPECT_EQ(captured.get(4), pins[1] == '1');
        }
        EXPECT_EQ(pins, c.pins);
    }
}

} // namespace
