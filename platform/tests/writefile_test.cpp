#include "testsupport.h"

#include <qvplatform/filesizelimit.h>
#include <qvplatform/library.h>
#include <qvplatform/paths.h>
#include <qvplatform/stopcleanup.h>
#include <qvplatform/writefile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <utility>

namespace {

using qvptest::readFile;
using qvptest::TempDir;
using qvptest::writeFile;

std::set<std::string> entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(WriteFileWhole, ReplacesAFileKeepingItsPermissionsAndCreatesANewOne)
{
    TempDir dir;
    const std::string old = dir.file("old.txt"), fresh = dir.file("new.txt");
    writeFile(old, "previous");
    ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
    EXPECT_TRUE(qvp::writeFileWhole(old, "replaced"));
    EXPECT_TRUE(qvp::writeFileWhole(fresh, "created"));
    EXPECT_EQ(readFile(old), "replaced");
    EXPECT_EQ(readFile(fresh), "created");
    EXPECT_EQ(modeOf(old), 0640u);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(modeOf(fresh), 0666u & ~mask); // as any new file, not the private mode of a temporary
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"new.txt", "old.txt"}));
}

// A file-size limit stands for a full disk: the write comes up short, the old file stays whole.
TEST(WriteFileWhole, ShortWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    TempDir dir;
    const std::string path = dir.file("data.bin");
    writeFile(path, "previous");
    std::string reason;
    bool saved = true;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &before), 0);
    {
        const qvp::FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.set());
        saved = qvp::writeFileWhole(path, std::string(4000, 'y'), &reason);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(readFile(path), "previous");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"data.bin"});
    // The limit and the signal are given back: the same write now goes through.
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_TRUE(qvp::writeFileWhole(path, std::string(4000, 'y')));
    EXPECT_EQ(readFile(path).size(), 4000u);
}

TEST(WriteFileWhole, RefusesOutputsThatAreNotRegularOrWriteProtected)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo"), folder = dir.folder("folder"), locked = dir.file("locked");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    writeFile(locked, "keep");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{fifo, "not a regular file"}, {folder, "not a regular file"}, {locked, "write-protected"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_FALSE(qvp::writeFileWhole(c.path, "data", &reason)); // a FIFO is never opened: no hang
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(qvp::outputRefusal(c.path), c.reason);
    }
    EXPECT_EQ(readFile(locked), "keep");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"fifo", "folder", "locked"}));
    EXPECT_EQ(qvp::outputRefusal(dir.file("absent")), "");
}

// What a run that could not complete does with an earlier output: a file goes (through a link, the
// file it names, the link stays); what no writer would replace stays.
TEST(RemoveOutput, RemovesOnlyWhatAWriterWouldReplace)
{
    TempDir dir;
    const std::string plain = dir.file("run.err"), named = dir.file("named.err"), link = dir.file("link.err");
    const std::string fifo = dir.file("fifo"), folder = dir.folder("folder"), locked = dir.file("locked");
    writeFile(plain, "STATUS PASS\n");
    writeFile(named, "STATUS PASS\n");
    ASSERT_EQ(::symlink("named.err", link.c_str()), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    writeFile(locked, "keep");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    EXPECT_TRUE(qvp::removeOutput(plain));
    EXPECT_TRUE(qvp::removeOutput(link));
    EXPECT_TRUE(qvp::removeOutput(dir.file("absent")));
    for (const std::string& kept : {fifo, folder, locked})
        EXPECT_FALSE(qvp::removeOutput(kept)) << kept;
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"link.err", "fifo", "folder", "locked"}));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// The start of a run that writes an error file: the earlier one goes, never one that is an input of
// the run under another name (a hard link, a link, ./x).
TEST(RemoveEarlierErrorFile, GoesUnlessItIsAnInput)
{
    TempDir dir;
    const std::string err = dir.file("run.err"), board = dir.file("one.board"), hard = dir.file("hard.err");
    writeFile(err, "STATUS PASS\n");
    writeFile(board, "board b\n");
    ASSERT_EQ(::link(board.c_str(), hard.c_str()), 0);
    EXPECT_TRUE(qvp::removeEarlierErrorFile(err, {board}));
    EXPECT_FALSE(std::filesystem::exists(err));
    EXPECT_FALSE(qvp::removeEarlierErrorFile(hard, {"", board}));
    EXPECT_FALSE(qvp::removeEarlierErrorFile(board, {dir.path() + "/./one.board"}));
    EXPECT_EQ(readFile(board), "board b\n");
    EXPECT_TRUE(qvp::removeEarlierErrorFile(""));
    EXPECT_TRUE(qvp::removeEarlierErrorFile(dir.file("absent.err"), {board}));
}

// An earlier error file that stays says why, in the words every run refuses with; a name given
// twice or a FIFO holds no verdict and is left unsaid for the run's own refusal of such an output.
TEST(RemoveEarlierErrorFile, SaysWhyAnEarlierOneStays)
{
    TempDir dir;
    const std::string locked = dir.file("locked.err"), fifo = dir.file("fifo.err"), board = dir.file("one.board");
    writeFile(locked, "STATUS PASS\n");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    writeFile(board, "board b\n");
    const struct {
        std::string name;
        std::vector<std::string> inputs;
        std::string why;
    } cases[] = {
        {locked, {}, "write-protected"},
        {fifo, {}, ""},
        {board, {board}, ""},
    };
    for (const auto& c : cases) {
        std::string why = "unchanged";
        EXPECT_FALSE(qvp::removeEarlierErrorFile(c.name, c.inputs, &why)) << c.name;
        EXPECT_EQ(why, c.why.empty() ? "unchanged" : c.why) << c.name;
    }
    EXPECT_EQ(readFile(locked), "STATUS PASS\n");
    EXPECT_EQ(qvp::earlierErrorFileRefusal(locked, "write-protected"),
              "The earlier error file " + locked + " cannot be removed (write-protected); the run is refused, so that it is "
              "not read as this run's result");
}

// A writer that names its output by path writes the temporary; the target changes only on commit.
TEST(TemporaryBeside, TakesTheTargetsPlaceOnlyOnCommit)
{
    TempDir dir;
    const std::string target = dir.file("out.rvm");
    writeFile(target, "earlier");
    {
        qvp::TemporaryBeside first(target), second(target);
        ASSERT_TRUE(first.ok()) << first.error();
        ASSERT_TRUE(second.ok()) << second.error();
        EXPECT_NE(first.path(), second.path()); // two runs at once in one folder
        EXPECT_EQ(qvp::folderOf(first.path()), dir.path());
        writeFile(first.path(), "cut");
    } // neither committed
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"out.rvm"});

    qvp::TemporaryBeside out(target);
    ASSERT_TRUE(out.ok());
    writeFile(out.path(), "whole");
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(readFile(target), "whole");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"out.rvm"});

    // A target replaced by a FIFO meanwhile is refused at the commit.
    qvp::TemporaryBeside late(target);
    ASSERT_TRUE(late.ok());
    ASSERT_EQ(::unlink(target.c_str()), 0);
    ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
    std::string reason;
    EXPECT_FALSE(late.commit(&reason));
    EXPECT_EQ(reason, "not a regular file");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"out.rvm"});
}

// The stream's buffered bytes count: a write the disk refuses at the last flush fails the commit
// and keeps the earlier file; a stream never committed leaves it too; a folder is refused at once.
TEST(StreamBeside, TakesTheTargetsPlaceOnlyWhenEveryByteWasWritten)
{
    TempDir dir;
    const std::string target = dir.file("out.dif");
    writeFile(target, "earlier");
    {
        qvp::StreamBeside open(target);
        ASSERT_NE(open.get(), nullptr) << open.error();
        std::fputs("cut", open.get());
    }
    EXPECT_EQ(readFile(target), "earlier");
    {
        const qvp::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.set());
        qvp::StreamBeside full(target);
        ASSERT_NE(full.get(), nullptr) << full.error();
        std::fputs(std::string(1000, 'x').c_str(), full.get()); // stays in the stream's buffer
        std::string reason;
        EXPECT_FALSE(full.commit(&reason));
        EXPECT_FALSE(reason.empty());
    }
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"out.dif"});

    qvp::StreamBeside whole(target);
    ASSERT_NE(whole.get(), nullptr);
    std::fputs("whole", whole.get());
    EXPECT_TRUE(whole.commit());
    EXPECT_EQ(readFile(target), "whole");

    ASSERT_EQ(::mkdir(dir.file("folder.dif").c_str(), 0755), 0);
    qvp::StreamBeside folder(dir.file("folder.dif"));
    EXPECT_EQ(folder.get(), nullptr);
    EXPECT_EQ(folder.error(), "not a regular file");
    EXPECT_FALSE(folder.commit());
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"folder.dif", "out.dif"}));
}

TEST(BackupName, TheFirstCharacterOfTheExtensionBecomesABang)
{
    const std::pair<std::string, std::string> cases[] = {
        {"x5.bsx", "x5.!sx"},       {"dir/infra.brc", "dir/infra.!rc"}, {"a.b/t.evm", "a.b/t.!vm"},
        {"a.b/t", "a.b/t.!"},       {"t.d", "t.!"},                     {"t", "t.!"},
        {"my dir\\x.dpc", "my dir\\x.!pc"},
    };
    for (const auto& [name, backup] : cases)
        EXPECT_EQ(qvp::backupName(name), backup) << name;
}

// A link as the output stays a link: the file it names takes the new bytes and keeps its mode.
TEST(TemporaryBeside, ALinkedOutputReplacesTheFileItNames)
{
    TempDir dir;
    const std::string file = dir.file("v1.vdf"), link = dir.file("current.vdf");
    writeFile(file, "earlier");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("v1.vdf", link.c_str()), 0);
    ASSERT_TRUE(qvp::writeFileWhole(link, "whole"));
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile(file), "whole");
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"current.vdf", "v1.vdf"}));
}

} // namespace

namespace {

// The id of a process that has ended (a child that exited and was reaped).
long endedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<long>(child);
}

} // namespace

// A link that names no file yet: the file is made where the link points (relative links from the
// link's folder, through a chain), the link stays a link, and nothing is made beside the link.
TEST(TemporaryBeside, ADanglingLinkMakesTheFileItNames)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("store").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("store/board.kxl", dir.file("next.kxl").c_str()), 0);
    ASSERT_EQ(::symlink("next.kxl", dir.file("out.kxl").c_str()), 0);
    EXPECT_EQ(qvp::outputFile(dir.file("out.kxl")), dir.file("store/board.kxl"));
    EXPECT_EQ(qvp::outputFile(dir.file("plain.kxl")), dir.file("plain.kxl"));
    ASSERT_TRUE(qvp::writeFileWhole(dir.file("out.kxl"), "whole"));
    EXPECT_EQ(readFile(dir.file("store/board.kxl")), "whole");
    struct stat info {};
    ASSERT_EQ(::lstat(dir.file("out.kxl").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"next.kxl", "out.kxl", "store"}));
    EXPECT_EQ(entries(dir.file("store")), std::set<std::string>{"board.kxl"});
}

// The temporary rule: names carry the process id, the machine and a random part. Only the rule's
// own names of a process that is gone on this machine, or older than any run, are removed (by the
// next writer of the same target or by removeLeftTemporaries); a live one, another machine's, those
// of other targets and names with any other tail (a user's ".out.kxl.999998.txt") stay.
TEST(TemporaryBeside, RemovesOnlyWhatTheRuleMadeForADeadRun)
{
    TempDir dir;
    const std::string me = qvp::temporaryMachine();
    const std::string gone = std::to_string(endedProcessId()), running = std::to_string(::getppid());
    const std::string hex = ".0123456789abcdef";
    const std::set<std::string> kept = {
        ".out.kxl." + running + "." + me + hex,        // a live run
        ".out.kxl." + gone + ".otherstation-1" + hex,   // another machine's, recent
        ".other.kxl." + gone + "." + me + hex,          // another target
        ".out.kxl." + gone + "." + me + ".0123456789abcdeg",
        ".out.kxl." + gone + ".txt",                    // a user's file
        ".out.kxl.999998.txt",
        ".out.kxl." + gone + ".0.0badcafe",             // not the rule's
        "__temp." + running + "." + me + hex + ".tpm"};
    for (const std::string& name : kept)
        writeFile(dir.file(name), "x");
    writeFile(dir.file(".out.kxl." + gone + "." + me + hex), "cut");
    writeFile(dir.file("__temp." + gone + "." + me + hex + ".tpm"), "cut");
    // Another machine's, older than any run.
    const std::string old = dir.file("__temp." + gone + ".otherstation-1" + hex + ".dvm");
    writeFile(old, "cut");
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - qvp::kLeftTemporaryAge - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
    ASSERT_EQ(::mkdir(dir.file("__temp." + gone + "." + me + hex).c_str(), 0755), 0);
    writeFile(dir.file("__temp." + gone + "." + me + hex + "/inner"), "cut");

    ASSERT_TRUE(qvp::writeFileWhole(dir.file("out.kxl"), "whole"));
    qvp::removeLeftTemporaries(dir.path(), "__temp.");
    std::set<std::string> expected = kept;
    expected.insert("out.kxl");
    EXPECT_EQ(entries(dir.path()), expected);
    EXPECT_FALSE(qvp::processIsRunning(std::stol(gone)));
    EXPECT_TRUE(qvp::processIsRunning(::getpid()));
}

// In a folder that others write too, a dead rule-named entry may be another user's plant: only the
// running user's entries are removed, a rule-named link is removed as a name and never followed,
// and inside a left folder only the user's own files go. (Owners other than the running user need
// root to be made.)
TEST(TemporaryBeside, RemovesOnlyTheRunningUsersLeftTemporaries)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of another owner are made only by root";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    const std::string me = qvp::temporaryMachine();
    const std::string gone = std::to_string(endedProcessId());
    const std::string hex = ".0123456789abcdef", other = ".fedcba9876543210", third = ".00000000000000aa";
    const uid_t stranger = 4242;
    // The user's project folder, and a rule-named link to it.
    const std::string project = dir.folder("project");
    writeFile(project + "/keep.gen", "the user's");
    ASSERT_EQ(::symlink(project.c_str(), dir.file(".out.kxl." + gone + "." + me + hex).c_str()), 0);
    // Another user's rule-named folder and file.
    const std::string planted = dir.file(".out.kxl." + gone + "." + me + other);
    ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
    writeFile(planted + "/theirs", "x");
    ASSERT_EQ(::chown(planted.c_str(), stranger, stranger), 0);
    const std::string plantedFile = dir.file(".out.kxl." + gone + "." + me + third);
    writeFile(plantedFile, "x");
    ASSERT_EQ(::chown(plantedFile.c_str(), stranger, stranger), 0);
    // The user's own left folder, holding a file of another owner.
    const std::string own = dir.file(".out.kxl." + gone + "." + me + ".1111111111111111");
    ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
    writeFile(own + "/mine", "x");
    writeFile(own + "/stranger", "x");
    ASSERT_EQ(::chown((own + "/stranger").c_str(), stranger, stranger), 0);

    ASSERT_TRUE(qvp::writeFileWhole(dir.file("out.kxl"), "whole"));
    EXPECT_EQ(readFile(project + "/keep.gen"), "the user's");
    EXPECT_EQ(entries(planted), std::set<std::string>{"theirs"});
    EXPECT_TRUE(std::filesystem::exists(plantedFile));
    EXPECT_EQ(entries(own), std::set<std::string>{"stranger"}) << "the own folder stays while a stranger's file is in it";
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file(".out.kxl." + gone + "." + me + hex)));
    EXPECT_EQ(readFile(dir.file("out.kxl")), "whole");
}

// A link at an output name in a sticky folder that every user writes (/tmp) is followed only under
// the kernel's rule: it is the running user's, or the folder owner's. Another user's link there is
// refused by every writer and its target is left; elsewhere a link is followed as always.
TEST(TemporaryBeside, AnotherUsersLinkInAStickyFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another owner are made only by root";
    TempDir dir;
    const uid_t stranger = 4242;
    const std::string target = dir.folder("home") + "/keep.gen";
    const std::string shared = dir.folder("shared"), plain = dir.folder("plain");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(plain.c_str(), 0777), 0);
    const auto plant = [&](const std::string& link, uid_t owner) {
        ::unlink(link.c_str());
        writeFile(target, "the user's");
        EXPECT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        EXPECT_EQ(::lchown(link.c_str(), owner, owner), 0);
    };
    const std::string link = shared + "/out.kxl";
    plant(link, stranger);
    std::string why;
    EXPECT_NE(qvp::outputLinkRefusal(link).find("a link of another user in a shared folder"), std::string::npos);
    EXPECT_EQ(qvp::outputRefusal(link), qvp::outputLinkRefusal(link));
    EXPECT_FALSE(qvp::writeFileWhole(link, "output", &why));
    EXPECT_NE(why.find("not followed"), std::string::npos) << why;
    {
        qvp::TemporaryBeside out(link);
        EXPECT_FALSE(out.ok());
        qvp::StreamBeside stream(link);
        EXPECT_EQ(stream.get(), nullptr);
    }
    EXPECT_FALSE(qvp::removeOutput(link));
    EXPECT_FALSE(qvp::moveAside(link, shared + "/out.!xl"));
    writeFile(shared + "/finished", "output");
    EXPECT_FALSE(qvp::moveFileOver(shared + "/finished", link));
    EXPECT_EQ(readFile(target), "the user's");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(entries(shared), std::set<std::string>{"out.kxl"});

    // The running user's link, a link of the folder's owner, and a link in a folder without the
    // sticky bit are followed: the link stays, the file it names is written.
    ASSERT_EQ(::chown(plain.c_str(), stranger, stranger), 0);
    for (const auto& [name, owner] : {std::pair{shared + "/own.kxl", ::geteuid()}, std::pair{plain + "/theirs.kxl", stranger}}) {
        plant(name, owner);
        EXPECT_EQ(qvp::outputLinkRefusal(name), "") << name;
        EXPECT_TRUE(qvp::writeFileWhole(name, "output")) << name;
        EXPECT_EQ(readFile(target), "output") << name;
        EXPECT_TRUE(std::filesystem::is_symlink(name));
    }
    ASSERT_EQ(::chown(shared.c_str(), stranger, stranger), 0);
    plant(link, stranger);
    EXPECT_TRUE(qvp::writeFileWhole(link, "output")) << "the folder owner's link";
    EXPECT_EQ(readFile(target), "output");
}

// Every temporary is made exclusively under a name of its own: many at once in one folder never
// meet, and each name is the rule's (so the next run can tell it from a user's file).
TEST(TemporaryBeside, NamesAreUniqueBeyondTheProcessId)
{
    TempDir dir;
    std::set<std::string> paths;
    for (int i = 0; i < 50; ++i) {
        std::string path;
        const int fd = qvp::createTemporary(dir.path(), "__temp.", "tpm", &path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_TRUE(paths.insert(path).second) << path;
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_TRUE(qvp::isRuleTemporary(name, "__temp.")) << name;
        EXPECT_NE(name.find("." + qvp::temporaryMachine() + "."), std::string::npos) << name;
        EXPECT_FALSE(qvp::isDeadTemporary(name, "__temp.", 0)) << "this process's own";
    }
    std::string folder;
    ASSERT_TRUE(qvp::createTemporaryFolder(dir.path(), ".ermadon.", &folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

namespace {

// A run stopped by SIGINT, SIGTERM or SIGHUP with the stop clean-up installed removes the open
// temporaries and the names registered for it, keeps what was released (a committed output, a
// name given back), and ends by the signal.
TEST(StopCleanup, AStoppedRunRemovesWhatItRegistered)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        writeFile(dir.file("run.err"), "STATUS    PASS\n");
        writeFile(dir.file("kept.err"), "earlier\n");
        const pid_t child = ::fork();
        if (child == 0) {
            if (!qvp::installStopCleanup())
                ::_exit(90);
            qvp::TemporaryBeside open(dir.file("out.rvm"));
            qvp::TemporaryBeside done(dir.file("done.rvm"));
            if (!open.ok() || !done.ok() || !done.commit())
                ::_exit(91);
            qvp::removeWhenStopped(dir.file("run.err"));
            qvp::keepWhenStopped(qvp::removeWhenStopped(dir.file("kept.err")));
            ::raise(signal);
            ::_exit(92);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"done.rvm", "kept.err"}));
    }
}

// A library loaded by such a run has its own copy of the platform layer: its temporaries and the
// names it registers go with the program's when the run is stopped (the result memory a library
// writes through a temporary beside the program's own temporary), and what it gives back stays.
TEST(StopCleanup, ALibrarysTemporariesGoWithTheRun)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        writeFile(dir.file("run.err"), "STATUS    PASS\n");
        writeFile(dir.file("kept.err"), "earlier\n");
        const pid_t child = ::fork();
        if (child == 0) {
            qvp::installStopCleanup();
            qvp::Library writer;
            if (!writer.load("qvp_test_stopwriter"))
                ::_exit(90);
            const auto open = writer.resolveFunction<int (*)(const char*, char*, int)>("qvp_test_open_temporary");
            const auto remove = writer.resolveFunction<int (*)(const char*)>("qvp_test_remove_when_stopped");
            const auto keep = writer.resolveFunction<void (*)(int)>("qvp_test_keep_when_stopped");
            char path[4096];
            if (!open || !remove || !keep || !open(dir.file("x5.rvm").c_str(), path, sizeof path))
                ::_exit(91);
            if (remove(dir.file("run.err").c_str()) <= 0)
                ::_exit(92);
            keep(remove(dir.file("kept.err").c_str()));
            ::raise(signal);
            ::_exit(93);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"kept.err"}));
    }
}

} // namespace
