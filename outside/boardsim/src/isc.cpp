#include "boardsim/isc.h"

#include <qvplatform/clock.h>

#include <strings.h>

namespace boardsim {

namespace {

bool same(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

uint32_t field(const std::vector<bool> &bits, uint32_t from, uint32_t count)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < count && from + i < bits.size(); ++i)
        if (bits[from + i])
            v |= 1u << i;
    return v;
}

// The row of the single set bit counted from the top bit; rows when no bit or several are set.
uint32_t oneHotRow(const std::vector<bool> &bits, uint32_t rows)
{
    uint32_t row = rows;
    for (size_t i = 0; i < bits.size(); ++i) {
        if (!bits[i])
            continue;
        if (row != rows)
            return rows;
        const size_t fromTop = bits.size() - 1 - i;
        row = fromTop < rows ? static_cast<uint32_t>(fromTop) : rows;
        if (row == rows)
            return rows;
    }
    return row;
}

} // namespace

IscModel::IscModel(IscRoles roles, uint32_t words, uint32_t addressBits, uint32_t dataBits, IscTiming program,
                   IscTiming erase, bool oneHot)
    : roles_(std::move(roles)), addressBits_(addressBits), dataBits_(dataBits), programTime_(program),
      eraseTime_(erase), array_(words, dataBits >= 32 ? 0xFFFFFFFFu : (1u << dataBits) - 1),
      address_(oneHot ? words : 0), oneHot_(oneHot)
{
}

void IscModel::start(Op op, uint32_t address, uint32_t data)
{
    op_ = op;
    opAddress_ = address;
    opData_ = data;
    opTck_ = 0;
    opStartUs_ = qvp::clock::nowUs();
    lost_ = false;
}

void IscModel::drop()
{
    if (op_ != Op::None)
        lost_ = true;
    op_ = Op::None;
}

void IscModel::finishIfDue()
{
    if (op_ == Op::None)
        return;
    const IscTiming &need = op_ == Op::Erase ? eraseTime_ : programTime_;
    if (opTck_ < need.tck || qvp::clock::nowUs() - opStartUs_ < static_cast<int64_t>(need.microseconds))
        return;
    if (op_ == Op::Erase) {
        for (uint32_t &w : array_)
            w = dataBits_ >= 32 ? 0xFFFFFFFFu : (1u << dataBits_) - 1;
    } else if (opAddress_ < array_.size()) {
        array_[opAddress_] &= opData_;
    }
    op_ = Op::None;
    ++completed_;
}

void IscModel::instructionLoaded(const std::string &name)
{
    finishIfDue();
    drop();
    if (same(name, roles_.enable))
        mode_ = true;
    else if (same(name, roles_.disable) && !stuckInMode_)
        mode_ = false;
    else if (oneHot_ && mode_ && same(name, roles_.erase))
        start(Op::Erase, 0, 0);
    else if (oneHot_ && mode_ && same(name, roles_.program))
        start(Op::Program, address_, data_);
}

void IscModel::dataUpdated(const std::string &name, const std::vector<bool> &bits)
{
    finishIfDue();
    if (same(name, roles_.address)) {
        address_ = oneHot_ ? oneHotRow(bits, words()) : field(bits, 0, addressBits_);
        return;
    }
    if (oneHot_ && same(name, roles_.data)) {
        data_ = field(bits, 0, dataBits_);
        return;
    }
    if (!mode_)
        return;
    if (same(name, roles_.erase)) {
        start(Op::Erase, 0, 0);
    } else if (same(name, roles_.program)) {
        if (!oneHot_)
            start(Op::Program, field(bits, dataBits_, addressBits_), field(bits, 0, dataBits_));
        else {
            if (bits.size() >= dataBits_)
                data_ = field(bits, 0, dataBits_);
            start(Op::Program, address_, data_);
        }
    }
}

void IscModel::capture(const std::string &name, std::vector<bool> &bits)
{
    finishIfDue();
    if (same(name, roles_.status)) {
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = (i == 0 && mode_) || (i == 1 && lost_);
        return;
    }
    if (!same(name, roles_.read) || !mode_)
        return;
    const uint32_t value = word(address_);
    for (uint32_t i = 0; i < dataBits_ && i < bits.size(); ++i)
        bits[i] = (value >> i) & 1u;
    if (oneHot_)
        return;
    for (uint32_t i = 0; i < addressBits_ && dataBits_ + i < bits.size(); ++i)
        bits[dataBits_ + i] = (address_ >> i) & 1u;
}

void IscModel::idle(uint64_t tck)
{
    opTck_ += tck;
    finishIfDue();
}

void IscModel::reset()
{
    finishIfDue();
    drop();
    if (!stuckInMode_)
        mode_ = false;
}

uint32_t IscModel::word(uint32_t address) const
{
    if (address >= array_.size())
        return 0;
    uint32_t value = array_[address];
    for (const Stuck &s : stuck_)
        if (s.address == address)
            value = s.value ? (value | (1u << s.bit)) : (value & ~(1u << s.bit));
    return value;
}

void IscModel::setWord(uint32_t address, uint32_t value)
{
    if (address < array_.size())
        array_[address] = value;
}

void IscModel::setStuckBit(uint32_t address, uint32_t bit, int value)
{
    stuck_.push_back({address, bit, value});
}

void IscModel::clearFaults()
{
    stuck_.clear();
    stuckInMode_ = false;
}

} // namespace boardsim
