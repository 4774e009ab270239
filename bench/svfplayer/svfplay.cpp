// Plays one SVF file on the simulated board of three devices in BYPASS, as a whole process: the
// run the side-by-side comparison times (svfplayer_versus).
//
//   svfplay FILE [ERROR-FILE]     exit code: the player's result (0 pass, 1 failures, 2 ended early)
#include <enginecontext.h>
#include <pirrel/pirrelsim.h>
#include <svf/svfplayer.h>

#include <cstdio>
#include <cstdlib>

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
    if (argc < 2) {
        std::fprintf(stderr, "usage: svfplay FILE [ERROR-FILE]\n");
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
    ctx.verbosity = 1;
    const int r = Svf_Execute(table, &ctx, &info);
    SFL_OP(table, close_sfl)();
    SflExit(table);
    return r;
}
