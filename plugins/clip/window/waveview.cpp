/*
 * Draws the levels of nets over the test vectors as waves in a tree widget, under a header with
 * vector numbers. Rows are tied to the data only by their name and board texts: paintWaves() looks
 * up the label and net by them at each paint, so a board rename has to reach the rows as well.
 * slotUpdateView() caches the vector count; the delegate's painting, the header style and
 * relayout() all work from that count and pixelsPerVector, which keeps waves and numbers aligned.
 * The waverows functions take a plain QTreeWidget, so a second tree can hold the same rows.
 */
#include "window/waveview.h"

#include "notation.h"
#include "window/datacontainer.h"
#include "window/label.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace {

// Columns 0 and 1 are drawn the standard way; column 2 holds the waves.
class WaveDelegate : public QStyledItemDelegate {
public:
    explicit WaveDelegate(WaveView* view) : QStyledItemDelegate(view), m_view(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The background has to go down first: paintWaves() adds only a band, lines and text and
        // leaves the other pixels as they are.
        painter->fillRect(option.rect, Qt::black);
        if (index.column() != 2) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QTreeWidgetItem* item = m_view->itemFromIndex(index);
        m_view->paintWaves(painter, option.rect, item, option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the width follows the content; a taller text or icon cannot push these rows out of
        // step with the name tree.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), waverows::rowHeight(m_view));
    }

private:
    WaveView* m_view;
};

} // namespace

// A label row: isNetRow keeps its default of false, which is how paintWaves() tells the two kinds
// apart.
WaveViewItem::WaveViewItem(QTreeWidget* view, QTreeWidgetItem* after, const QString& name)
    : QTreeWidgetItem(view, after)
{
    setText(0, name);
}

// A net row. Name and board together are its key, both for findRow() and for the net lookup in
// paintWaves().
WaveViewItem::WaveViewItem(QTreeWidgetItem* parent, QTreeWidgetItem* after, const QString& name,
                           const QString& board)
    : QTreeWidgetItem(parent, after), isNetRow(true)
{
    setText(0, name);
    setText(1, board);
}

WaveView::WaveView(QWidget* parent) : QTreeWidget(parent)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setColumnCount(3);
    setHeaderLabels({tr("Label / Pin"), tr("Board"), QString()});
    // The width of column 2 must stay vector count times pixelsPerVector, so neither the user nor
    // a stretched last section may change it.
    header()->setSectionResizeMode(QHeaderView::Fixed);
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(false);
    // Hidden rather than left out, because the texts in columns 0 and 1 are the keys that the
    // painting and the row functions read.
    setColumnHidden(0, true);
    setColumnHidden(1, true);
    setSortingEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setMouseTracking(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIndentation(30);
    setRootIsDecorated(false);
    setAcceptDrops(false);
    // Qt may then take one row's height for all rows, which holds because sizeHint() gives the
    // same height for each of them.
    setUniformRowHeights(true);
    setItemDelegate(new WaveDelegate(this));
    // QWidget::setStyle() does not take ownership, so the style is made a child of the header and
    // is deleted with it.
    auto* headerStyle = new CustomStyleHeaderWaveView(this);
    headerStyle->setParent(header());
    header()->setStyle(headerStyle);
    // All the numbers are drawn inside one wide section, so a scroll repaints the whole header at
    // the new offset.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, header()->viewport(),
            qOverload<>(&QWidget::update));
}

namespace waverows {

QTreeWidgetItem* addRows(QTreeWidget* view, const Label* label, bool draggable)
{
    // Inserting after null puts a row first, so an empty view needs no separate case.
    QTreeWidgetItem* last = view->topLevelItemCount() ? view->topLevelItem(view->topLevelItemCount() - 1) : nullptr;
    auto* row = new WaveViewItem(view, last, label->name());
    row->setIcon(0, labelIcon(label->direction));
    if (draggable)
        row->setFlags(row->flags() | Qt::ItemIsDragEnabled);
    else
        row->setFlags(row->flags() & ~Qt::ItemIsDragEnabled);
    // Each net row goes after the one before it, which keeps the order of label->nets; with a null
    // after each time, the order would come out reversed.
    QTreeWidgetItem* after = nullptr;
    // The single child with an empty board keeps the label row alive: removeBoard() deletes any
    // label row that has no children.
    if (label->nets.isEmpty())
        new WaveViewItem(row, nullptr, label->name(), QString());
    for (const AtNet* net : label->nets)
        after = new WaveViewItem(row, after, net->name(), net->board());
    return row;
}

// Goes depth first, a label row before its net rows, and reaches closed rows too. The board is
// ignored for label rows; null means that no row matches.
QTreeWidgetItem* findRow(const QTreeWidget* view, const QString& name, const QString& board, bool child)
{
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(view)); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (child ? (item->parent() && item->text(0) == name && item->text(1) == board)
                  : (!item->parent() && item->text(0) == name))
            return item;
    }
    return nullptr;
}

bool moveRow(QTreeWidget* view, const QString& movedName, const QString& targetName)
{
    QTreeWidgetItem* target = findRow(view, targetName, QString(), false);
    QTreeWidgetItem* moved = findRow(view, movedName, QString(), false);
    if (!target || !moved)
        return false;
    // Both indexes are read before the row is taken out. With rows A B C D, moving A onto C has
    // from 0 and to 2; the take leaves B C D and the insert at 2 gives B C A D. Moving D onto B
    // has from 3 and to 1 and gives A D B C.
    const int from = view->indexOfTopLevelItem(moved);
    const int to = view->indexOfTopLevelItem(target);
    // A row loses its open state when it leaves the tree, so the state is kept here and set again
    // after the insert.
    const bool wasOpen = moved->isExpanded();
    view->takeTopLevelItem(from);
    // Moved up: lands before the target; moved down: after it; onto the first row: first.
    view->insertTopLevelItem(to, moved);
    moved->setExpanded(wasOpen);
    view->setCurrentItem(moved);
    return true;
}

bool renameBoard(QTreeWidget* view, const DataContainer* store, const QString& oldBoard, const QString& newBoard)
{
    bool changed = false;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = view->topLevelItem(i);
        // The lookup uses the row's present text and the old board, so this has to run while the
        // store still finds the label under them.
        if (const Label* label = store->findLabelOnBoard(row->text(0), oldBoard)) {
            row->setText(0, label->nameAfterBoardRename(oldBoard, newBoard));
            changed = true;
        }
        for (int k = 0; k < row->childCount(); ++k)
            if (row->child(k)->text(1) == oldBoard) {
                row->child(k)->setText(1, newBoard);
                changed = true;
            }
    }
    return changed;
}

bool removeBoard(QTreeWidget* view, const QString& board)
{
    bool removed = false;
    // Both loops run backwards because taking out a row shifts the later ones down by one;
    // counting up would skip the row after each removed one.
    for (int i = view->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = view->topLevelItem(i);
        for (int k = row->childCount() - 1; k >= 0; --k)
            if (row->child(k)->text(1) == board) {
                // takeChild() passes ownership to the caller, so the row must be deleted here.
                delete row->takeChild(k);
                removed = true;
            }
        if (row->childCount() == 0) {
            delete view->takeTopLevelItem(i);
            removed = true;
        }
    }
    return removed;
}

bool openOrClose(QTreeWidget* view, QKeyEvent* event)
{
    QTreeWidgetItem* item = view->currentItem();
    const bool open = event->key() == Qt::Key_Plus || event->key() == Qt::Key_Right;
    const bool close = event->key() == Qt::Key_Minus || event->key() == Qt::Key_Left;
    // A key that would change nothing leaves the event alone and returns false, so that the caller
    // can hand it to the base class.
    if (!item || !((open && !item->isExpanded()) || (close && item->isExpanded())))
        return false;
    // Exactly one of open and close is true here, so open alone is the new state.
    item->setExpanded(open);
    event->accept();
    return true;
}

int rowHeight(const QWidget* view)
{
    // A font 13 pixels high gives 16 + 2 = 18, one 20 pixels high gives 22.
    return std::max(view->fontMetrics().height(), 16) + 2;
}

bool hitsExpandControl(const QTreeWidget* view, const QPoint& position)
{
    const QModelIndex index = view->indexAt(position);
    const QTreeWidgetItem* item = view->itemAt(position);
    // With column 0 hidden there is no indented cell to measure from, so nothing counts as a hit.
    if (!index.isValid() || !item || item->childCount() == 0 || view->isColumnHidden(0))
        return false;
    // The cell begins to the right of its indentation and the control lies in the strip just
    // before it: for a cell at x = 60 and an indentation of 30, x from 30 to 59 is a hit.
    const QRect cell = view->visualRect(index.siblingAtColumn(0));
    return position.x() < cell.left() && position.x() >= cell.left() - view->indentation();
}

bool toggleOnDoubleClick(QTreeWidget* view, QMouseEvent* event)
{
    QTreeWidgetItem* item = view->itemAt(event->position().toPoint());
    if (!item || event->button() != Qt::LeftButton)
        return false;
    item->setExpanded(!item->isExpanded());
    event->accept();
    return true;
}

} // namespace waverows

void WaveView::addLabel(Label* label, bool mark)
{
    if (!label)
        return;
    waverows::addRows(this, label, false);
    if (mark)
        label->inWaves = true;
}

QTreeWidgetItem* WaveView::findItem(const QString& name, const QString& board, bool child) const
{
    return waverows::findRow(this, name, board, child);
}

void WaveView::moveLabel(const QString& movedName, const QString& targetName)
{
    waverows::moveRow(this, movedName, targetName);
}

bool WaveView::renameBoard(const QString& oldBoard, const QString& newBoard)
{
    // Without a store the rows stay as they are and the result is false.
    return m_store && waverows::renameBoard(this, m_store, oldBoard, newBoard);
}

bool WaveView::removeBoard(const QString& board)
{
    return m_store && waverows::removeBoard(this, board);
}

void WaveView::relayout()
{
    // Works from the count cached by slotUpdateView(), not from the store's present one; 100
    // vectors at 40 pixels make the column 4000 pixels wide.
    setColumnWidth(2, m_vectorCount * pixelsPerVector);
    viewport()->update();
    header()->viewport()->update();
}

void WaveView::slotUpdateView(int reason)
{
    if (!m_store)
        return;
    const int labels = static_cast<int>(m_store->labels().size());
    const int vectors = m_store->vectorCount();
    // Reasons 0 and 2 to 6 refresh the counts, the width and the drawing but add no rows; other
    // reasons go on to add rows for labels.
    if (reason == 0 || (reason >= 2 && reason <= 6)) {
        m_labelCount = labels;
        m_vectorCount = vectors;
        setColumnWidth(2, vectors * pixelsPerVector);
        viewport()->update();
        emit zoomFactor(pixelsPerVector);
        return;
    }
    for (Label* label : m_store->labels())
        if (label->inTable && !label->inWaves && !label->nets.isEmpty())
            addLabel(label, false);
    m_labelCount = labels;
    m_vectorCount = vectors;
    viewport()->update();
    header()->viewport()->update();
}

void WaveView::paintWaves(QPainter* painter, const QRect& rect, const QTreeWidgetItem* item, bool selected) const
{
    if (!m_store || m_vectorCount == 0)
        return;
    const int w = pixelsPerVector;
    const int n = m_vectorCount;
    // y grows downwards from the top of the row, so high is 0; in a row 18 pixels high, low is 15.
    const int low = rect.height() - 3;
    const int high = 0;
    // The row's name is tried as a label first; only when that finds nothing is it taken as a net
    // on its board.
    const Label* label = m_store->findLabel(item->text(0));
    const AtNet* net = nullptr;
    if (!label)
        label = m_store->findLabelOfNet(item->text(0), item->text(1));
    if (label)
        net = label->findNet(item->text(0), item->text(1));

    // Each return below must restore the painter, as the tree goes on to use it for other cells.
    painter->save();
    painter->translate(rect.left(), rect.top());
    painter->setClipRect(QRect(0, 0, rect.width(), rect.height()));
    const int c = m_store->currentVector();
    // Painted before the grid and the waves so that they stay visible on it, and also for a row
    // whose label is not found. Vector 2 at width 40 covers x from 80 to 120, which includes the
    // next grid line.
    painter->fillRect(QRect(c * w, 0, w + 1, rect.height()), QColor(255, 255, 120));
    if (!label) {
        painter->restore();
        return;
    }
    painter->setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
    for (int i = 0; i < n; ++i)
        painter->drawLine(i * w, low, i * w, 0);

    // A value other than '1' is drawn low. prev starts low, so a net that begins with '1' gets an
    // edge at x = 0. At width 40 the values 0, 1, 1 give a low line to x = 40, an edge there and a
    // high line to x = 120.
    const auto drawNet = [&](const AtNet* a, const QColor& colour) {
        painter->setPen(QPen(colour, 1, Qt::SolidLine));
        int prev = low;
        for (int i = 0; i < n; ++i) {
            const int y = a->value(i) == '1' ? high : low;
            if (y != prev)
                painter->drawLine(i * w, prev, i * w, y);
            painter->drawLine(i * w, y, i * w + w, y);
            prev = y;
        }
    };
    const bool collapsedBus = item->childCount() > 0 && !item->isExpanded();
    if (!collapsedBus) {
        // The cast relies on rows being created as WaveViewItem, as addRows() does. An open label
        // row gets no wave of its own, since its net rows below show them.
        if (static_cast<const WaveViewItem*>(item)->isNetRow && net)
            drawNet(net, net->waveColor);
        painter->restore();
        return;
    }
    // The nets of a closed label are laid over each other in the label's colour, not in their own.
    for (const AtNet* a : label->nets)
        drawNet(a, label->waveColor);
    QFont font(QStringLiteral("Lucida Console"));
    font.setPointSize(8);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    for (int i = 0; i < n; ++i) {
        QString bits;
        // The first net gives the leftmost digit: four nets at 1, 0, 1 and 0 give "1010" before
        // the notation is applied.
        for (const AtNet* a : label->nets)
            bits.append(QLatin1Char(a->value(i)));
        const QString text = notation::toNotation(bits, label->notation);
        // A value that does not fit is left out rather than cut: at width 40 a text of 32 pixels
        // is drawn and one of 33 is not.
        if (metrics.horizontalAdvance(text) + 7 >= w)
            continue;
        // White would be hard to read on the light band of the current vector.
        const bool black = i == c || (selected && !hasFocus());
        painter->setPen(black ? Qt::black : Qt::white);
        painter->drawText(i * w + 5, low - 3, text);
    }
    painter->restore();
}

void WaveView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier) && !m_control) {
        QTreeWidget::wheelEvent(event);
        return;
    }
    const int delta = event->angleDelta().y();
    const bool shift = (event->modifiers() & Qt::ShiftModifier) || m_shift;
    // Integer division: a wheel step of 120 changes the width by 12 pixels, or by 1 with Shift, so
    // one step up from 40 gives 52.
    const int pixels = pixelsPerVector + (shift ? delta / 100 : delta / 10);
    // A step out of range is refused as a whole, not clamped: 315 + 12 leaves the width at 315.
    if (pixels < 0 || pixels > 320) {
        event->ignore();
        return;
    }
    // Set before the signal, so that a slot reading pixelsPerVector sees the new width.
    pixelsPerVector = pixels;
    emit zoomFactor(pixels);
    event->accept();
    relayout();
}

void WaveView::mousePressEvent(QMouseEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (!item || !m_store) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // Held until the function returns, so slots called directly by the selection change below also
    // run under this lock.
    QMutexLocker lock(&m_store->valueLock());
    if (event->button() == Qt::LeftButton && waverows::hitsExpandControl(this, event->position().toPoint())) {
        setCurrentItem(item);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void WaveView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on an empty spot or with another button is handled as a plain press.
    if (!waverows::toggleOnDoubleClick(this, event))
        mousePressEvent(event);
}

void WaveView::keyPressEvent(QKeyEvent* event)
{
    // Kept for wheelEvent(), which accepts these flags as well as the modifiers of its own event.
    if (event->key() == Qt::Key_Control || event->key() == Qt::Key_Shift) {
        (event->key() == Qt::Key_Control ? m_control : m_shift) = true;
        event->accept();
        return;
    }
    if (!waverows::openOrClose(this, event))
        QTreeWidget::keyPressEvent(event);
}

void WaveView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control || event->key() == Qt::Key_Shift) {
        (event->key() == Qt::Key_Control ? m_control : m_shift) = false;
        event->accept();
        return;
    }
    QTreeWidget::keyReleaseEvent(event);
}

bool WaveView::event(QEvent* event)
{
    // A colour chosen in a dialog shows as soon as the window is active again.
    if (event->type() == QEvent::WindowActivate)
        viewport()->update();
    return QTreeWidget::event(event);
}

CustomStyleHeaderWaveView::CustomStyleHeaderWaveView(WaveView* view) : m_view(view) {}

void CustomStyleHeaderWaveView::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                            const QWidget* widget) const
{
    // The standard header drawing leaves the painter clipped to an empty region; the numbers are
    // drawn with the painter as it came.
    painter->save();
    QProxyStyle::drawControl(element, option, painter, widget);
    painter->restore();
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
    // The style draws all sections of the header, but only the wave column gets numbers, on top of
    // the standard drawing.
    if (element != CE_Header || !header || header->section != 2 || !m_view)
        return;
    paintVectorNumbers(painter, header->rect);
}

QString CustomStyleHeaderWaveView::vectorNumberText(int vector, int w, const QFontMetrics& metrics)
{
    const QString number = QString::number(vector + 1);
    const QString padded = number.rightJustified(4, QLatin1Char('0'));
    // With digits 8 pixels wide, "0001" needs 32 + 7 = 39 and fits a width of 40; at 39 it no
    // longer does and "1" is used. Numbers above 9999 are not shortened by the padding.
    if (metrics.horizontalAdvance(padded) + 7 < w)
        return padded;
    if (metrics.horizontalAdvance(number) + 7 < w)
        return number;
    if (metrics.horizontalAdvance(QLatin1Char('.')) + 5 < w)
        return QStringLiteral(".");
    return QString();
}

void CustomStyleHeaderWaveView::paintVectorNumbers(QPainter* painter, const QRect& section) const
{
    const DataContainer* store = m_view->dataContainer();
    const int n = m_view->vectorCount();
    const int w = m_view->pixelsPerVector;
    if (!store || n == 0)
        return;
    const int height = section.height();
    painter->save();
    painter->setFont(m_view->font());
    const QFontMetrics metrics(m_view->font());
    for (int i = 0; i < n; ++i) {
        // section.left() moves as the view scrolls, so the numbers follow the waves; vector 3 at
        // width 40 starts 120 pixels to its right.
        const int x = section.left() + i * w;
        // The red goes first, or it would cover the line and the number.
        if (store->breakpoints.contains(i))
            painter->fillRect(QRect(x, 0, w, height), Qt::red);
        painter->setPen(Qt::blue);
        painter->drawLine(x, 0, x, height);
        const QString text = vectorNumberText(i, w, metrics);
        if (!text.isEmpty()) {
            painter->setPen(Qt::black);
            painter->drawText(x + 5, 14, text);
        }
    }
    painter->restore();
}
