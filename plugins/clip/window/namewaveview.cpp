/*
 * Builds a tree of labels and their nets whose row heights come from the shared waverows helpers,
 * as do its row changes. Rows arrive through addLabel, through slotUpdateView picking up table
 * labels that have no wave rows yet, or through a drop; a drop passes the change on to the vector
 * table and wave view when they are set. Menu actions act on the current row: test patterns leave
 * as signals connected to the store's slots, while colours are written to the store directly.
 * setDataContainer must run before menus, drags or drops can do anything, because their handlers
 * return or refuse without a store.
 */
#include "window/namewaveview.h"

#include "window/datacontainer.h"
#include "window/label.h"
#include "window/labeldrag.h"
#include "window/vectorview.h"
#include "window/waveview.h"

#include <qvprompter/prompter.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// An invalid colour is drawn black, so the menu entry still shows a filled square.
QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour.isValid() ? colour : QColor(Qt::black));
    return QIcon(pixmap);
}

// Rows as high as the wave rows beside them.
class NameRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The width stays the style's own; only the height is replaced. The cast relies on the
    // delegate's parent being the widget it was created for, which the view's constructor provides
    // by passing itself.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(),
                     waverows::rowHeight(static_cast<const QWidget*>(parent())));
    }
};

} // namespace

NameWaveView::NameWaveView(QWidget* parent) : QTreeWidget(parent)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, QColor(123, 125, 123));
    p.setColor(QPalette::Window, QColor(123, 125, 123));
    p.setColor(QPalette::Text, Qt::white);
    // Same white as normal text, so a name keeps its colour when its row is selected.
    p.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(p);
    setAcceptDrops(true);
    setDragEnabled(true);
    setColumnCount(2);
    setHeaderLabels({tr("Label / Pin"), tr("Board")});
    header()->setSectionResizeMode(1, QHeaderView::Fixed);
    header()->setSectionsClickable(false);
    // Hidden, but still in use: the text of column 1 is part of the key when a net's colour is
    // read or stored.
    setColumnHidden(1, true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setRootIsDecorated(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    // Qt then measures one row and uses that height for all of them, which holds only while
    // NameRowDelegate gives every row the same height.
    setUniformRowHeights(true);
    setItemDelegate(new NameRowDelegate(this));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &NameWaveView::slotWaveViewContextMenu);
}

void NameWaveView::setDataContainer(DataContainer* store)
{
    m_store = store;
    if (!store)
        return;
    connect(this, &NameWaveView::setAllNetsToZero, store, &DataContainer::slotSetAllNetsToZero);
    connect(this, &NameWaveView::setAllNetsToOne, store, &DataContainer::slotSetAllNetsToOne);
    connect(this, &NameWaveView::setCp, store, &DataContainer::slotSetLabelCp);
    connect(this, &NameWaveView::setWalkingOne, store, &DataContainer::slotSetLabelWalkingOne);
    connect(this, &NameWaveView::setWalkingZero, store, &DataContainer::slotSetLabelWalkingZero);
    connect(this, &NameWaveView::setNetsToInvert, store, &DataContainer::slotSetNetsToInvert);
}

void NameWaveView::addLabel(Label* label)
{
    if (!label)
        return;
    waverows::addRows(this, label, true);
    // Keeps slotUpdateView from adding rows for this label a second time.
    label->inWaves = true;
    label->setFlags(label->flags() & ~Qt::ItemIsEditable); // its name can no longer be edited
}

void NameWaveView::moveLabel(const QString& movedName, const QString& targetName)
{
    waverows::moveRow(this, movedName, targetName);
}

bool NameWaveView::renameBoard(const QString& oldBoard, const QString& newBoard)
{
    // The column widths are refitted only when the helper reports a change; without a store
    // nothing is touched.
    if (!m_store || !waverows::renameBoard(this, m_store, oldBoard, newBoard))
        return false;
    resizeColumnToContents(0);
    resizeColumnToContents(1);
    return true;
}

bool NameWaveView::removeBoard(const QString& board)
{
    if (!m_store || !waverows::removeBoard(this, board))
        return false;
    resizeColumnToContents(0);
    resizeColumnToContents(1);
    return true;
}

// Reasons 0 and 2 to 6 only refresh the counts and repaint. With any other value, such as 1 or 7,
// labels that are in the table, have nets and are not yet in the waves get their rows first.
void NameWaveView::slotUpdateView(int reason)
{
    // Set by dropEvent, which has already placed its row. It swallows exactly one call, whatever
    // the reason, and the counts are not refreshed in that call either.
    if (m_skipNextUpdate) {
        m_skipNextUpdate = false;
        return;
    }
    if (!m_store)
        return;
    if (!(reason == 0 || (reason >= 2 && reason <= 6)))
        for (Label* label : m_store->labels())
            if (label->inTable && !label->inWaves && !label->nets.isEmpty())
                waverows::addRows(this, label, true);
    m_labelCount = static_cast<int>(m_store->labels().size());
    m_vectorCount = m_store->vectorCount();
    viewport()->update();
}

// Needs a store, because the colour entry looks up the label's colour. A label with no net or one
// net gets plain set and invert actions; from two nets on, the walking and counter patterns are
// offered as well.
QMenu* NameWaveView::labelMenu(const Label* label)
{
    if (!m_labelMenu)
        m_labelMenu = new QMenu(this);
    QMenu* menu = m_labelMenu;
    // Clearing also deletes the actions the menu owns, so the reused menu does not gather entries
    // from earlier labels.
    menu->clear();
    if (label->nets.size() < 2) {
        menu->addAction(cachedIcon("ATone.png"), tr("&Set to \"1\""), this, &NameWaveView::slotSetAllNetsToOne);
        menu->addAction(cachedIcon("ATzero.png"), tr("&Set to \"0\""), this, &NameWaveView::slotSetAllNetsToZero);
        menu->addAction(cachedIcon("ATinvert.png"), tr("&Invert"), this, &NameWaveView::slotSetNetsToInvert);
    } else {
        menu->addAction(cachedIcon("ATwalkingOne.png"), tr("&Set walking \"1\""), this,
                        &NameWaveView::slotSetLabelWalkingOne);
        menu->addAction(cachedIcon("ATwalkingZero.png"), tr("&Set walking \"0\""), this,
                        &NameWaveView::slotSetLabelWalkingZero);
        menu->addAction(tr("&Set counter pattern"), this, &NameWaveView::slotSetLabelCp);
        menu->addAction(cachedIcon("ATone.png"), tr("&Set All to \"1\""), this, &NameWaveView::slotSetAllNetsToOne);
        menu->addAction(cachedIcon("ATzero.png"), tr("&Set All to \"0\""), this, &NameWaveView::slotSetAllNetsToZero);
        menu->addAction(cachedIcon("ATinvert.png"), tr("&Invert"), this, &NameWaveView::slotSetNetsToInvert);
    }
    menu->addSeparator();
    menu->addAction(swatch(m_store->color(label->name(), QString(), QString())), tr("Waves &color..."), this,
                    &NameWaveView::slotSetWaveColor);
    return menu;
}

QMenu* NameWaveView::netMenu(const QTreeWidgetItem* netRow)
{
    auto* menu = new QMenu(this);
    const QString labelName = netRow->parent() ? netRow->parent()->text(0) : QString();
    menu->addAction(swatch(m_store->color(labelName, netRow->text(0), netRow->text(1))), tr("Wave &color..."), this,
                    &NameWaveView::slotSetWaveColor);
    return menu;
}

void NameWaveView::slotWaveViewContextMenu(const QPoint& position)
{
    QTreeWidgetItem* item = itemAt(position);
    if (!item || !m_store)
        return;
    // A row with children is handled as a label row, one without as a net row.
    if (item->childCount() > 0) {
        const Label* label = m_store->findLabel(item->text(0));
        if (label)
            labelMenu(label)->popup(QCursor::pos());
        return;
    }
    QMenu* menu = netMenu(item);
    // exec() returns only after the menu has closed, so it can be deleted here. The label menu's
    // popup() returns at once, which is why that menu is kept as a member.
    menu->exec(QCursor::pos());
    delete menu;
}

// Finds the label by the text in column 0. The result is null without a current row, without a
// store, or when no label has that name, and the pattern slots then emit nothing.
Label* NameWaveView::currentLabel() const
{
    const QTreeWidgetItem* item = currentItem();
    return item && m_store ? m_store->findLabel(item->text(0)) : nullptr;
}

void NameWaveView::slotSetAllNetsToZero()
{
    if (Label* label = currentLabel())
        emit setAllNetsToZero(label);
}

void NameWaveView::slotSetAllNetsToOne()
{
    if (Label* label = currentLabel())
        emit setAllNetsToOne(label);
}

void NameWaveView::slotSetLabelCp()
{
    if (Label* label = currentLabel())
        emit setCp(label);
}

void NameWaveView::slotSetLabelWalkingOne()
{
    if (Label* label = currentLabel())
        emit setWalkingOne(label);
}

void NameWaveView::slotSetLabelWalkingZero()
{
    if (Label* label = currentLabel())
        emit setWalkingZero(label);
}

void NameWaveView::slotSetNetsToInvert()
{
    if (Label* label = currentLabel())
        emit setNetsToInvert(label);
}

void NameWaveView::slotSetWaveColor()
{
    const QTreeWidgetItem* item = currentItem();
    if (!item || !m_store)
        return;
    // Only net rows have a parent, and that parent's text is the label name needed for the colour
    // key.
    const bool netRow = item->parent() != nullptr;
    const QString labelName = netRow ? item->parent()->text(0) : item->text(0);
    const QColor start = netRow ? m_store->color(labelName, item->text(0), item->text(1))
                                : m_store->color(labelName, QString(), QString());
    bool ok = false;
    const quint32 chosen = QVPrompter::getColor(this, start.rgba(), QString(), &ok);
    // Cancelling the dialog leaves the stored colours as they were.
    if (!ok)
        return;
    const QColor colour = QColor::fromRgba(chosen);
    if (netRow) {
        m_store->setColor(labelName, item->text(0), item->text(1), colour);
        return;
    }
    // Colouring a label also overwrites the colours set for its single nets: a label with 3 net
    // rows causes 4 calls, one for itself and one for each net.
    m_store->setColor(labelName, QString(), QString(), colour);
    for (int k = 0; k < item->childCount(); ++k)
        m_store->setColor(labelName, item->child(k)->text(0), item->child(k)->text(1), colour);
}

void NameWaveView::mousePressEvent(QMouseEvent* event)
{
    // mouseMoveEvent measures the drag distance from this point.
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // The base class is skipped here, so opening or closing a row changes neither the selection
    // nor the current row.
    if (item && event->button() == Qt::LeftButton && waverows::hitsExpandControl(this, event->position().toPoint())) {
        item->setExpanded(!item->isExpanded());
        event->accept();
        return;
    }
    // The base handler makes the pressed row current, also for the right button, and the menu
    // actions depend on that.
    QTreeWidget::mousePressEvent(event);
}

void NameWaveView::mouseMoveEvent(QMouseEvent* event)
{
    // With the left button down the base class never sees the move. At Qt's default drag distance
    // of 10 pixels, 6 across and 4 down (10) does nothing, while 6 and 5 (11) starts the drag.
    if (!(event->buttons() & Qt::LeftButton)) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    // Small moves with the button held change nothing, not even the selection.
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() > QApplication::startDragDistance())
        startDrag(Qt::MoveAction);
}

void NameWaveView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click that toggles nothing counts as a second press, so quick clicks on the expand
    // control each take effect.
    if (!waverows::toggleOnDoubleClick(this, event))
        mousePressEvent(event);
}

void NameWaveView::keyPressEvent(QKeyEvent* event)
{
    if (!waverows::openOrClose(this, event))
        QTreeWidget::keyPressEvent(event);
}

void NameWaveView::startDrag(Qt::DropActions)
{
    QTreeWidgetItem* item = currentItem();
    // Only label rows known to the store can be dragged; net rows stay under their label.
    if (!m_store || !item || item->parent() || !m_store->findLabel(item->text(0)))
        return;
    LabelDragData data;
    data.applicationId = m_store->applicationId;
    // The drag data are not used to find the row again on a drop within this tree; dropEvent takes
    // it from here.
    m_dragged = item;
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kLabelDragFormat), writeLabelDrag(data, false));
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data, and Qt deletes the drag object itself once it is
    // finished.
    drag->setMimeData(mime);
    drag->setPixmap(item->icon(0).pixmap(16, 16));
    drag->exec(Qt::MoveAction);
}

void NameWaveView::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag from this tree needs only the label format as its first format. One from elsewhere
    // must already resolve to a label that can be dropped here.
    const bool ours = event->source() == this;
    if (ours ? event->mimeData()->formats().value(0) == QLatin1String(kLabelDragFormat)
             : droppableLabel(m_store, event->mimeData()) != nullptr)
        event->acceptProposedAction();
    else
        event->ignore();
}

void NameWaveView::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // The selection marks the drop target: dropEvent reads the selected row instead of looking
    // under the pointer again.
    clearSelection();
    if (item) {
        item->setSelected(true);
        scrollToItem(item);
    }
    // A drag from this tree is accepted only over a label row, one from elsewhere also over net
    // rows or empty space.
    if (event->source() != this || (item && !item->parent()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool NameWaveView::moveDroppedRow(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    if (!target || target->parent() || !dragged || dragged->parent())
        return false;
    // Both positions are taken before the row moves, since moving changes them. With rows A, B, C
    // and C dropped on A, from is 2 and to is 0, and the table and store get the same pair, so
    // their order must match the rows here.
    const int from = indexOfTopLevelItem(dragged);
    const int to = indexOfTopLevelItem(target);
    if (from < 0 || to < 0)
        return false;
    const QString movedName = dragged->text(0);
    const QString targetName = target->text(0);
    waverows::moveRow(this, movedName, targetName);
    dragged->setSelected(true);
    if (m_table)
        m_table->moveColumn(from, to);
    // Also onto itself: the store's order is set again from the rows.
    if (m_store)
        m_store->moveLabel(from, to);
    // The wave view finds its rows by name, so it does not depend on the positions taken above.
    if (m_waves)
        m_waves->moveLabel(movedName, targetName);
    return true;
}

void NameWaveView::dropEvent(QDropEvent* event)
{
    if (event->source() == this) {
        // With nothing selected the target is null; moveDroppedRow then returns false and the drop
        // is not accepted.
        if (moveDroppedRow(m_dragged, selectedItems().value(0)))
            event->acceptProposedAction();
        return;
    }
    Label* label = droppableLabel(m_store, event->mimeData());
    if (!label) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    waverows::addRows(this, label, true);
    // The row is already in place, so the next slotUpdateView call is skipped.
    m_skipNextUpdate = true;
    label->inTable = true;
    label->setFlags(label->flags() & ~Qt::ItemIsEditable);
    label->inWaves = true;
    if (m_table)
        m_table->addLabelColumn(label);
    if (m_waves)
        m_waves->addLabel(label, false);
}
