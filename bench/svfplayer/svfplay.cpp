// Plays one SVF file on the simulated board of three devices in BYPASS, as a whole process: the
// run the side-by-side comparison times (svfplayer_versus).
//
//   svfplay FILE [ERROR-FILE]     exit code: the player's result (0 pass, 1 failures, 2 ended early);
//                                 a usage error also ends with 2 (--help prints the usage, exit 0);
//                                 the result is named on standard error
#include <enginecontext.h>
#include <pirrel/pirrelsim.h>
#include <svf/svfplayer.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int onMessage(void *, const EngineMessage *m)
{
    if (m->kind == 0)
        std::fprintf(stderr, "%s\n", m->text);
    return 0;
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
    ctx.verbosity = 1;
    const int r = Svf_Execute(table, &ctx, &info);
    SFL_OP(table, close_sfl)();
    SflExit(table);
    // One closing line, so that a run is never silent (an empty SVF file plays nothing and passes).
    std::fprintf(stderr, "svfplay: %s: %s\n", argv[1], r == 0 ? "passed" : r == 1 ? "failures found" : "ended early");
    return r;
}
