// The BRC file's header: what the writers put out reads back as it went in, the file-name lines
// give their names, and a header that does not read is refused at the line where it fails; the TAP
// order after it reads back as written, whatever the line ends, and one that does not read is refused.
#include "quorvel/brcformat.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using quorvel::brc::BrcHeader;

// Each header is encoded, then decoded once with LF and once with CRLF line ends. The decoder must
// drop the carriage return but keep blanks at the end of the test line, as "IDENT  " shows.
TEST(BrcFormat, HeaderReadsBackAsWritten)
{
    struct Case {
        const char* what;
        int syntax;
        const char* testLine;
        const char* cnnLine;
    };
    const Case cases[] = {
        {"application test with a connection file", 5, "T1", "\"/b/board.cnn\""},
        {"infrastructure program and its kind words", 5, "INFRA NOTRST MULTID ", "NONE"},
        {"identification program, two blanks after the name", 5, "IDENT  ", "NONE"},
        {"syntax 4: no file-name lines", 4, "CAPTURE", "NONE"},
    };
    for (const Case& c : cases) {
        BrcHeader h;
        h.syntax = c.syntax;
        h.design_name = "BOARD";
        h.test_line = c.testLine;
        // Syntax 4 leaves both fields at their defaults, and the comparisons below expect the
        // decoder to leave them so too.
        if (c.syntax == 5) {
            h.gen_line = quorvel::brc::file_line("/b/board.gen");
            h.cnn_line = c.cnnLine;
        }
        // The extra line stands for what follows the header and shows below whether the decoder
        // read too far.
        const std::string text = quorvel::brc::encode_header(h) + "ORD\n";
        for (const bool crlf : {false, true}) {
            std::string file = text;
            // The insertion pushes the line feed from at to at + 1, so the search resumes at at +
            // 2. For "BOARD\n" on its own, CR goes to 5, LF moves to 6 and the search goes on from
            // 7; starting at 6 would find the same line feed for ever.
            if (crlf)
                for (std::size_t at = file.find('\n'); at != std::string::npos; at = file.find('\n', at + 2))
                    file.insert(at, "\r");
            std::istringstream in(file);
            BrcHeader back;
            ASSERT_TRUE(quorvel::brc::decode_header(in, back)) << c.what;
            EXPECT_EQ(back.syntax, c.syntax) << c.what;
            EXPECT_EQ(back.design_name, "BOARD") << c.what;
            EXPECT_EQ(back.test_line, c.testLine) << c.what;
            // The test name is the first word of the test line: "INFRA NOTRST MULTID " gives
            // "INFRA". Without a blank, find() returns npos and substr() takes the whole line.
            EXPECT_EQ(back.test_name, std::string(c.testLine).substr(0, std::string(c.testLine).find(' ')))
                << c.what;
            EXPECT_EQ(back.gen_line, h.gen_line) << c.what;
            // The loop does not set this field, so NONE is the default of BrcHeader in both
            // syntaxes.
            EXPECT_EQ(back.senthik_line, "NONE") << c.what;
            EXPECT_EQ(back.cnn_line, h.cnn_line) << c.what;
            std::string next;
            EXPECT_TRUE(std::getline(in, next)) << c.what;
            // getline() removes just the line feed, so the carriage return is still there in the
            // CRLF round.
            EXPECT_EQ(next, crlf ? "ORD\r" : "ORD") << c.what << ": the reader stops after the header";
        }
    }
    // A default header is syntax 5 with empty design and test lines and three NONE lines. It can
    // be written, though the next test shows that a design line without a word is refused on
    // reading.
    EXPECT_EQ(quorvel::brc::encode_header(BrcHeader{}), "__BRC_SYNTAX_VERSION_5\n\n\nNONE\nNONE\nNONE\n");
}

TEST(BrcFormat, MalformedHeaderIsRefused)
{
    // Each text has one defect. The blank design line stands among six lines, so a missing line
    // cannot be the cause; the empty test line uses syntax 4, whose header ends there; the last
    // text has five of the six lines syntax 5 needs.
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"empty file", ""},
        {"not a BRC file", "__SEQ_SYNTAX_VERSION_3.0\nBOARD\nT1\n"},
        {"a syntax this reader does not know", "__BRC_SYNTAX_VERSION_3.0\nBOARD\nT1\n"},
        {"design line without a word", "__BRC_SYNTAX_VERSION_5\n  \nT1\n\"g\"\nNONE\nNONE\n"},
        {"test line without a word", "__BRC_SYNTAX_VERSION_4\nBOARD\n\n"},
        {"ends before the connection file line", "__BRC_SYNTAX_VERSION_5\nBOARD\nT1\n\"g\"\n\"s\"\n"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        BrcHeader h;
        EXPECT_FALSE(quorvel::brc::decode_header(in, h)) << c.what;
    }
}

TEST(BrcFormat, FileNameLines)
{
    // The string literals are split after \xBC because a hex escape takes in every hex digit that
    // follows, and the f of "fung" is one. Only the outer quotes of a line come off, so ""x""
    // gives "x" with its own quotes. NONE means no file even inside quotes, while a lone quote
    // gives an empty name without counting as NONE.
    const struct {
        const char* line;
        const char* unquoted;
        const char* named; // empty: no file
        bool none;         // the line says NONE
    } cases[] = {
        {"\"/b/board.gen\"", "/b/board.gen", "/b/board.gen", false},
        {"\"C:\\b\\board.gen\" \t\r", "C:\\b\\board.gen", "C:\\b\\board.gen", false},
        {"NONE", "NONE", "", true},
        {"NONE \r", "NONE", "", true},
        {"\"NONE\"", "NONE", "", true},
        {"board.gen", "board.gen", "board.gen", false},
        // Names as users give them: read whole, every byte, blank and double quote kept.
        {"\"/b/Pr\xC3\xBC" "fung  \xE8\xA9\xA6.senthik\"", "/b/Pr\xC3\xBC" "fung  \xE8\xA9\xA6.senthik",
         "/b/Pr\xC3\xBC" "fung  \xE8\xA9\xA6.senthik", false},
        {"\"/b/say \"hi\".senthik\"\r", "/b/say \"hi\".senthik", "/b/say \"hi\".senthik", false},
        {"\"\"x\"\"", "\"x\"", "\"x\"", false},
        // An unended quote: the rest of the line (here nothing).
        {"\"", "", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quorvel::brc::unquoted(c.line), c.unquoted) << c.line;
        EXPECT_EQ(quorvel::brc::file_named(c.line), c.named) << c.line;
        EXPECT_EQ(quorvel::brc::names_no_file(c.line), c.none) << c.line;
        // Writing a name and reading it back must give the same name, inner quotes included. Lines
        // without a name have nothing to write.
        if (*c.named) {
            EXPECT_EQ(quorvel::brc::file_named(quorvel::brc::file_line(c.named)), c.named) << c.line;
        }
    }
    EXPECT_EQ(quorvel::brc::file_line("/b/t.senthik"), "\"/b/t.senthik\"");
}

// The words of a text as the readers of BRC files take them (blanks, tabs, CR and LF between).
bool readTapOrder(const std::string& text, std::vector<int>& taps)
{
    std::istringstream in(text);
    std::string word;
    // The stream operator skips all white space, so CR LF and LF look alike here; false means that
    // no word is left.
    const auto next = [&in](std::string& w) { return static_cast<bool>(in >> w); };
    // The start word is taken off first, because decode_tap_order() begins with the word after it.
    return next(word) && word == quorvel::brc::kTapOrderStart && quorvel::brc::decode_tap_order(next, taps);
}

// The orders cover an empty list, a single TAP, and lists out of numeric order, which must come
// back unsorted.
TEST(BrcFormat, TapOrderReadsBackAsWritten)
{
    const std::vector<std::vector<int>> orders = {{}, {1}, {3, 1, 2}, {200, 7}};
    for (const std::vector<int>& order : orders) {
        const std::string text = quorvel::brc::encode_tap_order(order);
        std::string crlf;
        for (const char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        // The third text goes on after END; its 2 would turn up as one more TAP if the decoder did
        // not stop there.
        for (const std::string& file : {text, crlf, text + "2\nEXTEST 4\n"}) {
            std::vector<int> back;
            EXPECT_TRUE(readTapOrder(file, back)) << file;
            EXPECT_EQ(back, order) << file;
        }
    }
    EXPECT_EQ(quorvel::brc::encode_tap_order({2, 1}), "ORD\n2\n1\nEND\n");
}

TEST(BrcFormat, MalformedTapOrderIsRefused)
{
    // Together with the 200 that the test above reads back, these cases fix the range at 1 to 200.
    // A word must be a number to its last character, so "1x" is refused and not read as 1.
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"ends before END", "ORD\n1\n2\n"},
        {"TAP 0", "ORD\n0\nEND\n"},
        {"a TAP above the highest", "ORD\n201\nEND\n"},
        {"a negative TAP", "ORD\n-1\nEND\n"},
        {"a word that is no number", "ORD\n1\nTAP2\nEND\n"},
        {"a number with letters after it", "ORD\n1x\nEND\n"},
    };
    for (const auto& c : cases) {
        std::vector<int> taps;
        EXPECT_FALSE(readTapOrder(c.text, taps)) << c.what;
    }
    std::vector<int> taps;
    EXPECT_TRUE(readTapOrder("ORD\n+4\nEND\n", taps));
    EXPECT_EQ(taps, std::vector<int>{4}) << "a plus sign, as the record numbers allow";
}

} // namespace
