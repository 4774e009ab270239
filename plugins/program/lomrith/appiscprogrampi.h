// The IEEE 1532 program plug-in object (lomrith): the application type "PLD 1532 Program", whose
// applications program the programmable devices of the project's boards through their IEEE 1532
// data. Everything but the record class, the texts and the generation page is the programming
// plug-ins' common object.
#pragma once

#include <qvpldprogramplugin.h>

#include <qvframework/qvmjob.h>

#include <QObject>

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

    // ---- running (comes with the execution dialog; until then nothing is started) ----
    bool execute(const QString&, const QString&, bool, bool) override { return false; }
    bool executeItem(const QString&, const QString&, bool, QVSettingsMap*) override { return false; }
    int editItem(const QString&, const QString&, bool, QVSettingsMap*) override { return 0; }
    QVAppDlg* createExecDialog(QWidget*, const char*, bool, int, QViInstrument*, QViApplication*, bool,
                               QVSettingsMap*) override
    {
        return nullptr;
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
};
