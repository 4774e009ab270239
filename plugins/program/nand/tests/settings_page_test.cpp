// The NAND program's settings page driven through its wizard page interface, its form, and the
// generation dialog the plug-in object fills with its pages; images of the dialog and of a wizard
// run's pages, made by the host stand-in.
#include "nandtestsupport.h"

#include <qvframework/qvappwizardpage.h>

#include <QBoxLayout>
#include <QCheckBox>
#include <QImage>
#include <QProcess>
#include <QTabWidget>

namespace nand {
namespace {

// Gives each test a fresh pair of pages from the plug-in. The elements page opens the run and the
// settings page joins it, so a test drives both although it checks mainly the second.
class SettingsPageTest : public NandTest {
protected:
    void SetUp() override
    {
        NandTest::SetUp();
        loadNand();
        auto actions = held<QViActions>(kModule, "QViActions");
        elements.reset(actions->createWidget(QStringLiteral("Memory Elements")));
        page.reset(actions->createWidget(QStringLiteral("Settings")));
        // A failed ASSERT leaves SetUp only, but the test framework then skips the test body, so
        // the tests can use these pointers unchecked.
        ASSERT_TRUE(elements && page);
        elementsPage = qvWizardPage(elements.get());
        wizard = qvWizardPage2(page.get());
        ASSERT_TRUE(elementsPage && wizard);
        readyBusy = page->findChild<QCheckBox*>(QStringLiteral("UseRyByIfPossible"));
        loop = page->findChild<QCheckBox*>(QStringLiteral("ProgramLoopChecking"));
        ASSERT_TRUE(readyBusy && loop);
    }
    void TearDown() override
    {
        // The pages go before the base class tears down. Left to the members' destructors, they
        // would be deleted after NandTest::TearDown.
        page.reset();
        elements.reset();
        NandTest::TearDown();
    }
    // Opens a wizard run on a new application N1 whose record holds the element of device.
    QVNANDFlashProgram* openRun(const char* device)
    {
        host->createTestConfiguration(QStringLiteral("N1"));
        elementsPage->newApplication(QStringLiteral("N1"), QString());
        QVNANDFlashProgram* record = nandOf(QStringLiteral("N1"));
        // ASSERT cannot be used in a function that returns a value, so a missing record is only
        // noted here and callers must check the result for null.
        EXPECT_NE(record, nullptr);
        // A null device leaves the element list empty.
        if (record && device) {
            EXPECT_TRUE(record->appendAndSetMemoryElement(QVMemoryElement(QStringLiteral("B1"), QString::fromLatin1(device))));
        }
        return record;
    }

    // These two own the pages. The pointers below them are borrowed and dangle once the pages are
    // reset.
    std::unique_ptr<QWidget> elements;
    std::unique_ptr<QWidget> page;
    QVAppWizardPage* elementsPage = nullptr;
    QVAppWizardPage2* wizard = nullptr;
    QCheckBox* readyBusy = nullptr;
    QCheckBox* loop = nullptr;
};

// Each row sets the record's options, opens the page on it, compares the boxes and writes them
// back.
TEST_F(SettingsPageTest, ShowsWhatTheElementsAllowAndWritesBothOptions)
{
    struct Case {
        const char* device; // U1 offers a ready/busy pin, U2 not
        bool optionReadyBusy;
        bool allowLoop, loopOn;
        bool readyBusyEnabled, readyBusyChecked, loopEnabled, loopChecked;
    };
    // The option alone does not decide the box. In the second row the device offers the pin but
    // the option is off: enabled, unchecked. In the third the option is on but U2 has no such pin:
    // disabled, unchecked. The loop box follows the same pattern with allowLoop and loopOn.
    const Case cases[] = {
        {"U1", true, true, true, true, true, true, true},
        {"U1", false, true, false, true, false, true, false},
        {"U2", true, false, true, false, false, false, false}, // not offered: unchecked and disabled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        QVNANDFlashProgram* record = openRun(c.device);
        ASSERT_NE(record, nullptr);
        record->setUseRyByIfPossible(c.optionReadyBusy);
        record->setAllowProgramLoopChecking(c.allowLoop);
        record->setProgramLoopChecking(c.loopOn);
        // The page reads the record at this call, so the options have to be set before it.
        wizard->newApplication(QStringLiteral("N1"), QString());
        EXPECT_EQ(readyBusy->isEnabled(), c.readyBusyEnabled);
        EXPECT_EQ(readyBusy->isChecked(), c.readyBusyChecked);
        EXPECT_EQ(loop->isEnabled(), c.loopEnabled);
        EXPECT_EQ(loop->isChecked(), c.loopChecked);
        // A disabled box writes its unchecked state.
        EXPECT_TRUE(wizard->applyPage(QStringLiteral("N1")));
        // The third row shows the loss: the option went in as true, the disabled box is unchecked,
        // and after applyPage the flag is cleared.
        EXPECT_EQ(bool(record->getOptionFlag() & QVMemoryBase::FlagReadyBusy), c.readyBusyChecked);
        EXPECT_EQ(record->getProgramLoopChecking(), c.loopChecked);
        wizard->rejectApplication(QStringLiteral("N1"));
        // The next row creates N1 again, so the project is emptied and the fixture loaded anew.
        // The record of this row must not be used from here on.
        host->clearProject();
        loadNandFixture(QStringLiteral("2.0.0.0.0"));
    }
}

// Follows one record through a change of its elements, an accept without generation, calls after
// the end of the run, and a second run that generates.
TEST_F(SettingsPageTest, ModifyRecomputesTheAvailabilityFirstAndAcceptGeneratesOnlyWhenAsked)
{
    QVNANDFlashProgram* record = openRun("U2");
    ASSERT_NE(record, nullptr);
    wizard->newApplication(QStringLiteral("N1"), QString());
    EXPECT_FALSE(readyBusy->isEnabled());
    // The elements change to one that offers ready/busy: modifyApplication follows at once.
    record->clearMemoryElementList();
    // The old element was removed first, so U1 is the only device that decides the availability,
    // under the same name B1.
    ASSERT_TRUE(record->appendAndSetMemoryElement(QVMemoryElement(QStringLiteral("B1"), QStringLiteral("U1"))));
    wizard->modifyApplication(QStringLiteral("N1"));
    EXPECT_TRUE(readyBusy->isEnabled());

    wizard->acceptApplication(QStringLiteral("N1"), false);
    EXPECT_EQ(record->operationCount(QStringLiteral("generateApplication")), 0);
    // The run is over: without a current record the page changes nothing and applies nothing.
    readyBusy->setChecked(true);
    EXPECT_FALSE(wizard->applyPage(QStringLiteral("N1")));
    wizard->modifyApplication(QStringLiteral("N1"));
    EXPECT_TRUE(readyBusy->isChecked());
    wizard->rejectApplication(QStringLiteral("N1"));
    // A reject after the accept has nothing left to undo and must leave the accepted record in
    // place.
    EXPECT_EQ(nandOf(QStringLiteral("N1")), record);

    // Accepting with generation generates the application.
    elementsPage->modifyApplication(QStringLiteral("N1"));
    // Looked up again, because opening a record for modification can put a working copy in its
    // place. The run opened through the elements page is the one the settings page accepts.
    QVNANDFlashProgram* copy = nandOf(QStringLiteral("N1"));
    ASSERT_NE(copy, nullptr);
    wizard->acceptApplication(QStringLiteral("N1"), true);
    EXPECT_EQ(copy->operationCount(QStringLiteral("updateApplication")), 1);
    EXPECT_EQ(copy->operationCount(QStringLiteral("generateApplication")), 1);
    // No interface taken during either run may still be held.
    EXPECT_EQ(host->outstandingReferences(), 0);
}

// Modifying works on a copy that stands in the project while the run lasts; the original waits
// outside it.
TEST_F(SettingsPageTest, RejectPutsTheSavedRecordBack)
{
    QVNANDFlashProgram* original = addNand(QStringLiteral("M1"));
    ASSERT_NE(original, nullptr);
    // A known starting value, opposite to the one the page will write.
    original->setProgramLoopChecking(false);
    elementsPage->modifyApplication(QStringLiteral("M1"));
    QVNANDFlashProgram* copy = nandOf(QStringLiteral("M1"));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, original);
    wizard->modifyApplication(QStringLiteral("M1"));
    loop->setChecked(true);
    EXPECT_TRUE(wizard->applyPage(QStringLiteral("M1")));
    // Proves that the edit really reached the copy. Without this check the ones after the reject
    // would also pass if applyPage wrote nothing.
    EXPECT_TRUE(copy->getProgramLoopChecking());
    wizard->rejectApplication(QStringLiteral("M1"));
    // The pointers are compared, so the original object itself has to return, not a record with
    // equal values. The copy must not be used after the reject.
    EXPECT_EQ(nandOf(QStringLiteral("M1")), original);
    EXPECT_FALSE(original->getProgramLoopChecking());
}

TEST_F(NandTest, TheSettingsFormHasItsWidgetsTextsAndSize)
{
    loadNand();
    auto actions = held<QViActions>(kModule, "QViActions");
    std::unique_ptr<QWidget> page(actions->createWidget(QStringLiteral("Settings")));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QStringLiteral("QVAppNANDFlashProgramSettingsTab"));
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Settings"));
    // The design size is a lower limit only, since fonts and style may make the page larger.
    EXPECT_GE(page->width(), 540);
    EXPECT_GE(page->height(), 408);
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->objectName(), QStringLiteral("QVAppNANDFlashProgramSettingsTabLayout"));
    EXPECT_EQ(layout->spacing(), 6);
    EXPECT_EQ(layout->contentsMargins(), QMargins(11, 11, 11, 11));
    ASSERT_EQ(layout->count(), 3);
    // The position in the layout is part of the check: loop checking first, ready/busy second, the
    // spacer last.
    auto* loop = qobject_cast<QCheckBox*>(layout->itemAt(0)->widget());
    auto* readyBusy = qobject_cast<QCheckBox*>(layout->itemAt(1)->widget());
    ASSERT_TRUE(loop && readyBusy);
    EXPECT_EQ(loop->objectName(), QStringLiteral("ProgramLoopChecking"));
    EXPECT_EQ(loop->text(), QStringLiteral("Program loop checking"));
    EXPECT_EQ(readyBusy->objectName(), QStringLiteral("UseRyByIfPossible"));
    EXPECT_EQ(readyBusy->text(), QStringLiteral("Use ready/busy when possible"));
    ASSERT_NE(layout->itemAt(2)->spacerItem(), nullptr);
    EXPECT_EQ(layout->itemAt(2)->spacerItem()->sizeHint(), QSize(185, 196));
    EXPECT_NE(page->qt_metacast("QVAppWizardPage2"), nullptr);
    EXPECT_NE(page->qt_metacast("QVApp"), nullptr);
    // The page answers to the second wizard interface but not to the first, so a caller has to ask
    // through qvWizardPage2, as the fixture does.
    EXPECT_EQ(page->qt_metacast("QVAppWizardPage"), nullptr);
}

TEST_F(NandTest, TheGenerationDialogHoldsThePinAndSettingsTabsAndTheElementsPageWithoutTab)
{
    loadNand();
    ASSERT_NE(pluginObject(kModule), nullptr); // the object, and with it the dialog, exists
    QDialog* dialog = nullptr;
    // The dialog is reached through the application's list of top-level widgets, which also holds
    // hidden ones, and recognised by class name, so the test needs no header of the dialog.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!qstrcmp(w->metaObject()->className(), "QVAppNANDFlashProgramGenDlg"))
            dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("NAND Flash Program application"));
    auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("Tab"));
    ASSERT_NE(tabs, nullptr);
    QStringList labels, classes;
    for (int i = 0; i < tabs->count(); ++i) {
        labels.append(tabs->tabText(i));
        classes.append(QString::fromLatin1(tabs->widget(i)->metaObject()->className()));
    }
    // The labels are not the page ids used with createWidget: the page made for "Pin Follow
    // Assignment" appears as "Net Assignments".
    EXPECT_EQ(labels, (QStringList{"Pin Assignments", "Net Assignments", "Settings"}));
    EXPECT_EQ(classes, (QStringList{"QVAppNANDFlashProgramPinAssignWizard", "QVAppNANDFlashProgramPinFollowWizard",
                                    "QVAppNANDFlashProgramSettingsWizard"}));
    QWidget* elementsPage = nullptr;
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (!qstrcmp(w->metaObject()->className(), "QVAppNANDFlashProgramElementsWizard"))
            elementsPage = w;
    ASSERT_NE(elementsPage, nullptr);
    // The page is a child of the dialog, so it is found and deleted with it, yet -1 shows that no
    // tab holds it.
    EXPECT_EQ(tabs->indexOf(elementsPage), -1);

    const QString png = work.filePath(QStringLiteral("gendialog.png"));
    // Index 2 is the Settings tab, which is then the one in the saved image.
    tabs->setCurrentIndex(2);
    ASSERT_TRUE(QVHost::saveWidgetPng(dialog, png));
    const QImage image(png);
    EXPECT_GE(image.width(), 629);
    EXPECT_GE(image.height(), 455);
    EXPECT_EQ(QVHost::layoutFaults(dialog).join(QLatin1Char('\n')).toStdString(), "");
}

// Runs both pages in a separate process, from project file to accept, and judges the run by exit
// code, output text and image.
TEST_F(NandTest, TheHostProgramRunsTheWizardPagesOfANewApplication)
{
    QFile fixture(QStringLiteral(QV_SOURCE_DIR "/data/nand_project.xml"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QDir().mkpath(projectPath);
    const QString project = projectPath + QStringLiteral("/project.xml");
    {
        // The inner scope closes the file, so its content is on disk before the other process
        // opens it.
        QFile out(project);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(fixture.readAll().replace("@VERSION@", "2.0.0.0.0"));
    }
    const QString png = projectPath + QStringLiteral("/wizard.png");
    QProcess qvhost;
    // With both channels merged, one readAll returns errors along with normal output, and each
    // failure message can show the whole text.
    qvhost.setProcessChannelMode(QProcess::MergedChannels);
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--quiet", "--project", project, "--wizard",
                  "zenpiko:Memory Elements", "--wizard", "zenpiko:Settings", "--new", "New1", "--png", png, "--controls",
                  "--layout", "--accept"});
    // Also false if the program could not be started, so the output is read only after a finished
    // run.
    ASSERT_TRUE(qvhost.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(qvhost.readAll());
    EXPECT_EQ(qvhost.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("control: UseRyByIfPossible QCheckBox"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("qvhost: applyPage(New1) QVAppNANDFlashProgramSettingsWizard true")))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("not released"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("layout: "))) << out.toStdString();
    // Two pages were asked for, and the second one's image is read here. A missing file gives a
    // null image of width 0, which fails the size checks.
    const QImage settings(projectPath + QStringLiteral("/wizard-2.png"));
    EXPECT_GE(settings.width(), 540);
    EXPECT_GE(settings.height(), 408);
}

} // namespace
} // namespace nand
