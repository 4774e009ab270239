// The WGL player plug-in object in the host stand-in: registration, interfaces and actions, the
// project document in the three name forms with archive saves, a failing load, and the archive list.
#include "quesdortestsupport.h"

#include <QAction>
#include <QDomDocument>

using namespace quesdortest;

namespace {

// Drives the plug-in through the host object and checks what comes back: the registration calls,
// the interfaces, the project XML and the archive list. The fixture adds nothing to
// QuesdorHostTest, whose SetUp makes the project under P and writes pat/a.wgl, so each test loads
// the plug-in itself. Applications are made through createApp, which works the plug-in's page, and
// several tests then change the record directly before a save or a listing. The project value
// SaveAsFromArchiver, set on the host, selects the form of both the saved document and the archive
// list.
class PluginTest : public QuesdorHostTest {};

TEST_F(PluginTest, RegistrationInterfacesAndActions)
{
    // Loading the library and registering its modules are two separate host steps, and the calls
    // compared below are expected after both.
    ASSERT_TRUE(host->loadPlugin(pluginPath()));
    ASSERT_EQ(host->registerModules(), 1);
    const QString T = "AppWGLPlayer";
    const QString M = "WGL Player Application Plugin";
    // The whole list is compared, so a reordered, repeated or additional registration call fails
    // as well as a missing one.
    EXPECT_EQ(moduleCalls("QViType"),
              (QStringList{"QViTypeInfo::setTypeProperty(" + T + ",Type)", "QViTypeInfo::setTypeProperty(" + T + ",Wizard)",
                           "QViTypeInfo::setTypeProperty(" + T + ",moduleName)",
                           "QViTypeActions::addAction(" + T + "," + M + ",Execute,Execute application)",
                           "QViTypeActions::setTypeName(" + T + ",WGL Player)", "QViTypeActions::setTypeIcon(" + T + ",32x32)"}));
    EXPECT_EQ(host->typeProperty(T, "Type").toString(), "Player");
    EXPECT_EQ(host->typeProperty(T, "Wizard").toStringList(), QStringList{"settings"});
    EXPECT_EQ(host->typeProperty(T, "moduleName").toString(), M);
    EXPECT_EQ(host->typeDisplayName(T), "WGL Player");
    EXPECT_FALSE(host->typeIcon(T).isNull());

    // Interfaces: no creation interface; the sequence interface is the QVApp part.
    const struct {
        const char* name;
        // 0 where the module hands the interface out, 1 for a name it does not serve. Names are
        // matched by case: "QViActions" gives 0, "qviactions" gives 1.
        int result;
    } interfaces[] = {{"QViAppExec", 0}, {"QViAppSequence", 0}, {"QViAppGen", 0}, {"QViStartup", 0}, {"QViActions", 0},
                      {"QViArchive", 0}, {"QViDatabasePersist", 0}, {"QViAppCreate", 1}, {"qviactions", 1}};
    for (const auto& i : interfaces) {
        // Fresh for each name, so that a refused request cannot lead to a second release of the
        // pointer from the pass before.
        void* out = nullptr;
        EXPECT_EQ(host->moduleInterface("quesdor", i.name, &out), i.result) << i.name;
        // An interface handed out carries a reference that the caller has to give back.
        if (out)
            static_cast<QViUnknown*>(out)->release();
    }
    auto sequence = held<QViAppSequence>("QViAppSequence");
    EXPECT_EQ(sequence->settingValueCount("Oper"), 0); // no execution dialog yet
    EXPECT_TRUE(sequence->hasSettingValues("Show"));
    EXPECT_FALSE(sequence->hasSettingValues("Mode"));

    auto actions = held<QViActions>("QViActions");
    QAction* execute = actions->action("Execute");
    ASSERT_NE(execute, nullptr);
    EXPECT_EQ(execute->text(), "&Execute");
    EXPECT_EQ(execute->toolTip(), "Execute application");
    EXPECT_EQ(execute->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_FALSE(execute->icon().isNull());
    // Ids must match exactly: another case, another name and the empty id all give null.
    for (const char* id : {"execute", "Infra", ""})
        EXPECT_EQ(actions->action(id), nullptr) << id;
    // Each call makes a new widget that belongs to the caller, hence the unique_ptr and the
    // comparison of the two addresses.
    std::unique_ptr<QWidget> first(actions->createWidget("settings"));
    std::unique_ptr<QWidget> second(actions->createWidget("settings"));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(qvWizardPage(first.get()), nullptr);
    // The widget id is matched by case too, and the null result leaves nothing to delete.
    EXPECT_EQ(actions->createWidget("Settings"), nullptr);

    auto gen = held<QViAppGen>("QViAppGen");
    EXPECT_FALSE(gen->generateApplication("x"));
    EXPECT_FALSE(gen->generateInfrastructure("x"));
}

TEST_F(PluginTest, ProjectDocument)
{
    const struct {
        const char* version;
        // Whether this project version is saved with the short element and attribute names.
        bool shortNames;
        // The root's version attribute. QDomElement::attribute gives an empty string for a missing
        // attribute, so "" covers the versions that write none.
        const char* versionAttribute;
    } cases[] = {{"1.9.9.9.9", false, ""}, {"2.0.0.0.0", true, "2.0.0.0"}, {"3.1.0.1", true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // The old host has to go first: with the assignment alone, the new host would be
        // constructed while the old one still lived.
        host.reset();
        host = std::make_unique<QVHost>();
        loadProject(QString::fromLatin1(c.version), fixture);
        loadPlugin();
        ASSERT_TRUE(createApp("W1", "pat/a.wgl"));
        // The same file as W1's but given as an absolute path, so one document shows how both ways
        // of naming it are saved.
        ASSERT_TRUE(createApp("W2", P + "/pat/a.wgl"));
        // Set on W2 only. W1 keeps its default, for which the attribute is expected to be left out
        // altogether.
        wgl("W2")->extra = 7;
        const char* A = c.shortNames ? "A" : "application";
        const char* Par = c.shortNames ? "P" : "parameters";
        const char* F = c.shortNames ? "j" : "WglFile";
        const char* E = c.shortNames ? "e" : "Extra";

        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(moduleXml()));
        EXPECT_EQ(doc.documentElement().attribute("version"), c.versionAttribute);
        QDomElement app = doc.documentElement().firstChildElement(A);
        EXPECT_EQ(app.attribute(c.shortNames ? "T" : "cfgID"), "W1");
        QDomElement p = app.firstChildElement(Par);
        EXPECT_EQ(p.attribute(F), "pat/a.wgl");
        EXPECT_FALSE(p.hasAttribute(E));
        p = app.nextSiblingElement(A).firstChildElement(Par);
        EXPECT_EQ(p.attribute(F), P + "/pat/a.wgl");
        EXPECT_EQ(p.attribute(E), "7");

        // Archive saves: "old" stores the absolute path, "new" the path relative to the project and
        // the working folder relative to it, which the record has again afterwards.
        record("W1")->setExecParamValue("WorkDir", "/old/work");
        host->setProjectValue("SaveAsFromArchiver", "old");
        ASSERT_TRUE(doc.setContent(moduleXml()));
        EXPECT_EQ(doc.documentElement().firstChildElement(A).firstChildElement(Par).attribute(F), P + "/pat/a.wgl");
        host->setProjectValue("SaveAsFromArchiver", "new");
        // Kept as text as well as parsed, because the working folder is checked by searching the
        // whole document for it.
        const QString saved = moduleXml();
        ASSERT_TRUE(doc.setContent(saved));
        app = doc.documentElement().firstChildElement(A);
        EXPECT_EQ(app.firstChildElement(Par).attribute(F), "pat/a.wgl");
        // W2 was given the absolute path; relative to the project it becomes the same text as
        // W1's.
        EXPECT_EQ(app.nextSiblingElement(A).firstChildElement(Par).attribute(F), "pat/a.wgl");
        EXPECT_TRUE(saved.contains("W1/W1")) << saved.toStdString();
        EXPECT_FALSE(saved.contains("/old/work")) << saved.toStdString();
        EXPECT_EQ(record("W1")->execParamValue("WorkDir"), "/old/work");
        // Back to an ordinary save, or the file written next would be in the archive form.
        host->setProjectValue("SaveAsFromArchiver", "");

        // Saved and loaded again: the same document, the records with their file and number.
        const QString file = P + "/saved.xml";
        ASSERT_TRUE(host->saveProject(file));
        // Taken from the live records, as the host that holds them is destroyed on the next line.
        const QString before = moduleXml();
        host.reset();
        host = std::make_unique<QVHost>();
        ASSERT_TRUE(host->loadPlugin(pluginPath()));
        ASSERT_EQ(host->registerModules(), 1);
        ASSERT_TRUE(host->loadProject(file)) << host->lastError().toStdString();
        EXPECT_EQ(runnertest::canonicalXml(moduleXml()), runnertest::canonicalXml(before));
        // The cast in wgl() also gives null for a record of another type, so this checks the
        // restored type before the fields are read.
        ASSERT_NE(wgl("W2"), nullptr);
        EXPECT_EQ(wgl("W2")->extra, 7);
        EXPECT_EQ(wgl("W1")->wglFile, "pat/a.wgl");
    }
}

TEST_F(PluginTest, AnEmptyRecordWritesAnEmptyParametersElement)
{
    loadPlugin();
    ASSERT_TRUE(createApp("W1", "pat/a.wgl"));
    // Cleared behind the page's back, since the page does not accept an application without a
    // file.
    wgl("W1")->wglFile.clear();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(moduleXml()));
    const QDomElement p = doc.documentElement().firstChildElement("application").firstChildElement("parameters");
    // Needed before the two checks below: a null element also has no attributes and no children,
    // and would pass them.
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.attributes().count(), 0);
    EXPECT_FALSE(p.hasChildNodes());
}

TEST_F(PluginTest, ALoadWhoseFolderCannotBeMadeFailsAndDropsTheRecord)
{
    loadPlugin();
    ASSERT_TRUE(createApp("W1", "pat/a.wgl"));
    const QString file = P + "/saved.xml";
    // Saved while the folder is still usable, so the failure can only arise in the later load.
    ASSERT_TRUE(host->saveProject(file));
    host.reset();
    // A file where the application folder would be.
    QDir(P + "/W1").removeRecursively();
    ASSERT_TRUE(writeFile(P + "/W1", "not a folder"));
    host = std::make_unique<QVHost>();
    ASSERT_TRUE(host->loadPlugin(pluginPath()));
    ASSERT_EQ(host->registerModules(), 1);
    // The return value is left unchecked; the outcome is read from the missing record and the log
    // line.
    host->loadProject(file);
    EXPECT_EQ(host->record("W1"), nullptr);
    EXPECT_TRUE(host->logPage("Output").contains("Error W1: Loading application 'W1' not successful"))
        << host->logPage("Output").join('\n').toStdString();
}

TEST_F(PluginTest, ArchiveList)
{
    loadPlugin();
    ASSERT_TRUE(createApp("W1", "pat/a.wgl"));
    ASSERT_TRUE(createApp("W2", "/abs/b.wgl"));
    // A record of the plain base type, which the expected lists leave out: only this plug-in's own
    // applications are listed.
    host->createTestConfiguration("Other");
    ASSERT_TRUE(host->addRecord("Other", new QVApplication("Other")));
    ASSERT_TRUE(writeFile(P + "/W1/DaridoCompiledData/x.bin", "x"));
    // One level deeper than x.bin, to show that subfolders are walked; the file directly in the
    // folder is expected first.
    ASSERT_TRUE(writeFile(P + "/W1/DaridoCompiledData/sub/y.bin", "y"));
    // wglCategory is the third value of the WGL items only, the other files keep 1; firstWgl tells
    // whether W1 has a WGL item.
    auto expected = [&](int wglCategory, bool firstWgl) {
        QvArchiveItemList items;
        if (firstWgl)
            items.append(QvArchiveItem("W1", P + "/pat/a.wgl", wglCategory, 1));
        items.append(QvArchiveItem("W1", P + "/W1/BoundaryScanInstrumentDefinition.xml", 1, 1));
        items.append(QvArchiveItem("W1", P + "/W1/DaridoCompiledData/x.bin", 1, 1));
        items.append(QvArchiveItem("W1", P + "/W1/DaridoCompiledData/sub/y.bin", 1, 1));
        items.append(QvArchiveItem("W2", "/abs/b.wgl", wglCategory, 1));
        items.append(QvArchiveItem("W2", P + "/W2/BoundaryScanInstrumentDefinition.xml", 1, 1));
        return items;
    };
    auto archive = held<QViArchive>("QViArchive");
    EXPECT_EQ(archive->archiveFiles(false), expected(2000, true));
    // Only the WGL items change, from 2000 to 1000; with "new" they have 2000 again, as without an
    // archive save.
    host->setProjectValue("SaveAsFromArchiver", "old");
    EXPECT_EQ(archive->archiveFiles(false), expected(1000, true));
    host->setProjectValue("SaveAsFromArchiver", "new");
    EXPECT_EQ(archive->archiveFiles(false), expected(2000, true));
    // Without a file name W1 loses its WGL item but keeps its other three.
    wgl("W1")->wglFile.clear();
    EXPECT_EQ(archive->archiveFiles(false), expected(2000, false));
}

} // namespace
