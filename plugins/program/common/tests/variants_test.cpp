// The PLD JEDEC, SVF and STAPL program plug-ins (mevrod, nolvast, orpelle) in the host stand-in, one
// run per plug-in: registration, interfaces and actions, the generation dialog shell, the archive
// list and the after-restore step, and the applications in the project document.
#include <runnertestsupport.h>

#include <istorn/qvpldprogram.h>

#include <QAction>
#include <QDialog>
#include <QDomDocument>
#include <QPushButton>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QStackedWidget>
#include <QTreeWidget>

#include <qvframework/qvappwizardpage.h>

namespace {

// One row describes one plug-in and is the parameter of a test run. The strings are compared
// literally with what the host reports, so spelling, spaces and letter case all count.
struct Variant {
    // Loaded by the fixture, put into the interface queries and used as the suffix of the test
    // name. It therefore has to be unique and made of letters, digits or underscores, which
    // googletest demands of parameter names.
    const char* module;
    // Serves both as the registered type name and as the class attribute of a Record element.
    const char* recordClass;
    const char* typeName;
    const char* moduleName;
    // The Wizard property of the type holds this name, and createWidget takes the same name to
    // build the page.
    const char* page;
    // Object name of the generation dialog. The device page test also derives the object name of
    // the wizard page from it.
    const char* dialog;
    // Besides being the window title, it is searched for "SVF" and "JEDEC" in the device page test
    // to pick the expected message caption, so those letters have to stay in upper case.
    const char* caption;
};

// A further row would run through all the tests, but several of them branch on the module or
// record class and treat whatever is neither JEDEC nor SVF as STAPL. Those branches need extending
// together with the table.
const Variant kVariants[] = {
    {"mevrod", "QVPldProgramRxm", "PLD JEDEC Program", "Application PLD RXM Program Plugin", "RXM targets",
     "QVAppRXMProgramGenDlg", "JEDEC Program Application"},
    {"nolvast", "QVPldProgramSvf", "PLD SVF Program", "Application SVF Program Plugin", "SVF targets",
     "QVAppSVFProgramGenDlg", "SVF program application"},
    {"orpelle", "QVProgramStapl", "STAPL Program", "Application STAPL Program Plugin", "STAPL targets",
     "QVAppSTAPLProgramGenDlg", "STAPL Program Application"},
};

// An application of a record class: elements (device, input file) of board B1, extra in the record.
QByteArray application(const char* id, const char* recordClass, const QList<QPair<QString, QString>>& elements = {},
                       const QByteArray& extra = QByteArray())
{
    // The id is used three times: for the configuration, for the record and for the record's cfg,
    // which makes the files of application J land under the folder J. Nothing is escaped, so ids,
    // file names and the extra text must already be valid inside XML.
    QByteArray xml = QByteArray("<TestConfiguration id=\"") + id + "\"><Application><Record class=\"" + recordClass +
                     "\" id=\"" + id + "\" cfg=\"" + id + "\">" + extra + "<Pld>";
    // An empty file name still writes the attribute, so {"U2", ""} gives device="U2" in="" and
    // stands for a device that has no input file.
    for (const auto& e : elements)
        xml += "<Element board=\"B1\" device=\"" + e.first.toUtf8() + "\" in=\"" + e.second.toUtf8() + "\"/>";
    return xml + "</Pld></Record></Application></TestConfiguration>";
}

// Adds the table row to the common host fixture, from which the host, the prompter, the work
// folder and the project path come.
class VariantTest : public runnertest::RunnerHostTest, public ::testing::WithParamInterface<Variant> {
protected:
    // GetParam() may be used this early because googletest sets the parameter before it constructs
    // the fixture.
    VariantTest() : RunnerHostTest(GetParam().module) {}
};

TEST_P(VariantTest, RegistersTheTypeAndServesItsInterfacesActionsAndDialog)
{
    const Variant& v = GetParam();
    loadPlugin();
    // Calls recorded while the plug-in was loading are dropped, so the list compared below holds
    // just what registerTypes() causes.
    host->clearCalls();
    held<QViStartup>("QViStartup")->registerTypes();
    const QString T = v.recordClass;
    const QString M = v.moduleName;
    // The whole list is compared, so an additional call, a missing one or a changed order fails.
    // The order of the addAction calls is thus part of what is fixed here.
    EXPECT_EQ(moduleCalls("QViType"),
              (QStringList{"QViTypeInfo::setTypeProperty(" + T + ",Wizard)", "QViTypeInfo::setTypeProperty(" + T + ",moduleName)",
                           "QViTypeInfo::setTypeProperty(" + T + ",Category)",
                           "QViTypeInfo::setTypeProperty(" + T + ",WizardVersion)",
                           "QViTypeActions::addAction(" + T + "," + M + ",UpdateInfra,Generate Infrastructure Only)",
                           "QViTypeActions::addAction(" + T + "," + M + ",Infra,Test Infrastructure)",
                           "QViTypeActions::addAction(" + T + "," + M + ",Generate,Generate application)",
                           "QViTypeActions::addAction(" + T + "," + M + ",Execute,Execute application)",
                           "QViTypeActions::setTypeName(" + T + "," + v.typeName + ")",
                           "QViTypeActions::setTypeIcon(" + T + ",22x22)"}));
    EXPECT_EQ(host->typeProperty(T, "Wizard").toStringList(), QStringList{v.page});
    EXPECT_EQ(host->typeProperty(T, "Category").toStringList(), QStringList{"PLDProgram"});
    EXPECT_EQ(host->typeProperty(T, "moduleName").toString(), M);

    for (const char* name : {"QViAppExec", "QViAppSequence", "QViAppGen", "QViStartup", "QViActions", "QViArchive",
                             "QViDatabasePersist"}) {
        // A served interface returns 0 and hands out a reference, which the release() gives back.
        // The ASSERT comes first because the pointer may be used only after success.
        void* p = nullptr;
        ASSERT_EQ(host->moduleInterface(v.module, name, &p), 0) << name;
        static_cast<QViUnknown*>(p)->release();
    }
    for (const char* name : {"QViUnknown", "QVApp", "QViAppCreate"}) {
        // The pointer starts as a non-null dummy and is neither used nor released, since a refused
        // name returns 1 and hands out no interface.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(host->moduleInterface(v.module, name, &p), 1) << name;
    }
    auto actions = held<QViActions>("QViActions");
    for (const char* id : {"UpdateInfra", "Infra", "Generate", "Execute"})
        EXPECT_NE(actions->action(id), nullptr) << id;
    EXPECT_EQ(actions->action("Generate")->shortcut(), QKeySequence("Ctrl+G"));
    // The load type is consulted when an action is asked for, not when the interface is fetched:
    // the same held object gave out Generate a moment ago and now returns null for it. Both
    // generating actions go, while testing the infrastructure and executing stay available.
    host->setProjectValue("ProjectLoadType", "Production");
    EXPECT_EQ(actions->action("Generate"), nullptr);
    EXPECT_EQ(actions->action("UpdateInfra"), nullptr);
    EXPECT_NE(actions->action("Infra"), nullptr);
    EXPECT_NE(actions->action("Execute"), nullptr);
    // This page name belongs to none of the three variants, and an unknown page must give null
    // rather than an empty widget.
    EXPECT_EQ(actions->createWidget("ISC targets"), nullptr);

    // The generation dialog shell the object keeps.
    QDialog* dialog = nullptr;
    // No interface hands out the dialog, so it is looked up by object name among the top-level
    // widgets of the application. A match that is not a QDialog leaves the pointer null and is
    // caught by the ASSERT.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == v.dialog)
            dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), v.caption);
    EXPECT_GE(dialog->width(), 523);
    EXPECT_GE(dialog->height(), 412);
    EXPECT_NE(dialog->findChild<QStackedWidget*>("frame"), nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>("Ok")->shortcut(), QKeySequence("Alt+O"));
    // The picture is written and read back, so the size check covers the drawing of the whole
    // dialog and the file itself.
    const QString shellPng = work.filePath("shell.png");
    ASSERT_TRUE(QVHost::saveWidgetPng(dialog, shellPng));
    EXPECT_EQ(QImage(shellPng).size(), dialog->size());
    // The faults are joined into one string and compared with an empty one, so that a failure
    // prints all of them instead of a bare count.
    EXPECT_EQ(QVHost::layoutFaults(dialog).join(QLatin1Char('\n')).toStdString(), "");
}

// One project of all three types and an ISC application: each plug-in lists its own applications.
TEST_P(VariantTest, ListsItsApplicationsFilesAndRewritesJrfFilesAfterARestore)
{
    const Variant& v = GetParam();
    // An absolute path, in contrast to the relative u1.jed. A relative name is expected below the
    // application's folder with code 1, this one unchanged with code 1000.
    const QString outside = work.filePath("ext/u2.jed");
    // The file names are present but empty. The rows expected below nevertheless hold names built
    // from the application id, such as J.jrf and J.bmk.
    const QByteArray noNames = "<FileName kind=\"ioc\" name=\"\"/><FileName kind=\"iox\" name=\"\"/>"
                               "<FileName kind=\"yostrel\" name=\"\"/><FileName kind=\"con\" name=\"\"/>"
                               "<FileName kind=\"gen\" name=\"\"/><FileName kind=\"xref\" name=\"\"/>"
                               "<FileName kind=\"infraxref\" name=\"\"/>";
    // The second SVF device has an empty input and must add no row. The STAPL application names
    // its file in a Stapl element instead of a device element. The ISC application belongs to none
    // of the three plug-ins, so no expected list mentions it.
    loadProject("3.0.0.0.0",
                application("J", "QVPldProgramRxm", {{"U1", "u1.jed"}, {"U2", outside}}, noNames) +
                    application("S", "QVPldProgramSvf", {{"U1", "top.svf"}, {"U2", ""}}, noNames) +
                    application("T", "QVProgramStapl", {}, noNames + "<Stapl in=\"prog.stp\"/>") +
                    application("I", "QVPldProgramIsc", {{"U1", "u1.isc"}}));
    // A file in a nested folder shows that the compiled data is searched below its top level. It
    // lies in J, so mevrod alone lists it.
    ASSERT_TRUE(runnertest::writeFile(projectPath + "/J/DaridoCompiledData/sub/a.bin", "x"));
    loadPlugin();

    QStringList rows;
    // Each item becomes "id path code kind". The project path is replaced before the work path: if
    // the project lies inside the work folder, the other order would turn its prefix into W and
    // the P rows would never match.
    for (const QvArchiveItem& item : held<QViArchive>("QViArchive")->archiveFiles(false))
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(item.applicationId, QString(item.filePath).replace(projectPath, "P").replace(work.path(), "W"))
                    .arg(item.code)
                    .arg(item.kind);
    // The fifteen rows that each application gets whatever its inputs are, in the order the
    // plug-in lists them.
    auto fixed = [](const QString& id) {
        QStringList r;
        for (const char* name : {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc", "ident.pat",
                                 "infra.bsx", "infra.brc", "infra.cnn", "infra.pat", "trst.bsx", "trst.brc", "trst.pat",
                                 "bsreg.bsx", "bsreg.brc"}) {
            const QString n = name;
            // Kind is 9 for infra.bsx and infra.pat and 1 for the rest. For J this gives "J
            // P/J/infra.bsx 1 9" but "J P/J/infra.cnn 1 1".
            r << QStringLiteral("%1 P/%1/%2 1 %3").arg(id, n).arg(n == "infra.bsx" || n == "infra.pat" ? 9 : 1);
        }
        return r;
    };
    // The rows after the fixed ones, where the variants differ. The flags switch the ini, jrf and
    // pat rows, while bmk and the instrument definition are common to all. tail("S", true, false,
    // false) gives S.jrf, S.bmk and the XML file, in that order.
    auto tail = [](const QString& id, bool jrf, bool ini, bool pat) {
        QStringList r;
        if (ini)
            r << QStringLiteral("%1 P/%1/%1.ini 1 1").arg(id);
        if (jrf)
            r << QStringLiteral("%1 P/%1/%1.jrf 1 1").arg(id);
        r << QStringLiteral("%1 P/%1/%1.bmk 1 1").arg(id);
        if (pat)
            r << QStringLiteral("%1 P/%1/%1.pat 1 1").arg(id);
        r << QStringLiteral("%1 P/%1/BoundaryScanInstrumentDefinition.xml 1 1").arg(id);
        return r;
    };
    QStringList expected;
    const QString module = v.module;
    // The input files come first, then the fixed names, then the tail. An SVF input brings two
    // more rows with its base name: top.svf is followed by top.jpf and top.seq, both of kind 5.
    if (module == "mevrod")
        expected << "J P/J/u1.jed 1 1" << "J W/ext/u2.jed 1000 1" << fixed("J") << tail("J", true, false, true)
                 << "J P/J/DaridoCompiledData/sub/a.bin 1 1";
    else if (module == "nolvast")
        expected << "S P/S/top.svf 1 1" << "S P/S/top.jpf 1 5" << "S P/S/top.seq 1 5" << fixed("S")
                 << tail("S", true, false, false);
    else
        expected << "T P/T/prog.stp 1 1" << fixed("T") << tail("T", false, true, true);
    // Compared as ordered lists, so the sequence of the archive rows is checked along with their
    // content.
    EXPECT_EQ(rows, expected);

    // After a restore: the JEDEC and SVF records rewrite their JRF files, the STAPL ones do not.
    EXPECT_TRUE(held<QViArchive>("QViArchive")->archiveOperation6());
    // All four applications are in the project during each run, so these checks also show that a
    // plug-in leaves the applications of the other types alone.
    EXPECT_EQ(QFile::exists(projectPath + "/J/J.jrf"), module == "mevrod");
    EXPECT_EQ(QFile::exists(projectPath + "/S/S.jrf"), module == "nolvast");
    EXPECT_FALSE(QFile::exists(projectPath + "/T/T.jrf"));
    EXPECT_FALSE(QFile::exists(projectPath + "/I/I.jrf"));
}

TEST_P(VariantTest, SavesOnlyItsOwnApplicationsAndLoadsThemBack)
{
    const Variant& v = GetParam();
    // The saved form depends on the project version. Version 1.9.9.9.9 writes an application
    // element with cfgID, the later ones write A with T. A null version attribute means that the
    // section must carry none; 2.0.0.0.0 writes it shortened to four parts.
    const struct {
        const char* version;
        const char* versionAttribute;
        const char* element;
        const char* attribute;
    } cases[] = {{"1.9.9.9.9", nullptr, "application", "cfgID"},
                 {"2.0.0.0.0", "2.0.0.0", "A", "T"},
                 {"3.1.0.1", nullptr, "A", "T"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Each version starts with a new host, so no record or configuration of the previous round
        // can end up in the section saved now.
        host = std::make_unique<QVHost>();
        loadProject(c.version, application("J", "QVPldProgramRxm", {{"U1", "u1.jed"}}) +
                                   application("S", "QVPldProgramSvf", {{"U1", "top.svf"}}) +
                                   application("T", "QVProgramStapl", {}, "<Stapl in=\"prog.stp\"/>"));
        loadPlugin();
        host->clearCalls();
        QDomDocument doc;
        QDomElement section = doc.createElement("Module");
        doc.appendChild(section);
        EXPECT_TRUE(held<QViDatabasePersist>("QViDatabasePersist")->save(section));
        // attribute() returns an empty string for a missing attribute, which is why null in the
        // table is compared as "".
        EXPECT_EQ(section.attribute("version"), c.versionAttribute ? c.versionAttribute : "");
        // Three applications are loaded and one child is expected, so the plug-in has skipped the
        // two foreign records.
        ASSERT_EQ(section.childNodes().size(), 1);
        const QDomElement app = section.firstChildElement();
        EXPECT_EQ(app.tagName(), c.element);
        // Id of the application that belongs to this plug-in, matching the ids given to
        // loadProject above.
        const QString own = QString(v.recordClass) == "QVPldProgramRxm" ? "J"
                            : QString(v.recordClass) == "QVPldProgramSvf" ? "S"
                                                                          : "T";
        EXPECT_EQ(app.attribute(c.attribute), own);
        EXPECT_EQ(app.firstChildElement("Record").attribute("class"), v.recordClass);

        // Loaded into a fresh host the record saves the same.
        const QString saved = runnertest::canonicalXml(doc.toString());
        // Read back from the text: the saved nodes may hold strings of the plug-in that the old host
        // unloads.
        QDomDocument reread;
        ASSERT_TRUE(reread.setContent(doc.toString()));
        host = std::make_unique<QVHost>();
        // The new project has the configuration but no application in it. The configuration has to
        // exist first, because an application is loaded into a known configuration and is refused
        // otherwise.
        loadProject(c.version, QByteArray("<TestConfiguration id=\"") + own.toUtf8() + "\"/>");
        loadPlugin();
        auto persist = held<QViDatabasePersist>("QViDatabasePersist");
        QDomElement savedSection = reread.documentElement();
        EXPECT_TRUE(persist->load(savedSection));
        // The second save goes into a document of its own. If it matches the first, reading lost
        // nothing that saving writes.
        QDomDocument again;
        QDomElement second = again.createElement("Module");
        again.appendChild(second);
        EXPECT_TRUE(persist->save(second));
        EXPECT_EQ(runnertest::canonicalXml(again.toString()), saved);
        // An element without the configuration attribute fails and adds nothing.
        QDomElement bare = doc.createElement(c.element);
        EXPECT_FALSE(held<QViAppGen>("QViAppGen")->loadApplication(bare, QVProjectVersion(c.version)));
    }
}

TEST_P(VariantTest, SavingAnotherVariantsRecordAndTheStaplWorkingFolder)
{
    const Variant& v = GetParam();
    loadProject("3.0.0.0.0", application("J", "QVPldProgramRxm") + application("T", "QVProgramStapl"));
    loadPlugin();
    auto gen = held<QViAppGen>("QViAppGen");
    QDomDocument doc;
    QDomElement element = doc.createElement("A");
    // J is a JEDEC record: mevrod saves it as its own and orpelle takes it as it takes any, which
    // leaves nolvast as the one that returns false.
    const QString module = v.module;
    // JEDEC and SVF save only their own records; STAPL saves any.
    EXPECT_EQ(gen->saveApplication("J", element, QVProjectVersion("3.0.0.0.0")), module != "nolvast");
    // The rest concerns the STAPL working folder, so the other two variants end here as passed.
    if (module != "orpelle")
        return;
    auto* stapl = dynamic_cast<QVApplication*>(host->record("T"));
    stapl->setExecParamValue("WorkDir", "mine");
    // While this project value is set, the saved element carries the folder T/T in place of the
    // record's own working folder.
    host->setProjectValue("SaveAsFromArchiver", "new");
    QDomElement saved = doc.createElement("A");
    ASSERT_TRUE(gen->saveApplication("T", saved, QVProjectVersion("3.0.0.0.0")));
    // Writes the element with all its attributes and children as text, so the checks can look for
    // a folder without depending on where in the element it is stored.
    auto textOf = [](const QDomElement& e) {
        QString t;
        QTextStream out(&t);
        e.save(out, 0);
        return t;
    };
    QString text = textOf(saved);
    EXPECT_TRUE(text.contains("T/T")) << text.toStdString();
    // The replaced folder must appear in the saved element alone; once the save is over the record
    // still has its own value.
    EXPECT_EQ(stapl->execParamValue("WorkDir"), "mine");
    // An empty value counts as not set, so the same record now saves its own "mine".
    host->setProjectValue("SaveAsFromArchiver", "");
    QDomElement plain = doc.createElement("A");
    ASSERT_TRUE(gen->saveApplication("T", plain, QVProjectVersion("3.0.0.0.0")));
    text = textOf(plain);
    EXPECT_FALSE(text.contains("T/T")) << text.toStdString();
    EXPECT_TRUE(text.contains("mine")) << text.toStdString();
}

// Generation through the framework's helper: each failure is reported under its caption, the record
// always hears of the update, and no wait cursor is left behind.
TEST_P(VariantTest, GenerationReportsEachFailureAndAlwaysSendsTheUpdateEvent)
{
    const Variant& v = GetParam();
    // The script goes into the record and makes its operations fail on demand. The same failing
    // update is reported in two ways: with status "yes" as a failed device and net analysis, with
    // status "no" as a failed infrastructure generation. A failed update also stops the run before
    // generation, hence 0 generations in these rows and 1 in the others.
    const struct {
        const char* script;
        bool result;
        int generations;
        const char* caption; // null: no message
        const char* text;
    } cases[] = {
        {"<State status=\"yes\"/><Script update=\"fail\"/>", false, 0, "Device\\Net Analysis",
         "Application 'G': Device\\Net analysis failed"},
        {"<State status=\"no\"/><Script update=\"fail\"/>", false, 0, "Infrastructure Generation",
         "Application 'G': Infrastructure generation failed"},
        {"<Script generate=\"fail\"/>", false, 1, "Application Generation",
         "Application 'G': Application generation failed"},
        {"", true, 1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        host = std::make_unique<QVHost>();
        // The prompter outlives the replaced host, so messages of the previous case have to be
        // removed by hand.
        prompter.clear();
        loadProject("3.0.0.0.0", application("G", v.recordClass, {{"U1", "u1.f"}}, c.script));
        loadPlugin();
        EXPECT_EQ(held<QViAppGen>("QViAppGen")->generateApplication("G"), c.result);
        EXPECT_EQ(prompter.captions(), c.caption ? QStringList{c.caption} : QStringList());
        EXPECT_EQ(prompter.texts(), c.text ? QStringList{c.text} : QStringList());
        // The cursor is checked after failures too, since an early return that skips restoring it
        // would leave the application showing a wait cursor.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        auto* record = dynamic_cast<QVApplication*>(host->record("G"));
        ASSERT_NE(record, nullptr);
        // The update and the event are expected once in each case, whether the update fails, the
        // generation fails or both succeed.
        EXPECT_EQ(record->operationCount("updateApplication"), 1);
        EXPECT_EQ(record->operationCount("generateApplication"), c.generations);
        EXPECT_EQ(record->operationCount("emitUpdateEvent"), 1);
    }
    // Without the application nothing is generated or said.
    prompter.clear();
    // The host of the last case holds only the application G. An unknown id gives false without a
    // message, so a caller gets no prompt to answer.
    auto gen = held<QViAppGen>("QViAppGen");
    EXPECT_FALSE(gen->generateApplication("Nope"));
    EXPECT_FALSE(gen->generateInfrastructure("Nope"));
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Loading an application: only into a known configuration that takes the record; a record that
// cannot read the element leaves the configuration again; a refused record is deleted (the fixture
// counts live records).
TEST_P(VariantTest, AFailedLoadLeavesNoRecord)
{
    const Variant& v = GetParam();
    // The configurations are made directly in the host, without a project. Refusing declines a
    // record that is offered to it, which is the one case where the record never gets into a
    // configuration.
    host->createTestConfiguration("C1");
    host->createTestConfiguration("Refusing");
    host->setConfigurationRefuses("Refusing", true);
    loadPlugin();
    auto gen = held<QViAppGen>("QViAppGen");
    const QByteArray own = QByteArray("<Record class=\"") + v.recordClass + "\" id=\"C1\" cfg=\"C1\"/>";
    // The rows go from the earliest failure to success: no configuration named, an unknown one,
    // one that refuses, a missing Record element, a Record of a foreign class, and a good one. The
    // first two must fail before any configuration is asked.
    const struct {
        QByteArray element;
        const char* configuration; // the configuration asked to add a record, null: none
        bool dropped;
        bool result;
    } cases[] = {
        {"<A/>", nullptr, false, false},
        {"<A T=\"Nope\">" + own + "</A>", nullptr, false, false},
        {"<A T=\"Refusing\">" + own + "</A>", "Refusing", false, false},
        {"<A T=\"C1\"/>", "C1", true, false},
        {"<A T=\"C1\"><Record class=\"QVPldProgramIsc\" id=\"C1\" cfg=\"C1\"/></A>", "C1", true, false},
        {"<A T=\"C1\">" + own + "</A>", "C1", false, true},
    };
    // Host and configurations are shared by all rows, so the good row has to stay last: it leaves
    // a record in C1, while the rows before it must each find and leave C1 empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element.toStdString());
        host->clearCalls();
        const int live = QVApplication::liveRecords();
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(c.element));
        EXPECT_EQ(gen->loadApplication(doc.documentElement(), QVProjectVersion("3.0.0.0.0")), c.result);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        QStringList expected;
        // The class is the plug-in's own even in the row whose Record says QVPldProgramIsc. The
        // record is thus created and added first, and the mismatch shows only when it reads the
        // element.
        if (c.configuration)
            expected << QStringLiteral("%1: addApplication(%2,0)").arg(c.configuration, v.recordClass);
        // A record that was already added is first dropped and then taken out of the
        // configuration; both calls are expected, in this order.
        if (c.dropped)
            expected << "C1: dropApplication()" << "C1: takeApplication()";
        QStringList calls;
        // Just the calls made on configurations count here. They carry the prefix "cfg ", and
        // mid(4) cuts off these four characters.
        for (const QString& call : host->calls())
            if (call.startsWith("cfg "))
                calls << call.mid(4);
        EXPECT_EQ(calls, expected);
        // After a failure the number of live records must be back where it was before the row,
        // which catches a record that was created but not deleted.
        EXPECT_EQ(QVApplication::liveRecords(), live + (c.result ? 1 : 0));
        EXPECT_EQ(host->record("C1") != nullptr, c.result);
    }
    EXPECT_EQ(host->record("C1")->getClassName(), v.recordClass);
}

// The device page as the host's wizard drives it: a new application, one device on at a time, the
// input file required, the element written; then editing it again.
TEST_P(VariantTest, TheDevicePage)
{
    const Variant& v = GetParam();
    for (const char* name : {"isccpld", "plain"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_ISC_DATA_DIR "/") + name + ".bsd", projectPath + "/" + name + ".bsd"));
    // U2 has a model with a description file of its own, yet it must not be offered: board B1 has
    // three parts and shows two devices.
    loadProject("3.0.0.0.0", "<Board id=\"B1\"><Part name=\"U1\" model=\"isccpld\"/><Part name=\"U2\" model=\"plain\"/>"
                             "<Part name=\"U3\" model=\"isccpld\"/></Board>"
                             "<Board id=\"B2\"><Part name=\"U5\" model=\"isccpld\"/></Board>"
                             "<TestConfiguration id=\"N\"/>");
    loadPlugin();
    std::unique_ptr<QWidget> widget(held<QViActions>("QViActions")->createWidget(v.page));
    ASSERT_NE(widget, nullptr);
    // For mevrod the two replacements turn QVAppRXMProgramGenDlg into RXMProgElementsWizard.
    EXPECT_EQ(widget->objectName(), QString(v.dialog).replace("QVApp", "").replace("ProgramGenDlg", "ProgElementsWizard"));
    QVAppWizardPage2* page = qvWizardPage2(widget.get());
    ASSERT_NE(page, nullptr);
    auto* tree = widget->findChild<QTreeWidget*>("m_PartsList");
    auto* input = widget->findChild<QLineEdit*>("inputEdit");
    auto* browse = widget->findChild<QPushButton*>("browseInputButton");
    ASSERT_TRUE(tree && input && browse);
    page->newApplication("N", QString());
    QTreeWidgetItem* root = tree->topLevelItem(0);
    // The tree has four levels: root, boards, one item in between, and the devices. That is why a
    // device is reached through three child() calls, and the 2 here counts the boards.
    ASSERT_EQ(root->childCount(), 2);
    QTreeWidgetItem* u1 = root->child(0)->child(0)->child(0);
    QTreeWidgetItem* u3 = root->child(0)->child(0)->child(1);
    QTreeWidgetItem* u5 = root->child(1)->child(0)->child(0);
    EXPECT_EQ(root->child(0)->child(0)->childCount(), 2);
    EXPECT_EQ(u5->text(0), "U5");
    EXPECT_EQ(u5->text(1), "isccpld");
    // Making a device current ticks it and unticks the one before, without any click on a check
    // box. The tick also shows on the board item.
    tree->setCurrentItem(u1);
    tree->setCurrentItem(u5);
    EXPECT_EQ(u1->checkState(0), Qt::Unchecked);
    EXPECT_EQ(u5->checkState(0), Qt::Checked);
    EXPECT_EQ(root->child(1)->checkState(0), Qt::Checked);

    // A device without a file stays.
    EXPECT_FALSE(page->applyPage("N"));
    // U5 is ticked and has no input file, so applying is refused with one message. Its caption
    // names the type and is not the dialog caption: "SVF program application" leads to "PLD SVF
    // Program".
    EXPECT_EQ(prompter.captions(), QStringList({QString(v.caption).contains("SVF") ? "PLD SVF Program"
                                                : QString(v.caption).contains("JEDEC") ? "PLD JEDEC Program"
                                                                                       : "STAPL Program"}));
    // The chooser: a cleaned path; a cancelled one changes nothing.
    prompter.answerFile("/x/./y/../prog.f");
    // The answer must be set before the click, because the chooser runs and takes it during the
    // click.
    browse->click();
    EXPECT_EQ(input->text(), "/x/prog.f");
    if (QString(v.module) == "mevrod") {
        EXPECT_EQ(prompter.prompts().last().filter,
                  "JEDEC Standard (*.jed);;Raw Bits format (*.rbt);;Hex format (*.hex);;Tabular Text File (*.ttf);;All "
                  "Files (*.*)");
    }
    prompter.answerCancel();
    browse->click();
    EXPECT_EQ(input->text(), "/x/prog.f");
    // A board item clears the file; the device keeps its state.
    tree->setCurrentItem(root->child(0));
    EXPECT_TRUE(input->text().isEmpty());
    // Ticking U3 takes over from U5 on the other board, which is why a single element is expected
    // in the record below.
    tree->setCurrentItem(u3);
    input->setText("u3.f");
    ASSERT_TRUE(page->applyPage("N"));
    auto* record = dynamic_cast<QVPldProgramBase*>(host->record("N"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getClassName(), v.recordClass);
    ASSERT_EQ(record->pldElementList.size(), 1);
    // The device is stored with its board as B1:U3, and its type is the model name of the part.
    EXPECT_EQ(record->pldElementList[0].deviceText(), "B1:U3");
    EXPECT_EQ(record->pldElementList[0].getDeviceType(), "isccpld");
    EXPECT_EQ(record->pldElementList[0].getInFileName(), "u3.f");
    EXPECT_TRUE(record->pldElementList[0].getOutFileName().isEmpty());
    page->acceptApplication("N", false);

    // Editing: the stored device is on with its file.
    page->modifyApplication("N");
    // The items are looked up again, since pointers taken before modifyApplication() may not
    // survive a refill of the tree.
    u3 = tree->topLevelItem(0)->child(0)->child(0)->child(1);
    EXPECT_EQ(u3->checkState(0), Qt::Checked);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->child(0)->child(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(input->text(), "u3.f");
    // Giving up the edit must leave the stored record as it was, with its one element.
    page->rejectApplication("N");
    EXPECT_EQ(dynamic_cast<QVPldProgramBase*>(host->record("N"))->pldElementList.size(), 1);
    EXPECT_TRUE(QVHost::saveWidgetPng(widget.get(), work.filePath("page.png")));
    EXPECT_EQ(QVHost::layoutFaults(widget.get()).join(QLatin1Char('\n')).toStdString(), "");

    // qvhost shows the page as the host makes it.
    const QString project = work.filePath("project.xml");
    // The tool runs as a process of its own and sees nothing of this host, so the project has to
    // be on disk before it starts.
    ASSERT_TRUE(host->saveProject(project));
    const QString png = work.filePath("widget.png");
    QProcess qvhost;
    // With both channels merged, the text searched below and printed on a failure includes what
    // the tool writes to its error output.
    qvhost.setProcessChannelMode(QProcess::MergedChannels);
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--widget",
                  QString(v.module) + ":" + v.page, "--png", png, "--controls", "--layout", "--quiet"});
    // Waits up to a minute. The ASSERT keeps the checks from reading the exit code and output of a
    // process that is still running.
    ASSERT_TRUE(qvhost.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(qvhost.readAll());
    EXPECT_EQ(qvhost.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("control: inputEdit QLineEdit")) << out.toStdString();
    EXPECT_FALSE(out.contains("layout: ")) << out.toStdString();
    EXPECT_GE(QImage(png).width(), 330);
}

// Long board and device names, at the default font and at twice its size: the page opens showing
// every name and device type whole (the columns sized to their items, the layout check reading
// them), so the engineer sees which device is ticked.
TEST_P(VariantTest, TheDevicePageShowsLongBoardAndDeviceNamesWholeAtScaleOneAndTwo)
{
    const Variant& v = GetParam();
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_ISC_DATA_DIR "/isccpld.bsd"), projectPath + "/isccpld.bsd"));
    loadProject("3.0.0.0.0", "<Board id=\"BOARD_ID_OF_19_CHRS\"><Part name=\"U17_CONFIGURATION_FLASH\" model=\"isccpld\"/>"
                             "<Part name=\"U18_CONFIGURATION_FLASH\" model=\"isccpld\"/></Board>"
                             "<TestConfiguration id=\"N\"/>");
    loadPlugin();
    // The font object is declared before the widget, so the page is built with the scaled font and
    // is destroyed before the font object goes at the end of the round.
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const runnertest::ScaledFont scaled(scale);
        std::unique_ptr<QWidget> widget(held<QViActions>("QViActions")->createWidget(v.page));
        ASSERT_NE(widget, nullptr);
        qvWizardPage2(widget.get())->newApplication("N", QString());
        auto* tree = widget->findChild<QTreeWidget*>("m_PartsList");
        // Makes sure the long name is in the tree, as a layout check on a missing or shortened
        // name would pass without proving anything.
        ASSERT_EQ(tree->topLevelItem(0)->child(0)->text(0), "BOARD_ID_OF_19_CHRS");
        // The page is shown first so that sizes and columns are those of the visible widget when
        // the layout is checked.
        widget->show();
        EXPECT_EQ(QVHost::layoutFaults(widget.get()).join(QLatin1Char('\n')).toStdString(), "");
        // Ends the unfinished application, so the round at scale two can begin a new one in the
        // same configuration N.
        qvWizardPage2(widget.get())->rejectApplication("N");
    }
}

// The module name replaces the running number in the test name, giving for example
// Plugins/VariantTest.TheDevicePage/mevrod, so one plug-in can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Plugins, VariantTest, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.module); });

} // namespace
