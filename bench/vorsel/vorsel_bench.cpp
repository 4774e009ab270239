// Timed run of vorsel, the KiCad converter, as a user runs it: a KiCad (version E) netlist of 20,000
// components and 100,000 nodes is generated once, then vorsel converts it to KXL in a scratch folder
// (reading both passes, handing the lists to ermadon, which writes the KXL through the netlist
// database). Every 20th pin is on GND, so one net has 5,000 nodes; the other nets have four.
//
//   vorsel_bench [--benchmark_...]
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <qvplatform/process.h>

namespace {

// Must stay a multiple of four for the average of 5 pins to give exactly 5 nodes per component.
constexpr long kComponents = 20000;

struct LibPart {
    const char *name;
    int pins;
};
// Components take these in turn, so four of them in a row have 2 + 2 + 8 + 8 = 20 pins.
const LibPart kParts[] = {{"R", 2}, {"C", 2}, {"IC8", 8}, {"IC8B", 8}}; // 5 pins on average

std::string scratch()
{
    char pattern[] = "/tmp/vorselbench.XXXXXX";
    const char *made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

// Writes the netlist; returns the number of nodes.
long generate(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return -1;
    std::fprintf(f, "(export (version \"E\")\n  (design\n    (source \"bench.kicad_sch\")\n"
                    "    (tool \"Eeschema (6.0.11)\"))\n  (components\n");
    // Flat list in component order; an index into it identifies a node in the net section below.
    std::vector<std::pair<long, int>> pins; // component, pin number
    for (long c = 0; c < kComponents; ++c) {
        const LibPart &part = kParts[c % 4];
        std::fprintf(f,
                     "    (comp (ref \"U%ld\")\n      (value \"%s-%ld\")\n      (footprint \"Package:SO-8\")\n"
                     "      (libsource (lib \"Bench\") (part \"%s\") (description \"bench part\"))\n"
                     "      (property (name \"Sheetfile\") (value \"bench.kicad_sch\"))\n"
                     "      (sheetpath (names \"/\") (tstamps \"/\"))\n      (tstamps \"%08lx\"))\n",
                     c, part.name, c % 97, part.name, c);
        for (int p = 1; p <= part.pins; ++p)
            pins.emplace_back(c, p);
    }
    std::fprintf(f, "  )\n  (libparts\n");
    for (const LibPart &part : kParts) {
        std::fprintf(f, "    (libpart (lib \"Bench\") (part \"%s\")\n      (pins\n", part.name);
        static const char *const kTypes[] = {"input", "output", "bidirectional", "passive"};
        for (int p = 1; p <= part.pins; ++p)
            std::fprintf(f, "        (pin (num \"%d\") (name \"P%d\") (type \"%s\"))\n", p, p, kTypes[p % 4]);
        std::fprintf(f, "      ))\n");
    }
    std::fprintf(f, "  )\n  (nets\n");
    const long nodes = static_cast<long>(pins.size());
    std::vector<long> order(static_cast<size_t>(nodes));
    // Each pin thus lands in exactly one net, and neighbours in a net come from distant
    // components: t = 1 gives pin 7919, t = 13 gives 102947 % 100000 = 2947. Another component
    // count must keep nodes free of the factor 7919, or pins would repeat and others be missing.
    for (long t = 0; t < nodes; ++t)
        order[static_cast<size_t>(t)] = (t * 7919) % nodes; // a permutation: gcd(7919, nodes) = 1
    auto node = [&](long index) {
        const auto &[c, p] = pins[static_cast<size_t>(index)];
        std::fprintf(f, "      (node (ref \"U%ld\") (pin \"%d\") (pintype \"passive\"))\n", c, p);
    };
    std::fprintf(f, "    (net (code \"1\") (name \"GND\")\n");
    // Takes positions 0, 20, 40 and so on of the shuffled order, 5,000 nodes in all; the loop
    // below skips the same positions.
    for (long t = 0; t < nodes; t += 20)
        node(order[static_cast<size_t>(t)]);
    std::fprintf(f, "    )\n");
    long code = 2, inNet = 0;
    // The other 95,000 nodes make 23,750 nets, with codes 2 to 23751. A skipped position does not
    // end a net: the fifth one holds positions 17, 18, 19 and 21.
    for (long t = 0; t < nodes; ++t) {
        if (t % 20 == 0)
            continue;
        if (inNet == 0) {
            // The code in the name keeps net names distinct, and t is the position of the net's
            // first node.
            std::fprintf(f, "    (net (code \"%ld\") (name \"Net-(N%ld) %ld\")\n", code, code, t);
            ++code;
        }
        node(order[static_cast<size_t>(t)]);
        if (++inNet == 4) {
            std::fprintf(f, "    )\n");
            inNet = 0;
        }
    }
    // Closes a last net of fewer than four nodes. At the present size the nodes divide evenly and
    // this does not run, but another component count can need it.
    if (inNet)
        std::fprintf(f, "    )\n");
    std::fprintf(f, "  ))\n");
    std::fclose(f);
    return nodes;
}

void BM_VorselConvert(benchmark::State &state)
{
    const std::string dir = scratch();
    const std::string netlist = dir + "/bench.net";
    // Generated ahead of the loop, so writing the netlist is not part of the measured time.
    const long nodes = generate(netlist);
    if (nodes < 0) {
        state.SkipWithError("cannot write the netlist");
        return;
    }
    for (auto _ : state) {
        qvp::Process process;
        qvp::ProcessOptions options;
        // The KXL file is looked for in this folder after the loop, so vorsel has to run in it.
        options.workingDirectory = dir;
        options.inputPipe = false;
        if (!process.start("vorsel", {"-h", netlist}, options)) {
            state.SkipWithError(("cannot start vorsel: " + process.errorText()).c_str());
            // SkipWithError does not leave the loop by itself.
            break;
        }
        if (process.wait() != 0) {
            state.SkipWithError(("vorsel failed: " + process.output()).c_str());
            break;
        }
    }
    // Zeroed so that a file stat cannot find reports a size of 0; a kxl_MiB of 0 then shows that
    // no output was found under that name.
    struct stat in {}, out {};
    stat(netlist.c_str(), &in);
    stat((dir + "/bench.KXL").c_str(), &out);
    state.counters["components"] = static_cast<double>(kComponents);
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["netlist_MiB"] = in.st_size / 1048576.0;
    state.counters["kxl_MiB"] = out.st_size / 1048576.0;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
// The work happens in a child process, which this process's own CPU time would miss, hence real
// time. The iteration count is fixed at three conversions.
BENCHMARK(BM_VorselConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
