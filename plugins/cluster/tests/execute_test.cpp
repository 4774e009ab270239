// execute end to end through the host stand-in: the plug-in builds the job, the host runs fakeexec
// with the job's argument vector and folder, fakeexec's output and the result lines reach the
// execution log, and the result viewer opens for a pass or a plain failure. Also the flash test's
// own executeItem, editItem and instrumentOptions.
#include "execsupport.h"

#include <qvtestcommandline.h>

#include <QDir>

namespace cluster {
namespace {

TEST_F(ExecuteTest, WithoutTheDialogTheJobRunsFakeexecWithTheExactArgumentsAndFolder)
{
    loadExecApp(kExecLogic);
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    writeScript("stdout hello from the tester\nexit 0\n");
    ModalAnswerer none(false);
    ASSERT_TRUE(execute(kExecLogic));
    EXPECT_TRUE(none.shown.isEmpty());
    const QString folder = projectPath + "/Logic1/Logic1";
    EXPECT_EQ(recorded(), expectedRecord(folder, {"-M2", "-ma", "-sd", "-c", "-tck", "10", "-pod", "Logic1.gen",
                                                  "Logic1.sent"}));
    const QString files = projectPath + "/Logic1/";
    EXPECT_EQ(runCalls("dessup"),
              QStringList{"run(cfg=Logic1,app=Logic1,infra=no,gen=Logic1.gen,execErr=" + folder + "/exec.err,err=" + files +
                          "error.err,flags=0x40004,number=0,mode=,show=)"});
    const QStringList log = host->logPage(QStringLiteral("Execution Log"));
    const int output = int(log.indexOf(QStringLiteral("hello from the tester")));
    ASSERT_GE(output, 0) << log.join("\n").toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("Test Execution Passed")), output);
    EXPECT_EQ(viewers(), QStringList{"QViZUR2::show(Logic1,false,false)"});
}

TEST_F(ExecuteTest, TheAcceptedDialogStartsTheJobAndTheInfrastructureRunNamesItsOwnFiles)
{
    loadExecApp(kExecMemory);
    {
        ModalAnswerer ok(true);
        ASSERT_TRUE(execute(kExecMemory));
        EXPECT_EQ(ok.shown, QStringList{"AppMemoryTestExecDlg:Execute Memory1 - Application"});
    }
    EXPECT_EQ(recorded().mid(1, 2), QStringList({"arg=-M2", "arg=-ma"}));
    {
        ModalAnswerer ok(true);
        ASSERT_TRUE(execute(kExecMemory, true));
        EXPECT_EQ(ok.shown, QStringList{"AppMemoryTestExecDlg:Execute Memory1 - Infrastructure"});
    }
    const QStringList infra = recorded();
    ASSERT_GE(infra.size(), 2);
    EXPECT_EQ(infra[infra.size() - 2], QStringLiteral("arg=infra"));
    const QString files = projectPath + "/Memory1/";
    EXPECT_TRUE(runCalls("feylor").last().contains("infra=yes,gen=Memory1.gen,execErr=" + files + "Memory1/exec.err,err=" +
                                                   files + "infra.err,"));
    EXPECT_EQ(viewers(), QStringList({"QViZUR2::show(Memory1,false,false)", "QViZUR2::showInfrastructure(Memory1)"}));
    // The accepted dialog stored its settings; a cancelled one starts nothing.
    EXPECT_TEXT(record(kExecMemory)->execParamValue(QStringLiteral("Mode")), QStringLiteral("Automatic"));
    ModalAnswerer cancel(false);
    EXPECT_FALSE(execute(kExecMemory));
    EXPECT_EQ(runCalls("feylor").size(), 2);
}

TEST_F(ExecuteTest, ExitCodesGiveTheirResultLinesAndOnlyZeroAndOneOpenTheViewer)
{
    loadExecApp(kExecCluster);
    expectExitCases(kExecCluster, {
        {"exit 0\n", {"Test Execution Passed"}, true},
        {"exit 1\n", {"Test Execution Failed"}, true},
        {"status 1 taps 1+3\n", {"Test Execution Failed", "Failing TAPs: 1+3"}, false},
        {"exit 33\n", {"Test Execution Failed", "Failing TAP: 2"}, false},
        {"exit 3\n", {"Test application compiled, warnings found"}, false},
        {"exit 2\n", {"Test Execution Error"}, false},
        {"wait\n", {"Execution Cancelled"}, false},
    });
}

TEST_F(ExecuteTest, NothingStartsFromARefusedFileNameAndARefusedJobIsNotLeftBehind)
{
    loadExecApp(kExecLogic);
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    QVScriptedPrompter prompter;
    record(kExecLogic)->setFileName(QStringLiteral("gen"), QStringLiteral("a\"b.gen"));
    EXPECT_FALSE(execute(kExecLogic));
    EXPECT_TRUE(runCalls("dessup").isEmpty());
    EXPECT_EQ(prompter.prompts().size(), 1); // the build once the GEN file is known
    record(kExecLogic)->resetFileName(QStringLiteral("gen"));

    host->setRefuseJobs(true);
    EXPECT_FALSE(execute(kExecLogic));
    EXPECT_EQ(runCalls("dessup").size(), 1);
    EXPECT_EQ(host->activeJobs(), 0);
}

// The run's working folder is the application's folder inside the project: a test configuration or
// application id of ".", ".." or with a path separator would put it elsewhere, so the run is refused
// with a box and nothing starts.
TEST_F(ExecuteTest, IdsThatWouldLeaveTheProjectFolderAreRefused)
{
    struct Case {
        const char *from, *to, *refused;
    } cases[] = {
        {"cfg=\"Logic1\"", "cfg=\"..\"", ".."},
        {"cfg=\"Logic1\"", "cfg=\"x/../..\"", "x/../.."},
        {"id=\"Logic1\" cfg", "id=\".\" cfg", "."},
        {"id=\"Logic1\" cfg", "id=\"a\\b\" cfg", "a\\b"},
    };
    QFile f(QStringLiteral(QV_SOURCE_DIR "/data/cluster_exec_project.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString project = QString::fromUtf8(f.readAll());
    ASSERT_TRUE(host->loadPlugin(pluginPath(kExecLogic.v.module))) << host->lastError().toStdString();
    ASSERT_EQ(host->registerModules(), 1);
    host->setVariable(QStringLiteral("FAKEEXEC"), fakeexecPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        QString text = project;
        ASSERT_TRUE(text.contains(QString::fromLatin1(c.from)));
        text.replace(text.indexOf(QString::fromLatin1(c.from)), int(qstrlen(c.from)), QString::fromLatin1(c.to));
        // The host refuses such a project as it reads it, naming the id; nothing of it is loaded,
        // so nothing runs.
        EXPECT_FALSE(host->loadProjectText(text.toUtf8(), projectPath));
        EXPECT_TRUE(host->lastError().contains(QStringLiteral("\"%1\"> names a path").arg(QString::fromLatin1(c.refused))))
            << host->lastError().toStdString();
        EXPECT_TRUE(runCalls("dessup").isEmpty());
        EXPECT_TRUE(recorded().isEmpty());
    }
}

TEST_F(ExecuteTest, FlashRunsTheChosenOperationsFile)
{
    loadExecApp(kExecFlash);
    QVApplication* rec = record(kExecFlash);
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    rec->setExecParamValue(QStringLiteral("SeqOperation"), QStringLiteral("erase"));
    ASSERT_TRUE(execute(kExecFlash));
    const QStringList args = recorded();
    ASSERT_GE(args.size(), 2);
    EXPECT_EQ(args[args.size() - 2], QStringLiteral("arg=erase.sent"));
    EXPECT_TRUE(runCalls("baltrim").last().contains(",err=" + projectPath + "/Flash1/erase.err,"));
    EXPECT_TEXT(rec->execParamValue(QStringLiteral("ExplicitSenthikFile")), QStringLiteral("erase.sent"));
}

TEST_F(ExecuteTest, FlashExecuteItemLaunchesWithoutTheDialogEditItemShowsItInstrumentOptionsSaves)
{
    loadExecApp(kExecFlash);
    QVApplication* rec = record(kExecFlash);
    auto seq = held<QViAppSequence>("baltrim", "QViAppSequence");
    {
        ModalAnswerer none(false);
        EXPECT_TRUE(seq->executeItem(QStringLiteral("Flash1"), QString(), false, nullptr));
        EXPECT_TRUE(host->waitForJobs());
        EXPECT_TRUE(none.shown.isEmpty());
    }
    EXPECT_TEXT(rec->execParamValue(QStringLiteral("InitializeSysIO")), QStringLiteral("yes"));
    const QStringList args = recorded();
    ASSERT_GE(args.size(), 2);
    EXPECT_EQ(args[args.size() - 2], QStringLiteral("arg=program.sent"));
    EXPECT_TRUE(runCalls("baltrim").last().contains(",err=" + projectPath + "/Flash1/program.err,"));

    {
        ModalAnswerer ok(true);
        EXPECT_EQ(seq->editItem(QStringLiteral("Flash1"), QString(), true, nullptr), 0);
        EXPECT_EQ(ok.shown, QStringList{"AppFlashTestExecDlg:Edit Item Flash1 - Infrastructure"});
    }
    EXPECT_TEXT(rec->execParamValue(QStringLiteral("InfraOperation")), QStringLiteral("infra"));

    rec->setExecParamValue(QStringLiteral("Mode"), QString());
    ModalAnswerer none(false);
    EXPECT_EQ(seq->instrumentOptions(QStringLiteral("Flash1"), QString(), false, nullptr), 0);
    EXPECT_TRUE(none.shown.isEmpty());
    EXPECT_TEXT(rec->execParamValue(QStringLiteral("Mode")), QStringLiteral("Automatic"));
    EXPECT_EQ(seq->executeItem(QStringLiteral("NoSuchApp"), QString(), false, nullptr), false);
}

// The tester is given its files by names relative to its working folder, so it writes its error
// file there: the verdict the run leaves in the application's error file is this run's although
// the test configuration puts the working folder below the application's files, and an earlier
// run's error file beside the application's files never stands for it. The flash test also
// through executeItem, which starts its job apart.
class RunErrorFileTest : public ExecuteTest, public ::testing::WithParamInterface<std::tuple<ExecVariant, bool>> {};

TEST_P(RunErrorFileTest, TheApplicationsErrorFileHoldsThisRunsVerdict)
{
    const auto& [e, item] = GetParam();
    if (item && !e.flash)
        GTEST_SKIP() << "only the flash test starts item runs of its own";
    loadExecApp(e);
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    QVApplication* rec = record(e);
    const QString id = QString::fromLatin1(e.applicationId);
    ASSERT_EQ(rec->getTestConfigId(), id);
    const QString name = rec->getExecErrFileName(false);
    const QByteArray earlier = "SYNTAX_VERSION   1.3\nSTATUS    PASS\nERRORS    0\nEND_ERRORS\n";
    auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    };
    const struct {
        const char* verdict;
        int code;
    } cases[] = {{"STATUS    FAIL", 1}, {"STATUS    PASS", 0}, {"STATUS    FAIL", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verdict);
        // An earlier run's files: its execution error file beside the application's files and
        // the application's error file.
        writeFile(rec->getExecErrFileName(true), earlier);
        writeFile(rec->getErrFileName(true), earlier);
        writeScript(QStringLiteral("write %1 %2 this run\\n\nexit %3\n")
                        .arg(name, QLatin1String(c.verdict))
                        .arg(c.code)
                        .toLocal8Bit()
                        .constData());
        if (item) {
            auto seq = held<QViAppSequence>(e.v.module, "QViAppSequence");
            ModalAnswerer none(false);
            ASSERT_TRUE(seq->executeItem(id, QString(), false, nullptr));
            ASSERT_TRUE(host->waitForJobs());
        } else {
            ASSERT_TRUE(execute(e));
        }
        const QStringList runs = runCalls(e.v.module);
        ASSERT_FALSE(runs.isEmpty());
        static const QRegularExpression named(QStringLiteral(",err=([^,]*),flags="));
        const QString kept = named.match(runs.last()).captured(1);
        ASSERT_FALSE(kept.isEmpty()) << runs.last().toStdString();
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << kept.toStdString() << " was not written by the run";
        EXPECT_EQ(f.readAll().toStdString(), QByteArray(c.verdict).append(" this run\n").toStdString())
            << kept.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, RunErrorFileTest,
                         ::testing::Combine(::testing::ValuesIn(kAllExecVariants), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<ExecVariant, bool>>& info) {
                             return std::string(std::get<0>(info.param).v.module) +
                                    (std::get<1>(info.param) ? "_Item" : "_Execute");
                         });

} // namespace
} // namespace cluster
