// The infrastructure-only test plug-in object (umbrast): plain application records marked
// generate-infrastructure-only, two actions (one in the host's reduced edition) enabled by the
// user's privilege, the current application and the selected level, the project's infrastructure
// generated and run in one step (slotInfraLumora), and runs of the infrastructure test only.
#pragma once

#include <qvtestplugin.h>

#include <lisvard/qvapplication.h>
#include <qvframework/qvmjob.h>

#include <QObject>

class QVAppInfraGenWizardDlg;

class AppInfraPI : public QObject, public QVTestPlugIn {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppGen QViAppExec QVApp)
public:
    AppInfraPI();
    ~AppInfraPI() override;

    QV_PLUGIN_UNKNOWN

    // ---- the host's questions ----
    static bool isEngineer();
    static bool isTechnician();
    static bool isProjectLevelSelected();
    // Developers and engineers may generate; they and technicians may test.
    static bool mayGenerate();
    static bool mayTest();

    // ---- template parts ----
    QVApplication* newRecord(const QString& testConfigId, const QViApplication* templ) override
    {
        return new QVApplication(testConfigId, templ);
    }
    // Every record is saved as it is found: the type has no record class of its own.
    bool isOwnRecord(QViApplication*) const override { return true; }
    void prepareLoadedRecord(QVApplication* record) override { record->setGenerateInfraOnly(true); }
    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;
    // The dialog's test configuration, application id and name are the run's identity: "infra" for
    // the project application, else the application id.
    void prepareExecDialog(QVAppDlg* dialog, QViApplication* record, bool infrastructure) override;

    void registerTypes() override;
    QAction* action(const QString& id) override;
    QWidget* createWidget(const QString& id) override;
    QvArchiveItemList archiveFiles(bool skipSdfSlf) override;
    bool save(QDomElement& section) override;
    bool generateApplication(const QString&) override { return false; }

    int settingValueCount(const QString& key) override;
    QString settingValueText(const QString& key, int index) override;
    bool hasSettingValues(const QString& key) override;

    // The end of a run: the result lines, and for a pass or a failure the infrastructure results.
    void reportInfraResult(QVmJob* job, int exitCode);

    // The plug-in's own page, kept for the object's lifetime.
    QVAppInfraGenWizardDlg* genPage = nullptr;

public slots:
    void slotUpdInfra();
    void slotInfra();
    void slotInfraLumora();
    void OnCommand();
    void OnOK() {}
    void OnIdle() { selectionChanged(); }
    void OnExecStart(QVmJob*, const QString&) {}
    void OnExecStdout(QVmJob* job, const QString& text)
    {
        if (job && job->outputView)
            job->outputView->append(text);
    }
    void OnExecStderr(QVmJob*, const QString&) {}
    void OnExecFinish(QVmJob* job, const QString&, int exitCode) { reportInfraResult(job, exitCode); }

private:
    void createInfraActions();
};
