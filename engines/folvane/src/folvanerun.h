// The FOLVANE player inside: the processor-access binding, the run object and the command walk.
#pragma once

#include "folvane/folvane.h"

#include <dalvorn/dalvorn.h>
#include <enginecontext.h>
#include <folvane/qvifolvaneparser.h>
#include <qvplatform/library.h>

#include <QtCore/QString>

#include <cstdint>
#include <string>
#include <vector>

namespace folvane {

// The functions of the processor-access dispatcher bound for one core; null when not bound.
struct DalvornTable {
    DalvornInitFunction DALVORN_Init = nullptr;
    DalvornHandleFunction DALVORN_Close = nullptr;
    DalvornHandleFunction DALVORN_EnterDebug = nullptr;
    DalvornHandleFunction DALVORN_ExitDebug = nullptr;
    DalvornReadFunction DALVORN_ReadPCLL = nullptr;
    DalvornReadFunction DALVORN_GetDebugIDLL = nullptr;
    DalvornWriteFunction DALVORN_WritePCLL = nullptr;
    DalvornWriteFunction DALVORN_SetBreakpointLL = nullptr;
    DalvornWriteRegisterFunction DALVORN_WriteRegisterLL = nullptr;
    DalvornWriteMemoryFunction DALVORN_WriteMemoryLL = nullptr;
    DalvornWriteMemoryFunction DALVORN_WriteMemory8LL = nullptr;
    DalvornWriteMemoryFunction DALVORN_WriteMemory16LL = nullptr;
    DalvornWriteMemoryFunction DALVORN_WriteMemory32LL = nullptr;
    DalvornWriteMemoryFunction DALVORN_WriteMemory64LL = nullptr;
    DalvornLoadMemoryFunction DALVORN_LoadMemoryLL = nullptr;
    DalvornSaveMemoryFunction DALVORN_SaveMemoryLL = nullptr;
    DalvornReadRegisterFunction DALVORN_ReadRegisterLL = nullptr;
    DalvornReadMemoryFunction DALVORN_ReadMemoryLL = nullptr;
    DalvornReadMemoryFunction DALVORN_ReadMemory8LL = nullptr;
    DalvornReadMemoryFunction DALVORN_ReadMemory16LL = nullptr;
    DalvornReadMemoryFunction DALVORN_ReadMemory32LL = nullptr;
    DalvornReadMemoryFunction DALVORN_ReadMemory64LL = nullptr;
    DalvornRunProgramFunction DALVORN_RunProgramLL = nullptr;
    DalvornGetErrorMessageFunction DALVORN_GetErrorMessage = nullptr;
    DalvornGetUProcListFunction DALVORN_GetUProcList = nullptr;
    DalvornFreeUProcListFunction DALVORN_FreeUProcList = nullptr;
    DalvornHandle handle = nullptr;
    qvp::Library library;
    EngineContext *context = nullptr;
};

// One failing compared bit: the command's number and the bit (0 = least significant); or, with
// failed set, a command whose processor call failed, with its address when it has one; or, with
// timedOut set, a loop whose end condition was never met: the first command of its body and the
// line of its END_LOOP.
struct QVFolvaneError {
    std::uint32_t command;
    std::uint32_t bit;
    bool failed = false;
    bool hasAddress = false;
    std::uint64_t address = 0;
    bool timedOut = false;
    std::uint32_t line = 0;
};

// One open loop; the saved fields are those of the enclosing level when the loop's body began.
struct QVFolvaneLoop {
    QViFolvaneCommand *first = nullptr;
    // The number of the first function command that ran in the body, nested loops included (the
    // body's first command may be an inner LOOP, which has no number); 0 until one has run.
    std::uint32_t firstNumber = 0;
    bool savedFailure = false;
    std::uint64_t savedCount = 0;
    std::int64_t savedTimerStart = 0;
    bool timed = false;
    bool counted = false;
    std::uint64_t limit = 0; // count, or milliseconds
    int exitMode = 0;        // 0 none, 1 ends on a failure, 2 ends on none
};

// Messages of the player: sent when the context has a callback and a verbosity of at least their
// level (errors and information 1, warnings 2).
void sendError(EngineContext *context, const QString &text);
void sendInfo(EngineContext *context, const QString &text, int progress = 0);
void sendWarning(EngineContext *context, const QString &text);

// The processor library's reason for its last failure.
QString processorErrorText(DalvornTable &dalvorn);

// The command walk of one run over the parser's command list.
class CommandWalk {
public:
    CommandWalk(QViFolvaneParser *parser, EngineContext *context, std::uint32_t flags, std::string fileFolder)
        : parser_(parser), context_(context), flags_(flags), fileFolder_(std::move(fileFolder))
    {
    }

    // 0 done without compare failures outside loops, 1 failures (or failed calls), 2 stopped.
    int runSequence(DalvornTable &dalvorn, std::vector<QVFolvaneError> &errorList, bool noCollect);
    // 0 done or passed over, 2 error, else the failing result of the processor call; every failure
    // sends its message. mismatch tells that a compare failed.
    int executeCommand(QViFolvaneCommand *command, DalvornTable &dalvorn, std::vector<QVFolvaneError> &errorList,
                       bool noCollect, bool &mismatch);
    // True when the read value differs from the expected one in a bit that is not don't-care.
    bool checkCompare(QViFolvaneCommand *command, std::uint64_t readValue, std::vector<QVFolvaneError> &errorList,
                      bool noCollect, bool verbose);

private:
    bool verbose() const { return flags_ & FOLVANE_FLAG_VERBOSE; }
    // Polls the caller; false when the walk must stop.
    bool poll();
    std::string filePath(const QString &name) const;

    QViFolvaneParser *parser_;
    EngineContext *context_;
    std::uint32_t flags_;
    std::string fileFolder_;
};

} // namespace folvane
