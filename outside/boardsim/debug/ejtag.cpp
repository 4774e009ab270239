/*
 * Models a MIPS EJTAG port whose debugger feeds the core its instructions one word at a time. A
 * 5-bit TAP starts as the chip's own and turns into the debug TAP after a scan through the switch
 * instruction. In debug mode pending_ holds the access the core waits on; the debugger sees it
 * through the address, data and control registers, and a control write with PrAcc at 0 lets
 * complete finish it. complete runs a fetched word through execute, then queues the next fetch or
 * a store the debugger has to collect.
 */
#include "ejtag.h"

namespace boardsim::debug {

namespace {

enum : unsigned {
    kIdcode = 0x01,
    kImpcode = 0x03,
    kSwitch = 0x05,
    kAddress = 0x08,
    kData = 0x09,
    kControl = 0x0A,
    kAll = 0x0B,
    kEjtagBoot = 0x0C,
    kNormalBoot = 0x0D,
    kFastData = 0x0E,
    kPcSample = 0x14,
};

enum : uint32_t {
    kPrAcc = 1u << 18,
    kPrRst = 1u << 16,
    kPerRst = 1u << 20,
    kEjtagBrk = 1u << 12,
    kDm = 1u << 3,
    kProbeBits = (1u << 31) | (1u << 15) | (1u << 14), // Rocc, ProbEn, ProbTrap
};

constexpr uint32_t kDebugVector = 0xFF200200; // the debug exception vector too (ProbTrap)
constexpr uint32_t kDataBusError = 7;           // DExcCode of a data bus error
constexpr uint32_t kImplementation = 0x20404000; // the IMPCODE the port reports

bool inDebugSegment(uint32_t address) { return address >= 0xFF200000 && address <= 0xFF3FFFFF; }

int32_t signExtend(uint32_t value, unsigned bytes)
{
    if (bytes == 1)
        return static_cast<int8_t>(value);
    if (bytes == 2)
        return static_cast<int16_t>(value);
    return static_cast<int32_t>(value);
}

} // namespace

bool Ejtag::updateIr(const BitVector &opcode)
{
    if (opcode.size() != 5)
        return false;
    const unsigned code = static_cast<unsigned>(opcode.toU64(0, 5));
    if (!etap_) {
        // The chip TAP: only the switch is ours, the rest is the BSDL's.
        instruction_ = code;
        length_ = 1;
        return code == kSwitch;
    }
    instruction_ = code;
    switch (code) {
    case kIdcode:
    case kImpcode:
    case kAddress:
    case kData:
    case kControl:
        length_ = 32;
        return true;
    case kAll:
        length_ = 96;
        return true;
    case kEjtagBoot:
    case kNormalBoot:
        // Loading the instruction is enough, no data scan is needed; writeControl looks at the
        // flag at the next reset.
        ejtagBoot_ = code == kEjtagBoot;
        length_ = 1;
        return true;
    case kFastData:
    case kSwitch:
        length_ = 1;
        return true;
    case kPcSample:
        length_ = 49;
        return true;
    default:
        return false;
    }
}

size_t Ejtag::drLength() const { return length_; }

uint32_t Ejtag::control() const
{
    uint32_t value = probe_;
    if (pending_ && !knobs_.noProcessorAccess)
        value |= kPrAcc;
    if (breakRequest_ && !dm_)
        value |= kEjtagBrk;
    if (dm_)
        value |= kDm;
    return value;
}

void Ejtag::captureDr()
{
    uint64_t low = 0, high = 0;
    switch (etap_ ? instruction_ : 0u) {
    case kIdcode:
        low = core_.debugId() & 0xFFFFFFFFu;
        break;
    case kImpcode:
        low = kImplementation;
        break;
    case kAddress:
        low = pending_ ? pending_->address : ejtagAddress_;
        break;
    case kData:
        low = pending_ && pending_->write ? pending_->data : ejtagData_;
        break;
    case kControl:
        low = control();
        break;
    case kAll:
        // Control sits in bits 31:0, data in 63:32 and address in 95:64, the layout updateDr takes
        // apart.
        low = control() | uint64_t(pending_ && pending_->write ? pending_->data : ejtagData_) << 32;
        high = pending_ ? pending_->address : ejtagAddress_;
        break;
    case kPcSample:
        low = uint64_t(pc_) << 1;
        break;
    default:
        break;
    }
    shift_.assign(length_);
    shift_.put(0, low, 64);
    shift_.put(64, high, 32);
}

bool Ejtag::shiftDr(bool tdi) { return shift_.shift(tdi); }

void Ejtag::updateDr()
{
    auto field = [this](size_t lo) { return static_cast<uint32_t>(shift_.field(lo, 32)); };
    // The switch needs a data scan as well: loading the instruction alone leaves the chip TAP in
    // place.
    if (!etap_) {
        if (instruction_ == kSwitch)
            etap_ = true;
        return;
    }
    switch (instruction_) {
    case kAddress:
        ejtagAddress_ = field(0);
        break;
    case kData:
        ejtagData_ = field(0);
        break;
    case kControl:
        writeControl(field(0));
        break;
    case kAll:
        // Data and address are stored first because writeControl may complete a fetch at once with
        // ejtagData_.
        ejtagData_ = field(32);
        ejtagAddress_ = field(64);
        writeControl(field(0));
        break;
    default:
        break;
    }
}

void Ejtag::reset()
{
    // Only the TAP goes back to its start. Debug mode and a waiting access survive and can be
    // picked up after switching again.
    etap_ = false;
    instruction_ = 0;
    length_ = 1;
    shift_.clear();
}

void Ejtag::writeControl(uint32_t value)
{
    probe_ = value & kProbeBits;
    // Either reset bit pulses the core and forgets what it was doing in debug mode; the break and
    // PrAcc bits of the same write are not looked at.
    if (value & (kPrRst | kPerRst)) {
        core_.setReset(true);
        core_.setReset(false);
        dm_ = false;
        pending_.reset();
        delayedStore_.reset();
        branch_.reset();
        inDelaySlot_ = false;
        excepted_ = false;
        excCode_ = 0;
        if (ejtagBoot_)
            enterDebugMode();
        return;
    }
    if ((value & kEjtagBrk) && !dm_) {
        breakRequest_ = true;
        enterDebugMode();
    }
    // PrAcc written as 1 leaves the access waiting. A break request has to carry it as 1 too, or
    // the fetch just queued is completed with the present contents of ejtagData_.
    if (pending_ && !(value & kPrAcc))
        complete(ejtagData_);
}

void Ejtag::enterDebugMode()
{
    // breakRequest_ stays set here, so control() keeps showing the break as not taken.
    if (knobs_.noDebugMode)
        return;
    dm_ = true;
    breakRequest_ = false;
    core_.setHalted(true);
    pc_ = kDebugVector;
    nextFetch();
}

void Ejtag::nextFetch()
{
    pending_ = Access{true, false, pc_, 0, 4};
}

void Ejtag::complete(uint32_t data)
{
    const Access done = *pending_;
    pending_.reset();
    if (!done.fetch) { // a store the debugger has read
        nextFetch();
        return;
    }
    words_.push_back(data);
    // The fetched word runs; the core then moves on to its next fetch, after a store to the debug
    // segment that an earlier word issued.
    const std::optional<Access> earlier = delayedStore_;
    // Taken out before execute so this word can issue a store of its own. A store fetched from
    // 0xFF200200 is shown only after the word from 0xFF200204 has run, and the fetch from
    // 0xFF200208 follows it.
    delayedStore_.reset();
    const uint32_t here = pc_;
    execute(data);
    if (!dm_)
        return;
    if (excepted_) {
        excepted_ = false; // pc_ is the exception vector already
    } else if (inDelaySlot_) {
        // The delay slot has run. A JR at 0xFF200210 to 0xFF200200 fetches 0xFF200214 first and
        // then 0xFF200200.
        inDelaySlot_ = false;
        pc_ = branch_.value_or(here + 4);
        branch_.reset();
    } else if (branch_ && pc_ == here) {
        inDelaySlot_ = true;
        pc_ = here + 4;
    } else if (pc_ == here) {
        pc_ = here + 4;
    }
    if (earlier)
        pending_ = earlier;
    else
        nextFetch();
}

uint32_t Ejtag::reg(unsigned n) const
{
    uint64_t v = 0;
    if (n == 0 || !core_.readRegister(n, &v))
        return 0;
    return static_cast<uint32_t>(v);
}

void Ejtag::setReg(unsigned n, uint32_t value)
{
    if (n != 0)
        core_.writeRegister(n, value);
}

bool Ejtag::load(uint32_t address, unsigned bytes, uint32_t *value)
{
    // The two unmapped segments lead to the same physical memory: 0x80001000 and 0xA0001000 both
    // become 0x00001000. Other addresses go out unchanged.
    const uint64_t physical = address >= 0x80000000 && address < 0xC0000000 ? address & 0x1FFFFFFFu : address;
    uint64_t v = 0;
    const bool ok = core_.busRead(physical, bytes, &v);
    *value = static_cast<uint32_t>(v);
    return ok;
}

bool Ejtag::store(uint32_t address, unsigned bytes, uint32_t value)
{
    const uint64_t mask = bytes == 4 ? 0xFFFFFFFFu : (uint64_t(1) << (8 * bytes)) - 1;
    if (inDebugSegment(address)) {
        // The store succeeds at once for the core; complete later turns it into the access the
        // debugger sees.
        delayedStore_ = Access{false, true, knobs_.storeElsewhere ? address + 0x10 : address,
                               static_cast<uint32_t>(value & mask), bytes};
        return true;
    }
    const uint64_t physical = address >= 0x80000000 && address < 0xC0000000 ? address & 0x1FFFFFFFu : address;
    return core_.busWrite(physical, bytes, value & mask);
}

void Ejtag::busError()
{
    excCode_ = kDataBusError;
    // Tells complete to keep the vector in pc_. A jump under way is dropped, so the first word at
    // the vector is not taken for a delay slot.
    excepted_ = true;
    pc_ = kDebugVector;
    branch_.reset();
    inDelaySlot_ = false;
}

void Ejtag::execute(uint32_t word)
{
    const unsigned op = word >> 26, rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31;
    const uint32_t imm = word & 0xFFFF;
    const uint32_t offset = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(imm)));
    switch (op) {
    case 0x00:
        // The target is read now, so the delay slot may overwrite rs without changing it.
        if ((word & 0x3F) == 0x08 && !inDelaySlot_) // JR rs (a jump in a delay slot is not taken)
            branch_ = reg(rs);
        break;
    case 0x0F: // LUI
        setReg(rt, imm << 16);
        break;
    case 0x0D: // ORI
        setReg(rt, reg(rs) | imm);
        break;
    case 0x10:
        if (word == 0x4200001F) { // DERET
            dm_ = false;
            core_.setHalted(false);
            pending_.reset();
            delayedStore_.reset();
        } else if (rs == 0 && rd == 23 && (word & 7) == 0) { // MFC0 rt, Debug
            // After a data bus error in debug mode, with the knob off, this reads 0x40001C00: bit
            // 30 for debug mode and code 7 in bits 14:10.
            setReg(rt, (dm_ ? 1u << 30 : 0u) | (knobs_.noDebugSegment ? 1u << 29 : 0u) | excCode_ << 10);
        }
        break;
    case 0x20: // LB
    case 0x21: // LH
    case 0x23: // LW
    {
        const unsigned bytes = op == 0x20 ? 1 : op == 0x21 ? 2 : 4;
        uint32_t v = 0;
        if (!load(reg(rs) + offset, bytes, &v)) {
            busError();
            break;
        }
        // A byte of 0x80 arrives in rt as 0xFFFFFF80.
        setReg(rt, static_cast<uint32_t>(signExtend(v, bytes)));
        break;
    }
    case 0x28: // SB
    case 0x29: // SH
    case 0x2B: // SW
        if (!store(reg(rs) + offset, op == 0x28 ? 1 : op == 0x29 ? 2 : 4, reg(rt)))
            busError();
        break;
    default: // anything else runs as a no-op
        break;
    }
}

} // namespace boardsim::debug
