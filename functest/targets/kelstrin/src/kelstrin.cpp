// The C166/XC166 library: the processor's debug system through the Cerberus IO client, with the
// 16-, 32- and 64-bit IO registers; memory, registers and the debug registers are 16-bit words.
#include "targets/cerberus.h"

#include <qvplatform/clock.h>

#include <chrono>
#include <cstdio>
#include <iterator>

#define KELSTRIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvtarget;
using cerberus::Handle;

enum : int32_t { kDebugMode = 1000, kNotEntered = 1004, kWriteFailed = 1005, kReadFailed = 1006 };

const ErrorTableEntry kErrors[] = {
    {1000, "Error accessing debug mode"},
    {1001, "Error: Incorrect address allignment"},
    {1002, "Error: StopAddress not supported. Set to 0x0"},
    {1003, "Error: Function is not implemented"},
    {kNotEntered, "Error: Run function EnterDebug() first."},
    {kWriteFailed, "Error: Memory write failed"},
    {kReadFailed, "Error: Memory read failed"},
};

const ProcessorRecord kRecord{nullptr, "C166", "C166", "C166 uProc module", "Infineon", 16, 24};
const ProcessorRecord *const kTable[] = {&kRecord, nullptr};

constexpr uint32_t kDbgsr = 0xF0FC;
constexpr uint32_t kPcHigh = 0xFE08;
constexpr uint32_t kBreakLow = 0xF0EE;
constexpr uint32_t kBreakHigh = 0xF0EC;
constexpr uint32_t kBreakControl = 0xF0F0;

// The pause between the steps of EnterDebug, on the suite's clock: the reset line and the debug
// system settle in it.
constexpr std::chrono::milliseconds kPause{100};

void pause() { qvp::clock::sleepFor(kPause); }

Handle *of(void *h) { return static_cast<Handle *>(h); }

int32_t setLine(Handle &h, int32_t level)
{
    return h.status(h.services->SetDeviceLine(h.scopeName.c_str(), h.deviceName.c_str(), 1, level)) ? kDone : kFailed;
}

int32_t read16(Handle &h, uint32_t address, uint32_t &value)
{
    uint32_t v = 0;
    if (cerberus::CerberusCommand(h, 1, address) || cerberus::CerberusRead64(h, 3, v))
        return kFailed;
    value = v & 0xFFFF;
    return kDone;
}

// A write of the exports: the IO commands, then the status that tells whether it was done.
int32_t writeChecked(Handle &h, uint32_t address, uint32_t value, int width)
{
    if (const int32_t r = cerberus::CerberusWrite(h, address, value, width))
        return r;
    return cerberus::writeCompleted(h, kWriteFailed);
}

// The steps of EnterDebug after the handle checks; false when one fails.
bool connect(Handle &h)
{
    using namespace cerberus;
    uint32_t id = 0, dbgsr = 0;
    if (readIdentification(h, id))
        return false;
    pause();
    if (setLine(h, 0))
        return false;
    pause();
    if (setLine(h, 1) || readIdentification(h, id))
        return false;
    pause();
    if (selectIoPath(h))
        return false;
    pause();
    if (selectInstruction(h, "QV_C166_INSTRUCTION1_16"))
        return false;
    pause();
    if (setText(h, h.io16, BinaryText(0x170, 24)) || scan(h))
        return false;
    pause();
    if (setLine(h, 0))
        return false;
    pause();
    if (setLine(h, 1))
        return false;
    pause();
    if (readIdentification(h, id))
        return false;
    pause();
    if (selectIoPath(h))
        return false;
    pause();
    if (selectInstruction(h, "QV_C166_INSTRUCTION1_32"))
        return false;
    pause();
    if (code11Read(h) || CerberusCommand(h, 0, 0x10000) || code11Read(h))
        return false;
    if (CerberusCommand(h, 1, kDbgsr) || CerberusCommand(h, 2, 9))
        return false;
    if (CerberusCommand(h, 1, kDbgsr) || CerberusRead(h, 3, dbgsr))
        return false;
    std::printf("DBGSR:0x%x\n", dbgsr & 0xFFFF);
    std::fflush(stdout);
    // DBGSR holds the 9 just written when the debug system is there; anything else (0 from a device
    // without one, in BYPASS) is not a halted core.
    return (dbgsr & 0xFFFF) == 9;
}

} // namespace

KELSTRIN_EXPORT int32_t Init(void **handle, const RunTimeServices *services, const char *scope, const char *device)
{
    return createHandle<Handle>(handle, services, scope, device, false, [](Handle &h) {
        h.column = cerberus::Column::Kelstrin;
        h.noAnswerCode = kReadFailed;
        return cerberus::defineAll(h);
    });
}

KELSTRIN_EXPORT int32_t Close(void **handle) { return closeHandle(handle); }

KELSTRIN_EXPORT int32_t EnterDebug(void *handle)
{
    if (!handle)
        return kNoHandle;
    Handle &h = *of(handle);
    if (!h.initialised) {
        h.errorCode = 1;
        return kNoHandle;
    }
    beginSession(h);
    h.services->SetMode(0);
    h.entered = connect(h);
    return h.entered ? kDone : h.fail(kDebugMode);
}

KELSTRIN_EXPORT int32_t ExitDebug(void *handle)
{
    if (!handle)
        return kFailed;
    Handle &h = *of(handle);
    const bool ok = !cerberus::CerberusCommand(h, 1, kDbgsr) && !cerberus::CerberusCommand(h, 2, 0);
    h.services->Service20();
    if (!ok)
        return kFailed;
    // The write that resumes the core went out; only a chain that still answers shows it arrived.
    if (qvtarget::chainCheck(h, "QV_C166_INSTRUCTION1_32", kDebugMode))
        return kFailed;
    return kDone;
}

KELSTRIN_EXPORT int32_t GetDebugID(void *handle, uint32_t *value)
{
    if (!handle)
        return kFailed;
    Handle &h = *of(handle);
    uint32_t id = 0;
    if (cerberus::readIdentification(h, id))
        return kFailed;
    if (!namesDevice(id))
        return h.fail(kDebugMode); // no device answered
    // The word is the IDCODE only when the whole chain answers (a device ahead that lost its TDO
    // loads the target with another instruction).
    if (qvtarget::chainCheck(h, "QV_C166_IDCODE", kDebugMode))
        return kFailed;
    if (value)
        *value = id;
    return cerberus::selectInstruction(h, "QV_C166_INSTRUCTION1_32");
}

KELSTRIN_EXPORT int32_t ReadRegister(void *handle, uint32_t number, uint32_t *value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    Handle &h = *of(handle);
    uint32_t v = 0;
    if (cerberus::CerberusCommand(h, 1, number) || cerberus::CerberusRead(h, 3, v))
        return kFailed;
    if (value)
        *value = v & 0xFFFF;
    return kDone;
}

KELSTRIN_EXPORT int32_t WriteRegister(void *handle, uint32_t number, uint32_t value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    return writeChecked(*of(handle), number, value, 16);
}

KELSTRIN_EXPORT int32_t ReadMemory16(void *handle, uint32_t address, uint32_t *value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    uint32_t v = 0;
    if (read16(*of(handle), address, v))
        return kFailed;
    if (value)
        *value = v;
    return kDone;
}

KELSTRIN_EXPORT int32_t ReadMemory(void *handle, uint32_t address, uint32_t *value) __attribute__((alias("ReadMemory16")));

KELSTRIN_EXPORT int32_t ReadMemory32(void *handle, uint32_t address, uint32_t *value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    Handle &h = *of(handle);
    uint32_t low = 0, high = 0;
    if (read16(h, address, low) || read16(h, address + 2, high))
        return kFailed;
    if (value)
        *value = low + (high << 16);
    return kDone;
}

KELSTRIN_EXPORT int32_t WriteMemory16(void *handle, uint32_t address, uint32_t value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    return writeChecked(*of(handle), address, value, 16);
}

KELSTRIN_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value) __attribute__((alias("WriteMemory16")));

KELSTRIN_EXPORT int32_t WriteMemory32(void *handle, uint32_t address, uint32_t value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    return writeChecked(*of(handle), address, value, 32);
}

// Halfwords from the block in little-endian order; an odd last byte goes out as the low byte of the
// halfword the target holds there, read first, so that nothing past the block is read or changed.
KELSTRIN_EXPORT int32_t LoadMemory(void *handle, uint32_t address, const uint8_t *block, uint32_t length)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    if (!block && length)
        return kFailed;
    Handle &h = *of(handle);
    uint32_t i = 0;
    for (; i + 1 < length; i += 2)
        if (const int32_t r = writeChecked(h, address + i, block[i] | (uint32_t(block[i + 1]) << 8), 16))
            return r;
    if (i < length) {
        uint32_t held = 0;
        if (read16(h, address + i, held))
            return kFailed;
        return writeChecked(h, address + i, (held & 0xFF00) | block[i], 16);
    }
    return kDone;
}

// Halfwords into the block in little-endian order; an odd last byte is the low byte of the last
// halfword read.
KELSTRIN_EXPORT int32_t SaveMemory(void *handle, uint32_t address, uint8_t *block, uint32_t length)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    if (!block && length)
        return kFailed;
    Handle &h = *of(handle);
    for (uint32_t i = 0; i < length; i += 2) {
        uint32_t v = 0;
        if (read16(h, address + i, v))
            return kFailed;
        block[i] = static_cast<uint8_t>(v);
        if (i + 1 < length)
            block[i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return kDone;
}

KELSTRIN_EXPORT int32_t ReadPC(void *handle, uint32_t *value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    Handle &h = *of(handle);
    uint32_t high = 0, low = 0;
    if (read16(h, kPcHigh, high) || cerberus::CerberusRead(h, 12, low))
        return kFailed;
    if (value)
        *value = (high << 16) + (low & 0xFFFF);
    return kDone;
}

KELSTRIN_EXPORT int32_t WritePC(void *handle, uint32_t value)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    Handle &h = *of(handle);
    // Code 1 with the two low bytes exchanged and without the address form's bit 31.
    const uint32_t swapped = ((value & 0xFF) << 8) + ((value >> 8) & 0xFF) + (value & 0xFF0000);
    if (cerberus::setText(h, h.io32, cerberus::BinaryText((swapped << 7) + 0x71, 32)) || cerberus::scan(h) ||
        cerberus::CerberusCommand(h, 13, 0x9F9D))
        return kFailed;
    // The two words get no answer of their own: a chain that does not answer fails the write.
    if (qvtarget::chainCheck(h, "QV_C166_INSTRUCTION1_32", kDebugMode))
        return kFailed;
    EnterDebug(handle);
    return kDone;
}

KELSTRIN_EXPORT int32_t SetBreakpoint(void *handle, uint32_t address)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    Handle &h = *of(handle);
    if (writeChecked(h, kBreakLow, address & 0xFFFF, 16) ||
        writeChecked(h, kBreakHigh, ((address >> 16) & 0xFF) | 0x8000, 16) ||
        writeChecked(h, kBreakControl, 0x2009, 16))
        return kFailed;
    return kDone;
}

KELSTRIN_EXPORT int32_t RunProgram(void *handle, uint32_t address, const uint8_t *block, uint32_t length,
                                   uint32_t start, uint32_t stop)
{
    if (!handle)
        return kFailed;
    if (const int32_t r = cerberus::requireEntered(*of(handle), kNotEntered))
        return r;
    if (const int32_t r = LoadMemory(handle, address, block, length))
        return r;
    if (const int32_t r = WritePC(handle, start))
        return r;
    if (const int32_t r = SetBreakpoint(handle, stop))
        return r;
    return ExitDebug(handle);
}

KELSTRIN_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    ErrorMessageStyle style{kErrors, std::size(kErrors)};
    style.runTimeOnly = "VEXA error occured: ";
    style.invalid = "Error, unknown error code ";
    style.separator = "";
    return errorMessage(of(handle), buffer, length, style);
}

KELSTRIN_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
