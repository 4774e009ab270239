/*
 * Models the debug unit as one 32-bit scan register: updateIr picks a register, captureDr loads
 * its value for shifting out and updateDr stores what was shifted in. Bus accesses hang on these
 * scans: capturing the read-data register performs the read, updating the write-data register
 * performs the write. Stored values stay in one map that later scans consult, so the control word
 * and address have to be written before the data scan.
 */
#include "rh850.h"

#include <algorithm>

namespace boardsim::debug {

namespace {

enum : unsigned {
    kIdcode = 0x04,
    kJcuVersion = 0x06,
    kDbgVersion = 0x10,
    kMauVersion = 0xA0,
    kMauStatus = 0xA1,
    kMauAddress = 0xA3,
    kMauWriteData = 0xA4,
    kMauReadData = 0xA5,
    kIdIn0 = 0xF0,
    kIdIn3 = 0xF3,
    kIdStatus = 0xE8,
    kOpenCommand = 0xF9,
    kOpenStatus = 0xFA,
};

constexpr unsigned kServed[] = {0x04, 0x05, 0x06, 0x07, 0x0A, 0x10, 0x11, 0x12, 0x14, 0x15, 0x16,
                                0x17, 0x18, 0x00, 0x0C, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA7,
                                0xA8, 0xA9, 0xAF, 0xF0, 0xF1, 0xF2, 0xF3, 0xE8, 0xF9, 0xFA};

bool readOnly(unsigned opcode)
{
    return opcode == kIdcode || opcode == kJcuVersion || opcode == kDbgVersion || (opcode >= 0x14 && opcode <= 0x18) ||
           opcode == kMauVersion || opcode == kMauStatus || opcode == kMauReadData || opcode == kIdStatus ||
           opcode == kOpenStatus;
}

} // namespace

uint32_t Rh850::value(unsigned opcode) const
{
    const auto it = registers_.find(opcode);
    return it == registers_.end() ? 0 : it->second;
}

bool Rh850::updateIr(const BitVector &opcode)
{
    const unsigned code = static_cast<unsigned>(opcode.toU64(0, 8));
    const bool served = opcode.size() == 8 && std::find(std::begin(kServed), std::end(kServed), code) != std::end(kServed);
    // -1 stands for no register, since 0 is itself a served opcode. With -1 in force captures give
    // zeros and updates are dropped.
    selected_ = served ? static_cast<int>(code) : -1;
    return served;
}

// The low 28 bits must match the variant, the top four give direction and width. For the F1x,
// 0xD1080000 leaves 0x01080000, bit 30 says write and 0xD means 2 bytes. With d1x set the same
// word returns 0 and leaves *write untouched, so callers initialise it.
unsigned Rh850::accessBytes(uint32_t control, bool *write) const
{
    const uint32_t variantBits = knobs_.d1x ? 0x00080000u : 0x01080000u;
    if ((control & 0x0FFFFFFFu) != variantBits)
        return 0;
    *write = (control >> 30) & 1u;
    switch (control >> 28) {
    case 0x8:
    case 0xC:
        return 1;
    case 0x9:
    case 0xD:
        return 2;
    case 0xA:
    case 0xE:
        return 4;
    default:
        return 0;
    }
}

uint32_t Rh850::capture(unsigned opcode)
{
    switch (opcode) {
    case kIdcode:
        return deviceIdcode_;
    case kDbgVersion:
        return static_cast<uint32_t>(core_.debugId());
    case kMauVersion:
        return knobs_.mauVersion;
    case kMauStatus:
        return status_;
    case kIdStatus:
        return unlocked_ ? 0 : 1;
    case kOpenStatus:
        return unlocked_ ? 1 : 0;
    case kOpenCommand:
        return 0;
    // The bus is read anew at each capture and the address does not advance. A refused read gives
    // data 0 and status 2.
    case kMauReadData: {
        bool write = false;
        const unsigned bytes = accessBytes(value(kMauControl), &write);
        uint64_t v = 0;
        if (!unlocked_ || !mauEnabled() || bytes == 0 || write || !core_.busRead(value(kMauAddress), bytes, &v)) {
            status_ = 2;
            return 0;
        }
        status_ = 1;
        return static_cast<uint32_t>(v);
    }
    // Read-only registers without a case above give 0, since updateDr never stores them.
    default:
        // The ID inputs never show what was written to them.
        return opcode >= kIdIn0 && opcode <= kIdIn3 ? 0 : value(opcode);
    }
}

void Rh850::captureDr()
{
    shift_.assign(32);
    if (selected_ >= 0)
        shift_.put(0, capture(static_cast<unsigned>(selected_)), 32);
}

void Rh850::updateDr()
{
    if (selected_ < 0 || readOnly(static_cast<unsigned>(selected_)))
        return;
    const unsigned opcode = static_cast<unsigned>(selected_);
    const uint32_t v = static_cast<uint32_t>(shift_.field(0, 32));
    registers_[opcode] = v;
    if (opcode >= kIdIn0 && opcode <= kIdIn3)
        idInputs_.emplace_back(opcode, v);
    // A wrong ID code locks an unlocked device again; a value other than 1, or a JCU that is not
    // connected, leaves the lock state as it was.
    if (opcode == kOpenCommand && v == 1 && (value(kJcuControl) & 3) == 3) {
        unlocked_ = true;
        for (unsigned i = 0; i < 4; ++i)
            unlocked_ = unlocked_ && value(kIdIn0 + i) == knobs_.idCode[i];
    }
    if (opcode == kMauWriteData) {
        bool write = false;
        const unsigned bytes = accessBytes(value(kMauControl), &write);
        const bool done = unlocked_ && mauEnabled() && bytes != 0 && write && core_.busWrite(value(kMauAddress), bytes, v);
        status_ = done ? 1 : 2;
    }
}

} // namespace boardsim::debug
