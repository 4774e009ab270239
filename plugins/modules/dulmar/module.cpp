// The plug-in object of the module.
#include "dulmar.h"

QV_PLUGIN_OBJECT(Dulmar)
