// Messages and allocation of the netlist database, over the caller's NldbContext.
//
// Every sender formats printf-style into a buffer of 1,024 bytes (longer texts are cut to 1,023
// characters) and hands an EngineMessage with number 0 and value 0 to the engine's callback:
//
//   sender            kind level              passes when                           counted
//   Nldb_OutOfMemory  0    0                  always                                errorCount
//   Nldb_Error        0    1                  verbosity >= 1                        errorCount
//   Nldb_Warning      1    3                  verbosity >= 3 and warningMode != 0   warningCount
//   Nldb_Note         3    4                  verbosity >= 4                        -
//   Nldb_Remark       5    1,3,2,4,4,2 by     verbosity >= level                    -
//                          severity 0..5
//
// A message that passes is counted even when the engine has no callback; with a null engine the
// verbosity cannot be read and only the out-of-memory report is counted. Nothing is sent or
// counted with a null context. Texts that come from files or callers must be passed as "%s"
// arguments, never as the format. Each sender returns 1 when the message passed, else 0.
#ifndef QV_NLDB_MESSAGES_H
#define QV_NLDB_MESSAGES_H

#include <atomic>
#include <cstdarg>
#include <cstddef>

#include "nldb.h"

int Nldb_OutOfMemory(NldbContext *context);
int Nldb_Error(NldbContext *context, const char *format, ...) __attribute__((format(printf, 2, 3)));
int Nldb_Warning(NldbContext *context, const char *format, ...) __attribute__((format(printf, 2, 3)));
int Nldb_Note(NldbContext *context, const char *format, ...) __attribute__((format(printf, 2, 3)));
int Nldb_Remark(NldbContext *context, int severity, const char *format, ...) __attribute__((format(printf, 3, 4)));
int Nldb_ErrorV(NldbContext *context, const char *format, va_list args);
int Nldb_WarningV(NldbContext *context, const char *format, va_list args);
int Nldb_NoteV(NldbContext *context, const char *format, va_list args);
int Nldb_RemarkV(NldbContext *context, int severity, const char *format, va_list args);

// Zero-filled block; on failure "Memory allocation error" is reported (when context is set) and
// null returned.
void *Nldb_Alloc(NldbContext *context, size_t size);
// The same without any report (merging reports nothing for its failures).
void *Nldb_AllocQuiet(size_t size);
// A copy of text, or null for a null text or after a reported allocation failure (check *failed).
char *Nldb_StrDup(NldbContext *context, const char *text, bool *failed);
void Nldb_Free(void *block);
// The bookkeeping of Nldb_AllocQuiet for blocks that come from elsewhere (the record pools). A
// pool counts its own attempts and blocks not yet freed in an NldbBlockCounts, which only the
// thread using the pool's database changes (a plain load and store, no locked instruction: a
// record costs two counts, and a large netlist has millions of records); the test hooks add up
// the process-wide counts and those of every registered NldbBlockCounts, so they read the same
// numbers as if every block were counted process-wide.
struct NldbBlockCounts {
    long allocations; // attempts, failed ones included
    long live;        // blocks handed out and not yet freed
    NldbBlockCounts *prev;
    NldbBlockCounts *next;
};
// Enters zeroed counts in the sums of the test hooks / moves them into the process-wide counts
// and takes them out.
void Nldb_RegisterCounts(NldbBlockCounts *counts);
void Nldb_UnregisterCounts(NldbBlockCounts *counts);
// Counts an attempt in `counts` (process-wide when null) and tells whether it may succeed (false:
// an injected failure).
bool Nldb_CountAllocationIn(NldbBlockCounts *counts);
inline void Nldb_CountLiveBlockIn(NldbBlockCounts *counts, long change)
{
    std::atomic_ref<long> live(counts->live);
    live.store(live.load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
}
// The same process-wide, for blocks that a pool maps on their own.
void Nldb_CountLiveBlock(long change);

// Test hooks (not exported): make the n-th next allocation fail (1 = the next one, 0 = never);
// the number of allocations made so far; the number of blocks not yet freed.
void NldbTest_FailAllocation(long nth);
long NldbTest_AllocationCount();
long NldbTest_LiveBlocks();
// The blocks of the key index's groups (records that share a key) are neither counted nor failed
// by the hooks above: a group that cannot be made or grown stops the process (see nldb_index.cpp),
// which the tests that fail every allocation of an operation could not go on from. This hook
// makes the n-th next of those blocks fail (1 = the next one, 0 = never).
void NldbTest_FailKeyGroupAllocation(long nth);
// Whether the block of a key group about to be allocated is to fail (counts the hook down).
bool Nldb_KeyGroupAllocationFails();

#endif
