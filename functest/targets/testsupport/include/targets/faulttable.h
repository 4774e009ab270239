// The rows of a library's fault table: what EnterDebug, a read and a write answer on a board with
// one fault, and the code each leaves in the handle.
#pragma once

#include <targets/frame.h>

#include <gtest/gtest.h>

#include <functional>

namespace targettest {

struct FaultResults {
    int32_t enter, enterCode, read, readCode, write, writeCode;
};

// With the board's fault in place: a read and a write before EnterDebug are refused with the
// library's code for it; then EnterDebug, the read and the write answer as the row says, each code
// seen on its own (the handle's code is cleared before each call, since success keeps the last one).
inline void expectFaultResults(qvtarget::DebugHandle &h, const FaultResults &want, int32_t notEntered,
                               const std::function<int32_t()> &enter, const std::function<int32_t()> &read,
                               const std::function<int32_t()> &write)
{
    EXPECT_EQ(read(), 2) << "a read before EnterDebug";
    EXPECT_EQ(h.errorCode, notEntered);
    h.errorCode = 0;
    EXPECT_EQ(write(), 2) << "a write before EnterDebug";
    EXPECT_EQ(h.errorCode, notEntered);
    const struct {
        const char *what;
        const std::function<int32_t()> &call;
        int32_t result, code;
    } steps[] = {{"EnterDebug", enter, want.enter, want.enterCode},
                 {"the read", read, want.read, want.readCode},
                 {"the write", write, want.write, want.writeCode}};
    for (const auto &s : steps) {
        h.errorCode = 0;
        EXPECT_EQ(s.call(), s.result) << s.what;
        EXPECT_EQ(h.errorCode, s.code) << s.what;
    }
}

} // namespace targettest
