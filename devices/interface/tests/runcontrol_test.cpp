/*
 * Drives the exported controller calls against a simulated controller on a virtual clock and
 * checks which register writes arrive, and when. A test opens a handle, clears the simulator's
 * request log or the timer call log, makes a call, then compares the log, the elapsed time and the
 * handle's own fields. Settle alarms link the calls: a start or a finished run leaves an alarm in
 * settleAlarms, and a later start, memory read or close has to wait for it. Clear the logs after
 * the set-up calls, or their entries are counted too.
 */
#include "testsupport.h"

#include <tovrel.h>

using namespace rostreltest;
using namespace std::chrono_literals;

namespace {

// Arms a settle slot's alarm in the record as the actions that start it do.
void armSlot(JDI_HANDLE h, int entry, int unit, std::uint32_t count)
{
    // Alarm number 0 marks an empty entry, so a failed allocation must not be stored. The ASSERT
    // returns from this helper only; the calling test carries on.
    const std::uint16_t alarm = hrt_alarm_alloc(unit);
    ASSERT_NE(alarm, 0);
    hrt_alarm_set(alarm, count, 0);
    h->settleAlarms[entry] = alarm;
}

// Reduces the timer call log to the alarms that were waited on, in log order. Clear the log first,
// or waits from earlier calls show up as well.
std::vector<std::uint16_t> waitedAlarms()
{
    std::vector<std::uint16_t> out;
    for (const auto& c : tovrel::calls())
        if (c.function == "alarm_wait")
            out.push_back(c.alarm);
    return out;
}

} // namespace

TEST_F(DeviceTest, StartWaitsForSettleSlotsInTurnThenWrites)
{
    JDI_HANDLE h = open("PCI0");
    // Slots 0, 1, 3 and 31 (entries 0, 1, 2 and 5) pending from earlier actions.
    armSlot(h, 2, HRT_UNIT_MILLISECONDS, 250);
    armSlot(h, 0, HRT_UNIT_MILLISECONDS, 300);
    armSlot(h, 1, HRT_UNIT_MILLISECONDS, 150);
    armSlot(h, 5, HRT_UNIT_MILLISECONDS, 500);
    // The numbers are saved now because the start sets each waited entry back to 0.
    const std::uint16_t slot0 = h->settleAlarms[0], slot1 = h->settleAlarms[1], slot3 = h->settleAlarms[2],
                        slot31 = h->settleAlarms[5];
    const auto t0 = clk::now();
    tovrel::clearCalls();
    sim().clearRequests();
    ASSERT_EQ(JDI_StartController(h), 0u);
    // The order belongs to the slots, not to the entries or to the order of arming: 31, 1, 0, 3 is
    // entries 5, 1, 0, 2.
    EXPECT_EQ(waitedAlarms(), (std::vector<std::uint16_t>{slot31, slot1, slot0, slot3}));
    for (int entry : {0, 1, 2, 5})
        EXPECT_EQ(h->settleAlarms[entry], 0);
    const auto writes = requests(cs::Action::WriteRegister);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].index, 0);
    EXPECT_EQ(writes[0].value, 3u);
    // The alarms count down side by side, so the write is held back by the longest, 500 ms, and
    // not by the sum of 1200 ms. Simulated requests take no time, which is why the match can be
    // exact.
    EXPECT_EQ(writes[0].timeUs - std::chrono::duration_cast<std::chrono::microseconds>(t0).count(), 500000);
    EXPECT_NE(h->settleAlarms[3], 0) << "slot 7 runs after the start";
    EXPECT_TRUE(sim().find("PCI58X2EX_0")->running());
}

TEST_F(DeviceTest, StatusPollsFollowTheRun)
{
    // The run script yields status 3 on the first poll and 2 on the second, where it halts. After
    // a restart it yields 3 again, then 0 with error value 0x30.
    configure("PCI58X2EX_0 pci type=QV5822 run=1,stop:2,1,end:0x30");
    JDI_HANDLE h = open("PCI0");
    // 1000 / 300 is 3.33, and periods are rounded up to whole microseconds.
    h->tckFrequencyKHz = 300; // one clock period is 4 microseconds
    ASSERT_EQ(JDI_StartController(h), 0u);
    const auto started = clk::now();
    std::uint32_t status = 99;
    ASSERT_EQ(JDI_GetControllerStatus(h, &status), 0u);
    EXPECT_EQ(status, 3u);
    EXPECT_EQ(clk::now() - started, 4us) << "the first poll waits one clock period";
    EXPECT_EQ(h->controlRegister & 3, 3u);
    ASSERT_EQ(JDI_GetControllerStatus(h, &status), 0u);
    EXPECT_EQ(status, 2u); // halted at a stop point
    // A halt keeps the run bits in the shadow register; only the finished run further down clears
    // them.
    EXPECT_EQ(h->controlRegister & 3, 3u);
    ASSERT_EQ(JDI_StartController(h), 0u);
    ASSERT_EQ(JDI_GetControllerStatus(h, &status), 0u);
    EXPECT_EQ(status, 3u);

    tovrel::clearCalls();
    ASSERT_EQ(JDI_GetControllerStatus(h, &status), 0u);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(h->controlRegister & 3, 0u) << "a finished run clears the run bits";
    // Entry 4 holds slot 15, which the finished run arms. Its number is kept to show that the next
    // poll uses the same alarm again.
    const std::uint16_t slot15 = h->settleAlarms[4];
    ASSERT_NE(slot15, 0);
    bool armed = false;
    // Six periods of 4 microseconds give the count of 24.
    for (const auto& c : tovrel::calls())
        armed = armed || (c.function == "alarm_set" && c.alarm == slot15 && c.value == 24);
    EXPECT_TRUE(armed) << "six clock periods";

    tovrel::clearCalls();
    ASSERT_EQ(JDI_GetControllerStatus(h, &status), 0u);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(h->settleAlarms[4], slot15);
    ASSERT_FALSE(tovrel::calls().empty());
    bool reset = false;
    for (const auto& c : tovrel::calls())
        reset = reset || (c.function == "alarm_reset" && c.alarm == slot15);
    EXPECT_TRUE(reset) << "a second poll re-arms the same alarm";

    std::uint32_t error = 0;
    ASSERT_EQ(JDI_GetError(h, &error), 0u);
    EXPECT_EQ(error, 0x30u);
    EXPECT_EQ(h->errorValue, 0x30u);

    // A memory read waits for slot 15 first.
    const auto before = clk::now();
    std::uint8_t byte = 0;
    ASSERT_EQ(JDI_ReadCtrlMemoryNa(h, 5, 1, &byte), 0u);
    EXPECT_EQ(h->settleAlarms[4], 0);
    // This is an upper bound because the alarm was already counting down when the read began.
    EXPECT_LE(clk::now() - before, 24us);
}

TEST_F(DeviceTest, WithoutFreeAlarmsTheSettleTimeIsWaitedAtOnce)
{
    configure("PCI58X2EX_0 pci type=QV5822 run=end:0");
    JDI_HANDLE h = open("PCI0");
    // With no alarm to allocate, a settle time cannot be left pending for a later call, so the
    // call that starts it has to sit it out.
    tovrel_set_free_alarms(0);
    auto t = clk::now();
    ASSERT_EQ(JDI_StartController(h), 0u);
    EXPECT_EQ(clk::now() - t, 1000us); // slot 7 at 1 kHz, waited inside the start
    // The entry stays 0, so later calls find nothing to wait for.
    EXPECT_EQ(h->settleAlarms[3], 0);
    t = clk::now();
    std::uint32_t status = 99;
    ASSERT_EQ(JDI_GetControllerStatus(h, &status), 0u);
    EXPECT_EQ(status, 0u);
    // At 1 kHz a period is 1000 microseconds: six make 6000 for slot 15, and two more plus 32 make
    // 2032.
    EXPECT_EQ(clk::now() - t, 6000us + 2032us); // slot 15, then two periods and 32 microseconds
}

TEST_F(DeviceTest, CloseWaitsForPendingSettleSlots)
{
    JDI_HANDLE h = open("PCI0");
    armSlot(h, 5, HRT_UNIT_MILLISECONDS, 500);
    armSlot(h, 0, HRT_UNIT_MILLISECONDS, 300);
    const auto t = clk::now();
    EXPECT_EQ(JDI_CloseController(h), 0u);
    // The handle is already closed; forgetting it here keeps TearDown from closing it a second
    // time.
    open_.clear();
    // Both alarms run at once, so closing takes 500 ms, not 800.
    EXPECT_EQ(clk::now() - t, 500ms);
    EXPECT_EQ(hrt_alarm_avail(), 32) << "every alarm was freed";
}

TEST_F(DeviceTest, BootWritesTheSelectionAndPulsesRegisterZero)
{
    JDI_HANDLE h = open("PCI0");
    // Puts a mode bit into the shadow of register 0, so that the test can tell whether the boot
    // pulse carries or alters it.
    ASSERT_EQ(JDI_SetRunMode(h, 4), 0u);
    sim().clearRequests();
    ASSERT_EQ(JDI_BootController(h, 2), 0u);
    EXPECT_EQ(writesTo(3), (std::vector<std::uint32_t>{16}));
    // The pulse is written without the mode bit 4, while the shadow keeps it.
    EXPECT_EQ(writesTo(0), (std::vector<std::uint32_t>{0, 2, 0}));
    EXPECT_EQ(h->controlRegister, 4u) << "the shadow is not changed";
    cs::Fault refuse;
    refuse.kind = cs::FaultKind::Refuse;
    refuse.code = kWriteRegister;
    refuse.index = 0;
    // Lets the first write to register 0 through and refuses the second, so the pulse breaks off
    // after its leading 0.
    refuse.skip = 1;
    sim().addFault(refuse);
    sim().clearRequests();
    EXPECT_EQ(JDI_BootController(h, 1), 10u);
    EXPECT_EQ(writesTo(0), (std::vector<std::uint32_t>{0})) << "the first failing write ends the boot";
}

TEST_F(DeviceTest, ModeSettersChangeOnlyTheirFieldInPlace)
{
    JDI_HANDLE h = open("PCI0");
    // Known starting shadows make each written value predictable. The cases run in order and build
    // on each other: "run mode again" starts from 0x5C, drops the field 0x0C and sets 0x04, giving
    // 0x54.
    h->controlRegister = 0;
    h->errorRegister = 0x25;
    h->modeRegister = 0x01;
    struct Case {
        const char* name;
        std::uint32_t (*set)(JDI_HANDLE, std::uint32_t);
        std::uint32_t argument;
        int index;
        std::uint32_t written;
    } cases[] = {
        {"run mode", JDI_SetRunMode, 0xFF, 0, 0x0C},
        {"repeater", JDI_SetRepeaterMode, 0x10, 0, 0x1C},
        {"image mode", JDI_SetImmMode, 0x40, 0, 0x5C},
        {"run mode again", JDI_SetRunMode, 0x04, 0, 0x54},
        {"VPP mode", JDI_SetVPPMode, 0x80, 1, 0xA5},
        {"clear error", JDI_ClearError, 0x20, 1, 0x85},
        {"TAP enable", JDI_SetTapEnable, 0xA5, 2, 0xA1},
        {"learn mode", JDI_SetLearnMode, 0xFF, 2, 0xA5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim().clearRequests();
        ASSERT_EQ(c.set(h, c.argument), 0u);
        EXPECT_EQ(writesTo(c.index), (std::vector<std::uint32_t>{c.written}));
    }
    sim().clearRequests();
    ASSERT_EQ(JDI_SetCntCounter(h), 0u);
    // Only bit 0x02 is added to the 0xA5 left by the last case.
    EXPECT_EQ(writesTo(2), (std::vector<std::uint32_t>{0xA7}));
    ASSERT_EQ(JDI_StopController(h), 0u);
    // Stopping leaves the mode bits of register 0 and the whole shadow of register 1 as they were.
    EXPECT_EQ(h->controlRegister, 0x54u);
    EXPECT_EQ(h->errorRegister, 0x85u);
}

TEST_F(DeviceTest, ModeGettersReadTheController)
{
    configure("PCI58X2EX_0 pci type=QV5822 button=1");
    JDI_HANDLE h = open("PCI0");
    ASSERT_EQ(JDI_SetTapEnable(h, 0x90), 0u);
    ASSERT_EQ(JDI_SetLearnMode(h, 0x04), 0u);
    std::uint32_t value = 0;
    ASSERT_EQ(JDI_GetTapEnable(h, &value), 0u);
    EXPECT_EQ(value, 0x90u);
    ASSERT_EQ(JDI_GetLearnMode(h, &value), 0u);
    EXPECT_EQ(value, 4u);
    ASSERT_EQ(JDI_GetButton(h, &value), 0u);
    EXPECT_EQ(value, 1u);
    // The three readings meet in one value: 0x90 from the TAP mask, 0x04 from the learn mode and
    // 0x01 from the button.
    EXPECT_EQ(h->modeValue & 0xF5, 0x95u);
    for (auto get : {JDI_GetTapEnable, JDI_GetLearnMode, JDI_GetButton, JDI_GetError, JDI_GetControllerStatus,
                     JDI_GetContModeCounter, JDI_GetCntrWaitTime}) {
        // A null result pointer gives 10 and a null handle gives 2, the same for each getter.
        EXPECT_EQ(get(h, nullptr), 10u);
        EXPECT_EQ(get(nullptr, &value), 2u);
    }
}

TEST_F(DeviceTest, WaitTimeReadsTheFlashVersionOnce)
{
    configure("PCI5820_0 pci type=QV5820 flash=0x47\nPCI58X2EX_0 pci type=QV5802 flash=0xB3");
    JDI_HANDLE qv5820 = open("PCI0,5820");
    std::uint32_t wait = 0;
    sim().clearRequests();
    ASSERT_EQ(JDI_GetCntrWaitTime(qv5820, &wait), 0u);
    EXPECT_EQ(wait, 640u);
    EXPECT_EQ(qv5820->flashVersion, 0x47);
    // Register 3 is set to 1 for the version read and then put back to 0.
    EXPECT_EQ(writesTo(3), (std::vector<std::uint32_t>{1, 0}));
    sim().clearRequests();
    ASSERT_EQ(JDI_GetCntrWaitTime(qv5820, &wait), 0u);
    EXPECT_TRUE(sim().requests().empty()) << "the version is cached";

    JDI_HANDLE qv58x2 = open("PCI0");
    cs::Fault refuse;
    refuse.kind = cs::FaultKind::Refuse;
    refuse.code = kReadRegister;
    refuse.index = 3;
    // The refusal hits one read only, so the second call below succeeds without the fault being
    // removed.
    sim().addFault(refuse);
    sim().clearRequests();
    EXPECT_EQ(JDI_GetCntrWaitTime(qv58x2, &wait), 1u);
    EXPECT_EQ(writesTo(3), (std::vector<std::uint32_t>{1, 0})) << "register 3 is put back after a failed read";
    // The failed read left no version cached, so this call asks the controller again.
    ASSERT_EQ(JDI_GetCntrWaitTime(qv58x2, &wait), 0u);
    EXPECT_EQ(wait, 1000u);
    EXPECT_EQ(qv58x2->flashVersion, 0xB3);
}
