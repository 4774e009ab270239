/*
 * Draws a store's vectors as table rows and its shown labels as columns, and carries edits, label
 * drops and column moves back to the store. A column knows its label by the header text, which
 * must stay equal to the label's text(0), or lookups and refreshes miss the column. Store changes
 * arrive in slotUpdateView as a reason code and mostly end in refreshView, which rewrites the
 * cells. Typed text takes the other way, from the delegate through commitText to the store's
 * setNetValues. Column j has to stay the store's label j, so dropping or dragging a column
 * reorders the store's labels too.
 */
#include "vectorview.h"

#include "datacontainer.h"
#include "label.h"
#include "labeldrag.h"
#include "namewaveview.h"
#include "waveview.h"
#include "smallwidgets.h"
#include "../notation.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

namespace {

QIcon vectorIcon(bool current)
{
    return current ? QIcon(cachedImage(QStringLiteral("vector_arrow"), QStringLiteral("ATvectorArrow.png")))
                   : QIcon(cachedImage(QStringLiteral("vector_black"), QStringLiteral("ATvectorBlack.png")));
}

// Any direction other than 1 or 2 gives a null icon, so setting the result on a cell also removes
// an icon it had.
QIcon directionIcon(int direction)
{
    if (direction == 1)
        return QIcon(cachedImage(QStringLiteral("vector_write"), QStringLiteral("ATwrite.png")));
    if (direction == 2)
        return QIcon(cachedImage(QStringLiteral("vector_read"), QStringLiteral("ATread.png")));
    return QIcon();
}

// fromNotation reports failure through the same string that otherwise carries the bits, so its
// result has to be compared with the three error texts before it is used as net values.
bool isError(const QString& bits)
{
    return bits == QLatin1String(notation::kErrorRange) || bits == QLatin1String(notation::kErrorNotation) ||
           bits == QLatin1String(notation::kErrorChar);
}

} // namespace

// ---- cells ----------------------------------------------------------------------------------------

VectorViewItem::VectorViewItem(int notationCode) : QTableWidgetItem(QTableWidgetItem::UserType), notation(notationCode)
{
    setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void VectorViewItem::setCellText(const QString& text)
{
    // The member is set before setData, because setData raises the table's change signal and
    // whatever reacts to it reads the text through cellText().
    m_cellText = text;
    setData(Qt::UserRole, text); // the delegate draws it; the display text stays empty
}

// ---- table ----------------------------------------------------------------------------------------

VectorView::VectorView(QWidget* parent, const char* name) : QTableWidget(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // The substitutes are fixed-pitch faces too, so the characters of a column still line up where
    // Lucida Console is not installed.
    QFont::insertSubstitutions(QStringLiteral("Lucida Console"),
                               {QStringLiteral("Courier New"), QStringLiteral("Courier"), QStringLiteral("monospace")});
    QFont font(QStringLiteral("Lucida Console"), 8);
    viewport()->setFont(font);
    setFont(font);
    horizontalHeader()->setSectionsMovable(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAcceptDrops(true);
    setMouseTracking(true);
    // Mouse events of a header or of the table reach the viewport widget inside it, so the filter
    // sits on the three viewports and eventFilter tells them apart by the object it is given.
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->installEventFilter(this);
    viewport()->installEventFilter(this);
    setItemDelegate(new VectorViewDelegate(this));
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &VectorView::horizontalHeaderIndexChanged);
    // QWidget::setStyle does not take ownership of the style; parenting it to the header gives it
    // the header's lifetime.
    auto* rowStyle = new CustomStyleHeaderVectorView(this);
    rowStyle->setParent(verticalHeader());
    verticalHeader()->setStyle(rowStyle);
    new ViewTip(this);
}

VectorView::~VectorView() = default;

// The menu signals of the table, each carrying a label, are wired straight to the store's slots.
// The pointer is kept even when null, and then nothing is connected.
void VectorView::setDataContainer(DataContainer* store)
{
    m_store = store;
    if (!store)
        return;
    connect(this, &VectorView::setAllNetsToZero, store, &DataContainer::slotSetAllNetsToZero);
    connect(this, &VectorView::setAllNetsToOne, store, &DataContainer::slotSetAllNetsToOne);
    connect(this, &VectorView::setCp, store, &DataContainer::slotSetLabelCp);
    connect(this, &VectorView::setWalkingZero, store, &DataContainer::slotSetLabelWalkingZero);
    connect(this, &VectorView::setWalkingOne, store, &DataContainer::slotSetLabelWalkingOne);
    connect(this, &VectorView::setNetsToInvert, store, &DataContainer::slotSetNetsToInvert);
}

QString VectorView::rowHeaderText(int row)
{
    // Row 0 gives "0001" and row 11 gives "0012"; a number with more than four digits is written
    // in full, so row 12344 gives "12345".
    return QStringLiteral("%1").arg(row + 1, 4, 10, QLatin1Char('0'));
}

Label* VectorView::labelOfColumn(int column) const
{
    const QTableWidgetItem* header = horizontalHeaderItem(column);
    // The lookup goes by the header's text and not by the column index, so a column without a
    // header item has no label.
    return m_store && header ? m_store->findLabel(header->text()) : nullptr;
}

VectorViewItem* VectorView::cell(int row, int column) const
{
    // A cell that was never filled, or that holds a plain QTableWidgetItem, comes back as null, so
    // callers have to test the result.
    return dynamic_cast<VectorViewItem*>(item(row, column));
}

QString VectorView::cellValue(const Label* label, int row) const
{
    QString bits;
    // One character per net in the order of label->nets. Nets holding 1, 0, 1 and 1 in this row
    // give "1011", which binary notation shows unchanged and the others convert.
    for (const AtNet* net : label->nets)
        bits.append(QLatin1Char(net->value(row)));
    return label->notation == notation::Binary ? bits : notation::toNotation(bits, label->notation);
}

void VectorView::setHeaderOfLabel(int column, const Label* label)
{
    auto* header = new QTableWidgetItem(QIcon(labelIcon(label->direction)), label->text(0));
    // A long label name that its column or the table's edge cuts reads whole as the title's tip.
    header->setToolTip(label->text(0));
    setHorizontalHeaderItem(column, header);
}

// Applies one kind of store change to the table. Reasons 0 and 1 also empty the clipboard, 2 takes
// a row away, 3 adds rows, 4 and 5 rewrite the cells, and 6 only adopts the store's vector count.
// Other codes are ignored.
void VectorView::slotUpdateView(int reason)
{
    if (!m_store)
        return;
    const int vectors = m_store->vectorCount();
    const int labels = static_cast<int>(m_store->labels().size());
    switch (reason) {
    case 0:
        clipboard.clear();
        clipVectorCount = 0;
        refreshView();
        viewport()->repaint();
        labelCount = labels;
        break;
    case 1:
        labelCount = labels;
        clipboard.clear();
        clipVectorCount = 0;
        break;
    case 2:
        // The current row goes; without a current row it is the last one. vectorRows is lowered
        // before the refresh because it bounds the rows refreshView walks.
        removeRow(currentRow() >= 0 ? currentRow() : rowCount() - 1);
        vectorRows -= 1;
        refreshView();
        break;
    case 3:
        // Only the missing rows are appended: with vectorRows 3 and 5 vectors in the store, the
        // loop inserts two. The rows must exist before refreshView, which creates cells but no
        // rows.
        for (int i = vectorRows; i < vectors; ++i)
            insertRow(rowCount());
        vectorRows = vectors;
        refreshView();
        viewport()->update();
        break;
    case 4: refreshView(); break;
    case 5:
        refreshView();
        viewport()->update();
        break;
    case 6: vectorRows = vectors; break;
    default: break;
    }
}

// Brings row headers, cell texts and direction icons in line with the store. It does nothing while
// the store is loading. Missing header items and cells are created on the way, so freshly inserted
// rows and columns need no preparation.
void VectorView::refreshView()
{
    if (!m_store || m_store->loading)
        return;
    // Painting is held back until all cells are written; each way out after this point has to
    // switch it on again.
    setUpdatesEnabled(false);
    labelCount = static_cast<int>(m_store->labels().size());
    const int current = m_store->currentVector();
    // The columns of every shown label, looked up once: a column shows the label its header names.
    QList<QPair<int, Label*>> shown;
    for (Label* label : m_store->labels()) {
        if (!label->inTable)
            continue;
        for (int column = 0; column < columnCount(); ++column) {
            const QTableWidgetItem* columnHeader = horizontalHeaderItem(column);
            if (columnHeader && columnHeader->text() == label->text(0))
                shown.append({column, label});
        }
    }
    const QIcon arrow = vectorIcon(true);
    const QIcon black = vectorIcon(false);
    // Both limits count: vectorRows is the number of vectors the table believes in, rowCount() the
    // rows it has, and the two can differ between a store change and its handling.
    for (int row = 0; row < vectorRows && row < rowCount(); ++row) {
        auto* header = verticalHeaderItem(row);
        if (!header) {
            header = new QTableWidgetItem;
            setVerticalHeaderItem(row, header);
        }
        header->setText(rowHeaderText(row));
        header->setIcon(row == current ? arrow : black);
        for (const auto& [column, label] : std::as_const(shown)) {
            VectorViewItem* c = cell(row, column);
            if (!c) {
                c = new VectorViewItem(label->notation);
                setItem(row, column, c);
            }
            const QString text = cellValue(label, row);
            // Writing only changed texts spares the change signal that setCellText raises for each
            // cell.
            if (text != c->cellText())
                c->setCellText(text);
            if (label->direction == DirectionBidirectional) {
                // A bidirectional cell without a direction becomes read (2); one already set to
                // write (1) keeps it. The direction lives in the cell, so a refresh must not reset
                // it.
                if (c->direction == 0 || c->direction == 2)
                    c->direction = 2;
                c->setIcon(directionIcon(c->direction));
            } else if (!c->icon().isNull()) {
                c->setIcon(QIcon());
            }
        }
    }
    setUpdatesEnabled(true);
    viewport()->update();
}

// Appends a column for the label and moves the label to the same index in the store. The header
// has to be in place and inTable set before refreshView, since it fills only columns whose header
// names a label marked as shown.
void VectorView::addLabelColumn(Label* label)
{
    if (!label || !m_store)
        return;
    const int column = columnCount();
    insertColumn(column);
    setHeaderOfLabel(column, label);
    m_store->moveLabel(label, column);
    label->inTable = true;
    if (vectorRows > 0) {
        label->appendVectors(vectorRows);
        refreshView();
    }
    // The width is taken after the refresh because it measures the cell in row 0, which the
    // refresh creates.
    adjustColumnWidth(column);
    emit m_store->dataChanged(1);
}

void VectorView::adjustColumnWidth(int column)
{
    // The wider of title and first cell wins, each with room for its icon and margins. A title of
    // 60 pixels and a text of 70 give max(87, 95) = 95. Only row 0 is measured; without a cell
    // there the title alone decides.
    const QTableWidgetItem* header = horizontalHeaderItem(column);
    const int headerWidth = QFontMetrics(horizontalHeader()->font()).horizontalAdvance(header ? header->text() : QString()) + 27;
    const VectorViewItem* first = cell(0, column);
    const int cellWidth = first ? QFontMetrics(viewport()->font()).horizontalAdvance(first->cellText()) + 25 : 0;
    setColumnWidth(column, std::max(headerWidth, cellWidth));
}

void VectorView::adjustColumnWidths()
{
    for (int column = 0; column < columnCount(); ++column)
        adjustColumnWidth(column);
}

void VectorView::clearCompareMarks()
{
    if (!m_store)
        return;
    m_store->batch = true;
    for (int column = 0; column < columnCount(); ++column) {
        const Label* label = labelOfColumn(column);
        if (!label) {
            m_store->batch = false;
            return;
        }
        if (!label->inTable)
            continue;
        for (int row = 0; row < rowCount(); ++row)
            if (VectorViewItem* c = cell(row, column))
                c->clearMismatches();
    }
    m_store->batch = false;
    emit m_store->dataChanged(4);
}

// Retitles the columns of labels on the renamed board and reports whether any title changed. Only
// headers are written here; the old header text serves as the key to find each label, so it must
// still be the name the store knows at this point.
bool VectorView::renameBoard(const QString& oldBoard, const QString& newBoard)
{
    if (!m_store || columnCount() == 0)
        return false;
    bool changed = false;
    for (int column = 0; column < columnCount(); ++column) {
        QTableWidgetItem* header = horizontalHeaderItem(column);
        const Label* label = header ? m_store->findLabelOnBoard(header->text(), oldBoard) : nullptr;
        if (!label)
            continue;
        const QString renamed = label->nameAfterBoardRename(oldBoard, newBoard);
        if (renamed != header->text()) {
            header->setText(renamed);
            changed = true;
        }
    }
    if (changed)
        adjustColumnWidths();
    return changed;
}

bool VectorView::removeBoard(const QString& board)
{
    if (!m_store || columnCount() == 0)
        return false;
    bool changed = false;
    // The index advances only when the column stays. After column 1 is removed the former column 2
    // sits at index 1 and has to be looked at next.
    for (int column = 0; column < columnCount();) {
        const QTableWidgetItem* header = horizontalHeaderItem(column);
        bool all = false;
        // A column goes only if the label was found and the lookup also set all; otherwise the
        // column stays.
        if (header && m_store->findLabelOnBoard(header->text(), board, all) && all) {
            removeColumn(column);
            changed = true;
            continue;
        }
        ++column;
    }
    if (changed)
        adjustColumnWidths();
    return changed;
}

bool VectorView::commitText(int row, int column, const QString& text, bool accept)
{
    Label* label = labelOfColumn(column);
    if (!label || !m_store)
        return false;
    const int width = static_cast<int>(label->nets.size());
    const QString bits = notation::fromNotation(text, label->notation, width);
    // The length check keeps a value that does not give exactly one character per net out of the
    // store.
    if (isError(bits) || bits.size() != width)
        return false;
    m_store->setNetValues(label, row, bits);
    // The cell gets the value converted back from the bits rather than the typed text, so it reads
    // as a refresh would write it. With accept false only the store changes here.
    if (accept)
        if (VectorViewItem* c = cell(row, column))
            c->setCellText(label->notation == notation::Binary ? bits : notation::toNotation(bits, label->notation));
    return true;
}

void VectorView::setLabelHeaders(const QString& rowText, const QString& labelName, int row, int column)
{
    Label* label = m_store ? m_store->findLabel(labelName) : nullptr;
    if (!label || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    setHeaderOfLabel(column, label);
    auto* header = verticalHeaderItem(row);
    if (!header) {
        header = new QTableWidgetItem;
        setVerticalHeaderItem(row, header);
    }
    header->setText(rowText);
    // The inTable test lets this run again for the same label, as for further cells of one column,
    // without adding the label to the waves and names a second time.
    if (!label->inTable) {
        if (m_waves)
            m_waves->addLabel(label);
        if (m_names)
            m_names->addLabel(label);
    }
    label->inTable = true;
    label->setFlags(label->flags() & ~Qt::ItemIsEditable); // its name can no longer be edited
}

void VectorView::setCellValue(const QString& labelName, const QString& bits, int direction, int row, int column)
{
    Label* label = m_store ? m_store->findLabel(labelName) : nullptr;
    if (!label || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    VectorViewItem* c = cell(row, column);
    if (!c) {
        c = new VectorViewItem(label->notation);
        setItem(row, column, c);
    }
    // The bits are converted for display only; the store receives them as given.
    c->setCellText(label->notation == notation::Binary ? bits : notation::toNotation(bits, label->notation));
    m_store->setNetValues(label, row, bits);
    c->direction = direction;
    if (direction == 1 || direction == 2)
        c->setIcon(directionIcon(direction));
}

void VectorView::cellClicked(int row, int column, int button, const QPoint& position)
{
    if (rowCount() == 0)
        return;
    const Label* label = labelOfColumn(column);
    if (!label)
        return;
    if (button == Qt::LeftButton) {
        const int left = columnViewportPosition(column) + horizontalOffset();
        // Only the first 16 pixels of the cell react. Scrolled by 200, with the column at viewport
        // x 40, a click at viewport x 50 arrives as 250; left is 240, the distance 10, and the
        // cell switches.
        if (label->direction == DirectionBidirectional && label->inTable && position.x() - left <= 16) {
            toggleCellDirection(row, column);
            viewport()->update(visualRect(model()->index(row, column)));
        }
    }
}

void VectorView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class finishes its selection handling first. The scroll offsets are then added
    // because cellClicked expects contents coordinates, and clicks outside the cells are dropped.
    QTableWidget::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    const int column = columnAt(at.x());
    if (row >= 0 && column >= 0)
        cellClicked(row, column, event->button(), at + QPoint(horizontalOffset(), verticalOffset()));
}

void VectorView::commitCell(int row, int column, bool accept, bool)
{
    if (const VectorViewItem* c = cell(row, column))
        commitText(row, column, c->cellText(), accept);
}

void VectorView::toggleCellDirection(int row, int column)
{
    VectorViewItem* c = cell(row, column);
    if (!c)
        return;
    // Read (2) becomes write (1); write and a cell with no direction both become read.
    c->direction = c->direction == 2 ? 1 : 2;
    c->setIcon(directionIcon(c->direction));
}

void VectorView::moveColumn(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= columnCount() || to >= columnCount())
        return;
    const int width = columnWidth(from);
    QTableWidgetItem* header = takeHorizontalHeaderItem(from);
    QList<QTableWidgetItem*> cells;
    cells.reserve(rowCount());
    // Header and cells are taken out before removeColumn, which deletes the items it finds. Empty
    // cells come out as null and are put back as empty.
    for (int row = 0; row < rowCount(); ++row)
        cells.append(takeItem(row, from));
    removeColumn(from);
    // The target is the index after the move. Of five columns, moving 1 to 3 leaves four after the
    // removal, and inserting at 3 makes it the fourth column of five again.
    insertColumn(to);
    setHorizontalHeaderItem(to, header);
    for (int row = 0; row < cells.size(); ++row)
        setItem(row, to, cells[row]);
    setColumnWidth(to, width);
}

void VectorView::horizontalHeaderIndexChanged(int, int from, int to)
{
    // The header moved only its section; the columns themselves move, so that column j stays the
    // store's label j for everything that walks the columns.
    {
        // Moving the section back would emit sectionMoved and enter this slot again; the blocker
        // prevents that. Since each move is undone on the header, visual and logical indexes
        // agree, and from and to can serve as column indexes.
        const QSignalBlocker block(horizontalHeader());
        horizontalHeader()->moveSection(to, from);
    }
    moveColumn(from, to);
    viewport()->update();
    if (!m_store)
        return;
    const QList<Label*>& labels = m_store->labels();
    // Both names are read before the store moves the label, because labels refers to the store's
    // own list, whose positions change with the move.
    const QString moved = from >= 0 && from < labels.size() ? labels[from]->name() : QString();
    const QString target = to >= 0 && to < labels.size() ? labels[to]->name() : QString();
    m_store->moveLabel(from, to);
    if (m_waves)
        m_waves->moveLabel(moved, target);
    if (m_names)
        m_names->moveLabel(moved, target);
}

bool VectorView::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && object == horizontalHeader()->viewport()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const int x = mouse->position().toPoint().x();
            const int d = horizontalHeader()->logicalIndexAt(x);
            // Probing four pixels to each side finds a nearby column border. With a border at x
            // 100 between columns 0 and 1, a double click at 98 finds column 1 on the right and
            // fits column 0; at 102 it finds column 0 on the left and fits that one too.
            const int e = horizontalHeader()->logicalIndexAt(x + 4);
            const int l = horizontalHeader()->logicalIndexAt(x - 4);
            if (d >= 0) {
                const int vd = horizontalHeader()->visualIndex(d);
                const int ve = e >= 0 ? horizontalHeader()->visualIndex(e) : -1;
                const int vl = l >= 0 ? horizontalHeader()->visualIndex(l) : -1;
                // No section to the right means the click is at the right edge of the last column,
                // which is then fitted.
                if ((ve >= 0 && ve > vd) || e == -1) {
                    adjustColumnWidth(d);
                    return true;
                }
                if (ve >= 0 && ve <= vd && vl >= 0 && vl < vd) {
                    adjustColumnWidth(l);
                    return true;
                }
            }
        }
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
        (object == horizontalHeader()->viewport() || object == verticalHeader()->viewport())) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (object == horizontalHeader()->viewport())
            slotLabelContextMenu(at);
        else
            slotVectorContextMenu(at);
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && object == viewport() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && labelCount != 0) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const int row = rowAt(at.y());
        // A right press on the current row keeps the selection, so a menu can act on several rows.
        // On another row, the short switch to single selection makes selectRow replace the
        // selection with that row alone.
        if (row >= 0 && row != currentRow()) {
            setSelectionMode(QAbstractItemView::SingleSelection);
            selectRow(row);
            setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
        slotVectorContextIIMenu(at);
        return true;
    }
    if (object == verticalHeader()->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The row the vector menu and the commands work on; an unselected row becomes the selection.
        const int section = verticalHeader()->logicalIndexAt(static_cast<QMouseEvent*>(event)->position().toPoint().y());
        // A click below the last row sets clickedRow to rowCount(), one past the last valid row,
        // so it must not be used as a row index unchecked.
        clickedRow = section >= 0 ? section : rowCount();
        if (section >= 0 && !selectionModel()->isRowSelected(section, QModelIndex())) {
            setCurrentCell(section, 0);
            clearSelection();
            selectRow(section);
        }
    }
    return QTableWidget::eventFilter(object, event);
}

Label* VectorView::droppableLabel(const QMimeData* mime) const
{
    return ::droppableLabel(m_store, mime);
}

void VectorView::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppableLabel(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Repeats the test made on entering. The base handler is not called, since it judges a drag by the
// table's own item formats and not by labels.
void VectorView::dragMoveEvent(QDragMoveEvent* event)
{
    if (droppableLabel(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VectorView::dropEvent(QDropEvent* event)
{
    Label* label = droppableLabel(event->mimeData());
    if (!label) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The wave rows first: the column's change report then finds the label in the waves already.
    if (m_waves)
        m_waves->addLabel(label);
    if (m_names)
        m_names->addLabel(label);
    addLabelColumn(label);
    label->setFlags(label->flags() & ~Qt::ItemIsEditable); // its name can no longer be edited
}

// ---- delegate -------------------------------------------------------------------------------------

VectorViewDelegate::VectorViewDelegate(VectorView* view) : QStyledItemDelegate(view), m_view(view) {}

// Returning null keeps the cell from being edited, which is the case without a store or without a
// window to wait on.
QWidget* VectorViewDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    DataContainer* store = m_view->dataContainer();
    if (!store || !store->window())
        return nullptr;
    store->window()->waitForStep();
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    if (const VectorViewItem* c = m_view->cell(index.row(), index.column()))
        editor->setText(c->cellText());
    editor->installEventFilter(const_cast<VectorViewDelegate*>(this));
    return editor;
}

// Writes through commitText instead of the model, so a typed text that does not convert leaves
// store and cell as they were.
void VectorViewDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        m_view->commitText(index.row(), index.column(), line->text(), true);
}

bool VectorViewDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Escape closes the editor without handing its text over; a valid typed value is still stored.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (auto* line = qobject_cast<QLineEdit*>(object)) {
            // The filter is handed only the editor, so the edited cell is taken from the view's
            // current index. This runs before the base filter, which closes the editor on Escape.
            const QModelIndex index = m_view->currentIndex();
            m_view->commitText(index.row(), index.column(), line->text(), false);
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void VectorViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base class paints background, selection and icon; the item's display text is empty, so
    // the characters are added on top below.
    QStyledItemDelegate::paint(painter, option, index);
    const VectorViewItem* c = m_view->cell(index.row(), index.column());
    if (!c)
        return;
    const bool selected = (option.state & QStyle::State_Selected) && m_view->hasFocus();
    const QColor pen = selected ? Qt::white : Qt::black;
    const QString text = c->cellText();
    const QFontMetrics metrics(painter->font());
    const int h = metrics.height();
    const int y = option.rect.top() + (option.rect.height() - h + 1) / 2;
    // The text starts 20 pixels in, clear of the direction icon. In a cell starting at x 100 with
    // characters 7 wide, the third is drawn at 120 + 14 = 134.
    int x = option.rect.left() + 20;
    painter->save();
    for (int k = 0; k < text.size(); ++k) {
        const int w = metrics.horizontalAdvance(text.at(k));
        const QRect box(x, y, w, h);
        // Mismatch positions count characters of the displayed text, not pixels or nets. A hit
        // gets a yellow box, with red characters in binary notation and the normal pen in the
        // others.
        if (c->mismatches.contains(k)) {
            painter->fillRect(box, QColor(255, 255, 0));
            painter->setPen(c->notation == notation::Binary ? QColor(255, 64, 64) : pen);
        } else {
            painter->setPen(pen);
        }
        painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter, text.at(k));
        x += w;
    }
    painter->restore();
}
