// The name tree beside the waves, with the table and the waves of one test view: label drops,
// column moves followed by the rows, the menus of label and net rows, and the wave colours.
#include "storetestsupport.h"

#include "window/labeldrag.h"
#include "window/namewaveview.h"
#include "window/testview.h"
#include "window/vectorview.h"
#include "window/waveview.h"

#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStackedWidget>

namespace zudo {
namespace {

// A fixture with one store and the three views that show it. show() puts a label into the store
// and all the views at once, while drop() goes through the real drag events. The checks then read
// the views back as plain string lists. Owner, makeLabel() and column() are inherited from
// StoreTest.
class NameWaveViewTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the store and labels used below rest on what it
        // prepares.
        StoreTest::SetUp();
        // The vector count must be set before any label is made, because show() gives each label
        // as many values as the store has vectors at that moment.
        store.setVectorCount(3);
        // A label drop has to carry this id. The drop test sends "A2" as well and expects it to be
        // refused.
        store.applicationId = QStringLiteral("A1");
        table.setDataContainer(&store);
        waves.setDataContainer(&store);
        names.setDataContainer(&store);
        // The table and the name tree know each other, and both know the waves. That is why a drop
        // or a column move in one of them can reach all three.
        table.setWaveView(&waves);
        table.setNameWaveView(&names);
        names.setVectorView(&table);
        names.setWaveView(&waves);
    }
    // Adds a new label in a fixed order, first to the store and then to the table, the waves and
    // the name tree. Calls made one after the other give rows and columns in call order, which the
    // order checks rely on.
    Label* show(const QString& name, int nets)
    {
        Label* label = makeLabel(name, nets, store.vectorCount());
        store.appendLabel(label);
        table.addLabelColumn(label);
        waves.addLabel(label);
        names.addLabel(label);
        return label;
    }
    // Reads only the top level rows, so the nets below a label never appear in the list. It takes
    // the base class and so serves the name tree and the waves alike.
    static QStringList rows(const QTreeWidget& view)
    {
        QStringList names;
        for (int i = 0; i < view.topLevelItemCount(); ++i)
            names.append(view.topLevelItem(i)->text(0));
        return names;
    }
    // The texts keep their "&" shortcut marks, so expected lists have to contain them too.
    // Separators are left out.
    static QStringList entries(const QMenu* menu)
    {
        QStringList texts;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                texts.append(action->text());
        return texts;
    }
    // Drag enter and drop of "x-label" data on widget; true when both were accepted.
    bool drop(QWidget* widget, const QString& app, quint32 number, bool withLabel)
    {
        LabelDragData data;
        data.applicationId = app;
        data.labelNumber = number;
        QMimeData mime;
        mime.setData(QLatin1String(kLabelDragFormat), writeLabelDrag(data, withLabel));
        // Qt creates drag and drop events as ignored, so isAccepted() becomes true only when a
        // handler has accepted them. sendEvent() returns after the handling is done, which lets
        // the mime data live on the stack.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        // The drop is sent even when the enter event was refused, so a false result alone does not
        // show that nothing was added. Callers compare the rows as well.
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
        return enter.isAccepted() && event.isAccepted();
    }

    // The store is declared before the views, so it is destroyed after them and outlives the
    // pointers they were given in SetUp().
    DataContainer store{&owner};
    VectorView table;
    WaveView waves;
    NameWaveView names;
};

TEST_F(NameWaveViewTest, LabelDropsOnTheNameTreeAndOnTheTableReachAllThreeViews)
{
    // Only "S" is in the views. "F" and "G" are known to the store alone, which is the state in
    // which a label can be dropped.
    Label* shown = show(QStringLiteral("S"), 1);
    Label* fresh = makeLabel(QStringLiteral("F"), 2, store.vectorCount());
    store.appendLabel(fresh);
    Label* other = makeLabel(QStringLiteral("G"), 1, store.vectorCount());
    store.appendLabel(other);

    // Three refusals: a foreign application id, a label that is already shown, and a number that
    // was taken from no label. The row check after them proves that none left a trace.
    EXPECT_FALSE(drop(names.viewport(), QStringLiteral("A2"), store.labelNumber(fresh), true));
    EXPECT_FALSE(drop(names.viewport(), QStringLiteral("A1"), store.labelNumber(shown), true));
    EXPECT_FALSE(drop(names.viewport(), QStringLiteral("A1"), 4711, true));
    EXPECT_EQ(rows(names), QStringList{"S"});

    // A drop on the name tree also adds the table column and the wave row, and marks the label as
    // being in both.
    EXPECT_TRUE(drop(names.viewport(), QStringLiteral("A1"), store.labelNumber(fresh), true));
    EXPECT_EQ(rows(names), (QStringList{"S", "F"}));
    EXPECT_EQ(rows(waves), (QStringList{"S", "F"}));
    EXPECT_EQ(table.columnCount(), 2);
    EXPECT_TRUE(fresh->inTable && fresh->inWaves);
    EXPECT_FALSE(fresh->flags() & Qt::ItemIsEditable);
    // The update the drop causes is skipped once by the name tree.
    names.slotUpdateView(1);
    EXPECT_EQ(names.topLevelItemCount(), 2);

    // The same has to work from the other side, with the table as the receiver and the name tree
    // as the follower.
    EXPECT_TRUE(drop(table.viewport(), QStringLiteral("A1"), store.labelNumber(other), true));
    EXPECT_EQ(rows(names), (QStringList{"S", "F", "G"}));
    EXPECT_EQ(rows(waves), (QStringList{"S", "F", "G"}));
}

TEST_F(NameWaveViewTest, ColumnMovesAreFollowedByTheRows)
{
    for (const char* name : {"L1", "L2", "L3"})
        show(QLatin1String(name), 1);
    // The section at position 2 moves to position 0, so L3 goes to the front and L1 and L2 shift
    // right by one.
    table.horizontalHeader()->moveSection(2, 0);
    EXPECT_EQ(rows(waves), (QStringList{"L3", "L1", "L2"}));
    EXPECT_EQ(rows(names), (QStringList{"L3", "L1", "L2"}));
    // The order of the labels in the store changes too, not just the order on screen.
    EXPECT_EQ(store.labels().first()->name(), QStringLiteral("L3"));
}

TEST_F(NameWaveViewTest, LabelRowsDroppedWithinTheTreeMoveTheLabelEverywhere)
{
    const QStringList start{"L1", "L2", "L3"};
    // Dragged and target are row numbers in the start order, and netTarget picks the first net
    // below the target instead of the label row itself. Dragging row 0 onto row 2 takes L1 out and
    // puts it behind L3, giving L2, L3, L1. Dragging row 2 onto row 0 puts L3 in front of L1.
    const struct {
        int dragged;
        int target;
        bool netTarget;
        QStringList order;
    } cases[] = {
        {0, 2, false, {"L2", "L3", "L1"}}, // down: after the target
        {2, 0, false, {"L3", "L1", "L2"}}, // onto the first: first
        {1, 1, false, start},              // onto itself
        {0, 2, true, start},               // onto a net row: nothing
    };
    // Lets the table follow changes of the store, so that it has cells to compare. SetUp() makes
    // no such connection itself.
    QObject::connect(&store, &DataContainer::dataChanged, &table, &VectorView::slotUpdateView);
    const auto text = [&](int column) {
        const VectorViewItem* c = table.cell(0, column);
        return c ? c->cellText() : QStringLiteral("<none>");
    };
    for (const auto& c : cases) {
        // Names the case in a failure message by its two row numbers, so 20 stands for row 2
        // dragged onto row 0.
        SCOPED_TRACE(c.dragged * 10 + c.target);
        // Gives L3 a value of its own in vector 0: its first net is '1', so its cell reads "10",
        // while L1 and L2 read "00". This tells whether the cells moved along with the headings.
        for (const QString& name : start)
            show(name, 2)->nets[0]->setValue(0, name == QStringLiteral("L3") ? '1' : '0');
        store.addVectors(0);
        QTreeWidgetItem* target = names.topLevelItem(c.target);
        const bool moved = names.moveDroppedRow(names.topLevelItem(c.dragged), c.netTarget ? target->child(0) : target);
        // Dropping a label onto itself counts as a move and returns true, although the order stays
        // the same. Only the net target returns false.
        EXPECT_EQ(moved, !c.netTarget);
        EXPECT_EQ(rows(names), c.order);
        EXPECT_EQ(rows(waves), c.order);
        QStringList columns, labels;
        // horizontalHeaderItem() takes the logical column, not the visible position. The check
        // therefore demands that the columns themselves are in the new order, not merely displayed
        // that way.
        for (int column = 0; column < table.columnCount(); ++column)
            columns.append(table.horizontalHeaderItem(column)->text());
        for (const Label* label : store.labels())
            labels.append(label->name());
        EXPECT_EQ(columns, c.order);
        EXPECT_EQ(labels, c.order);
        // The cells went with their column.
        const int l3 = static_cast<int>(c.order.indexOf(QStringLiteral("L3")));
        EXPECT_EQ(text(l3), QStringLiteral("10"));
        // The column after L3, wrapping round at the end, belongs to one of the other labels. In
        // the order L2, L3, L1 it is column 2, and in the start order it is column 0.
        EXPECT_EQ(text((l3 + 1) % 3), QStringLiteral("00"));
        // After a move the dragged label is selected at its new place, so for 0 onto 2 the
        // selected row is L1, now the last one.
        if (moved) {
            EXPECT_EQ(names.selectedItems().value(0)->text(0), start[c.dragged]);
        }
        // The next case shows the same three names again, so the views and the store must be empty
        // first. The views let go of their rows before the labels leave the store.
        names.clear();
        waves.clear();
        table.setColumnCount(0);
        table.setRowCount(0);
        table.vectorRows = 0;
        // The list shrinks with each call, so index 0 is always the next label to take.
        while (!store.labels().isEmpty())
            store.takeLabel(0);
    }
}

TEST_F(NameWaveViewTest, DoubleClicksOpenAndCloseRowsInTheTreeAndTheWaves)
{
    show(QStringLiteral("D"), 2);
    waves.slotUpdateView(4); // the wave column gets its width
    // The cast gives both entries one common type, which the braced list needs in order to be
    // iterated.
    for (QTreeWidget* view : {static_cast<QTreeWidget*>(&names), static_cast<QTreeWidget*>(&waves)}) {
        view->resize(300, 200);
        QTreeWidgetItem* row = view->topLevelItem(0);
        // The point is taken after the resize, because the rectangle of a row depends on the
        // layout. It stays valid for both clicks, since opening the first row does not move it.
        const QPoint at(40, view->visualItemRect(row).center().y());
        // The same double click is sent twice: the first has to open the row and the second has to
        // close it.
        for (bool open : {true, false}) {
            QMouseEvent click(QEvent::MouseButtonDblClick, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &click);
            EXPECT_EQ(row->isExpanded(), open) << view->metaObject()->className();
        }
    }
}

TEST_F(NameWaveViewTest, LabelMenusByNumberOfNets)
{
    // Labels with one net or none share this menu, as patterns that walk or count across nets need
    // at least two.
    const QStringList shortMenu{"&Set to \"1\"", "&Set to \"0\"", "&Invert", "Waves &color..."};
    EXPECT_EQ(entries(names.labelMenu(show(QStringLiteral("ONE"), 1))), shortMenu);
    EXPECT_EQ(entries(names.labelMenu(show(QStringLiteral("NONE"), 0))), shortMenu);
    EXPECT_EQ(entries(names.labelMenu(show(QStringLiteral("TWO"), 2))),
              (QStringList{"&Set walking \"1\"", "&Set walking \"0\"", "&Set counter pattern", "&Set All to \"1\"",
                           "&Set All to \"0\"", "&Invert", "Waves &color..."}));
    // Every entry apart from the counter pattern has to carry an icon. Separators have none and
    // are passed over.
    for (const QAction* action : names.labelMenu(store.findLabel(QStringLiteral("TWO")))->actions()) {
        if (!action->isSeparator() && action->text() != QStringLiteral("&Set counter pattern")) {
            EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        }
    }
    // Row 2 is "TWO", the third label shown and the only one with two nets. The test keeps the net
    // menu in a unique_ptr, which deletes it at the end.
    std::unique_ptr<QMenu> net(names.netMenu(names.topLevelItem(2)->child(0)));
    EXPECT_EQ(entries(net.get()), QStringList{"Wave &color..."});
}

TEST_F(NameWaveViewTest, PatternEntriesGoToTheStoreForTheCurrentLabel)
{
    Label* label = show(QStringLiteral("P"), 2);
    // The pattern slots take no argument and work on the current row, so it has to be set before
    // each group of calls.
    names.setCurrentItem(names.topLevelItem(0));
    names.slotSetAllNetsToOne();
    // column() gives one character per vector for a single net. Three vectors make "111", although
    // the label has two nets.
    EXPECT_EQ(column(label, 0), QStringLiteral("111"));
    EXPECT_EQ(column(label, 1), QStringLiteral("111"));
    names.slotSetNetsToInvert();
    EXPECT_EQ(column(label, 0), QStringLiteral("000"));
    names.setCurrentItem(names.topLevelItem(0)->child(0)); // a net row names no label
    names.slotSetAllNetsToOne();
    // The zeros from the inversion are still there, so the call on the net row wrote nothing.
    EXPECT_EQ(column(label, 0), QStringLiteral("000"));
}

TEST_F(NameWaveViewTest, WaveColoursOfALabelAndOfANet)
{
    Label* label = show(QStringLiteral("C"), 2);
    QVScriptedPrompter prompter;
    const QColor red(200, 0, 0);
    const QColor blue(0, 0, 200);

    names.setCurrentItem(names.topLevelItem(0));
    // Answers are queued before the slot runs, because the slot asks for the colour while it is
    // being called.
    prompter.answerCancel();
    names.slotSetWaveColor();
    EXPECT_EQ(label->waveColor, QColor(0, 180, 0));
    EXPECT_EQ(label->nets[1]->waveColor, QColor(0, 180, 0));
    // The prompt is read by index right after this, so the test has to stop here if there is none.
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts()[0].kind, QVPrompter::Prompt::Color);
    // The colour dialog opens with the present colour of the label as its preset.
    EXPECT_EQ(prompter.prompts()[0].color, QColor(0, 180, 0).rgba());

    // A colour chosen on a label row is passed on to all its nets.
    prompter.answerColor(red.rgba());
    names.slotSetWaveColor();
    EXPECT_EQ(label->waveColor, red);
    EXPECT_EQ(label->nets[0]->waveColor, red);
    EXPECT_EQ(label->nets[1]->waveColor, red);

    // A colour chosen on a net row stays with that net: net 1 turns blue, while net 0 and the
    // label keep the red from before.
    names.setCurrentItem(names.topLevelItem(0)->child(1));
    prompter.answerColor(blue.rgba());
    names.slotSetWaveColor();
    EXPECT_EQ(label->nets[1]->waveColor, blue);
    EXPECT_EQ(label->nets[0]->waveColor, red);
    EXPECT_EQ(label->waveColor, red);
}

TEST_F(NameWaveViewTest, SmallMovesWithTheButtonHeldChangeNothing)
{
    show(QStringLiteral("M1"), 1);
    show(QStringLiteral("M2"), 1);
    names.resize(300, 200);
    names.setCurrentItem(names.topLevelItem(0));
    const QPoint start = names.visualItemRect(names.topLevelItem(0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, start, names.viewport()->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(names.viewport(), &press);
    // One pixel is far below Qt's default start distance of 10 for a drag, and from the middle of
    // the row it does not reach the next one.
    const QPoint near = start + QPoint(0, 1);
    // A move event names no button as its cause, only the left one as still held, which is how Qt
    // reports a mouse move during a press.
    QMouseEvent move(QEvent::MouseMove, near, names.viewport()->mapToGlobal(near), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(names.viewport(), &move);
    EXPECT_EQ(names.currentItem(), names.topLevelItem(0));
    EXPECT_EQ(rows(names), (QStringList{"M1", "M2"}));
}

} // namespace
} // namespace zudo

namespace zudo {
namespace {

// Needs only what StoreTest offers, since a TestView brings its own table, waves and name tree.
class TestViewTest : public StoreTest {};

TEST_F(TestViewTest, SwitchesPagesAndKeepsTheTreesInStep)
{
    TestView view;
    EXPECT_EQ(view.displayMode, 1);
    EXPECT_EQ(view.widgetStack()->currentWidget()->objectName(), QStringLiteral("Page_1"));
    // slotSwitch() toggles between two pages, so a second call leads back to mode 1. The object
    // name shows that the visible page changes with the mode.
    view.slotSwitch();
    EXPECT_EQ(view.displayMode, 2);
    EXPECT_EQ(view.widgetStack()->currentWidget()->objectName(), QStringLiteral("Page_2"));
    view.slotSwitch();
    EXPECT_EQ(view.displayMode, 1);

    DataContainer store(&owner);
    store.setVectorCount(2);
    view.setDataContainer(&store);
    auto* label = new Label(&tree, nullptr);
    label->setText(0, QStringLiteral("L"));
    for (int k = 0; k < 2; ++k) {
        auto* net = new AtNet(label);
        net->setText(0, QStringLiteral("N%1").arg(k));
        net->setText(1, QStringLiteral("B1"));
        // Each net gets as many values as the store has vectors, here two.
        net->appendVectors(2);
    }
    // Runs once all nets hang below the label and before the store and the view receive it.
    label->refreshNets();
    store.appendLabel(label);
    view.addLabel(label);
    EXPECT_TRUE(label->inTable && label->inWaves);
    EXPECT_EQ(view.vectorView()->columnCount(), 1);

    QTreeWidgetItem* waveRow = view.waveView()->topLevelItem(0);
    QTreeWidgetItem* nameRow = view.nameView()->topLevelItem(0);
    // Opening is tested from the waves to the names and closing the other way round, so both
    // directions are covered.
    waveRow->setExpanded(true);
    EXPECT_TRUE(nameRow->isExpanded());
    nameRow->setExpanded(false);
    EXPECT_FALSE(waveRow->isExpanded());
    view.nameView()->setCurrentItem(nameRow->child(1));
    EXPECT_EQ(view.waveView()->currentItem(), waveRow->child(1));
    const QString net = waveRow->child(1)->text(0);
    // With true as the last argument the nets are searched, and both texts have to match: "B2"
    // finds nothing despite the right name. With false only label rows count, so the net is not
    // found but "L" is.
    EXPECT_EQ(TestView::findItem(view.waveView(), net, QStringLiteral("B1"), true), waveRow->child(1));
    EXPECT_EQ(TestView::findItem(view.waveView(), net, QStringLiteral("B2"), true), nullptr);
    EXPECT_EQ(TestView::findItem(view.waveView(), net, QStringLiteral("B1"), false), nullptr);
    EXPECT_EQ(TestView::findItem(view.waveView(), QStringLiteral("L"), QString(), false), waveRow);
}

} // namespace
} // namespace zudo

namespace zudo {
namespace {

// A test view over a store of 20 vectors with one mismatch, saved as PNG images for review.
TEST_F(TestViewTest, TableAndWavesSavedAsImages)
{
    TestView view;
    DataContainer store(&owner);
    store.setVectorCount(20);
    view.setDataContainer(&store);
    for (int l = 0; l < 2; ++l) {
        auto* label = new Label(&tree, nullptr);
        label->setText(0, QStringLiteral("BUS%1").arg(l));
        for (int k = 0; k < 3; ++k) {
            auto* net = new AtNet(label);
            net->setText(0, QStringLiteral("D%1_%2").arg(l).arg(k));
            net->setText(1, QStringLiteral("B1"));
            net->appendVectors(20);
            // Net k shows bit k of the vector number, so the three nets count in binary. Vector 5
            // is 101 and gives '1', '0', '1', and from vector 8 on the pattern repeats.
            for (int v = 0; v < 20; ++v)
                net->setValue(v, ((v >> k) & 1) ? '1' : '0');
        }
        label->refreshNets();
        store.appendLabel(label);
        view.addLabel(label);
    }
    view.resize(600, 300);
    // The row count and vectorRows are set to the same number before the refresh, so that it
    // covers all 20 vectors.
    view.vectorView()->setRowCount(20);
    view.vectorView()->vectorRows = 20;
    view.vectorView()->refreshView();
    view.slotUpdateView(0);
    // Stops the test if the cell is missing, because the next line writes to it.
    ASSERT_NE(view.vectorView()->cell(3, 0), nullptr);
    view.vectorView()->cell(3, 0)->mismatches.append(1);

    const QString table = root + QStringLiteral("/vectortable.png");
    const QString waves = root + QStringLiteral("/waves.png");
    EXPECT_TRUE(QVHost::saveWidgetPng(&view, table));
    // The first image shows the table page. The switch brings up the waves, where the second label
    // is opened so that its nets are in the picture too.
    view.slotSwitch();
    view.waveView()->topLevelItem(1)->setExpanded(true);
    EXPECT_TRUE(QVHost::saveWidgetPng(&view, waves));
    // Loading the files again proves that they hold readable images, and the second one must have
    // the size of the view.
    EXPECT_FALSE(QImage(table).isNull());
    EXPECT_EQ(QImage(waves).size(), view.size());
}

} // namespace
} // namespace zudo
