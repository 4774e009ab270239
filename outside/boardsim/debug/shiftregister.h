// The data register of a debug model during a scan: captured, shifted bit by bit (bit 0 leaves
// first, TDI enters at the far end) and read at Update-DR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace boardsim::debug {

class ShiftRegister {
public:
    void clear() { bits_.clear(); }
    void assign(size_t length) { bits_.assign(length, false); }
    size_t size() const { return bits_.size(); }
    bool get(size_t i) const { return i < bits_.size() && bits_[i]; }
    void set(size_t i, bool value)
    {
        if (i < bits_.size())
            bits_[i] = value;
    }
    // The bit at TDO is returned; without a register TDI passes through.
    bool shift(bool tdi)
    {
        if (bits_.empty())
            return tdi;
        const bool out = bits_.front();
        bits_.erase(bits_.begin());
        bits_.push_back(tdi);
        return out;
    }
    // count bits from lo on, bit lo the least significant.
    uint64_t field(size_t lo, size_t count) const
    {
        uint64_t v = 0;
        for (size_t i = 0; i < count && i < 64; ++i)
            v |= uint64_t(get(lo + i)) << i;
        return v;
    }
    void put(size_t lo, uint64_t value, size_t count)
    {
        for (size_t i = 0; i < count && i < 64; ++i)
            set(lo + i, (value >> i) & 1u);
    }

private:
    std::vector<bool> bits_;
};

} // namespace boardsim::debug
