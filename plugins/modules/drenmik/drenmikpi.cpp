/*
 * Offers two commands for flying probe applications: importing an existing OPT file and creating
 * one through the jorvel library. Both work on values copied from the current application's record
 * by applicationData(). A project tree item shows by its colour whether the OPT files exist, and
 * the import replaces that item once its copies succeed. Errors from the library are gathered in
 * m_errors through a callback during the run and written to the log afterwards. An operator gets
 * neither command.
 */
#include "drenmikpi.h"

#include "served.h"
#include "jorveldialog.h"

#include <qvframework/qviapplication.h>
#include <qvframework/qvihost.h>
#include <qvplatform/library.h>
#include <qvplatform/writefile.h>
#include <qvprompter/prompter.h>

#include <jorvel.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <QSpinBox>

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

QV_PLUGIN_OBJECT(DrenmikPI)

namespace {

const QString kModule = QStringLiteral("Drenmik");
// slotImportOpt() finds the tree item by this type, so adding and looking up must use the same
// string.
const QString kItemType = QStringLiteral("OptItem");

QPixmap image(const QString& name)
{
    return QPixmap(QStringLiteral(":/drenmik/images/") + name);
}

QString caption()
{
    return DrenmikPI::tr("Import OPT File");
}

bool isOperatorNow()
{
    QVService<QViMain> main;
    // Without the host service the answer is false, and the commands stay available.
    return main && main->value(QStringLiteral("UserPrivilege")) == QLatin1String("Operator");
}

QWidget* mainWindow()
{
    QVService<QViMainMenuEx> menu;
    return menu ? menu->mainWindow() : nullptr;
}

// The item path below the applications node: [applications title, application id].
QStringList itemPath(const QString& applicationId)
{
    // Stays empty without the host service; the path still has its two entries.
    QString title;
    if (QVService<QViMain> main; main)
        title = main->projectValue(QStringLiteral("ApplicationsTitle"));
    return {title, applicationId};
}

// What the commands read of an application record.
struct AppData {
    // Tells a missing record from one whose fields are merely empty.
    bool found = false;
    QString id;
    QString filePath;
    QString senthikFile;
    QString optFile;
    bool flyingProbe = false;
    QVApplicationFileList files;
};

// Copies the values out, so callers need not hold the record. An empty id asks for the current
// application, as both slots do. On failure the strings stay empty, which the slots notice by the
// empty id.
AppData applicationData(const QString& id)
{
    AppData d;
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(id, 0, record.out()) != QVInterface::QViResultOk || !record) {
        record.take(); // nothing was handed out
        return d;
    }
    d.found = true;
    d.id = record->getApplicationId();
    d.filePath = record->getFilePath();
    d.senthikFile = record->getSenthikFileName(true);
    d.optFile = record->getOptFileName(true);
    d.flyingProbe = record->hasParallelIOFlyingProbeTest();
    d.files = record->getSenthikFileList();
    return d;
}

// Makes two spellings of a path comparable: "/a/b/../x.opt" and "/a/x.opt" come out equal. It
// works on the text alone, so links are not resolved and the file need not exist.
QString cleanPath(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

} // namespace

DrenmikPI::DrenmikPI()
{
    m_importAction = new QAction(QIcon(image(QStringLiteral("OptImport.png"))), tr("&Import OPT File..."), nullptr);
    m_importAction->setShortcut(QKeySequence());
    // Not translated, unlike the caption, so the name is the same in every language.
    m_importAction->setObjectName(QStringLiteral("Import OPT File..."));
    m_importAction->setCheckable(false);
    connect(m_importAction, &QAction::triggered, this, &DrenmikPI::slotImportOpt);

    m_createAction = new QAction(QIcon(image(QStringLiteral("OptCreate.png"))), tr("&Create OPT File..."), nullptr);
    m_createAction->setShortcut(QKeySequence());
    m_createAction->setObjectName(QStringLiteral("Create OPT File..."));
    m_createAction->setCheckable(false);
    connect(m_createAction, &QAction::triggered, this, &DrenmikPI::slotJorvel);
}

DrenmikPI::~DrenmikPI()
{
    // The actions were created without a parent, so they are deleted here.
    delete m_importAction;
    delete m_createAction;
}

QViResult DrenmikPI::queryInterfaceByName(const QString& name, void** out)
{
    // Each cast selects the base whose part is handed out. The caller receives a plain void
    // pointer, so the right base must be chosen here.
    return handOutNamed(name, out,
                        {{"QViActions", static_cast<QViActions*>(this)},
                         {"QViStartup", static_cast<QViStartup*>(this)},
                         {"QViDatabasePersist", static_cast<QViDatabasePersist*>(this)},
                         {"QViProject", static_cast<QViProject*>(this)},
                         {"QViDrenmik", static_cast<QViDrenmik*>(this)}});
}

// The ids are the ones addProjectItems() registers with the tree. An operator or an unknown id
// gets null.
QAction* DrenmikPI::action(const QString& id)
{
    if (isOperatorNow())
        return nullptr;
    if (id == QLatin1String("ImportOpt"))
        return m_importAction;
    if (id == QLatin1String("Jorvel"))
        return m_createAction;
    return nullptr;
}

// Returns true in every case, also when there is nothing to add: for other item types, a missing
// record, an application without the flying probe test, or no project tree.
bool DrenmikPI::addProjectItems(const QString& itemType, const QString& itemId)
{
    if (itemType != QLatin1String("Application"))
        return true;
    const AppData app = applicationData(itemId);
    if (!app.found || !app.flyingProbe)
        return true;
    QVService<QViMainProjectEx> tree;
    if (!tree)
        return true;
    // An application without files counts as incomplete and gets the red icon, as does one with a
    // single OPT file missing out of three.
    bool allPresent = !app.files.isEmpty();
    for (const QVApplicationFile& f : app.files)
        if (!QFile::exists(f.getFileName(QStringLiteral("opt"), true))) {
            allPresent = false;
            break;
        }
    tree->addItem(QStringLiteral("Applications"), itemPath(itemId), kModule, kItemType, tr("Flying Probes"), QString(),
                  image(allPresent ? QStringLiteral("OptItemBlue.png") : QStringLiteral("OptItemRed.png")), 1);
    tree->addItemAction(kModule, kItemType, tr("Import Opt.."), QStringLiteral("ImportOpt"));
    tree->addItemAction(kModule, kItemType, tr("Create Opt"), QStringLiteral("Jorvel"));
    return true;
}

// Answers by the item type alone and changes nothing in the tree itself.
bool DrenmikPI::removeProjectItem(const QString& itemType, const QString&)
{
    return itemType == QLatin1String("Application");
}

// The text is passed on as it stands, so a caller that writes markup escapes the variable parts
// first, as slotJorvel() does.
void DrenmikPI::message(const QString& text)
{
    if (QVService<QViMainLogview> log; log)
        log->write(QStringLiteral("Output"), text);
}

// Copies through a temporary file that takes the destination's place only in commit(). A false
// return therefore comes with the earlier destination still in place. Failures to open are
// reported here; the caller adds its own message for any failure.
bool DrenmikPI::copyFile(const QString& destination, const QString& source)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        QVPrompter::warning(nullptr, caption(), tr("Can't open '%1'", "%1 = Source File").arg(source));
        return false;
    }
    // The suite's one writer rule: a temporary beside the destination (removed by the next writer
    // when a killed copy left it), synced and renamed over it; a link stays a link. Files that must
    // not be overwritten are known by their permission bits (root may write any), and an existing
    // destination that is not a regular file (a FIFO, a device) is not replaced.
    const QByteArray name = QFile::encodeName(destination);
    const std::string target(name.constData(), std::size_t(name.size()));
    // Optional, because the temporary is created only after outputRefusal() has raised no
    // objection.
    std::optional<qvp::TemporaryBeside> out;
    if (qvp::outputRefusal(target).empty())
        out.emplace(target);
    if (!out || !out->ok()) {
        QVPrompter::warning(nullptr, caption(), tr("Can't open '%1'", "%1 = Destination File").arg(destination));
        return false;
    }
    char buffer[65536];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return false; // the temporary goes with `out`: the earlier file stays as it was
        if (n == 0)
            break;
        // One write may take fewer bytes than asked: if 40000 of 65536 are written, the next call
        // starts at offset 40000 and asks for the remaining 25536.
        for (qint64 done = 0; done < n;) {
            const ssize_t w = ::write(out->fd(), buffer + done, std::size_t(n - done));
            // A signal arrived before anything was written, so the same range is tried again.
            if (w < 0 && errno == EINTR)
                continue;
            // Zero counts as a failure too; otherwise the loop could repeat without progress.
            if (w <= 0)
                return false;
            done += w;
        }
    }
    return out->commit();
}

// Copies one chosen OPT file to the OPT name of each file in the application's list, asking before
// each overwrite, and then refreshes the tree item.
void DrenmikPI::slotImportOpt()
{
    // Checked again although action() already refuses operators, because an action handed out
    // earlier can still be triggered after the privilege has changed.
    if (isOperatorNow())
        return;
    const AppData app = applicationData(QString());
    if (app.id.isEmpty() || app.filePath.isEmpty()) {
        QVPrompter::warning(nullptr, caption(), tr("Import OPT file failed, invalid application"));
        return;
    }
    int itemId = 0;
    {
        QVService<QViMainProjectEx> tree;
        if (!tree)
            return;
        // Looked up before the file dialog opens; the item with this id is removed after the
        // copies.
        itemId = tree->itemOfType(kItemType);
    }
    const QStringList path = itemPath(app.id);

    const QString filter = tr("OPT Files") + QStringLiteral(" (*.opt);;") + tr("All Files") + QStringLiteral(" (*.*)");
    QString chosen;
    {
        QVService<QViMainMenuEx> menu;
        if (!menu)
            return;
        chosen = QVPrompter::getOpenFileName(menu->mainWindow(), tr("Select an OPT File to Import"), app.filePath, filter);
    }
    if (chosen.isEmpty())
        return;
    // The destinations are derived from this list, so an empty one leaves nowhere to copy to.
    if (app.files.isEmpty()) {
        QVPrompter::warning(nullptr, caption(),
                            tr("Import OPT file failed\nPlease (re-)generate the application before importing an OPT file!"));
        return;
    }

    // A failed copy does not stop the loop, so the remaining files are still tried, but it keeps
    // the tree item from being replaced.
    bool ok = true;
    const QString chosenClean = cleanPath(chosen);
    for (const QVApplicationFile& f : app.files) {
        const QString destination = f.getFileName(QStringLiteral("opt"), true);
        // The chosen file may itself be one of the destinations; it is already in place and needs
        // no copy.
        if (cleanPath(destination) == chosenClean)
            continue;
        // The question comes up only for an existing file, and any answer but Yes skips that file
        // alone. Since a skipped file exists, it does not count as a failure, and the blue icon
        // below still holds.
        if (QFile::exists(destination) &&
            QVPrompter::question(nullptr, caption(),
                                 tr("%1 already exists, Do you want to overwrite?", "%1 = Destination File Name").arg(destination),
                                 QVPrompter::Yes | QVPrompter::No) != QVPrompter::Yes)
            continue;
        if (!copyFile(destination, chosen)) {
            ok = false;
            QVPrompter::warning(nullptr, caption(),
                                tr("Import OPT file failed, %1 is not writable!", "%1 = Destination File Name").arg(destination));
        }
    }
    if (!ok)
        return;
    QVService<QViMainProjectEx> tree;
    if (!tree)
        return;
    // The item is replaced by a new one with the blue icon, as each destination now exists.
    tree->removeItem(itemId, 0);
    tree->addItem(QStringLiteral("Applications"), path, kModule, kItemType, QStringLiteral("Flying Probes"), QString(),
                  image(QStringLiteral("OptItemBlue.png")), 1);
}

// Called by the library during the run, with the plug-in object as self. It is static so that it
// can be passed as a plain function pointer. The text is converted into a string of its own, so
// the library's buffer is not needed afterwards.
int DrenmikPI::collectMessage(void* self, const EngineMessage* message)
{
    if (self && message && message->kind == EngineMessage_Error && message->text)
        static_cast<DrenmikPI*>(self)->m_errors.append(QString::fromLocal8Bit(message->text));
    return 0;
}

// Loads the library and finds its function before asking the user anything, so a missing library
// is reported before the dialog appears. Files are written only after the dialog is accepted and
// any overwrite is confirmed.
void DrenmikPI::slotJorvel()
{
    if (isOperatorNow())
        return;
    QWidget* parent = mainWindow();
    const QString libraryName = QString::fromStdString(qvp::libraryFileName("jorvel"));
    // Has to stay loaded until the call below has returned, because the resolved function lies
    // inside it.
    qvp::Library library;
    if (!library.load("jorvel")) {
        QVPrompter::critical(parent, caption(), tr("Unable to load '%1'").arg(libraryName));
        return;
    }
    auto jorvel = library.resolveFunction<JorvelFunction>("Jorvel");
    if (!jorvel) {
        library.unload();
        QVPrompter::critical(parent, caption(), tr("Unable to load '%1': Invalid or incorrect version").arg(libraryName));
        return;
    }
    const AppData app = applicationData(QString());
    // Nothing is put between the two parts: "/p/" and "A1" give "/p/A1.tpl".
    const QString tplFile = QStringLiteral("%1%2.tpl").arg(app.filePath, app.id);
    if (app.id.isEmpty() || app.filePath.isEmpty() || app.senthikFile.isEmpty() || app.optFile.isEmpty()) {
        QVPrompter::warning(nullptr, caption(), tr("Create OPT/TPL file failed, invalid application"));
        return;
    }

    auto dialog = std::make_unique<JorvelDialog>(parent, "JorvelDialog", true);
    if (dialog->exec() != QDialog::Accepted)
        return;
    const bool withTpl = dialog->createTPLCheckBox->isChecked();
    const bool optExists = QFile::exists(app.optFile);
    const bool tplExists = QFile::exists(tplFile);
    // Names just the files this run would overwrite. An existing TPL file raises no question when
    // the TPL box is clear.
    QString question;
    if (withTpl && optExists && tplExists)
        question = tr("OPT & TPL Files already exist, do you want to overwrite them?");
    else if (withTpl && tplExists)
        question = tr("TPL File already exist, do you want to overwrite it?");
    else if (optExists)
        question = tr("OPT File already exist, do you want to overwrite it?");
    // An empty question means nothing would be overwritten, so the run goes ahead without asking.
    const bool proceed = question.isEmpty() || QVPrompter::question(parent, caption(), question,
                                                                    QVPrompter::Yes | QVPrompter::No) == QVPrompter::Yes;
    if (proceed) {
        // These arrays own the encoded paths. OptInfo receives bare pointers into them, so they
        // must live until the call returns.
        const QByteArray senthik = QFile::encodeName(app.senthikFile);
        const QByteArray opt = QFile::encodeName(app.optFile);
        const QByteArray tpl = QFile::encodeName(tplFile);
        EngineContext context{};
        context.messageCallback = &DrenmikPI::collectMessage;
        // Comes back as the self argument of collectMessage(), which casts it to DrenmikPI.
        context.messageUserData = this;
        context.verbosity = 7;
        // A null last entry stands for a run without a TPL file.
        OptInfo info{senthik.constData(), dialog->probesSpinBox->value(), opt.constData(),
                     withTpl ? tpl.constData() : nullptr};
        // Drops anything left from before, so the list holds the errors of this run alone.
        m_errors.clear();
        const int result = jorvel(&info, &context);
        const QStringList errors = m_errors;
        m_errors.clear();
        // The creator's own errors reach the log page; nothing else of its run is shown.
        if (result == 2)
            for (const QString& e : errors)
                message(QStringLiteral("<font color=\"#EF0000\">%1</font>").arg(e.toHtmlEscaped()));
    }
    dialog.reset();
}
