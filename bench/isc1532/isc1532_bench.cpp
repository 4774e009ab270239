// ISC data files read by the IEEE 1532 engine: a 20 MB file (data blocks of 1,000 repeat lists,
// each holding one vector of 1,024 bits written over lines of 64 digits) is generated into a
// temporary folder with its file CRC, then
//   - checked: the strict file-CRC check (Zolvane_CheckCrc),
//   - read: the whole file read with its CRC check (the data check of Zolvane_CheckData, which
//     runs the check and reads the body).
//
//   isc1532_bench                        (reports MB/s per benchmark)
#include <zolvane/zolvane.h>

#include "iscdata.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr size_t kTargetBytes = 20u * 1024u * 1024u;

const std::string &dataFile()
{
    static const std::string path = [] {
        char tmpl[] = "/tmp/isc1532_bench_XXXXXX";
        const char *dir = mkdtemp(tmpl);
        if (!dir)
            return std::string();
        std::string text = "IEEE_1532_Data (\nheader (\n  STD_Version   STD_1532_2002\n  entity        BENCH\n  )";
        uint64_t x = 88172645463325252ull;
        for (int block = 0; text.size() < kTargetBytes; ++block) {
            text += (block ? ",\ndata B" : " \ndata B") + std::to_string(block) + " (";
            for (int r = 0; r < 1000 && text.size() < kTargetBytes; ++r) {
                text += "\n  repeat (\n";
                for (int line = 0; line < 4; ++line) {
                    text += '\t';
                    for (int d = 0; d < 64; ++d) {
                        x ^= x << 13;
                        x ^= x >> 7;
                        x ^= x << 17;
                        text += "0123456789ABCDEF"[x & 15];
                    }
                    text += '\n';
                }
                text += "    )";
            }
            text += "\n  )";
        }
        text += "\n)\n";
        char crc[8];
        std::snprintf(crc, sizeof crc, "%04X\n", zolvane::iscCrc(text.data(), text.size()));
        const std::string file = std::string(dir) + "/bench.isc";
        std::ofstream(file, std::ios::binary) << text << crc;
        return file;
    }();
    return path;
}

void setBytes(benchmark::State &state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(dataFile())));
}

void CheckCrc(benchmark::State &state)
{
    for (auto _ : state)
        if (Zolvane_CheckCrc(dataFile().c_str(), nullptr) != 0)
            state.SkipWithError("the file CRC does not match");
    setBytes(state);
}
BENCHMARK(CheckCrc)->Unit(benchmark::kMillisecond);

void CheckData(benchmark::State &state)
{
    for (auto _ : state)
        if (Zolvane_CheckData(dataFile().c_str(), nullptr) != 0)
            state.SkipWithError("the file does not read");
    setBytes(state);
}
BENCHMARK(CheckData)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (dataFile().empty())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(std::filesystem::path(dataFile()).parent_path());
    return 0;
}
