// An SPI serial flash on board nets: lines SCK, MOSI, MISO and SS (or SCK, DATA and SS for the
// three-wire variant, which answers on its one data line). Its SPI mode (0 to 3: CPOL and CPHA),
// the chip-select polarity and the bit order are set on its board line. It drives MISO only while
// it is selected and has data to send.
//
// Commands: RDID 0x9F (three ID bytes), RDSR 0x05 (bit 1 write enable), WREN 0x06, WRDI 0x04,
// page program 0x02 (3 address bytes, data wrapping inside its 256-byte page, programmed at
// deselect: bits only cleared), READ 0x03 (3 address bytes, continuous, wrapping at the end),
// sector erase 0x20 (the 4 KiB sector to 0xFF at deselect). Program and erase need the write
// enable, which they clear. Operations complete at once (the status never shows busy).
#pragma once

#include "busdevice.h"

#include <cstdint>
#include <vector>

namespace boardsim {

class SpiFlash : public BusDevice {
public:
    struct Config {
        int mode = 0;              // CPOL = mode >> 1, CPHA = mode & 1
        bool csActiveHigh = false; // SS selects at 1
        bool lsbFirst = false;
        uint32_t id = 0x5A4016;   // RDID bytes: id >> 16, id >> 8, id
        uint32_t size = 65536;
        bool threeWire = false;
    };
    explicit SpiFlash(Config config);

    size_t lineCount() const override { return config_.threeWire ? 3 : 4; }
    void linesChanged(const int *levels) override;
    int lineDrive(size_t line) const override { return line == misoLine() ? drive_ : -1; }

    std::vector<uint8_t> &memory() { return memory_; }
    const Config &config() const { return config_; }
    bool writeEnabled() const { return writeEnable_; }

private:
    enum class Op { None, Rdid, Rdsr, Program, Read, Erase, Ignore };
    size_t sckLine() const { return 0; }
    size_t mosiLine() const { return 1; }
    size_t misoLine() const { return config_.threeWire ? 1 : 2; }
    size_t ssLine() const { return config_.threeWire ? 2 : 3; }
    void select();
    void deselect();
    void byteReceived(uint8_t byte);
    void nextOut();
    void driveBit();

    Config config_;
    std::vector<uint8_t> memory_;
    int sck_ = -1, ss_ = -1;
    bool selected_ = false;
    int bits_ = 0;        // bits sampled of the current byte
    uint8_t in_ = 0;      // the byte being received
    uint8_t out_ = 0;     // the byte being sent
    bool sending_ = false;
    bool sent_ = false;   // something was sent during the current byte
    int drive_ = -1;
    Op op_ = Op::None;
    int bytes_ = 0;       // bytes of the current operation
    uint32_t address_ = 0;
    bool writeEnable_ = false;
    std::vector<std::pair<uint32_t, uint8_t>> program_;
};

} // namespace boardsim
