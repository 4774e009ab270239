// Runs of the PLD JEDEC program plug-in and, built with QV_PLD_TEST_SVF, of the PLD SVF program
// plug-in (one source) through the host stand-in, with fakeexec as the programmer: the job that
// execute builds, the runs that start nothing, the end of a job, the sequence operations, and
// qvhost showing the execution dialog.
#include "pldexectestsupport.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>

using namespace pldexectest;

namespace {

#ifdef QV_PLD_TEST_SVF
constexpr bool kRunSvf = true;
#else
constexpr bool kRunSvf = false;
#endif
const char* const kRunClass = kRunSvf ? "QVPldProgramSvf" : "QVPldProgramRxm";
const char* const kOtherClass = kRunSvf ? "QVPldProgramRxm" : "QVPldProgramSvf";

class RunTest : public PldRunTest {
protected:
    RunTest() : PldRunTest(kRunSvf ? "nolvast" : "mevrod") {}
    void SetUp() override
    {
        PldRunTest::SetUp();
        loadWith(pldApplication("App", kRunClass, kActions + kFamily));
        loadPlugin();
        // The programmer runs in the application folder, where generation puts its files.
        QDir().mkpath(projectPath + "/App");
        host->setSetting("ShowExecDlg", "no");
        setParams("App", {{"InstrumentName", "Pld1 [usb:1]"}, {"Action", "program"}});
    }
    bool run(bool infrastructure = false)
    {
        auto exec = held<QViAppExec>("QViAppExec");
        const bool started = exec->execute("App", "App", true, infrastructure);
        EXPECT_TRUE(host->waitForJobs());
        return started;
    }
    // The arguments fakeexec was given in the application folder.
    QStringList args(const QStringList& words) const
    {
        QStringList lines{"cwd=" + projectPath + "/App"};
        for (const QString& w : words)
            lines.append("arg=" + w);
        lines.append("end");
        return lines;
    }
};

TEST_F(RunTest, ExecuteStartsTheProgrammer)
{
    const QString P = projectPath;
    // The programmer writes error.err in the application's folder, the application's error file.
    const QString jobCall = "run(cfg=App,app=App,infra=no,gen=,execErr=" + P + "/App/error.err,err=" + P +
                            "/App/error.err,flags=0x40004,number=0,mode=,show=)";
    const QStringList words = {"-M2", "-sh", "-c", kRunSvf ? "ews" : "ews,f", "-d5", "App.yostrel"};
    // Shown: only OK starts the job, with the dialog's caption.
    host->setSetting("ShowExecDlg", "yes");
    answerNextDialog(1, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Execute App - Application");
        d->findChild<QPushButton*>("btnOK")->click();
    });
    EXPECT_TRUE(run());
    EXPECT_EQ(recorded(), args(words));
    EXPECT_EQ(runCalls(), QStringList{jobCall});
    // OK stored the settings.
    EXPECT_EQ(record("App")->execParamValue("YOSTRELBaseName"), "App");
    EXPECT_EQ(record("App")->execParamValue("PartsIncluded"), "2");

    // Cancelled: no job.
    answerNextDialog(0);
    EXPECT_FALSE(run());
    EXPECT_EQ(runCalls().size(), 1);

    // Not shown ("ShowExecDlg" = "no"): the same job at once, and no question.
    host->setSetting("ShowExecDlg", "no");
    EXPECT_TRUE(run());
    EXPECT_EQ(recorded(), args(words));
    EXPECT_EQ(runCalls().size(), 2);
    EXPECT_EQ(runCalls().last(), jobCall);
    EXPECT_TRUE(prompter.prompts().isEmpty());

    // The infrastructure run: the operation as the program, its own error file, infra.err, which
    // the programmer writes there itself.
    EXPECT_TRUE(run(true));
    EXPECT_EQ(recorded(), args({"-M2", "-sh", "-c", "-d5", "infra"}));
    EXPECT_EQ(runCalls().last(), "run(cfg=App,app=App,infra=yes,gen=,execErr=" + P + "/App/infra.err,err=" + P +
                                     "/App/infra.err,flags=0x40004,number=0,mode=,show=)");
}

TEST_F(RunTest, TheEndOfAJob)
{
    // Exit codes 0 and 1 reach the framework's results ("All vectors, All nets": the result view);
    // an infrastructure run that the results do not take ("Report") reaches the infrastructure
    // viewer; other codes nothing.
    const struct {
        const char* script;
        bool infra;
        const char* show;
        QStringList viewers;
    } cases[] = {
        {"exit 0\n", false, "All vectors, All nets", {"show"}},
        {"exit 1\n", false, "All vectors, All nets", {"show"}},
        {"exit 2\n", false, "All vectors, All nets", {}},
        {"exit 0\n", false, "Report", {}},
        {"exit 0\n", true, "Report", {"showInfrastructure"}},
        {"exit 1\n", true, "Report", {"showInfrastructure"}},
        {"exit 2\n", true, "Report", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script) + c.show + (c.infra ? " infra" : ""));
        script(c.script);
        const qsizetype before = host->viewerCalls().size();
        // The dialog stores its view; the results read it from the record when the job ends.
        setParams("App", {{"Show", c.show}});
        auto exec = held<QViAppExec>("QViAppExec");
        EXPECT_TRUE(exec->execute("App", "App", true, c.infra));
        setParams("App", {{"Show", c.show}});
        EXPECT_TRUE(host->waitForJobs());
        QStringList operations;
        for (const qvhost::ViewerCall& v : host->viewerCalls().mid(before))
            operations.append(v.operation);
        EXPECT_EQ(operations, c.viewers);
    }
}

TEST_F(RunTest, RunsThatStartNothing)
{
    auto exec = held<QViAppExec>("QViAppExec");
    auto sequence = held<QViAppSequence>("QViAppSequence");
    loadWith(pldApplication("App", kRunClass, kActions + kFamily) + pldApplication("Q\"t", kRunClass, kActions) +
             pldApplication("Other", kOtherClass) + pldApplication("Gone", kRunClass, "<State status=\"no\"/>"));
    host->setSetting("ShowExecDlg", "no");
    setParams("Q\"t", {{"InstrumentName", "Pld1 [usb:1]"}});
    // A program file name holding a double quote: refused, nothing runs.
    EXPECT_FALSE(exec->execute("Q\"t", "Q\"t", true, false));
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_EQ(prompter.captions(), QStringList{kRunSvf ? "PLD SVF Program" : "PLD JEDEC Program"});
    EXPECT_TRUE(prompter.texts()[0].contains("Q\"t.yostrel")) << prompter.texts()[0].toStdString();
    // Another plug-in's application, an unknown id, a preparation the user cancels.
    prompter.clear();
    EXPECT_FALSE(exec->execute("Other", "Other", true, false));
    EXPECT_FALSE(exec->execute("Nobody", "Nobody", true, false));
    EXPECT_FALSE(sequence->executeItem("Other", QString(), false, nullptr));
    EXPECT_EQ(sequence->editItem("Other", QString(), false, nullptr), 0);
    EXPECT_TRUE(record("Other")->execParamKeys().isEmpty());
    prompter.answerButton(QVPrompter::Cancel);
    EXPECT_FALSE(exec->execute("Gone", "Gone", true, false));
    EXPECT_EQ(prompter.prompts().size(), 1);
    // A job the host refuses is not left behind.
    host->setRefuseJobs(true);
    EXPECT_FALSE(exec->execute("App", "App", true, false));
    host->setRefuseJobs(false);
    EXPECT_TRUE(host->waitForJobs());
    EXPECT_FALSE(QFileInfo::exists(recordFile));
}

// An instrument without the programmer's executable: the dialog builds no command, and neither
// execute nor a sequence's executeItem starts a job (the options would otherwise be run as the program).
TEST_F(RunTest, AnInstrumentWithoutTheProgrammerStartsNothing)
{
    loadWith("<Instrument name=\"Bare\" kinds=\"PldProgrammer\" address=\"usb:9\"/>" +
             pldApplication("App", kRunClass, kActions + kFamily));
    host->setSetting("ShowExecDlg", "no");
    setParams("App", {{"InstrumentName", "Bare [usb:9]"}, {"Action", "program"}});
    auto exec = held<QViAppExec>("QViAppExec");
    auto sequence = held<QViAppSequence>("QViAppSequence");
    for (const bool infrastructure : {false, true}) {
        SCOPED_TRACE(infrastructure ? "infrastructure" : "normal");
        EXPECT_FALSE(exec->execute("App", "App", true, infrastructure));
        QVSettingsMap map{{"InstrumentName", "Bare [usb:9]"}};
        sequence->executeItem("App", QString(), infrastructure, &map);
        EXPECT_TRUE(host->waitForJobs());
    }
    EXPECT_TRUE(runCalls().isEmpty());
    EXPECT_TRUE(recorded().isEmpty());
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(RunTest, SequenceOperations)
{
    auto sequence = held<QViAppSequence>("QViAppSequence");
    // editItem shows the dialog and answers 0, also when accepted; the changes reach the record.
    host->setSetting("ShowExecDlg", "yes");
    answerNextDialog(1, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Edit Item App - Application");
        d->findChild<QLineEdit*>("OtherParams")->setText("-q");
        d->findChild<QPushButton*>("btnOK")->click();
    });
    EXPECT_EQ(sequence->editItem("App", QString(), false, nullptr), 0);
    EXPECT_EQ(record("App")->execParamValue("OtherParams"), "-q");
    EXPECT_TRUE(runCalls().isEmpty());

    // executeItem stores "InitializeSysIO" and launches through the framework.
    EXPECT_TRUE(sequence->executeItem("App", QString(), false, nullptr));
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(record("App")->execParamValue("InitializeSysIO"), "yes");
    ASSERT_EQ(runCalls().size(), 1);
    EXPECT_TRUE(runCalls()[0].contains(",err=" + projectPath + "/App/error.err,")) << runCalls()[0].toStdString();
    EXPECT_FALSE(runCalls()[0].contains("flags=0x40004")) << runCalls()[0].toStdString();
    EXPECT_EQ(recorded(), args({"-M2", "-sh", "-c", "-q", kRunSvf ? "ews" : "ews,f", "-d5", "App.yostrel"}));
    // The dialog filled the plug-in's choices of "Oper" and "Show".
    EXPECT_EQ(sequence->settingValueCount("Oper"), 3);
    EXPECT_EQ(sequence->settingValueText("Oper", 0), "verify");
    EXPECT_EQ(sequence->settingValueText("Oper", 2), "Test Infrastructure");
    EXPECT_EQ(sequence->settingValueCount("Show"), 3);
    EXPECT_EQ(sequence->settingValueText("Show", 0), "Report");

    // A sequence item's own settings.
    QVSettingsMap map{{"InstrumentName", "Pld1 [usb:1]"}, {"SeqOperation", "verify"}, {"OtherParams", "-m"}};
    EXPECT_TRUE(sequence->executeItem("App", QString(), true, &map));
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(map.value("InitializeSysIO"), "yes");
    EXPECT_EQ(recorded(), args({"-M2", "-sh", "-c", "-d5", "infra"}));
    EXPECT_TRUE(runCalls().last().contains(",infra=yes,")) << runCalls().last().toStdString();
}

TEST_F(RunTest, QvhostShowsTheExecutionDialog)
{
    const QString png = work.filePath("exec.png");
    const QString out = qvhostShowsTheDialog("App", png);
    for (const char* control : {"control: Details QPushButton", "control: OperMode QComboBox",
                                "control: SecurityUserValue QLineEdit", "control: Command QTextEdit"})
        EXPECT_TRUE(out.contains(control)) << control << "\n" << out.toStdString();
    const QImage image(png);
    EXPECT_GE(image.width(), kRunSvf ? 654 : 632);
    EXPECT_GE(image.height(), kRunSvf ? 563 : 554);
    EXPECT_EQ(layoutFaults(out), "");
    expectACleanCollapsedDialog("App", image.height());
}

} // namespace
