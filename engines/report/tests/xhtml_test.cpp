// Every XHTML report validates as XHTML 1.0 Transitional: texts from the error file and the SVF
// file are escaped, bytes that are no UTF-8 and control characters keep the document well-formed,
// and statements of every form give rows that open and close in pairs.
#include "reporttest.h"

using namespace reporttest;

namespace {

class Xhtml : public ReportTest {};

// Every form of shift statement: with and without TDI, TDO, MASK, SMASK; headers and trailers
// with and without values; PIO passing and failing; ACTION behind both prefixes; comments.
const char *const kForms =
    "! <comment> & \"quotes\" \xe9\xff bytes\x01 and UTF-8 \xc3\xa9\n"
    "\n"
    "    \t  \n"
    "// another & <one>\n"
    "HDR 0;\nTDR 0;\nHIR 0;\nTIR 0;\n"
    "SDR 8;\n"                                   // 9: neither TDI nor TDO
    "SDR 8 SMASK (FF);\n"                        // 10: SMASK without TDI
    "SDR 8 TDO (FF);\n"                          // 11: TDO without TDI
    "SDR 8 TDI (01) SMASK (FF) TDO (FF) MASK (0F);\n" // 12: everything
    "HDR 4 TDO (F);\n"                           // 13: header TDO without TDI
    "TDR 5 TDI (1F) SMASK (1F);\n"               // 14
    "HIR 3 TDI (7) TDO (7) MASK (3);\n"          // 15
    "TIR 2;\n"                                   // 16: trailer without values
    "SIR 6 TDI (3F) TDO (01);\n"                 // 17
    "SDR 8 TDI (AA) TDO (55);\n"                 // 18 (fails)
    "PIO (HUDX);\n"                              // 19 (fails)
    "PIO (LL);\n"                                // 20
    "!// action  program;\n"                     // 21
    "//!ACTION VERIFY;\n"                        // 22
    "SDR 8 TDI (00) TDO (00); ENDDR IDLE; ! trailing\n" // 23
    "STATE IDLE; SIR 6 TDI (00);\n";             // 24

TEST_F(Xhtml, EveryReportValidates)
{
    write("forms <&>\xe9.svf", kForms);
    const std::string header = "SYNTAX_VERSION 1.3\nDESIGN \"<board> & 'co' \xe9\x02\"\nREVISION \"r<1>\"\n"
                               "SERIAL_ID \"&amp;'q'\"\nTEST SVF\nINPUT_FILES\nGEN_FILE \"a<b>&c\xff.gen\"\n"
                               "SVF_FILE \"forms <&>\xe9.svf\"\nUSER_FILE2 \"u&\"\nEND_INPUT_FILES\nSTATUS FAIL\n";
    const std::string entries = "ERRORS 5\n" + entry(18, {3, 7}) + entry(19, {1, 2}, "PAR") + "ACTION VERIFY\n" +
                                entry(23, {0}) + "END_ERRORS\n";
    const std::string err = write("forms.err", header + entries);
    for (uint32_t flags : {0u, uint32_t(IMBREL_FLAG_FAILING_ONLY), uint32_t(IMBREL_FLAG_ALT_BRACKETS)}) {
        SCOPED_TRACE(flags);
        messages.clear();
        ImbrelInfo i = info(err, path("forms.html"), IMBREL_TYPE_XHTML, IMBREL_FLAG_FILE | flags);
        EXPECT_EQ(run(i), 0);
        EXPECT_EQ(ctx.result, 1);
        EXPECT_TRUE(texts(EngineMessage_Error).empty()) << texts(EngineMessage_Error)[0];
        EXPECT_TRUE(texts(EngineMessage_Warning).empty());
        EXPECT_EQ(xhtmlProblems(path("forms.html")), "");
        const std::string html = readFile(path("forms.html"));
        EXPECT_NE(html.find("<title>forms &lt;&amp;&gt;&#233; execution report. dd: "), std::string::npos);
        EXPECT_NE(html.find("DESIGN&#160;&#160;&#160;&#160;\"&lt;board&gt; &amp; 'co' &#233;&#65533;\""),
                  std::string::npos);
        EXPECT_NE(html.find("\"a&lt;b&gt;&amp;c&#255;.gen\""), std::string::npos);
        EXPECT_NE(html.find("<tr><td><tt>action  program;</tt></td></tr>"), std::string::npos);
        EXPECT_NE(html.find("SERIAL_ID&#160;\"&amp;amp;'q'\""), std::string::npos);
        if (flags == 0) {
            EXPECT_NE(html.find("<tt> !&#160;&lt;comment&gt;&#160;&amp;&#160;\"quotes\"&#160;&#233;&#255;&#160;"
                                "bytes&#65533;&#160;and&#160;UTF-8&#160;\xc3\xa9 </tt>"),
                      std::string::npos);
            EXPECT_NE(html.find("<tt> ENDDR&#160;IDLE;&#160;!&#160;trailing </tt>"), std::string::npos);
        }
    }
}

// A real SVF file of a CPLD programming flow, reported against an error file that names two of
// its scans, in every output type.
TEST_F(Xhtml, PublicSampleFileInEveryType)
{
    const std::string svf = std::string(QV_SHARED_DATA_DIR) + "/svf/hackrf_jellybean_xc2c64a_sgpio_if_passthrough.svf";
    // Line 21 is the first SDR with TDO (32 bits), line 23 the read/write-protect check (SIR 8).
    const std::string err = write("sample.err", errorFile(svf, "FAIL", 3, entry(21, {4, 31}) + entry(23, {1})));
    for (uint32_t type : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(type);
        messages.clear();
        ImbrelInfo i = info(err, path("sample.out"), type);
        EXPECT_EQ(run(i), 0);
        EXPECT_EQ(ctx.result, 1);
        EXPECT_TRUE(texts(EngineMessage_Error).empty());
        EXPECT_TRUE(texts(EngineMessage_Warning).empty());
        const std::string out = readFile(path("sample.out"));
        if (type == 1) {
            EXPECT_EQ(xhtmlProblems(path("sample.out")), "");
        } else {
            EXPECT_NE(out.find("SDR       32  !line  21  \n  TDI        ( 00000000 ) \n  SMASK      ( FFFFFFFF ) \n"
                               "! TDOexpected( F6E5F093 )\n  MASK       ( 0FFF8FFF )\n! FAIL       ( 80000010 )\n"),
                      std::string::npos);
        }
        if (type == 3) {
            EXPECT_NE(out.find("  TDO        ( 06E58083 ) ; \n"), std::string::npos);
        }
    }
}

} // namespace
