// The plug-in object of the module.
#include "prendelpi.h"

QV_PLUGIN_OBJECT(PrendelPI)
