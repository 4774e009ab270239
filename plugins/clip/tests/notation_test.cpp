// The notations of a label value in both directions, and the messages of the string arithmetic.
#include "notation.h"

#include <qvprompter/prompter.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace notation;

namespace {

QString ones(int n)
{
    return QString(n, QLatin1Char('1'));
}

} // namespace

TEST(ZudoNotation, BitsAreWrittenInEachNotation)
{
    // Digits are grouped from the right: 10110 splits into 1 and 0110, hence 0x16, and for octal
    // into 10 and 110, hence 026. A group made up of X alone gives X, even when it is short, and a
    // mixed group gives "?". Decimal texts have a fixed length set by the bit count: five bits
    // reach 31, so 00101 becomes "05". One undefined bit turns every decimal digit into "?". Error
    // texts pass through unchanged, and an unknown code gives an empty text.
    const struct {
        QString bits;
        int code;
        const char* text;
    } cases[] = {
        {"10110", Hexadecimal, "0x16"},
        {"10110", Octal, "026"},
        {"10110", Decimal, "22"},
        {"10110", Binary, "10110"},
        {"00101", Decimal, "05"},
        {"00000", Decimal, "00"},
        {"XXXX0001", Hexadecimal, "0xX1"},
        {"X0001", Hexadecimal, "0xX1"},
        {"zz0001", Hexadecimal, "0xZ1"},
        {"x001", Hexadecimal, "0x?"},
        {"xX01", Hexadecimal, "0x?"},
        {"XX111", Octal, "0X7"},
        {"1z", Decimal, "?"},
        {"1z1111", Decimal, "??"},
        {ones(8), Decimal, "255"},
        {ones(32), Decimal, "4294967295"},
        {ones(40), Decimal, "1099511627775"},
        {"", Hexadecimal, "0x"},
        {"", Decimal, ""},
        {"101", 9, ""},
        {"ERROR-1", Hexadecimal, "ERROR-1"},
        {"ERROR-CHAR", Decimal, "ERROR-CHAR"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toNotation(c.bits, c.code), QLatin1String(c.text)) << c.bits.toStdString() << " in " << c.code;
}

TEST(ZudoNotation, EditedTextsBecomeBitsOfTheLabelsWidthOrAnError)
{
    // ERROR-1 means that the value does not fit the width, ERROR-CHAR that a character does not
    // belong to the notation, and ERROR-3 that the code is unknown. 0x1F fits into 5 bits as
    // 11111, but 0x2F needs six. The top digit may lose leading bits: octal 03 fits into 2 bits,
    // 07 does not. An X digit fills just the positions left, so 0xxF at width 6 gives XX1111.
    const struct {
        const char* text;
        int code;
        // The number of bits in the result. Shorter values are filled with zeros on the left.
        int width;
        const char* bits;
    } cases[] = {
        {"0x1F", Hexadecimal, 8, "00011111"},
        {"0x1F", Hexadecimal, 5, "11111"},
        {"0x1F", Hexadecimal, 4, "ERROR-1"},
        {"0x2F", Hexadecimal, 5, "ERROR-1"},
        {"0xG", Hexadecimal, 4, "ERROR-CHAR"},
        {"0X1f", Hexadecimal, 8, "00011111"},
        {"0xxF", Hexadecimal, 6, "XX1111"},
        {"0x0F", Hexadecimal, 4, "ERROR-1"}, // a digit with no position left, also 0
        {"1F", Hexadecimal, 8, "00011111"},  // no prefix: read whole
        {"FF", Hexadecimal, 8, "11111111"},
        {"017", Octal, 6, "001111"},
        {"08", Octal, 3, "ERROR-1"},
        {"0X7", Octal, 6, "XXX111"},
        {"07", Octal, 2, "ERROR-1"},
        {"03", Octal, 2, "11"},
        {"17", Octal, 6, "001111"},
        {"0 7", Octal, 6, "ERROR-CHAR"},
        {"255", Decimal, 8, "11111111"},
        {"256", Decimal, 8, "ERROR-1"},
        {"0255", Decimal, 8, "11111111"},
        {"9", Decimal, 3, "ERROR-1"},
        {"2a", Decimal, 8, "ERROR-CHAR"},
        {"", Decimal, 3, "000"},
        {"1099511627775", Decimal, 40, "1111111111111111111111111111111111111111"},
        {"1x0Z", Binary, 6, "001X0Z"},
        {"1010101", Binary, 6, "ERROR-1"},
        {"102", Binary, 6, "ERROR-CHAR"},
        {"1", 4, 6, "ERROR-3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromNotation(QLatin1String(c.text), c.code, c.width), QLatin1String(c.bits))
            << c.text << " in " << c.code << " at " << c.width;
    // Every value of a width comes back through its own text.
    for (int code : {Binary, Hexadecimal, Octal, Decimal})
        for (quint32 v = 0; v < 64; ++v) {
            // Small values come back shorter than six bits and are padded to the full width: 5 is
            // 101 and becomes 000101. In decimal that is written as "05" and has to be read back
            // as 000101.
            QString bits = numberToStrNumber(v);
            padWithZeros(6 - static_cast<int>(bits.size()), bits);
            EXPECT_EQ(fromNotation(toNotation(bits, code), code, 6), bits) << code << " " << v;
        }
}

TEST(ZudoNotation, TheStringArithmeticReportsWhatItCannotDo)
{
    // QCoreApplication keeps references to argc and argv, so they are declared before it and
    // outlive it.
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    QVScriptedPrompter prompter;
    EXPECT_EQ(StrNumberToNumber(ones(32)), 0xFFFFFFFFu);
    // Leading zeros do not count towards the limit of 32 bits, so this text of 35 characters is
    // still accepted.
    EXPECT_EQ(StrNumberToNumber(QStringLiteral("000") + ones(32)), 0xFFFFFFFFu);
    EXPECT_TRUE(prompter.prompts().isEmpty());
    // One significant bit too many gives 0 and the first message.
    EXPECT_EQ(StrNumberToNumber(ones(33)), 0u);
    QString a = QStringLiteral("1");
    // 1 minus 2 would be negative, so the first operand stays as it was and a message is shown.
    strNumberSubtract(a, QStringLiteral("10"));
    EXPECT_EQ(a, QStringLiteral("1"));
    // Binary 1010 is ten, which takes two decimal digits, so '0' is returned along with the third
    // message.
    EXPECT_EQ(decimalDigit(QStringLiteral("1010")), QLatin1Char('0'));
    EXPECT_EQ(prompter.texts(), (QStringList{"Internal error: argument to StrNumberToNumber too long",
                                             "Program error: number1 < number2",
                                             "Program error: result longer than one digit"}));
    EXPECT_EQ(prompter.captions(), (QStringList{"Zudo", "Zudo", "Zudo"}));
    EXPECT_EQ(prompter.prompts()[0].icon, QVPrompter::Critical);

    QString q, r;
    // 22 divided by 10 is 2, remainder 2. The quotient keeps the five digits of the dividend, and
    // the remainder is compared by value, whatever its length.
    strNumberDivide(QStringLiteral("10110"), QStringLiteral("1010"), q, r);
    EXPECT_EQ(q, QStringLiteral("00010"));
    EXPECT_EQ(StrNumberToNumber(r), 2u);
    EXPECT_EQ(decimalWidth(0), 0);
    // Four bits reach 15 and need two decimal digits, and 64 bits need 20.
    EXPECT_EQ(decimalWidth(4), 2);
    EXPECT_EQ(decimalWidth(64), 20);
    QString z = QStringLiteral("0001");
    // A count removes that many zeros, so 0001 becomes 01, while -1 removes all the leading ones.
    stripLeadingZeros(2, z);
    EXPECT_EQ(z, QStringLiteral("01"));
    stripLeadingZeros(-1, z);
    EXPECT_EQ(z, QStringLiteral("1"));
    EXPECT_EQ(groupDigit(QString()), QLatin1Char('0'));
    EXPECT_EQ(groupDigit(QStringLiteral("1111")), QLatin1Char('f'));
}
