// Plays one SVF file on the simulated board of three devices in BYPASS, as a whole process: the
// run the side-by-side comparison times (svfplayer_versus).
//
//   svfplay FILE [ERROR-FILE]     exit code: the player's result (0 pass, 1 failures, 2 ended early);
//                                 a usage error also ends with 2 (--help prints the usage, exit 0);
//                                 the result is named on standard error
#include <enginecontext.h>
#include <pirrel/pirrelsim.h>
#include <svf/svfplayer.h>

#include <qvplatform/fileidentity.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int onMessage(void *, const EngineMessage *m)
{
    if (m->kind == 0)
        std::fprintf(stderr, "%s\n", m->text);
    return 0;
}

// Ctrl-C (a console launcher's cancel) or SIGTERM stops the run as the player's abort does: its
// temporary goes and no error file is left (an earlier one, perhaps a pass, would tell another
// run's story); the process then ends by the signal, never with 0.
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void onStopSignal(int signal)
{
    if (g_stopSignal != 0) {
        std::signal(signal, SIG_DFL); // a second one ends the run at once
        std::raise(signal);
    }
    g_stopSignal = signal;
}

int32_t pollStop(void *)
{
    return g_stopSignal != 0 ? EnginePoll_Stop : 0;
}

} // namespace

int main(int argc, char **argv)
{
    const char* usage = "usage: svfplay FILE [ERROR-FILE]\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc < 2 || argc > 3 || argv[1][0] == '-' || (argc == 3 && argv[2][0] == '-')) {
        if (argc >= 2 && (argv[1][0] == '-' || (argc == 3 && argv[2][0] == '-')))
            std::fprintf(stderr, "svfplay: unknown option '%s'\n", argv[1][0] == '-' ? argv[1] : argv[2]);
        std::fputs(usage, stderr);
        return 2;
    }
    // Past a file-size limit (a full disk) the error file's write then fails and the run says so,
    // the earlier error file kept, instead of the signal ending the program midway.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    // The SVF file is a regular file, the error file none of it: a FIFO is refused before the
    // open that would wait for a writer, and nothing is written.
    if (const std::string why = qvp::inputRefusal(argv[1]); why == "not a regular file") {
        std::fprintf(stderr, "Error: Unable to open file '%s': %s\nsvfplay: %s: ended early\n", argv[1], why.c_str(), argv[1]);
        return 2;
    }
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 0);
    SflHandle table = SflInit("boardsim", 0);
    if (!table || SFL_OP(table, open_sfl)("board=" QV_SVF_BOARD) != 0) {
        std::fprintf(stderr, "cannot open the simulated board: %s\n", PirrelSim_BoardError());
        return 3;
    }
    PirrelSim_ControllerInfo()->capabilities1 = 3; // long DR scans offered
    SvfInfo info{};
    info.flags = SVF_FLAG_LONG_DR_SCANS;
    info.svfSource = argv[1];
    info.errorFile = argc > 2 ? argv[2] : nullptr;
    info.tckFrequency = 10000;
    info.tap = 1;
    EngineContext ctx{};
    ctx.messageCallback = &onMessage;
    ctx.pollCallback = &pollStop;
    ctx.verbosity = 1;
    const int r = Svf_Execute(table, &ctx, &info);
    SFL_OP(table, close_sfl)();
    SflExit(table);
    // One closing line, so that a run is never silent (an empty SVF file plays nothing and passes).
    std::fprintf(stderr, "svfplay: %s: %s\n", argv[1],
                 g_stopSignal != 0 ? "stopped" : r == 0 ? "passed" : r == 1 ? "failures found" : "ended early");
    if (const int stop = g_stopSignal; stop != 0) {
        // Stopped before the player saw it (while the board was opened, or after the statements):
        // a run that was stopped leaves no error file that reads as its own result.
        if (info.errorFile && r != 2)
            std::remove(info.errorFile);
        std::fflush(stderr);
        std::signal(stop, SIG_DFL);
        std::raise(stop);
    }
    return r;
}
