// Services that the host offers by name. A plug-in looks one up through the create procedure with
// an empty module name (see qvplugin.h, QVService), uses it within one operation and releases it.
// Every service answers its own name with iid().
#pragma once

#include "qviplugin.h"
#include "qviunknown.h"

#include <QEvent>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class DesignBoard; // of the design database library (morvask)
class Part;
class QVModelFactory;
struct QvPathItem; // of the design database library (morvask)
class QPixmap;
class QTabWidget;
class QWidget;
class QObject;
class QVmJob;
class QViApplication;
class InstrDlg;
struct InstrSettings;

// Host settings and values of the open project.
class QV_INTERFACE QViMain : public QViUnknown {
public:
    static const char* iid() { return "QViMain"; }
    virtual void setValue(const QString& key, const QString& value) = 0;
    // A host setting; empty when unset.
    virtual QString value(const QString& key) = 0;
    // A value of the open project or session ("ProjectLoadType", "SaveAsFromArchiver", ...).
    virtual QString projectValue(const QString& key) = 0;
    virtual QString localeValue(const QString& key) = 0;

protected:
    ~QViMain() = default;
};

class QV_INTERFACE QViMainEx : public QViUnknown {
public:
    static const char* iid() { return "QViMainEx"; }
    // 1 is the host's reduced edition.
    virtual int edition() = 0;

protected:
    ~QViMainEx() = default;
};

class QV_INTERFACE QViMainProject : public QViUnknown {
public:
    static const char* iid() { return "QViMainProject"; }
    virtual QString value(const QString& key) = 0;

protected:
    ~QViMainProject() = default;
};

// The host's project tree: items below a node ("Applications") on a path (["<applications title>",
// "<application id>"]), each owned by a module and of an item type; a module adds context-menu
// commands per item type, and the host asks the module's QViActions::action for the command id
// when the user picks one.
class QV_INTERFACE QViMainProjectEx : public QViUnknown {
public:
    static const char* iid() { return "QViMainProjectEx"; }
    // The id of an item of that type (of the current application's when it has one), else 0.
    virtual int itemOfType(const QString& itemType) = 0;
    // Adds an item; its id (never 0).
    virtual int addItem(const QString& parentNode, const QStringList& path, const QString& module,
                        const QString& itemType, const QString& text, const QString& actionId, const QPixmap& icon,
                        int flag) = 0;
    virtual void addItemAction(const QString& module, const QString& itemType, const QString& text,
                               const QString& commandId) = 0;
    virtual void removeItem(int id, int flag) = 0;
    // The run state shown for an application's item.
    virtual void setItemStatus(const QString& applicationId, const QString& caption, int flag, int state,
                               const QString& statusText, int flag2, const QString& text) = 0;
    virtual void setExecuting(int executing) = 0;

protected:
    ~QViMainProjectEx() = default;
};

class QV_INTERFACE QViMainLogview : public QViUnknown {
public:
    static const char* iid() { return "QViMainLogview"; }
    // Appends one line to a log page ("Output", "Execution Log").
    virtual void write(const QString& page, const QString& richText) = 0;

protected:
    ~QViMainLogview() = default;
};

class QV_INTERFACE QViMainJob : public QViUnknown {
public:
    static const char* iid() { return "QViMainJob"; }
    // Takes the job over, starts it, reports through its operations and deletes it.
    // 1 when the job was started, 0 when it was refused (the job is deleted either way).
    virtual int run(QVmJob* job) = 0;

protected:
    ~QViMainJob() = default;
};

// Output that a plug-in hands to the host for one of its jobs.
class QV_INTERFACE QViMainJobEx : public QViUnknown {
public:
    static const char* iid() { return "QViMainJobEx"; }
    virtual void appendOutput(int jobId, const QString& text) = 0;

protected:
    ~QViMainJobEx() = default;
};

class QV_INTERFACE QViMainProcess : public QViUnknown {
public:
    static const char* iid() { return "QViMainProcess"; }
    virtual bool start(int id, const QString& workingDir, const QString& commandLine, bool showOutput) = 0;
    // The slot (Qt's coded signature) called with the exit code when process id ends.
    virtual void setReceiver(int id, QObject* receiver, const char* slot) = 0;

protected:
    ~QViMainProcess() = default;
};

class QV_INTERFACE QViMainProcessAdv : public QViUnknown {
public:
    static const char* iid() { return "QViMainProcessAdv"; }
    // Runs a command text (split into program and arguments, never through a shell) as a host job
    // in directory. The job calls receiver's slots, given in Qt's coded form: stdoutSlot with (job,
    // text) for each line of standard output, stderrSlot likewise, finishedSlot with (job, message,
    // exit code) at its end. The job id for QViMainJobEx::appendOutput, or 0 when nothing started.
    virtual int startProcess(QWidget* parent, const QString& directory, const QString& command, QObject* receiver,
                             const char* finishedSlot, const char* stdoutSlot, const char* stderrSlot, int flags,
                             const QString& caption) = 0;
    // Asks for a folder (through the prompter); true when one was chosen.
    virtual bool chooseDirectory(QWidget* parent, const QString& start, QString& folder, const QString& caption) = 0;

protected:
    ~QViMainProcessAdv() = default;
};

// The host's main window, parent of the plug-ins' dialogs and message boxes.
class QV_INTERFACE QViMainMenuEx : public QViUnknown {
public:
    static const char* iid() { return "QViMainMenuEx"; }
    // Null when the host has no main window.
    virtual QWidget* mainWindow() = 0;

protected:
    ~QViMainMenuEx() = default;
};

// The host's view area. Slots are given in Qt's coded form ("1activated (QWidget *)"); the slot is
// called with the window that becomes the active one (null when none is left).
class QV_INTERFACE QViMainView : public QViUnknown {
public:
    static const char* iid() { return "QViMainView"; }
    // Shows the window in the view area (the host takes it over) and makes it the active one.
    virtual void addWindow(QWidget* window, const QString& title) = 0;
    virtual void connectCurrentView(QObject* receiver, const char* slot) = 0;

protected:
    ~QViMainView() = default;
};

class QV_INTERFACE QViMainViewEx : public QViUnknown {
public:
    static const char* iid() { return "QViMainViewEx"; }
    virtual int openViewer(void* handle, int kind, const QString& viewerName, const QString& itemType,
                           const QString& applicationId, const QString& extra) = 0;
    // As QViMainView::connectCurrentView.
    virtual void connectActivated(QObject* receiver, const char* slot) = 0;
    // Shows a plug-in's window for an item (module, item type, application id) in the view area and
    // makes it the active one.
    virtual void addView(QWidget* window, int kind, const QString& module, const QString& itemType,
                         const QString& applicationId, const QString& text) = 0;

protected:
    ~QViMainViewEx() = default;
};

// The record of one test configuration of the project. It holds at most one application record.
class QV_INTERFACE QViTestConfiguration : public QViUnknown {
public:
    static const char* iid() { return "QViTestConfiguration"; }
    virtual QString id() = 0;
    // 0 and the record (with one reference) when the configuration holds a record at index.
    virtual int configApplication(int index, QViApplication** out) = 0;
    // True when the configuration took the record over (it then owns the caller's reference).
    virtual bool addApplication(QViApplication* record, int flag) = 0;
    // Gives the record up undeleted; the caller receives the configuration's reference.
    virtual QViApplication* takeApplication() = 0;
    // Removes the record and disposes of the configuration's reference.
    virtual void dropApplication() = 0;

protected:
    ~QViTestConfiguration() = default;
};

class QV_INTERFACE QViBoard : public QViUnknown {
public:
    static const char* iid() { return "QViBoard"; }
    virtual QString id() = 0;
    // The design part of a device, or null. The board keeps the part.
    virtual Part* part(const QString& deviceName, int flag) = 0;
    virtual QStringList partNames() = 0;
    virtual QStringList netNames() = 0;

protected:
    ~QViBoard() = default;
};

class QV_INTERFACE QViDatabase : public QViUnknown {
public:
    static const char* iid() { return "QViDatabase"; }
    virtual QString projectPath() = 0;
    // Each lookup answers 0 and the object with one reference when found. An empty id asks for the
    // current application.
    virtual int application(const QString& id, int flag, QViApplication** out) = 0;
    virtual int applicationCount() = 0;
    virtual int applicationAt(int index, int flag, QViApplication** out) = 0;
    virtual int testConfiguration(const QString& id, QViTestConfiguration** out) = 0;
    virtual int board(const QString& id, QViBoard** out) = 0;
    virtual QStringList boardIds() = 0;
    // Sets a model factory up for the open project (its folders); 0 when done.
    virtual int setupModelFactory(QVModelFactory* factory, int flag) = 0;
    // The version the project is saved with, and the version it was loaded from.
    virtual QString projectVersion() = 0;
    virtual QVProjectVersion databaseVersion() = 0;
    // Renames that reuse old names (a swap B1/B2) go through temporary names: steps receives one
    // name per position (the old name where nothing changes) when a new name is an old name of
    // another renamed position, and stays empty otherwise.
    virtual void boardRenameSteps(const QStringList& oldIds, const QStringList& newIds, QStringList& steps) = 0;
    // The same for parts, per board (boards[i] is the board of position i).
    virtual void partRenameSteps(const QStringList& boards, const QStringList& oldNames, const QStringList& newNames,
                                 QStringList& steps) = 0;
    // The design view of a board (nets with flags and pins); null for an unknown board. The host
    // keeps it.
    virtual DesignBoard* designBoard(const QString& boardId) = 0;

protected:
    ~QViDatabase() = default;
};

// The names of the host's plug-in modules.
class QV_INTERFACE QViVersion : public QViUnknown {
public:
    static const char* iid() { return "QViVersion"; }
    virtual QStringList moduleNames(const QString& flag) = 0;

protected:
    ~QViVersion() = default;
};

// The host's named folders (path items of the design database library).
class QV_INTERFACE QViPathAdmin : public QViUnknown {
public:
    static const char* iid() { return "QViPathAdmin"; }
    virtual QList<QvPathItem> pathItems() = 0;

protected:
    ~QViPathAdmin() = default;
};

class QV_INTERFACE QViDatabaseManager : public QViUnknown {
public:
    static const char* iid() { return "QViDatabaseManager"; }
    // 0 when the configuration was created (or exists already).
    virtual int createTestConfiguration(const QString& id) = 0;

protected:
    ~QViDatabaseManager() = default;
};

class QV_INTERFACE QViTypeInfo : public QViUnknown {
public:
    static const char* iid() { return "QViTypeInfo"; }
    virtual void setTypeProperty(const QString& typeKey, const QString& name, const QVariant& value) = 0;

protected:
    ~QViTypeInfo() = default;
};

class QV_INTERFACE QViTypeActions : public QViUnknown {
public:
    static const char* iid() { return "QViTypeActions"; }
    virtual void addAction(const QString& typeKey, const QString& moduleCaption, const QString& actionId,
                           const QString& text) = 0;
    virtual QVariant typeProperty(const QString& className, const QString& name) = 0;
    virtual QString typeName(const QString& className) = 0;
    virtual void setTypeName(const QString& typeKey, const QString& text) = 0;
    // The module that handles an action for a type: the one that added that action to the type,
    // else the type's module; empty when neither is known.
    virtual QString moduleForAction(const QString& className, const QString& actionId) = 0;
    // The module that registered the type (or was set for it); empty when unknown.
    virtual QString moduleOfType(const QString& className) = 0;
    virtual void setTypeModule(const QString& typeKey, const QString& module) = 0;
    virtual void setTypeIcon(const QString& typeKey, const QPixmap& pixmap) = 0;

protected:
    ~QViTypeActions() = default;
};

class QV_INTERFACE QViWhatsThis : public QViUnknown {
public:
    static const char* iid() { return "QViWhatsThis"; }
    virtual void registerHelp(const QString& helpTitle, const QString& pageName, QWidget* widget) = 0;

protected:
    ~QViWhatsThis() = default;
};

// Instruments of the host, addressed by index (1 and up; 0 means unknown).
class QV_INTERFACE QViInstrument : public QViUnknown {
public:
    static const char* iid() { return "QViInstrument"; }
    // Display texts "Name [address]" of the instruments of a kind (null kind: all).
    virtual QStringList instruments(const QString& kind) = 0;
    // Index of an instrument by name or display text among those of a kind; 0 when unknown.
    virtual int indexOf(const QString& name, const QString& kind) = 0;
    virtual QString name(int index) = 0;
    virtual QString address(int index) = 0;
    virtual QString capabilityText(int index) = 0;
    virtual QString interfaceName(int index) = 0;
    virtual bool hasFeature(int index, int flag) = 0;
    // The id of the first executable key of a comma-separated list that the instrument defines;
    // empty when none.
    virtual QString executable(int index, const QString& keys, const QString& text) = 0;
    virtual QString executablePath(int index, const QString& executable) = 0;
    // The executable part of a command line for an executable id (quoted when it holds blanks).
    virtual QString command(int index, const QString& executable) = 0;
    virtual QString defaultOptions(int index, const QString& executable) = 0;
    virtual QString imageMemoryText(int index) = 0;
    // Host-wide instrument values ("ShowOptions", "ShowCommand", "ShowOutput", "MaxTaps.<index>").
    virtual QString property(const QString& key) = 0;
    virtual void setProperty(const QString& key, const QString& value) = 0;

protected:
    ~QViInstrument() = default;
};

// A host option page of the execution dialogs. The owner dialog that made it holds it.
class QV_INTERFACE QViOptionPage {
public:
    virtual void addTo(QTabWidget* tabWidget, const QString& title) = 0;
    virtual void reload() = 0;  // the instrument changed
    virtual void refresh() = 0; // the option-page flags changed
    virtual void collect() = 0; // widgets into the settings
    virtual QString optionText() = 0;
    virtual void init() = 0;
    virtual void apply() = 0;
    virtual ~QViOptionPage() = default;
    // The execution dialog the page works for (its settings block and option-page flags); the
    // dialog sets it right after the page was made and outlives the page.
    virtual void setDialog(InstrDlg* dialog) = 0;
    // The page's own settings block (the pod page's decides header bit 28), or null when the page
    // keeps none.
    virtual const InstrSettings* settingsBlock() = 0;
};

class QV_INTERFACE QViInstrumentEx : public QViUnknown {
public:
    static const char* iid() { return "QViInstrumentEx"; }
    // Option page 0 to 3 for an owner dialog, or null; the caller owns the page.
    virtual QViOptionPage* makeOptionPage(int index, QWidget* ownerDialog, int flags) = 0;

protected:
    ~QViInstrumentEx() = default;
};

class QV_INTERFACE QViInstrumentManip : public QViUnknown {
public:
    static const char* iid() { return "QViInstrumentManip"; }
    // The canonical instrument name for a text.
    virtual QString resolveName(const QString& text) = 0;
    virtual QString preferredInstrument(int flag) = 0;

protected:
    ~QViInstrumentManip() = default;
};

// Result viewers.
class QV_INTERFACE QViZUR2 : public QViUnknown {
public:
    static const char* iid() { return "QViZUR2"; }
    virtual int show(const QString& applicationId, bool failingNetsOnly, bool failingVectorsOnly) = 0;
    virtual int showInfrastructure(const QString& applicationId) = 0;
    virtual int showTester(const QString& applicationId, bool failingNetsOnly, bool failingVectorsOnly) = 0;
    virtual int showInfrastructureTester(const QString& applicationId) = 0;
    virtual int visualize(const QString& applicationId, bool notTester) = 0;

protected:
    ~QViZUR2() = default;
};

// Diagnostics viewers; the same operations under the names "QViBSD" and "QViBSDI".
class QV_INTERFACE QViBSD : public QViUnknown {
public:
    static const char* iid() { return "QViBSD"; }
    // A handle, or 0 when nothing could be opened.
    virtual int open(const QString& applicationId, int flag) = 0;
    virtual int openTester(const QString& applicationId) = 0;
    virtual void close() = 0;

protected:
    ~QViBSD() = default;
};

class QV_INTERFACE QViBSDI : public QViBSD {
public:
    static const char* iid() { return "QViBSDI"; }

protected:
    ~QViBSDI() = default;
};

// Host events delivered to subscribed objects as custom events whose type is the number.
enum QVHostEventNumber {
    QVHostEvent1004 = 1004,
    ApplicationIdsChanged = 1007, // new ids, old ids
    QVHostEvent1008 = 1008,
    BoardIdsChanged = 1010,       // new board ids, old board ids (an empty new id: removed)
    PartNamesChanged = 1014,      // new part names, old part names, boards
};

// The event of a rename: its string lists in the order given above. Receivers check type() against
// the numbers above before they cast.
class QVHostEvent : public QEvent {
public:
    QVHostEvent(int number, const QList<QStringList>& lists) : QEvent(QEvent::Type(number)), m_lists(lists) {}
    const QList<QStringList>& lists() const { return m_lists; }
    QStringList newNames() const { return m_lists.value(0); }
    QStringList oldNames() const { return m_lists.value(1); }
    QStringList boards() const { return m_lists.value(2); }

private:
    QList<QStringList> m_lists;
};

// Subscriptions to the host events; a receiver subscribed twice to one event gets it once.
class QV_INTERFACE QViSubscribe : public QViUnknown {
public:
    static const char* iid() { return "QViSubscribe"; }
    virtual void subscribe(QObject* receiver, int event) = 0;
    virtual void unsubscribeAll(QObject* receiver, int flag) = 0;

protected:
    ~QViSubscribe() = default;
};
