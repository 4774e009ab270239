/*
 * Serves small records and whole blocks from large mapped chunks, and bigger blocks from regions
 * carved front to back. A chunk is split into runs, each run holds blocks of one size class, and a
 * freed block carries the link of its free list in its own first word. The address alone leads
 * back to the chunk through a hash table, so a free needs no size. Region pieces that have emptied
 * are passed to the pool as spare chunks, and the pool unmaps everything once its last live block
 * is freed. The free functions at the end route calls to the two global heaps or to malloc.
 */
#include <xnf/pool.h>

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace Xnf {

namespace {

size_t Hash(uintptr_t key, size_t mask)
{
    // Multiplying by a large odd constant spreads neighbouring keys and the shift drops the low
    // bits of the product. The mask works only for table sizes that are powers of two, which
    // Insert keeps by starting at 64 and doubling.
    return static_cast<size_t>(key * 0x9E3779B97F4A7C15ull >> 20) & mask;
}

// A block of the general heap for requests past the pool's sizes.
void *HeapBlock(size_t size)
{
    // Such a block is not counted in m_live. Free and FreeBlock recognise it because Find knows no
    // chunk for its address.
    void *block = std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

} // namespace

bool CPool::Owns(const void *pointer) const
{
    return Find(reinterpret_cast<uintptr_t>(pointer)) != nullptr;
}

CPool::Chunk *CPool::Find(uintptr_t address) const
{
    if (!m_table)
        return nullptr;
    const uintptr_t key = address >> kChunkShift;
    // Records are mostly freed in the order they were made: the chunk of the last one first.
    if (m_lastFound && m_lastFound->base >> kChunkShift == key)
        return m_lastFound;
    const size_t mask = m_tableSize - 1;
    // Linear probing from the home slot. It ends because Insert keeps at least half the slots
    // empty, and an empty slot proves absence because chunks leave the table only all together, in
    // ReleaseAll.
    for (size_t i = Hash(key, mask);; i = (i + 1) & mask) {
        Chunk *chunk = m_table[i];
        if (!chunk)
            return nullptr;
        if (chunk->base >> kChunkShift == key)
            return m_lastFound = chunk;
    }
}

void CPool::Insert(Chunk *chunk)
{
    // Keeps the table at most half full: with 64 slots the 33rd chunk gives 33 * 2 = 66 and
    // doubles it to 128. The new table is allocated before anything changes, so a throw leaves the
    // old one usable.
    if ((m_chunkCount + 1) * 2 > m_tableSize) {
        const size_t size = m_tableSize ? m_tableSize * 2 : 64;
        auto **table = static_cast<Chunk **>(std::calloc(size, sizeof(Chunk *)));
        if (!table)
            throw std::bad_alloc();
        for (size_t i = 0; i < m_tableSize; ++i) {
            if (Chunk *old = m_table[i]) {
                size_t j = Hash(old->base >> kChunkShift, size - 1);
                while (table[j])
                    j = (j + 1) & (size - 1);
                table[j] = old;
            }
        }
        std::free(m_table);
        m_table = table;
        m_tableSize = size;
    }
    size_t i = Hash(chunk->base >> kChunkShift, m_tableSize - 1);
    while (m_table[i])
        i = (i + 1) & (m_tableSize - 1);
    m_table[i] = chunk;
    ++m_chunkCount;
}

CPool::Chunk *CPool::NewChunk()
{
    // The descriptor lives on the heap, outside the chunk, so that all runs of the chunk can be
    // handed out. The zero fill makes nextRun start at the first run.
    auto *chunk = static_cast<Chunk *>(std::calloc(1, sizeof(Chunk)));
    if (!chunk)
        throw std::bad_alloc();
    uintptr_t base;
    // A spare chunk is reused with its old contents, so callers cannot count on zeroed memory.
    if (m_spareChunks) {
        base = reinterpret_cast<uintptr_t>(m_spareChunks);
        m_spareChunks = *static_cast<void **>(m_spareChunks);
    } else {
        // Twice the size, trimmed to one chunk on a chunk boundary, so that the address tells the chunk.
        void *mapped = mmap(nullptr, kChunkSize * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            std::free(chunk);
            throw std::bad_alloc();
        }
        const auto start = reinterpret_cast<uintptr_t>(mapped);
        // If the mapping starts a quarter chunk past a boundary, three quarters are cut off in
        // front and a quarter behind, which leaves exactly one aligned chunk.
        base = (start + kChunkSize - 1) & ~(kChunkSize - 1);
        if (base > start)
            munmap(mapped, base - start);
        if (base + kChunkSize < start + kChunkSize * 2)
            munmap(reinterpret_cast<void *>(base + kChunkSize), start + kChunkSize * 2 - base - kChunkSize);
        // One fault per 2 MiB instead of one per page where the system allows it; a refusal costs speed only.
        madvise(reinterpret_cast<void *>(base), kChunkSize, MADV_HUGEPAGE);
    }
    chunk->base = base;
    // Until Insert succeeds nothing else refers to the chunk, so a failure must give back both the
    // mapping and the descriptor here.
    try {
        Insert(chunk);
    } catch (...) {
        munmap(reinterpret_cast<void *>(base), kChunkSize);
        std::free(chunk);
        throw;
    }
    return chunk;
}

bool CPool::NewRun(size_t index)
{
    if (!m_current || m_current->nextRun == kRunsPerChunk)
        m_current = NewChunk();
    const uint32_t run = m_current->nextRun++;
    // Free reads the class back from here, which is how it finds the right list from an address.
    m_current->runClass[run] = static_cast<uint8_t>(index);
    const size_t size = ClassSize(index);
    char *start = reinterpret_cast<char *>(m_current->base + run * kRunSize);
    m_classes[index].next = start;
    // The end is rounded down to a whole number of blocks, so that next meets it exactly. If a run
    // were 4096 bytes and a block 48, 85 blocks would fit and the end would lie 4080 bytes in.
    m_classes[index].end = start + kRunSize / size * size;
    return true;
}

void *CPool::Allocate(size_t size)
{
    if (size > kPoolLargest)
        return HeapBlock(size);
    // With a granule of 16, sizes 1 to 16 give class 0 and 17 to 32 give class 1; a request for 0
    // bytes is served from class 0 as well.
    return AllocateIn(size ? (size - 1) / kGranule : 0);
}

void *CPool::AllocateTight(size_t size)
{
    // Sizes 8 past a multiple of the granule have classes of their own behind the regular ones,
    // which avoids rounding them up. With a granule of 16, 24 gives the first of them and 40 the
    // second, while 32 goes to Allocate.
    if (size < 24 || size > kPoolLargest || size % kGranule != 8)
        return Allocate(size);
    return AllocateIn(kClasses + (size - 24) / kGranule);
}

void *CPool::AllocateIn(size_t index)
{
    const size_t classSize = ClassSize(index);
    CSpinLock lock(m_lock);
    Class &cls = m_classes[index];
    void *block;
    // Freed blocks go out again first, the latest one before the others; only then is the class's
    // run carved further.
    if (cls.free) {
        block = cls.free;
        cls.free = *static_cast<void **>(block);
    } else {
        // Holds for a class that has no run yet as well as for a used-up one. If NewRun throws,
        // m_live has not been raised yet.
        if (cls.next == cls.end)
            NewRun(index);
        block = cls.next;
        cls.next += classSize;
    }
    ++m_live;
    return block;
}

// The pointer must be the start of a block still in use: its first word is overwritten with the
// list link at once.
void CPool::Free(void *pointer)
{
    if (!pointer)
        return;
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    CSpinLock lock(m_lock);
    Chunk *chunk = Find(address);
    if (!chunk) {
        std::free(pointer);
        return;
    }
    const uint8_t runClass = chunk->runClass[(address - chunk->base) >> kRunShift];
    if (runClass == kBlockRun) {
        // An arena block handed to the record free: it goes back as a block.
        void *run = reinterpret_cast<void *>(address & ~(kRunSize - 1));
        *static_cast<void **>(run) = m_freeRuns;
        m_freeRuns = run;
    } else {
        Class &cls = m_classes[runClass];
        *static_cast<void **>(pointer) = cls.free;
        cls.free = pointer;
    }
    // Counts records and blocks together. At zero no block of any chunk is in use, so the lists
    // just updated can be dropped with the memory they run through.
    if (--m_live == 0)
        ReleaseAll();
}

void *CPool::AllocateBlock(size_t size)
{
    // A block takes a whole run whatever its size, and a freed one is reused only for other
    // blocks.
    if (size > kRunSize)
        return HeapBlock(size);
    CSpinLock lock(m_lock);
    void *block = m_freeRuns;
    if (block) {
        m_freeRuns = *static_cast<void **>(block);
    } else {
        if (!m_current || m_current->nextRun == kRunsPerChunk)
            m_current = NewChunk();
        const uint32_t run = m_current->nextRun++;
        m_current->runClass[run] = kBlockRun;
        block = reinterpret_cast<void *>(m_current->base + run * kRunSize);
    }
    ++m_live;
    return block;
}

// Expects the address AllocateBlock returned: the run's class is not looked at before the block
// joins the free runs.
void CPool::FreeBlock(void *block)
{
    if (!block)
        return;
    {
        CSpinLock lock(m_lock);
        if (Find(reinterpret_cast<uintptr_t>(block))) {
            *static_cast<void **>(block) = m_freeRuns;
            m_freeRuns = block;
            if (--m_live == 0)
                ReleaseAll();
            return;
        }
    }
    std::free(block);
}

// Takes over the mapping, which must be one chunk long and lie on a chunk boundary, since NewChunk
// uses it as it is.
void CPool::KeepChunk(void *base)
{
    if (!base)
        return;
    {
        CSpinLock lock(m_lock);
        // Spares are unmapped by the ReleaseAll that follows the last free. With nothing live no
        // such free is pending, so the chunk is unmapped right away.
        if (m_live > 0) {
            *static_cast<void **>(base) = m_spareChunks;
            m_spareChunks = base;
            return;
        }
    }
    munmap(base, kChunkSize);
}

void CPool::OfferChunk(void *base)
{
    if (!base)
        return;
    {
        CSpinLock lock(m_lock);
        const size_t room = m_current ? kRunsPerChunk - m_current->nextRun : 0;
        // Accepts the chunk only if the pool is likely to need one soon: no spare is waiting and
        // the current chunk has few runs left, or there is no current chunk (room 0).
        if (m_live > 0 && !m_spareChunks && room <= kOfferRoom) {
            *static_cast<void **>(base) = nullptr;
            m_spareChunks = base;
            return;
        }
    }
    munmap(base, kChunkSize);
}

// Runs with the lock held and m_live at zero. Spares are not in the table, so the two loops unmap
// different chunks.
void CPool::ReleaseAll()
{
    while (m_spareChunks) {
        // The link lies inside the chunk and must be read before the chunk is unmapped.
        void *next = *static_cast<void **>(m_spareChunks);
        munmap(m_spareChunks, kChunkSize);
        m_spareChunks = next;
    }
    m_freeRuns = nullptr;
    for (size_t i = 0; i < m_tableSize; ++i) {
        if (Chunk *chunk = m_table[i]) {
            munmap(reinterpret_cast<void *>(chunk->base), kChunkSize);
            std::free(chunk);
        }
    }
    std::free(m_table);
    m_table = nullptr;
    m_tableSize = 0;
    m_chunkCount = 0;
    m_current = nullptr;
    m_lastFound = nullptr;
    for (Class &cls : m_classes)
        cls = Class{};
}

// Returns null when the region table is full or the mapping fails; Allocate then falls back to the
// general heap. The returned pointer is a table slot, which Free may refill with another region.
CRegionHeap::Region *CRegionHeap::NewRegion(size_t size, bool shared)
{
    if (m_count == kMaxRegions)
        return nullptr;
    const size_t chunk = kPieceSize;
    // Whole pieces only; the extra piece mapped below leaves room to move the base up to a piece
    // boundary.
    size = (size + chunk - 1) & ~(chunk - 1);
    void *mapped = mmap(nullptr, size + chunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t base = (start + chunk - 1) & ~(chunk - 1);
    if (base > start)
        munmap(mapped, base - start);
    if (base + size < start + size + chunk)
        munmap(reinterpret_cast<void *>(base + size), start + chunk - base);
    madvise(reinterpret_cast<void *>(base), size, MADV_HUGEPAGE);
    Region &region = m_regions[m_count++];
    region = Region{};
    region.base = base;
    region.size = size;
    region.shared = shared;
    return &region;
}

void CRegionHeap::Release(const Region &region)
{
    if (!region.handedOn) {
        munmap(reinterpret_cast<void *>(region.base), region.size);
        return;
    }
    // The pieces handed on belong to their keeper now: unmap the runs of pieces between them.
    size_t first = 0;
    // The loop goes one past the last piece so that a run reaching the end is unmapped too. With
    // four pieces and the middle two handed on, i = 1 unmaps piece 0, i = 2 nothing and i = 4
    // piece 3.
    for (size_t i = 0; i <= kPiecesPerRegion; ++i) {
        if (i < kPiecesPerRegion && !(region.handedOn & (1u << i)))
            continue;
        if (i > first)
            munmap(reinterpret_cast<void *>(region.base + first * kPieceSize), (i - first) * kPieceSize);
        first = i + 1;
    }
}

// Unlike the pool this does not throw: when the general heap has nothing left either, the result
// is null.
void *CRegionHeap::Allocate(size_t size)
{
    size = size ? (size + 15) & ~size_t{15} : 16;
    {
        CSpinLock lock(m_lock);
        Region *region = nullptr;
        size_t offset = 0;
        // A block larger than a piece gets a region of its own, which is unmapped as soon as the
        // block is freed.
        if (size > kPieceSize) {
            region = NewRegion(size, false);
        } else {
            if (m_current) {
                // Each block has to lie in one piece because pieceLive counts it there. If a piece
                // were 0x1000 bytes, a block of 0x100 at 0xF80 would end at 0x107F; the two differ
                // in bit 0x1000, so the block moves to 0x1000.
                offset = m_current->used;
                // A block that would cross into the next piece starts there.
                if ((offset ^ (offset + size - 1)) >= kPieceSize)
                    offset = (offset + size - 1) & ~(kPieceSize - 1);
            }
            if (!m_current || offset + size > m_current->size) {
                // The previous region stays in the table until its last block is freed. On failure
                // m_current becomes null and the next small request tries again.
                m_current = NewRegion(kRegionSize, true);
                offset = 0;
            }
            region = m_current;
        }
        if (region) {
            if (region->shared)
                ++region->pieceLive[offset / kPieceSize];
            region->used = offset + size;
            ++region->live;
            return reinterpret_cast<void *>(region->base + offset);
        }
    }
    return std::malloc(size);
}

void CRegionHeap::Free(void *pointer)
{
    if (!pointer)
        return;
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    void *piece = nullptr;
    bool fromHeap = false;
    {
        CSpinLock lock(m_lock);
        size_t i = m_count;
        // Searches from the newest region back. Without a match i wraps past zero to the largest
        // size_t, which the test below takes as not found.
        while (i-- > 0 && (address < m_regions[i].base || address >= m_regions[i].base + m_regions[i].size)) {
        }
        if (i >= m_count) {
            // Not a region's block: it came from the general heap (freed after the lock).
            fromHeap = true;
        } else {
            Region &region = m_regions[i];
            if (--region.live == 0) {
                Release(region);
                // The last region moves into the gap, so m_current must follow it if it was the
                // last, and must be cleared if the released region was the current one. The
                // comparison is made before either changes.
                const bool current = m_current == &region;
                Region *last = &m_regions[m_count - 1];
                if (m_current == last)
                    m_current = &region;
                region = *last;
                --m_count;
                if (current)
                    m_current = nullptr;
                return;
            }
            if (region.shared) {
                const size_t index = (address - region.base) / kPieceSize;
                // A piece is handed on when its last block goes and no block will be placed in it again:
                // the region is no longer the one carved, or carving has moved past the piece.
                if (--region.pieceLive[index] == 0 && m_keep &&
                    (&region != m_current || region.used >= (index + 1) * kPieceSize)) {
                    // The bit keeps Release from unmapping the piece. Its addresses still fall
                    // into this region's range, so blocks the pool places there must go back
                    // through the pool's own free.
                    region.handedOn |= 1u << index;
                    piece = reinterpret_cast<void *>(region.base + index * kPieceSize);
                }
            }
        }
    }
    // Called after the lock is dropped, so that this heap's lock is not held while the keeper
    // takes its own.
    if (fromHeap)
        std::free(pointer);
    else if (piece)
        m_keep(piece);
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer each request goes to malloc, so that the tool can watch every block
// separately.
constexpr bool kUsePool = false;
#else
constexpr bool kUsePool = true;
#endif

// Constant initialisation makes both heaps usable from static constructors in other files.
constinit CPool g_pool;
// Works only as long as a region piece has the size and alignment of a pool chunk.
void KeepInPool(void *piece)
{
    g_pool.KeepChunk(piece);
}

constinit CRegionHeap g_regions(KeepInPool);

} // namespace

// May return null, whereas the Pool functions throw std::bad_alloc; blocks from here go back
// through RegionFree.
void *RegionAllocate(size_t size)
{
    if constexpr (kUsePool)
        return g_regions.Allocate(size);
    return std::malloc(size ? size : 1);
}

void RegionFree(void *pointer)
{
    if constexpr (kUsePool)
        g_regions.Free(pointer);
    else
        std::free(pointer);
}

void *PoolAllocate(size_t size)
{
    if constexpr (kUsePool)
        return g_pool.Allocate(size);
    void *block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void *PoolAllocateTight(size_t size)
{
    if constexpr (kUsePool)
        return g_pool.AllocateTight(size);
    return PoolAllocate(size);
}

void *PoolAllocateBlock(size_t size)
{
    if constexpr (kUsePool)
        return g_pool.AllocateBlock(size);
    return PoolAllocate(size);
}

void PoolFreeBlock(void *block)
{
    if constexpr (kUsePool)
        g_pool.FreeBlock(block);
    else
        std::free(block);
}

void PoolKeepChunk(void *base)
{
    if constexpr (kUsePool)
        g_pool.KeepChunk(base);
    else if (base)
        munmap(base, CPool::kChunkSize);
}

void PoolOfferChunk(void *base)
{
    if constexpr (kUsePool)
        g_pool.OfferChunk(base);
    else if (base)
        munmap(base, CPool::kChunkSize);
}

// Takes records and also blocks from PoolAllocateBlock; the run's class tells them apart.
void PoolFree(void *pointer)
{
    if constexpr (kUsePool)
        g_pool.Free(pointer);
    else
        std::free(pointer);
}

} // namespace Xnf
