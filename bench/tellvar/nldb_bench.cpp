// Timed run of the netlist database through its C interface: builds a board of N terminals (10 pins
// per part, 4 terminals per net, nets merged in groups of 5), then selects every part, port and net
// by key and walks every merge group. Each size runs in its own process, so that its peak memory
// is its own. Times are CPU time of the process, so that other work on the machine does not skew
// them.
//
//   nldb_bench [terminals ...]        (default: 10000 50000)
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchrun.h"
#include "nldb.h"

namespace {

using benchrun::cpuMs;

double msSince(double start)
{
    return cpuMs() - start;
}

std::string name(const char *prefix, long n)
{
    return prefix + std::to_string(n);
}

int run(long terminals)
{
    EngineContext engine{};
    NldbContext ctx{};
    ctx.engine = &engine;
    const long pinsPerPart = 10, terminalsPerNet = 4, groupSize = 5;
    const long parts = terminals / pinsPerPart;
    const long nets = terminals / terminalsPerNet;

    NldbDatabase *db = NLDB_InitDatabase(&ctx);
    auto start = cpuMs();
    NLDB_CreateBoard(&ctx, db, "BENCH", "bench.kxl", 0x24);
    NLDB_SetCurrentBoardNetlistType(db, 0x24);
    for (long c = 0; c < 50; ++c)
        NLDB_CreateComponent(&ctx, db, name("COMP", c).c_str());
    for (long p = 0; p < parts; ++p) {
        NLDB_CreatePart(&ctx, db, name("U", p).c_str());
        NLDB_SelectComponentByID(db, name("COMP", p % 50).c_str());
        NLDB_SetCurrentPartComponent(db);
    }
    for (long n = 0; n < nets; ++n)
        NLDB_CreateNet(&ctx, db, name("N", n).c_str());
    for (long t = 0; t < parts * pinsPerPart; ++t) {
        long part = t / pinsPerPart, pin = t % pinsPerPart + 1;
        NLDB_SelectNetByID(db, name("N", (t * 7919) % nets).c_str()); // scatter the pins over the nets
        NLDB_SelectPartByID(db, name("U", part).c_str());
        NLDB_CreateFullPTerminal(&ctx, db, name("P", pin).c_str(), std::to_string(pin).c_str(), 1);
    }
    for (long n = 0; n < nets; ++n) {
        if (n % groupSize == 0)
            continue;
        NldbNet *survivor = NLDB_SelectNetByID(db, name("N", n - n % groupSize).c_str()) ? NLDB_GetCurrentNetPTR(db) : nullptr;
        NldbNet *member = NLDB_SelectNetByID(db, name("N", n).c_str()) ? NLDB_GetCurrentNetPTR(db) : nullptr;
        NldbNet *out;
        NLDB_MergeNetsByPTR(db, survivor, member, &out);
    }
    const double buildMs = msSince(start);

    start = cpuMs();
    long found = 0;
    for (long p = parts - 1; p >= 0; --p) { // backwards, so the cursor never already matches
        found += NLDB_SelectPartByID(db, name("U", p).c_str()) != 0;
        for (long pin = pinsPerPart; pin >= 1; --pin) {
            found += NLDB_SelectPPortFromCurrentPartByNR(db, std::to_string(pin).c_str()) != 0;
            found += NLDB_SelectPPortFromCurrentPartByID(db, name("P", pin).c_str()) != 0;
        }
    }
    for (long n = nets - 1; n >= 0; --n)
        found += NLDB_SelectNetByID(db, name("N", n).c_str()) != 0;
    const double queryMs = msSince(start);

    start = cpuMs();
    long walked = 0, groups = 0;
    for (int more = NLDB_SelectFirstNetUseMerging(db); more; more = NLDB_SelectNextNetUseMerging(db)) {
        ++groups;
        for (int t = NLDB_SelectFirstTerminalUseMerging(db); t; t = NLDB_SelectNextTerminalUseMerging(db))
            ++walked;
    }
    const double walkMs = msSince(start);

    start = cpuMs();
    long duplicates = 0;
    for (NldbNet *n = NLDB_SelectFirstNet(db); n; n = NLDB_SelectNextNet(db))
        for (NldbTerminal *t = NLDB_SelectFirstTerminal(db); t; t = NLDB_SelectNextTerminal(db))
            duplicates += NLDB_CheckForTerminalDuplicity(db, 0, 1);
    const double dupMs = msSince(start);

    NLDB_FreeDatabase(&ctx, &db);
    std::printf("%9ld %7ld %7ld %10.1f %10.1f %10.1f %10.1f %10.1f   found %ld/%ld walked %ld in %ld groups%s\n",
                terminals, parts, nets, buildMs, queryMs, walkMs, dupMs, benchrun::peakMiB(), found,
                parts * (1 + 2 * pinsPerPart) + nets, walked, groups, duplicates ? " DUPLICATES" : "");
    return found == parts * (1 + 2 * pinsPerPart) + nets && walked == parts * pinsPerPart ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    return benchrun::runEachSize(
        argc, argv, {10000, 50000},
        "terminals   parts    nets   build ms   query ms    walk ms     dup ms  peak MiB", run);
}
