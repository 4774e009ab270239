/*
 * Drives one kind of test application through its life in the host: registering the type, creating
 * records, generating, running, editing, archiving, and saving or loading with the project. The
 * differences between plug-ins come from m_variant, whose flags and names choose the branch at
 * nearly every step, while m_self supplies the translation context and receives the job's signals.
 * A run opens a session (database, record, instrument, dialog), fills the dialog, chooses the
 * error and SENTHIK files and then starts the job; reportResult handles its end. Records created
 * here belong to this code until a test configuration accepts them.
 */
#include "qvtestplugin.h"

#include <qvframework/qvgenerationactions.h>

#include "qvtestcommandline.h"

#include <qvframework/qvappdlg.h>
#include <qvframework/qvmjob.h>

#include <istorn/qvrecords.h>
#include <lisvard/qvapplication.h>
#include <morvask/part.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qvplugincommon.h>
#include <qvframework/qvihost.h>
#include <qvprompter/prompter.h>

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

namespace {

// The wait cursor of an operation that makes a record work (failure reports come after it is gone).
using WaitCursor = QVOverrideCursor;

// The current application's id and test configuration id; false without the database or a current
// application.
bool currentApplication(QString& applicationId, QString& testConfigId)
{
    QVService<QViDatabase> db;
    if (!db)
        return false;
    // The empty id asks the database for the current application; the held record is let go on
    // return, so only the two strings outlive the call.
    QVHeld<QViApplication> record;
    if (db->application(QString(), 0, record.out()) != 0 || !record)
        return false;
    applicationId = record->getApplicationId();
    testConfigId = record->getTestConfigId();
    return true;
}

const QString kImageLoad = QStringLiteral("ImageLoadFileName");
const QString kImage = QStringLiteral("ImageFileName");
const QString kWorkDir = QStringLiteral("WorkDir");

// The image file that programming reads, and (when both were the same) the name the user gave.
void setImageNames(QViApplication* record, const QString& name, bool same)
{
    record->setExecParamValue(kImageLoad, name);
    if (same)
        record->setExecParamValue(kImage, name);
}

// After an old-style archive was restored: an image file name that the archive stored relative to
// the project is made relative to the application again.
void relocateImageOfOldArchive(QViApplication* record)
{
    const QString load = record->execParamValue(kImageLoad);
    // Compared before anything is written, because setImageNames overwrites the load name. When
    // the user's name differed from it, that name stays untouched.
    const bool same = load == record->execParamValue(kImage);
    const QString moved = record->convertFileNameAtLoadToAbsolutePathOldStyle(load);
    if (moved != load)
        setImageNames(record, record->convertFileNameRelativeProjectPathToRelativeApplicationPath(moved), same);
}

// Attribute with the test configuration id in projects that use short names; loadApplication
// chooses between it and the variant's configAttributeLong.
const QString kConfigShort = QStringLiteral("T");

// The indexed creation keys.
const QStringList kIndexedKeys = {QStringLiteral("Board"), QStringLiteral("Device"), QStringLiteral("Subdevice"),
                                  QStringLiteral("TestId"), QStringLiteral("TestType")};

// One past the highest index that an indexed creation key names ("Board7" names 7); 0 when none.
int describedEntryCount(const QVSettingsMap& keys)
{
    int count = 0;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        for (const QString& prefix : kIndexedKeys) {
            // A bare prefix has no index. This keeps the plain "TestType" key, which is the
            // default type of the entries, from counting as an entry.
            if (!it.key().startsWith(prefix) || it.key().size() == prefix.size())
                continue;
            const QStringView digits = QStringView(it.key()).mid(prefix.size());
            // QChar::isDigit also accepts the digits of other scripts, hence the bound of 128.
            // "Board7" passes; "BoardX" and "Board-1" are skipped.
            if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
                continue;
            bool ok = false;
            const int index = digits.toInt(&ok);
            // toInt fails on numbers beyond int, and INT_MAX itself is left out because index + 1
            // would overflow. With "Board2" and "TestId7" as the highest keys the result is 8.
            if (ok && index < INT_MAX)
                count = std::max(count, index + 1);
        }
    }
    return count;
}

} // namespace

QVTestPlugIn::QVTestPlugIn(QObject* self, const QVTestVariant& variant) : m_self(self), m_variant(variant) {}

QVTestPlugIn::~QVTestPlugIn() = default;

// Looks the text up under the run-time class name of m_self, so the translations have to be filed
// under the concrete plug-in's class and not under QVTestPlugIn.
QString QVTestPlugIn::translate(const char* text) const
{
    return QCoreApplication::translate(m_self->metaObject()->className(), text);
}

QPixmap QVTestPlugIn::image(const QString& name) const
{
    return QPixmap(m_variant.imagePrefix + name);
}

void QVTestPlugIn::createActions()
{
    const QVGenerationActions made = createGenerationActions(m_self, m_variant.imagePrefix, m_variant.actionNames);
    infraOnlyAction = made.updateInfra;
    infraTestAction = made.infra;
    generateAction = made.generate;
    executeAction = made.execute;
}

// Clearing the pointer makes a repeated call harmless, since deleting a null pointer does nothing.
void QVTestPlugIn::deleteGenerationDialog()
{
    delete genDialog;
    genDialog = nullptr;
}

// This object itself serves as each of the parts except the creation one, which comes from
// appCreate(). The part pointers have different types, so each assignment converts this to the
// matching base.
QViResult QVTestPlugIn::queryInterfaceByName(const QString& name, void** out)
{
    QVPlugInParts parts;
    parts.exec = this;
    parts.sequence = this;
    parts.create = appCreate();
    parts.gen = this;
    parts.startup = this;
    parts.actions = this;
    parts.archive = this;
    parts.persist = this;
    return queryPlugInInterface(parts, name, out);
}

// ---- registration ---------------------------------------------------------------------------

QVariant QVTestPlugIn::typePropertyValue(const QString& name) const
{
    // Names are compared exactly. A name not handled below gives an invalid QVariant, and
    // registerTypes passes that on to the host as well, so a new entry in propertyOrder needs its
    // own case here.
    if (name == QLatin1String("Wizard"))
        return m_variant.wizard;
    if (name == QLatin1String("WizardModify"))
        return m_variant.wizardModify;
    if (name == QLatin1String("moduleName"))
        return m_variant.moduleCaption;
    if (name == QLatin1String("WizardVersion"))
        return QStringLiteral("2");
    if (name == QLatin1String("CreateMultiple"))
        return QStringLiteral("yes");
    if (name == QLatin1String("DeviceOptionsType"))
        return m_variant.deviceOptionsType;
    if (name == QLatin1String("Category"))
        return m_variant.category;
    return QVariant();
}

void QVTestPlugIn::registerTypes()
{
    QString typeKey;
    // This record exists just long enough to tell its class name, the key under which everything
    // below is registered. It joins no configuration, so it is released here.
    if (QVApplication* record = newRecord(QString(), nullptr)) {
        typeKey = record->getClassName();
        record->release();
    }
    // The properties are set in the order of the variant's propertyOrder list; their values come
    // from typePropertyValue.
    if (QVService<QViTypeInfo> info; info)
        for (const QString& name : m_variant.propertyOrder)
            info->setTypeProperty(typeKey, name, typePropertyValue(name));
    if (QVService<QViTypeActions> actions; actions) {
        addGenerationActions(actions.get(), typeKey, m_variant.moduleCaption);
        actions->setTypeName(typeKey, m_variant.typeDisplayName);
        actions->setTypeIcon(typeKey, image(m_variant.typeIconName));
    }
}

// ---- actions --------------------------------------------------------------------------------

QAction* QVTestPlugIn::action(const QString& id)
{
    return generationAction({infraOnlyAction, infraTestAction, generateAction, executeAction}, id);
}

QWidget* QVTestPlugIn::createWidget(const QString&)
{
    return nullptr;
}

int QVTestPlugIn::settingValueCount(const QString& key)
{
    // A negative count means that the choices do not serve the key, so the base class answers; -1
    // forces the same when the variant has no such choices. A count of 0 is a real answer and is
    // returned.
    const int count = m_variant.operShowChoices ? choices.count(key) : -1;
    return count >= 0 ? count : QVApp::settingValueCount(key);
}

QString QVTestPlugIn::settingValueText(const QString& key, int index)
{
    QString text;
    return m_variant.operShowChoices && choices.text(key, index, text) ? text : QVApp::settingValueText(key, index);
}

// Unlike the count and text methods above, this one does not fall back to the base class for a key
// that the choices do not serve.
bool QVTestPlugIn::hasSettingValues(const QString& key)
{
    return m_variant.operShowChoices ? QVOperShowChoices::serves(key) : QVApp::hasSettingValues(key);
}

// Returns the page it was given, so a caller can wrap it around the creation of a page. A null
// page is not stored, which leaves an earlier page under the same id in place.
QWidget* QVTestPlugIn::keepLastPage(const QString& id, QWidget* page)
{
    if (page && m_variant.keepLastPages)
        m_lastPages.insert(id, page);
    return page;
}

QWidget* QVTestPlugIn::lastPage(const QString& id) const
{
    return m_lastPages.value(id);
}

void QVTestPlugIn::updateCurrentInfrastructure()
{
    // The cast picks the generation interface among the several bases of this object; the run
    // methods below pick the execution interface in the same way.
    generateCurrentInfrastructure(static_cast<QViAppGen*>(this));
}

void QVTestPlugIn::testCurrentInfrastructure()
{
    runCurrentInfrastructure(static_cast<QViAppExec*>(this));
}

void QVTestPlugIn::executeCurrentApplication()
{
    runCurrentApplication(static_cast<QViAppExec*>(this));
}

// Does nothing without a database or a current application. The id is read first and the record
// released again, so generateApplication looks the application up anew.
void QVTestPlugIn::generateCurrentApplication()
{
    QString applicationId, testConfigId;
    if (currentApplication(applicationId, testConfigId))
        generateApplication(applicationId);
}

// Ends a run: the result lines go to the job's output view, if it has one, and then the exit code
// decides whether results are shown. Programming variants leave through reportProgramResult, which
// has its own wording and handling of "Show".
void QVTestPlugIn::reportResult(QVmJob* job, const QString&, int exitCode)
{
    if (!job)
        return;
    if (m_variant.programResults) {
        reportProgramResult(job, exitCode);
        return;
    }
    if (job->outputView) {
        const char* context = m_self->metaObject()->className();
        // With cancelledIsError the job's state is withheld by passing 0, so a cancelled run is
        // worded from its exit code alone.
        const QStringList lines =
            testResultLines(QStringLiteral("Test"), exitCode, m_variant.cancelledIsError ? 0 : job->state,
                            [context](const char* text, const char* comment) {
                return QCoreApplication::translate(context, text, comment);
            });
        for (const QString& line : lines)
            job->outputView->append(line);
    }
    if (!testResultOpensViewer(exitCode))
        return;
    // True means that the results have been dealt with; the viewer service below is the fallback
    // for false.
    if (showResults(job, exitCode))
        return;
    QVService<QViZUR2> viewer;
    if (!viewer)
        return;
    if (job->infrastructure)
        viewer->showInfrastructure(job->applicationId);
    else
        viewer->show(job->applicationId, false, false);
}

void QVTestPlugIn::reportProgramResult(QVmJob* job, int exitCode)
{
    if (job->outputView) {
        const char* context = m_self->metaObject()->className();
        // Only the low four bits of the exit code count as the result here: 0x10 is a pass, 0x11
        // is not. The 0x100 flag is tested before 0x80, so a passed run with flags 0x180 is
        // reported as "Error" and not as "Failed". Without either flag, or with a failed exit
        // code, the general result lines are used.
        QStringList lines;
        // A run that passed may still have failed its flash operation, as the job's flags say.
        if ((exitCode & 0xF) == 0 && (job->flags & 0x100u))
            lines << translate("Flash Execution:  %1 - Error").arg(job->environment);
        else if ((exitCode & 0xF) == 0 && (job->flags & 0x80u))
            lines << translate("Flash Execution:  %1 - Failed").arg(job->environment);
        else
            lines = testResultLines(QStringLiteral("Flash"), exitCode, job->state,
                                    [context](const char* text, const char* comment) {
                                        return QCoreApplication::translate(context, text, comment);
                                    });
        for (const QString& line : std::as_const(lines))
            job->outputView->append(line);
    }
    // A programming run shows no result viewer: its "Show" reads "Status" while the framework
    // decides, and is put back afterwards.
    const auto withRecord = [job](const std::function<void(QViApplication*)>& use) {
        // The record is looked up anew for each use and let go afterwards, so it is not held by
        // this method while showResults runs between the two calls.
        QVService<QViDatabase> db;
        if (!db)
            return;
        QVHeld<QViApplication> record;
        if (db->application(job->applicationId, 0, record.out()) != 0 || !record) {
            record.take();
            return;
        }
        use(record.get());
    };
    // Carries the user's value from the first withRecord call to the second. Infrastructure runs
    // leave "Show" alone, so both calls are skipped for them.
    QString show;
    if (!job->infrastructure)
        withRecord([&show](QViApplication* record) {
            show = record->execParamValue(QStringLiteral("Show"));
            record->setExecParamValue(QStringLiteral("Show"), QStringLiteral("Status"));
        });
    // Starts as true so that an exit code that opens no viewer ends the method below, just as a
    // finished showResults does.
    bool viewerDone = true;
    if (testResultOpensViewer(exitCode))
        viewerDone = showResults(job, exitCode);
    // The value has to be put back before any return. An application run ends here whatever
    // showResults returned, so only an infrastructure run can reach the viewer service.
    if (!job->infrastructure) {
        withRecord([&show](QViApplication* record) { record->setExecParamValue(QStringLiteral("Show"), show); });
        return;
    }
    if (viewerDone)
        return;
    if (QVService<QViZUR2> viewer; viewer)
        viewer->showInfrastructure(job->applicationId);
}

// Opens and fills the session, lets the user confirm and starts the job. The result is true only
// when a job number other than 0 came back; a cancelled dialog and a refused start both give
// false.
bool QVTestPlugIn::execute(const QString& applicationId, const QString&, bool, bool infrastructure)
{
    QVTestExecSession session;
    if (!openExecSession(session, applicationId, true, infrastructure, nullptr))
        return false;
    const bool flash = m_variant.flashOperations;
    // A flash variant leaves the SENTHIK file out here, because it depends on the operation chosen
    // in the dialog; chooseRunFiles sets it after the dialog has closed.
    fillExecDialog(session, infrastructure, !flash);
    QVAppDlg* dialog = session.dialog.get();
    dialog->setCaption(
        captionText(infrastructure ? "Execute %1 - Infrastructure" : "Execute %1 - Application", dialog));
    // When showExecDialog() is false, the run starts without asking, with the dialog serving only
    // as the holder of the settings.
    if (showExecDialog() && !dialog->exec())
        return false;
    QString errorFile;
    // For flash variants chooseRunFiles also writes the SENTHIK file into the dialog, so it has to
    // come before save(). For the others it only returns a file name and leaves the dialog alone,
    // and only programming variants save at this point.
    if (flash) {
        errorFile = chooseRunFiles(session, infrastructure);
        dialog->save();
        instrumentDefaultsToHost(session.record.get());
    } else {
        if (m_variant.programResults)
            dialog->save();
        instrumentDefaultsToHost(session.record.get());
        errorFile = chooseRunFiles(session, infrastructure);
    }
    return startTestJob(session, infrastructure, errorFile) != 0;
}

bool QVTestPlugIn::openExecSession(QVTestExecSession& session, const QString& applicationId, bool prepare,
                                   bool infrastructure, QVSettingsMap* settings)
{
    // The steps depend on each other: the record comes from the database, preparation works on the
    // record, and the dialog needs both record and instrument. Any failure gives false, and the
    // caller then has to give up the session. Editing and the instrument options pass prepare as
    // false, so they also open applications that are not ready to run.
    if (!session.database)
        return false;
    if (session.database->application(applicationId, 0, session.record.out()) != QVInterface::QViResultOk ||
        !session.record) {
        session.record.take(); // nothing was handed out
        return false;
    }
    QViApplication* record = session.record.get();
    if (prepare && !(infrastructure ? prepareInfraTest(record) : prepareApplication(record)))
        return false;
    if (!session.instrument)
        return false;
    // Defaults are copied only into a record that names no instrument yet; otherwise they would
    // replace the instrument settings that the application already has.
    if (record->execParamValue(QStringLiteral("InstrumentName")).isEmpty())
        instrumentDefaultsToRecord(record);
    session.dialog.reset(
        createExecDialog(nullptr, nullptr, true, 0, session.instrument.get(), record, infrastructure, settings));
    // acceptsExecDialog has the last word, so a variant can still refuse a dialog that was
    // created.
    return session.dialog && acceptsExecDialog(session.dialog.get());
}

// Brings a new dialog to the state of its record. The ids, files and prepareExecDialog come first
// and the pins page and command line last, so that the updates see the complete settings.
void QVTestPlugIn::fillExecDialog(QVTestExecSession& session, bool infrastructure, bool setSenthik)
{
    QVAppDlg* dialog = session.dialog.get();
    QViApplication* record = session.record.get();
    dialog->setProjectPath(session.database->projectPath());
    dialog->setTestConfigId(record->getTestConfigId());
    dialog->setApplicationId(record->getApplicationId());
    // The application id doubles as the name shown.
    dialog->setApplicationName(record->getApplicationId());
    if (setSenthik) {
        // A program run has no SENTHIK file: the text only marks an infrastructure run.
        const QString own = m_variant.programResults ? QString() : record->getSenthikFileName(false);
        dialog->setSenthikFile(infrastructure ? QStringLiteral("infra") : own);
    }
    dialog->setGenFile(record->getGenFileName(false));
    prepareExecDialog(dialog, record, infrastructure);
    // The pins page is updated before the command line and, unless the variant asks for a single
    // update, once more after it.
    dialog->updateIOPinsPage();
    dialog->updateCommandLine();
    if (!m_variant.singleIOPinsUpdate)
        dialog->updateIOPinsPage();
}

// Returns the error file of the run. Only flash variants have a side effect: they also put the
// matching SENTHIK file into the dialog.
QString QVTestPlugIn::chooseRunFiles(QVTestExecSession& session, bool infrastructure)
{
    QViApplication* record = session.record.get();
    if (!m_variant.flashOperations)
        return infrastructure ? record->getInfraErrFileName(true) : record->getErrFileName(true);
    // Three cases for a flash variant: an infrastructure run uses the text "infra", a chosen
    // operation uses the files of its own entry, and without a chosen entry the record's files are
    // used. Error file and SENTHIK file are always taken from the same case, so that they belong
    // together.
    QString errorFile;
    QString senthik;
    if (infrastructure) {
        errorFile = record->getInfraErrFileName(true);
        senthik = QStringLiteral("infra");
    } else if (const QVApplicationFile* entry = chosenFlashFile(session.dialog.get())) {
        errorFile = entry->getErrFileName(true);
        senthik = entry->getFileName(false);
    } else {
        errorFile = record->getErrFileName(true);
        senthik = record->getSenthikFileName(false);
    }
    session.dialog->setSenthikFile(senthik);
    return errorFile;
}

// Returns the number from startJob, or 0 when the run is refused. The checks come before startJob,
// so a refused run leaves no job behind. Bad folder names and a bad environment text are reported
// to the user; a missing job service or a command text without a program ends silently.
int QVTestPlugIn::startTestJob(QVTestExecSession& session, bool infrastructure, const QString& errorFile)
{
    QVService<QViMainJob> jobs;
    if (!jobs)
        return 0;
    QVAppDlg* dialog = session.dialog.get();
    // The run's working folder is the application's folder inside the project: ids that would put
    // it elsewhere refuse the run.
    for (const QString& id : {dialog->testConfigId(), dialog->applicationId()}) {
        if (!isProjectFolderName(id)) {
            QVPrompter::warning(nullptr, m_variant.typeDisplayName, projectFolderNameRefusedText(id));
            return 0;
        }
    }
    if (!namesProgram(dialog->commandText()))
        return 0;
    QVJobSpec spec = jobSpec(dialog, infrastructure);
    // Fills the number and environment of the job, which is why the environment text can only be
    // checked after this call.
    jobDetails(dialog, spec.number, spec.environment);
    if (!isPlainJobText(spec.environment)) {
        QVPrompter::warning(nullptr, m_variant.typeDisplayName, jobTextRefusedText(spec.environment));
        return 0;
    }
    // The tester writes its error file in the run's working folder.
    spec.execErrorFile = testExecErrorFile(dialog->workingDir(), session.record->getExecErrFileName(true));
    // Two different files: execErrorFile above is the one the tester writes, while this one was
    // picked by chooseRunFiles for the kind of run.
    spec.errorFile = errorFile;
    spec.flags = m_variant.jobFlags;
    // The job reports back to the slots of m_self, the plug-in's QObject.
    return startJob(jobs.get(), spec, QVJobReceivers::execSlots(m_self));
}

bool QVTestPlugIn::executeItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                               QVSettingsMap* settings)
{
    // Without itemSteps the base class does the whole work; editItem and instrumentOptions branch
    // in the same way.
    if (!m_variant.itemSteps)
        return QVApp::executeItem(applicationId, ignored, infrastructure, settings);
    // Differs from execute() in that the dialog is never shown and the run goes through launch(),
    // without the checks of startTestJob. The caller's settings are passed to the creation of the
    // dialog.
    QVTestExecSession session;
    if (!openExecSession(session, applicationId, true, infrastructure, settings))
        return false;
    fillExecDialog(session, infrastructure, m_variant.programResults);
    QVAppDlg* dialog = session.dialog.get();
    dialog->setCaption(captionText(
        infrastructure ? "Execute Item %1 - Infrastructure" : "Execute Item %1 - Application", dialog));
    const QString errorFile = chooseRunFiles(session, infrastructure);
    // Set before save() and launch(), so that both work with this parameter in place.
    dialog->setExecParam(QStringLiteral("InitializeSysIO"), QStringLiteral("yes"));
    dialog->save();
    dialog->applyPages();
    instrumentDefaultsToHost(session.record.get());
    launch(dialog, infrastructure, testExecErrorFile(dialog->workingDir(), session.record->getExecErrFileName(true)),
           errorFile);
    // True means that the run was handed to launch(); its outcome is not part of the result.
    return true;
}

// Shows the dialog for an item without running it. In the itemSteps branch the result is 0 in
// every case, so a caller cannot tell OK from Cancel by it.
int QVTestPlugIn::editItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                           QVSettingsMap* settings)
{
    if (!m_variant.itemSteps)
        return QVApp::editItem(applicationId, ignored, infrastructure, settings);
    QVTestExecSession session;
    if (!openExecSession(session, applicationId, false, infrastructure, settings))
        return 0;
    fillExecDialog(session, infrastructure, m_variant.programResults);
    QVAppDlg* dialog = session.dialog.get();
    dialog->setCaption(
        captionText(infrastructure ? "Edit Item %1 - Infrastructure" : "Edit Item %1 - Application", dialog));
    // The returned error file is not needed without a run; the call is made for the SENTHIK file
    // that it sets in the dialog of a flash variant.
    chooseRunFiles(session, infrastructure);
    // Only an accepted dialog passes the record's instrument settings on to the host; after Cancel
    // the host keeps its own.
    if (dialog->exec())
        instrumentDefaultsToHost(session.record.get());
    return 0;
}

int QVTestPlugIn::instrumentOptions(const QString& applicationId, const QString& ignored, bool infrastructure,
                                    QVSettingsMap* settings)
{
    if (!m_variant.itemSteps)
        return QVApp::instrumentOptions(applicationId, ignored, infrastructure, settings);
    // The dialog is not shown here: it is created, brought up to date, saved and its pages
    // applied, so that the given settings reach the application without user action.
    QVTestExecSession session;
    if (!openExecSession(session, applicationId, false, infrastructure, settings))
        return 0;
    QVAppDlg* dialog = session.dialog.get();
    if (m_variant.programResults) {
        fillExecDialog(session, infrastructure, true);
    } else {
        // Apart from programming variants, only these updates are made; ids, files and caption are
        // not set. The pins page is updated twice here whatever singleIOPinsUpdate says.
        dialog->updateIOPinsPage();
        dialog->updateCommandLine();
        dialog->updateIOPinsPage();
    }
    dialog->save();
    dialog->applyPages();
    return 0;
}

// The text has to be one of the source strings known to the translation files. The third argument
// is part of the lookup, so changing it would lose the existing translations. For the id "A1",
// "Edit Item %1 - Application" becomes "Edit Item A1 - Application".
QString QVTestPlugIn::captionText(const char* text, QVAppDlg* dialog) const
{
    return QCoreApplication::translate(m_self->metaObject()->className(), text, "%1 = Path of the application")
        .arg(dialog->applicationId());
}

// ---- archive --------------------------------------------------------------------------------

void QVTestPlugIn::collectFilesRecursively(const QStringList& directories, const QString& filter,
                                           const QString& subdirectory, QStringList& out)
{
    ::collectFilesRecursively(directories, filter, subdirectory, out);
}

void QVTestPlugIn::appendArchiveItems(QvArchiveItemList& items, QViApplication* record, bool skipSdfSlf)
{
    // Every item carries this application id. The list is built in a fixed order: files of the
    // program or SENTHIK entries, fixed names, the record's own files, files named after its base,
    // and last the compiled data.
    const QString id = record->getApplicationId();
    // Lists a path without looking whether it is set or the file exists; addIfSet below drops
    // empty paths. Choose between them with care, as a swap changes which items the archive gets.
    auto add = [&items, &id](const QString& path, int kind = 1) { items.append(QvArchiveItem(id, path, 1, kind)); };
    auto addIfSet = [&add](const QString& path) {
        if (!path.isEmpty())
            add(path);
    };
    const QString filePath = record->getFilePath();
    // Null when the record is not a memory program. The ProgramList parts below then skip the
    // image and file entries and list empty paths for the two names that only a program has.
    auto* program = dynamic_cast<QVMemoryProgram*>(record);

    if (m_variant.archiveList == QVTestVariant::ProgramList && program) {
        const QString image = program->getImageLoadFileName(QVPathAbsolute);
        if (!image.isEmpty())
            items.append(QvArchiveItem(id, image, 1000, 5));
        for (auto it = record->getAplFileListConstBegin(); it != record->getAplFileListConstEnd(); ++it) {
            add(it->getFileName(true));
            add(it->getFileName(QStringLiteral("cnn"), true));
            add(it->getFileName(QStringLiteral("bsx"), true));
        }
    }
    if (m_variant.archiveList == QVTestVariant::SenthikFileList) {
        // Each SENTHIK entry gives nine items: the file itself and one for each of these eight
        // extensions.
        static const char* const extensions[] = {"dic", "cnn", "bsx", "brc", "evm", "dpc", "opt", "pat"};
        for (auto it = record->getAplFileListConstBegin(); it != record->getAplFileListConstEnd(); ++it) {
            add(it->getFileName(true));
            for (const char* extension : extensions)
                add(it->getFileName(QString::fromLatin1(extension), true));
        }
    }

    static const char* const fixedNames[] = {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc",
                                             "ident.pat",   "infra.bsx",   "infra.brc",   "infra.cnn", "infra.pat",
                                             "trst.bsx",    "trst.brc",    "trst.pat",    "bsreg.bsx", "bsreg.brc"};
    for (const char* name : fixedNames) {
        const QString file = QString::fromLatin1(name);
        // The name is appended without a separator, so the file path has to end with one. Two of
        // the infrastructure files get kind 9, the rest kind 1.
        add(filePath + file, file == QLatin1String("infra.bsx") || file == QLatin1String("infra.pat") ? 9 : 1);
    }

    if (m_variant.archiveList == QVTestVariant::ProgramList) {
        // Listed whether set or not.
        add(record->getIocFileName(true));
        add(record->getIoxFileName(true));
        add(program ? program->getCfgFileName(true) : QString());
        add(record->getConFileName(true));
        add(record->getGenFileName(true));
        add(record->getXRefFileName(true));
        add(record->getInfraXRefFileName(true));
        add(program ? program->getXdlFileName(true) : QString());
    } else {
        addIfSet(record->getOptFileName(true));
        addIfSet(record->getIocFileName(true));
        addIfSet(record->getIoxFileName(true));
    }
    // Adds what only some lists hold. skipSdfSlf has an effect on FullList alone; the last two
    // kinds have already listed their files above.
    switch (m_variant.archiveList) {
    case QVTestVariant::FullList:
        addIfSet(record->getSenthikFileName(true));
        if (!skipSdfSlf) {
            addIfSet(record->getSdfFileName(true));
            addIfSet(record->getSlfFileName(true));
        }
        addIfSet(record->getDicFileName(true));
        break;
    case QVTestVariant::ClusterList: {
        addIfSet(record->getSenthikFileName(true));
        QString file;
        // Starting value of the item code; clusterDescriptionFile receives it together with the
        // file name and may replace it. Nothing is listed when it returns false or leaves the name
        // empty.
        int code = 101;
        if (clusterDescriptionFile(record, file, code) && !file.isEmpty())
            items.append(QvArchiveItem(id, file, code, 1));
        break;
    }
    case QVTestVariant::ConnectionList:
        addIfSet(record->getSenthikFileName(true));
        break;
    case QVTestVariant::SenthikFileList:
    case QVTestVariant::ProgramList:
        break;
    }
    if (m_variant.archiveList != QVTestVariant::ProgramList) {
        addIfSet(record->getConFileName(true));
        addIfSet(record->getGenFileName(true));
        addIfSet(record->getXRefFileName(true));
        addIfSet(record->getInfraXRefFileName(true));
    }

    // SenthikFileList has already listed these extensions for each of its entries, and ProgramList
    // has its own selection, so both are left out. For the others a base "x/T1" gives "x/T1.cnn",
    // "x/T1.bsx" and so on.
    if (m_variant.archiveList != QVTestVariant::SenthikFileList && m_variant.archiveList != QVTestVariant::ProgramList) {
        const QString base = record->getFileBase(true);
        for (const char* extension : {".cnn", ".bsx", ".brc", ".evm", ".pat", ".dpc"})
            add(base + QString::fromLatin1(extension));
    }

    add(filePath + QStringLiteral("BoundaryScanInstrumentDefinition.xml"));

    // The names in this folder are not fixed, so the files found there are collected, unlike the
    // fixed lists above that are added unseen.
    QStringList compiled;
    collectFilesRecursively({filePath + QDir::toNativeSeparators(QStringLiteral("/")) + QStringLiteral("DaridoCompiledData")},
                            QString(), QString(), compiled);
    for (const QString& file : std::as_const(compiled))
        add(file);
}

QvArchiveItemList QVTestPlugIn::archiveFiles(bool skipSdfSlf)
{
    QvArchiveItemList items;
    forEachApplicationOfType(m_variant.typeDisplayName, [&](QViApplication* record) {
        // The search goes by the display name of the type; this check additionally drops records
        // that are not this plug-in's own.
        if (isOwnRecord(record))
            appendArchiveItems(items, record, skipSdfSlf);
    });
    return items;
}

// ---- project document -----------------------------------------------------------------------

bool QVTestPlugIn::save(QDomElement& section)
{
    // The long attribute name given here is the one that loadApplication reads for projects
    // without short names, so the two have to stay the same.
    return saveApplicationsToProject(section, m_variant.moduleCaption, this, true, m_variant.configAttributeLong);
}

bool QVTestPlugIn::load(QDomElement& section)
{
    return loadApplicationsFromProject(section, this);
}

// Loads one application into the test configuration named by its element. The configuration has to
// exist already; when it is not found, the method fails before a record is created.
bool QVTestPlugIn::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    WaitCursor wait;
    QVService<QViDatabase> db;
    if (!db)
        return false;
    const QString configId = element.attribute(projectUsesShortNames(version) ? kConfigShort : m_variant.configAttributeLong);
    QVHeld<QViTestConfiguration> configuration;
    if (db->testConfiguration(configId, configuration.out()) != 0 || !configuration)
        return false;
    QVApplication* record = newRecord(configId, nullptr);
    if (!record)
        return false;
    // Until this call succeeds the record belongs to this method, so a refusal has to release it
    // here.
    if (!configuration->addApplication(record, false)) {
        record->release();
        return false;
    }
    // The configuration holds the record from here on.
    prepareLoadedRecord(record);
    // The result is kept instead of returned at once, because the image names can only be moved
    // after the element has been read, and a failed load must still be undone below.
    const bool ok = record->loadApplication(element, version);
    if (m_variant.archiveImageNames && isLoadFromArchiverOld())
        relocateImageOfOldArchive(record);
    if (!ok) {
        // The record is already held by the configuration, so it is removed through it; releasing
        // it here as well would let go of it twice.
        configuration->dropApplication();
        return false;
    }
    return true;
}

bool QVTestPlugIn::saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version)
{
    WaitCursor wait;
    QVService<QViDatabase> db;
    if (!db)
        return false;
    QVHeld<QViApplication> record;
    if (db->application(applicationId, 0, record.out()) != 0 || !record)
        return false;
    // Records of other plug-ins are refused, so that their elements are not written by this one.
    if (!isOwnRecord(record.get()))
        return false;
    auto* program = dynamic_cast<QVMemoryProgram*>(record.get());
    if (!m_variant.archiveImageNames || !program)
        return record->saveApplication(element, version);

    // The image file name (and, for a new archive, the working folder) is written as the archive
    // needs it; the record keeps its own values.
    const bool toNew = isSaveAsFromArchiverNew();
    // An ordinary project save needs no changed names; only the two kinds of archive go on to the
    // rewriting below.
    if (!toNew && !isSaveAsFromArchiverOld())
        return record->saveApplication(element, version);
    // The values are remembered because the record is changed for the time of the save and put
    // back afterwards.
    const QString workDir = program->execParamValue(kWorkDir);
    const QString load = program->execParamValue(kImageLoad);
    // Tells setImageNames, both now and when restoring, whether the user's name follows the load
    // name. If the two differ, the user's name is not written at all.
    const bool same = load == program->execParamValue(kImage);
    QString name;
    QString relative;
    if (toNew) {
        name = program->convertFileNameAtArchiveToRelativeApplicationPath(program->getImageLoadFileName(QVPathAbsolute));
        // Reached when the name is still absolute although it was to become relative. If the
        // stored name is absolute too, archiveImageNames gets a try; when it finds no relative
        // form, only the file name is kept, so "D:/x/a.hex" becomes "a.hex".
        if (!QFileInfo(name).isRelative() && !QFileInfo(load).isRelative())
            name = m_variant.archiveImageNames(load, program->getFilePath(), relative) ? relative
                                                                                          : QFileInfo(name).fileName();
    } else {
        // An old archive stores the name relative to the project and not to the application, and
        // keeps the full path when there is no such form. relocateImageOfOldArchive does the
        // reverse step at loading.
        const QString full = program->getImageLoadFileName(QVPathAbsolute);
        name = m_variant.archiveImageNames(full, program->getProjectPath(), relative) ? relative : full;
    }
    setImageNames(program, name, same);
    // In a new archive the working folder becomes configuration id and application id, joined with
    // the separator of the platform: "C1" and "A1" give "C1/A1", or with a backslash on Windows.
    if (toNew)
        program->setExecParamValue(kWorkDir, QDir::toNativeSeparators(QDir::cleanPath(
                                                 program->getTestConfigId() + QDir::toNativeSeparators(QStringLiteral("/")) +
                                                 program->getApplicationId())));
    // The result is held back so that the record gets its own values again after a failed save
    // too.
    const bool ok = program->saveApplication(element, version);
    if (toNew)
        program->setExecParamValue(kWorkDir, workDir);
    setImageNames(program, load, same);
    return ok;
}

// ---- creation -------------------------------------------------------------------------------

bool QVTestPlugIn::createTestApplication(const QString& name, const QString& templateName, const QVSettingsMap& keys,
                                         QString* createdName)
{
    // Creates an application in four steps: find a free name, get or create its test
    // configuration, add a record (from a template or blank), and fill it with memory elements
    // from the keys. Generation follows only if the keys ask for it and every element was
    // accepted.
    QVService<QViDatabase> db;
    if (!db)
        return false;

    // A name whose test configuration holds an application already becomes name_1, name_2, ...
    QString chosen = name;
    QVHeld<QViTestConfiguration> configuration;
    // The number is always appended to the original name: with "T" and "T_1" taken the result is
    // "T_2", not "T_1_1". The loop ends either at a name without a configuration, which is created
    // below, or at a configuration that holds no application yet, which is reused.
    for (int n = 1;; ++n) {
        if (db->testConfiguration(chosen, configuration.out()) != 0 || !configuration) {
            configuration.reset();
            break;
        }
        QVHeld<QViApplication> existing;
        if (configuration->configApplication(0, existing.out()) != 0 || !existing)
            break;
        // Both are let go before the next round, which fills the same configuration holder again.
        existing.reset();
        configuration.reset();
        chosen = QStringLiteral("%1_%2").arg(name).arg(n);
    }
    // From here on each exit goes through finish, so the caller learns the chosen name after a
    // failure too. Without a database createdName stays unwritten.
    const auto finish = [&](bool result) {
        if (createdName)
            *createdName = chosen;
        return result;
    };
    if (!configuration) {
        if (QVService<QViDatabaseManager> manager; manager)
            manager->createTestConfiguration(chosen);
    }
    // The result of the creation is not looked at; the new lookup decides. It also serves a reused
    // configuration, which is simply fetched again.
    configuration.reset();
    if (db->testConfiguration(chosen, configuration.out()) != 0 || !configuration)
        return finish(false);

    QVApplication* record = nullptr;
    // A template that has the requested name itself is ignored. When the template or its first
    // application cannot be found, record stays null and a blank one is made below.
    if (!templateName.isEmpty() && templateName != name) {
        QVHeld<QViTestConfiguration> templateConfiguration;
        QVHeld<QViApplication> templateRecord;
        if (db->testConfiguration(templateName, templateConfiguration.out()) == 0 && templateConfiguration &&
            templateConfiguration->configApplication(0, templateRecord.out()) == 0 && templateRecord) {
            record = newRecord(chosen, templateRecord.get());
            // The new record takes over the template's settings but not its memory elements, as
            // those are to come from the keys alone.
            if (auto* memory = dynamic_cast<QVMemoryBase*>(record))
                memory->clearMemoryElementList();
        }
    }
    if (!record) {
        record = newRecord(chosen, nullptr);
        if (!record)
            return finish(false);
        // Only a blank record is set to use the defaults; a record from a template keeps what the
        // template had.
        record->setExecParamValue(QStringLiteral("UseDefaultsCtrl"), QStringLiteral("yes"));
        record->setExecParamValue(QStringLiteral("UseDefaultsPod"), QStringLiteral("yes"));
        record->setExecParamValue(QStringLiteral("UseDefaultsTap"), QStringLiteral("yes"));
    }
    // As in loadApplication, the record is still owned here until the configuration accepts it.
    if (!configuration->addApplication(record, false)) {
        record->release();
        return finish(false);
    }
    // The configuration holds the record from here on.
    auto* memory = dynamic_cast<QVMemoryBase*>(record);

    bool result = true;
    const QString testType = keys.value(QStringLiteral("TestType"));
    // A missing or unreadable count reads as 0 and gives an application without elements. With a
    // count of 5 and "Board2" as the highest indexed key, the limit below leaves three entries, 0
    // to 2.
    int testCount = keys.value(QStringLiteral("TestCount")).toInt();
    // Entries past the last one that any key describes are empty; they are not made up (a count of
    // 2^31 would otherwise never end).
    testCount = std::min(testCount, describedEntryCount(keys));

    // A key that is missing gives an empty string, so gaps in the numbering produce entries with
    // empty parts instead of an error.
    auto key = [&keys](const char* prefix, int index) {
        return keys.value(QString::fromLatin1(prefix) + QString::number(index));
    };
    // Gathers what becomes one memory element, so that several tests of the same subdevice share
    // it.
    struct Entry {
        QString board, device, subdevice, testType;
        QStringList testIds;
    };
    // One element per (board, device, subdevice), in the order of each triple's first entry, with
    // the test ids of all its entries in entry order.
    std::vector<Entry> entries;
    // Holds positions in entries and not pointers, because push_back may move the elements.
    QHash<QStringList, size_t> byTriple;
    for (int i = 0; i < testCount; ++i) {
        const QString board = key("Board", i), device = key("Device", i), subdevice = key("Subdevice", i);
        const QStringList triple{board, device, subdevice};
        const auto found = byTriple.constFind(triple);
        // If entries 0 and 2 name the same triple and entry 1 another, two elements result, the
        // first with the ids TestId0 and TestId2. The test type of a repeated entry is not read;
        // the first one counts.
        if (found != byTriple.cend()) {
            entries[*found].testIds.append(key("TestId", i));
            continue;
        }
        // A numbered type wins over the common "TestType" as soon as its key exists, even with an
        // empty value.
        const QString typeKey = QStringLiteral("TestType") + QString::number(i);
        // Has to come before push_back: the current size is the position that the new element will
        // get.
        byTriple.insert(triple, entries.size());
        entries.push_back({board, device, subdevice, keys.contains(typeKey) ? keys.value(typeKey) : testType,
                           QStringList{key("TestId", i)}});
    }
    for (const Entry& entry : entries) {
        // Stays empty when the board or the device is not found; the element is added all the
        // same. The name is read while the board is held, since the part is reached through it.
        QString modelName;
        QVHeld<QViBoard> board;
        if (db->board(entry.board, board.out()) == 0 && board)
            if (Part* part = board->part(entry.device, 1))
                modelName = part->getModelName();
        board.reset();
        QVMemoryElement element(entry.board, entry.device, entry.subdevice);
        element.setModel(modelName);
        element.setType(entry.testType);
        element.setSettings(entry.testIds);
        // The first element that cannot be added ends the loop and makes the result false. A
        // record that takes no memory elements fails here too, but only if there is at least one
        // entry. The application stays in its configuration with the elements added so far.
        if (!memory || !memory->appendAndSetMemoryElement(element)) {
            result = false;
            break;
        }
    }
    if (result) {
        if (memory)
            memory->setAvailabilityFlag();
        // Generation failures are not reported while an application is created.
        const int oldReportMode = reportMode;
        // The old mode is saved and put back right after the generation, so later operations
        // report as before. What generateApplication returns does not change the result of the
        // creation.
        reportMode = 3;
        if (keys.value(QStringLiteral("Generate")) == QLatin1String("yes"))
            generateApplication(chosen);
        reportMode = oldReportMode;
    }
    return finish(result);
}

// Answers one key, "GenFileName". The empty string stands for an unknown key as well as for a
// missing database or application, so a caller cannot tell these apart.
QString QVTestPlugIn::testApplicationValue(const QString& applicationId, const QString& key)
{
    QVService<QViDatabase> db;
    if (!db)
        return QString();
    QVHeld<QViApplication> record;
    if (db->application(applicationId, 0, record.out()) != 0 || !record)
        return QString();
    if (key == QLatin1String("GenFileName"))
        return record->getGenFileName(true);
    return QString();
}

// ---- generation -----------------------------------------------------------------------------

bool QVTestPlugIn::generateApplication(const QString& applicationId)
{
    // Both the current-application command and createTestApplication come through here; the latter
    // has changed reportMode for the time of the call.
    return generateApplicationById(applicationId);
}

bool QVTestPlugIn::generateInfrastructure(const QString& applicationId)
{
    return generateInfrastructureById(applicationId);
}
