// Runs the generated DIF/BIL/MIF recognizer over an open file, with the entry rule of the file kind.
#include "difbilTokens.h"
#include "difbilParser.h"
#include "difbilLexer.h"
#include "ATokenBuffer.h"
#include "qvpccts/pooledtoken.h"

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
    const QString separatorSet = QLatin1String(separators);
    // The texts of the next tokens, peeked only as far as the decision needs them.
    QString texts[3];
    bool peeked[3] = {false, false, false};
    auto text = [&](int k) -> const QString & {
        if (!peeked[k - 1]) {
            texts[k - 1] = delvik::tokenText(LT(k));
            peeked[k - 1] = true;
        }
        return texts[k - 1];
    };
    // The number of separator characters in a text, and the first of them.
    auto count = [&](const QString &t, QChar *found) {
        int n = 0;
        for (const QChar c : t) {
            if (separatorSet.contains(c)) {
                if (n == 0 && found)
                    *found = c;
                ++n;
            }
        }
        return n;
    };
    auto fail = [&](int k) {
        ANTLRAbstractToken *token = LT(k);
        throw QVDelvikFailure{delvik::syntaxErrorMessage(filePrefix, token->getLine(), delvik::tokenText(token))};
    };
    auto decide = [&](PinShape shape, QChar separator) {
        pinShape = shape;
        pinSeparator = separator;
        pinKind = 1 + int(QStringLiteral("-=>~").indexOf(separator));
    };

    QChar c;
    const int s1 = count(text(1), &c);
    if (s1 > 1)
        fail(1);
    if (s1 == 1) {
        if (text(1).startsWith(c))
            fail(1);
        if (!text(1).endsWith(c))
            return decide(PinJoined, c);
        if (count(text(2), nullptr) == 0)
            return decide(PinSplit, c);
        fail(2);
    }
    const int s2 = count(text(2), &c);
    if (s2 != 1)
        fail(3); // the third token is named, not the second
    if (!text(2).startsWith(c))
        fail(2);
    if (text(2).size() > 1)
        return decide(PinSplit, c);
    if (count(text(3), nullptr) == 0)
        return decide(PinSpaced, c);
    fail(3);
}
