#include "hostinternal.h"
#include "jobrunner.h"

#include <algorithm>
#include <istorn/qvrecords.h>
#include <kelmont/qvidentifiers.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QDomDocument>
#include <QMimeData>
#include <QElapsedTimer>
#include <QEvent>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <qvplatform/savefile.h>

#include <cstdio>
#include <functional>

#include <QMetaMethod>

#ifdef QVHOST_WITH_GUI
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QScrollBar>
#include <QToolTip>
#include <QHelpEvent>
#include <QTreeView>
#include <QLayout>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMoveEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QWidget>
#endif

namespace qvhost {

struct ModuleContextHolder {
    ModuleContext context;
};

// The host as the records see it: project path, boards, nets and memory offers.
class RecordHostAdapter : public QVRecordHost, public QVMemoryOfferSource {
public:
    explicit RecordHostAdapter(QVHost* host) : m_host(host) {}
    QString projectPath() override { return m_host->projectPath(); }
    QStringList boardIds() override
    {
        QStringList ids;
        for (const auto& b : m_host->projectData()->boards)
            ids.append(b->m_id);
        return ids;
    }
    int board(const QString& boardId, QViBoard** out) override
    {
        HostBoard* b = m_host->projectData()->board(boardId);
        if (!b || !out)
            return QVInterface::QViResultNotAvailable;
        b->addRef();
        *out = b;
        return QVInterface::QViResultOk;
    }
    // The identifiers of the nets connected to a net: the net itself, then its aliases (a name
    // without a board lies on the net's board).
    QStringList netAliases(const QString& netId) override
    {
        const QVNetIdentifier id = QVNetIdentifier::fromString(netId);
        for (const auto& b : m_host->projectData()->boards)
            if (id.getBoard().isEmpty() || b->m_id == id.getBoard())
                for (const NetInfo& n : b->nets)
                    if (n.name == id.getNet()) {
                        QStringList ids{QVNetIdentifier(b->m_id, n.name).toString()};
                        for (const QString& alias : n.aliases)
                            ids.append(alias.contains(QLatin1Char('.')) ? alias
                                                                        : QVNetIdentifier(b->m_id, alias).toString());
                        return ids;
                    }
        return {};
    }
    bool netReachedByScan(const QVNetIdentifier& net) override
    {
        HostBoard* b = m_host->projectData()->board(net.getBoard());
        if (!b)
            return false;
        for (const NetInfo& n : b->nets)
            if (n.name == net.getNet())
                return n.bscan;
        return false;
    }
    bool netDesign(const QVNetIdentifier& net, QVNetDesign& out) override
    {
        HostBoard* b = m_host->projectData()->board(net.getBoard());
        if (!b)
            return false;
        for (const NetInfo& n : b->nets)
            if (n.name == net.getNet()) {
                out.state = n.state;
                out.signalType = n.signalType;
                out.controllability = n.controllability;
                return true;
            }
        return false;
    }
    void recordUpdated(QViApplication* record) override
    {
        m_host->recordCall(QStringLiteral("record"), QStringLiteral("updated(%1)").arg(record->getApplicationId()));
        m_host->registryData()->recordUpdates.append(record->getApplicationId());
    }
    void recordInfo(QViApplication* record, const QString& text) override
    {
        m_host->log(QStringLiteral("Output"), QStringLiteral("Info %1: %2").arg(record->getApplicationId(), text));
    }
    void recordMessage(QViApplication* record, bool error, const QString& text) override
    {
        m_host->log(QStringLiteral("Output"), QStringLiteral("%1 %2: %3")
                                                   .arg(error ? QStringLiteral("Error") : QStringLiteral("Warning"),
                                                        record->getApplicationId(), text));
    }
    QVMemoryOfferList memoryOffers() override
    {
        QVMemoryOfferList all;
        for (const auto& b : m_host->projectData()->boards)
            all += b->offers;
        return all;
    }

private:
    QVHost* m_host;
};

// ---- boards and test configurations ---------------------------------------------------------

QViResult HostBoard::queryInterface(const QString& name, void** out)
{
    if (out && name == QLatin1String(QViBoard::iid())) {
        addRef();
        *out = static_cast<QViBoard*>(this);
        return QVInterface::QViResultOk;
    }
    return QVInterface::QViResultNotAvailable;
}

Part* HostBoard::part(const QString& deviceName, int flag)
{
    if (m_host)
        m_host->recordCall(QStringLiteral("board"), QStringLiteral("QViBoard::part(%1,%2)").arg(deviceName).arg(flag));
    for (const auto& p : parts)
        if (p->getName() == deviceName)
            return p.get();
    return nullptr;
}

QStringList HostBoard::partNames()
{
    QStringList names;
    for (const auto& p : parts)
        names.append(p->getName());
    return names;
}

QStringList HostBoard::netNames()
{
    QStringList names;
    for (const NetInfo& n : nets)
        names.append(n.name);
    return names;
}

TestConfiguration::~TestConfiguration()
{
    if (m_record) {
        if (auto* r = dynamic_cast<QVApplication*>(m_record))
            r->attachTestConfiguration(nullptr);
        QViApplication* r = m_record;
        m_record = nullptr;
        r->release();
    }
}

QViResult TestConfiguration::queryInterface(const QString& name, void** out)
{
    if (out && name == QLatin1String(QViTestConfiguration::iid())) {
        addRef();
        *out = static_cast<QViTestConfiguration*>(this);
        return QVInterface::QViResultOk;
    }
    return QVInterface::QViResultNotAvailable;
}

int TestConfiguration::configApplication(int index, QViApplication** out)
{
    m_host->recordCall(QStringLiteral("cfg ") + m_id, QStringLiteral("configApplication(%1)").arg(index));
    if (!out || index < 0 || !m_record)
        return QVInterface::QViResultNotAvailable;
    m_record->addRef();
    *out = m_record;
    return QVInterface::QViResultOk;
}

bool TestConfiguration::addApplication(QViApplication* record, int flag)
{
    const QString cls = record ? record->getClassName() : QString();
    m_host->recordCall(QStringLiteral("cfg ") + m_id, QStringLiteral("addApplication(%1,%2)").arg(cls).arg(flag));
    if (!record || refuses || m_record || (!accepts.isEmpty() && !accepts.contains(cls)) ||
        !QVHost::idPathFault(record->getApplicationId()).isEmpty())
        return false;
    m_record = record;
    if (auto* r = dynamic_cast<QVApplication*>(record))
        r->attachTestConfiguration(this);
    return true;
}

QViApplication* TestConfiguration::takeApplication()
{
    m_host->recordCall(QStringLiteral("cfg ") + m_id, QStringLiteral("takeApplication()"));
    QViApplication* r = m_record;
    m_record = nullptr;
    recordModule.clear();
    if (auto* a = dynamic_cast<QVApplication*>(r))
        a->attachTestConfiguration(nullptr);
    return r;
}

void TestConfiguration::dropApplication()
{
    m_host->recordCall(QStringLiteral("cfg ") + m_id, QStringLiteral("dropApplication()"));
    if (QViApplication* r = takeApplication())
        r->release();
}

QStringList renameSteps(const QStringList& groups, const QStringList& oldNames, const QStringList& newNames)
{
    const int n = static_cast<int>(std::min(oldNames.size(), newNames.size()));
    auto renamed = [&](int i) { return !newNames[i].isEmpty() && newNames[i] != oldNames[i]; };
    auto group = [&](int i) { return groups.value(i); };
    bool clash = false;
    for (int i = 0; i < n && !clash; ++i)
        for (int j = 0; j < n && !clash; ++j)
            clash = i != j && renamed(i) && renamed(j) && newNames[i] == oldNames[j] && group(i) == group(j);
    QStringList steps;
    if (!clash)
        return steps;
    for (int i = 0; i < n; ++i)
        steps.append(renamed(i) ? QStringLiteral("%1~%2").arg(oldNames[i]).arg(i) : oldNames[i]);
    return steps;
}

TestConfiguration* HostProject::config(const QString& id) const
{
    for (const auto& c : configs)
        if (c->m_id == id)
            return c.get();
    return nullptr;
}

HostBoard* HostProject::board(const QString& id) const
{
    for (const auto& b : boards)
        if (b->m_id == id)
            return b.get();
    return nullptr;
}

TestConfiguration* HostProject::configOfApplication(const QString& applicationId) const
{
    for (const auto& c : configs)
        if (c->m_record && c->m_record->getApplicationId() == applicationId)
            return c.get();
    TestConfiguration* c = config(applicationId);
    return c && c->m_record ? c : nullptr;
}

QList<TestConfiguration*> HostProject::configsWithRecords() const
{
    QList<TestConfiguration*> list;
    for (const auto& c : configs)
        if (c->m_record)
            list.append(c.get());
    return list;
}

// ---- the host -------------------------------------------------------------------------------

QVHost::QVHost()
    : m_project(std::make_unique<HostProject>()), m_registry(std::make_unique<HostRegistry>()),
      m_recordHost(std::make_unique<RecordHostAdapter>(this)), m_ownContext(std::make_unique<ModuleContextHolder>())
{
    m_jobs = std::make_unique<JobRunner>(this);
    m_ownContext->context = {this, QStringLiteral("test")};
    QVApplication::setRecordHost(m_recordHost.get());
    QVMemoryBase::setOfferSource(m_recordHost.get());
}

QVHost::~QVHost()
{
    m_jobs.reset();
#ifdef QVHOST_WITH_GUI
    // The windows the host took over run code of the modules that made them: they go first.
    for (const HostView& v : std::as_const(m_registry->views))
        if (v.guard)
            delete v.window;
    m_registry->views.clear();
    delete m_mainWindow;
    m_mainWindow = nullptr;
#endif
    // Records may call back into the host while they go; the project goes first.
    m_project->configs.clear();
    for (int i = static_cast<int>(m_modules.size()) - 1; i >= 0; --i)
        delete m_modules[i];
    m_modules.clear();
    m_project.reset();
    if (QVApplication::recordHost() == m_recordHost.get())
        QVApplication::setRecordHost(nullptr);
    QVMemoryBase::setOfferSource(nullptr);
}

void QVHost::record(const QString& caller, const QString& call)
{
    m_calls.append(caller + QStringLiteral(": ") + call);
}

void QVHost::writeLog(const QString& page, const QString& text)
{
    if (!m_registry->logs.contains(page))
        m_registry->logOrder.append(page);
    m_registry->logs[page].append(text);
    if (m_registry->echo)
        std::printf("%s: %s\n", page.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

bool QVHost::loadPlugin(const QString& path)
{
    auto module = std::make_unique<HostModule>();
    if (!module->library.load(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString())) {
        m_lastError = QString::fromStdString(module->library.errorText());
        return false;
    }
    using Hook = void (*)(void*, QViCreateProc);
    using Factory = QViClassFactory* (*)();
    auto hook = module->library.resolveFunction<Hook>("__QViInstallCreateHook__");
    auto factory = module->library.resolveFunction<Factory>("getFactory");
    if (!hook || !factory) {
        m_lastError = QString::fromStdString(module->library.errorText());
        return false;
    }
    QString name = QFileInfo(path).fileName();
    if (name.startsWith(QLatin1String("lib")))
        name.remove(0, 3);
    const int so = name.indexOf(QLatin1String(".so"));
    if (so > 0)
        name.truncate(so);
    if (moduleNames().contains(name, Qt::CaseInsensitive)) {
        m_lastError = QStringLiteral("module %1 is loaded already").arg(name);
        return false;
    }
    module->name = name;
    module->context = {this, name};
    hook(&module->context, &QVHost::createProc);
    module->factory = factory();
    if (!module->factory) {
        m_lastError = QStringLiteral("%1: getFactory gave no factory").arg(name);
        return false;
    }
    m_modules.append(module.release());
    return true;
}

int QVHost::loadPlugins(const QString& folder)
{
    int n = 0;
    const QStringList files =
        QDir(folder).entryList({QStringLiteral("lib*.so")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& f : files) {
        if (loadPlugin(QDir(folder).filePath(f)))
            ++n;
        else
            m_registry->loadFailures.append(QStringLiteral("%1: %2").arg(f, m_lastError));
    }
    return n;
}

QStringList QVHost::loadFailures() const
{
    return m_registry->loadFailures;
}

QStringList QVHost::moduleNames() const
{
    QStringList names;
    for (const HostModule* m : m_modules)
        names.append(m->name);
    return names;
}

QString QVHost::defaultPluginFolder()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../plugins");
    return QDir(dir).exists() ? QDir::cleanPath(dir) : QString();
}

QViResult QVHost::moduleInterface(const QString& module, const QString& name, void** out)
{
    // Module names compare without regard to case.
    for (HostModule* m : m_modules)
        if (m->name.compare(module, Qt::CaseInsensitive) == 0)
            return m->factory->createInstance(name, out);
    return QVInterface::QViResultNotAvailable;
}

int QVHost::registerModules()
{
    int n = 0;
    for (HostModule* m : m_modules) {
        void* p = nullptr;
        if (m->factory->createInstance(QStringLiteral("QViStartup"), &p) == QVInterface::QViResultOk && p) {
            auto* startup = static_cast<QViStartup*>(p);
            startup->registerTypes();
            startup->release();
            ++n;
        }
    }
    return n;
}

void* QVHost::moduleManagerOf(const QString& module) const
{
    for (HostModule* m : m_modules)
        if (m->name.compare(module, Qt::CaseInsensitive) == 0)
            return &m->context;
    return nullptr;
}

void* QVHost::hostManager() const
{
    return &m_ownContext->context;
}

QViResult QVHost::createProc(void* moduleManager, const QString& name, void** out, const QString& moduleName)
{
    auto* ctx = static_cast<ModuleContext*>(moduleManager);
    if (!ctx || !ctx->host || !out)
        return QVInterface::QViResultNotAvailable;
    QVHost* host = ctx->host;
    ++host->m_lookups;
    if (!moduleName.isEmpty()) {
        host->record(ctx->caller, QStringLiteral("lookup %1 in %2").arg(name, moduleName));
        return host->moduleInterface(moduleName, name, out);
    }
    host->record(ctx->caller, QStringLiteral("lookup ") + name);
    if (host->m_refused.contains(name))
        return QVInterface::QViResultNotAvailable;
    QViUnknown* service = makeService(host, name, ctx->caller);
    if (!service)
        return QVInterface::QViResultNotAvailable;
    ++host->m_granted;
    *out = service;
    return QVInterface::QViResultOk;
}

QViResult QVHost::service(const QString& name, void** out)
{
    return createProc(hostManager(), name, out, QString());
}

int QVHost::outstandingReferences() const
{
    int n = 0;
    for (const Counted* s : std::as_const(m_registry->services))
        n += s->refs;
    for (const auto& c : m_project->configs)
        n += c->refs;
    for (const auto& b : m_project->boards)
        n += b->refs;
    return n;
}

void QVHost::refuseService(const QString& name, bool refuse)
{
    m_refused.removeAll(name);
    if (refuse)
        m_refused.append(name);
}

// ---- simple project state -------------------------------------------------------------------

QString QVHost::projectPath() const { return m_project->path; }
void QVHost::setProjectPath(const QString& path) { m_project->path = path; }
QString QVHost::projectVersion() const { return m_project->version; }
void QVHost::setProjectVersion(const QString& version) { m_project->version = version; }
void QVHost::setLoadedVersion(const QString& version) { m_project->loadedVersion = version; }
void QVHost::setSetting(const QString& key, const QString& value) { m_project->settings.insert(key, value); }
QString QVHost::setting(const QString& key) const { return m_project->settings.value(key); }
void QVHost::setProjectValue(const QString& key, const QString& value) { m_project->projectValues.insert(key, value); }
QString QVHost::projectValue(const QString& key) const { return m_project->projectValues.value(key); }
void QVHost::setEdition(int edition) { m_project->edition = edition; }
int QVHost::edition() const { return m_project->edition; }
void QVHost::setCurrentApplication(const QString& id) { m_project->current = id; }
QString QVHost::currentApplication() const { return m_project->current; }

QStringList QVHost::testConfigurationIds() const
{
    QStringList ids;
    for (const auto& c : m_project->configs)
        ids.append(c->m_id);
    return ids;
}

QString QVHost::idPathFault(const QString& id)
{
    if (id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')))
        return QStringLiteral("it holds a path separator");
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return QStringLiteral("it names a folder of a path");
    if (id.size() >= 2 && id.at(1) == QLatin1Char(':') && id.at(0).isLetter() && id.at(0).unicode() < 128)
        return QStringLiteral("it begins with a drive");
    return QString();
}

bool QVHost::createTestConfiguration(const QString& id)
{
    if (id.isEmpty() || !idPathFault(id).isEmpty())
        return false;
    if (!m_project->config(id))
        m_project->configs.push_back(std::make_unique<TestConfiguration>(this, id));
    return true;
}

void QVHost::setConfigurationRefuses(const QString& id, bool refuses)
{
    if (TestConfiguration* c = m_project->config(id))
        c->refuses = refuses;
}

void QVHost::setConfigurationAccepts(const QString& id, const QStringList& classes)
{
    if (TestConfiguration* c = m_project->config(id))
        c->accepts = classes;
}

QViApplication* QVHost::record(const QString& configurationId) const
{
    TestConfiguration* c = m_project->config(configurationId);
    return c ? c->m_record : nullptr;
}

bool QVHost::addRecord(const QString& configurationId, QViApplication* record)
{
    TestConfiguration* c = m_project->config(configurationId);
    return c && c->addApplication(record, 0);
}

QList<Instrument> QVHost::instruments() const { return m_project->instruments; }
void QVHost::addInstrument(const Instrument& instrument) { m_project->instruments.append(instrument); }
void QVHost::setInstrumentValue(const QString& key, const QString& value) { m_project->instrumentValues.insert(key, value); }
QString QVHost::instrumentValue(const QString& key) const { return m_project->instrumentValues.value(key); }
void QVHost::setPreferredInstrument(const QString& name) { m_project->preferred = name; }

void QVHost::setOptionPageText(int index, const QString& optionText)
{
    if (optionText.isEmpty())
        m_project->optionPages.remove(index);
    else
        m_project->optionPages.insert(index, optionText);
}

QMap<int, QString> QVHost::optionPages() const { return m_project->optionPages; }
void QVHost::setOptionPageFlags(int index, unsigned flags) { m_project->optionPageFlags.insert(index, flags); }
void QVHost::clearOptionPageFlags(int index) { m_project->optionPageFlags.remove(index); }

QVariant QVHost::typeProperty(const QString& typeKey, const QString& name) const
{
    return m_registry->typeProperties.value(typeKey).value(name);
}
QStringList QVHost::typeKeys() const { return m_registry->typeOrder; }
QString QVHost::typeDisplayName(const QString& typeKey) const { return m_registry->typeNames.value(typeKey); }
QString QVHost::moduleOfType(const QString& typeKey) const { return m_registry->typeModules.value(typeKey); }
QStringList QVHost::typeActions(const QString& typeKey) const { return m_registry->typeActions.value(typeKey); }
QStringList QVHost::helpRegistrations() const { return m_registry->help; }
#ifdef QVHOST_WITH_GUI
QImage QVHost::typeIcon(const QString& typeKey) const { return m_registry->typeIcons.value(typeKey); }
#endif
QStringList QVHost::logPage(const QString& page) const { return m_registry->logs.value(page); }
QStringList QVHost::logPageNames() const { return m_registry->logOrder; }
void QVHost::setEchoLog(bool on) { m_registry->echo = on; }
QList<ViewerCall> QVHost::viewerCalls() const { return m_registry->viewers; }
void QVHost::setDiagnosticsUnavailable(bool on) { m_registry->diagnosticsUnavailable = on; }

namespace {

struct DragPin {
    QString part;
    QString number;
    QString id;
};

QList<DragPin> dragPins(const HostProject* project, const QString& board, const QStringList& pins)
{
    const HostBoard* b = project ? project->board(board) : nullptr;
    QList<DragPin> list;
    for (const QString& text : pins) {
        const int dot = text.lastIndexOf(QLatin1Char('.'));
        DragPin pin{text.left(dot), text.mid(dot + 1), QString()};
        DesignPinRecord record;
        if (b && b->design.pinRecord(pin.part, QString(), pin.number, record))
            pin.id = record.secondText;
        list.append(pin);
    }
    return list;
}

} // namespace

QMimeData* QVHost::projectViewDrag(const QString& applicationId, const QString& board, const QStringList& pins) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << applicationId;
    for (const DragPin& pin : dragPins(m_project.get(), board, pins))
        out << qint32(8) << board << pin.part << pin.number << pin.id;
    out << qint32(0);
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("QVProjectDrag"), bytes);
    return mime;
}

QMimeData* QVHost::pinViewDrag(const QString& applicationId, const QString& board, const QStringList& pins, int type,
                               qint32 count) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << applicationId << board << qint32(type);
    QList<DragPin> list = dragPins(m_project.get(), board, pins);
    if (type == 16)
        out << (count < 0 ? qint32(list.size()) : count);
    else
        list = list.mid(0, 1);
    for (const DragPin& pin : list)
        out << pin.part << pin.number << pin.id;
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("x-pin"), bytes);
    return mime;
}

void QVHost::notify(int event, const QList<QStringList>& lists)
{
    for (const auto& s : std::as_const(m_registry->subscriptions))
        if (s.first && s.second == event)
            QCoreApplication::postEvent(s.first, new QVHostEvent(event, lists));
}

// ---- project tree -----------------------------------------------------------------------------

QList<ProjectItem> QVHost::projectItems() const
{
    QList<ProjectItem> list;
    for (const TreeItem& t : std::as_const(m_registry->items))
        list.append(t.item);
    return list;
}

QList<ItemAction> QVHost::itemActions() const
{
    return m_registry->itemActions;
}

QStringList QVHost::projectTreeLines() const
{
    QStringList lines;
    for (const TreeItem& t : std::as_const(m_registry->items)) {
        const ProjectItem& i = t.item;
        lines.append(QStringLiteral("item %1 %2 %3:%4 '%5' %6")
                         .arg(i.id)
                         .arg((QStringList{i.parentNode} + i.path).join(QLatin1Char('/')), i.module, i.itemType, i.text,
                              i.iconText));
    }
    for (const ItemAction& a : std::as_const(m_registry->itemActions))
        lines.append(QStringLiteral("action %1:%2 %3 '%4'").arg(a.module, a.itemType, a.commandId, a.text));
    return lines;
}

QString QVHost::itemStatus(const QString& applicationId) const
{
    return m_registry->itemStatus.value(applicationId);
}

bool QVHost::isExecuting() const
{
    return m_registry->executing;
}

bool QVHost::waitWhileExecuting(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_registry->executing && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !m_registry->executing;
}

void QVHost::selectionChanged()
{
    for (HostModule* m : std::as_const(m_modules)) {
        void* p = nullptr;
        if (m->factory->createInstance(QStringLiteral("QViStartup"), &p) == QVInterface::QViResultOk && p) {
            auto* startup = static_cast<QViStartup*>(p);
            startup->selectionChanged();
            startup->release();
        }
    }
}

void QVHost::addProjectItemsOfModules()
{
    m_registry->items.clear();
    m_registry->itemActions.clear();
    for (TestConfiguration* c : m_project->configsWithRecords()) {
        const QString id = c->m_record->getApplicationId();
        for (HostModule* m : std::as_const(m_modules)) {
            void* p = nullptr;
            if (m->factory->createInstance(QStringLiteral("QViProject"), &p) != QVInterface::QViResultOk || !p)
                continue;
            auto* project = static_cast<QViProject*>(p);
            project->addProjectItems(QStringLiteral("Application"), id);
            project->release();
        }
    }
}

#ifdef QVHOST_WITH_GUI
QImage QVHost::itemIcon(int id) const
{
    for (const TreeItem& t : std::as_const(m_registry->items))
        if (t.item.id == id)
            return t.icon;
    return QImage();
}

bool QVHost::triggerAction(const QString& module, const QString& actionId)
{
    selectionChanged();
    void* p = nullptr;
    if (moduleInterface(module, QStringLiteral("QViActions"), &p) != QVInterface::QViResultOk || !p) {
        m_lastError = QStringLiteral("module '%1' has no actions").arg(module);
        return false;
    }
    auto* actions = static_cast<QViActions*>(p);
    QAction* action = actions->action(actionId);
    actions->release();
    if (!action) {
        m_lastError = QStringLiteral("module '%1' has no action '%2'").arg(module, actionId);
        return false;
    }
    if (!action->isEnabled()) {
        m_lastError = QStringLiteral("the action '%2' of module '%1' is disabled").arg(module, actionId);
        return false;
    }
    action->trigger();
    return true;
}

bool QVHost::triggerItemAction(int itemId, const QString& commandId)
{
    for (const TreeItem& t : std::as_const(m_registry->items))
        if (t.item.id == itemId)
            return triggerAction(t.item.module, commandId);
    m_lastError = QStringLiteral("no project item %1").arg(itemId);
    return false;
}

QWidget* QVHost::mainWindow()
{
    if (!m_mainWindow) {
        auto* window = new QMainWindow;
        window->setObjectName(QStringLiteral("qvhostMainWindow"));
        window->setWindowTitle(QStringLiteral("qvhost"));
        m_mainWindow = window;
    }
    return m_mainWindow;
}

QList<QWidget*> QVHost::views() const
{
    QList<QWidget*> list;
    for (const HostView& v : std::as_const(m_registry->views))
        if (v.guard)
            list.append(v.window);
    return list;
}

QWidget* QVHost::activeView() const
{
    if (!m_registry->activeView)
        return nullptr;
    for (const HostView& v : std::as_const(m_registry->views))
        if (v.guard && v.guard == m_registry->activeView)
            return v.window;
    return nullptr;
}

bool QVHost::activateView(QWidget* window)
{
    if (!window || !views().contains(window))
        return false;
    m_registry->activeView = window;
    callViewReceivers(window);
    return true;
}
#endif

void QVHost::callViewReceivers(QWidget* window)
{
    for (const auto& r : std::as_const(m_registry->viewReceivers)) {
        if (!r.first)
            continue;
        QByteArray slot = r.second;
        if (!slot.isEmpty() && (slot[0] == '1' || slot[0] == '2'))
            slot.remove(0, 1);
        const QMetaObject* meta = r.first->metaObject();
        const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(slot.constData()).constData());
        if (index < 0 || meta->method(index).parameterCount() != 1)
            continue;
        QWidget* arg = window;
        void* args[2] = {nullptr, &arg};
        QMetaObject::metacall(r.first, QMetaObject::InvokeMetaMethod, index, args);
    }
}

int QVHost::activeJobs() const { return m_jobs->activeCount(); }
QList<int> QVHost::activeJobIds() const { return m_jobs->activeIds(); }
bool QVHost::cancelJob(int id) { return m_jobs->cancel(id); }
QMap<int, QStringList> QVHost::jobOutputs() const { return m_registry->jobOutputs; }
QMap<int, QStringList> QVHost::jobResults() const { return m_registry->jobResults; }
QMap<int, QVHost::JobEnd> QVHost::jobEnds() const { return m_registry->jobEnds; }
int QVHost::jobsStarted() const { return m_registry->jobsStarted; }
QStringList QVHost::jobStartFailures() const { return m_registry->jobStartFailures; }
int QVHost::runRequests() const { return m_registry->runRequests; }
QStringList QVHost::executableFaults() const { return m_registry->executableFaults; }
QStringList QVHost::recordUpdates() const { return m_registry->recordUpdates; }
int QVHost::executionsShown() const { return m_registry->executionsShown; }
int QVHost::processesStarted() const { return m_registry->processesStarted; }
void QVHost::setRefuseJobs(bool refuse) { m_project->refuseJobs = refuse; }

bool QVHost::waitForJobs(int timeoutMs)
{
    if (m_jobs->activeCount() == 0)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(this, &QVHost::jobEnded, &loop, [this, &loop] {
        if (m_jobs->activeCount() == 0)
            loop.quit();
    });
    timer.start(timeoutMs);
    loop.exec();
    return m_jobs->activeCount() == 0;
}

#ifdef QVHOST_WITH_GUI
namespace {

// Lets the layouts finish before the widget is painted or measured: each layout measures its
// widgets again, the innermost first, so that every parent sees its children's present sizes
// (without an event loop, a size that changed after a layout was activated would stay unseen).
void settleLayouts(QWidget* widget)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QList<QWidget*> laidOut = widget->findChildren<QWidget*>();
    laidOut.prepend(widget);
    const auto depth = [widget](const QWidget* w) {
        int d = 0;
        for (; w && w != widget; w = w->parentWidget())
            ++d;
        return d;
    };
    std::stable_sort(laidOut.begin(), laidOut.end(),
                     [&](const QWidget* a, const QWidget* b) { return depth(a) > depth(b); });
    for (QWidget* w : laidOut) {
        if (QLayout* layout = w->layout()) {
            layout->invalidate();
            layout->activate();
        }
    }
    // A splitter lays its panes out itself, and while its window is hidden only when resized.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget* w : laidOut) {
        if (auto* splitter = qobject_cast<QSplitter*>(w)) {
            QResizeEvent resize(splitter->size(), splitter->size());
            QCoreApplication::sendEvent(splitter, &resize);
        }
    }
}

} // namespace

bool QVHost::saveWidgetPng(QWidget* widget, const QString& file)
{
    if (!widget)
        return false;
    if (widget->size().isEmpty() || !widget->testAttribute(Qt::WA_Resized))
        widget->resize(widget->sizeHint().expandedTo(QSize(200, 100)));
    widget->ensurePolished();
    settleLayouts(widget);
    const QImage image = widget->grab().toImage();
    if (image.isNull())
        return false;
    // The image is made in memory and saved whole: a short write (a full disk) fails the save and
    // leaves the file that was there, and an output that is not a regular file is refused.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    return qvp::saveFileWhole(file, png);
}

namespace {

QString widgetName(const QWidget* w)
{
    return QStringLiteral("%1 %2").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
}

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// A widget that the code names, not one of Qt's own parts (named "qt_...", or the scroll buttons a
// tab bar places, one beside the other, over its edge).
bool ownWidget(const QWidget* w)
{
    return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")) &&
           !qobject_cast<const QTabBar*>(w->parentWidget());
}

} // namespace

namespace {

// Whether an item's, a tab's or a box's own tip shows its whole text.
bool tipHolds(const QString& tip, const QString& text)
{
    return !tip.isEmpty() && tip.contains(text);
}

QString cutLine(const QWidget* w, const QString& text, const QSize& needs, const QSize& has)
{
    return QStringLiteral("cut: %1 '%2' needs %3, has %4").arg(widgetName(w), text, sizeText(needs), sizeText(has));
}

// A label whose text needs more room than it has.
void labelFaults(QLabel* label, QStringList& faults)
{
    const QString text = label->text();
    if (text.isEmpty() || !label->pixmap().isNull())
        return;
    const QSize hint = label->sizeHint();
    const bool cut = label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                       : hint.width() > label->width() || hint.height() > label->height();
    if (cut)
        faults.append(cutLine(label, text, hint, label->size()));
}

// A button whose text does not fit the room its style leaves for it.
void buttonFaults(QAbstractButton* button, QStringList& faults)
{
    const QString text = button->text();
    QSize hint = button->sizeHint();
    QSize room = button->size();
    // A button's hint holds the style's padding and, for a push button, its smallest button (80
    // pixels wide in some styles): the text is whole while it fits the room the style leaves for it
    // (beside the icon or the check indicator).
    QStyle::SubElement contents = QStyle::SE_CustomBase;
    if (qobject_cast<QPushButton*>(button))
        contents = QStyle::SE_PushButtonContents;
    else if (qobject_cast<QCheckBox*>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton*>(button))
        contents = QStyle::SE_RadioButtonContents;
    if (contents != QStyle::SE_CustomBase) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        room = button->style()->subElementRect(contents, &option, button).size();
        const QFontMetrics metrics = button->fontMetrics();
        const bool pushButton = contents == QStyle::SE_PushButtonContents;
        const int icon = pushButton && !button->icon().isNull() ? button->iconSize().width() + 4 : 0;
        hint = QSize(metrics.horizontalAdvance(QString(text).remove(QLatin1Char('&'))) + icon, metrics.height());
    }
    if (!text.isEmpty() && (hint.width() > room.width() || hint.height() > room.height()))
        faults.append(cutLine(button, text, hint, room));
}

// A choice box shows its current text in its edit field, beside the arrow. (A box that elides its
// text where it lacks room, and shows it whole as its tip, says so with the property "elidesText":
// its text is whole when its tip holds it.)
void comboFaults(QComboBox* combo, QStringList& faults)
{
    if (combo->isEditable())
        return;
    const QString text = combo->currentText();
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.currentText = text;
    option.currentIcon = combo->itemIcon(combo->currentIndex());
    option.iconSize = combo->iconSize();
    const QSize room =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).size();
    const int icon = option.currentIcon.isNull() ? 0 : combo->iconSize().width() + 4;
    const QSize hint(combo->fontMetrics().horizontalAdvance(text) + icon, combo->fontMetrics().height());
    // The field is as high as the box's frame leaves it: only its width can cut the text.
    if (!text.isEmpty() && hint.width() > room.width() &&
        !(combo->property("elidesText").toBool() && tipHolds(combo->toolTip(), text)))
        faults.append(cutLine(combo, text, hint, room));
}

// The part of [start, start + size) that lies within [0, end).
int shownPart(int start, int size, int end)
{
    return std::max(0, std::min(start + size, end) - std::max(start, 0));
}

// A column's title is read where the column shows: within its section and within the visible
// table, so a column that the table's edge cuts, or one wholly past it, is cut (unless the section's
// tip holds the title). A row's title needs its section's height (rows scroll past a list's end).
void headerFaults(QHeaderView* header, QStringList& faults)
{
    const QAbstractItemModel* model = header->model();
    const bool horizontal = header->orientation() == Qt::Horizontal;
    const int visibleEnd = horizontal ? header->viewport()->width() : header->viewport()->height();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int i = 0; model && i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        const QString title = model->headerData(i, header->orientation()).toString();
        // A title whose section's tip holds it reads whole when pointed at.
        if (tipHolds(model->headerData(i, header->orientation(), Qt::ToolTipRole).toString(), title))
            continue;
        const int needed = horizontal ? header->fontMetrics().horizontalAdvance(title) + 2 * margin
                                      : header->fontMetrics().height() + 2 * margin;
        const int start = header->sectionViewportPosition(i);
        const int shown = horizontal ? shownPart(start, header->sectionSize(i), visibleEnd) : header->sectionSize(i);
        if (!title.isEmpty() && needed > shown)
            faults.append(QStringLiteral("cut: %1 section %2 '%3' needs %4, has %5")
                              .arg(widgetName(header->parentWidget() ? header->parentWidget() : header))
                              .arg(i)
                              .arg(title)
                              .arg(needed)
                              .arg(shown));
    }
}

// Whether pointing at the shown part of a view's item brings up its whole text as a tip, as the
// view's own tip handling (a delegate, an event filter) answers the pointer: a mark is shown first,
// which stands when the view shows no tip. An item of a row that scrolled past the view's end is
// pointed at as the user would, once scrolled to; the view then goes back to where it was.
bool tipShowsWhole(QAbstractItemView* view, const QModelIndex& index, const QString& text)
{
    QWidget* viewport = view->viewport();
    QScrollBar* across = view->horizontalScrollBar();
    QScrollBar* down = view->verticalScrollBar();
    const int acrossAt = across->value(), downAt = down->value();
    const QRect rect = view->visualRect(index);
    if (rect.top() < 0 || rect.bottom() >= viewport->height()) {
        view->scrollTo(index);
        across->setValue(acrossAt); // only the rows scroll
    }
    const QRect shown = view->visualRect(index).intersected(viewport->rect());
    bool shows = false;
    if (!shown.isEmpty()) {
        const QPoint at = shown.center();
        const QString mark = QStringLiteral("\x01");
        QToolTip::showText(viewport->mapToGlobal(at), mark, viewport);
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &help);
        shows = QToolTip::isVisible() && QToolTip::text() != mark && QToolTip::text().contains(text);
        QToolTip::hideText();
    }
    down->setValue(downAt);
    across->setValue(acrossAt);
    return shows;
}

// What a cell's text, icon and check box need, as the style draws them. A size that the cell asks
// for itself (room around its text) is a wish, not a need: a cell so padded is measured by its
// contents; any other by what its view's delegate asks for.
class CellNeed : public QStyledItemDelegate {
public:
    int width(const QAbstractItemView* view, const QModelIndex& index) const
    {
        if (!index.data(Qt::SizeHintRole).isValid())
            return view->sizeHintForIndex(index).width();
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.widget = view;
        option.font = view->font();
        option.fontMetrics = view->fontMetrics();
        const int small = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
        option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(small, small);
        initStyleOption(&option, index);
        return view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width();
    }
};

// The cells of an item view (tree, list, table, any other) are read where they show: a cell's text,
// icon and check box need the width its delegate asks for, within its column and within the view's
// visible width (a cell the view's edge cuts, or one wholly past it, is cut, as a column title is).
// Rows scroll past a view's end, so only widths count; the rows of collapsed branches, hidden rows
// and columns, and cells that hold a widget of their own (which is read as itself) do not show. A
// cell whose own tip holds its whole text counts as whole. (A view that elides its items' texts
// where they lack room, and shows each whole as its tip, says so with the property "elidesText",
// as a choice box does: there a cell that shows cut is whole when pointing at it brings up its
// whole text.)
void itemViewFaults(QAbstractItemView* view, QStringList& faults)
{
    const bool elides = view->property("elidesText").toBool();
    const QAbstractItemModel* model = view->model();
    auto* tree = qobject_cast<QTreeView*>(view);
    auto* list = qobject_cast<QListView*>(view);
    auto* table = qobject_cast<QTableView*>(view);
    // An icon view wraps its texts below the icons, as tall as they need.
    if (!model || (list && list->viewMode() != QListView::ListMode))
        return;
    const auto rowHidden = [&](int row, const QModelIndex& parent) {
        return (tree && tree->isRowHidden(row, parent)) || (list && list->isRowHidden(row)) ||
               (table && table->isRowHidden(row));
    };
    const auto columnHidden = [&](int column) {
        return (tree && tree->isColumnHidden(column)) || (list && column != list->modelColumn()) ||
               (table && table->isColumnHidden(column));
    };
    const int visibleEnd = view->viewport()->width();
    const CellNeed need;
    constexpr int kListed = 10; // the first cut items are named, the rest counted
    int cut = 0;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            if (rowHidden(row, parent))
                continue;
            for (int column = 0; column < model->columnCount(parent); ++column) {
                if (columnHidden(column))
                    continue;
                const QModelIndex index = model->index(row, column, parent);
                const QString text = index.data(Qt::DisplayRole).toString();
                const QRect rect = view->visualRect(index);
                if (text.isEmpty() || !rect.isValid() || view->indexWidget(index) ||
                    tipHolds(index.data(Qt::ToolTipRole).toString(), text))
                    continue;
                const int needed = need.width(view, index);
                const int shown = shownPart(rect.x(), rect.width(), visibleEnd);
                if (needed <= shown || (elides && tipShowsWhole(view, index, text)))
                    continue;
                if (++cut <= kListed)
                    faults.append(QStringLiteral("cut: %1 item '%2' (row %3, column %4) needs %5, has %6")
                                      .arg(widgetName(view), text)
                                      .arg(row)
                                      .arg(column)
                                      .arg(needed)
                                      .arg(shown));
            }
            const QModelIndex first = model->index(row, 0, parent);
            if (tree && model->hasChildren(first) && tree->isExpanded(first))
                walk(first);
        }
    };
    walk(view->rootIndex());
    if (cut > kListed)
        faults.append(QStringLiteral("cut: %1 and %2 more items").arg(widgetName(view)).arg(cut - kListed));
}

// A tab's title, with its icon, needs the room its style gives a tab, within the tab and within the
// visible bar: a tab that is elided, or that the bar's edge cuts or hides, is cut. A bar with scroll
// buttons shows a tab once it is scrolled to: such a tab is whole when it holds its title and fits
// the bar between the buttons. A tab whose tip holds its whole title counts as whole.
void tabBarFaults(QTabBar* bar, QStringList& faults)
{
    const bool horizontal = bar->shape() == QTabBar::RoundedNorth || bar->shape() == QTabBar::RoundedSouth ||
                            bar->shape() == QTabBar::TriangularNorth || bar->shape() == QTabBar::TriangularSouth;
    const int space = bar->style()->pixelMetric(horizontal ? QStyle::PM_TabBarTabHSpace : QStyle::PM_TabBarTabVSpace,
                                                nullptr, bar);
    const int length = horizontal ? bar->width() : bar->height();
    // The room between the scroll buttons, when the bar shows them.
    int buttons = 0;
    for (QToolButton* button : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (button->isVisibleTo(bar))
            buttons += horizontal ? button->width() : button->height();
    const bool scrolls = bar->usesScrollButtons() && buttons > 0;
    const QFontMetrics metrics = bar->fontMetrics();
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QString text = bar->tabText(i);
        if (text.isEmpty() || tipHolds(bar->tabToolTip(i), text))
            continue;
        const int icon = bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width() + 4;
        const int needed = metrics.size(Qt::TextShowMnemonic, text).width() + icon + space;
        const QRect rect = bar->tabRect(i);
        const int own = horizontal ? rect.width() : rect.height();
        const int shown = scrolls ? std::min(own, length - buttons)
                          : horizontal ? shownPart(rect.x(), rect.width(), length)
                                       : shownPart(rect.y(), rect.height(), length);
        if (needed > shown)
            faults.append(QStringLiteral("cut: %1 tab %2 '%3' needs %4, has %5")
                              .arg(widgetName(bar->parentWidget() ? bar->parentWidget() : bar))
                              .arg(i)
                              .arg(text)
                              .arg(needed)
                              .arg(shown));
    }
}

// The room of the screen a window shows on. The offscreen platform's screen is a stand-in, so
// there a window is judged against a usual desktop screen of 1920 x 1080 (in the window's own
// pixels, whatever the scale factor).
QSize screenRoom(const QWidget* widget)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return QSize(1920, 1080);
    const QScreen* screen = widget->screen();
    return screen ? screen->availableGeometry().size() : QSize();
}

// A window (or a page that the host shows in a window of its own) larger than its screen: what lies
// beyond the screen's edge cannot be read or reached.
void windowFaults(QWidget* widget, QStringList& faults)
{
    const QSize room = screenRoom(widget);
    const QSize size = widget->isWindow() ? widget->frameGeometry().size() : widget->size();
    if (room.isValid() && (size.width() > room.width() || size.height() > room.height()))
        faults.append(QStringLiteral("window: %1 is %2, larger than its screen %3")
                          .arg(widgetName(widget), sizeText(size), sizeText(room)));
}

// Two visible named widgets side by side in one parent share pixels.
void overlapFaults(QWidget* widget, const QList<QWidget*>& all, QStringList& faults)
{
    for (QWidget* parent : QList<QWidget*>{widget} + all) {
        if (!parent->isVisibleTo(widget) && parent != widget)
            continue;
        QList<QWidget*> children;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && ownWidget(w) && w->isVisibleTo(widget) && !w->size().isEmpty())
                children.append(w);
        }
        for (int i = 0; i < children.size(); ++i)
            for (int j = i + 1; j < children.size(); ++j)
                if (children[i]->geometry().intersects(children[j]->geometry()))
                    faults.append(QStringLiteral("overlap: %1 at %2,%3 %4 and %5 at %6,%7 %8")
                                      .arg(widgetName(children[i]))
                                      .arg(children[i]->x())
                                      .arg(children[i]->y())
                                      .arg(sizeText(children[i]->size()))
                                      .arg(widgetName(children[j]))
                                      .arg(children[j]->x())
                                      .arg(children[j]->y())
                                      .arg(sizeText(children[j]->size())));
    }
}

} // namespace

QStringList QVHost::layoutFaults(QWidget* widget)
{
    QStringList faults;
    if (!widget)
        return faults;
    widget->ensurePolished();
    settleLayouts(widget);
    const QList<QWidget*> all = widget->findChildren<QWidget*>();
    // A widget of a hidden window is resized without its resize event, which a scroll area needs to
    // fit its viewport (and a table its header) to its new size: those come first, the outermost
    // first, as drawing the window would send them.
    for (QWidget* w : QList<QWidget*>{widget} + all) {
        if (w->testAttribute(Qt::WA_PendingMoveEvent)) {
            QMoveEvent move(w->pos(), w->pos());
            QCoreApplication::sendEvent(w, &move);
            w->setAttribute(Qt::WA_PendingMoveEvent, false);
        }
        if (w->testAttribute(Qt::WA_PendingResizeEvent)) {
            QResizeEvent resize(w->size(), QSize());
            QCoreApplication::sendEvent(w, &resize);
            w->setAttribute(Qt::WA_PendingResizeEvent, false);
        }
    }
    // What those events changed (a view that fits its columns to its new width and asks for more
    // room) is laid out as the event loop would, before anything is measured.
    settleLayouts(widget);
    for (QWidget* w : all) {
        if (!w->isVisibleTo(widget) || w->width() <= 0 || w->height() <= 0)
            continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            labelFaults(label, faults);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            buttonFaults(button, faults);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            comboFaults(combo, faults);
        else if (auto* header = qobject_cast<QHeaderView*>(w))
            headerFaults(header, faults);
        else if (auto* view = qobject_cast<QAbstractItemView*>(w))
            itemViewFaults(view, faults);
        else if (auto* bar = qobject_cast<QTabBar*>(w))
            tabBarFaults(bar, faults);
    }
    overlapFaults(widget, all, faults);
    windowFaults(widget, faults);
    return faults;
}
#endif

} // namespace qvhost
