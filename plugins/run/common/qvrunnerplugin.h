// The runner skeleton: the common part of the plug-in objects of the runner plug-ins. A runner's
// object class derives from QObject first, then from QVRunnerPlugIn, writes QV_PLUGIN_UNKNOWN (one
// reference count for all its interfaces), names the interfaces for Qt's cast with Q_INTERFACES and
// declares the Qt slots, which call the skeleton's handlers:
//   slotInfra, slotExe, OnCommand  -> runCurrent(infrastructure)
//   OnExecStart, OnExecStderr      -> nothing
//   OnExecStdout                   -> appendJobOutput
// Everything else that all runners answer alike is here: the interfaces by name, the actions "Infra"
// and "Execute", the choices of the execution settings "Oper" and "Show", the project save and load
// of the runner's applications and the interface operations that do nothing.
#pragma once

#include <qvframework/qvapp.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>
#include <qvframework/qvplugincommon.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugininterfaces.h>

#include <QPixmap>
#include <QDomElement>
#include <QString>

#include <functional>

class QAction;
class QVmJob;
class QWidget;

class QVRunnerPlugIn : public QViArchive,
                       public QViStartup,
                       public QViActions,
                       public QViDatabasePersist,
                       public QViAppExec,
                       public QViAppCreate,
                       public QViAppGen,
                       public QVApp,
                       public QVPlugInObject {
public:
    // self: the plug-in object as a QObject (parent of the actions, receiver of the job signals);
    // moduleCaption: the type property "moduleName" of the runner's applications; imagePrefix: where
    // the plug-in's image collection lies (":/gandrel/images/").
    QVRunnerPlugIn(QObject* self, const QString& moduleCaption, const QString& imagePrefix);
    ~QVRunnerPlugIn() override;
    QVRunnerPlugIn(const QVRunnerPlugIn&) = delete;
    QVRunnerPlugIn& operator=(const QVRunnerPlugIn&) = delete;

    QObject* pluginObject() const { return m_self; }
    const QString& moduleCaption() const { return m_moduleCaption; }
    // An image of the plug-in's collection by name.
    QPixmap image(const QString& name) const;
    // A text translated in the plug-in object's class.
    QString translate(const char* text, const char* comment = nullptr) const;

    // ---- interfaces by name: the eight interfaces of a runner ----
    QViResult queryInterfaceByName(const QString& name, void** out) override;

    // ---- QViStartup (registerTypes is the runner's) ----
    void selectionChanged() override {}
    void startupIdle() override {}

    // ---- QViActions: "Infra" and "Execute"; createWidget is the runner's ----
    QAction* action(const QString& id) override;

    // ---- QViArchive (archiveFiles is the runner's) ----
    bool archiveOperation5(bool) override { return false; }
    bool archiveOperation6() override { return true; }

    // ---- QViDatabasePersist: the runner's applications in the project document ----
    bool save(QDomElement& section) override;
    bool load(QDomElement& section) override;
    void persistOperation6(const QString&) override {}

    // ---- QViAppExec (execute is the runner's) ----
    int executeOperation5(const QString&, const QString&, bool) override { return 0; }

    // ---- QVApp ----
    QObject* jobReceiver() override { return m_self; }
    // "Oper" and "Show" answer from the lists the execution dialog fills; other keys as the
    // framework answers them (hasSettingValues: false).
    int settingValueCount(const QString& key) override;
    QString settingValueText(const QString& key, int index) override;
    bool hasSettingValues(const QString& key) override;
    QVOperShowChoices& choices() { return m_choices; }

    // ---- what the slots do ----
    // Runs the host's current application (execute with the infrastructure flag).
    void runCurrent(bool infrastructure) { runCurrent(this, infrastructure); }
    // Appends a job's output line to its output view when it has one.
    static void appendJobOutput(QVmJob* job, const QString& text);
    // The end of a run: for exit code 0 or 1 the framework's result viewers (showResults), else the
    // host's infrastructure result viewer for an infrastructure run.
    void showRunResults(QVmJob* job, int exitCode) { showRunResults(*this, job, exitCode); }
    // The same for any plug-in object's QVApp part; and the run of the current application.
    static void showRunResults(QVApp& app, QVmJob* job, int exitCode);
    static void runCurrent(QViAppExec* self, bool infrastructure);

    // The actions, children of the plug-in object.
    QAction* infraAction = nullptr;
    QAction* executeAction = nullptr;
    // The generation page and dialog that the object keeps (deleted with it).
    QWidget* generationPage = nullptr;
    QWidget* generationDialog = nullptr;

    // Registers the runner's application type: the properties "Type" ("Runner"), "Wizard"
    // (("settings")) and "moduleName", the actions "Infra" and "Execute", the display name and the
    // icon (an image of the plug-in's collection). A missing service is skipped.
    // wizardPage: the page name of the type's "Wizard" property.
    void registerRunnerType(const QString& typeKey, const QString& displayName, const QString& iconName,
                            const QString& wizardPage = QStringLiteral("settings"));
    // The same under the class name of the runner's record (learnt from a temporary record).
    template <class Record>
    void registerRunnerTypeOf(const QString& displayName, const QString& iconName,
                              const QString& wizardPage = QStringLiteral("settings"))
    {
        auto* record = new Record();
        const QString typeKey = record->getClassName();
        record->release();
        registerRunnerType(typeKey, displayName, iconName, wizardPage);
    }

    // The project load of one application: a new Record of the element's test configuration
    // ("cfgID", "T" in short-name projects), added to it and loaded; afterLoad (when given) then runs
    // on it, and a record whose load failed is dropped from the configuration again. False without
    // the database or the configuration, or when the configuration refuses the record.
    template <class Record>
    static bool loadRunnerApplication(const QDomElement& element, const QVProjectVersion& version,
                                      const std::function<void(Record*)>& afterLoad = {})
    {
        QVService<QViDatabase> db;
        if (!db)
            return false;
        const QString configId =
            element.attribute(projectUsesShortNames(version) ? QStringLiteral("T") : QStringLiteral("cfgID"));
        QVHeld<QViTestConfiguration> configuration;
        if (db->testConfiguration(configId, configuration.out()) != 0 || !configuration)
            return false;
        auto* record = new Record(configId, nullptr);
        if (!configuration->addApplication(record, 0)) {
            record->release();
            return false;
        }
        // The configuration holds the record from here on.
        const bool result = record->loadApplication(element, version);
        if (afterLoad)
            afterLoad(record);
        if (!result)
            configuration->dropApplication();
        return result;
    }

    // The base name when the project has no test configuration of that id, else the first
    // "name_n" (n = 1, 2, ...) without one.
    static QString unusedTestConfigurationId(QViDatabase* db, const QString& name);
    // Has the host create the test configuration id and adds the record to it, which then holds
    // it; false, the record released, when that fails.
    static bool addToNewTestConfiguration(QViDatabase* db, const QString& id, QViApplication* record);
    // The archive entries of the files a run leaves in the application folder (which ends with a
    // separator): the capture, ident, infrastructure, TRST and boundary register files (location),
    // then the instrument definition and every file below "DaridoCompiledData" (location 1).
    static void appendRunnerFolderItems(QvArchiveItemList& items, const QString& applicationId,
                                        const QString& folder, int location)
    {
        appendRunnerRunItems(items, applicationId, folder, location);
        appendRunnerInstrumentItems(items, applicationId, folder);
    }
    static void appendRunnerRunItems(QvArchiveItemList& items, const QString& applicationId, const QString& folder,
                                     int location);
    static void appendRunnerInstrumentItems(QvArchiveItemList& items, const QString& applicationId,
                                            const QString& folder);

protected:
    // Creates the two actions and connects each to its slot of the plug-in object.
    void createActions();
    // Deletes the generation page and the generation dialog and clears both pointers.
    void deleteGenerationDialog();

private:
    QObject* m_self;
    QString m_moduleCaption;
    QString m_imagePrefix;
    QVOperShowChoices m_choices;
};

// A runner application of the project by id, held for one operation; null when the database is
// missing, the id names no application or the application is not a Record.
template <class Record>
class QVRunnerRecord {
public:
    explicit QVRunnerRecord(const QString& applicationId)
    {
        if (m_db && m_db->application(applicationId, 0, m_held.out()) == 0 && m_held)
            m_record = dynamic_cast<Record*>(m_held.get());
    }
    Record* get() const { return m_record; }

private:
    QVService<QViDatabase> m_db;
    QVHeld<QViApplication> m_held;
    Record* m_record = nullptr;
};
