// The chain-capture rule on its own: what each device of a chain must capture, and which one (or
// the lead bits) tells of a lost TDO. Texts are in shift order (the bit nearest TDO first).
#include <chaincapture/chaincapture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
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

// A capture in shift order in words of a type Word, bit i in bit i % width of word i / width: the
// scan-access core holds it in 16-bit words, the IEEE 1532 engine in bytes.
template <typename Word> std::vector<Word> packed(const std::string &bits)
{
    constexpr size_t width = sizeof(Word) * 8;
    std::vector<Word> words((bits.size() + width - 1) / width, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            words[i / width] = static_cast<Word>(words[i / width] | (1u << (i % width)));
    return words;
}

chaincapture::DataKnown knownOf(const std::vector<std::string> &parts)
{
    chaincapture::DataKnown known;
    for (const std::string &p : parts)
        known.add(p);
    return known;
}

// A data scan: the lead bits (shifted in first) come out after the chain's own bits; a device in
// BYPASS captures 0, an IDCODE register 1 in its lowest bit, a register being read nothing known.
// The verdict is the list of the parts whose known bits are wrong (the lead bits last), each with
// what it read and what it was to read in the written order (the bit nearest TDO last); captures
// held in words of 16 bits and in bytes give the same.
TEST(ChainCapture, DataScans)
{
    EXPECT_EQ(chaincapture::lead(), "10");
    EXPECT_EQ(chaincapture::bypass(), "0");
    EXPECT_EQ(chaincapture::idcode(4), "1XXX");
    using Wrong = std::vector<std::pair<size_t, std::string>>; // part, "read/expected"
    const std::string ones70(70, '1');
    struct Case {
        const char *what;
        std::vector<std::string> parts;
        std::string seen;
        Wrong wrong;
    } cases[] = {
        {"alone, good", {"XXXX"}, "0110" "10", {}},
        {"alone, TDO open", {"XXXX"}, "1111" "11", {{1, "11/01"}}},
        {"alone, TDO held low", {"XXXX"}, "0000" "00", {{1, "00/01"}}},
        {"alone, the lead bits missing", {"XXXX"}, "0110", {{1, "/01"}}},
        {"bypass, read, idcode: good", {"0", "XXX", "1XXX"}, "0" "111" "1000" "10", {}},
        {"the bypass bit reads 1", {"0", "XXX", "1XXX"}, "1" "000" "1000" "10", {{0, "1/0"}}},
        {"the idcode bit reads 0", {"0", "XXX", "1XXX"}, "0" "111" "0111" "10", {{2, "1110/XXX1"}}},
        {"TDO open behind every device", {"0", "XXX", "1XXX"}, std::string(10, '1'), {{0, "1/0"}, {3, "11/01"}}},
        {"TDO held low behind every device", {"0", "XXX", "1XXX"}, std::string(10, '0'), {{2, "0000/XXX1"}, {3, "00/01"}}},
        {"only the lead bits tell", {"XXX", "1XXX"}, "111" "1111" "11", {{2, "11/01"}}},
        {"no devices: the lead bits alone", {}, "10", {}},
        {"a bypass bit past the first 64 bits", {std::string(70, 'X'), "0", "0"}, ones70 + "10" "10", {{1, "1/0"}}},
        {"cut inside a part", {"XX", "00"}, "110", {{1, "0/00"}, {2, "/01"}}},
    };
    for (const Case &c : cases) {
        const chaincapture::DataKnown known = knownOf(c.parts);
        const std::vector<uint16_t> w = packed<uint16_t>(c.seen);
        const std::vector<uint8_t> b = packed<uint8_t>(c.seen);
        const auto wrong = chaincapture::wrongParts(known, w.data(), c.seen.size());
        Wrong got;
        for (const chaincapture::WrongPart &p : wrong)
            got.push_back({p.part, p.read + "/" + p.expected});
        EXPECT_EQ(got, c.wrong) << c.what;
        const auto inBytes = chaincapture::wrongParts(known, b.data(), c.seen.size());
        EXPECT_EQ(inBytes.size(), wrong.size()) << c.what;
    }
}

// The parts of one known set after another's: their bits and ends move along, also across words.
TEST(ChainCapture, DataKnownAppended)
{
    chaincapture::DataKnown path = knownOf({std::string(63, 'X'), "0"});
    path.append(knownOf({"1X0", "0"}));
    ASSERT_EQ(path.parts(), 4u);
    EXPECT_EQ(path.bits(), 68u);
    EXPECT_EQ(path.text(1), "0");
    EXPECT_EQ(path.text(2), "1X0");
    EXPECT_EQ(path.begin(3), 67u);
    EXPECT_EQ(path.text(3), "0");
    // A path's parts are appended wherever the earlier ones end: the bits of a word of the appended
    // set that reach past the word they begin in go on in the next one.
    std::string bits;
    for (size_t i = 0; i < 70; ++i)
        bits += "10X"[i % 3];
    for (const size_t offset : {1u, 37u, 63u, 65u}) {
        chaincapture::DataKnown joined = knownOf({std::string(offset, 'X')});
        joined.append(knownOf({bits, "1"}));
        ASSERT_EQ(joined.parts(), 3u) << offset;
        EXPECT_EQ(joined.bits(), offset + 71) << offset;
        EXPECT_EQ(joined.text(0), std::string(offset, 'X')) << offset;
        EXPECT_EQ(joined.text(1), bits) << offset;
        EXPECT_EQ(joined.text(2), "1") << offset;
    }
}

// The report of a lost chain, which the IEEE 1532 engine and the scan-access core both give from
// the wrong parts: every wrong part from TDO on by name, the lead bits last, in the written order.
TEST(ChainCapture, LostChainWording)
{
    const chaincapture::DataKnown known = knownOf({"0", "XXX", "0"});
    const std::vector<std::string> names{"device U2", "device U1", "the connection path's device at DR_SHIFT vector 2"};
    const struct {
        std::string seen, text;
    } cases[] = {
        {"0" "101" "0" "10", ""},
        {"1" "111" "1" "11", "device U2 read 1, not 0; the connection path's device at DR_SHIFT vector 2 read 1, not 0; "
                             "the lead bits read 11, not 01"},
        {"0" "000" "0" "00", "the lead bits read 00, not 01"},
        {"0" "110" "1" "10", "the connection path's device at DR_SHIFT vector 2 read 1, not 0"},
    };
    for (const auto &c : cases) {
        const std::vector<uint16_t> w = packed<uint16_t>(c.seen);
        EXPECT_EQ(chaincapture::wrongText(chaincapture::wrongParts(known, w.data(), c.seen.size()), known.parts(),
                                          [&](size_t k) { return names[k]; }),
                  c.text)
            << c.seen;
    }
}

} // namespace
