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
    Q_INIT_RESOURCE(qvmemorypages);
}

namespace {

// Space on the list's current row toggles it and is handled as a click, as the list's own
// "space pressed" was.
class SpaceKeyFilter : public QObject {
public:
    SpaceKeyFilter(QTreeWidget* list, std::function<void(QTreeWidgetItem*)> pressed)
        : QObject(list), m_list(list), m_pressed(std::move(pressed))
    {
        list->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_list || event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_Space)
            return false;
        QTreeWidgetItem* row = m_list->currentItem();
        if (!row)
            return false;
        if (QVMemoryCheckListItem* item = QVMemoryCheckListItem::cast(row);
            item && item->checkType() != QVMemoryCheckListItem::Controller)
            item->setData(0, Qt::CheckStateRole, item->isOn() ? Qt::Unchecked : Qt::Checked);
        m_pressed(row);
        return true;
    }

private:
    QTreeWidget* m_list;
    std::function<void(QTreeWidgetItem*)> m_pressed;
};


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
    qvRestoreSavedRecord(current, owner->wizardSavedRecord(), applicationId);
    endRun(owner);
}

QIcon qvPageIcon(const char* name)
{
    static const bool loaded = (initPageImages(), true);
    (void)loaded;
    return QIcon(QStringLiteral(":/qvmemorypages/images/") + QLatin1String(name));
}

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
    new SpaceKeyFilter(list, std::move(pressed));
}

// ---- columns within the view --------------------------------------------------------------------

namespace {

QHeaderView* columnHeader(QAbstractItemView* view)
{
    if (auto* tree = qobject_cast<QTreeView*>(view))
        return tree->header();
    if (auto* table = qobject_cast<QTableView*>(view))
        return table->horizontalHeader();
    return nullptr;
}

// Fits a view's columns when asked and whenever its viewport is resized; keeps the widths asked
// for its columns. A text that its column elides shows whole as the tip of its item (the view
// says so with the property "elidesText", which the layout check reads).
class ColumnFitter : public QObject {
public:
    explicit ColumnFitter(QAbstractItemView* view) : QObject(view), m_view(view)
    {
        setObjectName(QStringLiteral("qvColumnFitter"));
        view->viewport()->installEventFilter(this);
        view->setTextElideMode(Qt::ElideRight);
        view->setProperty("elidesText", true);
    }
    static ColumnFitter* of(QAbstractItemView* view)
    {
        auto* fitter = view->findChild<ColumnFitter*>(QStringLiteral("qvColumnFitter"), Qt::FindDirectChildrenOnly);
        return fitter ? fitter : new ColumnFitter(view);
    }
    void want(int column, int width)
    {
        m_wanted[column] = qMax(m_wanted.value(column), width);
        if (m_posted)
            return;
        m_posted = true;
        QTimer::singleShot(0, this, [this] {
            m_posted = false;
            fit();
        });
    }
    void fit()
    {
        QHeaderView* header = columnHeader(m_view);
        if (!header)
            return;
        struct Column {
            int index, title, wanted;
            bool fitted;
        };
        QList<Column> columns;
        int titles = 0, extra = 0;
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            const bool stretched = header->sectionResizeMode(c) == QHeaderView::Stretch ||
                                   (header->stretchLastSection() && c == header->count() - 1);
            const bool fitted = !stretched && header->sectionResizeMode(c) == QHeaderView::Interactive;
            const int title = header->sectionSizeHint(c);
            const int wanted =
                fitted ? qMax(title, qMax(m_wanted.value(c), m_view->sizeHintForColumn(c))) : title;
            columns.append({c, title, wanted, fitted});
            titles += title;
            extra += wanted - title;
        }
        if (widest > 0) {
            int wantedSum = 0;
            for (const Column& c : std::as_const(columns))
                wantedSum += c.wanted;
            const int frame = 2 * m_view->frameWidth() +
                              m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
            const int width = qMin(widest, wantedSum + frame);
            if (m_view->minimumWidth() != width)
                m_view->setMinimumWidth(width);
        }
        const int spare = qMax(0, m_view->viewport()->width() - titles);
        for (const Column& c : std::as_const(columns)) {
            if (!c.fitted)
                continue;
            const int more = extra <= spare ? c.wanted - c.title : int(qint64(c.wanted - c.title) * spare / qMax(1, extra));
            if (header->sectionSize(c.index) != c.title + more)
                header->resizeSection(c.index, c.title + more);
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view->viewport() && event->type() == QEvent::Resize)
            fit();
        if (watched == m_view->viewport() && event->type() == QEvent::ToolTip)
            return showElidedText(static_cast<QHelpEvent*>(event));
        return false;
    }
    // The whole text of an elided item under the pointer, as its tip (an item's own tip wins).
    bool showElidedText(QHelpEvent* event) const
    {
        const QModelIndex index = m_view->indexAt(event->pos());
        if (!index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty())
            return false;
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty() || m_view->sizeHintForIndex(index).width() <= m_view->visualRect(index).width())
            return false;
        QToolTip::showText(event->globalPos(), text, m_view->viewport(), m_view->visualRect(index));
        return true;
    }

private:
    QAbstractItemView* m_view;
    QMap<int, int> m_wanted;
    bool m_posted = false;

public:
    int widest = 0;
};

} // namespace

void qvFitColumnsToView(QAbstractItemView* view, int widest)
{
    if (!view)
        return;
    ColumnFitter* fitter = ColumnFitter::of(view);
    fitter->widest = qMax(fitter->widest, widest);
    fitter->fit();
}

void qvWantColumnWidth(QAbstractItemView* view, int column, int width)
{
    if (view)
        ColumnFitter::of(view)->want(column, width);
}
