// The processor list of the processor-access dispatcher dalvorn, as its callers see it.
//
// DALVORN_GetUProcList() hands out a null-terminated array of pointers to processor records; the
// caller gives it back through DALVORN_FreeUProcList() and may use it until then. Records keep this
// field order in the native layout.
#pragma once

#include <cstdint>

struct DalvornUProc {
    void* reserved;           // not used by callers
    const char* key;          // the name a CCSI file gives as CORE, matched exactly
    const char* shortName;
    const char* description;
    const char* vendor;
    std::int32_t dataWidth;    // bits
    std::int32_t addressWidth; // bits
};

using DalvornGetUProcListFunction = DalvornUProc** (*)();
using DalvornFreeUProcListFunction = void (*)(DalvornUProc**);

extern "C" {
__attribute__((visibility("default"))) DalvornUProc** DALVORN_GetUProcList(void);
__attribute__((visibility("default"))) void DALVORN_FreeUProcList(DalvornUProc** list);
}
