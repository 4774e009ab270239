// The board-file lines of the microcontroller debug models (c28x, rh850, once):
//   debug DEVICE c28x [badstatus N|always]       (38-bit instruction register)
//   debug DEVICE rh850 [id HEX32] [mauver V] [d1x] (8-bit instruction register)
//   debug DEVICE once [nodebugmode]              (5-bit JTAG controller)
#pragma once

#include <boardsim/board.h>
#include <boardsim/debuglogic.h>
#include <boardsim/processor.h>

#include <memory>
#include <string>
#include <vector>

namespace boardsim::debug {

// False when words[2] names none of these models. Otherwise true, with the model in made, or made
// null and the reason in error.
bool makeMicrocontrollerLogic(const std::vector<std::string> &words, Processor &core, const Device &device,
                              std::unique_ptr<DebugLogic> &made, std::string &error);

} // namespace boardsim::debug
