// Small scanners for the statements of FOLVANE and CCSI lines.
#ifndef FOLVANE_LINEPARSING_H
#define FOLVANE_LINEPARSING_H

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace folvane {

// The position after any white space and "=" from pos.
qsizetype skipSeparators(const QString &s, qsizetype pos);

// The keyword rule: white space and "=" before the keyword are skipped, its letters match in any
// (ASCII) case, and it must be followed by the end, white space or "=". keyword is upper case.
// On a match pos moves past the keyword.
bool matchKeyword(const QString &s, qsizetype &pos, QLatin1StringView keyword);

// A statement number: separators skipped, an optional sign, at least one decimal digit; reading
// stops at the first other character. Kept as unsigned 32-bit (wrapping). On success pos moves on.
bool matchDecimal(const QString &s, qsizetype &pos, quint32 &value);

// A time unit keyword: S (1), MS (2), US (3), NS (4). On success pos moves on.
bool matchUnit(const QString &s, qsizetype &pos, quint32 &unit);

// A numeric parameter: "0x" hexadecimal, "0o" octal, "0b" binary (prefixes in lower case only),
// otherwise decimal digits; the whole text must be one number that fits 64 bits.
bool parseUnsigned64(const QString &text, quint64 &value);

// The parameter list of a call: cut at commas outside double quotes, each piece stripped, empty
// pieces dropped, then one leading and one trailing double quote removed.
QStringList splitParameters(QStringView text);

// The text in upper case, ASCII letters only.
QString asciiUpper(const QString &text);

} // namespace folvane

#endif // FOLVANE_LINEPARSING_H
