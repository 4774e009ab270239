/*
 * Sends the netlist database's messages to the engine's callback, and hands out zeroed heap blocks
 * while counting them. A variadic sender passes its arguments to the matching V form, which picks
 * the kind, level and counter; the shared helper then filters, formats, counts and delivers.
 * Allocation runs through one attempt counter that can also inject a failure, and a reported
 * failure takes the out-of-memory path, which skips the filter. The totals are the process-wide
 * atomics plus the registered records' counts, a list guarded by one mutex.
 */
#include "nldb_messages.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

const char kOutOfMemoryText[] = "Memory allocation error";

// Test bookkeeping. Separate databases may be used from separate threads, so the counts are
// atomic; the injected failure is meant for single-threaded tests.
std::atomic<long> g_failAt{0};      // countdown to an injected failure; 0 = none
std::atomic<long> g_groupFailAt{0}; // the same for the blocks of key groups
std::atomic<long> g_allocations{0}; // allocations attempted
std::atomic<long> g_liveBlocks{0};  // blocks handed out and not yet freed
// The counts kept by the record pools (see NldbBlockCounts), added to the two above when read.
std::mutex g_countsLock;
NldbBlockCounts *g_counts = nullptr;

// The message is a local and the text stays the caller's (sendV passes a stack buffer), so neither
// outlives the callback.
void deliver(NldbContext *context, int32_t kind, int32_t level, const char *text)
{
    EngineContext *engine = context->engine;
    if (!engine || !engine->messageCallback)
        return;
    EngineMessage message{};
    message.kind = kind;
    message.level = level;
    message.number = 0;
    message.text = text;
    message.value = 0;
    engine->messageCallback(engine->messageUserData, &message);
}

// Filters by level, formats with a bounded formatter, delivers; `count` is the counter to raise.
int sendV(NldbContext *context, int32_t kind, int32_t level, int32_t *count, const char *format, va_list args)
{
    // Tested before formatting, so a suppressed message costs no formatting: verbosity 3 passes a
    // warning at level 3 and stops a note at level 4.
    if (!context || !context->engine || context->engine->verbosity < level)
        return 0;
    char text[EngineMessage_TextSize];
    text[0] = '\0';
    // A null format leaves the text empty, yet the message is still counted and delivered.
    if (format)
        std::vsnprintf(text, sizeof text, format, args);
    // Raised before delivery, so a callback that reads the context finds this message already
    // counted.
    if (count)
        *count += 1;
    deliver(context, kind, level, text);
    return 1;
}

// Indexed by severity and not in rising order: severity 1 needs verbosity 3, while severity 2
// passes at 2.
const int32_t kRemarkLevels[6] = {1, 3, 2, 4, 4, 2};

} // namespace

int Nldb_OutOfMemory(NldbContext *context)
{
    if (!context)
        return 0;
    context->errorCount += 1;
    deliver(context, EngineMessage_Error, 0, kOutOfMemoryText);
    return 1;
}

int Nldb_ErrorV(NldbContext *context, const char *format, va_list args)
{
    // The null test must come first here, because the counter's address is taken from the context
    // before sendV could check it.
    return context ? sendV(context, EngineMessage_Error, 1, &context->errorCount, format, args) : 0;
}

int Nldb_WarningV(NldbContext *context, const char *format, va_list args)
{
    if (!context || context->warningMode == 0)
        return 0;
    return sendV(context, EngineMessage_Warning, 3, &context->warningCount, format, args);
}

int Nldb_NoteV(NldbContext *context, const char *format, va_list args)
{
    return sendV(context, EngineMessage_Progress, 4, nullptr, format, args);
}

int Nldb_RemarkV(NldbContext *context, int severity, const char *format, va_list args)
{
    // Guards the table index; a severity outside 0 to 5 sends nothing.
    if (severity < 0 || severity > 5)
        return 0;
    return sendV(context, EngineMessage_Remark, kRemarkLevels[severity], nullptr, format, args);
}

#define NLDB_SENDER(name, call)                                                                            \
    int name(NldbContext *context, const char *format, ...)                                                \
    {                                                                                                      \
        va_list args;                                                                                      \
        va_start(args, format);                                                                            \
        int sent = call(context, format, args);                                                            \
        va_end(args);                                                                                      \
        return sent;                                                                                       \
    }

NLDB_SENDER(Nldb_Error, Nldb_ErrorV)
NLDB_SENDER(Nldb_Warning, Nldb_WarningV)
NLDB_SENDER(Nldb_Note, Nldb_NoteV)

int Nldb_Remark(NldbContext *context, int severity, const char *format, ...)
{
    // Written out because NLDB_SENDER has no place for the severity argument.
    va_list args;
    va_start(args, format);
    int sent = Nldb_RemarkV(context, severity, format, args);
    va_end(args);
    return sent;
}

namespace {

// True when the injected failure is due now.
bool failureDue()
{
    // The load keeps 0 meaning "off", as a bare decrement would take it to -1. fetch_sub returns
    // the old value: armed with 2, the first attempt sees 2 and goes on, the second sees 1 and
    // fails, leaving 0.
    return g_failAt.load(std::memory_order_relaxed) > 0 && g_failAt.fetch_sub(1, std::memory_order_relaxed) == 1;
}

} // namespace

// Links the caller's own record at the front without copying it, so it must stay in place until it
// is unregistered.
void Nldb_RegisterCounts(NldbBlockCounts *counts)
{
    std::lock_guard<std::mutex> guard(g_countsLock);
    counts->prev = nullptr;
    counts->next = g_counts;
    if (g_counts)
        g_counts->prev = counts;
    g_counts = counts;
}

void Nldb_UnregisterCounts(NldbBlockCounts *counts)
{
    // Adding the counts to the globals and unlinking the record happen under one lock, so a total
    // read meanwhile includes them exactly once.
    std::lock_guard<std::mutex> guard(g_countsLock);
    g_allocations.fetch_add(std::atomic_ref<long>(counts->allocations).load(std::memory_order_relaxed));
    g_liveBlocks.fetch_add(std::atomic_ref<long>(counts->live).load(std::memory_order_relaxed));
    if (counts->prev)
        counts->prev->next = counts->next;
    else
        g_counts = counts->next;
    if (counts->next)
        counts->next->prev = counts->prev;
    counts->prev = counts->next = nullptr;
}

bool Nldb_CountAllocationIn(NldbBlockCounts *counts)
{
    if (counts) {
        // Load and store suffice because a single thread writes; atomic_ref lets the test hooks
        // read from another thread.
        std::atomic_ref<long> attempts(counts->allocations);
        attempts.store(attempts.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    } else {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    return !failureDue();
}

void Nldb_CountLiveBlock(long change)
{
    g_liveBlocks.fetch_add(change, std::memory_order_relaxed);
}

void *Nldb_AllocQuiet(size_t size)
{
    if (!Nldb_CountAllocationIn(nullptr))
        return nullptr;
    // calloc may return null for size 0, which would look like a failure, so one byte is requested
    // instead.
    void *block = std::calloc(1, size ? size : 1);
    if (block)
        g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void *Nldb_Alloc(NldbContext *context, size_t size)
{
    void *block = Nldb_AllocQuiet(size);
    if (!block)
        Nldb_OutOfMemory(context);
    return block;
}

char *Nldb_StrDup(NldbContext *context, const char *text, bool *failed)
{
    // Cleared first, so a null result with *failed false means the text was null.
    if (failed)
        *failed = false;
    if (!text)
        return nullptr;
    size_t length = std::strlen(text);
    char *copy = static_cast<char *>(Nldb_Alloc(context, length + 1));
    if (!copy) {
        if (failed)
            *failed = true;
        return nullptr;
    }
    std::memcpy(copy, text, length + 1);
    return copy;
}

void Nldb_Free(void *block)
{
    if (!block)
        return;
    // Takes back what Nldb_AllocQuiet added, so only blocks counted process-wide belong here.
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

void NldbTest_FailAllocation(long nth)
{
    g_failAt.store(nth > 0 ? nth : 0);
}

void NldbTest_FailKeyGroupAllocation(long nth)
{
    g_groupFailAt.store(nth > 0 ? nth : 0);
}

// Each call uses up one step of its own countdown, so ask once per block; ordinary allocations
// don't advance it.
bool Nldb_KeyGroupAllocationFails()
{
    return g_groupFailAt.load(std::memory_order_relaxed) > 0 &&
           g_groupFailAt.fetch_sub(1, std::memory_order_relaxed) == 1;
}

long NldbTest_AllocationCount()
{
    // Holding the lock keeps records from being unlinked during the walk.
    std::lock_guard<std::mutex> guard(g_countsLock);
    long total = g_allocations.load();
    for (NldbBlockCounts *c = g_counts; c; c = c->next)
        total += std::atomic_ref<long>(c->allocations).load(std::memory_order_relaxed);
    return total;
}

long NldbTest_LiveBlocks()
{
    std::lock_guard<std::mutex> guard(g_countsLock);
    long total = g_liveBlocks.load();
    for (NldbBlockCounts *c = g_counts; c; c = c->next)
        total += std::atomic_ref<long>(c->live).load(std::memory_order_relaxed);
    return total;
}
