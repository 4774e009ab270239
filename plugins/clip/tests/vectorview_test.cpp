// The vector table over a store: row headers, the reasons of the store's signal, editing through
// the notations, column moves, board changes and compare marks.
#include "storetestsupport.h"

#include "notation.h"
#include "window/labeldrag.h"
#include "window/vectorview.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <functional>

using namespace zudo;

namespace {

// A fixed size and pixel format let two images be compared with ==, which also compares their
// sizes.
QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage viewImageOf(const char* key, const char* file)
{
    return cachedImage(QLatin1String(key), QLatin1String(file)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The view hears of store changes only through dataChanged, whose number gives the reason; the
// tests read the numbers back from reasons. A change goes from the store through the signal to
// slotUpdateView and into the cells, so most tests change the store and then look at the view.
class VectorViewTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The three vectors are set before the signal is connected, so the view has no rows yet.
        // Tests that need rows call store.addVectors(0), which adds nothing but makes the view
        // catch up.
        store.setVectorCount(3);
        QObject::connect(&store, &DataContainer::dataChanged, &view, &VectorView::slotUpdateView);
        watch(store);
        view.setDataContainer(&store);
    }
    Label* show(const QString& name, int nets, int notationCode = 0, int direction = 0)
    {
        // The nets are made as long as the store's vector count, and the label joins the store
        // before the view gets a column for it. All nets get the same direction.
        Label* label = makeLabel(name, nets, store.vectorCount(), QList<int>(nets, direction));
        label->notation = notationCode;
        store.appendLabel(label);
        view.addLabelColumn(label);
        return label;
    }
    QString text(int row, int column) const
    {
        const VectorViewItem* c = view.cell(row, column);
        return c ? c->cellText() : QStringLiteral("<none>");
    }

    // The store is declared before the view so that it is destroyed after it; the view keeps a
    // pointer to the store.
    DataContainer store{&owner};
    VectorView view;
};

} // namespace

TEST_F(VectorViewTest, RowsFollowTheStoreAndTheCurrentVectorHasTheArrow)
{
    // Headers count from 1 and are padded to four digits; a longer number is not cut, so row 9999
    // shows 10000.
    EXPECT_EQ(VectorView::rowHeaderText(0), QStringLiteral("0001"));
    EXPECT_EQ(VectorView::rowHeaderText(9998), QStringLiteral("9999"));
    EXPECT_EQ(VectorView::rowHeaderText(9999), QStringLiteral("10000"));

    Label* a = show(QStringLiteral("A"), 2);
    EXPECT_TRUE(a->inTable);
    EXPECT_EQ(reasons, QList<int>{1});
    // Adding zero vectors still sends the signal, and the view makes its rows up to the store's
    // count.
    store.addVectors(0); // reason 3 with the store's three vectors
    ASSERT_EQ(view.rowCount(), 3);
    EXPECT_EQ(a->nets[0]->valueCount, 3);
    // Row 1 must carry the arrow icon and the other two rows the black one.
    store.setCurrentVector(1);
    store.slotSetAllNetsToOne(a); // reason 4 rewrites the cells
    EXPECT_EQ(text(2, 0), QStringLiteral("11"));
    const QImage arrow = viewImageOf("vector_arrow", "ATvectorArrow.png");
    const QImage black = viewImageOf("vector_black", "ATvectorBlack.png");
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(view.verticalHeaderItem(row)->text(), VectorView::rowHeaderText(row));
        EXPECT_EQ(imageOf(view.verticalHeaderItem(row)->icon()), row == 1 ? arrow : black) << row;
    }

    // Reason 6 only counts; reason 2 removes the current row.
    store.appendVector();
    // Only the view's counter went up, so the test inserts the fourth row itself.
    EXPECT_EQ(view.vectorRows, 4);
    EXPECT_EQ(view.rowCount(), 3);
    view.insertRow(3);
    // For reason 2 the view removes its own current row, so that row must be the one whose vector
    // the store deletes. Four rows and a counter of 4 both drop to 3.
    view.setCurrentCell(0, 0);
    store.deleteVector(0);
    EXPECT_EQ(view.rowCount(), 3);
    EXPECT_EQ(view.vectorRows, 3);

    // Nothing is rewritten while the store is loading.
    store.loading = true;
    store.setNetValues(a, 0, QStringLiteral("00"));
    EXPECT_EQ(text(0, 0), QStringLiteral("11"));
    store.loading = false;
    view.refreshView();
    EXPECT_EQ(text(0, 0), QStringLiteral("00"));
}

TEST_F(VectorViewTest, EditsGoToTheStoreOnlyWhenTheyFitTheLabel)
{
    Label* ten = show(QStringLiteral("T"), 10);
    Label* hex = show(QStringLiteral("H"), 8, notation::Hexadecimal);
    store.addVectors(0);
    // The cases share row 0 and run in order, so a refused text must leave what the case before it
    // stored. The last one needs nine bits for eight nets and therefore leaves 0xff from the
    // fourth case.
    const struct {
        int column;
        const char* typed;
        bool stored;
        const char* cell; // the cell afterwards
    } cases[] = {
        {0, "1010000002", false, "0000000000"}, // a "2": a character error of the same length
        {0, "10100000011", false, "0000000000"}, // more digits than nets
        {0, "101", true, "0000000101"},          // fewer: padded with 0
        {1, "FF", true, "0xff"},                 // read whole without the prefix
        {1, "0x1FF", false, "0xff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view.commitText(0, c.column, QLatin1String(c.typed), true), c.stored) << c.typed;
        EXPECT_EQ(text(0, c.column), QLatin1String(c.cell)) << c.typed;
    }
    QString bits;
    for (const AtNet* net : hex->nets)
        bits.append(QLatin1Char(net->value(0)));
    // FF fills all eight nets with 1, so the check looks at the stored values and not just at the
    // shown text.
    EXPECT_EQ(bits, QStringLiteral("11111111"));

    // Escape after a valid value still stores it.
    auto* delegate = qobject_cast<VectorViewDelegate*>(view.itemDelegate());
    ASSERT_TRUE(delegate);
    view.setCurrentCell(1, 0);
    view.edit(view.currentIndex());
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    // Opening the editor calls the window's wait once.
    EXPECT_EQ(owner.calls.count(QStringLiteral("wait")), 1);
    editor->setText(QStringLiteral("11"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &escape);
    // The text 11 is padded on the left to ten digits, so the last two nets get 1 and net 7 stays
    // 0. Net 9 is the rightmost digit.
    EXPECT_EQ(ten->nets[9]->value(1), '1');
    EXPECT_EQ(ten->nets[7]->value(1), '0');
    EXPECT_EQ(text(1, 0), QStringLiteral("0000000011")); // redrawn by the store's signal

    // Without a window no editor opens.
    store.setWindow(nullptr);
    // An editor depends on the store's window, and createEditor() answers with null when there is
    // none.
    EXPECT_EQ(delegate->createEditor(view.viewport(), QStyleOptionViewItem(), view.model()->index(1, 0)), nullptr);
}

TEST_F(VectorViewTest, MovingAColumnMovesTheStoresLabelAndBoardsChangeColumns)
{
    Label* a = show(QStringLiteral("DATA_B1"), 1);
    Label* b = show(QStringLiteral("B"), 1);
    Label* c = show(QStringLiteral("C"), 2);
    // Column 1 of a net's item is its board. This one net puts C on two boards, which decides the
    // result of removeBoard() at the end.
    c->nets[1]->setText(1, QStringLiteral("B2"));
    store.addVectors(0);
    store.slotSetAllNetsToOne(a);
    const auto headers = [&] {
        QStringList texts;
        for (int column = 0; column < view.columnCount(); ++column)
            texts.append(view.horizontalHeaderItem(column)->text());
        return texts;
    };
    // The header drag moves the column itself (header and cells), not only its section.
    view.horizontalHeader()->moveSection(0, 2);
    EXPECT_EQ(store.labels(), (QList<Label*>{b, c, a}));
    EXPECT_EQ(headers(), (QStringList{"B", "C", "DATA_B1"}));
    // Visual and logical index agree again, so code that uses column numbers as label positions
    // stays right after a drag. The cells show it too: the column of ones is now column 2.
    EXPECT_EQ(view.horizontalHeader()->visualIndex(2), 2);
    EXPECT_EQ(text(1, 2), QStringLiteral("1"));
    EXPECT_EQ(text(1, 0), QStringLiteral("0"));
    view.horizontalHeader()->moveSection(2, 1);
    EXPECT_EQ(store.labels(), (QList<Label*>{b, a, c}));
    EXPECT_EQ(headers(), (QStringList{"B", "DATA_B1", "C"}));
    // Puts DATA_B1 last again, which the header lists below rely on.
    view.horizontalHeader()->moveSection(1, 2);

    // The board name inside the header text changes, DATA_B1 to DATA_B2; headers without it stay.
    // The result tells whether a header was changed, so a board that occurs nowhere gives false.
    EXPECT_TRUE(view.renameBoard(QStringLiteral("B1"), QStringLiteral("B2")));
    EXPECT_EQ(headers(), (QStringList{"B", "C", "DATA_B2"}));
    EXPECT_FALSE(view.renameBoard(QStringLiteral("B9"), QStringLiteral("B8")));

    // Gives the label the name its header already shows. Its net is still on board B1, so
    // removeBoard() must go by the nets and not by the B2 in the name.
    a->setText(0, QStringLiteral("DATA_B2"));
    EXPECT_TRUE(view.removeBoard(QStringLiteral("B1"))); // DATA_B2 and B lie wholly on B1; C does not
    ASSERT_EQ(view.columnCount(), 1);
    EXPECT_EQ(view.horizontalHeaderItem(0)->text(), QStringLiteral("C"));
}

TEST_F(VectorViewTest, CompareMarksAreClearedWithOneUpdateAndDrawnHighlighted)
{
    Label* bin = show(QStringLiteral("A"), 2);
    Label* hex = show(QStringLiteral("H"), 8, notation::Hexadecimal, DirectionBidirectional);
    store.addVectors(0);
    // The marks are set by hand, one per cell, in place of a real comparison.
    view.cell(0, 0)->mismatches = {1};
    view.cell(0, 1)->mismatches = {2};
    EXPECT_EQ(view.cell(0, 1)->direction, 2); // a bidirectional label's cell reads first
    EXPECT_EQ(imageOf(view.cell(0, 1)->icon()), viewImageOf("vector_read", "ATread.png"));
    EXPECT_TRUE(view.cell(0, 0)->icon().isNull());
    view.toggleCellDirection(0, 1);
    // The toggle turns read (2) into write (1) and must leave the mark in place, since the
    // painting below needs it.
    EXPECT_EQ(view.cell(0, 1)->direction, 1);

    // A painted cell: the binary mismatch in (255, 64, 64) on yellow, the hex one black on yellow.
    view.resize(400, 200);
    view.adjustColumnWidths();
    // The image has the size of the viewport, so rectangles from visualRect() can be used as pixel
    // positions in it without conversion.
    QImage image(view.viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        auto* delegate = view.itemDelegate();
        for (int column = 0; column < 2; ++column) {
            QStyleOptionViewItem option;
            option.initFrom(view.viewport());
            option.rect = view.visualRect(view.model()->index(0, column));
            option.font = view.viewport()->font();
            delegate->paint(&painter, option, view.model()->index(0, column));
        }
    }
    // Pixels of the cell: exactly yellow (the mark), and red ones (text drawn in (255, 64, 64),
    // smoothed into its background: red well above green).
    auto count = [&](int column, const std::function<bool(QRgb)>& match) {
        // QRect's right() and bottom() are the last pixels inside the rectangle, hence <=. Each
        // match adds 1.
        int n = 0;
        const QRect r = view.visualRect(view.model()->index(0, column));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += match(image.pixel(x, y));
        return n;
    };
    auto yellow = [](QRgb p) { return qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 0; };
    // Full text colour gives 255 - 64 = 191 and passes, and a smoothed pixel on yellow passes once
    // it holds about 42 percent of it (80 / 191). Plain yellow, black and white all give 0, so
    // black text on yellow is not counted.
    auto red = [](QRgb p) { return qRed(p) - qGreen(p) > 80; };
    EXPECT_GT(count(0, yellow), 0);
    EXPECT_GT(count(0, red), 0);
    EXPECT_GT(count(1, yellow), 0);
    EXPECT_EQ(count(1, red), 0);

    // The steps before have already recorded reasons. After this, two marked cells must be cleared
    // with a single signal of reason 4, not one per cell.
    reasons.clear();
    view.clearCompareMarks();
    EXPECT_EQ(reasons, QList<int>{4});
    EXPECT_TRUE(view.cell(0, 0)->mismatches.isEmpty());
    EXPECT_TRUE(view.cell(0, 1)->mismatches.isEmpty());
    (void)bin;
    (void)hex;
}

TEST_F(VectorViewTest, ADoubleClickNearAHeaderBorderFitsTheColumnLeftOfIt)
{
    show(QStringLiteral("A"), 1);
    show(QStringLiteral("B"), 1);
    view.resize(600, 200);
    auto doubleClick = [&](int x) {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(x, 5), view.horizontalHeader()->viewport()->mapToGlobal(QPointF(x, 5)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.horizontalHeader()->viewport(), &event);
    };
    // With both columns 200 wide the borders lie at 200 and 400. A click at 197 or 203 is three
    // pixels from the first border and fits column 0 from either side, 397 fits column 1, and 100
    // is too far from any border.
    const struct {
        int x;
        bool fitsFirst;
        bool fitsSecond;
    } cases[] = {{197, true, false}, {100, false, false}, {203, true, false}, {397, false, true}};
    for (const auto& c : cases) {
        // Widths are set back for each case, because a fitted column would move the borders.
        // Fitting is seen by the width no longer being 200.
        view.setColumnWidth(0, 200);
        view.setColumnWidth(1, 200);
        doubleClick(c.x);
        EXPECT_EQ(view.columnWidth(0) != 200, c.fitsFirst) << c.x;
        EXPECT_EQ(view.columnWidth(1) != 200, c.fitsSecond) << c.x;
    }
}

TEST_F(VectorViewTest, OnlyLabelTreeDataOfThisApplicationDropALabelIntoTheTable)
{
    store.applicationId = QStringLiteral("A1");
    Label* shown = show(QStringLiteral("S"), 1);
    // This label is in the store but has no column, which is the one state in which a drop may
    // succeed.
    Label* fresh = makeLabel(QStringLiteral("F"), 2, store.vectorCount());
    store.appendLabel(fresh);
    // Sends the enter event and then the drop, as a real drag does, and returns true only when the
    // view accepts both. Each refused call below differs from the accepted one in a single
    // argument.
    auto drop = [&](const QString& app, quint32 number, bool withLabel, const char* format = "x-label") {
        LabelDragData data;
        data.applicationId = app;
        data.labelNumber = number;
        data.netCount = 2;
        QMimeData mime;
        mime.setData(QLatin1String(format), writeLabelDrag(data, withLabel));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
        return enter.isAccepted() && event.isAccepted();
    };
    EXPECT_FALSE(drop(QStringLiteral("A2"), store.labelNumber(fresh), true));   // another application
    EXPECT_FALSE(drop(QStringLiteral("A1"), store.labelNumber(shown), true));   // already in the table
    EXPECT_FALSE(drop(QStringLiteral("A1"), 4711, true));                       // unknown number
    EXPECT_FALSE(drop(QStringLiteral("A1"), store.labelNumber(fresh), false));  // name-tree data
    EXPECT_FALSE(drop(QStringLiteral("A1"), store.labelNumber(fresh), true, "x-net"));
    // None of the refused drops may have added a column. The accepted drop comes last, since
    // afterwards F is in the table and would be refused for that alone.
    EXPECT_EQ(view.columnCount(), 1);
    EXPECT_TRUE(drop(QStringLiteral("A1"), store.labelNumber(fresh), true));
    ASSERT_EQ(view.columnCount(), 2);
    EXPECT_EQ(view.horizontalHeaderItem(1)->text(), QStringLiteral("F"));
    EXPECT_TRUE(fresh->inTable);
    // A label shown in the table can no longer be renamed in the tree.
    EXPECT_FALSE(fresh->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(store.labels().indexOf(fresh), 1);
}

TEST_F(VectorViewTest, ClicksOnTheDirectionIconAndOnTheRowHeader)
{
    show(QStringLiteral("IO"), 2, notation::Binary, DirectionBidirectional);
    show(QStringLiteral("IN"), 2, notation::Binary, DirectionInput);
    store.addVectors(0);
    view.resize(500, 300);
    view.setColumnWidth(0, 120);
    view.setColumnWidth(1, 120);
    view.show();
    // Sends a press and a release to the same point, so the view sees a whole click whichever of
    // the two it reacts to.
    auto click = [&](QWidget* target, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    };
    const auto at = [&](int row, int column, int dx) {
        const QRect r = view.visualRect(view.model()->index(row, column));
        return QPoint(r.left() + dx, r.center().y());
    };
    // On the icon of a bidirectional label's cell (up to 16 pixels from the left edge) only.
    const struct {
        int column;
        int dx;
        Qt::MouseButton button;
        int direction; // of cell (1, column) afterwards
    } cases[] = {
        {0, 8, Qt::LeftButton, 1},   // read becomes write
        {0, 40, Qt::LeftButton, 1},  // right of the icon
        {0, 8, Qt::MiddleButton, 1}, // another button
        {0, 16, Qt::LeftButton, 2},  // write becomes read
        {1, 8, Qt::LeftButton, 0},   // an input label has no direction
    };
    for (const auto& c : cases) {
        click(view.viewport(), at(1, c.column, c.dx), c.button);
        EXPECT_EQ(view.cell(1, c.column)->direction, c.direction) << c.column << " " << c.dx;
    }
    EXPECT_EQ(imageOf(view.cell(1, 0)->icon()), viewImageOf("vector_read", "ATread.png"));
    // The same column's cell in row 0 was never clicked and must still read.
    EXPECT_EQ(view.cell(0, 0)->direction, 2);

    // The row header: the clicked row, or the row count below the last row; an unselected row
    // becomes the selection.
    QHeaderView* rows = view.verticalHeader();
    click(rows->viewport(), QPoint(5, rows->sectionViewportPosition(2) + 3));
    EXPECT_EQ(view.clickedRow, 2);
    EXPECT_EQ(view.currentRow(), 2);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(2, QModelIndex()));
    // Three row heights below the top of row 2 is past the end of the table. clickedRow then holds
    // 3, the row count, and the current row stays at 2.
    click(rows->viewport(), QPoint(5, rows->sectionViewportPosition(2) + rows->sectionSize(2) * 3));
    EXPECT_EQ(view.clickedRow, 3);
    EXPECT_EQ(view.currentRow(), 2);
}
