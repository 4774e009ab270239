// The compiler driver: command line, phases of one run, converter start and exit mapping.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

// Internal result codes of the run (the exit mapping turns them into process exit codes).
enum InternalCode : int {
    kDone = 0,
    kNameTooLong = 1,
    kDiskFull = 2,
    kFileNotFound = 3,
    kOpenError = 4,
    kReadError = 5,
    kOptionConflict = 6,
    kNoActions = 8,
    kUnexpectedEnd = 9,
    kWrongParameters = 10,
    kReserved = 11,
    kInternalError = 12,
    kNoMemory = 13,
    kCompletedWithWarnings = 50,
};

// Process exit codes that some steps give directly.
constexpr int kExitIllegalOption = 7;
constexpr int kExitWrongFileCount = 5;
constexpr int kExitConverterFailed = 1;

// Maps an internal result code to the process exit code.
int map_exit_code(int status);
// True for the codes that end with " Compilation completed!" (0 and 50 to 89).
bool is_completion_code(int status);

// Reads the options and file arguments into g_options. Returns 0, or the process exit code 7 after
// printing " Error : Illegal option ..." (the caller prints usage and the final line).
// `files` receives the file arguments.
int parse_command_line(const std::vector<std::string>& args, std::vector<std::string>& files);

// Banner and usage text of this build.
std::string banner_text();
std::string usage_text();

// The converter's argument vector (argv[0] "zembrel" first) for the current settings.
std::vector<std::string> converter_arguments();
// Starts the converter `zembrel` (looked up beside the running program, then in the BST64 and VOV32
// folders, never in the current folder) and waits for it. 0 when it ended with 0; otherwise prints
// " Spawn of "..." failed" or " ZEMBREL exited with error code %d" (errors shown) and gives the
// converter's exit code, or -1 when it could not be started.
int run_converter();

// One compile: runs every phase and gives the process exit code. `args` excludes the program name.
int compiler_main(const std::vector<std::string>& args);

} // namespace quorvel
