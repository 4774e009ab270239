// The PCCTS run time declares the token type enumeration itself before its headers, as here: this
// file serves both grammars and so knows neither grammar's tokens.
enum ANTLRTokenType { TER_HATES_CPP = 0, ITS_UTTER_GARBAGE, WITH_SOME_GOOD_IDEAS = 9999 };

#include "delvikgrammar.h"

#include <QtCore/QObject>

namespace delvik {

QString tokenText(const ANTLRAbstractToken *token)
{
    if (!token || int(token->getType()) == kEndOfFileToken)
        return QStringLiteral("END_OF_FILE");
    return QString::fromLatin1(token->getText());
}

QString unquote(const QString &text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    if (text == QLatin1String("\""))
        return QLatin1String("");
    return text;
}

QString syntaxErrorMessage(const QString &prefix, int line, const QString &token)
{
    return QObject::tr("%1 (Line %2): Syntax Error at '%3'", "%1 = strFilePrefix %2 = iLine %3 = strToken")
        .arg(prefix, QString::number(line), token);
}

void controlCharacter(DLGLexerBase &lexer)
{
    ++lexer.lexErrCount;
    const QString text = QObject::tr("Lexical Error: (Line %1) %2", "%1 = iLine %2 = strMsg")
                             .arg(QString::number(lexer.line()), QObject::tr("Illegal control character encountered"));
    lexer.printMessage(stderr, "%s", text.toLocal8Bit().constData());
    throw QVDelvikFailure();
}

void recordFailure(ANTLRParser &parser, int k, va_list arguments)
{
    constexpr int kMaxLookahead = 20;
    if (k < 1 || k > kMaxLookahead)
        runtimePanic();
    SetWordType *sets[kMaxLookahead];
    for (int i = 0; i < k; ++i)
        sets[i] = va_arg(arguments, SetWordType *);
    SetWordType **missSet = va_arg(arguments, SetWordType **);
    ANTLRChar **missText = va_arg(arguments, ANTLRChar **);
    _ANTLRTokenPtr *badToken = va_arg(arguments, _ANTLRTokenPtr *);
    ANTLRChar **badText = va_arg(arguments, ANTLRChar **);
    int *errorDepth = va_arg(arguments, int *);

    auto inSet = [](int type, const SetWordType *set) {
        return (set[type / 8] & (1u << (type % 8))) != 0;
    };
    int i = 1;
    while (i <= k && inSet(int(parser.LT(i)->getType()), sets[i - 1]))
        ++i;
    if (i > k) {
        // Each token fits its position, but the sequence matches no alternative.
        *missSet = nullptr;
        *errorDepth = k;
        i = 1;
    } else {
        *missSet = sets[i - 1];
        *errorDepth = i == 1 ? 1 : k;
    }
    *badToken = parser.LT(i);
    *missText = (*badToken)->getText();
    *badText = (*badToken)->getText();
}

void runtimePanic()
{
    throw QVDelvikFailure();
}

} // namespace delvik
