/*
 * Simulates a NAND flash that stores only the pages that have been touched, keyed by page number
 * across all blocks. A page without an entry counts as erased and reads as 0xFF, so erasing a
 * block just removes its entries. Failures set per block make erase or program return false
 * without changing contents or counters.
 */
#include "boardsim/nand.h"

#include <algorithm>
#include <cstring>

namespace boardsim {

NandFlash::NandFlash(const NandGeometry &geometry, std::vector<uint8_t> id) : g_(geometry), id_(std::move(id)) {}

// The smallest power of two that holds a page: 2112 bytes give 4096.
uint64_t NandFlash::pagePitch() const
{
    uint64_t pitch = 1;
    while (pitch < pageSize())
        pitch <<= 1;
    return pitch;
}

// The page number is not checked, and out must have room for a whole page.
void NandFlash::readPage(uint64_t page, uint8_t *out) const
{
    const auto it = pages_.find(page);
    if (it == pages_.end())
        std::memset(out, 0xFF, pageSize());
    else
        std::memcpy(out, it->second.data(), pageSize());
}

std::vector<uint8_t> NandFlash::readBlock(uint32_t block) const
{
    std::vector<uint8_t> out(blockSize());
    for (uint32_t p = 0; p < g_.pagesPerBlock; ++p)
        readPage(uint64_t(block) * g_.pagesPerBlock + p, out.data() + uint64_t(p) * pageSize());
    return out;
}

bool NandFlash::program(uint64_t page, uint32_t offset, const uint8_t *data, size_t count)
{
    // Checking offset first keeps the subtraction from wrapping below zero.
    if (page >= totalPages() || offset > pageSize() || count > pageSize() - offset)
        return false;
    if (writeFails_.count(static_cast<uint32_t>(page / g_.pagesPerBlock)))
        return false;
    ++programs_;
    // Bytes of 0xFF clear nothing, so the call counts as a program but creates no page.
    if (std::all_of(data, data + count, [](uint8_t b) { return b == 0xFF; }))
        return true;
    auto it = pages_.find(page);
    if (it == pages_.end())
        it = pages_.emplace(page, std::vector<uint8_t>(pageSize(), 0xFF)).first;
    // Bits only go from 1 to 0: 0xF0 programmed with 0x3C leaves 0x30.
    for (size_t i = 0; i < count; ++i)
        it->second[offset + i] &= data[i];
    return true;
}

bool NandFlash::erase(uint32_t block)
{
    if (block >= g_.blocks || eraseFails_.count(block))
        return false;
    ++erases_;
    const uint64_t first = uint64_t(block) * g_.pagesPerBlock;
    // Relies on pages_ being ordered by key. With 64 pages per block, block 2 drops pages 128 to
    // 191, bad mark included.
    pages_.erase(pages_.lower_bound(first), pages_.lower_bound(first + g_.pagesPerBlock));
    return true;
}

bool NandFlash::isBlank(uint32_t block) const
{
    const uint64_t first = uint64_t(block) * g_.pagesPerBlock;
    // A stored page may still be all 0xFF, for example after its bad mark was taken away, so the
    // bytes are checked and not just the entries.
    for (auto it = pages_.lower_bound(first); it != pages_.end() && it->first < first + g_.pagesPerBlock; ++it)
        if (std::any_of(it->second.begin(), it->second.end(), [](uint8_t b) { return b != 0xFF; }))
            return false;
    return true;
}

bool NandFlash::badMarked(uint32_t block) const
{
    if (block >= g_.blocks || pageSize() == 0)
        return false;
    // Only the first page's mark byte counts; a page never written is erased (0xFF).
    const auto it = pages_.find(uint64_t(block) * g_.pagesPerBlock);
    return it != pages_.end() && it->second[markOffset()] != 0xFF;
}

// Writes the byte directly, past the AND of program and the failure sets, so a mark can also be
// taken back without an erase.
void NandFlash::setBadMark(uint32_t block, bool bad)
{
    if (block >= g_.blocks || pageSize() == 0)
        return;
    const uint64_t page = uint64_t(block) * g_.pagesPerBlock;
    auto it = pages_.find(page);
    if (it == pages_.end()) {
        if (!bad)
            return;
        it = pages_.emplace(page, std::vector<uint8_t>(pageSize(), 0xFF)).first;
    }
    it->second[markOffset()] = bad ? 0x00 : 0xFF;
}

void NandFlash::setEraseFailure(uint32_t block, bool fails)
{
    if (fails)
        eraseFails_.insert(block);
    else
        eraseFails_.erase(block);
}

void NandFlash::setWriteFailure(uint32_t block, bool fails)
{
    if (fails)
        writeFails_.insert(block);
    else
        writeFails_.erase(block);
}

void NandFlash::clearFailures()
{
    eraseFails_.clear();
    writeFails_.clear();
}

} // namespace boardsim
