/*
 * Holds one line of a FOLVANE script as a kind, a set of flags and a few shared value fields, and
 * turns it back into text or into bit strings. The kind bits say what the line is; the parameter
 * flags say which values it has, its section and how a loop ends. One field serves several
 * meanings, so a getter's result counts only when the matching flag or kind is set. text() and the
 * bit functions read this state, setError() turns the line into an error, and resetFunction()
 * empties the values.
 */
#include "qvfolvanecommand.h"

#include "qvfolvaneparser.h"

#include <QtCore/QCoreApplication>

namespace folvane {

// Maps a section number to its flag in m_paramFlags. An unknown section gives 0, which matches no
// line when tested with "&".
quint32 sectionBit(int section)
{
    switch (section) {
    case Init: return InInit;
    case Final: return InFinal;
    case WrCycle: return InWrCycle;
    case RdCycle: return InRdCycle;
    case WrEnable: return InWrEnable;
    case RdEnable: return InRdEnable;
    default: return 0;
    }
}

QString sectionName(int section)
{
    switch (section) {
    case Init: return QStringLiteral("INIT");
    case Final: return QStringLiteral("FINAL");
    case WrCycle: return QStringLiteral("WRCYCLE");
    case RdCycle: return QStringLiteral("RDCYCLE");
    case WrEnable: return QStringLiteral("WRENABLE");
    case RdEnable: return QStringLiteral("RDENABLE");
    default: return QString();
    }
}

// The table starts at id 2, so id 2 gives "Init" and id 34 gives "RunProgram". Its order must stay
// in step with the function ids, including the literal ids in the isWriteFunction() group.
QString functionDisplayName(quint32 id)
{
    static const char *const names[] = {
        "Init", "Close", "EnterDebug", "ExitDebug", "GetDebugID", "WriteRegister", "ReadRegister", "WritePC",
        "ReadPC", "WriteMemory8", "ReadMemory8", "TestMemory8", "RdModWrMemory8", "WriteMemory16", "ReadMemory16",
        "TestMemory16", "RdModWrMemory16", "WriteMemory32", "ReadMemory32", "TestMemory32", "RdModWrMemory32",
        "WriteMemory64", "ReadMemory64", "TestMemory64", "RdModWrMemory64", "WriteMemory", "ReadMemory",
        "TestMemory", "RdModWrMemory", "LoadMemory", "SaveMemory", "SetBreakpoint", "RunProgram"};
    if (id < 2 || id > 34)
        return QString();
    return QLatin1String(names[id - 2]);
}

// Uses the numbering that matchUnit() stores, 1 to 4. Any other value, such as the 0 left by
// resetFunction(), gives an empty string.
QString unitName(quint32 unit)
{
    switch (unit) {
    case 1: return QStringLiteral("S");
    case 2: return QStringLiteral("MS");
    case 3: return QStringLiteral("US");
    case 4: return QStringLiteral("NS");
    default: return QString();
    }
}

} // namespace folvane

using namespace folvane;

namespace {

// The lowest count bits of value as count digits "0"/"1", most significant first.
QString binaryDigits(quint64 value, qsizetype count)
{
    QString text(count, QLatin1Char('0'));
    QChar *out = text.data();
    // Stops at bit 64, since a wider shift is undefined; any further leading digits stay "0". Bits
    // above count are dropped: value 5 gives "0101" for count 4 and "01" for count 2.
    for (qsizetype i = 0; i < count && i < 64; ++i) {
        if ((value >> i) & 1u)
            out[count - 1 - i] = QLatin1Char('1');
    }
    return text;
}

bool oneOf(quint32 id, std::initializer_list<quint32> ids)
{
    for (quint32 x : ids) {
        if (x == id)
            return true;
    }
    return false;
}

} // namespace

// The owner may be null: text() then leaves out the parameters of Init, and setError() leaves out
// the file and the line.
QVFolvaneCommand::QVFolvaneCommand(QVFolvaneParser *owner) : m_owner(owner) {}

QVFolvaneCommand::~QVFolvaneCommand() = default;

QString QVFolvaneCommand::line() { return m_line; }

// The width is in bits. In hexadecimal it sets a minimum number of digits, rounded up: width 10
// gives (10 + 3) / 4 = 3 digits, so 5 becomes "0x005", and a larger value is still shown in full.
// In binary it is the exact number of digits, so higher bits are not shown and width 0 gives just
// "0b".
QString QVFolvaneCommand::number(quint64 value, bool hex, int width) const
{
    const qsizetype w = width < 0 ? 0 : width;
    if (hex) {
        QString digits = QString::number(value, 16);
        const qsizetype minimum = (w + 3) / 4;
        if (digits.size() < minimum)
            digits = digits.rightJustified(minimum, QLatin1Char('0'));
        return QStringLiteral("0x") + digits;
    }
    return QStringLiteral("0b") + binaryDigits(value, w);
}

// Rebuilds the line from its fields and not from m_line, so spacing and number format can differ
// from the source. Errors and comments return early with m_comment; for an error that happens even
// when withComment is false, and the message itself stays in m_errorText.
QString QVFolvaneCommand::text(bool hex, bool withComment, int nameWidth, int addressWidthArg, int dataWidthArg)
{
    if (isError())
        return m_comment;
    if (isComment())
        return withComment ? m_comment : QString();

    QString out;
    if (isFunction()) {
        const QString name = displayName();
        // leftJustified() pads a short name with spaces and leaves a longer one uncut.
        out = nameWidth < 1 ? name : name.leftJustified(nameWidth, QLatin1Char(' '));
        out += QLatin1Char('(');
        // A negative argument selects the command's own width; 0 is a real width and is passed on.
        const int aw = addressWidthArg >= 0 ? addressWidthArg : int(m_addressWidth);
        const int dw = dataWidthArg >= 0 ? dataWidthArg : int(m_dataWidth);
        QStringList parts;
        // The three names of Init are not stored in the command but fetched from the owner, so the
        // text follows the parser's current values.
        if (m_functionId == FnInit && m_owner) {
            const QString quote(QLatin1Char('"'));
            parts << quote + m_owner->core() + quote << quote + m_owner->board() + quote
                  << quote + m_owner->device() + quote;
        }
        // The order of these tests is the order of the parameters in the call. With widths of 32,
        // address 0x100, data 1 and modify mask 3 give "(0x00000100, 0x00000001, 0x00000003)".
        if (hasRegister())
            parts << number(m_number, hex, aw);
        // The template flag wins over a numeric address, and likewise for the data below.
        if (hasTemplateAddress())
            parts << QStringLiteral("TA");
        else if (hasAddress())
            parts << number(m_address, hex, aw);
        if (hasTemplateData())
            parts << QStringLiteral("TD");
        else if (hasData())
            parts << number(m_data, hex, dw);
        if (hasDontCareMask())
            parts << number(m_mask, hex, dw);
        if (hasModifyMask())
            parts << number(m_mask, hex, dw);
        // Length and start address are both kept in m_data and the stop address in m_mask, but
        // they are printed with the address width.
        if (hasLength())
            parts << number(m_data, hex, aw);
        if (hasFileName())
            parts << QLatin1Char('"') + m_fileName + QLatin1Char('"');
        if (hasStartAddress())
            parts << number(m_data, hex, aw);
        if (hasStopAddress())
            parts << number(m_mask, hex, aw);
        out += parts.join(QStringLiteral(", "));
        out += QLatin1Char(')');
    } else if (isWait()) {
        out = QStringLiteral("%1 = %2 %3").arg(QStringLiteral("WAIT"), QString::number(m_number), unitName(m_unit));
    } else if (isEndLoop()) {
        out = QStringLiteral("END_LOOP");
    } else if (isLoop()) {
        out = QStringLiteral("LOOP");
        // A loop with neither a timeout nor a count prints as plain "LOOP". A timeout loop gives,
        // for example, "LOOP TIMEOUT = 10 MS STOP = ERROR".
        if (isTimeoutLoop())
            out += QStringLiteral(" %1 = %2 %3").arg(QStringLiteral("TIMEOUT"), QString::number(m_number), unitName(m_unit));
        else if (isCountedLoop())
            out += QStringLiteral(" = %1").arg(m_number);
        if (stopsOnError())
            out += QStringLiteral(" %1 = %2").arg(QStringLiteral("STOP"), QStringLiteral("ERROR"));
        else if (stopsOnNoError())
            out += QStringLiteral(" %1 = %2").arg(QStringLiteral("STOP"), QStringLiteral("NOERROR"));
    } else if (isEndSection()) {
        out = QStringLiteral("END_SECTION");
    } else if (isSection()) {
        out = QStringLiteral("%1 = ").arg(QStringLiteral("SECTION"));
        // Only the first section bit found in this order is named; with no bit set the text ends
        // after "SECTION = ".
        static const int order[] = {Init, Final, WrEnable, RdEnable, WrCycle, RdCycle};
        for (int section : order) {
            if (m_paramFlags & sectionBit(section)) {
                out += sectionName(section);
                break;
            }
        }
    } else {
        return QString();
    }
    if (withComment && !m_comment.isEmpty())
        out += QLatin1Char(' ') + m_comment;
    return out;
}

// The kind tests read single bits of m_kind, so a function can carry the template bits as well.
// After setError() only KindError is left, and the other kind tests no longer hold.
bool QVFolvaneCommand::isComment() { return m_kind & KindComment; }
bool QVFolvaneCommand::isError() { return m_kind & KindError; }
bool QVFolvaneCommand::isFunction() { return m_kind & KindFunction; }
// This group of tests goes by m_functionId alone and ignores the kind, so after setError() it
// still answers for the old id. The ids are those of functionDisplayName(): 7 is WriteRegister, 9
// is WritePC, and the rest are the memory writes. Ids 31 to 34 belong to none of the groups.
bool QVFolvaneCommand::isWriteFunction() { return oneOf(m_functionId, {7, 9, 11, 15, 19, 23, 27}); }
bool QVFolvaneCommand::isReadFunction() { return oneOf(m_functionId, {6, 8, 10, 12, 16, 20, 24, 28}); }
bool QVFolvaneCommand::isTestFunction() { return oneOf(m_functionId, {13, 17, 21, 25, 29}); }
bool QVFolvaneCommand::isRdModWrFunction() { return oneOf(m_functionId, {14, 18, 22, 26, 30}); }
bool QVFolvaneCommand::isControlFunction() { return oneOf(m_functionId, {2, 3, 4, 5}); }
bool QVFolvaneCommand::hasTemplateAddress() { return m_kind & KindTemplateAddress; }
bool QVFolvaneCommand::hasTemplateData() { return m_kind & KindTemplateData; }
bool QVFolvaneCommand::isSection() { return m_kind & KindSection; }
bool QVFolvaneCommand::isLoop() { return m_kind & KindLoop; }
bool QVFolvaneCommand::isEndSection() { return m_kind & KindEndSection; }
bool QVFolvaneCommand::isEndLoop() { return m_kind & KindEndLoop; }
bool QVFolvaneCommand::isWait() { return m_kind & KindWait; }
quint32 QVFolvaneCommand::functionId() { return m_functionId; }
bool QVFolvaneCommand::isFunctionId(quint32 id) { return m_functionId == id; }

QString QVFolvaneCommand::displayName()
{
    // Known ids take their fixed spelling from the table, whatever m_name holds; m_name is used
    // for other ids only.
    if (m_functionId >= 2 && m_functionId <= 34)
        return functionDisplayName(m_functionId);
    return m_name;
}

bool QVFolvaneCommand::isDisplayName(const QString &name) { return displayName() == name; }
// On an error line m_comment is what text() returns for the line, so it is not offered as a
// comment.
QString QVFolvaneCommand::comment() { return isError() ? QString() : m_comment; }
bool QVFolvaneCommand::hasErrorText() { return !m_errorText.isEmpty(); }
const QString &QVFolvaneCommand::errorText() { return m_errorText; }
const QString &QVFolvaneCommand::fileName() { return m_fileName; }
// Shares m_data with startAddress() and data(); hasLength(), hasStartAddress() and hasData() tell
// which meaning applies. In the same way m_mask is a mask or a stop address, and m_number a
// register, loop count, timeout or wait time.
quint64 QVFolvaneCommand::length() { return m_data; }
quint32 QVFolvaneCommand::registerNumber() { return m_number; }
quint64 QVFolvaneCommand::address() { return m_address; }
quint64 QVFolvaneCommand::startAddress() { return m_data; }
quint64 QVFolvaneCommand::stopAddress() { return m_mask; }
quint64 QVFolvaneCommand::data() { return m_data; }
quint64 QVFolvaneCommand::dontCareMask() { return m_mask; }
quint64 QVFolvaneCommand::modifyMask() { return m_mask; }
quint32 QVFolvaneCommand::loopCount() { return m_number; }
quint32 QVFolvaneCommand::loopTimeout() { return m_number; }
quint32 QVFolvaneCommand::waitTime() { return m_number; }

// Multiplies the stored number by the factor of its unit: 250 US in milliseconds is 250 * 0.001 =
// 0.25. Without a valid unit the result is 0.0, which a caller can't tell from a time of zero.
double QVFolvaneCommand::convertTime(const double (&factors)[4]) const
{
    if (m_unit < 1 || m_unit > 4)
        return 0.0;
    return double(m_number) * factors[m_unit - 1];
}

namespace {
// Factors from the units S, MS, US and NS.
const double kToSeconds[4] = {1.0, 0.001, 0.000001, 0.000000001};
const double kToMilliseconds[4] = {1000.0, 1.0, 0.001, 0.000001};
const double kToMicroseconds[4] = {1000000.0, 1000.0, 1.0, 0.001};
} // namespace

double QVFolvaneCommand::loopTimeoutSeconds() { return convertTime(kToSeconds); }
double QVFolvaneCommand::loopTimeoutMilliseconds() { return convertTime(kToMilliseconds); }
double QVFolvaneCommand::loopTimeoutMicroseconds() { return convertTime(kToMicroseconds); }
double QVFolvaneCommand::waitSeconds() { return convertTime(kToSeconds); }
double QVFolvaneCommand::waitMilliseconds() { return convertTime(kToMilliseconds); }
double QVFolvaneCommand::waitMicroseconds() { return convertTime(kToMicroseconds); }
bool QVFolvaneCommand::hasFileName() { return m_paramFlags & HasFileName; }
bool QVFolvaneCommand::hasLength() { return m_paramFlags & HasLength; }
bool QVFolvaneCommand::hasRegister() { return m_paramFlags & HasRegister; }
bool QVFolvaneCommand::hasAddress() { return m_paramFlags & HasAddress; }
bool QVFolvaneCommand::hasStartAddress() { return m_paramFlags & HasStartAddress; }
bool QVFolvaneCommand::hasStopAddress() { return m_paramFlags & HasStopAddress; }
bool QVFolvaneCommand::hasData() { return m_paramFlags & HasData; }
bool QVFolvaneCommand::hasDontCareMask() { return m_paramFlags & HasDontCareMask; }
bool QVFolvaneCommand::hasModifyMask() { return m_paramFlags & HasModifyMask; }
bool QVFolvaneCommand::isEndlessLoop() { return m_paramFlags & EndlessLoop; }
bool QVFolvaneCommand::isCountedLoop() { return m_paramFlags & CountedLoop; }
bool QVFolvaneCommand::isTimeoutLoop() { return m_paramFlags & TimeoutLoop; }
bool QVFolvaneCommand::hasStopCondition() { return stopsOnError() || stopsOnNoError(); }
bool QVFolvaneCommand::stopsOnError() { return m_paramFlags & StopOnError; }
bool QVFolvaneCommand::stopsOnNoError() { return m_paramFlags & StopOnNoError; }
// Timeout and wait use the same m_unit, so these tests and the wait ones below give equal answers;
// isTimeoutLoop() or isWait() tells which applies.
bool QVFolvaneCommand::isTimeoutUnitS() { return m_unit == 1; }
bool QVFolvaneCommand::isTimeoutUnitMS() { return m_unit == 2; }
bool QVFolvaneCommand::isTimeoutUnitUS() { return m_unit == 3; }
bool QVFolvaneCommand::isTimeoutUnitNS() { return m_unit == 4; }
bool QVFolvaneCommand::isWaitUnitS() { return m_unit == 1; }
bool QVFolvaneCommand::isWaitUnitMS() { return m_unit == 2; }
bool QVFolvaneCommand::isWaitUnitUS() { return m_unit == 3; }
bool QVFolvaneCommand::isWaitUnitNS() { return m_unit == 4; }
bool QVFolvaneCommand::inInitSection() { return m_paramFlags & InInit; }
bool QVFolvaneCommand::inRdEnableSection() { return m_paramFlags & InRdEnable; }
bool QVFolvaneCommand::inWrEnableSection() { return m_paramFlags & InWrEnable; }
bool QVFolvaneCommand::inRdCycleSection() { return m_paramFlags & InRdCycle; }
bool QVFolvaneCommand::inWrCycleSection() { return m_paramFlags & InWrCycle; }
bool QVFolvaneCommand::inFinalSection() { return m_paramFlags & InFinal; }
bool QVFolvaneCommand::inSection() { return m_paramFlags & SectionBits; }
quint32 QVFolvaneCommand::displayNameLength() { return quint32(displayName().size()); }
quint32 QVFolvaneCommand::addressWidth() { return m_addressWidth; }
quint32 QVFolvaneCommand::dataWidth() { return m_dataWidth; }
QString QVFolvaneCommand::dataWidthText() { return m_dataWidthText; }
qint32 QVFolvaneCommand::loopDepth() { return m_loopDepth; }
bool QVFolvaneCommand::isInLoop() { return m_loopDepth > 0; }
quint32 QVFolvaneCommand::lineNumber() { return m_lineNumber; }
quint32 QVFolvaneCommand::functionNumber() { return m_functionNumber; }

// Gives the address as width binary digits, most significant first, with "X" for what is not
// known. A negative width means the command's own. With an address width of 8, address 0x2C
// shifted by 2 is 0x0B, and width 10 gives "XX00001011".
QString QVFolvaneCommand::addressBits(int width, int shift)
{
    if (width == 0)
        return QString();
    const qsizetype aw = m_addressWidth;
    const qsizetype w = width < 0 ? aw : width;
    if (!isFunction() || !hasAddress())
        return QString(w, QLatin1Char('X'));
    quint64 value = m_address;
    // A shift of 64 or more is undefined for a 64-bit value, so it is answered with 0; a negative
    // shift is ignored.
    if (shift > 0)
        value = shift >= 64 ? 0 : value >> shift;
    if (w <= aw)
        return binaryDigits(value, w);
    return QString(w - aw, QLatin1Char('X')) + binaryDigits(value, aw);
}

// Gives the data as binary digits with "X" for each unknown bit. When width is smaller than the
// data width, one chunk of that size is returned and chunkIndex, which may be null, receives its
// place counted from the low end. In the other cases the index is 0.
QString QVFolvaneCommand::dataBits(int width, qint32 *chunkIndex)
{
    if (chunkIndex)
        *chunkIndex = 0;
    if (width == 0)
        return QString();
    const qsizetype dw = m_dataWidth;
    const qsizetype w = width < 0 ? dw : width;
    if (!isFunction() || !hasData())
        return QString(w, QLatin1Char('X'));

    // A wider result is filled with "X" on the left, so digit i of the data stands at offset + i
    // in text.
    const qsizetype offset = w > dw ? w - dw : 0;
    QString text = QString(offset, QLatin1Char('X')) + binaryDigits(m_data, dw);
    if (hasDontCareMask() || hasModifyMask()) {
        // A don't-care bit set, or a modify bit clear, leaves the data bit unknown.
        const QChar unknownWhen = hasDontCareMask() ? QLatin1Char('1') : QLatin1Char('0');
        // The mask is written out with the data's width so that both strings can be compared by
        // position. With width 8, data 0x05 and modify mask 0x0F give "XXXX0101".
        const QString mask = binaryDigits(m_mask, dw);
        for (qsizetype i = 0; i < dw; ++i) {
            if (mask.at(i) == unknownWhen)
                text[offset + i] = QLatin1Char('X');
        }
    }
    if (w >= dw)
        return text;

    // Narrower than the data: the lowest chunk that holds a known bit.
    const qsizetype chunks = dw / w;
    // Index 0 is the rightmost chunk of the string. For 32-bit data 0x1200 with don't-care mask
    // 0xFFFF00FF and width 8, chunk 0 is all "X", so chunk 1, "00010010", is returned with index
    // 1.
    for (qsizetype index = 0; index < chunks; ++index) {
        const QString chunk = text.mid((chunks - 1 - index) * w, w);
        for (QChar c : chunk) {
            if (c != QLatin1Char('X')) {
                if (chunkIndex)
                    *chunkIndex = qint32(index);
                return chunk;
            }
        }
    }
    // Reached when no chunk has a known bit; chunkIndex keeps the 0 set at the start.
    return text.left(w);
}

QString QVFolvaneCommand::addressDataBits(int addressWidthArg, int shift, int dataWidthArg, qint32 *chunkIndex)
{
    return addressBits(addressWidthArg, shift) + dataBits(dataWidthArg, chunkIndex);
}

QString QVFolvaneCommand::sectionNameOfLine() const
{
    static const int order[] = {Init, Final, RdEnable, WrEnable, RdCycle, WrCycle};
    for (int section : order) {
        if (m_paramFlags & sectionBit(section))
            return sectionName(section);
    }
    return QString();
}

void QVFolvaneCommand::setError(const QString &message)
{
    QString prefix = QCoreApplication::translate("QVFolvaneCommand", "Error");
    if (m_owner) {
        if (m_owner->options() & QVFolvaneParser::ErrorShowsFile) {
            const QString &file = m_owner->currentFileName();
            // The base name; a name written with either separator.
            const qsizetype slash = qMax(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\')));
            prefix += QLatin1Char(' ') + QCoreApplication::translate("QVFolvaneCommand", "file '%1'").arg(file.mid(slash + 1));
        }
        if (m_owner->options() & QVFolvaneParser::ErrorShowsLine)
            prefix += QLatin1Char(' ') + QCoreApplication::translate("QVFolvaneCommand", "line %1").arg(m_lineNumber);
    }
    // Both arguments are filled in by one arg() call, so a "%1" or "%2" inside a file name or
    // message is not replaced.
    m_errorText = QStringLiteral("%1: %2").arg(prefix, message);
    m_kind = KindError;
}

// Empties the values and puts both widths back to 64. The flags go too, with the section bits
// among them, so a section must be set again afterwards. The kind, source line, comment, error
// text and line number are kept.
void QVFolvaneCommand::resetFunction()
{
    m_functionId = 0;
    m_name = QString();
    m_fileName = QString();
    m_number = 0;
    m_address = 0;
    m_unit = 0;
    m_data = 0;
    m_mask = 0;
    m_dataWidth = 64;
    m_addressWidth = 64;
    m_loopDepth = 0;
    m_paramFlags = 0;
}
