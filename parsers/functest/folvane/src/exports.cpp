// The factory of the hestrik library: its only export.
#include "qvfolvaneparser.h"

#include <new>

extern "C" QViFolvaneParser *CreateQVFolvaneParser(void)
{
    try {
        return new (std::nothrow) QVFolvaneParser;
    } catch (...) {
        return nullptr;
    }
}
