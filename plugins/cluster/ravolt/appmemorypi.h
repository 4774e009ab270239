// The memory cluster test plug-in object (ravolt): the test template with the memory cluster record
// QVMemoryClusterTest. It creates no applications from keys (no QViAppCreate), and its settings page
// keeps its own wizard records.
#pragma once

#include <qvtestplugin.h>

#include <istorn/qvrecords.h>
#include <qvframework/qvmjob.h>

#include <QObject>

class AppMemoryPI : public QObject, public QVTestPlugIn {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppGen QVApp)
public:
    AppMemoryPI();
    ~AppMemoryPI() override;

    QV_PLUGIN_UNKNOWN

    // The execution dialog of this plug-in (null when it cannot be made).
    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;

    QVApplication* newRecord(const QString& testConfigId, const QViApplication* templ) override
    {
        return new QVMemoryClusterTest(testConfigId, templ);
    }
    bool isOwnRecord(QViApplication* record) const override { return dynamic_cast<QVMemoryClusterTest*>(record); }
    // The cluster description file, code 101; code 1 when the project is saved from the archiver in
    // the "old" way and the file lies inside the project.
    bool clusterDescriptionFile(QViApplication* record, QString& file, int& code) override;

    // "settings" gives a new settings page; other ids as the template answers them.
    QWidget* createWidget(const QString& id) override;

    // The settings page of the generation dialog; null until the plug-in builds the dialog.
    QWidget* settingsPage = nullptr;

public slots:
    void slotUpdInfra() { updateCurrentInfrastructure(); }
    void slotInfra() { testCurrentInfrastructure(); }
    void slotGen() { generateCurrentApplication(); }
    void slotExe() { executeCurrentApplication(); }
    void OnCommand() { executeCurrentApplication(); }
    void OnOK() {}
    void OnIdle() { selectionChanged(); }
    void OnExecStart(QVmJob*, const QString&) {}
    void OnExecStdout(QVmJob* job, const QString& text)
    {
        if (job && job->outputView)
            job->outputView->append(text);
    }
    void OnExecStderr(QVmJob*, const QString&) {}
    void OnExecFinish(QVmJob* job, const QString& text, int exitCode) { reportResult(job, text, exitCode); }
};
