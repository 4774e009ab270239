// The IEEE 1532 program plug-in's execution dialog, its form and the details dialog, built in the
// test over the application "Isc": command lines, settings, operations, devices and procedures.
#include "exectestsupport.h"

#include <appiscprogramexecdlg.h>
#include <iscprogramdetailsdlg.h>

#include <QImage>
#include <QPushButton>
#include <QTabWidget>

using namespace lomrith;

namespace {

// Each test builds its dialogs over the one record "Isc". Whatever a dialog saves there, or a test
// sets there, is what the next open() loads, so the order of steps within a test matters.
class ExecDialogTest : public ExecTest {
protected:
    void SetUp() override
    {
        // The base fixture loads the project that holds "Isc"; the record can only be looked up
        // after it.
        ExecTest::SetUp();
        installHook();
        isc = dynamic_cast<QVPldProgramIsc*>(host->record("Isc"));
        ASSERT_NE(isc, nullptr);
        // With an instrument name the record counts as already configured, so a dialog starts
        // without the instrument's default options. DefaultOptionsOfANewApplication empties the
        // name again to get them.
        isc->setExecParamValue("InstrumentName", "Pld1 [usb:1]");
    }
    void TearDown() override
    {
        // The dialogs hold raw pointers to the record and the fixture's instruments, so they go
        // before the base class takes those down.
        dialogs.clear();
        ExecTest::TearDown();
    }
    // A dialog as a run fills it: program file "sub/Isc.zuv" (or "infra"), run description "Isc.ini".
    AppISCProgramExecDlg* open(bool infrastructure = false, QVSettingsMap* settings = nullptr,
                               QViApplication* application = nullptr)
    {
        // The vector owns each dialog through a unique_ptr, so the raw pointer handed out stays
        // valid when later calls make the vector grow; it ends with TearDown().
        dialogs.emplace_back(std::make_unique<AppISCProgramExecDlg>(
            nullptr, nullptr, nullptr, true, 0, instruments, application ? application : isc, infrastructure, settings));
        AppISCProgramExecDlg* d = dialogs.back().get();
        d->setProjectPath(projectPath);
        d->setTestConfigId("Isc");
        d->setApplicationId("Isc");
        d->setProgramFileName(infrastructure ? QStringLiteral("infra") : QStringLiteral("sub/Isc.zuv"));
        d->iniFileName = "Isc.ini";
        // This first build comes after the names are set, since they all enter the command or its
        // folder. It also gives the text against which a later manual edit is noticed.
        d->buildCommandLine();
        return d;
    }

    // Not owned: the record belongs to the loaded project.
    QVPldProgramIsc* isc = nullptr;
    std::vector<std::unique_ptr<AppISCProgramExecDlg>> dialogs;
};

TEST_F(ExecDialogTest, CommandLines)
{
    const QString F = fakeexecPath();
    const QString I = " \"-iIsc.ini\"";
    const QString Z = " \"Isc.zuv\"";
    // One row per command line: set changes the controls of a freshly opened dialog, and command
    // is the exact text expected, so the order of the options is checked too.
    struct Case {
        const char* name;
        bool infra;
        std::function<void(AppISCProgramExecDlg*)> set;
        QString command;
    } cases[] = {
        {"defaults: -c always, the file cut after its last slash", false, [](AppISCProgramExecDlg*) {},
         F + " -M2 -c" + I + Z},
        {"every option in its place", false,
         [](AppISCProgramExecDlg* d) {
             d->Results->setCurrentText("Status");
             d->OverrideVerboseLevel->setChecked(true);
             d->VerboseLevel->setText("3");
             d->NoLogo->setChecked(true);
             d->OtherParams->setText("-x 1");
             d->NoExec->setChecked(true);
             // NoExec and StopCRCErr share one switch: the CRC stop alone gives -ec, both together
             // give -eec. StopConcErr is a switch of its own, -s.
             d->StopCRCErr->setChecked(true);
             d->StopConcErr->setChecked(true);
         },
         F + " -M2 -ss -c -v3 -h -x 1 -eec -s" + I + Z},
        {"CRC stop alone", false, [](AppISCProgramExecDlg* d) { d->StopCRCErr->setChecked(true); },
         F + " -M2 -c -ec" + I + Z},
        {"Status and Save Results and a disabled UsePrecompiled add nothing", false,
         [](AppISCProgramExecDlg* d) {
             d->Results->setCurrentText("Status and Save Results");
             d->UsePrecompiled->setChecked(true);
         },
         F + " -M2 -c" + I + Z},
        {"infrastructure: -nf, no -e, -s or -i, the operation last", true,
         [](AppISCProgramExecDlg* d) {
             d->Results->setCurrentText("Status and Save Results");
             // Unlike in the case before, the box is enabled in infrastructure mode, so checking
             // it adds -nf.
             d->UsePrecompiled->setChecked(true);
             d->NoExec->setChecked(true);
             d->StopConcErr->setChecked(true);
         },
         F + " -M2 -sd -c -nf \"infra\""},
        {"infrastructure operation, Report", true,
         [](AppISCProgramExecDlg* d) {
             d->Results->setCurrentText("Report");
             // The chosen operation takes the place of "infra" as the last argument, and with
             // UsePrecompiled left unchecked there is no -nf.
             d->InfraOperation->setCurrentText("capture");
         },
         F + " -M2 -c \"capture\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A dialog of its own for each case, so that no control keeps a setting from the case
        // before.
        AppISCProgramExecDlg* d = open(c.infra);
        c.set(d);
        // Some controls rebuild the command when they change; the explicit call makes the result
        // independent of which ones do.
        d->buildCommandLine();
        EXPECT_EQ(d->commandText(), c.command);
        EXPECT_EQ(d->workingDir(), projectPath + "/Isc");
    }
    // The host's log gathers the calls of all the cases, so it is read once after the loop. Device
    // runs ask for the executable under "ExecIsp", infrastructure runs under "ExecIce" with the
    // operation passed along.
    const QString calls = host->calls().join('\n');
    EXPECT_TRUE(calls.contains("executable(1,ExecIsp,)")) << calls.toStdString();
    EXPECT_TRUE(calls.contains("executable(1,ExecIce,ExecYostrel,capture)")) << calls.toStdString();

    // Diagnostics when the record offers them; the host's option texts before the stops.
    QVRecordScript script;
    // The script is set before open(), because the new dialog's result list depends on it.
    script.bsd = true;
    isc->setScript(script);
    host->setOptionPageText(0, " -t5");
    AppISCProgramExecDlg* d = open();
    EXPECT_EQ(entries(d->Results),
              QStringList({"Diagnostics", "Diagnostics on Fail", "Report", "Status", "Status and Save Results"}));
    d->StopConcErr->setChecked(true);
    d->buildCommandLine();
    // No result was chosen here: "Diagnostics" is first in the list and so current, which gives
    // -sd. The host's text -t5 lands between -c and the stop switch -s.
    EXPECT_EQ(d->commandText(), F + " -M2 -sd -c -t5 -s" + I + Z);
}

TEST_F(ExecDialogTest, FolderNamesQuotesAndManualEdits)
{
    // The working folder, where generation put the application's files, only from an id that is
    // one folder name.
    for (const QString& id : {QString(), QString("."), QString(".."), QString("a/b"), QString("a\\b"),
                              QString("a") + QChar(0) + "b"}) {
        SCOPED_TRACE(id.toStdString());
        // Null means no folder at all. Joined to the project path, these ids would name the
        // project folder itself, its parent or a nested path instead of one folder below it.
        EXPECT_TRUE(AppISCProgramExecDlg::applicationFolder("/p", id).isNull());
    }
    EXPECT_EQ(AppISCProgramExecDlg::applicationFolder("/p", "A"), "/p/A");
    AppISCProgramExecDlg* d = open();
    d->setApplicationId("..");
    d->buildCommandLine();
    // open() had already built the command with the valid id "Isc", so this also shows that a
    // rebuild drops the earlier folder instead of keeping it.
    EXPECT_TRUE(d->workingDir().isEmpty());

    // A program file or run description holding a double quote empties the command.
    for (const char* which : {"program", "ini"}) {
        SCOPED_TRACE(which);
        // The first round leaves its message behind; without clearing, the second would find two
        // captions.
        prompter.clear();
        AppISCProgramExecDlg* q = open();
        if (QByteArray(which) == "program")
            q->setProgramFileName("a\"b.zuv");
        else
            q->iniFileName = "a\"b.ini";
        // Both names are put between double quotes in the command, so a quote inside one would end
        // its argument early. The build reports the name and leaves no command to run.
        q->buildCommandLine();
        EXPECT_TRUE(q->commandText().isEmpty());
        ASSERT_EQ(prompter.captions(), QStringList({"PLD 1532 Program"}));
        EXPECT_TRUE(prompter.texts()[0].contains("a\"b.")) << prompter.texts()[0].toStdString();
    }

    // A command edited since it was built: No keeps it, Yes rebuilds.
    prompter.clear();
    AppISCProgramExecDlg* e = open();
    const QString built = e->commandText();
    // The box is read-only for the user, but setPlainText() still changes it, which makes the text
    // differ from the one last built.
    e->Command->setPlainText("edited");
    // The answer is queued before the box is checked, because the question comes up inside
    // setChecked(), when the change triggers a rebuild.
    prompter.answerButton(QVPrompter::No);
    e->NoLogo->setChecked(true);
    EXPECT_EQ(e->commandText(), "edited");
    EXPECT_EQ(prompter.texts(), QStringList({"Manual commandline modifications will be lost, proceed?"}));
    prompter.answerButton(QVPrompter::Yes);
    e->buildCommandLine();
    // Answering No kept the edited text but did not undo the check mark, so the rebuild now brings
    // in -h for NoLogo.
    EXPECT_EQ(e->commandText(), QString(built).replace(" -c", " -c -h"));
}

TEST_F(ExecDialogTest, AFreshApplicationIncludesEveryPartAndItsActions)
{
    AppISCProgramExecDlg* d = open();
    // The record stores no parts yet, and then all four parts of the application count as
    // included.
    EXPECT_EQ(d->includedDevices(), QStringList({"B1:U1", "B1:U2", "B1:U3", "B1:U4"}));
    // U3 has no IEEE 1532 data: no name of its own.
    EXPECT_EQ(d->devices(), QStringList({"U1", "U2", "U4"}));
    // The list joins the actions of the included devices without repeats, in device order. U1
    // gives the first three; erase() comes last because only U4, of the second family, has it.
    EXPECT_EQ(entries(d->Operation), QStringList({"program()", "program(noverify)", "read()", "erase()"}));
    EXPECT_EQ(d->action(), "program()");
    d->OnOK();
    // Parts are stored as a count and keys numbered from 0, so four parts end at "Part3".
    EXPECT_EQ(isc->execParamValue("PartsIncluded"), "4");
    EXPECT_EQ(isc->execParamValue("Part0"), "B1:U1");
    EXPECT_EQ(isc->execParamValue("Part3"), "B1:U4");

    // A stored action that the devices no longer offer falls back to program().
    isc->setExecParamValue("PartsIncluded", "1");
    isc->setExecParamValue("Part0", "B1:U1");
    isc->setExecParamValue("Action", "erase()");
    // The stored operation is emptied as well, so that "Action" alone asks for one.
    isc->setExecParamValue("PldOperation", "");
    d = open();
    // U1 is now the only device and its family has no erase(), so the stored action matches
    // nothing on offer.
    EXPECT_EQ(entries(d->Operation), QStringList({"program()", "program(noverify)", "read()"}));
    EXPECT_EQ(d->action(), "program()");
    EXPECT_EQ(d->devices(), QStringList({"U1"}));
}

TEST_F(ExecDialogTest, SaveThenLoadRestoresEveryKey)
{
    QVSettingsMap map;
    // The same round trip runs twice: without a settings map the dialog keeps its values in the
    // record, with one it keeps them in the map.
    for (QVSettingsMap* settings : {static_cast<QVSettingsMap*>(nullptr), &map}) {
        SCOPED_TRACE(settings ? "settings map" : "record");
        if (settings)
            map.insert("InstrumentName", "Pld1 [usb:1]");
        AppISCProgramExecDlg* d = open(false, settings);
        d->OtherParams->setText(settings ? "-m" : "-q");
        d->NoLogo->setChecked(true);
        d->OverrideVerboseLevel->setChecked(true);
        d->VerboseLevel->setText("5");
        d->StopConcErr->setChecked(true);
        d->NoExec->setChecked(true);
        d->Results->setCurrentText("Status");
        d->InfraOperation->setCurrentText("ident");
        d->Operation->setCurrentText("read()");
        d->save();
        // Reads the store anew at each call, so the same lambda serves after the first and the
        // second save.
        auto saved = [&] { return settings ? map : params("Isc"); };
        // Kept as a copy, which the second save cannot change.
        const QMap<QString, QString> first = saved();
        for (const char* key : {"InstrumentName", "OtherParams", "VerboseLevel", "Flags", "Show", "InfraOperation",
                                "PldOperation", "SeqOperation", "PartsIncluded", "Part0", "Action", "ProcsIncluded",
                                "ProcsExcluded", "StopCRCErr", "NoExec", "StopConcErr", "ZUVBaseName"})
            EXPECT_TRUE(first.contains(key)) << key;
        // Only the base name is stored: "sub/Isc.zuv" loses both folder and extension.
        EXPECT_EQ(first.value("ZUVBaseName"), "Isc");
        EXPECT_EQ(first.value("Action"), "read()");
        // Bits 18 and 19 must both be set. Comparing with the whole mask, instead of testing for
        // non-zero, also catches the case where only one is.
        EXPECT_EQ(first.value("Flags").toUInt() & 0xC0000u, 0xC0000u);

        AppISCProgramExecDlg* again = open(false, settings);
        EXPECT_EQ(again->OtherParams->text(), settings ? "-m" : "-q");
        EXPECT_TRUE(again->NoLogo->isChecked());
        EXPECT_EQ(again->VerboseLevel->text(), "5");
        EXPECT_TRUE(again->StopConcErr->isChecked());
        EXPECT_TRUE(again->NoExec->isChecked());
        EXPECT_FALSE(again->StopCRCErr->isChecked());
        EXPECT_EQ(again->Results->currentText(), "Status");
        EXPECT_EQ(again->InfraOperation->currentText(), "ident");
        EXPECT_EQ(again->Operation->currentText(), "read()");
        again->save();
        // Loading and saving without an edit must leave the store exactly as it was, including
        // keys not checked one by one above.
        EXPECT_EQ(saved(), first);
    }
    // The operation: "SeqOperation" in tester mode, "PldOperation" otherwise.
    isc->setExecParamValue("Action", "");
    isc->setExecParamValue("PldOperation", "read");
    // The two keys hold different texts, so reading the wrong one shows. Neither is a listed
    // action: the dialog must show the stored text as it is and not complete "read" to "read()".
    isc->setExecParamValue("SeqOperation", "program(no");
    map.insert("SeqOperation", "program(no");
    map.insert("Action", "");
    EXPECT_EQ(open()->Operation->currentText(), "read");
    EXPECT_EQ(open(false, &map)->Operation->currentText(), "program(no");
}

TEST_F(ExecDialogTest, DefaultOptionsOfANewApplication)
{
    // Without an instrument the application counts as new, and the dialog takes over the options
    // the project gives for "ExecIsp", "-h -v2 -x -x".
    isc->setExecParamValue("InstrumentName", "");
    AppISCProgramExecDlg* d = open();
    EXPECT_TRUE(d->NoLogo->isChecked());
    EXPECT_TRUE(d->OverrideVerboseLevel->isChecked());
    EXPECT_EQ(d->VerboseLevel->text(), "2");
    // -h became the NoLogo box and -v2 the verbosity override with level 2. What is left goes
    // here, with the repeated -x kept once.
    EXPECT_EQ(d->OtherParams->text(), "-x");
    // The command follows the dialog's own order, -v2 before -h, not that of the project's option
    // text.
    EXPECT_EQ(d->commandText(), fakeexecPath() + " -M2 -c -v2 -h -x \"-iIsc.ini\" \"Isc.zuv\"");
}

TEST_F(ExecDialogTest, InfrastructureModeAndTheForm)
{
    AppISCProgramExecDlg* infra = open(true);
    // The dialog is never shown, so isVisible() would be false for every widget; isHidden() tells
    // which ones were hidden on purpose.
    EXPECT_TRUE(infra->Operation->isHidden());
    EXPECT_TRUE(infra->OperationTitle->isHidden());
    EXPECT_FALSE(infra->InfraOperation->isHidden());
    for (QWidget* w : {static_cast<QWidget*>(infra->Details), static_cast<QWidget*>(infra->StopCRCErr),
                       static_cast<QWidget*>(infra->NoExec), static_cast<QWidget*>(infra->StopConcErr)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(infra->UsePrecompiled->isEnabled());

    AppISCProgramExecDlg* d = open();
    EXPECT_TRUE(d->InfraOperation->isHidden());
    EXPECT_TRUE(d->Properties->isEnabled());
    EXPECT_FALSE(d->btnReset->isEnabled());
    EXPECT_TRUE(d->Command->isReadOnly());
    EXPECT_EQ(d->objectName(), "appiscprogramexecform");
    EXPECT_EQ(entries(d->InfraOperation), QStringList({"infra", "capture", "ident", "trst", "bsreg"}));
    EXPECT_EQ(entries(d->Instrument), QStringList({"Pld1 [usb:1]"}));
    EXPECT_EQ(d->GangMode->count(), 15);
    const QStringList tabs = tabTexts(d->InstrumentOptions);
    EXPECT_EQ(tabs.first(), "Application");
    EXPECT_EQ(tabs.last(), "I/O Pins");
    EXPECT_FALSE(tabs.contains("Controller"));
    EXPECT_EQ(d->Details->text(), "PLD Program Details ...");

    appiscprogramexecform form;
    EXPECT_EQ(form.windowTitle(), "Execute PLD 1532 Program Application: testapp1");
    EXPECT_GE(form.width(), 612);
    EXPECT_GE(form.height(), 576);
    EXPECT_EQ(form.StopCRCErr->text(), "Stop on data CRC error");
    EXPECT_EQ(form.textLabel10->text(), "Other parameters/overrides:");
    const QString png = work.filePath("exec.png");
    ASSERT_TRUE(QVHost::saveWidgetPng(&form, png));
    const QImage image(png);
    EXPECT_GE(image.width(), 612);
    EXPECT_GE(image.height(), 576);
    // The faults are joined into one text and compared with an empty one, so a failure prints what
    // is wrong with the layout.
    EXPECT_EQ(QVHost::layoutFaults(&form).join(QLatin1Char('\n')).toStdString(), "");

    // 47 slots in the form's order, then languageChange.
    const QStringList slotNames = ownSlotNames(&appiscprogramexecform::staticMetaObject);
    ASSERT_EQ(slotNames.size(), 48);
    // These positions are spot checks: two other slots that changed places would still pass.
    EXPECT_EQ(slotNames.indexOf("OnOK"), 0);
    EXPECT_EQ(slotNames.indexOf("OnDetails"), 17);
    EXPECT_EQ(slotNames.indexOf("OnSetStartState"), 31);
    EXPECT_EQ(slotNames.indexOf("OnInfraOperation"), 46);
    EXPECT_EQ(slotNames.last(), "languageChange");
}

// Counts the form's slot calls.
class FormProbe : public appiscprogramexecform {
public:
    // A missing name reads as 0 through value(), so a slot that was never called needs no entry.
    QMap<QString, int> calls;
    void OnUseGang() override { ++calls["OnUseGang"]; }
    void OnOptions() override { ++calls["OnOptions"]; }
    void OnShowCommand() override { ++calls["OnShowCommand"]; }
    void OnFreqCombo() override { ++calls["OnFreqCombo"]; }
    void OnShow() override { ++calls["OnShow"]; }
    void OnOperation() override { ++calls["OnOperation"]; }
};

TEST_F(ExecDialogTest, FormConnections)
{
    FormProbe form;
    form.UseGangMode->setChecked(true);
    // One change of the box reaches the slot twice, so a handler in a derived dialog must bear
    // being run again for the same state.
    EXPECT_EQ(form.calls.value("OnUseGang"), 2);
    // Options and ShowCommand report clicks only.
    form.Options->setChecked(true);
    form.ShowCommand->setChecked(true);
    // setChecked() emits no clicked(), so a dialog can set these two boxes while loading without
    // running their handlers.
    EXPECT_EQ(form.calls.value("OnOptions") + form.calls.value("OnShowCommand"), 0);
    form.Options->click();
    form.ShowCommand->click();
    EXPECT_EQ(form.calls.value("OnOptions"), 1);
    EXPECT_EQ(form.calls.value("OnShowCommand"), 1);
    form.TCKCombo->addItems({"1000", "2000"});
    // Filling an empty combo box makes its first entry current, which may already call the slot;
    // clearing leaves just the change under test.
    form.calls.clear();
    form.TCKCombo->setCurrentIndex(1);
    EXPECT_EQ(form.calls.value("OnFreqCombo"), 1);
    form.Results->addItems({"a", "b"});
    form.calls.clear();
    // Qt emits activated() only when the user picks an entry, not from setCurrentIndex(), so the
    // signal is invoked by name.
    QMetaObject::invokeMethod(form.Results, "activated", Q_ARG(int, 1));
    EXPECT_EQ(form.calls.value("OnShow"), 1);
    form.btnOK->click();
    EXPECT_EQ(form.result(), 1);
}

// ---- details dialog --------------------------------------------------------------------------

class DetailsTest : public ExecDialogTest {};

TEST_F(DetailsTest, DevicesActionsAndProcedures)
{
    // A stored text that names no part is neither shown nor a part, but handed back.
    ISCProgramDetailsDlg d(isc, {"B1:U1", "B9:U9"}, "read()", {}, {});
    EXPECT_EQ(d.windowTitle(), "PLD 1532 Device Details");
    EXPECT_EQ(texts(d.DevicesIncluded), QStringList({"B1:U1"}));
    EXPECT_EQ(texts(d.DevicesExcluded), QStringList({"B1:U2", "B1:U3", "B1:U4"}));
    EXPECT_EQ(d.getIncludedPartIds(), QStringList({"B1:U1"}));
    EXPECT_EQ(entries(d.Operation), QStringList({"program()", "program(noverify)", "read()"}));
    EXPECT_EQ(d.getAction(), "read()");
    // Optional procedures start excluded (bit 0), recommended ones included (bit 1); every offered
    // action is filed.
    EXPECT_EQ(d.getIncludedProcedures(), ProcList({{"program()", "proc_erase()"}}));
    EXPECT_EQ(d.getExcludedProcedures(),
              ProcList({{"program()", "proc_blank_check()"}, {"program()", "proc_verify(array)"}}));
    // The two lists show only the procedures of the current action. read() has none to choose,
    // though those of program() are already filed.
    EXPECT_TRUE(texts(d.ProceduresIncluded).isEmpty());

    // ">" and "<" move under the action shown.
    d.Operation->setCurrentText("program()");
    EXPECT_EQ(texts(d.ProceduresExcluded), QStringList({"proc_blank_check()", "proc_verify(array)"}));
    // Row 1 is proc_verify(array).
    d.ProceduresExcluded->item(1)->setSelected(true);
    d.AddProcs->click();
    EXPECT_EQ(texts(d.ProceduresIncluded), QStringList({"proc_erase()", "proc_verify(array)"}));
    d.ProceduresIncluded->item(0)->setSelected(true);
    d.RemoveProcs->click();
    EXPECT_EQ(texts(d.ProceduresExcluded), QStringList({"proc_blank_check()", "proc_erase()"}));

    // Adding U4 brings erase(); program() stays current. Its own procedures are filed, the choices
    // made stay.
    d.DevicesExcluded->item(2)->setSelected(true);
    // Row 2 of the excluded U2, U3 and U4 is U4, the one part of the second family.
    d.AddDevices->click();
    EXPECT_EQ(texts(d.DevicesIncluded), QStringList({"B1:U1", "B1:U4"}));
    EXPECT_EQ(entries(d.Operation), QStringList({"program()", "program(noverify)", "read()", "erase()"}));
    EXPECT_EQ(d.getAction(), "program()");
    EXPECT_EQ(texts(d.ProceduresIncluded), QStringList({"proc_verify(array)"}));
    // U4's description recommends proc_erase() for program(), which would file it as included. It
    // was moved out by hand before, and that choice wins over the default.
    EXPECT_EQ(texts(d.ProceduresExcluded), QStringList({"proc_blank_check()", "proc_erase()"}));
    EXPECT_EQ(d.getIncludedPartNames(), QStringList({"U1", "U4"}));

    // Removing U1 while read() is current: read() is gone, the first action follows.
    d.Operation->setCurrentText("read()");
    d.DevicesIncluded->item(0)->setSelected(true);
    d.RemoveDevices->click();
    // With U4 alone the order is that of its own description, erase() first; before, the actions
    // of U1 led the list.
    EXPECT_EQ(entries(d.Operation), QStringList({"erase()", "program()"}));
    EXPECT_EQ(d.getAction(), "erase()");
    // The unknown B9:U9 has survived all the edits and comes first, ahead of the parts shown in
    // the list.
    EXPECT_EQ(d.getIncludedDevices(), QStringList({"B9:U9", "B1:U4"}));
    d.Operation->setCurrentText("program()");
    EXPECT_EQ(texts(d.ProceduresIncluded), QStringList({"proc_verify(array)"}));

    // All included items selected: the last device cannot be removed.
    d.DevicesIncluded->selectAll();
    // Only U4 is left, so selecting everything means selecting it. The button guards against an
    // empty device list, not against an empty selection: with nothing selected it is enabled
    // again.
    EXPECT_FALSE(d.RemoveDevices->isEnabled());
    d.DevicesIncluded->clearSelection();
    EXPECT_TRUE(d.RemoveDevices->isEnabled());

    // A part without a name of its own is left out of the names.
    ISCProgramDetailsDlg withPlain(isc, {"B1:U3", "B1:U2"}, QString(), {}, {});
    // The ids come back in the order of the application's parts, not in the order they were passed
    // in.
    EXPECT_EQ(withPlain.getIncludedPartIds(), QStringList({"B1:U2", "B1:U3"}));
    EXPECT_EQ(withPlain.getIncludedPartNames(), QStringList({"U2"}));
    // No device: no action, no procedures.
    ISCProgramDetailsDlg none(isc, {}, "program()", {}, {});
    EXPECT_EQ(none.Operation->count(), 0);
    EXPECT_TRUE(none.getAction().isEmpty());
    EXPECT_TRUE(none.getIncludedProcedures().isEmpty());
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(DetailsTest, ARecordThatIsNotAnIscGeneratorSaysSoAtEveryRebuild)
{
    QVPldProgramBase base("Base");
    // The plain record gets the same parts, so the devices can be listed and only the actions are
    // refused.
    base.pldElementList = isc->pldElementList;
    ISCProgramDetailsDlg d(&base, {"B1:U1"}, QString(), {}, {});
    EXPECT_EQ(texts(d.DevicesIncluded), QStringList({"B1:U1"}));
    EXPECT_EQ(d.Operation->count(), 0);
    d.DevicesExcluded->item(0)->setSelected(true);
    d.AddDevices->click();
    // One message comes from filling the dialog at construction, the second from adding a device,
    // which rebuilds the actions.
    EXPECT_EQ(prompter.captions(), QStringList({"PLD 1532 Program", "PLD 1532 Program"}));
    EXPECT_EQ(prompter.texts(), QStringList({"This is NOT an ISC application", "This is NOT an ISC application"}));
    EXPECT_EQ(d.Operation->count(), 0);
}

TEST_F(DetailsTest, TheExecutionDialogTakesTheChoicesBackOnlyOnOk)
{
    AppISCProgramExecDlg* d = open();
    const QString before = d->commandText();
    // The answer is set up before the click, because the details dialog runs inside click() and
    // would otherwise wait for input. Here 0 rejects the dialog and 1, further down, accepts it.
    answerNextDialog(0, [](QDialog* details) {
        auto* form = qobject_cast<DetailsForm*>(details);
        form->DevicesIncluded->item(0)->setSelected(true);
        form->RemoveDevices->click();
    });
    d->Details->click();
    // U1 was removed in the details dialog, but a rejected dialog hands nothing back.
    EXPECT_EQ(d->includedDevices(), QStringList({"B1:U1", "B1:U2", "B1:U3", "B1:U4"}));
    EXPECT_EQ(d->commandText(), before);

    answerNextDialog(1, [](QDialog* details) {
        auto* form = qobject_cast<DetailsForm*>(details);
        // Rows 0 and 1 are U1 and U2. That leaves U3, which has no actions, and U4, whose erase()
        // is chosen next.
        form->DevicesIncluded->item(0)->setSelected(true);
        form->DevicesIncluded->item(1)->setSelected(true);
        form->RemoveDevices->click();
        form->Operation->setCurrentText("erase()");
        form->OK->click();
    });
    d->Details->click();
    EXPECT_EQ(d->includedDevices(), QStringList({"B1:U3", "B1:U4"}));
    EXPECT_EQ(d->devices(), QStringList({"U4"}));
    EXPECT_EQ(d->action(), "erase()");
    EXPECT_EQ(entries(d->Operation), QStringList({"erase()", "program()"}));
    // The procedures of every offered action were filed on the way; those of the action go to the run.
    EXPECT_TRUE(d->includedProcs().contains("program()", "proc_erase()"));
    // erase() offers a single choice, the optional proc_blank_check(), which starts excluded. The
    // pair filed for program() above does not count for this run.
    EXPECT_EQ(d->procedureCount(), 1);
    EXPECT_EQ(d->excludedProcedures(), QStringList({"proc_blank_check()"}));
    EXPECT_TRUE(d->includedProcedures().isEmpty());

    const QString png = work.filePath("details.png");
    ISCProgramDetailsDlg details(isc, d->includedDevices(), d->action(), d->includedProcs(), d->excludedProcs());
    EXPECT_EQ(details.OK->text(), "OK");
    ASSERT_TRUE(QVHost::saveWidgetPng(&details, png));
    const QImage image(png);
    EXPECT_GE(image.width(), 349);
    EXPECT_EQ(QVHost::layoutFaults(&details).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_GE(image.height(), 474);
}

TEST_F(DetailsTest, TheSameEditsChangeNothingWhenRejectedAndEverythingWhenAccepted)
{
    AppISCProgramExecDlg* d = open();
    // Collects everything the details dialog can change, read afresh at each call. The "in" and
    // "out" prefixes make a procedure that switched sides show up as a difference.
    const auto state = [d] {
        QStringList s{d->includedDevices().join(','), d->devices().join(','), d->action(), d->Operation->currentText(),
                      d->commandText()};
        for (const ISCProc& p : d->includedProcs())
            s.append("in " + p.getAction() + "/" + p.getProc());
        for (const ISCProc& p : d->excludedProcs())
            s.append("out " + p.getAction() + "/" + p.getProc());
        return s;
    };
    // A device out, another action, its first left-out procedure in and its first included one out.
    const auto edit = [](QDialog* details) { editDetails(details, "erase()"); };
    const QStringList before = state();
    answerNextDialog(0, edit);
    d->Details->click();
    EXPECT_EQ(state(), before);

    // Pins the starting point, so that the accepted result below is compared with a known state.
    ASSERT_EQ(before.mid(0, 3), QStringList({"B1:U1,B1:U2,B1:U3,B1:U4", "U1,U2,U4", "program()"}));

    answerNextDialog(1, edit);
    d->Details->click();
    // U1 is gone and erase() is current, yet the command equals the default one, since devices and
    // actions are not part of it. erase() has one procedure to choose, so moving it in and then
    // out again leaves it excluded.
    EXPECT_EQ(state(), QStringList({"B1:U2,B1:U3,B1:U4", "U2,U4", "erase()", "erase()",
                                    fakeexecPath() + " -M2 -c \"-iIsc.ini\" \"Isc.zuv\"", "in program()/proc_erase()",
                                    "out program()/proc_blank_check()", "out program()/proc_verify(array)",
                                    "out erase()/proc_blank_check()"}));
}

} // namespace
