/*
 * Fills in the Zudo execution dialog and composes the command line of an infrastructure run.
 * zudoTexts hands the shared base its titles, keys and lists; the constructor then hides or locks
 * the controls that the kind of run does not use and makes the first build. buildCommandLine
 * writes lastCommand and Command together, so a later difference between them marks a manual edit.
 * save carries the widgets into the settings and from there into the application's execution
 * parameters.
 */
#include "dialogs/appactivetestexecdlg.h"

#include <qvframework/qvhelpers.h>

#include <QRegularExpression>

namespace {

QVTestExecDlgTexts zudoTexts(QVSettingsMap* settings)
{
    QVTestExecDlgTexts texts{"AppActiveTestExecDlg", QStringLiteral("Zudo"), QStringLiteral("Zudo")};
    texts.askManualEdit = true;
    // In tester mode (a settings map) the dialog runs on a tester, as the other test dialogs do.
    texts.instrumentKind = settings ? QString::fromLatin1(kInstrumentKindTester)
                                    : QString::fromLatin1(AppActiveTestExecDlg::instrumentKind());
    texts.executableKeys = hostEdition() == 1 ? QStringLiteral("ExecIce,ExecIce") : QStringLiteral("ExecIce");
    // The entries stand in alphabetical order, but the number belongs to the view and not to its
    // position: "Diagnostics" is third in the list and carries 4. Keep each pair together when
    // adding or moving an entry.
    texts.resultViews = {{QStringLiteral("All vectors, All nets"), 0},     {QStringLiteral("All vectors, Failing nets"), 1},
                         {QStringLiteral("Diagnostics"), 4},               {QStringLiteral("Failing vectors, All nets"), 2},
                         {QStringLiteral("Failing vectors, Failing nets"), 3}, {QStringLiteral("Status"), 5}};
    texts.infraOperations = {QStringLiteral("infra"), QStringLiteral("capture"), QStringLiteral("ident"),
                             QStringLiteral("trst")};
    return texts;
}

} // namespace

AppActiveTestExecDlg::AppActiveTestExecDlg(QWidget* parent, const char* name, bool modal, int flags,
                                           QViInstrument* instruments, QViApplication* application,
                                           bool infrastructure, QVSettingsMap* settings)
    : QVTestExecDlg<appactivetestexecform>(zudoTexts(settings), nullptr, parent, name, modal, flags, instruments,
                                           application, infrastructure, settings)
{
    // The base built the tester's command while it was being made; this dialog builds its own.
    lastCommand.clear();
    // An application run never writes Command in buildCommandLine, so the tester's text would stay
    // there and save would store it as CmdLine.
    Command->clear();
    const bool edition1 = hostEdition() == 1;
    if (edition1) {
        // indexOf gives -1 when the page is not in the tab widget. removeTab takes the page out
        // without deleting it, so its widgets can still be read.
        const int io = InstrumentOptions->indexOf(TabPage_3);
        if (io >= 0)
            InstrumentOptions->removeTab(io);
    }

    // Locks Mode even when the list has no "Automatic" entry; the current entry then stays
    // selected.
    auto automatic = [this] {
        const int index = Mode->findText(QStringLiteral("Automatic"));
        if (index >= 0)
            Mode->setCurrentIndex(index);
        Mode->setEnabled(false);
    };
    // Infrastructure runs keep the operation list and a locked Mode; production saves lock Mode
    // and lose the list; other runs lose the list too, and outside tester mode also Mode and
    // Results.
    if (infrastructure) {
        automatic();
    } else if (isProductionSave()) {
        automatic();
        InfraOperation->hide();
        InfraOperationLabel->hide();
    } else {
        InfraOperation->hide();
        InfraOperationLabel->hide();
        if (!testerMode()) {
            // The casts give the list a single element type; without them the loop could not
            // deduce one from the differing widget classes.
            for (QWidget* w : {static_cast<QWidget*>(Mode), static_cast<QWidget*>(textLabel8),
                               static_cast<QWidget*>(Results), static_cast<QWidget*>(textLabel9)})
                w->hide();
        }
    }
    if (!testerMode()) {
        buttonGroup2->hide();
        buttonGroup4->hide();
        UsePrecompiled->hide();
    }
    updateIOPinsPage();
    // lastCommand is empty at this point, so the first build asks no question about manual
    // changes.
    buildCommandLine();
}

// Rebuilds the command from the widgets. Only an infrastructure run changes Command and
// lastCommand; for an application run the options are put together but not shown, and just the
// working directory is refreshed.
void AppActiveTestExecDlg::buildCommandLine()
{
    // The settings are taken over before the question below, so answering No keeps the edited
    // command while the settings already follow the widgets.
    if (ready)
        widgetsToSettings();
    // An empty lastCommand, as after construction or a refused name, means that there is no
    // generated text to compare with, and the question is skipped.
    if (!lastCommand.isEmpty() && Command->toPlainText() != lastCommand) {
        const int answer = QVPrompter::question(this, QStringLiteral("Zudo"),
                                                tr("Manual commandline modifications will be lost, proceed?"),
                                                QVPrompter::Yes | QVPrompter::No);
        if (answer != QVPrompter::Yes)
            return;
    }
    QString tool;
    QString arguments;
    if (instruments) {
        const int index = instruments->indexOf(Instrument->currentText(), m_texts.instrumentKind);
        const QString entry = instruments->executable(index, QStringLiteral("ExecIce,ExecIce"), QString());
        tool = instruments->executablePath(index, entry);
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // Runs of blanks and line breaks shrink to one space, so options stored over several lines
        // fit on one command line: "-a", a line break and "-b" become "-a -b".
        arguments = instruments->defaultOptions(index, entry).split(blanks, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    }
    // The last argument is the chosen operation, for example "capture"; without one it is the file
    // name.
    const QString last = infrastructure && !InfraOperation->currentText().isEmpty() ? InfraOperation->currentText()
                                                                                   : m_senthikFile;
    // Every option brings its own leading space, so the pieces join without separators: outside
    // edition 1, verbose level 2 and no logo give " -c -v2 -h".
    QString options;
    if (hostEdition() != 1)
        options += QStringLiteral(" -c");
    if (UsePrecompiled->isChecked() && testerMode())
        options += QStringLiteral(" -nf");
    if (OverrideVerboseLevel->isChecked())
        options += QStringLiteral(" -v") + VerboseLevel->text();
    if (NoLogo->isChecked())
        options += QStringLiteral(" -h");
    if (!OtherParams->text().isEmpty())
        options += QLatin1Char(' ') + OtherParams->text();
    appendPageOptions(options);

    if (infrastructure) {
        // The program path is one word of the command; the file names stand in double quotes. A
        // name holding a double quote cannot be written so: nothing is to run then.
        QString command;
        const QString program = quoteCommandWord(tool);
        // The checks go through program, generated file and last argument in this order, and only
        // the first refused name is reported.
        QString refused;
        if (program.isNull())
            refused = tool;
        else if (commandWordRefused(m_genFile))
            refused = m_genFile;
        else if (commandWordRefused(last))
            refused = last;
        if (refused.isNull()) {
            command = program + QLatin1Char(' ') + arguments + options + QStringLiteral(" \"") + m_genFile +
                      QStringLiteral("\" \"") + last + QLatin1Char('"');
        } else {
            QVPrompter::warning(this, QStringLiteral("Zudo"), commandWordRefusedText(refused));
        }
        // After a refusal command is still empty, which also wipes the previous command so that it
        // cannot be run or saved by mistake.
        lastCommand = command;
        Command->setPlainText(command);
    }
    WorkDir->setText(testWorkingDir(m_projectPath, m_testConfigId, m_applicationName));
}

void AppActiveTestExecDlg::save()
{
    if (!application)
        return;
    setExecParam(QStringLiteral("InstrumentName"), Instrument->currentText());
    // Must come before the header fields are read below, or the values of an earlier state would
    // be stored.
    widgetsToSettings();
    // The two kinds of run keep their extra parameters under separate keys, so saving one does not
    // overwrite the other's.
    setExecParam(infrastructure ? QStringLiteral("InfraOtherParams") : QStringLiteral("OtherParams"),
                 OtherParams->text());
    setExecParam(QStringLiteral("VerboseLevel"), QString::number(settings.header[10]));
    // Stored as unsigned, so a set top bit gives no minus sign: 0x80000000 becomes "2147483648".
    setExecParam(QStringLiteral("Flags"), QString::number(static_cast<std::uint32_t>(settings.header[0])));
    setExecParam(QStringLiteral("Mode"), modeText);
    setExecParam(QStringLiteral("Show"), resultViewText);
    setExecParam(QStringLiteral("InfraOperation"), infraOperationText);
    QString base = application->getSenthikFileName(false);
    // Only the last extension goes: "board.v2.ext" gives "board.v2", and a name without a dot
    // stays whole.
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot);
    setExecParam(QStringLiteral("SENTHIKBaseName"), base);
    // Takes the text as it stands in the widget, manual changes included, and not lastCommand.
    setExecParam(QStringLiteral("CmdLine"), Command->toPlainText());
}
