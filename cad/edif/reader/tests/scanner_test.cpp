// The scanner over small files: tokens with their values, lines and construct-stack depths, and
// the messages it gives.
#include "edif_test_support.h"

#include <cstring>

using namespace ediftest;

namespace {

// Holds what one read of a file leaves behind. scanStream copies the strings and counts out before
// it frees the context, so the results of two reads can be compared once both are over. The depth
// in a token string is the one after the token: in "(cell x)" the keyword is written with #1 and
// its ENDMARKER with #0.
struct Scan {
    std::vector<std::string> tokens; // "<kind>[ <value>]@<line>#<construct depth>"
    std::vector<std::string> messages;
    int errors = 0;
    int warnings = 0;
};

// Turns the token just read into one string. The value, line and depth come from the scanner's
// shared state, not from arguments, so this has to run after the eKit_lex call that returned the
// kind and before the next one.
std::string describe(int kind)
{
    // Skips the "TK_" prefix, so "TK_cell" becomes "cell". A kind without a name must not get
    // here: edif_token_name(0) is null, which is why the callers stop their loops at 0 first.
    std::string out = edif_token_name(kind) + 3;
    if (kind == TK_IDENTIFIER || kind == TK_STRING)
        out += std::string(" ") + (edif_token_value.text ? edif_token_value.text : "<none>");
    else if (kind == TK_INTEGER)
        out += " " + std::to_string(edif_token_value.value);
    return out + "@" + std::to_string(edif_scanner_line()) + "#" + std::to_string(edif_construct_depth());
}

// Runs one whole scan: reset the totals, start, set the input, read to the end, finish, close. It
// takes over the file and closes it, so callers must not use it afterwards. With form set, the
// scanner is put into its form state by hand before the first token instead of getting there
// through the text.
Scan scanStream(FILE *file, bool form = false)
{
    Context context;
    Scan scan;
    // The totals read back at the end belong to the process, not to the context made here, so
    // counts from an earlier scan have to be cleared first.
    edif_reset_totals();
    edif_scanner_start(&context);
    edif_scanner_input(file);
    if (form)
        edif_scanner_form(1);
    // Kind 0 ends the loop. It stands for the end of the input and also for a stop after a fatal
    // error, so a short token list has to be read together with the messages.
    for (int kind; (kind = eKit_lex(&context)) != 0;)
        scan.tokens.push_back(describe(kind));
    // At the end the token text is empty rather than that of the last token, and one more call
    // still returns 0 instead of starting to read again.
    EXPECT_STREQ(edif_scanner_text(), "");
    EXPECT_EQ(eKit_lex(&context), 0) << "end of input stays";
    edif_scanner_finish(&context);
    // A failed open only records a test failure in the callers and then goes on, so a null pointer
    // can reach this point; fclose must not be given one.
    if (file)
        std::fclose(file);
    // The messages are copied out while the context is still in use; it is freed below and is gone
    // when the function returns.
    scan.messages = context.texts();
    scan.errors = edif_error_total();
    scan.warnings = edif_warning_total();
    edif_free_all(&context);
    return scan;
}

Scan scanFile(const std::string &path, bool form = false)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    // The ASSERT macros return without a value and so work only in void functions; this one
    // returns a Scan, hence EXPECT.
    EXPECT_NE(file, nullptr) << path;
    return scanStream(file, form);
}

// The text is taken by value because fmemopen wants a writable buffer that lives as long as the
// stream. The copy lasts until scanStream has closed the file. The size is passed along, so NUL
// bytes within the text are read as data and do not end it.
Scan scanText(std::string text, bool form = false)
{
    FILE *file = fmemopen(text.data(), text.size(), "rb");
    EXPECT_NE(file, nullptr);
    return scanStream(file, form);
}

// One row of the table: a fixture file, the state to start in and what the scan must give. Rows
// are filled by position, so a new field has to be added to each row in the same place.
struct Case {
    const char *file;
    bool form;
    std::vector<std::string> tokens;
    std::vector<std::string> messages;
    // Counted apart from the messages, because the numbers can differ: the notice about
    // unsupported characters is two messages but one warning, so nul_byte.edf has four messages
    // and three warnings.
    int errors;
    int warnings;
};

// The order of tokens and messages is part of what is expected. Some rows hold rules that are easy
// to miss. A closing parenthesis at depth 0 still gives ENDMARKER and leaves the depth at 0, as
// the second of two in a row in constant_expected.edf does. A string with no closing quote gives
// neither a token nor a message. An error need not end the scan: constant_expected.edf reports
// three and still delivers tokens up to the last ENDMARKER.
const Case kCases[] = {
    {"keyword_open.edf", false,
     {"edif@2#1", "IDENTIFIER x@2#1", "ENDMARKER@2#0", "edif@3#1", "ENDMARKER@4#0", "edif@4#1", "ENDMARKER@4#0"},
     {}, 0, 0},
    {"longest_match.edf", false,
     {"cellRef@1#1", "IDENTIFIER x@1#1", "ENDMARKER@1#0", "e@1#1", "INTEGER 1@1#1", "INTEGER 2@1#1", "ENDMARKER@1#0",
      "overlapDistance@1#1", "ENDMARKER@1#0", "figureGroupObject@1#1", "IDENTIFIER X@1#1", "ENDMARKER@1#0"},
     {}, 0, 0},
    {"form_word.edf", false, {"form@1#1", "INTEGER 1@1#1", "ENDMARKER@1#0"}, {}, 0, 0},
    {"invalid_keyword.edf", false, {"cell@1#1", "IDENTIFIER x@1#0", "ENDMARKER@1#0"},
     {"line 1: Syntax error, invalid keyword '123'\n"}, 1, 0},
    {"keyword_expected.edf", false, {},
     {"line 1: Syntax error, keyword expected '(' read\n", "line 1: Syntax error, keyword expected ')' read\n"}, 2, 0},
    {"ampersand.edf", false, {"IDENTIFIER abc@1#0", "IDENTIFIER @1#0", "IDENTIFIER _9@1#0"}, {}, 0, 0},
    {"integers.edf", false,
     {"INTEGER 0@1#0", "INTEGER -2147483648@1#0", "INTEGER 7@1#0", "INTEGER 12@1#0", "IDENTIFIER ab@1#0"},
     {"line 1: Integer '2147483648' not between INT_MIN (-2147483648) and INT_MAX (2147483647)\n"}, 1, 0},
    {"ascii_codes.edf", false,
     {"STRING aABb@1#0", "STRING _@1#0", "STRING xy@1#0", "STRING @1#0", "STRING c@1#0"},
     {"line 1: Invalid ascii value '300' (ascii range 0 - 127), ignored\n"}, 0, 1},
    {"string_newline.edf", false, {"STRING abcd@2#0", "IDENTIFIER x@2#0"},
     {"line 2: String contains 'newline', ignored\n"}, 0, 1},
    {"ascii_newline.edf", false, {"STRING aAb@2#0"},
     {"line 2: Ascii value contains 'newline', ignored\n",
      "line 4: Text enclosed by '%' characters must represent a (series of) ascii value(s)\n"},
     1, 1},
    {"quote_in_codes.edf", false, {"STRING ab@1#0"},
     {"line 1: Invalid ascii value '\"', ignored\n",
      "line 1: Text enclosed by '%' characters must represent a (series of) ascii value(s)\n"},
     1, 1},
    {"constant_expected.edf", false,
     {"cellType@1#1", "GENERIC@1#1", "ENDMARKER@1#0", "cellType@1#1", "IDENTIFIER GENERIC@1#1", "ENDMARKER@1#0",
      "ENDMARKER@1#0", "cellType@1#1", "EDIF_ERROR_CONSTANT@1#1", "cellType@1#1", "GENERIC@1#1",
      "IDENTIFIER X@1#1", "ENDMARKER@1#0"},
     {"line 1: Syntax error, constant expected '(' read\n", "line 1: Syntax error, invalid constant '\"'\n",
      "line 1: Syntax error, invalid keyword '\"'\n"},
     3, 0},
    {"unsupported_character.edf", false,
     {"STRING a_b@1#0", "IDENTIFIER c_d@1#0", "EDIF_ERROR@1#0", "STRING _@1#0"},
     {"line 1: Unsupported character is replaced by an underscore\n",
      "     All following unsupported character(s) are also replaced by an underscore\n"},
     0, 1},
    {"unterminated_string.edf", false, {"cell@1#1"}, {}, 0, 0},
    {"lone_cr.edf", false, {"IDENTIFIER a@1#0", "EDIF_ERROR@1#0", "IDENTIFIER c@1#0"}, {}, 0, 0},
    {"nul_byte.edf", false,
     {"IDENTIFIER a@1#0", "EDIF_ERROR@1#0", "STRING xy@1#0", "EDIF_ERROR@1#0", "STRING _@1#0"},
     {"line 1: Invalid string character '', ignored\n", "line 1: Unsupported character is replaced by an underscore\n",
      "     All following unsupported character(s) are also replaced by an underscore\n",
      "line 1: Invalid string character '', ignored\n"},
     0, 3},
    {"form_states.edf", true,
     {"form@1#1", "IDENTIFIER x@1#1", "INTEGER 1@1#1", "STRING sA@1#1", "form@1#2", "IDENTIFIER y@1#2",
      "ENDMARKER@1#1", "EDIF_ERROR@1#1", "ENDMARKER@1#0", "IDENTIFIER z@1#0"},
     {}, 0, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.file;
}

class ScannerFiles : public testing::TestWithParam<Case> {};

TEST_P(ScannerFiles, TokensAndMessages)
{
    const Case &c = GetParam();
    const Scan scan = scanFile(fixture(c.file), c.form);
    // The four checks use EXPECT, so one wrong list does not hide the others; tokens and messages
    // together usually show where a scan went astray.
    EXPECT_EQ(scan.tokens, c.tokens);
    EXPECT_EQ(scan.messages, c.messages);
    EXPECT_EQ(scan.errors, c.errors);
    EXPECT_EQ(scan.warnings, c.warnings);
}

// The function at the end makes the test name from the file name. GoogleTest accepts only letters,
// digits and underscores there and wants the names to be distinct, so a file can have one row
// only.
INSTANTIATE_TEST_SUITE_P(Edif, ScannerFiles, testing::ValuesIn(kCases), [](const auto &info) {
    std::string name = info.param.file;
    // Cuts from the first dot on: "lone_cr.edf" becomes "lone_cr". A name without a dot would make
    // erase throw, as find then returns npos.
    name.erase(name.find('.'));
    return name;
});

TEST(EdifScanner, MessagesOfKindsAreDeliveredWithTheirSeverity)
{
    // Errors arrive as errors (kind 0, level 1), warnings as warnings (kind 1, level 2).
    Context context;
    FILE *file = std::fopen(fixture("constant_expected.edf").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    edif_scanner_start(&context);
    edif_scanner_input(file);
    // The tokens do not matter here; reading to the end is what makes the scanner send its
    // messages to the context.
    while (eKit_lex(&context) != 0) {
    }
    edif_scanner_finish(&context);
    std::fclose(file);
    // Without this check an empty list would skip the loop below and its checks would pass unseen.
    ASSERT_FALSE(context.messages.empty());
    for (const Message &m : context.messages) {
        EXPECT_EQ(m.kind, EngineMessage_Error);
        EXPECT_EQ(m.level, 1);
    }
    // The context keeps its own count, which must agree with the three errors the table expects
    // for the same file.
    EXPECT_EQ(context.counters.errorCount, 3);
    edif_free_all(&context);
}

TEST(EdifScanner, CrLfLineEndsReadLikeLf)
{
    Folder folder;
    const std::string lf = readFile(fixture("line_ends.edf"));
    std::string crlf;
    // Puts a carriage return before each line feed and copies the rest, so "a\nb" becomes "a\r\nb"
    // and the two files differ in nothing else.
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Scan a = scanFile(folder.write("lf.edf", lf));
    const Scan b = scanFile(folder.write("crlf.edf", crlf));
    EXPECT_EQ(b.tokens, a.tokens);
    EXPECT_EQ(b.messages, a.messages);
    // Comparing the two scans would not notice a mistake they share, so one of them is also held
    // against fixed text. The line numbers, here and in the last token, show that a CR LF pair
    // counts as one line.
    EXPECT_EQ(a.messages, std::vector<std::string>{"line 5: String contains 'newline', ignored\n"});
    ASSERT_FALSE(a.tokens.empty());
    EXPECT_EQ(a.tokens.back(), "ENDMARKER@6#0");

    // The file is read in pieces: a line end whose carriage return ends a piece reads the same, and
    // so does a lone carriage return there.
    for (size_t padding = 8185; padding <= 8195; ++padding) {
        SCOPED_TRACE(padding);
        const std::string blank(padding, ' ');
        // With a padding of 8191 the carriage return is the last of the first 8,192 bytes and the
        // line feed the first of the next piece. The paddings around it put the pair wholly before
        // or after that point.
        EXPECT_EQ(scanFile(folder.write("split.edf", blank + "\r\nb\r\n")).tokens,
                  scanFile(folder.write("whole.edf", blank + "\nb\n")).tokens);
        EXPECT_EQ(scanFile(folder.write("lone.edf", blank + "\r c")).tokens,
                  scanFile(folder.write("early.edf", "\r " + blank + "c")).tokens);
    }
}

// The prefixes lead the scanner to plain text, a string, the place after "(", the codes within a
// string, and the first two again in a form. With 256 neighbours in two orders each, that makes
// 3,072 pairs of scans.
TEST(EdifScanner, NulBytesReadLikeAnyOtherCharacterThatStartsNoToken)
{
    // A NUL byte is scanned as 0x01 is, before and after every byte, in each state it can meet: the
    // same tokens and as many messages (their texts end at the NUL).
    const std::vector<std::pair<std::string, bool>> contexts = {{"", false}, {"\"", false}, {"(", false},
                                                                {"\"%1 ", false}, {"", true}, {"\"", true}};
    for (const auto &[before, form] : contexts) {
        for (int b = 0; b < 256; ++b) {
            for (const bool nulFirst : {true, false}) {
                const char other = static_cast<char>(b);
                // The braces build a string of exactly two characters. A C string would end at the
                // NUL and lose it.
                const auto pair = [&](char nul) { return nulFirst ? std::string{nul, other} : std::string{other, nul}; };
                SCOPED_TRACE(testing::Message() << "after '" << before << "'" << (form ? " in a form" : "") << ", byte "
                                                << b << (nulFirst ? " after" : " before") << " the NUL");
                // The " z" after the pair shows the state the scanner is left in: z must come out,
                // or be swallowed, in the same way for both bytes.
                const Scan nul = scanText(before + pair('\0') + " z", form);
                const Scan one = scanText(before + pair('\1') + " z", form);
                ASSERT_EQ(nul.tokens, one.tokens);
                ASSERT_EQ(nul.messages.size(), one.messages.size());
                ASSERT_EQ(nul.errors, one.errors);
                ASSERT_EQ(nul.warnings, one.warnings);
            }
        }
    }
}

TEST(EdifScanner, LongTokens)
{
    Folder folder;
    const std::string a300(300, 'a');
    Scan scan = scanFile(folder.write("ident.edf", a300 + " b"));
    // Of the 300 letters the first 255 are kept. The other 45 are dropped and do not come back as
    // a second identifier, while the message still quotes the whole name.
    EXPECT_EQ(scan.tokens,
              (std::vector<std::string>{"IDENTIFIER " + std::string(255, 'a') + "@1#0", "IDENTIFIER b@1#0"}));
    EXPECT_EQ(scan.messages,
              std::vector<std::string>{"line 1: Identifier '" + a300 + "' exceeds maximum length (255)\n"});
    EXPECT_EQ(scan.errors, 1);

    // A token longer than the input buffer is read whole; its message is cut to 1,023 characters.
    const std::string huge(20000, 'z');
    scan = scanFile(folder.write("huge.edf", "(9" + huge + " x) y"));
    // The construct with the bad keyword is skipped up to its closing parenthesis, so x gives no
    // token, and y is read at depth 0.
    EXPECT_EQ(scan.tokens, std::vector<std::string>{"IDENTIFIER y@1#0"});
    ASSERT_EQ(scan.messages.size(), 1u);
    EXPECT_EQ(scan.messages[0].size(), 1023u);
    EXPECT_EQ(scan.messages[0].rfind("line 1: Syntax error, invalid keyword '9zzz", 0), 0u);
}

TEST(EdifScanner, TokenTextStartsAfterTheBlanksBeforeIt)
{
    // Blanks and the parenthesis before a keyword are read with the token but are not its text; a
    // string's text is its closing quote.
    Context context;
    Folder folder;
    FILE *file = std::fopen(folder.write("texts.edf", "  (cell x  \"a b\"\t12 ( view) &y (VIEW  -3\n  )\"%65%\")")
                                .c_str(),
                            "rb");
    ASSERT_NE(file, nullptr);
    edif_scanner_start(&context);
    edif_scanner_input(file);
    std::vector<std::string> texts, tokens;
    for (int kind; (kind = eKit_lex(&context)) != 0;) {
        // The text is fetched before the next token is read, in step with describe, so both lists
        // have one entry per token and can be read side by side.
        texts.push_back(edif_scanner_text());
        tokens.push_back(describe(kind));
    }
    // The text keeps the spelling of the file where the token does not: "&y" is the identifier y,
    // and "VIEW" is the keyword view. The last string has the value A, the character with code 65,
    // but its text is the quote.
    EXPECT_EQ(texts, (std::vector<std::string>{"cell", "x", "\"", "12", "view", ")", "&y", "VIEW", "-3", ")", "\"",
                                               ")"}));
    EXPECT_EQ(tokens, (std::vector<std::string>{"cell@1#1", "IDENTIFIER x@1#1", "STRING a b@1#1", "INTEGER 12@1#1",
                                                "view@1#2", "ENDMARKER@1#1", "IDENTIFIER y@1#1", "view@1#2",
                                                "INTEGER -3@1#2", "ENDMARKER@2#1", "STRING A@2#1", "ENDMARKER@2#0"}));
    edif_scanner_finish(&context);
    std::fclose(file);
    edif_free_all(&context);
}

TEST(EdifScanner, DirectPathReadsTheTokensOfTheRules)
{
    // Every kind of token the direct path takes, and the near misses it leaves to the rules: keywords
    // in any case, a keyword followed by more word characters, "form", a word that is no keyword,
    // a blank after "(", identifiers up to and past 255 characters, signs without digits, an
    // integer out of range, strings with codes, line ends and no closing quote, odd characters.
    // Each token is put across the end of the first piece read, so that every one of them is also
    // met where the buffer's text ends.
    const std::string sample = "(edif (CELLREF x) (portRefX &p) (port_ 1) (form 2) (foo 3) ( cell 4)\n"
                               "\t(cellType GENERIC) (viewType\tnetlist) (pt +12 -7 -x + 2147483648 00)\n"
                               "(string \"a b!\" \"\" \"%65%\" \"c\nd\" ) (instance " +
                               std::string(255, 'i') + " " + std::string(256, 'j') +
                               ") #[ (9x) (Joined) )\n(\"tail";
    Folder folder;
    for (size_t padding = 8192 - sample.size(); padding <= 8192; ++padding) {
        SCOPED_TRACE(padding);
        // The smallest padding makes the sample end exactly at byte 8,192 and the largest makes it
        // begin right after that, so the boundary passes through each position of the sample. The
        // sample must stay shorter than 8,192 bytes: the unsigned subtraction would wrap and the
        // loop would not run.
        const std::string path = folder.write("mixed.edf", std::string(padding, ' ') + sample);
        // The switch is not part of a scan and outlasts the start of the next one. It is set back
        // to 1 before the assertions, so a failure that leaves the test early does not leave the
        // direct path off for later tests.
        edif_scanner_direct(0);
        const Scan rules = scanFile(path);
        edif_scanner_direct(1);
        const Scan direct = scanFile(path);
        ASSERT_EQ(direct.tokens, rules.tokens);
        ASSERT_EQ(direct.messages, rules.messages);
        ASSERT_EQ(direct.errors, rules.errors);
        ASSERT_EQ(direct.warnings, rules.warnings);
    }
    // The loop shows only that both ways agree. This scan, without padding, holds the direct path
    // against fixed tokens and a fixed number of errors.
    const Scan scan = scanFile(folder.write("mixed.edf", sample));
    // Must stop the test if it fails, since begin() + 8 below would run past the end of a shorter
    // list.
    ASSERT_GE(scan.tokens.size(), 8u);
    // "(portRefX &p)" gives the keyword portRef and then the identifier X, because the longest
    // keyword at the start of the word is split off.
    EXPECT_EQ(std::vector<std::string>(scan.tokens.begin(), scan.tokens.begin() + 8),
              (std::vector<std::string>{"edif@1#1", "cellRef@1#2", "IDENTIFIER x@1#2", "ENDMARKER@1#1", "portRef@1#2",
                                        "IDENTIFIER X@1#2", "IDENTIFIER p@1#2", "ENDMARKER@1#1"}));
    EXPECT_EQ(scan.errors, 4);
}

TEST(EdifScanner, AliasesNameKeywords)
{
    Context context;
    Folder folder;
    FILE *file = std::fopen(folder.write("alias.edf", "(PART x)(&part)(parts)").c_str(), "rb");
    edif_scanner_start(&context);
    // Aliases are kept outside the context, so they are cleared before the test and again after
    // it; otherwise "part" would stay a keyword in later scans.
    edif_alias_clear();
    ASSERT_EQ(edif_alias_add(&context, "part", TK_cell), 0);
    EXPECT_EQ(edif_alias_kind("Part"), TK_cell);
    // The lookup covers the added names only: a built-in keyword gives 0 here although the scanner
    // knows it.
    EXPECT_EQ(edif_alias_kind("cell"), 0);
    edif_scanner_input(file);
    std::vector<std::string> tokens;
    for (int kind; (kind = eKit_lex(&context)) != 0;)
        tokens.push_back(describe(kind));
    // The alias matches in any case and also after an ampersand, and yields the token of the
    // keyword it stands for. It has to be the whole word: "parts" is not split into "part" and "s"
    // but comes out as form.
    EXPECT_EQ(tokens, (std::vector<std::string>{"cell@1#1", "IDENTIFIER x@1#1", "ENDMARKER@1#0", "cell@1#1",
                                                "ENDMARKER@1#0", "form@1#1", "ENDMARKER@1#0"}));
    edif_scanner_finish(&context);
    edif_alias_clear();
    std::fclose(file);
    edif_free_all(&context);
}

TEST(EdifScanner, EveryFileStartsWithItsOnceOnlyWarningsArmed)
{
    // The second file is read the same way as the first: warnings first, not the fatal error.
    Folder folder;
    const std::string path = folder.write("codes.edf", "\"%x%\" \"%\xe9%\" y");
    const std::vector<std::string> expected = {
        "line 1: Invalid ascii value 'x', ignored\n",
        "line 1: Unsupported character is replaced by an underscore\n",
        "     All following unsupported character(s) are also replaced by an underscore\n",
        "line 1: Text enclosed by '%' characters must represent a (series of) ascii value(s)\n"};
    for (int read = 1; read <= 2; ++read) {
        // In one read "%x%" uses up the warning about invalid codes. The byte 0xE9 then brings the
        // notice about the underscore, and as that is no code either, the fatal error follows. It
        // ends the scan, so y is never read and the empty first string is the only token.
        const Scan scan = scanFile(path);
        EXPECT_EQ(scan.messages, expected) << "read " << read;
        EXPECT_EQ(scan.tokens, std::vector<std::string>{"STRING @1#0"}) << "read " << read;
    }
}

// Keyword kinds run without gaps from EDIF_FIRST_KEYWORD in the order of the table, so a keyword's
// place in the table fixes its kind. Both tables hold one more entry than their count, an empty
// string that marks the end.
TEST(EdifScanner, KeywordAndConstantTables)
{
    EXPECT_STREQ(edif_keyword_table[0], "acLoad");
    EXPECT_STREQ(edif_keyword_table[EDIF_KEYWORD_COUNT - 1], "viewType");
    EXPECT_STREQ(edif_keyword_table[EDIF_KEYWORD_COUNT], "");
    EXPECT_EQ(EDIF_KEYWORD_COUNT, 235);
    EXPECT_EQ(EDIF_CONSTANT_COUNT, 55);
    EXPECT_STREQ(edif_constant_table[EDIF_CONSTANT_COUNT], "");
    // Each keyword and constant has its token kind, named after it.
    for (int i = 0; i < EDIF_KEYWORD_COUNT; ++i)
        EXPECT_EQ(std::string(edif_token_name(EDIF_FIRST_KEYWORD + i)), std::string("TK_") + edif_keyword_table[i]);
    EXPECT_STREQ(edif_token_name(TK_GENERIC), "TK_GENERIC");
    EXPECT_STREQ(edif_token_name(TK_viewName), "TK_viewName");
    EXPECT_EQ(edif_token_name(0), nullptr);
}

} // namespace

namespace {

TEST(EdifScanner, ReadFailureIsFatal)
{
    // A folder opens for reading but cannot be read.
    Folder folder;
    const std::string path = folder.write("probe", "");
    // The path of a file just written, cut at its last slash, is the folder itself. Opening it
    // succeeds and the first read fails, which is the case wanted here.
    const std::string dir = path.substr(0, path.rfind('/'));
    const Scan scan = scanFile(dir);
    EXPECT_TRUE(scan.tokens.empty());
    EXPECT_EQ(scan.messages, std::vector<std::string>{"line 1: read() in flex scanner failed\n"});
    EXPECT_EQ(scan.errors, 1);
}

} // namespace
