// The QV58x2 result decoder through its exports: error-file bytes, test decoding of every
// description syntax, infrastructure and register runs, flying-probe and parallel-pin results,
// extended SVF, incremental decoding, names and the engine context.
#include <korvid/namelimit.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include <cstring>

#include "decoder_support.h"

using namespace korvidtest;

namespace {

const std::string kBlanks24(24, ' ');
// "ERRORS 0" and the 24 blanks make 32 characters. The rewrite of the count has exactly this room,
// so the lines behind it do not move.
const std::string kPassPlaceholder = "ERRORS 0" + kBlanks24 + "\n";

// ERRORS n as the rewrite leaves it: the count, then the rest of the 32-character placeholder.
std::string errorsLine(int count)
{
    // For a count of 3 the text "ERRORS 3\n" takes 9 characters, 23 blanks fill it up to 32 and
    // the placeholder's own newline ends it: 33 bytes, as many as the passing line. A reader
    // therefore finds a line of blanks after the count.
    std::string line = "ERRORS " + std::to_string(count) + "\n";
    return line + std::string(32 - line.size(), ' ') + "\n";
}

// The file names are the ones the error file shows for the test_v5.brc fixture. flags is the text
// that follows "! FLAGS " and needs a blank after its last word.
std::string v5Header(const std::string& flags = "", const std::string& test = "T1")
{
    return headerV5(flags, "BOARD", test, "\"/proj/board.gen\"", "\"/proj/t1.senthik\"", "NONE");
}

// One decode with its own folder, log and parameter record. A test calls files(), text() or
// setImages() first, then changes single fields of info, and calls run() last, since run() takes
// the record as it stands at that moment.
struct Decode {
    Scratch dir;
    MessageLog log;
    Info info;
    int32_t result = -1;

    // Copies the fixture as board.brc and writes RVM and EVM (EVM of the RVM's size unless given).
    void files(const std::string& brcFixture, const std::vector<uint8_t>& rvm, int evmSize = -1)
    {
        info.brc = dir.copyFixture(brcFixture, "board.brc");
        setImages(rvm, evmSize);
    }
    void text(const std::string& brcText, const std::vector<uint8_t>& rvm, int evmSize = -1)
    {
        info.brc = dir.write("board.brc", brcText);
        setImages(rvm, evmSize);
    }
    // The EVM is filled with zeros, so a set RVM bit of a described cell is a failure. -1 stands
    // for "as long as the RVM" because 0 is a case of its own: an empty EVM.
    void setImages(const std::vector<uint8_t>& rvm, int evmSize)
    {
        info.rvm = dir.writeBytes("board.rvm", rvm);
        info.evm = dir.writeBytes("board.evm", std::vector<uint8_t>(evmSize < 0 ? rvm.size() : evmSize, 0));
        info.err = dir.path("board.err");
    }
    // Both entries take the same record. They differ, for one, in the words they put on the FLAGS
    // line, as the FlagsLine cases show.
    int32_t run(bool extended = false)
    {
        result = extended ? Korvid58x2_Ext_Execute(&log.context, info.get()) : Korvid58x2_Execute(&log.context, info.get());
        return result;
    }
    // Reads the file in the test's folder and not info.err, so a test that points info.err
    // elsewhere sees here what is left under the usual name.
    std::string err() const { return dir.read("board.err"); }
};

std::string line(const std::string& text, int n) // 1-based line of a text
{
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        start = text.find('\n', start);
        if (start == std::string::npos)
            return "<none>";
        ++start;
    }
    return text.substr(start, text.find('\n', start) - start);
}

std::string tenCellTest(const std::string& sequence, bool withConfig = true)
{
    // One configuration with one access A of ten cells on TAP 1. Positions run from 9 down to 0,
    // so N0 answers bit 0 of a vector and N9 bit 9, and the ten bits take two bytes. The second
    // number is 0, which leaves its column out of the error lines.
    std::string text = "__BRC_SYNTAX_VERSION_5\nBOARD\nT1\nNONE\nNONE\nNONE\n1\nCFG1 1\nA 10\n";
    for (int k = 0; k < 10; ++k)
        text += "1 N" + std::to_string(k) + " " + std::to_string(100 + k) + " 0 R " + std::to_string(9 - k) + "\n";
    return text + (withConfig ? "CFG CFG1\n" : "") + sequence + "END_DATA\n";
}

} // namespace

// ---- Error file bytes -------------------------------------------------------------------------------------

TEST(ErrorFile, PassingTestWritesHeaderPlaceholderAndEnd)
{
    Decode d;
    // The RVM is full of ones and shorter than the EVM, which in a failed run would bring code
    // 110. With status Passed neither the bits nor the sizes matter: the file shows no failure.
    d.files("test_v5.brc", {0xFF, 0xFF}, 8);
    d.info.status = DecodeStatus_Passed;
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    EXPECT_EQ(d.err(), v5Header() + kPassPlaceholder + "END_ERRORS\n");
    EXPECT_EQ(d.info.info.errorCount, 0);
    EXPECT_TRUE(d.log.messages.empty());
}

TEST(ErrorFile, FailingCellsWithAndWithoutSecondNumberAndCountRewritten)
{
    Decode d;
    // v1: bits 0 and 9; v2: bits 10-15 only (beyond the cells); v3: access without cells takes
    // no byte; v4: nothing; after RESETVEC vector 1 again with bit 2.
    d.files("test_v5.brc", {0x01, 0x02, 0x00, 0xFC, 0x00, 0x00, 0x04, 0x00});
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    // Two bits of vector 1 and one after RESETVEC make 3. The comment line stands between them
    // because the file follows the order of the sequence and is not sorted by vector.
    EXPECT_EQ(d.err(), v5Header() + errorsLine(3) +
                           "VECTOR   1    TAP1  N0        100\n"
                           "VECTOR   1    TAP1  N9        109    7\n"
                           "!# hello world \n"
                           "VECTOR   1    TAP1  N2        102\n"
                           "END_ERRORS\n");
    EXPECT_EQ(d.info.info.errorCount, 3);
    // Checks errorsLine itself: after the 9 characters of "ERRORS 7\n" come 23 blanks and a
    // newline.
    EXPECT_EQ(errorsLine(7).size(), 33u);
    EXPECT_EQ(errorsLine(7).substr(9), std::string(23, ' ') + "\n");
}

TEST(ErrorFile, HundredTwentyThreeFailuresLeaveTwentyOneBlanks)
{
    Decode d;
    std::vector<uint8_t> rvm;
    // 0xFF 0x03 sets bits 0 to 9, the ten cells of a vector. Twelve such vectors give 120
    // failures, and bits 0 to 2 of the thirteenth make 123. The count line then takes 11
    // characters, which leaves 32 - 11 = 21 blanks.
    for (int v = 0; v < 12; ++v)
        rvm.insert(rvm.end(), {0xFF, 0x03});
    rvm.insert(rvm.end(), {0x07, 0x00});
    d.text(tenCellTest("ACC A 13\n"), rvm);
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    std::string err = d.err();
    EXPECT_NE(err.find("\nERRORS 123\n" + std::string(21, ' ') + "\nVECTOR   1    TAP1  N0"), std::string::npos);
    EXPECT_EQ(d.info.info.errorCount, 123);
}

struct FlagCase {
    const char* fixture;
    bool extended;
    int32_t status;
    uint32_t flags;
    const char* flagsLine;
    const char* testLine;
};

class FlagsLine : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagsLine, WordsInTheirPlace)
{
    const FlagCase& c = GetParam();
    Decode d;
    // The same eight zero bytes serve every fixture, whatever size its description needs. The
    // result of run() is left unchecked for that reason: the header is in the file even when the
    // decode of the memory fails, and this test reads nothing but header lines.
    d.files(c.fixture, std::vector<uint8_t>(8, 0));
    d.info.status = c.status;
    d.info.flags = c.flags;
    // A flags value of 1 or 2 without an RPP name is refused with code 128 and no error file, so
    // an empty RPP file is supplied.
    if (c.flags)
        d.info.rpp = d.dir.write("board.rpp", "");
    d.run(c.extended);
    std::string err = d.err();
    EXPECT_EQ(line(err, 2), c.flagsLine);
    EXPECT_EQ(line(err, 5), c.testLine);
}

// The first two cases differ in the entry alone: the plain one leaves +TEST_FAILED out. Flag 2 by
// itself brings both +RPP_ERRORS and +FPT_ERRORS. With the infrastructure fixture, flag 1 adds no
// +RPP_ERRORS.
INSTANTIATE_TEST_SUITE_P(
    Decoder, FlagsLine,
    ::testing::Values(FlagCase{"test_v5.brc", false, 1, 0, "! FLAGS ", "TEST    T1    "},
                      FlagCase{"test_v5.brc", true, 1, 0, "! FLAGS +TEST_FAILED ", "TEST    T1    "},
                      FlagCase{"test_v5.brc", true, 2, 0, "! FLAGS ", "TEST    T1    "},
                      FlagCase{"test_v5.brc", true, 1, 1, "! FLAGS +TEST_FAILED +RPP_ERRORS ", "TEST    T1    "},
                      FlagCase{"fp_v5.brc", true, 1, 2, "! FLAGS +TEST_FAILED +RPP_ERRORS +FPT_ERRORS ",
                               "TEST    FPT    "},
                      FlagCase{"infra_multid.brc", true, 2, 1, "! FLAGS +MULTID_ERRORS ", "TEST    INFRA    "}));

// A run that the controller's watchdog stopped: whatever the description, the file is marked
// partial and the stop is an error line of its own, counted in ERRORS, after the decoded failures
// (after an open row of SVF bit numbers on a line of its own); no such run reads as a pass.
TEST(ErrorFile, AWatchdogStopIsPartialAndCountedAsAnError)
{
    // The stop counts as one error: the first case has no failing bit and still reports 1, the
    // second has three decoded failures and reports 4. In the register case the FAIL belongs to
    // MEASURE and is not counted, so the 1 is again the stop.
    const std::string stop = "WATCHDOG ! the run was stopped by the controller watchdog: the results are incomplete\n";
    struct Case {
        const char* fixture;
        std::vector<uint8_t> rvm;
        bool extended;
        const char* flagsLine;
        const char* testLine;
        std::string tail; // from the ERRORS line to END_ERRORS
        int errors;
    } cases[] = {
        {"test_v5.brc", std::vector<uint8_t>(8, 0), false, "! FLAGS +PARTIAL ", "TEST    T1    ! partial results",
         errorsLine(1) + "!# hello world \n" + stop + "END_ERRORS\n", 1},
        {"test_v5.brc", {0x01, 0x02, 0x00, 0xFC, 0x00, 0x00, 0x04, 0x00}, true, "! FLAGS +TEST_FAILED +PARTIAL ",
         "TEST    T1    ! partial results",
         errorsLine(4) + "VECTOR   1    TAP1  N0        100\nVECTOR   1    TAP1  N9        109    7\n"
                         "!# hello world \nVECTOR   1    TAP1  N2        102\n" + stop + "END_ERRORS\n",
         4},
        {"svfext_v5.brc", {0x00, 0x00, 0x01, 0x00}, false, "! FLAGS +PARTIAL ", "TEST    SVF_EXT    ! partial results",
         errorsLine(2) + "TAP1\nSVF_LINE 17\n0\t\n" + stop + "END_ERRORS\n", 2},
        // U1's register reads as a pass only because the stopped run left its memory unwritten: no
        // PASS line for it; U2's failing bits are reported.
        {"bsreg_v5.brc", {0x00, 0x10}, false, "! FLAGS +PARTIAL ", "TEST    BSREG    ! partial results",
         errorsLine(1) + stop + "END_ERRORS\n\nMEASURE\n"
                                "! BSREG TAP1 U1 no result: the run was stopped by the controller watchdog\n"
                                "BSREG TAP2 U2 (",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + (c.extended ? " extended" : ""));
        Decode d;
        // An extended SVF description needs an SVQ file named like the BRC beside it; without that
        // file the run fails with 129.
        if (std::string(c.fixture) == "svfext_v5.brc")
            d.dir.copyFixture("svfext.svq", "board.svq");
        d.files(c.fixture, c.rvm);
        d.info.status = DecodeStatus_Watchdog;
        ASSERT_EQ(d.run(c.extended), 0) << d.log.codes();
        const std::string err = d.err();
        EXPECT_EQ(line(err, 2), c.flagsLine);
        EXPECT_EQ(line(err, 5), c.testLine);
        // The leading newline ties the tail to the start of a line, so its "ERRORS" cannot match
        // inside a word of the FLAGS line. The tail of the register case ends at the open bracket,
        // which leaves the bits of U2 unchecked here.
        EXPECT_NE(err.find("\n" + c.tail), std::string::npos) << err;
        EXPECT_EQ(err.find(") PASS"), std::string::npos) << err;
        EXPECT_EQ(d.info.info.errorCount, c.errors);
    }
}

TEST(ErrorFile, InfrastructureOptionsNameTheTestLine)
{
    Decode d;
    // The options follow the test name on its line. NOTRST shows in both lines checked below,
    // MULTID in the FLAGS line, and NO_FLAGS, written as NO_FLAG, in the TEST line, where IDENT
    // itself becomes INFRA.
    d.text("__BRC_SYNTAX_VERSION_5\nBOARD\nIDENT NOTRST NO_FLAGS MULTID\nNONE\nNONE\nNONE\nEND_IDENT\nMULTID\n"
           "END_MULTID\n",
           {0x00});
    d.info.status = DecodeStatus_Passed;
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    std::string err = d.err();
    EXPECT_EQ(line(err, 2), "! FLAGS +MULTID_ERRORS +NO_TRST ");
    EXPECT_EQ(line(err, 5), "TEST    INFRA_NOTRST NO_FLAG  ");
}

TEST(ErrorFile, DiskFullFailsTheRun)
{
    Decode d;
    d.files("test_v5.brc", {0x01, 0x02, 0, 0, 0, 0, 0, 0});
    // /dev/full opens like a file and answers writes with ENOSPC. Either of two codes is accepted
    // for the failure, and the error count must be 0 although the input has two failing bits.
    d.info.err = "/dev/full";
    EXPECT_EQ(d.run(), 1);
    EXPECT_EQ(d.info.info.errorCount, 0);
    ASSERT_FALSE(d.log.messages.empty());
    EXPECT_TRUE(d.log.has(104) || d.log.has(125)) << d.log.codes();
}

// An earlier error file the decode cannot remove (write-protected here) refuses the decode before
// any input is read, naming the file and the reason, and leaves it as it was.
TEST(ErrorFile, AnEarlierErrorFileThatCannotGoRefusesTheDecode)
{
    Decode d;
    d.files("test_v5.brc", {0x01, 0x02, 0, 0, 0, 0, 0, 0});
    d.dir.write("board.err", "STATUS PASS\n");
    // On Linux, removing a file needs write permission on its folder and not on the file, so mode
    // 0444 alone would not stop an unlink. The refusal and its reason have to come from the decode
    // itself.
    ASSERT_EQ(::chmod(d.info.err.c_str(), 0444), 0);
    EXPECT_EQ(d.run(), 1);
    ASSERT_FALSE(d.log.messages.empty());
    EXPECT_NE(d.log.messages.back().text.find("The earlier error file " + d.info.err + " cannot be removed (write-protected)"),
              std::string::npos)
        << d.log.messages.back().text;
    EXPECT_EQ(d.err(), "STATUS PASS\n");
}

// ---- Test decoding ------------------------------------------------------------------------------------------

struct SyntaxCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // fixture -> name in the folder
    std::vector<uint8_t> rvm;
    // The expected lines between the count and END_ERRORS.
    std::string body;
};

class DescriptionSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(DescriptionSyntax, CellsAnswerTheirBits)
{
    const SyntaxCase& c = GetParam();
    Decode d;
    for (const auto& [fixture, name] : c.files)
        d.dir.copyFixture(fixture, name);
    d.info.brc = d.dir.path("board.brc");
    d.setImages(c.rvm, -1);
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    std::string err = d.err();
    // Finds the count line, then skips it and the line of blanks that the rewritten count leaves
    // behind. This needs at least one failure in a case: an unchanged "ERRORS 0" placeholder is a
    // single line, and the second skip would swallow the line after it.
    std::size_t body = err.find("ERRORS ");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(err.substr(err.find('\n', err.find('\n', body) + 1) + 1), c.body + "END_ERRORS\n") << err;
}

// In OrderList 0x05 sets bits 0 and 2: bit 0 belongs to Y1 because ORD names TAP 2 first, bit 2 to
// X1. In Syntax4 and SplitSyntax3 a vector takes one byte, so 0x01 0x02 is bit 0 of vector 1 and
// bit 1 of vector 2. In SplitSyntax1 0x06 sets bits 1 and 2, K1 and K2.
INSTANTIATE_TEST_SUITE_P(
    Decoder, DescriptionSyntax,
    ::testing::Values(
        // ORD 2 1: the cells of TAP 2 come first.
        SyntaxCase{"OrderList", {{"order_v5.brc", "board.brc"}}, {0x05},
                   "VECTOR   1    TAP2  Y1         21\nVECTOR   1    TAP1  X1         11\n"},
        SyntaxCase{"Syntax4", {{"test_v4.brc", "board.brc"}}, {0x01, 0x02},
                   "VECTOR   1    TAP1  P0          1\nVECTOR   2    TAP3  Q1          8\n"},
        // SEQ 2.0 header and sequence, BRC 3.0 cell tables.
        SyntaxCase{"SplitSyntax3",
                   {{"split_v3.brc", "board.brc"}, {"split_v2.seq", "board.seq"}},
                   {0x01, 0x02},
                   "VECTOR   1    TAP1  S0          5\nVECTOR   2    TAP1  S1          6\n"},
        // Unversioned: by position descending, then TAP; 'W' cells are not kept.
        SyntaxCase{"SplitSyntax1",
                   {{"split_v1.brc", "board.brc"}, {"split_v1.seq", "board.seq"}},
                   {0x06},
                   "VECTOR   1    TAP2  K1          2\nVECTOR   1    TAP1  K2          3\n"}),
    [](const auto& info) { return info.param.name; });

TEST(TestDecoding, UnversionedUseWithoutDetermIsNotSupported)
{
    Decode d;
    d.dir.copyFixture("split_v1.brc", "board.brc");
    // "USE A 5" ends the run with 124, a code apart from the 122 that SequenceErrors expects for
    // broken statements.
    d.dir.write("board.seq", "BOARD1\nT1\nUSE_CONFIG CONF\nUSE A 5\nEND_SEQ\n");
    d.info.brc = d.dir.path("board.brc");
    d.setImages({0x00}, -1);
    EXPECT_EQ(d.run(), 1);
    EXPECT_EQ(d.log.codes(), "124");
}

TEST(TestDecoding, SvfDescriptionNamesItsSvfFile)
{
    Decode d;
    d.files("svf_v5.brc", {0x02, 0x01});
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    std::string err = d.err();
    // The SVF name is formed from the BRC name: board.brc gives board.svf in the same folder. No
    // such file is created here, so the decode can name it without its being there.
    EXPECT_EQ(line(err, 8), "SVF_FILE \"" + d.dir.path("board.svf") + "\"");
    EXPECT_NE(err.find("VECTOR   1    TAP1  TDO0        0\nVECTOR   2    TAP1  TDO1        1\nEND_ERRORS\n"),
              std::string::npos)
        << err;
}

// One failing decode of test_v5.brc. codes is compared with the whole text of log.codes(), so a
// second message would fail the case as well.
struct FailureCase {
    const char* name;
    std::vector<uint8_t> rvm;
    int evmSize;
    std::string codes;
};

class TestDecodeFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TestDecodeFailure, SendsMessageAndLeavesFileWithoutEnd)
{
    const FailureCase& c = GetParam();
    Decode d;
    d.files("test_v5.brc", c.rvm, c.evmSize);
    EXPECT_EQ(d.run(), 1);
    EXPECT_EQ(d.log.codes(), c.codes);
    EXPECT_EQ(d.info.info.errorCount, 0);
    std::string err = d.err();
    EXPECT_EQ(err.find("END_ERRORS"), std::string::npos);
    // The run stopped before the count was rewritten, so the file still says "ERRORS 0". The
    // missing END_ERRORS is what tells a reader that this is not a pass.
    EXPECT_NE(err.find(kPassPlaceholder), std::string::npos);
}

// test_v5.brc needs eight bytes: two for each of the vectors 1, 2 and 4, and two for vector 1
// after RESETVEC. With seven the last vector is cut in half (120); the EVM has seven too, so that
// the size comparison (110) does not catch it. With ten, bytes 8 and 9 lie behind the last vector
// and hold set bits (135).
INSTANTIATE_TEST_SUITE_P(Decoder, TestDecodeFailure,
                         ::testing::Values(FailureCase{"SizesDiffer", std::vector<uint8_t>(8, 0), 7, "110"},
                                           FailureCase{"EmptyRvm", {}, 8, "117"},
                                           FailureCase{"RvmEndsInsideVector", std::vector<uint8_t>(7, 0), 7, "120"},
                                           // failures in result memory that the description does not cover
                                           FailureCase{"RvmBeyondTheDescription",
                                                       {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x01}, 10, "135"}),
                         [](const auto& info) { return info.param.name; });

// A failed test whose expected memory is empty has nothing to decode against: an error file of no
// failures would read as a pass, so none is written (the earlier one went when the decode began) and
// the decode fails,
// with results in the RVM or without.
TEST(TestDecoding, FailingTestWithEmptyEvmWritesNoErrorFileThatPasses)
{
    for (const std::vector<uint8_t> &rvm : {std::vector<uint8_t>{}, std::vector<uint8_t>(8, 0xFF)}) {
        SCOPED_TRACE(rvm.size());
        Decode d;
        d.files("test_v5.brc", rvm, 0);
        // An earlier error file is planted so that its absence below proves it was removed, and
        // not merely that nothing was written.
        d.dir.write("board.err", "ERRORS 8\n");
        EXPECT_EQ(d.run(), 1);
        EXPECT_TRUE(d.log.has(106)) << d.log.codes();
        EXPECT_FALSE(std::filesystem::exists(d.dir.path("board.err")));
        EXPECT_EQ(d.info.info.errorCount, 0);
    }
    // With parallel-pin results only their failures are left to report: a results file with none
    // (empty, or nothing readable) is refused the same way; one with failures is written whole.
    struct Case {
        const char* fixture;
        uint32_t flags;
        const char* rpp;
        int errors; // -1: refused
    } cases[] = {
        {"test_v5.brc", DecodeFlag_Rpp, "", -1},
        {"test_v5.brc", DecodeFlag_Rpp, "VECTOR 1 PAR p1 x\n", -1},
        {"fp_v5.brc", DecodeFlag_Rpp | DecodeFlag_FlyingProbe, "", -1},
        {"test_v5.brc", DecodeFlag_Rpp, "VECTOR 1 PAR p1 5\nVECTOR 4 PAR p4 6\n", 2},
        {"fp_v5.brc", DecodeFlag_Rpp | DecodeFlag_FlyingProbe, "VECTOR 1 PAR p1 5\nVECTOR 4 PAR p4 6\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " rpp '" + c.rpp + "'");
        Decode d;
        // The RVM is all ones, yet with an empty EVM none of its bits is reported: the accepted
        // cases count just the two pin records. "VECTOR 1 PAR p1 x" has no readable value, which
        // leaves its case without a failure and so refused.
        d.files(c.fixture, std::vector<uint8_t>(8, 0xFF), 0);
        d.dir.write("board.err", "ERRORS 8\n");
        d.info.rpp = d.dir.write("board.rpp", c.rpp);
        d.info.flags = c.flags;
        if (c.errors < 0) {
            EXPECT_EQ(d.run(true), 1);
            EXPECT_TRUE(d.log.has(106)) << d.log.codes();
            EXPECT_FALSE(std::filesystem::exists(d.dir.path("board.err")));
            continue;
        }
        ASSERT_EQ(d.run(true), 0) << d.log.codes();
        EXPECT_NE(d.err().find(errorsLine(c.errors)), std::string::npos) << d.err();
        EXPECT_NE(d.err().find("PAR   p1        5\n"), std::string::npos) << d.err();
        EXPECT_NE(d.err().find("PAR   p4        6\n"), std::string::npos) << d.err();
        EXPECT_EQ(d.info.info.errorCount, c.errors);
    }
}

TEST(TestDecoding, MissingDescriptionFilesNameTheRightFile)
{
    Decode d;
    d.info.brc = d.dir.path("board.brc");
    d.setImages({0}, -1);
    EXPECT_EQ(d.run(), 1);
    ASSERT_EQ(d.log.messages.size(), 1u);
    EXPECT_EQ(d.log.messages[0].text, " Error opening BRC file " + d.info.brc);
    // No error file is left behind when the description cannot be opened, so a caller cannot
    // mistake one for a verdict.
    EXPECT_FALSE(d.dir.exists("board.err"));

    Decode s; // a BRC of another syntax without its SEQ file
    s.dir.copyFixture("split_v3.brc", "board.brc");
    s.info.brc = s.dir.path("board.brc");
    s.setImages({0}, -1);
    EXPECT_EQ(s.run(), 1);
    ASSERT_EQ(s.log.messages.size(), 1u);
    // The SEQ name is formed from the BRC name: board.brc asks for board.seq in its own folder.
    EXPECT_EQ(s.log.messages[0].text, " Error opening SEQ file " + s.dir.path("board.seq"));
}

// A description, image or results file that is a FIFO or a folder is not opened, as one that is
// not there: the decode never waits for a writer, nor reads a folder as a file without records.
TEST(TestDecoding, InputsThatAreNoRegularFilesAreNotOpened)
{
    const struct {
        const char* file;
        // Points to the member of Info that holds the name of this input, so that one loop body
        // can redirect whichever input the case is about.
        std::string Info::*name;
        const char* message;
    } cases[] = {
        {"board.brc", &Info::brc, " Error opening BRC file "},
        {"board.rvm", &Info::rvm, " Error opening RVM file "},
        {"board.evm", &Info::evm, " Error opening EVM file "},
        {"board.rpp", &Info::rpp, " Error opening RPP file "},
    };
    for (const auto& c : cases)
        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (fifo ? " FIFO" : " folder"));
            Decode d;
            // The inputs start out as regular files, RVM and EVM of equal size. One of them is
            // then replaced, so the message can be traced to that file.
            d.files("test_v5.brc", {0x01, 0x00}, 2);
            d.info.rpp = d.dir.write("board.rpp", "");
            d.info.flags = DecodeFlag_Rpp;
            std::filesystem::remove(d.dir.path(c.file));
            if (fifo)
                ASSERT_EQ(::mkfifo(d.dir.path(c.file).c_str(), 0600), 0);
            else
                std::filesystem::create_directory(d.dir.path(c.file));
            d.info.*c.name = d.dir.path(c.file);
            // The result is left unchecked because the inputs differ in it: an RPP file that
            // cannot be opened is reported and the run goes on. The message that names the file is
            // common to them.
            d.run(true);
            bool named = false;
            for (const Message& m : d.log.messages)
                named = named || m.text == c.message + d.dir.path(c.file);
            EXPECT_TRUE(named) << d.log.codes();
        }
}

TEST(TestDecoding, MalformedCellTablesAreReadingErrors)
{
    // Each with where the reading stopped: the line and the word it took last.
    const struct {
        const char* table;
        const char* where;
    } tables[] = {
        {"ORD\n0\nEND\n1\nC 1\nA 1\n1 N 1 0 R 0\n", ", line 8, word \"0\""}, // TAP of the order list out of range
        {"0\n", ", line 7, word \"0\""},                                  // no configuration
        {"1\nC 1\nA 2\n1 N 1 0 R 0\n", ", line 11, word \"CFG\""},         // cut off inside the cells
        {"1\nC 1\nA 1\n201 N 1 0 R 0\n", ", line 10, word \"201\""},       // cell TAP beyond 200
        {"1\nC -1\n", ", line 8, word \"-1\""},                            // negative access count
        {"1\nC 1\nA x\n", ", line 9, word \"x\""},                         // count not a number
    };
    for (const auto& [table, where] : tables) {
        Decode d;
        d.text(std::string("__BRC_SYNTAX_VERSION_5\nBOARD\nT1\nNONE\nNONE\nNONE\n") + table + "CFG C\nACC A 1\nEND_DATA\n",
               {0x01});
        EXPECT_EQ(d.run(), 1) << table;
        bool named = false;
        for (const Message& m : d.log.messages)
            named = named || m.text == " Error reading BRC file " + d.info.brc + where;
        EXPECT_TRUE(named) << table << (d.log.messages.empty() ? "" : d.log.messages.back().text);
        EXPECT_EQ(d.log.codes(), "103") << table;
    }
    // Cells whose name or numbers could not stand in a failing-cell line of the error file (its
    // readers take a name as one word and the numbers as unsigned): refused with their line.
    const std::string cells[] = {
        std::string("1 N\0X 6 0 R 3\n", 15), // a NUL byte in the cell name
        std::string("1 \0 6 0 R 3\n", 13),   // a name that is one NUL byte
        "1 N6 -6 0 R 3\n",                  // a negative cell number
        "1 N6 6 -1 R 3\n",                  // a negative second number
    };
    for (const std::string& cell : cells) {
        Decode d;
        d.text("__BRC_SYNTAX_VERSION_5\nBOARD\nT1\nNONE\nNONE\nNONE\n1\nC 1\nA 2\n1 N1 1 0 R 0\n" + cell +
                   "CFG C\nACC A 1\nEND_DATA\n",
               {0x02});
        EXPECT_EQ(d.run(), 1) << cell;
        ASSERT_EQ(d.log.messages.size(), 1u) << cell;
        EXPECT_EQ(d.log.codes(), "103");
        EXPECT_EQ(d.log.messages[0].text, " Error reading BRC file " + d.info.brc + ", line 11") << cell;
        EXPECT_EQ(d.err().find("END_ERRORS"), std::string::npos) << cell; // no verdict to be read
    }
    Decode many;
    // The text ends right after the access count, yet the code is 115 and not the reading error
    // 103, so the count is acted on before the missing accesses are noticed.
    many.text("__BRC_SYNTAX_VERSION_5\nBOARD\nT1\nNONE\nNONE\nNONE\n1\nC 2731\n", {0x01});
    EXPECT_EQ(many.run(), 1);
    EXPECT_EQ(many.log.codes(), "115");
}

TEST(TestDecoding, SequenceErrors)
{
    struct Case {
        const char* sequence;
        const char* codes;
    } cases[] = {
        {"CFG NOPE\nACC A 1\n", "127"},
        {"RESETVEC\nACC A 1\n", "112"},
        {"CFG CFG1\nACC Q 1\n", "126"},
        {"CFG CFG1\nACC A 0\n", "122"},
        {"CFG CFG1\n\nACC A 1\n", "122"},
        {"CFG CFG1\nACC A 1\n", "123"}, // no end statement
    };
    for (const Case& c : cases) {
        Decode d;
        // tenCellTest selects CFG1 before the sequence. The case for 112 needs a sequence with no
        // configuration selected, so it leaves that line out.
        std::string text = tenCellTest(c.sequence, std::string(c.codes) != "112");
        // Cuts off "END_DATA\n", the last nine characters, so that the file ends after a complete
        // statement.
        if (std::string(c.codes) == "123")
            text.resize(text.size() - std::string("END_DATA\n").size());
        d.text(text, {0x00, 0x00});
        EXPECT_EQ(d.run(), 1) << c.sequence;
        EXPECT_EQ(d.log.codes(), c.codes) << c.sequence;
    }
}

TEST(TestDecoding, CrLfDescriptionsReadAlike)
{
    Decode d;
    std::string text = tenCellTest("ACC A 1\n");
    std::string crlf;
    // Turns each newline into a carriage return and newline. The failing-cell line must come out
    // as from the plain text, with no carriage return carried into a name or into the error file.
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    d.text(crlf, {0x01, 0x00});
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    EXPECT_NE(d.err().find("VECTOR   1    TAP1  N0        100\nEND_ERRORS\n"), std::string::npos);
    EXPECT_EQ(d.err().find('\r'), std::string::npos);
}

// ---- Infrastructure --------------------------------------------------------------------------------------------

class InfraKeyword : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(InfraKeyword, SetBitsWriteTheirLineWithNumberAndOffset)
{
    auto [keyword, prefix] = GetParam();
    Decode d;
    // Ten bits on TAP 3 from offset 4. 0x01 0x02 sets bits 0 and 9, which come out as "3 4" and "3
    // 13": the bit number plus the offset.
    d.text(std::string("__BRC_SYNTAX_VERSION_5\nBOARD\nINFRA\nNONE\nNONE\nNONE\n") + keyword +
               "\n10\n3 4\nEND_INFRA\n",
           {0x01, 0x02});
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    EXPECT_NE(d.err().find(errorsLine(2) + prefix + "3 4\n" + prefix + "3 13\nEND_ERRORS\n"), std::string::npos)
        << d.err();
    EXPECT_EQ(d.info.info.errorCount, 2);
}

// Several keywords share one form of line, for example IREG, IRCAP_TAP and IREG_TAP. The prefix is
// spelled out in full because the keyword's ending does not decide it: FLAG_INF writes TAP.
INSTANTIATE_TEST_SUITE_P(
    Decoder, InfraKeyword,
    ::testing::Values(std::pair{"IREG", "CAPTURE  TAP"}, std::pair{"IRCAP_TAP", "CAPTURE  TAP"},
                      std::pair{"IREG_TAP", "CAPTURE  TAP"}, std::pair{"IREG_INF", "CAPTURE  INF"},
                      std::pair{"IRCAP_INF", "CAPTURE  INF"}, std::pair{"IDREG", "IDENT    TAP"},
                      std::pair{"IDREG_TAP", "IDENT    TAP"}, std::pair{"IDREG_INF", "IDENT    INF"},
                      std::pair{"TRST", "TRST     TAP"}, std::pair{"TRST_TAP", "TRST     TAP"},
                      std::pair{"TRST_INF", "TRST     INF"}, std::pair{"IR_INF", "IR  INF"},
                      std::pair{"DR_INF", "DR  INF"}, std::pair{"TDIO_INF", "TDIO  INF"},
                      std::pair{"FLAG_INF", "FLAG  TAP"}),
    [](const auto& info) { return std::string(info.param.first); });

TEST(Infrastructure, PassedWithoutMultidReadsNoRvm)
{
    Decode d;
    // The RVM is empty, which ends a failed cell test with 117. A passed infrastructure run
    // without MULTID does not need it and is written as a pass. With MULTID, as in the next test,
    // the memory is read in spite of status Passed.
    d.text("__BRC_SYNTAX_VERSION_5\nBOARD\nCAPTURE\nNONE\nNONE\nNONE\nIRCAP_TAP\n4\n1 0\nEND_CAPTURE\n", {});
    d.info.status = DecodeStatus_Passed;
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    EXPECT_NE(d.err().find(kPassPlaceholder + "END_ERRORS\n"), std::string::npos);
}

TEST(Infrastructure, MultidWholeFile)
{
    Decode d;
    // IRCAP_TAP 4 bits, LEARNID U1 and U2 3 bits each, IDREG_INF 10 bits with bit 9 set.
    d.files("infra_multid.brc", {0x00, 0x04, 0x02, 0x00, 0x02});
    // Each record starts on a new byte. Byte 1 is U1: 0x04, printed highest bit first, reads 100.
    // Byte 2 is U2: 0x02 reads 010. Bit 9 of the last record comes out as 13, shifted by the
    // record's offset. The FAIL of U2 belongs to MEASURE and is not counted, so the error count is
    // 1.
    d.info.status = DecodeStatus_Passed;
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    EXPECT_EQ(d.err(), headerV5("+MULTID_ERRORS ", "BOARD", "INFRA", "\"/proj/board.gen\"", "NONE", "NONE") +
                           errorsLine(1) +
                           "!# DROP 1 \n"
                           "IDENT    INF2 13\n"
                           "END_ERRORS\n"
                           "\n"
                           "MEASURE\n"
                           "IDREG TAP1 U1 (100) PASS\n"
                           "IDREG TAP1 U2 (010) FAIL\n"
                           "END_MEASURE\n");
    EXPECT_EQ(d.info.info.errorCount, 1);
}

TEST(Infrastructure, MultidCodeMatching)
{
    // The code 1X0 matches 100 and 110; 011 matches itself; the 2-bit code never matches 3 bits.
    struct Case {
        // The three learned bits of a device, printed highest bit first: 0x06 reads 110 and fits
        // 1X0, while 0x05 reads 101 and does not, because the last bit has to be 0. U2 fails even
        // on 110, where U1 passes, as each device is held against its own codes.
        uint8_t u1, u2;
        const char* u1Result;
        const char* u2Result;
    } cases[] = {{0x04, 0x02, "(100) PASS", "(010) FAIL"},
                 {0x06, 0x06, "(110) PASS", "(110) FAIL"},
                 {0x03, 0x00, "(011) PASS", "(000) FAIL"},
                 {0x05, 0x01, "(101) FAIL", "(001) FAIL"}};
    for (const Case& c : cases) {
        Decode d;
        d.files("infra_multid.brc", {0x00, c.u1, c.u2, 0x00, 0x00});
        ASSERT_EQ(d.run(), 0) << d.log.codes();
        std::string err = d.err();
        EXPECT_NE(err.find(std::string("IDREG TAP1 U1 ") + c.u1Result + "\n"), std::string::npos) << err;
        EXPECT_NE(err.find(std::string("IDREG TAP1 U2 ") + c.u2Result + "\n"), std::string::npos) << err;
    }
}

TEST(Infrastructure, MultidListLongerThanLearnedRegisters)
{
    Decode d;
    // LEARNID gives U1 two bits on TAP 2; 0x01 reads 01 and misses 1X. U9 has a code but no
    // learned register, so the section gets a line saying so, is still closed, and the run returns
    // 0.
    d.text("__BRC_SYNTAX_VERSION_5\nBOARD\nIDENT MULTID\nNONE\nNONE\nNONE\nLEARNID U1 2 2\nEND_IDENT\nMULTID\n"
           "U1 1\n1X\nU9 1\n00\nEND_MULTID\n",
           {0x01});
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    EXPECT_NE(d.err().find("MEASURE\nIDREG TAP2 U1 (01) FAIL\n!*** unexpected end of IDENTS in rvm ***\nEND_MEASURE\n"),
              std::string::npos)
        << d.err();
}

TEST(Infrastructure, MultidDeviceOutOfOrderFailsSilentlyAfterEnd)
{
    Decode d;
    // The list names U7 where U1 was learned. The failure comes after END_ERRORS has been written
    // and sends no message, so the result 1 is what a caller has to go by: END_ERRORS alone does
    // not prove success here.
    d.text("__BRC_SYNTAX_VERSION_5\nBOARD\nIDENT MULTID\nNONE\nNONE\nNONE\nLEARNID U1 2 2\nEND_IDENT\nMULTID\n"
           "U7 1\n1X\nEND_MULTID\n",
           {0x01});
    EXPECT_EQ(d.run(), 1);
    EXPECT_TRUE(d.log.messages.empty()) << d.log.codes();
    EXPECT_NE(d.err().find("END_ERRORS\n\nMEASURE\n"), std::string::npos);
}

// The records of one scan share its result block: a record with a start bit takes its bits from
// there, and the next record without one opens the next block (on a byte boundary).
TEST(Infrastructure, RecordsOfOneScanShareItsBlock)
{
    Decode d;
    // Scan 1: 4 path bits, then TAP1's 5 capture bits (block bits 4-8), then 7 path bits (9-15).
    // Scan 2: 1 path bit, TAP1's 32 IDCODE bits (1-32), LEARNID U1 3 bits (33-35).
    d.text("__BRC_SYNTAX_VERSION_5\nBOARD\nINFRA MULTID\nNONE\nNONE\nNONE\n"
           "IRCAP_INF\n4\n1 0\nIRCAP_TAP\n5\n1 0 4\nIRCAP_INF\n7\n1 9 9\n"
           "IDREG_INF\n1\n1 0\nIDREG_TAP\n32\n1 0 1\nLEARNID U1 1 3 33\nEND_INFRA\nMULTID\nU1 1\n101\nEND_MULTID\n",
           {0x10, 0x81, 0x02, 0x00, 0x00, 0x00, 0x0B});
    // Byte 0, 0x10, is block bit 4, TAP 1's bit 0. Byte 1, 0x81, is bits 8 and 15: TAP 1's bit 4
    // and the last path bit. The second block starts at byte 2, where 0x02 is bit 1, IDCODE bit 0.
    // The last byte, 0x0B, is bits 32, 33 and 35: IDCODE bit 31, and U1 as 101.
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    EXPECT_NE(d.err().find(errorsLine(5) + "CAPTURE  TAP1 0\nCAPTURE  TAP1 4\nCAPTURE  INF1 15\nIDENT    TAP1 0\n"
                                           "IDENT    TAP1 31\nEND_ERRORS\n"),
              std::string::npos)
        << d.err();
    EXPECT_NE(d.err().find("IDREG TAP1 U1 (101) PASS\n"), std::string::npos) << d.err();
}

TEST(Infrastructure, StatementErrors)
{
    // The bodies break one rule each: a bit count of 0, a negative TAP, a missing offset, an
    // unknown keyword, a missing register length, a negative start bit and a start bit that is no
    // number.
    const char* bodies[] = {"IRCAP_TAP\n0\n1 0\n", "IRCAP_TAP\n4\n-1 0\n", "IRCAP_TAP\n4\n1\n", "BOGUS\n",
                            "LEARNID U1 1\n", "IRCAP_TAP\n4\n1 0 -2\n", "LEARNID U1 1 3 x\n"};
    for (const char* body : bodies) {
        Decode d;
        d.text(std::string("__BRC_SYNTAX_VERSION_5\nBOARD\nINFRA\nNONE\nNONE\nNONE\n") + body + "END_INFRA\n",
               {0x00, 0x00});
        EXPECT_EQ(d.run(), 1) << body;
        EXPECT_EQ(d.log.codes(), "122") << body;
    }
}

// ---- Register (BSREG) test -----------------------------------------------------------------------------------------

TEST(Bsreg, WholeFile)
{
    Decode d;
    // Five bits pass as 11000, and a set RVM bit inverts its digit, highest bit first. U1 has 0x00
    // and passes. U2 has 0x10, bit 4, which turns the first digit to 0. Its FAIL belongs to
    // MEASURE, so the error count is 0 and the run returns 0.
    d.files("bsreg_v5.brc", {0x00, 0x10});
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    EXPECT_EQ(d.err(), headerV5("", "BOARD", "BSREG", "\"/proj/board.gen\"", "NONE", "NONE") + kPassPlaceholder +
                           "END_ERRORS\n"
                           "\n"
                           "MEASURE\n"
                           "BSREG TAP1 U1 (11000) PASS\n"
                           "BSREG TAP2 U2 (01000) FAIL\n"
                           "END_MEASURE\n");
    EXPECT_EQ(d.info.info.errorCount, 0);
}

TEST(Bsreg, EvaluationAndLineBreaks)
{
    struct Case {
        // The passing pattern is length / 2 ones, rounded down, and then zeros: 4 bits give 1100,
        // which bit 0 turns into 1101, and 13 bits give six ones and seven zeros. The register of
        // 79 bits stays on one line, while that of 80 is broken after 65 digits, with 15 left for
        // the second line.
        int length;
        std::vector<uint8_t> rvm;
        std::string line;
    } cases[] = {
        {4, {0x01}, "BSREG TAP1 U1 (1101) FAIL"},
        {5, {0x00}, "BSREG TAP1 U1 (11000) PASS"},
        {13, {0x01, 0x00}, "BSREG TAP1 U1 (1111110000001) FAIL"},
        {79, std::vector<uint8_t>(10, 0), "BSREG TAP1 U1 (" + std::string(39, '1') + std::string(40, '0') + ") PASS"},
        // The count starts at 5 + 2 + 8 = 15: the 65th character brings the column to 80.
        {80, std::vector<uint8_t>(10, 0),
         "BSREG TAP1 U1 (" + std::string(40, '1') + std::string(25, '0') + "\n" + std::string(15, '0') + ") PASS"},
    };
    for (const Case& c : cases) {
        Decode d;
        // The first line of the section holds the number of registers and their common length;
        // then comes a line for each register with its TAP and name. bsreg in small letters is
        // taken as a register test too, and the BEGIN_BSREG line is optional: the tests below
        // leave it out.
        d.text("__BRC_SYNTAX_VERSION_5\nBOARD\nbsreg\nNONE\nNONE\nNONE\nBEGIN_BSREG\n1 " + std::to_string(c.length) +
                   "\n1 U1\nEND_BSREG\n",
               c.rvm);
        ASSERT_EQ(d.run(), 0) << d.log.codes();
        EXPECT_NE(d.err().find("MEASURE\n" + c.line + "\nEND_MEASURE\n"), std::string::npos) << d.err();
    }
}

TEST(Bsreg, ShortRvmSkipsTheRegisterAndGoesOn)
{
    Decode d;
    // A register of 2000000000 bits needs 250 million bytes, and the RVM has one. The two codes
    // show that the first shortage does not end the loop. MEASURE is closed although the run
    // returns 1.
    d.text("__BRC_SYNTAX_VERSION_5\nBOARD\nBSREG\nNONE\nNONE\nNONE\n2 2000000000\n1 U1\n2 U2\nEND_BSREG\n", {0x00});
    EXPECT_EQ(d.run(), 1);
    EXPECT_EQ(d.log.codes(), "120 120");
    EXPECT_NE(d.err().find("MEASURE\nEND_MEASURE\n"), std::string::npos);
}

TEST(Bsreg, SectionErrors)
{
    // In order: fewer registers than announced, more than announced, a length of 3 where 4 is
    // still taken above, and a register line without a name.
    const char* sections[] = {"2 5\n1 U1\nEND_BSREG\n", "1 5\n1 U1\n2 U2\nEND_BSREG\n", "1 3\n1 U1\nEND_BSREG\n",
                              "1 5\n1\nEND_BSREG\n"};
    for (const char* section : sections) {
        Decode d;
        d.text(std::string("__BRC_SYNTAX_VERSION_5\nBOARD\nBSREG\nNONE\nNONE\nNONE\n") + section, {0x00, 0x00});
        EXPECT_EQ(d.run(), 1) << section;
        EXPECT_EQ(d.log.codes(), "122") << section;
    }
}

// ---- Flying probe and parallel pins --------------------------------------------------------------------------------

TEST(FlyingProbe, SortedDeduplicatedErrors)
{
    Decode d;
    // Vector 1: all four cells; vector 2: a2; after RESETVEC vector 1 again with a2 (a duplicate).
    d.files("fp_v5.brc", {0x0F, 0x01, 0x01});
    // With the six failing cells these five records make eleven. One repeat of a2 and one of pinC
    // drop out, which leaves the 9 expected below.
    d.info.rpp = d.dir.write("board.rpp", "VECTOR 1 PAR pinB 1\nVECTOR 1 PAR pinA 1\nVECTOR 1 PAR pinA 0\n"
                                          "VECTOR 2 PAR pinC 1\nVECTOR 2 PAR pinC 1\n");
    d.info.flags = DecodeFlag_FlyingProbe;
    ASSERT_EQ(d.run(true), 0) << d.log.codes();
    // Within a vector the cells come before the pins, and the pins are ordered by name and then
    // value, pinA 0 before pinA 1. a2 stands before B1, which plain ASCII order would reverse.
    EXPECT_EQ(d.err(), headerV5("+TEST_FAILED +RPP_ERRORS +FPT_ERRORS ", "BOARD", "FPT", "\"/proj/board.gen\"",
                                "\"/proj/fpt.senthik\"", "NONE") +
                           errorsLine(9) +
                           "VECTOR   1    TAP1  a2          2\n"
                           "VECTOR   1    TAP1  B1          1\n"
                           "VECTOR   1    TAP2  Z0          3\n"
                           "VECTOR   1    TAP2  Z1          4\n"
                           "VECTOR   1    PAR   pinA        0\n"
                           "VECTOR   1    PAR   pinA        1\n"
                           "VECTOR   1    PAR   pinB        1\n"
                           "VECTOR   2    TAP1  a2          2\n"
                           "VECTOR   2    PAR   pinC        1\n"
                           "END_ERRORS\n");
    EXPECT_EQ(d.info.info.errorCount, 9);
}

TEST(FlyingProbe, TesterStatementOutsideFlyingProbeModeFails)
{
    Decode d;
    // The test above decodes this description with DecodeFlag_FlyingProbe set. Without the flag
    // the run fails at its tester statement, and the message says which option to use.
    d.files("fp_v5.brc", {0x00, 0x00, 0x00});
    EXPECT_EQ(d.run(), 1);
    ASSERT_EQ(d.log.messages.size(), 1u);
    EXPECT_EQ(d.log.messages[0].value, 200);
    EXPECT_EQ(d.log.messages[0].text, " Error: Unexpected Flying Probe Test definition in .brc file.\n"
                                      " Re-start BRC with correct options (-rfp).");
}

TEST(ParallelPins, RecordsWrittenAfterTheCellsOfTheirVector)
{
    Decode d;
    d.files("test_v5.brc", {0x01, 0x02, 0x00, 0x00, 0x08, 0x00, 0x04, 0x00});
    // Vector 9 is beyond the sequence, so p9 is left out and the count is four cells and two pins.
    // p1 follows the cells of vector 1 at its first occurrence and is not repeated when RESETVEC
    // starts the numbering again.
    d.info.rpp = d.dir.write("board.rpp", "VECTOR 1 PAR p1 5\nVECTOR 4 PAR p4 6\nVECTOR 9 PAR p9 1\n");
    d.info.flags = DecodeFlag_Rpp;
    ASSERT_EQ(d.run(true), 0) << d.log.codes();
    EXPECT_EQ(d.err(), headerV5("+TEST_FAILED +RPP_ERRORS ", "BOARD", "T1", "\"/proj/board.gen\"",
                                "\"/proj/t1.senthik\"", "NONE") +
                           errorsLine(6) +
                           "VECTOR   1    TAP1  N0        100\n"
                           "VECTOR   1    TAP1  N9        109    7\n"
                           "VECTOR   1    PAR   p1        5\n"
                           "!# hello world \n"
                           "VECTOR   4    TAP1  N3        103\n"
                           "VECTOR   4    PAR   p4        6\n"
                           "VECTOR   1    TAP1  N2        102\n"
                           "END_ERRORS\n");
}

TEST(ParallelPins, PassedTestWritesAllRecordsUpToAMalformedLine)
{
    Decode d;
    d.files("test_v5.brc", std::vector<uint8_t>(8, 0));
    d.info.status = DecodeStatus_Passed;
    // For a passed test p9 is written although the sequence does not reach vector 9. Reading stops
    // at the value x: the well-formed record of p11 behind it is lost, and the run still returns
    // 0. The carriage return on the first line does not disturb its value.
    d.info.rpp = d.dir.write("board.rpp", "VECTOR 1 PAR p1 5\r\nVECTOR 9 PAR p9 1\nVECTOR 9 PAR p10 x\nVECTOR 10 PAR p11 1\n");
    d.info.flags = DecodeFlag_Rpp;
    ASSERT_EQ(d.run(true), 0) << d.log.codes();
    EXPECT_NE(d.err().find(errorsLine(2) + "VECTOR   1    PAR   p1        5\nVECTOR   9    PAR   p9        1\n"
                                           "END_ERRORS\n"),
              std::string::npos)
        << d.err();
    EXPECT_EQ(d.info.info.errorCount, 2);
}

TEST(ParallelPins, MissingRppFileIsReportedAndTheRunGoesOn)
{
    Decode d;
    d.files("test_v5.brc", {0x01, 0x00, 0, 0, 0, 0, 0, 0});
    // No such file exists. That is reported with 134 but does not end the run: the failing cell of
    // vector 1 is still decoded and counted.
    d.info.rpp = d.dir.path("none.rpp");
    d.info.flags = DecodeFlag_Rpp;
    EXPECT_EQ(d.run(true), 0);
    EXPECT_EQ(d.log.codes(), "134");
    EXPECT_EQ(d.info.info.errorCount, 1);
}

TEST(ParallelPins, FlagsWithoutRppNameAreParameterErrors)
{
    for (uint32_t flags : {1u, 2u}) {
        Decode d;
        d.files("test_v5.brc", std::vector<uint8_t>(8, 0));
        // files() sets no RPP name, and either flag needs one. The refusal leaves no error file,
        // so a caller finds nothing that could be read as a verdict.
        d.info.flags = flags;
        EXPECT_EQ(d.run(true), 1);
        EXPECT_EQ(d.log.codes(), "128");
        EXPECT_FALSE(d.dir.exists("board.err"));
    }
}

// ---- Extended SVF --------------------------------------------------------------------------------------------------

TEST(ExtendedSvf, TapAndSvfLineHeadersAndRowsOfTen)
{
    Decode d;
    // The SVQ name is formed from the BRC name, so the copy must be called board.svq to match
    // board.brc.
    d.dir.copyFixture("svfext.svq", "board.svq");
    // Vector 1: the twelve TAP 1 cells and C0 of TAP 2; vector 2: B0 of TAP 1.
    d.files("svfext_v5.brc", {0xFF, 0x1F, 0x01, 0x00});
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    std::string err = d.err();
    EXPECT_EQ(line(err, 8), "SVF_FILE \"" + d.dir.path("board.svf") + "\"");
    EXPECT_NE(err.find(errorsLine(14) +
                       "TAP1\nSVF_LINE 17\n0\t1\t2\t3\t4\t5\t6\t7\t8\t9\n10\t11\t\nTAP2\n0\t\nTAP1\nSVF_LINE 42\n0\t\n"
                       "END_ERRORS\n"),
              std::string::npos)
        << err;
}

TEST(ExtendedSvf, MissingSvqFileFailsTheRun)
{
    Decode d;
    // files() copies the description alone, so there is no board.svq beside it, and the run ends
    // with 129 although the memory holds a failure.
    d.files("svfext_v5.brc", {0x01, 0x00, 0x00, 0x00});
    EXPECT_EQ(d.run(), 1);
    EXPECT_EQ(d.log.codes(), "129");
}

// ---- Names and context ---------------------------------------------------------------------------------------------

TEST(Names, BackslashAndSlashBothSeparateFolders)
{
    for (std::string brc : {"C:\\t\\board.BRC", "t/board.brc"}) {
        Decode d;
        std::filesystem::create_directories(d.dir.path("t"));
        // On Linux a backslash is an ordinary character in a file name, so the first name is a
        // single file in the scratch folder. The decode still has to cut it at the last backslash
        // to form board.svq and board.svf, and to replace .BRC in capitals like .brc.
        std::string folder = brc.substr(0, brc.find_last_of("\\/") + 1);
        d.info.brc = d.dir.copyFixture("svfext_v5.brc", brc);
        d.dir.copyFixture("svfext.svq", folder + "board.svq");
        d.setImages({0x01, 0x00, 0x00, 0x00}, -1);
        ASSERT_EQ(d.run(), 0) << brc << " " << d.log.codes();
        std::string err = d.err();
        EXPECT_EQ(line(err, 8), "SVF_FILE \"" + d.dir.path(folder + "board.svf") + "\"") << brc;
        EXPECT_NE(err.find("SVF_LINE 17\n0\t\n"), std::string::npos) << brc;
    }
}

TEST(Names, LongNameWithoutEndingIsTruncatedInTheMessage)
{
    Decode d;
    // 253 characters are within the limit of 256. With a four-character ending such as ".svq"
    // added they would be 257, which is why the name is refused.
    std::string name = "/" + std::string(252, 'n');
    ASSERT_EQ(name.size(), 253u);
    d.info.brc = name;
    d.setImages({0}, -1);
    d.dir.write("board.err", "ERRORS 0\nEND_ERRORS\n"); // an earlier run's pass
    EXPECT_EQ(d.run(), 1);
    ASSERT_EQ(d.log.messages.size(), 1u);
    EXPECT_EQ(d.log.messages[0].text, " Parameter Error : " + name.substr(0, 236) + "[truncated] : filename too long");
    EXPECT_EQ(d.log.messages[0].value, 101);
    EXPECT_FALSE(std::filesystem::exists(d.dir.path("board.err"))) << "a refused decode leaves no earlier verdict";
}

// The limit of 256 characters on the BRC name and the names formed from it counts characters, not
// bytes: a folder of "ü" letters (two bytes each) as long in characters as one of ASCII letters is
// taken alike, and one character more is refused naming the name ("filename too long"). The error
// and RVM names are only opened: a caller's temporary files of any length are taken.
TEST(Names, LimitCountsCharactersAndNamesTheCause)
{
    for (const std::string letter : {"n", "\xC3\xBC"}) {
        for (const std::size_t characters : {256u, 257u}) {
            SCOPED_TRACE(std::to_string(characters) + (letter == "n" ? " ASCII" : " with letters of two bytes"));
            Decode d;
            // The BRC name and the formed names hold the folder and 9 characters ("board.brc", "board" + ".svq").
            std::string folder = d.dir.path("");
            std::size_t count = korvid::nameCharacters(folder);
            std::string sub;
            // Adds letters until the folder, one slash and the 9 characters of the file name come
            // to exactly 256 or 257.
            for (std::size_t inPart = 0; count + 1 + 9 < characters; ++count, ++inPart) {
                // Starts a new folder level after at most 100 letters. File systems commonly limit
                // a single name to 255 bytes, and a hundred letters of two bytes take 200 of them.
                if (inPart == 100) {
                    sub += "/";
                    inPart = 0;
                } else {
                    sub += letter;
                }
            }
            std::filesystem::create_directories(d.dir.path(sub));
            d.info.brc = d.dir.copyFixture("svfext_v5.brc", sub + "/board.brc");
            ASSERT_EQ(korvid::nameCharacters(d.info.brc), characters);
            d.dir.copyFixture("svfext.svq", sub + "/board.svq");
            d.setImages({0x01, 0x00, 0x00, 0x00}, -1);
            d.info.err = d.dir.path(std::string(200, 'e') + ".err"); // beyond the limit with the folder
            if (characters == 256) {
                EXPECT_EQ(d.run(), 0) << d.log.codes();
                EXPECT_TRUE(std::filesystem::exists(d.info.err));
                continue;
            }
            EXPECT_EQ(d.run(), 1);
            ASSERT_EQ(d.log.messages.size(), 1u);
            // The expected cut is made with firstCharacters and not with substr, because 236 bytes
            // could end inside a two-byte letter.
            EXPECT_EQ(d.log.messages[0].text,
                      " Parameter Error : " + korvid::firstCharacters(d.info.brc, 236) + "[truncated] : filename too long");
        }
    }
    // A name too long is said as such, also for the EVM name.
    Decode d;
    d.files("test_v5.brc", std::vector<uint8_t>(8, 0));
    // One character over the limit. Nothing else is wrong with the input, so 101 has to come from
    // the EVM name.
    d.info.evm = "/" + std::string(256, 'v');
    EXPECT_EQ(d.run(), 1);
    EXPECT_EQ(d.log.codes(), "101");
}

TEST(Names, MissingOrOverlongParameters)
{
    // Refused: no earlier error file is left under a name the decode could use.
    auto check = [](auto edit) {
        Decode d;
        d.files("test_v5.brc", std::vector<uint8_t>(8, 0));
        d.dir.write("board.err", "ERRORS 0\nEND_ERRORS\n");
        edit(d.info);
        EXPECT_EQ(d.run(), 1);
        EXPECT_EQ(d.log.codes(), "128");
        // With err cleared, the decode has no name for the error file and the planted one stays.
        // In the other cases err still names it, so it must be gone although the decode was
        // refused.
        EXPECT_EQ(std::filesystem::exists(d.dir.path("board.err")), d.info.err != d.dir.path("board.err"));
    };
    check([](Info& i) { i.err.clear(); });
    check([](Info& i) { i.rvm.clear(); });
    check([](Info& i) { i.evm.clear(); });
    MessageLog log;
    // A null record gets the same 128 as a missing name.
    EXPECT_EQ(Korvid58x2_Execute(&log.context, nullptr), 1);
    EXPECT_EQ(log.codes(), "128");
}

TEST(Context, MessagesCarryTheirCodeAndBusyIsSetDuringTheCall)
{
    Decode d;
    d.files("test_v5.brc", {}, 8);
    // A value left over from before the call: the decode has to set busy to 1 while it works and
    // leave 0 behind, whatever it found.
    d.log.context.busy = 7;
    EXPECT_EQ(d.run(), 1);
    ASSERT_EQ(d.log.messages.size(), 1u);
    const Message& m = d.log.messages[0];
    EXPECT_EQ(m.kind, 0);
    EXPECT_EQ(m.level, 0);
    EXPECT_EQ(m.number, 0);
    EXPECT_EQ(m.value, 117);
    EXPECT_EQ(m.text, " Error : RVM file " + d.info.rvm + " is empty (zero size)");
    EXPECT_EQ(m.busyDuringCall, 1);
    EXPECT_EQ(d.log.context.busy, 0);
    EXPECT_EQ(d.log.context.result, 1);

    Decode ok;
    ok.files("test_v5.brc", std::vector<uint8_t>(8, 0));
    ok.log.context.messageCallback = nullptr; // no callback: messages are dropped, the call runs
    EXPECT_EQ(ok.run(), 0);
    EXPECT_EQ(ok.log.context.result, 0);
}

// ---- Incremental decoding ------------------------------------------------------------------------------------------

struct Step {
    Decode d;
    DecodeHandle* handle = nullptr;
    // Kept between calls because StepExec reuses its array; StepExit releases that array along
    // with the handle.
    StepErrorList list{};

    explicit Step(const std::string& brcText, std::vector<uint8_t> evm)
    {
        // text() writes an EVM of zeros in the wanted size, and the next line replaces it with the
        // given bytes. The RVM starts out empty and is filled by exec(). StepInit comes last
        // because it already reads the description.
        d.text(brcText, {}, static_cast<int>(evm.size()));
        d.dir.writeBytes("board.evm", evm);
        handle = Korvid58x2_StepInit(&d.log.context, d.info.get());
    }
    ~Step()
    {
        // A test that ends the handle itself sets it to nullptr, so that it is not ended twice.
        if (handle)
            Korvid58x2_StepExit(&d.log.context, handle, &list);
    }
    int32_t exec(const std::vector<uint8_t>& rvm)
    {
        // Replaces the whole RVM file, since a step decode takes the memory collected so far and
        // not just the newest vector.
        d.dir.writeBytes("board.rvm", rvm);
        return Korvid58x2_StepExec(&d.log.context, handle, &list);
    }
};

TEST(StepDecoding, AnswersTheLastVectorInTheMemory)
{
    Step s(tenCellTest("ACC A 4\n"), std::vector<uint8_t>(8, 0));
    ASSERT_NE(s.handle, nullptr);
    ASSERT_EQ(s.d.log.context.result, 0) << s.d.log.codes();
    // The first StepExec after StepInit must not use these: freeing or growing an array at address
    // 0x10 would crash. A caller may therefore pass a list it has not cleared.
    s.list = StepErrorList{99, 7, 5, reinterpret_cast<StepError*>(0x10)}; // stale values

    // Four bytes are two vectors of two bytes, and the answer is for the last, whose bits 0 and 9
    // are N0 and N9. Two more zero bytes below make vector 3 the last, with no errors, and a
    // seventh byte is half a vector, which gives 120.
    ASSERT_EQ(s.exec({0x00, 0x00, 0x01, 0x02}), 0) << s.d.log.codes();
    EXPECT_EQ(s.list.vector, 2u);
    ASSERT_EQ(s.list.count, 2);
    EXPECT_EQ(s.list.capacity, 1000);
    EXPECT_EQ(s.list.entries[0].tap, 1);
    EXPECT_STREQ(s.list.entries[0].name, "N0");
    EXPECT_EQ(s.list.entries[0].number, 100);
    EXPECT_STREQ(s.list.entries[1].name, "N9");

    ASSERT_EQ(s.exec({0x00, 0x00, 0x01, 0x02, 0x00, 0x00}), 0) << s.d.log.codes();
    EXPECT_EQ(s.list.vector, 3u);
    EXPECT_EQ(s.list.count, 0);

    EXPECT_EQ(s.exec({0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00}), 1);
    EXPECT_EQ(s.d.log.codes(), "120");
    EXPECT_EQ(s.d.log.context.result, 1);
}

TEST(StepDecoding, GrowsTheListByThousands)
{
    std::string text = "__BRC_SYNTAX_VERSION_5\nBOARD\nT1\nNONE\nNONE\nNONE\n1\nC 1\nA 1001\n";
    for (int k = 0; k < 1001; ++k)
        text += "1 C" + std::to_string(k) + " " + std::to_string(k) + " 0 R " + std::to_string(1000 - k) + "\n";
    text += "CFG C\nACC A 1\nEND_DATA\n";
    // 126 bytes are 1008 bits for 1001 cells; the seven bits left over are set too and must not be
    // counted. One entry more than the first 1000 takes the capacity to 2000.
    std::vector<uint8_t> rvm(126, 0xFF);
    Step s(text, std::vector<uint8_t>(126, 0));
    ASSERT_EQ(s.exec(rvm), 0) << s.d.log.codes();
    EXPECT_EQ(s.list.capacity, 2000);
    EXPECT_EQ(s.list.count, 1001);
    EXPECT_STREQ(s.list.entries[1000].name, "C1000");
    ASSERT_EQ(s.exec(rvm), 0); // a second answer reuses the array and releases the old names
    EXPECT_EQ(s.list.count, 1001);
    EXPECT_EQ(Korvid58x2_StepExit(&s.d.log.context, s.handle, &s.list), 0);
    s.handle = nullptr;
    EXPECT_EQ(s.list.entries, nullptr);
    EXPECT_EQ(s.list.capacity, 0);
}

TEST(StepDecoding, EmptyImages)
{
    // Two empty memories are an answer without errors. If just one is empty there is nothing to
    // compare, and the code tells which: 106 for the EVM, 117 for the RVM.
    Step both(tenCellTest("ACC A 1\n"), {});
    EXPECT_EQ(both.exec({}), 0);
    EXPECT_EQ(both.list.count, 0);

    Step evmEmpty(tenCellTest("ACC A 1\n"), {});
    EXPECT_EQ(evmEmpty.exec({0x00, 0x00}), 1);
    EXPECT_EQ(evmEmpty.d.log.codes(), "106");

    Step rvmEmpty(tenCellTest("ACC A 1\n"), {0x00, 0x00});
    EXPECT_EQ(rvmEmpty.exec({}), 1);
    EXPECT_EQ(rvmEmpty.d.log.codes(), "117");
}

TEST(StepDecoding, HandleWithoutTagIsRefusedAndNothingReleased)
{
    Step s(tenCellTest("ACC A 1\n"), {0x00, 0x00});
    // Ordinary memory passed as a handle, so the check has something readable to look at. Its
    // first word must be unchanged at the end, which shows that the refused StepExit did not write
    // there.
    uint32_t fake[16] = {0x12345678};
    auto* bogus = reinterpret_cast<DecodeHandle*>(fake);
    EXPECT_EQ(Korvid58x2_StepExec(&s.d.log.context, bogus, &s.list), 1);
    EXPECT_EQ(Korvid58x2_StepExit(&s.d.log.context, bogus, &s.list), 1);
    EXPECT_EQ(Korvid58x2_StepExec(&s.d.log.context, s.handle, nullptr), 1);
    EXPECT_EQ(s.d.log.codes(), "128 128 128");
    EXPECT_EQ(fake[0], 0x12345678u);
    EXPECT_EQ(s.exec({0x01, 0x00}), 0); // the real handle still works
    EXPECT_EQ(s.list.count, 1);
}

TEST(StepDecoding, FailedInitIsEndedLikeAnyOther)
{
    MessageLog log;
    Info info;
    info.brc = "/nonexistent/board.brc";
    info.evm = "/nonexistent/board.evm";
    info.rvm = "/nonexistent/board.rvm";
    DecodeHandle* handle = Korvid58x2_StepInit(&log.context, info.get());
    // StepInit gives a handle even when it fails, and the caller has to end it. The failure itself
    // is in context.result: a StepExec on this handle is refused with 112, while StepExit
    // succeeds.
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(log.context.result, 1);
    StepErrorList list{};
    EXPECT_EQ(Korvid58x2_StepExec(&log.context, handle, &list), 1);
    EXPECT_EQ(log.codes(), "102 112");
    EXPECT_EQ(Korvid58x2_StepExit(&log.context, handle, &list), 0);
}

// ---- Malformed input ------------------------------------------------------------------------------------------------

TEST(MalformedInput, EveryTruncationAndDamagedByteEndsCleanly)
{
    struct Source {
        const char* fixture;
        std::vector<uint8_t> rvm;
    } sources[] = {{"test_v5.brc", {0x01, 0x02, 0x00, 0xFC, 0x00, 0x00, 0x04, 0x00}},
                   {"fp_v5.brc", {0x0F, 0x01, 0x01}},
                   {"infra_multid.brc", {0x00, 0x04, 0x02, 0x00, 0x02}},
                   {"bsreg_v5.brc", {0x00, 0x10}},
                   {"svfext_v5.brc", {0xFF, 0x1F, 0x01, 0x00}}};
    Scratch dir;
    dir.copyFixture("svfext.svq", "board.svq");
    for (const Source& source : sources) {
        const std::string text = readFile(fixture(source.fixture));
        std::vector<std::string> variants;
        // For each position there is one text cut off before it and three with the byte there
        // replaced by a digit, a line break or a minus sign, so numbers, line structure and signs
        // all get damaged. A text of n bytes gives 4n variants.
        for (std::size_t n = 0; n < text.size(); ++n) {
            variants.push_back(text.substr(0, n));
            for (char damage : {'9', '\n', '-'}) {
                std::string damaged = text;
                damaged[n] = damage;
                variants.push_back(damaged);
            }
        }
        Info info;
        info.rvm = dir.writeBytes("board.rvm", source.rvm);
        info.evm = dir.writeBytes("board.evm", std::vector<uint8_t>(source.rvm.size(), 0));
        info.err = dir.path("board.err");
        info.rpp = dir.write("board.rpp", "VECTOR 1 PAR p 1\n");
        // Set for all the sources, because the tester statements of fp_v5.brc are refused without
        // it. The flag in turn requires the RPP file written above.
        info.flags = DecodeFlag_FlyingProbe;
        for (const std::string& variant : variants) {
            MessageLog log;
            info.brc = dir.write("board.brc", variant);
            int32_t result = Korvid58x2_Ext_Execute(&log.context, info.get());
            // Either result is right, since some damage leaves a readable description. What counts
            // is that the call returns, sends at most two messages and leaves busy at 0.
            ASSERT_TRUE(result == 0 || result == 1) << variant;
            EXPECT_LE(log.messages.size(), 2u) << variant;
            EXPECT_EQ(log.context.busy, 0);
        }
    }
}

TEST(TestDecoding, SvfNamesAreComparedExactly)
{
    Decode d;
    d.text("__BRC_SYNTAX_VERSION_5\nsvf\nsvf\nNONE\nNONE\nNONE\n1\nC 1\nA 1\n1 N 1 0 R 0\nCFG C\nACC A 1\nEND_DATA\n",
           {0x01});
    ASSERT_EQ(d.run(), 0) << d.log.codes();
    EXPECT_EQ(line(d.err(), 8), "GEN_FILE NONE"); // an ordinary test, not an SVF description
}

TEST(ParallelPins, HugeVectorCountOfAnAccessWithoutCells)
{
    Decode d;
    d.text("__BRC_SYNTAX_VERSION_5\nBOARD\nT1\nNONE\nNONE\nNONE\n1\nC 2\nA 1\n1 N 1 0 R 0\nB 1\n0 DUMMYREADASP 0 0 Z 0\n"
           "CFG C\nACC B 4000000000\nACC A 1\nEND_DATA\n",
           {0x01});
    // 4000000001 is above 2147483647 and below 4294967296, so it fits 32 bits unsigned but not
    // signed. The vectors of access B have no cells and take no RVM byte, which leaves byte 0 to
    // vector 4000000001. The pin record of vector 5 falls among them and is written first.
    d.info.rpp = d.dir.write("board.rpp", "VECTOR 5 PAR p 1\nVECTOR 4000000001 PAR q 2\n");
    d.info.flags = DecodeFlag_Rpp;
    ASSERT_EQ(d.run(true), 0) << d.log.codes();
    EXPECT_NE(d.err().find(errorsLine(2) + "VECTOR   5    PAR   p        1\nVECTOR 4000000001    TAP1  N           1\n"
                                           "END_ERRORS\n"),
              std::string::npos)
        << d.err();
}
