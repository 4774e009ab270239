// What the WGL player tests share: a project with PLD programmer instruments ("Wgl1" with the WGL
// player, parallel I/O and no default options; "Wgl2" with the player, the feature 0x800 and the
// default options "-h -v2 -x"; "Pld3" with only another programmer), fakeexec as the player, and
// WGL player applications made the host's way, through the plug-in's WGL file page.
#pragma once

#include <runnertestsupport.h>

#include <appwglplayer.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

namespace quesdortest {

using runnertest::readFile;
using runnertest::writeFile;

inline QString fakeexecPath()
{
    return QStringLiteral(QV_BINARY_DIR "/bin/fakeexec");
}

class QuesdorHostTest : public runnertest::RunnerHostTest {
protected:
    QuesdorHostTest() : RunnerHostTest("quesdor") {}
    void SetUp() override
    {
        RunnerHostTest::SetUp();
        host->setVariable(QStringLiteral("FAKEEXEC"), fakeexecPath());
        loadProject(QStringLiteral("1.0.0.0.0"), fixture);
        P = projectPath;
        ASSERT_TRUE(writeFile(P + "/pat/a.wgl", "WGL\n"));
    }
    // The project's instruments; MaxTaps.1 gives "Wgl1" two TAPs ("Wgl2" has the default four).
    static constexpr const char* fixture =
        "<Instrument name=\"Wgl1\" kinds=\"PldProgrammer\" address=\"usb:1\" features=\"8\">"
        "<Executable key=\"ExecWgl\" path=\"${FAKEEXEC}\" options=\"\"/></Instrument>"
        "<Instrument name=\"Wgl2\" kinds=\"PldProgrammer\" address=\"usb:2\" features=\"0x800\">"
        "<Executable key=\"ExecWgl\" path=\"${FAKEEXEC}\" options=\"-h -v2 -x\"/></Instrument>"
        "<Instrument name=\"Pld3\" kinds=\"PldProgrammer\" address=\"usb:3\">"
        "<Executable key=\"ExecYostrel\" path=\"${FAKEEXEC}\"/></Instrument>"
        "<Instrument name=\"Tester1\" kinds=\"Tester\" address=\"t:1\">"
        "<Executable key=\"ExecWgl\" path=\"${FAKEEXEC}\"/></Instrument>"
        "<InstrumentValue key=\"MaxTaps.1\" value=\"2\"/>"
        "<PreferredInstrument name=\"Wgl1\"/>";

    // A new application made through a new WGL file page: the test configuration, the page's
    // record, the chosen file, accepted. False when the page refused.
    bool createApp(const QString& id, const QString& wgl)
    {
        auto actions = held<QViActions>("QViActions");
        std::unique_ptr<QWidget> widget(actions->createWidget("settings"));
        QVAppWizardPage* page = qvWizardPage(widget.get());
        if (!page)
            return false;
        host->createTestConfiguration(id);
        page->newApplication(id, QString());
        auto* combo = widget->findChild<QComboBox*>("WGLcomboBox");
        combo->addItem(wgl);
        combo->setCurrentIndex(combo->count() - 1);
        if (!page->applyPage(id)) {
            page->rejectApplication(id);
            return false;
        }
        page->acceptApplication(id);
        return true;
    }
    AppWGLPlayer* wgl(const char* id) const { return dynamic_cast<AppWGLPlayer*>(host->record(id)); }
    QVApplication* record(const char* id) const { return dynamic_cast<QVApplication*>(host->record(id)); }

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

    QString P;
};

} // namespace quesdortest
