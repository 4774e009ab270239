// GEN board files: read, and what was read written again.
#include "fuzzsupport.h"
#include "quietcontext.h"

#include "genfile.h"
#include "messagesink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = qvfuzz::writeInput("in.gen", data, size);
    const std::string out = qvfuzz::privateDir() + "/out.gen";
    qvfuzz::QuietContext quiet;
    NldbContext context{&quiet.engine, 0, 0, 2};
    MessageSink sink{&context, nullptr, nullptr};
    GenData gen;
    GenData_Init(&gen, &sink);
    GenReaderState state;
    GenReaderState_Init(&state);
    // The read takes no path argument, so the name has to be in gen before it.
    GenText_Set(&gen, &gen.fileName, path.c_str());
    // The read fills state for the write, which runs only after a result of 0.
    if (GenFile_Read(&gen, &state) == 0)
        GenFile_Write(&gen, &state, out.c_str(), "", "");
    // Runs after a failed read too.
    GenData_Free(&gen);
    return 0;
}
