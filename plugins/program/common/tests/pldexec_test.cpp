// The execution dialog of the PLD JEDEC program plug-in and, built with QV_PLD_TEST_SVF, of the PLD
// SVF program plug-in (one source), built in the test over the application "App": command lines,
// the manual-edit question, settings, operations and procedures, and the form.
#include "pldexectestsupport.h"

#ifdef QV_PLD_TEST_SVF
#include <appsvfprogramexecdlg.h>
using ExecDlg = AppSVFProgramExecDlg;
// Expected values that differ between the two plug-ins are picked by this flag, while ExecDlg and
// Form name the classes under test. Each build therefore runs the same test bodies and compares
// against its own column.
constexpr bool kSvf = true;
#else
#include <apprxmprogramexecdlg.h>
using ExecDlg = AppRXMProgramExecDlg;
constexpr bool kSvf = false;
#endif
using Form = QV_PLD_LAYOUT_FORM;

#include <qvframework/qvhelpers.h>

#include <QListWidget>
#include <QMetaMethod>
#include <QPushButton>
#include <QTabWidget>

using namespace pldexectest;

namespace {

// The record class goes into the project that load() builds, so it has to be that of the dialog
// chosen above.
const char* const kClass = kSvf ? "QVPldProgramSvf" : "QVPldProgramRxm";
const QString kCaption = kSvf ? "PLD SVF Program" : "PLD JEDEC Program";

// A dialog that records the keys it writes, in order.
class RecordingDlg : public ExecDlg {
public:
    using ExecDlg::ExecDlg;
    // Notes the key, then lets the base class store the value as usual, so a recorded save() still
    // ends up in the record or the settings map. Calls made while the ExecDlg constructor runs do
    // not get here, because the derived part does not exist yet.
    void setExecParam(const QString& key, const QString& value) override
    {
        // Nothing is merged: a key written twice stands here twice, which the order check in
        // SettingsSurviveSaveAndLoad would notice.
        written.append(key);
        ExecDlg::setExecParam(key, value);
    }
    // Holds the keys of every call since the last clear(), so a test clears it just before the
    // step it wants to watch.
    QStringList written;
};

// Builds a project with the application "App" and opens execution dialogs over it. The usual order
// in a test is load(), setParams(), open(), changes to the widgets, updateCommandLine() and then
// the checks. Parameters have to be stored before open(), because the dialog takes them over when
// it opens. A call of load() destroys all dialogs, so pointers from earlier open() calls must not
// be used after it.
class ExecDialogTest : public PldExecTest {
protected:
    ExecDialogTest() : PldExecTest(kSvf ? "nolvast" : "mevrod") {}
    // Each test starts with the actions and the family in place; a test that needs other contents
    // calls load() again.
    void SetUp() override
    {
        PldExecTest::SetUp();
        load(kActions + kFamily);
    }
    void TearDown() override
    {
        // The dialogs were given the fixture's instruments and record, so they go before the base
        // class takes its part down.
        dialogs.clear();
        PldExecTest::TearDown();
    }
    // The project with "App" holding extra; the instrument chosen unless fresh.
    void load(const QByteArray& extra, bool fresh = false)
    {
        // The open dialogs were built over a record of the project about to be replaced, so they
        // are destroyed first. This is why the tests assign their dialog pointer anew after each
        // load().
        dialogs.clear();
        loadWith(pldApplication("App", kClass, extra));
        installHook();
        // With a stored instrument the dialog loads the stored settings; without one the
        // application counts as new and takes the instrument's defaults, such as "-h" and "-v2".
        // Only LoadRules wants the latter.
        if (!fresh)
            record("App")->setExecParamValue("InstrumentName", "Pld1 [usb:1]");
    }
    // A dialog as a run fills it.
    ExecDlg* open(bool infrastructure = false, QVSettingsMap* settings = nullptr)
    {
        // With settings null the parameters live in the record, otherwise in the given map. The
        // vector owns the dialog; when it grows it moves the unique_ptrs and not the dialogs, so
        // pointers from earlier open() calls stay valid until the next load() or TearDown().
        dialogs.emplace_back(std::make_unique<RecordingDlg>(nullptr, nullptr, nullptr, true, 0, instruments,
                                                            record("App"), infrastructure, settings));
        ExecDlg* d = dialogs.back().get();
        d->setProjectPath(projectPath);
        d->setTestConfigId("App");
        d->setApplicationId("App");
        d->setApplicationName("App");
        d->setSenthikFile(infrastructure ? QStringLiteral("infra") : QStringLiteral("App.yostrel"));
        // Runs after all the setters, so that the command and the working folder rest on the
        // complete set of names. The text built here is also what a later manual edit is compared
        // with.
        d->updateCommandLine();
        return d;
    }

    // The elements are RecordingDlg, which is what makes the downcast of open()'s result in the
    // settings test valid.
    std::vector<std::unique_ptr<RecordingDlg>> dialogs;
};

// Each case stores parameters, opens a dialog, changes it and compares the whole command. With the
// action "program" the symbols are "ews": e for Erase and s for Secure, which their flags include,
// and w for Write, which is always run. JEDEC then adds ",f" for the operation mode "Fast"; SVF
// has no modes and ends at "ews".
TEST_F(ExecDialogTest, CommandLines)
{
    const QString F = fakeexecPath();
    // The leading blank belongs to this piece, so the expected strings end at "-d5" without one.
    const QString Y = " \"App.yostrel\"";
    using Params = QList<QPair<QString, QString>>;
    // One row serves both plug-ins: the input is shared, and only the expected text is given
    // twice.
    struct Case {
        const char* name;
        bool infra;
        Params params; // stored before the dialog opens
        // May be empty, which means the dialog is checked as it opened; the loop tests for that,
        // since calling an empty std::function throws.
        std::function<void(ExecDlg*)> set;
        QString jedec, svf;
    } cases[] = {
        {"defaults: Report, the first action's symbols, the first operation mode, the family", false,
         {{"Action", ""}}, {}, F + " -M2 -sh -c v,f -d5" + Y, F + " -M2 -sh -c v -d5" + Y},
        {"every option in its place", false, {},
         [](ExecDlg* d) {
             d->Results->setCurrentText("Status");
             d->UsePrecompiled->setChecked(true);
             d->OverrideVerboseLevel->setChecked(true);
             // The level counts together with the box above it: checked and "3" give "-v3".
             d->VerboseLevel->setText("3");
             d->NoLogo->setChecked(true);
             // The text goes into the command as typed, quotes included, and comes before the
             // option page's " -t5".
             d->OtherParams->setText("-x \"1\"");
         },
         F + " -M2 -ss -c -nf -v3 -h -x \"1\" -t5 ews,f -d5" + Y, F + " -M2 -ss -c -nf -v3 -h -x \"1\" -t5 ews -d5" + Y},
        {"Status and Save Results", false, {},
         [](ExecDlg* d) { d->Results->setCurrentText("Status and Save Results"); },
         F + " -M2 -sd -c ews,f -d5" + Y, F + " -M2 -sd -c ews -d5" + Y},
        {"a view text that is no view counts as Status", false, {},
         [](ExecDlg* d) { d->Results->setItemText(d->Results->currentIndex(), "Everything"); },
         F + " -M2 -ss -c ews,f -d5" + Y, F + " -M2 -ss -c ews -d5" + Y},
        {"excluded procedures give nothing, always-run ones always", false,
         {{"ProcsIncluded", "1"}, {"ProcIn0Action", "program"}, {"ProcIn0Proc", "Blank"}, {"ProcIn0Symbol", "b"},
          {"ProcsExcluded", "2"}, {"ProcEx0Action", "program"}, {"ProcEx0Proc", "Erase"}, {"ProcEx0Symbol", "e"},
          {"ProcEx1Action", "program"}, {"ProcEx1Proc", "Write"}, {"ProcEx1Symbol", "w"}},
         {}, F + " -M2 -sh -c bws,f -d5" + Y, F + " -M2 -sh -c bws -d5" + Y},
        {"the user security value follows the security symbols", false,
         {{"ProcsIncluded", "1"}, {"ProcIn0Action", "program"}, {"ProcIn0Proc", "Protect"}, {"ProcIn0Symbol", "-ps"},
          {"SecurityUser", "yes"}, {"SecurityUserValue", "0x1F"}},
         {}, F + " -M2 -sh -c ews0x1F-ps0x1F,f -d5" + Y, F + " -M2 -sh -c ews0x1F-ps -d5" + Y},
        {"the input data's security value: the symbols alone", false,
         {{"ProcsIncluded", "1"}, {"ProcIn0Action", "program"}, {"ProcIn0Proc", "Protect"}, {"ProcIn0Symbol", "-ps"},
          {"SecurityUser", "no"}, {"SecurityUserValue", "0x1F"}},
         {}, F + " -M2 -sh -c ews-ps,f -d5" + Y, F + " -M2 -sh -c ews-ps -d5" + Y},
        {"an operation mode without a value adds nothing", false, {},
         [](ExecDlg* d) { d->OperMode->setCurrentText("Slow"); }, F + " -M2 -sh -c ews -d5" + Y,
         F + " -M2 -sh -c ews -d5" + Y},
        {"another action", false, {}, [](ExecDlg* d) { d->Operation->setCurrentText("verify"); },
         F + " -M2 -sh -c v,f -d5" + Y, F + " -M2 -sh -c v -d5" + Y},
        {"names cut after the last slash", false, {}, [](ExecDlg* d) { d->setSenthikFile("sub/dir/P.yostrel"); },
         F + " -M2 -sh -c ews,f -d5 \"P.yostrel\"", F + " -M2 -sh -c ews -d5 \"P.yostrel\""},
        {"backslashes kept", false, {}, [](ExecDlg* d) { d->setSenthikFile("sub\\P.yostrel"); },
         F + " -M2 -sh -c ews,f -d5 \"sub\\P.yostrel\"", F + " -M2 -sh -c ews -d5 \"sub\\P.yostrel\""},
        {"infrastructure: no symbols, the family, the quoted operation", true, {},
         [](ExecDlg* d) {
             d->InfraOperation->setCurrentText("capture");
             // The precompiled option holds in infrastructure mode too: "-nf" follows "-c"
             // although no symbols are given.
             d->UsePrecompiled->setChecked(true);
         },
         F + " -M2 -sh -c -nf -d5 \"capture\"", F + " -M2 -sh -c -nf -d5 \"capture\""},
        {"infrastructure without an operation: infra", true, {},
         [](ExecDlg* d) { d->InfraOperation->setItemText(d->InfraOperation->currentIndex(), QString()); },
         F + " -M2 -sh -c -d5 \"infra\"", F + " -M2 -sh -c -d5 \"infra\""},
        {"a prefix with a blank is one word", false, {{"InstrumentName", "Pld2 [usb:2]"}}, {},
         "\"/opt/pld tools/prog\" -M2 -sh -c ews,f -d5" + Y, "\"/opt/pld tools/prog\" -M2 -sh -c ews -d5" + Y},
    };
    host->setOptionPageText(0, " -t5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new project per case drops what the case before stored. Otherwise the Blank and Erase
        // choices of the "excluded procedures" case would turn the next one's "ews" into "bws".
        load(kActions + kFamily);
        // The page text is chosen by the beginning of the case's name, so renaming the case "every
        // option in its place" would lose its " -t5". The other cases set it back to empty.
        if (QByteArray(c.name).startsWith("every"))
            host->setOptionPageText(0, " -t5");
        else
            host->setOptionPageText(0, QString());
        setParams("App", {{"Action", "program"}});
        // Comes second so that a case can replace the action. The first case stores an empty one
        // and falls back to the first offered action, "verify", hence its symbol "v" instead of
        // "ews".
        setParams("App", c.params);
        ExecDlg* d = open(c.infra);
        if (c.set)
            c.set(d);
        // Brings the command up to date whichever way the case changed the dialog. The command
        // text was not edited by hand, so no question may come, which the check after the loop
        // confirms for all cases.
        d->updateCommandLine();
        // The columns differ by more than ",f". With the user security value 0x1F, JEDEC puts it
        // after both symbols, "ews0x1F-ps0x1F,f", while SVF puts it after the "s" alone,
        // "ews0x1F-ps".
        EXPECT_EQ(d->commandText(), kSvf ? c.svf : c.jedec);
        // The folder is the same in infrastructure mode, and a program file given as
        // "sub/dir/P.yostrel" does not change it.
        EXPECT_EQ(d->workingDir(), projectPath + "/App");
    }
    EXPECT_TRUE(prompter.prompts().isEmpty());
    const QString calls = host->calls().join('\n');
    // The host is asked for the executable under a different name by each plug-in, while the
    // infrastructure request in the next check is the same for both and carries the chosen
    // operation.
    EXPECT_TRUE(calls.contains(kSvf ? "executable(1,ExecBecYostrel,)" : "executable(1,ExecYostrel,)"));
    EXPECT_TRUE(calls.contains("executable(1,ExecIce,ExecYostrel,capture)")) << calls.toStdString();

    // Diagnostics, when the record offers them, give " -sd".
    load(kActions + kFamily + "<Options bsd=\"yes\"/>");
    // Has to follow load(), which starts with a new record.
    setParams("App", {{"Action", "program"}});
    for (const char* view : {"Diagnostics", "Diagnostics on Fail"}) {
        ExecDlg* d = open();
        d->Results->setCurrentText(view);
        d->updateCommandLine();
        // Comparing only up to "ews" lets one text serve both plug-ins, as the ",f" of JEDEC comes
        // later.
        EXPECT_TRUE(d->commandText().startsWith(F + " -M2 -sd -c ews")) << view;
    }

    // An SVF application without actions executes its file: no symbol part, not even the blank.
    load(kFamily);
    ExecDlg* d = open();
    EXPECT_EQ(entries(d->Operation), kSvf ? QStringList{"Execute SVF"} : QStringList());
    // JEDEC keeps the blank and the mode even with no symbols, so its line reads "-c ,f -d5" where
    // that of SVF reads "-c -d5".
    EXPECT_EQ(d->commandText(), kSvf ? F + " -M2 -sh -c -d5" + Y : F + " -M2 -sh -c ,f -d5" + Y);
    // The entry "Execute SVF" brings no procedures of its own into either list.
    EXPECT_TRUE(d->includedProcs().isEmpty());
    EXPECT_TRUE(d->excludedProcs().isEmpty());
}

// Two kinds of refusal are told apart here. An unusable application id empties the folder and the
// command silently, while an unusable file name or security value empties the command and gives
// one message.
TEST_F(ExecDialogTest, WorkingFolderAndRefusedNames)
{
    // The folder is the application folder where generation puts the files, joined and cleaned;
    // the application id must be one path component (the test configuration's id plays no part).
    ExecDlg* d = open();
    // "//sub/../." cleans away to the project path itself, so the expected folder is again the
    // project path plus "/App".
    d->setProjectPath(projectPath + "//sub/../.");
    d->setTestConfigId("Other");
    d->updateCommandLine();
    EXPECT_EQ(d->workingDir(), projectPath + "/App");
    // An empty id, "." or ".." would lead to the project folder or above it, and the last two hold
    // a separator. The backslash is refused here as well, although a program file name may keep
    // one.
    for (const QString& id : {QString(), QString("."), QString(".."), QString("a/b"), QString("a\\b")}) {
        SCOPED_TRACE(id.toStdString());
        ExecDlg* e = open();
        e->setApplicationId(id);
        // open() has already built a valid command for "App", so the empty texts below show that
        // the update clears the old ones and does not just leave them.
        e->updateCommandLine();
        EXPECT_TRUE(e->workingDir().isEmpty());
        EXPECT_TRUE(e->commandText().isEmpty());
    }
    // Covers all five ids: none of them may bring up a message.
    EXPECT_TRUE(prompter.prompts().isEmpty());

    // A program or GEN file name holding a double quote, or beginning with '-' (an application id
    // such as "-sd" would reach the programmer as an option): refused with a message, no command.
    struct Refused {
        // Chooses the setter that receives the name: "program" for the program file, anything else
        // for the GEN file.
        const char* which;
        const char* name;
        // The part after the last slash, as the message quotes it: "dir/a"b.gen" is reported as
        // "a"b.gen".
        const char* word;
    } const refusedNames[] = {{"program", "a\"b.yostrel", "a\"b.yostrel"},
                              {"gen", "dir/a\"b.gen", "a\"b.gen"},
                              {"program", "-sd.yostrel", "-sd.yostrel"},
                              {"gen", "dir/-sd.gen", "-sd.gen"}};
    // The check applies to the word as it would stand in the command. "dir/-sd.gen" does not begin
    // with '-', but after the folder is cut off "-sd.gen" does, so it is refused.
    for (const Refused& r : refusedNames) {
        SCOPED_TRACE(r.name);
        // Forgets the messages of the round before, since exactly one is expected per name.
        prompter.clear();
        ExecDlg* q = open();
        if (QByteArray(r.which) == "program")
            q->setSenthikFile(r.name);
        else
            q->setGenFile(r.name);
        q->updateCommandLine();
        EXPECT_TRUE(q->commandText().isEmpty());
        // Has to be an ASSERT: the next line reads the first text, which does not exist if no
        // message came.
        ASSERT_EQ(prompter.captions(), QStringList{kCaption});
        EXPECT_EQ(prompter.texts()[0], commandWordRefusedText(r.word));
    }
    // A GEN file without a quote comes before the program file.
    prompter.clear();
    ExecDlg* g = open();
    // The folder is cut off as for the program file, leaving "App.gen".
    g->setGenFile("dir/App.gen");
    g->updateCommandLine();
    EXPECT_TRUE(g->commandText().endsWith(" -d5 \"App.gen\" \"App.yostrel\"")) << g->commandText().toStdString();

    // A user security value goes glued to its symbol: a quote or a blank in it would split the
    // words, so it is refused with a message and there is no command.
    load(kActions + kFamily);
    for (const QString& value : {QString("0x\"1F"), QString("0x 1F")}) {
        SCOPED_TRACE(value.toStdString());
        prompter.clear();
        // SecurityUser must be "yes" for the value to matter; with "no" the command carries the
        // symbols alone. The second round overwrites the value of the first, so one load() before
        // the loop is enough.
        setParams("App", {{"Action", "program"}, {"SecurityUser", "yes"}, {"SecurityUserValue", value}});
        ExecDlg* v = open();
        // open() has already tried to build the command with the same value, yet a single message
        // is expected for both attempts.
        v->updateCommandLine();
        EXPECT_TRUE(v->commandText().isEmpty()) << v->commandText().toStdString();
        ASSERT_EQ(prompter.captions(), QStringList{kCaption});
        EXPECT_EQ(prompter.texts()[0], commandValueRefusedText(value));
    }
}

// An edited command may only be replaced after a question. No keeps the text and the folder, and
// the question returns at the next change; Yes rebuilds from the current state of the dialog.
TEST_F(ExecDialogTest, ManualEditsAreGuarded)
{
    ExecDlg* d = open();
    // Kept from before the edit, as the expected result at the end is derived from it.
    const QString built = d->commandText();
    const QString folder = d->workingDir();
    d->Command->setPlainText("edited");
    // This one answer serves both questions that follow, the first from the check box and the
    // second from the changed test configuration id.
    prompter.answerButton(QVPrompter::No);
    // No keeps the command but does not uncheck the box, which is why "-h" appears once the
    // rebuild is allowed.
    d->NoLogo->setChecked(true);
    d->setTestConfigId("Other");
    d->updateCommandLine();
    EXPECT_EQ(d->commandText(), "edited");
    EXPECT_EQ(d->workingDir(), folder);
    EXPECT_EQ(prompter.captions(), QStringList({kCaption, kCaption}));
    EXPECT_EQ(prompter.texts()[0], "Manual commandline modifications will be lost, proceed?");
    // Still the built text that counts as the last command: the next change asks again; Yes rebuilds.
    prompter.answerButton(QVPrompter::Yes);
    d->setTestConfigId("App");
    d->updateCommandLine();
    // QString::replace changes every occurrence, so this relies on " -c" standing only once in the
    // built command.
    EXPECT_EQ(d->commandText(), QString(built).replace(" -c", " -c -h"));
    // Two questions answered with No and one with Yes.
    EXPECT_EQ(prompter.prompts().size(), 3);
}

// Runs the same round trip with the record and with a settings map as the store: change, save,
// reopen, compare, and then save twice more without changes.
TEST_F(ExecDialogTest, SettingsSurviveSaveAndLoad)
{
    // The expected order of writing. Each count comes before its entries, and the entries are
    // numbered from 0: two devices, three included and two excluded procedures.
    const QStringList order = {"InstrumentName", "OtherParams", "VerboseLevel", "Flags", "PldOperation",
                               "SeqOperation", "PldOperationMode", "PartsIncluded", "Part0", "Part1", "Action",
                               "ProcsIncluded", "ProcIn0Action", "ProcIn0Proc", "ProcIn0Symbol", "ProcIn1Action",
                               "ProcIn1Proc", "ProcIn1Symbol", "ProcIn2Action", "ProcIn2Proc", "ProcIn2Symbol",
                               "ProcsExcluded", "ProcEx0Action", "ProcEx0Proc", "ProcEx0Symbol", "ProcEx1Action",
                               "ProcEx1Proc", "ProcEx1Symbol", "SecurityUser", "SecurityUserValue", "Show",
                               "InfraOperation", "FamilyName", "PldOperationModeId", "YOSTRELBaseName"};
    QVSettingsMap map;
    // The cast gives both list elements the same type; a plain nullptr beside &map would leave the
    // loop's list without one.
    for (QVSettingsMap* settings : {static_cast<QVSettingsMap*>(nullptr), &map}) {
        SCOPED_TRACE(settings ? "settings map" : "record");
        load(kActions + kFamily);
        // load() has stored the instrument in the record only, so the map needs its own entry.
        if (settings)
            map.insert("InstrumentName", "Pld1 [usb:1]");
        auto* d = static_cast<RecordingDlg*>(open(false, settings));
        d->OtherParams->setText("-q");
        d->NoLogo->setChecked(true);
        d->UsePrecompiled->setChecked(true);
        d->OverrideVerboseLevel->setChecked(true);
        d->VerboseLevel->setText("5");
        d->Results->setCurrentText("Status");
        d->InfraOperation->setCurrentText("ident");
        d->Operation->setCurrentText("verify");
        d->SecurityUser->setChecked(true);
        d->SecurityUserValue->setText("77");
        // Drops what was written while opening and changing the dialog, leaving only the keys of
        // save().
        d->written.clear();
        d->save();
        QStringList known = d->written;
        // Keys outside the list are ignored wherever they come, but a listed key that is missing,
        // doubled or out of place still fails. The filter works on a copy, so the recording stays
        // whole.
        known.removeIf([&](const QString& k) { return !order.contains(k); });
        EXPECT_EQ(known, order);
        // Returns a copy, so the snapshot taken from it does not change with the later saves.
        auto saved = [&] { return settings ? map : params("App"); };
        const QMap<QString, QString> first = saved();
        EXPECT_EQ(first.value("Action"), "verify");
        // The JEDEC dialog reads its operation back from this key and not from "PldOperation", as
        // LoadRules shows.
        EXPECT_EQ(first.value("SeqOperation"), "verify");
        EXPECT_EQ(first.value("FamilyName"), "Family five");
        // The program file "App.yostrel" without its ending.
        EXPECT_EQ(first.value("YOSTRELBaseName"), "App");
        // The numbering runs on across actions: entry 0 is Verify of "verify", entry 2 is Secure
        // of "program".
        EXPECT_EQ(first.value("ProcIn0Symbol"), "v");
        EXPECT_EQ(first.value("ProcIn2Symbol"), "s");
        EXPECT_EQ(first.value("ProcEx1Proc"), "Protect");
        EXPECT_EQ(first.value("PldOperationMode"), kSvf ? "" : "Fast");
        // The id is the index plus one, so "Fast" at index 0 gives 1, and 0 is left for SVF, which
        // has no mode to choose.
        EXPECT_EQ(first.value("PldOperationModeId"), kSvf ? "0" : "1");
        // The mask covers bits 17 to 19, and all three must be set; the other bits are left open.
        // The value has to be stored as decimal text, because toUInt() gives 0 for anything it
        // cannot read.
        EXPECT_EQ(first.value("Flags").toUInt() & 0xE0000u, 0xE0000u);

        // A second dialog over the same store, so what it shows comes from the saved values and
        // not from the widgets changed above.
        ExecDlg* again = open(false, settings);
        EXPECT_EQ(again->OtherParams->text(), "-q");
        EXPECT_TRUE(again->NoLogo->isChecked());
        EXPECT_TRUE(again->UsePrecompiled->isChecked());
        EXPECT_EQ(again->VerboseLevel->text(), "5");
        EXPECT_EQ(again->Results->currentText(), "Status");
        EXPECT_EQ(again->InfraOperation->currentText(), "ident");
        EXPECT_EQ(again->Operation->currentText(), "verify");
        EXPECT_TRUE(again->SecurityUser->isChecked());
        EXPECT_EQ(again->SecurityUserValue->text(), "77");
        again->save();
        ExecDlg* third = open(false, settings);
        third->save();
        // Compares all keys, including those the order check left out, after two rounds of loading
        // and saving: neither may add, drop or change a value.
        EXPECT_EQ(saved(), first);
    }

    // The second operation mode, as the index + 1.
    if (!kSvf) {
        load(kActions + kFamily);
        ExecDlg* d = open();
        d->OperMode->setCurrentIndex(1);
        d->save();
        EXPECT_EQ(record("App")->execParamValue("PldOperationMode"), "Slow");
        EXPECT_EQ(record("App")->execParamValue("PldOperationModeId"), "2");
    }
}

// Covers what the dialog does with stored values that are incomplete, damaged or absent.
TEST_F(ExecDialogTest, LoadRules)
{
    // Only "PldOperation" stored: the JEDEC dialog reads the sequence's operation, so none.
    setParams("App", {{"Action", ""}, {"PldOperation", "program"}});
    ExecDlg* d = open();
    // SVF takes the operation from "PldOperation". JEDEC finds neither a sequence operation nor an
    // action and falls back to the first offered one, "verify".
    EXPECT_EQ(d->Operation->currentText(), kSvf ? "program" : "verify");

    // An instrument the host does not know: nothing is loaded.
    load(kActions + kFamily);
    // Replaces the instrument chosen by load(). The other two values are there to show that they
    // are ignored along with it: no parameters, and the view "Report" instead of "Status".
    setParams("App", {{"InstrumentName", "Gone [x:1]"}, {"OtherParams", "-q"}, {"Show", "Status"}});
    d = open();
    EXPECT_TRUE(d->OtherParams->text().isEmpty());
    EXPECT_EQ(d->Results->currentText(), "Report");

    // Damaged counts: the entries stop at the first one never written.
    load(kActions + kFamily);
    // The first count is 2 to the power of 32 less 1, with only Part0 behind it, so reading has to
    // end at the missing Part1 and not run up to the count.
    setParams("App", {{"PartsIncluded", "4294967295"}, {"Part0", "B1:U2"}, {"ProcsIncluded", "4000000000"},
                      {"ProcIn0Action", "verify"}, {"ProcIn0Proc", "Verify"}, {"ProcsExcluded", "-1"}});
    d = open();
    EXPECT_EQ(d->includedDevices(), QStringList{"B1:U2"});
    // One is the stored Verify; the other two, Erase and Secure of "program", are filed by their
    // flags because the stored lists do not name them.
    EXPECT_EQ(d->includedProcs().size(), 3);

    // A new application takes the instrument's defaults: "-h" and "-v2" check their boxes.
    load(kActions + kFamily, true);
    // "-h" and "-v2" move from the defaults into their boxes, and "-x", which has no box, stays in
    // the other parameters. The command puts them back together as "-v2 -h -x".
    d = open();
    EXPECT_TRUE(d->NoLogo->isChecked());
    EXPECT_TRUE(d->OverrideVerboseLevel->isChecked());
    EXPECT_EQ(d->VerboseLevel->text(), "2");
    EXPECT_EQ(d->OtherParams->text(), "-x");
    EXPECT_TRUE(d->commandText().contains(" -c -v2 -h -x v")) << d->commandText().toStdString();
}

TEST_F(ExecDialogTest, OperationsAndProcedures)
{
    ExecDlg* d = open();
    EXPECT_EQ(entries(d->Operation), QStringList({"verify", "program"}));
    EXPECT_EQ(entries(d->Results), QStringList({"Report", "Status", "Status and Save Results"}));
    EXPECT_EQ(d->Results->currentText(), "Report");
    // Every offered action's procedures are filed by their flags.
    QStringList in, out;
    for (const QVSymbolProc& p : d->includedProcs())
        in.append(p.getAction() + "/" + p.getProc() + "/" + p.getSymbol());
    for (const QVSymbolProc& p : d->excludedProcs())
        out.append(p.getAction() + "/" + p.getProc() + "/" + p.getSymbol());
    // Write is in neither list although its "w" is in every "program" command: a procedure that is
    // always run is not offered as a choice.
    EXPECT_EQ(in, QStringList({"verify/Verify/v", "program/Erase/e", "program/Secure/s"}));
    EXPECT_EQ(out, QStringList({"program/Blank/b", "program/Protect/-ps"}));
    EXPECT_EQ(entries(d->OperMode), kSvf ? QStringList() : QStringList({"Fast", "Slow"}));
    EXPECT_EQ(d->OperMode->isHidden(), kSvf);
    // The comma is part of the stored value, so the mode is joined straight to the symbols: "ews"
    // and ",f" give "ews,f".
    EXPECT_EQ(d->programOptions().value("Fast"), kSvf ? "" : ",f");

    // The details dialog: Cancel changes nothing; OK takes its choices over (here a device less).
    answerNextDialog(0);
    // The answer is prepared before the click, because the click itself opens the details dialog.
    d->Details->click();
    EXPECT_EQ(d->includedDevices(), QStringList({"B1:U1", "B1:U2"}));
    answerNextDialog(1, [](QDialog* details) {
        auto* included = details->findChild<QListWidget*>("DevicesIncluded");
        // A failed ASSERT leaves only this handler; the test itself goes on after the click.
        ASSERT_NE(included, nullptr);
        // Item 1 is "B1:U2", the second of the two included devices.
        included->item(1)->setSelected(true);
        details->findChild<QPushButton*>("RemoveDevices")->click();
        details->findChild<QPushButton*>("OK")->click();
    });
    d->Details->click();
    EXPECT_EQ(d->includedDevices(), QStringList{"B1:U1"});
    // U1 alone does not offer "verify", so that action goes with U2.
    EXPECT_EQ(entries(d->Operation), QStringList{"program"});
    // Still Verify, Erase and Secure: a procedure stays filed when its action is no longer
    // offered.
    EXPECT_EQ(d->includedProcs().size(), 3);

    // With diagnostics: sorted views, "Diagnostics" chosen.
    load(kActions + kFamily + "<Options bsd=\"yes\"/>");
    d = open();
    EXPECT_EQ(entries(d->Results),
              QStringList({"Diagnostics", "Diagnostics on Fail", "Report", "Status", "Status and Save Results"}));
    EXPECT_EQ(d->Results->currentText(), "Diagnostics");

    const struct {
        const char* name;
        QList<QPair<QString, QString>> params;
        QString operation;
    } cases[] = {
        {"a stored action no longer offered falls back to program", {{"Action", "erase"}}, "program"},
        {"the stored operation wins over the action", {{"Action", "verify"}, {"PldOperation", "program"},
                                                         {"SeqOperation", "program"}}, "program"},
        {"an operation that starts no item is ignored", {{"Action", "program"}, {"PldOperation", "xyz"},
                                                           {"SeqOperation", "xyz"}}, "program"},
        {"U1 alone offers program only", {{"PartsIncluded", "1"}, {"Part0", "B1:U1"}, {"Action", "verify"}}, "program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(kActions + kFamily);
        // The cases that store an operation set both "PldOperation" and "SeqOperation", since each
        // plug-in reads a different one and the expected result is shared.
        setParams("App", c.params);
        d = open();
        EXPECT_EQ(d->Operation->currentText(), c.operation);
        // The box and the action kept behind it must agree, also after a fallback.
        EXPECT_EQ(d->action(), c.operation);
    }

    // Infrastructure mode: the operation hidden and disabled, the infra operations offered.
    load(kActions + kFamily);
    d = open(true);
    EXPECT_TRUE(d->Operation->isHidden());
    EXPECT_TRUE(d->textLabel1->isHidden());
    EXPECT_FALSE(d->InfraOperation->isHidden());
    EXPECT_FALSE(d->SecurityUser->isEnabled());
    EXPECT_FALSE(d->Details->isEnabled());
    EXPECT_EQ(entries(d->InfraOperation), QStringList({"infra", "capture", "ident", "trst", "bsreg"}));
}

TEST_F(ExecDialogTest, OnlyAnAcceptedDetailsDialogChangesTheChoices)
{
    // Puts everything a details dialog can change into one list, so that a single comparison
    // covers it. The prefixes "in" and "out" make a procedure that changes sides visible.
    const auto state = [](ExecDlg* d) {
        QStringList s{d->includedDevices().join(','), d->action(), d->Operation->currentText(), d->commandText()};
        for (const QVSymbolProc& p : d->includedProcs())
            s.append("in " + p.getAction() + "/" + p.getProc());
        for (const QVSymbolProc& p : d->excludedProcs())
            s.append("out " + p.getAction() + "/" + p.getProc());
        return s;
    };
    ExecDlg* d = open();
    const QStringList before = state(d);
    // The edits below only prove something if the dialog starts with both devices and with
    // "verify", hence the ASSERT.
    ASSERT_EQ(before.mid(0, 3), QStringList({"B1:U1,B1:U2", "verify", "verify"}));

    // The same edits, rejected: the execution dialog keeps everything.
    answerNextDialog(0, [](QDialog* details) { editDetails(details, "program"); });
    // The edits are really made in the details dialog before it is rejected, so an equal state
    // shows that they were thrown away.
    d->Details->click();
    EXPECT_EQ(state(d), before);

    // Accepted: U2 alone, the action program with Erase left out and Blank run.
    answerNextDialog(1, [](QDialog* details) { editDetails(details, "program"); });
    d->Details->click();
    // Blank was moved last and stands after Secure in the list, yet the command reads "bws": the
    // symbols follow the order of the action's procedures and not that of the list. Likewise Erase
    // stands after Protect, because it was excluded later.
    EXPECT_EQ(state(d), QStringList({"B1:U2", "program", "program",
                                     fakeexecPath() + (kSvf ? " -M2 -sh -c bws -d5" : " -M2 -sh -c bws,f -d5") +
                                         " \"App.yostrel\"",
                                     "in verify/Verify", "in program/Secure", "in program/Blank", "out program/Protect",
                                     "out program/Erase"}));
}

// Checks the bare form first, meaning names, texts, tab order, slots and connections, and then an
// opened dialog for its layout, its help entry and the "I/O Pins" page.
TEST_F(ExecDialogTest, TheForm)
{
    Form bare;
    EXPECT_EQ(bare.objectName(), kSvf ? "AppSVFprogramexecform" : "AppRXMprogramexecform");
    EXPECT_EQ(bare.windowTitle(), kSvf ? "Execute SVF Program Application: testapp1"
                                       : "Execute JEDEC Program Application: testapp1");
    EXPECT_GE(bare.width(), kSvf ? 654 : 632);
    EXPECT_GE(bare.height(), kSvf ? 563 : 554);
    EXPECT_EQ(Form(nullptr, "named").objectName(), "named");
    // The entries count in binary: the index plus one, read as bits, tells which digits appear.
    // Index 4 gives 5, which is 1 + 4, hence "13"; index 14 gives 15, hence "1234".
    EXPECT_EQ(entries(bare.GangMode), QStringList({"1", "2", "12", "3", "13", "23", "123", "4", "14", "24", "124", "34",
                                                   "134", "234", "1234"}));
    EXPECT_EQ(entries(bare.Instrument), QStringList({"Pld1 [usb:1]", "Pld2 [usb:2]"}));
    EXPECT_FALSE(bare.btnReset->isEnabled());
    EXPECT_FALSE(bare.TapNr->isEnabled());
    // This and the next check fix the Tab key's path from OK over Cancel to Reset.
    EXPECT_EQ(bare.btnOK->nextInFocusChain(), bare.btnCancel);
    EXPECT_EQ(bare.btnCancel->nextInFocusChain(), bare.btnReset);
    const struct {
        const char* name;
        const char* className;
        QString text;
    } widgets[] = {{"textLabel1_2", "QLabel", "Instrument:"},
                   {"Properties", "QPushButton", "Properties"},
                   {"Options", "QPushButton", "Options"},
                   {"ShowCommand", "QPushButton", "Command"},
                   {"textLabel1", "QLabel", "Operation:"},
                   {"OperModeTitle", "QLabel", "Operation Mode:"},
                   {"InfraOperationLabel", "QLabel", "Operation:"},
                   {"textLabel1_3", "QLabel", "Security Value:"},
                   {"SecurityInput", "QRadioButton", "Input Data Defined"},
                   {"SecurityUser", "QRadioButton", "User Defined:"},
                   {"Details", "QPushButton", "PLD Program Details ..."},
                   {"textLabel9", "QLabel", "Show Results:"},
                   {"NoLogo", "QCheckBox", "Suppress Copyright Message"},
                   {"UsePrecompiled", "QCheckBox", "Use precompiled application"},
                   {"OverrideVerboseLevel", "QCheckBox", "Override Verbose Level:"},
                   {"ShowOutput", "QCheckBox", "Show Command Output"},
                   {"textLabel10", "QLabel", "Other parameters/overrides:"},
                   {"TCKExternal", "QCheckBox", "Use External Clock"},
                   {"TCKSet", "QCheckBox", "TCK Frequency"},
                   {"UseGangMode", "QCheckBox", "TAPs in Gang Mode:"},
                   {"GangText", "QLabel", ""},
                   {"Pod1237", "QRadioButton", "QV 12&37 POD"},
                   {"Pod1247", "QRadioButton", "QV 12&47 POD System"},
                   {"VppE", "QCheckBox", "&Vpp_E"},
                   {"AssumePowered", "QCheckBox", "Do NOT set voltage, assume TAPs  enabled"},
                   {"LeavePowered", "QCheckBox", "Leave TAPs enabled after execution"},
                   {"AssumeStateBefore", "QCheckBox", "TAP state assumed before execution"},
                   {"AllTaps", "QCheckBox", "All TAPs"},
                   {"LblTap", "QLabel", "TAP:"},
                   {"SetOutput", "QCheckBox", "Set:"},
                   {"LblCommand", "QLabel", "Command:"},
                   {"LblWorkDir", "QLabel", "Working Directory:"},
                   {"btnReset", "QPushButton", "Reset"},
                   {"btnOK", "QPushButton", "OK"},
                   {"btnCancel", "QPushButton", "Cancel"}};
    for (const auto& x : widgets) {
        SCOPED_TRACE(x.name);
        QWidget* widget = bare.findChild<QWidget*>(x.name);
        ASSERT_NE(widget, nullptr);
        // findChild<QWidget*> accepts any widget of that name, so the exact class is compared
        // separately.
        EXPECT_STREQ(widget->metaObject()->className(), x.className);
        // Labels, buttons and check boxes share no base class with a text() method, so the text is
        // read as a property.
        EXPECT_EQ(widget->property("text").toString(), x.text);
    }
    // Qt takes the character after a single '&' as the shortcut, so "QV 12&37 POD" answers to
    // Alt+3.
    EXPECT_EQ(bare.Pod1237->shortcut(), QKeySequence("Alt+3"));
    EXPECT_TRUE(bare.Usr0->shortcut().isEmpty());
    QStringList tabs;
    for (int i = 0; i < bare.InstrumentOptions->count(); ++i)
        tabs.append(bare.InstrumentOptions->widget(i)->objectName() + "=" + bare.InstrumentOptions->tabText(i));
    EXPECT_EQ(tabs, QStringList({"TabPage=Application", "tab=Controller", "tab_2=Pod", "TabPage_2=TAP",
                                 "TabPage_3=I/O Pins"}));
    EXPECT_EQ(bare.InstrumentOptions->maximumHeight(), 230);
    EXPECT_EQ(bare.Instrument->minimumWidth(), 260);
    EXPECT_TRUE(bare.Options->isCheckable());
    EXPECT_TRUE(bare.TCKCombo->isEditable());
    EXPECT_FALSE(bare.Operation->isEditable());

    // 52 slots in their order, then languageChange.
    QStringList slotNames;
    const QMetaObject* mo = &Form::staticMetaObject;
    // Starting at methodOffset() leaves out the methods inherited from Qt's own classes.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Slot)
            slotNames.append(QString::fromLatin1(mo->method(i).methodSignature()));
    // Slots are listed in the order of their declaration, so one that is added or moved shifts the
    // positions that the slices below compare.
    ASSERT_EQ(slotNames.size(), 53);
    EXPECT_EQ(slotNames.mid(0, 6), QStringList({"OnOK()", "OnFreqExt()", "OnInternal()", "OnExternal()",
                                                "OnFreqCombo()", "OnFreqSlider(int)"}));
    EXPECT_EQ(slotNames.mid(17, 8), QStringList({"OnErase()", "OnBlankChk()", "OnVerify()", "OnApplySecurity()",
                                                 "OnSecurityInput()", "OnSecurityUser()", "OnSecurityUserValue()",
                                                 "OnOperation()"}));
    EXPECT_EQ(slotNames.mid(49), QStringList({"OnOperMode()", "OnDetails()", "OnInfraOperation()", "languageChange()"}));

    // The form's connections: the incoming ones that the object dump lists.
    static QStringList dump;
    // Static because the message handler is a plain function pointer: a lambda that captures
    // cannot become one, but it may use a static variable. It outlives the test, so it is emptied
    // before use.
    dump.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { dump.append(text); });
    bare.dumpObjectInfo();
    // Put back before the ASSERT below, which could otherwise leave the test with the handler
    // still installed.
    qInstallMessageHandler(previous);
    const qsizetype in = dump.indexOf(QRegularExpression("\\s*SIGNALS IN"));
    ASSERT_GE(in, 0) << dump.join('\n').toStdString();
    // Each incoming connection is one line with "<--". Only the part after "SIGNALS IN" is
    // counted, so the outgoing ones stay out.
    const int connections = static_cast<int>(dump.mid(in).filter("<--").size());
    EXPECT_EQ(connections, 50);

    // The dialog as the user sees it: the dialog's help and a picture.
    ExecDlg* d = open();
    // Both parts that can be folded away are opened before the size is adjusted, so the picture
    // and the layout check include them.
    d->ShowCommand->setChecked(true);
    d->Options->setChecked(true);
    d->adjustSize();
    EXPECT_TRUE(QVHost::saveWidgetPng(d, work.filePath("exec.png")));
    EXPECT_EQ(QVHost::layoutFaults(d).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_TRUE(host->helpRegistrations().contains(
        QString(kSvf ? "Application SVF Program Plugin" : "Application PLD RXM Program Plugin") + "/Execution Dialog"));
    const int io = d->InstrumentOptions->count() - 1;
    EXPECT_EQ(d->InstrumentOptions->tabText(io), "I/O Pins");
    EXPECT_TRUE(d->InstrumentOptions->isTabEnabled(io));
    // An instrument whose parallel I/O is excluded, and tester mode, have no "I/O Pins".
    d->Instrument->setCurrentIndex(1);
    // Setting the index from code does not send QComboBox's activated signal, which comes only
    // from a user's choice, so the slot is called directly.
    d->OnInstrument();
    EXPECT_FALSE(d->InstrumentOptions->isTabEnabled(io));
    // The second instrument's prefix holds a blank and is therefore quoted.
    EXPECT_TRUE(d->commandText().startsWith("\"/opt/pld tools/prog\" -M2")) << d->commandText().toStdString();
    QVSettingsMap map{{"InstrumentName", "Pld1 [usb:1]"}};
    ExecDlg* tester = open(false, &map);
    // The instrument is the one whose page was enabled above, so the settings map alone makes the
    // difference.
    EXPECT_FALSE(tester->InstrumentOptions->isTabEnabled(tester->InstrumentOptions->count() - 1));
}

} // namespace
