// The PLD SVF program application run end to end: the plug-in nolvast in the host stand-in builds
// the command line of the real programmer yostrel_64 (the instrument's "ExecBecYostrel") from the
// record and its dialog settings, and the host's job service runs it in the application folder on
// the simulated board that PIRREL_BOARD names. The application has no actions of its own, so it
// executes its SVF file; a fault injected in the board fails the run, and both ends reach the
// framework's results (the diagnostics the record enables).
#include <runnertestsupport.h>

#include <lisvard/qvapplication.h>

using runnertest::readFile;
using runnertest::writeFile;

namespace {

const QString kData = QStringLiteral(QV_SOURCE_DIR "/../../../../programmer/tests/data");

class E2E : public runnertest::RunnerHostTest {
protected:
    E2E() : RunnerHostTest("nolvast") {}
    void SetUp() override
    {
        RunnerHostTest::SetUp();
        host->setVariable("YOSTREL", QStringLiteral(QV_BINARY_DIR "/bin/yostrel_64"));
        loadProject("1.0.0.0.0",
                    "<Instrument name=\"Board\" kinds=\"PldProgrammer\" address=\"sim:1\">"
                    "<Executable key=\"ExecYostrel\" path=\"${YOSTREL}\" options=\"\"/>"
                    "<Executable key=\"ExecBecYostrel\" path=\"${YOSTREL}\" options=\"\"/>"
                    "<Executable key=\"ExecIce\" path=\"${YOSTREL}\" options=\"\"/></Instrument>"
                    "<PreferredInstrument name=\"Board\"/>"
                    "<Board id=\"B1\"><Part name=\"U1\" model=\"m1\"/></Board>"
                    "<TestConfiguration id=\"Prog\"><Application><Record class=\"QVPldProgramSvf\" id=\"Prog\" "
                    "cfg=\"Prog\"><Options bsd=\"yes\"/><Family id=\"svf\" name=\"SVF\"/>"
                    "<Pld><Element board=\"B1\" device=\"U1\" in=\"Prog.svf\"/></Pld></Record></Application>"
                    "</TestConfiguration>");
        loadPlugin();
        host->setSetting("ShowExecDlg", "no");
        // The programmer runs in the application folder, where the program and its SVF file lie.
        folder = projectPath + "/Prog";
        ASSERT_TRUE(writeFile(folder + "/Prog.yostrel", "YOSTREL\nREFERENCE \"SVF File\"\nDATA Prog.svf\n"));
        ASSERT_TRUE(writeFile(folder + "/Prog.svf", readFile(kData + "/idcode.svf")));
        auto* record = dynamic_cast<QVApplication*>(host->record("Prog"));
        ASSERT_NE(record, nullptr);
        record->setExecParamValue("InstrumentName", "Board [sim:1]");
        record->setExecParamValue("OtherParams", "-iboardsim");
    }
    void TearDown() override
    {
        qunsetenv("PIRREL_BOARD");
        RunnerHostTest::TearDown();
    }
    // Runs the application on a board file; the exit code of the job.
    int run(const char* board)
    {
        qputenv("PIRREL_BOARD", (kData + "/" + board).toLocal8Bit());
        const qsizetype before = host->viewerCalls().size();
        exitCodes.clear();
        QObject::connect(host.get(), &QVHost::jobEnded, host.get(), [this](int, int code, int) { exitCodes.append(code); },
                         Qt::SingleShotConnection);
        EXPECT_TRUE(held<QViAppExec>("QViAppExec")->execute("Prog", "Prog", true, false));
        EXPECT_TRUE(host->waitForJobs(60000));
        viewers.clear();
        for (const qvhost::ViewerCall& v : host->viewerCalls().mid(before))
            viewers.append(v.service + "::" + v.operation);
        return exitCodes.isEmpty() ? -1 : exitCodes.first();
    }

    QString folder;
    QList<int> exitCodes;
    QStringList viewers;
};

TEST_F(E2E, RunsOnTheSimulatedBoard)
{
    EXPECT_EQ(run("one.board"), 0) << host->logPage("Execution Log").join('\n').toStdString();
    EXPECT_TRUE(host->calls().filter("QViMainJob::run(").size() == 1);
    EXPECT_TRUE(readFile(folder + "/error.err").contains("STATUS    PASS")) << readFile(folder + "/error.err").toStdString();
    EXPECT_FALSE(viewers.filter("QViBSD::").isEmpty()) << viewers.join(',').toStdString();

    EXPECT_EQ(run("one-fault.board"), 1) << host->logPage("Execution Log").join('\n').toStdString();
    EXPECT_TRUE(readFile(folder + "/error.err").contains("STATUS    FAIL"));
    EXPECT_FALSE(viewers.filter("QViBSD::").isEmpty()) << viewers.join(',').toStdString();
}

} // namespace
