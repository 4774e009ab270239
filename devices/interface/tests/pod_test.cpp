// TAP voltages over the pod serial line, TAP I/O pins, the pod extender and parallel mode.
#include "testsupport.h"

#include "internal.h"

#include <tovrel.h>

#include <cstdlib>

using namespace rostreltest;
using namespace std::chrono_literals;
using Kind = cs::PodCommand::Kind;

namespace {

// The bits of a value, most significant first.
std::vector<std::uint8_t> bitsOf(std::uint32_t value, int count)
{
    // bitsOf(6, 4) gives 0, 1, 1, 0. Bits above count are dropped.
    std::vector<std::uint8_t> bits;
    for (int i = count - 1; i >= 0; --i)
        bits.push_back(static_cast<std::uint8_t>((value >> i) & 1));
    return bits;
}

// Returns copies in the order sent, so the result outlives a later clearPodCommands().
std::vector<cs::PodCommand> commandsOf(cs::Controller* c, Kind kind)
{
    std::vector<cs::PodCommand> out;
    for (const auto& p : c->podCommands())
        if (p.kind == kind)
            out.push_back(p);
    return out;
}

// Sets the pod type and TAP kinds of the record as detection would.
void setPod(JDI_HANDLE h, std::int32_t podType, std::vector<std::uint8_t> kinds)
{
    // The record holds this table as a malloc block, so it is replaced with free and malloc, not
    // new. Free accepts the null of a record without a table. In the kinds, 255 marks an absent
    // TAP and 4 a fixed-level one.
    std::free(h->tapTypes);
    h->tapTypes = static_cast<std::uint8_t*>(std::malloc(kinds.size()));
    std::copy(kinds.begin(), kinds.end(), h->tapTypes);
    h->tapCount = static_cast<std::uint32_t>(kinds.size());
    h->podType = podType;
}

// Gives each test an open QV5822 whose simulated pod has TAP 4 missing. Tests then override the
// record with setPod, so the record and the simulated pod can differ on purpose.
class PodTest : public DeviceTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because configure and open rely on the simulation it
        // prepares.
        DeviceTest::SetUp();
        configure("PCI58X2EX_0 pci type=QV5822 pod=1 podstatus=0x43 taps=0,0,1,none\n");
        h = open("PCI0");
        c = sim().find("PCI58X2EX_0");
    }
    JDI_HANDLE h = nullptr;
    cs::Controller* c = nullptr;
};

} // namespace

TEST_F(PodTest, OutputAndThresholdLevelsGoOutAsNineteenBitCommands)
{
    c->clearPodCommands();
    sim().clearRequests();
    // The internal functions count TAPs from 0, the simulation and most JDI calls from 1, so index
    // 1 here is TAP 2 below.
    ASSERT_EQ(rostrel::setTapLevels(*h, 1, 3300, 1500), 0);
    const auto output = commandsOf(c, Kind::OutputLevel);
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].tap, 2);
    // The level sits in the low ten bits above two trailing zero bits. The value fits (3300 - 600)
    // / 4 = 675.
    EXPECT_EQ(output[0].bits, bitsOf((0x6400 + 675) * 4, 19));
    EXPECT_EQ(c->outputLevel(2), 675);
    const auto threshold = commandsOf(c, Kind::ThresholdLevel);
    ASSERT_EQ(threshold.size(), 1u);
    // The threshold has no offset: 1500 / 4 = 375.
    EXPECT_EQ(threshold[0].bits, bitsOf((0x6800 + 375) * 4, 19));
    // Select, two writes per bit, the mode register back: twice.
    const auto writes = writesTo(2);
    // Per command 1 select, 19 bits of two writes each and 1 restore make 40, so 80 for both.
    ASSERT_EQ(writes.size(), 2u * (1 + 38 + 1));
    // The select value holds the TAP index times 64, plus 9: 73 for index 1.
    EXPECT_EQ(writes[0], 1u * 64 + 9);
    EXPECT_EQ(writes[1], 73u);       // first bit 0, clock low
    EXPECT_EQ(writes[2], 73u + 32);  // clock high
    // Entry 0 is the select and entries 1 to 38 are the bits, so entry 39 is the restored mode
    // register.
    EXPECT_EQ(writes[39], h->modeRegister);

    // Limits: 999 mV writes nothing at all; above 3600 mV the level is cut to 750; thresholds
    // above 4094 mV are cut, negative ones taken as 0.
    sim().clearRequests();
    EXPECT_EQ(rostrel::setTapLevels(*h, 0, 999, 1500), 1);
    EXPECT_TRUE(sim().requests().empty());
    c->clearPodCommands();
    ASSERT_EQ(rostrel::setTapLevels(*h, 0, 5000, 5000), 0);
    // The cut to 3600 mV gives (3600 - 600) / 4 = 750, and 4094 / 4 rounds down to 1023, the
    // largest ten-bit value.
    EXPECT_EQ(c->outputLevel(1), 750);
    EXPECT_EQ(c->thresholdLevel(1), 1023);
    ASSERT_EQ(rostrel::setTapLevels(*h, 0, 3300, -400), 0);
    EXPECT_EQ(c->outputLevel(1), 675) << "a negative threshold must not reach the output level";
    EXPECT_EQ(c->thresholdLevel(1), 0);
}

TEST_F(PodTest, MeasurementReadsTheAdcBytes)
{
    setPod(h, 1, {0, 0, 0, 0});
    c->setMeasurement(1, 204, 94);
    std::uint32_t mv = 0, thr = 0;
    ASSERT_EQ(rostrel::readTapLevels(*h, 0, &mv, &thr), 0);
    // The byte is scaled by 4095 / 255: 204 gives 3276, and 94 gives 1509 after the fraction is
    // dropped.
    EXPECT_EQ(mv, 3276u);
    EXPECT_EQ(thr, 1509u);
    const auto out = commandsOf(c, Kind::MeasureOutput);
    ASSERT_EQ(out.size(), 1u);
    // Only the first eleven bits are compared, as they are the command itself.
    EXPECT_EQ(std::vector<std::uint8_t>(out[0].bits.begin(), out[0].bits.begin() + 11), bitsOf(0x4DF, 11));
    EXPECT_EQ(commandsOf(c, Kind::MeasureThreshold).size(), 1u);
    std::uint32_t v = 0, t = 0;
    ASSERT_EQ(JDI_GetTapVoltageEx(h, 1, &v, &t), 0u);
    // The exported call reports tenths of a volt and cuts the rest: 3276 mV becomes 32, 1509 mV
    // becomes 15.
    EXPECT_EQ(v, 32u);
    EXPECT_EQ(t, 15u);
    // The measurement follows what was programmed.
    ASSERT_EQ(JDI_AddNewTapInfo(h, 2, 25, 0x7FFFFFFF), 0u);
    ASSERT_EQ(JDI_SetTapVoltageEx(h), 0u);
    ASSERT_EQ(JDI_GetTapVoltageEx(h, 2, &v, &t), 0u);
    EXPECT_EQ(v, 24u); // 2496 mV: the ADC steps are 16 mV
    EXPECT_EQ(t, 11u);
    // TAP 2 is now fixed-level and TAP 5 does not exist. Both give 10.
    setPod(h, 1, {0, 4, 255, 1});
    EXPECT_EQ(JDI_GetTapVoltageEx(h, 2, &v, &t), 10u) << "fixed-level TAP";
    EXPECT_EQ(JDI_GetTapVoltageEx(h, 5, &v, &t), 10u);
}

TEST_F(PodTest, AddNewTapInfoByPodType)
{
    struct Step {
        std::int32_t podType;
        std::uint32_t tap;
        std::int32_t voltage, threshold;
        std::uint32_t result;
    };
    // Walks the linked list in order, so the comparisons also fix where a new entry goes.
    auto entries = [&] {
        std::vector<std::array<std::int32_t, 3>> out;
        for (const TapInfo* p = h->tapInfoList; p; p = p->next)
            out.push_back({std::int32_t(p->tapIndex), p->voltage, p->threshold});
        return out;
    };
    setPod(h, 1, {0, 0, 255, 1});
    EXPECT_EQ(JDI_AddNewTapInfo(h, 2, 33, 0x7FFFFFFF), 0u);
    // The list stores TAP 2 as index 1. The default threshold fits half the voltage with a ceiling
    // of 15: 33 gives 15, 25 gives 12, 18 gives 9.
    EXPECT_EQ(entries(), (std::vector<std::array<std::int32_t, 3>>{{1, 33, 15}}));
    EXPECT_EQ(JDI_AddNewTapInfo(h, 2, 25, 0x7FFFFFFF), 0u) << "a second add replaces in place";
    // 1899 mV is cut to 18 tenths, and the new entry goes behind the existing one.
    EXPECT_EQ(JDI_AddNewTapInfoMillivolt(h, 1, 1899, 0x7FFFFFFF), 0u);
    EXPECT_EQ(entries(), (std::vector<std::array<std::int32_t, 3>>{{1, 25, 12}, {0, 18, 9}}));
    // TAP 3 is absent and TAP 5 out of range, both 10. Voltages 9 and 37 lie just outside 10 to
    // 36, and thresholds 42 and -1 are out of range, all 12.
    const Step refused[] = {{1, 3, 33, 15, 10}, {1, 5, 33, 15, 10}, {1, 1, 9, 4, 12},
                            {1, 1, 37, 15, 12}, {1, 1, 33, 42, 12}, {1, 1, 33, -1, 12}};
    for (const auto& s : refused)
        EXPECT_EQ(JDI_AddNewTapInfo(h, s.tap, s.voltage, s.threshold), s.result) << s.tap << " " << s.voltage;
    EXPECT_EQ(entries().size(), 2u);

    // Entries belong to the old pod type and would otherwise show up in the next comparison.
    rostrel::freeTapInfoList(*h);
    setPod(h, 2, {1, 255, 0, 1});
    EXPECT_EQ(JDI_AddNewTapInfo(h, 0, 50, 0x7FFFFFFF), 0u);
    // TAP 0 stands for all TAPs, and the absent TAP 2 gets no entry. On this pod type 50 is cut to
    // 36, while 9 is still refused.
    EXPECT_EQ(entries(), (std::vector<std::array<std::int32_t, 3>>{{0, 36, 15}, {2, 36, 15}, {3, 36, 15}}));
    EXPECT_EQ(JDI_AddNewTapInfo(h, 0, 9, 4), 12u);

    rostrel::freeTapInfoList(*h);
    setPod(h, 0, {4, 4, 4, 4});
    // A pod of type 0 takes only TAP 0, so a single TAP is refused. Of the voltages tried, 25 is
    // refused, and 50 is stored with its threshold of 99 unchanged.
    EXPECT_EQ(JDI_AddNewTapInfo(h, 1, 33, 15), 11u);
    EXPECT_EQ(JDI_AddNewTapInfo(h, 0, 25, 15), 12u);
    EXPECT_EQ(JDI_AddNewTapInfo(h, 0, 50, 99), 0u);
    EXPECT_EQ(entries().size(), 4u);
    std::int32_t v = 0, t = 0;
    // JDI_GetTapInfo counts from 0, so 3 is the last of the four entries and 4 is out of range.
    ASSERT_EQ(JDI_GetTapInfo(h, 3, &v, &t), 0u);
    EXPECT_EQ(v, 50);
    EXPECT_EQ(t, 99);
    EXPECT_EQ(JDI_GetTapInfo(h, 4, &v, &t), 10u);

    // A fixed-level pod takes its level from the TAP supply select.
    sim().clearRequests();
    ASSERT_EQ(JDI_SetTapVoltageEx(h), 0u);
    EXPECT_EQ(writesTo(1).back() & 0x20, 0x20u);
    EXPECT_TRUE(c->tapSupply());
}

TEST_F(PodTest, SetTapVoltageChecksEachTapBeforeProgrammingIt)
{
    setPod(h, 1, {0, 0, 0, 0});
    DeviceInfo d{};
    d.podType = 1;
    d.tapKind[0] = d.tapKind[1] = 0;
    d.tapKind[2] = 4; // not programmed
    d.outputMaximum = 36;
    d.outputMinimum = 10;
    TapVoltageRequest q{};
    // Selects TAPs 1 to 3. TAP 3 is skipped because of its kind, so two output commands are
    // expected.
    q.tapMask = 0x7;
    q.voltage[0] = 33;
    q.voltage[1] = 25;
    q.voltage[2] = 30;
    q.threshold[0] = q.threshold[1] = q.threshold[2] = 15;
    c->clearPodCommands();
    tovrel::clearCalls();
    ASSERT_EQ(JDI_SetTapVoltage(h, &d, &q), 0u);
    const auto levels = commandsOf(c, Kind::OutputLevel);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].tap, 1);
    EXPECT_EQ(levels[1].tap, 2);
    EXPECT_NE(h->settleAlarms[1], 0) << "settle slot 1 runs after programming";

    q.voltage[1] = 37; // one step above word 14
    c->clearPodCommands();
    // The check runs TAP by TAP: TAP 1 is already sent when TAP 2 is refused, and it is not
    // undone.
    EXPECT_EQ(JDI_SetTapVoltage(h, &d, &q), 12u);
    EXPECT_EQ(commandsOf(c, Kind::OutputLevel).size(), 1u) << "TAP 1 stays programmed";
    // The device information now disagrees with the record's pod type 1, which is refused with 11
    // before the voltages matter.
    d.podType = 2;
    EXPECT_EQ(JDI_SetTapVoltage(h, &d, &q), 11u);
    EXPECT_EQ(JDI_SetTapVoltage(h, nullptr, &q), 2u);
    std::uint32_t v = 0, t = 0;
    EXPECT_EQ(JDI_GetTapVoltage(h, &d, 1, &v, &t), 11u);
}

TEST_F(PodTest, PinWriteWaitsFiveMillisecondsThenSendsTheWord)
{
    setPod(h, 1, {0, 0, 0, 0});
    c->clearPodCommands();
    ASSERT_EQ(JDI_SetTapIoPins(h, 1, 0x1, 0x1), 0u);
    const auto writes = commandsOf(c, Kind::PinWrite);
    ASSERT_EQ(writes.size(), 1u);
    // After six leading bits come the enables, inverted with pin 0 first, then the levels with pin
    // 0 first. Enable 0x1 goes out as 0,1,1,1 and level 0x1 as 1,0,0,0.
    EXPECT_EQ(writes[0].bits, (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(writes[0].firstClockUs - writes[0].selectUs, 5000);
    EXPECT_EQ(c->pinEnable(1), 0x1);
    EXPECT_EQ(c->pinLevel(1), 0x1);
    EXPECT_EQ(JDI_SetTapIoPins(h, 5, 1, 1), 10u);
    setPod(h, 1, {4, 0, 0, 0});
    EXPECT_EQ(JDI_SetTapIoPins(h, 1, 1, 1), 1u) << "fixed-level TAP";
    std::free(h->tapTypes);
    h->tapTypes = nullptr;
    EXPECT_EQ(JDI_SetTapIoPins(h, 2, 1, 1), 10u) << "no TAP table";
}

TEST_F(PodTest, PinReadTakesKindEnablesAndLevels)
{
    c->setPins(3, 0x8, 0x1); // TAP 3 answers kind code 1
    setPod(h, 1, {0, 0, 1, 0});
    c->clearPodCommands();
    // The kind starts at 9, a value that two bits cannot produce.
    std::uint32_t enable = 0, level = 0, kind = 9;
    ASSERT_EQ(rostrel::readTapIoPins(*h, 2, &enable, &level, &kind), 0);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(enable, 0x8u);
    EXPECT_EQ(level, 0x1u);
    const auto reads = commandsOf(c, Kind::PinExchange);
    ASSERT_EQ(reads.size(), 1u);
    // The command, then the ten bits read 0,1,1,1,1,0,1,0,0,0 sent back as they came.
    EXPECT_EQ(reads[0].bits, (std::vector<std::uint8_t>{0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(c->pinEnable(3), 0x8) << "a read leaves the pins as they are";
    ASSERT_EQ(JDI_GetTapIoPins(h, 3, &enable, &level), 0u);
    EXPECT_EQ(enable, 0x8u);
    EXPECT_EQ(level, 0x1u);
    // A TAP that does not answer reads all ones: kind code 3.
    ASSERT_EQ(rostrel::readTapIoPins(*h, 3, &enable, &level, &kind), 0);
    EXPECT_EQ(kind, 3u);
}

TEST_F(PodTest, ReadWritePinsChangesOnlyTheMaskedPins)
{
    setPod(h, 1, {0, 0, 0, 0});
    c->setPins(2, 0x3, 0x6);
    std::uint32_t result = 99;
    // An empty mask changes nothing and returns 0.
    ASSERT_EQ(JDI_RWTapIoPins(h, 2, 0, 0xF, 0xF, &result), 0u);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(c->pinEnable(2), 0x3);
    EXPECT_EQ(c->pinLevel(2), 0x6);
    ASSERT_EQ(JDI_RWTapIoPins(h, 2, 0x5, 0xF, 0x1, &result), 0u);
    // With mask 0x5, the old level 0x6 gives 0x6 & 0x5 = 0x4. The enables become (0x3 & ~0x5) |
    // 0x5 = 0x7 and the levels (0x6 & ~0x5) | 0x1 = 0x3.
    EXPECT_EQ(result, 0x4u) << "the masked pins' levels before the change";
    EXPECT_EQ(c->pinEnable(2), 0x7);
    EXPECT_EQ(c->pinLevel(2), 0x3);

    // A TAP number outside 1-4 is refused before any settle wait.
    const std::uint16_t alarm = hrt_alarm_alloc(HRT_UNIT_MILLISECONDS);
    hrt_alarm_set(alarm, 500, 0);
    h->settleAlarms[5] = alarm;
    const auto t0 = clk::now();
    EXPECT_EQ(JDI_RWTapIoPins(h, 5, 1, 1, 1, &result), 10u);
    EXPECT_EQ(clk::now(), t0);
    // The refused call must leave the alarm in place for the next valid one.
    EXPECT_EQ(h->settleAlarms[5], alarm);
    ASSERT_EQ(JDI_RWTapIoPins(h, 1, 1, 1, 1, &result), 0u);
    EXPECT_EQ(clk::now() - t0, 500ms + 5ms) << "slot 31 waited for, then the 5 ms of the pin read";
    setPod(h, 1, {255, 0, 0, 0});
    EXPECT_EQ(JDI_RWTapIoPins(h, 1, 1, 1, 1, &result), 11u);
}

TEST_F(PodTest, FourTapPinsUseTheDeviceInformation)
{
    DeviceInfo d{};
    d.podType = 1;
    d.tapKind[0] = d.tapKind[2] = 0;
    d.tapKind[1] = d.tapKind[3] = 0;
    c->setPins(1, 0x1, 0x1);
    c->setPins(2, 0xF, 0xF);
    c->setPins(3, 0x2, 0x0);
    c->clearPodCommands();
    // Starts with all bits set, to show that the nibbles of unselected TAPs are cleared.
    std::uint32_t enable = 0xFFFF, level = 0xFFFF;
    ASSERT_EQ(JDI_GetIoPins(h, &d, 0x5, &enable, &level), 0u);
    // Each TAP has one nibble, TAP 1 lowest. Mask 0x5 selects TAPs 1 and 3: 0x1 + (0x2 << 8) =
    // 0x0201. TAP 2 holds 0xF but is not read.
    EXPECT_EQ(enable, 0x0201u);
    EXPECT_EQ(level, 0x0001u);
    const auto reads = commandsOf(c, Kind::PinExchange);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].tap, 1);
    EXPECT_EQ(reads[1].tap, 3);
    // Mask 0xA selects TAPs 2 and 4, so TAP 2 takes enable 5 and level 3 from the second nibble.
    // The 9s in the levels belong to TAPs 1 and 3 and are ignored.
    ASSERT_EQ(JDI_SetIoPins(h, &d, 0xA, 0x5250, 0x3939), 0u);
    EXPECT_EQ(c->pinEnable(2), 0x5);
    EXPECT_EQ(c->pinLevel(2), 0x3);
    EXPECT_EQ(c->pinEnable(1), 0x1) << "TAP 1 not in the mask";
    EXPECT_EQ(commandsOf(c, Kind::PinWrite).size(), 2u);
    EXPECT_EQ(commandsOf(c, Kind::PinWrite)[1].tap, 4);
    d.podType = 0;
    EXPECT_EQ(JDI_SetIoPins(h, &d, 0xA, 0, 0), 11u);
    EXPECT_EQ(JDI_GetIoPins(h, &d, 0xA, &enable, &level), 11u);
}

TEST_F(PodTest, ExtenderIsSentOnlyWhenTheModeChanges)
{
    std::uint32_t mode = 0;
    setPod(h, 1, {0, 0, 0, 0});
    EXPECT_EQ(JDI_SetPodExtenderMode(h, 0), 11u) << "pod types 2 and 3 only";
    ASSERT_EQ(JDI_GetPodExtenderMode(h, &mode), 0u);
    // A pod of type 1 refuses the set call, yet the get call reports mode 1.
    EXPECT_EQ(mode, 1u);
    setPod(h, 2, {1, 1, 1, 1});
    ASSERT_EQ(JDI_GetPodExtenderMode(h, &mode), 0u);
    EXPECT_EQ(mode, 0xFFFFFFFFu) << "not set yet";
    c->clearPodCommands();
    ASSERT_EQ(JDI_SetPodExtenderMode(h, 0), 0u);
    ASSERT_EQ(JDI_SetPodExtenderMode(h, 0), 0u);
    // Two calls with the same mode send one command.
    ASSERT_EQ(commandsOf(c, Kind::Extender).size(), 1u);
    EXPECT_EQ(commandsOf(c, Kind::Extender)[0].bits, (std::vector<std::uint8_t>{1, 1, 0}));
    EXPECT_EQ(commandsOf(c, Kind::Extender)[0].tap, 4);
    ASSERT_EQ(JDI_SetPodExtenderMode(h, 1), 0u);
    EXPECT_EQ(commandsOf(c, Kind::Extender).size(), 2u) << "the same bits for every mode";
    ASSERT_EQ(JDI_GetPodExtenderMode(h, &mode), 0u);
    EXPECT_EQ(mode, 1u);
    // Register 2 ends with its value before the command and the pod-active bit of register 11.
    EXPECT_EQ(c->writtenRegister(2) & 1, 1);
    // With an unusable pod even reading the mode is refused.
    h->podType = -1;
    EXPECT_EQ(JDI_GetPodExtenderMode(h, &mode), 11u);
}

TEST_F(PodTest, ParallelMode)
{
    setPod(h, 0, {4, 4, 4, 4});
    EXPECT_EQ(JDI_EnableTapParallelMode(h, 1), 11u);
    setPod(h, 3, {1, 1, 1, 1});
    ASSERT_EQ(JDI_EnableTapParallelMode(h, 2), 0u);
    EXPECT_TRUE(c->parallelMode(2));
    // The input is raised before the write, because the write also returns its state in result.
    c->setParallelInput(true);
    std::uint32_t result = 0;
    sim().clearRequests();
    ASSERT_EQ(JDI_WriteTapParallelMode(h, 0x1A, &result), 0u);
    // One register write: the low four bits of 0x1A, A, end up in the upper half.
    EXPECT_EQ(writesTo(2), (std::vector<std::uint32_t>{0xA1}));
    EXPECT_EQ(result, 1u);
    ASSERT_EQ(JDI_DisableTapParallelMode(h, 2), 0u);
    EXPECT_FALSE(c->parallelMode(2));
    // TAP 0 does not mean all TAPs here, unlike in JDI_AddNewTapInfo.
    EXPECT_EQ(JDI_EnableTapParallelMode(h, 0), 10u);
}
