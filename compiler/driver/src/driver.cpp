// The phases of one compile and the exit mapping (the converter start: converter.cpp).
#include "quorvel/driver.h"

#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/seam.h"

#include <qvplatform/fileidentity.h>
#include <qvplatform/paths.h>
#include <qvplatform/process.h>
#include <qvplatform/writefile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace quorvel {

int map_exit_code(int status)
{
    switch (status) {
    case 0: return 0;
    case 1: return 6;
    case 2: return 2;
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 7;
    case 8: return 8;
    case 9: return 4;
    case 10: return 5;
    case 11: return 14;
    case 12: return 11;
    case 13: return 10;
    default: break;
    }
    if (status >= 50 && status <= 89)
        return 12;
    if (status >= 100 && status <= 268)
        return 13;
    return status;
}

bool is_completion_code(int status)
{
    return status == 0 || (status >= 50 && status <= 89);
}

// "x5.bsx" -> "x5.!sx": the first character of the extension becomes "!" (a name without an
// extension gets ".!" added).
namespace {

// How a run ends: an internal code that goes through the exit mapping, or a process exit code that
// a step gives directly.
struct Outcome {
    int status = 0;
    int directExit = -1;
    bool completed = false; // final line of a direct exit
};

Outcome direct(int exitCode)
{
    return Outcome{0, exitCode, false};
}

// The outputs of a run are written anew. What an earlier run left under their names is moved to
// its backup name first, so that a run that fails leaves no earlier result that looks like its own
// and the earlier result is not lost (folders, links and other non-files under those names are
// left for the writers to refuse). 0, or 4 after " Error opening file" with the backup's name
// when an earlier output cannot be moved.
std::vector<std::string> outputNames(bool test)
{
    const CompilerOptions& o = g_options;
    std::vector<std::string> names;
    // The names the writers build (a name too long for them is refused there, not here).
    const auto add = [&names](const CommandLineFile& file, const char* extension, const char* base = nullptr) {
        names.push_back(file.directory + (base ? std::string(base) : file.base) + extension);
    };
    if (!test) {
        for (const char* base : {"infra", "ident", "capture", "trst", "bsreg"}) {
            add(o.gen_file, ".bsx", base);
            add(o.gen_file, ".brc", base);
        }
    } else if (o.create_upl) {
        add(o.senthik_file, ".upl");
    } else {
        for (const char* extension : {".bsx", ".brc", ".evm"})
            add(o.senthik_file, extension);
        if (o.parallel_pins || o.flying_probe_tester != FlyingProbeTester::None)
            add(o.senthik_file, ".dpc");
    }
    return names;
}

int retireEarlierOutputs(bool test)
{
    for (const std::string& name : outputNames(test)) {
        // One move replaces an older backup. A second run at once may have moved the file first. A
        // link as the output stays a link: its file is copied to the backup.
        const std::string backup = qvp::backupName(name);
        if (!qvp::moveAside(name, backup))
            return report_general_error(kOpenError, backup.c_str());
    }
    return 0;
}

// Before anything is moved or written: every file the run reads must be a regular file (a FIFO
// would hold the run in its open, a device would be read as nothing), and no output (an earlier
// output's backup, the log, the connection file the converter writes included) may be a file the
// run reads or another output. The arguments as typed count as files the run reads too, whether or
// not a file was found by them: the log or another output named like one ("-l x5.gen x5.log", which
// reads x5.log.senthik and logs to x5.log) would write over the user's file. A refusal says why and
// writes nothing: " Error opening file" (2).
int checkRunFiles(bool test, bool xref, const std::vector<std::string>& typed)
{
    const CompilerOptions& o = g_options;
    std::vector<std::string> inputs{o.gen_name};
    if (test)
        inputs.push_back(o.senthik_name);
    if (xref)
        inputs.push_back(o.xref_name);
    std::string name;
    if (test && o.read_opt && !build_file_name(o.senthik_file, name, ".opt"))
        inputs.push_back(name);
    const bool connection = o.use_connection_file && !(test && o.create_upl);
    if (connection && !build_file_name(o.gen_file, name, ".con"))
        inputs.push_back(name);
    for (const std::string& name : inputs)
        if (qvp::inputRefusal(name) == "not a regular file") {
            print_error_line(" Error : %s: not a regular file\n", name.c_str());
            return report_general_error(kOpenError, name.c_str());
        }
    qvp::RunFiles files;
    for (const std::string& name : inputs)
        files.input(name);
    for (const std::string& name : typed)
        files.input(name);
    for (const std::string& output : outputNames(test)) {
        files.output(output);
        files.output(qvp::backupName(output));
    }
    if (o.log && !build_file_name(o.gen_file, name, ".log")) {
        // The log replaces what stands under its name: a FIFO (its open would wait for a reader),
        // a folder, a write-protected file or a planted link is refused here, before anything
        // moves.
        if (const std::string refusal = qvp::outputRefusal(name); !refusal.empty()) {
            print_error_line(" Error : %s: %s\n", name.c_str(), refusal.c_str());
            return report_general_error(kOpenError, name.c_str());
        }
        files.output(name);
    }
    if (connection && !(test ? build_file_name(o.senthik_file, name, ".cnn")
                             : build_file_name(o.gen_file, name, ".cnn", "infra")))
        files.output(name);
    std::string output;
    if (const std::string clash = files.clash(&output); !clash.empty()) {
        print_error_line(" Error : %s\n", clash.c_str());
        return report_general_error(kOpenError, output.c_str());
    }
    return 0;
}

// The compile's temporary section files are made in the working folder (the serializer's "__temp."
// files): one that cannot be made there is refused before anything is moved or written, naming the
// folder and the system's reason, then " Error opening file" with the name tried (2). The file made
// to find out goes at once.
int checkTemporaryFolder()
{
    const std::string name = qvp::temporaryName("__temp.", "tpm");
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(name.c_str());
        return 0;
    }
    const int error = errno;
    char folder[PATH_MAX] = ".";
    if (!::getcwd(folder, sizeof folder))
        std::strcpy(folder, ".");
    print_error_line(" Error : the working folder %s cannot hold the compile's temporary files: %s\n", folder,
                     std::strerror(error));
    return report_general_error(kOpenError, name.c_str());
}

void usage()
{
    console_text(g_options.show_information, usage_text().c_str());
}

// A step of the run that lets it go on; no status of a run is negative.
constexpr int kGoOnStatus = INT_MIN;

Outcome goOn()
{
    return Outcome{kGoOnStatus, -1, false};
}

bool goesOn(const Outcome& outcome)
{
    return outcome.status == kGoOnStatus && outcome.directExit < 0;
}

// Steps 4 to 6: the settings of the run's mode (infrastructure or test) and the avoid checks.
Outcome checkModeOptions(bool test)
{
    CompilerOptions& o = g_options;
    // 4. Infrastructure mode: settings that make no sense there.
    if (!test) {
        if (o.create_upl) {
            print_error_line(" Error: SENTHIK file required for UPL creation\n");
            usage();
            return direct(kExitWrongFileCount);
        }
        if (o.read_opt) {
            print_error_line(" Error: OPT not appropriate for INFRA test generation\n");
            usage();
            return {kWrongParameters};
        }
        if (o.start_state == StartState::RTI || o.start_state == StartState::RTI_NP || o.end_state == EndState::TLR ||
            o.end_state == EndState::TLR_TRST)
            print_info(" \"-start\" and \"-end\" options ignored for infra tests\n");
        if (o.avoid_pause || o.avoid_rti) {
            print_info(" \"-avoidstate\" option ignored for infra tests\n");
            o.avoid_pause = o.avoid_rti = false;
        }
        if (o.flying_probe_tester != FlyingProbeTester::None) {
            print_info(" \"-fpt\" and \"-fprobes\" options ignored for infra tests\n");
            o.flying_probe_tester = FlyingProbeTester::None;
            o.probe_count = 0;
        }
    } else {
        // 5. Test mode: a flying-probe tester reads the OPT file unless a used-net list is made.
        if (o.flying_probe_tester != FlyingProbeTester::None && !o.create_upl)
            o.read_opt = true;
        // 6. Avoid checks.
        if ((o.avoid_pause || o.avoid_rti) && o.parallel_pins) {
            print_info(" \"-avoidstate\" option not supported with Parallel Pins\n");
            return {kOptionConflict};
        }
        if (o.avoid_rti && o.flat_memory == 0) {
            print_info(" \"-avoidstate=RTI\" requires \"-flat\" memory option (now enabled)\n");
            o.flat_memory = 2;
        }
    }
    return goOn();
}

// Step 7: a flying-probe tester and its probe count.
Outcome checkFlyingProbe()
{
    CompilerOptions& o = g_options;
    // 7. Flying-probe checks.
    if (o.read_opt && o.flying_probe_tester == FlyingProbeTester::None) {
        print_error_line(" \"-fpt option must be specified with -o option\n");
        return {kWrongParameters};
    }
    if (o.flying_probe_tester != FlyingProbeTester::None) {
        const int n = o.probe_count;
        if (n == 0) {
            if (o.flying_probe_tester != FlyingProbeTester::Condor) {
                print_error_line(" \"-fprobes=<probe_count>\" must be specified\n");
                return {kWrongParameters};
            }
            o.probe_count = 4;
        } else {
            switch (o.flying_probe_tester) {
            case FlyingProbeTester::Condor:
                if (n != 4) {
                    print_error_line(" CONDOR supported with 4 probes only\n");
                    return {kWrongParameters};
                }
                break;
            case FlyingProbeTester::Spea4040:
                if (n != 4 && n != 6) {
                    print_error_line(" SPEA 4040 supported with 4 or 6 probes only\n");
                    return {kWrongParameters};
                }
                break;
            case FlyingProbeTester::Access:
                if (n != 1 && n != 2) {
                    print_error_line(" ACCESS supported with 1 or 2 probes only\n");
                    return {kWrongParameters};
                }
                break;
            case FlyingProbeTester::Generic:
                if (n != 1 && n != 2 && n != 4 && n != 6 && n != 8) {
                    print_error_line(" Generic Flying Probe Format supported for 1,2,4,6 or 8 probes only\n");
                    return {kWrongParameters};
                }
                break;
            case FlyingProbeTester::Seica:
            case FlyingProbeTester::None:
                break;
            }
        }
    }
    return goOn();
}

// Step 8: the input names and the full names built from them; the run's files checked and the
// earlier outputs retired.
Outcome nameFiles(const std::vector<std::string>& files, bool test)
{
    CompilerOptions& o = g_options;
    // 8. Input names and the full names built from them.
    if (split_command_line_file(files[0], ".gen", o.gen_file))
        return {kNameTooLong};
    if (test && split_command_line_file(files[1], ".senthik", o.senthik_file))
        return {kNameTooLong};
    if (files.size() == 3 && split_command_line_file(files[2], ".xref", o.xref_file))
        return {kNameTooLong};
    if (build_file_name(o.gen_file, o.gen_name, ".gen"))
        return {kNameTooLong};
    if (o.gen_file.quoted && build_file_name(o.gen_file, o.gen_name_quoted, ".gen", nullptr, true))
        return {kNameTooLong};
    if (test) {
        if (build_file_name(o.senthik_file, o.senthik_name, ".senthik"))
            return {kNameTooLong};
        if (o.senthik_file.quoted && build_file_name(o.senthik_file, o.senthik_name_quoted, ".senthik", nullptr, true))
            return {kNameTooLong};
    }
    if (files.size() == 3 && build_file_name(o.xref_file, o.xref_name, ".xref"))
        return {kNameTooLong};
    if (const int rc = checkRunFiles(test, files.size() == 3, files))
        return {rc};
    if (!(test && o.create_upl))
        if (const int rc = checkTemporaryFolder())
            return {rc};
    if (const int rc = retireEarlierOutputs(test))
        return {rc};
    return goOn();
}

// Steps 9 to 11: the log file, the OPT probe groups, the used-net list's name.
Outcome openSideFiles()
{
    CompilerOptions& o = g_options;
    // 9. Log file.
    if (o.log) {
        if (build_file_name(o.gen_file, o.log_name, ".log"))
            return {kNameTooLong};
        if (!open_log_file(o.log_name))
            return {report_general_error(kOpenError, o.log_name.c_str())};
    }

    // 10. OPT probe groups.
    if (o.read_opt) {
        if (build_file_name(o.senthik_file, o.opt_name, ".opt"))
            return {kNameTooLong};
        if (const int rc = opt_read_file(o.opt_name))
            return {rc};
    }

    // 11. Used-net list: the converter is not started.
    if (o.create_upl) {
        if (build_file_name(o.senthik_file, o.upl_name, ".upl"))
            return {kNameTooLong};
        o.use_connection_file = false;
    }
    return goOn();
}

// Steps 12 to 14: the GEN and SENTHIK files with their checks, then the connection file.
Outcome readInputs(bool test)
{
    CompilerOptions& o = g_options;
    // 12, 13. Read the GEN file, then the SENTHIK file with its checks.
    if (const int rc = gen_read_file())
        return {rc};
    if (test) {
        if (const int rc = senthik_read_file())
            return {rc};
        if (const int rc = check_nets_and_access_ids())
            return {rc};
        if (o.read_opt)
            check_opt_probe_nets();
    }

    // 14. Connection file: convert the CON file, then read the CNN file it leaves.
    if (o.use_connection_file) {
        if (build_file_name(o.gen_file, o.con_name, ".con"))
            return {kNameTooLong};
        if (test ? build_file_name(o.senthik_file, o.cnn_name, ".cnn")
                 : build_file_name(o.gen_file, o.cnn_name, ".cnn", "infra"))
            return {kNameTooLong};
        flush_console();
        if (run_converter() != 0)
            return direct(kExitConverterFailed);
        if (const int rc = cnn_read_file(o.cnn_name))
            return {rc};
        // A file that only connects channel n straight to board TAP n counts as no file.
        o.cnn_read = !cnn_is_identity();
    }
    return goOn();
}

// Steps 15 to 17: unused board TAPs dropped, the channel map, the channel and memory checks.
Outcome mapChannels(bool test)
{
    CompilerOptions& o = g_options;
    // 15. Board TAPs that nothing uses are dropped.
    if (test)
        drop_unused_board_taps();

    // 16. Default channel map; else the CNN file must reach every board TAP that the test uses
    // (the ones left after step 15) or, for the infrastructure tests, every board TAP of the GEN
    // file: a TAP that no channel reaches would never be scanned, and its programs would pass a
    // board whose chain there is broken.
    if (!o.cnn_read) {
        if (const int rc = apply_default_channel_map())
            return {rc};
    } else if (const int rc = check_board_taps_reached()) {
        return {rc};
    }

    // 17. Channel mask and memory-option checks (test mode only, like the net checks).
    if (test)
        if (const int rc = check_channels())
            return {rc};
    return goOn();
}

// Step 18: the programs (or the used-net list) generated.
Outcome generate(bool test)
{
    CompilerOptions& o = g_options;
    // 18. Generate.
    if (!test) {
        print_info(" Generating infrastructure tests\n");
        return {generate_infrastructure_tests()};
    }
    if (o.create_upl)
        return {write_upl_file(o.upl_name)};
    const int rc = compile_application_file();
    if (rc == 0 && o.memory_optimisation && !o.memory_optimisation_active)
        print_info(" TPM optimisation had no effect\n");
    return {rc};
}

// Phases 4 to 18 of a run with `files` (one to three file arguments).
Outcome runPhases(const std::vector<std::string>& files)
{
    CompilerOptions& o = g_options;
    o.file_count = static_cast<int>(files.size());
    o.mode = files.size() == 1 ? RunMode::Infrastructure : RunMode::Test;
    const bool test = o.mode == RunMode::Test;
    if (Outcome step = checkModeOptions(test); !goesOn(step))
        return step;
    if (Outcome step = checkFlyingProbe(); !goesOn(step))
        return step;
    if (Outcome step = nameFiles(files, test); !goesOn(step))
        return step;
    if (Outcome step = openSideFiles(); !goesOn(step))
        return step;
    if (Outcome step = readInputs(test); !goesOn(step))
        return step;
    if (Outcome step = mapChannels(test); !goesOn(step))
        return step;
    return generate(test);
}

// Ends the run: clean-up, log closed, final line; gives the process exit code.
int finish(const Outcome& outcome)
{
    Quorvel_bsx_close_temp_files();
    int status = outcome.status;
    // 19. A run that issued a warning ends as completed with warnings.
    if (outcome.directExit < 0 && status == 0 && warning_issued())
        status = kCompletedWithWarnings;
    // A log that lost lines is an error of the run, not silence.
    if (!close_log_file() && outcome.directExit < 0 && is_completion_code(status))
        status = report_general_error(write_failure_code(), g_options.log_name.c_str());
    const bool completed = outcome.directExit >= 0 ? outcome.completed : is_completion_code(status);
    console_text(g_options.show_information, completed ? " Compilation completed!\n\n" : " Compilation aborted!\n\n");
    flush_console();
    return outcome.directExit >= 0 ? outcome.directExit : map_exit_code(status);
}

} // namespace

int compiler_main(const std::vector<std::string>& args)
{
    reset_compiler_options();
    reset_messages();

    // --help alone asks for the usage: it is no illegal option.
    if (args.size() == 1 && args[0] == "--help") {
        console_text(true, banner_text().c_str());
        console_text(true, usage_text().c_str());
        flush_console();
        return 0;
    }
    // 1. Options.
    std::vector<std::string> files;
    if (const int rc = parse_command_line(args, files)) {
        usage();
        console_text(g_options.show_information, " Compilation aborted!\n\n");
        flush_console();
        return rc;
    }
    // 2. Banner (an information text).
    if (!g_options.no_banner)
        console_text(g_options.show_information, banner_text().c_str());
    // 3. One to three file arguments.
    if (files.empty() || files.size() > 3) {
        print_error_line(" Error: Incorrect number of parameters\n");
        usage();
        console_text(g_options.show_information, " Compilation aborted!\n\n");
        flush_console();
        return kExitWrongFileCount;
    }
    return finish(runPhases(files));
}

} // namespace quorvel
