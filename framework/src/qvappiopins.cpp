/*
 * Converts instrument settings into the command line of an external utility and reads that
 * utility's I/O values back from a result file. utilityCommand() joins the program path, the
 * address, the -L option and one I/O option chosen by mode; an empty I/O option means there is no
 * command. TAPs with equal numbers are grouped so that they share one option. The number helpers
 * serve both the text forms of values and the parsing of the result file.
 */
#include "qvframework/qvappiopins.h"

#include "qvframework/qvhelpers.h"
#include "qvframework/qvihost.h"

#include <QByteArray>
#include <QFile>

#include <vector>

namespace qvio {

namespace {

constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // 99 is above every base used here, so the "< base" test in readDigits() ends the number at a
    // character that is no digit.
    return 99;
}

// Reads the digits of a base from p on; false when there is none or the value passes 32 bits.
// p is left after the last digit.
bool readDigits(const char*& p, const char* end, int base, std::uint64_t& value)
{
    value = 0;
    bool any = false;
    bool tooBig = false;
    while (p < end && digitValue(*p) < base) {
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digitValue(*p));
        // Scanning goes on after an overflow, so that p still ends up behind the last digit.
        if (value > kMax32) {
            tooBig = true;
            value = kMax32; // keeps the product from wrapping; the result is refused anyway
        }
        any = true;
        ++p;
    }
    return any && !tooBig;
}

// C's "%i" from p on (leading white space, optional sign, 0x hex, leading 0 octal, decimal).
bool readCNumber(const char*& p, const char* end, std::uint32_t& out)
{
    while (p < end && isSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t magnitude = 0;
    // The prefix counts only with a hex digit behind it. "0xg" falls to the octal branch, which
    // reads 0 and leaves p at the "x".
    if (end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2]) < 16) {
        p += 2;
        if (!readDigits(p, end, 16, magnitude))
            return false;
    } else if (p < end && *p == '0') {
        // The leading 0 is read as a digit itself, so a lone "0" is valid; "017" gives 15.
        if (!readDigits(p, end, 8, magnitude))
            return false;
    } else if (!readDigits(p, end, 10, magnitude)) {
        return false;
    }
    if (negative) {
        // Negative values reach down to -2147483648, while positive ones may use the full 32 bits.
        if (magnitude > 0x80000000u)
            return false;
        // Unsigned subtraction wraps in a defined way: "-1" becomes 0xFFFFFFFF.
        out = static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(magnitude));
    } else {
        out = static_cast<std::uint32_t>(magnitude);
    }
    return true;
}

// One group of TAPs that share their option numbers.
struct Group {
    std::int32_t a = 0, b = 0, c = 0;
    // Bit 0 stands for TAP 1 and bit 3 for TAP 4.
    unsigned mask = 0;
};

// Adds a TAP (1 to 64) to the group of its numbers, made in order of first appearance. Only TAPs
// 1 to 4 enter the mask.
void addToGroups(std::vector<Group>& groups, int tap, std::int32_t a, std::int32_t b, std::int32_t c)
{
    // TAPs above 4 contribute no bit, so a group made up of such TAPs alone keeps mask 0.
    const unsigned bit = tap <= 4 ? 1u << (tap - 1) : 0u;
    for (Group& g : groups)
        if (g.a == a && g.b == b && g.c == c) {
            g.mask |= bit;
            return;
        }
    groups.push_back({a, b, c, bit});
}

// ",<taps>", or nothing when the mask holds all of TAPs 1 to 4.
QString tapSuffix(unsigned mask)
{
    return mask == 0xF ? QString() : QLatin1Char(',') + tapListText(mask);
}

} // namespace

QString numberText(std::uint32_t value)
{
    // Pads to at least four binary digits: 5 gives "0b0101" and 31 gives "0b11111". parseNumber()
    // reads this form back.
    QString digits = QString::number(value, 2);
    if (digits.size() < 4)
        digits = QString(4 - digits.size(), QLatin1Char('0')) + digits;
    return QStringLiteral("0b") + digits;
}

// Unreadable text and a real zero both give 0, so a caller cannot tell them apart. Characters
// after a valid number are ignored.
std::uint32_t parseNumber(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && isSpace(*p))
        ++p;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
        p += 2;
        std::uint64_t v = 0;
        return readDigits(p, end, 2, v) ? static_cast<std::uint32_t>(v) : 0u;
    }
    std::uint32_t v = 0;
    return readCNumber(p, end, v) ? v : 0u;
}

std::uint32_t parseStored(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    // Accepts both the signed and the unsigned spelling of 32 bits: "-1" and "4294967295" yield
    // the same word. Unlike parseNumber(), trailing text makes the result 0.
    if (!ok || v < -2147483648LL || v > static_cast<qlonglong>(kMax32))
        return 0;
    return static_cast<std::uint32_t>(v);
}

QString storedText(std::int32_t value)
{
    // Written unsigned, so -1 is stored as "4294967295", which parseStored() turns back into the
    // same bits.
    return QString::number(static_cast<std::uint32_t>(value));
}

QString tapListText(unsigned mask)
{
    QString text;
    for (int tap = 1; tap <= 4; ++tap)
        if (mask & (1u << (tap - 1)))
            text += QChar(QLatin1Char(static_cast<char>('0' + tap)));
    return text.isEmpty() ? QStringLiteral("<none>") : text;
}

QString lOption(const InstrSettings& s, int maxTaps, bool noLOption)
{
    if (noLOption)
        return QString();
    const std::uint32_t flags = word(s.header[0]);
    const std::int32_t first = s.header[4];
    // With I/O disabled the option carries just the first number, and the per-TAP values are not
    // looked at.
    if (!(flags & HeaderIoEnabled))
        return first > 0 ? QStringLiteral(" -L%1").arg(first) : QString();
    if (flags & HeaderPerTapL) {
        std::vector<Group> groups;
        // Keeps the TAP numbers within the 1 to 64 that addToGroups() expects; a negative maxTaps
        // gives no TAPs.
        const int last = qBound(0, maxTaps, 64);
        for (int tap = 1; tap <= last; ++tap) {
            const InstrTapSettings& t = s.tap[tap - 1];
            if (t.word[WordL1] > 0)
                addToGroups(groups, tap, t.word[WordL1], t.word[WordL2], 0);
        }
        QString text;
        int written = 0;
        for (const Group& g : groups) {
            // Groups without any of TAPs 1 to 4 cannot be named in a suffix and are skipped; at
            // most four options are written. TAPs 1 and 2 with 10,5 and TAPs 3 and 4 with 20,10
            // give " -L10,5,12 -L20,10,34".
            if (g.mask == 0 || written == 4)
                continue;
            text += QStringLiteral(" -L%1,%2").arg(g.a).arg(g.b) + tapSuffix(g.mask);
            ++written;
        }
        return text;
    }
    if (first <= 0)
        return QString();
    // A negative second number means half of the first, rounded down: 5 gives " -L5,2". Zero is
    // kept as it is.
    const std::int32_t second = s.header[5] < 0 ? first / 2 : s.header[5];
    return QStringLiteral(" -L%1,%2").arg(first).arg(second);
}

QString ioOption(const InstrSettings& s, int mode)
{
    const std::uint32_t header = word(s.header[0]);
    if (!(header & HeaderIoEnabled))
        return QString();
    const bool uwHeader = (header & HeaderReadThroughUw) != 0;
    std::vector<Group> groups;
    unsigned readMask = 0;
    for (int tap = 1; tap <= 4; ++tap) {
        const InstrTapSettings& t = s.tap[tap - 1];
        const std::uint32_t f = word(t.word[WordFlags]);
        // The TAP flag counts only together with the header flag. Reading TAPs are thereby split
        // between ModeRead and ModeWriteRead, and none appears in both.
        const bool throughUw = uwHeader && (f & TapReadThroughUw);
        switch (mode) {
        case ModeRead:
            if ((f & TapReadIo) && !throughUw)
                readMask |= 1u << (tap - 1);
            break;
        case ModeWrite:
            if (f & TapWriteIo)
                addToGroups(groups, tap, t.word[WordWriteControl], t.word[WordWriteData], 0);
            break;
        case ModeWriteRead:
            if ((f & TapReadIo) && throughUw)
                addToGroups(groups, tap, t.word[WordReadControl], t.word[WordReadData], t.word[WordUw3]);
            break;
        default:
            return QString();
        }
    }
    // Plain reading has no numbers, so one mask replaces the groups: TAPs 1 and 3 give " -ui,13",
    // all four just " -ui".
    if (mode == ModeRead)
        return readMask ? QStringLiteral(" -ui") + tapSuffix(readMask) : QString();
    QString text;
    for (const Group& g : groups) {
        if (mode == ModeWrite)
            text += QStringLiteral(" -uo%1,%2").arg(g.a).arg(g.b);
        else
            text += QStringLiteral(" -uw%1,%2,%3").arg(g.a).arg(g.b).arg(g.c);
        text += tapSuffix(g.mask);
    }
    return text;
}

QString utilityCommand(const UtilityTarget& target, const InstrSettings& settings, int mode)
{
    QViInstrument* instrument = target.instrument;
    if (!instrument || target.instrumentName.isEmpty())
        return QString();
    const int index = instrument->indexOf(target.instrumentName, target.instrumentKind);
    const QString program =
        instrument->executablePath(index, instrument->executable(index, QStringLiteral("ExecBcu"), QString()));
    const QString io = ioOption(settings, mode);
    // Without an I/O option there is nothing for the utility to do, so no command is built.
    if (io.isEmpty() || program.isEmpty())
        return QString();
    // The program path is one word of the command, quoted when it holds blanks.
    const QString programWord = quoteCommandWord(program);
    if (programWord.isNull())
        return QString();
    const QString address = instrument->address(index);
    const QString addressPart = address.isEmpty() ? QString() : QStringLiteral(" -a") + address.left(64);
    const QString command = programWord + addressPart + QStringLiteral(" -M") +
                            lOption(settings, target.maxTaps, target.noLOption) + io;
    // A command over the limit is dropped whole; a shortened one could carry wrong numbers.
    return command.size() > MaxCommandLength ? QString() : command;
}

QString resultFileName(const QString& workingDir)
{
    // No directory gives an empty name, which readResultFile() refuses. Otherwise "/work" and
    // "/work/" both lead to "/work/iopins.dat".
    if (workingDir.isEmpty())
        return QString();
    QString name = workingDir;
    if (!name.endsWith(QLatin1Char('/')))
        name += QLatin1Char('/');
    return name + QStringLiteral("iopins") + QLatin1Char('.') + QStringLiteral("dat");
}

// Returns true once the file could be opened, even if no line matched; changed tells which values
// were read. Lines that do not fit the pattern are skipped, and a later line for the same value
// overrides an earlier one.
bool readResultFile(const QString& fileName, InstrSettings& settings, unsigned* changed)
{
    if (changed)
        *changed = 0;
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    constexpr int kLineLimit = 127;
    while (!file.atEnd()) {
        // The first 127 characters of the line; the rest of a longer line is skipped.
        QByteArray line;
        bool lineEnded = false;
        while (!lineEnded && !file.atEnd()) {
            const QByteArray part = file.readLine(4096);
            if (part.isEmpty())
                break;
            // Lines longer than one read arrive in parts, and only a part ending in a newline
            // completes the line. Without this the tail would be taken for a new line.
            lineEnded = part.endsWith('\n');
            if (line.size() < kLineLimit)
                line += part.left(kLineLimit - line.size());
        }
        const char* p = line.constData();
        const char* end = p + line.size();
        int w = 0;
        if (line.startsWith("ioctrl"))
            w = WordReadControl;
        else if (line.startsWith("iodata"))
            w = WordReadData;
        else
            continue;
        // Both keywords are six characters long, so one step passes either.
        p += 6;
        while (p < end && isSpace(*p))
            ++p;
        if (p >= end || *p < '0' || *p > '9')
            continue;
        // The TAP is a single digit followed directly by "=", so "iodata12=5" is skipped.
        const int tap = *p++ - '0';
        if (p >= end || *p++ != '=')
            continue;
        std::uint32_t value = 0;
        // The TAP range is checked before the array is indexed, as the digit may be 0 or 5 to 9.
        if (!readCNumber(p, end, value) || tap < 1 || tap > 4)
            continue;
        settings.tap[tap - 1].word[w] = static_cast<std::int32_t>(value);
        // Two bits per TAP, control below data: data of TAP 3 sets bit 2 * 2 + 1 = 5. The bit is
        // set even when the value read equals the old one.
        if (changed)
            *changed |= 1u << (2 * (tap - 1) + (w == WordReadData ? 1 : 0));
    }
    return true;
}

} // namespace qvio
