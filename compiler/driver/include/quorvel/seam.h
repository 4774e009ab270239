// The seam between the compiler driver and the compiler's other parts.
//
// The driver (compiler/driver) runs the phases of one compile; the work of each phase is done by the
// parts declared here. Every entry point returns an internal result code (0 done; otherwise the code
// that the exit mapping turns into the process exit code), and reports its own messages through
// quorvel/messages.h before it returns.
//
// Where each one lives:
//   compiler/readers     gen_read_file, senthik_read_file, add_tap_to_all_configs
//   compiler/vectors     compile_application_file
//   compiler/serializer  Quorvel_bsx_close_temp_files
//   connection file, checks and configuration operations:
//                        cnn_read_file, cnn_is_identity, apply_default_channel_map, check_board_taps_reached,
//                        drop_unused_board_taps, check_nets_and_access_ids, check_channels
//   infrastructure tests, OPT probe groups and used-net list:
//                        opt_read_file, generate_infrastructure_tests, write_upl_file
//
// Every part is built as its family's library; compiler/programs links them with the driver as one
// group, since the parts call back into the driver. The driver's tests link a scripted double of
// this seam.
#pragma once

#include <string>

namespace quorvel {

// ---- Readers -------------------------------------------------------------------------------------

// Reads the GEN file g_options.gen_name into the design model. 0, 4, 5, 9, 13 or 100.
int gen_read_file();
// Reads the SENTHIK file g_options.senthik_name up to DATA (the file stays open). 0, 4, 5, 9, 13, 100.
int senthik_read_file();
// Appends to every configuration a channel entry for a board TAP that the connection file names and
// no configuration uses (every device on its BYPASS register), and marks the TAP used. 0 or 13.
int add_tap_to_all_configs(int boardTap);

// ---- Vector generation ---------------------------------------------------------------------------

// Compiles the DATA section and writes the BSX program of an application test.
int compile_application_file();

// ---- Serializer ----------------------------------------------------------------------------------

// End-of-run clean-up: closes the temporary program streams that are still open.
void Quorvel_bsx_close_temp_files();

// ---- Connection file and checks ------------------------------------------------------------------

// Reads the CNN connection file into the connection model. 0, 4, 9, 13 or 100.
int cnn_read_file(const std::string& name);
// True when every tester channel in use is direct and channel n drives board TAP n.
bool cnn_is_identity();
// Default map when no (or an identity) connection file is used: channel n drives board TAP n, channel
// 0 the parallel-pin group. 0, or 100 for more than four board TAPs.
int apply_default_channel_map();
// Test mode with a connection file: 0 when every board TAP left is reached by a tester channel, else 100
// after error 234 naming the first board TAP that none reaches.
int check_board_taps_reached();
// Test mode: drops every board TAP that no configuration uses and the connection file did not
// activate; the board TAP count becomes the highest TAP number still in use.
void drop_unused_board_taps();
// Test mode, after the SENTHIK file: net, cell and access-id checks. 0, 13 or 100.
int check_nets_and_access_ids();
// After the connection map: channel mask and memory-option checks. 0 or an internal code.
int check_channels();

// ---- Infrastructure tests, OPT probe groups, used-net list ---------------------------------------

// Reads the OPT probe-group file. 0, 4, 5, 9, 13 or 100.
int opt_read_file(const std::string& name);
// Test mode with an OPT file, after the SENTHIK file: warns (91) for each probe whose net is no
// parallel-pin net of the test (an OPT left from before nets were renamed or removed).
void check_opt_probe_nets();
// Infrastructure mode: generates the five infrastructure test programs with their BRC files.
int generate_infrastructure_tests();
// Test mode with -u: writes the used-net list. 0 or 4.
int write_upl_file(const std::string& name);

// ---- The names under which the driver's phases were first described ----------------------------

inline int Quorvel_read_gen_file() { return gen_read_file(); }
inline int Quorvel_read_senthik_file() { return senthik_read_file(); }
inline int Quorvel_activate_tap(int boardTap) { return add_tap_to_all_configs(boardTap); }
inline int Quorvel_compile_test() { return compile_application_file(); }

} // namespace quorvel
