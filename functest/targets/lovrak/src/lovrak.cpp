// The ColdFire library: the processor's background debug mode through a BDM interface module in the
// chain. One scan of the module's 35-bit BDM register sends one 16-bit BDM word; the capture of the
// scan after it holds the processor's 17-bit answer (a status bit and 16 data bits). Memory is
// reached with the BDM memory commands, the program counter as control register 0x80F, the halt
// state through debug-module register 0.
#include "targets/frame.h"

#include <qvplatform/clock.h>

#include <cstring>
#include <iterator>

#define LOVRAK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvtarget;

// The codes handed to fail(). Each has its text in kErrors under the same number, so a new code
// needs an entry there too.
enum : int32_t {
    kAlignment = 1002,
    kHaltFailed = 1005,
    kBadStatus = 1006,
    kStopAddress = 1007,
    kNotEntered = 1008,
    kNoModule = 1020,
    kNoDuro318 = 1022,
    kInternal = 2000,
};

const ErrorTableEntry kErrors[] = {
    {1002, "Error: Incorrect address allignment"},
    {1004, "Error: Function not implemented"},
    {1005, "Failed to halt the processor"},
    {1006, "Error: Invalid status from target"},
    {1007, "Error: StopAddress not supported. Set to 0x0"},
    {1008, "Error: Run function EnterDebug() first."},
    {1020, "Error: Invalid or missing DURO module"},
    {1022, "Error: Invalid or missing DURO318 in QV6112 VORA module"},
    {2000, "Internal error (1000)"},
    {2001, "Internal error (1001)"},
};

// The null entry after the record marks the end of the table that GetInfo hands out.
const ProcessorRecord kRecord{nullptr, "ColdFire", "ColdFire", "ColdFire V2/3/4", "NXP", 32, 32};
const ProcessorRecord *const kTable[] = {&kRecord, nullptr};

// These names tie defineInstructions to SelectInstruction: a name has to be defined in defineAll
// before select() can use it.
constexpr const char *kBdm = "QV_COLDFIRE_BDM_MCF";
constexpr const char *kIdcode = "QV_COLDFIRE_IDCODE";
constexpr const char *kUsercode = "QV_COLDFIRE_QV6112_USERCODE";
// Compared with strcmp against the captured text, so the 0b prefix and the leading zeros are part
// of the match.
constexpr const char *kDuroId = "0b00010001000100111000000100001111";
constexpr const char *kVoraId = "0b00011001110010000110000100001111";
constexpr const char *kDuro318 = "0b00100101000100000101000100100101";

// BDM command words. For the debug-module registers the number is merged into the low bits of the
// command; control registers get their number in a word of its own.
enum : uint16_t {
    kWriteByte = 0x1800,
    kWriteWord = 0x1840,
    kWriteLong = 0x1880,
    kReadByte = 0x1900,
    kReadWord = 0x1940,
    kReadLong = 0x1980,
    kFillLong = 0x1C80,
    kDumpLong = 0x1D80,
    kWcreg = 0x2880,
    kRcreg = 0x2980,
    kWdmreg = 0x2C80,
    kRdmreg = 0x2D80,
    kGo = 0x0C00,
    kNop = 0x0000,
};
constexpr uint16_t kProgramCounter = 0x80F, kCacheControl = 0x002;
constexpr uint32_t kHaltBit = 0x10;

// The handle of one processor: the scoped names of its scan variables and the steps built on them.
// Two kinds of failure run through it: kFailed after a service call that failed, and fail(code)
// where the library has an error of its own to report.
struct ColdFire : DebugHandle {
    std::string rst, txC, txData, rxS, rxData, idcode, usercode;
    // Set by an EnterDebug that halted the processor: before it the BDM register is not selected
    // and no answer comes from the processor.
    bool entered = false;

    bool select(const char *instruction)
    {
        return status(services->SelectInstruction(scopeName.c_str(), deviceName.c_str(), instruction));
    }
    bool scan() { return status(services->Scan()); }
    // Sets the variable only; the level reaches the module with the next scan.
    bool setInt(const std::string &variable, int32_t value)
    {
        return status(services->SetVariableInt(variable.c_str(), value));
    }
    // The captured text of a variable, or null when the call failed.
    const char *text(const std::string &variable)
    {
        // A successful call without text becomes an empty string, so null means failure and
        // nothing else. Callers are done with the pointer before they make another service call;
        // keep it that way, as nothing here copies the text.
        int32_t s = 0;
        const char *t = services->GetVariableText(variable.c_str(), &s);
        return status(s) ? (t ? t : "") : nullptr;
    }

    bool sendBdmWord(uint16_t word)
    {
        // RST and TX_C go out with each word at the levels enterDebug gave them. If setting the
        // text fails there is no scan, so an old word is not sent twice.
        return status(services->SetVariableText(txData.c_str(), bitText(word, 16).c_str())) &&
               status(services->ScanWithOption(20));
    }
    int32_t send(std::initializer_list<uint16_t> words)
    {
        // Stops at the first word that fails, which leaves the processor with part of a command.
        for (uint16_t w : words)
            if (!sendBdmWord(w))
                return kFailed;
        return kDone;
    }
    // The end of an operation on the processor: a status bit of 0 and data of 0 is also what a TDO
    // held low shifts out, so the chain must still answer (1006 when it does not).
    int32_t answered(int32_t r) { return r == kDone ? chainCheck(*this, kBdm, kBadStatus) : r; }
    // One half of an answer from the last capture.
    int32_t half(uint32_t *value)
    {
        // The status bit is tested before the data, because a nonzero status means that the 16
        // data bits are not the value asked for.
        int32_t s = 0;
        const int32_t statusBit = services->GetVariableInt(rxS.c_str(), &s);
        if (!status(s))
            return kFailed;
        if (statusBit != 0)
            return fail(kBadStatus);
        const char *t = text(rxData);
        if (!t)
            return kFailed;
        // Accepts the digits with or without the 0b prefix.
        const char *digits = std::strncmp(t, "0b", 2) == 0 ? t + 2 : t;
        // More than 32 digits would push the first ones out of the 32-bit result. The 16 bits of
        // RX_DATA stay well below that.
        if (std::strlen(digits) > 32)
            return fail(kInternal);
        uint32_t v = 0;
        // Shifts in one digit at a time, highest first: 101 gives 1, then 2, then 5. A character
        // other than 1 counts as 0.
        for (const char *p = digits; *p; ++p)
            v = v << 1 | uint32_t(*p == '1');
        *value = v;
        return kDone;
    }
    // The answer to a read: a NOP word and a scan bring the high (or only) half, for a long a second
    // NOP word the low half.
    int32_t answer(unsigned bytes, uint32_t *value)
    {
        // The answer lags behind the command, so the NOP pushes it out and the plain scan captures
        // it. For a long, the high half must be decoded before the next NOP, whose scan replaces
        // the capture: 0x1234 and then 0x5678 give 0x12345678.
        uint32_t high = 0, low = 0;
        if (!sendBdmWord(kNop) || !scan())
            return kFailed;
        if (const int32_t r = half(&high))
            return r;
        // Bytes and words arrive in a single half. For a byte the upper eight bits are masked off,
        // so 0xAB41 would yield 0x41.
        if (bytes != 4) {
            *value = high & (bytes == 1 ? 0xFFu : 0xFFFFu);
            return kDone;
        }
        // Sends the second NOP. Its own scan already brings the low half, so no plain scan follows
        // here.
        if (!status(services->SetVariableText(txData.c_str(), bitText(0, 16).c_str())) ||
            !status(services->ScanWithOption(20)))
            return kFailed;
        if (const int32_t r = half(&low))
            return r;
        *value = high << 16 | (low & 0xFFFF);
        return kDone;
    }

    // A memory write answers no value, but the processor still answers its end, clocked out as a
    // read's answer is: command complete (status 0) or a bus error (status 1, 1006).
    int32_t completed()
    {
        // half() needs somewhere to put the data bits; what counts is the status bit it checks on
        // the way.
        uint32_t ignored = 0;
        if (!sendBdmWord(kNop) || !scan())
            return kFailed;
        return half(&ignored);
    }

    int32_t readDebugModuleRegister(unsigned n, uint32_t *value)
    {
        // The register number is merged into the command without a check, so n must fit in the
        // command's low bits.
        if (!sendBdmWord(static_cast<uint16_t>(kRdmreg | n)))
            return kFailed;
        return answer(4, value);
    }
    int32_t writeDebugModuleRegister(unsigned n, uint32_t value)
    {
        // Three words, high half first: 0x10 for register 0 goes out as 0x2C80, 0x0000, 0x0010. No
        // answer is fetched, so a caller that must know the result has to read the register back,
        // as enterDebug does.
        return send({static_cast<uint16_t>(kWdmreg | n), static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value)});
    }
    int32_t readControlRegister(uint16_t n, uint32_t *value)
    {
        // The number is the third word, after a zero word: the program counter is asked for with
        // 0x2980, 0x0000, 0x080F.
        if (const int32_t r = send({kRcreg, 0x0000, n}))
            return r;
        return answer(4, value);
    }
    int32_t writeControlRegister(uint16_t n, uint32_t value)
    {
        // Five words: the command, a zero word, the register number and the two halves of the
        // value. As with the debug-module registers, success means that the words were sent.
        return send({kWcreg, 0x0000, n, static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value)});
    }

    int32_t writeMemory(uint32_t address, uint32_t value, unsigned bytes)
    {
        // Tested before a word is sent. The address must be a multiple of the size: 0x1002 passes
        // for a word and fails with 1002 for a long. A size of 1 lets any address through.
        if (address % bytes != 0)
            return fail(kAlignment);
        const uint16_t high = static_cast<uint16_t>(address >> 16), low = static_cast<uint16_t>(address);
        int32_t r = kDone;
        switch (bytes) {
        case 1:
            // A byte still takes a full 16-bit word, with the data in its low half.
            r = send({kWriteByte, high, low, static_cast<uint16_t>(value & 0xFF)});
            break;
        case 2:
            r = send({kWriteWord, high, low, static_cast<uint16_t>(value)});
            break;
        default:
            r = send({kWriteLong, high, low, static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value)});
            break;
        }
        // completed() runs only after all the words went out; otherwise it would ask for the end
        // of a half-sent command.
        return r ? r : completed();
    }
    int32_t readMemory(uint32_t address, uint32_t *value, unsigned bytes)
    {
        if (address % bytes != 0)
            return fail(kAlignment);
        const uint16_t command = bytes == 1 ? kReadByte : bytes == 2 ? kReadWord : kReadLong;
        // The address goes out high half first. The size passed on to answer() has to match the
        // command, because it decides whether one or two halves are fetched.
        if (const int32_t r = send({command, static_cast<uint16_t>(address >> 16), static_cast<uint16_t>(address)}))
            return r;
        return answer(bytes, value);
    }

    int32_t loadMemory(uint32_t address, const uint8_t *bytes, uint32_t length)
    {
        if (!bytes && length)
            return fail(kInternal);
        // Single bytes lead up to a long boundary, longs carry the body and single bytes finish.
        // For address 0x1001 and length 10: three bytes at 0x1001 to 0x1003, one long at 0x1004,
        // three bytes from 0x1008.
        uint32_t index = 0;
        for (; index < length && (address + index) % 4 != 0; ++index)
            if (const int32_t r = writeMemory(address + index, bytes[index], 1))
                return r;
        // Rounds what is left down to whole longs: 7 remaining bytes give 7 / 4 * 4 = 4.
        const uint32_t body = (length - index) / 4 * 4;
        for (uint32_t i = 0; i < body; i += 4, index += 4) {
            const uint8_t *p = bytes + index;
            // The processor is big-endian, so the first byte of the block becomes the top byte: 11
            // 22 33 44 goes out as 0x11223344.
            const uint32_t word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            int32_t r = kDone;
            // The first long carries the address. The fill command has none and goes on from the
            // long before it, so no other memory command may come between them; completed() sends
            // just a NOP.
            if (i == 0)
                r = writeMemory(address + index, word, 4);
            else if ((r = send({kFillLong, static_cast<uint16_t>(word >> 16), static_cast<uint16_t>(word)})) == kDone)
                r = completed();
            if (r)
                return r;
        }
        // The remaining bytes carry their own addresses again, which also ends the run of fills.
        for (; index < length; ++index)
            if (const int32_t r = writeMemory(address + index, bytes[index], 1))
                return r;
        return kDone;
    }
};

ColdFire *handleOf(void *h) { return static_cast<ColdFire *>(h); }

int32_t defineAll(ColdFire &h)
{
    // Stores the scoped names once, so later service calls need not build them. The names must
    // match those defined below.
    h.rst = h.name("RST");
    h.txC = h.name("TX_C");
    h.txData = h.name("TX_DATA");
    h.rxS = h.name("RX_S");
    h.rxData = h.name("RX_DATA");
    h.idcode = h.name("IDCODE");
    h.usercode = h.name("USERCODE");
    // The first five fields fill the 35 bits without a gap: 1 + 1 + 16 + 1 + 16. What is sent sits
    // in bits 34 to 17, the answer in bits 16 to 0.
    if (const int32_t r = defineVariables(h, {{"RST", "[34]", false},
                                              {"TX_C", "[33]", false},
                                              {"TX_DATA", "[32..17]", true},
                                              {"RX_S", "[16]", false},
                                              {"RX_DATA", "[15..0]", true},
                                              {"IDCODE", "[31..0]", true},
                                              {"USERCODE", "[31..0]", true}}))
        return r;
    // The lengths have to cover the bit ranges above: 35 for the BDM register, 32 for the two
    // identification registers.
    return defineInstructions(h, {{kBdm, "10000000", 35, ""}, {kIdcode, "00000010", 32, ""}, {kUsercode, "00000111", 32, ""}});
}

int32_t enterDebug(ColdFire &h)
{
    // The module is identified before the processor is touched, so an unknown chain gets neither a
    // reset pulse nor a BDM word.
    h.services->SetMode(0);
    if (!h.select(kIdcode) || !h.scan())
        return kFailed;
    const char *id = h.text(h.idcode);
    if (!id)
        return kFailed;
    // This IDCODE alone is not enough: the USERCODE must also match, or the result is 1022. A
    // module with the kDuroId code needs no second look.
    if (std::strcmp(id, kVoraId) == 0) {
        if (!h.select(kUsercode) || !h.scan())
            return kFailed;
        const char *user = h.text(h.usercode);
        if (!user)
            return kFailed;
        if (std::strcmp(user, kDuro318) != 0)
            return h.fail(kNoDuro318);
    } else if (std::strcmp(id, kDuroId) != 0) {
        return h.fail(kNoModule);
    }
    // A reset pulse of the processor, 10 ms on either side of its end.
    if (!h.select(kBdm) || !h.setInt(h.txC, 0) || !h.setInt(h.rst, 1) || !h.scan())
        return kFailed;
    // RST is 1 from the scan above until the scan below, so this pause sets the shortest length of
    // the pulse.
    qvp::clock::sleepMs(10);
    if (!h.setInt(h.rst, 0) || !h.scan())
        return kFailed;
    // Gives the processor time after the reset ends, before the first BDM word goes to it.
    qvp::clock::sleepMs(10);
    // Halt: the halt bit of debug-module register 0, read back.
    uint32_t v = 0;
    // Read first, so that the write below adds the halt bit and hands the other bits back as they
    // were: 0x01 becomes 0x11.
    if (const int32_t r = h.readDebugModuleRegister(0, &v))
        return r;
    if (const int32_t r = h.writeDebugModuleRegister(0, v | kHaltBit))
        return r;
    // The write returns no answer, so this second read is what shows whether the processor took
    // the bit.
    if (const int32_t r = h.readDebugModuleRegister(0, &v))
        return r;
    return v & kHaltBit ? kDone : h.fail(kHaltFailed);
}

int32_t saveMemory(ColdFire &h, uint32_t address, uint8_t *bytes, uint32_t length)
{
    if (!bytes && length)
        return h.fail(kInternal);
    // Split as in loadMemory: bytes up to a long boundary, longs, then bytes. A failure returns at
    // once, and bytes stored before it stay in the caller's block.
    uint32_t index = 0, v = 0;
    for (; index < length && (address + index) % 4 != 0; ++index) {
        if (const int32_t r = h.readMemory(address + index, &v, 1))
            return r;
        bytes[index] = static_cast<uint8_t>(v);
    }
    const uint32_t body = (length - index) / 4 * 4;
    for (uint32_t i = 0; i < body; i += 4, index += 4) {
        int32_t r = kDone;
        // The first long sends the address. Each dump command after it continues behind the
        // previous long, so the reads must stay in one unbroken series.
        if (i == 0)
            r = h.readMemory(address + index, &v, 4);
        else if (!h.sendBdmWord(kDumpLong))
            r = kFailed;
        else
            r = h.answer(4, &v);
        if (r)
            return r;
        // Takes the long apart from the top: the shifts 24, 16, 8 and 0 turn 0x11223344 into 11 22
        // 33 44.
        for (int b = 0; b < 4; ++b)
            bytes[index + b] = static_cast<uint8_t>(v >> (24 - 8 * b));
    }
    for (; index < length; ++index) {
        if (const int32_t r = h.readMemory(address + index, &v, 1))
            return r;
        bytes[index] = static_cast<uint8_t>(v);
    }
    return kDone;
}

} // namespace

LOVRAK_EXPORT int32_t InitEx(void **handle, const RunTimeServices *services, const char *, const char *scope,
                             const char *device, int32_t)
{
    // The names are std::strings, so creating a handle can run out of memory. The exception is
    // turned into a result here because callers reach this through a C interface.
    try {
        return createHandle<ColdFire>(handle, services, scope, device, false, defineAll);
    } catch (const std::bad_alloc &) {
        return kInitNoMemory;
    }
}

LOVRAK_EXPORT int32_t Init(void **handle, const RunTimeServices *services, const char *scope, const char *device)
{
    // InitEx leaves its third and last parameters unnamed, so the two values passed here have no
    // effect.
    return InitEx(handle, services, "ColdFire", scope, device, 0);
}

LOVRAK_EXPORT int32_t Close(void **handle) { return closeHandle(handle); }

// A null handle gives 2; an uninitialised one 1, except in the reads, which do not test it.
#define LOVRAK_BODY(checkInitialised, expression)                                                                 \
    if (!handle)                                                                                                   \
        return kFailed;                                                                                            \
    ColdFire &h = *handleOf(handle);                                                                               \
    if (checkInitialised && !h.initialised)                                                                        \
        return kNoHandle;                                                                                          \
    try {                                                                                                          \
        return expression;                                                                                         \
    } catch (const std::bad_alloc &) {                                                                             \
        return kFailed;                                                                                            \
    }

LOVRAK_EXPORT int32_t EnterDebug(void *handle)
{
    LOVRAK_BODY(true, ([&]() -> int32_t {
        // Cleared first, so a repeated EnterDebug that fails or throws leaves the handle refusing
        // operations instead of relying on the earlier halt.
        h.entered = false;
        beginSession(h);
        // The flag follows the result of operationEnd, not that of enterDebug alone: an error
        // found at the end of the operation also keeps the handle closed.
        const int32_t r = operationEnd(h, enterDebug(h), kBadStatus);
        h.entered = r == kDone;
        return r;
    }()))
}

// The operations on the processor: refused (1008) before a successful EnterDebug.
#define LOVRAK_ENTERED(checkInitialised, expression)                                                              \
    LOVRAK_BODY(checkInitialised, (h.entered ? h.answered(expression) : h.fail(kNotEntered)))

LOVRAK_EXPORT int32_t ExitDebug(void *handle) { LOVRAK_BODY(true, (void(h), kDone)) }

// An export that delivers one value: written only when the reading succeeded.
#define LOVRAK_VALUE(checkInitialised, value, reading)                                                            \
    LOVRAK_BODY(checkInitialised, ([&]() -> int32_t {                                                              \
        uint32_t v = 0;                                                                                            \
        const int32_t r = h.entered ? h.answered(reading) : h.fail(kNotEntered);                                   \
        if (r == kDone && value)                                                                                   \
            *value = static_cast<int32_t>(v);                                                                      \
        return r;                                                                                                  \
    }()))

LOVRAK_EXPORT int32_t GetDebugID(void *handle, int32_t *value)
{
    // A status word of all ones or all zeros is what a chain without an answer shifts out.
    LOVRAK_VALUE(true, value, [&] {
        // v is the local variable of LOVRAK_VALUE, in whose body this expression is expanded.
        // After a failed read its value is not looked at, so the first error is the one reported.
        const int32_t r = h.readDebugModuleRegister(0, &v);
        return r == kDone && (v == 0 || v == 0xFFFFFFFFu) ? h.fail(kBadStatus) : r;
    }())
}

LOVRAK_EXPORT int32_t ReadPC(void *handle, int32_t *value)
{
    // The &v here also refers to the variable inside the macro; renaming it there breaks this
    // line.
    LOVRAK_VALUE(true, value, h.readControlRegister(kProgramCounter, &v))
}

LOVRAK_EXPORT int32_t WritePC(void *handle, int32_t value)
{
    // Writing a control register brings no answer back, so the chain check added by LOVRAK_ENTERED
    // is the one test that follows the words.
    LOVRAK_ENTERED(true, h.writeControlRegister(kProgramCounter, static_cast<uint32_t>(value)))
}

// width / 8 gives the 1, 2 or 4 bytes that readMemory and writeMemory expect. Narrow values come
// back without a sign: a byte of 0xFF is delivered as 255. A read on an uninitialised handle ends
// in 1008, because entered is still false.
#define LOVRAK_MEMORY(width)                                                                                       \
    LOVRAK_EXPORT int32_t ReadMemory##width(void *handle, uint32_t address, int32_t *value)                        \
    {                                                                                                              \
        LOVRAK_VALUE(false, value, h.readMemory(address, &v, width / 8))                                           \
    }                                                                                                              \
    LOVRAK_EXPORT int32_t WriteMemory##width(void *handle, uint32_t address, uint32_t value)                       \
    {                                                                                                              \
        LOVRAK_ENTERED(true, h.writeMemory(address, value, width / 8))                                             \
    }
LOVRAK_MEMORY(8)
LOVRAK_MEMORY(16)
LOVRAK_MEMORY(32)

LOVRAK_EXPORT int32_t ReadMemory(void *handle, uint32_t address, int32_t *value) __attribute__((alias("ReadMemory32")));
// The names without a width are the 32-bit forms, so their addresses must be multiples of 4.
LOVRAK_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value) __attribute__((alias("WriteMemory32")));

LOVRAK_EXPORT int32_t LoadMemory(void *handle, uint32_t address, const uint8_t *bytes, uint32_t length)
{
    // The chain is checked once after the whole block, on top of the status that each memory
    // command brings back.
    LOVRAK_ENTERED(true, h.loadMemory(address, bytes, length))
}

LOVRAK_EXPORT int32_t SaveMemory(void *handle, uint32_t address, uint8_t *bytes, uint32_t length)
{
    LOVRAK_ENTERED(true, saveMemory(h, address, bytes, length))
}

LOVRAK_EXPORT int32_t RunProgram(void *handle, uint32_t address, const uint8_t *bytes, uint32_t length, uint32_t start,
                                 uint32_t stop)
{
    LOVRAK_BODY(true, ([&]() -> int32_t {
        // Tested before the entered flag, so a nonzero stop gives 1007 even on a handle that never
        // entered debug mode.
        if (stop != 0)
            return h.fail(kStopAddress);
        if (!h.entered)
            return h.fail(kNotEntered);
        // Writes the halt bit alone, without the read and merge of enterDebug, so the other bits
        // of the register are set to 0.
        if (const int32_t r = h.writeDebugModuleRegister(0, kHaltBit))
            return r;
        // Has to come before the load, so that the image is not written with the earlier cache
        // settings in force.
        if (const int32_t r = h.writeControlRegister(kCacheControl, 0))
            return r;
        // A failed load returns here, before the program counter is set, so a partly written image
        // is not started.
        if (const int32_t r = h.loadMemory(address, bytes, length))
            return r;
        if (const int32_t r = h.writeControlRegister(kProgramCounter, start))
            return r;
        // The halt request is taken back before the go command, which would otherwise meet a
        // processor still told to halt.
        if (const int32_t r = h.writeDebugModuleRegister(0, 0))
            return r;
        // The chain check is called by hand because this body does not use LOVRAK_ENTERED; it
        // follows the go word and covers the steps before it as well.
        return h.answered(h.sendBdmWord(kGo) ? kDone : kFailed);
    }()))
}

LOVRAK_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    ErrorMessageStyle style{kErrors, std::size(kErrors)};
    // With an empty separator the library's text and the run time's text are joined without a
    // blank.
    style.separator = "";
    return errorMessage(handleOf(handle), buffer, length, style);
}

// Needs no handle, so it can be called before Init. The table is static, and the caller must not
// free it.
LOVRAK_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
