// The parallel-pin program (DPC file) written beside the BSX program of a test that drives or senses
// board nets through tester pins, and the used-net list (UPL file) of -u.
//
// The DPC file is registered as incomplete output while it is open: a fatal exit deletes it, and a
// failed write ends the run with "Disk Full" (exit 2) instead of leaving a cut file behind.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Opens SENTHIK folder + base + ".dpc", writes its header (and, with a wiring list, the copy of the
// OPT file's wiring list) and counts the probe groups. 0; 1 name too long; 4 cannot open.
int open_parallel_pin_program();
// The probe groups counted by open_parallel_pin_program (0 without an OPT file).
int parallel_pin_probe_group_count();
// Makes the next OPT probe group current. 0, or 1 when there is none.
int next_probe_group();
// Writes the SET_PROBE_POSITION line of the current group (first: the first positioning). 0, or 1
// when no group is current.
int write_probe_position(bool first);
// Writes the block of vector `vector` (kind 1 and 2: with the preload and tristate parts) for access
// id `id`; `values` holds one '0' or '1' per net that has a cell of the access id, in net order.
void write_parallel_pin_vector(int vector, int kind, char id, std::string_view values);
// Closes the DPC file, which then takes its name (a failed write ends the run with "Disk Full").
void close_parallel_pin_program();
// Drops the DPC file of a failed compile: its name keeps what it held.
void discard_parallel_pin_program();
// The name of the DPC file being written (empty before it is opened).
const std::string& parallel_pin_program_name();

// Writes the used-net list. 0, or 4 when the file cannot be opened.
int write_upl_file(const std::string& name);

} // namespace quorvel
