// Shared pieces of the flash engines: the messenger that numbers and filters the messages sent to
// the caller's context, the TAP names of a TAP mask, the list-name rule that turns a list entry
// into the full path of its BSX file, and the planning of TAP passes.
#pragma once

#include <enginecontext.h>
#include <jestrak58x2/jestrak58x2.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include <new>

namespace qvflash {

// Engine codes of the flash engines.
enum Code { kDone = 0, kFailed = 1, kError = 2, kStopped = 7, kFile = 14, kMemory = 19, kCheck = 20, kArgument = 23 };

// The frame of an engine's Execute export: marks the context busy, clears the failing TAPs, runs
// `execute(run, session, info)` on a fresh run record of type Run, keeps the run's failing TAP mask
// when the engine failed, turns exceptions into engine codes, stores the code in the context and
// answers 0 (done), 1 (failed) or 2 (any other code). No info record gives code 23.
template <class Run, class Session, class Info, class Execute>
std::int32_t executeFrame(Session* session, Info* info, EngineContext* context, Execute execute)
{
    if (context)
        context->busy = 1;
    int code = kArgument;
    if (info) {
        info->failedTaps = 0;
        try {
            Run run(context);
            code = execute(run, session, info);
            if (code == kFailed)
                info->failedTaps = run.failingMask;
        } catch (const std::bad_alloc&) {
            code = kMemory;
        } catch (...) {
            code = kError;
        }
    }
    if (context) {
        context->busy = 0;
        context->result = code;
    }
    return code == kDone ? 0 : code == kFailed ? 1 : 2;
}

// Sends printf-style messages (at most 1,007 characters) to a caller's context: only when the
// context has a message callback and its verbosity reaches the level. The running number counts
// the messages sent, from 0; the progress value is 0.
class Messenger {
public:
    explicit Messenger(EngineContext* context) : context_(context) {}
    void error(const char* format, ...) __attribute__((format(printf, 2, 3)));   // kind 0, level 1
    void warning(const char* format, ...) __attribute__((format(printf, 2, 3))); // kind 1, level 4
    void info(const char* format, ...) __attribute__((format(printf, 2, 3)));    // kind 2, level 3
    void progress(const char* format, ...) __attribute__((format(printf, 2, 3))); // kind 3, level 4
    void stepFailure(const char* format, ...) __attribute__((format(printf, 2, 3))); // kind 5, level 5
    std::int32_t sent() const { return counter_; }

private:
    void send(std::int32_t kind, std::int32_t level, const char* format, va_list args);
    EngineContext* context_;
    std::int32_t counter_ = 0;
};

// "None", "TAP1", "TAP1 and TAP2", ..., "TAP1, TAP2, TAP3 and TAP4" for the low four bits.
const char* tapNames(unsigned mask);

// The BSX name of a list entry: an extension ".senthik" (any case) becomes ".bsx", any other name
// gets ".bsx" appended.
std::string bsxNameOf(const std::string& listName);

// The full path of a list entry's file, with '/' separators: a name starting with '/' or '\' is
// taken from the root, any other name from the folder of the list's full path, component by
// component ('\' and '/' separate; ".." leaves a folder, "." is skipped). Empty (the entry stays unspecified) when the name
// climbs above the root or the path reaches 260 characters.
std::string resolveListPath(const std::string& listFullPath, const std::string& name);

// The full path of a file named by the caller: absolute as given, else below the current folder;
// "." and ".." are resolved. Empty when it reaches 260 characters or climbs above the root.
std::string fullPathOf(const std::string& name);

// TAP passes for the TAPs the BSX files use and the TAPs selected (0: the used ones). Result 0 with
// the passes' TAP masks, or the engine code of an illegal combination (2 or 20; no passes).
int planTapPasses(unsigned used, unsigned selected, std::vector<unsigned>* passes);

// 1 for a regular file of non-zero size (its size stored), 0 for a missing one, -1 for anything else.
int fileState(const std::string& path, std::uint64_t* size = nullptr);

// Whether a file the instrument library is to read (a BSX file, a data file) may be handed to it:
// a regular file, or a name that is not there (the library reports that). A FIFO or a device would
// hold the library's open, and the caller's stop with it; judged without blocking.
bool libraryMayRead(const std::string& path);

// The pod check of one BSX file: 0 when it suits the connected pod; "Checking BSX file %s and pod
// type failed" (full path) with the quiet context's code, or "BSX file %s is not for connected pod
// type" (the name as listed) with 20 when the library answered "not valid" without an error.
int checkBsxPod(ICLHandle* session, const std::string& fullPath, const std::string& name, EngineContext* quiet,
                Messenger& msg);

constexpr std::size_t kMaxPath = 260;

} // namespace qvflash
