// The runner's execution dialog built in the test over a record with family data (one source for the
// SVF and the JEDEC runner): command lines, the manual-edit question, settings, modes and the form.
#include "yostreltestsupport.h"

#include <yostrelplayerexecdlg.h>

#include <qvframework/qvhelpers.h>

#include <QMetaMethod>
#include <QTabWidget>

#include <memory>
#include <vector>

using namespace yostreltest;

namespace {

// Fixture for dialogs built directly over one record. Each test changes the record or the widgets
// and reads the command line back. A dialog opened later reads the record again, so a test can
// alter the record between two calls of open and compare the results.
class ExecDialogTest : public YostrelHostTest {
protected:
    void SetUp() override
    {
        YostrelHostTest::SetUp();
        installHook();
        record = records.add(new R(QStringLiteral("App"), nullptr));
        record->yostrelFile = "prog/a.yostrel";
        record->genFile = "prog/a.gen";
        record->famId = kJedec ? "30" : "11";
#ifdef QV_YOSTREL_JEDEC
        // This stays behind the preprocessor because a plain test of kJedec would still compile
        // the member access in the SVF build.
        record->famIdString = "Xilinx XC9500(XL) - JEDEC";
#endif
        // Needs yostrelFile from above. LoadRules copies the resulting dataFile() to its second
        // record instead of resolving again.
        ASSERT_TRUE(record->resolveDataReference());
        // A record without an instrument counts as a first run and takes the default options "-h
        // -v3 -x", which would then appear in the expected commands of the other tests.
        record->setExecParamValue("InstrumentName", "Pld1 [usb:1]");
    }
    void TearDown() override
    {
        // The dialogs hold a plain pointer to their record, so they go before the records, and
        // both go before the host of the base class.
        dialogs.clear();
        records.clear();
        YostrelHostTest::TearDown();
    }
    // Opens a dialog over the given record, or the fixture's own, and builds its first command.
    // The fixture owns the dialog. The returned pointer stays valid when later calls grow the
    // vector, since only the unique_ptr moves, so a test may hold several dialogs at once.
    QVYostrelExecDlg* open(bool infrastructure = false, QVSettingsMap* settings = nullptr, R* r = nullptr)
    {
        dialogs.emplace_back(std::make_unique<QVYostrelExecDlg>(nullptr, nullptr, nullptr, true, 0, instruments,
                                                                r ? r : record, infrastructure, settings));
        QVYostrelExecDlg* d = dialogs.back().get();
        d->programFile = infrastructure ? QStringLiteral("infra") : P + "/prog/a.yostrel";
        // The trailing "/./" is deliberate: the tests expect workingDir() to give the plain
        // "/prog", so the path must be normalised on the way.
        d->setWorkingDirectory(P + "/prog/./");
        d->buildCommandLine();
        return d;
    }
    static QStringList entries(const QComboBox* combo)
    {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i)
            list.append(combo->itemText(i));
        return list;
    }
    // The user picks an entry of a combo box.
    static void choose(QComboBox* combo, const QString& text)
    {
        // Setting the index from code does not emit textActivated, which Qt sends only for a
        // user's choice, so the signal is emitted by hand to run what the dialog ties to it. A
        // text that is not in the list gives index -1 and clears the selection.
        combo->setCurrentIndex(combo->findText(text));
        emit combo->textActivated(text);
    }

    // Declared before the dialogs, so that even without TearDown the reverse order of destruction
    // would remove the dialogs first.
    runnertest::OwnedRecords<R> records;
    R* record = nullptr;
    std::vector<std::unique_ptr<QVYostrelExecDlg>> dialogs;
};

TEST_F(ExecDialogTest, CommandLines)
{
    const QString F = fakeexecPath();
    // The expected commands are put together from these parts in the order program, "-M2", show
    // option, further options, letters, family, file. For SVF the first case ends in: -sh ebpv
    // -d11 and the quoted file; for JEDEC in: -sh ebpv,x -d30 and the quoted file.
    const QString Y = " \"" + P + "/prog/a.yostrel\"";
    const QString D = kJedec ? " -d30" : " -d11";
    // The JEDEC family's first program option is chosen: its value follows the letters.
    const QString M = kJedec ? ",x" : "";
    // A case opens a dialog in the given mode, lets set change its widgets and names the whole
    // command expected after the next build.
    struct Case {
        const char* name;
        bool infra;
        std::function<void(QVYostrelExecDlg*)> set;
        QString command;
    } cases[] = {
        // "Report" is first of the sorted show texts. The procedures of "Program": e and p always
        // (flag 4), b and v included (flag 2), in list order.
        {"Report", false, [](QVYostrelExecDlg*) {}, F + " -M2 -sh ebpv" + M + D + Y},
        {"Status", false, [](QVYostrelExecDlg* d) { d->Results->setCurrentText("Status"); }, F + " -M2 -ss ebpv" + M + D + Y},
        {"Status and Save Results", false,
         [](QVYostrelExecDlg* d) { d->Results->setCurrentText("Status and Save Results"); },
         F + " -M2 -sd ebpv" + M + D + Y},
        {"options in their order", false,
         [](QVYostrelExecDlg* d) {
             d->conFileName = "/p/a.con";
             d->UsePrecompiled->setChecked(true);
             d->OverrideVerboseLevel->setChecked(true);
             // An empty level gives a bare "-v". With a level the number follows without a blank,
             // as "-v3" in LoadRules.
             d->VerboseLevel->setText("");
             d->NoLogo->setChecked(true);
             d->OtherParams->setText("-x 1");
         },
         F + " -M2 -sh -c -nf -v -h -x 1 ebpv" + M + D + Y},
        {"an action of flag-4 procedures only", false, [](QVYostrelExecDlg* d) { choose(d->Operation, "Verify"); },
         F + " -M2 -sh v" + M + D + Y},
        // The user's security value goes only after a value of exactly "s": none here.
        {"security value without an s", false,
         [](QVYostrelExecDlg* d) {
             // The value 42 must leave no trace in the command, because none of the letters e, b,
             // p and v takes it.
             d->SecurityUser->setChecked(true);
             d->SecurityUserValue->setText("42");
         },
         F + " -M2 -sh ebpv" + M + D + Y},
        {"infrastructure: no letters, the operation last", true,
         [](QVYostrelExecDlg* d) { choose(d->InfraOperation, "capture"); }, F + " -M2 -sh" + D + " \"capture\""},
        {"infrastructure: infra", true, [](QVYostrelExecDlg*) {}, F + " -M2 -sh" + D + " \"infra\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case keeps one case's widget changes out of the next. None of them
        // saves its settings, so the record stays as SetUp left it.
        QVYostrelExecDlg* d = open(c.infra);
        c.set(d);
        // The command text was not edited by hand since the build in open, so this build replaces
        // it without the question that ManualEditQuestion covers.
        d->buildCommandLine();
        EXPECT_EQ(d->commandText(), c.command);
        EXPECT_EQ(d->workingDir(), P + "/prog");
    }

    // Included procedures count whatever their flag: Read Protect ("s") with the user's value.
    record->setExecParamValue("ProcsIncluded", "1");
    // The stored inclusions are numbered from 0, and this one names its action and its procedure.
    // It adds "s" behind the letters the action runs anyway: "ebpv" becomes "ebpvs", and the
    // user's value joins it without a blank as "ebpvs42".
    record->setExecParamValue("ProcIn0Action", "Program");
    record->setExecParamValue("ProcIn0Proc", "Read Protect");
    record->setExecParamValue("SecurityUser", "yes");
    record->setExecParamValue("SecurityUserValue", "42");
    QVYostrelExecDlg* d = open();
    EXPECT_EQ(d->commandText(), F + " -M2 -sh ebpvs42" + M + D + Y);
    // With "Input Data Defined" chosen the letter "s" stays, but the user's value 42 is dropped
    // from the command.
    d->SecurityInput->setChecked(true);
    d->buildCommandLine();
    EXPECT_EQ(d->commandText(), F + " -M2 -sh ebpvs" + M + D + Y);
#ifdef QV_YOSTREL_JEDEC
    EXPECT_EQ(entries(d->OperMode), QStringList({"XC9500", "XC9500XL", "XC9500XV"}));
    // No call of buildCommandLine follows: choosing the mode must rebuild the command by itself.
    // The value after the letters changes from ",x" to ",xl", and 42 stays out because the same
    // dialog is still on "Input Data Defined".
    choose(d->OperMode, "XC9500XL");
    EXPECT_EQ(d->commandText(), F + " -M2 -sh ebpvs,xl" + D + Y);
#else
    // isHidden reports an explicit hide, which also works on a dialog that is not on the screen.
    EXPECT_TRUE(d->OperMode->isHidden());
#endif
    // Page options after the other parameters.
    host->setOptionPageText(0, " -iX -aY");
    // The new dialog starts from the record, so "s42" and the first mode are back: the choices
    // made in the dialog before were not saved.
    d = open();
    EXPECT_EQ(d->commandText(), F + " -M2 -sh -iX -aY ebpvs42" + M + D + Y);
    // No executable: no command.
    choose(d->Instrument, "Pld3 [usb:3]");
    // The choice alone must clear the command built for the instrument before, so that no stale
    // command remains to be run.
    EXPECT_TRUE(d->commandText().isEmpty());
}

// The cases where an action brings few letters or none. They fix the blanks of the command
// exactly, because the letters and the blank before them are added separately from the family
// option.
TEST_F(ExecDialogTest, ActionsWithoutLetters)
{
    const QString F = fakeexecPath();
#ifdef QV_YOSTREL_JEDEC
    // Family "13" offers "Configure", whose one procedure always runs; no program options.
    record->famId = "13";
    QVYostrelExecDlg* d = open();
    EXPECT_EQ(d->commandText(), F + " -M2 -sh c -d13 \"" + P + "/prog/a.yostrel\"");
    EXPECT_TRUE(d->OperMode->isHidden());
    // No family: no actions, and the blank before the family stays.
    record->famId = "99";
    d = open();
    // An empty list of actions must not stop the build: the command still carries the show option,
    // the family and the file.
    EXPECT_EQ(d->Operation->count(), 0);
    EXPECT_EQ(d->commandText(), F + " -M2 -sh -d99 \"" + P + "/prog/a.yostrel\"");
#else
    // An SVF file without family data: "Execute SVF", and only the family option.
    ASSERT_TRUE(writeFile(P + "/prog/a.svf", "SIR 8 TDI (01);\n"));
    QVYostrelExecDlg* d = open();
    EXPECT_EQ(entries(d->Operation), QStringList({"Execute SVF"}));
    EXPECT_EQ(d->commandText(), F + " -M2 -sh -d11 \"" + P + "/prog/a.yostrel\"");
    // An action whose procedures are all excluded: the blank, no letters.
    ASSERT_TRUE(writeFile(P + "/prog/a.svf", "! CRESVAN ACTION Trim\n! CRESVAN PROCEDURE Trim Cut c 1\n"));
    d = open();
    // Two blanks stand before "-d11": one belongs to the letters, which are missing, and one to
    // the family option. Procedure "Cut" has flag 1, so it neither always runs (flag 4) nor is
    // included at the start (flag 2), and its letter "c" is left out.
    EXPECT_EQ(d->commandText(), F + " -M2 -sh  -d11 \"" + P + "/prog/a.yostrel\"");
#endif
}

// The user's security value goes unquoted into the letters: one with a blank or a double quote
// would split the command's words, so there is no command, and it is said once.
TEST_F(ExecDialogTest, SecurityValuesThatWouldSplitTheCommandAreRefused)
{
    // The inclusion of "Read Protect" brings the letter "s", without which the user's value would
    // not enter the command and nothing would be refused.
    record->setExecParamValue("ProcsIncluded", "1");
    record->setExecParamValue("ProcIn0Action", "Program");
    record->setExecParamValue("ProcIn0Proc", "Read Protect");
    record->setExecParamValue("SecurityUser", "yes");
    for (const QString& value : {QString("4 2"), QString("4\"2"), QString("a\tb")}) {
        SCOPED_TRACE(value.toStdString());
        // Emptied for each value, so that the texts compared below are those of this round alone.
        prompter.clear();
        record->setExecParamValue("SecurityUserValue", value);
        QVYostrelExecDlg* d = open();
        EXPECT_EQ(d->commandText(), "");
        // The build in open has already reported the value. A second build with the same value
        // must leave the command empty again and add no second message.
        d->buildCommandLine();
        EXPECT_EQ(d->commandText(), "");
        EXPECT_EQ(prompter.texts(), QStringList{commandValueRefusedText(value)});
        // The refusal is not final for the dialog: an acceptable value typed into the same field
        // brings the command back, with "s42" at the end of the letters.
        d->SecurityUserValue->setText("42");
        d->buildCommandLine();
        EXPECT_TRUE(d->commandText().contains("ebpvs42")) << d->commandText().toStdString();
    }
}

// The dialog finds a manual edit by comparing the command field with the last command it built,
// which lastCommand returns. The test goes through both answers and then a build with nothing
// edited.
TEST_F(ExecDialogTest, ManualEditQuestion)
{
    QVYostrelExecDlg* d = open();
    const QString built = d->commandText();
    EXPECT_TRUE(prompter.prompts().isEmpty()); // the first builds never ask
    d->Command->setPlainText("edited");
    d->WorkDir->setText("/elsewhere");
    // The answer is queued before the build, since the question comes up inside buildCommandLine.
    prompter.answerButton(QVPrompter::No);
    d->buildCommandLine();
    EXPECT_EQ(prompter.captions(), QStringList({kJedec ? "YOSTREL Jedec Runner" : "YOSTREL Svf Runner"}));
    EXPECT_EQ(prompter.texts(), QStringList({"Manual commandline modifications will be lost, proceed?"}));
    EXPECT_EQ(d->commandText(), "edited");
    EXPECT_EQ(d->workingDir(), "/elsewhere");
    // After "No" the remembered command is still the built one, not "edited". The field therefore
    // still counts as changed, and the next build asks again.
    EXPECT_EQ(d->lastCommand(), built);
    prompter.answerButton(QVPrompter::Yes);
    d->buildCommandLine();
    EXPECT_EQ(d->commandText(), built);
    EXPECT_EQ(d->workingDir(), P + "/prog");
    // "Yes" made the field equal to the last built command, so this third build has nothing to
    // lose. The count stays at two questions.
    d->buildCommandLine();
    EXPECT_EQ(prompter.prompts().size(), 2);
}

TEST_F(ExecDialogTest, SettingsSurviveASaveAndALoad)
{
    QVSettingsMap map;
    // The null round saves to the record and the other round to the map, with the same edits and
    // checks. The dialog takes the map as its store whenever one is passed.
    for (QVSettingsMap* settings : {static_cast<QVSettingsMap*>(nullptr), &map}) {
        SCOPED_TRACE(settings ? "settings map" : "record");
        // The record got its instrument in SetUp. The map starts empty and needs the same one, so
        // that both rounds begin on the same programmer.
        if (settings)
            map.insert("InstrumentName", "Pld1 [usb:1]");
        QVYostrelExecDlg* d = open(false, settings);
        // "Erase" is not the first action of the list, so a setting that was not loaded would show
        // as "Program".
        choose(d->Operation, "Erase");
        d->Results->setCurrentText("Report");
        d->NoLogo->setChecked(true);
        d->OverrideVerboseLevel->setChecked(true);
        d->VerboseLevel->setText("5");
        d->OtherParams->setText("-q");
        d->SecurityUser->setChecked(true);
        d->SecurityUserValue->setText("7");
        d->saveSettings();
        // A second dialog over the same store shows what was really written, as it shares no
        // widgets with the first. Comparing the whole commands below also covers options that have
        // no check of their own.
        QVYostrelExecDlg* again = open(false, settings);
        EXPECT_EQ(again->Operation->currentText(), "Erase");
        EXPECT_EQ(again->Results->currentText(), "Report");
        EXPECT_TRUE(again->NoLogo->isChecked());
        EXPECT_TRUE(again->OverrideVerboseLevel->isChecked());
        EXPECT_EQ(again->VerboseLevel->text(), "5");
        EXPECT_EQ(again->OtherParams->text(), "-q");
        EXPECT_TRUE(again->SecurityUser->isChecked());
        EXPECT_EQ(again->SecurityUserValue->text(), "7");
        EXPECT_EQ(again->commandText(), d->commandText());
        EXPECT_EQ(again->includedProcedures(), d->includedProcedures());
    }
    // Keys of the map only in tester mode, of the record otherwise.
    EXPECT_EQ(map.value("Show"), "Report");
    EXPECT_EQ(record->execParamValue("Action"), "Erase");
    // The included procedures are stored with their letters as well: "b" is the first one included
    // for "Erase".
    EXPECT_EQ(record->execParamValue("ProcIn0Symbol"), "b");
    EXPECT_EQ(record->execParamValue("Family"), kJedec ? "Xilinx XC9500(XL) - JEDEC" : "SVF Generic - SVF");
    // The base name is that of "prog/a.yostrel" without its folder and suffix.
    EXPECT_EQ(record->execParamValue("YOSTRELBaseName"), "a");
    EXPECT_EQ(record->execParamValue("PldOperationModeId"), kJedec ? "1" : "0");
    // The SVF runner has no operation modes and stores id 0 with index -1. The JEDEC runner stores
    // the id 1 for its first mode, and its index reads back empty.
    EXPECT_EQ(record->execParamValue("PldOperationModeIndex"), kJedec ? "" : "-1");
}

TEST_F(ExecDialogTest, LoadRules)
{
    // "SeqOperation" wins over "PldOperation"; an empty one clears the operation (the action then
    // chooses).
    record->setExecParamValue("PldOperation", "Verify");
    // The three stored values differ, so the result tells which key was used. The lower-case
    // "erase" must still find the entry "Erase".
    record->setExecParamValue("SeqOperation", "erase");
    record->setExecParamValue("Action", "Read");
    EXPECT_EQ(open()->Operation->currentText(), "Erase");
    record->setExecParamValue("SeqOperation", "");
    // "PldOperation" still says "Verify" here. The empty "SeqOperation" overrides it too, so the
    // choice falls to "Action".
    EXPECT_EQ(open()->Operation->currentText(), "Read");
    // A stored action that the family no longer offers: the first action.
    record->setExecParamValue("Action", "Gone");
    EXPECT_EQ(open()->Operation->currentText(), "Program");

    // An instrument the host does not know as a PLD programmer: nothing is read.
    record->setExecParamValue("InstrumentName", "Tester1 [t:1]");
    record->setExecParamValue("OtherParams", "-stored");
    record->setExecParamValue("Show", "Report");
    QVYostrelExecDlg* d = open();
    EXPECT_TRUE(d->OtherParams->text().isEmpty());
    EXPECT_EQ(d->Results->currentText(), "Report"); // the entry the list starts on

    // A first run (no instrument on the record): the default options "-h -v3 -x" become the logo
    // and verbose check boxes with level 3, and "-x" once.
    R* fresh = records.add(new R(QStringLiteral("Fresh"), nullptr));
    fresh->yostrelFile = record->yostrelFile;
    // dataFile() returns a reference, so the resolved data file of the first record can be
    // assigned to this one.
    fresh->dataFile() = record->dataFile();
    fresh->famId = record->famId;
    d = open(false, nullptr, fresh);
    EXPECT_TRUE(d->NoLogo->isChecked());
    EXPECT_TRUE(d->OverrideVerboseLevel->isChecked());
    EXPECT_EQ(d->VerboseLevel->text(), "3");
    EXPECT_EQ(d->OtherParams->text(), "-x");
    // Updating the instrument again must not add the defaults a second time, which would give "-x
    // -x".
    d->updateInstrument();
    EXPECT_EQ(d->OtherParams->text(), "-x");
    // The options come out in the dialog's own order, "-v3" before "-h", although the defaults
    // name "-h" first. The blanks at both ends make sure that whole words match.
    EXPECT_TRUE(d->commandText().contains(" -v3 -h -x "));
}

TEST_F(ExecDialogTest, ModesAndLists)
{
    QVYostrelExecDlg* d = open();
    EXPECT_EQ(entries(d->Results), QStringList({"Report", "Status", "Status and Save Results"}));
    EXPECT_EQ(entries(d->InfraOperation), QStringList({"infra", "capture", "ident", "trst", "bsreg"}));
    EXPECT_EQ(entries(d->StartStatesCb), QStringList({"RTI", "TLR"}));
    EXPECT_FALSE(d->Operation->isHidden());
    EXPECT_TRUE(d->InfraOperation->isHidden());
    EXPECT_TRUE(d->Details->isEnabled());

    QVYostrelExecDlg* infra = open(true);
    EXPECT_TRUE(infra->Operation->isHidden());
    EXPECT_TRUE(infra->textLabel1->isHidden());
    EXPECT_FALSE(infra->InfraOperation->isHidden());
    // The casts give the list one element type, since the four widgets are of different classes.
    for (QWidget* w : {static_cast<QWidget*>(infra->Details), static_cast<QWidget*>(infra->SecurityInput),
                       static_cast<QWidget*>(infra->SecurityUser), static_cast<QWidget*>(infra->SecurityUserValue)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The two modes keep their other parameters under separate keys, so neither dialog shows the
    // value of the other.
    record->setExecParamValue("InfraOtherParams", "-infra");
    record->setExecParamValue("OtherParams", "-app");
    EXPECT_EQ(open(true)->OtherParams->text(), "-infra");
    EXPECT_EQ(open(false)->OtherParams->text(), "-app");

    // The I/O pins tab: not in tester mode, and only on an instrument with feature 8 without 2048.
    const int io = d->InstrumentOptions->indexOf(d->TabPage_3);
    ASSERT_GE(io, 0);
    EXPECT_EQ(d->InstrumentOptions->tabText(io), "I/O Pins");
    EXPECT_EQ(io, d->InstrumentOptions->count() - 1);
    // indexOf gives -1 for a page that is not in the tab widget: the dialog takes this one out of
    // the form.
    EXPECT_EQ(d->InstrumentOptions->indexOf(d->tab), -1);
    EXPECT_TRUE(d->InstrumentOptions->isTabEnabled(io));
    // Entry 1 is "Pld2 [usb:2]". Choosing it must switch the tab off in the open dialog.
    choose(d->Instrument, d->Instrument->itemText(1));
    EXPECT_FALSE(d->InstrumentOptions->isTabEnabled(io));
    QVSettingsMap map{{"InstrumentName", "Pld1 [usb:1]"}};
    // The map names Pld1, on which the tab was enabled above, so only the tester mode can account
    // for the disabled tab.
    QVYostrelExecDlg* tester = open(false, &map);
    EXPECT_FALSE(tester->InstrumentOptions->isTabEnabled(tester->InstrumentOptions->indexOf(tester->TabPage_3)));
}

// First the bare form, without the dialog's logic, then its slots through the meta-object, and
// last the complete dialog as a picture and a layout check.
TEST_F(ExecDialogTest, TheForm)
{
    QVYostrelExecForm bare;
    EXPECT_EQ(bare.objectName(), kJedec ? "AppYOSTRELJedecPlayerexecform" : "AppYOSTRELSvfPlayerexecform");
    EXPECT_EQ(bare.windowTitle(), kJedec ? "Execute JEDEC Program Application: testapp1"
                                         : "Execute YOSTREL Svf Runner Application: testapp1");
    EXPECT_GE(bare.width(), kJedec ? 612 : 640);
    EXPECT_GE(bare.height(), kJedec ? 537 : 525);
    EXPECT_EQ(QVYostrelExecForm(nullptr, "named").objectName(), "named");
    // The entries are the non-empty choices from 1 to 4 in binary counting order, where bit n
    // stands for number n+1. Entry 3 is 1+2 and reads "12"; entry 13 is 1+4+8 and reads "134";
    // entry 15 has all four.
    EXPECT_EQ(entries(bare.GangMode), QStringList({"1", "2", "12", "3", "13", "23", "123", "4", "14", "24", "124", "34",
                                                   "134", "234", "1234"}));
    EXPECT_FALSE(bare.btnReset->isEnabled());
    EXPECT_EQ(entries(bare.Instrument), QStringList({"Pld1 [usb:1]", "Pld2 [usb:2]", "Pld3 [usb:3]"})); // the host's PLD programmers
    const struct {
        const char* name;
        QString text;
    } texts[] = {{"textLabel1_2", "Instrument:"},
                 {"Properties", "Properties"},
                 {"Options", "Options"},
                 {"ShowCommand", "Command"},
                 {"OperModeTitle", "Operation Mode:"},
                 {"Details", "PLD Program Details ..."},
                 {"SecurityInput", "Input Data Defined"},
                 {"SecurityUser", "User Defined:"},
                 {"NoLogo", "Suppress Copyright Message"},
                 {"UsePrecompiled", "Use precompiled application"},
                 {"OverrideVerboseLevel", "Override Verbose Level:"},
                 {"ShowOutput", "Show Command Output"},
                 {"textLabel10", "Other parameters/overrides:"},
                 {"AssumePowered", "Do NOT set voltage, assume TAPs  enabled"},
                 {"Pod1237", "QV 12&37 POD"},
                 {"LblWorkDir", "Working Directory:"},
                 {"btnReset", "Reset"}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        QWidget* w = bare.findChild<QWidget*>(t.name);
        ASSERT_NE(w, nullptr);
        // Reading the text as a property works for labels and buttons alike, so the table needs no
        // widget types.
        EXPECT_EQ(w->property("text").toString(), t.text);
    }
    EXPECT_EQ(bare.InstrumentOptions->count(), 5);
    EXPECT_EQ(bare.InstrumentOptions->maximumHeight(), 230);
    EXPECT_TRUE(bare.Options->isCheckable());
    EXPECT_EQ(bare.Instrument->minimumWidth(), 260);

    // 52 slots in their order, then languageChange.
    QStringList slotNames;
    const QMetaObject* mo = &QVYostrelExecForm::staticMetaObject;
    // Starting at methodOffset leaves out the slots inherited from Qt's classes. The names are
    // collected in the order of the meta-object's method indexes.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Slot)
            slotNames.append(QString::fromLatin1(mo->method(i).name()));
    // An assertion that ends the test, because the fixed indexes up to 52 below would run past a
    // shorter list.
    ASSERT_EQ(slotNames.size(), 53);
    EXPECT_EQ(slotNames.first(), "OnOK");
    EXPECT_EQ(slotNames[24], "OnOperation");
    EXPECT_EQ(slotNames[49], "OnOperMode");
    EXPECT_EQ(slotNames[51], "OnInfraOperation");
    EXPECT_EQ(slotNames[52], "languageChange");

    // The dialog in the host, as the user sees it.
    QVYostrelExecDlg* d = open();
    // Both are switched on before adjustSize, so that the size fits the areas they open.
    d->ShowCommand->setChecked(true);
    d->Options->setChecked(true);
    d->adjustSize();
    EXPECT_EQ(entries(d->Instrument), QStringList({"Pld1 [usb:1]", "Pld2 [usb:2]", "Pld3 [usb:3]"}));
    EXPECT_TRUE(QVHost::saveWidgetPng(d, work.filePath("exec.png")));
    // The faults are joined and compared as text, so a failure prints them.
    EXPECT_EQ(QVHost::layoutFaults(d).join(QLatin1Char('\n')).toStdString(), "");
    // The variable holds the target path for keeping the picture. QFile::copy does not overwrite,
    // so an earlier copy must be removed first.
    if (!qEnvironmentVariableIsEmpty("QV_KEEP_PNG"))
        QFile::copy(work.filePath("exec.png"), qEnvironmentVariable("QV_KEEP_PNG"));
    EXPECT_TRUE(host->helpRegistrations().contains(
        QString(kJedec ? "Application YOSTREL Jedec Runner Plugin" : "Application YOSTREL Svf Runner Plugin") +
        "/Execution Dialog"));
}

} // namespace
