// The hold of a folder for one kind of work, taken by processes of their own: a second run refused
// (told the holder's process) or waiting for its turn, a killed holder, other kinds of work beside a
// hold, a folder without write access, two accounts (when the tests run as root, which gives the
// processes ids of their own; else those rows are skipped), and what may stand in the lock file's
// place.
#include "testsupport.h"

#include <qvplatform/folderhold.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

namespace {

using qvptest::ScopedCwd;
using qvptest::ScopedEnv;
using qvptest::TempDir;
using qvp::FolderHold;
using qvp::FolderWork;
using qvp::WhenHeld;
using Outcome = qvp::FolderHold::Outcome;

// An account of the station: the test's own (when it is not root), else ids of their own that
// share one group, so that the system checks their access as it does for real accounts.
struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    bool own = true; // the test's own process identity: nothing is changed
};

struct Said {
    bool given = false; // the process told its outcome
    Outcome outcome = Outcome::Failed;
    long holder = 0;
    std::string reason;
};

// Whether the system lists a flock() request of `pid` that still waits.
bool waitsForALock(pid_t pid)
{
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks)
        return false;
    char line[256];
    bool waiting = false;
    while (!waiting && std::fgets(line, sizeof line, locks)) {
        long holder = 0;
        char kind[16] = {};
        waiting = std::sscanf(line, "%*[^:]: -> %15s %*s %*s %ld", kind, &holder) == 2 &&
                  std::string(kind) == "FLOCK" && holder == pid;
    }
    std::fclose(locks);
    return waiting;
}

// A process that takes the hold of a folder as `who` and keeps it until told to go, or is killed.
class Taker {
public:
    Taker(const Account& who, const std::string& folder, FolderWork work, WhenHeld policy)
    {
        int told[2], go[2];
        if (::pipe2(told, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only its own ends of its own pipes: an end of another taker's pipe kept open here
            // would keep that taker from ever being told to go.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != told[1] && fd != go[0])
                    ::close(fd);
            if (!who.own && (::setgroups(1, &who.gid) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0))
                ::_exit(126);
            FolderHold hold;
            // A waiting run tells whom it waits for on a line of its own, before its outcome.
            const Outcome outcome = hold.take(folder, work, policy, [&told](long holder) {
                const std::string line = "W " + std::to_string(holder) + "\n";
                if (::write(told[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    ::_exit(125);
            });
            const std::string line = std::to_string(static_cast<int>(outcome)) + " " +
                                     std::to_string(hold.holder()) + " " + hold.reason() + "\n";
            if (::write(told[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                ::_exit(125);
            char c;
            while (::read(go[0], &c, 1) != 0) {
            }
            hold.release();
            ::_exit(0);
        }
        ::close(told[1]);
        ::close(go[0]);
        told_ = told[0];
        go_ = go[1];
    }
    ~Taker()
    {
        if (pid_ > 0)
            kill();
        if (told_ >= 0)
            ::close(told_);
    }
    Taker(const Taker&) = delete;
    Taker& operator=(const Taker&) = delete;

    pid_t pid() const { return pid_; }

    // What the process said it got, once it said it.
    Said said()
    {
        std::string text = nextLine();
        while (text.rfind("W ", 0) == 0) {
            ++waitNotices_;
            waitedFor_ = std::strtol(text.c_str() + 2, nullptr, 10);
            text = nextLine();
        }
        Said s;
        std::istringstream line(text);
        int outcome = -1;
        if (line >> outcome >> s.holder) {
            s.given = true;
            s.outcome = static_cast<Outcome>(outcome);
            std::getline(line >> std::ws, s.reason);
        }
        return s;
    }

    // Whether the process waits for the hold, as the system lists it; false once it told an
    // outcome (it did not wait) or nothing was seen for a minute. A line that tells whom it waits
    // for is read on the way.
    bool seenWaiting()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < giveUp) {
            if (waitsForALock(pid_))
                return true;
            if (told())
                return false;
            ::sched_yield();
        }
        return false;
    }

    // Whether the process has told its outcome, not yet read (without waiting for it). Lines that
    // tell whom it waits for are read on the way.
    bool told()
    {
        pollfd told{told_, POLLIN, 0};
        if (::poll(&told, 1, 0) > 0) {
            char buffer[256];
            const ssize_t n = ::read(told_, buffer, sizeof buffer);
            if (n > 0)
                lines_.append(buffer, static_cast<std::size_t>(n));
        }
        while (lines_.rfind("W ", 0) == 0 && lines_.find('\n') != std::string::npos) {
            const std::string notice = nextLine();
            ++waitNotices_;
            waitedFor_ = std::strtol(notice.c_str() + 2, nullptr, 10);
        }
        return !lines_.empty() && lines_.rfind("W ", 0) != 0;
    }

    // How often the process said it waits, and for whom it said so last.
    int waitNotices() const { return waitNotices_; }
    long waitedFor() const { return waitedFor_; }

    // Lets the process give the hold up and end.
    int finish()
    {
        ::close(go_);
        go_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void kill()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        if (go_ >= 0)
            ::close(go_);
        go_ = -1;
    }

private:
    // The next line the process told, waited for; empty once it ended without one.
    std::string nextLine()
    {
        char buffer[256];
        ssize_t n;
        while (lines_.find('\n') == std::string::npos && (n = ::read(told_, buffer, sizeof buffer)) != 0)
            if (n > 0)
                lines_.append(buffer, static_cast<std::size_t>(n));
        const std::size_t end = lines_.find('\n');
        std::string line = lines_.substr(0, end);
        lines_.erase(0, end == std::string::npos ? end : end + 1);
        return line;
    }

    pid_t pid_ = -1;
    int told_ = -1;
    int go_ = -1;
    std::string lines_;
    int waitNotices_ = 0;
    long waitedFor_ = 0;
};

// What stands in the folder before the takers come.
enum class Before { Nothing, KilledHolder, Link, Fifo, NoFolder };
// What the second taker gets while the first one holds the folder.
enum class Gets { Held, Busy, Waits, NoFolder, NotAFile, Failed };

struct Take {
    char who; // 'A' or 'B'
    FolderWork work;
    WhenHeld policy;
};

struct HoldCase {
    const char* name;
    bool twoAccounts;         // needs two accounts (root)
    Before before;            // KilledHolder: A held the folder for the second's work and was killed
    mode_t mode;              // the folder's mode once `before` is done
    std::optional<Take> first; // holds the folder while the second tries
    Take second;
    Gets gets;
    const char* reason; // a text of the second's reason
};

constexpr mode_t kShared = 0770; // the folder of A and of the group of A and B

const HoldCase kCases[] = {
    {"a second board run is refused and told the holder", false, Before::Nothing, kShared,
     Take{'A', FolderWork::BoardRun, WhenHeld::Refuse}, {'A', FolderWork::BoardRun, WhenHeld::Refuse}, Gets::Busy,
     "held by process"},
    {"a second INI write waits for its turn", false, Before::Nothing, kShared,
     Take{'A', FolderWork::ProfileWrite, WhenHeld::Wait}, {'A', FolderWork::ProfileWrite, WhenHeld::Wait}, Gets::Waits,
     ""},
    {"a second conversion waits for its turn", false, Before::Nothing, kShared,
     Take{'A', FolderWork::NetlistConversion, WhenHeld::Wait}, {'A', FolderWork::NetlistConversion, WhenHeld::Wait},
     Gets::Waits, ""},
    {"a killed holder leaves the folder to the next run", false, Before::KilledHolder, kShared, std::nullopt,
     {'A', FolderWork::BoardRun, WhenHeld::Refuse}, Gets::Held, ""},
    {"an INI write is not kept back by a board run", false, Before::Nothing, kShared,
     Take{'A', FolderWork::BoardRun, WhenHeld::Wait}, {'A', FolderWork::ProfileWrite, WhenHeld::Refuse}, Gets::Held,
     ""},
    {"a board run is not refused for a conversion", false, Before::Nothing, kShared,
     Take{'A', FolderWork::NetlistConversion, WhenHeld::Wait}, {'A', FolderWork::BoardRun, WhenHeld::Refuse},
     Gets::Held, ""},
    {"another account is refused and told the holder", true, Before::Nothing, kShared,
     Take{'A', FolderWork::BoardRun, WhenHeld::Refuse}, {'B', FolderWork::BoardRun, WhenHeld::Refuse}, Gets::Busy,
     "held by process"},
    {"another account waits for its turn", true, Before::Nothing, kShared,
     Take{'A', FolderWork::BoardRun, WhenHeld::Wait}, {'B', FolderWork::BoardRun, WhenHeld::Wait}, Gets::Waits, ""},
    {"without write access the lock file there is held, its holder told", false, Before::KilledHolder, 0555,
     Take{'B', FolderWork::BoardRun, WhenHeld::Refuse}, {'A', FolderWork::BoardRun, WhenHeld::Refuse}, Gets::Busy,
     "held by process"},
    {"without write access and no lock file the hold cannot be taken", false, Before::Nothing, 0555, std::nullopt,
     {'A', FolderWork::BoardRun, WhenHeld::Refuse}, Gets::Failed, "Permission denied"},
    {"a link in the lock file's place holds nothing", false, Before::Link, kShared, std::nullopt,
     {'A', FolderWork::ProfileWrite, WhenHeld::Wait}, Gets::NotAFile, "is not a regular file"},
    {"a FIFO in the lock file's place holds nothing and is not waited for", false, Before::Fifo, kShared,
     std::nullopt, {'A', FolderWork::BoardRun, WhenHeld::Wait}, Gets::NotAFile, "is not a regular file"},
    {"no folder, nothing to hold", false, Before::NoFolder, kShared, std::nullopt,
     {'A', FolderWork::BoardRun, WhenHeld::Refuse}, Gets::NoFolder, "No such file or directory"},
};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }

class FolderHoldTest : public ::testing::TestWithParam<HoldCase> {
protected:
    void SetUp() override
    {
        root_ = ::geteuid() == 0;
        if (GetParam().twoAccounts && !root_)
            GTEST_SKIP() << "processes of two accounts are made only by root";
        if (root_) {
            a_ = {4242, 4242, false};
            b_ = {4243, 4242, false};
        } else {
            a_ = b_ = {::geteuid(), ::getegid(), true};
        }
        ASSERT_EQ(::chmod(base_.path().c_str(), 0755), 0);
        folder_ = base_.file("work");
        if (GetParam().before != Before::NoFolder) {
            ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
            if (root_) {
                ASSERT_EQ(::chown(folder_.c_str(), a_.uid, a_.gid), 0);
            }
            ASSERT_EQ(::chmod(folder_.c_str(), kShared), 0);
        }
    }
    void TearDown() override
    {
        // The folder's own mode back, so that it can be removed.
        ::chmod(folder_.c_str(), 0700);
    }

    const Account& account(char who) const { return who == 'A' ? a_ : b_; }

    TempDir base_;
    std::string folder_;
    Account a_, b_;
    bool root_ = false;
};

TEST_P(FolderHoldTest, Takes)
{
    const HoldCase& c = GetParam();
    const std::string lock = qvp::folderHoldFile(folder_, c.second.work);
    switch (c.before) {
    case Before::KilledHolder: {
        Taker killed(a_, folder_, c.second.work, WhenHeld::Refuse);
        ASSERT_EQ(killed.said().outcome, Outcome::Held);
        killed.kill();
        ASSERT_TRUE(std::filesystem::exists(lock)) << "the killed holder's lock file stays";
        // Where the folder may not be written, neither may the file (as another account's).
        if ((c.mode & 0222) == 0) {
            ASSERT_EQ(::chmod(lock.c_str(), 0444), 0);
        }
        break;
    }
    case Before::Link:
        ASSERT_EQ(::symlink(base_.file("elsewhere").c_str(), lock.c_str()), 0);
        break;
    case Before::Fifo:
        ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0);
        break;
    case Before::Nothing:
    case Before::NoFolder:
        break;
    }
    if (c.before != Before::NoFolder) {
        ASSERT_EQ(::chmod(folder_.c_str(), c.mode), 0);
    }

    std::optional<Taker> first;
    if (c.first) {
        first.emplace(account(c.first->who), folder_, c.first->work, c.first->policy);
        ASSERT_EQ(first->said().outcome, Outcome::Held);
    }
    Taker second(account(c.second.who), folder_, c.second.work, c.second.policy);
    if (c.gets == Gets::Waits) {
        ASSERT_TRUE(second.seenWaiting()) << "the second run waits while the first holds the folder";
        const pid_t holder = first->pid();
        EXPECT_EQ(first->finish(), 0);
        const Said after = second.said();
        EXPECT_EQ(after.outcome, Outcome::Held) << after.reason;
        EXPECT_EQ(second.waitNotices(), 1) << "a waiting run says once whom it waits for";
        EXPECT_EQ(second.waitedFor(), holder);
        EXPECT_EQ(second.finish(), 0);
    } else {
        const Said said = second.said();
        ASSERT_TRUE(said.given);
        const Outcome expected = c.gets == Gets::Held       ? Outcome::Held
                                 : c.gets == Gets::Busy     ? Outcome::Busy
                                 : c.gets == Gets::NoFolder ? Outcome::NoFolder
                                 : c.gets == Gets::NotAFile ? Outcome::NotAFile
                                                            : Outcome::Failed;
        EXPECT_EQ(said.outcome, expected) << said.reason;
        EXPECT_NE(said.reason.find(c.reason), std::string::npos) << said.reason;
        if (c.gets == Gets::Busy) {
            EXPECT_EQ(said.holder, first->pid()) << "the refusal names the holder's process";
            EXPECT_NE(said.reason.find(std::to_string(first->pid())), std::string::npos) << said.reason;
        }
        EXPECT_EQ(second.finish(), 0);
        // Once the holder is gone, the refused run takes the folder.
        if (first) {
            EXPECT_EQ(first->finish(), 0);
            if (c.gets == Gets::Busy) {
                Taker again(account(c.second.who), folder_, c.second.work, WhenHeld::Refuse);
                EXPECT_EQ(again.said().outcome, Outcome::Held);
                EXPECT_EQ(again.finish(), 0);
            }
        }
    }
    // A run that ended leaves the folder as it found it where it may write there.
    if (c.before == Before::Nothing && c.mode == kShared) {
        EXPECT_FALSE(std::filesystem::exists(lock)) << lock;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderHoldTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HoldCase>& info) {
                             std::string name;
                             bool upper = true;
                             for (const char* p = info.param.name; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
                                     upper = false;
                                 } else {
                                     upper = true;
                                 }
                             }
                             return name;
                         });

// Two runs wait while a third holds the folder; the holder ends, one waiter takes the folder, and a
// newcomer comes while the other still waits: at no time do two runs hold the folder (a waiter
// granted the lock on the file its holder removed must take the name afresh, not hold the old file).
TEST(FolderHoldTurns, TwoWaitersAndANewcomerNeverHoldTogether)
{
    TempDir base;
    const std::string folder = base.folder("work");
    const Account self{::geteuid(), ::getegid(), true};
    Taker holder(self, folder, FolderWork::BoardRun, WhenHeld::Wait);
    ASSERT_EQ(holder.said().outcome, Outcome::Held);
    Taker one(self, folder, FolderWork::BoardRun, WhenHeld::Wait);
    Taker two(self, folder, FolderWork::BoardRun, WhenHeld::Wait);
    ASSERT_TRUE(one.seenWaiting());
    ASSERT_TRUE(two.seenWaiting());
    EXPECT_EQ(holder.finish(), 0);
    // One of the two takes the folder; the other waits on.
    Taker* taken = nullptr;
    Taker* waiting = nullptr;
    while (!taken) {
        if (one.told()) {
            taken = &one;
            waiting = &two;
        } else if (two.told()) {
            taken = &two;
            waiting = &one;
        } else {
            ::sched_yield();
        }
    }
    ASSERT_EQ(taken->said().outcome, Outcome::Held);
    Taker newcomer(self, folder, FolderWork::BoardRun, WhenHeld::Refuse);
    const Said late = newcomer.said();
    EXPECT_EQ(late.outcome, Outcome::Busy) << "a newcomer holds the folder beside the waiter that took it";
    EXPECT_EQ(late.holder, taken->pid());
    EXPECT_EQ(newcomer.finish(), 0);
    EXPECT_TRUE(waiting->seenWaiting()) << "the other waiter holds the folder beside the first";
    EXPECT_EQ(taken->finish(), 0);
    EXPECT_EQ(waiting->said().outcome, Outcome::Held);
    EXPECT_EQ(waiting->finish(), 0);
}

// A run started in a folder that was removed (a terminal left in a project folder deleted or
// unpacked again): stat(".") still answers there, but no lock file can be made. Waiting or not, the
// run is refused at once, told the folder by its former name.
TEST(FolderHoldRemoved, ARunInARemovedFolderIsRefusedNamingIt)
{
    TempDir base;
    const std::string folder = base.folder("project");
    ASSERT_EQ(::symlink(folder.c_str(), base.file("link").c_str()), 0);
    const struct {
        const char* given; // the folder as the caller names it
        std::optional<std::string> pwd;
        std::string named; // the folder the refusal names
    } cases[] = {
        {"", std::nullopt, folder},
        {".", folder, folder},
        {"", base.file("link"), base.file("link")}, // the shell's name, through a link
        {"", base.path(), folder},                  // a $PWD of another folder that is there is not taken
    };
    // A run that waited for ever here would end the test in place of a verdict.
    ::alarm(60);
    // Every kind of work: board runs, INI writes and conversions (the last two wait).
    const std::pair<FolderWork, WhenHeld> takes[] = {
        {FolderWork::BoardRun, WhenHeld::Wait},          {FolderWork::BoardRun, WhenHeld::Refuse},
        {FolderWork::ProfileWrite, WhenHeld::Wait},      {FolderWork::NetlistConversion, WhenHeld::Wait},
    };
    for (const auto& c : cases) {
        for (const auto& [work, policy] : takes) {
            SCOPED_TRACE(std::string("'") + c.given + "', PWD " + c.pwd.value_or("unset") + ", work " +
                         std::to_string(static_cast<int>(work)));
            std::filesystem::create_directories(folder);
            ScopedCwd inside(folder);
            ScopedEnv pwd("PWD", c.pwd);
            ASSERT_EQ(::rmdir(folder.c_str()), 0);
            FolderHold hold;
            bool told = false;
            EXPECT_EQ(hold.take(c.given, work, policy, [&told](long) { told = true; }), Outcome::NoFolder);
            EXPECT_EQ(hold.reason(), "the folder " + c.named + " was removed");
            EXPECT_FALSE(told) << "nobody holds a removed folder to be waited for";
            EXPECT_FALSE(hold.held());
        }
    }
    ::alarm(0);
}

} // namespace
