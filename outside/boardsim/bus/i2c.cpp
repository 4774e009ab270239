/*
 * Turns changes of the SCL and SDA levels into bus events for two models. An SDA change while SCL
 * stays high is a START or a STOP, an SCL rise samples a bit, and an SCL fall is where the slave
 * model sets up its next SDA drive. The monitor appends text to its logs, while the EEPROM steps
 * through phases in `lines`, which calls `byteReceived` after eight sampled bits and `loadSendBit`
 * for each bit it sends. Both compare against the levels of the previous call, so the changes must
 * arrive in order.
 */
#include "i2c.h"

#include <cstdio>

namespace boardsim {

namespace {
std::string hexByte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}
} // namespace

// The monitor's own log fills even when no board log is attached.
void I2cMonitor::add(const std::string &entry)
{
    log_.push_back(entry);
    logTransfer(entry);
}

void I2cMonitor::lines(int scl, int sda)
{
    const int prevScl = scl_, prevSda = sda_;
    scl_ = scl;
    sda_ = sda;
    if (prevScl && scl && prevSda != sda) {
        if (!sda) {
            add(inTransfer_ ? "Sr" : "S");
            inTransfer_ = true;
        } else {
            add("P");
            inTransfer_ = false;
        }
        // The SCL rise before a repeated START or a STOP was already counted as a data bit.
        // Dropping it here keeps the next byte aligned.
        bits_ = 0;
        value_ = 0;
        return;
    }
    // Clocks outside a transfer are ignored. Inside one, eight rises build a byte, first bit
    // highest, and the ninth reads SDA as the acknowledge.
    if (!prevScl && scl && inTransfer_) {
        if (bits_ < 8) {
            value_ = (value_ << 1) | (sda ? 1u : 0u);
            if (++bits_ == 8)
                add(hexByte(value_));
        } else {
            add(sda ? "NACK" : "ACK");
            bits_ = 0;
            value_ = 0;
        }
    }
}

// At least one byte is kept even for size 0, because the word address is reduced modulo the memory
// size.
I2cEeprom::I2cEeprom(Config config) : config_(config), memory_(config.size ? config.size : 1, 0xFF) {}

// Highest bit first, a 1 being sent by releasing the line. For 0xA0, `bits_` 0 picks bit 7 and
// gives -1, `bits_` 1 picks bit 6 and gives 0.
void I2cEeprom::loadSendBit() { drive_ = (sendByte_ >> (7 - bits_)) & 1 ? -1 : 0; }

// Runs on the SCL fall after the eighth bit, so the acknowledge is on SDA before the ninth clock
// rises. A byte no branch claims leaves `ack_` false, which sends the slave to Idle after that
// clock.
void I2cEeprom::byteReceived()
{
    const uint8_t b = static_cast<uint8_t>(value_);
    const uint32_t size = static_cast<uint32_t>(memory_.size());
    ack_ = false;
    if (byteIndex_ < 0) {
        // The first byte after a START: a 7-bit address, the general call, or the first byte of a
        // 10-bit address (11110 A9 A8 R/W).
        pendingAddress_ = 0;
        // Address bits 9 and 8 land in bits 2 and 1: address 0x250 gives 0xF4 here and 0x50 as the
        // second byte.
        const uint8_t tenBitHead = static_cast<uint8_t>(0xF0 | ((config_.address >> 7) & 0x06));
        if (b == 0x00) {
            generalCall_ = true;
            ack_ = true;
        } else if (!config_.tenBit && (b >> 1) == (config_.address & 0x7F)) {
            reading_ = b & 1;
            addressed_ = !reading_;
            ack_ = true;
        } else if (config_.tenBit && (b & 0xFE) == tenBitHead) {
            // A read needs the full address from the write phase before the repeated START.
            reading_ = b & 1;
            ack_ = reading_ ? tenBitSelected_ : true;
            tenBitSecond_ = !reading_;
        }
        byteIndex_ = 0;
    } else if (tenBitSecond_) {
        tenBitSecond_ = false;
        ack_ = b == (config_.address & 0xFF);
        tenBitSelected_ = ack_;
        addressed_ = ack_;
    } else if (generalCall_) {
        if (b == 0x06) {
            pointer_ = 0;
            ++resets_;
        }
        ack_ = true;
    } else if (addressed_) {
        ack_ = true;
        // `pointer_` moves only once the whole word address is in, high byte first, so a shorter
        // write leaves it for a following read. With two address bytes and 256 bytes of memory,
        // 0x01 0x20 gives 0x120, stored as 0x20.
        if (byteIndex_ < config_.wordAddressBytes) {
            pendingAddress_ = (pendingAddress_ << 8) | b;
            if (++byteIndex_ == config_.wordAddressBytes)
                pointer_ = pendingAddress_ % size;
        } else {
            memory_[pointer_] = b;
            const uint32_t page = config_.pageSize ? config_.pageSize : 1;
            // Only the offset inside the page advances: with 16-byte pages, 0x1F is followed by
            // 0x10.
            pointer_ = (pointer_ / page) * page + (pointer_ % page + 1) % page;
            pointer_ %= size;
        }
    }
    phase_ = Phase::AckOut;
    drive_ = ack_ ? 0 : -1;
}

int I2cEeprom::lines(int scl, int sda)
{
    const int prevScl = scl_, prevSda = sda_;
    scl_ = scl;
    sda_ = sda;
    if (holdLow_) {
        if (!prevScl && scl && ++heldClocks_ >= 9) {
            holdLow_ = false;
            phase_ = Phase::Idle;
            drive_ = -1;
        }
        return sdaDrive();
    }
    // This slave changes SDA only while SCL is low, so a change with SCL high is the master's.
    if (prevScl && scl && prevSda != sda) {
        if (!sda) {
            phase_ = Phase::Receive;
            bits_ = 0;
            value_ = 0;
            // Marks the next byte as an address byte. `tenBitSelected_` is kept across a START,
            // since a 10-bit read depends on it after the repeated START.
            byteIndex_ = -1;
            generalCall_ = addressed_ = reading_ = tenBitSecond_ = false;
        } else {
            phase_ = Phase::Idle;
            tenBitSelected_ = false;
        }
        drive_ = -1;
        return sdaDrive();
    }
    if (!prevScl && scl) {
        if (phase_ == Phase::Receive && bits_ < 8) {
            value_ = (value_ << 1) | (sda ? 1u : 0u);
            ++bits_;
        } else if (phase_ == Phase::AckIn) {
            ack_ = sda == 0;
        }
    } else if (prevScl && !scl) {
        switch (phase_) {
        case Phase::Receive:
            if (bits_ == 8)
                byteReceived();
            break;
        case Phase::AckOut:
            // The ninth clock is over, so the acknowledge is released. In a read, the first data
            // bit must go out on this same fall, before the master's next rise.
            drive_ = -1;
            bits_ = 0;
            value_ = 0;
            if (!ack_) {
                phase_ = Phase::Idle;
            } else if (reading_) {
                phase_ = Phase::Send;
                sendByte_ = memory_[pointer_];
                // The pointer advances when a byte is loaded, so it is already past the last byte
                // sent when the master answers NACK.
                pointer_ = (pointer_ + 1) % memory_.size();
                loadSendBit();
            } else {
                phase_ = Phase::Receive;
            }
            break;
        case Phase::Send:
            // After the eighth bit SDA is released so that the master can drive its acknowledge,
            // which is sampled on the next rise and acted on at the fall after it.
            if (++bits_ == 8) {
                drive_ = -1;
                phase_ = Phase::AckIn;
            } else {
                loadSendBit();
            }
            break;
        case Phase::AckIn:
            if (ack_) {
                phase_ = Phase::Send;
                bits_ = 0;
                sendByte_ = memory_[pointer_];
                pointer_ = (pointer_ + 1) % memory_.size();
                loadSendBit();
            } else {
                phase_ = Phase::Idle;
                drive_ = -1;
            }
            break;
        case Phase::Idle:
            break;
        }
    }
    return sdaDrive();
}

} // namespace boardsim
