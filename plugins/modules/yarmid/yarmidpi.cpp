/*
 * Connects the host's menus, project tree and rename events with the open editor windows. The host
 * asks for actions and tree items, and a triggered action ends in slotOpenYarmid() or
 * slotDeleteIOC(), which take the current application from the host's database and look for a
 * window already open on it. The window list is the shared state: opening appends to it, closing
 * or destroying a window takes it out, and project saves and rename events walk it. Windows point
 * back to this object, so the destructor clears that pointer in those still listed.
 */
#include "yarmidpi.h"

#include "iocfile.h"
#include "served.h"
#include "yarmidwindow.h"

#include <qvframework/qviapplication.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/signalmultiplexer.h>
#include <qvprompter/prompter.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <QTime>

namespace {

// Module and item type together name the tree item; addItem() and both addItemAction() calls must
// pass the same pair, or the commands would not belong to the item.
const QString kModule = QStringLiteral("Yarmid");
const QString kItemType = QStringLiteral("IOCItem");

QPixmap image(const QString& name)
{
    return QPixmap(QStringLiteral(":/yarmid/images/") + name);
}

// Null when the main menu service is not there; the prompts then get no parent window.
QWidget* mainWindow()
{
    QVService<QViMainMenuEx> menu;
    return menu ? menu->mainWindow() : nullptr;
}

// The id of the current application; empty (and found false) without a record.
QString currentApplicationId(bool* found = nullptr)
{
    // Cleared before the first early return, so each failure path leaves it false without further
    // code.
    if (found)
        *found = false;
    QVService<QViDatabase> db;
    if (!db)
        return QString();
    QVHeld<QViApplication> record;
    // The result code and the pointer are both tested: a call that reports success without a
    // record counts as no application.
    if (db->application(QString(), 0, record.out()) != QVInterface::QViResultOk || !record) {
        record.take();
        return QString();
    }
    if (found)
        *found = true;
    // The id itself may be empty, which is why slotDeleteIOC() goes by the found flag and not by
    // the text.
    return record->getApplicationId();
}

// The action gets no parent, so Qt does not delete it; whoever calls this owns the result, and
// here the destructor deletes both actions.
QAction* makeAction(const QString& imageName, const QString& text, const QString& name)
{
    auto* a = new QAction(QIcon(image(imageName)), text, nullptr);
    a->setShortcut(QKeySequence());
    a->setObjectName(name);
    a->setCheckable(false);
    return a;
}

} // namespace

YarmidPI::YarmidPI()
{
    // Registers the compiled-in images, which a static link could otherwise leave out. It has to
    // run before makeAction() loads its icons from them.
    Q_INIT_RESOURCE(yarmid_images);
    m_multiplexer = new SignalMultiplexer(nullptr, nullptr);
    subscribeEvents(true);
    m_openAction = makeAction(QStringLiteral("Yarmid.png"), tr("&Open I/O Configuration..."),
                              QStringLiteral("Open I/O Configuration..."));
    connect(m_openAction, &QAction::triggered, this, &YarmidPI::slotOpenYarmid);
    m_deleteAction = makeAction(QStringLiteral("IOCdelete.png"), tr("&Delete I/O Configuration"),
                                QStringLiteral("Delete I/O Configuration"));
    connect(m_deleteAction, &QAction::triggered, this, &YarmidPI::slotDeleteIOC);
}

// Subscriptions end first, so that no rename event is asked for while the members go. The windows
// are not deleted here, only cut loose: with a null plug-in pointer, their closeEvent() and
// destructor no longer call into this object.
YarmidPI::~YarmidPI()
{
    subscribeEvents(false);
    delete m_openAction;
    delete m_deleteAction;
    delete m_multiplexer;
    for (YarmidWindow* w : m_windows)
        w->setPlugin(nullptr);
    m_windows.clear();
}

QViResult YarmidPI::queryInterfaceByName(const QString& name, void** out)
{
    return handOutNamed(name, out,
                        {{"QViActions", static_cast<QViActions*>(this)},
                         {"QViStartup", static_cast<QViStartup*>(this)},
                         {"QViDatabasePersist", static_cast<QViDatabasePersist*>(this)},
                         {"QViProject", static_cast<QViProject*>(this)},
                         {"QViYarmid", static_cast<QViYarmid*>(this)}});
}

// Does nothing when the host offers no subscription service. The constructor and each
// slotOpenYarmid() that passes the rights check call it, so a service that was missing at first
// gets another chance.
void YarmidPI::subscribeEvents(bool on)
{
    QVService<QViSubscribe> subscribe;
    if (!subscribe)
        return;
    if (on) {
        for (int event : {int(PartNamesChanged), int(BoardIdsChanged), int(ApplicationIdsChanged)})
            subscribe->subscribe(this, event);
    } else {
        subscribe->unsubscribeAll(this, 1);
    }
}

// The ids are the ones addProjectItems() gives to the tree commands; a new command needs its id in
// both places. The returned action stays owned by this object, and null means that the id is
// unknown or the user may not use it.
QAction* YarmidPI::action(const QString& id)
{
    if (isProductionLoad() || isOperator())
        return nullptr;
    if (id == QLatin1String("OpenEditor"))
        return m_openAction;
    if (id == QLatin1String("DeleteIOConfiguration"))
        return m_deleteAction;
    return nullptr;
}

void YarmidPI::selectionChanged()
{
    // Only the open action follows the state here; the delete action checks the rights when it is
    // triggered.
    m_openAction->setEnabled(!isProductionLoad());
}

bool YarmidPI::saveWindows()
{
    for (YarmidWindow* w : m_windows) {
        if (w->isModified())
            w->save();
        // The mark makes closeEvent() skip its question about saving.
        w->setSavedWithProject(true);
    }
    return true;
}

// The answer is true on each path, also when no item is added, so it does not tell whether the
// application has VORA functionality.
bool YarmidPI::addProjectItems(const QString& itemType, const QString& itemId)
{
    if (itemType != QLatin1String("Application"))
        return true;
    {
        QVService<QViDatabase> db;
        if (!db)
            return true;
        QVHeld<QViApplication> record;
        if (db->application(itemId, 0, record.out()) != QVInterface::QViResultOk || !record) {
            record.take();
            return true;
        }
        if (!record->hasVoraFunctionality())
            return true;
    }
    QVService<QViMainProjectEx> tree;
    if (!tree)
        return true;
    // Stays empty without the main service; the item is then added under an empty title.
    QString title;
    if (QVService<QViMain> main; main)
        title = main->projectValue(QStringLiteral("ApplicationsTitle"));
    tree->addItem(QStringLiteral("Applications"), {title, itemId}, kModule, kItemType, tr("I/O Configuration"),
                  QStringLiteral("OpenEditor"), image(QStringLiteral("Yarmid.png")), 1);
    tree->addItemAction(kModule, kItemType, tr("Open I/O Configuration..."), QStringLiteral("OpenEditor"));
    tree->addItemAction(kModule, kItemType, tr("Delete I/O Configuration"), QStringLiteral("DeleteIOConfiguration"));
    return true;
}

YarmidWindow* YarmidPI::findWindow(const QString& applicationId) const
{
    for (YarmidWindow* w : m_windows)
        if (w->applicationId() == applicationId)
            return w;
    return nullptr;
}

// The mark has to be set before close(), because closeEvent() reads it to decide whether to ask
// and save. close(true) also has the window deleted and takes it off the list through
// removeWindow(), so callers must not use the pointer afterwards or call this while iterating over
// the list.
void YarmidPI::closeWithoutSaving(YarmidWindow* window)
{
    window->setSavedWithProject(true);
    window->close(true);
}

bool YarmidPI::projectItemRemoved(const QString& itemType, const QString& itemId)
{
    if (itemType != QLatin1String("Application"))
        return false;
    if (YarmidWindow* w = findWindow(itemId))
        closeWithoutSaving(w);
    return true;
}

void YarmidPI::removeWindow(YarmidWindow* window)
{
    m_currentWindow = window;
    m_windows.removeAll(window);
    m_currentWindow = nullptr;
}

// Called from the window's destructor, so it may only compare the pointer and never call into the
// window. After a normal close the window has already left the list, and removeAll() finds
// nothing.
void YarmidPI::forgetWindow(YarmidWindow* window)
{
    m_windows.removeAll(window);
    if (m_currentWindow == window)
        m_currentWindow = nullptr;
    if (m_newWindow == window)
        m_newWindow = nullptr;
}

// The host reports any view that becomes current. The cast gives null for a foreign widget and the
// list test drops an editor that is not registered, so the current window is a listed one or null.
void YarmidPI::activated(QWidget* window)
{
    auto* w = qobject_cast<YarmidWindow*>(window);
    m_currentWindow = w && m_windows.contains(w) ? w : nullptr;
}

void YarmidPI::message(const QString& text)
{
    if (QVService<QViMainLogview> log; log)
        log->write(QStringLiteral("Output"), text);
}

// arg() with three texts fills the places in one pass, so an id that itself contains "%3" is not
// expanded again.
void YarmidPI::logApplicationMessage(const QString& applicationId, const QString& text, bool isError)
{
    // Ids, names and keys come from outside: the whole line is escaped before it becomes HTML.
    const QString line = tr("%1: Application '%2': %3")
                             .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), applicationId, text)
                             .toHtmlEscaped();
    const QString html = isError ? QStringLiteral("<font color='red'>") + line +
                                       QStringLiteral("</font><font color='black'></font>")
                                 : QStringLiteral("<font color='black'>") + line + QStringLiteral("</font>");
    if (QVService<QViMainLogview> log; log)
        log->write(QStringLiteral("Output"), html);
}

// The steps build on each other: buildDeviceMap() finds the devices, init() makes a page for them,
// and load() fills the pages. Only a window that got through all of this enters the list; each
// earlier exit deletes it and restores the cursor.
void YarmidPI::slotOpenYarmid()
{
    // Rights are checked here too: an action handed out before the privilege changed stays reachable.
    if (isProductionLoad() || isOperator())
        return;
    subscribeEvents(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString id = currentApplicationId();
    // A window already open on this id is brought forward, since a second editor would write to
    // the same file.
    if (YarmidWindow* open = findWindow(id)) {
        open->activateWindow();
        open->setFocus();
        QApplication::restoreOverrideCursor();
        return;
    }
    auto* window = new YarmidWindow(nullptr, id, "Yarmid", Qt::Window);
    m_newWindow = window;
    window->setPlugin(this);
    // The count is 0 also when the database or the application record cannot be had. The wait
    // cursor is taken back before the prompt, which would otherwise wait for an answer under it.
    if (window->buildDeviceMap() == 0) {
        delete window;
        m_newWindow = nullptr;
        QApplication::restoreOverrideCursor();
        QVPrompter::warning(mainWindow(), tr("Yarmid"),
                            tr("Yarmid can't be opened.\nNo boards available containing devices of type '%1' in '%2'.")
                                .arg(QStringLiteral("VORA"), id));
        return;
    }
    window->init();
    QVService<QViMainView> view;
    if (!view) {
        delete window;
        m_newWindow = nullptr;
        QApplication::restoreOverrideCursor();
        return;
    }
    window->load();
    view->addWindow(window, QString());
    // The leading 1 is the code Qt's SLOT() macro puts before a slot's signature. The name is
    // looked up at run time, so renaming activated() breaks the connection without a compile
    // error.
    view->connectCurrentView(this, "1activated (QWidget *)");
    view.reset();
    m_multiplexer->setCurrentObject(window);
    // Set directly, because activated() accepts only listed windows and this one is listed just
    // after.
    m_currentWindow = window;
    m_windows.append(window);
    QApplication::restoreOverrideCursor();
}

bool YarmidPI::confirmDelete(const QString& applicationId)
{
    return QVPrompter::question(mainWindow(), tr("Yarmid"),
                                tr("I/O Configuration of Application: '%1' will be deleted.\nAre you sure you want to "
                                   "delete this I/O Configuration?")
                                    .arg(applicationId),
                                QVPrompter::Yes | QVPrompter::No) == QVPrompter::Yes;
}

// Covers three cases. With a file, one confirmation closes an open window and removes the file.
// Without a file but with a window open, a confirmation closes the window and drops its content.
// With neither, nothing happens and nothing is asked.
void YarmidPI::slotDeleteIOC()
{
    if (isProductionLoad() || isOperator())
        return;
    bool found = false;
    const QString id = currentApplicationId(&found);
    if (!found)
        return;
    YarmidWindow* open = findWindow(id);
    if (!iocFileExists(id)) {
        if (open && confirmDelete(id))
            closeWithoutSaving(open);
        return;
    }
    if (!confirmDelete(id))
        return;
    // The window goes first and without saving; its usual question on closing could otherwise
    // write the file that is about to be removed.
    if (open)
        closeWithoutSaving(open);
    const QString path = iocFilePath(id);
    if (!QFile::remove(path))
        QVPrompter::warning(mainWindow(), tr("Yarmid"), tr("Could not delete I/O Configuration file:\n%1").arg(path));
}

// The type test must come before the cast, because only these three events are known to be
// QVHostEvent objects.
void YarmidPI::customEvent(QEvent* event)
{
    const int type = static_cast<int>(event->type());
    if (type != ApplicationIdsChanged && type != BoardIdsChanged && type != PartNamesChanged)
        return;
    const auto* e = static_cast<QVHostEvent*>(event);
    const QStringList newNames = e->newNames();
    const QStringList oldNames = e->oldNames();
    if (type == ApplicationIdsChanged) {
        // Old and new names are paired by index, and the loop ends with the shorter list, so a
        // surplus entry is ignored.
        for (int i = 0; i < newNames.size() && i < oldNames.size(); ++i) {
            if (newNames[i].isEmpty() || newNames[i] == oldNames[i])
                continue;
            for (YarmidWindow* w : m_windows)
                if (w->applicationId() == oldNames[i]) {
                    // The IOC path is derived from this id, so the next save() goes to the path of
                    // the new name.
                    w->setApplicationId(newNames[i]);
                    w->updateCaption();
                }
        }
    } else if (type == BoardIdsChanged) {
        // The board is looked up under its new name, so the test relies on the host having renamed
        // it already. An empty or unchanged name is turned away in changeBoardName().
        for (int i = 0; i < newNames.size() && i < oldNames.size(); ++i)
            for (YarmidWindow* w : m_windows)
                if (applicationHasBoard(w->applicationId(), newNames[i]))
                    w->changeBoardName(oldNames[i], newNames[i]);
    } else {
        const QStringList boards = e->boards();
        // A third list gives the board of each renamed part, so the loop also stops at its end.
        for (int i = 0; i < newNames.size() && i < oldNames.size() && i < boards.size(); ++i)
            for (YarmidWindow* w : m_windows)
                if (applicationHasBoard(w->applicationId(), boards[i]))
                    w->changeDeviceName(boards[i], oldNames[i], newNames[i]);
    }
}

// This function and the three below work on the file at the given path and do not touch the open
// windows. A window open on that file keeps its own records and writes those on its next save.
bool YarmidPI::renameInNameLists(const QString& path, const QStringList& oldBoards, const QStringList& newBoards,
                                 bool* written)
{
    return iocRenameBoards(path, oldBoards, newBoards, written);
}

bool YarmidPI::removeFromNameLists(const QString& path, const QStringList& boards, bool* written)
{
    return iocRemoveBoards(path, boards, written);
}

bool YarmidPI::renameQualifiedInNameLists(const QString& path, const QStringList& boards,
                                          const QStringList& oldDevices, const QStringList& newDevices, bool* written)
{
    return iocRenameDevices(path, boards, oldDevices, newDevices, written);
}

bool YarmidPI::removeQualifiedFromNameLists(const QString& path, const QStringList& boards,
                                            const QStringList& devices, bool* written)
{
    return iocRemoveDevices(path, boards, devices, written);
}
