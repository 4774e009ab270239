// The plug-in object of the module.
#include "sarvikpi.h"

QV_PLUGIN_OBJECT(SarvikPI)
