// Board, pod and TAP settings: presence, reset with pod activation (and the 36 dV / 15 dV TAPs of
// a programmable pod), switching off and what the close then does, controller information, TAP
// voltages and IO pins.
#include "testsupport.h"

#include <cstring>

using namespace jestraktest;
using PodKind = cs::PodCommand::Kind;

namespace {

// Both counters walk the controller's recorded pod commands. The tests empty that record after
// opening the session, so a count covers just the call being tested.
class BoardTest : public JestrakTest {
protected:
    // Kind, tap and value must all match, so a result of 1 shows that this exact command was sent
    // once and not repeated.
    int commands(cs::Controller& c, PodKind kind, int tap, std::uint32_t value) const
    {
        int n = 0;
        for (const auto& p : c.podCommands())
            if (p.kind == kind && p.tap == tap && p.value == value)
                ++n;
        return n;
    }
    // Ignores tap and value, so a result of 0 proves that no TAP received a command of this kind.
    int commandsOfKind(cs::Controller& c, PodKind kind) const
    {
        int n = 0;
        for (const auto& p : c.podCommands())
            n += p.kind == kind;
        return n;
    }
};

TEST_F(BoardTest, ResetWithA50dVRequestSetsEveryTapOfAProgrammablePodTo36dV)
{
    ICLHandle* s = open("PCI0"); // pod type 1
    ASSERT_NE(s, nullptr);
    cs::Controller& c = controller("PCI5820_0");
    c.clearPodCommands();
    // The last argument asks for the pod to be activated; the test for pod type 0 passes 0 there
    // to deactivate it again.
    ASSERT_EQ(Jestrakx_ResetBoard(s, 1, 0xDEAD, 1), 0) << lastError().text;
    EXPECT_TRUE(c.podActive());
    for (int tap = 1; tap <= 4; ++tap) {
        // Output levels count 4 mV steps above 600 mV: 36 dV is 3600 mV, so (3600 - 600) / 4 =
        // 750.
        EXPECT_EQ(c.outputLevel(tap), (3600 - 600) / 4) << tap;
        // The threshold has no 600 mV offset: 15 dV is 1500 mV, so 1500 / 4 = 375.
        EXPECT_EQ(commands(c, PodKind::ThresholdLevel, tap, 1500 / 4), 1) << tap;
    }
    std::uint32_t voltage = 0, threshold = 0;
    ASSERT_EQ(Jestrakx_GetTapVoltage(s, 3, &voltage, &threshold), 0) << lastError().text;
    // Measured by the pod's converter, so within a step of what was set.
    EXPECT_NEAR(voltage, 36u, 1u);
    EXPECT_NEAR(threshold, 15u, 1u);
    // 9 is neither of the two answers, so a call that reports success without writing the result
    // fails the check below.
    std::uint32_t active = 9;
    ASSERT_EQ(Jestrakx_IsPodActivated(s, &active), 0);
    EXPECT_EQ(active, 1u);

    // A 33 dV (or no) supply request activates only.
    c.clearPodCommands();
    ASSERT_EQ(Jestrakx_ResetBoard(s, 0, 0, 1), 0);
    EXPECT_EQ(commandsOfKind(c, PodKind::OutputLevel), 0);
}

TEST_F(BoardTest, ResetOnAPodOfType0OnlyActivatesAndDeactivationFollowsTheRequest)
{
    ICLHandle* s = open("PCI1"); // pod type 0
    ASSERT_NE(s, nullptr);
    cs::Controller& c = controller("PCI5820_1");
    c.clearPodCommands();
    // The same supply request that sets 36 dV on a type 1 pod must send no output level here,
    // because this pod has fixed levels.
    ASSERT_EQ(Jestrakx_ResetBoard(s, 1, 0, 1), 0) << lastError().text;
    EXPECT_TRUE(c.podActive());
    EXPECT_EQ(commandsOfKind(c, PodKind::OutputLevel), 0);
    ASSERT_EQ(Jestrakx_ResetBoard(s, 1, 0, 0), 0);
    EXPECT_FALSE(c.podActive());
    std::uint32_t active = 9;
    ASSERT_EQ(Jestrakx_IsPodActivated(s, &active), 0);
    EXPECT_EQ(active, 0u);
    EXPECT_EQ(Jestrakx_IsPodActivated(s, nullptr), 1);
    expectError(2, "invalid parameter");
}

// The close switches the pod power off unless the session last activated the pod.
TEST_F(BoardTest, CloseSwitchesThePodOffAfterASwitchOffButNotAfterAnActivatingReset)
{
    configure("PCI5820_0 pci type=QV5822 pod=0\n");
    // Each pass opens a new session and activates the pod first, so the switch-off is the one
    // difference between the two closes.
    for (bool switchOff : {true, false}) {
        SCOPED_TRACE(switchOff);
        ICLHandle* s = open("PCI0");
        ASSERT_NE(s, nullptr);
        cs::Controller& c = controller("PCI5820_0");
        ASSERT_EQ(Jestrakx_ResetBoard(s, 0, 0, 1), 0) << lastError().text;
        if (switchOff) {
            ASSERT_EQ(Jestrakx_SwitchOffBoard(s), 0);
            EXPECT_FALSE(c.podActive());
        }
        // Switching off deactivates the pod but leaves the power state at 3 in both passes. It is
        // the close that takes it to 0, and just in the pass that switched off.
        EXPECT_EQ(c.powerState(), 3);
        ASSERT_EQ(close(s), 0);
        EXPECT_EQ(c.powerState(), switchOff ? 0 : 3);
    }
}

TEST_F(BoardTest, BoardValidAndControllerInformation)
{
    // A missing pod is not an error for either call: the state becomes 2 and all five information
    // values become 3.
    const struct {
        const char* name;
        std::uint32_t state;
        CtrlInfo info;
    } cases[] = {
        {"PCI0", 0, {{1, 0, 0, 0, 0}}}, // programmable TAPs
        {"PCI1", 0, {{0, 4, 4, 4, 4}}}, // fixed levels
        {"PCI3", 2, {{3, 3, 3, 3, 3}}}, // no pod
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ICLHandle* s = open(c.name);
        ASSERT_NE(s, nullptr);
        std::uint32_t state = 9;
        EXPECT_EQ(Jestrakx_BoardValid(s, &state), 0);
        EXPECT_EQ(state, c.state);
        CtrlInfo info;
        // The fill makes any value that the call leaves unwritten read as 0xEEEEEEEE, which
        // matches no expected value.
        std::memset(&info, 0xEE, sizeof info);
        EXPECT_EQ(Jestrakx_GetCtrlInfo(s, &info), 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(info.value[i], c.info.value[i]) << i;
        EXPECT_EQ(close(s), 0);
    }
}

TEST_F(BoardTest, TapVoltagesNeedTheProgrammablePodAndPassOverOtherTaps)
{
    configure("PCI5820_0 pci type=QV5820\nPCI5820_1 pci type=QV5820 loop=rotate\n"
              "PCI5820_5 pci type=QV5822 taps=0,none,0,0\n");
    ICLHandle* fixed = open("PCI1");
    ASSERT_NE(fixed, nullptr);
    cs::Controller& f = controller("PCI5820_1");
    f.clearPodCommands();
    // The mask selects all four TAPs with valid voltages, so the pod type is the reason for the
    // refusal, and it must come before any command is sent.
    EXPECT_EQ(Jestrakx_SetTapVoltage(fixed, 0xF, 25, 12), 1);
    expectError(2, "invalid pod type");
    EXPECT_TRUE(f.podCommands().empty());

    ICLHandle* s = open("PCI5");
    ASSERT_NE(s, nullptr);
    cs::Controller& c = controller("PCI5820_5");
    c.clearPodCommands();
    // Bit 0 of the mask stands for TAP 1, so 0x7 selects TAPs 1 to 3. An absent TAP among them
    // does not make the call fail.
    ASSERT_EQ(Jestrakx_SetTapVoltage(s, 0x7, 25, 12), 0) << lastError().text; // TAP 2 is passed over
    EXPECT_EQ(commands(c, PodKind::OutputLevel, 1, (2500 - 600) / 4), 1);
    EXPECT_EQ(commands(c, PodKind::OutputLevel, 3, (2500 - 600) / 4), 1);
    // Together with the two matches above, a total of 2 proves that neither TAP 2 nor the
    // unselected TAP 4 was sent a level.
    EXPECT_EQ(commandsOfKind(c, PodKind::OutputLevel), 2);
    std::uint32_t voltage = 0, threshold = 0;
    ASSERT_EQ(Jestrakx_GetTapVoltage(s, 1, &voltage, &threshold), 0);
    EXPECT_NEAR(voltage, 25u, 1u);
    EXPECT_NEAR(threshold, 12u, 1u);
    EXPECT_EQ(Jestrakx_GetTapVoltage(s, 1, nullptr, &threshold), 1);
    expectError(2, "invalid parameter");

    EXPECT_EQ(Jestrakx_SetTapVoltage(s, 0x1, 40, 12), 1);
    expectError(2, "voltage out of range");
}

TEST_F(BoardTest, IoPinsGoToEachSelectedTapAsTwoNibbles)
{
    ICLHandle* s = open("PCI0");
    ASSERT_NE(s, nullptr);
    cs::Controller& c = controller("PCI5820_0");
    // Counted from the right, hex digit n of each word belongs to TAP n. 0x0C0A enables 0xA on TAP
    // 1 and 0xC on TAP 3, and 0x0301 gives them the levels 0x1 and 0x3.
    ASSERT_EQ(Jestrakx_SetIOPins(s, 0x5, 0x0C0A, 0x0301), 0) << lastError().text; // TAPs 1 and 3
    EXPECT_EQ(c.pinEnable(1), 0xA);
    EXPECT_EQ(c.pinLevel(1), 0x1);
    EXPECT_EQ(c.pinEnable(3), 0xC);
    EXPECT_EQ(c.pinLevel(3), 0x3);
    EXPECT_EQ(c.pinEnable(2), 0x0);
    std::uint32_t first = 9, second = 9;
    ASSERT_EQ(Jestrakx_GetIOPins(s, 0x5, &first, &second), 0) << lastError().text;
    EXPECT_EQ(first, 0x0C0Au);
    EXPECT_EQ(second, 0x0301u);
    // An empty mask is accepted and must overwrite both words with 0; they still hold the values
    // of the previous read.
    ASSERT_EQ(Jestrakx_GetIOPins(s, 0, &first, &second), 0);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(close(s), 0);

    s = open("PCI1"); // pod type 0 has no IO pins
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Jestrakx_SetIOPins(s, 1, 1, 1), 1);
    expectError(2, "invalid pod type");
    EXPECT_EQ(Jestrakx_GetIOPins(s, 1, &first, &second), 1);
    expectError(2, "invalid pod type");
}

} // namespace
