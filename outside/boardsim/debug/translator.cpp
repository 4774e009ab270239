/*
 * Turns 36-bit scans into processor bus accesses: updateDr carries out the command shifted in,
 * touching the bus at once even for a read, whose result is held until captureDr may answer with
 * it.
 */
#include "translator.h"

namespace boardsim::debug {

void Translator::captureDr()
{
    uint64_t answer = 0;
    // With rounds_ at 2, the first capture after a read starts answers 0 and the second 0x8;
    // captures count only while a read is pending.
    if (reading_ && rounds_ != 0 && ++captures_ >= rounds_) {
        reading_ = false;
        if (readFailed_) {
            answer = 0xE;
        } else {
            answer = 0x8;
            data_ = readValue_;
        }
    }
    reg_ = (data_ & 0xFFFFFFFFu) | (answer << 32);
}

bool Translator::shiftDr(bool tdi)
{
    const bool out = reg_ & 1u;
    reg_ = (reg_ >> 1) | (uint64_t(tdi) << 35);
    return out;
}

void Translator::updateDr()
{
    const unsigned command = static_cast<unsigned>(reg_ >> 32) & 0xFu;
    const uint64_t word = reg_ & 0xFFFFFFFFu;
    switch (command) {
    case 0x1:
        address_ = word;
        break;
    case 0x4:
        bytes_ = word == 1 ? 1 : word == 2 ? 2 : 4;
        break;
    case 0x3:
        bus_.busWrite(address_, bytes_, word & (bytes_ == 4 ? 0xFFFFFFFFu : (uint64_t(1) << (8 * bytes_)) - 1));
        break;
    case 0xB:
        readFailed_ = !bus_.busRead(address_, bytes_, &readValue_);
        reading_ = true;
        captures_ = 0;
        break;
    default: // start, idle and unknown commands change nothing
        break;
    }
}

// The address, width and last data word survive a reset.
void Translator::reset()
{
    reg_ = 0;
    reading_ = false;
}

void Translator::setLine(int line, int level)
{
    if (line == 1)
        bus_.setReset(level != 0);
}

} // namespace boardsim::debug
