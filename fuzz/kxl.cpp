// KXL netlists read into the netlist database, which is then copied and freed.
#include "fuzzsupport.h"
#include "quietcontext.h"

#include "nldb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = qvfuzz::writeInput("in.kxl", data, size);
    qvfuzz::QuietContext quiet;
    NldbContext context{&quiet.engine, 0, 0, 2};
    NldbDatabase *db = NLDB_InitDatabase(&context);
    if (NLDB_KxlParse(&context, db, path.c_str(), 0) == 0) {
        NldbDatabase *copy = NLDB_CopyDatabase(&context, db);
        NLDB_FreeDatabase(&context, &copy);
    }
    NLDB_FreeDatabase(&context, &db);
    return 0;
}
