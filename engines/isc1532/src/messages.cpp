/*
 * Turns engine events into messages for a context's callback and supplies the shared helpers
 * around that: message texts, path resolution and spin semaphores. A sender formats into a stack
 * buffer and passes it to one delivery routine, which draws a process-wide number, applies the
 * verbosity gate and calls the callback. Numbered texts are read from the message file at each
 * look-up, under the message-file semaphore, with the path itself behind a separate mutex. A
 * semaphore time-out is reported through the same look-up and sender, so that report also needs
 * the message-file semaphore.
 */
#include "messages.h"

#include <qvplatform/clock.h>
#include <qvplatform/installpath.h>
#include <qvplatform/paths.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace zolvane {

const char *const kMessageFileName = "pldprog.pgm";

namespace {

// Shared by all contexts, and also advanced by messages that are filtered out, so the numbers one
// callback sees can have gaps.
std::atomic<uint32_t> g_runningNumber{0};

std::mutex &pathMutex()
{
    static std::mutex m;
    return m;
}

// Callers hold pathMutex while they use the returned reference. The first call picks the path,
// even when that call comes from the setter, which then overwrites it. Only the file beside the
// module is tested for existence; the later choices are returned untested.
std::string &pathStore()
{
    static std::string path = [] {
        const std::string here = qvp::moduleFolder(reinterpret_cast<const void *>(&messageText));
        if (!here.empty()) {
            const std::string beside = qvp::joinPath(here, kMessageFileName);
            if (access(beside.c_str(), F_OK) == 0)
                return beside;
        }
        const std::string bst = qvp::bst64Folder();
        if (!bst.empty())
            return qvp::joinPath(bst, kMessageFileName);
        return qvp::joinPath(qvp::installFolder(), kMessageFileName);
    }();
    return path;
}

// Formats into a 1024-character buffer; a text that does not fit ends in "...".
void format(char (&buf)[kMessageTextMax + 1], const char *fmt, va_list args)
{
    const int n = std::vsnprintf(buf, sizeof buf, fmt ? fmt : "", args);
    // vsnprintf returns the length the whole text needs, so 1023 still fits and 1024 is cut. The
    // four bytes copied are the three dots and the terminator, at indexes 1020 to 1023.
    if (n < 0)
        buf[0] = '\0';
    else if (n > kMessageTextMax)
        std::memcpy(buf + kMessageTextMax - 3, "...", 4);
}

// A negative gate skips the verbosity test; otherwise the context's verbosity must be at least the
// gate, so at verbosity 0 even errors stay silent. The text pointer usually refers to the sender's
// stack buffer, so a callback that keeps the text must copy it before returning.
void deliver(EngineContext *ctx, int32_t kind, int32_t level, int32_t gate, int32_t progress, const char *text)
{
    const uint32_t number = g_runningNumber.fetch_add(1);
    if (!ctx || !ctx->messageCallback)
        return;
    if (gate >= 0 && ctx->verbosity < gate)
        return;
    EngineMessage m{};
    m.kind = kind;
    m.level = level;
    m.number = static_cast<int32_t>(number);
    m.text = text;
    m.value = progress;
    ctx->messageCallback(ctx->messageUserData, &m);
}

} // namespace

// A macro because va_start must run in the variadic function itself. It declares text and args in
// the enclosing scope, so it can be used once per scope.
#define ZOLVANE_FORMAT(fmt)                                                                                            \
    char text[kMessageTextMax + 1];                                                                                    \
    va_list args;                                                                                                      \
    va_start(args, fmt);                                                                                               \
    format(text, fmt, args);                                                                                           \
    va_end(args)

void sendError(EngineContext *ctx, const char *fmt, ...)
{
    ZOLVANE_FORMAT(fmt);
    deliver(ctx, EngineMessage_Error, 1, 1, 0, text);
}

void sendStatus(EngineContext *ctx, const char *fmt, ...)
{
    ZOLVANE_FORMAT(fmt);
    deliver(ctx, EngineMessage_Info, 1, 1, 0, text);
}

void sendNumbered(EngineContext *ctx, int32_t progress, const char *fmt, ...)
{
    ZOLVANE_FORMAT(fmt);
    deliver(ctx, EngineMessage_Info, 1, 1, progress, text);
}

void sendAtLevel(EngineContext *ctx, int32_t level, const char *fmt, ...)
{
    ZOLVANE_FORMAT(fmt);
    deliver(ctx, EngineMessage_Info, level, level, 0, text);
}

void sendWarning(EngineContext *ctx, const char *fmt, ...)
{
    ZOLVANE_FORMAT(fmt);
    deliver(ctx, EngineMessage_Warning, 2, 2, 0, text);
}

// A non-zero count without text goes out with a null text pointer and the count in value, so
// callbacks must accept null. Count 42 with "Erase" gives "   42  Erase".
void sendProgress(EngineContext *ctx, int32_t count, const char *given)
{
    char text[kMessageTextMax + 1];
    const char *out = text;
    int32_t value = count;
    if (count == 0) {
        out = given ? given : "0";
        value = 0;
    } else if (!given || !*given) {
        out = nullptr;
    } else {
        std::snprintf(text, sizeof text, "%5d  %s", count, given);
        // The 7 is the five-wide count plus two blanks.
        if (std::strlen(given) + 7 > kMessageTextMax)
            std::memcpy(text + kMessageTextMax - 3, "...", 4);
    }
    deliver(ctx, EngineMessage_Progress, 1, -1, value, out);
}

void sendLog(EngineContext *ctx, const char *fmt, ...)
{
    ZOLVANE_FORMAT(fmt);
    if (!ctx || !ctx->messageCallback)
        return; // the log sender takes no number without a callback
    const size_t n = std::strlen(text);
    // A 5-character text gets 64 blanks; one of 69 or more is sent at its own length.
    if (n < 69) {
        std::memset(text + n, ' ', 69 - n);
        text[69] = '\0';
    }
    deliver(ctx, EngineMessage_Log, 2, -1, 0, text);
}

uint32_t peekRunningNumber()
{
    return g_runningNumber.load();
}

std::string messageFilePath()
{
    std::lock_guard<std::mutex> lock(pathMutex());
    return pathStore();
}

void setMessageFilePath(const std::string &path)
{
    std::lock_guard<std::mutex> lock(pathMutex());
    pathStore() = path;
}

const char *messageText(int code)
{
    // Eight rotating slots per thread: a text stays good for the next seven look-ups of its own
    // thread, whatever other threads' runs look up meanwhile.
    thread_local char slots[8][102];
    thread_local unsigned slot = 0;
    if (code == 0)
        return "";
    // Held until the file is closed and the slot filled. The wait is unbounded and the semaphore
    // is not recursive, so a thread already holding it must not call this function.
    messageFileSemaphore().take(false);
    slot = (slot + 1) % 8;
    char *out = slots[slot];
    const std::string path = messageFilePath();
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) {
        std::snprintf(out, 102, "unable to open message file %s retrieving message with code %d", kMessageFileName, code);
    } else {
        bool found = false;
        char line[100];
        while (!found && std::fgets(line, sizeof line, f)) {
            if (line[0] == '!')
                continue;
            int number = 0;
            char rest[100];
            char extra[2];
            // Exactly two conversions are required: a line with a number but no text yields one
            // and is passed over. The first matching line wins.
            if (std::sscanf(line, "%d %99[^\n] %1s", &number, rest, extra) == 2 && number == code) {
                std::snprintf(out, 102, "%s", rest);
                found = true;
            }
        }
        std::fclose(f);
        if (!found)
            std::snprintf(out, 102, "unable to find message with code %d in message file %s", code, kMessageFileName);
    }
    messageFileSemaphore().give();
    return out;
}

namespace {

bool isSep(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

// Works on the text alone, without asking whether the target exists, and leaves result untouched
// on failure. With reference "/a/b/c.isc", the path "..\d/e.dat" starts from "/a/b/", drops to
// "/a/" and ends as "/a/d/e.dat".
int resolvePath(const char *referenceFile, const char *path, std::string &result)
{
    constexpr size_t kMax = 260;
    if (!path || !referenceFile || !*referenceFile || !*path)
        return 1;
    if (path[0] != '\0' && path[1] == ':')
        return 1; // drive letters have no meaning here
    std::string out;
    // An absolute path only has its backslashes turned; "." and ".." parts stay in it.
    if (isSep(path[0])) {
        out = path;
        for (char &c : out)
            if (c == '\\')
                c = '/';
        if (out.size() > kMax)
            return 1;
        result = out;
        return 0;
    }
    if (referenceFile[1] == ':')
        return 1;
    std::string ref = referenceFile;
    for (char &c : ref)
        if (c == '\\')
            c = '/';
    if (ref[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return 1;
        ref = std::string(cwd) + "/" + ref;
    }
    out = ref.substr(0, ref.find_last_of('/') + 1);
    // parts of the given path
    const std::string p = path;
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = i;
        while (j < p.size() && !isSep(p[j]))
            ++j;
        const std::string part = p.substr(i, j - i);
        const bool more = j < p.size();
        if (part == "..") {
            if (out.size() <= 1)
                return 1; // past the root
            // out ends in a slash here, so the search starts before it, at size - 2, to find the
            // previous one. For "/a/b/" that is index 2, leaving "/a/".
            const size_t cut = out.find_last_of('/', out.size() - 2);
            out.erase(cut + 1);
        } else if (part == "." || part.empty()) {
            // skipped
        } else {
            out += part;
            if (more)
                out += '/';
        }
        // Checked after each part, so a path that grows past the limit fails even if a later ".."
        // would shorten it.
        if (out.size() > kMax)
            return 1;
        i = j + 1;
    }
    if (out.empty() || out.size() > kMax)
        return 1;
    result = out;
    return 0;
}

std::string baseName(const std::string &path)
{
    const size_t sep = path.find_last_of("/\\:");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string baseNameWithoutExtension(const std::string &path, const char *extension)
{
    std::string base = baseName(path);
    const size_t dot = base.find_last_of('.');
    if (dot == std::string::npos)
        return base;
    // The extension may be given with or without its dot. Only the last one is cut: "part.v1.ISC"
    // with ".isc" gives "part.v1".
    if (!extension || StrEqualNoCase(base.c_str() + dot + 1, extension[0] == '.' ? extension + 1 : extension))
        base.erase(dot);
    return base;
}

// The holder is another thread of the process, whose work takes real time. On the suite's virtual
// clock the 10,000 milliseconds pass at once, so there a bounded waiter also lets the holder have at
// least kRealHold of real time before it gives up (on the real clock the tries take longer anyway).
bool SpinSemaphore::take(bool bounded)
{
    constexpr auto kRealHold = std::chrono::milliseconds(200);
    std::chrono::steady_clock::time_point realEnd{};
    for (int tries = 0;; ++tries) {
        // Only the thread that moves the counter from 1 to 0 owns the semaphore. A failed try must
        // add its decrement back, and until it does, another thread can fail too although the
        // owner has already released; hence the retries.
        if (count_.fetch_sub(1) - 1 == 0)
            return true;
        count_.fetch_add(1);
        if (!bounded) {
            std::this_thread::yield();
            continue;
        }
        if (tries == 0)
            realEnd = std::chrono::steady_clock::now() + kRealHold;
        // Reached after 9,999 sleeps of 1 ms. On the virtual clock the loop then goes on with real
        // 200-microsecond sleeps until realEnd.
        if (tries + 1 >= 10000) {
            if (!qvp::clock::isVirtual() || std::chrono::steady_clock::now() >= realEnd)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        qvp::clock::sleepMs(1);
    }
}

// Call once per successful take; an extra call would raise the counter above 1 and break the test
// for ownership.
void SpinSemaphore::give()
{
    count_.fetch_add(1);
}

SpinSemaphore &librarySemaphore()
{
    static SpinSemaphore s;
    return s;
}

SpinSemaphore &cnnSemaphore()
{
    static SpinSemaphore s;
    return s;
}

SpinSemaphore &messageFileSemaphore()
{
    static SpinSemaphore s;
    return s;
}

SpinSemaphore &readerSemaphore()
{
    static SpinSemaphore s;
    return s;
}

// On true the caller owns the semaphore and must give it back; on false it must not.
bool takeOrReport(SpinSemaphore &semaphore, EngineContext *ctx, int code)
{
    if (semaphore.take(true))
        return true;
    sendError(ctx, "ZolvaneDll: semaphore %s %d", messageText(4), code);
    return false;
}

} // namespace zolvane
