// Test support for the application step sequence: the test process plays the plug-in (its
// framework copy's create hook reaches the host stand-in), a scripted execution dialog, a QVApp
// that makes it, a job receiver, and a job service that keeps the jobs it is given instead of
// running them.
#pragma once

#include <lisvard/qvapplication.h>
#include <qvframework/qvapp.h>
#include <qvframework/qvappdlg.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvmjob.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace apptest {

// What a dialog was told, kept after the dialog is deleted.
struct DialogLog {
    QStringList calls;
    QString caption;
    bool testerMode = false;
};

// An execution dialog with a fixed command text and working folder.
class TestDlg : public QVAppDlg {
public:
    TestDlg(QViApplication* record, QVSettingsMap* settings, DialogLog* log) : QVAppDlg(record, settings), m_log(log)
    {
        if (m_log)
            m_log->testerMode = settings != nullptr;
        ready = true;
    }
    ~TestDlg() override { note(QStringLiteral("deleted")); }

    void updateIOPinsPage() override { note(QStringLiteral("updateIOPinsPage")); }
    void updateCommandLine() override { note(QStringLiteral("updateCommandLine")); }
    QString projectPath() override { return m_projectPath; }
    void setProjectPath(QString t) override { m_projectPath = t; note(QStringLiteral("setProjectPath(%1)").arg(t)); }
    QString testConfigId() override { return m_testConfigId; }
    void setTestConfigId(QString t) override { m_testConfigId = t; note(QStringLiteral("setTestConfigId(%1)").arg(t)); }
    QString applicationId() override { return m_applicationId; }
    void setApplicationId(QString t) override { m_applicationId = t; note(QStringLiteral("setApplicationId(%1)").arg(t)); }
    QString applicationName() override { return m_applicationName; }
    void setApplicationName(QString t) override { m_applicationName = t; note(QStringLiteral("setApplicationName(%1)").arg(t)); }
    QString genFile() override { return m_genFile; }
    void setGenFile(const QString& t) override { m_genFile = t; note(QStringLiteral("setGenFile(%1)").arg(t)); }
    QString senthikFile() override { return m_senthikFile; }
    void setSenthikFile(const QString& t) override { m_senthikFile = t; note(QStringLiteral("setSenthikFile(%1)").arg(t)); }
    QString commandText() override { return command; }
    QString workingDir() override { return workingFolder; }
    void save() override { note(QStringLiteral("save")); }
    void setCaption(const QString& text) override
    {
        if (m_log)
            m_log->caption = text;
        note(QStringLiteral("setCaption"));
    }
    int exec() override
    {
        note(QStringLiteral("exec"));
        return execResult;
    }
    void setExecParam(const QString& key, const QString& value) override
    {
        note(QStringLiteral("setExecParam(%1,%2)").arg(key, value));
        QVAppDlg::setExecParam(key, value);
    }

    QString command;
    QString workingFolder;
    int execResult = 0;

private:
    void note(const QString& call)
    {
        if (m_log)
            m_log->calls << call;
    }
    DialogLog* m_log;
    QString m_projectPath, m_testConfigId, m_applicationId, m_applicationName, m_genFile, m_senthikFile;
};

// The job receiver with the framework's slot names.
class Receiver : public QObject {
    Q_OBJECT
public:
    QStringList lines;
public slots:
    void OnExecStart(QVmJob*, const QString& text) { lines << QStringLiteral("start: ") + text; }
    void OnStdout(QVmJob*, const QString& text) { lines << QStringLiteral("stdout: ") + text; }
    void OnStderr(QVmJob*, const QString& text) { lines << QStringLiteral("stderr: ") + text; }
    void OnExecFinish(QVmJob* job, const QString& text, int exitCode)
    {
        lines << QStringLiteral("finish: %1 (%2) state %3").arg(text).arg(exitCode).arg(job ? job->state : -1);
    }
    void OnOther(QVmJob*, const QString& text) { lines << QStringLiteral("other: ") + text; }
    void OnExit(QVmJob*, const QString& text, int exitCode) { lines << QStringLiteral("exit: %1 (%2)").arg(text).arg(exitCode); }
};

// A QVApp whose execution dialog is a TestDlg with the given command.
class TestApp : public QVApp {
public:
    QVAppDlg* createExecDialog(QWidget*, const char*, bool, int, QViInstrument* instrument, QViApplication* record,
                               bool infrastructure, QVSettingsMap* settings) override
    {
        ++dialogsMade;
        lastInstrument = instrument;
        lastInfrastructure = infrastructure;
        if (!makeDialog)
            return nullptr;
        auto* d = new TestDlg(record, settings, &dialogLog);
        d->command = command;
        d->workingFolder = workingFolder;
        d->execResult = execResult;
        return d;
    }
    QObject* jobReceiver() override { return &receiver; }

    QString command = QStringLiteral("/bin/prog -M2");
    QString workingFolder;
    int execResult = 0;
    bool makeDialog = true;
    int dialogsMade = 0;
    QViInstrument* lastInstrument = nullptr;
    bool lastInfrastructure = false;
    DialogLog dialogLog;
    Receiver receiver;
};

// A job service that keeps the jobs handed to it (the test owns them).
class KeepingJobs : public QViMainJob {
public:
    void addRef() override { ++refs; }
    void release() override { --refs; }
    QViResult queryInterface(const QString&, void**) override { return QVInterface::QViResultNotAvailable; }
    int run(QVmJob* job) override
    {
        jobs.emplace_back(job);
        return 1;
    }
    int refs = 0;
    std::vector<std::unique_ptr<QVmJob>> jobs;
};

// The hook that the test's framework copy calls: the host stand-in, except that a KeepingJobs
// service, when set, answers "QViMainJob".
inline KeepingJobs*& keepingJobs()
{
    static KeepingJobs* jobs = nullptr;
    return jobs;
}

inline QViResult createProc(void* manager, const QString& name, void** out, const QString& module)
{
    if (keepingJobs() && module.isEmpty() && name == QLatin1String("QViMainJob") && out) {
        keepingJobs()->addRef();
        *out = static_cast<QViMainJob*>(keepingJobs());
        return QVInterface::QViResultOk;
    }
    return QVHost::createProc(manager, name, out, module);
}

} // namespace apptest
