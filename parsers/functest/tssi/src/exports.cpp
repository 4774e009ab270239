// The one export of lanthor.
#include "qvtssidata.h"

#include <new>

extern "C" __attribute__((visibility("default"))) QViTssiData *CreateQVTssiData(QVApplication *application)
{
    return new (std::nothrow) QVTssiData(application);
}
