// NOT YET BUILT: instance creation (reading the GEN, ZOLVANE, CON and ISC data files, device
// selection, streams) and the execution run (controller set-up, scheduler, flows, report).
// Until they are, Create reports that it cannot create an instance and Execute answers 2 for a
// valid handle.
#include "pending.h"

#include "messages.h"

namespace zolvane {

int32_t createInstance(const ZolvaneCreateInfo *, EngineContext *ctx)
{
    sendError(ctx, "%s: %s", "Zolvane_Create", messageText(27));
    return 0;
}

int32_t executeInstance(ZolvaneInstance *, SflHandle, EngineContext *ctx, ZolvaneSerialInfo *)
{
    sendError(ctx, "%s: %s", "Zolvane_Execute", messageText(27));
    return 2;
}

} // namespace zolvane
