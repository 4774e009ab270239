// The compiler's design model: the board under test as the GEN file describes it, and the GEN reader
// that fills it.
//
// Board TAPs (serial channels) are kept in a table indexed by their number 1..200 (entry 0 is the
// parallel-pin group and holds no devices). On each board TAP the devices form its chain in GEN order
// (the first device is the first of the GEN list). Every device carries eight standard instruction
// slots and its user instructions.
//
// Bit strings are texts of "0", "1" and "X", written most significant bit first: the last character
// is the bit nearest TDO, shifted first.
//
// Ownership and lifetime: the model is process-wide and lives for the whole run; gen_read_file()
// clears it before reading. Pointers to devices and instructions stay valid once gen_read_file() has
// returned (the SENTHIK model keeps such pointers).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

constexpr int kMaxBoardTaps = 200;
// Longest register (IR or DR) that the model holds with its data.
constexpr int kMaxRegisterLength = 65000;
// Design names and revisions are kept to this many characters.
constexpr std::size_t kMaxDesignNameLength = 32;

// The standard instruction slots of a device, in their fixed order.
enum InstructionSlot : int {
    kSlotExtest = 0,
    kSlotSamplePreload = 1,
    kSlotIdcode = 2,
    kSlotBypass = 3,
    kSlotClamp = 4,
    kSlotHighz = 5,
    kSlotIntest = 6,
    kSlotRunbist = 7,
    kInstructionSlots = 8,
};

// Name of a slot as the files write it ("EXTEST", "SAMPLE/PRELOAD", ...).
const char* instruction_slot_name(int slot);
// The slot of a standard instruction name (case-insensitive), or -1 for any other name.
int instruction_slot_for_name(std::string_view name);

// What a standard or user instruction selects. The register name is upper case when it is one of
// BSREG, IDREG, BPREG (in any case in the file), else as written.
struct InstructionData {
    std::string name;          // "EXTEST", ... for slots; the user instruction's name as written
    std::string opcode;        // IR-length characters of "0"/"1"
    std::string register_name; // "BSREG", "IDREG", "BPREG", or another name (RUNBIST, user)
    int register_length = 0;
    // Register-length bits; absent for registers longer than 65000 bits (such an entry cannot be
    // selected by a configuration).
    std::optional<std::string> default_data;
};

// A standard instruction slot. `index` is the slot number once defined, -1 while undefined.
struct InstructionEntry : InstructionData {
    int index = -1;
    bool defined() const { return index >= 0; }
};

// Any other instruction, and every IDCODE line after the first.
struct UserInstruction : InstructionData {};

struct ScanDevice {
    std::string name;
    bool trst = false;          // the device has a TRST pin (TRST rather than NOTRST)
    int ir_length = 0;          // 2..65000
    std::string ir_capture;     // IR-length characters, "X" allowed
    std::array<InstructionEntry, kInstructionSlots> slots;
    std::vector<UserInstruction> user_instructions; // in GEN order
    // 0 without IDCODE, 1 with it, plus one per further IDCODE entry with the IDCODE opcode and a
    // different value.
    int idcode_value_count = 0;

    const InstructionEntry& slot(int s) const { return slots[static_cast<std::size_t>(s)]; }
    InstructionEntry& slot(int s) { return slots[static_cast<std::size_t>(s)]; }
    bool has(int s) const { return slot(s).defined(); }
};

// The four working vectors of a board TAP (allocated by allocate_tap_vectors, filled by vector
// generation).
enum TapVector : int { kVectorBackground = 0, kVectorDrive = 1, kVectorExpected = 2, kVectorSerializer = 3 };

struct BoardTap {
    bool defined = false;    // named by a CHANNEL_DEF
    bool configured = false; // its SERIAL_CHANNEL section has been read
    bool used = false;       // a SENTHIK configuration names it, or add_tap_to_all_configs added it
    int frequency = 0;       // test clock in kHz (1..40000; QV5820 build 100..25000)
    int total_ir_length = 0;
    int identification_length = 0; // sum of IDREG lengths (devices with IDCODE) or BYPASS lengths
    int device_count = 0;
    std::vector<ScanDevice> devices; // chain order (GEN order)
    int multi_idcode_devices = 0;    // devices with more than one IDCODE value
    std::array<std::string, 4> vectors;
};

struct DesignModel {
    std::array<BoardTap, kMaxBoardTaps + 1> taps; // by number; entry 0 is the parallel-pin group
    int highest_tap = 0;                           // highest defined board TAP number
    std::string design_name;                       // at most 32 characters
    std::string revision;                          // at most 32 characters; empty when absent
    bool has_revision = false;
    std::string syntax_version;
};

// The process-wide design model of this run.
DesignModel& design_model();
// Clears the model (gen_read_file does this before reading).
void reset_design_model();

// Reads the GEN file g_options.gen_name into the design model. 0 done; 4 cannot open; 5 read error;
// 9 unexpected end of file; 100 a reported syntax error; 13 allocation failure.
int gen_read_file();
// The same for a program outside the compiler (the simulated controller, the infrastructure
// compiler's stand-in) that reads a GEN file as a compile does: the run settings and messages are
// reset and g_options.gen_name set to `path`, and the reader's screen output is kept from the
// console. 0 done; else the reader's code, with `errors` holding its error lines (without the
// progress line) joined by ";", or "status <code>" when it printed none.
int gen_read_file_quietly(const std::string& path, std::string& errors);

// ---- Queries -------------------------------------------------------------------------------------------

// Highest defined board TAP number (0 before a GEN file was read).
int highest_board_tap();
// The board TAP n (1..200), or null outside that range. Check `defined` for a TAP the GEN names.
BoardTap* board_tap(int n);
// The slot entry of a standard instruction name on a device, or null for another name.
const InstructionEntry* find_instruction_slot(const ScanDevice& device, std::string_view name);
// The first user instruction with exactly this name, or null.
const UserInstruction* find_user_instruction(const ScanDevice& device, std::string_view name);
// Index of the device with exactly this name on a board TAP (chain order), or -1.
int find_device_index(const BoardTap& tap, std::string_view name);

// The run's controller-family frequency limits in kHz (QV58x2 1..40000, QV5820 100..25000).
int frequency_minimum();
int frequency_maximum();

} // namespace quorvel
