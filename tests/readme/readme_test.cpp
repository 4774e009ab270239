// The README's program and folder tables, checked against the build and the tree, so that neither
// goes stale.
//
// Program table (section "Programs"): "| program | what it does | example | exit |". The example is
// the first `...` of its cell: commands joined by " && ", each a list of words (blanks separate
// words, double or single quotes group them) led by any NAME=value settings, so that a shell runs
// it the same way. It runs as the README tells a user to run it: from the project's top folder
// (here a temporary folder of links to the project's entries, with a real out/ and build/ linked
// to this build), build/bin first on PATH and QV_SHARED_DATA_DIR set to ../shared/data. Every
// command but the last must end with 0; the last ends with the row's exit code, or, for "serves",
// prints a line (its socket or port) and keeps running until it is stopped. Whatever it leaves is
// in out/.
//
// The exit cell may go on with what the last command promises: texts in double quotes that its
// output (standard output and error) holds, and files in backquotes (paths from the top folder) that
// it leaves: `0; writes `out/x5.bsx`, "Compilation completed!"`.
//
// The program a row runs is the first word of its last command (a link in bin/ counts as the
// program it points to; a link this build does not make counts as the row's first name). Each build
// runs the rows of the programs it builds (QV_PROGRAMS_LIST: "<name> built|elsewhere"); a build that
// defines every program fails a row whose program it lacks.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../programslist.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

using qvtests::programOf;
using qvtests::programsOfThisBuild;

const QString kProject = QStringLiteral(QV_PROJECT_DIR);

struct Command {
    QStringList settings; // NAME=value
    QStringList words;
};

struct ProgramRow {
    int line = 0;
    QStringList names;  // the first column's names (x[_64] as x and x_64; globs as written)
    QString example;
    std::vector<Command> commands;
    bool serves = false;
    int exit = 0;
    QStringList says;   // texts the last command's output holds
    QStringList writes; // files it leaves
    QString error;      // why the row cannot be run as written
};

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The table rows of a README section: (line number, cells).
std::vector<std::pair<int, QStringList>> sectionTable(const QString& heading)
{
    std::vector<std::pair<int, QStringList>> rows;
    const QStringList lines = readFile(kProject + QStringLiteral("/README.md")).split(QLatin1Char('\n'));
    bool inSection = false;
    int tableLine = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(QLatin1String("## "))) {
            inSection = line == QLatin1String("## ") + heading;
            continue;
        }
        if (!inSection || !line.startsWith(QLatin1Char('|'))) {
            tableLine = 0;
            continue;
        }
        if (++tableLine <= 2)
            continue; // the header and the separator
        QStringList cells = line.split(QLatin1Char('|'));
        cells.removeFirst();
        cells.removeLast();
        for (QString& cell : cells)
            cell = cell.trimmed();
        rows.emplace_back(i + 1, cells);
    }
    return rows;
}

QStringList backticked(const QString& text)
{
    QStringList items;
    static const QRegularExpression code(QStringLiteral("`([^`]*)`"));
    for (auto it = code.globalMatch(text); it.hasNext();)
        items.append(it.next().captured(1));
    return items;
}

// Splits a command into words as a shell would for the forms the table uses; anything else a shell
// would read differently (pipes, redirections, variables, globs, escapes) is an error.
bool splitWords(const QString& text, QStringList& words, QString& error)
{
    static const QString shellOnly = QStringLiteral("|;<>&$`\\*?(){}[]~#!");
    QString word;
    bool inWord = false;
    QChar quote;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            } else if (quote == QLatin1Char('"') && QStringLiteral("$`\\").contains(c)) {
                error = QStringLiteral("'%1' within double quotes is shell syntax the table does not use").arg(c);
                return false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            inWord = true;
        } else if (c == QLatin1Char(' ')) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else if (shellOnly.contains(c)) {
            error = QStringLiteral("'%1' is shell syntax the table does not use").arg(c);
            return false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (!quote.isNull()) {
        error = QStringLiteral("unclosed quote");
        return false;
    }
    if (inWord)
        words.append(word);
    return true;
}

std::vector<ProgramRow> programRows()
{
    std::vector<ProgramRow> rows;
    static const QRegularExpression setting(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    static const QRegularExpression name(QStringLiteral("^([A-Za-z0-9_.*-]+)(\\[_64\\])?$"));
    static const QRegularExpression exitCode(QStringLiteral("^(serves|\\d+)\\b"));
    for (const auto& [line, cells] : sectionTable(QStringLiteral("Programs"))) {
        ProgramRow row;
        row.line = line;
        if (cells.size() != 4) {
            row.error = QStringLiteral("%1 cells, not 4").arg(cells.size());
            rows.push_back(row);
            continue;
        }
        for (const QString& item : backticked(cells[0])) {
            const auto m = name.match(item);
            if (!m.hasMatch())
                continue;
            row.names.append(m.captured(1));
            if (m.hasCaptured(2))
                row.names.append(m.captured(1) + QStringLiteral("_64"));
        }
        const QStringList code = backticked(cells[2]);
        row.example = code.isEmpty() ? QString() : code.first();
        const auto m = exitCode.match(cells[3]);
        if (!m.hasMatch())
            row.error = QStringLiteral("exit '%1' is neither a number nor \"serves\"").arg(cells[3]);
        else if (m.captured(1) == QLatin1String("serves"))
            row.serves = true;
        else
            row.exit = m.captured(1).toInt();
        static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
        for (auto it = quoted.globalMatch(cells[3]); it.hasNext();)
            row.says.append(it.next().captured(1));
        row.writes = backticked(cells[3]);
        if (row.example.isEmpty() && row.error.isEmpty())
            row.error = QStringLiteral("no example");
        for (const QString& part : row.example.split(QStringLiteral(" && "))) {
            if (!row.error.isEmpty())
                break;
            QStringList words;
            if (!splitWords(part, words, row.error))
                break;
            Command command;
            while (!words.isEmpty() && setting.match(words.first()).hasMatch())
                command.settings.append(words.takeFirst());
            command.words = words;
            if (command.words.isEmpty())
                row.error = QStringLiteral("a command without a program");
            row.commands.push_back(command);
        }
        if (row.error.isEmpty() && !row.commands.empty() && row.commands.back().words.first().contains(QLatin1Char('/')))
            row.error = QStringLiteral("the last command must run a program of bin/ by its name");
        rows.push_back(row);
    }
    return rows;
}

TEST(ReadmeTables, ProgramTableHasRows)
{
    EXPECT_FALSE(programRows().empty()) << "no program table in section \"## Programs\" of README.md";
}

TEST(ReadmeTables, EveryProgramOfThisBuildHasARow)
{
    const QMap<QString, bool> programs = programsOfThisBuild();
    ASSERT_FALSE(programs.isEmpty()) << "no list of programs at '" << qgetenv("QV_PROGRAMS_LIST").constData() << "'";
    QList<QRegularExpression> named;
    for (const ProgramRow& row : programRows())
        for (const QString& name : row.names)
            named.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(name)));
    QStringList missing;
    for (auto it = programs.begin(); it != programs.end(); ++it) {
        if (!it.value())
            continue; // the sanitizer build checks it
        bool found = false;
        for (const QRegularExpression& pattern : named)
            found = found || pattern.match(it.key()).hasMatch();
        if (!found)
            missing.append(it.key());
    }
    EXPECT_TRUE(missing.isEmpty()) << "programs without a row in README.md: " << missing.join(", ").toStdString();
}

// Folders with a build or a README of their own, as paths from the top ("cad/netconv"): those that
// only add their children, and test, benchmark and data folders of components, are left out.
QStringList builtFolders()
{
    static const QRegularExpression comment(QStringLiteral("#[^\n]*"));
    QStringList folders;
    QStringList pending = {QString()};
    while (!pending.isEmpty()) {
        const QString rel = pending.takeLast();
        const QString path = rel.isEmpty() ? kProject : kProject + QLatin1Char('/') + rel;
        for (const QString& child : QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            const QString sub = rel.isEmpty() ? child : rel + QLatin1Char('/') + child;
            const bool skipped = rel.isEmpty() ? child.startsWith(QLatin1String("build")) || child == QLatin1String("out")
                                               : child == QLatin1String("tests") || child == QLatin1String("bench") ||
                                                     child == QLatin1String("data") || rel == QLatin1String("bench");
            if (!skipped && !child.startsWith(QLatin1Char('.')))
                pending.append(sub);
        }
        const QString cmake = readFile(path + QStringLiteral("/CMakeLists.txt"));
        const bool ownBuild =
            !cmake.isEmpty() && QString(cmake).remove(comment).simplified() != QLatin1String("qv_add_subdirectories()");
        if (rel.isEmpty() || (!ownBuild && !QFileInfo(path + QStringLiteral("/README.md")).isFile()))
            continue;
        folders.append(rel);
    }
    folders.sort();
    return folders;
}

TEST(ReadmeTables, EveryBuiltFolderIsInTheFolderTable)
{
    // "cad/netconv/" -> its text.
    QMap<QString, QString> rows;
    for (const auto& [line, cells] : sectionTable(QStringLiteral("Folders"))) {
        const QStringList code = backticked(cells.value(0));
        ASSERT_FALSE(code.isEmpty()) << "README.md:" << line << ": no folder in the first cell";
        rows.insert(code.first(), cells.mid(1).join(QLatin1Char('|')));
    }
    ASSERT_FALSE(rows.isEmpty()) << "no folder table in section \"## Folders\" of README.md";
    QStringList stale;
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (!QFileInfo(kProject + QLatin1Char('/') + it.key()).isDir())
            stale.append(it.key());
    EXPECT_TRUE(stale.isEmpty()) << "rows of folders that do not exist: " << stale.join(", ").toStdString();

    // A folder has a row, or the row of its nearest folder above that has one names it (as the path
    // from there, with or without the final "/").
    QStringList missing;
    for (const QString& folder : builtFolders()) {
        if (rows.contains(folder + QLatin1Char('/')))
            continue;
        bool named = false;
        for (QString above = folder.section(QLatin1Char('/'), 0, -2); !above.isEmpty();
             above = above.section(QLatin1Char('/'), 0, -2)) {
            const auto row = rows.constFind(above + QLatin1Char('/'));
            if (row == rows.constEnd())
                continue;
            const QString sub = folder.mid(above.size() + 1);
            const QStringList items = backticked(row.value());
            named = items.contains(sub) || items.contains(sub + QLatin1Char('/'));
            break;
        }
        if (!named)
            missing.append(folder);
    }
    EXPECT_TRUE(missing.isEmpty()) << "folders the folder table leaves out: " << missing.join(", ").toStdString();
}

// How a row shows in test names and failures.
void PrintTo(const ProgramRow& row, std::ostream* os)
{
    *os << "README.md:" << row.line << ": " << row.example.toStdString();
}

class ProgramExample : public ::testing::TestWithParam<ProgramRow> {};

// The project's top folder as the example sees it, in a temporary folder: <tmp>/qvsuite holds a
// link to each entry of the project, out/ and build/ (this build); <tmp>/shared/data is the sample
// files.
bool makeTopFolder(const QString& tmp, QString& top, QString& error)
{
    top = tmp + QStringLiteral("/qvsuite");
    QDir dir(tmp);
    if (!dir.mkpath(QStringLiteral("qvsuite/out")) || !dir.mkpath(QStringLiteral("shared")) ||
        !dir.mkpath(QStringLiteral("home")) || !dir.mkpath(QStringLiteral("tmp")) || !dir.mkpath(QStringLiteral("run"))) {
        error = QStringLiteral("cannot make folders in ") + tmp;
        return false;
    }
    QFile::setPermissions(tmp + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const QFileInfo& entry : QDir(kProject).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1String("build")) || name == QLatin1String("out"))
            continue;
        if (!QFile::link(entry.absoluteFilePath(), top + QLatin1Char('/') + name)) {
            error = QStringLiteral("cannot link ") + name;
            return false;
        }
    }
    if (!QFile::link(QStringLiteral(QV_BINARY_DIR), top + QStringLiteral("/build")) ||
        !QFile::link(QStringLiteral(QV_SHARED_DATA_DIR), tmp + QStringLiteral("/shared/data"))) {
        error = QStringLiteral("cannot link build/ or shared/data");
        return false;
    }
    return true;
}

// The file a command word starts: a path from the top folder, else the first match on PATH.
QString resolve(const QString& word, const QString& top, const QString& path)
{
    if (word.contains(QLatin1Char('/')))
        return QDir(top).absoluteFilePath(word);
    for (const QString& folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QFileInfo candidate(QDir(top).absoluteFilePath(folder) + QLatin1Char('/') + word);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QString();
}

std::string tail(const QByteArray& bytes)
{
    return QString::fromLocal8Bit(bytes.right(3000)).toStdString();
}

TEST_P(ProgramExample, EndsAsTheTableSays)
{
    const ProgramRow& row = GetParam();
    ASSERT_TRUE(row.error.isEmpty()) << "README.md:" << row.line << ": " << row.error.toStdString();
    const QMap<QString, bool> programs = programsOfThisBuild();
    ASSERT_FALSE(programs.isEmpty()) << "no list of programs at '" << qgetenv("QV_PROGRAMS_LIST").constData() << "'";
    // A name that is a link of a program this build leaves to the other has no link here: the row's
    // first name is then the program.
    QString program = programOf(row.commands.back().words.first());
    if (!programs.contains(program) && !row.names.isEmpty() && programs.contains(row.names.first()))
        program = row.names.first();
    if (!programs.contains(program)) {
        if (QV_README_ALL_PROGRAMS)
            FAIL() << "README.md:" << row.line << ": no build makes the program '" << program.toStdString() << "'";
        GTEST_SKIP() << program.toStdString() << " is not a program of this build";
    }
    if (!programs.value(program))
        GTEST_SKIP() << program.toStdString() << " is run by the sanitizer build";

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QString top, error;
    ASSERT_TRUE(makeTopFolder(tmp.path(), top, error)) << error.toStdString();

    // What the example leaves belongs in out/: the top folder holds only its links afterwards.
    const auto topEntries = [&top] {
        return QDir(top).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    const QStringList entriesBefore = topEntries();
    const auto expectNothingLeftInTop = [&] {
        QStringList left = topEntries();
        for (const QString& entry : entriesBefore)
            left.removeAll(entry);
        EXPECT_TRUE(left.isEmpty()) << "README.md:" << row.line << ": left in the top folder: "
                                    << left.join(QStringLiteral(", ")).toStdString();
    };

    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    // The README sets only PATH and QV_SHARED_DATA_DIR; a new user's machine may have no display,
    // and this test program's own off-screen setting is not the README's.
    for (const char* unset : {"XDG_STATE_HOME", "QV_SETTINGS", "BST64", "VOV32", "PIRREL_BOARD", "QV_DEVICEIO_BACKEND",
                              "QV_CLOCK", "QV_CONTROLLERSIM_CONFIG", "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        base.remove(QString::fromLatin1(unset));
    base.insert(QStringLiteral("PATH"), top + QStringLiteral("/build/bin:") + base.value(QStringLiteral("PATH")));
    base.insert(QStringLiteral("QV_SHARED_DATA_DIR"), top + QStringLiteral("/../shared/data"));
    base.insert(QStringLiteral("HOME"), tmp.path() + QStringLiteral("/home"));
    base.insert(QStringLiteral("TMPDIR"), tmp.path() + QStringLiteral("/tmp"));
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path() + QStringLiteral("/run"));

    for (size_t i = 0; i < row.commands.size(); ++i) {
        const Command& command = row.commands[i];
        const bool last = i + 1 == row.commands.size();
        const std::string shown = command.words.join(QLatin1Char(' ')).toStdString();
        QProcessEnvironment env = base;
        for (const QString& setting : command.settings)
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        const QString file = resolve(command.words.first(), top, env.value(QStringLiteral("PATH")));
        ASSERT_FALSE(file.isEmpty()) << "README.md:" << row.line << ": '" << command.words.first().toStdString()
                                     << "' is not on the path";
        QProcess process;
        process.setWorkingDirectory(top);
        process.setProcessEnvironment(env);
        process.start(file, command.words.mid(1));
        ASSERT_TRUE(process.waitForStarted(30000)) << shown << ": " << process.errorString().toStdString();
        process.closeWriteChannel();

        if (last && row.serves) {
            // Serving: its first line (socket or port) comes while it keeps running.
            QByteArray out;
            while (!out.contains('\n') && process.state() == QProcess::Running && process.waitForReadyRead(60000))
                out += process.readAllStandardOutput();
            const bool running = process.state() == QProcess::Running;
            process.terminate();
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished();
            }
            out += process.readAllStandardOutput();
            EXPECT_TRUE(running && out.contains('\n'))
                << shown << ": does not serve\n--- stdout:\n" << tail(out) << "\n--- stderr:\n"
                << tail(process.readAllStandardError());
            expectNothingLeftInTop();
            return;
        }

        const bool ended = process.waitForFinished(240000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        const QByteArray err = process.readAllStandardError();
        const QByteArray out = process.readAllStandardOutput();
        const std::string said = "\n--- stdout:\n" + tail(out) + "\n--- stderr:\n" + tail(err);
        ASSERT_TRUE(ended) << shown << ": hangs" << said;
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << shown << ": crashed" << said;
        for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
            EXPECT_FALSE(err.contains(report)) << shown << said;
        ASSERT_EQ(process.exitCode(), last ? row.exit : 0)
            << "README.md:" << row.line << ": " << shown << said;
        if (!last)
            continue;
        const QString output = QString::fromLocal8Bit(out) + QString::fromLocal8Bit(err);
        for (const QString& text : row.says)
            EXPECT_TRUE(output.contains(text)) << "README.md:" << row.line << ": " << shown << ": \""
                                               << text.toStdString() << "\" is not in its output" << said;
        for (const QString& file : row.writes)
            EXPECT_TRUE(QFileInfo(QDir(top).absoluteFilePath(file)).isFile())
                << "README.md:" << row.line << ": " << shown << ": leaves no " << file.toStdString() << said;
    }
    expectNothingLeftInTop();
}

std::string rowName(const ::testing::TestParamInfo<ProgramRow>& info)
{
    const ProgramRow& row = info.param;
    std::string name = std::to_string(info.index) + "_" +
                       (row.commands.empty() ? std::string("unreadable") : row.commands.back().words.value(0).toStdString());
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Readme, ProgramExample, ::testing::ValuesIn(programRows()), rowName);

// The environment a user's shell gives: none of the suite's variables, no display, a home and a
// temporary folder of the test's own.
QProcessEnvironment userEnvironment(const QString& tmp)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* unset : {"XDG_STATE_HOME", "QV_SETTINGS", "BST64", "VOV32", "PIRREL_BOARD", "QV_DEVICEIO_BACKEND",
                              "QV_CLOCK", "QV_CONTROLLERSIM_CONFIG", "QV_SHARED_DATA_DIR", "QT_QPA_PLATFORM", "DISPLAY",
                              "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(unset));
    env.insert(QStringLiteral("HOME"), tmp + QStringLiteral("/home"));
    env.insert(QStringLiteral("TMPDIR"), tmp + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp + QStringLiteral("/run"));
    return env;
}

// A text as one bash word in single quotes.
QString shellQuoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// The walk-through's commands (the indented lines of its section) as one bash script that stops at
// the first command that does not end as its comment says: the exit code it names ("exit code N"; 0
// where none is named), the texts it quotes in its output (or in the file named after them: `"ERRORS
// 0" in x5.err`), and the files it says it writes ("writes x5.bsx, x5.brc").
QString walkThroughScript()
{
    static const QRegularExpression exitCode(QStringLiteral("exit code (\\d+)"));
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\"( in ([^\\s,;:]+))?"));
    static const QRegularExpression writes(QStringLiteral("writes ([^\\s,:]+(, [^\\s,:]+)*)"));
    static const QRegularExpression comment(QStringLiteral("\\s#"));
    QString script = QStringLiteral("#!/bin/bash\nqv_out=$(mktemp)\n");
    const QStringList lines = readFile(kProject + QStringLiteral("/README.md")).split(QLatin1Char('\n'));
    bool inSection = false;
    int commands = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("## ")))
            inSection = lines[i] == QLatin1String("## Walk-through");
        if (!inSection || !lines[i].startsWith(QLatin1String("    ")) || lines[i].trimmed().isEmpty())
            continue;
        const QString line = lines[i].mid(4);
        const int hash = line.indexOf(comment);
        const QString command = hash < 0 ? line : line.left(hash);
        const QString said = hash < 0 ? QString() : line.mid(hash + 2);
        const QString where = QStringLiteral("README.md:%1: ").arg(i + 1);
        const auto m = exitCode.match(said);
        const QString expected = m.hasMatch() ? m.captured(1) : QStringLiteral("0");
        script += QStringLiteral("{ ") + command + QStringLiteral("\n} >\"$qv_out\" 2>&1\nqv_rc=$?; cat \"$qv_out\"\n");
        script += QStringLiteral("[ \"$qv_rc\" = %1 ] || { echo \"%2exit code $qv_rc, not %1\" >&2; exit 1; }\n")
                      .arg(expected, where);
        for (auto it = quoted.globalMatch(said); it.hasNext();) {
            const auto q = it.next();
            const QString file = q.captured(3).isEmpty() ? QStringLiteral("\"$qv_out\"") : q.captured(3);
            script += QStringLiteral("grep -qF -- %1 %2 || { echo %3 >&2; exit 1; }\n")
                          .arg(shellQuoted(q.captured(1)), file,
                               shellQuoted(where + QLatin1Char('"') + q.captured(1) + QStringLiteral("\" is not in ") +
                                           (q.captured(3).isEmpty() ? QStringLiteral("the output") : q.captured(3))));
        }
        if (const auto w = writes.match(said); w.hasMatch())
            for (const QString& file : w.captured(1).split(QStringLiteral(", ")))
                script += QStringLiteral("[ -f %1 ] || { echo %2 >&2; exit 1; }\n")
                              .arg(shellQuoted(file), shellQuoted(where + QStringLiteral("no ") + file + QStringLiteral(" written")));
        ++commands;
    }
    return commands ? script : QString();
}

TEST(ReadmeWalkThrough, RunsAsWrittenFromAFolderWhosePathHasABlank)
{
    const QMap<QString, bool> programs = programsOfThisBuild();
    for (const char* program : {"quorvel5820", "controller_demo", "yostrel_64", "progtool"})
        if (!programs.value(QString::fromLatin1(program)))
            GTEST_SKIP() << program << " is not built by this build";
    const QString script = walkThroughScript();
    ASSERT_FALSE(script.isEmpty()) << "no commands in section \"## Walk-through\" of README.md";

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path() + QStringLiteral("/my boards");
    QString top, error;
    ASSERT_TRUE(QDir().mkpath(root) && makeTopFolder(root, top, error)) << error.toStdString();
    QFile file(tmp.path() + QStringLiteral("/walk.sh"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(script.toUtf8()) > 0);
    file.close();

    QProcess bash;
    bash.setWorkingDirectory(top);
    bash.setProcessEnvironment(userEnvironment(root));
    bash.start(QStringLiteral("/bin/bash"), {file.fileName()});
    bash.closeWriteChannel();
    const bool ended = bash.waitForFinished(240000);
    if (!ended) {
        bash.kill();
        bash.waitForFinished();
    }
    const QByteArray err = bash.readAllStandardError();
    const std::string said = "\n--- stdout:\n" + tail(bash.readAllStandardOutput()) + "\n--- stderr:\n" + tail(err);
    ASSERT_TRUE(ended) << "the walk-through hangs" << said;
    EXPECT_EQ(bash.exitStatus(), QProcess::NormalExit) << said;
    EXPECT_EQ(bash.exitCode(), 0) << said;
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        EXPECT_FALSE(err.contains(report)) << said;
    EXPECT_TRUE(QFileInfo(top + QStringLiteral("/out/x5/x5.err")).isFile());
    EXPECT_TRUE(QFileInfo(top + QStringLiteral("/out/svf/error.err")).isFile());
}

TEST(ReadmeDemo, StopsWithOneSentenceWithoutTheSampleFiles)
{
    // Before it installs or builds anything.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QProcessEnvironment env = userEnvironment(tmp.path());
    const QString missing = tmp.path() + QStringLiteral("/shared/data");
    env.insert(QStringLiteral("QV_SHARED_DATA_DIR"), missing);
    QProcess demo;
    demo.setProcessEnvironment(env);
    demo.start(kProject + QStringLiteral("/scripts/demo"), {});
    demo.closeWriteChannel();
    ASSERT_TRUE(demo.waitForFinished(60000));
    const QString out = QString::fromUtf8(demo.readAllStandardOutput());
    const QString err = QString::fromUtf8(demo.readAllStandardError());
    EXPECT_NE(demo.exitCode(), 0);
    EXPECT_EQ(out, QString()) << err.toStdString();
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith(QLatin1String("demo: ")) && err.contains(missing)) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
}

} // namespace
