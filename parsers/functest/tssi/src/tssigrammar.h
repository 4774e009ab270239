// Support of the two generated recognizers of lanthor (SDF and SLF): the input stream, the
// control-character stop, the syntax-error report and the number conversions.
//
// Included through the grammars' #header, after the grammar's own tokens header, so that the
// PCCTS headers see that grammar's token types.
#ifndef TSSI_TSSIGRAMMAR_H
#define TSSI_TSSIGRAMMAR_H

#include "AToken.h"
#include "AParser.h"
typedef ANTLRCommonToken ANTLRToken;
#include "ATokPtr.h"
#include "DLexerBase.h"

#include <tssi/qvitssidata.h>

#include <qvpccts/failure.h>

#include <QtCore/QHash>
#include <QtCore/QLatin1StringView>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdarg>
#include <cstdio>

namespace tssi {

// What ends a parse early: the lexical error of a control character (code 2), a token too long for
// the scanner (code 3), a read error of the file or a failure of the recognizer run time.
class Message
{
public:
    Message(int code, const QString &text, const QString &detail) : m_code(code), m_text(text), m_detail(detail) {}
    int code() const { return m_code; }
    const QString &text() const { return m_text; }
    const QString &detail() const { return m_detail; }

private:
    int m_code;
    QString m_text;
    QString m_detail;
};

// The end of the input is token 1 in both grammars.
constexpr int kEndOfFileToken = 1;

// The code of the Message that tokenTooLong throws.
constexpr int kTokenTooLong = 3;

// The characters of an open file, read a block at a time. A read error ends the parse instead
// of passing for the end of the file.
class FileInput : public DLGInputStream
{
public:
    explicit FileInput(FILE *file) : m_file(file) {}
    int nextChar() override
    {
        if (m_next < m_end)
            return static_cast<unsigned char>(*m_next++);
        return refill();
    }

private:
    // The next block's first character (out of line: the common case above stays small).
    int refill();

    FILE *m_file;
    bool m_atEnd = false;
    const char *m_next = nullptr;
    const char *m_end = nullptr;
    char m_block[16384];
};

// A control character: counts the lexical error, writes "Lexical Error: (Line %1) %2" to standard
// error through the print routine of the lexer's parser, and ends the parse.
[[noreturn]] void controlCharacter(DLGLexerBase &lexer);

// A token longer than the scanner's text buffer (1,999 characters): it would be cut there, and two
// long names would become one, so the parse ends with "Lexical Error: (Line %1) %2" naming the
// token's line (code 3; the reader hands the text to the caller's messages).
[[noreturn]] void tokenTooLong(DLGLexerBase &lexer);

// Failures of the recognizer run time (instead of its exit()).
[[noreturn]] void runtimePanic();

// The syntax-error report of both grammars. Counts the error and appends one of the three
// "Syntax Error" texts, naming the current lookahead token ("<eof>" at the end of the input) and
// what was expected (the set, else the single token), to messages.
void reportSyntaxError(ANTLRParser &parser, QStringList &messages, SetWordType *expectedSet,
                       int expectedToken);

// The same report with the expected set made of the given tokens.
void reportMissingTokens(ANTLRParser &parser, QStringList &messages, std::initializer_list<int> tokens);

// An unsigned 32-bit decimal number: optional sign, then the leading digits; no digit gives 0,
// a value beyond 4294967295 gives 4294967295; a minus sign negates modulo 2 to the 32nd.
quint32 toUnsigned32(const char *text);

// The text of a token as written, its bytes taken as Latin-1.
inline QString tokenText(const ANTLRAbstractToken *token)
{
    return QString::fromLatin1(token->getText());
}
inline QString tokenText(const ANTLRTokenPtr &token)
{
    return QString::fromLatin1(token->getText());
}

// The same text without copying it, valid while the token is: the rules that use it hold the
// token until they return.
inline QLatin1StringView textView(const ANTLRTokenPtr &token)
{
    return QLatin1StringView(token->getText());
}
// The text of a quoted token without its first and last character.
inline QLatin1StringView quotedTextView(const ANTLRTokenPtr &token)
{
    const QLatin1StringView text(token->getText());
    return text.sliced(1, text.size() - 2);
}

} // namespace tssi

// The FAIL() override of both parsers.
#define TSSI_RECORD_FAILURE                                                                       \
    void FAIL(int k, ...) override                                                                \
    {                                                                                             \
        va_list arguments;                                                                        \
        va_start(arguments, k);                                                                   \
        const bool recorded = qvpccts::recordFailure(*this, k, arguments);                        \
        va_end(arguments);                                                                        \
        if (!recorded)                                                                            \
            tssi::runtimePanic();                                                                 \
    }

#endif // TSSI_TSSIGRAMMAR_H
