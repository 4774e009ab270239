// Controller settings forwarded to the open database's scan-function table.
#include "viz/vizdatabase.h"

namespace {

// Passes voltage, scan frequency and buffering settings to the function table of the open
// database. Each public function answers 7 for an invalid handle, takes the database from
// vizModule().slot and calls through SFL_OP. A library failure is kept in statusCode as 24000 plus
// the library's error number, with the library's message added to the texts. The voltage functions
// return that status or 245 themselves, while the frequency and buffering functions return a small
// code and leave the detail in statusCode.
constexpr int kNotOffered = 245;

// Turns a null message into an empty string, since the result goes to a "%s" format.
const char *libraryText(SflHandle t)
{
    const char *m = SFL_OP(t, sfl_error_msg)();
    return m ? m : "";
}

// The answer of a voltage operation: 0, 245 not offered, or 24000 + the library's error number.
int voltageResult(VizDatabase *db, int32_t result, const char *operation, bool singleTap, const char *notOffered)
{
    if (result == 0)
        return 0;
    Viz_AddDatabaseText(db, "%s", operation);
    if (result == 2) {
        Viz_AddDatabaseText(db, notOffered, db->controllerKind.c_str());
        db->statusCode = kNotOffered;
        return kNotOffered;
    }
    int32_t n = SFL_OP(db->sfl, sfl_error_nbr)();
    // Without an error number the operation's own result is used, so result 5 with error 0 gives
    // 24005 rather than a bare 24000.
    if (n == 0)
        n = result;
    db->statusCode = 24000 + static_cast<uint32_t>(n);
    // For single-tap operations library error 318 also means not offered: 24000 + 318 is replaced
    // by 245, and the library's message is not added.
    if (singleTap && db->statusCode == 24318) {
        Viz_AddDatabaseText(db, "PIRREL: Function not implemented");
        db->statusCode = kNotOffered;
        return kNotOffered;
    }
    Viz_AddDatabaseText(db, "%s", libraryText(db->sfl));
    return static_cast<int>(db->statusCode);
}

int32_t threshold(int32_t value)
{
    // Zero from the caller means no threshold. The multi-tap function does not use this mapping
    // and hands its array over unchanged.
    return value == 0 ? SFL_NO_THRESHOLD : value;
}

} // namespace

int Viz_SetScanFrequency(int handle, uint32_t kHz)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizDatabase *db = vizModule().slot;
    Viz_ClearDatabaseText(db);
    // Stored before the call, so the requested value stays even when the library refuses it.
    db->frequency = kHz;
    const int32_t r = SFL_OP(db->sfl, set_scan_frequency)(kHz);
    if (r == 0)
        return 0;
    if (r == 2) {
        db->statusCode = 17;
        Viz_AddDatabaseText(db, "VIZ: SetScanFrequency not implemented for current controller");
        return 3;
    }
    db->statusCode = 24000 + static_cast<uint32_t>(SFL_OP(db->sfl, sfl_error_nbr)());
    Viz_AddDatabaseText(db, "%s", libraryText(db->sfl));
    Viz_AddDatabaseText(db, "VIZ: SetScanFrequency failed");
    return 2;
}

int Viz_SetVoltage(int handle, int32_t level)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizDatabase *db = vizModule().slot;
    if (SFL_OP(db->sfl, set_voltage)(level) == 0)
        return 0;
    db->statusCode = 24000 + static_cast<uint32_t>(SFL_OP(db->sfl, sfl_error_nbr)());
    Viz_AddDatabaseText(db, "%s", libraryText(db->sfl));
    // Returns the full status, for example 24005 for library error 5, unlike Viz_SetBuffering,
    // which returns 2.
    return static_cast<int>(db->statusCode);
}

int Viz_SetTapVoltage(int handle, int32_t tap, int32_t level, int32_t thresholdLevel)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizDatabase *db = vizModule().slot;
    const int32_t r = SFL_OP(db->sfl, set_tap_voltage)(static_cast<uint32_t>(tap), level, threshold(thresholdLevel));
    return voltageResult(db, r, "set tap voltage", true, "Function set_tap_voltage not implemented for %s");
}

int Viz_SetTapMillivoltage(int handle, int32_t tap, int32_t level, int32_t thresholdLevel)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizDatabase *db = vizModule().slot;
    const int32_t r =
        SFL_OP(db->sfl, set_tap_millivoltage)(static_cast<uint32_t>(tap), level, threshold(thresholdLevel));
    return voltageResult(db, r, "set tap millivoltage", true, "PIRREL: Function not implemented");
}

int Viz_SetMultiTapMillivoltage(int handle, const int32_t *taps, const int32_t *levels, const int32_t *thresholds,
                                int32_t count)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizDatabase *db = vizModule().slot;
    const int32_t r = SFL_OP(db->sfl, set_multi_tap_millivoltage)(taps, levels, thresholds, count);
    return voltageResult(db, r, "set multi tap millivoltage", false, "PIRREL: Function not implemented");
}

int Viz_SetBuffering(int handle, int mode)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    VizDatabase *db = vizModule().slot;
    if (SFL_OP(db->sfl, scan_set_buffering)(static_cast<uint32_t>(mode)) == 0)
        return 0;
    db->statusCode = 24000 + static_cast<uint32_t>(SFL_OP(db->sfl, sfl_error_nbr)());
    Viz_AddDatabaseText(db, "%s", libraryText(db->sfl));
    return 2;
}

int Viz_SetFastMode(int handle, int flag)
{
    if (Viz_IsInvalidHandle(handle))
        return 7;
    // The flag is kept as given, whatever the buffering call answers. Only 1 turns buffering on; a
    // flag of 2 is stored as 2 but sends mode 0.
    vizModule().fastMode = flag;
    return Viz_SetBuffering(handle, flag == 1 ? 1 : 0);
}
