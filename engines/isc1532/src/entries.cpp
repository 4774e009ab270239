// The exported entry points of the engine.
#include <zolvane/zolvane.h>

#include "instance.h"
#include "messages.h"
#include "pending.h"

#include <qvplatform/paths.h>

#include <cstring>

namespace zolvane {
int32_t createInfoFile(const char *zolvaneFile, const char *outputFile, EngineContext *ctx);
int32_t checkCrc(const char *dataFile, EngineContext *ctx);
int32_t checkData(const char *dataFile, EngineContext *ctx);

namespace {

// Library unload: instances that are not in use go with it, then the table and the binding.
struct Unload {
    // The table goes first: the destructor of an instance still unloads its BSDL binding, so the
    // engine behind the bindings is shut down after the free instances are gone.
    ~Unload()
    {
        InstanceTable::shutdown();
        BsdlLibrary::shutdownEngine();
    }
} g_unload;

} // namespace
} // namespace zolvane

using namespace zolvane;

#define ZOLVANE_EXPORT __attribute__((visibility("default")))

extern "C" {

ZOLVANE_EXPORT int32_t Zolvane_Init(void)
{
    return 0;
}

ZOLVANE_EXPORT void Zolvane_Exit(void) {}

ZOLVANE_EXPORT int32_t Zolvane_Create(const ZolvaneCreateInfo *info, EngineContext *context)
{
    return createInstance(info, context);
}

// Runs the instance while holding its busy counter. A handle without an instance gives 5 and one
// in use by another call gives 4, and then nothing is run; otherwise the result is that of
// executeInstance.
ZOLVANE_EXPORT int32_t Zolvane_Execute(int32_t handle, SflHandle table, EngineContext *context, ZolvaneSerialInfo *serial)
{
    InstanceTable::Status status;
    ZolvaneInstance *instance = InstanceTable::global().acquire(handle, status);
    if (!instance)
        return status;
    const int32_t result = executeInstance(instance, table, context, serial);
    // Hands the counter back; without this, later calls on the handle, Zolvane_Destroy included,
    // would find it busy.
    InstanceTable::global().release(instance);
    return result;
}

// An instance in use stays in the table and gives 4; a handle with no instance behind it counts as
// destroyed and gives 0.
ZOLVANE_EXPORT int32_t Zolvane_Destroy(int32_t handle)
{
    InstanceTable::Status status;
    ZolvaneInstance *instance = InstanceTable::global().remove(handle, status);
    if (!instance)
        return status == InstanceTable::Busy ? 4 : 0;
    // remove() has cleared the slot and kept the busy counter, so no other call can reach the
    // instance through its handle here.
    delete instance;
    return 0;
}

ZOLVANE_EXPORT int32_t ZolvaneDestroy(int32_t handle)
{
    return Zolvane_Destroy(handle);
}

// 0 stands alike for a bad handle, a busy instance and an instance without channels.
ZOLVANE_EXPORT uint32_t Zolvane_UsedTaps(int32_t handle)
{
    InstanceTable::Status status;
    ZolvaneInstance *instance = InstanceTable::global().acquire(handle, status);
    if (!instance)
        return 0;
    const uint32_t mask = instance->run.usedTaps();
    InstanceTable::global().release(instance);
    return mask;
}

ZOLVANE_EXPORT int32_t Zolvane_GetFailingTesterTaps(int32_t handle, uint32_t *mask)
{
    InstanceTable::Status status;
    ZolvaneInstance *instance = InstanceTable::global().acquire(handle, status);
    if (!instance)
        return status;
    // A null mask is accepted. On a bad or busy handle the caller's mask is left untouched.
    if (mask)
        *mask = instance->run.failingTaps();
    InstanceTable::global().release(instance);
    return 0;
}

ZOLVANE_EXPORT const char *Zolvane_DllPath(void)
{
    static char path[1025] = "";
    // The static initialiser runs the lambda once, also when threads call together, so the text
    // stays fixed after the first call.
    static const bool filled = [] {
        const std::string p = qvp::modulePath(reinterpret_cast<const void *>(&Zolvane_DllPath));
        // The buffer holds 1024 characters and the terminator; a longer path is not cut but leaves
        // the text empty.
        if (p.size() <= 1024)
            std::memcpy(path, p.c_str(), p.size() + 1);
        return true;
    }();
    (void)filled;
    return path;
}

ZOLVANE_EXPORT const char *ZolvaneDll_Path(void)
{
    return Zolvane_DllPath();
}

ZOLVANE_EXPORT int32_t Zolvane_CreateInfoFile(const char *zolvaneFile, const char *outputFile, EngineContext *context)
{
    return createInfoFile(zolvaneFile, outputFile, context);
}

ZOLVANE_EXPORT int32_t Zolvane_CheckCrc(const char *dataFile, EngineContext *context)
{
    return checkCrc(dataFile, context);
}

ZOLVANE_EXPORT int32_t ZolvaneCRC(const char *dataFile, EngineContext *context)
{
    return checkCrc(dataFile, context);
}

ZOLVANE_EXPORT int32_t Zolvane_CheckData(const char *dataFile, EngineContext *context)
{
    return checkData(dataFile, context);
}

} // extern "C"
