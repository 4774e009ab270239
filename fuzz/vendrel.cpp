// ADP and ADX adapter files; QV_FUZZ_ADX selects the ADX reader.
#include "fuzzsupport.h"
#include "quietcontext.h"

#include "adpfile.h"
#include "messagesink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qvfuzz::QuietContext quiet;
    // The context points into quiet and the sink points to the context, so this order of
    // declaration keeps both alive until the model is destroyed.
    NldbContext context{&quiet.engine, 0, 0, 2};
    MessageSink sink{&context, nullptr, nullptr};
#ifdef QV_FUZZ_ADX
    const std::string path = qvfuzz::writeInput("in.adx", data, size);
    AdxModel *model = nullptr;
    // Only a model that was created is read and destroyed. The reader's result is not looked at: a
    // rejected file takes the same way to the destroy call.
    if (AdxModel_Create(&sink, &model) == 0) {
        AdxFile_Read(&sink, model, path.c_str());
        AdxModel_Destroy(&sink, &model);
    }
#else
    const std::string path = qvfuzz::writeInput("in.adp", data, size);
    AdpModel *model = nullptr;
    if (AdpModel_Create(&sink, &model) == 0) {
        AdpFile_Read(&sink, model, path.c_str());
        AdpModel_Destroy(&sink, &model);
    }
#endif
    return 0;
}
