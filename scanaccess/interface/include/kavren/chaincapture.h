// The rule by which an instruction-register capture tells whether every device of a scan chain
// answers. IEEE 1149.1 has every device capture 01 in the two bits of its instruction register
// nearest TDO (the BSDL's INSTRUCTION_CAPTURE may fix more of them); a TDO that is open or held
// at 0 anywhere on the chain, or a device that is missing, cannot give that pattern for every
// device. Texts are in shift order: the bit nearest TDO first, 'X' where any value is right.
// One home for the functional-test scan interface's chain checks and the run time's service
// table that the processor libraries end their operations with.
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

// A shift-order text as a BSDL writes a register: the bit nearest TDO last.
inline std::string written(const std::string &shiftOrder) { return std::string(shiftOrder.rbegin(), shiftOrder.rend()); }

} // namespace chaincapture

#endif
