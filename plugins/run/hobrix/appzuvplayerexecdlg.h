// The execution dialog of the 1532 runner: the PLD programmer instrument, the ZUV action with its
// devices and procedures, the run options, the host's option pages and the "I/O Pins" page. It
// keeps the programmer command line up to date after every change and stores its choices as
// execution settings of the application.
#pragma once

#include "appzuvplayerexecform.h"

#include <pldprocedures.h>

#include <qvappdlgids.h>

#include <QMap>
#include <QString>
#include <QStringList>

class QVRunnerPlugIn;
class QComboBox;

class AppZUVPlayerExecDlg : public appZUVPlayerexecform, public QVAppDlgIds {
    Q_OBJECT
public:
    // plugin: the plug-in object whose "Oper" and "Show" lists the dialog fills (may be null).
    // instruments and application stay the caller's.
    AppZUVPlayerExecDlg(QVRunnerPlugIn* plugin, QWidget* parent, const char* name, bool modal, int flags,
                        QViInstrument* instruments, QViApplication* application, bool infrastructure,
                        QVSettingsMap* settings);
    ~AppZUVPlayerExecDlg() override;
    AppZUVPlayerExecDlg(const AppZUVPlayerExecDlg&) = delete;
    AppZUVPlayerExecDlg& operator=(const AppZUVPlayerExecDlg&) = delete;

    // ---- QVAppDlg ----
    void updateIOPinsPage() override;
    void updateCommandLine() override { buildCommandLine(); }
    void widgetsToSettings() override;
    void settingsToWidgets() override;
    QString commandText() override { return Command->toPlainText(); }
    QString workingDir() override { return WorkDir->text(); }
    void load() override;
    void save() override;
    void setCaption(const QString& text) override { setWindowTitle(text); }
    int exec() override { return QDialog::exec(); }

    // ---- what the run sets and reads ----
    // The working directory, cleaned, with native separators.
    void setWorkDir(const QString& path);
    void setIniFileName(const QString& path) { m_iniFile = path; }
    QString iniFileName() const { return m_iniFile; }
    // The ZOLVANE file, or "infra" in infrastructure mode.
    void setProgramPath(const QString& path) { m_programPath = path; }
    void setConnectionFile(const QString& path) { m_connectionFile = path; }
    QString action() const { return m_action; }
    QStringList includedParts() const { return m_includedParts; }
    ProcList includedProcs() const { return m_includedProcs; }
    ProcList excludedProcs() const { return m_excludedProcs; }
    QString operation() const { return m_operation; }
    // The included and excluded procedure records of the action.
    int actionProcCount() const;
    QStringList includedActionProcs() const { return m_includedProcs.procsOf(m_action); }
    QStringList excludedActionProcs() const { return m_excludedProcs.procsOf(m_action); }
    bool infrastructureMode() const { return m_infrastructure; }

    // ---- the form's command builder and slots ----
    void buildCommandLine() override;
    void OnOK() override;
    void OnCancel() override { done(0); }
    void OnExternal() override { refresh(); }
    void OnFreqCombo() override;
    void OnFreqSlider(int value) override;
    void OnUseGang() override { refresh(); }
    void OnGang() override { refresh(); }
    void OnInstrument() override;
    void OnPrecompiled() override { refresh(); }
    void OnVerbose() override { refresh(); }
    void OnShow() override { refresh(); }
    void OnFreqSet() override { refresh(); }
    void OnShowCommand() override;
    void OnShowOutput() override;
    void OnDetails() override;
    void OnOperation() override { refresh(); }
    QV_EXEC_DLG_OPTION_SLOTS(refresh(), rebuild())
    void OnOptions() override;
    void OnStopConcErr() override { refresh(); }
    void OnStopCRCErr() override { refresh(); }
    void OnNoExec() override { refresh(); }
    void OnInfraOperation() override { rebuild(); }

    // The instrument was chosen: its number, executable, first-run default options, TAP count.
    void updateInstrument();
    // The actions of the included parts into Operation and the plug-in's "Oper" list.
    void initOperations();

    // A combo box set to a text: the entry with exactly that text, else the current entry renamed.
    static void setComboText(QComboBox* combo, const QString& text);

private:
    QString executableKey() const;
    // updateIOPinsPage and buildCommandLine, once the dialog is built and not showing its settings.
    void refresh();
    void rebuild();
    QVPldDeviceSource* deviceSource() const;

    QVRunnerPlugIn* m_plugin;
    bool m_infrastructure;
    QViInstrument* m_instruments;
    QViApplication* m_application;
    int m_instrumentNumber = 0;
    QString m_executable;
    int m_maxTaps = 4;
    QString m_iniFile, m_programPath, m_connectionFile, m_workDir;
    QString m_commandLine;
    QString m_operation, m_showText, m_infraOperation;
    QMap<QString, int> m_showMap;
    QStringList m_includedParts;
    QString m_action;
    ProcList m_includedProcs, m_excludedProcs;
    bool m_showing = false;
    bool m_clockFollowing = false;
};
