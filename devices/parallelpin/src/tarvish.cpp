// The parallel-pin pattern module: scan side (scan-function table), parallel-pin side (tester
// plug-in), the step library, and the pattern run with its vector callback and message filter.
#include <parallelpin/becp.h>

#include <enginecontext.h>
#include <jundar/jundar.h>
#include <scanfunction/sfl.h>
#include <uskarn/uskarn.h>

#include <qvplatform/clock.h>
#include <qvplatform/fileversion.h>
#include <qvplatform/library.h>
#include <qvplatform/paths.h>

#include <dlfcn.h>
#include <strings.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

extern "C" {
// Besides being called, this function serves openScan as a landmark: its address leads to the
// library file whose version is checked.
SflHandle SflInit(const char *kind, int32_t reserved);
void SflExit(SflHandle table);
}

namespace {

// Guards lastError, which is shared by all runs in the process. Only error() writes it; messages
// the libraries send through messageFilter do not change it.
std::mutex errorMutex;
std::string lastError;
// Numbers the messages this module sends itself, counting on across runs and threads. Forwarded
// library messages keep their own number.
std::atomic<int32_t> messageCounter{0};

// Init returns the step session, or null on failure; the other two answer 0 for success.
typedef void *(*StepInitFn)(EngineContext *, const void *);
typedef int32_t (*StepExecFn)(EngineContext *, void *, const PatVectorInfo *);
typedef int32_t (*StepExitFn)(EngineContext *, void *);

// Passed to the step library's init. The two names point into strings of the RunRecord, which live
// until the run ends.
struct StepRecord {
    uint32_t mode;
    const char *genFile;
    const char *senthikFile;
};

// The step library, loaded once for the process from this module's folder.
struct StepLibrary {
    qvp::Library library;
    StepInitFn init = nullptr;
    StepExecFn exec = nullptr;
    StepExitFn exit = nullptr;
} stepLibrary;
// 0 is free, 1 means a thread is loading the step library or running its init. Exec and exit are
// called without holding it.
std::atomic<int> stepGate{0};

// Everything one run needs, living on the stack of BECp_ExecuteEx. Its address goes to
// PatParExecute and comes back in vectorCallback, so head, which carries that callback, has to
// stay the first member.
struct RunRecord {
    PatParRunHead head{};
    BECpData *data = nullptr;
    void *plugin = nullptr;
    intptr_t pattern = -1;
    void *step = nullptr;
    SflHandle table = nullptr;
    uint32_t lastCount = 0;
    bool stepFailed = false;
    // The context handed to the libraries in place of the caller's. Its callback is messageFilter
    // and its user data points to this record.
    EngineContext copy{};
    EngineContext *caller = nullptr;
    void *callerUserData = nullptr; // the caller's message user data as given
    int state = 0;
    // Record how far openParallel got, so that it undoes only what was done.
    bool initFailed = false, dpcNotOpened = false;
    uint32_t flags = 0; // the module's copy of the caller's flags
    std::string interfaceName;
    std::string genFile, senthikFile;
};

// Calls the caller's callback directly with the caller's own user data, bypassing messageFilter.
// Without a context or callback the message is dropped.
void send(RunRecord &r, int32_t kind, int32_t level, const char *text)
{
    if (!r.caller || !r.caller->messageCallback)
        return;
    EngineMessage m{};
    m.kind = kind;
    m.level = level;
    m.number = messageCounter++;
    m.text = text;
    r.caller->messageCallback(r.callerUserData, &m);
}

// Stores the text as the last error, sends it as a message of kind 0 and marks the caller's
// context with result 2. It always returns 2, so a failing step can end with "return error(...)".
// Texts are cut at 999 characters.
int error(RunRecord &r, int32_t level, const char *format, ...) __attribute__((format(printf, 3, 4)));
int error(RunRecord &r, int32_t level, const char *format, ...)
{
    char text[1000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    {
        // The lock ends before the message is sent: the caller's callback may ask for the last
        // error, and the mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(errorMutex);
        lastError = text;
    }
    send(r, 0, level, text);
    if (r.caller)
        r.caller->result = 2;
    r.state = 2;
    return 2;
}

// Sends a message of kind 1 and leaves the last error and the result alone, so the run carries on.
void warning(RunRecord &r, const char *text)
{
    send(r, 1, 1, text);
}

// Turns a null text into an empty one for the %s formats. It needs a live table, so it has to be
// called before SflExit.
const char *sflText(SflHandle t)
{
    const char *text = SFL_OP(t, sfl_error_msg)();
    return text ? text : "";
}

// The length is compared first; otherwise a text shorter than the ending would give a pointer
// before its start.
bool endsWithNoCase(const std::string &text, const char *end)
{
    const std::size_t n = std::strlen(end);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

// Capability level of the scan-function library's file version; -1 refused.
int versionLevel(const std::string &version)
{
    unsigned major = 0, minor = 0;
    if (std::sscanf(version.c_str(), "%u.%u", &major, &minor) != 2)
        return -1;
    // The index is the level. 1.7 stands twice and the first match wins, so 1.7 gives 5, 1.8 gives
    // 7 and 1.9 gives 8; removing the double entry would shift the last two.
    static const unsigned known[9][2] = {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 7}, {1, 8}, {1, 9}};
    for (int level = 0; level < 9; ++level)
        if (known[level][0] == major && known[level][1] == minor)
            return level;
    // Versions missing from the table are refused when older than 1.9 and get level 9 when newer:
    // 1.1 gives -1, 1.10 and 2.0 give 9.
    return (major < 1 || (major == 1 && minor < 9)) ? -1 : 9;
}

// ---- step library ----

bool startStepLibrary(RunRecord &r)
{
    const uint32_t flags = r.flags;
    // Stopping on errors wins over single stepping when both flags are set.
    uint32_t bits = (flags & BECp_StepOnError) ? 8 : (flags & BECp_SingleStep) ? 4 : 0;
    if (flags & BECp_StepLibraryForm)
        bits |= 0x20;
    int tries = 0;
    // A failed exchange stores the value it found in expected, so that must go back to 0 before
    // each new try. After 10000 tries, 1 ms apart, the wait is given up with the gate still
    // belonging to the other thread.
    for (int expected = 0; !stepGate.compare_exchange_strong(expected, 1); expected = 0) {
        if (++tries >= 10000)
            return false;
        qvp::clock::sleepMs(1);
    }
    bool ok = true;
    // Loaded on the first run that needs it and kept. A failed load is tried again by the next
    // run.
    if (!stepLibrary.library.isLoaded()) {
        // Only from this module's folder: never the search path or the current folder.
        const std::string path = qvp::moduleFolder(reinterpret_cast<const void *>(&startStepLibrary)) + "/" +
                                 qvp::libraryFileName("mirvost");
        ok = stepLibrary.library.load(path);
        if (ok) {
            stepLibrary.init = stepLibrary.library.resolveFunction<StepInitFn>("Mirvost_StepInit");
            stepLibrary.exec = stepLibrary.library.resolveFunction<StepExecFn>("Mirvost_StepExec");
            stepLibrary.exit = stepLibrary.library.resolveFunction<StepExitFn>("Mirvost_StepExit");
        }
    }
    ok = ok && stepLibrary.init && stepLibrary.exec && stepLibrary.exit;
    if (ok) {
        // "--" is what execute() stores when the pattern names no file, and it counts as empty
        // here. The endings are added only where missing: "abc" becomes "abc.gen", while "ABC.GEN"
        // stays.
        r.genFile = r.data->genFile && std::strcmp(r.data->genFile, "--") ? r.data->genFile : "";
        r.senthikFile = r.data->senthikFile && std::strcmp(r.data->senthikFile, "--") ? r.data->senthikFile : "";
        if (!endsWithNoCase(r.genFile, ".gen"))
            r.genFile += ".gen";
        if (!endsWithNoCase(r.senthikFile, ".senthik"))
            r.senthikFile += ".senthik";
        StepRecord record{};
        // Single step alone gives 0x8000000. Step on error together with the library form gives
        // 0xC000000.
        record.mode = ((bits & (4 | 0x20)) ? 0x8000000u : 0u) | ((bits & 8) ? 0x4000000u : 0u) | ((bits & 2) ? 4u : 0u) |
                      ((bits & 1) ? 1u : 0u);
        record.genFile = r.genFile.c_str();
        record.senthikFile = r.senthikFile.c_str();
        // The step library is shown 2 as message user data. The old pointer goes back straight
        // afterwards, because messageFilter casts that field to the RunRecord.
        void *saved = r.copy.messageUserData;
        r.copy.messageUserData = reinterpret_cast<void *>(2);
        r.step = stepLibrary.init(&r.copy, &record);
        r.copy.messageUserData = saved;
        ok = r.step != nullptr;
    }
    // Reached with the gate held, whether loading and init worked or not, so that other runs can
    // go on.
    stepGate = 0;
    return ok;
}

// ---- callbacks of the pattern run ----

int32_t vectorCallback(void *run, const PatVectorInfo *vector)
{
    auto &r = *static_cast<RunRecord *>(run);
    // The plug-in drives and senses the pins for this vector and reports pin failures through
    // PatAddParPinError. Its answers 0 and 1 go back to the pattern library as they are; anything
    // else becomes error 2.
    const int32_t result = Uskarn_ExecDpcVector(r.plugin, &r, vector, PatAddParPinError, &r);
    if (result == 0 || result == 1)
        return result;
    return error(r, 1, "Dpc file execution error");
}

// Stands between the libraries and the caller's callback, and returns that callback's answer.
// Messages of kind 4 with a positive value also move the step library on. Without a caller's
// callback nothing happens here, so the step library is not called either.
int messageFilter(void *user, const EngineMessage *message)
{
    auto &r = *static_cast<RunRecord *>(user);
    if (!r.caller || !r.caller->messageCallback || !message)
        return 0;
    if (message->kind == 4 && message->value > 0) {
        const PatVectorInfo *info = PatGetZurVectorInfo(r.pattern);
        // Stands in when the pattern library has no vector record: only the count is filled, and
        // failed stays zero.
        PatVectorInfo countOnly{};
        countOnly.count = static_cast<uint32_t>(message->value);
        if (!info)
            info = &countOnly;
        if (r.step) {
            void *saved = r.copy.messageUserData;
            r.copy.messageUserData = reinterpret_cast<void *>(2);
            if (stepLibrary.exec(&r.copy, r.step, info) != 0)
                r.stepFailed = true;
            r.copy.messageUserData = saved;
        }
        r.lastCount = static_cast<uint32_t>(message->value);
        EngineMessage step = *message;
        // When stepping on errors, a vector that did not fail is passed on with the value 0. The
        // change is made in a copy, as the message itself is const.
        if ((r.flags & BECp_StepOnError) && !info->failed)
            step.value = 0;
        return r.caller->messageCallback(r.callerUserData, &step);
    }
    return r.caller->messageCallback(r.callerUserData, message);
}

// ---- the scan side ----

int openScan(RunRecord &r)
{
    BECpData &d = *r.data;
    if (!d.controllerKind || !*d.controllerKind)
        return error(r, 0, "no Controller defined");
    const std::string kind = d.controllerKind;
    r.interfaceName = d.interfaceName ? d.interfaceName
                      : (kind == "5806" || strcasecmp(kind.c_str(), "FT2232") == 0) ? "USB0"
                                                                                    : "PCI0";
    Dl_info where{};
    // Looks up the file that SflInit was really loaded from, so the version checked belongs to the
    // library in use. An empty text means that the file or its version could not be found.
    const std::string version = dladdr(reinterpret_cast<const void *>(&SflInit), &where) && where.dli_fname
                                    ? qvp::fileVersionText(where.dli_fname)
                                    : std::string();
    if (version.empty())
        return error(r, 1, "Pirrel.dll not found");
    // The level decides later what may be asked of the library: 0 (version 1.2) has no buffering,
    // and 0 and 1 (up to 1.3) have no TAP voltages.
    const int level = versionLevel(version);
    if (level < 0)
        return error(r, 1, "Pirrel version %s not supported\n", version.c_str());
    r.table = SflInit(kind.c_str(), 0);
    if (!r.table)
        return error(r, 1, "Pirrel:  Qv%s.dll access error", kind.c_str());
    // Undoes an opened scan side. Callers pass error(...) as the argument, which is evaluated
    // first, so the library's error text is read before the table is closed.
    auto fail = [&](int rc) {
        SFL_OP(r.table, close_sfl)();
        SflExit(r.table);
        r.table = nullptr;
        return rc;
    };
    // Checked before anything is opened, so releasing the table is enough here.
    if (PatGetStartState(r.pattern) == SFL_STATE_RTI && !(r.flags & BECp_AssumeTapsEnabled)) {
        error(r, 1, "TAP Start State defined without ASSUME_TAPS_ENABLED option");
        SflExit(r.table);
        r.table = nullptr;
        return 2;
    }
    const int opened = (r.flags & BECp_AssumeTapsEnabled) ? SFL_OP(r.table, resume_sfl)(r.interfaceName.c_str())
                                                          : SFL_OP(r.table, open_sfl)(r.interfaceName.c_str());
    if (opened != 0) {
        error(r, 1, "Error opening sfl%s %s; %s\n", kind.c_str(), r.interfaceName.c_str(), sflText(r.table));
        SflExit(r.table);
        r.table = nullptr;
        return 2;
    }
    if (d.supplyVoltage && SFL_OP(r.table, set_voltage)(d.supplyVoltage) != 0)
        return fail(error(r, 1, "Error setting voltage; %s \n", sflText(r.table)));
    // Bit 0 stands for TAP 1: a mask of 0x5 sets TAPs 1 and 3 from tapVoltage[0] and
    // tapVoltage[2]. A TAP whose voltage is 0 is skipped even if its bit is set.
    if (d.tapVoltageMask & 15u) {
        if (level <= 1)
            return fail(error(r, 1, "Tap voltage setting not supported"));
        if (r.flags & BECp_AssumeTapsEnabled)
            return fail(error(r, 1, "No voltage setting if reset not allowed"));
        for (uint32_t tap = 1; tap <= 4; ++tap)
            if ((d.tapVoltageMask & (1u << (tap - 1))) && d.tapVoltage[tap - 1] &&
                SFL_OP(r.table, set_tap_voltage)(tap, d.tapVoltage[tap - 1], d.threshold) != 0)
                return fail(error(r, 1, "Error setting tap voltage: %s\n", sflText(r.table)));
    }
    if (r.flags & BECp_Qv1247Mode) {
        const int q = SFL_OP(r.table, scan_flag_length)(SFL_ALL_TAPS, 3);
        if (q == 2)
            return fail(error(r, 1, "Option 'qv1247 mode' not supported for this POD"));
        if (q != 0)
            return fail(error(r, 1, "Error setting POD to qv1247 mode: %s", sflText(r.table)));
    }
    if (SFL_OP(r.table, set_scan_frequency)(d.frequency ? d.frequency : 1000) != 0)
        return fail(error(r, 1, "Error setting frequency: %s", sflText(r.table)));
    if ((r.flags & (BECp_BufferingOn | BECp_NoBufferingQuestion)) && level == 0) {
        warning(r, "Warning: Buffering not supported");
    } else {
        // A controller that prefers buffering gets it: only the buffering bit of the module's
        // copy of the flags is set, the step library and its form stay as asked.
        if (!(r.flags & BECp_NoBufferingQuestion) && SFL_OP(r.table, scan_set_buffering)(SFL_BUFFERING_ASK) != 0)
            r.flags |= BECp_BufferingOn;
        if (r.flags & BECp_BufferingOn) {
            // An answer of 1 ends the run, while 2 only gives a warning and the run goes on.
            const int b = SFL_OP(r.table, scan_set_buffering)(SFL_BUFFERING_ON);
            if (b == 1)
                return fail(error(r, 1, "Error enable buffering"));
            if (b == 2)
                warning(r, "Warning: Buffering not supported");
        }
    }
    // Comes last, so a failing step library finds the scan side fully open and fail can close it.
    if ((r.flags & (BECp_SingleStep | BECp_StepOnError | BECp_StepLibraryForm)) && !startStepLibrary(r))
        return fail(error(r, 1, "Error executing mirvost.%s\n", (r.flags & BECp_StepLibraryForm) ? "dll" : "exe"));
    return 0;
}

// Needs a table from a successful openScan. With BECp_KeepTapsEnabled the connection is suspended,
// otherwise closed; the table is released either way, after the error text has been read from it.
int closeScan(RunRecord &r)
{
    int rc = 0;
    const bool keep = r.flags & BECp_KeepTapsEnabled;
    if ((keep ? SFL_OP(r.table, suspend_sfl)() : SFL_OP(r.table, close_sfl)()) != 0)
        rc = error(r, 1, "Error closing sfl%s %s; %s\n", r.data->controllerKind, r.interfaceName.c_str(), sflText(r.table));
    SflExit(r.table);
    r.table = nullptr;
    return rc;
}

// ---- the parallel-pin side ----

int openParallel(RunRecord &r)
{
    r.plugin = Uskarn_LoadPlugin(r.data->tester, &r.copy);
    if (!r.plugin)
        return 2;
    const UskarnInitRecord record{0x10000, 3, r.table, r.data->initValue};
    r.initFailed = Uskarn_InitPlugin(r.plugin, &record, &r.copy) != 0;
    // A failed initialisation counts as "not opened" too, so the DPC file is not tried.
    r.dpcNotOpened = r.initFailed || Uskarn_OpenDpcFile(r.plugin, &r.copy) != 0;
    if (!r.initFailed && !r.dpcNotOpened)
        return 0;
    // Only an initialised plug-in is exited, but a loaded one is freed in both cases. Clearing the
    // pointer makes closeParallel pass over it.
    if (!r.initFailed)
        Uskarn_ExitPlugin(r.plugin, &r.copy);
    Uskarn_FreePlugin(r.plugin, &r.copy);
    r.plugin = nullptr;
    return 2;
}

// Ends the step session, then the DPC file, then the plug-in. Each call stands before "&& ok", so
// an earlier failure does not keep the later ones from running.
int closeParallel(RunRecord &r, bool aborted)
{
    bool ok = true;
    if (r.step) {
        void *saved = r.copy.messageUserData;
        r.copy.messageUserData = reinterpret_cast<void *>(2);
        ok = stepLibrary.exit(&r.copy, r.step) == 0;
        r.copy.messageUserData = saved;
        r.step = nullptr;
    }
    if (r.plugin) {
        // The flags leave steps out: keeping the TAPs enabled skips closing the DPC file, and
        // assuming them enabled skips the plug-in's exit. After an aborted run the DPC file is
        // closed without a context.
        if (!(r.flags & BECp_KeepTapsEnabled))
            ok = Uskarn_CloseDpcFile(r.plugin, aborted ? nullptr : &r.copy) == 0 && ok;
        if (!(r.flags & BECp_AssumeTapsEnabled))
            ok = Uskarn_ExitPlugin(r.plugin, &r.copy) == 0 && ok;
        ok = Uskarn_FreePlugin(r.plugin, &r.copy) == 0 && ok;
        r.plugin = nullptr;
    }
    return ok ? 0 : 2;
}

// Opens in the order pattern header, scan side, parallel side, and closes the pattern first, then
// the parallel side, then the scan side. The plug-in is given the scan table at its
// initialisation, so the table has to outlive it.
int execute(RunRecord &r)
{
    BECpData &d = *r.data;
    char version[100] = {};
    Pat_LibVersion(0, 0, 0, version, sizeof version);
    unsigned major = 0, minor = 0;
    // 2.0 is refused; 2.1 and 3.0 pass.
    if (std::sscanf(version, "%u.%u", &major, &minor) != 2 || major < 2 || (major == 2 && minor < 1))
        return error(r, 1, "at least JUNDAR dll version 2.1.0.0 required");
    r.flags = d.flags;
    PatExecRecord exec{};
    exec.patternFile = d.patternFile;
    exec.value = d.value;
    exec.mode = ((d.flags & BECp_StepLibraryForm) ? 0x20u : 0u) | ((d.flags & BECp_NoBufferingQuestion) ? 0x8u : 0u) |
                ((d.flags & BECp_BufferingOn) ? 0x4u : 0u) | ((d.flags & BECp_SingleStep) ? 0x1u : 0u) |
                ((d.flags & BECp_StepOnError) ? 0x2u : 0u) | ((d.flags & BECp_PassOn) ? 0x40u : 0u);
    r.pattern = PatReadHeader(d.patternFile, &r.copy);
    if (r.pattern == -1) {
        if (r.caller)
            r.caller->result = 2;
        return 2;
    }
    // The caller reads these names through its record after the call returns, so they cannot be
    // locals. They hold until the next run on the same thread. They must be set before openScan,
    // which may start the step library with them.
    static thread_local std::string gen, senthik;
    const char *g = PatGetInputFile(r.pattern, "GEN_FILE");
    const char *s = PatGetInputFile(r.pattern, "SENTHIK_FILE");
    gen = g ? g : "--";
    senthik = s ? s : "--";
    d.genFile = gen.c_str();
    d.senthikFile = senthik.c_str();
    if (openScan(r) != 0) {
        PatExit(r.pattern, nullptr, &r.copy);
        return 2;
    }
    exec.frequency = d.frequency ? 0 : 1000;
    // openScan may have switched buffering on because the controller prefers it, which the mode
    // built from the caller's flags does not show yet.
    if (r.flags & BECp_BufferingOn)
        exec.mode |= 0x4;
    if (openParallel(r) != 0) {
        // openParallel has already released the plug-in, so this only ends a step session that
        // openScan started.
        closeParallel(r, true);
        closeScan(r);
        PatExit(r.pattern, nullptr, &r.copy);
        return 2;
    }
    int result = PatParExecute(r.pattern, r.table, &r, &r.copy, &exec);
    if (result != 2)
        PatExit(r.pattern, r.table, &r.copy);
    else
        PatExit(r.pattern, nullptr, &r.copy);
    const bool aborted = result == 2 || result == 4 || result == 5 || result == 6;
    // Trouble while closing turns a passed or failed run into an error.
    if (closeParallel(r, aborted) != 0 && result != 2)
        result = 2;
    if (closeScan(r) != 0)
        result = 2;
    if (result == 2 && r.caller)
        r.caller->result = 2;
    return result;
}

} // namespace

// Builds the record of the run, puts messageFilter between the libraries and the caller, and runs
// execute. Without data it returns 2 and leaves the last error unchanged.
extern "C" BECP_API int32_t BECp_ExecuteEx(BECpData *data, EngineContext *context)
{
    if (!data)
        return 2;
    RunRecord r;
    r.data = data;
    r.caller = context;
    r.head.vector = vectorCallback;
    r.callerUserData = context ? context->messageUserData : nullptr;
    if (context)
        r.copy = *context;
    r.copy.messageCallback = messageFilter;
    r.copy.messageUserData = &r;
    r.copy.reserved0 = r.copy.reserved1 = nullptr;
    // In step modes the caller's context carries 2 in its message user data while the run lasts;
    // it is given back before returning.
    const bool stepping = data->flags & (BECp_SingleStep | BECp_StepOnError);
    if (stepping && context)
        context->messageUserData = reinterpret_cast<void *>(2);
    int result;
    // Keeps C++ exceptions from leaving through the C interface, and lets the caller's user data
    // be given back below.
    try {
        result = execute(r);
    } catch (...) {
        result = error(r, 1, "error allocating memory");
    }
    if (stepping && context)
        context->messageUserData = r.callerUserData;
    return result;
}

// Runs without a context, so no messages are delivered; an error text is then available through
// BECp_GetLastErrorMsg.
extern "C" BECP_API int32_t BECp_Execute(BECpData *data)
{
    return BECp_ExecuteEx(data, nullptr);
}

extern "C" BECP_API int32_t BECp_GetLastErrorMsg(char *buffer, int32_t length)
{
    if (!buffer || length <= 0)
        return 2;
    std::lock_guard<std::mutex> lock(errorMutex);
    // With a length of 5, "no Controller defined" comes out as "no C" and the terminator. A length
    // of 1 gives an empty text.
    const std::size_t n = std::min<std::size_t>(lastError.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, lastError.data(), n);
    buffer[n] = '\0';
    return 0;
}
