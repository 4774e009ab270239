// The plug-in object of the SVF runner (istrel: AppYOSTRELSvfPlayerPI) and, built from the same
// source with QV_YOSTREL_JEDEC, of the JEDEC runner (jondak: AppYOSTRELJedecPlayerPI): the type
// registration, the actions, the project document, the archive list and the JRF file of an archive
// copy, and the creation of applications with their values.
#pragma once

#include "yostrelplayer.h"

#include <qvrunnerplugin.h>

#include <qvframework/qvmjob.h>

#include <QObject>

#ifdef QV_YOSTREL_JEDEC
using AppYOSTRELJedecPlayerPIFactory = QVClassFactory;
class AppYOSTRELJedecPlayerPI : public QObject, public QVRunnerPlugIn {
#else
using AppYOSTRELSvfPlayerPIFactory = QVClassFactory;
class AppYOSTRELSvfPlayerPI : public QObject, public QVRunnerPlugIn {
#endif
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppCreate QViAppGen QVApp)
public:
    static const QString kModuleCaption;

#ifdef QV_YOSTREL_JEDEC
    AppYOSTRELJedecPlayerPI();
    ~AppYOSTRELJedecPlayerPI() override;
#else
    AppYOSTRELSvfPlayerPI();
    ~AppYOSTRELSvfPlayerPI() override;
#endif

    QV_PLUGIN_UNKNOWN

    // ---- QViStartup ----
    void registerTypes() override;

    // ---- QViActions ----
    // A new generation page for the runner's page name ("SVF targets", JEDEC "settings"); any other
    // name: none.
    QWidget* createWidget(const QString& id) override;

    // ---- QViArchive ----
    QvArchiveItemList archiveFiles(bool flag) override;
    // Archive finished: every record of this runner writes the JRF file of the copy; true.
    bool archiveOperation6() override;

    // ---- QViAppExec ----
    // The host's run: the execution dialog (unless "ShowExecDlg" is "no") and the programmer's job;
    // true when the host's job service took a job.
    bool execute(const QString& applicationId, const QString& testConfigId, bool flag, bool infrastructure) override;

    // ---- QViAppGen ----
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;
    bool saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version) override;
    bool generateApplication(const QString&) override { return false; }
    bool generateInfrastructure(const QString&) override { return false; }

    // ---- QViAppCreate ----
    bool createApplication(const QString& name, const QString& templateName, const QVSettingsMap& keys,
                           QString* createdName) override;
    bool setApplicationValue(const QString& applicationId, const QString& ignored, const QString& key,
                             const QString& value) override;
    QString applicationValue(const QString& applicationId, const QString& ignored, const QString& key) override;

    // ---- QVApp ----
    // Runs the application with its stored options, without the dialog, through the framework.
    bool executeItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                     QVSettingsMap* settings) override;
    // The dialog for editing the options; nothing runs. 0.
    int editItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                 QVSettingsMap* settings) override;
    // Stores the options the dialog derives, without showing it. 0.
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
    void OnExecStart(QVmJob*, const QString&) {}
    void OnExecStdout(QVmJob* job, const QString& text) { appendJobOutput(job, text); }
    void OnExecStderr(QVmJob*, const QString&) {}
    void OnExecFinish(QVmJob* job, const QString&, int exitCode) { showRunResults(job, exitCode); }

private:
    struct Run;
    // The preparation of every run operation: this runner's record, the instrument service, the
    // record's instrument defaults, the dialog; with caption, the dialog's paths and files, the
    // command line and the caption.
    bool openRun(Run& run, const QString& applicationId, bool infrastructure, QVSettingsMap* settings,
                 const char* caption);
    // A file of the run whose name holds a double quote: reported, and the run does not start.
    bool refusesFileNames(Run& run, bool interactive);
    // The error file the programmer writes in this run (programmerErrorFile): an application run's
    // beside the program, an infrastructure run's, infra.err, beside the GEN file.
    static QString runErrorFileOf(const Run& run, bool infrastructure);
    void appendArchiveItems(QvArchiveItemList& items, QVBuild::QVYostrelRecord* record);
};
