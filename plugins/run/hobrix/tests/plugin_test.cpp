// The 1532 runner plug-in in the host stand-in: registration, the generation dialog it keeps,
// creating applications and their values, the archive list and its JRF file, and the project
// document.
#include "hobrixtestsupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDomDocument>
#include <QStackedWidget>

using namespace hobrix;

namespace {

class PluginTest : public HostTest {
protected:
    QStringList callsMatching(const QString& part) const { return moduleCalls(part); }
    // Null for an unknown id; any application class is accepted here, not just the runner's own.
    QVApplication* record(const QString& id) { return dynamic_cast<QVApplication*>(host->record(id)); }
};

TEST_F(PluginTest, RegistersTheRunnerTypeAndKeepsItsGenerationDialog)
{
    // Loads and registers step by step, in order to check that exactly one module results.
    ASSERT_TRUE(host->loadPlugin(pluginPath()));
    ASSERT_EQ(host->registerModules(), 1);
    const QString T = "QVBuild::AppZUVPlayer";
    // Compares the whole list, so an additional, missing or reordered type call fails as well.
    EXPECT_EQ(callsMatching("QViType"),
              (QStringList{"QViTypeInfo::setTypeProperty(" + T + ",Type)", "QViTypeInfo::setTypeProperty(" + T + ",Wizard)",
                           "QViTypeInfo::setTypeProperty(" + T + ",moduleName)",
                           "QViTypeActions::addAction(" + T + ",Application ZUV Runner Plugin,Infra,Test Infrastructure)",
                           "QViTypeActions::addAction(" + T + ",Application ZUV Runner Plugin,Execute,Execute application)",
                           "QViTypeActions::setTypeName(" + T + ",ZUV Runner)",
                           "QViTypeActions::setTypeIcon(" + T + ",16x16)"}));
    EXPECT_EQ(host->typeProperty(T, "Type").toString(), "Runner");
    EXPECT_EQ(host->typeProperty(T, "Wizard").toStringList(), QStringList{"settings"});
    EXPECT_EQ(host->typeProperty(T, "moduleName").toString(), "Application ZUV Runner Plugin");
    EXPECT_TRUE(host->helpRegistrations().join('\n').contains("Application ZUV Runner Plugin"));

    // The generation dialog holds the page in its widget stack, raised.
    QDialog* dialog = nullptr;
    // The dialog is found by its object name among the top-level widgets, which include hidden
    // ones.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "QVAppZUVPlayerGenDlg")
            dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    auto* stack = dialog->findChild<QStackedWidget*>("frame");
    ASSERT_NE(stack, nullptr);
    // The class is compared by name, as text, so this test needs no declaration of the page.
    EXPECT_STREQ(stack->currentWidget()->metaObject()->className(), "QVAppZUVPlayerElementsWizard");

    auto actions = held<QViActions>("QViActions");
    ASSERT_TRUE(actions->action("Infra") && actions->action("Execute"));
    EXPECT_EQ(actions->action("Execute")->parent()->metaObject()->className(), QByteArray("AppZUVPlayerPI"));
    // The caller owns the widget it gets, so it is deleted with this pointer.
    std::unique_ptr<QWidget> page(actions->createWidget("settings"));
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->metaObject()->className(), "QVAppZUVPlayerElementsWizard");
    EXPECT_EQ(actions->createWidget("other"), nullptr);
    auto sequence = held<QViAppSequence>("QViAppSequence");
    // The two queries answer differently on purpose of the check: "Oper" is known to have setting
    // values even though their count is 0.
    EXPECT_EQ(sequence->settingValueCount("Oper"), 0);
    EXPECT_TRUE(sequence->hasSettingValues("Oper"));
    // No application "a" was created, so running it must report failure.
    EXPECT_FALSE(held<QViAppExec>("QViAppExec")->execute("a", "a", true, false));
}

TEST_F(PluginTest, CreateApplicationSetAndReadValues)
{
    loadPlugin();
    const QString F = zuvFolder(work.filePath("ext"));
    // The first application gets the wished name; the second finds it taken and becomes "Zuv_1".
    EXPECT_EQ(create("Zuv", F + "/board.zuv", true), "Zuv");
    EXPECT_EQ(create("Zuv", F + "/board.zuv"), "Zuv_1");
    auto* zuv = record("Zuv");
    ASSERT_NE(zuv, nullptr);
    EXPECT_EQ(zuv->getClassName(), "QVBuild::AppZUVPlayer");
    for (const char* key : {"UseDefaultsCtrl", "UseDefaultsPod", "UseDefaultsTap"})
        EXPECT_EQ(zuv->execParamValue(key), "yes") << key;

    auto creator = held<QViAppCreate>("QViAppCreate");
    // Without one of the two paths nothing is added, yet the chosen id is reported.
    const QVSettingsMap incomplete[] = {{{"ZuvFileName", F + "/board.zuv"}}, {{"GenFileName", "board.gen"}}};
    for (const QVSettingsMap& keys : incomplete) {
        // Starts with a marker text, so that an id left unwritten would be noticed.
        QString id = "untouched";
        EXPECT_FALSE(creator->createApplication("Zuv", {}, keys, &id));
        // "Zuv" and "Zuv_1" are taken, which makes "Zuv_2" the next free id. The second round gets
        // the same one, because the first added nothing.
        EXPECT_EQ(id, "Zuv_2");
        EXPECT_FALSE(host->testConfigurationIds().contains("Zuv_2"));
    }

    host->createTestConfiguration("Other");
    // A plain application record, not one of the runner's, to show that the plug-in neither
    // changes nor answers for it.
    ASSERT_TRUE(host->addRecord("Other", new QVApplication("Other")));
    const struct {
        const char* id;
        const char* key;
        QString value;
        bool accepted;
    } sets[] = {
        {"Zuv_1", "ZuvFileName", "isc/other.zuv", true}, {"Zuv_1", "GenFileName", "other.gen", true},
        {"Zuv_1", "UseConFile", "yes", true},             {"Zuv_1", "Extra", "1", false},
        {"Other", "GenFileName", "x.gen", false},         {"Missing", "ZuvFileName", "x.zuv", false},
    };
    // Refused are an unknown key, a record of another class and an id without a record; the three
    // known keys on "Zuv_1" are accepted.
    for (const auto& s : sets)
        EXPECT_EQ(creator->setApplicationValue(s.id, {}, s.key, s.value), s.accepted) << s.id << " " << s.key;
    const struct {
        const char* id;
        const char* key;
        QString value;
    } gets[] = {
        {"Zuv", "ZuvFileName", F + "/board.zuv"},
        {"Zuv", "GenFileName", F + "/board.gen"},
        {"Zuv", "UseConFile", "yes"},
        {"Zuv_1", "ZuvFileName", projectPath + "/isc/other.zuv"},
        {"Zuv_1", "GenFileName", projectPath + "/other.gen"},
        {"Zuv_1", "UseConFile", "yes"},
        {"Zuv_1", "Extra", ""},
        // Only 1532 runner records answer.
        {"Other", "GenFileName", ""},
    };
    // Paths come back absolute. The "board.gen" given at creation reads as a file beside its ZUV
    // file, while "other.gen", set later, reads as one in the project folder and not in "isc". An
    // unknown key gives an empty text.
    for (const auto& g : gets)
        EXPECT_EQ(creator->applicationValue(g.id, {}, g.key), g.value) << g.id << " " << g.key;
}

TEST_F(PluginTest, ArchiveListAndItsJrfFile)
{
    loadPlugin();
    const QString F = zuvFolder(work.filePath("ext"));
    const QString compiled = F + "/DaridoCompiledData";
    // Lies one folder down, so the list is right only if the compiled data folder is searched
    // recursively.
    ASSERT_TRUE(writeFile(compiled + "/sub/x.bin", "x"));
    const QString id = create("Zuv", F + "/board.zuv");
    host->createTestConfiguration("Other");
    // This record must add no items: the expected list holds only those of the runner's
    // application.
    ASSERT_TRUE(host->addRecord("Other", new QVApplication("Other")));

    // Builds the full list in the order the plug-in must return it, since the lists are compared
    // item by item. L is the code that changes with the archiver setting, and jrfKind the kind of
    // the JRF item alone.
    auto expected = [&](int L, int jrfKind) {
        QvArchiveItemList items;
        auto add = [&](const QString& name, int code, int kind) { items.append(QvArchiveItem(id, F + "/" + name, code, kind)); };
        add("board.zuv", L, 1);
        add("board.gen", L, 1);
        // The data files named by the ZUV file keep the code 1000 whatever L is.
        add("u1.isc", 1000, 1);
        add("u2.isc", 1000, 1);
        add("board.jrf", L, jrfKind);
        for (const char* n : {"board.con", "board.adx", "board.ioc", "board.iox", "board.xref", "infra.xref", "board.ini"})
            add(n, L, 5);
        for (const char* n : {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc", "ident.pat"})
            add(n, L, 5);
        // The infra files stand outside the loops because .bsx and .pat have kind 13, while .brc
        // and .cnn have 5.
        add("infra.bsx", L, 13);
        add("infra.brc", L, 5);
        add("infra.cnn", L, 5);
        add("infra.pat", L, 13);
        for (const char* n : {"trst.bsx", "trst.brc", "trst.pat", "bsreg.bsx", "bsreg.brc"})
            add(n, L, 5);
        // These last two have the fixed code 1, independent of L.
        add("BoundaryScanInstrumentDefinition.xml", 1, 1);
        add("DaridoCompiledData/sub/x.bin", 1, 1);
        return items;
    };
    auto archive = held<QViArchive>("QViArchive");
    // Without the setting the code is 2000; "old" turns it into 1000, and neither may create a JRF
    // file.
    EXPECT_EQ(archive->archiveFiles(false), expected(2000, 5));
    host->setProjectValue("SaveAsFromArchiver", "old");
    EXPECT_EQ(archive->archiveFiles(false), expected(1000, 5));
    EXPECT_FALSE(QFileInfo::exists(F + "/board.jrf"));

    // An archive under a new name carries a JRF file: an empty one is written for it, never stored
    // in the project, and deleted when the archive is done.
    host->setProjectValue("SaveAsFromArchiver", "new");
    // With "new" the code is 2000, as without the setting, but the JRF item changes from kind 5 to
    // kind 1.
    EXPECT_EQ(archive->archiveFiles(false), expected(2000, 1));
    EXPECT_EQ(readFile(F + "/board.jrf"), "");
    EXPECT_FALSE(moduleXml().contains("Extra")) << moduleXml().toStdString();
    // The setting is cleared before the clean-up, so the file's removal cannot depend on it; the
    // plug-in has to remember what it wrote.
    host->setProjectValue("SaveAsFromArchiver", "");
    EXPECT_TRUE(archive->archiveOperation6());
    EXPECT_FALSE(QFileInfo::exists(F + "/board.jrf"));
    // A real JRF file survives the next archive.
    ASSERT_TRUE(writeFile(F + "/board.jrf", "\"u1.isc\"=\"u1.isc\"\n"));
    host->setProjectValue("SaveAsFromArchiver", "new");
    // Called for its effect on the disk only. The JRF file exists already, so the clean-up below
    // must not take it for one written by the plug-in.
    archive->archiveFiles(false);
    host->setProjectValue("SaveAsFromArchiver", "");
    EXPECT_TRUE(archive->archiveOperation6());
    EXPECT_TRUE(QFileInfo::exists(F + "/board.jrf"));

    // A record without a GEN file lists no names derived from it.
    ASSERT_TRUE(held<QViAppCreate>("QViAppCreate")->setApplicationValue(id, {}, "GenFileName", ""));
    // The setting is empty again, so the items would have code 2000, which the lookups below rely
    // on: contains() needs the complete item to be equal.
    const QvArchiveItemList withoutGen = archive->archiveFiles(false);
    for (const char* n : {"board.jrf", "board.con", "board.adx", "board.ioc", "board.iox", "infra.xref"})
        EXPECT_FALSE(withoutGen.contains(QvArchiveItem(id, F + "/" + n, 2000, 5))) << n;
    // The GEN item itself stays in the list, with an empty path.
    EXPECT_TRUE(withoutGen.contains(QvArchiveItem(id, QString(), 2000, 1)));
}

TEST_F(PluginTest, SaveThenLoadIntoAFreshHost)
{
    const QString F = zuvFolder(work.filePath("ext"));
    ASSERT_TRUE(writeFile(F + "/board.con", "CON"));
    // Maps u2.isc to a file in a subfolder, so the saved document has a data file reference to
    // carry.
    ASSERT_TRUE(writeFile(F + "/board.jrf", "\"u2.isc\"=\"data/two.isc\"\n"));
    // The project version selects the notation: "1..." writes the reference as <ref, "2..." as <R.
    for (const char* version : {"1.0.0.0.0", "2.0.0.0.0"}) {
        SCOPED_TRACE(version);
        // Destroys the old host first; assigning the new one directly would build it while the old
        // one still exists.
        host.reset();
        host = std::make_unique<QVHost>();
        // The project comes before the application, so that its version is in force when the
        // document is saved.
        loadProject(QString::fromLatin1(version));
        loadPlugin();
        const QString id = create("Zuv", F + "/board.zuv", true);
        const QString file = work.filePath("saved.xml");
        ASSERT_TRUE(host->saveProject(file));
        const QString before = moduleXml();
        // The data file of the JRF file is stored with its reference.
        EXPECT_TRUE(before.contains(version[0] == '2' ? "<R " : "<ref ")) << before.toStdString();
        // The relative name from the JRF file is stored as an absolute path, resolved against the
        // folder of the ZUV file.
        EXPECT_TRUE(before.contains("\"" + F + "/data/two.isc\"")) << before.toStdString();
        // Taken now, because the next step destroys the host that answers it.
        const auto archiveBefore = held<QViArchive>("QViArchive")->archiveFiles(false);

        host.reset();
        host = std::make_unique<QVHost>();
        // Here the plug-in comes before the project, so that it is registered when its part of the
        // document is read.
        ASSERT_TRUE(host->loadPlugin(pluginPath()));
        ASSERT_EQ(host->registerModules(), 1);
        ASSERT_TRUE(host->loadProject(file)) << host->lastError().toStdString();
        // Both sides are brought to one canonical form first, so only real differences count.
        EXPECT_EQ(runnertest::canonicalXml(moduleXml()), runnertest::canonicalXml(before));
        EXPECT_EQ(held<QViArchive>("QViArchive")->archiveFiles(false), archiveBefore);
        EXPECT_EQ(held<QViAppCreate>("QViAppCreate")->applicationValue(id, {}, "UseConFile"), "yes");
    }
}

TEST_F(PluginTest, ALoadFailureOfOneApplicationLeavesTheOthers)
{
    const QString F = zuvFolder(work.filePath("ext"));
    ASSERT_TRUE(host->loadPlugin(pluginPath()));
    ASSERT_EQ(host->registerModules(), 1);
    // The first application refers to a configuration "Missing" that the document does not define,
    // and the valid "A" comes after it, so a load that stopped at the first failure would lose
    // "A".
    const QString body = QString("<TestConfiguration id=\"A\"/><Module name=\"hobrix\">"
                                 "<application cfgID=\"Missing\"><Record class=\"QVBuild::AppZUVPlayer\"/></application>"
                                 "<application cfgID=\"A\"><Record class=\"QVBuild::AppZUVPlayer\" id=\"A\" cfg=\"A\"/>"
                                 "<parameters zuvFile=\"%1/board.zuv\" genFile=\"board.gen\"/></application>"
                                 "</Module>")
                             .arg(F);
    // One bad application makes the whole load report failure, even though "A" is loaded and
    // answers below.
    EXPECT_FALSE(host->loadProjectText("<QVProject version=\"1.0.0.0.0\">" + body.toUtf8() + "</QVProject>", projectPath));
    EXPECT_EQ(held<QViAppCreate>("QViAppCreate")->applicationValue("A", {}, "ZuvFileName"), F + "/board.zuv");
}

} // namespace
