// The IEEE 1532 engine's readers: ISC data files (the default build of this harness; the input's
// size picks the CRC check: none, lenient or strict) and, with QV_FUZZ_ISC_CNN, the engine's own
// CNN reader, whose channel sequences are walked afterwards as the stream builders walk them.
#include "fuzzsupport.h"
#include "quietcontext.h"

#include "cnnreader.h"
#include "iscdata.h"
#include "messages.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zolvane::setMessageFilePath(QV_FUZZ_PLDPROG);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qvfuzz::QuietContext quiet;
#if defined(QV_FUZZ_ISC_CNN)
    const std::string path = qvfuzz::writeInput("in.cnn", data, size);
    zolvane::CnnSet *set = nullptr;
    if (zolvane::CnnRead(&quiet.engine, "CnnRead", path.c_str(), &set) == 0 && set) {
        size_t items = 0;
        for (const zolvane::CnnChannel &channel : set->channels) {
            zolvane::forEachSequenceItem(channel, channel.initOffset, [&](char, const char *) { ++items; });
            zolvane::forEachSequenceItem(channel, channel.termOffset, [&](char, const char *) { ++items; });
        }
        (void)items;
    }
    zolvane::cnnFreeSet(&set);
#else
    const std::string path = qvfuzz::writeInput("in.isc", data, size);
    static const uint32_t kOptions[] = {zolvane::IscRead_NoCrcCheck, 0, zolvane::IscRead_StrictCrc};
    zolvane::IscDataFile *file = zolvane::readIscDataFile(&quiet.engine, path.c_str(), kOptions[size % 3]);
    zolvane::freeIscDataFile(file);
#endif
    return 0;
}
