// The test window of a stored application (tests/data/zudo_window_project.xml) in the host
// stand-in: opening and storing, the plug-in's window list and host events, new label names, the
// label menu, the expected data and board removals.
#include "zudotestsupport.h"

#include <qvframework/signalmultiplexer.h>

#include "window/activetestview.h"
#include "window/configbuttonwidget.h"
#include "window/label.h"
#include "window/labelview.h"
#include "window/namewaveview.h"
#include "window/testview.h"
#include "window/vectorview.h"
#include "window/waveview.h"

#include <QMenu>
#include <QPointer>

namespace zudo {
namespace {

QStringList topLevelTexts(const QTreeWidget* view)
{
    QStringList texts;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        texts.append(view->topLevelItem(i)->text(0));
    return texts;
}

// Each column must have a header item, because horizontalHeaderItem gives null for a column
// without one.
QStringList headers(const QTableWidget* table)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts.append(table->horizontalHeaderItem(column)->text());
    return texts;
}

// A separator is written as "-" so that its place can be checked as well. The texts keep the "&"
// that marks the shortcut letter.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Size and pixel format are fixed here and the format again in cachedImageOf, so that two images
// with the same picture compare equal.
QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage cachedImageOf(const char* key, const char* file)
{
    return cachedImage(QLatin1String(key), QLatin1String(file)).toImage().convertToFormat(QImage::Format_ARGB32);
}

class WindowTest : public ZudoTest {
protected:
    void SetUp() override
    {
        // The base set-up must come first: it copies the project files and makes the host that
        // open() loads the project into.
        ZudoTest::SetUp();
        open(true, "zudo_window_project.xml");
    }
    // Makes the window directly and not through slotOpenEditor. It has no parent, so the returned
    // pointer is its one owner, and it is gone at the end of the test body, before TearDown
    // releases the plug-in and counts the references left. The id must be set before
    // initFromRecord, which looks the record up by it.
    std::unique_ptr<ActiveTestView> openWindow()
    {
        auto window = std::make_unique<ActiveTestView>(nullptr, pi.get(), "Zudo", false);
        window->setApplicationId(QStringLiteral("A1"));
        window->initFromRecord();
        return window;
    }
    // Searches the store and not the tree, so it also finds a label that was taken out of the
    // tree. The result is null for an unknown name.
    Label* label(ActiveTestView& window, const char* name) const
    {
        return window.dataContainer()->findLabel(QLatin1String(name));
    }
};

TEST_F(WindowTest, OpensWithTheStoredDataAndStoresItBackUnchanged)
{
    // Both lists are copied here because storeToRecord clears the record's own lists before it
    // fills them again.
    const QVLabelItemList labels = record("A1")->labelItems();
    const QVVectorItemList vectors = record("A1")->vectorItems();
    auto window = openWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zudo - Application 'A1'"));
    // SPARE is in the tree only. The table and the waves below show just the two labels that have
    // vector data.
    EXPECT_EQ(topLevelTexts(window->labelView()), (QStringList{"DATA_B1", "MIX", "SPARE"}));
    const VectorView* table = window->testView()->vectorView();
    EXPECT_EQ(headers(table), (QStringList{"DATA_B1", "MIX"}));
    EXPECT_EQ(table->rowCount(), 20);
    // Column 0 holds one character per net, the first net on the left. In this project the rows
    // the tests read count upwards: row 0 is 000, row 5 is 101 and row 7 is 111.
    EXPECT_EQ(table->cell(5, 0)->cellText(), QStringLiteral("101"));
    EXPECT_EQ(table->cell(3, 1)->cellText(), QStringLiteral("0x3")); // the header's notation
    EXPECT_EQ(topLevelTexts(window->testView()->waveView()), (QStringList{"DATA_B1", "MIX"}));

    // Directions from the design: inputs, an input and output, a pin of type 4.
    EXPECT_EQ(label(*window, "DATA_B1")->direction, DirectionInput);
    EXPECT_EQ(label(*window, "MIX")->direction, DirectionBidirectional);
    // value(0) gives null for an empty list, where an index would fail, so the assertion below can
    // report a label without nets.
    const AtNet* pin = label(*window, "SPARE")->nets.value(0);
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(pin->isPin);
    EXPECT_EQ(pin->pinId, QStringLiteral("P2")); // looked up again: the stored pin has no id
    EXPECT_EQ(imageOf(pin->icon(0)), cachedImageOf("bst_port_IO", "NEioPin.png"));

    // Stored back, the record's lists are what they were (a member's type, notation and open flag
    // are not kept in the project: only a header's).
    window->storeToRecord();
    EXPECT_EQ(record("A1")->labelItems().size(), labels.size());
    // The sizes are only expected to match, not asserted, so the loop is bounded by both lists.
    for (int i = 0; i < labels.size() && i < record("A1")->labelItems().size(); ++i) {
        QVLabelItem before = labels[i];
        const QVLabelItem& after = record("A1")->labelItems()[i];
        // An item with a net name is a member and not a header. Its type, notation and open flag
        // are taken over from the stored item, which leaves the comparison below to the fields
        // that must survive.
        if (!before.netName.isEmpty()) {
            before.type = after.type;
            before.notation = after.notation;
            before.open = after.open;
        }
        EXPECT_EQ(std::tie(before.labelName, before.netName, before.boardName, before.type, before.notation,
                           before.open, before.waveColor, before.partName, before.pinNumber, before.pinId,
                           before.terminal),
                  std::tie(after.labelName, after.netName, after.boardName, after.type, after.notation, after.open,
                           after.waveColor, after.partName, after.pinNumber, after.pinId, after.terminal))
            << i;
    }
    // Asserted here, as the loop below reads the second list with the bounds of the first.
    ASSERT_EQ(record("A1")->vectorItems().size(), vectors.size());
    for (int i = 0; i < vectors.size(); ++i) {
        const QVVectorItem& after = record("A1")->vectorItems()[i];
        EXPECT_EQ(std::tie(vectors[i].vectorNumber, vectors[i].labelName, vectors[i].vectorData, vectors[i].direction),
                  std::tie(after.vectorNumber, after.labelName, after.vectorData, after.direction))
            << i;
    }
}

TEST_F(WindowTest, ThePlugInOpensOneWindowPerApplicationForDevelopersOnly)
{
    pi->slotOpenEditor();
    ASSERT_EQ(pi->views().size(), 1);
    auto* window = qobject_cast<ActiveTestView*>(pi->views().first());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->applicationId(), QStringLiteral("A1"));
    EXPECT_EQ(host->views().value(0), window);
    EXPECT_EQ(pi->findView(QStringLiteral("A1")), window);
    pi->slotOpenEditor(); // raises the open window
    EXPECT_EQ(pi->views().size(), 1);

    // The plug-in keeps pointers to its windows. It has to drop this one before the delete, or its
    // list would hold a dead window.
    pi->forgetView(window);
    EXPECT_TRUE(pi->views().isEmpty());
    delete window;
    // With the privilege set to Operator the same call opens nothing.
    host->setSetting(QStringLiteral("UserPrivilege"), QStringLiteral("Operator"));
    pi->slotOpenEditor();
    EXPECT_TRUE(pi->views().isEmpty());
}

// The multiplexer routes the fifteen window actions to the test window in front, and to nothing
// while another window is in front: no other plug-in's window is wired to Zudo's actions.
TEST_F(WindowTest, OnlyATestWindowBecomesTheActionsTarget)
{
    // A message handler is a plain function pointer, so its lambda cannot capture and needs a list
    // with static storage. The list is cleared because it would keep its texts if the test ran
    // twice in one process.
    static QStringList warnings;
    warnings.clear();
    // Installed before the window opens, so that warnings from wiring the window to the actions
    // are caught too.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        warnings.append(text);
    });
    pi->slotOpenEditor();
    auto* window = qobject_cast<ActiveTestView*>(pi->views().value(0));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(pi->multiplexer()->currentObject(), window);

    QWidget other;
    QVService<QViMainView> views;
    ASSERT_TRUE(views);
    views->addWindow(&other, QStringLiteral("Another tool"));
    ASSERT_TRUE(host->activateView(&other));
    EXPECT_EQ(pi->multiplexer()->currentObject(), nullptr);
    pi->selectionChanged();
    EXPECT_EQ(pi->multiplexer()->currentObject(), nullptr) << "also after the idle update";
    ASSERT_TRUE(host->activateView(window));
    EXPECT_EQ(pi->multiplexer()->currentObject(), window);
    // The earlier handler is put back before the result is checked, so later messages no longer
    // end up in the list.
    qInstallMessageHandler(previous);
    // Qt prints "No such slot" when a connection made by name finds no such slot in its target.
    EXPECT_TRUE(warnings.filter(QStringLiteral("No such slot")).isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(WindowTest, HostEventsRenameStoreAndCloseTheWindows)
{
    pi->slotOpenEditor();
    // The guarded pointer turns null when the window is deleted, which the end of this test relies
    // on.
    QPointer<ActiveTestView> window = qobject_cast<ActiveTestView*>(pi->views().value(0));
    ASSERT_TRUE(window);

    // The first list holds the new ids and the second the old ones, so this renames A1 to A9.
    host->notify(ApplicationIdsChanged, {{"A9"}, {"A1"}});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zudo - Application 'A9'"));
    EXPECT_EQ(window->applicationId(), QStringLiteral("A9"));
    host->notify(ApplicationIdsChanged, {{"A9", "A7"}, {"A9", "A9"}}); // an unchanged first pair ends the walk
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window->applicationId(), QStringLiteral("A9"));
    // Back to A1, the id the record is read by below. The window finds its record by its own id,
    // so storing would miss it under A9.
    host->notify(ApplicationIdsChanged, {{"A1"}, {"A9"}});
    QCoreApplication::sendPostedEvents();

    // A board renamed: the window stores first, then every view follows.
    label(*window, "DATA_B1")->nets[0]->setValue(0, '1');
    // Vector 0 goes from 000 to 100. The edit is made only in the store, so finding 100 in the
    // record below proves that the window has stored.
    host->notify(BoardIdsChanged, {{"B2"}, {"B1"}});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(topLevelTexts(window->labelView()).first(), QStringLiteral("DATA_B2"));
    EXPECT_EQ(headers(window->testView()->vectorView()).first(), QStringLiteral("DATA_B2"));
    EXPECT_EQ(topLevelTexts(window->testView()->waveView()).first(), QStringLiteral("DATA_B2"));
    EXPECT_EQ(topLevelTexts(window->testView()->nameView()).first(), QStringLiteral("DATA_B2"));
    EXPECT_EQ(window->labelView()->topLevelItem(0)->child(0)->text(1), QStringLiteral("B2"));
    EXPECT_EQ(record("A1")->vectorItems().first().vectorData, QStringLiteral("100"));
    EXPECT_EQ(record("A1")->labelItems().first().labelName, QStringLiteral("DATA_B2"));

    // Part names changed: every window stores, closes and leaves the list.
    label(*window, "DATA_B2")->nets[0]->setValue(1, '1');
    host->notify(PartNamesChanged, {{"U7"}, {"U1"}, {"B2"}});
    QCoreApplication::sendPostedEvents();
    // Deferred deletes are not carried out by a plain sendPostedEvents call outside an event loop,
    // so they are asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pi->views().isEmpty());
    EXPECT_FALSE(window);
    // Cells are stored row by row. With two columns, index 2 is row 1, column 0.
    EXPECT_EQ(record("A1")->vectorItems()[2].vectorData, QStringLiteral("101"));
}

TEST_F(WindowTest, NewLabelsTakeTheNextFreeNumber)
{
    auto window = openWindow();
    EXPECT_EQ(window->newLabelName(), QStringLiteral("New Label 1"));
    // Only the first two names count. "New Label x" has no number and "Old Label 9" another
    // prefix, so the largest number is 7. The gap from 2 to 6 is not filled.
    for (const char* name : {"New Label 1", "New Label 7", "New Label x", "Old Label 9"})
        window->labelView()->addNet(QLatin1String(name), QString(), 0, true, false, true, Qt::green);
    EXPECT_EQ(window->newLabelName(), QStringLiteral("New Label 8"));
    window->slotCreateNewLabel();
    EXPECT_EQ(topLevelTexts(window->labelView()).last(), QStringLiteral("New Label 8"));
    // Three stored labels and the four added above take the places 0 to 6, so the new one is at 7.
    EXPECT_EQ(window->labelView()->currentItem(), window->labelView()->topLevelItem(7));
}

TEST_F(WindowTest, TheLabelMenuByItem)
{
    auto window = openWindow();
    LabelView* tree = window->labelView();
    tree->addNet(QStringLiteral("EMPTY"), QString(), 0, true, false, true, Qt::green);
    Label* one = label(*window, "SPARE");
    // SPARE has one net. Once it is in the table it gets the short menu of a single net, without
    // the walking and counter patterns.
    window->testView()->addLabel(one);
    const QStringList netMenu{"&Cut", "&Paste", "&Delete", "-", "&Set to \"1\"", "&Set to \"0\"", "&Set alternately"};
    // One case for each way through buildLabelMenu but the last: a net, a label without nets, a
    // shown label with one net, a shown label with several, and no item. A label that is not shown
    // follows below.
    const struct {
        QTreeWidgetItem* item;
        QStringList menu;
    } cases[] = {
        {tree->topLevelItem(0)->child(1), netMenu},
        {tree->topLevelItem(3), netMenu}, // a label without nets
        {one, {"&Set to \"1\"", "&Set to \"0\"", "-", "&Delete"}},
        {tree->topLevelItem(0),
         {"&Set walking \"1\"", "&Set walking \"0\"", "&Set counter pattern", "&Set All to \"1\"", "&Set All to \"0\"",
          "-", "&Delete"}},
        {nullptr, {"&New", "-", "Select &All"}},
    };
    for (const auto& c : cases) {
        // The caller owns the menu. It is deleted in each round, before the window that is its
        // parent.
        std::unique_ptr<QMenu> menu(window->buildLabelMenu(c.item));
        EXPECT_EQ(entries(menu.get()), c.menu) << (c.item ? c.item->text(0).toStdString() : "none");
    }
    std::unique_ptr<QMenu> netEntries(window->buildLabelMenu(tree->topLevelItem(0)->child(1)));
    EXPECT_FALSE(netEntries->actions()[0]->isEnabled()); // cut and paste are bound to nothing
    // Column 2 is SPARE. Taking it out of the table leaves the label in the tree, and its menu
    // then offers to select it again.
    window->testView()->vectorView()->menuColumn = 2;
    window->testView()->vectorView()->slotDeleteLabel();
    std::unique_ptr<QMenu> notShown(window->buildLabelMenu(one));
    EXPECT_EQ(entries(notShown.get()), (QStringList{"&Select", "-", "&Delete"}));

    // Without labels only "&New".
    ActiveTestView bare(nullptr, nullptr, "Zudo", false);
    // This window has no plug-in and was never loaded, so its store has no labels.
    std::unique_ptr<QMenu> empty(bare.buildLabelMenu(nullptr));
    EXPECT_EQ(entries(empty.get()), QStringList{"&New"});
}

TEST_F(WindowTest, ExpectedDataIsSavedReloadedAndGoesStale)
{
    auto window = openWindow();
    window->labelView()->setCurrentItem(window->labelView()->topLevelItem(2));
    window->slotSelectLabel(); // SPARE, shown after the vectors were there
    ConfigButtonWidget* bar = window->configButtons();
    EXPECT_FALSE(bar->reloadPushButton->isEnabled());
    EXPECT_FALSE(bar->compareCheckBox->isEnabled());
    window->saveDataContainer();
    EXPECT_TRUE(bar->reloadPushButton->isEnabled());
    EXPECT_TRUE(window->expectedDataValid());
    bar->compareCheckBox->setChecked(true);

    Label* data = label(*window, "DATA_B1");
    DataContainer* store = window->dataContainer();
    // Overwrites all 20 vectors of DATA_B1, so row 0 changes from 000 to 111. The reload has to
    // bring the saved 000 back.
    store->slotSetAllNetsToOne(data);
    EXPECT_EQ(window->testView()->vectorView()->cell(0, 0)->cellText(), QStringLiteral("111"));
    window->reloadExpectedData();
    EXPECT_EQ(window->testView()->vectorView()->cell(0, 0)->cellText(), QStringLiteral("000"));
    EXPECT_EQ(window->testView()->vectorView()->cell(7, 0)->cellText(), QStringLiteral("111"));

    // A vector added after saving: compare off, reload disabled; a reload leaves it as it is.
    window->slotAddVector();
    EXPECT_FALSE(bar->compareCheckBox->isChecked());
    EXPECT_FALSE(bar->reloadPushButton->isEnabled());
    // Row 20 is the vector just added. The saved copy has values for rows 0 to 19 only.
    store->setNetValues(data, 20, QStringLiteral("101"));
    // SPARE came into the table after the vectors and can hold values beyond them. If the copy
    // were not cut to the vector count, the reload would overwrite this 1.
    store->setNetValues(label(*window, "SPARE"), 20, QStringLiteral("1"));
    // Called directly, since the button is disabled by now. The copy itself is still there.
    window->reloadExpectedData();
    EXPECT_EQ(window->testView()->vectorView()->cell(20, 0)->cellText(), QStringLiteral("101"));
    EXPECT_EQ(window->testView()->vectorView()->cell(20, 2)->cellText(), QStringLiteral("1"));
}

TEST_F(WindowTest, DeletingAVectorDropsItsBreakpointOnly)
{
    auto window = openWindow();
    DataContainer* store = window->dataContainer();
    // Vector 3 is deleted below. Its breakpoint goes, while the one at 5 keeps its number and is
    // not moved to 4.
    store->breakpoints = {3, 5};
    window->testView()->vectorView()->setCurrentCell(3, 0);
    window->slotDeleteVector();
    EXPECT_EQ(store->breakpoints, QList<int>{5});
    EXPECT_EQ(store->vectorCount(), 19);
    EXPECT_EQ(window->testView()->vectorView()->rowCount(), 19);
    // The old vector 4, which reads 100, has moved up into row 3.
    EXPECT_EQ(window->testView()->vectorView()->cell(3, 0)->cellText(), QStringLiteral("100"));
}

TEST_F(WindowTest, RemovingABoardDropsEveryLabelLeftWithoutItems)
{
    auto window = openWindow();
    window->labelView()->addNet(QStringLiteral("EMPTY"), QString(), 0, true, false, true, Qt::green);
    // An empty new name means that the board is gone. EMPTY is on no board, but it goes too,
    // because it has no items.
    window->removeBoards(nullptr, {"B1"}, {""});
    EXPECT_EQ(topLevelTexts(window->labelView()), QStringList{"MIX"});
    EXPECT_EQ(window->labelView()->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(headers(window->testView()->vectorView()), QStringList{"MIX"});
    EXPECT_EQ(topLevelTexts(window->testView()->waveView()), QStringList{"MIX"});
    // The store keeps the labels taken out of the tree.
    EXPECT_NE(label(*window, "DATA_B1"), nullptr);
}

TEST_F(WindowTest, ShowingALabelPutsItIntoTheTableAndTheWavesOnce)
{
    auto window = openWindow();
    window->labelView()->setCurrentItem(window->labelView()->topLevelItem(2));
    window->slotSelectLabel();
    EXPECT_EQ(headers(window->testView()->vectorView()), (QStringList{"DATA_B1", "MIX", "SPARE"}));
    EXPECT_EQ(topLevelTexts(window->testView()->waveView()), (QStringList{"DATA_B1", "MIX", "SPARE"}));
    EXPECT_EQ(topLevelTexts(window->testView()->nameView()), (QStringList{"DATA_B1", "MIX", "SPARE"}));
    // The label's inTable mark stops the second call, so the table stays at three columns.
    window->slotSelectLabel(); // already shown
    EXPECT_EQ(window->testView()->vectorView()->columnCount(), 3);
}

} // namespace
} // namespace zudo
