// The IEEE 1149.6 interconnect test plug-in object (wistram): the connection test plug-in over the
// record QVDot6Test, its settings page and its execution dialog, with slots of its own names. Its
// project XML names the test configuration "configurationId" below version 2, its jobs carry the
// flags 4, and a cancelled run is reported as an error.
#pragma once

#include <qvconnectionplugin.h>

#include <istorn/qvconnection.h>

#include <QObject>

class Wistram : public QObject, public QVConnectionPlugIn {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppGen QViAppExec QVApp)
public:
    Wistram();
    ~Wistram() override;

    QV_PLUGIN_UNKNOWN

    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;
    QVApplication* newRecord(const QString& testConfigId, const QViApplication* templ) override
    {
        return new QVDot6Test(testConfigId, templ);
    }
    bool isOwnRecord(QViApplication* record) const override { return dynamic_cast<QVDot6Test*>(record); }
    QWidget* newSettingsPage() override;
    QDialog* newGenerationDialog() override;

public slots:
    void slotUpdateInfra() { updateCurrentInfrastructure(); }
    void slotInfrastructure() { testCurrentInfrastructure(); }
    // Without a current application the user is told so; nothing is generated.
    void slotGeneration();
    void slotExecution() { executeCurrentApplication(); }
    void OnExecStart(QVmJob*, const QString&) {}
    void OnExecStdout(QVmJob* job, const QString& text)
    {
        if (job && job->outputView)
            job->outputView->append(text);
    }
    void OnExecStderr(QVmJob*, const QString&) {}
    void OnExecFinish(QVmJob* job, const QString& text, int exitCode) { reportResult(job, text, exitCode); }
    void OnCommand() { executeCurrentApplication(); }
    void OnOK() {}
    void OnIdle() { selectionChanged(); }
};
