// End to end: a small model written by the file object, read back by the independent reader
// snfread.py, which checks the frame and the checksum and prints every record.
#include "xnftest.h"

#include <xnf/snf.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

using namespace Xnf;
using xnftest::ReaderRun;
using xnftest::SnfRead;
using xnftest::TempDir;

namespace {


// Each attribute gets the same placement, position (1 2), height 3 and angle 90, so the reader's
// text can be written out by hand. The printout shows the placement for display 0 and leaves it
// out for -1, the default here.
CAttribute *Attr(int kind, const char *name, const char *value, int display = -1)
{
    return new CAttribute(1, 2, 3, 90, 0, 33, 0, kind, display, name, value);
}

} // namespace

TEST(XnfSnfRead, SmallModelReadsBackAsBuilt)
{
    TempDir dir;
    CSnfFile file;
    file.m_headerLines.AppendValue(CString("Project: demo"));
    // The sheet is named before it exists. Write turns the name into an index, here 0. An empty
    // name would also give 0, and a name with no sheet gives -1.
    file.m_topSheet = "MAIN";

    auto *def = new CSymbolDef("RES");
    // Given as a position and a size, (0 0) and 4 by 2, and read back as centre and size.
    def->m_graphic.Add(new CRect(0, 0, 4, 2, 0));
    // Kind 2 is what makes this an ID for the integrity check. R1 has no attributes of its own, so
    // it inherits this one, which prints as "inherited [0]" and keeps the error count at 0.
    def->m_attributes.Append(Attr(2, "ID", "R?", 0));
    for (const char *name : {"1", "2"}) {
        auto *pin = new CPinDef(name);
        pin->m_graphic.Add(new CText(0, 0, 1, 0, 0, 33, 0, name));
        // The attribute is called PIN, yet its kind 2 is what counts as an ID. R1's pins have none
        // of their own and take this one from the definition pin of the same name.
        pin->m_attributes.Append(Attr(2, "PIN", name));
        def->m_pins.Append(pin);
    }
    file.m_symbolDefs.Append(def);

    auto *sheet = new CSheet("MAIN", "main.sch");
    sheet->m_box = CBox(50, 40, 100, 80);
    auto *border = new CPoly;
    border->AddPoint(0, 0);
    border->AddPoint(100, 0);
    sheet->m_border.Add(border);
    // The last two numbers are rotation 90 and mirror 0. With mirror 0 the check leaves the
    // position alone, so (10 20) reads back unchanged.
    auto *r1 = new CSymbol("R1", "RES", "", 10, 20, 90, 0);
    r1->AddPin("1");
    // Definition pins and referenced pins are given by name and written as indices: pin "2" finds
    // definition pin 1, and its reference to "1" becomes "refpins [0]".
    r1->AddPin("2")->RefPins().AppendValue(CString("1"));
    sheet->m_symbols.Append(r1);
    auto *n1 = new CNet("VCC");
    // Resolved to the pair (0 1): symbol 0 of this sheet, then pin 1 of that symbol.
    n1->AddTerminal("R1", "2");
    // Only the outlines are filled. The empty cutouts still have a record of their own and print
    // with a count of 0.
    auto *shape = new CShape;
    shape->m_outlines.Add(new CCircle(5, 5, 1));
    n1->Graphic().Add(shape);
    // A quarter circle from (1 0) about (0 0) to (0 1), which comes back as a bezier of four
    // points. AddCopy leaves the drawing with the caller, so the unique_ptr still frees it, while
    // the drawings passed to Add are handed over.
    std::unique_ptr<CDrawing> arc(ArcToDrawing(1, 0, 0, 0, 0, 1, false));
    n1->Graphic().AddCopy(arc.get());
    sheet->m_nets.Append(n1);
    sheet->m_nets.Append(new CNet("GND"));
    file.m_sheets.Append(sheet);
    // Both calls name the same netlist net, so it ends with two members, written as sheet and net
    // indices (0 0) and (0 1). With one member alone the check would drop the net and "nlnets"
    // would be 0.
    file.AddNetlistMember("VCC", "MAIN", "VCC");
    file.AddNetlistMember("VCC", "MAIN", "GND");

    std::string path = dir.file("demo.snf");
    // The first Write also runs the integrity check, which fills in the inherited attributes and
    // definition pin indices expected below. The error count therefore has to be read after it.
    ASSERT_TRUE(file.Write(path.c_str(), "Demo export 2.1", false));
    EXPECT_EQ(file.Logger().GetErrorCount(), 0);

    ReaderRun run = SnfRead(path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The time differs from run to run, and the checksum with it because the time text is part of
    // the sum. Both are matched by form first and then replaced by a fixed letter, so a malformed
    // line still fails the test.
    std::regex time("time \"[0-9]{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-[0-9]{2} - "
                    "[0-9]{2}:[0-9]{2}:[0-9]{2}\"\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.out, match, time)) << run.out;
    std::string out = match.prefix().str() + "time T\n" + match.suffix().str();
    std::regex checksum("checksum 0x[0-9a-f]{8}\n");
    out = std::regex_replace(out, checksum, "checksum C\n");
    // The whole printout is compared, so a record too many, missing or out of order fails as well.
    // The netlist nets come before the definitions and sheets their indices refer to.
    EXPECT_EQ(out, "magic Snf_File\n"
                   "version 10\n"
                   "checksum C\n"
                   "reserved 0\n"
                   "producer \"Demo export 2.1\"\n"
                   "library \"Snf/Bnf Support Library version 1.0.1.4\"\n"
                   "time T\n"
                   "header 1\n"
                   "  \"Project: demo\"\n"
                   "flag 0\n"
                   "headerflag 0\n"
                   "topsheet 0\n"
                   "symboldefs 1\n"
                   "sheets 1\n"
                   "nlnets 1\n"
                   "nlnet 0 members 2 (0 0) (0 1)\n"
                   "symboldef 0\n"
                   "  graphic drawings 1\n"
                   "    rect flags 0x1 width 0 centre (0 0) size (4 2) angle 0\n"
                   "  attributes 1\n"
                   "    attribute \"ID\" = \"R?\" kind 2 display 0 at (1 2) height 3 angle 90 mirror 0 alignment 33 "
                   "font 0 extra 0\n"
                   "  pins 2\n"
                   "  pindef 0\n"
                   "    graphic drawings 1\n"
                   "      text \"1\" at (0 0) height 1 angle 0 mirror 0 alignment 33 font 0\n"
                   "    attributes 1\n"
                   "      attribute \"PIN\" = \"1\" kind 2 display -1\n"
                   "  pindef 1\n"
                   "    graphic drawings 1\n"
                   "      text \"2\" at (0 0) height 1 angle 0 mirror 0 alignment 33 font 0\n"
                   "    attributes 1\n"
                   "      attribute \"PIN\" = \"2\" kind 2 display -1\n"
                   "sheet 0 box (50 40 100 80) scale 1 title \"main.sch\" numbers 0 -1\n"
                   "  border drawings 1\n"
                   "    poly flags 0x1 width 0 points 2 (0 0) (100 0)\n"
                   "  symbols 1\n"
                   "  symbol 0 definition 0 at (10 20) rotation 90 mirror 0 scale 1 kind -1\n"
                   "    graphic drawings 0\n"
                   "    attributes 0\n"
                   "    inherited [0]\n"
                   "    pins 2\n"
                   "    pin 0\n"
                   "      graphic drawings 0\n"
                   "      defpin 0\n"
                   "      attributes 0\n"
                   "      inherited [0]\n"
                   "      refpins []\n"
                   "    pin 1\n"
                   "      graphic drawings 0\n"
                   "      defpin 1\n"
                   "      attributes 0\n"
                   "      inherited [0]\n"
                   "      refpins [0]\n"
                   "  nets 2\n"
                   "  net 0 kind 1 terminals 1 (0 1)\n"
                   "    graphic drawings 2\n"
                   "      shape\n"
                   "        outlines drawings 1\n"
                   "          circle flags 0x1 width 0 centre (5 5) radius 1\n"
                   "        cutouts drawings 0\n"
                   "      bezier flags 0x1 width 0 points 4 (1 0) (1.01474 0.534295) (0.534295 1.01474) (4.48966e-11 1) "
                   "control [1]\n"
                   "    attributes 0\n"
                   "    refnets []\n"
                   "  net 1 kind 1 terminals 0\n"
                   "    graphic drawings 0\n"
                   "    attributes 0\n"
                   "    refnets []\n");
}

TEST(XnfSnfRead, DamagedFilesAreRefused)
{
    TempDir dir;
    CSnfFile file;
    std::string path = dir.file("ok.snf");
    // Even an empty model has the full frame of magic, version, checksum and texts, which is all
    // that these cases damage.
    ASSERT_TRUE(file.Write(path.c_str(), "p", false));
    xnftest::Bytes good = xnftest::ReadBytes(path);
    struct Case {
        const char *what;
        size_t offset; // byte changed (or, past the end, a byte appended)
        const char *message;
    };
    // The frame starts with 8 bytes of magic, then version, checksum and a reserved number of 4
    // bytes each, so offset 20 is the first byte of the producer's length. Damage to the magic or
    // version changes the sum too, yet the reader must name the more exact cause, so it has to
    // test those two before the checksum.
    const Case cases[] = {
        {"magic", 0, "bad magic"},
        {"version", 8, "bad version"},
        {"checksum", 20, "bad checksum"},
        {"appended", good.size(), "1 bytes left over"}, // a zero byte leaves the sum as it was
    };
    // Flipping the lowest bit changes a byte by exactly one, so the sum can't come out the same by
    // chance: version 10 becomes 11, for example.
    for (const Case &c : cases) {
        xnftest::Bytes bytes = good;
        if (c.offset < bytes.size())
            bytes[c.offset] ^= 0x01;
        else
            bytes.push_back(0);
        std::string damaged = dir.file(std::string(c.what) + ".snf");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the reader opens it.
        std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
        ReaderRun run = SnfRead(damaged);
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    }
}
