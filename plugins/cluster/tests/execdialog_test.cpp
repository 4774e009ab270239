// The execution dialogs of the four plug-ins, made by createExecDialog and driven through their
// widgets: the forms, the command line, the manual-edit question, the settings, the first-run merge
// of default options, the show preferences, the result views and the "I/O Pins" tab.
#include "execsupport.h"

#include <qvframework/qvhelpers.h>

#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QSpinBox>

namespace cluster {
namespace {

// Puts the path of the fake program before the expected rest. The rest starts with a blank, and
// the comparison covers the whole line, so the order and spacing of the options count too.
QString fake(const char* rest)
{
    return fakeexecPath() + QString::fromLatin1(rest);
}

// Checks the freshly opened dialog, before any input, for each plug-in: sizes, texts, shortcuts,
// list contents and which parts are hidden.
TEST_P(ExecVariantTest, TheFormIsLaidOutAsDesigned)
{
    const ExecVariant& e = GetParam();
    loadExec(e);
    ExecDialog& d = open(e);
    ASSERT_TRUE(d.widget);
    EXPECT_TEXT(d.widget->windowTitle(), QString::fromLatin1(e.caption));
    EXPECT_EQ(d.widget->findChild<QLayout*>(QString::fromLatin1(e.formClass) + "Layout"), d.widget->layout());
    const QSize smallest = e.flash ? QSize(629, 677) : QSize(628, 528);
    EXPECT_GE(d.widget->width(), smallest.width());
    EXPECT_GE(d.widget->height(), smallest.height());
    const QSize hint = d.widget->minimumSizeHint();
    // expandedTo takes the larger value in each direction. A hint of 640 x 500 with a smallest
    // size of 628 x 528 would give 640 x 528.
    EXPECT_EQ(d.widget->size(), hint.expandedTo(smallest)) << "not grown beyond its layout's need";

    // Pairs of object name and text. The ampersands mark the shortcut letter and belong to the
    // text as stored, which is why "QV 12&47 POD System" is shown as 1247.
    const std::pair<const char*, const char*> texts[] = {
        {"textLabel1_2", "Instrument:"}, {"Properties", "&Properties"}, {"Options", "&Options"},
        {"ShowCommand", "Command"}, {"InfraOperationLabel", "Operation:"}, {"LblCommand", "Command:"},
        {"LblWorkDir", "Working Directory:"}, {"btnReset", "Reset"}, {"btnOK", "OK"}, {"btnCancel", "Cancel"},
        {"textLabel8", "Execution Mode:"}, {"textLabel9", "Show Results:"},
        {"UsePrecompiled", "Use precompiled Application"}, {"NoLogo", "Suppress Copyright Message"},
        {"OverrideVerboseLevel", "Verbose Level:"}, {"textLabel10", "Other parameters/overrides:"},
        {"ShowOutput", "Show Command Output"}, {"TCKSet", "TCK Frequency"}, {"TCKExternal", "Use External Clock"},
        {"UseGangMode", "TAPs in Gang Mode:"}, {"GangText", "none"}, {"VppE", "&Vpp_E"}, {"Ready", "&Ready"},
        {"Pod1247", "QV 12&47 POD System"}, {"Pod1237", "QV 12&37 POD"}, {"textLabel5", "(1.5 V -- 5 V Logic)"},
        {"AssumePowered", "Do NOT set voltage, assume TAPs  enabled"},
        {"AssumeStateBefore", "TAP state assumed before execution:"}, {"LblTap", "TAP:"}};
    for (const auto& [name, text] : texts) {
        // The name may belong to a button or to a label. For another kind of widget the text stays
        // empty and the comparison fails, as no expected text is empty.
        QWidget* w = d.child<QWidget>(name);
        QString shown;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            shown = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            shown = l->text();
        EXPECT_EQ(shown, QString::fromLatin1(text)) << name;
    }
    EXPECT_EQ(d.child<QGroupBox>("buttonGroup29")->title(), QStringLiteral("Execution Parameters"));
    EXPECT_EQ(d.child<QAbstractButton>("Properties")->shortcut(), QKeySequence(QStringLiteral("Alt+P")));
    EXPECT_EQ(d.child<QAbstractButton>("Options")->shortcut(), QKeySequence(QStringLiteral("Alt+O")));
    // The ampersand in "QV 12&37 POD" stands before the 3, so that digit becomes the shortcut.
    EXPECT_EQ(d.child<QAbstractButton>("Pod1237")->shortcut(), QKeySequence(QStringLiteral("Alt+3")));
    EXPECT_TRUE(d.child<QAbstractButton>("Options")->isCheckable());
    EXPECT_EQ(d.child<QWidget>("btnOK")->nextInFocusChain(), d.child<QWidget>("btnCancel"));

    // The fifteen choices are the non-empty sets of four TAPs in binary order: the entry at index
    // i lists the bits set in i + 1. Index 4 stands for 5, which has bits 1 and 3 set, and reads
    // "13".
    EXPECT_EQ(ExecDialog::items(d.child<QComboBox>("GangMode")),
              QStringList({"1", "2", "12", "3", "13", "23", "123", "4", "14", "24", "124", "34", "134", "234", "1234"}));
    // The host also knows "Prog [usb:9]", which is left out when the dialog opens and appears only
    // after Properties was used.
    EXPECT_EQ(ExecDialog::items(d.child<QComboBox>("Instrument")), QStringList({"QV1 [usb:1]", "QV2 [lan:2]"}));
    EXPECT_EQ(ExecDialog::items(d.child<QComboBox>("Mode")),
              QStringList({"Automatic", "Continuous", "Continuous until Error", "Single Step", "Step on Error"}));
    EXPECT_EQ(ExecDialog::items(d.child<QComboBox>("InfraOperation")),
              QStringList({"infra", "capture", "ident", "trst", "bsreg"}));
    EXPECT_TRUE(d.child<QComboBox>("TCKCombo")->isEditable());
    EXPECT_FALSE(d.child<QComboBox>("Mode")->isEditable());
    // The placeholder pages gave way to the host's pages; the I/O pins page is last.
    EXPECT_EQ(d.tabTitles(), QStringList({"Application", "TCK/Gang", "Pod", "I/O Pins"}));
    EXPECT_TRUE(d.child<QTextEdit>("Command")->isReadOnly());
    // isHidden asks for the widget's own state, where isVisible would also depend on the dialog
    // being shown.
    EXPECT_TRUE(d.child<QWidget>("InfraOperation")->isHidden());
    // Searched directly because absence is a valid answer here: the widget exists in the flash
    // form and nowhere else.
    EXPECT_EQ(d.widget->findChild<QWidget*>(QStringLiteral("FlashOperation")) != nullptr, e.flash);
    EXPECT_TRUE(host->helpRegistrations().contains(QString::fromLatin1(e.helpTitle) + "/Execution Dialog"));
    const int tabs = d.child<QTabWidget>("InstrumentOptions")->height();
    // The flash form lets the height of the tabs vary within limits, the other forms fix it at
    // 230. The test of the show preferences relies on that number.
    if (e.flash) {
        EXPECT_GE(tabs, 320);
        EXPECT_LE(tabs, 400);
    } else {
        EXPECT_EQ(tabs, 230);
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, ExecVariantTest, ::testing::ValuesIn(kAllExecVariants), execVariantName);

// One row of the command line test: what is put into the dialog and what must come out. For the
// file names and the operation, null leaves the dialog's own value alone, while an empty string
// really sets an empty one.
struct CommandCase {
    bool infrastructure;
    const char* mode;
    const char* view;
    // In the line these become -nf, -v and -h, in that order.
    bool precompiled, verbose, noLogo;
    // Appended directly to -v, so "3" gives -v3 and an empty level a bare -v. Without the verbose
    // box it has no effect.
    const char* level;
    const char* other;
    const char* gen;     // null: the record's
    const char* senthik; // null: the record's (application) or "infra"
    const char* operation;
    const char* expected; // after the program path
};

// Compares complete lines for chosen combinations. Status gives -ss in whatever mode it is tried.
// The views of vectors and nets depend on more: in an application dialog they give -sd with
// Automatic, but -sf or -sa together with -E when stepping, and an infrastructure dialog turns
// Single Step with such a view into -ma -sa without -E.
TEST_F(ExecTest, CommandLinesFollowTheDialogsChoices)
{
    loadExec(kExecLogic);
    // The last two rows cover the file names. "boards/b1/top.gen" is reduced to "top.gen", and an
    // empty name is dropped together with its quotes. In the infrastructure dialog the chosen
    // operation stands in place of the SENTHIK file, so "sub/any.sent" does not appear and
    // "capture" does.
    const CommandCase cases[] = {
        {false, "Automatic", "All vectors, All nets", false, false, false, "", "", nullptr, nullptr, nullptr,
         R"( -M2 -ma -sd -c -tck 10 -pod "Logic1.gen" "Logic1.sent")"},
        {false, "Automatic", "Failing vectors, Failing nets", false, false, false, "", "", nullptr, nullptr, nullptr,
         R"( -M2 -ma -sd -c -tck 10 -pod "Logic1.gen" "Logic1.sent")"},
        {false, "Single Step", "Failing vectors, Failing nets", false, false, false, "", "", nullptr, nullptr, nullptr,
         R"( -M2 -ms -sf -E -c -tck 10 -pod "Logic1.gen" "Logic1.sent")"},
        {false, "Step on Error", "All vectors, Failing nets", false, false, false, "", "", nullptr, nullptr, nullptr,
         R"( -M2 -me -sa -E -c -tck 10 -pod "Logic1.gen" "Logic1.sent")"},
        {true, "Single Step", "All vectors, All nets", false, false, false, "", "", nullptr, nullptr, nullptr,
         R"( -M2 -ma -sa -c -tck 10 -pod "Logic1.gen" "infra")"},
        {false, "Continuous", "Status", false, false, false, "", "", nullptr, nullptr, nullptr,
         R"( -M2 -mc -ss -c -tck 10 -pod "Logic1.gen" "Logic1.sent")"},
        {false, "Single Step", "Status", false, false, false, "", "", nullptr, nullptr, nullptr,
         R"( -M2 -ms -ss -c -tck 10 -pod "Logic1.gen" "Logic1.sent")"},
        {true, "Continuous until Error", "Status", false, false, false, "", "", nullptr, nullptr, nullptr,
         R"( -M2 -mce -ss -c -tck 10 -pod "Logic1.gen" "infra")"},
        {false, "Automatic", "Diagnostics", true, true, true, "", "-q \"a b\"", nullptr, nullptr, nullptr,
         R"( -M2 -ma -sd -c -nf -v -h -q "a b" -tck 10 -pod "Logic1.gen" "Logic1.sent")"},
        {false, "Automatic", "Status", false, true, false, "3", "", "boards/b1/top.gen", "", nullptr,
         R"( -M2 -ma -ss -c -v3 -tck 10 -pod "top.gen")"},
        {true, "Automatic", "Status", false, false, false, "", "", "", "sub/any.sent", "capture",
         R"( -M2 -ma -ss -c -tck 10 -pod "capture")"},
    };
    for (const CommandCase& c : cases) {
        // Names the row by its expected line when one of the checks below fails.
        SCOPED_TRACE(c.expected);
        ExecDialog& d = open(kExecLogic, c.infrastructure);
        if (c.gen)
            d.dlg->setGenFile(QString::fromLatin1(c.gen));
        if (c.senthik)
            d.dlg->setSenthikFile(QString::fromLatin1(c.senthik));
        // On a list that cannot be edited, setCurrentText with an unknown text changes nothing. A
        // misspelt entry in the table would therefore test the previous choice.
        d.child<QComboBox>("Mode")->setCurrentText(QString::fromLatin1(c.mode));
        d.child<QComboBox>("Results")->setCurrentText(QString::fromLatin1(c.view));
        if (c.operation)
            d.child<QComboBox>("InfraOperation")->setCurrentText(QString::fromLatin1(c.operation));
        // These fields are set in every row, even to false or empty. The record has no instrument
        // yet, so opening the dialog has merged the default options "-h -v2 -x" of QV1, which
        // would otherwise show up in the line.
        d.child<QCheckBox>("UsePrecompiled")->setChecked(c.precompiled);
        d.child<QCheckBox>("OverrideVerboseLevel")->setChecked(c.verbose);
        d.child<QCheckBox>("NoLogo")->setChecked(c.noLogo);
        d.child<QLineEdit>("VerboseLevel")->setText(QString::fromLatin1(c.level));
        d.child<QLineEdit>("OtherParams")->setText(QString::fromLatin1(c.other));
        // Builds the line once more at the end, with the file names from the setters and the final
        // state of all widgets.
        d.dlg->updateCommandLine();
        EXPECT_TEXT(d.command(), fake(c.expected));
        EXPECT_TEXT(d.dlg->workingDir(), projectPath + "/Logic1/Logic1");
    }
}

TEST_F(ExecTest, FlashApplicationCommandEndsWithTheOperationsFileOrTwoQuotes)
{
    loadExec(kExecFlash);
    // With an instrument already stored, the default options are not merged, so neither -h, -v nor
    // -x appears in the expected lines.
    record(kExecFlash)->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1 [usb:1]"));
    ExecDialog& d = open(kExecFlash);
    EXPECT_TEXT(d.command(), fake(R"( -M2 -ma -sd -c -tck 10 -pod "Flash1.gen" "program.sent")"));
    // Index 1 is "program (again/program.sent)". Unlike the .gen name, the file of an operation
    // keeps its folder in the command.
    d.child<QComboBox>("FlashOperation")->setCurrentIndex(1);
    d.dlg->updateCommandLine();
    EXPECT_TEXT(d.command(), fake(R"( -M2 -ma -sd -c -tck 10 -pod "Flash1.gen" "again/program.sent")"));

    // An application without SENTHIK file entries passes the SENTHIK file as held, even empty.
    auto* bare = addRecord<QVFlashTest>(QStringLiteral("F2"));
    ASSERT_TRUE(bare);
    bare->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1 [usb:1]"));
    ExecDialog& e = open(kExecFlash, false, nullptr, bare);
    e.dlg->setSenthikFile(QStringLiteral("dir/f.sent"));
    e.dlg->updateCommandLine();
    EXPECT_TEXT(e.command(), fake(R"( -M2 -ma -sd -c -tck 10 -pod "F2.gen" "dir/f.sent")"));
    // The logic test drops an empty SENTHIK file from the line. Here the argument stays in place
    // as two quotes.
    e.dlg->setSenthikFile(QString());
    e.dlg->updateCommandLine();
    EXPECT_TEXT(e.command(), fake(R"( -M2 -ma -sd -c -tck 10 -pod "F2.gen" "")"));
}

TEST_F(ExecTest, WorkingFolderIsJoinedAndCleaned)
{
    loadExec(kExecLogic);
    ExecDialog& d = open(kExecLogic);
    // The single dot and the doubled slash must vanish: "/p/./q//" with cfg and App becomes
    // /p/q/cfg/App.
    d.dlg->setProjectPath(QStringLiteral("/p/./q//"));
    d.dlg->setTestConfigId(QStringLiteral("cfg"));
    d.dlg->setApplicationId(QStringLiteral("App"));
    d.dlg->updateCommandLine();
    EXPECT_TEXT(d.dlg->workingDir(), QStringLiteral("/p/q/cfg/App"));
    // Ids that would lead out of the project folder give no working folder.
    d.dlg->setTestConfigId(QStringLiteral("cfg/"));
    d.dlg->setApplicationId(QStringLiteral("../App"));
    d.dlg->updateCommandLine();
    // The folder built before, /p/q/cfg/App, must not survive: the refused ids empty it.
    EXPECT_TEXT(d.dlg->workingDir(), QString());
}

TEST_F(ExecTest, AFileNameWithAQuoteIsRefusedAndLeavesNoCommand)
{
    loadExec(kExecLogic);
    // Keeps the default options out of the line compared at the end.
    record(kExecLogic)->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1 [usb:1]"));
    QVScriptedPrompter prompter;
    ExecDialog& d = open(kExecLogic);
    // Makes sure there is a command to lose. Otherwise the empty field below would prove nothing.
    ASSERT_FALSE(d.command().isEmpty());
    d.dlg->setGenFile(QStringLiteral("dir/a\"b.gen"));
    d.dlg->updateCommandLine();
    EXPECT_TRUE(d.command().isEmpty());
    // Asserted rather than expected, because the next lines read the first prompt.
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_TEXT(prompter.prompts()[0].caption, QStringLiteral("Logic Test"));
    // The message names the file with its folder, as it was set, although the command would
    // contain just the last part.
    EXPECT_TEXT(prompter.prompts()[0].text, commandWordRefusedText(QStringLiteral("dir/a\"b.gen")));
    // OtherParams are the user's own options and stay as typed.
    d.dlg->setGenFile(QStringLiteral("ok.gen"));
    d.child<QLineEdit>("OtherParams")->setText(QStringLiteral("-d \"x"));
    // No explicit rebuild is needed: changing the text of OtherParams builds the line again and
    // takes the new .gen name with it. The single quote before x goes through unchanged.
    EXPECT_TEXT(d.command(), fake(R"( -M2 -ma -sd -c -d "x -tck 10 -pod "ok.gen" "Logic1.sent")"));
}

// A rebuild compares the field with the last line the dialog built itself. If they differ, the
// user is asked first, and No leaves both the command and the working folder as they were.
TEST_P(ExecVariantTest, AChangedCommandFieldIsOnlyReplacedWhenTheUserAgrees)
{
    const ExecVariant& e = GetParam();
    loadExec(e);
    QVScriptedPrompter prompter;
    ExecDialog& d = open(e);
    const QString built = d.command();
    const QString dir = d.dlg->workingDir();
    ASSERT_TRUE(prompter.prompts().isEmpty());
    d.child<QTextEdit>("Command")->setPlainText(QStringLiteral("edited by hand"));
    // Changes nothing visible yet. The new path is a marker that shows through the working folder
    // whether a rebuild took place.
    d.dlg->setProjectPath(QStringLiteral("/elsewhere"));

    auto* noLogo = d.child<QCheckBox>("NoLogo");
    // The answer has to be set before the toggle, because the question comes up while the toggle
    // is being handled.
    prompter.answerButton(QVPrompter::No);
    noLogo->toggle();
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_TEXT(prompter.prompts()[0].caption, QString::fromLatin1(e.title));
    EXPECT_TEXT(prompter.prompts()[0].text, QStringLiteral("Manual commandline modifications will be lost, proceed?"));
    EXPECT_TEXT(d.command(), QStringLiteral("edited by hand"));
    EXPECT_TEXT(d.dlg->workingDir(), dir);

    // The last built line is still the one compared with: the next build asks again.
    prompter.answerButton(QVPrompter::Yes);
    // The second toggle brings NoLogo back to its first state, so the rebuilt line must equal the
    // one from the start.
    noLogo->toggle();
    // The prompter keeps counting, so two means one question per toggle.
    EXPECT_EQ(prompter.prompts().size(), 2);
    EXPECT_TEXT(d.command(), built);
    EXPECT_TEXT(d.dlg->workingDir(), QStringLiteral("/elsewhere/") + e.applicationId + "/" + e.applicationId);
}

// Saves changed settings, checks the stored values and opens a second dialog that must show them
// again, once with a map as storage and once with the record.
TEST_P(ExecVariantTest, SavedSettingsComeBackThroughTheRecordAndTheTesterMap)
{
    const ExecVariant& e = GetParam();
    loadExec(e);
    QVApplication* rec = record(e);
    // A known instrument keeps the default options of QV1 and QV2 from being merged into the
    // values under test.
    rec->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1 [usb:1]"));
    // Tester mode comes first on purpose: it checks that the record's Mode is still empty, and the
    // pass through the record fills it.
    for (bool tester : {true, false}) {
        SCOPED_TRACE(tester ? "tester mode" : "record");
        QVSettingsMap map;
        // A null pointer means that the dialog reads and writes the record.
        QVSettingsMap* settings = tester ? &map : nullptr;
        {
            ExecDialog& d = open(e, false, settings);
            d.child<QComboBox>("Instrument")->setCurrentText(QStringLiteral("QV2 [lan:2]"));
            d.child<QComboBox>("Mode")->setCurrentText(QStringLiteral("Step on Error"));
            d.child<QComboBox>("Results")->setCurrentText(QStringLiteral("Status"));
            d.child<QCheckBox>("UsePrecompiled")->setChecked(true);
            d.child<QCheckBox>("NoLogo")->setChecked(false);
            d.child<QCheckBox>("OverrideVerboseLevel")->setChecked(true);
            d.child<QLineEdit>("VerboseLevel")->setText(QStringLiteral("3"));
            d.child<QLineEdit>("OtherParams")->setText(QStringLiteral("-z"));
            if (e.flash)
                d.child<QComboBox>("FlashOperation")->setCurrentText(QStringLiteral("erase"));
            d.dlg->save();
        }
        // Reads a key from wherever this pass has stored it, so the checks below serve both
        // passes.
        auto stored = [&](const char* key) {
            return tester ? map.value(QString::fromLatin1(key)) : rec->execParamValue(QString::fromLatin1(key));
        };
        EXPECT_TEXT(stored("InstrumentName"), QStringLiteral("QV2 [lan:2]"));
        EXPECT_TEXT(stored("Mode"), QStringLiteral("Step on Error"));
        EXPECT_TEXT(stored("Show"), QStringLiteral("Status"));
        EXPECT_TEXT(stored("VerboseLevel"), QStringLiteral("3"));
        EXPECT_TEXT(stored("OtherParams"), QStringLiteral("-z"));
        EXPECT_TEXT(stored("InfraOperation"), QStringLiteral("infra"));
        // The mask picks bits 17 to 19, one for each check box. Precompiled and the verbose level
        // are on and NoLogo is off, which sets bits 17 and 19: 0x20000 + 0x80000 = 0xA0000.
        EXPECT_EQ(stored("Flags").toUInt() & 0xE0000u, 0xA0000u);
        if (e.flash) {
            EXPECT_TEXT(stored("SeqOperation"), QStringLiteral("erase"));
            EXPECT_TEXT(stored("FlashOperation"), QStringLiteral("erase"));
            EXPECT_TEXT(stored("SENTHIKBaseName"), QStringLiteral("erase"));
            // Also in tester mode the record learns the file of the chosen operation.
            EXPECT_TEXT(rec->execParamValue(QStringLiteral("ExplicitSenthikFile")), QStringLiteral("erase.sent"));
        } else {
            EXPECT_TEXT(stored("SENTHIKBaseName"), rec->getFileBase(false));
        }
        if (tester) {
            // The settings must have gone to the map alone.
            EXPECT_TRUE(rec->execParamValue(QStringLiteral("Mode")).isEmpty());
        }

        ExecDialog& again = open(e, false, settings);
        EXPECT_TEXT(again.child<QComboBox>("Instrument")->currentText(), QStringLiteral("QV2 [lan:2]"));
        EXPECT_TEXT(again.child<QComboBox>("Mode")->currentText(), QStringLiteral("Step on Error"));
        EXPECT_TEXT(again.child<QComboBox>("Results")->currentText(), QStringLiteral("Status"));
        EXPECT_TRUE(again.child<QCheckBox>("UsePrecompiled")->isChecked());
        EXPECT_FALSE(again.child<QCheckBox>("NoLogo")->isChecked());
        EXPECT_TEXT(again.child<QLineEdit>("VerboseLevel")->text(), QStringLiteral("3"));
        EXPECT_TEXT(again.child<QLineEdit>("OtherParams")->text(), QStringLiteral("-z"));
        if (e.flash) {
            EXPECT_TEXT(again.child<QComboBox>("FlashOperation")->currentText(), QStringLiteral("erase"));
        }
        // Compares just the start, as the end of the line differs between the plug-ins. Status
        // with Step on Error has no -E, and NoLogo being off leaves out -h.
        EXPECT_TRUE(again.command().startsWith(fake(" -M2 -me -ss -c -nf -v3 -z"))) << again.command().toStdString();
    }
}

// The stored settings are bound to the stored instrument. If that is not among the offered ones,
// the dialog opens with its own defaults and ignores the other values as well.
TEST_F(ExecTest, AStoredInstrumentThatIsNoLongerATesterRestoresNothing)
{
    loadExec(kExecLogic);
    QVApplication* rec = record(kExecLogic);
    rec->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("Prog [usb:9]"));
    rec->setExecParamValue(QStringLiteral("Mode"), QStringLiteral("Continuous"));
    rec->setExecParamValue(QStringLiteral("OtherParams"), QStringLiteral("-z"));
    rec->setExecParamValue(QStringLiteral("Flags"), QStringLiteral("268566528")); // 0x10020000: precompiled
    ExecDialog& d = open(kExecLogic);
    EXPECT_TEXT(d.child<QComboBox>("Instrument")->currentText(), QStringLiteral("QV1 [usb:1]"));
    EXPECT_TEXT(d.child<QComboBox>("Mode")->currentText(), QStringLiteral("Automatic"));
    // Neither the stored -z nor the -x of QV1 appears: the settings are not restored, but the
    // stored name still counts as a known instrument and prevents the merge.
    EXPECT_TRUE(d.child<QLineEdit>("OtherParams")->text().isEmpty());
    EXPECT_FALSE(d.child<QCheckBox>("UsePrecompiled")->isChecked());
}

TEST_F(ExecTest, DefaultOptionsAreMergedOnlyUntilTheApplicationKnowsItsInstrument)
{
    loadExec(kExecLogic);
    QVApplication* rec = record(kExecLogic);
    // The condition for the merge: as long as the record has no instrument name, choosing an
    // instrument adds its default options.
    ASSERT_TRUE(rec->execParamValue(QStringLiteral("InstrumentName")).isEmpty());
    {
        ExecDialog& d = open(kExecLogic);
        // QV1 gives "-h -v2 -x": -h checks NoLogo, -v checks the verbose level, -x is added.
        EXPECT_TEXT(d.child<QLineEdit>("OtherParams")->text(), QStringLiteral("-x"));
        EXPECT_TRUE(d.child<QCheckBox>("NoLogo")->isChecked());
        EXPECT_TRUE(d.child<QCheckBox>("OverrideVerboseLevel")->isChecked());
        // QV2 gives "-x -y"; back on QV1 nothing is added twice.
        d.child<QComboBox>("Instrument")->setCurrentText(QStringLiteral("QV2 [lan:2]"));
        // The -x is there already, so QV2 contributes only its -y.
        EXPECT_TEXT(d.child<QLineEdit>("OtherParams")->text(), QStringLiteral("-x -y"));
        d.child<QComboBox>("Instrument")->setCurrentText(QStringLiteral("QV1 [usb:1]"));
        EXPECT_TEXT(d.child<QLineEdit>("OtherParams")->text(), QStringLiteral("-x -y"));
        d.child<QLineEdit>("OtherParams")->setText(QStringLiteral("-mine"));
        // OK stores the instrument name in the record, which ends the merging for this
        // application.
        d.child<QAbstractButton>("btnOK")->click();
        EXPECT_EQ(d.widget->result(), 1);
    }
    EXPECT_TEXT(rec->execParamValue(QStringLiteral("InstrumentName")), QStringLiteral("QV1 [usb:1]"));
    ExecDialog& after = open(kExecLogic);
    after.child<QComboBox>("Instrument")->setCurrentText(QStringLiteral("QV2 [lan:2]"));
    // QV2 would have added -x and -y, had the record not known its instrument by now.
    EXPECT_TEXT(after.child<QLineEdit>("OtherParams")->text(), QStringLiteral("-mine"));

    // In tester mode the instrument goes to the map: the record still merges.
    auto* fresh = addRecord<QVLogicTest>(QStringLiteral("L2"));
    ASSERT_TRUE(fresh);
    QVSettingsMap map;
    ExecDialog& tester = open(kExecLogic, false, &map, fresh);
    tester.child<QAbstractButton>("btnOK")->click();
    EXPECT_EQ(map.value(QStringLiteral("InstrumentName")), QStringLiteral("QV1 [usb:1]"));
    // The map holds the saved -x and the record still has no instrument, so the merge runs again.
    // It finds -x present and does not double it.
    EXPECT_TEXT(open(kExecLogic, false, &map, fresh).child<QLineEdit>("OtherParams")->text(), QStringLiteral("-x"));
}

TEST_F(ExecTest, ShowPreferencesReachTheHostAtOnceAndHidingShrinksTheDialog)
{
    loadExec(kExecLogic);
    // Set before opening, since the dialog takes its preferences from the host when it is made.
    host->setInstrumentValue(QStringLiteral("ShowOutput"), QStringLiteral("yes"));
    ExecDialog& d = open(kExecLogic);
    // Shown for real, because the following checks compare heights after parts are hidden.
    d.widget->show();
    EXPECT_TRUE(d.child<QAbstractButton>("Options")->isChecked());
    EXPECT_TRUE(d.child<QAbstractButton>("ShowCommand")->isChecked());
    EXPECT_TRUE(d.child<QCheckBox>("ShowOutput")->isChecked());
    const int full = d.widget->height();

    d.child<QAbstractButton>("Options")->click();
    EXPECT_TEXT(host->instrumentValue(QStringLiteral("ShowOptions")), QStringLiteral("no"));
    EXPECT_TRUE(d.child<QWidget>("InstrumentOptions")->isHidden());
    const int withoutOptions = d.widget->height();
    // The tabs are 230 high in this form, so the dialog must shrink by at least that much instead
    // of leaving a gap.
    EXPECT_LE(withoutOptions, full - 230);
    d.child<QAbstractButton>("ShowCommand")->click();
    EXPECT_TEXT(host->instrumentValue(QStringLiteral("ShowCommand")), QStringLiteral("no"));
    // The button covers the working folder as well as the command field.
    EXPECT_TRUE(d.child<QWidget>("WorkDir")->isHidden());
    EXPECT_LT(d.widget->height(), withoutOptions);
    d.child<QCheckBox>("ShowOutput")->setChecked(false);
    EXPECT_TEXT(host->instrumentValue(QStringLiteral("ShowOutput")), QStringLiteral("no"));
    // Cancel stores no setting, but the preferences stay.
    d.child<QAbstractButton>("btnCancel")->click();
    EXPECT_EQ(d.widget->result(), 0);
    EXPECT_TRUE(record(kExecLogic)->execParamValue(QStringLiteral("Mode")).isEmpty());

    // A new dialog starts in the state left by the previous one, with both parts hidden and the
    // buttons not pressed.
    ExecDialog& next = open(kExecLogic);
    EXPECT_FALSE(next.child<QAbstractButton>("Options")->isChecked());
    EXPECT_TRUE(next.child<QWidget>("InstrumentOptions")->isHidden());
    EXPECT_TRUE(next.child<QWidget>("Command")->isHidden());
    next.child<QAbstractButton>("Options")->click();
    EXPECT_FALSE(next.child<QWidget>("InstrumentOptions")->isHidden());
    EXPECT_TEXT(host->instrumentValue(QStringLiteral("ShowOptions")), QStringLiteral("yes"));
}

TEST_F(ExecTest, ResultViewsFollowDiagnosticsAndTheKindOfDialog)
{
    loadExec(kExecLogic);
    // The fixture's logic test allows diagnostics for the application, not for the infrastructure.
    EXPECT_EQ(ExecDialog::items(open(kExecLogic).child<QComboBox>("Results")),
              QStringList({"All vectors, All nets", "All vectors, Failing nets", "Diagnostics", "Diagnostics on Fail",
                           "Failing vectors, All nets", "Failing vectors, Failing nets", "Status",
                           "Status and Save Results", "Visualize Failing nets"}));
    // The infrastructure dialog lacks the three views that need diagnostics: Diagnostics,
    // Diagnostics on Fail and Visualize Failing nets.
    ExecDialog& infra = open(kExecLogic, true);
    EXPECT_EQ(ExecDialog::items(infra.child<QComboBox>("Results")),
              QStringList({"All vectors, All nets", "All vectors, Failing nets", "Failing vectors, All nets",
                           "Failing vectors, Failing nets", "Status", "Status and Save Results"}));
    EXPECT_FALSE(infra.child<QWidget>("InfraOperation")->isHidden());

    // OtherParams of an infrastructure dialog live under their own key.
    infra.child<QLineEdit>("OtherParams")->setText(QStringLiteral("-infra"));
    infra.dlg->save();
    EXPECT_TEXT(record(kExecLogic)->execParamValue(QStringLiteral("InfraOtherParams")), QStringLiteral("-infra"));
    // Had both dialogs shared one key, the options for the infrastructure would end up in the
    // command of the application.
    EXPECT_NE(record(kExecLogic)->execParamValue(QStringLiteral("OtherParams")), QStringLiteral("-infra"));
}

TEST_F(ExecTest, FlashDialogListsItsOperationsAndPublishesThemToThePlugIn)
{
    loadExec(kExecFlash);
    ExecDialog& d = open(kExecFlash);
    // Two operations are called "program". The second carries its file in brackets, which keeps
    // the entries apart for a choice by text.
    EXPECT_EQ(ExecDialog::items(d.child<QComboBox>("FlashOperation")),
              QStringList({"program", "program (again/program.sent)", "erase"}));
    EXPECT_TEXT(d.child<QTextEdit>("OperationDescription")->toPlainText(), QStringLiteral("Application File = program.sent"));
    // The sequence interface of the same plug-in gives out the lists that the dialog filled on
    // opening, so it is asked after open().
    auto seq = held<QViAppSequence>("baltrim", "QViAppSequence");
    QStringList oper, show;
    for (int i = 0; i < seq->settingValueCount(QStringLiteral("Oper")); ++i)
        oper.append(seq->settingValueText(QStringLiteral("Oper"), i));
    for (int i = 0; i < seq->settingValueCount(QStringLiteral("Show")); ++i)
        show.append(seq->settingValueText(QStringLiteral("Show"), i));
    // The published list has one entry more than the combo box: "Test Infrastructure" at the end.
    EXPECT_EQ(oper, QStringList({"program", "program (again/program.sent)", "erase", "Test Infrastructure"}));
    EXPECT_EQ(show, ExecDialog::items(d.child<QComboBox>("Results")));

    ExecDialog& infra = open(kExecFlash, true);
    // In the infrastructure dialog the flash form still contains these widgets and merely hides
    // them, so they can be looked up.
    EXPECT_TRUE(infra.child<QWidget>("FlashOperation")->isHidden());
    EXPECT_TRUE(infra.child<QWidget>("OperDescription")->isHidden());
    EXPECT_FALSE(infra.child<QWidget>("InfraOperation")->isHidden());

    // A stored "FlashOperation" without "SeqOperation" chooses nothing.
    record(kExecFlash)->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1 [usb:1]"));
    record(kExecFlash)->setExecParamValue(QStringLiteral("FlashOperation"), QStringLiteral("erase"));
    // The choice falls to the first entry, although the stored instrument is one the dialog
    // offers.
    EXPECT_TEXT(open(kExecFlash).child<QComboBox>("FlashOperation")->currentText(), QStringLiteral("program"));
}

// Takes away one condition at a time: first the instrument's features, then the normal mode, then
// the flags of the option page. The tab must be disabled in each case.
TEST_F(ExecTest, TheIoPinsTabIsUsableOnlyWithParallelIoOutsideTesterMode)
{
    loadExec(kExecLogic);
    // Finds the tab through its page, so the check does not depend on the position of "I/O Pins"
    // among the tabs.
    auto enabled = [](ExecDialog& d) {
        auto* tabs = d.child<QTabWidget>("InstrumentOptions");
        return tabs->isTabEnabled(tabs->indexOf(d.child<QWidget>("TabPage_3")));
    };
    ExecDialog& d = open(kExecLogic);
    EXPECT_TRUE(enabled(d)); // QV1: feature 8, the pod page keeps bit 28
    EXPECT_EQ(d.child<QSpinBox>("IOTapNr")->maximum(), 2); // "MaxTaps.1"
    // Changing the instrument must update both the tab and the highest TAP number in the open
    // dialog.
    d.child<QComboBox>("Instrument")->setCurrentText(QStringLiteral("QV2 [lan:2]"));
    EXPECT_FALSE(enabled(d)); // QV2 also has feature 2048
    EXPECT_EQ(d.child<QSpinBox>("IOTapNr")->maximum(), 4);
    QVSettingsMap map;
    // Even with QV1, passing a settings map is enough to disable the tab.
    EXPECT_FALSE(enabled(open(kExecLogic, false, &map)));
    // Back to QV1 and the record, so the cleared page flags are the one thing that differs from
    // the first dialog.
    host->clearOptionPageFlags(2);
    EXPECT_FALSE(enabled(open(kExecLogic)));
    EXPECT_TRUE(callsOf("dessup").contains(QStringLiteral("OptionPage0::flags(6=yes,7=no)")));
}

TEST_F(ExecTest, PropertiesRefillsTheListWithEveryInstrumentAndKeepsTheChoice)
{
    loadExec(kExecLogic);
    ExecDialog& d = open(kExecLogic);
    // The second entry is chosen because a list that fell back to its first entry after refilling
    // would otherwise go unnoticed.
    d.child<QComboBox>("Instrument")->setCurrentText(QStringLiteral("QV2 [lan:2]"));
    d.child<QAbstractButton>("Properties")->click();
    EXPECT_EQ(ExecDialog::items(d.child<QComboBox>("Instrument")),
              QStringList({"QV1 [usb:1]", "QV2 [lan:2]", "Prog [usb:9]"}));
    EXPECT_TEXT(d.child<QComboBox>("Instrument")->currentText(), QStringLiteral("QV2 [lan:2]"));
    // The name is resolved without the address in brackets: "QV2 [lan:2]" is looked up as QV2.
    EXPECT_TRUE(callsOf("dessup").contains(QStringLiteral("QViInstrumentManip::resolveName(QV2)")));
}

} // namespace
} // namespace cluster
