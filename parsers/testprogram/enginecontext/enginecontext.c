/*
 * Gives C callers one place to report messages, ask whether to stop, and allocate memory with
 * failures reported. A message goes through EngineContext_SendV, which drops it when its level is
 * above the context's verbosity, formats it on the stack and hands it to deliver; deliver calls
 * the callback and then counts errors and warnings. EngineContext_OutOfMemory goes straight to
 * deliver, so a failed allocation is reported at any verbosity. The caller owns the context and
 * its counters, while the running message number is one atomic counter for the process image.
 */
#include "enginecontext.h"

#include <ctype.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char kOutOfMemoryText[] = "Memory allocation error";

/* A size of 0 is raised to one byte, so that a null result means failure and nothing else. A
   negative size skips calloc and is reported like exhausted memory. */
void *EngineContext_Alloc(EngineContext *context, int32_t size)
{
    void *block = NULL;
    if (size >= 0)
        block = calloc(1, size > 0 ? (size_t)size : 1);
    if (!block)
        EngineContext_OutOfMemory(context);
    return block;
}

/* The one-byte minimum also keeps realloc from being called with size 0, which may free the block
   and return null. The caller must keep the old pointer until it has seen a non-null result. */
void *EngineContext_Realloc(EngineContext *context, void *block, int32_t size)
{
    void *grown = NULL;
    if (size >= 0)
        grown = realloc(block, size > 0 ? (size_t)size : 1);
    if (!grown)
        EngineContext_OutOfMemory(context);
    return grown;
}

void EngineContext_Free(EngineContext *context, void *block)
{
    (void)context;
    free(block);
}

char *EngineContext_StrDup(EngineContext *context, const char *text)
{
    if (!text)
        return NULL;
    size_t length = strlen(text);
    /* Keeps length + 1 within int32_t: the longest text let through has INT32_MAX - 1 characters
       and asks for INT32_MAX bytes. */
    if (length >= (size_t)INT32_MAX) {
        EngineContext_OutOfMemory(context);
        return NULL;
    }
    char *copy = (char *)EngineContext_Alloc(context, (int32_t)length + 1);
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}

int StrEqual(const char *a, const char *b)
{
    /* With a null on either side the pointers are equal only when both are null, so null and ""
       differ. */
    if (!a || !b)
        return a == b;
    return strcmp(a, b) == 0;
}

int StrEqualNoCase(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    for (;; ++a, ++b) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        /* Folds a to z by hand instead of with toupper, so the result does not depend on the
           locale. */
        if (ca >= 'a' && ca <= 'z')
            ca = (unsigned char)(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z')
            cb = (unsigned char)(cb - 'a' + 'A');
        if (ca != cb)
            return 0;
        /* Both characters are equal here, so one test finds the end of both texts. */
        if (!ca)
            return 1;
    }
}

char *StrToUpper(char *text)
{
    if (!text)
        return text;
    for (char *p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = (char)(*p - 'a' + 'A');
    return text;
}

int32_t EngineContext_GetErrorCount(const EngineContext *context)
{
    return context && context->counters ? context->counters->errorCount : 0;
}

int32_t EngineContext_GetWarningCount(const EngineContext *context)
{
    return context && context->counters ? context->counters->warningCount : 0;
}

void EngineContext_SetErrorCount(EngineContext *context, int32_t count)
{
    if (context && context->counters)
        context->counters->errorCount = count;
}

void EngineContext_SetWarningCount(EngineContext *context, int32_t count)
{
    if (context && context->counters)
        context->counters->warningCount = count;
}

static void deliver(EngineContext *context, EngineMessage *message)
{
    /* The callback runs before the counting, so counters read inside it do not include the message
       being delivered. */
    if (context->messageCallback)
        context->messageCallback(context->messageUserData, message);
    if (context->counters) {
        if (message->kind == EngineMessage_Error)
            context->counters->errorCount += 1;
        else if (message->kind == EngineMessage_Warning)
            context->counters->warningCount += 1;
    }
}

int EngineContext_SendV(EngineContext *context, int32_t kind, int32_t level, int32_t number, int32_t value,
                        const char *format, va_list args)
{
    /* Verbosity 2 lets levels up to 2 through and stops level 3. */
    if (!context || context->verbosity < level)
        return 0;
    char text[EngineMessage_TextSize];
    /* Keeps the text a valid empty string when format is null. */
    text[0] = '\0';
    if (format)
        vsnprintf(text, sizeof text, format, args);
    EngineMessage message = {kind, level, number, text, value};
    deliver(context, &message);
    return 1;
}

int EngineContext_Send(EngineContext *context, int32_t kind, int32_t level, int32_t number, int32_t value,
                       const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int sent = EngineContext_SendV(context, kind, level, number, value, format, args);
    va_end(args);
    return sent;
}

/* Fixes number 0 and value 1 for the simple senders; libraries that need others use
   EngineContext_Send. */
#define QV_SENDER(name, kind, level)                                                  \
    int name(EngineContext *context, const char *format, ...)                         \
    {                                                                                 \
        va_list args;                                                                 \
        va_start(args, format);                                                       \
        int sent = EngineContext_SendV(context, kind, level, 0, 1, format, args);     \
        va_end(args);                                                                 \
        return sent;                                                                  \
    }

QV_SENDER(EngineContext_Error, EngineMessage_Error, 1)
QV_SENDER(EngineContext_Warning, EngineMessage_Warning, 2)
QV_SENDER(EngineContext_Info, EngineMessage_Info, 3)
QV_SENDER(EngineContext_Debug, EngineMessage_Progress, 4)
QV_SENDER(EngineContext_Log, EngineMessage_Log, 4)

int EngineContext_OutOfMemory(EngineContext *context)
{
    if (!context)
        return 1;
    /* Uses a constant text and a stack record, so reporting a failed allocation needs no further
       allocation here. */
    EngineMessage message = {EngineMessage_Error, 0, 1, kOutOfMemoryText, 1};
    deliver(context, &message);
    return 1;
}

static atomic_int g_messageNumber;

int32_t EngineContext_NextNumber(void)
{
    /* Returns the value before the addition, so two threads never draw the same number until the
       counter wraps. */
    return atomic_fetch_add(&g_messageNumber, 1);
}

int EngineContext_StopRequested(EngineContext *context)
{
    return context && context->pollCallback && context->pollCallback(context->pollUserData) == EnginePoll_Stop;
}
