// The Zudo execution dialog made by the plug-in object for the application Z1 on the instrument SIM
// (kind "ActiveTester", its "ExecIce" program fakeexec with the default argument "-a1"): the command
// of an infrastructure run, the host edition's differences, an application run's settings, the
// stored instrument, the mode list, the manual-edit question and the working folder.
#include "zudotestsupport.h"

#include "dialogs/appactivetestexecdlg.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextEdit>

namespace zudo {
namespace {

// The same path is given to the host as a variable and expected at the start of the built
// commands, so both sides must use this constant.
const QString kFakeexec = QStringLiteral(QV_BINARY_DIR "/bin/fakeexec");

// openProject fills in @EDITION@ and @PARAMS@, while ${FAKEEXEC} is left for the host to resolve.
// The ShowOptions and ShowCommand attributes are replaced as literal text by the host program
// test, so their spelling and spacing have to stay in step with it.
const char* kExecProject = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<QVProject version="2.0.0.0.0" current="Z1" edition="@EDITION@">
 <Board id="B1"/>
 <Instrument name="SIM" kinds="ActiveTester" interface="board=sim.board">
  <Executable key="ExecSfl" path="sim"/>
  <Executable key="ExecIce" path="${FAKEEXEC}" options="-a1"/>
 </Instrument>
 <InstrumentValue key="MaxTaps.1" value="1"/>
 <InstrumentValue key="ShowOptions" value="yes"/>
 <InstrumentValue key="ShowCommand" value="yes"/>
 <TestConfiguration id="Z1"/>
 <Module name="Zudo">
  <A T="Z1">
   <Record class="AppActiveTest" id="Z1" cfg="Z1">
    <State status="yes" base="yes" contents="yes" tapcon="yes"/>
    <ExecParams>@PARAMS@</ExecParams>
   </Record>
  </A>
 </Module>
</QVProject>
)xml";

// Writes a project per test and keeps the dialog together with the instrument service it was
// created with.
class ExecDialogTest : public ZudoTest {
protected:
    void TearDown() override
    {
        // The dialog was given a pointer obtained from the instrument service, so it goes first.
        // The base fixture is torn down after both.
        dialog.reset();
        instrument.reset();
        ZudoTest::TearDown();
    }
    void openProject(int edition, const QString& params)
    {
        QString text = QString::fromUtf8(kExecProject);
        text.replace(QStringLiteral("@EDITION@"), QString::number(edition)).replace(QStringLiteral("@PARAMS@"), params);
        QFile f(root + QStringLiteral("/zudo_exec_project.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        // The variable is set before the project is opened, so that ${FAKEEXEC} in the
        // executable's path has a value from the start.
        host->setVariable(QStringLiteral("FAKEEXEC"), kFakeexec);
        open(true, "zudo_exec_project.xml");
    }
    // The dialog as the plug-in's execution operations prepare it.
    AppActiveTestExecDlg* makeDialog(bool infrastructure)
    {
        // emplace destroys a service left from an earlier call, so a dialog still using that one
        // must be reset before makeDialog is called again.
        instrument.emplace();
        QViApplication* r = record(QStringLiteral("Z1"));
        dialog.reset(pi->createExecDialog(nullptr, nullptr, true, 0, instrument->get(), r, infrastructure, nullptr));
        // The helper returns a value, so it cannot use the fatal assertions of GoogleTest. It
        // returns null for a dialog of another type, and the tests assert on the pointer.
        auto* d = dynamic_cast<AppActiveTestExecDlg*>(dialog.get());
        if (!d)
            return nullptr;
        // The names and files are set first, and the two update calls follow, so that the page and
        // the command are built from complete settings. An infrastructure run takes the fixed word
        // "infra" where an application run takes the record's own file name.
        d->setProjectPath(root);
        d->setTestConfigId(QStringLiteral("Z1"));
        d->setApplicationId(QStringLiteral("Z1"));
        d->setApplicationName(QStringLiteral("Z1"));
        d->setSenthikFile(infrastructure ? QStringLiteral("infra") : r->getSenthikFileName(false));
        d->setGenFile(r->getGenFileName(false));
        d->updateIOPinsPage();
        d->updateCommandLine();
        return d;
    }
    QString gen() const { return record(QStringLiteral("Z1"))->getGenFileName(false); }

    std::optional<QVService<QViInstrument>> instrument;
    std::unique_ptr<QVAppDlg> dialog;
};

TEST_F(ExecDialogTest, TheInfrastructureCommandFollowsTheEditionAndTheOperation)
{
    // Each row is a fresh project. The first three use edition 0, with " -c" in the command and
    // the I/O pins page; the last uses edition 1, which has neither. In the third row "-v3"
    // follows from VerboseLevel 3 and "-q" from InfraOtherParams. Its Flags value is 0x40000 plus
    // 0x80000, the former being the bit that NoLogo sets in the application test.
    struct Case {
        int edition;
        const char* params;
        const char* operation; // chosen in the dialog (null: as stored)
        const char* options;   // between the program's default argument and the files
        const char* last;
        bool ioPins;
    } cases[] = {
        {0, R"(<P k="InstrumentName" v="SIM"/>)", "infra", " -c", "infra", true},
        {0, R"(<P k="InstrumentName" v="SIM"/><P k="InfraOperation" v="ident"/>)", nullptr, " -c", "ident", true},
        {0, R"(<P k="InstrumentName" v="SIM"/><P k="Flags" v="786432"/><P k="VerboseLevel" v="3"/>)"
            R"(<P k="InfraOtherParams" v="-q"/>)",
         "capture", " -c -v3 -h -q", "capture", true},
        {1, R"(<P k="InstrumentName" v="SIM"/>)", "trst", "", "trst", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        openProject(c.edition, QString::fromLatin1(c.params));
        AppActiveTestExecDlg* d = makeDialog(true);
        ASSERT_TRUE(d);
        // A null operation leaves the stored choice alone, which is how the second row proves that
        // "ident" is read from the record. After a change the command is rebuilt explicitly.
        if (c.operation) {
            d->InfraOperation->setCurrentIndex(d->InfraOperation->findText(QLatin1String(c.operation)));
            d->buildCommandLine();
        }
        // The order is program, default argument, options, then the two quoted words. For the
        // second row the end reads: -a1 -c, the quoted generated file, "ident".
        EXPECT_EQ(d->commandText(), kFakeexec + QStringLiteral(" -a1") + QLatin1String(c.options) +
                                        QStringLiteral(" \"") + gen() + QStringLiteral("\" \"") +
                                        QLatin1String(c.last) + QLatin1Char('"'));
        // indexOf gives -1 for a page that is not among the tabs, so this tells a removed page
        // from one that is merely not in front.
        EXPECT_EQ(d->InstrumentOptions->indexOf(d->TabPage_3) >= 0, c.ioPins);
        EXPECT_FALSE(d->Mode->isEnabled());
        EXPECT_EQ(d->Mode->currentText(), QStringLiteral("Automatic"));
        EXPECT_EQ(d->workingDir(), root + QStringLiteral("/Z1/Z1"));
        // The objects go in reverse order of creation, the dialog before its instrument and both
        // before the plug-in object. The project is cleared last, so the next row opens its own
        // from an empty host.
        dialog.reset();
        instrument.reset();
        pi.reset();
        host->clearProject();
    }
}

TEST_F(ExecDialogTest, AnApplicationRunBuildsNoCommandAndOkStoresItsSettings)
{
    openProject(0, QStringLiteral(R"(<P k="InstrumentName" v="SIM"/><P k="OtherParams" v="-x"/>)"));
    AppActiveTestExecDlg* d = makeDialog(false);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->commandText().isEmpty());
    // isHidden is used because the dialog is not shown in this test: isVisible would be false for
    // every widget, while isHidden is true just for those hidden explicitly.
    EXPECT_TRUE(d->InfraOperation->isHidden());
    EXPECT_TRUE(d->Mode->isHidden());
    EXPECT_TRUE(d->Results->isHidden());
    EXPECT_TRUE(d->UsePrecompiled->isHidden());
    // The lists are filled although their boxes are hidden. The comparison includes the order,
    // which is alphabetical for both the modes and the views.
    QStringList modes;
    for (int i = 0; i < d->Mode->count(); ++i)
        modes.append(d->Mode->itemText(i));
    EXPECT_EQ(modes, (QStringList{QStringLiteral("Automatic"), QStringLiteral("Continuous"),
                                  QStringLiteral("Continuous until Error"), QStringLiteral("Single Step"),
                                  QStringLiteral("Step on Error")}));
    QStringList views;
    for (int i = 0; i < d->Results->count(); ++i)
        views.append(d->Results->itemText(i));
    EXPECT_EQ(views, (QStringList{QStringLiteral("All vectors, All nets"), QStringLiteral("All vectors, Failing nets"),
                                  QStringLiteral("Diagnostics"), QStringLiteral("Failing vectors, All nets"),
                                  QStringLiteral("Failing vectors, Failing nets"), QStringLiteral("Status")}));
    // The new text differs from the stored "-x", so finding "-y" in the record afterwards proves
    // that OK wrote the field and did not leave the old value.
    d->OtherParams->setText(QStringLiteral("-y"));
    d->NoLogo->setChecked(true);
    // The handler is called directly, so no modal loop has to run.
    d->OnOK();
    AppActiveTest* r = record(QStringLiteral("Z1"));
    EXPECT_EQ(r->execParamValue(QStringLiteral("InstrumentName")), QStringLiteral("SIM"));
    EXPECT_EQ(r->execParamValue(QStringLiteral("OtherParams")), QStringLiteral("-y"));
    // Only the bit that belongs to NoLogo is tested, which leaves the other flags free to change.
    EXPECT_TRUE(r->execParamValue(QStringLiteral("Flags")).toUInt() & 0x40000u);
    // These keys only have to be present. A null string stands for a missing key here, whereas a
    // stored empty value would pass.
    for (const char* key : {"VerboseLevel", "Mode", "Show", "InfraOperation", "SENTHIKBaseName"})
        EXPECT_FALSE(r->execParamValue(QLatin1String(key)).isNull()) << key;
    QString base = r->getSenthikFileName(false);
    // The expected base name is the file name up to its last dot, or the whole name when there is
    // no dot.
    base.truncate(base.lastIndexOf(QLatin1Char('.')) >= 0 ? base.lastIndexOf(QLatin1Char('.')) : base.size());
    EXPECT_EQ(r->execParamValue(QStringLiteral("SENTHIKBaseName")), base);
    // Null and empty strings compare equal in Qt, so this accepts both an absent and an empty
    // command line.
    EXPECT_EQ(r->execParamValue(QStringLiteral("CmdLine")), QString());
}

TEST_F(ExecDialogTest, AStoredInstrumentTheHostNoLongerKnowsLoadsNothing)
{
    // The project defines only SIM, so GONE cannot be found. The extra parameter is a marker that
    // would show up if the settings of the missing instrument were loaded anyway.
    openProject(0, QStringLiteral(R"(<P k="InstrumentName" v="GONE"/><P k="InfraOtherParams" v="-zz"/>)"));
    AppActiveTestExecDlg* d = makeDialog(true);
    ASSERT_TRUE(d);
    // The box falls back to the instrument that exists.
    EXPECT_EQ(d->Instrument->currentText(), QStringLiteral("SIM"));
    EXPECT_FALSE(d->OtherParams->text().contains(QStringLiteral("-zz")));
}

TEST_F(ExecDialogTest, AHandEditedCommandIsKeptWhenTheUserSaysNo)
{
    openProject(0, QStringLiteral(R"(<P k="InstrumentName" v="SIM"/>)"));
    AppActiveTestExecDlg* d = makeDialog(true);
    ASSERT_TRUE(d);
    const QString built = d->commandText();
    // Changing the text of the widget directly stands in for typing: the dialog then holds a
    // command that differs from the one it built.
    d->Command->setPlainText(QStringLiteral("edited"));
    // The answer has to be prepared first, because the next line rebuilds the command and asks at
    // once.
    prompter.answerButton(QVPrompter::No);
    d->OtherParams->setText(QStringLiteral("-w")); // rebuilds
    // Asserted fatally since the next line reads the first prompt. One prompt also shows that a
    // single change of a field asks only once.
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts()[0].text, QStringLiteral("Manual commandline modifications will be lost, proceed?"));
    EXPECT_EQ(d->commandText(), QStringLiteral("edited"));
    // With Yes the same rebuild replaces the edited text, now including the "-w" that was entered
    // while the command was being kept.
    prompter.answerButton(QVPrompter::Yes);
    d->buildCommandLine();
    EXPECT_NE(d->commandText(), built);
    // The quote in the searched text ties "-w" to the place directly before the first quoted file.
    EXPECT_TRUE(d->commandText().contains(QStringLiteral(" -w \"")));
}

TEST_F(ExecDialogTest, AFileNameWithADoubleQuoteIsRefusedAndLeavesNoCommand)
{
    openProject(0, QStringLiteral(R"(<P k="InstrumentName" v="SIM"/>)"));
    AppActiveTestExecDlg* d = makeDialog(true);
    ASSERT_TRUE(d);
    prompter.answerButton(QVPrompter::Ok);
    // File names are put between double quotes in the command, so a quote inside a name would end
    // the word too early.
    d->setGenFile(QStringLiteral("a\"b.gen"));
    d->buildCommandLine();
    EXPECT_TRUE(d->commandText().isEmpty());
    ASSERT_FALSE(prompter.prompts().isEmpty());
    // The expected message comes from the shared helper, so a change of its wording does not break
    // the test. The last prompt is taken because the number of prompts is not part of the check.
    EXPECT_EQ(prompter.prompts().last().text, commandWordRefusedText(QStringLiteral("a\"b.gen")));
}

TEST_F(ExecDialogTest, AnInfrastructureRunStartsTheProgramAndReportsItsResult)
{
    openProject(0, QStringLiteral(R"(<P k="InstrumentName" v="SIM"/>)"));
    // With the dialog switched off, execute runs through without waiting for a user.
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    // The program is expected to start in this folder, as the recorded "cwd=" line shows below, so
    // it is created beforehand.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Z1/Z1")));
    const QString recordFile = root + QStringLiteral("/run.txt");
    const QString script = root + QStringLiteral("/script.txt");
    // The started program inherits these variables from the test process: one names the file where
    // it records its call, the other the script with the result it plays. They are removed at the
    // end so that later tests in the process do not pass them on.
    qputenv("QV_FAKEEXEC_RECORD", recordFile.toLocal8Bit());
    qputenv("QV_FAKEEXEC_SCRIPT", script.toLocal8Bit());
    // A failing run logs two lines and opens no viewer; a passing run logs one line and opens the
    // infrastructure view.
    struct Case {
        const char* script;
        QStringList lines;
        QStringList viewer;
    } cases[] = {
        {"status 1 taps 1\n", {"Test Execution Failed", "Failing TAP: 1"}, {}},
        {"status 0\n", {"Test Execution Passed"}, {"showInfrastructure"}},
    };
    // The log also holds other lines. Only these three are compared, so a passing run that also
    // reported a failure would be noticed.
    const QStringList results{"Test Execution Passed", "Test Execution Failed", "Failing TAP: 1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Without this, a run that starts nothing could pass on the record of the previous case.
        QFile::remove(recordFile);
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.script);
        f.close();
        // The log and the viewer calls accumulate over the cases, so only what lies beyond these
        // counts belongs to the current run.
        const int logBefore = int(host->logPage(QStringLiteral("Execution Log")).size());
        const int viewersBefore = int(host->viewerCalls().size());
        // True is expected for the failing program as well: its result is read from the log and
        // not from this return value.
        EXPECT_TRUE(pi->execute(QStringLiteral("Z1"), QStringLiteral("Z1"), true, true))
            << host->logPage(QStringLiteral("Execution Log")).join(QLatin1Char('\n')).toStdString();
        // The log, the viewer calls and the record are read only after the jobs have ended.
        EXPECT_TRUE(host->waitForJobs());
        QStringList lines;
        for (const QString& l : host->logPage(QStringLiteral("Execution Log")).mid(logBefore))
            if (results.contains(l))
                lines.append(l);
        EXPECT_EQ(lines, c.lines);
        QStringList viewers;
        for (const auto& call : host->viewerCalls().mid(viewersBefore))
            viewers.append(call.operation);
        EXPECT_EQ(viewers, c.viewer);
        const QStringList recorded = QString::fromUtf8(readFile(recordFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The program records one argument per line, so the quotes of the command are gone here.
        // The closing "end" shows that the record was written completely.
        EXPECT_EQ(recorded, (QStringList{QStringLiteral("cwd=") + root + QStringLiteral("/Z1/Z1"), "arg=-a1", "arg=-c",
                                         QStringLiteral("arg=") + gen(), "arg=infra", "end"}));
    }
    qunsetenv("QV_FAKEEXEC_RECORD");
    qunsetenv("QV_FAKEEXEC_SCRIPT");
}

// qvhost draws the dialog of both roles with its options and command shown and with both hidden
// (the stored host-wide choice): every text whole, no two widgets on one another, the hidden rows
// taking no room. An accepted infrastructure dialog runs its command, whether it was shown or not;
// a cancelled application dialog runs nothing.
TEST_F(ExecDialogTest, TheHostProgramRunsTheAcceptedInfrastructureCommand)
{
    openProject(0, QStringLiteral(R"(<P k="InstrumentName" v="SIM"/>)"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Z1/Z1")));
    const QString project = root + QStringLiteral("/zudo_exec_project.xml");
    // Each case starts from this unchanged text, so the replacements of one case do not carry over
    // to the next.
    const QByteArray stored = readFile(project);
    const QString recordFile = root + QStringLiteral("/run.txt");
    const QString png = root + QStringLiteral("/d.png");
    struct Case {
        bool infrastructure;
        bool shown;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.infrastructure ? "infrastructure" : "application") + (c.shown ? " shown" : " hidden"));
        {
            // The block closes the file at its end, which writes the buffered text to disk before
            // qvhost opens the project.
            QByteArray text = stored;
            if (!c.shown) {
                text.replace("key=\"ShowOptions\" value=\"yes\"", "key=\"ShowOptions\" value=\"no\"");
                text.replace("key=\"ShowCommand\" value=\"yes\"", "key=\"ShowCommand\" value=\"no\"");
            }
            QFile f(project);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        }
        QFile::remove(recordFile);
        QFile::remove(png);
        QProcess qvhost;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // qvhost is a separate process and does not see the variable set on the test's own host,
        // so the program path travels through the environment.
        env.insert(QStringLiteral("FAKEEXEC"), kFakeexec);
        env.insert(QStringLiteral("QV_FAKEEXEC_RECORD"), recordFile);
        qvhost.setProcessEnvironment(env);
        // Both output streams are merged, so that messages on the error stream take part in the
        // searches below and appear in the failure text.
        qvhost.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--quiet", "--project", project,
                         "--execute", "Z1", "--dialog-png", png, "--controls", "--layout"};
        // Only the infrastructure cases accept the dialog. The application cases leave the option
        // out, and their dialog is cancelled.
        if (c.infrastructure)
            args << QStringLiteral("--infra") << QStringLiteral("--accept-dialog");
        qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"), args);
        ASSERT_TRUE(qvhost.waitForFinished(60000));
        const QByteArray output = qvhost.readAll();
        ASSERT_EQ(qvhost.exitCode(), 0) << output.constData();
        const QString controls = QString::fromLocal8Bit(output);
        const QImage image(png);
        ASSERT_FALSE(image.isNull());
        // The limits leave room for different fonts and styles, but the gap between 200 and 400
        // would catch hidden rows that still take space.
        if (c.shown) {
            EXPECT_GE(image.height(), 400);
        } else {
            EXPECT_GE(image.height(), 80);
            EXPECT_LE(image.height(), 200);
        }
        // A line with this prefix reports a layout problem, so even one of them fails the case.
        EXPECT_FALSE(output.contains("layout: ")) << output.constData();
        EXPECT_TRUE(controls.contains(QRegularExpression(QStringLiteral("control: btnOK QPushButton \\S+ \\S+ shown"))))
            << output.constData();
        // The command box must be listed as shown exactly when the stored choice shows it, which
        // checks both directions in one comparison.
        EXPECT_EQ(controls.contains(QRegularExpression(QStringLiteral("control: Command QTextEdit \\S+ \\S+ shown"))), c.shown)
            << output.constData();
        const QStringList recorded = QString::fromUtf8(readFile(recordFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (c.infrastructure) {
            EXPECT_EQ(recorded, (QStringList{QStringLiteral("cwd=") + root + QStringLiteral("/Z1/Z1"), "arg=-a1", "arg=-c",
                                             QStringLiteral("arg=") + gen(), "arg=infra", "end"}))
                << output.constData();
        } else {
            // The record file was removed before the run, so an empty list means that no program
            // wrote one.
            EXPECT_EQ(recorded, QStringList()) << output.constData();
        }
    }
}

} // namespace
} // namespace zudo
