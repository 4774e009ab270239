// The device-tree generation page "ISC targets" through the host stand-in and the scripted
// prompter, as the host's wizard drives it, and the page and the generation dialog as pictures.
#include "lomrithtestsupport.h"

#include <qvframework/qvappwizardpage.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

using namespace lomrith;

namespace {

// The fixture plays the host's part for one wizard page. A test loads a project, gets the page
// through the actions interface, and calls newApplication or modifyApplication, after which the
// tree can be read. Edits go through the real widgets and reach the record only with applyPage.
// acceptApplication keeps the result, with or without a generation, and rejectApplication takes it
// back.
class PageTest : public HostTest {
protected:
    // The project (two boards, the given configurations), the plug-in and a new page.
    void openPage(const QByteArray& configurations = QByteArray(), bool descriptions = true)
    {
        // The two ways of loading differ in what the page can find: the test that passes false
        // sees only "None" in the tree, while the loadBoards project gives each board its devices.
        if (descriptions)
            loadBoards("3.0.0.0.0", configurations);
        else
            loadProject("3.0.0.0.0", kTwoBoards + configurations);
        loadPlugin();
        widget.reset(held<QViActions>("QViActions")->createWidget("ISC targets"));
        ASSERT_NE(widget, nullptr);
        page = qvWizardPage2(widget.get());
        ASSERT_NE(page, nullptr);
        // The children are looked up by object name, so these names belong to what the page must
        // keep. If one is renamed there, findChild gives null and the assertion below stops the
        // set-up.
        tree = widget->findChild<QTreeWidget*>("m_PartsList");
        inputEdit = widget->findChild<QLineEdit*>("inputEdit");
        outputEdit = widget->findChild<QLineEdit*>("outputEdit");
        browseInput = widget->findChild<QPushButton*>("browseInputButton");
        browseOutput = widget->findChild<QPushButton*>("browseOutputButton");
        ASSERT_TRUE(tree && inputEdit && outputEdit && browseInput && browseOutput);
    }
    void TearDown() override
    {
        // The page came from the loaded plug-in, so it goes before the base class tears down. As a
        // plain member it would live until the fixture's destructor, which runs after TearDown.
        widget.reset();
        HostTest::TearDown();
    }
    // The tree as indented lines: text, type column, check state of checkable items, item type.
    QStringList treeLines() const
    {
        QStringList lines;
        // A std::function and not auto, because the lambda has to name itself to recurse. It holds
        // itself by reference, which is fine as it is called only inside this method.
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            QString line = QString(depth * 2, ' ') + item->text(0);
            if (!item->text(1).isEmpty())
                line += " [" + item->text(1) + "]";
            // checkState answers Unchecked for an item without a box too, so the role is tested
            // first. Only this tells "Boards", which has no box, from a board whose box is off.
            if (item->data(0, Qt::CheckStateRole).isValid())
                line += item->checkState(0) == Qt::Checked ? " on" : " off";
            // The suffix makes the item type part of the compared text: the board and device lines
            // carry it, "Boards" and the "Programmable Devices" folders do not.
            if (item->type() == 1002)
                line += " #";
            lines << line;
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
        return lines;
    }
    QTreeWidgetItem* item(const QStringList& path) const
    {
        // Paths start below the first top-level item and so leave out "Boards". An empty path
        // gives that item itself.
        QTreeWidgetItem* at = tree->topLevelItem(0);
        for (const QString& text : path) {
            QTreeWidgetItem* next = nullptr;
            // The loop ends at the first child with the text, so of two equal names the upper one
            // is taken. A step that finds nothing leaves "at" null, the remaining steps then pass
            // without a child, and the result is nullptr.
            for (int i = 0; at && i < at->childCount() && !next; ++i)
                if (at->child(i)->text(0) == text)
                    next = at->child(i);
            at = next;
        }
        return at;
    }
    QTreeWidgetItem* device(const char* board, const char* name) const
    {
        return item({board, "Programmable Devices", name});
    }
    // The change of the current item is what makes the page fill or clear its file fields, so a
    // test selects before it types or reads.
    void select(QTreeWidgetItem* it) { tree->setCurrentItem(it); }
    bool fieldsEnabled() const
    {
        return inputEdit->isEnabled() && outputEdit->isEnabled() && browseInput->isEnabled() && browseOutput->isEnabled();
    }
    // More than the opposite of fieldsEnabled: both texts must be empty and all four controls
    // disabled. A half-enabled page satisfies neither method.
    bool fieldsCleared() const
    {
        return inputEdit->text().isEmpty() && outputEdit->text().isEmpty() && !inputEdit->isEnabled() &&
               !outputEdit->isEnabled() && !browseInput->isEnabled() && !browseOutput->isEnabled();
    }
    // Reads back what applyPage wrote. The four parts are joined by single spaces, and an empty
    // file name keeps its separator, so a device without files ends in two spaces, as in "B1:B2
    // isccpld  ". An id without an ISC record gives the same empty list as a record without
    // elements.
    QStringList storedElements(const QString& id)
    {
        QStringList list;
        if (QVPldProgramIsc* record = iscRecord(id))
            for (const QVPldElement& e : record->pldElementList)
                list << e.deviceText() + " " + e.getDeviceType() + " " + e.getInFileName() + " " + e.getOutFileName();
        return list;
    }

    // Owns the page. The raw pointers below lead into this widget, so they must be neither deleted
    // nor used once it is reset.
    std::unique_ptr<QWidget> widget;
    QVAppWizardPage2* page = nullptr;
    QTreeWidget* tree = nullptr;
    QLineEdit* inputEdit = nullptr;
    QLineEdit* outputEdit = nullptr;
    QPushButton* browseInput = nullptr;
    QPushButton* browseOutput = nullptr;
};

TEST_F(PageTest, ShowsTheProgrammableDevicesOfEachBoardWithTheStoredChoices)
{
    // One stored device of four shows the whole effect: its own box is on, the box of its board B1
    // is on with it, and the others stay off.
    openPage(iscConfig("Isc1", {{"B1", "B2", "b1.isc", "b1.iot"}}));
    page->modifyApplication("Isc1");
    // Only devices whose type has IEEE 1532 data; the device "B2" of board B1 is not taken for the
    // board B2.
    EXPECT_EQ(treeLines(), (QStringList{"Boards", "  B1 on #", "    Programmable Devices", "      U1 [isccpld] off #",
                                        "      B2 [isccpld] on #", "  B2 off #", "    Programmable Devices",
                                        "      U5 [isccpld] off #", "      U3 [isccpld] off #"}));
    select(device("B1", "B2"));
    EXPECT_EQ(inputEdit->text(), "b1.isc");
    EXPECT_EQ(outputEdit->text(), "b1.iot");
    // modifyApplication puts another record in place until the change is accepted or rejected, so
    // the change is closed before the host goes away.
    page->rejectApplication("Isc1");
}

TEST_F(PageTest, ARecordWithoutDevicesOrWithoutConfigurationShowsNoDevice)
{
    openPage(QByteArray(), false);
    host->createTestConfiguration("N1");
    page->newApplication("N1", QString());
    EXPECT_EQ(treeLines(), QStringList{"None"});
    page->rejectApplication("N1");
    // A new application has no earlier record to return to, so rejecting it leaves the
    // configuration without one.
    EXPECT_EQ(host->record("N1"), nullptr);
    // No configuration of this name was created. The tree then keeps its bare root instead of
    // "None", and applyPage still answers true, since having nothing to write is no failure.
    page->newApplication("Missing", QString());
    EXPECT_EQ(treeLines(), QStringList{"Boards"});
    EXPECT_TRUE(page->applyPage("Missing"));
}

TEST_F(PageTest, SelectingADeviceOpensItsFilesAndEditsReachTheItem)
{
    openPage();
    host->createTestConfiguration("N1");
    page->newApplication("N1", QString());
    EXPECT_TRUE(fieldsCleared());

    select(device("B2", "U3"));
    EXPECT_TRUE(fieldsEnabled());
    // No box was set by hand: selecting U3 alone turns on its board and leaves the other board
    // off.
    EXPECT_EQ(item({"B2"})->checkState(0), Qt::Checked);
    EXPECT_EQ(item({"B1"})->checkState(0), Qt::Unchecked);
    inputEdit->setText("u3.isc");
    outputEdit->setText("u3.iot");
    // Leaving U3 and coming back shows that the texts are kept per device. U5 opens empty and U3
    // returns what was typed, with no applyPage in between.
    select(device("B2", "U5"));
    EXPECT_EQ(inputEdit->text(), "");
    select(device("B2", "U3"));
    EXPECT_EQ(inputEdit->text(), "u3.isc");
    EXPECT_EQ(outputEdit->text(), "u3.iot");

    // Each round goes back to the device first, so the fields are open before the other item
    // clears them. Without that the second and third rounds would start from cleared fields and
    // prove nothing.
    for (QTreeWidgetItem* other : {tree->topLevelItem(0), item({"B2"}), item({"B2", "Programmable Devices"})}) {
        select(device("B2", "U3"));
        select(other);
        EXPECT_TRUE(fieldsCleared()) << other->text(0).toStdString();
    }

    // Browsing: the chosen name cleaned; a cancelled chooser changes nothing.
    select(device("B2", "U3"));
    // The answer is set before the click because the chooser opens inside click(). The page then
    // resolves "a/.." and "." in the path, which leaves data/u3new.isc.
    prompter.answerFile(work.filePath("a/../data/./u3new.isc"));
    browseInput->click();
    EXPECT_EQ(inputEdit->text(), work.filePath("data/u3new.isc"));
    prompter.answerCancel();
    browseInput->click();
    prompter.answerFile("/out/x/../u3.iot");
    browseOutput->click();
    prompter.answerCancel();
    browseOutput->click();
    EXPECT_EQ(inputEdit->text(), work.filePath("data/u3new.isc"));
    EXPECT_EQ(outputEdit->text(), "/out/u3.iot");
    // Four clicks gave four prompts in the order input, input, output, output, so the entries 0
    // and 2 below are the first of each kind.
    ASSERT_EQ(prompter.prompts().size(), 4);
    EXPECT_EQ(prompter.prompts()[0].caption, "Select 1532 input file");
    EXPECT_EQ(prompter.prompts()[0].filter, "1532 input files (*.isc);;All Files (*.*)");
    EXPECT_EQ(prompter.prompts()[2].caption, "Select 1532 output file");
    EXPECT_EQ(prompter.prompts()[2].filter, "1532 output files (*.iot)");
    page->rejectApplication("N1");
}

TEST_F(PageTest, ApplyStoresTheCheckedDevicesInTreeOrderAndReportsARefusedOne)
{
    openPage();
    host->createTestConfiguration("N1");
    page->newApplication("N1", QString());
    // The boxes are set in another order than the tree has, with B2:U3 first and B1:U1 third. The
    // stored list must still read U1, B2, U5, U3.
    for (auto [board, name] : {std::pair{"B2", "U3"}, {"B1", "B2"}, {"B1", "U1"}, {"B2", "U5"}})
        device(board, name)->setCheckState(0, Qt::Checked);
    select(device("B1", "U1"));
    inputEdit->setText("u1.isc");
    // A board item's file names are never stored.
    select(item({"B1"}));
    // The id given here picks the record that is written: the page was opened for "N1", yet the
    // elements land in "App1".
    EXPECT_TRUE(page->applyPage("App1"));
    EXPECT_EQ(storedElements("App1"), (QStringList{"B1:U1 isccpld u1.isc ", "B1:B2 isccpld  ", "B2:U5 isccpld  ",
                                                   "B2:U3 isccpld  "}));
    EXPECT_TRUE(prompter.prompts().isEmpty());

    // The record refuses B1:U1: the rest of B1 is skipped, B2 still written, and the user told.
    iscRecord("App1")->setRefusedDevices({"B1:U1"});
    EXPECT_FALSE(page->applyPage("App1"));
    // From four entries to two: apply replaces the earlier content and does not add to it. B1:B2
    // was not refused itself but follows U1 on the same board, so it is missing too.
    EXPECT_EQ(storedElements("App1"), (QStringList{"B2:U5 isccpld  ", "B2:U3 isccpld  "}));
    EXPECT_EQ(prompter.captions(), QStringList{"PLD 1532 Program"});
    EXPECT_EQ(prompter.texts(), QStringList{"Device 'B1:U1' was refused by the application"});
    // The next apply starts again from an empty list.
    iscRecord("App1")->setRefusedDevices({});
    EXPECT_TRUE(page->applyPage("App1"));
    EXPECT_EQ(storedElements("App1").size(), 4);
    page->acceptApplication("App1", false);
    EXPECT_EQ(iscRecord("App1")->operationCount("generateApplication"), 0);
}

TEST_F(PageTest, AcceptGeneratesAndAChangeIsUndoneOrKept)
{
    openPage(iscConfig("Isc1", {{"B1", "U1", "u1.isc", "u1.iot"}}));
    host->createTestConfiguration("N1");
    page->newApplication("N1", QString());
    device("B2", "U3")->setCheckState(0, Qt::Checked);
    ASSERT_TRUE(page->applyPage("N1"));
    page->acceptApplication("N1", true);
    EXPECT_EQ(iscRecord("N1")->operationCount("generateApplication"), 1);
    EXPECT_TRUE(QFile::exists(projectPath + "/N1/N1.zuv"));

    // A change that is rolled back gives the configuration its record back, unchanged.
    QVPldProgramIsc* original = iscRecord("Isc1");
    // The pointer taken above serves to compare identity. During the change another record stands
    // in its place, and a rollback must return this very object, not an equal copy.
    page->modifyApplication("Isc1");
    EXPECT_NE(iscRecord("Isc1"), original);
    EXPECT_EQ(item({"B1"})->checkState(0), Qt::Checked);
    device("B1", "U1")->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(page->applyPage("Isc1"));
    // U1 was the only stored device, so unchecking it leaves nothing. Apply wrote to the record
    // put in for the change, and the original keeps its files for the rollback.
    EXPECT_TRUE(storedElements("Isc1").isEmpty());
    page->rejectApplication("Isc1");
    EXPECT_EQ(iscRecord("Isc1"), original);
    EXPECT_EQ(storedElements("Isc1"), QStringList{"B1:U1 isccpld u1.isc u1.iot"});

    // Kept without generation: the copy stays, the old record is let go (TearDown finds no leak).
    const int live = QVApplication::liveRecords();
    // The count was taken with no change open. It must be one higher while the old record and the
    // copy both exist, and back at its start once one of them is gone.
    page->modifyApplication("Isc1");
    EXPECT_EQ(QVApplication::liveRecords(), live + 1);
    page->acceptApplication("Isc1", false);
    EXPECT_EQ(QVApplication::liveRecords(), live);
    // The original has been let go by now, so the pointer is only compared as an address and must
    // not be read through.
    EXPECT_NE(iscRecord("Isc1"), original);
    EXPECT_EQ(iscRecord("Isc1")->operationCount("generateApplication"), 0);
    // No applyPage ran in this change, so these files show that the copy took over the elements of
    // the old record.
    EXPECT_EQ(storedElements("Isc1"), QStringList{"B1:U1 isccpld u1.isc u1.iot"});
}

TEST_F(PageTest, PicturesOfThePageAndTheGenerationDialog)
{
    openPage(iscConfig("Isc1", {{"B1", "U1", "u1.isc", "u1.iot"}}));
    EXPECT_EQ(widget->objectName(), "ISCProgElementsWizard");
    EXPECT_EQ(widget->windowTitle(), "Select 1532 programming target");
    // The designed size gives way to the minimum hint in each direction, so a larger font does not
    // fail the test. With a hint of 350 x 300 the expected size is 350 x 336.
    EXPECT_EQ(widget->size(), QSize(330, 336).expandedTo(widget->minimumSizeHint()));
    const struct {
        const char* name;
        const char* text;
    } labels[] = {{"textLabel3", "Select the appropriate files for the selected target."},
                  {"textLabel1", "input"},
                  {"textLabel2", "output"}};
    for (const auto& l : labels) {
        auto* label = widget->findChild<QLabel*>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->text(), l.text);
    }
    EXPECT_EQ(browseInput->text(), "...");
    EXPECT_EQ(browseInput->maximumSize(), QSize(30, 22));
    EXPECT_EQ(tree->headerItem()->text(0), "Devices");
    EXPECT_EQ(tree->headerItem()->text(1), "Device Type");

    // The dialog the plug-in keeps, with a filled page in its stack.
    QDialog* dialog = nullptr;
    // The dialog stays with the plug-in, so it is searched by object name among the application's
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "QVAppISCProgramGenDlg")
            dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "PLD 1532 Program Application");
    EXPECT_EQ(dialog->size(), QSize(523, 412).expandedTo(dialog->minimumSizeHint()));
    const struct {
        const char* name;
        const char* text;
    } buttons[] = {{"Default", "&Defaults"}, {"Ok", "&Ok"}, {"Cancel", "&Cancel"}};
    for (const auto& b : buttons) {
        auto* button = dialog->findChild<QPushButton*>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), b.text);
    }
    auto* stack = dialog->findChild<QStackedWidget*>("frame");
    ASSERT_NE(stack, nullptr);
    // This page is another instance than the fixture's widget, so it needs its own
    // modifyApplication before the picture and its own reject after it.
    auto* kept = qvWizardPage2(stack->currentWidget());
    ASSERT_NE(kept, nullptr);
    kept->modifyApplication("Isc1");
    const QString dialogPng = work.filePath("dialog.png");
    ASSERT_TRUE(QVHost::saveWidgetPng(dialog, dialogPng));
    EXPECT_EQ(QImage(dialogPng).size(), dialog->size());
    // The faults are joined into one text, so a failure prints each of them and not just their
    // number.
    EXPECT_EQ(QVHost::layoutFaults(dialog).join(QLatin1Char('\n')).toStdString(), "");
    kept->rejectApplication("Isc1");

    // qvhost shows the page of a change.
    const QString project = work.filePath("project.xml");
    // qvhost is a process of its own and sees nothing of this host, so the project has to reach it
    // as a file.
    ASSERT_TRUE(host->saveProject(project));
    const QString png = work.filePath("page.png");
    QProcess qvhost;
    qvhost.setProcessChannelMode(QProcess::MergedChannels);
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--wizard",
                  "lomrith:ISC targets", "--modify", "Isc1", "--png", png, "--controls", "--layout"});
    // The output and the exit code are complete only once the process has ended; it gets 60
    // seconds for that.
    ASSERT_TRUE(qvhost.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(qvhost.readAll());
    EXPECT_EQ(qvhost.exitCode(), 0) << out.toStdString();
    for (const QString& line : {QString("control: m_PartsList QTreeWidget"), QString("control: inputEdit QLineEdit"),
                                QString("control: browseOutputButton QPushButton")})
        EXPECT_TRUE(out.contains(line)) << line.toStdString() << "\n" << out.toStdString();
    EXPECT_FALSE(QImage(png).isNull());
    // Opened on its own, the page leaves room for a path in its file fields, and shows every text whole.
    EXPECT_FALSE(out.contains("layout: ")) << out.toStdString();
    for (const char* field : {"inputEdit", "outputEdit"}) {
        // The group takes the number before the "x" of the size, which is the width. A line
        // "control: inputEdit QLineEdit 12,80 200x22" gives 200 and passes the limit of 150.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("control: %1 QLineEdit \\d+,\\d+ (\\d+)x").arg(QLatin1String(field))).match(out);
        ASSERT_TRUE(m.hasMatch()) << field << "\n" << out.toStdString();
        EXPECT_GE(m.captured(1).toInt(), 150) << field;
    }
}

} // namespace
