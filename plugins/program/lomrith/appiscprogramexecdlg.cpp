/*
 * Turns the state of the execution form into command-line text and stored settings, and carries
 * the user's device and procedure choices into and out of the details dialog. The base class
 * drives the flow: it calls the overrides here when it needs options, arguments or settings, or
 * when the operations have been filled. The check boxes are the shared state, read both for the
 * command line and for saving. An infrastructure run gets no options, arguments or quoted names
 * from here.
 */
#include "appiscprogramexecdlg.h"

#include "iscprogramdetailsdlg.h"

#include <qvframework/qviapplication.h>

#include <memory>

AppISCProgramExecDlg::AppISCProgramExecDlg(QVPldProgramPlugIn* owner, QWidget* parent, const char* name, bool modal,
                                           int flags, QViInstrument* instruments, QViApplication* application,
                                           bool infrastructure, QVSettingsMap* settingsMap)
    : QVPldExecDlgOn(Kind::Isc, owner, parent, name, modal, flags, instruments, application, infrastructure,
                     settingsMap)
{
    // Called from this body, not from the base constructor, so that any virtual call made while
    // the form is built reaches the overrides of this class.
    constructOnForm();
}

ProcList AppISCProgramExecDlg::toProcList(const QVProcList<QVSymbolProc>& list)
{
    ProcList procs;
    for (const QVSymbolProc& p : list)
        procs.append(ISCProc(p.getAction(), p.getProc()));
    return procs;
}

bool AppISCProgramExecDlg::runDetails(QStringList& devices, QString& action, QVProcList<QVSymbolProc>& included,
                                      QVProcList<QVSymbolProc>& excluded)
{
    auto details = std::make_unique<ISCProgramDetailsDlg>(m_application, devices, action, toProcList(included),
                                                          toProcList(excluded));
    // Any result but 1 leaves all four in-out parameters as they came in, so a cancelled dialog
    // changes nothing. The lists are cleared only after this test.
    if (details->exec() != 1)
        return false;
    devices = details->getIncludedDevices();
    action = details->getAction();
    included.clear();
    excluded.clear();
    for (const ISCProc& p : details->getIncludedProcedures())
        included.append(QVSymbolProc(p.getAction(), p.getProc()));
    for (const ISCProc& p : details->getExcludedProcedures())
        excluded.append(QVSymbolProc(p.getAction(), p.getProc()));
    return true;
}

void AppISCProgramExecDlg::operationsFilled()
{
    m_devices = ISCProgramDetailsDlg::includedPartNames(m_application, includedDevices());
}

QString AppISCProgramExecDlg::pluginOptions()
{
    if (infrastructureMode())
        return QString();
    // Each piece brings its own leading space, so the result can be appended directly. With NoExec
    // and StopCRCErr checked the letters join to "ec" and give " -eec"; StopConcErr adds " -s".
    // With nothing checked the string stays empty.
    QString options;
    QString stop;
    if (NoExec->isChecked())
        stop += QLatin1Char('e');
    if (StopCRCErr->isChecked())
        stop += QLatin1Char('c');
    if (!stop.isEmpty())
        options += QStringLiteral(" -e") + stop;
    if (StopConcErr->isChecked())
        options += QStringLiteral(" -s");
    return options;
}

QString AppISCProgramExecDlg::pluginArguments()
{
    if (infrastructureMode() || iniFileName.isEmpty())
        return QString();
    // The quotes enclose switch and name together, so a name with spaces stays one argument:
    // run.ini gives "-irun.ini" in quotes after a space.
    return QStringLiteral(" \"-i") + iniFileName + QLatin1Char('"');
}

QStringList AppISCProgramExecDlg::quotedNames()
{
    return infrastructureMode() ? QStringList() : QStringList{iniFileName};
}

void AppISCProgramExecDlg::loadPluginSettings()
{
    // Only the exact text "yes" checks a box; a missing or different value leaves it unchecked.
    StopCRCErr->setChecked(execParam(QStringLiteral("StopCRCErr")) == QLatin1String("yes"));
    NoExec->setChecked(execParam(QStringLiteral("NoExec")) == QLatin1String("yes"));
    StopConcErr->setChecked(execParam(QStringLiteral("StopConcErr")) == QLatin1String("yes"));
}

void AppISCProgramExecDlg::savePluginSettings()
{
    const auto yesNo = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    setExecParam(QStringLiteral("StopCRCErr"), yesNo(StopCRCErr->isChecked()));
    setExecParam(QStringLiteral("NoExec"), yesNo(NoExec->isChecked()));
    setExecParam(QStringLiteral("StopConcErr"), yesNo(StopConcErr->isChecked()));
    if (m_application)
        setExecParam(QStringLiteral("ZUVBaseName"), m_application->getFileBase(false));
}
