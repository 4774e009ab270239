// What the 1532 runner's run tests share: a project with PLD programmer instruments whose
// executables are fakeexec ("Pld1" offers parallel I/O, feature 8, and default options; "Pld2" has
// feature 2048), the plug-in loaded, and the ZOLVANE fixtures in the project folder "isc".
#pragma once

#include "hobrixtestsupport.h"

#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace hobrix {

inline QString fakeexecPath()
{
    return QStringLiteral(QV_BINARY_DIR "/bin/fakeexec");
}

class ExecTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        host->setVariable(QStringLiteral("FAKEEXEC"), fakeexecPath());
        loadProject(QStringLiteral("1.0.0.0.0"),
                    "<Instrument name=\"Pld1\" kinds=\"PldProgrammer\" address=\"usb:1\" features=\"8\">"
                    "<Executable key=\"ExecIsp\" path=\"${FAKEEXEC}\" options=\"-h -v2 -x -x\"/>"
                    "<Executable key=\"ExecIce\" path=\"${FAKEEXEC}\" options=\"\"/></Instrument>"
                    "<Instrument name=\"Pld2\" kinds=\"PldProgrammer\" address=\"usb:2\" features=\"2048\">"
                    "<Executable key=\"ExecIsp\" path=\"${FAKEEXEC}\"/><Executable key=\"ExecYostrel\" path=\"${FAKEEXEC}\"/>"
                    "</Instrument>"
                    "<Instrument name=\"Tester1\" kinds=\"Tester\" address=\"t:1\">"
                    "<Executable key=\"ExecTst\" path=\"${FAKEEXEC}\"/></Instrument>"
                    "<InstrumentValue key=\"MaxTaps.1\" value=\"2\"/>"
                    "<PreferredInstrument name=\"Pld1\"/>");
        zuv = zuvFolder(projectPath + QStringLiteral("/isc")) + QStringLiteral("/board.zuv");
        void* p = nullptr;
        ASSERT_EQ(host->service(QStringLiteral("QViInstrument"), &p), 0);
        instruments = static_cast<QViInstrument*>(p);
    }
    void TearDown() override
    {
        if (instruments)
            instruments->release();
        instruments = nullptr;
        HostTest::TearDown();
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

    QString zuv;
    QViInstrument* instruments = nullptr;
};

} // namespace hobrix
