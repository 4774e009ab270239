// Decoding a large test: a description of 50,000 cells on four TAPs (read and put into scan
// order once per run) and 400 vectors of result memory with a failing bit every 97 bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "korvid/korvid.h"

namespace {

struct LargeTest {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvid_bench";
    std::string brc, evm, rvm, err;

    explicit LargeTest(int cells, int vectors)
    {
        std::filesystem::create_directories(dir);
        brc = (dir / "large.brc").string();
        evm = (dir / "large.evm").string();
        rvm = (dir / "large.rvm").string();
        err = (dir / "large.err").string();
        std::ofstream out(brc, std::ios::binary);
        out << "__BRC_SYNTAX_VERSION_5\nLARGE\nBIG\nNONE\nNONE\nNONE\nORD\n3\n1\n4\n2\nEND\n1\nC 1\nA " << cells << "\n";
        for (int k = 0; k < cells; ++k) // scattered over the TAPs and positions, as a compiler might list them
            out << (k % 4) + 1 << " NET" << k << " " << k << " 0 R " << (k * 7919) % cells << "\n";
        out << "CFG C\nACC A " << vectors << "\nEND_DATA\n";
        std::size_t bytes = static_cast<std::size_t>((cells + 7) / 8) * vectors;
        std::vector<char> image(bytes, 0);
        std::ofstream(evm, std::ios::binary).write(image.data(), static_cast<std::streamsize>(bytes));
        for (std::size_t i = 0; i < bytes; i += 97)
            image[i] = 0x10;
        std::ofstream(rvm, std::ios::binary).write(image.data(), static_cast<std::streamsize>(bytes));
    }
    ~LargeTest() { std::filesystem::remove_all(dir); }
};

void BM_DecodeLargeTest(benchmark::State& state)
{
    LargeTest test(50000, static_cast<int>(state.range(0)));
    EngineContext context{};
    DecodeInfo info{};
    info.errFile = test.err.c_str();
    info.brcFile = test.brc.c_str();
    info.evmFile = test.evm.c_str();
    info.rvmFile = test.rvm.c_str();
    info.status = 1;
    for (auto _ : state) {
        if (Korvid58x2_Execute(&context, &info) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(info.errorCount);
    }
    state.counters["errors"] = info.errorCount;
}
BENCHMARK(BM_DecodeLargeTest)->Arg(1)->Arg(400)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
