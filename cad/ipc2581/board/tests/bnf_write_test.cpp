// The Bnf writer: the bytes of an empty model, a model holding every record kind read back by the
// independent reader, the checksum rule, and failed writes that leave the target as it was.
#include "xnftest.h"

#include <bnfboard/bnffile.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

using namespace Xnf;
using xnftest::Bytes;
using xnftest::Kept;
using xnftest::ReadBytes;
using xnftest::ReaderRun;
using xnftest::SnfRead;
using xnftest::TempDir;

namespace {


// Adds up the file's bytes as unsigned values, wrapping at 32 bits, and counts bytes 12 to 15 as
// zero. Those four hold the stored checksum itself, so the sum can be compared with Stored for a
// file that already carries its checksum.
uint32_t Sum(const Bytes &bytes)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        sum += (i < 12 || i > 15) ? bytes[i] : 0;
    return sum;
}

// Reads the checksum field in the host's byte order. The array must hold at least 16 bytes. memcpy
// is used because reading a uint32_t through a cast byte pointer would break the aliasing rules.
uint32_t Stored(const Bytes &bytes)
{
    uint32_t stored;
    std::memcpy(&stored, bytes.data() + 12, 4);
    return stored;
}

// The stream is a temporary, so it is flushed and closed when the statement ends. The file can
// therefore be read back, or have its mode changed, as soon as this returns.
void Save(const std::string &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

// Walks the file field by field at fixed offsets. They hold only for the one-byte producer "x":
// each text is a 4-byte length followed by its bytes without a terminator, so the library length
// stands at 24 + 1 = 25 and its text at 29.
TEST(BnfWrite, EmptyModelBytes)
{
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // the month stays English where that locale exists
    TempDir dir;
    CBnfFile file;
    std::string path = dir.file("empty.bnf");
    ASSERT_TRUE(file.Write(path.c_str(), "x", 7));
    Bytes bytes = ReadBytes(path);
    // The parts add up to 175: 20 bytes up to the producer's length, 4 + 1 for the producer, 4 +
    // 39 for the library text, 4 + 22 for the time, 4 for the header count, 1 for the forced flag,
    // 24 for three doubles and 52 for the counts and the box.
    ASSERT_EQ(bytes.size(), 175u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "Bnf_File");
    // Captures bytes by reference, so after the second write below it reads the new file. Offsets
    // such as 25 are not aligned for an int32_t, hence the memcpy.
    auto i32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto f64 = [&](size_t at) {
        double v;
        std::memcpy(&v, bytes.data() + at, 8);
        return v;
    };
    EXPECT_EQ(i32(8), 10);
    EXPECT_EQ(Stored(bytes), Sum(bytes));
    EXPECT_EQ(i32(16), 0);
    EXPECT_EQ(i32(20), 1);
    EXPECT_EQ(bytes[24], 'x');
    EXPECT_EQ(i32(25), 39);
    EXPECT_EQ(std::string(bytes.begin() + 29, bytes.begin() + 68), "Snf/Bnf Support Library version 1.0.1.4");
    // A time such as 2022-Jan-12 - 10:20:30 has 11 characters for the date, 3 for the separator
    // and 8 for the clock, 22 in all.
    EXPECT_EQ(i32(68), 22);
    std::string time(bytes.begin() + 72, bytes.begin() + 94);
    EXPECT_TRUE(std::regex_match(time, std::regex("[0-9]{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-"
                                                  "[0-9]{2} - [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << time;
    EXPECT_EQ(i32(94), 0);  // header texts
    // The argument 7 comes back as 1: the file holds a yes or no in one byte, not the number
    // passed.
    EXPECT_EQ(bytes[98], 1); // forced 7
    EXPECT_EQ(f64(99), 1.0);
    EXPECT_EQ(f64(107), 0.0);
    EXPECT_EQ(f64(115), 0.0);
    for (size_t at = 123; at < 175; ++at)
        EXPECT_EQ(bytes[at], 0) << at; // five counts and the box

    // Written to the same path, so this also covers replacing an existing file. Without the
    // producer's single byte the file is 174 long and the library length moves from 25 to 24.
    CBnfFile unnamed;
    ASSERT_TRUE(unnamed.Write(path.c_str(), "", 0));
    bytes = ReadBytes(path);
    EXPECT_EQ(bytes.size(), 174u);
    EXPECT_EQ(i32(20), 0); // an empty text is its zero length alone
    EXPECT_EQ(i32(24), 39);
}

// Pins the checksum from both sides: a change outside the field moves the sum by exactly that
// amount, and a change inside the field leaves the sum alone but makes the reader refuse the file.
TEST(BnfWrite, ChecksumRule)
{
    TempDir dir;
    CBnfFile file;
    std::string path = dir.file("c.bnf");
    ASSERT_TRUE(file.Write(path.c_str(), "checksum", 0));
    Bytes bytes = ReadBytes(path);
    uint32_t stored = Stored(bytes);
    EXPECT_EQ(stored, Sum(bytes));
    // One offset before the field and two after it. Staying below 250 keeps the raised byte from
    // wrapping: byte 0 is 'B', 66, and becomes 71, so the sum grows by exactly 5.
    for (size_t at : {0u, 30u, 100u}) {
        Bytes raised = bytes;
        ASSERT_LT(raised[at], 250);
        raised[at] += 5;
        EXPECT_EQ(Sum(raised), stored + 5) << at;
    }
    // Flips bits in the first and last byte of the field, the two ends of the range that Sum
    // leaves out. An exclusive or with a nonzero mask changes a byte whatever it held, so the
    // stored value is certain to differ from the sum.
    Bytes field = bytes;
    field[12] ^= 0xFF;
    field[15] ^= 0x0F;
    EXPECT_EQ(Sum(field), stored);
    Save(dir.file("bad.bnf"), field);
    ReaderRun run = SnfRead(dir.file("bad.bnf"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("bad checksum"), std::string::npos) << run.err;
}

// The model mixes records that must be written with ones that must be left out, and every
// reference is made by name. The expected text therefore checks the renumbering too: indexes in
// the file count only the records written, not the positions in the model.
TEST(BnfWrite, EveryRecordKindReadsBack)
{
    TempDir dir;
    CBnfFile file;
    file.GetLogger().SetKeep(true);
    CBnfLayer *top = file.AddLayer("TOP", 1, 1, "Top");
    top->m_function = "TOP COMPONENTS";
    // Has no drawing, no function and no reference, so it is missing from the file. SILK, third in
    // the model, becomes layer 1 and BOTTOM becomes layer 2.
    file.AddLayer("UNUSED", 2, 2, "Unused");
    CBnfLayer *silk = file.AddLayer("SILK", 3, 3, "Silk");
    silk->m_graphic.Add(new CText(1, 2, 1.5, 0, 0, 0x21, 0, "REV A"));
    file.AddLayer("BOTTOM", 1, 4, "Bottom")->m_function = "BOTTOM COMPONENTS";

    // Nothing refers to this graphic and it is not marked used, so it is dropped and the first
    // G_CIRCLE becomes graphic 0.
    file.AddGraphic("G_UNUSED")->AddCircle(0, 0, 1);
    file.AddGraphic("G_CIRCLE")->AddCircle(eSOLIDFILL, 0.1, 0, 0, 0.5);
    file.AddGraphic("G_RECT")->AddRect(0, 0, 1, 2, 45);
    CPoly *poly = file.AddGraphic("G_POLY")->AddPoly(eSOLIDLINE, 0.2);
    poly->AddPoint(0, 0);
    poly->AddPoint(1, 1);
    file.AddGraphic("G_BEZ")->AddBezier(eSOLIDLINE, 0)->AddLine({0, 0}, {2, 0});
    file.AddGraphic("G_SHAPE")->AddShape()->m_outlines.AddCircle(0, 0, 3);
    file.AddGraphic("G_CIRCLE")->AddCircle(9, 9, 9); // a second of that name: kept, never referenced
    // Element 6 is the second G_CIRCLE. A lookup by name finds the first one, so only this mark
    // gets the second written, as graphic 5; PAD1 still refers to graphic 0.
    file.m_graphics.ElementAt(6)->SetUsed(true);

    CBnfPadstack *pad = file.AddPadstack("PAD1");
    CBnfGraphicPart::AddTo(pad->m_parts, "G_CIRCLE", "TOP", ePART_NORMAL);
    CBnfGraphicPart::AddTo(pad->m_parts, "G_RECT", "BOTTOM", ePART_NORMAL);
    // A padstack without parts is not written. VIA, third in the model, thus becomes padstack 1,
    // the index the via of GND must show.
    file.AddPadstack("EMPTY");
    CBnfGraphicPart::AddTo(file.AddPadstack("VIA")->m_parts, "G_POLY", "TOP", ePART_NORMAL);

    CBnfComponent *u1 = file.AddComponent("U1");
    u1->m_x = 10;
    u1->m_y = 20;
    u1->m_rotation = 90;
    u1->m_mirror = 2;
    CBnfGraphicPart::AddTo(u1->m_packageParts, "G_SHAPE", "SILK", ePART_NORMAL);
    CBnfGraphicPart::AddTo(u1->m_boardParts, "G_BEZ", "TOP", ePART_NORMAL);
    CBnfAttribute::AddTo(u1->m_attributes, "REFERENCE", "U1")->m_kind = eATTR_ID;
    // Unlike the REFERENCE attribute, which reads back with display -1 and no placement, this one
    // carries a position, height and font. Its layer name SILK must turn into the file index 1.
    CBnfAttribute::AddTo(u1->m_attributes, 1, 2, 3, 0, 0, 0x21, 1, 1, 0, "VALUE", "10k", 5, "SILK");
    CBnfPin *p1 = CBnfComponent::AddPin(u1->m_pins, "1", "PAD1", 1, 0, 0);
    CBnfAttribute::AddTo(p1->m_attributes, "ID", "1")->m_kind = eATTR_ID;
    // Its padstack is dropped from the file, so the pin reads back with padstack -1 and no
    // position. The pin itself stays, which keeps the pin reference of GND valid.
    CBnfPin *p2 = CBnfComponent::AddPin(u1->m_pins, "2", "EMPTY", -1, 0, 0);
    CBnfAttribute::AddTo(p2->m_attributes, "ID", "2")->m_kind = eATTR_ID;

    CBnfNet *gnd = file.AddNet("GND");
    CBnfNet::AddNetGraphic(gnd->m_netGraphics, "CU", "TOP")->AddRect(5, 5, 10, 10, 0);
    // Put into the pending list rather than the net's own graphics. It must still reach the file,
    // after the ones in m_netGraphics, as netgraphic 1.
    CBnfNet::AddNetGraphic(gnd->m_pending, "CU2", "BOTTOM")->AddCircle(1, 1, 1);
    // Names a component and a pin; the file holds the pair (0 1), component 0 and the second entry
    // of its pin list.
    CBnfNet::AddPinRef(gnd, "U1", "2");
    CBnfNet::AddVia(gnd, "VIA", 5, 5, 45, 0, 1);
    CBnfAttribute::AddTo(gnd->m_attributes, "ID", "GND")->m_kind = eATTR_ID;

    std::string path = dir.file("board.bnf");
    ASSERT_TRUE(file.Write(path.c_str(), "IPC2581 to bnf converter", 0));
    EXPECT_EQ(file.GetLogger().GetErrorCount(), 0) << Kept(file.GetLogger()).size();

    // The time differs between runs and, being part of the summed bytes, changes the checksum with
    // it. Both are replaced by fixed letters so that the rest can be compared exactly.
    auto readBack = [](const std::string &written) {
        ReaderRun run = SnfRead(written);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::string text = std::regex_replace(run.out, std::regex("checksum 0x[0-9a-f]{8}\n"), "checksum C\n");
        return std::regex_replace(text, std::regex("time \"[^\"]*\"\n"), "time T\n");
    };
    const std::string out = readBack(path);
    // Written again: the board is checked already, so the writer looks every name up itself (the
    // first write took the positions the check had found). The same contents.
    const std::string again = dir.file("again.bnf");
    ASSERT_TRUE(file.Write(again.c_str(), "IPC2581 to bnf converter", 0));
    EXPECT_EQ(readBack(again), out);
    EXPECT_EQ(out, "magic Bnf_File\n"
                   "version 10\n"
                   "checksum C\n"
                   "reserved 0\n"
                   "producer \"IPC2581 to bnf converter\"\n"
                   "library \"Snf/Bnf Support Library version 1.0.1.4\"\n"
                   "time T\n"
                   "header 0\n"
                   "forced 0\n"
                   "reals 1 0 0\n"
                   "layers 3 graphics 6 padstacks 2 components 1 nets 1\n"
                   "box (0 0 0 0)\n"
                   "layer 0\n"
                   "  graphic drawings 0\n"
                   "  type 1 function \"TOP COMPONENTS\" title \"Top\"\n"
                   "layer 1\n"
                   "  graphic drawings 1\n"
                   "    text \"REV A\" at (1 2) height 1.5 angle 0 mirror 0 alignment 33 font 0\n"
                   "  type 3 function \"<UNKNOWN>\" title \"Silk\"\n"
                   "layer 2\n"
                   "  graphic drawings 0\n"
                   "  type 1 function \"BOTTOM COMPONENTS\" title \"Bottom\"\n"
                   "graphic 0\n"
                   "  graphic drawings 1\n"
                   "    circle flags 0x20 width 0.1 centre (0 0) radius 0.5\n"
                   "graphic 1\n"
                   "  graphic drawings 1\n"
                   "    rect flags 0x1 width 0 centre (0 0) size (1 2) angle 45\n"
                   "graphic 2\n"
                   "  graphic drawings 1\n"
                   "    poly flags 0x1 width 0.2 points 2 (0 0) (1 1)\n"
                   "graphic 3\n"
                   "  graphic drawings 1\n"
                   "    bezier flags 0x1 width 0 points 2 (0 0) (2 0) control [0, 1]\n"
                   "graphic 4\n"
                   "  graphic drawings 1\n"
                   "    shape\n"
                   "      outlines drawings 1\n"
                   "        circle flags 0x1 width 0 centre (0 0) radius 3\n"
                   "      cutouts drawings 0\n"
                   "graphic 5\n"
                   "  graphic drawings 1\n"
                   "    circle flags 0x1 width 0 centre (9 9) radius 9\n"
                   "padstack 0\n"
                   "  parts 2 (layer 0 graphic 0) (layer 2 graphic 1)\n"
                   "padstack 1\n"
                   "  parts 1 (layer 0 graphic 2)\n"
                   "component 0 code 1 at (10 20) rotation 90 mirror 2 scale 1\n"
                   "  package 1 (layer 1 graphic 4)\n"
                   "  board 1 (layer 0 graphic 3)\n"
                   "  attributes 2\n"
                   "    attribute \"REFERENCE\" = \"U1\" kind 2 display -1\n"
                   "    attribute \"VALUE\" = \"10k\" kind 1 display 0 at (1 2) height 3 angle 0 mirror 0 "
                   "alignment 33 font 1 extra 5 layer 1\n"
                   "  pins 2\n"
                   "  pin 0\n"
                   "    parts 0\n"
                   "    second 0\n"
                   "    padstack 0 absolute 0 at (1 0) rotation 0 mirror 0 scale 1\n"
                   "    attributes 1\n"
                   "      attribute \"ID\" = \"1\" kind 2 display -1\n"
                   "  pin 1\n"
                   "    parts 0\n"
                   "    second 0\n"
                   "    padstack -1\n"
                   "    attributes 1\n"
                   "      attribute \"ID\" = \"2\" kind 2 display -1\n"
                   "net 0\n"
                   "  netgraphics 2\n"
                   "  netgraphic 0 layer 0\n"
                   "    graphic drawings 1\n"
                   "      rect flags 0x1 width 0 centre (5 5) size (10 10) angle 0\n"
                   "  netgraphic 1 layer 2\n"
                   "    graphic drawings 1\n"
                   "      circle flags 0x1 width 0 centre (1 1) radius 1\n"
                   "  pinrefs 1 (0 1)\n"
                   "  vias 1\n"
                   "    via padstack 1 at (5 5) rotation 45 mirror 0 scale 1\n"
                   "  attributes 1\n"
                   "    attribute \"ID\" = \"GND\" kind 2 display -1\n");
}

// Covers targets that cannot be opened and writes that break off midway. In each case Write must
// return false, log the matching fatal message last, and leave the folder's contents unchanged.
TEST(BnfWrite, FailedWritesLeaveTheTargetAsItWas)
{
    TempDir dir;
    // Takes the last message kept, so SetKeep(true) has to come before the write, and at least one
    // message must have been logged.
    auto fatal = [](CBnfFile &file) { return Kept(file.GetLogger()).back(); };

    std::string folder = dir.file("folder.bnf");
    std::filesystem::create_directory(folder);
    CBnfFile a;
    a.GetLogger().SetKeep(true);
    EXPECT_FALSE(a.Write(folder.c_str(), "x", 0));
    EXPECT_EQ(fatal(a), "FTL: Unable to open outputfile " + folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // An empty folder shows that no temporary was put inside the target.
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    std::string locked = dir.file("locked.bnf");
    Save(locked, Bytes{'o', 'l', 'd'});
    // Renaming a new file over this one would need write permission on the folder alone. The test
    // thus requires the writer to respect the mode of the file itself.
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    CBnfFile b;
    b.GetLogger().SetKeep(true);
    EXPECT_FALSE(b.Write(locked.c_str(), "x", 0));
    EXPECT_EQ(fatal(b), "FTL: Unable to open outputfile " + locked);
    EXPECT_EQ(ReadBytes(locked), (Bytes{'o', 'l', 'd'}));

    // A write cut short by a file-size limit, in a child process; with and without a previous file.
    std::string previous = dir.file("previous.bnf");
    Save(previous, Bytes{'p', 'r', 'e', 'v'});
    for (const std::string &path : {previous, dir.file("fresh.bnf")}) {
        // The size limit and the ignored signal apply to a whole process, so they are set in a
        // child and cannot disturb the other tests.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default, passing the limit ends the process with this signal. Ignored, it lets
            // the write fail with an error that the writer can report.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            // Reads the limits first so that only the soft one changes and the hard one is passed
            // back as it was.
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
            CBnfFile big;
            big.GetLogger().SetKeep(true);
            big.AddLayer("TOP", 1, 1, "Top");
            for (int i = 0; i < 200; ++i)
                big.AddGraphic(("G" + std::to_string(i)).c_str())->AddCircle(0, 0, 1)->m_flags = 0;
            // The attribute text is 46 characters long, so 200 of them alone take 9200 bytes, well
            // over the limit of 4096. The graphics are marked used because no record refers to
            // them and they would otherwise be left out.
            for (int i = 0; i < 200; ++i) {
                big.m_graphics.ElementAt(i)->SetUsed(true);
                CBnfAttribute::AddTo(big.AddComponent(("U" + std::to_string(i)).c_str())->m_attributes, "ID",
                                     "this text makes the file larger than the limit")
                    ->m_kind = eATTR_ID;
            }
            bool written = big.Write(path.c_str(), "x", 0);
            bool reported = Kept(big.GetLogger()).back() == "FTL: Error occured while writing outputfile.";
            // Code 2 means Write claimed success, 3 that the last message was a different one, 0
            // that it failed as expected. _exit runs no destructors or exit handlers, so the child
            // does not touch the objects copied from the parent, dir among them.
            _exit(written ? 2 : reported ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit code to read, so this must hold before the code is
        // looked at.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << path;
    }
    EXPECT_EQ(ReadBytes(previous), (Bytes{'p', 'r', 'e', 'v'}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("fresh.bnf")));
    // A temporary left behind by any of the four failed writes would raise this count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3); // folder, locked, previous
}
