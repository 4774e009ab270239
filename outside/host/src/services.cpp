// The host services handed out by name. Each lookup gets its own service object, which records
// its calls under the caller's name and is destroyed by its last release.
#include "hostinternal.h"
#include "jobrunner.h"

#include <qvframework/qvappdlg.h>
#include <qvprompter/prompter.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>

#ifdef QVHOST_WITH_GUI
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QVBoxLayout>
#endif

namespace qvhost {

namespace {

// Spells a bool as a word, so that recorded calls and viewer entries read the same wherever a flag
// is passed.
QString yes(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// The second base of each service here, next to its interface. It holds the reference count's
// starting value, the host and the caller's name, and gives the services one way to record calls
// and reach the host's data.
class ServiceCommon : public Counted {
public:
    // The name is both the prefix of recorded calls and the origin noted in viewer entries, so it
    // should equal the name the service is looked up by.
    ServiceCommon(QVHost* host, const QString& caller, const char* name)
        : host(host), caller(caller), serviceName(QString::fromLatin1(name))
    {
        // The new object starts with one reference, which belongs to whoever looked the service
        // up. No addRef follows the lookup, so a single matching release destroys the object.
        refs = 1;
        // The registry lists the service from here until its destructor takes it out, so the set
        // shows which services have not been released yet.
        host->registryData()->services.insert(this);
    }
    // Runs from the last release. The host pointer is tested first, so a service whose pointer has
    // been cleared can still be destroyed without touching a registry.
    ~ServiceCommon() override
    {
        if (host)
            host->registryData()->services.remove(this);
    }
    // Builds entries such as "QViMain::value(StartupPath)" and files them under the caller. The
    // methods call it before they act, so a call that returns early or fails still leaves its
    // entry.
    void rec(const QString& call) { host->recordCall(caller, serviceName + QStringLiteral("::") + call); }
    // Both accessors return the host's live data, not copies. What one service writes through them
    // is seen at once by the other services of that host, whichever caller they belong to.
    HostProject& project() { return *host->projectData(); }
    HostRegistry& registry() { return *host->registryData(); }

    // Not owned. The host has to outlive the service's calls, since rec, project and registry use
    // the pointer directly.
    QVHost* host;
    QString caller;
    QString serviceName;
};

// Writes the reference counting and interface query into each concrete class, so "delete this"
// destroys the whole object. The query answers to the service's own interface name and no other,
// and adds a reference that the asker must release. The cast to Iface matters: the object has two
// bases, and a void pointer must carry the address of the interface part for the asker to use it
// as that interface.
#define SERVICE_UNKNOWN(Iface)                                                                 \
    void addRef() override { ++refs; }                                                         \
    void release() override                                                                    \
    {                                                                                          \
        if (--refs == 0)                                                                       \
            delete this;                                                                       \
    }                                                                                          \
    QViResult queryInterface(const QString& name, void** out) override                         \
    {                                                                                          \
        if (out && name == QLatin1String(Iface::iid())) {                                      \
            ++refs;                                                                            \
            *out = static_cast<Iface*>(this);                                                  \
            return QVInterface::QViResultOk;                                                   \
        }                                                                                      \
        return QVInterface::QViResultNotAvailable;                                             \
    }

// Gives plug-ins three separate sets of keyed texts: settings, project values and locale values.
// The same key may hold a different text in each, and only the settings can be written through
// this service.
class MainService : public QViMain, public ServiceCommon {
public:
    MainService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViMain") {}
    SERVICE_UNKNOWN(QViMain)
    void setValue(const QString& key, const QString& value) override
    {
        // The value is part of the entry, so the record shows what was written even after a later
        // call replaces it.
        rec(QStringLiteral("setValue(%1,%2)").arg(key, value));
        project().settings.insert(key, value);
    }
    QString value(const QString& key) override
    {
        rec(QStringLiteral("value(%1)").arg(key));
        // The start-up folder is the host program's own unless the project sets it.
        if (key == QLatin1String("StartupPath") && !project().settings.contains(key))
            return QCoreApplication::applicationDirPath();
        // A key that was not set gives an empty text. The test above asks whether the key exists,
        // not whether it has text, so a start-up folder deliberately set to an empty text is
        // returned empty and does not fall back to the program's folder.
        return project().settings.value(key);
    }
    QString projectValue(const QString& key) override
    {
        rec(QStringLiteral("projectValue(%1)").arg(key));
        return project().projectValues.value(key);
    }
    QString localeValue(const QString& key) override
    {
        rec(QStringLiteral("localeValue(%1)").arg(key));
        return project().localeValues.value(key);
    }
};

class MainExService : public QViMainEx, public ServiceCommon {
public:
    MainExService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViMainEx") {}
    SERVICE_UNKNOWN(QViMainEx)
    int edition() override
    {
        rec(QStringLiteral("edition()"));
        return project().edition;
    }
};

// Reads from a key set of its own, apart from the one behind MainService::projectValue, so a key
// found there need not be found here.
class MainProjectService : public QViMainProject, public ServiceCommon {
public:
    MainProjectService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViMainProject") {}
    SERVICE_UNKNOWN(QViMainProject)
    QString value(const QString& key) override
    {
        rec(QStringLiteral("value(%1)").arg(key));
        return project().mainProjectValues.value(key);
    }
};

class LogviewService : public QViMainLogview, public ServiceCommon {
public:
    LogviewService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViMainLogview") {}
    SERVICE_UNKNOWN(QViMainLogview)
    void write(const QString& page, const QString& richText) override
    {
        // The entry names just the page. The text itself goes to the host's log, which keeps long
        // rich text out of the call record.
        rec(QStringLiteral("write(%1)").arg(page));
        host->log(page, richText);
    }
};

class JobService : public QViMainJob, public ServiceCommon {
public:
    // A plug-in asks for the job service to start a job with it.
    JobService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViMainJob") { ++registry().runRequests; }
    SERVICE_UNKNOWN(QViMainJob)
    int run(QVmJob* job) override
    {
        // What the host learns of a job besides its program: where it runs and what it reports on.
        if (job)
            rec(QStringLiteral("run(cfg=%1,app=%2,infra=%3,gen=%4,execErr=%5,err=%6,flags=0x%7,number=%8,mode=%9,show=%10)")
                    .arg(job->testConfigId, job->applicationId, job->infrastructure ? QStringLiteral("yes") : QStringLiteral("no"),
                         job->genFile, job->execErrorFile, job->errorFile, QString::number(job->flags, 16),
                         QString::number(job->number), job->mode)
                    .arg(job->show));
        else
            rec(QStringLiteral("run()"));
        // The runner is called for a null job too, and its result is passed on unchanged. The run
        // request was counted in the constructor, not here: one lookup that runs three jobs counts
        // one request, and a lookup that runs none counts one as well.
        return host->jobRunner()->run(job);
    }
};

// Unlike the job service, this one counts a run request at each start, not at the lookup, so a
// plug-in may look it up just to set a receiver without being counted.
class ProcessService : public QViMainProcess, public ServiceCommon {
public:
    ProcessService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViMainProcess") {}
    SERVICE_UNKNOWN(QViMainProcess)
    bool start(int id, const QString& workingDir, const QString& commandLine, bool showOutput) override
    {
        rec(QStringLiteral("start(%1,%2,%3,%4)").arg(id).arg(workingDir, commandLine, yes(showOutput)));
        // Counted before the runner is asked, so a start that the runner turns down is counted
        // too.
        ++registry().runRequests;
        return host->jobRunner()->startProcess(id, workingDir, commandLine, showOutput);
    }
    void setReceiver(int id, QObject* receiver, const char* slot) override
    {
        // A null slot is recorded as an empty text, while the runner below gets the pointer
        // exactly as it was passed.
        rec(QStringLiteral("setReceiver(%1,%2)").arg(id).arg(QString::fromLatin1(slot ? slot : "")));
        host->jobRunner()->setProcessReceiver(id, receiver, slot);
    }
};

class JobExService : public QViMainJobEx, public ServiceCommon {
public:
    JobExService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViMainJobEx") {}
    SERVICE_UNKNOWN(QViMainJobEx)
    void appendOutput(int jobId, const QString& text) override
    {
        rec(QStringLiteral("appendOutput(%1)").arg(jobId));
        // Output gathers per job in the order of the calls, and the first text for an id creates
        // its entry. The id is not checked against running jobs. The record above holds the id
        // alone, so this is where the text can be found.
        registry().jobOutputs[jobId].append(text);
    }
};

class ProcessAdvService : public QViMainProcessAdv, public ServiceCommon {
public:
    ProcessAdvService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViMainProcessAdv") {}
    SERVICE_UNKNOWN(QViMainProcessAdv)
    int startProcess(QWidget*, const QString& directory, const QString& command, QObject* receiver,
                     const char* finishedSlot, const char* stdoutSlot, const char* stderrSlot, int flags,
                     const QString& caption) override
    {
        // The flags are written in hexadecimal, so 16 reads as 0x10. Flags and caption end here:
        // the runner is not given them, nor the parent widget.
        rec(QStringLiteral("startProcess(%1,%2,0x%3,%4)").arg(directory, command, QString::number(flags, 16), caption));
        ++registry().runRequests;
        // The slot names are copied into byte arrays, with an empty one for null, so the caller's
        // character pointers need not stay valid after this call even if the job finishes much
        // later.
        return host->jobRunner()->startReceiverJob(directory, command, receiver, QByteArray(finishedSlot ? finishedSlot : ""),
                                                   QByteArray(stdoutSlot ? stdoutSlot : ""),
                                                   QByteArray(stderrSlot ? stderrSlot : ""));
    }
    // Returns whether a folder was chosen, and writes the answer to the reference parameter only
    // in that case.
    bool chooseDirectory(QWidget* parent, const QString& start, QString& folder, const QString& caption) override
    {
        rec(QStringLiteral("chooseDirectory(%1,%2)").arg(start, caption));
        const QString chosen = QVPrompter::getExistingDirectory(parent, caption, start);
        // An empty answer counts as no choice. The caller's folder keeps its old value, so it can
        // be passed in already filled with a default.
        if (chosen.isEmpty())
            return false;
        folder = chosen;
        return true;
    }
};

// The view area shared by QViMainView and QViMainViewEx.
void addToViewArea(QVHost* host, const HostView& view)
{
    HostRegistry& registry = *host->registryData();
    // A view without a window is dropped here. That covers a null window from the plug-in and each
    // view in a build without widgets, where asObject returns null; the call itself has already
    // been recorded.
    if (!view.window)
        return;
    // A window that is already in the area is not added twice, even when it comes through the
    // other view service. Entries whose guard has been cleared are passed over, so a new window
    // that happens to get the address of a former one is still accepted.
    for (const HostView& v : std::as_const(registry.views))
        if (v.guard && v.window == view.window)
            return;
    registry.views.append(view);
    // The new view is in the list and active before the receivers are called, so a receiver that
    // asks for the current state finds it. A repeated window returned above, and therefore neither
    // changes the active view nor calls anyone.
    registry.activeView = view.guard;
    host->callViewReceivers(view.window);
}

// Keeps one list for both view services. A receiver connected through either of them is told about
// views added through either, and the same receiver and slot connected through both are entered
// once.
void connectViewChange(QVHost* host, QObject* receiver, const char* slot)
{
    if (!receiver || !slot)
        return;
    auto& receivers = host->registryData()->viewReceivers;
    // Copies the slot's name, so the entry does not depend on the caller's memory, and makes the
    // comparison below go by the text and not by the pointer.
    const QByteArray coded(slot);
    for (const auto& r : std::as_const(receivers))
        if (r.first == receiver && r.second == coded)
            return;
    // The QPointer turns null when the receiver is destroyed, so the list never holds a dangling
    // address. A null entry also cannot equal a new receiver, which is therefore connected even if
    // it reuses the old address.
    receivers.append({QPointer<QObject>(receiver), coded});
}

// Turns the window into the QObject that a view's guard refers to. The conversion needs the full
// QWidget class, which the widget headers supply.
QObject* asObject(QWidget* window)
{
#ifdef QVHOST_WITH_GUI
    return window;
#else
    // Without widgets no plug-in can hand a window over.
    (void)window;
    return nullptr;
#endif
}

class MainViewService : public QViMainView, public ServiceCommon {
public:
    MainViewService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViMainView") {}
    SERVICE_UNKNOWN(QViMainView)
    void addWindow(QWidget* window, const QString& title) override
    {
        rec(QStringLiteral("addWindow(%1)").arg(title));
        HostView v;
        v.guard = asObject(window);
        // The window is taken over only if the guard is set, so the two are either both there or
        // both null. addToViewArea relies on this when it tests the window alone.
        v.window = v.guard ? window : nullptr;
        v.title = title;
        addToViewArea(host, v);
    }
    void connectCurrentView(QObject* receiver, const char* slot) override
    {
        rec(QStringLiteral("connectCurrentView(%1)").arg(QString::fromLatin1(slot ? slot : "")));
        connectViewChange(host, receiver, slot);
    }
};

// Takes requests for viewers and adds views that carry a kind, a module and an item. Its views and
// receivers go to the same lists as those of MainViewService.
class ViewExService : public QViMainViewEx, public ServiceCommon {
public:
    ViewExService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViMainViewEx") {}
    SERVICE_UNKNOWN(QViMainViewEx)
    int openViewer(void*, int kind, const QString& viewerName, const QString& itemType, const QString& applicationId,
                   const QString& extra) override
    {
        rec(QStringLiteral("openViewer(%1,%2,%3,%4)").arg(viewerName, itemType, applicationId, extra));
        // No viewer is opened here. The request is noted in the registry with its origin,
        // operation and arguments, and the caller is told 1 in each case. The kind is found only
        // in this entry, as the record above leaves it out.
        registry().viewers.append(
            {serviceName, QStringLiteral("openViewer"), {QString::number(kind), viewerName, itemType, applicationId, extra}});
        return 1;
    }
    void connectActivated(QObject* receiver, const char* slot) override
    {
        rec(QStringLiteral("connectActivated(%1)").arg(QString::fromLatin1(slot ? slot : "")));
        // Enters the receiver in the same list as connectCurrentView does, so both kinds of
        // connection react to the same event.
        connectViewChange(host, receiver, slot);
    }
    void addView(QWidget* window, int kind, const QString& module, const QString& itemType,
                 const QString& applicationId, const QString& text) override
    {
        rec(QStringLiteral("addView(%1,%2,%3,%4,%5)").arg(kind).arg(module, itemType, applicationId, text));
        HostView v;
        v.guard = asObject(window);
        // As in addWindow, window and guard are set together, and a view that ends up without a
        // window is dropped by addToViewArea after the call has been recorded.
        v.window = v.guard ? window : nullptr;
        v.kind = kind;
        v.module = module;
        v.itemType = itemType;
        v.applicationId = applicationId;
        v.text = text;
        addToViewArea(host, v);
    }
};

class MainMenuExService : public QViMainMenuEx, public ServiceCommon {
public:
    MainMenuExService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViMainMenuEx") {}
    SERVICE_UNKNOWN(QViMainMenuEx)
    QWidget* mainWindow() override
    {
        rec(QStringLiteral("mainWindow()"));
#ifdef QVHOST_WITH_GUI
        return host->mainWindow();
#else
        // A build without widgets has no window to offer, so callers must be ready for null.
        return nullptr;
#endif
    }
};

// Keeps the project tree as a flat list in the registry. Items are told apart by the id that
// addItem returns and removeItem takes; actions and states are kept beside the list, by item type
// and by application.
class MainProjectExService : public QViMainProjectEx, public ServiceCommon {
public:
    MainProjectExService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViMainProjectEx") {}
    SERVICE_UNKNOWN(QViMainProjectEx)
    int itemOfType(const QString& itemType) override
    {
        rec(QStringLiteral("itemOfType(%1)").arg(itemType));
        // Zero stands for "no such item" and is also what the caller gets if the type does not
        // occur.
        int first = 0;
        for (const TreeItem& t : std::as_const(registry().items)) {
            if (t.item.itemType != itemType)
                continue;
            // An item of the current application wins over earlier ones. With the current one "B",
            // item 3 at path (P, A) and item 5 at path (P, B), the result is 5; without item 5 it
            // is 3, the first of its type. A path with fewer than two parts yields an empty text
            // here and cannot match, because the current name is known not to be empty.
            if (!project().current.isEmpty() && t.item.path.value(1) == project().current)
                return t.item.id;
            if (!first)
                first = t.item.id;
        }
        return first;
    }
    int addItem(const QString& parentNode, const QStringList& path, const QString& module, const QString& itemType,
                const QString& text, const QString& actionId, const QPixmap& icon, int flag) override
    {
        TreeItem t;
        // Takes the next number and moves the counter on. removeItem does not give numbers back,
        // so an id that a plug-in still holds is not handed to a later item.
        t.item.id = registry().nextItemId++;
        t.item.parentNode = parentNode;
        t.item.path = path;
        t.item.module = module;
        t.item.itemType = itemType;
        t.item.text = text;
        t.item.actionId = actionId;
        t.item.flag = flag;
        // Stays in place for an empty icon and for a build without widgets, so the icon text is
        // never empty.
        t.item.iconText = QStringLiteral("none");
#ifdef QVHOST_WITH_GUI
        t.icon = icon.toImage();
        if (!t.icon.isNull()) {
            // Size and centre colour describe the icon in words that can be compared: a plain red
            // icon of 16 by 16 is sampled at (8, 8) and reads "16x16 #ff0000". An image that is
            // not null has at least one pixel each way, so the halved size stays inside it; for 1
            // by 1 it is (0, 0).
            const QColor centre = t.icon.pixelColor(t.icon.width() / 2, t.icon.height() / 2);
            t.item.iconText = QStringLiteral("%1x%2 %3").arg(t.icon.width()).arg(t.icon.height()).arg(centre.name());
        }
#else
        (void)icon;
#endif
        // Recorded only now, unlike in the neighbouring methods, because the entry includes the
        // icon text worked out above.
        rec(QStringLiteral("addItem(%1,%2,%3,%4,%5,%6,%7,%8)")
                .arg(parentNode, path.join(QLatin1Char('/')), module, itemType, text, actionId, t.item.iconText)
                .arg(flag));
        registry().items.append(t);
        return t.item.id;
    }
    void addItemAction(const QString& module, const QString& itemType, const QString& text,
                       const QString& commandId) override
    {
        rec(QStringLiteral("addItemAction(%1,%2,%3,%4)").arg(module, itemType, text, commandId));
        // An action counts as known if module, item type and command agree. The module is compared
        // without regard to case, so "Abc" and "ABC" are one; the other two must match exactly.
        // The text is not compared, so a repeated action with a new text leaves the first text in
        // place.
        for (const ItemAction& a : std::as_const(registry().itemActions))
            if (a.module.compare(module, Qt::CaseInsensitive) == 0 && a.itemType == itemType &&
                a.commandId == commandId)
                return;
        registry().itemActions.append({module, itemType, text, commandId});
    }
    void removeItem(int id, int flag) override
    {
        rec(QStringLiteral("removeItem(%1,%2)").arg(id).arg(flag));
        auto& items = registry().items;
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->item.id == id) {
                // Erasing makes the loop's iterator invalid, so the method returns at once. One
                // hit is enough because ids are unique. An id that is not in the list changes
                // nothing.
                items.erase(it);
                return;
            }
    }
    void setItemStatus(const QString& applicationId, const QString& caption, int flag, int state,
                       const QString& statusText, int flag2, const QString& text) override
    {
        rec(QStringLiteral("setItemStatus(%1,%2,%3,%4,%5,%6,%7)")
                .arg(applicationId, caption)
                .arg(flag)
                .arg(state)
                .arg(statusText)
                .arg(flag2)
                .arg(text));
        // One state is kept per application, and a later call replaces it. The caption "Run",
        // state 2 and status text "ok" are stored as "Run|2|ok"; the two flags and the last text
        // appear in the record alone.
        registry().itemStatus.insert(applicationId, QStringLiteral("%1|%2|%3").arg(caption).arg(state).arg(statusText));
    }
    void setExecuting(int executing) override
    {
        rec(QStringLiteral("setExecuting(%1)").arg(executing));
        // Counts changes from idle to executing, not calls, and so must look at the old state
        // before the line below overwrites it. The calls 1, 1, 0, 5 from idle count two: the
        // second finds the state already set, and any value but zero means executing.
        if (executing != 0 && !registry().executing)
            ++registry().executionsShown;
        registry().executing = executing != 0;
    }
};

// Hands out the project's objects and texts. Methods with an out parameter add a reference that
// the caller must release, and on failure return "not available" and leave the parameter as it
// was.
class DatabaseService : public QViDatabase, public ServiceCommon {
public:
    DatabaseService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViDatabase") {}
    SERVICE_UNKNOWN(QViDatabase)
    QString projectPath() override
    {
        rec(QStringLiteral("projectPath()"));
        return project().path;
    }
    int application(const QString& id, int flag, QViApplication** out) override
    {
        rec(QStringLiteral("application(%1,%2)").arg(id).arg(flag));
        // An empty id means the current application. If there is no current one either, the lookup
        // is skipped and the caller gets "not available". The flag goes into the record and has no
        // effect on the choice.
        const QString wanted = id.isEmpty() ? project().current : id;
        TestConfiguration* cfg = wanted.isEmpty() ? nullptr : project().configOfApplication(wanted);
        return hand(cfg ? cfg->m_record : nullptr, out);
    }
    int applicationCount() override
    {
        rec(QStringLiteral("applicationCount()"));
        // Counts the same list that applicationAt indexes, so the valid indexes run from 0 to this
        // count less one.
        return static_cast<int>(project().configsWithRecords().size());
    }
    int applicationAt(int index, int flag, QViApplication** out) override
    {
        rec(QStringLiteral("applicationAt(%1,%2)").arg(index).arg(flag));
        // The list is fetched anew for each call, so an index holds only while the configurations
        // stay as they are. A caller that adds one in the middle of a loop should ask for the
        // count again.
        const QList<TestConfiguration*> list = project().configsWithRecords();
        // The index starts at 0 here, while the instrument services count from 1. Anything outside
        // the list becomes a null record, which hand turns into "not available".
        return hand(index >= 0 && index < list.size() ? list[index]->m_record : nullptr, out);
    }
    int testConfiguration(const QString& id, QViTestConfiguration** out) override
    {
        rec(QStringLiteral("testConfiguration(%1)").arg(id));
        TestConfiguration* cfg = project().config(id);
        // A missing configuration and a missing out parameter are answered alike, before a
        // reference is taken, so a failed call leaves nothing to release.
        if (!cfg || !out)
            return QVInterface::QViResultNotAvailable;
        cfg->addRef();
        *out = cfg;
        return QVInterface::QViResultOk;
    }
    int board(const QString& id, QViBoard** out) override
    {
        rec(QStringLiteral("board(%1)").arg(id));
        HostBoard* b = project().board(id);
        if (!b || !out)
            return QVInterface::QViResultNotAvailable;
        // The reference is for the caller, on top of the one the project holds, and has to be
        // given back with release.
        b->addRef();
        *out = b;
        return QVInterface::QViResultOk;
    }
    QStringList boardIds() override
    {
        rec(QStringLiteral("boardIds()"));
        QStringList ids;
        // The ids come in the order of the project's board list, not sorted.
        for (const auto& b : project().boards)
            ids.append(b->m_id);
        return ids;
    }
    QString projectVersion() override
    {
        rec(QStringLiteral("projectVersion()"));
        return project().version;
    }
    // Fills the caller's factory from the project and its settings. The factory stays the
    // caller's; settings that are not there arrive as empty paths, not as an error.
    int setupModelFactory(QVModelFactory* factory, int flag) override
    {
        rec(QStringLiteral("setupModelFactory(%1)").arg(flag));
        if (!factory)
            return QVInterface::QViResultNotAvailable;
        const HostProject& p = project();
        factory->projectPath = p.path;
        // The project's name is the last part of its path: "/work/demo" gives "demo". A path that
        // ends in a slash has no last part and gives an empty name.
        factory->projectName = QFileInfo(p.path).fileName();
        factory->projectsPath = p.settings.value(QStringLiteral("ProjectsPath"));
        factory->bsdlLibPath = p.settings.value(QStringLiteral("BsdlLibPath"));
        factory->modelLibPath = p.settings.value(QStringLiteral("ModelLibPath"));
        factory->projectsPathLV = p.settings.value(QStringLiteral("ProjectsPathLV"));
        factory->bsdlLibPathLV = p.settings.value(QStringLiteral("BsdlLibPathLV"));
        // The same list that PathAdminService::pathItems returns, so a model factory and a plug-in
        // that asks directly see the same paths.
        factory->pathItems = host->expandedPathItems();
        return QVInterface::QViResultOk;
    }
    QVProjectVersion databaseVersion() override
    {
        rec(QStringLiteral("databaseVersion()"));
        // Prefers the version noted as loaded and falls back to the project's own, while
        // projectVersion returns the project's own in each case. The two can therefore differ for
        // the same project.
        return QVProjectVersion(project().loadedVersion.isEmpty() ? project().version : project().loadedVersion);
    }
    void boardRenameSteps(const QStringList& oldIds, const QStringList& newIds, QStringList& steps) override
    {
        rec(QStringLiteral("boardRenameSteps(%1,%2)").arg(oldIds.join(QLatin1Char(';')), newIds.join(QLatin1Char(';'))));
        // Replaces what the caller's list held; nothing is appended to it. The empty first
        // argument is what sets renaming boards apart from renaming parts, which passes the boards
        // concerned.
        steps = renameSteps(QStringList(), oldIds, newIds);
    }
    void partRenameSteps(const QStringList& boards, const QStringList& oldNames, const QStringList& newNames,
                         QStringList& steps) override
    {
        rec(QStringLiteral("partRenameSteps(%1,%2,%3)")
                .arg(boards.join(QLatin1Char(';')), oldNames.join(QLatin1Char(';')), newNames.join(QLatin1Char(';'))));
        steps = renameSteps(boards, oldNames, newNames);
    }
    DesignBoard* designBoard(const QString& boardId) override
    {
        rec(QStringLiteral("designBoard(%1)").arg(boardId));
        HostBoard* b = project().board(boardId);
        // Points into the board object itself and takes no reference, unlike board(). The caller
        // must not delete it, and it is valid only as long as the board exists.
        return b ? &b->design : nullptr;
    }

private:
    // The shared end of application and applicationAt. Either pointer may be null, which gives
    // "not available". The reference is added before the record is handed over, so the caller owns
    // it from the first moment.
    static int hand(QViApplication* record, QViApplication** out)
    {
        if (!record || !out)
            return QVInterface::QViResultNotAvailable;
        record->addRef();
        *out = record;
        return QVInterface::QViResultOk;
    }
};

class VersionService : public QViVersion, public ServiceCommon {
public:
    VersionService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViVersion") {}
    SERVICE_UNKNOWN(QViVersion)
    QStringList moduleNames(const QString& flag) override
    {
        rec(QStringLiteral("moduleNames(%1)").arg(flag));
        return host->moduleNames();
    }
};

class PathAdminService : public QViPathAdmin, public ServiceCommon {
public:
    PathAdminService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViPathAdmin") {}
    SERVICE_UNKNOWN(QViPathAdmin)
    QList<QvPathItem> pathItems() override
    {
        rec(QStringLiteral("pathItems()"));
        return host->expandedPathItems();
    }
};

class DatabaseManagerService : public QViDatabaseManager, public ServiceCommon {
public:
    DatabaseManagerService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViDatabaseManager") {}
    SERVICE_UNKNOWN(QViDatabaseManager)
    int createTestConfiguration(const QString& id) override
    {
        rec(QStringLiteral("createTestConfiguration(%1)").arg(id));
        // Turns the host's yes or no into the result codes of the interface. Whether an id is
        // acceptable is for the host to decide; this method does not look at it.
        return host->createTestConfiguration(id) ? QVInterface::QViResultOk : QVInterface::QViResultNotAvailable;
    }
};

// Writes type properties that TypeActionsService::typeProperty reads back. The two services share
// no object, just the registry, so a property set by one plug-in is there for another.
class TypeInfoService : public QViTypeInfo, public ServiceCommon {
public:
    TypeInfoService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViTypeInfo") {}
    SERVICE_UNKNOWN(QViTypeInfo)
    void setTypeProperty(const QString& typeKey, const QString& name, const QVariant& value) override
    {
        rec(QStringLiteral("setTypeProperty(%1,%2)").arg(typeKey, name));
        // Makes the type known first. A type that nobody has named before is thereby listed and
        // assigned to this caller, even if a property is all it ever gets.
        registry().noteType(typeKey, caller);
        registry().typeProperties[typeKey].insert(name, value);
    }
};

// Keeps what plug-ins say about types: names, icons, owning modules and actions. The setters go
// through HostRegistry::noteType, so it makes no difference which of them a plug-in calls first.
class TypeActionsService : public QViTypeActions, public ServiceCommon {
public:
    TypeActionsService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViTypeActions") {}
    SERVICE_UNKNOWN(QViTypeActions)
    void addAction(const QString& typeKey, const QString& moduleCaption, const QString& actionId,
                   const QString& text) override
    {
        rec(QStringLiteral("addAction(%1,%2,%3,%4)").arg(typeKey, moduleCaption, actionId, text));
        registry().noteType(typeKey, caller);
        // The list keeps the order of the calls and keeps repeats, in the form "id=text". The map
        // below has one entry per id, so when two callers add the same id, both texts stay in the
        // list and the later caller becomes its module.
        registry().typeActions[typeKey].append(actionId + QLatin1Char('=') + text);
        registry().actionModules[typeKey].insert(actionId, caller);
    }
    QVariant typeProperty(const QString& className, const QString& name) override
    {
        rec(QStringLiteral("typeProperty(%1,%2)").arg(className, name));
        // Both steps use value() and not the index operator, so asking for an unknown type or
        // property gives an invalid QVariant and leaves no empty entry behind.
        return registry().typeProperties.value(className).value(name);
    }
    QString typeName(const QString& className) override
    {
        rec(QStringLiteral("typeName(%1)").arg(className));
        return registry().typeNames.value(className);
    }
    void setTypeName(const QString& typeKey, const QString& text) override
    {
        rec(QStringLiteral("setTypeName(%1,%2)").arg(typeKey, text));
        registry().noteType(typeKey, caller);
        registry().typeNames.insert(typeKey, text);
    }
    QString moduleForAction(const QString& className, const QString& actionId) override
    {
        rec(QStringLiteral("moduleForAction(%1,%2)").arg(className, actionId));
        const QString module = registry().actionModules.value(className).value(actionId);
        // The module that added the action comes first, then the module of the type. If A was the
        // first to mention a type and B adds action x to it, then x gives B and an unknown action
        // y gives A. An unknown type gives an empty text.
        return module.isEmpty() ? registry().typeModules.value(className) : module;
    }
    QString moduleOfType(const QString& className) override
    {
        rec(QStringLiteral("moduleOfType(%1)").arg(className));
        return registry().typeModules.value(className);
    }
    void setTypeModule(const QString& typeKey, const QString& module) override
    {
        rec(QStringLiteral("setTypeModule(%1,%2)").arg(typeKey, module));
        // Enters the caller as the module of a new type, which the next line replaces at once. The
        // call is still needed because it puts the type into the ordered list.
        registry().noteType(typeKey, caller);
        registry().typeModules.insert(typeKey, module);
    }
    void setTypeIcon(const QString& typeKey, const QPixmap& pixmap) override
    {
#ifdef QVHOST_WITH_GUI
        // The call names the icon's size ("null" for an empty pixmap) and the host keeps its image.
        const QString size = pixmap.isNull() ? QStringLiteral("null")
                                             : QStringLiteral("%1x%2").arg(pixmap.width()).arg(pixmap.height());
        rec(QStringLiteral("setTypeIcon(%1,%2)").arg(typeKey, size));
        // A later icon replaces the earlier one, and an empty pixmap is stored as a null image, so
        // passing one clears the icon but keeps the entry.
        registry().typeIcons.insert(typeKey, pixmap.toImage());
#else
        (void)pixmap;
        rec(QStringLiteral("setTypeIcon(%1)").arg(typeKey));
#endif
        registry().noteType(typeKey, caller);
    }
};

class WhatsThisService : public QViWhatsThis, public ServiceCommon {
public:
    WhatsThisService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViWhatsThis") {}
    SERVICE_UNKNOWN(QViWhatsThis)
    void registerHelp(const QString& helpTitle, const QString& pageName, QWidget*) override
    {
        rec(QStringLiteral("registerHelp(%1,%2)").arg(helpTitle, pageName));
        // Pages are listed as "title/page" in the order they are registered, repeats included. The
        // widget is not used.
        registry().help.append(helpTitle + QLatin1Char('/') + pageName);
    }
};

// Answers questions about the project's instruments. Callers name an instrument by its place in
// the project's list, counted from 1, with 0 for none. The private at() turns that number into an
// entry, and the getters answer an unknown number with an empty text.
class InstrumentService : public QViInstrument, public ServiceCommon {
public:
    InstrumentService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViInstrument") {}
    SERVICE_UNKNOWN(QViInstrument)
    QStringList instruments(const QString& kind) override
    {
        rec(QStringLiteral("instruments(%1)").arg(kind));
        QStringList list;
        for (const Instrument& i : project().instruments)
            if (kind.isEmpty() || i.kinds.contains(kind))
                list.append(i.displayText());
        return list;
    }
    int indexOf(const QString& name, const QString& kind) override
    {
        rec(QStringLiteral("indexOf(%1,%2)").arg(name, kind));
        // Cuts a display text back to the name: "Probe [x]" becomes "Probe". A text without a
        // bracket stays as it is, apart from blanks at its ends.
        const QString bare = name.section(QStringLiteral(" ["), 0, 0).trimmed();
        const QList<Instrument>& all = project().instruments;
        for (int i = 0; i < all.size(); ++i) {
            // Skipped entries still count towards the result. If the first instrument lacks the
            // kind and the second has it, the second is 2, not 1, so the number fits the getters
            // below. It is not a position in the filtered list from instruments().
            if (!kind.isEmpty() && !all[i].kinds.contains(kind))
                continue;
            // The comparison with the full display text is for instruments whose own name contains
            // " [", as the shortened name misses those. The test for an empty name keeps a text
            // such as " [x]" from matching anything.
            if (!bare.isEmpty() && (all[i].name == bare || all[i].displayText() == name))
                return i + 1;
        }
        return 0;
    }
    QString name(int index) override
    {
        rec(QStringLiteral("name(%1)").arg(index));
        const Instrument* i = at(index);
        return i ? i->name : QString();
    }
    QString address(int index) override
    {
        rec(QStringLiteral("address(%1)").arg(index));
        const Instrument* i = at(index);
        return i ? i->address : QString();
    }
    QString capabilityText(int index) override
    {
        rec(QStringLiteral("capabilityText(%1)").arg(index));
        const Instrument* i = at(index);
        return i ? i->capability : QString();
    }
    QString interfaceName(int index) override
    {
        rec(QStringLiteral("interfaceName(%1)").arg(index));
        const Instrument* i = at(index);
        return i ? i->interfaceName : QString();
    }
    bool hasFeature(int index, int flag) override
    {
        rec(QStringLiteral("hasFeature(%1,%2)").arg(index).arg(flag));
        const Instrument* i = at(index);
        // Each bit asked for must be present. With features 6, flag 2 gives true, while flag 3
        // gives false, because only one of its two bits is there. Flag 0 would pass the comparison
        // for any instrument and is therefore ruled out first.
        return i && flag != 0 && (i->features & static_cast<unsigned>(flag)) == static_cast<unsigned>(flag);
    }
    // Takes a list of keys separated by commas, in order of preference, and returns the first one
    // the instrument defines. The text is recorded and otherwise unused.
    QString executable(int index, const QString& keys, const QString& text) override
    {
        rec(QStringLiteral("executable(%1,%2,%3)").arg(index).arg(keys, text));
        const Instrument* i = at(index);
        if (!i)
            return QString();
        QStringList asked;
        for (const QString& k : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (i->executables.contains(k.trimmed()))
                return k.trimmed();
            // Gathers each missing key once, so that "x,x" is reported as one key and the message
            // below uses the singular.
            if (!asked.contains(k.trimmed()))
                asked.append(k.trimmed());
        }
        // Reached only if none of the keys was found, so a missing first choice with a working
        // second one is no fault. An empty key list names nothing and is not reported either.
        if (!asked.isEmpty())
            noteFault(asked.size() == 1 ? QStringLiteral("the instrument '%1' has no executable of the key %2").arg(i->name, asked.first())
                                        : QStringLiteral("the instrument '%1' has no executable of the keys %2")
                                              .arg(i->name, asked.join(QStringLiteral(", "))));
        return QString();
    }
    QString executablePath(int index, const QString& executable) override
    {
        rec(QStringLiteral("executablePath(%1,%2)").arg(index).arg(executable));
        return pathOf(index, executable);
    }
    QString command(int index, const QString& executable) override
    {
        rec(QStringLiteral("command(%1,%2)").arg(index).arg(executable));
        const QString path = pathOf(index, executable);
        // A path with a blank is put in quotes so that it stays one word in a command line.
        // executablePath returns the same path without quotes, for use as a file name.
        return path.contains(QLatin1Char(' ')) ? QLatin1Char('"') + path + QLatin1Char('"') : path;
    }
    QString defaultOptions(int index, const QString& executable) override
    {
        rec(QStringLiteral("defaultOptions(%1,%2)").arg(index).arg(executable));
        const Instrument* i = at(index);
        // An unknown key gives empty options and is not noted as a fault, unlike in pathOf.
        return i ? i->executables.value(executable).options : QString();
    }
    QString imageMemoryText(int index) override
    {
        rec(QStringLiteral("imageMemoryText(%1)").arg(index));
        const Instrument* i = at(index);
        return i ? i->imageMemory : QString();
    }
    QString property(const QString& key) override
    {
        rec(QStringLiteral("property(%1)").arg(key));
        // Looks for the entry itself and not just its text, because a property stored as empty
        // must be returned empty and must not be replaced by the default below.
        const auto stored = project().instrumentValues.constFind(key);
        if (stored != project().instrumentValues.constEnd())
            return stored.value();
        // An instrument drives four TAPs unless its "MaxTaps.<index>" says otherwise.
        static const QLatin1String maxTaps("MaxTaps.");
        bool ok = false;
        // With two instruments, "MaxTaps.2" gives 4 unless a value is stored, and "MaxTaps.3"
        // gives an empty text. A tail that is not a number converts to 0, which is no instrument.
        // The flag is read last because the conversion within the same condition sets it.
        if (key.startsWith(maxTaps) && at(key.mid(maxTaps.size()).toInt(&ok, 10)) && ok)
            return QStringLiteral("4");
        return QString();
    }
    void setProperty(const QString& key, const QString& value) override
    {
        rec(QStringLiteral("setProperty(%1,%2)").arg(key, value));
        // Values stored here take precedence over the built-in default in property(). The key is
        // free text and is not checked against the instruments.
        project().instrumentValues.insert(key, value);
    }

private:
    // Accepts 1 up to the number of instruments; zero, negative and larger numbers give null. The
    // pointer leads into the project's list, so it should be used within the call and not kept.
    const Instrument* at(int index)
    {
        const QList<Instrument>& all = project().instruments;
        return index >= 1 && index <= all.size() ? &all[index - 1] : nullptr;
    }
    void noteFault(const QString& text)
    {
        // Each message is kept once, in the order of first appearance, so a plug-in that asks for
        // the same path again and again does not fill the list.
        if (!registry().executableFaults.contains(text))
            registry().executableFaults.append(text);
    }
    // An executable's path with its variables replaced; a key the instrument does not define, or
    // whose path comes out empty, is noted.
    QString pathOf(int index, const QString& executable)
    {
        const Instrument* i = at(index);
        if (!i)
            return QString();
        const auto found = i->executables.constFind(executable);
        if (found == i->executables.constEnd()) {
            // An empty key means that no executable was asked for, so it gives an empty path
            // without a note.
            if (!executable.isEmpty())
                noteFault(QStringLiteral("the instrument '%1' has no executable of the key %2").arg(i->name, executable));
            return QString();
        }
        // The variables are replaced at each call, so a change to them shows in the next path
        // asked for.
        const QString path = host->expandVariables(found->path);
        // Blanks alone count as empty. The note tells two cases apart: a path that was empty from
        // the start, and one that became empty when its variables were replaced, where the
        // original text is quoted to help find the variable.
        if (path.trimmed().isEmpty())
            noteFault(found->path.isEmpty()
                          ? QStringLiteral("the executable of the key %1 of the instrument '%2' has an empty path").arg(executable, i->name)
                          : QStringLiteral("the executable of the key %1 of the instrument '%2' has an empty path ('%3' with its variables replaced)")
                                .arg(executable, i->name, found->path));
        return path;
    }
};

// An option page with a configured option text. The page records the operations it receives.
class OptionPage : public QViOptionPage {
public:
    OptionPage(QVHost* host, const QString& caller, int index, const QString& optionText, bool hasFlags,
               std::uint32_t flags)
        : m_host(host), m_caller(caller), m_index(index), m_option(optionText), m_hasSettings(hasFlags)
    {
        // Stored with its bits unchanged, so flags that use the top bit read as a negative number
        // here. The block is filled in either case, but settingsBlock gives it out only if flags
        // were configured.
        m_settings.header[0] = static_cast<std::int32_t>(flags);
    }
    void addTo(QTabWidget* tabWidget, const QString& title) override
    {
        rec(QStringLiteral("addTo(%1)").arg(title));
#ifdef QVHOST_WITH_GUI
        // Without a tab widget the call is recorded and nothing is built.
        if (tabWidget) {
            auto* page = new QWidget;
            // The name carries the page's index, which allows the widget to be found among the
            // dialog's children.
            page->setObjectName(QStringLiteral("OptionPage%1").arg(m_index));
            auto* layout = new QVBoxLayout(page);
            layout->addWidget(new QLabel(QStringLiteral("Options: %1").arg(m_option), page));
            // The tab widget takes over the page, and with it the layout and label that belong to
            // the page. Nothing here may delete them, and they may outlive this OptionPage.
            tabWidget->addTab(page, title);
        }
#else
        (void)tabWidget;
#endif
    }
    void reload() override { rec(QStringLiteral("reload()")); }
    void refresh() override
    {
        rec(QStringLiteral("refresh()"));
        // What the page reads: the dialog's option-page flags.
        if (m_dialog) {
            QStringList flags;
            for (auto it = m_dialog->pageFlags.cbegin(); it != m_dialog->pageFlags.cend(); ++it)
                flags << QStringLiteral("%1=%2").arg(it.key()).arg(it.value() ? QStringLiteral("yes") : QStringLiteral("no"));
            rec(QStringLiteral("flags(%1)").arg(flags.join(QLatin1Char(','))));
        }
    }
    void collect() override { rec(QStringLiteral("collect()")); }
    QString optionText() override
    {
        rec(QStringLiteral("optionText()"));
        return m_option;
    }
    void init() override { rec(QStringLiteral("init()")); }
    void apply() override { rec(QStringLiteral("apply()")); }
    void setDialog(InstrDlg* dialog) override
    {
        rec(QStringLiteral("setDialog()"));
        // Just remembered, for refresh to read later. Passing null ends the reading of flags.
        m_dialog = dialog;
    }
    // Null says that no flags were configured for the page, which differs from a block whose flags
    // are 0. The pointer leads into the page and ends with it.
    const InstrSettings* settingsBlock() override { return m_hasSettings ? &m_settings : nullptr; }

private:
    void rec(const QString& call)
    {
        // The page is held by its user and may outlive the host. The QPointer is null by then, and
        // the call simply goes unrecorded.
        if (m_host)
            m_host->recordCall(m_caller, QStringLiteral("OptionPage%1::").arg(m_index) + call);
    }
    QPointer<QVHost> m_host;
    QString m_caller;
    int m_index;
    QString m_option;
    bool m_hasSettings;
    InstrSettings m_settings; // the page's own block: header word 0 as configured, defaults otherwise
    // Not owned and not cleared by itself when the dialog goes away, so the dialog must exist
    // whenever refresh is called, or be replaced through setDialog first.
    InstrDlg* m_dialog = nullptr;
};

// Makes option pages from what the project has configured. The record calls of a page are filed
// under the same caller as this service.
class InstrumentExService : public QViInstrumentEx, public ServiceCommon {
public:
    InstrumentExService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViInstrumentEx") {}
    SERVICE_UNKNOWN(QViInstrumentEx)
    QViOptionPage* makeOptionPage(int index, QWidget*, int flags) override
    {
        rec(QStringLiteral("makeOptionPage(%1,%2)").arg(index).arg(flags));
        // Without a configured page the caller gets null. The index is a key into the configured
        // pages and is not checked against the list of instruments.
        if (!project().optionPages.contains(index))
            return nullptr;
        // Each call makes a new page and keeps no pointer to it, so the caller is responsible for
        // it. Whether flags exist is passed separately, because value() gives 0 for a missing
        // entry and 0 may also be configured. The flags argument of the call does not reach the
        // page.
        return new OptionPage(host, caller, index, project().optionPages.value(index),
                              project().optionPageFlags.contains(index), project().optionPageFlags.value(index));
    }
};

class InstrumentManipService : public QViInstrumentManip, public ServiceCommon {
public:
    InstrumentManipService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViInstrumentManip") {}
    SERVICE_UNKNOWN(QViInstrumentManip)
    QString resolveName(const QString& text) override
    {
        rec(QStringLiteral("resolveName(%1)").arg(text));
        const QString bare = text.section(QStringLiteral(" ["), 0, 0).trimmed();
        for (const Instrument& i : project().instruments)
            if (i.name.compare(bare, Qt::CaseInsensitive) == 0)
                return i.name;
        // An unknown name is not an error; it comes back without its bracketed part and the blanks
        // around it.
        return bare;
    }
    QString preferredInstrument(int flag) override
    {
        rec(QStringLiteral("preferredInstrument(%1)").arg(flag));
        return project().preferred;
    }
};

// Shows nothing itself. Each request ends in note(), which leaves it in the call record and in the
// registry's viewer list.
class Zur2Service : public QViZUR2, public ServiceCommon {
public:
    Zur2Service(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViZUR2") {}
    SERVICE_UNKNOWN(QViZUR2)
    int show(const QString& applicationId, bool failingNetsOnly, bool failingVectorsOnly) override
    {
        return note(QStringLiteral("show"), {applicationId, yes(failingNetsOnly), yes(failingVectorsOnly)});
    }
    int showInfrastructure(const QString& applicationId) override
    {
        return note(QStringLiteral("showInfrastructure"), {applicationId});
    }
    int showTester(const QString& applicationId, bool failingNetsOnly, bool failingVectorsOnly) override
    {
        return note(QStringLiteral("showTester"), {applicationId, yes(failingNetsOnly), yes(failingVectorsOnly)});
    }
    int showInfrastructureTester(const QString& applicationId) override
    {
        return note(QStringLiteral("showInfrastructureTester"), {applicationId});
    }
    int visualize(const QString& applicationId, bool notTester) override
    {
        return note(QStringLiteral("visualize"), {applicationId, yes(notTester)});
    }

private:
    int note(const QString& op, const QStringList& args)
    {
        // The same arguments feed both the text and the viewer entry, so the two agree. For
        // application A with true and false, show is recorded as "QViZUR2::show(A,true,false)".
        // The result is 1 whatever the arguments are.
        rec(op + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')'));
        registry().viewers.append({serviceName, op, args});
        return 1;
    }
};

// One body serves two interfaces with the same methods, and the interface's own name goes to
// ServiceCommon, so records and viewer entries still tell them apart. ServiceCommon does not
// depend on the template parameter, which is why its members can be used here without "this->".
template <class Iface>
class BsdService : public Iface, public ServiceCommon {
public:
    BsdService(QVHost* h, const QString& c) : ServiceCommon(h, c, Iface::iid()) {}
    SERVICE_UNKNOWN(Iface)
    int open(const QString& applicationId, int flag) override
    {
        return note(QStringLiteral("open"), {applicationId, QString::number(flag)});
    }
    int openTester(const QString& applicationId) override { return note(QStringLiteral("openTester"), {applicationId}); }
    void close() override
    {
        rec(QStringLiteral("close()"));
        // Noted even when diagnostics are marked unavailable, since this call does not go through
        // note().
        registry().viewers.append({serviceName, QStringLiteral("close"), {}});
    }

private:
    int note(const QString& op, const QStringList& args)
    {
        rec(op + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')'));
        // The switch in the registry makes both open calls answer 0. The request has been recorded
        // by then but gets no viewer entry.
        if (registry().diagnosticsUnavailable)
            return 0;
        registry().viewers.append({serviceName, op, args});
        // The result is the length of the viewer list after the new entry, so it is above 0. With
        // two entries already there it is 3. The list is shared with the other services that note
        // viewers, and close adds to it too, so the numbers need not follow one another.
        return static_cast<int>(registry().viewers.size());
    }
};

// Keeps pairs of receiver and event in the registry. One receiver may hold several events, and
// unsubscribeAll ends them together.
class SubscribeService : public QViSubscribe, public ServiceCommon {
public:
    SubscribeService(QVHost* h, const QString& c) : ServiceCommon(h, c, "QViSubscribe") {}
    SERVICE_UNKNOWN(QViSubscribe)
    void subscribe(QObject* receiver, int event) override
    {
        rec(QStringLiteral("subscribe(%1)").arg(event));
        if (!receiver)
            return;
        for (const auto& sub : std::as_const(registry().subscriptions))
            if (sub.first == receiver && sub.second == event)
                return; // a repeated subscription counts once
        registry().subscriptions.append({QPointer<QObject>(receiver), event});
    }
    void unsubscribeAll(QObject* receiver, int flag) override
    {
        rec(QStringLiteral("unsubscribeAll(%1)").arg(flag));
        auto& subs = registry().subscriptions;
        // Also clears out entries whose receiver no longer exists. Erasing returns the entry that
        // follows, so the step forward is made only when nothing was erased; a fixed step in the
        // loop head would skip the neighbour of each erased entry. With a null receiver, just the
        // entries without a living receiver go.
        for (auto it = subs.begin(); it != subs.end();)
            it = (it->first.isNull() || it->first == receiver) ? subs.erase(it) : it + 1;
    }
};

// Gives all services the same function signature, so they can stand in one table.
template <class Service, class Iface>
QViUnknown* make(QVHost* host, const QString& caller)
{
    // The conversion goes by way of the interface, so the pointer returned belongs to the
    // interface part of the object, the one the caller asked for by name. The object already
    // carries the caller's reference.
    return static_cast<Iface*>(new Service(host, caller));
}

} // namespace

// Creates the service for a name, or returns null if the name is unknown. The names are compared
// exactly, including case. The caller must release the result once.
QViUnknown* makeService(QVHost* host, const QString& name, const QString& caller)
{
    using Maker = QViUnknown* (*)(QVHost*, const QString&);
    // Built at the first lookup and kept from then on. A new service needs a line here, and its
    // key should match the name its class passes to ServiceCommon, or its records would show a
    // different name from the one asked for.
    static const QHash<QString, Maker> makers = {
        {QStringLiteral("QViMain"), &make<MainService, QViMain>},
        {QStringLiteral("QViMainEx"), &make<MainExService, QViMainEx>},
        {QStringLiteral("QViMainProject"), &make<MainProjectService, QViMainProject>},
        {QStringLiteral("QViMainLogview"), &make<LogviewService, QViMainLogview>},
        {QStringLiteral("QViMainJob"), &make<JobService, QViMainJob>},
        {QStringLiteral("QViMainProcess"), &make<ProcessService, QViMainProcess>},
        {QStringLiteral("QViMainProcessAdv"), &make<ProcessAdvService, QViMainProcessAdv>},
        {QStringLiteral("QViMainViewEx"), &make<ViewExService, QViMainViewEx>},
        {QStringLiteral("QViMainView"), &make<MainViewService, QViMainView>},
        {QStringLiteral("QViMainMenuEx"), &make<MainMenuExService, QViMainMenuEx>},
        {QStringLiteral("QViMainProjectEx"), &make<MainProjectExService, QViMainProjectEx>},
        {QStringLiteral("QViVersion"), &make<VersionService, QViVersion>},
        {QStringLiteral("QViMainJobEx"), &make<JobExService, QViMainJobEx>},
        {QStringLiteral("QViPathAdmin"), &make<PathAdminService, QViPathAdmin>},
        {QStringLiteral("QViDatabase"), &make<DatabaseService, QViDatabase>},
        {QStringLiteral("QViDatabaseManager"), &make<DatabaseManagerService, QViDatabaseManager>},
        {QStringLiteral("QViTypeInfo"), &make<TypeInfoService, QViTypeInfo>},
        {QStringLiteral("QViTypeActions"), &make<TypeActionsService, QViTypeActions>},
        {QStringLiteral("QViWhatsThis"), &make<WhatsThisService, QViWhatsThis>},
        {QStringLiteral("QViInstrument"), &make<InstrumentService, QViInstrument>},
        {QStringLiteral("QViInstrumentEx"), &make<InstrumentExService, QViInstrumentEx>},
        {QStringLiteral("QViInstrumentManip"), &make<InstrumentManipService, QViInstrumentManip>},
        {QStringLiteral("QViZUR2"), &make<Zur2Service, QViZUR2>},
        {QStringLiteral("QViBSD"), &make<BsdService<QViBSD>, QViBSD>},
        {QStringLiteral("QViBSDI"), &make<BsdService<QViBSDI>, QViBSDI>},
        {QStringLiteral("QViSubscribe"), &make<SubscribeService, QViSubscribe>},
    };
    // A name that is not in the table gives a null function pointer, which the next line turns
    // into a null service.
    const Maker maker = makers.value(name);
    return maker ? maker(host, caller) : nullptr;
}

// Makes a type known at its first mention. The first caller becomes its module and later callers
// do not change that; only setTypeModule replaces it.
void HostRegistry::noteType(const QString& typeKey, const QString& module)
{
    if (!typeOrder.contains(typeKey))
        typeOrder.append(typeKey);
    // Tested apart from the order list, so a module already set is kept whatever the list says.
    if (!typeModules.contains(typeKey))
        typeModules.insert(typeKey, module);
}

} // namespace qvhost
