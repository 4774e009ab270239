// Runs the generated SDF recognizer over an open file.
#include "sdfTokens.h"
#include "sdfParser.h"
#include "sdfLexer.h"
#include "ATokenBuffer.h"
#include "qvpccts/pooledtoken.h"

#include "tssiparse.h"

#include <sys/stat.h>

namespace tssi {

SdfOutcome parseSdf(FILE *file, QString &version)
{
    FileInput input(file);
    sdfLexer lexer(&input, 2000);
    ANTLRTokenBuffer tokens(&lexer, 1, 50);
    qvpccts::PooledToken prototype; // tokens without a heap call each
    lexer.setToken(&prototype);
    sdfParser parser(&tokens);
    lexer.setParser(&parser); // the lexer prints through the parser's hook
    parser.init();
    struct stat info;
    if (fstat(fileno(file), &info) == 0)
        parser.expectFileSize(info.st_size);
    try {
        parser.file();
    } catch (const Message &stop) {
        // A version line read before the stop has set the version.
        if (parser.versionRead)
            version = parser.version;
        if (stop.code() == kTokenTooLong)
            throw TokenTooLong{stop.text()};
        throw;
    } catch (...) {
        if (parser.versionRead)
            version = parser.version;
        throw;
    }
    if (parser.versionRead)
        version = parser.version;

    SdfOutcome outcome;
    outcome.completed = parser.completed;
    outcome.errors = parser.syntaxErrCount;
    if (parser.completed) {
        outcome.nets.swap(parser.parsedNets);
        outcome.messages.swap(parser.parsedMessages);
    }
    return outcome;
}

} // namespace tssi
