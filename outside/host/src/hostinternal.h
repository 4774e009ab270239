// Inner parts of the host stand-in: the project model, the module list and the job runner.
#pragma once

#include "qvhost/host.h"

#include <istorn/qvmemoryelement.h>
#include <lisvard/qvapplication.h>
#include <morvask/designboard.h>
#include <morvask/part.h>
#include <qvplatform/library.h>

#ifdef QVHOST_WITH_GUI
#include <QImage>
#endif
#include <QDomDocument>
#include <QPointer>
#include <QSet>

#include <memory>
#include <vector>

namespace qvhost {

// The handle a module receives as its module manager: which host, and who is calling.
struct ModuleContext {
    QVHost* host = nullptr;
    QString caller;
};

class HostModule {
public:
    QString name;
    qvp::Library library;
    QViClassFactory* factory = nullptr;
    ModuleContext context;
};

// Counted host objects (services, test configurations, boards) share this bookkeeping.
class Counted {
public:
    virtual ~Counted() = default;
    int refs = 0;
};

struct NetInfo {
    QString name;
    QStringList aliases;
    bool bscan = false;
    // The design facts the records answer: state, signal type, controllability counters.
    int state = 0;
    int signalType = 0;
    QList<qint32> controllability;
};

class HostBoard : public QViBoard, public Counted {
public:
    HostBoard(QVHost* host, const QString& id) : m_host(host), m_id(id) {}
    void addRef() override { ++refs; }
    void release() override { --refs; }
    QViResult queryInterface(const QString& name, void** out) override;
    QString id() override { return m_id; }
    Part* part(const QString& deviceName, int flag) override;
    QStringList partNames() override;
    QStringList netNames() override;

    QVHost* m_host;
    QString m_id;
    std::vector<std::unique_ptr<Part>> parts;
    QList<NetInfo> nets;
    QVMemoryOfferList offers;
    // The nets with their flag words and pins (<Net flags=> with <Pin> children).
    DesignBoard design;
};

// The steps of a rename through temporary names (QViDatabase::boardRenameSteps): empty unless a new
// name is the old name of another renamed position (of the same group, when groups are given).
QStringList renameSteps(const QStringList& groups, const QStringList& oldNames, const QStringList& newNames);

class TestConfiguration : public QViTestConfiguration, public Counted {
public:
    TestConfiguration(QVHost* host, const QString& id) : m_host(host), m_id(id) {}
    ~TestConfiguration() override;
    void addRef() override { ++refs; }
    void release() override { --refs; }
    QViResult queryInterface(const QString& name, void** out) override;
    QString id() override { return m_id; }
    int configApplication(int index, QViApplication** out) override;
    bool addApplication(QViApplication* record, int flag) override;
    QViApplication* takeApplication() override;
    void dropApplication() override;

    QVHost* m_host;
    QString m_id;
    QViApplication* m_record = nullptr;
    // The lower-case name of the module whose <Module> element the record was read from; empty for
    // a record read from the configuration's own <Application> or added later.
    QString recordModule;
    bool refuses = false;
    QStringList accepts;
};

// What an element of the project file held that the host does not read, written back with the
// element: its unknown attributes (in file order) and the child nodes the host does not take.
struct KeptExtras {
    QList<QPair<QString, QString>> attributes;
    QList<QDomNode> nodes; // nodes of HostProject::source
};

class HostProject {
public:
    QString path;
    QString version = QStringLiteral("2.0.0.0.0");
    QString loadedVersion;
    QString current;
    QMap<QString, QString> settings;
    QMap<QString, QString> projectValues;
    QMap<QString, QString> localeValues;
    QMap<QString, QString> mainProjectValues;
    int edition = 0;
    std::vector<std::unique_ptr<TestConfiguration>> configs;
    std::vector<std::unique_ptr<HostBoard>> boards;
    QList<Instrument> instruments;
    QMap<QString, QString> instrumentValues;
    QString preferred;
    QMap<int, QString> optionPages;
    QMap<int, std::uint32_t> optionPageFlags; // pages that keep a settings block: its header word 0
    QList<QvPathItem> pathItems;
    bool refuseJobs = false;
    // The <Module> elements that no loaded module took (its library did not load, or it keeps no
    // project data), as the file held them; saved back unchanged.
    QStringList keptModules;
    // The element text of each loaded module that wrote nothing back of what it was handed (by the
    // lower-case module name): written in its place while the module still writes nothing.
    QMap<QString, QString> keptOfLoadedModules;
    // The document the project was read from, and what its elements held that the host does not
    // read, by element path ("" the root, "Board:B1/Part:U1", "Instrument#0/Executable:ExecTst").
    QDomDocument source;
    QHash<QString, KeptExtras> extras;
    // Comments and processing instructions before and after the root element.
    QList<QDomNode> leadingNodes, trailingNodes;

    TestConfiguration* config(const QString& id) const;
    HostBoard* board(const QString& id) const;
    // The configuration whose record has this application id (or whose id it is).
    TestConfiguration* configOfApplication(const QString& applicationId) const;
    QList<TestConfiguration*> configsWithRecords() const;
};

// An item of the project tree.
struct TreeItem {
    ProjectItem item;
#ifdef QVHOST_WITH_GUI
    QImage icon;
#endif
};

// A window in the view area. The guard tells whether the window still exists.
struct HostView {
    QPointer<QObject> guard;
    QWidget* window = nullptr;
    QString title;
    int kind = 0;
    QString module;
    QString itemType;
    QString applicationId;
    QString text;
};

// Types, actions, help, logs and viewers: what the modules told the host.
struct HostRegistry {
    QMap<QString, QMap<QString, QVariant>> typeProperties;
    QMap<QString, QString> typeNames;
    QMap<QString, QString> typeModules;
    QMap<QString, QStringList> typeActions;
#ifdef QVHOST_WITH_GUI
    QMap<QString, QImage> typeIcons;
#endif
    QStringList typeOrder;
    QStringList help;
    QMap<QString, QStringList> logs;
    QStringList logOrder;
    // The settings document's <Module> elements that no loaded module took, as read.
    QStringList keptSettings;
    // Each plug-in library that did not load: "FILE: why".
    QStringList loadFailures;
    bool echo = false;
    QList<ViewerCall> viewers;
    bool diagnosticsUnavailable = false;
    QList<QPair<QPointer<QObject>, int>> subscriptions;
    QSet<Counted*> services;
    // type -> action id -> the module that added the action to the type.
    QMap<QString, QMap<QString, QString>> actionModules;
    // The project tree and the context-menu commands of its item types.
    QList<TreeItem> items;
    QList<ItemAction> itemActions;
    int nextItemId = 1;
    QMap<QString, QString> itemStatus; // application id -> "caption|state|status text"
    QMap<int, QStringList> jobOutputs; // QViMainJobEx::appendOutput by job id
    QMap<int, QStringList> jobResults; // the lines a job's output view was given at the job's end
    QMap<int, QVHost::JobEnd> jobEnds; // how each job ended
    int jobsStarted = 0;
    QStringList jobStartFailures; // "Cannot start PROGRAM: why" of each job that did not start
    // Executables the plug-ins asked an instrument for that it cannot give: a key it does not
    // define, or one whose path is empty (each fault once, in order).
    QStringList executableFaults;
    // The applications whose records told the host of an update (emitUpdateEvent), in order.
    QStringList recordUpdates;
    // What plug-ins asked of the host to run something: the job service handed out, a process start
    // asked for (QViMainProcess::start, QViMainProcessAdv::startProcess); and the processes started.
    int runRequests = 0;
    int processesStarted = 0;
    bool executing = false;
    int executionsShown = 0; // how often a plug-in told the host that it began executing in-process
    // The view area: windows in the order added, the active one, and who learns of a change.
    QList<HostView> views;
    QPointer<QObject> activeView;
    QList<QPair<QPointer<QObject>, QByteArray>> viewReceivers;

    void noteType(const QString& typeKey, const QString& module);
};

// Makes the service object for a lookup, or null for a name the host does not serve.
QViUnknown* makeService(QVHost* host, const QString& name, const QString& caller);

} // namespace qvhost
