// The flash runner plug-in in the host stand-in: registration, the interfaces by name, the setting
// choices, creating applications and their values, the archive list and the project document.
#include "gandreltestsupport.h"

#include <QAction>
#include <QDomDocument>
#include <QFile>

using namespace gandrel;

namespace {

// Starts each test with a fresh host. Tests that depend on the order of loading, registering or
// refusing a service do these steps themselves; the others call loadPlugin first and then work
// through the interfaces.
class PluginTest : public HostTest {
protected:
    QStringList callsMatching(const QString& part) const { return moduleCalls(part); }
    QDomElement parametersOf(const QDomDocument& doc, const QString& name)
    {
        return doc.documentElement().firstChildElement().firstChildElement(name);
    }
};

TEST_F(PluginTest, RegistersTheRunnerType)
{
    // Loading and registering are separate steps here so that each result can be checked: the
    // library loads, and it brings exactly one module.
    ASSERT_TRUE(host->loadPlugin(pluginPath()));
    ASSERT_EQ(host->registerModules(), 1);
    // The filter text "QViType" matches the calls to both QViTypeInfo and QViTypeActions, so the
    // list fixes the order across the two services: all properties first, then the actions, the
    // name and the icon.
    EXPECT_EQ(callsMatching("QViType"),
              (QStringList{"QViTypeInfo::setTypeProperty(AppFlashPlayer,Type)",
                           "QViTypeInfo::setTypeProperty(AppFlashPlayer,Wizard)",
                           "QViTypeInfo::setTypeProperty(AppFlashPlayer,moduleName)",
                           "QViTypeActions::addAction(AppFlashPlayer,Application Flash Runner Plugin,Infra,Test "
                           "Infrastructure)",
                           "QViTypeActions::addAction(AppFlashPlayer,Application Flash Runner Plugin,Execute,Execute "
                           "application)",
                           "QViTypeActions::setTypeName(AppFlashPlayer,Flash Runner)",
                           "QViTypeActions::setTypeIcon(AppFlashPlayer,16x16)"}));
    EXPECT_EQ(host->typeProperty("AppFlashPlayer", "Type").toString(), "Runner");
    EXPECT_EQ(host->typeProperty("AppFlashPlayer", "Wizard").toStringList(), QStringList{"settings"});
    EXPECT_EQ(host->typeProperty("AppFlashPlayer", "moduleName").toString(), "Application Flash Runner Plugin");
    // The kept generation page registered its help when the object was made.
    EXPECT_TRUE(host->helpRegistrations().join('\n').contains("Application Flash Runner Plugin")) <<
        host->helpRegistrations().join('\n').toStdString();
}

TEST_F(PluginTest, AMissingServiceIsSkipped)
{
    // The refusal has to come before registration, because that is when the plug-in sets its type
    // properties.
    host->refuseService("QViTypeInfo");
    ASSERT_TRUE(host->loadPlugin(pluginPath()));
    ASSERT_EQ(host->registerModules(), 1);
    EXPECT_TRUE(callsMatching("QViTypeInfo::").isEmpty());
    // The four calls left are two addAction calls, setTypeName and setTypeIcon; one refused
    // service must not stop the use of the other.
    EXPECT_EQ(callsMatching("QViTypeActions::").size(), 4);
    EXPECT_EQ(host->typeDisplayName("AppFlashPlayer"), "Flash Runner");
}

TEST_F(PluginTest, InterfacesActionsAndChoices)
{
    loadPlugin();
    for (const char* name : {"QViAppExec", "QViAppSequence", "QViAppCreate", "QViAppGen", "QViStartup", "QViActions",
                             "QViArchive", "QViDatabasePersist"}) {
        // A result of 0 means that the interface was found. The pointer then carries a reference
        // which the test has to give back, or the object would stay referenced when the host goes
        // away.
        void* p = nullptr;
        EXPECT_EQ(host->moduleInterface("gandrel", QString::fromLatin1(name), &p), 0) << name;
        if (p)
            static_cast<QViUnknown*>(p)->release();
    }
    // Starts as a non-null value so that the check below can tell a pointer that was cleared by
    // the failed lookup from one that was never written.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_NE(host->moduleInterface("gandrel", "QViProject", &none), 0);
    EXPECT_EQ(none, nullptr);

    auto actions = held<QViActions>("QViActions");
    QAction* infra = actions->action("Infra");
    QAction* execute = actions->action("Execute");
    ASSERT_TRUE(infra && execute);
    EXPECT_EQ(infra->text(), "Test &Infrastructure");
    EXPECT_EQ(infra->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_EQ(infra->toolTip(), "Test Infrastructure");
    EXPECT_EQ(execute->text(), "&Execute");
    EXPECT_EQ(execute->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(execute->toolTip(), "Execute application");
    EXPECT_EQ(actions->action("Generate"), nullptr);
    // Compares the class name of the parent object, so the test needs no declaration of the
    // plug-in's own class.
    EXPECT_EQ(infra->parent()->metaObject()->className(), QByteArray("AppFlashPlayerPI"));
    EXPECT_EQ(actions->createWidget("other"), nullptr);

    // Before any execution dialog the "Oper" and "Show" lists are empty, yet offered.
    auto sequence = held<QViAppSequence>("QViAppSequence");
    for (const char* key : {"Oper", "Show"}) {
        // A count of 0 and an offered list are separate answers: "Oper" and "Show" belong to the
        // plug-in even while empty. "Mode" below is the reverse, with five values by count but no
        // list of its own.
        EXPECT_EQ(sequence->settingValueCount(key), 0) << key;
        EXPECT_TRUE(sequence->hasSettingValues(key)) << key;
    }
    // An index outside the own list gives the framework's text.
    EXPECT_EQ(sequence->settingValueText("Oper", 0), "Execute Test");
    // With an empty own list every index is outside it, so index 8 falls through to the
    // framework's text just as index 0 does for "Oper".
    EXPECT_EQ(sequence->settingValueText("Show", 8), "Visualize Failing nets");
    EXPECT_FALSE(sequence->hasSettingValues("Mode"));
    EXPECT_EQ(sequence->settingValueCount("Mode"), 5);
    EXPECT_EQ(sequence->settingValueText("Mode", 1), "Single Step");

    auto exec = held<QViAppExec>("QViAppExec");
    // The remaining calls fix constant answers of operations for which no application exists, so
    // the names passed in are arbitrary.
    EXPECT_EQ(exec->executeOperation5("a", "b", true), 0);
    auto archive = held<QViArchive>("QViArchive");
    EXPECT_FALSE(archive->archiveOperation5(true));
    EXPECT_TRUE(archive->archiveOperation6());
    auto gen = held<QViAppGen>("QViAppGen");
    EXPECT_FALSE(gen->generateApplication("x"));
    EXPECT_FALSE(gen->generateInfrastructure("x"));
}

TEST_F(PluginTest, CreateApplication)
{
    loadPlugin();
    const QString folder = flashFolder("flash1", {{"a.senthik", senthikText("common.inc", "Erase", "ERASE", nullptr, nullptr)},
                                                  {"b.senthik", senthikText(nullptr, "Program", "PROGRAM", nullptr, nullptr)}});
    EXPECT_EQ(create("Flash", folder, true), "Flash");
    // The base name is taken by now, so the first free suffix is added: "Flash", then "Flash_1".
    EXPECT_EQ(create("Flash", folder), "Flash_1");

    auto* record = dynamic_cast<QVApplication*>(host->record("Flash"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getClassName(), "AppFlashPlayer");
    for (const char* key : {"UseDefaultsCtrl", "UseDefaultsPod", "UseDefaultsTap"})
        EXPECT_EQ(record->execParamValue(key), "yes") << key;
    ASSERT_EQ(record->getSenthikFileList().size(), 2);
    // The list follows the file order, so index 1 is b.senthik. Its name comes from the OPERATION
    // line and not from the file name, and its class PROGRAM gives type 2.
    EXPECT_EQ(record->getSenthikFileList()[1].getName(), "Program");
    EXPECT_EQ(record->getSenthikFileList()[1].getType(), 2);

    auto creator = held<QViAppCreate>("QViAppCreate");
    EXPECT_EQ(creator->applicationValue("Flash", {}, "UseConFile"), "yes");
    EXPECT_EQ(creator->applicationValue("Flash_1", {}, "UseConFile"), "no");

    // Without one of the two paths nothing is added, yet the chosen id is reported.
    const QVSettingsMap incomplete[] = {{{"SenthikFilePath", folder}}, {{"GenFileName", folder + "/flash1.gen"}}, {}};
    // The three maps lack the GEN file, the folder and both, in this order.
    for (const QVSettingsMap& keys : incomplete) {
        // A marker value, so that the check can see that the id is written even though the call
        // fails.
        QString id = "untouched";
        EXPECT_FALSE(creator->createApplication("Flash", {}, keys, &id));
        // Stays "Flash_2" in every round: "Flash" and "Flash_1" exist, and a failed attempt does
        // not use up the id it reports.
        EXPECT_EQ(id, "Flash_2");
        EXPECT_FALSE(host->testConfigurationIds().contains("Flash_2"));
    }
}

TEST_F(PluginTest, SetAndReadValues)
{
    loadPlugin();
    // Only this first folder has an include line. If changing the folder kept old scan results,
    // common.inc would still turn up in the archive list at the end.
    const QString one = flashFolder("one", {{"a.senthik", senthikText("common.inc", "A", nullptr, nullptr, nullptr)}});
    const QString two = flashFolder("two", {{"b.senthik", senthikText(nullptr, "B", nullptr, nullptr, nullptr)},
                                           {"c.senthik", senthikText(nullptr, "C", nullptr, nullptr, nullptr)}});
    const QString id = create("Flash", one);
    // A record of another type.
    host->createTestConfiguration("Other");
    auto* other = new QVApplication("Other");
    ASSERT_TRUE(host->addRecord("Other", other));

    auto creator = held<QViAppCreate>("QViAppCreate");
    // The rows run in order on the same records. Refused are an unknown key, an id without a
    // record and a record of another type; the table of reads below expects an empty text for
    // exactly these.
    const struct {
        const char* id;
        const char* key;
        QString value;
        bool accepted;
    } sets[] = {
        {"Flash", "SenthikFilePath", two, true},
        {"Flash", "GenFileName", two + "/two.gen", true},
        {"Flash", "UseConFile", "yes", true},
        {"Flash", "Extra", "1", false},
        {"Missing", "GenFileName", "x.gen", false},
        {"Other", "GenFileName", "x.gen", false},
    };
    for (const auto& s : sets)
        EXPECT_EQ(creator->setApplicationValue(s.id, {}, s.key, s.value), s.accepted) << s.id << " " << s.key;

    const struct {
        const char* id;
        const char* key;
        QString value;
    } gets[] = {
        {"Flash", "GenFileName", two + "/two.gen"},
        {"Flash", "SenthikFilePath", two},
        {"Flash", "UseConFile", "yes"},
        {"Flash", "Extra", ""},
        {"Missing", "GenFileName", ""},
        {"Other", "GenFileName", ""},
    };
    for (const auto& g : gets)
        EXPECT_EQ(creator->applicationValue(g.id, {}, g.key), g.value) << g.id << " " << g.key;

    // The new folder was scanned: its files, and none of the old folder's include files.
    auto* record = dynamic_cast<QVApplication*>(host->record(id));
    ASSERT_EQ(record->getSenthikFileList().size(), 2);
    // With true the name comes back with its full path, which proves that the entry was read from
    // the second folder.
    EXPECT_EQ(record->getSenthikFileList()[0].getFileName(true), two + "/b.senthik");
    // The archive list is used as the way to look at the include files, since it names those found
    // in the SENTHIK files.
    auto archive = held<QViArchive>("QViArchive");
    for (const QvArchiveItem& item : archive->archiveFiles(false))
        EXPECT_FALSE(item.filePath.endsWith("common.inc")) << item.filePath.toStdString();
}

TEST_F(PluginTest, ArchiveList)
{
    loadPlugin();
    const QString folder =
        flashFolder("flash1", {{"a.senthik", senthikText("common.inc", "Erase", nullptr, nullptr, nullptr)}});
    // The whole tree below this folder is collected, so the file is put one level down to show
    // that subfolders are searched.
    const QString compiled = folder + "/DaridoCompiledData";
    ASSERT_TRUE(writeFile(compiled + "/sub/x.bin", "x"));
    // A link loop below the compiled data is not followed.
    ASSERT_TRUE(QFile::link(compiled, compiled + "/sub/loop"));
    const QString id = create("Flash", folder);
    host->createTestConfiguration("Other");
    // A record of another type must add nothing to the list; all expected items carry the id of
    // the flash application.
    ASSERT_TRUE(host->addRecord("Other", new QVApplication("Other")));

    const QString F = folder + "/";
    // Builds the full list in order, because the lists are compared item by item. Most of these
    // files were never written: on disk are just a.senthik, flash1.gen and x.bin, so the other
    // names are derived from the folder, the GEN file and the SENTHIK files without a check that
    // they exist.
    auto expected = [&](int L, bool image) {
        QvArchiveItemList items;
        auto add = [&](const QString& path, int code, int kind) { items.append(QvArchiveItem(id, path, code, kind)); };
        add(F + "common.inc", L, 1);
        add(F + "flash1.gen", L, 1);
        if (image)
            add(F + "img.bin", 1000, 1);
        add(F + "flash1.con", L, 5);
        add(F + "flash1.adx", L, 5);
        add(F + "flash1.ioc", L, 5);
        add(F + "flash1.iox", L, 5);
        add(F + "flash1.xref", L, 5);
        add(F + "infra.xref", L, 5);
        for (const char* n : {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc", "ident.pat"})
            add(F + n, L, 5);
        // Only infra.bsx and infra.pat have kind 13; the other derived files around them have kind
        // 5, which is why these four are not written as a loop.
        add(F + "infra.bsx", L, 13);
        add(F + "infra.brc", L, 5);
        add(F + "infra.cnn", L, 5);
        add(F + "infra.pat", L, 13);
        for (const char* n : {"trst.bsx", "trst.brc", "trst.pat", "bsreg.bsx", "bsreg.brc"})
            add(F + n, L, 5);
        // This entry and the compiled data keep code 1 whatever L is, just as the image keeps
        // 1000.
        add(F + "BoundaryScanInstrumentDefinition.xml", 1, 1);
        add(compiled + "/sub/x.bin", 1, 1);
        // Each SENTHIK file is followed by two companions made from its base name: a.senthik gives
        // a.bsx and a.cnn.
        add(F + "a.senthik", L, 1);
        add(F + "a.bsx", L, 5);
        add(F + "a.cnn", L, 5);
        return items;
    };
    auto archive = held<QViArchive>("QViArchive");
    // Code 2000 applies while the project value SaveAsFromArchiver is not set; the value "old"
    // below turns it into 1000.
    EXPECT_EQ(archive->archiveFiles(false), expected(2000, false));

    // The parameter holds a bare file name, and the list is expected to place it in the flash
    // folder, directly after the GEN file.
    dynamic_cast<QVApplication*>(host->record(id))->setExecParamValue("ImageLoadFileName", "img.bin");
    host->setProjectValue("SaveAsFromArchiver", "old");
    EXPECT_EQ(archive->archiveFiles(false), expected(1000, true));

    // Without a GEN file its entries and the CON entry stay, with empty paths.
    ASSERT_TRUE(held<QViAppCreate>("QViAppCreate")->setApplicationValue(id, {}, "GenFileName", ""));
    const QvArchiveItemList withoutGen = archive->archiveFiles(false);
    EXPECT_TRUE(withoutGen.contains(QvArchiveItem(id, "", 1000, 1)));
    EXPECT_TRUE(withoutGen.contains(QvArchiveItem(id, "", 1000, 5)));
    // The number of items is unchanged, so clearing the GEN file blanks paths but drops no entry.
    // Code that walks the list must expect empty paths.
    EXPECT_EQ(withoutGen.size(), expected(1000, true).size());

    // Refused only now, after the list has been delivered several times. Without this service the
    // result is empty and not a partial list.
    host->refuseService("QViDatabase");
    EXPECT_TRUE(archive->archiveFiles(false).isEmpty());
}

TEST_F(PluginTest, ProjectDocumentLongAndShortNames)
{
    const QString folder = flashFolder("flash1", {{"a.senthik", senthikText(nullptr, "A", nullptr, nullptr, nullptr)}});
    // The same application is written for two project versions; the first uses long element and
    // attribute names, the second short ones.
    for (const char* version : {"1.0.0.0.0", "2.0.0.0.0"}) {
        SCOPED_TRACE(version);
        // Destroys the old host before the new one is made. The assignment alone would build the
        // new host first, and two would exist for a moment.
        host.reset();
        host = std::make_unique<QVHost>();
        loadProject(QString::fromLatin1(version));
        loadPlugin();
        const QString id = create("Flash", folder);
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(moduleXml()));
        const bool shortNames = QByteArray(version).startsWith("2");
        const QDomElement app = doc.documentElement().firstChildElement(shortNames ? "A" : "application");
        ASSERT_FALSE(app.isNull());
        EXPECT_EQ(app.attribute(shortNames ? "T" : "cfgID"), id);
        // attribute() gives an empty text when the attribute is missing, so the long form is
        // expected to have no version, while the short form writes four parts where the project
        // version has five.
        EXPECT_EQ(doc.documentElement().attribute("version"), shortNames ? "2.0.0.0" : "");
        const QDomElement p = app.firstChildElement(shortNames ? "P" : "parameters");
        ASSERT_FALSE(p.isNull());
        EXPECT_EQ(p.attribute(shortNames ? "a" : "senthikPath"), folder);
        EXPECT_EQ(p.attribute(shortNames ? "g" : "genFile"), folder + "/flash1.gen");
        // "conFile" in a long-name project even when unused; in a short-name one only when used.
        EXPECT_EQ(p.hasAttribute(shortNames ? "c" : "conFile"), !shortNames);
        // No "Extra" for flags 0.
        EXPECT_FALSE(p.hasAttribute(shortNames ? "e" : "Extra"));
        auto creator = held<QViAppCreate>("QViAppCreate");
        ASSERT_TRUE(creator->setApplicationValue(id, {}, "UseConFile", "yes"));
        // The document is a snapshot, so the module has to be written again before the changed
        // value can be seen.
        ASSERT_TRUE(doc.setContent(moduleXml()));
        const QDomElement p2 =
            doc.documentElement().firstChildElement().firstChildElement(shortNames ? "P" : "parameters");
        // The CON path is the GEN path with another ending and is written although no such file
        // exists in this folder.
        EXPECT_EQ(p2.attribute(shortNames ? "c" : "conFile"), folder + "/flash1.con");
        // The value 16 is the flag for using the CON file; with no other flag set, it stands
        // alone.
        EXPECT_EQ(p2.attribute(shortNames ? "e" : "Extra"), "16");
    }
}

TEST_F(PluginTest, SaveThenLoadIntoAFreshHostGivesEqualRecords)
{
    // The files differ in what they carry, an include line, a class and a range against a bare
    // operation, so that more of the scanned data takes part in the comparison.
    const QString folder = flashFolder(
        "flash1", {{"a.senthik", senthikText("common.inc", "A", "ERASE", "1 2", nullptr)},
                   {"b.senthik", senthikText(nullptr, "B", nullptr, nullptr, nullptr)}});
    // Needed for the last check: on loading, the flag follows the presence of the CON file, so
    // without this file the reloaded record would answer "no".
    ASSERT_TRUE(writeFile(folder + "/flash1.con", "CON"));
    loadPlugin();
    const QString id = create("Flash", folder, true);
    dynamic_cast<QVApplication*>(host->record(id))->setExecParamValue("ImageLoadFileName", "img.bin");
    const QString file = work.filePath("saved.xml");
    ASSERT_TRUE(host->saveProject(file));
    // Both snapshots have to be taken now, because the records and the plug-in's interfaces go
    // away with the host.
    const QString before = moduleXml();
    auto archiveBefore = held<QViArchive>("QViArchive")->archiveFiles(false);

    host.reset();
    host = std::make_unique<QVHost>();
    // The plug-in has to be registered before the project is loaded, so that the module's section
    // of the document finds its reader.
    ASSERT_TRUE(host->loadPlugin(pluginPath()));
    ASSERT_EQ(host->registerModules(), 1);
    ASSERT_TRUE(host->loadProject(file)) << host->lastError().toStdString();
    EXPECT_EQ(runnertest::canonicalXml(moduleXml()), runnertest::canonicalXml(before));
    EXPECT_EQ(held<QViArchive>("QViArchive")->archiveFiles(false), archiveBefore);
    EXPECT_EQ(held<QViAppCreate>("QViAppCreate")->applicationValue(id, {}, "UseConFile"), "yes");
}

// Two applications contradict their files in opposite ways: one has the flag but no CON file, the
// other has a CON file but no flag. In both cases the file decides.
TEST_F(PluginTest, LoadedConFlagFollowsTheConFile)
{
    const QString folder = flashFolder("flash1", {});
    const QString withCon = flashFolder("flash2", {});
    ASSERT_TRUE(writeFile(withCon + "/flash2.gen", "GEN"));
    ASSERT_TRUE(writeFile(withCon + "/flash2.con", "CON"));
    ASSERT_TRUE(host->loadPlugin(pluginPath()));
    ASSERT_EQ(host->registerModules(), 1);
    // "Extra" 17 without a CON file, none with one; a configuration that does not exist fails
    // alone and the others still load.
    const QString body =
        QString("<TestConfiguration id=\"A\"/><TestConfiguration id=\"B\"/>"
                "<Module name=\"gandrel\">"
                "<application cfgID=\"A\"><Record class=\"AppFlashPlayer\" id=\"A\" cfg=\"A\"/>"
                "<parameters senthikPath=\"%1\" genFile=\"flash1.gen\" Extra=\"17\"/></application>"
                "<application cfgID=\"Missing\"><Record class=\"AppFlashPlayer\"/><parameters/></application>"
                "<application cfgID=\"B\"><Record class=\"AppFlashPlayer\" id=\"B\" cfg=\"B\"/>"
                "<parameters senthikPath=\"%2\" genFile=\"flash2.gen\"/></application>"
                "</Module>")
            .arg(folder, withCon);
    const QByteArray xml = "<QVProject version=\"1.0.0.0.0\">" + body.toUtf8() + "</QVProject>";
    // The entry for "Missing" makes the load as a whole report false. This is an EXPECT and not an
    // ASSERT because the records before and after that entry still have to be checked.
    EXPECT_FALSE(host->loadProjectText(xml, projectPath));
    auto creator = held<QViAppCreate>("QViAppCreate");
    // The stored 17 is 16 + 1. Without a CON file the 16 is taken away, so the answer is "no" and
    // the 1 is what gets saved again.
    EXPECT_EQ(creator->applicationValue("A", {}, "UseConFile"), "no");
    EXPECT_EQ(creator->applicationValue("B", {}, "UseConFile"), "yes");
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(moduleXml()));
    // Applications are written in the order A, B, so the first child of the module belongs to A.
    const QDomElement first = doc.documentElement().firstChildElement().firstChildElement("parameters");
    EXPECT_EQ(first.attribute("Extra"), "1"); // the other bits pass through
}

TEST_F(PluginTest, ArchiverSavesRestoreTheImageNames)
{
    const QString folder = flashFolder("flash1", {});
    loadPlugin();
    const QString id = create("Flash", folder);
    auto* record = dynamic_cast<QVApplication*>(host->record(id));
    // The image lies two levels below the project but one below the flash folder. The saved name
    // "images/img.bin" is therefore relative to the flash folder and not to the project, which
    // would give "flash1/images/img.bin".
    const QString image = folder + "/images/img.bin";
    for (const char* mode : {"new", "old"}) {
        SCOPED_TRACE(mode);
        // Set again in each round, so that a name left changed by the first save cannot influence
        // the second.
        record->setExecParamValue("ImageLoadFileName", image);
        record->setExecParamValue("ImageFileName", image);
        // The mode is read while the module is written, so it has to be set before moduleXml is
        // called.
        host->setProjectValue("SaveAsFromArchiver", mode);
        const QString saved = moduleXml();
        // The saved record holds the archive's name; the live one is as it was.
        EXPECT_TRUE(saved.contains(QByteArray(mode) == "new" ? "v=\"images/img.bin\"" : "v=\"" + image + "\""))
            << saved.toStdString();
        // Saving replaces the names only in the written text. If they were not put back, a running
        // session would go on with a relative name after each save.
        EXPECT_EQ(record->execParamValue("ImageLoadFileName"), image);
        EXPECT_EQ(record->execParamValue("ImageFileName"), image);
        if (QByteArray(mode) == "new") {
            // The GEN file relative to the project; no SENTHIK folder.
            EXPECT_TRUE(saved.contains("genFile=\"flash1/flash1.gen\"")) << saved.toStdString();
            EXPECT_FALSE(saved.contains("senthikPath=")) << saved.toStdString();
        }
    }
}

// With LoadFromArchiver set to "old" the image names come in relative to the project and must end
// up relative to the flash folder.
TEST_F(PluginTest, LoadFromOldArchiveMakesTheImageApplicationRelative)
{
    const QString folder = flashFolder("flash1", {});
    ASSERT_TRUE(host->loadPlugin(pluginPath()));
    ASSERT_EQ(host->registerModules(), 1);
    const struct {
        const char* imageFile;
        // "flash1/img.bin" loses the folder and becomes "img.bin"; "other.bin" does not start with
        // the folder and stays as it is.
        const char* expectedImageFile;
    } cases[] = {{"flash1/img.bin", "img.bin"}, {"other.bin", "other.bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imageFile);
        const QString body =
            QString("<ProjectValue key=\"LoadFromArchiver\" value=\"old\"/>"
                    "<TestConfiguration id=\"A\"/><Module name=\"gandrel\"><application cfgID=\"A\">"
                    "<Record class=\"AppFlashPlayer\" id=\"A\" cfg=\"A\"><ExecParams>"
                    "<P k=\"ImageLoadFileName\" v=\"flash1/img.bin\"/><P k=\"ImageFileName\" v=\"%1\"/>"
                    "</ExecParams></Record>"
                    "<parameters senthikPath=\"/ignored\" genFile=\"flash1/flash1.gen\"/></application></Module>")
                .arg(QString::fromLatin1(c.imageFile));
        // Both rounds load into the same host, each with a record "A", so the second load must
        // replace what the first one left.
        ASSERT_TRUE(host->loadProjectText("<QVProject version=\"1.0.0.0.0\">" + body.toUtf8() + "</QVProject>",
                                          projectPath))
            << host->lastError().toStdString();
        // Looked up anew in each round, since a pointer from the project loaded before must not be
        // used after the next load.
        auto* record = dynamic_cast<QVApplication*>(host->record("A"));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->execParamValue("ImageLoadFileName"), "img.bin");
        EXPECT_EQ(record->execParamValue("ImageFileName"), c.expectedImageFile);
        // The GEN file became absolute and the stored folder was dropped.
        EXPECT_EQ(held<QViAppCreate>("QViAppCreate")->applicationValue("A", {}, "SenthikFilePath"), folder);
    }
}

} // namespace
