// Image and memory access: files and caller buffers to and from the controller memories, compares,
// presets and the image address counters.
#include "internal.h"

#include <qvplatform/writefile.h>

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace jestrak {

namespace {

constexpr std::uint32_t kImageMemory = 2;
constexpr std::uint32_t kPresetBlock = 4096;

// A block buffer and the memory's counter set to `address`, ready for non-addressed transfers.
bool startNonAddressed(ICLHandle& s, std::vector<std::uint8_t>& buffer, std::uint32_t memory, std::uint32_t address)
{
    return allocate(buffer, kBlock) && dev(s, JDI_WriteCtrlCounter, counterOf(memory), address) == 0;
}

// Copies at most `limit` bytes from the file's current position into a memory with non-addressed
// writes from `address`. A file that ends early ends the copy without error; a read that fails is 15.
// The buffer, counter and write failures are 18.
std::uint32_t copyFileToMemory(ICLHandle& s, std::FILE* file, std::uint32_t memory, std::uint32_t address,
                               std::uint32_t limit)
{
    std::vector<std::uint8_t> buffer;
    if (!startNonAddressed(s, buffer, memory, address))
        return kWriteRegister;
    for (std::uint32_t done = 0; done < limit;) {
        const std::uint32_t want = std::min(kBlock, limit - done);
        const std::size_t got = std::fread(buffer.data(), 1, want, file);
        if (got > 0 && dev(s, JDI_WriteCtrlMemoryNa, memory, static_cast<std::uint32_t>(got),
                           static_cast<const void*>(buffer.data())) != 0)
            return kWriteRegister;
        done += static_cast<std::uint32_t>(got);
        if (got < want)
            return std::ferror(file) ? kReadFile : 0; // the end of the file ends the copy
    }
    return 0;
}

// Copies `size` bytes of a memory from `address` to the file with non-addressed reads; every
// failure, a short file write included, is 17.
std::uint32_t copyMemoryToFile(ICLHandle& s, std::FILE* file, std::uint32_t memory, std::uint32_t address,
                               std::uint32_t size)
{
    std::vector<std::uint8_t> buffer;
    if (!startNonAddressed(s, buffer, memory, address))
        return kReadRegister;
    for (std::uint32_t done = 0; done < size;) {
        const std::uint32_t n = std::min(kBlock, size - done);
        if (dev(s, JDI_ReadCtrlMemoryNa, memory, n, static_cast<void*>(buffer.data())) != 0
            || std::fwrite(buffer.data(), 1, n, file) != n)
            return kReadRegister;
        done += n;
    }
    return 0;
}

// Compares a memory from `address` with the file from `fileOffset`, at most `size` bytes and no
// further than the file reaches. A difference sets *mismatch to its address and the last error to
// "failed"; the result is 0 either way.
std::int32_t compareMemoryWithFile(ICLHandle& s, const char* path, std::uint32_t memory, std::uint32_t address,
                                   std::int32_t size, std::uint32_t* mismatch, std::uint32_t fileOffset,
                                   std::uint32_t chunk)
{
    File file(std::fopen(path, "rb"));
    if (!file)
        return fail(kOpenFile);
    std::vector<std::uint8_t> fromMemory, fromFile;
    if (!allocate(fromMemory, chunk) || !allocate(fromFile, chunk))
        return fail(kAllocation);
    if (dev(s, JDI_WriteCtrlCounter, counterOf(memory), address) != 0)
        return fail(kWriteRegister);
    if (::fseeko(file.get(), static_cast<off_t>(fileOffset), SEEK_SET) != 0)
        return fail(kReadFile);
    const std::uint32_t total = size > 0 ? static_cast<std::uint32_t>(size) : 0;
    for (std::uint32_t done = 0; done < total;) {
        const std::uint32_t n = std::min(chunk, total - done);
        if (dev(s, JDI_ReadCtrlMemoryNa, memory, n, static_cast<void*>(fromMemory.data())) != 0)
            return fail(kReadRegister);
        const std::size_t got = std::fread(fromFile.data(), 1, n, file.get());
        if (got < n && std::ferror(file.get()))
            return fail(kReadFile);
        const auto difference = std::mismatch(fromFile.begin(), fromFile.begin() + got, fromMemory.begin());
        if (difference.first != fromFile.begin() + got) {
            *mismatch = address + done + static_cast<std::uint32_t>(difference.first - fromFile.begin());
            setLastError(kClassFailed, kClassFailed);
            return 0;
        }
        if (got < n)
            break; // bytes beyond the end of the file are not compared
        done += n;
    }
    return 0;
}

// Fills `size` bytes of a memory from `address` with 0x00 (fill 0) or 0xFF; addressed writes in
// 4096-byte blocks unless `addressed` is false.
std::int32_t presetMemory(ICLHandle& s, std::uint32_t memory, std::uint32_t counter, std::uint32_t address,
                          std::int32_t size, std::uint32_t fill, bool addressed)
{
    std::vector<std::uint8_t> buffer;
    if (!allocate(buffer, kPresetBlock))
        return fail(kAllocation);
    std::fill(buffer.begin(), buffer.end(), fill ? 0xFF : 0x00);
    if (dev(s, JDI_WriteCtrlCounter, counter, address) != 0)
        return fail(kWriteRegister);
    const std::uint32_t total = size > 0 ? static_cast<std::uint32_t>(size) : 0;
    for (std::uint32_t done = 0; done < total;) {
        const std::uint32_t n = std::min(kPresetBlock, total - done);
        const void* data = buffer.data();
        const std::uint32_t rc = addressed ? dev(s, JDI_WriteCtrlMemory, memory, address + done, n, data)
                                           : dev(s, JDI_WriteCtrlMemoryNa, memory, n, data);
        if (rc != 0)
            return fail(kWriteRegister);
        done += n;
    }
    return 0;
}

// Loads at most `size` bytes of the file into a memory from `address` (see copyFileToMemory).
std::int32_t loadFile(ICLHandle& s, const char* path, std::uint32_t memory, std::uint32_t address, std::uint32_t size)
{
    File file(std::fopen(path, "rb"));
    if (!file)
        return fail(kOpenFile);
    if (const std::uint32_t code = copyFileToMemory(s, file.get(), memory, address, size))
        return fail(code);
    return 0;
}

// Saves `size` bytes of a memory from `address` to a new file; a failed close is 17 as well.
std::int32_t saveFile(ICLHandle& s, const char* path, std::uint32_t memory, std::uint32_t address, std::uint32_t size)
{
    qvp::StreamBeside file(path);
    if (!file.get())
        return fail(kOpenFile);
    if (const std::uint32_t code = copyMemoryToFile(s, file.get(), memory, address, size))
        return fail(code);
    if (!file.commit())
        return fail(kReadRegister);
    return 0;
}

// Reads controller counter 0 into *address, masked.
std::int32_t readAddressCounter(ICLHandle* session, std::uint32_t* address, std::uint32_t mask)
{
    return operation(session, true, [&](ICLHandle& s) -> std::int32_t {
        if (!address)
            return fail(kInvalidParameter);
        std::uint32_t value = 0;
        if (dev(s, JDI_ReadCtrlCounter, 0u, &value) != 0)
            return fail(kReadRegister);
        *address = value & mask;
        return 0;
    });
}

// Writes 0xFFFFFFFF into *mismatch before anything else, as callers expect to find it there after
// any failure; the null checks follow in the operation.
void presetMismatch(std::uint32_t* mismatch)
{
    if (mismatch)
        *mismatch = 0xFFFFFFFFu;
}

} // namespace

} // namespace jestrak

using namespace jestrak;

JESTRAK_EXPORT int32_t Jestrakx_LoadImage(ICLHandle* session, const char* path, uint32_t address, uint32_t size)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (!path)
            return fail(kInvalidParameter);
        return loadFile(s, path, kImageMemory, address, size);
    });
}

JESTRAK_EXPORT int32_t Jestrakx_SaveImage(ICLHandle* session, const char* path, uint32_t address, uint32_t size)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (!path)
            return fail(kInvalidParameter);
        return saveFile(s, path, kImageMemory, address, size);
    });
}

JESTRAK_EXPORT int32_t Jestrakx_LoadImageEx(ICLHandle* session, FILE* stream, uint32_t skipBefore,
                                            uint32_t skipBetween, uint32_t address, uint32_t gap,
                                            uint32_t blockSize, int32_t blockCount)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (!stream || blockSize == 0 || blockCount == 0)
            return fail(kInvalidParameter);
        if (blockCount < 0)
            return 0;
        if (skipBefore != 0 && ::fseeko(stream, static_cast<off_t>(skipBefore), SEEK_CUR) != 0)
            return fail(kReadFile);
        std::uint32_t at = address;
        for (std::int32_t block = 0; block < blockCount; ++block) {
            if (const std::uint32_t code = copyFileToMemory(s, stream, kImageMemory, at, blockSize))
                return fail(code);
            at += gap + blockSize;
            if (skipBetween != 0 && ::fseeko(stream, static_cast<off_t>(skipBetween), SEEK_CUR) != 0)
                return fail(kReadFile);
        }
        return 0;
    });
}

JESTRAK_EXPORT int32_t Jestrakx_SaveImageEx(ICLHandle* session, const char* path, uint32_t mode, uint32_t address,
                                            uint32_t gap, uint32_t blockSize, int32_t blockCount)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if ((mode != 0 && mode != 1) || !path)
            return fail(kInvalidParameter);
        // Written whole or not at all, as the other saves: an append (mode 0) writes the earlier
        // file's bytes and the blocks into the temporary, so a save that fails midway leaves the
        // earlier file as it was.
        qvp::StreamBeside file(path);
        if (!file.get())
            return fail(kOpenFile);
        if (mode == 0) {
            File earlier(std::fopen(path, "rb"));
            if (!earlier && errno != ENOENT)
                return fail(kOpenFile);
            char buffer[65536];
            std::size_t n = 0;
            while (earlier && (n = std::fread(buffer, 1, sizeof buffer, earlier.get())) > 0)
                if (std::fwrite(buffer, 1, n, file.get()) != n)
                    return fail(kReadRegister);
            if (earlier && std::ferror(earlier.get()))
                return fail(kReadFile);
        }
        std::uint32_t at = address;
        for (std::int32_t block = 0; block < blockCount; ++block) {
            if (const std::uint32_t code = copyMemoryToFile(s, file.get(), kImageMemory, at, blockSize))
                return fail(code);
            at += gap + blockSize;
        }
        if (!file.commit())
            return fail(kReadRegister);
        return 0;
    });
}

JESTRAK_EXPORT int32_t Jestrakx_SaveImageToBuf(ICLHandle* session, void* buffer, uint32_t address, uint32_t size)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (size == 0)
            return 0;
        if (!buffer)
            return fail(kInvalidParameter);
        if (dev(s, JDI_ReadCtrlMemory, kImageMemory, address, size, buffer) != 0)
            return fail(kReadRegister);
        return 0;
    });
}

JESTRAK_EXPORT int32_t Jestrakx_LoadImageFromBuf(ICLHandle* session, const void* buffer, uint32_t address,
                                                 uint32_t size)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (size == 0)
            return 0;
        if (!buffer)
            return fail(kInvalidParameter);
        if (dev(s, JDI_WriteCtrlMemory, kImageMemory, address, size, buffer) != 0)
            return fail(kWriteRegister);
        return 0;
    });
}

JESTRAK_EXPORT int32_t Jestrakx_CompareImage(ICLHandle* session, const char* path, uint32_t address, int32_t size,
                                             uint32_t* mismatch)
{
    return Jestrakx_CompareImageEx(session, path, address, size, mismatch, 0);
}

JESTRAK_EXPORT int32_t Jestrakx_CompareImageEx(ICLHandle* session, const char* path, uint32_t address, int32_t size,
                                               uint32_t* mismatch, uint32_t fileOffset)
{
    presetMismatch(mismatch);
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        if (!mismatch || !path)
            return fail(kInvalidParameter);
        return compareMemoryWithFile(s, path, kImageMemory, address, size, mismatch, fileOffset, kBlock);
    });
}

JESTRAK_EXPORT int32_t Jestrakx_PresetImage(ICLHandle* session, uint32_t address, int32_t size, uint32_t fill)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        return presetMemory(s, kImageMemory, counterOf(kImageMemory), address, size, fill, false);
    });
}

JESTRAK_EXPORT int32_t Jestrakx_LoadMem(ICLHandle* session, const char* path, uint32_t memory, uint32_t address,
                                        uint32_t size)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        std::uint32_t controllerMemory = 0;
        if (!apiMemory(memory, &controllerMemory) || !path)
            return fail(kInvalidParameter);
        return loadFile(s, path, controllerMemory, address, size);
    });
}

JESTRAK_EXPORT int32_t Jestrakx_SaveMem(ICLHandle* session, const char* path, uint32_t memory, uint32_t address,
                                        int32_t size)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        std::uint32_t controllerMemory = 0;
        if (!path || size < 1 || !apiMemory(memory, &controllerMemory))
            return fail(kInvalidParameter);
        return saveFile(s, path, controllerMemory, address, static_cast<std::uint32_t>(size));
    });
}

JESTRAK_EXPORT int32_t Jestrakx_CompareMem(ICLHandle* session, const char* path, uint32_t memory, uint32_t address,
                                           int32_t size, uint32_t* mismatch)
{
    presetMismatch(mismatch);
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        std::uint32_t controllerMemory = 0;
        if (!mismatch || !path || !apiMemory(memory, &controllerMemory))
            return fail(kInvalidParameter);
        return compareMemoryWithFile(s, path, controllerMemory, address, size, mismatch, 0, s.compareChunk);
    });
}

JESTRAK_EXPORT int32_t Jestrakx_PresetMem(ICLHandle* session, uint32_t fill, uint32_t memory, uint32_t address,
                                          int32_t size)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        std::uint32_t controllerMemory = 0;
        if (!apiMemory(memory, &controllerMemory))
            return fail(kInvalidParameter);
        // The counter written is the one whose number is the controller memory's (4 and 5 are the
        // immediate-address and the 32-bit counter); the writes that follow carry their addresses.
        return presetMemory(s, controllerMemory, controllerMemory, address, size, fill, true);
    });
}

JESTRAK_EXPORT int32_t Jestrakx_ReadImAddr(ICLHandle* session, uint32_t* address)
{
    return readAddressCounter(session, address, 0x3FFFFF);
}

JESTRAK_EXPORT int32_t Jestrakx_ReadDestAddr(ICLHandle* session, uint32_t* address)
{
    return readAddressCounter(session, address, 0xFFFFFFFFu);
}

JESTRAK_EXPORT int32_t Jestrakx_SetImmMode(ICLHandle* session, uint32_t width)
{
    return operation(session, false, [&](ICLHandle& s) -> std::int32_t {
        std::uint32_t mode = 0;
        if (!immModeOfWidth(width, &mode))
            return fail(kInvalidParameter);
        if (dev(s, JDI_SetImmMode, mode) != 0)
            return fail(kWriteRegister);
        return 0;
    });
}
