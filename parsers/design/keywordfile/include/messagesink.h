// The host's message sink and the message item that the keyword-file readers deliver through it.
#ifndef QV_MESSAGESINK_H
#define QV_MESSAGESINK_H

#include "enginecontext.h"
#include "nldb.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>

struct EngineMessageItem;

// The sink's own callback: the context's messageUserData (null without a context) and the item,
// which lives for the duration of the call only.
typedef void (*MessageSinkCallback)(void *userData, const EngineMessageItem *item);

// The record behind the host argument of the parser factories. Owned by the host; libraries keep
// the pointer and never free it.
struct MessageSink
{
    NldbContext *context;         // the engine context and the error and warning counts
    void *reserved;               // not used by the readers
    MessageSinkCallback callback; // optional: receives every item in place of the context's callback
};

// One message, built on the stack for one delivery. Its leading fields are an EngineMessage, so the
// item itself is what the engine context's callback receives.
struct EngineMessageItem
{
    int32_t kind;
    int32_t level;
    int32_t number;
    const char *text; // Latin-1 form of message, valid while the item lives
    int32_t value;
    int32_t reserved; // always 0
    QString message;
    QString extra; // null unless a caller fills it
};

static_assert(offsetof(EngineMessageItem, kind) == offsetof(EngineMessage, kind), "kind");
static_assert(offsetof(EngineMessageItem, level) == offsetof(EngineMessage, level), "level");
static_assert(offsetof(EngineMessageItem, number) == offsetof(EngineMessage, number), "number");
static_assert(offsetof(EngineMessageItem, text) == offsetof(EngineMessage, text), "text");
static_assert(offsetof(EngineMessageItem, value) == offsetof(EngineMessage, value), "value");
static_assert(offsetof(EngineMessageItem, reserved) >= sizeof(EngineMessage) - sizeof(int32_t),
              "the item's own fields follow the message");

#endif // QV_MESSAGESINK_H
