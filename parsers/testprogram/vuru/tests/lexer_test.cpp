// The VURU lexer: numbers, words and keywords, name mode, strings, comments, line ends, and the
// keyword-file reader of the quick scans.
#include "vurutest.h"

#include "vurulexer.h"
#include "vurutokenreader.h"
#include "vurutree.h"
extern "C" {
#include "vuruyy.tab.h"
}

#include <clocale>
#include <cstring>

using namespace vurutest;

namespace {

// One token as the lexer hands it over.
struct Token {
    int code = 0;
    std::string value; // name or string text, number text
    // Stays 0, like radix, unless the token is a V_INTEGER; real is likewise filled for V_REAL
    // alone.
    int32_t integer = 0;
    int32_t radix = 0;
    double real = 0;
    std::string tokenText; // the lexer's token text buffer after the token
};

// Runs the lexer over text held in memory; nameModeAt lists the token indexes read in name mode.
class Lexer {
public:
    explicit Lexer(const std::string &input, int verbosity = 3) : context_(verbosity), input_(input)
    {
        // The stream reads straight from input_, so the string has to stay unchanged until fclose.
        // Passing the size, not relying on a terminator, lets a test put a NUL byte inside the
        // input.
        file_ = fmemopen(input_.data(), input_.size(), "r");
        VuruLexer_SetInput(&context_, file_);
        VuruLexer_Reset();
    }
    ~Lexer()
    {
        VuruLexer_CloseIncludes();
        // The lexer state is global and outlives this object, so it is detached from the context
        // and the stream before both are gone.
        VuruLexer_SetInput(nullptr, nullptr);
        if (file_)
            fclose(file_);
    }
    Token next(bool nameMode = false)
    {
        // Written on every call, so a plain next() reads in normal mode whatever the call before
        // it asked for.
        vuruLexer.nameMode = nameMode ? 1 : 0;
        Token token;
        token.code = VuruLexer_NextToken();
        // The token code decides which member of value may be read. Keywords and punctuation carry
        // none, which is why their Token has an empty value.
        if (token.code == V_NAME || token.code == V_STRING) {
            token.value = vuruLexer.value.text;
        } else if (token.code == V_INTEGER) {
            token.value = vuruLexer.value.number->text;
            token.integer = vuruLexer.value.number->value;
            token.radix = vuruLexer.value.number->radix;
        } else if (token.code == V_REAL) {
            token.real = *vuruLexer.value.real;
        }
        token.tokenText = vuruLexer.text;
        // The texts and numbers were copied into token above, so the lexer's own value can be
        // released here. Clearing the pointer afterwards keeps the global state from holding on to
        // released memory.
        VuruLexer_FreeValue(token.code, vuruLexer.value);
        vuruLexer.value.text = nullptr;
        return token;
    }
    std::vector<Token> all()
    {
        std::vector<Token> tokens;
        // Stops at 0, the end of the input, and also at the -1 of a refused token. The stopping
        // token is not in the result.
        for (Token t = next(); t.code > 0; t = next())
            tokens.push_back(t);
        return tokens;
    }
    Context context_;

private:
    std::string input_;
    FILE *file_ = nullptr;
};

struct NumberCase {
    const char *input;
    int code;
    int32_t value;
    int32_t radix;
    // Compared with both the value and the token text. Prefix and suffix letters are gone but a
    // sign stays: -0x10 gives "-10".
    const char *text;
};

TEST(VuruLexer, NumbersInTheirFiveNotations)
{
    // Three-valued numbers count in base 3 with x as 2: 1x0 is 1*9 + 2*3 + 0 = 15. A leading 0
    // means octal, so 0101 is 64 + 1 = 65 and a lone 0 has the octal radix too, but a minus sign
    // in front makes the number decimal: -017 is -17. In 019 the value stops before the 9 and is
    // 1, while the text keeps all three characters.
    const NumberCase cases[] = {
        {"0x1F", V_INTEGER, 31, VuruRadix_Hex, "1F"},
        {"0Xff", V_INTEGER, 255, VuruRadix_Hex, "ff"},
        {"-0x10", V_INTEGER, -16, VuruRadix_Hex, "-10"},
        {"0t1x0", V_INTEGER, 15, VuruRadix_ThreeValued, "1x0"},
        {"0T1X", V_INTEGER, 5, VuruRadix_ThreeValued, "1X"},
        {"101b", V_INTEGER, 5, VuruRadix_Binary, "101"},
        {"0b", V_INTEGER, 0, VuruRadix_Binary, "0"},
        {"-11B", V_INTEGER, -3, VuruRadix_Binary, "-11"},
        {"017", V_INTEGER, 15, VuruRadix_Octal, "017"},
        {"0101", V_INTEGER, 65, VuruRadix_Octal, "0101"},
        {"019", V_INTEGER, 1, VuruRadix_Octal, "019"},
        {"-017", V_INTEGER, -17, VuruRadix_Decimal, "-017"},
        {"42", V_INTEGER, 42, VuruRadix_Decimal, "42"},
        {"-5", V_INTEGER, -5, VuruRadix_Decimal, "-5"},
        {"0", V_INTEGER, 0, VuruRadix_Octal, "0"},
        // Hexadecimal values wrap at 32 bits rather than overflow.
        {"0x1FFFFFFFF", V_INTEGER, -1, VuruRadix_Hex, "1FFFFFFFF"},
    };
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(c.input);
        Lexer lexer(c.input);
        const Token t = lexer.next();
        EXPECT_EQ(t.code, c.code);
        EXPECT_EQ(t.integer, c.value);
        EXPECT_EQ(t.radix, c.radix);
        EXPECT_EQ(t.value, c.text);
        EXPECT_EQ(t.tokenText, c.text);
        // The end follows at once, which shows that the input was taken as one token; 019, for
        // example, is not split into 01 and 9.
        EXPECT_EQ(lexer.next().code, 0);
    }
}

TEST(VuruLexer, RealsAreReadInTheCLocale)
{
    // A decimal-comma locale must not change how a file's numbers read.
    const char *previous = std::setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale call may overwrite the string that the pointer refers to.
    const std::string saved = previous ? previous : "C";
    // Systems spell the same locale in different ways; the second spelling is tried only if the
    // first is refused.
    const bool commaLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8");
    const struct {
        const char *input;
        double value;
    } cases[] = {{"1.5e3", 1500}, {"2E-1", 0.2}, {".5", 0.5}, {".", 0}, {"3.25", 3.25}, {"-2.5", -2.5}, {"1e+2", 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        Lexer lexer(c.input);
        const Token t = lexer.next();
        EXPECT_EQ(t.code, V_REAL);
        // The checks in this loop are non-fatal on purpose of flow: an ASSERT would leave the test
        // before the locale is restored below.
        EXPECT_DOUBLE_EQ(t.real, c.value);
        EXPECT_EQ(lexer.next().code, 0);
    }
    std::setlocale(LC_ALL, saved.c_str());
    // The values have been checked by now. The skip just records that the comma case was not
    // exercised.
    if (!commaLocale)
        GTEST_SKIP() << "no decimal-comma locale on this machine; read in the C locale only";
}

TEST(VuruLexer, WordsKeywordsAndPunctuation)
{
    // A dash inside a word continues it, so a-b is one name, while a - b gives three tokens.
    // Keywords match in either case and with or without the @, and RST and UPD share their codes
    // with @RST and UPDATE.
    Lexer lexer("a-b a - b board @RST rst UPD update IEEE_1149.1-1990 jtag_v2_0 x.y/z~1 ( ) : ; , [ ] =");
    const std::vector<Token> tokens = lexer.all();
    const std::vector<std::pair<int, std::string>> expected = {
        {V_NAME, "a-b"}, {V_NAME, "a"}, {'-', ""}, {V_NAME, "b"}, {K_BOARD, ""}, {K_RST, ""}, {K_RST, ""},
        {K_UPDATE, ""}, {K_UPDATE, ""}, {K_IEEE_1149_1_1990, ""}, {K_JTAG_V2_0, ""}, {V_NAME, "x.y/z~1"},
        {'(', ""}, {')', ""}, {':', ""}, {';', ""}, {',', ""}, {'[', ""}, {']', ""}, {'=', ""}};
    // Fatal, because the loop below indexes expected by the positions in tokens.
    ASSERT_EQ(tokens.size(), expected.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tokens[i].code, expected[i].first);
        EXPECT_EQ(tokens[i].value, expected[i].second);
    }
}

TEST(VuruLexer, NameModeKeepsCaseAndStopsAfterOneToken)
{
    Lexer lexer("board board end Board");
    EXPECT_EQ(lexer.next().code, K_BOARD);
    const Token name = lexer.next(true);
    EXPECT_EQ(name.code, V_NAME);
    EXPECT_EQ(name.value, "board");    // the value keeps the case as written
    EXPECT_EQ(name.tokenText, "BOARD"); // the token text is upper-cased
    // END is still a keyword in name mode, unlike board just before it.
    EXPECT_EQ(lexer.next(true).code, K_END);
    EXPECT_EQ(lexer.next().code, K_BOARD); // name mode was cleared by the token before
}

TEST(VuruLexer, KeywordTable)
{
    // The lookup itself wants upper case: "board" gives 0 here, although the lexer returns K_BOARD
    // for it. 0 stands for no keyword, and a longer word such as BOARDS does not match on its
    // beginning. Dot, dash and underscore variants of the standard names lead to the same code.
    const struct {
        const char *spelling;
        int code;
    } cases[] = {{"VURU", K_VURU},   {"END", K_END},     {"@TAP", K_TAP},     {"TAP", K_TAP},
                 {"@PPA", K_PPA},    {"JTAG_V2.0", K_JTAG_V2_0}, {"IEEE_1149.1_1990", K_IEEE_1149_1_1990},
                 {"UPD", K_UPDATE},  {"FLASH", K_FLASH}, {"WHITESPACE", K_WHITESPACE}, {"YES", K_YES},
                 {"board", 0},       {"BOARDS", 0},      {"@", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(VuruKeyword_Lookup(c.spelling), c.code) << c.spelling;
}

TEST(VuruLexer, StringsCommentsAndDirectivesOutsideColumnOne)
{
    // Five tokens come out of this text. The * drops the rest of the first line, quotes included,
    // and the backslashes before the inner quotes of the first string do not reach its value.
    Lexer lexer("\"a \\\"q\\\" b\" * comment \"not a string\"\n x#y # w\n\"multi\nline\" \"open");
    const std::vector<Token> tokens = lexer.all();
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].code, V_STRING);
    EXPECT_EQ(tokens[0].value, "a \"q\" b");
    EXPECT_EQ(tokens[1].value, "x#y"); // '#' continues a word
    EXPECT_EQ(tokens[2].value, "w");   // a '#' in column 2 or later is skipped
    EXPECT_EQ(tokens[3].value, "multi\nline");
    EXPECT_EQ(tokens[4].code, V_STRING); // the end of the file ends a string
    EXPECT_EQ(tokens[4].value, "open");
    EXPECT_TRUE(lexer.context_.messages.empty());
}

TEST(VuruLexer, StringOfMaximumLengthAndOneMore)
{
    const std::string longest(5120, 'x');
    {
        // The braces end this instance, and with it its hold on the global lexer state, before the
        // next one is set up.
        Lexer lexer("\"" + longest + "\"");
        const Token t = lexer.next();
        EXPECT_EQ(t.code, V_STRING);
        EXPECT_EQ(t.value.size(), 5120u);
        EXPECT_TRUE(lexer.context_.messages.empty());
    }
    Lexer lexer("\n\"" + longest + "y\"");
    EXPECT_EQ(lexer.next().code, -1);
    ASSERT_EQ(lexer.context_.errors().size(), 1u);
    EXPECT_EQ(lexer.context_.errors()[0],
              "syntax error >> line 2\n            String exceeds max length (5120 characters)");
    // The limit holds for unquoted words too: 5121 characters give -1. This instance takes over
    // the global state; the one above is not read from again.
    Lexer word(std::string(5121, 'w'));
    EXPECT_EQ(word.next().code, -1);
}

TEST(VuruLexer, LineEnds)
{
    // A CR before a LF belongs to the line end; any other CR is a punctuation token.
    Lexer lexer("a\r\nb\rc\r\n\r\nd");
    std::vector<std::pair<int, int32_t>> seen;
    for (Token t = lexer.next(); t.code > 0; t = lexer.next())
        seen.push_back({t.code, vuruLexer.line});
    const std::vector<std::pair<int, int32_t>> expected = {
        {V_NAME, 1}, {V_NAME, 2}, {'\r', 2}, {V_NAME, 2}, {V_NAME, 4}};
    EXPECT_EQ(seen, expected);
}

TEST(VuruLexer, BytesAboveAsciiAndNulAreNotWords)
{
    // The space after \x01 ends the escape, which would otherwise take in the letters a and b as
    // hex digits. The NUL is added as a single character, since a literal would be cut off there.
    Lexer lexer(std::string("\xE9q\x01 ab") + '\0' + "cd");
    // The byte comes back as 233, not as a negative number that could be taken for an error code.
    EXPECT_EQ(lexer.next().code, 0xE9);
    EXPECT_EQ(lexer.next().value, "q");
    EXPECT_EQ(lexer.next().code, 0x01);
    EXPECT_EQ(lexer.next().value, "ab");
    EXPECT_EQ(lexer.next().code, 0); // a NUL byte reads as the end of the file
}

TEST(VuruLexer, NumberConversionsStopAtTheFirstForeignCharacter)
{
    // 101 is read and the 2 ends the number: 5. In the same way -0778 gives -(7*8 + 7) = -63, x2
    // gives 2 because x counts as 2, and an empty text gives 0.
    EXPECT_EQ(VuruNumber_Binary("1012"), 5);
    EXPECT_EQ(VuruNumber_Octal("-0778"), -63);
    EXPECT_EQ(VuruNumber_Hex("fFg1"), 255);
    EXPECT_EQ(VuruNumber_ThreeValued("x2"), 2);
    EXPECT_EQ(VuruNumber_Hex(""), 0);
}

TEST(VuruLexer, OuterIncludedFileThatChangedEndsTheInput)
{
    Folder folder;
    const std::string outer = folder.write("outer.vuru", "#include \"" + (folder.path() / "inner.vuru").string() +
                                                             "\"\nAFTER\n");
    folder.write("inner.vuru", "INNER\n");
    // A long temporary path would make the test fail for the wrong reason. The two file names have
    // the same length, so the check on outer covers inner as well.
    ASSERT_LE(outer.size(), 80u) << "include names hold at most 80 characters";
    Lexer lexer("#include \"" + outer + "\"\nMAIN\n");
    // Both directives are followed before the first token is returned, which is why the depth is
    // already 2.
    const Token inner = lexer.next();
    EXPECT_EQ(inner.value, "INNER");
    EXPECT_EQ(vuruLexer.depth, 2);
    // The outer included file is gone when the inner one ends: the input ends there.
    std::filesystem::remove(outer);
    EXPECT_EQ(lexer.next().code, 0);
    EXPECT_EQ(lexer.context_.errors(),
              std::vector<std::string>{"syntax error >> line 6\n            #include file " + outer + " has changed"});
    // The end is lasting: MAIN is still unread in the main text, yet it does not come out on a
    // further call.
    EXPECT_EQ(lexer.next().code, 0);
}

// ---- The keyword-file reader of the quick scans ----

TEST(VuruKeywordReader, ArrayLookupFromTheLastEntry)
{
    Folder folder;
    const std::string path = folder.write("words.txt", "alpha GAMMA 12 delta\n");
    // The first two entries differ in case alone and both match alpha. The entry for 12 is there
    // to show that a number is answered with -5 even if the table lists it.
    const TokenKeyword keywords[] = {{"ALPHA", 1}, {"alpha", 2}, {"gamma", 3}, {"12", 4}};
    Context context;
    TokenReader *reader = TokenReader_Create(&context, path.c_str(), nullptr, 1, keywords, 4, nullptr);
    ASSERT_NE(reader, nullptr);
    TokenReader_Reset(reader);
    char word[64];
    EXPECT_EQ(TokenReader_NextWord(&context, reader, word, sizeof word), 2);  // the later entry wins
    EXPECT_EQ(TokenReader_NextWord(&context, reader, word, sizeof word), 3);  // a lower-case keyword is found
    EXPECT_EQ(TokenReader_NextWord(&context, reader, word, sizeof word), -5); // digits never look up
    // -1 means a word without an entry; its text is then in the buffer. -2 below is the end of the
    // file.
    EXPECT_EQ(TokenReader_NextWord(&context, reader, word, sizeof word), -1);
    EXPECT_STREQ(word, "delta");
    EXPECT_EQ(TokenReader_NextWord(&context, reader, word, sizeof word), -2);
    TokenReader_Destroy(&context, reader);
    EXPECT_EQ(TokenReader_Create(&context, (folder.path() / "missing").c_str(), nullptr, 1, keywords, 4, nullptr),
              nullptr);
    EXPECT_TRUE(context.messages.empty()); // a file that cannot be opened is not reported here
}

TEST(VuruKeywordReader, CommentsAndDefaultExtension)
{
    Folder folder;
    folder.write("scan.vuru", "! a comment line\nCOMPONENT U1 ! rest\n");
    const TokenKeyword keywords[] = {{"COMPONENT", 7}};
    Context context;
    // The path is given without its extension; the file scan.vuru is found through the default
    // extension argument.
    TokenReader *reader = TokenReader_Create(&context, (folder.path() / "scan").c_str(), "vuru", 1, keywords, 1,
                                             nullptr);
    ASSERT_NE(reader, nullptr);
    // The comment mark is set before the first word is read, so the opening comment line is
    // already skipped and COMPONENT comes first.
    ASSERT_EQ(TokenReader_SetComment(&context, reader, "!", nullptr, 0), 1);
    TokenReader_Reset(reader);
    char word[64];
    EXPECT_EQ(TokenReader_NextWord(&context, reader, word, sizeof word), 7);
    EXPECT_EQ(TokenReader_NextWord(&context, reader, word, sizeof word), -1);
    EXPECT_STREQ(word, "U1");
    // The end follows U1 directly, so the mark also drops the rest of a line that began with
    // words.
    EXPECT_EQ(TokenReader_NextWord(&context, reader, word, sizeof word), -2);
    TokenReader_Destroy(&context, reader);
}

} // namespace
