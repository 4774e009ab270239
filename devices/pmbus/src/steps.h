// The step parameter texts of the PMBus engine and the SMBus packet error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cormast {

enum class StepType { Read, ModifyWrite, Program, Unknown };

struct StepParameters {
    StepType type = StepType::Unknown;
    std::uint64_t length = 0; // read: bytes per pass (0 when not given)
    std::uint64_t start = 0;  // program: data-file offset
    std::string data, mask, pec; // modify-write: the hex fields as written ("" when not given)
    bool hasPec = false;
};

// "type:read[,]length:N", "type:modify-write[,]data:HEX[,]mask:HEX[,]pec:HEX", "type:program[,]start:N";
// the commas are optional and every item after the type word is optional. Type Unknown for any
// other text (unknown type or item, an item twice, a number that is not decimal).
StepParameters parseStepParameters(const std::string& text);

// The n bytes of a hex field: exactly two digits per byte, upper or lower case; an empty field gives
// n zero bytes. False for fewer or more digits (data for bytes that are not there would be dropped
// unseen) or a non-hex character.
bool hexBytes(const std::string& field, std::size_t n, std::vector<std::uint8_t>* out);

// SMBus CRC-8 (x^8 + x^2 + x + 1, most significant bit first) of the bytes, from the seed.
std::uint8_t crc8(const std::uint8_t* bytes, std::size_t count, std::uint8_t seed);

} // namespace cormast
