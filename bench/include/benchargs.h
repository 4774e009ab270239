// The command line of the timed benchmark runs: positive whole numbers only (sizes, counts).
// --help (or -h) prints the usage and ends with 0; anything else that is not such a number, or one
// number too many, is a usage error (exit 2), so that a mistyped option never starts a long run.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace benchargs {

// Reads the numbers of the command line into `numbers` (at most `most` of them). Returns -1 when
// the run goes on, else the exit code of a run that ends here.
inline int readNumbers(int argc, char **argv, const char *usage, size_t most, std::vector<long> &numbers)
{
    numbers.clear();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: %s\n", usage);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        char *end = nullptr;
        errno = 0;
        const long value = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || errno != 0 || value < 1 || numbers.size() == most) {
            std::fprintf(stderr, "%s: not a size or count: '%s'\nusage: %s\n", argv[0], argv[i], usage);
            return 2;
        }
        numbers.push_back(value);
    }
    return -1;
}

// The i-th number of the command line, or `fallback` when it was not given.
inline long numberOr(const std::vector<long> &numbers, size_t i, long fallback)
{
    return i < numbers.size() ? numbers[i] : fallback;
}

} // namespace benchargs
