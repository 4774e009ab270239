/*
 * Configures the generic test execution dialog for infrastructure runs, with the host edition and
 * the instrument kind deciding the executable keys.
 */
#include "appinfraexecdlg.h"

QString infraExecutableKeys(int edition, const QString& kind)
{
    // The edition is tested first, so in edition 1 even the kind "PldProgrammer" gets
    // "ExecIce,ExecIce".
    if (edition == 1)
        return QStringLiteral("ExecIce,ExecIce");
    if (kind == QLatin1String("PldProgrammer"))
        return QStringLiteral("ExecIce,ExecYostrel");
    return QStringLiteral("ExecIce,ExecTst");
}

// Evaluated as an argument of the base constructor, before this object is complete, so it must
// stay static and use no members.
QVTestExecDlgTexts AppInfraExecDlg::texts()
{
    QVTestExecDlgTexts t{"AppInfraExecDlg", QStringLiteral("Infrastructure Only Test"),
                         QStringLiteral("Application Infrastructure Plugin")};
    t.askManualEdit = false;
    t.instrumentKind = infraInstrumentKind();
    const int edition = hostEdition();
    t.executableKeys = infraExecutableKeys(edition, t.instrumentKind);
    t.reducedEdition = edition == 1;
    t.automaticWithoutMode = true;
    t.noSenthikKeys = true;
    return t;
}

AppInfraExecDlg::AppInfraExecDlg(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instruments,
                                 QViApplication* application, QVSettingsMap* settings)
    : QVTestExecDlg<AppInfraexecform>(texts(), nullptr, parent, name, modal, flags, instruments, application, true,
                                      settings)
{
    Pod1247->setChecked(true);
    UsePodDefaults->hide();
    btnOK->setFocus();
}
