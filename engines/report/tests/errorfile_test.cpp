// The error-file reader: header variants of the suite's writers, the result decoder's extended SVF
// form, ACTION sections read in any order, and the reader's errors.
#include "reporttest.h"

using namespace reporttest;

namespace {

// Feeds hand-written pairs of SVF and error files through the report generator and checks the
// report lines, the result in the context and the messages sent. Each test builds its error file
// as text, so that offsets, line numbers and the ERRORS count can be matched by hand. An offset n
// appears in the report as bit n of the FAIL value, which is how the tests see which entry was
// used. The last test gives up exact texts and checks only that damaged input ends in one of two
// return values.
class ErrorFiles : public ReportTest {
protected:
    // Writes the SVF file and the error file, makes a plain text report and returns its lines.
    std::vector<std::string> report(const std::string &svf, const std::string &err, int expected = 0)
    {
        write("t.svf", svf);
        ImbrelInfo i = info(write("t.err", err), path("t.txt"));
        EXPECT_EQ(run(i), expected);
        return splitLines(readFile(path("t.txt")));
    }

    // Matches a whole line, trailing blanks included, so an expected text must repeat them.
    bool has(const std::vector<std::string> &lines, const std::string &line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

const char *const kTwoSdr = "SDR 8 TDI (00) TDO (FF);\nSDR 8 TDI (00) TDO (FF);\n";

struct HeaderCase {
    const char *name;
    std::string file;
    std::vector<std::string> header; // text header lines after the first
    int result;
};

TEST_F(ErrorFiles, HeaderVariantsOfTheSuitesWriters)
{
    // The expected headers show how file names are mapped. USER_FILE0 becomes SVF_FILE and
    // USER_FILE4 becomes USR4_FILE, while the USR_FILE_ form counts one higher: USR_FILE_1 is the
    // SVF file and USR_FILE_3 becomes USR2_FILE. A missing serial number shows as NO_ID, and the
    // ERRORS line is expected only in the case that has no STATUS.
    const std::vector<HeaderCase> cases = {
        {"1.0 with revision, serial, the four tool files and user files, PASS",
         "SYNTAX_VERSION 1.0\nDESIGN brd\nREVISION B\nSERIAL_ID 4711\nTEST INTER\nINPUT_FILES\n"
         "GEN_FILE g.gen\nYOSTREL_FILE y.yst\nCON_FILE c.con\nBMK_FILE b.bmk\nUSER_FILE0 t.svf\n"
         "USER_FILE1 u1\nUSER_FILE4 u4\nEND_INPUT_FILES\nSTATUS PASS\nERRORS 0\nEND_ERRORS\n",
         {"!DESIGN    brd", "!REVISION  B", "!SERIAL_ID 4711", "!Source files", "!  GEN_FILE  g.gen",
          "!  YOSTREL_FILE  y.yst", "!  CON_FILE  c.con", "!  BMK_FILE  b.bmk", "!  SVF_FILE  t.svf",
          "!  USR1_FILE  u1", "!  USR4_FILE  u4", "!", "!STATUS    PASS", "!"},
         0},
        {"S1.1 with USR_FILE_n, USER_FILE without number, entries of every kind, SVF LINE, !//",
         "SYNTAX_VERSION S1.1\nDESIGN= brd;\nTEST T\nINPUT_FILES\nUSER_FILE ub\nUSR_FILE_1 t.svf\nUSR_FILE_3 u2\n"
         "END_INPUT_FILES\nERRORS 6\nDR 3\nIR 4\nTDIO 5\nINFRA 6\nTAP1 SVF LINE 2 7\n!// PAR 0\n"
         "END_ERRORS\nanything after END_ERRORS is not read\n",
         {"!DESIGN    brd", "!SERIAL_ID NO_ID", "!Source files", "!  BMK_FILE  ub", "!  SVF_FILE  t.svf",
          "!  USR2_FILE  u2", "!", "!ERRORS    6", "!"},
         1},
        {"the player's 1.3 form with CR LF line ends and tabs", std::string("SYNTAX_VERSION\t1.3\r\nDESIGN\tsvf\r\n") +
         "TEST SVF\r\n\r\nINPUT_FILES\r\n    SVF_FILE    \"t.svf\"\r\nEND_INPUT_FILES\r\n\r\nSTATUS    FAIL\r\n\r\n" +
         "ERRORS    1                               \r\nTAP1\r\nSVF_LINE 2\r\n\r\n\t        7 \r\nEND_ERRORS\r\n",
         {"!DESIGN    svf", "!SERIAL_ID NO_ID", "!Source files", "!  SVF_FILE  \"t.svf\"", "!", "!STATUS    FAIL",
          "!"},
         1},
        // A quoted name runs to the last double quote of its line: blanks, double quotes and bytes
        // beyond ASCII are its own.
        {"names with double quotes, two blanks and letters beyond ASCII",
         "SYNTAX_VERSION 1.3\nDESIGN \"b \"r\" d\"\nTEST \"T  1\"\nINPUT_FILES\nGEN_FILE \"/a b/\"g\"  \xC3\xBC.gen\"\n"
         "YOSTREL_FILE \"y \"x\" \xE8\xA9\xA6.yst\" \r\nSVF_FILE \"t.svf\"\nEND_INPUT_FILES\nSTATUS PASS\nERRORS 0\n"
         "END_ERRORS\n",
         {"!DESIGN    \"b \"r\" d\"", "!SERIAL_ID NO_ID", "!Source files", "!  GEN_FILE  \"/a b/\"g\"  \xC3\xBC.gen\"",
          "!  YOSTREL_FILE  \"y \"x\" \xE8\xA9\xA6.yst\"", "!  SVF_FILE  \"t.svf\"", "!", "!STATUS    PASS", "!"},
         0},
    };
    for (const HeaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Messages pile up in the fixture, so those of the case before would otherwise be counted
        // here.
        messages.clear();
        const std::vector<std::string> lines = report(kTwoSdr, c.file);
        EXPECT_EQ(ctx.result, c.result);
        // Stops before the range below could run past the end of a report that is too short; one
        // line more than the header is needed, because the first line is skipped.
        ASSERT_GT(lines.size(), c.header.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + c.header.size()), c.header);
        EXPECT_TRUE(texts(EngineMessage_Error).empty());
        EXPECT_TRUE(texts(EngineMessage_Warning).empty()) << "every offset is counted once";
        if (c.result == 1) {
            EXPECT_TRUE(has(lines, "! FAIL       ( 80 )")) << "the second SDR fails in bit 7";
        }
        EXPECT_TRUE(has(lines, "! FAIL       ( 00 )"));
    }
}

// The result decoder's error file of an extended SVF description: rows of tab-separated numbers,
// the ERRORS line rewritten over its placeholder and followed by the rest of it, a TAP change.
TEST_F(ErrorFiles, ExtendedSvfFormOfTheResultDecoder)
{
    const std::string err = "! korvid58x2_64 1.0.0.0\n! FLAGS +TEST_FAILED \nSYNTAX_VERSION 1.3\nDESIGN  brd\n"
                            "TEST    svftest    \n\nINPUT_FILES\nSVF_FILE \"t.svf\"\nEND_INPUT_FILES\n\n"
                            "ERRORS 14\n" + std::string(22, ' ') + "\nTAP1\nSVF_LINE 1\n"
                            "0\t1\t2\t3\t4\t5\t6\t7\t8\t9\n10\t11\t\nSVF_LINE 3\n3\t\nTAP2\n4\t\nEND_ERRORS\n";
    const std::vector<std::string> lines =
        report("SDR 12 TDI (000) TDO (FFF);\nSDR 8 TDI (00) TDO (FF);\nSDR 8 TDI (00) TDO (FF);\n", err);
    EXPECT_EQ(ctx.result, 1);
    EXPECT_TRUE(has(lines, "!ERRORS    14"));
    // Twelve failing bits of a 12-bit scan give FFF. As FFF was expected, the value read back is
    // its complement, 000.
    EXPECT_TRUE(has(lines, "! FAIL       ( FFF )"));
    EXPECT_TRUE(has(lines, "  TDO        ( 000 ) ; "));
    // Offset 3 gives 08. If the TAP2 entry with offset 4 were merged in, the value would be 18.
    EXPECT_TRUE(has(lines, "! FAIL       ( 08 )")) << "line 3: the first entry that names it";
    EXPECT_TRUE(texts(EngineMessage_Error).empty());
    EXPECT_TRUE(texts(EngineMessage_Warning).empty()) << "14 offsets for ERRORS 14";
}

// ACTION sections: the SVF file meets ERASE, PROGRAM and ERASE again; the error file lists
// PROGRAM before ERASE. The reader finds ERASE by reading on, and goes back to its first entry.
TEST_F(ErrorFiles, ActionSectionsInAnyOrderAndTheReturnToAnActionsFirstEntry)
{
    const std::string svf = "SDR 4 TDI (0) TDO (F);\n"      // 1 INIT
                            "!// ACTION ERASE;\n"           // 2
                            "SDR 4 TDI (0) TDO (F);\n"      // 3
                            "//! ACTION PROGRAM;\n"         // 4
                            "SDR 4 TDI (0) TDO (F);\n"      // 5
                            "SDR 4 TDI (0) TDO (F);\n"      // 6
                            "!//ACTION ERASE;\n"            // 7
                            "SDR 4 TDI (0) TDO (F);\n";     // 8
    const std::string err = errorFile("t.svf", "FAIL", 5,
                                      entry(1, {0}) + "ACTION PROGRAM\n" + entry(6, {1}) + "ACTION ERASE\n" +
                                          entry(3, {2}) + entry(8, {3}) + "ACTION SYSTEM\nINFRA 0\n");
    const std::vector<std::string> lines = report(svf, err);
    std::vector<std::string> fails;
    for (const std::string &l : lines)
        if (l.rfind("! FAIL", 0) == 0 || l.rfind("ACTION", 0) == 0)
            fails.push_back(l);
    EXPECT_EQ(fails, (std::vector<std::string>{"! FAIL       ( 1 )", "ACTION ERASE;  !line  2", "! FAIL       ( 4 )",
                                               "ACTION PROGRAM;  !line  4", "! FAIL       ( 0 )", "! FAIL       ( 2 )",
                                               "ACTION ERASE;  !line  7", "! FAIL       ( 8 )"}));
    EXPECT_TRUE(texts(EngineMessage_Error).empty());
    EXPECT_TRUE(texts(EngineMessage_Warning).empty()) << "SYSTEM's offset is counted although no statement asks";
}

// The result decoder's file of a run that the controller's watchdog stopped: partial results and
// the stop as an entry of its own, counted in ERRORS: the report is made and tells a failure.
TEST_F(ErrorFiles, AStoppedRunOfTheResultDecoderReadsAsAFailure)
{
    const std::string err = "! korvid58x2_64 1.0.0.0\n! FLAGS +PARTIAL \nSYNTAX_VERSION 1.3\nDESIGN  brd\n"
                            "TEST    svftest    ! partial results\n\nINPUT_FILES\nSVF_FILE \"t.svf\"\nEND_INPUT_FILES\n\n"
                            "ERRORS 2\n" + std::string(22, ' ') + "\nTAP1\nSVF_LINE 1\n3\t\n"
                            "WATCHDOG ! the run was stopped by the controller watchdog: the results are incomplete\n"
                            "END_ERRORS\n";
    const std::vector<std::string> lines = report(kTwoSdr, err);
    EXPECT_EQ(ctx.result, 1);
    EXPECT_TRUE(has(lines, "!ERRORS    2"));
    EXPECT_TRUE(has(lines, "! FAIL       ( 08 )"));
    EXPECT_TRUE(texts(EngineMessage_Error).empty());
    EXPECT_TRUE(texts(EngineMessage_Warning).empty()) << "the stop counts as one error";
}

struct ReaderError {
    const char *name;
    std::string file;
    std::string message; // after "libimbrel_64.so: file '<error file>' "
};

TEST_F(ErrorFiles, ReaderErrorsNameTheLineAndWhatWasExpected)
{
    const std::string head = "SYNTAX_VERSION 1.3\nDESIGN d\nTEST t\nINPUT_FILES\nSVF_FILE t.svf\nEND_INPUT_FILES\n";
    const std::vector<ReaderError> cases = {
        {"syntax S1.2", "SYNTAX_VERSION S1.2\nDESIGN d\n",
         "syntax error at line 1 near 'S1.2' expected: '1.0' or 'S1.1' or '1.3'"},
        {"USER_FILE5", "SYNTAX_VERSION 1.3\nDESIGN d\nTEST t\nINPUT_FILES\nUSER_FILE5 x\n",
         "USER_FILE0 - USER_FILE4 expected at line 5 near 'USER_FILE5'"},
        {"USR_FILE_6", "SYNTAX_VERSION 1.3\nDESIGN d\nTEST t\nINPUT_FILES\nUSR_FILE_6 x\n",
         "USER_FILE0 - USER_FILE4 expected at line 5 near 'USR_FILE_6'"},
        {"file entries out of order", "SYNTAX_VERSION 1.3\nDESIGN d\nTEST t\nINPUT_FILES\nCON_FILE c\nGEN_FILE g\n",
         "syntax error at line 6 near 'GEN_FILE' expected: 'BMK_FILE' or 'SVF_FILE' or 'USER_FILE' or 'USR_FILE_' or "
         "'END_INPUT_FILES'"},
        {"TAP without number", head + "ERRORS 1\nTAP\nSVF_LINE 1\n0\nEND_ERRORS\n",
         "wrong TAP number at line 8 near 'TAP'"},
        {"entry without offsets", head + "ERRORS 1\nTAP1\nSVF_LINE 1\nEND_ERRORS\n",
         "syntax error at line 10 near 'END_ERRORS' expected: identifier"},
        {"unknown action", head + "ERRORS 0\nACTION FLASH\nEND_ERRORS\n",
         "syntax error at line 8 near 'FLASH' expected: 'INIT' or 'USERCODE' or 'READBACK' or 'ERASE' or "
         "'BLANKCHECK' or 'PROGRAM' or 'VERIFY' or 'SECURITY' or 'FINISH' or 'SYSTEM'"},
        {"end of file in the header", "SYNTAX_VERSION 1.3\nDESIGN d\nTEST t\n", "unexpected eof at line 3"},
        {"end of file inside an entry", head + "ERRORS 1\nTAP1\nSVF_LINE 1\n", "unexpected eof at line 9"},
        {"line of 1025 characters", "SYNTAX_VERSION 1.3\n!" + std::string(1024, 'x') + "\n",
         "maximum line length exeeded at line 2"},
    };
    for (const ReaderError &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The SVF file is well formed, so the single message expected below comes from the error
        // file.
        write("t.svf", "SDR 8 TDI (00) TDO (00);\n");
        const std::string err = write("t.err", c.file);
        ImbrelInfo i = info(err, path("t.txt"));
        EXPECT_EQ(run(i), 2);
        EXPECT_EQ(ctx.result, 2);
        EXPECT_EQ(ctx.busy, 0);
        // Compares the whole list, so a second message following from the first error would fail
        // the test too.
        EXPECT_EQ(texts(EngineMessage_Error),
                  std::vector<std::string>{"libimbrel_64.so: file '" + err + "' " + c.message});
        // A reader error must leave no report behind. This works because no run before it in this
        // test succeeds; the successful one comes after the loop.
        EXPECT_FALSE(std::filesystem::exists(path("t.txt")));
    }
    // A line of exactly 1024 characters is read.
    messages.clear();
    // The exclamation mark and 1023 letters make 1024 characters, one less than in the failing
    // case above. The file also ends right after ERRORS 0, without END_ERRORS, and that is
    // accepted.
    const std::string err = write("t.err", "SYNTAX_VERSION 1.3\n!" + std::string(1023, 'x') +
                                               "\nDESIGN d\nTEST t\nINPUT_FILES\nSVF_FILE t.svf\nEND_INPUT_FILES\n"
                                               "ERRORS 0\n");
    ImbrelInfo i = info(err, path("t.txt"));
    EXPECT_EQ(run(i), 0);
    EXPECT_TRUE(texts(EngineMessage_Error).empty());
}

} // namespace

namespace {

// Every prefix of a good error file and of a good SVF file, and files with bytes changed, give
// a report or a clean error (under the sanitizers: no invalid access), never a crash or a hang.
TEST_F(ErrorFiles, TruncatedAndDamagedFilesEndWithAResult)
{
    // The pair is chosen to reach many paths: a header, a statement over two lines, a prefixed
    // ACTION, a PIO and an instruction scan. The error file names the two-line statement by its
    // first line, 2, and its four offsets 0, 5, 0 and 1 agree with ERRORS 4.
    const std::string svf = "HIR 3 TDI (7);\nSDR 8 TDI (00) SMASK (FF)\n TDO (FF) MASK (0F);\n!// ACTION PROGRAM;\n"
                            "PIO (HU);\nSIR 5 TDI (1F) TDO (01);\n";
    const std::string err = "SYNTAX_VERSION 1.3\nDESIGN \"a b\"\nREVISION r\nTEST t\nINPUT_FILES\nSVF_FILE \"t.svf\"\n"
                            "END_INPUT_FILES\nSTATUS FAIL\nERRORS 4\nTAP1\nSVF_LINE 2\n0 5\nACTION PROGRAM\nPAR\n"
                            "SVF_LINE 5\n        0\nTAP1 SVF LINE 6 1\nEND_ERRORS\n";
    // An ASSERT that fails in here leaves only the lambda, so the loops go on with the next input.
    auto check = [&](const std::string &s, const std::string &e) {
        // Without removing the earlier report, the last check could be answered by a file from the
        // run before.
        std::filesystem::remove(path("t.txt"));
        write("t.svf", s);
        ImbrelInfo i = info(write("t.err", e), path("t.txt"), IMBREL_TYPE_XHTML);
        const int r = run(i);
        ASSERT_TRUE(r == 0 || r == 2);
        ASSERT_EQ(ctx.busy, 0);
        // The report file must exist exactly when the run returned 0.
        ASSERT_EQ(std::filesystem::exists(path("t.txt")), r == 0);
    };
    // Both bounds are included, so the empty file and the undamaged one are run as well.
    for (size_t n = 0; n <= err.size(); ++n)
        check(svf, err.substr(0, n));
    for (size_t n = 0; n <= svf.size(); ++n)
        check(svf.substr(0, n), err);
    // A fixed start value makes the sequence the same on each run, so a failing input can be
    // produced again. The unsigned arithmetic wraps at 32 bits, which is well defined.
    uint32_t seed = 12345;
    for (int k = 0; k < 300; ++k) {
        std::string s = svf, e = err;
        // Odd rounds damage the SVF file and even rounds the error file, 150 each; the other file
        // of the pair stays good.
        std::string &victim = k % 2 ? s : e;
        seed = seed * 1103515245u + 12345u;
        const size_t at = (seed >> 8) % victim.size();
        static const char bytes[] = {'\0', '(', ')', ';', '"', '!', '\n', '9', 'Z', '\xff', ' ', '\t'};
        // The list has 12 entries and no terminator, so its size is the number of choices. In the
        // first round the seed becomes 3554416254; shifted right by 3 it is 444302031, which
        // leaves 3 when divided by 12 and picks the semicolon.
        victim[at] = bytes[(seed >> 3) % sizeof bytes];
        check(s, e);
    }
}

} // namespace
