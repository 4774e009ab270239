// The chain-capture rule on its own: what each device of a chain must capture, and which one (or
// the lead bits) tells of a lost TDO. Texts are in shift order (the bit nearest TDO first).
#include <kavren/chaincapture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ChainCapture, InstructionCaptures)
{
    struct Case {
        const char *what;
        std::string pattern;
        size_t length;
        std::string expected;
    } cases[] = {
        {"no pattern: 01 nearest TDO", "", 6, "10XXXX"},
        {"two bits", "", 2, "10"},
        {"one bit: nothing known", "", 1, "X"},
        {"the BSDL's pattern holds", "1001X", 5, "1001X"},
        {"a short pattern is filled with unknown bits", "100", 5, "100XX"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chaincapture::expected(c.pattern, c.length), c.expected) << c.what;
    EXPECT_EQ(chaincapture::written("10XXXX"), "XXXX01");
}

// Devices from TDO on: an 8-bit register of 01 and a 2-bit one.
TEST(ChainCapture, FirstSilentDeviceOfAnInstructionScan)
{
    const std::vector<std::string> devices{chaincapture::expected("", 8), chaincapture::expected("", 2)};
    struct Case {
        const char *what;
        std::string seen;
        int silent;
    } cases[] = {
        {"both answer", "1011011010", -1},
        {"TDO open: ones", "1111111111", 0},
        {"TDO held low: zeros", "0000000000", 0},
        {"the second device's bits wrong", "1011011011", 1},
        {"the capture ends inside the second device", "101101101", 1},
        {"longer than the chain", "101101101011", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chaincapture::firstSilent(devices, c.seen), c.silent) << c.what;
}

// The chain as it is now: a device of 4 bits nearest TDO, a router grown from 6 to 10 bits, one of
// 8 bits. A scan of the chain's length or longer brings out every part; one shorter (the 4-bit
// opcode of the port behind the router) brings out the parts nearest TDO only.
TEST(ChainCapture, PartsOfACaptureAtTheLengthsNow)
{
    const size_t npos = std::string::npos;
    struct Case {
        const char *what;
        size_t seen;
        std::vector<size_t> at;
    } cases[] = {
        {"the whole chain", 22, {0, 4, 14}},
        {"longer than the chain", 23, {0, 4, 14}},
        {"6 bits short: the last device not seen", 16, {0, 4, npos}},
        {"ending inside the router", 9, {0, npos, npos}},
        {"nothing out", 0, {npos, npos, npos}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chaincapture::partsSeen({4, 10, 8}, c.seen), c.at) << c.what;
}

// A data scan: the lead bits (shifted in first) come out after the chain's own bits; a device in
// BYPASS captures 0, an IDCODE register 1 in its lowest bit, a register being read nothing known.
TEST(ChainCapture, DataScans)
{
    EXPECT_EQ(chaincapture::lead(), "10");
    EXPECT_EQ(chaincapture::bypass(), "0");
    EXPECT_EQ(chaincapture::idcode(4), "1XXX");
    EXPECT_EQ(chaincapture::dataExpected({"0", "XX"}), "0XX10");
    struct Case {
        const char *what;
        std::vector<std::string> devices;
        std::string seen;
        int silent;
    } cases[] = {
        {"alone, good", {"XXXX"}, "0110" "10", -1},
        {"alone, TDO open", {"XXXX"}, "1111" "11", 1},
        {"alone, TDO held low", {"XXXX"}, "0000" "00", 1},
        {"alone, the lead bits missing", {"XXXX"}, "0110", 1},
        {"bypass, read, idcode: good", {"0", "XXX", "1XXX"}, "0" "111" "1000" "10", -1},
        {"the bypass bit reads 1", {"0", "XXX", "1XXX"}, "1" "000" "1000" "10", 0},
        {"the idcode bit reads 0", {"0", "XXX", "1XXX"}, "0" "111" "0111" "10", 2},
        {"TDO open behind every device", {"0", "XXX", "1XXX"}, std::string(10, '1'), 0},
        {"only the lead bits tell", {"XXX", "1XXX"}, "111" "1111" "11", 2},
        {"no devices: the lead bits alone", {}, "10", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chaincapture::firstSilentData(c.devices, c.seen), c.silent) << c.what;
}

} // namespace
