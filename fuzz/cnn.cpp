// CNN connection files read by the scan-access core.
#include "fuzzsupport.h"

#include "cnn/cnndata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = qvfuzz::writeInput("in.cnn", data, size);
    Cnn_data cnn;
    Viz_ParseCnnFile(&cnn, path.c_str());
    return 0;
}
