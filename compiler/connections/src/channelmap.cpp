// The tester TAP table: its derived fields, the identity test, the default map and the board TAPs
// that a test does not use.
#include "connectionstate.h"

#include "quorvel/designmodel.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"
#include "quorvel/serializer.h"

#include <algorithm>
#include <vector>

namespace quorvel {

ConnectionModel& connection_model()
{
    // One table serves the whole program. It is built on the first call, and every caller gets a
    // reference to the same object.
    static ConnectionModel model;
    return model;
}

void reset_connection_model()
{
    // Assigns a fresh value to the existing object, so references taken earlier stay valid but see
    // the emptied table.
    connection_model() = ConnectionModel{};
}

bool design_has_parallel_pins()
{
    // Entry 0 of the design's TAP table stands for the parallel pins. Without it, the option must
    // be on and the model must hold at least one pin.
    return design_model().taps[0].defined || (g_options.parallel_pins && senthik_model().highest_pin >= 0);
}

void finish_connection_table()
{
    // Rebuilds every derived field from the kinds of the channels, so it can run again after a
    // change. The counters must start at zero here, because the CNN reader has already counted
    // multidrop channels while reading.
    ConnectionModel& m = connection_model();
    m.highest_tap = 0;
    m.cascade_count = 0;
    m.multidrop_count = 0;
    m.direct_present = false;
    m.used_taps = 0;
    m.multidrop_taps = 0;
    for (int n = 1; n <= kMaxTesterTaps; ++n) {
        const Tester_channel_def& ch = m.tap(n);
        if (ch.kind == kTesterTapUnused)
            continue;
        m.highest_tap = n;
        // Tester TAP n owns bit n - 1: TAP 1 gives 1, TAP 3 gives 4, both together 5.
        m.used_taps |= 1u << (n - 1);
        if (ch.kind == kTesterTapDirect)
            m.direct_present = true;
        else if (ch.kind == kTesterTapCascade)
            ++m.cascade_count;
        else if (ch.kind == kTesterTapMultidrop) {
            ++m.multidrop_count;
            m.multidrop_taps |= 1u << (n - 1);
        }
    }
    m.cascade_present = m.cascade_count > 0;
    // The select codes depend on the complete masks, hence a second loop after all channels have
    // been seen.
    const TapMasks masks = derive_tap_masks(m.used_taps, m.multidrop_taps);
    for (int n = 1; n <= kMaxTesterTaps; ++n) {
        Tester_channel_def& ch = m.tap(n);
        ch.select_code = ch.kind == kTesterTapUnused ? 0 : bsx::mask_byte(masks.select[n]);
    }
    m.parallel_channel = design_has_parallel_pins();
}

bool cnn_is_identity()
{
    // Unused tester TAPs are passed over, so a table with no channel in use also counts as the
    // identity. A cascade or multidrop channel fails the test whatever it reaches.
    const ConnectionModel& m = connection_model();
    for (int n = 1; n <= kMaxTesterTaps; ++n) {
        const Tester_channel_def& ch = m.tap(n);
        if (ch.kind == kTesterTapUnused)
            continue;
        if (ch.kind != kTesterTapDirect || ch.board_tap != n)
            return false;
    }
    return true;
}

int apply_default_channel_map()
{
    ConnectionModel& m = connection_model();
    // What a CNN file said of TRST and write protection stays; the channels are set anew.
    const bool read = m.read, trst = m.trst_possible, protectedFile = m.write_protected;
    // The three values are saved first because the reset wipes them. The reference m stays good
    // across it.
    reset_connection_model();
    m.read = read;
    m.trst_possible = trst;
    m.write_protected = protectedFile;
    const int count = highest_board_tap();
    if (count > kMaxTesterTaps) {
        set_prepared_text(" no tester tap for board tap %d", count);
        return report_error(0, 234);
    }
    for (int n = 1; n <= count; ++n) {
        const BoardTap* bt = board_tap(n);
        // A gap in the board TAP numbers leaves the tester TAP of the same number unused.
        if (!bt || !bt->defined)
            continue;
        Tester_channel_def& ch = m.tap(n);
        ch.kind = kTesterTapDirect;
        ch.board_tap = n;
    }
    finish_connection_table();
    return 0;
}

int check_board_taps_reached()
{
    const ConnectionModel& m = connection_model();
    // Indexed directly by board TAP number, hence one entry more than the highest number; entry 0
    // stays false.
    std::vector<bool> reached(static_cast<std::size_t>(kMaxBoardTaps) + 1, false);
    auto mark = [&](const ShiftList& list) {
        for (const ShiftItem& item : list)
            if (is_tap_item(item.type) && item.board_tap > 0 && item.board_tap <= kMaxBoardTaps)
                reached[static_cast<std::size_t>(item.board_tap)] = true;
    };
    for (int n = 1; n <= kMaxTesterTaps; ++n) {
        const Tester_channel_def& ch = m.tap(n);
        // Each kind of channel names its board TAPs elsewhere: a direct one in board_tap, a
        // cascade in its data path, a multidrop channel in the data and infrastructure sequences
        // of its drops.
        if (ch.kind == kTesterTapDirect && ch.board_tap > 0 && ch.board_tap <= kMaxBoardTaps)
            reached[static_cast<std::size_t>(ch.board_tap)] = true;
        else if (ch.kind == kTesterTapCascade)
            mark(ch.dr_path);
        else if (ch.kind == kTesterTapMultidrop)
            for (const Drop_spec& drop : ch.drops) {
                mark(drop.data);
                mark(drop.infra);
            }
    }
    const DesignModel& d = design_model();
    for (int n = 1; n <= d.highest_tap && n <= kMaxBoardTaps; ++n) {
        const BoardTap& bt = d.taps[static_cast<std::size_t>(n)];
        if (bt.defined && !reached[static_cast<std::size_t>(n)]) {
            // Its scans would never be made, and its compares never fail.
            set_prepared_text(" no tester tap for board tap %d", n);
            return report_error(0, 234);
        }
    }
    return 0;
}

void drop_unused_board_taps()
{
    DesignModel& d = design_model();
    // The highest number is found afresh, since dropping the last TAPs shortens the range. With
    // TAPs 1 to 4 defined and only 1 and 2 used, it becomes 2.
    int highest = 0;
    for (int n = 1; n <= d.highest_tap; ++n) {
        BoardTap& bt = d.taps[static_cast<std::size_t>(n)];
        if (!bt.defined)
            continue;
        if (!bt.used)
            bt.defined = false; // dropped for the rest of the run
        else
            highest = n;
    }
    d.highest_tap = highest;
}

} // namespace quorvel
