/*
 * Implements the shared life of a debug handle: Init takes the names, defines variables and
 * instructions through the run time's table and hands the handle over, and Close deletes it.
 * Operations in between run inside a mode bracket or end with a chain check. Both share the
 * handle's chainLost flag, which one loss sets and beginSession clears, so later operations fail
 * until the session is entered again. Failures leave a library code or a run-time status in the
 * handle, and errorMessage turns these into text. The block and bit-text helpers hold no state.
 */
#include "targets/frame.h"

#include <memory>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qvtarget {

std::string DebugHandle::name(const std::string &own) const
{
    std::string n;
    // Scope "S", device "D" and own name "X" give "S.D.X"; an empty scope gives "D.X" without a
    // leading point.
    if (!scopeName.empty())
        n = scopeName + ".";
    return n + deviceName + "." + own;
}

bool chainAnswers(const RunTimeServices *services, const std::string &scope, const std::string &device,
                  const char *instruction, int32_t *status)
{
    // The caller's mode is put back before the select's status is looked at, so a failed select
    // leaves it unchanged too.
    const int32_t mode = services->GetMode();
    services->SetMode(1);
    int32_t s = services->SelectInstruction(scope.c_str(), device.c_str(), instruction);
    services->SetMode(mode);
    // Service62 writes its own status over s, so a loss seen at an earlier scan makes this check
    // fail even when the present capture is good.
    const char *capture = s == 0 ? services->Service62(scope.c_str(), device.c_str(), &s) : nullptr;
    if (status)
        *status = s;
    if (s != 0 || !capture)
        return false;
    const size_t n = std::strlen(capture);
    // The capture has its most significant bit first, so the last two characters are the low bits.
    // The length test keeps the index from going below 0 on a short text.
    return n >= 2 && capture[n - 2] == '0' && capture[n - 1] == '1';
}

int32_t chainCheck(DebugHandle &handle, const char *instruction, int32_t code)
{
    int32_t s = 0;
    const bool answers = chainAnswers(handle.services, handle.scopeName, handle.deviceName, instruction, &s);
    if (answers && !handle.chainLost)
        return kDone;
    // Set even when the chain answers now, since a session that was lost before stays lost.
    handle.chainLost = true;
    if (answers)
        return handle.fail(code);
    // The comma expression stores the run-time status and yields 2. A dead chain has status 0 and
    // gets the library's code instead.
    return s != 0 ? (handle.status(s), kFailed) : handle.fail(code);
}

namespace {

// The run time's verdict on the chain since its last one: 0 when it saw no loss (or gives none).
int32_t verdict(const DebugHandle &handle)
{
    // Starts at 0 so that a table without Service62 counts as no loss.
    int32_t s = 0;
    if (handle.services && handle.services->Service62)
        handle.services->Service62(handle.scopeName.c_str(), handle.deviceName.c_str(), &s);
    return s;
}

} // namespace

void beginSession(DebugHandle &handle)
{
    // Called for its effect: a loss still waiting at the run time would otherwise be charged to
    // the session's first operation.
    verdict(handle);
    handle.chainLost = false;
}

int32_t operationEnd(DebugHandle &handle, int32_t result, int32_t code)
{
    // Taken even when result is already a failure, so this operation's loss isn't blamed on the
    // next one.
    const int32_t s = verdict(handle);
    const bool earlier = handle.chainLost;
    handle.chainLost = earlier || s != 0;
    // The operation's own failure goes back unchanged, but the flag set above still makes later
    // checks fail.
    if (result != kDone || !handle.chainLost)
        return result;
    // A session lost earlier has no fresh status to show, so it reports code; a new loss reports
    // the run time's status.
    return earlier ? handle.fail(code) : (handle.status(s), kFailed);
}

int32_t takeNames(DebugHandle &handle, const char *scope, const char *device)
{
    if (scope) {
        if (std::strlen(scope) > kNameLimit)
            return kInitScope;
        handle.scopeName = scope;
    }
    if (!device)
        return kInitNoDevice;
    if (std::strlen(device) > kNameLimit)
        return kInitDevice;
    handle.deviceName = device;
    return kDone;
}

bool sameKey(const char *key, const char *name)
{
    // The length limit applies to the caller's key, not to the library's name.
    if (!key || !name || std::strlen(key) > kNameLimit)
        return false;
    for (; *key && *name; ++key, ++name)
        if (std::tolower(static_cast<unsigned char>(*key)) != std::tolower(static_cast<unsigned char>(*name)))
            return false;
    // Equal only when both texts ended together: for "AB" and "ABC" the loop stops at a zero and
    // 'C', which differ.
    return *key == *name;
}

int32_t defineVariables(DebugHandle &handle, std::initializer_list<VariableDefinition> variables)
{
    const RunTimeServices *s = handle.services;
    for (const VariableDefinition &v : variables) {
        // The cell range goes through name() as well, so "[31..0]" becomes "scope.device.[31..0]".
        const std::string name = handle.name(v.name), cells = handle.name(v.cells);
        const int32_t status = v.group ? s->DefineGroup(name.c_str(), cells.c_str())
                                       : s->DefineVariable(name.c_str(), cells.c_str());
        if (!handle.status(status))
            return kInitVariable;
    }
    return kDone;
}

int32_t defineInstructions(DebugHandle &handle, std::initializer_list<InstructionDefinition> instructions)
{
    bool first = true;
    for (const InstructionDefinition &i : instructions) {
        const char *scope = handle.scopeName.c_str(), *device = handle.deviceName.c_str();
        const int32_t status = handle.services->DefineInstruction(scope, device, i.name, i.opcode.c_str(),
                                                                  i.registerLength, i.registerName);
        if (!handle.status(status)) {
            // Earlier definitions went through with the same scope and device, so a later failure
            // isn't translated into a name error.
            if (!first)
                return kFailed;
            return status == 2227 ? kInitScope : status == 2217 ? kInitDevice : kInitDefinition;
        }
        first = false;
    }
    return kDone;
}

int32_t closeHandle(void **handleVariable)
{
    if (!handleVariable)
        return kDone;
    // The variable holds the DebugHandle pointer that handOver stored, so the cast fits, and the
    // virtual destructor releases the family's part. Deleting null does nothing, so a second Close
    // also answers 0.
    delete static_cast<DebugHandle *>(*handleVariable);
    *handleVariable = nullptr;
    return kDone;
}

int32_t handOver(std::unique_ptr<DebugHandle> handle, void **out)
{
    handle->initialised = 1;
    // Without a caller's variable the unique_ptr keeps ownership and deletes the handle on return.
    if (out)
        *out = handle.release();
    return kDone;
}

int32_t checkHandle(const DebugHandle *handle, int32_t nullAnswer)
{
    if (!handle)
        return nullAnswer;
    return handle->initialised ? kDone : kNoHandle;
}

// The mode is read in the initialiser list, before the body sets 0; the other way round the old
// mode would be gone.
ModeBracket::ModeBracket(DebugHandle &handle) : handle_(handle), mode_(handle.services->GetMode())
{
    handle_.services->SetMode(0);
}

int32_t ModeBracket::finish(int32_t result)
{
    // Comes before the mode is put back, because a loss can turn a result of 0 into a failure, and
    // a failure leaves the mode at 0.
    result = operationEnd(handle_, result, handle_.lostCode);
    if (result == kDone)
        handle_.services->SetMode(mode_);
    return result;
}

int32_t splitBlock(uint32_t address, uint32_t length, const std::function<int32_t(uint32_t, uint32_t)> &byte,
                   const std::function<int32_t(uint32_t, uint32_t, uint32_t)> &words)
{
    uint32_t index = 0;
    // Address 0x1002 with length 9 moves bytes 0 and 1, then one word from index 2 at 0x1004, then
    // bytes 6 to 8. A block that ends before the boundary is moved by this loop alone.
    while (index < length && (address + index) % 4 != 0) {
        if (const int32_t r = byte(address + index, index))
            return r;
        ++index;
    }
    const uint32_t count = (length - index) / 4;
    // words is not called for an empty body, so it can rely on a count of at least 1.
    if (count > 0) {
        if (const int32_t r = words(address + index, index, count))
            return r;
        index += count * 4;
    }
    for (; index < length; ++index)
        if (const int32_t r = byte(address + index, index))
            return r;
    return kDone;
}

uint32_t wordAt(const uint8_t *p)
{
    // Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would not fit
    // a signed int. Reading bytes also makes the result independent of the host's byte order and
    // alignment.
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putWord(uint32_t word, uint8_t *bytes)
{
    for (int k = 0; k < 4; ++k)
        bytes[k] = static_cast<uint8_t>(word >> (8 * k));
}

std::vector<uint32_t> wordsAt(const uint8_t *bytes, uint32_t count)
{
    // The caller must supply 4 * count readable bytes; a count of 0 gives an empty vector.
    std::vector<uint32_t> words(count);
    for (uint32_t w = 0; w < count; ++w)
        words[w] = wordAt(bytes + 4 * w);
    return words;
}

std::string bitText(uint64_t value, int n)
{
    std::string text = "0b";
    // n may be at most 64, the width of value. With n = 4 the value 5 gives "0b0101", and n = 0
    // gives just "0b".
    for (int i = n - 1; i >= 0; --i)
        text += ((value >> i) & 1u) ? '1' : '0';
    return text;
}

bool parseBitText(const char *text, uint64_t *value)
{
    // The tests run left to right and stop at the first mismatch, so a shorter text is not read
    // past its end. "0b" without digits is refused.
    if (!text || text[0] != '0' || text[1] != 'b' || !text[2])
        return false;
    // Collected locally, so a bad digit leaves the caller's value untouched. "0b101" goes through
    // 1, 2 and 5; beyond 64 digits the oldest bits shift out.
    uint64_t v = 0;
    for (const char *p = text + 2; *p; ++p) {
        if (*p != '0' && *p != '1')
            return false;
        v = (v << 1) | static_cast<uint64_t>(*p - '0');
    }
    *value = v;
    return true;
}

int32_t errorMessage(DebugHandle *handle, char *buffer, int32_t length, const ErrorMessageStyle &style)
{
    if (!handle)
        return kFailed;
    if (length <= 0)
        return 10;
    if (!buffer)
        return 11;
    std::string text;
    const char *known = nullptr;
    // The search runs to the end of the table, so the last entry wins if a code appears twice.
    for (size_t i = 0; i < style.tableSize; ++i)
        if (style.table[i].code == handle->errorCode)
            known = style.table[i].text;
    if (handle->errorCode == 0 && handle->runTimeError != 0)
        text = style.runTimeReplaces ? "" : style.runTimeOnly;
    else if (known)
        text = known;
    else
        text = style.invalid + std::to_string(handle->errorCode);
    if (handle->runTimeError != 0) {
        char runTime[RTS_ERROR_TEXT_SIZE] = {};
        // A style that replaces the message needs version 2 or later here; other styles ask
        // whatever the version.
        const bool asked = style.askRunTime && handle->services && handle->services->GetErrorText &&
                           (!style.runTimeReplaces || handle->services->version >= 2);
        const bool filled = asked && handle->services->GetErrorText(runTime, handle->runTimeError) == 0;
        // Ends the text inside the buffer even if the run time filled it to the last byte.
        runTime[RTS_ERROR_TEXT_SIZE - 1] = '\0';
        const std::string status = std::to_string(handle->runTimeError);
        if (style.runTimeReplaces) {
            // The run time's text is an argument of the fixed wording, never its format.
            text = filled ? "VEXA error '" + std::string(runTime) + "' (code " + status + ") occurred"
                          : "VEXA error " + status + " occurred";
        } else {
            text += style.separator;
            text += filled ? std::string(runTime) : style.statusOnly + status;
            if (filled && style.statusAfterText)
                text += status;
        }
    }
    // One byte is kept for the terminating zero, so a length of 1 gives an empty text.
    const size_t n = std::min(text.size(), static_cast<size_t>(length) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return kDone;
}

} // namespace qvtarget
