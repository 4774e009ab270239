// Helpers shared by the scan-sequence, set-up and memory-walk steps of vector generation.
#pragma once

#include "quorvel/connectionmodel.h"
#include "quorvel/designmodel.h"
#include "quorvel/senthikmodel.h"
#include "quorvel/serializer.h"

#include <string>

namespace quorvel::vectors_detail {

// Prints an internal-error line (the text as given, with its line end) and returns 12.
int internal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True in control-program mode (data blocks called by the control program), false in flat mode.
bool control_mode();
// The current write offsets of TPM1 and TPM2.
BlockPosition stream_position();
// A per-drop block position of a configuration (held as the first entry of its list).
BlockPosition& drop_block(std::vector<BlockPosition>& list);

// The end of a shift on both streams: through Update to Run-Test/Idle under an avoid-Pause option
// (the final TMS-0 clock left out under avoid-RTI), else stop in Pause.
void end_of_shift();
// A scan end of a CNN item on both streams (0 or another code, see Quorvel_bsxd_write_scan_end).
void scan_end_both(int end_code);
void tap_select_both(std::uint8_t maskbyte);
// The select mask of tester TAP k (the bits a deselect leaves out for an inactive TAP).
unsigned tester_tap_mask(int k);

// The board TAP vector `which` (TapVector) of a board TAP named by the current configuration, or
// null when the configuration does not name it or the vector is empty.
std::string* config_vector(const TestConfig& config, int boardTap, int which);

// True when some access point of the access table lies on the board TAP.
bool board_tap_active(int boardTap);

} // namespace quorvel::vectors_detail
