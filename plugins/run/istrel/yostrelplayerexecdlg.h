// The execution dialog of the SVF runner (AppYOSTRELSvfPlayerExecDlg) and, built with
// QV_YOSTREL_JEDEC, of the JEDEC runner (AppYOSTRELJedecPlayerExecDlg): the PLD programmer
// instrument, the family's action with its procedures, the programmer options, the host's option
// pages and the "I/O Pins" page. It keeps the programmer command line up to date after every change
// and stores its choices as execution settings of the application (or of a sequence's map).
#pragma once

#include "yostrelplayer.h"
#include "yostrelplayerdetailsdlg.h"
#include "yostrelplayerexecform.h"

#include <pldprocedures.h>

#include <qvappdlgids.h>

#include <QMap>
#include <QString>
#include <QStringList>

class QVRunnerPlugIn;
class QComboBox;

#ifdef QV_YOSTREL_JEDEC
#define QV_YOSTREL_EXECDLG AppYOSTRELJedecPlayerExecDlg
#else
#define QV_YOSTREL_EXECDLG AppYOSTRELSvfPlayerExecDlg
#endif

class QV_YOSTREL_EXECDLG : public QVYostrelExecForm, public QVAppDlgIds {
    Q_OBJECT
public:
    using ProcList = QVProcList<QVYostrelProc>;

    // plugin: the plug-in object whose "Oper" and "Show" lists the dialog fills (may be null).
    // instruments and application stay the caller's.
    QV_YOSTREL_EXECDLG(QVRunnerPlugIn* plugin, QWidget* parent, const char* name, bool modal, int flags,
                       QViInstrument* instruments, QViApplication* application, bool infrastructure,
                       QVSettingsMap* settings);
    ~QV_YOSTREL_EXECDLG() override;
    QV_YOSTREL_EXECDLG(const QV_YOSTREL_EXECDLG&) = delete;
    QV_YOSTREL_EXECDLG& operator=(const QV_YOSTREL_EXECDLG&) = delete;

    // ---- QVAppDlg ----
    void updateIOPinsPage() override;
    void updateCommandLine() override { buildCommandLine(); }
    void widgetsToSettings() override;
    void settingsToWidgets() override;
    QString commandText() override { return Command->toPlainText(); }
    QString workingDir() override { return WorkDir->text(); }
    // loadSettings and saveSettings.
    void load() override;
    void save() override;
    void setCaption(const QString& text) override { setWindowTitle(text); }
    int exec() override { return QDialog::exec(); }

    void loadSettings() { load(); }
    void saveSettings() { save(); }
    // The working directory, cleaned, with native separators; shown by the next command line.
    void setWorkingDirectory(const QString& path);

    // Set by the run before it asks for a command line: the YOSTREL file ("infra" for an
    // infrastructure run) and the CON file (empty when the record uses none).
    QString programFile;
    QString conFileName;

    QString action() const { return m_action; }
    QString operation() const { return m_operation; }
    ProcList includedProcedures() const { return m_included; }
    ProcList excludedProcedures() const { return m_excluded; }
    bool infrastructureMode() const { return m_infrastructure; }
    QString lastCommand() const { return m_lastCommand; }

    // ---- the command builder and the form's slots ----
    void buildCommandLine() override;
    void OnOK() override;
    void OnCancel() override { done(0); }
    void OnInstrument() override;
    void OnOperation() override;
    void OnProperties() override;
    void OnDetails() override;
    void OnOptions() override;
    void OnShowCommand() override;
    void OnShowOutput() override;
    void OnFreqCombo() override;
    void OnFreqSlider(int value) override;
    QV_EXEC_DLG_OPTION_SLOTS(refresh(), rebuild())
    void OnInfraOperation() override { rebuild(); }
    void OnInternal() override { refresh(); }
    void OnExternal() override { refresh(); }
    void OnUseGang() override { refresh(); }
    void OnGang() override { refresh(); }
    void OnPrecompiled() override { refresh(); }
    void OnVerbose() override { refresh(); }
    void OnMode() override { refresh(); }
    void OnShow() override { refresh(); }
    void OnFreqSet() override { refresh(); }
    void OnErase() override { refresh(); }
    void OnBlankChk() override { refresh(); }
    void OnVerify() override { refresh(); }
    void OnApplySecurity() override { refresh(); }
    void OnSecurityInput() override { refresh(); }
    void OnSecurityUser() override { refresh(); }
    void OnSecurityUserValue() override { refresh(); }
    void OnOperMode() override { refresh(); }

    // The instrument was chosen: its number, executable, first-run default options, TAP count.
    void updateInstrument();
    // The family's actions into Operation and the plug-in's "Oper" list.
    void initOperations();
    // Files every procedure of the offered actions that neither list holds yet.
    void initProcedureLists();

    // A file name as the command line takes it for a kind: unchanged.
    static QString fileNameForKind(const QString& name, int kind) { return QVAppDlg::fileNameForKind(name, kind); }

private:
    QString executableKey() const;
    // The action of an Operation text: in the SVF runner "Execute SVF" is none.
    static QString actionOf(const QString& text);
    QVPldProgramOptionList actionProcedures(const QString& action) const;
    // updateIOPinsPage and buildCommandLine, once the dialog is built and not showing its settings.
    void refresh();
    void rebuild();

    QVRunnerPlugIn* m_plugin;
    QViInstrument* m_instruments;
    QVBuild::QVYostrelRecord* m_application;
    bool m_infrastructure;
    QString m_workDir;
    QString m_lastCommand;
    QString m_refusedValue; // the security value the last command was refused for
    QString m_operation, m_operationMode, m_showText, m_infraOperation, m_action;
    ProcList m_included, m_excluded;
    QString m_executable;
    int m_maxTaps = 4;
    QMap<QString, int> m_showCodes;
    QMap<QString, int> m_stateCodes;
    QMap<QString, QString> m_programOptions;
    bool m_showing = false;
};

using QVYostrelExecDlg = QV_YOSTREL_EXECDLG;
