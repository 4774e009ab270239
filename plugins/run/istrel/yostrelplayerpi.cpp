/*
 * Connects the host to this runner's application records: it registers the type, creates, reads
 * and changes records, lists their archive files and starts their runs. Calls that work on one
 * record look it up by id and give up when there is none of this runner's kind. The run calls
 * share one path: openRun fills a Run with the record, the instrument and a dialog holding the
 * command line, refusesFileNames stops a run whose names the command line cannot take, and the job
 * is then described from that dialog. Editing and option calls use the same Run but start no job.
 */
#include "yostrelplayerpi.h"

#include "yostrelplayerelementswizard.h"
#include "yostrelplayerexecdlg.h"

#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>
#include <runnerpaths.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <functional>
#include <memory>
#include <new>

using QVBuild::QVYostrelRecord;

#ifdef QV_YOSTREL_JEDEC
using QVYostrelPlugIn = AppYOSTRELJedecPlayerPI;
QV_PLUGIN_OBJECT(AppYOSTRELJedecPlayerPI)
const QString AppYOSTRELJedecPlayerPI::kModuleCaption = QStringLiteral("Application YOSTREL Jedec Runner Plugin");
#else
using QVYostrelPlugIn = AppYOSTRELSvfPlayerPI;
QV_PLUGIN_OBJECT(AppYOSTRELSvfPlayerPI)
const QString AppYOSTRELSvfPlayerPI::kModuleCaption = QStringLiteral("Application YOSTREL Svf Runner Plugin");
#endif

namespace {

using YostrelRecord = QVRunnerRecord<QVYostrelRecord>;

// Changes this one flag and leaves the other bits of extra as they are.
void setUseConFile(QVYostrelRecord* record, bool on)
{
    if (on)
        record->extra |= QVYostrelRecord::kUseConFile;
    else
        record->extra &= ~QVYostrelRecord::kUseConFile;
}

void forEachYostrelRecord(const std::function<void(QVYostrelRecord*)>& each)
{
    // The host lists applications of every kind; the cast gives null for the others, so the
    // callback never receives a null record.
    forEachApplication([&](QViApplication* record) {
        if (auto* runner = dynamic_cast<QVYostrelRecord*>(record))
            each(runner);
    });
}

// A test configuration id becomes folders of the project: one path component only.
bool isOneFolderName(const QString& id)
{
    // Both separators are refused on every platform: "board1" passes, while "a/b", "a\b", ".." and
    // an empty id do not.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/')) &&
           !id.contains(QLatin1Char('\\'));
}

} // namespace

QVYostrelPlugIn::
#ifdef QV_YOSTREL_JEDEC
    AppYOSTRELJedecPlayerPI()
#else
    AppYOSTRELSvfPlayerPI()
#endif
    : QObject(nullptr), QVRunnerPlugIn(this, kModuleCaption, QStringLiteral(":/" QV_RUNNER_MODULE "/images/"))
{
    // The generation dialog with its page, hidden; the skeleton deletes both with the object.
    auto* dialog = new QVYostrelGenDlg(nullptr, nullptr, false);
    auto* page = new QVYostrelPage(this);
    dialog->frame->addWidget(page);
    // Adding a page to a stack that already shows one does not switch to it, so the page is made
    // current explicitly.
    dialog->frame->setCurrentWidget(page);
    generationDialog = dialog;
    generationPage = page;
    createActions();
}

QVYostrelPlugIn::
#ifdef QV_YOSTREL_JEDEC
    ~AppYOSTRELJedecPlayerPI()
#else
    ~AppYOSTRELSvfPlayerPI()
#endif
{
    // The dialog was built without a Qt parent, so no parent object would delete it.
    deleteGenerationDialog();
}

void QVYostrelPlugIn::registerTypes()
{
#ifdef QV_YOSTREL_JEDEC
    // The last string is the page id that createWidget compares with, here and in the other build;
    // change the two places together.
    registerRunnerTypeOf<QVYostrelRecord>(QStringLiteral("YOSTREL Jedec Runner"), QStringLiteral("APyostrelJedecRunner.png"),
                                          QStringLiteral("settings"));
#else
    registerRunnerTypeOf<QVYostrelRecord>(QStringLiteral("YOSTREL Svf Runner"), QStringLiteral("APyostrelSvfRunner.png"),
                                          QStringLiteral("SVF targets"));
#endif
}

QWidget* QVYostrelPlugIn::createWidget(const QString& id)
{
#ifdef QV_YOSTREL_JEDEC
    const bool ours = id == QLatin1String("settings");
#else
    const bool ours = id == QLatin1String("SVF targets");
#endif
    // Null stands both for a page id of another plug-in and for failed memory. Each call makes a
    // new page, separate from the one in the generation dialog.
    return ours ? new (std::nothrow) QVYostrelPage(this) : nullptr;
}

// ---- project document -----------------------------------------------------------------------

bool QVYostrelPlugIn::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    return loadRunnerApplication<QVYostrelRecord>(element, version);
}

bool QVYostrelPlugIn::saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version)
{
    YostrelRecord runner(applicationId);
    return runner.get() && runner.get()->saveApplication(element, version);
}

// ---- creation and values --------------------------------------------------------------------

bool QVYostrelPlugIn::createApplication(const QString& name, const QString&, const QVSettingsMap& keys,
                                        QString* createdName)
{
    QVService<QViDatabase> db;
    if (!db || !isOneFolderName(name))
        return false;
    // The chosen id can differ from the requested name when that is taken, so everything below
    // uses chosen and the caller learns it through createdName.
    const QString chosen = unusedTestConfigurationId(db.get(), name);
    // Filled before the keys are checked, so it may hold an id although the call returns false;
    // only the return value tells that a record was created.
    if (createdName)
        *createdName = chosen;

    const QString yostrel = keys.value(QStringLiteral("YostrelFileName"));
    const QString gen = keys.value(QStringLiteral("GenFileName"));
    // Only the exact text "yes" switches the CON file on; a missing key or "Yes" counts as off.
    // Missing file names read as empty strings and are refused below.
    const bool useCon = keys.value(QStringLiteral("UseConFile")) == QLatin1String("yes");
#ifdef QV_YOSTREL_JEDEC
    const QString family = keys.value(QStringLiteral("FamilyId"));
    const QString familyName = keys.value(QStringLiteral("FamilyIdStr"));
    if (gen.isEmpty() || yostrel.isEmpty() || family.isEmpty() || familyName.isEmpty())
        return false;
#else
    if (gen.isEmpty() || yostrel.isEmpty())
        return false;
#endif
    auto* record = new QVYostrelRecord(chosen, nullptr);
    // The SVF runner takes no family key and keeps this id; the JEDEC build replaces it a few
    // lines down with the caller's.
    record->famId = QStringLiteral("11");
    record->yostrelFile = QDir::toNativeSeparators(yostrel);
    record->genFile = QDir::toNativeSeparators(gen);
#ifdef QV_YOSTREL_JEDEC
    record->famId = family;
    record->famIdString = familyName;
#endif
    // Must follow the file names, because the data reference is worked out from them.
    record->resolveDataReference();
    record->setExecParamValue(QStringLiteral("UseDefaultsCtrl"), QStringLiteral("yes"));
    record->setExecParamValue(QStringLiteral("UseDefaultsPod"), QStringLiteral("yes"));
    record->setExecParamValue(QStringLiteral("UseDefaultsTap"), QStringLiteral("yes"));
    setUseConFile(record, useCon);
    if (!addToNewTestConfiguration(db.get(), chosen, record))
        return false;
    // Both calls wait until the record belongs to its test configuration, so a failed add returns
    // before either is made.
    record->createFileStructure();
    record->createSenthikFileList();
    return true;
}

bool QVYostrelPlugIn::setApplicationValue(const QString& applicationId, const QString&, const QString& key,
                                          const QString& value)
{
    YostrelRecord runner(applicationId);
    QVYostrelRecord* record = runner.get();
    if (!record)
        return false;
#ifdef QV_YOSTREL_JEDEC
    // The JEDEC branches end in an open else, which the GenFileName test after the #endif
    // completes. That test must stay first there, or one of the two builds no longer forms a
    // single chain.
    if (key == QLatin1String("FamilyId")) {
        record->famId = value;
    } else if (key == QLatin1String("FamilyIdStr")) {
        record->famIdString = value;
    } else
#endif
        if (key == QLatin1String("GenFileName")) {
        record->genFile = QDir::toNativeSeparators(value);
#ifdef QV_YOSTREL_JEDEC
        // The JEDEC runner's JRF file follows the GEN file.
        record->resolveDataReference();
#endif
    } else if (key == QLatin1String("YostrelFileName")) {
        record->yostrelFile = QDir::toNativeSeparators(value);
        // The data file follows the program, as at creation.
        record->resolveDataReference();
    } else if (key == QLatin1String("UseConFile")) {
        // Any value other than "yes" clears the flag, the same rule as at creation.
        setUseConFile(record, value == QLatin1String("yes"));
    } else {
        // An unknown key returns before the file list is rebuilt, so the record is left as it was.
        // In the SVF build this includes the two family keys.
        return false;
    }
    // Each accepted key rebuilds the list, even if the value equals the old one.
    record->createSenthikFileList();
    return true;
}

// Reads back the keys that setApplicationValue accepts. File names come back as absolute paths, so
// they can differ from the text that was set. An unknown application and an unknown key both give
// a null string, which a caller cannot tell from an unset family id by isEmpty alone.
QString QVYostrelPlugIn::applicationValue(const QString& applicationId, const QString&, const QString& key)
{
    YostrelRecord runner(applicationId);
    QVYostrelRecord* record = runner.get();
    if (!record)
        return QString();
    if (key == QLatin1String("GenFileName"))
        return record->getGenFileName(QVYostrelRecord::AbsolutePath);
    if (key == QLatin1String("YostrelFileName"))
        return record->getYostrelFileName(QVYostrelRecord::AbsolutePath);
#ifdef QV_YOSTREL_JEDEC
    if (key == QLatin1String("FamilyId"))
        return record->famId;
    if (key == QLatin1String("FamilyIdStr"))
        return record->famIdString;
#endif
    if (key == QLatin1String("UseConFile"))
        return record->usesConFile() ? QStringLiteral("yes") : QStringLiteral("no");
    return QString();
}

// ---- archive --------------------------------------------------------------------------------

void QVYostrelPlugIn::appendArchiveItems(QvArchiveItemList& items, QVYostrelRecord* record)
{
    using R = QVYostrelRecord;
    const QString id = record->getApplicationId();
    const bool archiveNew = isSaveAsFromArchiverNew();
    // The two archiver modes act separately: the old one selects the code given to most items, the
    // new one affects only the JRF file.
    const int location = isSaveAsFromArchiverOld() ? 1000 : 2000;
    auto add = [&](const QString& path, int code, int kind) { items.append(QvArchiveItem(id, path, code, kind)); };
    auto addIfSet = [&](const QString& path, int code, int kind) {
        if (!path.isEmpty())
            add(path, code, kind);
    };
    addIfSet(record->getYostrelFileName(R::AbsolutePath), location, 1);
    addIfSet(record->getGenFileName(R::AbsolutePath), location, 1);
    const QString data = record->getDataFileName(R::AbsolutePath);
    // Keeps 1000 in both modes: without the old archiver, the program and the GEN file get 2000
    // while the data file still gets 1000.
    addIfSet(data, 1000, 1);
    // A JRF file already on disk is archived as it stands; only a missing one is written, and this
    // must happen before its item is added.
    const QString jrf = record->getJrfFileName(R::AbsolutePath);
    // An archive under a new name carries a JRF file; one written here is removed when it is done.
    if (archiveNew && !jrf.isEmpty() && !QFileInfo::exists(jrf))
        record->writeJrfFile(true);
    // For the new archiver the JRF file has the same kind as the program and the GEN file;
    // otherwise it has that of the derived files below.
    addIfSet(jrf, location, archiveNew ? 1 : 5);
#ifdef QV_YOSTREL_JEDEC
    addIfSet(record->extractFileNameFromFile(data, QStringLiteral("jdb")), location, 5);
#else
    addIfSet(record->extractFileNameFromFile(data, QStringLiteral("jpf")), location, 5);
    addIfSet(record->extractFileNameFromFile(data, QStringLiteral("seq")), location, 5);
#endif
    addIfSet(record->getConFileName(R::AbsolutePath), location, 5);
    addIfSet(record->getAdxFileName(true), location, 5);
    addIfSet(record->getIocFileName(true), location, 5);
    addIfSet(record->getIoxFileName(true), location, 5);
    addIfSet(record->getXRefFileName(true), location, 5);
    addIfSet(record->getInfraXRefFileName(true), location, 5);
    const QString folder = record->getFilePath();
    appendRunnerRunItems(items, id, folder, location);
    const QString yostrel = record->getYostrelFileName(R::AbsolutePath);
    add(record->extractFileNameFromFile(yostrel, QStringLiteral("bmk")), location, 5);
#ifdef QV_YOSTREL_JEDEC
    add(record->extractFileNameFromFile(yostrel, QStringLiteral("pat")), location, 5);
#endif
    appendRunnerInstrumentItems(items, id, folder);
}

// Ignores its argument and collects the items of all this runner's applications in one list. It is
// more than a query: appendArchiveItems may write JRF files on the way.
QvArchiveItemList QVYostrelPlugIn::archiveFiles(bool)
{
    QvArchiveItemList items;
    forEachYostrelRecord([&](QVYostrelRecord* record) { appendArchiveItems(items, record); });
    return items;
}

bool QVYostrelPlugIn::archiveOperation6()
{
    // The true returned below says that the records were visited, not that each file was written.
    forEachYostrelRecord([](QVYostrelRecord* record) { record->writeSaveAsJrfFile(); });
    return true;
}

// ---- runs -----------------------------------------------------------------------------------

struct QVYostrelPlugIn::Run {
    // Members are destroyed in reverse order, and that order matters: the dialog goes first
    // because it borrows the instrument and the record, then the instrument, then the hold on the
    // record, and the database last. record is a plain pointer to the object in held and is valid
    // only as long as held is.
    QVService<QViDatabase> database;
    QVHeld<QViApplication> held;
    QVYostrelRecord* record = nullptr;
    QVService<QViInstrument> instrument;
    std::unique_ptr<QVYostrelExecDlg> dialog;
};

namespace {

// Callers pass texts marked with QT_TR_NOOP, which returns the literal unchanged; the translation
// takes place here, under the plug-in's class name.
QString translatePlugIn(const char* text, const char* comment)
{
#ifdef QV_YOSTREL_JEDEC
    return QCoreApplication::translate("AppYOSTRELJedecPlayerPI", text, comment);
#else
    return QCoreApplication::translate("AppYOSTRELSvfPlayerPI", text, comment);
#endif
}

} // namespace

bool QVYostrelPlugIn::openRun(Run& run, const QString& applicationId, bool infrastructure, QVSettingsMap* settings,
                              const char* caption)
{
    // The database reports success as 0, and the held pointer is tested as well before it is used.
    if (!run.database || run.database->application(applicationId, 0, run.held.out()) != 0 || !run.held)
        return false;
    // The id may belong to another runner's application; the cast then gives null and the call
    // ends before anything is written to that record.
    run.record = dynamic_cast<QVYostrelRecord*>(run.held.get());
    if (!run.record || !run.instrument)
        return false;
    // Fills in defaults only when no instrument name is stored, so an earlier choice is kept. The
    // dialog is built afterwards and so receives the completed record.
    if (run.record->execParamValue(QStringLiteral("InstrumentName")).isEmpty())
        instrumentDefaultsToRecord(run.record);
    run.dialog.reset(new (std::nothrow) QVYostrelExecDlg(this, nullptr, nullptr, true, 0, run.instrument.get(),
                                                          run.record, infrastructure, settings));
    if (!run.dialog)
        return false;
    QVYostrelExecDlg* dialog = run.dialog.get();
    // A null caption means that no command is wanted for a run: the dialog then gets no project
    // paths, program or CON file here, and no title.
    if (caption) {
        QVYostrelRecord* record = run.record;
        dialog->setProjectPath(run.database->projectPath());
        dialog->setTestConfigId(record->getTestConfigId());
        dialog->setWorkingDirectory(record->getFilePath());
        dialog->setApplicationId(record->getApplicationId());
        dialog->programFile =
            infrastructure ? QStringLiteral("infra") : record->getYostrelFileName(QVYostrelRecord::AbsolutePath);
        dialog->conFileName = record->usesConFile() ? record->getConFileName(true) : QString();
        // An infrastructure test names the application's GEN file unless the programmer takes it
        // by itself, so that the test and the infra.err the programmer writes beside it are that
        // GEN file's (and not another run's file left there).
        if (infrastructure)
            dialog->setGenFile(
                genFileToName(record->getGenFileName(QVYostrelRecord::AbsolutePath), record->getFilePath()));
    }
    // The paths and file names above must be set by now, because the command line is built from
    // them.
    dialog->updateIOPinsPage();
    dialog->buildCommandLine();
    dialog->updateIOPinsPage();
    // The placeholder is filled after the translation, so the lookup uses the constant text: the
    // id "T1" turns "Execute %1 - Application" into "Execute T1 - Application".
    if (caption)
        dialog->setCaption(translatePlugIn(caption, "%1 = Path of the application").arg(dialog->applicationId()));
    return true;
}

// True means that the run must stop. The program, GEN and CON names are tested in that order, and
// the first one refused is reported and ends the loop, so there is one message at most. In an
// infrastructure run the program name is the word "infra".
bool QVYostrelPlugIn::refusesFileNames(Run& run, bool interactive)
{
    const QVYostrelExecDlg* dialog = run.dialog.get();
    for (const QString& file : {dialog->programFile, run.record->getGenFileName(QVYostrelRecord::AbsolutePath),
                                dialog->conFileName}) {
        if (!commandWordRefused(file))
            continue;
#ifdef QV_YOSTREL_JEDEC
        const QString caption = QStringLiteral("YOSTREL Jedec Runner");
#else
        const QString caption = QStringLiteral("YOSTREL Svf Runner");
#endif
        // execute asks for a message box; executeItem has the record emit the error instead, so an
        // item does not wait for an answer.
        if (interactive)
            QVPrompter::warning(nullptr, caption, commandWordRefusedText(file));
        else
            run.record->emitError(commandWordRefusedText(file));
        return true;
    }
    return false;
}

// Used by both execute and executeItem, so that the two agree on which error file belongs to a
// run.
QString QVYostrelPlugIn::runErrorFileOf(const Run& run, bool infrastructure)
{
    return programmerErrorFile(infrastructure, run.record->getYostrelFileName(QVYostrelRecord::AbsolutePath),
                               run.record->getGenFileName(QVYostrelRecord::AbsolutePath), run.record->getFilePath());
}

bool QVYostrelPlugIn::execute(const QString& applicationId, const QString&, bool, bool infrastructure)
{
    Run run;
    if (!openRun(run, applicationId, infrastructure, nullptr,
                 infrastructure ? QT_TR_NOOP("Execute %1 - Infrastructure") : QT_TR_NOOP("Execute %1 - Application")))
        return false;
    QVYostrelExecDlg* dialog = run.dialog.get();
    // Tested before the dialog appears, so nobody fills it in for a run that cannot start.
    if (refusesFileNames(run, true))
        return false;
    // 1 is the accepted result; Cancel closes with 0 and ends the call without a job. If
    // showExecDialog() is false, the dialog is skipped and the command built in openRun is used.
    if (showExecDialog() && dialog->exec() != 1)
        return false;
    // Comes after acceptance, so a cancelled dialog does not pass the record's instrument defaults
    // to the host.
    instrumentDefaultsToHost(run.record);
    QVService<QViMainJob> jobs;
    if (!jobs)
        return false;
    // Taken after exec so that it includes what the user changed in the dialog.
    QVJobSpec spec = jobSpec(dialog, infrastructure);
    // The file the programmer writes in this run: error.err beside the program, which need not lie
    // beside the GEN file; for an infrastructure run the GEN file's infra.err, the application's
    // infrastructure error file itself. The programmer takes an earlier one on under its folder's
    // hold, so a run that writes none ("-ss") leaves none.
    spec.execErrorFile = runErrorFileOf(run, infrastructure);
    spec.errorFile = infrastructure ? run.record->getInfraErrFileName(true) : QString();
    spec.programOwns = QVOwnedErrorFile::Exec;
    // A result of 0 from startJob counts as a failed start.
    return startJob(jobs.get(), spec, QVJobReceivers::execSlots(this)) != 0;
}

bool QVYostrelPlugIn::executeItem(const QString& applicationId, const QString&, bool infrastructure,
                                  QVSettingsMap* settings)
{
    // The settings map goes on to the dialog, which lets an item keep its choices in its sequence;
    // execute passes null and works on the application's own settings.
    Run run;
    if (!openRun(run, applicationId, infrastructure, settings,
                 infrastructure ? QT_TR_NOOP("Execute Item %1 - Infrastructure")
                                : QT_TR_NOOP("Execute Item %1 - Application")))
        return false;
    QVYostrelExecDlg* dialog = run.dialog.get();
    if (refusesFileNames(run, false))
        return false;
    // No dialog is shown for an item, so nobody presses OK: the settings are saved and the pages
    // applied by the calls below. The parameter is set first so that it is in place when they run.
    dialog->setExecParam(QStringLiteral("InitializeSysIO"), QStringLiteral("yes"));
    dialog->saveSettings();
    dialog->applyPages();
    instrumentDefaultsToHost(run.record);
    launch(dialog, infrastructure, runErrorFileOf(run, infrastructure),
           infrastructure ? run.record->getInfraErrFileName(true) : QString(), QVOwnedErrorFile::Exec);
    // Says that the item was handed to launch, not how its run ended.
    return true;
}

int QVYostrelPlugIn::editItem(const QString& applicationId, const QString&, bool infrastructure, QVSettingsMap* settings)
{
    Run run;
    if (!openRun(run, applicationId, infrastructure, settings,
                 infrastructure ? QT_TR_NOOP("Edit Item %1 - Infrastructure") : QT_TR_NOOP("Edit Item %1 - Application")))
        return 0;
    // No job starts here, so the file names are not checked; executeItem does that when the item
    // runs.
    if (run.dialog->exec() == 1)
        instrumentDefaultsToHost(run.record);
    // The same result follows OK, Cancel and a failed openRun, so the caller cannot read the
    // outcome from it.
    return 0;
}

int QVYostrelPlugIn::instrumentOptions(const QString& applicationId, const QString&, bool infrastructure,
                                       QVSettingsMap* settings)
{
    // Only this runner's applications: the dialog writes runner keys ("Family", ...) into the record.
    Run run;
    // The null caption makes openRun skip the set-up for a run.
    if (!openRun(run, applicationId, infrastructure, settings, nullptr))
        return 0;
    // The dialog is never shown; it is built so that its settings can be saved and its pages
    // applied.
    run.dialog->saveSettings();
    run.dialog->applyPages();
    return 0;
}

QVAppDlg* QVYostrelPlugIn::createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                            QViInstrument* instrument, QViApplication* record, bool infrastructure,
                                            QVSettingsMap* settings)
{
    // Returns the dialog as constructed: unlike openRun, this sets no paths, file names or
    // caption, so the caller must do so before relying on the command line. Null means that memory
    // ran out.
    return new (std::nothrow)
        QVYostrelExecDlg(this, parent, name, modal, flags, instrument, record, infrastructure, settings);
}
