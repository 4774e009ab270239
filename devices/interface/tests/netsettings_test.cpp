// Network settings, versions and firmware and FPGA updates.
#include "testsupport.h"

#include "internal.h"

using namespace rostreltest;
using namespace std::chrono_literals;

namespace {

// Driver control codes by which the USB and FireWire tests pick out requests. Settings are written
// with kSendBlock and read with kExchangeBlock; a USB update sends its header with kSendBlock and
// the image with kImageChunk.
constexpr std::uint32_t kSendBlock = 0x9C406440;
constexpr std::uint32_t kExchangeBlock = 0x9C406444;
constexpr std::uint32_t kImageChunk = 0x9C406448;

// Keeps only network messages, in the order they were recorded. The result holds copies, so it
// stays valid after the simulator's list is cleared.
std::vector<cs::Request> messages()
{
    std::vector<cs::Request> out;
    for (const auto& r : cs::Simulator::instance().requests())
        if (r.operation == "message")
            out.push_back(r);
    return out;
}

} // namespace

TEST(ImageCrc, XmodemOverWholeLittleEndianWords)
{
    // The four bytes form the word 0x64636261, which goes in as 64, 63, 62, 61. The reversed array
    // further down goes in as 61, 62, 63, 64 and so gives another value.
    const std::uint8_t abcd[] = {0x61, 0x62, 0x63, 0x64};
    EXPECT_EQ(rostrel::imageCrc16(abcd, 4), 0x40D7);
    // Only whole words count, and each word goes in from its top byte down.
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // Nine bytes hold two whole words, and the ninth byte is left out.
    EXPECT_EQ(rostrel::imageCrc16(digits, 9), rostrel::imageCrc16(digits, 8));
    EXPECT_NE(rostrel::imageCrc16(digits, 8), rostrel::imageCrc16(digits, 4));
    const std::uint8_t dcba[] = {0x64, 0x63, 0x62, 0x61};
    EXPECT_NE(rostrel::imageCrc16(dcba, 4), 0x40D7);
    EXPECT_EQ(rostrel::imageCrc16(nullptr, 0), 0);
    // The library and the simulator compute the CRC separately. The USB update test takes its
    // expected header value from the simulator's function, so the two have to agree.
    EXPECT_EQ(rostrel::imageCrc16(abcd, 4), cs::imageCrc16(abcd, 4));
}

TEST_F(DeviceTest, SettingsOverTcp)
{
    configure("net-a eth type=QV5812 address=127.0.0.1 fpga=0x0306 firmware=0x0411 ip=0x0100007F dhcp=1\n");
    startNetwork();
    JDI_HANDLE h = open("ETH127.0.0.1");
    cs::Controller* c = sim().find("net-a");
    sim().clearRequests();
    ASSERT_EQ(JDI_SetMACAddress(h, 0x102, 0x3), 0u);
    clk::advance(0ns);
    auto sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    // Twelve bytes: 0x40 in the second marks a write, 0x04 in the third selects the MAC address,
    // and the two values follow lowest byte first, so 0x102 becomes 02 01 00 00.
    EXPECT_EQ(sent[0].input,
              (std::vector<std::uint8_t>{0x00, 0x40, 0x04, 0x00, 0x02, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}));
    EXPECT_EQ(c->network().macFirst, 0x102u);
    EXPECT_EQ(c->network().macSecond, 0x3u);
    std::uint32_t first = 0, second = 0, value = 0;
    ASSERT_EQ(JDI_GetMACAddress(h, &first, &second), 0u);
    EXPECT_EQ(first, 0x102u);
    EXPECT_EQ(second, 0x3u);
    ASSERT_EQ(JDI_GetFPGAVersion(h, &value), 0u);
    EXPECT_EQ(value, 0x0306u);
    ASSERT_EQ(JDI_GetFirmwareVersion(h, &value), 0u);
    EXPECT_EQ(value, 0x0411u);
    // Changing the address does not end the session: the following calls go on using the same
    // handle.
    ASSERT_EQ(JDI_SetIpAddress(h, 0x0A0A0A0A), 0u);
    ASSERT_EQ(JDI_GetIpAddress(h, &value), 0u);
    EXPECT_EQ(value, 0x0A0A0A0Au);
    ASSERT_EQ(JDI_SetDHCP(h, 0), 0u);
    ASSERT_EQ(JDI_GetDHCP(h, &value), 0u);
    EXPECT_EQ(value, 0u);
    // A controller that does not answer: 3, and the output is left alone.
    sim().addFault({cs::FaultKind::Silent, "message", 0, 8, 0, 1}); // the IP address block
    value = 77;
    EXPECT_EQ(JDI_GetIpAddress(h, &value), 3u);
    EXPECT_EQ(value, 77u);
    // A missing output pointer gives 3 as well, while a missing handle gives 2.
    EXPECT_EQ(JDI_GetIpAddress(h, nullptr), 3u);
}

TEST_F(DeviceTest, SettingsOverUsb)
{
    configure("Usb58x2EX_1 usb type=QV5822 fpga=0x0107\n");
    JDI_HANDLE h = open("USB1");
    sim().clearRequests();
    std::uint32_t version = 0;
    ASSERT_EQ(JDI_GetFPGAVersion(h, &version), 0u);
    EXPECT_EQ(version, 0x0107u);
    const auto gets = requestsWithCode(kExchangeBlock);
    ASSERT_EQ(gets.size(), 1u);
    // A read has the same twelve-byte shape as a write, with 0x20 in place of 0x40 and zeros where
    // the values would be. The answer is twelve bytes long too.
    EXPECT_EQ(gets[0].input, (std::vector<std::uint8_t>{0x00, 0x20, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(gets[0].outputSize, 12u);
    ASSERT_EQ(JDI_SetIpAddress(h, 0xC0A80001), 0u);
    const auto sets = requestsWithCode(kSendBlock);
    ASSERT_EQ(sets.size(), 1u);
    // 0x08 selects the IP address; 0xC0A80001 goes out lowest byte first as 01 00 A8 C0.
    EXPECT_EQ(sets[0].input, (std::vector<std::uint8_t>{0x00, 0x40, 0x08, 0x00, 0x01, 0x00, 0xA8, 0xC0, 0, 0, 0, 0}));
    EXPECT_EQ(sim().find("Usb58x2EX_1")->network().ipAddress, 0xC0A80001u);
    // A refused request reads as 3, like a busy handle.
    sim().addFault({cs::FaultKind::Refuse, "control", kExchangeBlock, -1, 0, 1});
    version = 5;
    EXPECT_EQ(JDI_GetFPGAVersion(h, &version), 3u);
    EXPECT_EQ(version, 5u);
}

TEST_F(DeviceTest, SettingsOverFireWire)
{
    configure("Fw58x2_0 fw type=QV5802 mac=0xA1B2C3D4:0x1E5F6 firmware=0x12345\n");
    JDI_HANDLE h = open("FW");
    std::uint32_t first = 0, second = 0, value = 0;
    ASSERT_EQ(JDI_GetMACAddress(h, &first, &second), 0u);
    EXPECT_EQ(first, 0xA1B2C3D4u);
    // The configured second part is 0x1E5F6. Four bytes go to the first value and two to this one,
    // so the leading 1 is dropped.
    EXPECT_EQ(second, 0xE5F6u) << "six bytes of address";
    ASSERT_EQ(JDI_GetFirmwareVersion(h, &value), 0u);
    EXPECT_EQ(value, 0x2345u) << "two bytes of version";
    sim().clearRequests();
    ASSERT_EQ(JDI_SetDHCP(h, 1), 0u);
    const auto sets = requestsWithCode(kSendBlock);
    ASSERT_EQ(sets.size(), 1u);
    // One byte longer than the block used over USB: a single byte follows the first twelve.
    EXPECT_EQ(sets[0].inputSize, 13u);
    EXPECT_EQ(sets[0].input, (std::vector<std::uint8_t>{0x00, 0x40, 0x14, 0x04, 1, 0, 0, 0, 0, 0, 0, 0, 1}));
    ASSERT_EQ(JDI_GetDHCP(h, &value), 0u);
    EXPECT_EQ(value, 1u);
    // An update is a block of twelve zeros that the driver accepts or refuses.
    const std::uint8_t image[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(JDI_UpdateFirmware(h, 8, 0, 0, 0, image), 0u);
    ASSERT_EQ(sim().find("Fw58x2_0")->updates().size(), 1u);
    EXPECT_EQ(sim().find("Fw58x2_0")->updates()[0].transport, cs::Transport::FireWire);
    sim().addFault({cs::FaultKind::Refuse, "control", kSendBlock, -1, 0, 1});
    // A refused update returns 1, whereas a refused settings call returns 3.
    EXPECT_EQ(JDI_UpdateFPGA(h, 8, 0, 0, 0, image), 1u);
}

TEST_F(DeviceTest, UpdateOverUsbGoesInChunks)
{
    configure("Usb58x2EX_1 usb type=QV5822\n");
    JDI_HANDLE h = open("USB1");
    cs::Controller* c = sim().find("Usb58x2EX_1");
    const std::vector<std::uint8_t> image = pattern(10, 3);
    sim().clearRequests();
    ASSERT_EQ(JDI_UpdateFirmware(h, 10, 0, 0x11, 0x22, image.data()), 0u);
    const auto header = requestsWithCode(kSendBlock);
    ASSERT_EQ(header.size(), 1u);
    // Ten bytes contain two whole words, so the CRC covers the first eight, yet the header still
    // announces the full length of 10.
    const std::uint16_t crc = cs::imageCrc16(image.data(), 8);
    EXPECT_EQ(header[0].input, (std::vector<std::uint8_t>{0x00, 0x80, 0x02, 0x00, 10, 0, 0, 0, std::uint8_t(crc),
                                                          std::uint8_t(crc >> 8), 0x11, 0x22}));
    const auto chunks = requestsWithCode(kImageChunk);
    ASSERT_EQ(chunks.size(), 1u);
    // Each chunk request carries 16 bytes in front of its data: 16 + 10 = 26.
    EXPECT_EQ(chunks[0].inputSize, 26u);
    ASSERT_EQ(c->updates().size(), 1u);
    EXPECT_EQ(c->updates()[0].image, image);
    EXPECT_EQ(c->updates()[0].status, 0u);

    // Larger than a chunk: 131072 bytes a request; the controller's status comes back unchanged.
    c->setUpdateStatus(0x5A5A, false);
    const std::vector<std::uint8_t> big = pattern(300000, 4);
    sim().clearRequests();
    EXPECT_EQ(JDI_UpdateFPGA(h, 300000, 0, 0, 0, big.data()), 0x5A5Au);
    const auto bigChunks = requestsWithCode(kImageChunk);
    // 300000 bytes split into 131072, 131072 and 37856; with the 16 bytes in front, the last
    // request is 37872 long.
    ASSERT_EQ(bigChunks.size(), 3u);
    EXPECT_EQ(bigChunks[0].inputSize, 131072u + 16);
    EXPECT_EQ(bigChunks[2].inputSize, 300000u - 2 * 131072 + 16);
    EXPECT_EQ(c->updates().back().target, 1);
    EXPECT_EQ(c->updates().back().image, big);

    sim().addFault({cs::FaultKind::Refuse, "control", kImageChunk, -1, 1, 1});
    // A request refused by the driver gives 1, not the 0x5A5A the controller is still set to
    // report.
    EXPECT_EQ(JDI_UpdateFPGA(h, 300000, 0, 0, 0, big.data()), 1u);
    EXPECT_EQ(JDI_UpdateFPGA(h, 10, 0, 0, 0, nullptr), 1u);
}

// A controller that is sent update after update keeps a bounded amount of their images: the latest
// ones whole, the records of all; an update that announces more than the bound is refused. The bound
// is 64 MiB; a smaller one here keeps the test quick.
TEST_F(DeviceTest, UpdateImagesKeptAreBounded)
{
    EXPECT_EQ(cs::updateImageLimit(), cs::kMaxUpdateImages);
    // The limit is 1048576 bytes, so ten images of 100000 fit and an eleventh does not.
    const std::uint32_t limit = 1u << 20, size = 100000;
    cs::setUpdateImageLimit(limit);
    // The limit is shared by all tests in the process. A destructor puts it back even when a
    // failed ASSERT leaves the test early.
    struct Restore {
        ~Restore() { cs::setUpdateImageLimit(cs::kMaxUpdateImages); }
    } restore;
    configure("Usb58x2EX_1 usb type=QV5822\n");
    JDI_HANDLE h = open("USB1");
    cs::Controller* c = sim().find("Usb58x2EX_1");
    // 10 + 6 = 16 updates, so at least six images have to be dropped while all 16 records stay.
    const int count = int(limit / size) + 6;
    // Each update gets its own seed, so the images can be told apart. The temporary vector lives
    // until the call has returned, which keeps its data pointer valid.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(JDI_UpdateFirmware(h, size, 0, 0, 0, pattern(size, unsigned(i)).data()), 0u) << "update " << i;
    ASSERT_EQ(c->updates().size(), std::size_t(count));
    std::uint64_t kept = 0;
    for (const auto& u : c->updates())
        kept += u.image.size();
    EXPECT_LE(kept, limit);
    EXPECT_EQ(c->updates().back().image, pattern(size, unsigned(count - 1)));
    // Room is made from the oldest end: the first record is still there, but its image is gone.
    EXPECT_TRUE(c->updates().front().image.empty());

    // Over the limit by a single word. The refused update leaves a last record without an image,
    // and the next one of normal size is accepted again.
    const std::vector<std::uint8_t> large(limit + 4, 0x5A);
    EXPECT_EQ(JDI_UpdateFirmware(h, limit + 4, 0, 0, 0, large.data()), 1u);
    EXPECT_TRUE(c->updates().back().image.empty());
    EXPECT_EQ(JDI_UpdateFirmware(h, size, 0, 0, 0, pattern(size, 7).data()), 0u) << "an update within the bound is taken";
}

// The bound holds for the images of every controller together: one controller's past updates make
// room for another's, which is taken whole.
TEST_F(DeviceTest, UpdateImagesOfOneControllerMakeRoomForAnother)
{
    const std::uint32_t limit = 1u << 20, size = 100000;
    cs::setUpdateImageLimit(limit);
    struct Restore {
        ~Restore() { cs::setUpdateImageLimit(cs::kMaxUpdateImages); }
    } restore;
    configure("Usb58x2EX_1 usb type=QV5822\nUsb58x2EX_2 usb type=QV5822\n");
    JDI_HANDLE first = open("USB1");
    JDI_HANDLE second = open("USB2");
    // Twelve updates of 100000 bytes exceed the limit on their own, so the first controller has
    // used up the room before the second one starts.
    for (int i = 0; i < int(limit / size) + 2; ++i)
        ASSERT_EQ(JDI_UpdateFirmware(first, size, 0, 0, 0, pattern(size, unsigned(i)).data()), 0u) << "update " << i;
    for (int i = 0; i < 3; ++i) {
        // Seeds from 40 up differ from the first controller's 0 to 11, so an image kept for the
        // wrong controller would not match.
        EXPECT_EQ(JDI_UpdateFirmware(second, size, 0, 0, 0, pattern(size, 40u + unsigned(i)).data()), 0u) << "update " << i;
        EXPECT_EQ(sim().find("Usb58x2EX_2")->updates().back().image, pattern(size, 40u + unsigned(i)));
    }
    std::uint64_t kept = 0;
    for (const char* name : {"Usb58x2EX_1", "Usb58x2EX_2"})
        for (const auto& u : sim().find(name)->updates())
            kept += u.image.size();
    EXPECT_LE(kept, limit);
}

TEST_F(DeviceTest, UpdateOverTcp)
{
    configure("net-a eth type=QV5822 address=127.0.0.1\n");
    startNetwork();
    JDI_HANDLE h = open("ETH127.0.0.1");
    cs::Controller* c = sim().find("net-a");
    const std::vector<std::uint8_t> image = pattern(5000, 9);
    const auto t0 = clk::now();
    ASSERT_EQ(JDI_UpdateFirmware(h, 5000, 0, 1, 2, image.data()), 0u);
    // An exact comparison is possible because the waits are measured on the test clock.
    EXPECT_EQ(clk::now() - t0, 2s) << "1 s after the image, then one round";
    ASSERT_EQ(c->updates().size(), 1u);
    EXPECT_EQ(c->updates()[0].image, image);
    EXPECT_EQ(c->updates()[0].option2, 2);

    c->setUpdateStatus(9, false);
    // A status other than 0 is handed back as it is. A result of 1 can therefore be the
    // controller's own status or a failure of the call.
    EXPECT_EQ(JDI_UpdateFirmware(h, 5000, 0, 1, 2, image.data()), 9u);

    // A controller that never answers: 1 after 50 rounds.
    c->setUpdateStatus(0, true);
    const auto t1 = clk::now();
    EXPECT_EQ(JDI_UpdateFirmware(h, 5000, 0, 1, 2, image.data()), 1u);
    // 1 s after the image plus 50 rounds of 1 s make 51 s.
    EXPECT_GE(clk::now() - t1, 51s);
    // The whole image did arrive; the result 1 only says that no answer came, not that the
    // controller lacks the image.
    EXPECT_TRUE(c->updates().back().complete);
}

// An update's answer that comes in two pieces, the rest only after a round has given up waiting:
// the next round waits for the rest of that answer, and its status is the controller's.
TEST_F(DeviceTest, UpdateOverTcpTakesAnAnswerThatComesInPieces)
{
    configure("net-a eth type=QV5822 address=127.0.0.1\n");
    startNetwork();
    JDI_HANDLE h = open("ETH127.0.0.1");
    cs::Controller* c = sim().find("net-a");
    const std::vector<std::uint8_t> image = pattern(5000, 9);
    // The answer is cut once after 4 bytes and once after 6. The status is 0x3B in the first pass
    // and 0x3D in the second, so one left over from the other pass would be noticed.
    for (const std::uint32_t bytes : {4u, 6u}) {
        SCOPED_TRACE(bytes);
        c->setUpdateStatus(0x37 + bytes, false);
        cs::Fault late;
        late.kind = cs::FaultKind::LateAnswer;
        late.operation = "message";
        late.bytes = bytes;
        late.delay = std::chrono::seconds(25); // after the first round's wait
        sim().addFault(late);
        EXPECT_EQ(JDI_UpdateFirmware(h, 5000, 0, 1, 2, image.data()), 0x37u + bytes);
        // The connection is in step: the next call gets its own answer.
        c->setUpdateStatus(0, false);
        EXPECT_EQ(JDI_UpdateFirmware(h, 5000, 0, 1, 2, image.data()), 0u);
    }
}

TEST_F(DeviceTest, NetworkFunctionsNeedAQv58x2OnUsbTcpOrFireWire)
{
    const std::uint8_t image[4] = {};
    for (const char* text : {"PCI0", "USB0,5820", "PCI0,5820"}) {
        SCOPED_TRACE(text);
        JDI_HANDLE h = open(text);
        // Cleared after opening, so the check at the end of the loop covers only the ten calls:
        // they must be refused before anything is sent.
        sim().clearRequests();
        // Two different start values show that a refused read writes neither output.
        std::uint32_t a = 11, b = 12;
        EXPECT_EQ(JDI_SetIpAddress(h, 1), 3u);
        EXPECT_EQ(JDI_SetMACAddress(h, 1, 2), 3u);
        EXPECT_EQ(JDI_SetDHCP(h, 1), 3u);
        EXPECT_EQ(JDI_GetIpAddress(h, &a), 3u);
        EXPECT_EQ(JDI_GetMACAddress(h, &a, &b), 3u);
        EXPECT_EQ(JDI_GetDHCP(h, &a), 3u);
        EXPECT_EQ(JDI_GetFPGAVersion(h, &a), 3u);
        EXPECT_EQ(JDI_GetFirmwareVersion(h, &a), 3u);
        EXPECT_EQ(JDI_UpdateFirmware(h, 4, 0, 0, 0, image), 3u);
        EXPECT_EQ(JDI_UpdateFPGA(h, 4, 0, 0, 0, image), 3u);
        EXPECT_EQ(a, 11u);
        EXPECT_EQ(b, 12u);
        EXPECT_TRUE(sim().requests().empty());
    }
    // The handle is checked before anything else, so 2 comes back even though the output pointer
    // is null too.
    EXPECT_EQ(JDI_GetIpAddress(nullptr, nullptr), 2u);
    EXPECT_EQ(JDI_UpdateFirmware(nullptr, 0, 0, 0, 0, nullptr), 2u);
}
