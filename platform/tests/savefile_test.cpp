#include <qvplatform/filesizelimit.h>
#include <qvplatform/savefile.h>
#include <qvplatform/writefile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(SaveFileWhole, ReplacesARegularFileAndCreatesANewOne)
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.txt")), fresh = dir.filePath(QStringLiteral("new.txt"));
    put(old, "previous");
    EXPECT_TRUE(qvp::saveFileWhole(old, "replaced"));
    EXPECT_TRUE(qvp::saveFileWhole(fresh, "created"));
    EXPECT_EQ(contentOf(old), "replaced");
    EXPECT_EQ(contentOf(fresh), "created");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary file left
}

// A file-size limit stands for a full disk: the write comes up short (EFBIG, the signal ignored).
TEST(SaveFileWhole, ShortWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.txt"));
    put(path, "previous");
    const QByteArray big(64 * 1024, 'x');
    QString reason;
    bool savedSmall = true, savedBig = true;
    {
        const qvp::FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.set());
        // both a write that fits the buffer and one that passes it
        savedSmall = qvp::saveFileWhole(path, QByteArray(4000, 'y'), &reason);
        savedBig = qvp::saveFileWhole(path, big);
    }
    EXPECT_FALSE(savedSmall);
    EXPECT_FALSE(savedBig);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(contentOf(path), "previous");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("data.txt")});
    EXPECT_TRUE(qvp::saveFileWhole(path, big)); // without the limit it goes through
    EXPECT_EQ(contentOf(path), big);
}

TEST(SaveFileWhole, RefusesOutputsThatAreNotRegularOrWriteProtected)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo")), folder = dir.filePath(QStringLiteral("folder")),
                  locked = dir.filePath(QStringLiteral("locked")), node = dir.filePath(QStringLiteral("node")),
                  link = dir.filePath(QStringLiteral("link"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    put(locked, "keep");
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner));
    ASSERT_TRUE(QFile::link(fifo, link));
    struct Case {
        QString path;
        QString reason;
    } cases[] = {
        {fifo, QStringLiteral("not a regular file")},
        {link, QStringLiteral("not a regular file")}, // a link is followed
        {folder, QStringLiteral("not a regular file")},
        {locked, QStringLiteral("write-protected")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString reason;
        EXPECT_FALSE(qvp::saveFileWhole(c.path, "data", &reason));
        EXPECT_EQ(reason, c.reason);
    }
    struct stat info{};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(contentOf(locked), "keep");
    // a character device node (a copy of the null device, where the tests may make one)
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_FALSE(qvp::saveFileWhole(node, "data"));
        ASSERT_EQ(::lstat(QFile::encodeName(node).constData(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
}

} // namespace

// A save stopped part-way (a killed program: its temporary made, written and never renamed) leaves
// a temporary that carries the name the writer rule knows, so the next save of the file removes it.
TEST(SaveFileWhole, TheNextSaveRemovesWhatAStoppedSaveLeft)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project.xml"));
    put(path, "previous");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        qvp::TemporaryBeside stopped(QFile::encodeName(path).toStdString());
        const char part[] = "<project>half";
        const bool wrote = stopped.ok() && ::write(stopped.fd(), part, sizeof part - 1) > 0;
        ::_exit(wrote ? 0 : 1); // gone without a commit or a clean-up, as a killed save
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto all = QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot;
    ASSERT_EQ(QDir(dir.path()).entryList(all).size(), 2) << "the stopped save left its temporary";
    EXPECT_EQ(contentOf(path), "previous");
    EXPECT_TRUE(qvp::saveFileWhole(path, "saved"));
    EXPECT_EQ(contentOf(path), "saved");
    EXPECT_EQ(QDir(dir.path()).entryList(all), QStringList{QStringLiteral("project.xml")});
}
