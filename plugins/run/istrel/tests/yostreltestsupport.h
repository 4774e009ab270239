// What the SVF and JEDEC runners' run tests share (one source built for each runner): a project with
// PLD programmer instruments whose executables are fakeexec ("Pld1" offers parallel I/O, feature 8,
// and the default options "-h -v3 -x"; "Pld2" has feature 2048; "Pld3" has no executable), and the family data the runner
// asks cresvan for: an SVF data file declaring it (SVF runner) or family "30" of the stand-in's
// table (JEDEC runner), the same actions and procedures in both.
#pragma once

#include <runnertestsupport.h>

#include <yostrelplayer.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

namespace yostreltest {

using runnertest::readFile;
using runnertest::writeFile;
using R = QVBuild::QVYostrelRecord;

#ifdef QV_YOSTREL_JEDEC
constexpr bool kJedec = true;
#else
constexpr bool kJedec = false;
#endif

inline const char kFamilySvf[] = "! CRESVAN ACTION Program\n"
                                 "! CRESVAN ACTION Verify\n"
                                 "! CRESVAN ACTION Erase\n"
                                 "! CRESVAN ACTION \"Blank Check\"\n"
                                 "! CRESVAN ACTION Read\n"
                                 "! CRESVAN PROCEDURE Program Erase e 4\n"
                                 "! CRESVAN PROCEDURE Program \"Blank Check\" b 2\n"
                                 "! CRESVAN PROCEDURE Program Program p 4\n"
                                 "! CRESVAN PROCEDURE Program Verify v 2\n"
                                 "! CRESVAN PROCEDURE Program \"Write Protect\" w 1\n"
                                 "! CRESVAN PROCEDURE Program \"Read Protect\" s 1\n"
                                 "! CRESVAN PROCEDURE Verify Verify v 4\n"
                                 "! CRESVAN PROCEDURE Erase Erase e 4\n"
                                 "! CRESVAN PROCEDURE Erase \"Blank Check\" b 2\n"
                                 "! CRESVAN PROCEDURE \"Blank Check\" \"Blank Check\" b 4\n"
                                 "! CRESVAN PROCEDURE Read Read r 4\n"
                                 "SIR 8 TDI (01);\n";

inline QString fakeexecPath()
{
    return QStringLiteral(QV_BINARY_DIR "/bin/fakeexec");
}

class YostrelHostTest : public runnertest::RunnerHostTest {
protected:
    YostrelHostTest() : RunnerHostTest(kJedec ? "jondak" : "istrel") {}
    void SetUp() override
    {
        RunnerHostTest::SetUp();
        host->setVariable(QStringLiteral("FAKEEXEC"), fakeexecPath());
        loadProject(QStringLiteral("1.0.0.0.0"),
                    "<Instrument name=\"Pld1\" kinds=\"PldProgrammer\" address=\"usb:1\" features=\"8\">"
                    "<Executable key=\"ExecYostrel\" path=\"${FAKEEXEC}\" options=\"-h -v3 -x\"/>"
                    "<Executable key=\"ExecIce\" path=\"${FAKEEXEC}\" options=\"\"/></Instrument>"
                    "<Instrument name=\"Pld2\" kinds=\"PldProgrammer\" address=\"usb:2\" features=\"2048\">"
                    "<Executable key=\"ExecYostrel\" path=\"${FAKEEXEC}\"/></Instrument>"
                    "<Instrument name=\"Pld3\" kinds=\"PldProgrammer\" address=\"usb:3\"></Instrument>"
                    "<Instrument name=\"Tester1\" kinds=\"Tester\" address=\"t:1\">"
                    "<Executable key=\"ExecTst\" path=\"${FAKEEXEC}\"/></Instrument>"
                    "<InstrumentValue key=\"MaxTaps.1\" value=\"2\"/>"
                    "<PreferredInstrument name=\"Pld1\"/>");
        P = projectPath;
        ASSERT_TRUE(writeFile(P + "/prog/a.yostrel", "YOSTREL\nREFERENCE \"Data File\"\nDATA a.svf\n"));
        ASSERT_TRUE(writeFile(P + "/prog/a.gen", "GEN\n"));
        ASSERT_TRUE(writeFile(P + "/prog/a.svf", kFamilySvf));
        void* p = nullptr;
        ASSERT_EQ(host->service(QStringLiteral("QViInstrument"), &p), 0);
        instruments = static_cast<QViInstrument*>(p);
    }
    void TearDown() override
    {
        if (instruments)
            instruments->release();
        instruments = nullptr;
        RunnerHostTest::TearDown();
    }
    // Answers the next modal dialog (after the event loop turns) with done(result), after run.
    static void answerNextDialog(int result, const std::function<void(QDialog*)>& run = {})
    {
        QTimer::singleShot(0, [result, run] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (run)
                run(dialog);
            dialog->done(result);
        });
    }
    QStringList output() const { return host->logPage(QStringLiteral("Output")); }

    QString P;
    QViInstrument* instruments = nullptr;
};

} // namespace yostreltest
