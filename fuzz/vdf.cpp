// VDF files read into the VDF model.
#include "fuzzsupport.h"

#include "vdfdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = qvfuzz::writeInput("in.vdf", data, size);
    VdfData model;
    model.Parse(path.c_str());
    (void)model.getParseErrors();
    return 0;
}
