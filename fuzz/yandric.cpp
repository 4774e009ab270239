// Intel hexadecimal and Motorola S-record files converted by yandric. The input's first byte picks
// the format (':' Intel, anything else S-record); its size picks the option bits and a range,
// always with the size limit (1 MiB) so that a far address ends in the reader's error, not in a
// large image. The image goes to the private folder.
#include "fuzzsupport.h"
#include "quietcontext.h"

#include <yandric/tobin.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string in = qvfuzz::writeInput("in.hex", data, size);
    const std::string out = qvfuzz::privateDir() + "/out.bin";
    qvfuzz::QuietContext quiet;
    ToBinParameters p{};
    p.options = ((static_cast<uint32_t>(size) * 0x9E3779B1u) >> 24) | ToBin_LimitSize | ToBin_OutputNamed;
    p.inputFile = in.c_str();
    p.format = size > 0 && data[0] == ':' ? ToBin_FormatIntelHex : ToBin_FormatSRecord;
    p.rangeStart = (size & 4) ? 0x100 : 0;
    p.rangeLength = (size & 8) ? 0x40 : 0;
    p.fillByte = 0x5A;
    p.outputFile = out.c_str();
    p.outputKind = 1;
    p.maxSize = 1 << 20;
    ToBin_Execute(&quiet.engine, &p);
    return 0;
}
