/*
 * Checks three layouts that callers depend on: the numeric positions of the table, the typed calls
 * made through SFL_OP, and the field offsets of the controller record. For the calls, a vector of
 * function pointers stands in for the library's table. Two fakes record their arguments in the
 * globals below, and a filler answers in the remaining slots. The expected offsets are literals
 * for 8-byte pointers, so the tests hold only on a 64-bit build.
 */
#include <scanfunction/sfl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Defined in a C source; without extern "C" the C++ compiler would mangle the name and the link
// would fail.
extern "C" int32_t sflTestCallScanDr(SflHandle table, const uint16_t *tdi, uint16_t length, uint16_t *tdo);
extern "C" int32_t sflTestCallStopState(SflHandle table, uint32_t state);

namespace {

// Written by the fakes and read after each call; nothing resets them between calls.
uint32_t gLastTap;
uint16_t gLastLength;
uint32_t gLastState;

// Reads and writes word 0 only and needs a non-null tdo, so use it for scans of at most 16 bits.
// The result 7 is none of the named SFL results, which shows that the value came back unchanged.
int32_t fakeScanDr(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo)
{
    gLastTap = tap;
    gLastLength = length;
    tdo[0] = static_cast<uint16_t>(~tdi[0]);
    return 7;
}

int32_t fakeStopState(uint32_t state, uint32_t)
{
    gLastState = state;
    return 3;
}

int32_t fakeOther()
{
    return 99;
}

// Callers reach operations by byte offset 8 * position; the positions the callers rely on must
// never move.
TEST(ScanFunctionTable, FixedPositionsAreTheCallersOffsets)
{
    struct Fixed {
        int position;
        size_t offset;
    };
    // The offsets are written out rather than computed, so renumbering a listed position fails
    // here: scan_dr is 11 * 8 = 88. Unused positions still take up space: get_cmp_errors stays at
    // 45 * 8 = 360 although 44 is unused.
    const Fixed fixed[] = {
        {SFL_POS_open_sfl, 32},          {SFL_POS_close_sfl, 40},         {SFL_POS_sfl_error_msg, 48},
        {SFL_POS_sfl_error_nbr, 56},     {SFL_POS_tms_reset, 64},         {SFL_POS_trst_reset, 72},
        {SFL_POS_move_to_state, 80},     {SFL_POS_scan_dr, 88},           {SFL_POS_scan_ir, 96},
        {SFL_POS_scan_to_pause_dr, 104}, {SFL_POS_scan_to_pause_ir, 112}, {SFL_POS_scan_tdio, 120},
        {SFL_POS_wait_tck, 144},         {SFL_POS_scan_set_stop_state, 152},
        {SFL_POS_set_scan_frequency, 160}, {SFL_POS_set_voltage, 168},  {SFL_POS_scan_set_tck_idle_state, 184},
        {SFL_POS_wait_time, 192},        {SFL_POS_scan_set_buffering, 200}, {SFL_POS_set_tap_voltage, 208},
        {SFL_POS_scan_flag_length, 216}, {SFL_POS_resume_sfl, 224},      {SFL_POS_suspend_sfl, 232},
        {SFL_POS_get_pio_pins, 248},     {SFL_POS_scan_get_state, 264},  {SFL_POS_scan_assume_state, 272},
        {SFL_POS_sfl_get_controller_type, 280}, {SFL_POS_sfl_get_interface_type, 288},
        {SFL_POS_sfl_get_pod_type, 296}, {SFL_POS_set_ganging, 312},     {SFL_POS_scan_dr_cmp, 320},
        {SFL_POS_scan_ir_cmp, 328},      {SFL_POS_scan_to_pause_dr_cmp, 336},
        {SFL_POS_scan_to_pause_ir_cmp, 344}, {SFL_POS_get_cmp_errors, 360}, {SFL_POS_clear_cmp_errors, 368},
        {SFL_POS_set_pio_pins, 376},     {SFL_POS_sfl_get_controller_info, 384}, {SFL_POS_set_pod_signal, 392},
        {SFL_POS_scanLdr, 416},          {SFL_POS_scanLto_pause_dr, 432}, {SFL_POS_set_tap_millivoltage, 440},
        {SFL_POS_set_trst_level, 456},   {SFL_POS_set_multi_tap_millivoltage, 464},
    };
    for (const Fixed &f : fixed)
        EXPECT_EQ(f.position * sizeof(SflFunction), f.offset) << "position " << f.position;
    EXPECT_EQ(SFL_TABLE_SIZE, 59);
}

// The typed access reaches exactly the slot of its operation, from C and from C++.
TEST(ScanFunctionTable, TypedAccessCallsTheOperationAtItsPosition)
{
    // Filling the other slots makes a call that misses its position return 99 instead of 7 or 3.
    std::vector<SflFunction> slots(SFL_TABLE_SIZE, reinterpret_cast<SflFunction>(&fakeOther));
    slots[SFL_POS_scan_dr] = reinterpret_cast<SflFunction>(&fakeScanDr);
    slots[SFL_POS_scan_set_stop_state] = reinterpret_cast<SflFunction>(&fakeStopState);
    SflHandle table = slots.data();

    uint16_t tdi[1] = {0x00F0};
    uint16_t tdo[1] = {0};
    EXPECT_EQ(sflTestCallScanDr(table, tdi, 12, tdo), 7);
    EXPECT_EQ(gLastTap, 1u);
    EXPECT_EQ(gLastLength, 12u);
    // The fake inverts the whole word, not just the 12 scanned bits: ~0x00F0 is 0xFF0F.
    EXPECT_EQ(tdo[0], 0xFF0F);
    EXPECT_EQ(sflTestCallStopState(table, SFL_STATE_PAUSE_DR), 3);
    EXPECT_EQ(gLastState, 3u);

    // The byte-offset view a caller of another language takes lands on the same function.
    const char *base = reinterpret_cast<const char *>(table);
    SflFunction atOffset;
    std::memcpy(&atOffset, base + 88, sizeof atOffset);
    EXPECT_EQ(atOffset, reinterpret_cast<SflFunction>(&fakeScanDr));
    // Position 7 was not replaced, so the filler answers.
    EXPECT_EQ(SFL_OP(table, sfl_error_nbr)(), 99);
}

// The controller record: the offsets that callers read (flags, maximum TCK, current TCK and the
// two capability words) in the 64-bit layout.
TEST(ScanFunctionTable, ControllerInfoLayout)
{
    EXPECT_EQ(offsetof(SflControllerInfo, flags), 0u);
    EXPECT_EQ(offsetof(SflControllerInfo, secondType), 8u);
    EXPECT_EQ(offsetof(SflControllerInfo, maxTck), 16u);
    // Three 8-byte pointers start at 64, after tapTypes at 56, hence 64 + 24 = 88.
    EXPECT_EQ(offsetof(SflControllerInfo, currentTck), 88u);
    EXPECT_EQ(offsetof(SflControllerInfo, capabilities1), 92u);
    EXPECT_EQ(offsetof(SflControllerInfo, capabilities2), 96u);
    // The tail starts at 100 and holds 41 words: 100 + 164 = 264, a multiple of 8, so no padding
    // follows.
    EXPECT_EQ(sizeof(SflControllerInfo), 264u);
}

} // namespace
