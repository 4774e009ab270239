// Linked into the 32-bit build of a library only (cmake: qv_add_32bit_build): takes the place of
// the weak 64-bit answer of buildwidth.cpp.
#include "qvplatform/buildwidth.h"

namespace qvp {

int buildWidth()
{
    return 32;
}

} // namespace qvp
