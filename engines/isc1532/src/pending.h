// Instance creation and the execution run, which build on the shell of this library.
#pragma once

#include <zolvane/zolvane.h>

#include "instance.h"

namespace zolvane {

// Zolvane_Create after its argument checks: the handle or 0.
int32_t createInstance(const ZolvaneCreateInfo *info, EngineContext *ctx);
// Zolvane_Execute on a held instance: 0, 1, 2 or 6.
int32_t executeInstance(ZolvaneInstance *instance, SflHandle table, EngineContext *ctx, ZolvaneSerialInfo *serial);
// The process-wide timer event of the runs goes (an instance's destruction; the next run makes a
// new one), so that no tick calls into an unloaded library.
void releaseTimerEvent();

} // namespace zolvane
