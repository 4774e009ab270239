// The handle of the Cortex-A/R library: the access layer's port with the access ports found, the
// current core's bases and the list of cores. Shared with the library's tests, which read it.
#pragma once

#include <targets/adiv5.h>

#include <vector>

namespace nessvar {

struct CoreEntry {
    int32_t ap;
    uint32_t romBase;
    uint32_t debugBase;
    int32_t part;
    int32_t osLock;
};

// The chips whose keys change the behaviour.
enum class Chip { None, Visconti5, Imx6, Imx6L, Imx6D, Imx6S, Imx7D, Traveo, Bcm63138 };

struct CortexAr : adiv5::Port {
    int32_t ahbAp = -1, apbAp = -1, axiAp = -1;
    int32_t currentAp = -1;
    uint32_t romBase = 0x80000000;
    uint32_t debugBase = 0xFFFFFFFF;
    std::vector<CoreEntry> coreList;
    int32_t targetCoreCount = 0;
    int32_t icePickPresent = 0;
    Chip chip = Chip::None;
    std::string setupValue, connectValue; // ICEPICK_SETUP_VAL, ICEPICK_CONNECT_VAL

    // The AP the next access writes into SELECT.
    void use(int32_t ap)
    {
        currentAp = ap;
        apNumber = static_cast<uint32_t>(ap);
    }
};

} // namespace nessvar
