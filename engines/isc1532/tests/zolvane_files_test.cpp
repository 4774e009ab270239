// Files the engine writes: the output data file of a device and the info file of a ZOLVANE file.
#include <zolvane/zolvane.h>

#include "iscdata.h"
#include "messages.h"
#include "outputwriter.h"
#include "zolvane_test_support.h"

#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace zolvane {
namespace {

using test::Collector;

// A fixed calendar time and zone for the creation date.
void fixedClock()
{
    // The zone has to be set before tzset picks it up; otherwise the creation date would follow
    // the zone of the machine. Tests that compare a whole output file call this first, because
    // header() spells out 20270115.0800.
    setenv("TZ", "UTC", 1);
    tzset();
    qvp::clock::useVirtualClock();
    qvp::clock::setVirtualWallStart(1800000000); // 2027-01-15 08:00:00 UTC
}

BitString bits(uint32_t count, std::initializer_list<uint32_t> ones)
{
    // Starts with all bits clear and sets the listed positions, bit 0 being the lowest: nine bits
    // with 1, 3, 5 and 7 set print as 0AA, with 0, 2, 4 and 6 set as 055.
    BitString b(count);
    for (uint32_t i : ones)
        b.set(i, true);
    return b;
}

std::string header(const std::string &serial = std::string())
{
    // Has to match the writer byte for byte, since the CRC is computed over it. The serial and
    // action lines begin with "--", which the reader takes as comments. The text ends at the
    // parenthesis without a newline; callers add " \ndata".
    return std::string("IEEE_1532_Data (\nheader (\n  STD_Version   STD_1532_2002\n  creation_date 20270115.0800\n") +
           "  creator       \"Veltrane, zolvanedll Version " + kZolvaneVersionText + ", " + kZolvaneBuildDate +
           "\"\n" + (serial.empty() ? "" : "--serial Id     \"" + serial + "\"\n") +
           "--action        program\n  entity        ISC_CPLD8\n  )";
}

// Two blocks; a 9-bit vector written at once; a 260-bit vector whose place is reserved and
// filled after a loop pass that was cut back; the file read back with a correct CRC.
TEST(ZolvaneOutput, TwoBlocksReservedPlaceAndLoopPassGolden)
{
    test::useMessageFile();
    fixedClock();
    const std::string path = test::privateFolder() + "/out.isc";
    Collector c;
    OutputDataFile out(path, "");
    OutputSource src;
    src.entity = "ISC_CPLD8";
    src.action = "program";
    src.dataName = "A";
    src.entryKind = 1;
    // 260 bits make 65 hexadecimal digits: an 8 for bit 259, 63 zeros and a 1 for bit 0. The
    // writer breaks the line after 64 digits without a comma, so the reader joins both lines into
    // one vector again.
    const BitString wide = bits(260, {0, 259});
    ASSERT_EQ(out.writeVector(&c.ctx, src, bits(9, {0, 1, 2, 3, 4, 5, 6, 7, 8}), 0), 0);
    ASSERT_EQ(out.writeVector(&c.ctx, src, wide, 4), 0); // reserve
    // The mark is set after the reserved place, so cutting back removes only the 0AA of the first
    // pass and keeps 1FF and the reservation.
    out.markLoop();
    ASSERT_EQ(out.writeVector(&c.ctx, src, bits(9, {1, 3, 5, 7}), 0), 0); // first pass
    out.cutBackToLoopMark();
    ASSERT_EQ(out.writeVector(&c.ctx, src, bits(9, {0, 2, 4, 6}), 0), 0); // the last pass stays
    // The fill goes into the reserved place, not to the end: the file shows 1FF, the wide vector,
    // then 055.
    ASSERT_EQ(out.writeVector(&c.ctx, src, wide, 2), 0);                  // fill
    src.dataCrc = 0x1234ABCD;
    src.dataCrcComputed = true;
    // Closing with 2 ends block A and leaves the file open for block B; closing with 32 below ends
    // the file and adds its CRC.
    ASSERT_EQ(out.close(&c.ctx, src, 2), 0);
    src.dataName = "B";
    src.entryKind = -1;
    // Without this flag no data_CRC line is written, as the expected text of block B shows.
    src.dataCrcComputed = false;
    ASSERT_EQ(out.writeVector(&c.ctx, src, bits(8, {2, 3, 4, 5}), 0), 0);
    ASSERT_EQ(out.close(&c.ctx, src, 32), 0);
    EXPECT_TRUE(c.sent.empty()) << c.all();
    EXPECT_EQ(out.state() & (Output_Finished | Output_Closed), Output_Finished | Output_Closed);

    const std::string body = header() + " \ndata A (\n  repeat (\n\t1FF,\n\t8" + std::string(63, '0') + "\n\t1,\n\t055" +
                             "\n    )\n  data_CRC ( 1234ABCD )\n  )" + ",\ndata B (\n  initialize (\n\t3C\n    )\n  )\n)\n";
    char crc[8];
    std::snprintf(crc, sizeof crc, "%04X\n", iscCrc(body.data(), body.size()));
    EXPECT_EQ(test::readFile(path), body + crc);

    IscDataFile *read = readIscDataFile(&c.ctx, path.c_str(), IscRead_StrictCrc);
    ASSERT_NE(read, nullptr) << c.all();
    ASSERT_EQ(read->blockCount(), 2);
    ASSERT_EQ(read->blocks[0].entries.size(), 1u);
    // Refers to memory of the file just read, so it is valid only until that file is freed.
    const std::vector<BitString> &v = read->blocks[0].entries[0].vectors;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].bits, 260u);
    EXPECT_EQ(v[1].data, wide.data);
    EXPECT_EQ(v[2].toHex(), "055");
    EXPECT_EQ(read->blocks[0].dataCrc, 0x1234ABCDu);
    EXPECT_EQ(read->blocks[1].entries[0].kind, -1);
    EXPECT_EQ(read->entities, (std::vector<std::string>{"ISC_CPLD8"}));
    freeIscDataFile(read);
}

// Misuse of the writer is an internal error that names its place: a text in an unknown mode,
// and a fill with no reserved place.
TEST(ZolvaneOutput, MisuseIsAnInternalError)
{
    test::useMessageFile();
    const std::string path = test::privateFolder() + "/out.isc";
    Collector c;
    OutputDataFile out(path, "");
    OutputSource src;
    src.entity = "ISC_CPLD8";
    src.dataName = "A";
    ASSERT_EQ(out.writeVector(&c.ctx, src, bits(8, {0}), 0), 0);
    EXPECT_EQ(out.writeText(&c.ctx, "x", 0x3), 11);
    // Mode 2 fills a place reserved earlier with mode 4; none was reserved, so the vector is
    // refused.
    EXPECT_EQ(out.writeVector(&c.ctx, src, bits(8, {1}), 2), 2);
    EXPECT_EQ(c.texts(0), (std::vector<std::string>{" Error #IS02 : internal error 1310", " Error #IS02 : internal error 1401"}));
    ASSERT_EQ(out.close(&c.ctx, src, 32), 0);
    // No comma follows 01, so the refused vector 02 was not added, and neither error kept the
    // writer from finishing the file.
    EXPECT_NE(test::readFile(path).find("\t01\n"), std::string::npos) << test::readFile(path); // the first vector stays
}

// A device whose flows read back nothing leaves no file.
TEST(ZolvaneOutput, NothingReadBackNoFile)
{
    const std::string path = test::privateFolder() + "/out.isc";
    OutputDataFile out(path, "S1");
    OutputSource src;
    EXPECT_EQ(out.close(nullptr, src, 32), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A file whose CRC comes out as 0 ends with "0000" and reads back.
TEST(ZolvaneOutput, ZeroCrcIsWrittenAsFourZeros)
{
    test::useMessageFile();
    fixedClock();
    const std::string folder = test::privateFolder();
    OutputSource src;
    src.entity = "ISC_CPLD8";
    src.action = "program";
    src.dataName = "A";
    // Builds everything the writer puts before the CRC line, so that a vector giving CRC 0 can be
    // searched for without writing files.
    auto text = [&](const std::string &digits) {
        return header("S1") + " \ndata A (\n  initialize (\n\t" + digits + "\n    )\n  )\n)\n";
    };
    uint32_t value = 0;
    char digits[8] = "";
    // Tries the 1,048,576 values of five hexadecimal digits against a CRC of four digits, 16 tries
    // for each possible CRC. On a hit, value and digits keep the winning vector; without one,
    // value ends at 1 << 20 and the ASSERT below stops the test.
    for (; value < (1u << 20); ++value) {
        std::snprintf(digits, sizeof digits, "%05X", value);
        const std::string t = text(digits);
        if (iscCrc(t.data(), t.size()) == 0)
            break;
    }
    ASSERT_LT(value, 1u << 20);
    // The same number as bits: 20 bits print as the five digits found, leading zeros included.
    BitString b(20);
    for (uint32_t i = 0; i < 20; ++i)
        b.set(i, (value >> i) & 1);
    Collector c;
    OutputDataFile out(folder + "/zero.isc", "S1");
    ASSERT_EQ(out.writeVector(&c.ctx, src, b, 0), 0);
    EXPECT_EQ(out.close(&c.ctx, src, 32), 0);
    EXPECT_TRUE(c.sent.empty()) << c.all();
    EXPECT_EQ(test::readFile(folder + "/zero.isc"), text(digits) + "0000\n");
    EXPECT_EQ(checkIscDataFileCrc((folder + "/zero.isc").c_str(), &c.ctx), 0);
}

// Runs body in a child whose files may not grow beyond limit bytes; the child's exit code.
int inSmallFileLimit(rlim_t limit, int (*body)(const std::string &), const std::string &folder)
{
    // The limit applies to a whole process, so it is set in a child and the test process keeps its
    // own. Expectations made in the child would not reach the parent: body has to report through
    // its exit code.
    const pid_t pid = fork();
    if (pid == 0) {
        // By default this signal ends the process. Ignored, it lets the write fail with an error
        // that the code under test can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        // Leaves without running the exit handlers or flushing the stream buffers copied from the
        // parent.
        _exit(body(folder));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 100 stands for a child that did not exit by itself, and differs from the codes 0 to 3 that
    // the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A write that fails switches the writer off with message 19 and answers 4.
TEST(ZolvaneOutput, WriteFailureSwitchesTheWriterOff)
{
    test::useMessageFile();
    const std::string folder = test::privateFolder();
    // 60 bytes are too few even for the header: its first three lines take 17 + 9 + 30 = 56, and
    // the creation date goes past the limit. The lambda captures nothing because body is a plain
    // function pointer; the folder comes in as its argument.
    const int code = inSmallFileLimit(
        60,
        [](const std::string &f) {
            Collector c;
            OutputDataFile out(f + "/out.isc", "");
            OutputSource src;
            src.entity = "E";
            src.action = "program";
            src.dataName = "A";
            const int r = out.writeVector(&c.ctx, src, BitString(8), 0);
            const bool warned = c.texts(1) == std::vector<std::string>{"'" + f + "/out.isc' write error"};
            const bool off = (out.state() & Output_Off) != 0;
            const int again = out.writeVector(&c.ctx, src, BitString(8), 0); // does nothing any more
            return r == 4 && warned && off && again == 4 ? 0 : 1;
        },
        folder);
    EXPECT_EQ(code, 0);
}

TEST(ZolvaneInfoFile, TwoPartFixtureGolden)
{
    test::useMessageFile();
    test::preloadBevrik();
    const std::string path = test::privateFolder() + "/board.ini";
    Collector c;
    c.ctx.verbosity = 3;
    ASSERT_EQ(Zolvane_CreateInfoFile(QV_ISC_DATA_DIR "/board.zuv", path.c_str(), &c.ctx), 0) << c.all();
    EXPECT_EQ(c.ctx.verbosity, 3);
    EXPECT_EQ(c.texts(0), (std::vector<std::string>{"'board.ini' created"}));
    std::string part;
    // Both parts have the same actions and options, so one text serves for each with only the name
    // changed. The blanks after the OPTIONS counts belong to the file.
    for (const char *name : {"U1", "U2"})
        part += std::string("\n[ACTIONS.") + name + "]\nACTIONS=3\nACTION1=program\nACTION2=program(noverify)\n"
                "ACTION3=read\n\n[OPTIONS." + name + ".program]\nOPTIONS=3   \nOPTION1=proc_erase,RECOMMENDED\n"
                "OPTION2=proc_blank_check,OPTIONAL\nOPTION3=proc_verify(array),OPTIONAL\n\n[OPTIONS." + name +
                ".program(noverify)]\nOPTIONS=0   \n\n[OPTIONS." + name + ".read]\nOPTIONS=0   \n";
    EXPECT_EQ(test::readFile(path), "[DEVICES]\nDEVICES=2\nDEVICE1=U1\nDEVICE2=U2\n" + part);
}

TEST(ZolvaneInfoFile, Failures)
{
    test::useMessageFile();
    test::preloadBevrik();
    const std::string folder = test::privateFolder();
    Collector c;
    EXPECT_EQ(Zolvane_CreateInfoFile(QV_ISC_DATA_DIR "/board.zuv", (folder + "/no/such/x.ini").c_str(), &c.ctx), 19);
    EXPECT_EQ(c.texts(0), (std::vector<std::string>{"'" + folder + "/no/such/x.ini' cannot be opened"}));
    Collector bad;
    // A BSDL file in place of the ZOLVANE file fails with 2, before any output file is left.
    EXPECT_EQ(Zolvane_CreateInfoFile(QV_ISC_DATA_DIR "/isccpld.bsd", (folder + "/x.ini").c_str(), &bad.ctx), 2);
    EXPECT_FALSE(std::filesystem::exists(folder + "/x.ini"));
    // A FIFO in the file's place is refused without a hang.
    const std::string fifo = folder + "/fifo.ini";
    // Opening a FIFO for writing normally blocks until a reader appears, and there is none here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Collector fifoRun;
    EXPECT_EQ(Zolvane_CreateInfoFile(QV_ISC_DATA_DIR "/board.zuv", fifo.c_str(), &fifoRun.ctx), 19);
    EXPECT_EQ(fifoRun.texts(0), (std::vector<std::string>{"'" + fifo + "' cannot be opened"}));
    // A write that fails leaves no file behind, and an earlier file as it was, with no temporary.
    std::filesystem::create_directory(folder + "/limited");
    // In the golden text above, the device list takes 42 bytes and the second action line ends at
    // byte 108, so the write fails part-way. The folder of its own lets the body count the
    // entries. Its codes 1, 2 and 3 tell which step went wrong.
    const int code = inSmallFileLimit(
        100,
        [](const std::string &f) {
            Collector c;
            const int r = Zolvane_CreateInfoFile(QV_ISC_DATA_DIR "/board.zuv", (f + "/big.ini").c_str(), &c.ctx);
            const bool said = c.texts(0) == std::vector<std::string>{"'big.ini' write error"};
            if (r != 3 || !said || std::filesystem::exists(f + "/big.ini"))
                return 1;
            // Seven bytes fit under the limit, so the earlier file can still be written in the
            // child.
            test::writeFile(f + "/big.ini", "earlier");
            Collector again;
            if (Zolvane_CreateInfoFile(QV_ISC_DATA_DIR "/board.zuv", (f + "/big.ini").c_str(), &again.ctx) != 3)
                return 2;
            int entries = 0;
            for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(f))
                ++entries;
            // A count of one means that only big.ini is there; a temporary left behind would make
            // it two.
            return test::readFile(f + "/big.ini") == "earlier" && entries == 1 ? 0 : 3;
        },
        folder + "/limited");
    EXPECT_EQ(code, 0);
}

} // namespace
} // namespace zolvane
