// The board-file lines of the debug models behind an interface module in the chain:
//   debug DEVICE devport [mpc8xx] [immr V] [sypcr V] [nocpu] [notready]  (MPC5xx/8xx development port)
//   debug DEVICE bdm [nohalt] [badanswers N]                             (ColdFire BDM)
// Both need a device with an 8-bit instruction register; devport a processor of 32 registers.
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
bool makeInterfaceModuleLogic(const std::vector<std::string> &words, Processor &core, const Device &device,
                              std::unique_ptr<DebugLogic> &made, std::string &error);

} // namespace boardsim::debug
