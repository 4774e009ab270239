// The engine's bit string: a bit count and the bits, 8 to a byte, bit 0 first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zolvane {

// The value of a hexadecimal digit, -1 for any other character.
inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

struct BitString {
    uint32_t bits = 0;
    std::vector<uint8_t> data; // (bits + 7) / 8 bytes

    BitString() = default;
    explicit BitString(uint32_t count) : bits(count), data((count + 7) / 8, 0) {}

    bool get(uint32_t i) const { return (data[i / 8] >> (i % 8)) & 1u; }
    void set(uint32_t i, bool v)
    {
        if (v)
            data[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        else
            data[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
    }

    // From hexadecimal digits, most significant first: four bits per digit. False on a bad digit.
    static bool fromHex(const std::string &digits, BitString &out);
    // Upper-case hexadecimal digits, most significant first; the top digit covers the remaining
    // 1 to 4 bits. "" for no bits.
    std::string toHex() const;
};

} // namespace zolvane
