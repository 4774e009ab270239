// The console launcher: runs of fakeexec through it (exit codes, folder, arguments, failures),
// cancels through its named event, the event's owner-only mode and the refusal of an existing one,
// and the wait loop over a fake child and event.
#include <waitloop.h>

#include <qvplatform/console.h>
#include <qvplatform/process.h>
#include <qvplatform/sync.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kHarlund = QV_BINARY_DIR "/bin/harlund";
const std::string kFakeexec = QV_BINARY_DIR "/bin/fakeexec";

// Gives each test a folder of its own and the paths of two files in it: the script that fakeexec
// follows and the record it leaves. Both paths travel in the environment, through the launcher to
// its child.
class HarlundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id together keep test processes that run at the same time out of
        // each other's folders.
        dir = fs::temp_directory_path() / (std::string("harlund_") + info->name() + "_" + std::to_string(::getpid()));
        // A folder left by an earlier process with the same id would bring in an old record.
        // Creating "child" next makes the parent folder too.
        fs::remove_all(dir);
        fs::create_directories(dir / "child");
        script = (dir / "script").string();
        record = (dir / "record").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // The temporary stream is closed at the end of the statement, so the whole text is in the file
    // before a launcher starts.
    void writeScript(const std::string& text) { std::ofstream(script) << text; }
    // The working folder set here is the launcher's; a child started without a folder argument
    // inherits it, which is why the cases expect cwd to be dir.
    qvp::ProcessOptions options(const std::vector<std::pair<std::string, std::string>>& more = {})
    {
        qvp::ProcessOptions o;
        o.workingDirectory = dir.string();
        o.environment = {{"QV_FAKEEXEC_SCRIPT", script}, {"QV_FAKEEXEC_RECORD", record}};
        o.environment.insert(o.environment.end(), more.begin(), more.end());
        return o;
    }
    // A record that does not exist gives an empty list, which is what the cases without a started
    // child expect.
    std::vector<std::string> recorded() const
    {
        std::ifstream in(record);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Spelled out here instead of taken from qvp::launcherCancelEventName, so that a change of the
    // name on one side makes the tests fail.
    std::string eventName(pid_t pid) const
    {
        return "_CancelEventForVeltraneConsoleApplication_" + std::to_string(pid) + "_" + std::to_string(::geteuid()) + "_";
    }
    // Waits until fakeexec has written its record (it has started and read its script).
    bool childStarted(qvp::Process& launcher)
    {
        // At most 2000 waits of 5 ms, about 10 seconds. The closing "end" line tells a complete
        // record from one still being written. A launcher that has already ended gives false,
        // whatever was recorded.
        for (int i = 0; i < 2000 && launcher.isRunning(); ++i) {
            const auto lines = recorded();
            if (!lines.empty() && lines.back() == "end")
                return true;
            launcher.waitForFinished(5);
        }
        return false;
    }

    fs::path dir;
    std::string script, record;
};

TEST_F(HarlundTest, Runs)
{
    // The exit code 255 is the launcher's -1 cut to 8 bits. The "no such folder" case names a
    // missing program as well: the folder is checked first, so its reason is the one reported.
    const struct {
        const char* name;
        std::vector<std::string> arguments; // "F" is fakeexec, "C" the child folder, "N" a folder not there
        const char* script;
        int exitCode;
        const char* error;
        std::vector<std::string> record;
    } cases[] = {
        {"no argument", {}, "exit 0\n", 8, " Error : no application name specified\n", {}},
        {"unknown program", {"no-such-program x"}, "exit 0\n", 255,
         " Error : creating process \"no-such-program x\" failed: Program 'no-such-program' was not found beside "
         "the running program or in BST64/VOV32\n", {}},
        {"no such folder", {"no-such-program", "N"}, "exit 0\n", 255,
         " Error : creating process \"no-such-program\" failed: no such folder: {N}\n", {}},
        {"a third argument", {"F", "C", "b"}, "exit 0\n", 8,
         " Error : unexpected argument \"b\" (the program and its arguments are one text)\n", {}},
        {"exit 0", {"F"}, "exit 0\n", 0, "", {"cwd=" + (dir).string(), "end"}},
        {"exit 3 in a folder", {"F a", "C"}, "exit 3\n", 3, "", {"cwd=" + (dir / "child").string(), "arg=a", "end"}},
        {"exit 200", {"F \"two words\" b"}, "exit 200\n", 200, "", {"cwd=" + dir.string(), "arg=two words", "arg=b", "end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a case whose child never starts would read the record of the case before
        // it.
        fs::remove(record);
        writeScript(c.script);
        std::vector<std::string> args;
        for (std::string a : c.arguments) {
            // Only a leading F is replaced, and the rest is kept: "F a" becomes the path of
            // fakeexec followed by " a", still one argument, which the launcher itself has to
            // split.
            if (a.rfind("F", 0) == 0)
                a = kFakeexec + a.substr(1);
            if (a == "C")
                a = (dir / "child").string();
            if (a == "N")
                a = (dir / "gone").string();
            args.push_back(a);
        }
        std::string error = c.error;
        // The missing folder's path is known only at run time, so the table holds {N} in its
        // place.
        if (const std::size_t at = error.find("{N}"); at != std::string::npos)
            error.replace(at, 3, (dir / "gone").string());
        const qvp::ProcessResult r = qvp::runProcess(kHarlund, args, options(), 30000);
        EXPECT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.errorOutput, error);
        EXPECT_EQ(recorded(), c.record);
    }
}

TEST_F(HarlundTest, CancelThroughTheEvent)
{
    // With "sigint ignore" the 300 ms set below run out, the child is killed, and the launcher's
    // -2 leaves as 254 (-2 & 0xFF). With "count 2 7" the second cancel has to come within those
    // 300 ms, or the child would be killed too.
    const struct {
        const char* name;
        const char* script;
        int sets;
        int exitCode;
    } cases[] = {
        {"child ends on the interrupt", "sigint exit 5\nstderr armed\nwait\n", 1, 5},
        {"a second cancel sends a second interrupt", "sigint count 2 7\nstderr armed\nwait\n", 2, 7},
        {"a child that ignores it is killed", "sigint ignore\nstderr armed\nwait\n", 1, 254},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(record);
        writeScript(c.script);
        qvp::Process launcher;
        std::string errors;
        // The child writes to the error stream it inherits from the launcher, so its words arrive
        // here and the loops below can wait for them.
        launcher.setErrorHandler([&](std::string_view chunk) { errors.append(chunk); });
        // The child inherits the launcher's input pipe: its "wait" lasts until it is interrupted.
        ASSERT_TRUE(launcher.start(kHarlund, {kFakeexec},
                                   options({{"HARLUND_INTERRUPT_MS", "300"}, {"HARLUND_TERMINATE_MS", "2000"}})));
        ASSERT_TRUE(childStarted(launcher));
        // The child records its start before it reads its script: a cancel is sent only once it has
        // set what an interrupt does, or the interrupt would end it before then.
        for (int k = 0; k < 2000 && errors.find("armed") == std::string::npos && launcher.isRunning(); ++k)
            launcher.waitForFinished(5);
        ASSERT_NE(errors.find("armed"), std::string::npos) << errors;
        qvp::NamedEvent event;
        ASSERT_TRUE(event.open(eventName(launcher.pid())));
        for (int i = 0; i < c.sets; ++i) {
            ASSERT_TRUE(event.set());
            // Waits only between two sets: with sets = 2 it runs after the first and not after the
            // second, whose effect shows in the exit code.
            if (i + 1 < c.sets) {
                // The interrupt arrived before the next cancel.
                for (int k = 0; k < 2000 && errors.find("fakeexec: sigint") == std::string::npos; ++k)
                    launcher.waitForFinished(5);
                ASSERT_NE(errors.find("fakeexec: sigint"), std::string::npos);
            }
        }
        ASSERT_TRUE(launcher.waitForFinished(30000));
        EXPECT_EQ(launcher.exitCode(), c.exitCode) << errors;
    }
}

TEST_F(HarlundTest, TheEventIsTheLaunchersOwn)
{
    writeScript("wait\n");
    qvp::Process launcher;
    ASSERT_TRUE(launcher.start(kHarlund, {kFakeexec}, options()));
    ASSERT_TRUE(childStarted(launcher));
    struct stat st {};
    // The event is looked up as a file of the shared memory folder, because its permission bits
    // can be read there; 0600 leaves it to the owner alone.
    const std::string shm = "/dev/shm" + qvp::posixObjectName(eventName(launcher.pid()));
    ASSERT_EQ(::stat(shm.c_str(), &st), 0) << shm;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    launcher.closeInput(); // the child's "wait" ends
    ASSERT_TRUE(launcher.waitForFinished(30000));
    EXPECT_EQ(launcher.exitCode(), 0);

    // An event of the launcher's name that exists already: refused. The shell execs the launcher
    // in its own process, so the name is known before the launcher runs.
    qvp::Process shell;
    // The shell blocks in "read go" until the line is written below. The two words after the
    // script become $0 and $1, the launcher and its command line.
    ASSERT_TRUE(shell.start("/bin/sh", {"-c", "read go; exec \"$0\" \"$1\"", kHarlund, kFakeexec}, options()));
    qvp::NamedEvent squatter;
    // Has to exist before "go" is sent. The object lives to the end of the test, so the name stays
    // taken while the launcher tries to create it.
    ASSERT_TRUE(squatter.create(eventName(shell.pid()), false, false));
    ASSERT_TRUE(shell.writeInput("go\n"));
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 255);
    EXPECT_EQ(shell.errorOutput(),
              " Error : creating event failed: the name \"" + eventName(shell.pid()) + "\" exists already\n");
}

// The name carries the account's user id, the one name the host opens too; another account that
// made the launcher's name first is named in the refusal.
TEST_F(HarlundTest, TheNameIsTheAccountsOwn)
{
    // Compares the hand-written name with the library's for a fixed process id; no such process is
    // needed.
    EXPECT_EQ(qvp::launcherCancelEventName(4711), eventName(4711));
    if (::geteuid() != 0)
        GTEST_SKIP() << "an object of another account needs root to make";
    qvp::Process shell;
    ASSERT_TRUE(shell.start("/bin/sh", {"-c", "read go; exec \"$0\" \"$1\"", kHarlund, kFakeexec}, options()));
    const std::string name = eventName(shell.pid());
    // A child of another account (nobody) makes the name and holds it until told to go.
    int toChild[2], fromChild[2];
    // One pipe tells the child to go, the other brings back whether it made the event.
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t squatter = ::fork();
    ASSERT_GE(squatter, 0);
    // The child leaves through _exit, so the fixture's TearDown and the test framework's own
    // ending run in the parent only.
    if (squatter == 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        // Stays 'n' if the change of account or the creation fails; the parent's check then stops
        // the test.
        char made = 'n';
        // The group goes first: once the user id is no longer root's, the process may not change
        // its group.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            qvp::NamedEvent event;
            if (event.create(name, false, false))
                made = 'y';
            (void)!::write(fromChild[1], &made, 1);
            // Blocks with the event still in scope, so the name stays held. Nothing is ever
            // written to this pipe: the read ends when the parent closes its end, which works
            // because the child closed its own copy of that end above.
            char go;
            (void)!::read(toChild[0], &go, 1);
        } else {
            (void)!::write(fromChild[1], &made, 1);
        }
        ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    char made = 0;
    // Waits for the child's report, so the name is surely taken before its owner is asked for and
    // the launcher is let go.
    ASSERT_EQ(::read(fromChild[0], &made, 1), 1);
    ASSERT_EQ(made, 'y');
    EXPECT_EQ(qvp::namedObjectOwner(name), 65534);
    ASSERT_TRUE(shell.writeInput("go\n"));
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 255);
    EXPECT_EQ(shell.errorOutput(), " Error : creating event failed: the name \"" + name +
                                       "\" is held by another account (user id 65534)\n");
    ::close(toChild[1]);
    ::close(fromChild[0]);
    // Collects the ended child, so that it does not remain as a zombie and no longer holds the
    // event when the name is removed.
    int status = 0;
    ::waitpid(squatter, &status, 0);
    // Clears the name whether or not the child's end did so; an owner of -1 then means that nobody
    // holds it.
    qvp::removeNamedObject(name);
    EXPECT_EQ(qvp::namedObjectOwner(name), -1);
}

// A scripted child and event: each wait gives the next outcome.
struct FakeWaits : LauncherWaits {
    std::vector<LauncherWait> outcomes;
    bool exitReadable = true;
    int exitCode = 0;
    std::vector<std::string> log;

    LauncherWait waitEither(int timeoutMs) override
    {
        log.push_back("wait " + std::to_string(timeoutMs));
        // A list that is used up gives Other, which ends the loop with a message, so a wrong case
        // fails instead of running forever.
        if (outcomes.empty())
            return LauncherWait::Other;
        const LauncherWait w = outcomes.front();
        outcomes.erase(outcomes.begin());
        return w;
    }
    void interruptGroup() override { log.push_back("interrupt"); }
    void terminateChild() override
    {
        log.push_back("terminate");
        // Same code as the real waits give for a child they killed; it replaces the 42 set by the
        // test.
        exitCode = -2;
    }
    bool childExitCode(int& code) override
    {
        code = exitCode;
        return exitReadable;
    }
    void message(const char* text) override { log.push_back(text); }
};

TEST(WaitLoopTest, Outcomes)
{
    using W = LauncherWait;
    // The log fixes the order of calls and each time limit; 5000 and 2000 are the defaults of
    // LauncherTimes. After a forced end, ChildEnded gives the child's -2, while a second time-out
    // gives -1 without asking for the code.
    const struct {
        const char* name;
        std::vector<W> outcomes;
        bool readable;
        int result;
        std::vector<std::string> log;
    } cases[] = {
        {"child ends", {W::ChildEnded}, true, 42, {"wait -1"}},
        {"cancel, child ends", {W::Event, W::ChildEnded}, true, 42, {"wait -1", "interrupt", "wait 5000"}},
        {"two cancels", {W::Event, W::Event, W::ChildEnded}, true, 42,
         {"wait -1", "interrupt", "wait 5000", "interrupt", "wait 5000"}},
        {"cancel, time-out, ended by force", {W::Event, W::TimedOut, W::ChildEnded}, true, -2,
         {"wait -1", "interrupt", "wait 5000", "terminate", "wait 2000"}},
        {"time-out after the termination", {W::Event, W::TimedOut, W::TimedOut}, true, -1,
         {"wait -1", "interrupt", "wait 5000", "terminate", "wait 2000"}},
        {"a failed wait counts as a time-out", {W::Failed, W::ChildEnded}, true, -2, {"wait -1", "terminate", "wait 2000"}},
        {"abandoned", {W::Abandoned, W::Abandoned}, true, -1, {"wait -1", "terminate", "wait 2000"}},
        {"other outcome", {W::Other}, true, -1, {"wait -1", " Error : wait on process failed"}},
        {"exit code not readable", {W::ChildEnded}, false, -1,
         {"wait -1", " Error : retrieving exit code of process failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWaits waits;
        waits.outcomes = c.outcomes;
        waits.exitReadable = c.readable;
        // Differs from 0, the loop's own mark for an ended child, so a result of 42 shows that the
        // code was really fetched.
        waits.exitCode = 42;
        EXPECT_EQ(runWaitLoop(waits, LauncherTimes{}), c.result);
        EXPECT_EQ(waits.log, c.log);
    }
}

} // namespace
