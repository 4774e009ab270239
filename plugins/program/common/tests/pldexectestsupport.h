// What the run tests of the PLD programming plug-ins share: the host stand-in with one plug-in, a
// "PldProgrammer" instrument whose executables are all fakeexec ("ExecYostrel", "ExecBecYostrel",
// "ExecStapl", "ExecIce"; default options "-h -v2 -x -x" for the application runs), a tester that is
// no programmer, and helpers to run fakeexec and answer modal dialogs.
#pragma once

#include <runnertestsupport.h>

#include <lisvard/qvapplication.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

namespace pldexec {

using runnertest::readFile;
using runnertest::writeFile;

inline QString fakeexecPath()
{
    return QStringLiteral(QV_BINARY_DIR "/bin/fakeexec");
}

// The instruments of the project.
inline const QByteArray kInstruments =
    "<Instrument name=\"Pld1\" kinds=\"PldProgrammer\" address=\"usb:1\" features=\"8\">"
    "<Executable key=\"ExecYostrel\" path=\"${FAKEEXEC}\" options=\"-h -v2 -x -x\"/>"
    "<Executable key=\"ExecBecYostrel\" path=\"${FAKEEXEC}\" options=\"-h -v2 -x -x\"/>"
    "<Executable key=\"ExecStapl\" path=\"${FAKEEXEC}\" options=\"-h -v2 -x -x\"/>"
    "<Executable key=\"ExecIce\" path=\"${FAKEEXEC}\"/></Instrument>"
    "<Instrument name=\"Tester1\" kinds=\"Tester\" address=\"t:1\">"
    "<Executable key=\"ExecTst\" path=\"${FAKEEXEC}\"/></Instrument>"
    "<PreferredInstrument name=\"Pld1\"/>";

class PldExecTest : public runnertest::RunnerHostTest {
protected:
    explicit PldExecTest(const char* module) : RunnerHostTest(module) {}

    void SetUp() override
    {
        RunnerHostTest::SetUp();
        host->setVariable(QStringLiteral("FAKEEXEC"), fakeexecPath());
        recordFile = work.filePath(QStringLiteral("fakeexec.record"));
        scriptFile = work.filePath(QStringLiteral("fakeexec.script"));
        qputenv("QV_FAKEEXEC_RECORD", recordFile.toLocal8Bit());
        qputenv("QV_FAKEEXEC_SCRIPT", scriptFile.toLocal8Bit());
        script("exit 0\n");
    }
    void TearDown() override
    {
        if (instruments)
            instruments->release();
        instruments = nullptr;
        qunsetenv("QV_FAKEEXEC_RECORD");
        qunsetenv("QV_FAKEEXEC_SCRIPT");
        RunnerHostTest::TearDown();
    }
    // The project: the instruments, then body; the instrument service held in instruments.
    void loadWith(const QByteArray& body)
    {
        if (instruments)
            instruments->release();
        instruments = nullptr;
        loadProject(QStringLiteral("1.0.0.0.0"), kInstruments + body);
        void* p = nullptr;
        ASSERT_EQ(host->service(QStringLiteral("QViInstrument"), &p), 0);
        instruments = static_cast<QViInstrument*>(p);
    }
    // What fakeexec does on its next runs.
    void script(const char* text) { ASSERT_TRUE(writeFile(scriptFile, text)); }
    // What fakeexec recorded since the last call ("cwd=...", "arg=..." lines, "end").
    QStringList recorded()
    {
        QStringList lines = QString::fromLocal8Bit(readFile(recordFile)).split('\n', Qt::SkipEmptyParts);
        QFile::remove(recordFile);
        return lines;
    }
    // The jobs handed to the host's job service, as the stand-in records them.
    QStringList runCalls() const
    {
        QStringList list;
        for (const QString& c : host->calls())
            if (c.contains("QViMainJob::run("))
                list.append(c.mid(c.indexOf("run(")));
        return list;
    }
    QVApplication* record(const QString& id) const { return dynamic_cast<QVApplication*>(host->record(id)); }
    void setParams(const QString& id, const QList<QPair<QString, QString>>& params)
    {
        for (const auto& p : params)
            record(id)->setExecParamValue(p.first, p.second);
    }
    // Answers the next modal dialog (after the event loop turns) with done(result), after run.
    static void answerNextDialog(int result, const std::function<void(QDialog*)>& run = {})
    {
        QTimer::singleShot(0, [result, run] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (run)
                run(dialog);
            if (dialog->isVisible())
                dialog->done(result);
        });
    }

    QViInstrument* instruments = nullptr;
    QString recordFile, scriptFile;
};

} // namespace pldexec
