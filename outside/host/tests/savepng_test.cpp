// The host's widget pictures: a PNG is saved whole (its last chunk, IEND, included) or not at all.
#include <qvhost/host.h>

#include <qvplatform/filesizelimit.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray pngBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A full disk (a file-size limit) fails the save and leaves the earlier picture as it was; a FIFO
// in place of the picture is refused without a hang and stays a FIFO.
TEST(SaveWidgetPng, AShortWriteOrAFifoFailsTheSaveAndKeepsWhatWasThere)
{
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("page.png")), fifo = dir.filePath(QStringLiteral("fifo.png"));
    QLabel label(QStringLiteral("A picture of some size, with text to compress"));
    label.resize(400, 300);
    ASSERT_TRUE(qvhost::QVHost::saveWidgetPng(&label, png));
    const QByteArray earlier = pngBytes(png);
    ASSERT_TRUE(earlier.startsWith("\x89PNG"));
    ASSERT_TRUE(earlier.endsWith(QByteArray("IEND\xae\x42\x60\x82", 8)));
    ASSERT_GT(earlier.size(), 64);

    label.setText(QStringLiteral("Another text"));
    bool saved = true;
    {
        const qvp::FileSizeLimit limit(64); // past the header, before the image data ends
        ASSERT_TRUE(limit.set());
        saved = qvhost::QVHost::saveWidgetPng(&label, png);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(pngBytes(png), earlier);

    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    EXPECT_FALSE(qvhost::QVHost::saveWidgetPng(&label, fifo));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
              (QStringList{QStringLiteral("fifo.png"), QStringLiteral("page.png")}));
}

} // namespace
