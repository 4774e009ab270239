// The MPC5xxx/SPC5 library: the core is brought into debug mode through the JTAG OnCE interface,
// and 32-bit memory words are read and written through the Nexus read/write access registers
// (RWA, RWCS, RWD), reached by alternating 8-bit register-select and 32-bit data scans. Its handle,
// result codes and messages are its own: any non-null handle is accepted, and the caller's
// variable is set to null before anything else.
#include "targets/runtimeservices.h"
#include "targets/frame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#define ILVARD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum : int32_t {
    kDone = 0,
    kNoHandle = 1,
    kFailed = 2,
    kNoMemory = 10,
    kScope = 12,
    kNoDevice = 13,
    kDevice = 14,
    kVariable = 15,
    kDefinition = 16,
    kOldTable = 18,
};

// The handle's own reasons.
enum : int32_t { kNoDebugMode = 1, kNullPointer = 2, kNotEntered = 1000, kReadFailed = 1001, kWriteFailed = 1002 };

const ProcessorRecord kMpc{nullptr, "MPC5000", "MPC5xxx", "Qorivva/5xxx Power Architecture Automotive MCUs", "NXP", 32, 32};
const ProcessorRecord kSpc{nullptr, "SPC5", "SPC5", "32-bit Automotive MCUs", "ST", 32, 32};
const ProcessorRecord *const kTable[] = {&kMpc, &kSpc, nullptr};

constexpr int kDebugChecks = 256;
constexpr const char *kReadControl = "0b10010000000000000000000000000000";
constexpr const char *kWriteControl = "0b11010000000000000000000000000000";
// RWCS as read back: ERR, the access's bus access faulted.
constexpr uint32_t kAccessError = 2;

uint32_t swapBytes(uint32_t v) { return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24; }

std::string digits(uint32_t v)
{
    std::string t = "0b";
    for (int i = 31; i >= 0; --i)
        t += (v >> i) & 1u ? '1' : '0';
    return t;
}

struct Handle {
    std::string device, scope;
    std::string ocr, nexus32, nexus8;
    void *deviceHandle = nullptr;
    int32_t runTimeError = 0;
    int32_t errorCode = 0;
    const RunTimeServices *services = nullptr;
    // Set by an EnterDebug that reached debug mode, cleared by ExitDebug: without it the Nexus port
    // is not in the chain and a data scan answers nothing.
    bool entered = false;

    // A run-time status: kept, and true when it is 0.
    bool ok(int32_t status)
    {
        runTimeError = status;
        return status == 0;
    }
    std::string name(const char *own) const { return (scope.empty() ? "" : scope + ".") + device + "." + own; }
    // The Service81 argument that stands for the device: the handle's low 32 bits.
    int32_t deviceNumber() const { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(deviceHandle)); }

    bool select(const char *instruction)
    {
        return ok(services->SelectInstruction(scope.c_str(), device.c_str(), instruction));
    }
    bool set(const std::string &variable, const std::string &text)
    {
        return ok(services->SetVariableText(variable.c_str(), text.c_str()));
    }
    bool scan(int32_t option) { return ok(services->Service79(deviceHandle, option)); }
    bool nextLength(int32_t bits) { return ok(services->Service61(scope.c_str(), device.c_str(), bits)); }
    bool nexusScan(const std::string &variable, const std::string &text, int32_t next)
    {
        return set(variable, text) && scan(0) && nextLength(next);
    }
};

Handle *handleOf(void *h) { return static_cast<Handle *>(h); }

// The word of the last 32-bit data scan: every '1' is a set bit, the last character bit 0.
bool capturedWord(Handle &h, uint32_t *word)
{
    int32_t status = 0;
    const char *text = h.services->GetVariableText(h.nexus32.c_str(), &status);
    if (!h.ok(status))
        return false;
    uint32_t v = 0;
    const size_t length = text ? std::strlen(text) : 0;
    for (size_t i = 0; i < length && i < 32; ++i)
        if (text[length - 1 - i] == '1')
            v |= 1u << i;
    *word = v;
    return true;
}

// The status of the access just made: RWCS read back; ERR fails the access with the code.
int32_t accessDone(Handle &h, int32_t code)
{
    uint32_t rwcs = 0;
    if (!h.nexusScan(h.nexus8, "0x0E", 32) || !h.set(h.nexus32, "0x00000000") || !h.scan(0) ||
        !capturedWord(h, &rwcs) || !h.nextLength(8))
        return kFailed;
    // ERR, or a word of 0: the control word written before the access is never 0, so a chain that
    // does not answer (TDO held low) reads back nothing; held high it reads ERR.
    if ((rwcs & kAccessError) || rwcs == 0) {
        h.errorCode = code;
        return kFailed;
    }
    return kDone;
}

// The run time's word on the chain since its last one: a TDO lost anywhere on it (also at a device
// ahead, whose loss feeds the port ones that the status word can read as an answer) fails the access.
bool chainHeld(Handle &h)
{
    int32_t status = 0;
    if (h.services->Service62)
        h.services->Service62(h.scope.c_str(), h.device.c_str(), &status);
    return h.ok(status);
}

// The run-time modes of a memory access: saved, set to 0 / 1 / 1, and set back at its end.
struct MemoryMode {
    explicit MemoryMode(Handle &h)
        : h(h), mode(h.services->GetMode()), modeC(h.services->GetModeC()), modeB(h.services->GetModeB())
    {
        h.services->SetMode(0);
        h.services->SetModeC(1);
        h.services->SetModeB(1);
    }
    int32_t leave()
    {
        h.services->SetModeB(modeB);
        h.services->SetModeC(modeC);
        h.services->SetMode(mode);
        return kDone;
    }
    Handle &h;
    int32_t mode, modeC, modeB;
};

int32_t releaseHandle(void **variable)
{
    if (!variable)
        return kDone;
    delete handleOf(*variable);
    *variable = nullptr;
    return kDone;
}

int32_t define(Handle &h)
{
    struct Instruction {
        const char *name, *opcode;
        int32_t length;
        const char *reg;
    } const instructions[] = {{"ACCESS_ONCE", "10001", 1, "ONCE"},
                              {"ONCE_BYPASS", "0000000000", 1, "ONCE_BYPASS"},
                              {"ONCE_SET_OCR", "0000010010", 32, "OCR"},
                              {"ONCE_ACCESS_NEXUS", "0001111100", 8, "NEXUS_32"}};
    bool first = true;
    for (const Instruction &i : instructions) {
        const int32_t s = h.services->DefineInstruction(h.scope.c_str(), h.device.c_str(), i.name, i.opcode, i.length, i.reg);
        if (!h.ok(s))
            return !first ? kDefinition : s == 2227 ? kScope : s == 2217 ? kDevice : kDefinition;
        first = false;
    }
    h.ocr = h.name("OCR");
    h.nexus32 = h.name("NEXUS_32");
    h.nexus8 = h.name("NEXUS_8");
    const std::pair<const std::string *, const char *> groups[] = {{&h.ocr, "[0..31]"}, {&h.nexus32, "[31..0]"}, {&h.nexus8, "[7..0]"}};
    for (const auto &[variable, cells] : groups)
        if (!h.ok(h.services->DefineGroup(variable->c_str(), h.name(cells).c_str())))
            return kVariable;
    int32_t s = 0;
    h.deviceHandle = h.services->GetDeviceHandle(h.scope.c_str(), h.device.c_str(), &s);
    return h.ok(s) ? kDone : kFailed;
}

int32_t exitDebug(Handle &h)
{
    const RunTimeServices *s = h.services;
    const int32_t mode = s->GetMode(), modeC = s->GetModeC(), modeD = s->GetModeD(), modeB = s->GetModeB();
    s->SetMode(0);
    s->SetModeC(1);
    s->SetModeD(0);
    s->SetModeB(1);
    s->Service61(h.scope.c_str(), h.device.c_str(), 8); // its status is not checked
    if (!h.set(h.nexus8, "0x08") || !h.scan(1) || !h.select("BYPASS") || !h.scan(-1))
        return kFailed;
    s->SetModeB(modeB);
    s->SetModeD(modeD);
    s->SetModeC(modeC);
    s->SetMode(mode);
    // The resume went out; only a chain that still answers shows that it reached the core.
    int32_t status = 0;
    if (!qvtarget::chainAnswers(s, h.scope, h.device, "BYPASS", &status)) {
        if (!h.ok(status))
            return kFailed;
        h.errorCode = kNoDebugMode;
        return kFailed;
    }
    return kDone;
}

int32_t enterDebug(Handle &h)
{
    const RunTimeServices *s = h.services;
    const int32_t mode = s->GetMode(), modeC = s->GetModeC(), modeD = s->GetModeD(), modeB = s->GetModeB();
    int32_t first = 0, second = 0;
    s->Service82(&first, &second);
    s->SetModeB(1);
    s->SetModeC(1);
    s->SetModeD(0);
    s->Service81(h.deviceNumber(), 1);
    s->SetMode(1);
    if (!h.select("ACCESS_ONCE"))
        return kFailed;
    s->SetMode(0);
    if (!h.select("ONCE_SET_OCR") || !h.set(h.ocr, "0b10000000000000000000000000000000") || !h.scan(0))
        return kFailed;
    s->SetModeD(1);
    s->SetMode(1);
    // The OnCE status ends in "1001" in debug mode; after the last failing check one more select
    // and capture are made, which count as failed whatever they show.
    bool passed = false;
    for (int check = 0; check <= kDebugChecks && !passed; ++check) {
        if (!h.select("ONCE_BYPASS"))
            return kFailed;
        int32_t status = 0;
        const char *text = s->Service62(h.scope.c_str(), h.device.c_str(), &status);
        if (!h.ok(status))
            return kFailed;
        passed = check < kDebugChecks && text && std::strlen(text) >= 6 && std::strcmp(text + 6, "1001") == 0;
    }
    s->SetMode(0);
    s->SetModeD(0);
    if (!passed) {
        h.errorCode = kNoDebugMode;
        exitDebug(h);
        return kFailed;
    }
    if (!h.select("ONCE_ACCESS_NEXUS"))
        return kFailed;
    s->Service81(first, second);
    s->SetMode(mode);
    s->SetModeD(modeD);
    s->SetModeC(modeC);
    s->SetModeB(modeB);
    return kDone;
}

} // namespace

ILVARD_EXPORT int32_t Init(void **out, const RunTimeServices *services, const char *scope, const char *device)
{
    if (!out)
        return kNoHandle;
    *out = nullptr;
    if (!services)
        return kNoHandle;
    if (services->version < 4)
        return kOldTable;
    if (!device)
        return kNoDevice;
    Handle *h = nullptr;
    try {
        h = new Handle;
        h->device = device;
        h->scope = scope ? scope : "";
    } catch (const std::bad_alloc &) {
        delete h;
        return kNoMemory;
    }
    *out = h;
    h->services = services;
    int32_t r = kDone;
    try {
        r = define(*h);
    } catch (const std::bad_alloc &) {
        r = kNoMemory;
    }
    if (r != kDone)
        releaseHandle(out);
    return r;
}

ILVARD_EXPORT int32_t Close(void **handle) { return releaseHandle(handle); }

ILVARD_EXPORT int32_t EnterDebug(void *handle)
{
    if (!handle)
        return kNoHandle;
    Handle &h = *handleOf(handle);
    h.entered = false;
    try {
        h.entered = enterDebug(h) == kDone;
        return h.entered ? kDone : kFailed;
    } catch (const std::bad_alloc &) {
        return kFailed;
    }
}

ILVARD_EXPORT int32_t ExitDebug(void *handle)
{
    if (!handle)
        return kNoHandle;
    handleOf(handle)->entered = false;
    try {
        return exitDebug(*handleOf(handle));
    } catch (const std::bad_alloc &) {
        return kFailed;
    }
}

ILVARD_EXPORT int32_t ReadMemory32(void *handle, uint32_t address, int32_t *value)
{
    if (!handle)
        return kNoHandle;
    Handle &h = *handleOf(handle);
    if (!value) {
        h.errorCode = kNullPointer;
        return kFailed;
    }
    if (!h.entered) {
        h.errorCode = kNotEntered;
        return kFailed;
    }
    try {
        MemoryMode m(h);
        if (!h.nexusScan(h.nexus8, "0x13", 32) || !h.nexusScan(h.nexus32, digits(address), 8) ||
            !h.nexusScan(h.nexus8, "0x0F", 32) || !h.nexusScan(h.nexus32, kReadControl, 8) ||
            !h.nexusScan(h.nexus8, "0x14", 32) || !h.set(h.nexus32, "0x00000000"))
            return kFailed;
        h.services->SetModeC(0);
        uint32_t word = 0;
        if (!h.scan(0) || !capturedWord(h, &word) || !h.nextLength(8))
            return kFailed;
        if (const int32_t r = accessDone(h, kReadFailed))
            return r;
        if (!chainHeld(h))
            return kFailed;
        *value = static_cast<int32_t>(swapBytes(word));
        return m.leave();
    } catch (const std::bad_alloc &) {
        return kFailed;
    }
}

ILVARD_EXPORT int32_t WriteMemory32(void *handle, uint32_t address, uint32_t value)
{
    if (!handle)
        return kNoHandle;
    Handle &h = *handleOf(handle);
    if (!h.entered) {
        h.errorCode = kNotEntered;
        return kFailed;
    }
    try {
        MemoryMode m(h);
        if (!h.nexusScan(h.nexus8, "0x13", 32) || !h.nexusScan(h.nexus32, digits(address), 8) ||
            !h.nexusScan(h.nexus8, "0x0F", 32) || !h.nexusScan(h.nexus32, kWriteControl, 8) ||
            !h.nexusScan(h.nexus8, "0x15", 32) || !h.nexusScan(h.nexus32, digits(swapBytes(value)), 8))
            return kFailed;
        if (const int32_t r = accessDone(h, kWriteFailed))
            return r;
        if (!chainHeld(h))
            return kFailed;
        return m.leave();
    } catch (const std::bad_alloc &) {
        return kFailed;
    }
}

ILVARD_EXPORT int32_t ReadMemory(void *handle, uint32_t address, int32_t *value) __attribute__((alias("ReadMemory32")));
ILVARD_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value) __attribute__((alias("WriteMemory32")));

// Always 0. With nothing to report the text is empty; the run time's text is an argument of the
// wording, never its format.
ILVARD_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    if (!buffer || length <= 0)
        return kDone;
    std::string text;
    try {
        Handle *h = handleOf(handle);
        if (!h) {
            text = "Unknown error in MPC5000 module";
        } else if (h->runTimeError != 0) {
            char runTime[RTS_ERROR_TEXT_SIZE] = {};
            const bool filled = h->services && h->services->version >= 2 && h->services->GetErrorText &&
                                h->services->GetErrorText(runTime, h->runTimeError) == 0;
            runTime[RTS_ERROR_TEXT_SIZE - 1] = '\0';
            const std::string code = std::to_string(h->runTimeError);
            text = filled ? "VEXA error '" + std::string(runTime) + "' (code " + code + ") in MPC5000 module"
                          : "VEXA error " + code + " in MPC5000 module";
        } else if (h->errorCode == kNoDebugMode) {
            text = "Failed to initialize target into debug mode";
        } else if (h->errorCode == kNullPointer) {
            text = "Bad parameter passed to a function (NULL pointer)";
        } else if (h->errorCode == kNotEntered) {
            text = "Error: Run function EnterDebug() first.";
        } else if (h->errorCode == kReadFailed) {
            text = "Error: Memory read failed";
        } else if (h->errorCode == kWriteFailed) {
            text = "Error: Memory write failed";
        }
    } catch (const std::bad_alloc &) {
        text.clear();
    }
    const size_t n = std::min(text.size(), static_cast<size_t>(length) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    buffer[length - 1] = '\0';
    return kDone;
}

ILVARD_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
