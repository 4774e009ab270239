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

// A drop of a multidrop tester TAP: tester TAP k and the drop's index in its drop list.
struct DropRef {
    int tester_tap = 0;
    int drop = 0;
};
// The drops that the vector loop of a configuration scans a second time, in loop order. Each drop's
// data scan ends through Update-DR, so a drop that drives a net read by a drop scanned after it in
// the loop (on its bus or a later one) would put the next vector on that net before the reader
// captures it. The loop's first scan of such a drop shifts the vector it already drives again (the
// previous drive vector), and its second scan, after every drop has captured, the new one.
const std::vector<DropRef>& rescanned_drops(const TestConfig& cfg);
bool is_rescanned(const TestConfig& cfg, int testerTap, int drop);

} // namespace quorvel::vectors_detail
