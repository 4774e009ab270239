// The gemvask factory: null results, the interface name, and a read that fails.
#include "capturesink.h"
#include "gemvask/gemvask.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the factory against two small files in a temporary directory, with one sink collecting the
// messages. The refusals come first, then a single parser is queried, read into again and ended
// with destroy, after which the pointer is dead.
TEST(GemvaskFactory, NullForMissingHostNameOrFailedRead)
{
    QTemporaryDir dir;
    CaptureSink capture;
    const QString good = dir.filePath("good.gen");
    writeFile(good, "SYNTAX_VERSION 1.0 DESIGN d REVISION r\n");
    writeFile(dir.filePath("bad.gen"), "SYNTAX_VERSION 9\n");

    EXPECT_EQ(CreateQVGenParser(nullptr, good), nullptr);
    EXPECT_EQ(CreateQVGenParser(&capture.sink, ""), nullptr);
    // Has to stand before the failing read: the one-element list compared below relies on a sink
    // that is still empty here.
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(CreateQVGenParser(&capture.sink, dir.filePath("bad.gen")), nullptr);
    EXPECT_EQ(capture.texts(0), std::vector<std::string>{"(SYNTAX_VERSION) Incorrect syntax version '9'"});
    EXPECT_EQ(CreateQVGenParser(&capture.sink, dir.filePath("missing.gen")), nullptr);

    QViGenParser *parser = CreateQVGenParser(&capture.sink, good);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->queryInterface("QViGenParser"), static_cast<void *>(parser));
    EXPECT_EQ(parser->queryInterface("QViAuxParser"), nullptr);
    EXPECT_EQ(parser->queryInterface("qvigenparser"), nullptr);
    EXPECT_TRUE(parser->hasData());
    EXPECT_TRUE(parser->hasState());
    // A further read adds; a failing one returns false.
    EXPECT_FALSE(parser->read(dir.filePath("bad.gen")));
    // The failed read above leaves the parser usable for another one.
    EXPECT_TRUE(parser->read(good));
    parser->destroy();
}

} // namespace
