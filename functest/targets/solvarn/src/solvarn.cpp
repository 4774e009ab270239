// The TriCore library: the processor's debug system through the Cerberus IO client with the 56-bit
// IO register. The identification code picks the group that decides the connection sequence and
// the addresses of the program counter and of the write that resumes the core.
#include "targets/cerberus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#define SOLVARN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvtarget;

enum : int32_t {
    kDebugMode = 1000,
    kAlignment = 1001,
    kNotImplemented = 1003,
    kNotEntered = 1006,
    kWriteFailed = 1007,
};

const ErrorTableEntry kErrors[] = {
    {1000, "Error accessing debug mode"},
    {1001, "Error: Incorrect address allignment"},
    {1002, "Error: StopAddress not supported. Set to 0x0"},
    {1003, "Error: Function is not implemented"},
    {1004, "Error: Too many waitbits in stream"},
    {1005, "Error: Unable to read register"},
    {kNotEntered, "Error: Run function EnterDebug() first."},
    {kWriteFailed, "Error: Memory write failed"},
};

const ProcessorRecord kRecord{nullptr, "Tricore", "TRICORE", "Tricore uProc module", "Infineon", 32, 32};
const ProcessorRecord *const kTable[] = {&kRecord, nullptr};

const uint32_t kGroupA[] = {0x101E9083, 0x201E9083, 0x201DA083, 0x301DA083, 0x401DA083, 0x501DA083,
                            0x101E8083, 0x201E8083, 0x101EA083, 0x10200083, 0x10201083, 0x10202083};
constexpr uint32_t kGroupB = 0x20088083;

struct Solvarn : cerberus::Handle {
    uint8_t idGroupA = 0;
    uint8_t idGroupB = 0;

    uint32_t exitAddress() const { return idGroupA ? 0xF881FD00 : idGroupB ? 0xFFFFFD00 : 0xF7E1FD00; }
    uint32_t exitValue() const { return !idGroupA && idGroupB ? 21 : 0; }
    uint32_t pcAddress() const { return idGroupA ? 0xF881FE08 : idGroupB ? 0xFFFFFE08 : 0xF7E1FE08; }
};

Solvarn *of(void *h) { return static_cast<Solvarn *>(h); }

int32_t selectIo(Solvarn &h) { return cerberus::selectInstruction(h, "QV_Tricore_INSTRUCTION1_56"); }

int32_t ioPathAndSelect(Solvarn &h) { return cerberus::selectIoPath(h) || selectIo(h) ? kFailed : kDone; }

int32_t bypassCheck(Solvarn &h)
{
    if (cerberus::selectInstruction(h, "QV_Tricore_BYPASS") || cerberus::setText(h, h.bypassChain, "0x12345678") ||
        cerberus::scan(h))
        return kFailed;
    return kDone;
}

int32_t command(Solvarn &h, int code, uint32_t value, int width)
{
    return cerberus::CerberusCommand(h, code, value, width);
}

int32_t writeWord(Solvarn &h, uint32_t address, uint32_t value)
{
    return command(h, 1, address, 32) || command(h, 2, value, 32) ? kFailed : kDone;
}

// A write of the exports, then the status that tells whether its bus access was done.
int32_t checkedWrite(Solvarn &h, uint32_t address, uint32_t value)
{
    if (const int32_t r = writeWord(h, address, value))
        return r;
    return cerberus::writeCompleted(h, kWriteFailed);
}

int32_t readWord(Solvarn &h, uint32_t address, uint32_t &value)
{
    return command(h, 1, address, 32) || cerberus::CerberusRead(h, 5, value) ? kFailed : kDone;
}

void delay(Solvarn &h) { h.services->Delay(10000); }

void tooManyWaitBits()
{
    std::fputs("too many waitbits\n", stdout);
    std::fflush(stdout);
}

// A 32-bit read at a word address; a failed read recovers the IO client and still fails, with the
// read's reason kept in the handle (1004 for wait bits that never end, or its run-time status).
int32_t readMemory(Solvarn &h, uint32_t address, uint32_t &value)
{
    if (address & 1u)
        return h.fail(kAlignment);
    if (command(h, 1, address, 32))
        return kFailed;
    uint32_t v = 0;
    if (address & 2u) {
        if (cerberus::CerberusRead(h, 7, v)) {
            tooManyWaitBits();
            return kFailed;
        }
        value = v >> 16;
        return kDone;
    }
    if (!cerberus::CerberusRead(h, 5, v)) {
        value = v;
        return kDone;
    }
    tooManyWaitBits();
    const int32_t status = h.runTimeError;
    if (ioPathAndSelect(h))
        return kFailed;
    cerberus::code11Read(h);
    cerberus::code11Read(h);
    if (ioPathAndSelect(h) || command(h, 0, 0xC1, 12))
        return kFailed;
    h.runTimeError = status;
    return kFailed;
}

int32_t writeMemory(Solvarn &h, uint32_t address, uint32_t value)
{
    if (address & 1u)
        return h.fail(kAlignment);
    if (address & 2u) {
        if (command(h, 1, address, 32) || command(h, 6, value & 0xFFFF, 16))
            return kFailed;
        return cerberus::writeCompleted(h, kWriteFailed);
    }
    return checkedWrite(h, address, value);
}

} // namespace

SOLVARN_EXPORT int32_t Init(void **handle, const RunTimeServices *services, const char *scope, const char *device)
{
    return createHandle<Solvarn>(handle, services, scope, device, false, [](Solvarn &h) {
        h.column = cerberus::Column::Solvarn;
        h.noAnswerCode = kDebugMode; // a read from a chain that does not answer
        return cerberus::defineAll(h);
    });
}

SOLVARN_EXPORT int32_t Close(void **handle) { return closeHandle(handle); }

namespace {

// The connection sequence of the identified group; status is the last status read (code 11) of a
// sequence that connected.
int32_t enterDebug(Solvarn &h, uint32_t &status)
{
    h.services->SetMode(0);
    uint32_t id = 0;
    if (cerberus::readIdentification(h, id))
        return kFailed;
    if (id == kGroupB && !h.idGroupB) {
        if (bypassCheck(h) || ioPathAndSelect(h))
            return kFailed;
        cerberus::code11Read(h);
        if (command(h, 0, 0xC1, 12) || cerberus::code11Read(h, &status))
            return kFailed;
        h.idGroupB = status & 1u ? 1 : 0;
        return kDone;
    }
    if (h.idGroupB) {
        status = 1; // connected before; this call only identifies
        return kDone;
    }
    if (std::find(std::begin(kGroupA), std::end(kGroupA), id) != std::end(kGroupA))
        h.idGroupA = 1;
    if (bypassCheck(h) || ioPathAndSelect(h) || cerberus::code11Read(h) || command(h, 14, 0x45C3, 16))
        return kFailed;
    delay(h);
    if (cerberus::code11Read(h) || cerberus::code11Read(h) || command(h, 14, 0xCFC3, 16))
        return kFailed;
    delay(h);
    if (ioPathAndSelect(h) || cerberus::code11Read(h) || ioPathAndSelect(h) || command(h, 14, 0x45C3, 16))
        return kFailed;
    delay(h);
    if (cerberus::code11Read(h) || ioPathAndSelect(h) || command(h, 0, 0xC1, 12) || cerberus::code11Read(h) ||
        cerberus::code11Read(h, &status))
        return kFailed;
    return kDone;
}

} // namespace

// The last status read (code 11) of the connection shows the core halted in bit 0; a device without
// the debug system (in BYPASS) answers all zeros, which is no status.
SOLVARN_EXPORT int32_t EnterDebug(void *handle)
{
    if (const int32_t r = checkHandle(of(handle), kFailed))
        return r;
    Solvarn &h = *of(handle);
    h.entered = false;
    beginSession(h);
    uint32_t status = 0;
    if (const int32_t r = enterDebug(h, status))
        return r;
    if (!(status & 1u))
        return h.fail(kDebugMode);
    h.entered = true;
    return kDone;
}

SOLVARN_EXPORT int32_t ExitDebug(void *handle)
{
    if (!handle)
        return kFailed;
    Solvarn &h = *of(handle);
    if (cerberus::code11Read(h))
        return kFailed;
    if (writeWord(h, h.exitAddress(), h.exitValue()))
        return kFailed;
    return resumeSeen(h, kDebugMode);
}

SOLVARN_EXPORT int32_t GetDebugID(void *handle, uint32_t *value)
{
    if (!handle)
        return kFailed;
    Solvarn &h = *of(handle);
    uint32_t id = 0;
    if (cerberus::readIdentification(h, id))
        return kFailed;
    if (!namesDevice(id))
        return h.fail(kDebugMode); // no device answered
    // The word is the IDCODE only when the whole chain answers (a device ahead that lost its TDO
    // loads the target with another instruction).
    if (qvtarget::chainCheck(h, "QV_Tricore_IDCODE", kDebugMode))
        return kFailed;
    if (value)
        *value = id;
    return selectIo(h);
}

SOLVARN_EXPORT int32_t ReadPC(void *handle, uint32_t *value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    Solvarn &h = *of(handle);
    uint32_t v = 0;
    if (readWord(h, h.pcAddress(), v))
        return kFailed;
    if (value)
        *value = v;
    return kDone;
}

SOLVARN_EXPORT int32_t WritePC(void *handle, uint32_t value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    Solvarn &h = *of(handle);
    return checkedWrite(h, h.pcAddress(), value);
}

SOLVARN_EXPORT int32_t ReadRegister(void *handle, uint32_t number, uint32_t *value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    uint32_t v = 0;
    if (readWord(*of(handle), number, v))
        return kFailed;
    if (value)
        *value = v;
    return kDone;
}

SOLVARN_EXPORT int32_t WriteRegister(void *handle, uint32_t number, uint32_t value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    return checkedWrite(*of(handle), number, value);
}

SOLVARN_EXPORT int32_t ReadMemory32(void *handle, uint32_t address, uint32_t *value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    uint32_t v = 0;
    if (readMemory(*of(handle), address, v))
        return kFailed;
    if (value)
        *value = v;
    return kDone;
}

SOLVARN_EXPORT int32_t ReadMemory(void *handle, uint32_t address, uint32_t *value) __attribute__((alias("ReadMemory32")));

SOLVARN_EXPORT int32_t WriteMemory32(void *handle, uint32_t address, uint32_t value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    return writeMemory(*of(handle), address, value);
}

SOLVARN_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value) __attribute__((alias("WriteMemory32")));

// Little-endian words from the block; the last 1 to 3 bytes go out merged into what the target
// holds there (read first), so that nothing past the block is read or changed. The handle keeps
// the failing call's reason.
SOLVARN_EXPORT int32_t LoadMemory(void *handle, uint32_t address, const uint8_t *block, uint32_t length)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    if (!block && length)
        return kFailed;
    Solvarn &h = *of(handle);
    for (uint32_t offset = 0; offset < length; offset += 4, address += 4) {
        const uint32_t count = std::min<uint32_t>(4, length - offset);
        uint32_t word = 0;
        if (count < 4 && readMemory(h, address, word))
            return kFailed;
        for (uint32_t i = 0; i < count; ++i)
            word = (word & ~(0xFFu << (8 * i))) | (uint32_t(block[offset + i]) << (8 * i));
        std::printf("data:0x%x\n", word);
        std::fflush(stdout);
        if (writeMemory(h, address, word))
            return kFailed;
    }
    return kDone;
}

// Little-endian words into the block; the last 1 to 3 bytes are the low bytes of the last word read.
SOLVARN_EXPORT int32_t SaveMemory(void *handle, uint32_t address, uint8_t *block, uint32_t length)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    if (!block && length)
        return kFailed;
    Solvarn &h = *of(handle);
    for (uint32_t offset = 0; offset < length; offset += 4, address += 4) {
        uint32_t word = 0;
        if (readMemory(h, address, word))
            return kFailed;
        for (uint32_t i = 0; i < 4 && offset + i < length; ++i)
            block[offset + i] = static_cast<uint8_t>(word >> (8 * i));
    }
    return kDone;
}

SOLVARN_EXPORT int32_t SetBreakpoint(void *handle, uint32_t)
{
    if (const int32_t r = checkHandle(of(handle), kFailed))
        return r;
    return of(handle)->fail(kNotImplemented);
}

SOLVARN_EXPORT int32_t RunProgram(void *handle, uint32_t address, const uint8_t *block, uint32_t length, uint32_t start,
                                  uint32_t)
{
    if (const int32_t r = checkHandle(of(handle), kFailed))
        return r;
    if (const int32_t r = LoadMemory(handle, address, block, length))
        return r;
    if (const int32_t r = WritePC(handle, start))
        return r;
    return ExitDebug(handle);
}

// The library's text, then the run-time status in decimal (the run time is not asked for a text).
SOLVARN_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    if (!handle)
        return kFailed;
    if (length <= 0)
        return 10;
    if (!buffer)
        return 11;
    const Solvarn &h = *of(handle);
    std::string text;
    const auto known = std::find_if(std::begin(kErrors), std::end(kErrors),
                                    [&](const ErrorTableEntry &e) { return e.code == h.errorCode; });
    if (h.errorCode == 0 && h.runTimeError != 0)
        text = "VEXA error occurred: ";
    else if (known != std::end(kErrors))
        text = known->text;
    else
        text = "Error, unknown error code " + std::to_string(h.errorCode);
    if (h.runTimeError != 0)
        text += " VEXA ErrorCode = " + std::to_string(h.runTimeError);
    const size_t n = std::min(text.size(), static_cast<size_t>(length) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return kDone;
}

SOLVARN_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
