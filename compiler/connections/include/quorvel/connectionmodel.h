// The compiler's connection model: how the tester's TAP channels reach the board's TAPs, as a CNN
// connection file says (or as the default map sets it when there is none), and the CNN reader that
// fills it.
//
// Tester TAPs 1 to 4 are the controller's TAP channels; entry 0 stands for the tester's parallel-pin
// group. A tester TAP is direct (it drives one board TAP), a cascade (its scans pass through further
// devices, prepared by init and terminate sequences) or a multidrop bus (every drop is addressed by
// its own sequences; broadcast sequences serve all drops).
//
// Sequences and item lists hold ShiftItems. The records of a sequence keep their file order; the
// items of one SP, EX, VEC, VECP, CP or ID list, and the items of a cascade's IR and DR paths, are
// stored last-read first (the order in which they are shifted). Bit strings and lists have no fixed
// size.
//
// Ownership and lifetime: the model is process-wide and lives for the whole run; cnn_read_file() and
// apply_default_channel_map() set it up anew.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace quorvel {

constexpr int kMaxTesterTaps = 4;
constexpr int kMaxDrops = 100;

// Item types. 1 to 19 are the types that scan sequence generation reads; 4 and 10 to 13 are this
// reader's own for the items that only the infrastructure tests read.
enum ShiftItemType : int {
    kShiftIr = 1,         // IR scan of fixed bits (IR, IRP)
    kShiftDr = 2,         // DR scan of fixed bits (DR)
    kShiftPathTap = 3,    // cascade path member: a board TAP
    kShiftPathData = 4,   // cascade path data: fixed bits
    kShiftTdio = 5,       // fixed bits followed by 10 idle clocks (TDIO)
    kShiftMove = 7,       // state move (MV)
    kShiftDrCycle = 8,    // DR cycle without shift (DRCYCLE)
    kShiftSync = 9,       // synchronisation point of a broadcast sequence (SYNC_AFTER_UPDATE)
    kShiftCpTap = 10,     // CP item: a board TAP
    kShiftCpBits = 11,    // CP item: fixed bits
    kShiftIdTap = 12,     // ID item: a board TAP
    kShiftIdBits = 13,    // ID item: fixed bits
    kShiftSpTap = 14,     // SP item: the board TAP's preload IR text
    kShiftSpBits = 15,    // SP item: fixed bits
    kShiftExTap = 16,     // EX item: the board TAP's instruction IR text
    kShiftExBits = 17,    // EX item: fixed bits
    kShiftVecTap = 18,    // VEC/VECP item: the board TAP's data vector
    kShiftVecBits = 19,   // VEC/VECP item: fixed bits
};

// True for the item types that name a board TAP rather than carry bits.
constexpr bool is_tap_item(int type)
{
    return type == kShiftPathTap || type == kShiftCpTap || type == kShiftIdTap || type == kShiftSpTap ||
           type == kShiftExTap || type == kShiftVecTap;
}

// TAP states as numbered by IEEE 1149.1 (the targets of MV and the stop states).
enum CnnTapState : int { kCnnStateTlr = 0, kCnnStateRti = 1, kCnnStatePauseDr = 6, kCnnStatePauseIr = 13 };

// A bit string: three texts of one character per bit, written as the file gives them (the last
// character is shifted first). `drive` holds "0"/"1"; `expected` ("0", "1", "X" for no compare) and
// `mask` ("R" on every bit) are empty unless the string carries an expected text.
struct BitString {
    std::string drive;
    std::string expected;
    std::string mask;
    bool drives_one = false; // some bit drives 1
    int length() const { return static_cast<int>(drive.size()); }
    bool has_expected() const { return !expected.empty(); }
};

struct ShiftItem {
    int type = 0;
    // End of the scan: 0 through Update to Run-Test/Idle, 2 stop in Pause-IR/Pause-DR, 1 (IRP, VECP)
    // one clock in Pause and then through Update to Run-Test/Idle.
    int end_state = 0;
    // Bits in the item (bit strings), the board TAP number (TAP items) or the target state (MV).
    int length = 0;
    int board_tap = 0;
    BitString bits;
    std::string text; // DRCYCLE: the words that follow it, as read
};

using ShiftList = std::vector<ShiftItem>;

// The sequences of one multidrop drop. A `has_*` flag tells that the section was given (it may be
// empty).
struct Drop_spec {
    ShiftList init;        // INIT_DROP
    ShiftList term;        // TERM_DROP
    ShiftList infra;       // INFRA_SHIFT_PER_DROP (infrastructure compiles)
    ShiftList preload;     // SP_SHIFT_PER_DROP
    ShiftList instruction; // IR_SHIFT_PER_DROP
    ShiftList data;        // DR_SHIFT_PER_DROP
    bool has_init = false, has_term = false, has_infra = false;
    bool has_preload = false, has_instruction = false, has_data = false;
};

enum TesterTapKind : int { kTesterTapUnused = 0, kTesterTapDirect = 1, kTesterTapCascade = 2, kTesterTapMultidrop = 3 };

struct Tester_channel_def {
    TesterTapKind kind = kTesterTapUnused;
    // The TAP select byte of this tester TAP (0x80 + 2 x its select mask), set once the table is
    // complete.
    int select_code = 0;
    int board_tap = 0; // direct: the board TAP it drives
    // Cascade.
    ShiftList ir_path;  // IR_SHIFT
    ShiftList dr_path;  // DR_SHIFT
    ShiftList init_seq; // INIT_SEQ
    ShiftList term_seq; // TERM_SEQ
    bool has_ir_path = false, has_dr_path = false, has_init_seq = false, has_term_seq = false;
    // Multidrop.
    int drop_count = 0;
    std::vector<Drop_spec> drops; // drop k at index k-1
    ShiftList broadcast_preload;  // BROADCAST_PRELOAD_VECTOR
    ShiftList broadcast;          // BROADCAST_VECTOR
    bool has_broadcast_preload = false, has_broadcast = false;
};

// The tester TAP table.
struct ConnectionModel {
    std::array<Tester_channel_def, kMaxTesterTaps + 1> taps; // 1..4; entry 0 the parallel-pin group
    int highest_tap = 0;       // highest tester TAP in use
    int cascade_count = 0;     // cascade tester TAPs
    int multidrop_count = 0;   // multidrop tester TAPs
    bool direct_present = false;
    bool cascade_present = false;
    unsigned used_taps = 0;      // bit n-1: tester TAP n in use
    unsigned multidrop_taps = 0; // bit n-1: tester TAP n is a multidrop bus
    bool parallel_channel = false; // tester channel 0 serves the parallel-pin group
    bool read = false;           // filled from a CNN file (identity or not)
    bool trst_possible = false;  // the CNN header said TRST_FREE
    bool write_protected = false;

    Tester_channel_def& tap(int n) { return taps[static_cast<std::size_t>(n)]; }
    const Tester_channel_def& tap(int n) const { return taps[static_cast<std::size_t>(n)]; }
};

// The process-wide connection model of this run, and its reset.
ConnectionModel& connection_model();
void reset_connection_model();

// Reads the CNN file `name` into the connection model. 0 done; 4 cannot open (" Error opening file
// "%s""); 5 read error (" Error reading file "%s""); 9 the file ends in its header or a block head
// (no message); 13 memory; 100 after the first reported compile error. Sets g_options.trst_test_possible
// false unless the header says TRST_FREE, and g_options.cnn_write_protected for the marker line.
// Board TAPs that the file names and no configuration uses are activated (add_tap_to_all_configs).
int cnn_read_file(const std::string& name);
// True when every tester TAP in use is direct and tester TAP n drives board TAP n.
bool cnn_is_identity();
// Tester TAP n drives board TAP n for every board TAP of the design, tester channel 0 the
// parallel-pin group. 0, or 100 after error 234 " no tester tap for board tap %d" (the board TAP
// count) when there are more than four board TAPs.
int apply_default_channel_map();
// With a CNN file (test and infrastructure mode): every board TAP left in the design must be reached
// by a tester channel (a direct channel, a TAP of a cascade's DR path, of a drop's data or of its
// infrastructure shift); else error 234 naming it.
int check_board_taps_reached();
// Test mode: drops every board TAP that no configuration uses (and the CNN file did not activate);
// the board TAP count becomes the highest TAP still in use.
void drop_unused_board_taps();

} // namespace quorvel
