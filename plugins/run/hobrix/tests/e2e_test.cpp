// The 1532 runner's infrastructure test end to end: the plug-in in the host stand-in builds the
// command line of the real programmer yostrel_64 from the record and the host's option page ("-i" and
// "-a"), and the host's job service runs it on the simulated board. A fault injected in the board
// file fails the run.
#include "hobrixtestsupport.h"

#include <lisvard/qvapplication.h>

using namespace hobrix;

namespace {

const QString kData = QStringLiteral(QV_SOURCE_DIR "/../../../../programmer/tests/data");

class E2E : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        host->setVariable("YOSTREL", QStringLiteral(QV_BINARY_DIR "/bin/yostrel_64"));
        loadProject("1.0.0.0.0", "<Instrument name=\"Board\" kinds=\"PldProgrammer\" address=\"sim:1\">"
                                 "<Executable key=\"ExecYostrel\" path=\"${YOSTREL}\" options=\"\"/></Instrument>"
                                 "<PreferredInstrument name=\"Board\"/>");
        loadPlugin();
        host->setSetting("ShowExecDlg", "no");
        ASSERT_EQ(create("Zuv", zuvFolder(projectPath + "/isc") + "/board.zuv"), "Zuv");
        auto* record = dynamic_cast<QVApplication*>(host->record("Zuv"));
        ASSERT_NE(record, nullptr);
        record->setExecParamValue("InstrumentName", "Board");
        record->setExecParamValue("Show", "Report");
    }
    // Runs the infrastructure test on a board file; the exit code of the job.
    int run(const char* board)
    {
        host->setOptionPageText(0, " -iboardsim -a" + kData + "/" + board);
        exitCodes.clear();
        QObject::connect(host.get(), &QVHost::jobEnded, host.get(), [this](int, int code, int) { exitCodes.append(code); },
                         Qt::SingleShotConnection);
        EXPECT_TRUE(held<QViAppExec>("QViAppExec")->execute("Zuv", "Zuv", true, true));
        EXPECT_TRUE(host->waitForJobs(60000));
        return exitCodes.isEmpty() ? -1 : exitCodes.first();
    }

    QList<int> exitCodes;
};

// The application's GEN file is another than the one named after the program's folder (isc/isc.gen,
// which tests nothing of the board): the infrastructure test is that GEN file's, and infra.err holds
// its result, never the error.err another run left beside that GEN file.
TEST_F(E2E, InfrastructureOfAGenFileTheProgrammerWouldNotTake)
{
    ASSERT_TRUE(writeFile(projectPath + "/isc/isc.gen", "gen\n"));
    const char* const earlier = "SYNTAX_VERSION   1.3\nSTATUS    PASS\nERRORS    0\nEND_ERRORS\n";
    const struct {
        const char* where;
        const char* gen;
    } places[] = {{"another folder", "board/board.gen"}, {"another name beside the program", "isc/board.gen"}};
    const struct {
        const char* board;
        int exitCode;
        const char* status;
    } cases[] = {{"one-fault.board", 1, "STATUS    FAIL"}, {"one.board", 0, "STATUS    PASS"}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        const QString gen = projectPath + "/" + place.gen;
        const QString dir = QFileInfo(gen).absolutePath();
        ASSERT_TRUE(held<QViAppCreate>("QViAppCreate")->setApplicationValue("Zuv", QString(), "GenFileName", gen));
        ASSERT_TRUE(writeFile(gen, "gen\n"));
        ASSERT_TRUE(writeFile(dir + "/infra.src", "IR 5 TDI 01 TDO 01 MASK 03\nDR 32 TDI 0 TDO 06435041 MASK 0FFFFFFF\n"));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.board);
            ASSERT_TRUE(writeFile(dir + "/error.err", earlier));
            ASSERT_TRUE(writeFile(dir + "/infra.err", earlier));
            EXPECT_EQ(run(c.board), c.exitCode) << host->logPage("Execution Log").join('\n').toStdString();
            const QString infra = readFile(dir + "/infra.err");
            EXPECT_TRUE(infra.contains(c.status)) << infra.toStdString();
            EXPECT_TRUE(infra.contains(dir + "/infra.pat\"")) << infra.toStdString();
            EXPECT_EQ(infra, readFile(dir + "/error.err"));
        }
    }
}

} // namespace
