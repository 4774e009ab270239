// The C28x library: every step is one 38-bit instruction-register scan of the GPSR instruction
// carrying a 6-bit command and a 32-bit data word; the capture of such a scan brings back the data
// of the last read under a 6-bit ministatus. Registers and memory are two address spaces of the
// same commands; memory addresses count 16-bit words.
#include "targets/frame.h"

#include <iterator>
#include <new>

#define GILVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvtarget;

enum : int32_t {
    kDebugAccess = 1000,
    kBadMinistatus = 1003,
    kWriteFailed = 1004,
    kReadFailed = 1005,
    kRegisterWrite = 1006,
    kRegisterRead = 1007,
    kNotEntered = 1008,
};

const ErrorTableEntry kErrors[] = {
    {1000, "Error accessing debug mode"},
    {1001, "Error: Incorrect address allignment"},
    {1002, "Error: StopAddress not supported. Set to 0x0"},
    {1003, "Error: invalid ministatus (0x1)"},
    {1004, "Error: Memory write failed"},
    {1005, "Error: Memory read failed"},
    {kNotEntered, "Error: Run function EnterDebug() first."},
};

const ProcessorRecord kRecord{nullptr, "C28x", "C28x", "C28x uProc module", "Texas Instruments", 16, 24};
const ProcessorRecord *const kTable[] = {&kRecord, nullptr};

constexpr const char *kGpsr = "QV_C28x_GPSRWRITE";
constexpr int kGpsrBits = 38;
constexpr uint32_t kRegisters = 0x7A000000;
constexpr uint32_t kMemory = 0x79000000;
constexpr uint32_t kProgramCounter = 0x140;
constexpr uint32_t kIdentification = 0x882;
constexpr int kAttempts = 11;

enum : uint32_t {
    kEnd = 63,
    kLatch = 51,
    kWrite16 = 49,
    kWrite32 = 50,
    kRead16 = 53,
    kRead32 = 54,
};

struct Step {
    uint32_t command, data;
};
constexpr Step kEnable[] = {{63, 0xFFFFFFFF}, {61, 99},         {63, 0xFFFFFFFF}, {61, 0x604A},
                            {63, 0xFFFFFFFF}, {62, 0x4AA},      {63, 0xFFFFFFFF}, {59, 0x80FF},
                            {63, 0xFFFFFFFF}, {59, 0x80000000}, {63, 0xFFFFFFFF}, {63, 0xFFFFFFFF}};

// How a read went: the scans, the capture, then the ministatus.
enum class Read { Done, ScanFailed, BadMinistatus };

struct C28x : DebugHandle {
    // Set by an EnterDebug that saw a good ministatus: before it nothing answers a request.
    bool entered = false;

    bool select()
    {
        return status(services->SelectInstruction(scopeName.c_str(), deviceName.c_str(), kGpsr));
    }
    // One instruction-register scan of the word, the GPSR instruction selected around it.
    bool shiftWord(const std::string &digits)
    {
        services->SetModeB(1);
        services->SetModeD(1);
        services->SetMode(0);
        if (!select() ||
            !status(services->ScanInstructionData(scopeName.c_str(), deviceName.c_str(), kGpsr, digits.c_str())))
            return false;
        services->SetMode(1);
        return select();
    }
    bool gpsrScan(uint32_t command, uint32_t data)
    {
        const uint64_t word = uint64_t(command & 0x3F) << 32 | data;
        if (!shiftWord(bitText(word, kGpsrBits).substr(2)))
            return false;
        services->Wait(5);
        return true;
    }
    // The captured data and ministatus; false when a scan or the capture failed.
    bool gpsrCapture(uint32_t *data, uint32_t *ministatus)
    {
        if (!shiftWord(std::string(kGpsrBits, '1')))
            return false;
        int32_t s = 0;
        const char *text = services->Service62(scopeName.c_str(), deviceName.c_str(), &s);
        if (!status(s))
            return false;
        uint64_t v = 0;
        for (const char *p = text ? text : ""; *p; ++p)
            v = v << 1 | uint64_t(*p == '1');
        *data = static_cast<uint32_t>(v);
        *ministatus = static_cast<uint32_t>(v >> 32) & 0x3F;
        return true;
    }
    static bool good(uint32_t ministatus) { return (ministatus & 3) == 2; }

    // A write is done when the capture after it shows a good ministatus, as after a read: a write
    // the target refused (a bus fault, a register it does not have) shows a bad one.
    bool write(uint32_t space, uint32_t address, uint32_t value, int width)
    {
        uint32_t data = 0, ministatus = 0;
        return gpsrScan(kLatch, value) && gpsrScan(width == 32 ? kWrite32 : kWrite16, space | address) &&
               gpsrScan(kEnd, 0xFFFFFFFF) && gpsrCapture(&data, &ministatus) && good(ministatus);
    }
    Read read(uint32_t space, uint32_t address, int width, uint32_t *value)
    {
        uint32_t data = 0, ministatus = 0;
        if (!gpsrScan(width == 32 ? kRead32 : kRead16, space | address) || !gpsrCapture(&data, &ministatus))
            return Read::ScanFailed;
        if (!good(ministatus))
            return Read::BadMinistatus;
        *value = data;
        return Read::Done;
    }
    // A read as an export answers it: the value delivered, or the code of the failure.
    int32_t readExport(uint32_t space, uint32_t address, int width, int32_t *out, int32_t scanFailure)
    {
        if (!entered)
            return fail(kNotEntered);
        uint32_t v = 0;
        switch (read(space, address, width, &v)) {
        case Read::ScanFailed:
            return fail(scanFailure);
        case Read::BadMinistatus:
            return fail(kBadMinistatus);
        case Read::Done:
            break;
        }
        if (out)
            *out = static_cast<int32_t>(v);
        return kDone;
    }
    int32_t writeExport(uint32_t space, uint32_t address, uint32_t value, int width, int32_t failure)
    {
        if (!entered)
            return fail(kNotEntered);
        return write(space, address, value, width) ? kDone : fail(failure);
    }
};

C28x *handleOf(void *h) { return static_cast<C28x *>(h); }

} // namespace

GILVANE_EXPORT int32_t Init(void **handle, const RunTimeServices *services, const char *scope, const char *device)
{
    return createHandle<C28x>(handle, services, scope, device, false, [](C28x &h) {
        return defineInstructions(h, {{kGpsr, std::string(kGpsrBits, '1'), 1, ""}});
    });
}

GILVANE_EXPORT int32_t Close(void **handle) { return closeHandle(handle); }

GILVANE_EXPORT int32_t EnterDebug(void *handle)
{
    if (const int32_t r = checkHandle(handleOf(handle), kFailed))
        return r;
    C28x &c = *handleOf(handle);
    c.entered = false;
    beginSession(c);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        for (const Step &s : kEnable)
            if (!c.gpsrScan(s.command, s.data))
                return c.fail(kDebugAccess);
        uint32_t data = 0, ministatus = 0;
        if (c.gpsrCapture(&data, &ministatus) && C28x::good(ministatus)) {
            if (!c.write(kRegisters, 11, data | 0x40, 16))
                return c.fail(kDebugAccess);
            c.entered = true;
            return kDone;
        }
        c.services->Service20();
    }
    return c.fail(kDebugAccess);
}

GILVANE_EXPORT int32_t ExitDebug(void *handle)
{
    if (const int32_t r = checkHandle(handleOf(handle), kFailed))
        return r;
    C28x &c = *handleOf(handle);
    if (!c.gpsrScan(59, 0x83FF) || !c.gpsrScan(kEnd, 0xFFFFFFFF))
        return kFailed;
    // The resume is seen in the ministatus after it: 01, the core no longer in debug, which
    // neither a core still halted (10) nor a lost TDO (11 or 00) shows. The capture also
    // carries the run time's verdict on the rest of the chain.
    uint32_t data = 0, ministatus = 0;
    if (!c.gpsrCapture(&data, &ministatus))
        return kFailed;
    return (ministatus & 3) == 1 ? kDone : c.fail(kDebugAccess);
}

GILVANE_EXPORT int32_t GetDebugID(void *handle, int32_t *value)
{
    if (!handle)
        return kFailed;
    int32_t v = 0;
    int32_t r = handleOf(handle)->readExport(kMemory, kIdentification, 32, &v, kReadFailed);
    // An identification of all ones or all zeros is what a chain without an answer shifts out.
    if (r == kDone && (v == 0 || v == -1))
        r = handleOf(handle)->fail(kReadFailed);
    if (r == kDone && value)
        *value = v;
    return r;
}

GILVANE_EXPORT int32_t ReadRegister(void *handle, int32_t number, int32_t *value)
{
    if (!handle)
        return kFailed;
    return handleOf(handle)->readExport(kRegisters, static_cast<uint32_t>(number), 16, value, kRegisterRead);
}

GILVANE_EXPORT int32_t WriteRegister(void *handle, int32_t number, int32_t value)
{
    if (!handle)
        return kFailed;
    return handleOf(handle)->writeExport(kRegisters, static_cast<uint32_t>(number), static_cast<uint32_t>(value), 32,
                                         kRegisterWrite);
}

GILVANE_EXPORT int32_t ReadPC(void *handle, int32_t *value)
{
    if (!handle)
        return kFailed;
    return handleOf(handle)->readExport(kRegisters, kProgramCounter, 32, value, kRegisterRead);
}

GILVANE_EXPORT int32_t WritePC(void *handle, int32_t value)
{
    if (!handle)
        return kFailed;
    return handleOf(handle)->writeExport(kRegisters, kProgramCounter, static_cast<uint32_t>(value), 32, kRegisterWrite);
}

#define GILVANE_MEMORY(width)                                                                                      \
    GILVANE_EXPORT int32_t ReadMemory##width(void *handle, uint32_t address, int32_t *value)                       \
    {                                                                                                              \
        if (!handle)                                                                                               \
            return kFailed;                                                                                        \
        return handleOf(handle)->readExport(kMemory, address, width, value, kReadFailed);                          \
    }                                                                                                              \
    GILVANE_EXPORT int32_t WriteMemory##width(void *handle, uint32_t address, uint32_t value)                      \
    {                                                                                                              \
        if (!handle)                                                                                               \
            return kFailed;                                                                                        \
        return handleOf(handle)->writeExport(kMemory, address, value, width, kWriteFailed);                        \
    }
GILVANE_MEMORY(16)
GILVANE_MEMORY(32)

GILVANE_EXPORT int32_t ReadMemory(void *handle, uint32_t address, int32_t *value) __attribute__((alias("ReadMemory16")));
GILVANE_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value)
    __attribute__((alias("WriteMemory16")));

// Whole 32-bit words from the block's bytes (little-endian), two memory words apart; the last one
// to three bytes go as 16-bit writes, an odd last byte merged with the high byte the target holds,
// so that nothing past the block is read or written.
GILVANE_EXPORT int32_t LoadMemory(void *handle, uint32_t address, const uint8_t *bytes, uint32_t length)
{
    if (!handle)
        return kFailed;
    C28x &c = *handleOf(handle);
    if (!c.entered)
        return c.fail(kNotEntered);
    if (!bytes && length)
        return c.fail(kWriteFailed);
    uint32_t offset = 0;
    for (; length - offset >= 4; offset += 4, address += 2) {
        const uint32_t word = wordAt(bytes + offset);
        if (!c.write(kMemory, address, word, 32))
            return c.fail(kWriteFailed);
    }
    if (length - offset >= 2) {
        if (!c.write(kMemory, address, bytes[offset] | uint32_t(bytes[offset + 1]) << 8, 16))
            return c.fail(kWriteFailed);
        offset += 2;
        ++address;
    }
    if (offset < length) {
        uint32_t held = 0;
        switch (c.read(kMemory, address, 16, &held)) {
        case Read::ScanFailed:
            return c.fail(kReadFailed);
        case Read::BadMinistatus:
            return c.fail(kBadMinistatus);
        case Read::Done:
            break;
        }
        if (!c.write(kMemory, address, (held & 0xFF00) | bytes[offset], 16))
            return c.fail(kWriteFailed);
    }
    return kDone;
}

// Whole 32-bit words into the block (little-endian); the last one to three bytes come from 16-bit
// reads, so every byte asked for is filled.
GILVANE_EXPORT int32_t SaveMemory(void *handle, uint32_t address, uint8_t *bytes, uint32_t length)
{
    if (!handle)
        return kFailed;
    C28x &c = *handleOf(handle);
    if (!c.entered)
        return c.fail(kNotEntered);
    if (!bytes && length)
        return c.fail(kReadFailed);
    uint32_t offset = 0;
    int32_t v = 0;
    for (; length - offset >= 4; offset += 4, address += 2) {
        if (const int32_t r = c.readExport(kMemory, address, 32, &v, kReadFailed))
            return r;
        for (int b = 0; b < 4; ++b)
            bytes[offset + b] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b));
    }
    for (; offset < length; ++address) {
        if (const int32_t r = c.readExport(kMemory, address, 16, &v, kReadFailed))
            return r;
        bytes[offset++] = static_cast<uint8_t>(v);
        if (offset < length)
            bytes[offset++] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
    }
    return kDone;
}

GILVANE_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    ErrorMessageStyle style{kErrors, std::size(kErrors)};
    style.runTimeOnly = "VEXA error occured: ";
    style.invalid = "Error, unknown error code ";
    style.separator = "";
    return errorMessage(handleOf(handle), buffer, length, style);
}

GILVANE_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
