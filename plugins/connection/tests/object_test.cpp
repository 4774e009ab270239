// The interconnect plug-in object: registration read from the host's call log, interfaces by name,
// the actions in a normal and a production project, the settings page it hands out, the archive
// list, the applications in the project document, and generation.
#include "connectiontestsupport.h"

#include <qvframework/qvappwizardpage.h>

#include <QDialog>
#include <QPushButton>
#include <QStackedWidget>

#include <unistd.h>

using namespace connection;

namespace {

// Turns each item into one text line, so a whole list can be compared at once and a mismatch shows
// the entry that differs. Id and path go in through one two-argument arg() call, so a place marker
// inside the id is not filled with the path.
QStringList describe(const QvArchiveItemList& items)
{
    QStringList out;
    for (const QvArchiveItem& i : items)
        out.append(QStringLiteral("%1|%2|%3|%4").arg(i.applicationId, i.filePath).arg(i.code).arg(i.kind));
    return out;
}

// Looks only at direct children of the root and takes the first Module named "pastrin". Without
// one it returns a null element, which has no children and no attributes, so the caller's
// comparison of the child list fails instead of crashing.
QDomElement moduleSection(const QDomDocument& doc)
{
    for (QDomElement m = doc.documentElement().firstChildElement(QStringLiteral("Module")); !m.isNull();
         m = m.nextSiblingElement(QStringLiteral("Module")))
        if (m.attribute(QStringLiteral("name")) == QLatin1String("pastrin"))
            return m;
    return QDomElement();
}

// Saves the record under a default-made project version, whatever version the project has. Two
// records, even from different hosts, can therefore be compared as plain text.
QString recordXml(QViApplication* record)
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("X"));
    doc.appendChild(e);
    record->saveApplication(e, QVProjectVersion());
    return doc.toString();
}

} // namespace

TEST_F(InterTest, RegistersPropertiesActionsNameAndIconAndServesItsInterfaces)
{
    host->setVariable(QStringLiteral("FAKEEXEC"), fakeexecPath());
    ASSERT_TRUE(host->loadProjectText(fixtureText(), projectPath));
    ASSERT_TRUE(host->loadPlugin(pluginPath("pastrin")));
    // Drops what loading the project and the plug-in has logged, so the list below covers
    // registerModules() alone.
    host->clearCalls();
    ASSERT_EQ(host->registerModules(), 1);
    const QString key = QStringLiteral("QVInterconnectTest");
    // The plug-in object's own settings page registers its help when the object is made.
    QStringList expected{QStringLiteral("lookup QViWhatsThis"),
                         QStringLiteral("QViWhatsThis::registerHelp(Application Interconnect Plugin,Generation Dialog)"),
                         QStringLiteral("lookup QViTypeInfo")};
    // The log is compared as one joined text, so the order of these names is part of the check,
    // not just their presence.
    for (const char* p : {"Wizard", "WizardVersion", "moduleName", "Category"})
        expected.append(QStringLiteral("QViTypeInfo::setTypeProperty(%1,%2)").arg(key, QLatin1String(p)));
    expected.append(QStringLiteral("lookup QViTypeActions"));
    // Each string holds two logged arguments, the action id and its text. The last one ends as
    // addAction(QVInterconnectTest,Application Interconnect Plugin,Execute,Execute application).
    for (const char* a : {"UpdateInfra,Generate Infrastructure Only", "Infra,Test Infrastructure",
                          "Generate,Generate application", "Execute,Execute application"})
        expected.append(QStringLiteral("QViTypeActions::addAction(%1,Application Interconnect Plugin,%2)")
                            .arg(key, QLatin1String(a)));
    expected.append(QStringLiteral("QViTypeActions::setTypeName(%1,Interconnect Test)").arg(key));
    expected.append(QStringLiteral("QViTypeActions::setTypeIcon(%1,16x16)").arg(key));
    EXPECT_TEXT(callsOf("pastrin").join("\n"), expected.join("\n"));
    EXPECT_EQ(host->typeProperty(key, QStringLiteral("Wizard")).toStringList(), QStringList{"settings"});
    EXPECT_EQ(host->typeProperty(key, QStringLiteral("WizardVersion")).toString(), "2");
    EXPECT_EQ(host->typeProperty(key, QStringLiteral("moduleName")).toString(), "Application Interconnect Plugin");
    EXPECT_EQ(host->typeProperty(key, QStringLiteral("Category")).toStringList(), QStringList{"Test"});

    // A return of 0 comes with an interface pointer the caller has to release. The assertion stops
    // the test before a null pointer could be released.
    for (const char* name : {"QViAppExec", "QViAppSequence", "QViAppGen", "QViStartup", "QViActions", "QViArchive",
                             "QViDatabasePersist"}) {
        void* p = nullptr;
        EXPECT_EQ(host->moduleInterface(QStringLiteral("pastrin"), QString::fromLatin1(name), &p), 0) << name;
        ASSERT_NE(p, nullptr) << name;
        static_cast<QViUnknown*>(p)->release();
    }
    // For a name the plug-in does not serve the return value is 1. The pointer starts as a
    // non-null dummy that is never dereferenced.
    for (const char* name : {"QViAppCreate", "QViUnknownThing"}) {
        void* p = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(host->moduleInterface(QStringLiteral("pastrin"), QString::fromLatin1(name), &p), 1) << name;
    }
}

TEST_F(InterTest, ActionsOfAProductionProjectAreOnlyTestingAndTheSettingsPageIsAWizardPage)
{
    loadInter();
    // The same interface pointer is used before and after the project changes its load type, so
    // the plug-in has to look at the project on each request and not only when the actions are
    // made.
    auto actions = held<QViActions>("pastrin", "QViActions");
    for (const char* id : {"UpdateInfra", "Infra", "Generate", "Execute"})
        ASSERT_NE(actions->action(QString::fromLatin1(id)), nullptr) << id;
    EXPECT_EQ(actions->action(QStringLiteral("Generate"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    EXPECT_EQ(actions->action(QStringLiteral("UpdateInfra"))->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_G));
    EXPECT_EQ(actions->action(QStringLiteral("Other")), nullptr);
    // From here the project counts as production: the two testing actions are still handed out,
    // while both generating ones come back as null.
    host->setProjectValue(QStringLiteral("ProjectLoadType"), QStringLiteral("Production"));
    EXPECT_NE(actions->action(QStringLiteral("Infra")), nullptr);
    EXPECT_NE(actions->action(QStringLiteral("Execute")), nullptr);
    EXPECT_EQ(actions->action(QStringLiteral("Generate")), nullptr);
    EXPECT_EQ(actions->action(QStringLiteral("UpdateInfra")), nullptr);

    // The caller owns the page that createWidget() returns, hence the unique_ptr. A page name the
    // plug-in does not know, such as "Pin Assignment" below, gives null.
    std::unique_ptr<QWidget> page(actions->createWidget(QStringLiteral("settings")));
    ASSERT_TRUE(page);
    EXPECT_STREQ(page->metaObject()->className(), "QVAppInterGenWizardDlg");
    EXPECT_NE(qvWizardPage2(page.get()), nullptr);
    EXPECT_EQ(actions->createWidget(QStringLiteral("Pin Assignment")), nullptr);

    // The plug-in's own page lies in the generation dialog's stack, whose Defaults button reaches it.
    QObject* plugin = pluginObject("pastrin");
    ASSERT_NE(plugin, nullptr);
    QDialog* shell = nullptr;
    // The generation dialog is not handed out by an interface, so it is searched among the
    // application's top-level windows. Comparing the class name from the meta-object avoids
    // needing the dialog's own header here.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QLatin1String(w->metaObject()->className()) == QLatin1String("QVAppInterGenDlg"))
            shell = qobject_cast<QDialog*>(w);
    ASSERT_NE(shell, nullptr);
    auto* stack = shell->findChild<QStackedWidget*>(QStringLiteral("frame"));
    ASSERT_NE(stack, nullptr);
    // The current widget of the stack must be the plug-in's settings page, and the dialog has to
    // exist without being shown.
    EXPECT_STREQ(stack->currentWidget()->metaObject()->className(), "QVAppInterGenWizardDlg");
    EXPECT_EQ(shell->windowTitle(), "Interconnect Test application");
    EXPECT_FALSE(shell->isVisible());
}

// Three records are set up: Inter1 with all its files, I2 with two file names cleared, and P1 of
// another type, which must leave no entry in the list.
TEST_F(InterTest, ArchiveListsEachInterconnectApplicationInOrderWithoutOtherTypes)
{
    loadInter();
    host->createTestConfiguration(QStringLiteral("I2"));
    auto* second = new QVInterconnectTest(QStringLiteral("I2"));
    ASSERT_TRUE(host->addRecord(QStringLiteral("I2"), second));
    second->setFileName(QStringLiteral("opt"), QString()); // not set: left out
    second->setFileName(QStringLiteral("con"), QString());
    host->createTestConfiguration(QStringLiteral("P1"));
    ASSERT_TRUE(host->addRecord(QStringLiteral("P1"), new QVPullUpDownTest(QStringLiteral("P1"))));

    const QString root = projectPath + QStringLiteral("/Inter1/DaridoCompiledData");
    // The files are created in the order b, A, Sub/x but expected as A.brc, b.bsx, Sub/x.dat. That
    // is neither the order of creation nor plain byte order, which would put Sub/x.dat before
    // b.bsx. The folder has to be made first, because opening a file for writing does not create
    // its directory.
    for (const char* f : {"/b.bsx", "/A.brc", "/Sub/x.dat"}) {
        QDir().mkpath(QFileInfo(root + QLatin1String(f)).absolutePath());
        QFile file(root + QLatin1String(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Sub/Loop points back to the compiled data folder itself. A search that followed it would
    // meet the same files again, so the expected list, which has no path through Loop, also proves
    // that links are not followed.
    ASSERT_EQ(::symlink("..", QFile::encodeName(root + QStringLiteral("/Sub/Loop")).constData()), 0);

    // Builds the lines for one application in the order the archive must use: fixed names, names
    // from the record's settings, files named after the application, the instrument definition and
    // last the compiled files.
    auto expected = [](const QString& id, const QString& folder, bool optSet, bool conSet, const QStringList& compiled) {
        QStringList list;
        for (const char* f : {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc", "ident.pat",
                              "infra.bsx", "infra.brc", "infra.cnn", "infra.pat", "trst.bsx", "trst.brc", "trst.pat",
                              "bsreg.bsx", "bsreg.brc"}) {
            // qstrcmp() returns 0 for equal strings, so infra.bsx and infra.pat get kind 9 and the
            // other names kind 1.
            const bool nine = !qstrcmp(f, "infra.bsx") || !qstrcmp(f, "infra.pat");
            list.append(QStringLiteral("%1|%2%3|1|%4").arg(id, folder, QLatin1String(f)).arg(nine ? 9 : 1));
        }
        QStringList optional;
        // The two names that can be missing sit at different places: .opt leads the group, .con
        // comes between .sent and .gen. For I2, with both unset, the group starts at I2.ioc and
        // goes from I2.sent straight to I2.gen.
        if (optSet)
            optional.append(id + ".opt");
        optional << id + ".ioc" << id + ".iox" << id + ".sent";
        if (conSet)
            optional.append(id + ".con");
        optional << id + ".gen" << id + ".xref" << "infra.xref";
        for (const QString& o : optional)
            list.append(QStringLiteral("%1|%2%3|1|1").arg(id, folder, o));
        // The marker %1 appears twice and both are replaced by the id, so Inter1 with .cnn gives
        // "Inter1|<folder>Inter1.cnn|1|1".
        for (const char* ext : {".cnn", ".bsx", ".brc", ".evm", ".pat", ".dpc"})
            list.append(QStringLiteral("%1|%2%1%3|1|1").arg(id, folder, QLatin1String(ext)));
        list.append(QStringLiteral("%1|%2BoundaryScanInstrumentDefinition.xml|1|1").arg(id, folder));
        for (const QString& c : compiled)
            list.append(QStringLiteral("%1|%2|1|1").arg(id, c));
        return list;
    };
    const QStringList compiled{root + "/A.brc", root + "/b.bsx", root + "/Sub/x.dat"};
    auto archive = held<QViArchive>("pastrin", "QViArchive");
    // I2 gets an empty compiled list because files were only written below Inter1. Joining both
    // lists also fixes that Inter1 comes before I2.
    EXPECT_TEXT(describe(archive->archiveFiles(false)).join("\n"),
                (expected("Inter1", projectPath + "/Inter1/", true, true, compiled) +
                 expected("I2", projectPath + "/I2/", false, false, {}))
                    .join("\n"));
}

namespace {
// One project version with the tag and the attribute name that a saved application must have in
// it, and the version attribute expected on the module section.
struct VersionCase {
    const char* version;
    const char* element;
    const char* attribute;
    const char* sectionVersion; // null: none
};
class InterPersistenceTest : public InterTest, public ::testing::WithParamInterface<VersionCase> {};
} // namespace

TEST_P(InterPersistenceTest, SavesWithTheNamesOfTheVersionAndLoadsEqualRecordsIntoAFreshHost)
{
    const VersionCase& c = GetParam();
    loadInter(QString::fromLatin1(c.version));
    QVInterconnectTest* record = inter("Inter1");
    ASSERT_NE(record, nullptr);
    // Changes two values in memory after loading, so the reloaded record can match only if saving
    // and loading carry them.
    record->walkingValue = 2;
    record->setMaxDriveSwitches(7);
    // A record of another type in the same project; the single entry expected in the section below
    // shows that it is not saved there.
    host->createTestConfiguration(QStringLiteral("P1"));
    ASSERT_TRUE(host->addRecord(QStringLiteral("P1"), new QVPullUpDownTest(QStringLiteral("P1"))));

    const QByteArray xml = host->projectXml();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(xml));
    const QDomElement section = moduleSection(doc);
    QStringList children;
    // Each child becomes "tag:id", for example "application:Inter1" for version 1.0.0.0.0 and
    // "A:Inter1" for the two others. If the attribute had another name, the part after the colon
    // would be empty.
    for (QDomElement e = section.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        children.append(e.tagName() + QLatin1Char(':') + e.attribute(QString::fromLatin1(c.attribute)));
    EXPECT_EQ(children, QStringList{QStringLiteral("%1:Inter1").arg(QLatin1String(c.element))});
    if (c.sectionVersion)
        EXPECT_EQ(section.attribute(QStringLiteral("version")), QString::fromLatin1(c.sectionVersion));
    else
        EXPECT_FALSE(section.hasAttribute(QStringLiteral("version")));

    // Taken while the first host still exists, because the comparison happens after that host is
    // gone.
    const QString before = recordXml(record);
    // The instrument reference is given back before its host is destroyed, and the pointer is
    // cleared so that nothing uses or releases it again.
    instrument->release();
    instrument = nullptr;
    // Without this separate reset the assignment below would construct the second host while the
    // first one is still alive.
    host.reset();
    host = std::make_unique<QVHost>();
    ASSERT_TRUE(host->loadPlugin(pluginPath("pastrin")));
    host->registerModules();
    ASSERT_TRUE(host->loadProjectText(xml, projectPath)) << host->lastError().toStdString();
    ASSERT_NE(inter("Inter1"), nullptr);
    EXPECT_EQ(recordXml(inter("Inter1")), before);
    // Checked apart from the text, because two texts that both left the value out would still be
    // equal.
    EXPECT_EQ(inter("Inter1")->walkingValue, 2);
}

INSTANTIATE_TEST_SUITE_P(Versions, InterPersistenceTest,
                         ::testing::Values(VersionCase{"1.0.0.0.0", "application", "cfgID", nullptr},
                                           VersionCase{"2.5.0.0.0", "A", "T", "2.5.0.0"},
                                           VersionCase{"3.1.0.1", "A", "T", nullptr}),
                         [](const auto& info) {
                             QString v = QString::fromLatin1(info.param.version);
                             return v.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

// The entry without a test configuration stands first in the section, so finding Good afterwards
// proves that loading goes on past the failure, although load() returns false for the whole
// section.
TEST_F(InterTest, AnUnknownTestConfigurationFailsTheLoadWhileTheOthersLoad)
{
    loadInter();
    host->createTestConfiguration(QStringLiteral("Good"));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QByteArray(R"(<Module name="pastrin">
  <A T="Unknown"><Record class="QVInterconnectTest"/></A>
  <A T="Good"><Record class="QVInterconnectTest" id="Good"><ExecParams><P k="Mode" v="Automatic"/></ExecParams></Record></A>
</Module>)")));
    QDomElement section = doc.documentElement();
    auto persist = held<QViDatabasePersist>("pastrin", "QViDatabasePersist");
    EXPECT_FALSE(persist->load(section));
    ASSERT_NE(inter("Good"), nullptr);
    EXPECT_EQ(inter("Good")->execParamValue(QStringLiteral("Mode")), QStringLiteral("Automatic"));
}

namespace {
// The first three flags are what the scripted record will do; result and caption are what the
// plug-in must answer and report.
struct Outcome {
    const char* name;
    bool statusUpToDate, updateSucceeds, generateSucceeds, result;
    const char* caption; // null: no report
};
class InterGenerationTest : public InterTest, public ::testing::WithParamInterface<Outcome> {};
} // namespace

TEST_P(InterGenerationTest, ReportsEachFailureAndAlwaysSendsTheUpdateEvent)
{
    const Outcome& o = GetParam();
    loadInter();
    QVScriptedPrompter prompter;
    QVInterconnectTest* record = inter("Inter1");
    QVRecordScript script;
    script.statusUpToDate = o.statusUpToDate;
    // These two stay false in each case, so the differences between the outcomes come only from
    // the table.
    script.baseUpToDate = false;
    script.contentsUpToDate = false;
    script.updateSucceeds = o.updateSucceeds;
    script.generateSucceeds = o.generateSucceeds;
    record->setScript(script);
    auto gen = held<QViAppGen>("pastrin", "QViAppGen");
    EXPECT_EQ(gen->generateApplication(QStringLiteral("Inter1")), o.result);
    // A failed update ends the run before the record's own generation is started, yet the update
    // event is still sent exactly once.
    EXPECT_EQ(record->operationCount(QStringLiteral("generateApplication")), o.updateSucceeds ? 1 : 0);
    EXPECT_EQ(record->operationCount(QStringLiteral("emitUpdateEvent")), 1);
    EXPECT_EQ(prompter.captions(), o.caption ? QStringList{QString::fromLatin1(o.caption)} : QStringList());
}

// The same failed update is reported under two captions: with statusUpToDate true it is
// "Device\Net Analysis", with false "Infrastructure Generation". Success leaves the list of
// captions empty.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, InterGenerationTest,
    ::testing::Values(Outcome{"Generated", false, true, true, true, nullptr},
                      Outcome{"GenerationFails", true, true, false, false, "Application Generation"},
                      Outcome{"AnalysisFails", true, false, true, false, "Device\\Net Analysis"},
                      Outcome{"InfrastructureFails", false, false, true, false, "Infrastructure Generation"}),
    [](const auto& info) { return std::string(info.param.name); });
