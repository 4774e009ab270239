// The application control plug-in in the host stand-in: its contract, which actions it hands out,
// how it enables them, and the commands run end to end through the logic test plug-in (dessup).
#include <lisvard/qvapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qviplugin.h>
#include <qvhost/host.h>
#include <qvplatform/library.h>
#include <qvprompter/prompter.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The order matters: enabled() and the load type test walk this array, and their results are
// compared with lists written in the same order.
const char* const kIds[] = {"Infra", "ReInfra", "Generate", "UpdateInfra", "Execute", "ReExecute"};

QString pluginPath(const char* module)
{
    return QStringLiteral(QV_BINARY_DIR "/plugins/lib%1.so").arg(QLatin1String(module));
}

// Rejects every modal dialog shown while it lives and notes its title.
class DialogRejecter : public QObject {
public:
    // The filter sits on the application object, so it sees the events of the objects in the main
    // thread. A QApplication must therefore exist before a rejecter is made and must outlive it.
    DialogRejecter() { qApp->installEventFilter(this); }
    ~DialogRejecter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isModal()) {
            titles.append(dialog->windowTitle());
            QPointer<QDialog> target(dialog);
            // The Show event arrives while exec() is still showing the dialog, before its event
            // loop runs, so a reject made here would come too early. The zero timer fires inside
            // that loop and ends it. The QPointer covers a dialog deleted in the meantime, and the
            // context object drops the call if the rejecter goes first.
            QTimer::singleShot(0, this, [target] {
                if (target)
                    target->reject();
            });
        }
        // The event is passed on, so the dialog is really shown and the code that opened it runs
        // as it would for a user who cancels.
        return false;
    }
    QStringList titles;
};

// Loads both plug-ins into a fresh host for each test, on a private copy of the project. The
// members are destroyed in reverse order, so the host goes before the prompter and the folder, and
// the application goes after them.
class FeroltTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        host = std::make_unique<QVHost>();
        host->setVariable(QStringLiteral("FAKEEXEC"), QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"));
        ASSERT_TRUE(host->loadPlugin(pluginPath("ferolt"))) << host->lastError().toStdString();
        ASSERT_TRUE(host->loadPlugin(pluginPath("dessup"))) << host->lastError().toStdString();
        host->registerModules();
        // The tests work on a copy in the temporary folder, so whatever a command or a test writes
        // to the project leaves the source data unchanged.
        project = work.filePath(QStringLiteral("project.xml"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/data/project.xml"), project));
        ASSERT_TRUE(host->loadProject(project)) << host->lastError().toStdString();
        // Forgets the calls made while loading, so that calls() and moduleLookups() show just what
        // the test itself caused.
        host->clearCalls();
    }
    void TearDown() override
    {
        // Checked while the host still exists: an interface that a plug-in or a helper such as
        // action() took and did not release shows up here as a count above zero.
        EXPECT_EQ(host->outstandingReferences(), 0);
        host.reset();
    }
    // Asks the host for the interface anew on each call and releases it before returning, which
    // keeps the reference count checked in TearDown at zero. The returned action stays the
    // plug-in's property and must not be deleted. Null means that the plug-in hands out no action
    // for the id.
    QAction* action(const QString& id)
    {
        void* p = nullptr;
        EXPECT_EQ(host->moduleInterface(QStringLiteral("ferolt"), QStringLiteral("QViActions"), &p), 0);
        auto* actions = static_cast<QViActions*>(p);
        QAction* a = actions ? actions->action(id) : nullptr;
        if (actions)
            actions->release();
        return a;
    }
    // The ids of the enabled actions, in the order of kIds.
    QStringList enabled()
    {
        QStringList ids;
        // An action that is withheld (null) and one that is merely disabled look the same in this
        // list; a test that needs the difference calls action() itself.
        for (const char* id : kIds)
            if (QAction* a = action(QString::fromLatin1(id)); a && a->isEnabled())
                ids.append(QString::fromLatin1(id));
        return ids;
    }
    // Gives null when the record does not exist or has another type. The callers use the result
    // unchecked, so the id must name a record of the loaded project.
    QVApplication* record(const char* id) { return dynamic_cast<QVApplication*>(host->record(QString::fromLatin1(id))); }
    void setCapabilities(bool generate, bool infraGenerate, bool execute, bool infraExecute)
    {
        // The script is read, changed and written back whole, so the settings not named here, such
        // as whether generation succeeds, keep their values.
        QVRecordScript s = record("Logic1")->script();
        s.generation = generate;
        s.infraGeneration = infraGenerate;
        s.execution = execute;
        s.infraExecution = infraExecute;
        record("Logic1")->setScript(s);
    }
    QStringList moduleLookups() const
    {
        // Keeps the log lines in which ferolt looked an interface up in a module and cuts off the
        // leading "ferolt: ". So "ferolt: lookup QViAppGen in dessup" becomes "lookup QViAppGen in
        // dessup", and lookups without " in " are left out.
        QStringList calls;
        for (const QString& c : host->calls())
            if (c.startsWith(QLatin1String("ferolt: lookup ")) && c.contains(QLatin1String(" in ")))
                calls.append(c.mid(int(qstrlen("ferolt: "))));
        return calls;
    }
    // Triggers an action after the selection was announced.
    void fire(const char* id)
    {
        // The announcement has to come first, because a command leaves the actions disabled until
        // the next one. A failed assertion below ends this helper, not the test that called it.
        host->selectionChanged();
        QAction* a = action(QString::fromLatin1(id));
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->isEnabled()) << id;
        a->trigger();
    }

    // QApplication keeps references to argc and argv for as long as it lives, so they are members
    // declared before it.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    QTemporaryDir work;
    QString project;
    QVScriptedPrompter prompter;
    std::unique_ptr<QVHost> host;
};

// Loads the library directly and works without a host, so what is seen here comes from the plug-in
// object alone.
TEST(FeroltContract, EveryFactoryIsANewObjectServingOnlyItsThreeParts)
{
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    qvp::Library lib;
    ASSERT_TRUE(lib.load(pluginPath("ferolt").toStdString())) << lib.errorText();
    auto getFactory = lib.resolveFunction<QViClassFactory* (*)()>("getFactory");
    ASSERT_TRUE(getFactory);
    QViClassFactory* first = getFactory();
    QViClassFactory* second = getFactory();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);

    // The out pointer starts at a known address, which shows that a refused name returns 1 and
    // also leaves the caller's pointer untouched, rather than setting it to null.
    int marker = 0;
    for (const char* name : {"QViClassFactory", "QViUnknown", "QViProject", "QViAppExec"}) {
        void* out = &marker;
        EXPECT_EQ(first->queryInterface(QString::fromLatin1(name), &out), 1) << name;
        EXPECT_EQ(first->createInstance(QString::fromLatin1(name), &out), 1) << name;
        EXPECT_EQ(out, &marker) << name;
    }
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(first->createInstance(QStringLiteral("QViActions"), &a), 0);
    ASSERT_EQ(second->queryInterface(QStringLiteral("QViActions"), &b), 0);
    QAction* infra = static_cast<QViActions*>(a)->action(QStringLiteral("Infra"));
    ASSERT_TRUE(infra);
    // The two factories hand out different actions for the same id, so enabling one object's
    // action cannot affect the other's.
    EXPECT_NE(infra, static_cast<QViActions*>(b)->action(QStringLiteral("Infra")));
    EXPECT_FALSE(infra->isEnabled());
    EXPECT_EQ(infra->text(), QStringLiteral("Execute Infrastructure ..."));
    EXPECT_EQ(infra->toolTip(), QStringLiteral("Execute infrastructure test"));
    // The action's parent is the plug-in object itself, which gives the test a way to its meta
    // object.
    QObject* object = infra->parent();
    ASSERT_TRUE(object);
    EXPECT_STREQ(object->metaObject()->className(), "QVAppCtrl");
    // The object can be cast to QViClassFactory through the Qt meta system, although
    // queryInterface refused that name above: the two ways of asking differ on purpose in this
    // contract.
    for (const char* name : {"QViActions", "QViStartup", "QViDatabasePersist", "QViClassFactory"})
        EXPECT_TRUE(object->qt_metacast(name)) << name;
    void* startup = nullptr;
    void* persist = nullptr;
    EXPECT_EQ(first->createInstance(QStringLiteral("QViStartup"), &startup), 0);
    EXPECT_EQ(first->createInstance(QStringLiteral("QViDatabasePersist"), &persist), 0);
    EXPECT_TRUE(startup && persist);
    // The update action's object name differs from its command id.
    QAction* update = static_cast<QViActions*>(a)->action(QStringLiteral("UpdateInfra"));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->objectName(), QStringLiteral("Generate infrastructure test only"));
    EXPECT_EQ(update->text(), QStringLiteral("&Generate Infrastructure Only"));
}

// Withheld means that action() returns null, which is stronger than a disabled action. The load
// type is changed between the cases without reloading the plug-in, so it has to be looked up on
// each request.
TEST_F(FeroltTest, GenerateAndUpdateInfraAreWithheldFromAProductionLoad)
{
    struct Case {
        const char* loadType;
        QStringList given;
    };
    const Case cases[] = {
        {"", {"Infra", "ReInfra", "Generate", "UpdateInfra", "Execute", "ReExecute"}},
        {"Development", {"Infra", "ReInfra", "Generate", "UpdateInfra", "Execute", "ReExecute"}},
        {"Production", {"Infra", "ReInfra", "Execute", "ReExecute"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loadType);
        host->setProjectValue(QStringLiteral("ProjectLoadType"), QString::fromLatin1(c.loadType));
        QStringList given;
        for (const char* id : kIds)
            if (action(QString::fromLatin1(id)))
                given.append(QString::fromLatin1(id));
        EXPECT_EQ(given, c.given);
        // An unknown id and a known id in the wrong case both give null.
        EXPECT_EQ(action(QStringLiteral("Zudo")), nullptr);
        EXPECT_EQ(action(QStringLiteral("infra")), nullptr);
    }
}

// Each row sets a privilege and four capabilities, and an action needs both. Generate follows
// generate, UpdateInfra follows infraGenerate, Execute and ReExecute follow execute, and Infra and
// ReInfra follow infraExecute. An Engineer with generate and infraExecute therefore gets Infra,
// ReInfra and Generate, while a Technician with all four gets just the four execution actions. An
// empty privilege counts as full rights, and "developer" in lower case as none.
TEST_F(FeroltTest, EnablingFollowsThePrivilegeAndTheApplicationsCapabilities)
{
    struct Case {
        const char* privilege;
        bool generate, infraGenerate, execute, infraExecute;
        QStringList enabled;
    };
    const QStringList all{"Infra", "ReInfra", "Generate", "UpdateInfra", "Execute", "ReExecute"};
    const Case cases[] = {
        {"", true, true, true, true, all},
        {"Developer", true, true, true, true, all},
        {"Engineer", true, true, true, true, all},
        {"Technician", true, true, true, true, {"Infra", "ReInfra", "Execute", "ReExecute"}},
        {"Operator", true, true, true, true, {}},
        {"developer", true, true, true, true, {}},
        // A runner of existing files: only execution.
        {"", false, false, true, false, {"Execute", "ReExecute"}},
        {"Engineer", true, false, false, true, {"Infra", "ReInfra", "Generate"}},
        {"Technician", true, true, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.privilege) + (c.generate ? " G" : "") + (c.infraGenerate ? " IG" : "") +
                     (c.execute ? " E" : "") + (c.infraExecute ? " IE" : ""));
        host->setSetting(QStringLiteral("UserPrivilege"), QString::fromLatin1(c.privilege));
        setCapabilities(c.generate, c.infraGenerate, c.execute, c.infraExecute);
        host->selectionChanged();
        EXPECT_EQ(enabled(), c.enabled);
    }

    // No current application, or no database: all six off.
    host->setSetting(QStringLiteral("UserPrivilege"), QString());
    setCapabilities(true, true, true, true);
    host->selectionChanged();
    // Proves that the six actions are on before something is taken away, so the empty lists below
    // have a known cause.
    ASSERT_EQ(enabled(), all);
    host->setCurrentApplication(QStringLiteral("Nothing"));
    host->selectionChanged();
    EXPECT_EQ(enabled(), QStringList());
    // The valid application is put back before the database is refused, so that the second empty
    // list comes from the missing service and not from the missing record.
    host->setCurrentApplication(QStringLiteral("Logic1"));
    host->refuseService(QStringLiteral("QViDatabase"));
    host->selectionChanged();
    EXPECT_EQ(enabled(), QStringList());
}

// Follows a command from the trigger through the choice of module to the record. The mark on the
// record is what tells success from failure.
TEST_F(FeroltTest, GenerationReachesTheModuleOfTheActionAndMarksTheRecordOnlyOnSuccess)
{
    fire("Generate");
    EXPECT_EQ(moduleLookups(), QStringList{"lookup QViAppGen in dessup"});
    EXPECT_TRUE(host->calls().contains(QStringLiteral("ferolt: QViTypeActions::moduleForAction(QVLogicTest,Generate)")));
    EXPECT_EQ(record("Logic1")->execParamValue(QStringLiteral("ContentGenerated")), QStringLiteral("done"));
    EXPECT_EQ(record("Logic1")->operationCount(QStringLiteral("generateApplication")), 1);
    // After a command every action stays off until the selection is announced again.
    EXPECT_EQ(enabled(), QStringList());

    fire("UpdateInfra");
    EXPECT_EQ(record("Logic1")->execParamValue(QStringLiteral("InfraGenerated")), QStringLiteral("done"));
    EXPECT_EQ(record("Logic1")->operationCount(QStringLiteral("updateInfraStructureOnly")), 1);

    // A failed generation leaves the parameters as they were.
    record("Logic1")->setExecParamValue(QStringLiteral("ContentGenerated"), QStringLiteral("old"));
    // The earlier successes left "done" in both parameters. With "old" in its place, a mark set
    // wrongly after a failure would be visible.
    record("Logic1")->setExecParamValue(QStringLiteral("InfraGenerated"), QStringLiteral("old"));
    // The two switches belong to different commands: generateSucceeds to Generate and
    // infraSucceeds to UpdateInfra.
    QVRecordScript s = record("Logic1")->script();
    s.generateSucceeds = false;
    s.infraSucceeds = false;
    record("Logic1")->setScript(s);
    fire("Generate");
    fire("UpdateInfra");
    EXPECT_EQ(record("Logic1")->execParamValue(QStringLiteral("ContentGenerated")), QStringLiteral("old"));
    EXPECT_EQ(record("Logic1")->execParamValue(QStringLiteral("InfraGenerated")), QStringLiteral("old"));
    EXPECT_EQ(prompter.prompts().size(), 2); // dessup reported both failures itself
}

TEST_F(FeroltTest, ExecuteAndInfraCallTheModuleWithTheirFlagAndReExecuteSkipsTheDialog)
{
    {
        // The inner block ends this rejecter before ReExecute, so that the titles of the two parts
        // are not mixed.
        DialogRejecter rejecter;
        fire("Execute");
        fire("Infra");
        // Both commands use the same interface of the same module, so the dialog title is where
        // the difference in their flag shows.
        EXPECT_EQ(rejecter.titles, QStringList({"Execute Logic1 - Application", "Execute Logic1 - Infrastructure"}));
    }
    EXPECT_EQ(moduleLookups(), QStringList({"lookup QViAppExec in dessup", "lookup QViAppExec in dessup"}));

    const QString recordFile = work.filePath(QStringLiteral("fakeexec.record"));
    // The environment is inherited by the processes started from here, which is how the path
    // reaches fakeexec.
    qputenv("QV_FAKEEXEC_RECORD", recordFile.toLocal8Bit());
    ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("Logic1/Logic1"))));
    // The dialog is switched on beforehand, so its absence below must be the work of ReExecute.
    ASSERT_EQ(host->setting(QStringLiteral("ShowExecDlg")), QStringLiteral("yes"));
    DialogRejecter none;
    fire("ReExecute");
    // The execution runs as a job of its own. It has to end before the variable is removed and the
    // record is read.
    EXPECT_TRUE(host->waitForJobs());
    qunsetenv("QV_FAKEEXEC_RECORD");
    EXPECT_TRUE(none.titles.isEmpty());
    // The setting reads empty afterwards, not "yes" as before; that it was "no" in between can be
    // seen only in the call log.
    EXPECT_EQ(host->setting(QStringLiteral("ShowExecDlg")), QString());
    EXPECT_TRUE(host->calls().contains(QStringLiteral("ferolt: QViMain::setValue(ShowExecDlg,no)")));
    QFile f(recordFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString recorded = QString::fromLocal8Bit(f.readAll());
    EXPECT_TRUE(recorded.contains(QStringLiteral("arg=Logic1.gen"))) << recorded.toStdString();
}

// Covers two ways in which an enabled action leads to no module call: no module is found for the
// type, or the privilege is gone at the moment of the trigger.
TEST_F(FeroltTest, NothingIsCalledWithoutAModuleOrAfterThePrivilegeWasWithdrawn)
{
    // No module registered the plain application's type.
    host->setCurrentApplication(QStringLiteral("Plain1"));
    for (const char* id : {"Generate", "Execute", "ReInfra"})
        fire(id);
    EXPECT_TRUE(host->calls().contains(QStringLiteral("ferolt: QViTypeActions::moduleForAction(QVApplication,Execute)")));
    EXPECT_EQ(moduleLookups(), QStringList());

    // An action handed out while the user was a developer does nothing once he is an operator.
    host->setCurrentApplication(QStringLiteral("Logic1"));
    host->selectionChanged();
    // The selection is not announced again after the privilege changes, so the action stays
    // enabled and the trigger gets through. What stops the command is then its own check, not the
    // disabled state.
    QAction* generate = action(QStringLiteral("Generate"));
    ASSERT_TRUE(generate && generate->isEnabled());
    host->setSetting(QStringLiteral("UserPrivilege"), QStringLiteral("Operator"));
    generate->trigger();
    EXPECT_EQ(moduleLookups(), QStringList());
    EXPECT_EQ(record("Logic1")->execParamValue(QStringLiteral("ContentGenerated")), QString());
}

TEST_F(FeroltTest, TheHostProgramFiresActionsInOrderAndFailsOnADisabledOne)
{
    ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("Logic1/Logic1"))));
    // Runs the real host program as a separate process. The variables go into that process's
    // environment alone, and standard output followed by standard error comes back as one text.
    auto run = [&](const QStringList& extra, QByteArray* output) {
        QProcess qvhost;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKEEXEC"), QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"));
        env.insert(QStringLiteral("QV_FAKEEXEC_RECORD"), work.filePath(QStringLiteral("program.record")));
        qvhost.setProcessEnvironment(env);
        qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                     QStringList{"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--register",
                                 "--quiet", "--calls"} +
                         extra);
        EXPECT_TRUE(qvhost.waitForFinished(60000));
        *output = qvhost.readAllStandardOutput() + qvhost.readAllStandardError();
        return qvhost.exitCode();
    };
    QByteArray output;
    // The module name is matched without regard to case, unlike the action ids, where "infra" is
    // refused.
    EXPECT_EQ(run({"--action", "ferolt:Generate", "--action", "FEROLT:ReExecute"}, &output), 0) << output.constData();
    const int generated = int(output.indexOf("ferolt: lookup QViAppGen in dessup"));
    // indexOf gives -1 when the text is missing, so the first position is checked on its own
    // before it serves to prove the order of the two lookups.
    EXPECT_GE(generated, 0) << output.constData();
    EXPECT_GT(output.indexOf("ferolt: lookup QViAppExec in dessup"), generated) << output.constData();
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("program.record"))));

    EXPECT_EQ(run({"--action", "ferolt:Nothing"}, &output), 1);
    EXPECT_TRUE(output.contains("no action 'Nothing'")) << output.constData();
    // UpdateInfra is off for a record whose infrastructure generation is not enabled.
    QFile::remove(project);
    QFile in(QStringLiteral(QV_SOURCE_DIR "/data/project.xml"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray xml = in.readAll();
    // Puts the option in front of each State element, so it applies to whichever record is
    // current.
    xml.replace("<State status", "<Options infraGeneration=\"no\"/><State status");
    QFile out(project);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(xml);
    // Closing writes the buffered text to disk before the other process opens the file.
    out.close();
    EXPECT_EQ(run({"--action", "ferolt:UpdateInfra"}, &output), 1);
    EXPECT_TRUE(output.contains("is disabled")) << output.constData();
}

} // namespace
