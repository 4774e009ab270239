// The image converter: Intel hexadecimal and S-record files with gaps and extended addresses give
// the bytes from the lowest to the highest address with the fill byte in the gaps (also compared
// with srec_cat where it is installed); faults give one kind 0 message naming the line, a result
// code and no output file.
#include <enginecontext.h>
#include <qvplatform/process.h>
#include <yandric/tobin.h>

#include "imagecases.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// One record line with its checksum: Intel ":" LL AAAA TT DD.. CC.
std::string intel(unsigned type, unsigned address, const Bytes& data)
{
    // The length byte holds at most 255 data bytes and the address its low 16 bits; higher address
    // bits are dropped here and must come from an earlier type 02 or 04 record.
    Bytes b = {static_cast<unsigned char>(data.size()), static_cast<unsigned char>(address >> 8),
               static_cast<unsigned char>(address), static_cast<unsigned char>(type)};
    b.insert(b.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (unsigned char c : b)
        sum += c;
    // Two's complement, so that all bytes of the record add up to 0 modulo 256. For intel(1, 0,
    // {}) the bytes 00 00 00 01 add up to 1 and the checksum is FF, which gives ":00000001FF".
    b.push_back(static_cast<unsigned char>(-sum));
    std::string line = ":";
    char hex[3];
    for (unsigned char c : b) {
        std::snprintf(hex, sizeof hex, "%02X", c);
        line += hex;
    }
    // CR LF here, while the rows of imagecases.h end in LF alone, so the tests run the converter
    // over both line ends.
    return line + "\r\n";
}

// S-record "S" T LL AAAA.. DD.. CC with an address of width bytes.
std::string srec(int type, unsigned address, int width, const Bytes& data)
{
    // The count covers what follows it: the address, the data and the checksum byte, hence the 1.
    Bytes b = {static_cast<unsigned char>(width + data.size() + 1)};
    // The address goes out with its most significant byte first: 0x000104 with width 3 becomes 00
    // 01 04.
    for (int i = width - 1; i >= 0; --i)
        b.push_back(static_cast<unsigned char>(address >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (unsigned char c : b)
        sum += c;
    // Ones' complement here, not the two's complement of the Intel records. For srec(5, 3, 2, {})
    // the bytes 03 00 03 add up to 6 and the checksum is F9, which gives "S5030003F9".
    b.push_back(static_cast<unsigned char>(~sum));
    std::string line = "S" + std::to_string(type);
    char hex[3];
    for (unsigned char c : b) {
        std::snprintf(hex, sizeof hex, "%02X", c);
        line += hex;
    }
    return line + "\n";
}

// Collects what the converter reports, in order of arrival. The list grows over several
// conversions until a test clears it, so counts are per run only after a clear.
struct Messages {
    std::vector<std::pair<int, std::string>> list;
    // Static, so that it can stand as a plain function pointer in the context; the object comes
    // back through the user pointer. The text is copied, so the list does not depend on how long
    // the message lives, and a null text becomes an empty one.
    static int callback(void* user, const EngineMessage* m)
    {
        static_cast<Messages*>(user)->list.emplace_back(m->kind, m->text ? m->text : "");
        return 0;
    }
    int errors() const
    {
        int n = 0;
        for (const auto& m : list)
            n += m.first == EngineMessage_Error;
        return n;
    }
    // Without an error this gives an empty string, in which a search for an expected message part
    // fails, so a missing message shows up as a test failure.
    std::string firstError() const
    {
        for (const auto& m : list)
            if (m.first == EngineMessage_Error)
                return m.second;
        return {};
    }
};

// Gives each test a folder of its own, the parameter record of a typical run and one call that
// converts and collects the messages.
class YandricTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process number keep tests that run at the same time in separate
        // processes out of each other's folders.
        dir = fs::temp_directory_path() / (std::string("yandric_") + info->name() + "_" + std::to_string(::getpid()));
        // Process numbers come round again, so a folder left by a run that ended early is cleared
        // first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path p = dir / name;
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before its name is handed out. Binary mode keeps the line ends as given, and an
        // existing file of that name is overwritten.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // A file that cannot be opened reads as empty, so a missing output fails the comparison with a
    // non-empty image.
    static Bytes read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The flash runner's record: options 0xBD, fill 255, output kind 1, at most 1 GiB.
    ToBinParameters parameters(const std::string& input, int format, const std::string& output)
    {
        in = input;
        // The record points into the members in and out, so one record is good at a time: the next
        // call of parameters() changes the names under an earlier one. Convert with a record
        // before making the next. Tests also use out as the name of the latest output.
        out = output;
        // Value-initialised, so that fields not set below, such as the range, do not hold chance
        // values; tests that need them set them afterwards.
        ToBinParameters p{};
        p.options = 0xBD;
        p.inputFile = in.c_str();
        p.format = format;
        p.fillByte = 255;
        p.outputFile = out.c_str();
        p.outputKind = 1;
        p.maxSize = 0x40000000;
        return p;
    }
    int convert(ToBinParameters& p)
    {
        // A new context for each run, so no result code carries over from an earlier conversion;
        // the messages do carry over, since they belong to the fixture.
        EngineContext context{};
        context.messageCallback = &Messages::callback;
        context.messageUserData = &messages;
        context.verbosity = 2;
        const int rc = ToBin_Execute(&context, &p);
        // The result is reported twice, as return value and in the context, and each conversion in
        // these tests checks that the two agree.
        EXPECT_EQ(context.result, rc);
        return rc;
    }

    fs::path dir;
    std::string in, out;
    Messages messages;
};

// Image expected from data placed at addresses, from the lowest one, gaps 0xFF.
Bytes image(const std::vector<std::pair<unsigned, Bytes>>& pieces)
{
    // Starts at the extremes so that the first piece sets both ends. At least one piece is needed:
    // with none, the difference below would wrap round to 1.
    unsigned low = ~0u, high = 0;
    for (const auto& [a, d] : pieces) {
        low = std::min(low, a);
        high = std::max<unsigned>(high, a + static_cast<unsigned>(d.size()));
    }
    Bytes result(high - low, 0xFF);
    // Pieces may come in any address order. Where two overlap, the later one would win, whereas
    // the converter refuses two different values for one address.
    for (const auto& [a, d] : pieces)
        std::copy(d.begin(), d.end(), result.begin() + (a - low));
    return result;
}

// srec_cat's binary image of the file from address low, size bytes, filled with 0xFF where the file
// has no data; empty (and skipped by the caller) when srec_cat is not installed.
Bytes srecCat(const std::string& input, const char* format, const std::string& output, unsigned low, std::size_t size)
{
    const char* program = "/usr/bin/srec_cat";
    if (!fs::exists(program))
        return {};
    char offset[16], end[24];
    // The negative offset moves the lowest address to 0; otherwise the binary file would start
    // with everything below it. For low 0x1000 this is "-0x1000".
    std::snprintf(offset, sizeof offset, "-0x%X", low);
    std::snprintf(end, sizeof end, "0x%zX", size);
    // srec_cat applies its filters in the order given, so the fill range 0 to end (end not
    // included) is counted in the addresses already moved, and the result has exactly size bytes.
    const qvp::ProcessResult r = qvp::runProcess(
        program, {input, format, "-offset", offset, "-fill", "0xFF", "0", end, "-o", output, "-Binary"});
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
    std::ifstream f(output, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST_F(YandricTest, IntelFileWithGapsAndExtendedAddresses)
{
    const Bytes a = {0x01, 0x02, 0x03, 0x04}, b = {0xA0, 0xA1}, c = {0x55}, d = {0x10, 0x20, 0x30};
    // Leaves a gap at 0x1004 to 0x1007. The segment record below puts one byte into it after
    // higher addresses were given, so data need not come in ascending order.
    std::string text = intel(0, 0x1000, a) + intel(0, 0x1008, b);
    text += intel(2, 0, {0x01, 0x00}) + intel(0, 0x0004, c); // segment 0x100: 0x1004
    text += intel(4, 0, {0x00, 0x01}) + intel(0, 0x0002, d); // linear 0x10000: 0x10002
    // The start address records (05 and 03) carry an entry point and no data; they must be
    // accepted and leave the image unchanged.
    text += intel(5, 0, {0, 0, 0x10, 0}) + intel(3, 0, {0, 0, 0, 0}) + intel(1, 0, {});
    const std::string hex = write("x.hex", text);
    ToBinParameters p = parameters(hex, ToBin_FormatIntelHex, (dir / "x.bin").string());
    ASSERT_EQ(convert(p), 0) << messages.firstError();
    // Runs from 0x1000 to 0x10004, which is 0xF005 bytes, most of them fill.
    const Bytes expected = image({{0x1000, a}, {0x1008, b}, {0x1004, c}, {0x10002, d}});
    EXPECT_EQ(read(out), expected);
    EXPECT_EQ(messages.errors(), 0);

    const Bytes reference = srecCat(hex, "-Intel", (dir / "ref.bin").string(), 0x1000, expected.size());
    if (!reference.empty()) {
        EXPECT_EQ(reference, expected);
    }
}

TEST_F(YandricTest, SRecordFileWithThreeAddressWidths)
{
    const Bytes a = {0xDE, 0xAD}, b = {0xBE, 0xEF, 0x00}, c = {0x42, 0x43};
    // The header's text must not reach the image, although its record has address 0 and data bytes
    // like the others.
    std::string text = srec(0, 0, 2, {'h', 'd', 'r'});
    // S1, S2 and S3 have addresses of 2, 3 and 4 bytes. The data end at 0x111, so the image has 18
    // bytes, with fill at 0x102 to 0x103 and 0x107 to 0x10F.
    text += srec(1, 0x0100, 2, a) + srec(2, 0x000104, 3, b) + srec(3, 0x00000110, 4, c);
    text += srec(5, 3, 2, {}) + srec(7, 0, 4, {});
    const std::string s = write("x.s", text);
    ToBinParameters p = parameters(s, ToBin_FormatSRecord, (dir / "x.bin").string());
    ASSERT_EQ(convert(p), 0) << messages.firstError();
    const Bytes expected = image({{0x100, a}, {0x104, b}, {0x110, c}});
    EXPECT_EQ(read(out), expected);

    const Bytes reference = srecCat(s, "-Motorola", (dir / "ref.bin").string(), 0x100, expected.size());
    if (!reference.empty()) {
        EXPECT_EQ(reference, expected);
    }
}

TEST_F(YandricTest, FaultsNameTheLineAndLeaveNoOutput)
{
    std::string badChecksum = intel(0, 0, {1, 2});
    // Before CR LF the last checksum digit is the third character from the end. The record ends in
    // FB, so its B becomes 0; the choice of two digits makes the change certain whatever stood
    // there.
    badChecksum[badChecksum.size() - 3] = badChecksum[badChecksum.size() - 3] == '0' ? '1' : '0';
    std::string badSrecChecksum = srec(1, 0, 2, {1});
    // One place nearer the end than above, since S-record lines end in LF alone.
    badSrecChecksum[badSrecChecksum.size() - 2] = badSrecChecksum[badSrecChecksum.size() - 2] == '0' ? '1' : '0';
    // Where a row is about something other than the checksum, the checksum should hold, so that
    // the wanted check is the one that speaks. In ":0300000001FC" 03 + 01 + FC is 0x100, and only
    // the count of three data bytes is wrong; "S4030000FC" adds up too, leaving only its type.
    const struct {
        const char* name;
        int format;
        std::string text;
        const char* message; // part of the one error message
    } cases[] = {
        {"intel checksum", ToBin_FormatIntelHex, intel(0, 0, {9}) + badChecksum + intel(1, 0, {}), "(2): checksum error"},
        {"intel digit", ToBin_FormatIntelHex, ":0100000G00\n", "(1): 'G' is no hexadecimal digit"},
        {"intel length", ToBin_FormatIntelHex, ":02000000010\n", "(1): odd number"},
        {"intel count", ToBin_FormatIntelHex, ":0300000001FC\n", "(1): record length does not match"},
        {"intel type", ToBin_FormatIntelHex, intel(6, 0, {}), "(1): record type 06 is not known"},
        {"intel no end", ToBin_FormatIntelHex, intel(0, 0, {1}), "end-of-file record missing"},
        {"intel no record", ToBin_FormatIntelHex, "hello\n" + intel(1, 0, {}), "(1): no record"},
        {"srec checksum", ToBin_FormatSRecord, srec(0, 0, 2, {}) + badSrecChecksum, "(2): checksum error"},
        {"srec S4", ToBin_FormatSRecord, "S4030000FC\n", "(1): record type S4 is not known"},
        {"srec count", ToBin_FormatSRecord, srec(1, 0, 2, {1}) + srec(5, 2, 2, {}), "(2): count record says 2"},
        {"srec overlap", ToBin_FormatSRecord, srec(1, 0, 2, {1, 2}) + srec(1, 1, 2, {3}) + srec(9, 0, 2, {}),
         "two values for address 0x1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.list.clear();
        const std::string input = write("bad.txt", c.text);
        const std::string output = (dir / "bad.bin").string();
        ToBinParameters p = parameters(input, c.format, output);
        EXPECT_NE(convert(p), 0);
        EXPECT_EQ(messages.errors(), 1);
        EXPECT_NE(messages.firstError().find(c.message), std::string::npos) << messages.firstError();
        // Searching backwards from position 0 can match at the start alone, so this asks whether
        // the message begins with the file name.
        EXPECT_EQ(messages.firstError().rfind(input, 0), 0u) << "names the file";
        EXPECT_FALSE(fs::exists(output));
        // The temporary name must be gone as well as the output itself.
        EXPECT_FALSE(fs::exists(output + ".part"));
    }
}

// A file that yields no byte is refused (it would program nothing), whatever its format.
TEST_F(YandricTest, EmptyImagesAreRefused)
{
    // These files are well formed, counts and end records included where a row has them (a count
    // of 0 matches no data records), or simply empty; the lack of data is what is left to refuse.
    const struct {
        const char* name;
        int format;
        std::string text;
    } empty[] = {
        {"empty s-record", ToBin_FormatSRecord, ""},
        {"s0 only", ToBin_FormatSRecord, srec(0, 0, 2, {'h', 'd', 'r'})},
        {"s0 and end", ToBin_FormatSRecord, srec(0, 0, 2, {}) + srec(5, 0, 2, {}) + srec(9, 0, 2, {})},
        {"intel end only", ToBin_FormatIntelHex, ":00000001FF\n"},
        {"empty binary", ToBin_FormatBinary, ""},
    };
    for (const auto& c : empty) {
        SCOPED_TRACE(c.name);
        messages.list.clear();
        const std::string input = write("empty.txt", c.text);
        ToBinParameters p = parameters(input, c.format, (dir / "empty.bin").string());
        EXPECT_NE(convert(p), 0);
        EXPECT_EQ(messages.errors(), 1);
        // The name is followed by ":" and not by "(line)", since no single line is at fault.
        EXPECT_EQ(messages.firstError().rfind(input + ":", 0), 0u) << messages.firstError();
        EXPECT_FALSE(fs::exists(out));
    }
}

// Data over a 64 KiB boundary lands at its linear addresses, except under a segment address, where
// it wraps within the segment (as srec_cat reads it); an S-record file is whole with its end record
// or with a count record of all its data records, and refused when cut short or wrongly counted.
TEST_F(YandricTest, BoundaryAndEndRows)
{
    for (const yandriccases::ImageCase& c : yandriccases::boundaryAndEndCases()) {
        SCOPED_TRACE(c.name);
        messages.list.clear();
        const std::string input = write(c.format == ToBin_FormatIntelHex ? "row.hex" : "row.s", c.text);
        const std::string output = (dir / "row.bin").string();
        // The rows share one output name, and an image left by an accepted row would make the
        // check for no output fail in a refused one.
        fs::remove(output);
        ToBinParameters p = parameters(input, c.format, output);
        const int rc = convert(p);
        // A row without pieces is one to be refused; this is also why refusal may be null in the
        // accepted rows, where it is not read.
        if (c.pieces.empty()) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(messages.errors(), 1);
            EXPECT_EQ(messages.firstError().rfind(input + "(", 0), 0u) << messages.firstError();
            EXPECT_NE(messages.firstError().find(c.refusal), std::string::npos) << messages.firstError();
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        ASSERT_EQ(rc, 0) << messages.firstError();
        const Bytes expected = yandriccases::expectedImage(c, 0xFF);
        EXPECT_EQ(read(output), expected);
        // An accepted file must not bring a warning either: information is the one kind allowed.
        for (const auto& m : messages.list)
            EXPECT_EQ(m.first, EngineMessage_Info) << m.second;
        // The lowest address need not be in the first piece. In the type 02 row the first starts
        // at 0x1FFF8, but the wrapped part starts at 0x10000, so the image has 0x10000 bytes.
        unsigned low = ~0u;
        for (const auto& piece : c.pieces)
            low = std::min(low, piece.first);
        const Bytes reference = srecCat(input, c.format == ToBin_FormatIntelHex ? "-Intel" : "-Motorola",
                                        (dir / "ref.bin").string(), low, expected.size());
        if (!reference.empty()) {
            EXPECT_EQ(reference, expected);
        }
    }
}

// A range is the image's bytes from its start, for its length (or up to the highest address),
// filled where the file has none; a range without any of the file's data, or of negative length,
// is refused.
TEST_F(YandricTest, RangesCutTheImage)
{
    // Relies on the type 04 row staying first in the list. Its two pieces meet at 0x08010018, so
    // the image is 36 bytes without a gap.
    const yandriccases::ImageCase& file = yandriccases::boundaryAndEndCases().front(); // 0x0800FFF8..0x0801001B
    const std::string input = write("range.hex", file.text);
    const Bytes all = yandriccases::expectedImage(file, 0x5A);
    // Offsets count from 0x0800FFF8, so address 0x08010000 is offset 8 and 0x08010018 is offset
    // 32.
    const auto slice = [&](std::size_t from, std::size_t n) { return Bytes(all.begin() + from, all.begin() + from + n); };
    const auto with = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // With "across the start" the range begins 8 bytes below the data, so its 12 bytes are 8 of
    // fill and the first 4 of data. A length of 0 from 0x08010010 runs to 0x0801001B, which is 12
    // bytes from offset 24.
    const struct {
        const char* name;
        int32_t start;
        int32_t length;
        Bytes expected; // empty: refused
        const char* refusal;
    } cases[] = {
        {"inside", 0x08010000, 8, slice(8, 8), nullptr},
        {"across the end", 0x08010018, 8, with(slice(32, 4), Bytes(4, 0x5A)), nullptr},
        {"across the start", 0x0800FFF0, 12, with(Bytes(8, 0x5A), slice(0, 4)), nullptr},
        {"the whole image and more", 0x0800FFF8, 40, with(all, Bytes(4, 0x5A)), nullptr},
        {"a start alone, up to the highest address", 0x08010010, 0, slice(24, 12), nullptr},
        {"outside", 0x08020000, 3000, {},
         "range start 0x8020000, length 3000 holds no data of the file (its data lie from 0x800FFF8 to 0x801001B)"},
        {"a start alone above the image", 0x08020000, 0, {},
         "range start 0x8020000, length 0 holds no data of the file (its data lie from 0x800FFF8 to 0x801001B)"},
        {"a negative length", 0x08010000, -1, {}, "range length -1 is negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.list.clear();
        const std::string output = (dir / "range.bin").string();
        fs::remove(output);
        ToBinParameters p = parameters(input, ToBin_FormatIntelHex, output);
        // Unlike the usual 0xFF, so that the bytes outside the data prove that the given fill byte
        // is used.
        p.fillByte = 0x5A;
        p.rangeStart = c.start;
        p.rangeLength = c.length;
        const int rc = convert(p);
        if (c.expected.empty()) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(messages.errors(), 1);
            // The whole message is compared, not a part, so a change to its wording or number
            // format must be made here too.
            EXPECT_EQ(messages.firstError(), input + ": " + c.refusal) << messages.firstError();
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        ASSERT_EQ(rc, 0) << messages.firstError();
        EXPECT_EQ(read(output), c.expected);
    }
    // The size limit holds for the range's image.
    messages.list.clear();
    ToBinParameters limited = parameters(input, ToBin_FormatIntelHex, (dir / "limited.bin").string());
    limited.rangeStart = 0x08010000;
    // The file's own image has 36 bytes and would pass the limit of 0x800; the range makes it
    // 0x1000 bytes, mostly fill, and it is this size that counts.
    limited.rangeLength = 0x1000;
    limited.maxSize = 0x800;
    EXPECT_NE(convert(limited), 0);
    EXPECT_NE(messages.firstError().find("image of 4096 bytes exceeds the limit of 2048 bytes"), std::string::npos)
        << messages.firstError();
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(YandricTest, SizeLimitMissingInputAndUnwritableOutput)
{
    // Two bytes 4 GiB apart would need a 4 GiB image: refused before anything is allocated.
    const std::string far = write("far.hex", intel(0, 0, {1}) + intel(4, 0, {0xFF, 0xFF}) + intel(0, 0xFFFF, {2}) +
                                                 intel(1, 0, {}));
    // The second byte lies at 0xFFFFFFFF, so the image size is 0x100000000. That does not fit 32
    // bits, where it would wrap to 0 and pass the limit.
    ToBinParameters p = parameters(far, ToBin_FormatIntelHex, (dir / "far.bin").string());
    EXPECT_NE(convert(p), 0);
    EXPECT_NE(messages.firstError().find("exceeds the limit of 1073741824 bytes"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));

    messages.list.clear();
    ToBinParameters missing = parameters((dir / "none.hex").string(), ToBin_FormatIntelHex, (dir / "n.bin").string());
    EXPECT_NE(convert(missing), 0);
    EXPECT_NE(messages.firstError().find("cannot be read"), std::string::npos);

    messages.list.clear();
    const std::string ok = write("ok.hex", intel(0, 0, {1}) + intel(1, 0, {}));
    // A folder stands under the output name, so the image cannot be put there, even though the
    // input is good.
    fs::create_directories(dir / "folder.bin");
    ToBinParameters folder = parameters(ok, ToBin_FormatIntelHex, (dir / "folder.bin").string());
    EXPECT_NE(convert(folder), 0);
    EXPECT_NE(messages.firstError().find("cannot write"), std::string::npos);
    // The failed write must leave the folder in place and no temporary beside it.
    EXPECT_TRUE(fs::is_directory(dir / "folder.bin"));
    EXPECT_FALSE(fs::exists(dir / "folder.bin.part"));
}

TEST_F(YandricTest, OutputNameFillAndLimitFlags)
{
    // With two dots in the name, the test shows that just the last extension is replaced:
    // "img.v1.hex" gives "img.v1.bin".
    const std::string hex = write("img.v1.hex", intel(0, 0, {1}) + intel(0, 3, {2}) + intel(1, 0, {}));
    // Without 0x04 the image goes beside the input, its extension ".bin".
    ToBinParameters p = parameters(hex, ToBin_FormatIntelHex, "");
    p.options = 0xBD & ~0x04u;
    ASSERT_EQ(convert(p), 0) << messages.firstError();
    EXPECT_EQ(read((dir / "img.v1.bin").string()), (Bytes{1, 0xFF, 0xFF, 2}));
    // A ".bin" input would be replaced by its own image: refused, the input kept.
    const std::string bin = write("same.bin", intel(0, 0, {1}) + intel(1, 0, {}));
    ToBinParameters same = parameters(bin, ToBin_FormatIntelHex, "");
    same.options = 0xBD & ~0x04u;
    EXPECT_NE(convert(same), 0);
    // The file still begins with its record mark; an image written over it would begin with byte
    // 01.
    EXPECT_EQ(read(bin).front(), ':');
    // Without 0x08 the gaps take 0xFF whatever the fill byte.
    ToBinParameters fill = parameters(hex, ToBin_FormatIntelHex, (dir / "fill.bin").string());
    fill.fillByte = 0;
    EXPECT_EQ(convert(fill), 0);
    EXPECT_EQ(read(out), (Bytes{1, 0, 0, 2}));
    // The fill byte is still 0 here, so the 0xFF in the second result can come only from the
    // cleared flag. The second run also replaces the output of the first.
    fill.options &= ~0x08u;
    EXPECT_EQ(convert(fill), 0);
    EXPECT_EQ(read(out), (Bytes{1, 0xFF, 0xFF, 2}));
    // Without 0x10 the size is not limited.
    ToBinParameters limit = parameters(hex, ToBin_FormatIntelHex, (dir / "limit.bin").string());
    // The image is 4 bytes, one over this limit; the same limit stays set for the second run,
    // where the flag is cleared.
    limit.maxSize = 3;
    EXPECT_NE(convert(limit), 0);
    limit.options &= ~0x10u;
    EXPECT_EQ(convert(limit), 0);
    EXPECT_EQ(read(out).size(), 4u);
}

TEST_F(YandricTest, RecordsTheLastParametersAndCanSkipWriting)
{
    const std::string recordFile = (dir / "record.txt").string();
    // The environment belongs to the whole process, so both variables must be removed again before
    // other tests run.
    setenv("YANDRIC_RECORD", recordFile.c_str(), 1);
    setenv("YANDRIC_NO_OUTPUT", "1", 1);
    const std::string hex = write("x.hex", intel(0, 0, {1}) + intel(1, 0, {}));
    ToBinParameters p = parameters(hex, ToBin_FormatIntelHex, (dir / "x.bin").string());
    // A check that goes on after a failure: a fatal one would return before the variables are
    // removed and change the tests that follow.
    EXPECT_EQ(convert(p), 0);
    unsetenv("YANDRIC_RECORD");
    unsetenv("YANDRIC_NO_OUTPUT");
    EXPECT_FALSE(fs::exists(out));
    std::ifstream f(recordFile);
    std::string record, input, output;
    std::getline(f, record);
    std::getline(f, input);
    std::getline(f, output);
    // The record is compared as a whole, so a change to the values set in parameters() needs a new
    // text here.
    EXPECT_EQ(record, "record=bd00000000000000020000000000000000000000ff000000000000000100000000000040");
    EXPECT_EQ(input, "input=" + hex);
    EXPECT_EQ(output, "output=" + out);
}

} // namespace

// A link planted beside the output under a name a writer might use for its temporary is never
// written through; an output that is a link stays a link, its file replaced.
TEST_F(YandricTest, LinksBesideTheOutputAreNotWrittenThrough)
{
    const std::string hex = write("img.hex", intel(0, 0, {1, 2, 3}) + intel(1, 0, {}));
    const std::string victim = write("victim.txt", "keep me");
    const fs::path output = dir / "img.bin";
    // The link has the output's name plus ".part" and leads to a file that must keep its text;
    // opening that name for writing would follow the link and empty the file.
    fs::create_symlink(victim, dir / "img.bin.part");
    ToBinParameters p = parameters(hex, ToBin_FormatIntelHex, output.string());
    ASSERT_EQ(convert(p), 0) << messages.firstError();
    EXPECT_EQ(read(victim), (Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_EQ(read(output.string()), (Bytes{1, 2, 3}));

    const std::string real = write("real.bin", "old");
    const fs::path linked = dir / "linked.bin";
    fs::create_symlink(real, linked);
    ToBinParameters q = parameters(hex, ToBin_FormatIntelHex, linked.string());
    ASSERT_EQ(convert(q), 0) << messages.firstError();
    // Renaming a new file onto the link's own name would turn it into a regular file and leave the
    // old text in its target, so both the link and the target's bytes are checked.
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_EQ(read(real), (Bytes{1, 2, 3}));
}
