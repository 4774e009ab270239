// Room for the name indexes' tables.
#include <dxedif/nameindex.h>

#include <sys/mman.h>

#include <cstdlib>

namespace dxedif {

namespace {

// Gives zeroed memory, from calloc below this size and as private anonymous pages from it upwards.
// The release makes the same choice, so it must get the byte count used to allocate.
constexpr size_t kMappedTable = size_t{1} << 20;

} // namespace

void *AllocateTable(size_t bytes)
{
    if (bytes < kMappedTable)
        return std::calloc(1, bytes);
    void *room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    // Only advice: its result is ignored, since the mapping works with ordinary pages too.
    madvise(room, bytes, MADV_HUGEPAGE);
#endif
    return room;
}

void FreeTable(void *room, size_t bytes)
{
    if (!room)
        return;
    if (bytes < kMappedTable)
        std::free(room);
    else
        munmap(room, bytes);
}

} // namespace dxedif
