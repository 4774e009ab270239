// Runs the generated DIF/BIL/MIF recognizer over an open file, with the entry rule of the file kind.
#include "difbilTokens.h"
#include "difbilParser.h"
#include "difbilLexer.h"
#include "ATokenBuffer.h"
#include "qvpccts/pooledtoken.h"

#include <cstring>

namespace delvik {

QVGrammarOutcome runDifbilGrammar(DifbilEntry entry, QVDifParser *dif, QVBilParser *bil, QVMifParser *mif, FILE *file)
{
    FileInput input(file);
    difbilLexer lexer(&input, 2000);
    ANTLRTokenBuffer tokens(&lexer, 1, 50);
    qvpccts::PooledToken prototype; // tokens without a heap call each
    lexer.setToken(&prototype);
    difbilParser parser(&tokens);
    lexer.setParser(&parser); // the lexer prints through the parser's hook
    parser.init();
    switch (entry) {
    case DifbilEntry::Dif:
        parser.difFile(dif);
        break;
    case DifbilEntry::Bil:
        parser.bilFile(bil);
        break;
    case DifbilEntry::Mif:
        parser.mifFile(mif);
        break;
    }

    QVGrammarOutcome outcome;
    outcome.errors = parser.syntaxErrCount + lexer.lexErrCount;
    outcome.messages = parser.grammarMessages;
    return outcome;
}

} // namespace delvik

void difbilParser::decidePinShape(const char *separators)
{
    // The texts of the next tokens as written (what tokenText() gives, in bytes), peeked only as
    // far as the decision needs them. Separators are ASCII, so bytes decide as characters would.
    const char *texts[3] = {nullptr, nullptr, nullptr};
    auto text = [&](int k) -> const char * {
        if (!texts[k - 1]) {
            ANTLRAbstractToken *token = LT(k);
            texts[k - 1] = !token || int(token->getType()) == delvik::kEndOfFileToken ? "END_OF_FILE" : token->getText();
        }
        return texts[k - 1];
    };
    auto isSeparator = [&](char c) { return c != '\0' && std::strchr(separators, c) != nullptr; };
    // The number of separator characters in a text, and the first of them.
    auto count = [&](const char *t, char *found) {
        int n = 0;
        for (; *t; ++t) {
            if (isSeparator(*t)) {
                if (n == 0 && found)
                    *found = *t;
                ++n;
            }
        }
        return n;
    };
    auto fail = [&](int k) {
        ANTLRAbstractToken *token = LT(k);
        throw QVDelvikFailure{delvik::syntaxErrorMessage(filePrefix, token->getLine(), delvik::tokenText(token))};
    };
    auto decide = [&](PinShape shape, char separator) {
        pinShape = shape;
        pinSeparator = QLatin1Char(separator);
        pinKind = 1 + int(std::strchr("-=>~", separator) - "-=>~");
    };
    auto startsWith = [](const char *t, char c) { return t[0] == c; };
    auto endsWith = [](const char *t, char c) {
        const std::size_t size = std::strlen(t);
        return size > 0 && t[size - 1] == c;
    };

    char c = 0;
    const int s1 = count(text(1), &c);
    if (s1 > 1)
        fail(1);
    if (s1 == 1) {
        if (startsWith(text(1), c))
            fail(1);
        if (!endsWith(text(1), c))
            return decide(PinJoined, c);
        if (count(text(2), nullptr) == 0)
            return decide(PinSplit, c);
        fail(2);
    }
    const int s2 = count(text(2), &c);
    if (s2 != 1)
        fail(3); // the third token is named, not the second
    if (!startsWith(text(2), c))
        fail(2);
    if (std::strlen(text(2)) > 1)
        return decide(PinSplit, c);
    if (count(text(3), nullptr) == 0)
        return decide(PinSpaced, c);
    fail(3);
}
