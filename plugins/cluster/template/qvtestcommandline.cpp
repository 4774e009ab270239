/*
 * Turns the choices of an execution dialog into the command line of a test run, and derives the
 * run's working folder and error file. buildTestCommandLine reduces file names to their last part,
 * refuses words that cannot be passed, and joins program, mode, result view, options and files in
 * that order. The mode decides whether the run steps, and this in turn selects the result option,
 * so the mode is worked out first. The functions keep no state between calls.
 */
#include "qvtestcommandline.h"

#include <qvframework/qvhelpers.h>
#include <qvframework/qvmjob.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Stepping follows the index, not the option: index 1 in an infrastructure dialog gives " -ma" yet
// reports stepping, so result index 0 still becomes " -sa". An unlisted index such as -1 gives no
// option and no stepping.
QString testModeOption(int modeIndex, bool infrastructure, bool* stepping)
{
    bool steps = false;
    QString option;
    switch (modeIndex) {
    case 0: option = QStringLiteral(" -ma"); break;
    case 1: option = infrastructure ? QStringLiteral(" -ma") : QStringLiteral(" -ms"); steps = true; break;
    case 2: option = infrastructure ? QStringLiteral(" -ma") : QStringLiteral(" -me"); steps = true; break;
    case 3: option = QStringLiteral(" -mc"); break;
    case 4: option = QStringLiteral(" -mce"); break;
    default: break;
    }
    if (stepping)
        *stepping = steps;
    return option;
}

// Indexes 0 to 3 matter only for stepping modes: index 3 gives " -sf -E" when stepping and " -sd"
// otherwise. An unlisted index adds nothing.
QString testResultOption(int resultIndex, bool stepping)
{
    switch (resultIndex) {
    case 0: return stepping ? QStringLiteral(" -sa") : QStringLiteral(" -sd");
    case 1: return stepping ? QStringLiteral(" -sa -E") : QStringLiteral(" -sd");
    case 2: return stepping ? QStringLiteral(" -sf") : QStringLiteral(" -sd");
    case 3: return stepping ? QStringLiteral(" -sf -E") : QStringLiteral(" -sd");
    case 4:
    case 5:
    case 7:
    case 8: return QStringLiteral(" -sd");
    case 6: return QStringLiteral(" -ss");
    default: return QString();
    }
}

// "a/b/x.gen" gives "x.gen" and "a/" gives an empty name. Only "/" separates, so a path written
// with backslashes stays whole.
QString testFileArgument(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : name.mid(slash + 1);
}

bool isProjectFolderName(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/')) &&
           !id.contains(QLatin1Char('\\'));
}

QString projectFolderNameRefusedText(const QString& id)
{
    return QCoreApplication::translate("QVTestPlugIn",
                                       "The name '%1' does not name a folder of the project (it is '.' or '..' or "
                                       "holds a path separator); the test is not run.")
        .arg(id);
}

QString testWorkingDir(const QString& projectPath, const QString& testConfigId, const QString& applicationId)
{
    // The ids are checked before joining because cleanPath resolves "..": "/p" with ".." and "app"
    // would become "/app", outside the project.
    if (!isProjectFolderName(testConfigId) || !isProjectFolderName(applicationId))
        return QString();
    const QString joined = projectPath + QLatin1Char('/') + testConfigId + QLatin1Char('/') + applicationId;
    return QDir::toNativeSeparators(QDir::cleanPath(joined));
}

QString testExecErrorFile(const QString& workingDir, const QString& execErrorFile)
{
    const QString name = QFileInfo(execErrorFile).fileName();
    if (workingDir.isEmpty() || name.isEmpty())
        return execErrorFile;
    // For example, "/p/t/a" and "/x/err.txt" give "/p/t/a/err.txt".
    return QDir::toNativeSeparators(QDir::cleanPath(workingDir + QLatin1Char('/') + name));
}

namespace {

// Returns false so that callers can report the word and leave in one statement; a null refusedWord
// is allowed.
bool refuse(const QString& word, QString* refusedWord)
{
    if (refusedWord)
        *refusedWord = word;
    return false;
}

QString quotedFile(const QString& name)
{
    return QStringLiteral(" \"") + name + QLatin1Char('"');
}

} // namespace

bool buildTestCommandLine(const QVTestCommandInputs& in, QString& command, QString* refusedWord)
{
    // Without an instrument command there is nothing to start: the options alone would make their
    // first word the program.
    if (in.instrumentCommand.trimmed().isEmpty()) {
        command.clear();
        return true;
    }
    const QString gen = testFileArgument(in.genFile);
    QString second;
    bool alwaysSecond = false;
    if (in.infrastructure) {
        second = testFileArgument(in.infraOperation.isEmpty() ? in.senthikFile : in.infraOperation);
    } else if (in.flashApplication) {
        // Unlike the other two branches, this one keeps the name as held, folders included.
        second = in.flashHasEntry ? in.flashEntryFile : in.senthikFile;
        alwaysSecond = true;
    } else {
        second = testFileArgument(in.senthikFile);
    }
    // The GEN name is checked even in the reduced edition, which does not write it. The word
    // reported is the full name, not the shortened one.
    if (commandWordRefused(gen))
        return refuse(in.genFile, refusedWord);
    if (commandWordRefused(second))
        return refuse(second, refusedWord);

    QString program = in.instrumentCommand;
    if (program.contains(QLatin1Char(' '))) {
        program = quoteCommandWord(program);
        // A null result means the path cannot be quoted.
        if (program.isNull())
            return refuse(in.instrumentCommand, refusedWord);
    } else if (commandWordRefused(program)) {
        return refuse(in.instrumentCommand, refusedWord);
    }

    QString options = in.reducedEdition ? QString() : QStringLiteral(" -c");
    if (in.usePrecompiled)
        options += QStringLiteral(" -nf");
    if (in.overrideVerboseLevel)
        options += QStringLiteral(" -v") + in.verboseLevel;
    if (in.noLogo)
        options += QStringLiteral(" -h");
    if (!in.otherParams.isEmpty())
        options += QLatin1Char(' ') + in.otherParams;
    // No blank is added here, so the page text has to bring its own leading one.
    options += in.pageOptions;

    bool stepping = false;
    QString mode = testModeOption(in.modeIndex, in.infrastructure, &stepping);
    // Only the mode text is dropped; stepping stays false for index 0, so the result option is
    // unaffected.
    if (in.automaticWithoutMode && in.modeIndex == 0)
        mode.clear();
    const QString result = in.reducedEdition ? QString() : testResultOption(in.resultIndex, stepping);

    // Program "tst", mode 1, result 0, GEN file "p/a.gen" and second file "p/b.x", with no other
    // choices, give: tst -M2 -ms -sa -c "a.gen" "b.x".
    QString line = program + (in.reducedEdition ? QString() : QStringLiteral(" -M2")) + mode + result + options;
    if (!gen.isEmpty() && !in.reducedEdition)
        line += quotedFile(gen);
    // An empty second name in the flash case is still written, as a pair of quotes, which keeps
    // its place among the arguments.
    if (alwaysSecond || !second.isEmpty())
        line += quotedFile(second);
    command = line;
    return true;
}
