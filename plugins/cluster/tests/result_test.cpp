// The end of a run: the result lines a job's exit code gives in its output view, and which exit
// codes open the result viewer (the framework's showResults first, else QViZUR2).
#include "clustertestsupport.h"

#include <qvframework/qvmjob.h>

namespace cluster {
namespace {

// Stands in for the output view and keeps each appended text as one entry, so the tests can
// compare the lines with their order and number.
struct Lines : QVmOutputView {
    void append(const QString& text) override { lines.append(text); }
    QStringList lines;
};

// One row of the table: the exit code and job state that go in, and the lines and the viewer
// decision that must come out.
struct ResultCase {
    int exitCode;
    int state;
    QStringList lines;
    bool viewer;
};

// Each test runs once for every plug-in variant, and finish() passes the variant's module on, so
// all of them are held to the same results.
class ResultTest : public ClusterVariantTest {
protected:
    QStringList finish(QVmJob& job, int exitCode) { return finishJob(GetParam().module, job, exitCode); }
    static std::unique_ptr<QVmJob> job(bool infrastructure)
    {
        // The infrastructure flag selects which viewer call is expected, and "NoSuchApp" is the id
        // that reappears in the recorded calls.
        return std::make_unique<QVmJob>(QStringLiteral("fakeexec"), QStringList(), QString(),
                                        QStringLiteral("TestJob"), QStringLiteral("Cfg"), QString(),
                                        QStringLiteral("NoSuchApp"), infrastructure, QString(), QString(),
                                        0x40004u, 0, QString(), QString(), QString());
    }
};

TEST_P(ResultTest, ExitCodesGiveTheirLinesAndOnlyZeroAndOneOpenTheViewer)
{
    loadVariant(GetParam());
    // The low four bits choose the result line, the next four name the TAPs. 0x51 has low bits 1,
    // failed, and 5 is binary 0101, so bits 0 and 2 give "1+3"; 0x21 has one bit set and gives the
    // singular "Failing TAP: 2". The viewer depends on the whole code, so 0x51 opens none although
    // 1 does. Code 2 is told apart by the job's state, 12 or 11.
    const ResultCase cases[] = {
        {0, 0, {"Test Execution Passed"}, true},
        {1, 0, {"Test Execution Failed"}, true},
        {0x51, 0, {"Test Execution Failed", "Failing TAPs: 1+3"}, false},
        {0x21, 0, {"Test Execution Failed", "Failing TAP: 2"}, false},
        {0xF1, 0, {"Test Execution Failed", "Failing TAPs: 1+2+3+4"}, false},
        {3, 0, {"Test application compiled, warnings found"}, false},
        {2, 12, {"Execution Cancelled"}, false},
        {2, 11, {"Test Execution Error"}, false},
        {-1, 0, {"Test Execution Error"}, false},  // low bits 0xF
        {-16, 0, {"Test Execution Passed"}, false}, // low bits 0, but not a pass of the whole code
    };
    for (const ResultCase& c : cases) {
        // A new job and view for each row keep the state and the lines of one case out of the
        // next.
        auto j = job(false);
        Lines view;
        j->outputView = &view;
        j->state = c.state;
        const QStringList calls = finish(*j, c.exitCode);
        EXPECT_EQ(view.lines, c.lines) << c.exitCode;
        EXPECT_EQ(calls, c.viewer ? QStringList{"QViZUR2::show(NoSuchApp,false,false)"} : QStringList())
            << c.exitCode;
    }
}

TEST_P(ResultTest, InfrastructureViewerAndJobsWithoutView)
{
    loadVariant(GetParam());
    // No output view is set on this job, so finishing it must work without one. The same job is
    // finished twice: code 1 opens the infrastructure viewer, 0x21 opens nothing.
    auto j = job(true);
    EXPECT_EQ(finish(*j, 1), QStringList{"QViZUR2::showInfrastructure(NoSuchApp)"});
    EXPECT_EQ(finish(*j, 0x21), QStringList());
}

TEST_P(ResultTest, ShowResultsThatHandlesTheViewKeepsQViZUR2Out)
{
    loadVariant(GetParam());
    auto j = job(false);
    // The "Show" text decides the flags of the call: "All vectors" turns the first one to true,
    // while the plain case above gives false for both.
    j->show = QStringLiteral("All vectors, Failing nets");
    EXPECT_EQ(finish(*j, 0), QStringList{"QViZUR2::show(NoSuchApp,true,false)"}) << "one viewer, from showResults";
    // Code 1 would open the viewer by itself, so the empty list shows that "Status" suppresses it.
    j->show = QStringLiteral("Status");
    EXPECT_EQ(finish(*j, 1), QStringList());
}

// Runs the suite for all variants and names each instance by its variant, so a failure tells which
// plug-in it concerns.
INSTANTIATE_TEST_SUITE_P(Cluster, ResultTest, ::testing::ValuesIn(kAllVariants), variantName);

} // namespace
} // namespace cluster
