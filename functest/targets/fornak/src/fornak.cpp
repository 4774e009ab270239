// The FPGA translator library: memory accesses of 8, 16 and 32 bits on the bus behind a JTAG
// translator core in an FPGA, whose 36-bit data register carries a 4-bit command and a data word.
#include "targets/frame.h"

#include <iterator>
#include <new>

#define FORNAK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvtarget;

constexpr const char *kInstruction = "QV_TRANSLATOR";
constexpr int kRounds = 1000;

enum : int32_t {
    kAckUnknown = 1001,
    kAlignment = 1002,
    kNotEntered = 1003,
    kTimeout = 1009,
};

const ErrorTableEntry kErrors[] = {
    {1000, "Error: JTAG-DP access timed out"},
    {1001, "Error: JTAG-DP access returns unknown ack value"},
    {1002, "Error: Incorrect address alignment"},
    {1003, "Failed to initialize target into debug mode"},
    {1004, "Error: Function not implemented"},
    {1005, "Failed to halt the processor"},
    {1006, "Failed to start the processor"},
    {1007, "Error: StopAddress not supported. Set to 0x0"},
    {1008, "Error initializing target, failed to halt the processor"},
    {1009, "Error: timeout in accessing register"},
    {2000, "Internal error (1000)"},
    {2001, "Internal error (1001)"},
};

struct Key {
    const char *key;
    const char *opcode;
};
// Accepted keys in the order they are checked, with the opcode of the user instruction.
const Key kKeys[] = {
    {"Altera", "0000001110"},   {"Virtex", "00010"},       {"Virtex-E", "00010"},    {"Virtex2", "000010"},
    {"Virtex4", "1111000010"},  {"Virtex5", "1111000010"}, {"Virtex6", "1111000010"}, {"Virtex7", "000010"},
    {"Spartan3", "000010"},     {"Spartan6", "000010"},    {"Artix7", "000010"},     {"Kintex7", "000010"},
    {"Zynq", "000010"},         {"Altera_translator", "0000001110"},
};

#define FORNAK_RECORD(key, name, description, vendor) \
    ProcessorRecord{nullptr, key, name, description, vendor, 32, 64}
const ProcessorRecord kRecords[] = {
    FORNAK_RECORD("ALTERA_TRANSLATOR", "ALTERA FPGA", "Altera FPGA Translator", "Altera, JTAG Translator in ..."),
    FORNAK_RECORD("Spartan3", "Spartan3", "Xilinx Spartan3 Translator", "Xilinx, JTAG Translator in ..."),
    FORNAK_RECORD("Spartan6", "Spartan6", "Xilinx Spartan6 Translator", "Xilinx, JTAG Translator in ..."),
    FORNAK_RECORD("Virtex", "Virtex", "Xilinx Virtex Translator", "Xilinx, JTAG Translator in ..."),
    FORNAK_RECORD("Virtex-E", "Virtex-E", "Xilinx Virtex-E Translator", "Xilinx, JTAG Translator in ..."),
    FORNAK_RECORD("Virtex2", "Virtex2", "Xilinx Virtex2 Translator", "Xilinx, JTAG Translator in ..."),
    FORNAK_RECORD("Virtex4", "Virtex4", "Xilinx Virtex4 Translator", "Xilinx, JTAG Translator in ..."),
    FORNAK_RECORD("Virtex5", "Virtex5", "Xilinx Virtex5 Translator", "Xilinx, JTAG Translator in ..."),
    FORNAK_RECORD("Virtex6", "Virtex6", "Xilinx Virtex6 Translator", "Xilinx, JTAG Translator in ..."),
    FORNAK_RECORD("Virtex7", "Virtex7", "Xilinx Virtex7 Translator", "Xilinx, JTAG Translator in ..."),
    FORNAK_RECORD("Artix7", "Artix7", "Xilinx Artix7 Translator", "Xilinx, JTAG Translator in ..."),
    FORNAK_RECORD("Kintex7", "Kintex7", "Xilinx Kintex7 Translator", "Xilinx, JTAG Translator in ..."),
    FORNAK_RECORD("Zynq", "Zynq", "Xilinx Zynq Translator", "Xilinx, JTAG Translator in ..."),
};
const ProcessorRecord *const kTable[] = {&kRecords[0], &kRecords[1], &kRecords[2],  &kRecords[3],  &kRecords[4],
                                         &kRecords[5], &kRecords[6], &kRecords[7],  &kRecords[8],  &kRecords[9],
                                         &kRecords[10], &kRecords[11], &kRecords[12], nullptr};

struct Translator : DebugHandle {
    std::string data, instruction; // full variable names
    bool entered = false;          // the last EnterDebug set the translator up

    bool set(const std::string &variable, const std::string &text)
    {
        return status(services->SetVariableText(variable.c_str(), text.c_str()));
    }
    // A command with its data word, shifted with Service18.
    int32_t command(const char *code, uint32_t word)
    {
        if (!set(instruction, code) || !set(data, bitText(word, 32)) || !status(services->Service18()))
            return kFailed;
        return kDone;
    }
    int32_t setAddress(uint32_t address) { return command("0b0001", address); }
    int32_t setWidth(uint32_t width) { return command("0b0100", width); }

    // The write command, then the written address read back: the protocol gives a write no answer
    // of its own, so the read's answer tells whether the bus access faulted (its data is not
    // compared: a device register need not read back what was written).
    int32_t write(uint32_t address, uint32_t value)
    {
        if (setAddress(address) || !set(instruction, "0b0011") || !set(data, bitText(value, 32)) ||
            !status(services->Scan()))
            return kFailed;
        switch (awaitAnswer()) {
        case Answer::Data: return kDone;
        case Answer::Failed: return fail(kAckUnknown);
        case Answer::None: break;
        }
        return fail(kTimeout);
    }

    int32_t read(uint32_t address, uint32_t *value)
    {
        if (setAddress(address))
            return kFailed;
        switch (awaitAnswer()) {
        case Answer::Data: break;
        case Answer::Failed: return fail(kAckUnknown);
        case Answer::None: return fail(kTimeout);
        }
        int32_t s = 0;
        const char *text = services->GetVariableText(data.c_str(), &s);
        uint64_t v = 0;
        if (!status(s))
            return kFailed;
        if (!parseBitText(text, &v))
            return fail(2000);
        *value = static_cast<uint32_t>(v);
        return kDone;
    }

    // A read of the address set: the start, then the rounds until the translator answers.
    enum class Answer { Data, Failed, None };
    Answer awaitAnswer()
    {
        // The start and the waiting rounds are judged by their answers: a failing step shows as a
        // missing answer.
        set(instruction, "0b1011");
        status(services->Service18());
        set(instruction, "0b0000");
        status(services->Scan());
        for (int round = 0; round < kRounds; ++round) {
            status(services->Scan());
            int32_t s = 0;
            const char *answer = services->GetVariableText(instruction.c_str(), &s);
            const std::string a = s == 0 && answer ? answer : "";
            if (a == "0b1110")
                return Answer::Failed;
            if (a == "0b1000" || a == "0b1001")
                return Answer::Data;
            // A translator may take its time, but a lost TDO never answers: every 64 rounds the
            // chain is checked, and one that does not answer ends the wait.
            if (round % 64 == 63 && !chainAnswers(services, scopeName, deviceName, kInstruction, nullptr))
                return Answer::None;
        }
        return Answer::None;
    }

    // An access of 8 or 16 bits: the width, the access, the address back on the word boundary and
    // the word width again.
    template <class Access>
    int32_t narrow(uint32_t width, uint32_t address, Access access)
    {
        if (setWidth(width))
            return kFailed;
        const int32_t result = access();
        if (address % 4 != 0 && setAddress(address & ~3u))
            return kFailed;
        if (setWidth(3))
            return kFailed;
        return result;
    }
};

Translator *handleOf(void *h) { return static_cast<Translator *>(h); }

int32_t initEx(void **out, const RunTimeServices *services, const char *key, const char *scope, const char *device)
{
    return createHandle<Translator>(out, services, scope, device, false, [key](Translator &h) -> int32_t {
        const char *opcode = nullptr;
        for (const Key &k : kKeys)
            if (!opcode && sameKey(key, k.key))
                opcode = k.opcode;
        if (!opcode)
            return kInitKey;
        h.data = h.name("TRANSLATOR_DATA");
        h.instruction = h.name("TRANSLATOR_INSTRUCTION");
        if (const int32_t r = defineVariables(h, {{"TRANSLATOR_DATA", "[31..0]", true},
                                                  {"TRANSLATOR_INSTRUCTION", "[35..32]", true}}))
            return r;
        return defineInstructions(h, {{kInstruction, opcode, 36, ""}});
    });
}

int32_t check(void *h) { return checkHandle(handleOf(h), kFailed); }

// The memory accesses need the translator set up by a successful EnterDebug (start, address,
// width); without it the commands reach a translator in an unknown state, if any.
int32_t checkEntered(void *h)
{
    if (const int32_t r = check(h))
        return r;
    return handleOf(h)->entered ? kDone : handleOf(h)->fail(kNotEntered);
}

} // namespace

QV_TARGET_OPEN_CLOSE_EXPORTS(FORNAK_EXPORT, initEx, "Altera")

FORNAK_EXPORT int32_t EnterDebug(void *handle)
{
    if (const int32_t r = check(handle))
        return r;
    Translator &t = *handleOf(handle);
    t.entered = false;
    beginSession(t);
    t.services->SetMode(0);
    if (!t.status(t.services->SelectInstruction(t.scopeName.c_str(), t.deviceName.c_str(), kInstruction)) ||
        !t.set(t.instruction, "0b1000") || !t.status(t.services->Service18()) || t.setAddress(0) || t.setWidth(3))
        return kFailed;
    // One read round-trip at address 0 shows that a translator answers: without one (the user
    // instruction in BYPASS, or no core behind it) the commands above go nowhere and every write
    // would look done. A failed answer is still the translator's.
    if (t.awaitAnswer() == Translator::Answer::None)
        return t.fail(kNotEntered);
    t.entered = true;
    return kDone;
}

FORNAK_EXPORT int32_t ExitDebug(void *handle) { return check(handle); }

FORNAK_EXPORT int32_t ReadMemory32(void *handle, uint32_t address, uint32_t *value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Translator &t = *handleOf(handle);
    if (address % 4 != 0)
        return t.fail(kAlignment);
    uint32_t v = 0;
    const int32_t r = t.read(address, &v);
    if (r == kDone && value)
        *value = v;
    return r;
}

FORNAK_EXPORT int32_t ReadMemory(void *handle, uint32_t address, uint32_t *value)
    __attribute__((alias("ReadMemory32")));

FORNAK_EXPORT int32_t ReadMemory16(void *handle, uint32_t address, uint32_t *value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Translator &t = *handleOf(handle);
    if (address % 2 != 0)
        return t.fail(kAlignment);
    uint32_t v = 0;
    const int32_t r = t.narrow(2, address, [&] { return t.read(address, &v); });
    if (r == kDone && value)
        *value = v;
    return r;
}

FORNAK_EXPORT int32_t ReadMemory8(void *handle, uint32_t address, uint32_t *value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Translator &t = *handleOf(handle);
    uint32_t v = 0;
    const int32_t r = t.narrow(1, address, [&] { return t.read(address, &v); });
    if (r == kDone && value)
        *value = v;
    return r;
}

FORNAK_EXPORT int32_t WriteMemory32(void *handle, uint32_t address, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Translator &t = *handleOf(handle);
    if (address % 4 != 0)
        return t.fail(kAlignment);
    return t.write(address, value);
}

FORNAK_EXPORT int32_t WriteMemory(void *handle, uint32_t address, uint32_t value)
    __attribute__((alias("WriteMemory32")));

FORNAK_EXPORT int32_t WriteMemory16(void *handle, uint32_t address, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Translator &t = *handleOf(handle);
    if (address % 2 != 0)
        return t.fail(kAlignment);
    return t.narrow(2, address, [&] { return t.write(address, value); });
}

FORNAK_EXPORT int32_t WriteMemory8(void *handle, uint32_t address, uint32_t value)
{
    if (const int32_t r = checkEntered(handle))
        return r;
    Translator &t = *handleOf(handle);
    return t.narrow(1, address, [&] { return t.write(address, value); });
}

FORNAK_EXPORT int32_t GetErrorMessage(void *handle, char *buffer, int32_t length)
{
    ErrorMessageStyle style{kErrors, std::size(kErrors)};
    style.separator = "";
    return errorMessage(handleOf(handle), buffer, length, style);
}

FORNAK_EXPORT const ProcessorRecord *const *GetInfo(void) { return kTable; }
