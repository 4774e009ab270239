/*
 * Simulates the in-system programming logic of one device: a mode flag, an array of rows and at
 * most one erase or program in flight. Callers report loaded instructions, register updates and
 * captures by the names of the loaded opcode, which are compared with the configured roles.
 * Starting an operation only records it; the array changes later, when finishIfDue finds that
 * enough TCKs and time have gone by. Whatever may interrupt an operation therefore lets a due one
 * finish first, and a dropped one leaves the array as it was.
 */
#include "boardsim/isc.h"

#include <qvplatform/clock.h>

#include <algorithm>
#include <strings.h>

namespace boardsim {

namespace {

// Whether one of the names the loaded opcode selects is the role's instruction.
bool names(const IscModel::Names &loaded, const std::string &role)
{
    return std::any_of(loaded.begin(), loaded.end(),
                       [&](const std::string &n) { return strcasecmp(n.c_str(), role.c_str()) == 0; });
}

// The bit at from becomes bit 0 of the result, and positions past the end of bits read as 0. The
// count must not exceed 32, the width of the shift.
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
        // With 4 bits and 4 rows, bit 3 selects row 0 and bit 0 selects row 3.
        const size_t fromTop = bits.size() - 1 - i;
        row = fromTop < rows ? static_cast<uint32_t>(fromTop) : rows;
        if (row == rows)
            return rows;
    }
    return row;
}

bool bitOf(const uint64_t *row, uint32_t i)
{
    return (row[i / 64] >> (i % 64)) & 1u;
}

} // namespace

// A row takes whole 64-bit words, so 100 data bits give a stride of 2. The arrays are sized from
// stride_, which must stay declared ahead of them. A one-hot device starts with address words,
// which is no row, so a program before any address load changes nothing.
IscModel::IscModel(IscRoles roles, uint32_t words, uint32_t addressBits, uint32_t dataBits, IscTiming program,
                   IscTiming erase, bool oneHot, IscTraits traits)
    : roles_(std::move(roles)), words_(words), addressBits_(addressBits), dataBits_(dataBits),
      stride_((dataBits + 63) / 64), programTime_(program), eraseTime_(erase), traits_(traits),
      array_(static_cast<size_t>(words) * stride_), address_(oneHot ? words : 0), oneHot_(oneHot), data_(stride_, 0),
      opData_(stride_, 0)
{
    for (uint32_t w = 0; w < words_; ++w)
        erased(&array_[static_cast<size_t>(w) * stride_]);
    if (traits_.hasExtraRow) {
        extra_.assign(stride_, 0);
        erased(extra_.data());
    }
}

void IscModel::erased(uint64_t *row) const
{
    std::fill(row, row + stride_, ~uint64_t{0});
    // Bits beyond dataBits_ stay 0: with 100 data bits the last word keeps its low 36 bits set.
    if (dataBits_ % 64)
        row[stride_ - 1] = (uint64_t{1} << (dataBits_ % 64)) - 1;
}

IscModel::Row IscModel::dataOf(const std::vector<bool> &bits) const
{
    Row r(stride_, 0);
    for (uint32_t i = 0; i < dataBits_ && i < bits.size(); ++i)
        if (bits[i])
            r[i / 64] |= uint64_t{1} << (i % 64);
    return r;
}

// Address, data and the choice of the extra row are fixed here, so later register loads can't
// redirect a running operation.
void IscModel::start(Op op, uint32_t address, const Row &data)
{
    op_ = op;
    opAddress_ = address;
    opData_ = data;
    opExtra_ = op == Op::Program && extraRowSelected();
    opTck_ = 0;
    opWaitedNs_ = 0;
    opStartUs_ = qvp::clock::nowUs();
    lost_ = false;
}

// The lost flag shows up as status bit 1 until the next start clears it.
void IscModel::drop()
{
    if (op_ != Op::None)
        lost_ = true;
    op_ = Op::None;
}

// Both limits must be met, TCKs and time. If 5 microseconds are needed, 2 on the clock plus 3000
// reported nanoseconds are enough.
void IscModel::finishIfDue()
{
    if (op_ == Op::None)
        return;
    const IscTiming &need = op_ == Op::Erase ? eraseTime_ : programTime_;
    // A clock that steps back counts as 0 instead of wrapping to a huge unsigned time.
    const uint64_t clockNs = static_cast<uint64_t>(std::max<int64_t>(qvp::clock::nowUs() - opStartUs_, 0)) * 1000u;
    if (opTck_ < need.tck || clockNs + opWaitedNs_ < need.microseconds * 1000u)
        return;
    if (op_ == Op::Erase) {
        for (uint32_t w = 0; w < words_; ++w)
            erased(&array_[static_cast<size_t>(w) * stride_]);
        if (traits_.hasExtraRow)
            erased(extra_.data());
    } else if (opExtra_) {
        for (uint32_t k = 0; k < stride_; ++k)
            extra_[k] &= opData_[k];
    } else if (opAddress_ < words_) {
        // Programming can only clear bits: 1100 programmed with 1010 leaves 1000, and only an
        // erase brings ones back. An address out of range still completes and counts, but changes
        // no row.
        uint64_t *row = &array_[static_cast<size_t>(opAddress_) * stride_];
        for (uint32_t k = 0; k < stride_; ++k)
            row[k] &= opData_[k];
    }
    op_ = Op::None;
    ++completed_;
}

// One-hot devices start erase and program here, on the instruction itself; the others wait for the
// data register update.
void IscModel::instructionLoaded(const Names &loaded)
{
    finishIfDue();
    drop();
    if (names(loaded, roles_.enable))
        mode_ = true;
    else if (names(loaded, roles_.disable)) {
        if (!stuckInMode_)
            mode_ = false;
    } else if (oneHot_ && mode_ && names(loaded, roles_.erase))
        start(Op::Erase, 0, data_);
    else if (oneHot_ && mode_ && names(loaded, roles_.program))
        start(Op::Program, address_, data_);
}

void IscModel::dataUpdated(const Names &loaded, const std::vector<bool> &bits)
{
    finishIfDue();
    if (names(loaded, roles_.enable)) {
        enableValue_ = 0;
        for (size_t i = 0; i < bits.size() && i < 64; ++i)
            if (bits[i])
                enableValue_ |= uint64_t{1} << i;
        return;
    }
    if (names(loaded, roles_.address)) {
        address_ = oneHot_ ? oneHotRow(bits, words()) : field(bits, 0, addressBits_);
        return;
    }
    if (oneHot_ && names(loaded, roles_.data)) {
        data_ = dataOf(bits);
        return;
    }
    // Enable, address and one-hot data loads are accepted outside the mode; erase and program are
    // not.
    if (!mode_)
        return;
    if (names(loaded, roles_.erase)) {
        start(Op::Erase, 0, data_);
    } else if (names(loaded, roles_.program)) {
        if (!oneHot_) {
            Row data = dataOf(bits);
            // The register holds the data in its low bits and the address above: with 32 data
            // bits, the address starts at bit 32.
            start(Op::Program, field(bits, dataBits_, addressBits_), data);
        } else {
            // A register shorter than a row carries no data, so the row loaded earlier is
            // programmed.
            if (bits.size() >= dataBits_)
                data_ = dataOf(bits);
            start(Op::Program, address_, data_);
        }
    }
}

// The bits come in with what the register holds and stay so unless the status instruction, or the
// read instruction in the mode, is loaded.
void IscModel::capture(const Names &loaded, std::vector<bool> &bits)
{
    finishIfDue();
    if (names(loaded, roles_.status)) {
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = (i == 0 && mode_) || (i == 1 && lost_);
        return;
    }
    if (!names(loaded, roles_.read) || !mode_)
        return;
    const std::vector<bool> value = extraRowSelected() ? extraRow() : row(address_);
    // With 8 data bits and reversed readout, register bit 0 gets row bit 7.
    for (uint32_t i = 0; i < dataBits_ && i < bits.size(); ++i)
        bits[i] = value[traits_.reversedReadout ? dataBits_ - 1 - i : i];
    if (oneHot_)
        return;
    for (uint32_t i = 0; i < addressBits_ && dataBits_ + i < bits.size(); ++i)
        bits[dataBits_ + i] = (address_ >> i) & 1u;
}

void IscModel::idle(uint64_t tck)
{
    // Counting without an operation does no harm, since start sets the count back to 0.
    opTck_ += tck;
    finishIfDue();
}

void IscModel::waited(uint64_t nanoseconds)
{
    if (op_ == Op::None)
        return;
    opWaitedNs_ += nanoseconds;
    finishIfDue();
}

void IscModel::reset()
{
    finishIfDue();
    drop();
    if (!stuckInMode_)
        mode_ = false;
}

std::vector<bool> IscModel::row(uint32_t address) const
{
    std::vector<bool> out(dataBits_, false);
    if (address >= words_)
        return out;
    const uint64_t *r = &array_[static_cast<size_t>(address) * stride_];
    for (uint32_t i = 0; i < dataBits_; ++i)
        out[i] = bitOf(r, i);
    // Stuck bits are laid over the readout only, so the array keeps its real contents and
    // clearFaults brings them back into view. Of two entries for one bit, the later wins.
    for (const Stuck &s : stuck_)
        if (s.address == address && s.bit < dataBits_)
            out[s.bit] = s.value != 0;
    return out;
}

std::vector<bool> IscModel::extraRow() const
{
    std::vector<bool> out;
    if (!traits_.hasExtraRow)
        return out;
    out.resize(dataBits_);
    for (uint32_t i = 0; i < dataBits_; ++i)
        out[i] = bitOf(extra_.data(), i);
    return out;
}

uint32_t IscModel::word(uint32_t address) const
{
    const std::vector<bool> r = row(address);
    uint32_t value = 0;
    for (uint32_t i = 0; i < 32 && i < r.size(); ++i)
        if (r[i])
            value |= 1u << i;
    return value;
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
