// Image files on which every caller of the converter must agree (the converter's own test, the
// flash runner's conversion and the conversion step run over the same rows): data records that run
// over a 64 KiB boundary under each kind of address record, and S-record files that are whole, cut
// short or wrongly counted. Each file is written in its format's own notation, checksums and all.
#pragma once

#include <yandric/tobin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace yandriccases {

using Bytes = std::vector<unsigned char>;

struct ImageCase {
    const char* name;
    int format;       // ToBin_FormatIntelHex or ToBin_FormatSRecord
    std::string text; // the file
    // The data at their addresses; the image runs from the lowest to the highest, gaps filled.
    // Empty: the file is refused.
    std::vector<std::pair<std::uint32_t, Bytes>> pieces;
    const char* refusal; // part of the one error message when refused ("(line): what")
};

inline Bytes counting(unsigned char first, std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(first + i);
    return b;
}

// The image of a converted row, from its lowest address, gaps holding fill.
inline Bytes expectedImage(const ImageCase& c, unsigned char fill)
{
    std::uint64_t low = ~0ull, high = 0;
    for (const auto& [address, data] : c.pieces) {
        low = std::min<std::uint64_t>(low, address);
        high = std::max<std::uint64_t>(high, address + data.size());
    }
    Bytes image(c.pieces.empty() ? 0 : high - low, fill);
    for (const auto& [address, data] : c.pieces)
        std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(address - low));
    return image;
}

inline const std::vector<ImageCase>& boundaryAndEndCases()
{
    // 32 bytes 00..1F at offset 0xFFF8: 8 below a 64 KiB boundary, 24 above it.
    const std::string across = ":20FFF800000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF9\n";
    // S-record lines: a header, three data records at 0x08000000 (16, 16 and 8 bytes), counts, the end.
    const std::string s0 = "S0060000686472BB\n";
    const std::string s3a = "S31508000000404142434445464748494A4B4C4D4E4F6A\n";
    const std::string s3b = "S31508000010505152535455565758595A5B5C5D5E5F5A\n";
    const std::string s3c = "S30D080000206061626364656667AE\n";
    const std::string count3 = "S5030003F9\n", count2 = "S5030002FA\n", end = "S70508000000F2\n";
    const std::vector<std::pair<std::uint32_t, Bytes>> srecData = {{0x08000000, counting(0x40, 40)}};

    static const std::vector<ImageCase> cases = {
        // Linear addresses (type 04) run on over the boundary, into the data of the next 64 KiB.
        {"type 04 over a 64 KiB boundary", ToBin_FormatIntelHex,
         ":020000040800F2\n" + across + ":020000040801F1\n:04001800AABBCCDDD6\n:00000001FF\n",
         {{0x0800FFF8, counting(0x00, 32)}, {0x08010018, {0xAA, 0xBB, 0xCC, 0xDD}}},
         nullptr},
        // Without an address record the addresses are linear from 0.
        {"no address record over a 64 KiB boundary", ToBin_FormatIntelHex, across + ":00000001FF\n",
         {{0xFFF8, counting(0x00, 32)}}, nullptr},
        // A segment address (type 02) keeps the offset 16 bits wide: the rest wraps to the segment's start.
        {"type 02 over a 64 KiB boundary wraps within its segment", ToBin_FormatIntelHex,
         ":020000021000EC\n" + across + ":00000001FF\n",
         {{0x1FFF8, counting(0x00, 8)}, {0x10000, counting(0x08, 24)}}, nullptr},
        {"S-record file with count and end records", ToBin_FormatSRecord, s0 + s3a + s3b + s3c + count3 + end,
         srecData, nullptr},
        {"S-record file with a matching count record and no end record", ToBin_FormatSRecord,
         s0 + s3a + s3b + s3c + count3, srecData, nullptr},
        {"S-record file with an end record and no count record", ToBin_FormatSRecord, s0 + s3a + s3b + s3c + end,
         srecData, nullptr},
        {"S-record file cut after its first data record", ToBin_FormatSRecord, s0 + s3a,
         {}, "(2): no end record (S7, S8 or S9) and no count record (S5 or S6) of its 1 data records"},
        {"S-record file cut after its second data record", ToBin_FormatSRecord, s0 + s3a + s3b,
         {}, "(3): no end record (S7, S8 or S9) and no count record (S5 or S6) of its 2 data records"},
        {"S-record file cut after its last data record", ToBin_FormatSRecord, s0 + s3a + s3b + s3c,
         {}, "(4): no end record (S7, S8 or S9) and no count record (S5 or S6) of its 3 data records"},
        {"S-record file cut inside a record", ToBin_FormatSRecord, s0 + s3a + s3b.substr(0, 20),
         {}, "(3): record length does not match its byte count"},
        {"S-record file with a count record before its last data record", ToBin_FormatSRecord,
         s0 + s3a + s3b + count2 + s3c, {}, "(5): no end record (S7, S8 or S9) and no count record (S5 or S6)"},
        {"S-record file with a wrong count", ToBin_FormatSRecord, s0 + s3a + s3b + s3c + count2 + end,
         {}, "(5): count record says 2 data records, the file has 3"},
        {"S-record file with a wrong count and no end record", ToBin_FormatSRecord, s0 + s3a + s3b + s3c + count2,
         {}, "(5): count record says 2 data records, the file has 3"},
    };
    return cases;
}

} // namespace yandriccases
