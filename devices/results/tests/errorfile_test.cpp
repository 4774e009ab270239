// The shared error-file handling: placeholders rewritten in place (as the SVF player and the
// result decoder use them), replacing old files, and failures reported by status and errno.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "korvid/errorfile.h"

using korvid::ErrorFile;
using korvid::ErrorFileStatus;

namespace {
// Reads in binary so that the comparison sees the exact bytes. A file that cannot be opened gives
// an empty string and no error of its own.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A path of its own for each test: the process id keeps parallel runs apart and the test name
// keeps tests of one process apart. Create it only inside a running test, since
// current_test_info() is null elsewhere. Removing a file that is already gone is no error.
struct TempName {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("errorfile_" + std::to_string(::getpid()) + "_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".err"))
                           .string();
    ~TempName() { std::filesystem::remove(path); }
};
} // namespace

// Follows one file from create to close with two placeholders, both filled in after later text was
// written. It shows that a rewrite changes only its own characters and that the next write lands
// at the end again.
TEST(SharedErrorFile, PlaceholdersRewrittenInPlaceAndWritingGoesOnAtTheEnd)
{
    TempName name;
    {
        // The inner block closes the stream, so the 500 characters are in the file before create()
        // opens it.
        std::ofstream old(name.path);
        old << std::string(500, 'x'); // replaced, not overwritten in part
    }
    ErrorFile file;
    ASSERT_EQ(file.create(name.path), ErrorFileStatus::Ok);
    // Start values that no placeholder can return, so the positions checked below must have been
    // set by the calls.
    long status = -1, errors = -1;
    ASSERT_EQ(file.write("STATUS    "), ErrorFileStatus::Ok);
    ASSERT_EQ(file.placeholder("    ", status), ErrorFileStatus::Ok);
    ASSERT_EQ(file.writeLine(""), ErrorFileStatus::Ok);
    ASSERT_EQ(file.write("ERRORS    "), ErrorFileStatus::Ok);
    ASSERT_EQ(file.placeholder(std::string(32, ' ') + "\n", errors), ErrorFileStatus::Ok);
    // "STATUS    " is 10 characters long, so its placeholder starts at 10. Four blanks and a line
    // end lead to 15, and the 10 characters of "ERRORS    " put the second one at 25.
    EXPECT_EQ(status, 10);
    EXPECT_EQ(errors, 25);
    ASSERT_EQ(file.writeFormat("TAP%d\n", 1), ErrorFileStatus::Ok);
    // Both rewrites come after the TAP1 line, so they have to go back over text already written.
    ASSERT_EQ(file.rewriteAt(status, "FAIL"), ErrorFileStatus::Ok);
    ASSERT_EQ(file.rewriteAt(errors, "17"), ErrorFileStatus::Ok);
    ASSERT_EQ(file.writeLine("END_ERRORS"), ErrorFileStatus::Ok);
    ASSERT_EQ(file.close(), ErrorFileStatus::Ok);
    EXPECT_FALSE(file.isOpen());
    // "17" takes the place of two of the 32 blanks and leaves 30. The length of the file does not
    // change, so the TAP1 line keeps its place, and END_ERRORS follows it.
    EXPECT_EQ(slurp(name.path), "STATUS    FAIL\nERRORS    17" + std::string(30, ' ') + "\nTAP1\nEND_ERRORS\n");
}

// Each failure has a status of its own, and lastError() keeps the errno behind it. Writing without
// a file gives NotOpen, while closing without one is Ok, so a caller may close in any case.
TEST(SharedErrorFile, Failures)
{
    ErrorFile file;
    EXPECT_EQ(file.write("x"), ErrorFileStatus::NotOpen);
    EXPECT_EQ(file.close(), ErrorFileStatus::Ok);
    EXPECT_EQ(file.create("/nonexistent-folder/x.err"), ErrorFileStatus::OpenFailed);
    EXPECT_EQ(file.lastError(), ENOENT);
    EXPECT_FALSE(file.lastErrorText().empty());

    // /dev/full is a Linux device that opens normally and refuses all data with ENOSPC. The short
    // text only reaches the buffer, so the write succeeds and the error shows at the flush; a
    // caller that checks writes alone would miss it.
    ASSERT_EQ(file.create("/dev/full"), ErrorFileStatus::Ok);
    EXPECT_EQ(file.write("text that stays in the buffer"), ErrorFileStatus::Ok);
    EXPECT_EQ(file.flush(), ErrorFileStatus::FlushFailed);
    EXPECT_EQ(file.lastError(), ENOSPC);
}

// The file has to be gone after discard() even though a line was written to it. The check comes
// before TempName's own removal, which would otherwise hide a file left behind.
TEST(SharedErrorFile, DiscardDeletesTheFile)
{
    TempName name;
    ErrorFile file;
    ASSERT_EQ(file.create(name.path), ErrorFileStatus::Ok);
    file.writeLine("SYNTAX_VERSION 1.3");
    file.discard();
    EXPECT_FALSE(std::filesystem::exists(name.path));
}

// The verdict of an error file, in the forms its writers write: the players' STATUS line, the
// result decoder's flags comment, count and measurements. A file without a readable verdict is
// never a pass.
TEST(SharedErrorFile, VerdictAsTheWritersWriteIt)
{
    using korvid::ErrorFileVerdict;
    using S = ErrorFileVerdict::Status;
    // Stops inside the flags comment, so that a case can add flags before head, whose first
    // character ends the line.
    const std::string decoder = "! korvid58x2 result decoder 1.0\n! FLAGS ";
    const std::string head = "\nSYNTAX_VERSION 1.3\nDESIGN  wboard\nTEST    INFRA    \n\nINPUT_FILES\nGEN_FILE \"w.gen\"\n"
                             "SENTHIK_FILE NONE\nCNN_FILE NONE\nEND_INPUT_FILES\n\n";
    // Stops after the STATUS keyword; each case supplies the word and the rest of the file.
    const std::string player = "SYNTAX_VERSION   1.3\nDESIGN           pattern\nTEST             PATTERN\n\n"
                               "INPUT_FILES\n    YOSTREL_FILE    \"infra.pat\"\nEND_INPUT_FILES\n\nSTATUS    ";
    // Each case gives a whole file, the verdict, the count (-1 where none can be read) and a part
    // of the reason. Together they fix which sign wins: a count of 3 fails a file whose STATUS
    // says PASS, +TEST_FAILED fails one with a count of 0, and +MULTID_ERRORS alone leaves the
    // decision to the IDREG measurement. Without END_ERRORS the count is still read, but the
    // verdict stays Unknown.
    const struct {
        const char* what;
        std::string text;
        S status;
        long errors;
        const char* why;
    } cases[] = {
        {"a player's pass", player + "PASS\n\nERRORS    0\nEND_ERRORS\n", S::Pass, 0, ""},
        {"a player's failure", player + "FAIL\n\nERRORS    2\nTAP1\nDR 2  PAT_LINE 9\n\n        3 \nEND_ERRORS\n", S::Fail, 2, ""},
        {"the decoder's pass", decoder + head + "ERRORS 0                        \nEND_ERRORS\n", S::Pass, 0, ""},
        // The failing infrastructure file: no STATUS line, no +TEST_FAILED, the count.
        {"the decoder's failure by its count", decoder + head + "ERRORS 6\n                       \nTRST     TAP1 0\n"
                                                                "TRST     TAP1 1\nEND_ERRORS\n", S::Fail, 6, ""},
        {"the decoder's failure by its flag", decoder + "+TEST_FAILED " + head + "ERRORS 0\nEND_ERRORS\n", S::Fail, 0, ""},
        {"a learned IDCODE that is none of the GEN file's", decoder + "+MULTID_ERRORS " + head +
             "ERRORS 0                        \nEND_ERRORS\n\nMEASURE\nIDREG TAP1 U1 (0011) FAIL\nEND_MEASURE\n",
         S::Fail, 0, ""},
        {"a learned IDCODE that is one of them", decoder + "+MULTID_ERRORS " + head +
             "ERRORS 0                        \nEND_ERRORS\n\nMEASURE\nIDREG TAP1 U1 (0001) PASS\nEND_MEASURE\n",
         S::Pass, 0, ""},
        {"CR LF line ends", "SYNTAX_VERSION 1.3\r\nSTATUS    FAIL\r\nERRORS    1\r\nEND_ERRORS\r\n", S::Fail, 1, ""},
        {"a STATUS that says PASS over a count", player + "PASS\n\nERRORS    3\nEND_ERRORS\n", S::Fail, 3, ""},
        {"cut short", decoder + head + "ERRORS 0\nTRST     TAP1 0\n", S::Unknown, 0, "cut short"},
        {"no count", player + "PASS\n\nERRORS    \nEND_ERRORS\n", S::Unknown, -1, "holds no count"},
        {"no ERRORS line", player + "PASS\nEND_ERRORS\n", S::Unknown, -1, "has no ERRORS line"},
        {"neither STATUS nor flags", "SYNTAX_VERSION 1.3\nERRORS 0\nEND_ERRORS\n", S::Unknown, 0, "neither a STATUS"},
        {"another STATUS", "SYNTAX_VERSION 1.3\nSTATUS EARLIER\nERRORS 7\nEND_ERRORS\n", S::Unknown, 7, "STATUS is EARLIER"},
    };
    TempName name;
    for (const auto& c : cases) {
        // Names the case in the failure output, because the EXPECT checks below let the loop go on
        // after a mismatch.
        SCOPED_TRACE(c.what);
        // The temporary stream is destroyed at the end of the statement, so the text is in the
        // file before the next line reads it. Truncating clears the previous case, which used the
        // same path.
        std::ofstream(name.path, std::ios::binary | std::ios::trunc) << c.text;
        const ErrorFileVerdict v = korvid::readErrorFileVerdict(name.path);
        EXPECT_EQ(v.status, c.status) << v.why;
        EXPECT_EQ(v.errors, c.errors);
        // Looks for a part of the reason only, so the rest of its wording may change without
        // breaking the test.
        EXPECT_NE(v.why.find(c.why), std::string::npos) << v.why;
    }
    // Removed here so that the same path now serves as the missing file; its reason has to carry
    // the system's error text.
    std::filesystem::remove(name.path);
    const ErrorFileVerdict missing = korvid::readErrorFileVerdict(name.path);
    EXPECT_EQ(missing.status, S::Unknown);
    EXPECT_NE(missing.why.find("No such file"), std::string::npos) << missing.why;
    // A folder exists but holds no text to read. Only the Unknown status and some reason are
    // required, not a certain wording.
    const ErrorFileVerdict folder = korvid::readErrorFileVerdict(std::filesystem::temp_directory_path().string());
    EXPECT_EQ(folder.status, S::Unknown);
    EXPECT_FALSE(folder.why.empty());
}
