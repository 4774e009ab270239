// SENTHIK access and pattern files, read with the checks that run after the parse.
#include "fuzzsupport.h"

#include "senthikdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = qvfuzz::writeInput("in.senthik", data, size);
    SenthikData senthik;
    senthik.parse(path.c_str(), SenthikParseFile, false, true);
    return 0;
}
