// The IEEE 1532 program plug-in in the host stand-in: registration and interfaces, the project
// document, the archive list and the JRF repair, and generation.
#include "lomrithtestsupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDomDocument>
#include <QGuiApplication>
#include <QStackedWidget>

using namespace lomrith;

namespace {

// The class name of the plug-in's records. It is the key of each registration call and also the
// class attribute of a saved record.
const QString kType = QStringLiteral("QVPldProgramIsc");

// The tests ask the loaded module for one interface at a time and check what it answers, writes or
// shows. The project is loaded before the plug-in, and the interfaces are requested last. Where
// each table row needs its own project, the row replaces the host, so that records, counters and
// references of one row cannot reach the next.
class PluginTest : public HostTest {};

TEST_F(PluginTest, RegistersTheTypeAndServesItsInterfacesActionsAndPages)
{
    ASSERT_TRUE(host->loadPlugin(pluginPath()));
    ASSERT_EQ(host->registerModules(), 1);
    const QString T = kType;
    // The calls are compared as one list, so their order, number and arguments all count. One
    // registration too many fails just as a missing one does.
    EXPECT_EQ(moduleCalls("QViType"),
              (QStringList{"QViTypeInfo::setTypeProperty(" + T + ",Wizard)", "QViTypeInfo::setTypeProperty(" + T + ",Category)",
                           "QViTypeInfo::setTypeProperty(" + T + ",moduleName)",
                           "QViTypeInfo::setTypeProperty(" + T + ",WizardVersion)",
                           "QViTypeActions::addAction(" + T + ",,UpdateInfra,Generate Infrastructure Only)",
                           "QViTypeActions::addAction(" + T + ",,Infra,Test Infrastructure)",
                           "QViTypeActions::addAction(" + T + ",,Generate,Generate application)",
                           "QViTypeActions::addAction(" + T + ",,Execute,Execute application)",
                           "QViTypeActions::setTypeName(" + T + ",PLD 1532 Program)",
                           "QViTypeActions::setTypeIcon(" + T + ",22x22)"}));
    EXPECT_EQ(host->typeProperty(T, "Wizard").toStringList(), QStringList{"ISC targets"});
    EXPECT_EQ(host->typeProperty(T, "Category").toStringList(), QStringList{"PLDProgram"});
    EXPECT_EQ(host->typeProperty(T, "moduleName").toString(), "Application PLD ISC Program Plugin");
    EXPECT_EQ(host->typeProperty(T, "WizardVersion").toString(), "2");

    for (const char* name : {"QViUnknown", "QVApp", "QViAppCreate"}) {
        void* p = reinterpret_cast<void*>(1);
        // The result is a code and not a bool: 1 for a name the module does not serve, 0 in the
        // next loop for an interface it hands out. The base name "QViUnknown" is refused as well.
        EXPECT_EQ(host->moduleInterface("lomrith", name, &p), 1) << name;
    }
    for (const char* name : {"QViAppExec", "QViAppSequence", "QViAppGen", "QViStartup", "QViActions", "QViArchive",
                             "QViDatabasePersist"}) {
        void* p = nullptr;
        ASSERT_EQ(host->moduleInterface("lomrith", name, &p), 0) << name;
        // The interface comes with a reference that the caller gives back. The cast from void*
        // does not adjust the address, so it holds only while QViUnknown is at the start of what
        // the module hands out.
        static_cast<QViUnknown*>(p)->release();
    }

    auto actions = held<QViActions>("QViActions");
    const struct {
        const char* id;
        const char* objectName;
        const char* text;
        QKeySequence key;
        const char* toolTip;
    } expected[] = {
        {"UpdateInfra", "Generate Infrastructure Only", "&Generate Infrastructure Only", QKeySequence("Shift+G"),
         "Generate infrastructure test only"},
        {"Infra", "Infra", "Test &Infrastructure", QKeySequence("Ctrl+I"), "Test Infrastructure"},
        {"Generate", "Generate", "&Generate", QKeySequence("Ctrl+G"), "Generate application"},
        {"Execute", "Execute", "&Execute", QKeySequence("Ctrl+E"), "Execute application"},
    };
    for (const auto& e : expected) {
        QAction* a = actions->action(e.id);
        ASSERT_NE(a, nullptr) << e.id;
        // The id the host asks by and the action's object name are two things: "UpdateInfra" gives
        // an action named "Generate Infrastructure Only".
        EXPECT_EQ(a->objectName(), e.objectName);
        EXPECT_EQ(a->text(), e.text);
        EXPECT_EQ(a->shortcut(), e.key) << e.id;
        EXPECT_EQ(a->toolTip(), e.toolTip);
        EXPECT_FALSE(a->icon().isNull()) << e.id;
    }
    EXPECT_EQ(actions->action("Other"), nullptr);
    // The load type is looked at when an action is requested. The same object that just gave out
    // all four actions now refuses the two that generate and still gives the other two.
    host->setProjectValue("ProjectLoadType", "Production");
    EXPECT_EQ(actions->action("Generate"), nullptr);
    EXPECT_EQ(actions->action("UpdateInfra"), nullptr);
    EXPECT_NE(actions->action("Infra"), nullptr);
    EXPECT_NE(actions->action("Execute"), nullptr);

    // Each call makes a new page and the caller owns it, so both go into a unique_ptr. An unknown
    // page name, as further down, gives nullptr.
    std::unique_ptr<QWidget> first(actions->createWidget("ISC targets"));
    std::unique_ptr<QWidget> second(actions->createWidget("ISC targets"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // The page is recognized by the class name in its meta-object, so the test needs no
    // declaration of the plug-in's own class.
    EXPECT_STREQ(first->metaObject()->className(), "QVAppISCProgramElementsWizard");
    EXPECT_EQ(actions->createWidget("settings"), nullptr);

    // The generation dialog the object keeps holds a page of its own, raised.
    QDialog* dialog = nullptr;
    // The dialog exists although no action was triggered, and it is hidden. topLevelWidgets lists
    // hidden windows too, so it can be found here.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "QVAppISCProgramGenDlg")
            dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "PLD 1532 Program Application");
    auto* stack = dialog->findChild<QStackedWidget*>("frame");
    ASSERT_NE(stack, nullptr);
    EXPECT_STREQ(stack->currentWidget()->metaObject()->className(), "QVAppISCProgramElementsWizard");
    // Until the execution dialog comes nothing runs.
    EXPECT_FALSE(held<QViAppExec>("QViAppExec")->execute("a", "a", true, false));
}

TEST_F(PluginTest, SavesItsApplicationsWithTheVersionAttributeOfTheProjectVersion)
{
    // The version decides the names: 1.9.9.9.9 writes "application" with "cfgID", the 3.x rows
    // write "A" with "T". The version attribute appears in one row only, 3.0.0.0.0 with an
    // application, and has four numbers where the project version has five. The first row shows
    // that the same version without an ISC application writes no attribute.
    const struct {
        const char* version;
        bool withApplication;
        const char* versionAttribute; // null: none
        const char* element;
        const char* attribute;
    } cases[] = {
        {"3.0.0.0.0", false, nullptr, "A", "T"},
        {"3.0.0.0.0", true, "3.0.0.0", "A", "T"},
        {"3.1.0.1", true, nullptr, "A", "T"},
        {"1.9.9.9.9", true, nullptr, "application", "cfgID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Each version gets a new host, since the applications of the previous row would otherwise
        // still be there to be saved.
        host = std::make_unique<QVHost>();
        // An application of another module is never part of the plug-in's element.
        QByteArray body = "<TestConfiguration id=\"Other\"><Application><Record class=\"QVLogicTest\" id=\"Other\" "
                          "cfg=\"Other\"/></Application></TestConfiguration>";
        if (c.withApplication)
            body += iscConfig("Isc1", {{"B1", "U1", "u1.isc", "u1.iot"}});
        loadBoards(c.version, body);
        loadPlugin();
        QDomDocument doc;
        QDomElement module = doc.createElement("Module");
        doc.appendChild(module);
        // A QDomElement is a handle into its document, so what save adds through it can be read
        // from "module" afterwards. The result is true in each row, also in the one with nothing
        // to save.
        EXPECT_TRUE(held<QViDatabasePersist>("QViDatabasePersist")->save(module));
        EXPECT_EQ(module.hasAttribute("version"), c.versionAttribute != nullptr);
        if (c.versionAttribute) {
            EXPECT_EQ(module.attribute("version"), c.versionAttribute);
        }
        const QDomNodeList children = module.childNodes();
        // The project holds the "Other" application in every row, so a count of 0 or 1 also shows
        // that it was left out.
        ASSERT_EQ(children.size(), c.withApplication ? 1 : 0);
        if (c.withApplication) {
            const QDomElement app = children.at(0).toElement();
            EXPECT_EQ(app.tagName(), c.element);
            EXPECT_EQ(app.attribute(c.attribute), "Isc1");
            EXPECT_EQ(app.firstChildElement("Record").attribute("class"), kType);
        }
        // The interface was held by a temporary that ended with the save statement, so no
        // reference may be open here.
        EXPECT_EQ(host->outstandingReferences(), 0);
    }
}

TEST_F(PluginTest, AnApplicationThatFailsToSaveMakesTheSaveFailButTheOthersAreSaved)
{
    // A record without an application id cannot be found again by its id.
    loadBoards("3.0.0.0.0", iscConfig("Isc1") +
                                "<TestConfiguration id=\"Lost\"><Application><Record class=\"QVPldProgramIsc\" id=\"\" "
                                "cfg=\"Lost\"/></Application></TestConfiguration>" +
                                iscConfig("Isc2"));
    loadPlugin();
    // The bad application stands between two good ones. The list below can hold Isc2 only if the
    // save goes on after the failure, while the result of the whole save is still false.
    QDomDocument doc;
    QDomElement section = doc.createElement("Module");
    doc.appendChild(section);
    EXPECT_FALSE(held<QViDatabasePersist>("QViDatabasePersist")->save(section));
    QStringList saved;
    // A missing Record child and an empty id both read as empty text. "Lost=" therefore says only
    // that the entry was written and that no id came with it.
    for (QDomElement e = section.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        saved << e.attribute("T") + "=" + e.firstChildElement("Record").attribute("id");
    EXPECT_EQ(saved, (QStringList{"Isc1=Isc1", "Lost=", "Isc2=Isc2"}));
}

TEST_F(PluginTest, LoadsAnApplicationOnlyIntoAKnownConfigurationAndDropsAFailedRecord)
{
    loadBoards("1.0.0.0.0");
    host->createTestConfiguration("C1");
    host->createTestConfiguration("Refusing");
    // This configuration exists but takes no record, which is another failure than the name
    // "Nope", which exists nowhere.
    host->setConfigurationRefuses("Refusing", true);
    loadPlugin();
    auto gen = held<QViAppGen>("QViAppGen");
    const QByteArray record = "<Record class=\"QVPldProgramIsc\" id=\"C1\" cfg=\"C1\"/>";
    // The rows share one host, so recordKept also shows that no failed row leaves a record on C1
    // for the next one. The row that succeeds has to stay last: C1 keeps its record from then on,
    // and a failing row after it would find one.
    const struct {
        const char* version;
        QByteArray element;
        bool result;
        bool recordKept;
    } cases[] = {
        {"1.0.0.0.0", "<application/>", false, false},
        {"1.0.0.0.0", "<application cfgID=\"Nope\">" + record + "</application>", false, false},
        {"1.0.0.0.0", "<application cfgID=\"Refusing\">" + record + "</application>", false, false},
        // The record cannot read an element without its content: it leaves the configuration.
        {"1.0.0.0.0", "<application cfgID=\"C1\"/>", false, false},
        // From version 2 the short attribute names the configuration; the long one is not read.
        {"2.0.0.0.0", "<A cfgID=\"C1\">" + record + "</A>", false, false},
        {"2.0.0.0.0", "<A T=\"C1\">" + record + "</A>", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element.toStdString());
        QDomDocument doc;
        // A row that is not well-formed stops the test here. Its null element would otherwise look
        // like one more load that was rightly refused.
        ASSERT_TRUE(doc.setContent(c.element));
        // The version is an argument of the call and is not taken from the project. The project
        // was loaded as 1.0.0.0.0, yet the rows with 2.0.0.0.0 are read by the newer names.
        EXPECT_EQ(gen->loadApplication(doc.documentElement(), QVProjectVersion(c.version)), c.result);
        // Qt keeps override cursors on a stack, so a single missed restore would stay for the
        // whole application. The check runs for the failing rows too, where an early return could
        // skip the restore.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(host->record("C1") != nullptr, c.recordKept);
        EXPECT_EQ(host->record("Refusing"), nullptr);
    }
    EXPECT_NE(dynamic_cast<QVPldProgramIsc*>(host->record("C1")), nullptr);
}

TEST_F(PluginTest, ListsEachApplicationsFilesForTheArchiveAndRewritesItsJrfAfterARestore)
{
    // An absolute path outside the project. Together with the bare name of U1 and the empty names
    // of U3 it covers the three forms a device's file can have.
    const QString outside = work.filePath("ext/u5.isc");
    // Isc1 has no GEN, cross-reference or IOX file of its own.
    loadBoards("3.0.0.0.0",
               iscConfig("Isc1", {{"B1", "U1", "u1.isc", "u1.iot"}, {"B2", "U5", outside, ""}, {"B2", "U3", "", ""}},
                         "<FileName kind=\"gen\" name=\"\"/><FileName kind=\"xref\" name=\"\"/>"
                         "<FileName kind=\"iox\" name=\"\"/>") +
                   "<TestConfiguration id=\"Other\"><Application><Record class=\"QVLogicTest\" id=\"Other\" "
                   "cfg=\"Other\"/></Application></TestConfiguration>" +
                   iscConfig("Isc2"));
    // These files are listed because they are found on disk, at whatever depth: one lies directly
    // in the folder, the other two levels below. Isc2 has no such folder and gets no such rows.
    const QString compiled = projectPath + "/Isc1/DaridoCompiledData";
    ASSERT_TRUE(writeFile(compiled + "/top.bin", "x"));
    ASSERT_TRUE(writeFile(compiled + "/sub/deep/inner.bin", "x"));
    loadPlugin();

    QStringList rows;
    // Each item becomes one line of id, path, code and kind. The project path is replaced before
    // the work path, so a file under both is shown with P, and W is left for files outside the
    // project.
    for (const QvArchiveItem& item : held<QViArchive>("QViArchive")->archiveFiles(false))
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(item.applicationId, QString(item.filePath).replace(projectPath, "P").replace(work.path(), "W"))
                    .arg(item.code)
                    .arg(item.kind);
    // The files a run leaves in the application folder, always listed.
    auto fixed = [](const QString& id) {
        const struct {
            const char* name;
            int flags;
        } files[] = {{"capture.bsx", 5}, {"capture.brc", 5}, {"capture.pat", 5}, {"ident.bsx", 5},
                     {"ident.brc", 5},   {"ident.pat", 5},   {"infra.bsx", 13},  {"infra.brc", 5},
                     {"infra.cnn", 5},   {"infra.pat", 13},  {"trst.bsx", 5},    {"trst.brc", 5},
                     {"trst.pat", 5},    {"bsreg.bsx", 5},   {"bsreg.brc", 5},   {"BoundaryScanInstrumentDefinition.xml", 1}};
        QStringList r;
        // The id is used twice in the pattern. For "Isc1" the first entry gives "Isc1
        // P/Isc1/capture.bsx 1 5".
        for (const auto& f : files)
            r << QStringLiteral("%1 P/%1/%2 1 %3").arg(id, f.name).arg(f.flags);
        return r;
    };
    // A bare file name is placed in the application folder, while u5.isc keeps its own path and
    // gets the code 1000. The empty name of U3 adds no row, and neither do the output files. The
    // names blanked in the record leave out Isc1.gen, Isc1.xref and Isc1.iox, all of which Isc2
    // has; infra.xref does not depend on them.
    QStringList expected{"Isc1 P/Isc1/Isc1.zuv 1 1", "Isc1 P/Isc1/Isc1.jrf 1 1", "Isc1 P/Isc1/infra.xref 1 1",
                         "Isc1 P/Isc1/u1.isc 1 1", "Isc1 W/ext/u5.isc 1000 1", "Isc1 P/Isc1/Isc1.ioc 1 5",
                         "Isc1 P/Isc1/Isc1.con 1 5", "Isc1 P/Isc1/Isc1.ini 1 5"};
    expected << fixed("Isc1") << "Isc1 P/Isc1/DaridoCompiledData/top.bin 1 1"
             << "Isc1 P/Isc1/DaridoCompiledData/sub/deep/inner.bin 1 1";
    expected << "Isc2 P/Isc2/Isc2.zuv 1 1"
             << "Isc2 P/Isc2/Isc2.gen 1 1"
             << "Isc2 P/Isc2/Isc2.jrf 1 1"
             << "Isc2 P/Isc2/Isc2.xref 1 1"
             << "Isc2 P/Isc2/infra.xref 1 1"
             << "Isc2 P/Isc2/Isc2.ioc 1 5"
             << "Isc2 P/Isc2/Isc2.iox 1 5"
             << "Isc2 P/Isc2/Isc2.con 1 5"
             << "Isc2 P/Isc2/Isc2.ini 1 5" << fixed("Isc2");
    EXPECT_EQ(rows, expected);

    // After a restore every ISC application's JRF file names its devices' files.
    EXPECT_TRUE(held<QViArchive>("QViArchive")->archiveOperation6());
    // Each device gives an "in" and an "out" line, in stored order. Bare names get the application
    // folder in front, the absolute path stays as it is, and an empty name stays empty and does
    // not turn into the folder.
    EXPECT_EQ(readFile(projectPath + "/Isc1/Isc1.jrf"),
              "\"B1:U1.in\"=\"" + (projectPath + "/Isc1/u1.isc").toUtf8() + "\"\n\"B1:U1.out\"=\"" +
                  (projectPath + "/Isc1/u1.iot").toUtf8() + "\"\n\"B2:U5.in\"=\"" + outside.toUtf8() +
                  "\"\n\"B2:U5.out\"=\"\"\n\"B2:U3.in\"=\"\"\n\"B2:U3.out\"=\"\"\n");
    // Isc2 has no devices and still gets its file.
    EXPECT_TRUE(QFile::exists(projectPath + "/Isc2/Isc2.jrf"));
}

TEST_F(PluginTest, GenerationReportsEachFailureAndAlwaysSendsTheUpdateEvent)
{
    // Each script makes another stage fail, and the caption names the stage. The first two rows
    // fail in the same update: with the state "yes" it is reported as the analysis, with "no" as
    // the infrastructure generation.
    const struct {
        const char* script;
        bool result;
        const char* caption; // null: no message
    } cases[] = {
        {"<State status=\"yes\"/><Script update=\"fail\"/>", false, "Device\\Net Analysis"},
        {"<State status=\"no\"/><Script update=\"fail\"/>", false, "Infrastructure Generation"},
        {"<Script generate=\"fail\"/>", false, "Application Generation"},
        {"", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        host = std::make_unique<QVHost>();
        // The prompter belongs to the fixture and outlives the host, so the messages of the
        // previous row have to be cleared by hand.
        prompter.clear();
        loadBoards("3.0.0.0.0", iscConfig("G1", {{"B1", "U1", "u1.isc", "u1.iot"}}, c.script));
        loadPlugin();
        EXPECT_EQ(held<QViAppGen>("QViAppGen")->generateApplication("G1"), c.result);
        // A null caption stands for an empty list, so the row that succeeds must show no message
        // at all.
        EXPECT_EQ(prompter.captions(), c.caption ? QStringList{c.caption} : QStringList());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        auto* record = iscRecord("G1");
        ASSERT_NE(record, nullptr);
        // Exactly one event in each row: a failure does not skip it, and a success does not send
        // it twice.
        EXPECT_EQ(record->operationCount("emitUpdateEvent"), 1);
        // A generation writes the program-control, device-list and JRF files; the run description
        // is a run's.
        for (const char* file : {"G1.zuv", "G1.dev", "G1.jrf"})
            EXPECT_EQ(QFile::exists(projectPath + "/G1/" + file), c.result) << file;
        // Absent after success as well as after failure, so this check does not depend on the
        // row's result.
        EXPECT_FALSE(QFile::exists(projectPath + "/G1/G1.ini"));
    }

    // The infrastructure alone; an unknown application generates nothing and says so.
    host = std::make_unique<QVHost>();
    prompter.clear();
    loadBoards("3.0.0.0.0", iscConfig("G1", {}, "<Script infra=\"fail\"/>") + iscConfig("G2"));
    loadPlugin();
    auto gen = held<QViAppGen>("QViAppGen");
    // G1 and G2 are in one project, and only G1's script fails. The success of G2 right after it
    // shows that the failure leaves nothing behind that stops the next application.
    EXPECT_FALSE(gen->generateInfrastructure("G1"));
    EXPECT_EQ(prompter.captions(), QStringList{"Infrastructure Generation"});
    EXPECT_EQ(iscRecord("G1")->operationCount("emitUpdateEvent"), 1);
    EXPECT_TRUE(gen->generateInfrastructure("G2"));
    EXPECT_TRUE(QFile::exists(projectPath + "/G2/infra.bsx"));
    EXPECT_FALSE(gen->generateInfrastructure("Nope"));
    EXPECT_FALSE(gen->generateApplication("Nope"));
    // Still only the message of G1: the two calls with the unknown name answer false and bring no
    // further prompt.
    EXPECT_EQ(prompter.captions().size(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The slots act on the host's current application.
    host->setCurrentApplication("G2");
    auto actions = held<QViActions>("QViActions");
    actions->action("Generate")->trigger();
    actions->action("UpdateInfra")->trigger();
    EXPECT_EQ(iscRecord("G2")->operationCount("generateApplication"), 1);
    // Two, because the count includes the direct generateInfrastructure call for G2 further up.
    // The "UpdateInfra" action adds the second, and "Generate" adds none.
    EXPECT_EQ(iscRecord("G2")->operationCount("updateInfraStructureOnly"), 2);
    EXPECT_EQ(iscRecord("G1")->operationCount("generateApplication"), 0);
}

} // namespace
