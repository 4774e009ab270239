// NAND runs end to end through the host stand-in: execute with the dialog accepted and without it,
// the argument vector, folder, flags, number and files of the job, the output and result lines, the
// framework steps executeItem, editItem and instrumentOptions, and the runs that never start.
#include "nandexecsupport.h"

#include <qvtestplugin.h>

namespace nand {
namespace {

using cluster::ExecDialog;
using cluster::ModalAnswerer;

class NandExecuteTest : public NandExecFixture<cluster::ExecuteTest> {
protected:
    void loadNandApp()
    {
        loadExec(kExecNand);
        ASSERT_TRUE(QDir().mkpath(projectPath + "/Nand1/Nand1")); // the run's working folder
        setParams({{"InstrumentName", "NP1 [usb:1]"}, {"SeqOperation", "Program blocks"}, {"StartBlock", "1"},
                   {"LengthBlocks", "0x10"}, {"ImageLoadFileName", "/img/a.bin"}, {"BadBlockHandler", "BFM_minimal"}});
    }
    QString files() const { return projectPath + "/Nand1/"; }
};

TEST_F(NandExecuteTest, TheAcceptedDialogAndTheRunWithoutItStartFakeexecWithTheExactArguments)
{
    loadNandApp();
    writeScript("stdout programming\nexit 0\n");
    {
        ModalAnswerer ok(true);
        ASSERT_TRUE(execute(kExecNand));
        EXPECT_EQ(ok.shown, QStringList{"AppNANDFlashProgramExecDlg:Execute Nand1 - Application"});
    }
    const QString folder = projectPath + "/Nand1/Nand1";
    EXPECT_EQ(recorded(), expectedRecord(folder, {"-xp", "-M2", "-BBFM_minimal", "-tck", "10", "-pod", "-c", "-r1,0x10,0",
                                                  "-dB,/img/a.bin", "Nand1.xdl"}));
    EXPECT_EQ(runCalls(kModule), QStringList{"run(cfg=Nand1,app=Nand1,infra=no,gen=Nand1.gen,execErr=" + files() +
                                             "Nand1/exec.err,err=" + files() + "error.err,flags=0x40004,number=16,mode=,show=)"});
    const QStringList log = host->logPage(QStringLiteral("Execution Log"));
    const int output = int(log.indexOf(QStringLiteral("programming")));
    ASSERT_GE(output, 0) << log.join("\n").toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("Flash Execution Passed")), output);
    EXPECT_TRUE(viewers().isEmpty()); // a programming run opens no viewer

    // Without the dialog; the block count read with automatic base gives the job's number.
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    {
        ModalAnswerer none(false);
        nand()->setExecParamValue(QStringLiteral("LengthBlocks"), QStringLiteral("010"));
        ASSERT_TRUE(execute(kExecNand));
        EXPECT_TRUE(none.shown.isEmpty());
        EXPECT_TRUE(runCalls(kModule).last().contains(QStringLiteral(",number=8,")));
        recorded();
    }

    // The infrastructure run names its own error file and passes the GEN file and the operation.
    ASSERT_TRUE(execute(kExecNand, true));
    const QStringList infra = recorded();
    EXPECT_EQ(infra.mid(infra.size() - 3), (QStringList{"arg=Nand1.gen", "arg=infra", "end"}));
    EXPECT_TRUE(runCalls(kModule).last().contains("infra=yes,gen=Nand1.gen,execErr=" + files() + "Nand1/exec.err,err=" + files() +
                                                  "infra.err,"));
}

// Start Block, Length and File Offset are checked where they are typed: a value that is no number
// (a typo, a sign, a blank that would split it into two arguments) is refused in the dialog with
// the field named, and no job starts; an empty field is 0.
TEST_F(NandExecuteTest, RangeValuesThatAreNoNumbersAreRefusedInTheDialogWithTheFieldNamed)
{
    loadNandApp();
    const struct {
        const char* field;
        const char* label;
        const char* typed;
    } rows[] = {{"StartBlock", "Start Block", "1O"},
                {"LengthBlocks", "Length (blocks)", "-5"},
                {"FileOffset", "File Offset (bytes)", "x y"},
                {"StartBlock", "Start Block", "1 2"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        ExecDialog& d = open(kExecNand);
        d.widget->show();
        QVScriptedPrompter prompter;
        auto* field = d.child<QLineEdit>(r.field);
        const QString good = field->text();
        field->setText(QString::fromLatin1(r.typed));
        // Nothing can start from the line while the field holds it; no box while typing.
        EXPECT_TRUE(d.command().isEmpty()) << d.command().toStdString();
        EXPECT_TRUE(prompter.prompts().isEmpty());
        d.child<QAbstractButton>("btnOK")->click();
        EXPECT_EQ(prompter.captions(), QStringList{"NAND Flash Program"});
        EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("%1 '%2' is not a number of 0 or more; the programmer "
                                                               "is not started.")
                                                    .arg(QLatin1String(r.label), QLatin1String(r.typed))});
        EXPECT_TRUE(d.widget->isVisible()) << "the dialog stays open";
        field->setText(good);
        EXPECT_TRUE(d.command().contains(QStringLiteral(" -r1,0x10,0 "))) << d.command().toStdString();
    }

    // An empty field is 0, and OK closes the dialog.
    ExecDialog& d = open(kExecNand);
    d.widget->show();
    d.child<QLineEdit>("StartBlock")->clear();
    EXPECT_TRUE(d.command().contains(QStringLiteral(" -r0,0x10,0 "))) << d.command().toStdString();
    d.child<QAbstractButton>("btnOK")->click();
    EXPECT_FALSE(d.widget->isVisible());
    EXPECT_EQ(d.widget->result(), int(QDialog::Accepted));

    // A run without the dialog reads the stored value: refused once, and no job.
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    nand()->setExecParamValue(QStringLiteral("LengthBlocks"), QStringLiteral("abc"));
    const QStringList before = runCalls(kModule);
    QVScriptedPrompter prompter;
    ModalAnswerer none(false);
    execute(kExecNand);
    EXPECT_TRUE(none.shown.isEmpty());
    EXPECT_EQ(prompter.texts(), QStringList{"Length (blocks) 'abc' is not a number of 0 or more; the programmer is not "
                                            "started."});
    EXPECT_EQ(runCalls(kModule), before);
}

TEST_F(NandExecuteTest, TheJobCarriesTheBlockCountAndTheFlashOperation)
{
    loadNandApp();
    ExecDialog& d = open(kExecNand);
    auto* plugin = static_cast<QVTestPlugIn*>(pluginObject(kModule)->qt_metacast("QVTestPlugIn"));
    ASSERT_NE(plugin, nullptr);
    int number = -1;
    QString environment;
    plugin->jobDetails(d.dlg.get(), number, environment);
    EXPECT_EQ(number, 16);
    EXPECT_EQ(environment, QStringLiteral("Program blocks"));
}

TEST_F(NandExecuteTest, ExecuteItemLaunchesEditItemShowsInstrumentOptionsCommits)
{
    loadNandApp();
    auto seq = held<QViAppSequence>(kModule, "QViAppSequence");
    {
        ModalAnswerer none(false);
        EXPECT_TRUE(seq->executeItem(QStringLiteral("Nand1"), QString(), false, nullptr));
        EXPECT_TRUE(host->waitForJobs());
        EXPECT_TRUE(none.shown.isEmpty());
    }
    EXPECT_EQ(nand()->execParamValue(QStringLiteral("InitializeSysIO")), QStringLiteral("yes"));
    const QStringList args = recorded();
    ASSERT_GE(args.size(), 2);
    EXPECT_EQ(args[args.size() - 2], QStringLiteral("arg=Nand1.xdl"));

    // Tester mode with "UseHarlund": the job goes through the console launcher.
    QVSettingsMap settings{{"InstrumentName", "NP1 [usb:1]"}, {"UseHarlund", "yes"}, {"ItemNumber", "3"}};
    host->clearCalls();
    EXPECT_TRUE(seq->executeItem(QStringLiteral("Nand1"), QString(), false, &settings));
    EXPECT_TRUE(host->waitForJobs());
    const QStringList runs = runCalls(kModule);
    ASSERT_EQ(runs.size(), 1);
    bool ok = false;
    const unsigned flags = runs[0].section(QStringLiteral("flags=0x"), 1).section(QLatin1Char(','), 0, 0).toUInt(&ok, 16);
    ASSERT_TRUE(ok) << runs[0].toStdString();
    EXPECT_EQ(flags & 0x1000000u, 0x1000000u);
    EXPECT_EQ(settings.value(QStringLiteral("NameG1")), QStringLiteral("Nand1-3"));
    EXPECT_EQ(settings.value(QStringLiteral("InitializeSysIO")), QStringLiteral("yes"));
    recorded();

    {
        ModalAnswerer shown(true);
        EXPECT_EQ(seq->editItem(QStringLiteral("Nand1"), QString(), true, nullptr), 0);
        EXPECT_EQ(shown.shown, QStringList{"AppNANDFlashProgramExecDlg:Edit Item Nand1 - Infrastructure"});
    }
    EXPECT_TRUE(host->waitForJobs());
    EXPECT_TRUE(recorded().isEmpty());
    EXPECT_EQ(nand()->execParamValue(QStringLiteral("InfraOperation")), QStringLiteral("infra"));

    QVSettingsMap options{{"InstrumentName", "NP1 [usb:1]"}, {"SeqOperation", "Verify blocks"}};
    ModalAnswerer none(false);
    EXPECT_EQ(seq->instrumentOptions(QStringLiteral("Nand1"), QString(), false, &options), 0);
    EXPECT_TRUE(none.shown.isEmpty());
    EXPECT_EQ(options.value(QStringLiteral("FlashOperation")), QStringLiteral("Verify blocks"));
    EXPECT_TRUE(options.value(QStringLiteral("CmdLine")).contains(QStringLiteral(" -xv ")));
    EXPECT_FALSE(seq->executeItem(QStringLiteral("NoSuchApp"), QString(), false, nullptr));
}

TEST_F(NandExecuteTest, NoProgramOrAQuotedImageNameStartsNothing)
{
    loadNandApp();
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    QVScriptedPrompter prompter;
    nand()->setExecParamValue(QStringLiteral("ImageLoadFileName"), QStringLiteral("/img/a\" -e.bin"));
    EXPECT_FALSE(execute(kExecNand));
    EXPECT_EQ(prompter.prompts().size(), 1);

    // An instrument without an infrastructure program: no command, no job.
    nand()->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("NPX [usb:3]"));
    EXPECT_FALSE(execute(kExecNand, true));
    EXPECT_TRUE(nand()->execParamValue(QStringLiteral("CmdLine")).isEmpty());
    EXPECT_TRUE(runCalls(kModule).isEmpty());
    EXPECT_TRUE(recorded().isEmpty());
}

} // namespace
} // namespace nand
