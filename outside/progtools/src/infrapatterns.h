// The bodies of the infrastructure compiler's patterns (capture, ident, trst, infra), made from the
// devices of a GEN file; see infrapatterns.cpp.
#pragma once

#include <string>

namespace progtool {

struct InfraPatterns {
    std::string capture, ident, trst, infra;
    bool trstPossible = true; // false: the connection file leaves TRST restricted (trst is empty)
};

// Reads the GEN file as the compilers read it and makes the pattern bodies (statements of the
// pattern library, one TAP statement before each TAP's scans). With `connections` the GEN file's
// CON file is converted and read as the compilers do, and each board TAP is scanned on the tester
// TAP of its direct channel. False with `error` (naming the file, with the readers' messages) when a file does not read,
// the GEN file names no device, or the connection file has a cascade or a multidrop bus.
bool infrastructurePatterns(const std::string &gen, bool connections, InfraPatterns &out, std::string &error);

} // namespace progtool
