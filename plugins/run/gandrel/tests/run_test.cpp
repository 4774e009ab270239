// A flash run through the plug-in in the host stand-in: execute (with the dialog accepted by script,
// or without it), executeItem, and the end of a job: its status lines, the checksum comparison after
// "Check Image File's CRC" and the result viewers.
#include "gandreltestsupport.h"

#include <qvframework/qvapp.h>
#include <qvframework/qvmjob.h>

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

using namespace gandrel;

namespace {

struct Lines : QVmOutputView {
    void append(const QString& text) override { lines.append(text); }
    QStringList lines;
};

// The order in SetUp matters: the base class provides the host and work folder, the project and
// plug-in are loaded next, and the application is created after the modules are registered.
class RunTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        host->setVariable(QStringLiteral("FAKEEXEC"), QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"));
        QFile f(QStringLiteral(QV_SOURCE_DIR "/data/flash_exec_project.xml"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(host->loadProjectText(f.readAll(), projectPath)) << host->lastError().toStdString();
        // The file comes from a virtual method, so a derived fixture can load a different plug-in
        // and keep the rest of the set-up.
        ASSERT_TRUE(host->loadPlugin(pluginFile())) << host->lastError().toStdString();
        ASSERT_EQ(host->registerModules(), 1);
        // The folder holds one SENTHIK file with an erase operation and a CON file named after the
        // folder.
        folder = flashFolder(QStringLiteral("Flash"),
                             {{"erase.senthik", senthikText(nullptr, "Erase", "ERASE", nullptr, nullptr)},
                              {"Flash.con", "CON\n"}});
        // The returned id must be the plain name "Flash", because the tests compare it inside job
        // texts and log lines.
        id = create(QStringLiteral("Flash"), folder, true);
        ASSERT_EQ(id, QStringLiteral("Flash"));
        recordFile = work.filePath(QStringLiteral("fakeexec.record"));
        scriptFile = work.filePath(QStringLiteral("fakeexec.script"));
        // The fake programmer runs as a child process, so it learns its two file names from the
        // environment it inherits.
        qputenv("QV_FAKEEXEC_RECORD", recordFile.toLocal8Bit());
        qputenv("QV_FAKEEXEC_SCRIPT", scriptFile.toLocal8Bit());
        // The default script succeeds and writes nothing; a test that needs a read-back image
        // replaces it.
        script("exit 0\n");
        // Calls made during the set-up are dropped here, so that a test counts its own job runs
        // from zero.
        host->clearCalls();
    }
    virtual QString pluginFile() { return pluginPath(); }
    void TearDown() override
    {
        // These variables belong to the whole test process and would otherwise reach the tests
        // that follow.
        qunsetenv("QV_FAKEEXEC_RECORD");
        qunsetenv("QV_FAKEEXEC_SCRIPT");
        HostTest::TearDown();
    }
    // The assertion ends this helper only, not the test that called it; the failure is still
    // recorded.
    void script(const QByteArray& text) { ASSERT_TRUE(writeFile(scriptFile, text)); }
    // Returns the lines of the last run: "cwd=" first, then one "arg=" line for each argument,
    // then "end". No record file, as when no programmer was started, gives an empty list.
    QStringList recorded()
    {
        QFile f(recordFile);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
        // Removing the file keeps one run's lines from being taken for those of the next.
        f.remove();
        return lines;
    }
    // The record's settings, set through the host's database as any caller would.
    void set(const QString& key, const QString& value)
    {
        installHook();
        QVService<QViDatabase> db;
        QVHeld<QViApplication> record;
        ASSERT_EQ(db->application(id, 0, record.out()), 0);
        record->setExecParamValue(key, value);
        __QViInstallCreateHook__(nullptr, nullptr);
    }
    // Reads a setting back through the same database as set(). If the application is not found,
    // the result is an empty string.
    QString get(const QString& key)
    {
        installHook();
        QString value;
        {
            QVService<QViDatabase> db;
            QVHeld<QViApplication> record;
            if (db->application(id, 0, record.out()) == 0)
                value = record->execParamValue(key);
        }
        __QViInstallCreateHook__(nullptr, nullptr);
        return value;
    }
    // Picks the job starts from the host's call list and cuts each to the text from "run(" on. It
    // counts from the last clearCalls(), so a test with several runs clears the list in between.
    QStringList jobRuns() const
    {
        QStringList runs;
        for (const QString& c : host->calls())
            if (c.contains(QStringLiteral("QViMainJob::run(")))
                runs.append(c.mid(c.indexOf(QStringLiteral("run("))));
        return runs;
    }
    bool execute(bool infrastructure = false)
    {
        // The result tells whether a run was started, not whether it passed: a check that ends in
        // "Error" still returns true here.
        const bool result = held<QViAppExec>("QViAppExec")->execute(id, id, false, infrastructure);
        // The job goes on after execute() returns; without the wait, the log and the record file
        // could be read too early.
        host->waitForJobs();
        return result;
    }
    // Presses a button of the modal dialog as soon as it shows.
    void pressWhenShown(const char* button)
    {
        // execute() blocks inside the modal dialog, so the click has to be queued before that
        // call; the dialog's own event loop then runs it. The button name is kept as a pointer,
        // which is fine for the literals passed here.
        QTimer::singleShot(0, [button] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    if (auto* b = d->findChild<QPushButton*>(QString::fromLatin1(button)))
                        b->click();
        });
    }
    QObject* receiver()
    {
        auto seq = held<QViAppSequence>("QViAppSequence");
        // The cast is unchecked: it relies on the object behind the sequence service being a
        // QVApp.
        return static_cast<QVApp*>(seq.p)->jobReceiver();
    }
    // The plug-in's end of a job; the viewer calls it made.
    QStringList finish(QVmJob& job, int exitCode)
    {
        QObject* object = receiver();
        // The host keeps adding to its viewer calls, so the count before the end of the job marks
        // where this job's calls begin.
        const int before = int(host->viewerCalls().size());
        // The slot is found by its name and argument types at run time, so a renamed slot fails
        // here and not in the compiler. The direct connection means it has finished when the call
        // returns.
        EXPECT_TRUE(QMetaObject::invokeMethod(object, "OnExecFinish", Qt::DirectConnection, Q_ARG(QVmJob*, &job),
                                              Q_ARG(QString, QString()), Q_ARG(int, exitCode)));
        QStringList calls;
        const auto all = host->viewerCalls();
        for (int i = before; i < all.size(); ++i)
            calls.append(all[i].service + "::" + all[i].operation);
        return calls;
    }
    std::unique_ptr<QVmJob> job(bool infrastructure, const QString& operation, const QString& workingDir = QString())
    {
        // This job is not started; the tests set its state and pass the exit code themselves. Its
        // working folder matters for the checksum tests, which look for the read-back image there.
        return std::make_unique<QVmJob>(QStringLiteral("fakeexec"), QStringList(), workingDir, QStringLiteral("TestJob"),
                                        id, QString(), id, infrastructure, QString(), QString(), 0x40004u, 0, operation,
                                        QString(), QString());
    }

    QString folder, id, recordFile, scriptFile;
};

// The operation, the instrument and the length must each reach the programmer's command line, and
// the length must also reach the job as a number.
TEST_F(RunTest, ExecuteWithoutTheDialogStartsTheProgrammer)
{
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    set(QStringLiteral("InstrumentName"), QStringLiteral("Bec [usb:1]"));
    set(QStringLiteral("SeqOperation"), QStringLiteral("Preload with 1's"));
    // The text is read like a C number: 0x1000 is 4096, and 010 is octal and gives 8. "abc" gives
    // 0 for the job, while the argument still carries the text as typed.
    const struct {
        const char* length;
        int number;
    } lengths[] = {{"0x1000", 4096}, {"010", 8}, {"abc", 0}};
    for (const auto& l : lengths) {
        SCOPED_TRACE(l.length);
        set(QStringLiteral("Length"), QString::fromLatin1(l.length));
        host->clearCalls();
        EXPECT_TRUE(execute());
        const QStringList rec = recorded();
        ASSERT_FALSE(rec.isEmpty());
        EXPECT_EQ(rec.first(), "cwd=" + projectPath + "/Flash");
        // The first line is the working folder, so the arguments start at index 1. Comparing up to
        // "end" also rules out extra arguments.
        EXPECT_EQ(rec.mid(1), (QStringList{"arg=-up1", "arg=-M2", "arg=-r0," + QString::fromLatin1(l.length), "end"}));
        const QStringList runs = jobRuns();
        ASSERT_EQ(runs.size(), 1);
        EXPECT_TRUE(runs[0].contains(QStringLiteral("cfg=Flash,app=Flash,infra=no")) &&
                    runs[0].contains(QStringLiteral("flags=0x40004,number=%1,").arg(l.number)) &&
                    runs[0].contains(QStringLiteral("execErr=") + projectPath + "/Flash/error.err"))
            << runs[0].toStdString();
    }
    EXPECT_TRUE(host->logPage(QStringLiteral("Execution Log")).contains(QStringLiteral("Flash Execution Passed")));
}

// The same settings are run three times: cancelled, accepted, and accepted with an instrument that
// has no executable. Only the second may start a job.
TEST_F(RunTest, TheDialogDecides)
{
    set(QStringLiteral("InstrumentName"), QStringLiteral("Bec [usb:1]"));
    set(QStringLiteral("SeqOperation"), QStringLiteral("Erase"));
    pressWhenShown("btnCancel");
    EXPECT_FALSE(execute());
    EXPECT_TRUE(jobRuns().isEmpty());

    pressWhenShown("btnOK");
    EXPECT_TRUE(execute());
    const QStringList rec = recorded();
    ASSERT_GE(rec.size(), 2);
    // Only the first three arguments are compared here, after the "cwd=" line at index 0.
    EXPECT_EQ(rec.mid(1, 3), (QStringList{"arg=-M2", "arg=-uf", "arg=-c"}));
    // The call list was not cleared after the cancelled dialog, so a count of one also confirms
    // that cancelling started nothing.
    EXPECT_EQ(jobRuns().size(), 1);

    // No executable: no command, no job.
    set(QStringLiteral("InstrumentName"), QStringLiteral("NoExec [usb:8]"));
    host->clearCalls();
    pressWhenShown("btnOK");
    EXPECT_FALSE(execute());
    EXPECT_TRUE(jobRuns().isEmpty());
}

// The braces in {image}.tmp are part of the real file name, not a placeholder filled in by the
// test.
TEST_F(RunTest, ACheckRunComparesTheReadBackImage)
{
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    set(QStringLiteral("InstrumentName"), QStringLiteral("Bec [usb:1]"));
    set(QStringLiteral("SeqOperation"), QStringLiteral("Check Image File's CRC"));
    set(QStringLiteral("ImageCRC"), QStringLiteral("0x8e6666b3"));
    const QString tmp = projectPath + "/Flash/{image}.tmp";
    // A read-back of an earlier run is removed before the job starts: this programmer writes nothing.
    ASSERT_TRUE(writeFile(tmp, "abc"));
    // The old file holds "abc", whose checksum is the requested one. Had it been left in place,
    // this run would pass without anything having been read back.
    EXPECT_TRUE(execute());
    EXPECT_EQ(host->logPage(QStringLiteral("Execution Log")).last(), "Flash Execution:  Check Image File's CRC - Error");
    // This one saves the image.
    script("write {image}.tmp abc\nexit 0\n");
    EXPECT_TRUE(execute());
    EXPECT_EQ(host->logPage(QStringLiteral("Execution Log")).last(), "Flash Execution Passed");
}

// A CRC computed from the image file is computed again from the file as it is when the check runs:
// a firmware rebuilt under its name is checked, not the file it was; a typed CRC is compared as
// typed; an image file that can no longer be read fails the check, named. Through the host program
// too, whose exit code follows the check.
TEST_F(RunTest, TheCheckedCrcIsThatOfTheImageFileAsItIsNow)
{
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    set(QStringLiteral("InstrumentName"), QStringLiteral("Bec [usb:1]"));
    set(QStringLiteral("SeqOperation"), QStringLiteral("Check Image File's CRC"));
    set(QStringLiteral("ImageFileName"), QStringLiteral("fw.bin"));
    set(QStringLiteral("ImageLoadFileName"), QStringLiteral("fw.bin"));
    set(QStringLiteral("ImageCRC"), QStringLiteral("0x8e6666b3")); // computed when fw.bin held "abc"
    // From here the stored checksum and the file disagree: 0x8e6666b3 belongs to "abc", while the
    // new content gives 0x1bd29f25.
    ASSERT_TRUE(writeFile(folder + "/fw.bin", "new firmware v2"));
    const QString failed = QStringLiteral("Flash Execution:  Check Image File's CRC - Failed");
    // Device is what the programmer reads back. With the typed flag unset or "no", the file
    // decides, so "abc" fails against 0x1bd29f25. With "yes" the stored 0x8e6666b3 decides, and
    // the same "abc" passes.
    const struct {
        const char* typed; // ImageCRCTyped, null: not set (a project saved before)
        const char* device;
        QStringList lines;
    } cases[] = {
        {nullptr, "abc", {failed, "CRC value, requested = 0x1bd29f25, calculated = 0x8e6666b3"}},
        {"no", "abc", {failed, "CRC value, requested = 0x1bd29f25, calculated = 0x8e6666b3"}},
        {nullptr, "new firmware v2", {"Flash Execution Passed"}},
        {"yes", "abc", {"Flash Execution Passed"}},
        {"yes", "new firmware v2", {failed, "CRC value, requested = 0x8e6666b3, calculated = 0x1bd29f25"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed ? c.typed : "(unset)") + " " + c.device);
        set(QStringLiteral("ImageCRCTyped"), c.typed ? QString::fromLatin1(c.typed) : QString());
        script(QByteArray("write {image}.tmp ") + c.device + "\nexit 0\n");
        // The log page grows over the rows, so only the lines after this count belong to the
        // current run.
        const qsizetype before = host->logPage(QStringLiteral("Execution Log")).size();
        EXPECT_TRUE(execute());
        // The filter drops other log lines and keeps those that carry the verdict, in their order.
        EXPECT_EQ(host->logPage(QStringLiteral("Execution Log")).mid(before).filter(QRegularExpression("^(Flash|CRC)")),
                  c.lines);
    }

    // The image file gone: the check cannot be made.
    set(QStringLiteral("ImageCRCTyped"), QString());
    // The read-back would match the stored checksum, so a run that fell back to that value would
    // pass and be noticed.
    script("write {image}.tmp abc\nexit 0\n");
    ASSERT_TRUE(QFile::remove(folder + "/fw.bin"));
    const qsizetype before = host->logPage(QStringLiteral("Execution Log")).size();
    // The run itself still starts and returns true; the unreadable file shows up only when the job
    // ends.
    EXPECT_TRUE(execute());
    EXPECT_EQ(host->logPage(QStringLiteral("Execution Log")).mid(before).filter(QRegularExpression("^(Flash|Cannot)")),
              (QStringList{"Flash Execution:  Check Image File's CRC - Error",
                           "Cannot read the image file '" + QDir::cleanPath(folder + "/fw.bin") + "'"}));

    // The host program over the saved project, its dialog accepted: the dialog keeps the stored
    // (stale) value, the run checks the file.
    ASSERT_TRUE(writeFile(folder + "/fw.bin", "new firmware v2"));
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("yes"));
    const QString project = work.filePath(QStringLiteral("crc.xml"));
    // The separate process sees none of this host's memory, so the settings reach it through the
    // saved project.
    ASSERT_TRUE(host->saveProject(project)) << host->lastError().toStdString();
    // The typed flag is unset again, so the file counts: "abc" must fail and the new content must
    // pass.
    for (const char* device : {"abc", "new firmware v2"}) {
        SCOPED_TRACE(device);
        script(QByteArray("write {image}.tmp ") + device + "\nexit 0\n");
        QProcess qvhost;
        // Copying the current environment hands on the record and script names from SetUp. The
        // programmer's path is added because SetUp gave it to the host object only, and the
        // offscreen platform does without a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKEEXEC"), QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        qvhost.setProcessEnvironment(env);
        qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"), {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"),
                                                                  "--project", project, "--execute", id, "--accept-dialog"});
        ASSERT_TRUE(qvhost.waitForFinished(60000));
        // Both streams are joined, so the checks do not depend on which one a message was written
        // to.
        const QByteArray output = qvhost.readAllStandardOutput() + qvhost.readAllStandardError();
        // The conversion to std::string compares the text; two char pointers would compare
        // addresses.
        const bool stale = std::string(device) == "abc";
        // A failed check gives exit code 1 although the programmer itself ended with 0.
        EXPECT_EQ(qvhost.exitCode(), stale ? 1 : 0) << output.constData();
        EXPECT_EQ(output.contains("CRC value, requested = 0x1bd29f25, calculated = 0x8e6666b3"), stale) << output.constData();
    }
}

// The dialog setting is left alone and no button press is queued, so a modal dialog would block
// this test.
TEST_F(RunTest, ExecuteItemLaunchesWithTheStoredSettings)
{
    set(QStringLiteral("InstrumentName"), QStringLiteral("Bec [usb:1]"));
    set(QStringLiteral("SeqOperation"), QStringLiteral("Erase"));
    auto seq = held<QViAppSequence>("QViAppSequence");
    EXPECT_TRUE(seq->executeItem(id, QString(), false, nullptr));
    host->waitForJobs();
    // The test does not set this value; it is read from the record after the run.
    EXPECT_EQ(get(QStringLiteral("InitializeSysIO")), "yes");
    const QStringList runs = jobRuns();
    ASSERT_EQ(runs.size(), 1);
    // No length was stored, so the job's number is 0.
    EXPECT_TRUE(runs[0].contains(QStringLiteral("number=0,"))) << runs[0].toStdString();
    EXPECT_EQ(recorded().mid(1, 2), (QStringList{"arg=-M2", "arg=-uf"}));
    // An unknown application: nothing.
    EXPECT_FALSE(seq->executeItem(QStringLiteral("None"), QString(), false, nullptr));
}

// Feeds exit codes to the end of a job and compares the status lines and viewer calls that follow.
TEST_F(RunTest, EndOfAJob)
{
    set(QStringLiteral("Show"), QStringLiteral("Diagnostics"));
    // The low hex digit gives the outcome and the high one the failing TAPs as bits. 0x51 has
    // outcome 1 and 5 = binary 101, so TAPs 1 and 3; 0x21 has 2 = binary 10, so TAP 2. State 12
    // turns the error of code 2 into a cancellation.
    const struct {
        int exitCode;
        int state;
        QStringList lines;
        QStringList viewers;
    } cases[] = {
        {0, 0, {"Flash Execution Passed"}, {}},
        {1, 0, {"Flash Execution Failed"}, {}},
        {0x51, 0, {"Flash Execution Failed", "Failing TAPs: 1+3"}, {}},
        {0x21, 0, {"Flash Execution Failed", "Failing TAP: 2"}, {}},
        {0x13, 0, {"Flash application compiled, warnings found"}, {}},
        {2, 0, {"Flash Execution Error"}, {}},
        {2, 12, {"Execution Cancelled"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        auto j = job(false, QStringLiteral("Erase"));
        Lines out;
        j->outputView = &out;
        j->state = c.state;
        // The stored "Diagnostics" would open a viewer: during the results it is "Status".
        EXPECT_EQ(finish(*j, c.exitCode), c.viewers);
        EXPECT_EQ(out.lines, c.lines);
        // The change to "Status" lasts only while the results are shown; afterwards the user's
        // choice must be back in the record.
        EXPECT_EQ(get(QStringLiteral("Show")), "Diagnostics");
    }

    // Infrastructure: the stored choice counts; the host's viewer only when showResults did not show.
    set(QStringLiteral("Show"), QStringLiteral("All vectors, All nets"));
    auto infra = job(true, QStringLiteral("Check Image File's CRC"));
    EXPECT_EQ(finish(*infra, 0), QStringList{"QViZUR2::showInfrastructure"});
    // The operation asks for a check, so clear bits show that the infrastructure setting outweighs
    // it.
    EXPECT_EQ(infra->flags & 0x180u, 0u); // no check in an infrastructure run
    set(QStringLiteral("Show"), QString());
    EXPECT_EQ(finish(*infra, 1), QStringList{"QViZUR2::showInfrastructure"});
    EXPECT_EQ(finish(*infra, 0x21), QStringList{});
    // Without output view the flags are still set.
    auto quiet = job(false, QStringLiteral("Check Image File's CRC"), work.filePath("none"));
    EXPECT_EQ(finish(*quiet, 0), QStringList{});
    // The job's folder does not exist, so there is no image to compare. Bit 0x100 records that
    // even when no line can be printed.
    EXPECT_EQ(quiet->flags & 0x100u, 0x100u);
}

// Two bits carry the result: 0x80 means the checksums differ, 0x100 that no comparison could be
// made. A passing check leaves both clear.
TEST_F(RunTest, ChecksumComparison)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("{image}.tmp"), "abc"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("empty")));
    // The empty read-back has checksum 0, which makes it the one that a wrongly parsed request
    // would match.
    ASSERT_TRUE(writeFile(dir.filePath("empty/{image}.tmp"), ""));
    const QString crc = QStringLiteral("Check Image File's CRC");
    // The request may be hex or decimal: 2389075635 is 0x8e6666b3. 0x100000000 needs 33 bits and
    // is turned down, not cut to 0. With exit code 1 or in an infrastructure run no comparison is
    // made, so the wrong request "1" leaves no bit.
    const struct {
        const char* requested;
        const char* folder; // "" the folder with the file
        int exitCode;
        bool infrastructure;
        QStringList lines;
        unsigned flags;
    } cases[] = {
        {"0x8e6666b3", "", 0, false, {"Flash Execution Passed"}, 0},
        {"2389075635", "", 0, false, {"Flash Execution Passed"}, 0},
        {"1", "", 0, false,
         {"Flash Execution:  Check Image File's CRC - Failed", "CRC value, requested = 1, calculated = 0x8e6666b3"}, 0x80},
        // A requested value that is no number is no checksum: never compared as 0, so an empty
        // read-back (whose checksum is 0) does not pass.
        {"no number", "", 0, false,
         {"Flash Execution:  Check Image File's CRC - Error", "CRC value, requested = \"no number\", is no number"}, 0x100},
        {"undefined", "empty", 0, false,
         {"Flash Execution:  Check Image File's CRC - Error", "CRC value, requested = \"undefined\", is no number"}, 0x100},
        {"", "empty", 0, false,
         {"Flash Execution:  Check Image File's CRC - Error", "CRC value, requested = \"\", is no number"}, 0x100},
        {"0x", "empty", 0, false,
         {"Flash Execution:  Check Image File's CRC - Error", "CRC value, requested = \"0x\", is no number"}, 0x100},
        {"0x100000000", "empty", 0, false,
         {"Flash Execution:  Check Image File's CRC - Error", "CRC value, requested = \"0x100000000\", is no number"},
         0x100},
        {"0", "empty", 0, false, {"Flash Execution Passed"}, 0},
        {"0x8e6666b3", "missing", 0, false, {"Flash Execution:  Check Image File's CRC - Error"}, 0x100},
        {"1", "", 1, false, {"Flash Execution Failed"}, 0},
        {"1", "", 0, true, {"Flash Execution Passed"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        set(QStringLiteral("ImageCRC"), QString::fromLatin1(c.requested));
        // An empty folder text means the temporary folder itself; "missing" is not created, so
        // that row has no file to read.
        auto j = job(c.infrastructure, crc, *c.folder ? dir.filePath(QString::fromLatin1(c.folder)) : dir.path());
        // Only the rows where a comparison is made and passes get the stale bit; the failing rows
        // start without it.
        if (c.exitCode == 0 && !c.infrastructure && c.flags == 0)
            j->flags |= 0x80u; // a stale bit is cleared by a passing check
        Lines out;
        j->outputView = &out;
        finish(*j, c.exitCode);
        EXPECT_EQ(out.lines, c.lines);
        // The mask leaves out the flags the job was created with, such as 0x40004.
        EXPECT_EQ(j->flags & 0x180u, c.flags);
    }
}

// qvhost shows the execution dialog of a saved project and saves it as an image, with the options
// and the command shown and with both hidden (the stored host-wide choice): every text whole, no
// two widgets on one another. The dialog is cancelled, so nothing runs.
TEST_F(RunTest, TheHostProgramSavesTheDialog)
{
    set(QStringLiteral("InstrumentName"), QStringLiteral("Bec [usb:1]"));
    // The sizes are lower limits, since fonts can make the dialog larger. Hiding the options and
    // the command lowers the height limit from 569 to 100, while the width limit stays.
    const struct {
        const char* shown;
        int width;
        int height;
    } states[] = {{"yes", 631, 569}, {"no", 631, 100}};
    for (const auto& state : states) {
        SCOPED_TRACE(state.shown);
        installHook();
        {
            // The choice is stored through the instrument service, and its handle ends with this
            // block, before the hook is taken back.
            QVService<QViInstrument> instruments;
            instruments->setProperty(QStringLiteral("ShowOptions"), QString::fromLatin1(state.shown));
            instruments->setProperty(QStringLiteral("ShowCommand"), QString::fromLatin1(state.shown));
        }
        __QViInstallCreateHook__(nullptr, nullptr);
        const QString project = work.filePath(QStringLiteral("saved.xml"));
        ASSERT_TRUE(host->saveProject(project)) << host->lastError().toStdString();
        const QString png = work.filePath(QStringLiteral("dialog.png"));
        QProcess qvhost;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKEEXEC"), QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        qvhost.setProcessEnvironment(env);
        // No accept option is passed here, unlike in the checksum test, so the process only saves
        // the image and lists the controls.
        qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                     {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--execute", id,
                      "--dialog-png", png, "--controls", "--layout", "--quiet"});
        ASSERT_TRUE(qvhost.waitForFinished(60000));
        const QByteArray output = qvhost.readAllStandardOutput() + qvhost.readAllStandardError();
        // The output is attached to the failure because it is the only trace of what went wrong in
        // the other process.
        ASSERT_EQ(qvhost.exitCode(), 0) << output.constData();
        const QImage image(png);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), state.width);
        EXPECT_GE(image.height(), state.height);
        // A "layout:" line reports a layout problem, so the output must have none.
        EXPECT_FALSE(output.contains("layout:")) << output.constData();
        const bool shown = std::string(state.shown) == "yes";
        // Hidden controls are listed too, so these names are expected in both states.
        for (const char* control : {"control: FlashOperation QComboBox", "control: ImageFileName QLineEdit",
                                    "control: m_pIOPinsPage QVAppIOPinsDialog", "control: Command QTextEdit"})
            EXPECT_TRUE(output.contains(control)) << control << "\n" << output.constData();
        // Visibility is the word after two further fields on the control's line. Comparing the
        // match with the state checks both directions: "shown" must be there for "yes" and absent
        // for "no".
        const QRegularExpression commandShown(QStringLiteral("control: Command QTextEdit \\S+ \\S+ shown"));
        EXPECT_EQ(commandShown.match(QString::fromLocal8Bit(output)).hasMatch(), shown) << output.constData();
        EXPECT_TRUE(output.contains("control: btnReset QPushButton")) << output.constData();
        EXPECT_TRUE(jobRuns().isEmpty());
    }
}

// The plug-in installed where the converter is missing: a copy of it beside a lib/ folder that holds
// every other library of the build.
class MissingConverterTest : public RunTest {
protected:
    QString pluginFile() override
    {
        // Both variables are cleared before the plug-in is loaded, so settings from the
        // surrounding environment do not affect the test.
        qunsetenv("BST64");
        qunsetenv("VOV32");
        const QString root = work.filePath(QStringLiteral("install"));
        QDir().mkpath(root + "/plugins");
        QDir().mkpath(root + "/lib");
        const QDir lib(QStringLiteral(QV_BINARY_DIR "/lib"));
        // The other libraries are linked, not copied; leaving out the names that start with
        // "libyandric" is what sets up the failure.
        for (const QFileInfo& entry : lib.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
            if (!entry.fileName().startsWith(QStringLiteral("libyandric")))
                QFile::link(entry.absoluteFilePath(), root + "/lib/" + entry.fileName());
        const QString copy = root + "/plugins/libgandrel.so";
        // The plug-in is a real copy, so its own file lies beside the prepared lib folder. The
        // check does not abort, because an aborting assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(QFile::copy(pluginPath(), copy));
        return copy;
    }
};

// A hex image has to be converted to a binary before loading. Without the converter, execute()
// must report both the library and the absent binary, and start no job.
TEST_F(MissingConverterTest, BothReportsAndNoJob)
{
    host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    // A valid Intel HEX file: one data byte, 09, at address 0, and the end record. The input is
    // sound, so the failure can only come from the conversion.
    ASSERT_TRUE(writeFile(folder + "/x.hex", ":0100000009F6\n:00000001FF\n"));
    set(QStringLiteral("InstrumentName"), QStringLiteral("Bec [usb:1]"));
    set(QStringLiteral("SeqOperation"), QStringLiteral("Load Image File"));
    set(QStringLiteral("ImageFormat"), QStringLiteral("2"));
    set(QStringLiteral("ImageFileName"), QStringLiteral("x.hex"));
    set(QStringLiteral("ImageLoadFileName"), QStringLiteral("x.hex"));
    EXPECT_FALSE(execute());
    EXPECT_TRUE(jobRuns().isEmpty());
    const QStringList output = host->logPage(QStringLiteral("Output"));
    // The two lines are read by index next, so a different count must stop the test and print what
    // was logged.
    ASSERT_EQ(output.size(), 2) << output.join('\n').toStdString();
    EXPECT_TRUE(output[0].contains(QStringLiteral("<b>Could not load function ToBin_Execute() from library libyandric.so</b>")))
        << output[0].toStdString();
    // The second report names x.bin, the file the conversion should have produced, and not the
    // x.hex that was stored.
    EXPECT_TRUE(output[1].contains(QStringLiteral("<b>Unable to execute, missing image file: ") +
                                   QDir::toNativeSeparators(folder + "/x.bin") + "</b>"))
        << output[1].toStdString();
}

} // namespace
