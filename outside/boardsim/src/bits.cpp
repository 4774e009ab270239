// Packed bit vectors and the TAP controller's state graph.
#include <boardsim/board.h>

#include <algorithm>
#include <array>

namespace boardsim {

namespace {

// Copies and fills runs of bits at any offset in arrays of 64-bit words, builds BitVector's
// growing and converting on top of that, and looks up the TMS sequences between TAP states. Bit 0
// is the lowest bit of word 0. BitVector keeps the unused bits above its length at 0, which
// append, toWords16 and later growth rely on. The state paths are searched once at compile time
// and afterwards only read from a table.
inline uint64_t lowMask(size_t n)
{
    // Shifting a 64-bit value by 64 is undefined, so a full word gets its own case.
    return n >= 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1);
}

// take (1..64) bits of src from bit s, right-aligned; reads no word past the last bit.
inline uint64_t loadBits(const uint64_t *src, size_t s, size_t take)
{
    const size_t w = s >> 6, b = s & 63;
    uint64_t v = src[w] >> b;
    // With b = 60 and take = 10, 4 bits come from this word and 6 from the next. Bits above take
    // may remain, so callers mask the result.
    if (b != 0 && b + take > 64)
        v |= src[w + 1] << (64 - b);
    return v;
}

} // namespace

void copyManyBits(uint64_t *dst, size_t d, const uint64_t *src, size_t s, size_t n)
{
    // Word-aligned on both sides: a plain word copy for the full words.
    if ((d & 63) == 0 && (s & 63) == 0) {
        const size_t full = n >> 6;
        std::copy(src + (s >> 6), src + (s >> 6) + full, dst + (d >> 6));
        const size_t rest = n & 63;
        if (rest) {
            const uint64_t m = lowMask(rest);
            uint64_t &w = dst[(d >> 6) + full];
            w = (w & ~m) | (src[(s >> 6) + full] & m);
        }
        return;
    }
    // The first round fills up one destination word and later ones start at bit 0: d = 60, n = 10
    // gives rounds of 4 and 6 bits.
    while (n > 0) {
        const size_t dw = d >> 6, db = d & 63;
        const size_t take = std::min<size_t>(64 - db, n);
        const uint64_t m = lowMask(take);
        const uint64_t v = loadBits(src, s, take) & m;
        dst[dw] = (dst[dw] & ~(m << db)) | (v << db);
        d += take;
        s += take;
        n -= take;
    }
}

void fillManyBits(uint64_t *dst, size_t d, size_t n, bool value)
{
    while (n > 0) {
        const size_t dw = d >> 6, db = d & 63;
        const size_t take = std::min<size_t>(64 - db, n);
        const uint64_t m = lowMask(take) << db;
        dst[dw] = value ? (dst[dw] | m) : (dst[dw] & ~m);
        d += take;
        n -= take;
    }
}

// Growing with value false needs no fill, because the bits above the old length are 0 already.
void BitVector::resizeWords(size_t bits, bool value)
{
    const size_t old = bits_;
    w_.resize((bits + 63) / 64, 0);
    bits_ = bits;
    if (bits > old && value)
        fillBits(w_.data(), old, bits - old, true);
    trim();
}

// Without this, stale bits above the end would turn up when the vector grows.
void BitVector::trim()
{
    if (bits_ & 63)
        w_.back() &= lowMask(bits_ & 63);
}

// A null src appends ones. src must not point into this vector, as the resize can move its words.
void BitVector::append(const uint64_t *src, size_t n)
{
    const size_t old = bits_;
    w_.resize((bits_ + n + 63) / 64, 0);
    bits_ += n;
    if (src)
        copyBits(w_.data(), old, src, 0, n);
    else
        fillBits(w_.data(), old, n, true);
}

BitVector BitVector::fromString(std::string_view msbFirst)
{
    BitVector v(msbFirst.size());
    const size_t n = msbFirst.size();
    for (size_t i = 0; i < n; ++i)
        if (msbFirst[n - 1 - i] == '1')
            v.set(i, true);
    return v;
}

BitVector BitVector::fromWords16(const uint16_t *words, size_t bits)
{
    BitVector v(bits);
    // Four 16-bit words fill one 64-bit word: words[5] goes to w_[1], shifted by 16.
    for (size_t i = 0; i < (bits + 15) / 16; ++i)
        v.w_[i >> 2] |= uint64_t(words[i]) << ((i & 3) * 16);
    v.trim();
    return v;
}

BitVector BitVector::fromU64(uint64_t value, size_t bits)
{
    BitVector v(bits);
    if (!v.w_.empty())
        v.w_[0] = value;
    v.trim();
    return v;
}

std::string BitVector::toString() const
{
    std::string s(bits_, '0');
    for (size_t i = 0; i < bits_; ++i)
        if (get(i))
            s[bits_ - 1 - i] = '1';
    return s;
}

void BitVector::toWords16(uint16_t *words) const
{
    for (size_t i = 0; i < (bits_ + 15) / 16; ++i)
        words[i] = static_cast<uint16_t>(w_[i >> 2] >> ((i & 3) * 16));
}

// Bits past the end are left out: in a 10-bit vector, offset 8 with bits 16 returns the top 2
// bits.
uint64_t BitVector::toU64(size_t offset, size_t bits) const
{
    bits = std::min<size_t>(bits, 64);
    if (offset >= bits_ || bits == 0)
        return 0;
    bits = std::min(bits, bits_ - offset);
    return loadBits(w_.data(), offset, bits) & lowMask(bits);
}

// ---------------------------------------------------------------------------------------------

const char *stateName(TapState s)
{
    // The order must follow the numeric values of TapState, which index this array.
    static const char *const names[] = {"RESET", "IDLE",    "DRSELECT", "DRCAPTURE", "DRSHIFT", "DREXIT1",
                                        "DRPAUSE", "DREXIT2", "DRUPDATE", "IRSELECT", "IRCAPTURE", "IRSHIFT",
                                        "IREXIT1", "IRPAUSE", "IREXIT2", "IRUPDATE"};
    return names[static_cast<int>(s)];
}

namespace {

constexpr TmsPath searchTmsPath(TapState from, TapState to)
{
    // Five TMS ones reach this state from every state, itself included.
    if (to == TapState::TestLogicReset)
        return {0x1F, 5};
    // Breadth-first search over the 16 states; the first path found is the shortest, and with
    // TMS 0 tried first it is the usual one (for example Pause-DR to Run-Test/Idle through
    // Exit2-DR and Update-DR).
    constexpr int N = 16;
    std::array<int, N> prev{}, bit{};
    prev.fill(-1);
    std::array<bool, N> seen{};
    std::array<int, N> queue{};
    int head = 0, tail = 0;
    queue[tail++] = static_cast<int>(from);
    seen[static_cast<int>(from)] = true;
    while (head < tail) {
        const int s = queue[head++];
        if (s == static_cast<int>(to) && s != static_cast<int>(from))
            break;
        for (int t = 0; t < 2; ++t) {
            const int n = static_cast<int>(nextState(static_cast<TapState>(s), t != 0));
            if (!seen[n]) {
                seen[n] = true;
                prev[n] = s;
                bit[n] = t;
                queue[tail++] = n;
            }
        }
    }
    TmsPath p;
    if (from == to)
        return p;
    std::array<int, N> bits{};
    int count = 0;
    // Walks back from the target, so the bits come out last first; the next loop turns them round.
    // Run-Test/Idle to Shift-DR is 1, 0, 0, stored as bits = 1 and count = 3.
    for (int s = static_cast<int>(to); s != static_cast<int>(from) && count < N; s = prev[s])
        bits[count++] = bit[s];
    for (int i = 0; i < count; ++i)
        p.bits |= static_cast<uint32_t>(bits[count - 1 - i]) << i;
    p.count = count;
    return p;
}

// The paths between every two of the 16 states, searched by the compiler: no search, and no
// guard of a table built on first use, in a run.
constexpr auto kTmsPaths = [] {
    std::array<std::array<TmsPath, 16>, 16> t{};
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b)
            t[static_cast<size_t>(a)][static_cast<size_t>(b)] =
                searchTmsPath(static_cast<TapState>(a), static_cast<TapState>(b));
    return t;
}();

} // namespace

TmsPath tmsPath(TapState from, TapState to)
{
    return kTmsPaths[static_cast<size_t>(from)][static_cast<size_t>(to)];
}

} // namespace boardsim
