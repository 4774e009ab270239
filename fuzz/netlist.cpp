// Netlist readers of the converters: both passes over one file, and the one reading the front end
// runs in their place (in the run's record arena, with the net pass after it when it leaves the nets
// to that pass). The two must end alike: the same results and the same device and net lists, field
// by field; a difference aborts. QV_FUZZ_KICAD, QV_FUZZ_ORCAD or QV_FUZZ_NDF names the reader of a
// build of this harness.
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
#include <cstring>

namespace {

#if defined(QV_FUZZ_KICAD)
const char *const kDelimiters = kKiCadDelimiters;
const int kComment = CommentChar_None;
int readDevices(FILE *f, NetlistListHeader *d) { return ReadKiCadDevices(f, d); }
int readNets(FILE *f, NetlistListHeader *n, NetlistListHeader *d) { return ReadKiCadNets(f, n, d); }
int readBoth(FILE *f, NetlistListHeader *d, NetlistListHeader *n, bool *built) { return ReadKiCadBoth(f, d, n, built); }
#elif defined(QV_FUZZ_ORCAD)
const char *const kDelimiters = kOrcadDelimiters;
const int kComment = OrcadCommentChar;
int readDevices(FILE *f, NetlistListHeader *d) { return ReadOrcadDevices(f, d); }
int readNets(FILE *f, NetlistListHeader *n, NetlistListHeader *d) { return ReadOrcadNetsPass(f, n, d); }
int readBoth(FILE *f, NetlistListHeader *d, NetlistListHeader *n, bool *built) { return ReadOrcadBoth(f, d, n, built); }
#else
const char *const kDelimiters = kNdfDelimiters;
const int kComment = NdfCommentChar;
int readDevices(FILE *f, NetlistListHeader *d) { return ReadNdfDevices(f, d); }
int readNets(FILE *f, NetlistListHeader *n, NetlistListHeader *d) { return ReadNdfNetsPass(f, n, d); }
int readBoth(FILE *f, NetlistListHeader *d, NetlistListHeader *n, bool *built) { return ReadNdfBoth(f, d, n, built); }
#endif

// What one way of reading a file ended with.
struct Reading {
    int devicesRead = -1;
    int netsRead = -1;
    NetlistListHeader *devices = CreateDevList();
    NetlistListHeader *nets = CreateDevList();

    ~Reading()
    {
        DestroyNetListStruct(nets);
        DestroyDeviceListStruct(devices);
        std::free(nets); // the list headers are the caller's
        std::free(devices);
    }
};

void restart(FILE *file)
{
    ResetTokenizer();
    ResetLineCounter();
    std::rewind(file);
}

// The passes as the front end runs them: the device pass or the one reading, then the net pass
// unless the nets were built on the way.
void read(FILE *file, Reading &r, bool once)
{
    restart(file);
    bool built = false;
    r.devicesRead = once ? readBoth(file, r.devices, r.nets, &built) : readDevices(file, r.devices);
    ResetTokenizer();
    ResetLineCounter();
    if (r.devicesRead >= 0)
        r.netsRead = built ? r.nets->count : readNets(file, r.nets, r.devices);
    ResetTokenizer();
    ResetLineCounter();
}

// Texts as the writer reads them: a null text is an empty one.
bool same(const char *a, const char *b)
{
    return std::string_view(a ? a : "") == std::string_view(b ? b : "");
}

[[noreturn]] void differ(const char *what)
{
    std::fprintf(stderr, "one reading and two passes differ: %s\n", what);
    std::abort();
}

void compare(const Reading &a, const Reading &b)
{
    if (a.devicesRead != b.devicesRead)
        differ("device pass result");
    if (a.devicesRead < 0)
        return; // the lists of a failed device pass are not used
    if (a.netsRead != b.netsRead)
        differ("net pass result");
    if (a.devices->count != b.devices->count || a.nets->count != b.nets->count)
        differ("list counts");
    auto *d = static_cast<const NetlistDevice *>(a.devices->head);
    auto *e = static_cast<const NetlistDevice *>(b.devices->head);
    for (; d && e; d = d->next, e = e->next) {
        if (!same(d->reference, e->reference) || !same(d->value, e->value) || !same(d->type, e->type) ||
            !same(d->spare1, e->spare1) || !same(d->part, e->part) || !same(d->spare2, e->spare2))
            differ("device texts");
        if (!d->pins != !e->pins || (d->pins && d->pins->count != e->pins->count))
            differ("pin lists");
        auto *p = d->pins ? static_cast<const NetlistPin *>(d->pins->head) : nullptr;
        auto *q = e->pins ? static_cast<const NetlistPin *>(e->pins->head) : nullptr;
        for (; p && q; p = p->next, q = q->next)
            if (!same(p->name, q->name) || !same(p->number, q->number) || p->direction != q->direction)
                differ("pins");
        if (p || q)
            differ("pin chains");
    }
    if (d || e)
        differ("device chains");
    auto *n = static_cast<const NetlistNet *>(a.nets->head);
    auto *m = static_cast<const NetlistNet *>(b.nets->head);
    for (; n && m; n = n->next, m = m->next) {
        if (!same(n->name, m->name) || !same(n->type, m->type) || !same(n->extra, m->extra))
            differ("net texts");
        const NetlistNode *x = n->nodes, *y = m->nodes;
        for (; x && y; x = x->next, y = y->next)
            if (!same(x->reference, y->reference) || !same(x->pinName, y->pinName) ||
                !same(x->pinNumber, y->pinNumber) || x->direction != y->direction)
                differ("nodes");
        if (x || y)
            differ("node chains");
    }
    if (n || m)
        differ("net chains");
}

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
    {
        Reading passes;
        read(file, passes, false);
        NetlistModelArena records; // the front end's: the one reading's records come from it
        {
            Reading once;
            read(file, once, true);
            compare(passes, once);
        }
    }
    std::fclose(file);
    return 0;
}
