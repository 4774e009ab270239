/*
 * Scans statements with a string and a position that the caller passes from one matcher to the
 * next. A matcher moves the position only on success, so after a failure another can be tried at
 * the same place. Parameter lists take a separate path: splitParameters() cuts the list, and
 * parseUnsigned64() reads one whole piece as a number.
 */
#include "lineparsing.h"

namespace folvane {

namespace {
bool isSeparator(QChar c) { return c.isSpace() || c == QLatin1Char('='); }
// Changes a to z only, so the result does not depend on the locale and the text keeps its length.
char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c; }
} // namespace

qsizetype skipSeparators(const QString &s, qsizetype pos)
{
    while (pos < s.size() && isSeparator(s.at(pos)))
        ++pos;
    return pos;
}

bool matchKeyword(const QString &s, qsizetype &pos, QLatin1StringView keyword)
{
    const qsizetype start = skipSeparators(s, pos);
    if (s.size() - start < keyword.size())
        return false;
    for (qsizetype i = 0; i < keyword.size(); ++i) {
        if (upper(s.at(start + i).unicode()) != char16_t(keyword.at(i).unicode()))
            return false;
    }
    const qsizetype end = start + keyword.size();
    // Without this check "S" would match the start of "STOP".
    if (end < s.size() && !isSeparator(s.at(end)))
        return false;
    pos = end;
    return true;
}

bool matchDecimal(const QString &s, qsizetype &pos, quint32 &value)
{
    qsizetype i = skipSeparators(s, pos);
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    const qsizetype digits = i;
    quint32 v = 0;
    while (i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9')) {
        // Unsigned arithmetic wraps: "4294967296" gives 0, and "-1" gives 4294967295.
        v = v * 10u + quint32(s.at(i).unicode() - u'0');
        ++i;
    }
    if (i == digits)
        return false;
    value = negative ? 0u - v : v;
    pos = i;
    return true;
}

bool matchUnit(const QString &s, qsizetype &pos, quint32 &unit)
{
    static const QLatin1StringView names[] = {QLatin1StringView("S"), QLatin1StringView("MS"),
                                              QLatin1StringView("US"), QLatin1StringView("NS")};
    for (quint32 u = 0; u < 4; ++u) {
        // Trying "S" first is harmless, because matchKeyword() needs a whole word and leaves pos
        // alone on a mismatch. No separator is needed before the unit, so "10ms" reads as 10 and
        // then MS.
        if (matchKeyword(s, pos, names[u])) {
            unit = u + 1;
            return true;
        }
    }
    return false;
}

bool parseUnsigned64(const QString &text, quint64 &value)
{
    unsigned base = 10;
    qsizetype i = 0;
    if (text.size() >= 2 && text.at(0) == QLatin1Char('0')) {
        const QChar p = text.at(1);
        if (p == QLatin1Char('x'))
            base = 16;
        else if (p == QLatin1Char('o'))
            base = 8;
        else if (p == QLatin1Char('b'))
            base = 2;
        if (base != 10)
            i = 2;
    }
    // Refuses an empty text and a bare prefix such as "0x".
    if (i == text.size())
        return false;
    quint64 v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        unsigned d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        if (d >= base)
            return false;
        // Tests for overflow before multiplying. In decimal, after 1844674407370955161 a next
        // digit 5 still fits and gives the largest 64-bit value, while 6 is refused.
        if (v > (~quint64(0) - d) / base)
            return false;
        v = v * base + d;
    }
    value = v;
    return true;
}

QStringList splitParameters(QStringView text)
{
    QStringList pieces;
    auto add = [&pieces](QStringView piece) {
        piece = piece.trimmed();
        // Emptiness is tested before the quotes are removed, so a piece of just two quotes is kept
        // as an empty parameter.
        if (piece.isEmpty())
            return;
        if (piece.startsWith(QLatin1Char('"')))
            piece = piece.mid(1);
        if (piece.endsWith(QLatin1Char('"')))
            piece.chop(1);
        pieces.append(piece.toString());
    };
    // Each quote toggles the state: "a, b", 0x10 gives two pieces, the first with its comma. An
    // unclosed quote makes the rest of the text one piece.
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted) {
            add(text.mid(start, i - start));
            start = i + 1;
        }
    }
    add(text.mid(start));
    return pieces;
}

QString asciiUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        c = QChar(upper(c.unicode()));
    return out;
}

} // namespace folvane
