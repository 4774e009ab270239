// What the netlist benchmarks share: CPU time and peak memory of the process, and the driver that
// runs each size in a child process of its own, so that its peak memory is its own.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "benchargs.h"

namespace benchrun {

// CPU time of the process in milliseconds, so that other work on the machine does not skew it.
inline double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// System CPU time of the process in milliseconds (page faults and the kernel's clearing of new
// memory are counted here).
inline double sysMs()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
}

inline double peakMiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Prints the header line, then runs run(n) for every size on the command line (the defaults when
// there is none), each in a child process. 1 when a run failed.
inline int runEachSize(int argc, char **argv, std::vector<long> defaults, const char *header, int (*run)(long))
{
    std::vector<long> sizes;
    const char *self = argc > 0 ? argv[0] : "bench";
    const std::string usage = std::string(std::strrchr(self, '/') ? std::strrchr(self, '/') + 1 : self) + " [size...]";
    if (const int code = benchargs::readNumbers(argc, argv, usage.c_str(), static_cast<size_t>(argc), sizes); code >= 0)
        return code;
    if (sizes.empty())
        sizes = defaults;
    std::printf("%s\n", header);
    std::fflush(stdout);
    int status = 0;
    for (long n : sizes) {
        pid_t child = fork();
        if (child == 0)
            return run(n);
        int rc = 0;
        waitpid(child, &rc, 0);
        if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0)
            status = 1;
    }
    return status;
}

} // namespace benchrun
