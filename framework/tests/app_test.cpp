// The application step sequence against the host stand-in: setting choice lists, preparation with
// scripted answers, failure reports, instrument defaults, the run/edit/options entries, the result
// display, and a run of fakeexec from end to end.
#include "appsupport.h"

#include <qvframework/qvhelpers.h>
#include <qvplatform/filesizelimit.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#ifdef QV_TEST_GUI
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

namespace {

using namespace apptest;

// Gives each test a fresh host, a temporary project folder and a scripted prompter. Tests reach
// the application under test through app and then look at what the host, the prompter and the kept
// jobs recorded.
class AppTest : public ::testing::Test {
protected:
    // The host must exist before its manager is handed to the create hook, through which the code
    // under test finds its services.
    void SetUp() override
    {
        host = std::make_unique<QVHost>();
        host->setProjectPath(dir.path());
        __QViInstallCreateHook__(host->hostManager(), &createProc);
    }
    // The hook and the job keeper are global, so they are taken off before the host goes. The
    // reference counts are read while the host still lives, and a failed EXPECT does not stop the
    // reset below.
    void TearDown() override
    {
        __QViInstallCreateHook__(nullptr, nullptr);
        keepingJobs() = nullptr;
        EXPECT_EQ(jobs.refs, 0);
        EXPECT_EQ(host->outstandingReferences(), 0);
        host.reset();
    }
    // An application record in a test configuration of its own; the configuration owns it.
    QVApplication* addApplication(const QString& id, const QVRecordScript& script = QVRecordScript())
    {
        // Allocated with new because the configuration takes it over. Tests may use the returned
        // pointer as long as the host lives.
        auto* record = new QVApplication(id);
        record->setScript(script);
        EXPECT_TRUE(host->createTestConfiguration(id));
        EXPECT_TRUE(host->addRecord(id, record));
        return record;
    }
    // From here on launched jobs are collected in jobs.jobs, where a test can look at their
    // program, flags and files. Tests that need a real run leave this out.
    void keepJobs() { keepingJobs() = &jobs; }
    QStringList viewerCalls() const
    {
        // Each call becomes one line of text, such as "QViZUR2.show(A1,false,false)", so that a
        // whole sequence can be compared as a list.
        QStringList list;
        for (const qvhost::ViewerCall& c : host->viewerCalls())
            list << c.service + QLatin1Char('.') + c.operation + QLatin1Char('(') + c.arguments.join(QLatin1Char(',')) +
                        QLatin1Char(')');
        return list;
    }
    // Counts entries equal to the whole text, not those that merely contain it.
    int countCalls(const QString& call) const { return static_cast<int>(host->calls().count(call)); }

    // QCoreApplication keeps a reference to argc and the argv pointer, so both are members and
    // stand before qapp: they are built earlier and destroyed later than it.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    TestApplication qapp{argc, argv};
    QTemporaryDir dir;
    // Created in SetUp and reset in TearDown, thus alive only while qapp exists.
    std::unique_ptr<QVHost> host;
    KeepingJobs jobs;
    TestApp app;
    QVScriptedPrompter prompter;
};

// Checks the number, the order and the exact texts of the choices. The order matters because
// callers address a choice by its index.
TEST_F(AppTest, SettingChoiceLists)
{
    EXPECT_EQ(app.settingValueCount(QStringLiteral("Mode")), 5);
    EXPECT_EQ(app.settingValueCount(QStringLiteral("Show")), 9);
    EXPECT_EQ(app.settingValueCount(QStringLiteral("ShowInfra")), 8);
    EXPECT_EQ(app.settingValueCount(QStringLiteral("Oper")), 2);
    // Setting names are case-sensitive: "mode" has no choices although "Mode" has five.
    EXPECT_EQ(app.settingValueCount(QStringLiteral("mode")), 0);
    EXPECT_EQ(app.settingValueCount(QString()), 0);
    QStringList show;
    for (int i = 0; i < 9; ++i)
        show << app.settingValueText(QStringLiteral("Show"), i);
    EXPECT_EQ(show, (QStringList{"All vectors, All nets", "All vectors, Failing nets", "Failing vectors, All nets",
                                 "Failing vectors, Failing nets", "Diagnostics", "Diagnostics on Fail", "Status",
                                 "Status and Save Results", "Visualize Failing nets"}));
    EXPECT_EQ(app.settingValueText(QStringLiteral("Mode"), 0), QStringLiteral("Automatic"));
    EXPECT_EQ(app.settingValueText(QStringLiteral("Mode"), 4), QStringLiteral("Continuous until Error"));
    EXPECT_EQ(app.settingValueText(QStringLiteral("Oper"), 1), QStringLiteral("Test Infrastructure"));
    EXPECT_EQ(app.settingValueText(QStringLiteral("ShowInfra"), 7), QStringLiteral("Status and Save Results"));
    // The first index past the end gives a null string: "ShowInfra" has eight entries, so 7 is the
    // last valid one. The same holds for a negative index and for an unknown setting.
    EXPECT_TRUE(app.settingValueText(QStringLiteral("ShowInfra"), 8).isNull());
    EXPECT_TRUE(app.settingValueText(QStringLiteral("Mode"), 5).isNull());
    EXPECT_TRUE(app.settingValueText(QStringLiteral("Show"), 9).isNull());
    EXPECT_TRUE(app.settingValueText(QStringLiteral("Show"), -1).isNull());
    EXPECT_TRUE(app.settingValueText(QStringLiteral("Other"), 0).isNull());
    // Answers false even for a setting that has a choice list.
    EXPECT_FALSE(app.hasSettingValues(QStringLiteral("Mode")));
}

// One row of the preparation tables: the state of the record, the user's answer, and what must
// have happened afterwards. Both preparation tests share it through expectPrepared.
struct PrepareCase {
    const char* name;
    QVRecordScript script;
    const char* never; // value of "InfraGenerated" / "ContentGenerated" before
    int answer;        // 0: the box is closed without an answer
    // The return value expected from the preparation; asked tells whether the question box must
    // have appeared.
    bool result;
    bool asked;
    // How often each operation must have been called on the record, in the order in which
    // expectPrepared compares them.
    int infraUpdates, appUpdates, contentGenerations, tapConUpdates, updateEvents;
    // The values of "InfraGenerated" and "ContentGenerated" after the call. "done" marks a
    // successful step; an empty text means that nothing was noted.
    const char* infraAfter;
    const char* contentAfter;
    const char* report; // caption of the failure report box, or ""
};

// Builds a record script from short keys, changing just the ones given; script({}) leaves the
// defaults, which the tables use for an up-to-date record. A key that matches no branch changes
// nothing, so a new key needs a branch here.
QVRecordScript script(std::initializer_list<std::pair<const char*, bool>> values)
{
    QVRecordScript s;
    for (const auto& [key, v] : values) {
        const QByteArray k(key);
        if (k == "status") s.statusUpToDate = v;
        else if (k == "base") s.baseUpToDate = v;
        else if (k == "contents") s.contentsUpToDate = v;
        else if (k == "tapCon") s.tapConUpToDate = v;
        else if (k == "infraOk") s.infraSucceeds = v;
        else if (k == "updateOk") s.updateSucceeds = v;
        else if (k == "contentsOk") s.contentsSucceeds = v;
        else if (k == "tapConOk") s.tapConSucceeds = v;
        else if (k == "project") s.projectApplication = v;
    }
    return s;
}

// Compares one row with the prompts and with the operations counted on the record. A failed ASSERT
// leaves this function but not the caller's loop, so the remaining rows still run.
void expectPrepared(const PrepareCase& c, QVApplication* record, bool result, const QVScriptedPrompter& prompter,
                    const char* questionCaption)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(result, c.result);
    const QList<QVPrompter::Prompt>& prompts = prompter.prompts();
    // Index of the prompt expected next. A row with a question and a report needs two prompts, the
    // report at index 1; a row with a report alone would have it at index 0.
    int next = 0;
    if (c.asked) {
        ASSERT_GE(prompts.size(), 1);
        EXPECT_EQ(prompts[0].caption, QString::fromLatin1(questionCaption));
        EXPECT_EQ(prompts[0].buttons, QVPrompter::Yes | QVPrompter::No | QVPrompter::Cancel);
        next = 1;
    }
    if (*c.report) {
        ASSERT_EQ(prompts.size(), next + 1);
        EXPECT_EQ(prompts[next].caption, QString::fromLatin1(c.report));
    } else {
        // No report is expected, so there may be no prompt beyond the question.
        EXPECT_EQ(prompts.size(), next);
    }
    EXPECT_EQ(record->operationCount(QStringLiteral("updateInfraStructureOnly")), c.infraUpdates);
    EXPECT_EQ(record->operationCount(QStringLiteral("updateApplication")), c.appUpdates);
    EXPECT_EQ(record->operationCount(QStringLiteral("generateContents")), c.contentGenerations);
    EXPECT_EQ(record->operationCount(QStringLiteral("updateTapCon")), c.tapConUpdates);
    EXPECT_EQ(record->operationCount(QStringLiteral("emitUpdateEvent")), c.updateEvents);
    EXPECT_EQ(record->execParamValue(QStringLiteral("InfraGenerated")), QString::fromLatin1(c.infraAfter));
    EXPECT_EQ(record->execParamValue(QStringLiteral("ContentGenerated")), QString::fromLatin1(c.contentAfter));
}

// Runs prepareInfraTest through each answer and each failure. A stale status leads to the
// question, unless "InfraGenerated" is "never"; Yes updates the infrastructure and then the
// TapCon.
TEST_F(AppTest, PrepareInfraTestPaths)
{
    const int Yes = QVPrompter::Yes, No = QVPrompter::No, Cancel = QVPrompter::Cancel;
    // In the "yes" row a stale status and the answer Yes give one infrastructure update, one
    // TapCon update, one update event and "done". In the "no" row the call still succeeds, yet not
    // even the stale TapCon is updated. Cancel and a closed box both give false and change
    // nothing.
    const PrepareCase cases[] = {
        {"up to date", script({}), "", 0, true, false, 0, 0, 0, 0, 0, "", "", ""},
        {"TapCon stale", script({{"tapCon", false}}), "", 0, true, false, 0, 0, 0, 1, 1, "", "", ""},
        {"TapCon update fails", script({{"tapCon", false}, {"tapConOk", false}}), "", 0, false, false, 0, 0, 0, 1, 0, "", "", ""},
        {"yes", script({{"status", false}}), "", Yes, true, true, 1, 0, 0, 1, 1, "done", "", ""},
        {"no", script({{"status", false}, {"tapCon", false}}), "", No, true, true, 0, 0, 0, 0, 0, "", "", ""},
        {"cancel", script({{"status", false}}), "", Cancel, false, true, 0, 0, 0, 0, 0, "", "", ""},
        {"closed", script({{"status", false}}), "", 0, false, true, 0, 0, 0, 0, 0, "", "", ""},
        {"never", script({{"status", false}}), "never", 0, true, false, 1, 0, 0, 1, 1, "done", "", ""},
        {"generation fails", script({{"status", false}, {"infraOk", false}}), "", Yes, false, true, 1, 0, 0, 1, 1, "", "",
         "Infrastructure Generation"},
    };
    for (const PrepareCase& c : cases) {
        prompter.clear();
        // A new record for each row, so that counts and settings start from nothing. It is handed
        // over directly and needs no entry in the host.
        QVApplication record(QStringLiteral("A1"));
        record.setScript(c.script);
        // "never" stands for an earlier choice not to be asked again: the update then runs without
        // a question and the value becomes "done".
        if (*c.never)
            record.setExecParamValue(QStringLiteral("InfraGenerated"), QString::fromLatin1(c.never));
        // With answer 0 nothing is scripted, and the box counts as closed without an answer.
        if (c.answer)
            prompter.answerButton(c.answer);
        const bool result = app.prepareInfraTest(&record);
        expectPrepared(c, &record, result, prompter, "Infrastructure Test Execution");
        if (c.asked) {
            EXPECT_EQ(prompter.prompts()[0].text, QStringLiteral("Application 'A1': Infrastructure is modified, apply changes?"));
        }
    }
    prompter.clear();
    QVApplication project(QStringLiteral("P"));
    // For a project application the question begins with "Project:" instead of naming the record,
    // so "P" must not appear in it.
    project.setScript(script({{"status", false}, {"project", true}}));
    prompter.answerButton(QVPrompter::Cancel);
    EXPECT_FALSE(app.prepareInfraTest(&project));
    EXPECT_EQ(prompter.texts(), QStringList{"Project: Infrastructure is modified, apply changes?"});
}

// The same table for prepareApplication, which has more steps: update of the application,
// generation of the contents, then the TapCon. "ContentGenerated" is the setting that can hold
// "never" here.
TEST_F(AppTest, PrepareApplicationPaths)
{
    const int Yes = QVPrompter::Yes, No = QVPrompter::No, Cancel = QVPrompter::Cancel;
    // Stale contents alone need no application update, so that count is 0 while the contents are
    // generated once. When the update fails, the contents are not generated, but the TapCon update
    // and the event still take place. When only the contents fail, "InfraGenerated" is "done" and
    // "ContentGenerated" stays empty.
    const PrepareCase cases[] = {
        {"up to date", script({}), "", 0, true, false, 0, 0, 0, 0, 0, "", "", ""},
        {"contents stale", script({{"contents", false}}), "", Yes, true, true, 0, 0, 1, 1, 1, "done", "done", ""},
        {"all stale", script({{"status", false}, {"base", false}, {"contents", false}}), "", Yes, true, true, 0, 1, 1, 1, 1,
         "done", "done", ""},
        {"update fails", script({{"status", false}, {"contents", false}, {"updateOk", false}}), "", Yes, false, true, 0, 1, 0,
         1, 1, "", "", "Infrastructure Generation"},
        // The contents still count as up to date, but a failed analysis is no success.
        {"analysis fails", script({{"base", false}, {"updateOk", false}}), "", Yes, false, true, 0, 1, 0, 1, 1, "done", "",
         "Device\\Net Analysis"},
        {"contents fail", script({{"contents", false}, {"contentsOk", false}}), "", Yes, false, true, 0, 0, 1, 1, 1, "done",
         "", "Application Generation"},
        {"never", script({{"contents", false}}), "never", 0, true, false, 0, 0, 1, 1, 1, "done", "done", ""},
        {"no", script({{"contents", false}, {"tapCon", false}}), "", No, true, true, 0, 0, 0, 0, 0, "", "", ""},
        {"cancel", script({{"contents", false}}), "", Cancel, false, true, 0, 0, 0, 0, 0, "", "", ""},
    };
    for (const PrepareCase& c : cases) {
        prompter.clear();
        QVApplication record(QStringLiteral("A1"));
        record.setScript(c.script);
        // Set on "ContentGenerated" here, where the infrastructure test sets "InfraGenerated".
        if (*c.never)
            record.setExecParamValue(QStringLiteral("ContentGenerated"), QString::fromLatin1(c.never));
        if (c.answer)
            prompter.answerButton(c.answer);
        const bool result = app.prepareApplication(&record);
        expectPrepared(c, &record, result, prompter, "Application Execution");
        if (c.asked) {
            EXPECT_EQ(prompter.prompts()[0].text, QStringLiteral("Application 'A1': Application is modified, apply changes?"));
        }
    }
    prompter.clear();
    QVApplication project(QStringLiteral("P"));
    project.setScript(script({{"contents", false}, {"project", true}}));
    prompter.answerButton(QVPrompter::No);
    // No means to go on with the outdated state, so the preparation reports success.
    EXPECT_TRUE(app.prepareApplication(&project));
    EXPECT_EQ(prompter.texts(), QStringList{"Project: Application is modified, apply changes?"});

    QVApplication stale(QStringLiteral("T"));
    stale.setScript(script({{"tapCon", false}, {"tapConOk", false}}));
    // Called on its own, this answers true even though the update was tried and failed. In
    // prepareInfraTest the same failure makes the whole preparation fail, as the row "TapCon
    // update fails" shows.
    EXPECT_TRUE(app.ensureTapConUpToDate(&stale));
    EXPECT_EQ(stale.operationCount(QStringLiteral("updateTapCon")), 1);
}

// Takes each of the four report functions through the three report modes. Mode 0 shows a box and
// returns -1, mode 1 writes to the log page "Output" and returns 0, and mode 2 does neither and
// returns 1.
TEST_F(AppTest, FailureReportsInEachMode)
{
    QVApplication record(QStringLiteral("A1"));
    QVApplication project(QStringLiteral("P"));
    project.setScript(script({{"project", true}}));
    using Report = int (QVApp::*)(QViApplication*);
    // Pointers to the member functions let one loop check all four; each row holds the box title
    // and the texts for a project and for an ordinary application.
    const struct {
        Report op;
        const char* title;
        const char* projectText;
        const char* text;
    } reports[] = {
        {&QVApp::reportInfraGenerationFailed, "Infrastructure Generation", "Project: Infrastructure generation failed",
         "Application 'A1': Infrastructure generation failed"},
        {&QVApp::reportAnalysisFailed, "Device\\Net Analysis", "Project: Device\\Net analysis failed",
         "Application 'A1': Device\\Net analysis failed"},
        {&QVApp::reportGenerationFailed, "Application Generation", "Project: Project generation failed",
         "Application 'A1': Application generation failed"},
        {&QVApp::reportEditorFailed, "Editor", "Project: Cannot open editor", "Application 'A1': Cannot open editor"},
    };
    // A log line is a time such as 12:34:56, a colon, a blank and the message in bold. The group
    // captures the message without its tags, so the test does not depend on the clock.
    const QRegularExpression logLine(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: <b>(.*)</b>$"));
    for (const auto& r : reports) {
        SCOPED_TRACE(r.title);
        prompter.clear();
        app.reportMode = 0;
        EXPECT_EQ((app.*r.op)(&record), -1);
        EXPECT_EQ((app.*r.op)(&project), -1);
        ASSERT_EQ(prompter.prompts().size(), 2);
        EXPECT_EQ(prompter.prompts()[0].icon, QVPrompter::Information);
        // The title is the same for a project; only the text differs.
        EXPECT_EQ(prompter.captions(), (QStringList{r.title, r.title}));
        EXPECT_EQ(prompter.texts(), (QStringList{r.text, r.projectText}));

        prompter.clear();
        app.reportMode = 1;
        EXPECT_EQ((app.*r.op)(&record), 0);
        EXPECT_TRUE(prompter.prompts().isEmpty());
        const QStringList output = host->logPage(QStringLiteral("Output"));
        ASSERT_FALSE(output.isEmpty());
        // The page keeps the lines of earlier rows, so the last line is the one this call wrote.
        const QRegularExpressionMatch m = logLine.match(output.last());
        ASSERT_TRUE(m.hasMatch()) << output.last().toStdString();
        EXPECT_EQ(m.captured(1), QString::fromLatin1(r.text));

        app.reportMode = 2;
        // Counted before the call to show that mode 2 adds no line.
        const qsizetype lines = host->logPage(QStringLiteral("Output")).size();
        EXPECT_EQ((app.*r.op)(&record), 1);
        EXPECT_TRUE(prompter.prompts().isEmpty());
        EXPECT_EQ(host->logPage(QStringLiteral("Output")).size(), lines);
    }
}

// Copies the instrument settings in both directions and checks which names are carried, how
// missing values are treated and what happens without the main service.
TEST_F(AppTest, InstrumentDefaultsBetweenHostAndRecord)
{
    host->setSetting(QStringLiteral("VerboseLevel"), QStringLiteral("2"));
    host->setSetting(QStringLiteral("Mode"), QStringLiteral("Automatic"));
    host->setSetting(QStringLiteral("TapInfo1.Reserved"), QStringLiteral("r1"));
    host->setSetting(QStringLiteral("TapInfo3.Reserved"), QStringLiteral("r3"));
    QVApplication record(QStringLiteral("A1"));
    EXPECT_TRUE(app.instrumentDefaultsToRecord(&record));
    // The whole map is compared, so an extra setting would fail too. Settings the host does not
    // have arrive as empty texts, but the missing "Reserved" values of TAPs 2 and 4 are left out.
    // The instrument name becomes "Preferred", although the host had none set.
    EXPECT_EQ(record.execParams(), (QMap<QString, QString>{{"InstrumentName", "Preferred"},
                                                           {"VerboseLevel", "2"},
                                                           {"Gang", ""},
                                                           {"Mode", "Automatic"},
                                                           {"Show", ""},
                                                           {"UseDefaultsCtrl", ""},
                                                           {"UseDefaultsVora", ""},
                                                           {"UseDefaultsPod", ""},
                                                           {"UseDefaultsTap", ""},
                                                           {"TapInfo1.Reserved", "r1"},
                                                           {"TapInfo3.Reserved", "r3"}}));
    // A null record is accepted and counts as success.
    EXPECT_TRUE(app.instrumentDefaultsToRecord(nullptr));

    // Record to host: nothing without an instrument name, everything (empty values too) with one.
    QVApplication unnamed(QStringLiteral("U"));
    unnamed.setExecParamValue(QStringLiteral("Mode"), QStringLiteral("Continuous"));
    host->clearCalls();
    // Success is reported although nothing was copied; the two checks below show that the host was
    // not written to and kept its "Mode".
    EXPECT_TRUE(app.instrumentDefaultsToHost(&unnamed));
    EXPECT_FALSE(host->calls().join('\n').contains(QStringLiteral("setValue")));
    EXPECT_EQ(host->setting(QStringLiteral("Mode")), QStringLiteral("Automatic"));

    record.setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1"));
    record.setExecParamValue(QStringLiteral("Mode"), QStringLiteral("Continuous"));
    // Clears the record of calls so that the count below covers this one copy.
    host->clearCalls();
    EXPECT_TRUE(app.instrumentDefaultsToHost(&record));
    EXPECT_EQ(host->setting(QStringLiteral("InstrumentName")), QStringLiteral("QV1"));
    EXPECT_EQ(host->setting(QStringLiteral("Mode")), QStringLiteral("Continuous"));
    const QStringList calls = host->calls();
    // Thirteen writes: the instrument name, the eight settings from "VerboseLevel" to
    // "UseDefaultsTap", and "Reserved" for each of the four TAPs.
    EXPECT_EQ(calls.filter(QStringLiteral("QViMain::setValue(")).size(), 1 + 8 + 4);
    // In this direction a value missing in the record is written as an empty text and so replaces
    // what the host had.
    EXPECT_TRUE(calls.contains(QStringLiteral("test: QViMain::setValue(TapInfo4.Reserved,)")));

    // Without the main service the copy still answers true but leaves the record as it was,
    // without even the "Preferred" name.
    host->refuseService(QStringLiteral("QViMain"));
    EXPECT_TRUE(app.instrumentDefaultsToRecord(&unnamed));
    EXPECT_EQ(unnamed.execParamValue(QStringLiteral("InstrumentName")), QString());
}

// Just the lower-case "no" switches the dialog off. A missing setting, "No" with a capital and an
// unreachable main service all leave it on.
TEST_F(AppTest, ShowExecDialogOnlyForAnExactNo)
{
    EXPECT_TRUE(app.showExecDialog());
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("No"));
    EXPECT_TRUE(app.showExecDialog());
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    EXPECT_FALSE(app.showExecDialog());
    host->refuseService(QStringLiteral("QViMain"));
    EXPECT_TRUE(app.showExecDialog());
}

// Follows one execution from the empty record to the launched job: the defaults are filled in, the
// dialog is set up and saved without being shown, and the job gets its data from the dialog and
// the record.
TEST_F(AppTest, ExecuteItemFillsTheDialogSavesAndLaunches)
{
    keepJobs();
    host->setSetting(QStringLiteral("Mode"), QStringLiteral("Automatic"));
    host->setSetting(QStringLiteral("Show"), QStringLiteral("Status"));
    host->setPreferredInstrument(QStringLiteral("QV1"));
    // No instrument name is set, which makes executeItem fetch the host defaults first.
    QVApplication* record = addApplication(QStringLiteral("A1"));
    ASSERT_TRUE(app.executeItem(QStringLiteral("A1"), QStringLiteral("ignored"), false, nullptr));
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_NE(app.lastInstrument, nullptr);
    // The exact order matters: names and files are set before the command line is built,
    // "InitializeSysIO" is set before save, and the dialog is deleted at the end. No "exec"
    // appears, so the dialog was not shown.
    EXPECT_EQ(app.dialogLog.calls,
              (QStringList{"setProjectPath(" + dir.path() + ")", "setTestConfigId(A1)", "setApplicationId(A1)",
                           "setApplicationName(A1)", "setSenthikFile(A1.sent)", "setGenFile(A1.gen)", "updateIOPinsPage",
                           "updateCommandLine", "updateIOPinsPage", "setCaption", "setExecParam(InitializeSysIO,yes)",
                           "save", "deleted"}));
    EXPECT_EQ(app.dialogLog.caption, QStringLiteral("Execute Item A1 - Application"));
    // The record had no instrument: host defaults, then the preferred instrument by name.
    EXPECT_EQ(record->execParamValue(QStringLiteral("InstrumentName")), QStringLiteral("QV1"));
    EXPECT_EQ(record->execParamValue(QStringLiteral("InitializeSysIO")), QStringLiteral("yes"));
    // Not just the record has the name now: saving carried it over to the host as well.
    EXPECT_EQ(host->setting(QStringLiteral("InstrumentName")), QStringLiteral("QV1"));
    // Stops the test here if nothing was launched, since the next line reads the first job.
    ASSERT_EQ(jobs.jobs.size(), 1u);
    const QVmJob* job = jobs.jobs[0].get();
    EXPECT_EQ(job->program, QStringLiteral("/bin/prog"));
    EXPECT_EQ(job->arguments, QStringList{"-M2"});
    EXPECT_EQ(job->flags, 0x2004u); // not in tester mode: "InitializeSysIO" does not count
    EXPECT_EQ(job->environment, QString());
    // The expected names are asked from the record itself, so the test does not fix how they are
    // formed.
    EXPECT_EQ(job->execErrorFile, record->getExecErrFileName(true));
    EXPECT_EQ(job->errorFile, record->getErrFileName(true));
    EXPECT_EQ(job->mode, QStringLiteral("Automatic"));
    EXPECT_EQ(job->show, QStringLiteral("Status"));
    EXPECT_FALSE(job->infrastructure);
}

// Passes a settings map, which is what puts the dialog in tester mode, and asks for the
// infrastructure instead of the application.
TEST_F(AppTest, ExecuteItemForTheInfrastructureInTesterMode)
{
    keepJobs();
    QVApplication* record = addApplication(QStringLiteral("A1"), script({{"status", false}}));
    // With a stale status this runs the update without a question, so no answer has to be
    // scripted.
    record->setExecParamValue(QStringLiteral("InfraGenerated"), QStringLiteral("never"));
    record->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1"));
    // The record has no "Show", so the "Diagnostics" checked on the job below must come from this
    // map.
    QVSettingsMap settings{{"Show", "Diagnostics"}};
    ASSERT_TRUE(app.executeItem(QStringLiteral("A1"), QString(), true, &settings));
    EXPECT_EQ(record->operationCount(QStringLiteral("updateInfraStructureOnly")), 1);
    EXPECT_TRUE(app.lastInfrastructure);
    EXPECT_TRUE(app.dialogLog.testerMode);
    EXPECT_TRUE(app.dialogLog.calls.contains(QStringLiteral("setSenthikFile(infra)")));
    EXPECT_EQ(app.dialogLog.caption, QStringLiteral("Execute Item A1 - Infrastructure"));
    // In tester mode the dialog writes the map, never the record.
    EXPECT_EQ(settings.value(QStringLiteral("InitializeSysIO")), QStringLiteral("yes"));
    EXPECT_EQ(record->execParamValue(QStringLiteral("InitializeSysIO")), QString());
    ASSERT_EQ(jobs.jobs.size(), 1u);
    // An infrastructure run gets its own error file, not the application's.
    EXPECT_EQ(jobs.jobs[0]->errorFile, record->getInfraErrFileName(true));
    // Contains the 0x2004 of the ordinary run above plus 0x58000.
    EXPECT_EQ(jobs.jobs[0]->flags, 0x5A004u);
    EXPECT_EQ(jobs.jobs[0]->environment, QStringLiteral("VoraTaps=0"));
    EXPECT_EQ(jobs.jobs[0]->show, QStringLiteral("Diagnostics"));
    EXPECT_TRUE(jobs.jobs[0]->infrastructure);
}

// Makes the steps of executeItem fail one after the other, in the order in which they are reached,
// and checks which failures show a message and which stay silent.
TEST_F(AppTest, ExecuteItemFailures)
{
    keepJobs();
    QVApplication* record = addApplication(QStringLiteral("A1"));
    const char* const databaseText = "ExecuteItem(): CreateInterface Failed for QViDatabase";

    // Each refusal is lifted before the next case, so that every call fails at exactly one lookup.
    host->refuseService(QStringLiteral("QViDatabase"));
    EXPECT_FALSE(app.executeItem(QStringLiteral("A1"), QString(), false, nullptr));
    host->refuseService(QStringLiteral("QViDatabase"), false);
    // All services are available here, but no record has this name; the message therefore names
    // QViApplication.
    EXPECT_FALSE(app.executeItem(QStringLiteral("Nobody"), QString(), false, nullptr));
    host->refuseService(QStringLiteral("QViInstrument"));
    EXPECT_FALSE(app.executeItem(QStringLiteral("A1"), QString(), false, nullptr));
    host->refuseService(QStringLiteral("QViInstrument"), false);
    EXPECT_EQ(prompter.captions(), (QStringList{"Execute", "Execute", "Execute"}));
    EXPECT_EQ(prompter.texts(), (QStringList{databaseText, "ExecuteItem(): CreateInterface Failed for QViApplication",
                                             "ExecuteItem(): CreateInterface Failed for QViInstrument"}));
    // Each of the three failures comes before a dialog is made.
    EXPECT_EQ(app.dialogsMade, 0);

    // The user cancels the preparation: no dialog, no message.
    prompter.clear();
    record->setScript(script({{"contents", false}}));
    prompter.answerButton(QVPrompter::Cancel);
    EXPECT_FALSE(app.executeItem(QStringLiteral("A1"), QString(), false, nullptr));
    // One prompt, and that is the question itself; cancelling adds no failure message.
    EXPECT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(app.dialogsMade, 0);
    // Back to an up-to-date record, so that the following cases are not stopped by the question.
    record->setScript(QVRecordScript());

    // The plug-in makes no dialog.
    prompter.clear();
    app.makeDialog = false;
    EXPECT_FALSE(app.executeItem(QStringLiteral("A1"), QString(), false, nullptr));
    // A missing dialog gives false without any message.
    EXPECT_TRUE(prompter.prompts().isEmpty());
    app.makeDialog = true;

    // No job service: the launch message, no job; the dialog is still deleted.
    keepingJobs() = nullptr;
    host->refuseService(QStringLiteral("QViMainJob"));
    // A fresh log, so that its last entry surely belongs to this call.
    app.dialogLog = DialogLog();
    // The result is true although no job started: a failed launch is reported by its own message
    // and not by the return value.
    EXPECT_TRUE(app.executeItem(QStringLiteral("A1"), QString(), false, nullptr));
    EXPECT_EQ(prompter.texts(), QStringList{"Launch(): CreateInterface Failed for QViMainJob"});
    EXPECT_EQ(app.dialogLog.calls.last(), QStringLiteral("deleted"));
    EXPECT_TRUE(jobs.jobs.empty());
    EXPECT_EQ(host->activeJobs(), 0);
}

// Editing shows the dialog but launches nothing. The first call is rejected and the second
// accepted; only the accepted one passes the instrument settings on to the host.
TEST_F(AppTest, EditItemRunsTheDialogAndKeepsAcceptedSettings)
{
    keepJobs();
    QVApplication* record = addApplication(QStringLiteral("A1"), script({{"status", false}}));
    record->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV2"));
    EXPECT_EQ(app.editItem(QStringLiteral("A1"), QString(), true, nullptr), 0);
    EXPECT_EQ(app.dialogLog.caption, QStringLiteral("Edit Item A1 - Infrastructure"));
    // Here the dialog is really run. Unlike an execution, editItem neither calls save itself nor
    // sets "InitializeSysIO".
    EXPECT_TRUE(app.dialogLog.calls.contains(QStringLiteral("exec")));
    EXPECT_FALSE(app.dialogLog.calls.contains(QStringLiteral("save")));
    EXPECT_FALSE(app.dialogLog.calls.join(' ').contains(QStringLiteral("InitializeSysIO")));
    EXPECT_EQ(host->setting(QStringLiteral("InstrumentName")), QString()); // rejected
    EXPECT_EQ(record->operationCount(QStringLiteral("updateInfraStructureOnly")), 0); // no preparation
    // Makes the dialog's exec answer "accepted" from here on.
    app.execResult = 1;
    app.dialogLog = DialogLog();
    EXPECT_EQ(app.editItem(QStringLiteral("A1"), QString(), false, nullptr), 0);
    EXPECT_EQ(app.dialogLog.caption, QStringLiteral("Edit Item A1 - Application"));
    // The name comes from the record, where it was set at the start of the test.
    EXPECT_EQ(host->setting(QStringLiteral("InstrumentName")), QStringLiteral("QV2"));
    EXPECT_TRUE(jobs.jobs.empty());
    EXPECT_TRUE(prompter.prompts().isEmpty());

    host->refuseService(QStringLiteral("QViDatabase"));
    // In contrast to executeItem, a missing database gives no message, and the result is 0 as in
    // the other cases.
    EXPECT_EQ(app.editItem(QStringLiteral("A1"), QString(), false, nullptr), 0);
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

// The contents are stale on purpose: a preparation would show a question, and none may appear. The
// dialog is made, updated, saved and deleted without a caption and without being run.
TEST_F(AppTest, InstrumentOptionsCommitsWithoutShowing)
{
    keepJobs();
    addApplication(QStringLiteral("A1"), script({{"contents", false}}));
    EXPECT_EQ(app.instrumentOptions(QStringLiteral("A1"), QString(), false, nullptr), 0);
    EXPECT_EQ(app.dialogLog.calls,
              (QStringList{"updateIOPinsPage", "updateCommandLine", "updateIOPinsPage", "save", "deleted"}));
    EXPECT_TRUE(app.dialogLog.caption.isEmpty());
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_TRUE(jobs.jobs.empty());
}

// Checks where the dialog keeps a setting: in the record when no map is given, otherwise in the
// map, with the record as fallback for reading. Each dialog lives in its own block, so it is gone
// before the next part begins.
TEST_F(AppTest, DialogBaseKeepsSettingsInTheMapOrTheRecord)
{
    host->setPreferredInstrument(QStringLiteral("QV1"));
    QVApplication record(QStringLiteral("A1"));
    record.setExecParamValue(QStringLiteral("Mode"), QStringLiteral("Automatic"));
    {
        TestDlg dialog(&record, nullptr, nullptr);
        EXPECT_FALSE(dialog.testerMode());
        EXPECT_NE(dialog.instrument, nullptr); // held for the dialog's life
        // The name in brackets is for display and is cut off when stored. Reading turns
        // "Preferred" into the name of the preferred instrument, so the stored text and the answer
        // differ on purpose.
        dialog.setExecParam(QStringLiteral("InstrumentName"), QStringLiteral("Preferred [QV1]"));
        EXPECT_EQ(record.execParamValue(QStringLiteral("InstrumentName")), QStringLiteral("Preferred"));
        EXPECT_EQ(dialog.execParam(QStringLiteral("InstrumentName")), QStringLiteral("QV1"));
        dialog.setExecParam(QString(), QStringLiteral("x"));
        EXPECT_EQ(dialog.execParam(QString()), QString());
        EXPECT_EQ(QVAppDlg::fileNameForKind(QStringLiteral("a b.gen"), 7), QStringLiteral("a b.gen"));
    }
    QVSettingsMap map{{"Show", "Status"}};
    {
        TestDlg dialog(&record, &map, nullptr);
        EXPECT_TRUE(dialog.testerMode());
        // Written to the map alone; the record keeps its "Automatic".
        dialog.setExecParam(QStringLiteral("Mode"), QStringLiteral("Continuous"));
        EXPECT_EQ(map.value(QStringLiteral("Mode")), QStringLiteral("Continuous"));
        EXPECT_EQ(record.execParamValue(QStringLiteral("Mode")), QStringLiteral("Automatic"));
        EXPECT_EQ(dialog.execParam(QStringLiteral("Show")), QStringLiteral("Status"));
        record.setExecParamValue(QStringLiteral("Gang"), QStringLiteral("2"));
        EXPECT_EQ(dialog.execParam(QStringLiteral("Gang")), QStringLiteral("2")); // not in the map: the record
        // The record holds "2" for this name at this point; the value set through the dialog takes
        // precedence when read back.
        dialog.setValue(QStringLiteral("Gang"), QStringLiteral("4"));
        EXPECT_EQ(dialog.value(QStringLiteral("Gang")), QStringLiteral("4"));
    }
    host->refuseService(QStringLiteral("QViInstrumentManip"));
    TestDlg dialog(&record, nullptr, nullptr);
    // Without the service that knows the preferred instrument, the stored word is returned
    // unresolved.
    EXPECT_EQ(dialog.execParam(QStringLiteral("InstrumentName")), QStringLiteral("Preferred"));
}

// ---- results ----

struct ResultCase {
    const char* show;
    int status;
    bool tester;
    bool infrastructure;
    // Set on the job as resultViewSuppressed.
    bool suppressed;
    bool result;
    QStringList calls;
};

// Checks which viewer each "Show" setting leads to, depending on the exit status, tester mode and
// whether the run was for the infrastructure.
TEST_F(AppTest, ShowResultsRoutingTable)
{
    const QString A = QStringLiteral("A1");
    // In show(A1,x,y) the first flag stands for failing nets and the second for failing vectors:
    // "All vectors, Failing nets" gives true,false. Suppression stops the application view but not
    // the infrastructure view. "Diagnostics on Fail" and "Visualize Failing nets" do nothing at
    // status 0. An empty call list can still go with true; "Report" and an unknown setting give
    // false.
    const ResultCase cases[] = {
        {"All vectors, All nets", 0, false, false, false, true, {"QViZUR2.show(A1,false,false)"}},
        {"All vectors, Failing nets", 1, false, false, false, true, {"QViZUR2.show(A1,true,false)"}},
        {"Failing vectors, All nets", 0, false, false, false, true, {"QViZUR2.show(A1,false,true)"}},
        {"Failing vectors, Failing nets", 0, true, false, false, true, {"QViZUR2.showTester(A1,true,true)"}},
        {"Failing vectors, Failing nets", 0, false, false, true, true, {}},
        {"All vectors, All nets", 0, false, true, true, true, {"QViZUR2.showInfrastructure(A1)"}},
        {"Failing vectors, All nets", 1, true, true, false, true, {"QViZUR2.showInfrastructureTester(A1)"}},
        {"Visualize Failing nets", 1, false, false, false, true, {"QViZUR2.visualize(A1,true)"}},
        {"Visualize Failing nets", 1, true, false, false, true, {"QViZUR2.visualize(A1,false)"}},
        {"Visualize Failing nets", 0, false, false, false, true, {}},
        {"Diagnostics on Fail", 1, false, false, false, true,
         {"QViBSD.open(A1,0)", "QViMainViewEx.openViewer(2,DiagViewer,Application,A1,)", "QViBSD.close()"}},
        {"Diagnostics on Fail", 0, false, false, false, true, {}},
        {"Diagnostics", 0, false, true, false, true,
         {"QViBSDI.open(A1,0)", "QViMainViewEx.openViewer(2,DiagInfraViewer,Application,A1,)", "QViBSDI.close()"}},
        {"Diagnostics", 2, true, false, false, true, {"QViBSD.openTester(A1)", "QViBSD.close()"}},
        {"Status", 1, false, false, false, true, {}},
        {"Status and Save Results", 0, false, false, false, true, {}},
        {"Report", 0, false, false, false, false, {}},
        {"Something else", 0, false, false, false, false, {}},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(std::string(c.show) + " status " + std::to_string(c.status) + (c.tester ? " tester" : "") +
                     (c.infrastructure ? " infra" : ""));
        // The host's list grows from row to row, so only the calls after this point belong to the
        // current one.
        const qsizetype before = host->viewerCalls().size();
        // The job is never started; showResults needs just its data. The flags 0x1A004 make it a
        // tester-mode job and 0x2004 an ordinary one.
        QVmJob job(QStringLiteral("p"), {}, dir.path(), QString(), A, QString(), A, c.infrastructure, QString(), QString(),
                   c.tester ? 0x1A004u : 0x2004u, 0, QString(), QString(), QString::fromLatin1(c.show));
        job.resultViewSuppressed = c.suppressed;
        EXPECT_EQ(app.showResults(&job, c.status), c.result);
        EXPECT_EQ(viewerCalls().mid(before), c.calls);
        // Checked for each row, so that a service which is not released is pinned to the setting
        // that caused it.
        EXPECT_EQ(host->outstandingReferences(), 0);
    }
}

// Covers a job without a "Show" of its own and then takes away one service after another. Whether
// a missing service makes the result false depends on the kind of display.
TEST_F(AppTest, ShowResultsFallsBackToTheRecordsShowAndSwallowsMissingServices)
{
    QVApplication* record = addApplication(QStringLiteral("A1"));
    record->setExecParamValue(QStringLiteral("Show"), QStringLiteral("Failing vectors, All nets"));
    QVmJob job(QStringLiteral("p"), {}, dir.path(), QString(), QStringLiteral("A1"), QString(), QStringLiteral("A1"), false,
               QString(), QString(), 0x2004, 0, QString(), QString(), QString());
    // The job's own text is empty, so the setting is taken from the record "A1" in the host.
    EXPECT_TRUE(app.showResults(&job, 0));
    EXPECT_EQ(viewerCalls(), QStringList{"QViZUR2.show(A1,false,true)"});

    host->refuseService(QStringLiteral("QViZUR2"));
    // A missing vector and net viewer is a failure, while missing diagnostics, checked next, still
    // count as success.
    EXPECT_FALSE(app.showResults(&job, 0));
    host->refuseService(QStringLiteral("QViBSD"));
    job.show = QStringLiteral("Diagnostics");
    EXPECT_TRUE(app.showResults(&job, 1));
    host->setDiagnosticsUnavailable(true);
    host->refuseService(QStringLiteral("QViBSD"), false);
    host->refuseService(QStringLiteral("QViMainViewEx"));
    EXPECT_TRUE(app.showResults(&job, 1)); // open answers 0: no viewer
    // Not just unopened: the viewer service is not even looked up when the diagnostics cannot be
    // opened.
    EXPECT_EQ(countCalls(QStringLiteral("test: lookup QViMainViewEx")), 0);
    host->refuseService(QStringLiteral("QViDatabase"));
    job.show.clear();
    // With no "Show" in the job and no database to find the record, there is no setting to go by,
    // and the answer is false.
    EXPECT_FALSE(app.showResults(&job, 0));
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

// Answers "<missing>" when the file cannot be opened, so a comparison can tell a missing file from
// an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces the whole content. The file is closed when f goes out of scope, so the data is there
// for the next reader.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// showResults copies the job's execution error file over its error file. The cases check that the
// copy is exact and that an existing file is never lost when the copy cannot be made.
TEST_F(AppTest, ShowResultsCopiesTheExecutionErrorFile)
{
    const QString execErr = dir.filePath(QStringLiteral("exec.err"));
    const QString err = dir.filePath(QStringLiteral("error.err"));
    // The length is given because the data contains a zero byte, at which a plain string would
    // end: 01, 00, FF and the three letters make six bytes.
    writeFile(execErr, QByteArray("\x01\x00\xFFnew", 6));
    // Longer than the new content, so a copy that did not cut the old file would leave a visible
    // rest.
    writeFile(err, "an older and longer error file");
    // Runs one copy with the given source and target. "Status" opens no viewer, and the result is
    // true whether or not the copy took place.
    auto run = [&](const QString& from, const QString& to) {
        QVmJob job(QStringLiteral("p"), {}, dir.path(), QString(), QString(), QString(), QStringLiteral("A1"), false, from,
                   to, 0x2004, 0, QString(), QString(), QStringLiteral("Status"));
        EXPECT_TRUE(app.showResults(&job, 0));
    };
    run(execErr, err);
    EXPECT_EQ(readFile(err), QByteArray("\x01\x00\xFFnew", 6));

    // One file under two names is left alone (truncating the target would empty the source).
    const QString sameFile = dir.path() + QStringLiteral("/./exec.err");
    run(execErr, sameFile);
    EXPECT_EQ(readFile(execErr), QByteArray("\x01\x00\xFFnew", 6));

    // No source: the target stays. It is what the run wrote itself (a program that writes the
    // application's error file, not an execution error file); an earlier run's copy was removed
    // when the job was launched.
    writeFile(err, "kept");
    run(dir.filePath(QStringLiteral("missing.err")), err);
    EXPECT_EQ(readFile(err), QByteArray("kept"));
    // A target that cannot be opened: nothing happens.
    run(execErr, dir.filePath(QStringLiteral("no/such/folder/error.err")));
    EXPECT_EQ(readFile(execErr), QByteArray("\x01\x00\xFFnew", 6));
    // A copy that the disk cuts short (a file-size limit) leaves the earlier error file whole.
    writeFile(execErr, QByteArray(4096, 'x'));
    {
        // The source has 4096 bytes and the limit is 1024, so the copy cannot be completed. The
        // block ends the limit before the files are read again.
        const qvp::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.set());
        run(execErr, err);
    }
    // Still the four letters written earlier, neither empty nor the first part of the new data.
    EXPECT_EQ(readFile(err), QByteArray("kept"));
}

#ifdef QV_TEST_GUI
// Takes the place of the desktop's file opener and notes the addresses it is given. Because of
// Q_OBJECT in a source file, the generated app_test.moc has to be included at the end.
class Opener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Found by its name at run time, since setUrlHandler is given the text "open".
    void open(const QUrl& url) { urls << url; }
};

// With "Report" the file error.html of the job's working folder is opened, but only if it exists
// and the job is not in tester mode. The result is false in each of these cases, so the test
// judges by the opened addresses.
TEST_F(AppTest, ReportOpensErrorHtmlOfTheWorkingFolder)
{
    Opener opener;
    // Sends file addresses to the opener, so that no real browser is started by the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    auto run = [&](unsigned flags) {
        QVmJob job(QStringLiteral("p"), {}, dir.path(), QString(), QString(), QString(), QStringLiteral("A1"), false,
                   QString(), QString(), flags, 0, QString(), QString(), QStringLiteral("Report"));
        return app.showResults(&job, 0);
    };
    EXPECT_FALSE(run(0x2004)); // no report yet: nothing opened
    EXPECT_TRUE(opener.urls.isEmpty());
    writeFile(dir.filePath(QStringLiteral("error.html")), "<html/>");
    EXPECT_FALSE(run(0x2004)); // false even though the report was opened
    ASSERT_EQ(opener.urls.size(), 1);
    EXPECT_EQ(opener.urls[0], QUrl::fromLocalFile(dir.filePath(QStringLiteral("error.html"))));
    EXPECT_FALSE(run(0x1A004)); // never in tester mode
    // Still the one address from before: the report exists now, but the tester-mode run did not
    // open it.
    EXPECT_EQ(opener.urls.size(), 1);
    // opener is a local object, so the handler must not outlive this test.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}
#endif

// ---- end to end ----

TEST_F(AppTest, ExecuteItemRunsFakeexecThroughTheHostJobService)
{
    // The program sits in a folder whose name has blanks; the command text quotes it.
    const QString tools = dir.filePath(QStringLiteral("my tools"));
    ASSERT_TRUE(QDir().mkpath(tools));
    const QString program = tools + QStringLiteral("/fake exec");
    // A link to the real program, under a name with a blank of its own, so both the folder and the
    // file name need quoting.
    ASSERT_TRUE(QFile::link(QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"), program));
    const QString script = dir.filePath(QStringLiteral("script.txt"));
    // Tells the program what to do: one line on each output stream, then its arguments, then the
    // exit status.
    writeFile(script, "stdout hello\nstderr careful\nargs\nstatus 1 taps 1+3\n");
    const QString recordFile = dir.filePath(QStringLiteral("record.txt"));
    // Set before the launch, because the program inherits the environment it finds at its start.
    // Both variables are removed again below so that later tests do not see them.
    qputenv("QV_FAKEEXEC_SCRIPT", QFile::encodeName(script));
    qputenv("QV_FAKEEXEC_RECORD", QFile::encodeName(recordFile));

    addApplication(QStringLiteral("A1"))->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1"));
    QString command;
    // appendCommandWord does the quoting, so each path with blanks must reach the program as a
    // single word. " -M2" needs none and is added as plain text.
    ASSERT_TRUE(appendCommandWord(command, program, QStringLiteral("Execute")));
    command += QStringLiteral(" -M2");
    ASSERT_TRUE(appendCommandWord(command, dir.filePath(QStringLiteral("A1/a b.gen")), QStringLiteral("Execute")));
    app.command = command;
    app.workingFolder = dir.path();
    ASSERT_TRUE(app.executeItem(QStringLiteral("A1"), QString(), false, nullptr));
    // The launch returns before the program has ended. Everything below reads what the finished
    // run left behind.
    ASSERT_TRUE(host->waitForJobs());
    qunsetenv("QV_FAKEEXEC_SCRIPT");
    qunsetenv("QV_FAKEEXEC_RECORD");

    const QStringList lines = app.receiver.lines;
    // One start line, three lines from standard output, one from standard error and one finish
    // line.
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("start: Started: ")));
    // Standard output and error arrive in the order each stream wrote them.
    EXPECT_EQ(lines.filter(QStringLiteral("stdout: ")),
              (QStringList{"stdout: hello", "stdout: -M2", "stdout: " + dir.filePath(QStringLiteral("A1/a b.gen"))}));
    EXPECT_EQ(lines.filter(QStringLiteral("stderr: ")), QStringList{"stderr: careful"});
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("finish: Finished: "))) << lines[5].toStdString();
    EXPECT_TRUE(lines[5].endsWith(QStringLiteral("(81) state 2"))) << lines[5].toStdString();

    // Only the start and finish lines reach the log page; the log service was looked up once and
    // released (a second release would have destroyed the service twice).
    const QStringList log = host->logPage(QStringLiteral("Execution Log"));
    // The flags 0x2004 used for an ordinary run do not echo the program's output, so its four
    // lines are missing here.
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Started: ")));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Finished: ")));
    // The job keeps the service from its start to its finish instead of looking it up for each
    // line.
    EXPECT_EQ(countCalls(QStringLiteral("test: lookup QViMainLogview")), 1);
    EXPECT_EQ(host->outstandingReferences(), 0);

    const QByteArray recorded = readFile(recordFile);
    EXPECT_TRUE(recorded.contains("cwd=" + QFile::encodeName(dir.path()) + "\n")) << recorded.constData();
    // The word "end" directly after the last argument shows that nothing else was passed and that
    // the blank did not split the path in two.
    EXPECT_TRUE(recorded.contains("arg=-M2\narg=" + QFile::encodeName(dir.filePath(QStringLiteral("A1/a b.gen"))) + "\nend"))
        << recorded.constData();
}

} // namespace

#ifdef QV_TEST_GUI
#include "app_test.moc"
#endif
