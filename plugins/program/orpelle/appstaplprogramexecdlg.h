// The execution dialog of the STAPL program plug-in: the PLD programmer instrument, the STAPL action
// with its devices and optional or recommended procedures (the details dialog), the player's own
// steps (notes, CRC check, execution), its run options, the host's option pages and the "I/O Pins"
// page. It keeps the STAPL player's command line up to date after every change and stores its
// choices as execution settings of the application (or of the sequence item in tester mode). Two
// modes, fixed at construction: application (programming) and infrastructure (the boundary-scan test
// before programming).
#pragma once

#include "appstaplprogramexecform.h"

#include <pldprocedures.h>

#include <qvframework/qvappdlg.h>

#include <QString>
#include <QStringList>

class QVPldProgramPlugIn;

class AppSTAPLProgramExecDlg : public AppSTAPLProgramexecform, public QVAppDlg {
    Q_OBJECT
public:
    // owner: the plug-in object whose "Oper" and "Show" choices the dialog fills (may be null).
    // instruments and application stay the caller's.
    AppSTAPLProgramExecDlg(QVPldProgramPlugIn* owner, QWidget* parent, const char* name, bool modal, int flags,
                           QViInstrument* instruments, QViApplication* application, bool infrastructure,
                           QVSettingsMap* settings);
    ~AppSTAPLProgramExecDlg() override;
    AppSTAPLProgramExecDlg(const AppSTAPLProgramExecDlg&) = delete;
    AppSTAPLProgramExecDlg& operator=(const AppSTAPLProgramExecDlg&) = delete;

    // ---- QVAppDlg ----
    void updateIOPinsPage() override;
    void updateCommandLine() override;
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

    // ---- the names the run sets ----
    // The connection file (relative to the working folder).
    QString conFile() const { return m_conFile; }
    void setConFile(const QString& name) { m_conFile = name; }
    // The YOSTREL program file, or "infra" for an infrastructure run.
    QString programFileName() const { return m_programFile; }
    void setProgramFileName(const QString& name) { m_programFile = name; }
    // The STAPL input file (full path; the command names it by its file name).
    QString staplFile() const { return m_staplFile; }
    void setStaplFile(const QString& name) { m_staplFile = name; }
    // The folder the player runs in: the application folder.
    QString workingFolder() const { return m_workDir; }
    void setWorkingFolder(const QString& folder) { m_workDir = folder; }

    // ---- the choices ----
    QString action() const { return m_action; }
    QStringList includedDevices() const { return m_includedDevices; }
    STAPLProcList includedProcs() const { return m_includedProcs; }
    STAPLProcList excludedProcs() const { return m_excludedProcs; }
    bool infrastructureMode() const { return m_infrastructure; }

    // ---- the form's slots ----
    void OnOK() override;
    void OnCancel() override { done(0); }
    void OnInstrument() override;
    void OnProperties() override;
    void OnOperation() override;
    void OnDetails() override;
    void OnOptions() override;
    void OnShowCommand() override;
    void OnShowOutput() override;
    void OnFreqCombo() override;
    void OnFreqSlider(int value) override;
    void OnOutputLevel() override { rebuild(); }
    void OnInputThreshold() override { rebuild(); }
    void OnInfraOperation() override { rebuild(); }
    void OnSetStartState() override {}
    void OnExternal() override { refresh(); }
    void OnInternal() override { refresh(); }
    void OnFreqSet() override { refresh(); }
    void OnUseVerbose() override { refresh(); }
    void OnVerbose() override { refresh(); }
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
    void OnAssumeStateBefore() override { refresh(); }
    void OnForceStateAfter() override { refresh(); }
    void OnStartStatesCb() override { refresh(); }
    void OnEndStatesCb() override { refresh(); }
    void OnSetOutput() override { refresh(); }
    void OnTapNr() override { refresh(); }
    void OnAllTaps() override { refresh(); }
    void OnShowNotes() override { refresh(); }
    void OnCheckCRC() override { refresh(); }
    void OnExecuteStaplFile() override { refresh(); }

    // The instrument was chosen: its number, executable, first-run default options, TAP count.
    void updateInstrument();
    // The actions of the included parts (every part when none is included) into Operation and the
    // plug-in's "Oper" choices, then the current action.
    void fillOperations();
    // Files the offered procedures of every action not filed yet.
    void initProcedureLists();

private:
    // updateIOPinsPage and updateCommandLine, once the dialog is built and not showing its settings.
    void refresh();
    void rebuild();
    bool quiet() const;
    void setShowProperty(const char* key, bool on);
    bool showProperty(const char* key) const;
    // Whether the settings (map or record) hold the key at all.
    bool hasExecParam(const QString& key);

    QVPldProgramPlugIn* m_owner;
    QViInstrument* m_instruments;
    QViApplication* m_application;
    QString m_projectPath, m_testConfigId, m_applicationName, m_applicationId;
    QString m_genFile, m_conFile, m_programFile, m_staplFile, m_workDir;
    QString m_lastCommand;
    QString m_operation;
    QString m_executable;
    int m_instrumentNumber = 0;
    int m_maxTaps = 4;
    QString m_infraOperation;
    bool m_infrastructure;
    bool m_showNotes = false, m_checkCrc = false, m_executeStapl = false;
    QStringList m_includedDevices;
    QString m_action;
    STAPLProcList m_includedProcs, m_excludedProcs;
    bool m_showing = false;
    bool m_clockFollowing = false;
};
