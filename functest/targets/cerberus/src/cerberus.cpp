/*
 * Talks to the debug port of a C166 or TriCore device by setting the text of a chain variable,
 * scanning, and decoding the captured text. defineAll has to run first, because it stores in the
 * handle the variable names that the other operations use, and the handle's column then selects
 * names, instructions and word layouts. A read sends a request, skips the wait bits in the capture
 * and finally checks that the chain still answers. A write is a series of commands without an
 * answer, so its outcome is fetched by a separate status read. The 32-bit and 56-bit transfers do
 * not select the IO instruction themselves; the caller must have done so.
 */
#include "targets/cerberus.h"

#include <cstdio>
#include <cstring>

namespace cerberus {

using namespace qvtarget;

namespace {

// writeCompleted compares against this code to recognise a status read whose wait bits did not
// end, so CerberusRead must keep using the same constant.
constexpr int32_t kTooManyWaitBits = 1004;

bool kelstrin(const Handle &h) { return h.column == Column::Kelstrin; }

// Four digits without the "0b", so a code must lie in 0 to 15; 11 gives 1011.
std::string codeDigits(int code) { return BinaryText(static_cast<uint32_t>(code), 4).substr(2); }

// An arithmetic shift right that stays defined for every count.
int64_t shiftRight(int64_t v, int count) { return count >= 64 ? (v < 0 ? -1 : 0) : v >> count; }

} // namespace

// The names that only one column uses stay empty under the other: io64, io16 and io24 are set for
// kelstrin, bypassChain and io56 for solvarn.
int32_t defineAll(Handle &h)
{
    h.idcodeChain = h.name("IDCODE_CHAIN");
    h.cconfChain = h.name("CCONF_CHAIN");
    h.iopathChain = h.name("IOPATH_CHAIN");
    h.ioInsr = h.name("CERBERUS_IO_INSR");
    h.ioData = h.name("CERBERUS_IO_DATA");
    h.io32 = h.name("CERBERUS_IO_32");
    if (kelstrin(h)) {
        h.io64 = h.name("CERBERUS_IO_64");
        h.io16 = h.name("CERBERUS_IO_16");
        h.io24 = h.name("CERBERUS_IO_24");
        // The variables overlay the same cells from 0 upwards. The lowest four, CERBERUS_IO_INSR,
        // are where the command texts put the code. When a definition fails, no instruction is
        // defined.
        if (const int32_t r = defineVariables(h, {{"IDCODE_CHAIN", "[32..0]", true},
                                                  {"CCONF_CHAIN", "[1..0]", true},
                                                  {"IOPATH_CHAIN", "[2..0]", true},
                                                  {"CERBERUS_IO_INSR", "[3..0]", true},
                                                  {"CERBERUS_IO_DATA", "[50..4]", true},
                                                  {"CERBERUS_IO_64", "[63..0]", true},
                                                  {"CERBERUS_IO_32", "[31..0]", true},
                                                  {"CERBERUS_IO_16", "[15..0]", true},
                                                  {"CERBERUS_IO_24", "[23..0]", true}}))
            return r;
        // Three entries share the opcode 11000001 and differ in the register length of 64, 32 or
        // 16. The selected name therefore decides how many bits are shifted, which is why
        // CerberusRead64 changes between two of them.
        return defineInstructions(h, {{"QV_C166_BYPASS", "11111111", 32, ""},
                                      {"QV_C166_EXTEST", "00000000", 32, ""},
                                      {"QV_C166_INTEST", "00000001", 32, ""},
                                      {"QV_C166_SAMPLE", "00000010", 32, ""},
                                      {"QV_C166_RUNBIST", "00000011", 32, ""},
                                      {"QV_C166_IDCODE", "00000100", 32, ""},
                                      {"QV_C166_USERCODE", "00000101", 32, ""},
                                      {"QV_C166_CLAMP", "00000110", 32, ""},
                                      {"QV_C166_HIGHZ", "00000111", 32, ""},
                                      {"QV_C166_CCONF", "00010000", 32, ""},
                                      {"QV_C166_IO_SEL_PATH", "11000000", 3, ""},
                                      {"QV_C166_INSTRUCTION1_64", "11000001", 64, ""},
                                      {"QV_C166_INSTRUCTION1_32", "11000001", 32, ""},
                                      {"QV_C166_INSTRUCTION1_16", "11000001", 16, ""}});
    }
    h.bypassChain = h.name("BYPASS_CHAIN");
    h.io56 = h.name("CERBERUS_IO_56");
    if (const int32_t r = defineVariables(h, {{"IDCODE_CHAIN", "[31..0]", true},
                                              {"CCONF_CHAIN", "[1..0]", true},
                                              {"BYPASS_CHAIN", "[31..0]", true},
                                              {"IOPATH_CHAIN", "[2..0]", true},
                                              {"CERBERUS_IO_INSR", "[3..0]", true},
                                              {"CERBERUS_IO_DATA", "[50..4]", true},
                                              {"CERBERUS_IO_32", "[31..0]", true},
                                              {"CERBERUS_IO_56", "[55..0]", true}}))
        return r;
    return defineInstructions(h, {{"QV_Tricore_BYPASS", "11111111", 32, ""},
                                  {"QV_Tricore_INTEST", "00000001", 32, ""},
                                  {"QV_Tricore_SAMPLE", "00000010", 32, ""},
                                  {"QV_Tricore_RUNBIST", "00000011", 32, ""},
                                  {"QV_Tricore_IDCODE", "00000100", 32, ""},
                                  {"QV_Tricore_USERCODE", "00000101", 32, ""},
                                  {"QV_Tricore_CLAMP", "00000110", 32, ""},
                                  {"QV_Tricore_HIGHZ", "00000111", 32, ""},
                                  {"QV_Tricore_EXTEST", "00000000", 32, ""},
                                  {"QV_Tricore_IO_SEL_PATH", "11000000", 3, ""},
                                  {"QV_Tricore_INSTRUCTION1_56", "11000001", 56, ""}});
}

// ---- texts ----

std::string BinaryText(uint32_t value, int n)
{
    std::string text = "0b";
    // The highest bit is written first, so value 5 with n 4 gives 0b0101. The test on i avoids a
    // shift by 32 or more, which is undefined. With n 0 only the "0b" is left.
    for (int i = n - 1; i >= 0; --i)
        text += i < 32 && ((value >> i) & 1u) ? '1' : '0';
    return text;
}

std::string BinaryText64(uint32_t low, uint32_t high, int n)
{
    const uint64_t v = (uint64_t(high) << 32) | low;
    std::string text = "0b";
    for (int i = n - 1; i >= 0; --i)
        text += i < 64 && ((v >> i) & 1u) ? '1' : '0';
    return text;
}

uint32_t BinaryTextValue(const char *text)
{
    if (!text)
        return 0;
    const size_t length = std::strlen(text);
    uint32_t v = 0;
    for (size_t i = 0; i < length; ++i) {
        // Bits are counted from the end of the text, so the "0b" needs no stripping, as neither
        // character is a '1'. In "0b101" the ones at positions 2 and 4 of 5 set bits 2 and 0,
        // which gives 5. Positions above bit 31 are ignored, so a longer text yields its low 32
        // bits.
        const size_t bit = length - 1 - i;
        if (text[i] == '1' && bit < 32)
            v |= uint32_t(1) << bit;
    }
    return v;
}

uint64_t capturedValue64(const char *text)
{
    if (!text || std::strlen(text) < 2)
        return 0;
    uint64_t v = 0;
    // Unlike BinaryTextValue this skips two characters unseen, so the text must carry its "0b".
    // With more than 64 digits the first ones are shifted out.
    for (const char *p = text + 2; *p; ++p)
        v = (v << 1) | (*p == '1' ? 1u : 0u);
    return v;
}

// ---- words ----

uint32_t kelstrinCommandWord(int code, uint32_t value)
{
    // The code sits in the low four bits. Code 1 with 0xF0 gives 0x7800 + 1 + 0x80000070 =
    // 0x80007871, and code 2 with 0xBEEF gives 0x5F778000 + 2 + 0x70 = 0x5F778072. For codes 0 and
    // 1 the value must stay below 0x01000000, since its bit 24 would run into the fixed top bit;
    // for the others, 16 bits end at bit 30.
    const uint32_t c = static_cast<uint32_t>(code);
    if (code == 0 || code == 1)
        return (value << 7) + c + 0x80000070u;
    return (value << 15) + c + 0x70u;
}

std::string solvarnCommandText(int code, uint32_t value, int width)
{
    // One 0, the value, a filling of ones and the code always make 56 digits: for width 32 that is
    // 1 + 32 + 19 + 4. The width must lie in 0 to 51, or the count of ones would be negative.
    return "0b0" + BinaryText(value, width).substr(2) + std::string(static_cast<size_t>(51 - width), '1') +
           codeDigits(code);
}

std::string kelstrinRequest32(int code) { return "0b" + std::string(32, '1') + codeDigits(code); }

std::string kelstrinRequest64(int code) { return "0b0000" + std::string(60, '1') + codeDigits(code); }

std::string solvarnRequest(int code) { return "0b" + std::string(52, '1') + codeDigits(code); }

// ---- answers ----

bool decodeKelstrin32(const char *captured, uint32_t &value)
{
    // The low five bits are dropped, then ones are counted up to the first 0, and the value lies
    // above it. A capture of 0x1260 gives 0x93, binary 10010011: two wait bits, their 0, and then
    // 0x12. At most 26 data bits remain, one fewer for each wait bit, and the bits above them are
    // copies of the capture's top bit.
    const int64_t v = static_cast<int32_t>(BinaryTextValue(captured)) >> 5;
    int i = 0;
    while (i < 32 && ((v >> i) & 1))
        ++i;
    if (i == 32)
        return false;
    value = static_cast<uint32_t>(shiftRight(v, i + 1));
    return true;
}

bool decodeKelstrin64(const char *captured, uint32_t &value)
{
    // As in the 32-bit decoder, but 59 bits remain after the shift, so a whole 32-bit value fits
    // behind up to 26 wait bits.
    const int64_t v = static_cast<int64_t>(capturedValue64(captured)) >> 5;
    int i = 0;
    while (i < 64 && ((v >> i) & 1))
        ++i;
    if (i == 64)
        return false;
    value = static_cast<uint32_t>(shiftRight(v, i + 1));
    return true;
}

Decoded ConvertBigParameterToInt32(const char *captured, uint32_t &value)
{
    const std::string text = captured ? captured : "";
    if (text.size() >= 65) {
        std::fputs("Error: ConvertBigParameterToInt32 doesn't handle bigger values yet\n", stdout);
        std::fflush(stdout);
        return Decoded::TooLong;
    }
    // The split fits a capture of 58 characters: the head holds "0b" and 29 digits, the tail the
    // last 27. After the shift by five the tail has 22 bits, which is the limit of the wait bit
    // loop.
    const std::string head = text.substr(0, 31);
    std::string tail = text.size() > 31 ? text.substr(31) : std::string();
    if (!tail.empty())
        tail.back() = '0';
    const uint32_t h = BinaryTextValue(head.c_str());
    const uint32_t t = BinaryTextValue(tail.c_str()) >> 5;
    int i = 0;
    while (i < 22 && ((t >> i) & 1u))
        ++i;
    if (i == 22)
        return Decoded::TooManyWaitBits;
    // The tail holds 21 - i data bits above the wait bits and their 0; the head's bits follow them.
    value = (h << (21 - i)) + (t >> (i + 1));
    return Decoded::Value;
}

// ---- operations ----

int32_t selectInstruction(Handle &h, const char *instruction)
{
    return h.status(h.services->SelectInstruction(h.scopeName.c_str(), h.deviceName.c_str(), instruction)) ? kDone
                                                                                                           : kFailed;
}

int32_t setText(Handle &h, const std::string &variable, const std::string &text)
{
    return h.status(h.services->SetVariableText(variable.c_str(), text.c_str())) ? kDone : kFailed;
}

int32_t scan(Handle &h) { return h.status(h.services->Scan()) ? kDone : kFailed; }

int32_t capture(Handle &h, const std::string &variable, const char *&text)
{
    int32_t s = 0;
    // The pointer is handed on as the service returned it, without a copy, and the reads decode it
    // before their next service call. A null text after a good status becomes an empty one, which
    // the decoders take as zeros.
    text = h.services->GetVariableText(variable.c_str(), &s);
    if (!h.status(s))
        return kFailed;
    if (!text)
        text = "";
    return kDone;
}

int32_t CerberusCommand(Handle &h, int code, uint32_t value, int width)
{
    // kelstrin ignores the width. A solvarn command with a value must give it, because the default
    // 0 puts no digit of the value into the text.
    if (kelstrin(h)) {
        if (setText(h, h.io32, BinaryText(kelstrinCommandWord(code, value), 32)))
            return kFailed;
    } else if (setText(h, h.io56, solvarnCommandText(code, value, width))) {
        return kFailed;
    }
    return scan(h);
}

namespace {
int32_t noAnswer(Handle &h) { return h.noAnswerCode ? h.fail(h.noAnswerCode) : kFailed; }
} // namespace

int32_t answered(Handle &h)
{
    return qvtarget::chainCheck(h, kelstrin(h) ? "QV_C166_INSTRUCTION1_32" : "QV_Tricore_INSTRUCTION1_56", h.noAnswerCode);
}

int32_t CerberusRead(Handle &h, int code, uint32_t &value)
{
    const char *text = nullptr;
    // Each step runs only when the one before it succeeded, so the handle keeps the first failure.
    // The value is written by the decoder before answered has its say, so a caller may use it only
    // when the result is 0.
    if (kelstrin(h)) {
        if (setText(h, h.io32, kelstrinRequest32(code)) || scan(h) || capture(h, h.io32, text))
            return kFailed;
        return decodeKelstrin32(text, value) ? answered(h) : noAnswer(h);
    }
    if (setText(h, h.io56, solvarnRequest(code)) || scan(h) || capture(h, h.io56, text))
        return kFailed;
    switch (ConvertBigParameterToInt32(text, value)) {
    case Decoded::Value:
        return answered(h);
    case Decoded::TooManyWaitBits:
        return h.fail(kTooManyWaitBits);
    case Decoded::TooLong:
        break;
    }
    return kFailed;
}

int32_t CerberusRead64(Handle &h, int code, uint32_t &value)
{
    if (selectInstruction(h, "QV_C166_INSTRUCTION1_64"))
        return kFailed;
    const char *text = nullptr;
    int32_t r = kDone;
    if (setText(h, h.io64, kelstrinRequest64(code)) || scan(h) || capture(h, h.io64, text))
        r = kFailed;
    else if (!decodeKelstrin64(text, value))
        r = noAnswer(h);
    // The 32-bit IO instruction comes back also after a failed read, so that the next command
    // word is not shifted through the 64-bit register; the read's own failure stays in the handle.
    const int32_t status = h.runTimeError;
    const int32_t back = selectInstruction(h, "QV_C166_INSTRUCTION1_32");
    if (r != kDone) {
        // The successful selection has overwritten the run-time status with its own, so the status
        // of the failed read is put back. When the selection fails too, its status is the one that
        // stays.
        if (back == kDone)
            h.runTimeError = status;
        return kFailed;
    }
    // answered works with the 32-bit instruction, so it can run only after that one is selected
    // again.
    return back == kDone ? answered(h) : back;
}

int32_t CerberusWrite(Handle &h, uint32_t address, uint32_t value, int width)
{
    // Writing 0x12345678 at 0x100 sends address 0x100, data 0x5678, address 0x102 and data 0x1234.
    // A failure in between can leave the low half written. A result of 0 says only that the
    // commands were scanned; writeCompleted tells whether the access was done.
    if (width > 16) {
        if (CerberusCommand(h, 1, address) || CerberusCommand(h, 2, value & 0xFFFF) ||
            CerberusCommand(h, 1, address + 2) || CerberusCommand(h, 2, value >> 16))
            return kFailed;
        return kDone;
    }
    // The value is not masked here as it is above, so it must fit its width: with code 2, bit 16
    // would reach the top bit of the command word. No width is passed on, so this serves the
    // kelstrin layout only.
    if (CerberusCommand(h, 1, address) || CerberusCommand(h, width > 8 ? 2 : 8, value))
        return kFailed;
    return kDone;
}

int32_t selectIoPath(Handle &h)
{
    // The path instruction is still selected on return, so an IO instruction has to be selected
    // before the next command.
    if (selectInstruction(h, kelstrin(h) ? "QV_C166_IO_SEL_PATH" : "QV_Tricore_IO_SEL_PATH") ||
        setText(h, h.iopathChain, kelstrin(h) ? "0x2" : "0x1") || scan(h))
        return kFailed;
    return kDone;
}

int32_t readIdentification(Handle &h, uint32_t &id)
{
    const char *text = nullptr;
    if (selectInstruction(h, kelstrin(h) ? "QV_C166_IDCODE" : "QV_Tricore_IDCODE") || scan(h) ||
        capture(h, h.io32, text))
        return kFailed;
    id = BinaryTextValue(text);
    return kDone;
}

int32_t code11Read(Handle &h, uint32_t *value)
{
    uint32_t v = 0;
    if (CerberusRead(h, 11, v))
        return kFailed;
    // The mask removes the sign copies that the kelstrin decoder leaves above the data. With a
    // null pointer the read is made only for its result.
    if (value)
        *value = v & 0xFFFF;
    return kDone;
}

int32_t writeCompleted(Handle &h, int32_t code)
{
    // A status read that gets no answer (a dead chain, or solvarn's wait bits that never end) fails
    // the write with the write's own code; a run-time failure keeps its status.
    uint32_t status = 0;
    // The write's code stands in for noAnswerCode during the read, so a dead chain reports the
    // write. errorCode is cleared first, so that a 1004 found afterwards can come only from this
    // read and not from an earlier one.
    const int32_t readCode = h.noAnswerCode, lastCode = h.errorCode;
    h.noAnswerCode = code;
    h.errorCode = 0;
    const int32_t r = code11Read(h, &status);
    h.noAnswerCode = readCode;
    if (r)
        return h.errorCode == kTooManyWaitBits ? h.fail(code) : kFailed;
    h.errorCode = lastCode;
    // Only bit 1 counts: a status of 2 or 3 fails the write, while 1 leaves it done with the
    // earlier error code restored.
    return status & 2u ? h.fail(code) : kDone;
}

} // namespace cerberus
