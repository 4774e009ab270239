/*
 * Exercises a simulated controller through the interfaces its clients use: device control
 * requests, a configuration text or file, and a TCP/IP connection on loopback. A typical test
 * loads a configuration into the simulator, opens a device by name, writes and reads registers
 * through numbered control codes, and compares the answers with the state the controller object
 * exposes. Register traffic has side effects, since reads step run scripts and identification
 * codes, so the order of calls within a test is part of what it checks. Pod tests add a small
 * bit-level driver on top of register 2. The virtual clock and the update image limit are set
 * outside any one simulator, so tests that touch them affect the whole process.
 */
#include <controllersim/controllersim.h>

#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace controllersim;
namespace clk = qvp::clock;

namespace {

constexpr std::uint32_t kReadRegister = 0x9C406404;
constexpr std::uint32_t kWriteRegister = 0x9C406408;
constexpr std::uint32_t kWriteMemory = 0x9C406418;
constexpr std::uint32_t kIdentify = 0x9C406478;

// GoogleTest builds a new fixture for each test, so each one starts with a simulator that has
// nothing loaded, opened or logged. The helpers are public struct members because PodLine calls
// them from outside the fixture.
struct Sim : ::testing::Test {
    Simulator sim;
    // A text that does not load is a fatal failure, but ASSERT_TRUE returns only from this helper.
    // The test body goes on, and its own ASSERT on openDevice is what then stops it.
    void load(const char* text)
    {
        std::string error;
        ASSERT_TRUE(sim.loadText(text, "/cfg", &error)) << error;
    }
    // Sends index and value as two 32-bit words, 8 bytes each way. The result says whether the
    // request was accepted, not whether the register changed: a stop write that is ignored still
    // returns true.
    bool writeReg(Controller* c, std::uint32_t index, std::uint32_t value)
    {
        std::uint32_t in[2] = {index, value}, out[2] = {}, got = 0;
        return sim.control(c, kWriteRegister, in, 8, out, 8, &got) == 0;
    }
    // The value comes back in the second word of the answer. A refused request gives -1, which
    // stays distinct from the byte-wide values most tests compare. Each call is one real request:
    // it may step a run script, move to the next identification byte or use up a fault.
    int readReg(Controller* c, std::uint32_t index)
    {
        std::uint32_t in[2] = {index, 0}, out[2] = {}, got = 0;
        if (sim.control(c, kReadRegister, in, 8, out, 8, &got) != 0)
            return -1;
        return static_cast<int>(out[1]);
    }
};

} // namespace

TEST_F(Sim, ConfigurationFileListsControllers)
{
    std::string error;
    ASSERT_TRUE(sim.loadFile(QV_SOURCE_DIR "/tests/data/controllers.cfg", &error)) << error;
    ASSERT_EQ(sim.controllers().size(), 4u);
    // The file spells this name PCI58X2EX_0, so the lookup in lower case shows that case does not
    // matter.
    const Controller* pci = sim.findDevice("pci58x2ex_0"); // device names without regard to case
    ASSERT_NE(pci, nullptr);
    EXPECT_EQ(pci->config().type, ControllerType::QV5822);
    EXPECT_EQ(pci->config().board, QV_SOURCE_DIR "/tests/data/boards/two-taps.board");
    EXPECT_EQ(pci->memorySize(0), 8u << 20);
    EXPECT_EQ(pci->memorySize(2), 16u << 20);
    const Controller* old = sim.find("PCI5820_0");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->config().driver, DriverGeneration::Old);
    ASSERT_EQ(old->config().run.size(), 3u);
    // findVxi looks a controller up by a pair of numbers instead of a name, and both ways must
    // lead to the same object.
    EXPECT_EQ(sim.findVxi(0, 16), sim.find("vxi-a"));
    EXPECT_EQ(sim.findDevice("net-a"), nullptr); // not a driver device
}

TEST_F(Sim, BadConfigurationNamesTheLineAndChangesNothing)
{
    // This good configuration is the state that has to survive all the failed loads below.
    load("PCI58X2EX_0 pci\n");
    // Each text has a valid first line and its mistake in the second, so the error has to start
    // with "2:". The cases include an unknown transport, type, key and run phase, a missing
    // transport, a negative id, a flash version too large for a byte (300), and "X" repeating "x"
    // in another case.
    const char* bad[] = {
        "x pci\nPCI1 scsi\n",        "x pci\nPCI1 pci type=QV9999\n", "x pci\nPCI1 pci flash=300\n",
        "x pci\nPCI1 pci colour=red\n", "x pci\nPCI1 pci run=3,jump\n", "x pci\nPCI1\n",
        "x pci\nPCI1 pci driver=new\n", "x pci\nX pci\n",              "x pci\nPCI1 pci id=-1\n",
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(sim.loadText(text, "", &error)) << text;
        EXPECT_EQ(error.substr(0, 2), "2:") << text << " -> " << error;
    }
    // A loader that replaced its list line by line would leave "x" here. One controller with the
    // old name shows that a failed load is dropped as a whole.
    ASSERT_EQ(sim.controllers().size(), 1u);
    EXPECT_EQ(sim.controllers()[0]->name(), "PCI58X2EX_0");
    std::string error;
    EXPECT_FALSE(sim.loadFile("/nonexistent/controllers.cfg", &error));
}

// Each row gives the sizes of memory kinds 0 to 5 for one type and flash version. A size of 0
// means the type has no such memory, as with kind 2 on the QV5802, and memory writes to that kind
// are refused.
TEST(MemorySizes, FollowTypeAndFlashVersion)
{
    struct Case {
        ControllerType type;
        std::uint8_t flash;
        std::uint32_t kinds[6];
    } cases[] = {
        {ControllerType::QV5820, 0x00, {256u << 10, 512u << 10, 4u << 20, 512u << 10, 512u << 10, 512u << 10}},
        {ControllerType::QV5802, 0xB3, {4u << 20, 1u << 20, 0, 1u << 20, 1u << 20, 1u << 20}},
        {ControllerType::QV5812, 0xC0, {4u << 20, 2u << 20, 8u << 20, 2u << 20, 2u << 20, 2u << 20}},
        {ControllerType::QV5822, 0xD5, {8u << 20, 2u << 20, 16u << 20, 2u << 20, 2u << 20, 2u << 20}},
    };
    for (const auto& c : cases)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(memorySizeFor(c.type, c.flash, k), c.kinds[k]) << int(c.type) << " kind " << k;
    // Kind 6 lies just past the last valid kind and yields 0 instead of reading beyond a table.
    EXPECT_EQ(memorySizeFor(ControllerType::QV5822, 0, 6), 0u);
}

TEST_F(Sim, DeviceLockAndDriverGenerations)
{
    load("PCI5820_0 pci type=QV5820 driver=old\nPCI58X2EX_0 pci type=QV5812\n");
    Controller* a = nullptr;
    Controller* b = nullptr;
    // An unknown name and a device already open are told apart by errno values: ENOENT here, EBUSY
    // for the second open below.
    EXPECT_EQ(sim.openDevice("PCI5820_1", &a), ENOENT);
    ASSERT_EQ(sim.openDevice("PCI5820_0", &a), 0);
    EXPECT_EQ(sim.openDevice("PCI5820_0", &b), EBUSY);
    std::uint32_t id = 0, got = 0, zero = 0;
    EXPECT_NE(sim.control(a, kIdentify, &zero, 4, &id, 4, &got), 0); // the old driver does not know it
    // Closing gives up the lock, which is why the same name opens again on the next line. The
    // pointer is fetched anew from that open.
    sim.closeDevice(a);
    ASSERT_EQ(sim.openDevice("PCI5820_0", &a), 0);
    ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &b), 0);
    EXPECT_EQ(sim.control(b, kIdentify, &zero, 4, &id, 4, &got), 0);
    EXPECT_EQ(id >> 16, 0x9030u);
    // Register 3 reads the member (QV5812: 2) and the EPLD version; selector 1 the flash version.
    EXPECT_TRUE(writeReg(b, 3, 0));
    // Selector 0 combines the version 0x21 with the member number shifted left by two: 2 << 2 is
    // 8, so the register reads 0x29. With selector 1 the same register reads plain 0x21.
    EXPECT_EQ(readReg(b, 3), 0x21 | (2 << 2));
    EXPECT_TRUE(writeReg(b, 3, 1));
    EXPECT_EQ(readReg(b, 3), 0x21);
    EXPECT_EQ(readReg(b, 9), -1); // no such register
}

TEST_F(Sim, RegisterMapsOfIsaAndFireWire)
{
    load("isa5820 isa type=QV5820 driver=old\nFw58x2_0 fw type=QV5822 podstatus=0x42\n");
    Controller* isa = nullptr;
    Controller* fw = nullptr;
    ASSERT_EQ(sim.openDevice("isa5820", &isa), 0);
    ASSERT_EQ(sim.openDevice("Fw58x2_0", &fw), 0);
    // ISA keeps the continuous-mode counter at indexes 3 and 4 and has no pod register to read.
    EXPECT_TRUE(writeReg(isa, 3, 0x34));
    EXPECT_TRUE(writeReg(isa, 4, 0x12));
    // Index 3 holds the low byte and index 4 the high byte, so 0x34 and 0x12 make 0x1234.
    EXPECT_EQ(isa->contModeCounter(), 0x1234);
    EXPECT_EQ(readReg(isa, 11), -1);
    // The same index that refuses a read accepts a write, so the two directions have to be checked
    // separately.
    EXPECT_TRUE(writeReg(isa, 11, 5));
    // FireWire packs registers 0-3 into index 0, registers 4-7 (the counter, then the clock
    // registers) into index 4, the pod register into 8.
    EXPECT_TRUE(writeReg(fw, 2, 0x50));
    EXPECT_TRUE(writeReg(fw, 4, 0x78));
    EXPECT_TRUE(writeReg(fw, 5, 0x56));
    EXPECT_TRUE(writeReg(fw, 6, 0x34));
    EXPECT_TRUE(writeReg(fw, 7, 0x02));
    // Register n sits in byte n of the packed word, lowest first, so register 2 occupies bits 16
    // to 23. The shift is applied before the mask.
    EXPECT_EQ(static_cast<std::uint32_t>(readReg(fw, 0)) >> 16 & 0xFF, 0x50u);
    // The bytes 0x78, 0x56, 0x34 and 0x02 written to indexes 4 to 7 come back as one word with
    // index 4 lowest.
    EXPECT_EQ(static_cast<std::uint32_t>(readReg(fw, 4)), 0x02345678u);
    // Register 11 is the fourth byte of the word at index 8, hence the pod status 0x42 in bits 24
    // to 31.
    EXPECT_EQ(static_cast<std::uint32_t>(readReg(fw, 8)), 0x42u << 24);
}

TEST_F(Sim, ScriptedRunsFollowTheirPhases)
{
    // The script reads as two polls running, a halt with status 1, one more poll running after a
    // restart, then an end with error value 0x30. The low two bits of register 0 are the status: 3
    // while running, 0 when idle or ended.
    load("PCI58X2EX_0 pci run=2,stop:1,1,end:0x30\n");
    Controller* c = nullptr;
    ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &c), 0);
    EXPECT_EQ(readReg(c, 0) & 3, 0); // idle
    EXPECT_TRUE(writeReg(c, 0, 0x03));
    EXPECT_EQ(readReg(c, 0) & 3, 3);
    EXPECT_EQ(readReg(c, 0) & 3, 3);
    EXPECT_EQ(readReg(c, 0) & 3, 1); // halted at a stop point
    // A halt lasts until the host starts the controller again. Further polls repeat the status and
    // do not move the script on.
    EXPECT_EQ(readReg(c, 0) & 3, 1);
    EXPECT_TRUE(writeReg(c, 0, 0x03)); // started again
    EXPECT_EQ(readReg(c, 0) & 3, 3);
    // Reading register 1 takes no step in the script, so the error value can be looked at between
    // two polls.
    EXPECT_EQ(readReg(c, 1), 0);
    EXPECT_EQ(readReg(c, 0) & 3, 0); // ended
    EXPECT_EQ(readReg(c, 1), 0x30);
    // The start after the halt continued the same run, so two start writes count as one run.
    EXPECT_EQ(c->runsStarted(), 1);

    // This run has no end of its own. It takes the stop written by the host to end it, and 100
    // polls show that polling alone does not.
    c->setRunScript({{RunPhase::Kind::Never, 0}});
    EXPECT_TRUE(writeReg(c, 0, 0x03));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(readReg(c, 0) & 3, 3);
    EXPECT_TRUE(writeReg(c, 0, 0x00)); // stopped by the host
    EXPECT_EQ(readReg(c, 0) & 3, 0);
    EXPECT_EQ(readReg(c, 1), 0); // a new run cleared the error value
}

TEST_F(Sim, ErrorPhasesSetTheErrorValueWhileTheRunGoesOn)
{
    // Poll 1 reports running with error 0. Poll 2 applies 0x04 and still reports running. Poll 3
    // applies 0x20 and meets the stop in the same step, giving status 2. After the restart the
    // next poll ends the run with 0x10.
    load("PCI58X2EX_0 pci run=1,err:0x04,1,err:0x20,stop:2,end:0x10\n");
    Controller* c = nullptr;
    ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &c), 0);
    EXPECT_TRUE(writeReg(c, 0, 0x03));
    EXPECT_EQ(readReg(c, 0) & 3, 3);
    EXPECT_EQ(readReg(c, 1), 0);
    EXPECT_EQ(readReg(c, 0) & 3, 3); // the error phase takes no poll
    EXPECT_EQ(readReg(c, 1), 0x04);
    EXPECT_EQ(readReg(c, 0) & 3, 2);
    EXPECT_EQ(readReg(c, 1), 0x20);
    EXPECT_TRUE(writeReg(c, 0, 0x03));
    EXPECT_EQ(readReg(c, 0) & 3, 0);
    EXPECT_EQ(readReg(c, 1), 0x10);
    std::vector<RunPhase> phases;
    std::string why;
    // Error values are one byte wide, so 0x100 is the first one the parser has to reject.
    EXPECT_FALSE(parseRunScript("err:0x100", &phases, &why));
}

TEST_F(Sim, AControllerThatIgnoresTheStopGoesOnRunning)
{
    // With run=never the script cannot end the run, so a status of 3 after the stop write can come
    // only from the stop being ignored.
    load("PCI58X2EX_0 pci run=never stopignored=1\n");
    Controller* c = nullptr;
    ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &c), 0);
    EXPECT_TRUE(writeReg(c, 0, 0x03));
    EXPECT_TRUE(writeReg(c, 0, 0x00));
    EXPECT_EQ(readReg(c, 0) & 3, 3);
    EXPECT_TRUE(c->running());
    // Clearing the flag does not act on the stop written earlier; a new stop write is needed.
    c->setIgnoreStop(false);
    EXPECT_TRUE(writeReg(c, 0, 0x00));
    EXPECT_EQ(readReg(c, 0) & 3, 0);
}

TEST_F(Sim, MemoryTransfersMoveTheCountersAndStayInsideTheMemory)
{
    load("PCI58X2EX_0 pci type=QV5802 flash=0xB3\n");
    Controller* c = nullptr;
    ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &c), 0);
    // The block holds the bank at byte 0, the byte count at byte 8 and the data from byte 12. Four
    // more bytes follow the data, so a request for 4 bytes is 20 long.
    std::vector<std::uint8_t> block(16 + 4, 0);
    block[0] = 2; // bank 2 is memory kind 1
    block[8] = 4;
    block[12] = 0xA1;
    block[15] = 0xA4;
    std::uint32_t got = 0;
    c->setCounter(1, 10);
    ASSERT_EQ(sim.control(c, kWriteMemory, block.data(), 20, nullptr, 0, &got), 0);
    // The write starts at the counter of its memory and moves it on by the bytes written: 10 + 4 =
    // 14.
    EXPECT_EQ(c->counter(1), 14u);
    EXPECT_EQ(c->memory(1, 10, 4), (std::vector<std::uint8_t>{0xA1, 0, 0, 0xA4}));
    block[0] = 1; // kind 2: no image memory on a QV5802
    EXPECT_NE(sim.control(c, kWriteMemory, block.data(), 20, nullptr, 0, &got), 0);
    block[0] = 0;
    block[8] = 200; // more data announced than the request holds
    EXPECT_NE(sim.control(c, kWriteMemory, block.data(), 20, nullptr, 0, &got), 0);
    // The counter stands 2 bytes before the end of a 1 MiB memory, so 4 bytes do not fit. The
    // write is refused as a whole, and the counter keeps its value instead of stopping at the end.
    c->setCounter(3, (1u << 20) - 2);
    std::vector<std::uint8_t> four = {1, 2, 3, 4};
    EXPECT_FALSE(c->writeAtCounter(5, four.data(), 4)); // past the end of the result memory
    EXPECT_EQ(c->counter(3), (1u << 20) - 2);
}

TEST_F(Sim, FaultsRefuseAndShortenChosenRequests)
{
    load("PCI58X2EX_0 pci\n");
    Controller* c = nullptr;
    ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &c), 0);
    Fault refuse;
    refuse.kind = FaultKind::Refuse;
    refuse.code = kReadRegister;
    refuse.index = 2;
    // One matching request passes before the fault fires. Reads of other registers do not match
    // the index and so do not use up the skip.
    refuse.skip = 1;
    sim.addFault(refuse);
    EXPECT_GE(readReg(c, 2), 0); // skipped once
    EXPECT_EQ(readReg(c, 1), 0); // other registers are not matched
    EXPECT_EQ(readReg(c, 2), -1); // fires
    EXPECT_GE(readReg(c, 2), 0); // only once
    Fault shortAnswer;
    shortAnswer.kind = FaultKind::ShortAnswer;
    shortAnswer.code = kReadRegister;
    shortAnswer.bytes = 4;
    sim.addFault(shortAnswer);
    std::uint32_t in[2] = {0, 0}, out[2] = {}, got = 0;
    // A shortened answer still counts as success. The caller can notice it only from the returned
    // length, 4 instead of 8.
    EXPECT_EQ(sim.control(c, kReadRegister, in, 8, out, 8, &got), 0);
    EXPECT_EQ(got, 4u);
    const auto log = sim.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().action, Action::ReadRegister);
    int refusedCount = 0;
    // The log holds refused requests next to successful ones. The shortened read counts as not
    // refused, so the sum is 1.
    for (const auto& r : log)
        refusedCount += r.refused;
    EXPECT_EQ(refusedCount, 1);
}

TEST_F(Sim, NetworkProtocolOnLoopback)
{
    clk::useVirtualClock();
    load("net-a eth type=QV5812\n");
    std::string error;
    // Port 0 lets the system pick a free port, and the return value is the one to connect to.
    const int port = sim.startNetwork(0, &error);
    ASSERT_GT(port, 0) << error;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    // Counter 0 written with its six-bit encoding of 0x123456, read back through counter read 1? no:
    // counter 3 is read by register 0x30 and comes back encoded as it was written.
    const std::uint8_t writeCounter3[12] = {8, 0, 0x30, 4, 0x2C, 0x22, 0x46, 0x08, 0, 0, 0, 0};
    // The counter is split into six-bit groups, lowest first, each shifted left by one. 0x123456
    // gives the groups 0x16, 0x11, 0x23 and 0x04, sent as 0x2C, 0x22, 0x46 and 0x08.
    ASSERT_EQ(::send(fd, writeCounter3, 12, 0), 12);
    const std::uint8_t readCounter1[12] = {4, 0, 0x30, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    // This asks for three registers starting at 0x30, so the answer carries the first three
    // encoded bytes from byte 4 on and leaves byte 7 at 0.
    ASSERT_EQ(::send(fd, readCounter1, 12, 0), 12);
    ASSERT_TRUE(clk::waitReadable(fd, std::chrono::seconds(5)));
    std::uint8_t answer[12] = {};
    ASSERT_EQ(::recv(fd, answer, 12, MSG_WAITALL), 12);
    EXPECT_EQ(answer[4], 0x2C);
    EXPECT_EQ(answer[5], 0x22);
    EXPECT_EQ(answer[6], 0x46);
    EXPECT_EQ(answer[7], 0); // three registers only
    EXPECT_EQ(sim.find("net-a")->counter(3), 0x123456u);

    // A second connection while one is open is told that the controller is in use and closed at
    // once: a short line, never a whole answer, then the end of the connection.
    auto refusal = [](int socket) {
        // Gathers text until the other side closes, because the line may arrive in pieces.
        // Comparing the whole text afterwards also proves that nothing else was sent before the
        // close.
        std::string text;
        char buffer[64];
        while (clk::waitReadable(socket, std::chrono::seconds(5))) {
            const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    };
    const int second = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(second, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(refusal(second), "in use\n");
    ::close(second);

    // Something that is not the protocol ends the connection, with a line that says so.
    const std::uint8_t junk[12] = {0x77};
    ASSERT_EQ(::send(fd, junk, 12, 0), 12);
    EXPECT_EQ(refusal(fd), "bad op\n");
    ::close(fd);
    // On the virtual clock a timed wait would show up as a time above 0, so this catches a hidden
    // delay in the exchange.
    EXPECT_EQ(clk::now(), std::chrono::nanoseconds(0)); // nothing waited
}

TEST(SimulatorInstance, LoadsTheFileNamedByTheEnvironment)
{
    ::setenv("QV_CONTROLLERSIM_CONFIG", QV_SOURCE_DIR "/tests/data/controllers.cfg", 1);
    Simulator& sim = Simulator::instance();
    // Repeated calls have to give one shared object, since a second instance would have its own
    // controllers and locks.
    EXPECT_EQ(&sim, &Simulator::instance());
    ASSERT_EQ(sim.controllers().size(), 4u);
    EXPECT_NE(sim.findVxi(0, 16), nullptr);
    EXPECT_EQ(sim.find("net-a")->config().transport, Transport::Ethernet);
}

// ---- pod side ------------------------------------------------------------------------------------

namespace {

// Drives the pod serial line of register 2 as a driver client would: select, bits, end.
struct PodLine {
    // The line works through the fixture's register helpers, so it must not outlive the fixture or
    // the open controller it points to.
    Sim& t;
    Controller* c;
    int tap;
    // The TAP number, counted from 1, goes into bits 6 and up, and the constant 9 is present in
    // each write of a transfer. For TAP 2 this is 64 + 9 = 0x49.
    std::uint32_t base() const { return std::uint32_t(tap - 1) * 64 + 9; }
    void select() { t.writeReg(c, 2, base()); }
    // Sets the data bit with the clock bit 0x20 low, then repeats the value with the clock high.
    // For TAP 2 a one is written as 0x59, then 0x79. Data is thus steady before the rising clock.
    void bit(int b)
    {
        t.writeReg(c, 2, base() | (b ? 0x10u : 0u));
        t.writeReg(c, 2, base() | (b ? 0x10u : 0u) | 0x20u);
    }
    // Sends the highest of the count bits first, so a count larger than the value needs adds
    // leading zeros: value 3 with count 3 goes out as 0, 1, 1.
    void bits(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    int sample() { return t.readReg(c, 2) & 1; }
    void end() { t.writeReg(c, 2, 0x01); }
};

} // namespace

TEST(RomCrc, OneWireExample)
{
    // The worked example of the 1-Wire CRC: family 0x02, serial 0x0000000001B81C, CRC 0xA2.
    const std::uint8_t code[8] = {0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xA2};
    EXPECT_EQ(romCrc8(code, 7), 0xA2);
    // Running the CRC over the code and its own CRC byte leaves 0, so a reader can check all eight
    // bytes in one pass.
    EXPECT_EQ(romCrc8(code, 8), 0);
}

TEST_F(Sim, PodSerialLineCommands)
{
    load("PCI58X2EX_0 pci type=QV5822 pod=1 taps=0,2,0,none\n");
    Controller* c = nullptr;
    ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &c), 0);
    PodLine line{*this, c, 2};
    line.select();
    // The level takes the ten bits above the lowest two: (0x6400 + 500) * 4 is 0x197D0, sent as 19
    // bits. The constant 0x6400 has its low ten bits clear, so levels up to 1023 do not disturb
    // it.
    line.bits((0x6400 + 500) * 4, 19);
    line.end();
    EXPECT_EQ(c->outputLevel(2), 675) << "an unpowered QV58x2 pod ignores its line";
    // The transfer is decoded and logged even though the output stays at 675, so the log shows
    // what was sent and not what took effect.
    ASSERT_EQ(c->podCommands().size(), 1u);
    EXPECT_EQ(c->podCommands()[0].kind, PodCommand::Kind::OutputLevel);
    EXPECT_EQ(c->podCommands()[0].value, 500u);

    ASSERT_TRUE(writeReg(c, 11, 1));
    EXPECT_FALSE(c->podPowered()) << "the first stage does not power the pod";
    // The pod counts as powered once 3 is written after 1. The same transfer is then repeated and
    // this time changes the level.
    ASSERT_TRUE(writeReg(c, 11, 3));
    line.select();
    line.bits((0x6400 + 500) * 4, 19);
    line.end();
    EXPECT_EQ(c->outputLevel(2), 500);
    // ADC: the eight bits come after the eleven command bits, one per clock.
    c->setMeasurement(2, 0xA5, 0);
    line.select();
    line.bits(0x4DF, 11);
    int byte = 0;
    // Each answer bit is sampled after its clock, highest first, so shifting left rebuilds 0xA5.
    // Sampling before the clock, as the pin read below does, would shift the result by one bit.
    for (int i = 0; i < 8; ++i) {
        line.bit(1);
        byte = byte << 1 | line.sample();
    }
    line.end();
    EXPECT_EQ(byte, 0xA5);
    // Pin read of TAP 2 (kind code 2): the bits come before each clock.
    c->setPins(2, 0x1, 0xE);
    line.select();
    line.bits(0x09, 5); // 0, 1, 0, 0, 1
    std::vector<int> got;
    for (int i = 0; i < 10; ++i) {
        got.push_back(line.sample());
        // The first bit is already on the line when the command ends, so the sample comes before
        // the clock that brings the next one.
        line.bit(got.back());
    }
    line.end();
    EXPECT_EQ(got, (std::vector<int>{1, 0, 0, 1, 1, 1, 0, 1, 1, 1}));
    // A TAP that does not answer reads ones; the button shows when nothing is selected.
    PodLine none{*this, c, 4};
    none.select();
    none.bits(0x09, 5);
    EXPECT_EQ(none.sample(), 1);
    none.end();
    c->setButton(true);
    EXPECT_EQ(readReg(c, 2) & 1, 1);
    c->setButton(false);
    EXPECT_EQ(readReg(c, 2) & 1, 0);
}

TEST_F(Sim, PowerRegisterLatches)
{
    load("PCI58X2EX_0 pci type=QV5822 podstatus=0xC1\n");
    Controller* c = nullptr;
    ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &c), 0);
    EXPECT_EQ(readReg(c, 11), 0xC1);
    // The states in the upper bits follow writes to registers 2 and 1 only while the pod has
    // power; here it has none, so 0xC1 stays.
    ASSERT_TRUE(writeReg(c, 2, 0x00));
    EXPECT_EQ(readReg(c, 11), 0xC1) << "an unpowered pod keeps its state";
    ASSERT_TRUE(writeReg(c, 11, 3));
    ASSERT_TRUE(writeReg(c, 2, 0x00));
    ASSERT_TRUE(writeReg(c, 1, 0x00));
    // With power on, the two zero writes clear both upper bits and leave the 3 written to register
    // 11. The writes of 0x01 and 0x20 below set them again, giving 0xC3.
    EXPECT_EQ(readReg(c, 11), 0x03);
    ASSERT_TRUE(writeReg(c, 2, 0x01));
    ASSERT_TRUE(writeReg(c, 1, 0x20));
    EXPECT_EQ(readReg(c, 11), 0xC3);
    ASSERT_TRUE(writeReg(c, 11, 0));
    // Switching off clears the power bits and 0x40, while 0x80 keeps the state it last had.
    EXPECT_EQ(readReg(c, 11), 0x80) << "off: the pod is no longer active";
}

TEST_F(Sim, IdentificationBytesThroughRegisterThree)
{
    load("PCI58X2EX_0 pci type=QV5822 pod=1 podstatus=3 serial=0x665544332211 podserial=1,2,3,none "
         "badbyte=pod2:3 late=pod1:2\n");
    Controller* c = nullptr;
    ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &c), 0);
    auto readCode = [&] {
        std::vector<int> bytes;
        for (int i = 0; i < 8; ++i)
            bytes.push_back(readReg(c, 3));
        return bytes;
    };
    // Writing the selector starts the code from its first byte, and each read of register 3 then
    // gives the next one. Selector 6 is the controller's own code, 7 that of the device chosen
    // over the pod line.
    ASSERT_TRUE(writeReg(c, 3, 6));
    const auto controller = readCode();
    EXPECT_EQ(controller[0], 0x01);
    // The serial number follows the family byte lowest byte first, so 0x665544332211 puts 0x11 at
    // index 1 and 0x66 at index 6. The CRC is the last of the eight.
    EXPECT_EQ(controller[1], 0x11);
    EXPECT_EQ(controller[6], 0x66);
    std::uint8_t raw[8];
    for (int i = 0; i < 8; ++i)
        raw[i] = std::uint8_t(controller[std::size_t(i)]);
    EXPECT_EQ(romCrc8(raw, 8), 0);
    EXPECT_EQ(readReg(c, 3), 0xFF) << "past the code";

    // Select the device of TAP 1 (bits 0, 1, 1), which needs two reads before its first byte.
    PodLine line{*this, c, 1};
    line.select();
    line.bits(3, 3);
    line.end();
    // With late=pod1:2 the first two attempts, each a selector write and a read, give 0xFF. The
    // third begins the real code, so a client has to write the selector again to retry.
    ASSERT_TRUE(writeReg(c, 3, 7));
    EXPECT_EQ(readReg(c, 3), 0xFF);
    ASSERT_TRUE(writeReg(c, 3, 7));
    EXPECT_EQ(readReg(c, 3), 0xFF);
    ASSERT_TRUE(writeReg(c, 3, 7));
    EXPECT_EQ(readReg(c, 3), 0x01);
    EXPECT_EQ(readReg(c, 3), 0x01) << "number 1, lowest byte first";
    // TAP 2's code has a corrupted byte; TAP 4 has no device.
    PodLine two{*this, c, 2};
    two.select();
    two.bits(3, 3);
    two.end();
    ASSERT_TRUE(writeReg(c, 3, 7));
    const auto bad = readCode();
    // The number of TAP 2 is 2, so byte 3 would be 0 without the configured corruption.
    EXPECT_EQ(bad[3], 0x40);
    PodLine four{*this, c, 4};
    four.select();
    four.bits(3, 3);
    four.end();
    ASSERT_TRUE(writeReg(c, 3, 7));
    // An absent device reads as eight bytes of 0xFF, the same value as a late one, so a single
    // read cannot tell the two apart.
    EXPECT_EQ(readCode(), std::vector<int>(8, 0xFF));
}

TEST_F(Sim, BoardLoopAndClockRegisters)
{
    load("PCI5820_0 pci type=QV5820 loop=rotate\nPCI58X2EX_0 pci type=QV5822 loop=invert\n");
    Controller* a = nullptr;
    Controller* b = nullptr;
    ASSERT_EQ(sim.openDevice("PCI5820_0", &a), 0);
    ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &b), 0);
    ASSERT_TRUE(writeReg(a, 7, 0x93));
    // The upper four bits go out to the board and return through the loop, while the lower four
    // read back as written.
    EXPECT_EQ(readReg(a, 7), 0x33); // 1001 rotated: 0011; the low bits as written
    ASSERT_TRUE(writeReg(b, 7, 0x52));
    // The inverting loop turns the upper bits 0101 into 1010, so 0x52 reads back as 0xA2.
    EXPECT_EQ(readReg(b, 7), 0xA2);
    ASSERT_TRUE(writeReg(a, 6, 10));
    ASSERT_TRUE(writeReg(a, 7, 1));
    EXPECT_DOUBLE_EQ(a->clockKHz(), 12300);
    ASSERT_TRUE(writeReg(b, 6, 199));
    ASSERT_TRUE(writeReg(b, 7, 2));
    EXPECT_DOUBLE_EQ(b->clockKHz(), 10000);
}

TEST_F(Sim, UpdatesAreCheckedForLengthAndCrc)
{
    load("Usb58x2EX_0 usb type=QV5822\nUsb5820_0 usb type=QV5820\n");
    Controller* c = nullptr;
    ASSERT_EQ(sim.openDevice("Usb58x2EX_0", &c), 0);
    const std::uint8_t abcd[4] = {0x61, 0x62, 0x63, 0x64};
    EXPECT_EQ(imageCrc16(abcd, 4), 0x40D7);
    // Runs one whole update: a header with the announced length at byte 4 and the CRC at byte 8,
    // one data chunk, then a status request. Header and chunk are accepted even when length or CRC
    // is wrong; the verdict appears in the status.
    auto send = [&](std::uint32_t announced, std::uint16_t crc, std::uint32_t count) {
        std::uint8_t header[12] = {0x00, 0x80, 0x02, 0x00, std::uint8_t(announced), 0, 0, 0,
                                   std::uint8_t(crc), std::uint8_t(crc >> 8), 0, 0};
        std::uint32_t got = 0;
        EXPECT_EQ(sim.control(c, 0x9C406440, header, 12, nullptr, 0, &got), 0);
        std::uint8_t chunk[32] = {};
        // A chunk has its count at byte 8 and data from byte 12, and is 16 bytes longer than its
        // data, as in memory writes.
        chunk[8] = std::uint8_t(count);
        std::memcpy(chunk + 12, abcd, count);
        EXPECT_EQ(sim.control(c, 0x9C406448, chunk, count + 16, nullptr, 0, &got), 0);
        std::uint8_t status[12] = {};
        EXPECT_EQ(sim.control(c, 0x9C406444, nullptr, 0, status, 12, &got), 0);
        EXPECT_EQ(got, 12u);
        return std::uint32_t(status[4]) | std::uint32_t(status[5]) << 8;
    };
    EXPECT_EQ(send(4, 0x40D7, 4), 0u);
    // The CRC is off by one here, giving status 2. In the next call it is right but 3 of the 4
    // announced bytes arrive, giving status 1.
    EXPECT_EQ(send(4, 0x40D8, 4), 2u);
    EXPECT_EQ(send(4, 0x40D7, 3), 1u);
    c->setUpdateStatus(0x33, false);
    // A status set by the test replaces the verdict, even for an update whose length and CRC are
    // right.
    EXPECT_EQ(send(4, 0x40D7, 4), 0x33u);
    // A QV5820 has none of it.
    Controller* old = nullptr;
    ASSERT_EQ(sim.openDevice("Usb5820_0", &old), 0);
    std::uint8_t block[12] = {0x00, 0x20, 0x01, 0x00};
    std::uint32_t got = 0;
    // The open itself succeeds; it is the status request that a QV5820 refuses.
    EXPECT_NE(sim.control(old, 0x9C406444, block, 12, block, 12, &got), 0);
}

TEST_F(Sim, PodKeysOfTheConfiguration)
{
    load("PCI58X2EX_0 pci pod=2 podext=1 taps=0,none,3,1 serial=abc transceiver=none loop=invert "
         "ip=0x0100007F mac=1:2 dhcp=1 fpga=7 firmware=8 updatestatus=4 updatesilent=1 late=pod4:3 badbyte=controller:7\n");
    const Controller* c = sim.find("PCI58X2EX_0");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->tapKindCode(1), 0);
    EXPECT_EQ(c->tapKindCode(2), -1);
    EXPECT_EQ(c->tapKindCode(3), 3);
    // Serial numbers are read as hexadecimal even without 0x, so abc is 0xABC.
    EXPECT_EQ(c->config().idNumbers[0].value_or(0), 0xABCu);
    EXPECT_TRUE(c->config().idAbsent[1]);
    // The identification arrays are ordered controller, transceiver, then pods 1 to 4. So
    // transceiver=none sets entry 1, and pod4 in late=pod4:3 is entry 5.
    EXPECT_EQ(c->config().idFaults[5].lateReads, 3);
    EXPECT_EQ(c->config().idFaults[0].badByte, 7);
    EXPECT_EQ(c->config().network.macSecond, 2u);
    EXPECT_TRUE(c->config().updateSilent);
    // Several cases sit just past a limit: tap kind 4, pod 5, byte 8 of an eight-byte code, and a
    // serial number of 13 hexadecimal digits. Others give three values where four are needed.
    const char* bad[] = {"x pci\nP pci taps=0,0,0\n",    "x pci\nP pci taps=0,0,0,4\n", "x pci\nP pci serial=0x1234567890ABC\n",
                         "x pci\nP pci loop=circle\n",   "x pci\nP pci late=pod5:1\n",  "x pci\nP pci badbyte=pod1:8\n",
                         "x pci\nP pci podext=4\n",      "x pci\nP pci mac=1\n",        "x pci\nP pci podserial=1,2,3\n"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(sim.loadText(text, "", &error)) << text;
        EXPECT_EQ(error.substr(0, 2), "2:") << text << " -> " << error;
    }
}

// A long run decodes transfer after transfer: with a limit the pod log keeps only the latest,
// for the controllers loaded later too.
TEST_F(Sim, ThePodLogKeepsTheLatestTransfersWithinItsLimit)
{
    load("PCI58X2EX_0 pci type=QV5822\n");
    // The limit is set after the load, so it has to reach a controller that already exists. The
    // second round checks that it also holds for a controller loaded later.
    sim.setPodCommandLimit(50);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Controller* c = nullptr;
        ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &c), 0);
        PodLine line{*this, c, 1};
        for (std::uint32_t level = 0; level < 3000; ++level) {
            line.select();
            line.bits((0x6400 + level % 1024) * 4, 19);
            line.end();
        }
        ASSERT_EQ(c->podCommands().size(), 50u);
        // Of the transfers 0 to 2999 the last 50 remain, 2950 to 2999. Levels wrap at 1024, so the
        // oldest entry is 902 and the newest 951.
        EXPECT_EQ(c->podCommands().front().value, 2950u % 1024);
        EXPECT_EQ(c->podCommands().back().value, 2999u % 1024);
        // The device is closed before the reload, and the next round fetches a new pointer instead
        // of using this one again.
        sim.closeDevice(c);
        load("PCI58X2EX_0 pci type=QV5822\n");
    }
}

// An update that stops before its last byte (a new update begins, or its client lets the
// controller go, over USB or TCP/IP) keeps no image: however many stop half-way, a good image is
// taken whole and accepted afterwards.
TEST_F(Sim, UpdatesStoppedHalfWayDropTheirImages)
{
    const std::uint64_t limit = 1u << 20;
    setUpdateImageLimit(limit);
    // The limit is not part of the simulator, so it would carry over into later tests. A
    // destructor puts it back even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { setUpdateImageLimit(kMaxUpdateImages); }
    } restore;
    clk::useVirtualClock();
    load("Usb58x2EX_0 usb type=QV5822\nnet-a eth type=QV5812\n");
    constexpr std::uint32_t kSize = 100000;
    std::vector<std::uint8_t> image(kSize);
    for (std::uint32_t i = 0; i < kSize; ++i)
        image[i] = std::uint8_t(i * 7);
    const std::uint16_t crc = imageCrc16(image.data(), kSize);
    const std::uint8_t header[12] = {0x00, 0x80, 0x02, 0x00, std::uint8_t(kSize), std::uint8_t(kSize >> 8),
                                     std::uint8_t(kSize >> 16), 0, std::uint8_t(crc), std::uint8_t(crc >> 8), 0, 0};
    Controller* usb = nullptr;
    // Sends the header for the full image but just count bytes of data. A count below kSize
    // therefore leaves the update open until something stops it.
    auto usbSend = [&](std::uint32_t count, bool askStatus) {
        std::uint32_t got = 0;
        EXPECT_EQ(sim.control(usb, 0x9C406440, header, 12, nullptr, 0, &got), 0);
        std::vector<std::uint8_t> chunk(16 + count);
        std::memcpy(chunk.data() + 8, &count, 4);
        std::memcpy(chunk.data() + 12, image.data(), count);
        EXPECT_EQ(sim.control(usb, 0x9C406448, chunk.data(), std::uint32_t(chunk.size()), nullptr, 0, &got), 0);
        std::uint8_t status[12] = {};
        if (askStatus) {
            EXPECT_EQ(sim.control(usb, 0x9C406444, nullptr, 0, status, 12, &got), 0);
        }
        return status[4];
    };
    // 1048576 / 50000 is 20, plus 4 makes 24 halves, or 1,200,000 bytes. If stopped updates kept
    // their data, the limit would be passed before the good image arrives.
    const int halves = int(limit / (kSize / 2)) + 4; // their halves alone pass the bound
    ASSERT_EQ(sim.openDevice("Usb58x2EX_0", &usb), 0);
    for (int i = 0; i < halves; ++i)
        usbSend(kSize / 2, false); // the next header stops it
    usbSend(kSize / 2, false);
    sim.closeDevice(usb); // the client lets the controller go
    ASSERT_EQ(sim.openDevice("Usb58x2EX_0", &usb), 0);
    EXPECT_EQ(usbSend(kSize, true), 0);
    EXPECT_EQ(usb->updates().back().image, image);
    // The last entry is the accepted update and is left out. Adding 1 to the index also avoids
    // subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < usb->updates().size(); ++i) {
        EXPECT_TRUE(usb->updates()[i].interrupted) << i;
        EXPECT_TRUE(usb->updates()[i].image.empty()) << i;
    }

    // TCP/IP: clients that close their connection half-way through the image.
    std::string error;
    const int port = sim.startNetwork(0, &error);
    ASSERT_GT(port, 0) << error;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto netSend = [&](std::uint32_t count) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        std::vector<std::uint8_t> bytes(header, header + 12);
        bytes.insert(bytes.end(), image.begin(), image.begin() + count);
        for (std::size_t sent = 0; sent < bytes.size();) {
            // The image may be larger than the socket buffers, and this same thread pumps the
            // simulator. A blocking send could wait for a reader that gets no turn, so a full
            // buffer just leads to another pump.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT);
            if (n > 0)
                sent += std::size_t(n);
            sim.pumpNetwork();
        }
        std::uint8_t answer[12] = {};
        // An answer is awaited only after a whole image; a half leaves the simulator expecting
        // more data.
        if (count == kSize) {
            EXPECT_TRUE(clk::waitReadable(fd, std::chrono::seconds(5)));
            EXPECT_EQ(::recv(fd, answer, 12, MSG_WAITALL), 12);
        }
        ::close(fd);
        // Pumps until nothing is left to do, so the simulator has seen the close before the next
        // client connects. One controller serves one connection at a time.
        while (sim.pumpNetwork()) {
        }
        return answer[4];
    };
    Controller* net = sim.find("net-a");
    for (int i = 0; i < halves; ++i)
        netSend(kSize / 2);
    EXPECT_EQ(netSend(kSize), 0);
    EXPECT_EQ(net->updates().back().image, image);
    // Stopped updates stay in the list as entries without an image, so all 24 are counted along
    // with the good one.
    EXPECT_EQ(net->updates().size(), std::size_t(halves + 1));
    EXPECT_TRUE(net->updates().front().interrupted);
}
