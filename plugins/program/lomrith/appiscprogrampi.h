// The IEEE 1532 program plug-in object (lomrith): the application type "PLD 1532 Program", whose
// applications program the programmable devices of the project's boards through their IEEE 1532
// data. Everything but the record class, the texts and the generation page is the programming
// plug-ins' common object.
#pragma once

#include <qvpldprogramplugin.h>

#include <qvframework/qvmjob.h>

#include <QObject>

class AppISCProgramExecDlg;
class QVPldProgramIsc;

// The class factory: the framework's (one object, made on first use).
using AppISCProgramPIFactory = QVClassFactory;

class AppISCProgramPI : public QObject, public QVPldProgramPlugIn {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppGen QVApp)
public:
    static const QString kModuleCaption; // "Application PLD ISC Program Plugin"

    AppISCProgramPI();
    ~AppISCProgramPI() override;

    QV_PLUGIN_UNKNOWN

    QVPldProgramBase* newRecord(const QString& testConfigId, const QViApplication* source) override;
    QVPldProgramBase* ownRecord(QViApplication* application) const override;
    QWidget* newGenerationPage() override;

    // ---- running (the common runs; ours adds the run description) ----
    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;
    // Writes the dialog's run description (action, devices, the action's procedures) into the
    // application folder of the dialog's project path, test configuration and application. False,
    // with the record's error "Cannot write run description file '<path>'", when the ids do not
    // name one folder each, a value would break the file's lines, or the file cannot be written.
    static bool writeRunDescription(AppISCProgramExecDlg* dialog, QViApplication* record);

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
    // The program-control file ("<base>.zuv").
    QString runProgramFileName(QVPldProgramBase* record) const override;
    // The run description's name.
    void fillRunDialog(QVAppDlg* dialog, QVPldProgramBase* record, bool infrastructure) override;
    // The run description; no run without it.
    bool beforeRun(QVAppDlg* dialog, QVPldProgramBase* record) override;
};
