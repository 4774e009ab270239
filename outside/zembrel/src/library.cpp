// The converter's library form: zembrel(options, request) turns <con base>.con into <cnn base>.cnn
// with the conversion of the program (CON reading and CNN writing), given the names instead of a
// GEN file. See README.md.
#include "zembrel/convert.h"

#include "enginecontext.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Lets a caller in the same process convert one CON file to a CNN file. The exported entry point
// takes the request by pointer and hands it to convertRequest, which reads, builds the text and
// writes, stopping at the first step that fails. Failures that carry text reach the caller through
// the message callback in the options, and the return value gives the outcome. Every call with a
// request is then offered to the log.
struct ZembrelRequest
{
    uint32_t flags;
    const char *conBase;
    const char *cnnBase;
    const char *tapList;
    int32_t tapCount;
    uint32_t zero1;
    uint32_t zero2;
};
// With 8-byte pointers, 4 bytes of padding follow flags, the members end at byte 44, and tail
// padding makes 48.
static_assert(sizeof(ZembrelRequest) == 48, "the request is 48 bytes");

namespace {

int32_t failure(EngineContext *options, int32_t code, const std::string &text)
{
    // Without options or a callback the text is dropped and only the code reports the failure.
    if (options && options->messageCallback) {
        const std::string message = " ZEMBREL: " + text;
        // The text pointer is good only during the callback, since message is a local string.
        EngineMessage m{0, 0, 0, message.c_str(), 0};
        options->messageCallback(options->messageUserData, &m);
    }
    return code;
}

// ZEMBREL_CALL_LOG=FILE: one line per call, for tests.
void logCall(const ZembrelRequest &r, int32_t result)
{
    const char *log = std::getenv("ZEMBREL_CALL_LOG");
    if (!log || !*log)
        return;
    if (std::FILE *f = std::fopen(log, "ab")) {
        std::fprintf(f, "zembrel(0x%X, %s, %s, %s, %d) = %d\n", r.flags, r.conBase ? r.conBase : "(null)",
                     r.cnnBase ? r.cnnBase : "(null)", r.tapList ? r.tapList : "(null)", r.tapCount, result);
        std::fclose(f);
    }
}

int32_t convertRequest(EngineContext *options, const ZembrelRequest &r)
{
    if (!r.conBase || !r.cnnBase)
        return failure(options, 1, "no CON or CNN name");
    const std::string conName = std::string(r.conBase) + ".con";
    const std::string cnnName = std::string(r.cnnBase) + ".cnn";
    zembrel::ConContent content;
    std::string message;
    // A bad header gives 2 with no callback message; other read failures give 1 with the reader's
    // text.
    if (zembrel::readCon(conName, content, message) != zembrel::kDone)
        return content.badHeader ? 2 : failure(options, 1, message);
    std::string folder, design;
    zembrel::splitName(r.conBase, "", folder, design);
    // Needs at most 11 bytes: "0x", eight hex digits and the terminator.
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%X", r.flags);
    const std::string record = std::string("flags ") + flags + " taps " + (r.tapList ? r.tapList : "") + " count " +
                               std::to_string(r.tapCount);
    const std::string cnn = zembrel::cnnText(design, "", content, record);
    if (!zembrel::writeCnn(cnnName, cnn))
        return failure(options, 1, "cannot write CNN file \"" + cnnName + "\"");
    return 0;
}

} // namespace

// Exported as "zembrel" (the C++ name zembrel is the conversion's namespace).
extern "C" __attribute__((visibility("default"))) int32_t zembrelEntry(EngineContext *options, ZembrelRequest *request)
    __asm__("zembrel");
int32_t zembrelEntry(EngineContext *options, ZembrelRequest *request)
{
    // Returns before logCall, which needs a request to read, so a null request leaves no log line.
    if (!request)
        return failure(options, 1, "no request");
    int32_t result = 1;
    // No exception from the conversion may cross the C interface into the caller.
    try {
        result = convertRequest(options, *request);
    } catch (...) {
        result = failure(options, 1, "out of memory");
    }
    logCall(*request, result);
    return result;
}
