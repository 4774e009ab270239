// The execution dialog of the IEEE 1532 program plug-in: the PLD programmer instrument, the action
// with its devices and procedures (the details dialog), the programmer's run options, the host's
// option pages and the "I/O Pins" page. It keeps the programmer command line and the working folder
// up to date after every change and stores its choices as execution settings of the application.
// Two modes, fixed at construction: application (programming) and infrastructure (the boundary-scan
// test before programming).
#pragma once

#include "appiscprogramexecform.h"

#include <pldprocedures.h>

#include <qvframework/qvappdlg.h>

#include <QMap>
#include <QString>
#include <QStringList>

class QVPldProgramPlugIn;
class QComboBox;

class AppISCProgramExecDlg : public appiscprogramexecform, public QVAppDlg {
    Q_OBJECT
public:
    // owner: the plug-in object whose "Oper" and "Show" choices the dialog fills (may be null).
    // instruments and application stay the caller's.
    AppISCProgramExecDlg(QVPldProgramPlugIn* owner, QWidget* parent, const char* name, bool modal, int flags,
                         QViInstrument* instruments, QViApplication* application, bool infrastructure,
                         QVSettingsMap* settings);
    ~AppISCProgramExecDlg() override;
    AppISCProgramExecDlg(const AppISCProgramExecDlg&) = delete;
    AppISCProgramExecDlg& operator=(const AppISCProgramExecDlg&) = delete;

    // ---- QVAppDlg ----
    void updateIOPinsPage() override;
    void updateCommandLine() override { buildCommandLine(); }
    void widgetsToSettings() override;
    void settingsToWidgets() override;
    QString projectPath() override { return m_projectPath; }
    void setProjectPath(QString text) override { m_projectPath = text; }
    QString testConfigId() override { return m_testConfigId; }
    void setTestConfigId(QString text) override { m_testConfigId = text; }
    QString applicationId() override { return m_applicationId; }
    void setApplicationId(QString text) override { m_applicationId = text; }
    QString applicationName() override { return m_applicationName; }
    void setApplicationName(QString text) override { m_applicationName = text; }
    QString genFile() override { return m_genFile; }
    void setGenFile(const QString& text) override { m_genFile = text; }
    // The second file of the run is the program file.
    QString senthikFile() override { return m_programFile; }
    void setSenthikFile(const QString& text) override { m_programFile = text; }
    QString commandText() override { return Command->toPlainText(); }
    QString workingDir() override { return WorkDir->text(); }
    void load() override;
    void save() override;
    void setCaption(const QString& text) override { setWindowTitle(text); }
    int exec() override { return QDialog::exec(); }

    // ---- what the run sets and reads ----
    // The IEEE 1532 program file ("infra" for an infrastructure run).
    void setProgramFileName(const QString& name) { m_programFile = name; }
    QString programFileName() const { return m_programFile; }
    // The run-description file's name in the application folder.
    QString iniFileName;
    QString action() const { return m_action; }
    // The programmer's names of the included parts.
    QStringList devices() const { return m_devices; }
    // The included and excluded procedure records of the action.
    int procedureCount() const
    {
        return static_cast<int>(includedProcedures().size() + excludedProcedures().size());
    }
    QStringList includedProcedures() const { return m_includedProcs.procsOf(m_action); }
    QStringList excludedProcedures() const { return m_excludedProcs.procsOf(m_action); }
    // The device texts ("board:part") and all procedure records.
    QStringList includedDevices() const { return m_includedDevices; }
    ProcList includedProcs() const { return m_includedProcs; }
    ProcList excludedProcs() const { return m_excludedProcs; }
    bool infrastructureMode() const { return m_infrastructure; }

    // The application folder, project path / test configuration / application; null when the ids
    // are not single folder names (empty, ".", "..", or holding a separator or NUL).
    static QString applicationFolder(const QString& projectPath, const QString& testConfigId,
                                     const QString& applicationId);

    // ---- the form's command builder and slots ----
    void buildCommandLine() override;
    void OnOK() override;
    void OnCancel() override { done(0); }
    void OnInternal() override { refresh(); }
    void OnExternal() override { refresh(); }
    void OnFreqCombo() override;
    void OnFreqSlider(int value) override;
    void OnUseGang() override { refresh(); }
    void OnGang() override { refresh(); }
    void OnInstrument() override;
    void OnPrecompiled() override { refresh(); }
    void OnVerbose() override { refresh(); }
    void OnMode() override { refresh(); }
    void OnShow() override { refresh(); }
    void OnFreqSet() override { refresh(); }
    void OnShowCommand() override;
    void OnShowOutput() override;
    void OnDetails() override;
    void OnOperation() override { refresh(); }
    void OnUseVerbose() override { refresh(); }
    void OnNoLogo() override { refresh(); }
    void OnOtherParams() override { refresh(); }
    void OnPod1237() override { refresh(); }
    void OnPod1247() override { refresh(); }
    void OnUsr0() override { refresh(); }
    void OnUsr1() override { refresh(); }
    void OnAw() override { refresh(); }
    void OnVppE() override { refresh(); }
    void OnReady() override { refresh(); }
    void OnAssumePowered() override { refresh(); }
    void OnLeavePowered() override { refresh(); }
    void OnOptions() override;
    void OnProperties() override;
    void OnAssumeStateBefore() override { refresh(); }
    void OnForceStateAfter() override { refresh(); }
    void OnStartStatesCb() override { refresh(); }
    void OnEndStatesCb() override { refresh(); }
    void OnSetOutput() override { refresh(); }
    void OnTapNr() override { refresh(); }
    void OnOutputLevel() override { rebuild(); }
    void OnInputThreshold() override { rebuild(); }
    void OnAllTaps() override { refresh(); }
    void OnStopConcErr() override { refresh(); }
    void OnStopCRCErr() override { refresh(); }
    void OnNoExec() override { refresh(); }
    void OnInfraOperation() override { rebuild(); }

    // The instrument was chosen: its number, executable, first-run default options, TAP count.
    void updateInstrument();
    // The actions of the included parts (every part when none is included) into Operation and the
    // plug-in's "Oper" choices.
    void initOperations();

private:
    QString executableKey() const;
    // updateIOPinsPage and buildCommandLine, once the dialog is built and not showing its settings.
    void refresh();
    void rebuild();
    void setShowProperty(const char* key, bool on);
    bool showProperty(const char* key) const;
    void updateIncludedPartNames();

    QVPldProgramPlugIn* m_owner;
    QViInstrument* m_instruments;
    QViApplication* m_application;
    bool m_infrastructure;
    int m_instrumentNumber = 0;
    QString m_executable;
    int m_maxTaps = 4;
    QString m_operation, m_showText, m_infraOperation;
    QString m_commandLine;
    QStringList m_includedDevices;
    QString m_action;
    ProcList m_includedProcs, m_excludedProcs;
    QStringList m_devices;
    QString m_projectPath, m_testConfigId, m_applicationId, m_applicationName, m_genFile, m_programFile;
    QMap<QString, int> m_showMap;
    bool m_showing = false;
    bool m_clockFollowing = false;
};
