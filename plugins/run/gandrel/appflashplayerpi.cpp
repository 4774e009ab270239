/*
 * Connects flash runner applications to the host: it loads, saves, creates and archives their
 * records and starts their runs. A run goes through openRun, which fetches the record and prepares
 * an execution dialog, even when that dialog is not shown; the dialog's command line then becomes
 * a job. The job comes back through OnExecStart and OnExecFinish, which find out what ran from its
 * environment text and carry the requested checksum on the job itself. Saving for an archive and
 * showing results change execution parameters of the record for a moment and put them back
 * afterwards.
 */
#include "appflashplayerpi.h"

#include "appflashplayer.h"
#include "appflashplayerexecdlg.h"
#include "flashcommandline.h"
#include "qvappflashplayerelementswizard.h"

#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvprompter/prompter.h>
#include <rembrik/qvfile.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <new>

QV_PLUGIN_OBJECT(AppFlashPlayerPI)

const QString AppFlashPlayerPI::kModuleCaption = QStringLiteral("Application Flash Runner Plugin");

namespace {

const QString kImageLoad = QStringLiteral("ImageLoadFileName");
const QString kImage = QStringLiteral("ImageFileName");

// Sets "ImageLoadFileName" to value, and "ImageFileName" too when both were the same.
void setImageNames(QViApplication* record, const QString& value, bool same)
{
    // The caller has to work out same before its first call, because this write can make the two
    // parameters differ.
    record->setExecParamValue(kImageLoad, value);
    if (same)
        record->setExecParamValue(kImage, value);
}

using FlashRecord = QVRunnerRecord<AppFlashPlayer>;

} // namespace

AppFlashPlayerPI::AppFlashPlayerPI()
    : QObject(nullptr), QVRunnerPlugIn(this, kModuleCaption, QStringLiteral(":/" QV_RUNNER_MODULE "/images/"))
{
    createActions();
    generationPage = new QVAppFlashPlayerElementsWizard(this);
}

AppFlashPlayerPI::~AppFlashPlayerPI()
{
    deleteGenerationDialog();
}

void AppFlashPlayerPI::registerTypes()
{
    // archiveFiles() looks the records up by this same type name, so the two texts have to change
    // together.
    registerRunnerTypeOf<AppFlashPlayer>(QStringLiteral("Flash Runner"), QStringLiteral("APflashRunner.png"));
}

// Null stands both for an unknown id and for a failed allocation.
QWidget* AppFlashPlayerPI::createWidget(const QString& id)
{
    if (id == QLatin1String("settings"))
        return new (std::nothrow) QVAppFlashPlayerElementsWizard(this);
    return nullptr;
}

// ---- project document -----------------------------------------------------------------------

bool AppFlashPlayerPI::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    // A restored archive keeps the image file relative to the application.
    return loadRunnerApplication<AppFlashPlayer>(element, version, [](AppFlashPlayer* record) {
        if (isLoadFromArchiverOld()) {
            const QString stored = record->execParamValue(kImageLoad);
            const bool same = stored == record->execParamValue(kImage);
            QString converted = record->convertFileNameAtLoadToAbsolutePathOldStyle(stored);
            // An unchanged result means there was nothing to convert, and the stored names stay as
            // they were loaded.
            if (converted != stored) {
                converted = record->convertFileNameRelativeProjectPathToRelativeApplicationPath(converted);
                setImageNames(record, converted, same);
            }
        }
    });
}

// Both archive modes write a changed image name into the live record, save it and then put the old
// name back, so that the open project goes on with its own path. A normal save writes the record
// as it is.
bool AppFlashPlayerPI::saveApplication(const QString& applicationId, QDomElement& element,
                                       const QVProjectVersion& version)
{
    FlashRecord flash(applicationId);
    AppFlashPlayer* record = flash.get();
    if (!record)
        return false;

    if (isSaveAsFromArchiverNew()) {
        // The stored text is kept exactly as it is for the restore; the name worked out for the
        // archive comes from getImageLoadFileName() instead.
        const QString current = record->execParamValue(kImageLoad);
        const bool same = current == record->execParamValue(kImage);
        const QString image = record->getImageLoadFileName();
        const QString absolute = record->convertFileNameAtArchiveToAbsolutePath(image);
        QString archived;
        if (absolute.isEmpty()) {
            archived = absolute;
        } else {
            // The folder of the gen file is the preferred base for the archived name. If no
            // relative path can be made from it, the record's own conversion to an application
            // path takes over.
            const QString gen =
                record->convertFileNameAtArchiveToAbsolutePath(record->getGenFileName(AppFlashPlayer::Absolute));
            QString relative;
            if (QVFile::convertFileNameRelativeToPath(absolute, QFileInfo(gen).path(), relative))
                archived = QDir::toNativeSeparators(QDir::cleanPath(relative));
            else
                archived = record->convertFileNameAtArchiveToRelativeApplicationPath(image);
        }
        // An archived name that is still absolute, from a stored name that was absolute too, would
        // tie the archive to one machine's folders. The application folder is stripped from the
        // stored name, and if that fails just the file name remains: /img/boot.bin becomes
        // boot.bin.
        if (QDir::isAbsolutePath(archived) && QDir::isAbsolutePath(current)) {
            QString inside;
            if (QVFile::stripPathFromFileName(current, record->getApplicationFolder(true), inside))
                archived = inside;
            else
                archived = QFileInfo(archived).fileName();
        }
        // The save has to lie between the two setImageNames calls. Passing the same flag to both
        // means that "ImageFileName" is restored if, and only if, it was changed.
        setImageNames(record, archived, same);
        const bool result = record->saveApplication(element, version);
        setImageNames(record, current, same);
        return result;
    }
    // In this mode the name goes in as getImageLoadFileName() returns it, with no relative form;
    // loadApplication() makes the conversion when such an archive is read back.
    if (isSaveAsFromArchiverOld()) {
        const QString current = record->execParamValue(kImageLoad);
        const bool same = current == record->execParamValue(kImage);
        setImageNames(record, record->getImageLoadFileName(), same);
        const bool result = record->saveApplication(element, version);
        setImageNames(record, current, same);
        return result;
    }
    return record->saveApplication(element, version);
}

// ---- creation and settings ------------------------------------------------------------------

bool AppFlashPlayerPI::createApplication(const QString& name, const QString&, const QVSettingsMap& keys,
                                         QString* createdName)
{
    QVService<QViDatabase> db;
    if (!db)
        return false;
    // The id can differ from the requested name, so the caller learns it through createdName. That
    // is filled before the paths are checked, so the return value alone tells whether an
    // application was created.
    const QString chosen = unusedTestConfigurationId(db.get(), name);
    if (createdName)
        *createdName = chosen;

    const QString senthikPath = keys.value(QStringLiteral("SenthikFilePath"));
    const QString genFile = keys.value(QStringLiteral("GenFileName"));
    // A missing key yields an empty string and therefore counts as "no".
    const bool useConFile = keys.value(QStringLiteral("UseConFile")) == QLatin1String("yes");
    if (senthikPath.isEmpty() || genFile.isEmpty())
        return false;

    auto* record = new AppFlashPlayer(chosen, nullptr);
    record->senthikPath = QDir::toNativeSeparators(senthikPath);
    record->genFile = QDir::toNativeSeparators(genFile);
    record->setExecParamValue(QStringLiteral("UseDefaultsCtrl"), QStringLiteral("yes"));
    record->setExecParamValue(QStringLiteral("UseDefaultsPod"), QStringLiteral("yes"));
    record->setExecParamValue(QStringLiteral("UseDefaultsTap"), QStringLiteral("yes"));
    if (useConFile)
        record->flags |= AppFlashPlayer::kUseConFile;
    else
        record->flags &= ~AppFlashPlayer::kUseConFile;
    if (!addToNewTestConfiguration(db.get(), chosen, record))
        return false;
    // The folder structure comes first, then the scan, then the list; setApplicationValue keeps
    // the same order of scan before list when a path changes.
    record->createFileStructure();
    record->scanSenthikFiles();
    record->createSenthikFileList();
    return true;
}

// Handles three keys and returns false for others, as well as for an id without a flash record.
bool AppFlashPlayerPI::setApplicationValue(const QString& applicationId, const QString&, const QString& key,
                                           const QString& value)
{
    FlashRecord flash(applicationId);
    AppFlashPlayer* record = flash.get();
    if (!record)
        return false;
    // The conditional expression yields the member itself, not a copy, so one assignment serves
    // both keys.
    if (key == QLatin1String("GenFileName") || key == QLatin1String("SenthikFilePath")) {
        (key == QLatin1String("GenFileName") ? record->genFile : record->senthikPath) = QDir::toNativeSeparators(value);
        // A new folder has other SENTHIK files (and include files) than the old one.
        record->scanSenthikFiles();
    } else if (key == QLatin1String("UseConFile")) {
        if (value == QLatin1String("yes"))
            record->flags |= AppFlashPlayer::kUseConFile;
        else
            record->flags &= ~AppFlashPlayer::kUseConFile;
    } else {
        // Leaves before the list is created again, so an unknown key changes nothing.
        return false;
    }
    // Needed for "UseConFile" too, although that key causes no new scan.
    record->createSenthikFileList();
    return true;
}

// Paths come back resolved, not as setApplicationValue stored them: a relative gen file name is
// read back in its absolute form. A missing record and an unknown key both give a null string.
QString AppFlashPlayerPI::applicationValue(const QString& applicationId, const QString&, const QString& key)
{
    FlashRecord flash(applicationId);
    AppFlashPlayer* record = flash.get();
    if (!record)
        return QString();
    if (key == QLatin1String("GenFileName"))
        return record->getGenFileName(AppFlashPlayer::Absolute);
    if (key == QLatin1String("SenthikFilePath"))
        return record->getApplicationFolder(true);
    if (key == QLatin1String("UseConFile"))
        return record->usesConFile() ? QStringLiteral("yes") : QStringLiteral("no");
    return QString();
}

// ---- archive --------------------------------------------------------------------------------

void AppFlashPlayerPI::appendArchiveItems(QvArchiveItemList& items, AppFlashPlayer* record)
{
    const QString id = record->getApplicationId();
    // Items get this code according to the archive mode, except for the image file below, which
    // has the fixed code 1000.
    const int location = isSaveAsFromArchiverOld() ? 1000 : 2000;
    auto add = [&](const QString& path, int code, int kind) { items.append(QvArchiveItem(id, path, code, kind)); };

    for (int i = 0; i < record->includeFiles.size(); ++i)
        add(record->includeFileAt(i, AppFlashPlayer::Absolute), location, 1);
    add(record->getGenFileName(AppFlashPlayer::Absolute), location, 1);
    // Without an image name no item is added, so the archive gets no entry with an empty path.
    if (const QString image = record->getImageLoadFileName(); !image.isEmpty())
        add(image, 1000, 1);
    add(record->getConFileName(AppFlashPlayer::Absolute), location, 5);
    add(record->getAdxFileName(true), location, 5);
    add(record->getIocFileName(true), location, 5);
    add(record->getIoxFileName(true), location, 5);
    add(record->getXRefFileName(true), location, 5);
    add(record->getInfraXRefFileName(true), location, 5);

    appendRunnerFolderItems(items, id, record->getFilePath(), location);

    // Every application file adds three items: the file itself with kind 1, and its "bsx" and
    // "cnn" counterparts with kind 5.
    for (auto it = record->getAplFileListConstBegin(); it != record->getAplFileListConstEnd(); ++it) {
        add(it->getFileName(true), location, 1);
        add(it->getFileName(QStringLiteral("bsx"), true), location, 5);
        add(it->getFileName(QStringLiteral("cnn"), true), location, 5);
    }
}

QvArchiveItemList AppFlashPlayerPI::archiveFiles(bool)
{
    QvArchiveItemList items;
    // The cast gives access to the flash record's own file names and skips a record of another
    // class.
    forEachApplicationOfType(QStringLiteral("Flash Runner"), [&](QViApplication* record) {
        if (auto* flash = dynamic_cast<AppFlashPlayer*>(record))
            appendArchiveItems(items, flash);
    });
    return items;
}

// ---- runs ------------------------------------------------------------------------------------

struct AppFlashPlayerPI::RunSession {
    // The order of these members matters. They are destroyed from last to first, so the dialog
    // goes while the record and the instrument service it was given are still held.
    QVService<QViDatabase> database;
    QVHeld<QViApplication> record;
    QVService<QViInstrument> instrument;
    // Points into record and owns nothing; it is valid as long as the session holds the record.
    AppFlashPlayer* flash = nullptr;
    std::unique_ptr<AppFlashPlayerExecDlg> dialog;
};

// Fills the session up to a dialog that is ready to be shown or saved, but does neither. With own
// set, the dialog is made here without a settings map; otherwise createExecDialog makes it with
// the caller's map. After false the session may be partly filled, and its destructor releases what
// it holds.
bool AppFlashPlayerPI::openRun(RunSession& session, const QString& applicationId, bool infrastructure,
                               QVSettingsMap* settings, bool own, const char* captionApplication,
                               const char* captionInfrastructure)
{
    if (!session.database)
        return false;
    if (session.database->application(applicationId, 0, session.record.out()) != 0 || !session.record) {
        session.record.take(); // nothing was handed out
        return false;
    }
    session.flash = dynamic_cast<AppFlashPlayer*>(session.record.get());
    if (!session.flash || !session.instrument)
        return false;
    AppFlashPlayer* record = session.flash;
    // A record that has no instrument yet takes over the defaults before the dialog is built on
    // it.
    if (record->execParamValue(QStringLiteral("InstrumentName")).isEmpty())
        instrumentDefaultsToRecord(record);
    if (own) {
        session.dialog.reset(new (std::nothrow) AppFlashPlayerExecDlg(&choices(), nullptr, nullptr, true, 0,
                                                                      session.instrument.get(), record,
                                                                      infrastructure, nullptr));
    } else {
        QVAppDlg* made =
            createExecDialog(nullptr, nullptr, true, 0, session.instrument.get(), record, infrastructure, settings);
        // The setters used below belong to AppFlashPlayerExecDlg, so a dialog of another class is
        // of no use and is deleted here, since the session does not take it over. If made is null,
        // the delete does nothing.
        auto* dialog = dynamic_cast<AppFlashPlayerExecDlg*>(made);
        if (!dialog)
            delete made;
        session.dialog.reset(dialog);
    }
    if (!session.dialog)
        return false;
    AppFlashPlayerExecDlg* dialog = session.dialog.get();
    // These fields have to be set before updateCommandLine() further down, which works with the
    // dialog's current state.
    dialog->setProjectPath(session.database->projectPath());
    dialog->setTestConfigId(record->getTestConfigId());
    dialog->setWorkingDir(record->getFilePath());
    dialog->setApplicationId(record->getApplicationId());
    dialog->setApplicationName(record->getApplicationId());
    dialog->setSenthikFile(infrastructure ? QStringLiteral("infra") : QString());
    dialog->setGenFile(record->getGenFileName(AppFlashPlayer::Absolute));
    dialog->setConFile(record->usesConFile() ? record->getConFileName(AppFlashPlayer::Absolute) : QString());
    dialog->setApplicationDir(record->getApplicationFolder(true));
    // instrumentOptions() goes through the same sequence of page, command line and page; keep the
    // two alike.
    dialog->updateIOPinsPage();
    dialog->updateCommandLine();
    dialog->updateIOPinsPage();
    // The caption arrives in a variable, which the translation tools cannot collect. The callers
    // therefore mark their literals with QT_TRANSLATE_NOOP, and the context there has to be the
    // one named here.
    dialog->setCaption(QCoreApplication::translate("AppFlashPlayerPI",
                                                   infrastructure ? captionInfrastructure : captionApplication,
                                                   "%1 = Path of the application")
                           .arg(dialog->applicationId()));
    return true;
}

// The caller owns the dialog and has to expect null, because the allocation does not throw.
QVAppDlg* AppFlashPlayerPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                             QViInstrument* instrument, QViApplication* record, bool infrastructure,
                                             QVSettingsMap* settings)
{
    return new (std::nothrow)
        AppFlashPlayerExecDlg(&choices(), parent, name, modal, flags, instrument, record, infrastructure, settings);
}

// Prepares the session, lets the user confirm if the dialog is wanted, stores the settings and
// starts the job. Every check that can refuse the run comes before startJob.
bool AppFlashPlayerPI::execute(const QString& applicationId, const QString&, bool, bool infrastructure)
{
    RunSession session;
    if (!openRun(session, applicationId, infrastructure, nullptr, true, QT_TRANSLATE_NOOP("AppFlashPlayerPI", "Execute %1 - Application"),
                 QT_TRANSLATE_NOOP("AppFlashPlayerPI", "Execute %1 - Infrastructure")))
        return false;
    AppFlashPlayerExecDlg* dialog = session.dialog.get();
    AppFlashPlayer* record = session.flash;
    // When the dialog is switched off, the run goes on with the stored settings. Any result but 1
    // ends here, before save() and before the host's defaults are touched.
    if (showExecDialog() && dialog->exec() != 1)
        return false;
    // Saving comes first, so that the record holds the confirmed settings when its instrument
    // values are passed to the host.
    dialog->save();
    instrumentDefaultsToHost(record);

    QVService<QViMainJob> jobs;
    if (!jobs)
        return false;
    const QString workingDir = dialog->workingDir();
    if (!namesProgram(dialog->commandText()))
        return false;
    // The operation's name travels with the job as text, so a name that is not plain job text is
    // refused with a message before anything is converted or started.
    if (!isPlainJobText(dialog->flashOperation())) {
        QVPrompter::warning(nullptr, QStringLiteral("Flash"), jobTextRefusedText(dialog->flashOperation()));
        return false;
    }
    // Conversion writes files, so it waits until the checks above have passed; a failure of any
    // kind stops the run.
    if (dialog->convertImageFile() != 0)
        return false;
    // A read-back left by an earlier run must not pass this run's check.
    if (dialog->flashOperation().startsWith(QLatin1String("Check Image File's CRC")))
        QFile::remove(QDir::toNativeSeparators(QDir::cleanPath(workingDir + QStringLiteral("/{image}.tmp"))));

    // The field is looked up by its object name. If there is no such widget, the text stays empty
    // and the conversion below gets an empty string.
    QString lengthText;
    if (auto* length = dialog->findChild<QLineEdit*>(QStringLiteral("Length")))
        lengthText = length->text();
    QVJobSpec spec = jobSpec(dialog, infrastructure);
    spec.execErrorFile = record->getExecErrFileName(true);
    spec.errorFile = infrastructure ? record->getInfraErrFileName(true) : record->getErrFileName(true);
    spec.number = static_cast<int>(cNumber(lengthText));
    // checksImageCrc() and OnExecFinish() recognise the operation by this text, so it has to be
    // the operation's name and nothing else.
    spec.environment = dialog->flashOperation();
    // True says that the job was started; how it ended is handled in OnExecFinish().
    return startJob(jobs.get(), spec, QVJobReceivers::execSlots(this)) != 0;
}

// Runs one item with the given settings and never shows the dialog. True means that the session
// could be opened and launch() was called.
bool AppFlashPlayerPI::executeItem(const QString& applicationId, const QString&, bool infrastructure,
                                   QVSettingsMap* settings)
{
    RunSession session;
    if (!openRun(session, applicationId, infrastructure, settings, false,
                 QT_TRANSLATE_NOOP("AppFlashPlayerPI", "Execute Item %1 - Application"),
                 QT_TRANSLATE_NOOP("AppFlashPlayerPI", "Execute Item %1 - Infrastructure")))
        return false;
    AppFlashPlayerExecDlg* dialog = session.dialog.get();
    AppFlashPlayer* record = session.flash;
    // Set ahead of save(), so that the parameter is in place when the settings are stored.
    dialog->setExecParam(QStringLiteral("InitializeSysIO"), QStringLiteral("yes"));
    dialog->save();
    dialog->applyPages();
    instrumentDefaultsToHost(record);
    launch(dialog, infrastructure, record->getExecErrFileName(true),
           infrastructure ? record->getInfraErrFileName(true) : record->getErrFileName(true));
    return true;
}

// Returns 0 on every path, so the result does not tell whether the user accepted.
int AppFlashPlayerPI::editItem(const QString& applicationId, const QString&, bool infrastructure,
                               QVSettingsMap* settings)
{
    RunSession session;
    if (!openRun(session, applicationId, infrastructure, settings, false,
                 QT_TRANSLATE_NOOP("AppFlashPlayerPI", "Edit Item %1 - Application"),
                 QT_TRANSLATE_NOOP("AppFlashPlayerPI", "Edit Item %1 - Infrastructure")))
        return 0;
    // After Cancel the host keeps its instrument defaults.
    if (session.dialog->exec() == 1)
        instrumentDefaultsToHost(session.flash);
    return 0;
}

// Creates the dialog without showing it, just to work out the settings and store them through
// save() and applyPages().
int AppFlashPlayerPI::instrumentOptions(const QString& applicationId, const QString&, bool infrastructure,
                                        QVSettingsMap* settings)
{
    QVService<QViDatabase> database;
    QVService<QViInstrument> instrument;
    if (!database || !instrument)
        return 0;
    QVHeld<QViApplication> record;
    if (database->application(applicationId, 0, record.out()) != 0 || !record) {
        record.take();
        return 0;
    }
    if (record->execParamValue(QStringLiteral("InstrumentName")).isEmpty())
        instrumentDefaultsToRecord(record.get());
    // Declared after the record and the instrument, so it is destroyed before them.
    std::unique_ptr<QVAppDlg> dialog(
        createExecDialog(nullptr, nullptr, true, 0, instrument.get(), record.get(), infrastructure, settings));
    if (!dialog)
        return 0;
    dialog->updateIOPinsPage();
    dialog->updateCommandLine();
    dialog->updateIOPinsPage();
    dialog->save();
    dialog->applyPages();
    return 0;
}

namespace {

// Names of the dynamic properties that carry a check's data from the start of a job to its end.
const char* const kRequestedCrc = "qvRequestedCrc";
const char* const kUnreadableImage = "qvUnreadableImage";

// Compares the beginning only, so anything after it in the operation's name does not matter.
// execute() tests the same text before it removes the old read-back; the two literals have to stay
// equal.
bool checksImageCrc(const QVmJob* job)
{
    return !job->infrastructure && job->environment.startsWith(QLatin1String("Check Image File's CRC"));
}

// The value a check of the image file's CRC compares the read-back with, kept on the job: a typed
// "CRC value:" (ImageCRCTyped = yes) as typed; a value computed from the image file (every record
// without ImageCRCTyped) computed again from the file as it is now, so that a file rebuilt under
// its name is checked, not the file it was. A record without an image name keeps its stored value.
// An image file that cannot be read is named on the job, and its check fails.
void takeRequestedCrc(QVmJob* job)
{
    // A valid property means that the value was already taken. The call in OnExecFinish()
    // therefore leaves the value from the start alone and does not read the image a second time.
    if (!job || !checksImageCrc(job) || job->property(kRequestedCrc).isValid())
        return;
    FlashRecord flash(job->applicationId);
    AppFlashPlayer* record = flash.get();
    if (!record)
        return;
    QString requested = record->execParamValue(QStringLiteral("ImageCRC"));
    // The image a check reads is the one a loading operation names (the dialog's "File Name:").
    QString name = record->execParamValue(kImageLoad);
    if (name.isEmpty())
        name = record->execParamValue(kImage);
    if (record->execParamValue(QStringLiteral("ImageCRCTyped")) != QLatin1String("yes") && !name.isEmpty()) {
        // The test and the join work with forward slashes. On Windows, img\boot.bin with the
        // application folder C:/p/app becomes C:/p/app/img/boot.bin, and then gets native
        // separators again.
        QString path = QDir::fromNativeSeparators(name);
        if (QDir::isRelativePath(path))
            path = record->getApplicationFolder(true) + QLatin1Char('/') + path;
        path = QDir::toNativeSeparators(QDir::cleanPath(path));
        ImageChecksum checksum;
        checksum.fileName = path;
        quint32 crc = 0;
        // A folder is ruled out before the file is read. The sum is stored as hexadecimal text
        // with a prefix, 255 as "0xff", which OnExecFinish() turns back into a number by that
        // prefix.
        if (!QFileInfo(path).isDir() && checksum.compute(&crc) == 0)
            requested = QStringLiteral("0x") + QString::number(crc, 16);
        else
            job->setProperty(kUnreadableImage, path);
    }
    // Also set when the image could not be read; requested then still holds the stored value,
    // which is why OnExecFinish() looks at the unreadable image first.
    job->setProperty(kRequestedCrc, requested);
}

} // namespace

void AppFlashPlayerPI::OnExecStart(QVmJob* job, const QString&)
{
    // Taking the value now ties the check to the image as it is when the job starts, even if the
    // file is rebuilt during the run.
    takeRequestedCrc(job);
}

// Works in three steps: it compares checksums if the job was a CRC check, writes the outcome to
// the output view, and then opens the results. The first step leaves its verdict in the job's
// flags, 0x100 for an error and 0x80 for a mismatch, which the second step reads.
void AppFlashPlayerPI::OnExecFinish(QVmJob* job, const QString&, int exitCode)
{
    if (!job)
        return;
    // The low four bits decide: an exit code of 0x10 gives status 0 and counts as a completed run
    // here.
    const int status = exitCode & 0xF;
    const QString operation = job->environment;
    QString requested;
    QString unreadableImage;
    quint32 calculated = 0;
    bool checked = false;
    bool requestedIsNoNumber = false;
    if (status == 0 && checksImageCrc(job)) {
        takeRequestedCrc(job); // a job whose start was not seen
        FlashRecord flash(job->applicationId);
        if (flash.get() && job->property(kRequestedCrc).isValid()) {
            requested = job->property(kRequestedCrc).toString();
            unreadableImage = job->property(kUnreadableImage).toString();
            ImageChecksum checksum;
            // The same path that execute() clears before the run, so a file found here was written
            // after that.
            checksum.fileName =
                QDir::toNativeSeparators(QDir::cleanPath(job->workingDir + QStringLiteral("/{image}.tmp")));
            // A requested value that is no number ("undefined" for an unreadable image, or empty)
            // is no checksum to compare with: taken as 0 it would pass an all-zero read-back.
            bool isNumber = false;
            // Base 0 follows the C notation: "0x1f" and "31" both give 31, while "010" is read as
            // octal and gives 8.
            const quint32 wanted = requested.trimmed().toUInt(&isNumber, 0);
            // This has to come first: the requested text may be a valid number from an earlier
            // image, and comparing with it would give a verdict on a file that was not read.
            if (!unreadableImage.isEmpty()) {
                job->flags |= 0x100u;
            } else if (!isNumber) {
                requestedIsNoNumber = true;
                job->flags |= 0x100u;
            } else if (checksum.compute(&calculated) != 0) {
                job->flags |= 0x100u;
            } else {
                // Set once both sums are known. The output below needs it to tell a mismatch found
                // here from a 0x80 that the job already carried; a match clears that bit.
                checked = true;
                if (wanted != calculated)
                    job->flags |= 0x80u;
                else
                    job->flags &= ~0x80u;
            }
        }
    }

    if (job->outputView) {
        QStringList lines;
        const auto tr = [](const char* text, const char* comment) {
            return QCoreApplication::translate("AppFlashPlayerPI", text, comment);
        };
        if (status == 0 && (job->flags & 0x100u)) {
            lines << tr("Flash Execution:  %1 - Error", nullptr).arg(operation);
            if (!unreadableImage.isEmpty())
                lines << tr("Cannot read the image file '%1'", nullptr).arg(unreadableImage);
            else if (requestedIsNoNumber)
                lines << tr("CRC value, requested = \"%1\", is no number", nullptr).arg(requested);
        } else if (status == 0 && checked && (job->flags & 0x80u)) {
            // The requested value appears as it was typed or computed, the calculated one in
            // hexadecimal. They were compared as numbers, so "31" and 0x1f would have matched.
            lines << tr("Flash Execution:  %1 - Failed", nullptr).arg(operation)
                  << tr("CRC value, requested = %1, calculated = %2", nullptr)
                         .arg(requested, QStringLiteral("0x") + QString::number(calculated, 16));
        } else {
            // Covers the other operations, a passed check and every run with a status other than
            // 0.
            lines = testResultLines(QStringLiteral("Flash"), exitCode, job->state, tr);
        }
        // The const view keeps the loop from detaching the list, which would copy it.
        for (const QString& line : std::as_const(lines))
            job->outputView->append(line);
    }

    // The results of an application run are shown as a status; the stored choice comes back after.
    QString keptShow;
    // A separate flag is needed because an empty "Show" is a possible stored value and has to be
    // put back as well.
    bool kept = false;
    if (!job->infrastructure) {
        FlashRecord flash(job->applicationId);
        if (AppFlashPlayer* record = flash.get()) {
            keptShow = record->execParamValue(QStringLiteral("Show"));
            record->setExecParamValue(QStringLiteral("Show"), QStringLiteral("Status"));
            kept = true;
        }
    }
    // When the exit code opens no viewer, the run counts as handled, which also skips the fallback
    // at the end.
    const bool handled = testResultOpensViewer(exitCode) ? showResults(job, exitCode) : true;
    if (kept) {
        // The record is fetched anew instead of being held while the results are shown; if it is
        // gone by then, there is nothing to restore.
        FlashRecord flash(job->applicationId);
        if (AppFlashPlayer* record = flash.get())
            record->setExecParamValue(QStringLiteral("Show"), keptShow);
    }
    // Fallback for infrastructure runs whose results showResults() did not take care of.
    if (!handled && job->infrastructure) {
        QVService<QViZUR2> viewer;
        if (viewer)
            viewer->showInfrastructure(job->applicationId);
    }
}
