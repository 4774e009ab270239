// The SVF and JEDEC runner plug-ins in the host stand-in: registration, the class factory, creation
// and values, the archive list with its JRF file, and the project document.
#include <runnertestsupport.h>

#include <QDomDocument>

#include <dlfcn.h>

using runnertest::readFile;
using runnertest::writeFile;

namespace {

// One parameter row, so that the same tests run against both plug-ins. The module field goes to
// the base fixture and also becomes the suffix of the test name, so a new row needs a unique value
// made of characters that gtest accepts in names.
struct Runner {
    const char* module;
    bool jedec;
    const char* typeKey;
    // Name of the settings page: the single entry of the "Wizard" type property and the name that
    // createWidget answers with a page.
    const char* wizard;
    const char* moduleName;
    const char* displayName;
    const char* icon;
};
const Runner kSvf{"istrel", false, "QVBuild::AppYOSTRELSvfPlayer", "SVF targets", "Application YOSTREL Svf Runner Plugin",
                  "YOSTREL Svf Runner", "APyostrelSvfRunner.png"};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Runner;
// without it a failing parameter is printed as raw bytes.
void PrintTo(const Runner& r, std::ostream* os)
{
    *os << r.module;
}
const Runner kJedec{"jondak", true, "QVBuild::AppYOSTRELJedecPlayer", "settings", "Application YOSTREL Jedec Runner Plugin",
                    "YOSTREL Jedec Runner", "APyostrelJedecRunner.png"};

class RunnerTest : public runnertest::RunnerHostTest, public ::testing::WithParamInterface<Runner> {
protected:
    // GetParam() can be used this early because gtest sets the parameter before it constructs the
    // fixture.
    RunnerTest() : RunnerHostTest(GetParam().module) {}
    void SetUp() override
    {
        RunnerHostTest::SetUp();
        P = projectPath;
        // The reference name holds a blank, hence the quotes. The DATA line is what the tests
        // later expect to see as prog/a.dat.
        ASSERT_TRUE(writeFile(P + "/prog/a.yostrel", "YOSTREL\nREFERENCE \"Data File\"\nDATA a.dat\n"));
        ASSERT_TRUE(writeFile(P + "/prog/a.gen", "GEN\n"));
    }
    // A complete set of creation values for the current runner, with paths relative to the project
    // folder. The JEDEC runner needs the two family keys as well; CreateSetAndReadValues takes the
    // required keys out one at a time.
    QVSettingsMap keys(bool useCon = false) const
    {
        QVSettingsMap k{{"YostrelFileName", "prog/a.yostrel"}, {"GenFileName", "prog/a.gen"}, {"UseConFile", useCon ? "yes" : "no"}};
        if (GetParam().jedec) {
            k.insert("FamilyId", "7");
            k.insert("FamilyIdStr", "Xilinx XC9500(XL) - JEDEC");
        }
        return k;
    }
    // Uses EXPECT because the fatal gtest assertions need a function that returns void. After a
    // failure the caller still gets whatever createApplication left in id.
    QString create(const QString& name, const QVSettingsMap& k)
    {
        QString id;
        EXPECT_TRUE(held<QViAppCreate>("QViAppCreate")->createApplication(name, QString(), k, &id)) << name.toStdString();
        return id;
    }
    // Reads through the plug-in's own interface, so a file name comes back in the form the plug-in
    // reports, not as it was given at creation.
    QString value(const QString& id, const char* key)
    {
        return held<QViAppCreate>("QViAppCreate")->applicationValue(id, {}, QString::fromLatin1(key));
    }
    QString P;
};

TEST_P(RunnerTest, RegistrationAndFactory)
{
    const Runner& r = GetParam();
    ASSERT_TRUE(host->loadPlugin(pluginPath()));
    // Loading and registering are done separately here to check the count: the plug-in brings
    // exactly one module.
    ASSERT_EQ(host->registerModules(), 1);
    const QString T = QString::fromLatin1(r.typeKey);
    const QString M = QString::fromLatin1(r.moduleName);
    // The list is compared as a whole, so the order and number of calls count too: three
    // properties, two actions, then name and icon. For the SVF row the first entry reads
    // "QViTypeInfo::setTypeProperty(QVBuild::AppYOSTRELSvfPlayer,Type)".
    EXPECT_EQ(moduleCalls("QViType"),
              (QStringList{"QViTypeInfo::setTypeProperty(" + T + ",Type)", "QViTypeInfo::setTypeProperty(" + T + ",Wizard)",
                           "QViTypeInfo::setTypeProperty(" + T + ",moduleName)",
                           "QViTypeActions::addAction(" + T + "," + M + ",Infra,Test Infrastructure)",
                           "QViTypeActions::addAction(" + T + "," + M + ",Execute,Execute application)",
                           "QViTypeActions::setTypeName(" + T + "," + r.displayName + ")",
                           "QViTypeActions::setTypeIcon(" + T + ",16x16)"}));
    EXPECT_EQ(host->typeProperty(T, "Type").toString(), "Runner");
    EXPECT_EQ(host->typeProperty(T, "Wizard").toStringList(), QStringList{r.wizard});
    EXPECT_EQ(host->typeProperty(T, "moduleName").toString(), M);
    // Every request for the runner's page name makes a new page, which the caller owns; other names
    // make none.
    {
        // The inner scope deletes both pages and lets go of the interface before the factory is
        // examined.
        auto actions = held<QViActions>("QViActions");
        std::unique_ptr<QWidget> first(actions->createWidget(r.wizard));
        std::unique_ptr<QWidget> second(actions->createWidget(r.wizard));
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first.get(), second.get());
        EXPECT_NE(qvWizardPage(first.get()), nullptr);
        // Each runner is asked for the page name of the other one, which it must not know.
        EXPECT_EQ(actions->createWidget(r.jedec ? "SVF targets" : "settings"), nullptr);
    }

    // The factory answers 1 for every name, "QViClassFactory" too.
    void* module = dlopen(pluginPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    // With RTLD_NOLOAD a handle comes back only if the host already has this library in the
    // process. The handle counts as one more reference, which dlclose gives back at the end.
    ASSERT_NE(module, nullptr);
    auto getFactory = reinterpret_cast<QViClassFactory* (*)()>(dlsym(module, "getFactory"));
    ASSERT_NE(getFactory, nullptr);
    QViClassFactory* factory = getFactory();
    // Only the return values are checked, not what the calls leave in this pointer.
    void* out = nullptr;
    EXPECT_EQ(factory->queryInterface("QViClassFactory", &out), 1);
    EXPECT_EQ(factory->queryInterface("QViUnknown", &out), 1);
    dlclose(module);
}

// The steps build on each other: the first three creations take Prog, Prog_1 and Prog_2, which is
// why the failing ones further down are offered Prog_3, and the setValue part changes the first
// application again.
TEST_P(RunnerTest, CreateSetAndReadValues)
{
    const Runner& r = GetParam();
    loadPlugin();
    EXPECT_EQ(create("Prog", keys(true)), "Prog");
    // Only the capital letter differs from an accepted "yes"; the value is read back as "no"
    // below.
    QVSettingsMap yes = keys();
    yes.insert("UseConFile", "Yes");
    EXPECT_EQ(create("Prog", yes), "Prog_1");
    EXPECT_EQ(create("Prog", keys()), "Prog_2");
    EXPECT_EQ(value("Prog", "UseConFile"), "yes");
    EXPECT_EQ(value("Prog_1", "UseConFile"), "no"); // the comparison is exact
    // Given as "prog/a.gen" at creation, read back as an absolute path in the project folder.
    EXPECT_EQ(value("Prog", "GenFileName"), P + "/prog/a.gen");
    EXPECT_EQ(value("Prog", "YostrelFileName"), P + "/prog/a.yostrel");
    if (r.jedec) {
        EXPECT_EQ(value("Prog", "FamilyId"), "7");
        EXPECT_EQ(value("Prog", "FamilyIdStr"), "Xilinx XC9500(XL) - JEDEC");
    }
    auto* record = dynamic_cast<QVApplication*>(host->record("Prog"));
    ASSERT_NE(record, nullptr);
    // None of these keys was passed to create, so their "yes" is set without being asked for.
    for (const char* key : {"UseDefaultsCtrl", "UseDefaultsPod", "UseDefaultsTap"})
        EXPECT_EQ(record->execParamValue(key), "yes") << key;
    // The data reference was resolved: the saved project names the data file.
    host->projectXml().contains("prog/a.dat") ? void() : ADD_FAILURE() << "no data file";
    // The SVF runner gets no family from its keys, yet its family 11 is saved.
    if (!r.jedec) {
        EXPECT_TRUE(host->projectXml().contains("famId=\"11\"")) << host->projectXml().constData();
    }

    // Missing names fail, delete the record and still report the id; an id that is no one folder fails.
    QStringList required = {"GenFileName", "YostrelFileName"};
    if (r.jedec)
        required << "FamilyId" << "FamilyIdStr";
    auto creator = held<QViAppCreate>("QViAppCreate");
    // Counted before the loop, so that a record left behind by a failed creation shows as a higher
    // number.
    const int before = QVApplication::liveRecords();
    for (const QString& key : required) {
        QVSettingsMap k = keys();
        k.remove(key);
        // The preset text proves that id is written even on failure. As the failed record is
        // deleted, its number is free again and each pass gets Prog_3.
        QString id = "untouched";
        EXPECT_FALSE(creator->createApplication("Prog", {}, k, &id)) << key.toStdString();
        EXPECT_EQ(id, "Prog_3");
        EXPECT_EQ(QVApplication::liveRecords(), before);
    }
    // Here the preset text must survive: a name that cannot be a single folder is refused without
    // an id being reported.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) {
        QString id = "untouched";
        EXPECT_FALSE(creator->createApplication(bad, {}, keys(), &id)) << bad;
        EXPECT_EQ(id, "untouched");
    }

    // setValue: unknown keys and other plug-ins' applications refuse; the YOSTREL file resolves the
    // data reference again.
    host->createTestConfiguration("Other");
    // A plain QVApplication, not a record of this plug-in: writing to it is refused and reading
    // from it gives an empty text.
    ASSERT_TRUE(host->addRecord("Other", new QVApplication("Other")));
    EXPECT_FALSE(creator->setApplicationValue("Prog", {}, "Extra", "1"));
    EXPECT_FALSE(creator->setApplicationValue("Other", {}, "GenFileName", "x.gen"));
    EXPECT_EQ(value("Other", "GenFileName"), "");
    // Written before the name is set, because setting it reads the file. The other folder and data
    // name make sure that prog2/b.dat can only come from the new file.
    ASSERT_TRUE(writeFile(P + "/prog2/b.yostrel", "YOSTREL\nREFERENCE k2\nDATA b.dat\n"));
    EXPECT_TRUE(creator->setApplicationValue("Prog", {}, "YostrelFileName", "prog2/b.yostrel"));
    EXPECT_TRUE(host->projectXml().contains("prog2/b.dat")) << host->projectXml().constData();
    EXPECT_TRUE(creator->setApplicationValue("Prog", {}, "UseConFile", "no"));
    EXPECT_EQ(value("Prog", "UseConFile"), "no");
}

TEST_P(RunnerTest, ArchiveList)
{
    const Runner& r = GetParam();
    loadPlugin();
    // A file in this subfolder is listed too, as the last item.
    ASSERT_TRUE(writeFile(P + "/prog/DaridoCompiledData/x.bin", "x"));
    const QString id = create("Prog", keys());
    const QString F = P + "/prog/";
    // Builds the whole list in order. L is the code of most items and jrfKind the kind of the JRF
    // item; a.dat keeps 1000 and the last two items keep 1 whatever L is.
    auto expected = [&](int L, int jrfKind) {
        QvArchiveItemList items;
        auto add = [&](const QString& path, int code, int kind) { items.append(QvArchiveItem(id, path, code, kind)); };
        add(F + "a.yostrel", L, 1);
        add(F + "a.gen", L, 1);
        add(F + "a.dat", 1000, 1);
        add(F + "a.jrf", L, jrfKind);
        // One file here against two for SVF, but JEDEC gets a.pat further down, so both lists have
        // 30 items.
        if (r.jedec) {
            add(F + "a.jdb", L, 5);
        } else {
            add(F + "a.jpf", L, 5);
            add(F + "a.seq", L, 5);
        }
        for (const char* n : {"a.con", "a.adx", "a.ioc", "a.iox", "a.xref", "infra.xref"})
            add(F + n, L, 5);
        for (const char* n : {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc", "ident.pat"})
            add(F + n, L, 5);
        // The bsx and pat files of this group have kind 13 instead of 5, so the four are added
        // singly.
        add(F + "infra.bsx", L, 13);
        add(F + "infra.brc", L, 5);
        add(F + "infra.cnn", L, 5);
        add(F + "infra.pat", L, 13);
        for (const char* n : {"trst.bsx", "trst.brc", "trst.pat", "bsreg.bsx", "bsreg.brc"})
            add(F + n, L, 5);
        add(F + "a.bmk", L, 5);
        if (r.jedec)
            add(F + "a.pat", L, 5);
        add(F + "BoundaryScanInstrumentDefinition.xml", 1, 1);
        add(F + "DaridoCompiledData/x.bin", 1, 1);
        return items;
    };
    auto archive = held<QViArchive>("QViArchive");
    EXPECT_EQ(archive->archiveFiles(false), expected(2000, 5));
    // "old" changes the common code from 2000 to 1000 and must not create a JRF file.
    host->setProjectValue("SaveAsFromArchiver", "old");
    EXPECT_EQ(archive->archiveFiles(false), expected(1000, 5));
    EXPECT_FALSE(QFileInfo::exists(F + "a.jrf"));
    // With "new" the listing has a side effect: it writes an empty JRF file and lists it with kind
    // 1.
    host->setProjectValue("SaveAsFromArchiver", "new");
    EXPECT_EQ(archive->archiveFiles(false), expected(2000, 1));
    EXPECT_EQ(readFile(F + "a.jrf"), "");
    host->setProjectValue("SaveAsFromArchiver", "");
    // Removes the JRF file that the listing with "new" left behind.
    EXPECT_TRUE(archive->archiveOperation6());
    EXPECT_FALSE(QFileInfo::exists(F + "a.jrf"));

    // An empty application: the run files with empty folder, the YOSTREL companion, the instrument file.
    auto creator = held<QViAppCreate>("QViAppCreate");
    // An empty name is accepted here, although creation fails when the key is missing.
    ASSERT_TRUE(creator->setApplicationValue(id, {}, "GenFileName", ""));
    ASSERT_TRUE(creator->setApplicationValue(id, {}, "YostrelFileName", ""));
    const QvArchiveItemList empty = archive->archiveFiles(false);
    // The data file with its companions, the 15 run files, the YOSTREL companions, the instrument file.
    EXPECT_EQ(empty.size(), 20);
    for (const QvArchiveItem& item : empty)
        EXPECT_FALSE(item.filePath.startsWith("/prog")) << item.filePath.toStdString();
}

// For three project versions the saved document is checked, then loaded into a fresh host and
// compared with what that host produces.
TEST_P(RunnerTest, ProjectDocument)
{
    const Runner& r = GetParam();
    const struct {
        const char* version;
        bool shortNames;
        const char* versionAttribute;
    } cases[] = {{"1.0.0.0.0", false, ""}, {"2.5", true, "2.5.0.0"}, {"3.1.0.1", true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Reset first: make_unique alone would construct the new host while the old one still
        // exists.
        host.reset();
        host = std::make_unique<QVHost>();
        loadProject(QString::fromLatin1(c.version));
        loadPlugin();
        const QString id = create("Prog", keys());
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(moduleXml()));
        EXPECT_EQ(doc.documentElement().attribute("version"), c.versionAttribute);
        const QDomElement app = doc.documentElement().firstChildElement(c.shortNames ? "A" : "application");
        EXPECT_EQ(app.attribute(c.shortNames ? "T" : "cfgID"), id);
        const QDomElement p = app.firstChildElement(c.shortNames ? "P" : "parameters");
        // The short form uses "s" for both runners, while the long name depends on the runner.
        EXPECT_EQ(p.attribute(c.shortNames ? "s" : (r.jedec ? "jedecFile" : "svfFile")), "prog/a.dat");
        EXPECT_EQ(p.attribute(c.shortNames ? "f" : "famId"), r.jedec ? "7" : "11");

        // Saved in the project folder: the relative paths stay relative to it.
        const QString file = P + "/saved.xml";
        ASSERT_TRUE(host->saveProject(file));
        // Kept for the last comparison, before the host that holds the project is destroyed.
        const QString before = moduleXml();
        host.reset();
        host = std::make_unique<QVHost>();
        // The plug-in comes before the project, which contains an application of its type.
        ASSERT_TRUE(host->loadPlugin(pluginPath()));
        ASSERT_EQ(host->registerModules(), 1);
        ASSERT_TRUE(host->loadProject(file)) << host->lastError().toStdString();
        EXPECT_EQ(runnertest::canonicalXml(moduleXml()), runnertest::canonicalXml(before));
    }
}

// The name generator gives names such as Runners/RunnerTest.ArchiveList/istrel instead of a bare
// index.
INSTANTIATE_TEST_SUITE_P(Runners, RunnerTest, ::testing::Values(kSvf, kJedec),
                         [](const ::testing::TestParamInfo<Runner>& info) { return std::string(info.param.module); });

} // namespace
