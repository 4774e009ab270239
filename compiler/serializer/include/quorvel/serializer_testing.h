// Test hooks of the serializer: provoke failures that cannot be arranged from outside.
#pragma once

namespace quorvel {

// Makes the next allocation at a site fail: "store_tscp", "push_loop", "transpose 1" or
// "transpose 2" (null or "" clears it). Used by the tests of the fatal exits only.
void Quorvel_bsx_fail_next_allocation(const char* site);

} // namespace quorvel
