// ulstrom: presents the KXL writer's nine entries and the netlist model's operations to hosts that
// link neither. The writer libermadon.so is loaded by name once, while this library is loaded; its
// entries are resolved on its own handle (never the process-wide namespace, where our own
// forwarders of the same names would be found) and it stays loaded for the life of the process.
#include <cstdio>

#include <qvplatform/fileversion.h>
#include <qvplatform/library.h>

#include "netconv/converter_library.h"
#include "netconv/netlist_model.h"

QV_FILE_VERSION(1, 0, 0, 0)

// The version record's "Supported Versions" entry.
[[maybe_unused]] __attribute__((used, section(".qv_versioninfo"))) static const char kSupportedVersions[] =
    "Supported Versions=KXL_SYNTAX_VERSION 2.0";

#define ULSTROM_API extern "C" __attribute__((visibility("default")))

namespace {

int32_t listStub(ConverterContext *, EngineContext *)
{
    std::fputs("Function to write kxl file not found (libermadon.so for HW63)\n", stderr);
    std::fflush(stderr);
    return -1;
}

int32_t pointerStub(void *)
{
    std::fputs("Function to write kxl file not found (libermadon.so for HW63)\n", stderr);
    std::fflush(stderr);
    return -1;
}

enum Slot { InitSlot, ExitSlot, LogoSlot, CreateDevSlot, WriteDevSlot, DestroyDevSlot, CreateNetSlot,
            WriteNetSlot, DestroyNetSlot, SlotCount };

const char *const kNames[SlotCount] = {"InitDll",          "ExitDll",       "Logo",
                                       "CreateDeviceList", "WriteDeviceList", "DestroyDeviceList",
                                       "CreateNetList",    "WriteNetList",  "DestroyNetList"};

struct WriterTable {
    ConverterListEntry list[SlotCount] = {};
    ConverterPointerEntry pointer[SlotCount] = {};

    WriterTable()
    {
        for (int i = 0; i < SlotCount; ++i) {
            list[i] = listStub;
            pointer[i] = pointerStub;
        }
        qvp::Library writer;
        if (!writer.load("ermadon", reinterpret_cast<const void *>(&listStub))) {
            std::fputs("could not load the libermadon.so library for HW63\n", stderr);
            std::fflush(stderr);
            return;
        }
        for (int i = 0; i < SlotCount; ++i) {
            void *entry = writer.resolve(kNames[i]);
            if (!entry) {
                std::fputs("Could not load libermadon.so for HW63.\n", stderr);
                std::fflush(stderr);
                break;
            }
            if (i == ExitSlot || i == LogoSlot)
                pointer[i] = reinterpret_cast<ConverterPointerEntry>(entry);
            else
                list[i] = reinterpret_cast<ConverterListEntry>(entry);
        }
        writer.release(); // never unloaded
    }
};

const WriterTable g_table;

} // namespace

ULSTROM_API int32_t InitDll(ConverterContext *c, EngineContext *e) { return g_table.list[InitSlot](c, e); }
ULSTROM_API int32_t ExitDll(void *p) { return g_table.pointer[ExitSlot](p); }
ULSTROM_API int32_t Logo(void *p) { return g_table.pointer[LogoSlot](p); }
ULSTROM_API int32_t CreateDeviceList(ConverterContext *c, EngineContext *e) { return g_table.list[CreateDevSlot](c, e); }
ULSTROM_API int32_t WriteDeviceList(ConverterContext *c, EngineContext *e) { return g_table.list[WriteDevSlot](c, e); }
ULSTROM_API int32_t DestroyDeviceList(ConverterContext *c, EngineContext *e)
{
    return g_table.list[DestroyDevSlot](c, e);
}
ULSTROM_API int32_t CreateNetList(ConverterContext *c, EngineContext *e) { return g_table.list[CreateNetSlot](c, e); }
ULSTROM_API int32_t WriteNetList(ConverterContext *c, EngineContext *e) { return g_table.list[WriteNetSlot](c, e); }
ULSTROM_API int32_t DestroyNetList(ConverterContext *c, EngineContext *e) { return g_table.list[DestroyNetSlot](c, e); }
