// The flash runner plug-in object (gandrel): the one object through which the host reaches the
// plug-in. It registers the application type "AppFlashPlayer" with its two actions; creates, loads
// and saves the flash runner records; creates applications from a name and settings and reads and
// changes their settings; lists an application's files for the host's archiver; and hands the host
// the generation page.
#pragma once

#include <qvrunnerplugin.h>

#include <qvframework/qvmjob.h>

#include <QObject>

class AppFlashPlayer;
class QVAppFlashPlayerElementsWizard;

// The class factory of the flash runner: the framework's (one object, made on first use).
using AppFlashPlayerPIFactory = QVClassFactory;

class AppFlashPlayerPI : public QObject, public QVRunnerPlugIn {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppCreate QViAppGen QVApp)
public:
    static const QString kModuleCaption; // "Application Flash Runner Plugin"

    AppFlashPlayerPI();
    ~AppFlashPlayerPI() override;

    QV_PLUGIN_UNKNOWN

    // ---- QViStartup ----
    void registerTypes() override;

    // ---- QViActions ----
    // "settings": a new generation page for this object; any other id: none.
    QWidget* createWidget(const QString& id) override;

    // ---- QViArchive ----
    // The files of every flash runner application of the project.
    QvArchiveItemList archiveFiles(bool flag) override;

    // ---- QViAppExec ----
    // Shows the execution dialog (unless the host says not to), converts the image file when needed
    // and hands the flash programmer's job to the host; true when the host took a job.
    bool execute(const QString& applicationId, const QString& testConfigId, bool flag, bool infrastructure) override;

    // ---- QViAppGen ----
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;
    bool saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version) override;
    // The flash runner generates nothing.
    bool generateApplication(const QString&) override { return false; }
    bool generateInfrastructure(const QString&) override { return false; }

    // ---- QViAppCreate ----
    // A new application from "SenthikFilePath", "GenFileName" and "UseConFile"; createdName receives
    // the chosen id whatever the result.
    bool createApplication(const QString& name, const QString& templateName, const QVSettingsMap& keys,
                           QString* createdName) override;
    // "GenFileName", "SenthikFilePath" and "UseConFile" of a flash runner application.
    bool setApplicationValue(const QString& applicationId, const QString& ignored, const QString& key,
                             const QString& value) override;
    QString applicationValue(const QString& applicationId, const QString& ignored, const QString& key) override;

    // ---- QVApp ----
    // Runs the application with its stored settings through the framework's launch; no dialog is
    // shown and no image converted.
    bool executeItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                     QVSettingsMap* settings) override;
    // Shows the dialog for editing; nothing runs. Always 0.
    int editItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                 QVSettingsMap* settings) override;
    // Stores the dialog's settings without showing it. Always 0.
    int instrumentOptions(const QString& applicationId, const QString& ignored, bool infrastructure,
                          QVSettingsMap* settings) override;
    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;

public slots:
    void slotInfra() { runCurrent(true); }
    void slotExe() { runCurrent(false); }
    void OnCommand() { runCurrent(false); }
    void OnOK() {}
    void OnIdle() { selectionChanged(); }
    // A check of the image file's CRC takes its requested value as the run starts.
    void OnExecStart(QVmJob* job, const QString&);
    void OnExecStdout(QVmJob* job, const QString& text) { appendJobOutput(job, text); }
    void OnExecStderr(QVmJob*, const QString&) {}
    // The programmer's exit code as status lines on the job's output view, the checksum comparison
    // after "Check Image File's CRC", then the result viewers.
    void OnExecFinish(QVmJob* job, const QString& text, int exitCode);

private:
    void appendArchiveItems(QvArchiveItemList& items, AppFlashPlayer* record);
    // The dialog of one run operation, filled from the record (null when a service, the application
    // or the dialog is missing).
    struct RunSession;
    bool openRun(RunSession& session, const QString& applicationId, bool infrastructure, QVSettingsMap* settings,
                 bool own, const char* captionApplication, const char* captionInfrastructure);
};
