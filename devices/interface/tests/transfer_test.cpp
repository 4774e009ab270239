/*
 * Checks how the device interface turns memory, counter and register calls into driver requests,
 * and how those calls behave when a driver or network answer goes wrong. A test opens a simulated
 * controller, usually clears the request log, makes calls through the handle, then compares the
 * logged requests or the simulated controller's own state with worked-out values. The log has to
 * be cleared after opening, so that only the calls under test are counted. Failure tests queue
 * faults in the simulator before the call that is to meet them. Time is virtual, so waits of many
 * seconds are checked exactly.
 */
#include "testsupport.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace rostreltest;

// The address is sent once as a counter write, and the chunks that follow carry no new address.
// 10000 bytes split into 4096 + 4096 + 1808, and each request adds a 16-byte header, hence 4112,
// 4112 and 1824. The counter request keeps kind 1 as its index, while the header's first byte
// carries 2.
TEST_F(DeviceTest, PciMemoryWriteIsCutIntoDriverRequests)
{
    JDI_HANDLE h = open("PCI0");
    const auto data = pattern(10000, 7);
    sim().clearRequests();
    ASSERT_EQ(JDI_WriteCtrlMemory(h, 1, 0x40, 10000, data.data()), 0u);
    const auto counters = requestsWithCode(kWriteCounter);
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_EQ(counters[0].index, 1);
    EXPECT_EQ(counters[0].value, 0x40u);
    const auto writes = requestsWithCode(kWriteMemory);
    ASSERT_EQ(writes.size(), 3u);
    const std::uint32_t sizes[3] = {4112, 4112, 1824}, counts[3] = {4096, 4096, 1808};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(writes[i].inputSize, sizes[i]);
        EXPECT_EQ(writes[i].count, counts[i]);
        EXPECT_EQ(writes[i].input[0], 2) << "kind 1 travels as bank 2";
    }
    EXPECT_EQ(sim().find("PCI58X2EX_0")->memory(1, 0x40, 10000), data);
}

// Five data bytes behind the 16-byte header make 21. The first controller pads that to 24, but the
// count field still says 5, so the padding is not taken for data.
TEST_F(DeviceTest, UsbRequestSizesByGeneration)
{
    const std::uint8_t five[5] = {1, 2, 3, 4, 5};
    JDI_HANDLE qv58x2 = open("USB1");
    JDI_HANDLE qv5820 = open("USB0,5820");
    sim().clearRequests();
    ASSERT_EQ(JDI_WriteCtrlMemoryNa(qv58x2, 0, 5, five), 0u);
    ASSERT_EQ(JDI_WriteCtrlMemoryNa(qv5820, 0, 5, five), 0u);
    const auto writes = requestsWithCode(kWriteMemory);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].inputSize, 24u); // whole words on QV58x2 USB controllers
    EXPECT_EQ(writes[1].inputSize, 21u);
    EXPECT_EQ(writes[0].count, 5u);
}

// For kind 5 at address 100, JDI_ReadCtrlMemory sets counter 3 to 101, whereas JDI_ReadMemory sets
// 100 for the same kind. Kind 4 through JDI_ReadCtrlMemory also stays at 100, so the extra one
// depends on both the call and the kind.
TEST_F(DeviceTest, ResultMemoryReadStartsOneAddressOn)
{
    JDI_HANDLE h = open("PCI0");
    std::uint8_t buffer[4];
    sim().clearRequests();
    ASSERT_EQ(JDI_ReadCtrlMemory(h, 5, 100, 4, buffer), 0u);
    ASSERT_EQ(JDI_ReadMemory(h, 0, 5, 100, 4, buffer), 0u);
    ASSERT_EQ(JDI_ReadCtrlMemory(h, 4, 100, 4, buffer), 0u);
    const auto counters = requestsWithCode(kWriteCounter);
    ASSERT_EQ(counters.size(), 3u);
    EXPECT_EQ(counters[0].index, 3);
    EXPECT_EQ(counters[0].value, 101u);
    EXPECT_EQ(counters[1].value, 100u);
    EXPECT_EQ(counters[2].value, 100u);
}

// Arguments are checked before anything reaches the driver: a bad kind, or a null buffer with a
// size of 8, gives 10 and leaves the log empty. A null buffer is accepted when the size is 0, and
// a null handle has its own code, 2.
TEST_F(DeviceTest, BadMemoryAndCounterKindsMoveNothing)
{
    JDI_HANDLE h = open("PCI0");
    std::uint8_t buffer[8] = {};
    sim().clearRequests();
    EXPECT_EQ(JDI_WriteCtrlMemory(h, 6, 0, 8, buffer), 10u);
    EXPECT_EQ(JDI_ReadCtrlMemory(h, 6, 0, 8, buffer), 10u);
    EXPECT_EQ(JDI_WriteCtrlMemoryNa(h, 6, 8, buffer), 10u);
    EXPECT_EQ(JDI_ReadCtrlMemoryNa(h, 7, 8, buffer), 10u);
    EXPECT_EQ(JDI_WriteMemoryEx(h, 0, 6, 8, buffer), 10u);
    EXPECT_EQ(JDI_ReadMemoryEx(h, 0, 6, 8, buffer), 10u);
    EXPECT_EQ(JDI_WriteCtrlCounter(h, 6, 1), 10u);
    EXPECT_EQ(JDI_WriteCtrlMemory(h, 0, 0, 8, nullptr), 10u);
    EXPECT_EQ(JDI_ReadCtrlMemoryNa(h, 0, 8, nullptr), 10u);
    EXPECT_TRUE(sim().requests().empty());
    EXPECT_EQ(JDI_WriteCtrlMemoryNa(h, 0, 0, nullptr), 0u); // nothing to move
    EXPECT_EQ(JDI_WriteCtrlMemory(nullptr, 0, 0, 8, buffer), 2u);
}

// Sends one block through each transport and compares it twice: in the simulated controller's
// memory and after reading it back. Sizes such as 4097 and 8193 leave a single byte after whole
// 4096-byte blocks, and the start address 0x123 is odd, so errors at chunk edges or in alignment
// show up.
TEST_F(DeviceTest, WriteAndReadBackIsByteExactOnEveryTransport)
{
    useVxiLibrary("session");
    startNetwork();
    struct Case {
        const char* text;
        const char* controller;
        std::uint32_t kind;
        std::size_t size;
    } cases[] = {
        {"PCI0", "PCI58X2EX_0", 1, 20000},      {"PCI0,5820", "PCI5820_0", 3, 9000},
        {"PCI1,5820", "PCI5820_1", 0, 5000},    {"USB1", "Usb58x2EX_1", 2, 300001},
        {"USB0,5820", "Usb5820_0", 4, 4097},    {"ISA0,5820", "isa5820", 1, 8193},
        {"FW0", "Fw58x2_0", 5, 40000},          {"VXIPCI0,16,5820", "vxi-16", 2, 12345},
        {"ETH127.0.0.1", "net-a", 1, 20000},
    };
    unsigned seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JDI_HANDLE h = open(c.text);
        ASSERT_NE(h, nullptr);
        // Each case gets its own seed, so data left over from another case would not match.
        const auto data = pattern(c.size, seed++);
        const std::uint32_t address = 0x123;
        ASSERT_EQ(JDI_WriteCtrlMemory(h, c.kind, address, static_cast<std::uint32_t>(c.size), data.data()), 0u);
        clk::advance(std::chrono::nanoseconds(0)); // a network controller takes its data when it runs
        EXPECT_EQ(sim().find(c.controller)->memory(static_cast<int>(c.kind), address, static_cast<std::uint32_t>(c.size)), data);
        // The 0xEE fill makes bytes that the read never wrote show up in the comparison.
        std::vector<std::uint8_t> back(c.size, 0xEE);
        ASSERT_EQ(JDI_ReadMemory(h, 0, c.kind, address, static_cast<std::uint32_t>(c.size), back.data()), 0u);
        EXPECT_EQ(back, data);
        JDI_CloseController(h);
        // The handle was closed just above, so it must leave open_ as well, or the final clean-up
        // would close it a second time.
        open_.pop_back();
    }
}

// The value 0x51234 is cut to 16 bits, 0x1234, before it is sent. How it travels depends on the
// transport: byte-wide registers take 0x34 and then 0x12 at the next index, VXI takes one 16-bit
// write, and the network takes one write with a count of 2.
TEST_F(DeviceTest, ContinuousModeCounterOnEveryTransport)
{
    useVxiLibrary("session");
    startNetwork();
    struct Case {
        const char* text;
        int lowIndex;
    } cases[] = {{"PCI0", 4}, {"ISA0,5820", 3}, {"FW0", 4}, {"USB1", 4}, {"VXIPCI0,16,5820", 12}, {"ETH127.0.0.1", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JDI_HANDLE h = open(c.text);
        sim().clearRequests();
        ASSERT_EQ(JDI_SetContModeCounter(h, 0x51234), 0u); // 16 bits
        std::uint32_t count = 0;
        ASSERT_EQ(JDI_GetContModeCounter(h, &count), 0u);
        EXPECT_EQ(count, 0x1234u);
        // Only writes are picked out, so the requests of the read-back above do not disturb the
        // counts.
        const auto writes = requests(cs::Action::WriteRegister);
        if (h->interfaceKind == kInterfaceVxi) {
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].index, 12);
            EXPECT_EQ(writes[0].value, 0x1234u);
        } else if (h->interfaceKind == kInterfaceEth) {
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].index, 4);
            EXPECT_EQ(writes[0].count, 2u);
        } else {
            ASSERT_EQ(writes.size(), 2u); // low byte first
            EXPECT_EQ(writes[0].index, c.lowIndex);
            EXPECT_EQ(writes[0].value, 0x34u);
            EXPECT_EQ(writes[1].index, c.lowIndex + 1);
            EXPECT_EQ(writes[1].value, 0x12u);
        }
        JDI_CloseController(h);
        open_.pop_back();
    }
}

// VXI registers are 16 bits wide and hold two byte registers each, so writing one byte must resend
// the other from the handle's shadow. A stale shadow would silently overwrite the partner.
TEST_F(DeviceTest, VxiRegistersCombineWithTheirPartnerShadow)
{
    useVxiLibrary("session");
    // The register file gives the error shadow 0x35 at open.
    JDI_HANDLE first = open("VXIPCI0,16,5820");
    // The shadow is set by hand and the controller closed; the second open finding 0x35 shows that
    // the value outlives the handle.
    first->errorRegister = 0x35;
    JDI_CloseController(first);
    open_.clear();
    JDI_HANDLE h = open("VXIPCI0,16,5820");
    ASSERT_EQ(h->errorRegister, 0x35u);
    sim().clearRequests();
    ASSERT_EQ(JDI_SetRunMode(h, 0x08), 0u);   // register 0: error x 256 + value
    ASSERT_EQ(JDI_ClearError(h, 0x01), 0u);   // register 1: value x 256 + control
    ASSERT_EQ(JDI_SetTapEnable(h, 0x30), 0u); // register 2: config x 256 + value
    std::uint32_t wait = 0;
    ASSERT_EQ(JDI_GetCntrWaitTime(h, &wait), 0u); // register 3: mode + value x 256
    EXPECT_EQ(wait, 640u);
    std::vector<std::pair<int, std::uint32_t>> writes;
    for (const auto& r : requests(cs::Action::WriteRegister))
        writes.emplace_back(r.index, r.value);
    // Run mode 0x08 goes out under the error byte 0x35 as 0x3508. Clearing error bit 0x01 turns
    // 0x35 into 0x34 and keeps the 0x08, giving 0x3408. The TAP mask 0x30 goes out with a config
    // byte of 0; the wait-time call then raises that byte to 1 and drops it again, with 0x30 kept
    // throughout.
    const std::vector<std::pair<int, std::uint32_t>> expected = {
        {8, 0x3508}, {8, 0x3408}, {10, 0x0030}, {10, 0x0130}, {10, 0x0030}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(h->flashVersion, 0x21);
}

// The two drivers take counter writes under different request codes. The old one wants kind 1 as
// index 2, yet the value must still land in the controller's counter 1. Its kind 4 write does not
// use the old counter code at all, which is why only one such request is expected.
TEST_F(DeviceTest, CountersByDriverGeneration)
{
    JDI_HANDLE current = open("PCI0,5820");
    JDI_HANDLE old = open("PCI1,5820");
    sim().clearRequests();
    EXPECT_EQ(JDI_WriteCtrlCounter(current, 1, 0xABC), 0u);
    EXPECT_EQ(JDI_WriteCounter(old, 0, 1, 0xABC), 0u);
    EXPECT_EQ(JDI_WriteCtrlCounter(old, 4, 0x77), 0u);
    const auto cur = requestsWithCode(kWriteCounter);
    ASSERT_EQ(cur.size(), 1u);
    EXPECT_EQ(cur[0].index, 1);
    const auto oldWrites = requestsWithCode(kOldWriteCounter);
    ASSERT_EQ(oldWrites.size(), 1u);
    EXPECT_EQ(oldWrites[0].index, 2); // kinds 1 and 2 exchanged
    EXPECT_EQ(sim().find("PCI5820_1")->counter(1), 0xABCu);
    EXPECT_EQ(sim().find("PCI5820_1")->counter(4), 0x77u);

    sim().clearRequests();
    // Starting from 99 proves that the call stores 0 itself and does not just leave the variable
    // alone.
    std::uint32_t v = 99;
    EXPECT_EQ(JDI_ReadCtrlCounter(old, 2, &v), 0u); // the old driver reads the immediate address only
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(sim().requests().empty());
    // Kind 0 of the read calls returns what was written as kind 4, here 0x77; the numbering
    // differs between reading and writing.
    EXPECT_EQ(JDI_ReadCounter(old, 0, 0, &v), 0u);
    EXPECT_EQ(v, 0x77u);
    // Counters keep 24 bits, so 0x1ABCDEF reads back as 0xABCDEF.
    EXPECT_EQ(JDI_WriteCtrlCounter(current, 4, 0x1ABCDEF), 0u);
    EXPECT_EQ(JDI_ReadCtrlCounter(current, 0, &v), 0u);
    EXPECT_EQ(v, 0xABCDEFu);
    EXPECT_EQ(JDI_ReadCtrlCounter(current, 0, nullptr), 10u);
}

// A refused request and an answer of too few bytes both give 10. Each fault is used up by one
// request, so the third JDI_GetError succeeds again.
TEST_F(DeviceTest, RefusedOrShortDriverAnswersFail)
{
    JDI_HANDLE h = open("PCI0");
    cs::Fault refuse;
    refuse.kind = cs::FaultKind::Refuse;
    refuse.code = kReadRegister;
    sim().addFault(refuse);
    std::uint32_t value = 0;
    EXPECT_EQ(JDI_GetError(h, &value), 10u);
    cs::Fault shortAnswer;
    shortAnswer.kind = cs::FaultKind::ShortAnswer;
    shortAnswer.code = kReadRegister;
    shortAnswer.bytes = 4;
    sim().addFault(shortAnswer);
    EXPECT_EQ(JDI_GetError(h, &value), 10u);
    EXPECT_EQ(JDI_GetError(h, &value), 0u);

    // A refused chunk stops the transfer: the first chunk stays moved.
    cs::Fault refuseSecond;
    refuseSecond.kind = cs::FaultKind::Refuse;
    refuseSecond.code = kWriteMemory;
    // Skipping one match lets the first chunk of 4096 through and refuses the second, of 904.
    // Counter 0 then stands at 4096, and the handle still works for the next call.
    refuseSecond.skip = 1;
    sim().addFault(refuseSecond);
    const auto data = pattern(5000, 3);
    EXPECT_EQ(JDI_WriteCtrlMemory(h, 0, 0, 5000, data.data()), 10u);
    EXPECT_EQ(sim().find("PCI58X2EX_0")->counter(0), 4096u);
    EXPECT_EQ(JDI_GetCntrWaitTime(h, &value), 0u);
    EXPECT_EQ(value, 1000u);
}

// Only 100 of the 300 bytes arrive. The call must fail after its idle waits, keep the 100 good
// bytes in place and leave the other 200 at their 0xEE fill.
TEST_F(DeviceTest, NetworkMemoryReadThatArrivesShortFails)
{
    startNetwork();
    JDI_HANDLE h = open("ETH127.0.0.1");
    const auto data = pattern(300, 9);
    ASSERT_EQ(JDI_WriteCtrlMemory(h, 1, 0, 300, data.data()), 0u);
    cs::Fault shortChunk;
    shortChunk.kind = cs::FaultKind::ShortAnswer;
    shortChunk.operation = "message";
    shortChunk.code = 16;
    shortChunk.bytes = 100;
    sim().addFault(shortChunk);
    std::vector<std::uint8_t> back(300, 0xEE);
    EXPECT_EQ(JDI_ReadMemory(h, 0, 1, 0, 300, back.data()), 10u);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 100, data.begin()));
    EXPECT_EQ(std::count(back.begin() + 100, back.end(), 0xEE), 200) << "nothing beyond the bytes received";
    EXPECT_GE(clk::now(), std::chrono::seconds(20)); // four idle waits
    // The connection carries on with the next command.
    EXPECT_EQ(JDI_ReadMemory(h, 0, 1, 0, 300, back.data()), 0u);
    EXPECT_EQ(back, data);
}

// Takes one connection through three faults in turn. After a late or silent answer the handle
// recovers, but once the peer has closed the connection, later calls keep failing.
TEST_F(DeviceTest, NetworkAnswersThatAreShortLateSilentOrClosedFail)
{
    startNetwork();
    JDI_HANDLE h = open("ETH127.0.0.1");
    sim().find("net-a")->writeRegister(2, 0x50);
    std::uint32_t mask = 0;

    cs::Fault late;
    late.kind = cs::FaultKind::LateAnswer;
    late.operation = "message";
    late.code = 1;
    late.bytes = 8;
    late.delay = std::chrono::seconds(30);
    sim().addFault(late);
    const auto t0 = clk::now();
    EXPECT_EQ(JDI_GetTapEnable(h, &mask), 10u); // eight bytes are not an answer
    EXPECT_EQ(clk::now() - t0, std::chrono::milliseconds(20100)); // four idle waits of 5 s and 25 ms
    // The 30 s delay outlasts the 20.1 s the call waited, so the remaining bytes are still on
    // their way and land only here, before the next command is sent.
    clk::advance(std::chrono::seconds(30)); // the rest of that answer arrives now
    EXPECT_EQ(JDI_GetTapEnable(h, &mask), 0u); // its bytes are not taken for this answer
    EXPECT_EQ(mask, 0x50u);

    cs::Fault silent;
    silent.kind = cs::FaultKind::Silent;
    silent.operation = "message";
    sim().addFault(silent);
    EXPECT_EQ(JDI_GetTapEnable(h, &mask), 10u);
    EXPECT_EQ(JDI_GetTapEnable(h, &mask), 0u);

    cs::Fault closed;
    closed.kind = cs::FaultKind::ClosePeer;
    closed.operation = "message";
    closed.code = 1;
    sim().addFault(closed);
    const auto t1 = clk::now();
    EXPECT_EQ(JDI_GetTapEnable(h, &mask), 10u);
    EXPECT_EQ(clk::now(), t1) << "a closed connection fails without waiting";
    EXPECT_EQ(JDI_GetTapEnable(h, &mask), 10u);
}

// The rest of a given-up answer that arrives only after the next command has gone out: the next
// calls on the handle fail or return their own answers, never bytes of the old one.
TEST_F(DeviceTest, NetworkAnswerThatArrivesAfterTheNextCommandIsNeverTakenForIt)
{
    startNetwork();
    JDI_HANDLE h = open("ETH127.0.0.1");
    cs::Controller* c = sim().find("net-a");
    c->writeRegister(2, 0x50);
    for (const int bytes : {0, 4, 8}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes of the late answer at once");
        cs::Fault late;
        late.kind = cs::FaultKind::LateAnswer;
        late.operation = "message";
        late.code = 1;
        late.bytes = static_cast<std::uint32_t>(bytes);
        // The first call gives up after 20100 ms, so the rest of its answer lands 500 ms into the
        // next call's wait.
        late.delay = std::chrono::milliseconds(20100 + 500); // while the next call waits for its answer
        sim().addFault(late);
        std::uint32_t mask = 0;
        EXPECT_EQ(JDI_GetTapEnable(h, &mask), 10u);
        // Changing the register between the calls tells the answers apart: 0x50 would be the old
        // one, 0x30 the right one.
        c->writeRegister(2, 0x30);
        mask = 0;
        const std::uint32_t rc = JDI_GetTapEnable(h, &mask);
        // Failing is allowed here, since the connection may need this call to get back in step;
        // succeeding with the old value is not. The call after it must succeed.
        EXPECT_TRUE(rc == 10u || (rc == 0u && mask == 0x30u)) << rc << " " << mask;
        c->writeRegister(2, 0x50);
        EXPECT_EQ(JDI_GetTapEnable(h, &mask), 0u);
        EXPECT_EQ(mask, 0x50u);
    }
    // Memory: a read whose answer came late, then a write and its read-back.
    const std::vector<std::uint8_t> old(8192, 0x11), fresh(8192, 0x22);
    ASSERT_EQ(JDI_WriteCtrlMemory(h, 2, 0, static_cast<std::uint32_t>(old.size()), old.data()), 0u);
    cs::Fault late;
    late.kind = cs::FaultKind::LateAnswer;
    late.operation = "message";
    late.code = 16;
    late.bytes = 100;
    late.delay = std::chrono::milliseconds(20100 + 500);
    sim().addFault(late);
    std::vector<std::uint8_t> back(8192);
    EXPECT_NE(JDI_ReadCtrlMemory(h, 2, 0, static_cast<std::uint32_t>(back.size()), back.data()), 0u);
    ASSERT_EQ(JDI_WriteCtrlMemory(h, 2, 0, static_cast<std::uint32_t>(fresh.size()), fresh.data()), 0u);
    // Cleared so that bytes from the failed read cannot pass for a result of this one.
    std::fill(back.begin(), back.end(), 0);
    if (JDI_ReadCtrlMemory(h, 2, 0, static_cast<std::uint32_t>(back.size()), back.data()) == 0) {
        EXPECT_EQ(back, fresh);
    }
    // Whatever the read before did, this one must succeed, which shows that the connection is in
    // step again.
    ASSERT_EQ(JDI_ReadCtrlMemory(h, 2, 0, static_cast<std::uint32_t>(back.size()), back.data()), 0u);
    EXPECT_EQ(back, fresh);
}
