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

struct Sim : ::testing::Test {
    Simulator sim;
    void load(const char* text)
    {
        std::string error;
        ASSERT_TRUE(sim.loadText(text, "/cfg", &error)) << error;
    }
    bool writeReg(Controller* c, std::uint32_t index, std::uint32_t value)
    {
        std::uint32_t in[2] = {index, value}, out[2] = {}, got = 0;
        return sim.control(c, kWriteRegister, in, 8, out, 8, &got) == 0;
    }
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
    EXPECT_EQ(sim.findVxi(0, 16), sim.find("vxi-a"));
    EXPECT_EQ(sim.findDevice("net-a"), nullptr); // not a driver device
}

TEST_F(Sim, BadConfigurationNamesTheLineAndChangesNothing)
{
    load("PCI58X2EX_0 pci\n");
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
    ASSERT_EQ(sim.controllers().size(), 1u);
    EXPECT_EQ(sim.controllers()[0]->name(), "PCI58X2EX_0");
    std::string error;
    EXPECT_FALSE(sim.loadFile("/nonexistent/controllers.cfg", &error));
}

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
    EXPECT_EQ(memorySizeFor(ControllerType::QV5822, 0, 6), 0u);
}

TEST_F(Sim, DeviceLockAndDriverGenerations)
{
    load("PCI5820_0 pci type=QV5820 driver=old\nPCI58X2EX_0 pci type=QV5812\n");
    Controller* a = nullptr;
    Controller* b = nullptr;
    EXPECT_EQ(sim.openDevice("PCI5820_1", &a), ENOENT);
    ASSERT_EQ(sim.openDevice("PCI5820_0", &a), 0);
    EXPECT_EQ(sim.openDevice("PCI5820_0", &b), EBUSY);
    std::uint32_t id = 0, got = 0, zero = 0;
    EXPECT_NE(sim.control(a, kIdentify, &zero, 4, &id, 4, &got), 0); // the old driver does not know it
    sim.closeDevice(a);
    ASSERT_EQ(sim.openDevice("PCI5820_0", &a), 0);
    ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &b), 0);
    EXPECT_EQ(sim.control(b, kIdentify, &zero, 4, &id, 4, &got), 0);
    EXPECT_EQ(id >> 16, 0x9030u);
    // Register 3 reads the member (QV5812: 2) and the EPLD version; selector 1 the flash version.
    EXPECT_TRUE(writeReg(b, 3, 0));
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
    EXPECT_EQ(isa->contModeCounter(), 0x1234);
    EXPECT_EQ(readReg(isa, 11), -1);
    EXPECT_TRUE(writeReg(isa, 11, 5));
    // FireWire packs registers 0-3 into index 0, registers 4-7 (the counter, then the clock
    // registers) into index 4, the pod register into 8.
    EXPECT_TRUE(writeReg(fw, 2, 0x50));
    EXPECT_TRUE(writeReg(fw, 4, 0x78));
    EXPECT_TRUE(writeReg(fw, 5, 0x56));
    EXPECT_TRUE(writeReg(fw, 6, 0x34));
    EXPECT_TRUE(writeReg(fw, 7, 0x02));
    EXPECT_EQ(static_cast<std::uint32_t>(readReg(fw, 0)) >> 16 & 0xFF, 0x50u);
    EXPECT_EQ(static_cast<std::uint32_t>(readReg(fw, 4)), 0x02345678u);
    EXPECT_EQ(static_cast<std::uint32_t>(readReg(fw, 8)), 0x42u << 24);
}

TEST_F(Sim, ScriptedRunsFollowTheirPhases)
{
    load("PCI58X2EX_0 pci run=2,stop:1,1,end:0x30\n");
    Controller* c = nullptr;
    ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &c), 0);
    EXPECT_EQ(readReg(c, 0) & 3, 0); // idle
    EXPECT_TRUE(writeReg(c, 0, 0x03));
    EXPECT_EQ(readReg(c, 0) & 3, 3);
    EXPECT_EQ(readReg(c, 0) & 3, 3);
    EXPECT_EQ(readReg(c, 0) & 3, 1); // halted at a stop point
    EXPECT_EQ(readReg(c, 0) & 3, 1);
    EXPECT_TRUE(writeReg(c, 0, 0x03)); // started again
    EXPECT_EQ(readReg(c, 0) & 3, 3);
    EXPECT_EQ(readReg(c, 1), 0);
    EXPECT_EQ(readReg(c, 0) & 3, 0); // ended
    EXPECT_EQ(readReg(c, 1), 0x30);
    EXPECT_EQ(c->runsStarted(), 1);

    c->setRunScript({{RunPhase::Kind::Never, 0}});
    EXPECT_TRUE(writeReg(c, 0, 0x03));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(readReg(c, 0) & 3, 3);
    EXPECT_TRUE(writeReg(c, 0, 0x00)); // stopped by the host
    EXPECT_EQ(readReg(c, 0) & 3, 0);
    EXPECT_EQ(readReg(c, 1), 0); // a new run cleared the error value
}

TEST_F(Sim, MemoryTransfersMoveTheCountersAndStayInsideTheMemory)
{
    load("PCI58X2EX_0 pci type=QV5802 flash=0xB3\n");
    Controller* c = nullptr;
    ASSERT_EQ(sim.openDevice("PCI58X2EX_0", &c), 0);
    std::vector<std::uint8_t> block(16 + 4, 0);
    block[0] = 2; // bank 2 is memory kind 1
    block[8] = 4;
    block[12] = 0xA1;
    block[15] = 0xA4;
    std::uint32_t got = 0;
    c->setCounter(1, 10);
    ASSERT_EQ(sim.control(c, kWriteMemory, block.data(), 20, nullptr, 0, &got), 0);
    EXPECT_EQ(c->counter(1), 14u);
    EXPECT_EQ(c->memory(1, 10, 4), (std::vector<std::uint8_t>{0xA1, 0, 0, 0xA4}));
    block[0] = 1; // kind 2: no image memory on a QV5802
    EXPECT_NE(sim.control(c, kWriteMemory, block.data(), 20, nullptr, 0, &got), 0);
    block[0] = 0;
    block[8] = 200; // more data announced than the request holds
    EXPECT_NE(sim.control(c, kWriteMemory, block.data(), 20, nullptr, 0, &got), 0);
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
    EXPECT_EQ(sim.control(c, kReadRegister, in, 8, out, 8, &got), 0);
    EXPECT_EQ(got, 4u);
    const auto log = sim.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().action, Action::ReadRegister);
    int refusedCount = 0;
    for (const auto& r : log)
        refusedCount += r.refused;
    EXPECT_EQ(refusedCount, 1);
}

TEST_F(Sim, NetworkProtocolOnLoopback)
{
    clk::useVirtualClock();
    load("net-a eth type=QV5812\n");
    std::string error;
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
    ASSERT_EQ(::send(fd, writeCounter3, 12, 0), 12);
    const std::uint8_t readCounter1[12] = {4, 0, 0x30, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(::send(fd, readCounter1, 12, 0), 12);
    ASSERT_TRUE(clk::waitReadable(fd, std::chrono::seconds(5)));
    std::uint8_t answer[12] = {};
    ASSERT_EQ(::recv(fd, answer, 12, MSG_WAITALL), 12);
    EXPECT_EQ(answer[4], 0x2C);
    EXPECT_EQ(answer[5], 0x22);
    EXPECT_EQ(answer[6], 0x46);
    EXPECT_EQ(answer[7], 0); // three registers only
    EXPECT_EQ(sim.find("net-a")->counter(3), 0x123456u);

    // A second connection while one is open is closed at once (the controller is busy).
    const int second = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(second, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_TRUE(clk::waitReadable(second, std::chrono::seconds(5)));
    EXPECT_EQ(::recv(second, answer, 12, 0), 0);
    ::close(second);

    // Something that is not the protocol ends the connection.
    const std::uint8_t junk[12] = {0x77};
    ASSERT_EQ(::send(fd, junk, 12, 0), 12);
    ASSERT_TRUE(clk::waitReadable(fd, std::chrono::seconds(5)));
    EXPECT_EQ(::recv(fd, answer, 12, 0), 0);
    ::close(fd);
    EXPECT_EQ(clk::now(), std::chrono::nanoseconds(0)); // nothing waited
}

TEST(SimulatorInstance, LoadsTheFileNamedByTheEnvironment)
{
    ::setenv("QV_CONTROLLERSIM_CONFIG", QV_SOURCE_DIR "/tests/data/controllers.cfg", 1);
    Simulator& sim = Simulator::instance();
    EXPECT_EQ(&sim, &Simulator::instance());
    ASSERT_EQ(sim.controllers().size(), 4u);
    EXPECT_NE(sim.findVxi(0, 16), nullptr);
    EXPECT_EQ(sim.find("net-a")->config().transport, Transport::Ethernet);
}
