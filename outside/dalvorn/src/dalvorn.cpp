// Stand-in for the processor-access dispatcher: a fixed list of processor cores.
#include "dalvorn/dalvorn.h"

#include <iterator>
#include <new>

namespace {

struct Core {
    const char* key;
    const char* shortName;
    const char* description;
    const char* vendor;
    std::int32_t dataWidth;
    std::int32_t addressWidth;
};

// The list the README documents; keep the two in step.
constexpr Core kCores[] = {
    {"ARM7", "ARM7", "ARM7TDMI core", "ARM", 32, 32},
    {"ARM9", "ARM9", "ARM926EJ-S core", "ARM", 32, 32},
    {"CORTEXM", "Cortex-M", "Cortex-M3/M4 core", "ARM", 32, 32},
    {"C166", "C166", "C166 family core", "Infineon", 16, 24},
    {"CORTEXA53", "Cortex-A53", "Cortex-A53 core, AArch64 state", "ARM", 64, 64},
};

} // namespace

extern "C" DalvornUProc** DALVORN_GetUProcList(void)
{
    constexpr std::size_t count = std::size(kCores);
    // One block per call: the pointer array, then the records.
    auto** list = new (std::nothrow) DalvornUProc*[count + 1];
    if (!list)
        return nullptr;
    auto* records = new (std::nothrow) DalvornUProc[count];
    if (!records) {
        delete[] list;
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Core& c = kCores[i];
        records[i] = DalvornUProc{nullptr, c.key, c.shortName, c.description, c.vendor, c.dataWidth, c.addressWidth};
        list[i] = &records[i];
    }
    list[count] = nullptr;
    return list;
}

extern "C" void DALVORN_FreeUProcList(DalvornUProc** list)
{
    if (!list)
        return;
    delete[] list[0];
    delete[] list;
}
