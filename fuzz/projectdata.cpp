// Project data files: imported into a record (every block of it from our allocator, freed after
// each input), and a record that was filled is exported again.
#include "fuzzsupport.h"
#include "quietcontext.h"

#include <mordik/mordik.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<void *> blocks;

void *allocate(size_t size)
{
    void *p = std::calloc(1, size ? size : 1);
    if (p)
        blocks.push_back(p);
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string in = qvfuzz::writeInput("in.dat", data, size);
    const std::string out = qvfuzz::privateDir() + "/out.dat";
    std::remove(out.c_str());
    qvfuzz::QuietContext quiet;
    ProjectData record{};
    if (ImportData(&quiet.engine, &record, in.c_str(), &allocate) == 0)
        ExportData(&quiet.engine, &record, out.c_str());
    for (void *p : blocks)
        std::free(p);
    blocks.clear();
    return 0;
}
