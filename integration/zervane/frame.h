// The frame every step of the step library shares: the step's data and its releases, error
// recording, the stop check, step start and end, input reading, the binding of the outside tools
// on first use and the guard around their calls with its exception reporter.
#pragma once

#include <vintrel/vintrel.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zervane {

// The library's own error code.
constexpr int32_t kStepError = -2;

// One call's data: the context, the objects and texts the adapter handed out (all released when
// the data goes), and the evaluated inputs.
struct StepData {
    explicit StepData(QVTS_Handle context) : context(context) {}
    ~StepData();
    StepData(const StepData&) = delete;
    StepData& operator=(const StepData&) = delete;

    // Keeps a text handed out by the adapter until the step ends.
    char* keep(char* text);

    QVTS_Handle context;
    QVTS_Handle execution = nullptr;
    QVTS_Handle thread = nullptr;
    QVTS_Handle report = nullptr;
    QVTS_ErrorInfo error{};

private:
    std::vector<char*> texts_;
};

// Records the step's error unless one is recorded already (the first error stays).
void SetStepError(QVTS_Handle context, int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
// True when status is a failure; the failure is recorded (led by lead1 and lead2) unless an error
// is recorded already. 0x80020009 takes the error information's own code.
bool CheckTsResult(QVTS_Handle context, const QVTS_ErrorInfo* error, int32_t status, const char* lead1,
                   const char* lead2);
// True when the step must stop: the execution is terminating, or its states cannot be read.
bool IsExecutionStopping(StepData& step);

// Execution, thread, progress reset, stop check; false when the step ends here.
bool StartStep(StepData& step);
// Posts 100 % and the completion text.
void EndStep(StepData& step, const char* completion);
// Posts a progress text (message 12).
void PostProgressText(StepData& step, const char* text);

// One input "Step.<name>.DataSource": its expression read and evaluated; false when the step ends.
// A text value that is empty comes back as null.
bool ReadTextInput(StepData& step, const char* name, const char** value);
bool ReadIntegerInput(StepData& step, const char* name, int32_t* value);
bool ReadBooleanInput(StepData& step, const char* name, bool* value);

// Sets "Step.Result.Status" and stores result into the property that
// "Step.Result.ReturnValue.DataDestination" names; false when the step ends.
bool StoreStepResult(StepData& step, const char* status, int32_t result);

// Why a tool did not start, for the step's report text: the working folder when it cannot be
// entered, else the program (the command line's first word), each with the system's reason
// (reason: what the engine left in errno, 0 when it gave none).
std::string StartFailureText(const char* commandLine, const char* folder, int reason);
// Records message as the step's error (code -2) and StartFailureText() as its report text.
void RecordStartFailure(StepData& step, const char* message, const char* commandLine, const char* folder,
                        int reason);

// One exception record of a chain handed to the reporter.
struct StepExceptionRecord {
    uint32_t code = 0;
    bool nonContinuable = false;
    uint64_t address = 0;
    std::vector<uint64_t> parameters;
};

constexpr uint32_t kLoadLibraryFailed = 0xC06D007Eu;
constexpr uint32_t kFindFunctionFailed = 0xC06D007Fu;
constexpr uint32_t kCppException = 0xE06D7363u;
constexpr uint32_t kAccessViolation = 0xC0000005u;

// The name of an exception code ("UNKNOWN EXCEPTION CODE" for one not in the table).
const char* ExceptionName(uint32_t code);
// Reports a chain: binding failures as step errors, anything else as a box and a step error.
void ReportStepException(QVTS_Handle context, const std::vector<StepExceptionRecord>& chain, const char* library,
                         const char* function);

// An outside tool's function, bound by name on first use (once, safe from several threads).
// resolve() throws a binding failure that the guard reports.
class ToolFunction {
public:
    ToolFunction(const char* library, const char* function);
    void* resolve();
    const std::string& libraryFile() const { return libraryFile_; }
    const char* function() const { return function_; }

private:
    std::string libraryFile_;
    const char* function_;
    std::atomic<void*> bound_{nullptr};
};

// Runs call() (which binds and calls one tool function) and reports every exception that leaves
// it, then records "Exception in <exportName>() function". False when an exception occurred.
template <class Call>
bool Guarded(StepData& step, const char* exportName, ToolFunction& tool, Call call);

namespace detail {
// Turns the exception in flight into a chain and reports it.
void ReportCurrentException(StepData& step, const char* exportName, ToolFunction& tool);
} // namespace detail

template <class Call>
bool Guarded(StepData& step, const char* exportName, ToolFunction& tool, Call call)
{
    try {
        call();
        return true;
    } catch (...) {
        detail::ReportCurrentException(step, exportName, tool);
        return false;
    }
}

} // namespace zervane
