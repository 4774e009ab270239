// The generated recognizers of the three helpers parse good input and report bad input.
#include "assign_sink.h"
#include "calc_support.h"

extern "C" {
#include "AssignLexer.h"
#include "AssignParser.h"
}

// PCCTS headers need the token types first.
#include "PairsTokens.h"
#include "PairsParser.h"
#include "PairsLexer.h"
#include "ATokenBuffer.h"
#include "DLexerBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

struct AssignSink {
    std::map<std::string, int> values;
};

// A name that is assigned twice keeps its last value, since the map entry is overwritten.
extern "C" void assignSinkAdd(AssignSink *sink, const char *name, int value)
{
    sink->values[name] = value;
}

namespace {

struct AssignResult {
    std::map<std::string, int> values;
    unsigned errors;
};

// Runs lexer and parser over the text and returns copies of the collected values, so the result
// outlives the sink, which lives on this stack frame.
AssignResult parseAssign(const std::string &text)
{
    AssignSink sink;
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew((pANTLR3_UINT8)text.c_str(), ANTLR3_ENC_8BIT,
                                                       (ANTLR3_UINT32)text.size(), (pANTLR3_UINT8) "text");
    pAssignLexer lexer = AssignLexerNew(input);
    pANTLR3_COMMON_TOKEN_STREAM tokens = antlr3CommonTokenStreamSourceNew(ANTLR3_SIZE_HINT, TOKENSOURCE(lexer));
    pAssignParser parser = AssignParserNew(tokens);
    // The default error display prints to stderr; count only.
    parser->pParser->rec->displayRecognitionError = [](pANTLR3_BASE_RECOGNIZER, pANTLR3_UINT8 *) {};
    lexer->pLexer->rec->displayRecognitionError = [](pANTLR3_BASE_RECOGNIZER, pANTLR3_UINT8 *) {};
    // The sink has to be in place before the start rule runs, as the parser hands its assignments
    // over during the parse.
    parser->sink = &sink;
    parser->program(parser);
    // Lexer and parser count their errors separately, so the sum catches a bad character as well
    // as a bad statement. Both counts are read before the recognizers are freed.
    unsigned errors = parser->pParser->rec->state->errorCount + lexer->pLexer->rec->state->errorCount;
    // Freed in reverse order of creation, because each object refers to the one made before it.
    parser->free(parser);
    tokens->free(tokens);
    lexer->free(lexer);
    input->close(input);
    return {sink.values, errors};
}

TEST(GrammarHelpers, Antlr3GrammarParsesAndReportsErrors)
{
    AssignResult good = parseAssign("a = 1;\nbeta=22 ;");
    EXPECT_EQ(good.errors, 0u);
    EXPECT_EQ(good.values, (std::map<std::string, int>{{"a", 1}, {"beta", 22}}));

    // In turn: no value, no closing semicolon, no name, and two good statements followed by a
    // broken one.
    for (const char *bad : {"a = ;", "a = 1", "= 3;", "a = 1; b = 2; c"}) {
        SCOPED_TRACE(bad);
        EXPECT_GT(parseAssign(bad).errors, 0u);
    }
}

struct PairsResult {
    std::vector<std::pair<std::string, int>> pairs;
    int errors;
};

PairsResult parsePairs(const std::string &text)
{
    DLGStringInput input(text.c_str());
    PairsLexer lexer(&input);
    ANTLRTokenBuffer buffer(&lexer, 1);
    ANTLRToken eofToken;
    // The lexer makes its tokens from this one, so it is set before the parser asks for input.
    lexer.setToken(&eofToken);
    PairsParser parser(&buffer);
    parser.init();
    parser.file();
    return {parser.pairs, parser.errors};
}

TEST(GrammarHelpers, PcctsGrammarParsesAndReportsErrors)
{
    PairsResult good = parsePairs("speed : 10;\nwidth:3;");
    EXPECT_EQ(good.errors, 0);
    ASSERT_EQ(good.pairs.size(), 2u);
    EXPECT_EQ(good.pairs[0], (std::pair<std::string, int>{"speed", 10}));
    EXPECT_EQ(good.pairs[1], (std::pair<std::string, int>{"width", 3}));

    // In turn: no colon, a word where the number belongs, no name, no closing semicolon.
    for (const char *bad : {"speed 10;", "speed : x;", ": 3;", "speed : 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_GT(parsePairs(bad).errors, 0);
    }
}

// Read position of calclex, which moves it forward; set it to a new text before each calcparse.
const char *g_calcText;
std::string g_calcError;

TEST(GrammarHelpers, ByaccGrammarParsesAndReportsErrors)
{
    struct {
        const char *text;
        int result;
        bool ok;
    } cases[] = {{"1+2+39", 42, true}, {"7", 7, true}, {"1++2", 0, false}, {"+", 0, false}, {"", 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        g_calcText = c.text;
        g_calcError.clear();
        // Cleared so that a result left by the case before cannot pass for this one.
        calcResult = 0;
        int rc = calcparse();
        EXPECT_EQ(rc == 0, c.ok);
        EXPECT_EQ(g_calcError.empty(), c.ok);
        if (c.ok) {
            EXPECT_EQ(calcResult, c.result);
        }
    }
}

} // namespace

// The byacc parser's lexer and error hook.
extern "C" {
#include "calc.tab.h"
int calcResult;
// Splits the text into numbers and single characters: "1+2+39" gives NUM, '+', NUM, '+', NUM and
// then 0.
int calclex(void)
{
    while (*g_calcText == ' ')
        ++g_calcText;
    // Token 0 tells a yacc parser that the input has ended. The position stays on the terminator,
    // so a further call gives 0 again.
    if (!*g_calcText)
        return 0;
    if (*g_calcText >= '0' && *g_calcText <= '9') {
        int value = 0;
        // Builds the number digit by digit: for "39" value goes 0, 3, 3 * 10 + 9 = 39.
        while (*g_calcText >= '0' && *g_calcText <= '9')
            value = value * 10 + (*g_calcText++ - '0');
        calclval = value;
        return NUM;
    }
    // Any other character is its own token code, as yacc grammars expect for literals such as '+'.
    return *g_calcText++;
}
void calcerror(const char *message)
{
    g_calcError = message;
}
}
