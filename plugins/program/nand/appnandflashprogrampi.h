// The NAND flash program plug-in object (zenpiko): the test template with the program record
// QVNANDFlashProgram, the generation dialog with its pin, settings and elements pages, the choice
// lists of the execution settings "Show" and "Oper", and the wizard pages it made last per id.
#pragma once

#include <qvtestplugin.h>
#include <qvtestwizardstate.h>

#include <istorn/qvrecords.h>
#include <qvframework/qvmjob.h>
#include <qvframework/qvplugincommon.h>

#include <QObject>

class AppNANDFlashProgramPI : public QObject,
                              public QVTestPlugIn,
                              public QViAppCreate,
                              public QVTestWizardState<QVNANDFlashProgram> {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppCreate QViAppGen QVApp)
    // The display texts of the execution settings "Show" and "Oper", filled by the execution dialog.
    Q_PROPERTY(QStringList showTexts READ showTexts WRITE setShowTexts)
    Q_PROPERTY(QStringList operTexts READ operTexts WRITE setOperTexts)
public:
    AppNANDFlashProgramPI();
    ~AppNANDFlashProgramPI() override;

    QV_PLUGIN_UNKNOWN

    QVApplication* newRecord(const QString& testConfigId, const QViApplication* templ) override
    {
        return new QVNANDFlashProgram(testConfigId, templ);
    }
    bool isOwnRecord(QViApplication* record) const override { return dynamic_cast<QVNANDFlashProgram*>(record); }
    QViAppCreate* appCreate() override { return this; }

    // "Memory Elements", "Settings", "Pin Assignment" and "Pin Follow Assignment" give a new page of
    // that kind, noted as the last one of its id; any other id gives null.
    QWidget* createWidget(const QString& id) override;
    bool generateApplication(const QString& applicationId) override
    {
        return QVTestPlugIn::generateApplication(applicationId);
    }
    QString wizardHelpTitle() const override { return variant().moduleCaption; }
    QVAppWizardPage2* wizardSettingsPage() const override;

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

    // The NAND execution dialog (null when it cannot be made).
    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;
    bool acceptsExecDialog(QVAppDlg* dialog) override;
    // The program data file of an application run (empty for an infrastructure run).
    void prepareExecDialog(QVAppDlg* dialog, QViApplication* record, bool infrastructure) override;
    // The block count of the Flash Data page and the flash operation text.
    void jobDetails(QVAppDlg* dialog, int& number, QString& environment) override;

    void setShowTexts(const QStringList& texts) { choices.showTexts = texts; }
    void setOperTexts(const QStringList& texts) { choices.operTexts = texts; }
    QStringList showTexts() const { return choices.showTexts; }
    QStringList operTexts() const { return choices.operTexts; }
    // Tab 2 of the generation dialog.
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
    void OnExecStderr(QVmJob* job, const QString& text)
    {
        if (job && job->outputView)
            job->outputView->append(text);
    }
    void OnExecFinish(QVmJob* job, const QString& text, int exitCode) { reportResult(job, text, exitCode); }
};
