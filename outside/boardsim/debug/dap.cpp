/*
 * Models the debug port, its access ports and the optional interface module as data registers
 * shifted by a TAP. selectOpcode picks the register, captureDr loads the acknowledge and the
 * latest read result into reg_, shiftDr moves the bits, and updateDr carries the request out
 * unless captureDr set dropRequest_. AP requests go through select_ to a port in aps_, and a MemAp
 * turns them into MemoryBus accesses. A faulting access raises the sticky error, which blocks AP
 * accesses until dpWrite clears it.
 */
#include "dap.h"

namespace boardsim::debug {

namespace {

constexpr unsigned kOk = 0x2, kWait = 0x1;
constexpr uint32_t kStickyOverrun = 1u << 1, kStickyCompare = 1u << 4, kStickyError = 1u << 5,
                   kWriteDataError = 1u << 7, kReadOk = 1u << 6;
constexpr uint32_t kStickyBits = kStickyOverrun | kStickyCompare | kStickyError | kWriteDataError;
// ORUNDETECT, TRNMODE, MASKLANE, TRNCNT and the three requests keep what was written.
constexpr uint32_t kCtrlBits = 0x1u | 0xCu | 0xF00u | 0x3FF000u | (1u << 26) | (1u << 28) | (1u << 30);

} // namespace

bool ProcessorBus::read(uint32_t address, unsigned bytes, uint32_t *value)
{
    uint64_t v = 0;
    const bool ok = core_.busRead(address, bytes, &v);
    *value = static_cast<uint32_t>(v);
    return ok;
}

bool ProcessorBus::write(uint32_t address, unsigned bytes, uint32_t value) { return core_.busWrite(address, bytes, value); }

bool AccessPort::read(uint8_t reg, uint32_t *value)
{
    *value = reg == 0xFC ? idr_ : reg == 0xF8 ? base_ : 0;
    return true;
}

bool AccessPort::write(uint8_t, uint32_t) { return true; }

unsigned MemAp::size() const
{
    switch (csw_ & 7u) {
    case 0: return 1;
    case 1: return 2;
    default: return 4;
    }
}

void MemAp::step()
{
    // Only the low 10 bits advance, so a word step from 0x200007FC goes to 0x20000400, not
    // 0x20000800.
    if (csw_ & 0x30u)
        tar_ = (tar_ & ~0x3FFu) | ((tar_ + size()) & 0x3FFu);
}

bool MemAp::read(uint8_t reg, uint32_t *value)
{
    switch (reg) {
    case 0x00:
        *value = (csw_ & ~0x30u) | (csw_ & 0x30u ? 0x10u : 0u) | 0x40u;
        return true;
    case 0x04:
        *value = tar_;
        return true;
    case 0x0C: {
        const unsigned n = size();
        // The address is aligned down to the size and the data sits on the matching byte lanes: a
        // halfword read at TAR 0x1003 goes to 0x1002 and lands in bits 31:16.
        const uint32_t address = tar_ & ~(n - 1);
        uint32_t data = 0;
        const bool ok = bus_.read(address, n, &data);
        *value = n == 4 ? data : data << (8 * (address & 3u));
        // With increment on, the TAR advances even after a fault, so a retry has to write the TAR
        // again.
        step();
        return ok;
    }
    case 0x10: case 0x14: case 0x18: case 0x1C:
        // TAR 0x20000014 with register 0x18 gives 0x20000018; the TAR itself stays put.
        return bus_.read((tar_ & ~0xFu) | (reg & 0xCu), 4, value);
    case 0xF4:
        *value = 0;
        return true;
    default:
        return AccessPort::read(reg, value);
    }
}

bool MemAp::write(uint8_t reg, uint32_t value)
{
    switch (reg) {
    case 0x00:
        csw_ = value & ~0x40u;
        return true;
    case 0x04:
        tar_ = value;
        return true;
    case 0x0C: {
        const unsigned n = size();
        const uint32_t address = tar_ & ~(n - 1);
        // A word is taken whole, since shifting 1u by 32 would be undefined; smaller sizes move
        // their lane down, so a byte at address 3 comes from bits 31:24.
        const uint32_t data = n == 4 ? value : (value >> (8 * (address & 3u))) & ((1u << (8 * n)) - 1);
        const bool ok = bus_.write(address, n, data);
        step();
        return ok;
    }
    case 0x10: case 0x14: case 0x18: case 0x1C:
        return bus_.write((tar_ & ~0xFu) | (reg & 0xCu), 4, value);
    default:
        return true;
    }
}

AccessPort *Dap::ap(unsigned number) const
{
    auto it = aps_.find(number);
    return it == aps_.end() ? nullptr : it->second.get();
}

uint32_t Dap::ctrlStat() const
{
    // Acknowledges sit one bit above their requests, and kCtrlBits keeps them out of ctrl_:
    // requests 0x50000000 read back as 0xF0000000.
    uint32_t v = ctrl_ | sticky_;
    if (!knobs_.noPowerAck)
        v |= (ctrl_ & ((1u << 30) | (1u << 28))) << 1;
    v |= (ctrl_ & (1u << 26)) << 1;
    return v;
}

bool Dap::selectOpcode(unsigned opcode)
{
    switch (opcode) {
    case 0x8: selected_ = Selected::Abort; break;
    case 0xA: selected_ = Selected::Dpacc; break;
    case 0xB: selected_ = Selected::Apacc; break;
    case 0x2: selected_ = module_ ? Selected::ModuleId : Selected::None; break;
    case 0xC: selected_ = module_ ? Selected::ModuleConnect : Selected::None; break;
    default: selected_ = Selected::None; break;
    }
    return selected_ != Selected::None;
}

bool Dap::updateIr(const BitVector &opcode) { return selectOpcode(static_cast<unsigned>(opcode.toU64(0, 4))); }

size_t Dap::drLength() const
{
    switch (selected_) {
    case Selected::ModuleId: return 32;
    case Selected::ModuleConnect: return 16;
    case Selected::None: return 1;
    default: return 35;
    }
}

void Dap::captureDr()
{
    // The length is fixed here because shiftDr uses it to place incoming bits until the next
    // capture.
    length_ = drLength();
    reg_ = 0;
    dropRequest_ = false;
    switch (selected_) {
    case Selected::ModuleId:
        reg_ = moduleId_;
        return;
    case Selected::Dpacc:
    case Selected::Apacc:
        break;
    default:
        return;
    }
    if (!answering()) {
        dropRequest_ = true;
        return;
    }
    ++accessScans_;
    unsigned ack = kOk;
    // A one-shot acknowledge beats forcedAck, and either one goes ahead of the outstanding WAITs
    // without using them up.
    if (knobs_.forcedAck >= 0 || oneShotAck_ >= 0) {
        ack = static_cast<unsigned>(oneShotAck_ >= 0 ? oneShotAck_ : knobs_.forcedAck) & 7u;
        oneShotAck_ = -1;
        dropRequest_ = true;
    } else if (waitsLeft_ > 0) {
        --waitsLeft_;
        ack = kWait;
        dropRequest_ = true;
    }
    reg_ = ack | uint64_t(readResult_) << 3;
}

void Dap::updateDr()
{
    switch (selected_) {
    case Selected::ModuleConnect:
        if ((reg_ & 0xFFFFu) == 0xE79E)
            switched_ = true;
        return;
    case Selected::Abort:
        if (answering() && ((reg_ >> 3) & 1u))
            waitsLeft_ = 0;
        return;
    case Selected::Dpacc:
    case Selected::Apacc:
        break;
    default:
        return;
    }
    if (dropRequest_)
        return;
    const bool read = reg_ & 1u;
    const unsigned address = static_cast<unsigned>((reg_ >> 1) & 3u) << 2;
    const uint32_t data = static_cast<uint32_t>(reg_ >> 3);
    if (selected_ == Selected::Dpacc) {
        // A DP read replaces readResult_, RDBUFF with 0, but the AP result was already captured at
        // the start of this same scan. DP writes leave it in place.
        if (read)
            readResult_ = dpRead(address);
        else
            dpWrite(address, data);
        return;
    }
    // An AP access: blocked while a sticky error stands.
    AccessPort *port = ap(select_ >> 24);
    // SELECT 0x010000F0 with A[3:2] = 3 reaches register 0xFC of AP 1.
    const uint8_t reg = static_cast<uint8_t>((select_ & 0xF0u) | address);
    // A blocked access returns before readOk_ and waitsLeft_ are touched; a blocked read posts 0.
    if (sticky_ & kStickyError) {
        if (read)
            readResult_ = 0;
        return;
    }
    bool ok = true;
    if (read) {
        uint32_t v = 0;
        ok = !port || port->read(reg, &v);
        readResult_ = v;
    } else if (port) {
        ok = port->write(reg, data);
    }
    if (!ok)
        sticky_ |= kStickyError;
    readOk_ = read && ok;
    waitsLeft_ = knobs_.waits;
}

uint32_t Dap::dpRead(unsigned address)
{
    switch (address) {
    case 0x0: return dpidr_;
    case 0x4: return ctrlStat() | (readOk_ ? kReadOk : 0u);
    case 0x8: return select_;
    default: return 0; // RDBUFF reads as zero
    }
}

void Dap::dpWrite(unsigned address, uint32_t value)
{
    switch (address) {
    case 0x4:
        ctrl_ = value & kCtrlBits;
        // One write can do both jobs: 0x50000032 sets the two power-up requests and clears sticky
        // bits 1, 4 and 5.
        sticky_ &= ~(value & kStickyBits);
        break;
    case 0x8:
        select_ = value;
        break;
    default: // DP register 0 and RDBUFF ignore writes
        break;
    }
}

} // namespace boardsim::debug
