/*
 * Moves a wizard run's records between the owner's current and saved pointers and the test
 * configuration. A run begins in qvOpenNewRecord or qvOpenRecordCopy, which put a record into the
 * configuration, and ends in qvAcceptWizardRun or qvRejectWizardRun, which settle the saved record
 * and then clear the owner through endRun. A record that addApplication refuses is released here;
 * one it takes is left to the configuration. The remaining helpers serve the pages' widgets.
 */
#include "qvpagesupport.h"

#include "qvwizardpageowner.h"

#include <istorn/qvrecords.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMap>
#include <QPointer>
#include <QStyle>
#include <QTableView>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "qvmemorychecklistitem.h"

// The page images are a resource of this static library.
static void initPageImages()
{
    // Q_INIT_RESOURCE has to be used outside any namespace, so this function stands above the
    // unnamed one. Without the call the linker can leave the resource's registration out of a
    // static library, and the icons would come up empty.
    Q_INIT_RESOURCE(qvmemorypages);
}

namespace {

// Space on the list's current row toggles it and is handled as a click, as the list's own
// "space pressed" was.
class SpaceKeyFilter : public QObject {
public:
    // The list is the filter's parent and deletes it, so m_list stays valid for as long as the
    // filter gets events.
    SpaceKeyFilter(QTreeWidget* list, std::function<void(QTreeWidgetItem*)> pressed)
        : QObject(list), m_list(list), m_pressed(std::move(pressed))
    {
        list->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || watched != m_list ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_Space)
            return false;
        QTreeWidgetItem* row = m_list->currentItem();
        if (!row)
            return false;
        // The check state changes before m_pressed runs, so the callback sees the new state. A
        // plain row or a Controller row is not toggled but is still reported.
        if (QVMemoryCheckListItem* item = QVMemoryCheckListItem::cast(row);
            item && item->checkType() != QVMemoryCheckListItem::Controller)
            item->setData(0, Qt::CheckStateRole, item->isOn() ? Qt::Unchecked : Qt::Checked);
        m_pressed(row);
        // Consuming the key keeps the tree from handling the same Space itself and toggling the
        // row a second time.
        return true;
    }

private:
    QTreeWidget* m_list;
    std::function<void(QTreeWidgetItem*)> m_pressed;
};


// Only forgets the records and releases neither, so the caller must settle the saved record first.
void endRun(QVWizardPageOwner* owner)
{
    owner->clearNetListCache();
    owner->setWizardCurrentRecord(nullptr);
    owner->setWizardSavedRecord(nullptr);
}

} // namespace

void qvRegisterPageHelp(QVWizardPageOwner* owner, const QString& pageName, QWidget* page)
{
    if (!owner)
        return;
    QVService<QViWhatsThis> help;
    if (help)
        help->registerHelp(owner->wizardHelpTitle(), pageName, page);
}

void qvAcceptWizardRun(QVWizardPageOwner* owner, const QString& applicationId, bool generate)
{
    if (!owner)
        return;
    if (generate)
        owner->generateApplication(applicationId);
    // Null after a new application. After a modification qvOpenRecordCopy has taken this record
    // out of the configuration, so the reference is the run's to release.
    if (QVMemoryBase* saved = owner->wizardSavedRecord())
        saved->release();
    endRun(owner);
}

void qvRestoreSavedRecord(QViApplication* current, QViApplication* saved, const QString& applicationId)
{
    if (!current)
        return;
    QVHeld<QViTestConfiguration> configuration;
    if (current->getTestConfigJTi(configuration.out()) == 0 && configuration) {
        configuration->dropApplication();
    } else {
        QVService<QViDatabase> database;
        if (database && database->testConfiguration(applicationId, configuration.out()) == 0 && configuration) {
            QVHeld<QViApplication> held;
            // Compared by address, so an application that is not this run's copy stays where it
            // is. The local reference is given up before the drop.
            if (configuration->configApplication(1, held.out()) == 0 && held.get() == current) {
                held.reset();
                configuration->dropApplication();
            }
        }
    }
    if (saved && (!configuration || !configuration->addApplication(saved, true)))
        saved->release(); // no configuration takes it back
}

void qvRejectWizardRun(QVWizardPageOwner* owner, const QString& applicationId)
{
    QVMemoryBase* current = owner ? owner->wizardCurrentRecord() : nullptr;
    if (!current)
        return;
    // Has to run before endRun, which clears the saved pointer read here.
    qvRestoreSavedRecord(current, owner->wizardSavedRecord(), applicationId);
    endRun(owner);
}

QIcon qvPageIcon(const char* name)
{
    static const bool loaded = (initPageImages(), true);
    (void)loaded;
    return QIcon(QStringLiteral(":/qvmemorypages/images/") + QLatin1String(name));
}

// The cast fails for a plain QCoreApplication and when there is no application at all. The answer
// is stored so that the destructor undoes exactly what the constructor did; Qt stacks override
// cursors, so scopes may nest.
QVWaitCursor::QVWaitCursor() : m_on(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
{
    if (m_on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

QVWaitCursor::~QVWaitCursor()
{
    if (m_on)
        QGuiApplication::restoreOverrideCursor();
}

void qvShowAllFromTemplate(QViApplication* templ, QViApplication* record)
{
    if (!templ || !record)
        return;
    for (int type : {0x100, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000}) {
        if (templ->isApplicationType(type)) {
            record->setExecParamValue(QStringLiteral("Show"), QStringLiteral("All vectors, All nets"));
            return;
        }
    }
}

void qvOpenNewRecord(QVWizardPageOwner* owner, const QString& applicationId, const QString& templateId,
                     QVPageRecordFactory create, bool showAll)
{
    QVService<QViDatabase> database;
    QVHeld<QViTestConfiguration> configuration;
    if (!owner || !database || database->testConfiguration(applicationId, configuration.out()) != 0 || !configuration)
        return;
    QVMemoryBase* record = nullptr;
    QVHeld<QViApplication> templ;
    if (!templateId.isEmpty() && database->application(templateId, 0, templ.out()) == 0 && templ) {
        record = create(applicationId, templ.get());
        if (showAll)
            qvShowAllFromTemplate(templ.get(), record);
        templ.reset();
    } else {
        record = create(applicationId, nullptr);
    }
    owner->setWizardCurrentRecord(record);
    if (!configuration->addApplication(record, true)) {
        record->release();
        owner->setWizardCurrentRecord(nullptr);
    }
}

void qvOpenRecordCopy(QVWizardPageOwner* owner, const QString& applicationId, QVPageRecordCast cast,
                      QVPageRecordFactory create)
{
    QVService<QViDatabase> database;
    QVHeld<QViTestConfiguration> configuration;
    QVHeld<QViApplication> application;
    if (!owner || !database || database->testConfiguration(applicationId, configuration.out()) != 0 ||
        !configuration || configuration->configApplication(1, application.out()) != 0 || !application)
        return;
    // Nothing has been changed yet, so returning for an application of another class leaves the
    // owner and the configuration as they were.
    QVMemoryBase* saved = cast(application.get());
    if (!saved)
        return;
    owner->setWizardSavedRecord(saved);
    QVMemoryBase* copy = create(applicationId, saved);
    owner->setWizardCurrentRecord(copy);
    if (!copy)
        return;
    // The configuration's reference of the original is the saved record's from now on.
    configuration->takeApplication();
    // The original is already out, so a refused copy would leave its place empty; the original is
    // therefore put back before the copy is released.
    if (!configuration->addApplication(copy, true)) {
        if (!configuration->addApplication(saved, true))
            saved->release();
        copy->release();
        owner->setWizardCurrentRecord(nullptr);
        owner->setWizardSavedRecord(nullptr);
    }
}

QTreeWidgetItem* qvChildWithText(QTreeWidgetItem* parent, const QString& text)
{
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

QString qvMissingTargetLine(const QVMemoryElement& element)
{
    QString line = QStringLiteral("Device '") + element.getDevice() + QLatin1Char('\'');
    if (!element.getSubdevice().isEmpty())
        line += QStringLiteral(", subpart '") + element.getSubdevice() + QLatin1Char('\'');
    return line + QStringLiteral(" on board '") + element.getBoard() + QLatin1Char('\'');
}

void qvOnSpacePressed(QTreeWidget* list, std::function<void(QTreeWidgetItem*)> pressed)
{
    // The pointer need not be kept, as the list owns the filter. Each call adds another filter,
    // and since a filter consumes Space, only the one installed last would answer.
    new SpaceKeyFilter(list, std::move(pressed));
}
