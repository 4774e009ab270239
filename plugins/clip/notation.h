// The notations of a label's value and the string arithmetic behind the decimal one. A value is a
// string of the label's net characters ("0", "1", "X", "Z"), first net leftmost and most
// significant; numbers of any length are strings of "0" and "1".
#pragma once

#include <QString>

namespace notation {

enum Code { Binary = 0, Hexadecimal = 1, Octal = 2, Decimal = 3 };

// Results of fromNotation in place of a bit string.
inline const char* const kErrorRange = "ERROR-1";    // does not fit, or a digit outside the notation
inline const char* const kErrorNotation = "ERROR-3"; // the notation code is not 0 to 3
inline const char* const kErrorChar = "ERROR-CHAR";  // a character the notation does not allow

// The text of a bit string in a notation; a text holding "ERROR" comes back unchanged, an unknown
// notation gives an empty text.
QString toNotation(const QString& bits, int code);
// The bit string of exactly width characters for an edited text, or one of the error results.
// The hexadecimal prefix "0x"/"0X" and the octal prefix "0" are skipped only when the text starts
// with them.
QString fromNotation(const QString& text, int code, int width);

// ---- string arithmetic on binary strings (most significant digit first) ----
// The value of up to 32 significant bits; a longer value is reported and gives 0.
quint32 StrNumberToNumber(const QString& binary);
QString numberToStrNumber(quint32 value);
bool strNumberNotLess(const QString& a, const QString& b);
// a becomes a - b; when a < b it is reported and a stays.
void strNumberSubtract(QString& a, const QString& b);
// Long division; the quotient has as many digits as the dividend.
void strNumberDivide(const QString& dividend, const QString& divisor, QString& quotient, QString& remainder);
void padWithZeros(int count, QString& text);
// Removes up to count leading "0" characters; -1 removes all of them.
void stripLeadingZeros(int count, QString& text);
// The number of decimal digits of the largest value of bitCount bits.
int decimalWidth(int bitCount);
// The decimal digit of a remainder below ten.
QChar decimalDigit(const QString& remainder);
// One digit of a group of one to four characters: "?" for a group holding x or z, "0" for an
// empty group, else "0"-"9" or "a"-"f".
QChar groupDigit(const QString& group);

} // namespace notation
