// NOT YET BUILT: the execution run (controller set-up, scheduler, flows, report). Until it is,
// Execute answers 2 for a valid handle.
#include "pending.h"

#include "messages.h"

namespace zolvane {

int32_t executeInstance(ZolvaneInstance *, SflHandle, EngineContext *ctx, ZolvaneSerialInfo *)
{
    sendError(ctx, "%s: %s", "Zolvane_Execute", messageText(27));
    return 2;
}

} // namespace zolvane
