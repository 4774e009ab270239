// The record heap: size classes, reuse, chunk ownership and release, large requests, and use from
// several threads.
#include <xnf/pool.h>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace Xnf;

namespace {

struct Block {
    void *pointer;
    size_t size;
    unsigned char mark;
};

// Fills every block with its own mark, then checks that no block was overwritten by another.
void Mark(const std::vector<Block> &blocks)
{
    for (const Block &b : blocks)
        std::memset(b.pointer, b.mark, b.size);
}

bool Intact(const std::vector<Block> &blocks)
{
    for (const Block &b : blocks) {
        const auto *bytes = static_cast<const unsigned char *>(b.pointer);
        for (size_t i = 0; i < b.size; ++i) {
            if (bytes[i] != b.mark)
                return false;
        }
    }
    return true;
}

} // namespace

TEST(XnfPool, EverySizeIsAlignedDisjointAndOwnedUpToTheLargestClass)
{
    CPool pool;
    std::vector<Block> blocks;
    for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{360}, kPoolLargest,
                        kPoolLargest + 1, size_t{100000}}) {
        for (int i = 0; i < 3; ++i) {
            void *p = pool.Allocate(size);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
            EXPECT_EQ(pool.Owns(p), size <= kPoolLargest) << size;
            blocks.push_back({p, size, static_cast<unsigned char>(blocks.size() + 1)});
        }
    }
    Mark(blocks);
    EXPECT_TRUE(Intact(blocks));
    EXPECT_EQ(pool.LiveCount(), 21u); // the two large sizes come from the general heap
    for (const Block &b : blocks)
        pool.Free(b.pointer);
    EXPECT_EQ(pool.LiveCount(), 0u);
    pool.Free(nullptr);
}

// Tight requests of an odd number of words from 24 bytes up to the largest pooled size (list nodes,
// records) get classes of exactly that size, aligned to 8, apart from each other and from the other
// classes, and reused after a free; other sizes are served as Allocate serves them.
TEST(XnfPool, TightClassesHoldTheirSizeExactly)
{
    CPool pool;
    std::vector<Block> blocks;
    for (size_t size : {size_t{24}, size_t{40}, size_t{56}, size_t{72}, kPoolLargest - 8}) {
        void *first = pool.AllocateTight(size);
        void *second = pool.AllocateTight(size);
        EXPECT_EQ(static_cast<char *>(second) - static_cast<char *>(first), static_cast<std::ptrdiff_t>(size));
        for (void *p : {first, second}) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << size;
            EXPECT_TRUE(pool.Owns(p));
            blocks.push_back({p, size, static_cast<unsigned char>(blocks.size() + 1)});
        }
    }
    for (size_t size : {size_t{8}, size_t{32}, size_t{40 + 1}, size_t{80}, kPoolLargest + 8}) {
        void *p = pool.AllocateTight(size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
        blocks.push_back({p, size, static_cast<unsigned char>(blocks.size() + 1)});
    }
    Mark(blocks);
    EXPECT_TRUE(Intact(blocks));
    void *freed = blocks[2].pointer; // the first 40-byte block
    pool.Free(freed);
    EXPECT_EQ(pool.AllocateTight(40), freed);
    for (const Block &b : blocks)
        pool.Free(b.pointer);
    EXPECT_EQ(pool.LiveCount(), 0u);
    EXPECT_EQ(pool.ChunkCount(), 0u);
}

TEST(XnfPool, FreedBlocksAreReusedInTheirClassAndChunksGoBackWithTheLastRecord)
{
    CPool pool;
    void *keep = pool.Allocate(40);
    void *a = pool.Allocate(40);
    pool.Free(a);
    EXPECT_EQ(pool.Allocate(33), a); // same 48-byte class
    void *other = pool.Allocate(64);
    EXPECT_NE(other, a);

    // Enough 512-byte records for several chunks; none overlaps another.
    std::vector<Block> blocks;
    for (size_t i = 0; i < 3 * CPool::kChunkSize / kPoolLargest; ++i)
        blocks.push_back({pool.Allocate(kPoolLargest), kPoolLargest, static_cast<unsigned char>(i % 251 + 1)});
    EXPECT_GE(pool.ChunkCount(), 3u);
    Mark(blocks);
    EXPECT_TRUE(Intact(blocks));
    for (const Block &b : blocks)
        pool.Free(b.pointer);
    EXPECT_GE(pool.ChunkCount(), 3u); // records still live: the chunks stay
    pool.Free(a);
    pool.Free(other);
    EXPECT_GE(pool.ChunkCount(), 3u); // one record left
    pool.Free(keep);
    EXPECT_EQ(pool.ChunkCount(), 0u);
    EXPECT_FALSE(pool.Owns(keep));

    // After the release the pool starts again from nothing.
    void *again = pool.Allocate(40);
    EXPECT_TRUE(pool.Owns(again));
    pool.Free(again);
    EXPECT_EQ(pool.ChunkCount(), 0u);
}

// Arena blocks are whole runs, reused once freed; a chunk handed over by another owner serves the
// next chunks; blocks past a run and kept chunks without live records go straight to the system.
TEST(XnfPool, ArenaBlocksAndKeptChunks)
{
    CPool pool;
    void *record = pool.Allocate(16); // keeps the pool alive
    void *block = pool.AllocateBlock(CPool::kRunSize);
    ASSERT_TRUE(pool.Owns(block));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % CPool::kRunSize, 0u);
    std::memset(block, 0x5A, CPool::kRunSize);
    EXPECT_NE(block, record);
    pool.FreeBlock(block);
    EXPECT_EQ(pool.AllocateBlock(100), block); // the freed run comes back

    void *large = pool.AllocateBlock(CPool::kRunSize + 1);
    EXPECT_FALSE(pool.Owns(large));
    pool.FreeBlock(large);

    const size_t size = CPool::kChunkSize;
    void *mapped = mmap(nullptr, size * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t base = (start + size - 1) & ~(size - 1);
    if (base > start)
        munmap(mapped, base - start);
    munmap(reinterpret_cast<void *>(base + size), start + size - base);
    std::memset(reinterpret_cast<void *>(base), 0x77, size); // pages touched by their first owner
    pool.KeepChunk(reinterpret_cast<void *>(base));

    const size_t chunks = pool.ChunkCount();
    std::vector<void *> blocks;
    bool inKept = false;
    for (size_t i = 0; i < 2 * CPool::kRunsPerChunk && !inKept; ++i) {
        blocks.push_back(pool.AllocateBlock(CPool::kRunSize));
        const auto at = reinterpret_cast<uintptr_t>(blocks.back());
        inKept = at >= base && at < base + size;
    }
    EXPECT_TRUE(inKept);
    EXPECT_EQ(pool.ChunkCount(), chunks + 1); // the kept chunk, not a new mapping
    void *small = pool.Allocate(48);
    std::memset(small, 0, 48);
    EXPECT_TRUE(pool.Owns(small));

    for (void *b : blocks)
        pool.FreeBlock(b);
    pool.Free(small);
    pool.FreeBlock(block);
    pool.Free(record);
    EXPECT_EQ(pool.ChunkCount(), 0u);
    EXPECT_EQ(pool.LiveCount(), 0u);
}

namespace {

// A touched mapping of one chunk on a chunk boundary, as the EDIF tree's slabs are.
void *TouchedChunk()
{
    const size_t size = CPool::kChunkSize;
    void *mapped = mmap(nullptr, size * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t base = (start + size - 1) & ~(size - 1);
    if (base > start)
        munmap(mapped, base - start);
    munmap(reinterpret_cast<void *>(base + size), start + size - base);
    std::memset(reinterpret_cast<void *>(base), 0x77, size);
    return reinterpret_cast<void *>(base);
}

bool Mapped(void *base)
{
    unsigned char page = 0;
    return mincore(base, 4096, &page) == 0;
}

} // namespace

// An offered chunk is kept only while the pool is about to need one: its current chunk nearly
// full and no other offered chunk held; otherwise it is unmapped at once.
TEST(XnfPool, OfferedChunksAreKeptOnlyWhenAChunkIsSoonNeeded)
{
    CPool pool;
    void *record = pool.Allocate(16); // the first chunk, one run taken
    void *early = TouchedChunk();
    ASSERT_NE(early, nullptr);
    pool.OfferChunk(early); // 31 runs left: not needed yet
    EXPECT_FALSE(Mapped(early));

    std::vector<void *> blocks;
    while (blocks.size() + 1 < CPool::kRunsPerChunk - CPool::kOfferRoom)
        blocks.push_back(pool.AllocateBlock(CPool::kRunSize));
    void *kept = TouchedChunk();
    void *second = TouchedChunk();
    ASSERT_TRUE(kept && second);
    pool.OfferChunk(kept); // kOfferRoom runs left: kept
    EXPECT_TRUE(Mapped(kept));
    pool.OfferChunk(second); // one is held already
    EXPECT_FALSE(Mapped(second));

    const size_t chunks = pool.ChunkCount();
    bool inKept = false;
    for (size_t i = 0; i <= CPool::kOfferRoom && !inKept; ++i) {
        blocks.push_back(pool.AllocateBlock(CPool::kRunSize));
        const auto at = reinterpret_cast<uintptr_t>(blocks.back());
        inKept = at >= reinterpret_cast<uintptr_t>(kept) && at < reinterpret_cast<uintptr_t>(kept) + CPool::kChunkSize;
    }
    EXPECT_TRUE(inKept);
    EXPECT_EQ(pool.ChunkCount(), chunks + 1);

    for (void *b : blocks)
        pool.FreeBlock(b);
    pool.Free(record);
    EXPECT_EQ(pool.ChunkCount(), 0u);
    EXPECT_FALSE(Mapped(kept)); // gone with the pool's other chunks
}

TEST(XnfPool, ThreadsShareOnePool)
{
    CPool pool;
    void *anchor = pool.Allocate(16); // keeps the chunks while the threads come and go
    auto work = [&pool](unsigned char mark, bool &ok) {
        std::vector<Block> blocks;
        for (int round = 0; round < 20; ++round) {
            for (size_t i = 0; i < 500; ++i) {
                const size_t size = (i * 37 + mark) % kPoolLargest + 1;
                blocks.push_back({pool.Allocate(size), size, mark});
            }
            Mark(blocks);
            ok = ok && Intact(blocks);
            for (size_t i = 0; i < blocks.size(); i += 2)
                pool.Free(blocks[i].pointer);
            std::vector<Block> kept;
            for (size_t i = 1; i < blocks.size(); i += 2)
                kept.push_back(blocks[i]);
            blocks.swap(kept);
        }
        ok = ok && Intact(blocks);
        for (const Block &b : blocks)
            pool.Free(b.pointer);
    };
    bool ok[4] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work, static_cast<unsigned char>(t + 1), std::ref(ok[t]));
    for (std::thread &t : threads)
        t.join();
    for (bool each : ok)
        EXPECT_TRUE(each);
    EXPECT_EQ(pool.LiveCount(), 1u);
    pool.Free(anchor);
    EXPECT_EQ(pool.ChunkCount(), 0u);
}

TEST(XnfRegionHeap, BlocksShareRegionsUntilTheLastOneOfARegionIsFreed)
{
    CRegionHeap heap;
    std::vector<Block> blocks;
    // Pages of 32 KiB fill a region and open the next; one block too large for a shared region
    // gets its own.
    const size_t page = 32 * 1024 + 40;
    for (size_t i = 0; i < CRegionHeap::kRegionSize / page + 10; ++i)
        blocks.push_back({heap.Allocate(page), page, static_cast<unsigned char>(i % 251 + 1)});
    EXPECT_EQ(heap.RegionCount(), 2u);
    const size_t large = CRegionHeap::kRegionSize / 4 + 1;
    blocks.push_back({heap.Allocate(large), large, 0xEE});
    blocks.push_back({heap.Allocate(0), 1, 0xDD});
    EXPECT_EQ(heap.RegionCount(), 3u);
    for (const Block &b : blocks) {
        ASSERT_NE(b.pointer, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.pointer) % 16, 0u);
    }
    Mark(blocks);
    EXPECT_TRUE(Intact(blocks));

    heap.Free(blocks[blocks.size() - 2].pointer); // the large block's region goes at once
    EXPECT_EQ(heap.RegionCount(), 2u);
    for (size_t i = 0; i + 2 < blocks.size(); ++i)
        heap.Free(blocks[i].pointer);
    EXPECT_EQ(heap.RegionCount(), 1u); // the last block holds the current region
    heap.Free(blocks.back().pointer);
    EXPECT_EQ(heap.RegionCount(), 0u);
    heap.Free(nullptr);

    // A fresh region serves the next request.
    void *again = heap.Allocate(100);
    EXPECT_EQ(heap.RegionCount(), 1u);
    heap.Free(again);
    EXPECT_EQ(heap.RegionCount(), 0u);
}

static std::vector<void *> g_handedOn;

TEST(XnfRegionHeap, FreedPiecesAreHandedOnAndOutliveTheirRegion)
{
    g_handedOn.clear();
    CRegionHeap heap([](void *piece) { g_handedOn.push_back(piece); });
    const size_t piece = CRegionHeap::kPieceSize;
    // Document pages of 32 KiB and a little more: 63 fit a piece, so that carving must skip to the
    // next piece rather than let a block cross into it.
    const size_t page = 32 * 1024 + 40;
    const size_t perPiece = piece / page;
    std::vector<Block> blocks;
    for (size_t i = 0; i < perPiece * 3 + 5; ++i)
        blocks.push_back({heap.Allocate(page), page, static_cast<unsigned char>(i % 251 + 1)});
    ASSERT_EQ(heap.RegionCount(), 1u);
    const auto base = reinterpret_cast<uintptr_t>(blocks[0].pointer);
    ASSERT_EQ(base % piece, 0u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto at = reinterpret_cast<uintptr_t>(blocks[i].pointer);
        EXPECT_EQ((at - base) / piece, i / perPiece) << "block " << i;
        EXPECT_LE(at % piece + page, piece) << "block " << i << " crosses a piece";
    }
    Mark(blocks);

    // The second piece, carved past, goes once its last block is freed; the fourth, still carved,
    // stays however empty it gets.
    for (size_t i = perPiece; i < perPiece * 2; ++i) {
        EXPECT_TRUE(g_handedOn.empty());
        heap.Free(blocks[i].pointer);
    }
    ASSERT_EQ(g_handedOn.size(), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g_handedOn[0]), base + piece);
    for (size_t i = perPiece * 3; i < blocks.size(); ++i)
        heap.Free(blocks[i].pointer);
    EXPECT_EQ(g_handedOn.size(), 1u);
    EXPECT_EQ(heap.RegionCount(), 1u);

    // The keeper's piece is its own: the blocks left are untouched by writes to it, and it stays
    // mapped when the region goes.
    std::memset(g_handedOn[0], 0x5A, piece);
    std::vector<Block> left(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(perPiece));
    left.insert(left.end(), blocks.begin() + static_cast<std::ptrdiff_t>(perPiece * 2),
                blocks.begin() + static_cast<std::ptrdiff_t>(perPiece * 3));
    EXPECT_TRUE(Intact(left));
    for (const Block &b : left)
        heap.Free(b.pointer);
    EXPECT_EQ(heap.RegionCount(), 0u);
    // The first piece was handed on when emptied; the third's last block released the region.
    ASSERT_EQ(g_handedOn.size(), 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g_handedOn[1]), base);
    for (void *kept : g_handedOn) {
        std::memset(kept, 0xA5, piece);
        EXPECT_EQ(static_cast<unsigned char *>(kept)[piece - 1], 0xA5);
        munmap(kept, piece);
    }

    // Without a keeper, emptied pieces stay with their region; a block larger than a piece gets a
    // region of its own.
    CRegionHeap plain;
    std::vector<void *> pages;
    for (size_t i = 0; i < perPiece * 2; ++i)
        pages.push_back(plain.Allocate(page));
    void *large = plain.Allocate(piece + 1);
    EXPECT_EQ(plain.RegionCount(), 2u);
    for (size_t i = 0; i < perPiece; ++i)
        plain.Free(pages[i]);
    std::memset(pages[perPiece], 1, page);
    plain.Free(large);
    for (size_t i = perPiece; i < pages.size(); ++i)
        plain.Free(pages[i]);
    EXPECT_EQ(plain.RegionCount(), 0u);
}
