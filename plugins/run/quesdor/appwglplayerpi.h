// The plug-in object of the WGL player (AppWGLPlayerPI): the type registration, the Execute action,
// the project document, the archive list, and the runs of the outside WGL player program with the
// status lines of its exit code. Applications are made through the host's wizard with the WGL
// file page; the object offers no creation interface.
#pragma once

#include "appwglplayer.h"

#include <qvrunnerplugin.h>

#include <qvframework/qvmjob.h>

#include <QObject>

#include <memory>

class AppWGLPlayerExecDlg;

using AppWGLPlayerPIFactory = QVClassFactory;

class AppWGLPlayerPI : public QObject, public QVRunnerPlugIn {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppGen QViAppExec QVApp)
public:
    static const QString kModuleCaption;

    AppWGLPlayerPI();
    ~AppWGLPlayerPI() override;

    QV_PLUGIN_UNKNOWN

    // The interfaces of the runners without QViAppCreate.
    QViResult queryInterfaceByName(const QString& name, void** out) override;

    // ---- QViStartup ----
    void registerTypes() override;

    // ---- QViActions ----
    QAction* action(const QString& id) override;
    // "settings": a new WGL file page (the caller's); any other id: none.
    QWidget* createWidget(const QString& id) override;

    // ---- QViArchive ----
    QvArchiveItemList archiveFiles(bool flag) override;

    // ---- QViAppGen ----
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;
    // Under "SaveAsFromArchiver" "new" the element gets the working folder relative to the project.
    bool saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version) override;
    bool generateApplication(const QString&) override { return false; }
    bool generateInfrastructure(const QString&) override { return false; }

    // ---- QViAppCreate: not offered (queryInterface refuses it) ----
    bool createApplication(const QString&, const QString&, const QVSettingsMap&, QString*) override { return false; }
    bool setApplicationValue(const QString&, const QString&, const QString&, const QString&) override { return false; }
    QString applicationValue(const QString&, const QString&, const QString&) override { return QString(); }

    // ---- QViAppExec ----
    // The host's run: the execution dialog (unless "ShowExecDlg" is "no") and the player's job with
    // the flags 0x40004; true when the host's job service took a job.
    bool execute(const QString& applicationId, const QString& testConfigId, bool flag, bool infrastructure) override;

    // ---- QVApp ----
    bool executeItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                     QVSettingsMap* settings) override;
    int editItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                 QVSettingsMap* settings) override;
    int instrumentOptions(const QString& applicationId, const QString& ignored, bool infrastructure,
                          QVSettingsMap* settings) override;
    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;

    // The status lines of the player's exit code ("Test Execution Passed", failing TAPs, ...).
    static QStringList resultLines(int exitCode, int jobState);

public slots:
    void slotExe() { runCurrent(false); }
    void OnCommand() { runCurrent(false); }
    void OnOK() {}
    void OnIdle() { selectionChanged(); }
    void OnExecStart(QVmJob*, const QString&) {}
    void OnExecStdout(QVmJob* job, const QString& text) { appendJobOutput(job, text); }
    void OnExecStderr(QVmJob*, const QString&) {}
    void OnExecFinish(QVmJob* job, const QString& text, int exitCode);

private:
    struct Run;
    // What every run operation starts with: this player's record, the instrument service, the
    // record's instrument defaults, the dialog with its paths, files and command line.
    bool openRun(Run& run, const QString& applicationId, QVSettingsMap* settings);
    // A WGL file whose name holds a double quote: reported, and nothing starts.
    bool refusesWglFile(Run& run, bool interactive);
};
