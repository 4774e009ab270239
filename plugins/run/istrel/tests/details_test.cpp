// The runner's details dialog over the cresvan stand-in (one source for the SVF and the JEDEC runner):
// the action, the filing of the procedures, Add and Remove, OK and Cancel, and the form itself.
#include <runnertestsupport.h>

#include <yostrelplayerdetailsdlg.h>

#include <QLabel>
#include <QMetaMethod>
#include <QTimer>

using QVBuild::QVYostrelRecord;
using R = QVYostrelRecord;
using Dlg = QVYostrelDetailsDlg;
using Procs = Dlg::ProcList;
using runnertest::writeFile;

namespace {

#ifdef QV_YOSTREL_JEDEC
// The source is built for either runner; this constant picks the plug-in name, the help title and
// the sizes expected below.
constexpr bool kJedec = true;
#else
constexpr bool kJedec = false;
#endif

// Family 11 data with the actions and procedures that the stand-in's table has for family "30", so
// that both runners meet the same data: flags 4 always run (never offered), 2 included, 1 excluded.
const char kFamilySvf[] = "! CRESVAN ACTION Program\n"
                          "! CRESVAN ACTION Verify\n"
                          "! CRESVAN ACTION Erase\n"
                          "! CRESVAN ACTION \"Blank Check\"\n"
                          "! CRESVAN ACTION Read\n"
                          "! CRESVAN PROCEDURE Program Erase e 4\n"
                          "! CRESVAN PROCEDURE Program \"Blank Check\" b 2\n"
                          "! CRESVAN PROCEDURE Program Program p 4\n"
                          "! CRESVAN PROCEDURE Program Verify v 2\n"
                          "! CRESVAN PROCEDURE Program \"Write Protect\" w 1\n"
                          "! CRESVAN PROCEDURE Program \"Read Protect\" s 1\n"
                          "! CRESVAN PROCEDURE Verify Verify v 4\n"
                          "! CRESVAN PROCEDURE Erase Erase e 4\n"
                          "! CRESVAN PROCEDURE Erase \"Blank Check\" b 2\n"
                          "! CRESVAN PROCEDURE \"Blank Check\" \"Blank Check\" b 4\n"
                          "! CRESVAN PROCEDURE Read Read r 4\n";

QStringList texts(const QListWidget* list)
{
    QStringList t;
    for (int i = 0; i < list->count(); ++i)
        t.append(list->item(i)->text());
    return t;
}

// action/proc/symbol of every record.
QStringList records(const Procs& list)
{
    // An empty symbol leaves a trailing slash, as in Program/Verify/, so a lost symbol shows in
    // the comparison.
    QStringList t;
    for (const QVYostrelProc& p : list)
        t.append(p.getAction() + "/" + p.getProc() + "/" + p.getSymbol());
    return t;
}

// The user picks an entry of the combo box.
void choose(QComboBox* combo, const QString& text)
{
    combo->setCurrentIndex(combo->findText(text));
    // Setting the index by code does not emit textActivated, which Qt keeps for a user's choice,
    // so the signal is sent by hand.
    emit combo->textActivated(text);
}

// Hosts one runner plug-in and gives the tests a record whose family data is in place: family 30
// for JEDEC, the SVF file for the other runner.
class DetailsTest : public runnertest::RunnerHostTest {
protected:
    DetailsTest() : RunnerHostTest(kJedec ? "jondak" : "istrel") {}
    void SetUp() override
    {
        RunnerHostTest::SetUp();
        installHook();
        ASSERT_TRUE(writeFile(projectPath + "/prog/a.svf", kFamilySvf));
        application = records_.add(new R(QStringLiteral("App"), nullptr));
        application->yostrelFile = "prog/a.yostrel";
#ifdef QV_YOSTREL_JEDEC
        application->famId = "30";
#else
        application->svfFile = "prog/a.svf";
#endif
    }
    void TearDown() override
    {
        // The records are cleared while the base fixture still stands, in the reverse order of
        // SetUp.
        records_.clear();
        RunnerHostTest::TearDown();
    }
    // Runs the dialog modally and presses button once it shows.
    static int run(Dlg& d, QPushButton* button)
    {
        // exec blocks until the dialog closes, so the click is queued beforehand; the zero timer
        // fires once exec runs its event loop.
        QTimer::singleShot(0, button, &QPushButton::click);
        return d.exec();
    }

    runnertest::OwnedRecords<R> records_;
    R* application = nullptr;
};

TEST_F(DetailsTest, ActionAndFilingByFlags)
{
    // An operation that the family does not offer: the first action is current, and OK hands it back.
    Dlg d(application, "Nope", {}, {});
    // Five ACTION lines give five entries; Nope is not added to them.
    EXPECT_EQ(d.Operation->count(), 5);
    EXPECT_EQ(d.Operation->currentText(), "Program");
    // Program's procedures have the flags 4, 2, 4, 2, 1, 1 in file order: the 2s (Blank Check,
    // Verify) are listed here, the 1s in the excluded list, and the 4s in neither.
    EXPECT_EQ(texts(d.ProceduresIncluded), QStringList({"Blank Check", "Verify"}));
    EXPECT_EQ(texts(d.ProceduresExcluded), QStringList({"Write Protect", "Read Protect"}));
    // Every action's procedures are filed with their symbols; flag 4 alone is never offered.
    EXPECT_EQ(records(d.getIncludedProcedures()),
              QStringList({"Program/Blank Check/b", "Program/Verify/v", "Erase/Blank Check/b"}));
    EXPECT_EQ(records(d.getExcludedProcedures()), QStringList({"Program/Write Protect/w", "Program/Read Protect/s"}));
    EXPECT_EQ(run(d, d.OK), QDialog::Accepted);
    EXPECT_EQ(d.getAction(), "Program");

    // A known operation is made current; the user's choice shows that action's procedures.
    Dlg e(application, "Verify", {}, {});
    EXPECT_EQ(e.getAction(), "Verify");
    // Verify's one procedure has flag 4, so there is nothing to show.
    EXPECT_TRUE(texts(e.ProceduresIncluded).isEmpty());
    choose(e.Operation, "Erase");
    EXPECT_EQ(e.getAction(), "Erase");
    // Erase has two procedures; the one also called Erase has flag 4, which leaves Blank Check.
    EXPECT_EQ(texts(e.ProceduresIncluded), QStringList({"Blank Check"}));
    EXPECT_TRUE(host->helpRegistrations().contains(
        QString(kJedec ? "Application YOSTREL Jedec Runner Plugin" : "Application YOSTREL Svf Runner Plugin") +
        "/Details Dialog"));
}

TEST_F(DetailsTest, MovesAndReopening)
{
    // Lists of an earlier run keep their filing, whatever the flags say: Verify stays excluded.
    const Procs excluded{{"Program", "Verify", "v"}, {"Gone", "Old", "o"}};
    // Flag 2 would include Verify, but the given list has it excluded. Gone is no action of the
    // family; its record is carried along without being shown.
    Dlg d(application, "Program", {}, excluded);
    EXPECT_EQ(texts(d.ProceduresIncluded), QStringList({"Blank Check"}));
    EXPECT_EQ(texts(d.ProceduresExcluded), QStringList({"Verify", "Write Protect", "Read Protect"}));

    // Several selected items move in one step, without a symbol; other actions' records stay.
    d.ProceduresExcluded->item(0)->setSelected(true);
    // Items 0 and 2 are Verify and Read Protect; Write Protect between them must stay.
    d.ProceduresExcluded->item(2)->setSelected(true);
    d.AddProcs->click();
    EXPECT_EQ(texts(d.ProceduresIncluded), QStringList({"Blank Check", "Verify", "Read Protect"}));
    EXPECT_EQ(texts(d.ProceduresExcluded), QStringList({"Write Protect"}));
    // The moved records go to the end, behind Erase's, and end in a bare slash because they have
    // no symbol.
    EXPECT_EQ(records(d.getIncludedProcedures()),
              QStringList({"Program/Blank Check/b", "Erase/Blank Check/b", "Program/Verify/", "Program/Read Protect/"}));
    EXPECT_EQ(records(d.getExcludedProcedures()), QStringList({"Gone/Old/o", "Program/Write Protect/w"}));
    // The three entries shown belong to Program, so Erase's Blank Check must survive the removal
    // although one of them has the same name.
    d.ProceduresIncluded->selectAll();
    d.RemoveProcs->click();
    EXPECT_TRUE(texts(d.ProceduresIncluded).isEmpty());
    EXPECT_EQ(records(d.getIncludedProcedures()), QStringList({"Erase/Blank Check/b"}));

    // Reopened with these lists: nothing is filed twice or moved back.
    Dlg again(application, d.getAction(), d.getIncludedProcedures(), d.getExcludedProcedures());
    // Verify has an empty symbol by now, while the family data says v. Equal lists show that a
    // known procedure is matched without its symbol; otherwise it would be filed a second time.
    EXPECT_EQ(again.getIncludedProcedures(), d.getIncludedProcedures());
    EXPECT_EQ(again.getExcludedProcedures(), d.getExcludedProcedures());
    EXPECT_EQ(texts(again.ProceduresExcluded), texts(d.ProceduresExcluded));
    EXPECT_EQ(run(again, again.Cancel), QDialog::Rejected);
}

TEST_F(DetailsTest, WithoutFamilyData)
{
    // The record reports the failure itself; the dialog stays empty and hands the lists back.
#ifdef QV_YOSTREL_JEDEC
    application->famId.clear();
#else
    application->svfFile.clear();
#endif
    const Procs included{{"Program", "Verify", "v"}};
    Dlg d(application, "Program", included, {});
    EXPECT_EQ(d.Operation->count(), 0);
    EXPECT_EQ(d.ProceduresIncluded->count() + d.ProceduresExcluded->count(), 0);
    EXPECT_EQ(run(d, d.OK), QDialog::Accepted);
    EXPECT_TRUE(d.getAction().isEmpty());
    // The record was not shown in either list, yet it comes back with its symbol.
    EXPECT_EQ(d.getIncludedProcedures(), included);
    EXPECT_TRUE(d.getExcludedProcedures().isEmpty());
}

// Counts the runs of OnOperation.
class CountingDlg : public Dlg {
public:
    using Dlg::Dlg;
    // Counts calls made after construction: while the base constructor runs, a virtual call
    // reaches Dlg's own version, and runs is set to 0 after that.
    void OnOperation() override
    {
        ++runs;
        Dlg::OnOperation();
    }
    using Dlg::initActions;
    int runs = 0;
};

TEST_F(DetailsTest, FillingTheActionsRunsOnOperationOnce)
{
    CountingDlg d(application, "Erase", {}, {});
    // Fills the box again, now with the counter in place. Refilling a combo box can change its
    // current index several times, and that must not run OnOperation more than once.
    d.initActions();
    EXPECT_EQ(d.runs, 1);
    // The action chosen before the refill is current again.
    EXPECT_EQ(d.getAction(), "Erase");
}

#ifndef QV_YOSTREL_JEDEC
TEST_F(DetailsTest, ExecuteSvfIsNoAction)
{
    // Replaces the fixture's file before the dialog is built. For an ordinary action the flags 2
    // and 1 would put one procedure into each list.
    ASSERT_TRUE(writeFile(projectPath + "/prog/a.svf", "! CRESVAN ACTION \"Execute SVF\"\n"
                                                       "! CRESVAN PROCEDURE \"Execute SVF\" Check c 2\n"
                                                       "! CRESVAN PROCEDURE \"Execute SVF\" Trace t 1\n"));
    Dlg d(application, "Execute SVF", {}, {});
    EXPECT_EQ(d.getAction(), "Execute SVF");
    EXPECT_EQ(d.ProceduresIncluded->count() + d.ProceduresExcluded->count(), 0);
    // With nothing to move, the buttons must not create records.
    d.AddProcs->click();
    d.RemoveProcs->click();
    EXPECT_EQ(d.ProceduresIncluded->count() + d.ProceduresExcluded->count(), 0);
    EXPECT_TRUE(d.getIncludedProcedures().isEmpty());
    EXPECT_TRUE(d.getExcludedProcedures().isEmpty());
}
#endif

TEST_F(DetailsTest, TheForm)
{
    Dlg d(application, "Program", {}, {});
    DetailsForm& form = d;
    EXPECT_EQ(form.windowTitle(), "JEDEC Device Details");
    // The form grows beyond these sizes when its minimum size hint is larger, so they are lower
    // bounds.
    EXPECT_GE(form.width(), kJedec ? 348 : 349);
    EXPECT_GE(form.height(), kJedec ? 283 : 268);
    const struct {
        const char* name;
        const char* className;
        QString text;
    } widgets[] = {
        {"buttonGroup11", "QGroupBox", "Programming Operation"},
        {"textLabel1_4", "QLabel", "Action:"},
        {"Operation", "QComboBox", ""},
        {"textLabel6", "QLabel", "Procedures Included:"},
        {"textLabel7", "QLabel", "Procedures Excluded:"},
        {"ProceduresIncluded", "QListWidget", ""},
        {"AddProcs", "QPushButton", "<"},
        {"RemoveProcs", "QPushButton", ">"},
        {"ProceduresExcluded", "QListWidget", ""},
        {"OK", "QPushButton", "OK"},
        {"Cancel", "QPushButton", "Cancel"},
    };
    for (const auto& w : widgets) {
        SCOPED_TRACE(w.name);
        QWidget* child = form.findChild<QWidget*>(w.name);
        ASSERT_NE(child, nullptr);
        EXPECT_STREQ(child->metaObject()->className(), w.className);
        // Stays empty for the combo box and the lists, matching the empty text in their table
        // rows.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(child))
            text = label->text();
        else if (auto* button = qobject_cast<QPushButton*>(child))
            text = button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(child))
            text = group->title();
        EXPECT_EQ(text, w.text);
    }
    // Both lists must be inside the group box; findChildren also looks through nested children.
    EXPECT_EQ(form.buttonGroup11->findChildren<QListWidget*>().size(), 2);
    EXPECT_FALSE(form.Operation->isEditable());
    for (QListWidget* list : {form.ProceduresIncluded, form.ProceduresExcluded})
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    for (QPushButton* b : {form.AddProcs, form.RemoveProcs})
        EXPECT_LE(b->maximumWidth(), 32);
    EXPECT_TRUE(form.OK->isDefault());
    EXPECT_TRUE(QVHost::saveWidgetPng(&d, work.filePath("details.png")));
    // Joined into one string so that a failure prints the faults themselves.
    EXPECT_EQ(QVHost::layoutFaults(&d).join(QLatin1Char('\n')).toStdString(), "");
    // Set to a path, the variable keeps the picture after the run; QFile::copy does not overwrite
    // an existing file.
    if (!qEnvironmentVariableIsEmpty("QV_KEEP_PNG"))
        QFile::copy(work.filePath("details.png"), qEnvironmentVariable("QV_KEEP_PNG"));

    // The slots in their order; the form's own bodies only warn.
    QStringList slotNames;
    const QMetaObject* mo = &DetailsForm::staticMetaObject;
    // methodOffset skips the methods inherited from QDialog, so the list holds the form's own
    // slots in their order of declaration.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Slot)
            slotNames.append(QString::fromLatin1(mo->method(i).name()));
    EXPECT_EQ(slotNames, QStringList({"OnOK", "OnCancel", "OnAddDevices", "OnRemoveDevices", "OnAddProcs",
                                      "OnRemoveProcs", "OnOperation", "OnDevicesIncluded", "languageChange"}));
    // Static because the message handler is a plain function pointer, whose lambda can capture
    // nothing. Cleared because the entries would otherwise remain when the test is repeated in one
    // process.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                warnings.append(text);
        });
    // A bare form, not the runner's dialog, so the base slot bodies run. The first two are reached
    // through clicks; OnDevicesIncluded has no device list to trigger it here and is called
    // directly.
    DetailsForm bare;
    bare.AddProcs->click();
    bare.OK->click();
    bare.OnDevicesIncluded();
    // Put back before the check, so that later messages reach the previous handler again.
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, QStringList({"DetailsForm::OnAddProcs(): Not implemented yet",
                                     "DetailsForm::OnOK(): Not implemented yet",
                                     "DetailsForm::OnDevicesIncluded(): Not implemented yet"}));
}

// The plug-in carries this runner's details form and nothing of the PLD programming plug-ins' form
// of the same name.
TEST(DetailsFormInThePlugin, OwnFormOnly)
{
    QFile plugin(QStringLiteral(QV_BINARY_DIR "/plugins/lib") + (kJedec ? "jondak" : "istrel") + ".so");
    ASSERT_TRUE(plugin.open(QIODevice::ReadOnly));
    const QByteArray bytes = plugin.readAll();
    // The form's texts are compiled in as narrow literals, so they can be found in the file byte
    // for byte. These two checks also keep an empty read from passing the ones below.
    EXPECT_TRUE(bytes.contains("JEDEC Device Details"));
    EXPECT_TRUE(bytes.contains("Procedures Included:"));
    EXPECT_FALSE(bytes.contains("PLD 1532 Device Details"));
    EXPECT_FALSE(bytes.contains("Programmable Devices"));
    // DevicesIncluded would not do as a marker, since the name of this form's own slot
    // OnDevicesIncluded contains it.
    EXPECT_FALSE(bytes.contains("DevicesExcluded"));
}

} // namespace
