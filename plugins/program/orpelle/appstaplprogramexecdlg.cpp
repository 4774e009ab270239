#include "appstaplprogramexecdlg.h"

#include <qvplddetailsdialogs.h>

#include <istorn/qvpldprogram.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qviapplication.h>
#include <qvframework/qvihost.h>
#include <qvprompter/prompter.h>

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

const QString kPld = QString::fromLatin1(kInstrumentKindPldProgrammer);

// The part of a name after its last "/" (backslashes are kept).
QString afterLastSlash(const QString& name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

// A folder as the file system names it (links resolved), or cleaned when it does not exist.
QString resolvedFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

// The name by which the player finds a file from the job's working folder: the name alone when the
// file lies there (or is not there at all), else the path from that folder to it (by whatever path
// the project gives it).
QString nameFromWorkingFolder(const QString& file, const QString& workingFolder)
{
    const QString path = QDir::fromNativeSeparators(file);
    if (path.isEmpty() || QDir::isRelativePath(path) || workingFolder.isEmpty() || !QFileInfo(path).isFile())
        return afterLastSlash(path);
    const QString folder = resolvedFolder(QDir::fromNativeSeparators(workingFolder));
    const QFileInfo info(QDir::cleanPath(path));
    const QString fileFolder = resolvedFolder(info.absolutePath());
    if (fileFolder == folder)
        return info.fileName();
    return QDir(folder).relativeFilePath(fileFolder + QLatin1Char('/') + info.fileName());
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

AppSTAPLProgramExecDlg::AppSTAPLProgramExecDlg(QVPldProgramPlugIn* owner, QWidget* parent, const char* name,
                                               bool modal, int flags, QViInstrument* instruments,
                                               QViApplication* application, bool infrastructure,
                                               QVSettingsMap* settingsMap)
    : QVPldExecDlgOn(Kind::Stapl, owner, parent, name, modal, flags, instruments, application, infrastructure,
                     settingsMap)
{
    // The player reads its run file from the application folder.
    if (!infrastructure)
        if (auto* stapl = dynamic_cast<QVProgramStapl*>(application))
            stapl->createIniFile();
    constructOnForm();
    for (QWidget* box : {static_cast<QWidget*>(cbShowNotes), static_cast<QWidget*>(cbCheckCRC),
                         static_cast<QWidget*>(cbExecuteSTAPLFile)})
        box->setEnabled(!infrastructure);
}

STAPLProcList AppSTAPLProgramExecDlg::toStapl(const QVProcList<QVSymbolProc>& list)
{
    STAPLProcList procs;
    for (const QVSymbolProc& p : list)
        procs.append(STAPLProc(p.getAction(), p.getProc(), p.getSymbol().isEmpty() ? -1 : p.getSymbol().toInt()));
    return procs;
}

QVProcList<QVSymbolProc> AppSTAPLProgramExecDlg::fromStapl(const STAPLProcList& list)
{
    QVProcList<QVSymbolProc> procs;
    for (const STAPLProc& p : list)
        procs.append(QVSymbolProc(p.getAction(), p.getProc(), QString::number(p.procKind())));
    return procs;
}

bool AppSTAPLProgramExecDlg::runDetails(QStringList& devices, QString& action, QVProcList<QVSymbolProc>& included,
                                        QVProcList<QVSymbolProc>& excluded)
{
    auto details = std::make_unique<STAPLProgramDetailsDlg>(m_application, devices, Operation->currentText(),
                                                            toStapl(included), toStapl(excluded));
    if (details->exec() != 1)
        return false;
    devices = details->getIncludedDeviceKeys();
    action = details->getSelectedAction();
    included = fromStapl(details->getIncludedProcs());
    excluded = fromStapl(details->getExcludedProcs());
    return true;
}

// ---- settings ------------------------------------------------------------------------------

void AppSTAPLProgramExecDlg::loadPluginSettings()
{
    // A new application has no steps of its own: the three stay off (the player's plain run), also
    // when the host's preferred instrument made its empty settings load.
    if (newApplication())
        return;
    m_showNotes = execParam(QStringLiteral("ShowNotes")).toInt() != 0;
    m_checkCrc = execParam(QStringLiteral("CheckCRC")).toInt() != 0;
    // Only an explicit "0" turns the execution off: it is the player's main step.
    const QString execute = execParam(QStringLiteral("ExecuteStapl"));
    m_executeStapl = (execute == QLatin1String("0") || execute == QLatin1String("1")) ? execute.toInt() != 0 : true;
}

void AppSTAPLProgramExecDlg::savePluginSettings()
{
    const auto bit = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    setExecParam(QStringLiteral("ShowNotes"), bit(m_showNotes));
    setExecParam(QStringLiteral("CheckCRC"), bit(m_checkCrc));
    setExecParam(QStringLiteral("ExecuteStapl"), bit(m_executeStapl));
    setExecParam(QStringLiteral("YOSTRELBaseName"), m_application->getFileBase(false));
    setExecParam(QStringLiteral("Show"), QStringLiteral("Status"));
    setExecParam(QStringLiteral("CmdLine"), Command->toPlainText());
    setExecParam(QStringLiteral("WorkDir"), WorkDir->text());
}

void AppSTAPLProgramExecDlg::settingsToWidgets()
{
    QVPldProgramExecDlg::settingsToWidgets();
    const QSignalBlocker blockNotes(cbShowNotes);
    const QSignalBlocker blockCrc(cbCheckCRC);
    const QSignalBlocker blockExecute(cbExecuteSTAPLFile);
    cbShowNotes->setChecked(m_showNotes);
    cbCheckCRC->setChecked(m_checkCrc);
    cbExecuteSTAPLFile->setChecked(m_executeStapl);
}

void AppSTAPLProgramExecDlg::widgetsToSettings()
{
    QVPldProgramExecDlg::widgetsToSettings();
    m_showNotes = cbShowNotes->isChecked();
    m_checkCrc = cbCheckCRC->isChecked();
    m_executeStapl = cbExecuteSTAPLFile->isChecked();
}

// ---- command line --------------------------------------------------------------------------

void AppSTAPLProgramExecDlg::updateCommandLine()
{
    if (ready)
        widgetsToSettings();
    if (!m_lastCommand.isEmpty() && Command->toPlainText() != m_lastCommand &&
        QVPrompter::question(this, caption(), tr("Manual commandline modifications will be lost, proceed?"),
                             QVPrompter::Yes | QVPrompter::No) != QVPrompter::Yes)
        return;

    const bool infrastructure = infrastructureMode();
    const QString infraOperation = infraOperationText();
    const int number = m_instruments ? m_instruments->indexOf(Instrument->currentText(), kPld) : 0;
    const QString executable =
        !m_instruments ? QString()
        : infrastructure ? m_instruments->executable(number, QStringLiteral("ExecIce,ExecIce"), infraOperation)
                         : m_instruments->executable(number, QStringLiteral("ExecStapl"), QString());

    const QString action = Operation->currentText();
    QString actionPart, stepPart, procPart;
    if (!infrastructure) {
        actionPart = QStringLiteral(" -A%1").arg(action);
        QString steps;
        if (cbCheckCRC->isChecked())
            steps += QLatin1Char('c');
        if (cbExecuteSTAPLFile->isChecked())
            steps += QLatin1Char('e');
        if (cbShowNotes->isChecked())
            steps += QLatin1Char('n');
        if (!steps.isEmpty())
            stepPart = QStringLiteral(" -x") + steps;
        // Optional procedures run only when named with 1, recommended ones are left out with 0; the
        // others keep the player's default.
        for (const STAPLProc& p : includedProcs())
            if (p.getAction() == action && p.procKind() == 0)
                procPart += QStringLiteral(" -d%1=1").arg(p.getProc());
        for (const STAPLProc& p : excludedProcs())
            if (p.getAction() == action && p.procKind() == 1)
                procPart += QStringLiteral(" -d%1=0").arg(p.getProc());
    }

    const QString programFile = senthikFile();
    const QString gen = afterLastSlash(genFile());
    QString con, program, input;
    if (infrastructure) {
        program = infraOperation.isEmpty() ? fileNameForKind(programFile, 7) : infraOperation;
    } else {
        con = m_conFile;
        program = programFile;
        input = m_staplFile;
    }
    con = nameFromWorkingFolder(con, m_workDir);
    program = afterLastSlash(program);
    // The STAPL file stays where the project keeps it: outside the application folder it is named
    // by its path from there, so that the player finds it.
    input = nameFromWorkingFolder(input, m_workDir);
    // The connection file only for a run that programs: the infrastructure test has none to give,
    // and a bare " -c" would take the next word as its file.
    QString conArgument;
    if (!infrastructure && !m_conFile.isEmpty())
        conArgument = QStringLiteral(" -c") + quoted(con);
    const QString genArgument = gen.isEmpty() ? QString() : QLatin1Char(' ') + quoted(gen);
    const QString programArgument = program.isEmpty() ? QString() : QLatin1Char(' ') + quoted(program);
    const QString inputArgument = input.isEmpty() ? QString() : QLatin1Char(' ') + quoted(input);

    QString options;
    if (!infrastructure)
        options += QStringLiteral(" -gp");
    if (OverrideVerboseLevel->isChecked())
        options += QStringLiteral(" -v") + VerboseLevel->text();
    if (NoLogo->isChecked())
        options += QStringLiteral(" -h");
    if (!OtherParams->text().isEmpty())
        options += QLatin1Char(' ') + OtherParams->text();
    appendPageOptions(options);

    // A prefix with a blank is one word of the command.
    QString prefix = m_instruments ? m_instruments->command(number, executable) : QString();
    if (prefix.contains(QLatin1Char(' ')) && !prefix.startsWith(QLatin1Char('"')))
        prefix = quoted(prefix);
    // Without a player for the instrument there is no command (it would start with an option).
    QString command = prefix.isEmpty() ? QString()
                                       : prefix + actionPart + procPart + options + stepPart + conArgument +
                                             genArgument + programArgument + inputArgument;
    // A name holding a double quote would end its quoted word early and add words of its own.
    for (const QString& name : {gen, con, program, input}) {
        if (commandWordRefused(name)) {
            QVPrompter::warning(this, caption(), commandWordRefusedText(name));
            command.clear();
            break;
        }
    }
    m_lastCommand = command;
    Command->setPlainText(command);
    WorkDir->setText(m_workDir);

    if (testerMode() && m_application)
        setExecParam(QStringLiteral("NameG1"),
                     m_application->getApplicationId() + QLatin1Char('-') + execParam(QStringLiteral("ItemNumber")));
}
