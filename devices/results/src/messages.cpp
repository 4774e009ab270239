// Message reporting and the model's allocator.
//
// The message callback and its user data are module-wide: an entry takes them from the caller's
// context, and every message of that call goes to them. The decoder therefore runs one decode at
// a time in a process; its callers serialise their calls.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "decoder.h"
#include "decoder_testing.h"

namespace korvid {

namespace {

// The context the messages go through: the caller's callback and user data, no verbosity
// filter, no counters.
EngineContext g_messages{};

// Shared by decoderAlloc() and decoderRealloc(); a positive value counts down to 0, at which both
// fail.
long g_allocationsLeft = -1; // test hook: allocations that still succeed (-1: no limit)

// Each format holds at most one %s, which is all that reportError() fills in. An unknown code
// gives nullptr.
const char* messageFormat(int code)
{
    switch (code) {
    case kMsgFilenameTooLong: return " Parameter Error : %s : filename too long";
    case kMsgOpenBrc: return " Error opening BRC file %s";
    case kMsgReadBrc: return " Error reading BRC file %s";
    case kMsgWriteError: return " Write error/Check disk full";
    case kMsgOpenErr: return " Error opening ERR file %s";
    case kMsgEvmEmpty: return " Error : EVM file %s is empty (zero size)";
    case kMsgOpenEvm: return " Error opening EVM file %s";
    case kMsgReadEvm: return " Error reading EVM file %s";
    case kMsgEvmEnd: return " Error : unexpected end of EVM file %s";
    case kMsgSizesDiffer: return " Error: .rvm and .evm binary files must be of equal size. Re-compile test";
    case kMsgInternal: return " Error: Internal error. Re-compile test";
    case kMsgNoMemory: return " No memory available";
    case kMsgNoMoreCells: return " Error: No more dereference cells for this vector. Re-compile test";
    case kMsgRvmEmpty: return " Error : RVM file %s is empty (zero size)";
    case kMsgOpenRvm: return " Error opening RVM file %s";
    case kMsgReadRvm: return " Error reading RVM file %s";
    case kMsgRvmEnd: return " Error : unexpected end of RVM file %s";
    case kMsgOpenSeq: return " Error opening SEQ file %s";
    case kMsgReadSeq: return " Error reading SEQ (or BRC) file %s";
    case kMsgSeqEnd: return " Error : unexpected end of SEQ (or BRC) file %s";
    case kMsgSeqConstruct: return " Error : seq file construct not supported";
    case kMsgUnexpectedAccess: return " Error: Unexpected access-id in SEQ (or BRC) file. Re-compile test";
    case kMsgUnexpectedConfig: return " Error: Unexpected config-id in SEQ (or BRC) file. Re-compile test";
    case kMsgParameters: return " Parameter Error: Incorrect (number of) parameters";
    case kMsgOpenSvq: return " Error opening SVQ file %s";
    case kMsgReadSvq: return " Error reading SVQ file %s";
    case kMsgSeqSeek: return " Error : fseek error in SEQ (or BRC) file (%s)";
    case kMsgSeqTell: return " Error : ftell error in SEQ (or BRC) file (%s)";
    case kMsgOpenRpp: return " Error opening RPP file %s";
    case kMsgRvmBeyondBrc: return " Error : RVM file %s holds results the BRC file does not describe. Re-compile test";
    default: return nullptr;
    }
}

void send(int code, const std::string& text)
{
    // The text goes in as an argument, not as the format, so a percent sign in a file name is
    // printed as it is.
    EngineContext_Send(&g_messages, EngineMessage_Error, 0, 0, code, "%s", text.c_str());
}

} // namespace

void takeMessageCallback(const EngineContext* context)
{
    // Starting from an empty context drops the previous caller's callback, so a null context can't
    // send messages to a caller that has already returned.
    g_messages = EngineContext{};
    g_messages.verbosity = INT32_MAX;
    if (context) {
        g_messages.messageCallback = context->messageCallback;
        g_messages.messageUserData = context->messageUserData;
    }
}

// The result is 1 in every case, so a caller can report and fail in one return statement.
int reportError(int code, const std::string& text)
{
    if (code == kMsgText) {
        send(code, text);
        return 1;
    }
    const char* format = messageFormat(code);
    std::string message;
    if (!format) {
        char buffer[32];
        // Pads the number to three places: code 7 gives "Error #  7".
        std::snprintf(buffer, sizeof buffer, "Error #%3d", code);
        message = buffer;
    } else {
        message = format;
        // Plain replacement instead of printf, so the name may be of any length. A format without
        // %s drops the text.
        std::size_t at = message.find("%s");
        if (at != std::string::npos)
            message.replace(at, 2, text);
    }
    send(code, message);
    return 1;
}

// For failures with a system error number; the leading blank matches the table's messages.
int reportSystemError(int error, const std::string& detail)
{
    send(kMsgSystem, std::string(" ") + std::strerror(error) + " : " + detail);
    return 1;
}

// The block is zeroed, and a size of 0 still asks for one byte, so nullptr can only mean failure.
void* decoderAlloc(std::size_t size)
{
    // Zero is tested before counting down: with 2 left, two calls succeed and the third fails.
    if (g_allocationsLeft == 0)
        return nullptr;
    if (g_allocationsLeft > 0)
        --g_allocationsLeft;
    return std::calloc(1, size ? size : 1);
}

// The copy belongs to the caller, who releases it with decoderFree(); nullptr when memory runs
// out. The extra byte holds the terminator.
char* decoderStrDup(const std::string& text)
{
    char* copy = static_cast<char*>(decoderAlloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void* decoderRealloc(void* block, std::size_t size)
{
    // On failure the old block stays valid and still belongs to the caller, so the result should
    // not overwrite the only pointer to it. Added bytes are not zeroed, unlike those of
    // decoderAlloc().
    if (g_allocationsLeft == 0)
        return nullptr;
    if (g_allocationsLeft > 0)
        --g_allocationsLeft;
    return std::realloc(block, size ? size : 1);
}

void decoderFree(void* block)
{
    // A null block is allowed, so owners can free without testing.
    std::free(block);
}

void testingFailAllocationsAfter(long count)
{
    // 0 makes the very next allocation fail; -1 lifts the limit again.
    g_allocationsLeft = count;
}

} // namespace korvid
