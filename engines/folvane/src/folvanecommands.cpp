// The command walk: pause and stop requests, loops, waits, and each processor command through the
// bound functions of the processor-access library, with the compares and their failing bits.
#include "folvanerun.h"

#include <algorithm>

#include <qvplatform/clock.h>
#include <qvplatform/fileidentity.h>
#include <qvplatform/paths.h>
#include <qvplatform/writefile.h>

#include <QtCore/QFile>

#include <chrono>
#include <memory>
#include <new>

namespace folvane {

namespace {

enum Access { Write, Read, Compare, Modify };

struct MemoryFunctions {
    DalvornReadMemoryFunction read;
    DalvornWriteMemoryFunction write;
};

// Codes 11 to 30 come in groups of four (write, read, compare, modify) per width: 8, 16, 32, 64
// bits and the core's own width.
MemoryFunctions memoryFunctions(const DalvornTable &d, std::uint32_t code)
{
    switch ((code - 11) / 4) {
    case 0: return {d.DALVORN_ReadMemory8LL, d.DALVORN_WriteMemory8LL};
    case 1: return {d.DALVORN_ReadMemory16LL, d.DALVORN_WriteMemory16LL};
    case 2: return {d.DALVORN_ReadMemory32LL, d.DALVORN_WriteMemory32LL};
    case 3: return {d.DALVORN_ReadMemory64LL, d.DALVORN_WriteMemory64LL};
    default: return {d.DALVORN_ReadMemoryLL, d.DALVORN_WriteMemoryLL};
    }
}

QString hex(std::uint64_t value) { return QString::number(value, 16); }

bool readWholeFile(const std::string &path, QByteArray &data)
{
    // A FIFO would hold the open until a writer comes, a folder reads as nothing.
    if (!qvp::inputRefusal(path).empty())
        return false;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace

std::string CommandWalk::filePath(const QString &name) const
{
    // Names in the file are taken from the FOLVANE file's folder when they are relative.
    return qvp::joinPath(fileFolder_, qvp::normalizePath(name.toStdString()));
}

bool CommandWalk::checkCompare(QViFolvaneCommand *command, std::uint64_t readValue,
                               std::vector<QVFolvaneError> &errorList, bool noCollect, bool verbose)
{
    const std::uint64_t difference = (readValue ^ command->data()) & ~command->dontCareMask();
    if (difference == 0)
        return false;
    const std::uint32_t bits = command->dataWidth();
    if (!noCollect && !command->isInLoop() && bits != 0)
        for (std::uint32_t i = 0; i < bits && i < 64; ++i)
            if ((difference >> i) & 1u)
                errorList.push_back(QVFolvaneError{command->functionNumber(), i});
    if (verbose)
        sendInfo(context_, QString("ErrorBits: 0x%1").arg(hex(difference).toUpper()), 1);
    return true;
}

int CommandWalk::executeCommand(QViFolvaneCommand *command, DalvornTable &d, std::vector<QVFolvaneError> &errorList,
                                bool noCollect, bool &mismatch)
{
    if (!command)
        return 2;
    if (!command->isFunction())
        return 0;
    mismatch = false;
    if (verbose())
        sendInfo(context_, command->line(), 0);

    const std::uint32_t code = command->functionId();
    const QString name = command->displayName();
    if (code < 2 || code > 34) {
        sendError(context_, name.isEmpty() ? QString("Error: no function name specified")
                                           : QString("%1 '%2'").arg("Error: unknown function", name));
        return 2;
    }
    auto unsupported = [&]() {
        sendError(context_, QString("%1 '%2'").arg("Error: core does not support function", name));
        return 2;
    };
    // A failing call sends the processor's text and hands its result on.
    auto failed = [&](int result) {
        sendError(context_, processorErrorText(d));
        return result;
    };
    auto outcome = [&](int result) { return result != 0 ? failed(result) : 0; };
    // The whole file of a load or run command; false (message sent) when it cannot be read.
    auto image = [&](QByteArray &bytes) {
        if (readWholeFile(filePath(command->fileName()), bytes))
            return true;
        sendError(context_, "Error: Unable to open file");
        return false;
    };
    std::uint64_t value = 0;
    // A read with its value line: the result of the call that filled value.
    auto shown = [&](const char *label, int result) {
        if (result != 0)
            return failed(result);
        if (verbose())
            sendInfo(context_, QString("%1: 0x%2").arg(label, hex(value)), 1);
        return 0;
    };
    const DalvornHandle h = d.handle;

    switch (code) {
    case 4:
        if (!d.DALVORN_EnterDebug)
            return unsupported();
        return outcome(d.DALVORN_EnterDebug(h));
    case 6:
        if (!d.DALVORN_GetDebugIDLL)
            return unsupported();
        return shown("ID", d.DALVORN_GetDebugIDLL(h, &value));
    case 7:
        if (!d.DALVORN_WriteRegisterLL)
            return unsupported();
        return outcome(d.DALVORN_WriteRegisterLL(h, command->registerNumber(), command->data()));
    case 8:
        if (!d.DALVORN_ReadRegisterLL)
            return unsupported();
        return shown("Data", d.DALVORN_ReadRegisterLL(h, command->registerNumber(), &value));
    case 9:
        if (!d.DALVORN_WritePCLL)
            return unsupported();
        return outcome(d.DALVORN_WritePCLL(h, command->address()));
    case 10:
        if (!d.DALVORN_ReadPCLL)
            return unsupported();
        return shown("Data", d.DALVORN_ReadPCLL(h, &value));
    case 31: {
        if (!d.DALVORN_LoadMemoryLL)
            return unsupported();
        QByteArray bytes;
        if (!image(bytes))
            return 2;
        return outcome(d.DALVORN_LoadMemoryLL(h, command->address(),
                                              reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                              static_cast<std::uint64_t>(bytes.size())));
    }
    case 32: {
        if (!d.DALVORN_SaveMemoryLL)
            return unsupported();
        const std::uint64_t size = command->length();
        std::unique_ptr<std::uint8_t[]> buffer;
        if (size > 0) {
            buffer.reset(size <= SIZE_MAX ? new (std::nothrow) std::uint8_t[size] : nullptr);
            if (!buffer) {
                sendError(context_, QString("Error: Unable to allocate %1 bytes").arg(size));
                return 2;
            }
        }
        if (const int r = d.DALVORN_SaveMemoryLL(h, command->address(), buffer.get(), size))
            return failed(r);
        if (size == 0)
            return 0;
        // The image is written whole or not at all (a temporary beside it, renamed), a link stays a
        // link, and an earlier image survives a failed write; a FIFO or a folder there is refused.
        if (!qvp::writeFileWhole(filePath(command->fileName()),
                                 std::string_view(reinterpret_cast<const char *>(buffer.get()), static_cast<std::size_t>(size)))) {
            sendError(context_, "Error: Unable to open file");
            return 2;
        }
        return 0;
    }
    case 33:
        if (!d.DALVORN_SetBreakpointLL)
            return unsupported();
        return outcome(d.DALVORN_SetBreakpointLL(h, command->address()));
    case 34: {
        if (!d.DALVORN_RunProgramLL)
            return unsupported();
        QByteArray bytes;
        if (!image(bytes))
            return 2;
        return outcome(d.DALVORN_RunProgramLL(h, command->address(),
                                              reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                              static_cast<std::uint64_t>(bytes.size()), command->startAddress(),
                                              command->stopAddress()));
    }
    default:
        break;
    }

    if (code < 11 || code > 30) { // 2 Init, 3 Close, 5 ExitDebug: passed over
        if (verbose())
            sendInfo(context_, "Skipped", 0);
        return 0;
    }
    const MemoryFunctions f = memoryFunctions(d, code);
    const Access access = static_cast<Access>((code - 11) % 4);
    if ((access != Write && !f.read) || ((access == Write || access == Modify) && !f.write))
        return unsupported();
    const std::uint64_t address = command->address();
    if (access == Write)
        return outcome(f.write(h, address, command->data()));
    if (access == Read)
        return shown("Data", f.read(h, address, &value));
    if (const int r = f.read(h, address, &value))
        return failed(r);
    if (access == Compare) {
        mismatch = checkCompare(command, value, errorList, noCollect, verbose());
        return 0;
    }
    const std::uint64_t mask = command->modifyMask();
    return outcome(f.write(h, address, (command->data() & mask) | (value & ~mask)));
}

bool CommandWalk::poll()
{
    if (!context_ || !context_->pollCallback)
        return true;
    std::int32_t answer = context_->pollCallback(context_->pollUserData);
    if (answer == 1) {
        context_->busy = 2;
        sendInfo(context_, "suspended on user request");
        while (answer == 1) {
            qvp::clock::yield();
            answer = context_->pollCallback(context_->pollUserData);
        }
    }
    if (answer == 2) {
        context_->busy = 3;
        sendError(context_, "stop on user request");
        return false;
    }
    context_->busy = 1;
    return true;
}

int CommandWalk::runSequence(DalvornTable &dalvorn, std::vector<QVFolvaneError> &errorList, bool noCollect)
{
    bool stop = false, runFailed = false;
    bool failure = false;   // the current loop level has seen a compare failure
    std::uint64_t count = 0; // iterations (or milliseconds) of the current loop
    std::int64_t timerStart = qvp::clock::nowMs();
    bool loopOpened = false;
    std::vector<QVFolvaneLoop> loops;

    QViFolvaneCommand *command = parser_->firstCommand();
    while (command) {
        if (!poll()) {
            stop = true;
            break;
        }
        if (command->isComment() || command->isError()) {
            command = parser_->nextCommand();
            continue;
        }
        if (loopOpened) {
            QVFolvaneLoop &loop = loops.back();
            loop.first = command;
            loop.savedFailure = failure;
            loop.savedCount = count;
            loop.savedTimerStart = timerStart;
            if (loop.timed)
                timerStart = qvp::clock::nowMs();
            count = 0;
            failure = false;
            loopOpened = false;
        }
        if (command->isLoop()) {
            QVFolvaneLoop loop;
            if (command->isCountedLoop()) {
                loop.counted = true;
                loop.limit = command->loopCount();
            } else if (!command->isEndlessLoop()) {
                loop.timed = true;
                const double ms = command->loopTimeoutMilliseconds();
                loop.limit = ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
            }
            loop.exitMode = command->stopsOnError() ? 1 : command->stopsOnNoError() ? 2 : 0;
            loops.push_back(loop);
            loopOpened = true;
            command = parser_->nextCommand();
            continue;
        }
        if (command->isEndLoop() && !loops.empty()) {
            QVFolvaneLoop &loop = loops.back();
            if (loop.timed) {
                // A loop that waits for nothing still lets time pass (on the virtual clock too).
                qvp::clock::yield();
                const std::int64_t elapsed = qvp::clock::nowMs() - timerStart;
                count = elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : 0;
            } else if (loop.counted) {
                ++count;
            } else {
                count = 0;
            }
            bool ends = (loop.exitMode == 1 && failure) || (loop.exitMode == 2 && !failure);
            if (!ends && (loop.timed || loop.counted) && count >= loop.limit) {
                ends = true;
                if (loop.exitMode != 0) {
                    // The loop's condition was never met: the loop timed out.
                    failure = true;
                    runFailed = true;
                    // The failures inside the loop are not listed: the time-out stands for them,
                    // named by the first command of the loop's body (END_LOOP has no number of
                    // its own; an inner loop's first command when the body starts with one) and
                    // the END_LOOP's line; the message names the same two.
                    sendError(context_, QString("Loop timeout at command %1 (END_LOOP at line %2)")
                                            .arg(loop.firstNumber)
                                            .arg(command->lineNumber()));
                    if (!noCollect)
                        errorList.push_back(
                            QVFolvaneError{loop.firstNumber, 0, false, false, 0, true, command->lineNumber()});
                }
            }
            if (!ends) {
                parser_->findCommand(loop.first);
                command = loop.first;
                continue;
            }
            failure = failure || loop.savedFailure;
            count = loop.savedCount;
            timerStart = loop.savedTimerStart;
            loops.pop_back();
            command = parser_->nextCommand();
            continue;
        }
        if (command->isWait()) {
            const double ms = command->waitMilliseconds();
            if (ms > 0)
                qvp::clock::sleepFor(std::chrono::duration_cast<qvp::clock::Duration>(
                    std::chrono::duration<double, std::milli>(ms)));
            command = parser_->nextCommand();
            continue;
        }
        for (QVFolvaneLoop &open : loops)
            if (!open.firstNumber)
                open.firstNumber = command->functionNumber();
        bool mismatch = false;
        const int r = executeCommand(command, dalvorn, errorList, noCollect, mismatch);
        if (r == 2) {
            stop = true;
            break;
        }
        if (r != 0) {
            runFailed = true;
            // The error file names each command that failed once, also one inside a loop.
            const std::uint32_t number = command->functionNumber();
            const bool listed = std::any_of(errorList.begin(), errorList.end(), [&](const QVFolvaneError &e) {
                return e.failed && e.command == number;
            });
            if (!noCollect && !listed)
                errorList.push_back(QVFolvaneError{number, 0, true, command->hasAddress(), command->address()});
        }
        if (mismatch) {
            if (command->isInLoop())
                failure = true;
            else
                runFailed = true;
        }
        command = parser_->nextCommand();
    }
    return stop ? 2 : runFailed ? 1 : 0;
}

} // namespace folvane
