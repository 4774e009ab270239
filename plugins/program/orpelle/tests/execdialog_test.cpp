// The STAPL program plug-in's execution dialog and its form, built in the test over the application
// "S1": the player's command line, the stored settings, the operations and the form's widget tree.
#include "orpelletestsupport.h"

#include <appstaplprogramexecdlg.h>
#include <pldetailsdlg.h>

#include <qvframework/qvplugin.h>

#include <QImage>
#include <QRegularExpression>
#include <QSet>

using namespace orpelle;

namespace {

// The user picks an entry.
void choose(QComboBox* combo, const QString& text)
{
    // Qt sends textActivated only for a user's choice, not for a text set from code, so the signal
    // is emitted by hand to reach the slots connected to it.
    combo->setCurrentText(text);
    emit combo->textActivated(text);
}

// A dialog that notes the keys it stores, in their order.
class RecordingDlg : public AppSTAPLProgramExecDlg {
public:
    using AppSTAPLProgramExecDlg::AppSTAPLProgramExecDlg;
    // Calls made while the base constructor runs do not arrive here, as this class does not exist
    // yet at that point. The value is passed on, so the dialog still stores it as usual.
    void setExecParam(const QString& key, const QString& value) override
    {
        written.append(key);
        AppSTAPLProgramExecDlg::setExecParam(key, value);
    }
    QStringList written;
};

// Runs the dialogs without a plug-in object or a parent and never shows them. The dialogs of one
// test share the record "S1", so what one saves on OK is what the next one loads. Settings meant
// for a dialog have to be stored before open() is called.
class ExecDialogTest : public StaplTest {
protected:
    void SetUp() override
    {
        StaplTest::SetUp();
        installHook();
        // A fatal check, since the next line already uses the record.
        ASSERT_NE(stapl(), nullptr);
        // With an instrument stored the application does not count as new. Otherwise
        // loadPluginSettings would return at once, the execution step would stay off and the
        // expected " -xe" would be missing.
        stapl()->setExecParamValue("InstrumentName", "Pld1 [usb:1]");
    }
    void TearDown() override
    {
        // The dialogs only borrow the application and the instruments, so they go before the base
        // class takes its fixture down.
        dialogs.clear();
        StaplTest::TearDown();
    }
    // A dialog as a run fills it, with names in folders: the command keeps their file names.
    RecordingDlg* open(bool infrastructure = false, QVSettingsMap* settings = nullptr,
                       QViApplication* application = nullptr)
    {
        // The vector owns the dialog. The plain pointer returned stays valid when later dialogs
        // make the vector grow, because only the unique_ptr moves, and it ends with
        // dialogs.clear().
        dialogs.emplace_back(std::make_unique<RecordingDlg>(nullptr, nullptr, nullptr, true, 0, instruments,
                                                            application ? application : stapl(), infrastructure,
                                                            settings));
        RecordingDlg* d = dialogs.back().get();
        d->setProjectPath(projectPath);
        d->setTestConfigId("S1");
        d->setApplicationId("S1");
        d->setWorkingFolder("/w/S1");
        d->setSenthikFile(infrastructure ? QStringLiteral("infra") : QStringLiteral("out/S1.yostrel"));
        d->setGenFile("gen/S1.gen");
        // Part of the folder name is a backslash. Whether or not the platform takes it as a
        // separator, the part after the last "/" is S1.con.
        d->setConFile("con\\x/S1.con");
        // No such file is expected on the disk, so the command names it "prog.stp" alone. If it
        // existed, the dialog would write its path from /w/S1, "../../abs/sub/prog.stp".
        d->setStaplFile("/abs/sub/prog.stp");
        d->updateIOPinsPage();
        // Comes last because the setters above that belong to the STAPL dialog only store their
        // value; the command and the shown working folder follow from this call.
        d->updateCommandLine();
        return d;
    }
    // Reads the record's own keys, so that a test can tell a value stored there from one that went
    // to a tester map.
    QStringList keysOf(const QString& id = "S1") const { return record(id)->execParamKeys(); }

    std::vector<std::unique_ptr<RecordingDlg>> dialogs;
};

// Each case sets widgets on a fresh dialog and compares the whole command, so that the order of
// its parts is tested along with their presence. Nothing is saved between the cases, since OnOK is
// not called.
TEST_F(ExecDialogTest, CommandLines)
{
    const QString F = fakeexecPath();
    const QString files = " -c\"S1.con\" \"S1.gen\" \"S1.yostrel\" \"prog.stp\"";
    // This follows from the lists of S1 checked further down. The included do_verify has kind 0
    // and is named with 1, while the excluded do_secure and do_keep have kind 1 and are named with
    // 0. The program entries do_erase (included, kind 1) and do_blank_check (excluded, kind 0) add
    // nothing.
    const QString program = " -Aprogram -ddo_verify=1 -ddo_secure=0 -ddo_keep=0 -gp";
    struct Case {
        const char* name;
        bool infra;
        std::function<void(AppSTAPLProgramExecDlg*)> set;
        QString command;
    } cases[] = {
        {"stored settings without the player's steps: execution on, the program's procedures", false,
         [](AppSTAPLProgramExecDlg*) {}, F + program + " -xe" + files},
        {"all three steps: c, e, n in this order", false,
         [](AppSTAPLProgramExecDlg* d) {
             d->cbShowNotes->setChecked(true);
             d->cbCheckCRC->setChecked(true);
         },
         F + program + " -xcen" + files},
        {"no step: no -x at all", false, [](AppSTAPLProgramExecDlg* d) { d->cbExecuteSTAPLFile->setChecked(false); },
         F + program + files},
        {"the options between the procedures and the steps", false,
         [](AppSTAPLProgramExecDlg* d) {
             d->OverrideVerboseLevel->setChecked(true);
             d->VerboseLevel->setText("2");
             d->NoLogo->setChecked(true);
             d->OtherParams->setText("-y 1");
         },
         F + program + " -v2 -h -y 1 -t5 -xe" + files},
        {"another action: only its own procedures", false,
         [](AppSTAPLProgramExecDlg* d) { d->Operation->setCurrentText("erase"); },
         F + " -Aerase -ddo_blank_check=1 -gp -xe" + files},
        {"an action without procedures of a kind that counts", false,
         [](AppSTAPLProgramExecDlg* d) { d->Operation->setCurrentText("verify"); }, F + " -Averify -gp -xe" + files},
        {"infrastructure: no -A, -d, -gp, -x or -c; the GEN file and the operation", true,
         [](AppSTAPLProgramExecDlg* d) {
             d->NoLogo->setChecked(true);
             d->InfraOperation->setCurrentText("capture");
         },
         F + " -h \"S1.gen\" \"capture\""},
    };
    host->setOptionPageText(0, " -t5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is recognised by the beginning of its name, so renaming it would take the page
        // option " -t5" out of its command.
        if (QByteArray(c.name).startsWith("the options"))
            host->setOptionPageText(0, " -t5");
        else
            host->setOptionPageText(0, QString());
        AppSTAPLProgramExecDlg* d = open(c.infra);
        c.set(d);
        // The widgets may have rebuilt the command already through their slots. A second build
        // raises no question, because the shown text still equals the last command.
        d->updateCommandLine();
        EXPECT_EQ(d->commandText(), c.command);
        EXPECT_EQ(d->workingDir(), "/w/S1");
    }
    // The log shows which player was asked for. Both calls carry the instrument's number 1; the
    // STAPL run passes an empty operation, hence the trailing comma, and the infrastructure run
    // passes "capture".
    const QString calls = host->calls().join('\n');
    EXPECT_TRUE(calls.contains("executable(1,ExecStapl,)")) << calls.toStdString();
    EXPECT_TRUE(calls.contains("executable(1,ExecIce,ExecIce,capture)")) << calls.toStdString();
    // None of the builds above found a hand-edited command or a name with a double quote.
    EXPECT_TRUE(prompter.prompts().isEmpty());

    // Moving procedures between the lists: an included recommended one and an excluded optional one
    // leave the player's default.
    AppSTAPLProgramExecDlg* d = open();
    // Fatal, because the expected commands rest on exactly these lists and kinds. The comparison
    // also covers toStapl, which turns the stored symbol text back into the kind's number.
    ASSERT_EQ(d->includedProcs(), STAPLProcList({{"program", "do_verify", 0}, {"program", "do_erase", 1},
                                                 {"erase", "do_blank_check", 0}}));
    ASSERT_EQ(d->excludedProcs(), STAPLProcList({{"verify", "do_checksum", 0}, {"program", "do_blank_check", 0},
                                                 {"program", "do_secure", 1}, {"program", "do_keep", 1}}));
    setParams("S1", {{"Action", "program"},
                     {"ProcsIncluded", "2"}, {"ProcIn0Action", "program"}, {"ProcIn0Proc", "do_secure"}, {"ProcIn0Type", "1"},
                     {"ProcIn1Action", "program"}, {"ProcIn1Proc", "do_blank_check"}, {"ProcIn1Type", "0"},
                     {"ProcsExcluded", "2"}, {"ProcEx0Action", "program"}, {"ProcEx0Proc", "do_verify"}, {"ProcEx0Type", "0"},
                     {"ProcEx1Action", "program"}, {"ProcEx1Proc", "do_erase"}, {"ProcEx1Type", "1"}});
    d = open();
    // Only do_blank_check (included, kind 0) and do_erase (excluded, kind 1) give an argument from
    // the stored lists. Neither list names do_keep, yet the command is still expected to leave it
    // out.
    EXPECT_EQ(d->commandText(),
              F + " -Aprogram -ddo_blank_check=1 -ddo_erase=0 -ddo_keep=0 -gp -xe" + files);
}

// Covers the ways in which updateCommandLine departs from a plain build: it empties the command
// for a refused name, stops when the user wants to keep an edit, and writes the item name in
// tester mode.
TEST_F(ExecDialogTest, QuotesManualEditsAndTheTesterName)
{
    // A name holding a double quote empties the command, with the message under the plug-in's caption.
    for (const char* which : {"gen", "con", "program", "input"}) {
        SCOPED_TRACE(which);
        prompter.clear();
        AppSTAPLProgramExecDlg* d = open();
        // None of the lambdas below captures anything, so the branches of the conditional can meet
        // in one function pointer type, which is then called with the dialog.
        const QByteArray w(which);
        (w == "gen" ? [](AppSTAPLProgramExecDlg* x) { x->setGenFile("a\"b.gen"); }
         : w == "con" ? [](AppSTAPLProgramExecDlg* x) { x->setConFile("dir/a\"b.con"); }
         : w == "program" ? [](AppSTAPLProgramExecDlg* x) { x->setSenthikFile("a\"b.yostrel"); }
                          : [](AppSTAPLProgramExecDlg* x) { x->setStaplFile("/p/a\"b.stp"); })(d);
        d->updateCommandLine();
        EXPECT_TRUE(d->commandText().isEmpty());
        // Exactly one warning is expected, as the check over the four names stops at the first one
        // refused. The assertion is fatal because the next line reads the first text.
        ASSERT_EQ(prompter.captions(), QStringList({"STAPL Program"}));
        EXPECT_TRUE(prompter.texts()[0].contains("a\"b.")) << prompter.texts()[0].toStdString();
    }

    // A command edited since it was built: No keeps the text, the last command and the folder.
    prompter.clear();
    AppSTAPLProgramExecDlg* e = open();
    const QString built = e->commandText();
    // Changes the text only; the dialog's record of the last built command stays as it was, and
    // the difference between the two is what raises the question.
    e->Command->setPlainText("edited");
    e->setWorkingFolder("/elsewhere");
    prompter.answerButton(QVPrompter::No);
    // Ticking the box rebuilds the command through its slot, which asks the question. The answer
    // No ends the build, but the box itself stays ticked, and so " -h" turns up in the next
    // command.
    e->NoLogo->setChecked(true);
    EXPECT_EQ(e->commandText(), "edited");
    // The folder field is written at the end of a build, after the question, so it still shows the
    // old folder although the dialog already holds the new one.
    EXPECT_EQ(e->workingDir(), "/w/S1");
    ASSERT_EQ(prompter.captions(), QStringList({"STAPL Program"}));
    EXPECT_EQ(prompter.texts(), QStringList({"Manual commandline modifications will be lost, proceed?"}));
    // Asked again: the last command is still the built one, not the edited text.
    prompter.answerButton(QVPrompter::Yes);
    e->updateCommandLine();
    // The option is expected straight after " -gp", since the verbose level that would stand
    // between them is not set.
    EXPECT_EQ(e->commandText(), QString(built).replace(" -gp", " -gp -h"));
    EXPECT_EQ(e->workingDir(), "/elsewhere");
    EXPECT_EQ(prompter.prompts().size(), 2);

    // Tester mode: every build names the item "<application>-<item number>".
    QVSettingsMap map{{"InstrumentName", "Pld1 [usb:1]"}, {"ItemNumber", "3"}};
    // open() builds the command itself, so the name is in the map before any further call:
    // application "S1", a dash and item number 3.
    AppSTAPLProgramExecDlg* t = open(false, &map);
    EXPECT_EQ(map.value("NameG1"), "S1-3");
    // The number is read again at each completed build, so a change in the map counts without
    // opening a new dialog.
    map["ItemNumber"] = "4";
    t->updateCommandLine();
    EXPECT_EQ(map.value("NameG1"), "S1-4");
    // In tester mode the dialog writes to the map it was given; the record must not pick up the
    // key.
    EXPECT_FALSE(keysOf().contains("NameG1"));
}

// Follows the settings from the widgets to the store and back, first in the application's record
// and then in a tester map. A key added to the saving code has to be added to the expected list at
// its place, or the comparison fails.
TEST_F(ExecDialogTest, SettingsRoundTrips)
{
    // Stored on OK in their order, through the record and through a tester map alike.
    const QStringList order = {"InstrumentName", "OtherParams", "VerboseLevel", "Flags", "PldOperation", "SeqOperation",
                               "PartsIncluded", "Part0", "Part1", "Part2", "Action",
                               "ProcsIncluded", "ProcIn0Action", "ProcIn0Proc", "ProcIn0Type",
                               "ProcIn1Action", "ProcIn1Proc", "ProcIn1Type", "ProcIn2Action", "ProcIn2Proc", "ProcIn2Type",
                               "ProcsExcluded", "ProcEx0Action", "ProcEx0Proc", "ProcEx0Type",
                               "ProcEx1Action", "ProcEx1Proc", "ProcEx1Type", "ProcEx2Action", "ProcEx2Proc", "ProcEx2Type",
                               "ProcEx3Action", "ProcEx3Proc", "ProcEx3Type",
                               "InfraOperation", "ShowNotes", "CheckCRC", "ExecuteStapl", "YOSTRELBaseName", "Show",
                               "CmdLine", "WorkDir"};
    // The instrument is the only entry the map needs at the start. Without it the dialog would
    // treat the application as new and leave the execution step off.
    QVSettingsMap map{{"InstrumentName", "Pld1 [usb:1]"}};
    for (QVSettingsMap* settings : {static_cast<QVSettingsMap*>(nullptr), &map}) {
        SCOPED_TRACE(settings ? "tester map" : "record");
        RecordingDlg* d = open(false, settings);
        d->cbShowNotes->setChecked(true);
        d->OverrideVerboseLevel->setChecked(true);
        d->VerboseLevel->setText("2");
        d->OtherParams->setText("-y 1");
        choose(d->Operation, "erase");
        // Forgets what was stored while the dialog was being set up, so that the list holds the
        // keys of this one save.
        d->written.clear();
        d->OnOK();
        // Compares the sequence and not just the set, so a key stored twice or out of its place
        // fails too.
        EXPECT_EQ(d->written, order);
        auto value = [&](const char* key) { return settings ? settings->value(key) : stapl()->execParamValue(key); };
        EXPECT_EQ(value("ShowNotes"), "1");
        EXPECT_EQ(value("CheckCRC"), "0");
        EXPECT_EQ(value("ExecuteStapl"), "1");
        EXPECT_EQ(value("Show"), "Status");
        EXPECT_EQ(value("Action"), "erase");
        EXPECT_EQ(value("SeqOperation"), "erase");
        // The third included entry is do_blank_check of the action erase. Its kind has to survive
        // as the number's text, since "0" and "1" decide how the command treats a procedure.
        EXPECT_EQ(value("ProcIn2Type"), "0");
        EXPECT_EQ(value("ProcEx3Proc"), "do_keep");
        EXPECT_EQ(value("WorkDir"), "/w/S1");
        // The command is stored as shown, so the value depends on the last build before OK.
        EXPECT_EQ(value("CmdLine"), d->commandText());
        EXPECT_EQ(value("Flags"), QString::number(0x10000000u | 0x80000u));

        // Opened again, the dialog shows what was stored; saving it twice changes no value.
        RecordingDlg* again = open(false, settings);
        EXPECT_TRUE(again->cbShowNotes->isChecked());
        EXPECT_FALSE(again->cbCheckCRC->isChecked());
        EXPECT_TRUE(again->OverrideVerboseLevel->isChecked());
        EXPECT_EQ(again->VerboseLevel->text(), "2");
        EXPECT_EQ(again->OtherParams->text(), "-y 1");
        EXPECT_EQ(again->Operation->currentText(), "erase");
        EXPECT_EQ(again->commandText(), d->commandText());
        // A copy, not a reference: the two saves below write into the same map or record, and the
        // result has to be compared with the state before them.
        const QVSettingsMap before = settings ? *settings : stapl()->execParams();
        again->OnOK();
        // This dialog loads what the one before it has just saved, so a value that drifts a little
        // with each load and save would show.
        open(false, settings)->OnOK();
        EXPECT_EQ(settings ? *settings : stapl()->execParams(), before);
    }

    // "ExecuteStapl": only an explicit "0" turns the execution off; the other two default to off.
    const struct {
        const char* value;
        bool on;
    } executeCases[] = {{"0", false}, {"1", true}, {"", true}, {"x", true}};
    // The texts "" and "x" are neither "0" nor "1" and leave the execution on. The same "x" and ""
    // turn the notes and the CRC check off, because toInt() gives 0 for a text that is no number.
    for (const auto& c : executeCases) {
        SCOPED_TRACE(c.value);
        setParams("S1", {{"ExecuteStapl", c.value}, {"ShowNotes", "x"}, {"CheckCRC", ""}});
        AppSTAPLProgramExecDlg* d = open();
        EXPECT_EQ(d->cbExecuteSTAPLFile->isChecked(), c.on);
        EXPECT_FALSE(d->cbShowNotes->isChecked());
        EXPECT_FALSE(d->cbCheckCRC->isChecked());
    }
}

// Checks which settings are left aside when the application is new, when its instrument is not
// among the host's, or when stored counts cannot be right.
TEST_F(ExecDialogTest, NewUnknownAndDamagedSettings)
{
    // A new application (no instrument stored, none preferred by the host): nothing is loaded, the
    // instrument's defaults are merged ("-h" and "-v2" become their boxes, "-x" is taken once), and
    // its first save writes "0" for the three steps.
    QByteArray noPreferred = kInstruments;
    // If this exact text were not in the instrument list, replace() would change nothing, and the
    // case would quietly become the one with a preferred instrument further down.
    noPreferred.replace("<PreferredInstrument name=\"Pld1\"/>", "");
    loadProject("1.0.0.0.0", noPreferred + staplApplication("S1"));
    installHook();
    // Fetched after loading, so that it is the application of the project just loaded.
    QVApplication* fresh = stapl();
    // A stored text is not taken either.
    fresh->setExecParamValue("OtherParams", "-x -q");
    AppSTAPLProgramExecDlg* d = open();
    EXPECT_TRUE(d->NoLogo->isChecked());
    EXPECT_TRUE(d->OverrideVerboseLevel->isChecked());
    EXPECT_EQ(d->VerboseLevel->text(), "2");
    // The "-x" comes from the instrument's defaults. Had the stored text been taken, "-q" would be
    // here as well.
    EXPECT_EQ(d->OtherParams->text(), "-x");
    EXPECT_FALSE(d->cbExecuteSTAPLFile->isChecked());
    // The " -x" before the files is the instrument's default from the other parameters, not the
    // step option, which would carry at least one of the letters c, e and n.
    EXPECT_EQ(d->commandText(), fakeexecPath() + " -Aprogram -ddo_verify=1 -ddo_secure=0 -ddo_keep=0 -gp -v2 -h -x"
                                                 " -c\"S1.con\" \"S1.gen\" \"S1.yostrel\" \"prog.stp\"");
    d->OnOK();
    for (const char* key : {"ShowNotes", "CheckCRC", "ExecuteStapl"})
        EXPECT_EQ(fresh->execParamValue(key), "0") << key;
    EXPECT_EQ(fresh->execParamValue("InstrumentName"), "Pld1 [usb:1]");

    // The same with the host's preferred instrument, whose name stands in for the missing one: the
    // (empty) settings are loaded, yet the three steps stay off and are saved as "0".
    loadWith(staplApplication("S1"));
    installHook();
    AppSTAPLProgramExecDlg* preferred = open();
    for (QCheckBox* box : {preferred->cbShowNotes, preferred->cbCheckCRC, preferred->cbExecuteSTAPLFile})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    // The pattern asks for a step letter after " -x", so a bare " -x" from the instrument's
    // defaults does not count as a match.
    EXPECT_FALSE(preferred->commandText().contains(QRegularExpression(" -x[cen]")))
        << preferred->commandText().toStdString();
    preferred->OnOK();
    for (const char* key : {"ShowNotes", "CheckCRC", "ExecuteStapl"})
        EXPECT_EQ(stapl()->execParamValue(key), "0") << key;

    // An instrument the host does not know: nothing stored is taken.
    setParams("S1", {{"InstrumentName", "Gone [x]"}, {"ShowNotes", "1"}, {"OtherParams", "-q"}, {"Action", "erase"}});
    AppSTAPLProgramExecDlg* unknown = open();
    EXPECT_FALSE(unknown->cbShowNotes->isChecked());
    EXPECT_TRUE(unknown->OtherParams->text().isEmpty());
    // Had the stored action been taken, "erase" would be selected here.
    EXPECT_EQ(unknown->Operation->currentText(), "program");

    // Damaged counts: the reading stops at the first entry never written.
    loadWith(staplApplication("S1"));
    installHook();
    setParams("S1", {{"InstrumentName", "Pld1 [usb:1]"}, {"PartsIncluded", "4294967295"}, {"Part0", "B1:U3"},
                     {"ProcsIncluded", "4294967295"}, {"ProcIn0Action", "erase"}, {"ProcIn0Proc", "p"},
                     {"ProcIn0Type", "1"}, {"ProcsExcluded", "4294967295"}});
    // A loop that trusted the count 4294967295 would run over billions of absent entries. Here
    // "Part1" and "ProcIn1Action" were never written, so one device and one stored procedure are
    // read.
    AppSTAPLProgramExecDlg* damaged = open();
    EXPECT_EQ(damaged->includedDevices(), QStringList({"B1:U3"}));
    EXPECT_EQ(damaged->includedProcs().first(), STAPLProc("erase", "p", 1));
    // The list offers the actions of the one device read, B1:U3, so "verify" is missing.
    EXPECT_EQ(entries(damaged->Operation), QStringList({"program", "erase"}));
}

// Checks which actions the operation list offers and which one it selects. The stored action goes
// first, then an item that begins with the stored operation, then "program".
TEST_F(ExecDialogTest, Operations)
{
    using Params = QList<QPair<QString, QString>>;
    // Each row gives the stored settings, the entries expected in the list in their order, and the
    // one expected to be selected.
    const struct {
        const char* name;
        Params params;
        QStringList actions;
        QString current;
    } cases[] = {
        {"nothing stored: program, though verify comes first", {}, {"verify", "program", "erase"}, "program"},
        {"the stored action before the operation", {{"Action", "erase"}, {"PldOperation", "ver"}},
         {"verify", "program", "erase"}, "erase"},
        {"an action no longer offered: the operation begins an item, in any case",
         {{"Action", "gone"}, {"PldOperation", "VER"}}, {"verify", "program", "erase"}, "verify"},
        {"neither offered: program", {{"Action", "gone"}, {"PldOperation", "xyz"}}, {"verify", "program", "erase"},
         "program"},
        {"the actions of the included devices only", {{"PartsIncluded", "1"}, {"Part0", "B1:U1"}, {"Action", "erase"}},
         {"verify", "program"}, "program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The project is loaded anew for each row, since settings stored for one row would
        // otherwise still be in the record for the next.
        loadWith(staplApplication("S1"));
        installHook();
        // The instrument goes in with each row, even the empty one; without it the dialog would
        // take the application for a new one and load none of the row's settings.
        setParams("S1", Params{{"InstrumentName", "Pld1 [usb:1]"}} + c.params);
        AppSTAPLProgramExecDlg* d = open();
        EXPECT_EQ(entries(d->Operation), c.actions);
        EXPECT_EQ(d->Operation->currentText(), c.current);
        EXPECT_EQ(d->action(), c.current);
        // Drops the dialog before the next row loads its project, as it only borrows its
        // application.
        dialogs.clear();
    }

    // In tester mode the sequence's operation counts.
    QVSettingsMap map{{"InstrumentName", "Pld1 [usb:1]"}, {"PldOperation", "erase"}, {"SeqOperation", "verify"}};
    // The two stored operations differ on purpose: "erase" here would mean that "PldOperation" had
    // been preferred.
    EXPECT_EQ(open(false, &map)->Operation->currentText(), "verify");
}

TEST_F(ExecDialogTest, TheDetailsDialogKeepsTheProcedureKinds)
{
    AppSTAPLProgramExecDlg* d = open();
    const QString before = d->commandText();
    // Cancelled: nothing changes.
    answerNextDialog(0, [](QDialog* details) {
        auto* form = qobject_cast<DetailsForm*>(details);
        form->ProceduresIncluded->item(0)->setSelected(true);
        form->RemoveProcs->click();
    });
    // The answer has to be prepared before this click, because runDetails opens the details dialog
    // with exec(), which returns only when that dialog is closed.
    d->Details->click();
    // runDetails returns before it writes any of its results unless exec() gave 1, so the removal
    // made in the details dialog is lost with it.
    EXPECT_EQ(d->commandText(), before);

    // The optional do_verify moved out keeps its kind and is no longer named; the recommended
    // do_secure moved in is no longer left out.
    answerNextDialog(1, [](QDialog* details) {
        auto* form = qobject_cast<DetailsForm*>(details);
        // The next line selects by position, so the position is checked first; with another
        // procedure in front, the test would move the wrong one.
        ASSERT_EQ(form->ProceduresIncluded->item(0)->text(), "do_verify");
        form->ProceduresIncluded->item(0)->setSelected(true);
        form->RemoveProcs->click();
        // Sets the selection of every row, which also clears any other selected row, so that only
        // do_secure is moved.
        for (int i = 0; i < form->ProceduresExcluded->count(); ++i)
            form->ProceduresExcluded->item(i)->setSelected(form->ProceduresExcluded->item(i)->text() == "do_secure");
        form->AddProcs->click();
        form->OK->click();
    });
    d->Details->click();
    // Looks for the whole entry with its kind and accepts any position in the list, since only a
    // changed kind or a lost entry would be wrong.
    EXPECT_GE(d->excludedProcs().indexOf(STAPLProc("program", "do_verify", 0)), 0);
    EXPECT_GE(d->includedProcs().indexOf(STAPLProc("program", "do_secure", 1)), 0);
    EXPECT_EQ(d->Operation->currentText(), "program");
    // Both arguments disappear: do_verify is now excluded with kind 0 and do_secure included with
    // kind 1, and neither combination is named. The argument for do_keep stays.
    EXPECT_EQ(d->commandText(), QString(before).replace(" -ddo_verify=1 -ddo_secure=0", ""));
}

TEST_F(ExecDialogTest, OnlyAnAcceptedDetailsDialogChangesTheChoices)
{
    const QString files = " -c\"S1.con\" \"S1.gen\" \"S1.yostrel\" \"prog.stp\"";
    // Flattens devices, action, shown operation, command and both procedure lists into one list of
    // texts, so that one comparison finds a change in any of them.
    const auto state = [](AppSTAPLProgramExecDlg* d) {
        QStringList s{d->includedDevices().join(','), d->action(), d->Operation->currentText(), d->commandText()};
        for (const STAPLProc& p : d->includedProcs())
            s.append(QStringLiteral("in %1/%2/%3").arg(p.getAction(), p.getProc()).arg(p.procKind()));
        for (const STAPLProc& p : d->excludedProcs())
            s.append(QStringLiteral("out %1/%2/%3").arg(p.getAction(), p.getProc()).arg(p.procKind()));
        return s;
    };
    AppSTAPLProgramExecDlg* d = open();
    const QStringList before = state(d);
    ASSERT_EQ(before.mid(0, 3), QStringList({"B1:U1,B1:U2,B1:U3", "program", "program"}));

    // The same edits, rejected: the execution dialog keeps everything.
    answerNextDialog(0, [](QDialog* details) { editDetails(details, "erase"); });
    d->Details->click();
    // Comparing the full state also catches a result that was taken over without showing in the
    // command, such as a changed device list.
    EXPECT_EQ(state(d), before);

    // Accepted: U2 and U3, the action erase with its optional blank check no longer named.
    answerNextDialog(1, [](QDialog* details) { editDetails(details, "erase"); });
    d->Details->click();
    // The program procedures stay in their lists but give no arguments, as the command takes only
    // those of the chosen action. The blank check for erase is now excluded with kind 0, so
    // nothing follows " -Aerase" but the options and files.
    EXPECT_EQ(state(d), QStringList({"B1:U2,B1:U3", "erase", "erase",
                                     fakeexecPath() + " -Aerase -gp -xe" + files,
                                     "in program/do_verify/0", "in program/do_erase/1", "out verify/do_checksum/0",
                                     "out program/do_blank_check/0", "out program/do_secure/1", "out program/do_keep/1",
                                     "out erase/do_blank_check/0"}));
}

// Looks at what an infrastructure run hides, disables or offers instead, and then at the run file
// that only a programming run creates.
TEST_F(ExecDialogTest, InfrastructureModeAndTheForm)
{
    AppSTAPLProgramExecDlg* d = open(true);
    EXPECT_TRUE(d->Operation->isHidden());
    EXPECT_TRUE(d->textLabel1->isHidden());
    EXPECT_FALSE(d->InfraOperation->isHidden());
    // The steps and procedures set through these widgets do not enter an infrastructure command,
    // so the widgets must not be usable.
    for (QWidget* w : {static_cast<QWidget*>(d->Details), static_cast<QWidget*>(d->cbShowNotes),
                       static_cast<QWidget*>(d->cbCheckCRC), static_cast<QWidget*>(d->cbExecuteSTAPLFile)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(entries(d->InfraOperation), QStringList({"infra", "capture", "ident", "trst", "bsreg"}));
    EXPECT_EQ(entries(d->StartStatesCb), QStringList({"RTI", "TLR"}));
    EXPECT_TRUE(d->Pod1247->isChecked());
    EXPECT_TRUE(d->Command->isReadOnly());
    const QStringList tabs = tabTexts(d->InstrumentOptions);
    EXPECT_EQ(tabs.first(), "Application");
    EXPECT_EQ(tabs.last(), "I/O Pins");
    EXPECT_FALSE(tabs.contains("Controller"));
    // A run that programs writes the player's run file first.
    open();
    // The file is written by the dialog's constructor, so opening the dialog is enough and no
    // command has to be run.
    EXPECT_TRUE(readFile(stapl()->getIniFileName(true)).contains("file=" + stapl()->getInFileName(true).toUtf8()));
}

// Qt's message handler is a plain function pointer, so the lambda installed below cannot capture
// the list and reaches it through this pointer.
QStringList* dumpSink = nullptr;

// The senders, signals and slots of the connections made to the form, from Qt's dump of each child.
QStringList formConnections(QDialog* form)
{
    // The pointer is set before the handler is installed and cleared after the previous handler is
    // back, so it does not keep the address of this local list.
    QStringList dump;
    dumpSink = &dump;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (dumpSink)
            dumpSink->append(text.split('\n'));
    });
    // Only the form's children are dumped, so connections sent by the form itself are not in the
    // result.
    for (QObject* child : form->findChildren<QObject*>())
        child->dumpObjectInfo();
    qInstallMessageHandler(previous);
    dumpSink = nullptr;
    QStringList lines;
    // The dump gives sender, signal and receiver on separate lines, so the last sender and signal
    // seen are kept until a receiver line completes the entry.
    QString sender, signal;
    for (const QString& line : std::as_const(dump)) {
        // For example, "OBJECT QCheckBox::cbShowNotes", "signal: stateChanged(int)" and a "-->"
        // line naming the form with "OnShowNotes()" become "cbShowNotes stateChanged(int)
        // OnShowNotes()". Receivers other than the form are passed over; the test relies on the
        // form's object name being equal to its class name.
        const QString t = line.trimmed();
        if (t.startsWith("OBJECT "))
            sender = t.mid(t.indexOf("::") + 2);
        else if (t.startsWith("signal: "))
            signal = t.mid(8);
        else if (t.startsWith("--> ") && t.contains(form->objectName() + "::" + form->objectName()))
            lines.append(sender + " " + signal + " " + t.section(' ', 2));
    }
    return lines;
}

// Uses the bare form without the execution dialog, so that each value comes from the designer
// file, the form's constructor or the shared form helpers, and none from a loaded application.
TEST_F(ExecDialogTest, TheFormsWidgetTree)
{
    AppSTAPLProgramexecform form;
    EXPECT_EQ(form.objectName(), "AppSTAPLProgramexecform");
    EXPECT_EQ(form.layout()->objectName(), "AppSTAPLProgramexecformLayout");
    EXPECT_EQ(form.windowTitle(), "Execute STAPL Program Application: testapp1");
    // A lower bound, since the layout may need more room than the initial size asks for.
    EXPECT_GE(form.width(), 632);
    EXPECT_GE(form.height(), 554);
    EXPECT_EQ(entries(form.Instrument), QStringList({"Pld1 [usb:1]", "Pld2 [usb:2]"}));
    EXPECT_FALSE(form.btnReset->isEnabled());
    EXPECT_FALSE(form.TapNr->isEnabled());
    EXPECT_EQ(form.InstrumentOptions->height(), 230);
    // What the PLD layout has and this one does not.
    for (const char* name : {"GangMode", "OperMode", "OperModeTitle", "Results", "UsePrecompiled", "SecurityInput",
                             "SecurityUser", "SecurityUserValue", "buttonGroup2"})
        EXPECT_EQ(form.findChild<QObject*>(name), nullptr) << name;
    // The key column is the shortcut a button really has. An "&" in the text gives one, such as
    // Alt+N for "Show &Notes", and the empty entry for Usr0 depends on languageChange clearing it
    // after the texts are set.
    const struct {
        QAbstractButton* button;
        const char* text;
        const char* key;
    } buttons[] = {
        {form.Details, "STAPL Execution Details ...", ""},
        {form.cbShowNotes, "Show &Notes", "Alt+N"},
        {form.cbCheckCRC, "Check &CRC", "Alt+C"},
        {form.cbExecuteSTAPLFile, "&Execute STAPL File", "Alt+E"},
        {form.Pod1237, "QV 12&37 POD", "Alt+3"},
        {form.Pod1247, "QV 12&47 POD System", "Alt+4"},
        {form.Usr0, "USR0", ""},
        {form.VppE, "&Vpp_E", "Alt+V"},
        {form.AssumePowered, "Do NOT set voltage, assume TAPs  enabled", ""},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->text(), b.text);
        EXPECT_EQ(b.button->shortcut().toString(), b.key) << b.text;
    }
    EXPECT_EQ(form.bgOperation->title(), "Operation");
    EXPECT_EQ(form.cbShowNotes->parentWidget(), form.bgOperation);
    EXPECT_EQ(form.bgOperation->parentWidget(), form.buttonGroup29);
    EXPECT_EQ(form.textLabel10->text(), "Other parameters/overrides:");
    EXPECT_EQ(tabTexts(form.InstrumentOptions), QStringList({"Application", "Controller", "Pod", "TAP", "I/O Pins"}));
    EXPECT_EQ(form.btnOK->nextInFocusChain(), form.btnCancel);
    EXPECT_EQ(form.btnCancel->nextInFocusChain(), form.btnReset);
    const QString png = work.filePath("form.png");
    // Fatal, because the next line reads the picture back from this file.
    ASSERT_TRUE(QVHost::saveWidgetPng(&form, png));
    EXPECT_GE(QImage(png).width(), 632);
    EXPECT_EQ(QVHost::layoutFaults(&form).join(QLatin1Char('\n')).toStdString(), "");

    // 42 slots in the form's order, then languageChange.
    const QStringList slotNames = ownSlotNames(&AppSTAPLProgramexecform::staticMetaObject);
    // Fatal as well, since the positions below mean nothing with another number of slots.
    ASSERT_EQ(slotNames.size(), 43);
    EXPECT_EQ(slotNames.mid(0, 9), QStringList({"OnOK", "OnFreqExt", "OnInternal", "OnExternal", "OnFreqCombo",
                                                "OnFreqSlider", "OnInstrument", "OnVerbose", "OnCancel"}));
    // The header declares 13 slots before the option macro, at positions 0 to 12. The macro's 23
    // follow at 13 to 35, OnAllTaps is at 36 and OnDetails at 37, so this position lies inside the
    // macro and shows that its order has not moved.
    EXPECT_EQ(slotNames.indexOf("OnSetStartState"), 25);
    EXPECT_EQ(slotNames.mid(37), QStringList({"OnDetails", "OnInfraOperation", "OnShowNotes", "OnCheckCRC",
                                              "OnExecuteStaplFile", "languageChange"}));

    // 43 connections, each to the form; the three STAPL boxes to their slots.
    const QStringList connections = formConnections(&form);
    EXPECT_EQ(connections.size(), 43) << connections.join('\n').toStdString();
    for (const char* c : {"cbShowNotes stateChanged(int) OnShowNotes()", "cbCheckCRC stateChanged(int) OnCheckCRC()",
                          "cbExecuteSTAPLFile stateChanged(int) OnExecuteStaplFile()", "TapNr textChanged(QString) OnTapNr()"})
        EXPECT_TRUE(connections.contains(c)) << c << "\n" << connections.join('\n').toStdString();
    // The blank after the group keeps longer names such as InstrumentOptions out of the count. The
    // four widgets have eight connections between them.
    EXPECT_EQ(connections.filter(QRegularExpression("^(Instrument|TCKCombo|OutputLevel|InputThreshold) ")).size(), 8);
    // A click rather than a direct call of OnOK, so that the button's connection is tested
    // together with the result the slot sets.
    form.btnOK->click();
    EXPECT_EQ(form.result(), 1);
}

} // namespace
