// Program then Verify of a 32 MiB image with the block flash engine: 2048-byte pages with 64 spare
// bytes, 64 pages a block, 512 blocks on the NAND model behind TAP 1 of the simulated QV5822 (16 MiB
// of image memory). Reports the wall time of each action, the image loads (one per image window)
// and the throughput. Run with QV_DEVICEIO_BACKEND=controllersim and QV_CLOCK=virtual (set here).
#include <grestil/grestil.h>
#include <jestrak58x2sim/flashbench.h>
#include <jestrak58x2sim/jestrak58x2sim.h>

#include <enginecontext.h>

#include <qvplatform/clock.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Counter {
    int loads = 0;
};

int32_t countLoads(void* user, const EngineMessage* m)
{
    if (m->kind == 3 && m->text && std::strcmp(m->text, "load image") == 0)
        ++static_cast<Counter*>(user)->loads;
    return 0;
}

void BM_ProgramVerify32MiB(benchmark::State& state)
{
    setenv("QV_DEVICEIO_BACKEND", "controllersim", 1);
    qvp::clock::useVirtualClock();
    jestrak58x2sim::FlashBench bench(QV_FIXTURES, std::string(QV_BINARY_DIR) + "/bin");
    if (!bench.create() || !bench.compile() || !bench.writeEntries({}) ||
        !bench.writeXdl("flash.xdl", "PageDataSize=2048\nPageSpareSize=64\nPagesPerBlock=64\nBlocks=512\n") ||
        !bench.writeBoard("nand 1 2048 64 64 512") || !bench.controller("type=QV5822 pod=0")) {
        state.SkipWithError(bench.error().c_str());
        return;
    }
    const std::size_t size = std::size_t(32) << 20;
    {
        std::vector<char> image(size);
        for (std::size_t i = 0; i < size; ++i)
            image[i] = static_cast<char>((i * 2654435761u) >> 13);
        // The bad-block mark of each block (first spare byte of its first page) stays 0xFF.
        for (std::size_t at = 2048; at < size; at += 64 * 2112)
            image[at] = static_cast<char>(0xFF);
        std::ofstream(bench.path("image.bin"), std::ios::binary).write(image.data(), static_cast<std::streamsize>(size));
    }
    ICLHandle* session = Jestrak58x2Sim_Open("PCI0");
    const std::string xdl = bench.path("flash.xdl"), image = bench.path("image.bin");
    Counter counter;
    EngineContext context{};
    context.verbosity = 5;
    context.messageCallback = countLoads;
    context.messageUserData = &counter;
    BlockFlashInfo info{};
    info.xdl = xdl.c_str();
    info.handler = "table";
    info.action = BlockFlash_Initialize;
    if (!session || Grestil_Execute(session, &info, &context) != 0) {
        state.SkipWithError("Initialize failed");
        return;
    }
    info.flags = BlockFlash_Initialized;
    info.imageFile = image.c_str();
    double programSeconds = 0, verifySeconds = 0;
    int programLoads = 0, verifyLoads = 0;
    for (auto _ : state) {
        for (int action : {BlockFlash_Program, BlockFlash_Verify}) {
            counter.loads = 0;
            info.action = action;
            const auto start = std::chrono::steady_clock::now();
            const int32_t rc = Grestil_Execute(session, &info, &context);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (rc != 0) {
                state.SkipWithError(action == BlockFlash_Program ? "Program failed" : "Verify failed");
                break;
            }
            (action == BlockFlash_Program ? programSeconds : verifySeconds) = seconds;
            (action == BlockFlash_Program ? programLoads : verifyLoads) = counter.loads;
        }
    }
    Jestrak58x2Sim_Close(session);
    state.counters["program_s"] = programSeconds;
    state.counters["verify_s"] = verifySeconds;
    state.counters["program_image_loads"] = programLoads;
    state.counters["verify_image_loads"] = verifyLoads;
    state.counters["program_MiB_per_s"] = programSeconds > 0 ? 32.0 / programSeconds : 0;
}

BENCHMARK(BM_ProgramVerify32MiB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
