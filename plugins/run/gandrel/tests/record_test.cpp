// The flash runner record alone: its folder and file names in their three forms, its application
// kind, and the SENTHIK files it finds through the SENTHIK reader. The host stand-in gives it its
// project folder.
#include "gandreltestsupport.h"

#include <appflashplayer.h>

#include <QFileInfo>

using namespace gandrel;

namespace {

// Checks the flash runner record by itself, without starting a run. The fixture creates records
// whose folder and GEN file come straight from the test, and keeps them until TearDown. The path
// tests work on stored text alone, while the scan tests write a real folder, let the record list
// it and then build its file entries from that list. Order matters there: the scan fills the name
// lists, and a changed folder shows in them after the next scan. The remaining tests cover kind
// masks, the image file lookup, class texts and copying from another record.
class RecordTest : public HostTest {
protected:
    // A record that nobody else holds; released at the end of the test.
    AppFlashPlayer* record(const QString& senthikPath, const QString& genFile)
    {
        // The holder takes the new record and hands the same pointer back, so a test may ask for
        // several records and must not release them itself.
        AppFlashPlayer* r = records.add(new AppFlashPlayer(QStringLiteral("App")));
        r->senthikPath = senthikPath;
        r->genFile = genFile;
        return r;
    }
    void TearDown() override
    {
        // The records go before the base fixture takes its own set-up down.
        records.clear();
        HostTest::TearDown();
    }
    runnertest::OwnedRecords<AppFlashPlayer> records;
};

// A stored SENTHIK folder decides both answers. Without one, the resolved form takes the folder of
// the GEN file, and the unresolved form falls back to the project folder.
TEST_F(RecordTest, ApplicationFolderFollowsTheStoredPaths)
{
    const QString P = projectPath;
    // For "sub/board.gen" without a SENTHIK folder, true gives the project's "/sub" and false the
    // bare project folder. With "/data/flash1" stored, the GEN file's own folder no longer counts
    // and both give "/data/flash1".
    struct Case {
        QString senthikPath, genFile, resolved, unresolved, filePath;
    } cases[] = {
        {"", "sub/board.gen", P + "/sub", P, P + "/sub/"},
        {"", "board.gen", P, P, P + "/"},
        {"", "/abs/x/board.gen", "/abs/x", P, "/abs/x/"},
        {"/data/flash1", "board.gen", "/data/flash1", "/data/flash1", "/data/flash1/"},
        // Without a folder the record has no files at all (not the root folder's).
        {"", "", "", P, ""},
    };
    for (const Case& c : cases) {
        AppFlashPlayer* r = record(c.senthikPath, c.genFile);
        EXPECT_EQ(r->getApplicationFolder(true), c.resolved) << c.genFile.toStdString();
        EXPECT_EQ(r->getApplicationFolder(false), c.unresolved) << c.genFile.toStdString();
        // The file path is the resolved folder plus a closing slash, so that a file name can be
        // appended directly; an empty folder stays empty and gets no slash.
        EXPECT_EQ(r->getFilePath(), c.filePath) << c.genFile.toStdString();
    }
}

// The short form keeps a relative path exactly as stored and cuts an absolute one to its file
// name. The absolute form puts the folder in front and cleans the result.
TEST_F(RecordTest, StoredPathsInTheirThreeForms)
{
    const QString P = projectPath;
    // The SENTHIK folder comes last and has a default, so the rows that need none can leave it
    // out.
    struct Case {
        QString genFile, shortForm, absolute, senthikPath = {};
    } cases[] = {
        {"sub/board.gen", "sub/board.gen", P + "/sub/board.gen"},
        {"x/./y//../board.gen", "x/./y//../board.gen", P + "/x/board.gen"},
        {"/a/b/board.gen", "board.gen", "/a/b/board.gen"},
        {"\\a\\b\\board.gen", "board.gen", "\\a\\b\\board.gen"},
        // in a SENTHIK folder, absolute or in the project
        {"board.gen", "board.gen", "/data/flash1/board.gen", "/data/flash1"},
        {"board.gen", "board.gen", P + "/fls/board.gen", "fls"},
    };
    for (const Case& c : cases) {
        AppFlashPlayer* r = record(c.senthikPath, c.genFile);
        EXPECT_EQ(r->getGenFileName(AppFlashPlayer::Short), c.shortForm) << c.genFile.toStdString();
        EXPECT_EQ(r->getGenFileName(AppFlashPlayer::Absolute), c.absolute) << c.genFile.toStdString();
        // Raw is the stored text untouched, whichever folder the record has; that holds for
        // backslashes and for "./" parts too.
        EXPECT_EQ(r->getGenFileName(AppFlashPlayer::Raw), c.genFile) << c.genFile.toStdString();
        // The record interface's yes and no are the absolute and the short form.
        EXPECT_EQ(r->getGenFileName(true), c.absolute);
        EXPECT_EQ(r->getGenFileName(false), c.shortForm);
    }
    // A record with nothing stored must answer with a null string in all three forms. isNull is
    // stricter than isEmpty: an empty string that is not null would fail here.
    AppFlashPlayer* empty = record(QString(), QString());
    for (int mode : {0, 1, 2}) {
        EXPECT_TRUE(empty->getGenFileName(mode).isNull());
        EXPECT_TRUE(empty->getConFileName(mode).isNull());
    }
}

// Three sources feed these names. The folder name gives flash1.err and flash1.xref, the GEN file's
// base name gives board.con and its siblings, and error.err and the infra files have fixed names.
TEST_F(RecordTest, DerivedFileNames)
{
    // Folder and GEN file have different base names on purpose of the check: were both "flash1", a
    // name built from the wrong one would still compare equal.
    AppFlashPlayer* r = record("/data/flash1", "/data/flash1/board.gen");
    // The names are compared as one list, so a new entry needs its partner at the same position in
    // the expected list. False asks for the bare name, true for the name with its folder.
    const QStringList names = {r->getErrFileName(false),          r->getErrFileName(true),
                               r->getXRefFileName(false),         r->getExecErrFileName(false),
                               r->getExecErrFileName(true),       r->getConFileName(AppFlashPlayer::Short),
                               r->getConFileName(AppFlashPlayer::Absolute), r->getAdxFileName(true),
                               r->getOptFileName(true),           r->getIocFileName(false),
                               r->getIoxFileName(true),           r->getInfraErrFileName(true),
                               r->getInfraCnnFileName(true),      r->getInfraXRefFileName(false)};
    EXPECT_EQ(names, (QStringList{"flash1.err", "/data/flash1/flash1.err", "flash1.xref", "error.err",
                                  "/data/flash1/error.err", "board.con", "/data/flash1/board.con",
                                  "/data/flash1/board.adx", "/data/flash1/board.opt", "board.ioc",
                                  "/data/flash1/board.iox", "/data/flash1/infra.err", "/data/flash1/infra.cnn",
                                  "infra.xref"}));
    // The CON file in its raw form follows the GEN file as stored.
    EXPECT_EQ(record("", "sub/board.gen")->getConFileName(AppFlashPlayer::Raw), "sub/board.con");
}

TEST_F(RecordTest, ApplicationKind)
{
    AppFlashPlayer* r = record(QString(), QString());
    // 0x20102 is the sum of the bits 0x20000, 0x100 and 0x2, which the masks below pick apart.
    EXPECT_EQ(r->applicationKind(), 0x20102u);
    // A mask is accepted when the kind has each of its bits. So 0x100 passes, 0x20103 fails on the
    // one extra bit 0x1, and 0 passes because it asks for nothing.
    const struct {
        int mask;
        bool accepted;
    } cases[] = {{0x2, true}, {0x100, true}, {0x20102, true}, {0x20000, true}, {0, true},
                 {0x4, false}, {0x20103, false}, {0x40000, false}};
    for (const auto& c : cases)
        EXPECT_EQ(r->acceptsApplicationKind(c.mask), c.accepted) << std::hex << c.mask;
    // The feature queries of a runner: executed, never generated.
    EXPECT_FALSE(r->enableGeneration());
    EXPECT_FALSE(r->enableInfraGeneration());
    EXPECT_TRUE(r->enableExecution());
    EXPECT_TRUE(r->enableInfraExecution());
}

TEST_F(RecordTest, ImageLoadFileName)
{
    const QString folder = flashFolder("flash1", {});
    // The subfolder must exist before the lookups: "images" is turned down because it names a
    // folder on disk, not because of its spelling.
    QDir(folder).mkdir("images");
    AppFlashPlayer* r = record(folder, "flash1.gen");
    // A relative name is taken from the record's folder and an absolute one is kept. The file need
    // not exist: img.bin is not created here, yet its path is returned.
    const struct {
        QString value, expected;
    } cases[] = {
        {"", ""},
        {"img.bin", folder + "/img.bin"},
        {"/elsewhere/img.bin", "/elsewhere/img.bin"},
        {"images", ""},        // a folder is no image file
        {"images/", ""},       // nor is a name without a file-name part
        {folder + "/images", ""},
    };
    for (const auto& c : cases) {
        // One record serves all rows; each call replaces the value of the row before.
        r->setExecParamValue("ImageLoadFileName", c.value);
        EXPECT_EQ(r->getImageLoadFileName(), c.expected) << c.value.toStdString();
    }
}

// The scan compares the ending without regard to case and looks at the end of the name only, so
// B.SENTHIK and d.x.senthik count and e.senthik.bak does not.
TEST_F(RecordTest, ScanListsTheSenthikFilesOfTheFolder)
{
    const QString folder = flashFolder(
        "flash1", {{"a.senthik", senthikText("common.inc", "Erase Chip", "ERASE", nullptr, "Erases all")},
                   {"B.SENTHIK", senthikText("common.inc", "Program", "program", "0x0000 + 0x0FFF 0x2000", nullptr)},
                   {"c.senthik", senthikText("other.inc", nullptr, nullptr, nullptr, nullptr)},
                   {"d.x.senthik", "DATA\nOPERATION Broken\n    CLASS\nEND_OPERATION\n"},
                   {"e.senthik.bak", senthikText(nullptr, "Ignored", nullptr, nullptr, nullptr)},
                   {"notes.txt", "x"}});
    QDir(folder).mkdir("f.senthik"); // a folder is no SENTHIK file
    AppFlashPlayer* r = record(folder, "flash1.gen");
    r->scanSenthikFiles();
    // The order ignores case as well; by character code "B.SENTHIK" would come before "a.senthik".
    EXPECT_EQ(r->senthikFiles, (QStringList{"a.senthik", "B.SENTHIK", "c.senthik", "d.x.senthik"}));
    // The first two files both name common.inc, which is listed once.
    EXPECT_EQ(r->includeFiles, (QStringList{"common.inc", "other.inc"}));
    EXPECT_EQ(r->includeFileAt(1, AppFlashPlayer::Absolute), folder + "/other.inc");
    EXPECT_EQ(r->senthikFileAt(1, AppFlashPlayer::Short), "B.SENTHIK");

    // The scan yields plain file names; this second step turns them into entries with name, type,
    // range and description, so it has to follow the scan.
    r->createSenthikFileList();
    const QVApplicationFileList& files = r->getSenthikFileList();
    // The loop below reads the entries 0 to 3, so a wrong count must end the test here.
    ASSERT_EQ(files.size(), 4);
    struct Entry {
        QString name, file;
        int type;
        QString range;
        QStringList description;
    };
    // Types come from the class text: ERASE is 1, "program" is 2 in spite of its lower case, and
    // no class is 0. In the range, blanks become commas and a lone "+" joins the number after it.
    const Entry expected[] = {
        {"Erase Chip", "a.senthik", 1, "", {"Erases all\n"}},
        {"Program", "B.SENTHIK", 2, "0x0000,+0x0FFF,0x2000", {}},
        {"c", "c.senthik", 0, "", {}},   // no operation description: the base name
        {"d", "d.x.senthik", 0, "", {}}, // does not parse: base name up to the first "."
    };
    for (int i = 0; i < 4; ++i) {
        const QVApplicationFile& f = files[i];
        EXPECT_EQ(f.getName(), expected[i].name) << i;
        EXPECT_EQ(f.getFileName(false), expected[i].file) << i;
        EXPECT_EQ(f.getFileName(true), folder + "/" + expected[i].file) << i;
        EXPECT_EQ(f.getType(), expected[i].type) << i;
        EXPECT_EQ(f.getRange(), expected[i].range) << i;
        EXPECT_EQ(f.getDescription(), expected[i].description) << i;
        // The error and cross-reference files belong to the folder, so the four entries share the
        // same two names.
        EXPECT_EQ(f.getErrFileName(false), "flash1.err") << i;
        EXPECT_EQ(f.getXRefFileName(false), "flash1.xref") << i;
    }
}

TEST_F(RecordTest, RescanForgetsTheIncludeFilesOfTheOldFolder)
{
    const QString first = flashFolder("one", {{"a.senthik", senthikText("common.inc", "A", nullptr, nullptr, nullptr)}});
    const QString second = flashFolder("two", {{"b.senthik", senthikText(nullptr, "B", nullptr, nullptr, nullptr)}});
    AppFlashPlayer* r = record(first, "one.gen");
    r->scanSenthikFiles();
    // Unless the first scan really finds the include file, the empty list after the second one
    // would prove nothing.
    ASSERT_EQ(r->includeFiles, QStringList{"common.inc"});
    // Only the path changes here; the lists still describe the first folder until the next scan.
    r->senthikPath = second;
    r->scanSenthikFiles();
    EXPECT_EQ(r->senthikFiles, QStringList{"b.senthik"});
    EXPECT_TRUE(r->includeFiles.isEmpty());
    // A folder that cannot be read gives empty lists.
    r->senthikPath = work.filePath("missing");
    // The lists hold b.senthik at this point, so the scan has to empty them even though it finds
    // no folder to read.
    r->scanSenthikFiles();
    r->createSenthikFileList();
    EXPECT_TRUE(r->senthikFiles.isEmpty());
    EXPECT_TRUE(r->getSenthikFileList().isEmpty());
}

TEST_F(RecordTest, ClassTextsGiveTheApplicationFileTypes)
{
    // Case and surrounding blanks do not matter, as " Verify " shows. An empty or unknown text
    // gives 0, the same value as a file without a class.
    const struct {
        const char* text;
        int type;
    } cases[] = {{"ERASE", 1}, {"program", 2}, {" Verify ", 5}, {"READ", 7}, {"SCRIPT", 30}, {"", 0}, {"flash", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(QVApplicationFile::getApplicationType(QString::fromLatin1(c.text)), c.type) << c.text;
}

TEST_F(RecordTest, CopyTakesTheOwnFields)
{
    // Each field gets a value that differs from that of a fresh record, so a field left out of the
    // copy is noticed.
    AppFlashPlayer* source = record("/data/flash1", "board.gen");
    source->includeFiles = {"x.inc"};
    source->senthikFiles = {"a.senthik"};
    source->flags = 0x11;
    auto* copy = new AppFlashPlayer(QStringLiteral("Copy"), source);
    records.add(copy);
    EXPECT_EQ(copy->senthikPath, source->senthikPath);
    EXPECT_EQ(copy->genFile, source->genFile);
    EXPECT_EQ(copy->includeFiles, source->includeFiles);
    EXPECT_EQ(copy->senthikFiles, source->senthikFiles);
    EXPECT_EQ(copy->flags, 0x11u);
    // Another record type gives empty own fields.
    auto* plain = new QVApplication(QStringLiteral("Plain"));
    auto* fromPlain = new AppFlashPlayer(QStringLiteral("P2"), plain);
    // The new record has taken what it needs in its constructor, so the plain one can be released
    // before the checks.
    plain->release();
    records.add(fromPlain);
    EXPECT_TRUE(fromPlain->genFile.isEmpty());
    EXPECT_EQ(fromPlain->flags, 0u);
}

} // namespace
