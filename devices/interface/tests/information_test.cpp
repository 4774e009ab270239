// Controller, pod and TAP information, device information records and identification.
#include "testsupport.h"

#include "internal.h"

#include <cstdlib>

using namespace rostreltest;

namespace {

constexpr std::uint32_t KiB = 1024, MiB = 1024 * 1024;

// Register 3 writes of the identification selectors (6 controller, 7 selected device).
int idSelections(const std::vector<std::uint32_t>& writes)
{
    // Comparison and || bind tighter than +=, so a write adds 1 when it matches and 0 otherwise:
    // the writes 6, 0, 7 give 2.
    int n = 0;
    for (auto v : writes)
        n += v == 6 || v == 7;
    return n;
}

// The 1-Wire ROM CRC-8, written out bit by bit from its polynomial x^8 + x^5 + x^4 + 1.
std::uint8_t crc8(const std::uint8_t* b, int n)
{
    // Starts from 0 and takes each byte lowest bit first, which is why the register shifts right.
    // For the single byte 0x01 the first bit makes it 0x8C, and after all eight bits it is 0x5E.
    std::uint8_t crc = 0;
    for (int i = 0; i < n; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            // The bit fed back is the data bit combined with the register's lowest bit. It has to
            // be taken before the shift on the next step, which discards that bit.
            const int in = ((b[i] >> bit) & 1) ^ (crc & 1);
            crc >>= 1;
            if (in)
                crc ^= 0x8C; // x^8 + x^5 + x^4 + 1, reflected
        }
    return crc;
}

} // namespace

// Asks a QV5820 for everything the information calls offer. Its fixed answers must come without
// selecting an identification device through register 3, even when the request asks for serial
// numbers.
TEST_F(DeviceTest, InformationOfAQv5820)
{
    JDI_HANDLE h = open("PCI0,5820");
    std::int32_t lo = 0, hi = 0;
    ASSERT_EQ(JDI_GetFrequencyRange(h, &lo, &hi), 0u);
    EXPECT_EQ(lo, 100);
    EXPECT_EQ(hi, 25000);
    // Indexed by the memory kind passed to JDI_GetMemorySize; entry 2 is the image memory, which
    // the information request reports again in MiB.
    const std::uint32_t sizes[6] = {256 * KiB, 512 * KiB, 4 * MiB, 512 * KiB, 512 * KiB, 512 * KiB};
    // Runs one step past the table on purpose: kind 6 is accepted with result 0 and a size of 0.
    // Because bytes starts at 99, that 0 must have been written by the call.
    for (std::uint32_t kind = 0; kind < 7; ++kind) {
        std::uint32_t bytes = 99;
        ASSERT_EQ(JDI_GetMemorySize(h, kind, &bytes), 0u);
        EXPECT_EQ(bytes, kind < 6 ? sizes[kind] : 0u) << kind;
    }
    sim().clearRequests();
    ControllerInfoRequest q{};
    // Sets bits 0 to 14. The answer mask tells which of them were filled in, so a caller has to
    // test it before using a field: here bits 6 to 13 (0x3FC0) stay clear although they were asked
    // for.
    q.requestMask = 0x7FFF;
    ASSERT_EQ(JDI_ControllerInfoNew(h, &q), 0u);
    EXPECT_EQ(q.answerMask & 0x3FC0, 0u) << "no serial numbers, versions or transceiver";
    EXPECT_EQ(idSelections(writesTo(3)), 0);
    EXPECT_TRUE(q.answerMask & 0x4000);
    EXPECT_EQ(q.imageMemoryMiB, 4u);
    EXPECT_EQ(q.controllerType, 0);
    std::int32_t type = 9;
    ASSERT_EQ(JDI_GetControllerType(h, &type), 0u);
    EXPECT_EQ(type, 0);
    std::uint32_t kind = 9, number = 9, useful = 0;
    // The last output pointer may be null; the other two values are still delivered.
    ASSERT_EQ(JDI_GetInterfaceType(h, &kind, &number, nullptr), 0u);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(number, 0u);
    ASSERT_EQ(JDI_BufferingUseful(h, &useful), 0u);
    EXPECT_EQ(useful, 1u);
}

// Opens three controllers that differ in type and flash version and compares the sizes of kinds 0,
// 2 and 5 with a table. The image size is then read a second way, through the information request,
// and both have to agree.
TEST_F(DeviceTest, MemorySizesFollowTheFlashVersion)
{
    configure("PCI58X2EX_0 pci type=QV5802 flash=0xB3\nPCI58X2EX_1 pci type=QV5822 flash=0xD5\n"
              "PCI58X2EX_2 pci type=QV5812 flash=0xC4\n");
    struct Case {
        const char* text;
        std::uint32_t program, image, vectors;
    } cases[] = {{"PCI0", 4 * MiB, 0, 1 * MiB}, {"PCI1", 8 * MiB, 16 * MiB, 2 * MiB}, {"PCI2", 4 * MiB, 8 * MiB, 2 * MiB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JDI_HANDLE h = open(c.text);
        // The image size starts at 99 because PCI0 is expected to answer 0; a start value of 0
        // would hide an output that was never written.
        std::uint32_t program = 0, image = 99, vectors = 0;
        ASSERT_EQ(JDI_GetMemorySize(h, 0, &program), 0u);
        ASSERT_EQ(JDI_GetMemorySize(h, 2, &image), 0u);
        ASSERT_EQ(JDI_GetMemorySize(h, 5, &vectors), 0u);
        EXPECT_EQ(program, c.program);
        EXPECT_EQ(image, c.image);
        EXPECT_EQ(vectors, c.vectors);
        ControllerInfoRequest q{};
        // Bit 14 alone asks for the image memory and brings no other bit along, unlike the TAP
        // bits in the next test. The field is in MiB, so 16 MiB shifted right by 20 gives 16, and
        // PCI0 must replace the 77 with 0.
        q.requestMask = 0x4000;
        q.imageMemoryMiB = 77;
        ASSERT_EQ(JDI_ControllerInfoNew(h, &q), 0u);
        EXPECT_EQ(q.answerMask, 0x4000u);
        EXPECT_EQ(q.imageMemoryMiB, c.image >> 20);
    }
    // The flash version is read once and kept.
    JDI_HANDLE h = open_.front();
    sim().clearRequests();
    std::uint32_t bytes = 0;
    // Kind 1 was not asked for in the loop, so its size cannot come from an earlier answer for the
    // same kind; the empty list of register 3 writes shows that no new flash reading was started.
    ASSERT_EQ(JDI_GetMemorySize(h, 1, &bytes), 0u);
    EXPECT_TRUE(writesTo(3).empty());
}

TEST_F(DeviceTest, RequestOnAPoweredActivatedPodRunsDetection)
{
    configure("PCI58X2EX_0 pci type=QV5822 pod=1 podstatus=0x43 taps=0,0,none,0\n");
    JDI_HANDLE h = open("PCI0");
    // Opening does not look at the pod: the type stays -2 until something asks for it, even though
    // this pod is already powered and activated.
    ASSERT_EQ(h->podType, -2);
    ControllerInfoRequest q{};
    // Bit 2 asks for the first TAP only. The answer 0x6 also carries bit 1, since the pod type is
    // found on the way, and detection fills in all four TAPs of the handle at once.
    q.requestMask = 0x4;
    ASSERT_EQ(JDI_ControllerInfoNew(h, &q), 0u);
    EXPECT_EQ(q.answerMask, 0x6u);
    EXPECT_EQ(q.podType, 1);
    EXPECT_EQ(q.tapKind[0], 0);
    EXPECT_EQ(h->tapCount, 4u);
    // Bits 2 to 5 stand for the four TAPs. The third is configured as none and reads as kind -1,
    // which differs from kind 0, a TAP that answered.
    q.requestMask = 0x3C;
    ASSERT_EQ(JDI_ControllerInfoNew(h, &q), 0u);
    EXPECT_EQ(q.tapKind[2], -1);
    EXPECT_EQ(q.tapKind[3], 0);

    // Serial numbers of the pod: only the TAPs that answer; the others' bits stay clear.
    q = {};
    // Bits 6, 9, 10, 11 and 13. The answer repeats them and adds bit 1, which was not requested.
    q.requestMask = 0x2C40 | 0x200;
    ASSERT_EQ(JDI_ControllerInfoNew(h, &q), 0u);
    EXPECT_EQ(q.answerMask, 0x2C42u | 0x200u);
    const auto code = sim().find("PCI58X2EX_0")->romCode(cs::IdDevice::Pod4);
    // Element 1 of a serial pair holds the first four ROM bytes, lowest byte first. Byte 3 is cast
    // before its shift because a promoted int could not hold a value of 0x80 or more shifted by
    // 24.
    EXPECT_EQ(q.podSerial[3][1], std::uint32_t(code[0]) | code[1] << 8 | code[2] << 16 | std::uint32_t(code[3]) << 24);
    EXPECT_NE(q.controllerSerial[0] | q.controllerSerial[1], 0u);
    EXPECT_NE(q.transceiverSerial[0], 0u);

    // Not activated: no TAP detection, no TAP bits.
    JDI_CloseController(h);
    // The handle was closed by hand, so the list is emptied as well; otherwise it could keep a
    // handle that no longer exists.
    open_.clear();
    // Status 0x03 lacks the 0x40 that 0x43 had. The same request now yields bit 1 only and leaves
    // the TAP count at 0.
    configure("PCI58X2EX_0 pci type=QV5822 pod=1 podstatus=0x03\n");
    JDI_HANDLE k = open("PCI0");
    q = {};
    q.requestMask = 0x4;
    ASSERT_EQ(JDI_ControllerInfoNew(k, &q), 0u);
    EXPECT_EQ(q.answerMask, 0x2u);
    EXPECT_EQ(k->tapCount, 0u);
}

TEST_F(DeviceTest, ControllerInfoBlockIsRebuiltInPlace)
{
    configure("PCI58X2EX_0 pci type=QV5812 flash=0x21 pod=0 podstatus=0x03\n");
    JDI_HANDLE h = open("PCI0");
    // A bogus, non-null start value: the call must replace the pointer and not take it for a block
    // to fill.
    ControllerInfoBlock* block = reinterpret_cast<ControllerInfoBlock*>(1);
    ASSERT_EQ(JDI_GetControllerInfo(h, &block), 0u);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->podType, -2);
    EXPECT_EQ(block->tapCount, 0u);
    EXPECT_EQ(block->tapKinds, nullptr);
    EXPECT_EQ(block->validMask & 0x3F, 0x3Fu);
    EXPECT_EQ(block->memorySize[2], 8 * MiB);
    // Both calls change what the next block reports: the frequency appears as currentFrequencyKHz,
    // and powering the pod runs the detection that supplies its type and TAPs.
    ASSERT_EQ(JDI_SetCtrlFrequency(h, 0, 10000), 0u);
    ASSERT_EQ(JDI_SetPodPowerOn(h), 0u);
    ControllerInfoBlock* again = nullptr;
    ASSERT_EQ(JDI_GetControllerInfo(h, &again), 0u);
    // The handle has one block, and its address stays the same. Values read through the earlier
    // pointer change with the second call, so a caller that wants to compare before and after must
    // copy them first.
    EXPECT_EQ(again, block);
    EXPECT_EQ(block->podType, 0);
    EXPECT_EQ(block->tapCount, 4u);
    ASSERT_NE(block->tapKinds, nullptr);
    EXPECT_EQ(block->tapKinds[0], 4u);
    // The array reaches past the four TAPs found; the entry after them is 0.
    EXPECT_EQ(block->tapKinds[4], 0u);
    EXPECT_EQ(block->outputMinimum[3], 33u);
    EXPECT_EQ(block->outputMaximum[3], 50u);
    EXPECT_EQ(block->currentFrequencyKHz, 10000u);
    // Bits 0 to 14 and bit 16 are set, bit 15 is not. Before the pod was powered only the low six
    // bits were checked.
    EXPECT_EQ(block->validMask, 0x17FFFu);
    EXPECT_EQ(JDI_GetControllerInfo(h, nullptr), 2u);

    // A pod type known before any TAP detection: the voltage arrays answer -1.
    h->podType = 1;
    // The array is released with free, so it has to come from the malloc family. Pointer and count
    // are reset together, so that the handle neither refers to freed memory nor claims TAPs it has
    // no kinds for.
    std::free(h->tapTypes);
    h->tapTypes = nullptr;
    h->tapCount = 0;
    ASSERT_EQ(JDI_GetControllerInfo(h, &block), 0u);
    EXPECT_EQ(block->tapKinds[1], 0u);
    // The field is unsigned, so -1 is stored as 0xFFFFFFFF and needs the cast. The kind of the
    // same TAP reads 0 here, so that 0 is no proof of a detection.
    EXPECT_EQ(static_cast<std::int32_t>(block->outputMinimum[1]), -1);
}

// The two families of calls number TAPs differently: the voltage ranges count from 0,
// JDI_GetTapType from 1. The TAP configured as none is therefore index 1 for a range and number 2
// for a kind.
TEST_F(DeviceTest, PerTapRangesCountFromZero)
{
    configure("PCI58X2EX_0 pci type=QV5822 pod=1 podstatus=0x43 taps=0,none,0,0\n");
    JDI_HANDLE h = open("PCI0");
    std::int32_t lo = 0, hi = 0, kind = 77;
    ASSERT_EQ(JDI_GetOutputVoltRange(h, 0, &lo, &hi), 0u);
    EXPECT_EQ(lo, -1) << "before any TAP detection";
    EXPECT_EQ(hi, -1);
    // Powering the pod runs the TAP detection; the same range call that gave -1 before now gives
    // 10 to 36.
    ASSERT_EQ(JDI_SetPodPowerOn(h), 0u);
    ASSERT_EQ(JDI_GetOutputVoltRange(h, 0, &lo, &hi), 0u);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 36);
    ASSERT_EQ(JDI_GetThresholdVoltRange(h, 2, &lo, &hi), 0u);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 41);
    ASSERT_EQ(JDI_GetOutputVoltRange(h, 1, &lo, &hi), 0u);
    EXPECT_EQ(lo, -1) << "TAP 2 did not answer";
    // An index outside 0 to 3 is no error: the result is 0 and the range reads -1, just as for a
    // TAP that did not answer. Callers have to look at the values, not only at the result.
    ASSERT_EQ(JDI_GetOutputVoltRange(h, 4, &lo, &hi), 0u);
    EXPECT_EQ(lo, -1);
    ASSERT_EQ(JDI_GetOutputVoltRange(h, -1, &lo, &hi), 0u);
    EXPECT_EQ(hi, -1);
    // Number 0 also returns success but leaves the output untouched, so the caller keeps whatever
    // was there.
    ASSERT_EQ(JDI_GetTapType(h, 0, &kind), 0u);
    EXPECT_EQ(kind, 77) << "TAP numbers count from 1";
    ASSERT_EQ(JDI_GetTapType(h, 2, &kind), 0u);
    EXPECT_EQ(kind, -1);
    ASSERT_EQ(JDI_GetTapType(h, 1, &kind), 0u);
    EXPECT_EQ(kind, 0);
    ASSERT_EQ(JDI_GetTapType(h, 5, &kind), 0u);
    EXPECT_EQ(kind, 0);
    std::int32_t pod = 0;
    ASSERT_EQ(JDI_GetPodType(h, &pod), 0u);
    EXPECT_EQ(pod, 1);
}

TEST_F(DeviceTest, DeviceInformationRecords)
{
    configure("PCI58X2EX_0 pci type=QV5822 flash=0xD5 pod=1 podstatus=0x43 taps=0,0,none,0\n"
              "PCI5820_0 pci type=QV5820 pod=1\nisa5820 isa type=QV5820 driver=old present=0\n");
    JDI_HANDLE h = open("PCI0");
    EXPECT_EQ(JDI_CreateDeviceInfo(h, nullptr), nullptr);
    std::uint32_t result = 99;
    EXPECT_EQ(JDI_CreateDeviceInfo(nullptr, &result), nullptr);
    EXPECT_EQ(result, 2u);
    // Creation identifies the controller and fills in type, memory sizes and frequency limits. The
    // pod and TAP fields stay at -1 until JDI_ExtractDeviceInfo is called with the record.
    DeviceInfo* d = JDI_CreateDeviceInfo(h, &result);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(d->controllerType, 3);
    EXPECT_EQ(d->podType, -1);
    EXPECT_EQ(d->tapKind[0], -1);
    EXPECT_EQ(d->memorySize[0], 8 * MiB);
    EXPECT_EQ(d->maxFrequencyKHz, 40000);
    EXPECT_EQ(d->minFrequencyKHz, 1);
    ASSERT_EQ(JDI_ExtractDeviceInfo(h, d), 0u);
    EXPECT_EQ(d->podType, 1);
    // The extra parentheses keep the commas of the braced list from being read as separate macro
    // arguments.
    EXPECT_EQ((std::vector<std::int32_t>(d->tapKind, d->tapKind + 4)), (std::vector<std::int32_t>{0, 0, -1, 0}));
    EXPECT_EQ(d->outputMaximum, 36);
    EXPECT_EQ(d->outputMinimum, 10);
    EXPECT_EQ(d->thresholdMaximum, 41);
    EXPECT_EQ(d->thresholdMinimum, 0);
    ControllerInfoRequest q{};
    // Bits 0 to 5 and 14. This form of the request takes the record as well as the handle.
    q.requestMask = 0x403F;
    ASSERT_EQ(JDI_ControllerInfo(h, d, &q), 0u);
    EXPECT_EQ(q.answerMask, 0x403Fu);
    EXPECT_EQ(q.imageMemoryMiB, 16u);
    EXPECT_EQ(q.tapKind[2], -1);
    EXPECT_EQ(JDI_DestroyDeviceInfo(h, d), 0u);
    // Destroying a null record succeeds. Each record created in this test goes back through this
    // call with the handle it was created for.
    EXPECT_EQ(JDI_DestroyDeviceInfo(h, nullptr), 0u);

    // A QV5820 board that is not there: fixed-level pod, four TAPs of kind 4.
    JDI_HANDLE isa = open("ISA0,5820");
    DeviceInfo* e = JDI_CreateDeviceInfo(isa, &result);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(JDI_ExtractDeviceInfo(isa, e), 0u);
    EXPECT_EQ(e->podType, 0);
    EXPECT_EQ(e->tapKind[3], 4);
    EXPECT_EQ(e->outputMaximum, 50);
    EXPECT_EQ(e->minFrequencyKHz, 100);
    JDI_DestroyDeviceInfo(isa, e);

    // An unidentified controller: no frequency at all is accepted with its record.
    sim().find("PCI58X2EX_0")->setIdentification(0x12340000);
    DeviceInfo* u = JDI_CreateDeviceInfo(h, &result);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->controllerType, -1);
    EXPECT_EQ(u->maxFrequencyKHz, -1);
    EXPECT_EQ(u->minFrequencyKHz, -1);
    sim().clearRequests();
    // 1, 100, 10000 and 40000 all lie within the 1 to 40000 kHz of the first record; they are
    // refused because of the record u, before any register is written.
    for (std::int32_t f : {-1, 0, 1, 100, 10000, 40000}) {
        EXPECT_EQ(JDI_SetFrequency(h, u, 0, f), 11u) << f;
        EXPECT_EQ(JDI_CheckFrequency(h, u, 0, f), 11u) << f;
    }
    EXPECT_TRUE(requests(cs::Action::WriteRegister).empty());
    JDI_DestroyDeviceInfo(h, u);
    // A refused identification request gives a record of the older driver generation.
    sim().addFault({cs::FaultKind::Refuse, "control", 0x9C406478, -1, 0, 1});
    DeviceInfo* v = JDI_CreateDeviceInfo(h, &result);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->controllerType, 0);
    // The outcome is kept in the handle as well as in the record, so creating a record can change
    // the handle's own state.
    EXPECT_EQ(h->oldDriverInterface, 1u);
    JDI_DestroyDeviceInfo(h, v);
}

TEST_F(DeviceTest, ControllerRomCodeComesAsSecondAndFirst)
{
    configure("PCI58X2EX_0 pci type=QV5822 serial=0x0000C0FFEE12\n");
    JDI_HANDLE h = open("PCI0");
    // ROM order: the family code 0x01, then the six serial bytes lowest first, so 0x0000C0FFEE12
    // becomes 12 EE FF C0 00 00. The CRC over these seven is the eighth byte.
    const std::uint8_t bytes[7] = {0x01, 0x12, 0xEE, 0xFF, 0xC0, 0x00, 0x00};
    const std::uint8_t crc = crc8(bytes, 7);
    std::uint32_t first = 0, second = 0;
    const auto t0 = clk::now();
    ASSERT_EQ(JDI_GetControllerSerialNumber(h, &first, &second), 0u);
    // Bytes 0 to 3, lowest first: 01, 12, EE, FF give 0xFFEE1201. Bytes 4 to 7 form the other
    // value, with the CRC in its top byte.
    EXPECT_EQ(second, 0xFFEE1201u);
    EXPECT_EQ(first, std::uint32_t(crc) << 24 | 0xC0u);
    EXPECT_EQ(clk::now() - t0, std::chrono::milliseconds(15 + 8 * 10));
    EXPECT_EQ(writesTo(3).back(), 0u) << "register 3 back to normal read-back";

    sim().find("PCI58X2EX_0")->setIdFault(cs::IdDevice::Controller, {5, 0});
    // The call still succeeds but sets both values to 0, so a result of 0 alone does not prove
    // that a serial number was read.
    ASSERT_EQ(JDI_GetControllerSerialNumber(h, &first, &second), 0u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    // A failed read is a failure and still leaves register 3 at 0.
    sim().addFault({cs::FaultKind::Refuse, "control", kReadRegister, 3, 2, 1});
    EXPECT_EQ(JDI_GetControllerSerialNumber(h, &first, &second), 1u);
    EXPECT_EQ(sim().find("PCI58X2EX_0")->writtenRegister(3), 0);
}

TEST_F(DeviceTest, PodAndTransceiverRomCodes)
{
    configure("PCI58X2EX_0 pci type=QV5822 pod=1 podstatus=0x43 podserial=0x0A0B0C0D0E0F,none,1,2 "
              "transceiver=0x123456789ABC late=pod3:1\n");
    JDI_HANDLE h = open("PCI0");
    cs::Controller* c = sim().find("PCI58X2EX_0");
    std::uint32_t first = 0, second = 0;
    // Pods count from 0 here, so index 0 is the first podserial entry and index 2 is the one
    // configured as pod3.
    ASSERT_EQ(JDI_GetPodSerialNumber(h, 0, &first, &second), 0u);
    EXPECT_EQ(second, 0x0D0E0F01u);
    // The top byte, where the CRC sits, is masked off; the rest are the upper three serial bytes.
    EXPECT_EQ(first & 0xFFFFFF, 0x0A0B0Cu);
    // The lambda is called on the spot, so selects is a fixed copy of the commands sent so far and
    // later reads do not add to it.
    const auto selects = [&] {
        std::vector<cs::PodCommand> out;
        for (const auto& p : c->podCommands())
            if (p.kind == cs::PodCommand::Kind::SelectPodId)
                out.push_back(p);
        return out;
    }();
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0].bits, (std::vector<std::uint8_t>{0, 1, 1}));
    EXPECT_EQ(c->writtenRegister(2), 0x01);

    ASSERT_EQ(JDI_GetTransceiverSerialNumber(h, &first, &second), 0u);
    EXPECT_EQ(second, 0x789ABC01u);
    EXPECT_EQ(first & 0xFFFFFF, 0x123456u);

    // The 0x01 comes on the second read: the code is read, but both values end as 0.
    ASSERT_EQ(JDI_GetPodSerialNumber(h, 2, &first, &second), 0u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    // No device: 25 tries without 0x01 fail, and registers 3 and 2 are restored.
    const auto t0 = clk::now();
    EXPECT_EQ(JDI_GetPodSerialNumber(h, 1, &first, &second), 1u);
    // 25 tries of 100 ms make 2500 ms. This is a lower bound because the call may wait elsewhere
    // too.
    EXPECT_GE(clk::now() - t0, std::chrono::milliseconds(25 * 100));
    EXPECT_EQ(c->writtenRegister(3), 0);
    EXPECT_EQ(c->writtenRegister(2), 0x01);
    // The handle's copy of the mode must match what register 2 really holds after the failure, or
    // later writes would start from a wrong value.
    EXPECT_EQ(h->modeRegister, 1u);
}

TEST_F(DeviceTest, VersionsAreCachedOnceRead)
{
    configure("PCI58X2EX_0 pci type=QV5822 flash=0xC7 epld=9\n");
    JDI_HANDLE h = open("PCI0");
    std::uint32_t version = 0;
    ASSERT_EQ(JDI_GetControllerEPLD(h, &version), 0u);
    EXPECT_EQ(version, 9u);
    ASSERT_EQ(JDI_GetControllerFlash(h, &version), 0u);
    EXPECT_EQ(version, 0xC7u);
    // Cleared after the first reads, so any request found below would come from the repeated
    // calls.
    sim().clearRequests();
    ASSERT_EQ(JDI_GetControllerEPLD(h, &version), 0u);
    ASSERT_EQ(JDI_GetControllerFlash(h, &version), 0u);
    EXPECT_TRUE(sim().requests().empty());
    ControllerInfoRequest q{};
    // Bits 7 and 8 ask for both versions in one request, which must give the values the single
    // calls returned.
    q.requestMask = 0x180;
    ASSERT_EQ(JDI_ControllerInfoNew(h, &q), 0u);
    EXPECT_EQ(q.epldVersion, 9u);
    EXPECT_EQ(q.flashVersion, 0xC7u);
}
