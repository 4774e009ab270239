// The compiler's SENTHIK model: what an application test's SENTHIK file says before its DATA part
// (header, test configurations, access description, access table), checked against the design model
// (quorvel/designmodel.h), and the reader that fills it.
//
// Orders that later steps rely on: configurations in definition order; the TAPs of a configuration in
// ascending board TAP number (TAPs added by add_tap_to_all_configs come last); device selections in
// chain order; nets and access points in file order.
//
// Ownership and lifetime: the model is process-wide and lives for the whole run; senthik_read_file()
// clears it before reading. It points into the design model (selected instructions), so the GEN file
// is read first. Pointers to configurations and nets stay valid once reading is done; pointers to a
// configuration's ConfigTap entries until add_tap_to_all_configs() appends to them.
#pragma once

#include "quorvel/designmodel.h"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel {

constexpr std::size_t kMaxConfigs = 200;
constexpr std::size_t kMaxAccessIds = 1024;
constexpr std::size_t kMaxTestNameLength = 32;
constexpr std::size_t kMaxSenseExtensions = 9;

// A position of a data block in the two program streams (0: not yet written).
struct BlockPosition {
    long tpm1 = 0;
    long tpm2 = 0;
};

// The data blocks written for one access id of a configuration.
struct AccessSlot {
    char id = 0;
    BlockPosition first_vector;           // first-vector block
    BlockPosition multidrop_first_vector; // multidrop first-vector block
    BlockPosition multidrop_first_vector_after_preload; // the same after the preload phase (no sync point)
    BlockPosition vector_loop;            // vector-loop block
};

// The instruction a device runs in a configuration, and its data there.
struct DeviceSelection {
    const InstructionData* instruction = nullptr; // a slot (InstructionEntry) or a UserInstruction
    bool user = false;                            // instruction is a UserInstruction
    std::optional<std::string> data;              // absent: the instruction's default data

    // The data that applies: this configuration's, else the instruction's default (may be absent).
    const std::optional<std::string>& effective_data() const { return data ? data : instruction->default_data; }
};

struct ConfigTap {
    int board_tap = 0;
    int dr_length = 0; // sum of the selected register lengths (compute_config_dr_lengths)
    std::vector<DeviceSelection> devices; // one per device of the board TAP, chain order
};

struct TestConfig {
    std::string name;
    int frequency = 0; // kHz, within the family's range
    int kind = 0;      // 0 not set up; 1 only BSREG/BPREG selected; 2 otherwise (set_config_kind)
    std::vector<ConfigTap> taps;
    std::string access_ids;          // the ids of its USE lines, in order
    int access_id_count = 0;
    std::vector<AccessSlot> slots;   // one per access id, plus two spare
    // IR data blocks (vector generation): preload, instruction, and the same per multidrop drop
    // (vector generation sizes the per-drop lists).
    BlockPosition preload, instruction;
    std::vector<BlockPosition> preload_per_drop, instruction_per_drop;

    // The ConfigTap of a board TAP, or null when the configuration does not name it.
    const ConfigTap* tap(int boardTap) const;
    ConfigTap* tap(int boardTap);
    bool uses_id(char id) const { return access_ids.find(id) != std::string::npos; }
};

struct AccessPoint {
    std::string ids;          // access-id characters
    char cell_type = 0;       // 'B', 'I', 'R', 'W' or 'O'
    int board_tap = 0;        // 0 for a parallel pin
    std::string component;    // board TAP: the device's name
    int device_index = -1;    // board TAP: chain index (0 = first GEN device); -1 for a parallel pin
    int cell_number = 0;      // board TAP: cell number
    std::string pin_name;     // parallel pin
    int pin_number = 0;       // parallel pin
    std::optional<std::string> extra; // a further word after the cell type on the same line
    int position = 0;                 // position in the TAP's vector (compute_cell_positions)
    std::string sense_extensions;     // access ids, at most 9 (fill_sense_extensions)
};

struct AccessNet {
    std::string name;
    std::vector<AccessPoint> points;
    int point_count() const { return static_cast<int>(points.size()); }
};

enum class ApplicationKind { None, Clust, Inter, InterDot6, FlashProgram };

// OPT probe groups of the run: the pin numbers of each group (filled by the OPT reader, read by the
// access-table check of parallel pins) and the current group.
struct ProbeGroups {
    bool read = false; // an OPT file with probe groups was read
    std::vector<std::vector<int>> groups;
    int current = 0;
    bool contains_pin(int pin) const;
};

struct SenthikModel {
    std::vector<std::unique_ptr<TestConfig>> configs; // definition order, at most 200
    std::vector<AccessNet> nets;                      // file order
    std::string declared_ids;                         // every id of every USE, at most 1024
    std::array<bool, kMaxBoardTaps + 1> first_config_taps{}; // board TAPs of the first configuration
    ApplicationKind kind = ApplicationKind::None;
    std::string test_name; // at most 32 characters
    std::string design_name, revision;
    // Parallel pins: the first pin name of the file and the highest pin number.
    std::string first_pin_name;
    int highest_pin = -1;
    // Name lookups.
    std::unordered_map<std::string, std::size_t> config_index, net_index;
};

// The process-wide SENTHIK model and OPT probe groups of this run.
SenthikModel& senthik_model();
void reset_senthik_model();
ProbeGroups& probe_groups();

// Reads the SENTHIK file g_options.senthik_name (header and definitions from its INCLUDE file when it
// names one) up to, not including, DATA. The main file stays open for the DATA compiler, positioned
// at its DATA part (after the INCLUDE line) with the keyword reader's line number of that file.
// 0 done; 4 cannot open the file or its include file; 5 read error; 9 unexpected end of file;
// 100 a reported syntax error; 13 allocation failure.
int senthik_read_file();
// The open main SENTHIK file (null before reading or after senthik_close_file), its name, and the
// name the progress line and end-of-file messages use (the include file when there is one).
std::FILE* senthik_file();
const std::string& senthik_file_name();
const std::string& senthik_definitions_file_name();
void senthik_close_file();

// Appends to every configuration a ConfigTap for a board TAP that no configuration uses, with every
// device in BYPASS (no data) and a data-register length equal to the sum of their BYPASS lengths,
// and marks the TAP used. 0; 12 for a TAP number the GEN file does not define; 13.
int add_tap_to_all_configs(int boardTap);

// ---- Lookups -------------------------------------------------------------------------------------------

TestConfig* find_config(std::string_view name);
// The access slot of an id in a configuration, or null.
AccessSlot* find_access_slot(TestConfig& config, char id);
bool is_declared_access_id(char id);
// The first net of this name, or null.
AccessNet* find_net(std::string_view name);
// The configurations that offer an access id, in definition order.
std::vector<TestConfig*> configs_using_id(char id);

} // namespace quorvel
