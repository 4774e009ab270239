// Runs host jobs (QVmJob) and plain processes (QViMainProcess) as real processes. Each process is
// waited for on a thread of its own; its output lines and its end are handed to the host's thread
// through queued calls, where the job's operations are called.
#pragma once

#include "hostinternal.h"

#include <qvframework/qvmjob.h>
#include <qvplatform/process.h>

#include <QMap>
#include <QObject>
#include <QPointer>

#include <memory>
#include <thread>

namespace qvhost {

class JobRunner : public QObject {
    Q_OBJECT
public:
    // Job states: 1 while running, 2 after the program ended by itself, 12 after a cancel,
    // 13 when the program could not be started or ended by a signal.
    enum { StateRunning = 1, StateEnded = 2, StateCancelled = 12, StateFailed = 13 };

    explicit JobRunner(QVHost* host);
    ~JobRunner() override;

    // Takes the job over; 1 when started, 0 when refused (the job is then deleted at once).
    int run(QVmJob* job);
    bool cancel(int id);
    QList<int> activeIds() const { return m_active.keys(); }
    int activeCount() const { return static_cast<int>(m_active.size()) + static_cast<int>(m_processes.size()); }

    bool startProcess(int id, const QString& workingDir, const QString& commandLine, bool showOutput);
    // A job for a receiver (QViMainProcessAdv): its output lines go to the receiver's stdout and
    // stderr slots, its end to the finished slot (all in Qt's coded form). The job id, or 0.
    int startReceiverJob(const QString& workingDir, const QString& commandLine, QObject* receiver,
                         const QByteArray& finishedSlot, const QByteArray& stdoutSlot, const QByteArray& stderrSlot);
    void setProcessReceiver(int id, QObject* receiver, const char* slot);
    // Calls a process receiver's slot (Qt's coded form) with what it takes of (job: null, end
    // text, exit code); false when the receiver has no such slot.
    static bool callProcessReceiver(QObject* receiver, const QByteArray& codedSlot, const QString& text, int exitCode);

    // Splits a command line: blanks, tabs and line ends separate words, a double-quoted run joins
    // NAME=value lines of a job's environment text (other lines are not variables).
    static std::vector<std::pair<std::string, std::string>> environmentOf(const QString& text);

private:
    // The output view a host gives every job it runs: the lines go to the log page "Execution Log".
    class JobOutputView final : public QVmOutputView {
    public:
        explicit JobOutputView(QVHost* host) : m_host(host) {}
        void append(const QString& text) override;
        // While the job's end is delivered, the lines appended are the plug-in's report of it.
        bool atEnd = false;
        QStringList endLines;

    private:
        QPointer<QVHost> m_host;
    };
    struct Running {
        int id = 0;
        QVmJob* job = nullptr;          // jobs
        bool showOutput = false;        // processes
        QPointer<QObject> receiver;     // processes
        QByteArray slot;                // processes
        QByteArray lineSlots[2];        // receiver jobs: the stdout and stderr slots
        QString program;
        qvp::Process process;
        std::thread waiter;
        QByteArray partial[2];
        QString startText;          // jobs: the start line, reported once before any output
        std::unique_ptr<JobOutputView> view; // jobs: the view the job was given
        bool startReported = false;
        bool launcher = false;        // jobs started through the console launcher (flag 0x1000000)
        bool cancelRequested = false; // a launcher job whose cancel was asked for
    };
    // Sets the cancel event of a launcher job, again a little later while the launcher has not made
    // it yet and the job still runs.
    void setLauncherEvent(int id);
    // Reports a job's start unless it was reported already.
    void reportStart(Running* r);
    // Splits the command line, starts its program and keeps it under key; null (with a log line) when
    // it cannot start. The caller fills in what the job reports and starts its waiter.
    Running* launchProcess(int key, const QString& workingDir, const QString& commandLine);
    std::unique_ptr<Running> launch(const QString& program, const QStringList& arguments, const QString& workingDir,
                                    const QString& environment, QString* error);
    void startWaiter(Running* r);
    void deliverOutput(int id, const QByteArray& chunk, bool error);
    void line(Running* r, const QString& text, bool error);
    void ended(int id);
    Running* find(int id) const;

    QVHost* m_host;
    int m_nextId = 1;
    QMap<int, Running*> m_active;     // jobs by id
    QMap<int, Running*> m_processes;  // processes by key (id + offset)
    QMap<int, std::pair<QPointer<QObject>, QByteArray>> m_receivers;
};

} // namespace qvhost
