/*
 * Connects the host to the 1532 runner records: it creates, loads and saves them, reads and sets
 * their values, lists their files for an archive and runs them. Calls that name an application
 * look its record up by id and return false, 0 or an empty string when there is none. The run
 * calls go through openRun, which fills a Run with the record, the instrument service and an
 * execution dialog. That dialog holds the run's choices even when it is never shown. For a run,
 * those choices are saved and the run description is written before the job starts.
 */
#include "appzuvplayerpi.h"

#include "appzuvplayer.h"
#include "appzuvplayerexecdlg.h"
#include "qvappzuvplayerelementswizard.h"

#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvmjob.h>
#include <rundescription.h>

#include <QDir>
#include <QDomElement>
#include <QFileInfo>
#include <QPointer>
#include <QStackedWidget>

#include <memory>
#include <new>

QV_PLUGIN_OBJECT(AppZUVPlayerPI)

using QVBuild::AppZUVPlayer;

const QString AppZUVPlayerPI::kModuleCaption = QStringLiteral("Application ZUV Runner Plugin");

namespace {

using ZuvRecord = QVRunnerRecord<AppZUVPlayer>;

// Changes one bit and leaves the other bits of flags as they were.
void setUseConFile(AppZUVPlayer* record, bool on)
{
    if (on)
        record->flags |= AppZUVPlayer::kUseConFile;
    else
        record->flags &= ~AppZUVPlayer::kUseConFile;
}

// Calls each for every 1532 runner record of the project, in project order.
void forEachZuvRecord(const std::function<void(AppZUVPlayer*)>& each)
{
    forEachApplication([&](QViApplication* record) {
        // The cast gives null for applications of another type, which are skipped.
        if (auto* zuv = dynamic_cast<AppZUVPlayer*>(record))
            each(zuv);
    });
}

} // namespace

AppZUVPlayerPI::AppZUVPlayerPI()
    : QObject(nullptr), QVRunnerPlugIn(this, kModuleCaption, QStringLiteral(":/" QV_RUNNER_MODULE "/images/"))
{
    // The dialog has no parent, so no Qt object deletes it; the destructor does that through
    // deleteGenerationDialog.
    auto* dialog = new QVAppZUVPlayerGenDlg(nullptr, "QVAppZUVPlayerGenDlg");
    auto* page = new QVAppZUVPlayerElementsWizard(this);
    dialog->frame->addWidget(page);
    dialog->frame->setCurrentWidget(page);
    generationDialog = dialog;
    generationPage = page;
    createActions();
}

AppZUVPlayerPI::~AppZUVPlayerPI()
{
    deleteGenerationDialog();
}

void AppZUVPlayerPI::registerTypes()
{
    registerRunnerTypeOf<AppZUVPlayer>(QStringLiteral("ZUV Runner"), QStringLiteral("APppcRunner.png"));
}

QWidget* AppZUVPlayerPI::createWidget(const QString& id)
{
    // Each request gets a new page, separate from the generationPage made in the constructor. The
    // result is null for another id and also when the allocation fails, so the caller has to check
    // it.
    if (id == QLatin1String("settings"))
        return new (std::nothrow) QVAppZUVPlayerElementsWizard(this);
    return nullptr;
}

// ---- project document -----------------------------------------------------------------------

bool AppZUVPlayerPI::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    return loadRunnerApplication<AppZUVPlayer>(element, version);
}

bool AppZUVPlayerPI::saveApplication(const QString& applicationId, QDomElement& element,
                                     const QVProjectVersion& version)
{
    ZuvRecord zuv(applicationId);
    // Without a record the && stops here, and the element stays untouched.
    return zuv.get() && zuv.get()->saveApplication(element, version);
}

// ---- creation and settings ------------------------------------------------------------------

bool AppZUVPlayerPI::createApplication(const QString& name, const QString&, const QVSettingsMap& keys,
                                       QString* createdName)
{
    QVService<QViDatabase> db;
    if (!db)
        return false;
    // The id can differ from the requested name. It is handed back through createdName before the
    // file names are checked, so createdName can be set although the call returns false.
    const QString chosen = unusedTestConfigurationId(db.get(), name);
    if (createdName)
        *createdName = chosen;

    // Both file names are required. The check comes before the record is allocated, so this early
    // return has nothing to undo.
    const QString zuvFile = keys.value(QStringLiteral("ZuvFileName"));
    const QString genFile = keys.value(QStringLiteral("GenFileName"));
    if (zuvFile.isEmpty() || genFile.isEmpty())
        return false;

    auto* record = new AppZUVPlayer(chosen, nullptr);
    record->zuvFile = QDir::toNativeSeparators(zuvFile);
    record->genFile = QDir::toNativeSeparators(genFile);
    record->readDataFiles();
    record->setExecParamValue(QStringLiteral("UseDefaultsCtrl"), QStringLiteral("yes"));
    record->setExecParamValue(QStringLiteral("UseDefaultsPod"), QStringLiteral("yes"));
    record->setExecParamValue(QStringLiteral("UseDefaultsTap"), QStringLiteral("yes"));
    // Only the exact text "yes" sets the flag; a missing key gives an empty value and clears it.
    setUseConFile(record, keys.value(QStringLiteral("UseConFile")) == QLatin1String("yes"));
    if (!addToNewTestConfiguration(db.get(), chosen, record))
        return false;
    // The folders and the file list are made only after the record has joined its new test
    // configuration, so a refused record leaves neither behind.
    record->createFileStructure();
    record->createSenthikFileList();
    return true;
}

bool AppZUVPlayerPI::setApplicationValue(const QString& applicationId, const QString&, const QString& key,
                                         const QString& value)
{
    ZuvRecord zuv(applicationId);
    AppZUVPlayer* record = zuv.get();
    if (!record)
        return false;
    if (key == QLatin1String("GenFileName"))
        record->genFile = QDir::toNativeSeparators(value);
    else if (key == QLatin1String("ZuvFileName"))
        record->zuvFile = QDir::toNativeSeparators(value);
    else if (key == QLatin1String("UseConFile"))
        setUseConFile(record, value == QLatin1String("yes"));
    else
        return false;
    // Reached only for a key handled above, so the file list follows each accepted change. An
    // unknown key returns false before this and leaves the list alone.
    record->createSenthikFileList();
    return true;
}

QString AppZUVPlayerPI::applicationValue(const QString& applicationId, const QString&, const QString& key)
{
    ZuvRecord zuv(applicationId);
    AppZUVPlayer* record = zuv.get();
    if (!record)
        return QString();
    // File names are returned in absolute form, so the text can differ from the one given to
    // setApplicationValue. An empty result also stands for an unknown record or key.
    if (key == QLatin1String("GenFileName"))
        return record->getGenFileName(AppZUVPlayer::Absolute);
    if (key == QLatin1String("ZuvFileName"))
        return record->getZuvFileName(AppZUVPlayer::Absolute);
    if (key == QLatin1String("UseConFile"))
        return record->usesConFile() ? QStringLiteral("yes") : QStringLiteral("no");
    return QString();
}

// ---- archive --------------------------------------------------------------------------------

void AppZUVPlayerPI::appendArchiveItems(QvArchiveItemList& items, AppZUVPlayer* record)
{
    const QString id = record->getApplicationId();
    const bool archiveNew = isSaveAsFromArchiverNew();
    // This code goes with the ZUV and GEN files and the derived files, while the input files
    // always get 1000. In an old-style save-as all of these therefore carry 1000; otherwise the
    // input files keep 1000 and the others get 2000.
    const int location = isSaveAsFromArchiverOld() ? 1000 : 2000;
    auto add = [&](const QString& path, int code, int kind) { items.append(QvArchiveItem(id, path, code, kind)); };
    // Derived names are listed only when the record has them.
    auto addDerived = [&](const QString& path, int kind) {
        if (!path.isEmpty())
            add(path, location, kind);
    };

    // These two are listed without the empty-name test that addDerived makes, so an item appears
    // for each even if the record has no name for it.
    add(record->getZuvFileName(AppZUVPlayer::Absolute), location, 1);
    add(record->getGenFileName(AppZUVPlayer::Absolute), location, 1);
    for (int i = 0; i < record->inFiles.size(); ++i)
        add(record->getInFileName(i, AppZUVPlayer::Absolute), 1000, 1);
    const QString jrf = record->getJrfFileName(AppZUVPlayer::Absolute);
    // An archive under a new name carries a JRF file; one written here is deleted when it is done.
    if (archiveNew && !jrf.isEmpty() && !QFileInfo::exists(jrf))
        record->writeJrfFile(true);
    // The JRF file is listed with kind 1 for an archive under a new name and with kind 5
    // otherwise. An existing JRF file is used as it is, because the write above happens only when
    // none is on disk.
    addDerived(jrf, archiveNew ? 1 : 5);
    addDerived(record->getConFileName(AppZUVPlayer::Absolute), 5);
    addDerived(record->getAdxFileName(true), 5);
    addDerived(record->getIocFileName(true), 5);
    addDerived(record->getIoxFileName(true), 5);
    addDerived(record->getXRefFileName(true), 5);
    addDerived(record->getInfraXRefFileName(true), 5);
    addDerived(record->getIniFileName(AppZUVPlayer::Absolute), 5);
    appendRunnerFolderItems(items, id, record->getFilePath(), location);
}

QvArchiveItemList AppZUVPlayerPI::archiveFiles(bool)
{
    QvArchiveItemList items;
    forEachZuvRecord([&](AppZUVPlayer* record) { appendArchiveItems(items, record); });
    return items;
}

bool AppZUVPlayerPI::archiveOperation6()
{
    // Rewrites the JRF file of each 1532 runner record; a project with no such record still
    // reports success.
    forEachZuvRecord([](AppZUVPlayer* record) { record->rewriteJrfForSaveAs(); });
    return true;
}

// ---- runs -----------------------------------------------------------------------------------

struct AppZUVPlayerPI::Run {
    QVService<QViDatabase> database;
    QVHeld<QViApplication> held;
    // Points into held and is valid only as long as held keeps the application.
    AppZUVPlayer* record = nullptr;
    QVService<QViInstrument> instrument;
    // Declared last so that it is destroyed first: the dialog is given raw pointers to the record
    // and the instrument service, which must outlive it.
    std::unique_ptr<AppZUVPlayerExecDlg> dialog;
};

// Prepares everything a run needs without showing the dialog. On false the Run may be partly
// filled, so callers return at once and let its destructor clean up. A null caption skips the
// paths, ids and window title, for callers that only want the settings applied.
bool AppZUVPlayerPI::openRun(Run& run, const QString& applicationId, bool infrastructure, QVSettingsMap* settings,
                             const char* caption)
{
    if (!run.database || run.database->application(applicationId, 0, run.held.out()) != 0 || !run.held)
        return false;
    // The database can return an application of another type under this id; the cast then gives
    // null and the run is refused.
    run.record = dynamic_cast<AppZUVPlayer*>(run.held.get());
    if (!run.record || !run.instrument)
        return false;
    // An empty instrument name means that none has been stored in the record yet. The defaults go
    // in before the dialog is created, since the dialog is handed this record.
    if (run.record->execParamValue(QStringLiteral("InstrumentName")).isEmpty())
        instrumentDefaultsToRecord(run.record);
    run.dialog.reset(new (std::nothrow) AppZUVPlayerExecDlg(this, nullptr, nullptr, true, 0, run.instrument.get(),
                                                             run.record, infrastructure, settings));
    if (!run.dialog)
        return false;
    AppZUVPlayerExecDlg* dialog = run.dialog.get();
    if (caption) {
        AppZUVPlayer* record = run.record;
        dialog->setProjectPath(run.database->projectPath());
        dialog->setTestConfigId(record->getTestConfigId());
        dialog->setApplicationId(record->getApplicationId());
        dialog->setWorkDir(record->getFilePath());
        dialog->setProgramPath(infrastructure ? QStringLiteral("infra") : record->getZuvFileName(AppZUVPlayer::Absolute));
        dialog->setGenFile(record->getGenFileName(AppZUVPlayer::Absolute));
        // An empty path tells the dialog that the record does not use a connection file.
        dialog->setConnectionFile(record->usesConFile() ? record->getConFileName(AppZUVPlayer::Absolute) : QString());
        dialog->setIniFileName(record->getIniFileName(AppZUVPlayer::Absolute));
    }
    // The pins page is updated on both sides of the command build, so the second pass sees
    // whatever the build changed in the dialog. The paths above have to be set before this.
    dialog->updateIOPinsPage();
    dialog->buildCommandLine();
    dialog->updateIOPinsPage();
    // The caption arrives as a literal that the callers mark with QT_TR_NOOP, and it is translated
    // only here. For the id "A1", "Execute %1 - Application" becomes "Execute A1 - Application"
    // when no translation applies.
    if (caption)
        dialog->setCaption(translate(caption, "%1 = Path of the application").arg(dialog->applicationId()));
    return true;
}

// Takes the action, parts and procedures from the dialog as it stands, so call it after the user
// has finished with the dialog. Callers start no job when it returns false.
bool AppZUVPlayerPI::writeRunDescriptionOf(Run& run)
{
    AppZUVPlayerExecDlg* dialog = run.dialog.get();
    if (writeRunDescription(dialog->iniFileName(), dialog->action(), dialog->includedParts(),
                            dialog->includedActionProcs(), dialog->excludedActionProcs()))
        return true;
    // Runs from sequences start without a dialog: the log says it, no message box.
    run.record->emitError(runDescriptionWriteFailedText(dialog->iniFileName()));
    return false;
}

QString AppZUVPlayerPI::runExecErrorFile(const Run& run, bool infrastructure)
{
    if (!infrastructure)
        return run.record->getExecErrFileName(true);
    // An infrastructure run derives the name from the GEN file and the record's folder instead of
    // taking the record's own execution error file.
    return programmerErrorFile(true, QString(), run.record->getGenFileName(true), run.record->getFilePath());
}

unsigned AppZUVPlayerPI::runOwnedErrorFiles(bool infrastructure)
{
    // Has to get the same infrastructure value as runExecErrorFile, because the flag describes the
    // file named there.
    return infrastructure ? QVOwnedErrorFile::Exec : QVOwnedErrorFile::None;
}

bool AppZUVPlayerPI::execute(const QString& applicationId, const QString&, bool, bool infrastructure)
{
    Run run;
    if (!openRun(run, applicationId, infrastructure, nullptr,
                 infrastructure ? QT_TR_NOOP("Execute %1 - Infrastructure") : QT_TR_NOOP("Execute %1 - Application")))
        return false;
    AppZUVPlayerExecDlg* dialog = run.dialog.get();
    // With the dialog switched off the && skips exec and the stored choices are used. Cancel makes
    // exec return 0, and the call ends before anything is saved or started.
    if (showExecDialog() && !dialog->exec())
        return false;
    dialog->save();
    instrumentDefaultsToHost(run.record);
    QVService<QViMainJob> jobs;
    if (!jobs)
        return false;
    // The description must be on disk before the job starts. The choices have already been saved
    // by then, so a failure here stops the run but keeps them.
    if (!writeRunDescriptionOf(run))
        return false;
    // jobSpec fills the general part from the dialog; the error files and their ownership depend
    // on the kind of run and are set afterwards so that they replace its values.
    QVJobSpec spec = jobSpec(dialog, infrastructure);
    spec.execErrorFile = runExecErrorFile(run, infrastructure);
    spec.errorFile = infrastructure ? run.record->getInfraErrFileName(true) : QString();
    spec.programOwns = runOwnedErrorFiles(infrastructure);
    return startJob(jobs.get(), spec, QVJobReceivers::execSlots(this)) != 0;
}

bool AppZUVPlayerPI::executeItem(const QString& applicationId, const QString&, bool infrastructure,
                                 QVSettingsMap* settings)
{
    Run run;
    if (!openRun(run, applicationId, infrastructure, settings,
                 infrastructure ? QT_TR_NOOP("Execute Item %1 - Infrastructure")
                                : QT_TR_NOOP("Execute Item %1 - Application")))
        return false;
    AppZUVPlayerExecDlg* dialog = run.dialog.get();
    // Set before save and applyPages, so that both work on a dialog that already has this value.
    // Unlike execute, this path never shows the dialog.
    dialog->setExecParam(QStringLiteral("InitializeSysIO"), QStringLiteral("yes"));
    dialog->save();
    dialog->applyPages();
    instrumentDefaultsToHost(run.record);
    if (!writeRunDescriptionOf(run))
        return false;
    // Does not go through the job service as execute does. The true below says that the
    // description was written and launch was called, not that the program succeeded.
    launch(dialog, infrastructure, runExecErrorFile(run, infrastructure),
           infrastructure ? run.record->getInfraErrFileName(true) : QString(), runOwnedErrorFiles(infrastructure));
    return true;
}

int AppZUVPlayerPI::editItem(const QString& applicationId, const QString&, bool infrastructure, QVSettingsMap* settings)
{
    Run run;
    if (!openRun(run, applicationId, infrastructure, settings,
                 infrastructure ? QT_TR_NOOP("Edit Item %1 - Infrastructure") : QT_TR_NOOP("Edit Item %1 - Application")))
        return 0;
    // Only an accepted dialog passes its instrument defaults on to the host. Each path returns 0,
    // so the caller cannot tell OK from Cancel by the result.
    if (run.dialog->exec())
        instrumentDefaultsToHost(run.record);
    return 0;
}

int AppZUVPlayerPI::instrumentOptions(const QString& applicationId, const QString&, bool infrastructure,
                                      QVSettingsMap* settings)
{
    Run run;
    // The null caption makes openRun leave out the paths and the title. The dialog is never shown;
    // it only carries the settings through save and applyPages.
    if (!openRun(run, applicationId, infrastructure, settings, nullptr))
        return 0;
    run.dialog->save();
    run.dialog->applyPages();
    return 0;
}

QVAppDlg* AppZUVPlayerPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                           QViInstrument* instrument, QViApplication* record, bool infrastructure,
                                           QVSettingsMap* settings)
{
    // Returns null when the allocation fails. Unlike openRun, it sets no paths and does not build
    // the command line, so that is left to the caller.
    return new (std::nothrow)
        AppZUVPlayerExecDlg(this, parent, name, modal, flags, instrument, record, infrastructure, settings);
}
