// libmirvost.so: the step library stand-in. It records the arguments of every call and answers as
// MIRVOST_ANSWER scripts it ("init:0,exec:1,execute2:3"; init 0 means no handle).
#include <jundar/jundar.h>

#include <enginecontext.h>
#include <standinkit/standinkit.h>

#include <cstdint>
#include <string>

#define MIRVOST_API extern "C" __attribute__((visibility("default")))

namespace {

standinkit::CallLog calls;

// Callers pass this through a C entry point as a raw pointer, so field order and types must match
// their layout.
struct StepRecord {
    uint32_t mode;
    const char* genFile;
    const char* senthikFile;
};

// Returns the scripted number for the call, else value: with "exec:1", exec gives 1 and exit keeps
// its 0.
int answer(const char* call, int value)
{
    const auto v = standinkit::injected("MIRVOST_ANSWER", call);
    return v ? *v : value;
}

// Only the address matters: StepInit hands it out, and StepExec and StepExit compare against it.
int handleToken;

std::string userData(EngineContext* context)
{
    // Null user data logs as 0, while "-" means there was no context.
    return context ? std::to_string(reinterpret_cast<std::intptr_t>(context->messageUserData)) : "-";
}

} // namespace

MIRVOST_API void* Mirvost_StepInit(EngineContext* context, const StepRecord* record)
{
    // A null record logs the same as mode 0 with empty file names.
    calls.add("StepInit mode=" + std::to_string(record ? record->mode : 0) + " gen=" +
              (record && record->genFile ? record->genFile : "") + " senthik=" +
              (record && record->senthikFile ? record->senthikFile : "") + " userdata=" + userData(context));
    return answer("init", 1) ? &handleToken : nullptr;
}

MIRVOST_API int32_t Mirvost_StepExec(EngineContext* context, void* handle, const PatVectorInfo* vector)
{
    // A wrong handle only adds a suffix to the entry; the return code stays as scripted.
    calls.add("StepExec vector=" + std::to_string(vector ? vector->number : 0) + " count=" +
              std::to_string(vector ? vector->count : 0) + " userdata=" + userData(context) +
              (handle == &handleToken ? "" : " (bad handle)"));
    return answer("exec", 0);
}

MIRVOST_API int32_t Mirvost_StepExit(EngineContext* context, void* handle)
{
    calls.add("StepExit userdata=" + userData(context) + (handle == &handleToken ? "" : " (bad handle)"));
    return answer("exit", 0);
}

MIRVOST_API int32_t Mirvost_Execute2(EngineContext* context, const void* record)
{
    // The record is never read, only tested for null.
    calls.add(std::string("Execute2 ") + (record ? "record" : "null") + " userdata=" + userData(context));
    return answer("execute2", 0);
}

MIRVOST_API const char* MirvostSim_Log()
{
    return calls.text();
}

MIRVOST_API void MirvostSim_ClearLog()
{
    // Handles issued earlier still match after clearing.
    calls.clear();
}
