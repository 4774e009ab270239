// Flash BSX files of the instrument library stand-in. No compiler writes them: a program compiled
// by quorvel58x2 gets flag 0x2 and a 20-byte image record appended at the end of the file, whose
// words tell the stand-in which device operation the program stands for and carry what the
// library reports for the file:
//   +0  u32 0x4C534846 (tag, not read)
//   +4  u32 the device operation (0 Setup .. 16 Terminate, the list order of the execution
//       definition list; 17 to 20 the PMBus transactions) in bits 0-4, the PMBus command code in
//       bits 8-15; bit 31 set for a flash programming file
//   +8  u32 flags: 0x200 full-target addressing, 0x400 the file has an image type
//   +12 u32 the image type
//   +16 u16 the image data width in bits (the bus width), 2 bytes 0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jestrak58x2sim {

enum FlashOperation {
    OpSetup, OpReset, OpReadId, OpBlockIsBad, OpBlockIsGood, OpEraseBlock, OpBlankCheckBlock, OpVerifyBlock,
    OpWriteBlock, OpWritePage, OpWriteSpare, OpReadBackBlock, OpReadBackPage, OpReadBackSpare, OpMarkBlockBad,
    OpMarkBlockGood, OpTerminate, OpCount
};

// PMBus transactions (run mode 0) on the PMBus device model of the TAP, with the command code of
// the record: read the request's length of bytes into image memory, write the image-memory bytes
// (the last one a packet error code with OpPmbusWritePec), download bytes to the download area.
enum PmbusOperation { OpPmbusRead = OpCount, OpPmbusWrite, OpPmbusWritePec, OpPmbusDownload, OpAllCount };

constexpr std::uint32_t kImageRecordTag = 0x4C534846;
constexpr std::uint32_t kFlashFile = 0x80000000u;

// The operation of a list key ("EraseBlock") or PMBus transaction ("PmbusRead"), without regard
// to case; -1 when unknown.
int flashOperation(std::string_view key);
const char* flashOperationName(int operation);

struct FlashBsxSpec {
    int operation = OpSetup;
    bool flash = true;        // false: the record says "not a flash file"
    bool fullTarget = false;  // flag 0x200
    int imageType = -1;       // >= 0: flag 0x400 and this image type
    std::uint16_t busWidth = 8;
    int podType = -1;         // 0 or 1: the file keeps one program section and suits that pod type only
    std::uint8_t command = 0; // PMBus command code
};

// Writes `out` from the compiled file `in`; false with the reason.
bool writeFlashBsx(const std::string& in, const std::string& out, const FlashBsxSpec& spec, std::string* error);

} // namespace jestrak58x2sim
