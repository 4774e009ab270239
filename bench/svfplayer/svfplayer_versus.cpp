// Side by side: the SVF player on the simulated board (svfplay, beside this program) against
// OpenOCD playing the same files on its dummy adapter (when openocd is on the PATH), each as a
// whole process, several runs each; prints the median wall times and the ratio ours / OpenOCD,
// and beside them the median processor times (steadier on a loaded machine) and the ratio of the
// fastest processor times (what is left when a burst of load slows some runs of one player).
//
//   svfplayer_versus [runs]      default 9 runs per file and player
//
// Files (generated into a temporary folder):
//   short.svf   60,000 short SIR/SDR statements (about 1.1 MB)
//   long.svf    100 SDRs of 100,000 bits
//   compare.svf the same with TDO and MASK; they pass on both: the chain is three BYPASS bits
//               (the first three bits are masked) and the dummy adapter reads ones
//   cpld.svf    the erase, program and verify file of a small CPLD from the shared sample data, its
//               TDO and MASK values taken out (neither board holds that device), when it is there
#include "lcg.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "benchargs.h"

namespace {

using svfbench::Lcg;

const char *kHeader = "TRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSTATE RESET;\nSTATE IDLE;\n";

std::string shortFile(const std::string &dir)
{
    const std::string name = dir + "/short.svf";
    std::ofstream out(name);
    out << kHeader;
    Lcg rng;
    char line[64];
    for (int n = 0; n < 30000; ++n) {
        std::snprintf(line, sizeof line, "SIR 14 TDI (3FFF);\nSDR 8 TDI (%02X);\n", rng.next() & 0xFF);
        out << line;
    }
    return name;
}

// The shared CPLD file without its TDO and MASK values (they name what only that device answers);
// "" when the file is not there.
std::string cpldFile(const std::string &dir)
{
    std::ifstream in(std::string(QV_SHARED_DATA_DIR) + "/svf/hackrf_jellybean_xc2c64a_sgpio_if_passthrough.svf",
                     std::ios::binary);
    if (!in)
        return "";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t word = 0;
        if (i > 0 && std::isspace(static_cast<unsigned char>(text[i - 1]))) {
            if (text.compare(i, 3, "TDO") == 0)
                word = 3;
            else if (text.compare(i, 4, "MASK") == 0)
                word = 4;
        }
        size_t open = i + word;
        while (word && open < text.size() && std::isspace(static_cast<unsigned char>(text[open])))
            ++open;
        if (word && open < text.size() && text[open] == '(') {
            const size_t close = text.find(')', open);
            if (close != std::string::npos) {
                i = close + 1;
                continue;
            }
        }
        out += text[i++];
    }
    const std::string name = dir + "/cpld.svf";
    std::ofstream(name, std::ios::binary) << out;
    return name;
}

void wrapped(std::ofstream &out, const std::string &hex)
{
    for (size_t p = 0; p < hex.size(); p += 500)
        out << hex.substr(p, 500) << '\n';
}

std::string longFile(const std::string &dir, bool compare)
{
    const std::string name = dir + (compare ? "/compare.svf" : "/long.svf");
    std::ofstream out(name);
    out << kHeader << "SIR 14 TDI (3FFF);\n";
    Lcg rng;
    const int bits = 100000, digits = bits / 4;
    for (int s = 0; s < 100; ++s) {
        std::string tdi(digits, 'F');
        if (!compare)
            for (char &c : tdi)
                c = "0123456789ABCDEF"[rng.next() & 15];
        out << "SDR " << bits << " TDI (\n";
        wrapped(out, tdi);
        if (compare) {
            out << ") TDO (\n";
            wrapped(out, std::string(digits, 'F'));
            out << ") MASK (\n";
            wrapped(out, std::string(digits - 1, 'F') + "8");
        }
        out << ");\n";
    }
    return name;
}

struct Times {
    double wall = 0, cpu = 0; // seconds; cpu: user + system time of the process
};

// Wall and processor time of one whole process, its exit code in *code.
Times run(const std::vector<std::string> &args, int *code)
{
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Times t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool onPath(const char *program)
{
    const char *path = std::getenv("PATH");
    std::string p = path ? path : "";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos)
            end = p.size();
        const std::string candidate = p.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<long> numbers;
    if (const int code = benchargs::readNumbers(argc, argv, "svfplayer_versus [runs]", 1, numbers); code >= 0)
        return code;
    const int runs = static_cast<int>(benchargs::numberOr(numbers, 0, 9));
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string ours = std::filesystem::path(self).parent_path() / "svfplay";
    char tmpl[] = "/tmp/svfversus.XXXXXX";
    if (!mkdtemp(tmpl))
        return 2;
    const std::string dir = tmpl;
    const std::string config = dir + "/dummy.cfg";
    std::ofstream(config) << "adapter driver dummy\nadapter speed 10000\ntransport select jtag\n"
                             "jtag newtap chain tap -irlen 14 -ircapture 0x1 -irmask 0x0 -expected-id 0\ninit\n";
    const bool openocd = onPath("openocd");
    std::printf("SVF player (svfplay on the simulated board) against %s, median of %d whole-process runs\n",
                openocd ? "openocd on its dummy adapter" : "nothing (openocd is not on the PATH)", runs);
    std::printf("  %-12s %10s %12s %12s %8s   %s\n", "file", "size", "ours", "openocd", "ratio",
                "(processor time: ours, openocd, ratio; fastest)");
    int failures = 0;
    std::vector<std::string> files = {shortFile(dir), longFile(dir, false), longFile(dir, true)};
    if (const std::string cpld = cpldFile(dir); !cpld.empty())
        files.push_back(cpld);
    for (const std::string &file : files) {
        std::vector<double> a, b, ac, bc;
        int code = 0;
        for (int i = 0; i < runs; ++i) {
            const Times t = run({ours, file}, &code);
            a.push_back(t.wall);
            ac.push_back(t.cpu);
            if (code != 0)
                ++failures;
            if (openocd) {
                const Times o = run({"openocd", "-f", config, "-c", "svf -quiet " + file, "-c", "shutdown"}, &code);
                b.push_back(o.wall);
                bc.push_back(o.cpu);
                if (code != 0)
                    ++failures;
            }
        }
        const double mb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
        const std::string name = std::filesystem::path(file).filename().string();
        if (openocd)
            std::printf("  %-12s %7.2f MB %10.3f s %10.3f s %8.2f   (%.3f s, %.3f s, %.2f; %.2f)\n", name.c_str(),
                        mb, median(a), median(b), median(a) / median(b), median(ac), median(bc),
                        median(ac) / median(bc), *std::min_element(ac.begin(), ac.end()) /
                                                      *std::min_element(bc.begin(), bc.end()));
        else
            std::printf("  %-12s %7.2f MB %10.3f s %12s %8s\n", name.c_str(), mb, median(a), "-", "-");
    }
    if (failures)
        std::printf("  %d runs did not pass\n", failures);
    std::filesystem::remove_all(dir);
    return failures ? 1 : 0;
}
