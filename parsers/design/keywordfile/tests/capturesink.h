// Test helper: a message sink whose engine context records every message it receives.
#ifndef QV_KEYWORDFILE_TESTS_CAPTURESINK_H
#define QV_KEYWORDFILE_TESTS_CAPTURESINK_H

#include "messagesink.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <ostream>
#include <string>
#include <vector>

// Gives the tests a message sink that stores what is sent through it, plus two helpers that write
// and read whole files. CaptureSink links its own sink, context and engine, and the engine's
// callback gets the CaptureSink's address as user data, so each delivered message ends up in that
// object's vector. Tests then compare the stored entries by value, and the stream operator makes a
// failed comparison readable.
struct CapturedMessage
{
    int32_t kind;
    int32_t level;
    int32_t number;
    int32_t value;
    std::string text;
};

inline std::ostream &operator<<(std::ostream &os, const CapturedMessage &m)
{
    return os << "{" << m.kind << "," << m.level << "," << m.number << "," << m.value << ",\"" << m.text << "\"}";
}

inline bool operator==(const CapturedMessage &a, const CapturedMessage &b)
{
    return a.kind == b.kind && a.level == b.level && a.number == b.number && a.value == b.value && a.text == b.text;
}

// A sink over an engine context with verbosity 4 whose callback keeps every message.
struct CaptureSink
{
    CaptureSink()
    {
        engine.messageCallback = &CaptureSink::record;
        engine.messageUserData = this;
        engine.verbosity = 4;
        context.engine = &engine;
        sink.context = &context;
    }
    // The engine and the sink hold addresses of members of this very object, so a copy would go on
    // recording into the original.
    CaptureSink(const CaptureSink &) = delete;
    CaptureSink &operator=(const CaptureSink &) = delete;

    static int record(void *self, const EngineMessage *message)
    {
        // A null text is stored as an empty string, because std::string must not be built from a
        // null pointer.
        static_cast<CaptureSink *>(self)->messages.push_back(
            {message->kind, message->level, message->number, message->value, message->text ? message->text : ""});
        return 0;
    }

    // The texts of the messages of one kind (all kinds with -1).
    std::vector<std::string> texts(int kind = -1) const
    {
        std::vector<std::string> out;
        for (const CapturedMessage &m : messages) {
            if (kind < 0 || m.kind == kind)
                out.push_back(m.text);
        }
        return out;
    }

    EngineContext engine{};
    NldbContext context{};
    MessageSink sink{};
    std::vector<CapturedMessage> messages;
};

inline void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// A file that cannot be opened reads as empty, so an expected empty result does not prove that the
// file exists.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#endif
