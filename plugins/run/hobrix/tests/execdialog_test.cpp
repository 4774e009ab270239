// The 1532 runner's execution dialog and the PLD details dialog, built in the test over a record of
// the ZOLVANE fixture: command lines, settings, operations, the details dialog's lists, the forms.
#include "exectestsupport.h"

#include <appzuvplayer.h>
#include <appzuvplayerexecdlg.h>
#include <pldetailsdlg.h>

#include <QMetaMethod>
#include <QTabWidget>

using namespace hobrix;
using QVBuild::AppZUVPlayer;

namespace {

// Gives each test one record with a ZUV file, a GEN file and a stored instrument, and opens
// execution dialogs over it. The tests set widgets or stored values, then compare the command
// line, the saved values or the lists. Stored values have to be set before open(), because the
// dialog loads them when it is made.
class ExecDialogTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        installHook();
        record = records.add(new AppZUVPlayer(QStringLiteral("Zuv")));
        record->zuvFile = zuv;
        record->genFile = QStringLiteral("board.gen");
        // The devices and actions that the dialogs offer come from this data, so a failure here
        // ends the set-up.
        ASSERT_TRUE(record->readDataFiles());
        // A stored instrument keeps the dialogs from taking the options of a new application,
        // which would add -v2 -h -x to every expected command line.
        record->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("Pld1 [usb:1]"));
    }
    void TearDown() override
    {
        // The dialogs hold a plain pointer to the record, so they go first, then the record, then
        // what the base class set up.
        dialogs.clear();
        records.clear();
        ExecTest::TearDown();
    }
    // Opens a dialog the way a run does: paths first, then the command line that uses them. The
    // dialog lives until TearDown, and its pointer stays valid when the vector grows, because only
    // the owning pointers move.
    AppZUVPlayerExecDlg* open(bool infrastructure = false, QVSettingsMap* settings = nullptr)
    {
        dialogs.emplace_back(std::make_unique<AppZUVPlayerExecDlg>(nullptr, nullptr, nullptr, true, 0, instruments,
                                                                   record, infrastructure, settings));
        AppZUVPlayerExecDlg* d = dialogs.back().get();
        d->setIniFileName(projectPath + "/isc/board.ini");
        // An infrastructure run has no ZUV file on its command line; the operation name takes that
        // place as the quoted last argument.
        d->setProgramPath(infrastructure ? QStringLiteral("infra") : zuv);
        // The trailing "/./" is there on purpose: CommandLines expects workingDir() to return the
        // folder without it.
        d->setWorkDir(projectPath + "/isc/./");
        d->buildCommandLine();
        return d;
    }
    // Returns the texts in list order, so a comparison checks the order of the entries as well as
    // their presence.
    QStringList entries(const QComboBox* combo)
    {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i)
            list.append(combo->itemText(i));
        return list;
    }

    runnertest::OwnedRecords<AppZUVPlayer> records;
    AppZUVPlayer* record = nullptr;
    // Declared after the records, so the dialogs would also be destroyed first if the members were
    // left to their destructors.
    std::vector<std::unique_ptr<AppZUVPlayerExecDlg>> dialogs;
};

// Each case sets widgets, rebuilds the line and compares the whole text, so the order of the
// options and the blanks between them count too.
TEST_F(ExecDialogTest, CommandLines)
{
    const QString F = fakeexecPath();
    // The quotes enclose the option letter together with the path, so a folder name with blanks
    // stays one argument.
    const QString I = " \"-i" + projectPath + "/isc/board.ini\"";
    const QString Z = " \"" + zuv + "\"";
    struct Case {
        const char* name;
        bool infra;
        std::function<void(AppZUVPlayerExecDlg*)> set;
        QString command;
    } cases[] = {
        {"connection file, Status, stop on CRC", false,
         [](AppZUVPlayerExecDlg* d) {
             // The connection file gives a bare -c without its name, Status gives -ss, and the CRC
             // stop alone gives -ec.
             d->setConnectionFile("/p/board.con");
             d->Results->setCurrentText("Status");
             d->StopCRCErr->setChecked(true);
         },
         F + " -M2 -ss -c -ec" + I + Z},
        {"no execution alone", false, [](AppZUVPlayerExecDlg* d) { d->NoExec->setChecked(true); }, F + " -M2 -ee" + I + Z},
        {"all three stops", false,
         [](AppZUVPlayerExecDlg* d) {
             // NoExec alone is -ee and the CRC stop alone is -ec; together they merge into the one
             // option -eec. The third stop stays an option of its own, -s, behind them.
             d->NoExec->setChecked(true);
             d->StopCRCErr->setChecked(true);
             d->StopConcErr->setChecked(true);
         },
         F + " -M2 -eec -s" + I + Z},
        {"verbose, logo, other parameters before the stops", false,
         [](AppZUVPlayerExecDlg* d) {
             // The other parameters are passed on as typed, without quotes, so "-x 1" reaches the
             // program as two arguments.
             d->OverrideVerboseLevel->setChecked(true);
             d->VerboseLevel->setText("3");
             d->NoLogo->setChecked(true);
             d->OtherParams->setText("-x 1");
             d->StopConcErr->setChecked(true);
         },
         F + " -M2 -v3 -h -x 1 -s" + I + Z},
        {"Status and Save Results adds nothing outside infrastructure", false,
         [](AppZUVPlayerExecDlg* d) { d->Results->setCurrentText("Status and Save Results"); }, F + " -M2" + I + Z},
        // Infrastructure: no -i, -e or -s; -nf only here; the quoted operation last.
        {"infrastructure", true,
         [](AppZUVPlayerExecDlg* d) {
             d->UsePrecompiled->setChecked(true);
             d->StopCRCErr->setChecked(true);
             d->StopConcErr->setChecked(true);
             // The same choice that adds nothing to an application run gives -sd here.
             d->Results->setCurrentText("Status and Save Results");
         },
         F + " -M2 -sd -nf \"infra\""},
        {"infrastructure operation", true, [](AppZUVPlayerExecDlg* d) { d->InfraOperation->setCurrentText("capture"); },
         F + " -M2 \"capture\""},
        {"Report adds nothing", true, [](AppZUVPlayerExecDlg* d) { d->Results->setCurrentText("Report"); },
         F + " -M2 \"infra\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so that no widget keeps a value from the case before.
        AppZUVPlayerExecDlg* d = open(c.infra);
        c.set(d);
        // open() has already built a line from the loaded values. Building again here makes the
        // check independent of which widget changes rebuild the line by themselves.
        d->buildCommandLine();
        EXPECT_EQ(d->commandText(), c.command);
        EXPECT_EQ(d->workingDir(), projectPath + "/isc");
    }
    // The executable keys.
    const QString calls = host->calls().join('\n');
    // The host logs its calls over all cases, so the keys are checked after the loop: an
    // application run asks for ExecIsp, an infrastructure run for ExecIce and ExecYostrel with its
    // operation.
    EXPECT_TRUE(calls.contains("executable(1,ExecIsp,)")) << calls.toStdString();
    EXPECT_TRUE(calls.contains("executable(1,ExecIce,ExecYostrel,capture)")) << calls.toStdString();
}

TEST_F(ExecDialogTest, DiagnosticsAndPageOptionsAndRefusedNames)
{
    // Diagnostics are offered in infrastructure mode when the record offers them there; first entry.
    QVRecordScript script;
    script.infraBsd = true;
    record->setScript(script);
    AppZUVPlayerExecDlg* infra = open(true);
    EXPECT_EQ(entries(infra->Results),
              QStringList({"Diagnostics", "Diagnostics on Fail", "Report", "Status", "Status and Save Results"}));
    // The first entry, "Diagnostics", is the current one and gives -sd.
    EXPECT_EQ(infra->commandText(), fakeexecPath() + " -M2 -sd \"infra\"");
    AppZUVPlayerExecDlg* app = open(false);
    // The record still carries the same script, so the missing diagnostics entries are due to the
    // application mode alone.
    EXPECT_EQ(entries(app->Results), QStringList({"Report", "Status", "Status and Save Results"}));

    // Option page texts come after the other parameters, before the stops.
    host->setOptionPageText(0, " -t5");
    AppZUVPlayerExecDlg* paged = open(false);
    paged->OtherParams->setText("-x");
    paged->NoExec->setChecked(true);
    paged->buildCommandLine();
    // The page text " -t5" brings its own leading blank, and the expected line has just one blank
    // in front of -t5.
    EXPECT_TRUE(paged->commandText().startsWith(fakeexecPath() + " -M2 -x -t5 -ee \"-i")) << paged->commandText().toStdString();

    // A file name with a double quote would add arguments: refused, nothing to start.
    prompter.clear();
    // Earlier messages were cleared, so the single caption counted below belongs to this refusal.
    // The empty command text is the sign that there is nothing to run.
    paged->setProgramPath("/p/a\"b.zuv");
    paged->buildCommandLine();
    EXPECT_TRUE(paged->commandText().isEmpty());
    ASSERT_EQ(prompter.captions().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].contains("a\"b.zuv"));
}

// Runs the same round trip twice, first with the record as the store and then with a settings map.
// The two passes use different other parameters, -q and -m, so a value written to the wrong store
// shows up at the end.
TEST_F(ExecDialogTest, SaveThenLoadRestoresTheSettings)
{
    QVSettingsMap map;
    for (QVSettingsMap* settings : {static_cast<QVSettingsMap*>(nullptr), &map}) {
        SCOPED_TRACE(settings ? "settings map" : "record");
        // The map takes the record's place as the source of the settings, so it needs an
        // instrument entry of its own.
        if (settings)
            map.insert("InstrumentName", "Pld1 [usb:1]");
        AppZUVPlayerExecDlg* d = open(false, settings);
        // Without stored parts every device of the ZUV file is included.
        EXPECT_EQ(d->includedParts(), QStringList({"U1", "U2"}));
        const QString other = settings ? QStringLiteral("-m") : QStringLiteral("-q");
        d->OtherParams->setText(other);
        d->NoLogo->setChecked(true);
        d->StopConcErr->setChecked(true);
        d->Results->setCurrentText("Status");
        d->Operation->setCurrentText("read()");
        d->save();
        // Takes a copy of whichever store this pass uses, so that the state after the first save
        // can be compared with the state after the second.
        auto saved = [&] {
            QMap<QString, QString> values;
            for (const QString& key : record->execParamKeys())
                values.insert(key, record->execParamValue(key));
            return settings ? map : values;
        };
        const QMap<QString, QString> first = saved();
        // Presence is tested by key, because value() returns an empty text for a missing key as
        // well as for an empty entry. Lists are stored as a count and numbered entries: the two
        // devices U1 and U2 give PartsIncluded, Part0 and Part1.
        for (const char* key : {"InstrumentName", "OtherParams", "Flags", "VerboseLevel", "Show", "InfraOperation",
                                "PldOperation", "SeqOperation", "PartsIncluded", "Part0", "Part1", "Action",
                                "ProcsIncluded", "ProcsExcluded", "StopCRCErr", "NoExec", "StopConcErr", "ZUVBaseName"})
            EXPECT_TRUE(first.contains(key)) << key;
        EXPECT_EQ(first.value("ZUVBaseName"), "board");
        EXPECT_EQ(first.value("Action"), "read()");
        EXPECT_EQ(first.value("StopConcErr"), "yes");

        AppZUVPlayerExecDlg* again = open(false, settings);
        EXPECT_EQ(again->OtherParams->text(), other);
        EXPECT_TRUE(again->NoLogo->isChecked());
        EXPECT_TRUE(again->StopConcErr->isChecked());
        EXPECT_EQ(again->Results->currentText(), "Status");
        EXPECT_EQ(again->Operation->currentText(), "read()");
        // Saving a freshly loaded dialog must give the same entries again; a difference would mean
        // that loading drops or changes a setting.
        again->save();
        EXPECT_EQ(saved(), first);
        // A settings map keeps the values: the record's stay as they were.
        EXPECT_EQ(record->execParamValue("OtherParams"), "-q");
    }
}

// Each block changes stored values and opens a new dialog to load them. Values from earlier blocks
// stay in the record unless they are overwritten, so the order of the blocks matters.
TEST_F(ExecDialogTest, LoadRules)
{
    // "PldOperation" without "SeqOperation" loads an empty operation.
    record->setExecParamValue("PldOperation", "read");
    // This value shows that the load ran on past the incomplete operation; the last block uses it
    // the other way round.
    record->setExecParamValue("OtherParams", "-o");
    AppZUVPlayerExecDlg* d = open();
    EXPECT_EQ(entries(d->Operation), QStringList({"program()", "program(noverify)", "read()"}));
    EXPECT_EQ(d->Operation->currentText(), "program()");
    EXPECT_EQ(d->OtherParams->text(), "-o");

    // A stored action that is gone gives "program()"; a stored operation matching the start of an
    // action (case ignored) renames the current entry.
    record->setExecParamValue("Action", "erase()");
    record->setExecParamValue("SeqOperation", "READ");
    d = open();
    // "erase()" is not offered, so "program()" at index 0 is current. "READ" matches the start of
    // "read()", but it is the current entry that takes the text, and "read()" stays at index 2.
    EXPECT_EQ(entries(d->Operation), QStringList({"READ", "program(noverify)", "read()"}));

    // Damaged counts stop at the first missing entry.
    record->setExecParamValue("SeqOperation", "");
    // The count claims two billion parts but only Part0 exists, so loading must end at the missing
    // Part1. U2 is stored because the default, all devices, would be U1 and U2.
    record->setExecParamValue("PartsIncluded", "2000000000");
    record->setExecParamValue("Part0", "U2");
    record->setExecParamValue("ProcsIncluded", "2000000000");
    record->setExecParamValue("ProcIn0Action", "program()");
    record->setExecParamValue("ProcIn0Proc", "proc_x()");
    d = open();
    EXPECT_EQ(d->includedParts(), QStringList({"U2"}));
    EXPECT_TRUE(d->includedProcs().contains("program()", "proc_x()"));

    // An instrument the host does not know as a PLD programmer stops the load.
    record->setExecParamValue("InstrumentName", "Tester1");
    d = open();
    // The record still holds "-o", so an empty field proves that the load stopped before it
    // reached the other parameters.
    EXPECT_TRUE(d->OtherParams->text().isEmpty());
}

// Clearing the instrument that SetUp stored makes the dialog treat the application as new and fill
// in its default options.
TEST_F(ExecDialogTest, DefaultOptionsOfANewApplication)
{
    record->setExecParamValue("InstrumentName", "");
    AppZUVPlayerExecDlg* d = open();
    EXPECT_TRUE(d->NoLogo->isChecked());
    EXPECT_TRUE(d->OverrideVerboseLevel->isChecked());
    EXPECT_EQ(d->VerboseLevel->text(), "2");
    EXPECT_EQ(d->OtherParams->text(), "-x");
    // The defaults keep the usual order: verbose level 2 gives -v2, the suppressed logo -h, then
    // the other parameters.
    EXPECT_TRUE(d->commandText().startsWith(fakeexecPath() + " -M2 -v2 -h -x \"-i")) << d->commandText().toStdString();
}

TEST_F(ExecDialogTest, WidgetTreeAndPng)
{
    EXPECT_EQ(appZUVPlayerexecform().windowTitle(), "Execute ZUV Runner Application: testapp1");
    AppZUVPlayerExecDlg* d = open();
    EXPECT_EQ(d->objectName(), "appZUVPlayerexecform");
    EXPECT_GE(d->width(), 612);
    EXPECT_FALSE(d->Properties->isEnabled());
    EXPECT_FALSE(d->btnReset->isEnabled());
    EXPECT_TRUE(d->Command->isReadOnly());
    EXPECT_FALSE(d->UsePrecompiled->isEnabled());
    EXPECT_EQ(d->GangMode->count(), 15);
    EXPECT_EQ(d->GangMode->itemText(14), "1234");
    EXPECT_EQ(entries(d->InfraOperation), QStringList({"infra", "capture", "ident", "trst", "bsreg"}));
    EXPECT_EQ(d->Instrument->count(), 2);
    QStringList tabs;
    for (int i = 0; i < d->InstrumentOptions->count(); ++i)
        tabs.append(d->InstrumentOptions->tabText(i));
    // Only the two ends and one absent name are checked, so the tabs between them may vary.
    EXPECT_EQ(tabs.first(), "Application");
    EXPECT_EQ(tabs.last(), "I/O Pins");
    EXPECT_FALSE(tabs.contains("Controller"));
    // Pld1 offers parallel I/O but the pod block's bit 28 decides as well.
    EXPECT_EQ(d->InstrumentOptions->isTabEnabled(d->InstrumentOptions->count() - 1), d->headerFlag28());
    EXPECT_EQ(d->Details->text(), "PLD Program Details ...");
    const QString png = work.filePath("exec.png");
    EXPECT_TRUE(QVHost::saveWidgetPng(d, png));
    // The picture only has to exist and hold data; its look is not compared.
    EXPECT_GT(QFileInfo(png).size(), 0);
    // Comparing the joined text instead of a count prints the faults themselves when the check
    // fails.
    EXPECT_EQ(QVHost::layoutFaults(d).join(QLatin1Char('\n')).toStdString(), "");
    // Slots in the form's order, from OnOK to OnInfraOperation.
    const QMetaObject* form = &appZUVPlayerexecform::staticMetaObject;
    QStringList slotNames;
    // Starting at methodOffset() leaves out inherited methods, so the positions count the form's
    // own slots in declaration order. A slot inserted before OnDetails would move it from 17 to 18
    // and fail the test.
    for (int i = form->methodOffset(); i < form->methodCount(); ++i)
        if (form->method(i).methodType() == QMetaMethod::Slot)
            slotNames.append(QString::fromLatin1(form->method(i).name()));
    EXPECT_EQ(slotNames.first(), "OnOK");
    EXPECT_EQ(slotNames.indexOf("OnDetails"), 17);
    EXPECT_EQ(slotNames.indexOf("OnInfraOperation"), 46);
}

// ---- PLD details dialog ----------------------------------------------------------------------

// Devices A and B; any set of devices offers "program()" and "read()", none offers nothing.
class ScriptedSource : public QVPldDeviceSource {
public:
    QStringList getDeviceList() const override { return {"A", "B"}; }
    bool getActionList(const QStringList& devices, QStringList& actions) override
    {
        // Notes each question as one text: devices A and B become "A,B", and no devices become an
        // empty text.
        asked.append(devices.join(','));
        actions = devices.isEmpty() ? QStringList() : QStringList({"program()", "read()"});
        return true;
    }
    bool getActionProcedureList(const QString& action, QVPldProgramOptionList& procedures) override
    {
        // Cleared first, so an action not listed here returns an empty list instead of the
        // caller's old entries.
        procedures.clear();
        // The last number is the procedure's type, and the digit in each name repeats it, so an
        // expected list shows by name which types went where.
        if (action == "program()")
            procedures = {{"p2", "", 2}, {"p1", "", 1}, {"p4", "", 4}};
        else if (action == "read()")
            procedures = {{"r2", "", 2}};
        return true;
    }
    QStringList asked;
};

QStringList texts(const QListWidget* list)
{
    QStringList t;
    for (int i = 0; i < list->count(); ++i)
        t.append(list->item(i)->text());
    return t;
}

// The same fixture under a second name, which groups the details tests and still lets them open an
// execution dialog.
class DetailsTest : public ExecDialogTest {};

TEST_F(DetailsTest, ListsAndMoves)
{
    ScriptedSource source;
    // An unknown included device is kept but never shown or asked; a stored action that is not
    // offered is replaced by the first.
    ZUVPlayerDetailsDlg d(&source, {"A", "Z"}, "erase()", {}, {}, "Application ZUV Runner Plugin");
    EXPECT_EQ(texts(d.DevicesIncluded), QStringList({"A"}));
    EXPECT_EQ(texts(d.DevicesExcluded), QStringList({"B"}));
    // Z is unknown and B is not included, so A is the only device the source is asked about.
    EXPECT_EQ(source.asked.last(), "A");
    EXPECT_EQ(d.action(), "program()");
    // Type 2 included, 1 excluded, 4 never offered; every action filed.
    EXPECT_EQ(texts(d.ProceduresIncluded), QStringList({"p2"}));
    EXPECT_EQ(texts(d.ProceduresExcluded), QStringList({"p1"}));
    // r2 is filed although "read()" has not been shown yet: the dialog files the procedures of all
    // actions when it opens. p4 appears in neither list.
    EXPECT_EQ(d.includedProcs(), ProcList({{"program()", "p2"}, {"read()", "r2"}}));
    EXPECT_EQ(d.excludedProcs(), ProcList({{"program()", "p1"}}));

    // A move files the procedure under the action shown.
    d.ProceduresExcluded->item(0)->setSelected(true);
    d.AddProcs->click();
    // The moved procedure goes to the end of the list, not to a sorted place.
    EXPECT_EQ(texts(d.ProceduresIncluded), QStringList({"p2", "p1"}));
    EXPECT_TRUE(d.excludedProcs().isEmpty());
    d.Operation->setCurrentText("read()");
    EXPECT_EQ(d.action(), "read()");
    // After the change of action the lists show the procedures of "read()", so item 0 is now r2.
    d.ProceduresIncluded->item(0)->setSelected(true);
    d.RemoveProcs->click();
    // Only r2 is left as excluded, because p1 was moved to the included list before.
    EXPECT_EQ(d.excludedProcs(), ProcList({{"read()", "r2"}}));

    // Reopening with the returned lists adds nothing twice and keeps the choices.
    ZUVPlayerDetailsDlg again(&source, d.includedDevices(), d.action(), d.includedProcs(), d.excludedProcs(), "m");
    // The hidden device Z survives the round trip, so a device missing from the ZUV file is not
    // lost by opening the dialog.
    EXPECT_EQ(again.includedDevices(), QStringList({"A", "Z"}));
    EXPECT_EQ(again.includedProcs(), d.includedProcs());
    EXPECT_EQ(again.excludedProcs(), d.excludedProcs());
    EXPECT_EQ(again.action(), "read()");

    // Devices: add B, then remove everything; with none included there is no action.
    again.DevicesExcluded->item(0)->setSelected(true);
    again.AddDevices->click();
    EXPECT_EQ(texts(again.DevicesIncluded), QStringList({"A", "B"}));
    again.DevicesIncluded->selectAll();
    // With all included devices selected the Remove button goes off, and it comes back once one of
    // them is deselected. A user thus cannot remove the last device.
    EXPECT_FALSE(again.RemoveDevices->isEnabled());
    again.DevicesIncluded->item(0)->setSelected(false);
    EXPECT_TRUE(again.RemoveDevices->isEnabled());
    again.DevicesIncluded->selectAll();
    // Switched on by hand to reach the state without devices, which the button otherwise prevents.
    again.RemoveDevices->setEnabled(true);
    again.RemoveDevices->click();
    EXPECT_TRUE(texts(again.DevicesIncluded).isEmpty());
    // Removal takes only the devices shown, so Z stays in the result.
    EXPECT_EQ(again.includedDevices(), QStringList({"Z"}));
    // The source is asked even for an empty set; it then offers no action, which empties the
    // operation list and the current action.
    EXPECT_EQ(source.asked.last(), "");
    EXPECT_EQ(again.Operation->count(), 0);
    EXPECT_TRUE(again.action().isEmpty());
}

TEST_F(DetailsTest, FormTreeAndStubs)
{
    DetailsForm form;
    EXPECT_EQ(form.windowTitle(), "PLD 1532 Device Details");
    EXPECT_GE(form.width(), 349);
    EXPECT_GE(form.height(), 474);
    for (QPushButton* b : {form.AddDevices, form.RemoveDevices, form.AddProcs, form.RemoveProcs})
        EXPECT_LE(b->maximumWidth(), 32);
    EXPECT_EQ(form.DevicesIncluded->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(form.OK->isDefault());
    EXPECT_TRUE(QVHost::saveWidgetPng(&form, work.filePath("details.png")));
    EXPECT_EQ(QVHost::layoutFaults(&form).join(QLatin1Char('\n')).toStdString(), "");
    QStringList slotNames;
    const QMetaObject* mo = &DetailsForm::staticMetaObject;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Slot)
            slotNames.append(QString::fromLatin1(mo->method(i).name()));
    // The comparison is exact and in declaration order, so a slot added to the form or moved
    // within it has to be changed here as well.
    EXPECT_EQ(slotNames, QStringList({"OnOK", "OnCancel", "OnAddDevices", "OnRemoveDevices", "OnAddProcs", "OnRemoveProcs",
                                  "OnOperation", "OnDevicesIncluded", "languageChange"}));
}

TEST_F(DetailsTest, OnDetailsTakesTheValuesBackOnlyOnOk)
{
    AppZUVPlayerExecDlg* d = open();
    const ProcList included = d->includedProcs();
    // Cancel: nothing changes.
    answerNextDialog(0, [](QDialog* details) {
        auto* form = qobject_cast<DetailsForm*>(details);
        form->DevicesIncluded->selectAll();
        form->RemoveDevices->click();
    });
    // The click opens the details dialog and the next check needs it closed, so the answer has to
    // be set before the click. The result 0 stands for Cancel and 1 for OK, as in QDialog.
    d->Details->click();
    EXPECT_EQ(d->includedParts(), QStringList({"U1", "U2"}));
    // OK with U1 removed and read() chosen.
    answerNextDialog(1, [](QDialog* details) {
        auto* form = qobject_cast<DetailsForm*>(details);
        form->DevicesIncluded->item(0)->setSelected(true);
        form->RemoveDevices->click();
        form->Operation->setCurrentText("read()");
    });
    d->Details->click();
    // Item 0 was U1, so U2 remains.
    EXPECT_EQ(d->includedParts(), QStringList({"U2"}));
    EXPECT_EQ(d->action(), "read()");
    EXPECT_EQ(d->Operation->currentText(), "read()");
    // The procedures of every action were filed on the way.
    EXPECT_TRUE(d->includedProcs().contains("program()", "proc_erase()"));
    EXPECT_TRUE(d->excludedProcs().contains("program()", "proc_blank_check()"));
    // The dialog files procedures for every action, so after OK the list may be longer than before
    // but not shorter.
    EXPECT_GE(d->includedProcs().size(), included.size());
}

} // namespace
