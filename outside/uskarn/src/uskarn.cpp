// The parallel-pin plug-in interface library on a simulated tester: the plug-in's pin actions come
// from a text file named by the init value; a vector drives and senses the board's nets through
// the scan-function library stand-in's board hooks.
#include <uskarn/uskarn.h>

#include <enginecontext.h>
#include <pirrel/pirrelsim.h>
#include <standinkit/standinkit.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#define USKARN_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kInject = "USKARN_INJECT";
// One log serves all plug-ins of the process.
standinkit::CallLog calls;

// One line of the DPC file: for this vector, either drive the net to the level or expect the level
// on it.
struct Action {
    uint32_t vector;
    bool drive; // else sense
    std::string net;
    int level;  // -1 release (Z)
};

// The two flags enforce the order of calls: OpenDpcFile needs initialized, and ExecDpcVector needs
// open.
struct Plugin {
    uint32_t tester = 0;
    std::string file;
    bool initialized = false, open = false;
    std::vector<Action> actions;
};

// An injected value replaces only the answer. Callers such as InitPlugin have already changed the
// plug-in by then.
int answer(const char* call, int value)
{
    const auto v = standinkit::injected(kInject, call);
    return v ? *v : value;
}

// Adds the file's actions to p.actions, which the caller must have emptied. It stops at the first
// bad line and reports its number, counting comments and blank lines too.
bool readActions(Plugin& p, EngineContext* context)
{
    std::ifstream in(p.file);
    if (!in) {
        EngineContext_Error(context, "Error: Unable to open DPC file '%s'", p.file.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The rest of a line after # is a comment. A line with nothing else on it is skipped
        // below.
        if (const std::size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string keyword, kind, net, level;
        uint32_t vector = 0;
        if (!(words >> keyword))
            continue;
        // Z is accepted only for DRIVE, because a released net gives no level to expect. Words
        // after the level are ignored.
        if (keyword != "VECTOR" || !(words >> vector >> kind >> net >> level) || (kind != "DRIVE" && kind != "SENSE") ||
            (level != "0" && level != "1" && !(kind == "DRIVE" && level == "Z"))) {
            EngineContext_Error(context, "Error: %s(%d): VECTOR <n> DRIVE|SENSE <net> 0|1|Z expected", p.file.c_str(),
                                number);
            return false;
        }
        // The line "VECTOR 3 DRIVE A Z" becomes vector 3, drive true, net A, level -1; a level of
        // "1" becomes the number 1.
        p.actions.push_back({vector, kind == "DRIVE", net, level == "Z" ? -1 : level[0] - '0'});
    }
    return true;
}

} // namespace

USKARN_API void* Uskarn_LoadPlugin(uint32_t tester, EngineContext*)
{
    calls.add("LoadPlugin " + std::to_string(tester));
    // Only an injected 0 makes the load fail, and it does so before anything is allocated.
    if (answer("load", 1) == 0)
        return nullptr;
    auto* p = new Plugin();
    p->tester = tester;
    return p;
}

USKARN_API int32_t Uskarn_InitPlugin(void* plugin, const UskarnInitRecord* record, EngineContext*)
{
    auto* p = static_cast<Plugin*>(plugin);
    calls.add("InitPlugin");
    if (!p || !record || record->version != 0x10000 || record->kind != 3 || !record->table)
        return 1;
    // The name is copied into the plug-in, so the caller's string need not outlive this call. A
    // null value gives an empty name.
    p->file = record->value ? static_cast<const char*>(record->value) : "";
    p->initialized = true;
    return answer("init", 0);
}

USKARN_API int32_t Uskarn_OpenDpcFile(void* plugin, EngineContext* context)
{
    auto* p = static_cast<Plugin*>(plugin);
    calls.add("OpenDpcFile " + (p ? p->file : std::string()));
    if (!p || !p->initialized)
        return 1;
    // An injected answer returns before the file is read, so even an injected 0 does not open the
    // plug-in.
    if (const auto v = standinkit::injected(kInject, "open"))
        return *v;
    // Opening a second time would otherwise add the same actions again.
    p->actions.clear();
    if (!readActions(*p, context))
        return 1;
    p->open = true;
    return 0;
}

USKARN_API int32_t Uskarn_ExecDpcVector(void* plugin, void* run, const PatVectorInfo* vector,
                                        UskarnPinErrorRecorder recorder, void* recorderRun)
{
    auto* p = static_cast<Plugin*>(plugin);
    (void)run;
    // These calls return an error without an entry in the log.
    if (!p || !p->open || !vector)
        return 2;
    int result = 0;
    // An injected result skips the board completely: no net is driven or sensed.
    if (const auto v = standinkit::injected(kInject, "exec")) {
        result = *v;
    } else {
        // All drives of the vector come before its senses, so a SENSE line sees the driven nets
        // even if it stands first in the file. A failed drive gives 2, yet the remaining drives
        // are still made.
        for (const Action& a : p->actions)
            if (a.vector == vector->number && a.drive && PirrelSim_SetNetDrive(a.net.c_str(), a.level) != 0)
                result = 2;
        for (const Action& a : p->actions) {
            // Result 2 ends the sensing, but a mismatch does not, so the recorder hears of further
            // wrong pins as well. An error found after a mismatch turns the 1 into 2.
            if (result == 2 || a.vector != vector->number || a.drive)
                continue;
            const int32_t level = PirrelSim_NetLevel(a.net.c_str());
            if (level < 0) {
                result = 2;
            } else if (level != a.level) {
                // For a net expected at 1 that reads 0, the recorder gets expected 1 and actual 0,
                // and the vector counts as failed.
                if (recorder)
                    recorder(recorderRun, a.net.c_str(), a.level, level);
                result = 1;
            }
        }
    }
    calls.add("ExecDpcVector " + std::to_string(vector->number) + " = " + std::to_string(result));
    return result;
}

USKARN_API int32_t Uskarn_CloseDpcFile(void* plugin, EngineContext* context)
{
    auto* p = static_cast<Plugin*>(plugin);
    // The log notes whether a context was passed, so a test can tell the two ways of closing
    // apart.
    calls.add(std::string("CloseDpcFile ") + (context ? "context" : "null"));
    if (!p)
        return 1;
    // The actions stay in memory, but vectors are refused until the next successful open reads the
    // file anew.
    p->open = false;
    return answer("close", 0);
}

USKARN_API int32_t Uskarn_ExitPlugin(void* plugin, EngineContext*)
{
    calls.add("ExitPlugin");
    if (!plugin)
        return 1;
    // Another OpenDpcFile now needs a new InitPlugin first.
    static_cast<Plugin*>(plugin)->initialized = false;
    return answer("exit", 0);
}

USKARN_API int32_t Uskarn_FreePlugin(void* plugin, EngineContext*)
{
    calls.add("FreePlugin");
    // Deleting null does nothing, so a null handle is accepted. Otherwise the handle is invalid
    // from here on, even when the answer is an injected error.
    delete static_cast<Plugin*>(plugin);
    return answer("free", 0);
}

USKARN_API const char* UskarnSim_Log()
{
    return calls.text();
}

// Because the log is shared, a test has to clear it before the calls it wants to compare.
USKARN_API void UskarnSim_ClearLog()
{
    calls.clear();
}
