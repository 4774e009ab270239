// The SENTHIK lexer through the exported senthikLexerNew: token numbers, longest match, comments,
// line ends; and the token-name table that senthikParserNew installs.
extern "C" {
#include "senthikLexer.h"
#include "senthikParser.h"
}

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Tokens = std::vector<std::pair<unsigned, std::string>>;

// The default-channel tokens of a text, as (number, text), without the end of input.
Tokens lex(const std::string& text)
{
    std::string buffer = text; // the stream reads the bytes in place
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(reinterpret_cast<pANTLR3_UINT8>(buffer.data()), ANTLR3_ENC_8BIT,
                                                       static_cast<ANTLR3_UINT32>(buffer.size()),
                                                       reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>("text")));
    psenthikLexer lexer = senthikLexerNew(input);
    EXPECT_NE(lexer, nullptr);
    Tokens tokens;
    pANTLR3_TOKEN_SOURCE source = TOKENSOURCE(lexer);
    // Caps the loop at 1000 tokens, so a lexer that never delivers the end of input makes the
    // comparison fail instead of hanging the test.
    for (int guard = 0; guard < 1000; ++guard) {
        pANTLR3_COMMON_TOKEN token = source->nextToken(source);
        if (token->type == ANTLR3_TOKEN_EOF)
            break;
        // Hidden tokens stay out of the result, but a token other than white space or a comment on
        // that channel fails the test here.
        if (token->channel == HIDDEN) {
            EXPECT_TRUE(token->type == SENTHIK_TOKEN_WS || token->type == SENTHIK_TOKEN_SL_COMMENT);
            continue;
        }
        // stop points at the last byte, not behind it: for "100" the difference is 2 and the
        // length 3. The text is copied because start and stop point into buffer, which ends with
        // this function.
        tokens.emplace_back(token->type, std::string(reinterpret_cast<const char*>(token->start),
                                                     static_cast<size_t>(token->stop - token->start + 1)));
    }
    lexer->free(lexer);
    input->close(input);
    return tokens;
}

// The longest match decides: "configs" is the plain word 5 although it begins with keyword 11, and
// "DATA(" stays one word, while ";" ends a word. Keywords depend on case, so config, CONFIG and
// Config have the numbers 11, 12 and 13, and "coNFig" is a plain word. Three LF give two tokens,
// the first with two of them.
TEST(SenthikLexer, EdgeCases)
{
    struct Case {
        const char* text;
        Tokens tokens;
    } cases[] = {
        {"FREQ=100", {{58, "FREQ"}, {59, "="}, {5, "100"}}},
        {"FREQ = 100", {{58, "FREQ"}, {59, "="}, {5, "100"}}},
        {"config Config\tCONFIG configs", {{11, "config"}, {13, "Config"}, {12, "CONFIG"}, {5, "configs"}}},
        {"coNFig DATA( end_map! CONFIG;x", {{5, "coNFig"}, {5, "DATA("}, {5, "end_map!"}, {12, "CONFIG"}, {68, ";"}, {5, "x"}}},
        {"a!b", {{5, "a!b"}}},
        {"x !comment ;", {{5, "x"}}},
        {"!! N", {{34, "!!"}, {5, "N"}}},
        {"!!\nA", {{5, "A"}}},               // the comment takes the LF
        {"!\nA", {{5, "A"}}},                // likewise a lone "!"
        {"!!\r\nA", {{4, "\n"}, {5, "A"}}},  // with CR LF only the CR
        {"!!", {{34, "!!"}}},
        {"\r\n\r\n", {{4, "\r\n"}, {4, "\r\n"}}},
        {"\n\n\n", {{4, "\n\n"}, {4, "\n"}}},
        {"+5", {{5, "+5"}}},
        {"+ 5", {{76, "+"}, {5, "5"}}},
        {"(01\n10)x;", {{6, "(01\n10)x"}, {68, ";"}}},
        {"( a = \"b\" )=\"", {{6, "( a = \"b\" )=\""}}},
        {"\"name\"", {{69, "\""}, {5, "name"}, {69, "\""}}},
        {"\xe4\xf6\xfc (\xff)", {{5, "\xe4\xf6\xfc"}, {6, "(\xff)"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lex(c.text), c.tokens);
    }
}

TEST(SenthikLexer, EveryLiteralHasItsNumber)
{
    // Each quoted literal of the token file, lexed on its own and followed by a blank.
    std::ifstream file(SENTHIK_TOKENS_FILE);
    ASSERT_TRUE(file.good());
    std::string line;
    int literals = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] != '\'')
            continue;
        // The last "=" separates the number, since the literal may itself be one: in '='=59 it is
        // at index 3, which leaves the one character at index 1 as the literal and 59 as the
        // number.
        const size_t equals = line.rfind('=');
        std::string literal = line.substr(1, equals - 2);
        if (literal == "\\'")
            literal = "'";
        const unsigned number = static_cast<unsigned>(std::stoul(line.substr(equals + 1)));
        SCOPED_TRACE(literal);
        // The blank ends the word and is hidden, so exactly one token is expected.
        EXPECT_EQ(lex(literal + " "), (Tokens{{number, literal}}));
        ++literals;
    }
    // Catches a token file whose literals were lost, which the loop alone would accept; a literal
    // added to the grammar changes this number.
    EXPECT_EQ(literals, 132);
}

TEST(SenthikLexer, UnclosedBracketTakesTheRestOfTheInput)
{
    testing::internal::CaptureStderr();
    // No ")" follows, so "(abc", the line end and "USE a" give no token at all and the list ends
    // after x.
    const Tokens tokens = lex("x (abc\nUSE a");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tokens, (Tokens{{5, "x"}}));
    EXPECT_FALSE(printed.empty()); // the run time reports lexical errors itself
    testing::internal::CaptureStderr();
    EXPECT_EQ(lex("x !"), (Tokens{{5, "x"}}));
    // Ends the capture begun above; the text itself is not examined.
    testing::internal::GetCapturedStderr();
}

TEST(SenthikParserConstructor, TokenNameTable)
{
    std::string empty;
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(reinterpret_cast<pANTLR3_UINT8>(empty.data()), ANTLR3_ENC_8BIT, 0,
                                                       reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>("empty")));
    psenthikLexer lexer = senthikLexerNew(input);
    pANTLR3_COMMON_TOKEN_STREAM tokens = antlr3CommonTokenStreamSourceNew(ANTLR3_SIZE_HINT, TOKENSOURCE(lexer));
    psenthikParser parser = senthikParserNew(tokens);
    ASSERT_NE(parser, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(parser->getGrammarFileName()), "senthik.g");
    // The table is indexed by token number, with literals in their single quotes and named tokens
    // without: 59 is '=' in quotes, 4 is SENTHIK_TOKEN_NL.
    pANTLR3_UINT8* names = parser->pParser->rec->state->tokenNames;
    const std::pair<int, const char*> expected[] = {
        {0, "<invalid>"}, {3, "<UP>"}, {4, "SENTHIK_TOKEN_NL"}, {8, "SENTHIK_TOKEN_WS"}, {9, "'include'"},
        {34, "'!!'"}, {59, "'='"}, {66, "'CTRL'"}, {67, "'ctrl'"}, {69, "'\"'"}, {70, "'OPERATION'"},
        {76, "'+'"}, {137, "'Ryby'"}, {140, "'END_RYBY'"},
    };
    for (const auto& [number, name] : expected)
        EXPECT_STREQ(reinterpret_cast<const char*>(names[number]), name) << number;
    // Freed in reverse order of creation, because each object refers to the one made before it.
    parser->free(parser);
    tokens->free(tokens);
    lexer->free(lexer);
    input->close(input);
}

} // namespace
