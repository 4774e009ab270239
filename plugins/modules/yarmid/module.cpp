// The plug-in object of the module.
#include "yarmidpi.h"

QV_PLUGIN_OBJECT(YarmidPI)
