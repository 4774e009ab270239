// The generation page and dialog: new applications from a template, edits that are finished or
// cancelled, refused records, and the dialog's buttons.
#include "zudotestsupport.h"

#include "dialogs/qvappactivetestgendlg.h"
#include "dialogs/qvappactivetestgenwizarddlg.h"

#include <QPushButton>
#include <QStackedWidget>

using namespace zudo;

// The template is read when newApplication() runs, so the new record must show the values A1 holds
// at that moment, apart from the one parameter that is left out.
TEST_F(ZudoTest, ANewApplicationFromATemplateKeepsItsSettingsButNotTheExplicitSenthikFile)
{
    open();
    // Seven differs from the 40 a record gets without a usable template, so finding 7 later proves
    // a copy from A1.
    record("A1")->setStepSize(7);
    std::unique_ptr<QWidget> widget(pi->createWidget(QStringLiteral("settings")));
    QVAppWizardPage2* page = qvWizardPage2(widget.get());
    ASSERT_TRUE(page);
    EXPECT_EQ(pi->createWidget(QStringLiteral("other")), nullptr);

    page->newApplication(QStringLiteral("Empty"), QStringLiteral("A1"));
    AppActiveTest* made = record("Empty");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->stepSize(), 7);
    EXPECT_EQ(made->execParamValue(QStringLiteral("InstrumentName")), QStringLiteral("JTAG1"));
    // Leaving the file out must not change the template: A1 still names mine.sent afterwards.
    EXPECT_TRUE(made->execParamValue(QStringLiteral("ExplicitSenthikFile")).isEmpty());
    EXPECT_EQ(record("A1")->execParamValue(QStringLiteral("ExplicitSenthikFile")), QStringLiteral("mine.sent"));
    EXPECT_TRUE(page->applyPage(QStringLiteral("Empty")));
    // Accepting keeps the very record that newApplication() made, so the pointer taken above stays
    // valid.
    page->acceptApplication(QStringLiteral("Empty"), false);
    EXPECT_EQ(record("Empty"), made);
    EXPECT_FALSE(QFile::exists(made->getVdfFileName(true))); // no generation was asked for
}

TEST_F(ZudoTest, ARefusedOrUnknownTargetLeavesNoRecordAndACancelledNewApplicationIsDropped)
{
    open();
    // The count is taken after open(), so it includes the project's own records. Each refused or
    // cancelled attempt must come back to it, or a record has leaked.
    const int alive = QVApplication::liveRecords();
    QVAppActiveTestGenWizardDlg page(pi.get());
    page.newApplication(QStringLiteral("A1"), QString()); // A1 holds a record: refused
    EXPECT_EQ(page.newRecord(), nullptr);
    page.newApplication(QStringLiteral("Nope"), QString());
    EXPECT_EQ(page.newRecord(), nullptr);
    EXPECT_EQ(QVApplication::liveRecords(), alive);
    page.rejectApplication(QString()); // nothing was created: nothing changes
    EXPECT_EQ(record("A1")->getApplicationId(), QStringLiteral("A1"));

    // An unknown template is no refusal, unlike an unknown target: the record is still made, with
    // the step size 40.
    page.newApplication(QStringLiteral("Empty"), QStringLiteral("Unknown"));
    ASSERT_TRUE(record("Empty"));
    EXPECT_EQ(record("Empty")->stepSize(), 40);
    page.rejectApplication(QStringLiteral("Empty"));
    EXPECT_EQ(host->record(QStringLiteral("Empty")), nullptr);
    EXPECT_EQ(QVApplication::liveRecords(), alive);
}

TEST_F(ZudoTest, AnEditWorksOnACopyAndCancelGivesThePreviousRecordBack)
{
    open();
    AppActiveTest* original = record("A1");
    // The label gives the sharing check below something to share; two empty lists could compare as
    // shared without any copy having been made.
    original->appendLabelItem(header(QStringLiteral("L")));
    QVAppActiveTestGenWizardDlg page(pi.get());
    page.modifyApplication(QStringLiteral("A1"));
    AppActiveTest* copy = record("A1");
    // The configuration holds the copy during the edit while the page keeps the original aside, so
    // changing the copy to 3 leaves the original at 40.
    ASSERT_NE(copy, original);
    EXPECT_EQ(page.previousRecord(), original);
    EXPECT_TRUE(copy->labelItems().isSharedWith(original->labelItems()));
    copy->setStepSize(3);
    page.rejectApplication(QStringLiteral("A1"));
    EXPECT_EQ(record("A1"), original);
    EXPECT_EQ(original->stepSize(), 40);
    EXPECT_EQ(page.newRecord(), nullptr);

    // Finished without generation: the copy stays, the previous record is gone.
    const int alive = QVApplication::liveRecords();
    // Both records live during the edit, hence one more than before. After accepting, the original
    // is deleted, so its pointer may only be compared and no longer followed.
    page.modifyApplication(QStringLiteral("A1"));
    EXPECT_EQ(QVApplication::liveRecords(), alive + 1);
    page.acceptApplication(QStringLiteral("A1"), false);
    EXPECT_NE(record("A1"), original);
    EXPECT_EQ(QVApplication::liveRecords(), alive);
    EXPECT_EQ(page.previousRecord(), nullptr);

    // Finished with generation: the application is generated.
    page.modifyApplication(QStringLiteral("A1"));
    // The second argument asks for generation, which shows as the vdf file on disk.
    page.acceptApplication(QStringLiteral("A1"), true);
    EXPECT_TRUE(QFile::exists(record("A1")->getVdfFileName(true)));
}

TEST_F(ZudoTest, TheGenerationDialogHoldsThePageAndItsDefaultsChangeNothing)
{
    open();
    QVAppActiveTestGenDlg* dialog = pi->generationDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->frame->currentWidget(), pi->generationPage());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Zudo"));
    EXPECT_EQ(dialog->Default->text(), QStringLiteral("&Defaults"));
    EXPECT_TRUE(dialog->Ok->isDefault());
    // Both the project text and the number of host calls are noted, so a click that wrote the same
    // values again would also be noticed.
    const QByteArray before = host->projectXml();
    const qsizetype calls = host->calls().size();
    dialog->Default->click();
    EXPECT_EQ(host->calls().size(), calls);
    EXPECT_EQ(host->projectXml(), before);
    EXPECT_TRUE(host->helpRegistrations().join(QLatin1Char(' ')).contains(QStringLiteral("Generation Dialog")));
    EXPECT_EQ(pi->generationPage()->windowTitle(), QStringLiteral("Settings"));
}
