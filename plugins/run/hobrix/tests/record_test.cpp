// The 1532 runner record alone: its paths in their three forms and the names derived from them,
// the data files it finds through the ZUV and JRF files, the reader's failures, the JRF writers and
// its part of the project document. The host stand-in gives it its project folder and values.
#include "hobrixtestsupport.h"

#include <appzuvplayer.h>

#include <QDomDocument>

using namespace hobrix;
using QVBuild::AppZUVPlayer;

namespace {

// Drives AppZUVPlayer objects directly: a test sets the path and list members or writes small ZUV
// and JRF files, calls a few methods and compares the members, returned strings or file contents.
// Records come from record(), which hands them to an owning list that is emptied before the base
// fixture is torn down. PersistenceTest adds save() and load(), which carry a record through an
// XML element in memory. Host state is shared within a test: projectPath anchors relative paths,
// output() collects messages, and project values such as SaveAsFromArchiver or LoadFromArchiver
// must be set before the call whose path rules they change.
class RecordTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        installHook();
    }
    // A record that nobody else holds; released at the end of the test.
    AppZUVPlayer* record(const QString& zuvFile, const QString& genFile)
    {
        AppZUVPlayer* r = records.add(new AppZUVPlayer(QStringLiteral("App")));
        // The paths are assigned as given and no file is read here, so a test must call
        // readDataFiles() or fill the lists itself before it relies on them.
        r->zuvFile = zuvFile;
        r->genFile = genFile;
        return r;
    }
    void TearDown() override
    {
        records.clear();
        HostTest::TearDown();
    }
    runnertest::OwnedRecords<AppZUVPlayer> records;
};

// A relative GEN path hangs on the ZUV path: beside the relative "isc/board.zuv", "board.gen" lies
// in the project folder, not in isc, while beside "/abs/x/board.zuv", "sub/board.gen" becomes
// "/abs/x/sub/board.gen". The short form of an absolute path is its bare file name; a relative
// path keeps its folder.
TEST_F(RecordTest, PathFormsAndDerivedNames)
{
    const QString P = projectPath;
    struct Case {
        QString zuv, gen;
        // The .ini and .xref names follow the ZUV file, the .jrf and .con names follow the GEN
        // file, and error.err is a fixed name placed in the GEN file's folder. With both paths
        // empty, error.err is the one name left, and it stays bare even in the absolute form.
        QString zuvShort, zuvAbsolute, genAbsolute, filePath, jrf, ini, xref, execErr, execErrShort, con;
    } cases[] = {
        {"isc/board.zuv", "board.gen", "isc/board.zuv", P + "/isc/board.zuv", P + "/board.gen", P + "/isc/",
         P + "/board.jrf", P + "/isc/board.ini", P + "/isc/board.xref", P + "/error.err", "error.err", "board.con"},
        {"/abs/x/board.zuv", "sub/board.gen", "board.zuv", "/abs/x/board.zuv", "/abs/x/sub/board.gen", "/abs/x/",
         "/abs/x/sub/board.jrf", "/abs/x/board.ini", "/abs/x/board.xref", "/abs/x/sub/error.err", "sub/error.err",
         "sub/board.con"},
        // Without paths the record names no files (and no folder: not the root folder's).
        {"", "", "", "", "", "", "", "", "", "error.err", "error.err", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zuv.toStdString());
        AppZUVPlayer* r = record(c.zuv, c.gen);
        EXPECT_EQ(r->getZuvFileName(AppZUVPlayer::Short), c.zuvShort);
        EXPECT_EQ(r->getZuvFileName(AppZUVPlayer::Absolute), c.zuvAbsolute);
        EXPECT_EQ(r->getZuvFileName(AppZUVPlayer::Raw), c.zuv);
        EXPECT_EQ(r->getGenFileName(true), c.genAbsolute);
        EXPECT_EQ(r->getFilePath(), c.filePath);
        EXPECT_EQ(r->getJrfFileName(AppZUVPlayer::Absolute), c.jrf);
        EXPECT_EQ(r->getIniFileName(AppZUVPlayer::Absolute), c.ini);
        EXPECT_EQ(r->getXRefFileName(true), c.xref);
        EXPECT_EQ(r->getExecErrFileName(true), c.execErr);
        EXPECT_EQ(r->getExecErrFileName(false), c.execErrShort);
        EXPECT_EQ(r->getConFileName(false), c.con);
    }
    AppZUVPlayer* r = record("", "");
    // Acceptance goes by bits, not by equal values: 0x20001 passes because it contains 0x20000,
    // although 0x1 alone is refused. Either of 0x20000 and 0x8 is enough.
    const struct {
        int kind;
        bool accepted;
    } kinds[] = {{0x20000, true}, {0x8, true}, {0x20008, true}, {0x20001, true}, {0x1, false}, {0x10, false}};
    for (const auto& k : kinds)
        EXPECT_EQ(r->acceptsApplicationKind(k.kind), k.accepted) << k.kind;
}

TEST_F(RecordTest, ReadDataFilesResolvesReferencesThroughTheJrfFile)
{
    // An absolute ZUV path: data files in its folder become absolute; the JRF value wins over the
    // reference (keys compared without regard to case); a value inside the folder is shortened.
    const QString F = zuvFolder(work.filePath("ext"));
    // The GEN path is relative and the ZUV path absolute, so the JRF file is looked for in F. The
    // first line also has blanks around its equals sign and must still match the reference u1.isc.
    // There is no line for u2.isc, so that reference itself serves as the file name.
    ASSERT_TRUE(writeFile(F + "/board.jrf", "\"U1.ISC\" = \"data/first.isc\"\n\"u1_read.isc\"=\"" +
                                                 F.toUtf8() + "/out/read.isc\"\n"));
    AppZUVPlayer* r = record(F + "/board.zuv", "board.gen");
    ASSERT_TRUE(r->readDataFiles());
    EXPECT_EQ(r->partNames, QStringList({"U1", "U2"}));
    EXPECT_EQ(r->inIds, QStringList({"u1.isc", "u2.isc"}));
    EXPECT_EQ(r->outIds, QStringList({"u1_read.isc"}));
    EXPECT_EQ(r->inFiles, QStringList({F + "/data/first.isc", F + "/u2.isc"}));
    // The value is shortened to "out/read.isc" and then gets the ZUV folder in front again, so the
    // result equals what the JRF file holds.
    EXPECT_EQ(r->outFiles, QStringList({F + "/out/read.isc"}));

    // A relative ZUV path: the raw ZUV folder is put before relative data files; an absolute value
    // outside the folder stays.
    zuvFolder(projectPath + "/isc");
    ASSERT_TRUE(writeFile(projectPath + "/isc/board.jrf", "\"u2.isc\"=\"/elsewhere/u2.isc\"\n"));
    AppZUVPlayer* rel = record("isc/board.zuv", "isc/board.gen");
    ASSERT_TRUE(rel->readDataFiles());
    // u1.isc has no line in this JRF file, so it becomes "isc/u1.isc", which is relative to the
    // project folder and not to the ZUV file.
    EXPECT_EQ(rel->inFiles, QStringList({"isc/u1.isc", "/elsewhere/u2.isc"}));
    EXPECT_EQ(rel->outFiles, QStringList({"isc/u1_read.isc"}));
    EXPECT_EQ(rel->getInFileName(0, AppZUVPlayer::Absolute), projectPath + "/isc/u1.isc");
    EXPECT_EQ(rel->getInFileName(0, AppZUVPlayer::Short), "isc/u1.isc");
    EXPECT_EQ(rel->getInFileName(1, AppZUVPlayer::Short), "u2.isc");

    // A ZUV file that cannot be read changes nothing.
    rel->zuvFile = "isc/missing.zuv";
    // The lists still hold the result of the earlier successful read, so a caller can tell the
    // failure from the return value but not from the lists.
    EXPECT_FALSE(rel->readDataFiles());
    EXPECT_EQ(rel->partNames, QStringList({"U1", "U2"}));
    EXPECT_EQ(rel->inFiles, QStringList({"isc/u1.isc", "/elsewhere/u2.isc"}));
}

TEST_F(RecordTest, ActionsProceduresAndReaderFailures)
{
    const QString F = zuvFolder(work.filePath("ext"));
    AppZUVPlayer* r = record(F + "/board.zuv", "board.gen");
    QStringList actions;
    // The variant without verify is an entry of its own beside the plain action. The texts in this
    // list, parentheses included, are the form in which getActionProcedureList() takes an action.
    ASSERT_TRUE(r->getActionList({"U1", "U2"}, actions));
    EXPECT_EQ(actions, QStringList({"program()", "program(noverify)", "read()"}));
    QVPldProgramOptionList options;
    ASSERT_TRUE(r->getActionProcedureList("program()", options));
    EXPECT_FALSE(options.isEmpty());
    EXPECT_TRUE(output().isEmpty());

    // Failures report the reader's message (with its line feed) and keep the lists.
    ASSERT_TRUE(writeFile(F + "/broken.zuv", "ZOLVANE_PROGRAM_CONTROL;\nPART U1 (KIND 1;\n"));
    // The two files fail at different stages and so give different messages: the missing one
    // cannot be opened, while the broken one can be read but never closes the parenthesis after
    // U1.
    const struct {
        QString zuv;
        QString message;
    } cases[] = {
        {F + "/missing.zuv", "Error App: Unable to parse '" + F + "/missing.zuv'\n"},
        {F + "/broken.zuv", "Error App: Errors in file '" + F + "/broken.zuv'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zuv.toStdString());
        r->zuvFile = c.zuv;
        // Messages of earlier cases stay in output(), so the comparison below starts at this mark.
        const qsizetype before = output().size();
        EXPECT_FALSE(r->getActionList({"U1"}, actions));
        EXPECT_FALSE(r->getActionProcedureList("program()", options));
        EXPECT_EQ(actions, QStringList({"program()", "program(noverify)", "read()"}));
        EXPECT_FALSE(options.isEmpty());
        // The same message is expected twice because both calls above parse the file anew and
        // report its failure themselves.
        EXPECT_EQ(output().mid(before), QStringList({c.message, c.message}));
    }
}


// Both lines for u1.isc are replaced, the upper-case one and the later duplicate, and the key is
// rewritten in the record's spelling. References without a line go to the end, inputs before
// outputs. The comment, the empty line and the unknown key "other" keep their places.
TEST_F(RecordTest, UpdateJrfFileKeepsOtherLinesAndAppendsMissingReferences)
{
    AppZUVPlayer* r = record(projectPath + "/isc/board.zuv", "board.gen");
    r->inIds = QStringList({"u1.isc", "u2.isc"});
    r->inFiles = QStringList({"new1.isc", "new2.isc"});
    r->outIds = QStringList({"u1_read.isc"});
    r->outFiles = QStringList({"r.isc"});
    const QString jrf = projectPath + "/isc/board.jrf";
    ASSERT_TRUE(writeFile(jrf, "# comment\n\"U1.ISC\"=\"old.isc\"\r\n\"other\"=\"keep.isc\"\r\n\n\"u1.isc\"=\"stale.isc\"\n"));
    ASSERT_TRUE(r->updateJrfFile());
    // Replaced lines are written with LF; the lines kept keep theirs.
    EXPECT_EQ(QString(readFile(jrf)), "# comment\n\"u1.isc\"=\"new1.isc\"\n\"other\"=\"keep.isc\"\r\n\n\"u1.isc\"=\"new1.isc\"\n"
                                      "\"u2.isc\"=\"new2.isc\"\n\"u1_read.isc\"=\"r.isc\"\n");

    // A path that would add lines is refused and the file kept; no GEN file, no JRF file.
    r->inFiles[1] = "a\"b.isc";
    // A double quote inside the path would end the quoted value early. The refusal must come
    // before the file is touched, so the text of the previous update is still there.
    EXPECT_FALSE(r->updateJrfFile());
    EXPECT_TRUE(readFile(jrf).contains("new2.isc"));
    // The JRF name is derived from the GEN path, so without that path there is no file to update.
    r->genFile.clear();
    EXPECT_FALSE(r->updateJrfFile());
}

TEST_F(RecordTest, ArchiveJrfIsDeletedWhenTheArchiveIsDone)
{
    AppZUVPlayer* r = record("isc/board.zuv", "isc/board.gen");
    QDir().mkpath(projectPath + "/isc");
    r->inIds = QStringList({"u1.isc"});
    r->inFiles = QStringList({"isc/u1.isc"});
    const QString jrf = projectPath + "/isc/board.jrf";
    // For an archive the file is written empty, although the record has a reference, and the
    // record is marked. That mark is what later tells rewriteJrfForSaveAs() to delete the file.
    ASSERT_TRUE(r->writeJrfFile(true));
    EXPECT_EQ(readFile(jrf), "");
    // Empty text alone would not prove that the file was created.
    EXPECT_TRUE(QFileInfo::exists(jrf));
    EXPECT_EQ(r->flags, AppZUVPlayer::kJrfForArchive);
    ASSERT_TRUE(r->rewriteJrfForSaveAs());
    EXPECT_FALSE(QFileInfo::exists(jrf));
    // The mark goes together with the file; if it stayed, a later call could delete an ordinary
    // JRF file.
    EXPECT_EQ(r->flags, 0u);

    // Not an archive file: left alone.
    ASSERT_TRUE(r->writeJrfFile(false));
    // The value is written as the record holds it, with the "isc/" folder, unlike the save-as
    // below, which writes paths relative to the ZUV folder.
    EXPECT_EQ(readFile(jrf), "\"u1.isc\"=\"isc/u1.isc\"\n");
    r->flags = 0;
    ASSERT_TRUE(r->rewriteJrfForSaveAs());
    EXPECT_TRUE(QFileInfo::exists(jrf));
    r->genFile.clear();
    // Even the empty archive file needs the GEN path for its name.
    EXPECT_FALSE(r->writeJrfFile(true));
}

TEST_F(RecordTest, SaveAsWritesDataPathsRelativeToTheCopysZuvFolder)
{
    AppZUVPlayer* r = record("isc/board.zuv", "isc/board.gen");
    r->inIds = QStringList({"u1.isc", "u2.isc"});
    r->inFiles = QStringList({"isc/u1.isc", "isc/data/u2.isc"});
    r->outIds = QStringList({"u1_read.isc"});
    r->outFiles = QStringList({"/outside/r.isc"});
    host->setProjectValue("SaveAsFromArchiver", "new");
    const QString copy = work.filePath("copies/board2");
    // Without a target folder nothing is written (it would land under the root folder).
    EXPECT_FALSE(r->rewriteJrfForSaveAs());

    // The target folder is put together from both values: the path "copies" and the name "board2"
    // give copies/board2.
    host->setProjectValue("SaveAsProjectPath", work.filePath("copies"));
    host->setProjectValue("SaveAsProjectName", "board2");
    QDir().mkpath(copy + "/isc");
    ASSERT_TRUE(r->rewriteJrfForSaveAs());
    // Paths count from the copy's isc folder, so "isc/data/u2.isc" becomes "data/u2.isc". The file
    // from outside the project is entered under its bare name in the copy's project folder, one
    // level up, hence "../r.isc".
    EXPECT_EQ(readFile(copy + "/isc/board.jrf"),
              "\"u1.isc\"=\"u1.isc\"\n\"u2.isc\"=\"data/u2.isc\"\n\"u1_read.isc\"=\"../r.isc\"\n");
    // The JRF file belongs to the copy; the original project must not gain one.
    EXPECT_FALSE(QFileInfo::exists(projectPath + "/isc/board.jrf"));
}

// ---- project document -----------------------------------------------------------------------

class PersistenceTest : public RecordTest {
protected:
    // The record saved into an application element of a fresh document.
    QDomElement save(AppZUVPlayer* r, const char* version)
    {
        // An XML document has a single root element, so another save needs a new document.
        document = QDomDocument();
        QDomElement app = document.createElement("application");
        document.appendChild(app);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do
        // not compile in a function that returns one. After a failure the caller still gets the
        // element and must check what it holds.
        EXPECT_TRUE(r->saveApplication(app, QVProjectVersion(QString::fromLatin1(version))));
        return app;
    }
    // A fresh record loaded from element.
    AppZUVPlayer* load(const QDomElement& element, const char* version)
    {
        // The record starts with empty paths, so whatever it holds afterwards was brought in by
        // the load.
        AppZUVPlayer* r = record("", "");
        EXPECT_TRUE(r->loadApplication(element, QVProjectVersion(QString::fromLatin1(version))));
        return r;
    }
    QDomDocument document;
};

TEST_F(PersistenceTest, LongAndShortNamesOnSaveAndLoad)
{
    const QString F = zuvFolder(projectPath + "/isc");
    ASSERT_TRUE(writeFile(F + "/board.jrf", "\"u2.isc\"=\"data/two.isc\"\n"));
    for (const char* version : {"1.0.0.0.0", "2.0.0.0.0"}) {
        SCOPED_TRACE(version);
        // The leading digit of the version picks the expected names here: "1.0.0.0.0" gives
        // "parameters" and "zuvFile", "2.0.0.0.0" gives "P" and "a". A version added to the loop
        // must fit this test of its first character.
        const bool shortNames = version[0] == '2';
        AppZUVPlayer* r = record("isc/board.zuv", "isc/board.gen");
        ASSERT_TRUE(r->readDataFiles());
        // One ordinary bit and the archive mark are set together, to show that saving drops the
        // mark alone. "Extra" is decimal, so 0x100 is stored as "256".
        r->flags = 0x100 | AppZUVPlayer::kJrfForArchive;
        const QDomElement app = save(r, version);
        const QDomElement p = app.firstChildElement(shortNames ? "P" : "parameters");
        ASSERT_FALSE(p.isNull());
        EXPECT_EQ(p.attribute(shortNames ? "a" : "zuvFile"), "isc/board.zuv");
        EXPECT_EQ(p.attribute(shortNames ? "g" : "genFile"), "isc/board.gen");
        // "conFile" only in a long-name project while the CON file is unused.
        EXPECT_EQ(p.hasAttribute(shortNames ? "c" : "conFile"), !shortNames);
        // The archive mark is never stored.
        EXPECT_EQ(p.attribute(shortNames ? "e" : "Extra"), "256");
        QStringList refs;
        for (QDomElement ref = p.firstChildElement(shortNames ? "R" : "ref"); !ref.isNull();
             ref = ref.nextSiblingElement(shortNames ? "R" : "ref"))
            refs.append(ref.attribute(shortNames ? "i" : "id") + "|" + ref.attribute(shortNames ? "I" : "inFile") +
                        "|" + ref.attribute(shortNames ? "O" : "outFile"));
        // An input reference has no output attribute and the other way round; a missing attribute
        // reads as empty text, which leaves the empty field on one side. Inputs come before
        // outputs.
        EXPECT_EQ(refs, QStringList({"u1.isc|isc/u1.isc|", "u2.isc|isc/data/two.isc|",
                                     "u1_read.isc||isc/u1_read.isc"}));

        AppZUVPlayer* loaded = load(app, version);
        EXPECT_EQ(loaded->zuvFile, "isc/board.zuv");
        EXPECT_EQ(loaded->genFile, "isc/board.gen");
        EXPECT_EQ(loaded->flags, 0x100u);
        EXPECT_EQ(loaded->inFiles, r->inFiles);
        EXPECT_EQ(loaded->outIds, r->outIds);
    }
    EXPECT_TRUE(output().isEmpty()) << output().join('\n').toStdString();
}

TEST_F(PersistenceTest, ArchiverSavesStoreAbsoluteOrProjectRelativePaths)
{
    const QString F = zuvFolder(projectPath + "/isc");
    AppZUVPlayer* r = record(F + "/board.zuv", "board.gen");
    ASSERT_TRUE(r->readDataFiles());
    const struct {
        const char* mode;
        // In "old" mode the paths are stored absolute, so "board.gen" becomes F + "/board.gen". In
        // "new" mode the project folder is cut off the front, which leaves "isc/board.gen".
        QString zuv, gen, in, out;
    } cases[] = {
        {"old", F + "/board.zuv", F + "/board.gen", F + "/u1.isc", F + "/u1_read.isc"},
        {"new", "isc/board.zuv", "isc/board.gen", "isc/u1.isc", F + "/u1_read.isc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        host->setProjectValue("SaveAsFromArchiver", c.mode);
        const QDomElement p = save(r, "1.0.0.0.0").firstChildElement("parameters");
        EXPECT_EQ(p.attribute("zuvFile"), c.zuv);
        EXPECT_EQ(p.attribute("genFile"), c.gen);
        EXPECT_EQ(p.firstChildElement("ref").attribute("inFile"), c.in);
        // Output files are never converted.
        EXPECT_EQ(p.lastChildElement("ref").attribute("outFile"), c.out);
    }
}

TEST_F(PersistenceTest, LoadFromOldArchiveTakesTheStoredReferences)
{
    const QString F = zuvFolder(projectPath + "/isc");
    ASSERT_TRUE(writeFile(F + "/board.jrf", "# kept\n\"U1.isc\"=\"u1.isc\"\n"));
    // This must be set before load(), which then prefers the references in the element to those in
    // the ZUV file.
    host->setProjectValue("LoadFromArchiver", "old");
    // An input file wins over an output file of the same element.
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QString("<application><Record class=\"QVBuild::AppZUVPlayer\" id=\"App\" cfg=\"App\"/>"
                                       "<parameters zuvFile=\"isc/board.zuv\" genFile=\"isc/board.gen\">"
                                       "<ref id=\"u1.isc\" inFile=\"isc/restored.isc\" outFile=\"ignored.isc\"/>"
                                       "<ref id=\"u1_read.isc\" outFile=\"back.isc\"/>"
                                       "</parameters></application>")));
    AppZUVPlayer* r = load(doc.documentElement(), "1.0.0.0.0");
    EXPECT_EQ(r->zuvFile, F + "/board.zuv");
    // The ZUV file also refers to u2.isc, but the element has no entry for it, so it is absent.
    // The part names below still come from the ZUV file.
    EXPECT_EQ(r->inIds, QStringList({"u1.isc"}));
    EXPECT_EQ(r->inFiles, QStringList({F + "/restored.isc"}));
    EXPECT_EQ(r->outIds, QStringList({"u1_read.isc"}));
    // Unlike the input file and the ZUV path, the output path is taken over as stored and not made
    // absolute.
    EXPECT_EQ(r->outFiles, QStringList({"back.isc"}));
    EXPECT_EQ(r->partNames, QStringList({"U1", "U2"}));
    // Loading in this mode writes to disk: the JRF file gets the restored paths, with the old
    // "U1.isc" line replaced, the output appended and the comment left in place.
    EXPECT_EQ(readFile(F + "/board.jrf"),
              "# kept\n\"u1.isc\"=\"" + F.toUtf8() + "/restored.isc\"\n\"u1_read.isc\"=\"back.isc\"\n");
}

TEST_F(PersistenceTest, LoadWarnsAboutAnUnreadableZuvAndFollowsTheConFile)
{
    const QString F = zuvFolder(projectPath + "/isc");
    QDomDocument doc;
    const QString xml = "<application><Record class=\"QVBuild::AppZUVPlayer\" id=\"App\" cfg=\"App\"/>"
                        "<parameters zuvFile=\"%1\" genFile=\"isc/board.gen\" Extra=\"%2\"/></application>";
    // "Extra" 16 without a CON file gives no CON use; 32 (an archive's JRF) is cleared.
    ASSERT_TRUE(doc.setContent(xml.arg("isc/board.zuv", "48")));
    // 48 is 16 + 32, so both bits have to be dropped for the flags to reach 0. This load must run
    // before the CON file is created below.
    EXPECT_EQ(load(doc.documentElement(), "1.0.0.0.0")->flags, 0u);
    ASSERT_TRUE(writeFile(F + "/board.con", "CON"));
    ASSERT_TRUE(doc.setContent(xml.arg("isc/board.zuv", "x")));
    // "x" is not a number and asks for nothing, yet CON use is on: the file beside the GEN file
    // decides.
    EXPECT_TRUE(load(doc.documentElement(), "1.0.0.0.0")->usesConFile());
    // Nothing has been reported so far, so the single message at the end belongs to the last load.
    EXPECT_TRUE(output().isEmpty());

    ASSERT_TRUE(doc.setContent(xml.arg("isc/missing.zuv", "0")));
    // load() also expects loadApplication() to succeed here: an unreadable ZUV file costs the part
    // names and gives a warning, but does not fail the load.
    EXPECT_TRUE(load(doc.documentElement(), "1.0.0.0.0")->partNames.isEmpty());
    EXPECT_EQ(output(), QStringList({"Warning App: Cannot find all relevant data files"}));
}

} // namespace
