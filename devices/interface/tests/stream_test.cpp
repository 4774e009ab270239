// The network byte stream as the device interface sends it, and internal register operations that
// no export of this part reaches on its own. This program holds the library's code itself; send()
// is wrapped so that every message and piece is seen as it was handed to the socket.
#include "internal.h"
#include "testsupport.h"

#include <sys/socket.h>

#include <cstdlib>

using namespace rostreltest;

namespace {
// Gates the capture, so that traffic from opening and setting up a handle stays out of g_sent.
bool g_recording = false;
std::vector<std::vector<std::uint8_t>> g_sent;
} // namespace

// These names follow the linker's --wrap convention: calls to send land in __wrap_send, and
// __real_send reaches the socket function itself.
extern "C" ssize_t __real_send(int fd, const void* data, size_t size, int flags);
extern "C" __attribute__((visibility("default"))) ssize_t __wrap_send(int fd, const void* data, size_t size, int flags)
{
    const ssize_t n = __real_send(fd, data, size, flags);
    // Stores the n bytes the socket accepted, not the size asked for, so a partial send is
    // recorded as it went out. Failed sends leave no entry.
    if (g_recording && n > 0)
        g_sent.emplace_back(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + n);
    return n;
}

namespace {

// Adds two views of the network stream to the base fixture: record() and stop() bracket what this
// side sends, and messagesAtPeer() lists what the simulated controller received.
class StreamTest : public DeviceTest {
protected:
    void SetUp() override
    {
        // The device-I/O seam is part of this program: name the back-end by its path.
        ::setenv("QV_DEVICEIO_BACKEND", QV_BINARY_DIR "/lib/libcontrollersim.so", 1);
        // Has to come after the setenv above: the base set-up fills in the back-end name only when
        // the variable is missing, so the path survives.
        DeviceTest::SetUp();
    }
    void record()
    {
        // Drops the previous recording, so each stop() returns just the pieces sent since the
        // latest record().
        g_sent.clear();
        g_recording = true;
    }
    std::vector<std::vector<std::uint8_t>> stop()
    {
        g_recording = false;
        return g_sent;
    }
    std::vector<std::vector<std::uint8_t>> messagesAtPeer()
    {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& r : sim().requests())
            if (r.operation == "message")
                out.push_back(r.input);
        return out;
    }
};

using Bytes = std::vector<std::uint8_t>;

} // namespace

TEST_F(StreamTest, RegisterAndCounterCommandsAsTheControllerReceivesThem)
{
    startNetwork();
    JDI_HANDLE h = open("ETH127.0.0.1");
    sim().clearRequests();
    std::uint32_t mask = 0;
    ASSERT_EQ(JDI_GetTapEnable(h, &mask), 0u);                         // read register 2
    ASSERT_EQ(rostrel::writeErrorRegister(*h, 0x35), 0);               // write register 1
    ASSERT_EQ(JDI_WriteCtrlCounter(h, 4, 0xAB123456), 0u);             // bits 24-31 never sent
    ASSERT_EQ(JDI_WriteCtrlCounter(h, 0, 0x123456), 0u);               // six-bit encoding
    ASSERT_EQ(JDI_WriteCtrlCounter(h, 5, 0xFFFFFFFF), 0u);
    ASSERT_EQ(JDI_SetContModeCounter(h, 0x1234), 0u);
    std::uint32_t v = 0;
    ASSERT_EQ(JDI_ReadCtrlCounter(h, 0, &v), 0u);
    EXPECT_EQ(v, 0x123456u);
    clk::advance(std::chrono::nanoseconds(0)); // let the peer take the last commands
    // Byte 3 of each message counts the data bytes, and plain values go low byte first. The
    // six-bit form sends the low bits first, each group shifted left by one: 0x123456 splits into
    // 0x16, 0x11, 0x23 and 0x04 and becomes 2C 22 46 08. All ones gives five groups of 0x3F, sent
    // as 7E, and the last two bits as 06.
    const std::vector<Bytes> expected = {
        {0x01, 0x00, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x02, 0x00, 0x01, 0x01, 0x35, 0, 0, 0, 0, 0, 0, 0},
        {0x08, 0x00, 0x08, 0x03, 0x56, 0x34, 0x12, 0x00, 0, 0, 0, 0},
        {0x08, 0x00, 0x10, 0x04, 0x2C, 0x22, 0x46, 0x08, 0, 0, 0, 0},
        {0x08, 0x00, 0x34, 0x06, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x06, 0, 0},
        {0x02, 0x00, 0x04, 0x02, 0x34, 0x12, 0, 0, 0, 0, 0, 0},
        {0x04, 0x00, 0x08, 0x03, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    EXPECT_EQ(messagesAtPeer(), expected);
    const cs::Controller* c = sim().find("net-a");
    // The top byte 0xAB is gone, as the message carried three bytes only.
    EXPECT_EQ(c->counter(4), 0x123456u);
    EXPECT_EQ(c->counter(0), 0x123456u);
    EXPECT_EQ(c->counter(5), 0xFFFFFFFFu);
    EXPECT_EQ(c->contModeCounter(), 0x1234);
    EXPECT_EQ(c->errorValue(), 0u);
}

TEST_F(StreamTest, NetworkMemoryWriteIsOneHeaderAndPiecesOf512)
{
    startNetwork();
    JDI_HANDLE h = open("ETH127.0.0.1");
    const auto data = pattern(10000, 5);
    record();
    ASSERT_EQ(JDI_WriteCtrlMemoryNa(h, 1, 10000, data.data()), 0u);
    const auto sent = stop();
    // One header, 19 full pieces (9728 bytes) and a last one of 272 add up to 10000 bytes in 21
    // sends.
    ASSERT_EQ(sent.size(), 21u);
    // Bytes 4 and 5 hold the length, low byte first: 0x2710 is 10000.
    EXPECT_EQ(sent[0], (Bytes{0x20, 0x00, 0x14, 0x00, 0x10, 0x27, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
    for (std::size_t i = 1; i < 20; ++i)
        EXPECT_EQ(sent[i].size(), 512u) << i;
    EXPECT_EQ(sent[20].size(), 272u);
    clk::advance(std::chrono::nanoseconds(0));
    EXPECT_EQ(sim().find("net-a")->memory(1, 0, 10000), data);

    record();
    ASSERT_EQ(JDI_WriteCtrlMemoryNa(h, 2, 0, nullptr), 0u); // nothing to move: the header still goes out
    EXPECT_EQ(stop().size(), 1u);

    // A read asks chunk by chunk, 8192 bytes at most.
    std::vector<std::uint8_t> back(10000);
    // Sets counter 1 back to 0 so that the read starts where the written data begins.
    ASSERT_EQ(JDI_WriteCtrlCounter(h, 1, 0), 0u);
    record();
    ASSERT_EQ(JDI_ReadCtrlMemoryNa(h, 1, 10000, back.data()), 0u);
    const auto asked = stop();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], (Bytes{0x10, 0x00, 0x14, 0x00, 0x00, 0x20, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
    // 10000 less the first 8192 leaves 1808 for the second request.
    EXPECT_EQ(asked[1][4] | asked[1][5] << 8, 1808);
    EXPECT_EQ(back, data);
}

TEST_F(StreamTest, IsaHasNoPodRegisterToRead)
{
    JDI_HANDLE h = open("ISA0,5820");
    sim().clearRequests();
    std::uint32_t value = 0;
    // The internal register functions return 0 on success and 1 on failure, so a write can work on
    // an interface where the read does not.
    EXPECT_EQ(rostrel::readPodRegister(*h, &value), 1);
    EXPECT_TRUE(sim().requests().empty()) << "the read fails without a request";
    EXPECT_EQ(rostrel::writePodRegister(*h, 0x42), 0);
    EXPECT_EQ(writesTo(11), (std::vector<std::uint32_t>{0x42}));
}

TEST_F(StreamTest, FireWireRegistersComeFromPackedWords)
{
    configure("Fw58x2_0 fw type=QV5812 podstatus=0x81");
    JDI_HANDLE h = open("FW");
    // Written straight into the simulated controller, so the library's shadow cannot supply the
    // value and the read has to fetch it.
    sim().find("Fw58x2_0")->writeRegister(2, 0x60);
    std::uint32_t value = 0;
    ASSERT_EQ(rostrel::readModeRegister(*h, &value), 0);
    EXPECT_EQ(value, 0x60u);
    ASSERT_EQ(rostrel::readPodRegister(*h, &value), 0);
    EXPECT_EQ(value, 0x81u);
    const auto reads = requests(cs::Action::ReadRegister);
    // The last read, the one for the pod register, goes to index 8.
    EXPECT_EQ(reads.back().index, 8);
}

TEST_F(StreamTest, SettleSlotTimes)
{
    JDI_HANDLE h = open("PCI0");
    struct Case {
        std::int32_t khz;
        int slot;
        // The clock period is rounded up to a whole microsecond before it is multiplied. At 300
        // kHz slot 15 takes 6 x 4 = 24, not 20; at 40000 kHz the period of 0.025 becomes 1 and the
        // slot takes 6. A frequency of 0 counts as 1 kHz, which avoids dividing by zero.
        std::uint32_t us;
    } cases[] = {{1, 0, 300000}, {1, 1, 150000}, {1, 3, 250000}, {1, 31, 500000}, {1000, 7, 1},
                 {300, 7, 4},     {300, 15, 24},  {1, 7, 1000},   {0, 7, 1000},     {40000, 15, 6}};
    for (const auto& c : cases) {
        h->tckFrequencyKHz = c.khz;
        EXPECT_EQ(rostrel::slotTimeUs(*h, c.slot), c.us) << c.khz << " kHz, slot " << c.slot;
    }
    EXPECT_EQ(rostrel::waitSettle(*h, 2), 1) << "not a slot";
    // Unlike the wait, starting a number that is not a slot reports success.
    EXPECT_EQ(rostrel::startSettle(*h, 5, 2), 0);
    // Outer spaces, brackets, equals signs, percent signs and line breaks are replaced by their
    // hex codes. Escaping the percent sign itself keeps a literal one distinct from an escape.
    EXPECT_EQ(rostrel::registerFileSection(" a]b=c%\n "), "%20a%5Db%3Dc%25%0A%20");
}
