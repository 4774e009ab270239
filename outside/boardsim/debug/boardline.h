// What the board file and the debug models read alike in a board-file line: its numbers, and the
// end of a model line that checks the device's instruction register.
#pragma once

#include <boardsim/board.h>
#include <boardsim/debuglogic.h>

#include <cstdint>
#include <memory>
#include <string>

namespace boardsim {

// A board-file number: decimal, or hexadecimal after "0x" (or "0X"); no sign, at most max.
bool parseNumber(const std::string &word, uint64_t max, uint64_t &out);

namespace debug {

// The end of a model line: the model becomes made when the device's instruction register has
// irBits bits, else error names the length the model needs. True (the line was this model's).
bool adoptModel(std::unique_ptr<DebugLogic> model, const char *name, const Device &device, int irBits,
                std::unique_ptr<DebugLogic> &made, std::string &error);

} // namespace debug
} // namespace boardsim
