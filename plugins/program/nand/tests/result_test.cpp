// The end of a NAND run: the result lines of the exit code, the job's flags and its state in the
// job's output view, and the viewer rule (a programming run never opens one; an infrastructure run
// follows its "Show" and falls back to the infrastructure viewer).
#include "nandtestsupport.h"

namespace nand {
namespace {

class ResultTest : public NandTest {
protected:
    QStringList finish(QVmJob& job, int exitCode) { return finishJob(kModule, job, exitCode); }
    static std::unique_ptr<QVmJob> job(bool infrastructure, const QString& applicationId = QStringLiteral("N1"))
    {
        return std::make_unique<QVmJob>(QStringLiteral("fakeexec"), QStringList(), QString(), QStringLiteral("TestJob"),
                                        applicationId, QString(), applicationId, infrastructure, QString(), QString(),
                                        0x40004u, 0, QStringLiteral("Program blocks"), QString(), QString());
    }
};

TEST_F(ResultTest, ExitCodeFlagsAndStateGiveTheirLines)
{
    loadNand();
    struct Case {
        int exitCode;
        unsigned flags;
        int state;
        QStringList lines;
    };
    const Case cases[] = {
        {0, 0, 0, {"Flash Execution Passed"}},
        {0, 0x100, 0, {"Flash Execution:  Program blocks - Error"}},
        {0, 0x180, 0, {"Flash Execution:  Program blocks - Error"}},
        {0, 0x80, 0, {"Flash Execution:  Program blocks - Failed"}},
        {1, 0x180, 0, {"Flash Execution Failed"}}, // the flags count only for a pass
        {0x51, 0, 0, {"Flash Execution Failed", "Failing TAPs: 1+3"}},
        {0x21, 0, 0, {"Flash Execution Failed", "Failing TAP: 2"}},
        {3, 0, 0, {"Flash application compiled, warnings found"}},
        {2, 0, 12, {"Execution Cancelled"}},
        {2, 0, 11, {"Flash Execution Error"}},
    };
    for (const Case& c : cases) {
        auto j = job(false);
        Lines view;
        j->outputView = &view;
        j->flags |= c.flags;
        j->state = c.state;
        finish(*j, c.exitCode);
        EXPECT_EQ(view.lines, c.lines) << c.exitCode << " " << c.flags;
    }
    // A job without output view gets no lines (and nothing breaks).
    auto j = job(false);
    EXPECT_TRUE(finish(*j, 0).isEmpty());
}

TEST_F(ResultTest, AProgrammingRunNeverOpensAViewerAndKeepsItsShow)
{
    loadNand();
    QVNANDFlashProgram* record = addNand(QStringLiteral("N1"));
    ASSERT_NE(record, nullptr);
    // A "Show" that would open the result viewer of a test.
    record->setExecParamValue(QStringLiteral("Show"), QStringLiteral("All vectors, All nets"));
    for (int exitCode : {0, 1, 0x51}) {
        auto j = job(false);
        EXPECT_TRUE(finish(*j, exitCode).isEmpty()) << exitCode;
        EXPECT_EQ(record->execParamValue(QStringLiteral("Show")), QStringLiteral("All vectors, All nets"));
    }
    EXPECT_EQ(host->outstandingReferences(), 0);
}

TEST_F(ResultTest, AnInfrastructureRunFollowsItsShowAndFallsBackToTheInfrastructureViewer)
{
    loadNand();
    QVNANDFlashProgram* record = addNand(QStringLiteral("N1"));
    ASSERT_NE(record, nullptr);
    struct Case {
        const char* show;
        int exitCode;
        QStringList calls;
    };
    const Case cases[] = {
        {"All vectors, All nets", 0, {"QViZUR2::showInfrastructure(N1)"}}, // through the framework
        {"Status", 1, {}},                                                  // handled: no viewer
        {"Unknown", 1, {"QViZUR2::showInfrastructure(N1)"}},                // not handled: the plug-in's
        {"Unknown", 0x51, {}},                                              // only 0 and 1 are considered
        {"Unknown", 3, {}},
    };
    for (const Case& c : cases) {
        record->setExecParamValue(QStringLiteral("Show"), QString::fromLatin1(c.show));
        auto j = job(true);
        EXPECT_EQ(finish(*j, c.exitCode), c.calls) << c.show << " " << c.exitCode;
        EXPECT_EQ(record->execParamValue(QStringLiteral("Show")), QString::fromLatin1(c.show));
    }
    // Without the viewer service nothing opens, silently.
    host->refuseService(QStringLiteral("QViZUR2"));
    record->setExecParamValue(QStringLiteral("Show"), QStringLiteral("Unknown"));
    auto j = job(true);
    EXPECT_TRUE(finish(*j, 0).isEmpty());
}

} // namespace
} // namespace nand
