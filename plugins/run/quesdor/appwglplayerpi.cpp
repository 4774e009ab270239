/*
 * Connects the WGL player to the host: it registers the record type, lists its files for archives,
 * reads and writes its project elements and runs the player program. The run operations share one
 * path. openRun gathers the services, the record and a prepared dialog in a Run on the caller's
 * stack, refusesWglFile can stop a start, and the job is then made from what the dialog holds.
 * editItem and instrumentOptions use the same opening but start no job themselves. When a job
 * ends, OnExecFinish turns its exit code into lines for the job's output view.
 */
#include "appwglplayerpi.h"

#include "appwglplayerexecdlg.h"
#include "qvappwglplayergenwizarddlg.h"

#include <runnerpaths.h>

#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvframework/qvplugincommon.h>
#include <qvprompter/prompter.h>

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QDir>
#include <QIcon>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

#include <new>

QV_PLUGIN_OBJECT(AppWGLPlayerPI)
const QString AppWGLPlayerPI::kModuleCaption = QStringLiteral("WGL Player Application Plugin");

namespace {

// This text is the type name given to the host and also the filter by which archiveFiles finds the
// records, so both uses must keep the same value.
const QString kDisplayName = QStringLiteral("WGL Player");

// The wait cursor while the project document is read or written (with a GUI only).
class WaitCursor {
public:
    // The cast gives null for a console application and when no application object exists;
    // override cursors need a QGuiApplication, so the object then does nothing.
    WaitCursor() : m_on(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_on)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor()
    {
        // Qt keeps override cursors on a stack, so each one that was set must be restored exactly
        // once.
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time and take away one that other code had set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_on;
};

// Looks the text up in the context of the class, where the strings marked with QT_TR_NOOP in its
// methods are filed. A free function can serve the static resultLines as well.
QString translatePlugIn(const char* text, const char* comment = nullptr)
{
    return QCoreApplication::translate("AppWGLPlayerPI", text, comment);
}

} // namespace

AppWGLPlayerPI::AppWGLPlayerPI()
    : QObject(nullptr), QVRunnerPlugIn(this, kModuleCaption, QStringLiteral(":/" QV_RUNNER_MODULE "/images/"))
{
    // The generation dialog with its page, hidden; the skeleton deletes both with the object.
    auto* dialog = new QVAppWGLPlayerGenDlg(nullptr, nullptr, false);
    auto* page = new QVAppWGLPlayerGenWizardDlg(this);
    // The stack becomes the parent of the page, so the page goes when the dialog is deleted.
    dialog->frame->addWidget(page);
    dialog->frame->setCurrentWidget(page);
    // This form of connect finds its slot by name at run time: if slotDef were renamed, the code
    // would still build, but the Default button would no longer empty the file list.
    QObject::connect(dialog->Default, SIGNAL(clicked()), page, SLOT(slotDef()));
    generationDialog = dialog;
    generationPage = page;

    // The one action of the player: Execute (no infrastructure test).
    executeAction = new QAction(this);
    // The same id is used by action() and by the type action in registerTypes; the three must stay
    // equal.
    executeAction->setObjectName(QStringLiteral("Execute"));
    executeAction->setIcon(QIcon(image(QStringLiteral("APexecute.png"))));
    executeAction->setText(tr("&Execute"));
    executeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // Qt 6: triggered() stands for activated().
    QObject::connect(executeAction, SIGNAL(triggered()), this, SLOT(slotExe()));
    executeAction->setToolTip(tr("Execute application"));
}

AppWGLPlayerPI::~AppWGLPlayerPI()
{
    // Done in the destructor body, while this object is still whole, because the page keeps a
    // pointer to it as its owner.
    deleteGenerationDialog();
}

QViResult AppWGLPlayerPI::queryInterfaceByName(const QString& name, void** out)
{
    // Each assignment converts this to the type of its field, so the interface asked for by name
    // is answered with the matching base of the same object.
    QVPlugInParts parts;
    parts.exec = this;
    parts.sequence = this;
    parts.gen = this;
    parts.startup = this;
    parts.actions = this;
    parts.archive = this;
    parts.persist = this;
    return queryPlugInInterface(parts, name, out);
}

void AppWGLPlayerPI::registerTypes()
{
    // This record is made only to ask for its class name, the key of the entries below. The name
    // is held in a string of its own before the record is released.
    auto* temporary = new AppWGLPlayer();
    const QString typeKey = temporary->getClassName();
    temporary->release();
    // Each service is asked for separately: if the host lacks one, its entries are skipped and the
    // other part is still registered.
    if (QVService<QViTypeInfo> info; info) {
        info->setTypeProperty(typeKey, QStringLiteral("Type"), QStringLiteral("Player"));
        // The page id listed here is the one that createWidget answers with a new file page.
        info->setTypeProperty(typeKey, QStringLiteral("Wizard"), QStringList{QStringLiteral("settings")});
        info->setTypeProperty(typeKey, QStringLiteral("moduleName"), kModuleCaption);
    }
    if (QVService<QViTypeActions> actions; actions) {
        actions->addAction(typeKey, kModuleCaption, QStringLiteral("Execute"), QStringLiteral("Execute application"));
        actions->setTypeName(typeKey, kDisplayName);
        actions->setTypeIcon(typeKey, image(QStringLiteral("APwglPlayer.png")));
    }
}

QAction* AppWGLPlayerPI::action(const QString& id)
{
    // The action stays a child of this object, so the caller must not delete it.
    return id == QLatin1String("Execute") ? executeAction : nullptr;
}

QWidget* AppWGLPlayerPI::createWidget(const QString& id)
{
    // The page is made without a parent widget. A failed allocation gives null, the same answer as
    // an unknown id.
    return id == QLatin1String("settings") ? new (std::nothrow) QVAppWGLPlayerGenWizardDlg(this) : nullptr;
}

// ---- archive --------------------------------------------------------------------------------

QvArchiveItemList AppWGLPlayerPI::archiveFiles(bool)
{
    QvArchiveItemList items;
    // Read once before the walk, so the WGL items of one list all carry the same location.
    const int location = isSaveAsFromArchiverOld() ? 1000 : 2000;
    forEachApplicationOfType(kDisplayName, [&](QViApplication* application) {
        // The walk selects by display name only; the cast makes sure that the object really is
        // this player's record before its file is asked for.
        auto* record = dynamic_cast<AppWGLPlayer*>(application);
        if (!record)
            return;
        const QString id = record->getApplicationId();
        const QString wgl = record->getWglFileName(AppWGLPlayer::AbsolutePath);
        // A record without a file adds no WGL item, but its instrument items are still listed.
        // With the project in /proj, a stored "pat/a.wgl" is listed as /proj/pat/a.wgl.
        if (!wgl.isEmpty())
            items.append(QvArchiveItem(id, wgl, location, 1));
        appendRunnerInstrumentItems(items, id, record->getFilePath());
    });
    return items;
}

// ---- project document -----------------------------------------------------------------------

bool AppWGLPlayerPI::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    // The cursor lasts until the return expression has been evaluated, so it covers the whole
    // load.
    WaitCursor wait;
    return loadRunnerApplication<AppWGLPlayer>(element, version);
}

bool AppWGLPlayerPI::saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version)
{
    WaitCursor wait;
    QVRunnerRecord<AppWGLPlayer> held(applicationId);
    AppWGLPlayer* record = held.get();
    if (!record)
        return false;
    if (!isSaveAsFromArchiverNew())
        return record->saveApplication(element, version);
    // The record writes its own values, so the folder for the archive has to be put in before the
    // save. Configuration "Cfg" and application "App" give Cfg/App, with the platform's
    // separators.
    const QString kept = record->execParamValue(QStringLiteral("WorkDir"));
    record->setExecParamValue(QStringLiteral("WorkDir"),
                              QDir::toNativeSeparators(QDir::cleanPath(record->getTestConfigId() + QLatin1Char('/') +
                                                                       record->getApplicationId())));
    const bool result = record->saveApplication(element, version);
    // The record stays in use after the save, so its real working folder comes back whether or not
    // the save succeeded.
    record->setExecParamValue(QStringLiteral("WorkDir"), kept);
    return result;
}

// ---- runs -----------------------------------------------------------------------------------

struct AppWGLPlayerPI::Run {
    // Members are destroyed in reverse order: the dialog goes first, while the record and the
    // instrument service it was given still exist. Keep the dialog last.
    QVService<QViDatabase> database;
    QVHeld<QViApplication> held;
    // A typed view of the object in held, valid only as long as held is.
    AppWGLPlayer* record = nullptr;
    QVService<QViInstrument> instrument;
    std::unique_ptr<AppWGLPlayerExecDlg> dialog;
};

bool AppWGLPlayerPI::openRun(Run& run, const QString& applicationId, QVSettingsMap* settings)
{
    // Each early return leaves the Run partly filled; callers may use its record and dialog only
    // after true.
    if (!run.database || run.database->application(applicationId, 0, run.held.out()) != 0 || !run.held)
        return false;
    run.record = dynamic_cast<AppWGLPlayer*>(run.held.get());
    if (!run.record || !run.instrument)
        return false;
    AppWGLPlayer* record = run.record;
    // An empty name marks an application that was never set up. Only then are defaults written,
    // and before the dialog is made from the record, so a choice already stored is not replaced.
    if (record->execParamValue(QStringLiteral("InstrumentName")).isEmpty())
        instrumentDefaultsToRecord(record);
    run.dialog.reset(new (std::nothrow)
                         AppWGLPlayerExecDlg(this, nullptr, nullptr, true, 0, run.instrument.get(), record, settings));
    if (!run.dialog)
        return false;
    AppWGLPlayerExecDlg* dialog = run.dialog.get();
    dialog->setProjectPath(run.database->projectPath());
    dialog->setTestConfigId(record->getTestConfigId());
    dialog->setApplicationId(record->getApplicationId());
    dialog->setWorkingDirectory(record->getFilePath());
    dialog->setWglDirPath(record->getWglDirPath(true));
    // The file must be set before the command line is built, because its absolute path becomes a
    // word of that command.
    dialog->wglFile = record->getWglFileName(AppWGLPlayer::AbsolutePath);
    dialog->updateIOPinsPage();
    dialog->buildCommandLine();
    dialog->updateIOPinsPage();
    return true;
}

// True means that the caller must stop. The file tested is the dialog's copy, the one the command
// is built from; interactive chooses between a message box and the record's error output.
bool AppWGLPlayerPI::refusesWglFile(Run& run, bool interactive)
{
    const QString file = run.dialog->wglFile;
    if (!commandWordRefused(file))
        return false;
    if (interactive)
        QVPrompter::warning(nullptr, kDisplayName, commandWordRefusedText(file));
    else
        run.record->emitError(commandWordRefusedText(file));
    return true;
}

bool AppWGLPlayerPI::execute(const QString& applicationId, const QString&, bool, bool infrastructure)
{
    Run run;
    // Without a settings map the dialog works on the values of the record itself.
    if (!openRun(run, applicationId, nullptr))
        return false;
    AppWGLPlayerExecDlg* dialog = run.dialog.get();
    dialog->setCaption(translatePlugIn(QT_TR_NOOP("Execute %1 - Application"), "%1 = Path of the application")
                           .arg(applicationId));
    if (refusesWglFile(run, true))
        return false;
    // When the dialog is switched off, the short circuit skips exec and the run goes on with what
    // openRun prepared. The 1 is QDialog::Accepted; with any other result nothing starts.
    if (showExecDialog() && dialog->exec() != 1)
        return false;
    instrumentDefaultsToHost(run.record);
    QVService<QViMainJob> jobs;
    if (!jobs)
        return false;
    // The WGL player keeps no error file and names no GEN file.
    QVJobSpec spec = jobSpec(dialog, infrastructure);
    spec.genFile.clear();
    // The output and the end of the job arrive later at this object's slots, so true does not mean
    // that the test passed.
    return startJob(jobs.get(), spec, QVJobReceivers::execSlots(this)) != 0;
}

bool AppWGLPlayerPI::executeItem(const QString& applicationId, const QString&, bool infrastructure,
                                 QVSettingsMap* settings)
{
    Run run;
    if (!openRun(run, applicationId, settings))
        return false;
    AppWGLPlayerExecDlg* dialog = run.dialog.get();
    dialog->setCaption((infrastructure ? translatePlugIn(QT_TR_NOOP("Execute Item %1 - Infrastructure"),
                                                         "%1 = Path of the application")
                                       : translatePlugIn(QT_TR_NOOP("Execute Item %1 - Application"),
                                                         "%1 = Path of the application"))
                           .arg(applicationId));
    if (refusesWglFile(run, false))
        return false;
    // Set before the settings are saved and the pages applied, so both steps already find the
    // value.
    dialog->setExecParam(QStringLiteral("InitializeSysIO"), QStringLiteral("yes"));
    dialog->saveSettings();
    dialog->applyPages();
    instrumentDefaultsToHost(run.record);
    // The dialog is never shown here. The result of launch is not passed on: true says that the
    // run was opened and the file accepted.
    launch(dialog, infrastructure, QString(), QString());
    return true;
}

int AppWGLPlayerPI::editItem(const QString& applicationId, const QString&, bool infrastructure, QVSettingsMap* settings)
{
    Run run;
    if (!openRun(run, applicationId, settings))
        return 0;
    run.dialog->setCaption(
        (infrastructure ? translatePlugIn(QT_TR_NOOP("Edit Item %1 - Infrastructure"), "%1 = Path of the application")
                        : translatePlugIn(QT_TR_NOOP("Edit Item %1 - Application"), "%1 = Path of the application"))
            .arg(applicationId));
    // The return value is 0 on each path, so it does not tell the caller whether the user
    // accepted.
    if (run.dialog->exec() == 1)
        instrumentDefaultsToHost(run.record);
    return 0;
}

int AppWGLPlayerPI::instrumentOptions(const QString& applicationId, const QString&, bool, QVSettingsMap* settings)
{
    Run run;
    if (!openRun(run, applicationId, settings))
        return 0;
    // The dialog is built but not shown: it serves to turn the stored values into a full set of
    // settings, which go to the map when the caller gave one.
    run.dialog->saveSettings();
    run.dialog->applyPages();
    return 0;
}

QVAppDlg* AppWGLPlayerPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                           QViInstrument* instrument, QViApplication* record, bool,
                                           QVSettingsMap* settings)
{
    // The unnamed flag has no effect: infrastructure and application runs get the same dialog.
    // Null is returned when the allocation fails.
    return new (std::nothrow) AppWGLPlayerExecDlg(this, parent, name, modal, flags, instrument, record, settings);
}

QStringList AppWGLPlayerPI::resultLines(int exitCode, int jobState)
{
    return testResultLines(QStringLiteral("Test"), exitCode, jobState,
                           [](const char* text, const char* comment) { return translatePlugIn(text, comment); });
}

void AppWGLPlayerPI::OnExecFinish(QVmJob* job, const QString&, int exitCode)
{
    if (!job)
        return;
    // A job without an output view loses only the text lines; the result viewer below is still
    // considered.
    if (job->outputView)
        for (const QString& line : resultLines(exitCode, job->state))
            job->outputView->append(line);
    if (testResultOpensViewer(exitCode))
        showResults(job, exitCode);
}
