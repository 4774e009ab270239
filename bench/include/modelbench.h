// Timed check and write of a generated Snf or Bnf model: each iteration generates a fresh model
// (untimed), then times its integrity check, or its write after an untimed check. The write reports
// the size of the file in the counter file_bytes.
#pragma once

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace modelbench {

template <typename Generate>
void TimeCheck(benchmark::State &state, Generate generate)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto file = generate();
        state.ResumeTiming();
        file->CheckIntegrity();
        state.PauseTiming();
        if (file->m_logger.GetErrorCount() != 0)
            state.SkipWithError("the generated model has errors");
        file.reset();
        state.ResumeTiming();
    }
}

template <typename Generate>
void TimeWrite(benchmark::State &state, const char *fileName, Generate generate)
{
    char pattern[] = "/tmp/modelbench.XXXXXX";
    std::string folder = mkdtemp(pattern) ? pattern : "/tmp";
    std::string path = folder + "/" + fileName;
    for (auto _ : state) {
        state.PauseTiming();
        auto file = generate();
        file->CheckIntegrity();
        state.ResumeTiming();
        if (!file->Write(path.c_str(), "benchmark", 0))
            state.SkipWithError("write failed");
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
    std::error_code error;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path, error));
    std::filesystem::remove_all(folder, error);
}

} // namespace modelbench
