// The rule by which an instruction-register capture tells whether every device of a scan chain
// answers. IEEE 1149.1 has every device capture 01 in the two bits of its instruction register
// nearest TDO (the BSDL's INSTRUCTION_CAPTURE may fix more of them); a TDO that is open or held
// at 0 anywhere on the chain, or a device that is missing, cannot give that pattern for every
// device. Texts are in shift order: the bit nearest TDO first, 'X' where any value is right.
// One home for the chain checks of every scan the suite shifts: the functional-test scan interface,
// the run time's service table that the processor libraries end their operations with, the
// scan-access core and the IEEE 1532 engine.
#ifndef QV_KAVREN_CHAINCAPTURE_H
#define QV_KAVREN_CHAINCAPTURE_H

#include <cstddef>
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

// The expected capture of a whole data scan: each device's part in shift order (nearest TDO first;
// 'X' for bits whose value is not known), then the lead bits.
inline std::string dataExpected(const std::vector<std::string> &devices)
{
    std::string text;
    for (const std::string &d : devices)
        text += d;
    return text + lead();
}

// The verdict on a data scan's capture (shift order, the lead bits after the chain's own): -1 when
// every known bit came out as expected, the index of the first device whose known bits did not,
// or devices.size() when only the lead bits tell of the loss (somewhere on the chain).
inline int firstSilentData(const std::vector<std::string> &devices, const std::string &seen)
{
    std::vector<std::string> parts = devices;
    parts.push_back(lead());
    return firstSilent(parts, seen);
}

// A shift-order text as a BSDL writes a register: the bit nearest TDO last.
inline std::string written(const std::string &shiftOrder) { return std::string(shiftOrder.rbegin(), shiftOrder.rend()); }

} // namespace chaincapture

#endif
