#include "contentwidths.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListView>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>

namespace {

// The frame and the vertical scroll bar a view needs beside its contents.
int viewChrome(const QAbstractScrollArea* view)
{
    return 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
}

// The part of an item that the view's visible width shows.
int shownWidth(const QAbstractItemView* view, const QModelIndex& index)
{
    return view->visualRect(index).intersected(view->viewport()->rect()).width();
}

// The whole text of an item that its view shows cut, as its tip (an item's own tip wins). True when
// the tip was shown.
bool showCutText(const QAbstractItemView* view, const QModelIndex& index, const QPoint& globalPos)
{
    if (!index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty() || view->sizeHintForIndex(index).width() <= shownWidth(view, index))
        return false;
    QToolTip::showText(globalPos, text, view->viewport(), view->visualRect(index));
    return true;
}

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
    explicit ColumnFitter(QAbstractItemView* view) : QObject(view), m_view(view), m_viewport(view->viewport())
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
    // The columns the fitter sizes (interactive ones) each get their title and a share of the room
    // the titles leave that is in proportion to what their contents need beyond it; a stretched
    // column takes the rest, every other one keeps its width.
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
        int titles = 0, extra = 0, wantedSum = 0;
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
            wantedSum += wanted;
        }
        if (widest > 0) {
            const int width = qMin(widest, wantedSum + viewChrome(m_view));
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
    // The viewport's events reach the fitter also while the view is being destroyed (the viewport
    // goes with the view's children, after the view's own parts): the event and the viewport it
    // was installed on are tested before the view is asked anything.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Resize && event->type() != QEvent::ToolTip)
            return false;
        if (!m_viewport || watched != m_viewport)
            return false;
        if (event->type() == QEvent::Resize) {
            fit();
            return false;
        }
        auto* help = static_cast<QHelpEvent*>(event);
        return showCutText(m_view, m_view->indexAt(help->pos()), help->globalPos());
    }

    int widest = 0;

private:
    QAbstractItemView* m_view;
    QPointer<QWidget> m_viewport;
    QMap<int, int> m_wanted;
    bool m_posted = false;
};

// Draws a list's items within its visible width: a text longer than the list is elided at its
// edge (the list does not scroll sideways) and shows whole as its tip. Each item keeps the size
// its text asks for, so that what it lacks is known.
class ElidingListDelegate : public QStyledItemDelegate {
public:
    explicit ElidingListDelegate(QListView* list) : QStyledItemDelegate(list), m_list(list)
    {
        setObjectName(QStringLiteral("qvElidingListDelegate"));
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem within(option);
        const int right = m_list->viewport()->width() - 1;
        if (within.rect.right() > right)
            within.rect.setRight(std::max(within.rect.left(), right));
        QStyledItemDelegate::paint(painter, within, index);
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event && view && showCutText(view, index, event->globalPos()))
            return true;
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    QListView* m_list;
};

void elideAtListEdge(QListView* list)
{
    if (list->findChild<ElidingListDelegate*>(QStringLiteral("qvElidingListDelegate"), Qt::FindDirectChildrenOnly))
        return;
    list->setItemDelegate(new ElidingListDelegate(list));
    list->setTextElideMode(Qt::ElideRight);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Moving to an item would scroll a long one sideways, past the start of every other.
    QScrollBar* sideways = list->horizontalScrollBar();
    QObject::connect(sideways, &QScrollBar::valueChanged, list, [sideways](int value) {
        if (value != sideways->minimum())
            sideways->setValue(sideways->minimum());
    });
    list->setProperty("elidesText", true);
}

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

void keepTreeColumnsWhole(QTreeView* tree)
{
    if (!tree)
        return;
    // Every column is fitted, the last too (not stretched past what it needs): so the tree asks for
    // what the last one's items need as well.
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->resizeSections(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(QHeaderView::Interactive);
    qvFitColumnsToView(tree, kQvWidestList);
}

void keepListItemsWhole(QListView* first, QListView* second)
{
    int widest = 0;
    for (QListView* list : {first, second})
        if (list)
            widest = std::max(widest, list->sizeHintForColumn(list->modelColumn()));
    for (QListView* list : {first, second}) {
        if (!list)
            continue;
        elideAtListEdge(list);
        list->setMinimumWidth(std::min(widest, kQvWidestList) + viewChrome(list));
    }
}

void keepSmallButtonWhole(QPushButton* button, const QSize& maximum)
{
    if (!button)
        return;
    // What the style keeps around a button's contents, and what the text asks for within them.
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = QRect(QPoint(0, 0), maximum);
    option.text = button->text();
    const QSize contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).size();
    const QFontMetrics metrics = button->fontMetrics();
    const QSize text(metrics.horizontalAdvance(QString(button->text()).remove(QLatin1Char('&'))), metrics.height());
    button->setMaximumSize(maximum.expandedTo(text + maximum - contents));
}
