// The application step sequence: preparation of an application before a run, the framework's run,
// edit and options entries, launching the job, the setting choice lists and the result display.
#include "qvframework/qvapp.h"

#include "qvframework/qvappdlg.h"
#include "qvframework/qvhelpers.h"
#include "qvframework/qviapplication.h"
#include "qvframework/qvihost.h"
#include "qvframework/qvmjob.h"
#include "qvframework/qvplugin.h"

#include "variant.h"

#include <qvplatform/writefile.h>
#include <qvprompter/prompter.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMetaObject>
#include <QPointer>
#include <QTime>

#ifdef QV_FRAMEWORK_GUI
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#endif

#include <new>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace {

// Catalogue entries are looked up by context and text, so the context has to stay QVApp or these
// texts appear untranslated.
QString tr(const char* text, const char* comment = nullptr)
{
    return QCoreApplication::translate("QVApp", text, comment);
}

using OverrideCursor = QVOverrideCursor;

void executeMessage(const char* text)
{
    QVPrompter::information(nullptr, QStringLiteral("Execute"), QString::fromLatin1(text));
}

// Yes, No or Cancel (a box closed without a button counts as Cancel).
int askApplyChanges(const QString& title, const QString& text)
{
    return QVPrompter::question(nullptr, title, text, QVPrompter::Yes | QVPrompter::No | QVPrompter::Cancel);
}

// Connects a job signal to a receiver's slot given in Qt's coded form, when the receiver has that
// slot; a receiver without it is left unconnected without a warning.
void connectJob(QVmJob* job, const char* signal, QObject* receiver, const char* slot)
{
    // The slot text may be null or empty, and its first character is read below, so both are ruled
    // out here.
    if (!receiver || !slot || !*slot)
        return;
    // Qt's coded form puts a digit before the signature, 1 for a slot and 2 for a signal; slot + 1
    // skips it. Normalizing turns "1OnExecStart ( QVmJob *, const QString & )" into
    // "OnExecStart(QVmJob*,QString)", the form in which the meta object is searched.
    const QByteArray method = QMetaObject::normalizedSignature(slot + 1);
    const QMetaObject* meta = receiver->metaObject();
    const int index = slot[0] == '2' ? meta->indexOfSignal(method.constData()) : meta->indexOfSlot(method.constData());
    if (index < 0)
        return;
    QObject::connect(job, signal, receiver, slot);
}

// Copies the execution error file onto the application's error file. Nothing when the two name
// the same file, or when the run left no execution error file: many programs write the
// application's error file themselves, and an earlier run's copy is gone already (launch removes
// it when the job starts, and the programs remove their own earlier error file when they start).
void copyErrorFile(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty() || from == to)
        return;
    // Links or relative parts can make two different texts lead to one file, which the plain
    // comparison above does not notice. Canonical paths settle it, but they are empty for a
    // missing file, so they count only when both exist.
    const QFileInfo source(from);
    const QFileInfo target(to);
    // Two texts for one file: truncating the target would destroy the source.
    if (target.exists() && source.exists() && source.canonicalFilePath() == target.canonicalFilePath())
        return;
    if (!source.exists())
        return;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = in.readAll();
    // A read that broke off leaves a shortened array, and copying that would replace the
    // application's error file with half a result.
    if (in.error() != QFileDevice::NoError)
        return;
    // Written whole: a copy that the disk cuts short leaves the earlier error file as it was.
    qvp::writeFileWhole(QFile::encodeName(to).toStdString(),
                        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// A missing report is passed over without a message. In a build without QV_FRAMEWORK_GUI the
// function looks for the file but opens nothing.
void openReport(const QString& workingDir)
{
    // The report is looked for in the job's working folder only, never in the current folder.
    if (workingDir.isEmpty())
        return;
    const QString path = workingDir + QStringLiteral("/error.html");
    if (!QFileInfo::exists(path))
        return;
#ifdef QV_FRAMEWORK_GUI
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

struct ChoiceList {
    const char* key;
    int count;
};

const char* const kModeTexts[] = {"Automatic", "Single Step", "Step on Error", "Continuous", "Continuous until Error"};
// The position of a text is the index settingValueText takes. showResults compares the Show
// setting with these exact words, so a text changed here has to be changed there too, or its
// choice ends in the branch for unknown values.
const char* const kShowTexts[] = {"All vectors, All nets",
                                  "All vectors, Failing nets",
                                  "Failing vectors, All nets",
                                  "Failing vectors, Failing nets",
                                  "Diagnostics",
                                  "Diagnostics on Fail",
                                  "Status",
                                  "Status and Save Results",
                                  "Visualize Failing nets"};
const char* const kOperTexts[] = {"Execute Test", "Test Infrastructure"};

// The texts of a key's choices and their count; null for a key without choices.
const char* const* choices(const QString& key, int* count)
{
    // The counts are written by hand and have to match the arrays. settingValueText checks its
    // index against them alone, so a count that is too large would let it read past the end.
    if (key == QLatin1String("Mode")) {
        *count = 5;
        return kModeTexts;
    }
    if (key == QLatin1String("Show")) {
        *count = 9;
        return kShowTexts;
    }
    if (key == QLatin1String("Oper")) {
        *count = 2;
        return kOperTexts;
    }
    // Shares the Show texts but stops one short: index 7 is still "Status and Save Results", while
    // index 8, which Show resolves to "Visualize Failing nets", gives an empty text. That entry
    // therefore has to stay last.
    if (key == QLatin1String("ShowInfra")) {
        *count = 8;
        return kShowTexts;
    }
    *count = 0;
    return nullptr;
}

// Both instrumentDefaults methods walk this list, one towards the record and one towards the host,
// so a key added here travels in both directions.
const char* const kGeneralKeys[] = {"VerboseLevel",    "Gang",           "Mode",           "Show",
                                    "UseDefaultsCtrl", "UseDefaultsVora", "UseDefaultsPod", "UseDefaultsTap"};
const char* const kTapKeys[] = {"Reserved"};

// For example, n = 2 with the key Reserved gives TapInfo2.Reserved.
QString tapKey(int n, const char* key)
{
    return QStringLiteral("TapInfo%1.%2").arg(n).arg(QLatin1String(key));
}

} // namespace

QVApp::QVApp() = default;

QVApp::~QVApp() = default;

// The base offers no interfaces and leaves the out pointer unwritten.
QViResult QVApp::queryInterface(const QString&, void**)
{
    return QVInterface::QViResultNotAvailable;
}

// launch() reads the receiver when it starts a job, so a change affects later jobs and not one
// whose signals are connected already. The slot is given in Qt's coded form with its leading
// digit.
void QVApp::setExitReceiver(QObject* receiver, const char* slot)
{
    exitReceiver = receiver;
    exitSlot = slot;
}

// Takes the job's standard output away from jobReceiver() for later launches; a null receiver
// gives it back.
void QVApp::setStdoutReceiver(QObject* receiver, const char* slot)
{
    stdoutReceiver = receiver;
    stdoutSlot = slot;
}

void QVApp::setStderrReceiver(QObject* receiver, const char* slot)
{
    stderrReceiver = receiver;
    stderrSlot = slot;
}

// A key without choices gives 0, because choices() sets the count in that case as well.
int QVApp::settingValueCount(const QString& key)
{
    int count = 0;
    choices(key, &count);
    return count;
}

// An unknown key and an index outside the list both give a null string, so the caller cannot tell
// them apart by the result.
QString QVApp::settingValueText(const QString& key, int index)
{
    int count = 0;
    const char* const* texts = choices(key, &count);
    if (!texts || index < 0 || index >= count)
        return QString();
    return QString::fromLatin1(texts[index]);
}

// Mode 0 opens a box and returns -1, mode 1 writes to the host's log and returns 0. Another mode
// says nothing and still returns one less than itself, so 2 gives 1.
int QVApp::report(const QString& title, const QString& text)
{
    if (reportMode == 0) {
        // Laid over a wait cursor the caller may have set, so that the pointer does not look busy
        // while the box waits for the user.
        OverrideCursor arrow(false);
        QVPrompter::information(nullptr, title, text);
    } else if (reportMode == 1) {
        logToHost(QStringLiteral("Output"), QTime::currentTime().toString(Qt::TextDate) + QStringLiteral(": ") +
                                                QStringLiteral("<b>%1</b>").arg(text));
    }
    return reportMode - 1;
}

// A null record is allowed here and in the three reports that follow: it is worded as an
// application with an empty name.
int QVApp::reportInfraGenerationFailed(QViApplication* record)
{
    const bool project = record && record->isProjectApplication();
    return report(tr("Infrastructure Generation"),
                  project ? tr("Project: Infrastructure generation failed")
                          : tr("Application '%1': Infrastructure generation failed", "%1 = Application Name")
                                .arg(record ? record->getApplicationId() : QString()));
}

// Meant for the middle stage: the infrastructure is up to date but the analysis built on it is
// not. Both prepareApplication and generateAndReport check the infrastructure first, so that the
// earliest failed stage is the one reported.
int QVApp::reportAnalysisFailed(QViApplication* record)
{
    const bool project = record && record->isProjectApplication();
    return report(tr("Device\\Net Analysis"),
                  project ? tr("Project: Device\\Net analysis failed")
                          : tr("Application '%1': Device\\Net analysis failed", "%1 = Application Name")
                                .arg(record ? record->getApplicationId() : QString()));
}

int QVApp::reportGenerationFailed(QViApplication* record)
{
    const bool project = record && record->isProjectApplication();
    return report(tr("Application Generation"),
                  project ? tr("Project: Project generation failed")
                          : tr("Application '%1': Application generation failed", "%1 = Application Name")
                                .arg(record ? record->getApplicationId() : QString()));
}

int QVApp::reportEditorFailed(QViApplication* record)
{
    const bool project = record && record->isProjectApplication();
    return report(tr("Editor"), project ? tr("Project: Cannot open editor")
                                        : tr("Application '%1': Cannot open editor", "%1 = Application Name")
                                              .arg(record ? record->getApplicationId() : QString()));
}

// Tells whether the infrastructure test may start. A record that is out of date is regenerated,
// after a question unless it was marked never, and then the TAP connection is brought up to date.
// The answer No accepts the old state and returns true at once, without looking at the TAP
// connection; Cancel returns false and changes nothing.
bool QVApp::prepareInfraTest(QViApplication* record)
{
    if (!record)
        return false;
    bool upToDate = record->isStatusUpToDate();
    bool changed = false;
    bool regenerated = false;
    if (!upToDate) {
        // The mark never skips the question. It is replaced by done after the first success, so
        // later changes do ask.
        if (record->execParamValue(QStringLiteral("InfraGenerated")) == QLatin1String("never")) {
            regenerated = true;
        } else {
            const QString text =
                record->isProjectApplication()
                    ? tr("Project: Infrastructure is modified, apply changes?")
                    : tr("Application '%1': Infrastructure is modified, apply changes?", "%1 = Application Name")
                          .arg(record->getApplicationId());
            const int answer = askApplyChanges(tr("Infrastructure Test Execution"), text);
            if (answer == QVPrompter::No)
                return true;
            if (answer != QVPrompter::Yes)
                return false;
            regenerated = true;
        }
        {
            // The block limits the wait cursor to the update, so that it is over before the report
            // below can open a box.
            OverrideCursor wait(true);
            record->updateInfraStructureOnly();
            // The record's state decides and not the return value of the update, as it is also
            // what the next call will look at.
            upToDate = record->isStatusUpToDate();
            changed = true;
        }
        if (upToDate)
            record->setExecParamValue(QStringLiteral("InfraGenerated"), QStringLiteral("done"));
        else
            reportInfraGenerationFailed(record);
    }
    bool tapCon = record->isTapConUpToDate();
    // Regeneration can make an earlier TAP connection stale, so it is updated afterwards even if
    // it still counted as up to date. The update's own result then replaces the value read before.
    if (regenerated || !tapCon) {
        tapCon = record->updateTapCon();
        if (tapCon)
            changed = true;
    }
    // One event covers all the steps. It is sent after a failed regeneration too, since the record
    // may have changed on the way.
    if (changed)
        record->emitUpdateEvent(false);
    return upToDate && tapCon;
}

// Works through three stages in order: infrastructure (status), analysis (base) and contents. A
// later stage is generated only when the earlier ones hold, and the first one that fails is the
// one reported. Questions and answers work as in prepareInfraTest: No returns true at once and
// lets the run use the old state, Cancel returns false.
bool QVApp::prepareApplication(QViApplication* record)
{
    if (!record)
        return false;
    bool status = record->isStatusUpToDate();
    bool base = record->isBaseUpToDate();
    bool contents = record->isContentsUpToDate();
    bool changed = false;
    bool regenerated = false;
    if (!status || !base || !contents) {
        // Tests its own mark, ContentGenerated, so an application whose infrastructure is done but
        // whose contents were never generated is still built without a question.
        if (record->execParamValue(QStringLiteral("ContentGenerated")) == QLatin1String("never")) {
            regenerated = true;
        } else {
            const QString text =
                record->isProjectApplication()
                    ? tr("Project: Application is modified, apply changes?")
                    : tr("Application '%1': Application is modified, apply changes?", "%1 = Application Name")
                          .arg(record->getApplicationId());
            const int answer = askApplyChanges(tr("Application Execution"), text);
            if (answer == QVPrompter::No)
                return true;
            if (answer != QVPrompter::Yes)
                return false;
            regenerated = true;
        }
        {
            OverrideCursor wait(true);
            // If only the contents are out of date, the costlier update is left out: with status
            // and base true and contents false, generateContents() alone runs, and on success
            // ContentGenerated becomes done.
            if (!status || !base) {
                record->updateApplication();
                status = record->isStatusUpToDate();
                base = record->isBaseUpToDate();
            }
            if (status) {
                // Set as soon as the infrastructure holds, even if the analysis or the contents
                // fail afterwards, so that a later infrastructure test asks before it regenerates.
                record->setExecParamValue(QStringLiteral("InfraGenerated"), QStringLiteral("done"));
                if (base && !contents) {
                    record->generateContents();
                    contents = record->isContentsUpToDate();
                }
            }
            changed = true;
        }
        // The order of the tests matters: a failed infrastructure usually leaves the later stages
        // out of date as well, and naming those would hide the cause.
        if (!status)
            reportInfraGenerationFailed(record);
        else if (!base)
            reportAnalysisFailed(record);
        else if (contents)
            record->setExecParamValue(QStringLiteral("ContentGenerated"), QStringLiteral("done"));
        else
            reportGenerationFailed(record);
    }
    bool tapCon = record->isTapConUpToDate();
    // As in prepareInfraTest, a regeneration is followed by a TAP update whatever the earlier
    // state was.
    if (regenerated || !tapCon) {
        tapCon = record->updateTapCon();
        if (tapCon)
            changed = true;
    }
    if (changed)
        record->emitUpdateEvent(false);
    // A failed analysis was reported above: the run must not start on it, even when the contents
    // still count as up to date.
    return status && base && contents && tapCon;
}

// The answer is true even for a null record or an update that failed; a caller that depends on the
// outcome has to ask isTapConUpToDate() afterwards.
bool QVApp::ensureTapConUpToDate(QViApplication* record)
{
    if (record && !record->isTapConUpToDate())
        record->updateTapCon();
    return true;
}

// Gives a record its first instrument settings from the host. The name becomes the fixed word
// Preferred and is not the host's current InstrumentName. Without a host or a record nothing is
// copied, and the answer is still true.
bool QVApp::instrumentDefaultsToRecord(QViApplication* record)
{
    QVService<QViMain> main;
    if (!main || !record)
        return true;
    record->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("Preferred"));
    for (const char* key : kGeneralKeys) {
        const QString k = QString::fromLatin1(key);
        record->setExecParamValue(k, main->value(k));
    }
    for (int n = 1; n <= 4; ++n) {
        for (const char* key : kTapKeys) {
            const QString k = tapKey(n, key);
            const QString v = main->value(k);
            // Empty host values are passed over for the TAP keys, so that the record keeps its
            // own. The general keys above are copied even when empty.
            if (!v.isEmpty())
                record->setExecParamValue(k, v);
        }
    }
    return true;
}

// The way back: the record's settings become the host's defaults. Here the TAP keys are written
// even when empty, so a value the record lacks also clears the host's.
bool QVApp::instrumentDefaultsToHost(QViApplication* record)
{
    QVService<QViMain> main;
    if (!main || !record)
        return true;
    const QString name = record->execParamValue(QStringLiteral("InstrumentName"));
    // Without an instrument name the record has not been given instrument settings yet, and
    // copying would overwrite the host's defaults with empty values.
    if (name.isEmpty())
        return true;
    main->setValue(QStringLiteral("InstrumentName"), name);
    for (const char* key : kGeneralKeys) {
        const QString k = QString::fromLatin1(key);
        main->setValue(k, record->execParamValue(k));
    }
    for (int n = 1; n <= 4; ++n) {
        for (const char* key : kTapKeys) {
            const QString k = tapKey(n, key);
            main->setValue(k, record->execParamValue(k));
        }
    }
    return true;
}

// Only the exact word no hides the dialog; an unset value, another spelling such as No, or a
// missing host all show it.
bool QVApp::showExecDialog()
{
    QVService<QViMain> main;
    return !main || main->value(QStringLiteral("ShowExecDlg")) != QLatin1String("no");
}

// The base has no dialog. openExecDialog treats null as a failure, so executeItem, editItem and
// instrumentOptions end without effect until a plug-in supplies one.
QVAppDlg* QVApp::createExecDialog(QWidget*, const char*, bool, int, QViInstrument*, QViApplication*, bool,
                                  QVSettingsMap*)
{
    return nullptr;
}

// With null, launch() connects only those signals for which a receiver was set separately.
QObject* QVApp::jobReceiver()
{
    return nullptr;
}

namespace {

// What the item operations hold while the plug-in's execution dialog is open. The members are
// released in reverse order (instrument, record, database), as the operations always did.
struct ExecSession {
    QVService<QViDatabase> database;
    QVHeld<QViApplication> record;
    std::optional<QVService<QViInstrument>> instrument; // asked for only once the record is open
    // Owned by the session but deleted only in close(), so every path after a successful
    // openExecDialog has to call close().
    QVAppDlg* dialog = nullptr;

    // Deletes the dialog and gives the instrument and the record back, in that order.
    void close()
    {
        // The dialog was built with pointers to the instrument and the record, so it has to go
        // before they do. The optional instrument is used below without a test, which is why
        // close() may be called only after openExecDialog has succeeded.
        delete dialog;
        dialog = nullptr;
        instrument->reset();
        record.reset();
    }
};

// Opens the application record, the host instrument and the plug-in's execution dialog for an item
// operation; false (with everything given back) when one of them is not there. For executeItem
// (execute) each missing service is reported and the infrastructure or the application is brought
// up to date between opening the record and asking for the instrument.
bool openExecDialog(QVApp& app, ExecSession& s, const QString& applicationId, bool infrastructure,
                    QVSettingsMap* settings, bool execute)
{
    if (!s.database) {
        if (execute)
            executeMessage("ExecuteItem(): CreateInterface Failed for QViDatabase");
        return false;
    }
    if (s.database->application(applicationId, 0, s.record.out()) != QVInterface::QViResultOk || !s.record) {
        s.record.take(); // nothing was handed out
        if (execute)
            executeMessage("ExecuteItem(): CreateInterface Failed for QViApplication");
        return false;
    }
    // The answer No to the question about changes counts as prepared, so the run then goes on with
    // the older state.
    if (execute) {
        const bool prepared =
            infrastructure ? app.prepareInfraTest(s.record.get()) : app.prepareApplication(s.record.get());
        if (!prepared)
            return false;
    }
    // Constructing the service object is what asks the host, so emplace() puts the request off
    // until this point and no instrument is held while the user is asked or the application is
    // generated.
    QVService<QViInstrument>& instrument = s.instrument.emplace();
    if (!instrument) {
        if (execute)
            executeMessage("ExecuteItem(): CreateInterface Failed for QViInstrument");
        s.record.reset();
        return false;
    }
    // An empty name marks a record without instrument settings. They are filled in before the
    // dialog is created, so that the dialog finds them in the record it is given.
    if (s.record->execParamValue(QStringLiteral("InstrumentName")).isEmpty())
        app.instrumentDefaultsToRecord(s.record.get());
    s.dialog = app.createExecDialog(nullptr, nullptr, true, 0, instrument.get(), s.record.get(), infrastructure,
                                    settings);
    if (!s.dialog) {
        instrument.reset();
        s.record.reset();
        return false;
    }
    return true;
}

// Fills the open execution dialog from the record (project, test configuration, application,
// senthik and generated file) and brings its pages and command line up to date.
void fillExecDialog(const ExecSession& s, bool infrastructure)
{
    QViApplication* record = s.record.get();
    QVAppDlg* dialog = s.dialog;
    dialog->setProjectPath(s.database->projectPath());
    dialog->setTestConfigId(record->getTestConfigId());
    dialog->setApplicationId(record->getApplicationId());
    dialog->setApplicationName(record->getApplicationId());
    // The infrastructure test has no file name of its own in the record and uses the fixed name
    // infra instead.
    const QString senthik = infrastructure ? QStringLiteral("infra") : record->getSenthikFileName(false);
    dialog->setSenthikFile(senthik);
    const QString gen = record->getGenFileName(false);
    dialog->setGenFile(gen);
    dialog->updateIOPinsPage();
    dialog->updateCommandLine();
    dialog->updateIOPinsPage();
}

} // namespace

// Runs an item without showing the dialog, which serves here as the holder of settings and command
// line. True means that the dialog could be set up and launch() was reached; launch() returns
// nothing, so a job that was refused gives true as well.
bool QVApp::executeItem(const QString& applicationId, const QString&, bool infrastructure, QVSettingsMap* settings)
{
    ExecSession session;
    if (!openExecDialog(*this, session, applicationId, infrastructure, settings, true))
        return false;
    fillExecDialog(session, infrastructure);
    QViApplication* record = session.record.get();
    QVAppDlg* dialog = session.dialog;
    dialog->setCaption((infrastructure ? tr("Execute Item %1 - Infrastructure", "%1 = Application Name")
                                       : tr("Execute Item %1 - Application", "%1 = Application Name"))
                           .arg(dialog->applicationId()));
    // The first is the file the job's program writes, the second the application's own, onto which
    // showResults copies it. An infrastructure run has a separate target, so it does not overwrite
    // the application's result.
    const QString execErrorFile = record->getExecErrFileName(true);
    const QString errorFile = infrastructure ? record->getInfraErrFileName(true) : record->getErrFileName(true);
    // launchFlags reads this back from the dialog: for a tester it sets the InitializeSysIO flag
    // and puts a VoraTaps entry into the environment.
    dialog->setExecParam(QStringLiteral("InitializeSysIO"), QStringLiteral("yes"));
    dialog->save();
    dialog->applyPages();
    // The name has to be in the record before the next call, which copies from the record and does
    // nothing while the name is empty.
    record->setExecParamValue(QStringLiteral("InstrumentName"), dialog->execParam(QStringLiteral("InstrumentName")));
    instrumentDefaultsToHost(record);
    // launch() reads the command, the folder and the settings from the dialog, so the session may
    // be closed only after it has returned.
    launch(dialog, infrastructure, execErrorFile, errorFile);
    session.close();
    return true;
}

// The result is 0 whether the dialog was accepted, cancelled or could not be opened, so it tells
// the caller nothing about the outcome.
int QVApp::editItem(const QString& applicationId, const QString&, bool infrastructure, QVSettingsMap* settings)
{
    ExecSession session;
    if (!openExecDialog(*this, session, applicationId, infrastructure, settings, false))
        return 0;
    fillExecDialog(session, infrastructure);
    QViApplication* record = session.record.get();
    QVAppDlg* dialog = session.dialog;
    dialog->setCaption((infrastructure ? tr("Edit Item %1 - Infrastructure", "%1 = Application Name")
                                       : tr("Edit Item %1 - Application", "%1 = Application Name"))
                           .arg(dialog->applicationId()));
    // Only an accepted dialog makes the record's instrument settings the host's new defaults;
    // after a cancel the host keeps its own.
    if (dialog->exec())
        instrumentDefaultsToHost(record);
    session.close();
    return 0;
}

// Saves and applies the settings without showing the dialog. fillExecDialog is not used, so the
// dialog works with what createExecDialog gave it.
int QVApp::instrumentOptions(const QString& applicationId, const QString&, bool infrastructure, QVSettingsMap* settings)
{
    ExecSession session;
    if (!openExecDialog(*this, session, applicationId, infrastructure, settings, false))
        return 0;
    QVAppDlg* dialog = session.dialog;
    dialog->updateIOPinsPage();
    dialog->updateCommandLine();
    dialog->updateIOPinsPage();
    dialog->save();
    dialog->applyPages();
    session.close();
    return 0;
}

namespace {

// A tap count as the tester's settings hold it: decimal digits only, nothing around them.
bool isDecimalCount(const QString& text)
{
    // Nine digits reach at most 999999999, which still fits a 32-bit int.
    if (text.isEmpty() || text.size() > 9)
        return false;
    // Compared with the ASCII digits because QChar::isDigit() also accepts those of other scripts.
    // A sign, a space or a line feed fails as well: 12 passes, +2 does not.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

// Builds the job's flag word and its environment text. Outside tester mode the result is Base
// alone with an empty environment. Both pointers may be null; without refused, a bad VoraTaps
// value shows only in the missing environment entry.
unsigned QVApp::launchFlags(QVAppDlg* dialog, QString* environment, QString* refused)
{
    // clear() leaves a null string, which stands for nothing refused. A refused value is never
    // null: a null setting is turned into an empty text first.
    if (refused)
        refused->clear();
    unsigned flags = QVJobFlag::Base;
    QString env;
    if (dialog && dialog->testerMode()) {
        flags |= QVJobFlag::Tester;
        const QLatin1String yes("yes");
        if (dialog->execParam(QStringLiteral("InitializeSysIO")) == yes) {
            flags |= QVJobFlag::InitializeSysIO;
            bool ok = false;
            // Read as decimal, so a text such as 0x1000000 does not parse and counts like a
            // missing bit. With Flags 16777216, which is that bit, and VoraTaps 3 the text becomes
            // VoraTaps=3; with Flags 0 it becomes VoraTaps=0 whatever the setting holds.
            const unsigned sysFlags = dialog->execParam(QStringLiteral("Flags")).toUInt(&ok, 10);
            const QString voraTaps = dialog->execParam(QStringLiteral("VoraTaps"));
            // The host splits the environment text at line feeds, so only a decimal count may go
            // into it; anything else leaves the text empty and launch refuses the job.
            if (!(ok && (sysFlags & 0x1000000u)))
                env = QStringLiteral("VoraTaps=0");
            else if (isDecimalCount(voraTaps))
                env = QStringLiteral("VoraTaps=%1").arg(voraTaps);
            else if (refused)
                *refused = voraTaps.isNull() ? QStringLiteral("") : voraTaps;
        }
        // Independent of InitializeSysIO: either flag can be set without the other.
        if (dialog->execParam(QStringLiteral("OnlyInitializeSysIO")) == yes)
            flags |= QVJobFlag::OnlyInitializeSysIO;
        flags |= qvConsoleLauncherFlag(dialog);
    }
    if (environment)
        *environment = env;
    return flags;
}

namespace {

// The earlier file under one error file name goes; false, said, when it cannot.
bool takeEarlierFile(const QString& file, const QString& other)
{
    // An empty name means the job has no such file, so nothing stands in its way.
    if (file.isEmpty())
        return true;
    const std::string name = QFile::encodeName(file).toStdString();
    const std::vector<std::string> inputs = {other.isEmpty() ? std::string() : QFile::encodeName(other).toStdString()};
    // The job is refused only when the removal failed and also gave a reason; a failure with an
    // empty reason lets it go on.
    if (std::string why; !qvp::removeEarlierErrorFile(name, inputs, &why) && !why.empty()) {
        QVPrompter::information(nullptr, QStringLiteral("Execute"),
                                QString::fromLocal8Bit(qvp::earlierErrorFileRefusal(name, why)) +
                                    QStringLiteral("; the job is not started."));
        return false;
    }
    return true;
}

// An error file that is a folder, a device or a FIFO can hold no result: the job's program could
// write none there, the copy onto it fails, and the run would read as one that wrote no error file.
// Said, and no job starts.
bool refusesErrorFileKind(const QString& file)
{
    // Depends on the exact wording outputRefusal returns. Other refusals pass here and are left to
    // the later steps.
    if (file.isEmpty() || qvp::outputRefusal(QFile::encodeName(file).toStdString()) != "not a regular file")
        return false;
    const QString what = QFileInfo(file).isDir() ? QStringLiteral("is a folder") : QStringLiteral("is not a regular file");
    QVPrompter::information(nullptr, QStringLiteral("Execute"),
                            QStringLiteral("The error file %1 %2: no result can be written there; the job is not started.")
                                .arg(file, what));
    return true;
}

} // namespace

bool QVApp::takeEarlierErrorFile(const QString& execErrorFile, const QString& errorFile, unsigned programOwns)
{
    // Both names are checked before anything is removed, so a refusal at this point leaves the
    // earlier error files in place.
    if (refusesErrorFileKind(execErrorFile) || (errorFile != execErrorFile && refusesErrorFileKind(errorFile)))
        return false;
    // The error files of an earlier run go when this one starts, the one the job's program writes
    // (wherever that is: the working folder of a tester) and the application's that results copy it
    // onto: however the job ends (a program that writes no error file, a failed or stopped run, a
    // start that failed), no copy of another run's verdict stands for its own. One that cannot go
    // refuses the job. A program that owns a file takes it on itself, under the hold of its folder.
    const bool execOwned = (programOwns & QVOwnedErrorFile::Exec) != 0;
    // If both names are the same, a program that owns the first owns the second too. With
    // programOwns = Exec and equal names both values are true, nothing is removed here and the job
    // may start.
    const bool errorOwned = (programOwns & QVOwnedErrorFile::Error) != 0 || (execOwned && errorFile == execErrorFile);
    if (!execOwned && !takeEarlierFile(execErrorFile, errorOwned ? errorFile : QString()))
        return false;
    // With equal names the file was dealt with above, or the program does it itself.
    if (errorOwned || errorFile == execErrorFile)
        return true;
    return takeEarlierFile(errorFile, execErrorFile);
}

// Works out where the error file lies: infra.err beside the generated file, or error.err beside
// the program. A relative folder is taken from the working folder: program out/prog with working
// folder /w gives folder out/, then /w/out/, and in the end /w/out/error.err. With neither folder
// known, the bare name is returned.
QString programmerErrorFile(bool infrastructure, const QString& program, const QString& gen, const QString& workingDir)
{
    const QString beside = QDir::fromNativeSeparators(infrastructure ? gen : program);
    const qsizetype slash = beside.lastIndexOf(QLatin1Char('/'));
    // The slash stays with the folder, so /prog gives / and not an empty text, which would be
    // taken as relative.
    QString folder = slash < 0 ? QString() : beside.left(slash + 1);
    if (QDir::isRelativePath(folder) && !workingDir.isEmpty())
        folder = QDir::fromNativeSeparators(workingDir) + QLatin1Char('/') + folder;
    const QLatin1String name(infrastructure ? "infra.err" : "error.err");
    return QDir::toNativeSeparators(folder.isEmpty() ? QString(name) : QDir::cleanPath(folder + QLatin1Char('/') + name));
}

// Sends four signals to one object, with slot names that match those of QVJobReceiver. The exit
// signal is not assigned here; a caller that wants it fills it in. The signatures are already in
// normalized form.
QVJobReceivers QVJobReceivers::execSlots(QObject* receiver)
{
    QVJobReceivers r;
    r.started = r.stdoutReceiver = r.stderrReceiver = r.finished = receiver;
    r.startedSlot = "1OnExecStart(QVmJob*,QString)";
    r.stdoutSlot = "1OnExecStdout(QVmJob*,QString)";
    r.stderrSlot = "1OnExecStderr(QVmJob*,QString)";
    r.finishedSlot = "1OnExecFinish(QVmJob*,QString,int)";
    return r;
}

// Collects only what the dialog knows. Flags, environment, error files, mode and show are added by
// the caller, as launch() does. Without a dialog the command text stays unset, and startJob then
// finds no program to start.
QVJobSpec QVApp::jobSpec(QVAppDlg* dialog, bool infrastructure)
{
    QVJobSpec spec;
    spec.infrastructure = infrastructure;
    if (!dialog)
        return spec;
    spec.commandText = dialog->commandText();
    spec.workingDir = dialog->workingDir();
    spec.testConfigId = dialog->testConfigId();
    spec.genFile = dialog->genFile();
    spec.applicationId = dialog->applicationId();
    return spec;
}

// Checked by launch() before it says anything about settings, and again by startJob for callers
// that come with their own spec. A command such as -x prog is turned down because its first word
// is an option.
bool QVApp::namesProgram(const QString& commandText)
{
    const QStringList words = splitCommandLine(commandText);
    return !words.isEmpty() && !words.first().isEmpty() && !words.first().startsWith(QLatin1Char('-'));
}

// Returns 0 when no job runs: no job service, no program in the command, an earlier error file
// that cannot go, a job that could not be created, or a refusal by the host. Otherwise the host's
// own result is passed on.
int QVApp::startJob(QViMainJob* jobs, const QVJobSpec& spec, const QVJobReceivers& receivers)
{
    if (!jobs || !namesProgram(spec.commandText))
        return 0;
    QStringList words = splitCommandLine(spec.commandText);
    // namesProgram has made sure there is a first word; what remains in words are the arguments.
    const QString program = words.takeFirst();
    // Comes after the check of the command, so that a call which names no program does not cost
    // the user the earlier results.
    if (!takeEarlierErrorFile(spec.execErrorFile, spec.errorFile, spec.programOwns))
        return 0;
    // run() may delete the job. The QPointer then becomes null by itself, and the test after the
    // run does not touch a dead object.
    QPointer<QVmJob> job;
    // The nothrow form covers only the memory for the job itself; an exception from its
    // constructor or from copying the arguments is caught here and ends in the same null test.
    try {
        job = new (std::nothrow) QVmJob(program, words, spec.workingDir, spec.caption, spec.testConfigId, spec.genFile,
                                        spec.applicationId, spec.infrastructure, spec.execErrorFile, spec.errorFile,
                                        spec.flags, spec.number, spec.environment, spec.mode, spec.show);
    } catch (...) {
        job = nullptr;
    }
    if (!job)
        return 0;
    // Connected before run(), so that signals sent during the start are not lost. A receiver that
    // is null or has no such slot is passed over by connectJob.
    connectJob(job, "2SignalStarted ( QVmJob *, const QString & )", receivers.started, receivers.startedSlot);
    connectJob(job, "2SignalStdout ( QVmJob *, const QString & )", receivers.stdoutReceiver, receivers.stdoutSlot);
    connectJob(job, "2SignalStderr ( QVmJob *, const QString & )", receivers.stderrReceiver, receivers.stderrSlot);
    connectJob(job, "2SignalFinished( QVmJob *, const QString &, int )", receivers.finished, receivers.finishedSlot);
    connectJob(job, "2SignalExit ( QVmJob *, const QString &, int )", receivers.exit, receivers.exitSlot);
    const int result = jobs->run(job);
    // The host owns only the jobs it accepts; a refused job that it left alive is ours to delete.
    if (result == 0 && job)
        delete job.data();
    return result;
}

// Builds the job from the dialog's settings and gives it to the host. The result of startJob is
// not passed on, so the caller does not learn from this method whether a job runs.
void QVApp::launch(QVAppDlg* dialog, bool infrastructure, const QString& execErrorFile, const QString& errorFile,
                   unsigned programOwns)
{
    QVService<QViMainJob> jobService;
    if (!jobService) {
        QVPrompter::information(nullptr, QStringLiteral("Execute"),
                                QStringLiteral("Launch(): CreateInterface Failed for QViMainJob"));
        return;
    }
    // A command whose first word is empty or an option names no program: nothing is started.
    if (!dialog || !namesProgram(dialog->commandText()))
        return;
    QVJobSpec spec = jobSpec(dialog, infrastructure);
    QString refused;
    spec.flags = launchFlags(dialog, &spec.environment, &refused);
    // Tested with isNull() and not isEmpty(), because an empty VoraTaps setting is refused too and
    // then appears as '' in the message.
    if (!refused.isNull()) {
        QVPrompter::information(nullptr, QStringLiteral("Execute"),
                                QStringLiteral("The VoraTaps setting '%1' is no number of TAPs; the job is not started.")
                                    .arg(refused));
        return;
    }
    spec.caption = QStringLiteral("JTAG Job");
    spec.execErrorFile = execErrorFile;
    spec.errorFile = errorFile;
    spec.programOwns = programOwns;
    // Mode and Show are fixed in the job at its start, so a later change of the settings does not
    // alter how this run is displayed. If Show is empty, showResults asks the record.
    spec.mode = dialog->execParam(QStringLiteral("Mode"));
    spec.show = dialog->execParam(QStringLiteral("Show"));
    QObject* receiver = jobReceiver();
    QVJobReceivers receivers;
    // Unlike execSlots, the output signals go to OnStdout and OnStderr here, so a jobReceiver()
    // has to have slots of these names to get the output.
    receivers.started = receivers.finished = receiver;
    receivers.startedSlot = "1OnExecStart ( QVmJob *, const QString & )";
    receivers.finishedSlot = "1OnExecFinish( QVmJob *, const QString &, int )";
    // Receiver and slot fall back separately: a receiver set with a null slot is connected to its
    // OnStdout.
    receivers.stdoutReceiver = stdoutReceiver ? stdoutReceiver : receiver;
    receivers.stdoutSlot = stdoutSlot ? stdoutSlot : "1OnStdout ( QVmJob *, const QString & )";
    receivers.stderrReceiver = stderrReceiver ? stderrReceiver : receiver;
    receivers.stderrSlot = stderrSlot ? stderrSlot : "1OnStderr ( QVmJob *, const QString & )";
    receivers.exit = exitReceiver;
    receivers.exitSlot = exitSlot;
    startJob(jobService.get(), spec, receivers); // the host owns the job from here on
}

// Chooses the display by the job's Show text. True does not mean that a window was opened: Status
// gives true with nothing shown, and so does Diagnostics without its service. False comes back for
// a null job, for Report, for an unknown text and when the result service is missing.
bool QVApp::showResults(QVmJob* job, int status)
{
    if (!job)
        return false;
    // Done before Show is looked at, so the application's error file is brought up to date even
    // for a job that displays nothing.
    copyErrorFile(job->execErrorFile, job->errorFile);

    QString show = job->show;
    if (show.isEmpty()) {
        QVService<QViDatabase> database;
        if (database) {
            QVHeld<QViApplication> record;
            if (database->application(job->applicationId, 0, record.out()) == QVInterface::QViResultOk && record)
                show = record->execParamValue(QStringLiteral("Show"));
            else
                record.take();
        }
    }
    const bool tester = (job->flags & QVJobFlag::TesterResults) != 0;
    const QString& id = job->applicationId;

    if (show == QLatin1String("Report")) {
        if (!tester)
            openReport(job->workingDir);
        return false;
    }
    // Status 1 is the failed verdict. Diagnostics on Fail with another status is not caught here
    // but by the Status group below, which returns true and opens nothing.
    if (show == QLatin1String("Diagnostics") || (show == QLatin1String("Diagnostics on Fail") && status == 1)) {
        const QString serviceName = job->infrastructure ? QStringLiteral("QViBSDI") : QStringLiteral("QViBSD");
        const QString viewerName = job->infrastructure ? QStringLiteral("DiagInfraViewer") : QStringLiteral("DiagViewer");
        // Both service names are asked for through the QViBSD interface, so the infrastructure
        // variant has to present that one too.
        QVService<QViBSD> diagnostics(serviceName);
        if (diagnostics) {
            if (tester) {
                diagnostics->openTester(id);
            } else {
                // A handle of 0 means there is nothing to view, so no viewer is opened. The number
                // is widened to pointer size first, since the viewer takes it as a void pointer.
                const int handle = diagnostics->open(id, 0);
                if (handle != 0) {
                    QVService<QViMainViewEx> views;
                    if (views)
                        views->openViewer(reinterpret_cast<void*>(static_cast<quintptr>(handle)), 2, viewerName,
                                          QStringLiteral("Application"), id, QString());
                }
            }
            diagnostics->close();
        }
        return true;
    }
    // These choices need no window. Visualize Failing nets belongs here unless the status is 1, as
    // there are no failing nets to draw.
    if (show == QLatin1String("Status") || show == QLatin1String("Status and Save Results") ||
        show == QLatin1String("Diagnostics on Fail") || (show == QLatin1String("Visualize Failing nets") && status != 1))
        return true;

    bool failingNets = false;
    bool failingVectors = false;
    bool visualize = false;
    // Empty on purpose: the text is a valid choice, and both filters stay false so that everything
    // is shown. Without this branch it would be taken for an unknown text.
    if (show == QLatin1String("All vectors, All nets")) {
    } else if (show == QLatin1String("All vectors, Failing nets")) {
        failingNets = true;
    } else if (show == QLatin1String("Failing vectors, All nets")) {
        failingVectors = true;
    } else if (show == QLatin1String("Failing vectors, Failing nets")) {
        failingNets = failingVectors = true;
    } else if (show == QLatin1String("Visualize Failing nets")) { // status 1 here
        failingNets = failingVectors = visualize = true;
    } else {
        return false;
    }
    QVService<QViZUR2> results;
    if (!results)
        return false;
    // An infrastructure job has one view only, so the filters and visualize are ignored for it.
    // resultViewSuppressed holds back just the plain application view; infrastructure and
    // visualize open regardless, and the result is true in every case.
    if (job->infrastructure) {
        if (tester)
            results->showInfrastructureTester(id);
        else
            results->showInfrastructure(id);
    } else if (visualize) {
        results->visualize(id, !tester);
    } else if (!job->resultViewSuppressed) {
        if (tester)
            results->showTester(id, failingNets, failingVectors);
        else
            results->show(id, failingNets, failingVectors);
    }
    return true;
}

// Empty, but the slot has to exist, because connectJob looks it up by name and leaves the signal
// unconnected otherwise.
void QVJobReceiver::OnExecStart(QVmJob*, const QString&) {}

void QVJobReceiver::OnExecStdout(QVmJob* job, const QString& text)
{
    // A job need not have an output view; its text is then dropped.
    if (job && job->outputView)
        job->outputView->append(text);
}

void QVJobReceiver::OnExecStderr(QVmJob*, const QString&) {}

void QVJobReceiver::OnExecFinish(QVmJob*, const QString&, int) {}

QVOverrideCursor::QVOverrideCursor(bool wait)
{
#ifdef QV_FRAMEWORK_GUI
    // Override cursors belong to QGuiApplication. In a program that runs only a QCoreApplication
    // there is no cursor to set, and m_set is left alone so that restore() does nothing either.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(wait ? Qt::WaitCursor : Qt::ArrowCursor));
        m_set = true;
    }
#else
    (void)wait;
#endif
}

// May be called early and more than once. Qt keeps override cursors on a stack, so clearing m_set
// makes sure a second call does not take away one that somebody else has set.
void QVOverrideCursor::restore()
{
#ifdef QV_FRAMEWORK_GUI
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
#endif
    m_set = false;
}

// Updates the application and then generates it; the record must not be null. The wait cursor is
// taken off before a report, so that it does not hang over the box. The update event is sent after
// success and failure alike.
bool QVApp::generateAndReport(QViApplication* record, QVOverrideCursor& cursor)
{
    bool result = false;
    if (record->updateApplication()) {
        result = record->generateApplication();
        if (!result) {
            cursor.restore();
            reportGenerationFailed(record);
        }
    } else {
        cursor.restore();
        // The update gives no reason for its failure, so the record's state is asked: if the
        // infrastructure holds, the analysis must have failed.
        if (record->isStatusUpToDate())
            reportAnalysisFailed(record);
        else
            reportInfraGenerationFailed(record);
    }
    record->emitUpdateEvent(false);
    return result;
}

bool QVApp::generateInfraAndReport(QViApplication* record, QVOverrideCursor& cursor)
{
    const bool result = record->updateInfraStructureOnly();
    // Sent before the report, so that listeners already know the new state while the box is open.
    record->emitUpdateEvent(false);
    if (!result) {
        cursor.restore();
        reportInfraGenerationFailed(record);
    }
    return result;
}

// False covers a missing database, an unknown application and a failed generation; only the last
// is reported to the user.
bool QVApp::generateApplicationById(const QString& applicationId)
{
    // Declared first and so destroyed last: the cursor stays until the record and then the
    // database have been given back, unless a report restored it earlier.
    OverrideCursor cursor;
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(applicationId, 0, record.out()) != 0 || !record)
        return false;
    return generateAndReport(record.get(), cursor);
}

// As generateApplicationById, but only the infrastructure is updated; analysis and contents are
// left as they are.
bool QVApp::generateInfrastructureById(const QString& applicationId)
{
    OverrideCursor cursor;
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(applicationId, 0, record.out()) != 0 || !record)
        return false;
    return generateInfraAndReport(record.get(), cursor);
}
