// Message output of the engine: the senders (every text goes to the caller's EngineContext as an
// EngineMessage), the numbered texts of the message file pldprog.pgm, the process-wide spin
// semaphores and the two path functions of the readers.
#pragma once

#include "enginecontext.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace zolvane {

enum { kMessageTextMax = 1023 };

// Senders: each formats first (a text longer than 1023 characters ends in "..."), takes the next
// running number whether or not the message goes out, and sends when the context has a callback
// and its verbosity passes. The context may be null.
void sendError(EngineContext *ctx, const char *format, ...) __attribute__((format(printf, 2, 3)));
void sendStatus(EngineContext *ctx, const char *format, ...) __attribute__((format(printf, 2, 3)));
void sendNumbered(EngineContext *ctx, int32_t progress, const char *format, ...) __attribute__((format(printf, 3, 4)));
void sendAtLevel(EngineContext *ctx, int32_t level, const char *format, ...) __attribute__((format(printf, 3, 4)));
void sendWarning(EngineContext *ctx, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Progress: "%5d  %s" of count and text; count 0 sends the text alone, no text sends the count.
void sendProgress(EngineContext *ctx, int32_t count, const char *text);
// Log line (kind 4, level 2, always sent): padded with blanks to 69 characters.
void sendLog(EngineContext *ctx, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The running number the next message gets.
uint32_t peekRunningNumber();

// Text of a numbered message of the message file; code 0 gives "". The text stays valid until
// eight further look-ups have happened.
const char *messageText(int code);

// The message file in use; set at library load (beside the library, else BST64, else the
// install folder). Tests point it elsewhere.
std::string messageFilePath();
void setMessageFilePath(const std::string &path);
extern const char *const kMessageFileName; // "pldprog.pgm"

// Full path of path resolved against the folder of referenceFile (at most 260 characters).
// 0 and the path in result, 1 on failure. A leading "/" or "\" is absolute; "X:" paths fail.
int resolvePath(const char *referenceFile, const char *path, std::string &result);

// Base name of path (after its last "/", "\" or ":"), its extension cut when the text after its
// last "." equals extension (case ignored; any extension when extension is null).
std::string baseNameWithoutExtension(const std::string &path, const char *extension);
// The base name with its extension.
std::string baseName(const std::string &path);

// A process-wide spin semaphore: a counter starting at 1, taken by an atomic decrement that
// reaches 0. A bounded waiter tries at most 10,000 times, 1 ms apart (on the suite's clock; on the
// virtual clock it also waits for at least 200 ms of real time, which the holder's work takes); an
// unbounded one yields between tries and never gives up.
class SpinSemaphore {
public:
    bool take(bool bounded);
    void give();

private:
    std::atomic<int32_t> count_{1};
};

SpinSemaphore &librarySemaphore();     // instance table and data-file checks
SpinSemaphore &cnnSemaphore();         // the CNN reader's global state
SpinSemaphore &messageFileSemaphore(); // the message file
SpinSemaphore &readerSemaphore();      // the ISC data file reader

// Takes a semaphore bounded; on a time-out sends "ZolvaneDll: semaphore %s <code>" (message 4)
// and returns false.
bool takeOrReport(SpinSemaphore &semaphore, EngineContext *ctx, int code);

} // namespace zolvane
