/*
 * Offers the host an infrastructure-only test type, from its registration to generation,
 * execution, results and archiving. registerTypes() announces the type with its action ids, and
 * action() later answers for the same ids with the QAction objects made in the constructor,
 * enabled by privilege and current record. The slots behind those actions check the privilege
 * again and then hand the work to the base plug-in. Edition 1 folds generating and testing into
 * one action, so createInfraActions(), registerTypes() and action() must agree on the edition and
 * on the ids "Infra" and "UpdateInfra".
 */
#include "appinfrapi.h"

#include "appinfraexecdlg.h"
#include "qvappinfragenwizarddlg.h"

#include <qvframework/qvhelpers.h>
#include <qvframework/qvplugincommon.h>
#include <qvprompter/prompter.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDomElement>
#include <QIcon>
#include <QKeySequence>

#include <new>

QV_PLUGIN_OBJECT(AppInfraPI)

namespace {

const QString kModule = QStringLiteral("Application Infrastructure Plugin");
const QString kTypeName = QStringLiteral("Infrastructure Only Test");
// The id of the project application.
const QString kProject = QStringLiteral("<project>");

QVTestVariant infraVariant()
{
    QVTestVariant v;
    v.typeDisplayName = kTypeName;
    v.typeIconName = QStringLiteral("APinfrastructure.png");
    v.moduleCaption = kModule;
    v.imagePrefix = QStringLiteral(":/" QV_CLUSTER_MODULE "/images/");
    v.archiveList = QVTestVariant::ConnectionList;
    return v;
}

QString userPrivilege()
{
    QVService<QViMain> main;
    // Without the main service the privilege is empty and matches neither "Engineer" nor
    // "Technician", so both role checks answer false.
    return main ? main->value(QStringLiteral("UserPrivilege")) : QString();
}

// The project versions for which the plug-in writes nothing (compared as numbers).
bool isSpecialProjectVersion(const QString& version)
{
    // Only equality counts: a version above or below one of the two is saved as usual.
    for (const char* special : {"1.9.9.9", "5.0.0.0.1"})
        if (compareVersion(version, versionStringToNumber(QString::fromLatin1(special))) == 0)
            return true;
    return false;
}

} // namespace

AppInfraPI::AppInfraPI() : QObject(nullptr), QVTestPlugIn(this, infraVariant())
{
    genPage = new QVAppInfraGenWizardDlg(this);
    createInfraActions();
}

AppInfraPI::~AppInfraPI()
{
    // The page was created without a parent widget, so no Qt parent deletes it and the plug-in has
    // to.
    delete genPage;
    genPage = nullptr;
}

bool AppInfraPI::isEngineer()
{
    return userPrivilege() == QLatin1String("Engineer");
}

bool AppInfraPI::isTechnician()
{
    return userPrivilege() == QLatin1String("Technician");
}

bool AppInfraPI::isProjectLevelSelected()
{
    QVService<QViMainProject> project;
    // A missing project service counts as "not at project level", which sends action() on to its
    // other branches.
    return project && project->value(QStringLiteral("UserSelectLevel")) == QLatin1String("UserSelectProject");
}

bool AppInfraPI::mayGenerate()
{
    return isDeveloper() || isEngineer();
}

bool AppInfraPI::mayTest()
{
    return mayGenerate() || isTechnician();
}

void AppInfraPI::createInfraActions()
{
    // The slot arrives as a SLOT() string, so the connection is looked up by name at run time:
    // renaming a slot still compiles but leaves the action without effect. The texts are marked
    // with QT_TR_NOOP at the call and translated here by tr().
    const auto make = [this](const char* name, const char* icon, const char* text, const QKeySequence& key,
                             const char* slot, const char* toolTip) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setIcon(QIcon(image(QString::fromLatin1(icon))));
        action->setText(tr(text));
        action->setShortcut(key);
        // Qt 6: triggered() stands for activated().
        connect(action, SIGNAL(triggered()), this, slot);
        action->setToolTip(tr(toolTip));
        return action;
    };
    // Edition 1 gets a single action wired to slotInfraLumora(), and infraOnlyAction is not
    // created.
    if (hostEdition() == 1) {
        infraTestAction = make("Infra", "APinfratest.png", QT_TR_NOOP("Test &Infrastructure"),
                               QKeySequence(Qt::CTRL | Qt::Key_I), SLOT(slotInfraLumora()),
                               QT_TR_NOOP("Generate and Test infrastructure"));
        return;
    }
    infraOnlyAction = make("UpdateInfra", "APinfraonly.png", QT_TR_NOOP("&Generate Infrastructure Only"),
                           QKeySequence(Qt::SHIFT | Qt::Key_G), SLOT(slotUpdInfra()),
                           QT_TR_NOOP("Generate infrastructure test only"));
    infraTestAction = make("Infra", "APinfratest.png", QT_TR_NOOP("Test &Infrastructure"),
                           QKeySequence(Qt::CTRL | Qt::Key_I), SLOT(slotInfra()), QT_TR_NOOP("Test infrastructure"));
}

QAction* AppInfraPI::action(const QString& id)
{
    const bool generate = mayGenerate();
    const bool test = mayTest();
    // Without a current application both stay enabled, whatever the privilege.
    bool generateEnabled = true;
    bool testEnabled = true;
    if (QVService<QViDatabase> db; db) {
        QVHeld<QViApplication> record;
        if (db->application(QString(), 0, record.out()) == 0 && record) {
            // Both the record and the privilege must agree. For a technician with a current
            // record, generateEnabled becomes false, while testEnabled follows the record.
            generateEnabled = record->enableInfraGeneration() && generate;
            testEnabled = record->enableInfraExecution() && test;
        } else {
            record.take();
        }
    }
    const auto enabled = [](QAction* action, bool on) {
        if (action)
            action->setEnabled(on);
        return action;
    };
    // The one action does both steps here, so it needs both rights: with a current record a
    // technician sees it disabled, although testing alone would be allowed. Other ids get null.
    if (hostEdition() == 1)
        return id == QLatin1String("Infra") ? enabled(infraTestAction, generateEnabled && testEnabled) : nullptr;
    // Comes before the production check, so at project level "UpdateInfra" is offered even in a
    // production load, and "Infra" is not offered at all.
    if (isProjectLevelSelected())
        return id == QLatin1String("UpdateInfra") ? enabled(infraOnlyAction, generateEnabled) : nullptr;
    if (id == QLatin1String("Infra"))
        return enabled(infraTestAction, testEnabled);
    // "Infra" has been answered above, so a production load takes away only "UpdateInfra".
    if (isProductionLoad())
        return nullptr;
    if (id == QLatin1String("UpdateInfra"))
        return enabled(infraOnlyAction, generateEnabled);
    return nullptr;
}

QWidget* AppInfraPI::createWidget(const QString& id)
{
    // Builds a fresh page for each "settings" request; genPage is a separate instance and is not
    // handed out.
    return id == QLatin1String("settings") ? new QVAppInfraGenWizardDlg(this) : nullptr;
}

void AppInfraPI::registerTypes()
{
    QString typeKey;
    // This record is created just to ask for its class name, the key for the properties and
    // actions below, and is then given back through release().
    if (QVApplication* record = newRecord(QString(), nullptr)) {
        typeKey = record->getClassName();
        record->release();
    }
    if (QVService<QViTypeInfo> info; info) {
        info->setTypeProperty(typeKey, QStringLiteral("Wizard"), QStringList());
        info->setTypeProperty(typeKey, QStringLiteral("WizardProxyPage"), QStringLiteral("settings"));
        info->setTypeProperty(typeKey, QStringLiteral("Category"), QStringList{QStringLiteral("Test")});
        info->setTypeProperty(typeKey, QStringLiteral("moduleName"), kModule);
        info->setTypeProperty(typeKey, QStringLiteral("WizardVersion"), QStringLiteral("2"));
        info->setTypeProperty(typeKey, QStringLiteral("CreationPlatform"), QStringList{QStringLiteral("Vantrex")});
    }
    if (QVService<QViTypeActions> actions; actions) {
        // Edition 1 has no QAction for "UpdateInfra", so the id is not registered there either.
        if (hostEdition() != 1)
            actions->addAction(typeKey, kModule, QStringLiteral("UpdateInfra"),
                               QStringLiteral("Generate Infrastructure Only"));
        actions->addAction(typeKey, kModule, QStringLiteral("Infra"), QStringLiteral("Test Infrastructure"));
        actions->setTypeName(typeKey, kTypeName);
        actions->setTypeIcon(typeKey, image(QStringLiteral("APinfrastructure.png")));
    }
}

QvArchiveItemList AppInfraPI::archiveFiles(bool)
{
    QvArchiveItemList items;
    forEachApplicationOfType(kTypeName, [&items](QViApplication* record) {
        // Files of the project application are archived under an empty id, those of other
        // applications under their own.
        const QString id = record->isProjectApplication() ? QString() : record->getApplicationId();
        const QString folder = record->getFilePath();
        const auto add = [&items, &id](const QString& path, int kind = 1) {
            items.append(QvArchiveItem(id, path, 1, kind));
        };
        for (const char* name : {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc", "ident.pat",
                                 "infra.bsx", "infra.brc", "infra.cnn", "infra.pat", "trst.bsx", "trst.brc",
                                 "trst.pat", "bsreg.bsx", "bsreg.brc"}) {
            const QString file = QString::fromLatin1(name);
            // The name is appended directly, so the folder must already end in a separator.
            // "infra.bsx" and "infra.pat" get kind 9; the rest, such as "infra.brc", get kind 1.
            add(folder + file, file == QLatin1String("infra.bsx") || file == QLatin1String("infra.pat") ? 9 : 1);
        }
        // These getters may return an empty name, which is skipped so that no entry without a path
        // enters the list.
        for (const QString& file : {record->getIocFileName(true), record->getIoxFileName(true),
                                    record->getConFileName(true), record->getGenFileName(true),
                                    record->getInfraXRefFileName(true)})
            if (!file.isEmpty())
                add(file);
        add(folder + QStringLiteral("BoundaryScanInstrumentDefinition.xml"));
        QStringList compiled;
        collectFilesRecursively({folder + QDir::toNativeSeparators(QStringLiteral("/")) +
                                 QStringLiteral("DaridoCompiledData")},
                                QString(), QString(), compiled);
        for (const QString& file : std::as_const(compiled))
            add(file);
    });
    return items;
}

bool AppInfraPI::save(QDomElement& section)
{
    {
        // The inner block ends the database service's lifetime before the base class saves. For a
        // special version the answer is true, so the host sees success although the section stays
        // untouched.
        QVService<QViDatabase> db;
        if (db && isSpecialProjectVersion(db->projectVersion()))
            return true;
    }
    return QVTestPlugIn::save(section);
}

QVAppDlg* AppInfraPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                       QViInstrument* instrument, QViApplication* record, bool, QVSettingsMap* settings)
{
    try {
        return new AppInfraExecDlg(parent, name, modal, flags, instrument, record, settings);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a null dialog, which the caller has to expect; other
        // exceptions pass through.
        return nullptr;
    }
}

void AppInfraPI::prepareExecDialog(QVAppDlg* dialog, QViApplication* record, bool)
{
    const QString identity = record->isProjectApplication() ? QStringLiteral("infra") : record->getApplicationId();
    dialog->setTestConfigId(identity);
    dialog->setApplicationId(identity);
    dialog->setApplicationName(identity);
}

void AppInfraPI::reportInfraResult(QVmJob* job, int exitCode)
{
    if (!job)
        return;
    // The result lines are optional: a job without an output view still goes on to the viewer
    // step.
    if (job->outputView) {
        const QStringList lines =
            testResultLines(QStringLiteral("Test"), exitCode, job->state, [](const char* text, const char* comment) {
                return QCoreApplication::translate("AppInfraPI", text, comment);
            });
        for (const QString& line : lines)
            job->outputView->append(line);
    }
    // showResults() is tried only for exit codes that open a viewer, and when it returns true the
    // infrastructure viewer below is not needed.
    if (!testResultOpensViewer(exitCode) || showResults(job, exitCode))
        return;
    QVService<QViZUR2> viewer;
    if (!viewer) {
        QVPrompter::information(nullptr, kTypeName, tr("Error no ZUR access"));
        return;
    }
    if (job->infrastructure)
        viewer->showInfrastructure(job->applicationId);
}

int AppInfraPI::settingValueCount(const QString& key)
{
    // "Oper" has one value, matching index 0 in settingValueText(). "Show" is looked up in the
    // base class as "ShowInfra"; both methods must translate it alike, or count and texts would
    // come from different lists.
    if (key == QLatin1String("Oper"))
        return 1;
    return QVApp::settingValueCount(key == QLatin1String("Show") ? QStringLiteral("ShowInfra") : key);
}

QString AppInfraPI::settingValueText(const QString& key, int index)
{
    if (key == QLatin1String("Oper") && index == 0)
        return QStringLiteral("Test Infrastructure");
    return QVApp::settingValueText(key == QLatin1String("Show") ? QStringLiteral("ShowInfra") : key, index);
}

bool AppInfraPI::hasSettingValues(const QString& key)
{
    return key == QLatin1String("Oper") || key == QLatin1String("Show");
}

// The slots check the privilege again: an action enabled earlier may outlive a change of user.
void AppInfraPI::slotUpdInfra()
{
    if (mayGenerate())
        updateCurrentInfrastructure();
}

void AppInfraPI::slotInfra()
{
    if (mayTest())
        testCurrentInfrastructure();
}

void AppInfraPI::OnCommand()
{
    if (mayTest())
        executeCurrentApplication();
}

void AppInfraPI::slotInfraLumora()
{
    // mayTest() is true whenever mayGenerate() is, so the right to generate decides: a technician
    // is turned away here.
    if (!mayGenerate() || !mayTest())
        return;
    // The run goes without the dialog; the user's own choice is put back afterwards.
    QString earlier;
    // "ShowExecDlg" is a value shared through the main service, so it must be read before it is
    // overwritten. A return added between here and the restore below would leave it at "no" for
    // later runs.
    if (QVService<QViMain> main; main) {
        earlier = main->value(QStringLiteral("ShowExecDlg"));
        main->setValue(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    }
    // A failed generation has been reported; nothing is run from it.
    if (generateInfrastructure(kProject))
        execute(kProject, kProject, true, true);
    // Reached after a failed generation too, so the user's choice comes back either way.
    if (QVService<QViMain> main; main)
        main->setValue(QStringLiteral("ShowExecDlg"), earlier);
}
