// The plug-in object of the module.
#include "appactivetestpi.h"

QV_PLUGIN_OBJECT(AppActiveTestPI)
