#include "qvplatform/buildwidth.h"

namespace qvp {

// Weak: the 32-bit build of a library links buildwidth32.cpp, whose definition takes its place.
// (A weak function is never inlined into its callers, so every caller asks the linked one.)
__attribute__((weak)) int buildWidth()
{
    return 64;
}

std::string widthName(const std::string &base)
{
    return buildWidth() == 32 ? base : base + "_64";
}

} // namespace qvp
