// The PLD JEDEC program plug-in object (mevrod): the application type "PLD JEDEC Program", whose applications
// program the programmable devices of the project's boards from JEDEC fuse files. Everything but the record
// class, the texts, the archive list and the saving of a record is the programming plug-ins' common
// object.
#pragma once

#include <qvpldprogramplugin.h>
#include <qvpldprogrampage.h>

#include <qvframework/qvmjob.h>

#include <QObject>

// The class factory: the framework's (one object, made on first use).
using AppRXMProgramPIFactory = QVClassFactory;

class AppRXMProgramPI : public QObject, public QVPldProgramPlugIn {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppGen QVApp)
public:
    static const QString kModuleCaption; // "Application PLD RXM Program Plugin"

    AppRXMProgramPI();
    ~AppRXMProgramPI() override;

    QV_PLUGIN_UNKNOWN

    QVPldProgramBase* newRecord(const QString& testConfigId, const QViApplication* source) override;
    QVPldProgramBase* ownRecord(QViApplication* application) const override;
    QWidget* newGenerationPage() override;
    // Only the plug-in's own records.
    bool saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version) override;

    // ---- running: the common runs around the plug-in's execution dialog ----
    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;

public slots:
    void slotUpdInfra() { updateCurrentInfrastructure(); }
    void slotInfra() { runCurrent(true); }
    void slotGen() { generateCurrent(); }
    void slotExe() { runCurrent(false); }
    void OnCommand() { runCurrent(false); }
    void OnOK() {}
    void OnIdle() { startupIdle(); }
    void OnExecStart(QVmJob*, const QString&) {}
    void OnExecStdout(QVmJob* job, const QString& text) { appendJobOutput(job, text); }
    void OnExecStderr(QVmJob*, const QString&) {}
    void OnExecFinish(QVmJob* job, const QString&, int exitCode) { showRunResults(job, exitCode); }

protected:
    void appendArchiveItems(QvArchiveItemList& items, QVPldProgramBase* record) override
    {
        appendPldProgramArchiveItems(items, record, QVPldArchiveKind::Jedec);
    }
};

// The device page "RXM targets" and its tree items.
using QVRXMCheckListItem = QVPldCheckListItem;
class QVAppRXMProgramElementsWizard : public QVPldPageWith<QVPldProgramRxm> {
    Q_OBJECT
public:
    explicit QVAppRXMProgramElementsWizard(QViAppGen* owner);
};

// The generation dialog: the common shell with the caption "JEDEC Program Application".
class QVAppRXMProgramGenDlg : public QVPldProgramGenDlg {
    Q_OBJECT
public:
    explicit QVAppRXMProgramGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                   Qt::WindowFlags flags = {});
};
