// The execution dialog of the STAPL program plug-in: the programming plug-ins' execution dialog on
// the form AppSTAPLProgramexecform, reduced to what the STAPL player takes, with what it adds: the
// player's own steps (notes, CRC check, execution), the procedures switched by their kind (optional
// ones named to run, recommended ones named to be left out), the connection and STAPL files, the
// application folder as the working folder, and the player's command line.
#pragma once

#include "appstaplprogramexecform.h"

#include <qvpldprogramexecdlg.h>

class AppSTAPLProgramExecDlg : public QVPldExecDlgOn<AppSTAPLProgramexecform> {
    Q_OBJECT
public:
    // owner: the plug-in object whose "Oper" and "Show" choices the dialog fills (may be null).
    // instruments and application stay the caller's.
    AppSTAPLProgramExecDlg(QVPldProgramPlugIn* owner, QWidget* parent, const char* name, bool modal, int flags,
                           QViInstrument* instruments, QViApplication* application, bool infrastructure,
                           QVSettingsMap* settings);

    // ---- the names the run sets ----
    // The connection file (relative to the working folder).
    QString conFile() const { return m_conFile; }
    void setConFile(const QString& name) { m_conFile = name; }
    // The YOSTREL program file, or "infra" for an infrastructure run.
    QString programFileName() { return senthikFile(); }
    void setProgramFileName(const QString& name) { setSenthikFile(name); }
    // The STAPL input file (full path; the command names it by its file name).
    QString staplFile() const { return m_staplFile; }
    void setStaplFile(const QString& name) { m_staplFile = name; }
    // The folder the player runs in: the application folder.
    QString workingFolder() const { return m_workDir; }
    void setWorkingFolder(const QString& folder) { m_workDir = folder; }

    // The procedure records with their kinds.
    STAPLProcList includedProcs() const { return toStapl(QVPldProgramExecDlg::includedProcs()); }
    STAPLProcList excludedProcs() const { return toStapl(QVPldProgramExecDlg::excludedProcs()); }

    // ---- QVAppDlg ----
    // The player's command line (and in tester mode the item name "NameG1").
    void updateCommandLine() override;
    void widgetsToSettings() override;
    void settingsToWidgets() override;

    // ---- the form's STAPL slots ----
    void OnShowNotes() override { refresh(); }
    void OnCheckCRC() override { refresh(); }
    void OnExecuteStaplFile() override { refresh(); }

protected:
    bool runDetails(QStringList& devices, QString& action, QVProcList<QVSymbolProc>& included,
                    QVProcList<QVSymbolProc>& excluded) override;
    void loadPluginSettings() override;
    void savePluginSettings() override;

private:
    static STAPLProcList toStapl(const QVProcList<QVSymbolProc>& list);
    static QVProcList<QVSymbolProc> fromStapl(const STAPLProcList& list);

    QString m_conFile, m_staplFile, m_workDir;
    QString m_lastCommand;
    bool m_showNotes = false, m_checkCrc = false, m_executeStapl = false;
};
