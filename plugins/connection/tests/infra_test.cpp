// The infrastructure-only plug-in: its actions by edition, privilege, current application and level,
// registration, the privilege checks of its slots, the one-step run of the project's infrastructure,
// the archive list, the project document, the execution dialog's command line and settings, runs
// through fakeexec with their results, and the settings page.
#include "connectiontestsupport.h"

#include <qvframework/qvappwizardpage.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QTabWidget>

using namespace connection;

namespace {

const Variant kInfra{"umbrast", "QVApplication", "AppInfraPI", "Infrastructure Only Test",
                     "Application Infrastructure Plugin", false};
const ExecVariant kExecInfra{kInfra, "Infra1", "AppInfraExecDlg", "AppInfraexecform",
                             "Execute Infrastructure Application: testapp1", "Infrastructure Only Test",
                             "Application Infrastructure Plugin", false};
// Record id of the project's own application. It is also the stem of its file names
// ("<project>.gen"), while its run folder is named "infra" and the archive lists it under an empty
// id.
const QString kProject = QStringLiteral("<project>");

class InfraTest : public InterTest {
protected:
    // Builds the project from a template by filling in the fixture's fields, so a test must set
    // version, edition, privilege, level and pldFirst before load(); a later change to them does
    // not reach a project already loaded. A template that can't be opened gives an empty text.
    QByteArray execProjectText() override
    {
        QFile f(QStringLiteral(QV_SOURCE_DIR "/data/infra_project.xml"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QByteArray text = f.readAll();
        if (pldFirst) {
            // The PLD programmer heads the list of every instrument.
            const qsizetype from = text.indexOf("  <Instrument name=\"PLD1\"");
            // The end lies past the closing tag and its line break, 13 + 1 = 14 characters after
            // the tag's start, so the whole line block moves and no blank line stays behind.
            const qsizetype to = text.indexOf("</Instrument>", from) + qsizetype(qstrlen("</Instrument>\n"));
            const QByteArray pld = text.mid(from, to - from);
            // The block is copied before it is cut, and the place of QV1 is looked up after the
            // cut, because removing text can shift the positions behind it.
            text.remove(from, to - from);
            text.insert(text.indexOf("  <Instrument name=\"QV1\""), pld);
        }
        return text.replace("@VERSION@", version)
            .replace("@EDITION@", QByteArray::number(edition))
            .replace("@PRIVILEGE@", privilege)
            .replace("@LEVEL@", level);
    }
    // The variable belongs to the process, not to the host: left set, it would choose the program
    // for the tests that follow in the same run.
    void TearDown() override
    {
        qunsetenv("BstInfraExec");
        InterTest::TearDown();
    }
    // The project and the plug-in, registered; "Infra1" runs on QV1 in its folder.
    void load() { loadExecApp(kExecInfra); }
    // Asks the host anew on each call. The record behind an id can be exchanged, by an edit on the
    // settings page or by a new host, so a kept pointer may no longer be the current record.
    QVApplication* rec(const QString& id = QStringLiteral("Infra1")) { return recordOf(id); }
    // Changes a copy of the record's script and sets it back whole, so the answers that the
    // callback leaves alone keep their values.
    void script(const QString& id, const std::function<void(QVRecordScript&)>& change)
    {
        QVRecordScript s = rec(id)->script();
        change(s);
        rec(id)->setScript(s);
    }
    // Tells an action that does not exist ("null") from one that exists but is disabled ("off");
    // the cases by edition and level depend on that difference.
    QString state(QAction* action) { return !action ? "null" : action->isEnabled() ? "on" : "off"; }

    QByteArray version = "2.0.0.0.0";
    int edition = 0;
    QByteArray privilege;
    QByteArray level;
    bool pldFirst = false;
};

struct ActionCase {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters and digits.
    const char* name;
    int edition;
    const char* privilege;
    int current; // 0 none, 1 allows both, 2 refuses the infrastructure generation, 3 its execution
    const char* level;
    bool production;
    // This and the next field hold the expected result of state(): "on", "off" or "null".
    const char* updateInfra;
    const char* infra;
};

class InfraActionTest : public InfraTest, public ::testing::WithParamInterface<ActionCase> {};

} // namespace

// Sets up edition, privilege and level through the project text, the rest through the host, and
// asks for the actions last, when the whole situation stands.
TEST_P(InfraActionTest, ActionsFollowEditionPrivilegeCurrentApplicationAndLevel)
{
    const ActionCase& c = GetParam();
    edition = c.edition;
    privilege = c.privilege;
    level = c.level;
    load();
    if (c.current) {
        host->setCurrentApplication(QStringLiteral("Infra1"));
        // Both permissions are written in every case with a current application: current = 2 gives
        // generation false and execution true, 3 the reverse, 1 both true. With 0 there is no
        // current application and the script stays untouched.
        script(QStringLiteral("Infra1"), [&c](QVRecordScript& s) {
            s.infraGeneration = c.current != 2;
            s.infraExecution = c.current != 3;
        });
    }
    if (c.production)
        host->setProjectValue(QStringLiteral("ProjectLoadType"), QStringLiteral("Production"));
    auto actions = held<QViActions>("umbrast", "QViActions");
    EXPECT_EQ(state(actions->action(QStringLiteral("UpdateInfra"))), c.updateInfra);
    EXPECT_EQ(state(actions->action(QStringLiteral("Infra"))), c.infra);
    EXPECT_EQ(actions->action(QStringLiteral("Generate")), nullptr);
}

// The same refusal acts differently by edition. With generation refused, edition 0 turns
// UpdateInfra off and leaves Infra on; edition 1 has no UpdateInfra, its Infra generates as well
// as tests, and so Infra itself is off. Likewise a technician may use Infra in edition 0 but not
// in edition 1. An operator has both actions on without a current application and both off with
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfraActionTest,
    ::testing::Values(ActionCase{"NoCurrentApplicationOperator", 0, "Operator", 0, "", false, "on", "on"},
                      ActionCase{"Technician", 0, "Technician", 1, "", false, "off", "on"},
                      ActionCase{"Operator", 0, "Operator", 1, "", false, "off", "off"},
                      ActionCase{"EngineerGenerationRefused", 0, "Engineer", 2, "", false, "off", "on"},
                      ActionCase{"DeveloperExecutionRefused", 0, "Developer", 3, "", false, "on", "off"},
                      ActionCase{"ProjectLevelInProduction", 0, "Developer", 1, "UserSelectProject", true, "on", "null"},
                      ActionCase{"Production", 0, "", 1, "", true, "null", "on"},
                      ActionCase{"ReducedEdition", 1, "", 1, "", false, "null", "on"},
                      ActionCase{"ReducedEditionTechnician", 1, "Technician", 1, "", false, "null", "off"},
                      ActionCase{"ReducedEditionGenerationRefused", 1, "Developer", 2, "", false, "null", "off"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {
class InfraEditionTest : public InfraTest, public ::testing::WithParamInterface<int> {};
} // namespace

// Goes through the loading steps by hand instead of calling load(), because the calls made during
// registration are what is compared.
TEST_P(InfraEditionTest, RegistersItsTypeAndActionsForTheEdition)
{
    edition = GetParam();
    host->setVariable(QStringLiteral("FAKEEXEC"), fakeexecPath());
    ASSERT_TRUE(host->loadProjectText(execProjectText(), projectPath));
    ASSERT_TRUE(host->loadPlugin(pluginPath("umbrast")));
    // Cleared between loading and registering, so the list holds what registerModules() causes and
    // nothing from the load.
    host->clearCalls();
    ASSERT_EQ(host->registerModules(), 1);
    QStringList registration;
    // Keeps three groups of calls in the order they came and drops the others; the comparison
    // below is of the joined text, so a changed order fails just as a missing call does.
    for (const QString& c : callsOf("umbrast"))
        if (c.startsWith(QLatin1String("QViTypeInfo::")) || c.startsWith(QLatin1String("QViTypeActions::")) ||
            c.startsWith(QLatin1String("QViWhatsThis::")))
            registration.append(c);
    const QString key = QStringLiteral("QVApplication");
    const QString module = QStringLiteral("Application Infrastructure Plugin");
    QStringList expected{QStringLiteral("QViWhatsThis::registerHelp(%1,Generation Dialog)").arg(module)};
    for (const char* p : {"Wizard", "WizardProxyPage", "Category", "moduleName", "WizardVersion", "CreationPlatform"})
        expected.append(QStringLiteral("QViTypeInfo::setTypeProperty(%1,%2)").arg(key, QLatin1String(p)));
    // The one registration that depends on the edition: edition 1 gets no UpdateInfra, which
    // matches the null action checked further down.
    if (edition != 1)
        expected.append(QStringLiteral("QViTypeActions::addAction(%1,%2,UpdateInfra,Generate Infrastructure Only)").arg(key, module));
    expected.append(QStringLiteral("QViTypeActions::addAction(%1,%2,Infra,Test Infrastructure)").arg(key, module));
    expected.append(QStringLiteral("QViTypeActions::setTypeName(%1,Infrastructure Only Test)").arg(key));
    expected.append(QStringLiteral("QViTypeActions::setTypeIcon(%1,16x16)").arg(key));
    EXPECT_TEXT(registration.join("\n"), expected.join("\n"));
    EXPECT_EQ(host->typeProperty(key, QStringLiteral("Wizard")).toStringList(), QStringList());
    EXPECT_EQ(host->typeProperty(key, QStringLiteral("WizardProxyPage")).toString(), "settings");
    EXPECT_EQ(host->typeProperty(key, QStringLiteral("CreationPlatform")).toStringList(), QStringList{"Vantrex"});
    // QImage gives a null image for a resource path that can't be read, so this shows that the
    // icon is present in the resources and can be decoded.
    EXPECT_FALSE(QImage(QStringLiteral(":/umbrast/images/APinfrastructure.png")).isNull());

    // Tests that use load() find the instrument service already in the fixture; here it has to be
    // fetched by hand. The service call answers 0 for success and hands the pointer back through
    // p.
    void* p = nullptr;
    ASSERT_EQ(host->service(QStringLiteral("QViInstrument"), &p), 0);
    instrument = static_cast<QViInstrument*>(p);
    auto actions = held<QViActions>("umbrast", "QViActions");
    QAction* infra = actions->action(QStringLiteral("Infra"));
    ASSERT_NE(infra, nullptr);
    EXPECT_EQ(infra->text(), "Test &Infrastructure");
    EXPECT_EQ(infra->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    // The tool tip follows what the action does: in edition 1 one click generates and then tests,
    // in edition 0 it only tests.
    EXPECT_EQ(infra->toolTip(), edition == 1 ? "Generate and Test infrastructure" : "Test infrastructure");
    QAction* only = actions->action(QStringLiteral("UpdateInfra"));
    if (edition == 1) {
        EXPECT_EQ(only, nullptr);
    } else {
        ASSERT_NE(only, nullptr);
        EXPECT_EQ(only->objectName(), "UpdateInfra");
        EXPECT_EQ(only->text(), "&Generate Infrastructure Only");
        EXPECT_EQ(only->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_G));
        EXPECT_EQ(only->toolTip(), "Generate infrastructure test only");
    }
}

// An action enabled earlier does nothing once the user has become an operator.
TEST_P(InfraEditionTest, SlotsCheckThePrivilegeAgain)
{
    edition = GetParam();
    load();
    // Without the dialog a run that got past the check would start at once and show up in the
    // calls, instead of waiting in a modal window.
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    host->setCurrentApplication(QStringLiteral("Infra1"));
    auto actions = held<QViActions>("umbrast", "QViActions");
    QList<QAction*> triggered;
    // In edition 1 UpdateInfra is null and is skipped, leaving one action to trigger. The enabled
    // state is checked first because trigger() does nothing on a disabled action, and the zero
    // counts below would then say nothing about the slots.
    for (const char* id : {"UpdateInfra", "Infra"})
        if (QAction* a = actions->action(QString::fromLatin1(id))) {
            EXPECT_TRUE(a->isEnabled()) << id;
            triggered.append(a);
        }
    // The privilege changes after the actions were fetched, so the same QAction objects are
    // triggered under the new privilege.
    host->setSetting(QStringLiteral("UserPrivilege"), QStringLiteral("Operator"));
    for (QAction* a : std::as_const(triggered))
        a->trigger();
    // A run would go through the host's jobs, so the counts are read after those have ended. Both
    // records are counted, since the application's and the project's infrastructure can each be
    // the one generated.
    EXPECT_TRUE(host->waitForJobs());
    EXPECT_EQ(rec()->operationCount(QStringLiteral("updateInfraStructureOnly")), 0);
    EXPECT_EQ(rec(kProject)->operationCount(QStringLiteral("updateInfraStructureOnly")), 0);
    EXPECT_TRUE(runCalls("umbrast").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Editions, InfraEditionTest, ::testing::Values(0, 1),
                         [](const auto& info) { return "Edition" + std::to_string(info.param); });

// The one-step run of the reduced edition: the project's infrastructure is generated and run without
// the dialog, in project/infra/infra; "ShowExecDlg" is given back as it was.
TEST_F(InfraTest, GenerateAndTestRunsTheProjectInfrastructureAndKeepsTheDialogChoice)
{
    edition = 1;
    load();
    rec(kProject)->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1 [usb:1]"));
    // The run's working folder has to be there beforehand; the expected record names it as the
    // current directory.
    ASSERT_TRUE(QDir().mkpath(projectPath + QStringLiteral("/infra/infra")));
    auto actions = held<QViActions>("umbrast", "QViActions");
    QAction* infra = actions->action(QStringLiteral("Infra"));
    ASSERT_NE(infra, nullptr);
    // The stored choice is tried as yes, no and empty. In all three the run shows no modal window
    // and the setting reads the same afterwards, so an empty value must not come back as "no".
    for (const char* earlier : {"yes", "no", ""}) {
        SCOPED_TRACE(earlier);
        host->setSetting(QStringLiteral("ShowExecDlg"), QString::fromLatin1(earlier));
        ModalAnswerer none(false);
        infra->trigger();
        EXPECT_TRUE(host->waitForJobs());
        EXPECT_TRUE(none.shown.isEmpty());
        EXPECT_EQ(host->setting(QStringLiteral("ShowExecDlg")), QString::fromLatin1(earlier));
        // The reduced edition's short command: clock option and operation, without -M2, display
        // switches or GEN file. Reading the record also uses it up, which the check for an empty
        // record after the failed generation depends on.
        EXPECT_EQ(recorded(), expectedRecord(projectPath + "/infra/infra", {"-tck", "10", "infra"}));
    }
    // One generation for each of the three passes, counted on the project's record and not on
    // Infra1.
    EXPECT_EQ(rec(kProject)->operationCount(QStringLiteral("updateInfraStructureOnly")), 3);

    // A failed generation is reported and runs nothing.
    script(kProject, [](QVRecordScript& s) { s.infraSucceeds = false; });
    QVScriptedPrompter prompter;
    infra->trigger();
    EXPECT_TRUE(host->waitForJobs());
    EXPECT_EQ(prompter.captions(), QStringList{"Infrastructure Generation"});
    EXPECT_TRUE(recorded().isEmpty());
    // The run calls add up over the test: three from the loop and none from the failed generation.
    EXPECT_EQ(runCalls("umbrast").size(), 3);
}

// Compares the whole list in order: 15 fixed files, then the record's own named files, then the
// instrument definition. That makes 15 + 5 + 1 = 21 entries for the project and 15 + 4 + 1 = 20
// for Infra1, whose connection file was blanked.
TEST_F(InfraTest, ArchiveListsInfrastructureFilesWithAnEmptyIdForTheProjectApplication)
{
    load();
    rec()->setFileName(QStringLiteral("con"), QString()); // not set: left out
    auto archive = held<QViArchive>("umbrast", "QViArchive");
    const QStringList items = describeArchive(archive->archiveFiles(false));
    // Builds lines of the form id|path|1|number. Folder and file name are joined without a
    // separator, so the folder passed in must end with a slash.
    auto expected = [](const QString& id, const QString& folder, const QStringList& named) {
        QStringList list;
        for (const char* f : {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc", "ident.pat",
                              "infra.bsx", "infra.brc", "infra.cnn", "infra.pat", "trst.bsx", "trst.brc", "trst.pat",
                              "bsreg.bsx", "bsreg.brc"}) {
            // qstrcmp() gives 0 for equal texts, hence the negation. Two files carry 9 in the last
            // column, for example "Infra1|.../Infra1/infra.bsx|1|9"; the others carry 1.
            const bool nine = !qstrcmp(f, "infra.bsx") || !qstrcmp(f, "infra.pat");
            list.append(QStringLiteral("%1|%2%3|1|%4").arg(id, folder, QLatin1String(f)).arg(nine ? 9 : 1));
        }
        for (const QString& n : named)
            list.append(QStringLiteral("%1|%2%3|1|1").arg(id, folder, n));
        list.append(QStringLiteral("%1|%2BoundaryScanInstrumentDefinition.xml|1|1").arg(id, folder));
        return list;
    };
    const QString projectFolder = rec(kProject)->getFilePath();
    EXPECT_TEXT(items.join("\n"),
                (expected(QString(), projectFolder,
                          {kProject + ".ioc", kProject + ".iox", kProject + ".con", kProject + ".gen", "infra.xref"}) +
                 expected("Infra1", projectPath + "/Infra1/", {"Infra1.ioc", "Infra1.iox", "Infra1.gen", "infra.xref"}))
                    .join("\n"));
}

namespace {
class InfraVersionTest : public InfraTest, public ::testing::WithParamInterface<const char*> {};
} // namespace

// Two special save versions write nothing; from version 2 the short names and the section version.
TEST_P(InfraVersionTest, SavesTheApplicationsForTheVersion)
{
    version = GetParam();
    load();
    QDomDocument doc;
    QDomElement section = doc.createElement(QStringLiteral("Module"));
    doc.appendChild(section);
    auto persist = held<QViDatabasePersist>("umbrast", "QViDatabasePersist");
    // Saving reports success even for the versions that write nothing, so the result alone doesn't
    // tell whether there is data; the section has to be looked at.
    EXPECT_TRUE(persist->save(section));
    QStringList children;
    for (QDomElement e = section.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        children.append(e.tagName() + QLatin1Char(':') + e.attribute(QStringLiteral("T")));
    if (version == "2.0.0.0.0") {
        EXPECT_EQ(children, QStringList({"A:" + kProject, "A:Infra1"}));
        EXPECT_EQ(section.attribute(QStringLiteral("version")), "2.0.0.0");
    } else {
        EXPECT_TRUE(children.isEmpty());
        EXPECT_FALSE(section.hasAttributes());
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, InfraVersionTest, ::testing::Values("1.9.9.9", "5.0.0.0.1", "2.0.0.0.0"),
                         [](const auto& info) { return QString::fromLatin1(info.param).replace('.', '_').toStdString(); });

// Saves a project, loads it into a second host and checks that the infrastructure-only mark is
// there again on both records, though the normal generation of such a record is refused.
TEST_F(InfraTest, LoadedRecordsAreInfrastructureOnlyAndAnyRecordIsSaved)
{
    load();
    // Taken before "Other" is added, so the second host gets just the project application and
    // Infra1.
    const QByteArray xml = host->projectXml();
    auto gen = held<QViAppGen>("umbrast", "QViAppGen");
    // The refusal comes from the plug-in: the record's own generateApplication is never reached,
    // as its count of 0 shows.
    EXPECT_FALSE(gen->generateApplication(QStringLiteral("Infra1")));
    EXPECT_EQ(rec()->operationCount(QStringLiteral("generateApplication")), 0);
    host->createTestConfiguration(QStringLiteral("Other"));
    // A record of another class, to show that saveApplication() isn't limited to the plug-in's own
    // type.
    ASSERT_TRUE(host->addRecord(QStringLiteral("Other"), new QVInterconnectTest(QStringLiteral("Other"))));
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("A"));
    EXPECT_TRUE(gen->saveApplication(QStringLiteral("Other"), element, QVProjectVersion()));
    // The held interface is given back here, and the instrument just below, because both come from
    // the host that is about to be destroyed.
    gen.reset();

    instrument->release();
    // Set to null so that the fixture keeps no pointer to the service it has released.
    instrument = nullptr;
    host.reset();
    host = std::make_unique<QVHost>();
    ASSERT_TRUE(host->loadPlugin(pluginPath("umbrast")));
    // Here the type is registered before the project is read, the other way round from the
    // registration test.
    host->registerModules();
    ASSERT_TRUE(host->loadProjectText(xml, projectPath)) << host->lastError().toStdString();
    for (const QString& id : {kProject, QStringLiteral("Infra1")}) {
        ASSERT_NE(rec(id), nullptr) << id.toStdString();
        EXPECT_TRUE(rec(id)->generateInfraOnly()) << id.toStdString();
    }
    EXPECT_TRUE(rec(kProject)->isProjectApplication());
}

// The host's sequences choose "Oper" from the one operation and "Show" from the infrastructure views.
TEST_F(InfraTest, SettingValuesOfOperAndShow)
{
    load();
    auto seq = held<QViAppSequence>("umbrast", "QViAppSequence");
    // Goes from the interface to the class behind it, since the setting queries are asked of
    // QVApp. The cast is unchecked and holds only while the plug-in's object really is a QVApp.
    auto* app = static_cast<QVApp*>(seq.p);
    EXPECT_EQ(app->settingValueCount(QStringLiteral("Oper")), 1);
    EXPECT_EQ(app->settingValueText(QStringLiteral("Oper"), 0), "Test Infrastructure");
    EXPECT_EQ(app->settingValueCount(QStringLiteral("Show")), 8);
    EXPECT_EQ(app->settingValueText(QStringLiteral("Show"), 7), "Status and Save Results");
    // The two queries are independent: Mode has five values, yet hasSettingValues() denies it,
    // while Show with its eight (0 to 7) is confirmed.
    EXPECT_EQ(app->settingValueCount(QStringLiteral("Mode")), 5);
    EXPECT_TRUE(app->hasSettingValues(QStringLiteral("Show")));
    EXPECT_FALSE(app->hasSettingValues(QStringLiteral("Mode")));
}

namespace {
struct CommandCase {
    const char* name;
    int edition;
    // A byte array rather than a C string, so that a case can build a value of 65535 characters.
    QByteArray kind; // BstInfraExec; empty: unset
    const char* instrument;
    const char* mode;
    const char* show;
    const char* operation;
    const char* gen; // the record's GEN file name; null: its own
    QString expected;
};
class InfraCommandTest : public InfraTest, public ::testing::WithParamInterface<CommandCase> {};
} // namespace

// Stores the case's settings in the record, opens the dialog and compares the command it shows.
// Everything must be stored before open(), since the dialog takes its choices from the record.
TEST_P(InfraCommandTest, TheCommandIsExact)
{
    const CommandCase& c = GetParam();
    if (!c.kind.isEmpty())
        qputenv("BstInfraExec", c.kind);
    load();
    // The edition is changed on the loaded host, so the project text itself still says 0 in every
    // case here.
    host->setEdition(c.edition);
    QVApplication* r = rec();
    // Only the first pair names its type; the others take it over. Flags is set to the same "0"
    // throughout, so the commands differ by the case's own fields alone.
    for (const auto& [key, value] : {std::pair{"InstrumentName", c.instrument}, {"Mode", c.mode}, {"Show", c.show},
                                     {"InfraOperation", c.operation}, {"Flags", "0"}})
        r->setExecParamValue(QString::fromLatin1(key), QString::fromLatin1(value));
    if (c.gen)
        r->setFileName(QStringLiteral("gen"), QString::fromLatin1(c.gen));
    ExecDialog& d = open(kExecInfra, true);
    // FAKE stands for the path of fakeexec, which is known only at run time. The PLD case doesn't
    // contain it and must therefore match as written.
    EXPECT_TEXT(d.command(), QString(c.expected).replace(QStringLiteral("FAKE"), fakeexecPath()));
    // The record offers no diagnostics for its infrastructure: six result choices.
    EXPECT_EQ(d.child<QComboBox>("Results")->count(), 6);
    EXPECT_EQ(d.tabTitles().contains(QStringLiteral("I/O Pins")), c.edition != 1);
}

// How the switches arise: Automatic adds no mode switch, Single Step and Step on Error give -ma,
// Continuous gives -mc. Status gives -ss; "All vectors, All nets" gives -sd when automatic but -sa
// in single step. The GEN name loses its folder, "sub/board.gen" becoming "board.gen". Edition 1
// drops -M2, the display switch, -c and the GEN file, so Single Step with Status leaves just -ma.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfraCommandTest,
    ::testing::Values(
        CommandCase{"Automatic", 0, "", "QV1 [usb:1]", "Automatic", "All vectors, All nets", "infra", nullptr,
                    "FAKE -M2 -sd -c -tck 10 \"Infra1.gen\" \"infra\""},
        CommandCase{"SingleStep", 0, "", "QV1 [usb:1]", "Single Step", "All vectors, All nets", "capture",
                    "sub/board.gen", "FAKE -M2 -ma -sa -c -tck 10 \"board.gen\" \"capture\""},
        CommandCase{"StatusContinuous", 0, "", "QV1 [usb:1]", "Continuous", "Status", "ident", nullptr,
                    "FAKE -M2 -mc -ss -c -tck 10 \"Infra1.gen\" \"ident\""},
        CommandCase{"StatusStepping", 0, "", "QV1 [usb:1]", "Step on Error", "Status", "infra", nullptr,
                    "FAKE -M2 -ma -ss -c -tck 10 \"Infra1.gen\" \"infra\""},
        CommandCase{"ReducedEdition", 1, "", "QV1 [usb:1]", "Single Step", "Status", "trst", nullptr,
                    "FAKE -ma -tck 10 \"trst\""},
        CommandCase{"PldProgrammer", 0, "PldProgrammer", "PLD1 [usb:3]", "Automatic", "All vectors, All nets", "bsreg",
                    nullptr, "/opt/pld/yostrel -M2 -sd -c -tck 10 \"Infra1.gen\" \"bsreg\""},
        CommandCase{"OverlongKindIsTester", 0, QByteArray(65535, 'P'), "QV1 [usb:1]", "Automatic", "Status", "infra",
                    nullptr, "FAKE -M2 -ss -c -tck 10 \"Infra1.gen\" \"infra\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfraTest, TheDialogAsksTheKeyListOfTheEditionAndStoresOnlyItsSettings)
{
    load();
    QVApplication* r = rec();
    // Stored before the key list is taken, so InfraOperation counts as present and can't appear
    // among the added keys.
    r->setExecParamValue(QStringLiteral("InfraOperation"), QStringLiteral("capture"));
    const QStringList before = r->execParamKeys();
    host->clearCalls();
    ExecDialog& d = open(kExecInfra, true);
    EXPECT_TRUE(host->calls().filter(QStringLiteral("executable(1,ExecIce,ExecTst,capture)")).size() > 0)
        << host->calls().join("\n").toStdString();
    d.child<QPushButton>("btnOK")->click();
    // The keys after OK minus the keys before it. A key that existed already doesn't show even if
    // OK changed its value; sorting makes the comparison independent of the stored order.
    QStringList added = r->execParamKeys();
    for (const QString& k : before)
        added.removeAll(k);
    added.sort();
    EXPECT_EQ(added, QStringList({"Flags", "InfraOtherParams", "Mode", "Show", "VerboseLevel"}));

    // An unknown stored instrument loads nothing and applies no default options.
    r->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("Nope [usb:9]"));
    r->setExecParamValue(QStringLiteral("InfraOtherParams"), QStringLiteral("-stored"));
    ExecDialog& unknown = open(kExecInfra, true);
    EXPECT_TRUE(unknown.child<QLineEdit>("OtherParams")->text().isEmpty());
    EXPECT_FALSE(unknown.child<QCheckBox>("NoLogo")->isChecked());
    EXPECT_EQ(unknown.child<QComboBox>("InfraOperation")->currentText(), "infra");
}

// Runs of the project application and of another one, and what their ends show.
TEST_F(InfraTest, ExecuteRunsFakeexecForTheIdentityAndShowsInfrastructureResults)
{
    // Three runs in one test: the project's infrastructure, an application run of Infra1, and a
    // failing run while the result service is refused.
    load();
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    rec(kProject)->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1 [usb:1]"));
    ASSERT_TRUE(QDir().mkpath(projectPath + QStringLiteral("/infra/infra")));
    auto exec = held<QViAppExec>("umbrast", "QViAppExec");
    ASSERT_TRUE(exec->execute(kProject, kProject, true, true));
    EXPECT_TRUE(host->waitForJobs());
    // The run folder and the operation are called infra, but the GEN file keeps the record's id as
    // its stem. The quotes of the shown command are gone here, as these are the arguments the
    // program received.
    EXPECT_EQ(recorded(), expectedRecord(projectPath + "/infra/infra",
                                         {"-M2", "-sd", "-c", "-tck", "10", kProject + ".gen", "infra"}));
    // An assertion rather than an expectation, because the lines below index the list.
    ASSERT_EQ(runCalls("umbrast").size(), 1);
    EXPECT_TRUE(runCalls("umbrast")[0].startsWith("run(cfg=infra,app=infra,infra=yes,"));
    EXPECT_TRUE(runCalls("umbrast")[0].contains(",flags=0x40004,"));
    EXPECT_EQ(viewers(), QStringList{"QViZUR2::showInfrastructure(infra)"});

    // Another application runs in its own folder; its application run opens no viewer.
    ASSERT_TRUE(exec->execute(QStringLiteral("Infra1"), QStringLiteral("Infra1"), true, false));
    EXPECT_TRUE(host->waitForJobs());
    EXPECT_EQ(recorded().value(0), "cwd=" + projectPath + "/Infra1/Infra1");
    // The viewer calls are kept over the runs, so a size still at 1 means that the second run
    // added none.
    EXPECT_EQ(viewers().size(), 1);

    // Without the result service the box comes once.
    host->refuseService(QStringLiteral("QViZUR2"));
    // Makes the fake program end with a failure code. The one box that appears is about the
    // unreachable service, with no second one for the failed run.
    writeScript("exit 1\n");
    QVScriptedPrompter prompter;
    ASSERT_TRUE(exec->execute(kProject, kProject, true, true));
    EXPECT_TRUE(host->waitForJobs());
    EXPECT_EQ(prompter.captions(), QStringList{"Infrastructure Only Test"});
    EXPECT_EQ(prompter.texts(), QStringList{"Error no ZUR access"});
}

// In the reduced edition the list holds every instrument. A stored tester name that loads the
// settings but is not an entry of the list leaves a PLD programmer chosen, which the tester list does
// not know: no instrument command, so the stored other parameters would be started as the program.
TEST_F(InfraTest, ReducedEditionWithAnUnknownInstrumentStartsNothing)
{
    // Both fields must be set before load(): the edition decides what the instrument list holds,
    // the order which entry is first.
    edition = 1;
    pldFirst = true;
    load();
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    QVApplication* r = rec();
    // The name without its address: enough to find the settings, but not equal to an entry such as
    // "QV1 [usb:1]". The list therefore stays on its first entry, which pldFirst has made PLD1.
    r->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1"));
    r->setExecParamValue(QStringLiteral("InfraOtherParams"), QStringLiteral("x y"));
    {
        ExecDialog& d = open(kExecInfra, true);
        EXPECT_EQ(d.child<QComboBox>("Instrument")->currentText(), "PLD1 [usb:3]");
        // The other parameters did arrive, unlike with a wholly unknown instrument, so the empty
        // command is not due to missing settings.
        EXPECT_EQ(d.child<QLineEdit>("OtherParams")->text(), "x y");
        EXPECT_TRUE(d.command().isEmpty()) << d.command().toStdString();
    }
    // The run without the dialog must come to the same end: it reports failure, and neither a run
    // call nor a started program is found.
    EXPECT_FALSE(execute(kExecInfra, true));
    EXPECT_TRUE(runCalls("umbrast").isEmpty());
    EXPECT_TRUE(recorded().isEmpty());
}

TEST_F(InfraTest, TheSettingsPageMakesInfrastructureOnlyRecords)
{
    load();
    auto actions = held<QViActions>("umbrast", "QViActions");
    // The test owns the page. Declared after the actions, it is destroyed before they are given
    // back.
    std::unique_ptr<QWidget> page(actions->createWidget(QStringLiteral("settings")));
    ASSERT_TRUE(page);
    QVAppWizardPage2* wizard = qvWizardPage2(page.get());
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->applyPage(QString()));

    host->createTestConfiguration(QStringLiteral("N1"));
    host->clearCalls();
    wizard->newApplication(QStringLiteral("N1"), QString());
    // A new application is made without the plug-in looking up an existing record first.
    EXPECT_TRUE(callsOf("umbrast").filter(QStringLiteral("QViDatabase::application(")).isEmpty());
    // The page of a new application: every text whole, no two widgets on one another.
    EXPECT_EQ(QVHost::layoutFaults(page.get()).join(QLatin1Char('\n')).toStdString(), "");
    ASSERT_NE(rec(QStringLiteral("N1")), nullptr);
    EXPECT_TRUE(rec(QStringLiteral("N1"))->generateInfraOnly());
    // Rejecting a new application takes its record away again, so the same id can be used for the
    // next attempt.
    wizard->rejectApplication(QString());
    EXPECT_EQ(rec(QStringLiteral("N1")), nullptr);
    // A second argument that names nothing known doesn't stop the creation; accepting with true
    // then generates once.
    wizard->newApplication(QStringLiteral("N1"), QStringLiteral("Unknown"));
    ASSERT_NE(rec(QStringLiteral("N1")), nullptr);
    wizard->acceptApplication(QStringLiteral("N1"), true);
    EXPECT_EQ(rec(QStringLiteral("N1"))->operationCount(QStringLiteral("updateInfraStructureOnly")), 1);

    // An edit: cancel gives the record back; accept without ok generates nothing.
    QVApplication* original = rec();
    wizard->modifyApplication(QStringLiteral("Infra1"));
    ASSERT_NE(rec(), original);
    EXPECT_TRUE(rec()->generateInfraOnly());
    wizard->rejectApplication(QString());
    EXPECT_EQ(rec(), original);
    wizard->modifyApplication(QStringLiteral("Infra1"));
    QVApplication* working = rec();
    wizard->acceptApplication(QStringLiteral("Infra1"), false);
    EXPECT_EQ(rec(), working);
    EXPECT_EQ(working->operationCount(QStringLiteral("updateInfraStructureOnly")), 0);
    // Expanding a size by a minimum leaves it unchanged only if both sides reach that minimum: 600
    // x 400 would become 625 x 400 and fail.
    EXPECT_EQ(page->size().expandedTo(QSize(625, 378)), page->size());
    // The page of an edited application, drawn as the host does.
    EXPECT_TRUE(QVHost::saveWidgetPng(page.get(), projectPath + QStringLiteral("/settings.png")));
    EXPECT_EQ(QVHost::layoutFaults(page.get()).join(QLatin1Char('\n')).toStdString(), "");
}

// Each edition with the options and command shown and with both hidden (the stored host-wide
// choice): every text whole, no two widgets on one another, the operation row always there.
TEST_F(InfraTest, TheHostProgramDrawsTheDialogInBothEditions)
{
    struct Case {
        int edition;
        bool shown;
    };
    for (const Case c : {Case{0, true}, Case{0, false}, Case{1, true}, Case{1, false}}) {
        SCOPED_TRACE(std::to_string(c.edition) + (c.shown ? " shown" : " hidden"));
        // The project is written anew in each pass, because the edition gets into it through
        // execProjectText().
        edition = c.edition;
        const QString project = writeProject(withOptionsShown(execProjectText(), c.shown));
        ASSERT_FALSE(project.isEmpty());
        // The flag is written as a digit, so edition 0 with the options shown gives "dialog01.png"
        // and no pass overwrites another's picture.
        const QString png = projectPath + QStringLiteral("/dialog%1%2.png").arg(c.edition).arg(c.shown);
        const QByteArray out =
            runHostProgram(project, {"--execute", "Infra1", "--infra", "--dialog-png", png, "--controls", "--layout", "--quiet"});
        const QImage image(png);
        // A picture that was not written loads as a null image of width 0, so these limits also
        // catch a failed drawing.
        EXPECT_GE(image.width(), 691);
        EXPECT_GE(image.height(), c.shown ? 476 : 100);
        if (!c.shown) {
            // With the options hidden the dialog must really shrink: its height has to lie between
            // 100 and 200, against at least 476 when they are shown.
            EXPECT_LE(image.height(), 200);
        }
        // Faults are found by their prefix in the program's output, which is printed whole if a
        // check fails.
        EXPECT_FALSE(out.contains("layout: ")) << out.constData();
        EXPECT_TRUE(controlShown(out, "InfraOperation QComboBox")) << out.constData();
        EXPECT_TRUE(controlShown(out, "infraOperationLabel QLabel")) << out.constData();
        EXPECT_EQ(controlShown(out, "Command QTextEdit"), c.shown) << out.constData();
    }
}
