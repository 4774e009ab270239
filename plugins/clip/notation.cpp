/*
 * Converts label values between bit strings and their text in four notations, and does arithmetic
 * on binary numbers held as strings of any length. Towards text, hexadecimal and octal cut the
 * bits into groups from the right, while decimal divides a vector of bits by ten until nothing is
 * left. The way back fills a string of the wanted width from the right, or for decimal multiplies
 * by ten and adds digit by digit. Conversion failures come back as error texts in place of the
 * bits; the string arithmetic reports its failures in a message box and goes on with a fallback.
 */
#include "notation.h"

#include <qvprompter/prompter.h>

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace notation {

namespace {

// The text is looked up in the "Notation" context at run time, so callers mark their literals with
// QT_TRANSLATE_NOOP for the same context. The caller must still return a fallback itself.
void arithmeticError(const char* text)
{
    QVPrompter::critical(nullptr, QStringLiteral("Zudo"), QCoreApplication::translate("Notation", text));
}

bool isDontCare(QChar c)
{
    return c == QLatin1Char('x') || c == QLatin1Char('X');
}

bool isHighZ(QChar c)
{
    return c == QLatin1Char('z') || c == QLatin1Char('Z');
}

bool hasUnknown(const QString& bits)
{
    return std::any_of(bits.cbegin(), bits.cend(), [](QChar c) { return isDontCare(c) || isHighZ(c); });
}

// A group all of one case of x (or z) gives X (Z); any other group its digit.
QChar groupChar(const QString& group)
{
    const QString lower = QString(group.size(), QLatin1Char('x'));
    const QString upper = QString(group.size(), QLatin1Char('X'));
    // A group mixing cases or kinds, such as "xX" or "x1", matches none of these tests and becomes
    // "?" in groupDigit.
    if (group == lower || group == upper)
        return QLatin1Char('X');
    if (group == QString(group.size(), QLatin1Char('z')) || group == QString(group.size(), QLatin1Char('Z')))
        return QLatin1Char('Z');
    return groupDigit(group);
}

// One character per group of size characters of bits, taken from the right.
QString grouped(const QString& bits, int size)
{
    QString digits;
    for (qsizetype end = bits.size(); end > 0; end -= size) {
        // Only the leftmost group can be shorter. With size 4, "1011010" gives "1010" and then
        // "101", so the result is "5a".
        const qsizetype start = std::max<qsizetype>(0, end - size);
        digits.prepend(groupChar(bits.mid(start, end - start)));
    }
    return digits;
}

// Divides the binary number in bits (most significant first) by ten in place, as the long division
// of strNumberDivide does it, and returns the remainder; a remainder below ten needs no string.
int divideByTen(std::vector<char>& bits)
{
    int remainder = 0;
    for (char& bit : bits) {
        // The elements must be 0 or 1. The remainder is at most 9 before this step and at most 19
        // after it, so subtracting ten once is enough. For 1100 (12) it runs 1, 3, 6, 12: the
        // quotient is 0001 and the remainder 2.
        remainder = remainder * 2 + bit;
        bit = remainder >= 10;
        if (bit)
            remainder -= 10;
    }
    return remainder;
}

bool isZero(const std::vector<char>& bits)
{
    return std::all_of(bits.cbegin(), bits.cend(), [](char b) { return b == 0; });
}

QString decimal(const QString& bits)
{
    const int width = decimalWidth(static_cast<int>(bits.size()));
    if (bits.isEmpty())
        return QString();
    if (hasUnknown(bits))
        return QString(width, QLatin1Char('?'));
    std::vector<char> value(bits.size());
    for (qsizetype i = 0; i < bits.size(); ++i)
        value[i] = bits[i] == QLatin1Char('1');
    QString digits;
    // The loop body runs before the test so that zero still yields one digit. Digits appear from
    // the lowest up, hence the prepend; 00000101 gives "5", which is padded to "005" because eight
    // bits reach 255.
    do
        digits.prepend(QLatin1Char(static_cast<char>('0' + divideByTen(value))));
    while (!isZero(value));
    padWithZeros(std::max(0, width - static_cast<int>(digits.size())), digits);
    return digits;
}

// The value of a hexadecimal digit, -1 for a character that is none.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads digits of bitsPerDigit bits from the right of text into result (width positions).
QString fromGroups(const QString& text, int bitsPerDigit, int width, bool octal)
{
    // Positions that the text does not reach keep this zero, so a short text is extended on the
    // left.
    QString result(width, QLatin1Char('0'));
    int free = width; // positions 0..free-1 are not written yet
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        QChar fill;
        int value = -1;
        if (isDontCare(c)) {
            fill = QLatin1Char('X');
        } else if (isHighZ(c)) {
            fill = QLatin1Char('Z');
        } else if (octal) {
            // Only characters below "0" count as wrong characters here. Everything above "7",
            // letters included, is a range error.
            if (c < QLatin1Char('0'))
                return QLatin1String(kErrorChar);
            if (c > QLatin1Char('7'))
                return QLatin1String(kErrorRange);
            value = c.unicode() - '0';
        } else {
            value = hexValue(c);
            if (value < 0)
                return QLatin1String(kErrorChar);
        }
        const int take = std::min(free, bitsPerDigit);
        // Once all positions are written, a further digit is refused even when it is 0: "0f" for
        // four bits gives the range error.
        if (take == 0) {
            if (value >= 0)
                return QLatin1String(kErrorRange);
            continue; // an x or z with no position left
        }
        // The leftmost digit may have fewer positions than bits. For six bits, "3f" fits because 3
        // needs two bits, while the 4 of "4f" does not. An x or z has the value -1 and passes.
        if (value >= (1 << take))
            return QLatin1String(kErrorRange);
        for (int b = 0; b < take; ++b) {
            const int position = free - 1 - b;
            result[position] = value >= 0 ? ((value >> b) & 1 ? QLatin1Char('1') : QLatin1Char('0')) : fill;
        }
        free -= take;
    }
    return result;
}

// acc (width bits) += addend (width bits); false on a carry out of the leftmost position.
bool addInPlace(QString& acc, const QString& addend)
{
    int carry = 0;
    for (qsizetype i = acc.size() - 1; i >= 0; --i) {
        // Both strings must have the same length, since they share the index; fromDecimal pads
        // each digit for this.
        const int sum = (acc[i] == QLatin1Char('1')) + (addend[i] == QLatin1Char('1')) + carry;
        acc[i] = (sum & 1) ? QLatin1Char('1') : QLatin1Char('0');
        carry = sum >> 1;
    }
    return carry == 0;
}

// The value shifted left by one within its width; false when the top bit is lost.
bool doubleInPlace(QString& value)
{
    if (value.isEmpty())
        return true;
    // The test comes before the shift because the shift drops the leftmost character.
    if (value[0] == QLatin1Char('1'))
        return false;
    value = value.mid(1) + QLatin1Char('0');
    return true;
}

bool timesTen(QString& value)
{
    // Ten times the value is built as (4v + v) * 2. No intermediate exceeds 10v, so a carry lost
    // on the way means that the result would not fit either. After a failure value may already
    // hold 5v, and the caller has to discard it.
    QString four = value;
    if (!doubleInPlace(four) || !doubleInPlace(four))
        return false;
    if (!addInPlace(four, value))
        return false;
    value = four;
    return doubleInPlace(value);
}

QString fromDecimal(const QString& text, int width)
{
    // The whole text is checked before any arithmetic, so a wrong character wins over a range
    // error: "999x" for four bits gives ERROR-CHAR.
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QLatin1String(kErrorChar);
    QString acc(width, QLatin1Char('0'));
    for (QChar c : text) {
        // For "12" in four bits, acc goes from 0000 to 0001, is multiplied to 1010, and 0010 is
        // added to give 1100.
        if (!timesTen(acc))
            return QLatin1String(kErrorRange);
        QString digit = numberToStrNumber(c.unicode() - '0');
        // The digit 0 becomes an empty string here, so it fits any width, even 0.
        stripLeadingZeros(-1, digit);
        if (digit.size() > width)
            return QLatin1String(kErrorRange);
        padWithZeros(width - static_cast<int>(digit.size()), digit);
        if (!addInPlace(acc, digit))
            return QLatin1String(kErrorRange);
    }
    return acc;
}

} // namespace

QString toNotation(const QString& bits, int code)
{
    // An error text from an earlier conversion passes through before the notation is looked at, so
    // it is not taken for bits.
    if (bits.contains(QLatin1String("ERROR")))
        return bits;
    switch (code) {
    case Binary: return bits;
    case Hexadecimal: return QStringLiteral("0x") + grouped(bits, 4);
    case Octal: return QLatin1Char('0') + grouped(bits, 3);
    case Decimal: return decimal(bits);
    default: return QString();
    }
}

QString fromNotation(const QString& text, int code, int width)
{
    // A negative width counts as 0, so an empty binary text gives an empty result and not a range
    // error.
    width = std::max(0, width);
    switch (code) {
    case Binary: {
        // The length decides, not the value: "0001" for three bits is refused although its first
        // digit is zero.
        if (text.size() > width)
            return QLatin1String(kErrorRange);
        QString result(width, QLatin1Char('0'));
        // The text is aligned to the right: "1Z" for four bits gives "001Z".
        const qsizetype offset = width - text.size();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('0') || c == QLatin1Char('1'))
                result[offset + i] = c;
            else if (isDontCare(c))
                result[offset + i] = QLatin1Char('X');
            else if (isHighZ(c))
                result[offset + i] = QLatin1Char('Z');
            else
                return QLatin1String(kErrorChar);
        }
        return result;
    }
    case Hexadecimal: {
        const bool prefixed = text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"));
        return fromGroups(prefixed ? text.mid(2) : text, 4, width, false);
    }
    case Octal:
        // Exactly one zero is skipped. Six bits are shown as "077"; with the prefix left in, its
        // zero would find no position and cause a range error.
        return fromGroups(text.startsWith(QLatin1Char('0')) ? text.mid(1) : text, 3, width, true);
    case Decimal: return fromDecimal(text, width);
    default: return QLatin1String(kErrorNotation);
    }
}

quint32 StrNumberToNumber(const QString& binary)
{
    quint32 value = 0;
    for (qsizetype i = 0; i < binary.size(); ++i) {
        // The top bit is tested before the shift that would lose it. Leading zeros do not count,
        // so a string longer than 32 characters can still be converted.
        if (value & 0x80000000u) {
            arithmeticError(QT_TRANSLATE_NOOP("Notation", "Internal error: argument to StrNumberToNumber too long"));
            return 0;
        }
        value = (value << 1) + (binary[i] == QLatin1Char('1') ? 1 : 0);
    }
    return value;
}

QString numberToStrNumber(quint32 value)
{
    // The result has no leading zeros: 5 gives "101" and 0 gives "0".
    return QString::number(value, 2);
}

bool strNumberNotLess(const QString& a, const QString& b)
{
    auto first = [](const QString& s) {
        qsizetype i = 0;
        while (i < s.size() && s[i] == QLatin1Char('0'))
            ++i;
        return i;
    };
    const qsizetype ia = first(a);
    const qsizetype ib = first(b);
    const qsizetype la = a.size() - ia;
    const qsizetype lb = b.size() - ib;
    // With leading zeros skipped, the longer number is the larger one, and equal lengths are
    // decided by the first differing digit.
    if (la != lb)
        return la > lb;
    for (qsizetype k = 0; k < la; ++k)
        if (a[ia + k] != b[ib + k])
            return a[ia + k] == QLatin1Char('1');
    // Equal numbers count as not less, which the division needs in order to subtract a remainder
    // equal to the divisor.
    return true;
}

void strNumberSubtract(QString& a, const QString& b)
{
    if (!strNumberNotLess(a, b)) {
        arithmeticError(QT_TRANSLATE_NOOP("Notation", "Program error: number1 < number2"));
        return;
    }
    QString result = a;
    int borrow = 0;
    for (qsizetype i = a.size() - 1, j = b.size() - 1; i >= 0; --i, --j) {
        // b may be shorter, its missing digits counting as zero; if it is longer, the check above
        // ensures that the surplus is leading zeros. d runs from -2 to 1 and its lowest bit is the
        // result digit. The result keeps the length of a: "100" minus "1" gives "011".
        int d = (a[i] == QLatin1Char('1')) - borrow - (j >= 0 && b[j] == QLatin1Char('1'));
        borrow = d < 0;
        result[i] = (d & 1) ? QLatin1Char('1') : QLatin1Char('0');
    }
    a = result;
}

void strNumberDivide(const QString& dividend, const QString& divisor, QString& quotient, QString& remainder)
{
    // The outputs are cleared before the inputs are read, so they must be other strings than
    // dividend and divisor.
    quotient.clear();
    remainder.clear();
    quotient.reserve(dividend.size());
    for (QChar digit : dividend) {
        remainder.append(digit);
        if (strNumberNotLess(remainder, divisor)) {
            strNumberSubtract(remainder, divisor);
            quotient.append(QLatin1Char('1'));
        } else {
            quotient.append(QLatin1Char('0'));
        }
        // Stripping keeps the remainder as short as its value, and a zero remainder ends as an
        // empty string. Dividing "111" by "10" gives the quotient "011" and the remainder "1".
        stripLeadingZeros(-1, remainder);
    }
}

void padWithZeros(int count, QString& text)
{
    if (count > 0)
        text.prepend(QString(count, QLatin1Char('0')));
}

void stripLeadingZeros(int count, QString& text)
{
    qsizetype n = 0;
    while (n < text.size() && text[n] == QLatin1Char('0') && (count < 0 || n < count))
        ++n;
    text.remove(0, n);
}

int decimalWidth(int bitCount)
{
    if (bitCount <= 0)
        return 0;
    // The largest value of the width is all ones. Four bits hold 15, which takes two divisions to
    // reach zero and so needs two digits.
    std::vector<char> value(bitCount, 1);
    int digits = 0;
    do {
        divideByTen(value);
        ++digits;
    } while (!isZero(value));
    return digits;
}

QChar decimalDigit(const QString& remainder)
{
    // An empty remainder, as strNumberDivide leaves it for zero, converts to 0 and gives "0".
    const QString text = QString::asprintf("%d", static_cast<int>(StrNumberToNumber(remainder)));
    if (text.size() > 1) {
        arithmeticError(QT_TRANSLATE_NOOP("Notation", "Program error: result longer than one digit"));
        return QLatin1Char('0');
    }
    return text[0];
}

QChar groupDigit(const QString& group)
{
    if (hasUnknown(group))
        return QLatin1Char('?');
    if (group.isEmpty())
        return QLatin1Char('0');
    // Base 16 also serves octal, because a group of three bits is at most 7 and reads the same in
    // both.
    return QString::number(StrNumberToNumber(group), 16).at(0);
}

} // namespace notation
