// Report layouts: the lines written for each statement form, output type and flag.
#include "reporttest.h"

using namespace reporttest;

namespace {

struct LayoutCase {
    const char *name;
    const char *svf;
    // Text placed in the error file as its entries; the error count is given separately in the
    // next field.
    std::string entries;
    long errors;
    uint32_t type;
    uint32_t flags;
    // Whole lines, trailing blanks included. Other lines may stand between them.
    std::vector<std::string> lines;  // appear in this order
    std::vector<std::string> absent; // appear nowhere
    // 0 is a report without failures, 1 one with failures, 2 a call that failed.
    int result;                      // the result word
};

// A PIO entry. The fields are passed as raw text because the column numbers stand in fixed-width
// places, blanks included.
std::string par(long line, const std::string &fields)
{
    return "PAR\nSVF_LINE " + std::to_string(line) + "\n" + fields + "\n";
}

const std::string kSdr8 = "HDR 0;\nTDR 0;\nSDR 8 TDI (00) TDO (FF) MASK (0F);\n";

// With a header, bits count from the header upwards and the header's part is printed on the right.
// In "header mask shown as ones", offsets 0 and 6 after a 6-bit header are header bit 0 and scan
// bit 0: FAIL is 1 01, and 5 3F becomes 4 3E. PIO columns also count from the right: column 0 of
// (UH) is the H, which expects no level, so it is marked * and the call fails with 2.
std::vector<LayoutCase> cases()
{
    // Offsets 0 and 5 give FAIL 21 (1 + 20 hex). The result is the expected value with those bits
    // flipped, FF to DE, and then masked with 0F, which leaves 0E. Bit 5 lies outside the mask, so
    // it shows in FAIL but not in the result, and only the E is highlighted.
    const std::string bits05 = entry(3, {0, 5});
    return {
        {"sdr8 plain", kSdr8.c_str(), bits05, 2, IMBREL_TYPE_TEXT, 0,
         {"SDR        8  !line  3  ", "  TDI        ( 00 ) ", "! TDOexpected( FF )", "  MASK       ( 0F )",
          "! FAIL       ( 21 )", "  TDO        ( 0E ) ; "},
         {},
         1},
        {"sdr8 escapes", kSdr8.c_str(), bits05, 2, IMBREL_TYPE_TEXT_ESCAPES, 0,
         {"! FAIL       ( 21 )", "  TDO        ( 0\x1b[7mE\x1b[0m  ); "}, {}, 1},
        {"sdr8 user strings", kSdr8.c_str(), bits05, 2, IMBREL_TYPE_TEXT_USER, 0,
         {"! FAIL       ( 21 )", "  TDO        ( 0<<E>>  ); "}, {}, 1},
        {"sdr8 xhtml", kSdr8.c_str(), bits05, 2, IMBREL_TYPE_XHTML, 0,
         {"</tt></td></tr><tr><td><tt>!&#160;FAIL</tt></td><td><tt>(</tt></td><td><tt>&#160;</tt></td><td><tt>&#160;21"
          "</tt></td><td><tt>&#160;</tt></td><td><tt>&#160;)",
          "</tt></td></tr><tr bgcolor=\"yellow\"><td><tt>&#160;&#160;TDO</tt></td><td><tt>(</tt></td><td><tt>&#160;"
          "</tt></td><td><tt>&#160;0<font color=\"red\">E</font></tt></td><td><tt>&#160;</tt></td><td><tt>&#160;)",
          "</tt></td><td><tt>&#160;;</tt></td></tr></table>"},
         {},
         1},
        {"sir5 after hir3 with tdi only", "HIR 3 TDI (7);\nSIR 5 TDI (1F) TDO (01);\n", "", 0, IMBREL_TYPE_TEXT, 0,
         {"HIR        3  !line  1  ", "  TDI        ( 7 ) ; ", "SIR        5  !line  2  ", "  TDI        ( 1F 7) ",
          "! TDOexpected( 01  )", "! FAIL       ( 00  )", "  TDO        ( 01  ) ; "},
         {},
         0},
        {"passing pio", "PIO (HU);\n", "", 0, IMBREL_TYPE_TEXT, 0,
         {"PIO           !line  1  ", "! Command    (HU)", "", "! FAIL       (--)", "             (HU) ; !result", ""},
         {},
         0},
        {"failing pio columns", "PIOMAP (IN A OUT B OUT C);\nPIO (XUD);\n", par(2, "        0        1"), 2,
         IMBREL_TYPE_TEXT_USER, 0,
         {"! Command    (XUD)", "! FAIL       (-DU)", "             (X<<DU>>) ; !result"},
         {"PIOMAP (IN A OUT B OUT C);"},
         1},
        {"failing pio column that expected no level", "PIO (UH);\n", par(1, "        0"), 1, IMBREL_TYPE_TEXT, 0,
         {"! Command    (UH)", "! FAIL       (-*)"}, {"             (U*) ; !result"}, 2},
        {"alternative brackets", kSdr8.c_str(), bits05, 2, IMBREL_TYPE_TEXT, uint32_t(IMBREL_FLAG_ALT_BRACKETS),
         {"  TDI        :{ 00 } ", "! TDOexpected:{ FF }", "! FAIL       :{ 21 }", "  TDOresult  :{ 0E }   "},
         {},
         1},
        {"failing statements only",
         "! a comment\nSDR 8 TDI (00) TDO (00);\n!// ACTION PROGRAM;\nSDR 8 TDI (00) TDO (FF);\nHDR 0;\n",
         "ACTION PROGRAM\n" + entry(4, {1}), 1, IMBREL_TYPE_TEXT, IMBREL_FLAG_FAILING_ONLY,
         {"ACTION PROGRAM;  !line  3", "SDR        8  !line  4  ", "! FAIL       ( 02 )"},
         {"! a comment", "SDR        8  !line  2  ", "HDR        0  !line  5  "},
         1},
        {"header and trailer values", "HDR 8 TDI (AB) SMASK (FF) TDO (CD) MASK (0F);\nTIR 2 TDO (1);\n", "", 0,
         IMBREL_TYPE_TEXT, 0,
         {"  TDI        ( AB )  ", "  SMASK      ( FF )  ", "  TDO        ( CD )  ", "  MASK       ( 0F ) ; ",
          "TIR        2  !line  2  ", "  TDO        ( 1 ) ; "},
         {},
         0},
        {"header mask shown as ones", "HDR 6 TDI (00) TDO (3F);\nSDR 4 TDI (0) TDO (5) MASK (F);\n",
         entry(2, {0, 6}), 2, IMBREL_TYPE_TEXT, 0,
         {"  TDI        ( 0 00) ", "! TDOexpected( 5 3F)", "  MASK       ( F 3F)", "! FAIL       ( 1 01)",
          "  TDO        ( 4 3E) ; "},
         {},
         1},
        {"values padded, upper case, lengths kept across lines", "SDR 16 TDI (a)\n  TDO (00\n 3c) MASK (0ff);\n",
         "", 0, IMBREL_TYPE_TEXT, 0,
         {"SDR       16  !line  1  ", "  TDI        ( 000A ) ", "! TDOexpected( 003C )", "  MASK       ( 00FF )"},
         {},
         0},
    };
}

class Layouts : public ReportTest {};

// Runs every row of the table through file and callback at once. The wanted lines are looked up in
// the callback's text, which also exists when the call fails and leaves no file.
TEST_F(Layouts, EachStatementFormAndOption)
{
    for (const LayoutCase &c : cases()) {
        SCOPED_TRACE(c.name);
        messages.clear();
        std::filesystem::remove(path("t.out")); // a failing case leaves an earlier case's report as it was
        write("t.svf", c.svf);
        // The status word follows from the count, so a row cannot claim PASS along with errors.
        const std::string err = write("t.err", errorFile("t.svf", c.errors ? "FAIL" : "PASS", c.errors, c.entries));
        ImbrelInfo i = info(err, path("t.out"), c.type, IMBREL_FLAG_FILE | IMBREL_FLAG_CALLBACK | c.flags);
        // Result words 0 and 1 both belong to a call that succeeded; 2 is the failing one.
        EXPECT_EQ(run(i), c.result == 2 ? 2 : 0);
        EXPECT_EQ(ctx.result, c.result);
        EXPECT_EQ(ctx.busy, 0);
        std::string joined;
        for (const std::string &t : texts(EngineMessage_Info))
            joined += t + "\n";
        // A failed call has already sent lines to the callback but leaves no file, so there is
        // nothing to compare.
        if (c.result != 2) {
            EXPECT_EQ(readFile(path("t.out")), joined) << "the callback gets the lines of the file";
        }
        const std::vector<std::string> lines = splitLines(joined);
        // The cursor moves forward and steps past each match. This checks the order, and a line
        // wanted twice has to occur twice. After a missing line it stands at the end, so the rest
        // of the wanted lines are reported as well.
        size_t at = 0;
        for (const std::string &want : c.lines) {
            while (at < lines.size() && lines[at] != want)
                ++at;
            EXPECT_LT(at, lines.size()) << "missing or out of order: [" << want << "]\n" << joined;
            if (at < lines.size())
                ++at;
        }
        // Compares whole lines, so an unwanted text inside a longer line does not count.
        for (const std::string &not_ : c.absent)
            EXPECT_EQ(std::find(lines.begin(), lines.end(), not_), lines.end()) << not_;
        if (c.type == IMBREL_TYPE_XHTML && c.result != 2) {
            EXPECT_EQ(xhtmlProblems(path("t.out")), "");
        }
        if (c.result == 2) {
            EXPECT_EQ(texts(EngineMessage_Error),
                      std::vector<std::string>{"libimbrel_64.so: " + path("t.svf") +
                                               " error file data mismatch at line 1"});
            EXPECT_FALSE(std::filesystem::exists(path("t.out"))) << "no half-written report";
        }
    }
}

// The whole text header: optional lines, quoting of values with blanks, tabs or "!", the status.
TEST_F(Layouts, TextHeader)
{
    write("t.svf", "SDR 8 TDI (00);\n");
    // Values with a blank, a tab or "!" are quoted here and must come out quoted again, while
    // plain.bmk and t.svf stay bare. The TEST line has no counterpart in the expected header, and
    // USER_FILE3 is printed as USR3_FILE.
    const std::string err = write("t.err", "SYNTAX_VERSION 1.0\nDESIGN \"my board\"\nREVISION r!2\n"
                                           "SERIAL_ID \"tab\there\"\nTEST INTER\nINPUT_FILES\n"
                                           "GEN_FILE \"a b.gen\"\nBMK_FILE plain.bmk\nSVF_FILE t.svf\n"
                                           "USER_FILE3 \"!x\"\nEND_INPUT_FILES\nERRORS 0\nEND_ERRORS\n");
    // Both rounds write the same file, so the second, header-only one also shows that the longer
    // report before it is fully replaced.
    for (uint32_t flags : {uint32_t(IMBREL_FLAG_FILE), uint32_t(IMBREL_FLAG_FILE | IMBREL_FLAG_HEADER_ONLY)}) {
        ImbrelInfo i = info(err, path("t.txt"), IMBREL_TYPE_TEXT, flags);
        ASSERT_EQ(run(i), 0);
        EXPECT_EQ(ctx.result, 0);
        // The version differs between builds, so it is compared as a placeholder in the masked
        // text.
        std::string expected = "!SVF execution report created by libimbrel_64.so version @VERSION@\n"
                               "!DESIGN    \"my board\"\n"
                               "!REVISION  r\n" // "!" begins a comment in the error file
                               "!SERIAL_ID \"tab\there\"\n"
                               "!Source files\n"
                               "!  GEN_FILE  \"a b.gen\"\n"
                               "!  BMK_FILE  plain.bmk\n"
                               "!  SVF_FILE  t.svf\n"
                               "!  USR3_FILE  \"!x\"\n"
                               "!\n"
                               "!ERRORS    0\n"
                               "!\n";
        // The header is the same in both rounds; the flag drops just the statements after it.
        if (!(flags & IMBREL_FLAG_HEADER_ONLY))
            expected += "SDR        8  !line  1  \n  TDI        ( 00 ) ;\n";
        EXPECT_EQ(masked(readFile(path("t.txt"))), expected);
    }
}

// A value with a blank that the error file gives without quotes cannot occur (blanks separate
// tokens), so the quoting rule is seen with values the reader keeps whole: quoted ones.
TEST_F(Layouts, HeaderOnlyNeedsNoSvfFileAndXhtmlHeaderValidates)
{
    // missing.svf is not created, so the call can succeed only if it does not need to open it.
    const std::string err = write("t.err", errorFile("missing.svf", "PASS", 0, ""));
    ImbrelInfo i = info(err, path("t.html"), IMBREL_TYPE_XHTML, IMBREL_FLAG_FILE | IMBREL_FLAG_HEADER_ONLY);
    ASSERT_EQ(run(i), 0);
    const std::string html = readFile(path("t.html"));
    EXPECT_EQ(xhtmlProblems(path("t.html")), "");
    // The title takes the SVF name without its extension. The check stops before the text that
    // follows "dd: ".
    EXPECT_NE(html.find("<title>missing execution report. dd: "), std::string::npos);
    EXPECT_EQ(html.find("<!--Start SVF file-->"), std::string::npos);
    EXPECT_NE(html.find("<td><tt>PASS</tt></td></tr></table>\n"), std::string::npos);
}

} // namespace
