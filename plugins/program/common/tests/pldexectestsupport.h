// What the run tests of the PLD JEDEC, SVF and STAPL program plug-ins share: a project whose
// "PldProgrammer" instruments run fakeexec under every key the three programmers use ("ExecYostrel",
// "ExecBecYostrel", "ExecStapl", "ExecIce"; Pld1 with the default options "-h -v2 -x -x"), a
// second instrument with parallel I/O excluded and a path with a blank, one board of two parts, and
// applications of any record class with the record's scripted actions, family and program options.
#pragma once

#include <runnertestsupport.h>

#include <istorn/qvpldprogram.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMetaMethod>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <string>

namespace pldexectest {

using runnertest::readFile;
using runnertest::writeFile;

inline QString fakeexecPath()
{
    return QStringLiteral(QV_BINARY_DIR "/bin/fakeexec");
}

// The instruments and the board.
inline const QByteArray kInstruments =
    "<Instrument name=\"Pld1\" kinds=\"PldProgrammer\" address=\"usb:1\" features=\"8\">"
    "<Executable key=\"ExecYostrel\" path=\"${FAKEEXEC}\" options=\"-h -v2 -x -x\"/>"
    "<Executable key=\"ExecBecYostrel\" path=\"${FAKEEXEC}\" options=\"-h -v2 -x -x\"/>"
    "<Executable key=\"ExecStapl\" path=\"${FAKEEXEC}\" options=\"-h -v2 -x -x\"/>"
    "<Executable key=\"ExecIce\" path=\"${FAKEEXEC}\"/></Instrument>"
    "<Instrument name=\"Pld2\" kinds=\"PldProgrammer\" address=\"usb:2\" features=\"0x808\">"
    "<Executable key=\"ExecYostrel\" path=\"/opt/pld tools/prog\"/>"
    "<Executable key=\"ExecBecYostrel\" path=\"/opt/pld tools/prog\"/>"
    "<Executable key=\"ExecIce\" path=\"/opt/pld tools/ice\"/></Instrument>"
    "<Instrument name=\"Tester1\" kinds=\"Tester\" address=\"t:1\">"
    "<Executable key=\"ExecTst\" path=\"${FAKEEXEC}\"/></Instrument>"
    "<PreferredInstrument name=\"Pld1\"/>"
    "<Board id=\"B1\"><Part name=\"U1\" model=\"m1\"/><Part name=\"U2\" model=\"m2\"/></Board>";

// The scripted actions of the fixture: "verify" of U2 only with Verify (v, included at first);
// "program" for every device with the procedures Erase (e, included), Blank (b, excluded), Write (w,
// always run), Secure (s, included), Protect (-ps, excluded).
inline const QByteArray kActions =
    "<Actions><Action name=\"verify\" devices=\"B1:U2\"><Option name=\"Verify\" symbol=\"v\" flags=\"2\"/></Action>"
    "<Action name=\"program\">"
    "<Option name=\"Erase\" symbol=\"e\" flags=\"2\"/><Option name=\"Blank\" symbol=\"b\" flags=\"1\"/>"
    "<Option name=\"Write\" symbol=\"w\" flags=\"4\"/><Option name=\"Secure\" symbol=\"s\" flags=\"2\"/>"
    "<Option name=\"Protect\" symbol=\"-ps\" flags=\"1\"/></Action></Actions>";

// The family 5 with the operation modes Fast (",f") and Slow (no value), and one without a name.
inline const QByteArray kFamily =
    "<Family id=\"5\" name=\"Family five\"/>"
    "<ProgramOptions><Option name=\"Fast\" symbol=\",f\"/><Option name=\"\" symbol=\"x\"/>"
    "<Option name=\"Slow\" symbol=\"\"/></ProgramOptions>";

// An application (test configuration and record id) of a record class choosing U1 and U2 of B1;
// extra goes into the record.
inline QByteArray pldApplication(const QString& id, const char* recordClass, const QByteArray& extra = QByteArray())
{
    const QByteArray x = id.toHtmlEscaped().toUtf8();
    return "<TestConfiguration id=\"" + x + "\"><Application><Record class=\"" + QByteArray(recordClass) + "\" id=\"" +
           x + "\" cfg=\"" + x + "\">" + extra +
           "<Pld><Element board=\"B1\" device=\"U1\" in=\"u1.dat\"/><Element board=\"B1\" device=\"U2\" in=\"u2.dat\"/>"
           "</Pld></Record></Application></TestConfiguration>";
}

// The entries of a combo box, of a list and the tab titles of a tab widget, in their order.
template <typename TextAt>
QStringList textsUpTo(int count, TextAt textAt)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(textAt(i));
    return list;
}

inline QStringList entries(const QComboBox* combo)
{
    return textsUpTo(combo->count(), [combo](int i) { return combo->itemText(i); });
}

inline QStringList texts(const QListWidget* list)
{
    return textsUpTo(list->count(), [list](int i) { return list->item(i)->text(); });
}

inline QStringList tabTexts(const QTabWidget* tabs)
{
    return textsUpTo(tabs->count(), [tabs](int i) { return tabs->tabText(i); });
}

// The names of the slots a class declares itself (not those it inherits), in declaration order.
inline QStringList ownSlotNames(const QMetaObject* mo)
{
    QStringList names;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Slot)
            names.append(QString::fromLatin1(mo->method(i).name()));
    return names;
}

// What a user does in an execution dialog's details dialog before closing it: moves the first
// included device out, picks the action, then moves the action's first excluded procedure in and
// its first included one out.
inline void editDetails(QDialog* details, const QString& action)
{
    const auto moveFirst = [details](const char* list, const char* button) {
        auto* items = details->findChild<QListWidget*>(list);
        auto* move = details->findChild<QPushButton*>(button);
        ASSERT_TRUE(items && move) << list;
        items->clearSelection();
        if (items->count() > 0) {
            items->item(0)->setSelected(true);
            move->click();
        }
    };
    moveFirst("DevicesIncluded", "RemoveDevices");
    auto* operation = details->findChild<QComboBox*>("Operation");
    ASSERT_NE(operation, nullptr);
    ASSERT_GE(operation->findText(action), 0) << action.toStdString();
    operation->setCurrentText(action);
    emit operation->textActivated(action);
    moveFirst("ProceduresExcluded", "AddProcs");
    moveFirst("ProceduresIncluded", "RemoveProcs");
}

class PldExecTest : public runnertest::RunnerHostTest {
protected:
    explicit PldExecTest(const char* module) : RunnerHostTest(module) {}
    void SetUp() override
    {
        RunnerHostTest::SetUp();
        host->setVariable(QStringLiteral("FAKEEXEC"), fakeexecPath());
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
    void loadWith(const QByteArray& body) { loadProject(QStringLiteral("1.0.0.0.0"), kInstruments + body); }
    QVApplication* record(const QString& id) const { return dynamic_cast<QVApplication*>(host->record(id)); }
    void setParams(const QString& id, const QList<QPair<QString, QString>>& params)
    {
        for (const auto& p : params)
            record(id)->setExecParamValue(p.first, p.second);
    }
    // The record's execution settings.
    QMap<QString, QString> params(const QString& id) const
    {
        QMap<QString, QString> values;
        for (const QString& key : record(id)->execParamKeys())
            values.insert(key, record(id)->execParamValue(key));
        return values;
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
};

// Runs with fakeexec as the programmer or player: what it is told to do, what it noted, the jobs
// the host was handed, and qvhost showing the execution dialog of a run.
class PldRunTest : public runnertest::RunnerFakeexecTest<PldExecTest> {
protected:
    using RunnerFakeexecTest::RunnerFakeexecTest;
    // qvhost runs the application of the project as it is now, with the dialog, its options and
    // its command shown (or both hidden: the stored host-wide choice), writes the dialog to png and
    // lists its controls and its layout faults (cut texts, overlaps): its output.
    QString qvhostShowsTheDialog(const QString& applicationId, const QString& png, bool optionsShown = true)
    {
        const QString project = work.filePath(QStringLiteral("project.xml"));
        const QString shown = optionsShown ? QStringLiteral("yes") : QStringLiteral("no");
        host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("yes"));
        instruments->setProperty(QStringLiteral("ShowOptions"), shown);
        instruments->setProperty(QStringLiteral("ShowCommand"), shown);
        EXPECT_TRUE(host->saveProject(project));
        QProcess qvhost;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKEEXEC"), fakeexecPath());
        qvhost.setProcessEnvironment(env);
        qvhost.setProcessChannelMode(QProcess::MergedChannels);
        qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                     {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--execute",
                      applicationId, "--dialog-png", png, "--controls", "--layout", "--quiet"});
        EXPECT_TRUE(qvhost.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(qvhost.readAll());
        EXPECT_EQ(qvhost.exitCode(), 0) << out.toStdString();
        if (!qEnvironmentVariableIsEmpty("QV_KEEP_PNG"))
            QFile::copy(png, qEnvironmentVariable("QV_KEEP_PNG"));
        return out;
    }
    // The "layout:" lines of qvhost's output: texts cut, widgets on one another.
    static std::string layoutFaults(const QString& out)
    {
        return out.split(QLatin1Char('\n'))
            .filter(QRegularExpression(QStringLiteral("^layout: ")))
            .join(QLatin1Char('\n'))
            .toStdString();
    }
    // The dialog with its options and command hidden keeps the room its rows need.
    void expectACleanCollapsedDialog(const QString& applicationId, int expandedHeight)
    {
        const QString png = work.filePath(QStringLiteral("collapsed.png"));
        const QString out = qvhostShowsTheDialog(applicationId, png, false);
        EXPECT_EQ(layoutFaults(out), "");
        const QImage image(png);
        EXPECT_GE(image.height(), 100);
        EXPECT_LT(image.height(), expandedHeight);
        EXPECT_FALSE(runnertest::controlShown(out, "Command QTextEdit"));
    }
};

} // namespace pldexectest
