// What the tests of the execution dialogs and of execute share: the project in which each plug-in
// has one up-to-date application and the tester instruments run fakeexec, and the dialog of an
// application as createExecDialog makes it and the execute path fills it.
#pragma once

#include <initializer_list>

#include "clustertestsupport.h"

#include <qvframework/qvapp.h>
#include <qvframework/qvappdlg.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextEdit>

#include <deque>

// Compares two texts and shows them readably when they differ.
#define EXPECT_TEXT(actual, expected) EXPECT_EQ(QString(actual).toStdString(), QString(expected).toStdString())

namespace cluster {

struct ExecVariant {
    Variant v;
    const char* applicationId; // the application of the fixture, also its test configuration
    const char* dialogClass;
    const char* formClass;
    const char* caption;    // the form's own caption
    const char* title;      // the title of the command-line question
    const char* helpTitle;
    bool flash;
    bool program = false; // a program dialog: no SENTHIK file, "infra" marks an infrastructure run
};

inline const ExecVariant kExecLogic{kLogic, "Logic1", "AppLogicTestExecDlg", "appLogicTestexecform",
                                    "Execute Logic Test Application: testapp1", "Logic Test", "Quistrel Plugin", false};
inline const ExecVariant kExecMemory{kMemory, "Memory1", "AppMemoryTestExecDlg", "appMemoryTestexecform",
                                     "Execute MemoryTest Application: testapp1", "Memory Test", "Dorsimm Plugin", false};
inline const ExecVariant kExecFlash{kFlash, "Flash1", "AppFlashTestExecDlg", "appFlashTestexecform",
                                    "Execute MemoryTest Application: testapp1", "Flash Test", "Brenvale Plugin", true};
inline const ExecVariant kExecCluster{kCluster, "Cluster1", "AppMemoryExecDlg", "appMemoryexecform",
                                      "Execute Memory Cluster Application: testapp1", "Memory Cluster Test",
                                      "Halvoring Plugin", false};
inline const ExecVariant kAllExecVariants[] = {kExecLogic, kExecMemory, kExecFlash, kExecCluster};

inline void PrintTo(const ExecVariant& e, std::ostream* os)
{
    *os << e.v.module;
}
inline std::string execVariantName(const ::testing::TestParamInfo<ExecVariant>& info)
{
    return info.param.v.module;
}

inline QString fakeexecPath()
{
    return QStringLiteral(QV_BINARY_DIR "/bin/fakeexec");
}

// A project text with the host-wide choice of showing the execution dialogs' options and command
// set to shown or hidden (the fixtures store "yes" for both).
inline QByteArray withOptionsShown(QByteArray text, bool shown)
{
    const QByteArray value = shown ? "yes" : "no";
    for (const char* key : {"ShowOptions", "ShowCommand"})
        text.replace(QByteArray("key=\"") + key + "\" value=\"yes\"", QByteArray("key=\"") + key + "\" value=\"" + value + "\"");
    return text;
}

// Whether qvhost --controls lists the control ("NAME CLASS") as shown.
inline bool controlShown(const QByteArray& output, const char* control)
{
    return QRegularExpression(QStringLiteral("control: %1 \\S+ \\S+ shown").arg(QLatin1String(control)))
        .match(QString::fromLocal8Bit(output))
        .hasMatch();
}

// An execution dialog made by a plug-in: its framework face and its widgets.
struct ExecDialog {
    std::unique_ptr<QVAppDlg> dlg;
    QDialog* widget = nullptr;

    template <class W>
    W* child(const char* name) const
    {
        W* w = widget ? widget->findChild<W*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_TRUE(w) << name;
        return w;
    }
    QString command() const { return dlg->commandText(); }
    QStringList tabTitles() const
    {
        QStringList titles;
        auto* tabs = child<QTabWidget>("InstrumentOptions");
        for (int i = 0; tabs && i < tabs->count(); ++i)
            titles.append(tabs->tabText(i));
        return titles;
    }
    static QStringList items(QComboBox* combo)
    {
        QStringList list;
        for (int i = 0; combo && i < combo->count(); ++i)
            list.append(combo->itemText(i));
        return list;
    }
};

class ExecTest : public ClusterTest {
protected:
    void TearDown() override
    {
        dialogs.clear();
        if (instrument) {
            instrument->release();
            instrument = nullptr;
        }
        ClusterTest::TearDown();
    }

    // The project the plug-in runs in.
    virtual QByteArray execProjectText()
    {
        QFile f(QStringLiteral(QV_SOURCE_DIR "/data/cluster_exec_project.xml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void loadExec(const ExecVariant& e)
    {
        host->setVariable(QStringLiteral("FAKEEXEC"), fakeexecPath());
        ASSERT_TRUE(host->loadProjectText(execProjectText(), projectPath)) << host->lastError().toStdString();
        ASSERT_TRUE(host->loadPlugin(pluginPath(e.v.module))) << host->lastError().toStdString();
        ASSERT_EQ(host->registerModules(), 1);
        void* p = nullptr;
        ASSERT_EQ(host->service(QStringLiteral("QViInstrument"), &p), 0);
        instrument = static_cast<QViInstrument*>(p);
        host->clearCalls();
    }
    QVApplication* record(const ExecVariant& e) { return recordOf(QString::fromLatin1(e.applicationId)); }

    // The dialog as createExecDialog makes it, filled as the execute path fills it.
    ExecDialog& open(const ExecVariant& e, bool infrastructure = false, QVSettingsMap* settings = nullptr,
                     QViApplication* rec = nullptr)
    {
        auto seq = held<QViAppSequence>(e.v.module, "QViAppSequence");
        auto* app = static_cast<QVApp*>(seq.p);
        QViApplication* r = rec ? rec : record(e);
        const QWidgetList before = QApplication::topLevelWidgets();
        ExecDialog d;
        d.dlg.reset(app->createExecDialog(nullptr, nullptr, true, 0, instrument, r, infrastructure, settings));
        EXPECT_TRUE(d.dlg);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.contains(w) && QLatin1String(w->metaObject()->className()) == QLatin1String(e.dialogClass))
                d.widget = qobject_cast<QDialog*>(w);
        EXPECT_TRUE(d.widget) << e.dialogClass;
        if (d.dlg) {
            d.dlg->setProjectPath(projectPath);
            d.dlg->setTestConfigId(r->getTestConfigId());
            d.dlg->setApplicationId(r->getApplicationId());
            d.dlg->setApplicationName(r->getApplicationId());
            if (!e.flash)
                d.dlg->setSenthikFile(infrastructure ? QStringLiteral("infra")
                                                     : e.program ? QString() : r->getSenthikFileName(false));
            d.dlg->setGenFile(r->getGenFileName(false));
            d.dlg->updateIOPinsPage();
            d.dlg->updateCommandLine();
            d.dlg->updateIOPinsPage();
        }
        dialogs.push_back(std::move(d));
        return dialogs.back();
    }

    QViInstrument* instrument = nullptr;
    std::deque<ExecDialog> dialogs; // references stay valid while more are opened
};

class ExecVariantTest : public ExecTest, public ::testing::WithParamInterface<ExecVariant> {};

// Runs through execute: fakeexec records its folder and arguments and follows a script.
class ExecuteTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        recordFile = work.filePath(QStringLiteral("fakeexec.record"));
        scriptFile = work.filePath(QStringLiteral("fakeexec.script"));
        qputenv("QV_FAKEEXEC_RECORD", recordFile.toLocal8Bit());
        qputenv("QV_FAKEEXEC_SCRIPT", scriptFile.toLocal8Bit());
        writeScript("exit 0\n");
    }
    void TearDown() override
    {
        qunsetenv("QV_FAKEEXEC_RECORD");
        qunsetenv("QV_FAKEEXEC_SCRIPT");
        ExecTest::TearDown();
    }
    void loadExecApp(const ExecVariant& e)
    {
        loadExec(e);
        const QString id = QString::fromLatin1(e.applicationId);
        ASSERT_TRUE(QDir().mkpath(projectPath + "/" + id + "/" + id)); // the run's working folder
        record(e)->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1 [usb:1]"));
    }
    void writeScript(const char* text)
    {
        QFile f(scriptFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // What fakeexec recorded of its runs: "cwd=..." and "arg=..." lines.
    QStringList recorded()
    {
        QFile f(recordFile);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        f.close();
        f.remove();
        return lines;
    }
    // One run per case: fakeexec follows the case's script ("wait" ones are cancelled as their job
    // starts); the result lines the run logs and whether it opened the viewer must match the case.
    struct ExitCase {
        const char* script;
        QStringList lines;
        bool viewer;
    };
    void expectExitCases(const ExecVariant& e, std::initializer_list<ExitCase> cases)
    {
        host->setSetting(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
        bool cancelOnStart = false;
        const QMetaObject::Connection connection =
            QObject::connect(host.get(), &QVHost::jobStarted, host.get(), [&](int id) {
                if (cancelOnStart)
                    host->cancelJob(id);
            });
        const QStringList results{"Test Execution Passed", "Test Execution Failed", "Failing TAPs: 1+3", "Failing TAPs: 1+2", "Failing TAP: 2",
                                  "Test application compiled, warnings found", "Test Execution Error", "Execution Cancelled"};
        for (const ExitCase& c : cases) {
            SCOPED_TRACE(c.script);
            writeScript(c.script);
            cancelOnStart = QByteArray(c.script).startsWith("wait");
            const int logBefore = int(host->logPage(QStringLiteral("Execution Log")).size());
            const int viewersBefore = int(host->viewerCalls().size());
            ASSERT_TRUE(execute(e));
            QStringList lines;
            for (const QString& l : host->logPage(QStringLiteral("Execution Log")).mid(logBefore))
                if (results.contains(l))
                    lines.append(l);
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(int(host->viewerCalls().size()) - viewersBefore, c.viewer ? 1 : 0);
        }
        QObject::disconnect(connection);
    }
    bool execute(const ExecVariant& e, bool infrastructure = false)
    {
        auto exec = held<QViAppExec>(e.v.module, "QViAppExec");
        const QString id = QString::fromLatin1(e.applicationId);
        const bool started = exec->execute(id, id, true, infrastructure);
        EXPECT_TRUE(host->waitForJobs());
        return started;
    }
    QStringList runCalls(const char* module)
    {
        QStringList runs;
        for (const QString& c : callsOf(module))
            if (c.startsWith(QLatin1String("QViMainJob::run(")))
                runs.append(c.mid(int(qstrlen("QViMainJob::"))));
        return runs;
    }
    QStringList viewers()
    {
        QStringList calls;
        for (const qvhost::ViewerCall& c : host->viewerCalls())
            calls.append(c.service + "::" + c.operation + "(" + c.arguments.join(",") + ")");
        return calls;
    }
    QStringList expectedRecord(const QString& folder, const QStringList& args)
    {
        QStringList lines{"cwd=" + folder};
        for (const QString& a : args)
            lines.append("arg=" + a);
        lines.append(QStringLiteral("end"));
        return lines;
    }

    QString recordFile, scriptFile;
};


} // namespace cluster
