// The record heap of the CAD export support library.
//
// A model holds hundreds of thousands of small records (texts, list nodes, pins, terminals,
// attributes), each made and freed one at a time. The general heap spends most of a conversion on
// them: a call per record, a header per record, and a page fault for every 4 KiB of fresh memory.
// The pool carves records of up to kPoolLargest bytes out of 2 MiB chunks that the system may back
// with huge pages: size classes of 16 bytes, each served from 64 KiB runs of a chunk and from a
// free list of its own. Larger requests go to the general heap. The chunks go back to the system
// when the last record of the pool has been freed (when every model is gone), not one by one.
//
// Pooled classes derive from CPooled, which routes their new and delete here. The pool is shared by
// every thread of the library or program copy that links it (one lock); a record is freed by the
// copy that made it, as the converters keep their models inside their own library or program. Builds with AddressSanitizer route
// everything to the general heap, so that the sanitizer keeps watching each record.
#ifndef XNF_POOL_H
#define XNF_POOL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Xnf {

inline constexpr size_t kPoolLargest = 512;

// A lock for short sections (a few dozen instructions): the record heaps take it per call.
class CSpinLock {
public:
    explicit CSpinLock(std::atomic_flag &flag) : m_flag(flag)
    {
        while (m_flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~CSpinLock() { m_flag.clear(std::memory_order_release); }
    CSpinLock(const CSpinLock &) = delete;
    CSpinLock &operator=(const CSpinLock &) = delete;

private:
    std::atomic_flag &m_flag;
};

class CPool {
public:
    static constexpr size_t kGranule = 16;
    static constexpr size_t kClasses = kPoolLargest / kGranule;
    // 24, 40, 56, ... kPoolLargest - 8 bytes (the sizes between two granules), after the others.
    static constexpr size_t kTightClasses = (kPoolLargest - 24) / kGranule + 1;
    static constexpr size_t kChunkShift = 21; // 2 MiB
    static constexpr size_t kChunkSize = size_t{1} << kChunkShift;
    static constexpr size_t kRunShift = 16; // 64 KiB
    static constexpr size_t kRunSize = size_t{1} << kRunShift;
    static constexpr size_t kRunsPerChunk = kChunkSize / kRunSize;

    constexpr CPool() = default;
    CPool(const CPool &) = delete;
    CPool &operator=(const CPool &) = delete;

    // At least size bytes, aligned to 16; throws std::bad_alloc when no memory can be had.
    void *Allocate(size_t size);
    // The same, aligned to 8 only: a size of 24, 40, 56, ... bytes (an odd number of words, up to
    // kPoolLargest) gets a class of exactly that size instead of the next multiple of 16, such as a
    // list node of two links and an 8-byte element.
    void *AllocateTight(size_t size);
    // Frees what Allocate gave (null does nothing); memory from the general heap goes back there.
    void Free(void *pointer);
    // A block for an arena: a run of kRunSize bytes (aligned to 16) for a size up to that, the
    // general heap above; throws std::bad_alloc when no memory can be had. FreeBlock takes it back
    // (freed runs serve the next blocks).
    void *AllocateBlock(size_t size);
    void FreeBlock(void *block);
    // Takes over a mapping of kChunkSize bytes on a kChunkSize boundary that its owner no longer
    // uses: the next chunks are carved out of such mappings before new memory is mapped, so that
    // pages touched once serve again instead of fresh ones. Without live records it is unmapped.
    void KeepChunk(void *base);
    // The same for a mapping offered while its owner frees more of them than the pool takes up (a
    // tree read once, given back behind the reading): it is kept only when the pool will need a
    // chunk before long (it keeps no other one, and its current chunk is past its first quarter, at
    // most kOfferRoom runs left); otherwise it is unmapped, so that memory nothing needs yet is not
    // held beside a fresh chunk.
    void OfferChunk(void *base);
    static constexpr size_t kOfferRoom = kRunsPerChunk * 3 / 4;
    // For tests and benchmarks: chunks held, records live.
    size_t ChunkCount() const { return m_chunkCount; }
    size_t LiveCount() const { return m_live; }
    // Whether the pointer lies in one of the pool's chunks.
    bool Owns(const void *pointer) const;

private:
    struct Chunk {
        uintptr_t base;
        uint32_t nextRun;
        uint8_t runClass[kRunsPerChunk];
    };
    struct Class {
        void *free = nullptr;
        char *next = nullptr;
        char *end = nullptr;
    };

    static size_t ClassSize(size_t index)
    {
        return index < kClasses ? (index + 1) * kGranule : 24 + (index - kClasses) * kGranule;
    }
    void *AllocateIn(size_t index);
    // Returns every chunk to the system once no record is live.
    void ReleaseAll();
    Chunk *Find(uintptr_t address) const;
    void Insert(Chunk *chunk);
    bool NewRun(size_t index);
    Chunk *NewChunk();

    static constexpr uint8_t kBlockRun = 0xFF; // the run class of an arena block

    std::atomic_flag m_lock;
    Class m_classes[kClasses + kTightClasses] = {};
    Chunk *m_current = nullptr;
    void *m_spareChunks = nullptr; // kept mappings, linked through their first word
    void *m_freeRuns = nullptr;    // freed arena blocks, linked the same way
    mutable Chunk *m_lastFound = nullptr;
    // Open-addressed table of the chunks, keyed by address >> kChunkShift.
    Chunk **m_table = nullptr;
    size_t m_tableSize = 0;
    size_t m_chunkCount = 0;
    size_t m_live = 0;
};

// The pool that CPooled classes and texts use (the general heap in sanitizer builds).
void *PoolAllocate(size_t size);
// CPool::AllocateTight of that pool (records and list nodes).
void *PoolAllocateTight(size_t size);
void PoolFree(void *pointer);
// CPool::AllocateBlock, FreeBlock and KeepChunk of that pool (the general heap and an unmap in
// sanitizer builds).
void *PoolAllocateBlock(size_t size);
void PoolFreeBlock(void *block);
void PoolKeepChunk(void *base);
void PoolOfferChunk(void *base);

// Large blocks that go away together, such as the pages of a parsed document: carved one after
// another out of 32 MiB regions that may be backed by huge pages (a request of more than one 2 MiB
// piece gets a region of its own). A region goes back to the system when its last block is freed.
// When the region table is full, blocks come from the general heap.
//
// A block of a shared region never crosses a 2 MiB boundary, so that the region's 2 MiB pieces can
// be told apart: once every block of a piece has been freed and no block will be placed in it
// again, the piece is handed to `keep` (when given) while the rest of the region lives on. A reader
// that frees its document as it goes thus passes pages it has touched to the records it builds.
class CRegionHeap {
public:
    static constexpr size_t kRegionSize = size_t{32} << 20;
    static constexpr size_t kPieceSize = CPool::kChunkSize;
    static constexpr size_t kPiecesPerRegion = kRegionSize / kPieceSize;
    static constexpr size_t kMaxRegions = 1024;

    // `keep` takes over a freed piece: a mapping of kPieceSize bytes on a kPieceSize boundary.
    constexpr explicit CRegionHeap(void (*keep)(void *) = nullptr) : m_keep(keep) {}
    CRegionHeap(const CRegionHeap &) = delete;
    CRegionHeap &operator=(const CRegionHeap &) = delete;

    // At least size bytes, aligned to 16; null when no memory can be had.
    void *Allocate(size_t size);
    // Frees what Allocate gave; null does nothing.
    void Free(void *pointer);
    size_t RegionCount() const { return m_count; }

private:
    struct Region {
        uintptr_t base;
        size_t size;
        size_t used;
        size_t live;
        bool shared;                        // carved into blocks, or one block's own
        uint32_t pieceLive[kPiecesPerRegion]; // live blocks per piece of a shared region
        uint32_t handedOn;                  // pieces given to `keep`, one bit each
    };
    Region *NewRegion(size_t size, bool shared);
    void Release(const Region &region);

    void (*m_keep)(void *) = nullptr;
    std::atomic_flag m_lock;
    Region m_regions[kMaxRegions] = {};
    size_t m_count = 0;
    Region *m_current = nullptr;
};

// The region heap of the process copy (the general heap in sanitizer builds); the two functions
// fit the allocation hooks of a DOM parser.
void *RegionAllocate(size_t size);
void RegionFree(void *pointer);

// A standard allocator over the pool, for the node-based containers (hash maps and sets) that index
// a model: their nodes are small and many, made one by one, and live about as long as the model.
// Nodes that need no more than 8-byte alignment take the tight classes where their size fits one
// (a node of a link, a pointer key and a value is 24 bytes, not 32). Bucket arrays and other
// blocks past kPoolLargest go to the general heap through the same calls.
template <typename T>
struct CPoolAllocator {
    static_assert(alignof(T) <= 16, "the pool aligns to 16 bytes");
    using value_type = T;
    CPoolAllocator() noexcept = default;
    template <typename U>
    CPoolAllocator(const CPoolAllocator<U> &) noexcept
    {
    }
    T *allocate(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        if constexpr (alignof(T) <= 8)
            return static_cast<T *>(PoolAllocateTight(count * sizeof(T)));
        return static_cast<T *>(PoolAllocate(count * sizeof(T)));
    }
    void deallocate(T *pointer, size_t) noexcept { PoolFree(pointer); }
    template <typename U>
    bool operator==(const CPoolAllocator<U> &) const noexcept
    {
        return true;
    }
};

// Hash maps and sets whose nodes come from the pool.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
using CPoolHashMap = std::unordered_map<Key, Value, Hash, std::equal_to<Key>, CPoolAllocator<std::pair<const Key, Value>>>;
template <typename Key, typename Hash = std::hash<Key>>
using CPoolHashSet = std::unordered_set<Key, Hash, std::equal_to<Key>, CPoolAllocator<Key>>;

// Base of the pooled record classes: adds nothing to the layout. The records need no more than
// 8-byte alignment (no member asks for more), so that one of an odd number of words takes a tight
// class.
struct CPooled {
    static void *operator new(size_t size) { return PoolAllocateTight(size); }
    static void operator delete(void *pointer) { PoolFree(pointer); }
};

// A part of a record that is made on first use (a pointer until then): parts that most records of a
// model never fill, kept out of the record so that it stays small. A copy copies the part when made.
template <typename T>
class COnUse {
public:
    COnUse() = default;
    COnUse(const COnUse &other) : m_part(other.m_part ? new T(*other.m_part) : nullptr) {}
    COnUse &operator=(const COnUse &) = delete;
    ~COnUse() { delete m_part; }

    // The part, made when missing.
    T &Get()
    {
        if (!m_part)
            m_part = new T;
        return *m_part;
    }
    // The part when made, else null.
    T *Made() const { return m_part; }
    // Deletes the part; the next Get makes a new one.
    void Drop()
    {
        delete m_part;
        m_part = nullptr;
    }

private:
    T *m_part = nullptr;
};

} // namespace Xnf

#endif
