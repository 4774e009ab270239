// A NAND flash data model attached to a board TAP: geometry, sparse contents, bad-block marks in the
// spare area, ID bytes, and per-block erase and write failures. It models what the flash holds,
// not its pin-level protocol: whoever drives the TAP decides which operation a program performs and
// calls the model for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace boardsim {

struct NandGeometry {
    uint32_t pageData = 0;      // data bytes per page
    uint32_t pageSpare = 0;     // spare bytes per page
    uint32_t pagesPerBlock = 1;
    uint32_t blocks = 0;
};

class NandFlash {
public:
    NandFlash(const NandGeometry &geometry, std::vector<uint8_t> id);

    const NandGeometry &geometry() const { return g_; }
    uint32_t pageSize() const { return g_.pageData + g_.pageSpare; }
    uint64_t blockSize() const { return uint64_t(pageSize()) * g_.pagesPerBlock; }
    // Address steps: a page starts at page × pagePitch, a block at block × blockPitch; the pitch of
    // a page is the smallest power of two not below the page size.
    uint64_t pagePitch() const;
    uint64_t blockPitch() const { return pagePitch() * g_.pagesPerBlock; }
    uint64_t totalPages() const { return uint64_t(g_.blocks) * g_.pagesPerBlock; }
    const std::vector<uint8_t> &id() const { return id_; }

    // Page contents (page size bytes, data then spare); an erased page reads all 0xFF.
    void readPage(uint64_t page, uint8_t *out) const;
    std::vector<uint8_t> readBlock(uint32_t block) const;
    // Programs bytes of a page from byte `offset` on: each bit can only go from 1 to 0. False (and
    // nothing changes) when the page does not exist or its block has a write failure.
    bool program(uint64_t page, uint32_t offset, const uint8_t *data, size_t count);
    // Erases a block to 0xFF; false (nothing changes) when the block has an erase failure.
    bool erase(uint32_t block);
    bool isBlank(uint32_t block) const;

    // The bad-block mark: the first spare byte of the block's first page (the first data byte when
    // pages have no spare area) is not 0xFF.
    bool badMarked(uint32_t block) const;
    void setBadMark(uint32_t block, bool bad);

    // Failures injected per block (board file: "fault erasefail TAP BLOCK", "fault writefail TAP BLOCK").
    void setEraseFailure(uint32_t block, bool fails);
    void setWriteFailure(uint32_t block, bool fails);
    void clearFailures();

    // Counts of operations done (for tests and benchmarks).
    uint64_t erases() const { return erases_; }
    uint64_t programs() const { return programs_; }

private:
    uint32_t markOffset() const { return g_.pageSpare ? g_.pageData : 0; }
    NandGeometry g_;
    std::vector<uint8_t> id_;
    std::map<uint64_t, std::vector<uint8_t>> pages_; // written pages; others are erased
    std::set<uint32_t> eraseFails_, writeFails_;
    uint64_t erases_ = 0, programs_ = 0;
};

} // namespace boardsim
