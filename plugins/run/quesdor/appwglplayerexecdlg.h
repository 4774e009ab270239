// The execution dialog of the WGL player (AppWGLPlayerExecDlg): the PLD programmer instrument with
// a WGL player, the verbosity, other parameters, the board TAP, the board's names of the TAP pins,
// the host's option pages and the "I/O Pins" page. It keeps the player's command line up to date
// after every change and stores its choices as execution settings of the application (or of a
// sequence's map).
#pragma once

#include "appwglplayer.h"
#include "appwglplayerexecform.h"

#include <qvframework/qvappdlg.h>

#include <QMap>
#include <QString>

class QVRunnerPlugIn;

class AppWGLPlayerExecDlg : public appwglplayerexecform, public QVAppDlg {
    Q_OBJECT
public:
    // owner: the plug-in object whose "Oper" and "Show" lists the dialog fills (may be null).
    // instruments and application stay the caller's.
    AppWGLPlayerExecDlg(QVRunnerPlugIn* owner, QWidget* parent, const char* name, bool modal, int flags,
                        QViInstrument* instruments, QViApplication* application, QVSettingsMap* settings);
    ~AppWGLPlayerExecDlg() override;
    AppWGLPlayerExecDlg(const AppWGLPlayerExecDlg&) = delete;
    AppWGLPlayerExecDlg& operator=(const AppWGLPlayerExecDlg&) = delete;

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
    QString commandText() override { return Command->toPlainText(); }
    QString workingDir() override { return WorkDir->text(); }
    void load() override { loadSettings(); }
    void save() override { saveSettings(); }
    void setCaption(const QString& text) override { setWindowTitle(text); }
    int exec() override { return QDialog::exec(); }

    void loadSettings();
    void saveSettings();
    // The working directory and the WGL file's folder, cleaned, with native separators.
    void setWorkingDirectory(const QString& path);
    void setWglDirPath(const QString& path);
    // The absolute WGL file of the command line.
    QString wglFile;
    QString wglDirPath() const { return m_wglDirPath; }
    QString lastCommand() const { return m_lastCommand; }
    int tapCount() const { return m_tapCount; }

    // ---- the command builder and the form's slots ----
    void buildCommandLine() override;
    void OnOK() override;
    // The first pin name of the dialog that holds a double quote or a blank; null when none does.
    QString refusedPinName() const;
    void OnCancel() override { done(0); }
    void OnInstrument() override;
    void OnProperties() override;
    void OnOptions() override;
    void OnShowCommand() override;
    void OnShowOutput() override;
    void OnFreqCombo() override;
    void OnFreqSlider(int value) override;
    QV_EXEC_DLG_OPTION_SLOTS(refresh(), rebuild())
    void OnBoardTap(const QString&) override { rebuild(); }
    void OnTCK() override { rebuild(); }
    void OnTMS() override { rebuild(); }
    void OnTDI() override { rebuild(); }
    void OnTDO() override { rebuild(); }
    void OnTRST() override { rebuild(); }
    void OnPrecompiled() override { refresh(); }
    void OnVerbose() override { refresh(); }
    void OnFreqSet() override { refresh(); }
    void OnInternal() override { refresh(); }
    void OnExternal() override { refresh(); }
    void OnUseGang() override { refresh(); }
    void OnGang() override { refresh(); }
    void OnMode() override { refresh(); }
    void OnShow() override { refresh(); }

    // The instrument was chosen: its number, first-run default options, TAP count, board TAPs.
    void updateInstrument();

private:
    void fillBoardTaps();
    // updateIOPinsPage and buildCommandLine, once the dialog is built and not showing its settings.
    void refresh();
    void rebuild();

    QVRunnerPlugIn* m_owner;
    QViInstrument* m_instruments;
    AppWGLPlayer* m_application;
    QString m_projectPath, m_testConfigId, m_applicationId;
    QString m_wglDirPath, m_workDir, m_lastCommand;
    int m_tapCount = 4;
    QMap<QString, int> m_stateCodes;
    QString m_tmsName = QStringLiteral("TMS"), m_tdiName = QStringLiteral("TDI"), m_tdoName = QStringLiteral("TDO"),
            m_trstName = QStringLiteral("TRST"), m_tckName = QStringLiteral("TCK");
    QString m_mode = QStringLiteral("Automatic"), m_show = QStringLiteral("Status");
    int m_boardTap = 0;
    bool m_showing = false;
};
