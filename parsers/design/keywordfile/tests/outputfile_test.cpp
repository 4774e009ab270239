// Output files: default extension, replacing with a backup, refusing read-only or protected files,
// missing folders, append, standard output, and texts longer than one print buffer.
#include "capturesink.h"
#include "keywordfile.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Creates output files in a temporary folder and checks the returned handle, the out code and what
// is left on disk afterwards. The create helper completes a name to a path in that folder and
// passes it on with extension, flags and code, while the capture sink shows whether messages were
// sent. Files that must already exist are written first, and contents are compared after the
// output is closed. The folder is removed with the fixture, so tests do not see each other's
// files.
class OutputFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QByteArray name(const QString &file) const { return QFile::encodeName(path(file)); }

    OutputFile *create(const QString &file, const char *extension, int32_t flags, int32_t &code)
    {
        // The encoded name is a temporary that lives until the call returns, which is long enough
        // for its constData pointer.
        return CreateOutputFile(&capture.sink, name(file).constData(), extension, TokenMode_Text, flags, &code);
    }

    QTemporaryDir dir;
    CaptureSink capture;
};

// The backup name puts "!" in place of the first letter of the extension, so out.adp is kept as
// out.!dp. A backup that is already there is overwritten: "older" is lost and "old" takes its
// place.
TEST_F(OutputFileTest, ReplaceKeepsThePreviousFileAsBackup)
{
    writeFile(path("out.adp"), "old");
    writeFile(path("out.!dp"), "older");
    int32_t code = -1;
    OutputFile *output = create("out", "adp", 3, code);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QString::fromLocal8Bit(OutputFile_FileName(output)), path("out.adp"));
    // Print returns the number of characters written: "new 5" and the line feed make 6.
    EXPECT_EQ(OutputFile_Print(output, "%s %d\n", "new", 5), 6);
    EXPECT_EQ(OutputFile_Close(&capture.sink, output), 0);
    EXPECT_EQ(readFile(path("out.adp")), "new 5\n");
    EXPECT_EQ(readFile(path("out.!dp")), "old");
    EXPECT_TRUE(capture.messages.empty());
}

// With no extension letter to replace, "!" is added: "plain" becomes "plain.!", and "dot.", which
// already ends in a dot, becomes "dot.!".
TEST_F(OutputFileTest, BackupNamesForNamesWithoutExtension)
{
    writeFile(path("plain"), "a");
    writeFile(path("dot."), "b");
    int32_t code = -1;
    OutputFile *output = create("plain", nullptr, 3, code);
    ASSERT_NE(output, nullptr);
    OutputFile_Close(&capture.sink, output);
    EXPECT_EQ(readFile(path("plain.!")), "a");
    output = create("dot.", nullptr, 3, code);
    ASSERT_NE(output, nullptr);
    OutputFile_Close(&capture.sink, output);
    EXPECT_EQ(readFile(path("dot.!")), "b");
    // In a folder whose name has a dot, the file's own name decides.
    ASSERT_TRUE(QDir(dir.path()).mkdir("d.x"));
    writeFile(path("d.x/f"), "c");
    output = create("d.x/f", nullptr, 3, code);
    ASSERT_NE(output, nullptr);
    OutputFile_Close(&capture.sink, output);
    EXPECT_EQ(readFile(path("d.x/f.!")), "c");
}

// Code 2 stands for an existing file that may not be replaced, and code 4 for one that cannot be
// opened. Flags 0 and 2 both refuse an existing file that 3 would replace, so bit 1 is needed for
// replacing.
TEST_F(OutputFileTest, OutCodesForFilesThatMayNotBeReplacedOrOpened)
{
    writeFile(path("ro.adp"), "keep");
    ASSERT_EQ(::chmod(name("ro.adp").constData(), 0444), 0);
    writeFile(path("exists.adp"), "keep");
    const struct
    {
        const char *file;
        int32_t flags;
        int32_t code;
    } cases[] = {
        {"ro.adp", 3, 2},          // no write permission bits, even for root
        {"exists.adp", 0, 2},      // replacing not allowed
        {"exists.adp", 2, 2},      //
        {"nofolder/x.adp", 3, 4},  // folder does not exist
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // Set again for each row, so that a code left by the row before cannot satisfy the check.
        int32_t code = -1;
        EXPECT_EQ(create(c.file, "adp", c.flags, code), nullptr);
        EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(readFile(path("ro.adp")), "keep");
    EXPECT_EQ(readFile(path("exists.adp")), "keep");
    // A refused call must not have moved the file to its backup name first, so neither backup may
    // exist.
    EXPECT_FALSE(QFile::exists(path("ro.!dp")));
    EXPECT_FALSE(QFile::exists(path("exists.!dp")));
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(OutputFileTest, FolderInThePlaceOfTheFileIsLeftAlone)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub.adp"));
    int32_t code = -1;
    EXPECT_EQ(create("sub.adp", "adp", 3, code), nullptr);
    // A folder gives the open failure code 4, not 2, although flags 3 allow replacing; it must not
    // be renamed to a backup either.
    EXPECT_EQ(code, 4);
    EXPECT_TRUE(QFileInfo(path("sub.adp")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path("sub.!dp")));
}

TEST_F(OutputFileTest, AppendAndLongTexts)
{
    writeFile(path("log.txt"), "one\n");
    int32_t code = -1;
    OutputFile *output = create("log.txt", nullptr, 1 | 4, code);
    ASSERT_NE(output, nullptr);
    const std::string longText(5000, 'y');
    // 5000 letters, the bar, "end" and the line feed add up to 5005, so the result counts the full
    // text and not just one buffer of it.
    EXPECT_EQ(OutputFile_Print(output, "%s|%s\n", longText.c_str(), "end"), 5005);
    EXPECT_EQ(OutputFile_Close(&capture.sink, output), 0);
    EXPECT_EQ(readFile(path("log.txt")), QByteArray("one\n") + QByteArray(longText.c_str()) + "|end\n");
}

// Flags matter only once the file exists: with 0 a new file is created, here as fresh.gen from the
// name and the default extension.
TEST_F(OutputFileTest, NewFileNeedsNoFlags)
{
    int32_t code = -1;
    OutputFile *output = create("fresh", "gen", 0, code);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(code, 0);
    OutputFile_Close(&capture.sink, output);
    EXPECT_TRUE(QFile::exists(path("fresh.gen")));
}

} // namespace
