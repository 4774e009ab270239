// The vector table's menus and commands in the test window of tests/data/zudo_window_project.xml:
// entries by place and label, copy and paste of vectors, patterns by menu, directions, column
// deletion and the add-vectors dialog. Menus and the dialog run as the user opens them; a timer
// chooses the entry.
#include "zudotestsupport.h"

#include "notation.h"
#include "window/activetestview.h"
#include "window/configbuttonwidget.h"
#include "window/label.h"
#include "window/testview.h"
#include "window/vectorview.h"
#include "window/waveview.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <functional>

namespace zudo {
namespace {

// Separators and entries without text are left out, so an index into the result can be smaller
// than the same entry's index in menu->actions(). The ampersands of the shortcut letters stay in
// the texts and belong in the expected lists.
QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator() && !action->text().isEmpty())
            texts.append(action->text());
    return texts;
}

// Tests set clickedRow, menuColumn and selectedRows on the table directly where a slot would
// otherwise need a real click first. After SetUp, DATA_B1 (three nets) is column 0 and MIX (two
// nets) column 1; SPARE gets column 2 only when a test selects it. The store starts with 20
// vectors, and DATA_B1 counts in binary from the top: row 2 shows 010, row 5 shows 101.
class VectorCommandsTest : public ZudoTest {
protected:
    void SetUp() override
    {
        ZudoTest::SetUp();
        open(true, "zudo_window_project.xml");
        window = std::make_unique<ActiveTestView>(nullptr, pi.get(), "Zudo", false);
        window->setApplicationId(QStringLiteral("A1"));
        window->initFromRecord();
        // Both pointers are borrowed from the window and are valid only until TearDown resets it.
        table = window->testView()->vectorView();
        store = window->dataContainer();
    }
    void TearDown() override
    {
        // The window was built on the plain pointer from pi.get(), so it has to go before the base
        // fixture is torn down.
        window.reset();
        ZudoTest::TearDown();
    }
    // Opens a menu through open() and chooses the entry with that text once it is up.
    void choose(const QString& entry, const std::function<void()>& open)
    {
        // The timer's lambda holds found and entry by reference, so open() must not return before
        // the timer has fired. A menu that runs its own event loop meets this, because the timer
        // fires inside that loop.
        bool found = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // With no popup menu up, nothing is triggered, found stays false and the check after
            // open() names the entry.
            if (!menu)
                return;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == entry)
                    chosen = action;
            // The menu is closed even when no entry matched, since open() would otherwise keep
            // waiting for a choice. The action is looked up first and triggered while open() has
            // not yet returned.
            menu->close();
            if (chosen) {
                found = true;
                chosen->trigger();
            }
        });
        open();
        EXPECT_TRUE(found) << entry.toStdString();
    }
    QPoint columnHeaderPoint(int column) const
    {
        return QPoint(table->horizontalHeader()->sectionViewportPosition(column) + 5, 5);
    }
    QPoint cellPoint(int row, int column) const { return table->visualRect(table->model()->index(row, column)).center(); }
    QString text(int row, int column) const
    {
        const VectorViewItem* c = table->cell(row, column);
        return c ? c->cellText() : QStringLiteral("<none>");
    }
    QString values(const char* labelName, int net) const
    {
        // Reads down one net: character i is the net's value in vector i, whereas text() reads
        // across all nets of one row. The label must exist and net must be a valid index, as
        // neither is checked.
        QString s;
        const AtNet* a = store->findLabel(QLatin1String(labelName))->nets[net];
        for (int i = 0; i < store->vectorCount(); ++i)
            s.append(QLatin1Char(a->value(i)));
        return s;
    }
    void selectRows(const QList<int>& rows)
    {
        // This changes only Qt's selection; the table's own selectedRows list is separate. The old
        // selection is cleared once up front, because clearing with each row would leave just the
        // last one selected.
        table->clearSelection();
        for (int row : rows)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    std::unique_ptr<ActiveTestView> window;
    VectorView* table = nullptr;
    DataContainer* store = nullptr;
};

TEST_F(VectorCommandsTest, MenusOfferTheirEntriesByPlaceAndLabel)
{
    std::unique_ptr<QMenu> below(table->buildVectorMenu(false));
    EXPECT_EQ(menuTexts(below.get()), (QStringList{"&Add Vector", "&Add Multiple Vectors..."}));
    std::unique_ptr<QMenu> onRow(table->buildVectorMenu(true));
    EXPECT_EQ(menuTexts(onRow.get()),
              (QStringList{"&Add Vector", "&Add Multiple Vectors...", "&Cut", "&Copy", "&Paste", "&Delete"}));

    // SPARE has to be selected into the table before its menus are built.
    window->labelView()->setCurrentItem(window->labelView()->topLevelItem(2));
    window->slotSelectLabel(); // SPARE: one net, bidirectional
    const Label* data = store->findLabel(QStringLiteral("DATA_B1"));
    const Label* spare = store->findLabel(QStringLiteral("SPARE"));
    const QStringList notations{"&Binary", "&Hex", "&Octal", "&Decimal"};
    EXPECT_EQ(menuTexts(table->buildLabelMenu(data)),
              (notations + QStringList{"&Set walking \"1\"", "&Set walking \"0\"", "&Set counter pattern",
                                       "&Set All to \"1\"", "&Set All to \"0\"", "&Invert", "&Delete"}));
    EXPECT_EQ(menuTexts(table->buildLabelMenu(spare)),
              (notations + QStringList{"&Set All Write", "&Set All Read", "&Set to \"1\"", "&Set to \"0\"",
                                       "&Invert", "&Delete"}));
    // The notation entries work as a choice of one: MIX starts in hex, so only that entry carries
    // the check mark.
    for (QAction* action : table->buildLabelMenu(store->findLabel(QStringLiteral("MIX")))->actions())
        if (notations.contains(action->text())) {
            EXPECT_EQ(action->isChecked(), action->text() == QStringLiteral("&Hex"));
        }

    // The cell menu: patterns by nets and selected rows; the reload entry once data were saved.
    const QStringList head{"&Add Vector", "&Save Expected Data", "&Reload Expected Data"};
    // Walking and counter patterns need several nets and consecutive rows: DATA_B1 offers them for
    // rows 1, 2, 3 but not for rows 1 and 3. SPARE has one net and never gets them, but has the
    // direction entries instead. The wording drops "All" for a single row or a single net.
    const struct {
        const Label* label;
        QList<int> rows;
        QStringList rest;
    } cells[] = {
        {data, {1, 2, 3}, {"&Set walking \"1\"", "&Set walking \"0\"", "&Set counter pattern", "&Set All to \"1\"",
                           "&Set All to \"0\"", "&Invert"}},
        {data, {1, 3}, {"&Set All to \"1\"", "&Set All to \"0\"", "&Invert"}},
        {data, {1}, {"&Set to \"1\"", "&Set to \"0\"", "&Invert"}},
        {spare, {1, 2, 3}, {"&Set All Write", "&Set All Read", "&Set to \"1\"", "&Set to \"0\"", "&Invert"}},
    };
    for (const auto& c : cells) {
        table->selectedRows = c.rows;
        std::unique_ptr<QMenu> menu(table->buildCellMenu(c.label));
        EXPECT_EQ(menuTexts(menu.get()), head + c.rest) << c.label->name().toStdString() << " " << c.rows.size();
        // Index 3 counts in actions(), separators included, so it is not an index into the texts
        // compared above. The entry stays disabled until saveDataContainer() has run.
        EXPECT_FALSE(menu->actions()[3]->isEnabled());
    }
    window->saveDataContainer();
    std::unique_ptr<QMenu> saved(table->buildCellMenu(data));
    EXPECT_TRUE(saved->actions()[3]->isEnabled());
}

TEST_F(VectorCommandsTest, CopiedVectorsArePastedAboveTheClickedRowAsOftenAsWanted)
{
    // One row: pasted above the row clicked then, the vectors below move down.
    table->clickedRow = 5;
    // Copying takes the selected rows, while pasting goes by clickedRow alone, so both are set.
    selectRows({5});
    table->slotCopyVector();
    EXPECT_EQ(table->clipVectorCount, 1);
    table->clickedRow = 2;
    table->slotPasteVector();
    EXPECT_EQ(store->vectorCount(), 21);
    ASSERT_EQ(table->rowCount(), 21);
    // The copied 101 is now row 2 and the former row 2, 010, has moved to row 3.
    EXPECT_EQ(text(2, 0), QStringLiteral("101"));
    EXPECT_EQ(text(3, 0), QStringLiteral("010")); // the former row 2
    // Net 0 is the leftmost digit. Rows 0 to 5 now read 000, 001, 101, 010, 011, 100, whose first
    // digits give 001001.
    EXPECT_EQ(values("DATA_B1", 0).left(6), QStringLiteral("001001"));
    EXPECT_EQ(table->verticalHeaderItem(20)->text(), QStringLiteral("0021"));

    // Rows 2, 3 and 5: three vectors in order, again on a second paste.
    selectRows({2, 3, 5});
    table->slotCopyVector();
    EXPECT_EQ(table->clipVectorCount, 3);
    table->clickedRow = 0;
    table->slotPasteVector();
    table->slotPasteVector();
    EXPECT_EQ(store->vectorCount(), 27);
    QStringList first;
    for (int row = 0; row < 7; ++row)
        first.append(text(row, 0));
    // The rows copied were 101, 010 and 100 (the former rows 5, 2 and 4). Both pastes go above row
    // 0, so the block stands there twice and the old first row, 000, ends up as row 6; 21 vectors
    // become 27.
    EXPECT_EQ(first, (QStringList{"101", "010", "100", "101", "010", "100", "000"}));
    EXPECT_EQ(table->cell(0, 1)->direction, 2);
}

TEST_F(VectorCommandsTest, APasteMovesTheVectorsBelowIntactWhateverTheirText)
{
    // A decimal label holding "X" shows "?"; it must come out of a paste unchanged.
    Label* mix = store->findLabel(QStringLiteral("MIX"));
    // The notation slots act on the column in menuColumn, here MIX.
    table->menuColumn = 1;
    table->slotDecimalNotation();
    store->setNetValues(mix, 10, QStringLiteral("X1"));
    const QString before = text(10, 1);
    table->clickedRow = 0;
    selectRows({0});
    table->slotCopyVector();
    table->clickedRow = 4;
    table->slotPasteVector();
    // Pasting above row 4 moves vector 10 to 11. The values must come from the nets, since the
    // shown "?" could not be turned back into "X1".
    EXPECT_EQ(mix->nets[0]->value(11), 'X');
    EXPECT_EQ(mix->nets[1]->value(11), '1');
    EXPECT_EQ(text(11, 1), before);
    // Net 0 of MIX alternates 0, 1. The copy of row 0 lands at row 4 and pushes the old row 4 to
    // row 5, which gives 0, 1, 0, 1, 0, 0.
    EXPECT_EQ(values("MIX", 0).left(6), QStringLiteral("010100"));

    // A label whose width changed since the copy: its cell is not written back.
    table->clickedRow = 0;
    table->slotCopyVector();
    // The clipboard still holds three digits for DATA_B1, but the label now has two nets, so the
    // pasted row shows two zeros.
    store->findLabel(QStringLiteral("DATA_B1"))->removeNet(store->findLabel(QStringLiteral("DATA_B1"))->nets[2]);
    table->clickedRow = 1;
    table->slotPasteVector();
    EXPECT_EQ(text(1, 0), QStringLiteral("00"));
}

TEST_F(VectorCommandsTest, PatternsFromTheLabelMenuFillEveryVectorFromTheCellMenuTheSelection)
{
    table->resize(500, 400);
    table->show();
    selectRows({2, 3, 4});
    // Leftover rows are put into selectedRows on purpose: the label menu has to empty the list, or
    // the pattern would fill only rows 2 to 4.
    table->selectedRows = {2, 3, 4};
    choose(QStringLiteral("&Set walking \"1\""), [&] { table->slotLabelContextMenu(columnHeaderPoint(0)); });
    EXPECT_TRUE(table->selectedRows.isEmpty());
    // The 1 moves one net to the right per vector and starts again after three: row 0 gives 100,
    // and row 19, with 19 mod 3 = 1, gives 010.
    EXPECT_EQ(text(0, 0), QStringLiteral("100"));
    EXPECT_EQ(text(19, 0), QStringLiteral("010"));

    selectRows({2, 3, 4});
    choose(QStringLiteral("&Set All to \"1\""), [&] { table->slotVectorContextIIMenu(cellPoint(3, 0)); });
    // The list was empty after the label menu, so the cell menu has refilled it from Qt's
    // selection. Rows 1 and 5 keep their walking values 010 and 001.
    EXPECT_EQ(table->selectedRows, (QList<int>{2, 3, 4}));
    EXPECT_EQ(text(1, 0), QStringLiteral("010"));
    EXPECT_EQ(text(2, 0), QStringLiteral("111"));
    EXPECT_EQ(text(4, 0), QStringLiteral("111"));
    EXPECT_EQ(text(5, 0), QStringLiteral("001"));
}

TEST_F(VectorCommandsTest, RightClicksOpenTheMenuOfTheirPlace)
{
    table->resize(500, 300);
    table->show();
    // A press lists the right button among those held down, while a release no longer does, as in
    // real Qt events. The headers open their menus on release and the cells on press, so the type
    // is passed in.
    const auto rightClick = [](QWidget* target, const QPoint& at, QEvent::Type type) {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    // Below the last row of the row header: the add entries.
    QHeaderView* rows = table->verticalHeader();
    choose(QStringLiteral("&Add Vector"), [&] {
        rightClick(rows->viewport(), QPoint(5, rows->viewport()->height() - 2), QEvent::MouseButtonRelease);
    });
    EXPECT_EQ(store->vectorCount(), 21);
    // On the column header: the label's menu.
    choose(QStringLiteral("&Hex"), [&] {
        rightClick(table->horizontalHeader()->viewport(), columnHeaderPoint(0), QEvent::MouseButtonRelease);
    });
    // Row 5 holds 101, which is 0x5 in hex.
    EXPECT_EQ(text(5, 0), QStringLiteral("0x5"));
    // In a cell: its row alone is selected and the cell menu fills it.
    selectRows({0, 1});
    // Row 4 lies outside the selection of rows 0 and 1, so the click replaces it. Inverting 100
    // gives 011, shown as 0x3, and row 0 keeps 0x0.
    choose(QStringLiteral("&Invert"), [&] { rightClick(table->viewport(), cellPoint(4, 0), QEvent::MouseButtonPress); });
    EXPECT_EQ(table->selectedRows, QList<int>{4});
    EXPECT_EQ(text(4, 0), QStringLiteral("0x3"));
    EXPECT_EQ(text(0, 0), QStringLiteral("0x0"));
}

TEST_F(VectorCommandsTest, DirectionsNotationsAndColumns)
{
    window->labelView()->setCurrentItem(window->labelView()->topLevelItem(2));
    window->slotSelectLabel(); // SPARE, column 2
    // Kept for the end of the test, when SPARE has lost its column.
    const QString spareValues = values("SPARE", 0);
    table->menuColumn = 1;
    table->slotSetAllToWrite();
    // Direction 1 is write, 2 is read and 0 means the cell has none. First, middle and last rows
    // stand for the whole column.
    for (int row : {0, 3, 19})
        EXPECT_EQ(table->cell(row, 1)->direction, 1) << row;
    table->slotSetAllToRead();
    for (int row : {0, 3, 19})
        EXPECT_EQ(table->cell(row, 1)->direction, 2) << row;
    // Switching directions must leave the net values alone.
    EXPECT_EQ(values("MIX", 0), QStringLiteral("01010101010101010101"));
    table->menuColumn = 0; // not bidirectional: nothing
    table->slotSetAllToWrite();
    EXPECT_EQ(table->cell(0, 0)->direction, 0);

    table->slotOctalNotation();
    // The octal notation puts a 0 in front, so 101 reads 05.
    EXPECT_EQ(text(5, 0), QStringLiteral("05"));
    EXPECT_EQ(store->findLabel(QStringLiteral("DATA_B1"))->notation, notation::Octal);

    // Deleting columns: the label leaves table and waves; the last one empties the table.
    for (int column : {2, 1, 0}) {
        table->menuColumn = column;
        table->slotDeleteLabel();
    }
    EXPECT_EQ(table->columnCount(), 0);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(store->vectorCount(), 0);
    EXPECT_EQ(window->testView()->waveView()->topLevelItemCount(), 0);
    // The label itself stays in the store, may be renamed again and still answers with its old
    // value at vector 0.
    EXPECT_FALSE(store->findLabel(QStringLiteral("MIX"))->inTable);
    EXPECT_TRUE(store->findLabel(QStringLiteral("MIX"))->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(store->findLabel(QStringLiteral("SPARE"))->nets[0]->value(0), spareValues.at(0).toLatin1());
}

TEST_F(VectorCommandsTest, TheAddVectorsDialogAddsAsManyAsAsked)
{
    // The timer is set before the slot is called because the dialog blocks until it is closed. The
    // references to asked and accept hold for the same reason: the slot returns only after the
    // timer has pressed a button.
    const auto addThroughDialog = [&](int asked, bool accept) {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<AddVectorsDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->numberSpinBox->setValue(asked);
            accept ? dialog->okButton->click() : dialog->cancelButton->click();
        });
        table->slotAddMultipleVectors();
    };
    addThroughDialog(3, true);
    EXPECT_EQ(store->vectorCount(), 23);
    EXPECT_EQ(table->rowCount(), 23);
    // setValue(1000) is cut to 999, so 23 vectors become 1022. The cancelled dialog after it must
    // leave that count as it is.
    addThroughDialog(1000, true); // the box stops at 999
    EXPECT_EQ(store->vectorCount(), 23 + 999);
    addThroughDialog(5, false);
    EXPECT_EQ(store->vectorCount(), 23 + 999);

    AddVectorsDialog dialog;
    // The box does not go below 1 either, so the dialog cannot ask for zero vectors.
    dialog.numberSpinBox->setValue(0);
    EXPECT_EQ(dialog.numberOfVectors(), 1);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add Vectors"));
}

} // namespace
} // namespace zudo
