// The logic test's target page, made by the plug-in for the host's widget "Logic Elements" and
// driven through its wizard page interface on a project whose parts offer logic targets with tests.
#include "clustertestsupport.h"

#include "../dessup/qvlogicchecklistitem.h"

#include <qvframework/qvappwizardpage.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>

#include <QMenu>
#include <QTableWidget>
#include <QTreeWidget>

namespace cluster {
namespace {

// B1: U2 (tests T1 ticked, T2), U5 with sub-parts A and B; B2: U7.
const char kLogicProject[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<QVProject version="2.0.0.0.0">
  <Board id="B1">
    <Part name="U2" model="SN74ABT244">
      <Memory subdevice="" type="Logic" second="buf" bits="8"><Mode name="T1" flags="1"/><Mode name="T2" flags="0"/></Memory>
    </Part>
    <Part name="U5" model="SN74LVC16244">
      <Memory subdevice="A" type="Logic" second="half" bits="8"><Mode name="T1" flags="1"/></Memory>
      <Memory subdevice="B" type="Logic" second="half" bits="8"><Mode name="T1" flags="1"/><Mode name="T3" flags="0"/></Memory>
    </Part>
  </Board>
  <Board id="B2">
    <Part name="U7" model="SN74ABT245">
      <Memory subdevice="" type="Transceiver" bits="8"><Mode name="T4" flags="0"/></Memory>
    </Part>
  </Board>
</QVProject>
)";

// Drives one page widget made by the plug-in. Tests change tree rows and table cells, call the
// page's slots by name, and read the result from the host's record "L1". The pointers page, tree
// and table are borrowed from widget and are valid only while it lives.
class LogicPageTest : public ClusterTest {
protected:
    void SetUp() override
    {
        // The project is loaded before the page is made, and the plug-in is registered before its
        // interface is asked for. Each step is an ASSERT because the following ones use its
        // result.
        ClusterTest::SetUp();
        ASSERT_TRUE(host->loadProjectText(kLogicProject, projectPath)) << host->lastError().toStdString();
        ASSERT_TRUE(host->loadPlugin(pluginPath(kLogic.module))) << host->lastError().toStdString();
        ASSERT_EQ(host->registerModules(), 1);
        auto actions = held<QViActions>(kLogic.module, "QViActions");
        widget.reset(actions->createWidget(QStringLiteral("Logic Elements")));
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), "QVAppLogicTestElementsWizard");
        page = qvWizardPage2(widget.get());
        ASSERT_NE(page, nullptr);
        tree = widget->findChild<QTreeWidget*>(QStringLiteral("partsListView"));
        table = widget->findChild<QTableWidget*>(QStringLiteral("modeselectBox"));
        ASSERT_TRUE(tree && table);
        host->createTestConfiguration(QStringLiteral("L1"));
    }
    void TearDown() override
    {
        // The widget's destructor is plug-in code, so it has to run while the plug-in is still
        // loaded. Left to the member's own destruction, it would run only after the base class has
        // torn down.
        widget.reset();
        ClusterTest::TearDown();
    }
    // Looked up afresh on each call, because modifyApplication puts another object under the same
    // id. Gives null when there is no record or when it is of another type.
    QVLogicTest* record() { return dynamic_cast<QVLogicTest*>(host->record(QStringLiteral("L1"))); }
    // Null while the tree is empty, which the test of the deferred build relies on.
    QTreeWidgetItem* root() { return tree->topLevelItem(0); }
    // The row at a path of texts below the root ("B1", "Logic Devices", "U5", "A").
    QVLogicCheckListItem* row(const QStringList& path)
    {
        QTreeWidgetItem* item = root();
        for (const QString& text : path) {
            QTreeWidgetItem* next = nullptr;
            // Once a text is not found, item is null and the remaining steps do nothing, so a
            // wrong path gives null instead of a crash.
            for (int i = 0; item && i < item->childCount(); ++i)
                if (item->child(i)->text(0) == text)
                    next = item->child(i);
            item = next;
        }
        // The cast gives null for rows that are not check-list items, such as the group row "Logic
        // Devices". A null result therefore does not prove that the row is missing.
        return QVLogicCheckListItem::cast(item);
    }
    // Adds the group level, so ("B1", "U5", "A") becomes the path B1, Logic Devices, U5, A.
    // Without sub it gives the device's own row, which for U5 is the container of its sub-parts.
    QVLogicCheckListItem* target(const char* board, const char* device, const char* sub = nullptr)
    {
        QStringList path{QString::fromLatin1(board), QStringLiteral("Logic Devices"), QString::fromLatin1(device)};
        if (sub)
            path.append(QString::fromLatin1(sub));
        return row(path);
    }
    // A user's click on a row's indicator: the row toggles, then counts as a click.
    void tick(QVLogicCheckListItem* item)
    {
        // An ASSERT in a helper leaves only the helper; the calling test goes on after the
        // failure.
        ASSERT_NE(item, nullptr);
        // The state changes before the slot is called, so the page sees the new state, as it would
        // after a real click.
        item->setOn(!item->isOn());
        click(item);
    }
    // One text per table row, with "+" for ticked and "-" for not: T1 ticked and T3 unticked give
    // "T1+", "T3-". An empty table gives an empty list.
    QStringList shownTests()
    {
        QStringList list;
        for (int r = 0; r < table->rowCount(); ++r)
            list.append(table->item(r, 0)->text() + (table->item(r, 0)->checkState() == Qt::Checked ? "+" : "-"));
        return list;
    }
    // The user's tick of a test cell.
    void toggleTest(int r)
    {
        // The row must exist, since item() gives null outside the table. Changing the check state
        // makes the table send its change signals, so the page hears of it as from a user.
        QTableWidgetItem* cell = table->item(r, 0);
        cell->setCheckState(cell->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }

    // The page's slots, as the host's signals reach them.
    void click(QTreeWidgetItem* item) { ASSERT_TRUE(QMetaObject::invokeMethod(widget.get(), "itemClicked", Q_ARG(QTreeWidgetItem*, item))); }
    // The slot runs directly, because widget and test share a thread, so its effects are complete
    // on return. A misspelt or renamed slot makes invokeMethod return false and fails the test.
    void call(const char* slot) { ASSERT_TRUE(QMetaObject::invokeMethod(widget.get(), slot)); }
    // The caller owns the returned menu. The check is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value.
    QMenu* contextMenu()
    {
        QMenu* menu = nullptr;
        EXPECT_TRUE(QMetaObject::invokeMethod(widget.get(), "buildContextMenu", Q_RETURN_ARG(QMenu*, menu)));
        return menu;
    }

    std::unique_ptr<QWidget> widget;
    QVAppWizardPage2* page = nullptr;
    QTreeWidget* tree = nullptr;
    QTableWidget* table = nullptr;
    // Lives from before SetUp until after TearDown, so its prompts add up over the whole test and
    // later checks look at the last one or at the total.
    QVScriptedPrompter prompter;
};

TEST_F(LogicPageTest, TreeShowsBoardsGroupsDevicesAndSubpartContainers)
{
    page->newApplication(QStringLiteral("L1"), QString());
    ASSERT_NE(record(), nullptr);
    EXPECT_EQ(root()->text(0), QStringLiteral("Boards"));
    ASSERT_EQ(root()->childCount(), 2);
    // Level counts boards as 0, devices as 1 and sub-parts as 2; the group row in between has no
    // level. U5 is a Controller because its targets are the sub-parts, while U2 and U7 are targets
    // themselves. U7 has no "second" attribute in the project, hence the empty text.
    const struct {
        QStringList path;
        int level;
        QVMemoryCheckListItem::Type type;
        const char* deviceType;
        const char* second;
    } rows[] = {
        {{"B1"}, 0, QVMemoryCheckListItem::Controller, "", ""},
        {{"B1", "Logic Devices", "U2"}, 1, QVMemoryCheckListItem::CheckBox, "Logic", "buf"},
        {{"B1", "Logic Devices", "U5"}, 1, QVMemoryCheckListItem::Controller, "Logic", "half"},
        {{"B1", "Logic Devices", "U5", "A"}, 2, QVMemoryCheckListItem::CheckBox, "Logic", "half"},
        {{"B1", "Logic Devices", "U5", "B"}, 2, QVMemoryCheckListItem::CheckBox, "Logic", "half"},
        {{"B2"}, 0, QVMemoryCheckListItem::Controller, "", ""},
        {{"B2", "Logic Devices", "U7"}, 1, QVMemoryCheckListItem::CheckBox, "Transceiver", ""},
    };
    for (const auto& r : rows) {
        QVLogicCheckListItem* item = row(r.path);
        ASSERT_NE(item, nullptr) << r.path.join('/').toStdString();
        EXPECT_EQ(item->level(), r.level) << r.path.join('/').toStdString();
        EXPECT_EQ(item->checkType(), r.type) << r.path.join('/').toStdString();
        EXPECT_EQ(item->text(1), QLatin1String(r.deviceType));
        EXPECT_EQ(item->secondText, QLatin1String(r.second));
    }
    EXPECT_EQ(row({"B1", "Logic Devices", "U5"})->childCount(), 2) << "one container per device";
    EXPECT_EQ(row({"B1", "Logic Devices"}), nullptr) << "the group is a plain row";
    EXPECT_FALSE(row({"B1"})->isOn()) << "a new record has no chosen element";
    EXPECT_FALSE(row({"B2"})->isOn());
    // A rebuild (the mode switch) switches on the first element's board only.
    widget->findChild<QRadioButton*>(QStringLiteral("singleLogicRadio"))->setChecked(true);
    // The checked button alone does not decide the mode, as the page starts in banking mode with
    // "Single Logic" checked. It takes this slot to switch.
    call("progmodeChanged");
    EXPECT_TRUE(row({"B1"})->isOn());
    EXPECT_FALSE(row({"B2"})->isOn());
    // Rows are looked up again by path after a rebuild; item pointers taken before it must not be
    // used.
    EXPECT_EQ(target("B1", "U5", "A")->checkType(), QVMemoryCheckListItem::RadioButton);
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(LogicPageTest, BankingKeepsSubpartsOfOneDeviceAndShowsEachTargetsTests)
{
    page->newApplication(QStringLiteral("L1"), QString());
    // A and B belong to the same device, so the second tick adds to the bank instead of replacing
    // it.
    tick(target("B1", "U5", "A"));
    tick(target("B1", "U5", "B"));
    EXPECT_TRUE(target("B1", "U5", "A")->isOn());
    EXPECT_TRUE(target("B1", "U5", "B")->isOn());
    // The table shows the row clicked last, here B. Its ticks come from the project's flags: T1
    // has 1, T3 has 0.
    EXPECT_EQ(shownTests(), (QStringList{"T1+", "T3-"}));
    EXPECT_TRUE(table->isEnabled());

    // The context menu offers both entries with rows; "Deselect All" unticks every test of the target.
    std::unique_ptr<QMenu> menu(contextMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("&Select All"));
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("&Deselect All"));
    menu->actions().at(1)->trigger();
    EXPECT_EQ(shownTests(), (QStringList{"T1-", "T3-"}));
    // "Select All" ticks T1 and T3, then toggling row 1 unticks T3, which brings back the starting
    // state by way of both the menu and a cell.
    menu->actions().at(0)->trigger();
    toggleTest(1);
    EXPECT_EQ(shownTests(), (QStringList{"T1+", "T3-"}));
    click(target("B1", "U5", "B")); // shown again from the row's own tests
    EXPECT_EQ(shownTests(), (QStringList{"T1+", "T3-"}));

    // A tick while the container is the selected row changes nothing.
    click(target("B1", "U5"));
    // A container has no tests of its own, so the table is emptied, and without rows the menu has
    // no entries either.
    EXPECT_EQ(table->rowCount(), 0);
    std::unique_ptr<QMenu> empty(contextMenu());
    EXPECT_TRUE(empty->actions().isEmpty());
    // Checks only that the slot exists and copes with 0, 0 while the table has no rows.
    ASSERT_TRUE(QMetaObject::invokeMethod(widget.get(), "partmodeChanged", Q_ARG(int, 0), Q_ARG(int, 0)));

    // A target of another device replaces the bank.
    tick(target("B2", "U7"));
    // U7 is another device, so both sub-parts of U5 go off in one step, and the board row B2 goes
    // on with its new target.
    EXPECT_FALSE(target("B1", "U5", "A")->isOn());
    EXPECT_FALSE(target("B1", "U5", "B")->isOn());
    EXPECT_TRUE(row({"B2"})->isOn());
    EXPECT_EQ(shownTests(), QStringList{"T4-"});

    // Space on the current row toggles it and counts as a click.
    tree->setCurrentItem(target("B2", "U7"));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the same event on the stack can
    // be sent twice: the first turns U7 off, the second turns it on again.
    QApplication::sendEvent(tree, &space);
    EXPECT_FALSE(target("B2", "U7")->isOn());
    QApplication::sendEvent(tree, &space);
    EXPECT_TRUE(target("B2", "U7")->isOn());
    EXPECT_EQ(shownTests(), QStringList{"T4-"});

    // Switching a target off leaves the bank: nothing is written.
    tick(target("B2", "U7"));
    // An empty bank is a valid choice: the page applies without a report and leaves the element
    // list empty.
    EXPECT_TRUE(page->applyPage(QStringLiteral("L1")));
    EXPECT_TRUE(record()->memoryElementList.isEmpty());
}

TEST_F(LogicPageTest, ApplyWritesTargetsWithTheirTicksAndNamesThoseWithout)
{
    page->newApplication(QStringLiteral("L1"), QString());
    QVLogicTest* rec = record();
    ASSERT_NE(rec, nullptr);
    // The order matters: A is ticked last, so the table shows A and DeselectAllTests empties A
    // alone, while B keeps its T1.
    tick(target("B1", "U5", "B"));
    tick(target("B1", "U5", "A"));
    call("DeselectAllTests"); // A has no test now
    EXPECT_FALSE(page->applyPage(QStringLiteral("L1")));
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts().first().caption, QStringLiteral("Logic Test"));
    EXPECT_EQ(prompter.prompts().first().text, QStringLiteral("No test has been selected for target device U5, A"));
    // The false result does not mean that nothing was written: A is left out and reported, B is
    // stored.
    ASSERT_EQ(rec->memoryElementList.size(), 1) << "the other target is still written";
    // A reference into the record's list, good only until the next applyPage rewrites that list.
    const QVMemoryElement& written = rec->memoryElementList.first();
    EXPECT_EQ(written, QVMemoryElement("B1", "U5", "B"));
    EXPECT_EQ(written.getSettings(), QStringList{"T1"});
    EXPECT_EQ(written.getType(), QStringLiteral("Logic"));
    EXPECT_EQ(written.getSecondText(), QStringLiteral("half"));

    // A device without sub-part is named alone.
    tick(target("B1", "U2"));
    call("DeselectAllTests");
    EXPECT_FALSE(page->applyPage(QStringLiteral("L1")));
    EXPECT_EQ(prompter.prompts().last().text, QStringLiteral("No test has been selected for target device U2"));
    // The only target has no test, so nothing is stored, and B from the previous apply is gone as
    // well.
    EXPECT_TRUE(rec->memoryElementList.isEmpty());

    // No chosen target clears the record's elements.
    tick(target("B1", "U2"));
    // The second tick switched U2 off again. Having no target is accepted, unlike having a target
    // without a test.
    EXPECT_TRUE(page->applyPage(QStringLiteral("L1")));
    EXPECT_TRUE(rec->memoryElementList.isEmpty());
    page->acceptApplication(QStringLiteral("L1"), false);
    // For a new application, accepting keeps the very record object that newApplication created.
    EXPECT_EQ(record(), rec);
}

TEST_F(LogicPageTest, SingleLogicModeWithoutATickIsRefused)
{
    page->newApplication(QStringLiteral("L1"), QString());
    widget->findChild<QRadioButton*>(QStringLiteral("singleLogicRadio"))->setChecked(true);
    call("progmodeChanged");
    EXPECT_EQ(target("B1", "U2")->checkType(), QVMemoryCheckListItem::RadioButton);
    // In banking mode these two would also exclude each other, being on different devices; here
    // the rows are radio buttons and one target is the limit in any case.
    tick(target("B1", "U5", "A"));
    tick(target("B1", "U2"));
    EXPECT_FALSE(target("B1", "U5", "A")->isOn()) << "one target at a time";
    call("DeselectAllTests");
    EXPECT_FALSE(page->applyPage(QStringLiteral("L1")));
    ASSERT_EQ(prompter.prompts().size(), 1);
    // In this mode the message names no device and ends with a full stop, unlike the banking
    // message.
    EXPECT_EQ(prompter.prompts().first().text, QStringLiteral("No test has been selected for target device."));
    call("SelectAllTests");
    EXPECT_TRUE(page->applyPage(QStringLiteral("L1")));
    ASSERT_EQ(record()->memoryElementList.size(), 1);
    // T2 starts unticked in the project, so its presence shows that SelectAllTests changed the
    // row's own tests and not just the table.
    EXPECT_EQ(record()->memoryElementList.first().getSettings(), (QStringList{"T1", "T2"}));
}

TEST_F(LogicPageTest, ModifyShowsTheStoredSelectionAndListsTargetsThatAreGone)
{
    auto* original = new QVLogicTest(QStringLiteral("L1"));
    // Stores T2 only, the reverse of the project's flags for U2, so that stored ticks can be told
    // from default ones.
    QVMemoryElement kept("B1", "U2");
    kept.setSettings({"T2"});
    // Two ways for a target to be gone: the project has no U99 at all, while it has U7 but without
    // a sub-part X.
    original->memoryElementList = {kept, QVMemoryElement("B1", "U99"), QVMemoryElement("B2", "U7", "X")};
    ASSERT_TRUE(host->addRecord(QStringLiteral("L1"), original));
    page->modifyApplication(QStringLiteral("L1"));
    QVLogicTest* copy = record();
    ASSERT_NE(copy, nullptr);
    // The page edits a copy that stands in the host under the same id, and the original stays
    // untouched for a cancel.
    EXPECT_NE(copy, original);
    EXPECT_EQ(root(), nullptr) << "the tree is built once the event loop runs";
    // Runs the queued tree build. Before this call the tree has no rows, and target() would find
    // nothing.
    QCoreApplication::processEvents();

    EXPECT_TRUE(target("B1", "U2")->isOn());
    EXPECT_EQ(shownTests(), (QStringList{"T1-", "T2+"})) << "the stored tests";
    // Both lost targets share one prompt, one line each, with the sub-part named only where there
    // is one.
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts().first().caption, QStringLiteral("Logic Test"));
    EXPECT_EQ(prompter.prompts().first().text,
              QStringLiteral("Previous target selection(s) are no longer available:\n\n"
                             "Device 'U99' on board 'B1'\nDevice 'U7', subpart 'X' on board 'B2'\n\n"
                             "Please make a new selection."));

    EXPECT_TRUE(page->applyPage(QStringLiteral("L1")));
    ASSERT_EQ(copy->memoryElementList.size(), 1) << "only the stored target that is still offered";
    // The stored ticks survive a full pass through the page: T2 stays and the default T1 does not
    // come back.
    EXPECT_EQ(copy->memoryElementList.first().getSettings(), QStringList{"T2"});

    // Cancelling puts the original back.
    page->rejectApplication(QStringLiteral("L1"));
    EXPECT_EQ(record(), original);
}

TEST_F(LogicPageTest, FormWidgetsTextsAndStartState)
{
    EXPECT_EQ(widget->objectName(), QStringLiteral("QVAppLogicTestElementsTab"));
    EXPECT_EQ(widget->windowTitle(), QStringLiteral("Select target"));
    // Only a lower bound, since fonts and style can make the layout ask for more room.
    EXPECT_GE(widget->width(), 576);
    EXPECT_GE(widget->height(), 250);
    auto* grid = qobject_cast<QGridLayout*>(widget->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->objectName(), QStringLiteral("QVAppLogicTestElementsTabLayout"));
    EXPECT_EQ(grid->contentsMargins(), QMargins());
    EXPECT_EQ(grid->spacing(), 10);
    int r, c, rs, cs;
    grid->getItemPosition(grid->indexOf(tree), &r, &c, &rs, &cs);
    // The tree starts at row 0, column 0 and spans two rows and one column.
    EXPECT_EQ(QList<int>({r, c, rs, cs}), QList<int>({0, 0, 2, 1}));
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("Device Type"));

    auto* type = widget->findChild<QGroupBox*>(QStringLiteral("buttonGroup1"));
    auto* test = widget->findChild<QGroupBox*>(QStringLiteral("groupBox1"));
    ASSERT_TRUE(type && test);
    EXPECT_EQ(type->title(), QStringLiteral("Type"));
    // The widget is never shown in this test, so isVisible would be false for each child. isHidden
    // tells that the group was hidden on its own account.
    EXPECT_TRUE(type->isHidden()) << "the mode cannot be switched";
    EXPECT_EQ(test->title(), QStringLiteral("Test"));
    auto* single = widget->findChild<QRadioButton*>(QStringLiteral("singleLogicRadio"));
    auto* banking = widget->findChild<QRadioButton*>(QStringLiteral("bankingRadio"));
    ASSERT_TRUE(single && banking);
    EXPECT_EQ(single->text(), QStringLiteral("Single Logic"));
    EXPECT_TRUE(single->isChecked());
    EXPECT_EQ(banking->text(), QStringLiteral("Banking"));
    EXPECT_EQ(widget->findChild<QLabel*>(QStringLiteral("textLabel1"))->text(),
              QStringLiteral("select the test for the selected device"));
    EXPECT_EQ(table->parentWidget(), test);
    EXPECT_EQ(table->columnCount(), 1);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(table->horizontalHeader()->isHidden());
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    // The table starts disabled; the banking test finds it enabled once a target with tests is
    // shown.
    EXPECT_FALSE(table->isEnabled());

    // Banking mode from the start although "Single Logic" is the checked button.
    page->newApplication(QStringLiteral("L1"), QString());
    EXPECT_EQ(target("B1", "U2")->checkType(), QVMemoryCheckListItem::CheckBox);
}

TEST_F(LogicPageTest, TemplateOfAConnectionOrClusterTypeShowsAllVectorsAndNets)
{
    const struct {
        const char* templateClass;
        bool showAll;
    } cases[] = {{"QVConnectionTest", true}, {"QVMemoryClusterTest", true}, {"QVFlashTest", false}};
    int n = 0;
    for (const auto& c : cases) {
        const QString tid = QStringLiteral("T%1").arg(n);
        // The counter moves on only here, after tid was built, so both ids of a round share a
        // number: T0 with N0, then T1 with N1.
        const QString id = QStringLiteral("N%1").arg(n++);
        host->createTestConfiguration(tid);
        host->createTestConfiguration(id);
        ASSERT_TRUE(host->addRecord(tid, qvCreateRecord(QString::fromLatin1(c.templateClass), tid)));
        page->newApplication(id, tid);
        // The new record is a logic test whatever the class of its template; the template only
        // decides the "Show" parameter.
        auto* created = dynamic_cast<QVLogicTest*>(host->record(id));
        ASSERT_NE(created, nullptr) << c.templateClass;
        // For the flash template the expected value is a null QString, which Qt treats as equal to
        // an empty one.
        EXPECT_EQ(created->execParamValue(QStringLiteral("Show")), c.showAll ? QStringLiteral("All vectors, All nets") : QString())
            << c.templateClass;
        // Ends the work on this id before the same page starts the next one.
        page->acceptApplication(id, false);
    }
}

TEST_F(LogicPageTest, DeferredTreeBuildIsDroppedWithThePage)
{
    ASSERT_TRUE(host->addRecord(QStringLiteral("L1"), new QVLogicTest(QStringLiteral("L1"))));
    // Queues the tree build, and no events are processed until the page is gone, so the request is
    // still pending when the widget is deleted.
    page->modifyApplication(QStringLiteral("L1"));
    page->rejectApplication(QStringLiteral("L1"));
    widget.reset();
    QCoreApplication::processEvents(); // must not touch the deleted page
    // The record is still found after the widget's deletion: it is the host that keeps it, not the
    // page.
    EXPECT_NE(record(), nullptr);
}

} // namespace
} // namespace cluster
