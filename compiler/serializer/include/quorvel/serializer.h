// The serializer: turns the compiler's vector generation into a BSX controller program.
//
// It owns the five temporary section files of the run (TPM1, TPM2, DVM, EVM and XVM in the working
// folder, named by the platform's temporary rule: "__temp.<pid>.<machine>.<random>.tpm", "__temp3.
// ....tpm", "__temp....dvm", ".evm", ".xvm", so that runs at once in one folder never share them),
// the in-memory control program of the two
// test-program memories, the program frame, the data-block writers and the final assembly of the BSX
// file with its .evm companion. One library per controller family (quorvelserializer58x2 and
// quorvelserializer5820); the family constants are those of quorvel/bsxformat.h.
//
// Order of use for one BSX file:
//   Quorvel_bsx_set_run_state -> Quorvel_bsx_open_temp_files -> Quorvel_bsx_begin_program (or
//   Quorvel_bsx_begin_flat_program) -> data blocks (Quorvel_bsxd_*) and control records
//   (Quorvel_bsxc_*) -> Quorvel_bsx_finish_program -> Quorvel_bsx_open_output ->
//   Quorvel_bsx_write_file -> Quorvel_bsx_close_output (or Quorvel_bsx_discard_output on failure)
//   -> Quorvel_bsx_remove_temp_files.
//
// Two modes, fixed before the program begins: control-program mode (data blocks ending in 0xC8,
// called by a control program that is appended at the end) and flat memory mode (everything
// written straight in execution order). In flat mode the control-program operations print
// "DEBUG> unexpected <name>() call" and do nothing.
//
// Notation in the comments: G(v, n) is v in n operand groups, M(m) the mask byte 0x80 + 2m, B(a) the
// bank of address a, S1..S4 the per-TAP select masks, A the active TAP mask, AB = M(A). Bytes in
// [brackets] are left out under -avoidstate=RTI; a {select} prefix is written in control-program
// mode only. "Pad n" appends n 0x00 bytes to TPM2 only.
//
// Options come from the run settings g_options (quorvel/options.h); messages go through the
// reporters of quorvel/messages.h. Write failures, capacity overflow, allocation failures and
// internal errors end the process directly (quorvel/bsxstream.h).
#pragma once

#include "quorvel/bsxformat.h"
#include "quorvel/bsxstream.h"
#include "quorvel/options.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quorvel {

// ---- Run state ---------------------------------------------------------------------------------------

// What the serializer needs to know of the test, as plain values.
struct BsxRunState {
    unsigned used_taps = 0;      // bit i: tester TAP i+1 has a chain
    unsigned multidrop_taps = 0; // bit i: tester TAP i+1 is a multidrop TAP
    int probe_groups = 0;        // OPT probe net groups (flying probe), 0 when none
    bool flat = false;           // flat memory mode
};

// Sets the run state and derives the TAP masks from it (begin_program derives them again).
void Quorvel_bsx_set_run_state(const BsxRunState& state);
const BsxRunState& Quorvel_bsx_run_state();

// TAP masks derived from the used-TAP bits u: T (15 for u = 1, 2, 3, 4, 8 or 12, else u), the select
// masks S1..S4 (index 1..4) and the active mask A (T without multidrop TAPs, else the non-multidrop
// bits of u), with their mask bytes MB = M(T), CB = M(~T & 15) and AB = M(A).
struct TapMasks {
    unsigned used = 0;
    unsigned tap = 0;
    unsigned select[5] = {};
    unsigned active = 0;
    std::uint8_t mb = 0, cb = 0, ab = 0;
};
TapMasks derive_tap_masks(unsigned used, unsigned multidrop);
const TapMasks& Quorvel_bsx_tap_masks();

// ---- Section files and output --------------------------------------------------------------------

enum Section : int { kSectionTpm1 = 0, kSectionTpm2, kSectionDvm, kSectionEvm, kSectionXvm, kSectionCount };
// One of the two program streams.
enum Stream : int { kTpm1 = 0, kTpm2 = 1 };

// The names of this process's five temporary section files, in section order.
const std::array<std::string, kSectionCount>& Quorvel_bsx_temp_file_names();

// The section file (open while writing). Its size() is the address of the next byte.
OutputFile& bsx_section(Section section);
inline OutputFile& bsx_stream(Stream stream) { return bsx_section(static_cast<Section>(stream)); }
std::uint32_t Quorvel_bsx_section_size(Section section);

// Creates the five temporary files (TPM1, TPM2, DVM, EVM, XVM) and, for an application (infra
// false), the .evm companion (SENTHIK folder and base name, ".evm") after EVM. 0; 1 when the
// companion name is too long; 4 after " Error opening file "%s"" (a failure on EVM, the companion
// or XVM first removes what was created).
int Quorvel_bsx_open_temp_files(bool infra);
// Opens the five temporary files for reading. 0, or 4 as above.
int Quorvel_bsx_reopen_temp_files(bool infra);
// Closes the temporary files (the end-of-run clean-up; declared in quorvel/seam.h).
void Quorvel_bsx_close_temp_files();
// Closes and deletes the temporary files and, when asked, drops the .evm companion not yet closed.
void Quorvel_bsx_remove_temp_files(bool with_companion);

// Starts the BSX file: infra: GEN folder + name + ".bsx" (and remembers GEN folder + name +
// ".evm" as the stale companion to delete); application: SENTHIK folder and base name + ".bsx".
// The BSX file and the .evm companion are made whole (OutputFile::create_whole): they take their
// names when Quorvel_bsx_close_output() is called. 0; 1 for a name over 255 characters; 4 after
// " Error opening file "%s"" (also when the name holds a folder, a device, a FIFO or a file
// without write permission).
int Quorvel_bsx_open_output(const char* name, bool infra);
const std::string& Quorvel_bsx_output_name();
// Drops a partly written BSX file: its name keeps what it held.
void Quorvel_bsx_discard_output();
// Gives the finished BSX file, then the .evm companion, their names (fatal on a write failure);
// for an infrastructure test deletes a stale .evm of the same folder and name. 0.
int Quorvel_bsx_close_output();

// Writes the header, merges the sections behind it (with the size warnings, the .evm companion and
// the -qv1247 exchange) and rewrites the header. 0; 4 when a temporary file cannot be reopened;
// 5 after " Error reading file "%s""; 11 after " Error : file not found "%s"" when a header write
// fails.
int Quorvel_bsx_write_file(unsigned frequency_khz, bool infra);

// Findings of the program that go into the flag word.
struct BsxFindings {
    bool uses_loops = false;         // REPEAT or LOOP
    bool loop_ends_on_error = false; // LOOP STOP ERROR, or STOP/BREAK ERROR inside a loop
};
const BsxFindings& Quorvel_bsx_findings();
// The flag word for the run settings, the findings and the run state.
std::uint32_t bsx_flag_word(const CompilerOptions& options, const BsxFindings& findings, const BsxRunState& run,
                            bool infra);
// The header as Quorvel_bsx_write_file builds it first (offsets and sizes 0).
bsx::BsxHeader bsx_build_header(unsigned frequency_khz, bool infra);

// ---- Program frame -------------------------------------------------------------------------------

// Applications: derives the TAP masks; control-program mode writes the initial-jump placeholder
// (0xDE G(0,2) 0xE8 G(0,3); QV5820 0xE8 G(0,3)), flat mode the start sequence. Empties the loop
// stack and the control program; wait count 0, unit microseconds. With two or more probe groups
// counter 1 is taken (flat mode: 0xD2 G(groups-1, 2) and the probe-loop start).
void Quorvel_bsx_begin_program();
// Infrastructure tests: flat mode, derives the TAP masks, wait count 1, and writes the flat start
// into both streams.
void Quorvel_bsx_begin_flat_program();
// Start sequence, probe loop, control program and end sequence; patches the initial jump. 0.
int Quorvel_bsx_finish_program();

void Quorvel_bsx_write_start_sequence(Stream stream);
void Quorvel_bsx_write_flat_start(Stream stream);
void Quorvel_bsx_write_end_sequence(Stream stream);
// 0xC6 0x80 0x80 0x80, [0xDE 0x80 0x80 (QV58x2)], 0xE8 0x80 0x80 0x80.
void Quorvel_bsxd_write_stop(Stream stream);

// ---- Control program -------------------------------------------------------------------------------

enum ControlKind : int { kControlPlain = 1, kControlLabelRef = 2, kControlBankPlaceholder = 3 };
enum ControlFormat : int { kFormatRawByte = 1, kFormatTwoGroups = 3, kFormatThreeGroups = 4, kFormatFourGroups = 5 };

// Stores one control record for both streams. Beyond the family's capacity the process ends with
// " Current TPM exceeds maximum ... memory capacity of 256k" (exit 1); a failed allocation with
// " Memory allocation failure : out of memory (store_tscp 1)" (exit 10).
void store_tscp(int kind, int size, int format, std::uint32_t label, std::uint32_t value_tpm1,
                std::uint32_t value_tpm2);
std::size_t Quorvel_bsx_control_record_count();

// a1/a2, c1/c2: data-block addresses in TPM1/TPM2.
void Quorvel_bsxc_init_config(std::uint32_t a1, std::uint32_t a2, std::uint32_t c1, std::uint32_t c2);
void Quorvel_bsxc_init_first_vec_non_mdrop_ttaps(std::uint32_t a1, std::uint32_t a2);
void Quorvel_bsxc_call_subr(std::uint32_t a1, std::uint32_t a2);
// count_minus_1 = number of vectors - 1; blocks above 4096 vectors are called in runs of 4096.
void Quorvel_bsxc_init_vecloop(std::uint32_t count_minus_1, std::uint32_t a1, std::uint32_t a2);

// REPEAT n (count_minus_1 = n - 1, up to 16777215). 0, or the status of the error reporter (100)
// after error 179 " too many nested loops" or 232 " no loop counter available for this value",
// reported with `line`.
int Quorvel_bsxc_begin_repeat(std::uint32_t count_minus_1, int line);
// LOOP. 0.
int Quorvel_bsxc_begin_loop();
// Loop exit kinds.
enum LoopExit : int { kExitNone = 0, kExitStopError = 1, kExitStopNoError = 2, kExitBreakError = 3, kExitBreakNoError = 4 };
void Quorvel_bsxc_set_loop_exit(int exit_kind);
// END_LOOP / END_REPEAT. An empty loop stack prints " internal error" and ends with exit 11.
void Quorvel_bsxc_end_loop();

enum WaitUnit : int { kWaitTck = 1, kWaitMicroseconds = 2 };
void Quorvel_bsxc_set_wait(std::uint32_t count, int unit);

void Quorvel_bsxc_call_deselect();
void Quorvel_bsxc_call_drive_init();
void Quorvel_bsxc_call_c2_block();

int Quorvel_bsxd_write_begin_vc_loop();
void Quorvel_bsxd_write_end_loop_vector();

void Quorvel_bsx_transpose_labels(std::uint32_t start_tpm1, std::uint32_t start_tpm2);
void Quorvel_bsx_write_out_tscp();

// ---- Data-block writers: TAP selection and clocks ----------------------------------------------------

void Quorvel_bsxd_write_idle(int n);                                   // both: 0x80 x n
void Quorvel_bsxd_write_tap_select(Stream stream, std::uint8_t maskbyte); // 0xDC maskbyte maskbyte
void Quorvel_bsxd_select_tap(int k);                                    // both: 0xDC M(Sk) M(Sk)
void Quorvel_bsxd_write_tms_high();                                     // both: 0x81; pad 3
void Quorvel_bsxd_write_return();                                       // both: 0xC8
void Quorvel_bsxd_write_92();                                           // both: 0x92
void Quorvel_bsxd_write_ae();                                           // both: 0xAE
void Quorvel_bsxd_write_ce();                                           // both: 0xCE
// Both: 0xB2 (microseconds) or 0xB0 (TCK); nothing in flat mode while no wait count is loaded.
void Quorvel_bsxd_write_wait();

// ---- Scan entry and exit ---------------------------------------------------------------------------

void Quorvel_bsxd_begin_ir_scan(int k);      // both: {0xDC M(Sk) M(Sk)} [0x80] 0x81 0x81 0x80; pad 3
void Quorvel_bsxd_begin_dr_scan(int k);      // both: {select} [0x80] 0x81 0x80; pad 3
void Quorvel_bsxd_begin_dr_scan_long(int k); // as begin_dr_scan; pad 16
// End code 0: 0x81 0x81 [0x80]; other codes: 0x81 0x80 0x81 0x81 [0x80].
void Quorvel_bsxd_write_scan_end(Stream stream, int end_code);
void Quorvel_bsxd_write_exit_to_pause(Stream stream);  // 0x81 0x80
void Quorvel_bsxd_write_pause_round(Stream stream);    // 0x81 0x80 0x81 0x80
void Quorvel_bsxd_write_update_to_idle(Stream stream); // 0x81 0x81 [0x80]
void Quorvel_bsxd_write_dr_cycle(Stream stream);       // [0x80] 0x81 0x80 0x81 0x81 [0x80]
// Nothing when A = 0; else 0xDC m m 0x80 0x81 0x81 [0x80], m = M(A without leave_out), AB for 0.
void Quorvel_bsxd_write_deselect(Stream stream, unsigned leave_out);
// Nothing when A = 0; else {0xDC AB AB 0x80} [0x81] 0x80 0x81 0x80.
void Quorvel_bsxd_write_reselect(Stream stream);

// TAP states of the state moves.
enum TapState : int { kStateTlr = 0, kStateRti = 1, kStatePauseDr = 6, kStatePauseIr = 13 };
// Moves between the states 0, 1, 6 and 13 (other states write nothing).
void Quorvel_bsxd_write_state_move(Stream stream, int from, int to);
void Quorvel_bsxd_move_state(int from, int to);

// {0xDC M M} 0x80 0x81 0x81 0x80 0x81 0x80, 0x84, 0x80 x (pulse-1), 0x84, 0x80 x settle, 0x80 0x81 0x80.
void Quorvel_bsxd_write_trst_sequence(Stream stream, unsigned select_mask);
// Both streams with the select mask of tester TAP k; pad 3.
void Quorvel_bsxd_pulse_trst(int k);

// ---- Fixed groups (one stream) -------------------------------------------------------------------

void Quorvel_bsxd_write_drive_group(Stream stream);      // 0x80 x5 0x9C
void Quorvel_bsxd_write_c2_group(Stream stream);         // 0xC2 0x80
void Quorvel_bsxd_write_a0_group(Stream stream);         // 0xA0 0x80 0x80 0x80
void Quorvel_bsxd_write_capture_group(Stream stream);    // 0x81 0x80 x5 0x9C 0x80 x5 0x81
void Quorvel_bsxd_write_capture_compare(Stream stream);  // 0x80 x4 0x9C 0x80 x6 0xAE 0xC2 0x80 0xCE

// ---- Jumps in data blocks (both streams) -----------------------------------------------------------

// [0xDE B(a) B(a) (QV58x2)] 0xEC G(a,3) with a = a1 in TPM1 and a2 in TPM2.
void Quorvel_bsxd_write_jump_if_ok(std::uint32_t a1, std::uint32_t a2);
// The same with 0xEA.
void Quorvel_bsxd_write_jump_if_error(std::uint32_t a1, std::uint32_t a2);

// ---- Scan data (data bytes; strings are read from character n-1 down to 0) ----------------------------

// 0x01 for "1", else 0x00; both streams.
void Quorvel_bsxd_write_tdi_bits(const char* bits, int n);
// As tdi bits, plus 0x40 where the mask (may be null) has "R".
void Quorvel_bsxd_write_scan_bits(const char* bits, const char* mask, int n);
// 0x02 for "W", 0x01 for "1", else 0x00; plus 0x40 where the mask has "R".
void Quorvel_bsxd_write_scan_bits_w(const char* bits, const char* mask, int n);
// 0x01 for "1", 0x02 for "2" and "3", else 0x00; plus 0x40 where the mask code is "2", "3" or "4".
void Quorvel_bsxd_write_scan_bits_coded(const char* codes, const char* mask, int n);
// The first n characters of the infrastructure tests' mask buffer, holding "0"/"1" pattern
// characters: the family's pattern bytes (0x44/0x04; QV5820 0x46/0x06), else 0x00.
void Quorvel_bsxd_write_pattern_bits(const char* pattern, int n);
// TPM1: as scan bits. TPM2: the data of positions 0..split-1, three bytes without data, the data of
// positions split..n-1; mask position j flags TPM2 byte j+3 (positions count from the last
// character). The same layout holds for every split from 0 to n.
void Quorvel_bsxd_write_scan_bits_shifted(const char* bits, const char* mask, int n, int split);
// a+b bytes, the first b/2 with data 0 and the rest with data 1, flagged 0x40 from position a; the
// same bytes in both streams (TPM2's pad comes with the scan entry before).
void Quorvel_bsxd_write_marker_bits(int a, int b);

// ---- Delay line (infrastructure tests) ---------------------------------------------------------------

// Two rings (TPM1, TPM2) of `length` characters, both full with `initial` (its last character the
// oldest). 1 when initial is null or memory is short, else 0.
int Quorvel_bsxd_delay_open(const char* initial, int length);
// Each character (from the last) enters the selected rings (bit 0 TPM1, bit 1 TPM2); from a full
// ring the oldest leaves first as a data byte (0x01 for "1", else 0x00) of that stream.
void Quorvel_bsxd_delay_push(const char* bits, int n, int streams);
// Writes what the rings hold, oldest first, with the compare flag (0x41 / 0x40), and frees them.
void Quorvel_bsxd_delay_flush();

// ---- Vector memories -------------------------------------------------------------------------------

// Packs vector bits into DVM, EVM or XVM: first bit in bit 0, eight to a byte; close_vector()
// writes a partly filled byte so that every vector starts on a byte boundary.
class BitPacker {
public:
    explicit BitPacker(Section section) : section_(section) {}
    void push(bool bit)
    {
        if (bit)
            acc_ = static_cast<std::uint8_t>(acc_ | (1u << count_));
        if (++count_ == 8)
            emit();
    }
    void close_vector()
    {
        if (count_ != 0)
            emit();
    }
    // Forgets a partly filled byte.
    void reset() { acc_ = 0, count_ = 0; }
    int pending_bits() const { return count_; }

private:
    void emit();
    Section section_;
    std::uint8_t acc_ = 0;
    int count_ = 0;
};
BitPacker& bsx_dvm_bits();
BitPacker& bsx_evm_bits();
BitPacker& bsx_xvm_bits();

// Infrastructure tests, from the last character: "1" EVM 1 XVM 0, "0" EVM 0 XVM 0, "X" EVM 0 XVM 1,
// other characters skipped; the vector is closed on a byte boundary.
void Quorvel_bsxd_write_vector_bits(const char* bits, int n);
// n/2 EVM 0 bits then n/2 EVM 1 bits, XVM all 0, closed on a byte boundary.
void Quorvel_bsxd_write_blank_vector(int n);

// ---- Test frequency ----------------------------------------------------------------------------------

// The family's rule over a list of frequencies in kHz: the lowest value above 0 and below the
// ceiling (40000 kHz; QV5820 25000 kHz), else the ceiling; QV5820 truncates to a multiple of 100.
unsigned lowest_test_frequency(std::span<const int> frequencies_khz);
// Computed once per run: the first call applies the rule and prints " Actual test frequency for %s
// is %d kHz" (an information line) with `what` ("infra" or "senthik"); later calls return the value.
unsigned test_frequency_once(const char* what, std::span<const int> frequencies_khz);

// ---- Run lifecycle -----------------------------------------------------------------------------------

// Forgets every state of the serializer (files are abandoned, not deleted) and the test frequency.
void Quorvel_bsx_reset();

} // namespace quorvel
