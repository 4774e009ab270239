/*
 * Decodes SPI traffic for a flash model from line levels. `linesChanged` turns SS changes into
 * `select` and `deselect` and SCK changes into either a sampled input bit or a driven output bit.
 * Each eighth sampled bit goes to `byteReceived`, which advances the command and has `nextOut`
 * prepare the byte for the following eight clocks. Program and erase only collect their data
 * during the selection, and memory changes in `deselect`.
 */
#include "spi.h"

#include <cstdio>

namespace boardsim {

namespace {
std::string hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}
} // namespace

SpiFlash::SpiFlash(Config config) : config_(config), memory_(config.size ? config.size : 1, 0xFF) {}

// Starts a fresh command and drops any partial byte. `writeEnable_` is left alone, because the
// enable arrives in an earlier selection than the operation that uses it.
void SpiFlash::select()
{
    selected_ = true;
    bits_ = 0;
    in_ = 0;
    sending_ = sent_ = false;
    drive_ = -1;
    op_ = Op::None;
    bytes_ = 0;
    address_ = 0;
    program_.clear();
    logTransfer("S");
}

void SpiFlash::deselect()
{
    selected_ = false;
    drive_ = -1;
    sending_ = false;
    if (op_ == Op::Program && writeEnable_) {
        // ANDing can only clear bits: programming 0x0F over 0xF0 leaves 0x00.
        for (auto [at, value] : program_)
            memory_[at] &= value;
        writeEnable_ = false;
    } else if (op_ == Op::Erase && writeEnable_ && bytes_ >= 4) {
        // Rounds down to the sector, so address 0x1234 erases 0x1000 to 0x1FFF, cut off at the end
        // of the memory.
        const uint32_t first = address_ / 4096 * 4096;
        for (uint32_t i = first; i < first + 4096 && i < memory_.size(); ++i)
            memory_[i] = 0xFF;
        writeEnable_ = false;
    }
    logTransfer("P");
}

// The next byte to send in the operation, when it sends.
void SpiFlash::nextOut()
{
    sending_ = true;
    switch (op_) {
    case Op::Rdid: {
        // `bytes_` already counts the command, so k is 0 right after it. An id of 0x5A4016 goes
        // out as 0x5A, 0x40, 0x16, then zeros.
        const int k = bytes_ - 1; // bytes after the command
        out_ = k < 3 ? uint8_t(config_.id >> (8 * (2 - k))) : 0x00;
        break;
    }
    case Op::Rdsr: out_ = writeEnable_ ? 0x02 : 0x00; break;
    case Op::Read:
        out_ = memory_[address_];
        address_ = (address_ + 1) % static_cast<uint32_t>(memory_.size());
        break;
    default: sending_ = false; break;
    }
}

void SpiFlash::byteReceived(uint8_t byte)
{
    std::string entry = hex(byte);
    // `out_` still holds the byte that went out during these eight clocks, so the log entry must
    // be built before `nextOut` replaces it. Four-wire entries show both directions, as
    // "0x00/0x5A".
    if (sent_)
        entry = (config_.threeWire ? "" : entry + "/") + hex(out_);
    logTransfer(entry);
    ++bytes_;
    if (bytes_ == 1) {
        switch (byte) {
        case 0x9F: op_ = Op::Rdid; break;
        case 0x05: op_ = Op::Rdsr; break;
        case 0x06: writeEnable_ = true; op_ = Op::Ignore; break;
        case 0x04: writeEnable_ = false; op_ = Op::Ignore; break;
        case 0x02: op_ = Op::Program; break;
        case 0x03: op_ = Op::Read; break;
        case 0x20: op_ = Op::Erase; break;
        default: op_ = Op::Ignore; break;
        }
    } else if ((op_ == Op::Program || op_ == Op::Read || op_ == Op::Erase) && bytes_ <= 4) {
        address_ = ((address_ << 8) | byte) & 0xFFFFFF;
        if (bytes_ == 4)
            address_ %= static_cast<uint32_t>(memory_.size());
    } else if (op_ == Op::Program) {
        // Inside the 256-byte page of the address: later bytes wrap to its start.
        const uint32_t page = address_ / 256 * 256;
        // The first data byte is byte 5 of the command and gets offset 0. From address 0x1FE the
        // bytes go to 0x1FE, 0x1FF and then 0x100.
        program_.emplace_back(page + (address_ + static_cast<uint32_t>(bytes_ - 5)) % 256, byte);
    }
    sent_ = false;
    // READ starts sending once its third address byte is in, which is byte 4 of the command.
    if (op_ == Op::Rdid || op_ == Op::Rdsr || (op_ == Op::Read && bytes_ >= 4))
        nextOut();
    else
        sending_ = false;
}

void SpiFlash::driveBit()
{
    if (!sending_) {
        drive_ = -1;
        return;
    }
    const int bit = config_.lsbFirst ? bits_ : 7 - bits_;
    drive_ = (out_ >> bit) & 1;
    sent_ = true;
}

void SpiFlash::linesChanged(const int *levels)
{
    const int ss = levels[ssLine()], sck = levels[sckLine()];
    const int activeLevel = config_.csActiveHigh ? 1 : 0;
    if (ss != ss_) {
        ss_ = ss;
        if (ss == activeLevel && !selected_)
            select();
        else if (ss != activeLevel && selected_)
            deselect();
        // The clock level is taken over without counting as an edge, so a clock that idles high
        // does not produce a bit at selection.
        sck_ = sck;
        return;
    }
    if (sck == sck_)
        return;
    const int previous = sck_;
    sck_ = sck;
    if (!selected_ || previous < 0)
        return;
    const int cpol = config_.mode >> 1, cpha = config_.mode & 1;
    // A leading edge moves SCK away from its idle level. Modes 0 and 3 therefore both sample on
    // the rise: it is the leading edge in mode 0 and the trailing one in mode 3.
    const bool leading = sck != cpol;
    const bool sampleEdge = cpha == 0 ? leading : !leading;
    if (sampleEdge) {
        const int bit = levels[mosiLine()] ? 1 : 0;
        in_ = config_.lsbFirst ? uint8_t(in_ | (bit << bits_)) : uint8_t((in_ << 1) | bit);
        if (++bits_ == 8) {
            const uint8_t byte = in_;
            bits_ = 0;
            in_ = 0;
            byteReceived(byte);
        }
    } else {
        // `bits_` went back to 0 at the last sample of a byte, so the next driving edge puts out
        // the first bit of the new byte.
        driveBit();
    }
}

} // namespace boardsim
