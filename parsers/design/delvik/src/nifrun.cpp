// Runs the generated NIF recognizer over an open file.
#include "nifTokens.h"
#include "nifParser.h"
#include "nifLexer.h"
#include "ATokenBuffer.h"
#include "qvpccts/pooledtoken.h"

void nifParser::selectLexicalClass(const QString &version)
{
    static_cast<nifLexer *>(getLexer())->selectVersion(version);
}

namespace delvik {

QVGrammarOutcome runNifGrammar(QVNifParser *object, FILE *file)
{
    FileInput input(file);
    nifLexer lexer(&input, 2000);
    ANTLRTokenBuffer tokens(&lexer, 1, 50);
    qvpccts::PooledToken prototype; // tokens without a heap call each
    lexer.setToken(&prototype);
    nifParser parser(&tokens);
    lexer.setParser(&parser); // the lexer prints through the parser's hook
    parser.init();
    parser.nifFile(object);

    QVGrammarOutcome outcome;
    outcome.errors = parser.syntaxErrCount + lexer.lexErrCount;
    outcome.messages = parser.grammarMessages;
    return outcome;
}

} // namespace delvik
