// The run time's own operations of the stand-in, as far as they work without an open project.
#include <kavren/vexa.h>
#include <vexa/vexasim.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(VexaRuntime, LastErrorAliasesHookAndClosedProject)
{
    VexaSim_Reset();
    int tap = -1, mode = -1;
    EXPECT_EQ(8, vexa_GetSingleTapMode(&tap, &mode));
    EXPECT_EQ(8, vexa_PrepareMultiScan(4, "SCL,SDA,"));

    // A set error is what the next query answers, until a forwarded call replaces it.
    vexa_SetLastError("a % text", 1234);
    int code = 0;
    EXPECT_EQ(std::string("a % text"), vexa_GetLastError(&code));
    EXPECT_EQ(1234, code);
    vexa_FastModeSync();
    vexa_GetLastError(&code);
    EXPECT_NE(1234, code);

    VexaSim_SetAlias("SCL", "B.U1.PA0");
    code = -1;
    EXPECT_EQ(std::string("B.U1.PA0"), vexa_GetVarByAlias("SCL", &code));
    EXPECT_EQ(0, code);
    EXPECT_STREQ("", vexa_GetVarByAlias(nullptr, &code));
    EXPECT_EQ(10, code);

    // The hook sees each call by name and may call further functions from inside one.
    static std::vector<std::string> seen;
    VexaSim_SetCallHook(
        [](const char *function, void *) {
            seen.push_back(function);
            int c = 0;
            vexa_GetVar("X", &c);
        },
        nullptr);
    EXPECT_EQ(0, VexaSim_FailNext("vexa_AccessTap", 77, "no scan"));
    EXPECT_EQ(77, vexa_AccessTap(1));
    VexaSim_SetCallHook(nullptr, nullptr);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ("vexa_AccessTap", seen.front());
    EXPECT_EQ(std::string("no scan"), vexa_GetLastError(&code));
    EXPECT_EQ(77, code);
}

} // namespace
