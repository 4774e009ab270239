// The connection plug-ins beside the interconnect one, driven through the host stand-in: their
// registration, the project document, the settings page and its shell, the execution dialog's
// loading of stored values, and a run through fakeexec.
#include "connectiontestsupport.h"

#include <qvframework/qvappwizardpage.h>

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTranslator>

using namespace connection;

namespace {

// One row of expectations for a plug-in; the tests below are run once for each row and take all
// that differs between the plug-ins from here.
struct PlugInCase {
    const ExecVariant* e;
    QStringList propertyOrder;
    const char* icon;
    const char* shell;        // class of the generation dialog shell
    const char* infraToolTip; // of the plug-in's "Infra" action
    // Lower bounds, not exact sizes: wider fonts may make the drawn widgets larger.
    QSize dialog, page, shellSize;
    const char* updateInfraName; // object name of the first action
    const char* defaultButton;   // the shell's buttons
    const char* cancelButton;
    const char* pageValue;       // a spin box of the page
    const char* configAttribute; // of an application element below version 2
    const char* showCommand;     // the dialog's "ShowCommand" text
    // Kept as text because it is matched against the flags as the recorded run call spells them.
    const char* jobFlags;
};

// GoogleTest finds this function by argument lookup and prints the module name for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const PlugInCase& c, std::ostream* os)
{
    *os << c.e->v.module;
}

// The property lists differ in order as well as in plug-in: the second row has Category before
// WizardVersion, and the registration test compares the order too.
const PlugInCase kPlugIns[] = {
    {&kExecBoard, {"Wizard", "moduleName", "WizardVersion", "Category"}, "APboardtoboardinterconnecttest.png",
     "QVAppBoard2BoardGenDlg", "Test infrastructure", {628, 528}, {368, 375}, {290, 187}, "Generate Infrastructure Only",
     "DefaultButton", "CancelButton", "RelaxationTime", "cfgID", "Command", "0x40004"},
    {&kExecPullUpDown, {"Wizard", "moduleName", "Category", "WizardVersion"}, "APpullupdowninterconnecttest.png",
     "QVAppPullUpDownGenDlg", "Test Infrastructure", {691, 476}, {296, 366}, {290, 147}, "Generate Infrastructure Only",
     "DefaultButton", "CancelButton", "RelaxationTime", "cfgID", "Command", "0x40004"},
    {&kExecDot6, {"Wizard", "moduleName", "WizardVersion", "Category"}, "APDot6Test.png", "WistramGeneratorForm",
     "Test infrastructure", {691, 476}, {350, 189}, {284, 198}, "UpdateInfra", "Default", "Cancel", "waitSpinBox",
     "configurationId", "Show &Command", "0x4"},
};

// Joins the shared fixture with a row of the table, so that a test body reads its expectations
// through GetParam.
class PlugInTest : public InterTest, public ::testing::WithParamInterface<PlugInCase> {
protected:
    const ExecVariant& e() const { return *GetParam().e; }
    QByteArray execProjectText() override { return fixtureTextFor(e(), version); }
    // The project version that execProjectText asks for; a test that needs an older document
    // changes it before loading.
    QString version = QStringLiteral("2.0.0.0.0");
    // Finds the generation dialog by its class name among the application's top-level widgets, as
    // the plug-in does not hand it out. Gives null when none matches.
    QDialog* shell()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (QLatin1String(w->metaObject()->className()) == QLatin1String(GetParam().shell))
                return qobject_cast<QDialog*>(w);
        return nullptr;
    }
};

// Saves a record into an empty document and returns the text, so that two records can be compared
// by everything they save and not field by field.
QString boardRecordXml(QViApplication* record)
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("X"));
    doc.appendChild(e);
    record->saveApplication(e, QVProjectVersion());
    return doc.toString();
}

// Names each case after its module, so a failing test tells which plug-in it was run for.
std::string caseName(const ::testing::TestParamInfo<PlugInCase>& info)
{
    return info.param.e->v.module;
}

} // namespace

// Compares the host's log of calls during registration with the expected sequence, then follows
// the Defaults and Cancel buttons through the generation dialog that the plug-in built for itself.
TEST_P(PlugInTest, RegistersItsTypeActionsAndHelpAndItsShellReachesThePage)
{
    const Variant& v = e().v;
    host->setVariable(QStringLiteral("FAKEEXEC"), fakeexecPath());
    ASSERT_TRUE(host->loadProjectText(execProjectText(), projectPath));
    ASSERT_TRUE(host->loadPlugin(pluginPath(v.module)));
    // Drops what loading has logged, so that the list compared below holds only the calls made by
    // registerModules.
    host->clearCalls();
    ASSERT_EQ(host->registerModules(), 1);
    const QString key = QString::fromLatin1(v.recordClass);
    const QString caption = QString::fromLatin1(v.caption);
    QStringList expected{QStringLiteral("lookup QViWhatsThis"),
                         QStringLiteral("QViWhatsThis::registerHelp(%1,Generation Dialog)").arg(caption),
                         QStringLiteral("lookup QViTypeInfo")};
    // The order comes from the table row: the first plug-in must set Wizard, moduleName,
    // WizardVersion and then Category.
    for (const QString& p : GetParam().propertyOrder)
        expected.append(QStringLiteral("QViTypeInfo::setTypeProperty(%1,%2)").arg(key, p));
    expected.append(QStringLiteral("lookup QViTypeActions"));
    // Each text already holds the action's name and its label, so one placeholder fills two
    // arguments of the logged call.
    for (const char* a : {"UpdateInfra,Generate Infrastructure Only", "Infra,Test Infrastructure",
                          "Generate,Generate application", "Execute,Execute application"})
        expected.append(QStringLiteral("QViTypeActions::addAction(%1,%2,%3)").arg(key, caption, QLatin1String(a)));
    expected.append(QStringLiteral("QViTypeActions::setTypeName(%1,%2)").arg(key, QLatin1String(v.typeName)));
    expected.append(QStringLiteral("QViTypeActions::setTypeIcon(%1,16x16)").arg(key));
    // Joining the lines checks content, order and number of calls in one comparison.
    EXPECT_TEXT(callsOf(v.module).join("\n"), expected.join("\n"));
    EXPECT_EQ(host->typeProperty(key, QStringLiteral("moduleName")).toString(), caption);
    EXPECT_EQ(host->typeProperty(key, QStringLiteral("Wizard")).toStringList(), QStringList{"settings"});
    EXPECT_EQ(host->typeProperty(key, QStringLiteral("WizardVersion")).toString(), "2");
    EXPECT_EQ(host->typeProperty(key, QStringLiteral("Category")).toStringList(), QStringList{"Test"});
    // An image that cannot be found or read is null, so this also shows that the icon lies in the
    // plug-in's resources under the module's name.
    EXPECT_FALSE(QImage(QStringLiteral(":/%1/images/%2").arg(QLatin1String(v.module), QLatin1String(GetParam().icon)))
                     .isNull());

    void* p = nullptr;
    ASSERT_EQ(host->service(QStringLiteral("QViInstrument"), &p), 0);
    // The service comes back as a bare void pointer, so the cast must name the same interface as
    // the lookup above.
    instrument = static_cast<QViInstrument*>(p);
    auto actions = held<QViActions>(v.module, "QViActions");
    QAction* infra = actions->action(QStringLiteral("Infra"));
    ASSERT_NE(infra, nullptr);
    EXPECT_EQ(infra->toolTip(), QString::fromLatin1(GetParam().infraToolTip));
    EXPECT_EQ(actions->action(QStringLiteral("UpdateInfra"))->objectName(), QString::fromLatin1(GetParam().updateInfraName));

    // The plug-in's own page lies in the shell's stack; Defaults changes nothing on it.
    QDialog* dialog = shell();
    ASSERT_NE(dialog, nullptr);
    auto* stack = dialog->findChild<QStackedWidget*>(QStringLiteral("frame"));
    ASSERT_NE(stack, nullptr);
    QWidget* page = stack->currentWidget();
    ASSERT_NE(qvWizardPage2(page), nullptr);
    auto* relax = page->findChild<QSpinBox*>(QString::fromLatin1(GetParam().pageValue));
    ASSERT_NE(relax, nullptr);
    // A marker value: if the click on Defaults reached a change of the page's values, 77 would
    // hardly survive it.
    relax->setValue(77);
    dialog->findChild<QPushButton*>(QString::fromLatin1(GetParam().defaultButton))->click();
    EXPECT_EQ(relax->value(), 77);
    // Holds only if the dialog is at least as large in both directions. With a bound of 290 by
    // 187, a size of 300 by 200 stays as it is, while 280 by 200 would expand to 290 by 200 and
    // differ.
    EXPECT_EQ(dialog->size().expandedTo(GetParam().shellSize), dialog->size());
    // The shell drawn with its page (the requested-use row of the board-to-board page stays hidden).
    dialog->show();
    // Not every page has this row, so its absence is accepted.
    if (auto* use = page->findChild<QWidget*>(QStringLiteral("RequestedUse"))) {
        EXPECT_FALSE(use->isVisible());
    }
    // The shell has grown to show its page whole.
    EXPECT_EQ(page->size().expandedTo(page->minimumSizeHint()), page->size());
    const QImage drawn = dialog->grab().toImage();
    EXPECT_TRUE(drawn.save(work.filePath(QStringLiteral("%1-shell.png").arg(QLatin1String(v.module)))));
    EXPECT_GE(drawn.width(), GetParam().shellSize.width());
    // Cancel must both close the dialog and leave Rejected as its result; the hidden dialog itself
    // lives on with the plug-in.
    dialog->findChild<QPushButton*>(QString::fromLatin1(GetParam().cancelButton))->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// Changes a record, saves the project, loads the text into a second host and compares the record's
// saved form before and after. In between it checks that the plug-in writes only records of its
// own type.
TEST_P(PlugInTest, TheProjectDocumentKeepsItsApplicationsAcrossAFreshHost)
{
    const ExecVariant& ev = e();
    // Set ahead of the load, because the row's configAttribute is the name used by application
    // elements below version 2.
    version = QStringLiteral("1.0.0.0.0");
    loadExec(ev);
    const QString id = QString::fromLatin1(ev.applicationId);
    auto* record = dynamic_cast<QVInterconnectBase*>(recordOf(id));
    ASSERT_NE(record, nullptr);
    // Values set by the test itself, so that the round trip has something to lose beyond what the
    // fixture text holds.
    record->setRelaxationTime(33);
    record->requestedUse = 4;

    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(host->projectXml()));
    QStringList children;
    // Collects every child of this plug-in's Module element as tag and id, so a second application
    // or a stray element would show up in the list.
    for (QDomElement m = doc.documentElement().firstChildElement(QStringLiteral("Module")); !m.isNull();
         m = m.nextSiblingElement(QStringLiteral("Module")))
        if (m.attribute(QStringLiteral("name")) == QLatin1String(ev.v.module))
            for (QDomElement a = m.firstChildElement(); !a.isNull(); a = a.nextSiblingElement())
                children.append(a.tagName() + QLatin1Char(':') + a.attribute(QString::fromLatin1(GetParam().configAttribute)));
    EXPECT_EQ(children, QStringList{QStringLiteral("application:") + id});

    // Another plug-in's record is not saved.
    host->createTestConfiguration(QStringLiteral("Other"));
    ASSERT_TRUE(host->addRecord(QStringLiteral("Other"), new QVInterconnectTest(QStringLiteral("Other"))));
    auto gen = held<QViAppGen>(ev.v.module, "QViAppGen");
    QDomElement into = doc.createElement(QStringLiteral("A"));
    // The same element is offered twice: the foreign record must be refused, the plug-in's own
    // accepted.
    EXPECT_FALSE(gen->saveApplication(QStringLiteral("Other"), into, QVProjectVersion()));
    EXPECT_TRUE(gen->saveApplication(id, into, QVProjectVersion()));

    // Both texts are taken while the first host still exists; the record is not used after it is
    // gone.
    const QString before = boardRecordXml(record);
    const QByteArray xml = host->projectXml();
    // The instrument belongs to the first host's services, so it is given back before that host
    // goes, and the pointer is cleared so nothing uses it later.
    instrument->release();
    instrument = nullptr;
    // Destroyed first on purpose: assigning the new host alone would construct it while the old
    // one was still alive.
    host.reset();
    host = std::make_unique<QVHost>();
    ASSERT_TRUE(host->loadPlugin(pluginPath(ev.v.module)));
    host->registerModules();
    // Here the plug-in is registered before the project is loaded, the reverse of the order in the
    // registration test.
    ASSERT_TRUE(host->loadProjectText(xml, projectPath)) << host->lastError().toStdString();
    ASSERT_NE(recordOf(id), nullptr);
    EXPECT_EQ(boardRecordXml(recordOf(id)), before);
}

// Follows stored execution values through two routes: into the command text of an open dialog, and
// into the arguments that fakeexec records when the application is run.
TEST_P(PlugInTest, TheExecutionDialogLoadsStoredValuesIntoTheCommandAndRunsFakeexec)
{
    const ExecVariant& ev = e();
    loadExecApp(ev);
    QVApplication* rec = record(ev);
    // These two choices must appear in the command as -me and -sf; the run further down uses other
    // choices and expects -ma and -sd.
    rec->setExecParamValue(QStringLiteral("Mode"), QStringLiteral("Step on Error"));
    rec->setExecParamValue(QStringLiteral("Show"), QStringLiteral("Failing vectors, Failing nets"));
    rec->setExecParamValue(QStringLiteral("VerboseLevel"), QStringLiteral("3"));
    {
        ExecDialog& d = open(ev);
        EXPECT_TRUE(d.command().contains(" -me -sf ")) << d.command().toStdString();
        EXPECT_EQ(d.child<QPushButton>("ShowCommand")->text(), QString::fromLatin1(GetParam().showCommand));
        // A button takes its shortcut from an ampersand in its text, so the plain "Command" must
        // have none and "Show &Command" must have one.
        EXPECT_EQ(d.child<QPushButton>("ShowCommand")->shortcut().isEmpty(),
                  !QByteArray(GetParam().showCommand).contains('&'));
        // Loading again (now another stored tester) rebuilds the command.
        rec->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV2 [lan:2]"));
        // A marker that shows whether load rebuilds the command: it must be replaced here and must
        // survive the unknown instrument below.
        d.child<QTextEdit>("Command")->setPlainText(QStringLiteral("by hand"));
        d.dlg->load();
        EXPECT_TRUE(d.command().contains(" -me -sf ")) << d.command().toStdString();
        // An unknown stored instrument loads nothing and rebuilds nothing.
        rec->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("Nope [usb:7]"));
        d.child<QTextEdit>("Command")->setPlainText(QStringLiteral("by hand"));
        d.dlg->load();
        EXPECT_EQ(d.command(), "by hand");
    }
    // The result lines are translated in the plug-in object's own context.
    struct ContextTranslator : QTranslator {
        // No file is loaded, so the base class would report an empty translator, and Qt sends no
        // language change for an empty one.
        bool isEmpty() const override { return false; }
        QString translate(const char* context, const char* text, const char*, int) const override
        {
            // qstrcmp gives nonzero for a different text, and the null string returned then means
            // "no translation", so other texts stay as they are. The one matching text comes back
            // with its context in front.
            return qstrcmp(text, "Test Execution Passed") ? QString()
                                                          : QStringLiteral("%1: %2").arg(QLatin1String(context), QLatin1String(text));
        }
    } translator;
    QCoreApplication::installTranslator(&translator);
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    // Puts an instrument and plain options back, since the dialog part above left its own choices
    // in the same record.
    rec->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1 [usb:1]"));
    rec->setExecParamValue(QStringLiteral("Mode"), QStringLiteral("Automatic"));
    rec->setExecParamValue(QStringLiteral("Show"), QStringLiteral("All vectors, All nets"));
    rec->setExecParamValue(QStringLiteral("Flags"), QStringLiteral("0"));
    rec->setExecParamValue(QStringLiteral("VerboseLevel"), QStringLiteral("0"));
    ASSERT_TRUE(execute(ev));
    const QString id = QString::fromLatin1(ev.applicationId);
    // Automatic gives -ma and the "All" choice gives -sd; the application's id names both the .gen
    // and the .sent file.
    EXPECT_EQ(recorded(), expectedRecord(projectPath + "/" + id + "/" + id,
                                         {"-M2", "-ma", "-sd", "-c", "-tck", "10", id + ".gen", id + ".sent"}));
    const QStringList runs = runCalls(ev.v.module);
    ASSERT_EQ(runs.size(), 1);
    // The flags differ by plug-in: 0x40004, the default in QVConnectionNames, for two of them and
    // 0x4 for the third.
    EXPECT_TRUE(runs[0].contains(QStringLiteral(",flags=%1,").arg(QLatin1String(GetParam().jobFlags)))) << runs[0].toStdString();
    // The log line has been written by now, so the translator can go before the page is read.
    QCoreApplication::removeTranslator(&translator);
    // The context before the colon must be the plug-in object's class; a translation looked up in
    // a shared base class's context would show another name.
    EXPECT_TRUE(host->logPage(QStringLiteral("Execution Log"))
                    .contains(QLatin1String(ev.v.objectClass) + QStringLiteral(": Test Execution Passed")));

    // An instrument without the infrastructure executable gives no command: nothing starts.
    rec->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV2 [lan:2]"));
    EXPECT_FALSE(execute(ev, true));
    // Still the one run from above, and an empty record confirms that fakeexec was not started
    // either.
    EXPECT_EQ(runCalls(ev.v.module).size(), 1);
    EXPECT_TRUE(recorded().isEmpty());
}

// Runs the host program on a project file and judges it by its printed control list and the PNG it
// writes, first for the execution dialog and then for the settings page.
TEST_P(PlugInTest, TheHostProgramDrawsTheExecutionDialogAndTheSettingsPage)
{
    const ExecVariant& ev = e();
    const QString id = QString::fromLatin1(ev.applicationId);
    // The dialog with its options and command shown, then with both hidden (the stored host-wide
    // choice): every text whole, no two widgets on one another, the hidden rows take no room.
    const QString dialogPng = projectPath + QStringLiteral("/dialog.png");
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        const QString project = writeProject(withOptionsShown(execProjectText(), shown));
        ASSERT_FALSE(project.isEmpty());
        // The picture of the previous pass must go, or a run that draws nothing would be judged by
        // the old image.
        QFile::remove(dialogPng);
        const QByteArray dialog = runHostProgram(project, {"--execute", id, "--dialog-png", dialogPng, "--controls", "--layout", "--quiet"});
        EXPECT_FALSE(dialog.contains("layout: ")) << dialog.constData();
        // A missing file gives a null image of width 0, so the size check fails as well when
        // nothing was drawn.
        const QImage image(dialogPng);
        EXPECT_GE(image.width(), GetParam().dialog.width());
        EXPECT_TRUE(controlShown(dialog, "btnOK QPushButton")) << dialog.constData();
        // Compared with the loop's flag, so the same line demands the widget in the first pass and
        // its absence in the second.
        EXPECT_EQ(controlShown(dialog, "Command QTextEdit"), shown) << dialog.constData();
        EXPECT_EQ(controlShown(dialog, "InstrumentOptions QTabWidget"), shown) << dialog.constData();
        if (shown) {
            EXPECT_GE(image.height(), GetParam().dialog.height());
        } else {
            // With the rows hidden the dialog must shrink: the table asks for at least 476 pixels
            // when they are shown, and at most 200 are allowed here.
            EXPECT_GE(image.height(), 100);
            EXPECT_LE(image.height(), 200);
        }
    }
    const QString project = writeProject(execProjectText());
    ASSERT_FALSE(project.isEmpty());

    const QString pagePng = projectPath + QStringLiteral("/page.png");
    const QByteArray page = runHostProgram(project, {"--wizard", QLatin1String(ev.v.module) + ":settings", "--modify", id,
                                                     "--png", pagePng, "--controls", "--layout", "--quiet"});
    EXPECT_FALSE(page.contains("layout: ")) << page.constData();
    EXPECT_GE(QImage(pagePng).width(), GetParam().page.width());
    EXPECT_GE(QImage(pagePng).height(), GetParam().page.height());
    // Makes sure that the page listed is the plug-in's own, by the spin box its table row names.
    EXPECT_TRUE(page.contains(QByteArray("control: ") + GetParam().pageValue + " QSpinBox")) << page.constData();
}

// Four tests over three table rows give twelve cases, each with the module's name at the end.
INSTANTIATE_TEST_SUITE_P(PlugIns, PlugInTest, ::testing::ValuesIn(kPlugIns), caseName);

namespace {

// The settings page of a plug-in that the host's wizard drives.
class ConnectionPageTest : public InterTest {
protected:
    // Only a reference is kept, so the variant passed in must outlive the test; the fixtures below
    // pass namespace-level ones.
    explicit ConnectionPageTest(const ExecVariant& e) : m_e(e) {}
    QByteArray execProjectText() override { return fixtureTextFor(m_e); }
    void SetUp() override
    {
        // The base fixture comes first, then the project with its plug-in, and only then the page,
        // which the plug-in creates.
        InterTest::SetUp();
        loadExec(m_e);
        auto actions = held<QViActions>(m_e.v.module, "QViActions");
        // createWidget hands over a new page that its caller owns, hence the unique pointer.
        page.reset(actions->createWidget(QStringLiteral("settings")));
        ASSERT_TRUE(page);
        // Another view of the same page object, so it is never deleted by itself and is valid only
        // as long as the page.
        wizard = qvWizardPage2(page.get());
        ASSERT_NE(wizard, nullptr);
    }
    void TearDown() override
    {
        // The page was made by the plug-in, so it is deleted before the base fixture takes its own
        // parts down.
        page.reset();
        InterTest::TearDown();
    }
    // Gives null both when there is no record under the id and when it is of another type; tests
    // use the first case to see that a record is gone.
    QVInterconnectBase* rec(const char* id) { return dynamic_cast<QVInterconnectBase*>(recordOf(QString::fromLatin1(id))); }
    template <class W>
    W* w(const char* name)
    {
        W* widget = page->findChild<W*>(QString::fromLatin1(name));
        // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    std::unique_ptr<QWidget> page;
    QVAppWizardPage2* wizard = nullptr;

private:
    const ExecVariant& m_e;
};

class BoardPageTest : public ConnectionPageTest {
protected:
    BoardPageTest() : ConnectionPageTest(kExecBoard) {}
    // Narrows to the board-to-board record, whose requested-use default the tests ask for.
    QVConnectionTest* board(const char* id) { return dynamic_cast<QVConnectionTest*>(rec(id)); }
};

class PullUpDownPageTest : public ConnectionPageTest {
protected:
    PullUpDownPageTest() : ConnectionPageTest(kExecPullUpDown) {}
};

} // namespace

// Applies the page once for a new application and once for an existing one, since the hidden
// requested use is treated differently: the new record gets the default, the edited one keeps its
// own value.
TEST_F(BoardPageTest, ANewApplicationStoresTheDefaultRequestedUseAndAnEditTheRecordsOwn)
{
    host->createTestConfiguration(QStringLiteral("N1"));
    wizard->newApplication(QStringLiteral("N1"), QString());
    QVConnectionTest* fresh = board("N1");
    ASSERT_NE(fresh, nullptr);
    // The 5 must be gone after applyPage, which puts the default in its place for a new
    // application.
    fresh->requestedUse = 5;
    // Set to true first, so that the false seen after applyPage can only come from storing the
    // page.
    fresh->setContentsUpToDate(true);
    EXPECT_TRUE(wizard->applyPage(QString()));
    EXPECT_EQ(fresh->requestedUse, fresh->getRequestedUseDefault());
    EXPECT_FALSE(fresh->isContentsUpToDate());
    EXPECT_EQ(w<QSpinBox>("MaxDriveSwitches")->text(), "no limit");
    wizard->rejectApplication(QString());

    QVConnectionTest* record = board("B2B1");
    // 7 and 555 belong to settings that this page does not show; they must come through the edit
    // unchanged, while the relaxation time goes from 20 to 42.
    record->requestedUse = 7;
    record->setPullRelaxationTime(555);
    record->setRelaxationTime(20);
    record->setStrictMode(true);
    wizard->modifyApplication(QStringLiteral("B2B1"));
    // Looked up again after modifyApplication, because the edit runs on the record now found under
    // the id, which need not be the earlier object.
    QVConnectionTest* working = board("B2B1");
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(w<QSpinBox>("RelaxationTime")->value(), 20);
    // The box is the reverse of the flag: strict mode true shows it unchecked, and checking it
    // below stores false.
    EXPECT_FALSE(w<QAbstractButton>("StrictMode")->isChecked());
    w<QSpinBox>("RelaxationTime")->setValue(42);
    w<QAbstractButton>("StrictMode")->setChecked(true);
    working->setContentsUpToDate(true);
    EXPECT_TRUE(wizard->applyPage(QString()));
    EXPECT_EQ(working->requestedUse, 7);
    EXPECT_FALSE(working->isContentsUpToDate());
    EXPECT_EQ(working->getRelaxationTime(), 42);
    EXPECT_EQ(working->getPullRelaxationTime(), 555);
    EXPECT_FALSE(working->getStrictMode());

    // The requested-use row stays hidden also when the page is shown.
    page->show();
    EXPECT_FALSE(w<QWidget>("RequestedUse")->isVisible());
    EXPECT_FALSE(w<QWidget>("RequestedUseLabel")->isVisible());
    EXPECT_TRUE(w<QWidget>("RelaxationTime")->isVisible());
    EXPECT_EQ(page->size().expandedTo(QSize(368, 375)), page->size());
    wizard->acceptApplication(QStringLiteral("B2B1"), false);
}

// Both options are stored as true but only one is offered, which separates what the record holds
// from what the page may show and store.
TEST_F(BoardPageTest, OptionsNotOfferedAreUncheckedDisabledAndStoredFalse)
{
    QVConnectionTest* record = board("B2B1");
    record->setAllowedOptions(QVInterconnectBase::AllowSafePatterns);
    record->setAddSafePatterns(true);
    record->setAddAdapterTest(true);
    wizard->modifyApplication(QStringLiteral("B2B1"));
    QVConnectionTest* working = board("B2B1");
    EXPECT_TRUE(w<QAbstractButton>("AddSafePatterns")->isChecked());
    EXPECT_FALSE(w<QAbstractButton>("AddAdapterTest")->isChecked());
    EXPECT_FALSE(w<QWidget>("AddAdapterTest")->isEnabled());
    // A disabled box can still be checked from code; the store must look at the enabled state and
    // save false all the same.
    w<QAbstractButton>("AddAdapterTest")->setChecked(true);
    EXPECT_TRUE(wizard->applyPage(QString()));
    EXPECT_TRUE(working->getAddSafePatterns());
    EXPECT_FALSE(working->getAddAdapterTest());
    // The record counts this call by name, which shows that the page refreshed the availability
    // while it was handled.
    EXPECT_GE(working->operationCount(QStringLiteral("setAvailabilityFlag")), 1);
    wizard->rejectApplication(QString());
}

// This plug-in's RelaxationTime box stands for the pull relaxation time, so the record's ordinary
// relaxation time must stay untouched by the page.
TEST_F(PullUpDownPageTest, RelaxationTimeIsThePullRelaxationTimeAndOptionsNotOfferedStoreFalse)
{
    host->createTestConfiguration(QStringLiteral("N1"));
    wizard->newApplication(QStringLiteral("N1"), QString());
    ASSERT_NE(rec("N1"), nullptr);
    EXPECT_EQ(w<QSpinBox>("RelaxationTime")->value(), rec("N1")->getPullRelaxationTimeDefault());
    EXPECT_EQ(w<QSpinBox>("MaxValueSwitches")->text(), "no limit");
    EXPECT_EQ(w<QSpinBox>("RelaxationTime")->maximum(), 999999999);
    wizard->rejectApplication(QString());
    // Rejecting a new application removes its record, unlike the rejected edit at the end, which
    // brings the old record back.
    EXPECT_EQ(rec("N1"), nullptr);

    QVInterconnectBase* record = rec("Pud1");
    record->setAllowedOptions(QVInterconnectBase::AllowAdapterTest);
    record->setAddSafePatterns(true);
    // Two different numbers, 11 and 250, so that showing or storing the wrong one of the two times
    // is noticed.
    record->setRelaxationTime(11);
    record->setPullRelaxationTime(250);
    record->requestedUse = 3;
    wizard->modifyApplication(QStringLiteral("Pud1"));
    QVInterconnectBase* working = rec("Pud1");
    // The edit works on a separate record, which is what lets rejectApplication go back to the
    // untouched one.
    ASSERT_NE(working, record);
    EXPECT_EQ(w<QSpinBox>("RelaxationTime")->value(), 250);
    EXPECT_FALSE(w<QAbstractButton>("AddSafePatterns")->isChecked());
    EXPECT_FALSE(w<QWidget>("AddSafePatterns")->isEnabled());
    // Zero must be stored as a real value and not be taken for "not set".
    w<QSpinBox>("RelaxationTime")->setValue(0);
    w<QSpinBox>("MaxDriveSwitches")->setValue(4);
    EXPECT_TRUE(wizard->applyPage(QString()));
    EXPECT_EQ(working->getPullRelaxationTime(), 0);
    EXPECT_EQ(working->getRelaxationTime(), 11);
    EXPECT_EQ(working->requestedUse, 3);
    EXPECT_EQ(working->getMaxDriveSwitches(), 4);
    EXPECT_FALSE(working->getAddSafePatterns());
    // This form has no such row at all, where the board-to-board page has one and hides it.
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("RequestedUse")), nullptr);
    EXPECT_EQ(page->size().expandedTo(QSize(296, 366)), page->size());
    wizard->rejectApplication(QString());
    // The very same object is back under the id, not merely an equal one, although the page had
    // been applied before the rejection.
    EXPECT_EQ(rec("Pud1"), record);
}
