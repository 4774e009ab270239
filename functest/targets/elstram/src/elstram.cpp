// The RH850 library: one boundary-scan instruction per 32-bit debug register (JTAG control unit,
// debug unit, memory access unit, external debug control), each read or written by selecting it
// and exchanging one data word. EnterDebug connects the debug logic, unlocks it with the 128-bit ID
// code of the suite's settings and enables the memory access unit, through which memory is reached.
#include "targets/frame.h"

#include <qvplatform/installpath.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#define ELSTRAM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvtarget;

enum : int32_t { kNoDebugMode = 1001, kNotEntered = 1002, kReadFailed = 1003, kWriteFailed = 1004 };

const ErrorTableEntry kErrors[] = {
    {1001, "Failed to initialize target into debug mode"},
    {kNotEntered, "Error: Run function EnterDebug() first."},
    {kReadFailed, "Error: Memory read failed"},
    {kWriteFailed, "Error: Memory write failed"},
    {2000, "Internal error (2000)"},
    {2001, "Internal error (2001)"},
};

const ProcessorRecord kF1x{nullptr, "RH850_F1X", "RH850/F1x", "Renesas RH850/F1x family", "Renesas", 32, 32};
const ProcessorRecord kD1x{nullptr, "RH850_D1X", "RH850/D1x", "Renesas RH850/D1x family", "Renesas", 32, 32};
const ProcessorRecord *const kTable[] = {&kF1x, &kD1x, nullptr};

// Control words of MAU_CTRL: read 8/16/32, write 8/16/32.
struct ControlWords {
    uint32_t read[3], write[3];
};
constexpr ControlWords kF1xWords{{0x81080000, 0x91080000, 0xA1080000}, {0xC1080000, 0xD1080000, 0xE1080000}};
constexpr ControlWords kD1xWords{{0x80080000, 0x90080000, 0xA0080000}, {0xC0080000, 0xD0080000, 0xE0080000}};

int widthIndex(int width) { return width == 8 ? 0 : width == 16 ? 1 : 2; }

// The ID code setting and its default (the code of a device without one).
constexpr const char *kIdSection = "elstram";
constexpr const char *kIdKey = "IdCode";
const std::string kIdDefault(32, 'F');

// The four words of a setting of exactly 32 hexadecimal digits (the first eight are the first
// word); false for anything else.
bool idWords(const std::string &text, uint32_t words[4])
{
    if (text.size() != 32)
        return false;
    for (int w = 0; w < 4; ++w) {
        uint32_t v = 0;
        for (int i = 0; i < 8; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[8 * w + i]);
            if (!std::isxdigit(c))
                return false;
            v = v << 4 | static_cast<uint32_t>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
        }
        words[w] = v;
    }
    return true;
}

// Overwrites memory that held the ID code.
void wipe(void *p, size_t n)
{
    volatile unsigned char *b = static_cast<volatile unsigned char *>(p);
    while (n--)
        *b++ = 0;
}

// MAU_STAT after an access: bit 0 it was done, bit 1 the unit refused it (locked, not enabled, or a
// bus fault).
constexpr uint32_t kAccessDone = 1, kAccessRefused = 2;

struct Rh850 : DebugHandle {
    std::string idcodeVariable, dataVariable;
    const ControlWords *words = &kF1xWords;
    // Set by an EnterDebug that found the debug logic: before it no register answers.
    bool entered = false;

    bool select(const char *instruction)
    {
        return status(services->SelectInstruction(scopeName.c_str(), deviceName.c_str(), instruction));
    }
    // One register read by its instruction.
    int32_t read(const char *instruction, uint32_t *value)
    {
        if (!initialised)
            return kNoHandle;
        services->SetMode(1);
        services->Service83(1);
        if (!select(instruction))
            return kFailed;
        services->Wait(22);
        int32_t s = 0;
        const char *text = services->GetVariableText(dataVariable.c_str(), &s);
        services->Wait(9);
        services->SetMode(0);
        if (!status(s))
            return kFailed;
        uint32_t v = 0;
        if (text && std::strlen(text) > 2) {
            const size_t length = std::strlen(text) - 2;
            for (size_t i = 0; i < length; ++i)
                if (text[2 + i] == '1' && length - 1 - i < 32)
                    v |= 1u << (length - 1 - i);
        }
        services->Service83(-1);
        *value = v;
        return kDone;
    }
    // One register write by its instruction.
    int32_t write(const char *instruction, uint32_t value)
    {
        if (!initialised)
            return kNoHandle;
        services->SetMode(1);
        services->Service83(1);
        if (!select(instruction))
            return kFailed;
        services->Wait(22);
        std::string bits = bitText(value, 32);
        const bool set = status(services->SetVariableText(dataVariable.c_str(), bits.c_str()));
        wipe(bits.data(), bits.size());
        if (!set)
            return kFailed;
        services->Wait(9);
        services->SetMode(0);
        services->Service83(-1);
        return kDone;
    }

    // The unit's status after an access: failure (with the code) unless it was done.
    int32_t accessDone(int32_t code)
    {
        uint32_t status = 0;
        if (const int32_t r = read("QV_RH850_MAU_STAT", &status))
            return r;
        return (status & (kAccessDone | kAccessRefused)) == kAccessDone ? kDone : fail(code);
    }

    // A memory access through the MAU; the first failing register access ends it, and the unit's
    // status after it tells whether the access was done.
    int32_t readMemory(uint32_t address, int width, int32_t *out)
    {
        if (!entered)
            return fail(kNotEntered);
        uint32_t ignored = 0, value = 0;
        int32_t r = write("QV_RH850_MAU_RWA", address);
        if (r == kDone)
            r = write("QV_RH850_MAU_CTRL", words->read[widthIndex(width)]);
        if (r == kDone)
            r = read("QV_RH850_MAU_STAT", &ignored);
        if (r == kDone)
            r = read("QV_RH850_MAU_RD", &value);
        if (r == kDone)
            r = read("QV_RH850_MAU_CTRL", &ignored);
        if (r == kDone)
            r = accessDone(kReadFailed);
        if (r == kDone && out)
            *out = static_cast<int32_t>(value);
        return r;
    }
    int32_t writeMemory(uint32_t address, uint32_t value, int width)
    {
        if (!entered)
            return fail(kNotEntered);
        uint32_t ignored = 0;
        int32_t r = write("QV_RH850_MAU_RWA", address);
        if (r == kDone)
            r = write("QV_RH850_MAU_CTRL", words->write[widthIndex(width)]);
        if (r == kDone)
            r = write("QV_RH850_MAU_WD", value);
        if (r == kDone)
            r = read("QV_RH850_MAU_CTRL", &ignored);
        if (r == kDone)
            r = accessDone(kWriteFailed);
        return r;
    }
};

Rh850 *handleOf(void *h) { return static_cast<Rh850 *>(h); }

int32_t check(void *h) { return checkHandle(handleOf(h), kFailed); }

int32_t initEx(void **out, const RunTimeServices *services, const char *key, const char *scope, const char *device)
{
    return createHandle<Rh850>(out, services, scope, device, false, [key](Rh850 &h) {
        h.processorKey = std::string(key ? key : "").substr(0, kNameLimit);
        if (sameKey(h.processorKey.c_str(), "RH850_D1X"))
            h.words = &kD1xWords;
        h.idcodeVariable = h.name("RH850_IDCODE");
        h.dataVariable = h.name("RH850_DATA32");
        if (const int32_t r = defineVariables(h, {{"RH850_IDCODE", "[31..0]", true}, {"RH850_DATA32", "[31..0]", true}}))
            return r;
        return defineInstructions(h, {{"QV_RH850_IDCODE", "00000100", 32, ""},
                                      {"QV_RH850_JCU_BANK", "00000101", 32, ""},
                                      {"QV_RH850_JCU_VER", "00000110", 32, ""},
                                      {"QV_RH850_JCU_CTRL", "00000111", 32, ""},
                                      {"QV_RH850_JCU_EIR", "00001010", 32, ""},
                                      {"QV_RH850_DBG_VER", "00010000", 32, ""},
                                      {"QV_RH850_DBG_LUT", "00010001", 32, ""},
                                      {"QV_RH850_DBG_MBA", "00010010", 32, ""},
                                      {"QV_RH850_DBG_ID_STAT-4", "00010100", 32, ""},
                                      {"QV_RH850_DBG_ID_STAT-3", "00010101", 32, ""},
                                      {"QV_RH850_DBG_ID_STAT-2", "00010110", 32, ""},
                                      {"QV_RH850_DBG_ID_STAT-1", "00010111", 32, ""},
                                      {"QV_RH850_DBG_ID_STAT", "00011000", 32, ""},
                                      {"QV_RH850_DBG_SCOPE", "00000000", 32, ""},
                                      {"QV_RH850_DBG_CTRLP", "00001100", 32, ""},
                                      {"QV_RH850_MAU_VER", "10100000", 32, ""},
                                      {"QV_RH850_MAU_STAT", "10100001", 32, ""},
                                      {"QV_RH850_MAU_CTRL", "10100010", 32, ""},
                                      {"QV_RH850_MAU_RWA", "10100011", 32, ""},
                                      {"QV_RH850_MAU_WD", "10100100", 32, ""},
                                      {"QV_RH850_MAU_RD", "10100101", 32, ""},
                                      {"QV_RH850_MAU_CA", "10100111", 32, ""},
                                      {"QV_RH850_MAU_UA", "10101000", 32, ""},
                                      {"QV_RH850_MAU_AD", "10101001", 32, ""},
                                      {"QV_RH850_MAU_ENBL", "10101111", 32, ""},
                                      {"QV_RH850_EXT_DCU_ID_IN0", "11110000", 32, ""},
                                      {"QV_RH850_EXT_DCU_ID_IN1", "11110001", 32, ""},
                                      {"QV_RH850_EXT_DCU_ID_IN2", "11110010", 32, ""},
                                      {"QV_RH850_EXT_DCU_ID_IN3", "11110011", 32, ""},
                                      {"QV_RH850_EXT_DCU_ID_STAT", "11101000", 32, ""},
                                      {"QV_RH850_EXT_DCU_OPEN_DBG_CMD", "11111001", 32, ""},
                                      {"QV_RH850_EXT_DCU_OPEN_DBG_STAT", "11111010", 32, ""}});
    });
}

// The debug logic brought up: connection, unlock with the ID code (its outcome is not the result;
// a locked unit refuses the accesses later), memory access unit. The result is bit 0 of MAU_VER:
// when set the target cannot be debugged. A MAU_VER of 0 is no version but a device without the
// debug logic (in BYPASS, every capture 0): that is no debug mode either.
int32_t enterDebug(Rh850 &h, const uint32_t id[4])
{
    h.services->SetMode(0);
    h.services->SetModeB(1);
    uint32_t v = 0;
    int32_t r = h.read("QV_RH850_JCU_CTRL", &v);
    if (r == kDone)
        r = h.write("QV_RH850_JCU_CTRL", 0x70000002);
    if (r == kDone)
        r = h.write("QV_RH850_JCU_CTRL", 0x70000003);
    if (r == kDone)
        r = h.read("QV_RH850_JCU_BANK", &v);
    if (r == kDone)
        r = h.write("QV_RH850_JCU_BANK", (v & 0xFFFFFF83u) | 2u);
    if (r == kDone)
        r = h.write("QV_RH850_JCU_BANK", 0x00010002);
    if (r == kDone)
        r = h.write("QV_RH850_DBG_CTRLP", 0x70008000);
    if (r == kDone)
        r = h.write("QV_RH850_JCU_BANK", 0x00000002);
    if (r == kDone)
        r = h.read("QV_RH850_EXT_DCU_ID_STAT", &v);
    const char *const inputs[] = {"QV_RH850_EXT_DCU_ID_IN0", "QV_RH850_EXT_DCU_ID_IN1", "QV_RH850_EXT_DCU_ID_IN2",
                                  "QV_RH850_EXT_DCU_ID_IN3"};
    for (int i = 0; i < 4 && r == kDone; ++i)
        r = h.write(inputs[i], id[i]);
    if (r == kDone)
        r = h.write("QV_RH850_EXT_DCU_OPEN_DBG_CMD", 1);
    if (r == kDone)
        r = h.read("QV_RH850_EXT_DCU_ID_STAT", &v);
    if (r == kDone)
        r = h.read("QV_RH850_EXT_DCU_OPEN_DBG_STAT", &v); // 1: unlocked; the result does not depend on it
    if (r == kDone)
        r = h.read("QV_RH850_MAU_ENBL", &v);
    if (r == kDone)
        r = h.write("QV_RH850_MAU_ENBL", 0x70000003);
    if (r == kDone)
        r = h.read("QV_RH850_MAU_VER", &v);
    if (r != kDone)
        return r;
    return (v & 1u) || v == 0 ? h.fail(kNoDebugMode) : kDone;
}

} // namespace

QV_TARGET_OPEN_CLOSE_EXPORTS(ELSTRAM_EXPORT, initEx, "RH850")

ELSTRAM_EXPORT int32_t EnterDebug(void *handle)
{
    if (const int32_t r = check(handle))
        return r;
    Rh850 &h = *handleOf(handle);
    // The ID code is read when it is needed and overwritten after use; it never goes into a message.
    std::string setting = qvp::settingValue(kIdSection, kIdKey, kIdDefault);
    uint32_t id[4] = {};
    const bool valid = idWords(setting, id);
    wipe(setting.data(), setting.size());
    h.entered = false;
    const int32_t r = valid ? enterDebug(h, id) : h.fail(kNoDebugMode);
    wipe(id, sizeof id);
    h.entered = r == kDone;
    return r;
}

ELSTRAM_EXPORT int32_t ExitDebug(void *handle) { return check(handle); }

ELSTRAM_EXPORT int32_t GetDebugID(void *handle, int32_t *value)
{
    if (const int32_t r = check(handle))
        return r;
    uint32_t v = 0;
    int32_t r = handleOf(handle)->read("QV_RH850_DBG_VER", &v);
    // A version word of all ones or all zeros is what a chain without an answer shifts out.
    if (r == kDone && (v == 0 || v == 0xFFFFFFFFu))
        r = handleOf(handle)->fail(kReadFailed);
    if (r == kDone && value)
        *value = static_cast<int32_t>(v);
    return r;
}

#define ELSTRAM_MEMORY(width)                                                                    \
    ELSTRAM_EXPORT int32_t ReadMemory##width(void *handle, uint32_t address, int32_t *value)     \
    {                                                                                            \
        if (const int32_t r = check(handle))                                                     \
            return r;                                                                            \
        return handleOf(handle)->readMemory(address, width, value);                              \
    }                                                                                            \
    ELSTRAM_EXPORT int32_t WriteMemory##width(void *handle, uint32_t address, uint32_t value)    \
    {                                                                                            \
        if (const int32_t r = check(handle))                                                     \
            return r;                                                                            \
        return handleOf(handle)->writeMemory(address, value, width);                             \
    }
ELSTRAM_MEMORY(8)
ELSTRAM_MEMORY(16)
ELSTRAM_MEMORY(32)

ELSTRAM_EXPORT int32_t ReadMemory(void *handle, uint32_t address, int32_t *value) __attribute__((alias("ReadMemory32")));
ELSTRAM_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value)
{
    return WriteMemory32(handle, address, value);
}

// The library's text, then the run-time status in decimal (the run time is not asked for a text).
ELSTRAM_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    ErrorMessageStyle style{kErrors, std::size(kErrors)};
    style.separator = "";
    style.askRunTime = false;
    return errorMessage(handleOf(handle), buffer, length, style);
}

ELSTRAM_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
