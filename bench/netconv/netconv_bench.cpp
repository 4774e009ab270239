// Timed runs of the three console netlist converters as a user runs them, writing included: for each
// size (parts, default 30,000 and 120,000) an OrCAD PCB II netlist (kelvash), an NDF csv netlist
// (murdane) and a KiCad version E netlist (vorsel) of four-pin parts are generated in a scratch
// folder, then each converter turns its file into a KXL three times. Every 20th pin is on GND, the
// other pins make nets of four, taken across the board (a permutation), so that names are looked up
// out of order.
//
// Each run is a child process of its own: its CPU time (user + system) and its peak resident memory
// come from the system's accounting of that child (wait4); the netlists are written by children too,
// so that the bench's own size, which every child's peak counts, stays that of its start. The peak
// is given above the converter's start: the peak of the same converter on a netlist of one part is
// taken off. Printed per converter and size: the file's size, the least CPU time of the three runs,
// MB/s over it, the peak above the start in MiB and per MB of the file; after the sizes, the time
// ratio of the largest to the smallest size against the ratio of their file sizes.
//
// Then the real netlists of the shared data (NETCONV_REAL_NETLISTS): each converter on each file,
// eleven runs, the least and the mean CPU time of the whole process and MB/s over the least, beside
// the converter's bare start (the program without a netlist: its usage, least of eleven), so that
// what a small file costs shows beside the generated sizes. A file that a converter refuses (not
// its format) is said and not timed.
//
//   netconv_bench [parts ...]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "benchargs.h"

extern char **environ;

namespace {

constexpr int kPinsPerPart = 4;
constexpr int kRuns = 3;

struct Usage {
    double cpuSeconds = 0;
    double peakMiB = 0;
    int status = -1;
};

// Runs the program with its arguments in `dir`; its output goes to `log`.
Usage run(const std::string &program, const std::vector<std::string> &arguments, const std::string &dir)
{
    Usage usage;
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    const std::string log = dir + "/run.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return usage;
    int status = 0;
    struct rusage ru {};
    if (wait4(child, &status, 0, &ru) != child)
        return usage;
    usage.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    usage.cpuSeconds = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    usage.peakMiB = ru.ru_maxrss / 1024.0;
    return usage;
}

// The board: part c has pins 1..4; pin t = 4c + p - 1. Every 20th pin is on GND; the others, in the
// order of a permutation, make nets of four.
struct Board {
    long parts = 0;
    std::vector<long> netOfPin; // 0: GND, else net number
    long nets = 0;

    explicit Board(long n) : parts(n), netOfPin(static_cast<size_t>(n * kPinsPerPart))
    {
        const long pins = n * kPinsPerPart;
        long inNet = 0, net = 0;
        for (long k = 0; k < pins; ++k) {
            const long t = (k * 7919) % pins; // gcd(7919, pins) = 1 for the sizes used
            if (t % 20 == 0) {
                netOfPin[static_cast<size_t>(t)] = 0;
                continue;
            }
            if (inNet == 0)
                ++net;
            netOfPin[static_cast<size_t>(t)] = net;
            inNet = (inNet + 1) % 4;
        }
        nets = net;
    }
    std::string netName(long pin) const
    {
        const long net = netOfPin[static_cast<size_t>(pin)];
        return net == 0 ? std::string("GND") : "N" + std::to_string(net);
    }
    // The pins of each net, nets in order of their first pin.
    std::vector<std::vector<long>> pinsByNet() const
    {
        std::vector<std::vector<long>> byNet(static_cast<size_t>(nets + 1));
        for (long t = 0; t < parts * kPinsPerPart; ++t)
            byNet[static_cast<size_t>(netOfPin[static_cast<size_t>(t)])].push_back(t);
        return byNet;
    }
};

const char *const kValues[] = {"10K", "100N", "74HC1G08", "BSS138"};
const char *const kTypes[] = {"R0603", "C0402", "SOT353", "SOT23"};

bool writeOrcad(const Board &b, const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fputs("( { OrCAD PCB II Netlist Format }\n", f);
    for (long c = 0; c < b.parts; ++c) {
        std::fprintf(f, " ( %08lX %s U%ld %s\n", c + 1, kTypes[c % 4], c + 1, kValues[c % 4]);
        for (int p = 1; p <= kPinsPerPart; ++p)
            std::fprintf(f, "  ( %d %s )\n", p, b.netName(c * kPinsPerPart + p - 1).c_str());
        std::fputs(" )\n", f);
    }
    std::fputs(")\n", f);
    return std::fclose(f) == 0;
}

bool writeNdf(const Board &b, const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    const auto byNet = b.pinsByNet();
    for (size_t net = 0; net < byNet.size(); ++net)
        for (long t : byNet[net]) {
            const long c = t / kPinsPerPart;
            std::fprintf(f, "%s:SIG:%s:IC:U%ld:%ld:A:S%ld:IO:P;\n", b.netName(t).c_str(), kValues[c % 4], c + 1,
                         t % kPinsPerPart + 1, c + 1);
        }
    return std::fclose(f) == 0;
}

bool writeKicad(const Board &b, const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f, "(export (version \"E\")\n  (design\n    (source \"bench.kicad_sch\")\n"
                    "    (tool \"Eeschema (6.0.11)\"))\n  (components\n");
    for (long c = 0; c < b.parts; ++c)
        std::fprintf(f,
                     "    (comp (ref \"U%ld\")\n      (value \"%s\")\n      (footprint \"Package:%s\")\n"
                     "      (libsource (lib \"Bench\") (part \"%s\") (description \"bench part\"))\n"
                     "      (sheetpath (names \"/\") (tstamps \"/\"))\n      (tstamps \"%08lx\"))\n",
                     c + 1, kValues[c % 4], kTypes[c % 4], kTypes[c % 4], c + 1);
    std::fprintf(f, "  )\n  (libparts\n");
    static const char *const kPinTypes[] = {"input", "output", "bidirectional", "passive"};
    for (const char *part : kTypes) {
        std::fprintf(f, "    (libpart (lib \"Bench\") (part \"%s\")\n      (pins\n", part);
        for (int p = 1; p <= kPinsPerPart; ++p)
            std::fprintf(f, "        (pin (num \"%d\") (name \"P%d\") (type \"%s\"))\n", p, p, kPinTypes[p % 4]);
        std::fprintf(f, "      ))\n");
    }
    std::fprintf(f, "  )\n  (nets\n");
    const auto byNet = b.pinsByNet();
    for (size_t net = 0; net < byNet.size(); ++net) {
        if (byNet[net].empty())
            continue;
        std::fprintf(f, "    (net (code \"%zu\") (name \"%s\")\n", net + 1, b.netName(byNet[net][0]).c_str());
        for (long t : byNet[net])
            std::fprintf(f, "      (node (ref \"U%ld\") (pin \"%ld\") (pintype \"passive\"))\n", t / kPinsPerPart + 1,
                         t % kPinsPerPart + 1);
        std::fprintf(f, "    )\n");
    }
    std::fprintf(f, "  ))\n");
    return std::fclose(f) == 0;
}

struct Converter {
    const char *name;
    const char *program;
    const char *extension;
    bool (*write)(const Board &, const std::string &);
};

// Writes the converter's netlist of that many parts in a child of its own. A child's peak as the
// system gives it (ru_maxrss) is at least what its parent held when it was made, so the board is
// never held here: the converters' peaks then stand on the same few MiB as their start.
bool writeApart(const Converter &converter, long parts, const std::string &path)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(converter.write(Board(parts), path) ? 0 : 1);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const Converter kConverters[] = {
    {"kelvash (OrCAD)", NETCONV_KELVASH, "net", writeOrcad},
    {"murdane (csv)", NETCONV_MURDANE, "csv", writeNdf},
    {"vorsel (KiCad)", NETCONV_VORSEL, "net", writeKicad},
};

struct Figure {
    double mb = 0, cpu = 0, peak = 0;
};

constexpr int kSmallRuns = 11;

// The converters on the real netlists of the shared data, and their bare starts.
void timeRealNetlists(const std::string &dir)
{
    const std::filesystem::path folder = NETCONV_REAL_NETLISTS;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() != ".md")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::printf("\nno real netlists in %s\n", folder.c_str());
        return;
    }
    std::printf("\n%-16s %-40s %8s %9s %9s %8s %9s\n", "converter", "real netlist", "file_KB", "least_cpu",
                "mean_cpu", "MB/s", "peak_MiB");
    for (const Converter &converter : kConverters) {
        double bare = 1e30;
        for (int r = 0; r < kSmallRuns; ++r)
            bare = std::min(bare, run(converter.program, {"-h"}, dir).cpuSeconds);
        std::printf("%-16s %-40s %8s %8.4fs\n", converter.name, "(bare start: usage, no netlist)", "", bare);
        // the converter's own start, as above: a netlist of one part
        const std::string one = dir + "/one." + converter.extension;
        writeApart(converter, 1, one);
        const double startMiB = run(converter.program, {"-h", "-o", "bench.KXL", one}, dir).peakMiB;
        for (const auto &file : files) {
            const double kb = static_cast<double>(std::filesystem::file_size(file)) / 1e3;
            double least = 1e30, sum = 0, peak = 0;
            int status = 0;
            for (int r = 0; r < kSmallRuns && status == 0; ++r) {
                std::filesystem::remove(dir + "/bench.KXL");
                const Usage u = run(converter.program, {"-h", "-o", "bench.KXL", file.string()}, dir);
                if (u.status != 0 || !std::filesystem::exists(dir + "/bench.KXL"))
                    status = u.status != 0 ? u.status : 1;
                least = std::min(least, u.cpuSeconds);
                sum += u.cpuSeconds;
                peak = std::max(peak, u.peakMiB - startMiB);
            }
            if (status != 0) {
                std::printf("%-16s %-40s %8.1f refused (exit %d): not timed\n", converter.name,
                            file.filename().c_str(), kb, status);
                continue;
            }
            std::printf("%-16s %-40s %8.1f %8.4fs %8.4fs %8.1f %9.1f\n", converter.name, file.filename().c_str(), kb,
                        least, sum / kSmallRuns, kb / 1e3 / least, peak);
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<long> sizes;
    if (const int code = benchargs::readNumbers(argc, argv, "netconv_bench [parts ...]", 8, sizes); code >= 0)
        return code;
    if (sizes.empty())
        sizes = {30000, 120000};
    char pattern[] = "/tmp/netconvbench.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = pattern;
    std::printf("%-16s %8s %8s %9s %8s %10s %9s\n", "converter", "parts", "file_MB", "least_cpu", "MB/s",
                "peak_MiB", "peak/file");
    int status = 0;
    for (const Converter &converter : kConverters) {
        const std::string input = dir + "/bench." + converter.extension;
        // the converter's own start: a netlist of one part
        double startMiB = 0;
        {
            writeApart(converter, 1, input);
            const Usage u = run(converter.program, {"-h", "-o", "bench.KXL", input}, dir);
            startMiB = u.peakMiB;
        }
        std::vector<Figure> figures;
        for (long parts : sizes) {
            if (!writeApart(converter, parts, input)) {
                std::fprintf(stderr, "cannot write %s\n", input.c_str());
                return 1;
            }
            Figure figure;
            figure.mb = static_cast<double>(std::filesystem::file_size(input)) / 1e6;
            figure.cpu = 1e30;
            for (int r = 0; r < kRuns; ++r) {
                std::filesystem::remove(dir + "/bench.KXL");
                std::filesystem::remove(dir + "/bench.!XL");
                const Usage u = run(converter.program, {"-h", "-o", "bench.KXL", input}, dir);
                if (u.status != 0 || !std::filesystem::exists(dir + "/bench.KXL")) {
                    std::fprintf(stderr, "%s failed (%d), see %s/run.log\n", converter.program, u.status,
                                 dir.c_str());
                    return 1;
                }
                figure.cpu = std::min(figure.cpu, u.cpuSeconds);
                figure.peak = std::max(figure.peak, u.peakMiB - startMiB);
            }
            std::printf("%-16s %8ld %8.1f %8.3fs %8.1f %10.1f %8.2fx\n", converter.name, parts, figure.mb, figure.cpu,
                        figure.mb / figure.cpu, figure.peak, figure.peak * 1048576.0 / (figure.mb * 1e6));
            std::fflush(stdout);
            figures.push_back(figure);
        }
        if (figures.size() > 1)
            std::printf("%-16s %8s size x%.2f takes x%.2f the time\n", converter.name, "",
                        figures.back().mb / figures.front().mb, figures.back().cpu / figures.front().cpu);
    }
    timeRealNetlists(dir);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
