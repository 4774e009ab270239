// The plug-in object as the host sees it: interfaces, actions, types, settings, project items and
// archive, results of a run, generation, loading, messages and the host's rename events.
#include "zudotestsupport.h"

#include <qvframework/signalmultiplexer.h>

#include <QAction>
#include <QDomDocument>
#include <QRegularExpression>

using namespace zudo;
using qvhost::ProjectItem;
using qvhost::ViewerCall;

namespace {

// Collects the output of a job in order of arrival, so that a test can compare the whole text at
// once. The job only gets a pointer to it, so it must live as long as the job reports.
class Lines : public QVmOutputView {
public:
    void append(const QString& text) override { lines.append(text); }
    QStringList lines;
};

} // namespace

TEST_F(ZudoTest, InterfacesAreServedByNameWithOneMoreReference)
{
    open();
    const char* names[] = {"QViAppExec", "QViAppSequence", "QViAppGen", "QViStartup", "QViActions",
                           "QViProject", "QViArchive", "QViSettings", "QViDatabasePersist"};
    for (const char* name : names) {
        // A successful query hands the caller one reference. The loop releases it each time, which
        // is why the count is 1 again after all names.
        const int before = pi->refCount();
        void* out = nullptr;
        EXPECT_EQ(pi->queryInterface(QLatin1String(name), &out), QVInterface::QViResultOk) << name;
        ASSERT_TRUE(out) << name;
        EXPECT_EQ(pi->refCount(), before + 1) << name;
        // A cast from void does not adjust the address, so this relies on the pointer served for
        // each name being usable as a QViUnknown.
        static_cast<QViUnknown*>(out)->release();
    }
    EXPECT_EQ(pi->refCount(), 1);
    // The variable is filled with its own address as a marker that is not null. A refused query
    // must leave it alone, so the marker has to survive all three names.
    void* out = &out;
    for (const char* name : {"QViAppInfo", "QViAppCreate", "QViNothing"}) {
        EXPECT_EQ(pi->queryInterface(QLatin1String(name), &out), QVInterface::QViResultNotAvailable) << name;
        EXPECT_EQ(out, &out) << name;
    }
    void* seq = nullptr;
    ASSERT_EQ(pi->queryInterface(QStringLiteral("QViAppSequence"), &seq), 0);
    // The expected address is that of the QViAppSequence base within the QVApp part, so serving
    // another subobject of the plug-in would fail here.
    EXPECT_EQ(static_cast<QViAppSequence*>(seq), static_cast<QViAppSequence*>(static_cast<QVApp*>(pi.get())));
    static_cast<QViUnknown*>(seq)->release();
}

// Looks up each id for four kinds of user and compares the object name of the action found, or
// expects null where the user may not have it.
TEST_F(ZudoTest, ActionsFollowPrivilegeAndProductionLoad)
{
    open();
    ASSERT_EQ(pi->actions().size(), 20);
    for (QAction* a : pi->actions())
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
    // Fifteen actions reach the test window in front through the multiplexer.
    EXPECT_EQ(pi->multiplexer()->connections().size(), 15);

    // The id given to action() and the object name of the result are different things: "Run" finds
    // continue_single_step, and "Open Zudo", which is an object name, finds nothing because its id
    // is "OpenEditor".
    struct Case {
        const char* id;
        const char* developer; // object name of the action, or null
        const char* restricted;
    };
    // Only Infra and Execute remain for a restricted user. The last five ids find nothing for
    // anyone.
    const Case cases[] = {
        {"Infra", "Infra", "Infra"},
        {"Execute", "Execute", "Execute"},
        {"UpdateInfra", "Generate Infrastructure Only", nullptr},
        {"OpenEditor", "Open Zudo", nullptr},
        {"InstrOptions", "Instrument", nullptr},
        {"Restart", "Restart", nullptr},
        {"Single Step", "single_step", nullptr},
        {"Run", "continue_single_step", nullptr},
        {"Stop", "stop", nullptr},
        {"BreakPoint", "break_point", nullptr},
        {"Toggle Display Mode", "toggle_display_mode", nullptr},
        {"New", "new_label", nullptr},
        {"Delete", "delete_label", nullptr},
        {"Select", "select_label", nullptr},
        {"Select All", "select_all_label", nullptr},
        {"Add Vector", "add_vector", nullptr},
        {"Delete Vector", "delete_vector", nullptr},
        {"Copy Vector", nullptr, nullptr},
        {"Cut vector", nullptr, nullptr},
        {"Paste Vector", nullptr, nullptr},
        {"copy_vector", nullptr, nullptr},
        {"Open Zudo", nullptr, nullptr},
    };
    // An empty privilege counts as a developer. A production load restricts even a user with the
    // Developer privilege, so either condition alone is enough.
    const struct {
        const char* name;
        const char* privilege;
        const char* load;
        bool restricted;
    } users[] = {{"developer", "", "", false},
                 {"named developer", "Developer", "Normal", false},
                 {"operator", "Operator", "", true},
                 {"production load", "Developer", "Production", true}};
    for (const auto& u : users) {
        // The plug-in is not reopened between users, so action() has to follow the values that are
        // current at the call.
        host->setSetting(QStringLiteral("UserPrivilege"), QLatin1String(u.privilege));
        host->setProjectValue(QStringLiteral("ProjectLoadType"), QLatin1String(u.load));
        for (const Case& c : cases) {
            const char* expected = u.restricted ? c.restricted : c.developer;
            QAction* a = pi->action(QLatin1String(c.id));
            if (!expected) {
                EXPECT_EQ(a, nullptr) << u.name << " " << c.id;
            } else {
                // The assertion stops the test before a null action is used on the next line.
                ASSERT_TRUE(a) << u.name << " " << c.id;
                EXPECT_EQ(a->objectName(), QLatin1String(expected)) << u.name << " " << c.id;
            }
        }
    }
}

TEST_F(ZudoTest, SelectionEnablesTheEditorOnlyForAZudoApplication)
{
    open();
    struct Case {
        const char* current;
        const char* load;
        bool enabled;
    };
    // The editor needs both a current application with a Zudo record and a load that is not a
    // production one. Empty has a configuration but no record, and the last case has no current
    // application at all.
    for (const Case& c : {Case{"A1", "", true}, Case{"A1", "Production", false}, Case{"Empty", "", false},
                          Case{"", "", false}}) {
        host->setCurrentApplication(QLatin1String(c.current));
        host->setProjectValue(QStringLiteral("ProjectLoadType"), QLatin1String(c.load));
        // The test calls the idle handler itself, because the enabled states are brought up to
        // date there and no event loop is running to do it.
        pi->OnIdle();
        EXPECT_EQ(pi->actionByName(QStringLiteral("Open Zudo"))->isEnabled(), c.enabled) << c.current << c.load;
    }
    // Without a test window in front the window actions are off.
    for (const char* name : {"single_step", "stop", "Restart", "add_vector", "paste_vector"})
        EXPECT_FALSE(pi->actionByName(QLatin1String(name))->isEnabled()) << name;
    // Everything is switched on first, so that the next call shows a difference: switching off
    // with the step kept leaves single_step on and turns break_point off.
    pi->enableRunActions(true);
    EXPECT_TRUE(pi->actionByName(QStringLiteral("single_step"))->isEnabled());
    pi->enableRunActionsKeepStep(false);
    EXPECT_TRUE(pi->actionByName(QStringLiteral("single_step"))->isEnabled());
    EXPECT_FALSE(pi->actionByName(QStringLiteral("break_point"))->isEnabled());
    EXPECT_FALSE(pi->actionByName(QStringLiteral("stop"))->isEnabled()); // not a run action
}

// Checks what the host knows about the type after registration: its properties, its actions in
// order, its module and its icon.
TEST_F(ZudoTest, TheTypeIsRegisteredWithItsPropertiesAndActions)
{
    open();
    const QString type = QStringLiteral("AppActiveTest");
    EXPECT_EQ(host->typeProperty(type, "Wizard").toStringList(), QStringList());
    // A property that was never set would also convert to an empty list, so isValid() is what
    // tells a registered empty list from a missing one.
    EXPECT_TRUE(host->typeProperty(type, "Wizard").isValid());
    // This is the id under which createWidget() delivers the settings page, so the two have to
    // stay the same.
    EXPECT_EQ(host->typeProperty(type, "WizardProxyPage").toString(), QStringLiteral("settings"));
    EXPECT_EQ(host->typeProperty(type, "Category").toStringList(), QStringList{"MeasureControl"});
    EXPECT_EQ(host->typeProperty(type, "moduleName").toString(), QStringLiteral("Zudo"));
    EXPECT_EQ(host->typeProperty(type, "WizardVersion").toString(), QStringLiteral("2"));
    // Each entry is the command id, an equals sign and the text shown. The order is part of the
    // check.
    EXPECT_EQ(host->typeActions(type), (QStringList{"UpdateInfra=Generate Infrastructure Only", "Infra=Test Infrastructure",
                                                    "Execute=Execute application", "InstrOptions=Open Instrument"}));
    EXPECT_EQ(host->moduleOfType(type), QStringLiteral("Zudo"));
    EXPECT_FALSE(host->typeIcon(type).isNull());
}

TEST_F(ZudoTest, SettingsAreWrittenAsNumbersAndReadWithoutAnElementKept)
{
    // The plug-in is made directly rather than by open(), as the settings are passed in and out as
    // plain elements.
    pi = std::make_unique<AppActiveTestPI>();
    QDomDocument doc;
    QDomElement parent = doc.createElement(QStringLiteral("Module"));
    doc.appendChild(parent);
    // One setting is on and the other is left off, so the written element shows both numbers, 1
    // and 0.
    pi->setAutoRestart(true);
    ASSERT_TRUE(pi->saveSettings(parent));
    const QDomElement written = parent.firstChildElement();
    EXPECT_EQ(written.tagName(), QStringLiteral("ATSettings"));
    EXPECT_EQ(written.attributes().count(), 2);
    EXPECT_EQ(written.attribute(QStringLiteral("AutoRestart")), QStringLiteral("1"));
    EXPECT_EQ(written.attribute(QStringLiteral("CompareOn")), QStringLiteral("0"));

    // The cases run in this order on one plug-in, so each starts from the state the last one left.
    // The third has no element and must still find both settings true from the second; the fourth
    // then turns both off, since "x" is not a number. Any number but zero counts as on, as the 2
    // in the first case shows, and the element is also found when it is nested deeper.
    const struct {
        const char* xml;
        bool autoRestart;
        bool compareOn;
    } cases[] = {{"<M><ATSettings AutoRestart=\"2\" CompareOn=\"0\"/></M>", true, false},
                 {"<M><X><ATSettings CompareOn=\"1\" Other=\"1\"/></X></M>", true, true},
                 {"<M/>", true, true}, // no element: the settings stay
                 {"<M><ATSettings AutoRestart=\"0\" CompareOn=\"x\"/></M>", false, false}};
    for (const auto& c : cases) {
        QDomDocument in;
        ASSERT_TRUE(in.setContent(QByteArray(c.xml)));
        QDomElement root = in.documentElement();
        // A missing element is no failure either: loading reports true in every case.
        EXPECT_TRUE(pi->loadSettings(root));
        EXPECT_EQ(pi->autoRestart(), c.autoRestart) << c.xml;
        EXPECT_EQ(pi->compareOn(), c.compareOn) << c.xml;
    }
}

// Follows one application from being added to the tree to its removal, with the nodes and ids that
// must add nothing checked first.
TEST_F(ZudoTest, TheProjectTreeGetsTheEditorItemOfAZudoApplication)
{
    open();
    // A node of another kind is not an error: the call reports true and adds nothing. An
    // application node without a Zudo record reports false, be it Empty, which has a
    // configuration, or Nope, which has none.
    EXPECT_TRUE(pi->addProjectItems(QStringLiteral("Board"), QStringLiteral("A1")));
    EXPECT_TRUE(host->projectItems().isEmpty());
    EXPECT_FALSE(pi->addProjectItems(QStringLiteral("Application"), QStringLiteral("Empty")));
    EXPECT_FALSE(pi->addProjectItems(QStringLiteral("Application"), QStringLiteral("Nope")));
    EXPECT_TRUE(host->projectItems().isEmpty());

    EXPECT_TRUE(pi->addProjectItems(QStringLiteral("Application"), QStringLiteral("A1")));
    ASSERT_EQ(host->projectItems().size(), 1);
    const ProjectItem item = host->projectItems()[0];
    EXPECT_EQ(item.parentNode, QStringLiteral("Applications"));
    // The path holds the names from the root of the tree down to the application, under which the
    // item is placed.
    EXPECT_EQ(item.path, (QStringList{"Applications", "A1"}));
    EXPECT_EQ(item.module, QStringLiteral("Zudo"));
    EXPECT_EQ(item.itemType, QStringLiteral("ActiveTestEditorItem"));
    EXPECT_EQ(item.text, QStringLiteral("Zudo"));
    EXPECT_EQ(item.actionId, QStringLiteral("OpenEditor"));
    EXPECT_EQ(item.flag, 1);
    EXPECT_NE(item.iconText, QStringLiteral("none"));
    ASSERT_EQ(host->itemActions().size(), 1);
    EXPECT_EQ(host->itemActions()[0].text, QStringLiteral("Open"));
    // The menu entry and the item itself carry the same command id, so both lead to the editor.
    EXPECT_EQ(host->itemActions()[0].commandId, QStringLiteral("OpenEditor"));

    // Removing an application's item: no test window is open.
    EXPECT_TRUE(pi->removeProjectItem(QStringLiteral("Application"), QStringLiteral("A1")));
    // Removal differs from adding here: a board node gives false, while adding for a board node
    // gave true.
    EXPECT_FALSE(pi->removeProjectItem(QStringLiteral("Board"), QStringLiteral("A1")));
}

TEST_F(ZudoTest, TheArchiveListsTheVdfGenAndInfrastructureFiles)
{
    open();
    AppActiveTest* a1 = record("A1");
    // The names are set here so that the expected vdf and gen entries do not depend on the
    // project. A2 gets an empty gen name and must show neither of the two, just its infrastructure
    // files.
    a1->setSenthikFileList({QVApplicationFile(QStringLiteral("main"), QStringLiteral("main.sent"), a1->getFilePath())});
    a1->setFileName(QStringLiteral("gen"), QStringLiteral("board.gen"));
    record("A2")->setFileName(QStringLiteral("gen"), QString());
    const QvArchiveItemList items = pi->archiveFiles(true);
    // Each item becomes one line of application, path, code and kind. The path is made relative to
    // the root, so the expectation holds wherever the test directory lies.
    QStringList listed;
    for (const QvArchiveItem& i : items)
        listed.append(QStringLiteral("%1 %2 %3 %4").arg(i.applicationId, QDir(root).relativeFilePath(i.filePath)).arg(i.code).arg(i.kind));
    // The order counts: first the vdf and gen files of A1 with kind 1, then its twelve
    // infrastructure files with kind 5, made of four names with three endings each, then the
    // twelve of A2.
    QStringList expected{"A1 A1/main.vdf 1 1", "A1 A1/board.gen 1 1"};
    for (const char* app : {"A1", "A2"})
        for (const char* name : {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc", "ident.pat",
                                 "infra.bsx", "infra.brc", "infra.pat", "trst.bsx", "trst.brc", "trst.pat"})
            if (QLatin1String(app) == QLatin1String("A1"))
                expected.append(QStringLiteral("A1 A1/%1 1 5").arg(QLatin1String(name)));
    // The loop above appends for A1 only, so the files of A2 are added here and come last.
    for (const char* name : {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc", "ident.pat",
                             "infra.bsx", "infra.brc", "infra.pat", "trst.bsx", "trst.brc", "trst.pat"})
        expected.append(QStringLiteral("A2 A2/%1 1 5").arg(QLatin1String(name)));
    EXPECT_EQ(listed, expected);
}

// Feeds finished jobs straight to the plug-in, without starting a process, and checks the lines
// written to the job's view and the calls that reach the viewer.
TEST_F(ZudoTest, AFinishedRunReportsItsExitCodeAndOpensTheViewerOnlyForAPassOrPlainFailure)
{
    open();
    // Code 1 is a plain failure. Higher bits added to it name the failing TAPs: 17 is 1 + 16 and
    // gives TAP 1, 49 is 1 + 16 + 32 and gives TAPs 1+2. Such a failure opens no viewer, and
    // neither does 3, which reports warnings, nor any code reported as an error. A cancelled job
    // with -1 reads the same as one that was not cancelled.
    const struct {
        int exitCode;
        bool cancelled;
        bool infrastructure;
        QStringList lines;
        const char* viewer; // expected viewer call, or null
    } cases[] = {
        {0, false, false, {"Test Execution Passed"}, "show A1,false,false"},
        {0, false, true, {"Test Execution Passed"}, "showInfrastructure A1"},
        {1, false, false, {"Test Execution Failed"}, "show A1,false,false"},
        {17, false, false, {"Test Execution Failed", "Failing TAP: 1"}, nullptr},
        {49, false, false, {"Test Execution Failed", "Failing TAPs: 1+2"}, nullptr},
        {3, false, false, {"Test application compiled, warnings found"}, nullptr},
        {2, false, false, {"Test Execution Error"}, nullptr},
        {5, false, false, {"Test Execution Error"}, nullptr},
        {-1, false, false, {"Test Execution Error"}, nullptr},
        {-1, true, false, {"Test Execution Error"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        // The infrastructure flag of the job selects the viewer operation after a pass:
        // showInfrastructure with the id alone, or show with two more arguments.
        QVmJob job(QStringLiteral("prog"), {}, root, QStringLiteral("TestJob"), QStringLiteral("A1"), QString(),
                   QStringLiteral("A1"), c.infrastructure, QString(), QString(), 4, 0, QString(), QString(), QString());
        Lines view;
        job.outputView = &view;
        if (c.cancelled)
            job.state = QVmJob::StateCancelled;
        // The host keeps the calls of all jobs so far, so the count marks where those of this job
        // begin.
        const int before = static_cast<int>(host->viewerCalls().size());
        // Output sent before the finish must stay in front of the result lines, so "out" is the
        // first line expected in every case.
        pi->OnExecStdout(&job, QStringLiteral("out"));
        pi->OnExecFinish(&job, QString(), c.exitCode);
        EXPECT_EQ(view.lines, QStringList{"out"} + c.lines);
        const QList<ViewerCall> calls = host->viewerCalls().mid(before);
        if (!c.viewer) {
            EXPECT_TRUE(calls.isEmpty());
        } else {
            // The size is asserted first because the next lines read the first element.
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].service, QStringLiteral("QViZUR2"));
            // Operation and arguments are joined to the form used in the table, such as "show
            // A1,false,false".
            EXPECT_EQ(calls[0].operation + QLatin1Char(' ') + calls[0].arguments.join(QLatin1Char(',')),
                      QLatin1String(c.viewer));
        }
    }
}

TEST_F(ZudoTest, GenerationReportsWhichStepFailedAndAlwaysSendsTheUpdate)
{
    open();
    // The good path comes first: the file is written and nothing is reported to the user.
    EXPECT_TRUE(pi->generateApplication(QStringLiteral("A1")));
    EXPECT_TRUE(QFile::exists(record("A1")->getVdfFileName(true)));
    EXPECT_TRUE(prompter.prompts().isEmpty());

    struct Case {
        const char* name;
        bool update;
        bool statusUpToDate;
        const char* caption; // null: no report
        bool result;
    };
    // The first two cases both fail in the update, and the status decides what is blamed: up to
    // date gives the analysis, otherwise the infrastructure. In the third the update succeeds, but
    // without the vdf file the generation still counts as failed.
    const Case cases[] = {
        {"analysis", false, true, "Device\\Net Analysis", false},
        {"infrastructure", false, false, "Infrastructure Generation", false},
        {"vdf not written", true, true, "Application Generation", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier reports are dropped, so exactly one prompt can be expected for each case.
        prompter.clear();
        AppActiveTest* a2 = record("A2");
        // The script is copied, changed in two values and set again, so that everything else in it
        // stays as it was.
        QVRecordScript script = a2->script();
        script.updateSucceeds = c.update;
        script.statusUpToDate = c.statusUpToDate;
        a2->setScript(script);
        // The record counts over all cases, so the check is for one more than before. It also
        // holds for a failed generation, which must send the update exactly once.
        const int updates = a2->operationCount("emitUpdateEvent");
        EXPECT_EQ(pi->generateApplication(QStringLiteral("A2")), c.result);
        ASSERT_EQ(prompter.prompts().size(), 1);
        EXPECT_EQ(prompter.prompts()[0].caption, QLatin1String(c.caption));
        EXPECT_EQ(a2->operationCount("emitUpdateEvent"), updates + 1);
    }
    // An unknown application generates nothing and is no failure.
    prompter.clear();
    EXPECT_TRUE(pi->generateApplication(QStringLiteral("Nope")));
    EXPECT_TRUE(pi->generateInfrastructure(QStringLiteral("Nope")));
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_TRUE(pi->generateInfrastructure(QStringLiteral("A1")));
    // The full generation of A1 at the start did not count as an infrastructure-only run, so the
    // total is 1.
    EXPECT_EQ(record("A1")->operationCount("updateInfraStructureOnly"), 1);
}

// Walks through four elements that must all be refused, then loads one that is accepted, then
// saves.
TEST_F(ZudoTest, LoadingAnApplicationNeedsItsTestConfigurationAndLeavesNoRecordOtherwise)
{
    open();
    // Compared after the four refusals: a record built for a refused element must be destroyed
    // again.
    const int alive = QVApplication::liveRecords();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QByteArray("<M><A T=\"Unknown\"><Record class=\"AppActiveTest\"/></A>"
                                          "<A T=\"Empty\"><Broken/></A><A T=\"A1\"><Record class=\"AppActiveTest\"/></A>"
                                          "<A><Record class=\"AppActiveTest\"/></A></M>")));
    // From this version on the id is read from the short attribute T, which is why the fourth
    // element, without it, has no id.
    const QVProjectVersion version(QStringLiteral("2.0.0.0.0"));
    QDomElement a = doc.documentElement().firstChildElement();
    EXPECT_FALSE(pi->loadApplication(a, version)); // no such configuration
    a = a.nextSiblingElement();
    EXPECT_FALSE(pi->loadApplication(a, version)); // the record cannot read it: the configuration drops it
    EXPECT_EQ(host->record(QStringLiteral("Empty")), nullptr);
    a = a.nextSiblingElement();
    EXPECT_FALSE(pi->loadApplication(a, version)); // the configuration holds a record already
    a = a.nextSiblingElement();
    EXPECT_FALSE(pi->loadApplication(a, version)); // no id
    EXPECT_EQ(QVApplication::liveRecords(), alive);

    // The long name of the id below version 2.0.0.0.0.
    ASSERT_TRUE(doc.setContent(QByteArray("<application cfgID=\"Empty\"><Record class=\"AppActiveTest\"/></application>")));
    a = doc.documentElement();
    // Loading succeeds for the same configuration that failed above, because the failed attempt
    // left it without a record. Here the id comes from cfgID.
    EXPECT_TRUE(pi->loadApplication(a, QVProjectVersion(QStringLiteral("1.9.9.9"))));
    EXPECT_TRUE(record(QStringLiteral("Empty")));

    // Saving: the record's element for a Zudo application, false for anything else.
    QDomElement out = doc.createElement(QStringLiteral("A"));
    EXPECT_TRUE(pi->saveApplication(QStringLiteral("A1"), out, version));
    EXPECT_EQ(out.firstChildElement().attribute(QStringLiteral("class")), QStringLiteral("AppActiveTest"));
    // Nothing holds a Zudo record under this id, so the call reports false to tell the host that
    // the application is not one of its own.
    EXPECT_FALSE(pi->saveApplication(QStringLiteral("Nope"), out, version));
}

// Empty is missing from the expected list because it has a configuration but no record; only A1
// and A2 are written, each as an element A with its id in T.
TEST_F(ZudoTest, TheProjectSectionHoldsOneShortElementPerApplicationWithoutAVersion)
{
    open();
    QDomDocument doc;
    QDomElement section = doc.createElement(QStringLiteral("Module"));
    doc.appendChild(section);
    ASSERT_TRUE(pi->save(section));
    EXPECT_FALSE(section.hasAttribute(QStringLiteral("version")));
    QStringList ids;
    for (QDomElement a = section.firstChildElement(); !a.isNull(); a = a.nextSiblingElement())
        ids.append(a.tagName() + QLatin1Char(':') + a.attribute(QStringLiteral("T")));
    EXPECT_EQ(ids, (QStringList{"A:A1", "A:A2"}));
}

TEST_F(ZudoTest, MessagesGoThroughThePrompterAndTheLogPage)
{
    open(false); // no module handles "InstrOptions" for an unregistered type
    host->setCurrentApplication(QStringLiteral("A1"));
    // A1 is a valid selection, yet the command finds no one to carry it out, and the user gets a
    // message instead of silence.
    pi->slotInstrumentOption();
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts()[0].caption, QStringLiteral("Zudo"));
    EXPECT_EQ(prompter.prompts()[0].text, QStringLiteral("Error selection is not an application"));

    prompter.clear();
    // The call returns true even though the application is unknown, so the prompt is the only sign
    // that nothing was generated.
    EXPECT_TRUE(pi->slotGen(QStringLiteral("Nope")));
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts()[0].caption, QStringLiteral("Zudo"));
    EXPECT_EQ(prompter.prompts()[0].text, QStringLiteral("Error no application selected"));

    // Zero means that the text reached the log page. The last check gets another value, because by
    // then the host refuses the log service.
    EXPECT_EQ(pi->message(QStringLiteral("hello")), 0);
    const QStringList page = host->logPage(QStringLiteral("Zudo"));
    ASSERT_EQ(page.size(), 1);
    // The page puts the time in front of the text. The pattern is anchored at both ends, so the
    // line may hold nothing else.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: hello$")).match(page[0]).hasMatch())
        << page[0].toStdString();
    host->refuseService(QStringLiteral("QViMainLogview"));
    EXPECT_NE(pi->message(QStringLiteral("lost")), 0);
}

TEST_F(ZudoTest, HostEventsReachEveryZudoRecord)
{
    open();
    for (const char* id : {"A1", "A2"}) {
        AppActiveTest* r = record(QLatin1String(id));
        // Each record gets two groups of a header and one member: a net on board B1, whose label
        // also carries the board name, and a pin of part U1 on board B2.
        r->appendLabelItem(header("DATA_B1"));
        r->appendLabelItem(net("DATA_B1", "B1", "DATA0"));
        r->appendLabelItem(header("U1.5"));
        r->appendLabelItem(pin("U1.5", "B2", "U1", "5"));
    }
    // The new names come first and the old ones second; the part event adds the board the part is
    // on. So B1 becomes B3, and U1 becomes U7 on B2 only.
    host->notify(BoardIdsChanged, {{"B3"}, {"B1"}});
    host->notify(PartNamesChanged, {{"U7"}, {"U1"}, {"B2"}});
    host->notify(ApplicationIdsChanged, {{"X1"}, {"A1"}});
    // Lets anything the events have queued run before the lists are read.
    QCoreApplication::processEvents();
    for (const char* id : {"A1", "A2"}) {
        // A header has no board, which leaves nothing after the @ sign. The new board name must
        // appear in the label names as well as in the board field of the member.
        QStringList names;
        for (const QVLabelItem& item : record(QLatin1String(id))->labelItems())
            names.append(item.labelName + QLatin1Char('@') + item.boardName);
        EXPECT_EQ(names, (QStringList{"DATA_B3@", "DATA_B3@B3", "U7.5@", "U7.5@B2"})) << id;
    }
    // A removed board takes its labels with it.
    host->notify(BoardIdsChanged, {{""}, {"B3"}});
    QCoreApplication::processEvents();
    // The empty new name stands for the removal, and the board is called B3 since the rename
    // above. Its header and net go, and the two items of U7.5 on B2 remain.
    EXPECT_EQ(record(QStringLiteral("A1"))->labelItems().size(), 2);
}
