// The IEEE 1149.6 plug-in's own behaviour: its settings page over the record's option bits and
// relaxation times, the Generate and Execute actions without a current application, the results of
// its runs, and the frequency slots of its execution dialog.
#include "connectiontestsupport.h"

#include <qvframework/qvappwizardpage.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

using namespace connection;

namespace {

class Dot6Test : public InterTest {
protected:
    QByteArray execProjectText() override { return fixtureTextFor(kExecDot6); }
    void SetUp() override
    {
        InterTest::SetUp();
        loadExecApp(kExecDot6);
    }
    QVDot6Test* dot6() { return dynamic_cast<QVDot6Test*>(recordOf(QStringLiteral("Dot61"))); }
};

class Dot6PageTest : public Dot6Test {
protected:
    void SetUp() override
    {
        Dot6Test::SetUp();
        auto actions = held<QViActions>("wistram", "QViActions");
        page.reset(actions->createWidget(QStringLiteral("settings")));
        ASSERT_TRUE(page);
        wizard = qvWizardPage2(page.get());
        ASSERT_NE(wizard, nullptr);
    }
    void TearDown() override
    {
        page.reset();
        Dot6Test::TearDown();
    }
    template <class W>
    W* w(const char* name)
    {
        W* widget = page->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Edits the fixture's application; the working record.
    QVDot6Test* edit()
    {
        wizard->modifyApplication(QStringLiteral("Dot61"));
        QVDot6Test* working = dot6();
        EXPECT_NE(working, nullptr);
        return working;
    }

    std::unique_ptr<QWidget> page;
    QVAppWizardPage2* wizard = nullptr;
};

} // namespace

// The record chooses its DC test before the page shows it (setDot6Extest sets bit 0x1); the radio
// buttons follow the AC bits, also none or both, and storing without a change writes the shown
// instruction, leaving the AC bits alone when neither radio is checked.
TEST_F(Dot6PageTest, ShowsAndStoresTheOptionBits)
{
    const struct {
        int stored;
        bool pulse, train;
        int afterStore;
    } cases[] = {
        {0x2, true, false, 0x3}, {0x5, false, true, 0x5}, {0x0, false, false, 0x1}, {0x6, true, true, 0x3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        dot6()->dot6Options = c.stored;
        QVDot6Test* working = edit();
        ASSERT_NE(working, nullptr);
        EXPECT_EQ(w<QRadioButton>("radioUseExtestPulse")->isChecked(), c.pulse);
        EXPECT_EQ(w<QRadioButton>("radioUseExtestTrain")->isChecked(), c.train);
        EXPECT_TRUE(w<QCheckBox>("checkBoxNormalExtest")->isChecked());
        EXPECT_TRUE(w<QSpinBox>("waitSpinBox")->isEnabled());
        EXPECT_TRUE(wizard->applyPage(QString()));
        EXPECT_EQ(working->dot6Options, c.afterStore);
        wizard->acceptApplication(QStringLiteral("Dot61"), false);
    }
}

TEST_F(Dot6PageTest, RelaxationTimesRadioSlotsAndTheDcTestSwitch)
{
    QVDot6Test* record = dot6();
    record->acRelaxationTime = 0;
    record->dcRelaxationTime = 40;
    QVDot6Test* working = edit();
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(working->operationCount(QStringLiteral("setAvailabilityFlag")), 1);
    auto* ac = w<QSpinBox>("waitDot6SpinBox");
    auto* dc = w<QSpinBox>("waitSpinBox");
    EXPECT_EQ(ac->text(), "Automatic");
    EXPECT_TRUE(ac->isEnabled());
    EXPECT_EQ(std::make_pair(ac->minimum(), ac->maximum()), std::make_pair(0, 999999999));
    EXPECT_EQ(std::make_pair(dc->minimum(), dc->maximum()), std::make_pair(1, 999999999));
    EXPECT_EQ(dc->value(), 40);

    // The radio slots check one and uncheck the other.
    page->show();
    w<QRadioButton>("radioUseExtestTrain")->click();
    EXPECT_FALSE(w<QRadioButton>("radioUseExtestPulse")->isChecked());
    EXPECT_TRUE(w<QRadioButton>("radioUseExtestTrain")->isChecked());

    // Switching the DC test off disables its time but keeps it, also in the record.
    w<QCheckBox>("checkBoxNormalExtest")->click();
    EXPECT_FALSE(dc->isEnabled());
    EXPECT_EQ(dc->value(), 40);
    ac->setValue(250);
    EXPECT_TRUE(wizard->applyPage(QString()));
    EXPECT_EQ(working->dot6Options, 0x4);
    EXPECT_EQ(working->acRelaxationTime, 250);
    EXPECT_EQ(working->dcRelaxationTime, 40);
    w<QCheckBox>("checkBoxNormalExtest")->click();
    EXPECT_TRUE(dc->isEnabled());
    wizard->rejectApplication(QString());
    EXPECT_EQ(dot6(), record);
}

TEST_F(Dot6Test, GenerateWithoutACurrentApplicationSaysSoAndExecuteDoesNothing)
{
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    auto actions = held<QViActions>("wistram", "QViActions");
    QVScriptedPrompter prompter;
    actions->action(QStringLiteral("Generate"))->trigger();
    actions->action(QStringLiteral("Execute"))->trigger();
    actions->action(QStringLiteral("Infra"))->trigger();
    EXPECT_TRUE(host->waitForJobs());
    EXPECT_EQ(prompter.captions(), QStringList{"Dot 6"});
    EXPECT_EQ(prompter.texts(), QStringList{"Error no application selected"});
    EXPECT_EQ(dot6()->operationCount(QStringLiteral("generateApplication")), 0);
    EXPECT_TRUE(runCalls("wistram").isEmpty());

    host->setCurrentApplication(QStringLiteral("Dot61"));
    actions->action(QStringLiteral("Generate"))->trigger();
    EXPECT_EQ(dot6()->operationCount(QStringLiteral("generateApplication")), 1);
    actions->action(QStringLiteral("Execute"))->trigger();
    EXPECT_TRUE(host->waitForJobs());
    EXPECT_EQ(runCalls("wistram").size(), 1);
    EXPECT_EQ(prompter.captions().size(), 1);
}

// A cancelled run is an error like any other status; 0x31 is a failure on TAPs 1 and 2, which
// opens no viewer.
TEST_F(Dot6Test, RunsReportCancelledAsErrorAndTheFailingTaps)
{
    expectExitCases(kExecDot6, {
        {"exit 0\n", {"Test Execution Passed"}, true},
        {"exit 49\n", {"Test Execution Failed", "Failing TAPs: 1+2"}, false},
        {"exit 2\n", {"Test Execution Error"}, false},
        {"wait\n", {"Test Execution Error"}, false},
    });
}

// execute fills the dialog (from asking the project path on) and shows or runs it (from asking
// "ShowExecDlg"); in between the I/O pins page is brought up to date once, which refreshes the
// option page once.
TEST_F(Dot6Test, ExecuteUpdatesTheIoPinsPageOnceBeforeTheCommandLine)
{
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    host->clearCalls();
    ASSERT_TRUE(execute(kExecDot6));
    const QStringList calls = callsOf("wistram");
    const qsizetype from = calls.indexOf(QStringLiteral("QViDatabase::projectPath()"));
    const qsizetype to = calls.indexOf(QStringLiteral("QViMain::value(ShowExecDlg)"));
    ASSERT_TRUE(from >= 0 && to > from) << calls.join("\n").toStdString();
    EXPECT_EQ(calls.mid(from, to - from).count(QStringLiteral("OptionPage0::refresh()")), 1);
}

TEST_F(Dot6Test, TheFrequencySlotsActAsTheirNamesakes)
{
    ExecDialog& d = open(kExecDot6);
    auto* combo = d.child<QComboBox>("TCKCombo");
    auto* slider = d.child<QSlider>("TCKSlider");
    combo->addItems({QStringLiteral("1 MHz"), QStringLiteral("5 MHz"), QStringLiteral("10 MHz")});
    slider->setRange(0, 2);
    slider->setValue(2);
    EXPECT_EQ(combo->currentIndex(), 2);
    const QString built = d.command();
    d.child<QTextEdit>("Command")->setPlainText(QStringLiteral("by hand"));
    d.child<QAbstractButton>("TCKSet")->click();
    EXPECT_EQ(d.command(), built);
}
