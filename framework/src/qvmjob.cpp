/*
 * Keeps the launch data of one program run and passes its progress on as signals. started takes
 * hold of the log service and finished gives it back, so the two belong together, with the output
 * calls in between. Text goes to the log or to outputView, depending on which is there.
 */
#include "qvframework/qvmjob.h"

#include "qvframework/qvihost.h"
#include "qvframework/qvplugin.h"

#include <utility>

namespace {
const QString kExecutionLog = QStringLiteral("Execution Log");
}

QVmJob::QVmJob(QString program_, const QStringList& arguments_, const QString& workingDir_,
               const QString& /*caption*/, const QString& testConfigId_, const QString& genFile_,
               const QString& applicationId_, bool infrastructure_, const QString& execErrorFile_,
               const QString& errorFile_, unsigned flags_, int number_, const QString& environment_,
               const QString& mode_, const QString& show_)
    : environment(environment_), program(std::move(program_)), arguments(arguments_), workingDir(workingDir_),
      testConfigId(testConfigId_), genFile(genFile_), applicationId(applicationId_), infrastructure(infrastructure_),
      execErrorFile(execErrorFile_), errorFile(errorFile_), flags(flags_), number(number_), mode(mode_), show(show_)
{
}

QVmJob::~QVmJob() = default;

void QVmJob::started(const QString& text)
{
    void* p = nullptr;
    // A failed lookup is no error: logHeld stays false and the text goes to outputView, if there
    // is one.
    if (qvCreateInterface(QString::fromLatin1(QViMainLogview::iid()), &p) == QVInterface::QViResultOk && p) {
        logService = static_cast<QViMainLogview*>(p);
        logHeld = true;
    }
    if (logHeld)
        logService->write(kExecutionLog, text);
    else if (outputView)
        outputView->append(text);
    emit SignalStarted(this, text);
}

void QVmJob::finished(const QString& text, int exitCode)
{
    if (logHeld)
        logService->write(kExecutionLog, text);
    else if (outputView)
        outputView->append(text);
    emit SignalFinished(this, text, exitCode);
    // Released after the signal, so receivers still run while the log is held. The members are
    // cleared before release(), so a second finished() cannot release it twice.
    if (logHeld) {
        QViMainLogview* log = logService;
        logService = nullptr;
        logHeld = false;
        log->release();
    }
}

void QVmJob::exited(const QString& text, int exitCode)
{
    emit SignalExit(this, text, exitCode);
}

void QVmJob::standardOutput(const QString& text)
{
    // The flag governs the echo alone; the signal below is sent in any case. Here outputView comes
    // before the log, the reverse of started and finished.
    if (flags & FlagEchoStdout) {
        if (outputView)
            outputView->append(text);
        else if (logHeld)
            logService->write(kExecutionLog, text);
    }
    emit SignalStdout(this, text);
}

void QVmJob::standardError(const QString& text)
{
    if (flags & FlagEchoStderr) {
        if (outputView)
            outputView->append(text);
        else if (logHeld)
            logService->write(kExecutionLog, text);
    }
    emit SignalStderr(this, text);
}
