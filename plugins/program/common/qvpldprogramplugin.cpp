#include "qvpldprogramplugin.h"

#include <qvrunnerplugin.h>

#include <istorn/qvpldprogram.h>
#include <qvframework/qvmjob.h>
#include <rembrik/qvfile.h>

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <new>

QVPldProgramPlugIn::QVPldProgramPlugIn(QObject* self, const QVPldProgramVariant& variant)
    : m_self(self), m_variant(variant)
{
}

QVPldProgramPlugIn::~QVPldProgramPlugIn()
{
    deleteGenerationDialog();
}

QPixmap QVPldProgramPlugIn::image(const QString& name) const
{
    return QPixmap(m_variant.imagePrefix + name);
}

QString QVPldProgramPlugIn::translate(const char* text) const
{
    return QCoreApplication::translate(m_self->metaObject()->className(), text);
}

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

void QVPldProgramPlugIn::createActions()
{
    struct Spec {
        QAction** member;
        const char* name;
        const char* icon;
        const char* text;
        QKeySequence shortcut;
        const char* toolTip;
        const char* slot;
    };
    const Spec specs[] = {
        {&updateInfraAction, "Generate Infrastructure Only", "APinfraonly.png",
         QT_TR_NOOP("&Generate Infrastructure Only"), QKeySequence(Qt::SHIFT | Qt::Key_G),
         QT_TR_NOOP("Generate infrastructure test only"), SLOT(slotUpdInfra())},
        {&infraAction, "Infra", "APinfratest.png", QT_TR_NOOP("Test &Infrastructure"),
         QKeySequence(Qt::CTRL | Qt::Key_I), QT_TR_NOOP("Test Infrastructure"), SLOT(slotInfra())},
        {&generateAction, "Generate", "APgenerate.png", QT_TR_NOOP("&Generate"), QKeySequence(Qt::CTRL | Qt::Key_G),
         QT_TR_NOOP("Generate application"), SLOT(slotGen())},
        {&executeAction, "Execute", "APexecute.png", QT_TR_NOOP("&Execute"), QKeySequence(Qt::CTRL | Qt::Key_E),
         QT_TR_NOOP("Execute application"), SLOT(slotExe())},
    };
    for (const Spec& s : specs) {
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

void QVPldProgramPlugIn::setGenerationDialog(QDialog* dialog, QStackedWidget* stack, QWidget* page)
{
    genDialog = dialog;
    genPage = page;
    stack->addWidget(page);
    stack->setCurrentWidget(page);
}

void QVPldProgramPlugIn::deleteGenerationDialog()
{
    delete genPage;
    genPage = nullptr;
    delete genDialog;
    genDialog = nullptr;
}

void QVPldProgramPlugIn::registerTypes()
{
    QVPldProgramBase* probe = newRecord(QString(), nullptr);
    const QString typeKey = probe->getClassName();
    probe->release();
    if (QVService<QViTypeInfo> info; info) {
        info->setTypeProperty(typeKey, QStringLiteral("Wizard"), QStringList{m_variant.wizardPage});
        info->setTypeProperty(typeKey, QStringLiteral("Category"), QStringList{m_variant.category});
        info->setTypeProperty(typeKey, QStringLiteral("moduleName"), m_variant.moduleCaption);
        info->setTypeProperty(typeKey, QStringLiteral("WizardVersion"), QStringLiteral("2"));
    }
    if (QVService<QViTypeActions> actions; actions) {
        const QString noModule;
        actions->addAction(typeKey, noModule, QStringLiteral("UpdateInfra"), QStringLiteral("Generate Infrastructure Only"));
        actions->addAction(typeKey, noModule, QStringLiteral("Infra"), QStringLiteral("Test Infrastructure"));
        actions->addAction(typeKey, noModule, QStringLiteral("Generate"), QStringLiteral("Generate application"));
        actions->addAction(typeKey, noModule, QStringLiteral("Execute"), QStringLiteral("Execute application"));
        actions->setTypeName(typeKey, m_variant.typeDisplayName);
        actions->setTypeIcon(typeKey, image(m_variant.typeIconName));
    }
}

QAction* QVPldProgramPlugIn::action(const QString& id)
{
    if (id == QLatin1String("Infra"))
        return infraAction;
    if (id == QLatin1String("Execute"))
        return executeAction;
    if (isProductionLoad())
        return nullptr;
    if (id == QLatin1String("Generate"))
        return generateAction;
    if (id == QLatin1String("UpdateInfra"))
        return updateInfraAction;
    return nullptr;
}

QWidget* QVPldProgramPlugIn::createWidget(const QString& id)
{
    return id == m_variant.wizardPage ? newGenerationPage() : nullptr;
}

// ---- archive ----------------------------------------------------------------------------------

QvArchiveItemList QVPldProgramPlugIn::archiveFiles(bool)
{
    QvArchiveItemList items;
    forEachApplication([&](QViApplication* application) {
        if (QVPldProgramBase* record = ownRecord(application))
            appendArchiveItems(items, record);
    });
    return items;
}

void QVPldProgramPlugIn::appendArchiveItems(QvArchiveItemList& items, QVPldProgramBase* record)
{
    const QString id = record->getApplicationId();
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
        add(file, QVFile::isFileNameInSpecifiedPath(file, project) ? 1 : 1000, 1);
    }
    add(record->getIocFileName(true), 1, 5);
    add(record->getIoxFileName(true), 1, 5);
    add(record->getConFileName(true), 1, 5);
    add(record->getIniFileName(true), 1, 5);
    QVRunnerPlugIn::appendRunnerFolderItems(items, id, record->getFilePath(), 1);
}

bool QVPldProgramPlugIn::archiveOperation6()
{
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
    const QString configId =
        element.attribute(projectUsesShortNames(version) ? QStringLiteral("T") : QStringLiteral("cfgID"));
    QVHeld<QViTestConfiguration> configuration;
    if (db->testConfiguration(configId, configuration.out()) != 0 || !configuration)
        return false;
    QVPldProgramBase* record = newRecord(configId, nullptr);
    if (!configuration->addApplication(record, 0)) {
        record->release();
        return false;
    }
    // The configuration holds the record from here on.
    const bool ok = record->loadApplication(element, version);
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
    const int count = m_choices.count(key);
    return count >= 0 ? count : QVApp::settingValueCount(key);
}

QString QVPldProgramPlugIn::settingValueText(const QString& key, int index)
{
    QString text;
    return m_choices.text(key, index, text) ? text : QVApp::settingValueText(key, index);
}

bool QVPldProgramPlugIn::hasSettingValues(const QString& key)
{
    return QVOperShowChoices::serves(key);
}

void QVPldProgramPlugIn::runCurrent(bool infrastructure)
{
    if (infrastructure)
        runCurrentInfrastructure(this);
    else
        runCurrentApplication(this);
}

void QVPldProgramPlugIn::appendJobOutput(QVmJob* job, const QString& text)
{
    QVRunnerPlugIn::appendJobOutput(job, text);
}

void QVPldProgramPlugIn::showRunResults(QVmJob* job, int exitCode)
{
    if (!job || !testResultOpensViewer(exitCode))
        return;
    if (showResults(job, exitCode))
        return;
    QVService<QViZUR2> viewer;
    if (viewer && job->infrastructure)
        viewer->showInfrastructure(job->applicationId);
}

// ---- generation dialog --------------------------------------------------------------------------

QVPldProgramGenDlg::QVPldProgramGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags,
                                       const char* caption)
    : QDialog(parent, flags), m_caption(caption)
{
    setObjectName(name ? QString::fromLatin1(name) : QString::fromLatin1(metaObject()->className()));
    setModal(modal);
    setMinimumSize(0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(objectName() + QStringLiteral("Layout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    frame = new QStackedWidget(this);
    frame->setObjectName(QStringLiteral("frame"));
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
    Ok->setDefault(true);
    row->addWidget(Ok);
    Cancel = new QPushButton(this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setAutoDefault(true);
    row->addWidget(Cancel);
    layout->addLayout(row);
    languageChange();
    resize(QSize(523, 412).expandedTo(minimumSizeHint()));
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void QVPldProgramGenDlg::languageChange()
{
    setWindowTitle(tr(m_caption));
    Default->setText(tr("&Defaults"));
    Default->setShortcut(QKeySequence(tr("Alt+D")));
    Ok->setText(tr("&Ok"));
    Ok->setShortcut(QKeySequence(tr("Alt+O")));
    Cancel->setText(tr("&Cancel"));
    Cancel->setShortcut(QKeySequence(tr("Alt+C")));
}
