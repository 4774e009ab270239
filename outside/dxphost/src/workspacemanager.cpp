// The workspace manager library: hands out the host's workspace object by its exported function.
#include <dxp/dxp.h>

extern "C" __attribute__((visibility("default"))) void *GetWorkspace()
{
    return Dxp::CurrentWorkspace().get();
}
