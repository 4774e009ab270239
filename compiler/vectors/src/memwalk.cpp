// Vector-memory walks over the tester TAP table, and the INIT/TERM sequences of the connection data.
#include "quorvel/messages.h"
#include "quorvel/vectors.h"

namespace quorvel {

int _bsxd_write_stim_to_dvmem(int) { return report_general_error(12); }
int _bsxd_write_senthik_exp_resp_to_rmem(int) { return report_general_error(12); }
int Quorvel_bsxd_write_sequences(int, int) { return report_general_error(12); }

} // namespace quorvel
