// A small program for the tests of the serializer's fatal exits: it prepares an application program
// in the current folder (temporary files, BSX file, .evm companion, and a BRC file registered as
// another part of the compiler would) and then runs into the failure named by its argument. It
// returns 90 and above when something does not go as the scenario expects. The disk-full scenarios
// put /dev/full behind the run's own temporary section files, or limit the size of its files; the
// interrupt and terminate scenarios send the process the signal midway.
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/serializer.h"
#include "quorvel/serializer_testing.h"

#include <qvplatform/filesizelimit.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace quorvel;

// Puts /dev/full behind the descriptor that this process holds open on the file `name` (in the
// current folder): its writes then fail as on a full disk, and the file stays where it is.
bool writesToFull(const std::string& name)
{
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return false;
    const std::string path = std::string(cwd) + "/" + name;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return false;
    bool done = false;
    while (const dirent* entry = ::readdir(fds)) {
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0 || path != std::string(target, static_cast<size_t>(n)))
            continue;
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        done = full >= 0 && ::dup2(full, std::atoi(entry->d_name)) >= 0;
        if (full >= 0)
            ::close(full);
        break;
    }
    ::closedir(fds);
    return done;
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 90;
    const std::string scenario = argv[1];
    // As a shell starts a program in the foreground: the stop signals at their default.
    for (const int signal : {SIGINT, SIGTERM})
        std::signal(signal, SIG_DFL);
    reset_compiler_options();
    if (split_command_line_file("board.gen", ".gen", g_options.gen_file) ||
        build_file_name(g_options.gen_file, g_options.gen_name, ".gen") ||
        split_command_line_file("app.senthik", ".senthik", g_options.senthik_file) ||
        build_file_name(g_options.senthik_file, g_options.senthik_name, ".senthik"))
        return 91;
    BsxRunState run;
    run.used_taps = 5;
    Quorvel_bsx_set_run_state(run);
    const auto& temporaries = Quorvel_bsx_temp_file_names();
    if (Quorvel_bsx_open_temp_files(false) != 0 || Quorvel_bsx_open_output(nullptr, false) != 0)
        return 92;
    // The section file's writes go to a device that takes no byte, as on a full disk.
    if (scenario == "disk-full-write" && !writesToFull(temporaries[kSectionTpm1]))
        return 95;
    if (scenario == "disk-full-close" && !writesToFull(temporaries[kSectionTpm2]))
        return 95;
    if (std::FILE* brc = std::fopen("app.brc", "w")) {
        std::fputs("__BRC_SYNTAX_VERSION_5\n", brc);
        std::fclose(brc);
        register_incomplete_output("app.brc");
    } else {
        return 93;
    }
    Quorvel_bsx_begin_program();

    if (scenario == "disk-full-write") {
        bsx_stream(kTpm1).put_repeated(0x80, 1u << 20);
    } else if (scenario == "disk-full-close") {
        Quorvel_bsxd_write_idle(10);
        Quorvel_bsx_close_temp_files();
    } else if (scenario == "disk-full-merge") {
        // The sections fit; the BSX file they are merged into does not.
        bsx_section(kSectionEvm).put_repeated(0x5A, 70000);
        Quorvel_bsx_finish_program();
        static qvp::FileSizeLimit full(70500);
        if (!full.set())
            return 96;
        Quorvel_bsx_write_file(1000, false);
    } else if (scenario == "capacity") {
        const bsx::FamilyConstants& family = compiler_family() == Family::QV5820 ? bsx::kQV5820 : bsx::kQV58x2;
        while (Quorvel_bsx_control_record_count() < family.control_capacity)
            store_tscp(kControlPlain, 1, kFormatRawByte, 0, 0x80, 0x80);
        std::printf("stored %zu\n", Quorvel_bsx_control_record_count());
        std::fflush(stdout);
        store_tscp(kControlPlain, 1, kFormatRawByte, 0, 0x80, 0x80);
    } else if (scenario == "alloc-store") {
        Quorvel_bsx_fail_next_allocation("store_tscp");
        store_tscp(kControlPlain, 1, kFormatRawByte, 0, 0x80, 0x80);
    } else if (scenario == "alloc-loop") {
        Quorvel_bsx_fail_next_allocation("push_loop");
        Quorvel_bsxc_begin_loop();
    } else if (scenario == "alloc-transpose") {
        Quorvel_bsxc_call_subr(0x10, 0x10);
        Quorvel_bsx_fail_next_allocation("transpose 2");
        Quorvel_bsx_finish_program();
    } else if (scenario == "interrupt" || scenario == "terminate") {
        // Stopped from outside midway, as the console launcher's cancel or a kill does.
        Quorvel_bsxd_write_idle(10);
        ::kill(::getpid(), scenario == "interrupt" ? SIGINT : SIGTERM);
    } else if (scenario == "end-loop") {
        Quorvel_bsxc_end_loop();
    } else if (scenario == "loop-exit") {
        Quorvel_bsxc_set_loop_exit(kExitStopError);
    } else {
        return 94;
    }
    return 99; // the scenario should not come back
}
