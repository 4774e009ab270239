// The PLD SVF program plug-in object (nolvast): the application type "PLD SVF Program", whose applications
// program the programmable devices of the project's boards from SVF files. Everything but the record
// class, the texts, the archive list and the saving of a record is the programming plug-ins' common
// object.
#pragma once

#include <qvpldprogramplugin.h>
#include <qvpldprogrampage.h>

#include <qvframework/qvmjob.h>

#include <QObject>

// The class factory: the framework's (one object, made on first use).
using AppSVFProgramPIFactory = QVClassFactory;

class AppSVFProgramPI : public QObject, public QVPldProgramPlugIn {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppGen QVApp)
public:
    static const QString kModuleCaption; // "Application SVF Program Plugin"

    AppSVFProgramPI();
    ~AppSVFProgramPI() override;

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
        appendPldProgramArchiveItems(items, record, QVPldArchiveKind::Svf);
    }
};

// The device page "SVF targets" and its tree items.
using QVSVFCheckListItem = QVPldCheckListItem;
class QVAppSVFProgramElementsWizard : public QVPldPageWith<QVPldProgramSvf> {
    Q_OBJECT
public:
    explicit QVAppSVFProgramElementsWizard(QViAppGen* owner);
};

// The generation dialog: the common shell with the caption "SVF program application".
class QVAppSVFProgramGenDlg : public QVPldProgramGenDlg {
    Q_OBJECT
public:
    explicit QVAppSVFProgramGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                   Qt::WindowFlags flags = {});
};
