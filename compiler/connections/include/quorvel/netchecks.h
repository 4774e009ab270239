// The checks of an application test's nets, cells and access ids (run right after the SENTHIK file
// is read) and the channel checks (run once the connection map is known).
//
// Cell kinds: `W` and `O` drive, `R` and `I` sense, `B` is bidirectional; parallel pins (board TAP
// 0) are `W` or `R`. Two cells are the same scan cell when board TAP, device and cell number agree
// (parallel pins: the pin number); they are comparable when either is bidirectional, or both sense,
// or both drive.
//
// Findings go into the run settings (g_options: nets_share_cells, single_step_impossible,
// memory_optimisation(_active), flat_memory, avoid_rti, avoid_pause, synchronized_capture,
// channel_mask), into the SENTHIK model (merged cells, blanked access ids, sense extensions) and into
// net_check_results().
#pragma once

#include <array>
#include <vector>

namespace quorvel {

struct NetCheckResults {
    // Per access-id character: sense and bidirectional cells on board TAPs, and drive cells
    // (drive kinds and bidirectional cells, parallel pins included).
    std::array<int, 256> sense_count{};
    std::array<int, 256> drive_count{};
    // Board TAPs that take part in the test (every TAP with a cell; without -k also the others).
    std::array<bool, 201> tap_active{};
    // Per configuration (definition order), under memory optimisation: its sense cells.
    std::vector<int> config_sense_count;

    int senses(char id) const { return sense_count[static_cast<unsigned char>(id)]; }
    int drives(char id) const { return drive_count[static_cast<unsigned char>(id)]; }
};

NetCheckResults& net_check_results();
void reset_net_check_results();

// Test mode, after the SENTHIK file: every net, cell and access-id check in order. 0; 100 after a
// sharing error (all pairs of nets are reported first) or a cell defined twice in a net for the same
// access id; 13 memory.
int check_nets_and_access_ids();

// The first step alone: nets that share scan cells, reported in net-pair order (every pair i < j of
// nets, the cells of net i in list order against those of net j in list order). 0 or 100.
int check_nets_sharing_cells();
// Within each net, the same scan cell given twice: merges cells of one kind. 0, 100 or 13.
int check_cells_within_nets();

// Substitute sense cells: every access id that has drives and no sense cell borrows the first cell
// (net order) active in it that has room in its list of nine; otherwise, and always with -nd,
// warning 88 and single-step execution marked impossible.
void fill_sense_extensions();

// After the connection map: the channel mask, and -flat / avoid-Pause switched off when more than
// one tester TAP or a multidrop bus is in use. 0.
int check_channels();

} // namespace quorvel
