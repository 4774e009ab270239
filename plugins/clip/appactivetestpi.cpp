/*
 * Ties the Zudo test type into the host: hands out its menu actions and interfaces, opens test
 * windows, and saves, generates and runs its application records. Work starts from an action, a
 * host call or a host event, and most paths look up a record by application id, with an empty id
 * standing for the current application, and hold it for a short scope. Window actions travel
 * through a signal multiplexer whose target follows the window in front, so m_currentView and the
 * multiplexer have to change together. Open windows are tracked in m_views, which the save, rename
 * and close paths walk to bring window edits and records into line. The run and option paths share
 * one routine that fills a session with database, record, instrument and dialog, in that order.
 */
#include "appactivetestpi.h"

#include "dialogs/appactivetestexecdlg.h"
#include "window/activetestview.h"

#include "dialogs/qvappactivetestgendlg.h"
#include "dialogs/qvappactivetestgenwizarddlg.h"

#include <qvframework/qvappdlg.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugincommon.h>
#include <qvframework/signalmultiplexer.h>
#include <qvprompter/prompter.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTime>
#include <QTranslator>

#include <memory>

// Stays outside the unnamed namespace because Q_INIT_RESOURCE declares an external function and
// does not work inside a namespace.
inline void initZudoImages()
{
    Q_INIT_RESOURCE(Zudo_images);
}

namespace {

const QString kZudo = QStringLiteral("Zudo");

// Icons come from the compiled-in resources, so initZudoImages() has to run first. An unknown name
// gives a null pixmap and no error.
QPixmap image(const QString& name)
{
    return QPixmap(QStringLiteral(":/Zudo/images/") + name);
}

using WaitCursor = QVOverrideCursor;

// The host's record of an application id (empty: the current application), held for the scope.
bool lookUpRecord(QViDatabase* database, const QString& applicationId, QVHeld<QViApplication>& record)
{
    // The order matters: a null database ends the test before the call, and a zero result still
    // counts as a failure when no record came back. The caller keeps both the database service and
    // the holder alive while it uses the record.
    return database && database->application(applicationId, 1, record.out()) == 0 && record;
}

// One row per action. The strings are literals, so the raw pointers stay valid for the life of the
// module.
struct ActionSpec {
    const char* name;
    const char* menuText;
    const char* icon;
    const char* accel; // empty: none
    const char* toolTip; // null: none
    const char* slot;    // a slot of the plug-in object, or of the current test window
    // Chooses the receiver: true connects the slot to the plug-in object, false routes it through
    // the multiplexer to whichever test window is current.
    bool own;
};

// The twenty actions in their order: the first five call the plug-in object, the others the test
// window in front through the signal multiplexer.
const ActionSpec kActions[] = {
    {"Infra", QT_TRANSLATE_NOOP("AppActiveTestPI", "Test &Infrastructure"), "APinfratest.png", "Ctrl+I",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Test infrastructure"), SLOT(slotInfra()), true},
    {"Execute", QT_TRANSLATE_NOOP("AppActiveTestPI", "&Execute"), "APexecute.png", "Ctrl+E",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Execute application"), SLOT(slotExe()), true},
    {"Generate Infrastructure Only", QT_TRANSLATE_NOOP("AppActiveTestPI", "&Generate Infrastructure Only"),
     "APinfraonly.png", "Shift+G", QT_TRANSLATE_NOOP("AppActiveTestPI", "Generate infrastructure test only"),
     SLOT(slotUpdInfra()), true},
    {"Instrument", QT_TRANSLATE_NOOP("AppActiveTestPI", "&Instrument Options"), "APinstrument.png", "Ctrl+I",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Instrument Option/Settings"), SLOT(slotInstrumentOption()), true},
    {"Open Zudo", QT_TRANSLATE_NOOP("AppActiveTestPI", "Open"), "ATopenEditor.png", "", nullptr, SLOT(slotOpenEditor()),
     true},
    {"Restart", QT_TRANSLATE_NOOP("AppActiveTestPI", "&Restart"), "ATReStart.png", "", nullptr, SLOT(slotRestart()),
     false},
    {"single_step", QT_TRANSLATE_NOOP("AppActiveTestPI", "&Single Step"), "ATsingleStep.png", "Ctrl+S",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Single Step"), SLOT(slotSingleStep()), false},
    {"continue_single_step", QT_TRANSLATE_NOOP("AppActiveTestPI", "&Continue Single Step"), "ATcontinueStep.png",
     "Ctrl+C", QT_TRANSLATE_NOOP("AppActiveTestPI", "Continuous Single Step"), SLOT(slotRun()), false},
    {"stop", QT_TRANSLATE_NOOP("AppActiveTestPI", "S&top"), "ATstop.png", "Ctrl+T",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Stop"), SLOT(slotStop()), false},
    {"break_point", QT_TRANSLATE_NOOP("AppActiveTestPI", "&Break Point"), "ATbreakPoint.png", "Ctrl+B",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Set Breakpoint"), SLOT(slotBreakPoint()), false},
    {"new_label", QT_TRANSLATE_NOOP("AppActiveTestPI", "New Label"), "ATnewLabel.png", "Ctrl+N",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Create a new Label"), SLOT(slotCreateNewLabel()), false},
    {"delete_label", QT_TRANSLATE_NOOP("AppActiveTestPI", "Delete Label"), "ATdeleteLabel.png", "Ctrl+D",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Delete the selected Label"), SLOT(slotDeleteLabel()), false},
    {"select_label", QT_TRANSLATE_NOOP("AppActiveTestPI", "Select Label"), "ATselectLabel.png", "Ctrl+S",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Select the selected Label for the Vector View"), SLOT(slotSelectLabel()),
     false},
    {"select_all_label", QT_TRANSLATE_NOOP("AppActiveTestPI", "Select All Label(s)"), "ATselectAllLabel.png", "Ctrl+A",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Select all Label for the Vector View"), SLOT(slotSelectAllLabel()), false},
    {"add_vector", QT_TRANSLATE_NOOP("AppActiveTestPI", "Add Vector"), "ATaddVector.png", "Ctrl+V",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Add a new Vector"), SLOT(slotAddVector()), false},
    {"delete_vector", QT_TRANSLATE_NOOP("AppActiveTestPI", "Delete Vector"), "ATdeleteVector.png", "Ctrl+H",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Delete the selected Vector"), SLOT(slotDeleteVector()), false},
    {"copy_vector", QT_TRANSLATE_NOOP("AppActiveTestPI", "Copy Vector"), "ATcopyVector.png", "Ctrl+O",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Copy the selected Vector"), SLOT(slotCopyVector()), false},
    {"cut_vector", QT_TRANSLATE_NOOP("AppActiveTestPI", "Cut vector"), "ATcutVector.png", "Ctrl+C",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Cut the selected Vector"), SLOT(slotCutVector()), false},
    {"paste_vector", QT_TRANSLATE_NOOP("AppActiveTestPI", "Paste Vector"), "ATpasteVector.png", "Ctrl+P",
     QT_TRANSLATE_NOOP("AppActiveTestPI", "Paste the Vector"), SLOT(slotPasteVector()), false},
    {"toggle_display_mode", QT_TRANSLATE_NOOP("AppActiveTestPI", "&Toggle Display Mode"), "ATdisplayMode.png",
     "Ctrl+T", QT_TRANSLATE_NOOP("AppActiveTestPI", "Toggle Display Mode"), SLOT(slotToggleDisplayMode()), false},
};

// Host action ids of a developer's full set, by the object name of the action they give.
const struct {
    // The id is what the host passes to action(); the object name has to match a name in kActions.
    // For example, "Run" leads to "continue_single_step". "Infra" needs no row because action()
    // answers it before reading this table.
    const char* id;
    const char* objectName;
} kActionIds[] = {
    {"UpdateInfra", "Generate Infrastructure Only"},
    {"OpenEditor", "Open Zudo"},
    {"InstrOptions", "Instrument"},
    {"Restart", "Restart"},
    {"Single Step", "single_step"},
    {"Run", "continue_single_step"},
    {"Stop", "stop"},
    {"BreakPoint", "break_point"},
    {"Toggle Display Mode", "toggle_display_mode"},
    {"New", "new_label"},
    {"Delete", "delete_label"},
    {"Select", "select_label"},
    {"Select All", "select_all_label"},
    {"Add Vector", "add_vector"},
    {"Delete Vector", "delete_vector"},
    {"Execute", "Execute"},
};

// The test-window actions enabled only while no run is in progress, and those enabled in any case.
const char* const kStepActions[] = {"single_step", "continue_single_step", "break_point", "new_label", "delete_label",
                                    "select_label", "select_all_label", "add_vector", "delete_vector"};
// These names, like those in kStepActions, are looked up and dereferenced without a null check, so
// each one must exist in kActions.
const char* const kAlwaysActions[] = {"stop", "toggle_display_mode", "copy_vector", "cut_vector", "paste_vector",
                                      "Restart"};

// Codes subscribed one by one in subscribeEvents(). customEvent() acts on the last three and
// returns early for the first two.
const int kEvents[] = {QVHostEvent1008, QVHostEvent1004, PartNamesChanged, BoardIdsChanged, ApplicationIdsChanged};

// Fixed file names that archiveFiles() appends to each record's file path.
const char* const kArchiveNames[] = {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc", "ident.pat",
                                     "infra.bsx",   "infra.brc",   "infra.pat",   "trst.bsx",  "trst.brc",  "trst.pat"};

} // namespace

const QString& AppActiveTestPI::moduleName()
{
    return kZudo;
}

// The order of construction matters: createActions() needs the resources for its icons, the
// translator for its texts and the multiplexer for its window slots. Swapping them would give
// empty icons, untranslated menus or a null multiplexer.
AppActiveTestPI::AppActiveTestPI() : QObject(nullptr)
{
    initZudoImages();
    loadTranslator();
    m_multiplexer = new SignalMultiplexer(nullptr, nullptr);
    // This dialog is the frame for the generation page: the page is added to its stack and made
    // current, and the Default button is wired to the page's slotDef().
    m_genDialog = new QVAppActiveTestGenDlg(nullptr, nullptr, false, {});
    m_genPage = new QVAppActiveTestGenWizardDlg(this);
    m_genDialog->frame->addWidget(m_genPage);
    m_genDialog->frame->setCurrentWidget(m_genPage);
    connect(m_genDialog->Default, &QPushButton::clicked, m_genPage, &QVAppActiveTestGenWizardDlg::slotDef);
    createActions();
    // The window in front reaches the multiplexer through activated(), which passes test windows
    // only: the actions' slots are called on a test window, never on another plug-in's window.
    if (QVService<QViMainView> view; view)
        view->connectCurrentView(this, "1activated (QWidget *)");
    // The subscription is repeated in loadProjectData() and slotOpenEditor(), so this is not the
    // only place that turns events on.
    subscribeEvents(true);
}

// Deletes the page before the dialog that holds it. A deleted widget leaves its parent, so the
// dialog does not delete the page a second time; in the reverse order m_genPage would already be
// gone when its own delete ran.
AppActiveTestPI::~AppActiveTestPI()
{
    delete m_genPage;
    m_genPage = nullptr;
    delete m_genDialog;
    m_genDialog = nullptr;
    subscribeEvents(false);
    // data() is null when no test window is current, and deleting null does nothing.
    delete m_currentView.data();
    // The actions are also children of this object. Deleting them here takes them out of the child
    // list, so the QObject destructor does not meet them again. They go before the multiplexer
    // they are connected to.
    qDeleteAll(m_actions);
    m_actions.clear();
    delete m_multiplexer;
    m_views.clear();
}

// Installs the translation for the host's locale. A locale value of "de" looks for Clip_de.qm in
// the languages folder beside the executable. If the load fails, nothing is installed and the
// texts stay as written in the source.
void AppActiveTestPI::loadTranslator()
{
    QString locale;
    if (QVService<QViMain> main; main)
        locale = main->localeValue(QStringLiteral("Locale"));
    // Parented to the plug-in object, so the translator is destroyed together with it.
    m_translator = new QTranslator(this);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/languages");
    if (m_translator->load(QStringLiteral("Clip_") + locale, folder))
        QCoreApplication::installTranslator(m_translator);
}

// Builds one QAction per row of kActions and keeps them in table order in m_actions. tr() finds
// the texts at run time because the table marked them under the AppActiveTestPI context.
void AppActiveTestPI::createActions()
{
    for (const ActionSpec& spec : kActions) {
        auto* a = new QAction(QIcon(image(QString::fromLatin1(spec.icon))), tr(spec.menuText), this);
        a->setObjectName(QString::fromLatin1(spec.name));
        // Tests the first character, so an empty accelerator string sets no shortcut. The pointer
        // itself must not be null.
        if (*spec.accel)
            a->setShortcut(QKeySequence(QString::fromLatin1(spec.accel)));
        // The slots are strings from SLOT(), which calls for the string-based connect. A misspelt
        // slot therefore shows up at run time and not when compiling.
        if (spec.own)
            connect(a, SIGNAL(triggered()), this, spec.slot);
        else
            m_multiplexer->connect(a, SIGNAL(triggered()), spec.slot);
        // Without a tool tip of its own, a QAction shows one derived from its text.
        if (spec.toolTip)
            a->setToolTip(tr(spec.toolTip));
        m_actions.append(a);
    }
    // Shortcuts to actions already in m_actions, which keeps the ownership. The names must match
    // the table exactly: a mismatch gives null, and m_openEditor is dereferenced a few lines
    // below.
    m_infra = actionByName(QStringLiteral("Infra"));
    m_execute = actionByName(QStringLiteral("Execute"));
    m_updateInfra = actionByName(QStringLiteral("Generate Infrastructure Only"));
    m_instrument = actionByName(QStringLiteral("Instrument"));
    m_openEditor = actionByName(QStringLiteral("Open Zudo"));
    m_openEditor->setToolTip(tr("Open %1", "%1 = Plugin Name").arg(kZudo));
}

// Linear search by object name; gives null when nothing matches. The enabling code dereferences
// the result directly, so renaming a row in kActions means updating kActionIds, kStepActions,
// kAlwaysActions and the lookups in createActions() as well.
QAction* AppActiveTestPI::actionByName(const QString& objectName) const
{
    for (QAction* a : m_actions)
        if (a->objectName() == objectName)
            return a;
    return nullptr;
}

// Maps an interface name to the matching base part of this object. An interface added to the class
// stays out of reach by name until it has a branch here.
QViResult AppActiveTestPI::queryInterfaceByName(const QString& name, void** out)
{
    // Each branch casts to its own interface first. With several bases, each part can sit at a
    // different address, so handing out plain "this" for all names would give callers the wrong
    // function table.
    QViUnknown* part = nullptr;
    if (name == QLatin1String("QViAppExec"))
        part = static_cast<QViAppExec*>(this);
    else if (name == QLatin1String("QViAppSequence"))
        part = static_cast<QVApp*>(this);
    else if (name == QLatin1String("QViAppGen"))
        part = static_cast<QViAppGen*>(this);
    else if (name == QLatin1String("QViStartup"))
        part = static_cast<QViStartup*>(this);
    else if (name == QLatin1String("QViActions"))
        part = static_cast<QViActions*>(this);
    else if (name == QLatin1String("QViProject"))
        part = static_cast<QViProject*>(this);
    else if (name == QLatin1String("QViArchive"))
        part = static_cast<QViArchive*>(this);
    else if (name == QLatin1String("QViSettings"))
        part = static_cast<QViSettings*>(this);
    else if (name == QLatin1String("QViDatabasePersist"))
        part = static_cast<QViDatabasePersist*>(this);
    // An unknown name and a null out pointer give the same result, and in both cases out is left
    // untouched.
    if (!part || !out)
        return QVInterface::QViResultNotAvailable;
    return handOut(part, out);
}

// ---- actions --------------------------------------------------------------------------------

QAction* AppActiveTestPI::action(const QString& id)
{
    // Answered before the role check, so the infrastructure test is available in every mode.
    if (id == QLatin1String("Infra"))
        return m_infra;
    // Anyone who is not a developer, and a developer in a production load, gets "Execute" and
    // nothing further. A request for "Stop", for instance, returns null here.
    if (!isDeveloper() || isProductionLoad())
        return id == QLatin1String("Execute") ? m_execute : nullptr;
    // The developer's set: the id is translated to an object name, then to the action. Ids missing
    // from the table give null.
    for (const auto& entry : kActionIds)
        if (id == QLatin1String(entry.id))
            return actionByName(QString::fromLatin1(entry.objectName));
    return nullptr;
}

// Makes a new page for each request, separate from m_genPage. The id "settings" is the one
// registerTypes() announces as the wizard's proxy page, so the two strings must stay equal.
QWidget* AppActiveTestPI::createWidget(const QString& id)
{
    if (id == QLatin1String("settings"))
        return new QVAppActiveTestGenWizardDlg(this);
    return nullptr;
}

// Describes the record type to the host. The key is the class name from the meta object, so it
// follows a rename of the class. Each of the two services is optional, and a missing one skips
// just its own block.
void AppActiveTestPI::registerTypes()
{
    const QString type = QString::fromLatin1(AppActiveTest::staticMetaObject.className());
    if (QVService<QViTypeInfo> info; info) {
        info->setTypeProperty(type, QStringLiteral("Wizard"), QStringList());
        info->setTypeProperty(type, QStringLiteral("WizardProxyPage"), QStringLiteral("settings"));
        info->setTypeProperty(type, QStringLiteral("Category"), QStringList{QStringLiteral("MeasureControl")});
        info->setTypeProperty(type, QStringLiteral("moduleName"), kZudo);
        info->setTypeProperty(type, QStringLiteral("WizardVersion"), QStringLiteral("2"));
    }
    if (QVService<QViTypeActions> actions; actions) {
        // The third argument is an action id that action() must be able to answer: "UpdateInfra",
        // for example, goes through kActionIds to "Generate Infrastructure Only".
        actions->addAction(type, kZudo, QStringLiteral("UpdateInfra"), QStringLiteral("Generate Infrastructure Only"));
        actions->addAction(type, kZudo, QStringLiteral("Infra"), QStringLiteral("Test Infrastructure"));
        actions->addAction(type, kZudo, QStringLiteral("Execute"), QStringLiteral("Execute application"));
        actions->addAction(type, kZudo, QStringLiteral("InstrOptions"), QStringLiteral("Open Instrument"));
        // archiveFiles() later asks for this module by type and skips records whose type does not
        // lead back to this plug-in.
        actions->setTypeModule(type, kZudo);
        actions->setTypeIcon(type, image(QStringLiteral("APclip.png")));
    }
}

// Recomputes which actions are enabled from three inputs: the host's current record, the current
// test window and whether a run is in progress.
void AppActiveTestPI::selectionChanged()
{
    bool zudoApplication = false;
    if (QVService<QViDatabase> database; database) {
        // The empty id asks for the current application. A record of another type fails the cast
        // and counts as no Zudo application.
        QVHeld<QViApplication> record;
        zudoApplication = lookUpRecord(database.get(), QString(), record) && dynamic_cast<AppActiveTest*>(record.get());
    }
    // The last two conditions repeat the check in slotOpenEditor(), so a disabled action and a
    // refused call agree.
    m_openEditor->setEnabled(zudoApplication && isDeveloper() && !isProductionLoad());

    QWidget* current = m_currentView.data();
    // Set even when the window is null, so that the actions do not keep a former window as their
    // target.
    m_multiplexer->setCurrentObject(current);
    // During a run the engine decides (a single step keeps "Single Step" enabled).
    const bool running = ActiveTestView::runInProgress();
    // With a window and a run in progress the states are left alone. With no window the actions
    // are disabled even during a run, and with a window but no run they are enabled.
    for (const char* name : kStepActions)
        if (!current || !running)
            actionByName(QString::fromLatin1(name))->setEnabled(current != nullptr);
    for (const char* name : kAlwaysActions)
        actionByName(QString::fromLatin1(name))->setEnabled(current != nullptr);
}

// Sets the whole kStepActions group at once, whether or not a window is current; a later
// selectionChanged() can override it.
void AppActiveTestPI::enableRunActions(bool on)
{
    for (const char* name : kStepActions)
        actionByName(QString::fromLatin1(name))->setEnabled(on);
}

// Same group as enableRunActions(), but "single_step" keeps whatever state it has.
void AppActiveTestPI::enableRunActionsKeepStep(bool on)
{
    for (const char* name : kStepActions)
        if (qstrcmp(name, "single_step") != 0)
            actionByName(QString::fromLatin1(name))->setEnabled(on);
}

// ---- project tree and archive -----------------------------------------------------------------

bool AppActiveTestPI::addProjectItems(const QString& kind, const QString& id)
{
    {
        // The inner block releases the record and the database before the project tree is touched.
        // False means the id does not name a Zudo record; from here on the result is true, even
        // without a project service or for another kind.
        QVService<QViDatabase> database;
        QVHeld<QViApplication> record;
        if (!lookUpRecord(database.get(), id, record) || !dynamic_cast<AppActiveTest*>(record.get()))
            return false;
    }
    QVService<QViMainProjectEx> project;
    if (!project)
        return true;
    if (kind == QLatin1String("Application")) {
        QString title;
        if (QVService<QViMain> main; main)
            title = main->projectValue(QStringLiteral("ApplicationsTitle"));
        // The list is the path below "Applications": the title from the project values, then the
        // application id. The item names the "OpenEditor" action of this plug-in, the id that
        // action() maps to "Open Zudo".
        project->addItem(QStringLiteral("Applications"), QStringList{title, id}, kZudo,
                         QStringLiteral("ActiveTestEditorItem"), kZudo, QStringLiteral("OpenEditor"),
                         image(QStringLiteral("ATopenEditor.png")), 1);
        project->addItemAction(kZudo, QStringLiteral("ActiveTestEditorItem"), tr("Open"), QStringLiteral("OpenEditor"));
    }
    return true;
}

// Acts on the kind "Application" and returns false for others. An application without an open
// window still returns true.
bool AppActiveTestPI::removeProjectItem(const QString& kind, const QString& id)
{
    if (kind != QLatin1String("Application"))
        return false;
    if (QWidget* view = findView(id)) {
        // Taken out of the list before closing, so findView() and openWindows() no longer meet a
        // window that is on its way out. WA_DeleteOnClose has to be set before close(), since Qt
        // reads it when the close is accepted.
        m_views.removeAll(view);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->close();
    }
    return true;
}

// Collects, for each Zudo record, its vector files, its generated file if it has one, and the
// twelve fixed names. The unnamed argument has no effect.
QvArchiveItemList AppActiveTestPI::archiveFiles(bool)
{
    QvArchiveItemList items;
    forEachRecord([&items](QViDatabase*, AppActiveTest* record) {
        {
            // The service is held just for this check. Records are skipped when the service is
            // absent or their type belongs to another module.
            QVService<QViTypeActions> types;
            if (!types || types->moduleOfType(record->getClassName()) != kZudo)
                return;
        }
        const QString id = record->getApplicationId();
        for (const QVApplicationFile& file : record->getSenthikFileList())
            items.append(QvArchiveItem(id, file.getFileName(QStringLiteral("vdf"), true), 1, 1));
        const QString gen = record->getGenFileName(true);
        // An empty name means there is no generated file to list.
        if (!gen.isEmpty())
            items.append(QvArchiveItem(id, gen, 1, 1));
        // The names are added without testing whether the files exist. Nothing is put between path
        // and name, so getFilePath() has to supply its own trailing separator.
        for (const char* name : kArchiveNames)
            items.append(QvArchiveItem(id, record->getFilePath() + QLatin1String(name), 1, 5));
    });
    return items;
}

// Calls back for each Zudo record in the database, passing over failed lookups and other record
// types. The record is held just for the duration of the callback, so the callback must not keep
// the pointer.
void AppActiveTestPI::forEachRecord(const std::function<void(QViDatabase*, AppActiveTest*)>& each)
{
    QVService<QViDatabase> database;
    if (!database)
        return;
    // The count is read once, so a callback that adds or removes applications would shift the
    // indexes under this loop.
    const int count = database->applicationCount();
    for (int index = 0; index < count; ++index) {
        QVHeld<QViApplication> record;
        if (database->applicationAt(index, 0, record.out()) != 0 || !record)
            continue;
        if (auto* zudo = dynamic_cast<AppActiveTest*>(record.get()))
            each(database.get(), zudo);
    }
}

// ---- settings and project data ------------------------------------------------------------------

bool AppActiveTestPI::saveSettings(QDomElement& parent)
{
    // A DOM node has to be created by the document it will belong to, hence the detour through the
    // parent's owner.
    QDomDocument doc = parent.ownerDocument();
    QDomElement element = doc.createElement(QStringLiteral("ATSettings"));
    // Written as 1 or 0, the form loadSettings() reads back with toInt().
    element.setAttribute(QStringLiteral("AutoRestart"), m_settings.autoRestart ? 1 : 0);
    element.setAttribute(QStringLiteral("CompareOn"), m_settings.compareOn ? 1 : 0);
    parent.appendChild(element);
    return true;
}

// Settings without a stored value keep what they have: a missing element changes nothing, and a
// missing attribute leaves its own setting alone. The result is true in each case.
bool AppActiveTestPI::loadSettings(QDomElement& parent)
{
    const QDomNodeList found = parent.elementsByTagName(QStringLiteral("ATSettings"));
    if (found.isEmpty())
        return true;
    // elementsByTagName() searches all descendants, and the first match is the one used.
    const QDomNamedNodeMap attributes = found.at(0).toElement().attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr a = attributes.item(i).toAttr();
        if (a.name() == QLatin1String("AutoRestart"))
            m_settings.autoRestart = a.value().toInt() != 0;
        else if (a.name() == QLatin1String("CompareOn"))
            m_settings.compareOn = a.value().toInt() != 0;
    }
    return true;
}

// Open windows may hold edits that their records do not have yet. They are stored first because
// the records are what gets saved.
bool AppActiveTestPI::saveProjectData(QDomElement& pluginElement)
{
    for (ActiveTestView* window : openWindows())
        window->storeToRecord();
    return saveApplicationsToProject(pluginElement, kZudo, this, false);
}

// Subscribes before loading, so events are on by the time the records arrive.
bool AppActiveTestPI::loadProjectData(QDomElement& pluginElement)
{
    subscribeEvents(true);
    return loadApplicationsFromProject(pluginElement, this);
}

// ---- host events ------------------------------------------------------------------------------

void AppActiveTestPI::subscribeEvents(bool on)
{
    // Without the host's subscription service this does nothing and reports nothing.
    QVService<QViSubscribe> subscribe;
    if (!subscribe)
        return;
    // Switching on goes code by code; switching off drops all of this object's subscriptions in
    // one call.
    if (on) {
        for (int code : kEvents)
            subscribe->subscribe(this, code);
    } else {
        subscribe->unsubscribeAll(this, 1);
    }
}

// Carries renames and removals of applications, boards and parts into open windows and records.
// The old and new names are parallel lists, matched by index.
void AppActiveTestPI::customEvent(QEvent* event)
{
    const int type = static_cast<int>(event->type());
    if (type != BoardIdsChanged && type != PartNamesChanged && type != ApplicationIdsChanged)
        return; // 1004 and 1008 change nothing here
    // The cast is unchecked and rests on the filter above: the three codes that pass are host
    // events with name lists.
    const auto* hostEvent = static_cast<QVHostEvent*>(event);
    const QStringList newNames = hostEvent->newNames();
    const QStringList oldNames = hostEvent->oldNames();
    if (type == ApplicationIdsChanged) {
        // Stops at the shorter of the two lists, so lists of unequal length cannot run past the
        // end.
        for (int i = 0; i < newNames.size() && i < oldNames.size(); ++i) {
            // An empty or unchanged name ends the whole loop, not just this pair. With old A, B
            // and new A2, B, the window of A is renamed and the second pair stops the loop.
            if (newNames[i].isEmpty() || newNames[i] == oldNames[i])
                break;
            for (ActiveTestView* window : openWindows())
                if (window->applicationId() == oldNames[i]) {
                    window->setApplicationId(newNames[i]);
                    // Translated under the ActiveTestView context, not this class's own, so the
                    // text has to stay identical to the entry there.
                    window->setWindowTitle(
                        QCoreApplication::translate("ActiveTestView", "Zudo - Application '%1'", "%1 = Application Name")
                            .arg(newNames[i]));
                }
        }
        return;
    }
    if (type == BoardIdsChanged) {
        // Edits go from the windows to the records first, so the changes below are applied to
        // current data. Storing afterwards would write the old board names back over the new ones.
        for (ActiveTestView* window : openWindows())
            window->storeToRecord();
        forEachRecord([&](QViDatabase* database, AppActiveTest* record) {
            // Removal comes before renaming, and the windows below follow the same order with the
            // same lists, which keeps window and record in step.
            record->removeBoards(database, oldNames, newNames);
            record->renameBoards(database, oldNames, newNames);
        });
        QVService<QViDatabase> database;
        for (ActiveTestView* window : openWindows()) {
            window->removeBoards(database.get(), oldNames, newNames);
            window->renameBoards(database.get(), oldNames, newNames);
        }
    } else {
        // For part changes the windows are stopped and closed before the records change, so no
        // test window stays open on the old parts.
        for (ActiveTestView* window : openWindows())
            window->stopAndClose();
        const QStringList boards = hostEvent->boards();
        forEachRecord([&](QViDatabase* database, AppActiveTest* record) {
            record->removeParts(database, boards, oldNames, newNames);
            record->renameParts(database, boards, oldNames, newNames);
        });
    }
}

// ---- test windows -------------------------------------------------------------------------------

QWidget* AppActiveTestPI::findView(const QString& applicationId) const
{
    // Gives the first test window with this id, or null. slotOpenEditor() relies on it to bring an
    // existing window forward and not open a second one for the same application.
    for (QWidget* view : m_views)
        if (auto* window = qobject_cast<ActiveTestView*>(view); window && window->applicationId() == applicationId)
            return view;
    return nullptr;
}

// A tracked window leaves the list and the current window becomes null. A window that is not in
// the list, or null, simply becomes the current one. The multiplexer is not told here;
// selectionChanged() and activated() do that.
void AppActiveTestPI::forgetView(QWidget* view)
{
    m_currentView = view;
    if (view && m_views.contains(view)) {
        m_views.removeAll(view);
        m_currentView = nullptr;
    }
}

// A window of another kind, or null, clears the current window, and the multiplexer then has no
// target. Enabled states are not touched here; selectionChanged() sets them.
void AppActiveTestPI::activated(QWidget* window)
{
    m_currentView = qobject_cast<ActiveTestView*>(window) ? window : nullptr;
    m_multiplexer->setCurrentObject(m_currentView.data());
}

void AppActiveTestPI::slotClose()
{
    // The pointer is copied before closing, and the delete attribute is set first so that an
    // accepted close also destroys the window.
    if (QWidget* view = m_currentView.data()) {
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->close();
    }
}

void AppActiveTestPI::slotOpenEditor()
{
    // Runs ahead of the role check, so events are subscribed even when no window may be opened.
    subscribeEvents(true);
    if (!isDeveloper() || isProductionLoad())
        return;
    WaitCursor cursor;
    QString id;
    if (QVService<QViDatabase> database; database) {
        QVHeld<QViApplication> record;
        // The id is copied out and the record released at the end of this block, before any window
        // is created.
        if (lookUpRecord(database.get(), QString(), record))
            id = record->getApplicationId();
    }
    if (QWidget* view = findView(id)) {
        view->activateWindow();
        view->setFocus();
        return;
    }
    // Built without a parent. The id is set before initFromRecord() so that the window knows its
    // application when it fills itself.
    auto* window = new ActiveTestView(nullptr, this, "Zudo", false);
    window->setApplicationId(id);
    window->setWindowIcon(QIcon(image(QStringLiteral("APclip.png"))));
    window->initFromRecord();
    // With no view service nobody has taken the window over, so it is deleted here; at this point
    // neither m_views nor the multiplexer knows it.
    QVService<QViMainViewEx> views;
    if (!views) {
        delete window;
        return;
    }
    views->addView(window, 2, kZudo, QStringLiteral("Application"), window->applicationId(), QString());
    views->connectActivated(this, SLOT(activated(QWidget*)));
    // The new window becomes the target directly, without waiting for an activated() call. Adding
    // it to m_views makes it visible to findView() and openWindows().
    m_multiplexer->setCurrentObject(window);
    m_currentView = window;
    m_lastView = window;
    m_views.append(window);
}

// Returns a copy, so callers can close windows, and thereby change m_views, while they walk the
// result.
QList<ActiveTestView*> AppActiveTestPI::openWindows() const
{
    QList<ActiveTestView*> windows;
    for (QWidget* view : m_views)
        if (auto* window = qobject_cast<ActiveTestView*>(view))
            windows.append(window);
    return windows;
}

// ---- log ------------------------------------------------------------------------------------------

int AppActiveTestPI::message(const QString& text)
{
    // Writes a line with the time in front, such as "14:05:09: text". The return value is the
    // result of getting the log service; it does not tell whether the line was written.
    QVService<QViMainLogview> log;
    if (log)
        log->write(kZudo, QTime::currentTime().toString() + QStringLiteral(": ") + text);
    return log.result();
}

// ---- execution ------------------------------------------------------------------------------------

void AppActiveTestPI::OnCommand()
{
    // Takes the same path as slotExe().
    runCurrentApplication(this);
}

void AppActiveTestPI::slotInfra()
{
    runCurrentInfrastructure(this);
}

void AppActiveTestPI::slotUpdInfra()
{
    generateCurrentInfrastructure(this);
}

void AppActiveTestPI::slotExe()
{
    runCurrentApplication(this);
}

// The current record may belong to another plug-in. Its type is used to find the module that
// offers "InstrOptions", and that module opens the options dialog.
void AppActiveTestPI::slotInstrumentOption()
{
    QString id;
    QString configuration;
    QString className;
    {
        // The block copies the three strings and then lets go of the record, so it is not held
        // here while a dialog is open.
        QVService<QViDatabase> database;
        QVHeld<QViApplication> record;
        if (!lookUpRecord(database.get(), QString(), record))
            return;
        id = record->getApplicationId();
        configuration = record->getTestConfigId();
        className = record->getClassName();
    }
    QString module;
    if (QVService<QViTypeActions> types; types)
        module = types->moduleForAction(className, QStringLiteral("InstrOptions"));
    // No module offers the action for this type, so the user gets a message and nothing is opened.
    if (module.isEmpty()) {
        QVPrompter::information(nullptr, kZudo, tr("Error selection is not an application"));
        return;
    }
    // For a Zudo record this comes back to editItem() below, with infrastructure false and no
    // settings map.
    QVService<QViAppSequence> sequence(QStringLiteral("QViAppSequence"), module);
    if (sequence)
        sequence->editItem(id, configuration, false, nullptr);
}

// An empty argument is resolved to the current application's real id before generating. True is
// also returned when the database or the record is missing, so callers cannot read it as proof
// that something was generated.
bool AppActiveTestPI::slotGen(const QString& applicationId)
{
    QString id;
    {
        QVService<QViDatabase> database;
        if (!database)
            return true;
        QVHeld<QViApplication> record;
        if (!lookUpRecord(database.get(), applicationId, record)) {
            QVPrompter::information(nullptr, kZudo, tr("Error no application selected"));
            return true;
        }
        // Copied so that the record is released before generateApplication() looks it up again.
        id = record->getApplicationId();
    }
    return generateApplication(id);
}

// Text for a job without an output view is dropped.
void AppActiveTestPI::OnExecStdout(QVmJob* job, const QString& text)
{
    if (job && job->outputView)
        job->outputView->append(text);
}

// First writes the result lines into the job's output view, if there is one, then decides whether
// to open a viewer. The exit code drives both steps.
void AppActiveTestPI::OnExecFinish(QVmJob* job, const QString&, int exitCode)
{
    if (!job)
        return;
    if (job->outputView) {
        // Every code other than a pass, a failure or warnings reads as an error, a cancelled job too.
        const QStringList lines =
            testResultLines(QStringLiteral("Test"), exitCode, 0, [](const char* text, const char* comment) {
                return QCoreApplication::translate("AppActiveTestPI", text, comment);
            });
        for (const QString& line : lines)
            job->outputView->append(line);
    }
    // showResults() is asked just for codes that open a viewer. When it returns true the result
    // has been dealt with, and the viewer service below is left out.
    if (!testResultOpensViewer(exitCode) || showResults(job, exitCode))
        return;
    QVService<QViZUR2> viewer;
    if (!viewer)
        return;
    if (job->infrastructure)
        viewer->showInfrastructure(job->applicationId);
    else
        viewer->show(job->applicationId, false, false);
}

// The one place that chooses the dialog class. prepareExecDialog() takes ownership of the returned
// object.
QVAppDlg* AppActiveTestPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                            QViInstrument* instrument, QViApplication* record, bool infrastructure,
                                            QVSettingsMap* settings)
{
    return new AppActiveTestExecDlg(parent, name, modal, flags, instrument, record, infrastructure, settings);
}

// Fills the session step by step and returns false at the first part that is missing. What was
// already acquired stays in the session and is released when the caller's session goes out of
// scope. The direct flag separates execute() from the calls that bring a settings map.
bool AppActiveTestPI::prepareExecDialog(ExecSession& session, const QString& applicationId, bool infrastructure,
                                        bool direct, QVSettingsMap* settings)
{
    // Database and record live in the session, not in locals, because the dialog built below works
    // on the record after this function returns.
    session.database.emplace();
    if (!lookUpRecord(session.database->get(), applicationId, session.record))
        return false;
    QViApplication* record = session.record.get();
    // Just a direct infrastructure run goes through this preparation, and its failure ends the
    // call before an instrument is requested.
    if (direct && infrastructure && !prepareInfraTest(record))
        return false;
    session.instrument.emplace();
    if (!*session.instrument)
        return false;
    // A record without an instrument name takes over the defaults. This comes before the dialog is
    // created, since the dialog is given the record.
    if (record->execParamValue(QStringLiteral("InstrumentName")).isEmpty())
        instrumentDefaultsToRecord(record);
    // A direct run passes null for the settings, whatever the caller gave.
    session.dialog.reset(createExecDialog(nullptr, nullptr, true, 0, session.instrument->get(), record, infrastructure,
                                          direct ? nullptr : settings));
    if (!session.dialog)
        return false;
    QVAppDlg* dialog = session.dialog.get();
    dialog->setProjectPath((*session.database)->projectPath());
    dialog->setTestConfigId(record->getTestConfigId());
    dialog->setApplicationId(record->getApplicationId());
    dialog->setApplicationName(record->getApplicationId());
    // An infrastructure test uses the fixed name "infra"; an application test uses the record's
    // own file name.
    dialog->setSenthikFile(infrastructure ? QStringLiteral("infra") : record->getSenthikFileName(false));
    dialog->setGenFile(record->getGenFileName(false));
    // The refresh comes last because it follows the path, ids and file names set above.
    dialog->updateIOPinsPage();
    dialog->updateCommandLine();
    dialog->updateIOPinsPage();
    return true;
}

// The comment is part of the lookup key in Qt translations, so each caller's comment has to match
// its translation entry. For an id "U5", "Execute %1 - Infrastructure" becomes "Execute U5 -
// Infrastructure".
void AppActiveTestPI::setDialogCaption(QVAppDlg* dialog, const char* infraText, const char* appText,
                                       const char* comment, bool infrastructure)
{
    dialog->setCaption(tr(infrastructure ? infraText : appText, comment).arg(dialog->applicationId()));
}

// Direct run, with the dialog shown if showExecDialog() asks for it. True means that an
// infrastructure job was started; false covers a failed preparation, a cancelled dialog, an
// application run and a job that did not start.
bool AppActiveTestPI::execute(const QString& applicationId, const QString&, bool, bool infrastructure)
{
    ExecSession session;
    if (!prepareExecDialog(session, applicationId, infrastructure, true, nullptr))
        return false;
    QVAppDlg* dialog = session.dialog.get();
    QViApplication* record = session.record.get();
    setDialogCaption(dialog, QT_TR_NOOP("Execute %1 - Infrastructure"), QT_TR_NOOP("Execute %1 - Application"),
                     "Application Id (string)", infrastructure);
    // Cancelling leaves before the instrument values are handed to the host, so nothing is stored.
    if (showExecDialog() && !dialog->exec())
        return false;
    instrumentDefaultsToHost(record);
    // An application's vectors run in its test window: an application run stores its settings and
    // starts nothing here.
    if (!infrastructure)
        return false;
    QVService<QViMainJob> jobs;
    // The job description is taken from the dialog, then completed with the record's error files.
    // Output and the end of the job are reported to this object's slots.
    QVJobSpec spec = jobSpec(dialog, true);
    spec.execErrorFile = record->getExecErrFileName(true);
    spec.errorFile = record->getInfraErrFileName(true);
    spec.flags = 4;
    return startJob(jobs.get(), spec, QVJobReceivers::execSlots(this)) != 0;
}

// Runs without showing the dialog: it is built just to turn record and settings into a job. True
// means that launch() was called, not that the job succeeded.
bool AppActiveTestPI::executeItem(const QString& applicationId, const QString&, bool infrastructure,
                                  QVSettingsMap* settings)
{
    ExecSession session;
    if (!prepareExecDialog(session, applicationId, infrastructure, false, settings))
        return false;
    QViApplication* record = session.record.get();
    setDialogCaption(session.dialog.get(), QT_TR_NOOP("Execute %1 - Infrastructure"),
                     QT_TR_NOOP("Execute %1 - Application"), "Application directory path (string)", infrastructure);
    instrumentDefaultsToHost(record);
    // The second error file depends on the kind of test, while the execution error file is the
    // same for both.
    launch(session.dialog.get(), infrastructure, record->getExecErrFileName(true),
           infrastructure ? record->getInfraErrFileName(true) : record->getErrFileName(true));
    return true;
}

// Shows the dialog for editing and starts nothing. Values reach the host if the dialog is
// accepted; the result is 0 on each path, so it carries no success or failure.
int AppActiveTestPI::editItem(const QString& applicationId, const QString&, bool infrastructure,
                              QVSettingsMap* settings)
{
    ExecSession session;
    if (!prepareExecDialog(session, applicationId, infrastructure, false, settings))
        return 0;
    setDialogCaption(session.dialog.get(), QT_TR_NOOP("Instrument Options %1 - Infrastructure"),
                     QT_TR_NOOP("Instrument Options %1 - Application"), "Application name (string)", infrastructure);
    if (session.dialog->exec())
        instrumentDefaultsToHost(session.record.get());
    return 0;
}

int AppActiveTestPI::instrumentOptions(const QString& applicationId, const QString&, bool infrastructure,
                                       QVSettingsMap* settings)
{
    ExecSession session;
    if (!prepareExecDialog(session, applicationId, infrastructure, false, settings))
        return 0;
    // Saves and applies the pages without showing the dialog, so the given settings take effect
    // with no user action. As in editItem(), the result is 0 either way.
    session.dialog->save();
    session.dialog->applyPages();
    return 0;
}

// ---- generation and loading -----------------------------------------------------------------------

bool AppActiveTestPI::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    WaitCursor cursor;
    // The attribute holding the configuration id depends on the project version: "T" where short
    // names are used, "cfgID" otherwise.
    const QString id =
        element.attribute(projectUsesShortNames(version) ? QStringLiteral("T") : QStringLiteral("cfgID"));
    QVService<QViDatabase> database;
    if (!database)
        return false;
    // The test configuration must already exist, since the new record is attached to it.
    QVHeld<QViTestConfiguration> configuration;
    if (database->testConfiguration(id, configuration.out()) != 0 || !configuration)
        return false;
    // A refused record is still held here and has to be released. Once it is added, the
    // configuration holds it, and a failed load is undone through dropApplication() so that no
    // half-read record stays behind.
    auto* record = new AppActiveTest(id, nullptr);
    if (!configuration->addApplication(record, 0)) {
        record->release();
        return false;
    }
    if (record->loadApplication(element, version))
        return true;
    configuration->dropApplication();
    return false;
}

bool AppActiveTestPI::saveApplication(const QString& applicationId, QDomElement& element,
                                      const QVProjectVersion& version)
{
    WaitCursor cursor;
    QVService<QViDatabase> database;
    QVHeld<QViApplication> record;
    if (!lookUpRecord(database.get(), applicationId, record))
        return false;
    // A record of another type cannot be written by this plug-in and gives false.
    auto* zudo = dynamic_cast<AppActiveTest*>(record.get());
    return zudo && zudo->saveApplication(element, version);
}

// An id without a record returns true, as in slotGen(); otherwise the result is that of the
// generation.
bool AppActiveTestPI::generateApplication(const QString& applicationId)
{
    WaitCursor cursor;
    QVService<QViDatabase> database;
    QVHeld<QViApplication> record;
    if (!lookUpRecord(database.get(), applicationId, record))
        return true;
    return generateAndReport(record.get(), cursor);
}

// Counterpart of generateApplication() for the infrastructure test, with the same result when the
// record is missing.
bool AppActiveTestPI::generateInfrastructure(const QString& applicationId)
{
    WaitCursor cursor;
    QVService<QViDatabase> database;
    QVHeld<QViApplication> record;
    if (!lookUpRecord(database.get(), applicationId, record))
        return true;
    return generateInfraAndReport(record.get(), cursor);
}
