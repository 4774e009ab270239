// launch: the job built from a dialog (program, arguments, flags, environment, connections) and the
// message without a job service. Built against both framework variants; QV_EXPECT_CONSOLE_LAUNCHER
// tells which one this program carries.
#include "appsupport.h"

#include <qvframework/qvhelpers.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace apptest;

#ifdef QV_EXPECT_CONSOLE_LAUNCHER
constexpr bool kConsoleLauncher = true;
// The same cases under their own names in the console-launcher program.
#define LaunchTest ConsoleLauncherLaunchTest
#else
constexpr bool kConsoleLauncher = false;
#endif

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QVHost>();
        keepingJobs() = &jobs;
        __QViInstallCreateHook__(host->hostManager(), &createProc);
    }
    void TearDown() override
    {
        __QViInstallCreateHook__(nullptr, nullptr);
        keepingJobs() = nullptr;
        EXPECT_EQ(jobs.refs, 0);
        EXPECT_EQ(host->outstandingReferences(), 0);
    }
    // Launches a dialog with these settings (tester mode when tester) and returns the job.
    QVmJob* launchWith(const QVSettingsMap& values, bool tester)
    {
        QVSettingsMap map = values;
        QViApplication* record = new QVApplication(QStringLiteral("A1"));
        if (!tester)
            for (auto it = values.begin(); it != values.end(); ++it)
                record->setExecParamValue(it.key(), it.value());
        {
            TestDlg dialog(record, tester ? &map : nullptr, nullptr);
            dialog.command = app.command;
            app.launch(&dialog, false, QStringLiteral("x.err"), QStringLiteral("y.err"));
        }
        record->release();
        return jobs.jobs.empty() ? nullptr : jobs.jobs.back().get();
    }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QCoreApplication qapp{argc, argv};
    std::unique_ptr<QVHost> host;
    KeepingJobs jobs;
    TestApp app;
    QVScriptedPrompter prompter;
};

TEST_F(LaunchTest, VariantIsTheOneLinked)
{
    EXPECT_EQ(qvFrameworkHasConsoleLauncher(), kConsoleLauncher);
}

TEST_F(LaunchTest, FlagsAndEnvironmentTable)
{
    const unsigned harlund = kConsoleLauncher ? 0x1000000u : 0u;
    const struct {
        bool tester;
        QVSettingsMap values;
        unsigned flags;
        const char* environment;
    } cases[] = {
        {false, {}, 0x2004, ""},
        // Outside tester mode nothing else counts.
        {false, {{"InitializeSysIO", "yes"}, {"OnlyInitializeSysIO", "yes"}, {"UseHarlund", "yes"}, {"Flags", "16777216"}, {"VoraTaps", "3"}}, 0x2004, ""},
        {true, {}, 0x1A004, ""},
        {true, {{"InitializeSysIO", "yes"}, {"Flags", "0"}, {"VoraTaps", "3"}}, 0x5A004, "VoraTaps=0"},
        {true, {{"InitializeSysIO", "yes"}, {"Flags", "16777216"}, {"VoraTaps", "3"}}, 0x5A004, "VoraTaps=3"},
        {true, {{"InitializeSysIO", "yes"}, {"Flags", "16777217"}, {"VoraTaps", "12"}}, 0x5A004, "VoraTaps=12"},
        {true, {{"InitializeSysIO", "yes"}, {"Flags", "0x1000000"}, {"VoraTaps", "3"}}, 0x5A004, "VoraTaps=0"}, // decimal only
        {true, {{"InitializeSysIO", "yes"}}, 0x5A004, "VoraTaps=0"},
        {true, {{"InitializeSysIO", "Yes"}}, 0x1A004, ""},
        {true, {{"OnlyInitializeSysIO", "yes"}}, 0x85A004, ""},
        // Both options share bit 0x40000: ORed, it cannot carry into bit 0x80000.
        {true, {{"InitializeSysIO", "yes"}, {"OnlyInitializeSysIO", "yes"}}, 0x85A004, "VoraTaps=0"},
        {true, {{"UseHarlund", "yes"}}, 0x1A004 | harlund, ""},
        {true, {{"UseHarlund", "Yes"}}, 0x1A004, ""},
        {true, {{"InitializeSysIO", "yes"}, {"OnlyInitializeSysIO", "yes"}, {"UseHarlund", "yes"}}, 0x85A004 | harlund, "VoraTaps=0"},
    };
    for (const auto& c : cases) {
        jobs.jobs.clear();
        QVmJob* job = launchWith(c.values, c.tester);
        ASSERT_NE(job, nullptr);
        const QStringList keys = c.values.keys();
        EXPECT_EQ(job->flags, c.flags) << std::hex << job->flags << " tester " << c.tester << " " << keys.join(',').toStdString();
        EXPECT_EQ(job->environment, QString::fromLatin1(c.environment)) << keys.join(',').toStdString();
    }
}

TEST_F(LaunchTest, JobCarriesTheDialogsValues)
{
    app.command = QStringLiteral("\"/opt/my tools/prog\"  -M2 \"a b\"\t-c");
    QVSettingsMap map{{"Mode", "Single Step"}, {"Show", "Status"}};
    QViApplication* record = new QVApplication(QStringLiteral("A1"));
    {
        TestDlg dialog(record, &map, nullptr);
        dialog.command = app.command;
        dialog.workingFolder = QStringLiteral("/work/A1");
        dialog.setTestConfigId(QStringLiteral("Cfg1"));
        dialog.setApplicationId(QStringLiteral("A1"));
        dialog.setGenFile(QStringLiteral("A1.gen"));
        app.launch(&dialog, true, QStringLiteral("/work/A1/exec.err"), QStringLiteral("/work/A1/infra.err"));
    }
    record->release();
    ASSERT_EQ(jobs.jobs.size(), 1u);
    QVmJob* job = jobs.jobs[0].get();
    EXPECT_EQ(job->program, QStringLiteral("/opt/my tools/prog"));
    EXPECT_EQ(job->arguments, (QStringList{"-M2", "a b", "-c"}));
    EXPECT_EQ(job->workingDir, QStringLiteral("/work/A1"));
    EXPECT_EQ(job->testConfigId, QStringLiteral("Cfg1"));
    EXPECT_EQ(job->genFile, QStringLiteral("A1.gen"));
    EXPECT_EQ(job->applicationId, QStringLiteral("A1"));
    EXPECT_TRUE(job->infrastructure);
    EXPECT_EQ(job->execErrorFile, QStringLiteral("/work/A1/exec.err"));
    EXPECT_EQ(job->errorFile, QStringLiteral("/work/A1/infra.err"));
    EXPECT_EQ(job->number, 0);
    EXPECT_EQ(job->mode, QStringLiteral("Single Step"));
    EXPECT_EQ(job->show, QStringLiteral("Status"));
}

// A job that starts takes the error files of an earlier run away, the one its program writes and
// the application's (however the job ends, no copy of another run's verdict stands for its own),
// but for those its program owns: the program takes those on itself, under its folder's hold.
TEST_F(LaunchTest, AStartedJobLeavesNoEarlierErrorFileButThoseItsProgramOwns)
{
    const struct {
        unsigned owned;
        bool execStays, errStays;
    } cases[] = {
        {QVOwnedErrorFile::None, false, false},
        {QVOwnedErrorFile::Exec, true, false},
        {QVOwnedErrorFile::Error, false, true},
        {QVOwnedErrorFile::Exec | QVOwnedErrorFile::Error, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owned);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString exec = dir.filePath(QStringLiteral("exec.err")), err = dir.filePath(QStringLiteral("A1.err"));
        for (const QString& name : {exec, err}) {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("STATUS PASS\n");
        }
        jobs.jobs.clear();
        app.command = QStringLiteral("prog -M2");
        QViApplication* record = new QVApplication(QStringLiteral("A1"));
        {
            TestDlg dialog(record, nullptr, nullptr);
            dialog.command = app.command;
            app.launch(&dialog, false, exec, err, c.owned);
        }
        record->release();
        ASSERT_EQ(jobs.jobs.size(), 1u);
        EXPECT_EQ(QFileInfo::exists(exec), c.execStays);
        EXPECT_EQ(QFileInfo::exists(err), c.errStays);
    }
}

// An application's error file of an earlier run that cannot go (write-protected) starts no job and
// says so, naming the file; a program that owns the file (it takes the earlier one on under the hold
// of its folder) gets its job and the file as it is.
TEST_F(LaunchTest, AnEarlierApplicationErrorFileThatCannotGoStartsNoJob)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exec = dir.filePath(QStringLiteral("exec.err")), err = dir.filePath(QStringLiteral("A1.err"));
    {
        QFile f(err);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("STATUS PASS\n");
    }
    ASSERT_TRUE(QFile::setPermissions(err, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    app.command = QStringLiteral("prog -M2");
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned ? "owned by the program" : "the application's");
        prompter.clear();
        jobs.jobs.clear();
        QViApplication* record = new QVApplication(QStringLiteral("A1"));
        {
            TestDlg dialog(record, nullptr, nullptr);
            dialog.command = app.command;
            app.launch(&dialog, false, exec, err, owned);
        }
        record->release();
        EXPECT_TRUE(QFileInfo::exists(err));
        if (owned) {
            EXPECT_EQ(jobs.jobs.size(), 1u);
            EXPECT_TRUE(prompter.prompts().isEmpty());
            continue;
        }
        EXPECT_TRUE(jobs.jobs.empty());
        ASSERT_EQ(prompter.prompts().size(), 1);
        EXPECT_EQ(prompter.prompts()[0].caption, QStringLiteral("Execute"));
        EXPECT_TRUE(prompter.prompts()[0].text.contains(err + QStringLiteral(" cannot be removed (write-protected)")))
            << prompter.prompts()[0].text.toStdString();
    }
}

TEST_F(LaunchTest, SignalsReachTheReceiversThatWereSet)
{
    Receiver other;
    QVmJob* job = launchWith({}, false);
    ASSERT_NE(job, nullptr);
    job->started(QStringLiteral("s"));
    job->standardOutput(QStringLiteral("o"));
    job->standardError(QStringLiteral("e"));
    job->finished(QStringLiteral("f"), 3);
    job->exited(QStringLiteral("x"), 3); // no exit receiver: not connected
    EXPECT_EQ(app.receiver.lines, (QStringList{"start: s", "stdout: o", "stderr: e", "finish: f (3) state 0"}));

    app.receiver.lines.clear();
    app.setStdoutReceiver(&other, "1OnOther(QVmJob*,const QString&)");
    app.setStderrReceiver(&other, "1NoSuchSlot(QVmJob*,const QString&)"); // left unconnected
    app.setExitReceiver(&other, "1OnExit ( QVmJob *, const QString &, int )");
    job = launchWith({}, false);
    job->started(QStringLiteral("s"));
    job->standardOutput(QStringLiteral("o"));
    job->standardError(QStringLiteral("e"));
    job->finished(QStringLiteral("f"), 0);
    job->exited(QStringLiteral("x"), 0);
    EXPECT_EQ(app.receiver.lines, (QStringList{"start: s", "finish: f (0) state 0"}));
    EXPECT_EQ(other.lines, (QStringList{"other: o", "exit: x (0)"}));
}

// A command that names no program (empty, or an option first as a dialog builds it when the
// instrument has no executable) starts nothing.
TEST_F(LaunchTest, EmptyCommandGivesNoJob)
{
    for (const char* command : {"", "  \t", "\"\"", " -M2 -ee \"a.zuv\"", "-Aprogram -gp \"p.stp\"", "\"\" -M2 x"}) {
        app.command = QString::fromLatin1(command);
        EXPECT_EQ(launchWith({}, false), nullptr) << command;
    }
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

// The host splits the environment text at line feeds: a tap count that is not a plain decimal
// number would set further variables for the job, so no job is started and the user is told.
TEST_F(LaunchTest, VoraTapsThatIsNoNumberStartsNoJob)
{
    for (const char* value : {"3\nLD_PRELOAD=/tmp/x.so", "3 ", "-1", "0x3", "", "1234567890"}) {
        prompter.clear();
        jobs.jobs.clear();
        EXPECT_EQ(launchWith({{"InitializeSysIO", "yes"}, {"Flags", "16777216"}, {"VoraTaps", value}}, true), nullptr)
            << value;
        ASSERT_EQ(prompter.prompts().size(), 1) << value;
        EXPECT_EQ(prompter.prompts()[0].caption, QStringLiteral("Execute"));
        EXPECT_TRUE(prompter.prompts()[0].text.contains(QLatin1String("VoraTaps"))) << value;
    }
    // Without the flag bit the value is not used, so it cannot do harm.
    prompter.clear();
    QVmJob* job = launchWith({{"InitializeSysIO", "yes"}, {"Flags", "0"}, {"VoraTaps", "3\nX=1"}}, true);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->environment, QStringLiteral("VoraTaps=0"));
}

TEST_F(LaunchTest, WithoutAJobServiceAMessageAndNoJob)
{
    keepingJobs() = nullptr;
    host->refuseService(QStringLiteral("QViMainJob"));
    EXPECT_EQ(launchWith({}, false), nullptr);
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts()[0].caption, QStringLiteral("Execute"));
    EXPECT_EQ(prompter.prompts()[0].text, QStringLiteral("Launch(): CreateInterface Failed for QViMainJob"));
    EXPECT_EQ(prompter.prompts()[0].icon, QVPrompter::Information);
    EXPECT_EQ(host->activeJobs(), 0);
}

} // namespace
