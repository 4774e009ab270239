// Runs of the SVF and JEDEC runners through the plug-in in the host stand-in (one source for both):
// execute with and without the dialog, a refused dialog, the end of a job, the item operations and
// qvhost showing the execution dialog; and the generation page as the host's wizard drives it.
#include "yostreltestsupport.h"

#include <lisvard/qvapplication.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

using namespace yostreltest;

namespace {

class RunTest : public runnertest::RunnerFakeexecTest<YostrelHostTest> {
protected:
    void SetUp() override
    {
        RunnerFakeexecTest::SetUp();
        loadPlugin();
        ASSERT_EQ(create("App", P + "/prog/a.yostrel"), "App");
    }
    QString create(const QString& name, const QString& yostrel)
    {
        QVSettingsMap keys{{"YostrelFileName", yostrel}, {"GenFileName", P + "/prog/a.gen"}, {"UseConFile", "no"}};
        if (kJedec) {
            keys.insert("FamilyId", "30");
            keys.insert("FamilyIdStr", "Xilinx XC9500(XL) - JEDEC");
        }
        QString id;
        EXPECT_TRUE(held<QViAppCreate>("QViAppCreate")->createApplication(name, QString(), keys, &id));
        return id;
    }
    QVApplication* record(const char* id) { return dynamic_cast<QVApplication*>(host->record(id)); }
    QString letters() const { return kJedec ? "ebpv,x" : "ebpv"; }
    QString family() const { return kJedec ? "-d30" : "-d11"; }
};

TEST_F(RunTest, ExecuteRunsTheProgrammer)
{
    // A new application: the instrument's default options "-h -v3 -x" merged in, kept by its first save.
    const QStringList args = {"cwd=" + P + "/prog", "arg=-M2", "arg=-sh", "arg=-v3", "arg=-h", "arg=-x", "arg=" + letters(), "arg=" + family(),
                              "arg=" + P + "/prog/a.yostrel", "end"};
    // With the dialog, accepted.
    answerNextDialog(1, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Execute App - Application");
        d->findChild<QPushButton*>("btnOK")->click();
    });
    auto exec = held<QViAppExec>("QViAppExec");
    ASSERT_TRUE(exec->execute("App", "App", true, false));
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(recorded(), args);
    EXPECT_EQ(runCalls(), QStringList({"run(cfg=App,app=App,infra=no,gen=,execErr=" + P +
                                       "/prog/error.err,err=,flags=0x40004,number=0,mode=,show=)"}));
    EXPECT_EQ(record("App")->execParamValue("Show"), "Report"); // saved by the dialog's OK

    // Without the dialog, from the stored settings.
    host->setSetting("ShowExecDlg", "no");
    record("App")->setExecParamValue("Show", "Status");
    ASSERT_TRUE(exec->execute("App", "App", true, false));
    ASSERT_TRUE(host->waitForJobs());
    QStringList status = args;
    status[2] = "arg=-ss";
    EXPECT_EQ(recorded(), status);

    // A rejected dialog: no job, the host's defaults unchanged.
    host->setSetting("ShowExecDlg", "yes");
    const QString calls = host->calls().join('\n');
    answerNextDialog(0);
    EXPECT_FALSE(exec->execute("App", "App", true, false));
    EXPECT_EQ(runCalls().size(), 2);
    EXPECT_TRUE(calls.contains("setValue(InstrumentName,")); // the accepted runs handed them over
    EXPECT_FALSE(host->calls().join('\n').mid(calls.size()).contains("setValue(InstrumentName,"));
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(RunTest, PathsWithBlanksAndQuotes)
{
    host->setSetting("ShowExecDlg", "no");
    ASSERT_TRUE(writeFile(P + "/my prog/b.yostrel", "YOSTREL\nREFERENCE r\nDATA b.svf\n"));
    ASSERT_TRUE(writeFile(P + "/my prog/b.svf", kFamilySvf));
    ASSERT_EQ(create("Blank", P + "/my prog/b.yostrel"), "Blank");
    auto exec = held<QViAppExec>("QViAppExec");
    ASSERT_TRUE(exec->execute("Blank", "Blank", true, false));
    ASSERT_TRUE(host->waitForJobs());
    // The quoted program file is one argument; -M2 stays one of its own.
    EXPECT_EQ(recorded(), QStringList({"cwd=" + P + "/my prog", "arg=-M2", "arg=-sh", "arg=-v3", "arg=-h", "arg=-x", "arg=" + letters(),
                                       "arg=" + family(), "arg=" + P + "/my prog/b.yostrel", "end"}));

    // A file name with a double quote starts nothing.
    ASSERT_TRUE(writeFile(P + "/q\"uote/c.yostrel", "YOSTREL\nREFERENCE r\nDATA c.svf\n"));
    ASSERT_EQ(create("Quote", P + "/q\"uote/c.yostrel"), "Quote");
    EXPECT_FALSE(exec->execute("Quote", "Quote", true, false));
    EXPECT_EQ(prompter.prompts().size(), 1);
    EXPECT_FALSE(held<QViAppSequence>("QViAppSequence")->executeItem("Quote", QString(), false, nullptr));
    EXPECT_EQ(runCalls().size(), 1);

    // An instrument without the programmer: no command, no job.
    record("App")->setExecParamValue("InstrumentName", "Pld3 [usb:3]");
    EXPECT_FALSE(exec->execute("App", "App", true, false));
    EXPECT_EQ(runCalls().size(), 1);
}

TEST_F(RunTest, TheEndOfAJob)
{
    host->setSetting("ShowExecDlg", "no");
    auto exec = held<QViAppExec>("QViAppExec");
    const struct {
        const char* script;
        bool viewer;
    } cases[] = {{"exit 0\n", true}, {"exit 1\n", true}, {"exit 2\n", false}, {"exit 3\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        script(c.script);
        const qsizetype before = host->viewerCalls().size();
        ASSERT_TRUE(exec->execute("App", "App", true, true));
        ASSERT_TRUE(host->waitForJobs());
        // The application's GEN file (a.gen) is not the one the programmer would take by itself (prog.gen,
        // after its folder), so the infrastructure test names it.
        EXPECT_EQ(recorded(), QStringList({"cwd=" + P + "/prog", "arg=-M2", "arg=-sh", "arg=" + family(),
                                           "arg=" + P + "/prog/a.gen", "arg=infra", "end"}));
        const QList<qvhost::ViewerCall> calls = host->viewerCalls().mid(before);
        EXPECT_EQ(calls.size(), c.viewer ? 1 : 0);
        if (!calls.isEmpty()) {
            EXPECT_EQ(calls[0].operation, "showInfrastructure");
            EXPECT_EQ(calls[0].arguments, QStringList({"App"}));
        }
    }
    EXPECT_TRUE(runCalls().last().contains(",infra=yes,")) << runCalls().last().toStdString();
    EXPECT_TRUE(runCalls().last().contains(",err=" + P + "/prog/")) << runCalls().last().toStdString();
    // An application run's end opens no infrastructure viewer.
    script("exit 0\n");
    const qsizetype before = host->viewerCalls().size();
    ASSERT_TRUE(exec->execute("App", "App", true, false));
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(host->viewerCalls().size(), before);
}

TEST_F(RunTest, ItemOperations)
{
    auto sequence = held<QViAppSequence>("QViAppSequence");
    EXPECT_EQ(sequence->settingValueCount("Oper"), 0);
    EXPECT_EQ(sequence->instrumentOptions("App", QString(), false, nullptr), 0);
    EXPECT_EQ(record("App")->execParamValue("Action"), "Program");
    EXPECT_EQ(sequence->settingValueCount("Oper"), 6);
    EXPECT_EQ(sequence->settingValueText("Oper", 0), "Program");
    EXPECT_EQ(sequence->settingValueText("Oper", 5), "Test Infrastructure");
    EXPECT_EQ(sequence->settingValueCount("Show"), 3);
    EXPECT_EQ(sequence->settingValueText("Show", 0), "Report");
    // Another plug-in's application: nothing is written into it.
    host->createTestConfiguration("Other");
    ASSERT_TRUE(host->addRecord("Other", new QVApplication("Other")));
    EXPECT_EQ(sequence->instrumentOptions("Other", QString(), false, nullptr), 0);
    EXPECT_TRUE(record("Other")->execParamKeys().isEmpty());
    EXPECT_FALSE(sequence->executeItem("Other", QString(), false, nullptr));
    EXPECT_EQ(sequence->editItem("Other", QString(), false, nullptr), 0);

    // editItem shows the dialog and runs nothing.
    answerNextDialog(0, [](QDialog* d) { EXPECT_EQ(d->windowTitle(), "Edit Item App - Application"); });
    EXPECT_EQ(sequence->editItem("App", QString(), false, nullptr), 0);
    EXPECT_TRUE(runCalls().isEmpty());

    // executeItem stores "InitializeSysIO" and launches through the framework.
    EXPECT_TRUE(sequence->executeItem("App", QString(), false, nullptr));
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(record("App")->execParamValue("InitializeSysIO"), "yes");
    EXPECT_EQ(runCalls().size(), 1);
    EXPECT_EQ(recorded(), QStringList({"cwd=" + P + "/prog", "arg=-M2", "arg=-sh", "arg=-v3", "arg=-h", "arg=-x", "arg=" + letters(),
                                       "arg=" + family(), "arg=" + P + "/prog/a.yostrel", "end"}));
}

// qvhost shows the execution dialog with its options and command shown and with both hidden (the
// stored host-wide choice): every text whole, no two widgets on one another, the hidden rows taking
// no room.
TEST_F(RunTest, QvhostShowsTheDialogs)
{
    const QString project = work.filePath("project.xml");
    const QString png = work.filePath("exec.png");
    int expandedHeight = 0;
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        host->setInstrumentValue("ShowOptions", shown ? "yes" : "no");
        host->setInstrumentValue("ShowCommand", shown ? "yes" : "no");
        ASSERT_TRUE(host->saveProject(project));
        QFile::remove(png);
        QProcess qvhost;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FAKEEXEC", fakeexecPath());
        qvhost.setProcessEnvironment(env);
        qvhost.setProcessChannelMode(QProcess::MergedChannels);
        qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                     {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--execute", "App",
                      "--dialog-png", png, "--controls", "--layout", "--quiet"});
        ASSERT_TRUE(qvhost.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(qvhost.readAll());
        EXPECT_EQ(qvhost.exitCode(), 0) << out.toStdString();
        EXPECT_FALSE(out.contains("layout: ")) << out.toStdString();
        for (const char* control : {"control: Details QPushButton", "control: Operation QComboBox",
                                    "control: m_pIOPinsPage QVAppIOPinsDialog", "control: Command QTextEdit"})
            EXPECT_TRUE(out.contains(control)) << control << "\n" << out.toStdString();
        EXPECT_TRUE(runnertest::controlShown(out, "Operation QComboBox")) << out.toStdString();
        EXPECT_EQ(runnertest::controlShown(out, "Command QTextEdit"), shown) << out.toStdString();
        const QImage image(png);
        EXPECT_GE(image.width(), kJedec ? 612 : 640);
        if (shown) {
            expandedHeight = image.height();
        } else {
            EXPECT_GE(image.height(), 100);
            EXPECT_LT(image.height(), expandedHeight);
        }
        if (!qEnvironmentVariableIsEmpty("QV_KEEP_PNG"))
            QFile::copy(png, qEnvironmentVariable("QV_KEEP_PNG") + (shown ? "" : ".hidden.png"));
    }
}

} // namespace
