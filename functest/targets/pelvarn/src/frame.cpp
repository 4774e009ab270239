/*
 * Holds what the bus exports share: named interface records, error texts and multi-scan step
 * plans, all working through one bound run-time table. An export locks its record by name, which
 * marks it in use and switches fast mode and IA mode on; it then does its work and releases or
 * removes the record, which puts the saved modes back. Errors kept in the record on the way reach
 * the run time at release, while failures without a locked record are reported at once. A step
 * plan is cleared, filled pin by pin, run as one multi-scan and then sampled.
 */
#include "frame.h"

#include <algorithm>

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace pelvarn {

namespace {

void noSetLastError(const char *, int) {}
const char *noText(int *code)
{
    if (code)
        *code = 8;
    return "";
}
const char *noBoards(int *, int *code)
{
    if (code)
        *code = 8;
    return "";
}
int noTapMode(int *, int *) { return 8; }
int noSetTap(uint32_t, int) { return 8; }
void noSetMode(int) {}
int noMode() { return 0; }
int noCall() { return 8; }
int noPin(const char *) { return 8; }
int noDriveVar(const char *, int) { return 8; }
int noGetVar(const char *, int *code)
{
    if (code)
        *code = 8;
    return -1;
}
int noTap(int) { return 8; }
const char *noAlias(const char *, int *code) { return noText(code); }
int noDeviceTap(const char *, const char *, int *code)
{
    if (code)
        *code = 8;
    return 0;
}
int noPrepare(uint32_t, const char *) { return 8; }
int noDriveMulti(const char *, uint32_t, uint32_t, int) { return 8; }
int noHighZMulti(const char *, uint32_t, uint32_t) { return 8; }
int noAccessMulti(uint32_t, uint32_t) { return 8; }
int noGetMulti(const char *, uint32_t, int *code) { return noGetVar(nullptr, code); }

// The initialiser is positional and must follow the field order of Runtime. Several neighbours
// share a signature, so a swapped pair would still compile. The last entry stays null because
// checkChains takes null to mean that no check exists.
const Runtime kUnbound{noSetLastError, noText,     noBoards,  noTapMode,    noSetTap,     noSetMode,
                       noMode,         noSetMode,  noMode,    noCall,       noPin,        noPin,
                       noPin,          noDriveVar, noGetVar,  noCall,       noTap,        noAlias,
                       noDeviceTap,    noPrepare,  noDriveMulti, noHighZMulti, noAccessMulti, noGetMulti,
                       nullptr};

const Runtime *bound = &kUnbound;

// A blank format is not printed: it means "pass on the run time's own last error". Both ways the
// text is held to 2047 characters.
std::string vformat(const char *format, va_list args)
{
    std::string message;
    if (isBlankName(format)) {
        int code = 0;
        const char *text = runtime().GetLastError(&code);
        message = text ? text : "";
        if (message.size() > 2047)
            message.resize(2047);
        return message;
    }
    char buffer[2048];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    // A negative count is an encoding failure, which leaves nothing usable in the buffer.
    if (n < 0)
        return {};
    message = buffer;
    // vsnprintf returns the length the full text would have had, so 2048 or more means it was cut.
    // 2044 characters plus three dots make 2047 again, and the reader sees that text is missing.
    if (static_cast<size_t>(n) >= sizeof buffer)
        message = message.substr(0, 2044) + "...";
    return message;
}

} // namespace

const Runtime &runtime() { return *bound; }
// The pointer is swapped without a lock, so bind before other threads use the library.
void bindRuntime(const Runtime *table) { bound = table ? table : &kUnbound; }

bool isBlankName(const char *text)
{
    if (!text)
        return true;
    // isspace is undefined for negative values, which a plain char above 127 can be; hence the
    // cast.
    for (; *text; ++text)
        if (!std::isspace(static_cast<unsigned char>(*text)))
            return false;
    return true;
}

// Copies the text at once, because a later run-time call may replace the last error before release
// hands it on.
void keepRuntimeError(InterfaceError *error, int code)
{
    if (!error)
        return;
    int ignored = 0;
    const char *text = runtime().GetLastError(&ignored);
    error->text = text ? text : "";
    error->code = code;
}

// Sets the same text again under the given code. It is copied first, since the pointer may lead
// into storage that SetLastError overwrites.
void reportRuntimeError(int code)
{
    int ignored = 0;
    const char *text = runtime().GetLastError(&ignored);
    std::string message = text ? text : "";
    if (message.size() > 2047)
        message.resize(2047);
    runtime().SetLastError(message.c_str(), code);
}

std::string buildMessage(const char *format, va_list args) { return vformat(format, args); }

void reportError(int code, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    runtime().SetLastError(text.c_str(), code);
}

// Returns 2 only when there is no place to keep the error; 0 means the error was stored, not that
// the caller succeeded.
int setInterfaceError(InterfaceError *error, int code, const char *format, ...)
{
    if (!error)
        return 2;
    va_list args;
    va_start(args, format);
    error->text = vformat(format, args);
    va_end(args);
    error->code = code;
    return 0;
}

// Hands out a record to one export at a time. A second call on the same name is refused, not made
// to wait, and the mutex covers only the lookup and the flag, so work on other interfaces can go
// on meanwhile. A non-null result must go back through release or remove.
InterfaceBase *RegistryBase::lock(const char *name)
{
    if (isBlankName(name)) {
        reportError(2, "%s", texts_.illegalName);
        return nullptr;
    }
    InterfaceBase *record = nullptr;
    bool busy = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto found = map_.find(name);
        if (found != map_.end()) {
            busy = found->second->inUse != 0;
            if (!busy) {
                record = found->second.get();
                record->inUse = 1;
            }
        }
    }
    // Reported outside the lock: the run time may call back into the library.
    if (busy) {
        reportError(2, texts_.inUse, name);
        return nullptr;
    }
    if (!record) {
        reportError(2, texts_.notFound, name);
        return nullptr;
    }
    const Runtime &rt = runtime();
    // The flag now makes this caller the sole user, so the record is written without the mutex.
    // The modes are saved before they are overwritten, and the old error is cleared so that
    // release does not report it again.
    record->savedFastMode = rt.GetFastMode();
    record->savedIaMode = rt.GetIAMode();
    record->error = {};
    rt.SetFastMode(1);
    rt.SetIAMode(1);
    return record;
}

// Returns only the result of the sync; an error the export kept earlier goes to the run time as
// text and code but does not change this value.
int RegistryBase::release(InterfaceBase *record, bool sync)
{
    const Runtime &rt = runtime();
    int result = 0;
    // The last drives of an export may still be pending in fast mode: a scan that fails here
    // failed the export, whatever its own calls answered.
    if (sync && (result = rt.FastModeSync()) != 0) {
        // The first error is the likelier cause, so a failed sync does not replace it.
        if (!record->error.code)
            keepRuntimeError(&record->error, result);
        record->pinsLost();
    }
    rt.SetIAMode(record->savedIaMode);
    rt.SetFastMode(record->savedFastMode);
    if (record->singleTapChanged) {
        rt.SetSingleTapMode(static_cast<uint32_t>(record->savedSingleTapTap), record->savedSingleTapMode);
        record->singleTapChanged = 0;
    }
    // Set after the modes are restored, so that those calls cannot overwrite the error the script
    // will read.
    if (record->error.code)
        rt.SetLastError(record->error.text.c_str(), record->error.code);
    // Cleared last: from here another thread may lock the record and overwrite its saved modes and
    // error.
    std::lock_guard<std::mutex> guard(mutex_);
    record->inUse = 0;
    return result;
}

// Ends the use of a locked record in place of release. The record is destroyed with its map entry,
// so the caller must not touch the pointer afterwards. No sync is done here and no kept error is
// reported.
void RegistryBase::remove(InterfaceBase *record)
{
    const Runtime &rt = runtime();
    rt.SetIAMode(record->savedIaMode);
    rt.SetFastMode(record->savedFastMode);
    if (record->singleTapChanged) {
        rt.SetSingleTapMode(static_cast<uint32_t>(record->savedSingleTapTap), record->savedSingleTapMode);
        record->singleTapChanged = 0;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    map_.erase(record->name);
}

// Takes ownership either way: when the name is already taken, the new record is destroyed and the
// old one stays.
bool RegistryBase::insert(std::unique_ptr<InterfaceBase> record)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (map_.count(record->name))
        return false;
    const std::string key = record->name;
    map_.emplace(key, std::move(record));
    return true;
}

// Takes no lock and reports no duplicate, so the caller must already hold mutex_ and have checked
// the name.
void RegistryBase::insertLocked(std::unique_ptr<InterfaceBase> record)
{
    const std::string key = record->name;
    map_.emplace(key, std::move(record));
}

// An existing value is overwritten and an unknown name is added without complaint, so a misspelt
// name does not show up here.
int RegistryBase::setParam(const char *name, const char *paramName, uint32_t value)
{
    InterfaceBase *record = lock(name);
    if (!record)
        return 2;
    int result = 0;
    if (!paramName) {
        const std::string format =
            std::string(kPrefix) + "illegal ParamName parameter setting parameter on " + texts_.kind + " interface '%s'";
        setInterfaceError(&record->error, 2, format.c_str(), name);
        result = 2;
    } else {
        record->parameters[paramName] = value;
    }
    release(record, false);
    return result;
}

int RegistryBase::getParam(const char *name, const char *paramName, uint32_t *value)
{
    InterfaceBase *record = lock(name);
    if (!record)
        return 2;
    const std::string on = std::string(" on ") + texts_.kind + " interface '%s'";
    int result = 2;
    if (!paramName) {
        setInterfaceError(&record->error, 2, (std::string(kPrefix) + "illegal ParamName parameter getting parameter" + on).c_str(),
                          name);
    } else if (!value) {
        setInterfaceError(&record->error, 2, (std::string(kPrefix) + "illegal ParamValue parameter getting parameter" + on).c_str(),
                          name);
    } else {
        auto found = record->parameters.find(paramName);
        if (found == record->parameters.end()) {
            setInterfaceError(&record->error, 2, (std::string(kPrefix) + "parameter name '%s' not found" + on).c_str(),
                              paramName, name);
        } else {
            *value = found->second;
            result = 0;
        }
    }
    release(record, false);
    return result;
}

// Switches to the tap and mode the record wants, and marks the change so that release or remove
// undoes it. Optimize modes other than 0 and 1 leave the run time as it is.
int applySingleTap(InterfaceBase &record, int optimizeMode)
{
    if (optimizeMode != 0 && optimizeMode != 1)
        return 0;
    // Applied once per export: a second call (an SPI transfer that initialised the pins first)
    // must not take the mode it set itself for the one to restore.
    if (record.singleTapChanged)
        return 0;
    const Runtime &rt = runtime();
    int r = rt.GetSingleTapMode(&record.savedSingleTapTap, &record.savedSingleTapMode);
    if (r) {
        keepRuntimeError(&record.error, r);
        return r;
    }
    // The tap counts only in mode 1: going from mode 1 on tap 2 to mode 1 on tap 3 needs the call,
    // while any other mode that already matches needs none.
    if (record.savedSingleTapMode == record.wantedSingleTapMode &&
        (record.wantedSingleTapMode != 1 || record.savedSingleTapTap == record.wantedTap))
        return 0;
    r = rt.SetSingleTapMode(static_cast<uint32_t>(record.wantedTap), record.wantedSingleTapMode);
    if (r) {
        keepRuntimeError(&record.error, r);
        return r;
    }
    // Set only after the switch worked, so a failed one is not "restored" later.
    record.singleTapChanged = 1;
    return 0;
}

// Has no record to keep an error in, so a failure goes straight to the run time.
int pinVariable(const char *pin, std::string &variable)
{
    int r = 0;
    const char *text = runtime().GetVarByAlias(pin, &r);
    if (r) {
        reportRuntimeError(r);
        return r;
    }
    variable = text ? text : "";
    return 0;
}

// Splits the variable from the right. With boards loaded, "B1.U3.SCL" gives board "B1" and device
// "U3"; with a board count of 0, "U3.SCL" gives an empty board and device "U3".
int pinTap(InterfaceError &error, const std::string &variable, int &tap)
{
    int count = 0, r = 0;
    runtime().GetBoardList(&count, &r);
    if (r) {
        keepRuntimeError(&error, r);
        return r;
    }
    const size_t pinDot = variable.rfind('.');
    if (pinDot == std::string::npos) {
        setInterfaceError(&error, 2, "%sno valid pin name found in system variable '%s'", kPrefix, variable.c_str());
        return 2;
    }
    const std::string rest = variable.substr(0, pinDot);
    std::string board, device = rest;
    if (count != 0) {
        const size_t deviceDot = rest.rfind('.');
        if (deviceDot == std::string::npos) {
            setInterfaceError(&error, 2, "%sno valid device name found in system variable '%s'", kPrefix,
                              variable.c_str());
            return 2;
        }
        board = rest.substr(0, deviceDot);
        device = rest.substr(deviceDot + 1);
    }
    r = 0;
    tap = runtime().GetDeviceTap(board.c_str(), device.c_str(), &r);
    if (r) {
        keepRuntimeError(&error, r);
        return r;
    }
    return 0;
}

// The old runs and samples go as well, since their step numbers belong to the previous plan.
void clearSteps(StepPlan &plan, size_t pins, size_t sampleKinds)
{
    plan.stepCount = 0;
    plan.runs.assign(pins, {});
    plan.samples.assign(sampleKinds, {});
}

// Stores a pin's levels as runs of equal steps. A negative level means "unchanged" and lengthens
// the last run; before the first drive it records nothing. Levels 1, 1, -1, 0 at steps 0 to 3 give
// a run of 1 from step 0 for 3 steps and a run of 0 from step 3 for 1. Counts stay right only if
// the pin is recorded once in each step after its first drive.
void recordPin(StepPlan &plan, size_t pin, int level)
{
    std::vector<PinRun> &runs = plan.runs[pin];
    if (level < 0) {
        if (!runs.empty())
            ++runs.back().count;
    } else if (!runs.empty() && runs.back().level == level) {
        ++runs.back().count;
    } else {
        runs.push_back({plan.stepCount, 1, level});
    }
}

// pins must be in the order of the indexes given to recordPin, as the two are matched by position.
// Preparation comes first, then the runs, then the one scan that carries them out; the first
// failure skips the rest.
int runPlan(InterfaceBase &record, const std::vector<const char *> &pins)
{
    const Runtime &rt = runtime();
    std::string list;
    for (const char *pin : pins)
        list += (list.empty() ? "" : ",") + std::string(pin);
    StepPlan &plan = record.plan;
    int r = rt.PrepareMultiScan(plan.stepCount, list.c_str());
    for (size_t i = 0; !r && i < pins.size() && i < plan.runs.size(); ++i)
        for (const PinRun &run : plan.runs[i]) {
            // Level 2 stands for high impedance, other levels are driven as they are.
            r = run.level == 2 ? rt.HighZMultiScan(pins[i], run.first, run.count)
                               : rt.DriveVarMultiScan(pins[i], run.first, run.count, run.level);
            if (r)
                break;
        }
    if (!r)
        r = rt.AccessBoardMultiScan(plan.stepCount, 0xFFFFFFFFu);
    if (r)
        keepRuntimeError(&record.error, r);
    return r;
}

// Reads a level back from a finished multi-scan, so runPlan must have succeeded. level is written
// even on failure; go by the return value.
int sampleStep(InterfaceBase &record, const char *pin, uint32_t step, int &level)
{
    int r = 0;
    level = runtime().GetVarMultiScan(pin, step, &r);
    if (r)
        keepRuntimeError(&record.error, r);
    return r;
}

// Keeps each tap once, so checkChains does not scan the same chain twice; zero and negative taps
// are ignored.
void addChainTap(InterfaceBase &record, int tap)
{
    if (tap > 0 && std::find(record.chainTaps.begin(), record.chainTaps.end(), tap) == record.chainTaps.end())
        record.chainTaps.push_back(tap);
}

int checkChains(InterfaceBase &record)
{
    const Runtime &rt = runtime();
    if (!rt.CheckChain)
        return 0;
    for (int tap : record.chainTaps) {
        const int r = rt.CheckChain(static_cast<uint32_t>(tap));
        // A chain that cannot be checked is no failure, and the remaining taps still get their
        // turn.
        if (r == kChainNotCheckable)
            continue;
        if (r) {
            keepRuntimeError(&record.error, r);
            return r;
        }
    }
    return 0;
}

} // namespace pelvarn
