// I2C devices on two bus lines. Each model is told every change of the SCL and SDA levels in order
// (`lines`) and reacts at once: the level it wants on SDA comes back (0 pulls the open-drain line
// low, -1 leaves it released). Whoever owns the nets resolves the wired-AND level with the pull-up
// and the other drivers and tells the models again when the resolved level changed. On a board
// they are bus devices with the lines SCL (0) and SDA (1).
#pragma once

#include "busdevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace boardsim {

// Decodes what happens on the bus: "S", "Sr", "P", every byte as "0xHH" and its ninth clock as
// "ACK" or "NACK". It never drives a line.
class I2cMonitor : public BusDevice {
public:
    void lines(int scl, int sda);
    size_t lineCount() const override { return 2; }
    void linesChanged(const int *levels) override { lines(levels[0], levels[1]); }
    int lineDrive(size_t) const override { return -1; }
    const std::vector<std::string> &log() const { return log_; }
    void clearLog() { log_.clear(); }

private:
    void add(const std::string &entry);
    int scl_ = 1, sda_ = 1;
    bool inTransfer_ = false;
    int bits_ = 0;
    unsigned value_ = 0;
    std::vector<std::string> log_;
};

// A serial EEPROM slave: 7-bit address (or a 10-bit one), `size` bytes, an 8- or 16-bit word
// address, page writes that wrap inside their page, sequential reads that wrap at the end, and the
// general-call software reset (0x00, 0x06), which sets the word address back to 0.
class I2cEeprom : public BusDevice {
public:
    struct Config {
        uint16_t address = 0x50;
        bool tenBit = false;
        uint32_t size = 256;
        int wordAddressBytes = 1;
        uint32_t pageSize = 16;
    };
    explicit I2cEeprom(Config config);

    // The level the slave drives on SDA after this change: 0 or -1 (released).
    int lines(int scl, int sda);
    int sdaDrive() const { return holdLow_ || drive_ == 0 ? 0 : -1; }
    size_t lineCount() const override { return 2; }
    void linesChanged(const int *levels) override { lines(levels[0], levels[1]); }
    int lineDrive(size_t line) const override { return line == 1 ? sdaDrive() : -1; }

    std::vector<uint8_t> &memory() { return memory_; }
    const Config &config() const { return config_; }
    int resets() const { return resets_; }
    // Fault: the slave holds SDA low, as if stopped in the middle of a byte it sends, until it has
    // seen nine SCL clocks.
    void holdSdaLow() { holdLow_ = true; heldClocks_ = 0; }
    void releaseSda() { holdLow_ = false; }
    bool holdingSda() const { return holdLow_; }

private:
    enum class Phase { Idle, Receive, AckOut, Send, AckIn };
    void byteReceived();
    void loadSendBit();

    Config config_;
    std::vector<uint8_t> memory_;
    int scl_ = 1, sda_ = 1;
    Phase phase_ = Phase::Idle;
    int bits_ = 0;
    unsigned value_ = 0;
    int drive_ = -1;
    bool ack_ = false;         // the byte just received is acknowledged
    int byteIndex_ = 0;        // bytes received since the address phase
    bool addressed_ = false;   // selected for writing
    bool tenBitSelected_ = false; // the full 10-bit address was seen since the last STOP
    bool tenBitSecond_ = false;   // the next byte is the low part of a 10-bit address
    bool generalCall_ = false;
    bool reading_ = false;
    uint32_t pointer_ = 0;
    uint32_t pendingAddress_ = 0;
    uint8_t sendByte_ = 0;
    int resets_ = 0;
    bool holdLow_ = false;
    int heldClocks_ = 0;
};

} // namespace boardsim
