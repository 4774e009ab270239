// Reading and checking the header of a BSX controller program.
#pragma once

#include <quorvel/bsxformat.h>

#include <cstdint>
#include <cstdio>

namespace jestrak {

constexpr std::uint32_t kMagicQv5820 = 0x58201020u;
constexpr std::uint32_t kMagicQv58x2 = 0x58021000u;
constexpr std::size_t kBaseHeaderSize = 576;   // always read
constexpr std::size_t kExtensionSize = 104;    // read with flag 0x10000
constexpr std::uint32_t kFlagImage = 0x2;
constexpr std::uint32_t kFlagQv1247 = 0x100;
constexpr std::uint32_t kFlagExtension = 0x10000;

// The image record that flag 0x2 announces.
struct ImageRecord {
    std::uint32_t word0 = 0, word4 = 0, word8 = 0, word12 = 0;
    std::uint16_t width = 0;
};

struct BsxFile {
    quorvel::bsx::BsxHeader header; // numbers in host order; the extension zero without flag 0x10000
    ImageRecord image;
    bool reversed = false;          // the file stores its numbers with the bytes reversed
};

enum class HeaderResult { Ok, Qv58x2, Invalid, ReadFailure };

// Opens nothing: reads from the open file the header whose first 576 bytes the caller has read into
// `base` (and, as flags ask, the extension and the image record).
HeaderResult readBsxHeader(std::FILE* file, const std::uint8_t (&base)[kBaseHeaderSize], BsxFile& out);

// Opens the file, reads and checks the header, closes the file. The error code of a failure:
// 14 not opened, 35 unreadable or a QV58x2 file (*isQv58x2 set), 36 inconsistent.
std::uint32_t readBsxFile(const char* path, BsxFile& out, bool* isQv58x2);

} // namespace jestrak
