// Runs the generated SLF recognizer over an open file.
#include "slfTokens.h"
#include "slfParser.h"
#include "slfLexer.h"
#include "ATokenBuffer.h"
#include "qvpccts/pooledtoken.h"

#include "tssiparse.h"

namespace tssi {

// The locals are declared in the order of their dependence, so they are destroyed in reverse and
// no object outlives one it points to.
SlfOutcome parseSlf(FILE *file, qint32 width)
{
    FileInput input(file);
    slfLexer lexer(&input, 2000);
    ANTLRTokenBuffer tokens(&lexer, 1, 50);
    qvpccts::PooledToken prototype; // tokens without a heap call each
    lexer.setToken(&prototype);
    slfParser parser(&tokens);
    lexer.setParser(&parser);
    parser.init();
    parser.width = width;
    try {
        parser.file();
    } catch (const Message &stop) {
        // Codes 1 and 2 go on as the same Message.
        if (stop.code() == kTokenTooLong)
            throw TokenTooLong{stop.text()};
        throw;
    }

    SlfOutcome outcome;
    outcome.errors = parser.syntaxErrCount;
    // Statements are handed over even when errors is above zero, so the caller has to look at that
    // count.
    outcome.statements.swap(parser.parsedStatements);
    outcome.messages.swap(parser.parsedMessages);
    return outcome;
}

} // namespace tssi
