// The interconnect execution dialog and runs: the command line against the exact text, the settings
// it stores, execute end to end through fakeexec, the result lines of each exit code, the runs that
// must not start, and the dialog and page drawn by the host program.
#include "connectiontestsupport.h"

#include <qvtestcommandline.h>

#include <QImage>
#include <QProcess>

using namespace connection;

namespace {

// Loads the application straight from SetUp without loadInter, so the fixture keeps its default
// version.
class InterExecTest : public InterTest {
protected:
    void SetUp() override
    {
        InterTest::SetUp();
        loadExecApp(kExecInter);
    }
    QVApplication* rec() { return record(kExecInter); }
    // Changes only the keys given. Other stored values stay as they were, so a test that opens the
    // dialog repeatedly has to reset whatever an earlier step changed.
    void setValues(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [key, value] : values)
            rec()->setExecParamValue(QString::fromLatin1(key), QString::fromLatin1(value));
    }
};

} // namespace

// Checks the whole command line, so an added, missing or reordered argument fails. The stored
// settings are set on the record first and the dialog is then opened on them.
TEST_F(InterExecTest, TheCommandLineIsExactForEachModeAndRunKind)
{
    const QString exe = fakeexecPath();
    struct Case {
        const char* mode;
        const char* show;
        const char* flags; // header flags: 0x40000 NoLogo
        bool infrastructure;
        const char* operation;
        QString expected;
    };
    // 262144 is 0x40000, which adds -h in the first row only. Step on Error turns -ma into -me and
    // adds -E; failing vectors give -sf and Status gives -ss. In the infrastructure row the stored
    // Single Step and Show values have no effect: the line has -ma and -sa, and the operation
    // "ident" takes the place of the second file.
    const Case cases[] = {
        {"Automatic", "All vectors, All nets", "262144", false, "", exe + " -M2 -ma -sd -c -h -tck 10 \"Inter1.gen\" \"Inter1.sent\""},
        {"Step on Error", "Failing vectors, Failing nets", "0", false, "", exe + " -M2 -me -sf -E -c -tck 10 \"Inter1.gen\" \"Inter1.sent\""},
        {"Automatic", "Status", "0", false, "", exe + " -M2 -ma -ss -c -tck 10 \"Inter1.gen\" \"Inter1.sent\""},
        {"Single Step", "All vectors, All nets", "0", true, "ident", exe + " -M2 -ma -sa -c -tck 10 \"Inter1.gen\" \"ident\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Every key that a row depends on is written each time, so nothing carries over from the
        // row before. The two empty parameter texts keep extra arguments out of the exact
        // comparison.
        setValues({{"Mode", c.mode}, {"Show", c.show}, {"Flags", c.flags}, {"InfraOperation", c.operation},
                   {"OtherParams", ""}, {"InfraOtherParams", ""}});
        ExecDialog& d = open(kExecInter, c.infrastructure);
        EXPECT_TEXT(d.command(), c.expected);
        EXPECT_TEXT(d.dlg->workingDir(), QDir::toNativeSeparators(projectPath + "/Inter1/Inter1"));
    }
    // A record with a parallel I/O test runs the ICT executable.
    QVRecordScript script;
    // Only the script changes here; the instrument stays the same, so the different executable
    // must come from the parallel I/O setting.
    script.parallelIO = true;
    rec()->setScript(script);
    setValues({{"Mode", "Automatic"}, {"Show", "All vectors, All nets"}});
    // Sections 0 to 3 are the first four space-separated parts: the executable and three options.
    // The rest of the line is not compared.
    EXPECT_TEXT(open(kExecInter).command().section(QLatin1Char(' '), 0, 3), QStringLiteral("/opt/ict/tester -M2 -ma -sd"));
}

// Covers two things: changing an option rebuilds the command over typed text without a prompt, and
// OK writes the dialog's values back to the record.
TEST_F(InterExecTest, OkStoresTheSettingsWithTheSenthikKeysAndAHandEditIsReplacedWithoutAQuestion)
{
    setValues({{"Mode", "Automatic"}, {"ExplicitSenthikFile", "old.sent"}});
    QVScriptedPrompter prompter;
    ExecDialog& d = open(kExecInter);
    auto* command = d.child<QTextEdit>("Command");
    // Typed before the check box changes, so the rebuilt command has something to overwrite. The
    // -h checked below shows that the new text came from the options.
    command->setPlainText(QStringLiteral("my own command"));
    d.child<QCheckBox>("NoLogo")->setChecked(true);
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_TRUE(d.command().contains(" -h "));
    d.child<QComboBox>("Mode")->setCurrentText(QStringLiteral("Continuous"));
    d.child<QPushButton>("btnOK")->click();
    EXPECT_TEXT(rec()->execParamValue(QStringLiteral("Mode")), QStringLiteral("Continuous"));
    // Flags are stored as a number in text form. Only the NoLogo bit is tested, so other bits may
    // be set without failing this.
    EXPECT_NE(rec()->execParamValue(QStringLiteral("Flags")).toLongLong() & 0x40000, 0);
    // OK also writes the base name from the record's own file base and empties the explicit file,
    // so "old.sent" from the start of the test doesn't survive.
    EXPECT_TEXT(rec()->execParamValue(QStringLiteral("SENTHIKBaseName")), rec()->getFileBase(false));
    EXPECT_TRUE(rec()->execParamValue(QStringLiteral("ExplicitSenthikFile")).isEmpty());
}

// When the stored instrument isn't found, the other stored values are not applied either: neither
// Continuous nor -q reaches the dialog, although both are in the record.
TEST_F(InterExecTest, AnUnknownStoredInstrumentLoadsNothingElse)
{
    setValues({{"InstrumentName", "Nope [usb:7]"}, {"Mode", "Continuous"}, {"OtherParams", "-q"}});
    ExecDialog& d = open(kExecInter);
    EXPECT_NE(d.child<QComboBox>("Mode")->currentText(), QStringLiteral("Continuous"));
    EXPECT_TRUE(d.child<QLineEdit>("OtherParams")->text().isEmpty());
}

// Three executions in a row: without the dialog, with it accepted, and with it cancelled. The run
// calls add up across them, which is why the last check expects two.
TEST_F(InterExecTest, ExecuteRunsFakeexecWithTheExactArgumentsWithAndWithoutTheDialog)
{
    setValues({{"Mode", "Automatic"}, {"Show", "All vectors, All nets"}, {"Flags", "262144"}, {"OtherParams", ""}});
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    {
        // In its own block, so that this answerer is gone before the next one is made. Its empty
        // list proves that no modal dialog appeared.
        ModalAnswerer none(false);
        ASSERT_TRUE(execute(kExecInter));
        EXPECT_TRUE(none.shown.isEmpty());
    }
    const QStringList args{"-M2", "-ma", "-sd", "-c", "-h", "-tck", "10", "Inter1.gen", "Inter1.sent"};
    // The child receives the file names without the quotes that the command line carries, and it
    // runs in the inner Inter1 folder.
    EXPECT_EQ(recorded(), expectedRecord(projectPath + "/Inter1/Inter1", args));
    const QString files = projectPath + "/Inter1/";
    // The flags hold the stored 262144, which is 0x40000, together with a further 0x4 that the
    // record's value did not contain. The GEN name has no folder, while both error files have full
    // paths.
    EXPECT_EQ(runCalls("pastrin"),
              QStringList{"run(cfg=Inter1,app=Inter1,infra=no,gen=Inter1.gen,execErr=" + files + "Inter1/exec.err,err=" + files +
                          "error.err,flags=0x40004,number=0,mode=,show=)"});

    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("yes"));
    {
        ModalAnswerer ok(true);
        ASSERT_TRUE(execute(kExecInter, true));
        EXPECT_EQ(ok.shown, QStringList{"AppInterExecDlg:Execute Inter1 - Infrastructure"});
    }
    // An infrastructure run keeps the same exec.err but reports its errors to infra.err instead of
    // error.err.
    EXPECT_TRUE(runCalls("pastrin").last().contains("infra=yes,gen=Inter1.gen,execErr=" + files + "Inter1/exec.err,err=" +
                                                     files + "infra.err,"));
    // Skips the first recorded entry and compares just the two arguments after it.
    EXPECT_EQ(recorded().mid(1, 2), QStringList({"arg=-M2", "arg=-ma"}));
    ModalAnswerer cancel(false);
    // Cancelling makes execute return false and adds no run, so the count stays at the two earlier
    // ones.
    EXPECT_FALSE(execute(kExecInter));
    EXPECT_EQ(runCalls("pastrin").size(), 2);
}

// The failing TAPs are read from the upper half of the code: 81 is 0x51, where 5 means TAPs 1 and
// 3, and 33 is 0x21, where 2 means TAP 2 alone. 19 is 0x13 but names no TAP, because it reports
// compile warnings. A cancelled run has its own line here, whereas the Dot 6 plug-in reports an
// error.
TEST_F(InterExecTest, ExitCodesGiveTheirResultLinesAndOnlyZeroAndOneOpenTheViewer)
{
    expectExitCases(kExecInter, {
        {"exit 0\n", {"Test Execution Passed"}, true},
        {"exit 1\n", {"Test Execution Failed"}, true},
        {"exit 81\n", {"Test Execution Failed", "Failing TAPs: 1+3"}, false},
        {"exit 33\n", {"Test Execution Failed", "Failing TAP: 2"}, false},
        {"exit 19\n", {"Test application compiled, warnings found"}, false},
        {"exit 2\n", {"Test Execution Error"}, false},
        {"wait\n", {"Execution Cancelled"}, false},
    });
}

// Runs that must not start: no executable for the instrument, a GEN name that would add arguments,
// and an application id that would leave the project folder.
TEST_F(InterExecTest, NothingStartsWithoutAnInstrumentCommandAFileNameWithAQuoteOrAnIdOutsideTheProject)
{
    // With the dialog off, the refusals below come from execute itself and not from a cancelled
    // dialog.
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    // The second instrument names no infrastructure executable.
    setValues({{"InstrumentName", "QV2 [lan:2]"}});
    {
        QVScriptedPrompter prompter;
        EXPECT_FALSE(execute(kExecInter, true));
        EXPECT_TRUE(prompter.prompts().isEmpty());
    }
    // Back to an instrument with a command, so that the file name is the only reason left for the
    // refusal.
    setValues({{"InstrumentName", "QV1 [usb:1]"}});
    // The GEN name stands between quotes on the command line, so a quote inside it would end the
    // argument early and let the rest be read as further arguments.
    rec()->setFileName(QStringLiteral("gen"), QStringLiteral("a\"b.gen"));
    {
        QVScriptedPrompter prompter;
        EXPECT_FALSE(execute(kExecInter));
    }
    // Puts the normal name back before the project check, so the two cases stay independent.
    rec()->resetFileName(QStringLiteral("gen"));
    // Checked from both sides: the host noted no run, and fakeexec left no record of having been
    // started.
    EXPECT_TRUE(runCalls("pastrin").isEmpty());
    EXPECT_TRUE(recorded().isEmpty());

    QString text = QString::fromUtf8(fixtureText());
    // Matching up to the cfg attribute changes the record's own id and leaves other uses of Inter1
    // alone. The id ".." would point to the parent of the project folder.
    text.replace(QStringLiteral("id=\"Inter1\" cfg"), QStringLiteral("id=\"..\" cfg"));
    // The host refuses such a project as it reads it, naming the id; the project it held stays.
    EXPECT_FALSE(host->loadProjectText(text.toUtf8(), projectPath));
    EXPECT_TRUE(host->lastError().contains(QStringLiteral("<Record id=\"..\"> names a path"))) << host->lastError().toStdString();
    // A refused project must not disturb the loaded one, so the old record is still found.
    EXPECT_TRUE(recordOf(QStringLiteral("Inter1")));
    EXPECT_TRUE(runCalls("pastrin").isEmpty());
    EXPECT_TRUE(recorded().isEmpty());
}

// Runs the separate host program, so the drawing and the control list come from a real start with
// the plug-ins loaded and not from this test's process.
TEST_F(InterExecTest, TheHostProgramDrawsTheDialogAndTheSettingsPage)
{
    // The dialog with its options and command shown, then with both hidden (the stored host-wide
    // choice): every text whole, no two widgets on one another, the hidden rows take no room.
    const QString dialogPng = projectPath + QStringLiteral("/dialog.png");
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        // The choice is part of the project text, so each pass writes the file anew before
        // starting the host.
        const QString project = writeProject(withOptionsShown(fixtureText(), shown));
        ASSERT_FALSE(project.isEmpty());
        // Removes the image of the previous pass. If the host then draws nothing, the image loads
        // as null with width 0 and the size check fails, instead of passing on an old picture.
        QFile::remove(dialogPng);
        const QByteArray dialog =
            runHostProgram(project, {"--execute", "Inter1", "--dialog-png", dialogPng, "--controls", "--layout", "--quiet"});
        // Each layout problem is printed with this prefix, so its absence means that none was
        // found.
        EXPECT_FALSE(dialog.contains("layout: ")) << dialog.constData();
        const QImage image(dialogPng);
        EXPECT_GE(image.width(), 691);
        // The height shows whether hidden rows give up their room: at least 476 with everything
        // shown, but between 100 and 200 when hidden.
        EXPECT_GE(image.height(), shown ? 476 : 100);
        if (!shown) {
            EXPECT_LE(image.height(), 200);
        }
        EXPECT_TRUE(dialog.contains("control: m_pIOPinsPage QVAppIOPinsDialog")) << dialog.constData();
        EXPECT_TRUE(controlShown(dialog, "btnOK QPushButton")) << dialog.constData();
        // These two must follow the stored choice, while the OK button above is visible in both
        // passes.
        for (const char* control : {"InstrumentOptions QTabWidget", "Command QTextEdit"})
            EXPECT_EQ(controlShown(dialog, control), shown) << control << "\n" << dialog.constData();
    }
    // Overwrites the project left by the loop with the plain fixture, so the settings page doesn't
    // depend on the last pass.
    const QString project = writeProject(fixtureText());
    ASSERT_FALSE(project.isEmpty());
    auto run = [&](const QStringList& args) { return runHostProgram(project, args); };

    const QString pagePng = projectPath + QStringLiteral("/page.png");
    const QByteArray page =
        run({"--wizard", "pastrin:settings", "--modify", "Inter1", "--png", pagePng, "--controls", "--layout", "--quiet"});
    EXPECT_FALSE(page.contains("layout: ")) << page.constData();
    EXPECT_GE(QImage(pagePng).width(), 625);
    EXPECT_GE(QImage(pagePng).height(), 378);
    for (const char* control : {"control: BridgingFault QCheckBox", "control: BusDriversUsedGroup3 QGroupBox",
                                "control: MaxDriveSwitches QSpinBox", "control: RequestedUse QSpinBox"})
        EXPECT_TRUE(page.contains(control)) << control;
    EXPECT_TRUE(page.contains("RequestedUse QSpinBox")) << page.constData();
}

TEST_F(InterExecTest, TheGenerationDialogShellHasItsButtonsAndSize)
{
    // The test doesn't create the dialog; it must already exist among the top-level widgets once
    // the plug-in is loaded. Comparing the class name as text avoids needing the class's header.
    QDialog* shell = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QLatin1String(w->metaObject()->className()) == QLatin1String("QVAppInterGenDlg"))
            shell = qobject_cast<QDialog*>(w);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->minimumSize(), QSize(284, 198));
    QStringList buttons;
    // A button that isn't found is left out of the list, so the comparison below fails and shows
    // which texts are there.
    for (const char* name : {"Default", "Ok", "Cancel"})
        if (auto* b = shell->findChild<QPushButton*>(QString::fromLatin1(name)))
            buttons.append(b->text());
    EXPECT_EQ(buttons, QStringList({"&Defaults", "&Ok", "&Cancel"}));
    EXPECT_TRUE(shell->findChild<QPushButton*>(QStringLiteral("Ok"))->isDefault());
}
