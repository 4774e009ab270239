// A PMBus device data model attached to a board TAP: command registers (command code to bytes), a
// download area, and the packet error code check of writes that carry one. It models what the
// device holds and accepts, not the bus protocol: whoever drives the TAP decides which transaction
// a program performs and calls the model for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace boardsim {

class PmbusDevice {
public:
    explicit PmbusDevice(uint8_t address) : address_(address) {}

    uint8_t address() const { return address_; }
    void setRegister(uint8_t command, std::vector<uint8_t> bytes) { registers_[command] = std::move(bytes); }
    // The register's bytes; null for a command the device does not know.
    const std::vector<uint8_t> *reg(uint8_t command) const;

    // Reads `count` bytes of a command (bytes beyond the register read 0xFF); false (a NACK) for an
    // unknown command.
    bool read(uint8_t command, size_t count, uint8_t *out) const;
    // Writes the bytes to a command's register; with `pec` the last byte is the packet error code
    // over the address byte (write), the command code and the data. False (a NACK, nothing
    // changes) for an unknown command, no data, or a wrong code.
    bool write(uint8_t command, const uint8_t *bytes, size_t count, bool pec);
    // Stores bytes in the download area from `offset` on (the area grows as needed).
    void download(size_t offset, const uint8_t *bytes, size_t count);
    const std::vector<uint8_t> &downloadArea() const { return download_; }

    // SMBus CRC-8 (x^8 + x^2 + x + 1), most significant bit first, from `seed`.
    static uint8_t crc8(const uint8_t *bytes, size_t count, uint8_t seed = 0);

private:
    uint8_t address_;
    std::map<uint8_t, std::vector<uint8_t>> registers_;
    std::vector<uint8_t> download_;
};

} // namespace boardsim
