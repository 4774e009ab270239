// BSDL descriptions: the reader with and without the IEEE 1532 attributes.
#include "fuzzsupport.h"

#include <bevrik/bsdl.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text = qvfuzz::text(data, size);
    for (bool isc : {false, true}) {
        auto device = bevrik::parseText(text, "in.bsd", std::string(), isc);
        if (device)
            (void)device->errorCount();
    }
    return 0;
}
