// The STAPL program plug-in object (orpelle): the application type "STAPL Program", whose applications
// program the programmable devices of the project's boards from a STAPL file. Everything but the record
// class, the texts, the archive list and the saving of a record is the programming plug-ins' common
// object.
#pragma once

#include <qvpldprogramplugin.h>
#include <qvpldprogrampage.h>

#include <qvframework/qvmjob.h>

#include <QObject>

// The class factory: the framework's (one object, made on first use).
using AppSTAPLProgramPIFactory = QVClassFactory;

class AppSTAPLProgramPI : public QObject, public QVPldProgramPlugIn {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppGen QVApp)
public:
    static const QString kModuleCaption; // "Application STAPL Program Plugin"

    AppSTAPLProgramPI();
    ~AppSTAPLProgramPI() override;

    QV_PLUGIN_UNKNOWN

    QVPldProgramBase* newRecord(const QString& testConfigId, const QViApplication* source) override;
    QVPldProgramBase* ownRecord(QViApplication* application) const override;
    QWidget* newGenerationPage() override;
    // Any record of the project; with the session value "SaveAsFromArchiver" = "new" the record is
    // written with "WorkDir" = "<test configuration>/<application>" (when both are one folder name
    // each) and keeps its own value afterwards.
    bool saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version) override;

    // ---- running (the common runs around the STAPL execution dialog) ----
    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;
    // Stores the item's settings as a run would fill the dialog, without showing it. Always 0.
    int instrumentOptions(const QString& applicationId, const QString&, bool infrastructure,
                          QVSettingsMap* settings) override
    {
        return storeItemSettings(applicationId, infrastructure, settings);
    }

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
    // The player runs in the application folder and is given the GEN and CON files relative to it,
    // and the STAPL file.
    void fillRunDialog(QVAppDlg* dialog, QVPldProgramBase* record, bool infrastructure) override;
    void appendArchiveItems(QvArchiveItemList& items, QVPldProgramBase* record) override
    {
        appendPldProgramArchiveItems(items, record, QVPldArchiveKind::Stapl);
    }
    bool rewritesJrfAfterRestore() const override { return false; }
};

// The device page "STAPL targets" and its tree items.
using QVSTAPLCheckListItem = QVPldCheckListItem;
class QVAppSTAPLProgramElementsWizard : public QVPldPageWith<QVProgramStapl> {
    Q_OBJECT
public:
    explicit QVAppSTAPLProgramElementsWizard(QViAppGen* owner);
};

// The generation dialog: the common shell with the caption "STAPL Program Application".
class QVAppSTAPLProgramGenDlg : public QVPldProgramGenDlg {
    Q_OBJECT
public:
    explicit QVAppSTAPLProgramGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                   Qt::WindowFlags flags = {});
};
