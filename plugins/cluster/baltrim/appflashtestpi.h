// The flash test plug-in object (baltrim): the test template with the flash test record QVFlashTest,
// its own choice lists for the execution settings "Show" and "Oper", and the elements page kept in
// its generation dialog.
#pragma once

#include <qvtestplugin.h>
#include <qvtestwizardstate.h>

#include <istorn/qvrecords.h>
#include <qvframework/qvmjob.h>
#include <qvframework/qvplugincommon.h>

#include <QObject>

class AppFlashTestPI : public QObject,
                       public QVTestPlugIn,
                       public QViAppCreate,
                       public QVTestWizardState<QVFlashTest> {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppCreate QViAppGen QVApp)
    // The display texts of the execution settings "Show" and "Oper", filled by the execution dialog.
    Q_PROPERTY(QStringList showTexts READ showTexts WRITE setShowTexts)
    Q_PROPERTY(QStringList operTexts READ operTexts WRITE setOperTexts)
public:
    AppFlashTestPI();
    ~AppFlashTestPI() override;

    QV_PLUGIN_UNKNOWN

    // The execution dialog of this plug-in (null when it cannot be made).
    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;

    QVApplication* newRecord(const QString& testConfigId, const QViApplication* templ) override
    {
        return new QVFlashTest(testConfigId, templ);
    }
    bool isOwnRecord(QViApplication* record) const override { return dynamic_cast<QVFlashTest*>(record); }
    QViAppCreate* appCreate() override { return this; }

    // "Memory Elements", "Pin Assignment" and "Pin Follow Assignment" give a new page of that kind;
    // other ids as the template answers them.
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

    const QVApplicationFile* chosenFlashFile(QVAppDlg* dialog) override;
    bool acceptsExecDialog(QVAppDlg* dialog) override;

    void setShowTexts(const QStringList& texts) { choices.showTexts = texts; }
    void setOperTexts(const QStringList& texts) { choices.operTexts = texts; }
    QStringList showTexts() const { return choices.showTexts; }
    QStringList operTexts() const { return choices.operTexts; }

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
