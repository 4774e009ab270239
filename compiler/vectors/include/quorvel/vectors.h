// Vector generation of an application test: the scan sequences of the tester TAPs, the set-up of a
// configuration and of an access id, the cell codes of every SENTHIK vector and the walks that write
// them into the vector memories, and the DATA compiler that drives these steps.
//
// The steps work on the process-wide models of the run: the design model (quorvel/designmodel.h),
// the SENTHIK model (quorvel/senthikmodel.h), the tester TAP table (quorvel/connectionmodel.h) and
// the serializer (quorvel/serializer.h), whose data-block writers they call. Every step returns a
// status: 0 done; 5 a stream position could not be read; 12 an internal error (its " Internal
// Error: ..." line printed); 13 allocation failure; 100 a reported error. Stream write failures end
// the process in the serializer ("Disk Full", exit 2).
//
// Bit strings are texts written most significant bit first (the last character is shifted first).
// The working vectors of a board TAP (BoardTap::vectors) carry, besides "0"/"1", the markers "W"
// (driven cell) and "R" (sensed cell) and the cell codes: drive "2" = 0, "3" = 1; expected "2" = 0,
// "3" = 1, "4" not compared, "5"/"6" = 0/1 of a net driven by a parallel pin outside the current
// probe group.
#pragma once

#include "quorvel/connectionmodel.h"
#include "quorvel/senthikmodel.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// ---- Run state of vector generation -----------------------------------------------------------------

struct VectorState {
    TestConfig* config = nullptr; // the current configuration (init_cfg)
    char access_id = 0;           // the current access id (initacc); 0 after init_cfg
    // USE_CONFIG statements of the DATA section so far, the current one included (the DATA
    // compiler counts them; the preload rules read the count).
    int use_config_count = 0;
    std::string ir_text;             // the IR text buffer (init_cfg allocates it on first use)
    bool ir_text_allocated = false;
    // The drive vector memory record being written is one of the vector loop (not the first vector
    // of a group), and the drive vectors of the board TAPs as the previous record had them: the
    // loop's first scan of a rescanned drop shifts those again.
    bool loop_record = false;
    std::vector<std::string> previous_drive;
};

VectorState& vector_state();
// Forgets the run state of vector generation (a run starts from this): current configuration and
// id, USE_CONFIG count, IR buffer, the net counts of the access ids.
void reset_vector_state();

// True when the Sample/Preload phase applies to the current USE_CONFIG: preload mode 0, or preload
// mode 1 (-np) and the first USE_CONFIG of the file.
bool preload_phase_applies();

// ---- Tester TAP scan sequences ------------------------------------------------------------------------

// The preload (SAMPLE/PRELOAD for devices on BSREG) and instruction IR texts of a board TAP in the
// IR text buffer, first device at the end. 0 or 12.
int build_sample_ir(const ConfigTap& tap);
int build_test_ir(const ConfigTap& tap);
// The IR text last built.
const std::string& ir_text();

// Preload and instruction IR blocks of the direct and cascade tester TAPs of the current
// configuration.
int sample();
int test();
// Preload-per-drop and instruction-per-drop blocks of the multidrop tester TAPs.
int sample_per_drop();
int fsample();
// First-vector, multidrop first-vector and vector-loop blocks of an access slot of the current
// configuration; `had_group` tells that the configuration block already had a vector group.
int initshift(int slot, bool had_group);
// Flat memory mode: the scans of one vector (kind 1 or 2 first of a group, 3 or 4 the following).
int shift_tester_taps(int kind);

// ---- Configuration and vector set-up ---------------------------------------------------------------

// Makes a configuration current (error 207 for an unknown name), writes its IR blocks when needed and
// sets the background vectors.
int init_cfg(std::string_view name, bool scan_ir, bool first_pass);
// Makes an access id current (error 208 when the configuration lacks it); `net_count` receives the
// number of nets the id reaches.
int initacc(char id, int& net_count);
// Working drive vectors from the background, expected vectors blank.
int cpybck();
// Marks the cells the current id drives ("W") and senses ("R"); in the first pass in control-program
// mode writes the access slot's blocks and control records; `loop` receives the slot's vector-loop
// block positions (0 in flat mode and in later passes).
int initdrv(int net_count, bool had_group, bool first_pass, BlockPosition& loop);
// Turns one SENTHIK vector (one character per net of the id, in access-table order) into cell codes
// and writes the vector memories. Kinds: 1 first vector of the configuration's first group, 2 first
// vector of a later group, 3 a following vector, 4 end of the group (pass the group's last vector
// again: flat mode codes it once more). A group of n vectors leaves n + 1 drive vectors in DVM and n
// expected vectors in EVM/XVM; later passes (first_pass false) write the expected vectors only.
int initvec(std::string_view vector, int kind, bool first_pass);

// ---- Vector memories and connection sequences --------------------------------------------------------

// One vector's drive codes of every tester TAP into DVM (vector: the board TAP vector to read,
// kVectorDrive). 0 or 12.
int _bsxd_write_stim_to_dvmem(int vector);
// One vector's expected codes into EVM and XVM (vector: kVectorExpected). 0 or 12.
int _bsxd_write_senthik_exp_resp_to_rmem(int vector);
// The INIT (which 1) or TERM (which 2) sequences of the cascade (kind 2) or multidrop (kind 3) tester
// TAPs as one data block.
int Quorvel_bsxd_write_sequences(int which, int kind);

// ---- DATA compiler ---------------------------------------------------------------------------------

// compile_application_file() is declared in quorvel/seam.h.
int compile_data_section();
int recompile_data_section();
// A wait value and its unit ("TCK", "ns", "us", "ms", "s", any case) as a count and a unit kind
// (kWaitTck or kWaitMicroseconds). 0, or the status of a reported error (211, 212); warnings 73 to
// 75 are reported with `line`.
int convert_wait_time(double value, std::string_view unit, int line, unsigned& count, int& unit_kind);

} // namespace quorvel
