// Runs of the 1532 runner through the plug-in in the host stand-in: execute with and without the
// dialog, the run description on disk before the job, a run description that cannot be written,
// executeItem, editItem, instrumentOptions, the end of a job, and qvhost showing the dialog.
#include "exectestsupport.h"

#include <QImage>
#include <QProcess>

using namespace hobrix;

namespace {

class RunTest : public runnertest::RunnerFakeexecTest<ExecTest> {
protected:
    void SetUp() override
    {
        RunnerFakeexecTest::SetUp();
        loadPlugin();
        ASSERT_EQ(create("Zuv", zuv), "Zuv");
    }
    QVApplication* record(const char* id) { return dynamic_cast<QVApplication*>(host->record(id)); }
    QString ini() const { return projectPath + "/isc/board.ini"; }
};

TEST_F(RunTest, ExecuteRunsTheProgrammerAfterWritingTheRunDescription)
{
    bool iniBeforeStart = false;
    QObject::connect(host.get(), &QVHost::jobStarted, host.get(), [&](int) { iniBeforeStart = QFileInfo::exists(ini()); });
    const QString P = projectPath;
    // A new application: the instrument's default options merged in, and kept by its first save.
    const QStringList args = {"cwd=" + P + "/isc", "arg=-M2", "arg=-v2", "arg=-h", "arg=-x", "arg=-i" + ini(), "arg=" + zuv, "end"};
    const QByteArray description = "[isc_operation]\naction=program()\ndevices=U1,U2\n\n[procedures]\nprocs=0\n";

    // With the dialog, accepted.
    answerNextDialog(1, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Execute Zuv - Application");
        d->findChild<QPushButton*>("btnOK")->click();
    });
    auto exec = held<QViAppExec>("QViAppExec");
    ASSERT_TRUE(exec->execute("Zuv", "Zuv", true, false));
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_TRUE(iniBeforeStart);
    EXPECT_EQ(recorded(), args);
    EXPECT_EQ(readFile(ini()), description);
    EXPECT_EQ(runCalls(), QStringList({"run(cfg=Zuv,app=Zuv,infra=no,gen=" + zuv.chopped(3) + "gen,execErr=" + P +
                                       "/isc/error.err,err=,flags=0x40004,number=0,mode=,show=)"}));
    EXPECT_EQ(record("Zuv")->execParamValue("PartsIncluded"), "2"); // saved by the dialog

    // Without the dialog; a cancelled dialog runs nothing.
    host->setSetting("ShowExecDlg", "no");
    QFile::remove(ini());
    ASSERT_TRUE(exec->execute("Zuv", "Zuv", true, false));
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(recorded(), args);
    host->setSetting("ShowExecDlg", "yes");
    QFile::remove(ini());
    answerNextDialog(0);
    EXPECT_FALSE(exec->execute("Zuv", "Zuv", true, false));
    EXPECT_FALSE(QFileInfo::exists(ini()));
    EXPECT_EQ(runCalls().size(), 2);
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(RunTest, InfrastructureRunsAndTheEndOfAJob)
{
    host->setSetting("ShowExecDlg", "no");
    auto exec = held<QViAppExec>("QViAppExec");
    const struct {
        const char* script;
        bool viewer;
    } cases[] = {{"exit 0\n", true}, {"exit 1\n", true}, {"exit 2\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        script(c.script);
        const qsizetype before = host->viewerCalls().size();
        ASSERT_TRUE(exec->execute("Zuv", "Zuv", true, true));
        ASSERT_TRUE(host->waitForJobs());
        // The GEN file is named: it is not the one named after the working folder (isc/isc.gen).
        EXPECT_EQ(recorded(), QStringList({"cwd=" + projectPath + "/isc", "arg=-M2", "arg=" + projectPath + "/isc/board.gen",
                                           "arg=infra", "end"}));
        const QList<qvhost::ViewerCall> calls = host->viewerCalls().mid(before);
        EXPECT_EQ(calls.size(), c.viewer ? 1 : 0);
        if (!calls.isEmpty()) {
            EXPECT_EQ(calls[0].operation, "showInfrastructure");
            EXPECT_EQ(calls[0].arguments, QStringList({"Zuv"}));
        }
    }
    // The infrastructure error file; the run description is written as well.
    EXPECT_TRUE(runCalls().last().contains(",err=" + projectPath + "/isc/infra.err,")) << runCalls().last().toStdString();
    EXPECT_TRUE(QFileInfo::exists(ini()));
    // An application run's end opens no infrastructure viewer.
    const qsizetype before = host->viewerCalls().size();
    ASSERT_TRUE(exec->execute("Zuv", "Zuv", true, false));
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(host->viewerCalls().size(), before);
}

// Without a GEN file on its command line the programmer tests the one named after its working
// folder and writes infra.err beside it: an infrastructure test names every other GEN file, and the
// job's error files are the infra.err beside the GEN file it tests.
TEST_F(RunTest, InfrastructureNamesEveryGenFileTheProgrammerWouldNotTake)
{
    host->setSetting("ShowExecDlg", "no");
    script("exit 0\n");
    const QString P = projectPath;
    const struct {
        const char* where;
        QString gen;
        bool named;
    } cases[] = {{"named after the working folder", P + "/isc/isc.gen", false},
                 {"another name beside the program", P + "/isc/board.gen", true},
                 {"another folder", P + "/other/isc.gen", true},
                 {"the working folder's name in another folder", P + "/other/other.gen", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(held<QViAppCreate>("QViAppCreate")->setApplicationValue("Zuv", QString(), "GenFileName", c.gen));
        ASSERT_TRUE(held<QViAppExec>("QViAppExec")->execute("Zuv", "Zuv", true, true));
        ASSERT_TRUE(host->waitForJobs());
        QStringList args = {"cwd=" + P + "/isc", "arg=-M2", "arg=infra", "end"};
        if (c.named)
            args.insert(2, "arg=" + c.gen);
        EXPECT_EQ(recorded(), args);
        const QString folder = QFileInfo(c.gen).absolutePath();
        EXPECT_TRUE(runCalls().last().contains(",execErr=" + folder + "/infra.err,err=" + folder + "/infra.err,"))
            << runCalls().last().toStdString();
    }
}

TEST_F(RunTest, ARunDescriptionThatCannotBeWrittenStartsNothing)
{
    ASSERT_TRUE(writeFile(projectPath + "/blocker", "a file where the folder should be"));
    ASSERT_EQ(create("Blk", projectPath + "/blocker/board.zuv"), "Blk");
    host->setSetting("ShowExecDlg", "no");
    const QString message = "Error Blk: Cannot write run description file '" + projectPath + "/blocker/board.ini'";
    auto exec = held<QViAppExec>("QViAppExec");
    EXPECT_FALSE(exec->execute("Blk", "Blk", true, false));
    auto sequence = held<QViAppSequence>("QViAppSequence");
    EXPECT_FALSE(sequence->executeItem("Blk", QString(), false, nullptr));
    EXPECT_TRUE(runCalls().isEmpty());
    EXPECT_EQ(output().filter("Cannot write run description").size(), 2);
    EXPECT_TRUE(output().contains(message)) << output().join('\n').toStdString();
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

// An instrument without the programmer ("ExecIsp", or "ExecIce,ExecYostrel" for the infrastructure):
// the dialog builds no command, and neither execute nor executeItem starts its options as a program.
TEST_F(RunTest, AnInstrumentWithoutTheProgrammerStartsNothing)
{
    qvhost::Instrument bare;
    bare.name = "Bare";
    bare.kinds = QStringList{"PldProgrammer"};
    bare.address = "usb:9";
    host->addInstrument(bare);
    host->setSetting("ShowExecDlg", "no");
    record("Zuv")->setExecParamValue("InstrumentName", "Bare [usb:9]");
    auto exec = held<QViAppExec>("QViAppExec");
    auto sequence = held<QViAppSequence>("QViAppSequence");
    for (const bool infrastructure : {false, true}) {
        SCOPED_TRACE(infrastructure ? "infrastructure" : "normal");
        EXPECT_FALSE(exec->execute("Zuv", "Zuv", true, infrastructure));
        QVSettingsMap map{{"InstrumentName", "Bare [usb:9]"}};
        sequence->executeItem("Zuv", QString(), infrastructure, &map);
        EXPECT_TRUE(host->waitForJobs());
    }
    EXPECT_TRUE(runCalls().isEmpty());
    EXPECT_TRUE(recorded().isEmpty());
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(RunTest, ItemOperations)
{
    auto sequence = held<QViAppSequence>("QViAppSequence");
    // Before any dialog the lists are empty; instrumentOptions fills and stores without showing.
    EXPECT_EQ(sequence->settingValueCount("Oper"), 0);
    EXPECT_EQ(sequence->instrumentOptions("Zuv", QString(), false, nullptr), 0);
    EXPECT_EQ(record("Zuv")->execParamValue("PartsIncluded"), "2");
    EXPECT_EQ(sequence->settingValueCount("Oper"), 4);
    EXPECT_EQ(sequence->settingValueText("Oper", 0), "program()");
    EXPECT_EQ(sequence->settingValueText("Oper", 3), "Test Infrastructure");
    EXPECT_EQ(sequence->settingValueCount("Show"), 3);
    // Only 1532 runner records.
    host->createTestConfiguration("Other");
    ASSERT_TRUE(host->addRecord("Other", new QVApplication("Other")));
    EXPECT_EQ(sequence->instrumentOptions("Other", QString(), false, nullptr), 0);
    EXPECT_TRUE(record("Other")->execParamKeys().isEmpty());

    // editItem shows the dialog and runs nothing.
    answerNextDialog(0, [](QDialog* d) { EXPECT_EQ(d->windowTitle(), "Edit Item Zuv - Application"); });
    EXPECT_EQ(sequence->editItem("Zuv", QString(), false, nullptr), 0);
    EXPECT_FALSE(QFileInfo::exists(ini()));
    EXPECT_TRUE(runCalls().isEmpty());

    // executeItem stores "InitializeSysIO" and launches through the framework.
    EXPECT_TRUE(sequence->executeItem("Zuv", QString(), false, nullptr));
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(record("Zuv")->execParamValue("InitializeSysIO"), "yes");
    EXPECT_EQ(runCalls().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(ini()));
    // (a new application: the instrument's default options)
    EXPECT_EQ(recorded(), QStringList({"cwd=" + projectPath + "/isc", "arg=-M2", "arg=-v2", "arg=-h", "arg=-x", "arg=-i" + ini(),
                                       "arg=" + zuv, "end"}));
}

// qvhost shows the execution dialog with its options and command shown and with both hidden (the
// stored host-wide choice): every text whole, no two widgets on one another.
TEST_F(RunTest, QvhostShowsTheExecutionDialog)
{
    const QString project = work.filePath("project.xml");
    const QString png = work.filePath("exec.png");
    int expandedHeight = 0;
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        instruments->setProperty("ShowOptions", shown ? "yes" : "no");
        instruments->setProperty("ShowCommand", shown ? "yes" : "no");
        ASSERT_TRUE(host->saveProject(project));
        QProcess qvhost;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FAKEEXEC", fakeexecPath());
        qvhost.setProcessEnvironment(env);
        qvhost.setProcessChannelMode(QProcess::MergedChannels);
        qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                     {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--execute", "Zuv",
                      "--dialog-png", png, "--controls", "--layout", "--quiet"});
        ASSERT_TRUE(qvhost.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(qvhost.readAll());
        EXPECT_EQ(qvhost.exitCode(), 0) << out.toStdString();
        EXPECT_FALSE(out.contains("layout: ")) << out.toStdString();
        const QImage image(png);
        EXPECT_GE(image.width(), 612);
        if (shown) {
            for (const char* control : {"control: Details QPushButton", "control: Operation QComboBox",
                                        "control: m_pIOPinsPage QVAppIOPinsDialog", "control: Command QTextEdit"})
                EXPECT_TRUE(out.contains(control)) << control << "\n" << out.toStdString();
            expandedHeight = image.height();
        } else {
            EXPECT_GE(image.height(), 100);
            EXPECT_LT(image.height(), expandedHeight);
        }
    }
}

} // namespace
