/*
 * Simulates the register side of a PMBus device, plus a separate buffer for downloaded data. Only
 * commands already in the register map answer; a write replaces the whole register and so may
 * change its length.
 */
#include "boardsim/pmbus.h"

#include <algorithm>

namespace boardsim {

const std::vector<uint8_t> *PmbusDevice::reg(uint8_t command) const
{
    auto it = registers_.find(command);
    return it == registers_.end() ? nullptr : &it->second;
}

bool PmbusDevice::read(uint8_t command, size_t count, uint8_t *out) const
{
    const std::vector<uint8_t> *r = reg(command);
    if (!r)
        return false;
    // Reading past the register's end gives 0xFF.
    for (size_t i = 0; i < count; ++i)
        out[i] = i < r->size() ? (*r)[i] : 0xFF;
    return true;
}

bool PmbusDevice::write(uint8_t command, const uint8_t *bytes, size_t count, bool pec)
{
    auto it = registers_.find(command);
    // With a PEC, at least one data byte must come before it.
    if (it == registers_.end() || count < (pec ? 2u : 1u))
        return false;
    size_t data = count;
    if (pec) {
        data = count - 1;
        // The PEC also covers the address byte, with the write bit 0, and the command; their CRC
        // seeds the one over the data.
        const uint8_t head[2] = {static_cast<uint8_t>(address_ << 1), command};
        if (crc8(bytes, data, crc8(head, 2)) != bytes[data])
            return false;
    }
    it->second.assign(bytes, bytes + data);
    return true;
}

void PmbusDevice::download(size_t offset, const uint8_t *bytes, size_t count)
{
    // Gaps left by out-of-order pieces hold 0xFF.
    if (download_.size() < offset + count)
        download_.resize(offset + count, 0xFF);
    std::copy(bytes, bytes + count, download_.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Works from the top bit down: with seed 0, the byte 0x01 gives 0x07.
uint8_t PmbusDevice::crc8(const uint8_t *bytes, size_t count, uint8_t seed)
{
    uint8_t crc = seed;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

} // namespace boardsim
