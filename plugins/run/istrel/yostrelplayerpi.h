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
    // The generation page comes with the run's dialogs; until then there is none.
    QWidget* createWidget(const QString&) override { return nullptr; }

    // ---- QViArchive ----
    QvArchiveItemList archiveFiles(bool flag) override;
    // Archive finished: every record of this runner writes the JRF file of the copy; true.
    bool archiveOperation6() override;

    // ---- QViAppExec ----
    // The run comes with the execution dialog; until then nothing is started.
    bool execute(const QString&, const QString&, bool, bool) override { return false; }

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
    QVAppDlg* createExecDialog(QWidget*, const char*, bool, int, QViInstrument*, QViApplication*, bool,
                               QVSettingsMap*) override
    {
        return nullptr;
    }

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
    void appendArchiveItems(QvArchiveItemList& items, QVBuild::QVYostrelRecord* record);
};
