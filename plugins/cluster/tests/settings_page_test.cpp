// The memory cluster test's settings page, made by the plug-in for the host's widget "settings" and
// driven through its wizard page interface, with definition files of the test's own.
#include "clustertestsupport.h"

#include <qvframework/qvappwizardpage.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QToolButton>

namespace cluster {
namespace {

// Each test starts with a fresh page and an empty test configuration C1, and drives the page as
// the host would: through the wizard interface and the child widgets.
class SettingsPageTest : public ClusterTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because loading the plug-in and using the host below build on
        // what it sets up.
        ClusterTest::SetUp();
        loadVariant(kCluster);
        auto actions = held<QViActions>(kCluster.module, "QViActions");
        // The test owns the widget the plug-in returns, as there is no host dialog to act as its
        // parent.
        page.reset(actions->createWidget(QStringLiteral("settings")));
        ASSERT_NE(page, nullptr);
        // This is another interface of the same widget, not an object of its own, so it must not
        // be deleted and is valid only as long as page lives.
        wizard = qvWizardPage2(page.get());
        ASSERT_NE(wizard, nullptr);
        // The children are found by object name, which makes these names part of what the test
        // fixes. A renamed widget gives null and is caught by the assertion below.
        board = page->findChild<QComboBox*>(QStringLiteral("BoardId"));
        boardLabel = page->findChild<QLabel*>(QStringLiteral("textBoardId"));
        mcd = page->findChild<QLineEdit*>(QStringLiteral("McdEdit"));
        ASSERT_TRUE(board && boardLabel && mcd);
        host->createTestConfiguration(QStringLiteral("C1"));
    }
    void TearDown() override
    {
        // The page's code comes from the plug-in, so the widget is destroyed before the base class
        // takes its setup down. The raw widget pointers are invalid from here on.
        page.reset();
        ClusterTest::TearDown();
    }
    // A definition file in the test's folder; withBoard: it names its board.
    QString definitionFile(const char* name, bool withBoard)
    {
        // The two kinds of file differ only in the "Board B2" line. The file is closed when the
        // function returns, so its text is on disk before a caller uses the path.
        const QString path = work.filePath(QString::fromLatin1(name));
        QFile f(path);
        // An ASSERT cannot be used here, because it returns without a value and the function has
        // to return a path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(withBoard ? "# cluster\nBoard B2\nDevice U1\n" : "# cluster\nDevice U1\n");
        return path;
    }
    QVMemoryClusterTest* inConfiguration(const QString& id)
    {
        // Gives null when the configuration has no record and also when the record is of another
        // class, so the tests use it for "nothing there" as well.
        return dynamic_cast<QVMemoryClusterTest*>(host->record(id));
    }
    QStringList boards() const
    {
        QStringList list;
        for (int i = 0; i < board->count(); ++i)
            list.append(board->itemText(i));
        return list;
    }

    std::unique_ptr<QWidget> page;
    QVAppWizardPage2* wizard = nullptr;
    QComboBox* board = nullptr;
    QLabel* boardLabel = nullptr;
    QLineEdit* mcd = nullptr;
    // Records the prompts the page raises and answers them from a script, so no real message box
    // or file dialog waits for a user.
    QVScriptedPrompter prompter;
};

TEST_F(SettingsPageTest, NewApplicationFillsTheBoardsAndApplyNamesWhatIsMissing)
{
    wizard->newApplication(QStringLiteral("C1"), QString());
    QVMemoryClusterTest* record = inConfiguration(QStringLiteral("C1"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(boards(), (QStringList{"B1", "B2"}));
    EXPECT_EQ(board->currentText(), QStringLiteral("B1"));
    EXPECT_TRUE(mcd->text().isEmpty());

    struct Case {
        bool board;
        bool file;
        const char* text;
    };
    // The three ways in which something is missing, each with its own text. The complete case
    // follows after the loop.
    const Case cases[] = {
        {false, true, "'Cluster board' specification is required"},
        {true, false, "'Memory cluster definition file' specification is required"},
        {false, false, "'Cluster board' and 'Memory cluster definition file' specifications are required"},
    };
    for (const Case& c : cases) {
        // Index -1 clears the choice. No test creates x.mcd, and the first message still names
        // only the board, so this check asks whether a file name was entered, not whether the file
        // exists.
        board->setCurrentIndex(c.board ? 0 : -1);
        mcd->setText(c.file ? QStringLiteral("x.mcd") : QString());
        EXPECT_FALSE(wizard->applyPage(QStringLiteral("C1"))) << c.text;
        // This has to be an assertion, since last() on an empty list is not allowed.
        ASSERT_FALSE(prompter.prompts().isEmpty());
        EXPECT_EQ(prompter.prompts().last().caption, QStringLiteral("Memory Cluster Test"));
        EXPECT_EQ(prompter.prompts().last().text, QLatin1String(c.text));
        EXPECT_TRUE(record->clusterBoardId().isEmpty()) << "the record is unchanged";
        EXPECT_TRUE(record->getMcdFileName(0).isEmpty());
    }

    // Index 1 is B2 in the list checked above. The file names no board, so the choice made here
    // must reach the record.
    board->setCurrentIndex(1);
    mcd->setText(definitionFile("plain.mcd", false));
    ASSERT_TRUE(wizard->applyPage(QStringLiteral("C1")));
    EXPECT_EQ(record->clusterBoardId(), QStringLiteral("B2"));
    EXPECT_EQ(record->getMcdFileName(0), mcd->text());
    wizard->acceptApplication(QStringLiteral("C1"), false);
    EXPECT_EQ(inConfiguration(QStringLiteral("C1")), record);
}

TEST_F(SettingsPageTest, UnknownConfigurationIsReportedAndCreatesNothing)
{
    // Counting all live records also catches one that was created and then left behind outside any
    // configuration.
    const int live = QVApplication::liveRecords();
    wizard->newApplication(QStringLiteral("Nope"), QString());
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts().first().caption, QStringLiteral("Memory Cluster Test"));
    EXPECT_EQ(prompter.prompts().first().text, QStringLiteral("Error failed to create application Nope"));
    EXPECT_EQ(QVApplication::liveRecords(), live);
    EXPECT_FALSE(wizard->applyPage(QStringLiteral("Nope"))) << "nothing chosen";
}

TEST_F(SettingsPageTest, ModifyPrefersTheRecordsBoardAndAFileThatNamesItsBoardHidesTheChoice)
{
    auto* original = new QVMemoryClusterTest(QStringLiteral("C1"));
    original->setClusterBoardId(QStringLiteral("B2"));
    original->setMcdFileName(definitionFile("named.mcd", true));
    ASSERT_TRUE(host->addRecord(QStringLiteral("C1"), original));
    // The test goes on using the original through its own pointer, so it relies on the edit
    // keeping that record alive until the outcome is decided.
    wizard->modifyApplication(QStringLiteral("C1"));
    QVMemoryClusterTest* copy = inConfiguration(QStringLiteral("C1"));
    ASSERT_NE(copy, nullptr);
    // The page works on a copy in the original's place, which is what makes cancelling possible.
    EXPECT_NE(copy, original);
    EXPECT_EQ(board->currentText(), QStringLiteral("B2"));
    EXPECT_EQ(mcd->text(), QDir::cleanPath(work.filePath(QStringLiteral("named.mcd"))));
    EXPECT_TRUE(board->isHidden());
    EXPECT_TRUE(boardLabel->isHidden());
    ASSERT_TRUE(wizard->applyPage(QStringLiteral("C1")));
    // isNull() is stricter than isEmpty(): a stored empty string would fail here.
    EXPECT_TRUE(copy->clusterBoardId().isNull()) << "a file that names its board stores no board";

    // Cancelling puts the original back.
    wizard->rejectApplication(QStringLiteral("C1"));
    // The same object must come back, with its board intact, although applying had already cleared
    // the board in the copy.
    EXPECT_EQ(inConfiguration(QStringLiteral("C1")), original);
    EXPECT_EQ(original->clusterBoardId(), QStringLiteral("B2"));

    // A board that is no longer listed falls back to the first.
    original->setClusterBoardId(QStringLiteral("B9"));
    wizard->modifyApplication(QStringLiteral("C1"));
    // The record still uses named.mcd, which names B2, yet B1 is expected: the list falls back to
    // its first entry and does not take the board from the file.
    EXPECT_EQ(board->currentText(), QStringLiteral("B1"));
    wizard->acceptApplication(QStringLiteral("C1"), false);
}

TEST_F(SettingsPageTest, ChoosingAFileWritesItAtOnceAndKeepsTheCurrentFolder)
{
    auto* button = page->findChild<QToolButton*>(QStringLiteral("McdButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("..."));
    // File dialogs can change the process's current folder, so it is noted before the first click
    // and compared afterwards.
    const QString before = QDir::currentPath();

    // Without a record nothing changes and no dialog is shown.
    button->click();
    EXPECT_TRUE(mcd->text().isEmpty());
    EXPECT_TRUE(prompter.prompts().isEmpty());

    wizard->newApplication(QStringLiteral("C1"), QString());
    QVMemoryClusterTest* record = inConfiguration(QStringLiteral("C1"));
    ASSERT_NE(record, nullptr);
    const QString named = definitionFile("named.mcd", true);
    // The detour "sub/.." resolves on every platform only if the folder exists. It lets the test
    // see that the page stores the cleaned path.
    QDir(work.path()).mkpath(QStringLiteral("sub"));
    // The answer is queued before the click, because the dialog is opened and answered inside it.
    prompter.answerFile(work.path() + QStringLiteral("/sub/../named.mcd"));
    button->click();
    // A count of one also confirms that the earlier click without a record raised no prompt.
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts().first().kind, QVPrompter::Prompt::OpenFile);
    EXPECT_EQ(prompter.prompts().first().caption, QStringLiteral("Select Memory Cluster Definition"));
    EXPECT_EQ(prompter.prompts().first().filter, QStringLiteral("Memory Cluster Definition (*.mcd);;All Files (*.*)"));
    EXPECT_EQ(mcd->text(), QDir::toNativeSeparators(named));
    EXPECT_EQ(record->getMcdFileName(0), mcd->text()) << "written into the record at once";
    EXPECT_TRUE(board->isHidden());
    EXPECT_EQ(QDir::currentPath(), before) << "the process's folder stays";

    // The next dialog starts in the folder of the file chosen last; cancelling changes nothing.
    prompter.answerCancel();
    button->click();
    ASSERT_EQ(prompter.prompts().size(), 2);
    // The start folder is the test's folder and not "sub", so it follows from the cleaned path.
    EXPECT_EQ(prompter.prompts().last().directory, work.path());
    EXPECT_EQ(mcd->text(), QDir::toNativeSeparators(named));

    const QString plain = definitionFile("plain.mcd", false);
    prompter.answerFile(plain);
    button->click();
    EXPECT_FALSE(board->isHidden()) << "a file without board information shows the board choice again";
    wizard->rejectApplication(QStringLiteral("C1"));
    // A new application has no predecessor to put back, so cancelling leaves the configuration
    // empty.
    EXPECT_EQ(inConfiguration(QStringLiteral("C1")), nullptr);
}

TEST_F(SettingsPageTest, FormWidgetsAndTexts)
{
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Settings"));
    // Lower bounds only, since fonts and styles may enlarge the page.
    EXPECT_GE(page->width(), 367);
    EXPECT_GE(page->height(), 263);
    EXPECT_EQ(page->layout()->objectName(), QStringLiteral("QVAppMemoryGenSettingsWidgetLayout"));
    EXPECT_EQ(boardLabel->text(), QStringLiteral("Cluster board:"));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("textMCD"))->text(), QStringLiteral("Memory cluster definition file:"));
    EXPECT_FALSE(board->isEditable());
    EXPECT_EQ(board->maximumHeight(), 22);
    EXPECT_FALSE(mcd->hasFrame());
    for (const char* name : {"groupBox1", "frame9_2"})
        EXPECT_NE(page->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    // qt_metacast looks the class up by name through the inheritance chain, so the test can check
    // for QVApp without its declaration.
    EXPECT_NE(page->qt_metacast("QVApp"), nullptr);
    // No page operation has run in this test, so the registration must already be in place once
    // the plug-in is loaded and its page created.
    EXPECT_TRUE(host->helpRegistrations().contains(QStringLiteral("Halvoring Plugin/Generation Dialog")));
}

} // namespace
} // namespace cluster
