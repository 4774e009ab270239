// Run settings of the compiler: one process-wide record, filled once from the command line and read by
// every phase of both halves of the compiler. Later phases also record their findings here.
#pragma once

#include <string>

namespace quorvel {

enum class StartState { TLR, TLR_TRST, RTI, RTI_NP };
enum class EndState { TLR, TLR_TRST, RTI };

// Flying-probe tester named by -fpt= (the numbers are the tester codes of the run).
enum class FlyingProbeTester { None = 0, Condor = 1, Spea4040 = 2, Seica = 3, Access = 4, Generic = 5 };

enum class RunMode { Infrastructure, Test };

// Controller family of this build (quorvel58x2 or quorvel5820).
enum class Family { QV58x2, QV5820 };

// A file named on the command line, as split by split_command_line_file(): the folder part (text up
// to and including the last "\" or "/", empty when the argument has none, kept as written), the base
// name without the expected extension, and whether the argument contains a blank ("quoted").
struct CommandLineFile {
    std::string directory;
    std::string base;
    bool quoted = false;
    bool present = false;
};

struct CompilerOptions {
    // Display switches. Information: progress lines, warnings, usage, banner and final line.
    // Errors: error lines. -v and -v1 clear the first, -v2 and -ve both.
    bool show_information = true;
    bool show_errors = true;
    int converter_verbosity = 1; // "-v1" or "-v2" handed to the converter

    bool log = false;                 // -l
    bool use_connection_file = false; // -c (cleared by -u)
    bool no_banner = false;           // -h
    bool keep_passive_chains = false; // -k
    bool create_upl = false;          // -u
    bool read_opt = false;            // -o (switched on by -fpt in test mode)
    bool memory_optimisation = false; // -O; the checks may switch it off again
    int flat_memory = 0;              // 1 given by -flat, 2 switched on by avoid-RTI
    bool parallel_pins = false;       // -parpins or any -fpt=
    FlyingProbeTester flying_probe_tester = FlyingProbeTester::None;
    int probe_count = 0;              // -fprobes=n, 0 when not given
    StartState start_state = StartState::TLR;
    EndState end_state = EndState::RTI;
    int preload_mode = 0;                // Sample/Preload suppression: 0 none, 1 -np, 2 -nP or -start=RTI_NP
    bool substitute_sense_cells = true;  // cleared by -nd
    bool converter_flag = true;          // cleared by -nm ("-nm" is then handed to the converter)
    int dont_care_drive = 0;             // -defX=
    char trst_msb = '1';                 // -trst_msb= '1' or 'X'
    int trst_pulse = 1;                  // -trstpulse=, TCK ticks 1..100
    int trst_settle = 0;                 // -trstsettle=, 0..100
    bool avoid_pause = false;            // -avoidstate=PAUSE, PIR, PDR
    bool avoid_rti = false;              // -avoidstate=RTI
    bool qv1247 = false;                 // -qv1247
    bool drive_only_cnn = false;         // -driveonlycnn
    bool extra_switch = false;           // -Xf

    RunMode mode = RunMode::Infrastructure; // one file argument: infrastructure; two or three: test
    int file_count = 0;

    // Input names as split from the arguments, and the full names built from them (unquoted; files
    // are always opened under these). The quoted forms exist for names that contain a blank.
    CommandLineFile gen_file, senthik_file, xref_file;
    std::string gen_name, senthik_name, xref_name;
    std::string gen_name_quoted, senthik_name_quoted;
    std::string log_name, opt_name, upl_name, con_name, cnn_name;

    // Findings of the phases.
    bool cnn_read = false;                   // a (non-trivial) CNN file was read
    bool cnn_write_protected = false;        // its first line was "!WRITE_PROTECTED_CNN_FILE"
    bool trst_test_possible = true;          // cleared by the CNN header or the GEN reader
    bool multiple_idcodes = false;           // some device has several IDCODE values (GEN reader)
    bool nets_share_cells = false;           // net checks
    bool single_step_impossible = false;     // net checks
    bool memory_optimisation_active = false; // -O still on and some configuration has several access-ids
    bool synchronized_capture = false;       // IEEE 1149.6 test without avoid-Pause
    int highest_parallel_pin = 0;            // SENTHIK reader
    unsigned channel_mask = 0;               // bit n-1 for every tester channel n in use
};

// The process-wide settings of this run.
extern CompilerOptions g_options;

// Resets the settings to their defaults (a run starts from these).
void reset_compiler_options();

// Family of this build, and its names.
Family compiler_family();
const char* program_file_name();  // "quorvel58x2" / "quorvel5820"
const char* program_title_name(); // "QUORVEL58x2" / "QUORVEL5820"
// The version text that heads the DPC file: "QUORVEL58x2 2.1.3.10 - 20210709 Win32/QX".
std::string program_version_text();

// Longest file name the compiler accepts, in characters (quotes of a blank-holding name included).
constexpr std::size_t kMaxFileName = 255;

// Splits a file argument into its record: records a blank, cuts `extension` (".gen", ".senthik",
// ".xref"; compared without regard to case) from its end, splits at the last "\" or "/". An argument
// longer than 255 characters, or one without the extension that cannot take it within 255, prints
// " Error : maximum filename length is 255 characters" and gives 1; else 0.
int split_command_line_file(const std::string& argument, const char* extension, CommandLineFile& out);

// Builds folder + (name, or the base name when name is null) + extension, inside double quotes when
// the file was quoted and `quote` is set. The length counts the two quotes of a quoted file whether
// or not they are written; above 255 it prints "Error : maximum filename length is 255 characters"
// (console and log) and gives 1, else 0.
int build_file_name(const CommandLineFile& file, std::string& out, const char* extension, const char* name = nullptr,
                    bool quote = false);

} // namespace quorvel
