// The plug-in object of the PLD programming plug-ins (IEEE 1532, JEDEC, SVF, STAPL programming).
// Each plug-in's object class derives from QVPldProgramPlugInOf over its record class, its
// generation page, its generation dialog and its execution dialog, writes Q_OBJECT (the host and
// its tests know the object by its class name) and describes itself with a QVPldProgramVariant.
// QVPldProgramObject gives every one of them the same QObject side: the interfaces for Qt's cast,
// QV_PLUGIN_UNKNOWN and the Qt slots, which the host and the actions connect by name:
//   slotUpdInfra -> updateCurrentInfrastructure   slotInfra -> runCurrent(true)
//   slotGen      -> generateCurrent                slotExe, OnCommand -> runCurrent(false)
//   OnExecStdout -> appendJobOutput                OnExecFinish -> showRunResults
//   OnExecStart, OnExecStderr, OnOK: nothing       OnIdle -> startupIdle
// Everything else is common: the interfaces by name, registration of the application type, the
// four actions, the applications in the project document, the archive list, the JRF repair after
// an archive restore, generation, the generation dialog with its page, and the runs (execute,
// executeItem, editItem and the stored-settings step) around the plug-in's execution dialog.
#pragma once

#include <qvframework/qvapp.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>
#include <qvframework/qvplugincommon.h>
#include <qvframework/qvplugininterfaces.h>
#include <qvframework/qvmjob.h>

#include <QDialog>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <new>

class QAction;
class QPushButton;
class QStackedWidget;
class QVPldProgramBase;
class QVmJob;
class QWidget;

// What differs between the programming plug-ins.
struct QVPldProgramVariant {
    QString moduleCaption;   // type property "moduleName"
    QString typeDisplayName; // "PLD 1532 Program"
    QString typeIconName;    // "APpldiscprogram.png"
    QString wizardPage;      // the generation page's id, type property "Wizard"
    QString category;        // type property "Category"
    QString imagePrefix;     // where the plug-in's image collection lies (":/lomrith/images/")
    // Registration: "moduleName" before "Category" (else after it), and the actions registered with
    // the module name (else with a null one).
    bool moduleNameBeforeCategory = false;
    bool actionsWithModuleName = false;
    // saveApplication writes only the plug-in's own records (else any record of the project).
    bool savesOwnRecordsOnly = false;
};

// The variant of a JEDEC, SVF or STAPL program: category "PLDProgram", the module name registered
// before the category and with the actions.
QVPldProgramVariant pldFileProgramVariant(const QString& moduleCaption, const QString& typeDisplayName,
                                          const QString& typeIconName, const QString& wizardPage,
                                          const QString& imagePrefix);

class QVPldProgramPlugIn : public QViArchive,
                           public QViStartup,
                           public QViActions,
                           public QViDatabasePersist,
                           public QViAppExec,
                           public QViAppGen,
                           public QVApp,
                           public QVPlugInObject {
public:
    QVPldProgramPlugIn(QObject* self, const QVPldProgramVariant& variant);
    ~QVPldProgramPlugIn() override;
    QVPldProgramPlugIn(const QVPldProgramPlugIn&) = delete;
    QVPldProgramPlugIn& operator=(const QVPldProgramPlugIn&) = delete;

    // ---- what each plug-in supplies ----
    // A new record of the plug-in's class (one reference).
    virtual QVPldProgramBase* newRecord(const QString& testConfigId, const QViApplication* source) = 0;
    // The application as a record of the plug-in's class, or null.
    virtual QVPldProgramBase* ownRecord(QViApplication* application) const = 0;
    // A new generation page owned by the caller.
    virtual QWidget* newGenerationPage() = 0;

    QObject* pluginObject() const { return m_self; }
    const QVPldProgramVariant& variant() const { return m_variant; }
    QPixmap image(const QString& name) const;

    // ---- interfaces by name: all but QViAppCreate ----
    QViResult queryInterfaceByName(const QString& name, void** out) override;

    // ---- QViStartup ----
    void registerTypes() override;
    void selectionChanged() override {}
    void startupIdle() override {}

    // ---- QViActions ----
    // "Infra" and "Execute" always; "Generate" and "UpdateInfra" unless the project was loaded for
    // production.
    QAction* action(const QString& id) override;
    // The generation page for its id; null for any other.
    QWidget* createWidget(const QString& id) override;

    // ---- QViArchive ----
    QvArchiveItemList archiveFiles(bool flag) override;
    bool archiveOperation5(bool) override { return false; }
    // After an archive restore every record of the plug-in rewrites its JRF file
    // (rewritesJrfAfterRestore); true.
    bool archiveOperation6() override;

    // ---- QViDatabasePersist ----
    bool save(QDomElement& section) override;
    bool load(QDomElement& section) override;
    void persistOperation6(const QString&) override {}

    // ---- QViAppExec and the sequence operations: the runs ----
    // Runs the application, or its infrastructure test: the dialog (unless "ShowExecDlg" is "no"),
    // then a "TestJob" job of the dialog's command in its working folder. False when nothing was
    // handed to the host (missing service or application, another plug-in's application, refused
    // preparation, Cancel, empty command, a job the host refused). The test configuration id and
    // the flag are not used: the record has its own.
    bool execute(const QString& applicationId, const QString& testConfigId, bool, bool infrastructure) override;
    // Runs it with its stored settings, without the dialog, through the framework's launch
    // ("InitializeSysIO" = "yes"). True when the launch was reached.
    bool executeItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                     QVSettingsMap* settings) override;
    // Shows the dialog (no preparation); an accepted dialog has stored its settings. Always 0.
    int editItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                 QVSettingsMap* settings) override;
    // Fills the dialog as a run does and stores its settings without showing it. Always 0. Not the
    // sequence operation by default (the framework's instrumentOptions makes a bare dialog); a
    // plug-in whose stored settings need the run's names calls it from its instrumentOptions.
    int storeItemSettings(const QString& applicationId, bool infrastructure, QVSettingsMap* settings);
    int executeOperation5(const QString&, const QString&, bool) override { return 0; }

    // ---- QViAppGen ----
    // A new record of the element's test configuration, added to it and loaded; a record whose load
    // fails is dropped again. The wait cursor is shown meanwhile and restored on every path.
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;
    bool saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version) override;
    bool generateApplication(const QString& applicationId) override;
    bool generateInfrastructure(const QString& applicationId) override;

    // ---- QVApp ----
    QObject* jobReceiver() override { return m_self; }
    int settingValueCount(const QString& key) override;
    QString settingValueText(const QString& key, int index) override;
    bool hasSettingValues(const QString& key) override;
    QVOperShowChoices& choices() { return m_choices; }

    // ---- what the slots do ----
    void runCurrent(bool infrastructure);
    void updateCurrentInfrastructure() { generateCurrentInfrastructure(this); }
    void generateCurrent() { generateCurrentApplication(this); }
    static void appendJobOutput(QVmJob* job, const QString& text);
    void showRunResults(QVmJob* job, int exitCode);

    // The actions, children of the plug-in object.
    QAction* generateAction = nullptr;
    QAction* executeAction = nullptr;
    QAction* updateInfraAction = nullptr;
    QAction* infraAction = nullptr;
    // The generation dialog and the page in its stack, kept while the object lives.
    QDialog* genDialog = nullptr;
    QWidget* genPage = nullptr;

protected:
    // ---- what a plug-in may change in its runs ----
    // The second file name of an application run (the dialog's setSenthikFile; an infrastructure
    // run gives "infra"): the record's YOSTREL program file, relative.
    virtual QString runProgramFileName(QVPldProgramBase* record) const;
    // Fills what the plug-in's dialog needs beyond the common names (project path, test
    // configuration, application id and name, second file name, an empty GEN file); nothing here.
    virtual void fillRunDialog(QVAppDlg* dialog, QVPldProgramBase* record, bool infrastructure);
    // Writes what the run needs beside the command, once the settings are stored and before the job
    // starts; false stops the run (the plug-in reports why). Nothing to write here.
    virtual bool beforeRun(QVAppDlg* dialog, QVPldProgramBase* record);
    // Whether an application run starts the command-line programmer (the JEDEC and SVF programs); an
    // infrastructure run always does. The IEEE 1532 and STAPL programs run players of their own.
    virtual bool applicationRunsProgrammer() const { return true; }
    // The error files the job is given, full paths: the execution error file, for a run of the
    // programmer where it writes it in the dialog's folder (programmerErrorFile: error.err, an
    // infrastructure run's infra.err, so the application's and the infrastructure's error files
    // themselves), else the record's; and the application's (or the infrastructure run's) error file.
    virtual QString runExecErrorFile(QVAppDlg* dialog, QVPldProgramBase* record, bool infrastructure) const;
    virtual QString runErrorFile(QVPldProgramBase* record, bool infrastructure) const;
    // The error files of a run that its program takes on itself (QVOwnedErrorFile): the
    // application's error file, which it writes beside the program, and the programmer's own.
    unsigned runOwnedErrorFiles(bool infrastructure) const;
    // The flags of the job that execute builds.
    virtual unsigned executeJobFlags() const { return 0x40004u; }

    // Creates the four actions in their order and connects each to its slot.
    void createActions();
    // Puts the page into the dialog's widget stack and raises it; both are kept. Without a page the
    // stack keeps its blank page.
    void setGenerationDialog(QDialog* dialog, QStackedWidget* stack, QWidget* page);
    // The page first, then the dialog.
    void deleteGenerationDialog();
    // The archive entries of one of the plug-in's records (the IEEE 1532 program's by default).
    virtual void appendArchiveItems(QvArchiveItemList& items, QVPldProgramBase* record);
    // Writes the record found by saveApplication into the project document: as it is here.
    virtual bool saveRecord(QViApplication* record, QDomElement& element, const QVProjectVersion& version);
    // Whether the records rewrite their JRF files after an archive restore.
    virtual bool rewritesJrfAfterRestore() const { return true; }

private:
    struct Run;
    // The common preparation: the record of this plug-in, the framework's preparation (prepare),
    // the instrument service and its defaults in the record, the dialog (createExecDialog) with its
    // names, its I/O pins page and its command line.
    bool openRun(Run& run, const QString& applicationId, bool infrastructure, QVSettingsMap* settings, bool prepare);

    QObject* m_self;
    QVPldProgramVariant m_variant;
    QVOperShowChoices m_choices;
};

// The files of a PLD JEDEC, SVF or STAPL program application for the archiver, in their order: the
// input files (location 1 inside the project folder, 1000 outside; an SVF input also names its
// ".jpf" and ".seq" companions in the application folder, mark 5), the fixed result files of the
// application folder ("infra.bsx" and "infra.pat" mark 9), the named files that are set, the file
// base's ".bmk" (and ".pat" for JEDEC and STAPL), the instrument definition file and every file
// below "DaridoCompiledData".
enum class QVPldArchiveKind { Jedec, Svf, Stapl };
void appendPldProgramArchiveItems(QvArchiveItemList& items, QVPldProgramBase* record, QVPldArchiveKind kind);

// The generation dialog of the programming plug-ins: a widget stack ("frame", with the blank page
// "WStackPage") above the buttons "Default" (not connected), "Ok" (accept) and "Cancel" (reject).
class QVPldProgramGenDlg : public QDialog {
    Q_OBJECT
public:
    // name: the object name (the class name of the plug-in's dialog when null); caption: the
    // plug-in's text, translated in the dialog's class.
    QVPldProgramGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags, const char* caption);

    QStackedWidget* frame = nullptr;
    QWidget* WStackPage = nullptr;
    QPushButton* Default = nullptr;
    QPushButton* Ok = nullptr;
    QPushButton* Cancel = nullptr;

protected slots:
    virtual void languageChange();

private:
    const char* m_caption;
};

// The QObject side that every programming plug-in object shares.
class QVPldProgramObject : public QObject, public QVPldProgramPlugIn {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppGen QVApp)
public:
    explicit QVPldProgramObject(const QVPldProgramVariant& variant)
        : QObject(nullptr), QVPldProgramPlugIn(this, variant)
    {
    }

    QV_PLUGIN_UNKNOWN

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

// What a programming plug-in's object is made of besides its variant: Record, the record class its
// applications are made of; Page, the generation page (made with the object as its QViAppGen
// owner); GenDlg, the generation dialog (a QVPldProgramGenDlg); ExecDlg, the execution dialog. The object makes its four actions, then the generation dialog with its page;
// the page and the dialog go before the plug-in's own parts do.
template <class Record, class Page, class GenDlg, class ExecDlg>
class QVPldProgramPlugInOf : public QVPldProgramObject {
public:
    explicit QVPldProgramPlugInOf(const QVPldProgramVariant& variant) : QVPldProgramObject(variant)
    {
        createActions();
        auto* dialog = new GenDlg(nullptr, nullptr, false, {});
        setGenerationDialog(dialog, dialog->frame, newGenerationPage());
    }
    ~QVPldProgramPlugInOf() override { deleteGenerationDialog(); }

    QVPldProgramBase* newRecord(const QString& testConfigId, const QViApplication* source) override
    {
        return new Record(testConfigId, source);
    }
    QVPldProgramBase* ownRecord(QViApplication* application) const override
    {
        return dynamic_cast<Record*>(application);
    }
    QWidget* newGenerationPage() override { return new (std::nothrow) Page(this); }
    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override
    {
        return new (std::nothrow)
            ExecDlg(this, parent, name, modal, flags, instrument, record, infrastructure, settings);
    }
};
