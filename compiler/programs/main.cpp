// quorvel58x2 / quorvel5820: the test-sequence compiler. The family is chosen by the build.
#include "quorvel/driver.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    args.reserve(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return quorvel::compiler_main(args);
}
