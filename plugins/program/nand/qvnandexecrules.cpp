/*
 * Turns plain settings into the programmer's command line, and copies the bad-block handler list
 * out of a shared library. The operation code taken from the text map steers the command: it picks
 * the option letter and, through the predicates in the header, whether range, file offset and
 * image are written. The builder checks the range values first, then collects the line in pieces
 * and stores it in the caller's string as its last step, so a refusal can stop it anywhere before.
 * The handler list takes a separate path: load, resolve, copy, release.
 */
#include "qvnandexecrules.h"

#include <qvframework/qvhelpers.h>
#include <qvplatform/library.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <climits>
#include <cstdint>

const QMap<QString, int>& nandFlashOperations()
{
    // Built once and handed out by reference. QMap sorts by text, so keys() starts with
    // "Blankcheck blocks" (6), not with code 1.
    static const QMap<QString, int> operations{
        {QStringLiteral("Verify the ID code of the Flash"), 1},
        {QStringLiteral("Initialize the Flash"), 2},
        {QStringLiteral("Uninitialize the Flash"), 3},
        {QStringLiteral("Show bad physical blocks of the Flash"), 4},
        {QStringLiteral("Erase the selected logical blocks"), 5},
        {QStringLiteral("Blankcheck blocks"), 6},
        {QStringLiteral("Program blocks"), 7},
        {QStringLiteral("Verify blocks"), 8},
        {QStringLiteral("Read back the selected logical blocks from Flash"), 9},
    };
    return operations;
}

namespace {

QString resultOption(int index)
{
    // An index with no case, such as the default -1, adds no option.
    switch (index) {
    case 0: return QStringLiteral(" -sa");
    case 1: return QStringLiteral(" -sa -E");
    case 2: return QStringLiteral(" -sf");
    case 3: return QStringLiteral(" -sf -E");
    case 4:
    case 5:
    case 7: return QStringLiteral(" -sd");
    case 6: return QStringLiteral(" -ss");
    default: return QString();
    }
}

// Indexed by operation code, so the order must match the codes above: 7 gives " -xp". Slot 0 just
// fills the place of "no operation".
const char* const kOperationOptions[] = {"", " -xi", " -xf", " -xu", " -xs", " -xe", " -xb", " -xp", " -xv", " -xr"};

// The part after the last "/", as a quoted argument (nothing when empty).
QString lastPart(const QString& name)
{
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? name.mid(slash + 1) : name;
}

// A range value as typed: empty, or one number from 0 to max in the bases nandBlockCount reads.
bool isRangeNumber(const QString& text, qlonglong max)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    // toLongLong would take "+1", and the text goes into the line as typed, so a sign is refused
    // here.
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')))
        return false;
    bool ok = false;
    // Base 0 reads "0x1f" as 31 and "010" as 8; a blank inside, as in "1 2", clears ok.
    const qlonglong value = t.toLongLong(&ok, 0);
    return ok && value >= 0 && value <= max;
}

} // namespace

QString nandRangeRefusal(const QVNandCommandInputs& in)
{
    if (!in.infraMarker.isEmpty() || !nandOperationHasRange(in.operationCode))
        return QString();
    // Block values end at INT_MAX because nandBlockCount returns an int; the offset may fill a
    // qlonglong.
    const struct {
        const char* field;
        const QString& text;
        qlonglong max;
    } values[] = {{QT_TRANSLATE_NOOP("AppNANDFlashProgramExecDlg", "Start Block"), in.startBlock, INT_MAX},
                  {QT_TRANSLATE_NOOP("AppNANDFlashProgramExecDlg", "Length (blocks)"), in.lengthBlocks, INT_MAX},
                  {QT_TRANSLATE_NOOP("AppNANDFlashProgramExecDlg", "File Offset (bytes)"), in.fileOffset, LLONG_MAX}};
    for (const auto& v : values) {
        // Compares addresses, not texts: a start block that reads the same as the offset must
        // still be checked.
        if (&v.text == &in.fileOffset && !nandOperationHasFileOffset(in.operationCode))
            continue;
        if (!isRangeNumber(v.text, v.max))
            return QCoreApplication::translate("AppNANDFlashProgramExecDlg",
                                               "%1 '%2' is not a number of 0 or more; the programmer is not started.")
                .arg(QCoreApplication::translate("AppNANDFlashProgramExecDlg", v.field), v.text);
    }
    return QString();
}

bool buildNandCommandLine(const QVNandCommandInputs& in, QString& command, QString* refusal)
{
    if (in.program.trimmed().isEmpty()) {
        command.clear();
        return true;
    }
    // Must come before the range is put together below, which copies the trimmed texts without
    // converting them.
    if (const QString range = nandRangeRefusal(in); !range.isEmpty()) {
        if (refusal)
            *refusal = range;
        return false;
    }
    // Every file name the line quotes must not hold a quote of its own.
    const auto refused = [refusal](const QString& word) {
        if (!commandWordRefused(word))
            return false;
        if (refusal)
            *refusal = commandWordRefusedText(word);
        return true;
    };
    QString gen = lastPart(in.genFile);
    QString xdl = lastPart(in.xdlFile);
    // Without an infrastructure operation the marker takes its place as the last name.
    QString other = in.infrastructure ? (in.infraOperation.isEmpty() ? in.infraMarker : in.infraOperation) : in.infraMarker;
    other = lastPart(other);

    // Writing 0 for an empty field keeps the values in their places: start " 7 " and no length
    // give " -r7,0".
    const auto orZero = [](const QString& text) {
        const QString t = text.trimmed();
        return t.isEmpty() ? QStringLiteral("0") : t;
    };
    const QString start = orZero(in.startBlock), length = orZero(in.lengthBlocks), offset = orZero(in.fileOffset);

    QString main, tail, range;
    bool withImage = false;
    bool withRange = true;
    // A marker wins over the operation code. With neither, the line gets no operation or range and
    // keeps its GEN name.
    if (!in.infraMarker.isEmpty()) {
        tail = QStringLiteral(" -uf");
    } else if (in.operationCode >= 1 && in.operationCode <= 9) {
        gen.clear();
        other.clear();
        main += QLatin1String(kOperationOptions[in.operationCode]);
        range = QStringLiteral(" -r") + start + QLatin1Char(',') + length;
        if (nandOperationHasFileOffset(in.operationCode))
            range += QLatin1Char(',') + offset;
        withRange = nandOperationHasRange(in.operationCode);
        withImage = nandOperationHasImage(in.operationCode);
    }
    tail += QStringLiteral(" -c");
    if (in.usePrecompiled)
        tail += QStringLiteral(" -nf");
    if (in.noLogo)
        main += QStringLiteral(" -h");
    main += QStringLiteral(" -M2");
    if (!in.otherParams.isEmpty())
        main += QLatin1Char(' ') + in.otherParams;
    if (!in.infrastructure) {
        main += QStringLiteral(" -B") + in.handlerName;
        // A settings file left over from another handler is not written, and a quote in it does
        // not refuse the line.
        if (!in.handlerSettingsFile.isEmpty() && in.handlerTakesFile) {
            if (refused(in.handlerSettingsFile))
                return false;
            main += QStringLiteral(" -b\"") + in.handlerSettingsFile + QLatin1Char('"');
        }
        if (in.nandFlashInitialized)
            main += QStringLiteral(" -i");
    }
    main += in.pageOptions;

    const QString program = quoteCommandWord(in.program);
    // Null, unlike an empty string, is taken as a word that cannot be quoted.
    if (program.isNull()) {
        if (refusal)
            *refusal = commandWordRefusedText(in.program);
        return false;
    }
    QString line = program + (in.infrastructure ? resultOption(in.resultIndex) : QString()) + main + tail;
    if (withRange)
        line += range;
    if (withImage) {
        if (refused(in.imageFile))
            return false;
        line += QStringLiteral(" -dB,\"") + in.imageFile + QLatin1Char('"');
    }
    QStringList files{gen, other};
    if (!in.infrastructure)
        files.append(xdl);
    for (const QString& file : std::as_const(files)) {
        if (file.isEmpty())
            continue;
        if (refused(file))
            return false;
        line += QStringLiteral(" \"") + file + QLatin1Char('"');
    }
    command = line;
    return true;
}

int nandBlockCount(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 0);
    return ok ? value : 0;
}

namespace {

// Read directly from the library's memory, so field order and types must match its records.
struct AskarnRecord {
    std::int32_t flags;
    const char* name;
    const char* text1;
    const char* text2;
};
using GetHandlers = AskarnRecord** (*)();
using FreeHandlers = void (*)(AskarnRecord**);

QString latin1(const char* text)
{
    return text ? QString::fromLatin1(text) : QString();
}

} // namespace

QList<BadBlockHandlerInfoClass> readBadBlockHandlers(const char* library, QString* problem)
{
    QList<BadBlockHandlerInfoClass> list;
    // Messages name the library's file, not the folder it was looked for in.
    const QString file = QFileInfo(QString::fromStdString(qvp::libraryFileName(library))).fileName();
    qvp::Library lib;
    if (!lib.load(library, reinterpret_cast<const void*>(&readBadBlockHandlers))) {
        if (problem)
            *problem = QCoreApplication::translate("AppNANDFlashProgramExecDlg", "Unable to load '%1'").arg(file);
        return list;
    }
    const auto get = lib.resolveFunction<GetHandlers>("Askarn_GetBadBlockHandlerInfo");
    const auto release = lib.resolveFunction<FreeHandlers>("Askarn_FreeBadBlockHandlerInfo");
    // Both entries are required before the list is fetched, since a fetched list has to be given
    // back.
    if (!get || !release) {
        lib.unload();
        if (problem)
            *problem = QCoreApplication::translate("AppNANDFlashProgramExecDlg",
                                                   "Unable to load '%1': Invalid or incorrect version")
                           .arg(file);
        return list;
    }
    AskarnRecord** records = get();
    if (!records)
        return list;
    // A null pointer ends the array. The texts are copied, because release() gives the records
    // back to the library.
    for (AskarnRecord** p = records; *p; ++p) {
        BadBlockHandlerInfoClass info;
        info.flags = (*p)->flags;
        info.name = latin1((*p)->name);
        info.text1 = latin1((*p)->text1);
        info.text2 = latin1((*p)->text2);
        list.append(info);
    }
    // Also reached for an empty list, which is released like a filled one.
    release(records);
    return list;
}
