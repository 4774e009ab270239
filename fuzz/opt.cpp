// The OPT creator over a SENTHIK input: it reads the test and writes the OPT and TPL files.
#include "fuzzsupport.h"
#include "quietcontext.h"

#include "jorvel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string in = qvfuzz::writeInput("in.stk", data, size);
    const std::string opt = qvfuzz::privateDir() + "/out.opt";
    const std::string tpl = qvfuzz::privateDir() + "/out.tpl";
    qvfuzz::QuietContext quiet;
    const OptInfo info{in.c_str(), 4, opt.c_str(), tpl.c_str()};
    Jorvel(&info, &quiet.engine);
    return 0;
}
