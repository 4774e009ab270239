// The runners whose infrastructure test the programmer runs, end to end, in one table: the 1532
// runner (hobrix) and the SVF and JEDEC runners (istrel, jondak). Each plug-in in the host stand-in
// builds the command line of the real programmer yostrel_64 from its record and the host's option
// page ("-i" and "-a"), and the host's job service runs it on the simulated board; a fault injected
// in the board file fails the run.
//
// The application's GEN file is another than the one named after its program's folder (in another
// folder, or under another name beside the program): the infrastructure test is that GEN file's, the
// job names it, and the programmer writes its result into the infra.err beside it (never an earlier
// run's), and leaves the error.err another run left there as it was.
#include "runnertestsupport.h"

#include <lisvard/qvapplication.h>

#include <QFileInfo>

using runnertest::readFile;
using runnertest::writeFile;

namespace {

const QString kData = QStringLiteral(QV_SOURCE_DIR "/../../../../programmer/tests/data");

struct Runner {
    const char* module;
    const char* appId;
    const char* programFolder; // below the project: the program's files
    const char* genElsewhere;  // the GEN file in another folder
    const char* genBeside;     // the GEN file under another name beside the program
};

const Runner kRunners[] = {
    {"hobrix", "Zuv", "isc", "board/board.gen", "isc/board.gen"},
    {"istrel", "Prog", "prog", "board/board.gen", "prog/a.gen"},
    {"jondak", "Prog", "prog", "board/board.gen", "prog/a.gen"},
};

void PrintTo(const Runner& r, std::ostream* out) { *out << r.module; }

class InfraGen : public runnertest::RunnerHostTest, public ::testing::WithParamInterface<Runner> {
protected:
    InfraGen() : RunnerHostTest(GetParam().module) {}
    void SetUp() override
    {
        RunnerHostTest::SetUp();
        loadProgrammerProjectAndPlugin();
        ASSERT_FALSE(HasFatalFailure());
        const QString folder = projectPath + "/" + GetParam().programFolder;
        QString id;
        if (QLatin1String(GetParam().module) == QLatin1String("hobrix"))
            id = createZuv(folder);
        else
            id = createYostrel(folder, QLatin1String(GetParam().module) == QLatin1String("jondak"));
        ASSERT_EQ(id, QString::fromLatin1(GetParam().appId));
        auto* record = dynamic_cast<QVApplication*>(host->record(id));
        ASSERT_NE(record, nullptr);
        record->setExecParamValue("InstrumentName", "Board");
        record->setExecParamValue("Show", "Report");
        // A GEN file named after the program's folder, which tests nothing of the board.
        ASSERT_TRUE(writeFile(folder + "/" + GetParam().programFolder + ".gen", "gen\n"));
    }
    // The 1532 runner's application of the IEEE 1532 fixtures copied into the folder.
    QString createZuv(const QString& folder)
    {
        QDir().mkpath(folder);
        for (const char* name : {"board.zuv", "isccpld.bsd", "plain.bsd", "u1.isc", "u2.isc"})
            EXPECT_TRUE(QFile::copy(QStringLiteral(QV_ISC_DATA_DIR "/") + QString::fromLatin1(name),
                                    folder + QLatin1Char('/') + QString::fromLatin1(name)))
                << name;
        EXPECT_TRUE(writeFile(folder + "/board.gen", "GEN\n"));
        QString id;
        EXPECT_TRUE(held<QViAppCreate>("QViAppCreate")
                        ->createApplication("Zuv", QString(),
                                            {{"ZuvFileName", folder + "/board.zuv"}, {"GenFileName", "board.gen"},
                                             {"UseConFile", "no"}},
                                            &id));
        return id;
    }
    // The SVF or JEDEC runner's application of a program that reads the identification code.
    QString createYostrel(const QString& folder, bool jedec)
    {
        const QVSettingsMap keys = runnertest::writeIdcodeRunnerProgram(folder, readFile(kData + "/idcode.svf"), jedec);
        QString id;
        EXPECT_TRUE(held<QViAppCreate>("QViAppCreate")->createApplication("Prog", QString(), keys, &id));
        return id;
    }
    // Runs the infrastructure test on a board file; the exit code of the job.
    int run(const QString& board)
    {
        host->setOptionPageText(0, " -iboardsim -a" + (board.startsWith('/') ? board : kData + "/" + board));
        const qsizetype before = host->viewerCalls().size();
        exitCodes.clear();
        QObject::connect(host.get(), &QVHost::jobEnded, host.get(), [this](int, int code, int) { exitCodes.append(code); },
                         Qt::SingleShotConnection);
        const QString id = QString::fromLatin1(GetParam().appId);
        EXPECT_TRUE(held<QViAppExec>("QViAppExec")->execute(id, id, true, true));
        EXPECT_TRUE(host->waitForJobs(60000));
        viewers = host->viewerCalls().size() - before;
        return exitCodes.isEmpty() ? -1 : exitCodes.first();
    }

    QList<int> exitCodes;
    qsizetype viewers = 0;
};

TEST_P(InfraGen, InfrastructureOfAGenFileTheProgrammerWouldNotTake)
{
    const char* const earlier = "SYNTAX_VERSION   1.3\nSTATUS    PASS\nERRORS    0\nEND_ERRORS\n";
    const struct {
        const char* where;
        const char* gen;
    } places[] = {{"another folder", GetParam().genElsewhere}, {"another name beside the program", GetParam().genBeside}};
    const struct {
        const char* board;
        int exitCode;
        const char* status;
    } cases[] = {{"one-fault.board", 1, "STATUS    FAIL"}, {"one.board", 0, "STATUS    PASS"}};
    const QString id = QString::fromLatin1(GetParam().appId);
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        const QString gen = projectPath + "/" + place.gen;
        const QString dir = QFileInfo(gen).absolutePath();
        ASSERT_TRUE(held<QViAppCreate>("QViAppCreate")->setApplicationValue(id, QString(), "GenFileName", gen));
        ASSERT_TRUE(writeFile(gen, readFile(kData + "/one.gen")));
        ASSERT_TRUE(writeFile(dir + "/infra.src", "IR 5 TDI 01 TDO 01 MASK 03\nDR 32 TDI 0 TDO 06435041 MASK 0FFFFFFF\n"));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.board);
            ASSERT_TRUE(writeFile(dir + "/error.err", earlier));
            ASSERT_TRUE(writeFile(dir + "/infra.err", earlier));
            EXPECT_EQ(run(c.board), c.exitCode) << host->logPage("Execution Log").join('\n').toStdString();
            EXPECT_EQ(viewers, 1);
            const QString infra = readFile(dir + "/infra.err");
            EXPECT_TRUE(infra.contains(c.status)) << infra.toStdString();
            EXPECT_TRUE(infra.contains(dir + "/infra.pat\"")) << infra.toStdString();
            EXPECT_EQ(readFile(dir + "/error.err"), earlier) << "another run's error file beside the GEN file";
            EXPECT_TRUE(host->calls().filter("QViMainJob::run(").last().contains(",gen=" + gen + ","))
                << host->calls().filter("QViMainJob::run(").last().toStdString();
        }
    }
}

// Without a test source of its own, the infrastructure test is made from the GEN file's devices
// (x5.gen: two TAPs, three devices): the job passes the good board, and a broken TDO anywhere on it
// fails the job, its infra.err saying so.
TEST_P(InfraGen, TheInfrastructureTestOfTheGenFileTestsItsChain)
{
    const QString boards = QStringLiteral(QV_SOURCE_DIR "/../../../../tests/data/boards/");
    const QString gen = projectPath + "/board/x5.gen", dir = projectPath + "/board";
    QDir().mkpath(dir);
    ASSERT_TRUE(writeFile(gen, readFile(boards + "x5.gen")));
    const QString id = QString::fromLatin1(GetParam().appId);
    ASSERT_TRUE(held<QViAppCreate>("QViAppCreate")->setApplicationValue(id, QString(), "GenFileName", gen));
    const QByteArray good = readFile(boards + "x5.board");
    const struct {
        const char* fault;
        int exitCode;
        const char* status;
    } cases[] = {{"", 0, "STATUS    PASS"}, {"broken U2", 1, "STATUS    FAIL"}, {"broken U1 0", 1, "STATUS    FAIL"},
                 {"broken U3", 1, "STATUS    FAIL"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.fault ? c.fault : "a good board");
        ASSERT_TRUE(writeFile(dir + "/x5.board", good + (*c.fault ? QByteArray("fault ") + c.fault + "\n" : QByteArray())));
        EXPECT_EQ(run(dir + "/x5.board"), c.exitCode) << host->logPage("Execution Log").join('\n').toStdString();
        const QString infra = readFile(dir + "/infra.err");
        EXPECT_TRUE(infra.contains(c.status)) << infra.toStdString();
        EXPECT_TRUE(infra.contains(dir + "/infra.pat\"")) << infra.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Runners, InfraGen, ::testing::ValuesIn(kRunners),
                         [](const ::testing::TestParamInfo<Runner>& info) { return std::string(info.param.module); });

} // namespace
