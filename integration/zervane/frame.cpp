/*
 * Carries a step from its context to its recorded outcome: StartStep fetches the objects, the Read
 * functions turn property expressions into values, the caller binds its tool through ToolFunction,
 * and StoreStepResult and EndStep publish what came back. Failed adapter calls pass through
 * CheckTsResult into SetStepError, which keeps its state in the context's Step.Result.Error
 * properties. False from StartStep, a Read function or StoreStepResult tells the caller to leave,
 * and the StepData destructor then releases what was gathered. StartStep has to run first, because
 * posting needs the thread and the stop check needs the execution.
 */
#include "frame.h"

#include <qvplatform/library.h>
#include <qvplatform/process.h>
#include <qvprompter/prompter.h>
#include <wemark/wemark.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace zervane {

namespace {

// What the binding of a tool throws when its library or function cannot be found.
struct BindingFailure {
    // Either kLoadLibraryFailed or kFindFunctionFailed; ReportStepException picks its wording by
    // it.
    uint32_t code;
};

// vsnprintf into a buffer of size bytes; a text that fills the buffer ends in "...".
void formatCut(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void formatCut(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had. With 128 bytes, a length of 127
    // or more puts the dots at indexes 124 to 126, before the terminator at 127; a text of exactly
    // 127 characters counts as filling the buffer.
    if (length >= 0 && static_cast<size_t>(length) >= size - 1 && size > 3)
        std::memcpy(buffer + size - 4, "...", 3);
}

// True when the message was posted. A failed post becomes the step's error, even where the caller
// ignores the result.
bool post(StepData& step, int32_t message, double number, const char* text)
{
    const int32_t status = QVTS_TS_ThreadPostUIMessage(step.thread, &step.error, message, number, text, 1);
    return !CheckTsResult(step.context, &step.error, status, nullptr, nullptr);
}

// The expression text of an input, kept by the step; null when the step ends.
char* readExpression(StepData& step, const std::string& lookup)
{
    char* expression = nullptr;
    const int32_t status = QVTS_TS_PropertyGetValString(step.context, &step.error, lookup.c_str(), 0, &expression);
    // Names the property in the recorded error, since the adapter's own message need not say which
    // input was read.
    const std::string lead = lookup + ": ";
    if (CheckTsResult(step.context, &step.error, status, lead.c_str(), nullptr))
        return nullptr;
    return step.keep(expression);
}

} // namespace

// The context belongs to the caller and is not discarded here. The objects go in the reverse of
// the order in which a step obtains them, and those never obtained are still null and are skipped.
StepData::~StepData()
{
    for (char* text : texts_)
        QVTS_CA_FreeMemory(text);
    for (QVTS_Handle object : {report, thread, execution})
        if (object)
            QVTS_CA_DiscardObjHandle(object);
}

// Returns its argument, so a caller can keep and use a text in one expression; null passes through
// unrecorded. A text must be kept once only and not freed elsewhere, because the destructor frees
// each entry.
char* StepData::keep(char* text)
{
    if (text)
        texts_.push_back(text);
    return text;
}

void SetStepError(QVTS_Handle context, int32_t code, const char* format, ...)
{
    // A local record, so that recording an error does not overwrite the error information the
    // caller may still hold.
    QVTS_ErrorInfo error{};
    int32_t occurred = 0;
    // If the flag cannot be read, the step counts as having no error yet and the new one is
    // written.
    if (QVTS_TS_PropertyGetValBoolean(context, &error, "Step.Result.Error.Occurred", 0, &occurred) >= 0 && occurred)
        return;
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The results of these writes are not checked: CheckTsResult would lead straight back into
    // this function.
    QVTS_TS_PropertySetValBoolean(context, &error, "Step.Result.Error.Occurred", 0, 1);
    QVTS_TS_PropertySetValNumber(context, &error, "Step.Result.Error.Code", 0, code);
    QVTS_TS_PropertySetValString(context, &error, "Step.Result.Error.Msg", 0, message);
}

bool CheckTsResult(QVTS_Handle context, const QVTS_ErrorInfo* error, int32_t status, const char* lead1,
                   const char* lead2)
{
    if (status >= 0)
        return false;
    char message[1024] = "";
    QVTS_TS_GetOLEErrorMsg(status, error, message, lead1, lead2, sizeof message, 0);
    // A dispatch exception only says that the called object raised an error; the cause is the code
    // in the error information. Without that information the status itself is used.
    const int32_t code = status == QVTS_DispatchException && error ? error->code : status;
    // An exception whose own code is zero or positive does not count as a failure. Status
    // 0x80020009 with code 0 returns false and records nothing; with code -5 it returns true and
    // records -5.
    if (code >= 0)
        return false;
    // The message goes in as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    SetStepError(context, code, "%s", message);
    return true;
}

bool IsExecutionStopping(StepData& step)
{
    int32_t runState = 0;
    int32_t terminationState = 0;
    const int32_t status = QVTS_TS_ExecutionGetStates(step.execution, &step.error, &runState, &terminationState);
    if (CheckTsResult(step.context, &step.error, status, nullptr, nullptr))
        return true;
    // A stop requested by the execution returns true without recording an error, unlike a failed
    // read of the states.
    return terminationState != QVTS_TerminationNormal;
}

bool StartStep(StepData& step)
{
    // Each object is stored in the step as soon as it is fetched, so a return further down still
    // releases it.
    int32_t status = QVTS_TS_SeqContextGetProperty(step.context, &step.error, QVTS_ContextExecution, QVTS_TypeObject,
                                                   &step.execution);
    if (CheckTsResult(step.context, &step.error, status, nullptr, nullptr))
        return false;
    status = QVTS_TS_SeqContextGetProperty(step.context, &step.error, QVTS_ContextThread, QVTS_TypeObject,
                                           &step.thread);
    if (CheckTsResult(step.context, &step.error, status, nullptr, nullptr))
        return false;
    if (!post(step, QVTS_UIProgressPercent, 0, "") || !post(step, QVTS_UIProgressText, 0, ""))
        return false;
    // Clears the report text, so that a step ending early does not show one left in the property
    // before.
    status = QVTS_TS_PropertySetValString(step.context, &step.error, "Step.Result.ReportText", 0, "");
    if (CheckTsResult(step.context, &step.error, status, nullptr, nullptr))
        return false;
    return !IsExecutionStopping(step);
}

// The completion text is posted only after the percentage went through. A failure is recorded but
// not returned, as the step is over.
void EndStep(StepData& step, const char* completion)
{
    if (post(step, QVTS_UIProgressPercent, 100, ""))
        post(step, QVTS_UIProgressText, 0, completion);
}

void PostProgressText(StepData& step, const char* text)
{
    post(step, QVTS_UIProgressText, 0, text);
}

namespace {

// Reads the expression of "Step.<name>.DataSource" and evaluates it as type into value; false
// when the step ends (a failed read or evaluation is recorded).
bool evaluateInput(StepData& step, const char* name, int32_t type, void* value)
{
    // Works in two stages: the property holds an expression, and the expression yields the value.
    // For the name "PadByte" the text of "Step.PadByte.DataSource" is read and then evaluated. The
    // variable behind value must fit type: a char* for text, an int32_t for integer and boolean.
    const char* expression = readExpression(step, std::string("Step.") + name + ".DataSource");
    if (!expression)
        return false;
    char errorText[1024] = "";
    const int32_t status = QVTS_TS_EvaluateAndGet(step.context, expression, type, 0, value, errorText);
    // CheckTsResult is bypassed because the evaluation describes its failure in errorText, not in
    // step.error.
    if (status < 0) {
        SetStepError(step.context, status, "%s: %s", expression, errorText);
        return false;
    }
    return true;
}

} // namespace

bool ReadTextInput(StepData& step, const char* name, const char** value)
{
    char* text = nullptr;
    if (!evaluateInput(step, name, QVTS_EvalText, &text))
        return false;
    // An empty text is released at once, since only the null replacing it reaches keep(). Callers
    // can then test an optional input by its pointer alone. The pointer handed out is valid as
    // long as the step.
    if (IsEmptyStr(text)) {
        QVTS_CA_FreeMemory(text);
        text = nullptr;
    }
    *value = step.keep(text);
    return !IsExecutionStopping(step);
}

bool ReadIntegerInput(StepData& step, const char* name, int32_t* value)
{
    // The stop check runs after each input, so a termination during a long row of reads ends the
    // step before its tool is started.
    return evaluateInput(step, name, QVTS_EvalInteger, value) && !IsExecutionStopping(step);
}

bool ReadBooleanInput(StepData& step, const char* name, bool* value)
{
    // The evaluation writes 32 bits, which a bool may not have room for; hence the detour through
    // flag.
    int32_t flag = 0;
    if (!evaluateInput(step, name, QVTS_EvalBoolean, &flag))
        return false;
    *value = flag != 0;
    return !IsExecutionStopping(step);
}

bool StoreStepResult(StepData& step, const char* statusText, int32_t result)
{
    // The status is written first and so stands even when the return value cannot be stored.
    int32_t status = QVTS_TS_PropertySetValString(step.context, &step.error, "Step.Result.Status", 0, statusText);
    if (CheckTsResult(step.context, &step.error, status, nullptr, nullptr))
        return false;
    static const char kDestination[] = "Step.Result.ReturnValue.DataDestination";
    char* destination = nullptr;
    status = QVTS_TS_PropertyGetValString(step.context, &step.error, kDestination, 0, &destination);
    if (CheckTsResult(step.context, &step.error, status, kDestination, ": "))
        return false;
    step.keep(destination);
    // The destination is itself a property path: if it reads "Locals.Code" and result is 3, then 3
    // is written to Locals.Code.
    const char* name = destination ? destination : "";
    status = QVTS_TS_PropertySetValNumber(step.context, &step.error, name, 0, result);
    return !CheckTsResult(step.context, &step.error, status, name, ": ");
}

namespace {

std::string systemReason(int number)
{
    // For 0 the system's text would be "Success", which would mislead in a failure report.
    if (number == 0)
        return "the system gave no reason";
    char buffer[256];
    // The GNU form may return a static text and leave buffer untouched, so the returned pointer is
    // what counts. It is copied into the string before buffer goes.
    return ::strerror_r(number, buffer, sizeof buffer); // the GNU form: thread-safe, returns the text
}

} // namespace

std::string StartFailureText(const char* commandLine, const char* folder, int reason)
{
    // A folder that cannot be entered fails the start whatever the program is.
    if (folder && *folder) {
        struct stat st;
        // Stays 0 when the folder can be entered. A missing folder gives ENOENT, a plain file
        // ENOTDIR, and a directory without search permission EACCES. These come from looking at
        // the folder now; reason is used for the program only.
        int number = 0;
        if (::stat(folder, &st) != 0)
            number = errno;
        else if (!S_ISDIR(st.st_mode))
            number = ENOTDIR;
        else if (::access(folder, X_OK) != 0)
            number = errno;
        if (number != 0)
            return "Working folder \"" + std::string(folder) + "\" cannot be entered: " + systemReason(number);
    }
    // For the command line python3 -u "a.py" with reason ENOENT the text is: Program "python3"
    // cannot be started: No such file or directory.
    const std::vector<std::string> words = qvp::splitCommandLine(commandLine ? commandLine : "");
    if (words.empty())
        return "The command line names no program";
    return "Program \"" + words.front() + "\" cannot be started: " + systemReason(reason);
}

void RecordStartFailure(StepData& step, const char* message, const char* commandLine, const char* folder, int reason)
{
    // The error is recorded before the report text is set, so a failure to set that text cannot
    // take the place of the start failure.
    SetStepError(step.context, kStepError, "%s", message);
    const std::string report = StartFailureText(commandLine, folder, reason);
    const int32_t status = QVTS_TS_PropertySetValString(step.context, &step.error, "Step.Result.ReportText", 0,
                                                        report.c_str());
    CheckTsResult(step.context, &step.error, status, nullptr, nullptr);
}

const char* ExceptionName(uint32_t code)
{
    static const struct {
        uint32_t code;
        const char* name;
    } names[] = {
        {0xC0000005u, "ACCESS VIOLATION"},
        {0xC000008Cu, "ARRAY BOUNDS EXCEEDED"},
        {0x80000003u, "BREAKPOINT ENCOUNTERED"},
        {0x80000002u, "DATATYPE MISALIGNMENT"},
        {0xC000008Du, "DENORMAL FLOATING-POINT OPERAND"},
        {0xC000008Eu, "FLOATING-POINT DIVIDE BY ZERO"},
        {0xC000008Fu, "INEXACT FLOATING-POINT RESULT"},
        {0xC0000090u, "INVALID FLOATING-POINT OPERATION"},
        {0xC0000091u, "FLOATING-POINT OVERFLOW"},
        {0xC0000092u, "FLOATING-POINT STACK CHECK FAILURE"},
        {0xC0000093u, "FLOATING-POINT UNDERFLOW"},
        {0xC000001Du, "ILLEGAL INSTRUCTION"},
        {0xC0000006u, "INVALID PAGE FAULT"},
        {0xC0000094u, "INTEGER DIVIDE BY ZERO"},
        {0xC0000095u, "INTEGER OVERFLOW"},
        {0xC0000026u, "INVALID DISPOSITION"},
        {0xC0000025u, "NONCONTINUABLE EXCEPTION"},
        {0xC0000096u, "PRIVILEGED INSTRUCTION"},
        {0x80000004u, "SINGLE STEP DONE"},
        {0xC00000FDu, "STACK OVERFLOW"},
        {0xE06D7363u, "MICROSOFT C++ EXCEPTION"},
    };
    // The two binding codes are not in the table; ReportStepException handles them before it asks
    // for a name.
    for (const auto& entry : names)
        if (entry.code == code)
            return entry.name;
    return "UNKNOWN EXCEPTION CODE";
}

// Takes the records in order. Each exception gets its own box, while the step keeps the error of
// the first record, as SetStepError ignores later ones.
void ReportStepException(QVTS_Handle context, const std::vector<StepExceptionRecord>& chain, const char* library,
                         const char* function)
{
    const int count = static_cast<int>(chain.size());
    for (int i = 0; i < count; ++i) {
        const StepExceptionRecord& record = chain[static_cast<size_t>(i)];
        if (record.code == kLoadLibraryFailed) {
            SetStepError(context, kStepError, "Loading DLL '%s' failed", library);
            continue;
        }
        if (record.code == kFindFunctionFailed) {
            SetStepError(context, kStepError, "Retrieving address of function '%s' in DLL '%s' failed", function,
                         library);
            continue;
        }
        // Addresses are shown in full: eight digits at least, more when the address needs them.
        char description[128] = "";
        // The first parameter tells a write (not 0) from a read (0), and the second is the address
        // that was touched; with fewer than two the description stays empty.
        if (record.code == kAccessViolation && record.parameters.size() > 1)
            formatCut(description, sizeof description,
                      "Description\t: The statement on address 0x%08llX tried to %s address 0x%08llX, this is not "
                      "allowed\n",
                      static_cast<unsigned long long>(record.address),
                      record.parameters[0] != 0 ? "write to" : "read from",
                      static_cast<unsigned long long>(record.parameters[1]));
        const char* name = ExceptionName(record.code);
        const char* continuable = record.nonContinuable ? "None Continuable " : "";
        char box[4096];
        // An address 0x1234 appears as 0x00001234. Long library or function names can exceed the
        // box, and the text then ends in dots.
        formatCut(box, sizeof box,
                  "Error\t\t: %sException 0x%08X (%s)\n%sAddress\t\t: 0x%08llX\nFunction\t\t: %s()\nModule\t\t: "
                  "%s\nPart\t\t: %d/%d%s",
                  continuable, record.code, name, description, static_cast<unsigned long long>(record.address),
                  function, library, i + 1, count, i + 1 == count ? "\nAborting..." : "");
        QVPrompter::critical(nullptr, QStringLiteral("zervane_64.DLL Exception"), QString::fromUtf8(box));
        SetStepError(context, kStepError, "Unhandled %sException 0x%08X (%s) on address 0x%08llX of function %s() in module %s",
                     continuable, record.code, name, static_cast<unsigned long long>(record.address), function,
                     library);
    }
}

// Loads nothing, so a missing tool shows only when a step first needs it. The function name is
// kept as a pointer and must outlive the object, as a literal does.
ToolFunction::ToolFunction(const char* library, const char* function)
    : libraryFile_(qvp::libraryFileName(library)), function_(function)
{
}

void* ToolFunction::resolve()
{
    // The acquire load pairs with the release store below, so once bound, a call takes no lock.
    if (void* bound = bound_.load(std::memory_order_acquire))
        return bound;
    // Libraries stay loaded for the life of the process; the first binding of each is serialized.
    static std::mutex mutex;
    static std::map<std::string, qvp::Library> libraries;
    std::lock_guard lock(mutex);
    // Tools naming the same library share one entry and thus one load. After a failed load the
    // entry stays unloaded, and the next call tries again.
    qvp::Library& library = libraries[libraryFile_];
    if (!library.isLoaded() && !library.load(libraryFile_, reinterpret_cast<const void*>(&ReportStepException)))
        throw BindingFailure{kLoadLibraryFailed};
    void* bound = library.resolve(function_);
    if (!bound)
        throw BindingFailure{kFindFunctionFailed};
    bound_.store(bound, std::memory_order_release);
    return bound;
}

namespace detail {

void ReportCurrentException(StepData& step, const char* exportName, ToolFunction& tool)
{
    StepExceptionRecord record;
    try {
        // Rethrows the exception in flight to find its type. This must run inside a catch handler,
        // as in Guarded; with no exception in flight a bare throw ends the process.
        throw;
    } catch (const BindingFailure& failure) {
        record.code = failure.code;
    } catch (...) {
        // For these only the code is filled in; the address stays 0 and there are no parameters.
        record.code = kCppException;
    }
    ReportStepException(step.context, {record}, tool.libraryFile().c_str(), tool.function());
    // The reporter's more exact error normally stands, since it was recorded first.
    SetStepError(step.context, kStepError, "Exception in %s() function", exportName);
}

} // namespace detail

} // namespace zervane
