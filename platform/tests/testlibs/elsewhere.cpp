// A library built away from the test programs, with the platform layer linked in: it loads its
// sibling by name, which the loader must find beside this library, not beside the program.
#include <qvplatform/library.h>

extern "C" __attribute__((visibility("default"))) int qvp_test_load_sibling()
{
    qvp::Library sibling;
    if (!sibling.load("qvp_test_sibling"))
        return -1;
    auto value = sibling.resolveFunction<int (*)()>("qvp_test_sibling_value");
    return value ? value() : -2;
}
