// The keyword reader: words and lines, keyword codes, push-back, bracketed vectors and their limits.
#include "readertest.h"

#include "quorvel/keywordreader.h"
#include "quorvel/options.h"

#include <climits>
#include <cstdio>

using namespace quorvel;

namespace qvtest {
namespace {

// Keeps the open file in file_ so that TearDown can close it. A test that closes it itself must
// then open another one or set file_ to null, or it would be closed twice.
class KeywordReaderTest : public ReaderTest {
protected:
    // Opens a text as the reader's current file.
    std::FILE* open(const std::string& text)
    {
        // Binary mode matters here, since some cases contain "\r\n" and bytes that are no text,
        // which must reach the reader unchanged.
        file_ = std::fopen(write("words.txt", text).c_str(), "rb");
        EXPECT_NE(file_, nullptr);
        // The reader keeps its line, position and pushed-back word between calls. Without the
        // reset, the rest of an earlier file could be taken for the start of this one.
        reset_keyword_reader();
        return file_;
    }
    void TearDown() override
    {
        if (file_)
            std::fclose(file_);
        ReaderTest::TearDown();
    }
    // Every word of a text up to the end of the file: "word@line" joined by "|".
    std::string words(const std::string& text)
    {
        // Reads until a status other than 0 and then requires that status to be the end of the
        // file, so a read error cannot pass as a short list of words.
        std::FILE* f = open(text);
        std::string out;
        int rc = 0;
        while ((rc = read_word(f)) == 0)
            out += (out.empty() ? "" : "|") + current_word() + "@" + std::to_string(current_line());
        EXPECT_EQ(rc, kStatusEndOfFile);
        return out;
    }
    std::FILE* file_ = nullptr;
};

TEST_F(KeywordReaderTest, WordsAndLines)
{
    const std::string longComment = "! " + std::string(1500, 'c') + " still comment";
    const std::string longLine = std::string(1100, ' ') + "A";
    struct Case {
        std::string text;
        std::string words;
    } cases[] = {
        {"IR_LENGTH=8;\n", "IR_LENGTH@1|8@1|;@1"},
        {"A!B C !comment D\nE\n", "A!B@1|C@1|E@2"},
        {"abc;def ;;g\n", "abc@1|;@1|def@1|;@1|;@1|g@1"},
        {"\tx\t=y \r\n\r\n  ! comment\n\nz", "x@1|y@1|z@5"},
        // A comment line longer than the line buffer is skipped whole and counts as one line.
        {longComment + "\nX\n", "X@2"},
        {"A " + longComment + "\nX\n", "A@1|X@2"},
        // A long line is read in pieces; its words still belong to its line.
        {longLine + "\nB\n", "A@1|B@2"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(words(c.text), c.words) << c.text.substr(0, 40);
}

TEST_F(KeywordReaderTest, WordsStartingALine)
{
    std::FILE* f = open("a b\n  c\n");
    ASSERT_EQ(read_word(f), 0);
    EXPECT_TRUE(word_starts_line());
    ASSERT_EQ(read_word(f), 0);
    EXPECT_FALSE(word_starts_line());
    // True once the last word of the line is read, even though its line end is still to come.
    EXPECT_TRUE(line_used_up());
    ASSERT_EQ(read_word(f), 0);
    // The two blanks in front of "c" make no difference: the first word of a line starts it,
    // whatever its column.
    EXPECT_TRUE(word_starts_line());
    EXPECT_EQ(current_word(), "c");
}

TEST_F(KeywordReaderTest, SkipRestOfLine)
{
    std::FILE* f = open("a b c\nd " + std::string(1500, 'x') + " y\nz\n");
    ASSERT_EQ(read_word(f), 0);
    skip_rest_of_line();
    ASSERT_EQ(read_word(f), 0);
    EXPECT_EQ(current_word(), "d");
    skip_rest_of_line(); // the rest of a long line, over several pieces
    ASSERT_EQ(read_word(f), 0);
    EXPECT_EQ(current_word(), "z");
    EXPECT_EQ(current_line(), 3);
}

// Case is ignored. Some keywords match by their first letters, so "TES" and "TESTING" both give
// TEST, but "TRS" and "FRE" are too short for TRST and FREQ. Others, such as DESIGN and B, need
// the whole word. The long synchronization names win over the shorter match:
// "TEST_SYNCHRONIZATION" is T_SYNC and not TEST.
TEST_F(KeywordReaderTest, KeywordCodes)
{
    struct Case {
        std::string word;
        Keyword code;
    } cases[] = {
        {"IR_LENGTH", Keyword::IR_LENGTH},
        {"sample/preload", Keyword::SAMPLE_PRELOAD},
        {"TEST", Keyword::TEST},
        {"TESTING", Keyword::TEST},
        {"testname", Keyword::TEST},
        {"TES", Keyword::TEST},
        {"TE", Keyword::None},
        {"T_SYNC", Keyword::T_SYNC},
        {"TEST_SYNCHRONIZATION", Keyword::T_SYNC},
        {"L_SYNC", Keyword::L_SYNC},
        {"Loop_Synchronization", Keyword::L_SYNC},
        {"V_SYNC", Keyword::V_SYNC},
        {"VECTOR_SYNCHRONIZATION", Keyword::V_SYNC},
        {"WAIT", Keyword::WAIT},
        {"WAIT_AFTER_UPDATE", Keyword::WAIT},
        {"TAP12", Keyword::TAP},
        {"tap", Keyword::TAP},
        {"TCKX", Keyword::TCK},
        {"TDI", Keyword::TDI},
        {"tdo_pin", Keyword::TDO},
        {"TRST", Keyword::TRST},
        {"TRSTN", Keyword::TRST},
        {"TRS", Keyword::None},
        {"FREQ", Keyword::FREQ},
        {"frequency", Keyword::FREQ},
        {"FRE", Keyword::None},
        {"TAP" + std::string(40, '9'), Keyword::TAP},
        {"CAPTURE", Keyword::CAPTURE},
        {"INTER", Keyword::INTER},
        {"b", Keyword::B},
        {"Board", Keyword::None},
        {"(", Keyword::OpenBracket},
        {")", Keyword::CloseBracket},
        {";", Keyword::Semicolon},
        {"DESIGN", Keyword::DESIGN},
        {"DESIGNS", Keyword::None},
        {"END_CHANNEL", Keyword::END_CHANNEL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify_keyword(c.word), c.code) << c.word;
    // Gives the one fixed spelling of a keyword, whichever form or case the file used.
    EXPECT_STREQ(keyword_name(Keyword::SAMPLE_PRELOAD), "SAMPLE/PRELOAD");
    EXPECT_STREQ(keyword_name(Keyword::WAIT), "WAIT");
}

TEST_F(KeywordReaderTest, PushBackReturnsTheWordAndCodeOnce)
{
    std::FILE* f = open("END_CHANNEL next\n");
    Keyword k{};
    ASSERT_EQ(read_keyword(f, k), 0);
    push_back_word();
    // Cleared so that the code checked below can only come from the second read, which must return
    // the code together with the pushed-back word.
    k = Keyword::None;
    ASSERT_EQ(read_keyword(f, k), 0);
    EXPECT_EQ(k, Keyword::END_CHANNEL);
    ASSERT_EQ(read_keyword(f, k), 0);
    EXPECT_EQ(current_word(), "next");
    // An ordinary word is no error: the status is 0 and the code is None.
    EXPECT_EQ(k, Keyword::None);
    EXPECT_EQ(read_keyword(f, k), kStatusEndOfFile);
}

TEST_F(KeywordReaderTest, BracketedVectors)
{
    struct Case {
        std::string text;
        int maxLength;
        // Decides whether X and N may appear at all. When it is false they are refused even if
        // defX is 1, as "(10n1)" shows.
        bool allowX;
        // The value for dont_care_drive. With 0 the "xn" of "(hlxn)" is stored as "XX", and with 1
        // it is stored as "11", giving "1011". D and L become 0, and H and U become 1.
        int defX;
        int status;
        std::string vector;
        std::string console;
        std::string next; // the word after the vector
    } cases[] = {
        {"(0101\n1100)\nnext", 16, false, 0, 0, "01011100", "", "next"},
        {"( hlxn ) next", 4, true, 0, 0, "10XX", "", "next"},
        {"(hlxn) next", 4, true, 1, 0, "1011", "", "next"},
        {"(dLuN)", 4, true, 0, 0, "001X", "", ""},
        {"(hlxn)", 4, false, 0, 100, "", " Error line 1 :  illegal vector value\n", ""},
        {"(10n1)", 4, false, 1, 100, "", " Error line 1 :  illegal vector value\n", ""},
        {"(0120)", 4, true, 0, 100, "", " Error line 1 :  illegal vector value\n", ""},
        {"() next", 4, true, 0, 0, "", "", "next"},
        {"( ) next", 4, true, 0, 0, "", "", "next"},
        {"(01 10); next", 8, false, 0, 0, "0110", "", ";"},
        {"(01\n)", 8, false, 0, 0, "01", "", ""},
        {"0101)", 8, false, 0, 100, "", " Error line 1 :  opening bracket expected\n", ""},
        {"(010101)", 4, false, 0, 100, "",
         " Error line 1 :  closing bracket expected\n Error line 1 :  max data length exceeded before closing bracket found\n",
         ""},
        {"(01\n0101)", 4, false, 0, 100, "",
         " Error line 2 :  max data length exceeded before closing bracket found\n", ""},
        {"(0101", 8, false, 0, kStatusEndOfFile, "", "", ""},
        {"(", 8, false, 0, kStatusEndOfFile, "", "", ""},
        {"(01)", 65034, false, 0, 0, "01", "", ""},
        {"(01)", 65035, false, 0, 13, "", " memory allocation failed\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_options.dont_care_drive = c.defX;
        std::FILE* f = open(c.text);
        // Starts at -1 so that the length 0 expected for "()" has to come from the reader.
        int length = -1;
        const Captured r = capture([&] { return read_bracketed_vector(f, c.maxLength, c.allowX, length); });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.console, c.console);
        EXPECT_EQ(r.log, c.console);
        if (c.status == 0) {
            EXPECT_EQ(length, static_cast<int>(c.vector.size()));
            EXPECT_EQ(vector_buffer(), c.vector);
            // Reading must go on directly behind the closing bracket, so that for "(01 10); next"
            // the next word is ";". An empty entry means that nothing is checked.
            if (!c.next.empty()) {
                ASSERT_EQ(read_word(f), 0);
                EXPECT_EQ(current_word(), c.next);
            }
        }
        std::fclose(file_);
        // Set to null because the file is closed already and TearDown would otherwise close it
        // again.
        file_ = nullptr;
    }
}

// The buffer is sized by the limit passed in, not by the bits found: a single bit is read each
// time, yet the capacity changes. It grows when needed and does not shrink.
TEST_F(KeywordReaderTest, VectorBufferGrowsToTheLargestLengthAskedFor)
{
    int length = 0;
    EXPECT_EQ(vector_buffer_capacity(), 0u);
    ASSERT_EQ(read_bracketed_vector(open("(1)"), 10, false, length), 0);
    // A limit of 10 still gives a buffer of 3025, so small requests get a minimum size.
    EXPECT_EQ(vector_buffer_capacity(), 3025u);
    std::fclose(file_);
    ASSERT_EQ(read_bracketed_vector(open("(1)"), 5000, false, length), 0);
    // The limit of 5000 plus a tenth, 5500. The later request for 100 leaves this size in place,
    // even though opening a file resets the reader.
    EXPECT_EQ(vector_buffer_capacity(), 5500u);
    std::fclose(file_);
    ASSERT_EQ(read_bracketed_vector(open("(1)"), 100, false, length), 0);
    EXPECT_EQ(vector_buffer_capacity(), 5500u);

    // A long vector over many lines joins all its pieces.
    std::string text = "(";
    std::string bits;
    // 3000 lines of 8 bits make 24000, exactly the limit passed below, so the vector must fill its
    // limit without an error.
    for (int i = 0; i < 3000; ++i) {
        text += "0110 1001\n";
        bits += "01101001";
    }
    std::fclose(file_);
    ASSERT_EQ(read_bracketed_vector(open(text + ")"), 24000, false, length), 0);
    EXPECT_EQ(length, 24000);
    EXPECT_EQ(vector_buffer(), bits);
}

TEST_F(KeywordReaderTest, SkipBracketedValue)
{
    // The value may hold several words and run over a line end. The second text has the brackets
    // joined to a single word, and the third lacks the opening bracket and is refused.
    std::FILE* f = open("(a b\nc) next");
    ASSERT_EQ(skip_bracketed_value(f), 0);
    ASSERT_EQ(read_word(f), 0);
    EXPECT_EQ(current_word(), "next");
    std::fclose(file_);
    f = open("(abc) next");
    ASSERT_EQ(skip_bracketed_value(f), 0);
    ASSERT_EQ(read_word(f), 0);
    EXPECT_EQ(current_word(), "next");
    std::fclose(file_);
    f = open("abc)");
    const Captured r = capture([&] { return skip_bracketed_value(f); });
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.console, " Error line 1 :  opening bracket expected\n");
}

TEST_F(KeywordReaderTest, Numbers)
{
    // The plain conversion takes the leading number and ignores what follows, gives 0 when there
    // is none, and stops at the limits of int instead of overflowing.
    EXPECT_EQ(word_to_int("12abc"), 12);
    EXPECT_EQ(word_to_int("-7"), -7);
    EXPECT_EQ(word_to_int("x"), 0);
    EXPECT_EQ(word_to_int("99999999999999"), INT_MAX);
    EXPECT_EQ(word_to_int("-99999999999999"), INT_MIN);
    int v = 0;
    EXPECT_TRUE(word_to_int_strict("+25", v));
    EXPECT_EQ(v, 25);
    // The strict form accepts a sign but wants the whole word to be a number with at least one
    // digit, so "25k", "-" and an empty word are refused.
    EXPECT_FALSE(word_to_int_strict("25k", v));
    EXPECT_FALSE(word_to_int_strict("-", v));
    EXPECT_FALSE(word_to_int_strict("", v));
}

// Bytes that are no text (NUL, high bytes) and lines without a line end never upset the reader.
TEST_F(KeywordReaderTest, BinaryInput)
{
    std::string text;
    // 131 is odd, so i * 131 modulo 256 runs through all 256 byte values before it repeats. 5000
    // bytes cover them more than 19 times, including NUL, line ends and the characters with a
    // meaning.
    for (int i = 0; i < 5000; ++i)
        text += static_cast<char>((i * 131) % 256);
    std::FILE* f = open(text);
    int rc = 0;
    int n = 0;
    while ((rc = read_word(f)) == 0)
        ++n;
    EXPECT_EQ(rc, kStatusEndOfFile);
    // Makes sure that words were really read and the loop did not end at once.
    EXPECT_GT(n, 0);
}

} // namespace
} // namespace qvtest
