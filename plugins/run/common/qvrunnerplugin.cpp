/*
 * Gives runner plug-ins their shared behaviour: the host asks one object for its interfaces, and
 * the same object supplies the actions, stored applications, setting choices and archive items. It
 * works beside a separate QObject, which parents the actions, receives their signals and names the
 * translation context. Actions exist for the host to fetch by id once createActions has stored
 * them, and type registration announces the same ids. Running, loading and saving are handed to
 * helpers, while the result display and the test configuration steps are decided here.
 */
#include "qvrunnerplugin.h"

#include <qvframework/qvhelpers.h>
#include <qvframework/qviapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvmjob.h>

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>
#include <QWidget>

// self is borrowed, never deleted here, and must not be null, since translate calls its
// metaObject().
QVRunnerPlugIn::QVRunnerPlugIn(QObject* self, const QString& moduleCaption, const QString& imagePrefix)
    : m_self(self), m_moduleCaption(moduleCaption), m_imagePrefix(imagePrefix)
{
}

// The actions are not deleted here because they are children of m_self.
QVRunnerPlugIn::~QVRunnerPlugIn()
{
    deleteGenerationDialog();
}

QPixmap QVRunnerPlugIn::image(const QString& name) const
{
    // Plain concatenation: the prefix must bring its own trailing separator.
    return QPixmap(m_imagePrefix + name);
}

QString QVRunnerPlugIn::translate(const char* text, const char* comment) const
{
    // The context is the run-time class of m_self, so the catalogue must file these texts under
    // the concrete plug-in's class name.
    return QCoreApplication::translate(m_self->metaObject()->className(), text, comment);
}

QViResult QVRunnerPlugIn::queryInterfaceByName(const QString& name, void** out)
{
    QVPlugInParts parts;
    parts.exec = this;
    parts.sequence = this;
    parts.create = this;
    parts.gen = this;
    parts.startup = this;
    parts.actions = this;
    parts.archive = this;
    parts.persist = this;
    return queryPlugInInterface(parts, name, out);
}

void QVRunnerPlugIn::createActions()
{
    struct Spec {
        QAction** member;
        const char* name;
        const char* icon;
        const char* text;
        QKeySequence shortcut;
        const char* slot;
        const char* toolTip;
    };
    // QT_TR_NOOP only marks the texts for extraction; the loop translates them. The table is not
    // static because it holds addresses of this object's members.
    const Spec specs[] = {
        {&infraAction, "Infra", "APinfratest.png", QT_TR_NOOP("Test &Infrastructure"),
         QKeySequence(Qt::CTRL | Qt::Key_I), SLOT(slotInfra()), QT_TR_NOOP("Test Infrastructure")},
        {&executeAction, "Execute", "APexecute.png", QT_TR_NOOP("&Execute"), QKeySequence(Qt::CTRL | Qt::Key_E),
         SLOT(slotExe()), QT_TR_NOOP("Execute application")},
    };
    for (const Spec& s : specs) {
        // SLOT texts are resolved at run time, so m_self's class must declare slotInfra() and
        // slotExe() as slots; a missing one still compiles and leaves the action without effect.
        auto* action = new QAction(m_self);
        action->setObjectName(QString::fromLatin1(s.name));
        action->setIcon(QIcon(image(QString::fromLatin1(s.icon))));
        action->setText(translate(s.text));
        action->setShortcut(s.shortcut);
        action->setToolTip(translate(s.toolTip));
        // Qt 6: triggered() stands for activated().
        QObject::connect(action, SIGNAL(triggered()), m_self, s.slot);
        *s.member = action;
    }
}

void QVRunnerPlugIn::deleteGenerationDialog()
{
    // The page goes first: were it a child of the dialog, deleting the dialog first would destroy
    // it and leave this pointer dangling. Nulling both makes repeated calls harmless, including
    // the destructor's.
    delete generationPage;
    generationPage = nullptr;
    delete generationDialog;
    generationDialog = nullptr;
}

QAction* QVRunnerPlugIn::action(const QString& id)
{
    // Ids are compared with regard to case; an unknown one gives null.
    if (id == QLatin1String("Infra"))
        return infraAction;
    if (id == QLatin1String("Execute"))
        return executeAction;
    return nullptr;
}

bool QVRunnerPlugIn::save(QDomElement& section)
{
    return saveApplicationsToProject(section, m_moduleCaption, this);
}

bool QVRunnerPlugIn::load(QDomElement& section)
{
    return loadApplicationsFromProject(section, this);
}

int QVRunnerPlugIn::settingValueCount(const QString& key)
{
    return choiceValueCount(m_choices, *this, key);
}

QString QVRunnerPlugIn::settingValueText(const QString& key, int index)
{
    return choiceValueText(m_choices, *this, key, index);
}

bool QVRunnerPlugIn::hasSettingValues(const QString& key)
{
    return QVOperShowChoices::serves(key);
}

void QVRunnerPlugIn::runCurrent(QViAppExec* self, bool infrastructure)
{
    if (infrastructure)
        runCurrentInfrastructure(self);
    else
        runCurrentApplication(self);
}

void QVRunnerPlugIn::appendJobOutput(QVmJob* job, const QString& text)
{
    if (job && job->outputView)
        job->outputView->append(text);
}

void QVRunnerPlugIn::showRunResults(QVApp& app, QVmJob* job, int exitCode)
{
    // The application gets the first chance to show the results. Only when it declines does the
    // viewer service step in, and then for infrastructure jobs alone.
    if (!job || !testResultOpensViewer(exitCode))
        return;
    if (app.showResults(job, exitCode))
        return;
    QVService<QViZUR2> viewer;
    if (viewer && job->infrastructure)
        viewer->showInfrastructure(job->applicationId);
}

QString QVRunnerPlugIn::unusedTestConfigurationId(QViDatabase* db, const QString& name)
{
    QString chosen = name;
    // The suffix always goes on the original name: with "T" and "T_1" taken, the result is "T_2",
    // not "T_1_1". A failed lookup counts as a free name and ends the loop.
    for (int n = 1;; ++n) {
        QVHeld<QViTestConfiguration> existing;
        if (db->testConfiguration(chosen, existing.out()) != 0 || !existing)
            return chosen;
        chosen = QStringLiteral("%1_%2").arg(name).arg(n);
    }
}

bool QVRunnerPlugIn::addToNewTestConfiguration(QViDatabase* db, const QString& id, QViApplication* record)
{
    // Creation is not checked here; the lookup below decides. Without the manager, the id must
    // already exist.
    if (QVService<QViDatabaseManager> manager; manager)
        manager->createTestConfiguration(id);
    QVHeld<QViTestConfiguration> configuration;
    if (db->testConfiguration(id, configuration.out()) != 0 || !configuration ||
        !configuration->addApplication(record, 0)) {
        // On failure the record's reference is given up here, so the caller must not release or
        // use it afterwards.
        record->release();
        return false;
    }
    return true;
}

void QVRunnerPlugIn::appendRunnerRunItems(QvArchiveItemList& items, const QString& applicationId,
                                          const QString& folder, int location)
{
    struct Fixed {
        const char* name;
        int kind;
    };
    static const Fixed fixedFiles[] = {
        {"capture.bsx", 5}, {"capture.brc", 5}, {"capture.pat", 5}, {"ident.bsx", 5}, {"ident.brc", 5},
        {"ident.pat", 5},   {"infra.bsx", 13},  {"infra.brc", 5},   {"infra.cnn", 5}, {"infra.pat", 13},
        {"trst.bsx", 5},    {"trst.brc", 5},    {"trst.pat", 5},    {"bsreg.bsx", 5}, {"bsreg.brc", 5},
    };
    // Items are listed without checking that the files exist, and folder must end with a
    // separator.
    for (const Fixed& f : fixedFiles)
        items.append(QvArchiveItem(applicationId, folder + QString::fromLatin1(f.name), location, f.kind));
}

void QVRunnerPlugIn::appendRunnerInstrumentItems(QvArchiveItemList& items, const QString& applicationId,
                                                 const QString& folder)
{
    items.append(QvArchiveItem(applicationId, folder + QStringLiteral("BoundaryScanInstrumentDefinition.xml"), 1, 1));
    QStringList compiled;
    // With an empty folder the name would become a relative path and the search could pick up
    // files from the working directory.
    if (!folder.isEmpty())
        collectFilesRecursively({folder + QStringLiteral("DaridoCompiledData")}, QString(), QString(), compiled);
    for (const QString& file : std::as_const(compiled))
        items.append(QvArchiveItem(applicationId, file, 1, 1));
}

void QVRunnerPlugIn::registerRunnerType(const QString& typeKey, const QString& displayName, const QString& iconName,
                                        const QString& wizardPage)
{
    // Each service is optional; when one is absent, its half of the registration is skipped.
    if (QVService<QViTypeInfo> info; info) {
        info->setTypeProperty(typeKey, QStringLiteral("Type"), QStringLiteral("Runner"));
        info->setTypeProperty(typeKey, QStringLiteral("Wizard"), QStringList{wizardPage});
        info->setTypeProperty(typeKey, QStringLiteral("moduleName"), m_moduleCaption);
    }
    if (QVService<QViTypeActions> actions; actions) {
        // These ids must stay equal to those that action() compares, or the announced action
        // cannot be found.
        actions->addAction(typeKey, m_moduleCaption, QStringLiteral("Infra"), QStringLiteral("Test Infrastructure"));
        actions->addAction(typeKey, m_moduleCaption, QStringLiteral("Execute"), QStringLiteral("Execute application"));
        actions->setTypeName(typeKey, displayName);
        actions->setTypeIcon(typeKey, image(iconName));
    }
}
