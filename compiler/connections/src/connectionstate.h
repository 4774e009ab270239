// Helpers shared by the sources of the connection library.
#pragma once

#include "quorvel/connectionmodel.h"

namespace quorvel {

// Derives the counts, flags, used-TAP bits and select codes of the tester TAP table from the kinds.
void finish_connection_table();
// The design has a parallel-pin group: the GEN file defines one, or (under -parpins) the access
// table names parallel pins.
bool design_has_parallel_pins();

} // namespace quorvel
