// A run of an external program that the host starts on a plug-in's behalf. The plug-in builds the
// job and hands it to the host's job service (QViMainJob::run); from then on the host owns it,
// feeds it the process's life events through the virtual operations below and deletes it. The host
// knows this class's layout and operations: field order and operation order are part of the
// contract.
#pragma once

#include "qviunknown.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QViMainLogview;

// The text view that the host may attach to a job; output and result lines are appended to it.
class QV_INTERFACE QVmOutputView {
public:
    virtual void append(const QString& text) = 0;

protected:
    ~QVmOutputView() = default;
};

class QV_INTERFACE QVmJob : public QObject {
    Q_OBJECT
public:
    // Job flags that the job itself reads.
    enum : unsigned {
        FlagEchoStdout = 0x1,
        FlagEchoStderr = 0x2,
    };
    // Job state values that the plug-ins read.
    enum : int {
        StateCancelled = 12,
    };

    QVmJob(QString program, const QStringList& arguments, const QString& workingDir, const QString& caption,
           const QString& testConfigId, const QString& genFile, const QString& applicationId, bool infrastructure,
           const QString& execErrorFile, const QString& errorFile, unsigned flags, int number,
           const QString& environment, const QString& mode, const QString& show);
    ~QVmJob() override;

    // Events from the host job service, in the order the host delivers them.
    virtual void started(const QString& text);
    virtual void finished(const QString& text, int exitCode);
    virtual void exited(const QString& text, int exitCode);
    virtual void standardOutput(const QString& text);
    virtual void standardError(const QString& text);

    // Fields in declaration order.
    QString environment;
    QString reservedText1;
    QStringList reservedList;
    QString program;
    QStringList arguments;
    QString workingDir;
    QString testConfigId;
    QString genFile;
    QString applicationId;
    bool infrastructure = false;
    QString execErrorFile;
    QString errorFile;
    bool resultViewSuppressed = false;
    QVmOutputView* outputView = nullptr;
    QViMainLogview* logService = nullptr;
    bool logHeld = false;
    unsigned flags = 0;
    int number = 0;
    QString mode;
    QString show;
    int state = 0;
    QString reservedText2;

signals:
    void SignalStarted(QVmJob*, const QString& str);
    void SignalStdout(QVmJob*, const QString& str);
    void SignalStderr(QVmJob*, const QString& str);
    void SignalFinished(QVmJob*, const QString& str, int ExitCode);
    void SignalExit(QVmJob*, const QString& str, int ExitCode);
};
