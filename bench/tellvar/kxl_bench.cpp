// Timed run of the KXL reader and writer: generates a KXL 2.0 file of N terminals (10 pins per part,
// 4 terminals per net, pins scattered over the nets, a board port on every 100th net), then reads it
// with NLDB_KxlParse and writes it back with NLDB_KxlCreateFile. Each size runs in its own process,
// so that its peak memory is its own. Times are CPU time of the process; the reading speed is the
// file's size (MB of 10^6 bytes) over the parse time; the system's share of that time (page faults,
// the clearing of new memory) is shown beside it.
//
//   kxl_bench [terminals ...]        (default: 100000; 10000 100000 1000000 give 0.3, 3.2 and 34 MB)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "benchrun.h"
#include "nldb.h"

namespace {

using benchrun::cpuMs;
using benchrun::peakMiB;
using benchrun::sysMs;

// Writes the file; returns its size in bytes.
long generate(const std::string &path, long terminals)
{
    const long pinsPerPart = 10, terminalsPerNet = 4;
    const long parts = terminals / pinsPerPart, nets = terminals / terminalsPerNet;
    // Each net's terminals: pin t goes to net (t * 7919) % nets, a permutation when nets is not a
    // multiple of 7919.
    std::vector<std::vector<long>> members(nets);
    for (long t = 0; t < parts * pinsPerPart; ++t)
        members[(t * 7919) % nets].push_back(t);
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return -1;
    std::fprintf(f, "KXL_SYNTAX_VERSION \"2.0\";\nDESIGN \"BENCH\"\nDESIGN_REVISION \"1\";\nPART_LIST\n");
    for (long p = 0; p < parts; ++p)
        std::fprintf(f, "    \"U%ld\" \"COMP%ld\";\n", p, p % 50);
    std::fprintf(f, "END_PART_LIST\nNET_LIST\n");
    for (long n = 0; n < nets; ++n) {
        std::fprintf(f, "    \"N%ld\"%s:", n, n % 500 == 0 ? " GROUND" : "");
        const char *sep = "";
        for (long t : members[n]) {
            std::fprintf(f, "%s\n        \"U%ld\" \"P%ld\" \"%ld\"%s", sep, t / pinsPerPart, t % pinsPerPart + 1,
                         t % pinsPerPart + 1, t % 3 == 0 ? " INPUT" : "");
            sep = ",";
        }
        if (n % 100 == 0)
            std::fprintf(f, "%s\n        - \"J%ld\" \"J%ld\" OUTPUT", sep, n, n);
        std::fprintf(f, ";\n");
    }
    std::fprintf(f, "END_NET_LIST\nEND_DESIGN\n");
    long size = std::ftell(f);
    std::fclose(f);
    return size;
}

int run(long terminals)
{
    char dir[] = "/tmp/kxlbench.XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string in = std::string(dir) + "/in.kxl", out = std::string(dir) + "/out.kxl";
    const long bytes = generate(in, terminals);
    const double baseMiB = peakMiB();

    EngineContext engine{};
    NldbContext ctx{};
    ctx.engine = &engine;
    NldbDatabase *db = NLDB_InitDatabase(&ctx);
    double start = cpuMs();
    const double sysStart = sysMs();
    const int32_t parsed = NLDB_KxlParse(&ctx, db, in.c_str(), 0);
    const double parseMs = cpuMs() - start, parseSysMs = sysMs() - sysStart;
    const double parseMiB = peakMiB();
    const uint32_t parts = NLDB_GetCurrentBoardNumberOfParts(db), nets = NLDB_GetCurrentBoardNumberOfNets(db);

    start = cpuMs();
    const int32_t written = NLDB_KxlCreateFile(&ctx, db, out.c_str(), 0x8 | 0x2 | 0x4);
    const double writeMs = cpuMs() - start;
    NLDB_FreeDatabase(&ctx, &db);

    FILE *f = std::fopen(out.c_str(), "r");
    long outBytes = 0;
    if (f) {
        std::fseek(f, 0, SEEK_END);
        outBytes = std::ftell(f);
        std::fclose(f);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(dir);
    std::printf("%9ld %7u %7u %9.1f %9.1f %8.1f %10.1f %9.1f %9.1f %10.1f %9.1f %s\n", terminals, parts, nets,
                bytes / 1048576.0, parseMs, parseSysMs, parseMs > 0 ? bytes / 1e3 / parseMs : 0.0, writeMs,
                outBytes / 1048576.0,
                baseMiB, parseMiB,
                parsed == 0 && written == 0 ? "ok" : "FAILED");
    return parsed == 0 && written == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    return benchrun::runEachSize(
        argc, argv, {100000},
        "terminals   parts    nets  file MiB  parse ms  of it sys  parse MB/s  write ms  out MiB  peak MiB before/after "
        "parse", run);
}
