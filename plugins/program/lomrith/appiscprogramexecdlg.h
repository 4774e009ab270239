// The execution dialog of the IEEE 1532 program plug-in: the programming plug-ins' execution dialog
// on the form appiscprogramexecform, with what the IEEE 1532 programmer adds: the error stops
// ("-e", "-s"), the run description named on the command line ("-i") and the programmer's names of
// the included parts.
#pragma once

#include "appiscprogramexecform.h"

#include <qvpldprogramexecdlg.h>

class AppISCProgramExecDlg : public QVPldExecDlgOn<appiscprogramexecform> {
    Q_OBJECT
public:
    // owner: the plug-in object whose "Oper" and "Show" choices the dialog fills (may be null).
    // instruments and application stay the caller's.
    AppISCProgramExecDlg(QVPldProgramPlugIn* owner, QWidget* parent, const char* name, bool modal, int flags,
                         QViInstrument* instruments, QViApplication* application, bool infrastructure,
                         QVSettingsMap* settings);

    // ---- what the run sets and reads ----
    // The IEEE 1532 program file ("infra" for an infrastructure run).
    void setProgramFileName(const QString& name) { setSenthikFile(name); }
    QString programFileName() { return senthikFile(); }
    // The run-description file's name in the application folder.
    QString iniFileName;
    // The programmer's names of the included parts.
    QStringList devices() const { return m_devices; }
    // The included and excluded procedures of the action.
    int procedureCount() const
    {
        return static_cast<int>(includedProcedures().size() + excludedProcedures().size());
    }
    QStringList includedProcedures() const { return QVPldProgramExecDlg::includedProcs().procsOf(action()); }
    QStringList excludedProcedures() const { return QVPldProgramExecDlg::excludedProcs().procsOf(action()); }
    // All procedure records.
    ProcList includedProcs() const { return toProcList(QVPldProgramExecDlg::includedProcs()); }
    ProcList excludedProcs() const { return toProcList(QVPldProgramExecDlg::excludedProcs()); }

    // The form's command builder.
    void buildCommandLine() override { QVPldProgramExecDlg::updateCommandLine(); }
    void OnStopConcErr() override { refresh(); }
    void OnStopCRCErr() override { refresh(); }
    void OnNoExec() override { refresh(); }

protected:
    bool runDetails(QStringList& devices, QString& action, QVProcList<QVSymbolProc>& included,
                    QVProcList<QVSymbolProc>& excluded) override;
    // After initOperations, which includes every part when none was included.
    void operationsFilled() override;
    QString pluginOptions() override;
    QString pluginArguments() override;
    QStringList quotedNames() override;
    void loadPluginSettings() override;
    void savePluginSettings() override;

private:
    static ProcList toProcList(const QVProcList<QVSymbolProc>& list);

    QStringList m_devices;
};
