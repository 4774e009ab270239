// The SDF/SLF data object: lifecycle, reading and writing SDF and SLF files, and the operations
// that keep an SDF file in step with renamed or removed boards and devices.
#include "qvtssidata.h"

#include "tssiparse.h"

#include <lisvard/qvapplication.h>
#include <morvask/net.h>
#include <qvnamelists/namelists.h>
#include <qvplatform/savefile.h>

#include <QtCore/QFile>
#include <QtCore/QObject>

#include <sys/stat.h>

#include <cstdio>

namespace {

// Name equality of the rename and remove operations: two empty names (null or zero length) are
// equal, other names when they are equal character for character.
bool sameName(const QString &a, const QString &b)
{
    // When either name is empty the answer depends only on whether both are, so an empty name
    // given by the caller matches the nets that have no board.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    return a == b;
}

// Exact equality: a null and an empty string differ.
bool exactlyEqual(const QString &a, const QString &b)
{
    // QString's == treats a null and an empty string as equal, so the null state has to be
    // compared separately.
    return a.isNull() == b.isNull() && a == b;
}

// Gives an open stream that the caller must close, or null when the file cannot be opened, cannot
// be examined or is a directory.
FILE *openForReading(const QString &fileName)
{
    FILE *file = std::fopen(QFile::encodeName(fileName).constData(), "r");
    if (!file)
        return nullptr;
    // On Linux, fopen with mode "r" succeeds on a directory and only the later reads fail, so the
    // type is checked here. Using the open descriptor makes sure that the file examined is the
    // file that will be read.
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// Pads on the right with spaces. Text longer than width is written in full, never cut, so a width
// that is too small costs alignment but no data.
void appendPadded(QByteArray &out, const QByteArray &text, qsizetype width)
{
    out += text;
    for (qsizetype i = text.size(); i < width; ++i)
        out += ' ';
}

// Pads on the left: 7 in width 3 becomes two spaces and "7". A number with more digits than width
// is written whole.
void appendRightAligned(QByteArray &out, qint64 value, qsizetype width)
{
    const QByteArray text = QByteArray::number(value);
    for (qsizetype i = text.size(); i < width; ++i)
        out += ' ';
    out += text;
}

// A name that an unquoted SDF name cannot carry: it holds a character that ends an unquoted name.
bool needsQuotes(const QString &name)
{
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // The first comparison covers the space, the tab and the other control characters. "A1"
        // passes without quotes, while "A 1" and "A#1" need them.
        if (u <= 0x20 || u == 0x7f || u == '!' || u == '#' || u == ';' || u == '=')
            return true;
    }
    return false;
}

// Adds the quotes without escaping anything inside, so a double quote within the text would end
// the string early when it is read back.
QByteArray quoted(const QString &text)
{
    return '"' + text.toLatin1() + '"';
}

// True when the text reads back as one quoted string token: a double quote, one or more printable
// characters other than the double quote, a double quote.
bool isQuotedStringToken(const QString &text)
{
    // The length test comes first: a lone double quote is both front and back, and two quotes
    // enclose nothing, so the shortest token has three characters.
    if (text.size() < 3 || text.front() != u'"' || text.back() != u'"')
        return false;
    // Runs over the inner characters only, leaving out the quotes at both ends. Characters above
    // 0xff are refused because the Latin-1 output could not carry them.
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x20 || u == 0x7f || u == '"' || u > 0xff)
            return false;
    }
    return true;
}

// The text of a name or board in a net line, chosen so that the line reads back to the same name.
// Layout 2.0 quotes every name, except one holding a double quote (a quote cannot stand inside a
// quoted string; unquoted such a name reads back as it is, as long as it needs no quotes).
// Layout 1.0.1 reads a quoted name with its quotes, so a name of that form is written unchanged.
// Without a version, and for any other 1.0.1 name, a name that would end early unquoted is quoted.
QByteArray netLineText(const QString &name, bool layout20, bool layout101)
{
    // In layout 2.0, CLK is written as "CLK" with quotes, while a"b goes out bare because it holds
    // a quote and no character that ends an unquoted name.
    if (layout20)
        return name.contains(u'"') && !needsQuotes(name) ? name.toLatin1() : quoted(name);
    // In layout 1.0.1 the quotes are part of the name, so quoting such a name again would change
    // it.
    if (layout101 && isQuotedStringToken(name))
        return name.toLatin1();
    return needsQuotes(name) ? quoted(name) : name.toLatin1();
}

} // namespace

// Only the pointer is kept. The destructor does not delete the application record, which has to
// outlive the calls that consult it.
QVTssiData::QVTssiData(QVApplication *record) : application(record) {}

// Destroys the nets and statements still in the lists. The auto-delete setting is not consulted
// here: it governs only the replacing of statements during the object's life.
QVTssiData::~QVTssiData()
{
    messages.clear();
    qDeleteAll(nets);
    nets.clear();
    qDeleteAll(statements);
    statements.clear();
}

void *QVTssiData::queryInterface(const QString &name)
{
    // The cast to the interface type comes before the conversion to void *, so a caller that casts
    // the result back to QViTssiData * gets the right address.
    return name == QLatin1String("QViTssiData") ? static_cast<QViTssiData *>(this) : nullptr;
}

void QVTssiData::destroy()
{
    delete this;
}

// Both lists grow together, so that entry i of one belongs to entry i of the other. An empty board
// is allowed and leaves out the "on board" part of the header line.
void QVTssiData::addDeviceUnderTest(const QString &board, const QString &device)
{
    dutBoards.append(board);
    dutDevices.append(device);
}

SdfNet *QVTssiData::netAt(unsigned position)
{
    // A position past the end gives null rather than a failed list access. The net stays owned by
    // this object.
    return position < unsigned(nets.size()) ? nets.at(position) : nullptr;
}

void QVTssiData::clearStatements()
{
    replaceStatements(SlfStatementList());
}

void QVTssiData::replaceStatements(SlfStatementList &&replacement)
{
    // The old list is moved aside before anything is destroyed, so the member never holds pointers
    // to deleted statements. With auto-delete off the old statements are dropped from the list but
    // stay alive.
    SlfStatementList old;
    old.swap(statements);
    statements = std::move(replacement);
    if (statementsAutoDelete)
        qDeleteAll(old);
}

void QVTssiData::appendStatementsOf(QViTssiData *other)
{
    if (!other)
        return;
    // A snapshot: the other object may be this one.
    const SlfStatementList source(other->statementsBegin(), other->statementsEnd());
    // Each statement is copied, because both objects delete the statements in their own lists at
    // the end and a shared pointer would be deleted twice.
    for (const SlfStatement *statement : source)
        appendStatement(new SlfStatement(*statement));
}

template <class Predicate>
bool QVTssiData::removeNetsIf(Predicate &&remove)
{
    SdfNetList kept;
    kept.reserve(nets.size());
    bool any = false;
    // Asks the predicate once for each net, before that net can be deleted, and keeps the
    // remaining nets in their order. The result tells whether any net went.
    for (SdfNet *net : std::as_const(nets)) {
        if (remove(net)) {
            delete net;
            any = true;
        } else {
            kept.append(net);
        }
    }
    // After the swap, kept holds the old list with its pointers to deleted nets. It is discarded
    // without following them.
    nets.swap(kept);
    return any;
}

// ---- SDF ---------------------------------------------------------------------------------------

bool QVTssiData::readSdf(const QString &fileName)
{
    // The read counts as attempted and the data as invalid from the start, so each early return
    // below leaves an object that writeSdf refuses to write.
    sdfRead = true;
    sdfValid = false;
    if (fileName.isEmpty())
        return false;
    FILE *file = openForReading(fileName);
    if (!file) {
        messages.append(QObject::tr("Cannot find SDF file '%1'", "%1 = strFileName").arg(fileName));
        return false;
    }
    tssi::SdfOutcome outcome;
    // Each way out closes the file first. Exceptions from the parser end here as a message and a
    // false result instead of passing on to the host, and the nets of the earlier read stay in the
    // list.
    try {
        outcome = tssi::parseSdf(file, sdfVersion);
    } catch (const tssi::TokenTooLong &stop) {
        std::fclose(file);
        messages.append(stop.text);
        return false;
    } catch (...) {
        std::fclose(file);
        messages.append(QObject::tr("Internal error", "MessagePrefix"));
        return false;
    }
    std::fclose(file);
    if (!outcome.completed)
        return false;
    // The nets of the earlier read leave the list; the object owns them, so they are destroyed.
    qDeleteAll(nets);
    nets.swap(outcome.nets);
    // The messages of this parse replace the collected ones, whereas the failures above append to
    // them.
    messages.swap(outcome.messages);
    // Nets and messages have been taken over even when there were errors, so the host can still
    // inspect them, but sdfValid stays false.
    if (outcome.errors != 0)
        return false;
    sdfValid = true;
    return true;
}

// Builds the header comment. One device gives "# Device Under Test 'X' on board 'Y'" and a blank
// line; several give one line each with a single blank line after the last; none gives nothing.
QByteArray QVTssiData::deviceUnderTestLines() const
{
    QByteArray out;
    const qsizetype count = dutDevices.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray device = dutDevices.at(i).toLatin1();
        const QString board = dutBoards.value(i);
        if (count == 1)
            out += "# Device Under Test '" + device + "'";
        else if (i == 0)
            out += "# Devices Under Test '" + device + "'";
        else
            out += "#                and '" + device + "'";
        if (!board.isEmpty())
            out += " on board '" + board.toLatin1() + "'";
        out += '\n';
        if (count == 1)
            out += '\n';
    }
    if (count > 1)
        out += '\n';
    return out;
}

bool QVTssiData::writeSdf(const QString &fileName)
{
    // The flag is true until a read is attempted, so an object filled through appendNet alone can
    // be written too.
    if (!sdfValid) {
        messages.append(QObject::tr("No successful parse; no SDF data available"));
        return false;
    }
    QByteArray out = "# Created by Veltrane B.V.\n\n";
    out += deviceUnderTestLines();
    if (!sdfVersion.isEmpty())
        out += "SDFVERSION \"" + sdfVersion.toLatin1() + "\"\n\n";

    const bool layout20 = isSdfVersion20();
    const bool layout101 = isSdfVersion101();
    QList<QByteArray> names;
    QList<QByteArray> boards;
    names.reserve(nets.size());
    qsizetype maxName = 1;
    qsizetype maxBoard = 1;
    qsizetype dirWidth = 1;
    // The first pass only prepares the texts and measures the columns. The lines are written in a
    // second pass, because the widths depend on all nets.
    for (const SdfNet *net : std::as_const(nets)) {
        QByteArray name;
        name = netLineText(net->name, layout20, layout101);
        if (layout20) {
            maxBoard = std::max(maxBoard, net->board.size());
            // A net without a board gets "-", which keeps the board column filled in each 2.0
            // line.
            boards.append(net->board.isEmpty() ? QByteArray("-") : netLineText(net->board, true, false));
            maxName = std::max(maxName, net->name.size());
        } else {
            maxName = std::max(maxName, name.size());
        }
        names.append(name);
        // "I O" takes three columns and a single "I" or "O" takes one. The width matters only for
        // lining up the comments.
        if ((net->flags & 3u) == 3u)
            dirWidth = 3;
    }
    // The width comes from the number of nets, not from the largest index: 250 nets give three
    // columns. A longer index is still written whole and shifts the rest of its line.
    const qsizetype indexWidth = QByteArray::number(qint64(nets.size())).size();
    qsizetype lineWidth;
    if (layout20) {
        // The lengths were measured without quotes in this layout, so two columns are added for
        // them. In the other layouts the measured text already includes any quotes.
        maxName += 2;
        maxBoard += 2;
        // The 6 stands for the three gaps of two spaces. With a longest board of 4, a longest name
        // of 3, 250 nets and single directions this is 3 + 1 + 5 + 6 + 6 = 21.
        lineWidth = indexWidth + dirWidth + maxName + maxBoard + 6;
    } else {
        lineWidth = indexWidth + dirWidth + maxName + 4;
    }

    QByteArray line;
    for (qsizetype i = 0; i < nets.size(); ++i) {
        const SdfNet *net = nets.at(i);
        line.clear();
        if (layout20) {
            appendPadded(line, boards.at(i), maxBoard);
            line += "  ";
        }
        appendPadded(line, names.at(i), maxName);
        line += "  ";
        appendRightAligned(line, net->index, indexWidth);
        // Input is tested first, so a net with neither direction flag is written as "O".
        if (!(net->flags & SdfNet::Input))
            line += "  O";
        else if (net->flags & SdfNet::Output)
            line += "  I O";
        else
            line += "  I";
        // Only lines with a comment are padded, which lines up the "#" signs without leaving
        // trailing spaces on the others.
        if (!net->comment.isEmpty()) {
            appendPadded(out, line, lineWidth);
            out += "  # " + net->comment.toLatin1();
        } else {
            out += line;
        }
        out += '\n';
    }
    return writeOutput(fileName, out);
}

bool QVTssiData::writeOutput(const QString &fileName, const QByteArray &data)
{
    const auto failed = [&] {
        messages.append(QObject::tr("Impossible to write file '%1'", "%1 = strFileName").arg(fileName));
        return false;
    };
    if (fileName.isEmpty()) {
        // Output to stdout is buffered, so a short count alone would miss a late error. The flush
        // makes it show up here.
        const bool ok = std::fwrite(data.constData(), 1, size_t(data.size()), stdout) == size_t(data.size())
                        && std::fflush(stdout) == 0 && !std::ferror(stdout);
        return ok ? true : failed();
    }
    // Whole or not at all: a full disk keeps the old file, and a device node, a FIFO or a
    // write-protected file given as the output is refused untouched.
    if (!qvp::saveFileWhole(fileName, data))
        return failed();
    return true;
}

// ---- SLF ---------------------------------------------------------------------------------------

bool QVTssiData::readSlf(const QString &fileName)
{
    slfRead = true;
    slfValid = false;
    if (fileName.isEmpty())
        return false;
    FILE *file = openForReading(fileName);
    if (!file) {
        messages.append(QObject::tr("Cannot find SLF file '%1'", "%1 = strFileName").arg(fileName));
        return false;
    }
    tssi::SlfOutcome outcome;
    try {
        outcome = tssi::parseSlf(file, width);
    } catch (const tssi::TokenTooLong &stop) {
        std::fclose(file);
        messages.append(stop.text);
        return false;
    } catch (...) {
        std::fclose(file);
        messages.append(QObject::tr("Internal error", "MessagePrefix"));
        return false;
    }
    std::fclose(file);
    // Unlike the nets in readSdf, the earlier statements are destroyed only when auto-delete is
    // on. The new ones are taken over even if the parse reported errors.
    replaceStatements(std::move(outcome.statements));
    messages.swap(outcome.messages);
    if (outcome.errors != 0)
        return false;
    slfValid = true;
    return true;
}

bool QVTssiData::writeSlf(const QString &fileName)
{
    if (!slfValid) {
        messages.append(QObject::tr("No successful parse; no SLF data available"));
        return false;
    }
    QByteArray out = "# Created by Veltrane B.V.\n\n";
    out += deviceUnderTestLines();
    char number[32];
    for (const SlfStatement *statement : std::as_const(statements)) {
        const quint32 flags = statement->flags;
        // A duplicate leaves no trace in the file, not even its comment or an empty line.
        if (flags & SlfStatement::Duplicate)
            continue;
        bool kind = true;
        // The kinds are tested in a fixed order and the first match wins, so a statement flagged
        // both Vector and Wait would be written as a vector.
        if (flags & SlfStatement::Vector) {
            std::snprintf(number, sizeof number, "%5d   ", statement->vector ? int(statement->vector->id) : 0);
            out += number;
            if (statement->vector) {
                QByteArray values = statement->vector->values.toLatin1();
                // The letters are changed in a copy, so the vector in memory keeps its C and B
                // values.
                for (char &c : values) {
                    if (c == 'C')
                        c = 'D';
                    else if (c == 'B')
                        c = 'U';
                }
                out += values;
            }
        } else if (flags & SlfStatement::Wait) {
            std::snprintf(number, sizeof number, "WAIT = %d ", qint32(statement->waitTime));
            out += number;
            out += waitUnitName(statement->waitUnit).toLatin1();
        } else if (flags & SlfStatement::Loop) {
            std::snprintf(number, sizeof number, "LOOP = %d", qint32(quint32(quint64(statement->loopCount))));
            out += number;
            if (flags & SlfStatement::StopOnError)
                out += " STOP = ERROR";
            else if (flags & SlfStatement::StopOnNoError)
                out += " STOP = NOERROR";
        } else if (flags & SlfStatement::EndLoop) {
            out += "END_LOOP";
        } else {
            kind = false;
        }
        // A statement of no known kind becomes a comment line of its own, or an empty line when it
        // has no comment.
        if (kind) {
            if (!statement->comment.isEmpty())
                out += "  # " + statement->comment.toLatin1();
        } else if (!statement->comment.isEmpty()) {
            out += "# " + statement->comment.toLatin1();
        }
        out += '\n';
    }
    return writeOutput(fileName, out);
}

// ---- keeping an SDF file in step with boards and devices ---------------------------------------

template <class Walk>
bool QVTssiData::updateSdfFile(const QString &sdfFileName, bool *writeFailed, Walk &&walk)
{
    QViTssiData *self = this;
    // An empty file name already fails here, so the write below cannot end up on standard output.
    if (!self->readSdf(sdfFileName))
        return false;
    // When the walk reports no change the file is left unwritten and the result is false, just as
    // for a failed read. Only a failed write sets *writeFailed, and nothing here resets it, so the
    // caller has to start it at false.
    if (!walk())
        return false;
    if (!self->writeSdf(sdfFileName)) {
        if (writeFailed)
            *writeFailed = true;
        return false;
    }
    return true;
}

bool QVTssiData::renameBoards(const QString &sdfFileName, const QStringList &oldNames, const QStringList &newNames,
                              bool *writeFailed)
{
    return updateSdfFile(sdfFileName, writeFailed, [&] {
        // The callback tells the walk whether any net changed for one pair of names.
        return qvnamelists::renameInNameLists(oldNames, newNames, [this](const QString &oldName, const QString &newName) {
            return renameEntryName(oldName, newName);
        });
    });
}

bool QVTssiData::removeBoards(const QString &sdfFileName, const QStringList &boardNames, bool *writeFailed)
{
    return updateSdfFile(sdfFileName, writeFailed, [&] {
        return qvnamelists::removeFromNameLists(boardNames, [this](const QString &name) {
            return removeEntriesByName(name);
        });
    });
}

bool QVTssiData::renameDevices(const QString &sdfFileName, const QStringList &boards, const QStringList &oldNames,
                               const QStringList &newNames, bool *writeFailed)
{
    return updateSdfFile(sdfFileName, writeFailed, [&] {
        return qvnamelists::renameQualifiedInNameLists(
            boards, oldNames, newNames, [this](const QString &board, const QString &oldName, const QString &newName) {
                return renameNCNetNames(board, oldName, newName);
            });
    });
}

bool QVTssiData::removeDevices(const QString &sdfFileName, const QStringList &boards, const QStringList &deviceNames,
                               bool *writeFailed)
{
    return updateSdfFile(sdfFileName, writeFailed, [&] {
        return qvnamelists::removeQualifiedFromNameLists(boards, deviceNames,
                                                         [this](const QString &board, const QString &name) {
                                                             return removeNCNetEntries(board, name);
                                                         });
    });
}

bool QVTssiData::renameEntryName(const QString &oldName, const QString &newName)
{
    // An empty new name is refused, so a rename cannot strip nets of their board. An empty old
    // name is accepted: renaming "" to "B1" gives B1 to each net without a board.
    if (exactlyEqual(oldName, newName) || newName.isEmpty())
        return false;
    bool any = false;
    for (SdfNet *net : std::as_const(nets)) {
        if (sameName(net->board, oldName)) {
            net->board = newName;
            any = true;
        }
    }
    return any;
}

bool QVTssiData::removeEntriesByName(const QString &name)
{
    // An empty name matches the nets that have no board, and so removes them.
    return removeNetsIf([&](const SdfNet *net) { return sameName(net->board, name); });
}

bool QVTssiData::renameNCNetNames(const QString &board, const QString &oldName, const QString &newName)
{
    // The chain-only flag comes from the host's application record; without one nothing can be
    // decided, so nothing is renamed.
    if (!application)
        return false;
    const bool chainOnly = application->isBoardChainOnly(board);
    if (exactlyEqual(oldName, newName) || newName.isEmpty())
        return false;
    bool any = false;
    for (SdfNet *net : std::as_const(nets)) {
        // The board is compared first, so net names on other boards are not passed on. net->name
        // is handed over directly; nothing here stores a new name afterwards.
        if (sameName(net->board, board) && Net::createNewNCNetName(net->name, oldName, newName, chainOnly))
            any = true;
    }
    return any;
}

bool QVTssiData::removeNCNetEntries(const QString &board, const QString &name)
{
    if (!application)
        return false;
    // Asked once per call, since the answer concerns the board and is the same for each net tested
    // below.
    const bool chainOnly = application->isBoardChainOnly(board);
    return removeNetsIf([&](const SdfNet *net) {
        return sameName(net->board, board) && Net::isNCNetName(net->name, name, chainOnly);
    });
}
