// The vector table's three context menus and the commands behind them: vectors added, copied, cut,
// pasted and deleted, notations, test patterns, cell directions, a label column deleted, the
// expected data saved and restored.
#include "window/vectorview.h"

#include "window/activetestview.h"
#include "window/configbuttonwidget.h"
#include "window/datacontainer.h"
#include "window/label.h"
#include "window/namewaveview.h"
#include "window/waveview.h"
#include "notation.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

namespace {

} // namespace

// The three context menu slots call this first. Without a store or its window no menu opens;
// otherwise waitForStep has returned before the slots read the clicked position, labels and
// selection.
bool VectorView::readyForMenu() const
{
    if (!m_store || !m_store->window())
        return false;
    m_store->window()->waitForStep();
    return true;
}

// The commands find their label through the column the last menu was opened on, so menuColumn must
// be set before. They treat null as nothing to do.
Label* VectorView::menuLabel() const
{
    return labelOfColumn(menuColumn);
}

// Stops or resumes painting of table, viewport and row header together, with a full repaint on
// resuming. The calls are not counted: the first setUpdates(true) resumes painting even inside an
// outer pair, as slotDeleteVector does within slotCutVector.
void VectorView::setUpdates(bool on)
{
    verticalHeader()->setUpdatesEnabled(on);
    viewport()->setUpdatesEnabled(on);
    setUpdatesEnabled(on);
    if (on) {
        verticalHeader()->viewport()->update();
        viewport()->update();
        update();
    }
}

// ---- menus ----------------------------------------------------------------------------------------

QMenu* VectorView::buildVectorMenu(bool onRow)
{
    // A new menu for each call, which the caller deletes after exec. Off the rows only the two add
    // commands are offered.
    auto* menu = new QMenu(this);
    menu->addAction(cachedIcon("ATaddVector.png"), tr("&Add Vector"), this, &VectorView::slotAddVector);
    menu->addAction(cachedIcon("ATaddMultipleVectors.png"), tr("&Add Multiple Vectors..."), this,
                    &VectorView::slotAddMultipleVectors);
    if (onRow) {
        menu->addSeparator();
        menu->addAction(cachedIcon("ATcutVector.png"), tr("&Cut"), this, &VectorView::slotCutVector);
        menu->addAction(cachedIcon("ATcopyVector.png"), tr("&Copy"), this, &VectorView::slotCopyVector);
        menu->addAction(cachedIcon("ATpasteVector.png"), tr("&Paste"), this, &VectorView::slotPasteVector);
        menu->addAction(cachedIcon("ATdeleteVector.png"), tr("&Delete"), this, &VectorView::slotDeleteVector);
    }
    return menu;
}

QMenu* VectorView::buildLabelMenu(const Label* label)
{
    if (!m_labelMenu)
        m_labelMenu = new QMenu(this);
    QMenu* menu = m_labelMenu;
    // The one label menu is kept and refilled. clear() deletes the actions the menu owns, and the
    // title action takes its QLabel with it, so repeated openings do not pile up widgets.
    menu->clear();
    auto* title = new QLabel(QStringLiteral("<font color='black'><b>") +
                                 QStringLiteral("-- %1 --").arg(label->name().toHtmlEscaped()) +
                                 QStringLiteral("</b></font>"),
                             this);
    title->setAlignment(Qt::AlignCenter);
    auto* titleAction = new QWidgetAction(menu);
    titleAction->setDefaultWidget(title);
    menu->addAction(titleAction);
    menu->addSeparator();
    const struct {
        const char* text;
        void (VectorView::*slot)();
    } notations[] = {{"&Binary", &VectorView::slotBinaryNotation},
                     {"&Hex", &VectorView::slotHexNotation},
                     {"&Octal", &VectorView::slotOctalNotation},
                     {"&Decimal", &VectorView::slotDecimalNotation}};
    // The position in the list is compared with label->notation, while the slots store the
    // notation constants. The order of the entries must therefore follow the values of those
    // constants, or the check mark lands on the wrong line.
    for (int code = 0; code < 4; ++code) {
        QAction* action = menu->addAction(tr(notations[code].text), this, notations[code].slot);
        action->setData(code);
        action->setCheckable(true);
        action->setChecked(label->notation == code);
    }
    menu->addSeparator();
    // Offered under the same condition that setAllDirections checks again before it changes a
    // cell.
    if (label->direction == DirectionBidirectional) {
        menu->addAction(cachedIcon("ATwrite.png"), tr("&Set All Write"), this, &VectorView::slotSetAllToWrite);
        menu->addAction(cachedIcon("ATread.png"), tr("&Set All Read"), this, &VectorView::slotSetAllToRead);
        menu->addSeparator();
    }
    // Walking and counter patterns run across several nets, so a label with fewer than two gets
    // just the constants and the inversion.
    if (label->nets.size() < 2) {
        menu->addAction(cachedIcon("ATone.png"), tr("&Set to \"1\""), this, &VectorView::slotSetAllNetsToOne);
        menu->addAction(cachedIcon("ATzero.png"), tr("&Set to \"0\""), this, &VectorView::slotSetAllNetsToZero);
    } else {
        menu->addAction(cachedIcon("ATwalkingOne.png"), tr("&Set walking \"1\""), this, &VectorView::slotSetLabelWalkingOne);
        menu->addAction(cachedIcon("ATwalkingZero.png"), tr("&Set walking \"0\""), this,
                        &VectorView::slotSetLabelWalkingZero);
        menu->addAction(cachedIcon("ATcounting.png"), tr("&Set counter pattern"), this, &VectorView::slotSetLabelCp);
        menu->addAction(cachedIcon("ATone.png"), tr("&Set All to \"1\""), this, &VectorView::slotSetAllNetsToOne);
        menu->addAction(cachedIcon("ATzero.png"), tr("&Set All to \"0\""), this, &VectorView::slotSetAllNetsToZero);
    }
    menu->addAction(cachedIcon("ATinvert.png"), tr("&Invert"), this, &VectorView::slotSetNetsToInvert);
    menu->addSeparator();
    menu->addAction(cachedIcon("ATdelete.png"), tr("&Delete"), this, &VectorView::slotDeleteLabel);
    return menu;
}

// A new menu for each call, deleted by the caller. The label is read without a check once there
// are vectors, so it must not be null; slotVectorContextIIMenu returns early for a column without
// one.
QMenu* VectorView::buildCellMenu(const Label* label)
{
    auto* menu = new QMenu(this);
    menu->addAction(cachedIcon("ATaddVector.png"), tr("&Add Vector"), this, &VectorView::slotAddVector);
    if (vectorRows == 0)
        return menu;
    menu->addSeparator();
    menu->addAction(cachedIcon("ATsaveData.png"), tr("&Save Expected Data"), this, &VectorView::slotSaveExpectedData);
    QAction* reload =
        menu->addAction(cachedIcon("ATrestoreData.png"), tr("&Reload Expected Data"), this, &VectorView::slotReloadExpectedData);
    auto* window = m_store ? dynamic_cast<ActiveTestView*>(m_store->window()) : nullptr;
    // The cast gives null for a window of another class, so the entry is enabled only for an
    // ActiveTestView that holds expected data.
    reload->setEnabled(window && window->expectedData());
    menu->addSeparator();
    if (label->direction == DirectionBidirectional) {
        menu->addAction(cachedIcon("ATwrite.png"), tr("&Set All Write"), this, &VectorView::slotSetAllToWrite);
        menu->addAction(cachedIcon("ATread.png"), tr("&Set All Read"), this, &VectorView::slotSetAllToRead);
        menu->addSeparator();
    }
    // Patterns need several nets and several rows without a gap. With eight nets and rows 2, 3 and
    // 5 selected, wide is true but the rows are not contiguous, so only the constants and the
    // inversion appear. The narrow branch calls the same slots under other texts.
    const bool wide = label->nets.size() >= 2 && selectedRows.size() >= 2;
    if (wide) {
        if (selectionIsContiguous()) {
            menu->addAction(cachedIcon("ATwalkingOne.png"), tr("&Set walking \"1\""), this,
                            &VectorView::slotSetLabelWalkingOne);
            menu->addAction(cachedIcon("ATwalkingZero.png"), tr("&Set walking \"0\""), this,
                            &VectorView::slotSetLabelWalkingZero);
            menu->addAction(cachedIcon("ATcounting.png"), tr("&Set counter pattern"), this, &VectorView::slotSetLabelCp);
        }
        menu->addAction(cachedIcon("ATone.png"), tr("&Set All to \"1\""), this, &VectorView::slotSetAllNetsToOne);
        menu->addAction(cachedIcon("ATzero.png"), tr("&Set All to \"0\""), this, &VectorView::slotSetAllNetsToZero);
    } else {
        menu->addAction(cachedIcon("ATone.png"), tr("&Set to \"1\""), this, &VectorView::slotSetAllNetsToOne);
        menu->addAction(cachedIcon("ATzero.png"), tr("&Set to \"0\""), this, &VectorView::slotSetAllNetsToZero);
    }
    menu->addAction(cachedIcon("ATinvert.png"), tr("&Invert"), this, &VectorView::slotSetNetsToInvert);
    return menu;
}

void VectorView::slotVectorContextMenu(const QPoint& position)
{
    if (!readyForMenu())
        return;
    const int section = verticalHeader()->logicalIndexAt(position.y());
    // Below the last row the section is -1 and clickedRow becomes rowCount(), one past the end.
    // slotDeleteVector ignores that value, while pasteVector takes it as appending.
    clickedRow = section >= 0 ? section : rowCount();
    // A click on a row that is already selected keeps a multiple selection, so the command works
    // on all of it. Any other row becomes the only selected one; setCurrentCell comes first
    // because it changes the selection itself.
    if (section >= 0 && !selectionModel()->isRowSelected(section, QModelIndex())) {
        setCurrentCell(section, 0);
        clearSelection();
        selectRow(section);
    }
    QMenu* menu = buildVectorMenu(section >= 0);
    // exec returns only after the menu has closed, so it can be deleted right after.
    menu->exec(QCursor::pos());
    delete menu;
}

void VectorView::slotLabelContextMenu(const QPoint& position)
{
    if (!readyForMenu())
        return;
    const int column = horizontalHeader()->logicalIndexAt(position.x());
    if (column < 0)
        return;
    // Must be set before menuLabel(), which reads it.
    menuColumn = column;
    const Label* label = menuLabel();
    if (!label)
        return;
    selectedRows.clear(); // the label menu's patterns fill every vector
    buildLabelMenu(label)->exec(QCursor::pos());
}

void VectorView::slotVectorContextIIMenu(const QPoint& position)
{
    if (!readyForMenu())
        return;
    const int column = columnAt(position.x());
    if (column < 0 || !labelOfColumn(column))
        return;
    menuColumn = column;
    // The rows are gathered before the menu is built, because buildCellMenu chooses its entries by
    // them.
    collectSelectedRows();
    if (labelCount == 0)
        return;
    QMenu* menu = buildCellMenu(menuLabel());
    menu->exec(QCursor::pos());
    delete menu;
}

// Lists the selected rows in ascending order, on which selectionIsContiguous and the backward
// deletion in slotDeleteVector rely. A row counts only when it is selected as a whole, and rows
// from vectorRows on are left out.
void VectorView::collectSelectedRows()
{
    selectedRows.clear();
    for (int row = 0; row < vectorRows && row < rowCount(); ++row)
        if (selectionModel()->isRowSelected(row, QModelIndex()))
            selectedRows.append(row);
}

bool VectorView::selectionIsContiguous() const
{
    // Rows 3, 4, 5 pass; 3, 4, 6 fail at i = 2, as 6 is not 4 + 1. An empty list or a single row
    // counts as contiguous.
    for (int i = 1; i < selectedRows.size(); ++i)
        if (selectedRows[i] != selectedRows[i - 1] + 1)
            return false;
    return true;
}

// ---- notations, patterns, directions --------------------------------------------------------------

void VectorView::setNotation(int code)
{
    Label* label = menuLabel();
    if (!label)
        return;
    // The notation is held twice, in the label for the menu's check mark and for pasted cells, and
    // in each cell of the column, so both must change together.
    label->notation = code;
    for (int row = 0; row < rowCount(); ++row)
        if (VectorViewItem* c = cell(row, menuColumn))
            c->notation = code;
    refreshView();
    // Comes after the refresh, since the notation decides the length of the texts: the value of
    // four nets takes four digits in binary and one in hex.
    adjustColumnWidth(menuColumn);
}

void VectorView::slotBinaryNotation() { setNotation(notation::Binary); }
void VectorView::slotHexNotation() { setNotation(notation::Hexadecimal); }
void VectorView::slotOctalNotation() { setNotation(notation::Octal); }
void VectorView::slotDecimalNotation() { setNotation(notation::Decimal); }

void VectorView::slotSetLabelWalkingOne()
{
    // This and the five pattern commands below only emit a signal with the label; the net values
    // are not changed here.
    if (Label* label = menuLabel())
        emit setWalkingOne(label);
}

void VectorView::slotSetLabelWalkingZero()
{
    if (Label* label = menuLabel())
        emit setWalkingZero(label);
}

void VectorView::slotSetLabelCp()
{
    if (Label* label = menuLabel())
        emit setCp(label);
}

void VectorView::slotSetAllNetsToOne()
{
    if (Label* label = menuLabel())
        emit setAllNetsToOne(label);
}

void VectorView::slotSetAllNetsToZero()
{
    if (Label* label = menuLabel())
        emit setAllNetsToZero(label);
}

void VectorView::slotSetNetsToInvert()
{
    if (Label* label = menuLabel())
        emit setNetsToInvert(label);
}

void VectorView::setCellDirection(int row, int column, int direction)
{
    VectorViewItem* c = cell(row, column);
    if (!c)
        return;
    c->direction = direction;
    // Direction 1 gets the write picture and any other value the read picture; the calls in these
    // commands pass only 1 and 2.
    c->setIcon(QIcon(cachedImage(direction == 1 ? QStringLiteral("vector_write") : QStringLiteral("vector_read"),
                                 direction == 1 ? QStringLiteral("ATwrite.png") : QStringLiteral("ATread.png"))));
}

void VectorView::setAllDirections(int direction)
{
    const Label* label = menuLabel();
    if (!label || !label->inTable || label->direction != DirectionBidirectional || !m_store)
        return;
    // Runs over all vectors of the store, whatever rows are selected. Rows without a cell are
    // passed over by setCellDirection.
    for (int row = 0; row < m_store->vectorCount(); ++row) {
        setCellDirection(row, menuColumn, direction);
        viewport()->update(visualRect(model()->index(row, menuColumn)));
    }
}

void VectorView::slotSetAllToWrite() { setAllDirections(1); }
void VectorView::slotSetAllToRead() { setAllDirections(2); }

// ---- vectors --------------------------------------------------------------------------------------

void VectorView::slotAddVector()
{
    if (!m_store)
        return;
    m_store->slotAddVector();
    adjustColumnWidths();
}

void VectorView::addMultipleVectors(int count)
{
    if (!m_store)
        return;
    // All at once: one report, one refresh of the table, however many vectors are asked for.
    setUpdates(false);
    // A count of zero or less adds nothing, but painting is still resumed below.
    if (count > 0)
        m_store->addVectors(count);
    setUpdates(true);
}

void VectorView::slotAddMultipleVectors()
{
    AddVectorsDialog dialog(this);
    // Registered before exec, which returns only when the dialog is closed. Without the help
    // service the dialog opens all the same.
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Zudo"), QStringLiteral("AddVectorsDialog"), &dialog);
    if (dialog.exec() == QDialog::Accepted)
        addMultipleVectors(dialog.numberOfVectors());
    adjustColumnWidths();
}

// Fills the clipboard with one entry per existing cell, not per row. vectorIndex says which copied
// row an entry belongs to, counted from 0 without gaps: selected rows 4 and 7 become 0 and 1.
void VectorView::slotCopyVector()
{
    clipboard.clear();
    collectSelectedRows();
    clipVectorCount = static_cast<int>(selectedRows.size());
    const auto copyRow = [&](int row, int k) {
        for (int column = 0; column < columnCount(); ++column) {
            const VectorViewItem* c = cell(row, column);
            if (!c)
                continue;
            ClipBoardVectorItem entry;
            entry.value = c->cellText();
            entry.direction = c->direction;
            entry.column = column;
            entry.vectorIndex = k;
            // Beside the cell's text the value of each net is kept, in the order of the label's
            // nets, because pasteVector writes the store from these and not from the text.
            if (const Label* label = labelOfColumn(column))
                for (const AtNet* net : label->nets)
                    entry.bits.append(QLatin1Char(net->value(row)));
            clipboard.append(entry);
        }
    };
    // With fewer than two selected rows the clicked row is copied. clipVectorCount is then 0 or 1,
    // which slotPasteVector takes as a single vector.
    if (selectedRows.size() < 2) {
        copyRow(clickedRow, 0);
        return;
    }
    int k = -1;
    for (int row : std::as_const(selectedRows))
        copyRow(row, ++k);
}

void VectorView::slotCutVector()
{
    setUpdates(false);
    // Copying must come first, as both steps read the selection and the deletion removes the rows
    // and their values.
    slotCopyVector();
    slotDeleteVector();
    setUpdates(true);
}

void VectorView::pasteVector(int k, bool oneVector)
{
    // Copied vector k goes k rows below the clicked one, which keeps their order: three vectors
    // pasted at row 5 fill 5, 6 and 7, and the old row 5 ends up at 8. A row equal to rowCount()
    // appends.
    const int row = clickedRow + k;
    if (row < 0 || row > rowCount() || !m_store)
        return;
    // The table row and the store's vector go in at the same place, so the vectors below it move
    // down with their values.
    insertRow(row);
    m_store->insertVector(row);
    // Stays set for all setNetValues calls of this row and is cleared after the loop, so no return
    // may come in between.
    m_store->batch = true;
    for (const ClipBoardVectorItem& entry : std::as_const(clipboard)) {
        if (!oneVector && entry.vectorIndex != k)
            continue;
        // An entry finds its label by column number. If columns were removed since the copy, it
        // goes to the label that stands there now, and the net count is checked before values are
        // written.
        Label* label = labelOfColumn(entry.column);
        VectorViewItem* c = cell(row, entry.column);
        // A freshly inserted row has no items, so the cell is made here; setItem hands it over to
        // the table.
        if (!c) {
            c = new VectorViewItem(label ? label->notation : 0);
            setItem(row, entry.column, c);
        }
        c->setCellText(entry.value);
        c->direction = entry.direction;
        if (label && label->direction == DirectionBidirectional) {
            // In a bidirectional column a cell copied without a direction (0) becomes a read cell.
            // Columns of other labels show no direction picture.
            if (c->direction == 0 || c->direction == 2)
                setCellDirection(row, entry.column, 2);
            else if (c->direction == 1)
                setCellDirection(row, entry.column, 1);
            else
                c->setIcon(QIcon());
        } else {
            c->setIcon(QIcon());
        }
        // The copied values go back only when the label still has as many nets.
        if (label && entry.bits.size() == label->nets.size())
            m_store->setNetValues(label, row, entry.bits);
    }
    m_store->batch = false;
    const int current = m_store->currentVector();
    // The insertion has shifted the rows below, so every row header is written anew, and the
    // inserted row gets its missing header item. The current vector was asked for after
    // insertVector, so the arrow goes by the store's new numbering.
    for (int r = 0; r < rowCount(); ++r) {
        auto* header = verticalHeaderItem(r);
        if (!header) {
            header = new QTableWidgetItem;
            setVerticalHeaderItem(r, header);
        }
        header->setText(rowHeaderText(r));
        header->setIcon(QIcon(cachedImage(r == current ? QStringLiteral("vector_arrow") : QStringLiteral("vector_black"),
                                          r == current ? QStringLiteral("ATvectorArrow.png")
                                                       : QStringLiteral("ATvectorBlack.png"))));
    }
}

void VectorView::slotPasteVector()
{
    if (clipboard.isEmpty())
        return;
    setUpdates(false);
    if (clipVectorCount < 2) {
        pasteVector(0, true);
    } else {
        // Ascending order matters: each row is inserted directly below the one before, at a
        // position that exists by then.
        for (int k = 0; k < clipVectorCount; ++k)
            pasteVector(k, false);
    }
    refreshView();
    setUpdates(true);
}

void VectorView::slotDeleteVector()
{
    if (!m_store)
        return;
    setUpdates(false);
    collectSelectedRows();
    bool deleted = false;
    // Store vector, table row and vectorRows go down together for each row, or the row numbers
    // would no longer fit the store's vectors.
    const auto deleteRow = [&](int row) {
        m_store->batch = true;
        m_store->deleteVector(row);
        m_store->batch = false;
        removeRow(row);
        vectorRows -= 1;
        deleted = true;
    };
    if (selectedRows.size() >= 2) {
        // From the last row to the first, so that the numbers still to come stay valid. For rows 2
        // and 5, deleting 2 first would turn 5 into 4.
        for (auto it = selectedRows.crbegin(); it != selectedRows.crend(); ++it)
            deleteRow(*it);
    } else if (clickedRow >= 0 && clickedRow < rowCount()) {
        deleteRow(clickedRow);
    }
    // Table and waves are refreshed once after the last deletion, and not at all when no row was
    // removed.
    if (deleted) {
        refreshView();
        if (m_waves)
            m_waves->slotUpdateView(2);
    }
    setUpdates(true);
}

void VectorView::slotDeleteLabel()
{
    // Fetched before the column goes, since menuColumn names the next column or none afterwards.
    Label* label = menuLabel();
    if (!label || !m_store)
        return;
    // The label is not destroyed: it leaves the table, becomes editable and moves to the end of
    // the store.
    label->inTable = false;
    label->setFlags(label->flags() | Qt::ItemIsEditable);
    removeColumn(menuColumn);
    m_store->moveLabelToEnd(label);
    // With the last column the vectors go too; table, store and vectorRows must all be set to
    // zero.
    if (columnCount() == 0) {
        setRowCount(0);
        m_store->setVectorCount(0);
        vectorRows = 0;
    }
    const auto takeRow = [&](QTreeWidget* view) {
        if (!view)
            return;
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            if (view->topLevelItem(i)->text(0) == label->name()) {
                // takeTopLevelItem hands the item to the caller, so it has to be deleted here. The
                // loop ends at once, as the indices behind it have shifted.
                delete view->takeTopLevelItem(i);
                break;
            }
    };
    takeRow(m_waves);
    takeRow(m_names);
    label->inWaves = false;
    // Emitted last, when table, trees and the label's flags agree, so that receivers find the
    // finished state.
    emit m_store->dataChanged(0);
}

void VectorView::slotSaveExpectedData()
{
    // Does nothing without a store or when its window is not an ActiveTestView.
    if (auto* window = m_store ? dynamic_cast<ActiveTestView*>(m_store->window()) : nullptr)
        window->saveDataContainer();
}

void VectorView::slotReloadExpectedData()
{
    if (auto* window = m_store ? dynamic_cast<ActiveTestView*>(m_store->window()) : nullptr)
        window->reloadExpectedData();
}
