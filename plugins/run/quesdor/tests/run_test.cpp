// Runs of the WGL player through the plug-in in the host stand-in with fakeexec as the player: the
// job, the status lines of the exit codes, the item operations, runs that must not start; the WGL
// file page as the host's wizard drives it; pictures of the dialogs.
#include "quesdortestsupport.h"

#include <qvappwglplayerforms.h>

#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>

using namespace quesdortest;

namespace {

// Runs the plug-in's applications with fakeexec as the player and checks what reached it, which
// run calls the host noted and which lines the log got. RunTest prepares one application, "App",
// and starts it through QViAppExec, with or without the dialog, or through QViAppSequence.
// PageTest starts no player: it takes the WGL file page through new, modify, apply, accept and
// reject, and compares the host's record after the steps. The picture test saves the project and
// hands it to a separate qvhost process, so it sees those dialogs only through printed text and
// PNG files.
class RunTest : public runnertest::RunnerFakeexecTest<QuesdorHostTest> {
protected:
    void SetUp() override
    {
        // The order matters: the base makes the host and the project, and createApp needs the
        // loaded plug-in for its page.
        RunnerFakeexecTest::SetUp();
        loadPlugin();
        ASSERT_TRUE(createApp("App", "pat/a.wgl"));
    }
    // The command line for an application with default settings: it runs in the application's own
    // folder, and the stored relative "pat/a.wgl" reaches the player as an absolute path.
    QStringList expectedArgs() const { return {"cwd=" + P + "/App", "arg=-t1", "arg=" + P + "/pat/a.wgl", "end"}; }
};

TEST_F(RunTest, ExecuteRunsThePlayer)
{
    auto exec = held<QViAppExec>("QViAppExec");
    const QString run = "run(cfg=App,app=App,infra=no,gen=,execErr=,err=,flags=0x40004,number=0,mode=,show=)";
    // Queued before execute, because the modal dialog holds that call until it is closed; the zero
    // timer fires once the dialog's event loop turns. The click on btnOK is there for the saving
    // of the settings, checked below, which a bare done(1) would not ask for.
    answerNextDialog(1, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Execute App - Application");
        d->findChild<QPushButton*>("btnOK")->click();
    });
    ASSERT_TRUE(exec->execute("App", "App", true, false));
    // execute returns once the job is started, so the recorded arguments are read only after the
    // job has ended.
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(recorded(), expectedArgs());
    EXPECT_EQ(runCalls(), QStringList{run});
    EXPECT_EQ(record("App")->execParamValue("TCKName"), "TCK"); // saved by OK

    // Without the dialog, from the stored settings; "UseHarlund" does not change the flags here.
    host->setSetting("ShowExecDlg", "no");
    // A signal name other than the default adds an argument, here -TTMS=ms; the stored TCKName
    // "TCK" adds none.
    record("App")->setExecParamValue("TMSName", "ms");
    record("App")->setExecParamValue("UseHarlund", "yes");
    ASSERT_TRUE(exec->execute("App", "App", true, false));
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(recorded(), (QStringList{"cwd=" + P + "/App", "arg=-t1", "arg=-TTMS=ms", "arg=" + P + "/pat/a.wgl", "end"}));
    EXPECT_EQ(runCalls().last(), run);

    // A cancelled dialog starts nothing.
    host->setSetting("ShowExecDlg", "yes");
    answerNextDialog(0);
    EXPECT_FALSE(exec->execute("App", "App", true, false));
    // Still the two runs from above.
    EXPECT_EQ(runCalls().size(), 2);
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(RunTest, ExitCodesGiveTheirStatusLines)
{
    // The loop below starts one run after another, and an open dialog would hold each of them.
    host->setSetting("ShowExecDlg", "no");
    // The stored result display opens the diagnostics viewer, through showResults only. (A record
    // with an instrument takes no host defaults, which would replace it.)
    record("App")->setExecParamValue("InstrumentName", "Wgl1 [usb:1]");
    record("App")->setExecParamValue("Show", "Diagnostics");
    auto exec = held<QViAppExec>("QViAppExec");
    bool cancelOnStart = false;
    // Connected once for all cases; the lambda reads cancelOnStart by reference, so each pass
    // decides anew. The "wait" script does not exit by itself, so its job has to be cancelled as
    // soon as it starts, or waitForJobs would have no end to wait for.
    QObject::connect(host.get(), &QVHost::jobStarted, host.get(), [&](int id) {
        if (cancelOnStart)
            host->cancelJob(id);
    });
    // An odd code with high bits names the failing TAPs: 0x31 has bits 4 and 5 above the 1, giving
    // TAPs 1+2, and 0x81 has bit 7, giving TAP 4. A plain 1 fails without naming a TAP.
    const struct {
        const char* script;
        // The status lines in the order they must appear.
        QStringList lines;
        // Whether the run opens the diagnostics viewer: expected for the codes 0 and 1 only, not
        // when TAPs are named, nor after warnings, an error or a cancel.
        bool viewer;
    } cases[] = {
        {"exit 0\n", {"Test Execution Passed"}, true},
        {"exit 0x31\n", {"Test Execution Failed", "Failing TAPs: 1+2"}, false},
        {"exit 0x81\n", {"Test Execution Failed", "Failing TAP: 4"}, false},
        {"exit 1\n", {"Test Execution Failed"}, true},
        {"exit 3\n", {"Test application compiled, warnings found"}, false},
        {"exit 2\n", {"Test Execution Error"}, false},
        {"wait\n", {"Execution Cancelled"}, false},
    };
    // The log is reduced to these texts before the comparison. A status line added to a case has
    // to be added here too, or it would be filtered out and the case would fail.
    const QStringList known{"Test Execution Passed", "Test Execution Failed", "Failing TAPs: 1+2", "Failing TAP: 4",
                            "Test application compiled, warnings found", "Test Execution Error", "Execution Cancelled"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        script(c.script);
        // Set before execute, since the job may report its start during that call.
        cancelOnStart = QByteArray(c.script).startsWith("wait");
        // The log page and the viewer calls grow over all cases, so each case looks only at what
        // came after these two counts.
        const qsizetype logBefore = host->logPage("Execution Log").size();
        const qsizetype viewers = host->viewerCalls().size();
        ASSERT_TRUE(exec->execute("App", "App", true, false));
        ASSERT_TRUE(host->waitForJobs());
        QStringList lines;
        for (const QString& l : host->logPage("Execution Log").mid(logBefore))
            if (known.contains(l))
                lines.append(l);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(host->viewerCalls().size() > viewers, c.viewer);
    }
}

TEST_F(RunTest, ItemOperations)
{
    auto sequence = held<QViAppSequence>("QViAppSequence");
    EXPECT_EQ(sequence->settingValueCount("Oper"), 0);
    // The first call builds the values behind the settings: "Oper" goes from none to one, and the
    // record gets its defaults, such as the mode "Automatic". The returned 0 does not mean that
    // nothing was done.
    EXPECT_EQ(sequence->instrumentOptions("App", QString(), false, nullptr), 0);
    EXPECT_EQ(record("App")->execParamValue("Mode"), "Automatic");
    EXPECT_EQ(sequence->settingValueCount("Oper"), 1);
    EXPECT_EQ(sequence->settingValueText("Oper", 0), "Execute Test");
    EXPECT_EQ(sequence->settingValueText("Show", 0), "Status");

    // A dialog closed with 0 makes editItem return 0, and editing by itself starts no run.
    answerNextDialog(0, [](QDialog* d) { EXPECT_EQ(d->windowTitle(), "Edit Item App - Application"); });
    EXPECT_EQ(sequence->editItem("App", QString(), false, nullptr), 0);
    EXPECT_TRUE(runCalls().isEmpty());

    // executeItem launches through the framework: in tester mode with "UseHarlund" the console
    // launcher's flag is added.
    QVSettingsMap settings{{"InstrumentName", "Wgl1 [usb:1]"}, {"UseHarlund", "yes"}};
    // The same instrument without "UseHarlund". It is a map of its own because executeItem writes
    // into the one it is given, as "InitializeSysIO" shows below.
    QVSettingsMap plain{{"InstrumentName", "Wgl1 [usb:1]"}};
    EXPECT_TRUE(sequence->executeItem("App", QString(), false, &plain));
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(plain.value("InitializeSysIO"), "yes");
    EXPECT_EQ(recorded(), expectedArgs());
    EXPECT_TRUE(sequence->executeItem("App", QString(), false, &settings));
    // For this run only the flags are of interest, so neither the end of the job nor its arguments
    // are checked.
    host->waitForJobs();
    ASSERT_EQ(runCalls().size(), 2);
    // Cuts the number out of the recorded call: 6 is the length of "flags=", and the text ends at
    // the next comma. From "flags=0x40004,number=0" it takes "0x40004", which toUInt reads in base
    // 16 with its prefix.
    auto flags = [](const QString& call) {
        const qsizetype at = call.indexOf("flags=") + 6;
        return call.mid(at, call.indexOf(',', at) - at).toUInt(nullptr, 16);
    };
    // Only this one bit is compared, so the other flags may differ: 0x40004 masked with 0x1000000
    // is 0.
    EXPECT_EQ(flags(runCalls()[0]) & 0x1000000u, 0u) << runCalls()[0].toStdString();
    EXPECT_EQ(flags(runCalls()[1]) & 0x1000000u, 0x1000000u) << runCalls()[1].toStdString();

    // Another plug-in's application: nothing.
    host->createTestConfiguration("Other");
    ASSERT_TRUE(host->addRecord("Other", new QVApplication("Other")));
    EXPECT_FALSE(sequence->executeItem("Other", QString(), false, nullptr));
    EXPECT_EQ(sequence->editItem("Other", QString(), false, nullptr), 0);
    EXPECT_EQ(sequence->instrumentOptions("Other", QString(), false, nullptr), 0);
    // The calls have not even written defaults into the foreign record, as instrumentOptions did
    // for "App" above.
    EXPECT_TRUE(record("Other")->execParamKeys().isEmpty());
}

TEST_F(RunTest, RunsThatDoNotStart)
{
    // Without the dialog a false result cannot come from a cancelled one.
    host->setSetting("ShowExecDlg", "no");
    auto exec = held<QViAppExec>("QViAppExec");
    auto sequence = held<QViAppSequence>("QViAppSequence");
    // A WGL file with a double quote: refused with a message, nothing starts.
    wgl("App")->wglFile = P + "/q\"a.wgl";
    EXPECT_FALSE(exec->execute("App", "App", true, false));
    EXPECT_EQ(prompter.captions(), QStringList{"WGL Player"});
    EXPECT_FALSE(sequence->executeItem("App", QString(), false, nullptr));
    // Put back, or the next attempt would be refused for the quote and never reach the host.
    wgl("App")->wglFile = "pat/a.wgl";
    // A job the host refuses.
    host->setRefuseJobs(true);
    EXPECT_FALSE(exec->execute("App", "App", true, false));
    host->setRefuseJobs(false);
    // The host's refusal comes after its run function was called, so that attempt is noted; the
    // two attempts with the quoted name left no call.
    EXPECT_EQ(runCalls().size(), 1);
    // No instrument with the player: no command, no job.
    loadProject("1.0.0.0.0", "<Instrument name=\"Pld3\" kinds=\"PldProgrammer\" address=\"usb:3\">"
                             "<Executable key=\"ExecYostrel\" path=\"${FAKEEXEC}\"/></Instrument>");
    host->setSetting("ShowExecDlg", "no");
    // An application can be made without a usable instrument; only its execution fails.
    ASSERT_TRUE(createApp("App2", "pat/a.wgl"));
    EXPECT_FALSE(exec->execute("App2", "App2", true, false));
    EXPECT_EQ(runCalls().size(), 1);
    // Nothing was recorded in the whole test: no attempt got as far as starting fakeexec.
    EXPECT_TRUE(recorded().isEmpty());
}

// Each test keeps one page throughout, so every step starts from the entries and the record that
// the steps before it left behind.
class PageTest : public runnertest::RunnerPageTest<QuesdorHostTest> {
protected:
    QComboBox* combo() { return child<QComboBox>("WGLcomboBox"); }
    QStringList entries()
    {
        QStringList list;
        for (int i = 0; i < combo()->count(); ++i)
            list.append(combo()->itemText(i));
        return list;
    }
    // Stands for a choice by the user: the name is appended and made current. It is not checked
    // here but in applyPage, so unusable names can be entered as well.
    void choose(const QString& file)
    {
        combo()->addItem(file);
        combo()->setCurrentIndex(combo()->count() - 1);
    }
};

TEST_F(PageTest, NewApplication)
{
    // Without a test configuration the page has no record: nothing is told, browsing does nothing.
    page->newApplication("None", QString());
    // Refused silently, as the empty prompt list below shows; the message about a missing file
    // needs a record.
    EXPECT_FALSE(page->applyPage("None"));
    child<QPushButton>("WGLbrowseButton")->click();
    EXPECT_TRUE(prompter.prompts().isEmpty());

    host->createTestConfiguration("W1");
    page->newApplication("W1", QString());
    // The record is in the host as soon as newApplication returns, before anything is applied or
    // accepted.
    AppWGLPlayer* r = wgl("W1");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->operationCount("checkAndFillChainList"), 1);
    EXPECT_EQ(r->operationCount("checkAndFillTesterTapList"), 1);
    // Nothing is chosen yet, so the page refuses, this time with a message.
    EXPECT_FALSE(page->applyPage("W1"));
    EXPECT_EQ(prompter.captions(), QStringList{"WGL Player"});
    EXPECT_EQ(prompter.texts(), QStringList{"Please select a WGL File"});

    // Two browses append two entries, the last current; a cancelled one changes nothing.
    prompter.answerFile(P + "/pat/a.wgl");
    // The answers are queued in advance and used up in order, one for each click below: a.wgl,
    // b.wgl, then the cancel.
    prompter.answerFile(P + "/pat/b.wgl");
    prompter.answerCancel();
    for (int i = 0; i < 3; ++i)
        child<QPushButton>("WGLbrowseButton")->click();
    EXPECT_EQ(entries(), (QStringList{P + "/pat/a.wgl", P + "/pat/b.wgl"}));
    EXPECT_EQ(combo()->currentText(), P + "/pat/b.wgl");

    // A name with a double quote is refused.
    choose("q\"a.wgl");
    EXPECT_FALSE(page->applyPage("W1"));
    // The name is checked before it is stored, so a refused one never reaches the record.
    EXPECT_TRUE(r->wglFile.isEmpty());

    // Defaults empty the list and keep the record.
    QMetaObject::invokeMethod(widget.get(), "slotDef");
    EXPECT_TRUE(entries().isEmpty());
    choose("pat/a.wgl");
    EXPECT_TRUE(page->applyPage("W1"));
    // Read through the pointer fetched at the start, which shows that neither the refusals nor the
    // defaults replaced the record. The name is stored as chosen, without being made absolute.
    EXPECT_EQ(r->wglFile, "pat/a.wgl");
    page->acceptApplication("W1");
    EXPECT_TRUE(QFileInfo(P + "/W1").isDir());
}

TEST_F(PageTest, ModifyRollbackAndCommit)
{
    ASSERT_TRUE(createApp("W1", "pat/a.wgl"));
    // Kept to compare addresses: modifying puts a copy in the record's place, and rejecting must
    // bring back this very object.
    AppWGLPlayer* stored = wgl("W1");
    // The number of living records with only the stored one for W1. A copy that is not deleted, or
    // an original that outlives its replacement, would raise it.
    const int live = QVApplication::liveRecords();

    // Rollback: the configuration has its old record again, its file unchanged.
    page->modifyApplication("W1");
    // The page shows the full path although the record holds "pat/a.wgl". Applying without a new
    // choice therefore stores the absolute form in the copy.
    EXPECT_EQ(combo()->currentText(), P + "/pat/a.wgl");
    EXPECT_NE(wgl("W1"), stored);
    EXPECT_TRUE(page->applyPage("W1"));
    EXPECT_EQ(wgl("W1")->wglFile, P + "/pat/a.wgl");
    page->rejectApplication("W1");
    EXPECT_EQ(wgl("W1"), stored);
    EXPECT_EQ(stored->wglFile, "pat/a.wgl");
    EXPECT_EQ(QVApplication::liveRecords(), live);

    // Commit: the copy stays, the replaced record is gone.
    page->modifyApplication("W1");
    choose(P + "/pat/c.wgl");
    EXPECT_TRUE(page->applyPage("W1"));
    // From here on the record behind stored is deleted, so the pointer must not be used again; the
    // next line fetches the record anew.
    page->acceptApplication("W1");
    EXPECT_EQ(wgl("W1")->wglFile, P + "/pat/c.wgl");
    // One copy came and one original went, so the count is the same as before.
    EXPECT_EQ(QVApplication::liveRecords(), live);

    // Another type's application stays in its configuration; the page keeps no record.
    host->createTestConfiguration("Other");
    auto* other = new QVApplication("Other");
    ASSERT_TRUE(host->addRecord("Other", other));
    page->modifyApplication("Other");
    // The same object as before: no copy was put in its place, unlike with W1.
    EXPECT_EQ(host->record("Other"), other);
    EXPECT_FALSE(page->applyPage("Other"));
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(RunTest, PicturesOfTheDialogs)
{
    const QString project = work.filePath("project.xml");
    ASSERT_TRUE(host->saveProject(project));
    // Starts qvhost on the saved project and returns all it printed. A run that does not end
    // within 60 seconds or ends with a code other than 0 fails the test, with the output as the
    // message.
    auto runQvhost = [&](const QStringList& args) {
        QProcess qvhost;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable set on this test's host does not reach another process, so the child gets
        // it through its environment.
        env.insert("FAKEEXEC", fakeexecPath());
        qvhost.setProcessEnvironment(env);
        // Error output is read together with the normal output, so it appears in the failure text
        // too.
        qvhost.setProcessChannelMode(QProcess::MergedChannels);
        qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                     QStringList{"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project} + args);
        EXPECT_TRUE(qvhost.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(qvhost.readAll());
        EXPECT_EQ(qvhost.exitCode(), 0) << out.toStdString();
        return out;
    };
    // The execution dialog with its options and command shown and with both hidden (the stored
    // host-wide choice): every text whole, no two widgets on one another, the hidden rows taking no
    // room. The pod's own option rows stay hidden in both.
    const QString execPng = work.filePath("exec.png");
    int expandedHeight = 0;
    // Shown has to come first, as the second pass compares its height with the one the first pass
    // stored.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        host->setInstrumentValue("ShowOptions", shown ? "yes" : "no");
        host->setInstrumentValue("ShowCommand", shown ? "yes" : "no");
        // The child knows the two choices only from the project file, so it is written again in
        // each pass.
        ASSERT_TRUE(host->saveProject(project));
        // Otherwise a second run that wrote no picture would be judged by the one from the first.
        QFile::remove(execPng);
        const QString out = runQvhost({"--execute", "App", "--dialog-png", execPng, "--controls", "--layout", "--quiet"});
        // A line starting with "layout: " reports a fault, so there must be none.
        EXPECT_FALSE(out.contains("layout: ")) << out.toStdString();
        for (const char* control : {"control: comboBoardTap QComboBox", "control: tckLineEdit QLineEdit",
                                    "control: m_pIOPinsPage QVAppIOPinsDialog", "control: Command QTextEdit"})
            EXPECT_TRUE(out.contains(control)) << control << "\n" << out.toStdString();
        for (const char* hidden : {"control: UsePrecompiled QCheckBox", "control: checkBox465 QCheckBox",
                                   "control: UsePodDefaults QCheckBox"}) {
            // The control may be missing from the output or be listed as hidden. Only its own line
            // is searched, up to the line break, so that the mark of a later control does not
            // count for it.
            const qsizetype at = out.indexOf(hidden);
            EXPECT_TRUE(at < 0 || out.mid(at, out.indexOf('\n', at) - at).contains(" hidden ")) << hidden;
        }
        EXPECT_EQ(runnertest::controlShown(out, "Command QTextEdit"), shown) << out.toStdString();
        const QImage image(execPng);
        // An image that could not be loaded has width 0, so this also fails when the picture is
        // missing.
        EXPECT_GE(image.width(), 668);
        if (shown) {
            expandedHeight = image.height();
        } else {
            // The instrument row over the buttons.
            EXPECT_GE(image.height(), 60);
            // The rows taken away must make the dialog lower, not leave a gap.
            EXPECT_LT(image.height(), expandedHeight);
        }
    }

    const QString pagePng = work.filePath("page.png");
    const QString pageOut =
        runQvhost({"--wizard", "quesdor:settings", "--modify", "App", "--png", pagePng, "--controls", "--layout", "--quiet"});
    EXPECT_FALSE(pageOut.contains("layout: ")) << pageOut.toStdString();
    EXPECT_TRUE(pageOut.contains("control: WGLcomboBox QComboBox")) << pageOut.toStdString();
    EXPECT_TRUE(pageOut.contains("control: WGLbrowseButton QPushButton")) << pageOut.toStdString();
    QImage pageImage(pagePng);
    EXPECT_GE(pageImage.width(), 595);
    EXPECT_GE(pageImage.height(), 295);

    // The generation dialog shell with its page.
    QVAppWGLPlayerGenDlg shell;
    EXPECT_EQ(shell.objectName(), "QVAppWGLPlayerGenDlg");
    EXPECT_EQ(shell.windowTitle(), "WGL Player application");
    // The ampersand marks the access key and is part of the text.
    EXPECT_EQ(shell.Default->text(), "&Defaults");
    EXPECT_EQ(shell.Ok->text(), "&Ok");
    EXPECT_EQ(shell.Cancel->text(), "&Cancel");
    EXPECT_TRUE(shell.Ok->isDefault());
    EXPECT_EQ(shell.layout()->objectName(), "QVAppWGLPlayerGenDlgLayout");
    EXPECT_GE(shell.width(), 284);
    EXPECT_GE(shell.height(), 198);
    QVAppWGLPlayerGenCfgWidget form;
    EXPECT_EQ(form.windowTitle(), "Settings");
    EXPECT_EQ(form.buttonGroup15->title(), "Files");
    EXPECT_EQ(form.textLabel1->text(), "WGL File:");
    EXPECT_EQ(form.WGLbrowseButton->text(), "...");
    EXPECT_GE(form.width(), 595);
    EXPECT_GE(form.height(), 295);
    const QString shellPng = work.filePath("shell.png");
    ASSERT_TRUE(QVHost::saveWidgetPng(&shell, shellPng));
    // The faults are joined into one text so that a failure prints them; an empty text means none
    // were found.
    EXPECT_EQ(QVHost::layoutFaults(&shell).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_GE(QImage(shellPng).width(), 284);
    // The variable's value is the start of the file names: "/tmp/w" gives "/tmp/w-exec.png" and so
    // on. The dialog picture kept is the one of the second pass, with the rows hidden. QFile::copy
    // does not overwrite, so existing files stay as they are.
    if (!qEnvironmentVariableIsEmpty("QV_KEEP_PNG")) {
        const QString keep = qEnvironmentVariable("QV_KEEP_PNG");
        QFile::copy(execPng, keep + "-exec.png");
        QFile::copy(pagePng, keep + "-page.png");
        QFile::copy(shellPng, keep + "-shell.png");
    }
}

} // namespace
