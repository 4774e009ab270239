// quorvel58x2 / quorvel5820: the test-sequence compiler. The family is chosen by the build.
#include "quorvel/driver.h"

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Beyond a file-size limit a write fails (EFBIG) as on a full disk, and the run cleans up and
    // says so, instead of being ended by the signal with its temporary files left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args;
    args.reserve(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return quorvel::compiler_main(args);
}
