// The SVF runner record (and, built with QV_YOSTREL_JEDEC, the JEDEC runner record) alone: path
// modes, the data reference through cresvan, the project XML and the JRF file. The test program lies
// in a folder of its own, so cresvan is found where BST64 or the system search path says.
#include <runnertestsupport.h>

#include <yostrelplayer.h>

#include <QDomDocument>

#include <dlfcn.h>

#include <functional>

using QVBuild::QVYostrelRecord;
using R = QVYostrelRecord;
using runnertest::readFile;
using runnertest::writeFile;

namespace {

#ifdef QV_YOSTREL_JEDEC
// Lets code that compiles in both builds choose with an ordinary expression. The preprocessor
// stays in use where a member exists in one build only, because a plain if outside a template
// still has to compile both branches.
constexpr bool kJedec = true;
#else
constexpr bool kJedec = false;
#endif

// Fixture for records made directly with new, not through the plug-in's creation interface: the
// tests set fields, call methods and look at the fields, the files and the Output page.
class RecordTest : public runnertest::RunnerHostTest {
protected:
    RecordTest() : RunnerHostTest(kJedec ? "jondak" : "istrel") {}
    void SetUp() override
    {
        RunnerHostTest::SetUp();
        installHook();
        P = projectPath;
        ASSERT_TRUE(writeFile(P + "/prog/a.yostrel", "YOSTREL\nREFERENCE \"Data File\"\nDATA a.dat\n"));
        ASSERT_TRUE(writeFile(P + "/prog/a.gen", "GEN\n"));
    }
    void TearDown() override
    {
        // Released before the base tear-down; as a member the list would otherwise live on until
        // the fixture's destructor, which runs later.
        records.clear();
        RunnerHostTest::TearDown();
    }
    // Sets only the two file names. The data reference stays unresolved until a test calls
    // resolveDataReference or loads the record from XML. The returned pointer is kept in records,
    // so callers must not delete it.
    R* record(const QString& yostrel, const QString& gen)
    {
        R* r = records.add(new R(QStringLiteral("App"), nullptr));
        r->yostrelFile = yostrel;
        r->genFile = gen;
        return r;
    }
    // The page grows during a test, so a check for equality sees every message since its start.
    QStringList output() const { return host->logPage(QStringLiteral("Output")); }

    runnertest::OwnedRecords<R> records;
    QString P;
};

TEST_F(RecordTest, PathModes)
{
    // The first two columns are the stored names, the others the expected results. A relative GEN
    // name is joined to getApplicationPath(false), not to the folder of the YOSTREL file:
    // "prog/a.gen" becomes P/prog/a.gen in the first row, where that path is P, and /w/prog/a.gen
    // in the second, where it is /w.
    struct Case {
        QString yostrel, gen;
        QString yShort, yAbs, gShort, gAbs, appAbs, appRel, filePath, jrf, execErr, xref;
    } cases[] = {
        {"prog/a.yostrel", "prog/a.gen", "prog/a.yostrel", P + "/prog/a.yostrel", "prog/a.gen", P + "/prog/a.gen",
         P + "/prog", P, P + "/prog/", P + "/prog/a.jrf", P + "/prog/error.err", P + "/prog/a.xref"},
        {"/w/a.yostrel", "prog/a.gen", "a.yostrel", "/w/a.yostrel", "prog/a.gen", "/w/prog/a.gen", "/w", "/w", "/w/",
         "/w/prog/a.jrf", "/w/prog/error.err", "/w/a.xref"},
        {"prog/a.yostrel", "/p/x.gen", "prog/a.yostrel", P + "/prog/a.yostrel", "x.gen", "/p/x.gen", P + "/prog", P,
         P + "/prog/", "/p/x.jrf", "/p/error.err", P + "/prog/a.xref"},
        // Without files the record names none (and no folder: not the root folder).
        {"", "", "", "", "", "", "", "", "", "", "error.err", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yostrel.toStdString() + " " + c.gen.toStdString());
        R* r = record(c.yostrel, c.gen);
        // The short form cuts an absolute name down to the file name, "/w/a.yostrel" to
        // "a.yostrel", but leaves a relative one with its folder.
        EXPECT_EQ(r->getYostrelFileName(R::ShortName), c.yShort);
        EXPECT_EQ(r->getYostrelFileName(R::AbsolutePath), c.yAbs);
        EXPECT_EQ(r->getYostrelFileName(R::StoredPath), c.yostrel);
        EXPECT_EQ(r->getGenFileName(R::ShortName), c.gShort);
        EXPECT_EQ(r->getGenFileName(R::AbsolutePath), c.gAbs);
        // For a relative YOSTREL name true gives the folder of the file and false the project
        // folder; for an absolute name both give the folder of the file.
        EXPECT_EQ(r->getApplicationPath(true), c.appAbs);
        EXPECT_EQ(r->getApplicationPath(false), c.appRel);
        EXPECT_EQ(r->getFilePath(), c.filePath);
        // The JRF and error files follow the GEN file and the xref file follows the YOSTREL file,
        // as the third row shows: /p/x.jrf and /p/error.err, but P/prog/a.xref.
        EXPECT_EQ(r->getJrfFileName(R::AbsolutePath), c.jrf);
        EXPECT_EQ(r->getExecErrFileName(true), c.execErr);
        EXPECT_EQ(r->getXRefFileName(true), c.xref);
    }
    R* r = record("", "");
    EXPECT_EQ(r->applicationTypeBits(), kJedec ? 0x20004u : 0x20010u);
    EXPECT_TRUE(r->acceptsApplicationKind(0));
    EXPECT_TRUE(r->acceptsApplicationKind(0x20000));
    // Sharing the bit 0x20000 is not enough: 0x20008 has it too, but its bit 8 is in neither
    // 0x20004 nor 0x20010.
    EXPECT_FALSE(r->acceptsApplicationKind(0x20008));
}

TEST_F(RecordTest, DataReferenceThroughCresvan)
{
    R* r = record("prog/a.yostrel", "prog/a.gen");
    // Takes the name from the REFERENCE line, without its quotes, and the file from the DATA line.
    ASSERT_TRUE(r->resolveDataReference());
    EXPECT_EQ(r->referenceName, "Data File");
    // Inside the YOSTREL folder: stored in the form of the stored YOSTREL path.
    EXPECT_EQ(r->dataFile(), "prog/a.dat");
    // The JRF line of the reference wins; a file elsewhere keeps cresvan's full path.
    ASSERT_TRUE(writeFile(P + "/prog/a.jrf", "\"data file\"=\"/elsewhere/b.dat\"\n"));
    // The key is written "data file" in the JRF file and "Data File" in the YOSTREL file, so the
    // match must ignore case.
    ASSERT_TRUE(r->resolveDataReference());
    EXPECT_EQ(r->dataFile(), "/elsewhere/b.dat");
    // A YOSTREL file without a reference changes nothing, silently.
    ASSERT_TRUE(writeFile(P + "/prog/c.yostrel", "YOSTREL\nDATA c.dat\n"));
    r->yostrelFile = "prog/c.yostrel";
    EXPECT_FALSE(r->resolveDataReference());
    EXPECT_EQ(r->dataFile(), "/elsewhere/b.dat");
    EXPECT_TRUE(output().isEmpty());
}

TEST_F(RecordTest, CresvanWithoutItsEntryPointFailsSilently)
{
    // BST64 names the folder to take the library from, here one whose copy loads but has no usable
    // entry point. Resolving the reference stays silent about it, whereas the family operations
    // report the same library as an invalid version.
    qputenv("BST64", QByteArray(QV_BINARY_DIR "/lib/cresvan_noentry"));
    R* r = record("prog/a.yostrel", "prog/a.gen");
    EXPECT_FALSE(r->resolveDataReference());
    EXPECT_TRUE(r->referenceName.isEmpty());
    EXPECT_TRUE(output().isEmpty());
    // The environment belongs to the whole process; left set, later tests would get the wrong
    // library.
    qunsetenv("BST64");
}

TEST_F(RecordTest, ACresvanThatCannotBeLoadedIsReported)
{
    // A file of that name that is no library: the loader reports it rather than load another copy.
    ASSERT_TRUE(writeFile(work.filePath("broken/libcresvan.so"), "not a library"));
    qputenv("BST64", QFile::encodeName(work.filePath("broken")));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QString("<application><Record class=\"%1\" id=\"App\" cfg=\"App\"/>"
                                       "<parameters yostrelFile=\"prog/a.yostrel\" genFile=\"prog/a.gen\"/></application>")
                                   .arg(kJedec ? "QVBuild::AppYOSTRELJedecPlayer" : "QVBuild::AppYOSTRELSvfPlayer")));
    R* r = record("", "");
    // The load as a whole succeeds: a library that cannot be loaded costs only the data file. The
    // error about the library comes first, then the warning about the file that was not found.
    EXPECT_TRUE(r->loadApplication(doc.documentElement(), QVProjectVersion("1.0.0.0.0")));
    EXPECT_EQ(output(), QStringList({"Error App: Unable to load 'libcresvan.so'",
                                     "Warning App: Cannot find relevant data file"}));
    qunsetenv("BST64");
}

// ---- family data ------------------------------------------------------------------------------

// An SVF data file that declares its family data; procedures of "Program" with flags 0x0F and 8.
const char kFamilySvf[] = "! CRESVAN ACTION Program\n"
                          "! CRESVAN ACTION Verify\n"
                          "! CRESVAN PROCEDURE Program Erase e 0x0F\n"
                          "! CRESVAN PROCEDURE Program Hidden h 8\n"
                          "! CRESVAN PROCEDURE Program Secure s 1\n"
                          "SIR 8 TDI (01);\n";

// Asks the loader by name whether the library is in the process, without loading it. The handle
// from a hit adds a reference, so it is closed at once; otherwise the question itself would keep
// the library mapped.
bool cresvanMapped()
{
    void* handle = dlopen("libcresvan.so", RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Turns each option into "name=value/type", for instance "Erase=e/7", so that the lists can be
// compared as texts, order included.
QStringList render(const QVPldProgramOptionList& list)
{
    QStringList out;
    for (const QVPldProgramOption& o : list)
        out.append(o.name + "=" + o.value + "/" + QString::number(o.type));
    return out;
}

// One family-data operation of the record: its result rendered as texts, into a list that starts
// with a stale entry (every operation clears it first).
struct Operation {
    const char* name;
    // Calls the method, puts the rendered result into the list and returns the method's own
    // result.
    std::function<bool(R*, QStringList&)> call;
    QString failure; // the message when cresvan answers non-zero (family "99" or a missing SVF file)
};

// The table depends on the build because the two records have different methods. A new operation
// added here gets all the checks of expectCalls.
std::vector<Operation> operations()
{
    // Makes a callable from a member pointer and an action name. Both are captured by value, since
    // the callable outlives this function. The stale entry shows up in the result if the method
    // does not clear its list.
    auto procedures = [](auto member, const QString& action) {
        return [member, action](R* r, QStringList& out) {
            QVPldProgramOptionList list{{"stale", "x", 1}};
            const bool ok = (r->*member)(action, list);
            out = render(list);
            return ok;
        };
    };
#ifdef QV_YOSTREL_JEDEC
    return {
        {"getFamilyProgramOptions",
         [](R* r, QStringList& out) {
             QVPldProgramOptionList list{{"stale", "x", 0}};
             const bool ok = r->getFamilyProgramOptions(list);
             out = render(list);
             return ok;
         },
         "Error finding family '99' program options"},
        {"getFamilyActions", [](R* r, QStringList& out) { return r->getFamilyActions(out); },
         "Error finding family '99' actions"},
        {"getFamilyActionProcedures", procedures(&R::getFamilyActionProcedures, "Program"),
         "Error finding family '99' action 'Program' procedures"},
    };
#else
    // The SVF record has no program options to ask for, and its messages name the fixed family 11.
    return {
        {"getFam11Actions", [](R* r, QStringList& out) { return r->getFam11Actions(out); },
         "Error finding family '11' actions"},
        {"getFam11ActionProcedures", procedures(&R::getFam11ActionProcedures, "Program"),
         "Error finding family '11' action 'Program' procedures"},
    };
#endif
}

class FamilyDataTest : public RecordTest {
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        // Written in both builds, though only the SVF record points to it.
        ASSERT_TRUE(writeFile(P + "/prog/a.svf", kFamilySvf));
    }
    // A record whose family data cresvan has.
    R* familyRecord()
    {
        R* r = record("prog/a.yostrel", "prog/a.gen");
#ifdef QV_YOSTREL_JEDEC
        // The JEDEC record asks by family id, while the SVF record asks by its data file, which
        // carries the family data itself.
        r->famId = "30";
#else
        r->svfFile = "prog/a.svf";
#endif
        return r;
    }
    // Runs the operations of this build one by one with the same expectations. The callback gives
    // the message without its "Error App: " prefix; an empty text means that nothing may be added
    // to the Output page.
    void expectCalls(R* r, const std::function<QString(const Operation&)>& message, bool result)
    {
        for (const Operation& op : operations()) {
            SCOPED_TRACE(op.name);
            // Messages of earlier calls stay on the page, so only the lines after this position
            // are compared.
            const qsizetype before = output().size();
            QStringList out{"stale"};
            EXPECT_EQ(op.call(r, out), result);
            if (!result) {
                EXPECT_TRUE(out.isEmpty());
            }
            const QString expected = message(op);
            EXPECT_EQ(output().mid(before), expected.isEmpty() ? QStringList() : QStringList({"Error App: " + expected}));
            // The library has to be released after each call, failed or not. If it stayed mapped,
            // the loader would hand out the old copy again and a replaced file would go unnoticed.
            EXPECT_FALSE(cresvanMapped());
        }
    }
};

// Goes through the failures in the order in which a call meets them: no input, no loadable
// library, no valid entry point, and an error answer from the library.
TEST_F(FamilyDataTest, FailuresOfEveryOperation)
{
    R* r = familyRecord();
    // An empty input: no message, and the library is not even loaded (a broken one is in the way).
    ASSERT_TRUE(writeFile(work.filePath("broken/libcresvan.so"), "not a library"));
    qputenv("BST64", QFile::encodeName(work.filePath("broken")));
    R* empty = record("prog/a.yostrel", "prog/a.gen"); // YOSTREL file set, no data file or family
    expectCalls(empty, [](const Operation&) { return QString(); }, false);
    // Same broken library as in the call before, but with an input. That this one reports it
    // proves that the silence above comes from not trying to load.
    expectCalls(r, [](const Operation&) { return QString("Unable to load 'libcresvan.so'"); }, false);

    qputenv("BST64", QByteArray(QV_BINARY_DIR "/lib/cresvan_noentry"));
    expectCalls(
        r, [](const Operation&) { return QString("Unable to load 'libcresvan.so': Invalid or incorrect version"); },
        false);
    qunsetenv("BST64");

    // cresvan answers non-zero: the operation's message with the family and the action.
#ifdef QV_YOSTREL_JEDEC
    r->famId = "99";
#else
    r->svfFile = "prog/missing.svf";
#endif
    // With BST64 unset the working library answers again. In the SVF build the cause is a missing
    // file, but the message still speaks of family '11'.
    expectCalls(r, [](const Operation& op) { return op.failure; }, false);
}

TEST_F(FamilyDataTest, ResultsInCresvansOrder)
{
    R* r = familyRecord();
    // Covers results and silence for all operations; the direct calls below compare the contents.
    expectCalls(r, [](const Operation&) { return QString(); }, true);
    QStringList actions;
    QVPldProgramOptionList procedures;
#ifdef QV_YOSTREL_JEDEC
    ASSERT_TRUE(r->getFamilyActions(actions));
    EXPECT_EQ(actions, QStringList({"Program", "Verify", "Erase", "Blank Check", "Read"}));
    ASSERT_TRUE(r->getFamilyActionProcedures("Program", procedures));
    EXPECT_EQ(render(procedures), QStringList({"Erase=e/4", "Blank Check=b/2", "Program=p/4", "Verify=v/2",
                                               "Write Protect=w/1", "Read Protect=s/1"}));
    // Program options always carry the flags 1.
    ASSERT_TRUE(r->getFamilyProgramOptions(procedures));
    EXPECT_EQ(render(procedures), QStringList({"XC9500=,x/1", "XC9500XL=,xl/1", "XC9500XV=,xv/1"}));
    // A family without program options.
    r->famId = "31";
    // No options is a success with an empty list, not a failure. The list still holds the three
    // entries from the previous call, so this also shows that it is cleared.
    EXPECT_TRUE(r->getFamilyProgramOptions(procedures));
    EXPECT_TRUE(procedures.isEmpty());
#else
    ASSERT_TRUE(r->getFam11Actions(actions));
    EXPECT_EQ(actions, QStringList({"Program", "Verify"}));
    // Only the flag bits 1, 2 and 4 are passed on.
    ASSERT_TRUE(r->getFam11ActionProcedures("Program", procedures));
    // Masked with 7, the flags 0x0F become 7, 8 becomes 0 and 1 stays 1. Hidden stays in the list
    // with type 0 and is not dropped.
    EXPECT_EQ(render(procedures), QStringList({"Erase=e/7", "Hidden=h/0", "Secure=s/1"}));
    // An SVF file without family data: no actions.
    r->svfFile = QV_SHARED_DATA_DIR "/svf/hackrf_jellybean_xc2c64a_sgpio_if_passthrough.svf";
    // Filled again first, so that an empty list can only come from the call.
    actions = QStringList({"stale"});
    EXPECT_TRUE(r->getFam11Actions(actions));
    EXPECT_TRUE(actions.isEmpty());
#endif
    EXPECT_TRUE(output().isEmpty());
}

// The file is swapped twice under the same path: good, without entry point, good. The second call
// would succeed if the first library were still mapped, and the third would fail if the error were
// remembered.
TEST_F(FamilyDataTest, ALibraryReplacedBetweenCallsServesTheNext)
{
    R* r = familyRecord();
    const QString folder = work.filePath("swap");
    const QString library = folder + "/libcresvan.so";
    auto put = [&](const char* source) {
        // The old file has to go first, because QFile::copy does not overwrite an existing one.
        QFile::remove(library);
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::copy(QString::fromLatin1(source), library));
    };
    qputenv("BST64", QFile::encodeName(folder));
    QStringList actions;
    // One name for the query of either build, so that the sequence below is written once.
    const std::function<bool()> call = [&] {
#ifdef QV_YOSTREL_JEDEC
        return r->getFamilyActions(actions);
#else
        return r->getFam11Actions(actions);
#endif
    };
    put(QV_BINARY_DIR "/lib/libcresvan.so");
    EXPECT_TRUE(call());
    put(QV_BINARY_DIR "/lib/cresvan_noentry/libcresvan.so");
    EXPECT_FALSE(call());
    put(QV_BINARY_DIR "/lib/libcresvan.so");
    EXPECT_TRUE(call());
    EXPECT_FALSE(actions.isEmpty());
    // Exactly one message, from the middle call.
    EXPECT_EQ(output(), QStringList({"Error App: Unable to load 'libcresvan.so': Invalid or incorrect version"}));
    EXPECT_FALSE(cresvanMapped());
    qunsetenv("BST64");
}

// ---- project XML ------------------------------------------------------------------------------

class XmlTest : public RecordTest {
protected:
    // Saves into a new document held by the fixture, because the returned element is part of its
    // tree and a local document would end with this function. Each save replaces the document, so
    // read an element before saving again.
    QDomElement save(R* r, const char* version)
    {
        document = QDomDocument();
        QDomElement app = document.createElement("application");
        document.appendChild(app);
        EXPECT_TRUE(r->saveApplication(app, QVProjectVersion(QString::fromLatin1(version))));
        return app;
    }
    // Puts the given XML behind the Record element and loads it into a record with empty names; an
    // empty text gives an application without parameters. The result of the load is not returned,
    // as some callers expect it to fail and check fields and messages instead.
    R* load(const QString& parameters, const char* version = "1.0.0.0.0")
    {
        QDomDocument doc;
        const QString cls = kJedec ? "QVBuild::AppYOSTRELJedecPlayer" : "QVBuild::AppYOSTRELSvfPlayer";
        EXPECT_TRUE(doc.setContent("<application><Record class=\"" + cls + "\" id=\"App\" cfg=\"App\"/>" + parameters +
                                   "</application>"));
        R* r = record("", "");
        r->loadApplication(doc.documentElement(), QVProjectVersion(QString::fromLatin1(version)));
        return r;
    }
    QDomDocument document;
};

TEST_F(XmlTest, LongAndShortNamesAndTheArchiveMark)
{
    const char* data = kJedec ? "jedecFile" : "svfFile";
    for (const char* version : {"1.0.0.0.0", "2.0.0.0.0"}) {
        SCOPED_TRACE(version);
        // The first digit decides the expectation: version 2 uses the short names, version 1 the
        // long ones.
        const bool shortNames = version[0] == '2';
        R* r = record("prog/a.yostrel", "prog/a.gen");
        ASSERT_TRUE(r->resolveDataReference());
        // Emptied so that the check of famId below sees how an empty value is written.
        r->famId.clear();
        // The archive mark is taken out on saving, so of the two values only 0x100 remains and is
        // written as decimal 256.
        r->extra = 0x100 | R::kJrfForArchive;
        const QDomElement p = save(r, version).firstChildElement(shortNames ? "P" : "parameters");
        ASSERT_FALSE(p.isNull());
        EXPECT_EQ(p.attribute(shortNames ? "a" : "yostrelFile"), "prog/a.yostrel");
        EXPECT_EQ(p.attribute(shortNames ? "g" : "genFile"), "prog/a.gen");
        EXPECT_EQ(p.attribute(shortNames ? "s" : data), "prog/a.dat");
        EXPECT_EQ(p.attribute(shortNames ? "e" : "Extra"), "256");
        // Written even when empty in a long-name project only.
        EXPECT_EQ(p.hasAttribute(shortNames ? "c" : "conFile"), !shortNames);
        EXPECT_EQ(p.hasAttribute(shortNames ? "f" : "famId"), !shortNames);
        // Only the JEDEC record has this field, so the SVF build writes it in neither form.
        EXPECT_EQ(p.hasAttribute(shortNames ? "i" : "famIdString"), kJedec && !shortNames);
    }
    // Archive saves: absolute paths ("old"), project-relative ones ("new").
    R* abs = record(P + "/prog/a.yostrel", "a.gen");
    host->setProjectValue("SaveAsFromArchiver", "old");
    EXPECT_EQ(save(abs, "1.0.0.0.0").firstChildElement("parameters").attribute("genFile"), P + "/prog/a.gen");
    host->setProjectValue("SaveAsFromArchiver", "new");
    EXPECT_EQ(save(abs, "1.0.0.0.0").firstChildElement("parameters").attribute("yostrelFile"), "prog/a.yostrel");
}

TEST_F(XmlTest, LoadRules)
{
    // The first "parameters" only; "Extra" no number -> 0; 0x10 from the CON file; the family.
    R* r = load("<parameters yostrelFile=\"prog/a.yostrel\" genFile=\"prog/a.gen\" Extra=\"x\" famId=\"7\""
                " famIdString=\"Xilinx XC9500(XL)\"/><parameters genFile=\"other.gen\"/>");
    EXPECT_EQ(r->genFile, "prog/a.gen");
    EXPECT_EQ(r->extra, 0);
    // The SVF record ignores the stored 7 and takes its fixed family.
    EXPECT_EQ(r->famId, kJedec ? "7" : "11");
#ifdef QV_YOSTREL_JEDEC
    // The stored name lacks the ending and gets " - JEDEC" on loading; the two names below come
    // back from convertFamilyName unchanged.
    EXPECT_EQ(r->famIdString, "Xilinx XC9500(XL) - JEDEC");
    EXPECT_EQ(R::convertFamilyName("Altera Flex10K logic - TTF"), "Altera Flex10K logic - TTF");
    EXPECT_EQ(R::convertFamilyName("Other"), "Other");
#endif
    // The parameters name no data file, so both values show that loading resolves the reference
    // itself.
    EXPECT_EQ(r->referenceName, "Data File");
    EXPECT_EQ(r->dataFile(), "prog/a.dat");
    ASSERT_TRUE(writeFile(P + "/prog/a.con", "CON"));
    // 48 is 0x30. The 0x20 in it is not kept, and 0x10 stands for the a.con file that now exists.
    EXPECT_EQ(load("<parameters yostrelFile=\"prog/a.yostrel\" genFile=\"prog/a.gen\" Extra=\"48\"/>")->extra, 0x10);
    EXPECT_TRUE(output().isEmpty()) << output().join('\n').toStdString();

    // Without "parameters": empty fields and the warning; without a YOSTREL file the record has no
    // folder to make, so the load fails as well.
    R* empty = load(QString());
    // Without parameters even the SVF record has no family, although it takes 11 as soon as they
    // are there.
    EXPECT_TRUE(empty->famId.isEmpty() && empty->yostrelFile.isEmpty());
    EXPECT_EQ(output(), QStringList({"Warning App: Cannot find relevant data file",
                                     "Error App: Loading application 'App' not successful"}));

    // A file structure that cannot be made.
    ASSERT_TRUE(writeFile(P + "/blocker", "file"));
    ASSERT_TRUE(writeFile(P + "/x.yostrel", "YOSTREL\nREFERENCE r\nDATA x.dat\n"));
    // "blocker" is an ordinary file, so no folder of that name can be made and the load fails.
    load("<parameters yostrelFile=\"blocker/x.yostrel\"/>");
    // Looks for one entry, because the page still holds the messages of the earlier loads.
    EXPECT_TRUE(output().contains("Error App: Loading application 'App' not successful"));
}

TEST_F(XmlTest, OldArchiveRestoreRewritesTheJrfFile)
{
    // Has to be set before the load, which reads the old-style archive and rewrites the JRF file
    // during that call.
    host->setProjectValue("LoadFromArchiver", "old");
    ASSERT_TRUE(writeFile(P + "/prog/a.jrf", "# comment\n\"DATA FILE\" = old.dat\nother=x\n\nafter blank\n"));
    R* r = load("<parameters yostrelFile=\"prog/a.yostrel\" genFile=\"prog/a.gen\" " +
                QString(kJedec ? "jedecFile" : "svfFile") + "=\"prog/restored.dat\"/>");
    // The restored file from the parameters wins over old.dat from the JRF file and is made
    // absolute.
    EXPECT_EQ(r->dataFile(), P + "/prog/restored.dat");
    // The entry is found in spite of its case and rewritten with the spelling of the YOSTREL file.
    // Other entries are only put in quotes; comments, blank lines and lines without an equals sign
    // stay as they are.
    EXPECT_EQ(QString(readFile(P + "/prog/a.jrf")),
              "# comment\n\"Data File\"=\"" + P + "/prog/restored.dat\"\n\"other\"=\"x\"\n\nafter blank\n");
}

TEST_F(XmlTest, JrfFileForAnArchiveAndForACopy)
{
    R* r = record("prog/a.yostrel", "prog/a.gen");
    ASSERT_TRUE(r->resolveDataReference());
    const QString jrf = P + "/prog/a.jrf";
    // True asks for the archive form: an empty file, with the mark set in extra so that it can be
    // cleaned up later.
    ASSERT_TRUE(r->writeJrfFile(true));
    EXPECT_EQ(readFile(jrf), "");
    EXPECT_EQ(r->extra & R::kJrfForArchive, R::kJrfForArchive);
    // Saved "Extra" never holds the archive mark.
    EXPECT_FALSE(save(r, "1.0.0.0.0").firstChildElement("parameters").hasAttribute("Extra"));
    // While the mark is set, this call writes nothing: it removes the archive's JRF file and
    // clears the mark.
    ASSERT_TRUE(r->writeSaveAsJrfFile());
    EXPECT_FALSE(QFileInfo::exists(jrf));
    EXPECT_EQ(r->extra, 0);

    // A copy under a new name: the data file relative to the copy's YOSTREL folder.
    host->setProjectValue("SaveAsFromArchiver", "new");
    EXPECT_FALSE(r->writeSaveAsJrfFile()); // no target folder
    host->setProjectValue("SaveAsProjectPath", work.filePath("copies"));
    host->setProjectValue("SaveAsProjectName", "b");
    // The target is path, then name, then the folder within the project, here copies/b/prog. The
    // test makes it before the call.
    QDir().mkpath(work.filePath("copies/b/prog"));
    ASSERT_TRUE(r->writeSaveAsJrfFile());
    // The data file prog/a.dat is written relative to the prog folder and so becomes "a.dat".
    EXPECT_EQ(readFile(work.filePath("copies/b/prog/a.jrf")), "\"Data File\"=\"a.dat\"\n");
    // A JRF file outside the project: nothing written.
    R* outside = record("/w/a.yostrel", "/w/a.gen");
    outside->referenceName = "k";
    // dataFile() returns a reference, so the field is set through it.
    outside->dataFile() = "/w/a.dat";
    // Having nothing to write counts as success, unlike the missing target folder above.
    EXPECT_TRUE(outside->writeSaveAsJrfFile());
    EXPECT_FALSE(QFileInfo::exists(work.filePath("copies/b/a.jrf")));
}

} // namespace
