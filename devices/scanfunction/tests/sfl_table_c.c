/* The table header is used from C callers too: this file compiles it as C and calls through it. */
#include <scanfunction/sfl.h>

int32_t sflTestCallScanDr(SflHandle table, const uint16_t *tdi, uint16_t length, uint16_t *tdo)
{
    return SFL_OP(table, scan_dr)(1, tdi, length, tdo);
}

int32_t sflTestCallStopState(SflHandle table, uint32_t state)
{
    return SFL_OP(table, scan_set_stop_state)(state, 0);
}
