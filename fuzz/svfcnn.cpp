// The SVF player's own connection-file reader: a fixed SVF file (IDCODE and EXTEST of three
// devices) played through the connection file of the input, on the simulated board whose board
// TAP stands behind two further devices of the tester's chain, on the virtual clock. A run ended
// by the connection file (code 40) must say why.
#include "fuzzsupport.h"

#include <enginecontext.h>
#include <pirrel/pirrelsim.h>
#include <qvplatform/clock.h>
#include <svf/svfplayer.h>

#include <cstdlib>

namespace {

SflHandle board()
{
    static SflHandle table = [] {
        setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 0);
        SflHandle t = SflInit("boardsim", 0);
        if (!t || SFL_OP(t, open_sfl)("board=" QV_FUZZ_SVF_DATA "/indirect.board") != 0)
            std::abort();
        PirrelSim_ControllerInfo()->capabilities1 = 3; // long DR scans offered
        return t;
    }();
    return table;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qvp::clock::useVirtualClock();
    board();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string cnn = qvfuzz::writeInput("in.cnn", data, size);
    const std::string err = qvfuzz::privateDir() + "/in.err";
    for (const char *svf : {QV_FUZZ_SVF_DATA "/idcode.svf", QV_FUZZ_SVF_DATA "/extest.svf"}) {
        SvfInfo info{};
        info.flags = SVF_FLAG_LONG_DR_SCANS;
        info.svfSource = svf;
        info.errorFile = err.c_str();
        info.connection = cnn.c_str();
        info.irLength = 14;
        info.bypassLength = 3;
        info.tckFrequency = 10000;
        info.tap = 1;
        static int errors;
        errors = 0;
        EngineContext ctx{};
        ctx.messageCallback = [](void *, const EngineMessage *m) {
            // The player names a refused connection file in warnings ("Error parsing CNN file").
            if (m->kind == EngineMessage_Error || m->kind == EngineMessage_Warning)
                ++errors;
            return 0;
        };
        ctx.verbosity = 4;
        Svf_Execute(board(), &ctx, &info);
        if (ctx.result == 40 && errors == 0)
            std::abort(); // a connection file refused without a word
    }
    return 0;
}
