/*
 * Starts programs, splits their output into lines and turns their end into job callbacks, receiver
 * slots, log entries and host signals. A start goes through launch(), which sets up a Running; the
 * Running is then put in one of two maps, and startWaiter() gives it a thread. Handlers and waiter
 * threads only post queued calls that carry an id, and the receiving methods look the id up again,
 * since the Running may be gone by then. A Running in a map belongs to that map until ended() or
 * the destructor joins its thread and deletes it.
 */
#include "jobrunner.h"

#include <qvplatform/console.h>
#include <qvplatform/sync.h>

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>

namespace qvhost {

namespace {
// Offsets keep the keys of the two maps apart, because find() searches both with one number: plain
// process 5 has key 16777221, and receiver job 7 has key 33554439. This holds while ids stay below
// 1 << 24.
constexpr int kProcessKeyBase = 1 << 24;
constexpr int kReceiverKeyBase = 1 << 25; // jobs started for a receiver (QViMainProcessAdv)

// Serves only the command text shown in logs and start lines; the words handed to a process are
// not changed by it.
QString quotedIfBlank(const QString& s)
{
    return s.contains(QLatin1Char(' ')) ? QLatin1Char('"') + s + QLatin1Char('"') : s;
}
} // namespace

JobRunner::JobRunner(QVHost* host) : m_host(host) {}

// Ends what still runs without telling anyone: no finished(), no receiver slot, no jobEnded. Calls
// still queued for this object are dropped by Qt when the QObject goes.
JobRunner::~JobRunner()
{
    auto finish = [](QMap<int, Running*>& map) {
        for (Running* r : std::as_const(map)) {
            if (r->process.isRunning())
                r->process.cancel(200);
            // The waiter thread uses r->process, so it must be joined before r is deleted;
            // destroying a joinable std::thread would also terminate the program.
            if (r->waiter.joinable())
                r->waiter.join();
            delete r->job;
            delete r;
        }
        map.clear();
    };
    finish(m_active);
    finish(m_processes);
}


// Splits at the first '=' only and trims the whole line: "A=1", "2B=3" and " P=x=y " give A with
// "1" and P with "x=y", while 2B is dropped for its leading digit.
std::vector<std::pair<std::string, std::string>> JobRunner::environmentOf(const QString& text)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    std::vector<std::pair<std::string, std::string>> vars;
    for (const QString& l : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString lineText = l.trimmed();
        const int eq = lineText.indexOf(QLatin1Char('='));
        // eq is -1 without a '=' and 0 without a name. A blank before the '=' also drops the line,
        // as the name then fails the pattern.
        if (eq <= 0 || !name.match(lineText.left(eq)).hasMatch())
            continue;
        vars.emplace_back(lineText.left(eq).toStdString(), lineText.mid(eq + 1).toStdString());
    }
    return vars;
}

// Returns a started process that the caller owns and still has to give an id, put in a map and
// pass to startWaiter(). On failure the result is null and error, if given, holds the reason.
std::unique_ptr<JobRunner::Running> JobRunner::launch(const QString& program, const QStringList& arguments,
                                                       const QString& workingDir, const QString& environment,
                                                       QString* error)
{
    auto r = std::make_unique<Running>();
    r->program = program;
    qvp::ProcessOptions options;
    options.workingDirectory = QFile::encodeName(workingDir.isEmpty() ? m_host->projectPath() : workingDir).toStdString();
    options.environment = environmentOf(environment);
    std::vector<std::string> args;
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    // Both handlers are set before start(), so that the first output already finds them.
    r->process.setOutputHandler([this, raw = r.get()](std::string_view chunk) {
        const int id = raw->id;
        // The chunk is only a view of the caller's buffer, so the bytes are copied before the call
        // is queued.
        QByteArray bytes(chunk.data(), static_cast<qsizetype>(chunk.size()));
        QMetaObject::invokeMethod(this, [this, id, bytes] { deliverOutput(id, bytes, false); }, Qt::QueuedConnection);
    });
    r->process.setErrorHandler([this, raw = r.get()](std::string_view chunk) {
        const int id = raw->id;
        QByteArray bytes(chunk.data(), static_cast<qsizetype>(chunk.size()));
        QMetaObject::invokeMethod(this, [this, id, bytes] { deliverOutput(id, bytes, true); }, Qt::QueuedConnection);
    });
    // An empty program is caught first, so start() is never tried with it.
    if (program.isEmpty() || !r->process.start(QFile::encodeName(program).toStdString(), args, options)) {
        if (error)
            *error = program.isEmpty() ? QStringLiteral("no program") : QString::fromStdString(r->process.errorText());
        return nullptr;
    }
    return r;
}

// The thread's last act is to queue ended(), which looks r up by id, so r must be in a map by the
// time the event loop runs again. The raw pointer stays valid because r is deleted only after a
// join.
void JobRunner::startWaiter(Running* r)
{
    const int id = r->id;
    r->waiter = std::thread([this, r, id] {
        r->process.waitForFinished(-1);
        QMetaObject::invokeMethod(this, [this, id] { ended(id); }, Qt::QueuedConnection);
    });
}

int JobRunner::run(QVmJob* job)
{
    if (!job)
        return 0;
    // The number is taken before the checks, so a refused or failed job uses one up too.
    const int id = m_nextId++;
    const QString commandText = quotedIfBlank(job->program) +
                                (job->arguments.isEmpty() ? QString() : QLatin1Char(' ') + job->arguments.join(QLatin1Char(' ')));
    if (m_host->projectData()->refuseJobs) {
        m_host->recordCall(QStringLiteral("host"), QStringLiteral("job refused: ") + commandText);
        delete job;
        return 0;
    }
    QString error;
    std::unique_ptr<Running> r;
    const bool launcher = (job->flags & 0x1000000u) != 0;
    if (launcher) {
        // The console launcher gets the job's command line as one text (words with blanks quoted)
        // and its folder; a word with a double quote could add arguments and refuses the job.
        QStringList words{job->program};
        words += job->arguments;
        QString line;
        bool refused = false;
        // Builds one text the launcher can split again: the words "/opt/my tool", an empty one and
        // "a" become "/opt/my tool" "" a. Empty words need the quotes, or they would vanish.
        for (const QString& w : std::as_const(words)) {
            refused = refused || w.contains(QLatin1Char('"'));
            const bool blank = w.isEmpty() || w.contains(QRegularExpression(QStringLiteral("[ \t\r\n]")));
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + (blank ? QLatin1Char('"') + w + QLatin1Char('"') : w);
        }
        const QString folder = job->workingDir.isEmpty() ? m_host->projectPath() : job->workingDir;
        if (refused)
            error = QStringLiteral("a word of the command line holds a double quote");
        else
            r = launch(QStringLiteral("harlund"), {line, folder}, job->workingDir, job->environment, &error);
    } else {
        r = launch(job->program, job->arguments, job->workingDir, job->environment, &error);
    }
    // Both ways of starting, and the refusal for a double quote, meet here with r null. The job is
    // deleted without any of its callbacks being called.
    if (!r) {
        const QString text = QStringLiteral("Cannot start %1: %2").arg(commandText, error);
        m_host->log(QStringLiteral("Execution Log"), text);
        m_host->registryData()->jobStartFailures.append(text);
        job->state = StateFailed;
        delete job;
        return 0;
    }
    r->id = id;
    r->job = job;
    r->launcher = launcher;
    // A job that brings its own view keeps it. Otherwise the Running owns the view and the job
    // only points to it, so the job must be deleted before the Running.
    if (!job->outputView) {
        r->view = std::make_unique<JobOutputView>(m_host);
        job->outputView = r->view.get();
    }
    job->state = StateRunning;
    ++m_host->registryData()->jobsStarted;
    // From here on the map owns the Running.
    Running* raw = r.release();
    m_active.insert(id, raw);
    raw->startText = QStringLiteral("Started: ") + commandText;
    // The start is reported once run() has returned, as a host reports it from its event loop, and
    // in any case before the first output line or the end (which may be queued first).
    QMetaObject::invokeMethod(this, [this, id] {
        // Looked up anew, since the job may already have ended and been deleted.
        if (Running* rr = find(id))
            reportStart(rr);
    }, Qt::QueuedConnection);
    startWaiter(raw);
    return 1;
}

// Lines appended while the end is delivered are also collected for jobResults; the log gets them
// in either case.
void JobRunner::JobOutputView::append(const QString& text)
{
    if (atEnd)
        endLines.append(text);
    if (m_host)
        m_host->log(QStringLiteral("Execution Log"), text);
}

// True means that the cancel was asked for, not that the program has ended; the entry stays in its
// map until ended() runs. The id is the map key, so a plain process needs its offset added.
bool JobRunner::cancel(int id)
{
    Running* r = find(id);
    if (!r)
        return false;
    if (r->launcher) {
        // Makes ended() report a cancel even when the launcher then exits normally with a code of
        // its own.
        r->cancelRequested = true;
        setLauncherEvent(id);
        return true;
    }
    r->process.cancel(2000);
    return true;
}

// Tries every 20 ms until the event is set, the process has stopped or the id is gone. The lookup
// is repeated each time because the Running may be deleted between two tries.
void JobRunner::setLauncherEvent(int id)
{
    Running* r = find(id);
    if (!r || !r->process.isRunning())
        return;
    const std::string name = qvp::launcherCancelEventName(r->process.pid());
    qvp::NamedEvent event;
    if (event.open(name) && event.set())
        return;
    QTimer::singleShot(20, this, [this, id] { setLauncherEvent(id); });
}

// Called from the queued call of run(), from line() and from ended(); whichever comes first
// reports. Without a job it does nothing, so plain processes and receiver jobs emit no jobStarted.
void JobRunner::reportStart(Running* r)
{
    if (!r->job || r->startReported)
        return;
    // Set before the callback, so that a call coming back here from started() cannot report twice.
    r->startReported = true;
    r->job->started(r->startText);
    emit m_host->jobStarted(r->id);
}

JobRunner::Running* JobRunner::find(int id) const
{
    if (Running* r = m_active.value(id))
        return r;
    return m_processes.value(id);
}

// Chunks may break anywhere: "ab\r\ncd" followed by "e\n" gives the lines "ab" and "cde". Each
// channel has its own buffer, so that halves of stdout and stderr lines do not mix.
void JobRunner::deliverOutput(int id, const QByteArray& chunk, bool error)
{
    Running* r = find(id);
    if (!r)
        return;
    QByteArray& buffer = r->partial[error ? 1 : 0];
    buffer.append(chunk);
    qsizetype start = 0;
    for (;;) {
        const qsizetype nl = buffer.indexOf('\n', start);
        if (nl < 0)
            break;
        QByteArray l = buffer.mid(start, nl - start);
        if (l.endsWith('\r'))
            l.chop(1);
        // Decoding waits for the whole line, so a multibyte character split between two chunks
        // stays intact.
        line(r, QString::fromLocal8Bit(l), error);
        start = nl + 1;
    }
    // Keeps the unfinished tail for the next chunk or for ended().
    buffer.remove(0, start);
}

// Gives the line to one taker, in the order job, receiver slot, log; jobOutput is emitted
// whichever it was.
void JobRunner::line(Running* r, const QString& text, bool error)
{
    reportStart(r);
    if (r->job) {
        if (error)
            r->job->standardError(text);
        else
            r->job->standardOutput(text);
    } else if (!r->lineSlots[error ? 1 : 0].isEmpty()) {
        // If the receiver has been deleted, the line is not logged instead. The exit code is not
        // known yet, so 0 is passed.
        if (r->receiver)
            callProcessReceiver(r->receiver, r->lineSlots[error ? 1 : 0], text, 0);
    } else if (r->showOutput) {
        m_host->log(QStringLiteral("Execution Log"), text);
    }
    emit m_host->jobOutput(r->id, text, error);
}

// Order matters here: join, last output, end report, signal, delete.
void JobRunner::ended(int id)
{
    Running* r = find(id);
    if (!r)
        return;
    if (r->waiter.joinable())
        r->waiter.join();
    // A last line without a line end is still in the buffer: a program that prints "done" and
    // exits gets it reported here, before its end.
    for (int channel = 0; channel < 2; ++channel) {
        QByteArray& rest = r->partial[channel];
        if (!rest.isEmpty()) {
            if (rest.endsWith('\r'))
                rest.chop(1);
            const QString text = QString::fromLocal8Bit(rest);
            rest.clear();
            line(r, text, channel == 1);
        }
    }
    const qvp::ProcessState ps = r->process.state();
    const int exitCode = r->process.exitCode();
    int state = StateEnded;
    QString text;
    // A cancel wins over the way the process ended. The exit code does not decide the state: a
    // program that exits with 3 still gets StateEnded.
    if (ps == qvp::ProcessState::Cancelled || r->cancelRequested) {
        state = StateCancelled;
        text = QStringLiteral("Cancelled: %1").arg(r->program);
    } else if (ps == qvp::ProcessState::Exited) {
        text = QStringLiteral("Finished: %1 (exit code %2)").arg(r->program).arg(exitCode);
    } else {
        state = StateFailed;
        text = QStringLiteral("Ended abnormally: %1 (signal %2)").arg(r->program).arg(r->process.terminatingSignal());
    }
    if (r->job) {
        // A job that printed nothing may not have had its start reported yet.
        reportStart(r);
        // Removed before the callbacks, so that in finished() and exited() the job no longer
        // counts as active and cancel(id) returns false.
        m_active.remove(id);
        QVmJob* job = r->job;
        // Copied because the job is deleted before jobEnds is filled.
        const QString program = job->program;
        job->state = state;
        if (r->view)
            r->view->atEnd = true;
        job->finished(text, exitCode);
        job->exited(text, exitCode);
        delete job;
        if (r->view)
            m_host->registryData()->jobResults.insert(id, r->view->endLines);
        m_host->registryData()->jobEnds.insert(id, QVHost::JobEnd{program, exitCode, state});
    } else {
        // Removed first, so that a receiver can start a process under the same id again from its
        // slot.
        m_processes.remove(id);
        if (r->showOutput)
            m_host->log(QStringLiteral("Execution Log"), text);
        if (!r->slot.isEmpty()) {
            if (r->receiver)
                callProcessReceiver(r->receiver, r->slot, text, exitCode);
        } else if (id < kReceiverKeyBase) {
            // A plain process finds its receiver by its own id: key 16777221 takes entry 5. take()
            // removes the entry, so a registration serves one end only. Receiver jobs without a
            // finished slot are kept out by the range check.
            const auto rec = m_receivers.take(id - kProcessKeyBase);
            if (rec.first)
                callProcessReceiver(rec.first, rec.second, text, exitCode);
        }
    }
    // Plain processes and receiver jobs are reported under their map key, not under the id the
    // caller knows.
    emit m_host->jobEnded(id, exitCode, state);
    delete r;
}

// The key must be free: insert() would replace an older pointer without deleting its Running. The
// map owns the returned object.
JobRunner::Running* JobRunner::launchProcess(int key, const QString& workingDir, const QString& commandLine)
{
    QStringList words;
    for (const std::string& word : qvp::splitCommandLine(commandLine.toStdString()))
        words.append(QString::fromStdString(word));
    if (words.isEmpty())
        return nullptr;
    const QString program = words.takeFirst();
    QString error;
    std::unique_ptr<Running> r = launch(program, words, workingDir, QString(), &error);
    if (!r) {
        m_host->log(QStringLiteral("Execution Log"), QStringLiteral("Cannot start %1: %2").arg(program, error));
        return nullptr;
    }
    r->id = key;
    Running* raw = r.release();
    m_processes.insert(key, raw);
    return raw;
}

bool JobRunner::startProcess(int id, const QString& workingDir, const QString& commandLine, bool showOutput)
{
    const int key = kProcessKeyBase + id;
    // An id stays taken until ended() has run, even if the program itself has already exited.
    if (m_processes.contains(key))
        return false;
    Running* r = launchProcess(key, workingDir, commandLine);
    if (!r)
        return false;
    r->showOutput = showOutput;
    ++m_host->registryData()->processesStarted;
    startWaiter(r);
    return true;
}

int JobRunner::startReceiverJob(const QString& workingDir, const QString& commandLine, QObject* receiver,
                                const QByteArray& finishedSlot, const QByteArray& stdoutSlot, const QByteArray& stderrSlot)
{
    // Shares the counter with run(), but the number is used up only when the start succeeds.
    const int id = m_nextId;
    Running* r = launchProcess(kReceiverKeyBase + id, workingDir, commandLine);
    if (!r)
        return 0;
    ++m_nextId;
    // The process already runs, yet the slots are set in time: output reaches line() only through
    // queued calls, after this method has returned.
    r->receiver = receiver;
    r->slot = finishedSlot;
    r->lineSlots[0] = stdoutSlot;
    r->lineSlots[1] = stderrSlot;
    ++m_host->registryData()->processesStarted;
    startWaiter(r);
    return id;
}

bool JobRunner::callProcessReceiver(QObject* receiver, const QByteArray& codedSlot, const QString& text, int exitCode)
{
    // The slot is given in Qt's coded form ("1ProcessReady( QVmJob *, const QString &, int )").
    QByteArray slot = codedSlot;
    if (!slot.isEmpty() && (slot[0] == '1' || slot[0] == '2'))
        slot.remove(0, 1);
    const QMetaObject* meta = receiver->metaObject();
    // Normalizing removes blanks as well as const and reference marks, so "ProcessReady( QVmJob *,
    // const QString &, int )" is looked up as "ProcessReady(QVmJob*,QString,int)".
    int index = meta->indexOfMethod(QMetaObject::normalizedSignature(slot.constData()).constData());
    if (index < 0) {
        // Only a name: its first method taking no more than (job, text, exit code).
        const QByteArray name = slot.left(slot.indexOf('(') < 0 ? slot.size() : slot.indexOf('(')).trimmed();
        // Runs down from the highest index, where the methods of the receiver's own class stand,
        // before those of its base classes.
        for (int i = meta->methodCount() - 1; i >= 0 && index < 0; --i)
            if (meta->method(i).name() == name)
                index = i;
    }
    if (index < 0)
        return false;
    // The arguments by type: a pointer (the job; a plain process has none), the end text, the
    // exit code.
    const QMetaMethod method = meta->method(index);
    QVmJob* job = nullptr;
    QString message = text;
    int code = exitCode;
    // Entry 0 is for the return value, which is dropped; parameter i goes to entry i + 1. A slot
    // (QString, int) gets {null, &message, &code, null}. Four entries allow three parameters at
    // most, hence the check below.
    void* args[4] = {nullptr, nullptr, nullptr, nullptr};
    if (method.parameterCount() > 3)
        return false;
    for (int i = 0; i < method.parameterCount(); ++i) {
        const QByteArray type = method.parameterTypeName(i);
        if (type == "int")
            args[i + 1] = &code;
        else if (type == "QString")
            args[i + 1] = &message;
        else if (type.endsWith('*'))
            args[i + 1] = &job;
        else
            return false;
    }
    // Calls the slot directly in this thread and returns after it, which the pointers to local
    // variables require.
    QMetaObject::metacall(receiver, QMetaObject::InvokeMetaMethod, index, args);
    return true;
}

// Kept under the plain id, without offset, and looked up only at the end, so it may be set before
// or after the start. A second call for an id replaces the first.
void JobRunner::setProcessReceiver(int id, QObject* receiver, const char* slot)
{
    m_receivers.insert(id, {QPointer<QObject>(receiver), QByteArray(slot ? slot : "")});
}

} // namespace qvhost
