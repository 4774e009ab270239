// One test station, two accounts: A and B, both in one group, run the suite's programs in folders
// they share, as engineers at one station do. The accounts are real local accounts, made by the
// test when it runs as root and removed at its end; without root the tests are skipped.
//
// - The programmer's folder hold holds between the accounts: while A's run holds a folder (held
//   inside a call of the scan library by its call log, a FIFO), B's run there is refused naming A's
//   process; a folder where B can take no hold refuses B's run with the reason.
// - What B plants in a shared folder changes nothing of A's: a link at A's output name in a sticky
//   folder is not followed (A's run is refused, the file the link names stays; svfplay's error file
//   too, refused with the reason, and a stop by a signal leaves the file behind it); a rule-named
//   temporary folder that B keeps swapping with a link to A's folder never makes A's clean-up of
//   left temporaries remove A's files; and a dead rule-named file of B's in a plain shared folder
//   is left to B.
#include <qvplatform/writefile.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/fs.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kBin = QV_BIN_DIR;
const std::string kSource = QV_SOURCE_DIR "/../..";

struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A started program: its process id and the read end of its merged output.
struct Started {
    pid_t pid = -1;
    int output = -1;
};

// Starts `argv` in `folder` as `who` (null: root), with a small environment of its own.
Started start(const Account* who, const std::vector<std::string>& argv, const std::string& folder,
              const std::map<std::string, std::string>& extra = {})
{
    std::vector<std::string> environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/nonexistent", "LC_ALL=C"};
    if (const char* data = std::getenv("QV_SHARED_DATA_DIR"))
        environment.push_back(std::string("QV_SHARED_DATA_DIR=") + data);
    for (const auto& [name, value] : extra)
        environment.push_back(name + "=" + value);
    std::vector<char*> args, env;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe[1], 1);
        ::dup2(pipe[1], 2);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        if (who && (::setgroups(1, &who->gid) != 0 || ::setgid(who->gid) != 0 || ::setuid(who->uid) != 0))
            ::_exit(126);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    return {pid, pipe[0]};
}

struct Ran {
    int code = -1;
    std::string output;
};

Ran finish(Started started)
{
    Ran r;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(started.output, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            r.output.append(buffer, static_cast<size_t>(n));
    ::close(started.output);
    int status = 0;
    if (started.pid > 0 && ::waitpid(started.pid, &status, 0) == started.pid && WIFEXITED(status))
        r.code = WEXITSTATUS(status);
    return r;
}

Ran run(const Account* who, const std::vector<std::string>& argv, const std::string& folder,
        const std::map<std::string, std::string>& extra = {})
{
    return finish(start(who, argv, folder, extra));
}

// Runs `work` in a child process as `who` (no program started): what another account does by hand.
pid_t as(const Account& who, const std::function<void()>& work, bool wait = true)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(1, &who.gid) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0)
            ::_exit(126);
        work();
        ::_exit(0);
    }
    if (wait) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return pid;
}

// Whether the process holds a flock() on some file, as the system lists it.
bool holdsAFileLock(pid_t pid)
{
    std::istringstream locks(readFile("/proc/locks"));
    std::string line;
    while (std::getline(locks, line))
        if (line.find(" FLOCK ") != std::string::npos && line.find(" " + std::to_string(pid) + " ") != std::string::npos)
            return true;
    return false;
}

class Station : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "two real accounts are made only by root: run as root to test them";
        const std::string tag = "qvt" + std::to_string(::getpid());
        group_ = tag + "g";
        ASSERT_EQ(run(nullptr, {"/usr/sbin/groupadd", group_}, "/").code, 0);
        for (Account* account : {&a_, &b_}) {
            account->name = tag + (account == &a_ ? "a" : "b");
            const Ran added = run(nullptr,
                                  {"/usr/sbin/useradd", "-M", "-N", "-g", group_, "-d", "/nonexistent", "-s",
                                   "/usr/sbin/nologin", account->name},
                                  "/");
            ASSERT_EQ(added.code, 0) << added.output;
            made_.push_back(account->name);
            const passwd* entry = ::getpwnam(account->name.c_str());
            ASSERT_NE(entry, nullptr);
            account->uid = entry->pw_uid;
            account->gid = entry->pw_gid;
        }
        std::string pattern = "/tmp/qv_accounts_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        ASSERT_EQ(::chmod(base_.c_str(), 0755), 0);
    }

    void TearDown() override
    {
        // A run the test held and could not let go (a failed check midway) ends here.
        for (const pid_t pid : started_)
            if (::waitpid(pid, nullptr, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        if (!base_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(base_, ignored);
        }
        for (const std::string& name : made_)
            run(nullptr, {"/usr/sbin/userdel", name}, "/");
        if (!group_.empty())
            run(nullptr, {"/usr/sbin/groupdel", group_}, "/");
    }

    // A folder under the test's own, with its owner and mode.
    std::string folder(const std::string& name, const Account* owner, mode_t mode)
    {
        const std::string path = base_ + "/" + name;
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
        EXPECT_EQ(::chown(path.c_str(), owner ? owner->uid : 0, owner ? owner->gid : a_.gid), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    // A file of `owner` (root when null) that everybody may read.
    void file(const std::string& path, const std::string& text, const Account* owner = nullptr)
    {
        writeFile(path, text);
        EXPECT_EQ(::chmod(path.c_str(), 0644), 0);
        if (owner) {
            EXPECT_EQ(::chown(path.c_str(), owner->uid, owner->gid), 0);
        }
    }

    // The programmer's run of the README: one device, an IDCODE check.
    void programmerFiles(const std::string& where, const Account* owner = nullptr)
    {
        file(where + "/stm32.board",
             "board stm32\ntap 1\n  device U1 ${QV_SHARED_DATA_DIR}/bsdl/STM32L431_433_443_LQFP64.bsdl\n", owner);
        file(where + "/prog.svf", readFile(kSource + "/programmer/tests/data/idcode.svf"), owner);
    }

    Account a_, b_;
    std::vector<pid_t> started_;
    std::string group_, base_;
    std::vector<std::string> made_;
};

const std::vector<std::string> kProgrammerRun = {kBin + "/yostrel_64", "-h", "-iboardsim", "-astm32.board", "-dsvf",
                                                 "prog"};

TEST_F(Station, TheFolderHoldHoldsBetweenAccounts)
{
    const std::string shared = folder("shared", nullptr, 0777);
    programmerFiles(shared);
    const std::string calls = base_ + "/calls";
    ASSERT_EQ(::mkfifo(calls.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(calls.c_str(), 0666), 0);

    // A's run, held inside its first call into the scan library (the call log's open waits for a
    // reader), holds the folder.
    Started held = start(&a_, kProgrammerRun, shared, {{"PIRREL_CALL_LOG", calls}});
    ASSERT_GT(held.pid, 0);
    started_.push_back(held.pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool holding = false;
    while (!(holding = holdsAFileLock(held.pid)) && std::chrono::steady_clock::now() < deadline &&
           ::waitpid(held.pid, nullptr, WNOHANG) == 0)
        std::this_thread::yield();
    ASSERT_TRUE(holding) << "A's run never held the folder";
    struct stat lock {};
    ASSERT_EQ(::stat((shared + "/error.err.lock").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_uid, a_.uid);
    EXPECT_EQ(lock.st_mode & 0044, 0044u) << "every account of the folder can open the lock";

    // B's run in the same folder is refused, naming A's run; nothing of A's is touched.
    const Ran refused = run(&b_, kProgrammerRun, shared);
    EXPECT_EQ(refused.code, 2) << refused.output;
    EXPECT_NE(refused.output.find("Another run (process " + std::to_string(held.pid) + ") is using the folder " + shared),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("STATUS"), std::string::npos) << refused.output;

    // A's run goes on and reports its own board: the call log is read (the FIFO kept open for
    // writing too, so that each of the log's opens finds a reader) until the run has ended.
    const int reader = ::open(calls.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    for (;;) {
        char buffer[65536];
        while (::read(reader, buffer, sizeof buffer) > 0) {
        }
        siginfo_t ended {};
        if (::waitid(P_PID, static_cast<id_t>(held.pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0)
            break;
        pollfd ready{reader, POLLIN, 0};
        ::poll(&ready, 1, 100);
    }
    ::close(reader);
    const Ran own = finish(held);
    EXPECT_EQ(own.code, 0) << own.output;
    EXPECT_NE(own.output.find("report of prog: STATUS PASS"), std::string::npos) << own.output;

    // Free again, the folder is B's to hold: its run replaces A's outputs.
    const Ran after = run(&b_, kProgrammerRun, shared);
    EXPECT_EQ(after.code, 0) << after.output;
    EXPECT_NE(after.output.find("report of prog: STATUS PASS"), std::string::npos) << after.output;

    // A folder where B can make no lock (A's own): the hold can be neither taken nor tested.
    const std::string mine = folder("a", &a_, 0755);
    programmerFiles(mine, &a_);
    const Ran unheld = run(&b_, kProgrammerRun, mine);
    EXPECT_EQ(unheld.code, 2) << unheld.output;
    EXPECT_NE(unheld.output.find("The folder " + mine + " cannot be held for this run"), std::string::npos)
        << unheld.output;
    EXPECT_NE(unheld.output.find("Permission denied"), std::string::npos) << unheld.output;
    EXPECT_FALSE(std::filesystem::exists(mine + "/error.err"));
}

TEST_F(Station, PlantsOfAnotherAccountChangeNothingOfTheOthers)
{
    // A's project folder and a sticky folder that every account writes (as /tmp).
    const std::string project = folder("a", &a_, 0755);
    const std::string shared = folder("tmp", nullptr, 01777);
    file(project + "/in.net", readFile(kSource + "/cad/netconv/tests/data/demo_version_e.net"), &a_);
    std::map<std::string, std::string> files;
    for (int i = 0; i < 12; ++i)
        files["f" + std::to_string(i) + ".gen"] = "A's file " + std::to_string(i) + "\n";
    files["keep.gen"] = "A's design\n";
    for (const auto& [name, text] : files)
        file(project + "/" + name, text, &a_);
    const auto vorsel = [&](const std::string& output) {
        return run(&a_, {kBin + "/vorsel", "-h", "-o", output, "in.net"}, project);
    };

    // B's link at A's output name: A's run is refused and writes nothing through it.
    const std::string planted = shared + "/out2.kxl";
    as(b_, [&] { [[maybe_unused]] const int made = ::symlink((project + "/keep.gen").c_str(), planted.c_str()); });
    ASSERT_TRUE(std::filesystem::is_symlink(planted));
    const Ran refused = vorsel(planted);
    EXPECT_NE(refused.code, 0) << refused.output;
    EXPECT_NE(refused.output.find(planted), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("not followed"), std::string::npos) << refused.output;
    EXPECT_EQ(readFile(project + "/keep.gen"), "A's design\n");
    EXPECT_TRUE(std::filesystem::is_symlink(planted));

    // B's rule-named temporary folder of a dead run of this machine, which B keeps swapping with a
    // link to A's project folder while A's runs clean up what dead runs left beside their output.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string left = shared + "/.out.kxl." + std::to_string(ended) + "." + qvp::temporaryMachine() + ".0123456789abcdef";
    const std::string swap = shared + "/swap";
    as(b_, [&] {
        [[maybe_unused]] int ok = ::mkdir(left.c_str(), 0755);
        writeFile(left + "/B's", "B's file\n");
        ok = ::symlink(project.c_str(), swap.c_str());
    });
    const pid_t swapper = as(
        b_,
        [&] {
            for (;;)
                ::syscall(SYS_renameat2, AT_FDCWD, left.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
        },
        false);
    started_.push_back(swapper);
    for (int round = 0; round < 12; ++round) {
        const Ran made = vorsel(shared + "/out.kxl");
        EXPECT_EQ(made.code, 0) << made.output;
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);

    // In a plain folder that every account writes, a dead rule-named file of B's beside A's output
    // is B's: A's run leaves it (A could remove it there, but it is not A's).
    const std::string plain = folder("plain", nullptr, 0777);
    const std::string bs = plain + "/.out.kxl." + std::to_string(ended) + "." + qvp::temporaryMachine() + ".00000000000000bb";
    as(b_, [&] { writeFile(bs, "B's\n"); });
    const Ran beside = vorsel(plain + "/out.kxl");
    EXPECT_EQ(beside.code, 0) << beside.output;
    EXPECT_EQ(readFile(bs), "B's\n");

    for (const auto& [name, text] : files)
        EXPECT_EQ(readFile(project + "/" + name), text) << name << " of A's project";
    EXPECT_TRUE(std::filesystem::exists(project + "/in.net"));
    const std::string folderNow = std::filesystem::is_symlink(left) ? swap : left;
    EXPECT_EQ(readFile(folderNow + "/B's"), "B's file\n") << "B's planted folder is B's";
    EXPECT_TRUE(std::filesystem::is_symlink(folderNow == left ? swap : left));
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    EXPECT_GT(std::filesystem::file_size(shared + "/out.kxl"), 0u);
}

// B's link at the name of A's error file in a sticky folder: svfplay refuses it with the reason,
// before the board is opened, and a stop by a signal never removes the file the link names.
TEST_F(Station, SvfplayNeverTakesAnotherAccountsLinkAsItsErrorFile)
{
    const std::string project = folder("a", &a_, 0755);
    const std::string shared = folder("tmp", nullptr, 01777);
    file(project + "/good.svf", readFile(kSource + "/engines/svf/tests/data/idcode.svf"), &a_);
    std::string text = "SIR 14 TDI (3FFF);\n";
    for (int i = 0; i < 5000; ++i)
        text += "SDR 3 TDI (0) TDO (0);\n";
    file(project + "/long.svf", text, &a_);
    // A's own error file of a passing run, which B's link names.
    const Ran passed = run(&a_, {kBin + "/svfplay", "good.svf", "mine.err"}, project);
    ASSERT_EQ(passed.code, 0) << passed.output;
    const std::string mine = readFile(project + "/mine.err");
    ASSERT_NE(mine.find("END_ERRORS"), std::string::npos) << mine;
    const std::string planted = shared + "/my.err";
    as(b_, [&] { [[maybe_unused]] const int made = ::symlink((project + "/mine.err").c_str(), planted.c_str()); });
    ASSERT_TRUE(std::filesystem::is_symlink(planted));

    const Ran refused = run(&a_, {kBin + "/svfplay", "good.svf", planted}, project);
    EXPECT_EQ(refused.code, 2) << refused.output;
    EXPECT_NE(refused.output.find("Error: Unable to open file '" + planted + "': a link of another user in a shared folder (" +
                                  planted + "), not followed"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("passed"), std::string::npos) << refused.output;

    // A run with the link that a signal stops once it plays (when it plays at all).
    const std::string calls = base_ + "/calls";
    ASSERT_EQ(::mkfifo(calls.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(calls.c_str(), 0666), 0);
    const int reader = ::open(calls.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    Started playing = start(&a_, {kBin + "/svfplay", "long.svf", planted}, project, {{"PIRREL_CALL_LOG", calls}});
    ASSERT_GT(playing.pid, 0);
    started_.push_back(playing.pid);
    std::string logged;
    bool stopped = false;
    for (;;) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            logged.append(buffer, static_cast<size_t>(n));
        if (!stopped && logged.find("open_sfl") != std::string::npos)
            stopped = ::kill(playing.pid, SIGTERM) == 0;
        siginfo_t ended {};
        if (::waitid(P_PID, static_cast<id_t>(playing.pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0)
            break;
        pollfd ready{reader, POLLIN, 0};
        ::poll(&ready, 1, 100);
    }
    ::close(reader);
    const Ran ended = finish(playing);
    EXPECT_NE(ended.code, 0) << ended.output;
    EXPECT_EQ(readFile(project + "/mine.err"), mine) << ended.output;
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
}

} // namespace
