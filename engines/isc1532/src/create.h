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

// Conversion flags of the connection files.
enum : uint32_t { kConvertStart = 2707, kConvertStartMode2 = 2195, kConvertProgram = 2195 };

} // namespace zolvane
