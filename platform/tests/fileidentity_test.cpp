#include "testsupport.h"

#include <qvplatform/fileidentity.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

using qvptest::TempDir;
using qvptest::writeFile;

// Names that lead to one file: as given, through "./" and "..", absolute, a symbolic link (a chain,
// a relative one), a hard link; and, for a file not made yet, the same name in one folder however
// it is written, a dangling link to it included. Other files and other names stay apart.
TEST(FileIdentity, NamesOfOneFileAreOneFile)
{
    TempDir dir;
    writeFile(dir.file("in.net"), "netlist");
    writeFile(dir.file("other.net"), "netlist");
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("in.net", dir.file("soft").c_str()), 0);
    ASSERT_EQ(::symlink("../soft", dir.file("sub/chain").c_str()), 0);
    ASSERT_EQ(::link(dir.file("in.net").c_str(), dir.file("hard").c_str()), 0);
    ASSERT_EQ(::symlink("store/new.kxl", dir.file("dangling").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("store").c_str(), 0755), 0);

    const std::string in = dir.file("in.net");
    for (const std::string& same : {dir.path() + "/./in.net", dir.path() + "/sub/../in.net", dir.file("soft"),
                                    dir.file("sub/chain"), dir.file("hard")})
        EXPECT_TRUE(qvp::sameFile(in, same)) << same;
    for (const std::string& other : {dir.file("other.net"), dir.file("sub"), dir.file("absent.net")})
        EXPECT_FALSE(qvp::sameFile(in, other)) << other;

    EXPECT_TRUE(qvp::sameFile(dir.file("o.KXL"), dir.path() + "/sub/../o.KXL"));
    EXPECT_FALSE(qvp::sameFile(dir.file("o.KXL"), dir.file("o.kxl")));
    EXPECT_TRUE(qvp::sameFile(dir.file("dangling"), dir.file("store/new.kxl")));
    EXPECT_FALSE(qvp::sameFile(dir.file("nofolder/x"), dir.file("nofolder/x"))) << "an unreachable name is unknown";
}

// The run's check names the output and the file it is: an input first, then an earlier output.
TEST(FileIdentity, RunFilesSayWhichOutputIsWhichFile)
{
    TempDir dir;
    writeFile(dir.file("in.csv"), "csv");
    ASSERT_EQ(::symlink("in.csv", dir.file("link.csv").c_str()), 0);
    const std::string out = dir.file("o.KXL");
    EXPECT_EQ(qvp::RunFiles().input(dir.file("in.csv")).output(out).output(dir.file("o.!XL")).clash(), "");
    EXPECT_EQ(qvp::RunFiles().input(dir.file("in.csv")).output(dir.file("link.csv")).clash(),
              "cannot write " + dir.file("link.csv") + ": it is the same file as the input " + dir.file("in.csv"));
    EXPECT_EQ(qvp::RunFiles().input(dir.file("in.csv")).output(out).output(dir.path() + "/./o.KXL").clash(),
              "cannot write " + dir.path() + "/./o.KXL: it is the same file as the output " + out);
}

// Another run at once may move an output aside (x.bsx to its backup x.!sx) between the looks at the
// two names: the file then seems to be both. It is one file only where it still is when the clash
// is told (a link or a second name of it); a file that moved is no clash.
TEST(FileIdentity, AFileMovedBetweenTheLooksIsNoClash)
{
    TempDir dir;
    const std::string out = dir.file("x.bsx"), backup = dir.file("x.!sx");
    writeFile(out, "earlier");
    qvp::RunFiles moved;
    moved.output(out);
    ASSERT_EQ(::rename(out.c_str(), backup.c_str()), 0); // the other run's move aside
    moved.output(backup);
    EXPECT_EQ(moved.clash(), "");
    writeFile(out, "its new output"); // and its new file under the name
    EXPECT_EQ(moved.clash(), "");

    // Real clashes stay: a hard link and a symbolic link at the backup's name.
    ASSERT_EQ(::unlink(backup.c_str()), 0);
    ASSERT_EQ(::link(out.c_str(), backup.c_str()), 0);
    EXPECT_NE(qvp::RunFiles().output(out).output(backup).clash(), "");
    ASSERT_EQ(::unlink(backup.c_str()), 0);
    ASSERT_EQ(::symlink("x.bsx", backup.c_str()), 0);
    EXPECT_NE(qvp::RunFiles().output(out).output(backup).clash(), "");
}

// An input is known for what it is before it is opened: a FIFO, a folder or a device is refused at
// once (no open that waits for a writer), a regular file (through a link) is opened.
TEST(FileIdentity, InputsAreCheckedBeforeTheOpen)
{
    TempDir dir;
    writeFile(dir.file("in.svf"), "RUNTEST 1 TCK;\n");
    ASSERT_EQ(::symlink("in.svf", dir.file("link.svf").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.svf").c_str(), 0644), 0);
    EXPECT_EQ(qvp::inputRefusal(dir.file("in.svf")), "");
    EXPECT_EQ(qvp::inputRefusal(dir.file("fifo.svf")), "not a regular file");
    EXPECT_EQ(qvp::inputRefusal(dir.path()), "a folder");
    EXPECT_EQ(qvp::inputRefusal("/dev/null"), "not a regular file");
    EXPECT_EQ(qvp::inputRefusal(dir.file("absent")), "No such file or directory");

    std::string reason;
    EXPECT_EQ(qvp::openInput(dir.file("fifo.svf"), &reason), -1);
    EXPECT_EQ(reason, "not a regular file");
    const int fd = qvp::openInput(dir.file("link.svf"), &reason);
    ASSERT_GE(fd, 0) << reason;
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads block as usual once open";
    char text[4] = {};
    EXPECT_EQ(::read(fd, text, 3), 3);
    ::close(fd);
}

} // namespace
