// The 32-bit build's entry for Visual Basic callers (compiled into libimbrel.so only). It stands for
// Imbrel_Execute under the system's standard calling convention, which on this platform is the one
// convention there is: it calls the same code and returns its value.
#include <report/imbrel.h>

extern "C" __attribute__((visibility("default"))) int VbImbrel_Execute(EngineContext *context, ImbrelInfo *info)
{
    return Imbrel_Execute(context, info);
}
