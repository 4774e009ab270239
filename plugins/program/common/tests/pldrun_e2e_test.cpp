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
    // Runs the application (or its infrastructure test) on a board file; the exit code of the job.
    int run(const QString& board, bool infrastructure = false)
    {
        qputenv("PIRREL_BOARD", (board.startsWith('/') ? board : kData + "/" + board).toLocal8Bit());
        const qsizetype before = host->viewerCalls().size();
        exitCodes.clear();
        QObject::connect(host.get(), &QVHost::jobEnded, host.get(), [this](int, int code, int) { exitCodes.append(code); },
                         Qt::SingleShotConnection);
        EXPECT_TRUE(held<QViAppExec>("QViAppExec")->execute("Prog", "Prog", true, infrastructure));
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

// The infrastructure job: the programmer's infrastructure test of the GEN file in the application
// folder (x5.gen: two TAPs, three devices, no test source of its own) passes the good board and
// fails a broken TDO anywhere on it; the job's exit code and its log say so.
TEST_F(E2E, TheInfrastructureJobTestsTheChainOfTheGenFile)
{
    const QString boards = QStringLiteral(QV_SOURCE_DIR "/../../../../tests/data/boards/");
    ASSERT_TRUE(writeFile(folder + "/Prog.gen", readFile(boards + "x5.gen")));
    // The job hands the programmer -c: the board's connection file, each tester TAP straight to its
    // board TAP.
    ASSERT_TRUE(writeFile(folder + "/Prog.con", "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\n  TAP1\n"
                                                "END_TESTER_CHANNEL\nTESTER_CHANNEL TAP2\n  TAP2\nEND_TESTER_CHANNEL\n"));
    auto* record = dynamic_cast<QVApplication*>(host->record("Prog"));
    ASSERT_NE(record, nullptr);
    record->setExecParamValue("InfraOtherParams", "-iboardsim");
    const QByteArray good = readFile(boards + "x5.board");
    const struct {
        const char* fault;
        int exitCode;
        const char* said; // the programmer's verdict in the job's log
    } cases[] = {{"", 0, "execution PASSED."}, {"broken U2", 1, "execution FAILED."}, {"broken U3 0", 1, "execution FAILED."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.fault ? c.fault : "a good board");
        ASSERT_TRUE(writeFile(folder + "/x5.board", good + (*c.fault ? QByteArray("fault ") + c.fault + "\n" : QByteArray())));
        const qsizetype logged = host->logPage("Execution Log").size();
        EXPECT_EQ(run(folder + "/x5.board", true), c.exitCode) << host->logPage("Execution Log").join('\n').toStdString();
        EXPECT_TRUE(host->calls().filter("QViMainJob::run(").last().contains(",infra=yes,"));
        const QString log = host->logPage("Execution Log").mid(logged).join('\n');
        EXPECT_TRUE(log.contains("Start execution infra.pat")) << log.toStdString();
        EXPECT_TRUE(log.contains(c.said)) << log.toStdString();
    }
}

} // namespace
