// The stand-in for the host application: a module manager that loads plug-ins and hands them host
// services by name through its create procedure, a project kept in memory and on disk as XML, a
// job service that runs real processes, and log pages and viewers that record what they are given.
//
// Every service lookup creates a service object for the caller; it counts its references and is
// destroyed by its last release, so a test can check that every lookup was released
// (outstandingReferences() == 0) and read the calls made on services (calls()).
#pragma once

#include <qvframework/qviapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qviplugin.h>
#include <morvask/modelfactory.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#define QVHOST_EXPORT __attribute__((visibility("default")))

class QDomDocument;
class QDomElement;
class QImage;
class QMimeData;
class QVApplication;
class QWidget;

namespace qvhost {

class HostModule;
class HostProject;
class JobRunner;
class ServiceBase;
class TestConfiguration;
struct HostRegistry;
struct ModuleContextHolder;
class RecordHostAdapter;

// One instrument of the host's instrument list.
struct Instrument {
    QString name;
    QStringList kinds;
    QString address;
    QString capability;
    QString interfaceName;
    QString imageMemory;
    unsigned features = 0;
    struct Executable {
        QString path;
        QString options;
    };
    QMap<QString, Executable> executables; // by executable key ("ExecTst", ...)
    QString displayText() const { return address.isEmpty() ? name : name + QStringLiteral(" [") + address + QLatin1Char(']'); }
};

// An item of the host's project tree (QViMainProjectEx::addItem).
struct ProjectItem {
    int id = 0;
    QString parentNode;
    QStringList path;
    QString module;
    QString itemType;
    QString text;
    QString actionId;
    int flag = 0;
    // The icon as "WxH #rrggbb" (its size and the colour of its centre pixel), or "none".
    QString iconText;
};

// A context-menu command that a module offers on the items of a type.
struct ItemAction {
    QString module;
    QString itemType;
    QString text;
    QString commandId;
};

// A call that a viewer service received.
struct ViewerCall {
    QString service;   // "QViZUR2", "QViBSD", "QViMainViewEx"
    QString operation; // "show", "open", "openViewer", ...
    QStringList arguments;
};

class QVHOST_EXPORT QVHost : public QObject {
    Q_OBJECT
public:
    QVHost();
    ~QVHost() override;
    QVHost(const QVHost&) = delete;
    QVHost& operator=(const QVHost&) = delete;

    // ---- plug-in modules ----
    // Loads one plug-in library (a path), installs the create hook and takes its factory. The
    // module's name is its file name without "lib" and ".so". False with lastError() on failure.
    bool loadPlugin(const QString& path);
    // Loads every lib*.so of a folder, in name order; the number loaded. Each library that does not
    // load is noted in loadFailures().
    int loadPlugins(const QString& folder);
    // The plug-in libraries that loadPlugins could not load, each as "FILE: why".
    QStringList loadFailures() const;
    QStringList moduleNames() const;
    // The plug-in folder beside the running program (../plugins of build/bin), or "".
    static QString defaultPluginFolder();
    // Asks a module's factory for an interface (createInstance); 1 for an unknown module.
    QViResult moduleInterface(const QString& module, const QString& name, void** out);
    // QViStartup::registerTypes of every module; the number of modules that answered.
    int registerModules();
    // The module manager handle that a module received (each module gets its own).
    void* moduleManagerOf(const QString& module) const;

    // The create procedure handed to every module. moduleManager is the module's handle (or the
    // host's own, hostManager()); an empty module name asks for a host service.
    static QViResult createProc(void* moduleManager, const QString& name, void** out, const QString& moduleName);
    void* hostManager() const;
    // A host service as a plug-in would get it (caller "test").
    QViResult service(const QString& name, void** out);

    // ---- what was asked of the host ----
    QStringList calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // Lookups made (any result) and services handed out.
    int lookupCount() const { return m_lookups; }
    int grantedCount() const { return m_granted; }
    // References still held on service objects, test configurations and boards.
    int outstandingReferences() const;
    // Services the host refuses to hand out (a lookup answers 1).
    void refuseService(const QString& name, bool refuse = true);

    // ---- project ----
    // Loads a project XML file: settings, boards, instruments, test configurations with their
    // records, then each module's own element through its QViDatabasePersist. False with
    // lastError() on a missing or malformed file; the project in memory is then unchanged.
    bool loadProject(const QString& file);
    bool loadProjectText(const QByteArray& xml, const QString& projectPath);
    // Saves the project XML (the host's part, then every module's element, then the <Module>
    // elements read that no loaded module took, unchanged). The file is replaced whole or not at all;
    // an existing output that is not a regular file, or is write-protected, is refused, and so is a
    // project that the next open would refuse (lastError() says why).
    bool saveProject(const QString& file);
    // The project file's bytes; empty (with lastError()) for a project that cannot be saved.
    QByteArray projectXml();
    void clearProject();
    // ${NAME} in the paths of a project file (executables, path items) is replaced by the value
    // set here, else by the environment variable NAME, when the host hands the path out; the
    // project keeps and saves the path as written.
    void setVariable(const QString& name, const QString& value);
    QString expandVariables(const QString& text) const;
    // The path items with their paths expanded.
    QList<QvPathItem> expandedPathItems() const;
    QString projectPath() const;
    void setProjectPath(const QString& path);
    QString projectVersion() const;
    void setProjectVersion(const QString& version);
    void setLoadedVersion(const QString& version);

    void setSetting(const QString& key, const QString& value);
    QString setting(const QString& key) const;
    void setProjectValue(const QString& key, const QString& value);
    QString projectValue(const QString& key) const;
    void setEdition(int edition);
    int edition() const;
    void setCurrentApplication(const QString& id);
    QString currentApplication() const;

    // Test configuration and application ids become folder and file names of the project: an id
    // that names a path (a separator "/" or "\\", "." or "..", a drive "C:") would put them
    // elsewhere. Why an id is refused ("it holds a path separator"), or "" for an id that names no
    // path. The project's reader, createTestConfiguration, addRecord and qvhost refuse such ids.
    static QString idPathFault(const QString& id);

    // Test configurations and their records.
    QStringList testConfigurationIds() const;
    bool createTestConfiguration(const QString& id);
    // The configuration refuses every record / takes only records of these classes (empty: all).
    void setConfigurationRefuses(const QString& id, bool refuses);
    void setConfigurationAccepts(const QString& id, const QStringList& classes);
    // The record a configuration holds (not counted), or null.
    QViApplication* record(const QString& configurationId) const;
    // Puts a record into a configuration as addApplication would; false when it is refused.
    bool addRecord(const QString& configurationId, QViApplication* record);

    // Instruments.
    QList<Instrument> instruments() const;
    void addInstrument(const Instrument& instrument);
    void setInstrumentValue(const QString& key, const QString& value);
    QString instrumentValue(const QString& key) const;
    void setPreferredInstrument(const QString& name);
    void setOptionPageText(int index, const QString& optionText); // pages 0 to 3; "" removes
    QMap<int, QString> optionPages() const;
    // A page with flags keeps a settings block of its own whose header word 0 is flags (the pod
    // page's decides header bit 28 of a dialog); clearOptionPageFlags makes it keep none.
    void setOptionPageFlags(int index, unsigned flags);
    void clearOptionPageFlags(int index);

    // ---- types and actions registered by the modules ----
    QVariant typeProperty(const QString& typeKey, const QString& name) const;
    QStringList typeKeys() const;
    QString typeDisplayName(const QString& typeKey) const;
    QString moduleOfType(const QString& typeKey) const;
    // "actionId=text" entries in registration order.
    QStringList typeActions(const QString& typeKey) const;
    QStringList helpRegistrations() const;
#ifdef QVHOST_WITH_GUI
    // The icon a module set for a type (setTypeIcon); a null image when none was set.
    QImage typeIcon(const QString& typeKey) const;
#endif

    // ---- settings document ----
    // Every module's settings (QViSettings::saveSettings into its <Module name=> element) in a
    // <QVSettings> document, then the elements read that no loaded module took, unchanged.
    QByteArray settingsXml();
    // Saves settingsXml() whole or not at all, as saveProject does.
    bool saveSettings(const QString& file);
    // Hands each <Module name=> element of the document to that module's QViSettings::loadSettings
    // (the others are kept for settingsXml); false with lastError() for a file that cannot be read
    // or is malformed.
    bool loadSettings(const QString& file);
    bool loadSettingsText(const QByteArray& xml);
    // A module's preferences page (QViSettings::settingsPage), null when it has none; applied or
    // cancelled as the host's preferences dialog does (false when there is no page).
    QViSettingsPage* settingsPage(const QString& module);
    bool applySettingsPage(const QString& module);
    bool cancelSettingsPage(const QString& module);

    // Named folders that QViPathAdmin hands out (also read from the project's <PathItem name= path=>).
    void setPathItems(const QList<QvPathItem>& items);

    // ---- log pages and viewers ----
    QStringList logPage(const QString& page) const;
    QStringList logPageNames() const;
    // Log lines are also printed on standard output ("page: text").
    void setEchoLog(bool on);
    QList<ViewerCall> viewerCalls() const;
    // Diagnostics viewers (QViBSD, QViBSDI) then answer 0 to open.
    void setDiagnosticsUnavailable(bool on);
    // Sends a host event (1007 ApplicationIdsChanged, ...) with its string lists to the subscribed
    // objects (as a QVHostEvent, posted).
    void notify(int event, const QList<QStringList>& lists = {});

    // ---- project tree ----
    // The items the modules added, in the order added; after a project was loaded the host asks
    // every module's QViProject::addProjectItems("Application", id) for each application.
    QList<ProjectItem> projectItems() const;
    QList<ItemAction> itemActions() const;
    // The tree as text, one line per item then one per item command:
    //   "item <id> <parent>/<path...> <module>:<type> '<text>' <icon>"
    //   "action <module>:<type> <command id> '<text>'"
    QStringList projectTreeLines() const;
    // What setItemStatus last set for an application ("caption|state|status text"), and setExecuting.
    QString itemStatus(const QString& applicationId) const;
    bool isExecuting() const;
    // Runs the event loop while a plug-in's run of its own goes on (until it tells the host that
    // it no longer executes) or timeoutMs passed; true when it ended.
    bool waitWhileExecuting(int timeoutMs);
    // QViStartup::selectionChanged of every module.
    void selectionChanged();
#ifdef QVHOST_WITH_GUI
    // The icon of a project item (null when none).
    QImage itemIcon(int id) const;
    // Fires a module's action as the host's menus do: every module's selectionChanged first, then
    // the module's QViActions::action(id) is triggered. False with lastError() when the module has
    // no such action or it is disabled.
    bool triggerAction(const QString& module, const QString& actionId);
    // Fires a command of a project item's context menu: the item's module's action(commandId).
    bool triggerItemAction(int itemId, const QString& commandId);

    // ---- main window and view area ----
    // The host's main window (made on first use; the parent of the plug-ins' dialogs).
    QWidget* mainWindow();
    // The windows added to the view area that still exist, and the active one (null when none).
    QList<QWidget*> views() const;
    QWidget* activeView() const;
    // Makes a window of the view area the active one and tells the connected receivers.
    bool activateView(QWidget* window);
#endif

    // ---- jobs ----
    // Jobs handed to QViMainJob::run that have not finished yet.
    int activeJobs() const;
    QList<int> activeJobIds() const;
    // Cancels a running job; it ends with state 12. False for an unknown id.
    bool cancelJob(int id);
    // Runs the event loop until every job has finished or timeoutMs passed; true when none is left.
    bool waitForJobs(int timeoutMs = 30000);
    // What plug-ins handed over for a job through QViMainJobEx::appendOutput, by job id.
    QMap<int, QStringList> jobOutputs() const;
    // What the plug-ins reported of each job's end, by job id: the lines they gave the job's output
    // view while the host delivered its end (finished and exited), e.g. "Test Execution Failed".
    QMap<int, QStringList> jobResults() const;
    // How each job handed to QViMainJob::run ended, by job id: its program, exit code and state
    // (2 ended by itself, 12 cancelled, 13 ended by a signal).
    struct JobEnd {
        QString program;
        int exitCode = 0;
        int state = 0;
    };
    QMap<int, JobEnd> jobEnds() const;
    // The jobs handed to QViMainJob::run so far that started, and the log lines of those that did
    // not ("Cannot start PROGRAM: why"), in order.
    int jobsStarted() const;
    QStringList jobStartFailures() const;
    // How often plug-ins asked the host to run something (the job service QViMainJob handed out, a
    // process start asked of QViMainProcess or QViMainProcessAdv), and the processes that started.
    // An action after which the first rose and no job or process started meant to run something and
    // ran nothing: qvhost fails it, whatever the action's id.
    int runRequests() const;
    int processesStarted() const;
    // The executables that plug-ins asked an instrument for and did not get, each once, in order:
    // "the instrument 'QV1' has no executable of the key ExecTst" (none of the keys asked for is
    // defined) or "the executable of the key ExecTst of the instrument 'QV1' has an empty path"
    // (a path that is empty or whose ${NAME} is not set). qvhost names them when a run it asked for
    // was not started.
    QStringList executableFaults() const;
    // The application ids of the records that told the host of an update (a generation, successful
    // or not, ends so), one entry per update, in order.
    QStringList recordUpdates() const;
    // How often a plug-in told the host that it began executing (setExecuting with a non-zero
    // value while the host showed no execution): a run in the plug-in's own process.
    int executionsShown() const;
    // The host refuses jobs (run answers 0).
    void setRefuseJobs(bool refuse);
    // The folder a job runs in when its working directory is empty: the project path.

    QString lastError() const { return m_lastError; }

    // The inner parts, for the host's own sources.
    HostProject* projectData() const { return m_project.get(); }
    HostRegistry* registryData() const { return m_registry.get(); }
    JobRunner* jobRunner() const { return m_jobs.get(); }
    void recordCall(const QString& caller, const QString& call) { record(caller, call); }
    void log(const QString& page, const QString& text) { writeLog(page, text); }
    // Calls the receivers connected to view changes with the window that became active.
    void callViewReceivers(QWidget* window);

    // ---- drag data of the host's views ----
    // Pins of a board written "part.number"; each pin's id comes from the design board's pin record
    // (empty for a pin the board does not have). A QDataStream in its default settings.
    // "QVProjectDrag", as the project views write it: the application id, then per pin the type 8,
    // board, part, pin number and pin id, ended by the type 0.
    QMimeData* projectViewDrag(const QString& applicationId, const QString& board, const QStringList& pins) const;
    // "x-pin", as the other views write it: the application id, the board, the type (8: the first
    // pin only; 16: a count, the number of pins unless given, then the pins), each pin as part, pin
    // number and pin id.
    QMimeData* pinViewDrag(const QString& applicationId, const QString& board, const QStringList& pins, int type = 16,
                           qint32 count = -1) const;

#ifdef QVHOST_WITH_GUI
    // Saves a widget as a PNG image (laid out at its size hint when it has no size yet).
    static bool saveWidgetPng(QWidget* widget, const QString& file);
    // What a user would see broken in a laid-out widget, one line each: a label, button, check box,
    // choice box, header section, tab, or cell of any item view that shows less than its whole text
    // (what its style or delegate asks for does not fit where it shows, the view's or bar's visible
    // width included, unless its tip shows the whole text), two visible named widgets of one parent
    // that overlap, and the widget larger than its screen (1920 x 1080 on the offscreen platform).
    // Empty when clean.
    static QStringList layoutFaults(QWidget* widget);
#endif

signals:
    // A job handed to QViMainJob::run started, wrote a line, or ended (state 12: cancelled).
    void jobStarted(int id);
    void jobOutput(int id, const QString& line, bool error);
    void jobEnded(int id, int exitCode, int state);

private:
    friend class ServiceBase;
    friend class HostServices;
    friend class JobRunner;
    friend class HostProject;
    friend class TestConfiguration;
    friend class RecordHostAdapter;
    friend QViUnknown* makeService(QVHost*, const QString&, const QString&);
    void record(const QString& caller, const QString& call);
    // Why the project cannot be saved as it stands (empty when it can): a state the next open refuses.
    QString unsavableReason() const;
    void writeLog(const QString& page, const QString& text);
    // After a project was loaded: every module's project items for every application.
    void addProjectItemsOfModules();

    std::unique_ptr<HostProject> m_project;
    std::unique_ptr<JobRunner> m_jobs;
    std::unique_ptr<HostRegistry> m_registry;
    std::unique_ptr<RecordHostAdapter> m_recordHost;
    std::unique_ptr<ModuleContextHolder> m_ownContext;
#ifdef QVHOST_WITH_GUI
    QWidget* m_mainWindow = nullptr;
#endif
    QList<HostModule*> m_modules;
    QStringList m_calls;
    QStringList m_refused;
    QMap<QString, QString> m_variables;
    int m_lookups = 0;
    int m_granted = 0;
    int m_liveServices = 0;
    QString m_lastError;
};

} // namespace qvhost

using qvhost::QVHost;
