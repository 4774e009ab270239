// Timed run of lurmex, the IPC-2581 converter, as a user runs it: a document is generated once with
// 10,000 components placed from 100 eight-pin packages, 80,000 pads in sets with pin references over
// 20,000 nets, 50,000 net features (traces) and 20,000 holes; then `lurmex -f` converts it in a scratch
// folder. Reports the converter's CPU time and its peak resident memory. BM_FewNets (10 nets
// with many pins), BM_Parts (up to 40,000 parts), BM_LargeParts (parts of up to 8,000 pins) and
// BM_LongName (one net name of up to 10 MB) run at 1x, 4x and 16x and print bytes_per_second over the
// document (MB_per_s in units of 10^6 bytes) and the peak memory (peak_MiB).
//
//   lurmex_bench [--benchmark_...]
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The board's shape: counts of components, nets, traces and holes, the length of one net name
// (0: none) that a Set of its own carries, and the packages the components are placed from with the
// pins of each.
struct Shape {
    int components = 10000;
    int nets = 20000;
    int traces = 50000;
    int holes = 20000;
    long longName = 0;
    int packages = 100;
    int pins = 8;
};

std::string Scratch()
{
    char pattern[] = "/tmp/lurmexbench.XXXXXX";
    const char *made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

bool Generate(const std::string &path, const Shape &shape)
{
    const int kComponents = shape.components, kNets = shape.nets, kTraces = shape.traces, kHoles = shape.holes;
    const int kPackages = shape.packages, kPins = shape.pins;
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IPC-2581 revision=\"B\">\n<Content>\n"
                    "<LayerRef name=\"TOP\"/><LayerRef name=\"BOTTOM\"/>\n"
                    "<DictionaryStandard units=\"MILLIMETER\">\n"
                    "<EntryStandard id=\"PAD\"><RectCenter width=\"1.0\" height=\"0.5\"/></EntryStandard>\n"
                    "<EntryStandard id=\"VIA\"><Circle diameter=\"0.6\"/></EntryStandard>\n"
                    "</DictionaryStandard>\n</Content>\n<Bom name=\"bom\">\n");
    for (int p = 0; p < kPackages; ++p) {
        std::fprintf(f, "<BomItem OEMDesignNumberRef=\"PN%d\" quantity=\"%d\">\n", p, kComponents / kPackages);
        for (int c = p; c < kComponents; c += kPackages)
            std::fprintf(f, "<RefDes name=\"U%d\" packageRef=\"PKG%d\" populate=\"true\" layerRef=\"%s\"/>\n", c, p,
                         c % 4 == 0 ? "BOTTOM" : "TOP");
        std::fprintf(f, "</BomItem>\n");
    }
    std::fprintf(f, "</Bom>\n<Ecad name=\"bench\"><CadHeader units=\"MILLIMETER\"/><CadData>\n"
                    "<Layer name=\"TOP\" layerFunction=\"SIGNAL\" side=\"TOP\"/>\n"
                    "<Layer name=\"BOTTOM\" layerFunction=\"SIGNAL\" side=\"BOTTOM\"/>\n"
                    "<Layer name=\"DRILL\" layerFunction=\"DRILL\"/>\n<Step name=\"board\">\n"
                    "<Profile><Polygon><PolyBegin x=\"0\" y=\"0\"/><PolyStepSegment x=\"1000\" y=\"0\"/>"
                    "<PolyStepSegment x=\"1000\" y=\"1000\"/><PolyStepSegment x=\"0\" y=\"1000\"/>"
                    "<PolyStepSegment x=\"0\" y=\"0\"/></Polygon></Profile>\n");
    for (int p = 0; p < kPackages; ++p) {
        std::fprintf(f, "<Package name=\"PKG%d\"><Outline><Polygon><PolyBegin x=\"-3\" y=\"-2\"/>"
                        "<PolyStepSegment x=\"3\" y=\"-2\"/><PolyStepSegment x=\"3\" y=\"2\"/>"
                        "<PolyStepSegment x=\"-3\" y=\"2\"/><PolyStepSegment x=\"-3\" y=\"-2\"/></Polygon>"
                        "<LineDesc lineEnd=\"ROUND\" lineWidth=\"0.1\"/></Outline>\n",
                     p);
        for (int n = 1; n <= kPins; ++n)
            std::fprintf(f, "<Pin number=\"%d\"><Location x=\"%d.27\" y=\"%s\"/><StandardPrimitiveRef id=\"PAD\"/></Pin>\n",
                         n, (n - 1) % 4 - 2, n <= 4 ? "-1.5" : "1.5");
        std::fprintf(f, "</Package>\n");
    }
    for (int c = 0; c < kComponents; ++c)
        std::fprintf(f, "<Component refDes=\"U%d\" packageRef=\"PKG%d\" layerRef=\"%s\" part=\"PN%d\">"
                        "<Xform rotation=\"%d\"/><Location x=\"%d.5\" y=\"%d.5\"/></Component>\n",
                     c, c % kPackages, c % 4 == 0 ? "BOTTOM" : "TOP", c % kPackages, (c % 4) * 90, c % 100 * 10,
                     c / 100 * 10);
    std::fprintf(f, "<LayerFeature layerRef=\"TOP\">\n");
    for (int c = 0; c < kComponents; ++c) {
        for (int n = 1; n <= kPins; ++n) {
            int net = (c * kPins + n - 1) % kNets;
            std::fprintf(f, "<Set net=\"N%d\"><Pad><Location x=\"%d.%d\" y=\"%d.5\"/><StandardPrimitiveRef id=\"PAD\"/>"
                            "<PinRef componentRef=\"U%d\" pin=\"%d\"/></Pad></Set>\n",
                         net, c % 100 * 10, n, c / 100 * 10, c, n);
        }
    }
    for (int t = 0; t < kTraces; ++t)
        std::fprintf(f, "<Set net=\"N%d\"><Features><Polyline><PolyBegin x=\"%d.1\" y=\"%d.2\"/>"
                        "<PolyStepSegment x=\"%d.3\" y=\"%d.4\"/><LineDescRef id=\"W\"/></Polyline></Features></Set>\n",
                     t % kNets, t % 1000, t / 1000, t % 1000 + 1, t / 1000);
    if (shape.longName > 0)
        std::fprintf(f, "<Set net=\"%s\"><Hole name=\"HL\" diameter=\"0.3\" x=\"1.25\" y=\"1.75\"/></Set>\n",
                     std::string(static_cast<size_t>(shape.longName), 'L').c_str());
    std::fprintf(f, "</LayerFeature>\n<LayerFeature layerRef=\"DRILL\">\n");
    for (int h = 0; h < kHoles; ++h)
        std::fprintf(f, "<Set net=\"N%d\"><Hole name=\"H%d\" diameter=\"0.3\" x=\"%d.25\" y=\"%d.75\"/></Set>\n",
                     h % kNets, h, h % 1000, h / 1000);
    std::fprintf(f, "</LayerFeature>\n</Step></CadData></Ecad>\n</IPC-2581>\n");
    return std::fclose(f) == 0;
}

// Runs `lurmex -f -q document` in the folder; the exit code, or -1 when it could not run.
int Run(const std::string &folder, const std::string &document, double &seconds, long &peakKb)
{
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        execl(QV_LURMEX, QV_LURMEX, document.c_str(), "-f", "-q", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    // The converter's own CPU time (user and system), so that other load on the machine does not
    // count; the wall time is kept when the child reports none.
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    seconds = cpu > 0 ? cpu : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakKb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Convert(benchmark::State &state, const Shape &shape)
{
    const std::string dir = Scratch();
    const std::string document = dir + "/bench.xml";
    if (!Generate(document, shape)) {
        state.SkipWithError("cannot write the document");
        return;
    }
    long peakKb = 0;
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        double seconds = 0.0;
        const int code = Run(dir, document, seconds, peakKb);
        cpuSeconds += seconds;
        if (code != 0 && code != 3) {
            state.SkipWithError(("lurmex ended with " + std::to_string(code)).c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    struct stat in {}, out {};
    stat(document.c_str(), &in);
    stat((dir + "/bench.bnf").c_str(), &out);
    state.counters["peak_MiB"] = peakKb / 1024.0;
    state.counters["document_MiB"] = in.st_size / 1048576.0;
    state.counters["bnf_MiB"] = out.st_size / 1048576.0;
    if (cpuSeconds > 0)
        state.counters["MB_per_s"] = static_cast<double>(state.iterations()) * in.st_size / 1e6 / cpuSeconds;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.st_size);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
void BM_LurmexConvert(benchmark::State &state)
{
    Convert(state, Shape{});
}
BENCHMARK(BM_LurmexConvert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Few nets with many pins (large ground nets): 2,500 components times the scale on 10 nets.
void BM_FewNets(benchmark::State &state)
{
    const int scale = static_cast<int>(state.range(0));
    Convert(state, Shape{2500 * scale, 10, 0, 0, 0});
}
BENCHMARK(BM_FewNets)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Generated 40,000-part board at scale 16 (2,500 parts, 5,000 nets, 12,500 traces per 1x).
void BM_Parts(benchmark::State &state)
{
    const int scale = static_cast<int>(state.range(0));
    Convert(state, Shape{2500 * scale, 5000 * scale, 12500 * scale, 5000 * scale, 0});
}
BENCHMARK(BM_Parts)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Twenty parts of one package of 500 pins times the scale (8,000 at 16x), their pads on 500 nets: the
// pins of one part must not be walked once per pin.
void BM_LargeParts(benchmark::State &state)
{
    const int scale = static_cast<int>(state.range(0));
    Convert(state, Shape{20, 500, 0, 0, 0, 1, 500 * scale});
}
BENCHMARK(BM_LargeParts)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// One net name of 640 KB times the scale (10 MB at 16x) on a board of 100 components.
void BM_LongName(benchmark::State &state)
{
    Convert(state, Shape{100, 200, 0, 0, 640000 * state.range(0)});
}
BENCHMARK(BM_LongName)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
