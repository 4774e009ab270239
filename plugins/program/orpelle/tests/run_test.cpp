// Runs of the STAPL program plug-in through the host stand-in, with fakeexec as the player: the job
// of execute, the end of a job, the runs that start nothing, the sequence operations, and qvhost
// showing the execution dialog.
#include "orpelletestsupport.h"

#include <QCheckBox>
#include <QImage>
#include <QPushButton>

using namespace orpelle;

namespace {

class RunTest : public StaplTest {
protected:
    void SetUp() override
    {
        StaplTest::SetUp();
        loadPlugin();
        host->setSetting("ShowExecDlg", "no");
        setParams("S1", {{"InstrumentName", "Pld1 [usb:1]"}});
        // The application folder, as generation leaves it.
        QDir().mkpath(projectPath + "/S1");
        // Where the host finds the console launcher.
        qputenv("BST64", QV_BINARY_DIR "/bin");
    }
    void TearDown() override
    {
        qunsetenv("BST64");
        StaplTest::TearDown();
    }
    bool run(bool infrastructure = false, const QString& id = "S1")
    {
        auto exec = held<QViAppExec>("QViAppExec");
        const bool started = exec->execute(id, id, true, infrastructure);
        EXPECT_TRUE(host->waitForJobs());
        return started;
    }
    // The player's words for S1 as a run in its application folder gets them.
    QStringList playerWords() const
    {
        return {"cwd=" + projectPath + "/S1", "arg=-Aprogram", "arg=-ddo_verify=1", "arg=-ddo_secure=0",
                "arg=-ddo_keep=0", "arg=-gp", "arg=-xe", "arg=-cS1.con", "arg=S1.gen", "arg=S1.yostrel",
                "arg=prog.stp", "end"};
    }
};

TEST_F(RunTest, ExecuteStartsThePlayerInTheApplicationFolder)
{
    const QString P = projectPath;
    host->setSetting("ShowExecDlg", "yes");
    answerNextDialog(1, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Execute S1 - Application");
        d->findChild<QPushButton*>("btnOK")->click();
    });
    EXPECT_TRUE(run());
    EXPECT_EQ(recorded(), playerWords());
    const QString job = "run(cfg=S1,app=S1,infra=no,gen=S1.gen,execErr=" + P + "/S1/exec.err,err=" + P +
                        "/S1/error.err,flags=0x40004,number=0,mode=,show=)";
    EXPECT_EQ(runCalls(), QStringList({job}));
    // OK stored the settings.
    EXPECT_EQ(record("S1")->execParamValue("ExecuteStapl"), "1");
    EXPECT_EQ(record("S1")->execParamValue("WorkDir"), P + "/S1");

    // Cancelled: no job.
    answerNextDialog(0);
    EXPECT_FALSE(run());
    EXPECT_EQ(runCalls().size(), 1);

    // Without the dialog the same job; "UseHarlund" does not reach a job that execute builds.
    host->setSetting("ShowExecDlg", "no");
    setParams("S1", {{"UseHarlund", "yes"}});
    EXPECT_TRUE(run());
    EXPECT_EQ(recorded(), playerWords());
    EXPECT_EQ(runCalls().last(), job);
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(RunTest, InfrastructureRunsAndTheEndOfAJob)
{
    // The infrastructure program (the programmer) writes the run's error file, infra.err beside the
    // GEN file, itself: the job names it as both files, and nothing is copied over it. A "Show" the
    // results do not take (here "Report", set while the job runs) sends an infrastructure run to the
    // result viewer.
    const QString infraErr = projectPath + "/S1/infra.err";
    const struct {
        int code;
        const char* show;
        bool viewer;
    } cases[] = {{0, "Status", false}, {1, "Status", false}, {0, "Report", true}, {1, "Report", true}, {2, "Report", false}};
    auto exec = held<QViAppExec>("QViAppExec");
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("exit %1, %2").arg(c.code).arg(c.show).toStdString());
        QFile::remove(infraErr);
        script(QString("write %1 failed\nexit %2\n").arg(infraErr).arg(c.code).toUtf8().constData());
        const qsizetype before = host->viewerCalls().size();
        EXPECT_TRUE(exec->execute("S1", "S1", true, true));
        setParams("S1", {{"Show", c.show}});
        ASSERT_TRUE(host->waitForJobs());
        EXPECT_EQ(recorded(), QStringList({"cwd=" + projectPath + "/S1", "arg=S1.gen", "arg=infra", "end"}));
        EXPECT_EQ(readFile(infraErr), QByteArray("failed"));
        const QList<qvhost::ViewerCall> calls = host->viewerCalls().mid(before);
        ASSERT_EQ(calls.size(), c.viewer ? 1 : 0);
        if (c.viewer) {
            EXPECT_EQ(calls[0].operation, "showInfrastructure");
            EXPECT_EQ(calls[0].arguments, QStringList({"S1"}));
        }
    }
    EXPECT_TRUE(runCalls().last().contains(",infra=yes,")) << runCalls().last().toStdString();
    EXPECT_TRUE(runCalls().last().contains(",execErr=" + infraErr + ",err=" + infraErr + ",")) << runCalls().last().toStdString();
    EXPECT_TRUE(host->calls().join('\n').contains("executable(1,ExecIce,ExecIce,infra)"));
    // An application run's end opens no infrastructure viewer.
    const qsizetype before = host->viewerCalls().size();
    EXPECT_TRUE(exec->execute("S1", "S1", true, false));
    setParams("S1", {{"Show", "Report"}});
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(host->viewerCalls().size(), before);
}

TEST_F(RunTest, RunsThatStartNothing)
{
    auto sequence = held<QViAppSequence>("QViAppSequence");

    // A STAPL file named with a double quote: the command is refused.
    loadWith(staplApplication("S1") +
             "<TestConfiguration id=\"Other\"><Application><Record class=\"QVLogicTest\" id=\"Other\" cfg=\"Other\"/>"
             "</Application></TestConfiguration>");
    host->setSetting("ShowExecDlg", "no");
    setParams("S1", {{"InstrumentName", "Pld1 [usb:1]"}});
    stapl()->staplFile = "a\"b.stp";
    EXPECT_FALSE(run());
    ASSERT_EQ(prompter.captions(), QStringList({"STAPL Program"}));
    EXPECT_TRUE(prompter.texts()[0].contains("a\"b.stp")) << prompter.texts()[0].toStdString();
    stapl()->staplFile = "prog.stp";

    // A job the host refuses; another plug-in's application.
    host->setRefuseJobs(true);
    EXPECT_FALSE(run());
    EXPECT_EQ(runCalls().size(), 1);
    host->setRefuseJobs(false);
    EXPECT_FALSE(run(false, "Other"));
    EXPECT_FALSE(sequence->executeItem("Other", QString(), false, nullptr));
    EXPECT_EQ(sequence->editItem("Other", QString(), false, nullptr), 0);
    EXPECT_EQ(sequence->instrumentOptions("Other", QString(), false, nullptr), 0);
    EXPECT_TRUE(record("Other")->execParamKeys().isEmpty());
    EXPECT_EQ(runCalls().size(), 1);
    EXPECT_TRUE(recorded().isEmpty());

    // An instrument without a STAPL player ("Pld2" has no "ExecStapl"): no command, so neither
    // execute nor a sequence's executeItem starts the options as a program.
    setParams("S1", {{"InstrumentName", "Pld2 [usb:2]"}});
    EXPECT_FALSE(run());
    QVSettingsMap map{{"InstrumentName", "Pld2 [usb:2]"}};
    sequence->executeItem("S1", QString(), false, &map);
    EXPECT_TRUE(host->waitForJobs());
    EXPECT_EQ(runCalls().size(), 1);
    EXPECT_TRUE(recorded().isEmpty());
    EXPECT_EQ(prompter.prompts().size(), 1);
}

TEST_F(RunTest, SequenceOperations)
{
    auto sequence = held<QViAppSequence>("QViAppSequence");
    // instrumentOptions stores the settings without showing anything.
    EXPECT_EQ(sequence->instrumentOptions("S1", QString(), false, nullptr), 0);
    EXPECT_EQ(record("S1")->execParamValue("WorkDir"), projectPath + "/S1");
    EXPECT_EQ(record("S1")->execParamValue("ExecuteStapl"), "1");
    EXPECT_TRUE(runCalls().isEmpty());
    // The dialog gave the plug-in the choices of "Oper" and "Show".
    EXPECT_EQ(sequence->settingValueCount("Oper"), 4);
    EXPECT_EQ(sequence->settingValueText("Oper", 0), "verify");
    EXPECT_EQ(sequence->settingValueText("Oper", 3), "Test Infrastructure");
    EXPECT_EQ(sequence->settingValueCount("Show"), 1);
    EXPECT_EQ(sequence->settingValueText("Show", 0), "Status");

    // editItem answers 0 also when accepted; the change reaches the record, nothing starts.
    answerNextDialog(1, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Edit Item S1 - Application");
        d->findChild<QCheckBox*>("cbShowNotes")->setChecked(true);
        d->findChild<QPushButton*>("btnOK")->click();
    });
    EXPECT_EQ(sequence->editItem("S1", QString(), false, nullptr), 0);
    EXPECT_EQ(record("S1")->execParamValue("ShowNotes"), "1");
    EXPECT_TRUE(runCalls().isEmpty());

    // executeItem: "InitializeSysIO" stored, the framework's launch; the console launcher only in a
    // sequence item that asks for it.
    const struct {
        const char* name;
        bool tester;
        const char* useHarlund;
        bool launcher;
    } cases[] = {{"application", false, "yes", false}, {"item", true, "no", false}, {"item with the launcher", true, "yes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVSettingsMap map{{"InstrumentName", "Pld1 [usb:1]"}, {"UseHarlund", c.useHarlund}, {"ItemNumber", "3"}};
        setParams("S1", {{"UseHarlund", c.useHarlund}});
        EXPECT_TRUE(sequence->executeItem("S1", QString(), false, c.tester ? &map : nullptr));
        ASSERT_TRUE(host->waitForJobs());
        EXPECT_EQ(c.tester ? map.value("InitializeSysIO") : record("S1")->execParamValue("InitializeSysIO"), "yes");
        const QString job = runCalls().last();
        const uint flags = job.section("flags=0x", 1).section(',', 0, 0).toUInt(nullptr, 16);
        EXPECT_EQ((flags & 0x1000000u) != 0, c.launcher) << job.toStdString();
        EXPECT_EQ(recorded().mid(0, 2), playerWords().mid(0, 2));
        if (c.tester) {
            EXPECT_EQ(map.value("NameG1"), "S1-3");
        }
    }
}

TEST_F(RunTest, QvhostShowsTheExecutionDialog)
{
    const QString png = work.filePath("exec.png");
    const QString out = qvhostShowsTheDialog("S1", png);
    for (const char* control : {"control: Details QPushButton", "control: cbExecuteSTAPLFile QCheckBox",
                                "control: Command QTextEdit"})
        EXPECT_TRUE(out.contains(control)) << control << "\n" << out.toStdString();
    const QImage image(png);
    EXPECT_GE(image.width(), 632);
    EXPECT_GE(image.height(), 554);
    EXPECT_EQ(layoutFaults(out), "");
    expectACleanCollapsedDialog("S1", image.height());
}

} // namespace
