/*
 * Builds the flash programmer's command line and computes the checksum of a byte range in an image
 * file, with small readers for numbers and environment values. The command is assembled as
 * separate text parts from the inputs; one of three run kinds then selects the parts that are
 * passed, and they are joined in a fixed order. Names are quoted while the parts are built, but a
 * refusal counts only if its part is still in use at the end. A refused name or an empty
 * executable gives a null string.
 */
#include "flashcommandline.h"

#include <qvframework/qvhelpers.h>
#include <qvplatform/fileidentity.h>

#include <QFile>
#include <QMap>

#include <unistd.h>

#include <array>

// Base 0 lets the prefix choose the base, as in C: "0x10" gives 16, "010" gives 8 and "10" gives
// 10. Empty text, a minus sign or trailing letters fail and leave value at 0.
bool parseCNumber(const QString& text, quint64& value)
{
    bool ok = false;
    value = text.trimmed().toULongLong(&ok, 0);
    if (!ok)
        value = 0;
    return ok;
}

// Drops the success flag, so unreadable text and a real "0" look the same; call parseCNumber where
// that matters.
quint64 cNumber(const QString& text)
{
    quint64 value = 0;
    parseCNumber(text, value);
    return value;
}

QString environmentValue(const QString& name)
{
    return qEnvironmentVariable(name.toLocal8Bit().constData()).left(65535);
}

namespace {

// One entry per leading byte, computed on first use, most significant bit first. For i = 1 seven
// shifts bring the bit to the top and the eighth pushes it out, so t[1] is 0x400007; t[0] is 0.
const std::array<quint32, 256>& crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 value = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 0x80000000u) ? (value << 1) ^ 0x400007u : value << 1;
            t[i] = value;
        }
        return t;
    }();
    return table;
}

} // namespace

int ImageChecksum::compute(quint32* out)
{
    // Reset before the first return, so a failed call doesn't leave the previous file's results
    // behind.
    count = 0;
    crc = 0;
    if (fileName.isEmpty())
        return 1;
    // Only a regular file has a checksum: a FIFO (or a device) under the name would hold the dialog at
    // the open or the read. Its kind is checked before a non-blocking open and again after it.
    const int fd = qvp::openInput(QFile::encodeName(fileName).toStdString());
    if (fd < 0)
        return 1;
    QFile file;
    // The QFile closes the descriptor only once it has taken it over, so a failed open must close
    // it here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return 1;
    }
    const auto& table = crcTable();
    static constexpr qint64 kBlock = 1 << 16;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    // Skips by reading rather than seeking. If the file ends within the skipped bytes, the loop
    // below reads nothing and the call still succeeds, with checksum 0 and count 0.
    quint64 toSkip = skip;
    while (toSkip > 0) {
        const qint64 n = file.read(buffer.data(), static_cast<qint64>(qMin<quint64>(toSkip, kBlock)));
        if (n <= 0)
            break;
        toSkip -= static_cast<quint64>(n);
    }
    quint32 value = 0;
    for (;;) {
        // A length of 0 means up to the end of the file. Otherwise the last block is cut to fit:
        // 100000 bytes are read as 65536 and then 34464, after which want is 0 and the loop ends.
        // count holds the bytes really summed, which may be fewer than length.
        qint64 want = kBlock;
        if (length != 0)
            want = static_cast<qint64>(qMin<quint64>(length - count, kBlock));
        if (want <= 0)
            break;
        const qint64 n = file.read(buffer.data(), want);
        if (n <= 0)
            break;
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.constData());
        for (qint64 i = 0; i < n; ++i)
            value = table[(value >> 24) ^ bytes[i]] ^ (value << 8);
        count += static_cast<quint64>(n);
    }
    crc = value;
    if (out)
        *out = value;
    return 0;
}

// Entry types not listed here, including unknown ones, take a range.
bool flashEntryHasRange(int type)
{
    switch (type) {
    case 1:
    case 3:
    case 8:
    case 10:
    case 11:
    case 29:
    case 30:
        return false;
    default:
        return true;
    }
}

bool flashEntryHasData(int type, bool aceMode, bool imageVariant)
{
    return (type == 2 || type == 5 || type == 7) && (aceMode || imageVariant);
}

namespace {

// " " + the name in double quotes; false (and the name in *refused) when it holds a double quote.
bool quoted(const QString& name, QString& out, QString* refused)
{
    if (commandWordRefused(name)) {
        if (refused && refused->isEmpty())
            *refused = name;
        return false;
    }
    out = QLatin1Char('"') + name + QLatin1Char('"');
    return true;
}

// Keeps the comma-separated range complete when a field is blank; the text is not checked to be a
// number.
QString orZero(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QStringLiteral("0") : t;
}

} // namespace

QString buildFlashCommandLine(const FlashCommandInputs& in, QString* refused)
{
    // Names are quoted as the parts are built; a name that cannot be quoted refuses the command
    // only when its part is passed (an image name means nothing to Erase or an infrastructure run).
    QMap<QString, QString> refusedIn; // part -> the first name of that part that was refused
    // Keeps the first refused name of each part and returns an empty string for it, so building
    // can go on until it is known which parts are passed.
    auto quotedIn = [&](const QString& part) {
        return [&refusedIn, part](const QString& name) {
            QString out;
            QString refusedName;
            if (!quoted(name, out, &refusedName) && !refusedIn.contains(part))
                refusedIn.insert(part, refusedName);
            return out;
        };
    };
    auto qGen = quotedIn(QStringLiteral("gen"));
    auto qFile = quotedIn(QStringLiteral("file"));
    auto qData = quotedIn(QStringLiteral("data"));

    // The instrument's command: one word, quoted when it holds a blank or a tab.
    QString exe = in.executable.trimmed();
    // Leaves refused untouched, so this case can be told from a refused name.
    if (exe.isEmpty())
        return QString();
    if (!exe.startsWith(QLatin1Char('"'))) {
        const QString word = quoteCommandWord(exe);
        if (word.isNull())
            refusedIn.insert(QStringLiteral("words"), exe);
        exe = word;
    }

    QString gen = in.genFile.isEmpty() ? QString() : QLatin1Char(' ') + qGen(in.genFile);
    QString file = in.senthikFile;
    if (in.infrastructure && !in.infraOperation.isEmpty())
        file = in.infraOperation;
    file = file.isEmpty() ? QString() : QLatin1Char(' ') + qFile(file);

    const QString unit = in.wordUnit ? QStringLiteral("R") : QStringLiteral("r");
    const QString start = orZero(in.start), length = orZero(in.length), target = orZero(in.target),
                  offset = orZero(in.offset);

    QString data;
    if (in.aceMode) {
        data = QStringLiteral(" -d") + in.formatLetter + QLatin1Char(',') + qData(in.imageFileName);
    } else {
        const QString& binary = in.format == FlashFormatSRecord    ? in.srecordBinFile
                                : in.format == FlashFormatIntelHex ? in.intelHexBinFile
                                                                   : in.imageFileName;
        data = QStringLiteral(" -dB,") + qData(binary);
    }

    QString ops, fileOpts, range;
    bool useFileOpts = false, useRange = false, useData = false;
    const bool conFileSet = !in.conFile.isEmpty();
    // The order of these tests sets the priority: a senthikFile wins over an image operation,
    // which wins over an application entry. With a senthikFile neither range nor data is passed.
    if (!in.senthikFile.isEmpty()) {
        if (!in.aceMode)
            fileOpts += QStringLiteral(" -uf");
        useFileOpts = true;
    } else if (in.imageOperation != FlashNoImageOperation) {
        // Indexed by the operation's value, so the entries must stay in step with the constants
        // and the value must lie within the table.
        static const char* const options[] = {"", " -ul", " -up0", " -up1", " -us", " -us", " -uc"};
        const int code = in.imageOperation;
        gen.clear();
        // The parts built above are dropped, and their refusals with them. This must come before
        // qFile runs again, or a new refusal would be erased too.
        refusedIn.remove(QStringLiteral("gen"));
        refusedIn.remove(QStringLiteral("file"));
        file = in.feature100000 && in.feature40000 ? QLatin1Char(' ') + qFile(in.associatedApplication) : QString();
        useRange = true;
        ops += QString::fromLatin1(options[code]);
        // fileOpts is not passed for image operations, so " -c" has to go into ops here.
        if (conFileSet && code != FlashPreloadZeros && code != FlashPreloadOnes)
            ops += QStringLiteral(" -c");
        if (code == FlashPreloadZeros || code == FlashPreloadOnes) {
            file.clear();
            refusedIn.remove(QStringLiteral("file"));
            data.clear();
        }
        // Replaces only the text of the data part; a refusal noted for the name used above still
        // stands.
        if (code == FlashCheckCrc)
            data = QStringLiteral(" -d") + in.formatLetter + QStringLiteral(",\"{image}.tmp\"");
        useData = code == FlashLoadImage || code == FlashSaveImage || code == FlashCheckCrc || code == FlashCompareImage;
        // With wordUnit set, start blank and length 0x100 this gives " -R0,0x100"; loading or
        // comparing with offset 16 makes it " -R0,0x100,16".
        range = QStringLiteral(" -") + unit + start + QLatin1Char(',') + length;
        if (code == FlashLoadImage || code == FlashCompareImage)
            range += QLatin1Char(',') + offset;
    } else if (in.applicationEntry) {
        useFileOpts = true;
        if (in.entryHasFile) {
            const int type = in.entryType;
            if (type == 7) {
                if (in.aceMode)
                    data = QStringLiteral(" -dR,") + qData(in.imageFileName);
                else
                    fileOpts += QStringLiteral(" -uu");
            } else if (type != 29 && type != 30 && !in.aceMode) {
                fileOpts += QStringLiteral(" -uf");
            }
            useRange = flashEntryHasRange(type);
            useData = flashEntryHasData(type, in.aceMode, in.imageVariant);
            range = QStringLiteral(" -") + unit + start + QLatin1Char(',') + length;
            // The third number is either the offset or the target, never both. Type 2 with
            // imageVariant, length 64 and offset 16 gives " -r0,64,16"; without ACE mode or
            // imageVariant, an enabled target takes that place.
            if (in.aceMode || in.imageVariant) {
                if ((type == 2 || type == 5) && in.imageVariant)
                    range += QLatin1Char(',') + offset;
            } else if (in.targetEnabled) {
                range += QLatin1Char(',') + target;
            }
            // The entry's own file replaces the one chosen earlier, so only its name may refuse
            // the command.
            refusedIn.remove(QStringLiteral("file"));
            file = QLatin1Char(' ') + qFile(in.entryFileName);
        }
    }

    if (conFileSet)
        fileOpts += QStringLiteral(" -c");
    if (in.usePrecompiled)
        fileOpts += QStringLiteral(" -nf");
    if (in.autoWritePod)
        fileOpts += QStringLiteral(" -j");

    if (in.verbose)
        ops += QStringLiteral(" -v") + in.verboseLevel;
    if (in.noLogo)
        ops += QStringLiteral(" -h");
    ops += in.aceMode ? QStringLiteral(" -W") : QStringLiteral(" -M2");
    if (!in.otherParams.isEmpty())
        ops += QLatin1Char(' ') + in.otherParams;
    // Added without a separating blank, so pageOptions must bring its own; otherParams above gets
    // one and is passed unquoted.
    ops += in.pageOptions;

    QString show;
    if (in.infrastructure && !in.aceMode) {
        static const struct {
            const char* text;
            const char* option;
        } shows[] = {{"All vectors, All nets", " -sa"},       {"All vectors, Failing nets", " -sa -E"},
                     {"Failing vectors, All nets", " -sf"},   {"Failing vectors, Failing nets", " -sf -E"},
                     {"Status", " -ss"},                      {"Diagnostics", " -sd"},
                     {"Diagnostics on Fail", " -sd"},         {"Status and Save Results", " -sd"}};
        // The text must match exactly; anything else leaves show empty and passes no option.
        for (const auto& s : shows)
            if (in.show == QLatin1String(s.text))
                show = QString::fromLatin1(s.option);
    }

    // The image part is passed only with the operations that take data.
    if (!useData)
        refusedIn.remove(QStringLiteral("data"));
    if (!refusedIn.isEmpty()) {
        // Reports one name, in this order of parts, and only into an empty string, so the caller
        // should clear refused first.
        if (refused)
            for (const char* part : {"words", "gen", "file", "data"})
                if (refused->isEmpty())
                    *refused = refusedIn.value(QString::fromLatin1(part));
        return QString();
    }
    // A type 4 entry with file a.b, genFile g.gen, executable flash and length 64, with no other
    // options set, becomes: flash -M2 -uf -r0,64 "g.gen" "a.b".
    QString command = exe + show + ops;
    if (useFileOpts)
        command += fileOpts;
    if (useRange)
        command += range;
    if (useData)
        command += data;
    return command + gen + file;
}
