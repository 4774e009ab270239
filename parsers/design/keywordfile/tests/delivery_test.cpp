// Message delivery through the sink: the verbosity filter, the sink's own callback, the extra text,
// counting only what was delivered, and no context at all.
#include "capturesink.h"
#include "keywordfile.h"

#include <gtest/gtest.h>

namespace {

// Checks which messages reach a callback, in what form, and how the context's error and warning
// counters follow. Most tests send through a CaptureSink and look at its recorded messages. Tests
// of the sink's own callback install sinkCallback instead, which copies each item into the shared
// vector sinkCalls. That vector outlives a single test, so it is cleared before each group of
// sends that is checked against it.
struct SinkCall
{
    void *userData;
    CapturedMessage message;
    QString itemMessage;
};

std::vector<SinkCall> sinkCalls;

// Keeps both forms of the text, the encoded one and the QString, so a test can compare the two.
// The user data is only recorded and not used to find the vector, since it may be null.
void sinkCallback(void *userData, const EngineMessageItem *item)
{
    sinkCalls.push_back({userData, {item->kind, item->level, item->number, item->value, item->text}, item->message});
}

// An item passes when its level is not above the verbosity. The warning has level 2: at verbosity
// 0 and 1 the call returns false and nothing is counted, while at 2, 3 and 4 it returns true and
// warningCount becomes 1. Out of memory has level 0, so it passes even at verbosity 0, and it
// counts as an error. Info raises neither counter.
TEST(Delivery, MessageOperationsByVerbosity)
{
    // One row per operation: the item it builds and the lowest verbosity that lets it through.
    const struct
    {
        const char *name;
        bool (*send)(MessageSink *);
        CapturedMessage item;
        int32_t lowestVerbosity;
        int errors;
        int warnings;
    } cases[] = {
        {"error", [](MessageSink *s) { return ReaderBase_Error(s, "E"); }, {0, 1, 0, 1, "E"}, 1, 1, 0},
        {"warning", [](MessageSink *s) { return ReaderBase_Warning(s, "W"); }, {1, 2, 0, 1, "W"}, 2, 0, 1},
        {"info", [](MessageSink *s) { return ReaderBase_Info(s, "I"); }, {3, 4, 0, 1, "I"}, 4, 0, 0},
        {"out of memory", ReaderBase_OutOfMemory, {0, 0, 1, 1, "Memory allocation error"}, 0, 1, 0},
    };
    for (const auto &c : cases) {
        for (int32_t verbosity = 0; verbosity <= 4; ++verbosity) {
            SCOPED_TRACE(std::string(c.name) + " at verbosity " + std::to_string(verbosity));
            // A fresh sink for each step starts the counters and the message list at zero, so the
            // checks need no differences.
            CaptureSink capture;
            capture.engine.verbosity = verbosity;
            const bool passes = verbosity >= c.lowestVerbosity;
            EXPECT_EQ(c.send(&capture.sink), passes);
            if (passes) {
                ASSERT_EQ(capture.messages.size(), 1u);
                EXPECT_EQ(capture.messages[0], c.item);
            } else {
                EXPECT_TRUE(capture.messages.empty());
            }
            EXPECT_EQ(capture.context.errorCount, passes ? c.errors : 0);
            EXPECT_EQ(capture.context.warningCount, passes ? c.warnings : 0);
        }
    }
}

// The counters mean delivered messages, not attempted ones: with no callback to take the item, the
// call returns false and both stay at 0, even at verbosity 4.
TEST(Delivery, NotCountedWithoutACallback)
{
    CaptureSink capture;
    capture.engine.messageCallback = nullptr;
    EXPECT_FALSE(ReaderBase_Error(&capture.sink, "E"));
    EXPECT_FALSE(ReaderBase_Warning(&capture.sink, "W"));
    EXPECT_EQ(capture.context.errorCount, 0);
    EXPECT_EQ(capture.context.warningCount, 0);
}

TEST(Delivery, SinkCallbackReplacesTheContextsAndGetsItsUserData)
{
    CaptureSink capture;
    capture.sink.callback = sinkCallback;
    sinkCalls.clear();
    EXPECT_TRUE(ReaderBase_Warning(&capture.sink, QString::fromLatin1("W\xe4")));
    ASSERT_EQ(sinkCalls.size(), 1u);
    // Only the function is replaced; the user data still comes from the engine, which holds the
    // address of the CaptureSink.
    EXPECT_EQ(sinkCalls[0].userData, &capture);
    // The single Latin-1 letter E4 becomes the two UTF-8 bytes C3 A4 in the text, while the item's
    // QString keeps it as one letter.
    EXPECT_EQ(sinkCalls[0].message, (CapturedMessage{1, 2, 0, 1, "W\xc3\xa4"}));
    EXPECT_EQ(sinkCalls[0].itemMessage, QString::fromLatin1("W\xe4"));
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(capture.context.warningCount, 1);
}

TEST(Delivery, ExtraTextFollowsAsKind5)
{
    CaptureSink capture;
    // The second item repeats level 3, number 17 and value 9 of the first, and only its kind
    // changes to 5.
    EXPECT_TRUE(ReaderBase_Send(&capture.sink, 2, 3, 17, 9, "first", "second"));
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0], (CapturedMessage{2, 3, 17, 9, "first"}));
    EXPECT_EQ(capture.messages[1], (CapturedMessage{5, 3, 17, 9, "second"}));

    capture.sink.callback = sinkCallback;
    sinkCalls.clear();
    // An empty extra text still makes a second item, so a receiver must expect a kind 5 message
    // without text.
    EXPECT_TRUE(ReaderBase_Send(&capture.sink, 0, 1, 0, 1, "a", ""));
    ASSERT_EQ(sinkCalls.size(), 2u);
    EXPECT_EQ(sinkCalls[1].message.kind, 5);
    EXPECT_EQ(sinkCalls[1].message.text, "");

    // A filtered item sends neither part.
    capture.engine.verbosity = 0;
    sinkCalls.clear();
    EXPECT_FALSE(ReaderBase_Send(&capture.sink, 0, 1, 0, 1, "a", "b"));
    EXPECT_TRUE(sinkCalls.empty());
}

TEST(Delivery, NoContextMeansVerbosityZeroAndNullUserData)
{
    MessageSink sink{};
    sink.callback = sinkCallback;
    sinkCalls.clear();
    EXPECT_FALSE(ReaderBase_Error(&sink, "E")); // level 1 > 0
    EXPECT_TRUE(ReaderBase_OutOfMemory(&sink));
    ASSERT_EQ(sinkCalls.size(), 1u);
    EXPECT_EQ(sinkCalls[0].userData, nullptr);

    // The context alone is enough for counting: the missing engine leaves the verbosity at 0, yet
    // the delivered item raises errorCount to 1.
    NldbContext context{}; // no engine
    sink.context = &context;
    sinkCalls.clear();
    EXPECT_TRUE(ReaderBase_OutOfMemory(&sink));
    EXPECT_EQ(context.errorCount, 1);
    EXPECT_EQ(sinkCalls.size(), 1u);

    sink.callback = nullptr;
    // With neither a sink callback nor an engine to supply one, the send fails and errorCount
    // stays at the 1 from before.
    EXPECT_FALSE(ReaderBase_OutOfMemory(&sink));
    EXPECT_EQ(context.errorCount, 1);

    EXPECT_FALSE(ReaderBase_Error(nullptr, "E"));
    EXPECT_FALSE(EngineContext_Deliver(nullptr, nullptr));
    EngineMessageItem item{};
    EXPECT_FALSE(EngineContext_Deliver(nullptr, &item));
}

TEST(Delivery, NullTextDeliversNothingAndLongTextsAreCut)
{
    CaptureSink capture;
    // A null QString is refused before any delivery, unlike the empty extra text above, which is
    // sent.
    EXPECT_FALSE(ReaderBase_Error(&capture.sink, QString()));
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_TRUE(ReaderBase_Error(&capture.sink, QString(3000, QChar('x'))));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text.size(), 1023u);
    // A long text of two-byte letters is cut before the letter that does not fit whole.
    capture.messages.clear();
    EXPECT_TRUE(ReaderBase_Error(&capture.sink, QString(3000, QChar(0xFC))));
    ASSERT_EQ(capture.messages.size(), 1u);
    // 511 letters of two bytes take 1022 bytes; one more would need 1024, above the limit of 1023
    // seen with the one-byte letters.
    EXPECT_EQ(capture.messages[0].text.size(), 1022u);
    EXPECT_EQ(QString::fromStdString(capture.messages[0].text), QString(511, QChar(0xFC)));
}

// Messages go out in UTF-8: a file in a folder with non-ASCII letters (as the GEN, ADX and ADP
// readers name the file they cannot open) reads as the folder is spelled.
TEST(Delivery, FileNamesInMessagesReadAsSpelled)
{
    CaptureSink capture;
    // The literal is split after \xbc because a hex escape takes every hex digit that follows, and
    // the "f" of the next part would become part of it.
    const std::string name = "/home/Andr\xc3\xa9/Pr\xc3\xbc" "fung \xc3\xb8/board.gen";
    EXPECT_TRUE(ReaderBase_Error(&capture.sink, QStringLiteral("Cannot open GEN file '%1'").arg(QString::fromStdString(name))));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "Cannot open GEN file '" + name + "'");
}

} // namespace
