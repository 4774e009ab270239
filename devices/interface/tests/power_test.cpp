// Pod power, detection, activation, the controller reset and the test clock.
#include "testsupport.h"

#include "internal.h"

#include <tovrel.h>

#include <algorithm>

using namespace rostreltest;
using namespace std::chrono_literals;

namespace {

std::vector<cs::Request> writesOf(const std::vector<cs::Request>& log, int index)
{
    std::vector<cs::Request> out;
    for (const auto& r : log)
        if (r.action == cs::Action::WriteRegister && r.index == index && !r.refused)
            out.push_back(r);
    return out;
}

int readsOf(const std::vector<cs::Request>& log, int index)
{
    int n = 0;
    for (const auto& r : log)
        n += r.action == cs::Action::ReadRegister && r.index == index;
    return n;
}

} // namespace

TEST_F(DeviceTest, PowerOnSwitchesInTwoStagesUnlessAlreadyOn)
{
    configure("PCI58X2EX_0 pci type=QV5822 pod=1 taps=0,0,0,none\n");
    JDI_HANDLE h = open("PCI0");
    cs::Controller* c = sim().find("PCI58X2EX_0");
    sim().clearRequests();
    ASSERT_EQ(JDI_SetPodPowerOn(h), 0u);
    auto power = writesOf(sim().requests(), 11);
    ASSERT_EQ(power.size(), 2u);
    EXPECT_EQ(power[0].value, 1u);
    EXPECT_EQ(power[1].value, 3u);
    EXPECT_EQ(power[1].timeUs - power[0].timeUs, 400000);
    EXPECT_EQ(c->powerState(), 3);
    EXPECT_EQ(h->podType, 1);
    ASSERT_EQ(h->tapCount, 4u);
    EXPECT_EQ(h->tapTypes[3], 255);
    EXPECT_EQ(h->errorRegister & 0x20, 0x20u);
    EXPECT_TRUE(c->tapSupply());
    EXPECT_EQ(h->settleAlarms[0], 0) << "detection waited for slot 0";

    // Already on: nothing is written to register 11, the pod is only detected again.
    sim().clearRequests();
    h->podType = -2;
    ASSERT_EQ(JDI_SetPodPowerOn(h), 0u);
    EXPECT_TRUE(writesOf(sim().requests(), 11).empty());
    EXPECT_EQ(h->podType, 1);

    std::uint32_t off = 9, active = 9;
    ASSERT_EQ(JDI_PodPowered(h, &off), 0u);
    EXPECT_EQ(off, 0u);
    ASSERT_EQ(JDI_ActivatePod(h, 0), 0u);
    ASSERT_EQ(JDI_PodActivated(h, &active), 0u);
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(JDI_PodActivated(h, nullptr), 2u);
    ASSERT_EQ(JDI_DeActivatePod(h), 0u);
    ASSERT_EQ(JDI_PodActivated(h, &active), 0u);
    EXPECT_EQ(active, 0u);

    // Off: pod and TAPs are forgotten; a powered-off pod is reported and not detected.
    ASSERT_EQ(JDI_SetPodPowerOff(h), 0u);
    EXPECT_EQ(c->powerState(), 0);
    EXPECT_EQ(h->podType, -2);
    EXPECT_EQ(h->tapTypes, nullptr);
    EXPECT_EQ(h->podExtenderMode, 1u);
    EXPECT_FALSE(c->tapSupply());
    sim().clearRequests();
    ASSERT_EQ(JDI_PodPowered(h, &off), 0u);
    EXPECT_EQ(off, 1u);
    EXPECT_EQ(h->podType, -2);
    EXPECT_EQ(sim().requests().size(), 1u);
}

TEST_F(DeviceTest, PodTypeFromThePodCode)
{
    struct Case {
        const char* config;
        std::int32_t podType;
        std::vector<std::uint8_t> taps;
    } cases[] = {
        {"PCI58X2EX_0 pci type=QV5822 pod=3 podstatus=3\n", -1, {255, 255, 255, 255}},
        {"PCI58X2EX_0 pci type=QV5822 pod=2 podstatus=3 taps=0,1,0,1\n", 1, {0, 0, 0, 0}},
        {"PCI58X2EX_0 pci type=QV5822 pod=2 podstatus=3 taps=1,1,none,1\n", 2, {1, 1, 255, 1}},
        {"PCI58X2EX_0 pci type=QV5822 pod=1 podext=2 podstatus=3 taps=1,1,1,1\n", 2, {1, 1, 1, 1}},
        {"PCI58X2EX_0 pci type=QV5822 pod=0 podstatus=3\n", 0, {4, 4, 4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        closeAll();
        configure(c.config);
        JDI_HANDLE h = open("PCI0");
        ASSERT_EQ(JDI_SetPodPowerOn(h), 0u);
        EXPECT_EQ(h->podType, c.podType);
        ASSERT_EQ(h->tapCount, 4u);
        EXPECT_EQ(std::vector<std::uint8_t>(h->tapTypes, h->tapTypes + 4), c.taps);
        EXPECT_FALSE(sim().find("PCI58X2EX_0")->extenderSwitched()) << "the extender is set back";
    }
}

// A pod whose extender a stopped client left switched (between the switch of the detection and its
// way back; the mode is not kept on the controller) reads pod code 3 at the next open: it is switched
// over once, read again and detected as it is, and left as it was before the stopped run. (A pod of
// code 3, which stays unusable (-1) and is switched back, is the first row of PodTypeFromThePodCode.)
TEST_F(DeviceTest, APodLeftSwitchedByAStoppedRunIsDetectedAgain)
{
    struct Case {
        const char* config;
        std::int32_t podType;
    } cases[] = {
        {"PCI58X2EX_0 pci type=QV5822 pod=1 podext=3 podstatus=3 taps=1,1,1,1\n", 3},
        {"PCI58X2EX_0 pci type=QV5822 pod=2 podext=3 podstatus=3 taps=1,1,none,1\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        closeAll();
        configure(c.config);
        JDI_HANDLE first = open("PCI0");
        ASSERT_EQ(JDI_SetPodPowerOn(first), 0u);
        EXPECT_EQ(first->podType, c.podType);
        // The stopped run: the extender switched, the client gone before it switched it back.
        ASSERT_EQ(rostrel::setPodExtender(*first, first->podExtenderMode == 0 ? 1 : 0), 0);
        ASSERT_TRUE(sim().find("PCI58X2EX_0")->extenderSwitched());
        JDI_CloseController(first);
        open_.erase(std::find(open_.begin(), open_.end(), first));
        JDI_HANDLE next = open("PCI0");
        ASSERT_EQ(JDI_SetPodPowerOn(next), 0u);
        EXPECT_EQ(next->podType, c.podType);
        EXPECT_FALSE(sim().find("PCI58X2EX_0")->extenderSwitched()) << "the pod is as it was before the stopped run";
    }
}

// A served QV5822 whose pod has an extender, and clients stopped at every request of their open
// (the controller closes the connection there: the request is not carried out, as when the client is
// killed just before it): the pod keeps what the stopped client left (an extender switched, a serial
// transfer half sent, register 2 in its transfer state), and each next open of the good board
// detects the pod as a fresh controller's first open does, leaves the pod as it was before the
// stopped open and can use its TAPs.
TEST_F(DeviceTest, EveryStopDuringAServedOpenLeavesThePodUsableForTheNext)
{
    configure("net-a eth type=QV5822 address=127.0.0.1 pod=1 podext=3\n");
    startNetwork();
    cs::Controller* c = sim().find("net-a");
    struct Pod {
        std::uint8_t mode;
        bool extender, transfer;
        std::vector<int> pins;
        bool operator==(const Pod&) const = default;
    };
    auto pod = [&] {
        while (sim().pumpNetwork()) {
        } // the last writes of a closed client (a write is not answered)
        Pod p{c->writtenRegister(2), c->extenderSwitched(), c->serialTransferOpen(), {}};
        for (int t = 1; t <= 4; ++t)
            p.pins.push_back(c->pinEnable(t) << 4 | c->pinLevel(t));
        return p;
    };
    // The open of a run (as the QV58x2 runner opens): open, pod power and detection, activation; a
    // run on the board then reads the pins of every TAP.
    auto openRun = [](std::vector<std::uint8_t>* taps, bool useTaps) -> std::int32_t {
        std::uint32_t error = 99;
        JDI_HANDLE h = JDI_OpenController("ETH127.0.0.1", &error);
        if (!h)
            return -100;
        std::int32_t type = -101;
        if (JDI_SetPodPowerOn(h) == 0 && JDI_ActivatePod(h, 0) == 0) {
            type = h->podType;
            taps->assign(h->tapTypes, h->tapTypes + h->tapCount);
            for (std::uint32_t t = 1; useTaps && t <= 4; ++t) {
                std::uint32_t enable = 9, level = 9;
                if (JDI_GetTapIoPins(h, t, &enable, &level) != 0 || enable != 0 || level != 0)
                    type = -102;
            }
        }
        JDI_CloseController(h);
        return type;
    };
    auto messages = [&](bool refused) {
        std::size_t n = 0;
        for (const cs::Request& r : sim().requests())
            n += r.operation == "message" && r.refused == refused;
        return n;
    };

    std::vector<std::uint8_t> taps;
    ASSERT_EQ(openRun(&taps, false), 1); // the first powers the pod; the others find it powered
    while (sim().pumpNetwork()) {
    }
    sim().clearRequests();
    ASSERT_EQ(openRun(&taps, false), 1);
    ASSERT_EQ(taps, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    while (sim().pumpNetwork()) {
    }
    const std::size_t requests = messages(false);
    ASSERT_GT(requests, 100u);
    ASSERT_EQ(openRun(&taps, true), 1);
    const Pod before = pod();
    ASSERT_FALSE(before.extender);
    ASSERT_FALSE(before.transfer);

    int leftSwitched = 0, leftInTransfer = 0;
    for (std::size_t n = 0; n < requests; ++n) {
        SCOPED_TRACE("stopped at request " + std::to_string(n));
        sim().clearRequests();
        sim().addFault({cs::FaultKind::ClosePeer, "message", 0, -1, int(n), 1});
        std::vector<std::uint8_t> ignored;
        openRun(&ignored, false); // a write is not answered: a stop at the last ones goes unnoticed
        while (sim().pumpNetwork()) {
        }
        ASSERT_EQ(messages(true), 1u) << "the stopped open ended at its request";
        sim().clearFaults();
        leftSwitched += c->extenderSwitched();
        leftInTransfer += c->serialTransferOpen();
        taps.clear();
        ASSERT_EQ(openRun(&taps, true), 1);
        EXPECT_EQ(taps, (std::vector<std::uint8_t>{0, 0, 0, 0}));
        EXPECT_EQ(pod(), before) << "the pod as it was before the stopped open";
    }
    // The stops met the states that matter.
    EXPECT_GT(leftSwitched, 0);
    EXPECT_GT(leftInTransfer, 0);
}

TEST_F(DeviceTest, PowerOffWaitsAtSlowClocks)
{
    configure("PCI58X2EX_0 pci type=QV5822 podstatus=3\n");
    JDI_HANDLE h = open("PCI0");
    for (auto [khz, wait] : {std::pair{50, 5000us}, std::pair{100, 0us}}) {
        h->tckFrequencyKHz = khz;
        sim().clearRequests();
        const auto t0 = clk::now();
        ASSERT_EQ(JDI_SetPodPowerOff(h), 0u);
        const auto writes = writesOf(sim().requests(), 11);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(std::chrono::microseconds(writes[0].timeUs) - std::chrono::duration_cast<std::chrono::microseconds>(t0),
                  wait)
            << khz;
    }
}

TEST_F(DeviceTest, Qv5820PodDetectionUsesTheBoardLoop)
{
    configure("PCI5820_0 pci type=QV5820 loop=rotate pod=1\nisa5820 isa type=QV5820 driver=old loop=echo taps=none,none,none,none\n"
              "Usb5820_0 usb type=QV5820 loop=invert pod=1 taps=0,0,0,0\n");
    JDI_HANDLE h = open("PCI0,5820");
    std::uint32_t off = 9;
    sim().clearRequests();
    ASSERT_EQ(JDI_PodPowered(h, &off), 0u);
    EXPECT_EQ(off, 0u);
    EXPECT_EQ(h->podType, 0);
    EXPECT_EQ(readsOf(sim().requests(), 3), 0) << "no register 3 read";
    EXPECT_EQ(h->tapTypes[0], 4);
    std::uint32_t state = 9;
    ASSERT_EQ(JDI_BoardValid(h, 0, &state), 0u);
    EXPECT_EQ(state, 0u);

    JDI_HANDLE isa = open("ISA0,5820");
    ASSERT_EQ(JDI_BoardValid(isa, 0, &state), 0u);
    EXPECT_EQ(state, 1u);
    ASSERT_EQ(JDI_PodPowered(isa, &off), 0u);
    EXPECT_EQ(isa->podType, -2) << "on ISA nothing more is known";

    JDI_HANDLE usb = open("USB0,5820");
    ASSERT_EQ(JDI_BoardValid(usb, 0, &state), 0u);
    EXPECT_EQ(state, 2u);
    ASSERT_EQ(JDI_PodPowered(usb, &off), 0u);
    EXPECT_EQ(usb->podType, 1);
    EXPECT_EQ(usb->tapTypes[2], 0);
}

TEST_F(DeviceTest, ResetLoadsAndRunsTheResetProgram)
{
    configure("PCI58X2EX_0 pci type=QV5822 podstatus=0x43 run=3\n");
    JDI_HANDLE h = open("PCI0");
    cs::Controller* c = sim().find("PCI58X2EX_0");
    h->podType = 1;
    h->errorRegister = 0xFF;
    h->modeRegister = 0xF1;
    h->controlRegister = 0x0F;
    ASSERT_EQ(JDI_ResetController(h), 0u);
    std::vector<std::uint8_t> program;
    auto run = [&](std::uint8_t v, int n) { program.insert(program.end(), std::size_t(n), v); };
    run(0x81, 2), run(0xF1, 1), run(0x85, 1), run(0x81, 13), run(0xF3, 1), run(0x85, 1), run(0x81, 13);
    run(0xB1, 1), run(0x81, 10), run(0xB5, 1), run(0x81, 10), run(0xB3, 1), run(0x81, 30), run(0xB7, 1);
    run(0x81, 30), run(0xC7, 2), run(0x81, 5);
    ASSERT_EQ(program.size(), 123u);
    EXPECT_EQ(c->memory(0, 0, 123), program);
    EXPECT_EQ(c->runsStarted(), 1);
    EXPECT_FALSE(c->running());
    EXPECT_EQ(c->counter(0), 0u);
    EXPECT_EQ(h->errorRegister, 0x20u);
    EXPECT_EQ(h->modeRegister, 0x01u);
    EXPECT_EQ(h->controlRegister, 0u);
    EXPECT_EQ(h->podType, -2);
    EXPECT_EQ(JDI_ResetSystem(h), 0u);
    EXPECT_EQ(c->runsStarted(), 2);

    // Activation runs the program only below flash version 179.
    ASSERT_EQ(JDI_ActivatePod(h, 1), 0u);
    EXPECT_EQ(c->runsStarted(), 3);
    h->flashVersion = 179;
    ASSERT_EQ(JDI_ActivatePod(h, 1), 0u);
    EXPECT_EQ(c->runsStarted(), 3);
}

TEST_F(DeviceTest, ResetFailsWhenTheControllerNeverStops)
{
    configure("PCI58X2EX_0 pci type=QV5822 run=never\n");
    JDI_HANDLE h = open("PCI0");
    sim().setRequestTime(std::chrono::milliseconds(1));
    const auto t0 = clk::now();
    EXPECT_EQ(JDI_ResetController(h), 10u);
    const auto spent = clk::now() - t0;
    EXPECT_GT(spent, 10s);
    EXPECT_LT(spent, 10s + 300ms);
}

TEST_F(DeviceTest, SwitchOffBoardClearsActiveAndEnables)
{
    configure("PCI58X2EX_0 pci type=QV5822 podstatus=3\n");
    JDI_HANDLE h = open("PCI0");
    ASSERT_EQ(JDI_SetTapEnable(h, 0xF0), 0u);
    ASSERT_EQ(JDI_ActivatePod(h, 0), 0u);
    const std::uint32_t shadow = h->modeRegister;
    ASSERT_EQ(JDI_SwitchOffBoard(h), 0u);
    EXPECT_EQ(sim().find("PCI58X2EX_0")->writtenRegister(2), 0);
    EXPECT_EQ(h->modeRegister, shadow);
}

TEST_F(DeviceTest, EnableAndDisablePodFromDeviceInformation)
{
    configure("PCI58X2EX_0 pci type=QV5822 pod=1\n");
    JDI_HANDLE h = open("PCI0");
    cs::Controller* c = sim().find("PCI58X2EX_0");
    std::uint32_t result = 0;
    DeviceInfo* d = JDI_CreateDeviceInfo(h, &result);
    ASSERT_NE(d, nullptr);
    tovrel::clearCalls();
    sim().clearRequests();
    ASSERT_EQ(JDI_EnablePod(h, d, 0), 0u);
    EXPECT_EQ(c->powerState(), 3);
    EXPECT_EQ(d->podType, 1);
    EXPECT_EQ(h->podType, -2) << "the record's pod is not touched";
    EXPECT_EQ(h->errorRegister, 0x20u);
    auto power = writesOf(sim().requests(), 11);
    ASSERT_EQ(power.size(), 2u);
    EXPECT_EQ(power[1].timeUs - power[0].timeUs, 300000);
    ASSERT_EQ(JDI_DisablePod(h, d), 0u);
    EXPECT_EQ(c->powerState(), 0);
    d->controllerType = 0;
    sim().clearRequests();
    EXPECT_EQ(JDI_EnablePod(h, d, 0), 0u);
    EXPECT_TRUE(sim().requests().empty());
    d->controllerType = 7;
    EXPECT_EQ(JDI_EnablePod(h, d, 0), 1u);
    JDI_DestroyDeviceInfo(h, d);
}

// ---- test clock ----------------------------------------------------------------------------------

TEST_F(DeviceTest, ClockOfTheQv58x2)
{
    JDI_HANDLE h = open("PCI0");
    cs::Controller* c = sim().find("PCI58X2EX_0");
    struct Case {
        std::uint32_t mode;
        std::int32_t khz;
        std::uint8_t r6, r7;
        std::uint32_t readBack;
        double exact;
    } cases[] = {{0, 10000, 199, 2, 10000, 10000},   {0, 40000, 199, 0, 40000, 40000}, {0, 1, 81, 14, 1, 1.0009765625},
                 {0, 2, 162, 14, 1, 1.98974609375}, {0, 33333, 165, 0, 33200, 33200}, {1, 10000, 199, 15, 312, 312.5}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.khz);
        ASSERT_EQ(JDI_SetCtrlFrequency(h, k.mode, k.khz), 0u);
        EXPECT_EQ(c->writtenRegister(6), k.r6);
        EXPECT_EQ(c->writtenRegister(7), k.r7);
        EXPECT_DOUBLE_EQ(c->clockKHz(), k.exact);
        std::uint32_t back = 0;
        ASSERT_EQ(JDI_GetCurrentFrequency(h, &back), 0u);
        EXPECT_EQ(back, k.readBack);
        EXPECT_EQ(h->tckFrequencyKHz, k.khz);
        EXPECT_NE(h->settleAlarms[2], 0) << "settle slot 3";
    }
    EXPECT_EQ(JDI_SetCtrlFrequency(h, 0, 50000), 0u);
    EXPECT_EQ(h->tckFrequencyKHz, 40000);
    EXPECT_EQ(c->writtenRegister(6), 199);
    EXPECT_EQ(JDI_SetCtrlFrequency(h, 0, 0), 11u);
    EXPECT_EQ(h->tckFrequencyKHz, 40000);

    // Checking writes only what differs.
    ASSERT_EQ(JDI_CheckCtrlFrequency(h, 0, 25000), 0u);
    sim().clearRequests();
    tovrel::clearCalls();
    ASSERT_EQ(JDI_CheckCtrlFrequency(h, 0, 25000), 0u);
    EXPECT_TRUE(writesTo(6).empty());
    EXPECT_TRUE(writesTo(7).empty());
    EXPECT_EQ(readsOf(sim().requests(), 7), 1);
    EXPECT_TRUE(tovrel::calls().empty()) << "no settle timer";
}

TEST_F(DeviceTest, ClockOfTheQv5820)
{
    JDI_HANDLE h = open("PCI0,5820");
    cs::Controller* c = sim().find("PCI5820_0");
    struct Case {
        std::int32_t khz;
        std::uint8_t range, divider;
        std::uint32_t readBack;
    } cases[] = {{12345, 1, 10, 12300}, {25000, 0, 6, 25000}, {100, 7, 128, 100}, {6300, 1, 130, 6300}};
    for (const auto& k : cases) {
        ASSERT_EQ(JDI_SetCtrlFrequency(h, 1, k.khz), 0u);
        EXPECT_EQ(c->writtenRegister(7), 8 + k.range) << k.khz;
        EXPECT_EQ(c->writtenRegister(6), k.divider) << k.khz;
        std::uint32_t back = 0;
        ASSERT_EQ(JDI_GetCurrentFrequency(h, &back), 0u);
        EXPECT_EQ(back, k.readBack);
    }
    // Every multiple of 100 kHz goes to the registers and back unchanged, and is the clock that
    // the controller makes of them.
    for (std::int32_t khz = 100; khz <= 25000; khz += 100) {
        ASSERT_EQ(JDI_SetCtrlFrequency(h, 0, khz), 0u);
        std::uint32_t back = 0;
        ASSERT_EQ(JDI_GetCurrentFrequency(h, &back), 0u);
        ASSERT_EQ(back, std::uint32_t(khz));
        ASSERT_DOUBLE_EQ(c->clockKHz(), khz);
    }
    EXPECT_EQ(JDI_SetCtrlFrequency(h, 0, 50), 11u);
    EXPECT_EQ(JDI_SetCtrlFrequency(h, 0, 30000), 0u);
    EXPECT_EQ(h->tckFrequencyKHz, 25000);
}

TEST_F(DeviceTest, ClockRegistersOnEveryTransport)
{
    useVxiLibrary("session");
    startNetwork();
    for (const char* text : {"ISA0,5820", "FW0", "USB1", "VXIPCI0,16,5820", "ETH127.0.0.1"}) {
        SCOPED_TRACE(text);
        JDI_HANDLE h = open(text);
        ASSERT_EQ(JDI_SetCtrlFrequency(h, 0, 6300), 0u);
        std::uint32_t back = 0;
        ASSERT_EQ(JDI_GetCurrentFrequency(h, &back), 0u);
        EXPECT_EQ(back, 6300u);
        ASSERT_EQ(JDI_SetContModeCounter(h, 0x1234), 0u);
        std::uint32_t count = 0;
        ASSERT_EQ(JDI_GetContModeCounter(h, &count), 0u);
        EXPECT_EQ(count, 0x1234u) << "the counter is not the clock";
        ASSERT_EQ(JDI_GetCurrentFrequency(h, &back), 0u);
        EXPECT_EQ(back, 6300u);
    }
}
