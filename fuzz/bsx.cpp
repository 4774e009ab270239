// The instrument library's BSX header reader, both record forms.
#include "fuzzsupport.h"

#include <jestrak/jestrak.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = qvfuzz::writeInput("in.bsx", data, size);
    BsxInfo info{};
    Jestrakx_GetBsxInfo(path.c_str(), &info);
    BsxInfoShort shortInfo{};
    Jestrak_GetBsxInfo(path.c_str(), &shortInfo);
    return 0;
}
