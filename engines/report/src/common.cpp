// Messages, report output, error texts and the version of the SVF report generator.
#include "report.h"

#include <qvplatform/buildwidth.h>
#include <qvplatform/fileversion.h>
#include <qvplatform/library.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#ifndef QV_IMBREL_BUILD_TAG
#define QV_IMBREL_BUILD_TAG "local"
#endif

#define IMBREL_VERSION_A 1
#define IMBREL_VERSION_B 2
#define IMBREL_VERSION_C 0
#define IMBREL_VERSION_D 0

QV_FILE_VERSION(IMBREL_VERSION_A, IMBREL_VERSION_B, IMBREL_VERSION_C, IMBREL_VERSION_D)

namespace imbrel {

// The file of this build: libimbrel_64.so, or libimbrel.so in the 32-bit build.
const char *const kLibraryName = [] {
    // The string is a function static so that it outlives the lambda; kLibraryName keeps a pointer
    // into its characters.
    static const std::string name = qvp::libraryFileName(qvp::widthName("imbrel"));
    return name.c_str();
}();

namespace {

// __DATE__ ("Mar  5 2025") as "20250305".
std::string buildDate()
{
    static const char *const months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char *d = __DATE__;
    int month = 1;
    // The table has three letters a month, so month m begins at 3 * m: "Mar" matches at offset 6,
    // where m is 2 and month becomes 3.
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(d, months + 3 * m, 3) == 0)
            month = m + 1;
    // A day below 10 has a blank in place of its tens digit: in "Mar  5 2025" d[4] gives 0 and
    // d[5] gives 5.
    const int day = (d[4] == ' ' ? 0 : d[4] - '0') * 10 + (d[5] - '0');
    char out[16];
    std::snprintf(out, sizeof out, "%.4s%02d%02d", d + 7, month % 100, day % 100);
    return out;
}

} // namespace

const std::string &versionStamp()
{
    static const std::string stamp = [] {
        char v[64];
        std::snprintf(v, sizeof v, "%d.%d.%d.%d", IMBREL_VERSION_A, IMBREL_VERSION_B, IMBREL_VERSION_C,
                      IMBREL_VERSION_D);
        return std::string(v) + " - " + buildDate() + (qvp::buildWidth() == 32 ? " Linux32/" : " Linux64/") +
               QV_IMBREL_BUILD_TAG;
    }();
    return stamp;
}

const char *errorText(int code)
{
    switch (code) {
    case kFileOpen: return "file open error";
    case kUnexpectedEof: return "unexpected eof";
    case kMemory: return "memory alloc failed";
    case kInternal: return "internal error";
    case kSyntax: return "syntax error";
    case kDataLength: return "data length mismatch";
    case kFileWrite: return "file write error";
    case kWrongTap: return "wrong TAP number";
    case kLineLength: return "maximum line length exeeded";
    case kFileSpec: return "file specification missing";
    case kUserFile: return "USER_FILE0 - USER_FILE4 expected";
    case kDataMismatch: return "error file data mismatch";
    case kFileRead: return "file read error";
    default: return "internal error";
    }
}

// Gives a stream that the caller closes, or null with nothing left open. O_NONBLOCK keeps the open
// from waiting for a writer on a FIFO; it is cleared before the stream is made, so later reads
// wait for data as usual.
std::FILE *openInput(const std::string &name, bool regularOnly)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    int flags = -1;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (regularOnly && !S_ISREG(st.st_mode)) ||
        (flags = ::fcntl(fd, F_GETFL)) < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int reason = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        // close can change errno, so the reason is put back after it.
        errno = reason;
        return nullptr;
    }
    std::FILE *file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

// A message above the context's verbosity is neither sent nor counted, unless always is set. The
// counters rise even when there is no callback. The record and its text are lent for the length of
// the call, so a callback that keeps them must copy them.
void Messenger::send(int32_t kind, int32_t level, int32_t number, int32_t value, const char *text, bool always)
{
    if (!ctx_ || (!always && ctx_->verbosity < level))
        return;
    EngineMessage m = {kind, level, number, text, value};
    if (ctx_->messageCallback)
        ctx_->messageCallback(ctx_->messageUserData, &m);
    if (ctx_->counters) {
        if (kind == EngineMessage_Error)
            ctx_->counters->errorCount += 1;
        else if (kind == EngineMessage_Warning)
            ctx_->counters->warningCount += 1;
    }
}

// Verbosity is tested here as well as in send, so that a suppressed message draws no number. Text
// beyond 4999 characters is cut off.
void Messenger::error(const char *format, ...)
{
    if (!ctx_ || ctx_->verbosity < 1)
        return;
    char text[5000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    send(EngineMessage_Error, 1, EngineContext_NextNumber(), 0, text);
}

void Messenger::warning(const char *format, ...)
{
    if (!ctx_ || ctx_->verbosity < 2)
        return;
    char text[5000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    send(EngineMessage_Warning, 2, EngineContext_NextNumber(), 0, text);
}

void Messenger::progress(int32_t value, const std::string &text)
{
    send(EngineMessage_Progress, 1, 0, value, text.c_str());
}

void Messenger::note(int32_t value, const std::string &text)
{
    send(EngineMessage_Log, 1, 0, value, text.c_str());
}

// With always set the line goes out at any verbosity; the SVF line travels in the number field.
void Messenger::reportLine(long svfLine, const std::string &text)
{
    send(EngineMessage_Info, 0, static_cast<int32_t>(svfLine), 0, text.c_str(), true);
}

// A failed write is remembered, and later calls then return false without writing or sending
// anything. The file comes first, so a line it refused is not sent to the callback. Writes are
// buffered, so a full disk may show up some lines late.
bool Output::line(const std::string &text, long svfLine)
{
    if (failed_)
        return false;
    if (file_) {
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fputc('\n', file_) == EOF) {
            failed_ = true;
            return false;
        }
    }
    if (toCallback_)
        messenger_.reportLine(svfLine, text);
    return true;
}

} // namespace imbrel
