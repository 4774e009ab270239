// SVF player throughput: generates SVF files in a temporary folder, plays each on the simulated
// board of three devices (all in BYPASS) with an error file, and prints MB of SVF per second.
//
//   svfplayer_bench [statements [bits]]   defaults: 1,000,000 SDR statements; one 10,000,000-bit SDR
//
// 1. many short SDR statements, each with TDI, TDO and MASK;
// 2. one long SDR whose values run over lines of at most 500 characters, played with the DR
//    scan cut into pieces of the short scan operations and again as one long DR scan.
#include "lcg.h"

#include <enginecontext.h>
#include <pirrel/pirrelsim.h>
#include <svf/svfplayer.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchargs.h"

namespace {

using svfbench::Lcg;

// SVF hexadecimal (most significant digit first) of bits, bit 0 first.
std::string hexOf(const std::vector<uint8_t> &bits)
{
    const size_t digits = (bits.size() + 3) / 4;
    std::string s(digits, '0');
    for (size_t d = 0; d < digits; ++d) {
        unsigned v = 0;
        for (unsigned b = 0; b < 4; ++b)
            if (d * 4 + b < bits.size() && bits[d * 4 + b])
                v |= 1u << b;
        s[digits - 1 - d] = "0123456789ABCDEF"[v];
    }
    return s;
}

void writeWrapped(std::ofstream &out, const std::string &hex)
{
    for (size_t p = 0; p < hex.size(); p += 480)
        out << hex.substr(p, 480) << '\n';
}

std::string shortFile(const std::string &dir, long statements)
{
    const std::string name = dir + "/short.svf";
    std::ofstream out(name);
    out << "ENDIR IDLE;\nENDDR IDLE;\nSTATE RESET;\nSIR 14 TDI (3FFF);\n";
    Lcg rng;
    char line[128];
    for (long n = 0; n < statements; ++n) {
        // Three BYPASS bits: TDO is TDI three bits later; the first three bits are not compared.
        const uint32_t tdi = rng.next();
        std::snprintf(line, sizeof line, "SDR 32 TDI (%08X) TDO (%08X) MASK (FFFFFFF8);\n", tdi, tdi << 3);
        out << line;
    }
    return name;
}

std::string longFile(const std::string &dir, long bits)
{
    const std::string name = dir + "/long.svf";
    std::ofstream out(name);
    std::vector<uint8_t> tdi(static_cast<size_t>(bits)), tdo(static_cast<size_t>(bits), 0), mask(static_cast<size_t>(bits), 1);
    Lcg rng;
    for (auto &b : tdi)
        b = rng.next() & 1u;
    for (size_t k = 3; k < tdo.size(); ++k)
        tdo[k] = tdi[k - 3];
    mask[0] = mask[1] = mask[2] = 0;
    out << "ENDIR IDLE;\nENDDR IDLE;\nSTATE RESET;\nSIR 14 TDI (3FFF);\nSDR " << bits << " TDI (\n";
    writeWrapped(out, hexOf(tdi));
    out << ")\nTDO (\n";
    writeWrapped(out, hexOf(tdo));
    out << ")\nMASK (\n";
    writeWrapped(out, hexOf(mask));
    out << ");\n";
    return name;
}

int errors = 0;

int onMessage(void *, const EngineMessage *m)
{
    if (m->kind == 0) {
        std::fprintf(stderr, "  %s\n", m->text);
        ++errors;
    }
    return 0;
}

double play(SflHandle table, const std::string &svf, const std::string &err, bool longScans)
{
    SflControllerInfo *info = PirrelSim_ControllerInfo();
    info->capabilities1 = longScans ? 3 : 0;
    SvfInfo i{};
    i.svfSource = svf.c_str();
    i.errorFile = err.c_str();
    i.tckFrequency = 10000;
    i.tap = 1;
    EngineContext ctx{};
    ctx.messageCallback = &onMessage;
    ctx.verbosity = 1;
    const auto t0 = std::chrono::steady_clock::now();
    const int r = Svf_Execute(table, &ctx, &i);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double mb = static_cast<double>(std::filesystem::file_size(svf)) / 1e6;
    std::printf("  %-44s %8.1f MB  %7.2f s  %8.2f MB/s  (result %d, word %d)\n",
                (std::filesystem::path(svf).filename().string() + (longScans ? ", long DR scans" : ", DR scans in pieces")).c_str(),
                mb, s, mb / s, r, ctx.result);
    if (r != 0)
        ++errors;
    return mb / s;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<long> numbers;
    if (const int code = benchargs::readNumbers(argc, argv, "svfplayer_bench [statements [bits]]", 2, numbers);
        code >= 0)
        return code;
    const long statements = benchargs::numberOr(numbers, 0, 1000000);
    const long bits = benchargs::numberOr(numbers, 1, 10000000);
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 0);
    char tmpl[] = "/tmp/svfbench.XXXXXX";
    if (!mkdtemp(tmpl))
        return 2;
    const std::string dir = tmpl;

    SflHandle table = SflInit("boardsim", 0);
    if (!table || SFL_OP(table, open_sfl)("board=" QV_SVF_BOARD) != 0) {
        std::fprintf(stderr, "cannot open the simulated board: %s\n", PirrelSim_BoardError());
        return 2;
    }
    std::printf("SVF player on the simulated board (three devices in BYPASS), with an error file:\n");
    const std::string s = shortFile(dir, statements);
    play(table, s, dir + "/short.err", true);
    const std::string l = longFile(dir, bits);
    play(table, l, dir + "/long.err", false);
    play(table, l, dir + "/long.err", true);
    SFL_OP(table, close_sfl)();
    SflExit(table);
    std::filesystem::remove_all(dir);
    return errors ? 1 : 0;
}
