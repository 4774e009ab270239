// Scan sequences of the tester TAPs.
#include "quorvel/messages.h"
#include "quorvel/vectors.h"

namespace quorvel {

int build_sample_ir(const ConfigTap&) { return report_general_error(12); }
int build_test_ir(const ConfigTap&) { return report_general_error(12); }
const std::string& ir_text() { return vector_state().ir_text; }
int sample() { return report_general_error(12); }
int test() { return report_general_error(12); }
int sample_per_drop() { return report_general_error(12); }
int fsample() { return report_general_error(12); }
int initshift(int, bool) { return report_general_error(12); }
int shift_tester_taps(int) { return report_general_error(12); }

} // namespace quorvel
