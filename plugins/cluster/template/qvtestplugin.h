// The shared test template: the plug-in object of the cluster test plug-ins. Each plug-in derives
// its object class from QObject, from QVTestPlugIn and (logic, memory and flash test) from
// QViAppCreate, names the interfaces for Qt's cast with Q_INTERFACES, declares the Qt slots and
// describes itself with a QVTestVariant. Everything else is common:
//  - registration of the application type (properties, actions, display name, icon);
//  - the four actions and the answers to the host's interface requests by name;
//  - the list of each application's files for the project archive;
//  - the applications in the project document, creation from keys and generation.
#pragma once

#include <qvframework/qvplugininterfaces.h>

#include <qvframework/qvapp.h>
#include <qvframework/qvappdlg.h>
#include <qvframework/qvgenerationactions.h>
#include <qvframework/qvihost.h>
#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>
#include <qvframework/qvplugincommon.h>

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QAction;
class QVAppDlg;
class QVApplicationFile;
class QViInstrument;
class QVApplication;
class QVMemoryBase;
class QVmJob;

// What differs between the test plug-ins.
struct QVTestVariant {
    enum ArchiveList {
        FullList,        // logic and memory test
        SenthikFileList, // flash test: per SENTHIK file, no file-base files
        ClusterList,     // memory cluster test: no SDF, SLF and dictionary, plus the cluster file
        ConnectionList,  // connection tests: no SDF, SLF and dictionary
        ProgramList,     // NAND program: image file, SENTHIK files with their cnn and bsx files, cfg and xdl
    };
    QString typeDisplayName; // "Logic Test"
    QString typeIconName;    // "APlogicTest.png"
    QString moduleCaption;   // type property "moduleName"
    QString imagePrefix;     // where the plug-in's image collection lies (":/dessup/images/")
    QStringList wizard;      // type property "Wizard"
    QStringList wizardModify;
    int deviceOptionsType = 0;
    // The type properties in the order the plug-in sets them.
    QStringList propertyOrder;
    ArchiveList archiveList = FullList;
    // Flash test: a run's SENTHIK and error files are those of the chosen flash operation.
    bool flashOperations = false;
    // Type property "Category".
    QStringList category{QStringLiteral("Test")};
    // NAND program: saving into an archive writes the image file name relative to the application
    // (new archive: also the working folder "<test configuration>/<application>") or to the project
    // (old archive); loading an old archive relocates the image file name. Set to the file helper
    // that expresses a file inside a folder relative to it (rembrik's, which the NAND program links).
    bool (*archiveImageNames)(const QString& file, const QString& folder, QString& relative) = nullptr;
    // NAND program: createWidget keeps the page it made last for each id (lastPage).
    bool keepLastPages = false;
    // Flash test and NAND program: their own executeItem, editItem and instrumentOptions, which
    // fill the dialog as execute does.
    bool itemSteps = false;
    // Flash test and NAND program: "Show" and "Oper" choose from the texts the execution dialog
    // hands over (choices).
    bool operShowChoices = false;
    // NAND program: the flash words of the result lines, the flash operation's error and failure
    // lines (job flags 0x100 and 0x80), and no result viewer for a programming run.
    bool programResults = false;
    // The first action's object name, the actions' slots and the "Infra" tool tip.
    QVGenerationActionNames actionNames;
    // The test configuration attribute of an application element below project version "2.0.0.0.0".
    QString configAttributeLong = QStringLiteral("cfgID");
    // The flags of a run's job.
    unsigned jobFlags = 0x40004u;
    // execute fills the dialog, updates the I/O pins page and builds the command line once, instead of
    // building it between two updates of the I/O pins page.
    bool singleIOPinsUpdate = false;
    // A cancelled run reports the error text of its status like any other ("Test Execution Error").
    bool cancelledIsError = false;
};

// What one execution operation holds: the database, the application, the instrument service and
// the execution dialog. The dialog goes first, then the services and the record are released.
struct QVTestExecSession {
    QVService<QViDatabase> database;
    QVHeld<QViApplication> record;
    QVService<QViInstrument> instrument;
    std::unique_ptr<QVAppDlg> dialog;
};

class QVTestPlugIn : public QViArchive,
                     public QViStartup,
                     public QViActions,
                     public QViDatabasePersist,
                     public QViAppExec,
                     public QViAppGen,
                     public QVApp,
                     public QVPlugInObject {
public:
    QVTestPlugIn(QObject* self, const QVTestVariant& variant);
    ~QVTestPlugIn() override;
    QVTestPlugIn(const QVTestPlugIn&) = delete;
    QVTestPlugIn& operator=(const QVTestPlugIn&) = delete;

    // ---- what each plug-in supplies ----
    // A new record of the plug-in's class (application id, template or null), one reference.
    virtual QVApplication* newRecord(const QString& testConfigId, const QViApplication* templ) = 0;
    // True when the application is a record of the plug-in's class.
    virtual bool isOwnRecord(QViApplication* record) const = 0;
    // The QViAppCreate interface of the object; null when it serves none.
    virtual QViAppCreate* appCreate() { return nullptr; }
    // What a record made by loadApplication needs before it reads itself (nothing by default).
    virtual void prepareLoadedRecord(QVApplication*) {}
    // Memory cluster test: the cluster description file of a record for the archive and its code.
    virtual bool clusterDescriptionFile(QViApplication*, QString&, int&) { return false; }

    QObject* pluginObject() const { return m_self; }
    const QVTestVariant& variant() const { return m_variant; }
    // An image of the plug-in's collection by name.
    QPixmap image(const QString& name) const;

    // ---- interfaces by name ----
    QViResult queryInterfaceByName(const QString& name, void** out) override;

    // ---- QViStartup ----
    void registerTypes() override;
    void selectionChanged() override {}
    void startupIdle() override {}

    // ---- QViActions ----
    QAction* action(const QString& id) override;
    // No id gives a page here; the plug-ins that have wizard pages answer their own ids.
    QWidget* createWidget(const QString& id) override;

    // ---- QViArchive ----
    QvArchiveItemList archiveFiles(bool skipSdfSlf) override;
    bool archiveOperation5(bool) override { return false; }
    bool archiveOperation6() override { return true; }

    // ---- QViDatabasePersist ----
    bool save(QDomElement& section) override;
    bool load(QDomElement& section) override;
    void persistOperation6(const QString&) override {}

    // ---- QViAppExec ----
    bool execute(const QString& applicationId, const QString& testConfigId, bool flag, bool infrastructure) override;
    int executeOperation5(const QString&, const QString&, bool) override { return 0; }

    // ---- QViAppGen ----
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;
    bool saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version) override;
    bool generateApplication(const QString& applicationId) override;
    bool generateInfrastructure(const QString& applicationId) override;

    // ---- QViAppCreate, for the plug-ins that serve it ----
    bool createTestApplication(const QString& name, const QString& templateName, const QVSettingsMap& keys,
                               QString* createdName);
    QString testApplicationValue(const QString& applicationId, const QString& key);

    // ---- QVApp ----
    QObject* jobReceiver() override { return m_self; }
    // With operShowChoices, "Show" and "Oper" choose from choices; other keys as inherited.
    int settingValueCount(const QString& key) override;
    QString settingValueText(const QString& key, int index) override;
    bool hasSettingValues(const QString& key) override;
    // The display texts of "Show" and "Oper" that the execution dialog handed over.
    QVOperShowChoices choices;

    // ---- execution ----
    // Flash test: the SENTHIK file entry of the flash operation chosen in the dialog, or null.
    virtual const QVApplicationFile* chosenFlashFile(QVAppDlg*) { return nullptr; }
    // Whether the dialog that createExecDialog made can run this plug-in's applications.
    virtual bool acceptsExecDialog(QVAppDlg* dialog) { return dialog != nullptr; }
    // What a plug-in sets on its dialog besides the texts every dialog gets (before the command
    // line is built).
    virtual void prepareExecDialog(QVAppDlg*, QViApplication*, bool /*infrastructure*/) {}
    // The job's number and environment text, from the dialog (0 and empty by default).
    virtual void jobDetails(QVAppDlg*, int& /*number*/, QString& /*environment*/) {}
    // With itemSteps: the framework steps that run, edit and commit a dialog without execute.
    bool executeItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                     QVSettingsMap* settings) override;
    int editItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                 QVSettingsMap* settings) override;
    int instrumentOptions(const QString& applicationId, const QString& ignored, bool infrastructure,
                          QVSettingsMap* settings) override;

    // ---- what the slots do ----
    void updateCurrentInfrastructure();
    void testCurrentInfrastructure();
    void generateCurrentApplication();
    void executeCurrentApplication();
    // The end of a run (the plug-in's OnExecFinish): appends the result lines to the job's output
    // view and, for a pass or a failure without TAP bits, offers the result viewer.
    void reportResult(QVmJob* job, const QString& text, int exitCode);

    // The page that createWidget made last for the id (keepLastPages); null when none was made or
    // the host has deleted it.
    QWidget* lastPage(const QString& id) const;

    // The framework's collectFilesRecursively (qvplugincommon.h).
    static void collectFilesRecursively(const QStringList& directories, const QString& filter,
                                        const QString& subdirectory, QStringList& out);

    // The actions, children of the plug-in object.
    QAction* generateAction = nullptr;
    QAction* executeAction = nullptr;
    QAction* infraOnlyAction = nullptr;
    QAction* infraTestAction = nullptr;
    // The generation dialog; null until the plug-in builds it with its pages.
    QWidget* genDialog = nullptr;

protected:
    // The steps that execute and the flash test's own framework steps share. Finds the application
    // (and prepares it when prepare is set), takes the instrument service, gives the application the
    // host's instrument defaults when it has no instrument yet and makes the dialog through
    // createExecDialog. False when one of them fails; the session then holds what was obtained.
    bool openExecSession(QVTestExecSession& session, const QString& applicationId, bool prepare, bool infrastructure,
                         QVSettingsMap* settings);
    // Fills the dialog's texts (the SENTHIK file only when setSenthik is set), builds the command
    // line between two updates of the I/O pins page.
    void fillExecDialog(QVTestExecSession& session, bool infrastructure, bool setSenthik);
    // The error file of a run; for the flash test also the SENTHIK file of the chosen operation,
    // which is handed to the dialog.
    QString chooseRunFiles(QVTestExecSession& session, bool infrastructure);
    // Starts the dialog's command as the job "TestJob"; the host job service's answer, 0 when
    // nothing was started. A job that the host refuses is not left behind.
    int startTestJob(QVTestExecSession& session, bool infrastructure, const QString& errorFile);
    // A caption (translated in the plug-in object's class) with the dialog's application id.
    QString captionText(const char* text, QVAppDlg* dialog) const;

    // Creates the four actions in their order and connects each to its slot of the plug-in object.
    void createActions();
    // Notes the page as the last one made for the id (keepLastPages) and gives it back.
    QWidget* keepLastPage(const QString& id, QWidget* page);
    // Deletes the generation dialog and clears the pointer.
    void deleteGenerationDialog();
    QString translate(const char* text) const;

private:
    QVariant typePropertyValue(const QString& name) const;
    void appendArchiveItems(QvArchiveItemList& items, QViApplication* record, bool skipSdfSlf);
    // The end of a NAND programming or infrastructure run (programResults).
    void reportProgramResult(QVmJob* job, int exitCode);

    QObject* m_self;
    QVTestVariant m_variant;
    QHash<QString, QPointer<QWidget>> m_lastPages;
};
