// The GEN data of a board TAP as the engine reads it from the GEN library: its components in
// chain order (the first is nearest the TAP's TDO, so its bits are shifted first) with their
// instructions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zolvane {

struct GenInstructionData {
    std::string name;
    int32_t id = 0;
    std::string opcode; // shift order: character i is bit i
    bool hasRegister = false;
    std::string dataRegister;
    int32_t registerLength = 0;
    std::string registerDefault; // shift order
};

struct GenComponentData {
    std::string name;
    int32_t position = 0; // in the TAP's chain, from 1
    int32_t irLength = 0;
    std::vector<GenInstructionData> instructions;

    // The first instruction whose name equals one of names (case ignored), or null.
    const GenInstructionData *findNoCase(std::initializer_list<const char *> names) const;
    // The instruction of exactly this name (case counts), or null.
    const GenInstructionData *findExact(const std::string &name) const;
};

// The components of board TAP tap; false when the GEN data have no such TAP.
bool readGenTap(uint32_t genHandle, uint32_t tap, std::vector<GenComponentData> &components);

// The board TAP numbers of the GEN data, in file order.
std::vector<uint32_t> genTapNumbers(uint32_t genHandle);

} // namespace zolvane
