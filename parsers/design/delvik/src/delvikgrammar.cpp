// The PCCTS run time declares the token type enumeration itself before its headers, as here: this
// file serves both grammars and so knows neither grammar's tokens.
enum ANTLRTokenType { TER_HATES_CPP = 0, ITS_UTTER_GARBAGE, WITH_SOME_GOOD_IDEAS = 9999 };

#include "delvikgrammar.h"

#include <qvpccts/failure.h>

#include <QtCore/QObject>

namespace delvik {

QString tokenText(const ANTLRAbstractToken *token)
{
    // A missing token reads as the end of the input, so callers need no null test of their own.
    if (!token || int(token->getType()) == kEndOfFileToken)
        return QStringLiteral("END_OF_FILE");
    return QString::fromLatin1(token->getText());
}

namespace {

bool isQuoted(const QString &text)
{
    // The length test comes first: it keeps front() off an empty text and stops a lone quote from
    // counting as both the opening and the closing one.
    return text.size() >= 2 && text.front() == u'"' && text.back() == u'"';
}

bool isLoneQuote(const QString &text)
{
    return text.size() == 1 && text.front() == u'"';
}

} // namespace

QString unquote(const QString &text)
{
    if (isQuoted(text))
        return text.mid(1, text.size() - 2);
    if (isLoneQuote(text))
        return QLatin1String("");
    return text;
}

QString unquote(QString &&text)
{
    if (isQuoted(text))
        return text.mid(1, text.size() - 2);
    if (isLoneQuote(text))
        return QLatin1String("");
    return std::move(text);
}

QString syntaxErrorMessage(const QString &prefix, int line, const QString &token)
{
    // The three-argument arg() fills all places in one pass, so a "%2" inside the prefix or the
    // token stays as written.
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
    // A failure that cannot be recorded ends the parse by exception instead of being lost.
    if (!qvpccts::recordFailure(parser, k, arguments))
        runtimePanic();
}

void runtimePanic()
{
    // The exception unwinds through the recognizer to runParse(), which closes the file and turns
    // it into a message.
    throw QVDelvikFailure();
}

} // namespace delvik
