// PENDING ENTRY POINTS
//
// The compiler's parts that are not built yet. Each entry point of quorvel/seam.h that has no
// implementation lives here until its part lands: it reports " internal error" and returns the
// internal code 12 (exit code 11). A part that lands deletes its entries from this file and adds its
// library to the programs in CMakeLists.txt beside this file. When the file is empty, delete it.
#include "quorvel/messages.h"
#include "quorvel/seam.h"

namespace quorvel {
namespace {

int notBuiltYet()
{
    return report_general_error(12);
}

} // namespace

// ---- infrastructure tests -----------------------------------------------------------------------
int generate_infrastructure_tests() { return notBuiltYet(); }

} // namespace quorvel
