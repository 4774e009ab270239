// The runner's application run end to end (one source for the SVF and the JEDEC runner): the plug-in
// in the host stand-in builds the command line of the real programmer yostrel_64 from the record, the
// family data of cresvan and the host's option page ("-i" and "-a"), and the host's job service runs
// it on the simulated board. SVF: lavrend makes the ".jpf" that nulbrand plays; JEDEC: rxm5 compiles
// the pattern that jundar plays. A fault injected in the board file fails the run.
#include <runnertestsupport.h>

#include <lisvard/qvapplication.h>

#include <QProcessEnvironment>

using runnertest::readFile;
using runnertest::writeFile;

namespace {

#ifdef QV_YOSTREL_JEDEC
constexpr bool kJedec = true;
#else
constexpr bool kJedec = false;
#endif

const QString kData = QStringLiteral(QV_SOURCE_DIR "/../../../../programmer/tests/data");

class E2E : public runnertest::RunnerHostTest {
protected:
    E2E() : RunnerHostTest(kJedec ? "jondak" : "istrel") {}
    void SetUp() override
    {
        RunnerHostTest::SetUp();
        loadProgrammerProjectAndPlugin();
        ASSERT_FALSE(HasFatalFailure());
        const QString P = projectPath;
        folder = P + "/prog";
        const QVSettingsMap keys = runnertest::writeIdcodeRunnerProgram(folder, readFile(kData + "/idcode.svf"), kJedec);
        QString id;
        ASSERT_TRUE(held<QViAppCreate>("QViAppCreate")->createApplication("Prog", QString(), keys, &id));
        ASSERT_EQ(id, "Prog");
        // The results are shown in the host's result view.
        auto* record = dynamic_cast<QVApplication*>(host->record("Prog"));
        ASSERT_NE(record, nullptr);
        record->setExecParamValue("InstrumentName", "Board");
        record->setExecParamValue("Show", "All vectors, All nets");
    }
    // Runs the application (or its infrastructure test) on a board file; the exit code of the job.
    int run(const char* board, bool infrastructure = false)
    {
        host->setOptionPageText(0, " -iboardsim -a" + kData + "/" + board);
        const qsizetype before = host->viewerCalls().size();
        exitCodes.clear();
        QObject::connect(host.get(), &QVHost::jobEnded, host.get(), [this](int, int code, int) { exitCodes.append(code); },
                         Qt::SingleShotConnection);
        EXPECT_TRUE(held<QViAppExec>("QViAppExec")->execute("Prog", "Prog", true, infrastructure));
        EXPECT_TRUE(host->waitForJobs(60000));
        viewers = host->viewerCalls().size() - before;
        return exitCodes.isEmpty() ? -1 : exitCodes.first();
    }

    QString folder;
    QList<int> exitCodes;
    qsizetype viewers = 0;
};

TEST_F(E2E, RunsOnTheSimulatedBoard)
{
    EXPECT_EQ(run("one.board"), 0) << host->logPage("Execution Log").join('\n').toStdString();
    EXPECT_EQ(viewers, 1);
    EXPECT_TRUE(QFileInfo::exists(folder + (kJedec ? "/prog.pat" : "/prog.jpf")));
    EXPECT_TRUE(readFile(folder + "/error.err").contains("STATUS    PASS"));
    // The family's procedure values reached the compiler as the programmer's action option.
    EXPECT_TRUE(readFile(folder + "/prog.bmk").contains("-pewv")) << readFile(folder + "/prog.bmk").toStdString();
    EXPECT_EQ(run("one-fault.board"), 1) << host->logPage("Execution Log").join('\n').toStdString();
    EXPECT_EQ(viewers, 1);
    EXPECT_TRUE(readFile(folder + "/error.err").contains("STATUS    FAIL"));
}

// The infrastructure test: the programmer writes infra.err beside the GEN file, unless "Status"
// (-ss) asks for no error file. An earlier run's infra.err never stands for this run's result, on a
// good board or a faulty one, and the application's error.err beside the GEN file (the program lies
// there too) stays as the application's last run left it.
TEST_F(E2E, InfrastructureErrorFileIsThisRunsOwn)
{
    ASSERT_TRUE(writeFile(folder + "/prog.gen", readFile(kData + "/one.gen")));
    // The infrastructure pattern checks the device's identification code.
    ASSERT_TRUE(writeFile(folder + "/infra.src", "IR 5 TDI 01 TDO 01 MASK 03\nDR 32 TDI 0 TDO 06435041 MASK 0FFFFFFF\n"));
    auto* record = dynamic_cast<QVApplication*>(host->record("Prog"));
    ASSERT_NE(record, nullptr);
    const char* const earlier = "SYNTAX_VERSION   1.3\nSTATUS    PASS\nERRORS    0\nEND_ERRORS\n";
    const struct {
        const char* show;
        const char* board;
        int exitCode;
        const char* status; // of infra.err; null: the run leaves none
    } cases[] = {
        {"Report", "one.board", 0, "STATUS    PASS"},
        {"Report", "one-fault.board", 1, "STATUS    FAIL"},
        {"Status", "one.board", 0, nullptr},
        {"Status", "one-fault.board", 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.show) + " " + c.board);
        record->setExecParamValue("Show", c.show);
        ASSERT_TRUE(writeFile(folder + "/infra.err", earlier));
        ASSERT_TRUE(writeFile(folder + "/error.err", earlier));
        EXPECT_EQ(run(c.board, true), c.exitCode) << host->logPage("Execution Log").join('\n').toStdString();
        EXPECT_EQ(viewers, c.status ? 1 : 0);
        EXPECT_EQ(readFile(folder + "/error.err"), earlier) << "the application's error file";
        if (!c.status) {
            EXPECT_FALSE(QFileInfo::exists(folder + "/infra.err")) << readFile(folder + "/infra.err").toStdString();
            continue;
        }
        const QString infra = readFile(folder + "/infra.err");
        EXPECT_TRUE(infra.contains(c.status)) << infra.toStdString();
        EXPECT_TRUE(infra.contains("\"infra.pat\"")) << infra.toStdString();
    }
}

} // namespace
