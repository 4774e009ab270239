// The last error, own error messages and the caller's callbacks.
#include "wendrakinternal.h"

#include <qvplatform/clock.h>

#include <dlfcn.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <thread>

namespace wendrak {
namespace {

// Keeps one process-wide error text behind a mutex and passes errors and other messages to the
// caller's callbacks. reportError formats through reportErrorV, which stores the text and then
// calls sendToCaller. A stored error blocks later ones until resetLastError or
// Wendrak5820_GetLastErrorMsg puts "No error" back. The set-up and clean-up of Run are here too.
constexpr size_t MaxText = 1023;

std::mutex &lastErrorLock()
{
    static std::mutex lock;
    return lock;
}

// Returns a reference to the shared text, so callers must hold lastErrorLock while they use it.
std::string &lastErrorText()
{
    static std::string text = "No error";
    return text;
}

bool endsWithStop(const std::string &text)
{
    static const char stop[] = "stop on user request";
    const size_t n = sizeof stop - 1;
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != stop[i])
            return false;
    return true;
}

bool blank(const std::string &text)
{
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

Run::Run() : folder(moduleFolder())
{
    block.interfaceVersion = QvPrPn_InterfaceVersion;
    block.dpcStep = NoStep;
}

Run::~Run()
{
    if (bsdFile)
        std::fclose(bsdFile);
    if (dpc)
        std::fclose(dpc);
    if (result && !resultFile)
        std::fclose(result); // a stream of resultFile closes with it
    releaseHeader(header);
}

void resetLastError()
{
    std::lock_guard<std::mutex> guard(lastErrorLock());
    lastErrorText() = "No error";
}

std::string lastError()
{
    std::lock_guard<std::mutex> guard(lastErrorLock());
    return lastErrorText();
}

// Sent only if the caller's level is at least that of the message. The struct lives on this stack,
// so the callback must not keep its address.
void sendToCaller(Run *run, int32_t kind, int32_t level, int32_t value, const char *text, int32_t secondValue)
{
    if (!run || !run->cmd || !run->cmd->message || run->cmd->level < level)
        return;
    EngineMessage message{kind, level, value, text, secondValue};
    run->cmd->message(run->cmd->messageUserData, &message);
}

void reportErrorV(Run *run, int32_t level, const char *format, va_list args)
{
    char buffer[MaxText + 1];
    // vsnprintf returns the full length even when it cuts: for 1,500 characters the text becomes
    // 1,020 plus "...", while exactly 1,023 stay whole.
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    std::string text(buffer);
    if (n > int(MaxText))
        text = text.substr(0, MaxText - 3) + "...";
    // Any text with this ending, in any case, is reduced to one fixed wording.
    if (endsWithStop(text))
        text = "Stop on user request";
    {
        // The lock ends with this block, so a callback may call Wendrak5820_GetLastErrorMsg
        // without blocking on the mutex.
        std::lock_guard<std::mutex> guard(lastErrorLock());
        std::string &kept = lastErrorText();
        if (kept != "No error" && !blank(kept))
            return; // the first error of a call is the one kept and reported
        kept = text;
    }
    sendToCaller(run, EngineMessage_Error, level, 0, text.c_str());
}

void reportError(Run *run, int32_t level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    reportErrorV(run, level, format, args);
    va_end(args);
}

// Polls until the callback answers 0 (go on) or 2 (stop), yielding after any other answer. Without
// a callback it answers 0 at once.
int32_t waitForAction(Run *run)
{
    if (!run || !run->cmd || !run->cmd->action)
        return 0;
    for (;;) {
        const int32_t answer = run->cmd->action(run->cmd->actionUserData);
        if (answer == 0 || answer == 2)
            return answer;
        qvp::clock::yield();
    }
}

// Asks dladdr which module contains this function. The folder keeps its final slash: "/a/b.so"
// gives "/a/", and a path without a slash gives an empty string.
std::string moduleFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void *>(&moduleFolder), &info) || !info.dli_fname)
        return std::string();
    const std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace wendrak

extern "C" WENDRAK_API int32_t Wendrak5820_GetLastErrorMsg(char *buffer, int32_t length)
{
    if (!buffer || length < 2)
        return 2;
    std::lock_guard<std::mutex> guard(wendrak::lastErrorLock());
    std::string &text = wendrak::lastErrorText();
    // One byte is reserved for the terminator: length 5 yields "No e" from "No error".
    const size_t n = std::min(text.size(), size_t(length - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    // Reading clears the error, so whatever did not fit in the buffer cannot be fetched again.
    text = "No error";
    return 0;
}
