// What the reader benchmarks share: the peak memory of the process since the last reset, so that
// each benchmark of a file size reports its own peak, and the counters that every reader prints.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace readerbench {

// Starts a new peak: the heap's free memory goes back to the system, then the kernel sets the
// process's high-water mark back to its current size.
inline void resetPeak()
{
    malloc_trim(0);
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// A size of /proc/self/status ("VmHWM:", "VmRSS:") in MiB.
inline double statusMiB(const char* field)
{
    double kib = 0;
    const size_t length = std::strlen(field);
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, length) == 0)
                kib = std::atof(line + length);
        std::fclose(f);
    }
    return kib / 1024.0;
}

// The peak resident size since the last reset, in MiB.
inline double peakMiB()
{
    return statusMiB("VmHWM:");
}

// The resident size now, in MiB.
inline double residentMiB()
{
    return statusMiB("VmRSS:");
}

// Bytes per second over the file's size, the file's size in MB and the peak memory in MiB.
inline void report(benchmark::State& state, std::int64_t fileBytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fileBytes);
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
    state.counters["peak_MiB"] = peakMiB();
}

} // namespace readerbench
