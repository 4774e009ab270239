/* Engine context: the caller-owned record through which the suite's plain-C libraries report
 * messages to their caller and learn when to stop, and the small support library around it
 * (allocation that reports failure, string helpers, printf-style message senders that filter by
 * verbosity and count errors and warnings).
 *
 * The record crosses library boundaries by layout; the static assertions below hold it. */
#ifndef QV_ENGINECONTEXT_H
#define QV_ENGINECONTEXT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Message kinds. */
enum {
    EngineMessage_Error = 0,
    EngineMessage_Warning = 1,
    EngineMessage_Info = 2,
    EngineMessage_Progress = 3, /* progress or step */
    EngineMessage_Log = 4,      /* log or note */
    EngineMessage_Remark = 5    /* remarks of the KXL writer of the netlist database */
};

/* The two tag words: a message whose running number and progress value hold them comes from one of
 * the suite's own engines, and callers that forward messages pass it on without a prefix. */
enum { EngineMessage_TagNumber = 0x51564E4D, EngineMessage_TagValue = 0x51565447 };

/* A poll result of 2 asks a running operation to stop. */
enum { EnginePoll_Stop = 2 };

/* The longest text a message carries, including its NUL; longer texts are cut. */
enum { EngineMessage_TextSize = 1024 };

typedef struct EngineMessage {
    int32_t kind;
    int32_t level;
    int32_t number;
    const char *text;
    int32_t value;
} EngineMessage;

typedef struct EngineCounters {
    void *leading; /* never read or written by the support library */
    int32_t errorCount;
    int32_t warningCount;
} EngineCounters;

/* The callback gets the message for the duration of the call only: it copies what it keeps.
 * Its result is ignored. */
typedef int (*EngineMessageCallback)(void *userData, const EngineMessage *message);
typedef int32_t (*EnginePollCallback)(void *userData);

typedef struct EngineContext {
    void *reserved0;
    void *reserved1;
    EngineMessageCallback messageCallback;
    EnginePollCallback pollCallback;
    EngineCounters *counters;
    void *messageUserData;
    void *pollUserData;
    int32_t verbosity;
    int32_t busy;
    int32_t result;
    int32_t fill;
} EngineContext;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
#define QV_EC_ASSERT(c, m) static_assert(c, m)
#else
#define QV_EC_ASSERT(c, m) _Static_assert(c, m)
#endif
QV_EC_ASSERT(sizeof(EngineContext) == 72, "EngineContext is 72 bytes");
QV_EC_ASSERT(offsetof(EngineContext, messageCallback) == 16, "messageCallback at 16");
QV_EC_ASSERT(offsetof(EngineContext, pollCallback) == 24, "pollCallback at 24");
QV_EC_ASSERT(offsetof(EngineContext, counters) == 32, "counters at 32");
QV_EC_ASSERT(offsetof(EngineContext, messageUserData) == 40, "messageUserData at 40");
QV_EC_ASSERT(offsetof(EngineContext, pollUserData) == 48, "pollUserData at 48");
QV_EC_ASSERT(offsetof(EngineContext, verbosity) == 56, "verbosity at 56");
QV_EC_ASSERT(offsetof(EngineContext, busy) == 60, "busy at 60");
QV_EC_ASSERT(offsetof(EngineContext, result) == 64, "result at 64");
QV_EC_ASSERT(sizeof(EngineMessage) == 32, "EngineMessage is 32 bytes");
QV_EC_ASSERT(offsetof(EngineMessage, level) == 4, "level at 4");
QV_EC_ASSERT(offsetof(EngineMessage, number) == 8, "number at 8");
QV_EC_ASSERT(offsetof(EngineMessage, text) == 16, "text at 16");
QV_EC_ASSERT(offsetof(EngineMessage, value) == 24, "value at 24");
QV_EC_ASSERT(sizeof(EngineCounters) == 16, "EngineCounters is 16 bytes");
QV_EC_ASSERT(offsetof(EngineCounters, errorCount) == 8, "errorCount at 8");
QV_EC_ASSERT(offsetof(EngineCounters, warningCount) == 12, "warningCount at 12");
#undef QV_EC_ASSERT
#endif

/* Allocation. Alloc returns a zero-filled block or null after reporting "Memory allocation error". */
void *EngineContext_Alloc(EngineContext *context, int32_t size);
/* Resizes a block (null: allocates afresh). On failure reports, returns null and leaves the old
 * block valid. The grown part is not zeroed. */
void *EngineContext_Realloc(EngineContext *context, void *block, int32_t size);
/* Frees a block of the two allocators; null is ignored; the context may be null. */
void EngineContext_Free(EngineContext *context, void *block);
/* A copy of text from EngineContext_Alloc, or null when text is null or the allocation fails. */
char *EngineContext_StrDup(EngineContext *context, const char *text);

/* 1 when both are null or both equal byte for byte. */
int StrEqual(const char *a, const char *b);
/* The same, letters compared without regard to ASCII case. */
int StrEqualNoCase(const char *a, const char *b);
/* Turns every letter of a non-null text into upper case in place; returns text. */
char *StrToUpper(char *text);

int32_t EngineContext_GetErrorCount(const EngineContext *context);
int32_t EngineContext_GetWarningCount(const EngineContext *context);
void EngineContext_SetErrorCount(EngineContext *context, int32_t count);
void EngineContext_SetWarningCount(EngineContext *context, int32_t count);

/* Message senders: 1 when the message passed the verbosity test (sent or, without a callback,
 * dropped), 0 when it was filtered out. Errors and warnings that pass are counted. */
int EngineContext_Error(EngineContext *context, const char *format, ...) __attribute__((format(printf, 2, 3)));
int EngineContext_Warning(EngineContext *context, const char *format, ...) __attribute__((format(printf, 2, 3)));
int EngineContext_Info(EngineContext *context, const char *format, ...) __attribute__((format(printf, 2, 3)));
int EngineContext_Debug(EngineContext *context, const char *format, ...) __attribute__((format(printf, 2, 3)));
int EngineContext_Log(EngineContext *context, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* "Memory allocation error", kind 0, level 0, number 1: always sent and counted; returns 1. */
int EngineContext_OutOfMemory(EngineContext *context);

/* The general sender behind the ones above, for libraries that number their messages or send
 * progress values: filters by level, formats, calls back, counts kind 0 and 1. */
int EngineContext_SendV(EngineContext *context, int32_t kind, int32_t level, int32_t number, int32_t value,
                        const char *format, va_list args);
int EngineContext_Send(EngineContext *context, int32_t kind, int32_t level, int32_t number, int32_t value,
                       const char *format, ...) __attribute__((format(printf, 6, 7)));

/* The running message number of the library this support code is linked into: 0 for the first
 * message, rising by one with each call. */
int32_t EngineContext_NextNumber(void);

/* 1 when the caller's poll callback asks the running operation to stop. */
int EngineContext_StopRequested(EngineContext *context);

#ifdef __cplusplus
}
#endif

#endif
