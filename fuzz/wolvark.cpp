// The DIF generator's readers: an input is a PCF text, then a line "--KXL--" and the KXL netlist
// (syntax 1.0) of the same board; no select file. The DIF is written into the private folder.
#include "fuzzsupport.h"
#include "quietcontext.h"

#include <wolvark/wolvark.h>

#include <cstdio>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input = qvfuzz::text(data, size);
    const std::string_view marker = "\n--KXL--\n";
    const size_t at = input.find(marker);
    const std::string_view pcf = input.substr(0, at);
    const std::string_view kxl = at == std::string_view::npos ? std::string_view() : input.substr(at + marker.size());
    const std::string pcfFile = qvfuzz::writeInput("board.pcf", reinterpret_cast<const uint8_t *>(pcf.data()), pcf.size());
    qvfuzz::writeInput("board.kxl", reinterpret_cast<const uint8_t *>(kxl.data()), kxl.size());
    for (const char *name : {"/board.dif", "/board.!if"})
        std::remove((qvfuzz::privateDir() + name).c_str());
    qvfuzz::QuietContext quiet;
    DifInfo info{};
    info.pcfPath = pcfFile.c_str();
    info.toolName = "fuzz";
    CreateDif(&info, &quiet.engine);
    info.flags = DifFlag_PullOption;
    CreateDif(&info, &quiet.engine);
    return 0;
}
