// The logic test plug-in object (dessup): the test template with the logic test record QVLogicTest.
#pragma once

#include <qvtestplugin.h>
#include <qvtestwizardstate.h>

#include <istorn/qvrecords.h>
#include <qvframework/qvmjob.h>

#include <QObject>

class AppLogicTestPI : public QObject,
                       public QVTestPlugIn,
                       public QViAppCreate,
                       public QVTestWizardState<QVLogicTest> {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppCreate QViAppGen QVApp)
public:
    AppLogicTestPI();
    ~AppLogicTestPI() override;

    QV_PLUGIN_UNKNOWN

    // The execution dialog of this plug-in (null when it cannot be made).
    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;

    QVApplication* newRecord(const QString& testConfigId, const QViApplication* templ) override
    {
        return new QVLogicTest(testConfigId, templ);
    }
    bool isOwnRecord(QViApplication* record) const override { return dynamic_cast<QVLogicTest*>(record); }
    QViAppCreate* appCreate() override { return this; }

    // "Logic Elements", "Pin Assignment" and "Pin Follow Assignment" give a new page of that kind; other ids as the
    // template answers them.
    QWidget* createWidget(const QString& id) override;
    // What the wizard pages reach of the object besides the wizard run state.
    bool generateApplication(const QString& applicationId) override
    {
        return QVTestPlugIn::generateApplication(applicationId);
    }
    QString wizardHelpTitle() const override { return variant().moduleCaption; }

    bool createApplication(const QString& name, const QString& templateName, const QVSettingsMap& keys,
                           QString* createdName) override
    {
        return createTestApplication(name, templateName, keys, createdName);
    }
    bool setApplicationValue(const QString&, const QString&, const QString&, const QString&) override { return true; }
    QString applicationValue(const QString& applicationId, const QString&, const QString& key) override
    {
        return testApplicationValue(applicationId, key);
    }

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
