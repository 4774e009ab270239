/*
 * Checks the flash helpers that need no device, by tables of inputs and expected answers: the text
 * for a TAP mask, the path of a list entry, and the split of selected TAPs into passes. Paths go
 * through bsxNameOf first and resolveListPath second.
 */
#include "flashcommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FlashCommon, TapNames)
{
    EXPECT_STREQ(qvflash::tapNames(0), "None");
    EXPECT_STREQ(qvflash::tapNames(2), "TAP2");
    EXPECT_STREQ(qvflash::tapNames(6), "TAP2 and TAP3");
    EXPECT_STREQ(qvflash::tapNames(11), "TAP1, TAP2 and TAP4");
    EXPECT_STREQ(qvflash::tapNames(15), "TAP1, TAP2, TAP3 and TAP4");
}

// Only a .senthik ending, in either case, is replaced. A ".." that would climb above the root
// leaves the path empty.
TEST(FlashCommon, ListNamesBecomeBsxPaths)
{
    struct Case {
        const char* name;
        const char* path; // "" = left unspecified
    } cases[] = {
        {"erase.SENTHIK", "/lists/flash/erase.bsx"},
        {"erase.bsx", "/lists/flash/erase.bsx.bsx"},
        {"sub\\erase", "/lists/flash/sub/erase.bsx"},
        {"sub.d/erase", "/lists/flash/sub.d/erase.bsx"},
        {".\\a\\..\\b/./c.senthik", "/lists/flash/b/c.bsx"},
        {"..\\..\\erase", "/erase.bsx"},
        {"..\\..\\..\\erase", ""},
        {"/abs/erase.senthik", "/abs/erase.bsx"},
        {"\\abs\\erase", "/abs/erase.bsx"},
        {"/abs/../../erase", ""},
        {"c:erase", "/lists/flash/c:erase.bsx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvflash::resolveListPath("/lists/flash/flash.xdl", qvflash::bsxNameOf(c.name)), c.path) << c.name;
    // A full path of 260 characters or more leaves the entry unspecified.
    const std::string folder = "/lists/flash/flash.xdl";
    // "/lists/flash/" has 13 characters and ".bsx" has 4, so 242 letters reach 259 and 243 reach
    // 260.
    EXPECT_EQ(qvflash::resolveListPath(folder, std::string(259 - 13 - 4, 'x') + ".bsx").size(), 259u);
    EXPECT_EQ(qvflash::resolveListPath(folder, std::string(260 - 13 - 4, 'x') + ".bsx"), "");
}

TEST(FlashCommon, TapPasses)
{
    // A one-TAP program runs once for each selected TAP; a pair needs whole pairs, so used 3 with
    // selected 6 gives code 20. The 99 put in beforehand shows that passes is emptied on errors
    // too.
    struct Case {
        unsigned used, selected;
        int code;
        std::vector<unsigned> passes;
    } cases[] = {
        {1, 0, 0, {1}},           {1, 1, 0, {1}},          {1, 6, 0, {2, 4}},     {1, 3, 0, {1, 2}},
        {4, 0xB, 0, {1, 2, 8}},   {0, 5, 0, {1, 4}},       {3, 0xF, 0, {3, 12}},  {3, 0xC, 0, {12}},
        {3, 3, 0, {3}},           {3, 6, 20, {}},          {3, 4, 20, {}},        {3, 0x7, 20, {}},
        {7, 1, 2, {}},            {0xF, 3, 2, {}},         {12, 0xF, 0, {12, 3}}, {5, 0xA, 0, {10}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned> passes{99};
        EXPECT_EQ(qvflash::planTapPasses(c.used, c.selected, &passes), c.code) << c.used << " " << c.selected;
        EXPECT_EQ(passes, c.passes) << c.used << " " << c.selected;
    }
}

} // namespace
