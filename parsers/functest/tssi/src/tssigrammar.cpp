// The PCCTS run time declares the token type enumeration itself before its headers, as here: this
// file serves both grammars and so knows neither grammar's tokens.
enum ANTLRTokenType { TER_HATES_CPP = 0, ITS_UTTER_GARBAGE, WITH_SOME_GOOD_IDEAS = 9999 };

#include "tssigrammar.h"

#include <QtCore/QObject>

namespace tssi {

void controlCharacter(DLGLexerBase &lexer)
{
    ++lexer.lexErrCount;
    const QString text = QObject::tr("Lexical Error: (Line %1) %2", "%1 = iLine %2 = strMsg")
                             .arg(QString::number(lexer.line()), QObject::tr("Illegal control character encountered"));
    // The text goes through "%s" so that a percent sign in a translation is not read as a format
    // directive. The temporary byte array lives until the call returns.
    lexer.printMessage(stderr, "%s\n", text.toLocal8Bit().constData());
    throw Message(2, text, QString());
}

// Unlike controlCharacter, this prints nothing: the text travels only in the exception, and
// parseSdf and parseSlf recognize its code and pass the text on as TokenTooLong.
void tokenTooLong(DLGLexerBase &lexer)
{
    ++lexer.lexErrCount;
    const QString text = QObject::tr("Lexical Error: (Line %1) %2", "%1 = iLine %2 = strMsg")
                             .arg(QString::number(lexer.line()), QObject::tr("Token longer than 1999 characters"));
    throw Message(kTokenTooLong, text, QString());
}

int FileInput::refill()
{
    // At the end m_next stays equal to m_end, so nextChar comes here again on further calls. The
    // flag answers them without another read.
    if (m_atEnd)
        return EOF;
    const std::size_t count = std::fread(m_block, 1, sizeof m_block, m_file);
    // A short block is delivered first. Only a read that brings no byte is examined for an error
    // or the end.
    if (count == 0) {
        if (std::ferror(m_file))
            throw Message(1, QStringLiteral("read error"), QString());
        m_atEnd = true;
        return EOF;
    }
    m_next = m_block;
    m_end = m_block + count;
    // The cast keeps byte 0xFF at 255; as a negative char it could be taken for EOF.
    return static_cast<unsigned char>(*m_next++);
}

void runtimePanic()
{
    throw Message(1, QStringLiteral("run time failure"), QString());
}

void reportSyntaxError(ANTLRParser &parser, QStringList &messages, SetWordType *expectedSet, int expectedToken)
{
    const ANTLRAbstractToken *current = parser.LT(1);
    const int line = current->getLine();
    const QString text = int(current->getType()) == kEndOfFileToken ? QStringLiteral("<eof>") : tokenText(current);
    ++parser.syntaxErrCount;

    QStringList expected;
    if (expectedSet) {
        // The members in increasing token number; sets of these grammars hold 32 token types.
        for (int type = 0; type < 32; ++type)
            if (expectedSet[type / 8] & (1u << (type % 8)))
                expected.append(QString::fromLatin1(parser.parserTokenName(type)));
    }
    // The single token counts only when the set is absent or has no members. A token number of 0
    // or less names nothing, which leads to the text without an expectation.
    if (expected.isEmpty() && expectedToken > 0)
        expected.append(QString::fromLatin1(parser.parserTokenName(expectedToken)));

    const QString lineText = QString::number(line);
    if (expected.isEmpty()) {
        // The strings are passed to one arg call, which replaces the markers in a single pass.
        // Token text that itself contains "%1" therefore stays as written.
        messages.append(QObject::tr("Syntax Error: (Line %1) Error at \"%2\"", "%1 = iLine %2 = strToken")
                            .arg(lineText, text));
    } else if (expected.size() < 2) {
        messages.append(QObject::tr("Syntax Error: (Line %1) Error at \"%2\" missing %3",
                                    "%1 = iLine %2 = strToken %3 = strToken")
                            .arg(lineText, text, expected.constFirst()));
    } else {
        messages.append(QObject::tr("Syntax Error: (Line %1) Error at \"%2\" missing in {%3}",
                                    "%1 = iLine %2 = strToken %3 = astrTokenList")
                            .arg(lineText, text, expected.join(QLatin1Char(' '))));
    }
}

void reportMissingTokens(ANTLRParser &parser, QStringList &messages, std::initializer_list<int> tokens)
{
    SetWordType set[4] = {0, 0, 0, 0};
    // Token 10, for example, sets bit 2 of element 1. The four elements cover tokens 0 to 31, so
    // the numbers passed in must stay below 32.
    for (int type : tokens)
        set[type / 8] |= SetWordType(1u << (type % 8));
    reportSyntaxError(parser, messages, set, 0);
}

quint32 toUnsigned32(const char *text)
{
    const char *p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    quint64 value = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (!overflow) {
            // The value before this step is at most 4294967295, so the result is at most
            // 42949672959 and cannot wrap in 64 bits. Once the limit is passed, later digits are
            // only skipped.
            value = value * 10 + quint64(*p - '0');
            if (value > 0xffffffffu)
                overflow = true;
        }
    }
    // This comes before the sign is applied, so "-4294967296" also gives 4294967295.
    if (overflow)
        return 0xffffffffu;
    const quint32 result = quint32(value);
    // "-1" gives 4294967295 and "-0" gives 0.
    return negative ? quint32(0u - result) : result;
}

} // namespace tssi
