// The last error as callers read it: class, text, truncation into small buffers and the buffer size,
// including codes that the text table does not hold. Built from the library's objects, so that the
// last error can be set to any value.
#include "internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string text(int size)
{
    std::string buffer(static_cast<std::size_t>(size), 'x');
    Jestrakx_GetLastError(buffer.data(), size);
    return buffer;
}

TEST(LastError, TextsAreCutToTheBufferAndAlwaysTerminated)
{
    jestrak::setLastError(1, 1);
    EXPECT_EQ(Jestrakx_GetLastError(nullptr, 100), 1);
    EXPECT_EQ(text(5), std::string("fail\0", 5));
    EXPECT_EQ(text(7), std::string("failed\0", 7));
    EXPECT_EQ(text(9), std::string("failed\0x\0", 9)); // the last byte is always zero
    // A size below 2 only returns the class.
    EXPECT_EQ(text(1), "x");
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(Jestrakx_GetLastError(buffer, 0), 1);
    EXPECT_EQ(Jestrakx_GetLastError(buffer, -3), 1);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(LastError, ClassesAndCodesReadAsTheirTexts)
{
    struct Row {
        std::uint32_t errorClass, code;
        const char* text;
    } rows[] = {
        {0, 0, "no error"},
        {4, 4, "DLL locked"},
        {5, 5, "invalid handle"},
        {1, 12, "QV5820 watchdog error"},
        {2, 17, "reading QV 5820 register failed"},
        {2, 34, "not supported on a QV 5802 controller"},
        {2, 36, "invalid BSX file, update BSX compiler if applicable and recompile BSX file"},
        {2, 6, "unknown system error"},
        {2, 37, "no test program in BSX file"},
        {2, 38, "no TAP enabled"},
        {2, 39, "unknown system error"},
        {2, 0xFFFFFFFF, "unknown system error"},
    };
    for (const Row& row : rows) {
        jestrak::setLastError(row.errorClass, row.code);
        char buffer[128];
        EXPECT_EQ(Jestrakx_GetLastError(buffer, sizeof buffer), static_cast<int>(row.errorClass)) << row.code;
        EXPECT_STREQ(buffer, row.text) << row.code;
        std::uint32_t size = 0;
        EXPECT_EQ(Jestrakx_GetLastErrorBufSize(&size), 0);
        EXPECT_EQ(size, std::strlen(row.text) + 1) << row.code;
    }
    jestrak::setLastError(2, 99);
    std::uint32_t size = 0;
    EXPECT_EQ(Jestrakx_GetLastErrorBufSize(&size), 0);
    EXPECT_EQ(size, 21u);
    EXPECT_EQ(Jestrakx_GetLastErrorBufSize(nullptr), 1);
    EXPECT_EQ(Jestrakx_GetLastError(nullptr, 0), 2); // reading changes nothing
}

} // namespace
