// CCSI files: the header values of a FOLVANE file, the processor widths from the dalvorn list,
// and keeping the file in step when boards and parts are renamed or removed.
#include "qvfolvaneparser.h"

#include "filewriting.h"
#include "folvane/istextdevice.h"
#include "lineparsing.h"

#include <dalvorn/dalvorn.h>
#include <qvplatform/buildwidth.h>
#include <qvplatform/library.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTextStream>

using namespace folvane;

namespace {

// Loads the header values of a CCSI file into the parser, writes them back, and renames or deletes
// such files when boards or parts change. readCcsi() is the entry to all of it: the rename and
// remove operations call it first, then compare or change m_partIdentifier, and go on only if the
// file concerns them. A rename ends in writeCcsi(), a removal in removeCcsi(). The helpers at the
// top split a line into key and value.
QString tr(const char *text, const char *comment = nullptr)
{
    return QCoreApplication::translate("QVFolvaneParser", text, comment);
}

// The processor-access library, by the name of this build's width.
const std::string kDalvorn = qvp::widthName("dalvorn");

// Ties the names in kKeys to the switch in readCcsi(); a new key needs an entry in both.
enum class Key { Core, Board, Device, Zorl, Design, Test, Tap, AddrSize, DataSize, BoardCnt };

struct KeyName
{
    Key key;
    QLatin1StringView name;
};

// Tried in this order on every line.
const KeyName kKeys[] = {
    {Key::Core, QLatin1StringView("CORE")},         {Key::Board, QLatin1StringView("BOARD")},
    {Key::Device, QLatin1StringView("DEVICE")},     {Key::Zorl, QLatin1StringView("ZORL")},
    {Key::Design, QLatin1StringView("DESIGN")},     {Key::Test, QLatin1StringView("TEST")},
    {Key::Tap, QLatin1StringView("TAP")},           {Key::AddrSize, QLatin1StringView("ADDRSIZE")},
    {Key::DataSize, QLatin1StringView("DATASIZE")}, {Key::BoardCnt, QLatin1StringView("BOARDCNT")},
};

// The value after a key: quoted (to the next quote, without the quotes; an unclosed quote runs to
// the end and keeps its opening quote) or up to white space, "#", "!" or a quote. False when there
// is none.
bool valueAfter(const QString &line, qsizetype pos, QString &value)
{
    const qsizetype start = skipSeparators(line, pos);
    if (start >= line.size())
        return false;
    const QChar first = line.at(start);
    if (first == QLatin1Char('#') || first == QLatin1Char('!'))
        return false;
    if (first == QLatin1Char('"')) {
        const qsizetype end = line.indexOf(QLatin1Char('"'), start + 1);
        // With the quotes at 8 and 12, mid(9, 3) takes the three characters between them, spaces
        // included.
        value = end < 0 ? line.mid(start) : line.mid(start + 1, end - start - 1);
    } else {
        qsizetype end = start;
        while (end < line.size()) {
            const QChar c = line.at(end);
            if (c.isSpace() || c == QLatin1Char('#') || c == QLatin1Char('!') || c == QLatin1Char('"'))
                break;
            ++end;
        }
        value = line.mid(start, end - start);
    }
    // An empty pair of quotes counts as no value, so the field keeps what it held.
    return !value.isEmpty();
}

// Anything but a plain decimal number that fits 32 bits gives 0: "0x20" and "4294967296" both do.
quint32 decimalValue(const QString &value)
{
    bool ok = false;
    const uint number = value.toUInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace

bool QVFolvaneParser::readCcsi(const QString &fileName)
{
    if (fileName.isEmpty()) {
        m_errorText = tr("No CCSI file name specified");
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errorText = tr("Unable to open CCSI file '%1'", "%1 = strFileName").arg(fileName);
        return false;
    }
    // The test reads the device to find a bad byte but leaves it at its start, so the stream below
    // begins with the first line.
    if (!isTextDevice(&file)) {
        m_errorText = tr("File '%1' is not a CCSI file", "%1 = strFileName").arg(fileName);
        return false;
    }

    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    QString raw;
    while (stream.readLineInto(&raw)) {
        // Trimmed first, so that indented comment lines are recognised too.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('!')))
            continue;
        for (const KeyName &key : kKeys) {
            // Set back for each key, because every key is tried from the beginning of the line.
            qsizetype pos = 0;
            QString value;
            if (!matchKeyword(line, pos, key.name) || !valueAfter(line, pos, value))
                continue;
            switch (key.key) {
            case Key::Core: m_core = value; break;
            case Key::Board: m_partIdentifier.setBoard(value); break;
            case Key::Device: m_partIdentifier.setPart(value); break;
            case Key::Zorl: m_zorl = value; break;
            case Key::Design: m_design = value; break;
            case Key::Test: m_test = value; break;
            case Key::Tap: m_tap = value; break;
            case Key::AddrSize: m_addressSize = decimalValue(value); break;
            case Key::DataSize: m_dataSize = decimalValue(value); break;
            case Key::BoardCnt: m_boardCount = decimalValue(value); break;
            }
            // Leaves the key loop, so a line sets at most one value; the breaks above leave only
            // the switch.
            break;
        }
    }
    file.close();

    // The widths of the core come from the processor list, for this one lookup.
    qvp::Library library;
    DalvornGetUProcListFunction getList = nullptr;
    DalvornFreeUProcListFunction freeList = nullptr;
    if (library.load(kDalvorn)) {
        getList = library.resolveFunction<DalvornGetUProcListFunction>("DALVORN_GetUProcList");
        freeList = library.resolveFunction<DalvornFreeUProcListFunction>("DALVORN_FreeUProcList");
    }
    // Both functions are required before the list is asked for, as it could not be given back
    // without the second.
    if (!getList || !freeList) {
        m_errorText = tr("Error in accessing '%1'").arg(QString::fromStdString(qvp::libraryFileName(kDalvorn)));
        return false;
    }
    bool found = false;
    // A null list leaves found at false and ends in the same message as an unknown core.
    if (DalvornUProc **list = getList()) {
        // The array has no count; a null entry marks its end.
        for (DalvornUProc **entry = list; *entry; ++entry) {
            const DalvornUProc *processor = *entry;
            // Upper and lower case must match. The loop runs on after a match, so of two entries
            // with the same key the last one counts.
            if (processor->key && QString::fromLatin1(processor->key) == m_core) {
                m_dataSize = quint32(processor->dataWidth);
                m_addressSize = quint32(processor->addressWidth);
                found = true;
            }
        }
        // The list goes back to the library that made it. The widths were copied out before, so
        // nothing points into it afterwards.
        freeList(list);
    }
    if (!found) {
        m_errorText = tr("Incorrect uProc specification '%1'").arg(m_core);
        return false;
    }
    return true;
}

bool QVFolvaneParser::writeCcsi(const QString &fileName)
{
    TextFileWriter writer;
    if (!writer.open(fileName))
        return false;
    // The file is rebuilt from these seven values alone; comments and other keys of an existing
    // file are not carried over.
    const std::pair<const char *, QString> lines[] = {
        {"CORE", m_core},  {"BOARD", m_partIdentifier.getBoard()}, {"DEVICE", m_partIdentifier.getPart()},
        {"ZORL", m_zorl},  {"TAP", m_tap}, {"DESIGN", m_design}, {"TEST", m_test},
    };
    for (const auto &[key, value] : lines) {
        // Padding to 6, the length of DEVICE and DESIGN, lines up the equals signs. Both texts go
        // into one arg() call, which replaces the markers in a single pass, so a "%2" inside a
        // value stays as it is.
        const QString line = QStringLiteral("%1 = \"%2\"\n").arg(QString::fromLatin1(key).leftJustified(6, QLatin1Char(' ')), value);
        writer.write(line.toUtf8());
    }
    return writer.close();
}

bool QVFolvaneParser::renameBoards(const QString &ccsiFile, const QStringList &oldNames, const QStringList &newNames,
                                   bool *writeFailed)
{
    if (!readCcsi(ccsiFile))
        return false;
    bool changed = false;
    const qsizetype count = qMin(oldNames.size(), newNames.size());
    // The pairs are applied in turn to the same identifier, so a later pair works on the result of
    // an earlier one.
    for (qsizetype i = 0; i < count; ++i) {
        if (m_partIdentifier.renameBoardId(oldNames.at(i), newNames.at(i)))
            changed = true;
    }
    // Without a change the file is not rewritten and keeps its exact content.
    if (!changed)
        return false;
    if (!writeCcsi(ccsiFile) && writeFailed)
        *writeFailed = true;
    return true;
}

bool QVFolvaneParser::renameParts(const QString &ccsiFile, const QStringList &boards, const QStringList &oldParts,
                                  const QStringList &newParts, bool *writeFailed)
{
    if (!readCcsi(ccsiFile))
        return false;
    bool changed = false;
    // The shortest list sets the count, so at(i) stays in range: 3 boards, 2 old and 3 new parts
    // give two renames.
    const qsizetype count = qMin(oldParts.size(), qMin(boards.size(), newParts.size()));
    for (qsizetype i = 0; i < count; ++i) {
        if (m_partIdentifier.renameId(boards.at(i), oldParts.at(i), newParts.at(i)))
            changed = true;
    }
    if (!changed)
        return false;
    // A null writeFailed is allowed; the write is tried either way, since it stands first in the
    // condition.
    if (!writeCcsi(ccsiFile) && writeFailed)
        *writeFailed = true;
    return true;
}

// Answers true even if the deletion fails, because the callers' result means "this file was
// concerned".
bool QVFolvaneParser::removeCcsi(const QString &ccsiFile, bool *removed)
{
    if (QFile::remove(ccsiFile) && removed)
        *removed = true;
    return true;
}

bool QVFolvaneParser::removeByBoard(const QString &ccsiFile, const QStringList &boards, bool *removed)
{
    if (!readCcsi(ccsiFile))
        return false;
    // The whole name must be equal, case included.
    if (!boards.contains(m_partIdentifier.getBoard()))
        return false;
    return removeCcsi(ccsiFile, removed);
}

bool QVFolvaneParser::removeByPart(const QString &ccsiFile, const QStringList &boards, const QStringList &devices,
                                   bool *removed)
{
    if (!readCcsi(ccsiFile))
        return false;
    // The position of the part in devices selects the board name to compare; -1 means that the
    // part is not listed.
    const qsizetype index = devices.indexOf(m_partIdentifier.getPart());
    // A device without a board name beside it matches no board.
    if (index < 0 || index >= boards.size())
        return false;
    if (!m_partIdentifier.isBoardId(boards.at(index), true))
        return false;
    // Reached only when part and board both fit; the earlier returns leave the file and *removed
    // untouched.
    return removeCcsi(ccsiFile, removed);
}
