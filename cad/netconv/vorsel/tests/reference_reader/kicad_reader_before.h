// The KiCad reader as it was before the one reading: the reference of the reader's tests.
#pragma once

#include "kicad_reader.h"

namespace kicad_before {

int ReadKiCadDevices(FILE *file, NetlistListHeader *devices);
int ReadKiCadNets(FILE *file, NetlistListHeader *nets, NetlistListHeader *devices);
NetlistDevice *FindDeviceByPart(NetlistListHeader *devices, const char *part);
NetlistDevice *FindDeviceByReference(NetlistListHeader *devices, const char *reference);
NetlistPin *FindPinByNumber(NetlistDevice *device, const char *number);

} // namespace kicad_before
