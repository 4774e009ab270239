/*
 * Reads and writes the INI files that hold voltage and mode settings per board and device,
 * validates single setting texts, and edits the files when boards or devices are renamed or
 * removed. A setting is known by its index from 0 to 24, which ties the key list, the default list
 * and the record's field accessor together, so all three must change in step. Edits load the whole
 * file, alter the records in memory and write them all back. The path comes from the application's
 * database record.
 */
#include "iocfile.h"

#include <inifile.h>

#include <qvframework/qviapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>

// Indexes 0 to 8 are the single settings, 9 to 16 the output types and 17 to 24 the analog
// voltages of channels 57 to 64. For example, index 18 gives voltageA[1], which iocKeys() names
// Chan58VoltageA.
QString& IOCFileContent::field(int i)
{
    switch (i) {
    case 0: return board;
    case 1: return device;
    case 2: return configType;
    case 3: return analogVoltage;
    case 4: return chan0127VoltageD;
    case 5: return chan2850VoltageD;
    case 6: return chan5164VoltageD;
    case 7: return chan5760Mode;
    case 8: return chan6164Mode;
    default: break;
    }
    if (i >= 9 && i < 17)
        return outType[i - 9];
    // The clamp keeps an index outside 0 to 24 within the array: 30 yields the last element and -1
    // the first.
    return voltageA[qBound(0, i - 17, 7)];
}

bool IOCFileContent::operator==(const IOCFileContent& o) const
{
    // 25 is 9 single settings plus two groups of 8 channels; a new setting must raise it, or
    // differences in that setting go unnoticed.
    for (int i = 0; i < 25; ++i)
        if (field(i) != o.field(i))
            return false;
    return true;
}

// Position in this list is the index passed to field(), so the order may not change on its own.
// The list is built once, on the first call.
const QStringList& iocKeys()
{
    static const QStringList keys = [] {
        QStringList k{"Board", "Device", "ConfigType", "AnalogVoltage", "Chan0127VoltageD", "Chan2850VoltageD",
                      "Chan5164VoltageD", "Chan5760Mode", "Chan6164Mode"};
        for (int c = 57; c <= 64; ++c)
            k << QStringLiteral("Chan%1OutType").arg(c);
        for (int c = 57; c <= 64; ++c)
            k << QStringLiteral("Chan%1VoltageA").arg(c);
        return k;
    }();
    return keys;
}

// Runs parallel to iocKeys(): readIocFile() indexes both with the same number, so a shorter list
// here would be read past its end.
const QStringList& iocDefaults()
{
    static const QStringList defaults = [] {
        QStringList d{"", "", "", "Unipolar", "3.30", "3.30", "3.30", "IN", "IN"};
        for (int c = 0; c < 8; ++c)
            d << QStringLiteral("Analog");
        for (int c = 0; c < 8; ++c)
            d << QStringLiteral("0.000");
        return d;
    }();
    return defaults;
}

// Gives one record per section, in the order sectionNames() returns them. The section name itself
// is not kept. The list is cleared first, so a failed read leaves it empty rather than holding old
// records.
bool readIocFile(const QString& path, IOCFileContentList& records)
{
    records.clear();
    CIniFile ini(path);
    if (!ini.read())
        return false;
    const QStringList& keys = iocKeys();
    const QStringList& defaults = iocDefaults();
    for (const QString& section : ini.sectionNames()) {
        IOCFileContent r;
        for (int i = 0; i < keys.size(); ++i)
            ini.value(section, keys[i], r.field(i), defaults[i]);
        records.append(r);
    }
    return true;
}

bool writeIocFile(const QString& path, const IOCFileContentList& records)
{
    // Files that must not be overwritten are known by their permission bits (root may write any).
    const QFileInfo info(path);
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (path.isEmpty() || (info.exists() && !(info.permissions() & writeBits)))
        return false;
    CIniFile ini(path);
    const QStringList& keys = iocKeys();
    int n = 0;
    for (const IOCFileContent& r : records) {
        // Sections are numbered afresh from 1 in list order (VORA.1, VORA.2), so a record's
        // section can change after an earlier one is removed.
        const QString section = QStringLiteral("%1.%2").arg(QStringLiteral("VORA")).arg(++n);
        // Index 2 is ConfigType, which is written as VORA whatever the record holds.
        for (int i = 0; i < keys.size(); ++i)
            ini.setValue(section, keys[i], i == 2 ? QStringLiteral("VORA") : r.field(i));
    }
    return ini.write(CIniFile::Style::ListOrder);
}

namespace {

// Runs f with the application record (flag 0); false when there is none.
bool withRecord(const QString& applicationId, const std::function<void(QViApplication*)>& f)
{
    // Without the database service there is no record to look up, so callers see the same false as
    // for an unknown application.
    QVService<QViDatabase> db;
    if (!db)
        return false;
    QVHeld<QViApplication> record;
    if (db->application(applicationId, 0, record.out()) != QVInterface::QViResultOk || !record) {
        record.take();
        return false;
    }
    f(record.get());
    return true;
}

} // namespace

// Empty when the record can't be obtained, because the callback that fills the path then doesn't
// run.
QString iocFilePath(const QString& applicationId)
{
    QString path;
    withRecord(applicationId, [&](QViApplication* r) { path = r->getIocFileName(true); });
    return path;
}

bool iocFileExists(const QString& applicationId)
{
    const QString path = iocFilePath(applicationId);
    return !path.isEmpty() && QFile::exists(path);
}

bool applicationHasBoard(const QString& applicationId, const QString& boardId)
{
    bool found = false;
    withRecord(applicationId, [&](QViApplication* r) {
        QVHeld<QViBoard> board;
        if (r->getBoardJTi(boardId, board.out()) == QVInterface::QViResultOk && board)
            found = true;
        else
            board.take();
    });
    return found;
}

// Matching is exact and case-sensitive. Unlike the other checks, a rejected text is replaced by an
// empty one, not by a usable default.
IOCCheck checkConfigType(const QString& text)
{
    return text == QLatin1String("VORA") ? IOCCheck{text, true} : IOCCheck{QString(""), false};
}

// The fallback on a mismatch is the same text iocDefaults() gives for AnalogVoltage.
IOCCheck checkRangeType(const QString& text)
{
    if (text == QLatin1String("Unipolar") || text == QLatin1String("Bipolar"))
        return {text, true};
    return {QStringLiteral("Unipolar"), false};
}

IOCCheck checkChannelMode(const QString& text)
{
    if (text == QLatin1String("IN") || text == QLatin1String("OUT") || text == QLatin1String("I/O"))
        return {text, true};
    return {QStringLiteral("IN"), false};
}

IOCCheck checkOutputType(const QString& text)
{
    if (text == QLatin1String("Analog") || text == QLatin1String("Digital"))
        return {text, true};
    return {QStringLiteral("Analog"), false};
}

namespace {

// The number of a fixed-decimal text ("-15.001") scaled to an integer (-15001), exactly: the product
// of a double and a power of ten may fall just short of the integer and truncate to the wrong one.
long long scaledDecimal(const QString& text)
{
    QString digits = text;
    digits.remove(QLatin1Char('.'));
    return digits.toLongLong();
}

} // namespace

// Accepts 1.05 to 3.60 V, tested after rounding to a 0.05 V step. So "1.03" becomes "1.05" and
// passes, while "1.02" becomes "1.00" and is replaced by "3.30".
IOCCheck checkDigitalVoltage(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok) {
        const QString rounded = roundVoltageText(QString::number(value, 'f', 2));
        // Two decimals make the scaled integer hundredths of a volt: "3.30" gives 330.
        const long long centivolts = scaledDecimal(rounded);
        if (centivolts >= 105 && centivolts <= 360)
            return {rounded, true};
    }
    return {QStringLiteral("3.30"), false};
}

IOCCheck checkAnalogVoltage(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok) {
        // Three decimals make the scaled integer millivolts, so "5" becomes "5.000" and 5000. No
        // 0.05 V step is applied here; both limits, -15 and 30 V, are allowed.
        const QString formatted = QString::number(value, 'f', 3);
        const long long millivolts = scaledDecimal(formatted);
        if (millivolts >= -15000 && millivolts <= 30000)
            return {formatted, true};
    }
    return {QStringLiteral("0.000"), false};
}

// Returns millivolts as a multiple of 50. Digits after the third decimal are ignored.
int parseVoltage(const QString& text)
{
    const QByteArray bytes = text.left(31).toLatin1();
    int w = 0, d1 = 0, d2 = 0, d3 = 0;
    // Scanning stops at the first part that doesn't fit and leaves the remaining numbers at 0, so
    // "3.3" reads as 3300.
    std::sscanf(bytes.constData(), "%d.%1d%1d%1d", &w, &d1, &d2, &d3);
    const int m = 1000 * w + 100 * d1 + 10 * d2 + d3;
    // Integer division after adding 24 rounds to the nearest 50, with the midpoint going down:
    // 3325 gives 3300, 3326 gives 3350.
    return (m + 24) / 50 * 50;
}

QString roundVoltageText(const QString& text)
{
    int v = parseVoltage(text);
    // A negative value is replaced by 3.30 V, which also keeps minus signs out of the digits
    // computed with % below.
    if (v < 0)
        v = parseVoltage(QStringLiteral("3.30"));
    v = (v + 24) / 50 * 50;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d.%1d%1d", v / 1000, (v % 1000) / 100, (v % 100) / 10);
    return QString::fromLatin1(buffer);
}

// A null and an empty name count as equal, so an empty name in a caller's list selects records
// whose name is empty.
bool namesMatch(const QString& a, const QString& b)
{
    if (a.isEmpty() && b.isEmpty())
        return true;
    return a == b;
}

namespace {

// Reads the file, lets change alter the records (answering whether one matched) and writes them back
// when one did.
bool changeFile(const QString& path, bool* written, const std::function<bool(IOCFileContentList&)>& change)
{
    IOCFileContentList records;
    if (!readIocFile(path, records))
        return false;
    if (!change(records))
        return false;
    // The return value tells only that a record matched; whether the file was saved is reported
    // through written. That flag is set to true on success and otherwise left alone, so the caller
    // must initialise it. It may be null, and the write still takes place.
    if (writeIocFile(path, records) && written)
        *written = true;
    return true;
}

} // namespace

// The lists are read as pairs, and surplus entries of the longer one are ignored. Pairs apply in
// turn to the same records, so A to B followed by B to C turns board A into C.
bool iocRenameBoards(const QString& path, const QStringList& oldBoards, const QStringList& newBoards, bool* written)
{
    return changeFile(path, written, [&](IOCFileContentList& records) {
        bool matched = false;
        for (int i = 0; i < oldBoards.size() && i < newBoards.size(); ++i) {
            // A skipped pair doesn't count as a match, so a call with only such pairs leaves the
            // file unwritten.
            if (newBoards[i].isEmpty() || oldBoards[i] == newBoards[i])
                continue;
            for (IOCFileContent& r : records)
                if (namesMatch(r.board, oldBoards[i])) {
                    r.board = newBoards[i];
                    matched = true;
                }
        }
        return matched;
    });
}

bool iocRemoveBoards(const QString& path, const QStringList& boards, bool* written)
{
    return changeFile(path, written, [&](IOCFileContentList& records) {
        // A smaller size afterwards is the sign that something matched; naming a board twice does
        // no harm.
        const qsizetype before = records.size();
        for (const QString& b : boards)
            records.removeIf([&](const IOCFileContent& r) { return namesMatch(r.board, b); });
        return records.size() != before;
    });
}

// Entry i of all three lists belongs together. The board must match too, since a device of the
// same name may exist on another board. Unlike iocRenameBoards(), an unchanged name still counts
// as a match, and an empty new name is stored.
bool iocRenameDevices(const QString& path, const QStringList& boards, const QStringList& oldDevices,
                      const QStringList& newDevices, bool* written)
{
    return changeFile(path, written, [&](IOCFileContentList& records) {
        bool matched = false;
        for (int i = 0; i < oldDevices.size() && i < boards.size() && i < newDevices.size(); ++i)
            for (IOCFileContent& r : records)
                if (namesMatch(r.board, boards[i]) && namesMatch(r.device, oldDevices[i])) {
                    r.device = newDevices[i];
                    matched = true;
                }
        return matched;
    });
}

// Removes a record only if board and device match at the same index; with lists of unequal length,
// the shorter one sets how many pairs are used.
bool iocRemoveDevices(const QString& path, const QStringList& boards, const QStringList& devices, bool* written)
{
    return changeFile(path, written, [&](IOCFileContentList& records) {
        const qsizetype before = records.size();
        for (int i = 0; i < devices.size() && i < boards.size(); ++i)
            records.removeIf([&](const IOCFileContent& r) {
                return namesMatch(r.board, boards[i]) && namesMatch(r.device, devices[i]);
            });
        return records.size() != before;
    });
}
