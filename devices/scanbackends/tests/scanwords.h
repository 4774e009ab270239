// Scan data of the scan-function table in the back-ends' tests: 16-bit words, bit n of a scan in
// bit n % 16 of word n / 16.
#pragma once

#include <cstdint>
#include <vector>

using Words = std::vector<uint16_t>;

// `count` bits (at most 32) of a scan from bit `from` on, the first in bit 0.
inline uint32_t bits(const Words& w, unsigned from, unsigned count)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < count; ++i)
        v |= uint32_t((w[(from + i) / 16] >> ((from + i) % 16)) & 1u) << i;
    return v;
}
