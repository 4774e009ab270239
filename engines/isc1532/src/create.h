// Instance creation: the create-information record turned into a ready instance (GEN and
// ZOLVANE data read, devices selected and placed on the board TAPs, data files read, tester
// channels learnt, ganging applied and the scan streams built).
#pragma once

#include <zolvane/zolvane.h>

#include "instance.h"

#include <string>

namespace zolvane {

// Zolvane_Create: the handle or 0.
int32_t createInstance(const ZolvaneCreateInfo *info, EngineContext *ctx);

// The steps of creation, on an instance whose GEN and ZOLVANE data are read. 0 or an error code.
int selectDevices(ZolvaneInstance &instance);
int prepareInstance(ZolvaneInstance &instance);
int applyGanging(ZolvaneInstance &instance, const std::string &gangingText);
// The groups of tester TAPs (index 1 to 9: the mask of the TAPs each one drives) that a ganging
// text gives over the available TAPs, and the ganged set. 0 or 66.
int gangingGroups(uint32_t available, const std::string &text, uint32_t group[10], uint32_t &ganged);

// Conversion flags of the connection files.
enum : uint32_t { kConvertStart = 2707, kConvertStartMode2 = 2195, kConvertProgram = 2195 };

} // namespace zolvane
