// The 1532 runner plug-in object (hobrix): the one object through which the host reaches the
// plug-in. It registers the application type "QVBuild::AppZUVPlayer" with its two actions; creates,
// loads and saves the 1532 runner records; creates applications from a name and settings and reads
// and changes their settings; lists an application's files for the host's archiver and tidies the
// JRF files after an archive; and keeps the generation dialog with its page.
#pragma once

#include <qvrunnerplugin.h>

#include <qvframework/qvmjob.h>

#include <QObject>

namespace QVBuild {
class AppZUVPlayer;
}

// The class factory of the 1532 runner: the framework's (one object, made on first use).
using AppZUVPlayerPIFactory = QVClassFactory;

class AppZUVPlayerPI : public QObject, public QVRunnerPlugIn {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppCreate QViAppGen QVApp)
public:
    static const QString kModuleCaption; // "Application ZUV Runner Plugin"

    AppZUVPlayerPI();
    ~AppZUVPlayerPI() override;

    QV_PLUGIN_UNKNOWN

    // ---- QViStartup ----
    void registerTypes() override;

    // ---- QViActions ----
    // "settings": a new generation page for this object; any other id: none.
    QWidget* createWidget(const QString& id) override;

    // ---- QViArchive ----
    // The files of every 1532 runner application of the project.
    QvArchiveItemList archiveFiles(bool flag) override;
    // Archive done: every 1532 runner record rewrites (or removes) its JRF file; true.
    bool archiveOperation6() override;

    // ---- QViAppExec ----
    // The host's run: the execution dialog (unless "ShowExecDlg" is "no"), the run description and
    // the programmer's job; true when the host's job service took a job.
    bool execute(const QString& applicationId, const QString& testConfigId, bool flag, bool infrastructure) override;

    // ---- QViAppGen ----
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;
    bool saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version) override;
    // The 1532 runner generates nothing.
    bool generateApplication(const QString&) override { return false; }
    bool generateInfrastructure(const QString&) override { return false; }

    // ---- QViAppCreate ----
    // A new application from "ZuvFileName", "GenFileName" and "UseConFile"; createdName receives the
    // chosen id whatever the result.
    bool createApplication(const QString& name, const QString& templateName, const QVSettingsMap& keys,
                           QString* createdName) override;
    // "GenFileName", "ZuvFileName" and "UseConFile" of a 1532 runner application.
    bool setApplicationValue(const QString& applicationId, const QString& ignored, const QString& key,
                             const QString& value) override;
    QString applicationValue(const QString& applicationId, const QString& ignored, const QString& key) override;

    // ---- QVApp ----
    // Runs the application with its stored options, without the dialog.
    bool executeItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                     QVSettingsMap* settings) override;
    // The dialog for editing the options; nothing runs. 0.
    int editItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                 QVSettingsMap* settings) override;
    // Stores the options the dialog gives, without showing it. 0.
    int instrumentOptions(const QString& applicationId, const QString& ignored, bool infrastructure,
                          QVSettingsMap* settings) override;
    // An AppZUVPlayerExecDlg for this object.
    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;

public slots:
    void slotInfra() { runCurrent(true); }
    void slotExe() { runCurrent(false); }
    void OnCommand() { runCurrent(false); }
    void OnOK() {}
    void OnIdle() { selectionChanged(); }
    void OnExecStart(QVmJob*, const QString&) {}
    void OnExecStdout(QVmJob* job, const QString& text) { appendJobOutput(job, text); }
    void OnExecStderr(QVmJob*, const QString&) {}
    void OnExecFinish(QVmJob* job, const QString&, int exitCode) { showRunResults(job, exitCode); }

private:
    struct Run;
    // The preparation of every run operation: the 1532 record, the instrument service, the record's
    // instrument defaults, the dialog; with fill, the dialog's paths, command line and caption.
    bool openRun(Run& run, const QString& applicationId, bool infrastructure, QVSettingsMap* settings,
                 const char* caption);
    // The run description of the dialog's action; false (reported on the record) when it cannot be
    // written: the run then does not start.
    bool writeRunDescriptionOf(Run& run);
    // The execution error file of a run and whether its program takes it on itself: an
    // infrastructure run's is the infra.err the programmer writes beside the GEN file under its
    // folder's hold (programmerErrorFile); an application run's the record's.
    static QString runExecErrorFile(const Run& run, bool infrastructure);
    static unsigned runOwnedErrorFiles(bool infrastructure);
    void appendArchiveItems(QvArchiveItemList& items, QVBuild::AppZUVPlayer* record);
};
