#include "appiscprogrampi.h"

#include "appiscprogramexecdlg.h"
#include "iscprogramdetailsdlg.h"
#include "qvappiscprogramelementswizard.h"

#include <istorn/qvpldprogram.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvmjob.h>
#include <rundescription.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include <memory>
#include <new>

QV_PLUGIN_OBJECT(AppISCProgramPI)

const QString AppISCProgramPI::kModuleCaption = QString::fromLatin1(kIscModuleName);

namespace {

QVPldProgramVariant iscVariant()
{
    QVPldProgramVariant v;
    v.moduleCaption = AppISCProgramPI::kModuleCaption;
    v.typeDisplayName = QStringLiteral("PLD 1532 Program");
    v.typeIconName = QStringLiteral("APpldiscprogram.png");
    v.wizardPage = QStringLiteral("ISC targets");
    v.category = QStringLiteral("PLDProgram");
    v.imagePrefix = QStringLiteral(":/" QV_PLD_MODULE "/images/");
    return v;
}

} // namespace

AppISCProgramPI::AppISCProgramPI() : QObject(nullptr), QVPldProgramPlugIn(this, iscVariant())
{
    auto* dialog = new QVAppISCProgramGenDlg(nullptr, nullptr, false, {});
    setGenerationDialog(dialog, dialog->frame, new QVAppISCProgramElementsWizard(this));
    createActions();
}

AppISCProgramPI::~AppISCProgramPI()
{
    deleteGenerationDialog();
}

QVPldProgramBase* AppISCProgramPI::newRecord(const QString& testConfigId, const QViApplication* source)
{
    return new QVPldProgramIsc(testConfigId, source);
}

QVPldProgramBase* AppISCProgramPI::ownRecord(QViApplication* application) const
{
    return dynamic_cast<QVPldProgramIsc*>(application);
}

QWidget* AppISCProgramPI::newGenerationPage()
{
    return new (std::nothrow) QVAppISCProgramElementsWizard(this);
}

// ---- runs -----------------------------------------------------------------------------------

struct AppISCProgramPI::Run {
    QVService<QViDatabase> database;
    QVHeld<QViApplication> held;
    QVPldProgramIsc* record = nullptr;
    std::unique_ptr<QVService<QViInstrument>> instrument;
    std::unique_ptr<AppISCProgramExecDlg> dialog;
};

namespace {

QString runCaption(const char* text, const QString& applicationId)
{
    return QCoreApplication::translate("AppISCProgramPI", text, "%1 = Path of the application").arg(applicationId);
}

} // namespace

bool AppISCProgramPI::openRun(Run& run, const QString& applicationId, bool infrastructure, QVSettingsMap* settings,
                              bool prepare, bool viaFactory)
{
    if (!run.database || run.database->application(applicationId, 0, run.held.out()) != 0 || !run.held)
        return false;
    // Applications of other plug-ins are not ours to run.
    run.record = dynamic_cast<QVPldProgramIsc*>(run.held.get());
    if (!run.record)
        return false;
    if (prepare && !(infrastructure ? prepareInfraTest(run.record) : prepareApplication(run.record)))
        return false;
    run.instrument = std::make_unique<QVService<QViInstrument>>();
    if (!*run.instrument)
        return false;
    if (run.record->execParamValue(QStringLiteral("InstrumentName")).isEmpty())
        instrumentDefaultsToRecord(run.record);
    QViInstrument* instruments = run.instrument->get();
    if (viaFactory) {
        QVAppDlg* made = createExecDialog(nullptr, nullptr, true, 0, instruments, run.record, infrastructure, settings);
        run.dialog.reset(dynamic_cast<AppISCProgramExecDlg*>(made));
        if (!run.dialog) {
            delete made;
            return false;
        }
    } else {
        run.dialog.reset(new (std::nothrow) AppISCProgramExecDlg(this, nullptr, nullptr, true, 0, instruments,
                                                                  run.record, infrastructure, nullptr));
        if (!run.dialog)
            return false;
    }
    AppISCProgramExecDlg* dialog = run.dialog.get();
    dialog->setProjectPath(run.database->projectPath());
    dialog->setTestConfigId(run.record->getTestConfigId());
    dialog->setApplicationId(run.record->getApplicationId());
    dialog->setApplicationName(run.record->getApplicationId());
    dialog->setProgramFileName(infrastructure ? QStringLiteral("infra") : run.record->getZuvFileName(false));
    if (viaFactory)
        dialog->setGenFile(QString());
    dialog->iniFileName = run.record->getIniFileName(false);
    dialog->updateIOPinsPage();
    dialog->buildCommandLine();
    dialog->updateIOPinsPage();
    return true;
}

bool AppISCProgramPI::writeRunDescription(AppISCProgramExecDlg* dialog, QViApplication* record)
{
    const QString folder =
        AppISCProgramExecDlg::applicationFolder(dialog->projectPath(), dialog->testConfigId(), dialog->applicationId());
    const QString name = dialog->iniFileName;
    const QString path = (folder.isEmpty() ? dialog->projectPath() + QLatin1Char('/') + dialog->testConfigId() +
                                                 QLatin1Char('/') + dialog->applicationId()
                                           : folder) +
                         QLatin1Char('/') + name;
    // The programmer reads the file in the application folder: a run without it would program with
    // the previous run's choices. runcommon's writer refuses values that would break lines.
    if (!folder.isEmpty() && !name.isEmpty() && QDir().mkpath(folder) &&
        ::writeRunDescription(path, dialog->action(), dialog->devices(), dialog->includedProcedures(),
                              dialog->excludedProcedures()))
        return true;
    // Runs from sequences start without a dialog: the host log says it, no message box.
    if (record)
        record->emitError(runDescriptionWriteFailedText(path));
    return false;
}

bool AppISCProgramPI::execute(const QString& applicationId, const QString&, bool, bool infrastructure)
{
    Run run;
    if (!openRun(run, applicationId, infrastructure, nullptr, true, false))
        return false;
    AppISCProgramExecDlg* dialog = run.dialog.get();
    dialog->setCaption(runCaption(infrastructure ? QT_TR_NOOP("Execute %1 - Infrastructure")
                                                 : QT_TR_NOOP("Execute %1 - Application"),
                                  dialog->applicationId()));
    if (showExecDialog() && dialog->exec() != 1)
        return false;
    dialog->save();
    instrumentDefaultsToHost(run.record);
    QVService<QViMainJob> jobs;
    if (!jobs)
        return false;
    const QString commandText = dialog->commandText();
    const QString workingDir = dialog->workingDir();
    QStringList words = splitCommandLine(commandText);
    if (!writeRunDescription(dialog, run.record))
        return false;
    if (commandText.isEmpty() || words.isEmpty())
        return false;
    const QString program = words.takeFirst();
    QPointer<QVmJob> job = new QVmJob(program, words, workingDir, QStringLiteral("TestJob"), dialog->testConfigId(),
                                      dialog->genFile(), dialog->applicationId(), infrastructure,
                                      run.record->getExecErrFileName(true),
                                      infrastructure ? run.record->getInfraErrFileName(true)
                                                     : run.record->getErrFileName(true),
                                      0x40004u, 0, QString(), QString(), QString());
    QObject::connect(job, SIGNAL(SignalStarted(QVmJob*, QString)), this, SLOT(OnExecStart(QVmJob*, QString)));
    QObject::connect(job, SIGNAL(SignalStdout(QVmJob*, QString)), this, SLOT(OnExecStdout(QVmJob*, QString)));
    QObject::connect(job, SIGNAL(SignalStderr(QVmJob*, QString)), this, SLOT(OnExecStderr(QVmJob*, QString)));
    QObject::connect(job, SIGNAL(SignalFinished(QVmJob*, QString, int)), this, SLOT(OnExecFinish(QVmJob*, QString, int)));
    const int result = jobs->run(job);
    // The host owns only the jobs it accepts; a refused job that it left alive is ours to delete.
    if (result == 0 && job)
        delete job.data();
    return result != 0;
}

bool AppISCProgramPI::executeItem(const QString& applicationId, const QString&, bool infrastructure,
                                  QVSettingsMap* settings)
{
    Run run;
    if (!openRun(run, applicationId, infrastructure, settings, true, true))
        return false;
    AppISCProgramExecDlg* dialog = run.dialog.get();
    dialog->setCaption(runCaption(infrastructure ? QT_TR_NOOP("Execute Item %1 - Infrastructure")
                                                 : QT_TR_NOOP("Execute Item %1 - Application"),
                                  dialog->applicationId()));
    dialog->setExecParam(QStringLiteral("InitializeSysIO"), QStringLiteral("yes"));
    dialog->save();
    dialog->applyPages();
    instrumentDefaultsToHost(run.record);
    if (!writeRunDescription(dialog, run.record))
        return false;
    launch(dialog, infrastructure, run.record->getExecErrFileName(true),
           infrastructure ? run.record->getInfraErrFileName(true) : run.record->getErrFileName(true));
    return true;
}

int AppISCProgramPI::editItem(const QString& applicationId, const QString&, bool infrastructure,
                              QVSettingsMap* settings)
{
    Run run;
    if (!openRun(run, applicationId, infrastructure, settings, false, true))
        return 0;
    AppISCProgramExecDlg* dialog = run.dialog.get();
    dialog->setCaption(runCaption(infrastructure ? QT_TR_NOOP("Edit Item %1 - Infrastructure")
                                                 : QT_TR_NOOP("Edit Item %1 - Application"),
                                  dialog->applicationId()));
    if (dialog->exec() == 1)
        instrumentDefaultsToHost(run.record);
    return 0;
}

QVAppDlg* AppISCProgramPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                            QViInstrument* instrument, QViApplication* record, bool infrastructure,
                                            QVSettingsMap* settings)
{
    return new (std::nothrow)
        AppISCProgramExecDlg(this, parent, name, modal, flags, instrument, record, infrastructure, settings);
}
