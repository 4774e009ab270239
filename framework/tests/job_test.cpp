// The job object: where its texts go (log page, output view, signals) and how it holds the host's
// log service between start and finish.
#include <qvframework/qvapp.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvmjob.h>
#include <qvframework/qvplugin.h>


#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

// Drives a QVmJob by calling its event methods directly and compares what three recorders caught:
// this counting log, a View and a Signals object. The fixture installs proc as the create hook, so
// the job's lookup of QViMainLogview ends at the one global g_log, whose count shows whether the
// job still holds it. The globals are shared by the tests and put back in SetUp, before the hook
// goes in; a test that wants no log service clears g_logAvailable before it calls started.
class CountingLog : public QViMainLogview {
public:
    void addRef() override { ++refs; }
    void release() override
    {
        // Releases are counted apart from refs because refs at 0 looks the same for a log never
        // taken and for one taken and given back.
        --refs;
        ++releases;
    }
    QViResult queryInterface(const QString&, void**) override { return QVInterface::QViResultNotAvailable; }
    // Page and text are joined so that one list comparison checks the page name, the text and the
    // order of the writes.
    void write(const QString& page, const QString& text) override { lines << page + QStringLiteral(": ") + text; }
    int refs = 0;
    int releases = 0;
    QStringList lines;
};

// Records the job's signals as "Name(job ok, text[, code])".
struct Signals {
    explicit Signals(QVmJob* job)
    {
        // Each connection below keeps a copy of this lambda, and the copy holds this: the Signals
        // object must outlive the last signal the job sends.
        auto note = [this, job](const char* name, QVmJob* j, const QString& text, int code) {
            QString line = QString::fromLatin1(name) + QStringLiteral("(") + (j == job ? "job" : "other") + QStringLiteral(",") + text;
            // INT_MIN means "no code", so a real code of 0 still shows: finishing with 17 gives
            // "Finished(job,Finished,17)", while Started ends after its text.
            if (code != INT_MIN)
                line += QStringLiteral(",%1").arg(code);
            lines << line + QStringLiteral(")");
        };
        // Connected without a receiver object, the lambdas run inside the emit, so lines is
        // complete when the job's method returns.
        QObject::connect(job, &QVmJob::SignalStarted, [=](QVmJob* j, const QString& t) { note("Started", j, t, INT_MIN); });
        QObject::connect(job, &QVmJob::SignalStdout, [=](QVmJob* j, const QString& t) { note("Stdout", j, t, INT_MIN); });
        QObject::connect(job, &QVmJob::SignalStderr, [=](QVmJob* j, const QString& t) { note("Stderr", j, t, INT_MIN); });
        QObject::connect(job, &QVmJob::SignalFinished, [=](QVmJob* j, const QString& t, int c) { note("Finished", j, t, c); });
        QObject::connect(job, &QVmJob::SignalExit, [=](QVmJob* j, const QString& t, int c) { note("Exit", j, t, c); });
    }
    QStringList lines;
};

// Texts are kept without a page name, which tells them apart from those written to the log page.
class View : public QVmOutputView {
public:
    void append(const QString& text) override { lines << text; }
    QStringList lines;
};

CountingLog g_log;
bool g_logAvailable = true;
int g_lookups = 0;

// Counts refused lookups too. A refusal leaves out untouched and takes no reference, so the caller
// has nothing to give back.
QViResult proc(void*, const QString& name, void** out, const QString&)
{
    ++g_lookups;
    if (name != QLatin1String("QViMainLogview") || !g_logAvailable)
        return QVInterface::QViResultNotAvailable;
    // The reference belongs to the caller, who owes one release for it.
    g_log.addRef();
    *out = static_cast<QViMainLogview*>(&g_log);
    return QVInterface::QViResultOk;
}

class QVmJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Assigning a fresh object clears the counts and lines of the previous test in place; the
        // address proc hands out stays the same.
        g_log = CountingLog();
        g_logAvailable = true;
        g_lookups = 0;
        __QViInstallCreateHook__(nullptr, &proc);
    }
    // Runs after the test body has destroyed its job, so the hook is still installed while the job
    // goes away.
    void TearDown() override { __QViInstallCreateHook__(nullptr, nullptr); }

    // Gives each text argument a different value, so two swapped in the constructor would show.
    // The caller owns the job.
    static QVmJob* makeJob(unsigned flags)
    {
        return new QVmJob(QStringLiteral("/bin/prog"), {"-a", "b c"}, QStringLiteral("/work"), QStringLiteral("JTAG Job"),
                          QStringLiteral("Cfg"), QStringLiteral("app.gen"), QStringLiteral("App"), true,
                          QStringLiteral("exec.err"), QStringLiteral("error.err"), flags, 7,
                          QStringLiteral("VoraTaps=3"), QStringLiteral("Automatic"), QStringLiteral("Status"));
    }
};

// The caption "JTAG Job" is the one argument with no check here. The last expectations fix the
// state before started: no view, no log service, state 0.
TEST_F(QVmJobTest, ConstructorKeepsEveryValueButTheCaption)
{
    std::unique_ptr<QVmJob> job(makeJob(0x2004));
    EXPECT_EQ(job->program, QStringLiteral("/bin/prog"));
    EXPECT_EQ(job->arguments, (QStringList{"-a", "b c"}));
    EXPECT_EQ(job->workingDir, QStringLiteral("/work"));
    EXPECT_EQ(job->testConfigId, QStringLiteral("Cfg"));
    EXPECT_EQ(job->genFile, QStringLiteral("app.gen"));
    EXPECT_EQ(job->applicationId, QStringLiteral("App"));
    EXPECT_TRUE(job->infrastructure);
    EXPECT_EQ(job->execErrorFile, QStringLiteral("exec.err"));
    EXPECT_EQ(job->errorFile, QStringLiteral("error.err"));
    EXPECT_EQ(job->flags, 0x2004u);
    EXPECT_EQ(job->number, 7);
    EXPECT_EQ(job->environment, QStringLiteral("VoraTaps=3"));
    EXPECT_EQ(job->mode, QStringLiteral("Automatic"));
    EXPECT_EQ(job->show, QStringLiteral("Status"));
    EXPECT_FALSE(job->resultViewSuppressed);
    EXPECT_EQ(job->outputView, nullptr);
    EXPECT_EQ(job->logService, nullptr);
    EXPECT_FALSE(job->logHeld);
    EXPECT_EQ(job->state, 0);
    EXPECT_TRUE(job->reservedText1.isEmpty() && job->reservedList.isEmpty() && job->reservedText2.isEmpty());
}

TEST_F(QVmJobTest, FrameworkFlagsKeepOutputOffTheLogPage)
{
    std::unique_ptr<QVmJob> job(makeJob(0x1A004)); // bits 0x1 and 0x2 clear, as launch builds them
    View view;
    Signals sig(job.get());
    job->started(QStringLiteral("Started"));
    EXPECT_TRUE(job->logHeld);
    EXPECT_EQ(g_log.refs, 1);
    job->outputView = &view;
    job->standardOutput(QStringLiteral("line 1"));
    job->standardError(QStringLiteral("oops"));
    job->finished(QStringLiteral("Finished"), 17);
    job->exited(QStringLiteral("Exited"), 17);
    // Five events give two log lines: the exit text is only signalled, and the finish text goes to
    // the held log although a view is set.
    EXPECT_EQ(g_log.lines, (QStringList{"Execution Log: Started", "Execution Log: Finished"}));
    EXPECT_TRUE(view.lines.isEmpty());
    EXPECT_EQ(sig.lines, (QStringList{"Started(job,Started)", "Stdout(job,line 1)", "Stderr(job,oops)",
                                      "Finished(job,Finished,17)", "Exit(job,Exited,17)"}));
    // The log service is given back once, at the finish.
    EXPECT_EQ(g_log.refs, 0);
    EXPECT_EQ(g_log.releases, 1);
    EXPECT_FALSE(job->logHeld);
    EXPECT_EQ(job->logService, nullptr);
}

// For output the view comes first and the log page is the fallback; for the start and finish texts
// a held log comes first.
TEST_F(QVmJobTest, EchoFlagsPreferTheViewForOutputAndTheLogForStartAndFinish)
{
    std::unique_ptr<QVmJob> job(makeJob(0x3));
    View view;
    job->outputView = &view;
    job->started(QStringLiteral("Started"));
    job->standardOutput(QStringLiteral("out"));
    job->standardError(QStringLiteral("err"));
    job->outputView = nullptr; // without a view the echo goes to the held log page
    job->standardOutput(QStringLiteral("out 2"));
    job->outputView = &view;
    job->finished(QStringLiteral("Finished"), 0);
    EXPECT_EQ(view.lines, (QStringList{"out", "err"}));
    EXPECT_EQ(g_log.lines, (QStringList{"Execution Log: Started", "Execution Log: out 2", "Execution Log: Finished"}));
}

TEST_F(QVmJobTest, WithoutALogServiceTextsGoToTheViewAndNothingIsReleased)
{
    // Has to be cleared before started, which makes the lookup.
    g_logAvailable = false;
    std::unique_ptr<QVmJob> job(makeJob(0x1));
    View view;
    job->outputView = &view;
    job->started(QStringLiteral("Started"));
    EXPECT_FALSE(job->logHeld);
    job->standardOutput(QStringLiteral("out"));
    job->finished(QStringLiteral("Finished"), 1);
    EXPECT_EQ(view.lines, (QStringList{"Started", "out", "Finished"}));
    EXPECT_EQ(g_log.releases, 0);
    // The refused lookup is not repeated by standardOutput or finished.
    EXPECT_EQ(g_lookups, 1);
}

TEST_F(QVmJobTest, ASecondFinishDoesNotReleaseAgain)
{
    std::unique_ptr<QVmJob> job(makeJob(0));
    View view;
    job->started(QStringLiteral("Started"));
    job->finished(QStringLiteral("Finished"), 0);
    // Set only now, so the first finish had just the log page. The second finds the log given back
    // and falls to the view; another release would take refs to -1.
    job->outputView = &view;
    job->finished(QStringLiteral("Again"), 0);
    EXPECT_EQ(g_log.releases, 1);
    EXPECT_EQ(g_log.refs, 0);
    EXPECT_EQ(view.lines, QStringList{"Again"});
}

TEST_F(QVmJobTest, EventsWithoutAStartReachOnlyTheView)
{
    std::unique_ptr<QVmJob> job(makeJob(0x3));
    job->standardOutput(QStringLiteral("no view, no log")); // goes nowhere, still signalled
    View view;
    job->outputView = &view;
    // Connected after the first output, so that text is missing from sig.lines.
    Signals sig(job.get());
    job->standardOutput(QStringLiteral("out"));
    job->finished(QStringLiteral("Finished"), 2);
    EXPECT_EQ(view.lines, (QStringList{"out", "Finished"}));
    EXPECT_TRUE(g_log.lines.isEmpty());
    // Only started looks the log service up, so finished has none to write to and uses the view.
    EXPECT_EQ(g_lookups, 0);
    EXPECT_EQ(sig.lines, (QStringList{"Stdout(job,out)", "Finished(job,Finished,2)"}));
}

TEST_F(QVmJobTest, FrameworkJobSlotsAppendOnlyStandardOutputToTheView)
{
    // Flags 0 turn off the job's own echo, so what reaches the view came through the receiver.
    std::unique_ptr<QVmJob> job(makeJob(0));
    QVJobReceiver receiver;
    // With no view set the text is dropped, not kept for a view set later.
    receiver.OnExecStdout(job.get(), QStringLiteral("no view yet"));
    View view;
    job->outputView = &view;
    // These connections are matched by name at run time: a misspelt signature would compile and
    // merely leave the slot unconnected.
    QObject::connect(job.get(), SIGNAL(SignalStdout(QVmJob*, QString)), &receiver, SLOT(OnExecStdout(QVmJob*, QString)));
    QObject::connect(job.get(), SIGNAL(SignalStderr(QVmJob*, QString)), &receiver, SLOT(OnExecStderr(QVmJob*, QString)));
    QObject::connect(job.get(), SIGNAL(SignalStarted(QVmJob*, QString)), &receiver, SLOT(OnExecStart(QVmJob*, QString)));
    job->started(QStringLiteral("Started")); // to the log page, not to the view
    job->standardOutput(QStringLiteral("out"));
    job->standardError(QStringLiteral("err"));
    EXPECT_EQ(view.lines, QStringList{"out"});
    receiver.OnExecStdout(nullptr, QStringLiteral("no job"));
    EXPECT_EQ(view.lines, QStringList{"out"});
}

} // namespace
