// The pseudo-random sequence of the SVF benchmarks' generated files (xorshift): the same files on
// every run.
#pragma once

#include <cstdint>

namespace svfbench {

struct Lcg {
    uint64_t x = 88172645463325252ull;
    uint32_t next()
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return static_cast<uint32_t>(x);
    }
};

} // namespace svfbench
