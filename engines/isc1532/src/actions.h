// The devices of an instance from the program parts of the ZOLVANE data: the chosen action with
// its procedures, flows, blocks, activities and streams copied into the engine's records, the
// error-exit procedure, the data and output files, and the GEN opcodes of each device.
#pragma once

#include "enginecontext.h"
#include "rundata.h"

#include <cstdint>
#include <string>

namespace zolvane {

struct ZolvaneInstance;
struct GenComponentData;

// The whole set-up at instance creation: 0, or 2 after a reported failure.
int buildIscActions(ZolvaneInstance &instance);
// Fills a placed device's instruction table from the GEN data of its component (the device's
// TAP must be selected in the BSDL data). 0, or 2 after a reported failure. An ISC_NOOP the GEN
// data lack is left for the caller to report.
int fillIscInstructions(ZolvaneInstance &instance, DeviceRecord &device, const GenComponentData &component);
// The name given to a data or output reference by the ".jrf" file beside the GEN file; the
// name itself when the file or a matching line is missing. Faulty lines are reported and skipped.
std::string lookupJrfName(const std::string &name, const ProgramControlData &pcd, EngineContext *ctx);

} // namespace zolvane
