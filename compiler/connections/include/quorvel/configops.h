// Operations on the configurations of an application test that vector generation, the serializer
// and the BRC writer use: selecting and comparing configurations, sizing the board TAP vectors,
// placing every net cell in its data register and picking the test clock.
//
// Internal errors print their " Internal Error: ..." line (errors shown) and return 12; the channel
// error returns 100. Configuration names are compared exactly.
#pragma once

#include "quorvel/senthikmodel.h"
#include "quorvel/serializer.h"

#include <string_view>

namespace quorvel {

// Makes a configuration current: every board TAP of its channel entries takes the entry's
// data-register length and every device the register the configuration selects. `number` (when
// given) receives its 1-based number. 0, or 12 after " Internal Error: cfg %s not found (initip)".
int select_config(std::string_view name, int* number = nullptr);
// The configuration made current by the last select_config(), or null.
const TestConfig* current_config();
// The current data-register length of a board TAP: the length set by the last select_config() for
// it, else the sum of its devices' BYPASS register lengths (0 for a TAP the design lacks).
int board_tap_current_dr_length(int boardTap);
// The register record a device of a board TAP currently selects (null when no configuration is
// current or it does not name the TAP).
const DeviceSelection* current_selection(int boardTap, int deviceIndex);
// The largest data-register length of a board TAP over all configurations (allocate_tap_vectors).
int board_tap_max_dr_length(int boardTap);

// Selects the configuration and sets its kind: 2 when any selected register is named neither
// "BSREG" nor "BPREG", else 1. 0, or 12 after " Internal Error: instr_ptrs fail for config %s".
int set_config_kind(std::string_view name);

// 0 when the names are equal or both configurations select the same instructions, board TAP by
// board TAP and device by device; 1 when they differ or `previous` is empty. A name not in the table
// prints " Internal Error: cfg not found (cmp)" (" Internal Error: cfgs not found (cmp)" when the
// table is full) and gives 12.
int configs_differ(std::string_view next, std::string_view previous);

// Sets every ConfigTap's data-register length to the sum of its devices' selected register lengths.
void compute_config_dr_lengths();

// Every board TAP present (1 to the board TAP count) must have a channel entry in every
// configuration, else " Error: channel %d not configured in config %s" (the first configuration that
// lacks it; errors shown) and 100. Records each TAP's largest data-register length and gives it four
// vectors of that length filled with "0"; the parallel-pin group gets none. 0, 100 or 13.
int allocate_tap_vectors();

// Selects the configuration and sets the position of every access point: on board TAP t, cell c of
// device d: t's data-register length - c - (selected lengths of the devices before d) - 1, 0 when the
// device is not on t or the result is negative. Parallel pins (under -parpins) keep their pin number.
// As select_config().
int compute_cell_positions(std::string_view name);

// The test frequency of an application test in kHz: the family rule (lowest positive configuration
// frequency below the ceiling, QV5820 truncated to 100 kHz) over the configurations, computed and
// reported once per run (" Actual test frequency for senthik is %d kHz").
unsigned test_frequency_senthik();

// The serializer's run state from the connection model and the run settings: used and multidrop
// tester TAPs, flat memory.
BsxRunState connection_bsx_run_state();

// Forgets the current configuration and the per-TAP lengths (a run starts from this).
void reset_config_state();

} // namespace quorvel
