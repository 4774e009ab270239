/*
 * Gives the PLD programming plug-ins their common behaviour: registering the record type, listing
 * archive files, loading and saving records, and running them. What differs between plug-ins comes
 * from m_variant and from small steps such as fillRunDialog and beforeRun. Runs and edits start in
 * openRun, which finds the record by its id, checks with ownRecord that it belongs to this plug-in
 * and fills a run dialog. execute and executeItem then make a job from that dialog, while editItem
 * and storeItemSettings stop at its settings.
 */
#include "qvpldprogramplugin.h"

#include <qvrunnerplugin.h>

#include <qvframework/qvgenerationactions.h>

#include <istorn/qvpldprogram.h>
#include <qvframework/qvmjob.h>
#include <rembrik/qvfile.h>

#include <qvframework/qvappdlg.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>
#include <new>

// Fills a variant for a plug-in that differs from its siblings in captions, icon, wizard page and
// images. The two flags steer registerTypes: the module name is set before the category, and the
// generation actions get the module caption. Fields not set here keep the defaults of
// QVPldProgramVariant.
QVPldProgramVariant pldFileProgramVariant(const QString& moduleCaption, const QString& typeDisplayName,
                                          const QString& typeIconName, const QString& wizardPage,
                                          const QString& imagePrefix)
{
    QVPldProgramVariant v;
    v.moduleCaption = moduleCaption;
    v.typeDisplayName = typeDisplayName;
    v.typeIconName = typeIconName;
    v.wizardPage = wizardPage;
    v.category = QStringLiteral("PLDProgram");
    v.imagePrefix = imagePrefix;
    v.moduleNameBeforeCategory = true;
    v.actionsWithModuleName = true;
    return v;
}

QVPldProgramPlugIn::QVPldProgramPlugIn(QObject* self, const QVPldProgramVariant& variant)
    : m_self(self), m_variant(variant)
{
}

// Frees a generation dialog that is still open to this object; after an earlier
// deleteGenerationDialog both pointers are null and the call does nothing.
QVPldProgramPlugIn::~QVPldProgramPlugIn()
{
    deleteGenerationDialog();
}

QPixmap QVPldProgramPlugIn::image(const QString& name) const
{
    return QPixmap(m_variant.imagePrefix + name);
}

// One object serves all seven roles, so each part points to this; queryPlugInInterface picks the
// part by name. A role left unset here could not be handed out, even though the class implements
// it.
QViResult QVPldProgramPlugIn::queryInterfaceByName(const QString& name, void** out)
{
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

// action() looks ids up among these four members, so the actions have to be created before it can
// return them.
void QVPldProgramPlugIn::createActions()
{
    const QVGenerationActions made = createGenerationActions(m_self, m_variant.imagePrefix);
    updateInfraAction = made.updateInfra;
    infraAction = made.infra;
    generateAction = made.generate;
    executeAction = made.execute;
}

// Both pointers are remembered for deleteGenerationDialog. A null page is accepted and leaves the
// stack untouched, so the stack matters only together with a page.
void QVPldProgramPlugIn::setGenerationDialog(QDialog* dialog, QStackedWidget* stack, QWidget* page)
{
    genDialog = dialog;
    genPage = page;
    if (!page)
        return;
    stack->addWidget(page);
    stack->setCurrentWidget(page);
}

void QVPldProgramPlugIn::deleteGenerationDialog()
{
    // The page goes first: addWidget made the stack its parent, and a parent deletes its children.
    // Deleting the page takes it out of the stack, so it is not deleted a second time with the
    // dialog. The pointers are cleared so that a repeated call is harmless.
    delete genPage;
    genPage = nullptr;
    delete genDialog;
    genDialog = nullptr;
}

void QVPldProgramPlugIn::registerTypes()
{
    // A short-lived record is made just to ask for its class name, which is the key for all the
    // properties below. It is given back with release() and not with delete.
    QVPldProgramBase* probe = newRecord(QString(), nullptr);
    const QString typeKey = probe->getClassName();
    probe->release();
    // Each host service is optional here: if one is absent its properties are skipped and the
    // other block still runs.
    if (QVService<QViTypeInfo> info; info) {
        info->setTypeProperty(typeKey, QStringLiteral("Wizard"), QStringList{m_variant.wizardPage});
        // The module name is set exactly once, either here or after the category, as the variant
        // asks. Both tests read the same flag, so they must stay opposites.
        if (m_variant.moduleNameBeforeCategory)
            info->setTypeProperty(typeKey, QStringLiteral("moduleName"), m_variant.moduleCaption);
        info->setTypeProperty(typeKey, QStringLiteral("Category"), QStringList{m_variant.category});
        if (!m_variant.moduleNameBeforeCategory)
            info->setTypeProperty(typeKey, QStringLiteral("moduleName"), m_variant.moduleCaption);
        info->setTypeProperty(typeKey, QStringLiteral("WizardVersion"), QStringLiteral("2"));
    }
    if (QVService<QViTypeActions> actions; actions) {
        // Without the module name the host asks the type's module.
        addGenerationActions(actions.get(), typeKey,
                             m_variant.actionsWithModuleName ? m_variant.moduleCaption : QString());
        actions->setTypeName(typeKey, m_variant.typeDisplayName);
        actions->setTypeIcon(typeKey, image(m_variant.typeIconName));
    }
}

QAction* QVPldProgramPlugIn::action(const QString& id)
{
    return generationAction({updateInfraAction, infraAction, generateAction, executeAction}, id);
}

QWidget* QVPldProgramPlugIn::createWidget(const QString& id)
{
    // Other ids give null; a page is made for the variant's own wizard page name and for nothing
    // else.
    return id == m_variant.wizardPage ? newGenerationPage() : nullptr;
}

// ---- archive ----------------------------------------------------------------------------------

QvArchiveItemList QVPldProgramPlugIn::archiveFiles(bool)
{
    QvArchiveItemList items;
    // The walk covers applications of other plug-ins too; ownRecord gives null for those, and they
    // add no items.
    forEachApplication([&](QViApplication* application) {
        if (QVPldProgramBase* record = ownRecord(application))
            appendArchiveItems(items, record);
    });
    return items;
}

void QVPldProgramPlugIn::appendArchiveItems(QvArchiveItemList& items, QVPldProgramBase* record)
{
    const QString id = record->getApplicationId();
    // A file name the record does not have comes back empty and is dropped here, so the calls
    // below need no checks of their own.
    auto add = [&](const QString& file, int category, int flags) {
        if (!file.isEmpty())
            items.append(QvArchiveItem(id, file, category, flags));
    };
    add(record->getZuvFileName(true), 1, 1);
    add(record->getGenFileName(true), 1, 1);
    add(record->getJrfFileName(true), 1, 1);
    add(record->getXRefFileName(true), 1, 1);
    add(record->getInfraXRefFileName(true), 1, 1);
    const QString project = record->getProjectPath();
    for (const QVPldElement& element : std::as_const(record->pldElementList)) {
        const QString file = record->getInFileName(element, true);
        // An input file may lie anywhere: inside the project path it gets category 1, elsewhere
        // 1000. The files the record names itself are listed with 1 throughout.
        add(file, QVFile::isFileNameInSpecifiedPath(file, project) ? 1 : 1000, 1);
    }
    add(record->getIocFileName(true), 1, 5);
    add(record->getIoxFileName(true), 1, 5);
    add(record->getConFileName(true), 1, 5);
    add(record->getIniFileName(true), 1, 5);
    QVRunnerPlugIn::appendRunnerFolderItems(items, id, record->getFilePath(), 1);
}

// Lists the archive files of one record for the given kind, as a free function that needs no
// plug-in object. Unlike in appendArchiveItems, the plain add does not filter empty names:
// addInput and named do that, and the direct calls build names that cannot be empty.
void appendPldProgramArchiveItems(QvArchiveItemList& items, QVPldProgramBase* record, QVPldArchiveKind kind)
{
    const QString id = record->getApplicationId();
    const QString project = record->getProjectPath();
    const QString folder = record->getFilePath();
    auto add = [&](const QString& file, int location, int mark) { items.append(QvArchiveItem(id, file, location, mark)); };
    auto addInput = [&](const QString& file) {
        if (!file.isEmpty())
            add(file, QVFile::isFileNameInSpecifiedPath(file, project) ? 1 : 1000, 1);
    };
    if (kind == QVPldArchiveKind::Stapl) {
        // A STAPL record has a single input file of its own instead of one for each element. If
        // the record is not a QVProgramStapl the cast gives null and no input file is listed.
        if (const auto* stapl = dynamic_cast<const QVProgramStapl*>(record))
            addInput(stapl->getInFileName(true));
    } else {
        for (const QVPldElement& element : std::as_const(record->pldElementList)) {
            const QString file = record->getInFileName(element, true);
            addInput(file);
            if (kind == QVPldArchiveKind::Svf && !file.isEmpty()) {
                // Takes the last four characters off the name: "chain.svf" has nine, which leaves
                // "chain". chopped() must not be asked for more than the string holds, so a
                // three-character name such as "abc" is cut by three and leaves an empty base.
                const QString base = QFileInfo(file).fileName().chopped(qMin<qsizetype>(4, QFileInfo(file).fileName().size()));
                add(folder + base + QStringLiteral(".jpf"), 1, 5);
                add(folder + base + QStringLiteral(".seq"), 1, 5);
            }
        }
    }
    // These names are listed without looking whether the files exist. The folder is put straight
    // before each name, so getFilePath has to end with a separator for the paths to be right.
    for (const char* name : {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc", "ident.pat",
                             "infra.bsx", "infra.brc", "infra.cnn", "infra.pat", "trst.bsx", "trst.brc", "trst.pat",
                             "bsreg.bsx", "bsreg.brc"}) {
        const QString n = QString::fromLatin1(name);
        add(folder + n, 1, n == QLatin1String("infra.bsx") || n == QLatin1String("infra.pat") ? 9 : 1);
    }
    auto named = [&](const QString& file) {
        if (!file.isEmpty())
            add(file, 1, 1);
    };
    named(record->getIocFileName(true));
    named(record->getIoxFileName(true));
    named(record->getYostrelFileName(true));
    // The INI file goes with STAPL alone, the JRF file below with the other two kinds, and the
    // ".pat" file further down with all but SVF.
    if (kind == QVPldArchiveKind::Stapl)
        named(record->getIniFileName(true));
    named(record->getConFileName(true));
    named(record->getGenFileName(true));
    if (kind != QVPldArchiveKind::Stapl)
        named(record->getJrfFileName(true));
    named(record->getXRefFileName(true));
    named(record->getInfraXRefFileName(true));
    add(record->getFileBase(true) + QStringLiteral(".bmk"), 1, 1);
    if (kind != QVPldArchiveKind::Svf)
        add(record->getFileBase(true) + QStringLiteral(".pat"), 1, 1);
    add(folder + QStringLiteral("BoundaryScanInstrumentDefinition.xml"), 1, 1);
    // The names in this folder are not known beforehand, so the files found in it are collected
    // first and then listed like the fixed ones.
    QStringList compiled;
    collectFilesRecursively({folder + QDir::separator() + QStringLiteral("DaridoCompiledData")}, QString(), QString(),
                            compiled);
    for (const QString& file : std::as_const(compiled))
        add(file, 1, 1);
}

// Rewrites the JRF file of each record of this plug-in when rewritesJrfAfterRestore() asks for it.
// The result is true either way: modifyJrfFile's outcome is not passed on.
bool QVPldProgramPlugIn::archiveOperation6()
{
    if (!rewritesJrfAfterRestore())
        return true;
    forEachApplication([this](QViApplication* application) {
        if (QVPldProgramBase* record = ownRecord(application))
            record->modifyJrfFile();
    });
    return true;
}

// ---- project document -------------------------------------------------------------------------

bool QVPldProgramPlugIn::save(QDomElement& section)
{
    return saveApplicationsToProject(section, m_variant.moduleCaption, this);
}

bool QVPldProgramPlugIn::load(QDomElement& section)
{
    return loadApplicationsFromProject(section, this);
}

bool QVPldProgramPlugIn::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    QVOverrideCursor wait;
    QVService<QViDatabase> db;
    if (!db)
        return false;
    // The attribute holding the configuration id depends on the project version: "T" when the
    // project uses short names, "cfgID" otherwise. With the wrong one the id would be empty and
    // the lookup below would have nothing to find.
    const QString configId =
        element.attribute(projectUsesShortNames(version) ? QStringLiteral("T") : QStringLiteral("cfgID"));
    QVHeld<QViTestConfiguration> configuration;
    if (db->testConfiguration(configId, configuration.out()) != 0 || !configuration)
        return false;
    QVPldProgramBase* record = newRecord(configId, nullptr);
    // Until the configuration accepts the record it belongs to this method, so a refusal must
    // release it here.
    if (!configuration->addApplication(record, 0)) {
        record->release();
        return false;
    }
    // The configuration holds the record from here on.
    const bool ok = record->loadApplication(element, version);
    // The configuration owns the record by now, so a failed load is undone through it. Calling
    // release() here as well would give up a reference this method no longer has.
    if (!ok)
        configuration->dropApplication();
    return ok;
}

bool QVPldProgramPlugIn::saveApplication(const QString& applicationId, QDomElement& element,
                                         const QVProjectVersion& version)
{
    QVOverrideCursor wait;
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(applicationId, 0, record.out()) != 0 || !record)
        return false;
    // Without savesOwnRecordsOnly a record of another plug-in is saved too, which works because
    // saveRecord needs nothing beyond QViApplication.
    if (m_variant.savesOwnRecordsOnly && !ownRecord(record.get()))
        return false;
    return saveRecord(record.get(), element, version);
}

bool QVPldProgramPlugIn::saveRecord(QViApplication* record, QDomElement& element, const QVProjectVersion& version)
{
    return record->saveApplication(element, version);
}

bool QVPldProgramPlugIn::generateApplication(const QString& applicationId)
{
    return generateApplicationById(applicationId);
}

bool QVPldProgramPlugIn::generateInfrastructure(const QString& applicationId)
{
    return generateInfrastructureById(applicationId);
}

// ---- settings and runs -------------------------------------------------------------------------

int QVPldProgramPlugIn::settingValueCount(const QString& key)
{
    // settingValueText reads from the same m_choices, so the count and the texts come from one
    // source; hasSettingValues tells beforehand which keys are served.
    return choiceValueCount(m_choices, *this, key);
}

QString QVPldProgramPlugIn::settingValueText(const QString& key, int index)
{
    return choiceValueText(m_choices, *this, key, index);
}

bool QVPldProgramPlugIn::hasSettingValues(const QString& key)
{
    return QVOperShowChoices::serves(key);
}

void QVPldProgramPlugIn::runCurrent(bool infrastructure)
{
    QVRunnerPlugIn::runCurrent(this, infrastructure);
}

void QVPldProgramPlugIn::appendJobOutput(QVmJob* job, const QString& text)
{
    // The qualifier is essential: this method has the same name and parameters, so an unqualified
    // call would call itself without end.
    QVRunnerPlugIn::appendJobOutput(job, text);
}

void QVPldProgramPlugIn::showRunResults(QVmJob* job, int exitCode)
{
    QVRunnerPlugIn::showRunResults(*this, job, exitCode);
}

// ---- runs ------------------------------------------------------------------------------------

struct QVPldProgramPlugIn::Run {
    // Members are destroyed in reverse order: the dialog goes before the instrument service and
    // the record it was built from, and the database service last. Keep the order when adding
    // members. record is a plain pointer to the object that held keeps alive, so it must not
    // outlive the Run.
    QVService<QViDatabase> database;
    QVHeld<QViApplication> held;
    QVPldProgramBase* record = nullptr;
    std::unique_ptr<QVService<QViInstrument>> instrument;
    std::unique_ptr<QVAppDlg> dialog;
};

QString QVPldProgramPlugIn::runProgramFileName(QVPldProgramBase* record) const
{
    // openRun gives this name to the dialog, and runExecErrorFile uses it to find the programmer's
    // error file. Both have to take it from here, or the error file would be looked for under
    // another program's name.
    return record->getYostrelFileName(false);
}

// Adds nothing by default. openRun calls it for a variant's extra dialog values.
void QVPldProgramPlugIn::fillRunDialog(QVAppDlg*, QVPldProgramBase*, bool) {}

// Last chance to stop a run: false ends execute or executeItem before a job is started, though the
// dialog's settings are stored by then. The default lets the run go on.
bool QVPldProgramPlugIn::beforeRun(QVAppDlg*, QVPldProgramBase*)
{
    return true;
}

QString QVPldProgramPlugIn::runExecErrorFile(QVAppDlg* dialog, QVPldProgramBase* record, bool infrastructure) const
{
    // An application run that does not use the programmer has its execution errors in the record's
    // own file. Infrastructure runs, and application runs that use the programmer, go on to the
    // programmer's file.
    if (!infrastructure && !applicationRunsProgrammer())
        return record->getExecErrFileName(true);
    // The command names the program and the GEN file by their names alone: both lie in the
    // dialog's folder, where the program runs.
    return programmerErrorFile(infrastructure, infrastructure ? QString() : runProgramFileName(record), QString(),
                               dialog->workingDir());
}

QString QVPldProgramPlugIn::runErrorFile(QVPldProgramBase* record, bool infrastructure) const
{
    return infrastructure ? record->getInfraErrFileName(true) : record->getErrFileName(true);
}

unsigned QVPldProgramPlugIn::runOwnedErrorFiles(bool infrastructure) const
{
    // The test is the same as in runExecErrorFile, and the two must change together: where the
    // execution error file is the record's own, the program owns just the error file; where it is
    // the programmer's, the program owns both.
    if (!infrastructure && !applicationRunsProgrammer())
        return QVOwnedErrorFile::Error;
    return QVOwnedErrorFile::Exec | QVOwnedErrorFile::Error;
}

// Fills the Run step by step and returns false at the first step that fails; what was already
// acquired is freed with the Run. prepare is true for execute and executeItem and false for
// editing and storing, where the test files are not prepared. settings may be null, as execute
// passes it.
bool QVPldProgramPlugIn::openRun(Run& run, const QString& applicationId, bool infrastructure, QVSettingsMap* settings,
                                 bool prepare)
{
    if (!run.database || run.database->application(applicationId, 0, run.held.out()) != 0 || !run.held)
        return false;
    // Applications of other plug-ins are not ours to run.
    run.record = ownRecord(run.held.get());
    if (!run.record)
        return false;
    if (prepare && !(infrastructure ? prepareInfraTest(run.record) : prepareApplication(run.record)))
        return false;
    run.instrument = std::make_unique<QVService<QViInstrument>>();
    if (!*run.instrument)
        return false;
    // Defaults are filled in only while the record names no instrument, so a choice made earlier
    // is kept. After a run is confirmed, instrumentDefaultsToHost passes the record's values on.
    if (run.record->execParamValue(QStringLiteral("InstrumentName")).isEmpty())
        instrumentDefaultsToRecord(run.record);
    run.dialog.reset(
        createExecDialog(nullptr, nullptr, true, 0, run.instrument->get(), run.record, infrastructure, settings));
    if (!run.dialog)
        return false;
    QVAppDlg* dialog = run.dialog.get();
    dialog->setProjectPath(run.database->projectPath());
    dialog->setTestConfigId(run.record->getTestConfigId());
    dialog->setApplicationId(run.record->getApplicationId());
    dialog->setApplicationName(run.record->getApplicationId());
    dialog->setSenthikFile(infrastructure ? QStringLiteral("infra") : runProgramFileName(run.record));
    dialog->setGenFile(QString());
    // Placed after the common values so that a variant can replace them, and before the updates
    // below so that the command line includes what it changed.
    fillRunDialog(dialog, run.record, infrastructure);
    dialog->updateIOPinsPage();
    dialog->updateCommandLine();
    dialog->updateIOPinsPage();
    return true;
}

namespace {

// Looks the text up under the class name of self, so a plug-in's own translation applies; Qt
// returns the source text when there is none. The id is inserted after the lookup: "Execute %1 -
// Application" with the id "A1" gives "Execute A1 - Application".
QString runCaption(const QObject* self, const char* text, const QString& applicationId)
{
    return QCoreApplication::translate(self->metaObject()->className(), text, "%1 = Path of the application")
        .arg(applicationId);
}

} // namespace

// Runs the application after its settings are confirmed or stored, and returns true when startJob
// gives a non-zero result. It does not report how the run itself ends; that reaches m_self through
// the job's slots.
bool QVPldProgramPlugIn::execute(const QString& applicationId, const QString&, bool, bool infrastructure)
{
    Run run;
    if (!openRun(run, applicationId, infrastructure, nullptr, true))
        return false;
    QVAppDlg* dialog = run.dialog.get();
    dialog->setCaption(runCaption(m_self,
                                  infrastructure ? QT_TRANSLATE_NOOP("QVPldProgramPlugIn", "Execute %1 - Infrastructure")
                                                 : QT_TRANSLATE_NOOP("QVPldProgramPlugIn", "Execute %1 - Application"),
                                  dialog->applicationId()));
    // A dialog shown stores its settings on OK; one not shown stores them here.
    if (showExecDialog()) {
        if (dialog->exec() != 1)
            return false;
    } else {
        dialog->save();
    }
    // Comes after the settings are stored, so that a cancelled dialog leaves the host's instrument
    // defaults alone.
    instrumentDefaultsToHost(run.record);
    QVService<QViMainJob> jobs;
    // The job service is checked before beforeRun, so a variant's preparation is not done for a
    // run that cannot start.
    if (!jobs)
        return false;
    if (!beforeRun(dialog, run.record))
        return false;
    // The spec is taken from the dialog after its settings are final. The error files and their
    // owner flags are then set side by side, from methods that share the infrastructure flag.
    QVJobSpec spec = jobSpec(dialog, infrastructure);
    spec.execErrorFile = runExecErrorFile(dialog, run.record, infrastructure);
    spec.errorFile = runErrorFile(run.record, infrastructure);
    spec.flags = executeJobFlags();
    // As executeItem's launch: the programmer takes on the error file it writes itself.
    spec.programOwns = runOwnedErrorFiles(infrastructure);
    return startJob(jobs.get(), spec, QVJobReceivers::execSlots(m_self)) != 0;
}

// Runs without showing the dialog: the given settings go in through openRun, and the values are
// saved and applied at once. The launch has no result checked here, so true means that the steps
// before it passed.
bool QVPldProgramPlugIn::executeItem(const QString& applicationId, const QString&, bool infrastructure,
                                     QVSettingsMap* settings)
{
    Run run;
    if (!openRun(run, applicationId, infrastructure, settings, true))
        return false;
    QVAppDlg* dialog = run.dialog.get();
    dialog->setCaption(runCaption(m_self,
                                  infrastructure
                                      ? QT_TRANSLATE_NOOP("QVPldProgramPlugIn", "Execute Item %1 - Infrastructure")
                                      : QT_TRANSLATE_NOOP("QVPldProgramPlugIn", "Execute Item %1 - Application"),
                                  dialog->applicationId()));
    // Set before save(), so that the value is stored with the rest of the settings and reaches the
    // launch.
    dialog->setExecParam(QStringLiteral("InitializeSysIO"), QStringLiteral("yes"));
    dialog->save();
    dialog->applyPages();
    instrumentDefaultsToHost(run.record);
    if (!beforeRun(dialog, run.record))
        return false;
    // The programmer writes the error file of the run itself (error.err of the program's folder, an
    // infrastructure run's infra.err there) and takes it on under the hold of that folder.
    launch(dialog, infrastructure, runExecErrorFile(dialog, run.record, infrastructure),
           runErrorFile(run.record, infrastructure), runOwnedErrorFiles(infrastructure));
    return true;
}

// Shows the settings for editing and starts nothing. The result is 0 whether the run could not be
// opened, the dialog was cancelled or the edit was accepted, so callers cannot tell these apart.
int QVPldProgramPlugIn::editItem(const QString& applicationId, const QString&, bool infrastructure,
                                 QVSettingsMap* settings)
{
    Run run;
    if (!openRun(run, applicationId, infrastructure, settings, false))
        return 0;
    QVAppDlg* dialog = run.dialog.get();
    dialog->setCaption(runCaption(m_self,
                                  infrastructure ? QT_TRANSLATE_NOOP("QVPldProgramPlugIn", "Edit Item %1 - Infrastructure")
                                                 : QT_TRANSLATE_NOOP("QVPldProgramPlugIn", "Edit Item %1 - Application"),
                                  dialog->applicationId()));
    // A cancelled dialog leaves the host's instrument defaults unchanged.
    if (dialog->exec() == 1)
        instrumentDefaultsToHost(run.record);
    return 0;
}

// Stores the settings through a dialog that is not shown, so they take the same path as in
// executeItem, but without a launch and without passing instrument defaults to the host. The
// result is 0 in every case.
int QVPldProgramPlugIn::storeItemSettings(const QString& applicationId, bool infrastructure, QVSettingsMap* settings)
{
    Run run;
    if (!openRun(run, applicationId, infrastructure, settings, false))
        return 0;
    run.dialog->save();
    run.dialog->applyPages();
    return 0;
}

// ---- generation dialog --------------------------------------------------------------------------

QVPldProgramGenDlg::QVPldProgramGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags,
                                       const char* caption)
    : QDialog(parent, flags), m_caption(caption)
{
    // The name comes first because the layout's name is built from it: "GenDlg" gives
    // "GenDlgLayout". A null name falls back to the class name; metaObject() called in a
    // constructor does not reach a derived class.
    setObjectName(name ? QString::fromLatin1(name) : QString::fromLatin1(metaObject()->className()));
    setModal(modal);
    setMinimumSize(0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(objectName() + QStringLiteral("Layout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    frame = new QStackedWidget(this);
    frame->setObjectName(QStringLiteral("frame"));
    // An empty first page, so the stack has something to show until a real page is added and made
    // current.
    WStackPage = new QWidget(frame);
    WStackPage->setObjectName(QStringLiteral("WStackPage"));
    frame->addWidget(WStackPage);
    layout->addWidget(frame);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("ActionLayout"));
    row->setSpacing(11);
    Default = new QPushButton(this);
    Default->setObjectName(QStringLiteral("Default"));
    Default->setAutoDefault(true);
    row->addWidget(Default);
    row->addItem(new QSpacerItem(73, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    Ok = new QPushButton(this);
    Ok->setObjectName(QStringLiteral("Ok"));
    Ok->setAutoDefault(true);
    // Enter presses Ok unless another button has the focus; with autoDefault set, a focused button
    // takes over the default role.
    Ok->setDefault(true);
    row->addWidget(Ok);
    Cancel = new QPushButton(this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setAutoDefault(true);
    row->addWidget(Cancel);
    layout->addLayout(row);
    // The button texts must be set before minimumSizeHint() is read, or the dialog would be sized
    // for empty buttons.
    languageChange();
    resize(QSize(523, 412).expandedTo(minimumSizeHint()));
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Translates from the stored source texts each time, so it can be called again after a change of
// language.
void QVPldProgramGenDlg::languageChange()
{
    setWindowTitle(tr(m_caption));
    Default->setText(tr("&Defaults"));
    // The shortcut must follow setText: setting the text replaces any earlier shortcut with the
    // one marked by "&". The same order holds for the two buttons below.
    Default->setShortcut(QKeySequence(tr("Alt+D")));
    Ok->setText(tr("&Ok"));
    Ok->setShortcut(QKeySequence(tr("Alt+O")));
    Cancel->setText(tr("&Cancel"));
    Cancel->setShortcut(QKeySequence(tr("Alt+C")));
}
