// The width a library is built for. A library that the suite builds for 32-bit and for 64-bit
// callers is one source built twice (cmake: qv_add_32bit_build): both builds share their object
// files, and only the 32-bit one links the object that makes buildWidth() answer 32. Its code
// takes the names of the libraries it loads, and the names in its messages, from here.
#pragma once

#include <string>

namespace qvp {

// 64, or 32 in a library's 32-bit build.
int buildWidth();

// The name of a library of this build's width: "bevrik_64" for "bevrik" in the 64-bit build,
// "bevrik" in the 32-bit build.
std::string widthName(const std::string &base);

} // namespace qvp
