// The report files of a diagnosis: DIA (text), HTML, DRC2 records and the IMSG marker files.
// Every line written is also sent as a report message on its output's channel.
#include "brennikinternal.h"

#include <qvplatform/writefile.h>

#include <QtCore/QFile>
#include <QtCore/QSet>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace brennik {
namespace {

// Longest rule line in characters; dashes() cuts wider tables to this.
constexpr int MaxDashes = 2047;

// DIA and HTML keep the UTF-8 default, matching the charset the HTML head declares. The DRC2 and
// IMSG files are set to Latin-1.
enum class Encoding { Utf8, Latin1 };

// One output: its file (when it has a name and could be opened) and its channel. The report is
// written whole or not at all: into a temporary beside the file, made when the output is opened,
// which finish() renames over the file. A run that fails or is stopped before that leaves an
// earlier report of the name as it was.
struct Output {
    // Governs the file and the messages together. An enabled output without a file still sends its
    // lines to the channel.
    bool enabled = false;
    Encoding encoding = Encoding::Utf8;
    std::unique_ptr<qvp::StreamBeside> file;

    // False when a report cannot be written under that name (a folder, a write-protected file, a
    // folder that does not exist); nothing is changed there yet.
    bool open(const QString &name)
    {
        file = std::make_unique<qvp::StreamBeside>(QFile::encodeName(name).toStdString());
        if (!file->get())
            file.reset();
        return file != nullptr;
    }

    // Callers pass lines without a line end, which is added for the file only. The single text
    // "\n" means a blank line: one line end in the file and an empty message. An empty string
    // writes nothing at all.
    void write(const MessageReporter *reporter, const QString &line, int32_t channel)
    {
        if (!enabled || line.isEmpty())
            return;
        const bool blank = line == QLatin1String("\n");
        if (file) {
            const QString text = blank ? line : line + QLatin1Char('\n');
            const QByteArray bytes = encoding == Encoding::Utf8 ? text.toUtf8() : text.toLatin1();
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file->get()); // checked by finish()
        }
        sendMessage(reporter, EngineMessage_Info, 2, blank ? QString(QLatin1String("")) : line, channel);
    }

    // Puts the whole report under its name; false when it did not all reach the disk.
    bool finish()
    {
        // No file counts as success, so outputs that are disabled or have no name need no special
        // case in the callers.
        if (!file)
            return true;
        const bool ok = file->commit();
        // The file is released whether or not the commit worked, so a second call finds nothing to
        // do and returns true.
        file.reset();
        return ok;
    }
};

// Keeps a missing value visible in tables and quoted fields.
QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QString dashes(qsizetype count)
{
    return QString(std::min<qsizetype>(count, MaxDashes), QLatin1Char('-'));
}

// Appends text and fills the line with blanks up to column (longer lines stay as they are).
void appendPadded(QString &line, const QString &text, qsizetype column)
{
    line += text;
    // The column counts from the start of the line, not from the added text: "AB" filled to column
    // 5 gets three blanks. Called with an empty text, it only indents.
    if (line.size() < column)
        line += QString(column - line.size(), QLatin1Char(' '));
}

QString htmlEscape(QString text)
{
    // The ampersand has to go first. Otherwise the entities made below would be escaped again, and
    // "<" would end up as "&amp;lt;".
    text.replace(QLatin1String("&"), QLatin1String("&amp;"));
    text.replace(QLatin1String("<"), QLatin1String("&lt;"));
    text.replace(QLatin1String(">"), QLatin1String("&gt;"));
    text.replace(QChar(0x00A9), QLatin1String("&copy;"));
    text.replace(QChar(0x00AE), QLatin1String("&reg;"));
    text.replace(QLatin1String("\n"), QLatin1String("<br>\n"));
    return text;
}

QString htmlLine(const QString &text)
{
    QString line = htmlEscape(text);
    // Browsers collapse runs of blanks, which would break the padded columns. Replacing after the
    // escaping does no harm, because the inserted entities and break tags contain no blanks.
    line.replace(QLatin1Char(' '), QLatin1String("&nbsp;"));
    return line + QLatin1String("<br>\n");
}

QString boardNet(const BrennikFaultDetail &row)
{
    // Both values are put in by one call, so a "%1" or "%2" inside a board or net name is not
    // taken for a place marker.
    return tr("Board '%1' Net '%2'").arg(orDash(row.texts[ColBoard]), orDash(row.texts[ColNet]));
}

// The summary line of a short between pairs: both nets on one line.
QString shortBoardNets(const BrennikFault &fault)
{
    // Both nets are shown under the board of the first row. A missing net name comes back empty
    // from value() and turns into a dash.
    const QString board = fault.rows.empty() ? QString() : fault.rows.front().texts[ColBoard];
    return tr("Board '%1' Net '%2' short to Net '%3'")
        .arg(orDash(board), orDash(fault.shortNets.value(0)), orDash(fault.shortNets.value(1)));
}

// Writes the shared text to the three outputs. The calls must follow the order of the finished
// file: head, then summary and netSection when there are faults, then tail. Disabled outputs
// discard their lines in write(), so the sections do not ask which ones are on.
struct Reports {
    const MessageReporter *reporter;
    // Refers to the separator of the diagnosis state, which must outlive this object.
    const QString &separator;
    Output dia, html, drc2;
    // Adds a PinInfo line per pin to the DRC2 records.
    bool pinLines = false;

    // A report text line: unchanged to DIA, converted to HTML.
    void text(const QString &line)
    {
        dia.write(reporter, line, ChannelDia);
        html.write(reporter, htmlLine(line), ChannelHtml);
    }
    void markup(const QString &line) { html.write(reporter, line, ChannelHtml); }
    void rule(const QString &dashLine)
    {
        // The dashes are for plain text only; HTML gets its own ruler, so the width has no meaning
        // there.
        dia.write(reporter, dashLine, ChannelDia);
        markup(QStringLiteral("<hr>"));
    }
    void record(const QString &line) { drc2.write(reporter, line, ChannelDrc2); }

    void head(const QString &test, const QString &design);
    void summary(const std::vector<BrennikFault> &faults);
    void netSection(const std::vector<BrennikFault> &faults);
    void tail(const QString &test, bool failed);
};

void Reports::head(const QString &test, const QString &design)
{
    markup(QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">"));
    markup(QStringLiteral("<html>"));
    markup(QStringLiteral("<head>"));
    markup(QStringLiteral("<meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">"));
    markup(QStringLiteral("<title>%1</title>").arg(htmlEscape(test)));
    markup(QStringLiteral("</head>"));
    markup(QStringLiteral("<body>"));
    markup(QStringLiteral("<font face=\"Courier New\" size=\"2\">"));

    record(QStringLiteral("DESIGN:    %1").arg(design));
    record(QStringLiteral("TEST:      %1").arg(test));
    record(QStringLiteral("VERSION:   2"));
    record(QStringLiteral("\n"));
    // With "," as separator and a test named T this gives Test,"T",Start. The line in tail() has
    // the same shape and ends in Passed or Failed.
    record(QStringLiteral("Test%1\"%2\"%3Start").arg(separator, test, separator));
}

// The summary: one line per defect net (a short between pairs names both of its nets on one
// line), then what else captures alike, on a line of its own.
void Reports::summary(const std::vector<BrennikFault> &faults)
{
    // Both columns are at least as wide as their headings. The passes below widen them to the
    // longest text that can be printed, so all widths are known before the first line goes out.
    qsizetype w1 = std::max(tr("Defect").size(), tr("Type").size());
    qsizetype w2 = std::max(tr("Defect").size(), tr("Description").size());
    for (const BrennikFault &fault : faults) {
        w1 = std::max(w1, defectName(fault.code).size());
        for (const QString &also : fault.also)
            w2 = std::max(w2, also.size());
        // Measures the same text that will be printed: the combined line for a short, the board
        // and net of each row otherwise.
        if (!fault.shortNets.isEmpty())
            w2 = std::max(w2, shortBoardNets(fault).size());
        else
            for (const BrennikFaultDetail &row : fault.rows)
                w2 = std::max(w2, boardNet(row).size());
    }
    // The extra 2 is the gap between the columns, which appears again as w1 + 2 in the padding.
    const QString d1 = dashes(w1 + w2 + 2);
    text(tr("Summary of dot6 defects"));
    rule(d1);
    QString line;
    appendPadded(line, tr("Defect"), w1 + 2);
    text(line + tr("Defect"));
    line.clear();
    appendPadded(line, tr("Type"), w1 + 2);
    text(line + tr("Description"));
    rule(d1);
    for (const BrennikFault &fault : faults) {
        // The line starts with the defect name and is cleared after its first use, so later lines
        // of the same defect are only indented to the second column.
        line = defectName(fault.code);
        if (!fault.shortNets.isEmpty()) {
            appendPadded(line, QString(), w1 + 2);
            text(line + shortBoardNets(fault));
            line.clear();
        } else {
            QString previous;
            for (const BrennikFaultDetail &row : fault.rows) {
                appendPadded(line, QString(), w1 + 2);
                // Compares with the row before only, so a net that comes back after another is
                // listed again: nets A, A, B, A give three lines.
                if (row.texts[ColNet] != previous)
                    text(line + boardNet(row));
                previous = row.texts[ColNet];
                line.clear();
            }
        }
        // These texts were included in the width of the second column above.
        for (const QString &also : fault.also) {
            appendPadded(line, QString(), w1 + 2);
            text(line + also);
            line.clear();
        }
    }
    rule(d1);
    dia.write(reporter, QStringLiteral("\n"), ChannelDia);
    markup(QStringLiteral("<br>\n"));
}

// The net section: every pin row, and the DRC2 records (one per defect net, a pin line per row).
void Reports::netSection(const std::vector<BrennikFault> &faults)
{
    // The headings and columns run in parallel and must be changed together. The board type is not
    // part of this table.
    static const char *const headers[] = {"Board", "Net", "Device", "PinType", "PinNr", "PinId"};
    static const Column columns[] = {ColBoard, ColNet, ColDevice, ColPinType, ColPinNumber, ColPinId};
    const QString &sep = separator;
    qsizetype w[6];
    for (int i = 0; i < 6; ++i) {
        // Widths are taken from the translated headings and the dashed values, since those are
        // what gets printed.
        w[i] = tr(headers[i]).size();
        for (const BrennikFault &fault : faults)
            for (const BrennikFaultDetail &row : fault.rows)
                w[i] = std::max(w[i], orDash(row.texts[columns[i]]).size());
    }
    // End position of each column, counted from the start of the line. Widths 5, 3, 6, 7, 5, 5
    // give 7, 12, 20, 29, 36, 41: each column has a gap of two blanks except the last.
    qsizetype ends[6];
    ends[0] = w[0] + 2;
    for (int i = 1; i < 5; ++i)
        ends[i] = ends[i - 1] + w[i] + 2;
    ends[5] = ends[4] + w[5];
    const QString d2 = dashes(ends[5]);
    text(tr("Net dot6 defects"));
    rule(d2);
    QString line;
    for (int i = 0; i < 6; ++i)
        appendPadded(line, tr(headers[i]), ends[i]);
    text(line);
    rule(d2);
    for (const BrennikFault &fault : faults) {
        QString previous;
        for (const BrennikFaultDetail &row : fault.rows) {
            const QString board = orDash(row.texts[ColBoard]), net = orDash(row.texts[ColNet]);
            line.clear();
            // A further pin of the same net leaves the board and net columns blank and adds no new
            // net record.
            if (row.texts[ColNet] == previous) {
                appendPadded(line, QString(), ends[1]);
            } else {
                appendPadded(line, board, ends[0]);
                appendPadded(line, net, ends[1]);
                // With "," as separator, board B1 and net N1, the defect class name is followed by
                // ,BOARD,"B1",NET,"N1".
                record(QStringLiteral("%1%2BOARD%3\"%4\"%5NET%6\"%7\"")
                           .arg(QLatin1String(defectClassName(fault.code)), sep, sep, board, sep, sep, net));
            }
            for (int i = 2; i < 6; ++i)
                appendPadded(line, orDash(row.texts[columns[i]]), ends[i]);
            text(line);
            if (pinLines) {
                // The pin number is preferred; the id stands in when there is no number, and a
                // dash when both are missing.
                const QString pin =
                    !row.texts[ColPinNumber].isEmpty() ? row.texts[ColPinNumber] : orDash(row.texts[ColPinId]);
                // Gives, for example, PinInfo,BOARD,"B1",NET,"N1",IC,"U1",PIN,"3". The line goes
                // into the same DRC2 file as the records but is sent on a channel of its own.
                drc2.write(reporter,
                           QStringLiteral("PinInfo%1%2%3%4")
                               .arg(QStringLiteral("%1BOARD%2\"%3\"").arg(sep, sep, board),
                                    QStringLiteral("%1NET%2\"%3\"").arg(sep, sep, net),
                                    QStringLiteral("%1IC%2\"%3\"").arg(sep, sep, orDash(row.texts[ColDevice])),
                                    QStringLiteral("%1PIN%2\"%3\"").arg(sep, sep, pin)),
                           ChannelDrc2Pin);
            }
            previous = row.texts[ColNet];
        }
    }
    rule(d2);
}

// Closes the tags that head() opened, in reverse order, and must therefore be the last call before
// the files are finished.
void Reports::tail(const QString &test, bool failed)
{
    markup(QStringLiteral("</font>"));
    markup(QStringLiteral("</body>"));
    markup(QStringLiteral("</html>"));
    record(QStringLiteral("Test%1\"%2\"%3%4")
               .arg(separator, test, separator, failed ? QStringLiteral("Failed") : QStringLiteral("Passed")));
}

} // namespace

// Returns false when an output could not be opened or did not reach the disk. An enabled output
// without a name is no error: it goes to its channel only.
bool writeReports(BrennikDiagnosis &state, const MessageReporter *reporter)
{
    Reports r{reporter, state.separator, {}, {}, {}};
    const uint32_t mask = state.outputMask;
    r.dia.enabled = mask & BrennikOutput_Dia;
    r.html.enabled = mask & BrennikOutput_Html;
    // Either bit turns the records on, but only the second adds the pin lines.
    r.drc2.enabled = mask & (BrennikOutput_Drc2 | BrennikOutput_Drc2Pins);
    r.drc2.encoding = Encoding::Latin1;
    r.pinLines = mask & BrennikOutput_Drc2Pins;

    // All files are opened before the first line is written. The loop goes on after a failure, so
    // every name that cannot be opened gets its own message.
    bool opened = true;
    const struct {
        Output &output;
        const QString &name;
        const char *message;
        const char *kind;
    } files[] = {{r.dia, state.diaFile, "Cannot open DIA file '%1'", "DIA"},
                 {r.html, state.htmlFile, "Cannot open HTML file '%1'", "HTML"},
                 {r.drc2, state.drc2File, "Cannot open DRC2 file '%1'", "DRC2"}};
    for (const auto &f : files)
        if (f.output.enabled && !f.name.isEmpty() && !f.output.open(f.name)) {
            sendError(reporter, tr(f.message).arg(f.name));
            opened = false;
        }
    if (!opened)
        return false; // nothing is written: an earlier report of each name stays as it was

    const QString test = state.testName();
    r.head(test, state.designName());
    // Without faults the DRC2 file holds just the head and the closing Passed record.
    if (state.faults.empty()) {
        r.text(tr("No defects - test passed"));
    } else {
        r.summary(state.faults);
        r.netSection(state.faults);
    }
    r.tail(test, !state.faults.empty());
    // Each output is finished even when an earlier one failed, so one bad file does not hold back
    // the others.
    bool written = true;
    for (const auto &f : files)
        if (!f.output.finish()) {
            sendError(reporter, tr("Cannot write %1 file '%2'").arg(QLatin1String(f.kind), f.name));
            written = false;
        }
    return written;
}

// Returns one form per board, in the order given. Boards "A:1", "a/1" and "A_1" become "A_1",
// "a_1_1" and "A_1_2": the third finds both "a_1" and "a_1_1" taken.
QStringList makeUniqueFileNames(const QStringList &boards)
{
    static const QString replaced = QStringLiteral("\"*,./:;<>?\\|");
    QStringList forms;
    QSet<QString> taken; // lower-case forms
    for (const QString &board : boards) {
        QString form = board;
        for (QChar &c : form)
            if (replaced.contains(c))
                c = QLatin1Char('_');
        // Compared in lower case, as names that differ only in case would be one file on some file
        // systems. An empty board name is not numbered.
        if (!form.isEmpty() && taken.contains(form.toLower())) {
            for (int n = 1;; ++n) {
                const QString candidate = form + QStringLiteral("_%1").arg(n);
                if (!taken.contains(candidate.toLower())) {
                    form = candidate;
                    break;
                }
            }
        }
        taken.insert(form.toLower());
        forms << form;
    }
    return forms;
}

} // namespace brennik

using namespace brennik;

// Writes one marker file for each board of the cross-reference, including boards without a fault.
// Returns true when the output is not asked for or has no pattern.
bool BrennikDiagnosis::writeImsgFiles(const MessageReporter *reporter, QViXRef *xref)
{
    if (!(outputMask & BrennikOutput_Imsg))
        return true;
    QStringList boards;
    QString board;
    for (bool more = xref->getFirstBoardName(board); more; more = xref->getNextBoardName(board))
        boards << board;
    const QStringList forms = makeUniqueFileNames(boards);

    // The starting widths are the lengths of the column headings; name and comment grow with the
    // longest net and defect name.
    const qsizetype wKeyword = 7, wType = 7, wColor = 5;
    qsizetype wName = 4, wComment = 7;
    for (const BrennikFault &fault : faults) {
        if (!fault.rows.empty())
            wComment = std::max(wComment, defectName(fault.code).size());
        for (const BrennikFaultDetail &row : fault.rows)
            wName = std::max(wName, row.texts[ColNet].size());
    }
    // Column ends counted from the start of the line, with room for quotes, the blank and comma
    // after each value, and one blank between columns. A name width of 4 and a comment width of 7
    // give 10, 19, 29, 41 and 49.
    const qsizetype c1 = wKeyword + 3, c2 = wKeyword + wName + 8, c3 = wKeyword + wName + wType + 11,
                    c4 = wKeyword + wName + wType + wComment + 16,
                    c5 = wKeyword + wName + wType + wComment + wColor + 19;
    if (imsgPattern.isEmpty())
        return true;

    const QString test = testName();
    const QString status = faults.empty() ? QStringLiteral("Passed") : QStringLiteral("Failed");
    // Kept across the board loop and keyed by board and net, so a net that occurs in several
    // faults gets one marker per board, named after the first of them.
    QVNetIdList written; // board-and-net pairs written in this run
    for (qsizetype b = 0; b < boards.size(); ++b) {
        QString name;
        // Pattern "out*.msg" with board B1 gives "out_B1.msg"; every star in the pattern is
        // replaced.
        if (imsgPattern.contains(QLatin1Char('*'))) {
            name = imsgPattern;
            name.replace(QLatin1Char('*'), QLatin1Char('_') + forms[b]);
        } else if (boards.size() == 1) {
            name = imsgPattern;
        } else {
            // Without "*" every board would write one file: the board goes before the extension.
            const qsizetype folderEnd =
                std::max(imsgPattern.lastIndexOf(QLatin1Char('/')), imsgPattern.lastIndexOf(QLatin1Char('\\')));
            // A dot counts as the start of the extension only behind the last folder separator.
            // "out.msg" gives "out_B1.msg", while "run.1/out" gives "run.1/out_B1".
            const qsizetype dot = imsgPattern.lastIndexOf(QLatin1Char('.'));
            const qsizetype at = dot > folderEnd ? dot : imsgPattern.size();
            name = imsgPattern.left(at) + QLatin1Char('_') + forms[b] + imsgPattern.mid(at);
        }
        // Both lists grow together, before the file is opened, so they stay parallel even when
        // opening fails.
        imsgFiles << name;
        imsgBoards << boards[b];

        Output out;
        out.enabled = true;
        out.encoding = Encoding::Latin1;
        // The first failure ends the run over the boards. Files of earlier boards are already in
        // place, as each is finished within its own turn.
        if (!out.open(name)) {
            sendError(reporter, tr("Cannot open IMSG file '%1'").arg(name));
            return false;
        }
        auto write = [&](const QString &line) { out.write(reporter, line, ChannelImsg); };
        write(QStringLiteral("# DESIGN:    %1").arg(designName()));
        write(QStringLiteral("# TEST:      %1").arg(test));
        write(QStringLiteral("# VERSION:   1"));
        write(QStringLiteral("\n"));
        write(QStringLiteral("# Test \"%1\" Start").arg(test));
        if (!faults.empty()) {
            write(QStringLiteral("\n"));
            QString line = QStringLiteral("#");
            appendPadded(line, QStringLiteral("Keyword"), c1);
            appendPadded(line, QStringLiteral("Name"), c2);
            appendPadded(line, QStringLiteral("Type"), c3);
            appendPadded(line, QStringLiteral("Comment"), c4);
            appendPadded(line, QStringLiteral("Color"), c5);
            write(line);
        }
        for (const BrennikFault &fault : faults) {
            QString previous;
            // Reset for each fault and each board file, so the extra texts appear once per fault
            // in a file.
            bool hinted = false;
            for (const BrennikFaultDetail &row : fault.rows) {
                const QString &net = row.texts[ColNet];
                const QVNetIdentifier pair(row.texts[ColBoard], net);
                // Three conditions for a marker: the net differs from the row before, the row lies
                // on this file's board, and the pair has not been marked yet.
                if (net != previous && row.texts[ColBoard] == boards[b] && !written.containsNet(pair.getBoard(), net)) {
                    QString line;
                    appendPadded(line, QStringLiteral("NET ,"), c1);
                    appendPadded(line, QStringLiteral("\"%1\" ,").arg(orDash(net)), c2);
                    appendPadded(line, QStringLiteral("%1 ,").arg(QStringLiteral("DOT6NET")), c3);
                    appendPadded(line, QStringLiteral("\"%1\" ,").arg(defectName(fault.code)), c4);
                    appendPadded(line, QStringLiteral("%1").arg(20), c5);
                    write(line);
                    // What else captures alike follows the defect's first net on the board, as a
                    // comment line that a layout viewer passes over.
                    if (!hinted)
                        for (const QString &also : fault.also)
                            write(QStringLiteral("# ") + also);
                    hinted = true;
                    written.appendUnique(pair);
                }
                // Updated for rows of other boards too, because the comparison follows the row
                // order of the fault and not the markers written.
                previous = net;
            }
        }
        // The status covers the whole diagnosis: a board without markers still ends in Failed when
        // another board has a fault.
        write(QStringLiteral("# Test \"%1\" %2").arg(test, status));
        if (!out.finish()) {
            sendError(reporter, tr("Cannot write IMSG file '%1'").arg(name));
            return false;
        }
    }
    return true;
}
