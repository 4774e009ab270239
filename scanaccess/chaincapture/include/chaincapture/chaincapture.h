// The rule by which an instruction-register capture tells whether every device of a scan chain
// answers. IEEE 1149.1 has every device capture 01 in the two bits of its instruction register
// nearest TDO (the BSDL's INSTRUCTION_CAPTURE may fix more of them); a TDO that is open or held
// at 0 anywhere on the chain, or a device that is missing, cannot give that pattern for every
// device. Texts are in shift order: the bit nearest TDO first, 'X' where any value is right.
// One home for the chain checks of every scan the suite shifts: the functional-test scan interface,
// the run time's service table that the processor libraries end their operations with, the
// scan-access core and the IEEE 1532 engine.
#ifndef QV_CHAINCAPTURE_CHAINCAPTURE_H
#define QV_CHAINCAPTURE_CHAINCAPTURE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace chaincapture {

// The expected capture of a device whose instruction register is length bits long: pattern (shift
// order) where it gives known bits, else 01 in the two bits nearest TDO and the rest unknown.
inline std::string expected(std::string pattern, size_t length)
{
    pattern.resize(length, 'X');
    if (length >= 2 && pattern.find_first_not_of('X') == std::string::npos)
        pattern.replace(0, 2, "10");
    return pattern;
}

// Whether seen shows the expected capture (seen at least as long as expected).
inline bool answers(const std::string &expected, const std::string &seen)
{
    if (seen.size() < expected.size())
        return false;
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != 'X' && expected[i] != seen[i])
            return false;
    return true;
}

// The first device, counted from TDO, whose part of the chain's capture does not show its
// expected capture (devices in shift order, their parts one after the other); -1 when every one
// answers.
inline int firstSilent(const std::vector<std::string> &devices, const std::string &seen)
{
    size_t at = 0;
    for (size_t k = 0; k < devices.size(); ++k) {
        if (at > seen.size() || !answers(devices[k], seen.substr(at, devices[k].size())))
            return static_cast<int>(k);
        at += devices[k].size();
    }
    return -1;
}

// The chain as it is now. A device's instruction register can be longer than its BSDL gives (a
// router that joined the debug port behind it on connect) or of another length its debug logic
// switched to, and a scan can shift fewer bits than the chain holds then (an opcode of the shorter
// form, meant for the port behind the router alone). The capture leaves at TDO first, so the
// devices' parts lie one after the other at the lengths the chain has now, as far as the bits
// shifted reach: a device whose part did not come out whole was not seen in that scan.

// Where each device's part of a capture of seenBits bits begins (devices in shift order, their
// instruction lengths as the chain has them now), or npos for a device whose part did not come out
// whole.
inline std::vector<size_t> partsSeen(const std::vector<size_t> &lengthsNow, size_t seenBits)
{
    std::vector<size_t> at;
    size_t offset = 0;
    for (size_t length : lengthsNow) {
        at.push_back(offset + length <= seenBits ? offset : std::string::npos);
        offset += length;
    }
    return at;
}

// Data-register scans. A device's data bits are mostly unknown to the one who shifts them, so a
// scan carries bits whose values are known: the 0 that a device in BYPASS captures, a register
// whose capture is fixed, and lead bits shifted in ahead of the chain's data. The lead bits go in
// first, pass every device and come out last, after the chain's own bits; they are a 1 and a 0, so
// that a TDO open anywhere on the chain (ones) and a TDO held low (zeros) both show, even in the
// scan of a device alone on its chain, for a loss that lasts this one scan only.

// The lead bits in the order they are shifted in (and come out).
inline const std::string &lead()
{
    static const std::string bits = "10";
    return bits;
}

// Lead bits of another length, for a scan shifted in pieces (a connection path's vectors one after
// the other): the lead bits and then as many more as the pieces after the first shift, 1 and 0 in
// turn, so that some of them come out in every piece, a 1 and a 0 in the first, which brings out
// every bit of the chain.
inline std::string lead(size_t length)
{
    std::string bits;
    for (size_t i = 0; i < length; ++i)
        bits += i % 2 ? '0' : '1';
    return bits;
}

// The capture of a device in BYPASS (its one-bit register captures 0).
inline const std::string &bypass()
{
    static const std::string bit = "0";
    return bit;
}

// The capture of a device's IDCODE register, length bits long: IEEE 1149.1 has its bit nearest TDO
// (the lowest bit of the identification code) at 1; the other bits are the device's own.
inline std::string idcode(size_t length)
{
    std::string bits(length, 'X');
    if (length > 0)
        bits[0] = '1';
    return bits;
}

// A shift-order text as a BSDL writes a register: the bit nearest TDO last.
inline std::string written(const std::string &shiftOrder) { return std::string(shiftOrder.rbegin(), shiftOrder.rend()); }

// What a data scan's capture is known to give, as word masks over its bits in shift order (bit i
// in bit i % 64 of word i / 64): a known bit has its care bit set and its value in value. The
// parts (the devices, a connection path's own bits) lie one after the other from TDO on. Made once
// where the parts do not change (a configuration's TAP), or cleared and filled again (clear keeps
// the memory) where they do, so that judging a scan copies no part.
class DataKnown
{
public:
    void clear()
    {
        care_.clear();
        value_.clear();
        ends_.clear();
        bits_ = 0;
    }
    // A part given in shift order: '0' or '1' where its capture is known, anything else (X) not.
    void add(const std::string &known) { add(known.data(), known.size()); }
    void add(const char *known, size_t length)
    {
        const size_t at = grow(length);
        for (size_t i = 0; i < length; ++i)
            if (known[i] == '0' || known[i] == '1')
                set(at + i, known[i] == '1');
    }
    // A part of length bits of which none is known.
    void addUnknown(size_t length) { grow(length); }
    // A part of length bits, each known to capture value.
    void addKnown(size_t length, bool value)
    {
        const size_t at = grow(length);
        for (size_t i = 0; i < length; ++i)
            set(at + i, value);
    }
    // The parts of other after these (other's words moved to this one's end).
    void append(const DataKnown &other)
    {
        const size_t at = bits_;
        bits_ += other.bits_;
        const size_t words = (bits_ + 63) / 64;
        care_.resize(words, 0);
        value_.resize(words, 0);
        for (size_t w = 0; w < other.care_.size(); ++w)
            if (other.care_[w]) {
                place(care_, at + w * 64, other.care_[w]);
                place(value_, at + w * 64, other.value_[w]);
            }
        for (size_t end : other.ends_)
            ends_.push_back(at + end);
    }
    size_t parts() const { return ends_.size(); }
    size_t bits() const { return bits_; }
    size_t begin(size_t part) const { return part == 0 ? 0 : ends_[part - 1]; }
    size_t end(size_t part) const { return ends_[part]; }
    bool known(size_t i) const { return (care_[i / 64] >> (i % 64)) & 1u; }
    bool value(size_t i) const { return (value_[i / 64] >> (i % 64)) & 1u; }
    uint64_t careWord(size_t w) const { return care_[w]; }
    uint64_t valueWord(size_t w) const { return value_[w]; }
    // A part's known bits in shift order, 'X' where not known.
    std::string text(size_t part) const
    {
        std::string bits;
        for (size_t i = begin(part); i < end(part); ++i)
            bits += known(i) ? (value(i) ? '1' : '0') : 'X';
        return bits;
    }

private:
    std::vector<uint64_t> care_, value_;
    std::vector<size_t> ends_;
    size_t bits_ = 0;

    size_t grow(size_t length)
    {
        const size_t at = bits_;
        bits_ += length;
        care_.resize((bits_ + 63) / 64, 0);
        value_.resize((bits_ + 63) / 64, 0);
        ends_.push_back(bits_);
        return at;
    }
    void set(size_t i, bool v)
    {
        care_[i / 64] |= uint64_t{1} << (i % 64);
        if (v)
            value_[i / 64] |= uint64_t{1} << (i % 64);
    }
    // bits (64 of them) ored in at bit at.
    static void place(std::vector<uint64_t> &words, size_t at, uint64_t bits)
    {
        words[at / 64] |= bits << (at % 64);
        if (at % 64 && at / 64 + 1 < words.size())
            words[at / 64 + 1] |= bits >> (64 - at % 64);
    }
};

// Bits [64 w, 64 w + 64) of a capture of count bits held in words of a type Word, bit i in bit
// i % width of words[i / width]; bits past count read 0.
template <typename Word> uint64_t captureWord(const Word *words, size_t count, size_t w)
{
    constexpr size_t width = sizeof(Word) * 8;
    static_assert(64 % width == 0, "words of 8, 16, 32 or 64 bits");
    uint64_t bits = 0;
    const size_t first = w * (64 / width), limit = (count + width - 1) / width;
    for (size_t k = 0; k < 64 / width && first + k < limit; ++k)
        bits |= static_cast<uint64_t>(words[first + k]) << (k * width);
    const size_t from = w * 64;
    if (count < from + 64)
        bits &= count <= from ? 0 : (~uint64_t{0} >> (64 - (count - from)));
    return bits;
}

template <typename Word> bool captureBit(const Word *words, size_t i)
{
    constexpr size_t width = sizeof(Word) * 8;
    return (words[i / width] >> (i % width)) & 1u;
}

// A part of a data scan whose known bits did not come out as known: the part (DataKnown's index;
// parts() for the lead bits), what it read and what it was to read, both as a BSDL writes a
// register (the bit nearest TDO last; 'X' where any value is right). A part the capture does not
// reach whole reads the bits that came out.
struct WrongPart
{
    size_t part = 0;
    std::string read, expected;
};

// The verdict on a data scan's capture (count bits in words, in shift order: the chain's bits from
// TDO on, then the lead bits shifted in ahead of them): the parts whose known bits did not come out
// as known, from TDO on, the lead bits last. Empty when the scan passed; then nothing was copied or
// allocated.
template <typename Word>
std::vector<WrongPart> wrongParts(const DataKnown &known, const Word *captured, size_t count,
                                  const std::string &leadBits = lead())
{
    const size_t total = known.bits() + leadBits.size();
    bool passed = count >= total;
    for (size_t w = 0; passed && w * 64 < known.bits(); ++w)
        passed = ((captureWord(captured, count, w) ^ known.valueWord(w)) & known.careWord(w)) == 0;
    for (size_t i = 0; passed && i < leadBits.size(); ++i)
        passed = captureBit(captured, known.bits() + i) == (leadBits[i] == '1');
    std::vector<WrongPart> wrong;
    if (passed)
        return wrong;
    auto read = [&](size_t from, size_t to) {
        std::string bits;
        for (size_t i = from; i < to && i < count; ++i)
            bits += captureBit(captured, i) ? '1' : '0';
        return bits;
    };
    for (size_t k = 0; k < known.parts(); ++k) {
        const std::string expected = known.text(k), got = read(known.begin(k), known.end(k));
        if (!answers(expected, got))
            wrong.push_back({k, written(got), written(expected)});
    }
    const std::string got = read(known.bits(), total);
    if (got != leadBits)
        wrong.push_back({known.parts(), written(got), written(leadBits)});
    return wrong;
}

// The wrong parts as the lost chain's report gives them: "<part> read <bits>, not <bits>" for each,
// joined by "; ", in the order of wrongParts; nameOf(k) names part k, the lead bits are "the lead
// bits".
template <typename NameOf> std::string wrongText(const std::vector<WrongPart> &wrong, size_t parts, NameOf nameOf)
{
    std::string text;
    for (const WrongPart &w : wrong)
        text += (text.empty() ? "" : "; ") + (w.part == parts ? std::string("the lead bits") : std::string(nameOf(w.part))) +
                " read " + w.read + ", not " + w.expected;
    return text;
}

} // namespace chaincapture

#endif
