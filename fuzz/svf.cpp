// SVF files played on the simulated board of three devices (with an error file), on the virtual
// clock so that waits cost nothing. Scan lengths and counts are bounded: an input with a number of
// more than five digits outside brackets is skipped, so that one input cannot ask for gigabytes.
#include "fuzzsupport.h"

#include <enginecontext.h>
#include <pirrel/pirrelsim.h>
#include <qvplatform/clock.h>
#include <svf/svfplayer.h>

#include <cctype>
#include <cstdlib>

namespace {

bool bounded(std::string_view text)
{
    int depth = 0;
    size_t digits = 0;
    for (char c : text) {
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        if (depth == 0 && std::isdigit(static_cast<unsigned char>(c))) {
            if (++digits > 5)
                return false;
        } else {
            digits = 0;
        }
    }
    return true;
}

SflHandle board()
{
    static SflHandle table = [] {
        setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 0);
        SflHandle t = SflInit("boardsim", 0);
        if (!t || SFL_OP(t, open_sfl)("board=" QV_FUZZ_SVF_BOARD) != 0)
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
    if (!bounded(qvfuzz::text(data, size)))
        return -1; // not added to the corpus
    const std::string path = qvfuzz::writeInput("in.svf", data, size);
    const std::string err = qvfuzz::privateDir() + "/in.err";
    SvfInfo info{};
    info.flags = SVF_FLAG_LONG_DR_SCANS;
    info.svfSource = path.c_str();
    info.errorFile = err.c_str();
    info.tckFrequency = 10000;
    info.tap = 1;
    EngineContext ctx{};
    ctx.messageCallback = [](void *, const EngineMessage *) { return 0; };
    ctx.verbosity = 4;
    Svf_Execute(board(), &ctx, &info);
    return 0;
}
