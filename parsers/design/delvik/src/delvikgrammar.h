// Support of the two generated recognizers (NIF, and DIF/BIL/MIF): token texts, the input stream,
// the control-character stop and syntax-error messages.
//
// Included through the grammars' #header, after the grammar's own tokens header, so that the PCCTS
// headers see that grammar's token types.
#ifndef DELVIK_DELVIKGRAMMAR_H
#define DELVIK_DELVIKGRAMMAR_H

#include "AToken.h"
#include "AParser.h"
typedef ANTLRCommonToken ANTLRToken;
#include "ATokPtr.h"
#include "DLexerBase.h"

#include "delvikparser.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace delvik {

// The end of the input is token 1 in both grammars; PCCTS stops its resynchronisation there.
constexpr int kEndOfFileToken = 1;

// The characters of a file, read in large blocks and handed out one by one. A read error ends the
// parse as a failure instead of passing for the end of the file.
class FileInput : public DLGInputStream
{
public:
    explicit FileInput(FILE *file) : m_file(file), m_buffer(new char[kBlock]) {}
    int nextChar() override
    {
        if (m_next != m_end)
            return static_cast<unsigned char>(*m_next++);
        return refill();
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;

    int refill()
    {
        if (m_atEnd)
            return EOF;
        const std::size_t size = std::fread(m_buffer.get(), 1, kBlock, m_file);
        if (size == 0) {
            if (std::ferror(m_file))
                throw QVDelvikFailure();
            m_atEnd = true;
            return EOF;
        }
        m_next = m_buffer.get();
        m_end = m_next + size;
        return static_cast<unsigned char>(*m_next++);
    }

    FILE *m_file;
    std::unique_ptr<char[]> m_buffer;
    const char *m_next = nullptr;
    const char *m_end = nullptr;
    bool m_atEnd = false;
};

// Recent short texts, so that a text that recurs (a pin or a device name) becomes one
// shared string instead of a new one each time. Direct-mapped: a text takes the slot of its hash
// from the one that was there. Empty and longer texts are made as usual.
class TextShare
{
public:
    static constexpr qsizetype kLongest = 16;

    TextShare() : m_slots(kSlots) {}

    // QString::fromLatin1(text), shared when short.
    QString fromLatin1(const char *text)
    {
        const qsizetype size = qsizetype(std::strlen(text));
        if (size == 0 || size > kLongest)
            return QString::fromLatin1(text, size);
        quint32 h = 2166136261u;
        for (qsizetype i = 0; i < size; ++i)
            h = (h ^ quint8(text[i])) * 16777619u;
        QString &slot = m_slots[h & (kSlots - 1)];
        if (slot.size() != size || slot != QLatin1StringView(text, size))
            slot = QString::fromLatin1(text, size);
        return slot;
    }

    // The text as a string, shared when short; an empty text gives a null string.
    QString fromView(QStringView text)
    {
        const qsizetype size = text.size();
        if (size == 0)
            return QString();
        if (size > kLongest)
            return text.toString();
        quint32 h = 2166136261u;
        for (const QChar c : text)
            h = (h ^ c.unicode()) * 16777619u;
        QString &slot = m_slots[h & (kSlots - 1)];
        if (slot != text)
            slot = text.toString();
        return slot;
    }

private:
    static constexpr quint32 kSlots = 1024;
    std::vector<QString> m_slots;
};

// The text of a token as written (bytes taken as Latin-1); "END_OF_FILE" at the end of the input.
QString tokenText(const ANTLRAbstractToken *token);

// A text that begins and ends with a double quote loses both; a lone double quote gives "".
QString unquote(const QString &text);
QString unquote(QString &&text); // the same, handing on the text itself when it has no quotes

// "%1 (Line %2): Syntax Error at '%3'", translated and filled in.
QString syntaxErrorMessage(const QString &prefix, int line, const QString &token);

// A control character: counts the lexical error, writes "Lexical Error: (Line %1) %2" without a
// line end to standard error through the lexer's print hook, and ends the parse.
[[noreturn]] void controlCharacter(DLGLexerBase &lexer);

// The run time's FAIL() copies the texts of the lookahead tokens into a buffer of 1000 bytes, which
// a long token overruns. The parsers override it with this, which records the same failure (the
// set that was missed, the offending token and its text) without copying any text.
void recordFailure(ANTLRParser &parser, int k, va_list arguments);

// Internal failures of the recognizer run time (instead of its exit()).
[[noreturn]] void runtimePanic();

} // namespace delvik

#endif // DELVIK_DELVIKGRAMMAR_H
