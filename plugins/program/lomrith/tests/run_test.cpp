// Runs of the IEEE 1532 program plug-in through the host stand-in, with fakeexec as the programmer:
// the run description, the job, the refusals, the sequence operations, the end of a job, and
// qvhost showing the execution dialog.
#include "exectestsupport.h"

#include <QImage>
#include <QPushButton>

using namespace lomrith;

namespace {

// Each test stores parameters for an application, starts it through the execution or the sequence
// interface, and waits for the job. It then compares the run description on disk, the folder and
// arguments that the started program recorded, and the calls the host saw. What the program does
// at its end is set with script().
class RunTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        loadPlugin();
        // With the dialog off, execute goes through without a user. Tests that want the dialog
        // turn it on and prepare its answer, and those that load another project turn it off
        // again.
        host->setSetting("ShowExecDlg", "no");
        setParams("Isc", {{"InstrumentName", "Pld1 [usb:1]"}});
    }
    QStringList output() const { return host->logPage(QStringLiteral("Output")); }
    // The run description of a run of "Isc": project / test configuration / application / name.
    QString ini() const { return projectPath + "/Isc/Isc.ini"; }
    // Tells whether a job was started, not how it ended: a program that leaves with 1 or 2 still
    // gives true. The wait comes before the return in either case, so the files and records are
    // complete when a test reads them.
    bool run(bool infrastructure = false)
    {
        auto exec = held<QViAppExec>("QViAppExec");
        const bool started = exec->execute("Isc", "Isc", true, infrastructure);
        EXPECT_TRUE(host->waitForJobs());
        return started;
    }
};

TEST_F(RunTest, TheRunDescription)
{
    using Params = QList<QPair<QString, QString>>;
    // The description lists devices without their board, so "B1:U1" and "B1:U2" become
    // "devices=U1,U2".
    const Params twoParts = {{"PartsIncluded", "2"}, {"Part0", "B1:U1"}, {"Part1", "B1:U2"}};
    // The stored operation picks the action ("PldOperation" is read outside tester mode).
    const Params program = {{"Action", "program()"}, {"PldOperation", "program()"}};
    Params twelve = twoParts + program + Params{{"ProcsIncluded", "12"}, {"ProcsExcluded", "0"}};
    QByteArray twelveLines;
    // The stored parameters count from 0 and the keys of the file from 1. ProcIn0Proc holds q1 and
    // is written as proc1=q1.
    for (int i = 1; i <= 12; ++i) {
        twelve += {{QString("ProcIn%1Action").arg(i - 1), "program()"}, {QString("ProcIn%1Proc").arg(i - 1), QString("q%1").arg(i)}};
    }
    // The keys are sorted as text, so proc10 comes before proc2, as "1" sorts before "2". "procs"
    // follows proc9 because a letter sorts after the digits, and the type keys come last.
    for (int i : {1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9})
        twelveLines += "proc" + QByteArray::number(i) + "=q" + QByteArray::number(i) + "\n";
    twelveLines += "procs=12\n";
    for (int i : {1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9})
        twelveLines += "type" + QByteArray::number(i) + "=included\n";
    // In the first row r1 belongs to read() and drops out of a program() run. The excluded p3 is
    // numbered on after p1 and p2, so it becomes proc3 with type3=excluded, and procs=3 counts
    // both kinds. The last row shows that an empty action and an empty device list keep their
    // keys.
    const struct {
        const char* name;
        Params params;
        QByteArray content;
    } cases[] = {
        {"included and excluded procedures of the action",
         twoParts + program + Params{{"ProcsIncluded", "3"}, {"ProcIn0Action", "program()"},
                           {"ProcIn0Proc", "p1"}, {"ProcIn1Action", "read()"}, {"ProcIn1Proc", "r1"},
                           {"ProcIn2Action", "program()"}, {"ProcIn2Proc", "p2"}, {"ProcsExcluded", "1"},
                           {"ProcEx0Action", "program()"}, {"ProcEx0Proc", "p3"}},
         "[isc_operation]\naction=program()\ndevices=U1,U2\n\n[procedures]\nproc1=p1\nproc2=p2\nproc3=p3\nprocs=3\n"
         "type1=included\ntype2=included\ntype3=excluded\n"},
        {"twelve procedures sort by key text", twelve,
         "[isc_operation]\naction=program()\ndevices=U1,U2\n\n[procedures]\n" + twelveLines},
        {"an action without procedures", twoParts + Params{{"Action", "read()"}, {"PldOperation", "read()"}, {"ProcsIncluded", "0"}},
         "[isc_operation]\naction=read()\ndevices=U1,U2\n\n[procedures]\nprocs=0\n"},
        {"no device with a name", Params{{"PartsIncluded", "1"}, {"Part0", "B1:U3"}, {"Action", ""}, {"PldOperation", ""}},
         "[isc_operation]\naction=\ndevices=\n\n[procedures]\nprocs=0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setParams("Isc", c.params);
        // The file of the previous row goes first, so a run that writes nothing cannot pass on old
        // content.
        QFile::remove(ini());
        EXPECT_TRUE(run());
        EXPECT_EQ(readFile(ini()), c.content);
    }
}

TEST_F(RunTest, ExecuteStartsTheProgrammerAfterWritingTheRunDescription)
{
    bool iniBeforeStart = false;
    // The file is looked for at the moment the job starts. A check after run() would find it in
    // either order and say nothing about which came first.
    QObject::connect(host.get(), &QVHost::jobStarted, host.get(), [&](int) { iniBeforeStart = QFileInfo::exists(ini()); });
    const QString P = projectPath;
    host->setSetting("ShowExecDlg", "yes");
    // The answer has to be ready before run(), because execute does not return while its dialog is
    // open.
    answerNextDialog(1, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Execute Isc - Application");
        d->findChild<QPushButton*>("btnOK")->click();
    });
    EXPECT_TRUE(run());
    EXPECT_TRUE(iniBeforeStart);
    // Both file names are relative. They are found because the program is started in the
    // application folder, the one that ini() points into.
    const QStringList args = {"cwd=" + P + "/Isc", "arg=-M2", "arg=-c", "arg=-iIsc.ini", "arg=Isc.zuv", "end"};
    EXPECT_EQ(recorded(), args);
    EXPECT_EQ(runCalls(), QStringList({"run(cfg=Isc,app=Isc,infra=no,gen=,execErr=" + P + "/Isc/exec.err,err=" + P +
                                       "/Isc/error.err,flags=0x40004,number=0,mode=,show=)"}));
    // The dialog stored the devices it included.
    EXPECT_EQ(record("Isc")->execParamValue("PartsIncluded"), "4");

    // Cancelled: no file, no job.
    QFile::remove(ini());
    answerNextDialog(0);
    EXPECT_FALSE(run());
    EXPECT_FALSE(QFileInfo::exists(ini()));
    // Still the one call of the first run, so the cancel took effect before the host was asked to
    // start anything.
    EXPECT_EQ(runCalls().size(), 1);

    // Without the dialog; the same job.
    host->setSetting("ShowExecDlg", "no");
    EXPECT_TRUE(run());
    EXPECT_EQ(recorded(), args);
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(RunTest, InfrastructureRunsAndTheEndOfAJob)
{
    // All three runs count as started. The exit code decides only what follows: 0 and 1 open the
    // viewer, 2 does not.
    const struct {
        const char* script;
        bool viewer;
    } cases[] = {{"exit 0\n", true}, {"exit 1\n", true}, {"exit 2\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        script(c.script);
        // The viewer calls add up over the rows, so each row looks only at those made after this
        // point.
        const qsizetype before = host->viewerCalls().size();
        EXPECT_TRUE(run(true));
        // An infrastructure run passes the single word "infra" in place of both the run
        // description and the program file.
        EXPECT_EQ(recorded(), QStringList({"cwd=" + projectPath + "/Isc", "arg=-M2", "arg=-c", "arg=infra", "end"}));
        const QList<qvhost::ViewerCall> calls = host->viewerCalls().mid(before);
        ASSERT_EQ(calls.size(), c.viewer ? 1 : 0);
        if (c.viewer) {
            EXPECT_EQ(calls[0].operation, "showInfrastructure");
            EXPECT_EQ(calls[0].arguments, QStringList({"Isc"}));
        }
    }
    // An infrastructure run has its own error file, infra.err, where an application run uses
    // error.err.
    EXPECT_TRUE(runCalls().last().contains(",infra=yes,")) << runCalls().last().toStdString();
    EXPECT_TRUE(runCalls().last().contains(",err=" + projectPath + "/Isc/infra.err,")) << runCalls().last().toStdString();
    // An application run's end opens no infrastructure viewer.
    const qsizetype before = host->viewerCalls().size();
    EXPECT_TRUE(run());
    EXPECT_EQ(host->viewerCalls().size(), before);
}

TEST_F(RunTest, RunsThatStartNothing)
{
    auto exec = held<QViAppExec>("QViAppExec");
    auto sequence = held<QViAppSequence>("QViAppSequence");

    // A program file with a double quote: the run description is written, the command refused.
    loadWith(iscApplication("Isc") + iscApplication("Q\"t"));
    host->setSetting("ShowExecDlg", "no");
    setParams("Q\"t", {{"InstrumentName", "Pld1 [usb:1]"}});
    EXPECT_FALSE(exec->execute("Q\"t", "Q\"t", true, false));
    EXPECT_TRUE(QFileInfo::exists(projectPath + "/Q\"t/Q\"t.ini"));
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].contains("Q\"t.zuv")) << prompter.texts()[0].toStdString();

    // A preparation that the user cancels; another plug-in's application.
    loadWith(iscApplication("Isc", "<State status=\"no\"/>") +
             "<TestConfiguration id=\"Other\"><Application><Record class=\"QVLogicTest\" id=\"Other\" cfg=\"Other\"/>"
             "</Application></TestConfiguration>");
    host->setSetting("ShowExecDlg", "no");
    // Removes the message about the refused command, so the single prompt counted below is the one
    // of the preparation. The Cancel is queued before execute, which asks for it on the way.
    prompter.clear();
    prompter.answerButton(QVPrompter::Cancel);
    EXPECT_FALSE(exec->execute("Isc", "Isc", true, false));
    EXPECT_EQ(prompter.prompts().size(), 1);
    EXPECT_FALSE(exec->execute("Other", "Other", true, false));
    EXPECT_FALSE(sequence->executeItem("Other", QString(), false, nullptr));
    // editItem gives 0 for an application it does serve as well, so this value alone proves
    // little. The empty parameter list checked next shows that the foreign record was left alone.
    EXPECT_EQ(sequence->editItem("Other", QString(), false, nullptr), 0);
    EXPECT_TRUE(record("Other")->execParamKeys().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ini()));
    EXPECT_TRUE(runCalls().isEmpty());
}

TEST_F(RunTest, ARunDescriptionThatCannotBeWrittenStartsNothing)
{
    auto exec = held<QViAppExec>("QViAppExec");
    auto sequence = held<QViAppSequence>("QViAppSequence");
    // Its folder is a regular file.
    ASSERT_TRUE(writeFile(projectPath + "/Isc", "a file where the folder should be"));
    EXPECT_FALSE(exec->execute("Isc", "Isc", true, false));
    EXPECT_FALSE(sequence->executeItem("Isc", QString(), false, nullptr));
    const QString message = "Error Isc: Cannot write run description file '" + ini() + "'";
    // One message from execute and one from executeItem: both ways of starting write the
    // description first and stop when that fails.
    EXPECT_EQ(output().filter(message).size(), 2) << output().join('\n').toStdString();
    // With the blocking file gone, the next failure can only come from the procedure name.
    QFile::remove(projectPath + "/Isc");
    // A procedure name holding a line feed would add a line of its own.
    setParams("Isc", {{"Action", "program()"}, {"ProcsIncluded", "1"}, {"ProcIn0Action", "program()"},
                      {"ProcIn0Proc", "p\nx=1"}});
    // Written as it stands, the name would end the line at "proc1=p" and give the file a further
    // key, "x=1". The whole file is refused, not just the name.
    EXPECT_FALSE(exec->execute("Isc", "Isc", true, false));
    EXPECT_FALSE(QFileInfo::exists(ini()));
    EXPECT_EQ(output().filter(message).size(), 3);
    EXPECT_TRUE(runCalls().isEmpty());
    // These failures go to the output page of the log, and the user is not asked anything.
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(RunTest, SequenceOperations)
{
    auto sequence = held<QViAppSequence>("QViAppSequence");
    // editItem shows the dialog and writes nothing.
    host->setSetting("ShowExecDlg", "yes");
    // The same dialog as for a run, told apart by its title: "Edit Item" here, "Execute" when a
    // run opens it.
    answerNextDialog(0, [](QDialog* d) { EXPECT_EQ(d->windowTitle(), "Edit Item Isc - Application"); });
    EXPECT_EQ(sequence->editItem("Isc", QString(), false, nullptr), 0);
    EXPECT_FALSE(QFileInfo::exists(ini()));
    EXPECT_TRUE(runCalls().isEmpty());

    // executeItem stores "InitializeSysIO", writes the run description and launches.
    EXPECT_TRUE(sequence->executeItem("Isc", QString(), false, nullptr));
    // executeItem returns once the job is launched. What the program records is complete only
    // after this wait.
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(record("Isc")->execParamValue("InitializeSysIO"), "yes");
    EXPECT_TRUE(QFileInfo::exists(ini()));
    ASSERT_EQ(runCalls().size(), 1);
    EXPECT_TRUE(runCalls()[0].contains(",err=" + projectPath + "/Isc/error.err,")) << runCalls()[0].toStdString();
    EXPECT_EQ(recorded(),
              QStringList({"cwd=" + projectPath + "/Isc", "arg=-M2", "arg=-c", "arg=-iIsc.ini", "arg=Isc.zuv", "end"}));
    // The dialog filled the choices of "Oper" and "Show".
    EXPECT_EQ(sequence->settingValueCount("Oper"), 5);
    // Index 4 is the last of the five choices, since they count from 0.
    EXPECT_EQ(sequence->settingValueText("Oper", 4), "Test Infrastructure");
    EXPECT_EQ(sequence->settingValueCount("Show"), 3);
}

TEST_F(RunTest, QvhostShowsTheExecutionDialog)
{
    // The option pages and the command shown: the dialog at its full size.
    const QString png = work.filePath("exec.png");
    const QString out = qvhostShowsTheDialog("Isc", png);
    // Each control is matched with its class, so a control of the same name but another kind fails
    // too.
    for (const char* control : {"control: Details QPushButton", "control: Operation QComboBox",
                                "control: InfraOperation QComboBox", "control: Command QTextEdit"})
        EXPECT_TRUE(out.contains(control)) << control << "\n" << out.toStdString();
    const QImage image(png);
    // Lower bounds and not exact sizes, so larger fonts pass. A picture that could not be read has
    // width 0 and fails here.
    EXPECT_GE(image.width(), 612);
    EXPECT_GE(image.height(), 576);
    EXPECT_EQ(layoutFaults(out), "");
    expectACleanCollapsedDialog("Isc", image.height());
}

} // namespace
