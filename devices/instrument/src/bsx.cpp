// BSX files: header reading with byte-order detection, the summary for callers, the check against
// controller and pod, and loading the sections into the controller memories.
#include "bsx.h"
#include "internal.h"

#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace jestrak {

namespace {

// Reads BSX files whose numbers may be stored in either byte order and moves their sections into
// the controller memories. A header starts as 576 raw bytes; the magic settles the byte order, the
// words are turned where needed, and the result is decoded into host numbers that the exported
// functions work from. The info call needs a path alone, while the validity check and the load
// also ask the session's controller and pod. The load checks its choices and sizes before the
// first memory write and records success in the session last.
void reverseWord(std::uint8_t* p)
{
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// Builds the number from single bytes, least significant first, so the result does not depend on
// the host's byte order: 20 10 20 58 gives 0x58201020. The casts come before the shifts because a
// byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t get32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A file written with its numbers byte-reversed: the words at 0, 4, 8, 12 and 528 to 572 (the two
// halves of the u64 at 568 each reversed in place); the name fields stay as they are.
void swapHeaderWords(std::uint8_t* raw)
{
    for (std::size_t offset : {0u, 4u, 8u, 12u})
        reverseWord(raw + offset);
    // Twelve words, the last covering bytes 572 to 575, the end of the base header. Bytes 16 to
    // 527 are not touched.
    for (std::size_t offset = 528; offset <= 572; offset += 4)
        reverseWord(raw + offset);
}

// With an element size of 1, fread counts bytes, so a short read at the end of the file counts as
// a failure just like a read error.
bool readExactly(std::FILE* file, void* data, std::size_t size)
{
    return std::fread(data, 1, size, file) == size;
}

// Offsets count from the start of the file, so the sections may lie in any order and an earlier
// read does not matter.
bool seekTo(std::FILE* file, std::uint64_t offset)
{
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Copies one section of the file into a controller memory with non-addressed writes from address 0.
// A file that ends inside the section, or a read that fails, is a damaged file (35); a failed
// allocation, seek, counter write or memory write is 18.
std::uint32_t loadSectionFromFile(ICLHandle& s, std::FILE* file, std::uint32_t memory, std::uint32_t offset,
                                  std::uint32_t size)
{
    std::vector<std::uint8_t> buffer;
    if (!allocate(buffer, kBlock) || !seekTo(file, offset))
        return kWriteRegister;
    // The counter is set once for the whole section. The writes below carry no address, so the
    // blocks must go out in file order with no other use of this counter in between.
    if (dev(s, JDI_WriteCtrlCounter, counterOf(memory), 0u) != 0)
        return kWriteRegister;
    for (std::uint32_t done = 0; done < size;) {
        // A section of 0x30000 bytes goes in two rounds, 0x20000 and then 0x10000; a size of 0
        // skips the loop.
        const std::uint32_t want = std::min<std::uint32_t>(kBlock, size - done);
        const std::size_t got = std::fread(buffer.data(), 1, want, file);
        // The bytes of a short read are still written before the shortfall is reported, so a
        // failed load can leave part of a section in the memory.
        if (got > 0 && dev(s, JDI_WriteCtrlMemoryNa, memory, static_cast<std::uint32_t>(got),
                           static_cast<const void*>(buffer.data())) != 0)
            return kWriteRegister;
        done += static_cast<std::uint32_t>(got);
        if (got < want)
            return kReadBsx; // the file ends inside the section, or cannot be read
    }
    return 0;
}

// Reads one program section whole into a buffer of its own (empty for an empty section).
bool readWholeSection(std::FILE* file, std::uint32_t offset, std::uint32_t size, std::vector<std::uint8_t>& out)
{
    out.clear();
    // An empty section succeeds without a seek, so its offset is not looked at.
    if (size == 0)
        return true;
    return allocate(out, size) && seekTo(file, offset) && readExactly(file, out.data(), size);
}

// Both program sections into the session: pod type 0's into pod0Program, the other into pod1Program.
bool readDeferredPrograms(ICLHandle& s, std::FILE* file, const quorvel::bsx::BsxHeader& h)
{
    // Flag 0x100 says that TPM1 is meant for pod type 1 and TPM2 for pod type 0; without it the
    // assignment is the other way round. The validity check and the load must follow the same
    // rule.
    const bool exchanged = (h.flags & kFlagQv1247) != 0;
    const std::uint32_t off0 = exchanged ? h.tpm2_offset : h.tpm1_offset;
    const std::uint32_t size0 = exchanged ? h.tpm2_size : h.tpm1_size;
    const std::uint32_t off1 = exchanged ? h.tpm1_offset : h.tpm2_offset;
    const std::uint32_t size1 = exchanged ? h.tpm1_size : h.tpm2_size;
    if (!readWholeSection(file, off0, size0, s.pod0Program) || !readWholeSection(file, off1, size1, s.pod1Program)) {
        // Swapping with an empty vector also frees the storage, which clear() would keep. Both
        // buffers go, so the session does not keep one program without its partner.
        std::vector<std::uint8_t>().swap(s.pod0Program);
        std::vector<std::uint8_t>().swap(s.pod1Program);
        return false;
    }
    return true;
}

// True for an empty string as well. The cast is needed because isspace is undefined for negative
// char values. The text must not be null.
bool onlyWhiteSpace(const char* text)
{
    for (; *text; ++text)
        if (!std::isspace(static_cast<unsigned char>(*text)))
            return false;
    return true;
}

} // namespace

// The file must stand right behind the base header on entry, because the extension is read from
// the current position. The image record is fetched by a seek and so has to come after it.
HeaderResult readBsxHeader(std::FILE* file, const std::uint8_t (&base)[kBaseHeaderSize], BsxFile& out)
{
    // Zero-filled so that decoding a file without the extension yields zeros for the extension
    // fields.
    std::uint8_t raw[quorvel::bsx::kHeaderSize] = {};
    std::memcpy(raw, base, kBaseHeaderSize);
    out.reversed = false;
    std::uint32_t magic = get32(raw);
    if (magic == kMagicQv58x2)
        return HeaderResult::Qv58x2;
    if (magic != kMagicQv5820) {
        // Neither magic matched as stored, so the words are turned and both are tried again. Bytes
        // 58 20 10 20 first read as 0x20102058 and after the turn as 0x58201020.
        swapHeaderWords(raw);
        magic = get32(raw);
        if (magic == kMagicQv58x2)
            return HeaderResult::Qv58x2;
        if (magic != kMagicQv5820)
            return HeaderResult::ReadFailure;
        out.reversed = true;
    }
    // These bytes lie outside the turned words, so the test works the same for both byte orders.
    if (raw[16] == 0 && raw[24] != 0)
        return HeaderResult::Invalid;
    // Taken from the raw bytes because the flags decide whether more has to be read before the
    // header can be decoded.
    const std::uint32_t flags = get32(raw + 8);
    if (flags & kFlagExtension) {
        if (!readExactly(file, raw + kBaseHeaderSize, kExtensionSize))
            return HeaderResult::ReadFailure;
        if (out.reversed)
            for (std::size_t offset = kBaseHeaderSize; offset < quorvel::bsx::kHeaderSize; offset += 4)
                reverseWord(raw + offset);
    }
    quorvel::bsx::decode_header(raw, sizeof raw, out.header);
    // Clears what an earlier use of the same object may have left, so a file without flag 0x2
    // reports an image record of zeros.
    out.image = ImageRecord{};
    if (flags & kFlagImage) {
        std::uint8_t record[20];
        // The low 32 bits of the record offset are the file position.
        if (!seekTo(file, static_cast<std::uint32_t>(out.header.image_record_offset))
            || !readExactly(file, record, sizeof record))
            return HeaderResult::ReadFailure;
        // Four 32-bit words and then a 16-bit width, which needs its two bytes exchanged rather
        // than a word reversal. Bytes 18 and 19 are read but not used.
        if (out.reversed) {
            for (std::size_t offset = 0; offset < 16; offset += 4)
                reverseWord(record + offset);
            std::swap(record[16], record[17]);
        }
        out.image.word0 = get32(record);
        out.image.word4 = get32(record + 4);
        out.image.word8 = get32(record + 8);
        out.image.word12 = get32(record + 12);
        out.image.width = static_cast<std::uint16_t>(record[16] | record[17] << 8);
    }
    return HeaderResult::Ok;
}

std::uint32_t readBsxFile(const char* path, BsxFile& out, bool* isQv58x2)
{
    *isQv58x2 = false;
    File file(std::fopen(path, "rb"));
    if (!file)
        return kOpenFile;
    std::uint8_t base[kBaseHeaderSize];
    if (!readExactly(file.get(), base, sizeof base))
        return kReadBsx;
    switch (readBsxHeader(file.get(), base, out)) {
    case HeaderResult::Ok: return 0;
    case HeaderResult::Invalid: return kInvalidBsx;
    // The code alone looks like an unreadable file; the flag lets the validity check answer "not
    // valid" instead of failing.
    case HeaderResult::Qv58x2: *isQv58x2 = true; return kReadBsx;
    case HeaderResult::ReadFailure: break;
    }
    return kReadBsx;
}

} // namespace jestrak

using namespace jestrak;

JESTRAK_EXPORT int32_t Jestrakx_GetBsxInfo(const char* path, BsxInfo* info)
{
    clearLastError();
    if (!path || !info)
        return fail(kInvalidParameter);
    // No exception may leave through the C interface, and this call has no operation frame to
    // catch it.
    try {
        BsxFile bsx;
        bool qv58x2 = false;
        const std::uint32_t code = readBsxFile(path, bsx, &qv58x2);
        if (code == kOpenFile || code == kInvalidBsx)
            return fail(code);
        if (code != 0)
            return fail(kReadBsx);
        const bool image = (bsx.header.flags & kFlagImage) != 0;
        // Filled locally and copied out at the end, so a failed call leaves the caller's structure
        // as it was.
        BsxInfo out{};
        out.magic = bsx.header.magic;
        out.flags = bsx.header.flags;
        out.imagePresent = image ? 1 : 0;
        out.tapWord = bsx.header.tap_word;
        out.frequencyKHz = bsx.header.test_frequency;
        out.imageWord4 = bsx.image.word4;
        out.imageWord8 = bsx.image.word8;
        out.imageWord12 = bsx.image.word12;
        out.imageWidth = bsx.image.width;
        *info = out;
        return 0;
    } catch (...) {
        return fail(kSystemError);
    }
}

// The answer counts only when the result is 0: *valid is set to 1 early and keeps that value when
// a later step fails.
JESTRAK_EXPORT int32_t Jestrakx_BsxValidForCtrlPod(ICLHandle* session, const char* path, uint32_t* valid)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (!path || onlyWhiteSpace(path) || !valid)
            return fail(kInvalidParameter);
        *valid = 1;
        BsxFile bsx;
        bool qv58x2 = false;
        if (const std::uint32_t code = readBsxFile(path, bsx, &qv58x2)) {
            if (qv58x2) {
                *valid = 0;
                return 0;
            }
            return fail(code);
        }
        const std::uint32_t flags = bsx.header.flags;
        // Has to come before the extension test, which returns at once: a file with both program
        // sections can still need an image memory.
        if (flags & kFlagImage) {
            std::int32_t type = 0;
            if (dev(s, JDI_GetControllerType, &type) != 0)
                return fail(kReadRegister);
            if (type == 1) { // the QV5802 has no image memory
                *valid = 0;
                return 0;
            }
        }
        if (flags & kFlagExtension)
            return 0; // both program sections: valid for either pod
        std::int32_t pod = 0;
        if (dev(s, JDI_GetPodType, &pod) != 0)
            return fail(kReadRegister);
        switch (pod) {
        case -1: return fail(kPodNotDetected);
        // Without flag 0x100 the single program fits pod type 0, with it pod type 1.
        case 0: *valid = (flags & kFlagQv1247) ? 0 : 1; return 0;
        case 1: *valid = (flags & kFlagQv1247) ? 1 : 0; return 0;
        default: return fail(kUnknownPodType);
        }
    });
}

// Works in a fixed order: forget the earlier program, read the header, choose the program section,
// check the sizes, write the memories, set the image mode. A failure after writing has begun
// leaves the memories changed, but the session then counts as having no program loaded.
JESTRAK_EXPORT int32_t Jestrakx_LoadBsx(ICLHandle* session, const char* path)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        s.rvmSize = kNoBsx; // stays so on every failure
        s.programsDeferred = 0;
        std::vector<std::uint8_t>().swap(s.pod0Program);
        std::vector<std::uint8_t>().swap(s.pod1Program);
        if (!path)
            return fail(kInvalidParameter);
        File file(std::fopen(path, "rb"));
        if (!file)
            return fail(kOpenFile);
        std::uint8_t base[kBaseHeaderSize];
        if (!readExactly(file.get(), base, sizeof base))
            return fail(kReadBsx);
        BsxFile bsx;
        switch (readBsxHeader(file.get(), base, bsx)) {
        case HeaderResult::Ok: break;
        case HeaderResult::Invalid: return fail(kInvalidBsx);
        default: return fail(kReadBsx); // unreadable, or compiled for the QV58x2 controllers
        }
        const quorvel::bsx::BsxHeader& h = bsx.header;

        // The program section: by pod type and flag 0x100 when the file has both, else TPM1.
        bool deferred = false;
        std::uint32_t programOffset = h.tpm1_offset;
        std::uint32_t programSize = h.tpm1_size;
        if (h.flags & kFlagExtension) {
            std::uint32_t powerOff = 0, active = 0;
            if (dev(s, JDI_PodPowered, &powerOff) != 0 || powerOff != 0)
                return fail(kSystemError);
            if (dev(s, JDI_PodActivated, &active) != 0)
                return fail(kSystemError);
            // With the pod not activated its type is not asked for; both program sections are kept
            // in the session instead of one being written.
            if (!active) {
                deferred = true;
            } else {
                std::int32_t pod = 0;
                if (dev(s, JDI_GetPodType, &pod) != 0)
                    return fail(kReadRegister);
                if (pod == -1)
                    return fail(kPodNotDetected);
                if (pod != 0 && pod != 1)
                    return fail(kUnknownPodType);
                const bool exchanged = (h.flags & kFlagQv1247) != 0;
                // The two conditions cancel out: pod 1 without flag 0x100 takes TPM2, pod 1 with
                // it takes TPM1, and pod 0 with it takes TPM2.
                const bool useTpm2 = (pod == 1) != exchanged;
                if (useTpm2) {
                    programOffset = h.tpm2_offset;
                    programSize = h.tpm2_size;
                }
            }
        }
        // A file without a test program would leave the controller's earlier program to run.
        if (deferred ? (h.tpm1_size == 0 && h.tpm2_size == 0) : programSize == 0)
            return fail(kNoTestProgram);
        s.programsDeferred = deferred ? 1 : 0;

        // Sizes, before anything is written.
        const std::uint32_t checkedProgram = deferred ? std::max(h.tpm1_size, h.tpm2_size) : programSize;
        // At most 256 KiB, with exactly 0x40000 still accepted. For a deferred load the larger
        // section is measured, since either may be the one needed.
        if (checkedProgram > 0x40000)
            return fail(kSectionSize);
        // These are controller memory numbers, not those of the API. Memories 3 and 4 share
        // address counter 3, which works because the sections are loaded one after the other and
        // each load resets the counter.
        const struct {
            std::uint32_t memory, offset, size;
        } vectors[3] = {{1, h.dvm_offset, h.dvm_size}, {3, h.evm_offset, h.evm_size}, {4, h.xvm_offset, h.xvm_size}};
        // All three sizes are compared before any section is loaded, so an oversized vector
        // section is refused while the memories are still unchanged.
        for (const auto& v : vectors) {
            std::uint32_t bytes = 0;
            if (dev(s, JDI_GetMemorySize, v.memory, &bytes) != 0)
                return fail(kReadRegister);
            if (v.size > bytes)
                return fail(kSectionSize);
        }

        // Only the program is held back; the vector sections below go to the controller in either
        // case.
        if (deferred) {
            if (!readDeferredPrograms(s, file.get(), h))
                return fail(kSystemError);
        } else if (programSize != 0) {
            if (const std::uint32_t code = loadSectionFromFile(s, file.get(), 0, programOffset, programSize))
                return fail(code);
        }
        // An empty section is skipped, so its memory keeps its earlier contents.
        for (const auto& v : vectors)
            if (v.size != 0)
                if (const std::uint32_t code = loadSectionFromFile(s, file.get(), v.memory, v.offset, v.size))
                    return fail(code);
        file.close();

        if (h.flags & kFlagImage) {
            std::uint32_t mode = 0;
            if (!immModeOfWidth(bsx.image.width, &mode))
                return fail(kImageWidth);
            if (dev(s, JDI_SetImmMode, mode) != 0)
                return fail(kWriteRegister);
        }
        // Set last, because any value other than kNoBsx marks a program as loaded. An empty EVM
        // section gives 0, which still counts as loaded.
        s.rvmSize = h.evm_size;
        return 0;
    });
}
