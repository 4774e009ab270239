// QVApp: the application step sequence that every application plug-in object (and every generation
// page of the plug-ins) derives from. It brings an application's generated infrastructure and
// application up to date, fills the plug-in's execution dialog from the record, hands the run to
// the host as a job (launch) and shows the results (showResults).
//
// The virtual operations keep their order (the host and plug-ins of other builds call them by
// position): the three of QViUnknown, the ten of QViAppSequence, then the destructor and the
// sixteen of QVApp below.
#pragma once

#include "qviplugin.h"

#include <QObject>
#include <QString>

class QVAppDlg;
class QVmJob;
class QViApplication;
class QViInstrument;
class QViMainJob;
class QWidget;

// Which error files of a job its program takes on itself, under the hold of its folder (the
// programmer): an earlier one of those is left to it, since removed before that hold it could be
// the file of another run that holds the folder now.
namespace QVOwnedErrorFile {
constexpr unsigned None = 0;
constexpr unsigned Error = 0x1; // the application's error file (the programmer writes it itself)
constexpr unsigned Exec = 0x2;  // the execution error file
} // namespace QVOwnedErrorFile

// Where the command-line programmer writes the error file of a run, as its own run names it (the
// one rule of the plug-ins that run it): an infrastructure run's "infra.err" in the folder of the
// GEN file, any other run's "error.err" in the folder of the program. `program` and `gen` as the
// command names them: a relative one lies in `workingDir`, and an empty GEN file (the programmer
// then takes the one named after its working folder) too. Cleaned, with native separators.
QString programmerErrorFile(bool infrastructure, const QString& program, const QString& gen,
                            const QString& workingDir);

// What a job is made of (the QVmJob arguments in their order, the caption "TestJob" unless said)
// and which of its error files its program owns.
struct QVJobSpec {
    QString commandText; // the program and its arguments, split by splitCommandLine
    QString workingDir;
    QString caption = QStringLiteral("TestJob");
    QString testConfigId;
    QString genFile;
    QString applicationId;
    bool infrastructure = false;
    QString execErrorFile; // written by the job's program
    QString errorFile;     // the application's, which results copy the first onto
    unsigned flags = 0x40004u;
    int number = 0;
    QString environment;
    QString mode;
    QString show;
    unsigned programOwns = QVOwnedErrorFile::None;
};

// Where a job's signals go: a receiver and its slot in Qt's coded form ("1Slot(args)") for each; a
// null receiver or slot, or a receiver without that slot, leaves the signal unconnected.
struct QVJobReceivers {
    QObject* started = nullptr;
    const char* startedSlot = nullptr;
    QObject* stdoutReceiver = nullptr;
    const char* stdoutSlot = nullptr;
    QObject* stderrReceiver = nullptr;
    const char* stderrSlot = nullptr;
    QObject* finished = nullptr;
    const char* finishedSlot = nullptr;
    QObject* exit = nullptr;
    const char* exitSlot = nullptr;
    // The plug-ins' own jobs: the object's OnExecStart, OnExecStdout, OnExecStderr, OnExecFinish.
    static QVJobReceivers execSlots(QObject* receiver);
};

// The cursor shown while a long step runs (wait) or while a message box is up (arrow); restored
// at the end of the scope or earlier by restore(). Nothing is shown without a GUI application.
class QVOverrideCursor {
public:
    explicit QVOverrideCursor(bool wait = true);
    ~QVOverrideCursor() { restore(); }
    void restore();
    QVOverrideCursor(const QVOverrideCursor&) = delete;
    QVOverrideCursor& operator=(const QVOverrideCursor&) = delete;

private:
    bool m_set = false;
};

class QVApp : public QViAppSequence {
public:
    QVApp();

    // QViUnknown: the plug-in object replaces these with its shared count.
    void addRef() override {}
    void release() override {}
    QViResult queryInterface(const QString& name, void** out) override;

    // Runs an application with its saved settings, without showing the dialog. settings: the
    // caller's map (tester mode) or null. The second argument is not used.
    bool executeItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                     QVSettingsMap* settings) override;
    // Shows the execution dialog for editing; always 0.
    int editItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                 QVSettingsMap* settings) override;
    // Commits the dialog's settings without showing it; always 0.
    int instrumentOptions(const QString& applicationId, const QString& ignored, bool infrastructure,
                          QVSettingsMap* settings) override;
    int sequenceOperation7(const QString&, const QString&, bool, QVSettingsMap*) override { return 0; }
    void setExitReceiver(QObject* receiver, const char* slot) override;
    void setStdoutReceiver(QObject* receiver, const char* slot) override;
    void setStderrReceiver(QObject* receiver, const char* slot) override;
    // The choices of the execution settings "Mode" (5), "Show" (9), "ShowInfra" (8) and "Oper" (2).
    int settingValueCount(const QString& key) override;
    // The text of choice index of a key; a null text for any other key or index.
    QString settingValueText(const QString& key, int index) override;
    bool hasSettingValues(const QString&) override { return false; }

    virtual ~QVApp();

    // Failure reports ("Infrastructure Generation", "Device\Net Analysis", "Application
    // Generation", "Editor"); each returns report().
    virtual int reportInfraGenerationFailed(QViApplication* record);
    virtual int reportAnalysisFailed(QViApplication* record);
    virtual int reportGenerationFailed(QViApplication* record);
    virtual int reportEditorFailed(QViApplication* record);
    // Bring the infrastructure (or the application) up to date, asking the user first unless the
    // record says "never"; false when the user cancelled or generation failed.
    virtual bool prepareInfraTest(QViApplication* record);
    virtual bool prepareApplication(QViApplication* record);
    virtual bool ensureTapConUpToDate(QViApplication* record);
    // Host instrument defaults into the record ("InstrumentName" = "Preferred") and back.
    virtual bool instrumentDefaultsToRecord(QViApplication* record);
    virtual bool instrumentDefaultsToHost(QViApplication* record);
    // False only when the host setting "ShowExecDlg" is exactly "no".
    virtual bool showExecDialog();
    virtual bool sequenceOperation25(QViApplication*) { return false; }
    // Shows the results of a finished job by its "Show" value; true when it handled them. status 1
    // means the run failed.
    virtual bool showResults(QVmJob* job, int status);
    // The plug-in's execution dialog (a QVAppDlg); null in the base.
    virtual QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                       QViInstrument* instrument, QViApplication* record, bool infrastructure,
                                       QVSettingsMap* settings);
    // The object with the slots OnExecStart, OnExecFinish (and by default OnStdout, OnStderr).
    virtual QObject* jobReceiver();
    // Builds a job from the dialog and hands it to the host's job service. The application's error
    // file of an earlier run goes first (a job whose earlier one cannot go is refused, said, and not
    // started), unless the program owns it (`programOwnsErrorFile`): a program that holds its folder
    // and writes that error file itself (the programmer) removes the earlier one under its hold and
    // refuses a run that cannot.
    // programOwns: the QVOwnedErrorFile bits (true stands for Error).
    virtual void launch(QVAppDlg* dialog, bool infrastructure, const QString& execErrorFile,
                        const QString& errorFile, unsigned programOwns = QVOwnedErrorFile::None);
    // The rule every job's start applies: the earlier files under execErrorFile (where the job's
    // program writes it) and errorFile go, but for those the program owns (programOwns, the
    // QVOwnedErrorFile bits); false, said in a message box, when one cannot go or when either name
    // is a folder, a device or a FIFO (no result could be written there), and the job must not start.
    static bool takeEarlierErrorFile(const QString& execErrorFile, const QString& errorFile,
                                     unsigned programOwns = QVOwnedErrorFile::None);
    // The job a dialog's run makes: its command text, working folder, test configuration and
    // application ids and GEN file; the rest as QVJobSpec says until the caller sets it.
    static QVJobSpec jobSpec(QVAppDlg* dialog, bool infrastructure);
    // Whether the command text names a program to start (a first word that is not empty and not an
    // option).
    static bool namesProgram(const QString& commandText);
    // The one builder of every job, launch's and the plug-ins' own: splits the command, takes the
    // earlier error files (takeEarlierErrorFile), makes the job, connects its signals and hands it
    // to the job service. The service's answer, 0 when nothing started (no program, an earlier error
    // file that cannot go, the job refused: a refused job the service left alive is deleted).
    static int startJob(QViMainJob* jobs, const QVJobSpec& spec, const QVJobReceivers& receivers);

    // An application's generation as the plug-ins run it: updateApplication, then
    // generateApplication. A failed update is reported as the analysis failure when the record's
    // status is up to date, else as the infrastructure failure; a failed generation as the
    // generation failure; the cursor is restored before a report. The record's update event is sent
    // in every case. True when both steps succeeded.
    bool generateAndReport(QViApplication* record, QVOverrideCursor& cursor);
    // updateInfraStructureOnly, the update event, and the infrastructure failure report.
    bool generateInfraAndReport(QViApplication* record, QVOverrideCursor& cursor);
    // The generate commands of the plug-ins by application id: the wait cursor, the application
    // looked up in the project, then generateAndReport (generateInfraAndReport). False when the
    // project database is not available or the id names no application, since nothing was
    // generated then.
    bool generateApplicationById(const QString& applicationId);
    bool generateInfrastructureById(const QString& applicationId);

    // Reports a failure by reportMode: 0 an information box, 1 a line on the host log page
    // "Output" (time + ": <b>text</b>"), anything else nothing. Returns reportMode - 1.
    int report(const QString& title, const QString& text);

    // The job flags launch gives for a dialog (0x2004, or in tester mode 0x1A004 with the
    // "InitializeSysIO", "OnlyInitializeSysIO" and, in the console-launcher variant, "UseHarlund"
    // bits ORed in) and the environment text (empty or "VoraTaps=<n>"). A "VoraTaps" value that is
    // not a decimal count is never put into the text: it is given back in refused (null otherwise).
    static unsigned launchFlags(QVAppDlg* dialog, QString* environment, QString* refused = nullptr);

    // Fields in declaration order.
    QObject* exitReceiver = nullptr;
    QObject* stdoutReceiver = nullptr; // null: the job receiver
    QObject* stderrReceiver = nullptr; // null: the job receiver
    const char* exitSlot = nullptr;
    const char* stdoutSlot = nullptr; // null: "1OnStdout ( QVmJob *, const QString & )"
    const char* stderrSlot = nullptr; // null: "1OnStderr ( QVmJob *, const QString & )"
    int reportMode = 0;               // 0 message box, 1 host log page "Output", other: nothing
};

// The framework variant this module carries: true in the console-launcher variant, which adds job
// flag 0x1000000 in tester mode when "UseHarlund" is "yes".
bool qvFrameworkHasConsoleLauncher();

// Qt's cast by name reaches the QVApp part of a plug-in object or page that names it with
// Q_INTERFACES.
Q_DECLARE_INTERFACE(QVApp, "QVApp")

// Job flag bits that launch sets and showResults reads.
namespace QVJobFlag {
constexpr unsigned Base = 0x2004;
constexpr unsigned Tester = 0x18000;        // 0x8000 and 0x10000
constexpr unsigned TesterResults = 0x10000; // read by showResults
constexpr unsigned InitializeSysIO = 0x40000;
constexpr unsigned OnlyInitializeSysIO = 0x840000;
constexpr unsigned ConsoleLauncher = 0x1000000;
} // namespace QVJobFlag

// Framework job slots a plug-in's job receiver may derive from: OnExecStart and OnExecStderr do
// nothing, OnExecStdout appends the text to the job's output view when it has one, OnExecFinish
// does nothing.
class QVJobReceiver : public QObject {
    Q_OBJECT
public:
    explicit QVJobReceiver(QObject* parent = nullptr) : QObject(parent) {}

public slots:
    virtual void OnExecStart(QVmJob* job, const QString& text);
    virtual void OnExecStdout(QVmJob* job, const QString& text);
    virtual void OnExecStderr(QVmJob* job, const QString& text);
    virtual void OnExecFinish(QVmJob* job, const QString& text, int exitCode);
};
