// VURU files read into the library's parse tree, which is freed after each input.
#include "fuzzsupport.h"
#include "quietcontext.h"

#include "vuru.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = qvfuzz::writeInput("in.vuru", data, size);
    qvfuzz::QuietContext quiet;
    VuruParse(&quiet.engine, path.c_str());
    VuruDestroy(&quiet.engine);
    return 0;
}
