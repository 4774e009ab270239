// Bad-block handlers for the block flash engine.
//
// The complete handler (libBFM_table_64.so) keeps its own table on the flash: the last good block
// of the device holds, in the data areas of its pages, the magic "BFMT", the number of blocks and
// per physical block its logical number and flags. Initializing numbers the good blocks from the
// first on as logical blocks 0, 1, ..., keeping one block in eight (at least one) as spares for
// remapping; marking a block bad moves its logical block to the first free spare (erased first).
// A bad-block limit is read from the execution settings list ("BadBlockHandler", "MaxBadBlocks"):
// more bad blocks than that give code 6. Without a settings list there is no limit.
//
// Built with BFM_MINIMAL (libBFM_minimal_64.so) it exports only BFM_InitFlash and BFM_GetBadBlocks
// and keeps no table: the bad blocks are those whose first page's bad mark (the first spare byte)
// is not 0xFF, and every good block is a data block.
#include <grestil/grestil.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#define BFM_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::uint32_t kMagic = 0x544D4642; // "BFMT"

struct Geometry {
    std::uint32_t data, spare, pages, blocks, pageSize, blockSize;
};

Geometry geometryOf(const FlashParameters* p)
{
    Geometry g{};
    g.data = static_cast<std::uint32_t>(p->pageDataSize);
    g.spare = static_cast<std::uint32_t>(p->pageSpareSize);
    g.pages = static_cast<std::uint32_t>(p->pagesPerBlock);
    g.blocks = static_cast<std::uint32_t>(p->blocks);
    g.pageSize = g.data + g.spare;
    g.blockSize = static_cast<std::uint32_t>(p->blockSize);
    return g;
}

// Bad-mark byte of a block read through the spare service (the first spare byte of its first page).
int readBadMark(HandlerTarget* t, const Geometry& g, std::uint32_t block, bool* bad)
{
    if (g.spare == 0) {
        std::vector<std::uint8_t> page(g.pageSize);
        const int rc = t->readBlocks(t->serviceContext, block, page.data(), BlockFlash_OnePage);
        *bad = rc == 0 && page[0] != 0xFF;
        return rc;
    }
    std::vector<std::uint8_t> spare(g.spare);
    const int rc = t->readBlocks(t->serviceContext, block, spare.data(), BlockFlash_SpareOnly | BlockFlash_OnePage);
    *bad = rc == 0 && spare[0] != 0xFF;
    return rc;
}

#ifndef BFM_MINIMAL

std::uint32_t get32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The table as bytes, spread over the data areas of a block's pages (spare areas stay 0xFF).
std::vector<std::uint8_t> packTable(const Geometry& g, const BlockStatusEntry* table)
{
    std::vector<std::uint8_t> flat(16 + 8 * std::size_t(g.blocks));
    put32(flat.data(), kMagic);
    put32(flat.data() + 4, g.blocks);
    for (std::uint32_t b = 0; b < g.blocks; ++b) {
        put32(flat.data() + 16 + 8 * b, static_cast<std::uint32_t>(table[b].logical));
        put32(flat.data() + 20 + 8 * b, table[b].flags);
    }
    std::vector<std::uint8_t> block(g.blockSize, 0xFF);
    for (std::size_t i = 0; i < flat.size(); ++i)
        block[(i / g.data) * g.pageSize + i % g.data] = flat[i];
    return block;
}

bool unpackTable(const Geometry& g, const std::vector<std::uint8_t>& block, BlockStatusEntry* table)
{
    std::vector<std::uint8_t> flat(std::size_t(g.data) * g.pages);
    for (std::size_t i = 0; i < flat.size(); ++i)
        flat[i] = block[(i / g.data) * g.pageSize + i % g.data];
    if (flat.size() < 16 || get32(flat.data()) != kMagic || get32(flat.data() + 4) != g.blocks ||
        flat.size() < 16 + 8 * std::size_t(g.blocks))
        return false;
    for (std::uint32_t b = 0; b < g.blocks; ++b) {
        table[b].logical = static_cast<std::int32_t>(get32(flat.data() + 16 + 8 * b));
        table[b].flags = get32(flat.data() + 20 + 8 * b);
    }
    return true;
}

bool fits(const Geometry& g)
{
    return 16 + 8 * std::uint64_t(g.blocks) <= std::uint64_t(g.data) * g.pages;
}

// The table block: the last block that is neither bad nor a data block.
int tableBlock(const Geometry& g, const BlockStatusEntry* table)
{
    for (int b = static_cast<int>(g.blocks) - 1; b >= 0; --b)
        if (!(table[b].flags & (BlockStatus_Bad | BlockStatus_Data)))
            return b;
    return -1;
}

// 0 within the limit (or without one), 6 above it, 9 for a settings list that cannot be used.
int checkLimit(HandlerTarget* t, const Geometry& g, const BlockStatusEntry* table)
{
    char value[32] = {};
    const int rc = t->getSetting(t->serviceContext, "BadBlockHandler", "MaxBadBlocks", "", value, sizeof value);
    if (rc != 0)
        return 0;
    std::uint32_t bad = 0;
    for (std::uint32_t b = 0; b < g.blocks; ++b)
        bad += (table[b].flags & BlockStatus_Bad) != 0;
    return bad > std::strtoul(value, nullptr, 10) ? 6 : 0;
}

#endif

} // namespace

BFM_API int32_t BFM_InitFlash(HandlerTarget* target, FlashParameters* parameters, BlockStatusEntry* table)
{
    if (!target || !parameters || !table || target->version < 2)
        return 10;
    const Geometry g = geometryOf(parameters);
#ifdef BFM_MINIMAL
    std::int32_t logical = 0;
    for (std::uint32_t b = 0; b < g.blocks; ++b) {
        table[b].flags &= ~(BlockStatus_Data | BlockStatus_Blank);
        if (!(table[b].flags & BlockStatus_Bad)) {
            table[b].logical = logical++;
            table[b].flags |= BlockStatus_Data;
        }
    }
    return 0;
#else
    if (!fits(g))
        return 5;
    std::uint32_t good = 0;
    for (std::uint32_t b = 0; b < g.blocks; ++b)
        good += !(table[b].flags & BlockStatus_Bad);
    const std::uint32_t reserve = 1 + (g.blocks / 8 ? g.blocks / 8 : 1);
    if (good <= reserve)
        return 6;
    std::uint32_t data = good - reserve;
    std::int32_t logical = 0;
    for (std::uint32_t b = 0; b < g.blocks; ++b) {
        table[b].flags &= BlockStatus_Bad | BlockStatus_BadMark;
        table[b].logical = 0;
        if (!(table[b].flags & BlockStatus_Bad) && data) {
            table[b].logical = logical++;
            table[b].flags |= BlockStatus_Data;
            --data;
        }
    }
    return checkLimit(target, g, table);
#endif
}

BFM_API int32_t BFM_GetBadBlocks(HandlerTarget* target, FlashParameters* parameters, BlockStatusEntry* table)
{
    if (!target || !parameters || !table || target->version < 2)
        return 10;
    const Geometry g = geometryOf(parameters);
#ifdef BFM_MINIMAL
    std::int32_t logical = 0;
    for (std::uint32_t b = 0; b < g.blocks; ++b) {
        bool bad = false;
        const int rc = readBadMark(target, g, b, &bad);
        if (rc != 0)
            return rc;
        table[b] = bad ? BlockStatusEntry{0, BlockStatus_Bad | BlockStatus_BadMark}
                       : BlockStatusEntry{logical++, BlockStatus_Data};
    }
    return 0;
#else
    if (!fits(g))
        return 5;
    std::vector<std::uint8_t> block(g.blockSize);
    for (int b = static_cast<int>(g.blocks) - 1; b >= 0; --b) {
        bool bad = false;
        int rc = readBadMark(target, g, static_cast<std::uint32_t>(b), &bad);
        if (rc != 0)
            return rc;
        if (bad)
            continue;
        rc = target->readBlocks(target->serviceContext, static_cast<std::uint32_t>(b), block.data(), 0);
        if (rc != 0)
            return rc;
        if (unpackTable(g, block, table))
            return checkLimit(target, g, table);
    }
    return 7;
#endif
}

#ifndef BFM_MINIMAL

BFM_API int32_t BFM_Start(HandlerTarget* target, FlashParameters*, BlockStatusEntry*)
{
    return target && target->version >= 2 ? 0 : 10;
}

BFM_API int32_t BFM_Stop(HandlerTarget*, FlashParameters*, BlockStatusEntry*)
{
    return 0;
}

BFM_API int32_t BFM_MarkBlockBad(HandlerTarget* target, FlashParameters* parameters, BlockStatusEntry* table)
{
    const Geometry g = geometryOf(parameters);
    const std::uint32_t bad = target->block;
    if (bad >= g.blocks)
        return 2;
    const bool data = table[bad].flags & BlockStatus_Data;
    const std::int32_t logical = table[bad].logical;
    table[bad].flags = (table[bad].flags & BlockStatus_BadMark) | BlockStatus_Bad;
    if (!data)
        return 0;
    // The first spare block below the table block takes the logical block over.
    const int keep = tableBlock(g, table);
    for (std::uint32_t b = 0; b < g.blocks; ++b) {
        if (static_cast<int>(b) == keep || (table[b].flags & (BlockStatus_Bad | BlockStatus_Data)))
            continue;
        std::vector<std::uint8_t> erased(g.blockSize, 0xFF);
        const int rc = target->writeBlocks(target->serviceContext, b, erased.data(), BlockFlash_EraseFirst);
        if (rc == 1) {
            table[b].flags |= BlockStatus_Bad;
            continue;
        }
        if (rc != 0)
            return rc;
        table[b].logical = logical;
        table[b].flags = BlockStatus_Data;
        return checkLimit(target, g, table);
    }
    return 6;
}

BFM_API int32_t BFM_MarkBlockBlank(HandlerTarget* target, FlashParameters* parameters, BlockStatusEntry* table)
{
    if (target->block < static_cast<std::uint32_t>(parameters->blocks))
        table[target->block].flags |= BlockStatus_Blank;
    return 0;
}

// Writes the table into the table block; 1 (with the block in target->block) when that fails.
BFM_API int32_t BFM_UpdateFlash(HandlerTarget* target, FlashParameters* parameters, BlockStatusEntry* table)
{
    const Geometry g = geometryOf(parameters);
    const int block = tableBlock(g, table);
    if (block < 0)
        return 6;
    const std::vector<std::uint8_t> bytes = packTable(g, table);
    const int rc = target->writeBlocks(target->serviceContext, static_cast<std::uint32_t>(block), bytes.data(),
                                       BlockFlash_EraseFirst);
    if (rc == 1)
        target->block = static_cast<std::uint32_t>(block);
    return rc;
}

#endif
