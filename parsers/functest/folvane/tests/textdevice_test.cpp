// The text test shared by the FOLVANE and CCSI readers and the engines.
#include "folvane/istextdevice.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>

namespace {

// Checks that isTextDevice accepts an empty buffer, printable ASCII and white space, refuses other
// bytes even after 200000 good ones, and leaves the position at 0.
TEST(IsTextDevice, PrintableAndWhiteSpaceOnlyAndResetToTheStart)
{
    struct Row
    {
        QByteArray bytes;
        bool text;
    } rows[] = {
        {"", true},
        {"WriteMemory(1, 2) # x\r\n\t\v\f~ ", true},
        {QByteArray("a\0b", 3), false},
        {"caf\xe9", false},
        {"\x7f", false},
        {"\x08", false},
        {QByteArray(200000, 'a') + "\x1b", false},
    };
    for (const Row &row : rows) {
        QByteArray bytes = row.bytes;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        EXPECT_EQ(isTextDevice(&buffer), row.text) << row.bytes.left(40).toStdString();
        EXPECT_EQ(buffer.pos(), 0);
    }
    // The test starts at the current position.
    QByteArray bytes("\x80" "abc");
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ASSERT_TRUE(buffer.seek(1));
    EXPECT_TRUE(isTextDevice(&buffer));
    EXPECT_EQ(buffer.pos(), 0);
    // The call above began at position 1 and saw only "abc"; having gone back to 0, not 1, this
    // one meets the \x80 byte.
    EXPECT_FALSE(isTextDevice(&buffer));
    EXPECT_FALSE(isTextDevice(nullptr));
}

} // namespace
