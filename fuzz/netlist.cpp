// Netlist readers of the converters: both passes over one file, as the converters' front end runs
// them. QV_FUZZ_KICAD, QV_FUZZ_ORCAD or QV_FUZZ_NDF names the reader of a build of this harness.
#include "fuzzsupport.h"

#include "netconv/converter_messages.h"
#include "netconv/netlist_model.h"
#if defined(QV_FUZZ_KICAD)
#include "kicad_reader.h"
#elif defined(QV_FUZZ_ORCAD)
#include "orcad_reader.h"
#else
#include "ndf_reader.h"
#endif

#include <cstdio>
#include <cstdlib>

namespace {

#if defined(QV_FUZZ_KICAD)
const char *const kDelimiters = kKiCadDelimiters;
const int kComment = CommentChar_None;
int readDevices(FILE *f, NetlistListHeader *d) { return ReadKiCadDevices(f, d); }
int readNets(FILE *f, NetlistListHeader *n, NetlistListHeader *d) { return ReadKiCadNets(f, n, d); }
#elif defined(QV_FUZZ_ORCAD)
const char *const kDelimiters = kOrcadDelimiters;
const int kComment = OrcadCommentChar;
int readDevices(FILE *f, NetlistListHeader *d) { return ReadOrcadDevices(f, d); }
int readNets(FILE *f, NetlistListHeader *n, NetlistListHeader *d) { return ReadOrcadNetsPass(f, n, d); }
#else
const char *const kDelimiters = kNdfDelimiters;
const int kComment = NdfCommentChar;
int readDevices(FILE *f, NetlistListHeader *d) { return ReadNdfDevices(f, d); }
int readNets(FILE *f, NetlistListHeader *n, NetlistListHeader *d) { return ReadNdfNetsPass(f, n, d); }
#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The readers report on standard output; the fuzzer's own report stays on standard error.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = qvfuzz::writeInput("in.net", data, size);
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return 0;
    SetDelimiters(kDelimiters);
    SetCommentChar(kComment);
    ResetTokenizer();
    ResetLineCounter();
    NetlistListHeader *devices = CreateDevList();
    NetlistListHeader *nets = CreateDevList();
    const int read = readDevices(file, devices);
    ResetTokenizer();
    ResetLineCounter();
    if (read >= 0)
        readNets(file, nets, devices);
    ResetTokenizer();
    ResetLineCounter();
    std::fclose(file);
    DestroyNetListStruct(nets);
    DestroyDeviceListStruct(devices);
    std::free(nets); // the list headers are the caller's
    std::free(devices);
    return 0;
}
