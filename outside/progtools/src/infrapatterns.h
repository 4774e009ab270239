// The bodies of the infrastructure compiler's patterns (capture, ident, trst, infra), made from the
// devices of a GEN file; see infrapatterns.cpp.
#pragma once

#include <string>

namespace progtool {

struct InfraPatterns {
    std::string capture, ident, trst, infra;
};

// Reads the GEN file as the compilers read it and makes the pattern bodies (statements of the
// pattern library, one TAP statement before each TAP's scans). False with `error` (the reader's
// messages) when the file does not read or names no device.
bool infrastructurePatterns(const std::string &gen, InfraPatterns &out, std::string &error);

} // namespace progtool
