// The helper library's text functions: empty texts, and the last character of a set.
#include <wemark/wemark.h>

#include <gtest/gtest.h>

TEST(WemarkTest, IsEmptyStrAndStrrpbrk)
{
    EXPECT_TRUE(IsEmptyStr(nullptr));
    EXPECT_TRUE(IsEmptyStr(""));
    EXPECT_FALSE(IsEmptyStr(" "));

    const char* path = "a/b\\c.d";
    EXPECT_EQ(strrpbrk(path, "/\\"), path + 3);
    EXPECT_EQ(strrpbrk(path, "/"), path + 1);
    EXPECT_EQ(strrpbrk(path, "xyz"), nullptr);
    EXPECT_EQ(strrpbrk(path, ""), nullptr);
    EXPECT_EQ(strrpbrk("", "/"), nullptr);
    EXPECT_EQ(strrpbrk(nullptr, "/"), nullptr);
    EXPECT_EQ(strrpbrk(path, nullptr), nullptr);
}
